// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file xx.prf: a small profile against a golden file written
// by hand (data/prf_small.prf), the scale and format of each magnitude, the
// background column, the reflection line of (1 -1 2), the file without
// points and without angles. The columns of many profiles are checked by
// numpy (tools/apps/coolsearch_prf.py, through the case writer at the end),
// and the plotter's reader reads the golden files (tests/peer/), which the
// writer's output equals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "reports_fixture.hpp"

namespace kestrel::coolsearch {
namespace {

using Lines = std::vector<std::string>;

Profile_Point point(float x, float yobs, float ycal) {
    Profile_Point p;
    p.x = x;
    p.yobs = yobs;
    p.ycal = ycal;
    return p;
}

void set_profile(const std::vector<Profile_Point>& points) {
    Observation_State& obs = observation_state();
    obs.profile = points;
    obs.np_profile = static_cast<int>(points.size());
}

void set_reflections(const std::vector<crystal::Hkl>& hkl, const std::vector<float>& two_theta, bool int_form) {
    Observation_State& obs = observation_state();
    obs.reflections.Num_Refs = static_cast<int>(hkl.size());
    obs.reflections.Refs.assign(hkl.size(), crystal::Reflection{});
    for (std::size_t i = 0; i < hkl.size(); ++i) obs.reflections.Refs[i].H = hkl[i];
    obs.two_theta = two_theta;
    obs.int_form = int_form;
}

class ProfilePrf : public testing::Reports_Test {
protected:
    Lines prf_lines() { return file_lines(dir / "job.prf"); }
};

TEST_F(ProfilePrf, SmallProfileEqualsTheGoldenFile) {
    observation_state().lambda_obs = 1.5406f;
    set_profile({point(10.0f, 10.0f, 11.0f), point(10.05f, 20.0f, 18.0f), point(10.1f, 12.0f, 12.5f)});
    set_reflections({{1, -1, 2}, {0, 0, 3}}, {25.5f, 31.25f}, true);
    Save_Profile_Prf("job   ");
    EXPECT_EQ(file_bytes(dir / "job.prf"), file_bytes(std::filesystem::path(COOLSEARCH_DATA) / "prf_small.prf"));
}

TEST_F(ProfilePrf, ScaledProfileOfAFreeListEqualsTheGoldenFile) {
    // The maximum 2.0E6 gives f = 0.1, S = 2.0E5 and f8.0; the difference
    // is 0.1 (yobs - ycal) - 50000, the background -0.1 * 4.0E5. The two
    // reflections of a free-format list have no angle: no reflection line.
    observation_state().lambda_obs = 2.4f;
    set_profile({point(5.0f, 2.0e6f, 1.8e6f), point(5.5f, 1.0e6f, 1.2e6f), point(6.0f, 4.0e5f, 3.0e5f)});
    set_reflections({{1, 0, 0}, {1, 1, 0}}, {}, false);
    Save_Profile_Prf("job");
    EXPECT_EQ(file_bytes(dir / "job.prf"),
              file_bytes(std::filesystem::path(COOLSEARCH_DATA) / "prf_scaled_no_marks.prf"));
}

TEST_F(ProfilePrf, ScaleAndFormatByTheLargestIntensity) {
    struct Case {
        float yobs, ycal;       // one point; the largest of the two is the maximum
        std::string point_line;  // x = 1
    };
    const Case cases[] = {
        // 2.5E7: f = 0.01, S = 2.5E5, f8.0. Yobs = 250000, Ycal = 10000,
        // difference 240000 - 62500 = 177500, Backg -250000.
        {2.5e7f, 1.0e6f, "      1.0000\t 250000.\t  10000.\t 177500.\t-250000."},
        // 999.9: f = 1, f8.3; difference 99.9 - 249.975 = -150.075
        // (the single-precision 0.25 S is 249.975006, the sum -150.075012).
        {999.9f, 900.0f, "      1.0000\t 999.900\t 900.000\t-150.075\t-999.900"},
        // 1000.0: f = 1, f8.2; difference 0 - 250 = -250, Backg -1000.
        {1000.0f, 1000.0f, "      1.0000\t 1000.00\t 1000.00\t -250.00\t-1000.00"},
        // 99.5 (below 100): f8.4; 500 (from 100): f8.3; 50000: f8.1.
        {99.5f, 0.0f, "      1.0000\t 99.5000\t  0.0000\t 74.6250\t-99.5000"},
        {400.0f, 500.0f, "      1.0000\t 400.000\t 500.000\t-225.000\t-400.000"},
        {50000.0f, 0.0f, "      1.0000\t 50000.0\t     0.0\t 37500.0\t-50000.0"},
        // 999999 stays unscaled (f8.0); 1.0E6 gives f = 0.1, S = 1.0E5.
        {999999.0f, 0.0f, "      1.0000\t 999999.\t      0.\t 749999.\t-999999."},
        {1.0e6f, 0.0f, "      1.0000\t 100000.\t      0.\t  75000.\t-100000."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yobs);
        set_profile({point(1.0f, c.yobs, c.ycal)});
        set_reflections({}, {}, true);
        Save_Profile_Prf("job");
        const Lines lines = prf_lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[4], c.point_line);
    }
}

TEST_F(ProfilePrf, BackgroundColumnIsMinusTheSmallestObservedIntensity) {
    // yobs 12, 30, 15 (f = 1): every Backg field holds -12.0; the smallest
    // calculated value (5) plays no part.
    set_profile({point(5.0f, 30.0f, 5.0f), point(5.1f, 12.0f, 14.0f), point(5.2f, 15.0f, 15.0f)});
    Save_Profile_Prf("job");
    const Lines lines = prf_lines();
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 4; i < 7; ++i) EXPECT_EQ(lines[i].substr(lines[i].rfind('\t') + 1), "-12.0000") << i;
}

