// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file of a refinement: the average cell of a layer sequence,
// the Bragg ticks of the average cell and of the background patterns, the
// intensity scale and number layout, the excluded regions, and the refusal
// of patterns the file cannot show. tools/apps/stackfit_profile_check.py
// runs the Profile_File_Check cases below and checks their files against
// cctbx and numpy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "result_files.hpp"
#include "scratch_name.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

constexpr int Unit = 25;
constexpr char Tab = '\t';

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(line);
    while (std::getline(in, item, Tab)) out.push_back(item);
    if (!line.empty() && line.back() == Tab) out.emplace_back();
    return out;
}

class Profile_File : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        dir = fs::temp_directory_path() / testing::scratch_name("stackfit_prf_");
        fs::remove_all(dir);
        fs::create_directories(dir);
        Stack_Model& m = stack_model();
        m.lambda = 1.5406;
        m.lambda2 = 1.5444;
        run_settings().th2_range_deg = {10.0f, 60.0f, 0.5f};
    }
    void TearDown() override {
        core::unit_close(Unit, false);
        stack_model().console_capture = nullptr;
        fs::remove_all(dir);
    }

    // The layer cell (gamma in degrees) with its number of layer types.
    static void layer_cell(double a, double b, double c, double gamma, int types) {
        Stack_Model& m = stack_model();
        m.cell_a = a;
        m.cell_b = b;
        m.cell_c = c;
        m.cell_gamma = gamma * std::numbers::pi / 180.0;
        m.num_layer_types = types;
    }
    // The stacking vector from layer type i to type j (1-based), stored [j][i].
    static void vector_from_to(int i, int j, Vector3 r) { stack_model().R_ij[j - 1][i - 1] = r; }
    static void average_sequence(std::vector<int> list) {
        Input_Reader& rd = input_reader();
        rd.calc_avcell = true;
        rd.avcell_count = static_cast<int>(list.size());
        for (std::size_t k = 0; k < list.size(); ++k) rd.avcell_list[k] = list[k];
        rd.avcell_list[list.size()] = list[0];
    }
    static void given_cell(std::array<float, 6> p) {
        Input_Reader& rd = input_reader();
        rd.aver_cell_given = true;
        rd.aver_cell_parameters = p;
        crystal::Build_Crystal_Cell({p[0], p[1], p[2]}, {p[3], p[4], p[5]}, rd.aver_cell);
    }
    static void group(const std::string& symbol) {
        Input_Reader& rd = input_reader();
        symmetry::Set_SpaceGroup(symbol, rd.aver_spg);
        rd.aver_spg_given = true;
    }
    // n points from x0 by dx; y, y_calc, background from the given functions.
    template <class Fy, class Fc, class Fb>
    static instrument::Diffraction_Pattern pattern(int n, float x0, float dx, Fy fy, Fc fc, Fb fb,
                                                   float ymin) {
        instrument::Diffraction_Pattern p;
        instrument::Allocate_Pattern(p, n);
        p.title = "A faulted pattern" + std::string(80, ' ');
        for (int i = 0; i < n; ++i) {
            const float x = x0 + dx * static_cast<float>(i);
            p.x[static_cast<std::size_t>(i)] = x;
            p.y[static_cast<std::size_t>(i)] = fy(x);
            p.y_calc[static_cast<std::size_t>(i)] = fc(x);
            p.background[static_cast<std::size_t>(i)] = fb(x);
        }
        p.ymin = ymin;
        return p;
    }
    static instrument::Diffraction_Pattern flat_pattern(float y, float yc, float bg, float ymin) {
        return pattern(5, 20.0f, 0.5f, [=](float) { return y; }, [=](float) { return yc; },
                       [=](float) { return bg; }, ymin);
    }
    // Writes the file through a staged unit; its lines, and the writer's result.
    std::vector<std::string> write(const instrument::Diffraction_Pattern& p, bool* result = nullptr,
                                   const fs::path& name = {}) {
        const fs::path file = name.empty() ? dir / "run.prf" : name;
        std::string message;
        EXPECT_EQ(core::unit_open_staged(Unit, file.string(), &message), 0) << message;
        const bool ok = Write_PRF(p, Unit);
        if (result) *result = ok;
        core::unit_close(Unit, true);
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    bool printed(const std::string& line) const {
        return std::find(console.begin(), console.end(), line) != console.end();
    }
    bool printed_starting(const std::string& text) const {
        return std::any_of(console.begin(), console.end(),
                           [&](const std::string& l) { return l.starts_with(text); });
    }
    // The tick lines: those after the point lines (header, counts, regions,
    // titles, points).
    static std::vector<std::string> ticks(const std::vector<std::string>& lines, int points) {
        const auto titles = std::find_if(lines.begin(), lines.end(),
                                         [](const std::string& l) { return l.starts_with(" 2Theta"); });
        if (titles == lines.end() || lines.end() - titles < points + 1) return {};
        return {titles + 1 + points, lines.end()};
    }

    std::vector<std::string> console;
    fs::path dir;
};

