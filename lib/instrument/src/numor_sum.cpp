// SPDX-License-Identifier: GPL-3.0-or-later
// Summing powder numors. Every size and index taken from a record or a
// calibration is checked before it is used: a numor whose arrays do not hold
// its announced cells and frames, or a calibration smaller than the numors,
// is refused with a message instead of being read out of bounds.
#include "kestrel/instrument/numor_sum.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument {

namespace {

constexpr std::string_view no_numors = " Number of Numors in the List was zero!";
constexpr std::string_view no_active = " Number of active Numors in the List was zero!";
constexpr std::string_view empty_name = " The Instrument name for the first active numor was empty!";
constexpr std::string_view list_too_short = " Number of Numors exceeds the size of the List!";
constexpr std::string_view bad_wave =
    "Impossible to add the numors selected. Not all Numors have the same Wavelength!";
constexpr std::string_view bad_angle =
    "Impossible to add the numors selected. Not all Numors have the same initial Angle!";
constexpr std::string_view bad_cells =
    "Impossible to add the numors selected. Not all Numors have the same number of cells!";
constexpr std::string_view bad_step = " The angle step of the first active numor is not a positive number!";
constexpr std::string_view too_many = " The summed pattern would need more than 10000000 points!";
constexpr std::string_view small_calibration = " The calibration holds fewer cells or detectors than the numors!";
constexpr std::string_view few_frames = " The first active numor has fewer than two frames: no angle step!";

// Grid sizes above this are refused (a tiny step over a wide range).
constexpr double max_points = 1.0e7;

// 0-based indices of the active numors among positions 1..N_Numors.
std::vector<int> active_positions(int n_numors, std::span<const bool> flags) {
    std::vector<int> a;
    // Positions beyond the end of the flags count as not active: n_numors = 5 with flags {true,
    // false, true} gives {0, 2}.
    const int n = std::min<int>(n_numors, static_cast<int>(flags.size()));
    for (int i = 0; i < n; ++i)
        if (flags[static_cast<std::size_t>(i)]) a.push_back(i);
    return a;
}

// The common entry checks of the routines that take a list.
bool list_ok(std::span<const Numor_Powder_Record> numors, int n_numors, std::span<const bool> flags) {
    // This test has to come before the cast to an unsigned size below, which would turn a negative
    // count into a huge one.
    if (n_numors < 1) {
        Set_Numor_Error(no_numors);
        return false;
    }
    if (std::none_of(flags.begin(), flags.end(), [](bool f) { return f; })) {
        Set_Numor_Error(no_active);
        return false;
    }
    if (static_cast<std::size_t>(n_numors) > numors.size()) {
        Set_Numor_Error(list_too_short);
        return false;
    }
    return true;
}

// The entry of the routines that sum a list into a pattern: the pattern and
// the error cleared and the list checked. The active positions, or none with
// the error set (the true flags may lie past position n_numors).
std::vector<int> start_sum(std::span<const Numor_Powder_Record> numors, int n_numors,
                           std::span<const bool> flags, Diffraction_Pattern& pattern) {
    // Both are cleared before any check, so a refused list does not leave an earlier pattern or
    // message behind. An empty result tells the caller to return at once.
    pattern = Diffraction_Pattern{};
    Clear_Numor_Error();
    if (!list_ok(numors, n_numors, flags)) return {};
    std::vector<int> act = active_positions(n_numors, flags);
    if (act.empty()) Set_Numor_Error(no_active);
    return act;
}

// The texts lose their trailing blanks first, so that padding does not use up the fixed title
// length.
std::string title_text(const Numor_Powder_Record& r) {
    std::string t = std::string(core::trim_right(r.Title)) + ", Instr: " +
                    std::string(core::trim_right(r.Instrument)) + ", Header:" +
                    std::string(core::trim_right(r.Header));
    return core::fixed(t, Pattern_Title_Length);
}

void set_y_range(Diffraction_Pattern& p) {
    // The limits start crossed over so that the first value replaces both. A pattern without
    // points keeps ymin above ymax.
    p.ymin = Pattern_Huge;
    p.ymax = -Pattern_Huge;
    for (float v : p.y) {
        p.ymin = std::min(p.ymin, v);
        p.ymax = std::max(p.ymax, v);
    }
}

// The values come from a single numor, the first active one when a list is summed; temperatures
// and wavelength are not averaged.
void common_fields(Diffraction_Pattern& p, const Numor_Powder_Record& first) {
    p.title = title_text(first);
    p.radiation_kind = core::fixed("neutrons_cw", Pattern_Kind_Length);
    p.scat_var = core::fixed("2theta", Pattern_Kind_Length);
    p.sample_temperature = first.Conditions[2];
    p.setpoint_temperature = first.Conditions[0];
    p.wavelengths[0] = first.Wavelength;
}

// Counts holds n cells (rows) of f frames (columns).
bool counts_hold(const Numor_Powder_Record& r, int n, int f) {
    // Zero cells or zero frames need no array, so a record without Counts passes then; negative
    // sizes fail. Callers rely on a true result before they dereference Counts.
    return n >= 0 && f >= 0 && (n == 0 || f == 0 || (r.Counts && r.Counts->rows() >= n && r.Counts->cols() >= f));
}
bool frame_values_hold(const Numor_Powder_Record& r, int rows, int f) {
    return f <= 0 || (r.Per_Frame_Values && r.Per_Frame_Values->rows() >= rows && r.Per_Frame_Values->cols() >= f);
}

// Bisection with the cell owning its own angle: 0-based i with a[i] <= x <
// a[i+1] for ascending a; 0 at or before a[0], n - 1 at or beyond a[n-1].
// (core::Bisect_Locate_R takes a[i] < x <= a[i+1], which would test the cell
// below a grid point that falls on a cell's angle.)
int locate(const float* a, int n, float x) {
    if (n < 1 || x <= a[0]) return 0;
    if (x >= a[n - 1]) return n - 1;
    // upper_bound finds the first angle above x, and the cell before it owns x. For angles 10,
    // 10.125 and 10.25, x = 10.125 finds index 2 and gives cell 1.
    return static_cast<int>(std::upper_bound(a, a + n, x) - a) - 1;
}

// One interpolated curve of the point loop.
struct Curve {
    // The pointers are borrowed from work vectors of the summing routine. Those get their full
    // size before the first curve is made and must not be resized until point_loop is done.
    const float* x;
    const float* y;
    const float* y2;
    int n;
    // Smallest and largest abscissa of the curve. point_loop skips the curve outside them, so
    // nothing is extrapolated.
    float lo, hi;
    // L6: the 64 cell angles, the usable flags, and the weight divisors
    const float* cells = nullptr;
    const unsigned char* usable = nullptr;
    const float* divisor = nullptr;  // per cell; nullptr: none
    // Factor that turns an interpolated value into its variance term; where a divisor is set, it
    // is divided by that cell's entry.
    float weight = 1.0f;
};

// The curves that cover a grid point are averaged with equal weight, and their variance terms are
// added and divided by the square of their number. sigma thus holds a variance, not a standard
// deviation. Two curves with values 10 and 14 and weight 1 give y = 12, sigma = 24 / 4 = 6 and
// merge_count = 2.
void point_loop(Diffraction_Pattern& p, const std::vector<Curve>& curves) {
    for (int i = 0; i < p.npts; ++i) {
        const float x = p.xmin + static_cast<float>(i) * p.step;
        p.x[static_cast<std::size_t>(i)] = x;
        int l = 0;
        float y = 0, var = 0;
        for (const Curve& c : curves) {
            if (c.n < 1 || x < c.lo || x > c.hi) continue;
            float w = c.weight;
            if (c.cells) {
                const int k = locate(c.cells, 64, x);
                // The spline runs on across the gap an unusable cell leaves, so points owned by
                // such a cell are skipped for this curve. The lookup needs all 64 angles and
                // therefore uses cells, not c.x, which holds usable cells only.
                if (!c.usable[k]) continue;
                if (c.divisor) w /= std::fabs(c.divisor[k]);
            }
            ++l;
            float s = 0;
            core::Spline_Interpolate(core::VecView<const float>(c.x, c.n), core::VecView<const float>(c.y, c.n),
                                     core::VecView<const float>(c.y2, c.n), c.n, x, s);
            y += s;
            var += w * s;
        }
        const auto u = static_cast<std::size_t>(i);
        if (l > 0) {
            const float fl = static_cast<float>(l);
            p.y[u] = y / fl;
            // A spline can dip below zero between its points; the absolute value keeps sigma from
            // turning negative.
            p.sigma[u] = std::fabs(var) / (fl * fl);
            p.merge_count[u] = l;
        } else {
            // merge_count = 0 tells a point that no curve reaches from a measured zero.
            p.y[u] = 0;
            p.sigma[u] = 1;
            p.merge_count[u] = 0;
        }
    }
    set_y_range(p);
}

// Grid of step st over lo..hi; false with the error set when it cannot be.
bool allocate_grid(Diffraction_Pattern& p, float lo, float hi, float st) {
    // This comes before the division by st. A caller that gets false sets the y range and returns
    // without running point_loop.
    if (!std::isfinite(st) || st <= 0) {
        Set_Numor_Error(bad_step);
        return false;
    }
    // The callers start with lo = 1e10 and hi = -1e10, which stay crossed over when no angle was
    // taken in.
    if (hi < lo) {
        // No usable curve: no points (the pattern module reports the size).
        Allocate_Pattern(p, 0);
        return false;
    }
    // Rounded to whole steps, plus one for the starting point: 10 to 11 in steps of 0.125 gives 9
    // points. For 0 to 1 in steps of 0.3, 3.33 becomes 3 and the 4 points end at 0.9, so the last
    // point need not fall on hi.
    const double n = std::round(static_cast<double>((hi - lo) / st)) + 1.0;
    // The negated test refuses a NaN as well. It has to precede the cast, because converting a
    // double too large for int is undefined.
    if (!(n <= max_points)) {
        Set_Numor_Error(too_many);
        return false;
    }
    Allocate_Pattern(p, static_cast<int>(n));
    return true;
}

}  // namespace

