// SPDX-License-Identifier: GPL-3.0-or-later
// The view geometry (plot units, axes key, caption, 3-D orientation) and the
// drawing of the plane view (2-D) and the lattice view (3-D).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "state.hpp"

namespace kestrel::spotscope {

// Fits the plot units to the selected drawing target (its size in pixels)
// for the active view: one user unit is one pixel, the data times `scale`
// fill 90 % of the tighter dimension and the reciprocal origin is at (0, 0).
// Data of no extent in either direction (no nodes, one point) keep the
// units and the scale as they were.
void Set_View_Units();
// The user units Set_View_Units chose last (0..1 before the first fit), and
// their setting on the selected target: IGrSelect resets a target's units,
// so the drawing of the lattice view and its return to the window call it.
struct View_Units {
    double left = 0.0, bottom = 0.0, right = 1.0, top = 1.0;
};
const View_Units& Current_View_Units();
void Apply_View_Units();
// Puts back a record taken from Current_View_Units (a plane picture drawn
// within the lattice view keeps the lattice's units), without applying it.
void Restore_View_Units(const View_Units& units);

void Draw_Axes_Key();
// The caption of the current layer ("L= 2", "View [uvw]= 1   1   0"), or the
// stored caption for a direction outside 1..4; stores it in The_View().
std::string Build_View_Caption();
void Draw_View_Caption(const std::string& text, int length);
void Combine_View_Orientation();
void Orient_First_Cell_Axes();
// The first cell's current axes (columns a*, b*, c* of cell_frames) times
// the view orientation, as Orient_First_Cell_Axes and the lattice drawing
// leave it for the crystal-system code of the dialogs.
const Mat3<float>& Oriented_First_Cell_Axes();

// How the plane drawing finds the plane nodes of an observed reflection:
// through an index of the nodes by their indices (the default), or by
// comparing every reflection with every node (kept for the benchmark and
// as the reference of the tests).
enum class Spot_Matching { Indexed, Every_Pair };

// The whole 2-D picture in the current units; the whole 3-D picture into
// the lattice bitmap, then shown.
void Draw_View_Frame(Spot_Matching matching = Spot_Matching::Indexed);
void Draw_Reciprocal_Lattice();

// The steps of the 2-D picture.
void Draw_Cell_Grid(const Vec3<float>& u1, const Vec3<float>& u2, float d_min);
void Draw_Lattice_Points();
void Draw_Intensity_Spots(Spot_Matching matching = Spot_Matching::Indexed);
void Draw_Absences();
void Draw_Resolution_Circles();
// The steps of the 3-D picture, cell 0-based (0 is cell 1).
void Draw_Cell_Axes(int cell);
void Draw_Cell_Axes_Sorted(int cell);
void Draw_Cell_Grid_3D(int cell);

// The pairs (observed reflection, plane node), 0-based and in drawing order,
// that the plane drawing joins in the current view.
std::vector<std::pair<int, int>> Observed_Node_Pairs(Spot_Matching matching = Spot_Matching::Indexed);

// The intensity class, 1..classes, of a value: nint((value - i_min) / width)
// raised to 1 and lowered to classes; every value takes class 1 when the
// width is zero and a value that is not finite takes class 1 too.
int Intensity_Class(float value, float i_min, float width, int classes);

}  // namespace kestrel::spotscope
