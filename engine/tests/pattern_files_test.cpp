// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern files on small hand-made patterns: the page layout of the
// pattern listing, the range and number formats of the calculated-pattern
// file, the tick spacings, formats and names of the Grace project file
// (opened in gracebat when it is installed), the tick scale and the names
// of many phases in the IGOR file, the names and the failure of the plot
// files, the ".bac" layouts, the counting noise of ".sim", the sequential
// results file and the rows of the time-of-flight resolution table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/pattern_files.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

Lines lines_of(const std::string& text) {
    Lines l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::vector<double> numbers_of(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, std::int64_t n2, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1 * n2), T{});
    a.extent = {n0, n1, n2};
    a.rank = rank;
    a.allocated = true;
}

// A job of `patterns` patterns of npts points and nref reflection slots;
// point i of pattern 1 at x0 + (i - 1) dx, Y = YC = i (by default), the
// background (from BK) 0.
void small_job(Engine_Job& job, int npts, int nref, int patterns = 1, float x0 = 10.0f,
               float dx = 0.02f) {
    auto& a = job.arrays;
    for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.BK, &a.VAR}) make(*p, npts, patterns, 1, 2);
    for (auto* p : {&a.IREFS, &a.IHKL, &a.ICOD}) make(*p, std::max(nref, 1), patterns, 1, 2);
    for (auto* p : {&a.FF, &a.CORR, &a.ASFA, &a.BSFA, &a.FHASEN, &a.HALFG, &a.HALFL})
        make(*p, std::max(nref, 1), patterns, 1, 2);
    make(a.REFS, std::max(nref, 1), 6, patterns, 3);
    job.state.kept.header.NPATT = patterns;
    for (int n = 0; n < patterns; ++n) {
        auto& pc = job.state.r.pattern[static_cast<std::size_t>(n)];
        pc.NPTS = npts;
        pc.Nba = 2;
        pc.Thmin = x0;
        pc.Step = dx;
        pc.Thmax = x0 + dx * static_cast<float>(npts - 1);
    }
    job.state.r.run.Nph = 1;
    engine_session().files.Control_Code = "job";
    for (int i = 0; i < npts; ++i) {
        a.TXV.data[static_cast<std::size_t>(i)] = x0 + dx * static_cast<float>(i);
        a.Y.data[static_cast<std::size_t>(i)] = a.YC.data[static_cast<std::size_t>(i)] =
            static_cast<float>(i + 1);
    }
}

void set_reflection(Engine_Job& job, int r, int h, int k, int l, int phase, float t, float d) {
    job.arrays.IREFS.data[static_cast<std::size_t>(r - 1)] =
        *Encode_Reflection_Code(h, k, l, 1, phase);
    REFS_at(job.arrays.REFS, r - 1, Refs_Position, 0) = t;
    REFS_at(job.arrays.REFS, r - 1, Refs_D, 0) = d;
}

bool contains(const Lines& l, const std::string& s) {
    return std::find(l.begin(), l.end(), s) != l.end();
}

// ---- The pattern listing -------------------------------------------------------------

struct Listing_Case {
    int npts;
    std::size_t lines;
    // (line, points of its groups) by hand from the page rule: column c of
    // page p holds the points 240 p + 60 c + 1 .. + 60.
    std::vector<std::pair<std::size_t, std::vector<int>>> rows;
};

const Listing_Case listing_cases[] = {
    // Two full pages: header, 60 lines, an empty line each.
    {480,
     124,
     {{1, {1, 61, 121, 181}},
      {60, {60, 120, 180, 240}},
      {61, {}},
      {63, {241, 301, 361, 421}},
      {123, {}}}},
    // One full page; then an empty line, the header, ten lines of one group
    // (241..250) and fifty empty lines.
    {250, 124, {{62, {}}, {64, {241}}, {73, {250}}, {74, {}}, {123, {}}}},
    // 60 lines of one group each after the full page.
    {300, 124, {{64, {241}}, {123, {300}}}},
    // No full page: its header and a one-blank line; the last page holds
    // forty lines of two groups and twenty of one.
    {100, 64, {{2, {}}, {4, {1, 61}}, {43, {40, 100}}, {44, {41}}, {63, {60}}}},
};

class PatternListing : public ::testing::TestWithParam<Listing_Case> {};