// Dead means an efficiency in row 0 that cannot be divided by: zero, infinite or NaN. Without a
// calibration, or for a cell outside its table, the answer is false, so a caller that divides has
// to check the table size itself.
bool Dead_Calibration_Cell(const Calibration_Record* c, int cell) {
    if (!c || !c->Efficiencies || c->Efficiencies->rows() < 1 || cell < 0 || cell >= c->Efficiencies->cols())
        return false;
    const float e = (*c->Efficiencies)(0, cell);
    return e == 0.0f || !std::isfinite(e);
}

// Adds the numors cell by cell into one record that keeps the other fields of the first active
// numor. Summed is reset before the list is read, so it must not be an element of Numors. When a
// check fails it stays reset.
void Add_Numors_Same_Setting(std::span<const Numor_Powder_Record> Numors, int N_Numors,
                             std::span<const bool> Active_Flags, Numor_Powder_Record& Summed,
                             const Calibration_Record* Calibration) {
    Init_Powder_Numor(Summed);
    Clear_Numor_Error();
    if (N_Numors < 1) {
        Set_Numor_Error(no_numors);
        return;
    }
    if (static_cast<std::size_t>(N_Numors) > Numors.size()) {
        Set_Numor_Error(list_too_short);
        return;
    }
    const std::vector<int> act = active_positions(N_Numors, Active_Flags);
    // No error is set here. Sum_Powder_Numors has already ruled this case out through start_sum.
    if (act.empty()) return;
    const Numor_Powder_Record& first = Numors[static_cast<std::size_t>(act[0])];
    // Each numor is compared with the first active one, not with the others: wavelengths 1.50,
    // 1.58 and 1.42 all pass, although the last two differ by 0.16.
    for (int i : act)
        if (std::fabs(Numors[static_cast<std::size_t>(i)].Wavelength - first.Wavelength) > 0.1f) {
            Set_Numor_Error(bad_wave);
            return;
        }
    for (int i : act)
        if (std::fabs(Numors[static_cast<std::size_t>(i)].Scans[0] - first.Scans[0]) > 0.1f) {
            Set_Numor_Error(bad_angle);
            return;
        }
    const int n = first.N_Pixels;
    // The sizes of all active numors are checked before anything is added, so a bad one late in
    // the list cannot leave a partial sum. One frame is enough because the sum reads frame 0 only.
    for (int i : act) {
        const auto& r = Numors[static_cast<std::size_t>(i)];
        if (r.N_Pixels != n || !counts_hold(r, n, 1)) {
            Set_Numor_Error(bad_cells);
            return;
        }
    }
    if (Calibration && n > 0 &&
        !(Calibration->Efficiencies && Calibration->Efficiencies->rows() >= 1 && Calibration->Efficiencies->cols() >= n)) {
        Set_Numor_Error(small_calibration);
        return;
    }
    // The copy brings along the first numor's own monitor, time and counts. They are cleared
    // because the loop below adds that numor again.
    Summed = first;
    Summed.Monitor = 0;
    Summed.Time = 0;
    // The array has room for all frames of the first numor, but just frame 0 receives counts;
    // further columns stay 0.
    if (first.N_Pixels > 0 && first.N_Frames > 0)
        Summed.Counts.emplace(first.N_Pixels, first.N_Frames, 0.0f);
    else
        Summed.Counts.reset();
    for (int i : act) {
        const auto& r = Numors[static_cast<std::size_t>(i)];
        Summed.Monitor += r.Monitor;
        Summed.Time += r.Time;
        if (!Summed.Counts) continue;
        for (int j = 0; j < n; ++j) {
            // Skipping a dead cell avoids dividing by zero and leaves its sum at 0.
            // Add_Numor_Counts later marks its point as holding no data.
            if (Dead_Calibration_Cell(Calibration, j)) continue;
            const float c = (*r.Counts)(j, 0);
            (*Summed.Counts)(j, 0) += Calibration ? c / (*Calibration->Efficiencies)(0, j) : c;
        }
    }
}

