// SPDX-License-Identifier: GPL-3.0-or-later
// The run set-up's listing of the job and its patterns. Every expected line is
// written by hand from the layouts of the listing (edit descriptors worked out
// in the comments), never taken from the code's output.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// ---- Parameter-file header ---------------------------------------------------

TEST(SetupParameterFile, HeaderOfOnePatternHasTwentyTaggedLines) {
    // Setup_Job has already opened abc.rpa on the parameter unit and set the control code to
    // "abc", which is the name expected in the PCR-file record.
    Setup_Job s;
    auto& st = s.st();
    // The expected first record drops the leading "COMM" and puts "TITL " before the rest, so the
    // two blanks in front of "My run" become three.
    st.kept.header.Title = "COMM  My run";
    // The DAT-files record is a 20-character label followed by a 512-column field, so the name
    // "abc" is followed by 509 blanks.
    engine_session().files.Data_Codes[0] = "abc";
    // A fixed text keeps the expected record independent of the clock. It fills a 70-column field
    // after the 12-character label.
    engine_session().timing.Date_Time_Line = "Date: 28/12/2026  Time: 02:39:32";
    st.r.run.Nph = 1;
    st.r.run.Mat = 1;
    st.r.run.Rpa = 1;
    auto& c = s.pat();
    // A background code of -3 is held as magnitude 3 and sign -1 in two fields, so the header
    // prints 3. Nsc holds its own sign and is printed as -2.
    c.Job = 1, c.Npr = 5, c.Nba = 3, c.Nba_Sign = -1, c.Nex = 2, c.Nsc = -2, c.Nor = 1;
    c.Ipr = 2, c.Ioc = 1, c.Prf = 1, c.Ins = 10;
    // The records go to the parameter unit. rpa() closes that unit before reading the file back,
    // so everything must be written before the comparison.
    Write_Parameter_File_Header(*s.job);
    // I5 then 3X per integer: the trailing 3X of the last one extends no
    // record; I4 then 2X likewise. Nba -3 shows its magnitude.
    expect_lines(s.rpa(), {
        "TITL   My run",
        "FILES => PCR-file : abc",
        pad("FILES => DAT-files: abc", 20 + 512),
        pad("DATE & TIME Date: 28/12/2026  Time: 02:39:32", 12 + 70),
        "REM   NPHASE    IDUM   IASG    NRELL   ICRYG ",
        "GLB1     1       0       0       0       0",
        "REM   JOBTYP   NPROF  NBCKGD   NEXCRG   NSCAT   NORI",
        "GLB1     1       5       3       2      -2       1",
        "REM    IWGT    ILOR   IRESO    ISTEP    IXUNIT  ICORR ",
        "GLB2     0       0       0       0       0       0",
        "REM   IOT   IPL   IPC   MAT   NXT  lst1  lst2  lst3  NLIN  PL_PRF",
        "OUT1    2     0     1     1     1     0     0     0     0     1",
        "REM   instr  JCIL  JSY  jlkh  jfou ISHOR ianaly",
        "OUT2   10     1     0     0     0     0     0",
        "REM    MAT   NXT   NLIN  JCIL  JSY  ISHOR ",
        "OUT1    1     1     0     1     0     0",
        "REM    IOT   IPL   IPC  LST1  LST2  LST3  ",
        "OUT2    2     0     1     0     0     0",
        "REM  PL_PRF INSTR  JLKH JFOU  IANALY",
        "OUT3    1    10     0     0     0",
    });
}

// ---- Run header and pattern conditions ---------------------------------------

TEST(SetupRunHeader, DataFileAndContributionAtColumnForty) {
    Setup_Job s;
    engine_session().files.Data_Codes[0] = "abc";
    engine_session().files.Data_Extensions[0] = ".xy";
    s.st().kept.header.W_PAT[0] = 1.0f;
    s.st().kept.header.Title = "My title";
    // One call writes to both units, so the listing and the summary are each checked below.
    Write_Run_Header(*s.job);
    // " => DAT file code: abc.xy" is 25 characters; T40 starts the text at
    // column 40; F7.4 of 1 is " 1.0000"; the buffer is written in 132 columns.
    const std::string line = pad(pad(" => DAT file code: abc.xy", 39) + " -> Relative contribution: 1.0000", 132);
    // Here the title follows the header in the summary alone. In the listing it comes later, from
    // Write_Pattern_Conditions, as the test of the X-ray powder pattern shows.
    expect_lines(s.listing(), {line});
    expect_lines(s.summary(), {line, " => Title:My title"});
}

