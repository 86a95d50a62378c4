// SPDX-License-Identifier: GPL-3.0-or-later
// The tab-separated profile file and the reflection marks.
// - A whole job on the simulated silicon pattern: the file's columns read
//   back into the job's observed, calculated, difference and background
//   arrays, and its marks stand at the Bragg angles of their indices
//   (2 asin(lambda / 2d) + Zero, d = a / sqrt(h^2 + k^2 + l^2)). With
//   KESTREL_PRF_KEEP=<dir> the file and the arrays are also left in <dir>
//   for tools/engine/prf_read.py, which reads them with numpy.
// - Small hand-made patterns: the scale and decimals chosen by the maximum,
//   inclusive excluded regions, the layout switch, the header lines.
// - The marks: decoding, phase offsets and the position rules.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

std::vector<std::string> split(const std::string& s, char c) {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(s);
    while (std::getline(in, f, c)) out.push_back(f);
    if (!s.empty() && s.back() == c) out.emplace_back();
    return out;
}

Lines lines_of(const std::string& text) {
    Lines l;
    std::istringstream in(text);
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

std::string fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_prf(Engine_Job& job, int n, int nref, int nvk, float bmin, float ymax) {
    ASSERT_EQ(core::unit_open(Profile_Unit, "job.prf", core::Open_Status::Replace, core::Open_Action::Write), 0);
    Write_Prf_File(job, n, nref, nvk, bmin, ymax);
    ASSERT_EQ(core::unit_close(Profile_Unit), 0);
}

float at(const Engine_Array<float>& a, int i) { return a.data[static_cast<std::size_t>(i)]; }

class ProfileOfJob : public ::testing::TestWithParam<int> {};

TEST_P(ProfileOfJob, ColumnsReadBackIntoTheArraysAndMarksStandAtTheBraggAngles) {
    const int prf = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", fixture("silicon.pcr"));
    dir.write("data.dat", fixture("silicon.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    Engine_Job job;
    job.Calculation_Threads = 2;
    Run_Pcr_Job(job, 0);
    ASSERT_EQ(job.state.r.cycle.Abort, 0);

    // What the final outputs do before the profile file: the background
    // joins the calculated profile; Bmin and Ymax over the points.
    auto& pc = job.state.r.pattern[0];
    const int npts = pc.NPTS;
    ASSERT_GT(npts, 100);
    const Background_Points bp = Background_Points_Of(job, 1, pc.Constant_Step != 0);
    std::vector<float> back(static_cast<std::size_t>(npts));
    float bmin = 1e20f, ymax = 0.0f;
    auto& a = job.arrays;
    for (int i = 0; i < npts; ++i) {
        const float b = Point_Background(bp, i + 1);
        back[static_cast<std::size_t>(i)] = b;
        bmin = std::min(bmin, b);
        ymax = std::max({at(a.Y, i), at(a.YC, i) + b, ymax});
        a.YC.data[static_cast<std::size_t>(i)] += b;
    }
    const int nref = job.state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_GT(nref, 5);
    pc.Prf = prf;
    write_prf(job, 1, nref, 0, bmin, ymax);
    const Lines l = lines_of(dir.read("job.prf"));

    // The scale rule by hand: the largest power of ten at most 1 that brings
    // Ymax below 10^6; the decimals from the scaled maximum.
    double s = 1;
    while (ymax * s >= 1e6) s /= 10;
    const double v = ymax * s;
    const int dec = v < 1e2 ? 4 : v < 1e3 ? 3 : v < 1e4 ? 2 : v < 1e5 ? 1 : 0;
    const double half_unit = 0.5 * std::pow(10.0, -dec) + 1e-6 * v;

    std::size_t h = 0;
    while (h < l.size() && l[h].rfind(" 2Theta\t", 0) != 0) ++h;
    ASSERT_LT(h, l.size());
    EXPECT_EQ(l[h].size(), prf == 3 ? 46u : 52u);
    ASSERT_EQ(l.size(), h + 1 + static_cast<std::size_t>(npts) + (prf == 3 ? nref : 0));

    const double lambda = pc.Lambda1;
    const double cell_a = job.state.r.phase_pattern[0][0].Cell_Parameters[0];
    const double zero = Pattern_Param(job.state, 0, pattern_slot::Zero);
    auto check_mark = [&](const std::string& pos, const std::string& offset, const std::string& hkl,
                          const std::string& kw, int line) {
        int hh = 0, kk = 0, ll = 0;
        ASSERT_EQ(std::sscanf(hkl.c_str(), "(%d %d %d)", &hh, &kk, &ll), 3) << hkl;
        const double d = cell_a / std::sqrt(double(hh * hh + kk * kk + ll * ll));
        const double two_theta = 2.0 * std::asin(lambda / (2.0 * d)) * 180.0 / M_PI + zero;
        EXPECT_NEAR(std::stod(pos), two_theta, 2e-3) << "line " << line;
        EXPECT_EQ(std::stoi(offset), 0) << "line " << line;  // one phase: offset 0
        EXPECT_EQ(kw, "  0  1") << "line " << line;
    };
    for (int i = 0; i < npts; ++i) {
        const std::string& line = l[h + 1 + static_cast<std::size_t>(i)];
        const auto f = split(line, '\t');
        const bool long_line = prf == -3 && i < nref;
        ASSERT_EQ(f.size(), long_line ? 9u : 5u) << line;
        EXPECT_NEAR(std::stod(f[0]), at(a.TXV, i), 5e-5 + 1e-7 * std::abs(at(a.TXV, i)));
        EXPECT_NEAR(std::stod(f[1]), at(a.Y, i) * s, half_unit) << line;
        EXPECT_NEAR(std::stod(f[2]), at(a.YC, i) * s, half_unit) << line;
        EXPECT_NEAR(std::stod(f[3]), (at(a.Y, i) - at(a.YC, i)) * s - v / 4, half_unit) << line;
        EXPECT_NEAR(std::stod(f[4]), back[static_cast<std::size_t>(i)] * s - s * bmin / 4, half_unit) << line;
        if (long_line) check_mark(f[5], f[6], f[7], f[8], i);
    }
    if (prf == 3)
        for (int r = 0; r < nref; ++r) {
            const std::string& line = l[h + 1 + static_cast<std::size_t>(npts + r)];
            const auto f = split(line, '\t');
            ASSERT_EQ(f.size(), 8u) << line;
            for (int c = 1; c <= 4; ++c) EXPECT_EQ(f[static_cast<std::size_t>(c)], "        ");
            check_mark(f[0], f[5], f[6], f[7], r);
        }

    if (const char* keep = std::getenv("KESTREL_PRF_KEEP")) {
        const std::filesystem::path out(keep);
        const std::string tag = prf == 3 ? "silicon_3" : "silicon_m3";
        std::filesystem::copy_file("job.prf", out / (tag + ".prf"), std::filesystem::copy_options::overwrite_existing);
        std::ofstream arr(out / (tag + "_arrays.txt"));
        arr.precision(9);
        arr << "# x yobs ycal_with_background background; npts " << npts << " nref " << nref << " ymax " << ymax
            << " bmin " << bmin << "\n";
        for (int i = 0; i < npts; ++i)
            arr << at(a.TXV, i) << ' ' << at(a.Y, i) << ' ' << at(a.YC, i) << ' ' << back[static_cast<std::size_t>(i)]
                << '\n';
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ProfileOfJob, ::testing::Values(3, -3),
                         [](const auto& info) { return info.param == 3 ? std::string("Prf3") : std::string("PrfMinus3"); });

// ---- Hand-made patterns ---------------------------------------------------------

template <class T>
void make(Engine_Array<T>& a, std::int64_t n0, std::int64_t n1, std::int64_t n2, int rank) {
    a.data.assign(static_cast<std::size_t>(n0 * n1 * n2), T{});
    a.extent = {n0, n1, n2};
    a.rank = rank;
    a.allocated = true;
}

// A job of one pattern with npts points and nref reflection slots.
void small_job(Engine_Job& job, int npts, int nref) {
    auto& a = job.arrays;
    for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.BK}) make(*p, npts, 1, 1, 2);
    make(a.IREFS, std::max(nref, 1), 1, 1, 2);
    make(a.IHKL, std::max(nref, 1), 1, 1, 2);
    make(a.REFS, std::max(nref, 1), 6, 1, 3);
    job.state.r.pattern[0].NPTS = npts;
    job.state.r.pattern[0].Nba = 2;  // background from BK
    job.state.r.run.Nph = 1;
}

void set_point(Engine_Job& job, int i, float x, float y, float yc, float bk) {
    job.arrays.TXV.data[static_cast<std::size_t>(i - 1)] = x;
    job.arrays.Y.data[static_cast<std::size_t>(i - 1)] = y;
    job.arrays.YC.data[static_cast<std::size_t>(i - 1)] = yc;
    job.arrays.BK.data[static_cast<std::size_t>(i - 1)] = bk;
}

void set_reflection(Engine_Job& job, int r, int h, int k, int l, int wave, int phase, float t, float d) {
    job.arrays.IREFS.data[static_cast<std::size_t>(r - 1)] = *Encode_Reflection_Code(h, k, l, wave, phase);
    REFS_at(job.arrays.REFS, r - 1, Refs_Position, 0) = t;
    REFS_at(job.arrays.REFS, r - 1, Refs_D, 0) = d;
}

struct Scale_Case {
    const char* name;
    float ymax;
    const char* point_line;  // the point x 10, Y = Ymax, YC = Ymax / 2, background 0
    const char* mark_line;   // reflection (1 -2 3) of phase 2 at 30 degrees
};

// s = 10^-k, v = Ymax s; difference (Y - YC) s - v/4 = v/4; mark offset
// -(int)(v / 16) for phase 2.
const Scale_Case scale_cases[] = {
    // 2.5e6: s 0.1, v 250000, D 0; v/4 = 62500; U = 15625.
    {"Above_a_million", 2.5e6f, "     10.0000\t 250000.\t 125000.\t  62500.\t      0.",
     "     30.0000\t        \t        \t        \t        \t  -15625\t(  1 -2  3)\t  0  1"},
    // 99.9: s 1, D 4; v/4 = 24.975; U = 6.
    {"Below_a_hundred", 99.9f, "     10.0000\t 99.9000\t 49.9500\t 24.9750\t  0.0000",
     "     30.0000\t        \t        \t        \t        \t      -6\t(  1 -2  3)\t  0  1"},
    // 100: D 3; U = 6.
    {"A_hundred", 100.0f, "     10.0000\t 100.000\t  50.000\t  25.000\t   0.000",
     "     30.0000\t        \t        \t        \t        \t      -6\t(  1 -2  3)\t  0  1"},
    // 1e5: D 0 (not below 1e5); U = 6250.
    {"A_hundred_thousand", 1.0e5f, "     10.0000\t 100000.\t  50000.\t  25000.\t      0.",
     "     30.0000\t        \t        \t        \t        \t   -6250\t(  1 -2  3)\t  0  1"},
};

class ProfileScale : public ::testing::TestWithParam<Scale_Case> {};

TEST_P(ProfileScale, MaximumChoosesScaleDecimalsAndMarkUnit) {
    const Scale_Case& c = GetParam();
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 1, 1);
    job.state.r.pattern[0].Prf = 3;
    job.state.r.run.Nph = 2;
    set_point(job, 1, 10.0f, c.ymax, c.ymax / 2, 0.0f);
    set_reflection(job, 1, 1, -2, 3, 1, 2, 30.0f, 2.0f);
    write_prf(job, 1, 1, 0, 0.0f, c.ymax);
    const Lines l = lines_of(dir.read("job.prf"));
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 2], c.point_line);
    EXPECT_EQ(l[l.size() - 1], c.mark_line);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileScale, ::testing::ValuesIn(scale_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileFile, HeaderLinesExcludedRegionsAndLayoutSwitch) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    small_job(job, 4, 3);
    auto& st = job.state;
    auto& pc = st.r.pattern[0];
    st.kept.header.Title = "COMM Test title";
    st.r.run.Nph = 9;
    st.r.phase[0].Space_Group_Symbol = "P m -3 m";
    st.r.phase_pattern[0][0].Cell_Parameters = {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f};
    pc.Tsample = 300.0f;
    pc.Lambda1 = 1.54056f;
    pc.Lambda2 = 1.54439f;
    pc.Nex = 1;
    pc.Excl_Low[0] = 10.0f;
    pc.Excl_High[0] = 12.0f;
    pc.Prf = -3;
    for (int p = 0; p < 9; ++p) st.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(p)] = p == 0 ? 3 : 0;
    for (int i = 1; i <= 4; ++i) set_point(job, i, 9.0f + static_cast<float>(i), 60.0f, 40.0f, 0.0f);
    for (int r = 1; r <= 3; ++r) set_reflection(job, r, 1, 0, 0, 1, 1, 20.0f, 2.0f);
    write_prf(job, 1, 3, 0, 0.0f, 100.0f);
    const Lines l = lines_of(dir.read("job.prf"));
    // Title from its fifth character; cell of phase 1 (3f10.5, 3f10.4), the
    // group at 20 characters, the temperature f8.2.
    const Lines want_head = {
        " Test title    CELL:    4.00000   4.00000   4.00000   90.0000   90.0000   90.0000   SPGR: P m -3 m"
        "               TEMP:    300.00",
        "  9      4     1.54056     1.54439     0.00000     0.00000     0.00000    0",
        "    3    0    0    0    0    0    0    0    0    0    0    0    0    0    0    0",
        "    0    0    1",
        "      10.00000      12.00000",
        " 2Theta\tYobs\tYcal\tYobs-Ycal\tBackg\tBragg\tPosr\t(hkl)\tK",
    };
    ASSERT_EQ(l.size(), want_head.size() + 4);
    expect_lines(Lines(l.begin(), l.begin() + 6), want_head);
    // Points 10, 11, 12 lie in [10, 12] (both limits included): difference
    // column -v/4 = -25; point 13 gets (60 - 40) - 25 = -5. NR = 3 = NPTS - 1:
    // three long lines and one short.
    EXPECT_EQ(l[6], "     10.0000\t  60.000\t  40.000\t -25.000\t   0.000\t     20.0000\t       0\t(  1  0  0)\t  0  1");
    EXPECT_EQ(split(l[8], '\t')[3], " -25.000");
    EXPECT_EQ(l[9], "     13.0000\t  60.000\t  40.000\t  -5.000\t   0.000");
    EXPECT_EQ(pc.Prf, -3);

    // More reflections in all phase slots than points: the short layout, and
    // Prf reads 3 from then on.
    st.r.reflections.Phase_Reflection_Count[0][15] = 2;
    write_prf(job, 1, 3, 0, 0.0f, 100.0f);
    EXPECT_EQ(pc.Prf, 3);
    const Lines m = lines_of(dir.read("job.prf"));
    EXPECT_EQ(m[5].size(), 46u);
    EXPECT_EQ(m.size(), 6u + 4u + 3u);
}