// Turns frame 0 of one numor into a pattern with one point per cell. The error state is not
// cleared here, so a caller that reads it afterwards has to clear it first.
void Add_Numor_Counts(const Numor_Powder_Record& Numor, Diffraction_Pattern& Pattern, std::optional<float> Norm_Value,
                      const Calibration_Record* Calibration, bool Use_Positions, bool Use_Cell_Order) {
    Pattern = Diffraction_Pattern{};
    const int n = Numor.N_Pixels;
    const float s0 = Numor.Scans[0], ds = Numor.Scans[1];
    const bool positions = Calibration && Use_Positions;
    // Positions are looked up through the cell order, so asking for them switches the order on as
    // well.
    const bool ordered = Calibration && (Use_Positions || Use_Cell_Order);
    if (n > 0) {
        if (!counts_hold(Numor, n, 1)) {
            Set_Numor_Error(bad_cells);
            return;
        }
        const auto& order = Cell_Order();
        if (ordered) {
            // The first n entries index the rows of Counts, so each must name a cell of this
            // numor. With n = 4, the order {2, 0, 3, 1} passes and an entry of 4 is refused.
            const bool order_ok = order && order->size() >= static_cast<std::size_t>(n) &&
                                  std::all_of(order->begin(), order->begin() + n,
                                              [&](int c) { return c >= 0 && c < n; });
            const bool pos_ok = !positions || (Calibration->Positions && std::all_of(
                                                   order->begin(), order->begin() + n, [&](int c) {
                                                       return static_cast<std::size_t>(c) < Calibration->Positions->size();
                                                   }));
            if (!order_ok || !pos_ok) {
                Set_Numor_Error(small_calibration);
                return;
            }
        }
        Allocate_Pattern(Pattern, n);
        for (int i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            // i is the place in the pattern, cell the row that is read. Without positions the
            // angle depends on i alone: start 10 and step 0.5 put point 3 at 11.5, whichever cell
            // supplies its count.
            const int cell = ordered ? (*order)[u] : i;
            Pattern.x[u] = positions ? (*Calibration->Positions)[static_cast<std::size_t>(cell)] + s0
                                     : s0 + static_cast<float>(i) * ds;
            Pattern.y[u] = (*Numor.Counts)(cell, 0);
            // The variance of a plain count is the count itself. That is why sigma is later scaled
            // by f * f where y is scaled by f.
            Pattern.sigma[u] = Pattern.y[u];
            Pattern.merge_count[u] = 1;
        }
    } else {
        Allocate_Pattern(Pattern, n);
    }
    common_fields(Pattern, Numor);
    Pattern.xmin = s0;
    // No cells: no last abscissa; xmax is the start.
    Pattern.xmax = n > 0 ? Pattern.x[static_cast<std::size_t>(n - 1)] : s0;
    Pattern.monitor = Numor.Monitor;
    Pattern.count_time = Numor.Time;
    Pattern.step = ds;
    Pattern.npts = std::max(n, 0);
    if (!Norm_Value) {
        Pattern.norm_monitor = Numor.Monitor;
    } else {
        const float v = *Norm_Value;
        float f = 0;
        // A negative value scales to a time, any other to a monitor. With Time = 120 and Monitor =
        // 1000, v = -60 gives f = 0.5 and norm_monitor = 500, while v = 2000 gives f = 2 and
        // norm_monitor = 2000.
        if (v < 0) {
            f = std::fabs(v) / Numor.Time;
            Pattern.norm_monitor = Numor.Monitor * f;
        } else {
            f = v / Numor.Monitor;
            Pattern.norm_monitor = v;
        }
        for (std::size_t i = 0; i < Pattern.y.size(); ++i) {
            Pattern.y[i] *= f;
            Pattern.sigma[i] *= f * f;
        }
    }
    // A dead cell's point holds no counts, as a point no curve reaches.
    if (Calibration && n > 0) {
        const auto& order = Cell_Order();
        // This runs after the scaling so that sigma stays exactly 1, and before set_y_range so
        // that the zeros count in the range.
        for (int i = 0; i < n; ++i) {
            const int cell = ordered ? (*order)[static_cast<std::size_t>(i)] : i;
            if (!Dead_Calibration_Cell(Calibration, cell)) continue;
            const auto u = static_cast<std::size_t>(i);
            Pattern.y[u] = 0;
            Pattern.sigma[u] = 1;
            Pattern.merge_count[u] = 0;
        }
    }
    set_y_range(Pattern);
}

