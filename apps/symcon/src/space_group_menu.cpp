// SPDX-License-Identifier: GPL-3.0-or-later
#include "symcon_menus.hpp"

namespace kestrel::symcon {

// Not built yet: the menu says so and returns.
void Symcon_Space_Group_Menu(Symcon_Screen& screen, Symcon_State&) {
    screen.Clear();
    screen.Line(" => This menu of Symcon is not built yet");
    screen.Wait();
}

}  // namespace kestrel::symcon