// A name that fills columns 20 to 39 keeps the contribution at column 40;
// a longer one is written whole and pushes it right (a name of 130
// characters gives a line longer than the 132 columns of the buffer).
TEST(SetupRunHeader, LongerDataFileNamePushesTheContribution) {
    // The label " => DAT file code: " takes 19 columns. A name of 20 characters ends at column 39
    // and the tail starts at 40 as usual; one of 21 characters moves it to 41.
    const std::string tail = " -> Relative contribution: 1.0000";
    for (const std::string& name : {std::string(20, 'a'), std::string(21, 'b'), "../data/" + std::string(122, 'c')}) {
        SCOPED_TRACE(name.size());
        // A new job for each name gives a new scratch directory and freshly opened units, so a
        // listing holds the one header line of its own pass.
        Setup_Job s;
        engine_session().files.Data_Codes[0] = name;
        // The session lives outside Setup_Job, and the expected line has the bare name, so the
        // extension is emptied here.
        engine_session().files.Data_Extensions[0].clear();
        s.st().kept.header.W_PAT[0] = 1.0f;
        s.st().kept.header.Title = "My title";
        Write_Run_Header(*s.job);
        const std::string line = " => DAT file code: " + name + tail;
        // The tail has 33 characters. With a name of 20 the line is 19 + 20 + 33 = 72 long and is
        // blank-filled to 132; with a name of 130 it is 182 long and stays uncut.
        expect_lines(s.listing(), {line.size() < 132 ? pad(line, 132) : line});
    }
}

TEST(SetupConditions, XrayPowderPatternWithTchProfile) {
    Setup_Job s;
    s.st().kept.header.Title = "Test";
    s.st().r.run.Nph = 1;
    auto& c = s.pat();
    c.Job = 0, c.Uni = 0, c.Ilo = 0, c.Npr = 7, c.Nba = 0, c.Iwg = 0;
    Write_Pattern_Conditions(*s.job, 1);
    const std::string kind = pad(" => Global Refinement of X-ray powder diffraction data", 132);
    const std::string geometry = "    Bragg-Brentano(X-rays) or Debye-Scherrer geometry(Neutrons)";
    const std::string head = " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1";
    const std::string profile = " => The    7th default profile function was selected";
    // The kind line is expected twice for this pattern. With Uni 1 or 2 the next test expects a
    // line naming the kind of data in the second place.
    Lines want{"", head, "", kind, kind, geometry, " => Title:Test", "",
               " => Number of phases:    1", " => Number of excluded regions:    0",
               " => Number of scattering factors supplied:    0", " => Conventional weights: w=1.0/Variance(yobs)",
               " => Asymmetry correction as in J.Appl.Cryst. 26,128(1993)",
               " => Background refined by polynomial function", profile, " => T-C-H Pseudo-Voigt function ",
               "    This function is convoluted with asymmetry due to axial ", "    divergence as formulated by: "};
    const Lines got = s.listing();
    // The five reference lines are the implementer's wording: their count and
    // the blank line after them are fixed.
    ASSERT_EQ(got.size(), want.size() + 6);
    // This size check must come first, because the indexing below relies on it: 18 fixed lines,
    // five reference lines and a closing blank make 24.
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    // Index 19 is the second of the five reference lines, one whose wording is fixed after all.
    EXPECT_EQ(got[want.size() + 1], "    and using the method of:");
    EXPECT_EQ(got.back(), "");
    // The summary gets a shorter block: the kind, geometry and profile lines, but neither the
    // title nor the counts and options of the listing.
    expect_lines(s.summary(), {"", head, "", kind, kind, geometry, profile});
    // Besides writing, the call changes the job: Job 0 sets the X-ray marker. c refers to the
    // pattern inside the job, so it shows the new value.
    EXPECT_EQ(c.Xray_Marker, 1);
}

