// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/recspace.hpp"

#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <thread>

namespace kestrel::tracewell {

namespace {

// Nearest whole number, halves away from zero.
long long nint(double t) { return static_cast<long long>(t < 0 ? -std::floor(-t + 0.5) : std::floor(t + 0.5)); }

// Each value takes 14 columns with six significant digits, so the lines of Build_RecSpace_Volume
// align under one another. A text longer than the buffer would be cut, not overrun.
std::string fmt3(const char* label, const std::array<double, 3>& v) {
    char b[160];
    std::snprintf(b, sizeof b, "%s%14.6g%14.6g%14.6g", label, v[0], v[1], v[2]);
    return b;
}

std::string fmt3i(const char* label, const std::array<long long, 3>& v) {
    char b[160];
    std::snprintf(b, sizeof b, "%s%12lld%12lld%12lld", label, v[0], v[1], v[2]);
    return b;
}

}  // namespace

// One volume for the whole program, built at the first call. The viewer's build overwrites it in
// place and the viewer's extraction reads it, so a reference kept by a caller sees the next
// build's contents.
RecSpace_Volume& RecSpace() noexcept {
    static RecSpace_Volume v;
    return v;
}

// The returned source keeps a reference to num, not a copy, so the record must outlive the source.
Pixel_Vector_Source Library_Pixel_Vectors(const instrument::Numor_Sxtal_Record& num) {
    return [&num](int row, int column, int frame, core::Vec3<float>& v) {
        int code = 0;
        instrument::Z1_From_Pixel(row, column, frame, num, v, code);
        return code == 0;
    };
}

// The products are summed in double although matrix and vector are float. On false hkl keeps what
// it held, so callers must test the result before using it.
bool Pixel_Hkl(const Pixel_Vector_Source& source, int row, int column, int frame, const core::Mat3<float>& M,
               std::array<double, 3>& hkl) {
    core::Vec3<float> v{};
    if (!source(row, column, frame, v)) return false;
    for (int a = 0; a < 3; ++a)
        hkl[static_cast<std::size_t>(a)] = double(M(a, 0)) * v[0] + double(M(a, 1)) * v[1] + double(M(a, 2)) * v[2];
    return true;
}

// Runs in stages: the hkl box and a step per axis from a few pixels, a grid scaled to the number
// of pixel-frames, threaded sums, means, then hole filling. The source is called from several
// threads at once when t exceeds 1, so it must bear concurrent calls.
void Build_RecSpace_Volume(const instrument::Numor_Sxtal_Record& num, int n_h, int n_v, const core::Mat3<float>& M,
                           const Pixel_Vector_Source& source, RecSpace_Volume& out, int threads, bool print,
                           long long max_cells) {
    max_cells = std::max(1LL, max_cells);
    out = RecSpace_Volume{};
    // A record without counts gives zero frames, and the test below then returns before Counts is
    // dereferenced. Otherwise the smaller of the announced and the stored frames is used.
    const long long held_frames = num.Counts ? std::min<long long>(num.N_Frames, num.Counts->cols()) : 0;
    const int n_f = static_cast<int>(std::max(held_frames, 0LL));
    const std::string id = "Reciprocal space, numor " + std::to_string(num.Numor) + ": ";
    if (n_f < 1 || n_h < 1 || n_v < 1) {
        out.message = id + "no frames or no detector pixels; no volume is built";
        return;
    }
    // Widened before the multiplication, so that a large detector does not overflow int.
    const long long pixels = static_cast<long long>(n_h) * n_v;
    if (num.Counts->rows() < pixels) {
        out.message = id + "its frames hold " + std::to_string(num.Counts->rows()) + " pixels, the detector " +
                      std::to_string(pixels) + "; no volume is built";
        return;
    }
    // Pixel by its 1-based vertical index j, horizontal index i and frame f.
    auto hkl_of = [&](int j, int i, int f, std::array<double, 3>& h) {
        return Pixel_Hkl(source, j - 1, i - 1, f, M, h);
    };

    // Centre of the measured volume and its neighbours. A single frame, row
    // or column has its centre at 1 and no neighbour along that direction.
    const int j0 = std::max(1, n_v / 2), i0 = std::max(1, n_h / 2), f0 = std::max(1, n_f / 2);
    // The steps are measured from this pixel, so a build cannot go on without it. With n_v = 256,
    // n_h = 640 and 100 frames it is j 128, i 320, frame 50.
    std::array<double, 3> centre{};
    if (!hkl_of(j0, i0, f0, centre)) {
        out.message = id + "no scattering vector for its pixels (wavelength, detector or frame angles missing); "
                           "no volume is built";
        return;
    }
    // The box starts at the record's own limits and is only ever widened, by the eight corners of
    // the pixel and frame ranges. A corner without a vector is passed over.
    std::array<double, 3> lo{num.Hkl_Min[0], num.Hkl_Min[1], num.Hkl_Min[2]};
    std::array<double, 3> hi{num.Hkl_Max[0], num.Hkl_Max[1], num.Hkl_Max[2]};
    for (int j : {1, n_v})
        for (int i : {1, n_h})
            for (int f : {1, n_f}) {
                std::array<double, 3> h{};
                if (!hkl_of(j, i, f, h)) continue;
                for (int a = 0; a < 3; ++a) {
                    lo[a] = std::min(lo[a], h[a]);
                    hi[a] = std::max(hi[a], h[a]);
                }
            }
    // For each of h, k, l the largest change between the centre and its next pixel down, across
    // and in frame: changes of 0.002, 0 and 0.005 give a step of 0.005. A neighbour without a
    // vector adds nothing.
    std::array<double, 3> step{};
    auto neighbour = [&](int j, int i, int f) {
        std::array<double, 3> h{};
        if (!hkl_of(j, i, f, h)) return;
        for (int a = 0; a < 3; ++a) step[a] = std::max(step[a], std::abs(h[a] - centre[a]));
    };
    if (j0 + 1 <= n_v) neighbour(j0 + 1, i0, f0);
    if (i0 + 1 <= n_h) neighbour(j0, i0 + 1, f0);
    if (f0 + 1 <= n_f) neighbour(j0, i0, f0 + 1);

    std::array<double, 3> range{};
    for (int a = 0; a < 3; ++a) range[a] = hi[a] - lo[a];
    const double measured = double(n_f) * double(pixels);
    std::string notes;
    // A step of zero would divide the range by zero: such an axis takes the
    // step that shares its range among as many cells as the cube root of
    // the pixel-frames (one cell when the range is empty too).
    static const char* axis_name[3] = {"h", "k", "l"};
    // Written as "not greater than zero" so that a NaN is caught along with zero.
    for (int a = 0; a < 3; ++a)
        if (!(step[a] > 0) || !std::isfinite(step[a])) {
            // With 1100 pixel-frames the cube root is 10.3, floored to 10, so a range of 2 gets a
            // step of 0.2. The result is never zero, which the divisions below rely on.
            step[a] = range[a] > 0 ? range[a] / std::max(1.0, std::floor(std::cbrt(measured))) : 1.0;
            notes += std::string(notes.empty() ? "" : "; ") + "the " + axis_name[a] +
                     " step from neighbouring pixels is zero, taken as " + std::to_string(step[a]);
        }
    std::array<long long, 3> n0{};
    for (int a = 0; a < 3; ++a) n0[a] = std::max(1LL, nint(range[a] / step[a]));

    out.low = lo;
    out.high = hi;
    // The step times the length of the UB column of that axis. It serves the diagnostics only, and
    // uses the current orientation rather than the M passed in.
    std::array<double, 3> to_inv_ang{};
    const auto& ub = instrument::Current_Orientation().UB;
    for (int a = 0; a < 3; ++a)
        to_inv_ang[a] = step[a] * std::sqrt(double(ub(0, a)) * ub(0, a) + double(ub(1, a)) * ub(1, a) +
                                            double(ub(2, a)) * ub(2, a));
    // These lines describe the grid before it is scaled to the pixel-frames; out.step and out.n
    // are set later and usually differ.
    out.diagnostics = {fmt3("       h-min(r.l.u.) : ", lo), fmt3("       h-max(r.l.u.) : ", hi),
                       fmt3("     h-range(r.l.u.) : ", range), fmt3i("   Initial divisions : ", n0),
                       fmt3("     h-steps(r.l.u.) : ", step), fmt3("   h-steps(1/angstr) : ", to_inv_ang)};
    if (print)
        for (const auto& line : out.diagnostics) std::printf("%s\n", line.c_str());

    // About one cell per measured pixel-frame.
    const double g = std::cbrt(double(n0[0]) * double(n0[1]) * double(n0[2]) / measured);
    // g is the cube root of initial cells over pixel-frames. With 100 x 100 x 100 cells and 8
    // million pixel-frames it is 0.5: the steps halve and each axis gets 200 cells.
    std::array<long long, 3> n{};
    for (int a = 0; a < 3; ++a) {
        step[a] *= g;
        n[a] = std::max(1LL, nint(range[a] / step[a]));
    }
    // Kept in double, because the product of three long divisions could overflow an integer before
    // the cap is applied.
    double cells = double(n[0]) * double(n[1]) * double(n[2]);
    if (cells > double(max_cells)) {
        const double asked = cells;
        // A grid of 20 x 20 x 20 against a cap of 1000 is widened by 2 x 1.001, giving 10 cells an
        // axis. The extra 0.1 % helps past the rounding of the divisions. An axis of one cell is
        // not widened, so the others may need further rounds; 64 bounds the loop.
        for (int round = 0; round < 64 && cells > double(max_cells); ++round) {
            const double widen = std::cbrt(cells / double(max_cells)) * 1.001;
            for (int a = 0; a < 3; ++a) {
                if (n[a] > 1) step[a] *= widen;
                n[a] = std::max(1LL, nint(range[a] / step[a]));
            }
            cells = double(n[0]) * double(n[1]) * double(n[2]);
        }
        char b[200];
        std::snprintf(b, sizeof b, "a grid of %.0f cells exceeds the cap of %lld cells; built with %lld x %lld x %lld",
                      asked, max_cells, n[0], n[1], n[2]);
        notes += std::string(notes.empty() ? "" : "; ") + b;
    }
    if (!notes.empty()) out.message = id + notes;
    out.step = step;
    for (int a = 0; a < 3; ++a) {
        out.n[a] = static_cast<int>(n[a]);
        out.q[a].resize(static_cast<std::size_t>(n[a]));
        // Computed from the low edge each time rather than by repeated addition, so rounding
        // errors do not pile up along the axis.
        for (long long i = 0; i < n[a]; ++i) out.q[a][static_cast<std::size_t>(i)] = float(lo[a] + double(i) * step[a]);
    }

    // Whole-number sums and counts; added atomically, so that the order in
    // which the threads add does not change the result.
    const std::size_t total = static_cast<std::size_t>(n[0] * n[1] * n[2]);
    std::vector<std::int64_t> sums(total, 0);
    // Must stay as wide as a float: the means are later stored in these same elements by bit_cast.
    std::vector<std::int32_t> counts(total, 0);
    const auto& c = *num.Counts;
    const std::array<double, 3> inv_step{1.0 / step[0], 1.0 / step[1], 1.0 / step[2]};
    // Handles the frames from f_begin up to but not including f_end. The threads share sums and
    // counts and write nothing else in common.
    auto accumulate = [&](int f_begin, int f_end) {
        for (int f = f_begin; f < f_end; ++f)
            for (int j = 1; j <= n_v; ++j)
                for (int i = 1; i <= n_h; ++i) {
                    std::array<double, 3> h{};
                    if (!hkl_of(j, i, f, h)) continue;
                    std::array<long long, 3> cell{};
                    bool inside = true;
                    for (int a = 0; a < 3 && inside; ++a) {
                        // Cells are centred on their axis values. At 0.26 above the low edge with
                        // a step of 0.1, 2.6 rounds to 3, so the pixel falls in cell 4, centred
                        // 0.3 above the edge.
                        cell[a] = nint((h[a] - lo[a]) * inv_step[a]) + 1;
                        inside = cell[a] >= 1 && cell[a] <= n[a];
                    }
                    if (!inside) continue;
                    // h runs fastest, the same order as RecSpace_Volume::at. In a grid of 4 x 3 x
                    // 2, cell (2, 3, 1) is element 1 + 4 x 2 = 9.
                    const std::size_t k = static_cast<std::size_t>((cell[0] - 1) + n[0] * ((cell[1] - 1) + n[1] * (cell[2] - 1)));
                    const double v = c(static_cast<std::ptrdiff_t>(j - 1) * n_h + (i - 1), f - 1);
                    // The conversion drops any fraction, and the clamp keeps it inside the range
                    // of the integer. A count that is not finite adds 0 but still enters the
                    // number of pixels averaged.
                    const std::int64_t w = std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -9.0e15, 9.0e15)) : 0;
                    // Relaxed order is enough: the sums and counts are not read until the threads
                    // have been joined.
                    std::atomic_ref<std::int64_t>(sums[k]).fetch_add(w, std::memory_order_relaxed);
                    std::atomic_ref<std::int32_t>(counts[k]).fetch_add(1, std::memory_order_relaxed);
                }
    };
    // hardware_concurrency may return 0 when it is unknown; the clamp turns that into one thread.
    int t = threads > 0 ? threads : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 4);
    t = std::min(t, n_f);
    if (t <= 1) {
        accumulate(1, n_f + 1);
    } else {
        std::vector<std::thread> pool;
        for (int w = 0; w < t; ++w) {
            // The end of one share is the start of the next, so no frame is missed or added twice.
            // Ten frames over four threads give 1-2, 3-5, 6-7 and 8-10.
            const int b = 1 + static_cast<int>(static_cast<long long>(n_f) * w / t);
            const int e = 1 + static_cast<int>(static_cast<long long>(n_f) * (w + 1) / t);
            pool.emplace_back(accumulate, b, e);
        }
        for (auto& th : pool) th.join();
    }

    // Means, written over the counts in place (the counts grid becomes the
    // copy the hole filling reads), then the sums released.
    for (std::size_t k = 0; k < total; ++k) {
        const float mean = counts[k] != 0 ? float(double(sums[k]) / double(counts[k])) : 0.0f;
        counts[k] = std::bit_cast<std::int32_t>(mean);
    }
    // Swapping with an empty vector gives the memory back, which clear() need not do, before the
    // intensity grid is allocated.
    std::vector<std::int64_t>().swap(sums);
    auto copy = [&](std::size_t k) { return std::bit_cast<float>(counts[k]); };
    out.intensity.resize(total);
    for (std::size_t k = 0; k < total; ++k) out.intensity[k] = copy(k);
    const std::size_t sx = 1, sy = static_cast<std::size_t>(n[0]), sz = static_cast<std::size_t>(n[0] * n[1]);
    for (long long l = 2; l <= n[2] - 1; ++l)
        for (long long kk = 2; kk <= n[1] - 1; ++kk)
            for (long long h = 2; h <= n[0] - 1; ++h) {
                // The loops leave out the outer layer, so all six neighbours exist. An axis of
                // fewer than three cells therefore gets no filling at all.
                const std::size_t k = static_cast<std::size_t>((h - 1) + n[0] * ((kk - 1) + n[1] * (l - 1)));
                // Measured cells with a mean below 0.001 are treated as holes too. The neighbours
                // come from the unfilled copy, so a filled cell does not feed the next one.
                if (copy(k) >= 0.001f) continue;
                // The divisor stays 6 even when neighbours are empty: one neighbour of 6 among
                // five zeros gives 1.
                out.intensity[k] = (copy(k - sx) + copy(k + sx) + copy(k - sy) + copy(k + sy) + copy(k - sz) +
                                    copy(k + sz)) / 6.0f;
            }
}

