// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the detector frame images. Input: eleven bytes choose the
// current instrument's pixel counts H and V (0-8), the cells per frame
// (0-79) and the frames (0-3, 0 meaning no counts) of a single-crystal
// numor, the frame number (-1 to 4), the orientation code (-1 to 5), the
// image's extents (0-11 each), the efficiency map's extents (0 meaning none)
// and whether the weighting is asked for (absent, false, true); the further
// bytes are the counts, then the efficiencies, then the image's old values.
// Invariant: the image equals the one laid out independently here from the
// 1-based formulas of the four orientations (nothing copied when the frame
// does not exist, is too short or the image too small), then weighted
// element by element where the map covers it; no read or write outside the
// arrays.
#include "harness.hpp"
#include "kestrel/instrument/frame_image.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <cstring>
#include <string>

namespace {

namespace instrument = kestrel::instrument;
using kestrel::core::Matrix;

// Values taken from the input, each a small exact float.
struct Byte_Source {
    const std::uint8_t* data;
    std::size_t size, at = 0;
    std::uint8_t next() { return at < size ? data[at++] : 0; }
    float value() { return static_cast<float>(static_cast<int>(next()) - 128) * 0.25f; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Byte_Source in{data, size};
    const int h = in.next() % 9, v = in.next() % 9;
    const int cells = in.next() % 80, frames = in.next() % 4;
    const int frame = in.next() % 6 - 1, orientation = in.next() % 7 - 1;
    const int image_rows = in.next() % 12, image_cols = in.next() % 12;
    const int alpha_rows = in.next() % 12, alpha_cols = in.next() % 12;
    const int apply_code = in.next() % 3;
    const std::optional<bool> apply = apply_code == 0 ? std::nullopt : std::optional<bool>(apply_code == 2);

    instrument::Diffractometer& d = instrument::Current_Instrm();
    d = instrument::Diffractometer{};
    d.Horiz_Pixels = h;
    d.Vert_Pixels = v;
    instrument::Numor_Sxtal_Record num;
    if (frames > 0) {
        num.Counts.emplace(cells, frames);
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < cells; ++c) (*num.Counts)(c, f) = in.value();
    }
    if (alpha_rows > 0 && alpha_cols > 0) {
        d.Alphas.emplace(alpha_rows, alpha_cols);
        for (int j = 0; j < alpha_cols; ++j)
            for (int i = 0; i < alpha_rows; ++i) (*d.Alphas)(i, j) = in.value();
    }
    Matrix<float> image(image_rows, image_cols);
    for (int j = 0; j < image_cols; ++j)
        for (int i = 0; i < image_rows; ++i) image(i, j) = in.value();

    // The expected image, 1-based as the layouts are written: C(k) is cell k
    // of the frame, Image(r, c) element r, c.
    Matrix<float> want = image;
    const bool copy = h > 0 && v > 0 && frames > 0 && frame >= 1 && frame <= frames && cells >= h * v &&
                      image_rows >= h && image_cols >= v;
    if (copy) {
        auto C = [&](int k) { return (*num.Counts)(k - 1, frame - 1); };
        auto I = [&](int r, int c) -> float& { return want(r - 1, c - 1); };
        if (orientation == 1 || orientation == 2) {
            for (int r = 1; r <= h; ++r)
                for (int c = 1; c <= v; ++c) I(r, c) = C((c - 1) * h + r);
        } else if (orientation == 3) {
            for (int p = 1; p <= h; ++p)
                for (int q = 1; q <= v; ++q) I(h + 1 - p, q) = C((p - 1) * v + q);
        } else if (orientation == 4) {
            for (int r = 1; r <= h; ++r)
                for (int c = 1; c <= v; ++c) I(h + 1 - r, v + 1 - c) = C((c - 1) * h + r);
        }
    }
    if (apply.value_or(false) && d.Alphas)
        for (int j = 0; j < image_cols && j < alpha_cols; ++j)
            for (int i = 0; i < image_rows && i < alpha_rows; ++i) want(i, j) *= (*d.Alphas)(i, j);

    instrument::Numor_Frame_Image(frame, orientation, num, image, apply);
    for (int j = 0; j < image_cols; ++j)
        for (int i = 0; i < image_rows; ++i)
            if (std::memcmp(&image(i, j), &want(i, j), sizeof(float)) != 0)
                kestrel::fuzz::invariant_violated("frame_image", "element (" + std::to_string(i + 1) + ", " +
                                                                     std::to_string(j + 1) + ") not as laid out");
    d = instrument::Diffractometer{};
    return 0;
}
