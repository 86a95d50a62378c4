// SPDX-License-Identifier: GPL-3.0-or-later
// The space-group menu: information on groups and operators, groups from
// generators, comparisons, other tabulations and settings.
#include <array>
#include <string>

#include "symcon_menus.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

// This screen has no blank line above its banner (and keeps the banner's
// spelling).
const std::array<std::string, 19> space_group_lines = {
    "     CRYSTRALLOGRAPHIC CALCULATOR ",
    " ",
    "     Space Groups Menu ",
    " =========================",
    " ",
    " ",
    " [0] Back...",
    " ",
    " [ 1] Space Group Information (Complete information on the Screen)",
    " [ 2] List of the full list of Symmetry Operators (File/Screen)",
    " [ 3] Construct a Space Group from a set of Generators",
    " [ 4] Hall Symbol from a set of Generators",
    " [ 5] Comparison of Two Space Groups",
    " [ 6] Determination of the Laue class and Point Group",
    " [ 7] Determination of the Symbol for Symmetry Operators",
    " [ 8] Conversions: IT -> Kovalev, Miller&Love, Zack, etc...",
    " [ 9] Non-conventional space groups",
    " [10] Space Group in a new base and origin",
    " ",
};

}  // namespace

// Returns once the answer at the prompt is 0 or blank. The end of the input, here or inside an
// option, is not caught, so it unwinds through this menu to Symcon_Main. The options all get the
// same state object, so what one leaves in it is there for the next.
void Symcon_Space_Group_Menu(Symcon_Screen& screen, Symcon_State& state) {
    // The 10 is the highest entry Menu_Choice accepts and has to agree with the screen text and
    // the cases below: with 9 here, typing 10 would only draw the menu again.
    Run_Menu(screen, space_group_lines, 10, [&](int entry) {
        switch (entry) {
            case 1: Symcon_Space_Group_Info(screen, state); break;
            case 2: Symcon_Operator_List(screen, state); break;
            case 3: Symcon_Group_From_Generators(screen, state); break;
            case 4: Symcon_Hall_From_Generators(screen, state); break;
            case 5: Symcon_Compare_Groups(screen, state); break;
            case 6: Symcon_Laue_Class(screen, state); break;
            case 7: Symcon_Operator_Symbols(screen, state); break;
            case 8: Symcon_Operator_Conversions(screen, state); break;
            case 9: Symcon_Nonconventional_Group(screen, state); break;
            case 10: Symcon_New_Basis(screen, state); break;
            // Not reached while the count above is 10, since Run_Menu returns on 0 without calling
            // this lambda.
            default: break;
        }
    });
}

}  // namespace kestrel::symcon
