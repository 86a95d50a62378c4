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

void Symcon_Planes_At_Zone_Axis(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Trapezoid_Indexing(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Polygon_Edge_Indexing(Symcon_Screen& s, Symcon_State&) { not_built(s); }
void Symcon_Zone_Axis_Special_Angles(Symcon_Screen& s, Symcon_State&) { not_built(s); }

}  // namespace kestrel::symcon
