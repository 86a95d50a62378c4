// SPDX-License-Identifier: GPL-3.0-or-later
// Lines of the control-file writer against lines written out by hand from
// their edit descriptors (the column arithmetic is in the comments).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_fixture.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

using Lines = std::vector<std::string>;

std::ptrdiff_t find_line(const Lines& lines, std::string_view text) {
    auto it = std::find(lines.begin(), lines.end(), text);
    return it == lines.end() ? -1 : it - lines.begin();
}

bool has_line_starting(const Lines& lines, std::string_view head) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(head); });
}

// The lines from the one equal to first up to (not including) the first that
// begins with stop.
Lines block(const Lines& lines, std::string_view first, std::string_view stop) {
    Lines out;
    std::ptrdiff_t i = find_line(lines, first);
    if (i < 0) return out;
    for (auto k = static_cast<std::size_t>(i); k < lines.size(); ++k) {
        if (k > static_cast<std::size_t>(i) && lines[k].starts_with(stop)) break;
        out.push_back(lines[k]);
    }
    return out;
}

std::unique_ptr<Engine_Job> job_of(int patterns, std::string title = "A job") {
    auto job = small_job(patterns);
    job->state.kept.header.Title = std::move(title);
    job->state.kept.header.Single_Pattern_Layout = patterns == 1;
    for (int i = 0; i < patterns; ++i) {
        job->state.kept.header.Pattern_Flag[i] = 1;
        job->state.kept.header.W_PAT[i] = 1.0f;
        job->state.r.pattern[i].Nba_Sign = 1;
    }
    job->state.kept.header.Global_Chi2 = 0.0f;
    return job;
}

struct Session {
    Message_Capture capture;
    Session() {
        engine_session().files.Control_Code = "job";
        for (int i = 0; i < 4; ++i) {
            engine_session().files.Data_Codes[i] = "d" + std::to_string(i + 1);
            engine_session().files.Data_Extensions[i] = ".dat";
        }
    }
};

}  // namespace

