// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_ops.hpp"

#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel::instrument;
namespace core = kestrel::core;
namespace fs = std::filesystem;

namespace {

const std::string ops_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/pattern/ops/";

// A constant-step pattern x = x0 + i*h with the intensities given.
Diffraction_Pattern make_pattern(float x0, float h, const std::vector<float>& y) {
    Diffraction_Pattern p;
    Allocate_Pattern(p, static_cast<int>(y.size()));
    for (std::size_t i = 0; i < y.size(); ++i) {
        p.x[i] = x0 + static_cast<float>(i) * h;
        p.y[i] = y[i];
    }
    p.xmin = p.x.front();
    p.xmax = p.x.back();
    p.step = h;
    p.constant_step = true;
    p.ymin = *std::min_element(y.begin(), y.end());
    p.ymax = *std::max_element(y.begin(), y.end());
    return p;
}

Diffraction_Pattern ramp(float x0, float h, int n) {
    std::vector<float> y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) y[i] = static_cast<float>(i);
    return make_pattern(x0, h, y);
}

// Named numeric rows of a fixture written by tools/instrument/pattern_ops_reference.py:
// "name v1 v2 ..." lines after "#" comments.
std::vector<std::vector<double>> fixture_rows(const std::string& file, const std::string& name) {
    std::ifstream in(ops_dir + file);
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string key;
        s >> key;
        if (key != name) continue;
        std::vector<double> row;
        double v;
        while (s >> v) row.push_back(v);
        rows.push_back(row);
    }
    return rows;
}