// The hcp-like pair of layers A and B: a = b = 2.5, c = 2, gamma = 120, with
// r(1->2) = (1/3, 2/3, 1) and r(2->1) = (2/3, 1/3, 1); the sequence 1 2 (1)
// gives C = (1, 1, 2). By hand, G = [[6.25, -3.125, 0], [-3.125, 6.25, 0],
// [0, 0, 4]]: C^T G C = 6.25 + 6.25 - 2 x 3.125 + 4 x 4 = 22.25, so
// c' = sqrt(22.25) = 4.716991; (G C)_1 = (G C)_2 = 6.25 - 3.125 = 3.125, so
// alpha' = beta' = acos(3.125 / (2.5 x 4.716991)) = 74.633079 degrees
// (python3 -c "import math; print(math.degrees(math.acos(3.125/2.5/math.sqrt(22.25))))").
// Without a space group no Bragg positions are made: one phase, 0 ticks.
TEST_F(Profile_File, AverageCellWithoutGroupHasOnePhaseWithoutTicks) {
    layer_cell(2.5, 2.5, 2.0, 120.0, 2);
    vector_from_to(1, 2, {1.0 / 3, 2.0 / 3, 1.0});
    vector_from_to(2, 1, {2.0 / 3, 1.0 / 3, 1.0});
    average_sequence({1, 2});
    const auto lines = write(flat_pattern(50, 40, 10, 5));

    EXPECT_TRUE(printed(" => Calculating average cell ... "));
    EXPECT_TRUE(printed(" => The average c vector is      1.00000     1.00000     2.00000"));
    EXPECT_TRUE(printed(" => The average cell is:"));
    EXPECT_TRUE(printed("    a=         2.50000    b=        2.50000   c=         4.71699"));
    EXPECT_TRUE(printed("    alpha=    74.63308    beta=    74.63308   gamma=   120.00000"));
    EXPECT_FALSE(printed(" => Writting Bragg positions ... "));
    const auto& p = input_reader().aver_cell_parameters;
    EXPECT_NEAR(p[2], 4.716991, 2e-5);
    EXPECT_NEAR(p[3], 74.633079, 1e-4);
    EXPECT_NEAR(p[4], 74.633079, 1e-4);
    EXPECT_NEAR(p[5], 120.0, 1e-4);
    // The cell is built anew from them: its volume is (a x b) . (C1 a + C2 b +
    // C3 c) = C3 times the layer cell's, 2 x 2.5^2 sin(120) x 2 = 21.6506.
    EXPECT_NEAR(input_reader().aver_cell.Cell_Volume, 6.25 * std::sqrt(3.0) / 2 * 4, 1e-3);

    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "A faulted pattern");
    //        I3     I7  2 x F12.5 lambda1, lambda2, 3 x F12.5 zeros, I5 zero
    EXPECT_EQ(lines[1], "  1      5     1.54060     1.54440     0.00000     0.00000     0.00000    0");
    EXPECT_EQ(lines[2], "     0     0     0");  // the count, one zero, no excluded region
    EXPECT_EQ(lines[3], std::string(" 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK"));
    EXPECT_EQ(lines.size(), 4u + 5u);
    EXPECT_EQ(profile_file_state().phase_count, 1);
    EXPECT_EQ(profile_file_state().bragg_count, 0);
}