// In a job of two patterns at 300 K and 10 K, the profile file of pattern 2
// carries its own temperature on line 1 (f8.2 of 10 is "   10.00").
TEST(ProfileFile, SecondPatternShowsItsOwnTemperature) {
    Scratch_Dir dir;
    Stop_Capture cap;
    Engine_Job job;
    auto& a = job.arrays;
    for (auto* p : {&a.TXV, &a.Y, &a.YC, &a.BK}) make(*p, 2, 2, 1, 2);
    for (auto* p : {&a.IREFS, &a.IHKL}) make(*p, 1, 2, 1, 2);
    make(a.REFS, 1, 6, 2, 3);
    auto& st = job.state;
    st.r.run.Nph = 1;
    st.r.phase[0].Space_Group_Symbol = "P m -3 m";
    st.r.phase_pattern[0][0].Cell_Parameters = {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f};
    st.r.pattern[0].Tsample = 300.0f;
    auto& p2 = st.r.pattern[1];
    p2.Tsample = 10.0f;
    p2.NPTS = 2;
    p2.Nba = 2;
    p2.Prf = 3;
    for (int i = 0; i < 2; ++i) {
        a.TXV.data[static_cast<std::size_t>(2 + i)] = 10.0f + static_cast<float>(i);
        a.Y.data[static_cast<std::size_t>(2 + i)] = 50.0f;
        a.YC.data[static_cast<std::size_t>(2 + i)] = 40.0f;
    }
    write_prf(job, 2, 0, 0, 0.0f, 100.0f);
    const Lines l = lines_of(dir.read("job.prf"));
    ASSERT_FALSE(l.empty());
    EXPECT_TRUE(l[0].ends_with("TEMP:     10.00")) << l[0];
}