TEST_P(PatternListing, PointsReadDownTheColumnsOfEachPage) {
    const Listing_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    // x = the point number, so that each group names its point.
    small_job(job, c.npts, 0, 1, 1.0f, 1.0f);
    ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace,
                              core::Open_Action::Write),
              0);
    Write_Pattern_Listing(job, 1);
    core::unit_close(Listing_Unit);
    const Lines l = lines_of(dir.read("job.out"));
    ASSERT_EQ(l.size(), c.lines);
    const std::string head =
        "1 2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE "
        "2THETA   YOBS    YCALC VARIANCE 2THETA   YOBS    YCALC VARIANCE ";
    EXPECT_EQ(l[0], head);
    if (c.npts < 240) EXPECT_EQ(l[1], " ");
    for (const auto& [line, points] : c.rows) {
        const std::string& s = l[line];
        ASSERT_EQ(s.size(), 32 * points.size()) << "line " << line << ": [" << s << "]";
        for (std::size_t g = 0; g < points.size(); ++g) {
            const auto v = numbers_of(s.substr(32 * g, 32));
            ASSERT_EQ(v.size(), 4u);
            EXPECT_EQ(v[0], points[g]) << "line " << line;
            EXPECT_EQ(v[1], points[g]);  // Y = the point number
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, PatternListing, ::testing::ValuesIn(listing_cases),
                         [](const auto& info) { return "Npts" + std::to_string(info.param.npts); });

TEST(PatternListing, EnergyHeaderAndWholeNumberAbscissa) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 0, 1, 20.0f, 0.4f);
    job.state.r.pattern[0].Uni = 2;
    ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace,
                              core::Open_Action::Write),
              0);
    Write_Pattern_Listing(job, 1);
    core::unit_close(Listing_Unit);
    const Lines l = lines_of(dir.read("job.out"));
    ASSERT_EQ(l.size(), 64u);
    EXPECT_EQ(l[3].substr(0, 34), "1 Energy   YOBS    YCALC VARIANCE ");
    EXPECT_EQ(l[0].substr(0, 34), "1 Energy   YOBS    YCALC VARIANCE ");
    // F7.0 for the abscissa: 20.4 is written "    20.".
    EXPECT_EQ(l[5], "     20.      2.      2.      0.");
}

// ---- The calculated-pattern file --------------------------------------------------------

TEST(CalcFile, PlotRangeOfAConstantStepAndItsFormats) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 100, 0);  // 10.00, 10.02, ...; YC(i) = i
    auto& st = job.state;
    engine_session().files.Data_Codes[0] = "scan";
    st.kept.header.Title = "COMM calc";
    st.r.run.Plot_Low[0] = 10.5f;
    st.r.run.Plot_High[0] = 11.0f;
    st.r.pattern[0].Tsample = 295.5f;
    // i1 = trunc(0.5 / 0.02 + 1.05) = 26, i2 = trunc(1 / 0.02 + 1.05) = 51:
    // 26 values on lines of 8, 8, 8, 2; a maximum of 2e5 gives f9.0 fields.
    Write_Calc_File(job, 1, 2.0e5f);
    Lines l = lines_of(dir.read("scan.calc"));
    ASSERT_EQ(l.size(), 7u);
    EXPECT_EQ(l[0], "! Calculated Pattern for scan");
    EXPECT_EQ(l[1], "! TITLE: COMM calc");
    EXPECT_EQ(l[2], "      10.500000       0.020000      11.000000   TSAMP    295.500");
    EXPECT_EQ(l[3],
              "      26.       27.       28.       29.       30.       31.       32.       33.");
    EXPECT_EQ(l[6], "      50.       51.");
    // Below 100: f7.4.
    Write_Calc_File(job, 1, 99.0f);
    l = lines_of(dir.read("scan.calc"));
    EXPECT_EQ(l[6], "50.0000 51.0000");

    // A variable step: the XYDATA form between the located points.
    st.r.pattern[0].Constant_Step = 0;
    Write_Calc_File(job, 1, 99.0f);
    l = lines_of(dir.read("scan.calc"));
    ASSERT_GE(l.size(), 7u);
    EXPECT_EQ(l[0], "XYDATA");
    EXPECT_EQ(l[1], "! Calculated pattern for data  file: scan");
    EXPECT_EQ(l[2], "! Calculated pattern using PCR file: job");
    EXPECT_EQ(l[5], "TEMP     295.500");
    // The point at or below each limit: 10.5 and 11.0 are points 26 and 51
    // (an exact tie is the point itself).
    const auto first = numbers_of(l[6]), last = numbers_of(l.back());
    EXPECT_NEAR(first[0], 10.5, 1e-4);
    EXPECT_NEAR(last[0], 11.0, 1e-4);
}

// ---- The Grace project file ------------------------------------------------------------

struct Grace_Case {
    const char* name;
    int uni;
    float x0, dx;
    int npts;
    float ymax, low_difference;  // Y - YC at one point (0 elsewhere)
    const char* x_major;
    const char* y_major;
    const char* data_line;  // the first line of s0
};

