// SPDX-License-Identifier: GPL-3.0-or-later
// The backgrounds the set-up prepares and the files it reads for them: the
// spline through background points against scipy (tools/engine/
// setup_spline_reference.py), the straight lines through fixed background
// points, the background file, the cosine and Chebyshev
// series and the additional background profiles against hand values, and
// the analytic correction of the observed points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// A pattern of points x = first, first + step, ... on a constant step.
void set_points(Setup_Job& s, int p, float first, float step, int n) {
    auto& c = s.pat(p);
    c.NPTS = n, c.Thmin = first, c.Step = step, c.Thmax = first + step * static_cast<float>(n - 1);
    c.Constant_Step = 1;
    float* x = s.job->arrays.TXV.column(p - 1);
    for (int i = 0; i < n; ++i) x[i] = first + step * static_cast<float>(i);
}
float bk(Setup_Job& s, int i, int p = 1) { return s.job->arrays.BK.column(p - 1)[i]; }
// A run stopped inside a death test ends its process without the scratch
// directory's destructor: the end of the program removes the directory.
void remove_on_stop(const Setup_Job& s) {
    engine_session().hooks.program_end = [path = s.dir.path()](int) {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    };
}
// Whether a message line was given, whole.
bool said(const Setup_Job& s, const std::string& line) {
    return std::any_of(s.capture.lines.begin(), s.capture.lines.end(),
                       [&](const std::string& l) { return l.find(line) != std::string::npos; });
}

TEST(SetupBackgrounds, SplineThroughPointsAgainstScipy) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "setup" / "spline_reference.txt");
    ASSERT_TRUE(in) << "spline_reference.txt";
    std::vector<std::pair<float, float>> ref;
    for (std::string l; std::getline(in, l);) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream w(l);
        float x = 0, y = 0;
        w >> x >> y;
        ref.emplace_back(x, y);
    }
    ASSERT_EQ(ref.size(), 91u);
    Setup_Job s(1, 100);
    auto& c = s.pat();
    c.Job = 1, c.Nba = 6, c.Nba_Sign = -1;
    const float pos[6] = {12, 20, 35, 50, 70, 90}, h[6] = {100, 80, 95, 60, 70, 65};
    for (int k = 0; k < 6; ++k) c.Bkg_Position[k] = pos[k], s.glb().Glb_Value[13 + k] = h[k];
    set_points(s, 1, 10.0f, 1.0f, 91);
    Prepare_Initial_Backgrounds(*s.job);
    for (std::size_t i = 0; i < ref.size(); ++i) EXPECT_NEAR(bk(s, static_cast<int>(i)), ref[i].second, 2e-3) << ref[i].first;
    // The stored points are left as they were.
    EXPECT_EQ(c.Bkg_Position[6], 0.0f);
    EXPECT_EQ(s.glb().Glb_Value[13 + 6], 0.0f);
}

TEST(SetupBackgrounds, FixedPointsInterpolatedLinearly) {
    // Three points (20, 100), (40, 200), (60, 150) with fixed heights in a
    // range 10..70 (step 5): the first height before the first point, the
    // last one after the last, straight lines between (hand values).
    Setup_Job s(1, 20);
    auto& c = s.pat();
    c.Job = 0, c.Nba = 3, c.Nba_Sign = 1, c.Bkg_Refined = 0;
    const float pos[3] = {20, 40, 60}, h[3] = {100, 200, 150};
    for (int k = 0; k < 3; ++k) c.Bkg_Position[k] = pos[k], s.glb().Glb_Value[13 + k] = h[k];
    set_points(s, 1, 10.0f, 5.0f, 13);
    Prepare_Initial_Backgrounds(*s.job);
    const float expected[13] = {100, 100, 100, 125, 150, 175, 200, 187.5f, 175, 162.5f, 150, 150, 150};
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(bk(s, i), expected[i], 1e-3f) << 10 + 5 * i;
}