TEST(ProfileFile, MaximumThatIsNotFiniteEndsTheFile) {
    // A NaN or infinite maximum never falls below 10^6 by powers of ten: the
    // search for the scale ends (scale 1), and the difference column, shifted
    // by a quarter of that maximum, is not a number a reader takes back: the
    // file is not written and the stop names the value, its column and the
    // file.
    Scratch_Dir dir;
    for (const float ymax : {std::nanf(""), INFINITY}) {
        Stop_Capture cap;
        Engine_Job job;
        small_job(job, 2, 0);
        job.state.r.pattern[0].Prf = 3;
        set_point(job, 1, 1.0f, 5.0f, 4.0f, 0.0f);
        set_point(job, 2, 2.0f, 5.0f, 4.0f, 0.0f);
        EXPECT_ANY_THROW(write_prf(job, 1, 0, 0, 0.0f, ymax));
        const std::string said = std::isnan(ymax) ? " => The value nan of Yobs-Ycal (point 1) is not a finite number"
                                                  : " => The value -inf of Yobs-Ycal (point 1) is not a finite number";
        bool named = false;
        for (const std::string& l : cap.lines) named = named || l.rfind(said + ": it cannot be written in job.prf", 0) == 0;
        EXPECT_TRUE(named) << said;
        core::close_all_units();
    }
}