// A given average cell and group without CalcAverCell: the ticks of a cubic
// cell a = 4 in P m -3 m. s_max = sin((60 + 2) / 2) / 1.5406 = 0.334310, so
// d >= 1.495618 and N = h^2 + k^2 + l^2 <= 7.15: N = 1, 2, 3, 4, 5, 6 (7 is no
// sum of three squares), one reflection each, at 2 asin(lambda sqrt(N) / 8)
// plus the zero shift.
TEST_F(Profile_File, GivenCellAndGroupGiveTicksWithoutAverageCellMessages) {
    layer_cell(4, 4, 4, 90, 1);
    given_cell({4, 4, 4, 90, 90, 90});
    group("P m -3 m");
    stack_input().zero_shift = 0.05f;
    const auto lines = write(flat_pattern(50, 40, 10, 5));

    EXPECT_FALSE(printed_starting(" => Calculating average cell"));
    EXPECT_FALSE(printed_starting(" => The average"));
    EXPECT_TRUE(printed(" => Writting Bragg positions ... "));
    EXPECT_EQ(lines[2], "     6     0     0");
    const auto tick_lines = ticks(lines, 5);
    ASSERT_EQ(tick_lines.size(), 6u);
    std::vector<double> expected, written;
    for (int N = 1; N <= 6; ++N)
        expected.push_back(2 * std::asin(1.5406 * std::sqrt(N) / 8) * 180 / std::numbers::pi + 0.05);
    for (const auto& l : tick_lines) {
        const auto items = split_tabs(l);
        ASSERT_EQ(items.size(), 8u) << l;
        for (int k = 1; k <= 4; ++k) EXPECT_EQ(items[static_cast<std::size_t>(k)], "        ");
        EXPECT_EQ(items[5], "       0");
        // "(" 3I3 ")" and "  0  1"
        ASSERT_EQ(items[6].size(), 11u);
        EXPECT_EQ(items[6].front(), '(');
        EXPECT_EQ(items[6].back(), ')');
        EXPECT_EQ(items[7], "  0  1");
        int h = 0, k = 0, ll = 0;
        ASSERT_EQ(std::sscanf(items[6].c_str(), "(%3d%3d%3d)", &h, &k, &ll), 3);
        const double pos = std::stod(items[0]);
        // Each tick sits where its own indices put it.
        EXPECT_NEAR(pos, 2 * std::asin(1.5406 * std::sqrt(h * h + k * k + ll * ll) / 8) * 180 /
                                 std::numbers::pi + 0.05, 2e-4) << l;
        written.push_back(pos);
    }
    std::sort(written.begin(), written.end());
    for (std::size_t r = 0; r < 6; ++r) EXPECT_NEAR(written[r], expected[r], 2e-4);
    EXPECT_EQ(tick_lines[0].substr(0, 12), "     22.2562");  // 22.206193 + 0.05, F12.4
}

