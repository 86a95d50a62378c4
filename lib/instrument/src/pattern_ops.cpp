// SPDX-License-Identifier: GPL-3.0-or-later
// Background curves, peak width, merging, window background, spike removal
// and the background-point file of a diffraction pattern.
#include "kestrel/instrument/pattern_ops.hpp"

#include "kestrel/instrument/instrument_state.hpp"
#include "pattern_reading.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kestrel::instrument {

namespace {

void fail(std::string_view message) { instrument_state().pattern_error.set(message); }

// The view points into the vector, so it must not be used after the vector is resized or
// destroyed.
core::VecView<const float> view(const std::vector<float>& v) {
    return {v.data(), static_cast<std::ptrdiff_t>(v.size())};
}

// 1-based index i with a(i) < x <= a(i+1), 1 below a(1), n at or above a(n).
int locate(const std::vector<float>& a, int n, float x) {
    // The added 1 turns the bisection result into the 1-based index that callers use, which is why
    // they read arrays at i - 1. The bisection needs ascending values.
    return core::Bisect_Locate_R(view(a), n, x) + 1;
}

// Nearest integer, halves away from zero, or asterisks when it cannot fit.
std::string int_field(float v, int w) {
    // The negated comparison also catches NaN, and the bound keeps llround within the range of
    // long long.
    if (!(std::fabs(v) < 1.0e15f)) return std::string(static_cast<std::size_t>(w), '*');
    return core::fmt_int(std::llround(v), w);
}

// t**k for an integer k >= 0 by repeated squaring, as the compiled power.
float int_power(float t, int k) {
    float r = 1.0f;
    // For k = 5, binary 101, r takes t and then t to the fourth. For k = 0 the result is 1 even
    // when t is 0, so a polynomial keeps its constant term at its origin.
    for (float b = t; k > 0; k >>= 1, b *= b)
        if (k & 1) r *= b;
    return r;
}

}  // namespace

// Builds a piecewise linear background: constant before the first position, straight lines between
// positions, and constant from the last position up to xmax. Positions and pattern x must ascend,
// since the segment search moves forward. Indices s, j, i and k are 1-based.
void Set_Background_From_Points(Diffraction_Pattern& pattern, core::VecView<const float> values,
                                core::VecView<const float> positions, int n) {
    // Only the points and background elements that exist are touched.
    const int npts = std::min<int>(pattern.npts, static_cast<int>(
        std::min(pattern.x.size(), pattern.background.size())));
    n = std::min<int>(n, static_cast<int>(std::min(values.size(), positions.size())));
    if (npts < 1 || n < 1) return;
    // Working copies with room for the closing point.
    std::vector<float> px(static_cast<std::size_t>(n) + 1), py(px.size());
    for (int i = 0; i < n; ++i) {
        px[i] = positions[i];
        py[i] = values[i];
    }
    std::vector<float>& bg = pattern.background;
    int s = 1;
    if (px[0] >= pattern.xmin) {
        if (pattern.constant_step && pattern.step > 0.0f) {
            // The 1.5 is 1 for the 1-based index plus 0.5 for rounding to the nearest point: xmin
            // = 10, step = 0.5 and a position of 12 give 5.5, so s = 5, where x is 12. The
            // comparison with npts is made in float because converting a value too large for int
            // is undefined.
            const float t = (px[0] - pattern.xmin) / pattern.step + 1.5f;
            s = t < static_cast<float>(npts) ? static_cast<int>(t) : npts;
        } else {
            s = locate(pattern.x, npts, px[0]);
        }
        s = std::clamp(s, 1, npts);
        std::fill(bg.begin(), bg.begin() + s, py[0]);
    }
    int m = n;
    // The extra point repeats the last intensity at xmax, so points beyond the last position also
    // get a segment. If that position equals xmax, the segment has no length and the slope test
    // below gives 0.
    if (px[n - 1] <= pattern.xmax) {
        px[n] = pattern.xmax;
        py[n] = py[n - 1];
        m = n + 1;
    }
    // Segment i joins points i - 1 and i, so the first one is 2. As x ascends, the search resumes
    // near the segment last used instead of at the beginning.
    int k = 2;
    for (int j = s; j <= npts; ++j) {
        const float xj = pattern.x[j - 1];
        for (int i = k; i <= m; ++i) {
            // The last segment includes its end, so the point at its end is set.
            if (px[i - 1] > xj || (i == m && px[i - 1] >= xj)) {
                const float d = px[i - 1] - px[i - 2];
                // Positions that nearly coincide get slope 0, which avoids dividing by a tiny
                // difference. Between (10, 100) and (20, 140) the slope is 4, so x = 15 gets 120.
                const float slope = std::fabs(d) > 1.0e-4f ? (py[i - 1] - py[i - 2]) / d : 0.0f;
                bg[j - 1] = py[i - 2] + (xj - px[i - 2]) * slope;
                k = i - 1;
                break;
            }
        }
    }
}