const Grace_Case grace_cases[] = {
    // Dmin = 0 - 1250 = -1250: range 6250, 1000 gives nint 6 ticks.
    {"Range_6250", 0, 10.0f, 0.5f, 5, 5000.0f, 0.0f, "@    xaxis  tick major      10",
     "@    yaxis  tick major    1000", "    10.00000       1.000"},
    // Dmin = -0.25 - 2499.75 = -2500: range 12499 gives nint 12 at 1000.
    {"Range_12499", 0, 10.0f, 0.5f, 5, 9999.0f, -0.25f, "@    xaxis  tick major      10",
     "@    yaxis  tick major    2000", "    10.00000       1.000"},
    // 999.9: four decimals, spacing from 100; range 1249.875 -> 200.
    {"Below_a_thousand", 0, 10.0f, 0.5f, 5, 999.9f, 0.0f, "@    xaxis  tick major      10",
     "@    yaxis  tick major     200", "    10.00000      1.0000"},
    // Time of flight 1000 .. 20000: 500 gives 38, 1000 19, 2000 10, 4000 5.
    {"Tof", 1, 1000.0f, 4750.0f, 5, 5000.0f, 0.0f, "@    xaxis  tick major    4000",
     "@    yaxis  tick major    1000", "    1000.000       1.000"},
};

class GraceFile : public ::testing::TestWithParam<Grace_Case> {};

TEST_P(GraceFile, SpacingsFormatsAndSets) {
    const Grace_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, c.npts, 2, 1, c.x0, c.dx);
    job.state.r.pattern[0].Uni = c.uni;
    job.state.kept.header.Title = "COMM Iron oxide";
    job.arrays.Y.data[2] += c.low_difference;
    set_reflection(job, 1, 1, 0, 0, 1, c.x0 + c.dx, 2.0f);
    set_reflection(job, 2, 1, 1, 0, 9, c.x0 + 2 * c.dx, 1.5f);  // phase 9: a negative code
    Write_Grace_File(job, 1, 2, c.ymax);
    const Lines l = lines_of(dir.read("job.agr"));
    EXPECT_EQ(l[2], "@version 50110");
    EXPECT_TRUE(contains(l, c.x_major)) << c.x_major;
    EXPECT_TRUE(contains(l, c.y_major)) << c.y_major;
    // The blank after COMM stays: two blanks after the quote.
    EXPECT_TRUE(contains(l, "@    title \"  Iron oxide \" "));
    auto s0 = std::find(l.begin(), l.end(), "@target G0.S0");
    ASSERT_NE(s0, l.end());
    EXPECT_EQ(*(s0 + 2), c.data_line);
    // The Bragg rows: phase 1 at 0, phase 9 at -8 C with C = int(Ymax / 16).
    auto s3 = std::find(l.begin(), l.end(), "@target G0.S3");
    ASSERT_EQ(l.end() - s3, 4);
    const long long C = static_cast<long long>(0.0625f * c.ymax);
    EXPECT_EQ(numbers_of(*(s3 + 2))[1], 0.0);
    EXPECT_EQ(numbers_of(*(s3 + 3))[1], static_cast<double>(-8 * C));
    // 7 + 14 + 16 + 20 + 35 + 11 lines, the world, view and title block
    // (4 + 6 + 1 + 11), two axes of 51, 25, four sets of 49, then the data.
    EXPECT_EQ(s0 - l.begin(), 7 + 14 + 16 + 20 + 35 + 11 + 22 + 102 + 25 + 196);
    EXPECT_EQ(l.size(), static_cast<std::size_t>((s0 - l.begin()) + 3 * (2 + c.npts) + 2 + 2));

    // Grace itself reads the project file without a complaint.
    if (std::filesystem::exists("/usr/bin/gracebat")) {
        const std::string cmd =
            "/usr/bin/gracebat -nosafe -hdevice PostScript -printfile job.ps job.agr > grace.log "
            "2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << dir.read("grace.log");
        EXPECT_EQ(dir.read("grace.log"), "");
        EXPECT_GT(dir.read("job.ps").size(), 1000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GraceFile, ::testing::ValuesIn(grace_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GraceFile, ExcludedRegionsAndTheNameOfALaterPattern) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 5, 1, 12, 10.0f, 1.0f);
    auto& pc = job.state.r.pattern[11];
    pc.Nex = 1;
    pc.Excl_Low[0] = 11.0f;  // points 11 and 12 (both limits included)
    pc.Excl_High[0] = 12.0f;
    for (int i = 0; i < 5; ++i)
        job.arrays.TXV.data[static_cast<std::size_t>(5 * 11 + i)] = 10.0f + i;
    job.arrays.IREFS.data[11] = *Encode_Reflection_Code(1, 0, 0, 1, 1);
    REFS_at(job.arrays.REFS, 0, Refs_Position, 11) = 11.5f;  // in the region: left out
    Write_Grace_File(job, 12, 1, 100.0f);
    const Lines l = lines_of(dir.read("job_12.agr"));
    auto s0 = std::find(l.begin(), l.end(), "@target G0.S0");
    auto s1 = std::find(l.begin(), l.end(), "@target G0.S1");
    ASSERT_EQ(s1 - s0, 2 + 3);
    EXPECT_EQ(l.back(), "@type xy");
}

// ---- The IGOR file ------------------------------------------------------------------

