// SPDX-License-Identifier: GPL-3.0-or-later
// The atomistic menu: positions, the loaded structure and its polarisation.
#include <array>
#include <string>

#include "atomistic_options.hpp"
#include "polarisation.hpp"
#include "symcon_menus.hpp"

namespace kestrel::symcon {

namespace {

// Draws a fixed text screen and sends the number typed to one of four screens, handing each the
// same session state. Entry 2 fills the structure held in that state and entry 3 displays it, so a
// file has to be read before entry 3 has anything to show.
const std::array<std::string, 14> atomistic_lines = {
    " ",
    "     GENERAL CRYSTALLOGRAPHY CALCULATOR ",
    " ",
    "     Atomistic Calculations ",
    " ==============================",
    " ",
    " ",
    " [0] Back...",
    " ",
    " [1] Multiplicity of an atom position",
    " [2] Read a GNI or CIF file to load a crystal structure",
    " [3] Show current structure information",
    " [4] Calculate Ionic Dipolar moment & polarisation of a symmetrized single unit cell",
    " ",
};

}  // namespace

void Symcon_Atomistic_Menu(Symcon_Screen& screen, Symcon_State& state) {
    // The 4 matches both the highest bracketed number in the text and the last case, so a new
    // entry changes all three.
    Run_Menu(screen, atomistic_lines, 4, [&](int entry) {
        switch (entry) {
            case 1: Symcon_Position_Multiplicity(screen, state); break;
            case 2: Symcon_Read_Structure(screen, state); break;
            case 3: Symcon_Show_Structure(screen, state); break;
            case 4: Symcon_Ionic_Polarisation(screen, state); break;
            default: break;
        }
    });
}

}  // namespace kestrel::symcon