TEST(SetupConditions, KindTextsAndShortBlocks) {
    struct Case {
        int job, uni, cry, cor, nba, nba_sign;
        Lines listing;
        int ppl_after;
    };
    const std::string head = " ==> CONDITIONS OF THIS RUN FOR PATTERN No.:  1";
    const std::string xray = " => Global Refinement of X-ray powder diffraction data";
    // Job 1 and Job -1 share this text; the time-of-flight case differs from the plain neutron one
    // by the second line that Uni 1 adds.
    const std::string integrated_n =
        " => Refinement/Calculation of Neutron integrated intensity(Laue or monochromatic) data or Flipping Ratios";
    // With Cry 1 the block stops after the kind lines and the optional correction line, so no
    // title, phase count or profile is expected. The kind lines fill 132 columns, while the
    // correction line is not padded.
    const Case cases[] = {
        // Energy-dispersive X-rays: the second kind line names the data; Cry 1 ends the block.
        {0, 2, 1, 0, 0, 1, {"", head, "", pad(" => Refinement/Calculation of X-ray integrated intensity data (Laue or Monochromatic)", 132),
                            pad(" => Energy Dispersive X-ray data", 132)}, 0},
        // A neutron pattern with Cry 1 and corrections: kind, correction line, nothing more.
        {1, 0, 1, 1, 0, 1, {"", head, "", pad(integrated_n, 132), " => Intensities corrections in file *.cor"}, 0},
        {-1, 1, 1, 0, 0, 1, {"", head, "", pad(integrated_n, 132), pad(" => Neutron Time-Of-Flight data", 132)}, 0},
    };
    for (const Case& k : cases) {
        Setup_Job s;
        auto& c = s.pat();
        c.Job = k.job, c.Uni = k.uni, c.Cor = k.cor, c.Nba = k.nba, c.Nba_Sign = k.nba_sign;
        // Cry belongs to the whole run and not to a pattern, so it is set in the run record.
        s.st().r.run.Cry = k.cry;
        Write_Pattern_Conditions(*s.job, 1);
        expect_lines(s.listing(), k.listing);
        EXPECT_EQ(c.Ppl, k.ppl_after);
    }
    (void)xray;
}

TEST(SetupConditions, BackgroundKindLinesAndRevavuzSwitch) {
    struct Case {
        int nba, sign;
        std::string line;
    };
    // The sign chooses between kinds as well as the magnitude: 1 means a file, -1 the Debye-like
    // functions. For 7 and -8 the magnitude is the number of points, and the sign chooses between
    // linear and spline interpolation.
    const Case cases[] = {
        {1, 1, " => Background read from file"},
        {1, -1, " => Background refined by Debye-like and Polynomial functions"},
        {2, -1, " => Background adjusted by Revavuz filtering "},
        {3, -1, " => Background adjusted by 12-terms polynomial function "},
        {4, -1, " => Background adjusted by 12/18-terms cosine Revavuz series "},
        {5, -1, " => Background adjusted by 24-terms Chebychev polynomials "},
        // (A,I4,A)
        {7, 1, " => Background linearly interpolated between the    7 points given"},
        {8, -1, " => Background interpolated by cubic splines between the    8 points given"},
    };
    for (const Case& k : cases) {
        Setup_Job s;
        auto& c = s.pat();
        // Npr 0 adds no description after the line naming the default profile, so the background
        // line is the last but one of the listing.
        c.Job = 1, c.Nba = k.nba, c.Nba_Sign = k.sign, c.Npr = 0;
        Write_Pattern_Conditions(*s.job, 1);
        const Lines got = s.listing();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(got[got.size() - 2], k.line) << k.nba << " " << k.sign;
        // The writer also sets Ppl: code -2, the Revavuz filtering, must leave 2 there, and the
        // other seven rows must leave 0.
        EXPECT_EQ(c.Ppl, k.nba == 2 && k.sign < 0 ? 2 : 0);
    }
}

TEST(SetupConditions, ShelxLikeProfileWeights) {
    Setup_Job s;
    auto& c = s.pat();
    c.Job = 1, c.Iwg = 3, c.Npr = 0;
    // Six different weights show which ones are printed: the first, second, fourth and sixth. The
    // values 0.3 and 0.5 must not appear in the line. The array exists because Setup_Job allocates
    // the dynamic arrays.
    s.job->arrays.WGHT.data[0].Values = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    Write_Pattern_Conditions(*s.job, 1);
    const Lines got = s.listing();
    // (A,4F9.4) with a, b, d and f.
    const std::string values = "    WGHT                               0.1000   0.2000   0.4000   0.6000";
    // The weights line is found by its text, so the test does not depend on its place in the
    // block; the three lines before it are then checked backwards from there.
    auto it = std::find(got.begin(), got.end(), values);
    ASSERT_NE(it, got.end());
    EXPECT_EQ(*(it - 1), "    User=gigen weighting coefficients:   a        b        d        f");
    EXPECT_EQ(*(it - 2), "");
    EXPECT_EQ(*(it - 3), "    with P = f*max(0,yobs)+(1-f)*ycal");
}

