// SPDX-License-Identifier: GPL-3.0-or-later
// The CALCULATION section (every keyword, the POWDER and SADP checks in their
// order, the point counts and their limit, the completion rules), the
// numbering of refinement codes, and the list of refinable items built from
// the numbered codes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "refinable.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {
namespace {

class Input_Test : public ::testing::Test {
  protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
    }
    void TearDown() override { stack_model().console_capture = nullptr; }

    // A CALCULATION section of the given lines (its keyword on line 1), with
    // no EXPERIMENTAL section after it.
    void calculation(const std::vector<std::string>& lines) {
        Input_Reader& r = input_reader();
        r.file_lines.clear();
        r.file_lines.push_back(padded("CALCULATION"));
        for (const std::string& line : lines) r.file_lines.push_back(padded(line));
        r.line_count = static_cast<int>(r.file_lines.size());
        r.section_line.fill(0);
        r.section_line[Sec_Calculation] = 1;
    }
    static std::string padded(std::string line) {
        line.resize(Input_Line_Length, ' ');
        return line;
    }
    bool read() {
        bool ok = false;
        Read_Calculation(ok);
        return ok;
    }

    std::vector<std::string> console;
};

// ---- CALCULATION ---------------------------------------------------------------

using Calculation_Tests = Input_Test;

constexpr double deg = std::numbers::pi / 180;

struct Calculation_Case {
    const char* what;
    std::vector<std::string> lines;
    bool ok;
    std::string error;                 // the reader's message; empty when none is set
    std::vector<std::string> console;  // every console line
};