TEST(IgorFile, TickScaleOffsetsAndNamesOfManyPhases) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 12, 1, 10.0f, 1.0f);
    auto& st = job.state;
    st.r.run.Nph = 2;
    st.r.phase[0].Phase_Name = "first";
    st.r.phase[1].Phase_Name = "second";
    // Hmax = 2999: U = 99, Q = 24; E = -(2 99 + 24) = -222; the difference
    // offset -(Gmax + 2 (99 + 24)) with Gmax = 0: -246.
    job.arrays.Y.data[1] = job.arrays.YC.data[1] = 2999.0f;
    set_reflection(job, 1, 1, 0, 0, 1, 10.5f, 2.0f);
    set_reflection(job, 2, 1, 1, 0, 2, 11.5f, 1.5f);
    auto& pc = st.r.pattern[0];
    pc.Job = 0;
    pc.Nex = 1;
    pc.Excl_Low[0] = 11.5f;
    pc.Excl_High[0] = 30.0f;  // drawn up to Thmax = 12
    ASSERT_EQ(core::unit_open_staged(Profile_Unit, "job.prf"), 0);
    Write_Igor_File(job, 1, 2);
    EXPECT_FALSE(core::unit_is_open(Profile_Unit));
    Lines l = lines_of(dir.read("job.prf"));
    EXPECT_TRUE(contains(l, "WAVES     Phase1, tik1"));
    EXPECT_TRUE(contains(l, "      10.500        -99"));
    EXPECT_TRUE(contains(l, "       11.50       -222"));
    EXPECT_TRUE(contains(l, "       12.00       -222"));
    EXPECT_TRUE(contains(l, "X Modify offset(Diff)={0,   -246}"));
    EXPECT_TRUE(contains(l, "X Modify offset(tik2)={0,  -123}"));
    EXPECT_TRUE(contains(l, "X SetAxis bottom    10.00,    12.00"));

    // Eleven phases: phase 11 keeps its number in its names (a one-digit
    // field would write "*" and give phases 10 to 16 one name).
    st.r.run.Nph = 11;
    set_reflection(job, 3, 2, 0, 0, 11, 11.0f, 1.0f);
    pc.Job = 2;
    st.r.run.Dum = 1;
    ASSERT_EQ(core::unit_open_staged(Profile_Unit, "job.prf"), 0);
    Write_Igor_File(job, 1, 3);
    l = lines_of(dir.read("job.prf"));
    EXPECT_EQ(l[1], "WAVES     TwoTheta,       Icalc");
    EXPECT_TRUE(contains(l, "WAVES     Phase11, tik11"));
    EXPECT_TRUE(contains(l, "X Append tik10 vs Phase10"));
    EXPECT_TRUE(contains(l, "X Display Icalc vs TwoTheta"));
    for (const std::string& s : l) EXPECT_EQ(s.find('*'), std::string::npos) << s;
    bool poisson = false;
    for (const std::string& s : l)
        poisson = poisson || s.find("\\rRandomized with Poisson noise\\r") != std::string::npos;
    EXPECT_TRUE(poisson);
}

// ---- The plot files ------------------------------------------------------------------

TEST(PlotFiles, NamesOfLaterPatternsLayoutRowsAndAFailedOpen) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 1, 12, 10.0f, 1.0f);
    for (int i = 0; i < 3; ++i) {
        job.arrays.TXV.data[static_cast<std::size_t>(3 * 9 + i)] = 10.0f + i;
        job.arrays.Y.data[static_cast<std::size_t>(3 * 9 + i)] = 100.0f;
        job.arrays.YC.data[static_cast<std::size_t>(3 * 9 + i)] = 60.0f;
        job.arrays.BK.data[static_cast<std::size_t>(3 * 9 + i)] = 20.0f;
    }
    job.arrays.IREFS.data[9] = *Encode_Reflection_Code(1, -2, 3, 1, 12);  // phase 12
    REFS_at(job.arrays.REFS, 0, Refs_Position, 9) = 11.0f;
    // Layout B: difference 40 - int(160 / 4) = 0, background 20 - int(20/4);
    // reflection row C - 12 C with C = int(160 / 16) = 10.
    Write_Pl_File(job, 10, 5, 1, 20.0f, 160.0f);
    EXPECT_EQ(lines_of(dir.read("job_10.pl1"))[0],
              "       10.0000      100       60        0       15");
    EXPECT_EQ(lines_of(dir.read("job_10.pl2"))[0], "       11.0000    -110 (  1 -2  3)   0");
    // Layout A: row 10 - 12 = -2; nothing when Ymax <= Bmin.
    Write_Pl_File(job, 10, 4, 1, 20.0f, 160.0f);
    const auto a_row = numbers_of(lines_of(dir.read("job_10.pl2"))[0]);
    ASSERT_EQ(a_row.size(), 3u);
    EXPECT_EQ(a_row[0], 11.0);
    EXPECT_EQ(a_row[1], -2.0);
    EXPECT_NEAR(a_row[2], 0.8, 1e-7);
    Write_Pl_File(job, 9, 4, 1, 20.0f, 20.0f);
    EXPECT_FALSE(std::filesystem::exists("job_9.pl1"));
    EXPECT_FALSE(std::filesystem::exists("job_9.pl2"));

    // A point file that cannot be written is told of; the reflection file
    // is still written.
    std::filesystem::create_directory("job_11.pl1");
    cap.lines.clear();
    Write_Pl_File(job, 11, 6, 0, 0.0f, 100.0f);
    EXPECT_TRUE(std::filesystem::exists("job_11.pl2"));
    bool told = false;
    for (const std::string& s : cap.lines) told = told || s.find("job_11.pl1") != std::string::npos;
    EXPECT_TRUE(told);
}

