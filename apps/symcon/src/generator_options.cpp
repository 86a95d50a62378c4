// SPDX-License-Identifier: GPL-3.0-or-later
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {
void not_built(Symcon_Screen& screen) {
    screen.Clear();
    screen.Line(" => This option of Symcon is not built yet");
    screen.Wait();
}
}  // namespace

void Symcon_Group_From_Generators(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Hall_From_Generators(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Compare_Groups(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Nonconventional_Group(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Wyckoff_One_Group(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Wyckoff_Scan(Symcon_Screen& s, Symcon_State&) { not_built(s); }

}  // namespace kestrel::symcon