// One row per behaviour: the lines of the section, the outcome, the reader's
// message and the console. Values set are checked in the tests below.
const Calculation_Case calculation_cases[] = {
    {"powder",
     {"SIMULATION", "POWDER 5 90 0.02"},
     true,
     "",
     {" => 2Theta max, 2Theta min, stepsize:  90.00   5.00   0.02"}},
    {"keywords in lower case",
     {"simulation", "powder 5 90 0.02"},
     true,
     "",
     {" => 2Theta max, 2Theta min, stepsize:  90.00   5.00   0.02"}},
    {"comments, blanks and unknown keywords",
     {"! SIMULATION", "", "{ POWDER", "FOO 1", "SIMULATION", "POWDER 5 90 0.02"},
     true,
     "",
     {" => WARNING! Unknown keyword: FOO (line 5): the line is passed over",
      " => 2Theta max, 2Theta min, stepsize:  90.00   5.00   0.02"}},
    {"SCALEF before the range",
     {"SIMULATION", "POWDER SCALEF 2 5 90 0.02"},
     false,
     "ERROR reading 2theta ranges",
     {}},
    {"two numbers", {"SIMULATION", "POWDER 5 90"}, false, "ERROR reading 2theta ranges", {}},
    // A background or scale written that does not read is refused: only one
    // left out takes its default (100, 1).
    {"BCKG_LEVEL 5.0.0",
     {"SIMULATION", "POWDER 5 90 0.02 BCKG_LEVEL 5.0.0 SCALEF 2"},
     false,
     "ERROR reading the BCKG_LEVEL value of POWDER",
     {}},
    {"SCALEF 2O", {"SIMULATION", "POWDER 5 90 0.02 SCALEF 2O"}, false, "ERROR reading the SCALEF value of POWDER", {}},
    {"SCALEF 1e39", {"SIMULATION", "POWDER 5 90 0.02 SCALEF 1e39"}, false, "ERROR reading the SCALEF value of POWDER", {}},
    {"BCKG_LEVEL nan", {"SIMULATION", "POWDER 5 90 0.02 BCKG_LEVEL nan"}, false,
     "ERROR reading the BCKG_LEVEL value of POWDER", {}},
    // The POWDER checks in their order: each row also breaks a later check.
    {"min negative first",
     {"SIMULATION", "POWDER -1 -1 0"},
     false,
     "",
     {" => ERROR: 2theta min is negative."}},
    {"min 180 before max",
     {"SIMULATION", "POWDER 180 200 0"},
     false,
     "",
     {" => ERROR: 2theta min exceeds 180 degrees."}},
    {"max zero",
     {"SIMULATION", "POWDER 5 0 0"},
     false,
     "",
     {" => ERROR: Negative (or zero) value for 2theta max."}},
    {"max above 180 before the step",
     {"SIMULATION", "POWDER 5 181 0"},
     false,
     "",
     {" => ERROR: 2theta max exceeds 180 degrees."}},
    {"step zero before the order",
     {"SIMULATION", "POWDER 90 5 0"},
     false,
     "",
     {" => ERROR: Negative (or zero) value for 2theta increment."}},
    {"step negative",
     {"SIMULATION", "POWDER 5 90 -0.1"},
     false,
     "",
     {" => ERROR: Negative (or zero) value for 2theta increment."}},
    {"max below min",
     {"SIMULATION", "POWDER 90 5 10"},
     false,
     "",
     {" => ERROR: 2theta min is larger than 2theta max."}},
    {"max equal to min",
     {"SIMULATION", "POWDER 5 5 0.02"},
     false,
     "",
     {" => ERROR: 2theta min is larger than 2theta max."}},
    {"step above the range",
     {"SIMULATION", "POWDER 5 6 2"},
     false,
     "",
     {" => ERROR: 2theta increment is larger than 2theta max - 2theta min."}},
    // 20 / 0.0001 + 1 = 200001 points: the engine's capacity, accepted.
    {"200001 points",
     {"SIMULATION", "POWDER 0 20 0.0001"},
     true,
     "",
     {" => 2Theta max, 2Theta min, stepsize:  20.00   0.00   0.00"}},
    // 20.0001 / 0.0001 + 1 = 200002 points: one too many.
    {"200002 points",
     {"SIMULATION", "POWDER 0 20.0001 0.0001"},
     false,
     "",
     {" => ERROR: The 2theta range gives more than 200001 points, the most the engine can "
      "calculate."}},
    {"streak alone", {"STREAK 1 0 0 0 6 0.01"}, true, "", {}},
    {"streak, five numbers", {"STREAK 1 0 0 0 6"}, false, "ERROR reading STREAK information", {}},
    {"streak, l not an integer",
     {"STREAK 1 0 0 0.5 6 0.01"},
     false,
     "ERROR reading STREAK information",
     {}},
    {"streak step zero",
     {"STREAK 1 0 0 0 6 0"},
     false,
     "ERROR in STREAK information: the l step must not be zero",
     {}},
    {"streak step of the wrong sign",
     {"STREAK 1 0 0 0 6 -0.01"},
     false,
     "ERROR in STREAK information: the l step must have the sign of last l - first l",
     {}},
    {"streak downwards", {"STREAK 1 1 0 6 0 -0.01"}, true, "", {}},
    // 6 / 0.00001 + 1 = 600001 points.
    {"streak too long",
     {"STREAK 1 0 0 0 6 0.00001"},
     false,
     "ERROR in STREAK information: the l range gives more than 200001 points, the most the engine "
     "can calculate",
     {}},
    {"sadp", {"SIMULATION", "SADP 1 6 0 5"}, true, "", {}},
    {"sadp, three numbers",
     {"SIMULATION", "SADP 1 6 0"},
     false,
     "ERROR reading SADP parameters",
     {}},
    {"sadp plane 5",
     {"SIMULATION", "SADP 5 6 0 5"},
     false,
     "",
     {" => ERROR: Illegal reciprocal plane choice"}},
    {"sadp plane 0",
     {"SIMULATION", "SADP 0 6 1 5"},
     false,
     "",
     {" => ERROR: Illegal reciprocal plane choice"}},
    {"sadp scaling 2",
     {"SIMULATION", "SADP 4 6 2 5"},
     false,
     "",
     {" => ERROR: Illegal intensity scaling type."}},
    {"sadp brightness 0",
     {"SIMULATION", "SADP 2 6 1 0"},
     false,
     "",
     {" => ERROR: Illegal value for brightness. Must be positive"}},
    {"empty section", {}, false, "ERROR:  calculation parameters missing!", {}},
    {"simulation alone",
     {"SIMULATION", "REPLACE_FILES"},
     false,
     "ERROR:  calculation parameters missing!",
     {}},
    {"powder without simulation",
     {"POWDER 5 90 0.02"},
     false,
     "ERROR:  calculation parameters missing!",
     {" => 2Theta max, 2Theta min, stepsize:  90.00   5.00   0.02"}},
    {"lma block", {"LMA", "CORRMAX 40", "MAXFUN 200", "TOL 0.001", "NPRINT 2"}, true, "", {}},
    {"nprint before tol",
     {"LMA", "CORRMAX 40", "MAXFUN 200", "NPRINT 2", "TOL 0.001"},
     false,
     "ERROR:  calculation parameters missing!",
     {}},
    {"lma without nprint",
     {"LMA", "CORRMAX 40", "MAXFUN 200", "TOL 0.001"},
     false,
     "ERROR:  calculation parameters missing!",
     {}},
    {"corrmax unreadable", {"LMA", "CORRMAX x"}, false, "ERROR reading corrmax", {}},
    {"maxfun not an integer", {"LMA", "MAXFUN 2.5"}, false, "ERROR reading maxfun", {}},
    {"tol unreadable", {"LMA", "TOL"}, false, "ERROR reading tolerance", {}},
    {"nprint unreadable", {"LMA", "NPRINT ?"}, false, "ERROR reading nprint", {}},
    {"local optimizer block",
     {"LOCAL_OPTIMIZER simplex", "MXFUN 100", "EPS 0.01", "IOUT 1", "ACC 0.001"},
     true,
     "",
     {}},
    {"local optimizer without acc",
     {"LOCAL_OPTIMIZER simplex", "MXFUN 100", "EPS 0.01", "IOUT 1"},
     false,
     "ERROR:  calculation parameters missing!",
     {}},
    {"local optimizer without a word",
     {"LOCAL_OPTIMIZER"},
     false,
     "ERROR reading optimization method",
     {}},
    {"mxfun unreadable",
     {"MXFUN x"},
     false,
     "ERROR reading max no of function evaluations. Recommended 20 * no of parameters to refine",
     {}},
    {"eps unreadable", {"EPS x"}, false, "ERROR reading stopping criterion", {}},
    {"iout unreadable", {"IOUT x"}, false, "ERROR reading creation of output file instruction", {}},
    {"acc unreadable", {"ACC x"}, false, "ERROR reading stopping accuracy", {}},
};