// Evaluates the sum of coefficients[k] times (x / x0 - 1) to the power k, so x0 must not be 0.
// With x0 = 50, x = 75 gives t = 0.5, and coefficients 10, 4 and 2 give 10 + 2 + 0.5 = 12.5.
void Set_Background_From_Polynomial(Diffraction_Pattern& pattern, float x0,
                                    core::VecView<const float> coefficients, int n) {
    const int npts = std::max(0, std::min<int>(pattern.npts, static_cast<int>(pattern.x.size())));
    n = std::min<int>(n, static_cast<int>(coefficients.size()));
    // A negative npts would become a huge unsigned size, hence the lower bound. Elements without
    // an x value stay 0.
    pattern.background.assign(static_cast<std::size_t>(std::max(0, pattern.npts)), 0.0f);
    for (int i = 0; i < npts; ++i) {
        const float t = pattern.x[i] / x0 - 1.0f;
        float sum = 0.0f;
        for (int k = 0; k < n; ++k) sum += coefficients[k] * int_power(t, k);
        pattern.background[i] = sum;
    }
}

// Measures the full width halfway between base and top, by scanning outward from x0 on both sides
// and interpolating the crossings. A result of -1 means no width; the error text is set just for a
// pattern without points, so callers must test the value as well.
float Measure_Peak_Width(const Diffraction_Pattern& pattern, float x0, float peak_top,
                         float peak_base, std::optional<float> search_range) {
    Clear_Pattern_Error();
    const std::vector<float>& x = pattern.x;
    const std::vector<float>& y = pattern.y;
    const int npts = std::min<int>(pattern.npts, static_cast<int>(std::min(x.size(), y.size())));
    if (npts < 1) {
        fail("The index for X(i1) <= x < X(i1+1) was zero!");
        return -1.0f;
    }
    // One point has no step, and a crossing needs two points around it.
    if (npts < 2) return -1.0f;
    // For a top of 110 and a base of 10 the level is 60.
    const float level = (peak_top - peak_base) * 0.5f + peak_base;
    const float h = x[1] - x[0];
    if (!(h > 0.0f)) return -1.0f;
    // The first step stands for the whole pattern here, but it serves just to turn the range in x
    // into a number of points: 0.5 at a step of 0.02 is 25 points to each side.
    const float wr = search_range.value_or(0.5f) / h;
    // The bound keeps lround in range; a larger ratio or NaN falls back to the length of the
    // pattern.
    const int w = std::fabs(wr) < 1.0e9f ? static_cast<int>(std::lround(wr)) : npts;
    const int i0 = locate(x, npts, x0);

    int i = i0 - 1;
    // Both scans start at i0 and stop at the nearest point below the level, so a dip farther out
    // does not widen the peak.
    for (int k = i0; k >= std::max(1, i0 - w); --k)
        if (level > y[k - 1]) {
            i = k;
            break;
        }
    int j = i0;
    for (int k = i0; k <= std::min(npts, i0 + w); ++k)
        if (level > y[k - 1]) {
            j = k;
            break;
        }
    // A crossing must lie between two points of the pattern with different
    // intensities; otherwise the width cannot be measured.
    if (i < 1 || i + 1 > npts || j - 1 < 1 || j > npts) return -1.0f;
    const float dl = y[i] - y[i - 1];
    const float dr = y[j - 1] - y[j - 2];
    if (dl == 0.0f || dr == 0.0f) return -1.0f;
    // The left crossing lies between points i and i + 1, the right one between j - 1 and j. With
    // 40 at x = 10.0, 80 at 10.2 and a level of 60, the left crossing is at 10.1.
    const float x_left = x[i - 1] + (x[i] - x[i - 1]) * (level - y[i - 1]) / dl;
    const float x_right = x[j - 2] + (x[j - 1] - x[j - 2]) * (level - y[j - 2]) / dr;
    return x_right - x_left;
}