void Build_RecSpace_Volume() {
    RecSpace_Volume& v = RecSpace();
    const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
    if (!r) {
        // The old volume is cleared, so that the slices of an earlier numor are not shown for this
        // one.
        v = RecSpace_Volume{};
        v.message = "Reciprocal space: no numor is shown; no volume is built";
        return;
    }
    const Detector_Mode_State& m = Detector_Mode();
    Build_RecSpace_Volume(*r, m.horizontal_pixels, m.vertical_pixels, instrument::Current_Orientation().UB_Inv,
                          Library_Pixel_Vectors(*r), v);
}

int RecSpace_Divisions(const RecSpace_Volume& v, View_Axis axis) {
    return axis == View_Axis::L ? v.n[2] : axis == View_Axis::K ? v.n[1] : v.n[0];
}

// Works in place, so it must be applied once to fresh cells. Any scale other than 1 or 2 leaves
// them unchanged, and a NaN fails both comparisons and becomes 0.
void Apply_Intensity_Scale(std::vector<float>& cells, int scale) {
    if (scale == 1)
        for (float& c : cells) c = c >= 1.0f ? std::log(c) : 0.0f;
    else if (scale == 2)
        for (float& c : cells) c = c > 0.0f ? std::sqrt(c) : 0.0f;
}

