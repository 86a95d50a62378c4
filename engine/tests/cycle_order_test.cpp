// SPDX-License-Identifier: GPL-3.0-or-later
// The reflections that reach every point: windows and ranges worked out by
// hand for both index rules, the excluded regions and the first-point rule,
// the one list of two phases, a range beyond 32 bits, the four stops and the
// listings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cycle_order_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/message_text.hpp"

namespace kestrel::engine {
namespace {

using cyclet::Pattern_Job;

// Eleven points 10, 11, ..., 20; Wdt 2; three pseudo-Voigt reflections:
//   1 at 12.0, w 0.5: window 11.0 .. 13.0
//   2 at 13.2, w 0.4: window 12.4 .. 14.0
//   3 at 19.8, w 0.5: window 18.8 .. 20.8 (beyond the last point)
// and the excluded region 16.4 .. 17.6.
void three_reflections(Pattern_Job& j, int constant_step) {
    auto& pc = j.pattern();
    pc.Constant_Step = constant_step;
    pc.Wdt = 2.0f;
    pc.Nex = 1;
    pc.Excl_Low[0] = 16.4f;
    pc.Excl_High[0] = 17.6f;
    j.reflection(1, 12.0f, 0.5f);
    j.reflection(2, 13.2f, 0.4f);
    j.reflection(3, 19.8f, 0.5f);
    j.count(1, 3);
}

TEST(Order_Reflections, RangesOfEveryPointByBothIndexRules) {
    // Runs (first, last) per point; (0, 1) marks an excluded point.
    // Equal steps, nearest point int((t - 10) + 1.5): reflection 1 reaches
    // points 2..4, 2 points 3..5, 3 points 10..11 (index 12 cut to 11);
    // the region covers points 7..9. The first point whose first is above 1
    // (point 5, (2, 2)) takes first 1.
    // Bisection, the last point below t: reflection 1 reaches 1..3, 2 3..4,
    // 3 9..11; the region 7..8; point 4 (2, 2) takes first 1.
    struct Case {
        int constant_step;
        std::vector<Point_Run> want;
    } cases[] = {
        {1, {{0, 0}, {1, 1}, {1, 2}, {1, 2}, {1, 2}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {3, 3}, {3, 3}}},
        {0, {{1, 1}, {1, 1}, {1, 2}, {1, 2}, {0, 0}, {0, 0}, {0, 1}, {0, 1}, {3, 3}, {3, 3}, {3, 3}}},
    };
    for (const Case& c : cases) {
        Pattern_Job j(11, 10.0f, 1.0f, 5);
        three_reflections(j, c.constant_step);
        Order_Reflections(*j.job, 1, 11);
        for (int k = 1; k <= 11; ++k) {
            const Point_Run& w = c.want[static_cast<std::size_t>(k - 1)];
            EXPECT_EQ(j.run(k), w) << "constant step " << c.constant_step << " point " << k;
            // KR = last * MaxREFLX + first (MaxREFLX 5).
            EXPECT_EQ(j.kr(k), w.last * 5 + w.first) << "point " << k;
        }
    }
}

TEST(Order_Reflections, ShiftedAndTimeOfFlightWindows) {
    // Eleven points 1000..1010 (equal steps), one reflection at 1005, w 1,
    // Wdt 2, d 1, time-of-flight constants alpha = ln 4 and beta = ln 4 / 2
    // (tails of 1 and 2 widths):
    //   time of flight, code 9: 1005 - 2 (1 + 1) .. 1005 + 2 (1 + 2) = 1001 .. 1011: points 2..11
    //   time of flight, code 7: 1003 .. 1007: points 4..8
    //   the same with Zero 0.6 and Dtt2 0.3 (s = 0.9): 1003.9 .. 1007.9: points 5..9
    //   energy, Zero 0.6, Dtt2 0.3: s = 0.6 + 0.3 / 1: 1003.9 .. 1007.9: points 5..9
    //   2theta, Zero 0.6 (no displacement): 1003.6 .. 1007.6: points 5..9
    //   time of flight, code 9, both constants 0: no tail (not an infinite
    //   one), 1003 .. 1007: points 4..8
    struct Case {
        int uni, npr;
        float zero, dtt2;
        int first, last;
        float alpha = 1.3862944f, beta = 0.6931472f;
    } cases[] = {
        {1, Npr_Tof, 0.0f, 0.0f, 2, 11},  {1, Npr_TCH_PVoigt, 0.0f, 0.0f, 4, 8}, {1, Npr_TCH_PVoigt, 0.6f, 0.3f, 5, 9},
        {2, Npr_PVoigt, 0.6f, 0.3f, 5, 9}, {0, Npr_PVoigt, 0.6f, 0.0f, 5, 9}, {1, Npr_Tof, 0.0f, 0.0f, 4, 8, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Uni " << c.uni << " code " << c.npr);
        Pattern_Job j(11, 1000.0f, 1.0f, 5);
        auto& pc = j.pattern();
        pc.Uni = c.uni;
        pc.Wdt = 2.0f;
        pc.Dtt2_Total = c.dtt2;
        j.job->state.r.pattern_params[0].Glb_Value[pattern_slot::Zero - 1] = c.zero;
        j.job->state.r.phase_pattern[0][0].Npr = c.npr;
        j.reflection(1, 1005.0f, 1.0f);
        REFS_at(j.arrays().REFS, 0, Refs_D, 0) = 1.0f;
        REFS_at(j.arrays().REFS, 0, Refs_Alpha, 0) = c.alpha;
        REFS_at(j.arrays().REFS, 0, Refs_Beta, 0) = c.beta;
        j.count(1, 1);
        Order_Reflections(*j.job, 1, 11);
        for (int k = 1; k <= 11; ++k) {
            const bool in = k >= c.first && k <= c.last;
            EXPECT_EQ(j.run(k), (in ? Point_Run{1, 1} : Point_Run{0, 0})) << "point " << k;
        }
    }
}

TEST(Order_Reflections, TwoPhasesFormOneListByPosition) {
    // Phase 1 at 12 and 15, phase 2 at 13 and 15: the list becomes 12 (1),
    // 13 (2), 15 (1), 15 (2), equal positions in their phase order.
    Pattern_Job j(11, 10.0f, 1.0f, 5);
    j.job->state.r.run.Nph = 2;
    j.job->state.r.phase_pattern[0][1].Npr = Npr_PVoigt;
    j.pattern().Wdt = 1.0f;
    j.reflection(1, 12.0f, 0.4f, 1, 1);
    j.reflection(2, 15.0f, 0.4f, 1, 2);
    j.reflection(3, 13.0f, 0.4f, 2, 3);
    j.reflection(4, 15.0f, 0.4f, 2, 4);
    j.count(1, 2);
    j.count(2, 2);
    Order_Reflections(*j.job, 1, 11);
    const int want_h[] = {1, 3, 2, 4}, want_phase[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(j.arrays().IREFS, i, 0));
        EXPECT_EQ(c.h, want_h[i]) << i;
        EXPECT_EQ(c.phase, want_phase[i]) << i;
    }
    // Windows of +-0.4: point 3 (12) has 1, point 4 (13) has 2, point 6
    // (15) has 3 and 4; point 4 is the first with first > 1 and takes 1.
    EXPECT_EQ(j.run(3), (Point_Run{1, 1}));
    EXPECT_EQ(j.run(4), (Point_Run{1, 2}));
    EXPECT_EQ(j.run(6), (Point_Run{3, 4}));
}

TEST(Order_Reflections, RangeBeyondThirtyTwoBits) {
    // MaxREFLX 50000 (above 46340): 45000 reflections all beyond the last
    // point are recorded at it, KR = 45000 * 50000 + 1 = 2250000001 > 2^31.
    Pattern_Job j(5, 10.0f, 1.0f, 50000, 50000);
    j.pattern().Wdt = 1.0f;
    for (int i = 1; i <= 45000; ++i) j.reflection(i, 100.0f, 0.5f);
    j.count(1, 45000);
    Order_Reflections(*j.job, 1, 5);
    EXPECT_EQ(j.kr(5), 2250000001LL);
    EXPECT_EQ(j.run(5), (Point_Run{1, 45000}));
    EXPECT_EQ(j.kr(4), 0);
}

TEST(Order_Reflections, TheFourStopsAndTheirBoundaries) {
    // Three reflections at 12 with w 0.5, Wdt 2: points 2..4 hold 1..3,
    // last - first = 2.
    struct Case {
        const char* name;
        int max_overl;
        bool excluded_all, asy_refined, pref2_refined, pref1_refined;
        const char* stop;  // nullptr: no stop
        std::vector<std::string> listing;
    } cases[] = {
        {"overlap at the limit", 2, false, false, false, false, nullptr, {}},
        {"overlap", 1, false, false, false, false, " Excessive peak overlap",
         {" => Excessive peak overlap for pattern   1", "    at the     2th step there are     2 reflections",
          " => Solutions:", "    Decrease the value of *WDT* which is now    2.000",
          "    Perhaps the FWHM parameters give too broad peaks", "    Change the starting values of FWHM parameters!",
          "    The maximun allowed number of reflections contributing", "    to a single point is:      1"}},
        {"no reflection", 4, true, false, false, false, " NO REFLECTIONS FOUND -> Check your input data", {}},
        {"asymmetry", 4, false, true, false, false, " Asymmetry parameters usage invalid !!",
         {" => Asymmetry parameters usage invalid !!"}},
        {"orientation", 4, false, false, true, false, " Preferred orientation usage invalid !!",
         {" => Preferred orientation usage invalid !!"}},
        {"orientation, first value refined", 4, false, false, false, true, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pattern_Job j(11, 10.0f, 1.0f, 5, c.max_overl);
        j.pattern().Wdt = 2.0f;
        j.pattern().AsyLim = 12.0f;  // at the first reflection: asymmetry cannot act
        for (int i = 1; i <= 3; ++i) j.reflection(i, 12.0f, 0.5f);
        j.count(1, 3);
        if (c.excluded_all) {
            j.pattern().Nex = 1;
            j.pattern().Excl_Low[0] = 5.0f;
            j.pattern().Excl_High[0] = 25.0f;
        }
        if (c.asy_refined) j.phase_number(phase_slot::Asy1) = 1;
        if (c.pref2_refined) j.phase_number(phase_slot::Pref2) = 1;
        if (c.pref1_refined) j.phase_number(phase_slot::Pref1) = 1;
        bool stopped = false;
        try {
            Order_Reflections(*j.job, 1, 11);
        } catch (const test::Stopped&) {
            stopped = true;
        }
        EXPECT_EQ(stopped, c.stop != nullptr);
        if (c.stop) EXPECT_EQ(j.screen.lines.back(), Message_Line(c.stop, " => "));
        test::expect_lines(j.lines(Listing_Unit), c.listing);
    }
}

TEST(Order_Reflections, ListingsOfTheReflectionsAndThePoints) {
    Pattern_Job j(3, 10.0f, 1.0f, 5);
    auto& pc = j.pattern();
    pc.Wdt = 2.0f;
    pc.Ls2 = 1;
    pc.Ls3 = 1;
    pc.Thmax = 12.0f;
    j.reflection(1, 11.0f, 0.5f, 1, 1, -2, 3);
    REFS_at(j.arrays().REFS, 0, Refs_Intensity, 0) = 2.5f;
    REFS_at(j.arrays().REFS, 0, Refs_D, 0) = 8.0436f;
    j.count(1, 1);
    for (int i = 0; i < 3; ++i) {
        Reflection_At(j.arrays().Y, i, 0) = 100.0f + 10.0f * i;
        Reflection_At(j.arrays().BK, i, 0) = 40.0f;
        Reflection_At(j.arrays().VAR, i, 0) = 9.5f;
    }
    Order_Reflections(*j.job, 1, 3);
    EXPECT_EQ(j.screen.lines.front(), Value_Line(" Ordering reflections contributing to each point for pattern:", 1, 0.0f, 1, false));
    // (1X,2I4,3X,3I4,I6,6F12.3) and (1X,F12.3,3F14.2,F12.3,2I5).
    test::expect_lines(j.lines(Listing_Unit),
                       {" No.  Code    H   K   L  Phase      Hw           2THETA/TOF",
                        "",
                        "    1   1      1  -2   3     1       0.500      11.000       2.500       8.044       0.000       0.000",
                        "",
                        " Pattern from       10.000000 to      12.000000 in steps of    1.000000   2theta",
                        "     2theta         Ytotal         Backg         Ynet      Variance  K11  K21",
                        "       10.000        100.00         40.00         60.00       9.500    1    1",
                        "       11.000        110.00         40.00         70.00       9.500    1    1",
                        "       12.000        120.00         40.00         80.00       9.500    1    1"});
}

}  // namespace
}  // namespace kestrel::engine