// ---- ".bac" and ".sim" --------------------------------------------------------------

TEST(BackgroundFiles, LayoutsOfTheThreeKinds) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 0, 1, 10.0f, 0.5f);
    auto& a = job.arrays;
    engine_session().files.Data_Codes[0] = "scan";
    // Y - background - YC: 10 - 2.5 - 10 = -2.5 -> -3 (halves away from zero);
    // 20 - 2.5 - 15 = 2.5 -> 3; 5 - 1 - 8 = -4.
    const float y[] = {10, 20, 5}, yc[] = {10, 15, 8}, bk[] = {2.5f, 2.5f, 1.0f};
    for (int i = 0; i < 3; ++i) {
        a.Y.data[static_cast<std::size_t>(i)] = y[i];
        a.YC.data[static_cast<std::size_t>(i)] = yc[i];
        a.BK.data[static_cast<std::size_t>(i)] = bk[i];
        a.VAR.data[static_cast<std::size_t>(i)] = 16.0f;
    }
    auto write = [&](int kind) -> Lines {
        EXPECT_EQ(core::unit_open_staged(Background_Unit, "job.bac"), 0);
        Write_Background_File(job, 1, kind, 0.25f);
        core::unit_close(Background_Unit);
        return lines_of(dir.read("job.bac"));
    };
    Lines l = write(3);
    ASSERT_EQ(l.size(), 2u);
    // Zero-corrected header: 10 - 0.25, 11 - 0.25.
    EXPECT_EQ(l[0].substr(0, 65),
              "        9.750000        0.500000       10.750000  Difference of: ");
    EXPECT_EQ(l[0].size(), 65u + 512);
    EXPECT_EQ(l[1], "      -3       3      -4");
    l = write(2);
    EXPECT_EQ(l[1], "       3       3       1");
    job.state.r.pattern[0].Constant_Step = 0;
    l = write(2);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[0].substr(0, 22), "!  Background of: scan");
    EXPECT_EQ(l[1], "        9.7500        2.5000");
    l = write(4);
    ASSERT_EQ(l.size(), 9u);
    EXPECT_EQ(l[0], "XYDATA");
    EXPECT_EQ(l[2], "INTER   1.0  1.0  0      0.500000");
    EXPECT_EQ(l[6], "           9.7500          0.00          4.00");
}

TEST(SimFile, CountingNoiseDiffersFromRunToRun) {
    Scratch_Dir dir;
    Stop_Capture cap;
    std::vector<std::vector<double>> runs;
    for (int run = 0; run < 2; ++run) {
        Engine_Job job;
        small_job(job, 200, 0);
        job.state.kept.header.Title = "COMM sim of a flat pattern";
        for (float& y : job.arrays.Y.data) y = 1000.0f;
        Write_Sim_File(job, 1);
        const Lines l = lines_of(dir.read("job.sim"));
        ASSERT_EQ(l.size(), 1u + 25u);
        EXPECT_EQ(l[0], "       10.000000        0.020000       13.980000   sim of a flat pattern");
        std::vector<double> counts;
        for (std::size_t i = 1; i < l.size(); ++i) {
            EXPECT_EQ(l[i].size(), 80u);
            for (double c : numbers_of(l[i])) counts.push_back(c);
        }
        ASSERT_EQ(counts.size(), 200u);
        // The noisy counts replace Y; mean 1000, sd sqrt(1000) / sqrt(200).
        double mean = 0;
        for (std::size_t i = 0; i < 200; ++i) {
            EXPECT_EQ(counts[i], job.arrays.Y.data[i]);
            mean += counts[i] / 200;
        }
        EXPECT_NEAR(mean, 1000.0, 5 * std::sqrt(1000.0 / 200));
        runs.push_back(counts);
    }
    EXPECT_NE(runs[0], runs[1]);
}

// ---- The sequential results file ------------------------------------------------------