// Resamples the active patterns by spline onto one regular grid, scales each to a common maximum
// and averages them. The result is cleared before the inputs are read, so merged must not be an
// element of patterns.
void Merge_Patterns(std::span<const Diffraction_Pattern> patterns, int n,
                    std::span<const bool> active, Diffraction_Pattern& merged,
                    std::optional<float> norm_value) {
    merged = Diffraction_Pattern{};
    Clear_Pattern_Error();
    n = std::min<int>(n, static_cast<int>(std::min(patterns.size(), active.size())));
    std::vector<int> used;
    for (int k = 0; k < n; ++k)
        if (active[k]) used.push_back(k);
    // With no active pattern the result stays empty and no error is set.
    if (used.empty()) return;

    float x_lo = 0.0f, x_hi = 0.0f, h = 0.0f, c = 0.0f;
    int m = 0;
    // The grid covers the lowest xmin to the highest xmax at the finest step, and c starts as the
    // highest maximum.
    for (std::size_t u = 0; u < used.size(); ++u) {
        const Diffraction_Pattern& p = patterns[used[u]];
        if (u == 0 || p.xmin < x_lo) x_lo = p.xmin;
        if (u == 0 || p.xmax > x_hi) x_hi = p.xmax;
        if (u == 0 || p.step < h) h = p.step;
        if (u == 0 || p.ymax > c) c = p.ymax;
        m = std::max(m, p.npts);
    }
    if (m < 1) {
        fail("Number of Points in the new Pattern was zero! ");
        return;
    }
    // The number of grid points is found by dividing by h, so a step near 0 must be refused first.
    if (std::fabs(h) <= 1.0e-5f) {
        fail("Step size in the new Pattern was close to zero! ");
        return;
    }
    // Points each pattern really holds.
    std::vector<int> np(used.size());
    std::vector<std::vector<float>> y2(used.size());
    for (std::size_t u = 0; u < used.size(); ++u) {
        const Diffraction_Pattern& p = patterns[used[u]];
        np[u] = std::max(0, std::min<int>(p.npts, static_cast<int>(std::min(p.x.size(), p.y.size()))));
        // At least one element is kept, so the array for a pattern without points still has
        // storage.
        y2[u].assign(static_cast<std::size_t>(std::max(1, np[u])), 0.0f);
        if (np[u] > 0)
            core::Spline_Coefficients(view(p.x), view(p.y), np[u],
                                      {y2[u].data(), static_cast<std::ptrdiff_t>(y2[u].size())});
    }
    const float span = (x_hi - x_lo) / h;
    // A grid beyond 50 million points is refused rather than allocated.
    if (!(std::fabs(span) < 5.0e7f)) {
        fail("Too many points in the new Pattern");
        return;
    }
    // The added 1 counts both ends: 10 to 12 at a step of 0.5 is 4 intervals and 5 points.
    const int count = static_cast<int>(std::lround(span)) + 1;
    Allocate_Pattern(merged, count);
    // Without points there is nothing to fill, and the minimum and maximum at the end are read
    // through iterators that need a non-empty array.
    if (merged.npts < 1) return;
    if (norm_value) c = *norm_value;
    const float cnt = static_cast<float>(used.size());
    for (int j = 0; j < count; ++j) {
        // Each position is computed from j rather than by repeated addition, so rounding errors do
        // not pile up along the grid.
        const float xj = static_cast<float>(j) * h + x_lo;
        merged.x[j] = xj;
        float ys = 0.0f, ss = 0.0f;
        for (std::size_t u = 0; u < used.size(); ++u) {
            const Diffraction_Pattern& p = patterns[used[u]];
            if (np[u] < 1) continue;
            const int i = locate(p.x, np[u], xj);
            float v = 0.0f;
            core::Spline_Interpolate(view(p.x), view(p.y), view(y2[u]), np[u], xj, v);
            // For maxima of 200 and 400 with c = 400 the factors are 2 and 1, so values of 50 and
            // 110 average to (100 + 110) / 2 = 105.
            const float f = c / p.ymax;
            ys += f * v;
            // The intensities are scaled by f: a variance by f squared.
            const float s = static_cast<std::size_t>(i) <= p.sigma.size() ? p.sigma[i - 1] : 0.0f;
            ss += (p.sigma_is_variance ? f * f : f) * s;
        }
        merged.y[j] = ys / cnt;
        // The variance of a mean is the summed variance over the count squared: two scaled
        // variances of 100 give 200 / 4 = 50.
        merged.sigma[j] = std::fabs(ss) / (cnt * cnt);
        merged.merge_count[j] = static_cast<int>(used.size());
    }
    // The monitor records the common height to which the patterns were scaled, whether given or
    // found.
    merged.monitor = c;
    merged.xmin = x_lo;
    merged.xmax = x_hi;
    merged.step = h;
    const auto [lo, hi] = std::minmax_element(merged.y.begin(), merged.y.end());
    merged.ymin = *lo;
    merged.ymax = *hi;
}

