// SPDX-License-Identifier: GPL-3.0-or-later
// The cell ties by Laue class: the ties of the codes of every class against
// cctbx's constraints on the reciprocal metric (tools/engine/cell_ties_reference.py),
// the tied values and the metric of the tied cell, the fresh numbering of the
// counter form, the phase's cell kept from its first pattern, and a cell that
// spans no volume.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "kestrel/engine/constraints/cell_constraints.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

using namespace kestrel;
using namespace kestrel::engine;

namespace {

struct Cell_Ties : ::testing::Test {
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    void SetUp() override { job->state.kept.header.NPATT = 2; }
    Phase_Control& phase(int p = 1) { return job->state.r.phase[static_cast<std::size_t>(p - 1)]; }
    std::array<float, 6> codes(int p = 1, int n = 1) {
        const auto& c = job->state.r.phase_params[static_cast<std::size_t>(n - 1)].get().Par_Code[p - 1];
        return {c[5], c[6], c[7], c[8], c[9], c[10]};
    }
    void set_codes(const std::array<float, 6>& v, int p = 1, int n = 1) {
        auto& c = job->state.r.phase_params[static_cast<std::size_t>(n - 1)].ref().Par_Code[p - 1];
        for (int i = 0; i < 6; ++i) c[5 + i] = v[i];
    }
    // The six terms in the order of the cell codes: G11 G22 G33 2G23 2G13 2G12.
    std::array<float, 6> terms() const {
        const auto& t = job->state.r.Reciprocal_Metric_Terms;
        return {t[0][0], t[1][1], t[2][2], t[1][2], t[0][2], t[0][1]};
    }
};

// Group labels of the codes: 0 for a zero code, else the 1-based position of
// the first code equal to it.
std::array<int, 6> labels_of(const std::array<float, 6>& c) {
    std::array<int, 6> l{};
    for (int i = 0; i < 6; ++i) {
        if (c[i] == 0.0f) continue;
        l[i] = i + 1;
        for (int j = 0; j < i; ++j)
            if (c[j] == c[i]) {
                l[i] = j + 1;
                break;
            }
    }
    return l;
}

}  // namespace

// Every Laue class: distinct codes on all six cell parameters are tied as
// cctbx ties the terms of the reciprocal metric, their number of distinct
// codes is cctbx's number of independent terms, and the metric of a general
// cell tied by the class has equal terms where the codes are equal and zero
// terms where the codes are zero.
TEST_F(Cell_Ties, EveryLaueClassAgainstCctbx) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/cell_ties.txt");
    ASSERT_TRUE(in) << "cell_ties.txt";
    std::string line;
    int rows = 0;
    std::array<bool, 15> seen{};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string symbol, rest;
        std::getline(s, symbol, '|');
        while (!symbol.empty() && symbol.back() == ' ') symbol.pop_back();
        char bar = 0;
        int laue = 0, independent = 0;
        std::array<int, 6> want{};
        s >> laue >> bar >> independent >> bar;
        for (int& w : want) s >> w;
        ASSERT_TRUE(s) << line;
        SCOPED_TRACE(symbol);

        symmetry::Space_Group_Data& g = job->state.kept.structure[0].Group;
        symmetry::Set_SpaceGroup(symbol, g);
        ASSERT_FALSE(symmetry::Symmetry_Error()) << symbol;
        phase().Laue = symmetry::Laue_Index_From_Text(std::string_view(g.Laue_Class).substr(0, 5));
        ASSERT_EQ(phase().Laue, laue);
        seen[static_cast<std::size_t>(laue)] = true;

        set_codes({11, 21, 31, 41, 51, 61});
        int counter = 6;
        Cell_Constraints_Laue(*job, 1, 1, counter);
        EXPECT_EQ(counter, 6);
        const std::array<float, 6> c = codes();
        EXPECT_EQ(labels_of(c), want);
        int distinct = 0;
        for (int i = 0; i < 6; ++i) distinct += labels_of(c)[i] == i + 1;
        EXPECT_EQ(distinct, independent);

        set_codes({11, 21, 31, 41, 51, 61});
        Working_Cell cell{5.1f, 6.3f, 7.7f, 81.2f, 97.4f, 112.6f};
        ASSERT_TRUE(Cell_Constraints_Laue(*job, 1, 1, cell));
        EXPECT_EQ(labels_of(codes()), want);
        const std::array<float, 6> t = terms();
        for (int i = 0; i < 6; ++i) {
            if (want[i] == 0) EXPECT_NEAR(t[i], 0.0f, 1e-7f) << "term " << i;
            else EXPECT_NEAR(t[i], t[want[i] - 1], 1e-6f * std::fabs(t[want[i] - 1]) + 1e-8f) << "term " << i;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 17);
    for (int l = 1; l <= 14; ++l) EXPECT_TRUE(seen[static_cast<std::size_t>(l)]) << "Laue class " << l;
}