// ---- Marks -------------------------------------------------------------------------

struct Mark_Case {
    const char* name;
    int uni, npr, job_kind;
    float zero, sycos, sysin, dtt2, zero_i;
    int phase;
    float t, d;
    float position;  // by hand
    float offset;    // with U = 10
};

const float cos45 = std::cos(45.0f / 57.2958f), sin90 = std::sin(90.0f / 57.2958f);
const Mark_Case mark_cases[] = {
    // Phase 12 is stored negated; offset (1 - 12) U.
    {"Phase_twelve", 0, 7, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 12, 40.0f, 2.0f, 40.0f, -110.0f},
    // Displacement (Job 1): A cos 90 + B sin 90 = B.
    {"Displacement_at_ninety", 0, 7, 1, 0.1f, 0.3f, 0.2f, 0.0f, 0.0f, 1, 90.0f, 1.0f, 90.0f + 0.1f + 0.2f * sin90, 0.0f},
    // Transparency form: A cos 45 + B sin 90.
    {"Transparency_at_ninety", 0, 7, 2, 0.1f, 0.3f, 0.2f, 0.0f, 0.0f, 2, 90.0f, 1.0f, 90.0f + 0.1f + 0.3f * cos45 + 0.2f * sin90, -10.0f},
    // Time of flight, Npr 10: the nominal position.
    {"Tof_crossover", 1, 10, 2, 5.0f, 0.0f, 0.0f, 3.0f, 2.0f, 1, 10000.0f, 2.0f, 10000.0f, 0.0f},
    // Time of flight: t + Zero + Zero_i + Dtt2 d^2 = 10000 + 5 + 2 + 12.
    {"Tof", 1, 9, 2, 5.0f, 0.0f, 0.0f, 3.0f, 2.0f, 1, 10000.0f, 2.0f, 10019.0f, 0.0f},
    // Energy: t + Zero + Dtt2 / d^2 = 50 + 0.5 + 0.75.
    {"Energy", 2, 7, 2, 0.5f, 0.0f, 0.0f, 3.0f, 0.0f, 1, 50.0f, 2.0f, 51.25f, 0.0f},
};