TEST(Pcr_Writer_Lines, HeaderFlagLinesAndLayout) {
    Session s;
    {
        // Two patterns, flags 1 and 0, weights 1.0 and 0.5. (A,I5,6X,90I2):
        // "NPATT  " + "    2" + 6 blanks + " 1" + " 0"; W_PAT by F6.3.
        auto job = job_of(2);
        job->state.kept.header.Pattern_Flag[1] = 0;
        job->state.kept.header.W_PAT[1] = 0.5f;
        job->state.r.pattern[1].Int = 1;
        const Lines l = Pcr_File_Lines(*job).lines;
        EXPECT_EQ(l[0], "A job");
        EXPECT_EQ(l[1], "NPATT      2       1 0 <- Flags for patterns (1:refined, 0: excluded)");
        EXPECT_EQ(l[2], "W_PAT   1.000 0.500");
        // (14I4,A,I2) with Int written as 1 in the last column.
        EXPECT_GE(find_line(l, "   2   7   0   0   0   0   0   0   0   0   0   0   0   1  !-> Patt#: 2"), 0);
        EXPECT_GE(find_line(l, "!File names of data(patterns) files"), 0);
        EXPECT_GE(find_line(l, "d1.dat"), 0);
        EXPECT_GE(find_line(l, "d2.dat"), 0);
        EXPECT_FALSE(has_line_starting(l, "! Current global Chi2"));  // chi-square 0: no comment
        EXPECT_FALSE(has_line_starting(l, "!  Resolution file"));      // Res 0 everywhere
    }
    {
        // Weights in F6.3, but one that F6.3 would show with fewer than
        // three significant digits (below 0.0995) with three, after a blank:
        // F9.6 for 4.0e-4, 4.9e-4 and 5.0e-4 (F6.3 shows 0.000, 0.000,
        // 0.001), F8.5 for 0.00145 (0.001), F7.4 for 0.029 and 0.0994
        // (0.029, 0.099), F17.14 for 1.0e-12, E11.4 below that. 0.0995 shows
        // 0.100 in F6.3 and 0 stays 0.000.
        const struct {
            float weight;
            const char* field;
        } cases[] = {{0.0004f, "  0.000400"}, {0.00049f, "  0.000490"}, {-0.0004f, " -0.000400"},
                     {0.0005f, "  0.000500"}, {0.00145f, "  0.00145"},  {0.029f, "  0.0290"},
                     {0.0994f, "  0.0994"},   {0.0995f, " 0.100"},      {0.0f, " 0.000"},
                     {1.0e-12f, "  0.00000000000100"}, {1.0e-13f, "  0.1000E-12"}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.weight);
            auto job = job_of(3);
            job->state.kept.header.W_PAT[1] = c.weight;
            const Lines l = Pcr_File_Lines(*job).lines;
            EXPECT_EQ(l[2], std::string("W_PAT   1.000") + c.field + " 1.000");
        }
    }
    {
        // One pattern under a title other than "COMM...": the NPATT layout.
        auto job = job_of(1, "Comm is not COMM");
        job->state.kept.header.Global_Chi2 = 30.128f;
        const Lines l = Pcr_File_Lines(*job).lines;
        EXPECT_FALSE(job->state.kept.header.Single_Pattern_Layout);
        // G14.4 of 30.128: F10.2 and four blanks.
        EXPECT_EQ(l[1], "! Current global Chi2 (Bragg contrib.) =      30.13    ");
        EXPECT_EQ(l[2], "NPATT      1       1 <- Flags for patterns (1:refined, 0: excluded)");
    }
    {
        // Under "COMM" the one-line layout: file comment, 19 flags (19I4).
        auto job = job_of(1, "COMM one pattern");
        job->state.kept.header.Opt = 1;
        job->state.r.pattern[0].Nba = 3;
        job->state.r.pattern[0].Nba_Sign = -1;
        job->state.r.pattern[0].Res = 1;
        engine_session().files.Resolution_Files[0] = "inst.irf";
        const Lines l = Pcr_File_Lines(*job).lines;
        EXPECT_EQ(l[1], "! Files => DAT-file: d1.dat,  PCR-file: job");
        EXPECT_EQ(l[2], "!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut");
        EXPECT_EQ(l[3], "   2   7   1  -3   0   0   0   0   0   0   0   1   0   0   0   0   0   1   0");
        EXPECT_EQ(l[4], "!");
        EXPECT_EQ(l[5], "!  Resolution file for Pattern#   1");
        EXPECT_EQ(l[6], "inst.irf");
        EXPECT_FALSE(has_line_starting(l, "d1.dat"));
        // The sign is restored once: a second writing keeps -3.
        EXPECT_EQ(job->state.r.pattern[0].Nba, -3);
        EXPECT_EQ(Pcr_File_Lines(*job).lines, l);
    }
}

TEST(Pcr_Writer_Lines, WeightsSeriesNamesAndOutputFlags) {
    Session s;
    auto job = job_of(3);
    job->arrays.WGHT.data.resize(3);
    job->state.r.pattern[1].Iwg = 3;
    job->arrays.WGHT.data[1].Values = {0.15f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};
    job->arrays.WGHT.data[1].Refine = true;
    job->state.r.run.Rpa = -3;
    job->state.r.pattern[2].Ipr = -2;
    Job_Files& f = engine_session().files;
    f.Data_Codes[0] = "run_9";
    f.Data_Codes[1] = "dir_a/run_123";
    f.Data_Codes[2] = "plain";
    f.Spr_Files[2] = "points.spr";
    f.Sequential_Mode = 1;
    f.Multi_Pattern_Sequence = true;
    const Lines l = Pcr_File_Lines(*job).lines;
    // (A,6F9.4,A): "WGHT " and six F9.4 fields, then the trimmed tail.
    EXPECT_GE(find_line(l, "WGHT    0.1500   0.0000   0.0000   0.0000   0.0000   0.5000  refine"), 0);
    EXPECT_GE(find_line(l, "run_10.dat"), 0);
    EXPECT_GE(find_line(l, "dir_a/run_124.dat"), 0);
    EXPECT_GE(find_line(l, "plain.dat"), 0);
    EXPECT_EQ(f.Data_Codes[0], "run_10");  // kept advanced
    // Rpa -3 is written -2 (6I4).
    EXPECT_GE(find_line(l, "   0   1   0  -2   0   0"), 0);
    // Only the third pattern is followed by the *.spr lines; the name is
    // written trimmed (the reader takes the line trimmed).
    const std::ptrdiff_t third = find_line(l, "  -2   0   1   0   0   0   1   0   0   0   0  !-> Patt#: 3");
    ASSERT_GE(third, 0);
    EXPECT_EQ(l[third + 1], "!  File name of the *.spr file containing profile points information");
    EXPECT_EQ(l[third + 2], "points.spr");
    EXPECT_EQ(std::count(l.begin(), l.end(), l[third + 1]), 1);
    EXPECT_EQ(l[third + 3], "!");

    // The one-pattern layout writes Rpa -2 too, on its 17-flag line.
    auto one = job_of(1, "COMM");
    one->state.r.run.Rpa = -3;
    const Lines m = Pcr_File_Lines(*one).lines;
    EXPECT_GE(find_line(m, "   0   0   1   0   1   0   0   0   0   1   0  -2   0   0   0   0   0"), 0);
}

