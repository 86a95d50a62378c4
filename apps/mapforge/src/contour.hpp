// SPDX-License-Identifier: GPL-3.0-or-later
// The contour drawing of a density section: layer sums, levels, the frame,
// the atoms near the section and the status line.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/gui/core.hpp"

namespace kestrel::mapforge {

void Draw_Contour_Map();
void Draw_Section_Frame(const std::array<std::array<float, 2>, 4>& corners);
void Mask_Oblique_Corners(const std::array<std::array<float, 2>, 4>& corners, int alignment);
void Draw_Section_Atoms();
void Show_Section_Status();

// The working data of the drawing, rebuilt by each Draw_Contour_Map but the
// atoms of the cell, which stay until Free_Cell_Atoms (the plot mode calls
// it when it is left).
struct Contour_Work {
    std::vector<float> Level_Values;
    // (Grid_Min u, Grid_Min v), (Grid_Min u, Grid_Max v), (Grid_Max u,
    // Grid_Max v), (Grid_Max u, Grid_Min v) in plot units.
    std::array<std::array<float, 2>, 4> Section_Corners{};
    // 2 first edge horizontal, 1 second edge vertical, 0 neither.
    int Corner_Alignment = 0;
    crystal::Atom_List Cell_Atoms;
    bool Cell_Atoms_Ready = false;
    std::string Status_Text;
};
Contour_Work& The_Contour_Work();
void Free_Cell_Atoms();

// The count levels strictly between minimum and maximum:
// minimum + k (maximum - minimum) / (count + 1), k = 1..count.
std::vector<float> Contour_Levels(float minimum, float maximum, int count);
// The status text of the displayed section (without trailing blanks); in
// plane mode it stores the plane's constant d in Plane_Normal.
std::string Section_Status_Text();
}  // namespace kestrel::mapforge