TEST(SetupBackgrounds, SplineOfTheLargestPointCountKeepsTheParametersAfterIt) {
    // 277 points on x = k + 2 with heights 2k + 1 (k = 1..277) in a range
    // from 1 to 300: the end point appended at 300 went into the 278th
    // height, which is the first additional-background coefficient.
    Setup_Job s(1, 400);
    auto& c = s.pat();
    auto& g = s.glb();
    c.Job = 1, c.Nba = 277, c.Nba_Sign = -1;
    for (int k = 1; k <= 277; ++k) c.Bkg_Position[k - 1] = static_cast<float>(k + 2), g.Glb_Value[12 + k] = 2.0f * k + 1.0f;
    g.Glb_Value[290] = 7.5f;
    set_points(s, 1, 1.0f, 1.0f, 300);
    Prepare_Initial_Backgrounds(*s.job);
    EXPECT_EQ(g.Glb_Value[290], 7.5f);
    EXPECT_EQ(c.Bkg_Position[277], 0.0f);
    // Before the first point its height; through every point; at the end of
    // the range the last height.
    EXPECT_FLOAT_EQ(bk(s, 0), 3.0f);
    EXPECT_FLOAT_EQ(bk(s, 1), 3.0f);
    for (int k : {1, 10, 100, 200, 277}) EXPECT_NEAR(bk(s, k + 1), 2.0f * k + 1.0f, 1e-3f * k) << k;
    EXPECT_NEAR(bk(s, 299), 555.0f, 1e-2);
}

TEST(SetupBackgrounds, BackgroundFileOnAConstantStepAndByLines) {
    {
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 1, c.Nba_Sign = 1;
        set_points(s, 1, 10.0f, 1.0f, 5);
        s.dir.write("abc.bac", "title\n1 2 3\n4 5\n");
        Prepare_Initial_Backgrounds(*s.job);
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(bk(s, i), i + 1.0f);
    }
    {
        // Variable steps: a comment line is no point; the first number of a
        // line is passed over; a file that ends early keeps the rest.
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 2, c.Nba_Sign = -1;  // Revavuz filtering starts from the file
        set_points(s, 1, 10.0f, 1.0f, 5);
        c.Constant_Step = 0;
        s.job->arrays.BK.column(0)[4] = -9.0f;
        s.dir.write("abc.bac", "title\n10 1\n! a comment\n-3e5 2\n  12 3\n13 4\n");
        Prepare_Initial_Backgrounds(*s.job);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(bk(s, i), i + 1.0f) << i;
        EXPECT_FLOAT_EQ(bk(s, 4), -9.0f);
        EXPECT_TRUE(said(s, " => Background file abc.bac: the file ends after 4 of 5 points; the others keep their values"));
    }
    {
        // A line of an infinity or a NaN is no point: the reading ends there,
        // as at a line that does not read, and the screen names the line.
        for (const char* bad : {"11 nan", "11 -inf", "11 1e999", "11 two"}) {
            Setup_Job s(1, 10);
            auto& c = s.pat();
            c.Job = 1, c.Nba = 1, c.Nba_Sign = 1;
            set_points(s, 1, 10.0f, 1.0f, 3);
            c.Constant_Step = 0;
            s.job->arrays.BK.column(0)[1] = -9.0f;
            s.job->arrays.BK.column(0)[2] = -9.0f;
            s.dir.write("abc.bac", std::string("title\n10 1\n") + bad + "\n12 3\n");
            Prepare_Initial_Backgrounds(*s.job);
            EXPECT_FLOAT_EQ(bk(s, 0), 1.0f) << bad;
            EXPECT_FLOAT_EQ(bk(s, 1), -9.0f) << bad;
            EXPECT_FLOAT_EQ(bk(s, 2), -9.0f) << bad;
            EXPECT_TRUE(said(s, " => Background file abc.bac: line 3 does not give two finite numbers after 1 of 3 "
                                      "points; the others keep their values"))
                << bad;
        }
    }
    {
        // A file of more lines than the pattern has points fills only its
        // points (the column holds 11 values; the file 30).
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 1, c.Nba_Sign = 1;
        set_points(s, 1, 10.0f, 1.0f, 2);
        c.Constant_Step = 0;
        s.job->arrays.BK.column(0)[2] = -9.0f;
        std::string text = "title\n";
        for (int i = 1; i <= 30; ++i) text += "0 " + std::to_string(i) + "\n";
        s.dir.write("abc.bac", text);
        Prepare_Initial_Backgrounds(*s.job);
        EXPECT_FLOAT_EQ(bk(s, 0), 1.0f);
        EXPECT_FLOAT_EQ(bk(s, 1), 2.0f);
        EXPECT_FLOAT_EQ(bk(s, 2), -9.0f);
    }
}