TEST_F(ProfilePrf, ReflectionLineLayout) {
    set_profile({point(20.0f, 1.0f, 1.0f)});
    set_reflections({{1, -1, 2}}, {25.5f}, true);
    Save_Profile_Prf("job");
    const Lines lines = prf_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "     1     0     0");
    // f12.4, tab, four fields of eight blanks between tabs, 0 in i8, tab,
    // "(", 3i3, ")", tab, 0 and 1 in i3.
    EXPECT_EQ(lines[5], "     25.5000\t        \t        \t        \t        \t       0\t(  1 -1  2)\t  0  1");
}

TEST_F(ProfilePrf, NoKeptPointGivesTheHeaderAndTheReflectionLines) {
    observation_state().lambda_obs = 0.5f;
    set_profile({});
    observation_state().profile = {point(1.0f, 5.0f, 5.0f)};  // held but not kept
    set_reflections({{1, 0, 0}, {2, 0, 0}}, {10.0f, 20.5f}, true);
    Save_Profile_Prf("job");
    const Lines lines = prf_lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " Observed and calculated profiles at the end of Cools");
    EXPECT_EQ(lines[1], "  1      0     0.50000     0.50000     0.00000     0.00000     0.00000    0");
    EXPECT_EQ(lines[2], "     2     0     0");
    EXPECT_EQ(lines[3], " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tPosr\t(hkl)\tK");
    EXPECT_EQ(lines[4].substr(0, 12), "     10.0000");
    EXPECT_EQ(lines[5].substr(0, 12), "     20.5000");
}

TEST_F(ProfilePrf, WithoutAnglesNoReflectionLineAndACountOfZero) {
    // A free-format list (no angles) and a list of groups (angles shorter
    // than the list): the points only, and a reflection count of 0 so that
    // a reader looks for no reflection line.
    struct Case {
        const char* what;
        std::vector<float> two_theta;
        bool int_form;
    };
    const Case cases[] = {
        {"free format", {}, false},
        {"free format, angles left over", {12.0f, 14.0f, 16.0f}, false},
        {"groups", {12.0f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_profile({point(1.0f, 2.0f, 3.0f), point(1.1f, 2.0f, 3.0f)});
        set_reflections({{1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, c.two_theta, c.int_form);
        Save_Profile_Prf("job");
        const Lines lines = prf_lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[2], "     0     0     0");
        EXPECT_EQ(lines[5].substr(0, 12), "      1.1000");
    }
}

TEST_F(ProfilePrf, ProfileThatCannotBeWrittenKeepsNothingHalfWritten) {
    std::filesystem::create_directory(dir / "job.prf");
    set_profile({point(1.0f, 2.0f, 3.0f)});
    ::testing::internal::CaptureStdout();
    Save_Profile_Prf("job");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" => The profile file job.prf cannot be written: "), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "job.prf"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

// The case writer of tools/apps/coolsearch_prf.py: each line of
// $COOLSEARCH_PRF_IN is one profile, "name lambda n x1 yobs1 ycal1 ...
// m h1 k1 l1 2theta1 ...", written to $COOLSEARCH_PRF_OUT/<name>.prf.
TEST_F(ProfilePrf, WritesTheFilesOfTheIndependentCheck) {
    const char* in_name = std::getenv("COOLSEARCH_PRF_IN");
    const char* out_dir = std::getenv("COOLSEARCH_PRF_OUT");
    if (in_name == nullptr || out_dir == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        std::string name;
        float lambda = 0.0f;
        int n = 0;
        s >> name >> lambda >> n;
        std::vector<Profile_Point> points(static_cast<std::size_t>(n));
        for (Profile_Point& p : points) s >> p.x >> p.yobs >> p.ycal;
        int m = 0;
        s >> m;
        std::vector<crystal::Hkl> hkl(static_cast<std::size_t>(m));
        std::vector<float> tth(static_cast<std::size_t>(m));
        for (int j = 0; j < m; ++j) s >> hkl[static_cast<std::size_t>(j)][0] >> hkl[static_cast<std::size_t>(j)][1] >>
                                        hkl[static_cast<std::size_t>(j)][2] >> tth[static_cast<std::size_t>(j)];
        ASSERT_TRUE(s) << line.substr(0, 80);
        observation_state().lambda_obs = lambda;
        set_profile(points);
        set_reflections(hkl, tth, true);
        Save_Profile_Prf((std::filesystem::path(out_dir) / name).string());
    }
}

}  // namespace
}  // namespace kestrel::coolsearch
