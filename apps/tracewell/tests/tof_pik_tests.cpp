// SPDX-License-Identifier: GPL-3.0-or-later
// The time-of-flight .pik file: its lines against what gfortran prints for
// the same single-precision values with the file's formats, the count of
// peak lines when a peak is not in use, the names that never replace a file,
// and a failed write.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/tof_model.hpp"
#include "peakfit/pik_file.hpp"
#include "peakfit/tof_pik.hpp"
#include "plot/calc_marks.hpp"
#include "scratch_env.hpp"

namespace kestrel::tracewell {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::write_file;

// Printed by tools/apps/tracewell_tof_pik.f90 (gfortran 12:
// gfortran -o pik tools/apps/tracewell_tof_pik.f90 && ./pik), which writes
// the same REAL values with 2F15.4,10I6 / F14.6,A / F14.4,4X,I2,5X,A /
// 2F14.4,I6 / 6F14.4,2X,6I2 / A,G14.6. The percent 12.5 is written as
// nint(12.5) = 13.
const std::vector<std::string> expected = {
    "Test TOF run",
    "!    TOF_init       TOF_fin      Nbac Npeak  Ncyc  Inst  Jobt  Cont Weight Corr Constr Percent ",
    "      9000.0000     11000.0000     3     2    30     0     0     0     0    70     0    13",
    "   5000.000000  <=  d to T.O.F. coefficient",
    "!  Global Profile Parameters:",
    "        0.2109     1      <= Global-Alpha &  Flag ",
    "        0.1020     1      <= Global-Beta  &       ",
    "        0.0000     0      <= Sig-2        &       ",
    "        4.5124     1      <= Sig-1        &       ",
    "        0.0000     0      <= Sig-0        &       ",
    "        0.0000     0      <= Eta          &       ",
    "!  Background Parameters:",
    "!       TOF        Background   Flag ",
    "     9000.0000       18.8900     1",
    "    10000.0000       23.8000     1",
    "    11000.0000       17.1400     1",
    "!  Reflection Parameters:",
    "!    TOF-Bragg     Intensity   Shift-sigma   Shift-alpha    Shift-beta    Shift-eta   Flags",
    "     9499.8555    19697.0508        0.0000        0.0000        0.0000        0.0000   1 1 0 0 0 0",
    "    10399.7197    29995.5391       -1.5000        0.0400       -0.0200        0.1000   1 1 1 0 0 0",
    "!  Chi2 =    1.01103    ",
};

// The store after a fit of three peaks of which the second is not in use:
// the vector holds the globals, three backgrounds and two peak blocks.
void fill_store() {
    // The store and the marks outlive a single test, so both are reset first; otherwise peaks,
    // codes or background points of an earlier test could reach the written lines.
    Store() = Profile_Store{};
    Calc_Marks() = Calculation_Marks{};
    Profile_Store& s = Store();
    s.Fit.Line_X1 = 9000.0f;
    s.Fit.Line_X2 = 11000.0f;
    s.Fit.Dtt = 5000.0f;
    s.Fit_Peak_Count = 3;
    // The peak count stays 3 while the vector below has two blocks, so expected shows Npeak 2 and
    // two reflection lines. A writer that took Fit_Peak_Count would print 3.
    s.Fit_Peaks[1].Use = 0;
    Fit_Run_State& r = s.Fit_Run;
    r.Nbac = 3;
    r.Conditions.max_cycles = 30;
    r.Conditions.weight_scheme = 0;
    r.Conditions.corr_threshold = 70;
    // With the limit switched off the Constr column reads 0, yet the percentage is still written
    // beside it.
    r.Conditions.limit_changes = false;
    r.Conditions.change_limit_percent = 12.5f;
    auto& v = r.Vector;
    // 6 globals + 3 backgrounds + 2 * 6 peak values = 21, which must equal the length of the two
    // lists below because the loop indexes them up to v.count.
    v.count = Tof_Parameter_Count(3, 2);
    const std::vector<float> values = {0.2109f, 0.10198f, 0.0f,     4.5124f, 0.0f,     0.0f,   18.89f,
                                       23.80f,  17.14f,   9499.855f, 19697.05f, 0.0f,  0.0f,   0.0f,
                                       0.0f,    10399.72f, 29995.54f, -1.5f,   0.04f,    -0.02f, 0.1f};
    // Same slots as the values: 0 to 5 the globals, 6 to 8 the backgrounds, 9 to 14 and 15 to 20
    // the peak blocks. The second block's 1 1 1 0 0 0 is the flag group ending the last reflection
    // line.
    const std::vector<int> codes = {1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int k = 0; k < v.count; ++k) {
        v.values[static_cast<std::size_t>(k)] = values[static_cast<std::size_t>(k)];
        v.codes[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(codes[static_cast<std::size_t>(k)]);
    }
    auto& m = Calc_Marks();
    m.Background_Count = 3;
    // Only the TOF positions are taken from the marks. Their heights are 0 here while expected has
    // 18.8900, 23.8000 and 17.1400, so the heights must come from vector slots 6 to 8.
    m.Background_Points[0] = {9000.0f, 0.0f};
    m.Background_Points[1] = {10000.0f, 0.0f};
    m.Background_Points[2] = {11000.0f, 0.0f};
}

struct TofPik : testing::Scratch_Home {};

TEST_F(TofPik, LinesEqualTheFortranFormatsAndCountThePeaksInUse) {
    fill_store();
    std::string written, message;
    // The title carries trailing blanks that the first expected line lacks. The comparison is
    // exact, blanks at line ends included, so the writer has to trim the title itself.
    ASSERT_TRUE(Write_Pik_File_Tof("run.dat", "Test TOF run   ", 1.011026f, written, message)) << message;
    EXPECT_EQ(written, "run.pik");
    EXPECT_EQ(lines_of(read_file(work / "run.pik")), expected);
}

TEST_F(TofPik, GeneralFieldOfTheChiSquareLine) {
    // gfortran's G14.6 of 0.0123456 and 1.234567 (the same program).
    fill_store();
    Tof_Pik_Source s;
    s.vector = &Store().Fit_Run.Vector;
    s.nbac = 3;
    // Below 0.1 the G format turns to exponent form; from 0.1 up, as with 1.234567, it prints six
    // significant digits as a fixed number followed by four blanks, which the second expectation
    // keeps.
    s.chi2 = 0.0123456f;
    EXPECT_EQ(Tof_Pik_Lines(s).back(), "!  Chi2 =   0.123456E-01");
    s.chi2 = 1.234567f;
    EXPECT_EQ(Tof_Pik_Lines(s).back(), "!  Chi2 =    1.23457    ");
}

TEST_F(TofPik, ThePlottersReaderTakesBackWhatWasWritten) {
    // Peer check: the .pik reader reads the written file into an emptied
    // fit state; the peak lines are those of the two peaks in use.
    gui::Gui_Start_Headless("");
    fill_store();
    std::string written, message;
    ASSERT_TRUE(Write_Pik_File_Tof("run.dat", "Test TOF run", 1.011026f, written, message)) << message;
    // A copy, not a reference: the store is emptied on the next line, and the comparisons below
    // need the values as they were before writing.
    const Fit_Run_State run = Store().Fit_Run;
    Store() = Profile_Store{};
    Calc_Marks() = Calculation_Marks{};
    int error = 0;
    Read_Pik_File(written, error);
    // The session is closed before the error is asserted, since a failing ASSERT leaves the test
    // at once.
    gui::Gui_End();
    ASSERT_EQ(error, 0);
    const Profile_Store& s = Store();
    EXPECT_EQ(s.Fit.Line_X1, 9000.0f);
    EXPECT_EQ(s.Fit.Line_X2, 11000.0f);
    EXPECT_EQ(s.Fit.Dtt, 5000.0f);
    EXPECT_EQ(s.Fit_Run.Nbac, 3);
    // Three peaks went in and two come back: the unused one has no line, so the peaks read are
    // packed from index 0.
    EXPECT_EQ(s.Fit_Peak_Count, 2);
    EXPECT_EQ(s.Fit_Run.Conditions.max_cycles, 30);
    EXPECT_EQ(s.Fit_Run.Conditions.corr_threshold, 70);
    // The file holds the percentage as a whole number, so 12.5 returns as 13.
    EXPECT_EQ(s.Fit_Run.Conditions.change_limit_percent, 13.0f);
    // Values come back to the 4 decimals they were written with.
    for (int i = 0; i < 6; ++i) {
        // Half a unit of the fourth decimal is the largest rounding error: 0.10198 is written as
        // 0.1020, off by 2e-5.
        EXPECT_NEAR(s.Fit.Global[static_cast<std::size_t>(i)], run.Vector.values[static_cast<std::size_t>(i)], 5e-5);
        EXPECT_EQ(s.Fit.Global_Codes[static_cast<std::size_t>(i)], run.Vector.codes[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Calc_Marks().Background_Points[static_cast<std::size_t>(i)].y,
                    run.Vector.values[static_cast<std::size_t>(6 + i)], 5e-5);
        EXPECT_EQ(s.Fit_Run.Background_Codes[static_cast<std::size_t>(i)], 1);
    }
    for (int k = 0; k < 2; ++k) {
        const Fit_Peak& p = s.Fit_Peaks[static_cast<std::size_t>(k)];
        // Block starts are 9 and 15, matching the packed peaks 0 and 1.
        const std::size_t j = static_cast<std::size_t>(Tof_Peak_Index(3, k + 1));
        // Position and intensity get wider tolerances because single precision is coarser there:
        // neighbouring floats near 10000 lie about 0.001 apart, near 20000 about 0.002.
        EXPECT_NEAR(p.Position, run.Vector.values[j], 1e-3);
        EXPECT_NEAR(p.Intensity, run.Vector.values[j + 1], 1e-2);
        EXPECT_NEAR(p.Shift_Width, run.Vector.values[j + 2], 5e-5);
        EXPECT_NEAR(p.Shift_A, run.Vector.values[j + 3], 5e-5);
        EXPECT_NEAR(p.Shift_B, run.Vector.values[j + 4], 5e-5);
        EXPECT_NEAR(p.Shift_Eta, run.Vector.values[j + 5], 5e-5);
        for (int q = 0; q < 6; ++q)
            EXPECT_EQ(p.Codes[static_cast<std::size_t>(q)], run.Vector.codes[j + static_cast<std::size_t>(q)]);
    }
}

TEST(TofPikName, StemOfTheProfileFileName) {
    struct Case {
        const char* name;
        const char* stem;
    };
    // The cut is at the last dot, a leading dot does not start an extension, trailing blanks go,
    // and a directory part stays, even with a dot in it.
    for (const Case& c : std::vector<Case>{{"run.dat", "run"},
                                           {"a.b.c", "a.b"},
                                           {"noext   ", "noext"},
                                           {".hidden", ".hidden"},
                                           {"x.", "x"},
                                           {"dir.d/run.dat", "dir.d/run"}})
        EXPECT_EQ(Pik_Stem(c.name), c.stem) << c.name;
}

TEST_F(TofPik, NamesNeverReplaceAFile) {
    fill_store();
    write_file(work / "run.pik", "first\n");
    write_file(work / "run_01.pik", "second\n");
    std::string written, message;
    // Names are tried in order: run.pik, then run_01, run_02 and so on until one is free. The file
    // written here takes run_02 and so blocks that name for the second call below.
    ASSERT_TRUE(Write_Pik_File_Tof("run.dat", "Test TOF run", 1.011026f, written, message)) << message;
    EXPECT_EQ(written, "run_02.pik");
    EXPECT_EQ(read_file(work / "run.pik"), "first\n");
    EXPECT_EQ(read_file(work / "run_01.pik"), "second\n");
    EXPECT_EQ(lines_of(read_file(work / "run_02.pik")), expected);
    // A directory of the name counts as taken too.
    std::filesystem::create_directory(work / "run_03.pik");
    ASSERT_TRUE(Write_Pik_File_Tof("run.dat", "Test TOF run", 1.011026f, written, message));
    EXPECT_EQ(written, "run_04.pik");
}

TEST_F(TofPik, PastNinetyNineTheNumberWidens) {
    // A two-digit field would print "**" for 100.
    write_file(work / "run.pik", "");
    // Together with run.pik this occupies each name up to run_99, padded to two digits as the
    // writer does.
    for (int n = 1; n <= 99; ++n) write_file(work / ("run_" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".pik"), "");
    EXPECT_EQ(Tof_Pik_Name("run"), "run_100.pik");
}

TEST_F(TofPik, FailedWriteIsReportedAndLeavesNothing) {
    fill_store();
    std::string written, message;
    // The stem keeps the directory, so the target lies in a folder that does not exist. The name
    // comes back empty, the message carries the full path, and neither the folder nor a partial
    // file may appear in work.
    EXPECT_FALSE(Write_Pik_File_Tof("no_such_dir/run.dat", "t", 1.0f, written, message));
    EXPECT_TRUE(written.empty());
    EXPECT_NE(message.find("no_such_dir/run.pik"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_empty(work));
}

}  // namespace
}  // namespace kestrel::tracewell