TEST(SetupConditions, InvalidJobStops) {
    // In the threadsafe style the test program is started again for the child process, which then
    // runs the statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected text is matched against the child's standard error, so messages_to_stderr must
    // come before the call that stops. The job is built inside the statement and so belongs to the
    // child.
    EXPECT_EXIT(
        {
            Setup_Job s;
            messages_to_stderr();
            s.pat().Job = 5;
            Write_Pattern_Conditions(*s.job, 1);
        },
        testing::ExitedWithCode(1), "Invalid JOBTYP");
}

TEST(SetupConditions, SearchWithoutParametersStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The stop is reached through Write_Run_Conditions, the writer for the whole run. Cry 3 asks
    // for the search while the job has no parameter to vary, hence the 0 in the message.
    EXPECT_EXIT(
        {
            Setup_Job s;
            messages_to_stderr();
            s.st().r.run.Cry = 3;
            s.pat().Job = 1;
            Write_Run_Conditions(*s.job);
        },
        testing::ExitedWithCode(1), "Simulated Annealing for 0 parameters");
}

// ---- Auxiliary files ---------------------------------------------------------

TEST(SetupFiles, CorrectionTableKeepsAtMostItsCapacity) {
    Setup_Job s;
    auto& c = s.pat();
    c.Cor = 1;
    std::string text = "title\n";
    // Layout 1 has no count: after the title the pairs run to the end of the file. Pair i is (i,
    // 2i), so the last one kept, at index 149, is 150 and 300.
    for (int i = 1; i <= 200; ++i) text += std::to_string(i) + " " + std::to_string(2 * i) + "\n";
    s.dir.write("abc.cor", text);
    Read_Intensity_Corrections(*s.job, 1);
    // The count must stop at the table's capacity of 150, although 50 more pairs follow in the
    // file.
    EXPECT_EQ(c.Correction.Term_Count, 150);
    EXPECT_FLOAT_EQ(c.Correction.X[149], 150.0f);
    EXPECT_FLOAT_EQ(c.Correction.Y[149], 300.0f);
    // The terms left out are said in the listing.
    const Lines l = s.listing();
    EXPECT_NE(std::find(l.begin(), l.end(),
                        " => Warning! The intensity-correction file abc.cor holds more than 150 terms:"
                        " only the first 150 are used"),
              l.end());
}

TEST(SetupFiles, AnalyticCorrectionCountBeyondTheTableIsCut) {
    // Layout 2 announcing 200 pairs: only 150 fit the tables; the rest of the
    // file is not read into the memory after them.
    Setup_Job s;
    auto& c = s.pat();
    c.Cor = 2;
    // The second line gives the two modes and the number of pairs. With a first mode of 2 one more
    // record is passed over before the pairs start.
    std::string text = "title\n2 1 200\nskipped record\n";
    for (int i = 1; i <= 200; ++i) text += std::to_string(i) + " " + std::to_string(-i) + "\n";
    s.dir.write("abc.cor", text);
    Read_Intensity_Corrections(*s.job, 1);
    EXPECT_EQ(c.Correction.Term_Count, 150);
    EXPECT_EQ(c.Correction.Mode[0], 2);
    EXPECT_EQ(c.Correction.Mode[1], 1);
    // Each pair is the coefficient (B) first, then its deviation (A).
    EXPECT_FLOAT_EQ(c.Correction.Y[0], 1.0f);
    // The order is the reverse of Cor 1: the first number of a pair goes to Y and the second to X.
    // Pair 1 is "1 -1", so Y is 1 and X is -1.
    EXPECT_FLOAT_EQ(c.Correction.X[0], -1.0f);
    EXPECT_FLOAT_EQ(c.Correction.Y[149], 150.0f);
    const Lines l = s.listing();
    EXPECT_NE(std::find(l.begin(), l.end(),
                        " => Warning! The intensity-correction file abc.cor holds more than 150 terms:"
                        " only the first 150 are used"),
              l.end());
}

