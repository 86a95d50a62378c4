// SPDX-License-Identifier: GPL-3.0-or-later
// The reflections that reach every point of a pattern: one list of all
// phases ordered by position, a window of points around each (shifted)
// position, the excluded regions, the packed range KR of every point, the
// optional listings and the four stops of a set-up that cannot be refined.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/sort_reflections.hpp"
#include "kestrel/engine/services/services.hpp"
#include "reflection_windows.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;
using cycle_detail::Point_Column;

constexpr float Deg = 57.2958f;  // degrees per radian, as the window shift takes it
constexpr float Ln4 = 1.3862944f;

// The unit text of the per-point listing by the kind of abscissa; another
// kind keeps the text of the previous listing.
void unit_text(int uni, std::string& text) {
    // Each text is exactly 10 characters wide, the width of the A10 fields that print it in
    // list_points.
    switch (uni) {
    case 0: text = "  2theta  "; break;
    case 1: text = " T.O.F. us"; break;
    case 2: text = "Energy Kev"; break;
    case 3: text = "  Q-value "; break;
    case 4: text = "  S-value "; break;
    default: break;
    }
}

// The range of reflection numbers that reach one point, counted from 1 in the ordered list. {0, 0}
// means that no reflection reaches the point and {0, 1} marks an excluded one, so first == 0
// covers both.
struct Pair {
    int first = 0, last = 0;
};

// Row i carries the same number that the point windows store, so this listing is the key to the
// K11 and K21 columns of list_points. That holds because the caller sorts before it lists.
void list_reflections(const Engine_Job& job, int p, int n) {
    const auto& a = job.arrays;
    const int n0 = p - 1;
    for (int i = 1; i <= n; ++i) {
        const int v = Reflection_At(a.IREFS, i - 1, n0);
        const Reflection_Code c = Decode_Reflection_Code(v);
        // The phase number is range-checked before it indexes the phase table; a code with another
        // phase simply gets the layout without IVK.
        const bool ivk = c.phase >= 1 && c.phase <= NPHT && job.state.r.phase[static_cast<std::size_t>(c.phase - 1)].Nvk != 0;
        // The header comes before rows 1, 101, 201 and so on, in the layout of the row that
        // follows it.
        if ((i - 1) % 100 == 0)
            listing_f("(A,/)", ivk ? " No.  Code    H   K   L  IVK   Phase      Hw           2THETA/TOF "
                                   : " No.  Code    H   K   L  Phase      Hw           2THETA/TOF   ");
        // The number and order of these values must match the format chosen below: 13 values with
        // IVK (2I4, 4I4, I8, 6F12.3) and 12 without it (2I4, 3I4, I6, 6F12.3).
        std::vector<core::Fmt_Value> vals{val(i), val(c.wavelength), val(c.h), val(c.k), val(c.l)};
        if (ivk) vals.push_back(val(a.IHKL.allocated ? Reflection_At(a.IHKL, i - 1, n0) : 0));
        vals.push_back(val(c.phase));
        for (int col = 0; col < 6; ++col) vals.push_back(val(REFS_at(a.REFS, i - 1, col, n0)));
        std::vector<std::string> out;
        core::format_write(core::Format(ivk ? "(1X,2I4,3X,4I4,I8,6F12.3)" : "(1X,2I4,3X,3I4,I6,6F12.3)"), vals, out);
        put(Listing_Unit, out);
    }
    core::unit_flush(Listing_Unit);
}

