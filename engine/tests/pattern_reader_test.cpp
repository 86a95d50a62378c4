// SPDX-License-Identifier: GPL-3.0-or-later
// The observed-pattern reader: fixtures written from known arrays by
// tools/engine/observed_patterns.py (numpy, scipy's natural cubic spline for
// the resampling) read back equal; the frame's rules (consecutive patterns
// from one file, data reduction, the point limit, the extra abscissa) and
// the edge cases of the layouts in tables with hand-derived values.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::Scratch_Dir;

const std::string data_dir = std::string(KESTREL_ENGINE_TEST_DATA) + "/patterns/";

struct Expected_Pattern {
    int ins = 0, job = 2;
    float tolerance = 2e-6f;
    float range_min = 0.0f, range_max = 0.0f;
    std::map<std::string, double> value;
    std::vector<std::array<double, 4>> points;  // txv, y, var, iww
};

struct Expected_File {
    std::string data, ext = ".dat";
    std::vector<Expected_Pattern> patterns;
};

Expected_File load_expect(const std::string& name) {
    std::ifstream in(data_dir + name + ".expect");
    Expected_File e;
    std::string line;
    Expected_Pattern* p = nullptr;
    bool points = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string key;
        is >> key;
        if (key == "file") {
            is >> e.data;
        } else if (key == "ext") {
            is >> e.ext;
        } else if (key == "pattern") {
            e.patterns.emplace_back();
            p = &e.patterns.back();
            points = false;
            std::string w;
            while (is >> w) {
                if (w == "ins") is >> p->ins;
                else if (w == "job") is >> p->job;
                else if (w == "tolerance") is >> p->tolerance;
                else if (w == "range") is >> p->range_min >> p->range_max;
            }
        } else if (key == "points") {
            points = true;
        } else if (key == "end") {
            points = false;
        } else if (points) {
            std::array<double, 4> r{};
            std::istringstream ps(line);
            ps >> r[0] >> r[1] >> r[2] >> r[3];
            p->points.push_back(r);
        } else if (p) {
            is >> p->value[key];
        }
    }
    return e;
}

