// SPDX-License-Identifier: GPL-3.0-or-later
// The refinable-parameter list and the restraint lists: reset, removal of a
// parameter, and the room the restraint lines of a job ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

class Refcode_Lists : public ::testing::Test {
protected:
    void SetUp() override { refcode_module() = Refcode_Module{}; }
    void TearDown() override { refcode_module() = Refcode_Module{}; }
    static core::File_Line_List lines_of(const std::vector<std::string>& lines) {
        core::File_Line_List list;
        list.Line_Count = static_cast<int>(lines.size());
        for (const auto& l : lines) list.Lines.push_back(l + std::string(256 - l.size(), ' '));
        return list;
    }
};

// Five entries, every name 20 blanks and every number 0; a reset for
// another structure starts the count again (it kept the old count, so a
// second job appended after parameters that no longer existed).
TEST_F(Refcode_Lists, ResetMakesRoomAndStartsTheCountAgain) {
    Reset_Refcode_Arrays(5);
    RefParam_List& p = refcode_module().params;
    ASSERT_EQ(p.RefParam_Max, 5);
    EXPECT_EQ(p.RefParam_Count, 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(p.Param_Name[k], std::string(20, ' '));
        EXPECT_EQ(p.Param_Value[k], 0.0f);
        EXPECT_EQ(p.Param_Bounds[k], (std::array<float, 3>{0, 0, 0}));
        EXPECT_EQ(p.Param_Condition[k], 0);
        EXPECT_EQ(p.Param_Owner[k], 0);
    }
    p.RefParam_Count = 3;
    Reset_Refcode_Arrays(8);
    EXPECT_EQ(refcode_module().params.RefParam_Count, 0);
    EXPECT_EQ(refcode_module().params.RefParam_Max, 8);
    Reset_Refcode_Arrays(0);
    EXPECT_EQ(refcode_module().params.RefParam_Max, 0);
    EXPECT_TRUE(refcode_module().params.Param_Value.empty());
}

// Four parameters A..D: removing 2 leaves A, C, D and clears place 4 (shift
// and sigma stay where they were); removing the last only clears it; a
// number outside the list is refused without a change.
TEST_F(Refcode_Lists, DeleteClosesTheGap) {
    Reset_Refcode_Arrays(6);
    RefParam_List& p = refcode_module().params;
    const char* names[4] = {"X_A", "Y_B", "Z_C", "Occ_D"};
    for (int k = 0; k < 4; ++k) {
        p.Param_Name[k] = std::string(names[k]) + std::string(20 - std::string(names[k]).size(), ' ');
        p.Param_Value[k] = 0.1f * (k + 1);
        p.Param_Bounds[k] = {-1.0f * k, 1.0f * k, 0.01f * k};
        p.Param_Condition[k] = k;
        p.Param_Owner[k] = 10 + k;
        p.Param_Shift[k] = 100.0f + k;
        p.Param_Sigma[k] = 200.0f + k;
    }
    p.RefParam_Count = 4;
    Delete_RefParam(2);
    EXPECT_EQ(p.RefParam_Count, 3);
    EXPECT_EQ(p.Param_Name[1].substr(0, 3), "Z_C");
    EXPECT_EQ(p.Param_Name[2].substr(0, 5), "Occ_D");
    EXPECT_EQ(p.Param_Name[3], std::string(20, ' '));
    EXPECT_FLOAT_EQ(p.Param_Value[1], 0.3f);
    EXPECT_EQ(p.Param_Owner[2], 13);
    EXPECT_EQ(p.Param_Value[3], 0.0f);
    EXPECT_EQ(p.Param_Shift[1], 101.0f);  // not moved
    EXPECT_EQ(p.Param_Sigma[3], 203.0f);
    Delete_RefParam(3);
    EXPECT_EQ(p.RefParam_Count, 2);
    EXPECT_EQ(p.Param_Name[2], std::string(20, ' '));
    EXPECT_FALSE(Refcode_Error());
    Delete_RefParam(3);
    Delete_RefParam(0);
    EXPECT_TRUE(Refcode_Error());
    EXPECT_EQ(p.RefParam_Count, 2);
    Clear_Refcode_Error();
    EXPECT_FALSE(Refcode_Error());
    EXPECT_TRUE(Refcode_Error_Message().empty());
}

// Words after the keyword: "2.1 0.01 Ti1 O1" (4, even: 4/2 - 1 = 1
// restraint) and "2.1 Ti1 O1 Ti1 O2" (5, odd: 5/2 = 2) give 3 distances,
// indented and lower case counted alike; "AFIX 90 O1 Ti1 O2" (4/3 = 1)
// one angle; a bare "DFIX" none; no TFIX line leaves the torsions without
// room; a "!" comment's words count too.
TEST_F(Refcode_Lists, RestraintRoomFollowsTheLines) {
    Size_Restraint_Lists(lines_of({"DFIX 2.1 0.01 Ti1 O1", "   dfix 2.1 Ti1 O1 Ti1 O2", "AFIX 90 O1 Ti1 O2",
                                   "DFIX", "VARY xyz Ti1", "tfixed"}));
    const Refcode_Module& m = refcode_module();
    EXPECT_EQ(m.Distance_Restraints.size(), 3u);
    EXPECT_EQ(m.Angle_Restraints.size(), 1u);
    EXPECT_TRUE(m.Torsion_Restraints.empty());
    EXPECT_EQ(m.Distance_Restraint_Count, 0);
    EXPECT_EQ(m.Distance_Restraints[2].Symm_Codes[0], std::string(8, ' '));
    EXPECT_EQ(m.Angle_Restraints[0].Atoms, (std::array<int, 3>{0, 0, 0}));
    // "tfixed" begins with TFIX: one word less than four after its keyword
    // ("tfixed" itself is cut as the first word), so no torsion.
    Size_Restraint_Lists(lines_of({"TFIX 180 C1 C2 C3 C4 ! a comment here", "afix 109.5 0.5 H1 C1 H2"}));
    EXPECT_EQ(refcode_module().Torsion_Restraints.size(), 2u);  // 9 words / 4
    EXPECT_EQ(refcode_module().Angle_Restraints.size(), 1u);    // 5 words / 3
    EXPECT_TRUE(refcode_module().Distance_Restraints.empty());
}

// Three lists, the second holding two AFIX lines: (0, 2, 0), and the room
// of all the lists together.
TEST_F(Refcode_Lists, SeveralListsSizeTogether) {
    const std::vector<core::File_Line_List> lists = {
        lines_of({"DFIX 2.0 A B"}), lines_of({"AFIX 90 A B C", "AFIX 120 A B C D E F"}), lines_of({"TFIX 60 A B C D"})};
    std::vector<int> d(3), a(3), t(3);
    Size_Restraint_Lists_Multi(lists, d, a, t);
    EXPECT_EQ(a, (std::vector<int>{0, 2, 0}));
    EXPECT_EQ(d, (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(t, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(refcode_module().Angle_Restraints.size(), 3u);  // 4/3 + 7/3
    EXPECT_EQ(refcode_module().Distance_Restraints.size(), 1u);
    EXPECT_EQ(refcode_module().Torsion_Restraints.size(), 1u);
}

}  // namespace
}  // namespace kestrel::coolsearch