TEST(SequentialFile, NewFileThenAppendAndPoorlyDeterminedParameters) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 0, 2);
    auto& st = job.state;
    auto& a = job.arrays;
    make(a.VALX, 4, 1, 1, 1);
    make(a.SVALX, 4, 1, 1, 1);
    make(a.NAMPAR, 3, 1, 1, 1);
    st.r.run.Refined_Parameter_Count = 2;
    a.NAMPAR.data = {"Scale_ph1_pat1", "Zero_pat1", ""};
    // 0.5 +- 2.0, poorly determined, is written as refined, as 0.5 +- 0.9 is.
    a.VALX.data = {0.0f, 0.5f, 0.5f, 0.0f};
    a.SVALX.data = {0.0f, 2.0f, 0.9f, 0.0f};
    st.kept.header.Global_Chi2 = 1.25f;
    st.r.pattern[0].Tsample = 10.0f;
    st.r.pattern[1].Tsample = 0.0f;
    engine_session().files.Data_Codes[0] = "scan1";
    engine_session().files.Sequential_Count = 1;
    st.r.final_records.Agreement[0][0].R_Bragg = 4.5f;
    st.r.final_records.Agreement[0][0].R_F = 3.25f;
    st.r.phase_pattern[0][0].Cell_Volume = 320.5f;
    st.r.phase_pattern[0][0].Cell_Volume_Var = 0.0004f;
    st.r.final_records.Weight_Fraction[0] = 100.0f;
    dir.write("job.seq", "an earlier run\n");
    st.r.run.Rpa = -3;
    Write_Sequential_File(job);
    EXPECT_EQ(st.r.run.Rpa, -2);
    const Lines want = {
        "NEW_REFINEMENT       scan1",
        "NUMPAR     2",
        "N_PATT     2",
        "NPHASE     1",
        "PARVAL     1     10.0000        1    0.0000        0",
        "GLOBAL_CHI_2      0.125000E+01",
        "     1         R_Bragg(%):    0.45000000E+01    0.32500000E+01",
        "     1   Unit_Cell_Volume:    0.32050000E+03    0.20000000E-01",
        "     1    Weight_Fraction:    0.10000000E+03    0.00000000E+00",
        "     1      Scale_ph1_pat1    0.50000000E+00    0.20000000E+01",
        "     2           Zero_pat1    0.50000000E+00    0.89999998E+00",
    };
    expect_lines(lines_of(dir.read("job.seq")), want);
    // The next job of the run appends its block.
    engine_session().files.Data_Codes[0] = "scan2";
    engine_session().files.Sequential_Count = 2;
    Write_Sequential_File(job);
    const Lines l = lines_of(dir.read("job.seq"));
    ASSERT_EQ(l.size(), 2 * want.size());
    EXPECT_EQ(l[want.size()], "NEW_REFINEMENT       scan2");
    EXPECT_EQ(l[want.size() + 4].substr(0, 12), "PARVAL     2");
}

// ---- Reflection file rows ------------------------------------------------------------

// One reflection, values by hand: (1 2 3), multiplicity 8, d = 2 (Q = pi,
// sin(theta)/lambda = 0.25), at 45 degrees, FWHM 0.1, F^2 = 400, M S CORR =
// 2 x 0.5 x 1 = 1, A = 15, B = -20 (Fc = 25), phase 0.5 rad, dH = 1.25 (so
// F' = Fc / dH = 20), sigma(F^2) factor 0.02 (s' = 0.02 x 25 = 0.5).
struct Row_Case {
    const char* name;
    int hkl, fou, jbt, rpa;
    const char* hkl_row;
    const char* fou_row;
    const char* phase_row;  // the phase reflection file
    const char* sav_row;
};

const Row_Case row_cases[] = {
    {"Hkl2_FouMinus1", 2, -1, 0, 0,
     "   1   2   3       8   0.25000   45.0000   0.10000   400.000   20.0000",
     "    1    2    3   25.0000    0.5000   20.0000    0.5000", nullptr, nullptr},
    // 28.64789 degrees.
    {"HklMinus2_Fou4", -2, 4, 0, 0, "   1   2   3       0.100000       400.0000",
     "   1   2   3     20.0000     25.0000     28.6479", nullptr, nullptr},
    // F' cos 0.5 = 17.55165, F' sin 0.5 = 9.58851.
    {"Hkl5_Fou6", 5, 6, 0, 0,
     "   1   2   3    8      20.00000       45.0000      2.000000      3.141593     400.00000",
     "   1   2   3     17.5517      9.5885      0.5000", nullptr, nullptr},
    // Profile matching: Fc = F' = sqrt(400 / 1.25) = 17.889, s' = 0; the
    // phase file's intensity |S M F^2 CORR| / dH = 320 and sigma 20; the
    // ".sav" row max(Iobs, 0.001) = 110 inside the plot range.
    {"Hkl4_FouMinus2_Jbt2", 4, -2, 2, 2, "   1   2   3      400.0000       20.0000   1",
     "   1   2   3   17.89    0.00",
     "   1   2   3    8        320.000         20.000      45.0000       0.1000",
     "   1   2   3   8       110.000     45.0000    2.000000"},
    // Jbt -2: the amplitude sqrt(F^2 / dH) and sigma(F) 0.3.
    {"Hkl3_Fou3_JbtMinus2", 3, 3, -2, 0,
     "   1   2   3       8     15.0000    -20.0000     45.0000        100.0000    0",
     "   1   2   3     15.0000    -20.0000     17.8885 0.25000",
     "   1   2   3    8         17.889          0.300      45.0000       0.1000", nullptr},
};

