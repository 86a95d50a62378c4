// SPDX-License-Identifier: GPL-3.0-or-later
// The builders of the display tables: the view-frame matrix of a reciprocal
// plane, the lattice nodes of one plane or of the whole resolution sphere,
// the spots of the electron-diffraction planes and of the measured angle
// rows, the crystal reflections of the 3-D view and the cell axes.
#pragma once

#include <array>
#include <optional>

#include "state.hpp"

namespace kestrel::spotscope {

// The 16 candidates for the third direction, in their order.
const std::array<Vec3<int>, 16>& Third_Axis_Candidates();

// sqrt(x.GR.x) and x.GR.y with a cell's reciprocal metric.
float Metric_Length(const Vec3<float>& x, const crystal::Crystal_Cell& cell);
float Metric_Dot(const Vec3<float>& x, const Vec3<float>& y, const crystal::Crystal_Cell& cell);

// M, from h k l to the view frame; sets The_View().spot_size to 0.7 |h1|.
Mat3<float> Plane_Frame_Matrix(const Vec3<float>& h1, const Vec3<float>& h2,
                               const crystal::Crystal_Cell& cell);

// Every builder that can fail shows one Error_Message, sets
// The_Crystal().read_failed and leaves the tables it would have replaced as
// they were. Plane_Reflections and Plane_Coordinates hold exactly the
// filled nodes (Num_Refs == Refs.size() == coordinates.size()). The spot
// builders keep Spot_Table::vectors as the points before the optional
// rotation (the first Spot_Table::count entries), for the cell search.

// The nodes of the plane spanned by h1, h2 within 1/d_min.
void Build_Plane_Reflections(const Vec3<float>& h1, const Vec3<float>& h2, float d_min);
// The nodes of the sphere within 1/The_Crystal().d_min; the crystal
// reflections as spots (kept as they were when the list is empty).
void Build_Lattice_3D(const std::optional<Mat3<float>>& rotation = std::nullopt);
// Writes the Spot_Table rows (1-based) of nodes (1,0) and (0,1) into each
// plane and sets The_Crystal().enabling_count to the table's size.
void Build_ED_Plane_Spots(std::array<ED_Plane, Max_ED_Planes>& planes, int count, float d_min,
                          const std::optional<Mat3<float>>& rotation = std::nullopt);
// Writes each Angle_Row's z; sets enabling_count to the number of rows.
void Build_Angle_Spots(const std::optional<Mat3<float>>& rotation = std::nullopt);
// Cell_Axes (axes and turned), View_State::cell_frames, and for cell 1
// base_frame and view_matrix, which also becomes View_State::orientation.
// The cell axes in the view frame, turned by rotation when given (the
// user's turn kept across a rebuild); the drawn frames unzoomed.
void Build_Cell_Axes(const std::optional<Mat3<float>>& rotation = std::nullopt);
void Set_Layer_Bounds();

// Module results kept beside the tables.
struct Builder_Results {
    Mat3<float> plane_matrix = Mat3<float>::identity();    // view matrix of the current plane
    std::array<Vec3<float>, 2> plane_images{};             // images of h1 and h2
    Mat3<float> lattice_matrix = Mat3<float>::identity();  // the 3-D lattice matrix
    // The first cell's unrotated axes, columns a*, b*, c*.
    Mat3<float> base_frame = Mat3<float>::identity();
    Mat3<float> view_matrix = Mat3<float>::identity();  // the 3-D view matrix, base_frame^-1
    std::optional<Mat3<float>> combined{};              // stored by Combine_View_Orientation
};
Builder_Results& The_Builder_Results();

}  // namespace kestrel::spotscope