// Each detector of each active numor gives one curve over that numor's frames, and point_loop
// averages the curves on a common angle grid. A numor without frames adds its time but no curve.
void Sum_Numors_K7R(std::span<const Numor_Powder_Record> Numors, int N_Numors, std::span<const bool> Active_Flags,
                    Diffraction_Pattern& Pattern, std::optional<float> Norm_Value,
                    const Calibration_Record* Calibration) {
    const std::vector<int> act = start_sum(Numors, N_Numors, Active_Flags, Pattern);
    if (act.empty()) return;
    const int D = std::max(Numors[0].N_Pixels, 0);
    const int M = static_cast<int>(act.size());
    int F = 0;
    for (int i : act) {
        const auto& r = Numors[static_cast<std::size_t>(i)];
        const int nf = std::max(r.N_Frames, 0);
        // Numors may differ in their number of frames: F becomes the largest and sets the stride
        // of the work arrays. Three rows of frame values are needed because row 1 divides the
        // counts and row 2 holds the angle.
        if (r.N_Pixels != D || !counts_hold(r, D, nf) || !frame_values_hold(r, 3, nf)) {
            Set_Numor_Error(bad_cells);
            return;
        }
        F = std::max(F, nf);
    }
    const auto& first = Numors[static_cast<std::size_t>(act[0])];
    // The grid step is the angle between frames 0 and 1 of this numor, so both have to exist.
    if (first.N_Frames < 2) {
        Set_Numor_Error(few_frames);
        return;
    }
    if (Calibration && D > 0) {
        const auto& c = *Calibration;
        if (!(c.Positions && c.Positions->size() >= static_cast<std::size_t>(D) && c.Efficiencies &&
              c.Efficiencies->rows() >= 1 && c.Efficiencies->cols() >= D && c.Active && c.Active->rows() >= 1 &&
              c.Active->cols() >= D)) {
            Set_Numor_Error(small_calibration);
            return;
        }
    }
    const float V = Norm_Value ? *Norm_Value : (*first.Per_Frame_Values)(1, 0);
    // (frame, detector, numor), frames fastest.
    const std::size_t size = static_cast<std::size_t>(F) * D * M;
    std::vector<float> A(size), C(size), S(size);
    // The frames of one detector and numor lie side by side, so the address of frame 0 can be
    // passed on as an array of nf values. With F = 10 and D = 4, at(3, 2, 1) is (1 * 4 + 2) * 10 +
    // 3 = 63.
    auto at = [&](int f, int d, int k) { return (static_cast<std::size_t>(k) * D + d) * F + f; };
    float sum_time = 0;
    float lo = 1e10f, hi = -1e10f;
    std::vector<Curve> curves;
    for (int k = 0; k < M; ++k) {
        const auto& r = Numors[static_cast<std::size_t>(act[static_cast<std::size_t>(k)])];
        const int nf = std::max(r.N_Frames, 0);
        sum_time += r.Time;
        for (int f = 0; f < nf; ++f) {
            // Positions[0] shifts all detectors of the frame, and Positions[d] is added to that
            // for d > 0. Without a calibration the detectors step down by 6: with detector 0 at
            // 50, detector 3 is at 32.
            const float a0 = (*r.Per_Frame_Values)(2, f) + (Calibration ? (*Calibration->Positions)[0] : 0.0f);
            for (int d = 0; d < D; ++d) {
                float a = a0;
                if (d > 0) a = Calibration ? a0 + (*Calibration->Positions)[static_cast<std::size_t>(d)]
                                           : a0 - 6.0f * static_cast<float>(d);
                A[at(f, d, k)] = a;
                // The rows of Counts run opposite to d: with D = 4, detector 0 reads row 3. The
                // efficiency has to use the same reversed index.
                float c = (*r.Counts)(D - 1 - d, f);
                if (Calibration)
                    c = V * c / ((*Calibration->Efficiencies)(0, D - 1 - d) * (*r.Per_Frame_Values)(1, f));
                C[at(f, d, k)] = c;
            }
        }
        for (int d = 0; d < D; ++d) {
            // A detector whose efficiency is zero (or not a number) cannot be
            // corrected; it is left out like an inactive one.
            if (Calibration && (!(*Calibration->Active)(0, d) || (*Calibration->Efficiencies)(0, D - 1 - d) == 0.0f ||
                                !std::isfinite((*Calibration->Efficiencies)(0, D - 1 - d))))
                continue;
            if (nf < 1) continue;
            const float* x = &A[at(0, d, k)];
            // Both ends are searched for instead of being read from the first and last frame, so
            // the direction of the scan does not matter here.
            const auto [mn, mx] = std::minmax_element(x, x + nf);
            lo = std::min(lo, *mn);
            hi = std::max(hi, *mx);
            core::Spline_Coefficients(core::VecView<const float>(x, nf), core::VecView<const float>(&C[at(0, d, k)], nf),
                                      nf, core::VecView<float>(&S[at(0, d, k)], nf));
            Curve cv{x, &C[at(0, d, k)], &S[at(0, d, k)], nf, *mn, *mx};
            if (Calibration) cv.weight = 1.0f / std::fabs((*Calibration->Efficiencies)(0, D - 1 - d));
            curves.push_back(cv);
        }
    }
    const float st = std::fabs((*first.Per_Frame_Values)(2, 1) - (*first.Per_Frame_Values)(2, 0));
    common_fields(Pattern, first);
    Pattern.monitor = V;
    Pattern.count_time = sum_time;
    if (!allocate_grid(Pattern, lo, hi, st)) {
        set_y_range(Pattern);
        return;
    }
    Pattern.xmin = lo;
    Pattern.xmax = hi;
    Pattern.step = st;
    point_loop(Pattern, curves);
}