TEST(SetupBackgrounds, BackgroundFileFaultsStop) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto missing = [] {
        Setup_Job s(1, 10);
        messages_to_stderr();
        remove_on_stop(s);
        s.pat().Nba = 1, s.pat().Nba_Sign = 1;
        set_points(s, 1, 10.0f, 1.0f, 5);
        Prepare_Initial_Backgrounds(*s.job);
    };
    EXPECT_EXIT(missing(), testing::ExitedWithCode(1), "Error opening a BAC-file");
    auto short_file = [] {
        Setup_Job s(1, 10);
        messages_to_stderr();
        remove_on_stop(s);
        s.pat().Nba = 1, s.pat().Nba_Sign = 1;
        set_points(s, 1, 10.0f, 1.0f, 5);
        s.dir.write("abc.bac", "title\n1 2 3\n");
        Prepare_Initial_Backgrounds(*s.job);
    };
    EXPECT_EXIT(short_file(), testing::ExitedWithCode(1), "End of file \\*.BAC");
    // On a constant step a value that is not a finite number stops the run
    // with the file and its line (not as an end of file), the background
    // left as it was.
    for (const char* bad : {"nan", "inf", "1e999", "x"}) {
        auto unreadable = [bad] {
            Setup_Job s(1, 10);
            messages_to_stderr();
            remove_on_stop(s);
            s.pat().Nba = 1, s.pat().Nba_Sign = 1;
            set_points(s, 1, 10.0f, 1.0f, 5);
            s.dir.write("abc.bac", std::string("title\n1 2\n3 ") + bad + " 5\n");
            Prepare_Initial_Backgrounds(*s.job);
        };
        EXPECT_EXIT(unreadable(), testing::ExitedWithCode(1),
                    "Error reading the background file abc.bac at line 3: a value is not a finite number")
            << bad;
    }
}

TEST(SetupBackgrounds, CosineAndChebyshevSeries) {
    {
        // Chebyshev: 1 + 2 T1(t), t from -1 at the first point to 1 at the last.
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 5, c.Nba_Sign = -1;
        s.glb().Glb_Value[13] = 1.0f, s.glb().Glb_Value[14] = 2.0f;
        set_points(s, 1, 10.0f, 5.0f, 5);  // 10..30
        Prepare_Initial_Backgrounds(*s.job);
        EXPECT_NEAR(bk(s, 0), -1.0f, 1e-5);
        EXPECT_NEAR(bk(s, 2), 1.0f, 1e-5);
        EXPECT_NEAR(bk(s, 4), 3.0f, 1e-5);
    }
    {
        // Cosine series on time of flight: u = 180 x / xmax degrees; cos(u).
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = -1, c.Uni = 1, c.Nba = 4, c.Nba_Sign = -1;
        s.glb().Glb_Value[14] = 1.0f;
        set_points(s, 1, 1000.0f, 1000.0f, 4);  // 1000..4000
        Prepare_Initial_Backgrounds(*s.job);
        EXPECT_NEAR(bk(s, 1), 0.0f, 1e-5);   // 2000: 90 degrees
        EXPECT_NEAR(bk(s, 3), -1.0f, 1e-5);  // 4000: 180 degrees
    }
}