void Extract_RecSpace_Slice(const RecSpace_Volume& v, View_Axis axis, bool projection, int slice, int scale,
                            Plot2D_Map& map, std::array<float, 4>& limits) {
    map = Plot2D_Map{};
    if (v.empty()) {
        limits = {0, 0, 0, 0};
        return;
    }
    // Axes of the map (x, y) and the cut axis, as indices into h, k, l.
    const int ax = axis == View_Axis::H ? 1 : 0, ay = axis == View_Axis::L ? 1 : 2;
    const int az = axis == View_Axis::L ? 2 : axis == View_Axis::K ? 1 : 0;
    const int nx = v.n[static_cast<std::size_t>(ax)], ny = v.n[static_cast<std::size_t>(ay)];
    const int nz = v.n[static_cast<std::size_t>(az)];
    map.columns = nx;
    map.rows = ny;
    map.cells.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), 0.0f);
    // A volume that is not empty has at least one cell along each axis, so the bounds of the clamp
    // are in order.
    const int s = std::clamp(slice, 1, nz);
    std::array<int, 3> idx{};
    for (int z = projection ? 1 : s; z <= (projection ? nz : s); ++z)
        for (int r = 1; r <= ny; ++r)
            for (int c = 1; c <= nx; ++c) {
                // idx puts the map's column, row and plane back in h, k, l order, so one loop
                // serves all three view axes.
                idx[static_cast<std::size_t>(ax)] = c;
                idx[static_cast<std::size_t>(ay)] = r;
                idx[static_cast<std::size_t>(az)] = z;
                // A projection is the plain sum over the planes, not their mean; a cut makes a
                // single pass.
                map.at(c, r) += v.at(idx[0], idx[1], idx[2]);
            }
    map.x_axis = v.q[static_cast<std::size_t>(ax)];
    map.y_axis = v.q[static_cast<std::size_t>(ay)];
    map.n_cells = nx * ny;
    limits = {map.x_axis.front(), map.x_axis.back(), map.y_axis.front(), map.y_axis.back()};
    // Scaled last, so that a projection shows the logarithm or root of the sum and not a sum of
    // logarithms or roots.
    Apply_Intensity_Scale(map.cells, scale);
}

// The viewer's frame number doubles as the slice number here.
void Extract_RecSpace_Slice() {
    Detector_Mode_State& m = Detector_Mode();
    Extract_RecSpace_Slice(RecSpace(), m.view_axis, m.projection, m.current_frame, m.Intensity_Scale, Frame_Map(),
                           m.plot_limits);
}

std::string RecSpace_Plot_Title(View_Axis axis, bool projection, float value) {
    const char* a = axis == View_Axis::L ? "L" : axis == View_Axis::K ? "K" : "H";
    if (projection) return std::string("Reciprocal Space contour plot projection along ") + a + ":";
    char b[32];
    std::snprintf(b, sizeof b, "%8.3f", value);
    std::string f = b;
    // A number too wide for its field shows as stars: 1.5 gives "   1.500", while -12345.678 needs
    // ten characters and gives eight stars.
    if (f.size() > 8) f = std::string(8, '*');
    return std::string("Reciprocal Space contour plot cut at q") + a + ":" + f;
}

}  // namespace kestrel::tracewell