// An analytic correction whose count line, or whose coefficients, do not
// read stops the run naming the file and the line: a correction of zeros
// or of half its coefficients is never applied to the data.
TEST(SetupFiles, AnalyticCorrectionThatDoesNotReadStops) {
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"title\n2 1 x\n", "Error reading abc.cor at line 2"},
        {"title\n1 1 3\n0.5 0.25 q\n", "Error reading abc.cor at line 3"},
        {"title\n1 1 3\n0.5 0.25\n", "End of file reached in abc.cor after line 3"},
        {"title\n2 1 2\n", "End of file reached in abc.cor after line 2"},
    };
    for (const Case& c : cases) {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // If the reader returned instead of stopping, the child would exit with 0, which does not
        // match the expected code 1.
        EXPECT_EXIT(
            {
                Setup_Job s;
                messages_to_stderr();
                s.pat().Cor = 2;
                s.dir.write("abc.cor", c.text);
                Read_Intensity_Corrections(*s.job, 1);
                std::exit(0);
            },
            testing::ExitedWithCode(1), c.said)
            << c.text;
    }
}

TEST(SetupFiles, NumericalProfileReadOnce) {
    Setup_Job s;
    // The second line gives 2 points, 1 column and the column value 0.5. Each point is an abscissa
    // and its values, and these may run on to the next line, as 0.3 and 0.4 do for the point at
    // 1.0.
    s.dir.write("abc.shp", "profile\n2 1 0.5\n-1.0 0.1 0.2\n1.0\n0.3 0.4\n");
    s.pat().Npr = 8;
    // Npr 8 makes the run's conditions read the profile file; the tests of faults call the reader
    // directly.
    Write_Run_Conditions(*s.job);
    const Numerical_Profile& prof = s.st().r.setup.profile;
    ASSERT_TRUE(prof.Read);
    EXPECT_EQ(prof.Points, 2);
    EXPECT_EQ(prof.Columns, 1);
    EXPECT_FLOAT_EQ(prof.Column_Values[0], 0.5f);
    EXPECT_FLOAT_EQ(prof.Abscissa[1], 1.0f);
    // The values of all points lie one after another, two for each point here: index 1 is the
    // second value of the first point, index 3 the second of the second.
    EXPECT_FLOAT_EQ(prof.Values[1], 0.2f);
    EXPECT_FLOAT_EQ(prof.Values[3], 0.4f);
}

TEST(SetupFiles, NumericalProfileFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The file ends right after the count line, so getting this message and not one about the end
    // of the file shows that the count is checked before any point is read.
    EXPECT_EXIT(
        {
            Setup_Job s;
            messages_to_stderr();
            s.dir.write("abc.shp", "profile\n151 1 0.5\n");
            Read_Numerical_Profile(*s.job);
        },
        testing::ExitedWithCode(1), "Too many points in numerical profile");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Setup_Job s;
            messages_to_stderr();
            s.dir.write("abc.shp", "profile\n2 1 0.5\n-1.0 0.1 0.2\n");
            Read_Numerical_Profile(*s.job);
        },
        testing::ExitedWithCode(1), "abc.shp after line 3");
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

TEST(SetupParameterFile, EveryRunAppendsItsHeader) {
    test::Scratch_Dir dir;
    test::Message_Capture capture;
    // Setup_Job is not used here because it opens the parameter file with Replace, which would
    // hide the appending under test.
    auto job = test::small_job(1);
    engine_session().files.Control_Code = "twice";
    for (int run = 0; run < 2; ++run) {
        // The error record is emptied first, so that the check after the opening reports this pass
        // alone.
        engine_session().error.clear();
        Open_Job_File(4, 0, 0);  // ".rpa", appended to when it exists
        ASSERT_FALSE(engine_session().error.Engine_Error_Flag) << engine_session().error.Engine_Error_Message;
        Write_Parameter_File_Header(*job);
        // This line stands for what a run writes after its header, and marks which pass the text
        // belongs to.
        core::unit_write_record(Parameter_Unit, "cycle line " + std::to_string(run + 1));
        // The unit must be closed so that the next pass opens the file again, and so that the text
        // is on disk when it is read below.
        core::unit_close(Parameter_Unit);
    }
    const std::string text = dir.read("twice.rpa");
    // The search starts at 1 to pass over the header at position 0. Had the second opening
    // replaced the file, there would be no second "TITL " and the next check would stop the test.
    const std::size_t second = text.find("TITL ", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(text.find("TITL "), 0u);
    // The order must be header, first cycle line, header, second cycle line: the first run's text
    // stays in front of the second header.
    EXPECT_LT(text.find("cycle line 1"), second);
    EXPECT_GT(text.find("cycle line 2"), second);
}

}  // namespace
}  // namespace kestrel::engine
