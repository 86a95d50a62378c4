// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry menu: twelve options on the current cell, which the menu
// keeps for the whole run.
#include <array>
#include <string>

#include "geometry_options.hpp"
#include "symcon_menus.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

// Shows a text menu of geometry calculations and passes the chosen number to the matching option,
// all of them working on the caller's screen and state. The array holds only the text; the switch
// in the callback gives each number its meaning, so the two must agree. The loaded structure's
// cell has to be adopted before the menu runs, because options such as the basis change refuse to
// work without a given cell.
const std::array<std::string, 22> geometry_lines = {
    " ",
    "     GENERAL CRYSTALLOGRAPHY CALCULATOR ",
    " ",
    "       Geometrical Calculations Menu ",
    "   ======================================",
    " ",
    " ",
    "  [0] Back...",
    "  ",
    "  [1] Enter unit cell parameters (or show current cell)",
    "  [2] Zone axis common to two planes",
    "  [3] Angle between two directions in direct space",
    "  [4] Angle between two directions in reciprocal space",
    "  [5] Angle between two directions one reciprocal space and the other in direct space",
    "  [6] Direction in direct space => unitary direction in reciprocal space",
    "  [7] Direction in reciprocal space => unitary direction in direct space",
    "  [8] Basis change matrix => get new unit cell parameters",
    "  [9] Zone axis: list of zone planes and angles,... special angles",
    " [10] Indexing edges of a trapezoidal plane",
    " [11] List of planes intersecting a given one at a particular Zone Axis",
    " [12] Get a new Cartesian system <u,v,w> entering Euler angles Chi, Phi, Theta",
    " ",
};

}  // namespace

void Symcon_Geometry_Menu(Symcon_Screen& screen, Symcon_State& state) {
    // Once per entry, before the first screen: a loaded structure gives its
    // cell when none has been given.
    Adopt_Structure_Cell(state);
    // The callback holds state by reference, so a cell entered through option 1 is the one a later
    // option 8 reads. A further option needs its text line, a larger array size, a new count here
    // and its own case.
    Run_Menu(screen, geometry_lines, 12, [&](int entry) {
        switch (entry) {
            case 1: Symcon_Cell_Entry(screen, state); break;
            case 2: Symcon_Zone_Axis_Two_Planes(screen, state); break;
            case 3: Symcon_Angle_Two_Direct(screen, state); break;
            case 4: Symcon_Angle_Two_Reciprocal(screen, state); break;
            case 5: Symcon_Angle_Reciprocal_Direct(screen, state); break;
            case 6: Symcon_Direct_To_Reciprocal(screen, state); break;
            case 7: Symcon_Reciprocal_To_Direct(screen, state); break;
            // Prints the transformed cell without storing it, so the next option still works on
            // the old one.
            case 8: Symcon_Basis_Change(screen, state); break;
            case 9: Symcon_Zone_Axis_Special_Angles(screen, state); break;
            case 10: Symcon_Trapezoid_Indexing(screen, state); break;
            case 11: Symcon_Planes_At_Zone_Axis(screen, state); break;
            case 12: Symcon_Euler_Cartesian(screen, state); break;
            // A number without a case, 0 included, does nothing here.
            default: break;
        }
    });
}

}  // namespace kestrel::symcon
