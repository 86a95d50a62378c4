// SPDX-License-Identifier: GPL-3.0-or-later
// The reflections menu: six options on Miller indices under a typed group.
#include <array>
#include <string>

#include "reflection_options.hpp"
#include "symcon_menus.hpp"

namespace kestrel::symcon {

namespace {

// The bracketed numbers are plain text, tied to the switch below only by agreeing with it. The
// size is fixed: a 17th line does not compile until it is raised, and a missing one leaves an
// empty string at the end.
const std::array<std::string, 16> reflections_lines = {
    " ",
    "     GENERAL CRYSTALLOGRAPHY CALCULATOR ",
    " ",
    "     Reflections Menu ",
    " ========================",
    " ",
    " ",
    " [0] Back...",
    " ",
    " [1] Asymmetric Unit in Reciprocal Space",
    " [2] Change an arbitrary reflection to the Asymmetric Unit",
    " [3] Systematic Absence of Reflections",
    " [4] List of Equivalent Reflections",
    " [5] List of unique reflections within a range of S or D (output to a File)",
    " [6] Multiplicity of reflections",
    " ",
};

}  // namespace

// The six options take the state but leave it unused: each asks for its own space group, so a
// group typed in one is not carried to the next.
void Symcon_Reflections_Menu(Symcon_Screen& screen, Symcon_State& state) {
    // The 6 matches the last numbered line and the last case; a new option changes all three.
    Run_Menu(screen, reflections_lines, 6, [&](int entry) {
        switch (entry) {
            case 1: Symcon_Reciprocal_Asu(screen, state); break;
            case 2: Symcon_Reflection_To_Asu(screen, state); break;
            case 3: Symcon_Systematic_Absence(screen, state); break;
            case 4: Symcon_Equivalent_Reflections(screen, state); break;
            case 5: Symcon_Unique_Reflections(screen, state); break;
            case 6: Symcon_Reflection_Multiplicity(screen, state); break;
            // A number without a case, 0 included, runs nothing and returns to Run_Menu.
            default: break;
        }
    });
}

}  // namespace kestrel::symcon