TEST(SetupBackgrounds, AdditionalProfilesAddToThePolynomial) {
    Setup_Job s(1, 10);
    auto& c = s.pat();
    c.Job = 1, c.Nba = 0, c.Bkpos = 40.0f, c.MORE = 2, c.N_Back_Profiles = 1, c.Ins = 0;
    engine_session().files.Data_Codes[0] = "data";
    s.glb().Glb_Value[13] = 1.0f;   // a flat polynomial of 1
    s.glb().Glb_Value[290] = 2.0f;  // the weight of profile 1
    set_points(s, 1, 10.0f, 1.0f, 5);
    s.dir.write("data_1.bac", "title\n1 2 3\n4 5\n");
    const auto memory = s.job->Allocated_Memory;
    Prepare_Initial_Backgrounds(*s.job);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(bk(s, i), 1.0f + 2.0f * (i + 1)) << i;
    EXPECT_EQ(s.job->Allocated_Memory, memory + 5 * 1 * 1 * 4);
    // (/,A,I2); (A); (10F12.4) values, (10F12.4,/) codes, whose "/" one
    // value does not reach; (A,I1,A) per profile; a blank.
    expect_lines(s.listing(), {"", " => Additional background profiles read :  1",
                               "    Coefficients of the linear combination and codes : ", "      2.0000", "      0.0000",
                               "    Background profile #1 read from file: data_1.bac", " "});
}

TEST(SetupBackgrounds, AdditionalProfilesInXyFormAndTheTenthProfile) {
    Setup_Job s(1, 10);
    auto& c = s.pat();
    c.Job = 1, c.Nba = 0, c.Bkpos = 40.0f, c.MORE = 2, c.N_Back_Profiles = 10, c.Ins = 10;
    engine_session().files.Data_Codes[0] = "data";
    set_points(s, 1, 10.0f, 1.0f, 3);
    const std::string header = "h\nh\nh\nh\nh\nh\n";
    for (int j = 1; j <= 10; ++j) {
        s.glb().Glb_Value[289 + j] = 1.0f;
        // Profile j: j at every point, but its second line does not read.
        const std::string v = std::to_string(j);
        s.dir.write("data_" + v + ".bac", header + "10 " + v + "\nbad line\n12 " + v + "\n");
    }
    Prepare_Initial_Backgrounds(*s.job);
    // Sum of 1..10 = 55 where every line read; the nullified point has 0.
    EXPECT_FLOAT_EQ(bk(s, 0), 55.0f);
    EXPECT_FLOAT_EQ(bk(s, 1), 0.0f);
    EXPECT_FLOAT_EQ(bk(s, 2), 55.0f);
    // (A,I6) through the message service.
    EXPECT_EQ(std::count_if(s.capture.lines.begin(), s.capture.lines.end(),
                            [](const std::string& l) {
                                return l.find(" Read background has been nullified at point:      2") != std::string::npos;
                            }),
              10);
    // Ten profiles: the codes reach the "/" of (10F12.4,/); profile 10 is
    // written I1, a field of one asterisk.
    const Lines got = s.listing();
    ASSERT_EQ(got.size(), 2u + 2u + 1u + 10u + 1u + 1u);
    EXPECT_EQ(got[5], "");
    EXPECT_EQ(got[15], "    Background profile #* read from file: data_10.bac");
}

TEST(SetupBackgrounds, AdditionalProfileValuesThatAreNoNumbers) {
    // X, Y form: a point of an infinity or a NaN is nullified like a line
    // that does not read, with the same message.
    {
        Setup_Job s(1, 10);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 0, c.Bkpos = 40.0f, c.MORE = 2, c.N_Back_Profiles = 1, c.Ins = 10;
        engine_session().files.Data_Codes[0] = "data";
        s.glb().Glb_Value[290] = 1.0f;
        set_points(s, 1, 10.0f, 1.0f, 4);
        s.dir.write("data_1.bac", "h\nh\nh\nh\nh\nh\n10 4\n11 nan\n12 inf\n13 4\n");
        Prepare_Initial_Backgrounds(*s.job);
        const float want[4] = {4, 0, 0, 4};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(bk(s, i), want[i]) << i;
        EXPECT_TRUE(said(s, " Read background has been nullified at point:      2"));
        EXPECT_TRUE(said(s, " Read background has been nullified at point:      3"));
    }
    // Free form: the profile is refused as one that does not read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto free_form = [] {
        Setup_Job s(1, 10);
        messages_to_stderr();
        remove_on_stop(s);
        auto& c = s.pat();
        c.Job = 1, c.Nba = 0, c.Bkpos = 40.0f, c.MORE = 2, c.N_Back_Profiles = 1, c.Ins = 0;
        engine_session().files.Data_Codes[0] = "data";
        set_points(s, 1, 10.0f, 1.0f, 3);
        s.dir.write("data_1.bac", "title\n1 NaN 3\n");
        Prepare_Initial_Backgrounds(*s.job);
    };
    EXPECT_EXIT(free_form(), testing::ExitedWithCode(1), "Error reading background profile in the file: data_1.bac");
}