TEST(Pcr_Writer_Lines, InstrumentLines) {
    Session s;
    auto job = job_of(4);
    Pattern_Control& cw = job->state.r.pattern[0];
    cw.Lambda1 = 1.5406f, cw.Lambda2 = 1.5444f, cw.Lambda_Weight = {1.0f, 0.5f}, cw.Ratio_Negative = 1;
    cw.Bkpos = 40.0f, cw.Wdt = 8.0f, cw.Cthm = 0.8f, cw.muR = 0.3f, cw.Iabscor = 4, cw.AsyLim = 50.0f;
    job->state.kept.pattern[0].Vary_Given = true;
    job->state.kept.pattern[0].Vary_Text = "VARY zero   ";
    Pattern_Control& tof = job->state.r.pattern[1];
    tof.Uni = 1, tof.Bkpos = 5000.0f, tof.Wdt = 3.0f, tof.Iabscor = 2, tof.muR = 0.25f;
    job->state.r.pattern[2].Int = 1;  // integrated, Uni 0: no instrument line
    job->state.r.pattern[3].Lambda1 = 9.9f;
    const Lines l = Pcr_File_Lines(*job).lines;
    const Lines cw_lines = block(l, "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1",
                                 "!  Bkpos");
    // (2F9.6,F9.5,F9.3,3F8.4,F8.2,1X,F9.4,F8.4)
    const Lines want = {
        "! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt# 1",
        " 1.540600 1.544400 -0.50000   40.000  8.0000  0.8000 -0.3000   50.00    0.0000  0.0000",
        "!",
        "VARY zero",
        "!"};
    EXPECT_EQ(cw_lines, want);
    // The time-of-flight pattern: exactly two lines, (F12.3,F8.2,I6); muR untouched.
    const std::ptrdiff_t t = find_line(l, "!  Bkpos        Wdt    Iabscor for Pattern#  2");
    ASSERT_GE(t, 0);
    EXPECT_EQ(l[t + 1], "    5000.000    3.00     2");
    EXPECT_TRUE(l[t + 2].starts_with("! Lambda1"));  // pattern 3 has none, pattern 4 follows
    EXPECT_TRUE(l[t + 2].ends_with("Patt# 4"));
    EXPECT_EQ(tof.muR, 0.25f);
    // The file carries the signs, the state keeps the magnitudes with their
    // sign records (a save leaves the job as it was); a second writing is the same.
    EXPECT_EQ(cw.Lambda_Weight[1], 0.5f);
    EXPECT_EQ(cw.muR, 0.3f);
    EXPECT_EQ(cw.Ratio_Negative, 1);
    EXPECT_EQ(cw.Iabscor, 4);
    EXPECT_EQ(Pcr_File_Lines(*job).lines, l);

    // A single-crystal job: only the Uni 10 pattern has lines here.
    auto sx = job_of(1, "COMM");
    sx->state.r.run.Cry = 1;
    const Lines none = Pcr_File_Lines(*sx).lines;
    EXPECT_FALSE(has_line_starting(none, "! Lambda1"));
    sx->state.r.pattern[0].Uni = 10;
    sx->state.kept.pattern[0].Laue_Sets = 1;
    sx->state.kept.pattern[0].Intensity_Files = {"a.int"};
    const Lines laue = Pcr_File_Lines(*sx).lines;
    EXPECT_GE(find_line(laue, "!   Information about Monochromatic multiphasic single crystals"), 0);
    EXPECT_GE(find_line(laue, "     a.int"), 0);
}