// Scale and layout by the largest value g (observed or calculated): f = 1/10
// per power of ten from 10^6 up, the F8 decimals by the scaled g, the
// difference shifted by g/4 and the background by f ymin / 4.
struct Scale_Case {
    float yobs, ycalc, background, ymin;
    const char* line;  // the point at 20 degrees
    double f;
    int decimals;
    long long t;
};
TEST_F(Profile_File, IntensityScaleAndLayoutFollowTheLargestValue) {
    // 850: f = 1, F8.3, g/4 = 212.5: d = 850 - 800 - 212.5 = -162.5, background
    // 100 - 10/4 = 97.5; t = int(850/16) = 53.
    // 3.2e7: f = 0.01 (g 3.2e5, F8.0): 320000, 300000, 20000 - 80000 = -60000,
    // 1000 - 250 = 750; t = 20000.
    // 99: F8.4. 1e6 exactly: f = 0.1, g = 1e5, F8.0. 99999.9 (as a float
    // 99999.898): F8.1 (below 10^5). The calculated value may be the largest.
    const Scale_Case cases[] = {
        {850, 800, 100, 10, "     20.0000\t 850.000\t 800.000\t-162.500\t  97.500", 1, 3, 53},
        {3.2e7f, 3.0e7f, 1.0e5f, 1.0e5f, "     20.0000\t 320000.\t 300000.\t -60000.\t    750.", 0.01, 0, 20000},
        {99, 90, 8, 4, "     20.0000\t 99.0000\t 90.0000\t-15.7500\t  7.0000", 1, 4, 6},
        {1.0e6f, 0, 0, 0, "     20.0000\t 100000.\t      0.\t  75000.\t      0.", 0.1, 0, 6250},
        {99999.9f, 0, 0, 0, "     20.0000\t 99999.9\t     0.0\t 74999.9\t     0.0", 1, 1, 6249},
        {10, 5000, 0, 0, "     20.0000\t   10.00\t 5000.00\t-6240.00\t    0.00", 1, 2, 312},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto lines = write(flat_pattern(c.yobs, c.ycalc, c.background, c.ymin));
        ASSERT_GE(lines.size(), 5u);
        EXPECT_EQ(lines[4], c.line);
        EXPECT_NEAR(profile_file_state().scale, c.f, c.f * 1e-12);
        EXPECT_EQ(profile_file_state().decimals, c.decimals);
        EXPECT_EQ(profile_file_state().tick_offset, c.t);
    }
}

// A point exactly on a region's limit is excluded: its difference is 0 before
// the shift of -g/4 (g = 400: -100).
TEST_F(Profile_File, PointsOnExcludedRegionLimitsHaveNoDifference) {
    run_settings().experimental.excluded_regions = {{20.5f, 21.0f}, {30.0f, 35.0f}};
    const auto lines = write(flat_pattern(400, 300, 0, 0));  // 20, 20.5, ..., 22
    ASSERT_EQ(lines.size(), 6u + 5u);
    EXPECT_EQ(lines[2], "     0     0     2");
    EXPECT_EQ(lines[3], "      20.50000      21.00000");
    EXPECT_EQ(lines[4], "      30.00000      35.00000");
    const double expected_difference[] = {0.0, -100.0, -100.0, 0.0, 0.0};  // 100 - 100 outside
    for (int i = 0; i < 5; ++i) {
        const auto items = split_tabs(lines[static_cast<std::size_t>(6 + i)]);
        ASSERT_EQ(items.size(), 5u);
        EXPECT_DOUBLE_EQ(std::stod(items[3]), expected_difference[i]) << lines[static_cast<std::size_t>(6 + i)];
    }
}

// Background patterns with hkl files are phases 2, 3, ...: a pattern without
// one is passed over; their ticks sit at -t (phase 2) and -2t (phase 3) and
// at the file's positions plus the zero shift.
TEST_F(Profile_File, BackgroundPatternsWithHklFilesAreFurtherPhases) {
    Stack_Input& in = stack_input();
    Experimental_Settings& ex = run_settings().experimental;
    in.bgr_patterns = true;
    in.n_bgr_patterns = 3;
    in.bgr_hkl_file[0] = "first.hkl";
    in.bgr_hkl_file[1] = std::string(20, ' ');
    in.bgr_hkl_file[2] = "third.hkl";
    in.zero_shift = -0.1f;
    ex.bgr_refl_count = {2, 4, 1};
    ex.bgr_refl_hkl = {{{1, 0, 0}, {0, 0, 2}}, {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {9, 9, 9}}, {{1, 1, -1}}};
    ex.bgr_refl_pos = {{25.0f, 31.5f}, {1, 2, 3, 4}, {40.25f}};
    // g = 850: t = 53.
    const auto lines = write(flat_pattern(850, 800, 100, 10));
    EXPECT_EQ(lines[1].substr(0, 3), "  3");
    EXPECT_EQ(lines[2], "     0     2     1     0     0     0     0");
    const auto tick_lines = ticks(lines, 5);
    ASSERT_EQ(tick_lines.size(), 3u);
    EXPECT_EQ(tick_lines[0], "     24.9000\t        \t        \t        \t        \t     -53\t(  1  0  0)\t  0  1");
    EXPECT_EQ(tick_lines[1], "     31.4000\t        \t        \t        \t        \t     -53\t(  0  0  2)\t  0  1");
    EXPECT_EQ(tick_lines[2], "     40.1500\t        \t        \t        \t        \t    -106\t(  1  1 -1)\t  0  1");
    EXPECT_EQ(profile_file_state().phase_pattern[1], 1);
    EXPECT_EQ(profile_file_state().phase_pattern[2], 3);
}

