// SPDX-License-Identifier: GPL-3.0-or-later
// The principal menu of the calculator.
#include <array>
#include <string>

#include "symcon_menus.hpp"

namespace kestrel::symcon {

namespace {

// Runs the top menu over one shared screen and state, sending each chosen entry to its submenu and
// drawing the menu again when that returns. Leaving the menu leads to a closing wait and status 0,
// while the end of the input at any depth arrives here as an exception and gives status 1.
const std::array<std::string, 15> principal_lines = {
    " ",
    "     GENERAL CRYSTALLOGRAPHY CALCULATOR ",
    " ",
    "     Principal Menu ",
    " ======================",
    " ",
    " ",
    " [0] Exit",
    " ",
    " [1] Space Groups",
    " [2] Reflections",
    " [3] Atomistics Calculations",
    " [4] Chemical Information",
    " [5] Geometry calculations",
    " ",
};

}  // namespace

int Symcon_Main(Symcon_Screen& screen, Symcon_State& state) {
    try {
        Run_Menu(screen, principal_lines, 5, [&](int entry) {
            switch (entry) {
                case 1: Symcon_Space_Group_Menu(screen, state); break;
                case 2: Symcon_Reflections_Menu(screen, state); break;
                case 3: Symcon_Atomistic_Menu(screen, state); break;
                case 4: Symcon_Chemical_Menu(screen, state); break;
                case 5: Symcon_Geometry_Menu(screen, state); break;
                default: break;
            }
        });
        // This wait also reads a line, so it stays inside the try: input that ends right after the
        // answer 0 throws here and gives status 1, not 0.
        screen.Wait(Close_Text);
        screen.Clear();
        return 0;
    } catch (const Symcon_Input_Ended&) {
        // A piped or closed input: end at once rather than asking forever.
        screen.out() << '\n' << " => End of input: Symcon stops here" << '\n' << std::flush;
        return 1;
    }
}

}  // namespace kestrel::symcon