TEST(SetupBackgrounds, AnalyticIntensityCorrection) {
    Setup_Job s(1, 10);
    auto& c = s.pat();
    c.Cor = 2;
    set_points(s, 1, 2.0f, 1.0f, 2);  // x = 2, 3
    float* y = s.job->arrays.Y.column(0);
    float* v = s.job->arrays.VAR.column(0);
    // Form 1: e = 2 + 0 x, f = 0.1^2: y/e and v/e^2 + f/y.
    c.Correction.Mode = {2, 1};
    c.Correction.Term_Count = 2;
    c.Correction.Y[0] = 2.0f, c.Correction.Y[1] = 0.0f;
    c.Correction.X[0] = 0.1f, c.Correction.X[1] = 0.0f;
    y[0] = 100.0f, v[0] = 100.0f;
    y[1] = 0.0f, v[1] = 4.0f;  // a zero count: no infinite variance
    Apply_Intensity_Correction(*s.job, 1);
    EXPECT_FLOAT_EQ(y[0], 50.0f);
    EXPECT_NEAR(v[0], 25.0001f, 1e-4);
    EXPECT_FLOAT_EQ(y[1], 0.0f);
    EXPECT_FLOAT_EQ(v[1], 1.0f);
    // Form 2 with three coefficients: h = exp(-c2/x^2)/x^5 = 1/32 at x = 2
    // for c2 = 0; e = 1 + 32 h = 2.
    c.Correction.Mode = {2, 2};
    c.Correction.Term_Count = 3;
    c.Correction.Y[0] = 1.0f, c.Correction.Y[1] = 32.0f, c.Correction.Y[2] = 0.0f;
    c.Correction.X[0] = c.Correction.X[1] = c.Correction.X[2] = 0.0f;
    y[0] = 10.0f, v[0] = 8.0f;
    Apply_Intensity_Correction(*s.job, 1);
    EXPECT_FLOAT_EQ(y[0], 5.0f);
    EXPECT_FLOAT_EQ(v[0], 2.0f);
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

TEST(SetupTemperature, FromTheLineThatNamesTheDataFile) {
    struct Case {
        std::string file;
        bool found;
        float t;
    };
    const Case cases[] = {
        {"other.dat TSAMP 10\nrun.xy  TSAMP 295.5 K\nrun.xy TSAMP 1\n", true, 295.5f},
        // The first line that names the file and TSAMP ends the search, read or not.
        {"run.xy TSAMP\nrun.xy TSAMP 300\n", false, 77.0f},
        {"run.xy 300\n", false, 77.0f},
        // An infinity or a NaN is no temperature, and ends the search too.
        {"run.xy TSAMP nan\nrun.xy TSAMP 300\n", false, 77.0f},
        {"run.xy TSAMP -Infinity\n", false, 77.0f},
    };
    for (const Case& k : cases) {
        test::Setup_Job s;
        engine_session().files.Data_Codes[0] = "run";
        engine_session().files.Data_Extensions[0] = ".xy";
        s.pat().Tsample = 77.0f;
        s.dir.write("temps.txt", k.file);
        Read_Pattern_Temperature(*s.job, 1, "temps.txt");
        EXPECT_FLOAT_EQ(s.pat().Tsample, k.t) << k.file;
        // (A,I3,A,F8.2) or (A,I3,A).
        test::expect_lines(s.listing(), {" => Trying to read temperature in the external file: temps.txt",
                                         k.found ? " => The temperature of pattern   1 is   295.50"
                                                 : " => Unable to read the temperature of pattern   1:  temps.txt"});
    }
    test::Setup_Job s;
    s.pat().Tsample = 5.0f;
    Read_Pattern_Temperature(*s.job, 1, "no such file");
    EXPECT_FLOAT_EQ(s.pat().Tsample, 5.0f);
}

}  // namespace
}  // namespace kestrel::engine