class Marks : public ::testing::TestWithParam<Mark_Case> {};

TEST_P(Marks, PositionOffsetAndIndices) {
    const Mark_Case& c = GetParam();
    Engine_Job job;
    small_job(job, 1, 1);
    auto& pc = job.state.r.pattern[0];
    pc.Uni = c.uni;
    pc.Npr = c.npr;
    pc.Job = c.job_kind;
    auto& g = job.state.r.pattern_params[0].Glb_Value;
    g[pattern_slot::Zero - 1] = c.zero;
    if (c.uni == 0) {
        g[pattern_slot::SyCos - 1] = c.sycos;
        g[pattern_slot::SySin - 1] = c.sysin;
    } else {
        g[pattern_slot::Dtt2 - 1] = c.dtt2;
    }
    job.state.r.irf.pattern[0].Zero_i = c.zero_i;
    set_reflection(job, 1, -3, 4, -5, 2, c.phase, c.t, c.d);
    job.arrays.IHKL.data[0] = 2;
    const Reflection_Mark m = Reflection_Mark_Of(job, 1, 1, 10.0f);
    EXPECT_EQ(m.Phase, c.phase);
    EXPECT_EQ((std::array{m.H, m.K, m.L, m.Wave, m.Vector}), (std::array{-3, 4, -5, 2, 2}));
    EXPECT_NEAR(m.Position, c.position, 1e-4f * std::max(1.0f, std::abs(c.position)));
    EXPECT_EQ(m.Offset, c.offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, Marks, ::testing::ValuesIn(mark_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrel::engine