// Each detector of each active numor gives one curve over its usable cells, scaled to a common
// monitor V. The columns of Counts are detectors here, not frames.
void Sum_Numors_L6(std::span<const Numor_Powder_Record> Numors, int N_Numors, std::span<const bool> Active_Flags,
                   Diffraction_Pattern& Pattern, std::optional<float> Norm_Value, std::optional<int> Detector,
                   const Calibration_Record* Calibration) {
    constexpr int cells = 64, dets = 9;
    const std::vector<int> act = start_sum(Numors, N_Numors, Active_Flags, Pattern);
    if (act.empty()) return;
    for (int i : act) {
        const auto& r = Numors[static_cast<std::size_t>(i)];
        // The sizes must match exactly. Frame values are needed for one frame only, since the
        // starting angle comes from row 2 of frame 0.
        if (r.N_Pixels != cells || r.N_Frames != dets || !counts_hold(r, cells, dets) || !frame_values_hold(r, 3, 1)) {
            Set_Numor_Error(bad_cells);
            return;
        }
    }
    if (Calibration) {
        const auto& c = *Calibration;
        if (!(c.Positions && c.Positions->size() >= dets && c.Efficiencies && c.Efficiencies->rows() >= cells &&
              c.Efficiencies->cols() >= dets && c.Active && c.Active->rows() >= cells && c.Active->cols() >= dets)) {
            Set_Numor_Error(small_calibration);
            return;
        }
    }
    const int M = static_cast<int>(act.size());
    const auto& first = Numors[static_cast<std::size_t>(act[0])];
    const float V = Norm_Value ? *Norm_Value : first.Monitor;
    const std::size_t size = static_cast<std::size_t>(cells) * dets * M;
    std::vector<float> A(size), PA(size), PC(size), S(size), W(static_cast<std::size_t>(cells) * dets);
    std::vector<unsigned char> usable(static_cast<std::size_t>(cells) * dets, 1);
    auto at = [&](int c, int d, int k) { return (static_cast<std::size_t>(k) * dets + d) * cells + c; };
    if (Calibration)
        for (int d = 0; d < dets; ++d)
            for (int c = 0; c < cells; ++c) {
                // A cell whose efficiency is zero (or not a number) cannot be
                // corrected: every count would turn infinite. It is left out
                // like an inactive one.
                const float e = (*Calibration->Efficiencies)(c, d);
                usable[static_cast<std::size_t>(d) * cells + c] =
                    (*Calibration->Active)(c, d) && e != 0.0f && std::isfinite(e) ? 1 : 0;
                W[static_cast<std::size_t>(d) * cells + c] = (*Calibration->Efficiencies)(c, d);
            }
    std::vector<int> u(dets, 0);
    for (int d = 0; d < dets; ++d)
        for (int c = 0; c < cells; ++c) u[static_cast<std::size_t>(d)] += usable[static_cast<std::size_t>(d) * cells + c];
    float sum_time = 0;
    float lo = 1e10f, hi = -1e10f;
    std::vector<Curve> curves;
    for (int k = 0; k < M; ++k) {
        const auto& r = Numors[static_cast<std::size_t>(act[static_cast<std::size_t>(k)])];
        sum_time += r.Time;
        const float a0 = (*r.Per_Frame_Values)(2, 0);
        // Brings each numor to the common monitor: V = 1000 and a monitor of 2000 give f = 0.5.
        const float f = V / r.Monitor;
        for (int d = 0; d < dets; ++d) {
            const float p = Calibration ? (*Calibration->Positions)[static_cast<std::size_t>(d)] : 0.0f;
            int packed = 0;
            for (int c = 0; c < cells; ++c) {
                // Detectors are 15 apart and cells 0.125. With a0 = 10 and p = 0, cell 8 of
                // detector index 2 lies at 30 + 10 + 1 = 41.
                const float a = (15.0f * static_cast<float>(d) + a0 + p) + 0.125f * static_cast<float>(c);
                // A keeps the angles of all 64 cells for locate; PA and PC take just the usable
                // ones, closed up without gaps for the spline.
                A[at(c, d, k)] = a;
                float cnt = (*r.Counts)(c, d) * f;
                // For an unusable cell this quotient can be infinite or NaN; the test that follows
                // drops it.
                if (Calibration) cnt /= std::fabs((*Calibration->Efficiencies)(c, d));
                if (!usable[static_cast<std::size_t>(d) * cells + c]) continue;
                PA[at(packed, d, k)] = a;
                PC[at(packed, d, k)] = cnt;
                ++packed;
                // The range grows for all detectors even when Detector selects one, so the grid
                // spans them all and points away from the chosen one get no counts.
                lo = std::min(lo, a);
                hi = std::max(hi, a);
            }
            // This equals the final value of packed, since both count the usable cells of the
            // detector.
            const int n = u[static_cast<std::size_t>(d)];
            if (n < 1) continue;
            core::Spline_Coefficients(core::VecView<const float>(&PA[at(0, d, k)], n),
                                      core::VecView<const float>(&PC[at(0, d, k)], n), n,
                                      core::VecView<float>(&S[at(0, d, k)], n));
            // Detector counts from 1 and d from 0. A number outside 1 to 9 selects no curve, which
            // leaves all points without counts.
            if (Detector && *Detector != d + 1) continue;
            const float* px = &PA[at(0, d, k)];
            Curve cv{px, &PC[at(0, d, k)], &S[at(0, d, k)], n, *std::min_element(px, px + n),
                     *std::max_element(px, px + n)};
            cv.cells = &A[at(0, d, k)];
            cv.usable = &usable[static_cast<std::size_t>(d) * cells];
            cv.divisor = Calibration ? &W[static_cast<std::size_t>(d) * cells] : nullptr;
            // point_loop divides this by the absolute efficiency. A raw count of 100 with f = 0.5
            // and efficiency 2 gives a value of 25, a weight of 0.25 and a variance term of 6.25,
            // which is 100 * 0.25 * 0.25.
            cv.weight = f;
            curves.push_back(cv);
        }
    }
    common_fields(Pattern, first);
    Pattern.monitor = V;
    Pattern.count_time = sum_time;
    if (!allocate_grid(Pattern, lo, hi, 0.125f)) {
        set_y_range(Pattern);
        return;
    }
    Pattern.xmin = lo;
    Pattern.xmax = hi;
    Pattern.step = 0.125f;
    point_loop(Pattern, curves);
}