TEST(Pcr_Writer_Lines, LaueBlock) {
    Session s;
    auto job = job_of(1, "COMM");
    job->state.r.run.Cry = 1;
    Pattern_Control& p = job->state.r.pattern[0];
    Pattern_Kept& k = job->state.kept.pattern[0];
    p.Uni = 10, p.Job = 1, p.Thmin = 0.0f, p.Thmax = 0.8f;
    k.Laue_Sets = 2, k.Inc_Spect = 25, k.Det_Eff = 1, k.SinTL_Step = 0.01f;
    k.Intensity_Files = {"one.int", "two.int"};
    auto& v = job->state.r.pattern_params[0].Glb_Value;
    for (int n = 1; n <= 25; ++n) p.Bkg_Position[n - 1] = 0.5f + 0.1f * n, v[40 + n - 1] = 100.0f + n;
    for (int n = 1; n <= 12; ++n) v[n - 1] = 0.5f * n;
    const Lines l = Pcr_File_Lines(*job).lines;
    EXPECT_GE(find_line(l, "!   Information about Laue patterns"), 0);
    // (4I10,3F17.5)
    EXPECT_GE(find_line(l, "         2        25         0         1          0.00000          0.80000          0.01000"), 0);
    const std::ptrdiff_t h = find_line(l, "!    Wavelength         Flux             Code");
    ASSERT_GE(h, 0);
    // (2F15.5,F15.2): point 1 at 0.6 with flux 101 (global parameter 41);
    // point 25 at 3.0 with flux 125 (global parameter 65).
    EXPECT_EQ(l[h + 1], "        0.60000      101.00000           0.00");
    EXPECT_EQ(l[h + 25], "        3.00000      125.00000           0.00");
    // Job 1: no polarisation comment, twelve coefficients on two lines (6F12.5).
    const std::ptrdiff_t e = find_line(l, "! Detector Efficiency correction coefficients ... (codes hidden, use VARY eff_n)");
    ASSERT_EQ(e, h + 27);
    EXPECT_EQ(l[e + 1], "     0.50000     1.00000     1.50000     2.00000     2.50000     3.00000");
    EXPECT_EQ(l[e + 2], "     3.50000     4.00000     4.50000     5.00000     5.50000     6.00000");
    EXPECT_FALSE(has_line_starting(l, "! The First coefficient"));
    // A negative count: the three comment lines and no point.
    k.Inc_Spect = -4;
    const Lines neg = Pcr_File_Lines(*job).lines;
    const std::ptrdiff_t hn = find_line(neg, "!    Wavelength         Flux             Code");
    ASSERT_GE(hn, 0);
    EXPECT_EQ(neg[hn + 1], "!");
    EXPECT_EQ(neg[hn + 2], e >= 0 ? l[e] : "");
}