TEST_F(Calculation_Tests, OutcomesAndMessages) {
    for (const Calculation_Case& c : calculation_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        calculation(c.lines);
        EXPECT_EQ(read(), c.ok);
        EXPECT_EQ(input_reader().read_error, !c.error.empty());
        EXPECT_EQ(input_reader().read_error_message, c.error);
        EXPECT_EQ(console, c.console);
    }
}

// A value of a line that does not read names the line (the section's
// keyword is line 1); what is missing from the whole section names none.
TEST_F(Calculation_Tests, RefusalsNameTheirLine) {
    const struct {
        std::vector<std::string> lines;
        int line;
    } cases[] = {
        {{"SIMULATION", "POWDER 5 90 0.02 BCKG_LEVEL 5.0.0 SCALEF 2"}, 3},
        {{"SIMULATION", "! a comment", "POWDER 5 90 0.02 SCALEF 2O"}, 4},
        {{"SIMULATION", "POWDER 5 9O 0.02"}, 3},
        {{"STREAK 1 0 0 0 6"}, 2},
        {{"LMA", "CORRMAX x"}, 3},
        {{"SIMULATION", "REPLACE_FILES"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.back());
        SetUp();
        calculation(c.lines);
        EXPECT_FALSE(read());
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(input_reader().failed_line, c.line);
    }
}

// 5 to 90 degrees in 0.02 steps: (90 - 5) / 0.02 + 1 = 4251 points; the
// engine gets radians and half the step.
TEST_F(Calculation_Tests, PowderRangeReachesTheEngine) {
    calculation({"SIMULATION", "POWDER 5 90 0.02"});
    ASSERT_TRUE(read());
    const Stack_Model& m = stack_model();
    EXPECT_EQ(m.spectrum_points, 4251);
    EXPECT_NEAR(m.th2_min, 5 * deg, 1e-15);
    EXPECT_NEAR(m.th2_max, 90 * deg, 1e-15);
    EXPECT_NEAR(m.d_theta, 0.01 * deg, 1e-17);
    EXPECT_EQ(run_settings().run_mode, 0);
    EXPECT_EQ(run_settings().calc_type, 3);
    EXPECT_EQ(run_settings().th2_range_deg, (std::array<float, 3>{5.0f, 90.0f, 0.02f}));
    EXPECT_EQ(stack_input().Scale_Factor, 1.0f);
    EXPECT_EQ(stack_input().bckg_level, 100.0f);
}

// 2theta max 180 runs to 179.9999: (179.9999 - 170) / 0.01 + 1 = 1000.99,
// rounded 1001 points.
TEST_F(Calculation_Tests, PowderMaximumOf180IsLowered) {
    calculation({"SIMULATION", "POWDER 170 180 0.01"});
    ASSERT_TRUE(read());
    EXPECT_EQ(run_settings().th2_range_deg[1], static_cast<float>(179.9999));
    EXPECT_NEAR(stack_model().th2_max, 179.9999 * deg, 1e-15);
    EXPECT_EQ(stack_model().spectrum_points, 1001);
    EXPECT_EQ(
        console,
        (std::vector<std::string>{" => 2Theta max, 2Theta min, stepsize: 180.00 170.00   0.01"}));
}

struct Powder_Options_Case {
    const char* line;
    float bckg_level, scale;
};

// Background and scale: each word anywhere after the range, the scale word
// cutting the range text; a word with no value after it gives 100 and 1 (one
// that does not read is refused, above); an absent BCKG_LEVEL keeps the level
// (7 here), an absent SCALEF gives 1.
TEST_F(Calculation_Tests, PowderBackgroundAndScale) {
    const Powder_Options_Case cases[] = {
        {"POWDER 5 90 0.02", 7.0f, 1.0f},
        {"POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF 2.5", 50.0f, 2.5f},
        {"POWDER 5 90 0.02 SCALEF 2.5 BCKG_LEVEL 50", 50.0f, 2.5f},
        {"POWDER 5 90 0.02 bckg_level 50, scalef 3", 50.0f, 3.0f},
        {"POWDER 5 90 0.02 SCALEF 2.5 BCKG_LEVEL", 100.0f, 2.5f},
        {"POWDER 5 90 0.02 BCKG_LEVEL 50 SCALEF", 50.0f, 1.0f},
    };
    for (const Powder_Options_Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        stack_input().bckg_level = 7.0f;
        stack_input().Scale_Factor = 9.0f;
        calculation({"SIMULATION", c.line});
        ASSERT_TRUE(read());
        EXPECT_EQ(stack_input().bckg_level, c.bckg_level);
        EXPECT_EQ(stack_input().Scale_Factor, c.scale);
        EXPECT_EQ(stack_model().spectrum_points, 4251);
    }
}

// The later POWDER line wins: (20 - 10) / 0.5 + 1 = 21 points; a later SADP
// line leaves the calculation kind at 4.
TEST_F(Calculation_Tests, LaterLinesWin) {
    calculation({"SIMULATION", "POWDER 5 90 0.02", "POWDER 10 20 0.5"});
    ASSERT_TRUE(read());
    EXPECT_EQ(stack_model().spectrum_points, 21);
    SetUp();
    calculation({"SIMULATION", "POWDER 5 90 0.02", "SADP 1 6 0 5"});
    ASSERT_TRUE(read());
    EXPECT_EQ(run_settings().calc_type, 4);
}

// 0 to 6 in steps of 0.01: 6 / 0.01 + 1 = 601 points; downwards the same.
TEST_F(Calculation_Tests, StreakValues) {
    struct Case {
        const char* line;
        int adapt, h, k, l0, l1;
        double dl;
        int points;
    };
    const Case cases[] = {
        {"STREAK 1 0 0 0 6 0.01", 1, 0, 0, 0, 6, 0.01, 601},
        {"streak 0 1 -1 6 0 -0.01", 0, 1, -1, 6, 0, -0.01, 601},
        // 2 / 0.00001 + 1 = 200001: the limit itself.
        {"STREAK 1 0 0 0 2 0.00001", 1, 0, 0, 0, 2, 0.00001, 200001},
        // l0 = l1: one point (the engine reports the empty streak).
        {"STREAK 1 0 0 3 3 0.5", 1, 0, 0, 3, 3, 0.5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        calculation({c.line, "UNBROADEN"});
        ASSERT_TRUE(read());
        const Stack_Model& m = stack_model();
        EXPECT_EQ(run_settings().calc_type, 1);
        EXPECT_TRUE(run_settings().unbroaden);
        EXPECT_EQ(m.adapt_quad, c.adapt);
        EXPECT_EQ(m.h_streak, c.h);
        EXPECT_EQ(m.k_streak, c.k);
        EXPECT_EQ(m.l0_streak, c.l0);
        EXPECT_EQ(m.l1_streak, c.l1);
        EXPECT_EQ(m.dl_streak, c.dl);
        EXPECT_EQ(m.spectrum_points, c.points);
    }
}

TEST_F(Calculation_Tests, SadpValuesAndFlags) {
    calculation({"REPLACE_FILES", "SIMULATION", "SADP 3 6.5 1 2.5"});
    ASSERT_TRUE(read());
    const Stack_Model& m = stack_model();
    EXPECT_EQ(run_settings().calc_type, 4);
    EXPECT_TRUE(run_settings().replace_files);
    EXPECT_FALSE(run_settings().unbroaden);
    EXPECT_EQ(m.i_plane, 3);
    EXPECT_EQ(m.l_upper, 6.5);
    EXPECT_EQ(m.loglin, 1);
    EXPECT_EQ(m.brightness, 2.5);
}

// LMA resets the fit conditions (correlation threshold 50, tolerance 1e-5,
// all else 0 except the print interval); the later lines set theirs.
TEST_F(Calculation_Tests, LmaBlock) {
    optim::Fit_Conditions& fit = run_settings().fit_conditions;
    fit.max_cycles = 99;
    fit.limit_changes = true;
    fit.free_count = 5;
    calculation({"NPRINT 3", "LMA", "STREAK 1 0 0 0 6 0.01"});
    ASSERT_TRUE(read());
    EXPECT_EQ(run_settings().run_mode, 4);
    EXPECT_EQ(fit.corr_threshold, 50);
    EXPECT_EQ(fit.tolerance, 1.0E-5f);
    EXPECT_EQ(fit.print_interval, 3);
    EXPECT_EQ(fit.max_cycles, 0);
    EXPECT_EQ(fit.free_count, 0);
    EXPECT_FALSE(fit.limit_changes);

    // A CORRMAX before LMA counts for the block but its value is reset.
    SetUp();
    calculation({"CORRMAX 40", "LMA", "MAXFUN 200", "TOL 0.001", "NPRINT 2"});
    ASSERT_TRUE(read());
    EXPECT_EQ(run_settings().fit_conditions.corr_threshold, 50);
    EXPECT_EQ(run_settings().fit_conditions.max_cycles, 200);
    EXPECT_EQ(run_settings().fit_conditions.tolerance, 0.001f);
    EXPECT_EQ(run_settings().fit_conditions.print_interval, 2);
}

TEST_F(Calculation_Tests, LocalOptimizerSettings) {
    calculation({"LOCAL_OPTIMIZER simplex", "MXFUN 100", "EPS 0.01", "IOUT 1", "ACC 0.001"});
    ASSERT_TRUE(read());
    const Local_Opt_Settings& opt = run_settings().local_opt;
    EXPECT_EQ(run_settings().run_mode, 3);
    EXPECT_EQ(opt.method, "SIMPLEX             ");
    EXPECT_EQ(opt.MXFUN, 100);
    EXPECT_EQ(opt.EPS, 0.01f);
    EXPECT_EQ(opt.IOUT, 1);
    EXPECT_EQ(opt.ACC, 0.001f);
}

// The section ends before the EXPERIMENTAL keyword line.
TEST_F(Calculation_Tests, SectionEndsAtExperimental) {
    calculation({"SIMULATION", "EXPERIMENTAL", "POWDER 5 90 0.02"});
    input_reader().section_line[Sec_Experimental] = 3;
    EXPECT_FALSE(read());
    EXPECT_EQ(input_reader().read_error_message, "ERROR:  calculation parameters missing!");
}

// ---- Code numbering ----------------------------------------------------------------

using Numbering_Tests = Input_Test;

struct Numbering_Case {
    const char* what;
    std::vector<float> codes;  // written codes, in global slots 1, 2, ...
    int highest;               // result of decoding
    std::vector<int> numbers;  // parameter numbers after numbering
    std::vector<float> mults;  // multipliers after numbering
    int count;
};

const Numbering_Case numbering_cases[] = {
    {"11, 21, -21.5", {11, 21, -21.5f}, 2, {1, 2, 2}, {1, 1, -1.5f}, 2},
    // Number 2 unused: 3 moves down to 2.
    {"31 and 11", {31, 11}, 3, {2, 1}, {1, 1}, 2},
    {"11 and 1", {11, 1}, 1, {1, 2}, {1, 1}, 2},
    // The code without a number takes the free 1; 3 moves down to 2.
    {"31 and 1", {31, 1}, 3, {2, 1}, {1, 1}, 2},
    // |m| > 1.001 loses 1; 0.5 keeps its multiplier; 0.0005 stays fixed.
    {"2.5", {2.5f}, 0, {1}, {1.5f}, 1},
    {"-2.5", {-2.5f}, 0, {1}, {-1.5f}, 1},
    {"0.5", {0.5f}, 0, {1}, {0.5f}, 1},
    {"1.0005 keeps its multiplier", {1.0005f}, 0, {1}, {1.0005f}, 1},
    {"0.0005", {0.0005f}, 0, {0}, {0.0005f}, 0},
    {"all 0", {0, 0, 0}, 0, {0, 0, 0}, {0, 0, 0}, 0},
    // Free 1..4: the two automatic codes take 1 and 2, then 5 moves to 3.
    {"51, 1, 1", {51, 1, 1}, 5, {3, 1, 2}, {1, 1, 1}, 3},
    // Free 1, 3, 5: none taken, 6 moves to 1, 5 is free, 4 moves to 3.
    {"21, 41, 61", {21, 41, 61}, 6, {2, 3, 1}, {1, 1, 1}, 3},
    // 300 is the highest number a code may carry; closed up to 1.
    {"3001", {3001}, 300, {1}, {1}, 1},
    // More automatic codes than free numbers: N + 1, N + 2 after the free 1.
    {"21, 1, 1, 1", {21, 1, 1, 1}, 2, {2, 1, 3, 4}, {1, 1, 1, 1}, 4},
};

TEST_F(Numbering_Tests, DecodeAndNumber) {
    for (const Numbering_Case& c : numbering_cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Refinement_Tables& t = refinement_tables();
        t.global_count = static_cast<int>(c.codes.size());
        for (std::size_t k = 0; k < c.codes.size(); ++k) t.global_code[k] = c.codes[k];
        int highest = -1;
        EXPECT_EQ(Decode_Refinement_Codes(highest), c.highest);
        EXPECT_EQ(highest, c.highest);
        EXPECT_FALSE(input_reader().read_error);
        int count = highest;
        Number_Refinement_Codes(count);
        EXPECT_EQ(count, c.count);
        for (std::size_t k = 0; k < c.codes.size(); ++k) {
            EXPECT_EQ(t.global_param[k], c.numbers[k]) << "code " << k + 1;
            EXPECT_FLOAT_EQ(t.global_code[k], c.mults[k]) << "code " << k + 1;
        }
    }
}

// Automatic numbers follow the tables' order: global slots, then atoms, then
// transitions; entries beyond the counts in use are not numbered.
TEST_F(Numbering_Tests, TablesInOrder) {
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.n_types = 2;
    in.n_actual = 1;
    in.atom_count[0] = 1;
    t.global_count = 1;
    t.trans_code[1][0][0] = 1;  // alpha of 2 -> 1
    t.atom_code[0][0][2] = 1;   // z of atom 1
    t.global_code[0] = 1;       // scale
    t.global_code[1] = 1;       // slot 2, not in use
    t.atom_code[0][1][0] = 1;   // atom 2, beyond the count
    t.trans_code[2][0][0] = 1;  // layer type 3, beyond n_types
    int highest = 0;
    Decode_Refinement_Codes(highest);
    int count = highest;
    Number_Refinement_Codes(count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(t.global_param[0], 1);
    EXPECT_EQ(t.atom_param[0][0][2], 2);
    EXPECT_EQ(t.trans_param[1][0][0], 3);
    EXPECT_EQ(t.global_param[1], 0);
    EXPECT_EQ(t.atom_param[0][1][0], 0);
    EXPECT_EQ(t.trans_param[2][0][0], 0);
}

// A number above the 300 parameters of the list is refused (it would not
// fit the list, and above 32767 not even the 16-bit number).
TEST_F(Numbering_Tests, NumberAboveTheListIsRefused) {
    for (float code : {3011.0f, -3010.0f, 1.0e9f}) {
        SCOPED_TRACE(code);
        SetUp();
        refinement_tables().global_count = 2;
        refinement_tables().global_code[0] = 11;
        refinement_tables().global_code[1] = code;
        int highest = -1;
        EXPECT_EQ(Decode_Refinement_Codes(highest), 0);
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(input_reader().read_error_message,
                  "ERROR: a refinement code asks for a parameter number above 300, the most that "
                  "can be refined");
    }
}

// ---- The list of refinable items ---------------------------------------------------

using Refinable_Tests = Input_Test;

std::string name20(std::string name) {
    name.resize(20, ' ');
    return name;
}

// Codes 11 on cell_a and cell_b: two items of parameter 1, multiplier 1
// each; the parameter takes the last item's value.
TEST_F(Refinable_Tests, CellEdgesShareOneParameter) {
    Refinement_Tables& t = refinement_tables();
    t.global_count = 17;
    t.global_value[10] = 3.1f;
    t.global_value[11] = 3.2f;
    t.global_code[10] = 11;
    t.global_code[11] = 11;
    int count = 0;
    Decode_Refinement_Codes(count);
    Number_Refinement_Codes(count);
    ASSERT_TRUE(Set_Refinable(count));
    const Stack_Input& in = stack_input();
    ASSERT_EQ(in.n_items, 2);
    EXPECT_EQ(refinement_list().item_name[0], name20("cell_a"));
    EXPECT_EQ(refinement_list().item_name[1], name20("cell_b"));
    EXPECT_EQ(in.item_param[0], 1);
    EXPECT_EQ(in.item_param[1], 1);
    EXPECT_EQ(in.item_mult[0], 1.0f);
    EXPECT_EQ(in.item_mult[1], 1.0f);
    EXPECT_EQ(in.item_value[0], 3.1f);
    EXPECT_EQ(in.param_value[0], 3.2f);
}

// x of atom 1 (parameter 2) and alpha of 1 -> 2 (parameter 1): alpha0102
// first, then pos_x0101; every global slot name and the two-digit numbers.
TEST_F(Refinable_Tests, NamesAndOrder) {
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.n_types = 2;
    in.n_actual = 1;
    in.atom_count[0] = 1;
    t.atom_code[0][0][0] = 21;
    t.atom_value[0][0][0] = 0.25f;
    t.trans_code[0][1][0] = 11;
    t.trans_value[0][1][0] = 0.3f;
    int count = 0;
    Decode_Refinement_Codes(count);
    Number_Refinement_Codes(count);
    ASSERT_TRUE(Set_Refinable(count));
    ASSERT_EQ(in.n_items, 2);
    EXPECT_EQ(refinement_list().item_name[0], name20("alpha0102"));
    EXPECT_EQ(refinement_list().item_name[1], name20("pos_x0101"));
    EXPECT_EQ(in.param_value[0], 0.3f);
    EXPECT_EQ(in.param_value[1], 0.25f);
}

// One parameter per value of every kind: the names in the list's order.
TEST_F(Refinable_Tests, EveryName) {
    Stack_Input& in = stack_input();
    Refinement_Tables& t = refinement_tables();
    in.n_types = 2;
    in.n_actual = 2;
    in.atom_count[1] = 12;
    in.n_cheb = 3;
    in.n_bgr_patterns = 2;
    t.global_count = 17 + 3 + 2;
    std::vector<std::string> expected = {"Scale_Factor",
                                         "zero_shift",
                                         "sycos",
                                         "sysin",
                                         "U",
                                         "V",
                                         "W",
                                         "x",
                                         "Dg",
                                         "Dl",
                                         "cell_a",
                                         "cell_b",
                                         "cell_c",
                                         "cell_gamma",
                                         "diameter_a",
                                         "diameter_b",
                                         "num_layers",
                                         "ChebCoeff_01",
                                         "ChebCoeff_02",
                                         "ChebCoeff_03",
                                         "Bkg_Scale_01",
                                         "Bkg_Scale_02"};
    for (int m = 0; m < t.global_count; ++m) t.global_code[m] = 1;
    for (int k = 0; k < 5; ++k) t.atom_code[1][11][k] = 1;  // atom 12 of layer type 2
    for (const char* n : {"pos_x1202", "pos_y1202", "pos_z1202", "Biso1202", "Occ1202"})
        expected.push_back(n);
    for (int k = 0; k < 10; ++k) t.trans_code[1][0][k] = 1;  // 2 -> 1
    for (const char* n : {"alpha0201", "tx0201", "ty0201", "tz0201", "FW_110201", "FW_220201",
                          "FW_330201", "FW_120201", "FW_310201", "FW_230201"})
        expected.push_back(n);
    int count = 0;
    Decode_Refinement_Codes(count);
    Number_Refinement_Codes(count);
    EXPECT_EQ(count, static_cast<int>(expected.size()));
    ASSERT_TRUE(Set_Refinable(count));
    ASSERT_EQ(in.n_items, static_cast<int>(expected.size()));
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(refinement_list().item_name[k], name20(expected[k])) << k;
        EXPECT_EQ(in.item_param[k], static_cast<int>(k) + 1);
    }
}

TEST_F(Refinable_Tests, NoCodesNoItems) {
    stack_input().n_types = 1;
    stack_input().n_actual = 1;
    stack_input().atom_count[0] = 3;
    int count = 0;
    Decode_Refinement_Codes(count);
    Number_Refinement_Codes(count);
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(Set_Refinable(count));
    EXPECT_EQ(stack_input().n_items, 0);
    EXPECT_EQ(refinement_list().item_name[0], name20(""));
}

// Atom 99 can be named, atom 100 cannot: refused rather than misnamed.
TEST_F(Refinable_Tests, AtomNumbersAboveNinetyNine) {
    for (int atom : {99, 100}) {
        SCOPED_TRACE(atom);
        SetUp();
        stack_input().n_types = 1;
        stack_input().n_actual = 1;
        stack_input().atom_count[0] = atom;
        refinement_tables().atom_code[0][atom - 1][1] = 11;
        int count = 0;
        Decode_Refinement_Codes(count);
        Number_Refinement_Codes(count);
        if (atom == 99) {
            ASSERT_TRUE(Set_Refinable(count));
            EXPECT_EQ(refinement_list().item_name[0], name20("pos_y9901"));
        } else {
            EXPECT_FALSE(Set_Refinable(count));
            EXPECT_EQ(input_reader().read_error_message,
                      "ERROR: atom 100 of layer type 1 carries a refinement code; only atoms 1 to "
                      "99 of a layer can "
                      "be refined");
            EXPECT_EQ(stack_input().n_items, 0);
        }
    }
}

// 60 atoms with five codes each fill the 300 items; 61 atoms are refused.
TEST_F(Refinable_Tests, ThreeHundredItems) {
    for (int atoms : {60, 61}) {
        SCOPED_TRACE(atoms);
        SetUp();
        stack_input().n_types = 1;
        stack_input().n_actual = 1;
        stack_input().atom_count[0] = atoms;
        for (int f = 0; f < atoms; ++f)
            for (int k = 0; k < 5; ++k) refinement_tables().atom_code[0][f][k] = 11;
        int count = 0;
        Decode_Refinement_Codes(count);
        Number_Refinement_Codes(count);
        EXPECT_EQ(count, 1);
        if (atoms == 60) {
            ASSERT_TRUE(Set_Refinable(count));
            EXPECT_EQ(stack_input().n_items, 300);
            EXPECT_EQ(refinement_list().item_name[299], name20("Occ6001"));
        } else {
            EXPECT_FALSE(Set_Refinable(count));
            EXPECT_EQ(input_reader().read_error_message,
                      "ERROR: 305 refinable items; at most 300 values can be refined");
        }
    }
}

}  // namespace
}  // namespace kestrel::stackfit