void list_points(Engine_Job& job, int p, int npts, const std::vector<Pair>& pairs) {
    const Pattern_Control& pc = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    // A reference into the job state, not a copy: this is how the unit text survives from one
    // listing to the next when unit_text meets an unknown kind.
    std::string& unit = job.state.r.cycle.Order_Unit_Text;
    unit_text(pc.Uni, unit);
    if (pc.Constant_Step == 1)
        listing_f("(/,A,F15.6,A,F15.6,A,F11.6,A,A10)", " Pattern from ", pc.Thmin, " to", pc.Thmax, " in steps of ", pc.Step,
                  " ", unit);
    else
        listing_f("(/,A,F15.6,A,F15.6,A,1X,A10)", "Pattern from ", pc.Thmin, " to ", pc.Thmax, " in", unit);
    listing_f("(A,A10,A,A)", "   ", unit, "       Ytotal         Backg", "         Ynet      Variance  K11  K21");
    const auto txv = Point_Column(std::as_const(job.arrays.TXV), p);
    const auto y = Point_Column(std::as_const(job.arrays.Y), p);
    const auto var = Point_Column(std::as_const(job.arrays.VAR), p);
    const Background_Points bp = Background_Points_Of(job, p, pc.Constant_Step == 1);
    for (int k = 1; k <= npts; ++k) {
        const std::size_t i = static_cast<std::size_t>(k - 1);
        const float yk = i < y.size() ? y[i] : 0.0f;
        // Beyond the points that the background covers it counts as 0, so the net column then
        // equals the total.
        const float b = k <= bp.NPTS ? Point_Background(bp, k) : 0.0f;
        // Y and VAR may be shorter than the pattern and read as 0 there. TXV and pairs need no
        // such guard, because Order_Reflections cuts npts to the size of TXV and gives pairs npts
        // entries.
        listing_f("(1X,F12.3,3F14.2,F12.3,2I5)", txv[i], yk, b, yk - b, i < var.size() ? var[i] : 0.0f, pairs[i].first,
                  pairs[i].last);
    }
    core::unit_flush(Listing_Unit);
}

// Reports the point and the current limits, and flushes the listing before the box is raised, so
// that the explanation is already on file. It returns to the caller, which must leave by itself.
void overlap_stop(const Engine_Job& job, int p, int k, int count) {
    const Pattern_Control& pc = job.state.r.pattern[static_cast<std::size_t>(p - 1)];
    Write_Message(" Excessive peak overlap! (see *.OUT)");
    listing_f("(A,I3)", " => Excessive peak overlap for pattern ", p);
    listing_f("(2(A,I5),A)", "    at the ", k, "th step there are ", count, " reflections");
    listing(" => Solutions: ");
    listing_f("(A,F8.3)", "    Decrease the value of *WDT* which is now ", pc.Wdt);
    listing("    Perhaps the FWHM parameters give too broad peaks");
    listing("    Change the starting values of FWHM parameters!");
    listing("    The maximun allowed number of reflections contributing");
    listing_f("(A,I6)", "    to a single point is: ", job.dims.MaxOVERL);
    core::unit_flush(Listing_Unit);
    Stop_Warning_Box(" Excessive peak overlap", 1);
}

}  // namespace