// Nine phases (the average cell and eight patterns): counts of phases 1-8 and
// eight zeros on one line (16I6), then phase 9's count, one zero and the
// number of excluded regions (17I6).
TEST_F(Profile_File, NinePhasesPutTheCountsOnTwoLines) {
    Stack_Input& in = stack_input();
    Experimental_Settings& ex = run_settings().experimental;
    in.bgr_patterns = true;
    in.n_bgr_patterns = 8;
    ex.bgr_refl_hkl.resize(8);
    ex.bgr_refl_pos.resize(8);
    for (int p = 0; p < 8; ++p) {
        in.bgr_hkl_file[static_cast<std::size_t>(p)] = "p" + std::to_string(p + 1) + ".hkl";
        ex.bgr_refl_count[static_cast<std::size_t>(p)] = p + 1;
        ex.bgr_refl_hkl[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(p + 1), {0, 0, 1});
        ex.bgr_refl_pos[static_cast<std::size_t>(p)].assign(static_cast<std::size_t>(p + 1), 30.0f);
    }
    ex.excluded_regions = {{5.0f, 6.0f}};
    const auto lines = write(flat_pattern(850, 800, 100, 10));
    EXPECT_EQ(lines[1].substr(0, 3), "  9");
    EXPECT_EQ(lines[2], "     0     1     2     3     4     5     6     7     0     0     0     0     0     0     0     0");
    EXPECT_EQ(lines[3], "     8     0     1");
    EXPECT_EQ(lines[4], "       5.00000       6.00000");
    // 1 + 2 + ... + 8 = 36 tick lines; the last at -8 t = -424.
    const auto tick_lines = ticks(lines, 5);
    ASSERT_EQ(tick_lines.size(), 36u);
    EXPECT_EQ(split_tabs(tick_lines.back())[5], "    -424");
}