bool near(double a, double b, double rel) {
    return std::fabs(a - b) <= rel * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// A job of `patterns` patterns with MaxPOINT points whose data files are the
// given codes (extension ".dat").
std::unique_ptr<Engine_Job> pattern_job(int patterns, int max_points, const std::vector<std::string>& codes) {
    auto job = test::small_job(patterns, max_points);
    Allocate_Dynamic_Arrays(*job);
    for (int p = 0; p < patterns; ++p) {
        engine_session().files.Data_Codes[static_cast<std::size_t>(p)] = codes[static_cast<std::size_t>(p)];
        engine_session().files.Data_Extensions[static_cast<std::size_t>(p)] = ".dat";
    }
    return job;
}

std::string failure_text(const Pattern_Read_Failure& f) {
    std::string t = f.stop_text;
    for (const std::string& m : f.messages) t += "\n" + m;
    return t;
}

class Pattern_Fixture : public ::testing::TestWithParam<std::string> {};

TEST_P(Pattern_Fixture, ReadsBackTheKnownArrays) {
    Message_Capture capture;
    const Expected_File e = load_expect(GetParam());
    ASSERT_FALSE(e.patterns.empty()) << GetParam();
    const int N = static_cast<int>(e.patterns.size());
    auto job = pattern_job(N, 2000, std::vector<std::string>(static_cast<std::size_t>(N), data_dir + e.data));
    for (int p = 1; p <= N; ++p) engine_session().files.Data_Extensions[static_cast<std::size_t>(p - 1)] = e.ext;
    for (int p = 1; p <= N; ++p) {
        const Expected_Pattern& x = e.patterns[static_cast<std::size_t>(p - 1)];
        Pattern_Control& pc = job->state.r.pattern[static_cast<std::size_t>(p - 1)];
        pc.Ins = x.ins;
        pc.Job = x.job;
        pc.Range_Min = x.range_min;
        pc.Range_Max = x.range_max;
        Pattern_Read_Failure f;
        ASSERT_TRUE(Read_Pattern_Data_Checked(*job, p, f)) << GetParam() << ": " << failure_text(f);
        const double tol = x.tolerance;
        const auto& v = x.value;
        SCOPED_TRACE(GetParam() + " pattern " + std::to_string(p));
        EXPECT_EQ(pc.NPTS, static_cast<int>(v.at("npts")));
        ASSERT_EQ(static_cast<int>(x.points.size()), pc.NPTS);
        EXPECT_TRUE(near(pc.Thmin, v.at("thmin"), tol)) << pc.Thmin;
        EXPECT_TRUE(near(pc.Step, v.at("step"), tol)) << pc.Step;
        EXPECT_TRUE(near(pc.Thmax, v.at("thmax"), tol)) << pc.Thmax;
        EXPECT_TRUE(near(pc.Cnorm, v.at("cnorm"), tol)) << pc.Cnorm;
        EXPECT_TRUE(near(pc.Tsample, v.at("tsample"), tol)) << pc.Tsample;
        EXPECT_EQ(pc.Numor, static_cast<int>(v.at("numor")));
        EXPECT_EQ(job->pattern_reader.Bank_Number, static_cast<int>(v.at("bank")));
        EXPECT_EQ(pc.Constant_Step, static_cast<int>(v.at("constant_step")));
        EXPECT_TRUE(near(pc.Yobs_Max, v.at("yobs_max"), tol)) << pc.Yobs_Max;
        const std::int64_t c = p - 1;
        const float* TXV = job->arrays.TXV.column(c);
        const float* Y = job->arrays.Y.column(c);
        const float* VAR = job->arrays.VAR.column(c);
        const int* IWW = job->arrays.IWW.column(c);
        int bad = 0;
        for (int i = 0; i < pc.NPTS && bad < 5; ++i) {
            const auto& r = x.points[static_cast<std::size_t>(i)];
            const bool ok = near(TXV[i], r[0], tol) && near(Y[i], r[1], tol) && near(VAR[i], r[2], tol) &&
                            IWW[i] == static_cast<int>(r[3]);
            if (!ok) {
                ++bad;
                ADD_FAILURE() << "point " << i + 1 << ": " << TXV[i] << " " << Y[i] << " " << VAR[i] << " "
                              << IWW[i] << " expected " << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
            }
        }
        EXPECT_TRUE(near(TXV[pc.NPTS], v.at("txv_next"), tol)) << TXV[pc.NPTS];
        for (int i = 0; i < job->dims.MaxPOINT; ++i) ASSERT_EQ(job->arrays.YC.column(c)[i], 0.0f);
    }
    EXPECT_FALSE(core::unit_is_open(Data_Unit));
}

INSTANTIATE_TEST_SUITE_P(Layouts, Pattern_Fixture,
                         ::testing::Values("ins0_range", "ins0_banks", "ins1", "ins2", "ins3", "ins4", "ins_m4",
                                           "ins5_monitors", "ins5_sigmas", "ins6", "ins7", "ins8", "ins10_plain",
                                           "ins10_scaled", "ins10_resampled", "ins10_tof", "ins11", "isis_ralf",
                                           "isis_plain", "csv", "jcp", "uxd_cps", "uxd_counts", "gsas_cw",
                                           "gsas_ralf", "xrdml", "udf"));

// ---- Edge cases of the layouts, one table ---------------------------------

struct Edge_Case {
    const char* name;
    int ins;
    const char* text;
    int ste = 0;
    int max_points = 100;
    // Expected on success (npts > 0) or the failure text (stop and detail lines).
    int npts = 0;
    float thmin = 0.0f, step = 0.0f, thmax = 0.0f, tsample = 0.0f;
    const char* failure = "";
    std::vector<float> y = {};  // the first intensities expected
    const char* ext = ".dat";
};

std::string lines_of(int n, const char* what) {
    std::string s;
    for (int i = 0; i < n; ++i) s += what;
    return s;
}

const std::string twenty = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n";

std::vector<Edge_Case> edge_cases() {
    static const std::string seven_bad = lines_of(7, "bad line\n") + "1 1 3\n5 6 7\n";
    static const std::string eight_bad = lines_of(8, "bad line\n") + "1 1 3\n5 6 7\n";
    // Columns 5-41 hold 2 and 1000, 42-46 a TSAMP that is not looked for,
    // 47-90 the start 5000 and the step 4.
    static const std::string bank_file = "BANK" + std::string("    2    1000").append(24, ' ') + "TSAMP" +
                                         " 5000.0 4.0 295\n" + lines_of(100, "1 2 1 2 1 2 1 2 1 2\n");
    static const std::string m4_head = "OCT85title\n       1  10000.         0\n";
    static const std::string m4_offset = m4_head + "    10.0     1.0    10.0     1.0   100.0     0.0\n" +
                                         std::string(24, ' ') + "     10     100\n";
    static const std::string m4_divisor = m4_head + "    10.0     1.0    10.0     0.0   100.0     0.0\n";
    static const std::string blank_lines = "\n   \n! c\n# c\n1 1 3\n\n5\n\n6 7\n";
    return {
        // (10.04 - 10) / 0.1 = 0.4 (single precision 0.39999...), + 1.5 truncates to 1.
        {"rounding_10.04", 0, "10 0.1 10.04\n5\n", 0, 100, 1, 10.0f, 0.1f, 10.04f, 0.0f, "", {5}},
        // 0.6 + 1.5 = 2.1 truncates to 2.
        {"rounding_10.06", 0, "10 0.1 10.06\n5 6\n", 0, 100, 2, 10.0f, 0.1f, 10.06f, 0.0f, "", {5, 6}},
        // Seven unreadable lines are passed over, the eighth stops.
        {"seven_bad_lines", 0, seven_bad.c_str(), 0, 100, 3, 1.0f, 1.0f, 3.0f, 0.0f, "", {5, 6, 7}},
        {"eight_bad_lines", 0, eight_bad.c_str(), 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Eighth line that is no range line in "
         "file @ at line 8"},
        // Blank lines count as unreadable range lines; comments are skipped;
        // blank lines among the intensities are passed over.
        {"blank_and_comment_lines", 0, blank_lines.c_str(), 0, 100, 3, 1.0f, 1.0f, 3.0f, 0.0f, "", {5, 6, 7}},
        {"tsamp_on_range_line", 0, "1 1 2 TSAMP 295.5\n1 2\n", 0, 100, 2, 1, 1, 2, 295.5f, "", {1, 2}},
        {"tsamp_with_equals", 0, "1 1 2 TSAMP=295.5\n1 2\n", 0, 100, 2, 1, 1, 2, 0.0f, "", {1, 2}},
        // BANK line: 2 and 1000 in columns 5-41, 5000 and 4 in columns 47-90:
        // Thmax = 5000 + 999 * 4 = 8996; a TSAMP there is not looked for.
        {"bank_line", 0, bank_file.c_str(), 0, 2000, 1000, 5000.0f, 4.0f, 8996.0f, 0.0f, "", {1, 2, 1, 2}},
        {"no_range_line", 0, "! only comments\n", 0, 100, 0, 0, 0, 0, 0,
         " End of file *.DAT \n => No range or BANK line in file @ at line 1"},
        {"zero_step", 0, "10 0 20\n1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Zero or invalid step of the range line in "
         "file @ at line 1"},
        {"too_few_intensities", 0, "1 1 3\n1 2\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => End of file while reading the intensities "
         "in file @ at line 2"},
        {"bad_intensity", 0, "1 1 3\n1 x 2\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Unreadable the intensities in file @ at "
         "line 2"},
        // Exactly MaxPOINT points are accepted, one more stops.
        {"max_points", 0, "1 1 4\n1 2 3 4\n", 0, 4, 4, 1, 1, 4, 0, "", {1, 2, 3, 4}},
        {"max_points_plus_one", 0, "1 1 5\n1 2 3 4 5\n", 0, 4, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle    4 points,     5 points were input\n => Too many points in "
         "file @ at line 1"},
        // Ste 3 with 10 points from 10 by 0.1: points 1, 4, 7; Step 0.3, Thmax 10.6.
        {"ste_3", 0, "10 0.1 10.9\n1 2 3 4 5 6 7 8 9 10\n", 3, 100, 3, 10.0f, 0.3f, 10.6f, 0, "", {1, 4, 7}},
        {"ste_1", 0, "10 0.1 10.2\n1 2 3\n", 1, 100, 3, 10.0f, 0.1f, 10.2f, 0, "", {1, 2, 3}},
        {"ste_beyond_points", 0, "10 0.1 10.2\n1 2 3\n", 5, 100, 0, 0, 0, 0, 0,
         " Data-reduction factor Ste exceeds the number of points \n => Ste = 5 with 3 points read from file @"},
        {"invalid_instr_15", 15, "1 1 2\n1 2\n", 0, 100, 0, 0, 0, 0, 0, " Invalid INSTR parameter "},
        {"invalid_instr_-1", -1, "1 1 2\n1 2\n", 0, 100, 0, 0, 0, 0, 0, " Invalid INSTR parameter "},
        // Ins 1: counter number 0 or negative counts 1, a count 0 becomes 1.
        {"ins1_floors", 1, "1 1 3\n 0     0-1    10 2    10\n", 0, 100, 3, 1, 1, 3, 0, "", {1, 10, 10}},
        // Ins 3: a run number beyond 32 bits is refused.
        {"ins3_run_number_too_large", 3, "    1\n title\n 1 820061345816\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Integer out of range in the run number "
         "record in file @ at line 3"},
        // Ins 4: 25 points read three groups; a missing group stops.
        {"ins4_short", 4, "1 1 25\n       1\n     1.0\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => End of file while reading the intensity "
         "records in file @ at line 3"},
        // Ins -4: t - d = 0 would divide by zero.
        {"ins-4_monitor_offset", -4, m4_offset.c_str(), 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Monitor not above the monitor offset in "
         "file @ at line 4"},
        {"ins-4_rate_divisor", -4, m4_divisor.c_str(), 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Rate divisor of a set header not positive "
         "in file @ at line 3"},
        // Ins 5 with both monitors 1 or less: Cnorm 1, VAR = Y.
        {"ins5_no_monitors", 5, "t\nt\nt\n2 0 0 0 1 1\n1 1 2\n3 4\n", 0, 100, 2, 1, 1, 2, 0, "", {3, 4}},
        {"ins5_short_count_line", 5, "t\nt\nt\n2 0 0 0 1\n1 1 2\n3 4\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Unreadable count line in file @ at line 4"},
        {"ins5_too_many", 5, "t\nt\nt\n101 0 0 0 1 1\n1 1 2\n3 4\n", 0, 100, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle  100 points,   101 points were input\n => Too many points in "
         "file @ at line 5"},
        // Ins 6: the end marker on the second data line leaves no point.
        {"ins6_marker_too_early", 6, "t\n                   0.100\n  10.000\n   100     100\n 1   100\n 1-1000\n",
         0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => End marker before the second data line in "
         "file @ at line 6"},
        // Ins 7 with a single point has no step.
        {"ins7_single_point", 7, "    1    10 title\n  10.00      5.0   1.0\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Fewer than two points in the count line in "
         "file @ at line 1"},
        // Ins 7: the third abscissa of the triples goes back.
        {"ins7_abscissa_goes_back", 7, "    3    10 title\n  10.00      5.0   1.0  11.00      6.0   1.0   1.00      "
         "7.0   1.0\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 1 does not continue the list "
         "(previous point at 11) in file @ at line 2"},
        // Ins 8: a range of 19 points stops.
        {"ins8_19_points", 8, "t\nt\n10 0.05 10.9\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Fewer than 20 points in the range line in "
         "file @ at line 3"},
        // Ins 8 ending after 5 intensities keeps those 5; the missing
        // standard deviations take the counting variance.
        // (the short record reads as blank-padded: ten values, five of them 0).
        {"ins8_short_block", 8, "t\nt\n10 0.05 11\n       1       2       3       4       5\n", 0, 100, 10, 10.0f,
         0.05f, 10.45f, 0, "", {1, 2, 3, 4, 5, 0, 0, 0, 0, 0}},
        // Ins 10: a single kept point has no mean step; a data line of
        // three zeros is no point.
        {"ins10_single_point", 10, "c\nc\nc\nc\nc\nc\n0 0 0\n10 5 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => A single data point, no step in file @ at "
         "line 8"},
        // The line reader's report (status text, the line, a caret under the
        // failing column, the line number) follows the heading line.
        {"ins10_bad_line", 10, "c\nc\nc\nc\nc\nc\n10 5 1\n11 x 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile DATA file:\n FindFMT: invalid character in a numeric field "
         "!\n '11 x 1'\n ----^\n => Please check your input file at line:      8 !\n => File @"},
        // Plain-number lines and lines the line reader checks ("+11", "12.",
        // a comment, a line of two numbers) give the same readings.
        {"ins10_plain_and_checked_lines", 10, "c\nc\nc\nc\nc\nc\n10 5 2\n+11 6 2\n! c\n12. 7.0e0 2\n13 8\n", 0,
         100, 4, 10, 1, 13, 0, "", {5, 6, 7, 8}},
        // A Fortran D exponent, a trailing point and an exponent after a
        // point read alike by both routes.
        {"ins10_exponent_forms", 10, "c\nc\nc\nc\nc\nc\n10 0.5D1 2\n11 6. 2\n12 0.7e1 2\n13 8.E0 2\n", 0, 100, 4,
         10, 1, 13, 0, "", {5, 6, 7, 8}},
        // A data line whose abscissa goes back or repeats the last is no
        // point of the list (a stray "1 1 1" would shift the mean step);
        // neither is a line of one number.
        {"ins10_abscissa_goes_back", 10, "c\nc\nc\nc\nc\nc\n10 5 1\n11 6 1\n1 1 1\n12 7 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 1 does not continue the list "
         "(previous point at 11) in file @ at line 9"},
        {"ins10_abscissa_repeated", 10, "c\nc\nc\nc\nc\nc\n10 5 1\n11 6 1\n11 7 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 11 does not continue the list "
         "(previous point at 11) in file @ at line 9"},
        {"ins10_checked_line_goes_back", 10, "c\nc\nc\nc\nc\nc\n10 5 1\n11 6 1\n+1. 1 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 1 does not continue the list "
         "(previous point at 11) in file @ at line 9"},
        {"ins10_one_number", 10, "c\nc\nc\nc\nc\nc\n10 5 1\n11 6 1\n12\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => A data line without an abscissa and an "
         "intensity in file @ at line 9"},
        {"ins10_scaled_abscissa_goes_back", 10, "XYDATA\nINTER 2 1 0 0\nc\nc\nc\nc\n10 5 1\n11 6 1\n10.5 6 1\n", 0,
         100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 21 does not continue the list "
         "(previous point at 22) in file @ at line 9"},
        // Ins 10 resampled beyond MaxPOINT: 10 to 20 by 0.05 gives 201 points.
        {"ins10_resampled_too_many", 10, "XYDATA\nINTER 1 1 1 0.05\nc\nc\nc\nc\n10 5 1\n20 6 1\n", 0, 100, 0, 0, 0,
         0, 0,
         " Too many points \n => Program can handle  100 points,   201 points were input\n => Too many points in "
         "file @ at line 8"},
        {"ins10_kept_points_beyond_max", 10, "c\nc\nc\nc\nc\nc\n1 1 1\n2 2 1\n3 3 1\n", 0, 2, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle    2 points,     3 points were input\n => Too many points in "
         "file @ at line 9"},
        // Ins 11: times 1, 1, 2, 2 give T = 1.5 and factors 1.5, 1.5, 0.75, 0.75.
        {"ins11_times", 11, "TSAMP 4\nt\nt\nt\n1 1 4\n   1.0       100   1.0       100   2.0       100   2.0       100\n",
         0, 100, 4, 1, 1, 4, 4.0f, "", {150, 150, 75, 75}},
        {"ins11_zero_time", 11, "t\nt\nt\nt\n1 1 2\n   0.0       100   1.0       100\n", 0, 100, 0, 0, 0, 0, 0,
         " Zero time in *.DAT \n => Zero counting time in file @ at line 6"},
        {"ins11_too_many", -11, "t\nt\nt\nt\n1 1 200\n", 0, 100, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle  100 points,   200 points were input\n => Too many points in "
         "file @ at line 5"},
        // ISIS: zero standard deviations give VAR = Y (fac_y 1000: Y = 5000, 6000).
        {"isis_no_sigmas", 14, "title\nBANK 1\n1000 5 0\n2000 6 0\n", 0, 100, 2, 1000, 1000, 2000, 0, "",
         {5000, 6000}},
        // RALF with equal times of flight has no bin width.
        {"isis_ralf_equal_tof", 14, "title\nBANK 1 RALF\n1000 5 1\n1000 6 1\n1010 6 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Two points at one time of flight, no RALF "
         "bin width in file @ at line 5"},
        {"isis_time_goes_back", 14, "title\nBANK 1\n1000 5 1\n2000 6 1\n1500 6 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 1500 does not continue the list "
         "(previous point at 2000) in file @ at line 5"},
        {"isis_single_point", 14, "title\nBANK 1\n1000 5 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => A single point in the bank, no step in file "
         "@ at line 3"},
        // A value beyond a 32-bit real passes the layout check: refused by
        // its line, not dropped as a point.
        {"isis_value_beyond_a_real", 14, "title\nBANK 1\n1000 5 1\n2000 1e50 1\n3000 6 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Number too large (beyond a 32-bit real or "
         "integer) in a data line in file @ at line 4"},
        {"isis_header_eof", -14, "title\nno bank line\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => End of file while reading the header in "
         "file @ at line 2"},
        // Ins 13 by extension, compared exactly: .cSv matches no list.
        {"panalytical_cSv", 13, "Title 1,t\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => No reader for the extension \".cSv\" in "
         "file @ at line 0", {}, ".cSv"},
        {"csv_end_of_file_in_keys", 13, "Title 1,t\nNo. of points,3\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile CSV-DATA file: end of file!\n => End of file in file @ at "
         "line 2", {}, ".csv"},
        // Three points, comma- or blank-separated, extra columns ignored.
        {"csv_three_points", 13, "No. of points,3\n[Scan points]\nAngle,Intensity\n10.00,120\n10.02,130,11.4\n"
         "10.04 140\n", 0, 100, 3, 0, 0, 0, 0, "", {120, 130, 140}, ".csv"},
        {"csv_angle_goes_back", 13, "No. of points,3\n[Scan points]\nAngle,Intensity\n10.00,120\n10.02,130\n"
         "10.01 140\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 10.01 does not continue the list "
         "(previous point at 10.02) in file @ at line 6", {}, ".csv"},
        {"csv_too_many", 13, "No. of points,101\n[Scan points]\n", 0, 100, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle  100 points,   101 points were input\n => Too many points in "
         "file @ at line 2", {}, ".Csv"},
        // NPOINTS 10: two lines are read and 6 points kept (F11.3: written
        // with a decimal point, or three implied decimals).
        {"jcp_npoints_10", 13, "## DELTAX=0.5\n## NPOINTS=10\n## XYDATA= X++<Y..Y>\n   10.000         1.         2."
         "         3.         4.         5.\n   12.500         6.         7.         8.         9.        10.\n"
         "   15.000        11.\n## END=\n", 0, 100, 6, 0, 0.5f, 0, 0, "", {1, 2, 3, 4, 5, 6}, ".JCP"},
        {"jcp_without_end", 13, "## NPOINTS=1\n## XYDATA= X++<Y..Y>\n   10.000          1\n", 0, 100, 0, 0, 0,
         0, 0,
         " Program interrupted\n Error reading a profile JCP-DATA file: end of file!\n => End of file in file @ at "
         "line 3", {}, ".jcp"},
        // UXD: without _2THETA / _STEPSIZE the control file's range stays (1,
        // 0.02 by default); _2THETACPS without _STEPTIME keeps the values
        // as read; a line ending with a separator has an empty last field,
        // and the data go on on the next line (three points, 1 + 2 x 0.02).
        {"uxd_no_step_time", 9, "_2THETACPS\n10,5\n10.02,6,\n10.04,7\n", 0, 100, 3, 1.0f, 0.02f, 1.04f, 0, "",
         {5, 6, 7}, ".uxd"},
        {"uxd_every_line_closed_by_a_separator", 9, "_COUNTS\n5;\n6;\n7;\n", 0, 100, 3, 1.0f, 0.02f, 1.04f, 0, "",
         {5, 6, 7}, ".uxd"},
        // Data reduction of a layout without counter numbers (Ste 2: points 1, 3, 5).
        {"uxd_ste_2", 9, "_COUNTS\n1 2 3 4 5\n", 2, 100, 2, 1.0f, 0.04f, 1.04f, 0, "", {1, 3}, ".uxd"},
        {"uxd_too_many_declared", 9, "_STEPCOUNT=101\n_COUNTS\n1\n", 0, 100, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle  100 points,   101 points were input\n => Too many points in "
         "file @ at line 1", {}, ".uxd"},
        {"uxd_too_many_read", 9, "_COUNTS\n1 2 3\n4 5 6\n", 0, 5, 0, 0, 0, 0, 0,
         " Too many points \n => Program can handle    5 points,     6 points were input\n => Too many points in "
         "file @ at line 3", {}, ".uxd"},
        {"uxd_no_data_line", 9, "_2THETA=5\n_COUNTS=\nskipped\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Socabim UXD Intensity file, check your instr parameter! \n => End of file in the first data "
         "line in file @ at line 3", {}, ".uxd"},
        // GSAS: the BANK line must come within seven lines and give NCHAN.
        {"gsas_no_bank", 12, "1\n2\n3\n4\n5\n6\n7\nBANK 1 2 1 CONST 0 1\n", 0, 100, 0, 0, 0, 0, 0,
         " => Error in the input GSAS-file: BANK not found!\n => File @", {}, ".gsa"},
        {"gsas_no_nchan", 12, "BANK 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => The BANK line gives no point count (NCHAN) "
         "in file @ at line 1", {}, ".gsa"},
        {"gsas_nchan_0", 12, "BANK 1 0 0 CONST 0 1\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => No point to read (NCHAN of the BANK line is "
         "not positive) in file @ at line 1", {}, ".gsa"},
        {"gsas_ralf_for_std", 12, "BANK 1 2 1 RALF 0 1\n", 0, 100, 0, 0, 0, 0, 0,
         " => Only BINTYP=CONST is allowed for standard data\n => File @", {}, ".gsa"},
        {"gsas_short_bank", 12, "BANK 1 12 2 CONST 1000 2\n 1     5 1     6\nBANK 2\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Unreadable the data records in file @ at line "
         "3", {}, ".gsa"},
        // ALT: four triplets (F8.0, F7.4, F5.4) a record; the fifth time goes back.
        {"gsas_alt_time_goes_back", 12, "BANK 1 5 2 CONST 0 1 0 0 ALT\n   32000   1000  100   32032   1000  100   32064"
         "   1000  100   32096   1000  100\n   32000   1000  100\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Abscissa 1000 does not continue the list "
         "(previous point at 1003) in file @ at line 3", {}, ".gsa"},
        {"gsas_ralf_equal_tof", 12, "BANK 1 3 1 RALF 0 1 0 0 ALT\n   32000   1000 100   32000   1000 100   32064   "
         "1000 100\n", 0, 100, 0, 0, 0, 0, 0,
         " Error on Intensity file, check your instr parameter! \n => Two points at one time of flight, no RALF bin "
         "width in file @ at line 2", {}, ".gsa"},
        // XRDML: a first scan with one value has no step; a short later scan stops.
        {"xrdml_single_value", 13, "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
         "<endPosition>10</endPosition>\n<intensities unit=\"counts\">5</intensities>\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile XRDML-DATA file: a single intensity, no step\n => File @, "
         "line 4", {}, ".xrdml"},
        {"xrdml_short_scan", 13, "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
         "<endPosition>11</endPosition>\n<intensities unit=\"counts\">5 6 7</intensities>\n"
         "<intensities unit=\"counts\">5 6</intensities>\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile XRDML-DATA file: error reading the intensities\n => File "
         "@, line 5", {}, ".xrdml"},
        {"xrdml_no_end_position", 13, "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>"
         "<endPosition>11</endPosition>\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile XRDML-DATA file: <endPosition> string not found!\n => File "
         "@, line 2", {}, ".xrdml"},
        // UDF: 10 to 20 by 0.02 gives int(500 + 1.2) = 501 points; too many stops.
        {"udf_too_many", 13, "DataAngleRange,  10.0000,  20.0000 ,/\nScanStepSize,    0.020 ,/\nRawScan\n", 0, 500,
         0, 0, 0, 0, 0,
         " Too many points \n => Program can handle  500 points,   501 points were input\n => Too many points in "
         "file @ at line 3", {}, ".udf"},
        {"udf_end_of_file", 13, "SampleIdent,x ,/\n", 0, 100, 0, 0, 0, 0, 0,
         " Program interrupted\n Error reading a profile UDF-DATA file: end of file!\n => End of file in file @ at "
         "line 1", {}, ".UDF"},
        // All intensities negative: Yobs_Max is negative.
        {"negative_intensities", 0, "1 1 2\n-5 -3\n", 0, 100, 2, 1, 1, 2, 0, "", {-5, -3}},
    };
}

void PrintTo(const Edge_Case& c, std::ostream* os) { *os << c.name; }

class Pattern_Edge : public ::testing::TestWithParam<Edge_Case> {};

TEST_P(Pattern_Edge, ReadsOrStopsWithTheMessage) {
    const Edge_Case& c = GetParam();
    Scratch_Dir dir;
    Message_Capture capture;
    dir.write(std::string("edge") + c.ext, c.text);
    auto job = pattern_job(1, c.max_points, {(dir.path() / "edge").string()});
    engine_session().files.Data_Extensions[0] = c.ext;
    Pattern_Control& pc = job->state.r.pattern[0];
    pc.Ins = c.ins;
    pc.Ste = c.ste;
    // Sentinels that a failure must leave alone.
    std::fill(job->arrays.Y.data.begin(), job->arrays.Y.data.end(), -7.0f);
    std::fill(job->arrays.TXV.data.begin(), job->arrays.TXV.data.end(), -7.0f);
    pc.NPTS = -3;
    Pattern_Read_Failure f;
    const bool ok = Read_Pattern_Data_Checked(*job, 1, f);
    EXPECT_FALSE(core::unit_is_open(Data_Unit));
    if (c.npts == 0) {
        ASSERT_FALSE(ok);
        std::string want = c.failure;
        const std::string file = (dir.path() / "edge").string() + c.ext;
        for (std::size_t k = want.find('@'); k != std::string::npos; k = want.find('@'))
            want.replace(k, 1, file);
        EXPECT_EQ(failure_text(f), want);
        EXPECT_EQ(pc.NPTS, -3);
        EXPECT_EQ(job->arrays.Y.data[0], -7.0f);
        EXPECT_EQ(job->arrays.TXV.data[0], -7.0f);
        return;
    }
    ASSERT_TRUE(ok) << failure_text(f);
    EXPECT_EQ(pc.NPTS, c.npts);
    EXPECT_FLOAT_EQ(pc.Thmin, c.thmin);
    EXPECT_FLOAT_EQ(pc.Step, c.step);
    EXPECT_FLOAT_EQ(pc.Thmax, c.thmax);
    EXPECT_FLOAT_EQ(pc.Tsample, c.tsample);
    float ymax = -1e30f;
    for (std::size_t i = 0; i < c.y.size(); ++i) {
        EXPECT_FLOAT_EQ(job->arrays.Y.data[i], c.y[i]) << "point " << i + 1;
        ymax = std::max(ymax, c.y[i]);
    }
    if (static_cast<int>(c.y.size()) == c.npts) EXPECT_FLOAT_EQ(pc.Yobs_Max, ymax);
    // The extra abscissa: one step past the last point.
    const float* TXV = job->arrays.TXV.column(0);
    EXPECT_NEAR(TXV[c.npts], TXV[c.npts - 1] + (c.npts >= 2 ? TXV[c.npts - 1] - TXV[c.npts - 2] : pc.Step), 1e-4);
}

// A UXD data block that stops at a line that does not read (a mistyped
// value in the middle, or a closing text) says where and how many values
// it read; a blank line or the end of the file ends it without a word.
TEST(Pattern_Uxd, DataEndingAtALineThatDoesNotReadSayWhere) {
    const struct {
        const char* text;
        int values;
        std::string note;  // empty: no note
    } rows[] = {
        // Heading line 1, values on lines 2 and 3, "3 x" on line 4.
        {"_COUNTS\n1 2\n3 4\n3 x\n5 6\n", 4, "end at line 4, which does not read: 4 values read"},
        {"_2THETACOUNTS\n10,1\n10.02,2\n10.04;3\n", 2, "end at line 4, which does not read: 2 values read"},
        {"_COUNTS\n1 2\n3 4\n\n5 6\n", 4, ""},
        {"_COUNTS\n1 2\n3 4\n", 4, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Scratch_Dir dir;
        Message_Capture capture;
        dir.write("edge.uxd", row.text);
        auto job = pattern_job(1, 100, {(dir.path() / "edge").string()});
        engine_session().files.Data_Extensions[0] = ".uxd";
        job->state.r.pattern[0].Ins = 9;
        Pattern_Read_Failure f;
        ASSERT_TRUE(Read_Pattern_Data_Checked(*job, 1, f)) << failure_text(f);
        EXPECT_EQ(job->state.r.pattern[0].NPTS, row.values);
        const std::string file = (dir.path() / "edge").string() + ".uxd";
        const bool noted = std::find(capture.lines.begin(), capture.lines.end(),
                                     " => The data of " + file + " " + row.note) != capture.lines.end();
        EXPECT_EQ(noted, !row.note.empty());
        for (const std::string& l : capture.lines) EXPECT_EQ(l.find(" => The data of ") != std::string::npos, !row.note.empty()) << l;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Pattern_Edge, ::testing::ValuesIn(edge_cases()),
                         [](const ::testing::TestParamInfo<Edge_Case>& i) {
                             std::string n = i.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// ---- Consecutive patterns and the data unit --------------------------------

TEST(Pattern_Reader, ConsecutivePatternsShareTheOpenFileOthersReopenIt) {
    Scratch_Dir dir;
    Message_Capture capture;
    dir.write("a.dat", "1 1 2\n1 2\n! next bank\n5 1 7\n3 4 5\n");
    dir.write("b.dat", "0 0.5 1\n8 9 10\n");
    const std::string a = (dir.path() / "a").string(), b = (dir.path() / "b").string();
    // Patterns 1 and 2 read a.dat one after the other; pattern 3 another
    // file; pattern 4 a.dat again, from its start.
    auto job = pattern_job(4, 10, {a, a, b, a});
    std::vector<std::vector<float>> want = {{1, 2}, {3, 4, 5}, {8, 9, 10}, {1, 2}};
    for (int p = 1; p <= 4; ++p) {
        Pattern_Read_Failure f;
        ASSERT_TRUE(Read_Pattern_Data_Checked(*job, p, f)) << p << failure_text(f);
        const auto& w = want[static_cast<std::size_t>(p - 1)];
        ASSERT_EQ(job->state.r.pattern[static_cast<std::size_t>(p - 1)].NPTS, static_cast<int>(w.size()));
        for (std::size_t i = 0; i < w.size(); ++i) EXPECT_EQ(job->arrays.Y.column(p - 1)[i], w[i]);
        EXPECT_EQ(core::unit_is_open(Data_Unit), p == 1) << p;
        EXPECT_EQ(job->pattern_reader.Keep_Data_Unit, p == 1) << p;
    }
    // A failure in the continued file names its line in the whole file.
    dir.write("c.dat", "1 1 2\n1 2\n1 1 3\n1 2\n");
    const std::string cc = (dir.path() / "c").string();
    auto job2 = pattern_job(2, 10, {cc, cc});
    Pattern_Read_Failure f;
    ASSERT_TRUE(Read_Pattern_Data_Checked(*job2, 1, f));
    ASSERT_FALSE(Read_Pattern_Data_Checked(*job2, 2, f));
    EXPECT_EQ(f.messages.back(),
              " => End of file while reading the intensities in file " + cc + ".dat at line 4");
    EXPECT_FALSE(core::unit_is_open(Data_Unit));
    EXPECT_FALSE(job2->pattern_reader.Keep_Data_Unit);
}

TEST(Pattern_Reader, MissingFileReportsTheOpenMessage) {
    Scratch_Dir dir;
    Message_Capture capture;
    const std::string code = (dir.path() / "none").string();
    auto job = pattern_job(1, 10, {code});
    Pattern_Read_Failure f;
    ASSERT_FALSE(Read_Pattern_Data_Checked(*job, 1, f));
    // The file looked for by its whole name, with the system's reason.
    EXPECT_EQ(f.stop_text, " ==> Error opening the data file " + code +
                               ".dat: the file does not exist (tried also .uxd .acq .csv .udf .jcp .xrdml)");
}

TEST(Pattern_Reader, ListingEchoAndRunRecordLine) {
    Scratch_Dir dir;
    Message_Capture capture;
    dir.write("d.dat", "1 1 5 TSAMP 12.25\n1 2 3 4 5\n");
    auto job = pattern_job(1, 4, {(dir.path() / "d").string()});
    job->state.r.run.Rpa = 1;
    ASSERT_EQ(core::unit_open(Listing_Unit, "t.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    ASSERT_EQ(core::unit_open(Parameter_Unit, "t.rpa", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Pattern_Read_Failure f;
    ASSERT_FALSE(Read_Pattern_Data_Checked(*job, 1, f));
    dir.write("e.dat", "1 1 4 TSAMP 12.25\n1 2 3 4\n");
    engine_session().files.Data_Codes[0] = (dir.path() / "e").string();
    ASSERT_TRUE(Read_Pattern_Data_Checked(*job, 1, f));
    core::unit_close(Listing_Unit);
    core::unit_close(Parameter_Unit);
    EXPECT_EQ(dir.read("t.out"),
              "\n => Reading Intensity data  =>>\n\n => Program can handle    4 points,\n" + std::string(26, ' ') +
                  "5 points were input\n"
              "\n => Reading Intensity data  =>>\n\n");
    // (A,I8,I4,F12.2): run 0, bank 0, 12.25; only the successful read writes one.
    EXPECT_EQ(dir.read("t.rpa"), "DATT        0   0       12.25\n");
}

TEST(Pattern_ReaderDeathTest, AFailedReadStopsWithItsMessages) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Scratch_Dir dir;
            engine_session() = Engine_Session{};
            engine_session().Message_Unit = 0;
            dir.write("s.dat", "1 1 9\n1\n");
            auto job = pattern_job(1, 4, {(dir.path() / "s").string()});
            Read_Pattern_Data(*job, 1);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status),
        " => Program can handle    4 points,     9 points were input\n => Too many points in file .*s.dat at "
        "line 1\n =>  Too many points");
}

// ---- Word count and absorption coefficients --------------------------------

TEST(Pattern_Services, CountWords) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"   1.0   2.0      3.0  ", 3}, {"      ", 1}, {"", 1}, {"word", 1}, {"a\tb c", 2}, {" a b  c d", 4}};
    for (const auto& [text, n] : cases) EXPECT_EQ(Count_Words(text), n) << '"' << text << '"';
}

TEST(Pattern_Services, CylinderAbsorptionCoefficients) {
    Engine_Job job;
    std::ifstream in(data_dir + "cylinder_absorption.txt");
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        float a = 0.0f;
        is >> a;
        Set_Cylinder_Absorption_Coeffs(job, a);
        for (int k = 0; k < 10; ++k) {
            double c = 0.0;
            is >> c;
            EXPECT_TRUE(near(job.pattern_reader.Cylinder_Absorption_Coeffs[static_cast<std::size_t>(k)], c, 2e-5))
                << "a " << a << " c" << k + 1 << " " << job.pattern_reader.Cylinder_Absorption_Coeffs[k] << " vs " << c;
        }
        ++rows;
    }
    EXPECT_EQ(rows, 5);
}

}  // namespace
}  // namespace kestrel::engine
