// SPDX-License-Identifier: GPL-3.0-or-later
// The global part of the control file in both layouts: the values read, the
// rules applied to them, the errors with their true line numbers.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

const char* const One_Pattern = R"(COMM Silicon, one pattern
! Current global Chi2 (Bragg contrib.) =      2.345
!Job Npr Nph Nba Nex Nsc Nor Dum Iwg Ilo Ias Res Ste Nre Cry Uni Cor Opt Aut
   0   5   1   3   1   0   0   0   0   0   0   0   0   0   0   0   0   0   1
!
!Ipr Ppl Ioc Mat Pcr Ls1 Ls2 Ls3 NLI Prf Ins Rpa Sym Hkl Fou Sho Ana
   0   0   1   0   1   0   0   0   0   1  10   0   0   0   0   0   0
!
! Lambda1  Lambda2    Ratio    Bkpos    Wdt    Cthm     muR   AsyLim   Rpolarz  2nd-muR -> Patt#  1
 1.540560 1.544330 -0.50000   40.000  2.0000  0.7998  0.8000   50.00    0.0000  0.0000
VARY backgd ratio
!NCY  Eps  R_at  R_an  R_pr  R_gl     Thmin       Step       Thmax    PSD    Sent0
 20  0.0  1.00  1.00  0.50  1.00     10.0000   0.020000   120.0000   0.000   0.000
!
!2Theta/TOF/E(Kev)   Background  for Pattern#  1
      11.0000    100.0000     0.00
      12.0000     80.0000     0.00
      20.0000     70.0000     0.00
!  Excluded regions (LowT  HighT) for Pattern#  1
      10.00       12.00
!
)";