// The order of the steps matters: the sort fixes the reflection numbers, the windows store them
// per point, the excluded regions overwrite the windows, and only then is KR packed. The four
// stops come last, so KR is already filled when one of them returns early. An invalid pattern
// number returns without touching anything.
void Order_Reflections(Engine_Job& job, int p, int npts) {
    Engine_State& st = job.state;
    auto& a = job.arrays;
    if (p < 1 || p > job.Pattern_Count() || p > NPATT) return;
    const int n0 = p - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const int maxr = job.dims.MaxREFLX;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);

    // The points that the arrays hold (a count from a file never reaches
    // beyond them).
    auto kr = Point_Column(a.KR, p);
    npts = std::clamp<int>(npts, 0, static_cast<int>(std::min(kr.size(), Point_Column(std::as_const(a.TXV), p).size())));

    // The total, the screen line and the one list of all phases.
    const int n = cycle_detail::Pattern_Reflection_Total(job, p);
    Write_Message_Value(" Ordering reflections contributing to each point for pattern:", p, 0.0f, 1);
    // The windows keep only a lowest and a highest list number, so neighbours in position must
    // also be neighbours in the list. A single phase is used in the order it already has.
    if (nph > 1 && n > 0) Sort_Reflections(job, p, maxr, Sort_All_Phases);

    // The work list.
    std::vector<Pair> pairs(static_cast<std::size_t>(npts));

    // The reflection listing.
    if (pc.Ls3 != 0 && n > 0) list_reflections(job, p, n);

    // The windows.
    const cycle_detail::Point_Index index = cycle_detail::Point_Index_Of(job, p, npts);
    const auto& glb = st.r.pattern_params[static_cast<std::size_t>(n0)].Glb_Value;
    const float zero = glb[pattern_slot::Zero - 1], sycos = glb[pattern_slot::SyCos - 1],
                sysin = glb[pattern_slot::SySin - 1];
    const float tof_zero = st.r.irf.pattern[static_cast<std::size_t>(n0)].Zero_i;
    const float dtt2 = pc.Dtt2_Total;
    for (int i = 1; i <= n; ++i) {
        const int s0 = i - 1;
        int ph = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0)).phase;
        // Keeps the phase and parameter lookups below inside their tables, whatever phase number
        // the code holds.
        ph = std::clamp(ph, 1, NPHT);
        const int npr = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(ph - 1)].Npr;
        const float w = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
        // The reach on each side is Wdt times the width: with Wdt = 8 and a width of 0.1 the
        // window runs 0.8 either way. The split profile takes its right side from HALFL instead.
        float left = pc.Wdt * w, right = pc.Wdt * w;
        if (npr == Npr_Split_PVoigt) right = pc.Wdt * Reflection_At(a.HALFL, s0, n0);
        const float x = REFS_at(a.REFS, s0, Refs_Position, n0);
        // Stays 0 for the kinds of abscissa without a case below, whose windows are centred on the
        // listed position.
        float s = 0.0f;
        switch (pc.Uni) {
        case 0: {
            // x is 2theta in degrees, so this is theta in radians: x = 60 gives 0.5236, and both
            // sin(2 theta) and cos(theta) below are then 0.866. The pattern's own shifts and those
            // of the phase add up.
            const float theta = x / 2.0f / Deg;
            auto par = [&](int slot) { return Phase_Param(st, n0, ph - 1, slot); };
            s = zero + par(phase_slot::Zero_ph) + (sysin + par(phase_slot::SySin_ph)) * std::sin(2.0f * theta) +
                (sycos + par(phase_slot::SyCos_ph)) * std::cos(theta);
            break;
        }
        case 1: {
            const float d = REFS_at(a.REFS, s0, Refs_D, n0);
            s = zero + tof_zero + dtt2 * d * d;
            if (npr != Npr_TCH_PVoigt) {
                // The exponential tails: ln 4 / alpha and ln 4 / beta (a
                // constant of 0 gives no tail rather than an infinite one).
                const float al = REFS_at(a.REFS, s0, Refs_Alpha, n0), be = REFS_at(a.REFS, s0, Refs_Beta, n0);
                // With Wdt = 10, a width of 20 and alpha = 0.1, the tail adds 13.86 and the left
                // reach is 338.6. Alpha widens only the left side and beta only the right.
                left = pc.Wdt * (w + (al != 0.0f ? Ln4 / al : 0.0f));
                right = pc.Wdt * (w + (be != 0.0f ? Ln4 / be : 0.0f));
            }
            break;
        }
        case 2: {
            const float d = REFS_at(a.REFS, s0, Refs_D, n0);
            // A d of 0 leaves just the zero shift instead of dividing by zero.
            s = zero + (d != 0.0f ? dtt2 / (d * d) : 0.0f);
            break;
        }
        default: break;
        }
        // Both ends are brought back to the points of the pattern. A last index below 1 leaves the
        // loop empty, and so does npts = 0, where first becomes 0 and the loop's own lower bound
        // of 1 keeps k - 1 from going negative.
        const int first = std::min(std::max(index(x - left + s), 1), npts);
        const int last = std::min(index(x + right + s), npts);
        for (int k = std::max(first, 1); k <= last; ++k) {
            Pair& pr = pairs[static_cast<std::size_t>(k - 1)];
            // i only rises, so last ends at the highest reflection and first keeps the lowest. The
            // range is closed: if 4, 5 and 7 reach a point it holds {4, 7}, and 6 is included too.
            pr.last = i;
            if (pr.first == 0) pr.first = i;
        }
    }

    // The excluded regions.
    for (int r = 1; r <= std::clamp(pc.Nex, 0, IEXCL); ++r) {
        const float lo_x = pc.Excl_Low[static_cast<std::size_t>(r - 1)], hi_x = pc.Excl_High[static_cast<std::size_t>(r - 1)];
        // A region that ends at or before the start of the pattern covers none of its points.
        if (!(pc.Thmin < hi_x)) continue;
        const int lo = std::max(index(lo_x), 1), hi = std::min(index(hi_x), npts);
        // Replaces whatever window the point had. The mark packs to maxr, which differs from the 0
        // of a point without reflections.
        for (int k = lo; k <= hi; ++k) pairs[static_cast<std::size_t>(k - 1)] = {0, 1};
        // Once a region reaches the last point, the regions after it are not read.
        if (hi == npts) break;
    }

    // The first point reached by reflections after the first counts them
    // all from 1.
    for (Pair& pr : pairs)
        if (pr.first > 1) {
            // Only one point changes: {1, 2}, {2, 3}, {3, 3} becomes {1, 2}, {1, 3}, {3, 3}. Empty
            // and excluded points have first = 0 and are passed over.
            pr.first = 1;
            break;
        }

    // Packing.
    for (int k = 1; k <= npts; ++k) {
        const Pair& pr = pairs[static_cast<std::size_t>(k - 1)];
        // last is widened to 64 bits before the product, which could overflow an int. With maxr =
        // 20000 the window {12, 37} packs to 740012; dividing by maxr gives back 37 and the
        // remainder 12, as long as first is below maxr.
        kr[static_cast<std::size_t>(k - 1)] = static_cast<std::int64_t>(pr.last) * maxr + pr.first;
    }

    // The per-point listing.
    if (pc.Ls2 == 1) list_points(job, p, npts, pairs);

    // The overlap limit.
    for (int k = 1; k <= npts; ++k) {
        const Pair& pr = pairs[static_cast<std::size_t>(k - 1)];
        // Empty and excluded points give differences of 0 and 1. The per-point listing has been
        // written by now, so it is there to consult when this stops.
        if (pr.last - pr.first > job.dims.MaxOVERL) {
            overlap_stop(job, p, k, pr.last - pr.first);
            return;
        }
    }

    // A pattern that no reflection reaches.
    int F = 0;
    for (int k = 1; k <= npts && F == 0; ++k) {
        const std::int64_t v = kr[static_cast<std::size_t>(k - 1)];
        if (v != 0 && !Is_Excluded_Point(v, maxr)) F = k;
    }
    // Also the way out when the pattern has no reflections or no points at all, since F then stays
    // 0.
    if (F == 0) {
        Stop_Warning_Box(" NO REFLECTIONS FOUND -> Check your input data", 1);
        return;
    }

    // Asymmetry refined while no reflection lies below its limit.
    const int first_f = pairs[static_cast<std::size_t>(F - 1)].first;
    // The test first_f >= 1 must precede the REFS lookup, which uses first_f - 1. Only the first
    // phase's Asy1 is examined. With AsyLim = 20, a first reflection at 25 stops the set-up and
    // one at 15 lets it pass.
    if (pc.Uni == 0 && Phase_Param_Number(st, n0, 0, phase_slot::Asy1) != 0 && first_f >= 1 &&
        pc.AsyLim <= REFS_at(a.REFS, first_f - 1, Refs_Position, n0)) {
        Write_Message(" Asymmetry parameters usage invalid !! ... Check RLIM or diminish WDT!");
        listing(" => Asymmetry parameters usage invalid !!");
        core::unit_flush(Listing_Unit);
        Stop_Warning_Box(" Asymmetry parameters usage invalid !!", 1);
        return;
    }

    // The second preferred-orientation value refined while both are 0.
    for (int ph = 1; ph <= nph; ++ph) {
        // The values are compared with a small tolerance rather than with exact zero. The first
        // phase that meets all three conditions ends the check.
        if (std::fabs(Phase_Param(st, n0, ph - 1, phase_slot::Pref1)) <= 1.0e-7f &&
            std::fabs(Phase_Param(st, n0, ph - 1, phase_slot::Pref2)) <= 1.0e-7f &&
            Phase_Param_Number(st, n0, ph - 1, phase_slot::Pref2) != 0) {
            Write_Message(" Preferred orientation usage invalid !!");
            listing(" => Preferred orientation usage invalid !!");
            core::unit_flush(Listing_Unit);
            Stop_Warning_Box(" Preferred orientation usage invalid !!", 1);
            return;
        }
    }
}

}  // namespace kestrel::engine