class ReflectionRows : public ::testing::TestWithParam<Row_Case> {};

TEST_P(ReflectionRows, LayoutsAndDerivedAmplitudes) {
    const Row_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 1);
    auto& st = job.state;
    auto& a = job.arrays;
    auto& pc = st.r.pattern[0];
    pc.Hkl = c.hkl;
    pc.Fou = c.fou;
    st.r.run.Rpa = c.rpa;
    st.r.run.Plot_Low[0] = 10.0f;
    st.r.run.Plot_High[0] = 100.0f;
    st.r.phase[0].Jbt = c.jbt;
    st.r.phase_params[0].ref().Par_Value[0][phase_slot::Scale - 1] = 0.5f;
    set_reflection(job, 1, 1, 2, 3, 1, 45.0f, 2.0f);
    REFS_at(a.REFS, 0, Refs_Fwhm, 0) = 0.1f;
    REFS_at(a.REFS, 0, Refs_Intensity, 0) = 2.0f;
    a.FF.data[0] = 400.0f;
    a.CORR.data[0] = 1.0f;
    a.ASFA.data[0] = 15.0f;
    a.BSFA.data[0] = -20.0f;
    a.FHASEN.data[0] = 0.5f;
    a.ICOD.data[0] = 0;
    Final_Reflection r;
    r.Slot = 1;
    r.H = 1, r.K = 2, r.L = 3, r.Mult = 8;
    r.Position = 45.03f;  // observed; the rows give the nominal 45
    r.dH = 1.25f;
    r.Icalc = 100.0f, r.Iobs = 110.0f, r.Sigma_I = 20.0f;
    r.Fobs = 19.0f, r.Fcalc = 20.5f, r.Sigma_F = 0.3f, r.Sigma_F2 = 0.02f;
    for (auto [unit, name] : {std::pair{Fourier_Unit, "r.fou"},
                              {Hkl_Out_Unit, "r.hkl"},
                              {Hkl_Phase_Unit, "r1.hkl"},
                              {Sav_Unit, "r.sav"}})
        ASSERT_EQ(core::unit_open_staged(unit, name), 0);
    Write_Reflection_File_Rows(job, 1, 1, r);
    r.Wave = 2;  // the second wavelength gets no row
    Write_Reflection_File_Rows(job, 1, 1, r);
    for (int u : {Fourier_Unit, Hkl_Out_Unit, Hkl_Phase_Unit, Sav_Unit}) core::unit_close(u);
    expect_lines(lines_of(dir.read("r.hkl")), {c.hkl_row});
    expect_lines(lines_of(dir.read("r.fou")), {c.fou_row});
    expect_lines(lines_of(dir.read("r1.hkl")), c.phase_row ? Lines{c.phase_row} : Lines{});
    expect_lines(lines_of(dir.read("r.sav")), c.sav_row ? Lines{c.sav_row} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Cases, ReflectionRows, ::testing::ValuesIn(row_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReflectionFiles, HeadingsOfThePhaseBlocks) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 1);
    auto& st = job.state;
    auto& pc = st.r.pattern[0];
    auto& ph = st.r.phase[0];
    ph.Phase_Name = "silicon";
    ph.Space_Group_Symbol = "F d -3 m";
    ph.Nvk = 1;
    st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
    st.r.phase_pattern[0][0].Cell_Parameters = {5.431f, 5.431f, 5.431f, 90.0f, 90.0f, 90.0f};
    st.r.reflections.Phase_Reflection_Count[0][0] = 12;
    pc.Tsample = 300.0f;
    pc.Lambda1 = 1.54056f;
    pc.Hkl = 4;
    pc.Fou = 2;
    for (auto [unit, name] :
         {std::pair{Fourier_Unit, "h.fou"}, {Hkl_Out_Unit, "h.hkl"}, {Hkl_Phase_Unit, "h1.hkl"}})
        ASSERT_EQ(core::unit_open_staged(unit, name), 0);
    Write_Reflection_File_Headers(job, 1, 1);
    Write_Phase_Hkl_Header(job, 1, 1);
    for (int u : {Fourier_Unit, Hkl_Out_Unit, Hkl_Phase_Unit}) core::unit_close(u);
    // The name cut or padded to its field from its declared length.
    expect_lines(lines_of(dir.read("h.fou")), {" Phase no.:   1 silicon                       "});
    expect_lines(
        lines_of(dir.read("h.hkl")),
        {">Phase no.:   1 silicon             12 reflections, N&T:        1  300.00    (The # of "
         "eff. "
         "reflections may be lower)",
         "!  SPGR: F d -3 m;  CELL:      5.43100     5.43100     5.43100    90.00000    90.00000   "
         " 90.00000",
         "(4i4,2f12.4,i4,3f8.0)", "  1.5406   0   0", "   1", "  1   0.50000   0.00000   0.00000"});
    expect_lines(lines_of(dir.read("h1.hkl")),
                 {" Pattern#  1 Phase No:   1 silicon              Lambda:  1.540560 CELL:     "
                  "5.4310    5.4310    5.4310"
                  "   90.0000   90.0000   90.0000",
                  "      12       1  300.00  SPGr: F d -3 m  <-- The number of effective "
                  "reflections may be lower",
                  " Number of propagation vectors:  1", "  1     0.50000   0.00000   0.00000"});
}