// Clips high intensities, then repeatedly replaces each point by the mean of its neighbours,
// limited by the measured intensity, so that peaks wear down while slow variations remain. More
// passes or a wider window remove broader peaks. Points outside the range end with a background of
// 0.
void Estimate_Window_Background(Diffraction_Pattern& pattern, int pass_count, int half_window,
                                std::optional<float> x_from, std::optional<float> x_to) {
    Clear_Pattern_Error();
    const std::vector<float>& x = pattern.x;
    const std::vector<float>& y = pattern.y;
    const int npts = std::min<int>(pattern.npts, static_cast<int>(std::min(x.size(), y.size())));
    if (npts < 1) {
        fail("No Pattern points are defined");
        return;
    }
    // The work arrays hold np + 2*half_window values: bounded.
    if (half_window < 1 || half_window > 10000000) {
        fail("Half window of the background out of range (1 to 10000000)");
        return;
    }
    const float a = x_from.value_or(pattern.xmin);
    const float b = x_to.value_or(pattern.xmax);
    // The range is the first point at or above a to the last at or below b.
    int j1 = 0, j2 = -1, np = 0;
    for (int i = 0; i < npts; ++i)
        if (a <= x[i] && x[i] <= b) {
            if (np == 0) j1 = i;
            j2 = i;
            ++np;
        }
    if (np < 1) {
        fail("No background points was determined into the range");
        return;
    }
    if (j1 == j2) {
        fail("Lower and Upper index for Xmin and Xmax are the same");
        return;
    }
    // The counts differ when x is not in order and a point between j1 and j2 lies outside the
    // limits; the copy below needs one unbroken block.
    if (np != j2 - j1 + 1) {
        fail("Error in total numbers of points into the defined range");
        return;
    }
    if (pattern.background.size() < static_cast<std::size_t>(npts))
        pattern.background.resize(static_cast<std::size_t>(npts), 0.0f);
    const int hw = half_window;
    // The data sit between two margins of hw values, so windows at the ends need no special case.
    // With np = 5 and hw = 2 there are 9 values, and the data occupy 2 to 6.
    std::vector<float> wa(static_cast<std::size_t>(np + 2 * hw)), wb(wa.size());
    std::fill(wa.begin(), wa.begin() + hw, y[j1]);
    std::copy(y.begin() + j1, y.begin() + j2 + 1, wa.begin() + hw);
    std::fill(wa.begin() + hw + np, wa.end(), y[j2]);
    float ymin = y[j1], sum = 0.0f;
    for (int i = j1; i <= j2; ++i) {
        ymin = std::min(ymin, y[i]);
        sum += y[i];
    }
    const float mean = sum / static_cast<float>(np);
    // The limit lies above the mean by twice the distance from minimum to mean: a minimum of 10
    // and a mean of 30 give 70. Strong peaks are thus cut before they can raise their neighbours'
    // averages.
    const float limit = mean + 2.0f * (mean - ymin);
    for (float& v : wa) v = std::min(v, limit);
    // With a pass count of 0 or less the clipped intensities themselves become the background.
    for (int pass = 0; pass < pass_count; ++pass) {
        std::fill(wb.begin(), wb.end(), 0.0f);
        for (int p = 0; p < np; ++p) {
            float s = 0.0f;
            // The sum leaves out the point itself, which is why the divisor is 2 * hw. It reads wa
            // while results go to wb, so new values do not enter averages of the same pass.
            for (int k = 1; k <= hw; ++k) s += wa[hw + p - k] + wa[hw + p + k];
            wb[hw + p] = std::min(s / static_cast<float>(2 * hw), y[j1 + p]);
        }
        // The margins must follow the new end values, or the next pass would average against old
        // ones.
        std::fill(wb.begin(), wb.begin() + hw, wb[hw]);
        std::fill(wb.begin() + hw + np, wb.end(), wb[hw + np - 1]);
        // After the swap wa holds the newest result, both for the next pass and for the final
        // copy.
        wa.swap(wb);
    }
    std::fill(pattern.background.begin(), pattern.background.end(), 0.0f);
    std::copy(wa.begin() + hw, wa.begin() + hw + np, pattern.background.begin() + j1);
}

