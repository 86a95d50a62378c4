// SPDX-License-Identifier: GPL-3.0-or-later
// One detector frame of a single-crystal numor laid out as an image of the
// current instrument's pixel counts, in one of four orientations, optionally
// weighted by the detector's efficiency map. Depends on numor_records.hpp and
// instrument_file.hpp.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/instrument/numor_records.hpp"

#include <optional>

namespace kestrel::instrument {

// With H, V the horizontal and vertical pixel counts of Current_Instrm and C
// the cells of frame Frame (1-based, column Frame - 1 of Counts):
//   1, 2: Image(r, c) = C(c H + r)                (r < H, c < V, from 0)
//   3:    Image(H-1-p, q) = C(p V + q)            (p < H, q < V)
//   4:    Image(H-1-r, V-1-c) = C(c H + r)        (1 turned half a turn)
// any other code copies nothing. With Apply_Efficiency true every element
// that Alphas covers is multiplied by Alphas of the same indices. Nothing is
// copied when the frame does not exist, holds fewer than H V cells or Image
// is smaller than H x V; no error is reported.
void Numor_Frame_Image(int Frame, int Orientation, const Numor_Sxtal_Record& Num,
                       core::Matrix<float>& Image, std::optional<bool> Apply_Efficiency = std::nullopt);

}  // namespace kestrel::instrument