TEST(Pcr_Writer_Lines, CycleLineBackgroundPointsRegionsAndScatteringFactors) {
    Session s;
    {
        // One time-of-flight pattern: the range on the cycle line, (I3,1X,5(F5.2,1X),3f12.4).
        auto job = job_of(1, "COMM");
        Pattern_Control& p = job->state.r.pattern[0];
        p.Uni = 1, p.Thmin = 1000.0f, p.Step = 5.0f, p.Thmax = 20000.0f;
        job->state.r.run.NCY = 5;
        const Lines l = Pcr_File_Lines(*job).lines;
        const std::ptrdiff_t c = find_line(l, "!NCY  Eps  R_at  R_an  R_pr  R_gl    TOF-min      <Step>       TOF-max ");
        ASSERT_GE(c, 0);
        EXPECT_EQ(l[c + 1], "  5  0.10  1.00  1.00  1.00  1.00    1000.0000      5.0000  20000.0000");
        EXPECT_EQ(l[c + 2], "!");
        EXPECT_FALSE(has_line_starting(l, "!    TOF-min      <Step>       TOF-max  -> Patt#:"));
    }
    auto job = job_of(3);
    Pattern_Control& a = job->state.r.pattern[0];
    Pattern_Control& b = job->state.r.pattern[1];
    Pattern_Control& c = job->state.r.pattern[2];
    auto& ga = job->state.r.pattern_params[0];
    auto& gb = job->state.r.pattern_params[1];
    a.Nba = 4, a.Nex = 3, a.Job = 0, a.Nsc = -2;
    for (int k = 1; k <= 4; ++k) a.Bkg_Position[k - 1] = 20.0f * k, ga.Glb_Value[12 + k] = 150.5f, ga.Glb_Code[12 + k] = 11.0f;
    for (int r = 0; r < 3; ++r) a.Excl_Low[r] = 10.0f * r, a.Excl_High[r] = 10.0f * r + 2.5f;
    b.Nba = 8, b.Nba_Sign = -1, b.Job = 1, b.Nsc = -2;
    for (int k = 1; k <= 8; ++k) b.Bkg_Position[k - 1] = 1000.0f * k, gb.Glb_Value[12 + k] = 90.0f;
    c.Nba = 5, c.Nba_Sign = -1, c.Job = 0, c.Nsc = 2;
    // Tables: X-ray pattern 1 (end marks), neutron pattern 2 (kind 0: no end mark).
    for (Pattern_Control* p : {&a, &b}) {
        p->Sfac_Name[0] = "o", p->Sfac_Type[0] = 0, p->Sfac_Point_Count[0] = 2;
        p->Sfac_Name[1] = "V", p->Sfac_Type[1] = 1, p->Sfac_Point_Count[1] = 1;
        p->Sfac_Table_X[0][0] = 0.0f, p->Sfac_Table_Y[0][0] = 8.0f;
        p->Sfac_Table_X[1][0] = 0.5f, p->Sfac_Table_Y[1][0] = 4.0f;
        p->Sfac_Table_X[0][1] = 0.25f, p->Sfac_Table_Y[0][1] = 5.125f;
    }
    b.Sfac_Point_Count[0] = 0;  // the reader keeps no table for a neutron entry of kind 0
    c.Sfac_Name[0] = "Mn", c.Sfac_Type[0] = 2, c.Sfac_Value1[0] = -1.5f;
    c.Sfac_Name[1] = "Fe", c.Sfac_Type[1] = 1;
    for (int j = 0; j < 9; ++j) c.Sfac_Table_Y[j][1] = j + 0.5f;
    const Lines l = Pcr_File_Lines(*job).lines;
    // (2(1X,F14.4),F14.2)
    const Lines points_a = block(l, "!2Theta/TOF/E(Kev)   Background  for Pattern#  1", "! Excluded");
    ASSERT_EQ(points_a.size(), 6u);
    EXPECT_EQ(points_a[1], "        20.0000       150.5000         11.00");
    EXPECT_EQ(points_a[4], "        80.0000       150.5000         11.00");
    EXPECT_EQ(points_a[5], "! ");
    // (2F12.2)
    const Lines regions = block(l, "! Excluded regions (LowT  HighT) for Pattern#  1", "!2Theta");
    ASSERT_EQ(regions.size(), 5u);
    EXPECT_EQ(regions[1], "        0.00        2.50");
    EXPECT_EQ(regions[3], "       20.00       22.50");
    EXPECT_EQ(regions[4], "! ");
    // Nba -8: eight lines, no codes, (2(1X,F14.4)).
    const Lines points_b = block(l, "!2Theta/TOF/E(Kev)   Background  for Pattern#  2", "! Additional");
    ASSERT_EQ(points_b.size(), 10u);
    EXPECT_EQ(points_b[8], "      8000.0000        90.0000");
    // Nba -5: no point lines here.
    EXPECT_LT(find_line(l, "!2Theta/TOF/E(Kev)   Background  for Pattern#  3"), 0);
    // Scattering factors: (A,1X,F10.5,1X,F10.5,I4), tables (F8.3,1X,F12.5).
    const Lines sf_a = block(l, "! Additional scattering factors for Pattern#  1", "! Additional");
    const Lines want_a = {"! Additional scattering factors for Pattern#  1",
                          "o       0.00000    0.00000   0",
                          "   0.000      8.00000",
                          "   0.500      4.00000",
                          "  -100.0",
                          "V       0.00000    0.00000   1",
                          "   0.250      5.12500",
                          "  -100.0"};
    EXPECT_EQ(sf_a, want_a);
    const Lines sf_b = block(l, "! Additional scattering factors for Pattern#  2", "! Additional");
    const Lines want_b = {"! Additional scattering factors for Pattern#  2",
                          "o       0.00000    0.00000   0",
                          "V       0.00000    0.00000   1",
                          "   0.250      5.12500",
                          "  -100.0"};
    EXPECT_EQ(sf_b, want_b);
    // Kind 2: no coefficient line; kind 1: nine coefficients, (8(F12.5,1X),F12.5).
    const Lines sf_c = block(l, "! Additional scattering factors for Pattern#  3", "!");
    ASSERT_EQ(sf_c.size(), 4u);
    EXPECT_EQ(sf_c[1], "Mn     -1.50000    0.00000   2");
    EXPECT_EQ(sf_c[3], "     0.50000      1.50000      2.50000      3.50000      4.50000      5.50000      6.50000"
                       "      7.50000      8.50000");
}