struct Temp_Dir {
    fs::path dir;
    fs::path old;
    explicit Temp_Dir(const std::string& tag) {
        dir = fs::temp_directory_path() / ("kestrel_pops_" + tag + "_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~Temp_Dir() {
        fs::current_path(old);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
};

std::string slurp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Points (10, 5), (20, 15) on 0..30 step 1: 5 up to 10, 5 + (x - 10) to 20,
// 15 beyond, and the last point x = 30 = xmax set too (the closing segment
// includes its end). The caller's arrays hold exactly n elements.
TEST(PatternBackgroundCurves, PointsFillLeadInterpolateAndClose) {
    Diffraction_Pattern p = ramp(0.0f, 1.0f, 31);
    const float pos[2] = {10.0f, 20.0f};
    const float val[2] = {5.0f, 15.0f};
    Set_Background_From_Points(p, val, pos, 2);
    for (int i = 0; i <= 30; ++i) {
        const float x = static_cast<float>(i);
        const float expect = x <= 10 ? 5.0f : x <= 20 ? 5.0f + (x - 10.0f) : 15.0f;
        EXPECT_FLOAT_EQ(p.background[i], expect) << "x = " << x;
    }
    EXPECT_FLOAT_EQ(pos[1], 20.0f);
}

TEST(PatternBackgroundCurves, PointEdgeCases) {
    // Two points closer than 1e-4 give a flat segment at the first value.
    Diffraction_Pattern p = ramp(0.0f, 1.0f, 11);
    const float pos[3] = {2.0f, 5.0f, 5.00005f};
    const float val[3] = {1.0f, 1.0f, 9.0f};
    Set_Background_From_Points(p, val, pos, 3);
    // x = 5 lies in the segment 5..5.00005: slope 0, the first point's value;
    // beyond it the closing segment to (10, 9) is flat at 9.
    EXPECT_FLOAT_EQ(p.background[5], 1.0f);
    EXPECT_FLOAT_EQ(p.background[6], 9.0f);
    EXPECT_FLOAT_EQ(p.background[4], 1.0f);
    // A first point below xmin: no leading fill, interpolation from point 1.
    Diffraction_Pattern q = ramp(0.0f, 1.0f, 11);
    const float pos2[2] = {-10.0f, 10.0f};
    const float val2[2] = {0.0f, 20.0f};
    Set_Background_From_Points(q, val2, pos2, 2);
    // 0 + (x + 10) * 1
    EXPECT_FLOAT_EQ(q.background[0], 10.0f);
    EXPECT_FLOAT_EQ(q.background[10], 20.0f);
    // A first point beyond xmax with a constant step: the lead fill stops at npts.
    Diffraction_Pattern r = ramp(0.0f, 1.0f, 11);
    const float pos3[1] = {500.0f};
    const float val3[1] = {7.0f};
    Set_Background_From_Points(r, val3, pos3, 1);
    for (float b : r.background) EXPECT_FLOAT_EQ(b, 7.0f);
    EXPECT_EQ(r.background.size(), 11u);
}

TEST(PatternBackgroundCurves, Polynomial) {
    Diffraction_Pattern p = make_pattern(10.0f, 10.0f, {0, 0, 0});
    const float c[2] = {1.0f, 2.0f};
    Set_Background_From_Polynomial(p, 10.0f, c, 2);
    // 1 + 2*(x/10 - 1): x = 10, 20, 30 -> 1, 3, 5
    EXPECT_FLOAT_EQ(p.background[0], 1.0f);
    EXPECT_FLOAT_EQ(p.background[1], 3.0f);
    EXPECT_FLOAT_EQ(p.background[2], 5.0f);
    Set_Background_From_Polynomial(p, 10.0f, c, 0);
    for (float b : p.background) EXPECT_EQ(b, 0.0f);
}

TEST(PatternPeakWidth, TriangleAndSearchRange) {
    // Half level 3: crossings at 3.5 and 6.5 by hand, width 3.
    const Diffraction_Pattern p = make_pattern(0.0f, 1.0f, {0, 0, 0, 2, 4, 6, 4, 2, 0, 0, 0});
    EXPECT_FLOAT_EQ(Measure_Peak_Width(p, 5.0f, 6.0f, 0.0f, 3.0f), 3.0f);
    EXPECT_FALSE(Pattern_Error());
    // The default search of 0.5 at step 0.05 covers 10 points each side. On
    // y = 100 - 6|i - 20| the level 50 lies 8.33 points from the top: width
    // 16.67 * 0.05 = 0.8333. On y = 100 - 4|i - 20| it lies 12.5 points away,
    // out of reach: both crossings fall back to the interval left of x0 and
    // the width is 0; a search of 1.0 (20 points) finds 25 * 0.05 = 1.25.
    auto triangle = [](float slope) {
        std::vector<float> y(41);
        for (int i = 0; i < 41; ++i) y[i] = 100.0f - slope * std::fabs(static_cast<float>(i - 20));
        return make_pattern(0.0f, 0.05f, y);
    };
    EXPECT_NEAR(Measure_Peak_Width(triangle(6.0f), 1.01f, 100.0f, 0.0f), 0.83333f, 1e-4f);
    EXPECT_NEAR(Measure_Peak_Width(triangle(4.0f), 1.01f, 100.0f, 0.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(Measure_Peak_Width(triangle(4.0f), 1.01f, 100.0f, 0.0f, 1.0f), 1.25f, 1e-4f);
}

// Cases where the width cannot be measured give -1 (the plotter cancels).
TEST(PatternPeakWidth, UnmeasurableGivesMinusOne) {
    Diffraction_Pattern none;
    EXPECT_FLOAT_EQ(Measure_Peak_Width(none, 1.0f, 1.0f, 0.0f), -1.0f);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Message(), "The index for X(i1) <= x < X(i1+1) was zero!");
    struct Case {
        std::vector<float> y;
        float x0;
        const char* what;
    };
    const Case cases[] = {
        {{5}, 0.0f, "one point"},
        {{6, 4, 2, 0, 0}, 0.0f, "peak at the first point: no left neighbour"},
        {{0, 0, 2, 4, 1}, 4.0f, "left crossing at the last point: no point after it"},
        {{1, 4, 6, 4, 2}, 0.0f, "right scan stops at the first point: no point before it"},
        {{6, 6, 6, 6, 6}, 2.0f, "flat: equal brackets"},
    };
    for (const Case& c : cases) {
        const Diffraction_Pattern p = make_pattern(0.0f, 1.0f, c.y);
        EXPECT_FLOAT_EQ(Measure_Peak_Width(p, c.x0, 6.0f, 0.0f, 3.0f), -1.0f) << c.what;
        EXPECT_FALSE(std::isnan(Measure_Peak_Width(p, c.x0, 6.0f, 0.0f, 3.0f))) << c.what;
    }
}

TEST(PatternMerge, IdenticalNormAndEmpty) {
    std::vector<Diffraction_Pattern> ps(2, make_pattern(10.0f, 0.5f, {3, 5, 8, 6, 4, 2, 1}));
    for (auto& p : ps) std::fill(p.sigma.begin(), p.sigma.end(), 4.0f);
    const bool both[2] = {true, true};
    Diffraction_Pattern m;
    Merge_Patterns(ps, 2, both, m);
    ASSERT_FALSE(Pattern_Error());
    ASSERT_EQ(m.npts, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_FLOAT_EQ(m.x[i], ps[0].x[i]);
        EXPECT_NEAR(m.y[i], ps[0].y[i], 1e-5f);
        EXPECT_FLOAT_EQ(m.sigma[i], 2.0f);  // (4 + 4) / 2^2
        EXPECT_EQ(m.merge_count[i], 2);
    }
    EXPECT_FLOAT_EQ(m.ymax, 8.0f);
    // norm 1000 on ymax 8: intensities times 125, variances times 125^2.
    const bool first[2] = {true, false};
    Merge_Patterns(ps, 2, first, m, 1000.0f);
    EXPECT_NEAR(m.y[2], 1000.0f, 1e-3f);
    EXPECT_NEAR(m.sigma[2], 4.0f * 125.0f * 125.0f, 1e-1f);
    EXPECT_FLOAT_EQ(m.monitor, 1000.0f);
    // No active pattern: a new record and no error.
    const bool none[2] = {false, false};
    Merge_Patterns(ps, 2, none, m);
    EXPECT_FALSE(Pattern_Error());
    EXPECT_EQ(m.npts, 0);
    EXPECT_TRUE(m.x.empty());
    // A zero step is refused.
    ps[1].step = 0.0f;
    Merge_Patterns(ps, 2, both, m);
    EXPECT_EQ(Pattern_Error_Message(), "Step size in the new Pattern was close to zero! ");
    EXPECT_EQ(m.npts, 0);
    // A range of 1e30 at step 0.5 would need 2e30 points: refused.
    ps[1].step = 0.5f;
    ps[1].xmax = 1.0e30f;
    Merge_Patterns(ps, 2, both, m);
    EXPECT_EQ(Pattern_Error_Message(), "Too many points in the new Pattern");
    EXPECT_EQ(m.npts, 0);
}

// Two overlapping ranges merged onto the finer grid, against scipy's
// CubicSpline with chord end slopes and extrapolation.
TEST(PatternMerge, AgainstScipySpline) {
    const auto inputs = fixture_rows("merge.txt", "in");
    ASSERT_EQ(inputs.size(), 2u);
    std::vector<Diffraction_Pattern> ps;
    for (const auto& row : inputs) {
        // x0 h then the intensities.
        std::vector<float> y(row.begin() + 2, row.end());
        ps.push_back(make_pattern(static_cast<float>(row[0]), static_cast<float>(row[1]), y));
        for (std::size_t i = 0; i < y.size(); ++i) ps.back().sigma[i] = y[i];
    }
    const bool both[2] = {true, true};
    Diffraction_Pattern m;
    Merge_Patterns(ps, 2, both, m);
    const auto out = fixture_rows("merge.txt", "out");
    ASSERT_EQ(static_cast<int>(out.size()), m.npts);
    for (int j = 0; j < m.npts; ++j) {
        EXPECT_NEAR(m.x[j], out[j][0], 1e-4);
        EXPECT_NEAR(m.y[j], out[j][1], 2e-3 * std::max(1.0, std::fabs(out[j][1])));
        EXPECT_NEAR(m.sigma[j], out[j][2], 2e-3 * std::max(1.0, out[j][2]));
    }
}

TEST(PatternWindowBackground, RangeSelection) {
    struct Case {
        std::optional<float> a, b;
        int j1, j2;  // 1-based points worked on
    };
    // Abscissae 1..10: the first point at or above a to the last at or below b.
    const Case cases[] = {{{}, {}, 1, 10}, {3.0f, 7.0f, 3, 7}, {3.0f, {}, 3, 10},
                          {{}, 7.5f, 1, 7}, {2.5f, 2.9f, 0, 0}};
    for (const Case& c : cases) {
        Diffraction_Pattern p = make_pattern(1.0f, 1.0f, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
        std::fill(p.background.begin(), p.background.end(), -1.0f);
        Estimate_Window_Background(p, 0, 1, c.a, c.b);
        if (c.j1 == 0) {
            EXPECT_EQ(Pattern_Error_Message(), "No background points was determined into the range");
            continue;
        }
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        // pass_count 0: the clipped intensities (mean + 2(mean - min) is above all here).
        for (int i = 1; i <= 10; ++i)
            EXPECT_FLOAT_EQ(p.background[i - 1], (i >= c.j1 && i <= c.j2) ? p.y[i - 1] : 0.0f)
                << "point " << i;
    }
}

TEST(PatternWindowBackground, ClipErrorsAndNumpyReference) {
    // A spike: mean of 10,10,10,10,100 is 28, limit 28 + 2*18 = 64.
    Diffraction_Pattern p = make_pattern(1.0f, 1.0f, {10, 10, 100, 10, 10});
    Estimate_Window_Background(p, 0, 1);
    EXPECT_FLOAT_EQ(p.background[2], 64.0f);
    Estimate_Window_Background(p, 1, 0);
    EXPECT_TRUE(Pattern_Error());
    Estimate_Window_Background(p, 1, -3);
    EXPECT_TRUE(Pattern_Error());
    // A half window wider than the pattern pads with the end values:
    // points 10, 10, 64, 10, 10 (clipped), window of 6 each side of point 3
    // holds 5 times 10 on each side: 10, below y = 100.
    Estimate_Window_Background(p, 1, 6);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_FLOAT_EQ(p.background[2], 10.0f);
    Diffraction_Pattern single = make_pattern(1.0f, 1.0f, {10, 10, 100, 10, 10});
    Estimate_Window_Background(single, 1, 1, 3.0f, 3.0f);
    EXPECT_EQ(Pattern_Error_Message(), "Lower and Upper index for Xmin and Xmax are the same");
    Diffraction_Pattern empty;
    Estimate_Window_Background(empty, 1, 1);
    EXPECT_EQ(Pattern_Error_Message(), "No Pattern points are defined");

    const auto in = fixture_rows("window.txt", "in");
    const auto out = fixture_rows("window.txt", "out");
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    // in: passes hw a b then the intensities on x = 1, 2, ...
    std::vector<float> y(in[0].begin() + 4, in[0].end());
    Diffraction_Pattern q = make_pattern(1.0f, 1.0f, y);
    Estimate_Window_Background(q, static_cast<int>(in[0][0]), static_cast<int>(in[0][1]),
                               static_cast<float>(in[0][2]), static_cast<float>(in[0][3]));
    ASSERT_FALSE(Pattern_Error());
    ASSERT_EQ(out[0].size(), q.background.size());
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(q.background[i], out[0][i], 1e-3) << i;
}

TEST(PatternNoisyPoints, SpikeTestCases) {
    struct Case {
        std::vector<float> y;
        int count;
        float middle;  // y(3) after the call
    };
    // sc = 4 sqrt(400) = 80; dif = cc - 200 + 100.
    const Case cases[] = {
        {{100, 100, 400, 100, 100}, 1, 100},  // dif 300 > 80
        {{100, 100, 181, 100, 100}, 1, 100},  // dif 81 > 80
        {{100, 100, 180, 100, 100}, 0, 180},  // dif 80: strict
        {{100, 100, 400, 350, 100}, 0, 400},  // dif2 = -200
        {{10, 20, 500, 510, 520}, 0, 500},    // monotonic
        {{100, 0, 400, 100, 100}, 0, 400},    // a zero count
        {{100, 100, 400, 100}, 0, 400},       // fewer than five points
    };
    for (const Case& c : cases) {
        Diffraction_Pattern p = make_pattern(1.0f, 1.0f, c.y);
        int n = -1;
        Find_Noisy_Points(p, n);
        EXPECT_EQ(n, c.count);
        EXPECT_FLOAT_EQ(p.y[2], c.middle);
    }
    Diffraction_Pattern pair = make_pattern(1.0f, 1.0f, {100, 100, 400, 400, 100, 100});
    int n = -1;
    Find_Noisy_Points(pair, n);
    EXPECT_EQ(n, 0);
    Diffraction_Pattern none;
    Find_Noisy_Points(none, n);
    EXPECT_EQ(Pattern_Error_Message(), "No Pattern points are defined");
}

TEST(PatternNoisyPoints, ReportFile) {
    Temp_Dir tmp("noisy");
    Diffraction_Pattern p = make_pattern(1.0f, 1.0f, {100, 100, 400, 100, 100, 100, 181, 100, 100});
    p.title = "Spiky";
    int n = 0;
    Find_Noisy_Points(p, n, false);
    EXPECT_FALSE(fs::exists("NoisyPoints.inf"));
    Find_Noisy_Points(p, n, true);
    EXPECT_EQ(n, 0);  // the spikes went in the first call
    p.y[2] = 400;
    p.y[6] = 181;
    Find_Noisy_Points(p, n, true);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(n, 2);
    const std::string text = slurp("NoisyPoints.inf");
    EXPECT_EQ(text.substr(0, 46), " => Analysis of Noisy points of Pattern Spiky\n");
    // Detail lines by the column table: 16 + 6 + 6 + 9 + 6 + 2 + 6 + 1 + 15 + 6 + 6 = 79.
    EXPECT_NE(text.find("\n   Counts-left:    100   100 Counts:    400 (   100) Counts-right:    100   100\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n   Counts-left:    100   100 Counts:    181 (   100) Counts-right:    100   100\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n\n => A   2 noisy points were found for this Pattern!\n"), std::string::npos);
    EXPECT_NE(text.find("\n    Iosci: .not.(dif1 < sc .or. dif2 < sc)\n"), std::string::npos);
    // A report that cannot be written is reported; the points are still cleaned.
    fs::remove("NoisyPoints.inf");
    fs::create_directory("NoisyPoints.inf");
    p.y[2] = 400;
    Find_Noisy_Points(p, n, true);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Message(), " Error opening the file: NoisyPoints.inf for writing!");
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(p.y[2], 100.0f);
}

TEST(PatternBackgroundFile, InterpolationFromPoints) {
    Temp_Dir tmp("bgfile");
    // Hand values: i1 = int(10/5 + 1.5) = 3; 105 -> 47.5, 115 -> 42.5,
    // 135 -> 43.75, 140..150 -> 45 (150 = xmax now included).
    const std::string file = tmp.write("bg.txt", "! background\n# points\n\n100 50\n120,40\n140 45\n");
    Diffraction_Pattern p = ramp(90.0f, 5.0f, 13);
    Load_Background_Points(file, "int", p);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    const float expect[13] = {50, 50, 50, 47.5f, 45, 42.5f, 40, 41.25f, 42.5f, 43.75f, 45, 45, 45};
    for (int i = 0; i < 13; ++i) EXPECT_FLOAT_EQ(p.background[i], expect[i]) << i;
    // Starting at 110: no lead fill, 110 between 100 and 120 -> 45.
    Diffraction_Pattern q = ramp(110.0f, 5.0f, 9);
    Load_Background_Points(file, "INTERPOLATE", q);
    EXPECT_FLOAT_EQ(q.background[0], 45.0f);
    // A point line with a remark is a point, and the last point is kept:
    // 100..105 rises 50..48, 105..120 falls 48..40, 140 -> 45.
    const std::string remark = tmp.write("remark.txt", "100 50\n105 48 ! shoulder\n120 40\n140 45\n");
    Diffraction_Pattern r = ramp(90.0f, 5.0f, 13);
    Load_Background_Points(remark, "INT", r);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_FLOAT_EQ(r.background[3], 48.0f);
    EXPECT_FLOAT_EQ(r.background[10], 45.0f);
    EXPECT_FLOAT_EQ(r.background[9], 43.75f);
}

TEST(PatternBackgroundFile, PolynomialAndFailures) {
    Temp_Dir tmp("bgpol");
    const std::string pol = tmp.write("pol.txt", "10 0\n2 0\n");
    Diffraction_Pattern p = make_pattern(50.0f, 50.0f, {0, 0});
    Load_Background_Points(pol, "POLY", p);
    // 10 + 2 (x/50 - 1): 50 -> 10, 100 -> 12
    EXPECT_FLOAT_EQ(p.background[0], 10.0f);
    EXPECT_FLOAT_EQ(p.background[1], 12.0f);

    const std::string comments = tmp.write("none.txt", "! nothing\n  # here\n");
    const std::string bad = tmp.write("bad.txt", "100 50\n120\n");
    struct Case {
        std::string file, mode, message;
    };
    const Case cases[] = {
        {tmp.dir.string() + "/missing.txt", "INT", " The file " + tmp.dir.string() + "/missing.txt doesn't exist"},
        {bad, "INT", " Error reading background file!"},
        {pol, "LIN", " Not a valid mode"},
        {pol, "IN ", " Not a valid mode"},
        {comments, "INT", " No background points in the file: " + comments},
    };
    for (const Case& c : cases) {
        int unit = -1;
        core::Find_Free_Unit(unit);
        Diffraction_Pattern q = make_pattern(50.0f, 50.0f, {0, 0});
        std::fill(q.background.begin(), q.background.end(), 3.0f);
        Load_Background_Points(c.file, c.mode, q);
        EXPECT_TRUE(Pattern_Error()) << c.file << ' ' << c.mode;
        EXPECT_EQ(Pattern_Error_Message(), c.message);
        EXPECT_FALSE(core::unit_is_open(unit)) << "file left open: " << c.message;
        EXPECT_FLOAT_EQ(q.background[0], 3.0f);
    }
    // The failing point line is named: bad.txt, line 2.
    Diffraction_Pattern q = make_pattern(50.0f, 50.0f, {0, 0});
    Load_Background_Points(bad, "INT", q);
    EXPECT_EQ(Pattern_Error_File(), "bad.txt");
    EXPECT_EQ(Pattern_Error_Line(), 2);
    // No point line in polynomial mode: background 0.
    Diffraction_Pattern z = make_pattern(50.0f, 50.0f, {0, 0});
    Load_Background_Points(comments, "pol", z);
    EXPECT_FALSE(Pattern_Error());
    EXPECT_EQ(z.background[1], 0.0f);
}