// Replaces isolated spikes by the mean of their two neighbours and counts them. The intensities
// are changed whether or not a report is asked for, and the first and last two points are not
// tested because they lack two neighbours on a side.
void Find_Noisy_Points(Diffraction_Pattern& pattern, int& noisy_count,
                       std::optional<bool> write_report) {
    Clear_Pattern_Error();
    noisy_count = 0;
    const int npts = std::min<int>(pattern.npts, static_cast<int>(pattern.y.size()));
    if (npts < 1) {
        fail("No Pattern points are defined");
        return;
    }
    const bool report = write_report.value_or(false);
    std::string text;
    auto line = [&text](std::string_view s) {
        text.append(s);
        text.push_back('\n');
    };
    if (report) {
        line(" => Analysis of Noisy points of Pattern " + std::string(core::trim_right(pattern.title)));
        line("");
        line("");
        line(" => A Noisy point means the following:");
        line("");
        line("        NoMono .and. Iosci = .true. ");
        line("");
        line(" where:");
        line("");
        line("     ci2 : counts at          left-left position");
        line("     ci1 : counts at               left position");
        line("     cc  : counts at            current position");
        line("     cd1 : counts at              right position");
        line("     cd2 : counts at              right position");
        line("     sc  : 8.0*sqrt((ci1+ci2+cd1+cd2)/4.0)");
        line("     dif1: cc -2.0*ci1+ci2");
        line("     dif2: cc -2.0*cd1+cd2");
        line("    Iosci: .not.(dif1 < sc .or. dif2 < sc)");
        line("   NoMono: Non monotonic ci2,ci1,cc,cd1,cd2");
        line("  cc(new): 0.5*(ci1+cd1)");
        line("");
    }
    // Corrections go into this copy as the loop advances, so a replaced value serves as a left
    // neighbour for the next two points.
    std::vector<float> w(pattern.y.begin(), pattern.y.begin() + npts);
    for (int l = 2; l + 2 < npts; ++l) {
        const float ci2 = w[l - 2], ci1 = w[l - 1], cc = w[l], cd1 = w[l + 1], cd2 = w[l + 2];
        if (ci2 <= 0.0f || ci1 <= 0.0f || cc <= 0.0f || cd1 <= 0.0f || cd2 <= 0.0f) continue;
        // A strictly rising or falling run of five is taken as the flank of a peak, not a spike.
        if ((ci2 < ci1 && ci1 < cc && cc < cd1 && cd1 < cd2) ||
            (ci2 > ci1 && ci1 > cc && cc > cd1 && cd1 > cd2))
            continue;
        // This equals 8 times the square root of the mean of the four neighbours, as the report
        // text puts it. With neighbours of 100 the limit is 80 and both differences are cc - 100,
        // so 200 is replaced by 100 while 170 stays.
        const float sc = 4.0f * std::sqrt(ci2 + ci1 + cd1 + cd2);
        const float dif1 = cc - 2.0f * ci1 + ci2;
        const float dif2 = cc - 2.0f * cd1 + cd2;
        if (!(sc < dif1 && sc < dif2)) continue;
        const float cnew = 0.5f * (ci1 + cd1);
        if (report)
            line("   Counts-left: " + int_field(ci2, 6) + int_field(ci1, 6) + " Counts: " +
                 int_field(cc, 6) + " (" + int_field(cnew, 6) + ")" + " Counts-right: " +
                 int_field(cd1, 6) + int_field(cd2, 6));
        ++noisy_count;
        w[l] = cnew;
    }
    // The intensities are stored before the report is written, so a failure to write it does not
    // undo the corrections.
    std::copy(w.begin(), w.end(), pattern.y.begin());
    if (!report) return;
    line("");
    if (noisy_count == 0)
        line(" => No noisy points were found for this Pattern!");
    else if (noisy_count == 1)
        line(" => Only one noisy point was found for this Pattern!");
    else
        line(" => A " + core::fmt_int(noisy_count, 3) + " noisy points were found for this Pattern!");
    const std::string name = "NoisyPoints.inf";
    core::Replacement_File out;
    if (!out.open(name)) {
        fail(" Error opening the file: " + name + " for writing!");
        return;
    }
    out.write(text);
    if (!out.commit()) fail(" Error writing the file: " + name);
}

