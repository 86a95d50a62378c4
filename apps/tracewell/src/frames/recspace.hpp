// SPDX-License-Identifier: GPL-3.0-or-later
// Reciprocal-space maps of the detector-frame viewer: every pixel of every
// frame of the current numor mapped to h, k, l with the inverse UB matrix,
// the counts averaged on a regular hkl grid of about one cell per measured
// pixel-frame, the empty inner cells filled from their six neighbours; then
// one slice or the projection along the view axis as the viewer's map.
// Pixels follow the library's frame layout: pixel p (from 0) of a frame is
// column p mod n_h, row p div n_h (horizontal index fastest), and its
// scattering vector is Z1_From_Pixel(row, column, frame). Depends on
// lib/instrument and frame_state.hpp.
#pragma once

#include "frames/frame_state.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/instrument/numor_records.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::tracewell {

// Largest grid built (2^24 cells: the 100 frames of the 640 x 256 S8N
// detector). A larger grid has its steps widened until it fits.
inline constexpr long long Max_RecSpace_Cells = 1LL << 24;

struct RecSpace_Volume {
    std::array<int, 3> n{};  // n_H, n_K, n_L; all 0 when nothing was built
    // Cell (h, k, l), each from 1, at (h-1) + n_H ((k-1) + n_K (l-1)).
    std::vector<float> intensity;
    std::array<std::vector<float>, 3> q;  // q_H, q_K, q_L
    std::array<double, 3> low{}, high{}, step{};
    std::vector<std::string> diagnostics;  // the six lines written to standard output
    // Why the build was refused or its grid changed (blank when neither);
    // the windowed caller shows it as an information message.
    std::string message;

    float at(int h, int k, int l) const {
        return intensity[static_cast<std::size_t>(h - 1) +
                         static_cast<std::size_t>(n[0]) *
                             (static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(n[1]) * static_cast<std::size_t>(l - 1))];
    }
    bool empty() const { return intensity.empty(); }
};

RecSpace_Volume& RecSpace() noexcept;

// Scattering vector of pixel (row, column, both from 0) of frame (from 1);
// false when there is none (the pixel is then dropped).
using Pixel_Vector_Source = std::function<bool(int row, int column, int frame, core::Vec3<float>& v)>;

// The source of the library: Z1_From_Pixel on the numor, with the current
// instrument's detector and orientation.
Pixel_Vector_Source Library_Pixel_Vectors(const instrument::Numor_Sxtal_Record& num);

// Builds out from num's frames on a detector of n_h x n_v pixels with M the
// inverse of UB. threads 0 takes up to 4 of the machine's; sums are whole
// numbers, so the grid does not depend on the thread count. An empty numor,
// frames shorter than the detector or a source that fails at the centre of
// the measured volume leave out empty with the reason in out.message; a
// step that comes out zero or a grid beyond max_cells is replaced
// and said there too. Writes the diagnostic lines to standard output when
// print is true.
void Build_RecSpace_Volume(const instrument::Numor_Sxtal_Record& num, int n_h, int n_v, const core::Mat3<float>& M,
                           const Pixel_Vector_Source& source, RecSpace_Volume& out, int threads = 0,
                           bool print = true, long long max_cells = Max_RecSpace_Cells);

// The viewer's build: the current numor, the chosen detector, the inverse UB
// of the current orientation, Z1_From_Pixel; into RecSpace().
void Build_RecSpace_Volume();

// Number of slices along the view axis (n_L, n_K, n_H for L, K, H).
int RecSpace_Divisions(const RecSpace_Volume& v, View_Axis axis);

// One slice (slice from 1, kept inside 1 .. the divisions) or the projection
// along the view axis into map, its axes and limits (x_min, x_max, y_min,
// y_max), then the intensity scale. An empty volume gives an empty map.
void Extract_RecSpace_Slice(const RecSpace_Volume& v, View_Axis axis, bool projection, int slice, int scale,
                            Plot2D_Map& map, std::array<float, 4>& limits);

// The viewer's extraction: RecSpace() with the state's view axis,
// projection switch, current frame and scale into Frame_Map() and the plot
// limits.
void Extract_RecSpace_Slice();

// 0 linear; 1 ln of values of at least 1, else 0; 2 square root of positive
// values, else 0.
void Apply_Intensity_Scale(std::vector<float>& cells, int scale);

// "Reciprocal Space contour plot cut at qL:" and the value as F8.3, or
// "... projection along L:".
std::string RecSpace_Plot_Title(View_Axis axis, bool projection, float value);

// h, k, l of one pixel: M times the source's vector; false when the source
// has none.
bool Pixel_Hkl(const Pixel_Vector_Source& source, int row, int column, int frame, const core::Mat3<float>& M,
               std::array<double, 3>& hkl);

}  // namespace kestrel::tracewell