// The hand cases: hexagonal values and codes, rhombohedral values and codes,
// the unique axis of a setting written with a minus sign, and classes
// outside 1..14.
TEST_F(Cell_Ties, HandCases) {
    struct Case {
        int laue;
        const char* setting;
        Working_Cell in;
        std::array<float, 6> code_in;
        Working_Cell out;
        std::array<float, 6> code_out;
    } cases[] = {
        {11, "", {4, 4.2f, 6, 91, 92, 100}, {31, 0, 0, 5, 6, 0}, {4, 4, 6, 90, 90, 120}, {31, 31, 0, 0, 0, 31}},
        {7, "", {7.3f, 7, 8, 58, 57, 56}, {21, 0, 0, 41, 0, 0}, {7.3f, 7.3f, 7.3f, 58, 58, 58}, {21, 21, 21, 41, 41, 41}},
        {2, "-b1", {5, 6, 7, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {5, 6, 7, 90, 100, 90}, {11, 21, 31, 0, 51, 0}},
        {2, "c1", {5, 6, 7, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {5, 6, 7, 90, 90, 110}, {11, 21, 31, 0, 0, 61}},
        {2, "x", {5, 6, 7, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {5, 6, 7, 80, 100, 110}, {11, 21, 31, 41, 51, 61}},
        {5, "", {4, 5, 6, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {4, 4, 6, 90, 90, 90}, {11, 11, 31, 0, 0, 0}},
        {0, "", {4, 5, 6, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {4, 5, 6, 80, 100, 110}, {11, 21, 31, 41, 51, 61}},
        {15, "", {4, 5, 6, 80, 100, 110}, {11, 21, 31, 41, 51, 61}, {4, 5, 6, 80, 100, 110}, {11, 21, 31, 41, 51, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.laue) + " " + c.setting);
        phase().Laue = c.laue;
        job->state.kept.structure[0].Group.Table_Setting = c.setting;
        set_codes(c.code_in);
        Working_Cell cell = c.in;
        ASSERT_TRUE(Cell_Constraints_Laue(*job, 1, 1, cell));
        for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cell[i], c.out[i]) << "value " << i;
        EXPECT_EQ(codes(), c.code_out);
    }
    // The metric of the last cell, a general triclinic one: G*11 of
    // a = 4, b = 5, c = 6, 80, 100, 110 from the reciprocal length a* =
    // b c sin(alpha) / V (V = a b c sqrt(1 - cos^2 a - cos^2 b - cos^2 g + 2 cos a cos b cos g)).
    const double ca = std::cos(80 * M_PI / 180), cb = std::cos(100 * M_PI / 180), cg = std::cos(110 * M_PI / 180);
    const double v = 4 * 5 * 6 * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double astar = 5 * 6 * std::sin(80 * M_PI / 180) / v;
    EXPECT_NEAR(terms()[0], astar * astar, 1e-6);
}

// The counter form: a fractional code of a gets the next parameter number
// (multiplier +1 whatever its sign); a code below 0.01 or one with a number
// is left; in the rhombohedral classes alpha is numbered too. The values
// and the metric are not touched.
TEST_F(Cell_Ties, CounterFormNumbersFractionalCodes) {
    struct Case {
        int laue;
        std::array<float, 6> in;
        int counter_in;
        std::array<float, 6> out;
        int counter_out;
    } cases[] = {
        {1, {1.0f, 0, 0, 0, 0, 0}, 12, {131, 0, 0, 0, 0, 0}, 13},
        {1, {-0.5f, 0, 0, 0, 0, 0}, 12, {131, 0, 0, 0, 0, 0}, 13},
        {1, {0.005f, 0, 0, 0, 0, 0}, 12, {0.005f, 0, 0, 0, 0, 0}, 12},
        {1, {21.0f, 0, 0, 0, 0, 0}, 12, {21, 0, 0, 0, 0, 0}, 12},
        {13, {1.0f, 0, 0, 0, 0, 0}, 4, {51, 51, 51, 0, 0, 0}, 5},
        {6, {1.0f, 0, 0, 1.0f, 0, 0}, 4, {51, 51, 51, 61, 61, 61}, 6},
        {8, {1.0f, 0, 0, 1.0f, 0, 0}, 4, {51, 51, 0, 0, 0, 51}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.laue);
        phase().Laue = c.laue;
        set_codes(c.in);
        int counter = c.counter_in;
        Cell_Constraints_Laue(*job, 1, 1, counter);
        EXPECT_EQ(counter, c.counter_out);
        EXPECT_EQ(codes(), c.out);
    }
    EXPECT_EQ(terms(), (std::array<float, 6>{}));
    EXPECT_FALSE(job->state.kept.Cell_Constraints_Done[0]);
}

// The phase's cell comes from its first pattern; the metric follows the
// last cell; a cell without volume is refused and changes neither.
TEST_F(Cell_Ties, PhaseCellFromTheFirstPatternAndACellWithoutVolume) {
    phase(2).Laue = 14;
    Working_Cell first{5, 5, 5, 90, 90, 90}, second{4, 4, 4, 90, 90, 90};
    ASSERT_TRUE(Cell_Constraints_Laue(*job, 2, 1, first));
    ASSERT_TRUE(Cell_Constraints_Laue(*job, 2, 2, second));
    const crystal::Crystal_Cell& kept = job->state.kept.structure[1].Cell;
    EXPECT_FLOAT_EQ(kept.Lengths[0], 5.0f);
    EXPECT_NEAR(kept.Cell_Volume, 125.0f, 1e-3f);
    EXPECT_TRUE(job->state.kept.Cell_Constraints_Done[1]);
    EXPECT_FALSE(job->state.kept.Cell_Constraints_Done[0]);
    EXPECT_FLOAT_EQ(terms()[0], 1.0f / 16.0f);  // 1/a^2 of the last cell
    const auto before = terms();
    for (Working_Cell bad : {Working_Cell{0, 5, 5, 90, 90, 90}, Working_Cell{5, 5, 5, 120, 120, 120}}) {
        phase(3).Laue = 1;
        EXPECT_FALSE(Cell_Constraints_Laue(*job, 3, 1, bad));
        EXPECT_EQ(terms(), before);
        EXPECT_FALSE(job->state.kept.Cell_Constraints_Done[2]);
    }
}