TEST(Pcr_Writer_Lines, RefinedCountAndPatternParameters) {
    Session s;
    auto job = job_of(4);
    job->state.r.run.Refined_Parameter_Count = 17;
    Pattern_Control& a = job->state.r.pattern[0];
    auto& va = job->state.r.pattern_params[0].Glb_Value;
    auto& ca = job->state.r.pattern_params[0].Glb_Code;
    a.MORE = 3, a.N_Back_Profiles = 2, a.Nba = 1;
    a.Back_Profile_Codes[0] = "bp1", a.Back_Profile_Codes[1] = "bp2";
    va[0] = 0.0123f, ca[0] = 11.0f, va[8] = 1.54056f;
    va[9] = 0.5f, va[10] = 1.0f, va[11] = 0.2f, ca[11] = 31.0f;
    va[290] = 1.5f, va[291] = 0.5f, ca[291] = 41.0f;
    va[13] = 2.0f, va[14] = 1.0f, ca[14] = 61.0f;
    Pattern_Control& t = job->state.r.pattern[1];
    t.Uni = 1, t.Npr = 10, t.Res = 6, t.Bank_2Theta = 145.0f, t.Nba = 2;
    auto& vt = job->state.r.pattern_params[1].Glb_Value;
    vt[0] = -2.5f, vt[1] = 6200.0f, vt[8] = 1.9f;
    Irf_Pattern_Data& irf = job->state.r.irf.pattern[1];
    irf.Zero_i = 1.0f, irf.Dtt1_i = 100.0f, irf.TwoThetaBank = 144.5f, irf.Zerot_i = 3.0f;
    Pattern_Control& w = job->state.r.pattern[2];
    w.Nba = 2, w.Nba_Sign = -1, w.Revavuz_Window = 20.0f;
    Pattern_Control& u = job->state.r.pattern[3];
    u.Uni = 10, u.Nba = 0;
    const Lines l = Pcr_File_Lines(*job).lines;
    EXPECT_GE(find_line(l, "      17    !Number of refined parameters"), 0);  // (I8,A)
    // Constant wavelength with MORE 3: zero line, microabsorption, profiles, Tranf background.
    const Lines a_lines = block(l, "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1", "! Zero_i");
    const Lines want_a = {
        "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 1",
        // (3(F9.5,f7.1),f9.6,f8.2,i4)
        "  0.01230   11.0  0.00000    0.0  0.00000    0.0 1.540560    0.00   3",
        "!",
        "! Microabsorption coefficients for Pattern#  1",
        "!   P0    Cod_P0    Cp   Cod_Cp     Tau  Cod_Tau",
        "  0.5000    0.00  1.0000    0.00  0.2000   31.00",  // (3(F8.4,F8.2))
        "!",
        "! Number and coefficients of profiles contributing to background of Pattern#  1",
        "   2      1.5000      0.5000",       // (I4,10F12.4)
        "          0.0000     41.0000",       // (4X,10F12.4)
        "! Codes of files containing additional background profiles",
        "    bp1  bp2  ",                     // (4X,10A), each name and two blanks
        "!   Background Tranf_coefficients/codes for Pattern#  1",
        "       2.00000       1.00000       0.00000       0.00000",  // (4F14.5,/,4F14.5)
        "       0.00000      61.00000       0.00000       0.00000",  // c15 = 61
        "!"};
    EXPECT_EQ(a_lines, want_a);
    // Time of flight, Npr 10, Res 6: the Zero_i pair, the zero line, the Zerot_i pair, the Zerot lines.
    const Lines t_lines = block(l, "! Zero_i+SHF      Dtt1_i+SHF     TwoThetaBank (Only shifts are refined)", "!  Zero ");
    ASSERT_EQ(t_lines.size(), 10u);
    // (A,3F14.5): Zero_i + P1 = 1 - 2.5, Dtt1_i + P2 = 100 + 6200.
    EXPECT_EQ(t_lines[1], "!      -1.50000    6300.00000     144.50000");
    EXPECT_EQ(t_lines[2], "!    Zero    Code      Dtt1    Code      Dtt2    Code   2ThetaBank  -> Patt# 2");
    // (3(F10.3,f8.2),f10.3,i4), P9 the bank angle, no MORE.
    EXPECT_EQ(t_lines[3], "    -2.500    0.00  6200.000    0.00     0.000    0.00   145.000");
    EXPECT_EQ(t_lines[4], "! Zerot_i+SHF    Dtt1t_i+SHF    Dtt2t_i+SHF   xcross_i+SHF   wcross_i+SHF");
    EXPECT_EQ(t_lines[5], "!       3.00000       0.00000       0.00000       0.00000       0.00000");
    EXPECT_EQ(t_lines[6], "!   Zerot/Code    Dtt1t/Code    Dtt2t/Code    x-cross/Code   Width/Code");
    EXPECT_EQ(vt[8], 145.0f);
    // Nba -2: the window line and no coefficients.
    const std::ptrdiff_t wl = find_line(l, "     20.00    Window for Revavuz filtering for Pattern#  3");
    ASSERT_GE(wl, 0);
    EXPECT_EQ(l[wl - 1], "!");
    EXPECT_FALSE(has_line_starting(l, "!   Background coefficients/codes  for Pattern#  3"));
    // Uni 10 in a powder job: no zero line, the background lines of Nba 0.
    EXPECT_FALSE(has_line_starting(l, "!  Zero    Code    SyCos    Code   SySin    Code  Lambda     Code MORE ->Patt# 4"));
    const Lines u_lines = block(l, "!   Background coefficients/codes  for Pattern#  4  (Polynomial of 6th degree)", "!");
    ASSERT_EQ(u_lines.size(), 3u);  // (6F12.3,/,6F12.2)
    EXPECT_EQ(u_lines[1], "       0.000       0.000       0.000       0.000       0.000       0.000");
    EXPECT_EQ(u_lines[2], "        0.00        0.00        0.00        0.00        0.00        0.00");

    // Cry 1: no pattern parameters after the number of refined parameters;
    // the first phase follows.
    job->state.r.run.Cry = 1;
    const Lines sx = Pcr_File_Lines(*job).lines;
    const std::ptrdiff_t nl = find_line(sx, "      17    !Number of refined parameters");
    ASSERT_GE(nl, 0);
    ASSERT_LT(static_cast<std::size_t>(nl + 1), sx.size());
    EXPECT_EQ(sx[static_cast<std::size_t>(nl + 1)], "!" + std::string(79, '-'));
}

