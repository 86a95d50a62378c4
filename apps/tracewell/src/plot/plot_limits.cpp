// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_limits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "files/store.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

// Derives the plot's axis ranges from the loaded profiles and stores them in the shared plot
// state. The x limits come from the profiles' ends, optionally cut by excluded regions; the y
// range then comes from the points inside the current x window, so that window must be set first.
// With a loaded Prf, room for tick rows is added below the data. A separate helper turns an
// unusable range into one with hi above lo.
constexpr float huge = std::numeric_limits<float>::max();

// Points of a profile that can be read: npts, never beyond the arrays.
std::size_t point_count(const instrument::Diffraction_Pattern& p) {
    // A negative count becomes 0, and a count of 500 with 400 stored abscissas gives 400.
    return std::min({static_cast<std::size_t>(std::max(p.npts, 0)), p.x.size()});
}

void plain_x_limits(float& lo, float& hi) {
    // Starting reversed lets the first profile set both ends; with no readable points the limits
    // stay reversed, lo above hi.
    lo = huge;
    hi = -huge;
    auto& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& p = s.Pattern(i);
        const std::size_t n = point_count(p);
        if (n == 0) continue;
        // Only the first and last points are read, which relies on ascending abscissas.
        lo = std::min(lo, p.x.front());
        hi = std::max(hi, p.x[n - 1]);
    }
}

}  // namespace

void Compute_Plot_Limits() {
    auto& plot = Plot();
    auto& s = Store();
    float lo_all, hi_all;
    plain_x_limits(lo_all, hi_all);
    if (Preferences().Excluded_Out_Of_Limits && s.Profile_Count > 0) {
        float lo_x = huge, hi_x = -huge;
        for (int i = 1; i <= s.Profile_Count; ++i) {
            const auto& p = s.Pattern(i);
            const auto& r = s.Record(i);
            const int nexcl = std::clamp(r.N_Excluded, 0, Max_Excluded_Regions);
            float lo = p.xmin, hi = p.xmax;
            // Moves the lower end past regions that cover it, in stored order: from 5, regions
            // 0..10 and 10..12 give 10, then 12. A region starting above lo is passed over.
            for (int k = 0; k < nexcl; ++k)
                if (r.Excluded_Low[k] <= 0 || lo >= r.Excluded_Low[k]) lo = std::max(lo, r.Excluded_High[k]);
            // Likewise at the top: with hi 100, a region 90..120 brings it down to 90.
            for (int k = 0; k < nexcl; ++k)
                if (r.Excluded_High[k] >= hi) hi = std::min(hi, r.Excluded_Low[k]);
            lo_x = std::min(lo_x, lo);
            hi_x = std::max(hi_x, hi);
        }
        // If the exclusions leave no range, the plain limits found above stay.
        if (hi_x > lo_x) {
            lo_all = lo_x;
            hi_all = hi_x;
        }
    }
    plot.DataXmin = plot.WinXmin = lo_all;
    plot.DataXmax = plot.WinXmax = hi_all;
}

void Lay_Out_Tick_Rows(float span, int n) {
    auto& plot = Plot();
    n = std::clamp(n, 0, static_cast<int>(plot.TickTop.size()));
    plot.NPhasesTicks = n;
    if (n < 1) return;
    // Heights are offsets above the tick base. For span 36 and two rows the unit is 1: row 1 runs
    // from 26 down to 19, row 2 from 18 to 11, so rows are 7 units high with 1 between.
    plot.TickUnit = span / static_cast<float>(8 * n + 20);
    for (int i = 1; i <= n; ++i) {
        plot.TickTop[static_cast<std::size_t>(i - 1)] = span - static_cast<float>(8 * i + 2) * plot.TickUnit;
        plot.TickBottom[static_cast<std::size_t>(i - 1)] = span - static_cast<float>(8 * i + 9) * plot.TickUnit;
    }
}

void Focus_Y_Range() {
    auto& plot = Plot();
    auto& s = Store();
    // Starts from the swapped data limits; if no point lies strictly inside the window, they fail
    // the lo < hi test below.
    float hi = plot.DataYmin, lo = plot.DataYmax;
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& p = s.Pattern(i);
        const std::size_t n = std::min(point_count(p), p.y.size());
        for (std::size_t j = 0; j < n; ++j) {
            if (p.x[j] > plot.WinXmin && p.x[j] < plot.WinXmax) {
                hi = std::max(hi, p.y[j]);
                lo = std::min(lo, p.y[j]);
            }
        }
    }
    if (!(lo < hi)) return;  // one point, equal intensities or none: the window stays
    const float m = 0.05f * (hi - lo);
    plot.WinYmax = hi + m;
    const float low = lo - m;
    if (!s.Prf_Loaded) {
        plot.WinYmin = low;
        return;
    }
    // For intensities 0..100 the margin is 5, the top 105 and low -5, so r is 110, the tick base
    // -20.4 and the lower limit for the difference -27.
    const float r = plot.WinYmax - low;
    plot.TickBase = low - 0.14f * r;
    plot.WinYminTicks = low - 0.2f * r;
    const int n = plot.NPhasesTicks;
    if (n >= 1) Lay_Out_Tick_Rows(0.14f * r, n);
    if (plot.Show_Prf_Difference) {
        plot.WinYmin = plot.WinYminTicks;
    } else if (plot.Show_Prf_Reflections) {
        // The last row is the lowest, so its bottom edge closes the window.
        plot.WinYmin = n >= 1 ? plot.TickBase + plot.TickBottom[static_cast<std::size_t>(n - 1)] : plot.TickBase;
    } else {
        plot.WinYmin = low;
    }
}

bool Widen_Window(float& lo, float& hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) {
        lo = 0.0f;
        hi = 1.0f;
        return true;
    }
    if (hi > lo) return false;
    if (hi < lo) {
        std::swap(lo, hi);
        return true;
    }
    // Equal ends open by 5 percent each way, 200 becoming 190..210; zero has no percentage to take
    // and becomes -0.5..0.5.
    const float h = lo != 0.0f ? 0.05f * std::fabs(lo) : 0.5f;
    const float centre = lo;
    lo = centre - h;
    hi = centre + h;
    if (!(hi > lo)) {  // a value too small for 5 % of it to show
        lo = centre - 0.5f;
        hi = centre + 0.5f;
    }
    return true;
}

}  // namespace kestrel::tracewell