class Pcr_Global : public ::testing::Test {
protected:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    void SetUp() override {
        engine_session().files.Control_Code = "job";
        engine_session().files.Data_Codes[0] = "data";
    }
    // Reads the global part of a control file; returns the line reader's status.
    int read(const std::string& text) {
        dir.write("job.pcr", text);
        EXPECT_EQ(core::unit_open(Pcr_Unit, "job.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        Read_Pcr_Global_Part(*job);
        return core::line_reader_state().Status;
    }
    std::vector<std::string> messages() {
        const auto& st = core::line_reader_state();
        return {st.Message_Lines.begin(), st.Message_Lines.begin() + st.Message_Count};
    }
};

}  // namespace

TEST_F(Pcr_Global, OnePatternFile) {
    ASSERT_EQ(read(One_Pattern), 0) << messages()[0];
    const Engine_State& s = job->state;
    const Pattern_Control& p = s.r.pattern[0];
    EXPECT_EQ(s.kept.header.Title, "COMM Silicon, one pattern");
    EXPECT_FLOAT_EQ(s.kept.header.Global_Chi2, 2.345f);
    EXPECT_TRUE(s.kept.header.Single_Pattern_Layout);
    EXPECT_EQ(s.kept.header.NPATT, 1);
    EXPECT_EQ(p.Job, 0);
    EXPECT_EQ(p.Npr, 5);
    EXPECT_EQ(p.Nba, 3);
    EXPECT_EQ(s.r.run.Nph, 1);
    EXPECT_TRUE(s.kept.header.Aut);
    EXPECT_FALSE(s.kept.header.Opt);
    EXPECT_EQ(p.Ins, 10);
    EXPECT_EQ(s.r.run.Pcr, 1);
    // The instrument line: Ratio -0.5 stored as 0.5, muR2 takes muR, Wdt at least 3.
    EXPECT_FLOAT_EQ(p.Lambda1, 1.54056f);
    EXPECT_EQ(p.Ratio_Negative, 1);
    EXPECT_EQ(p.Lambda_Weight, (std::array<float, 2>{1.0f, 0.5f}));
    EXPECT_FLOAT_EQ(p.muR2, 0.8f);
    EXPECT_EQ(p.Iabscor, 2);
    EXPECT_FLOAT_EQ(p.Wdt, 3.0f);
    // VARY ratio sets the Lambda_rat slot; VARY backgd the codes outside the regions.
    EXPECT_TRUE(s.kept.pattern[0].Vary_Given);
    EXPECT_FLOAT_EQ(s.r.pattern_params[0].Glb_Value[12], 0.5f);
    EXPECT_FLOAT_EQ(s.r.pattern_params[0].Glb_Code[12], 1.0f);
    EXPECT_EQ(s.r.pattern_params[0].Glb_Code[13], 0.0f);  // 11.0 inside 10-12
    EXPECT_EQ(s.r.pattern_params[0].Glb_Code[14], 0.0f);  // 12.0 on the limit
    EXPECT_EQ(s.r.pattern_params[0].Glb_Code[15], 1.0f);  // 20.0 outside
    EXPECT_FLOAT_EQ(s.r.pattern_params[0].Glb_Value[14], 80.0f);
    EXPECT_EQ(p.Bkg_Refined, 1);
    // The cycle line: Eps 0 becomes 0.01; the range of pattern 1.
    EXPECT_EQ(s.r.run.NCY, 20);
    EXPECT_FLOAT_EQ(s.r.run.Eps, 0.01f);
    EXPECT_FLOAT_EQ(s.r.run.R_pr, 0.5f);
    EXPECT_FLOAT_EQ(p.Thmin, 10.0f);
    EXPECT_FLOAT_EQ(p.Step, 0.02f);
    EXPECT_FLOAT_EQ(p.Thmax, 120.0f);
    EXPECT_FLOAT_EQ(p.Excl_High[0], 12.0f);
    EXPECT_TRUE(job->Arrays_Allocated);
    EXPECT_EQ(s.r.run.Convergence_Test, 1);
    // The data file was named before; nothing was asked.
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(Pcr_Global, MultiPatternFile) {
    dir.write("a1.dat", "x\n");
    dir.write("b2.xy", "x\n");
    const std::string text = R"(Two patterns print_pcr
NPATT 2 1 1
W_PAT 2.0 1.0
!Nph Dum Ias Nre Cry Opt Aut
   1   3   0   0   0   1   0
!Job Npr Nba Nex Nsc Nor Iwg Ilo Res Ste Uni Cor Anm Int
   1   7  -6   0   0   0   3   0   0   0   0   0   0   0
   0   5   2   0   0   0   3   0   0   0   1   0   1   0
! weights
WGHT  0.1 0.2 0.0 0.0 0.0 0.5 refine
wght  0.3 0.4 0.0 0.0 0.0 0.5
! data files
a1
  ! second
b2.xy
!Mat Pcr NLI Rpa Sym Sho
   0   1   0   0   0   0
   0   0   0   0   0   0   1   0   0   0   0
  -1   0   1   0   4   0   1   0   0   0   0
 1.5 1.5 0.0 0.0 5.0 0.9 0.0 0.0 0.0 0.0
 100.0  2.0   1
FIX backgd
 20 0.05 0.1 0.1 0.1 0.1
 5.0 0.05 150.0 0.0 0.0
 1000.0 10.0 20000.0 0.0 0.0
   5.0   10.0  0.0
   6.0   11.0  0.0
   7.0   12.0  0.0
   8.0   13.0  0.0
   9.0   14.0  0.0
  10.0   15.0  1.0
  1000.0  5.0 21.0
  2000.0  6.0 0.0
)";
    ASSERT_EQ(read(text), 0) << messages()[0];
    const Engine_State& s = job->state;
    const auto& f = engine_session().files;
    EXPECT_FALSE(s.kept.header.Single_Pattern_Layout);
    EXPECT_TRUE(s.kept.header.Print_Pcr);
    EXPECT_EQ(s.kept.header.NPATT, 2);
    // Weights 2 and 1 of two refined patterns become 2/3 and 1/3.
    EXPECT_FLOAT_EQ(s.kept.header.W_PAT[0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.kept.header.W_PAT[1], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(s.r.pattern[0].Excl_Margin_Factor, 1.0f);  // Dum 3
    // Nba -6: six points with its sign kept apart.
    EXPECT_EQ(s.r.pattern[0].Nba, 6);
    EXPECT_EQ(s.r.pattern[0].Nba_Sign, -1);
    EXPECT_EQ(s.r.pattern[0].Bkg_No_List, 0);
    EXPECT_EQ(s.r.pattern[0].Neutron_Like, 1);
    // WGHT lines go to the patterns with Iwg 3 in turn; a line without its
    // word resets the record (a = 0.2 in this layout).
    EXPECT_TRUE(job->arrays.WGHT.data[0].Refine);
    EXPECT_FLOAT_EQ(job->arrays.WGHT.data[0].Values[1], 0.2f);
    EXPECT_EQ(job->arrays.WGHT.data[1], Weight_Scheme_Record{});
    EXPECT_EQ(f.Data_Codes[0], "a1");
    EXPECT_EQ(f.Data_Extensions[0], ".dat");
    EXPECT_EQ(f.Data_Codes[1], "b2");
    EXPECT_EQ(f.Data_Extensions[1], ".xy");
    EXPECT_EQ(f.Spr_Files[1], "job_2");  // Ipr -1: the pattern suffix of a multi-pattern job
    EXPECT_EQ(s.r.pattern[1].Ls2, 4);
    // Time of flight: Npr 5 becomes 9, Prf 1 becomes 3, unit wavelengths.
    EXPECT_EQ(s.r.pattern[1].Npr, 9);
    EXPECT_EQ(s.r.pattern[1].Prf, 3);
    EXPECT_EQ(s.r.pattern[1].Lambda_Weight, (std::array<float, 2>{1.0f, 1.0f}));
    EXPECT_FLOAT_EQ(s.r.pattern[1].Bkpos, 100.0f);
    EXPECT_EQ(s.r.pattern[1].Iabscor, 1);
    EXPECT_TRUE(s.kept.pattern[1].Fix_Given);
    EXPECT_FLOAT_EQ(s.r.pattern[1].Thmax, 20000.0f);
    // FIX backgd clears the codes of pattern 2.
    EXPECT_FLOAT_EQ(s.r.pattern_params[0].Glb_Code[18], 1.0f);
    EXPECT_FLOAT_EQ(s.r.pattern_params[1].Glb_Code[13], 0.0f);
    EXPECT_EQ(s.r.pattern[1].Bkg_Refined, 0);
    // The debug listing holds the lines read.
    core::unit_close(Pcr_Echo_Unit);
    EXPECT_NE(dir.read("debug_PCR.lst").find("b2.xy"), std::string::npos);
}

TEST_F(Pcr_Global, ErrorsWithTheirLineNumbers) {
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string message;  // a part of one message line
    };
    auto replace_line = [](std::string text, int n, const std::string& by) {
        std::size_t at = 0;
        for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
        std::size_t end = text.find('\n', at);
        return text.replace(at, end - at, by);
    };
    const std::vector<Case> cases = {
        {"letter in the global line", replace_line(One_Pattern, 4, "   0   5   1   x   1   0"), 0,
         "Please check your input file at line:      4 !"},
        {"letter in the cycle line", replace_line(One_Pattern, 13, " 20  0.0  1.00  1.00  O.50  1.00 1 1 1 0 0"), 0,
         "at line:     13 !"},
        {"too many background points", replace_line(One_Pattern, 4, "   0   5   1 278   1   0   0   0   0   0   0   0   0   0   0   0   0   0   1"),
         100, " Too many background points "},
        {"too many excluded regions", replace_line(One_Pattern, 4, "   0   5   1   3  31   0   0   0   0   0   0   0   0   0   0   0   0   0   1"),
         100, " Too many excluded regions "},
        {"too many scattering factors", replace_line(One_Pattern, 4, "   0   5   1   3   1  17   0   0   0   0   0   0   0   0   0   0   0   0   1"),
         100, " Too many additional scattering factors"},
        {"too many phases", replace_line(One_Pattern, 4, "   0   5  17   3   1   0   0   0   0   0   0   0   0   0   0   0   0   0   1"),
         100, " Too many phases "},
        {"zero step", replace_line(One_Pattern, 13, " 20  0.0  1.00  1.00  0.50  1.00  10.0 0.0 120.0 0 0"), 100,
         " The step of the range of pattern  1 is zero"},
        {"file ends in the background", std::string(One_Pattern).substr(0, std::string(One_Pattern).find("      12.0000")),
         -1, "End of file"},
        {"empty file", "", -2, "  Error reading the *.PCR at the first line"},
        {"NPATT beyond 80", "t\nNPATT 81\nW_PAT 1\n", 100, " Too many patterns or none "},
        // The flags are read from column 15 on, as the writer places them.
        {"every pattern excluded", "t\nNPATT   2     0 0\nW_PAT 1 1\n", 100, "sum to zero"},
        {"missing data file", "t\nNPATT 1\nW_PAT 1\n 1 0 0 0 0 0 0\n 0 5 0 0 0 0 0 0 0 0 0 0 0 0\nnone.dat\n", 100,
         " The data file: none.dat does not exist! -> Pattern#  1"},
        // A name without extension asks for either file.
        {"missing data file without extension", "t\nNPATT 1\nW_PAT 1\n 1 0 0 0 0 0 0\n 0 5 0 0 0 0 0 0 0 0 0 0 0 0\nnone\n",
         100, " The data file: none.dat or none.int does not exist! -> Pattern#  1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        job = std::make_unique<Engine_Job>();
        const int status = read(c.text);
        if (c.status == 0) EXPECT_GT(status, 0);
        else EXPECT_EQ(status, c.status);
        bool found = false;
        for (const std::string& m : messages()) found = found || m.find(c.message) != std::string::npos;
        EXPECT_TRUE(found) << (messages().empty() ? std::string("(no message)") : messages()[0]);
        core::close_all_units();
    }
}

// A calculated pattern (|Job| 2 or 3) reads no file: the name it has (a
// rewritten simulation names its own code) need not name one. A pattern
// that reads its data (Job 0, 1, -1, and 4, electron data) must.
TEST_F(Pcr_Global, OnlyAPatternThatReadsDataNeedsItsFile) {
    for (const int job_kind : {0, 1, -1, 4, 2, 3, -2, -3}) {
        SCOPED_TRACE(job_kind);
        job = std::make_unique<Engine_Job>();
        read("t\nNPATT 1\nW_PAT 1\n 1 0 0 0 0 0 0\n " + std::to_string(job_kind) +
             " 5 0 0 0 0 0 0 0 0 0 0 0 0\nnone\n");
        bool stopped = false;
        for (const std::string& m : messages()) stopped = stopped || m.find(" The data file: none") != std::string::npos;
        EXPECT_EQ(stopped, std::abs(job_kind) < 2 || job_kind == 4);
        core::close_all_units();
    }
}

TEST_F(Pcr_Global, AsksForTheDataFileOfAOnePatternFile) {
    engine_session().files.Data_Codes[0].clear();
    std::vector<std::string> answers = {"run7.xy"};
    engine_session().hooks.read_line = [&](std::string& l) {
        if (answers.empty()) return false;
        l = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    ASSERT_EQ(read(One_Pattern), 0);
    EXPECT_EQ(engine_session().files.Data_Codes[0], "run7");
    EXPECT_EQ(engine_session().files.Data_Extensions[0], ".xy");
    // The console form of the message lines: the two lines that do not begin
    // with "=" carry its prefix.
    EXPECT_EQ(capture.lines, (std::vector<std::string>{"==> Give the name of data file (yy for yy.dat)",
                                                      " =>                            (yy.uxd, or yy.acq)",
                                                      " =>                  (<cr> =job):"}));
}

TEST_F(Pcr_Global, PlotRequestAtTheEnd) {
    std::string text = std::string(One_Pattern) +
                       "! further lines\n!  2Th1/TOF1    2Th2/TOF2  Pattern to plot\n   15.000   100.000       1\n";
    ASSERT_EQ(read(text), 0);
    Read_Pcr_Plot_Request(*job);
    EXPECT_EQ(core::line_reader_state().Status, 0);
    EXPECT_FLOAT_EQ(job->state.r.run.Plot_Low[0], 15.0f);
    EXPECT_FLOAT_EQ(job->state.r.run.Plot_High[0], 100.0f);
    EXPECT_EQ(job->state.r.pattern[0].Ls2, 4);  // 0 becomes 4
    // Without the request: the range of pattern 1.
    job = std::make_unique<Engine_Job>();
    ASSERT_EQ(read(One_Pattern), 0);
    Read_Pcr_Plot_Request(*job);
    EXPECT_FLOAT_EQ(job->state.r.run.Plot_Low[0], 10.0f);
    EXPECT_FLOAT_EQ(job->state.r.run.Plot_High[0], 120.0f);
}
