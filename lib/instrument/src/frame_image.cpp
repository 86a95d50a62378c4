// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/frame_image.hpp"

#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>

namespace kestrel::instrument {

// Copies one frame of counts into a two-dimensional image in the requested orientation, then, if
// asked, multiplies it by the detector's efficiency map. The pixel counts of the current
// instrument give the shape. A frame or image that does not fit, or an unknown orientation, means
// no copy and no error, and the efficiency step still runs on what Image holds.
void Numor_Frame_Image(int Frame, int Orientation, const Numor_Sxtal_Record& Num,
                       core::Matrix<float>& Image, std::optional<bool> Apply_Efficiency) {
    const Diffractometer& d = Current_Instrm();
    const std::ptrdiff_t h = d.Horiz_Pixels, v = d.Vert_Pixels;
    const bool copy = h > 0 && v > 0 && Num.Counts && Frame >= 1 && Frame <= Num.Counts->cols() &&
                      Num.Counts->rows() >= h * v && Image.rows() >= h && Image.cols() >= v;
    if (copy) {
        // Frames are numbered from 1 and stored one per column, so with 1024 rows frame 3 starts
        // at element 2048.
        const float* c = Num.Counts->data() + (Frame - 1) * Num.Counts->rows();
        switch (Orientation) {
            case 1:
            case 2:
                for (std::ptrdiff_t col = 0; col < v; ++col)
                    for (std::ptrdiff_t r = 0; r < h; ++r) Image(r, col) = c[col * h + r];
                break;
            // Here the counts run along v first, so the stride is v, and h is reversed.
            case 3:
                for (std::ptrdiff_t p = 0; p < h; ++p)
                    for (std::ptrdiff_t q = 0; q < v; ++q) Image(h - 1 - p, q) = c[p * v + q];
                break;
            case 4:
                for (std::ptrdiff_t col = 0; col < v; ++col)
                    for (std::ptrdiff_t r = 0; r < h; ++r) Image(h - 1 - r, v - 1 - col) = c[col * h + r];
                break;
            default:
                break;
        }
    }
    if (Apply_Efficiency.value_or(false) && d.Alphas) {
        // The smaller extents keep the product inside both matrices.
        const std::ptrdiff_t rows = std::min(Image.rows(), d.Alphas->rows());
        const std::ptrdiff_t cols = std::min(Image.cols(), d.Alphas->cols());
        for (std::ptrdiff_t j = 0; j < cols; ++j)
            for (std::ptrdiff_t i = 0; i < rows; ++i) Image(i, j) *= (*d.Alphas)(i, j);
    }
}

}  // namespace kestrel::instrument
