// SPDX-License-Identifier: GPL-3.0-or-later
// The .pik files: the constant-wavelength lines against the file gfortran
// writes with the same formats and values (tools/apps/tracewell_pik_reference.f90),
// the name rules (single-precision products truncated, fields widened rather
// than filled with asterisks), the reader on a time-of-flight fixture and on
// the written file, and the reader's refusals with their texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "headless_boxes.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "peakfit/cw_run.hpp"
#include "peakfit/pik_file.hpp"
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {
namespace {

const std::string Data = std::string(TRACEWELL_DATA) + "/peakfit/";

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> v;
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

// The fit state of tools/apps/tracewell_pik_reference.f90: three entries of
// the peak list, the second not in use, so the vector holds two peaks.
void set_reference_state() {
    Profile_Store& s = Store();
    Clear_Fit_Peaks();
    s.Fit.Line_X1 = 10.5f;
    s.Fit.Line_X2 = 30.25f;
    s.Fit_Peak_Count = 3;
    s.Fit_Peaks[1].Use = 0;
    s.Radiation = {1.540560f, 1.544390f, 0.5f};
    auto& run = s.Fit_Run;
    run.Nbac = 3;
    run.Conditions.max_cycles = 30;
    run.Conditions.weight_scheme = 0;
    run.Conditions.corr_threshold = 70;
    run.Conditions.limit_changes = false;
    run.Conditions.change_limit_percent = 12.5f;
    const float v[] = {0.5f,   0.0123456f, 0.0f,    0.0045f, -0.0032f,   0.011f,  0.0005f, 0.3f,  0.001f,  100.5f,
                       110.25f, 120.125f,  15.5f,   12345.678f, 0.012f, -0.05f, 25.25f,  999.5f, 0.0f,  0.0f};
    const int c[] = {1, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 0};
    run.Vector = optim::Fit_Parameter_Vector{};
    run.Vector.count = 20;
    for (std::size_t k = 0; k < 20; ++k) {
        run.Vector.values[k] = v[k];
        run.Vector.codes[k] = static_cast<std::int16_t>(c[k]);
    }
    Calculation_Marks& m = Calc_Marks();
    m.Background_Count = 3;
    m.Background_Points[0] = {10.5f, 100.5f};
    m.Background_Points[1] = {20.0f, 110.25f};
    m.Background_Points[2] = {30.25f, 120.125f};
}

class Pik_Files : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_pik"};
    std::filesystem::path old_cwd = std::filesystem::current_path();
    void SetUp() override {
        gui::Gui_Start_Headless("");
        std::filesystem::current_path(scratch.path());
    }
    void TearDown() override { std::filesystem::current_path(old_cwd); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(scratch.file(name)) << text;
        return scratch.file(name);
    }
    static int read(const std::string& name) {
        int e = 0;
        Read_Pik_File(name, e);
        return e;
    }
};

TEST_F(Pik_Files, ConstantWavelengthLinesEqualTheFortranFile) {
    set_reference_state();
    // The header counts the two peaks the vector holds, not the list's three.
    EXPECT_EQ(Pik_Lines_CW("Silicon test pattern   ", 1.234567f), file_lines(Data + "expected_cw.pik"));
}

// The head of the fit listing for the same state, against gfortran's lines
// of the listing's formats (tools/apps/tracewell_pik_reference.f90).
TEST_F(Pik_Files, ListingHeadEqualsTheFortranLines) {
    set_reference_state();
    EXPECT_EQ(Cw_Listing_Head("Silicon test pattern", 2, 13), file_lines(Data + "expected_head.out"));
}

TEST(Pik_Format, GeneralFieldsAsGfortranWritesThem) {
    // gfortran, (a,g14.6,a): "[   1.23457    ]" and "[  0.123456E-01]".
    EXPECT_EQ(core::fmt_general(1.234567f, 14, 6), "   1.23457    ");
    EXPECT_EQ(core::fmt_general(0.0123456f, 14, 6), "  0.123456E-01");
}

TEST(Pik_Names, ConstantWavelengthNames) {
    const struct {
        const char* file;
        float lo, hi, last;
        const char* want;
    } cases[] = {
        // float(2.3)*10 rounds to 23.0 in single precision (22.99999952 in
        // double), likewise 4.6 -> 46 and 12.9 -> 129.
        {"run.dat", 2.3f, 4.6f, 4.6f, "run-0023-0046.pik"},
        {"run.dat", 12.9f, 30.0f, 30.0f, "run-0129-0300.pik"},
        {"run.dat", 10.5f, 30.25f, 30.25f, "run-0105-0302.pik"},
        {"data.dat", 10.05f, 79.99f, 79.99f, "data-0100-0799.pik"},
        // Above 180 the factor is 1: 2000.7 gives 2000.
        {"tof.xy", 1000.2f, 2000.7f, 2000.7f, "tof-1000-2000.pik"},
        // gfortran writes "run-****-0023.pik" for 12345 in I4.4: the field widens.
        {"run.dat", 1234.5f, 2.3f, 100.0f, "run-12345-0023.pik"},
        {"a.b.xy", 1.0f, 2.0f, 2.0f, "a.b-0010-0020.pik"},
        {".hidden", 1.0f, 2.0f, 2.0f, ".hidden-0010-0020.pik"},
        {"noext  ", 1.0f, 2.0f, 2.0f, "noext-0010-0020.pik"},
    };
    for (const auto& c : cases) EXPECT_EQ(Pik_Name_CW(c.file, c.lo, c.hi, c.last), c.want) << c.file;
}

TEST_F(Pik_Files, TimeOfFlightFixtureReads) {
    Clear_Fit_Peaks();
    Store().Fit_Run.Conditions.limit_changes = false;
    ASSERT_EQ(read(Data + "tof_run.pik"), 0);
    const Profile_Store& s = Store();
    EXPECT_EQ(s.Fit_Run.Title, "Bank 2 of a TOF run");
    // The first background point (4900) lies below TOF_init: the range widens.
    EXPECT_FLOAT_EQ(s.Fit.Line_X1, 4900.0f);
    EXPECT_FLOAT_EQ(s.Fit.Line_X2, 20000.0f);
    EXPECT_EQ(s.Fit_Run.Nbac, 2);
    EXPECT_EQ(s.Fit_Peak_Count, 2);
    EXPECT_EQ(s.Fit_Run.Conditions.max_cycles, 25);
    EXPECT_EQ(s.Fit_Run.Conditions.corr_threshold, 50);  // Corr 0 becomes 50
    EXPECT_TRUE(s.Fit_Run.Conditions.limit_changes);
    EXPECT_FLOAT_EQ(s.Fit_Run.Conditions.change_limit_percent, 20.0f);
    EXPECT_FLOAT_EQ(s.Fit.Dtt, 7000.123456f);
    EXPECT_FLOAT_EQ(s.Fit.Global[2], 12.5f);
    EXPECT_EQ(s.Fit.Global_Codes[3], 1);
    EXPECT_EQ(Calc_Marks().Background_Count, 2);
    EXPECT_FLOAT_EQ(Calc_Marks().Background_Points[1].y, 12.0f);
    EXPECT_EQ(s.Fit_Run.Background_Codes[1], 0);
    EXPECT_FLOAT_EQ(s.Fit_Peaks[0].Shift_A, 0.01f);
    EXPECT_FLOAT_EQ(s.Fit_Peaks[0].Shift_B, 0.02f);
    EXPECT_FLOAT_EQ(s.Fit_Peaks[0].Shift_Eta, 0.03f);
    EXPECT_EQ(s.Fit_Peaks[1].Codes, (std::array<int, 6>{1, 1, 0, 0, 0, 1}));
    EXPECT_EQ(Calc_Marks().Detected_Count, 2);
    EXPECT_TRUE(s.Fit_Run.pik_loaded);
    EXPECT_TRUE(headless_test::Box_Lines().empty());
}

// The written file read back gives the range, the counts, the parameters,
// the background and the peaks in use with their codes.
TEST_F(Pik_Files, WrittenFileReadsBack) {
    set_reference_state();
    std::string name;
    ASSERT_TRUE(Write_Pik_File_CW("run.dat", "Silicon test pattern", 1.234567f, &name));
    EXPECT_EQ(name, "run-0105-0302.pik");
    Clear_Fit_Peaks();
    Calc_Marks().Background_Count = 0;
    ASSERT_EQ(read(name), 0);
    const Profile_Store& s = Store();
    EXPECT_FLOAT_EQ(s.Fit.Line_X1, 10.5f);
    EXPECT_FLOAT_EQ(s.Fit.Line_X2, 30.25f);
    EXPECT_EQ(s.Fit_Peak_Count, 2);
    EXPECT_FLOAT_EQ(s.Radiation.ka_ratio, 0.5f);
    EXPECT_FLOAT_EQ(s.Fit.Asymmetry[0], 0.012346f);  // F14.6
    EXPECT_FLOAT_EQ(s.Fit.Global[0], 0.0045f);
    EXPECT_FLOAT_EQ(s.Fit.Global[5], 0.001f);
    EXPECT_EQ(s.Fit.Global_Codes[3], 0);  // Z fixed
    EXPECT_FLOAT_EQ(Calc_Marks().Background_Points[2].y, 120.125f);
    EXPECT_FLOAT_EQ(s.Fit_Peaks[0].Intensity, 12345.678f);
    EXPECT_FLOAT_EQ(s.Fit_Peaks[1].Position, 25.25f);
    EXPECT_EQ(s.Fit_Peaks[0].Codes[3], 0);
    EXPECT_FLOAT_EQ(s.Fit_Run.Conditions.change_limit_percent, 13.0f);  // a whole number
}

// A fit of 150 background points (more than 120, up to the 300 the fits
// take) writes a file that reads back whole.
TEST_F(Pik_Files, AFitOfManyBackgroundPointsReadsBack) {
    set_reference_state();
    auto& run = Store().Fit_Run;
    const int nbac = 150;
    run.Nbac = nbac;
    Calculation_Marks& m = Calc_Marks();
    m.Background_Count = nbac;
    optim::Fit_Parameter_Vector v = run.Vector;
    // Nine global slots, the background values, then the two peaks (4 each).
    for (int k = 0; k < nbac; ++k) {
        m.Background_Points[static_cast<std::size_t>(k)] = {10.5f + 0.125f * static_cast<float>(k), 0.0f};
        v.values[static_cast<std::size_t>(9 + k)] = 100.0f + static_cast<float>(k);
        v.codes[static_cast<std::size_t>(9 + k)] = static_cast<std::int16_t>(k % 2);
    }
    for (int k = 0; k < 8; ++k) {
        v.values[static_cast<std::size_t>(9 + nbac + k)] = run.Vector.values[static_cast<std::size_t>(12 + k)];
        v.codes[static_cast<std::size_t>(9 + nbac + k)] = run.Vector.codes[static_cast<std::size_t>(12 + k)];
    }
    v.count = 9 + nbac + 8;
    run.Vector = v;
    std::string name;
    ASSERT_TRUE(Write_Pik_File_CW("run.dat", "many points", 1.0f, &name));
    Clear_Fit_Peaks();
    m.Background_Count = 0;
    ASSERT_EQ(read(name), 0) << ::testing::PrintToString(headless_test::Box_Lines());
    EXPECT_EQ(m.Background_Count, nbac);
    EXPECT_EQ(Store().Fit_Run.Nbac, nbac);
    // Point 150 (k = 149): x = 10.5 + 149/8 = 29.125, value 249, code 1.
    EXPECT_FLOAT_EQ(m.Background_Points[149].x, 29.125f);
    EXPECT_FLOAT_EQ(m.Background_Points[149].y, 249.0f);
    EXPECT_EQ(Store().Fit_Run.Background_Codes[149], 1);
    EXPECT_EQ(Store().Fit_Peak_Count, 2);
    EXPECT_FLOAT_EQ(Store().Fit_Peaks[0].Intensity, 12345.678f);
}

TEST_F(Pik_Files, RefusalsNameTheFault) {
    const std::string head = "title\n! Ang_init header\n";
    // 301 background points: one more than the fits write.
    std::string many_bg = head + "10 20 301 1 30 0 0 0 0 70 0 0\n1.54 1.54\n";
    const struct {
        std::string body, message;
    } cases[] = {
        {"", "  => Error in pik input file at reading TITLE !"},
        {"title\n", " => End of pik-file at reading, title in file: "},
        {head + "10 20 x\n", " => Error at reading: tof/2theta_ini, tof/2theta_fin, n_ba, etc ! "},
        {head + "10 20 2 1 30 0 0 0 0 70 0 0\n", " => Error at reading: Lambda1,Lambda2 or d2tof ! "},
        {many_bg, " => Error: too many background parameters ! "},
        // Extreme counts are refused as what they are.
        {head + "10 20 2147483647 1 30 0 0 0 0 70 0 0\n1.54 1.54\n", " => Error: too many background parameters ! "},
        {head + "10 20 -2147483648 1 30 0 0 0 0 70 0 0\n1.54 1.54\n",
         " => Error: negative number of background points or peaks ! "},
        {head + "10 20 2 2147483647 30 0 0 0 0 70 0 0\n1.54 1.54\n", " => Error: too many peaks ! "},
        {head + "10 20 2 -2147483647 30 0 0 0 0 70 0 0\n1.54 1.54\n",
         " => Error: negative number of background points or peaks ! "},
        // 301 peaks would write past the 300 slots of the list.
        {head + "10 20 2 301 30 0 0 0 0 70 0 0\n1.54 1.54\n", " => Error: too many peaks ! "},
        {head + "10 20 0 1 30 0 0 0 0 70 0 0\n1.54 1.54\n0.5 bad\n", " => Error at reading Ka2/Ka1 ratio: 0.5 bad"},
        {head + "10 20 0 1 30 0 0 0 0 70 0 0\n1.54 1.54\n0.5 0\n0 0\n0 0\n1 1\n2 1\n3 1\n4 1\n5 1\n6 1\n",
         " => Error at reading peak parameter: 6 1"},
    };
    for (const auto& c : cases) {
        gui::Gui_Start_Headless("");
        Clear_Fit_Peaks();
        const int before = Store().Fit_Peak_Count;
        EXPECT_EQ(read(write("bad.pik", c.body)), -1) << c.message;
        const auto boxes = headless_test::Box_Lines();
        ASSERT_EQ(boxes.size(), 1u) << c.message;
        EXPECT_NE(boxes[0].find(c.message), std::string::npos) << boxes[0];
        if (c.message.find("too many peaks") != std::string::npos) EXPECT_EQ(Store().Fit_Peak_Count, before);
    }
    EXPECT_EQ(read(scratch.file("missing.pik")), -1);
    EXPECT_NE(headless_test::Box_Lines().back().find("ERROR opening the file: " + scratch.file("missing.pik")),
              std::string::npos);
}

TEST_F(Pik_Files, HeaderKindAndComments) {
    // "ang_init" is no constant-wavelength header: one d2tof value is read,
    // and a comment right after the title is the header line.
    const std::string f = write("k.pik", "t\n! ang_init\n! skipped\n 1 2 0 0 30 0 0 0 0 70 0 0\n 6000.5\n"
                                         "1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n");
    Clear_Fit_Peaks();
    ASSERT_EQ(read(f), 0);
    EXPECT_FLOAT_EQ(Store().Fit.Dtt, 6000.5f);
    EXPECT_FLOAT_EQ(Store().Fit.Global[5], 6.0f);
}

TEST_F(Pik_Files, AFailedWriteIsReportedAndLeavesTheOldFile) {
    set_reference_state();
    std::filesystem::create_directory(scratch.path() / "run-0105-0302.pik");  // a directory in the way
    EXPECT_FALSE(Write_Pik_File_CW("run.dat", "t", 1.0f));
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error writing the PIK file: run-0105-0302.pik"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::tracewell