// Reads two numbers per line and sets the background from them according to the first three
// letters of mode, in any case. For POL the first column holds the coefficients, constant term
// first, and the second is not used; for INT the columns are position and intensity.
void Load_Background_Points(std::string_view path, std::string_view mode,
                            Diffraction_Pattern& pattern) {
    Clear_Pattern_Error();
    const std::string name(core::trim_right(path));
    const int unit = detail::open_pattern_file(name, " Error opening the file: ");
    if (unit < 0) return;
    // One reading: a line is a point line unless it is blank or its first
    // non-blank character is "!" or "#"; a remark after the numbers is allowed.
    std::vector<float> p, q;
    std::string buffer(132, ' ');
    int line = 0, bad_line = 0;
    while (detail::next_line(unit, buffer, line) == 0) {
        const std::size_t first = buffer.find_first_not_of(' ');
        if (first == std::string::npos || buffer[first] == '!' || buffer[first] == '#') continue;
        float a = 0.0f, b = 0.0f;
        const core::Fmt_Target targets[] = {&a, &b};
        // The numbers go to local variables first, so a line that fails adds nothing to p or q.
        if (core::list_read(buffer, targets) != 0) {
            bad_line = line;
            break;
        }
        p.push_back(a);
        q.push_back(b);
    }
    if (bad_line > 0) detail::fail(unit, bad_line, " Error reading background file!");
    // The file is closed after a reading error too. The outcome is kept so that a closing problem
    // is reported last, once the background has been set.
    const bool closed = core::unit_close(unit) == 0;
    if (bad_line > 0) return;
    const std::string key = core::Upper_Case(mode.substr(0, std::min<std::size_t>(3, mode.size())));
    const int n = static_cast<int>(p.size());
    if (key == "POL") {
        // The polynomial's origin is fixed at x = 50. A file without point lines gives a
        // background of 0 here, whereas INT treats it as an error.
        Set_Background_From_Polynomial(pattern, 50.0f, {p.data(), n}, n);
    } else if (key == "INT") {
        if (n < 1) {
            detail::fail_file(name, " No background points in the file: " + name);
            return;
        }
        // Values come before positions in this call, so the second column is passed first.
        Set_Background_From_Points(pattern, {q.data(), n}, {p.data(), n}, n);
    } else {
        fail(" Not a valid mode");
        return;
    }
    if (!closed) detail::fail_file(name, " Problems closing data file");
}

}  // namespace kestrel::instrument