void Sum_Powder_Numors(std::span<const Numor_Powder_Record> Numors, int N_Numors, std::span<const bool> Active_Flags,
                       Diffraction_Pattern& Pattern, std::optional<float> Norm_Value, std::optional<int> Detector,
                       const Calibration_Record* Calibration, bool Use_Positions, bool Use_Cell_Order) {
    const std::vector<int> act = start_sum(Numors, N_Numors, Active_Flags, Pattern);
    if (act.empty()) return;
    const auto& first = Numors[static_cast<std::size_t>(act.front())];
    const auto& last = Numors[static_cast<std::size_t>(act.back())];
    std::string key = core::adjustl(core::fixed(first.Instrument, 4));
    // Case and surrounding blanks do not matter for the match: " k7r" becomes K7R.
    key = std::string(core::trim_right(core::Upper_Case(key)));
    if (key.empty()) {
        Set_Numor_Error(empty_name);
        return;
    }
    if (key == "K5M" || key == "K4T") {
        // These two instruments are summed cell by cell first and turned into a pattern
        // afterwards; the other two are interpolated onto a grid.
        Numor_Powder_Record summed;
        Add_Numors_Same_Setting(Numors, N_Numors, Active_Flags, summed, Calibration);
        // A failed check leaves summed empty: the pattern gets no points, and
        // the check's message is kept over the pattern's own.
        const bool failed = Numor_Error();
        const std::string message = Numor_Error_Message();
        // Positions take precedence: the cell order is asked for separately only without them, and
        // neither is used without a calibration.
        Add_Numor_Counts(summed, Pattern, Norm_Value, Calibration, Calibration && Use_Positions,
                         Calibration && !Use_Positions && Use_Cell_Order);
        if (failed) Set_Numor_Error(message);
    } else if (key == "K7R") {
        Sum_Numors_K7R(Numors, N_Numors, Active_Flags, Pattern, Norm_Value, Calibration);
    } else if (key == "L6") {
        Sum_Numors_L6(Numors, N_Numors, Active_Flags, Pattern, Norm_Value, Detector, Calibration);
    }
    std::string range;
    // The range names the first and last active numor in list order, which need not be the lowest
    // and highest. It is added after a failed sum as well.
    core::put_text(range, " Numors added from ");
    core::put_int(range, first.Numor, 7);
    core::put_text(range, " to ");
    core::put_int(range, last.Numor, 7);
    const std::string title = std::string(core::trim_right(Pattern.title)) + " " + std::string(core::trim_right(range));
    Pattern.title = core::fixed(title, Pattern_Title_Length);
}

}  // namespace kestrel::instrument