// The reader takes a line's values by words: a numeric field that fills its
// width right after a number is moved one column to the right (with the
// rest of the record), wherever it stands in the format; a comment line, a
// field after a blank or after a text that ends in no digit, and a first
// field are written as the format lays them out.
TEST(Pcr_Writer_Lines, FullFieldsStayWordsOfTheirOwn) {
    using kestrel::core::Fmt_Value;
    const struct {
        const char* format;
        std::vector<Fmt_Value> values;
        Lines records;
    } cases[] = {
        // 176.237 in F9.5 fills its nine columns.
        {"(2F9.5)", {Real_Value(1.0), Real_Value(176.237)}, {"  1.00000 176.23700"}},
        {"(3F9.5)", {Real_Value(176.237), Real_Value(200.0), Real_Value(1.0)}, {"176.23700 200.00000  1.00000"}},
        {"(2I4)", {Int_Value(1), Int_Value(-100)}, {"   1 -100"}},
        {"(2F5.1)", {Real_Value(1.0), Real_Value(-10.5)}, {"  1.0 -10.5"}},
        // Reversion and "/" start records of their own.
        {"(2F9.5)", {Real_Value(1.0), Real_Value(176.237), Real_Value(2.0), Real_Value(-17.5)},
         {"  1.00000 176.23700", "  2.00000 -17.50000"}},
        {"(F9.5,/,2(F9.5))", {Real_Value(1.0), Real_Value(1.0), Real_Value(176.237)}, {"  1.00000", "  1.00000 176.23700"}},
        {"(A,2X,2F9.5)", {Text_Value("Atom"), Real_Value(176.237), Real_Value(176.237)}, {"Atom  176.23700 176.23700"}},
        {"(A,I2)", {Text_Value("Patt#:"), Int_Value(10)}, {"Patt#:10"}},
        {"(A,2F9.5)", {Text_Value("!x"), Real_Value(1.0), Real_Value(176.237)}, {"!x  1.00000176.23700"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        Pcr_Writer_Context out;
        out.write(c.format, c.values);
        EXPECT_EQ(out.lines, c.records);
        EXPECT_FALSE(out.overflow);
    }
}

TEST(Pcr_Writer_Lines, CodesAndAutomaticCodes) {
    Session s;
    auto job = job_of(1, "COMM");
    // The codes rebuilt from parameter number 2 and multiplier 1: 21.
    job->state.r.pattern_params[0].Glb_Number[0] = 2;
    job->state.r.pattern_params[0].Glb_Code[0] = 1.0f;
    job->state.kept.Codes_Converted = true;
    job->state.kept.header.Aut = 1;
    job->state.r.run.Refined_Parameter_Count = 5;
    Lines l = Pcr_File_Lines(*job).lines;
    EXPECT_FALSE(job->state.kept.Codes_Converted);
    EXPECT_TRUE(std::any_of(l.begin(), l.end(), [](const std::string& x) { return x.starts_with("  0.00000   21.0"); }));
    EXPECT_TRUE(l[3].ends_with("   0   1"));  // Opt 0, Aut 1
    // A phase of Jbt 2 without an Irf in a pattern: Aut 0, no refined parameter.
    job->state.r.phase[0].Jbt = 2;
    job->state.r.phase_pattern[0][0].Irf = 0;
    l = Pcr_File_Lines(*job).lines;
    EXPECT_TRUE(l[3].ends_with("   0   0"));
    EXPECT_GE(find_line(l, "       0    !Number of refined parameters"), 0);
    // The editor's save writes the job as held: Aut 1 and its count.
    job->state.r.run.Refined_Parameter_Count = 5;
    l = Pcr_File_Lines(*job, Pcr_Write_Mode::Held_Job).lines;
    EXPECT_TRUE(l[3].ends_with("   0   1"));
    EXPECT_GE(find_line(l, "       5    !Number of refined parameters"), 0);
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 5);
    // A job read without automatic numbering is written so by both.
    job->state.kept.header.Aut = 0;
    for (const bool held : {false, true}) {
        l = Pcr_File_Lines(*job, held ? Pcr_Write_Mode::Held_Job : Pcr_Write_Mode::Run).lines;
        EXPECT_TRUE(l[3].ends_with("   0   0")) << held;
        EXPECT_GE(find_line(l, "       5    !Number of refined parameters"), 0) << held;
    }
}

// The Irf of a profile-matching phase in the multi-pattern layout: the run
// writes 2 (it has written the reflection file by then) and keeps 2 in its
// state; the editor's save writes the Irf the job holds.
TEST(Pcr_Writer_Lines, ProfileMatchingIrf) {
    Session s;
    for (const int jbt : {2, -2}) {
        for (const bool held : {false, true}) {
            SCOPED_TRACE(std::to_string(jbt) + (held ? " editor" : " run"));
            auto job = job_of(2);
            job->state.r.phase[0].Jbt = jbt;
            for (int n = 0; n < 2; ++n) job->state.r.phase_pattern[n][0].Contribution = 1;
            job->state.r.phase_pattern[1][0].Irf = 0;
            const Lines l = Pcr_File_Lines(*job, held ? Pcr_Write_Mode::Held_Job : Pcr_Write_Mode::Run).lines;
            const std::ptrdiff_t at = find_line(l, "!Irf Npr Jtyp  Nsp_Ref Ph_Shift for Pattern#  2");
            ASSERT_GE(at, 0);
            // (2I4,I5,2I7): Irf in the first four columns.
            EXPECT_EQ(l[static_cast<std::size_t>(at + 1)].substr(0, 4), held ? "   0" : "   2");
            EXPECT_EQ(job->state.r.phase_pattern[1][0].Irf, held ? 0 : 2);
        }
    }
}
