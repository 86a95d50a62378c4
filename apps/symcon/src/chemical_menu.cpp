// SPDX-License-Identifier: GPL-3.0-or-later
// The chemical menu: the look-up of elements in the library's table.
#include <array>
#include <string>

#include "chemical_options.hpp"
#include "symcon_menus.hpp"

namespace kestrel::symcon {

namespace {

const std::array<std::string, 11> chemical_lines = {
    " ",
    "     GENERAL CRYSTALLOGRAPHY CALCULATOR ",
    " ",
    "            Chemical Information ",
    "        ============================",
    " ",
    " ",
    " [0] Back...",
    " ",
    " [1] International Table",
    " ",
};

}  // namespace

void Symcon_Chemical_Menu(Symcon_Screen& screen, Symcon_State& state) {
    Run_Menu(screen, chemical_lines, 1, [&](int) { Symcon_Element_Lookup(screen, state); });
}

}  // namespace kestrel::symcon