// A value that is not finite would make the scale loop run for ever (an
// infinity stays above 10^6): the pattern is refused with a message naming
// the point, and nothing is written. Likewise more background patterns than
// the phase table holds, and hkl reflections that were never read.
TEST_F(Profile_File, UnwritablePatternsAreRefusedWithoutWriting) {
    struct Case {
        const char* name;
        int point;  // 0-based point spoilt, -1 none
        int field;  // 0 x, 1 y, 2 y_calc, 3 background, 4 ymin
        float value;
        int bgr_patterns;
        const char* message;
    };
    const float inf = HUGE_VALF, nan = std::nanf("");
    const Case cases[] = {
        {"infinite observed", 2, 1, inf, 0,
         " => ERROR: point 3 of the pattern holds a value that is not finite: the profile file is not written"},
        {"infinite calculated", 0, 2, -inf, 0,
         " => ERROR: point 1 of the pattern holds a value that is not finite: the profile file is not written"},
        {"NaN background", 4, 3, nan, 0,
         " => ERROR: point 5 of the pattern holds a value that is not finite: the profile file is not written"},
        {"NaN abscissa", 1, 0, nan, 0,
         " => ERROR: point 2 of the pattern holds a value that is not finite: the profile file is not written"},
        {"infinite minimum", -1, 4, inf, 0,
         " => ERROR: the minimum intensity of the pattern is not finite: the profile file is not written"},
        {"16 background patterns", -1, 0, 0, 16,
         " => ERROR: the profile file holds at most 16 phases (the average cell and 15 background "
         "patterns): it is not written"},
        {"reflections not read", -1, 0, 0, 1,
         " => ERROR: the reflections of background pattern 1 were not read: the profile file is not written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Input_State();
        console.clear();
        auto p = flat_pattern(850, 800, 100, 10);
        if (c.point >= 0) {
            auto& v = c.field == 0 ? p.x : c.field == 1 ? p.y : c.field == 2 ? p.y_calc : p.background;
            v[static_cast<std::size_t>(c.point)] = c.value;
        } else if (c.field == 4) {
            p.ymin = c.value;
        }
        if (c.bgr_patterns > 0) {
            stack_input().bgr_patterns = true;
            stack_input().n_bgr_patterns = c.bgr_patterns;
            for (auto& name : stack_input().bgr_hkl_file) name = "b.hkl";
            run_settings().experimental.bgr_refl_count.fill(1);
        }
        bool ok = true;
        const auto lines = write(p, &ok);
        EXPECT_FALSE(ok);
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(printed(c.message));
    }
    // Fewer values than points.
    console.clear();
    auto p = flat_pattern(850, 800, 100, 10);
    p.y_calc.resize(3);
    bool ok = true;
    EXPECT_TRUE(write(p, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(printed(" => ERROR: the pattern holds 5 points but fewer values: the profile file is not written"));
}

// The ticks need a lattice: an average cell whose stacking vectors cancel
// (c' = 0) spans none, and a lattice of more points within s_max than the
// Bragg list takes (a = 1000, lambda = 0.1: s_max = sin 31 / 0.1 = 5.15, so
// about 4/3 pi (2 s_max)^3 V = 4/3 pi 10.3^3 10^9 = 4.6 10^12 points) is
// refused; the file is written without ticks.
TEST_F(Profile_File, CellsWithoutUsableLatticeGiveNoTicks) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"vectors cancel", " => WARNING: the average cell spans no lattice: no Bragg positions"},
        {"huge lattice", " => WARNING: more than 1000000 Bragg positions in the average cell: none are written"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        if (std::string(c.name) == "vectors cancel") {
            stack_model().lambda = 1.5406;
            layer_cell(2.5, 2.5, 2.0, 120.0, 2);
            vector_from_to(1, 2, {1.0 / 3, 2.0 / 3, 1.0});
            vector_from_to(2, 1, {-1.0 / 3, -2.0 / 3, -1.0});
            average_sequence({1, 2});
        } else {
            stack_model().lambda = 0.1;
            given_cell({1000, 1000, 1000, 90, 90, 90});
        }
        group("P 1");
        run_settings().th2_range_deg = {10.0f, 60.0f, 0.5f};
        bool ok = false;
        const auto lines = write(flat_pattern(50, 40, 10, 5), &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(printed(c.message));
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[2], "     0     0     0");
        EXPECT_EQ(lines.size(), 4u + 5u);
    }
}

// The hcp layers stacked 1 2 (1): r(1->2) = (1/3, 2/3, 1) with r(2->1) =
// (2/3, 1/3, 1) gives C = (1, 1, 2), a cell sheared off the hexagonal
// lattice (alpha' = beta' = 74.63 degrees, above), which P 63/m m c does not
// fit; r(2->1) = (-1/3, -2/3, 1), the same shift modulo the layer lattice,
// gives C = (0, 0, 2), the hexagonal cell with c' = 4, which it fits.
TEST_F(Profile_File, GroupThatDoesNotFitTheAverageCellIsReported) {
    const std::string warning =
        " => WARNING: the space group P 63/m m c does not fit the metric of the average cell: the Bragg "
        "positions may be wrong";
    for (const bool sheared : {true, false}) {
        SCOPED_TRACE(sheared ? "sheared" : "hexagonal");
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        stack_model().lambda = 1.5406;
        layer_cell(2.5, 2.5, 2.0, 120.0, 2);
        vector_from_to(1, 2, {1.0 / 3, 2.0 / 3, 1.0});
        vector_from_to(2, 1, sheared ? Vector3{2.0 / 3, 1.0 / 3, 1.0} : Vector3{-1.0 / 3, -2.0 / 3, 1.0});
        average_sequence({1, 2});
        group("P 63/m m c");
        input_reader().aver_spg_symbol = "P 63/m m c";
        run_settings().th2_range_deg = {10.0f, 60.0f, 0.5f};
        bool ok = false;
        write(flat_pattern(50, 40, 10, 5), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(printed(warning), sheared);
    }
}

// A unit that takes no records (here none is open) is a failure, not a
// written file.
TEST_F(Profile_File, FailedWritesAreReported) {
    EXPECT_FALSE(Write_PRF(flat_pattern(50, 40, 10, 5), 26));
    EXPECT_TRUE(printed_starting(" => ERROR writing the profile file: "));
}

// Average_Stack_Vector alone: the c-vector message and the six values, no
// cell message and no new Crystal_Cell. A three-layer sequence 1 2 3 (1) with
// r(1->2) = (0.1, 0, 1), r(2->3) = (0, 0.2, 1.5), r(3->1) = (-0.1, -0.2, 0.5)
// gives C = (0, 0, 3) in a = 3, b = 4, c = 2, gamma = 100: c' = 3 x 2 = 6,
// alpha' = beta' = 90, gamma' = 100.
TEST_F(Profile_File, AverageStackVectorStoresTheCellWithoutBuildingIt) {
    layer_cell(3, 4, 2, 100, 3);
    vector_from_to(1, 2, {0.1, 0, 1});
    vector_from_to(2, 3, {0, 0.2, 1.5});
    vector_from_to(3, 1, {-0.1, -0.2, 0.5});
    const float volume_before = input_reader().aver_cell.Cell_Volume;
    const int sequence[] = {1, 2, 3, 1};
    bool ok = false;
    Average_Stack_Vector(3, sequence, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(printed(" => The average c vector is      0.00000     0.00000     3.00000"));
    EXPECT_FALSE(printed(" => The average cell is:"));
    const auto& p = input_reader().aver_cell_parameters;
    const float expected[] = {3, 4, 6, 90, 90, 100};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(p[static_cast<std::size_t>(k)], expected[k], 2e-5) << k;
    EXPECT_EQ(input_reader().aver_cell.Cell_Volume, volume_before);

    // A sequence of a type the model lacks, or too short a span, is refused.
    console.clear();
    const int bad[] = {1, 4, 1};
    Average_Stack_Vector(2, bad, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(printed(" => ERROR: layer 4 of the average-cell sequence is not one of the 3 layer types"));
    Average_Stack_Vector(3, std::span<const int>(sequence, 3), ok);
    EXPECT_FALSE(ok);
}

// ---- Files for tools/apps/stackfit_profile_check.py -------------------------------
// Into STACKFIT_PROFILE_CHECK_DIR when it is set, each case writes <name>.prf, the
// pattern it wrote (<name>.pattern: x y y_calc background, %.9g) and the
// inputs and console (<name>.case: key = value lines). The script compares
// the ticks with cctbx, the AverCell lines with uctbx.unit_cell of B^T G B
// and the columns with numpy.
struct Check_Case {
    const char* name;
    double a, b, c, gamma;
    int types;
    std::vector<std::pair<std::array<int, 2>, Vector3>> vectors;  // (from, to), r
    std::vector<int> sequence;        // empty: the given cell
    std::array<float, 6> given{};     // the given average cell
    const char* group;
    double lambda;
    float th2_max, zero;
    float peak;                       // the largest intensity
};

TEST_F(Profile_File, WritesTheCasesOfTheIndependentCheck) {
    // Without the script the files go to the test's scratch directory: the
    // cases must still be written.
    const char* env = std::getenv("STACKFIT_PROFILE_CHECK_DIR");
    const std::string out = env ? std::string(env) : dir.string();
    const Check_Case cases[] = {
        // hcp from A B layers: C = (0, 0, 2), a hexagonal cell of c = 2 x 2.035.
        {"hcp", 2.507, 2.507, 2.035, 120, 2,
         {{{1, 2}, {2.0 / 3, 1.0 / 3, 1}}, {{2, 1}, {-2.0 / 3, -1.0 / 3, 1}}},
         {1, 2}, {}, "P 63/m m c", 1.78897, 100.3f, 0.03f, 3.2e7f},
        // A sheared sequence: C = (1, 1, 2), a triclinic cell.
        {"sheared", 2.5, 2.5, 2.0, 120, 2,
         {{{1, 2}, {1.0 / 3, 2.0 / 3, 1}}, {{2, 1}, {2.0 / 3, 1.0 / 3, 1}}},
         {1, 2}, {}, "P -1", 1.5406, 80.7f, -0.02f, 850},
        // Three layer types with drifts: C = (0.35, -0.15, 3.1) in a
        // monoclinic-angled layer cell.
        {"drift", 3.1, 4.3, 2.2, 97.5, 3,
         {{{1, 2}, {0.1, 0.05, 1.0}}, {{2, 3}, {0.2, -0.3, 1.2}}, {{3, 1}, {0.05, 0.1, 0.9}}},
         {1, 2, 3}, {}, "P 1", 1.5406, 70.45f, 0.0f, 5.0e4f},
        // A given cell and group, no sequence.
        {"fcc", 1, 1, 1, 90, 1, {}, {}, {3.52f, 3.52f, 3.52f, 90, 90, 90}, "F m -3 m", 1.5406,
         140.1f, 0.012f, 99},
        {"monoclinic", 1, 1, 1, 90, 1, {}, {}, {5.1f, 8.9f, 7.2f, 90, 100, 90}, "P 21/c", 1.5406,
         60.13f, -0.05f, 2.5e6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
        layer_cell(c.a, c.b, c.c, c.gamma, c.types);
        for (const auto& [ij, r] : c.vectors) vector_from_to(ij[0], ij[1], r);
        if (c.sequence.empty())
            given_cell(c.given);
        else
            average_sequence(c.sequence);
        group(c.group);
        stack_model().lambda = c.lambda;
        stack_model().lambda2 = c.lambda;
        stack_input().zero_shift = c.zero;
        run_settings().th2_range_deg = {5.0f, c.th2_max, 0.05f};
        run_settings().experimental.excluded_regions = {{30.0f, 31.0f}};
        const int n = static_cast<int>((c.th2_max - 5.0f) / 0.05f) + 1;
        const float peak = c.peak;
        auto p = pattern(
            n, 5.0f, 0.05f,
            [peak](float x) { return peak * (0.1f + 0.9f * std::exp(-0.5f * std::pow((x - 40.0f) / 0.4f, 2.0f))); },
            [peak](float x) { return peak * (0.1f + 0.85f * std::exp(-0.5f * std::pow((x - 40.02f) / 0.42f, 2.0f))); },
            [peak](float x) { return peak * (0.09f + 0.0001f * x); }, peak * 0.09f);
        const fs::path base = fs::path(out) / c.name;
        bool ok = false;
        write(p, &ok, base.string() + ".prf");
        ASSERT_TRUE(ok);
        std::ofstream pat(base.string() + ".pattern");
        char buf[160];
        for (int i = 0; i < n; ++i) {
            const auto s = static_cast<std::size_t>(i);
            std::snprintf(buf, sizeof buf, "%.9g %.9g %.9g %.9g\n", p.x[s], p.y[s], p.y_calc[s], p.background[s]);
            pat << buf;
        }
        std::ofstream cs(base.string() + ".case");
        cs.precision(17);
        cs << "layer_cell = " << c.a << ' ' << c.b << ' ' << c.c << ' ' << c.gamma << '\n';
        for (const auto& [ij, r] : c.vectors)
            cs << "vector = " << ij[0] << ' ' << ij[1] << ' ' << r[0] << ' ' << r[1] << ' ' << r[2] << '\n';
        cs << "sequence =";
        for (int t : c.sequence) cs << ' ' << t;
        cs << '\n';
        cs << "given_cell =";
        if (c.sequence.empty())
            for (float v : c.given) cs << ' ' << v;
        cs << '\n';
        cs << "group = " << c.group << '\n';
        cs << "lambda = " << c.lambda << '\n';
        cs << "th2_max = " << c.th2_max << '\n';
        cs << "zero = " << c.zero << '\n';
        cs << "ymin = " << p.ymin << '\n';
        cs << "excluded = 30 31\n";
        for (const auto& l : console) cs << "console = " << l << '\n';
    }
}

}  // namespace
}  // namespace kestrel::stackfit
