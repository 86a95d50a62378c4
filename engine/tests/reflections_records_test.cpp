// SPDX-License-Identifier: GPL-3.0-or-later
// The packed reflection code, the per-point runs, the ring rows and the
// per-job reflection state.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/stores.hpp"

namespace kestrel::engine {
namespace {

// Hand-computed codes: (l + 128) + 256 (k + 128) + 65536 (h + 128) + 2^24 w + 2^27 p.
struct Code_Case {
    // Phases 1 to 8 go into the 2^27 field as they are. Phases 9 to 16 store phase - 8 there and
    // negate the whole sum, so the sign tells the halves apart.
    int h, k, l, w, phase;
    long long code;
};
const Code_Case hand_codes[] = {
    // 128 + 256*128 + 65536*128 + 2^24 + 2^27 = 128 + 32768 + 8388608 + 16777216 + 134217728
    {0, 0, 0, 1, 1, 159416448},
    // h = -128 packs to byte 0, k = 127 to 255, l = 1 to 129; w 2, phase 8:
    // 129 + 256*255 + 0 + 2*2^24 + 8*2^27 = 129 + 65280 + 33554432 + 1073741824
    {-128, 127, 1, 2, 8, 1107361665},
    // h = 127 packs to 255: 128 + 32768 + 255*65536 + 2^24 + 2^27
    //   = 128 + 32768 + 16711680 + 16777216 + 134217728
    {127, 0, 0, 1, 1, 167739520},
    // phase 9: the negative of the sum with phase field 1.
    {0, 0, 0, 1, 9, -159416448},
    // phase 16: the negative of the sum with phase field 8:
    // 128 + 32768 + 8388608 + 16777216 + 8*2^27 = 1098940544
    {0, 0, 0, 1, 16, -1098940544},
};

TEST(ReflectionCode, HandComputedCodes) {
    for (const auto& c : hand_codes) {
        SCOPED_TRACE(testing::Message() << c.h << " " << c.k << " " << c.l << " w" << c.w << " p" << c.phase);
        const auto code = Encode_Reflection_Code(c.h, c.k, c.l, c.w, c.phase);
        // Fatal on an empty result, since the next line dereferences it.
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(*code, c.code);
        // The largest magnitude in the table is 1107361665, below 2^31, so the cast to int keeps
        // the value.
        EXPECT_EQ(Decode_Reflection_Code(static_cast<int>(c.code)),
                  (Reflection_Code{c.h, c.k, c.l, c.w, c.phase}));
    }
}

TEST(ReflectionCode, RoundTripOverTheWholeIndexRangeAndBothPhaseHalves) {
    int checked = 0;
    // 8 and 9 sit on either side of the sign change; 1 and 16 are the ends of the range.
    for (int phase : {1, 2, 7, 8, 9, 10, 15, 16})
        for (int w : {1, 2})
            for (int h = -128; h <= 127; ++h)
                for (int k = -128; k <= 127; k += 5)
                    for (int l : {-128, -1, 0, 1, 127}) {
                        const auto code = Encode_Reflection_Code(h, k, l, w, phase);
                        ASSERT_TRUE(code.has_value());
                        ASSERT_EQ((*code < 0), (phase > 8));
                        const auto r = Decode_Reflection_Code(*code);
                        ASSERT_EQ(r, (Reflection_Code{h, k, l, w, phase}))
                            << h << " " << k << " " << l << " w" << w << " p" << phase;
                        ++checked;
                    }
    // k steps by 5 from -128 and lands on 127, giving 255 / 5 + 1 = 52 values. The count, 1064960
    // in all, shows that no loop ran short.
    EXPECT_EQ(checked, 8 * 2 * 256 * 52 * 5);
}

TEST(ReflectionCode, RefusesWhatTheCodeCannotHold) {
    struct Bad {
        // Each case breaks one field. A w of 8 would add 8 * 2^24 = 2^27, which is one whole
        // phase; phases 0 and 17 lie just outside 1..16.
        int h, k, l, w, phase;
    };
    // 128 would carry into the next field: (128 + 128) = 256.
    for (const Bad& b : {Bad{128, 0, 0, 1, 1}, Bad{0, -129, 0, 1, 1}, Bad{0, 0, 128, 1, 1},
                         Bad{-200, 0, 0, 1, 9}, Bad{0, 0, 0, 8, 1}, Bad{0, 0, 0, 1, 0}, Bad{0, 0, 0, 1, 17}})
        EXPECT_FALSE(Encode_Reflection_Code(b.h, b.k, b.l, b.w, b.phase).has_value())
            << b.h << " " << b.k << " " << b.l << " w" << b.w << " p" << b.phase;
}

TEST(ReflectionCode, PackReportsARefusedIndex) {
    test::Message_Capture capture;
    // A marker value: a refused pack must leave the caller's code as it was.
    int code = 77;
    EXPECT_FALSE(Pack_Reflection_Code(3, 128, -2, 1, 2, code));
    EXPECT_EQ(code, 77);
    // Each index is printed five characters wide, and the refused 128 appears with its two valid
    // neighbours.
    const std::string expected = " => Reflection indices outside -128..127 cannot be stored: h k l =    3  128   -2";
    EXPECT_TRUE(engine_session().error.Engine_Error_Flag);
    EXPECT_EQ(engine_session().error.Engine_Error_Message, expected);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("cannot be stored: h k l =    3  128   -2"), std::string::npos);
    // The second negated half at its limits: 0 + 255*256 + 128 + 2*2^24 + 8*2^27 = 1107361664,
    // stored with a minus sign.
    EXPECT_TRUE(Pack_Reflection_Code(-128, 127, 0, 2, 16, code));
    EXPECT_EQ(Decode_Reflection_Code(code), (Reflection_Code{-128, 127, 0, 2, 16}));
}

TEST(PointRun, PackAndDecode) {
    const int R = 20000;
    // 12*20000 + 5
    EXPECT_EQ(Pack_Point_Run(5, 12, R), 240005);
    EXPECT_EQ(Decode_Point_Run(240005, R), (Point_Run{5, 12}));
    for (int first : {0, 1, 19999})
        for (int last : {0, 1, 7, 19999}) {
            // The run is last * R + first, so first is the remainder and must stay below R; 19999
            // is the greatest that fits.
            const auto kr = Pack_Point_Run(first, last, R);
            ASSERT_TRUE(kr.has_value());
            EXPECT_EQ(Decode_Point_Run(*kr, R), (Point_Run{first, last}));
        }
    // The excluded-point mark decodes to first 0, last 1.
    EXPECT_EQ(Decode_Point_Run(Excluded_Point_Run(R), R), (Point_Run{0, 1}));
    EXPECT_TRUE(Is_Excluded_Point(Excluded_Point_Run(R), R));
    EXPECT_FALSE(Point_Has_Reflections(Decode_Point_Run(Excluded_Point_Run(R), R)));
    // Slots in a run count from 1, and a 0 at either end means that no reflection reaches the
    // point.
    EXPECT_FALSE(Point_Has_Reflections(Point_Run{0, 4}));
    EXPECT_FALSE(Point_Has_Reflections(Point_Run{3, 0}));
    EXPECT_TRUE(Point_Has_Reflections(Point_Run{3, 4}));
    // A run beyond 32 bits (99999 * 100000 + 1 = 9999900001 > 2^31) is
    // held whole; slots beyond the limit are refused.
    EXPECT_EQ(Pack_Point_Run(1, 99999, 100000), 9999900001LL);
    EXPECT_EQ(Decode_Point_Run(9999900001LL, 100000), (Point_Run{1, 99999}));
    // With first equal to R the sum would be 20000 + 20000 = 40000, which reads back as first 0,
    // last 2.
    EXPECT_FALSE(Pack_Point_Run(20000, 1, R).has_value());
    EXPECT_FALSE(Pack_Point_Run(-1, 1, R).has_value());
    // A limit of 0 leaves no base to divide by when decoding.
    EXPECT_FALSE(Pack_Point_Run(1, 1, 0).has_value());
}

TEST(RingRow, ReflectionsOneRingApartShareARow) {
    const int O = 2024;
    EXPECT_EQ(Ring_Row(1, O), 1);
    EXPECT_EQ(Ring_Row(2023, O), 2023);
    EXPECT_EQ(Ring_Row(2024, O), 0);  // row (2024 mod 2024) + 1 = 1, 0-based 0
    // 5000 and 7024 both leave 952 after division by 2024. Rows are distinct only within a stretch
    // of at most O consecutive reflections.
    for (int k : {1, 17, 2023, 5000}) EXPECT_EQ(Ring_Row(k, O), Ring_Row(k + O, O));
    EXPECT_NE(Ring_Row(5, O), Ring_Row(6, O));
}

TEST(ReflectionState, SlotAccessorsAndBlockOffsets) {
    auto job = test::small_job(2);
    auto& s = job->state;
    // The stores are indexed from 0 while slots are numbered from 1, hence the - 1 here. The
    // accessors below take phase and row from 0 but the slot number itself, so Pref1 is read back
    // as slot 12.
    s.r.phase_params[1].ref().Par_Value[2][phase_slot::Pref1 - 1] = 1.25f;
    s.r.phase_params[1].ref().Par_Number[2][phase_slot::March_Value(2) - 1] = 9;
    s.r.pattern_params[1].Glb_Value[pattern_slot::Tau_mabs - 1] = 0.5f;
    EXPECT_EQ(Phase_Param(s, 1, 2, 12), 1.25f);
    EXPECT_EQ(Phase_Param_Number(s, 1, 2, 87), 9);  // axis 2: slot 83 + 4
    EXPECT_EQ(Phase_Param(s, 0, 2, 12), 0.0f);      // a block never written reads as 0
    EXPECT_EQ(Pattern_Param(s, 1, 12), 0.5f);
    // Slot 0 and MPAR + 1 are one step outside either end and read as 0, not as a neighbouring
    // value.
    EXPECT_EQ(Phase_Param(s, 1, 2, 0), 0.0f);
    EXPECT_EQ(Phase_Param(s, 1, 2, MPAR + 1), 0.0f);

    auto& counts = s.r.reflections.Phase_Reflection_Count;
    // Cleared first, so that the offsets sum only the counts set here.
    counts[1] = {};
    counts[1][0] = 4;
    counts[1][1] = 0;
    counts[1][2] = 7;
    // A block starts after the counts of all earlier phases. The empty phase at index 1 adds
    // nothing, so index 2 starts at 4 and index 3 at 4 + 0 + 7 = 11.
    EXPECT_EQ(Phase_Block_Offset(s.r.reflections, 1, 0), 0);
    EXPECT_EQ(Phase_Block_Offset(s.r.reflections, 1, 2), 4);
    EXPECT_EQ(Phase_Block_Offset(s.r.reflections, 1, 3), 11);
}

TEST(ReflectionState, MovesWithItsPatternAndPhaseAndIsReset) {
    auto job = test::small_job(3);
    auto& r = job->state.r.reflections;
    // Indexed by pattern, then phase, both from 0: this is pattern 3, phase 2.
    r.Phase_Reflection_Count[2][1] = 33;
    r.Shapes.Eta_Shape[2][1] = 0.5f;
    // Pattern 1 comes before the deleted one, so this count keeps its row and is left for the
    // phase deletion.
    r.Phase_Reflection_Count[0][3] = 5;
    Delete_Pattern(*job, 2);  // pattern 3 moves into slot 2
    EXPECT_EQ(r.Phase_Reflection_Count[1][1], 33);
    EXPECT_EQ(r.Shapes.Eta_Shape[1][1], 0.5f);
    // Phase 4 must be within the phase count for the deletion to move it down.
    job->state.r.run.Nph = 4;
    Delete_Phase(*job, 2);  // phase 4 into slot 3
    EXPECT_EQ(r.Phase_Reflection_Count[0][2], 5);
    // The assignment replaces the contents in place, so the reference r stays valid and sees the
    // reset state.
    job->state.r = Engine_State::start_values();
    EXPECT_EQ(job->state.r.reflections, Reflection_State{});
}

}  // namespace
}  // namespace kestrel::engine