// ---- The fixed-layout profile file -------------------------------------------------------

TEST(FixedProfileFile, NinePhasesVectorsAndAnExcludedRegion) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 2);  // 10.00, 10.02, 10.04; Y = YC = 1, 2, 3
    auto& st = job.state;
    auto& pc = st.r.pattern[0];
    st.kept.header.Title = "nine";
    st.r.run.Nph = 9;
    st.r.phase[0].Nvk = 1;
    st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
    st.r.reflections.Phase_Reflection_Count[0][0] = 2;
    pc.Lambda1 = pc.Lambda2 = 1.5f;
    pc.Nex = 1;
    pc.Excl_Low[0] = 10.01f;
    pc.Excl_High[0] = 10.02f;
    set_reflection(job, 1, 1, 0, 0, 1, 10.01f, 2.0f);
    set_reflection(job, 2, 1, 1, 0, 1, 10.03f, 1.5f);
    job.arrays.IHKL.data[0] = 1;
    ASSERT_EQ(core::unit_open_staged(Profile_Unit, "job.prf"), 0);
    Write_Prf_Fixed_Format(job, 1, 1, 2, 0.05f, 50.0f);
    core::unit_close(Profile_Unit);
    const Lines l = lines_of(dir.read("job.prf"));
    ASSERT_EQ(l.size(), 14u);
    // Maximum before minimum; the layout version 8; Ymax 50: four decimals.
    const Lines want = {
        "3111   1.0000   0.0500",
        "  10.040  10.000 0.02000       8       0",
        "  9      3   1.50000   1.50000   0.00000   0.00000   0.00000",
        "    2    0    0    0    0    0    0    0    1    0    0    0    0    0    0    0",
        "    0    0",
        " 1.0000  2.0000  3.0000",
        " 1.0000  2.0000  3.0000",
        core::fmt_int(*Encode_Reflection_Code(1, 0, 0, 1, 1), 10) +
            core::fmt_int(*Encode_Reflection_Code(1, 1, 0, 1, 1), 10),
        "  10.010  10.030",
        "       1",
        "   10.01   10.02",
        "   0.50000   0.00000   0.00000",
        "  1  0",
    };
    expect_lines(Lines(l.begin() + 1, l.end()), want);
}

// ---- The time-of-flight resolution table ------------------------------------------------

TEST(TofIrfFile, OneRowPerDBeyondTheLastByMoreThanAThousandth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 3, 6);
    auto& st = job.state;
    auto& pc = st.r.pattern[0];
    pc.Uni = 1;
    pc.Res = 0;
    pc.Ioc = 1;
    st.r.run.Nph = 2;
    st.r.phase_pattern[0][0].Npr = 9;
    st.r.phase_pattern[0][1].Npr = 9;
    ASSERT_EQ(core::unit_open_staged(40, "TOF_irf_file.irf"), 0);
    Write_Tof_Irf_Title(job, 40);
    Write_Tof_Irf_Bank_Header(job, 40, 1);
    // d of the rows in the order of the pass: 2.0; 2.0005 (too close);
    // 2.5; then phase 2 from 1.5 (below the last) to 3.0.
    const std::array<std::pair<int, float>, 5> refl = {
        {{1, 2.0f}, {1, 2.0005f}, {1, 2.5f}, {2, 1.5f}, {2, 3.0f}}};
    for (std::size_t i = 0; i < refl.size(); ++i) {
        const int slot = static_cast<int>(i);
        REFS_at(job.arrays.REFS, slot, Refs_D, 0) = refl[i].second;
        job.arrays.HALFG.data[i] = 0.5f;
        Final_Reflection r;
        r.Slot = slot + 1;
        Write_Reflection_File_Rows(job, 1, refl[i].first, r);
    }
    Write_Tof_Irf_Bank_End(job, 40, 1);
    core::unit_close(40);
    const Lines l = lines_of(dir.read("TOF_irf_file.irf"));
    ASSERT_EQ(l.size(), 2u + 11u + 3u + 2u);
    EXPECT_EQ(l[2], "! ----------------------------------------------------  Bank 1");
    EXPECT_EQ(l[13],
              "     2.00000       0.50000       0.00000       0.00000       0.00000       0.00000");
    EXPECT_EQ(numbers_of(l[14])[0], 2.5);
    EXPECT_EQ(numbers_of(l[15])[0], 3.0);
    EXPECT_EQ(
        l[16],
        "NPOINTS     3   <- Remove this line and put NPOINTS in the item LIST_SIG_GAM_ALF_BET");
    EXPECT_EQ(l[17], "END");
}

}  // namespace
}  // namespace kestrel::engine
