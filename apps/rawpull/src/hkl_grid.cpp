// SPDX-License-Identifier: GPL-3.0-or-later
#include "hkl_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <new>

#include "kestrel/core/binary_io.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/ub_matrix.hpp"

namespace kestrel::rawpull {

namespace in = kestrel::instrument;

namespace {

const in::Detector_Parameter_Set& detector() noexcept { return in::diffr_geometry_state().Detector_Parameters; }

std::string numor_label(const in::Numor_Sxtal_Record& num) { return "Numor " + core::fmt_int(num.Numor, 6, 6); }

std::string pixel_vector_failure(const in::Numor_Sxtal_Record& num, int frame, int code) {
    std::string why;
    switch (code) {
        case -1: why = "no wavelength is set"; break;
        case -2: why = "the angles of frame " + std::to_string(frame) + " are missing"; break;
        case -3: why = "the detector kind is unknown"; break;
        default: why = "code " + std::to_string(code); break;
    }
    return numor_label(num) + ": the scattering vector of its pixels cannot be computed (" + why +
           "); no grid file is written";
}

core::Vec3<float> hkl_of(const core::Mat3<float>& ub_inv, const core::Vec3<float>& z) noexcept {
    return core::matrix_vector(ub_inv, z);
}

// The counts must hold one value per detector pixel for every frame: any
// other shape would place counts on the wrong pixels or read past them.
bool counts_fit(const in::Numor_Sxtal_Record& num, int nh, int nv, std::string& message) {
    const int k = num.N_Frames;
    if (k < 1) {
        message = numor_label(num) + " has no frames; no grid file is written";
        return false;
    }
    const std::ptrdiff_t pixels = static_cast<std::ptrdiff_t>(nh) * nv;
    if (!num.Counts || num.Counts->rows() != pixels || num.Counts->cols() < k) {
        message = numor_label(num) + ": its counts do not hold " + std::to_string(pixels) + " pixels (" +
                  std::to_string(nh) + " x " + std::to_string(nv) + ") for each of its " + std::to_string(k) +
                  " frames; no grid file is written";
        return false;
    }
    return true;
}

}  // namespace

bool Hkl_Covered_Range(std::span<const in::Numor_Sxtal_Record> numors, Hkl_Range& range, std::string& message) {
    message.clear();
    if (numors.empty()) {
        message = "No numors for the hkl grid";
        return false;
    }
    const int nh = detector().N_Horiz, nv = detector().N_Vert;
    if (nh < 1 || nv < 1) {
        message = "The area detector has no pixels; no grid file is written";
        return false;
    }
    range.min = numors.front().Hkl_Min;
    range.max = numors.front().Hkl_Max;
    const core::Mat3<float>& ub_inv = in::Current_Orientation().UB_Inv;
    for (const in::Numor_Sxtal_Record& num : numors) {
        if (!counts_fit(num, nh, nv, message)) return false;
        for (const int f : {1, num.N_Frames})
            for (const int c : {1, nh})
                for (const int v : {1, nv}) {
                    core::Vec3<float> z{};
                    int code = 0;
                    in::Z1_From_Pixel(v - 1, c - 1, f, num, z, code);
                    if (code != 0) {
                        message = pixel_vector_failure(num, f, code);
                        return false;
                    }
                    const core::Vec3<float> h = hkl_of(ub_inv, z);
                    for (int i = 0; i < 3; ++i) {
                        range.min[i] = std::min(range.min[i], h[i]);
                        range.max[i] = std::max(range.max[i], h[i]);
                    }
                }
    }
    return true;
}

bool Hkl_Grid_Too_Large(const std::array<int, 3>& d) noexcept {
    // In double: 4 nh nk nl of three 32-bit numbers is exact enough and
    // cannot overflow.
    return 4.0 * static_cast<double>(d[0]) * static_cast<double>(d[1]) * static_cast<double>(d[2]) >
           Max_Hkl_Grid_Bytes;
}

std::array<float, 3> Hkl_Grid_Steps(const Hkl_Range& w, const std::array<int, 3>& d) noexcept {
    std::array<float, 3> step{};
    for (int i = 0; i < 3; ++i) step[i] = (w.max[i] - w.min[i]) / static_cast<float>(d[i]);
    return step;
}

bool Bin_Hkl_Grid(std::span<const in::Numor_Sxtal_Record> numors, const Hkl_Range& window,
                  const std::array<int, 3>& divisions, std::vector<float>& grid, std::string& message) {
    message.clear();
    grid.clear();
    const std::size_t n1 = static_cast<std::size_t>(std::max(divisions[0], 0));
    const std::size_t n2 = static_cast<std::size_t>(std::max(divisions[1], 0));
    const std::size_t n3 = static_cast<std::size_t>(std::max(divisions[2], 0));
    const std::size_t cells = n1 * n2 * n3;
    // No cell to reach: nothing to bin (the steps are not even finite).
    if (cells == 0) return true;

    const int nh = detector().N_Horiz, nv = detector().N_Vert;
    for (const in::Numor_Sxtal_Record& num : numors)
        if (!counts_fit(num, nh, nv, message)) return false;

    // Sums in double and hits as integers: a float sum stops adding small
    // counts once it passes 2^24, and a float hit count stops counting there,
    // which a coarse grid over many frames reaches. A cell cannot get more
    // than 2^32 hits: that many pixels would need 16 GB of counts in memory.
    std::vector<double> sum;
    std::vector<std::uint32_t> hits;
    try {
        sum.assign(cells, 0.0);
        hits.assign(cells, 0u);
    } catch (const std::bad_alloc&) {
        message = "Not enough memory for a grid of " + std::to_string(cells) + " cells; no grid file is written";
        return false;
    }

    const core::Mat3<float>& ub_inv = in::Current_Orientation().UB_Inv;
    const std::array<float, 3> step = Hkl_Grid_Steps(window, divisions);
    const float top[3] = {static_cast<float>(n1), static_cast<float>(n2), static_cast<float>(n3)};
    // The pixel vectors in the detector-arm frame depend only on the
    // detector's centre gamma0, which an omega or phi scan keeps for all its
    // frames: they are tabled once per gamma0, and each frame turns the table
    // with its own rotation, in place of a trigonometric evaluation of every
    // pixel in every frame.
    const std::size_t pixels = static_cast<std::size_t>(nh) * static_cast<std::size_t>(nv);
    std::vector<core::Vec3<float>> z4(pixels);
    bool tabled = false;
    float tabled_gamma0 = 0.0f;
    for (const in::Numor_Sxtal_Record& num : numors) {
        const core::Matrix<float>& counts = *num.Counts;
        for (int f = 1; f <= num.N_Frames; ++f) {
            float phi = 0, chi = 0, omega = 0, gamma0 = 0;
            int code = 0;
            in::Frame_Angles(f, num, phi, chi, omega, gamma0, code);
            if (code == 0 && !(tabled && gamma0 == tabled_gamma0)) {
                for (int c = 1; c <= nh && code == 0; ++c)
                    for (int v = 1; v <= nv && code == 0; ++v)
                        in::Z4_From_Pixel(v - 1, c - 1, gamma0,
                                          z4[static_cast<std::size_t>(c - 1) * static_cast<std::size_t>(nv) +
                                             static_cast<std::size_t>(v - 1)],
                                          code);
                tabled = code == 0;
                tabled_gamma0 = gamma0;
            }
            if (code != 0) {
                message = pixel_vector_failure(num, f, code);
                grid.clear();
                return false;
            }
            // The frame's rotation, its sines and cosines formed once; each
            // pixel is turned and then multiplied by UB^-1 exactly as the
            // pixel-by-pixel vector would be, since a bin index can hang on
            // the last bit of a coordinate.
            const in::Z4_To_Z1_Rotation rotation = in::Make_Z4_To_Z1_Rotation(omega, chi, phi);
            const float* frame = &counts(0, f - 1);
            for (std::size_t p = 0; p < pixels; ++p) {
                const float value = std::trunc(frame[p]);
                core::Vec3<float> z1{};
                in::Z1_From_Z4(z4[p], rotation, z1);
                const core::Vec3<float> hkl = hkl_of(ub_inv, z1);
                // Nearest index (halves away from zero), tested as a real
                // first: a pixel far outside gives a value no int holds.
                float index[3];
                bool inside = true;
                for (int i = 0; i < 3 && inside; ++i) {
                    const auto u = static_cast<std::size_t>(i);
                    index[i] = std::round((hkl[u] - window.min[u]) / step[u]);
                    inside = index[i] >= 1.0f && index[i] <= top[i];
                }
                if (!inside) continue;
                const std::size_t cell = static_cast<std::size_t>(index[0]) - 1 +
                                         n1 * (static_cast<std::size_t>(index[1]) - 1 +
                                               n2 * (static_cast<std::size_t>(index[2]) - 1));
                hits[cell] += 1u;
                sum[cell] += static_cast<double>(value);
            }
        }
    }

    for (std::size_t k = 0; k < cells; ++k)
        if (hits[k] != 0u) sum[k] /= static_cast<double>(hits[k]);
    hits = std::vector<std::uint32_t>();

    try {
        grid.resize(cells);
    } catch (const std::bad_alloc&) {
        message = "Not enough memory for a grid of " + std::to_string(cells) + " cells; no grid file is written";
        return false;
    }
    // grid is the averaged copy the filling reads; sum receives the fillings.
    for (std::size_t k = 0; k < cells; ++k) grid[k] = static_cast<float>(sum[k]);
    const std::size_t s2 = n1, s3 = n1 * n2;
    for (std::size_t k = 1; k + 1 < n3; ++k)
        for (std::size_t j = 1; j + 1 < n2; ++j)
            for (std::size_t i = 1; i + 1 < n1; ++i) {
                const std::size_t at = i + s2 * j + s3 * k;
                if (!(grid[at] < 0.001f)) continue;
                sum[at] = (static_cast<double>(grid[at - 1]) + grid[at + 1] + grid[at - s2] + grid[at + s2] +
                           grid[at - s3] + grid[at + s3]) /
                          6.0;
            }
    for (std::size_t k = 0; k < cells; ++k) grid[k] = static_cast<float>(sum[k]);
    return true;
}

std::string Hkl_Grid_File_Name(int first_numor, int last_numor) {
    return "Z_hkl_" + core::fmt_int(first_numor, 6, 6) + "_" + core::fmt_int(last_numor, 6, 6) + ".bin";
}

bool Write_Hkl_Grid_File(const std::string& path, const std::array<float, 6>& recip,
                         const std::array<int, 3>& divisions, std::span<const float> grid, std::string& message) {
    message.clear();
    core::Replacement_File file;
    if (!file.open(path)) {
        message = "Cannot create the file: " + path;
        return false;
    }
    std::string bytes;
    core::put_fixed_text(bytes, "Z_HKL Binary File", 80);
    for (int i = 0; i < 3; ++i) core::put_le_f32(bytes, 100.0f * recip[i]);
    core::put_le_f32(bytes, recip[3]);
    core::put_le_f32(bytes, recip[4]);
    for (int d : divisions) core::put_le_i32(bytes, d);
    // The data in pieces of 1 MB: a grid of 500 MB is not copied whole.
    constexpr std::size_t piece = 1u << 18;
    for (std::size_t k = 0; k < grid.size(); ++k) {
        core::put_le_f32(bytes, grid[k]);
        if (bytes.size() >= 4 * piece) file.write(bytes);
    }
    file.write(bytes);
    if (!file.commit()) {
        message = "Error writing the file: " + path;
        return false;
    }
    return true;
}

namespace {

// A prompt stays on its line: the answer is typed after it.
void prompt(const Run_IO& io, std::string_view text) {
    if (io.console.line) {
        io.console.line(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

enum class Answer { Read, End };

// One question answered in free format, the numbers over as many lines as
// they need. An answer that is not all numbers is asked again; the end of
// input ends the questions.
Answer ask_numbers(const Run_IO& io, std::string_view question, std::span<const core::Fmt_Target> targets) {
    std::istream& keyboard = io.keyboard ? *io.keyboard : std::cin;
    for (;;) {
        prompt(io, question);
        std::size_t done = 0;
        bool bad = false;
        std::string line;
        for (;;) {
            if (!std::getline(keyboard, line)) return Answer::End;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::size_t filled = 0;
            const int status = core::list_read(line, targets.subspan(done), filled);
            if (status > 0) {
                bad = true;
                break;
            }
            done += filled;
            if (status == 0 || done >= targets.size()) break;
        }
        if (!bad && core::targets_finite(targets)) return Answer::Read;
        io.console.write(" => The answer cannot be read as " + std::to_string(targets.size()) +
                         " numbers, please give them again");
    }
}

int input_ended(const Run_IO& io) {
    io.console.write("");
    io.console.error("The end of input was reached before the hkl window and divisions were given: "
                     "no grid file is written");
    return 1;
}

std::string three_fixed(const std::array<float, 3>& v) {
    std::string s;
    for (float x : v) core::put_fixed(s, x, 8, 3);
    return s;
}

}  // namespace

int Build_Hkl_Grid(std::span<const in::Numor_Sxtal_Record> numors, const Run_IO& io) {
    if (numors.empty()) {
        io.console.error("No numors have been read: no grid file is written");
        return 1;
    }
    const in::Sxtal_Orientation& orientation = in::Current_Orientation();
    std::array<float, 6> cell{}, recip{};
    in::Cell_From_UB(orientation.UB, std::nullopt, &cell, &recip);
    std::string line = " => Cell parameters: ";
    for (int i = 0; i < 3; ++i) core::put_fixed(line, cell[i], 10, 4);
    for (int i = 3; i < 6; ++i) core::put_fixed(line, cell[i], 8, 2);
    io.console.write(line);

    Hkl_Range covered;
    std::string message;
    if (!Hkl_Covered_Range(numors, covered, message)) {
        io.console.error(message);
        return 1;
    }

    Hkl_Range window;
    for (;;) {
        io.console.write("");
        io.console.write(" => HKL range, hmin=(" + three_fixed(covered.min) + ")   hmax=(" + three_fixed(covered.max) +
                         ")");
        const core::Fmt_Target low[3] = {&window.min[0], &window.min[1], &window.min[2]};
        const core::Fmt_Target high[3] = {&window.max[0], &window.max[1], &window.max[2]};
        if (ask_numbers(io, " => Enter (h,k,l)min: ", low) == Answer::End) return input_ended(io);
        if (ask_numbers(io, " => Enter (h,k,l)max: ", high) == Answer::End) return input_ended(io);
        bool in_range = true, ordered = true;
        for (int i = 0; i < 3; ++i) {
            for (float x : {window.min[i], window.max[i]})
                in_range = in_range && covered.min[i] <= x && x <= covered.max[i];
            ordered = ordered && window.min[i] < window.max[i];
        }
        if (!in_range) {
            io.console.write(" => Warning! given hmin,hmax out of range!");
            continue;
        }
        if (!ordered) {
            io.console.write(" => Warning! All hmin components have to be lower than hmax components!");
            continue;
        }
        break;
    }

    std::array<int, 3> divisions{};
    for (;;) {
        const core::Fmt_Target targets[3] = {&divisions[0], &divisions[1], &divisions[2]};
        if (ask_numbers(io, " => Enter the number of divisions for h,k and l: ", targets) == Answer::End)
            return input_ended(io);
        if (!Hkl_Grid_Too_Large(divisions)) break;
        io.console.write(" => Warning! More than 0.5 GigaBytes!, reduce the number of divisions ...");
    }

    const std::array<float, 3> step = Hkl_Grid_Steps(window, divisions);
    line = "    Number of divisions : ";
    for (int d : divisions) core::put_list_int(line, d);
    io.console.write(line);
    line = "        h-steps(r.l.u.) : ";
    for (float s : step) core::put_list_real(line, s);
    io.console.write(line);
    line = "      h-steps(1/angstr) : ";
    for (int i = 0; i < 3; ++i) core::put_list_real(line, step[i] * recip[i]);
    io.console.write(line);

    std::vector<float> grid;
    if (!Bin_Hkl_Grid(numors, window, divisions, grid, message)) {
        io.console.error(message);
        return 1;
    }
    // A window that no pixel of the frames reaches with counts gives a grid
    // of zeros: it is written as asked, but the user is told.
    if (std::all_of(grid.begin(), grid.end(), [](float v) { return v == 0.0f; })) {
        const std::string warning =
            " => Warning! Every cell of the grid is 0: the hkl window holds no counts of these numors";
        io.console.write(warning);
        io.log_line(warning);
    }
    const std::string name = Hkl_Grid_File_Name(numors.front().Numor, numors.back().Numor);
    if (!Write_Hkl_Grid_File(name, recip, divisions, grid, message)) {
        io.console.error(message);
        return 1;
    }
    return 0;
}

}  // namespace kestrel::rawpull
