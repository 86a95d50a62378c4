// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_job.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/formats/formats_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats;
using kestrel::core::fixed;

std::vector<std::string> lines_of(std::initializer_list<const char*> texts) {
    std::vector<std::string> lines;
    for (const char* t : texts) lines.push_back(fixed(t, 256));
    return lines;
}

void expect_pair(const std::array<float, 2>& got, double lo, double hi, double rel = 2e-6) {
    EXPECT_NEAR(got[0], lo, rel * std::max(1.0, std::fabs(lo)));
    EXPECT_NEAR(got[1], hi, rel * std::max(1.0, std::fabs(hi)));
}

TEST(GniJob, NoJobLinesGiveTheDefaultXrayPattern) {
    const auto lines = lines_of({"CELL 5 5 5 90 90 90", "SPGR P 1"});
    Job_Description job;
    job.Num_Commands = 7;
    Read_Job_Info(lines, 1, 2, job);
    EXPECT_EQ(job.Title, fixed(" General Job: Lattica", 120));
    ASSERT_EQ(job.Num_Patterns, 1);
    ASSERT_EQ(job.Num_Phases, 1);
    EXPECT_EQ(job.Num_Commands, 0);
    EXPECT_TRUE(job.Command_Line.empty());
    EXPECT_EQ(job.Phase_Name[0], fixed(" General Job: Lattica", 128));
    EXPECT_EQ(job.Pattern_Kind[0], fixed("XRAY_2THE", 16));
    expect_pair(job.Wavelengths[0], 1.5405, 1.5405);
    expect_pair(job.Range_2Theta[0], 0, 120);
    // /usr/bin/python3: s = sin(radians(60))/1.5405 = 0.5621716350; 4 pi s =
    // 7.0644571148; 0.5/s = 0.8894080897.
    expect_pair(job.Range_Stl[0], 0.0, 0.5621716350);
    expect_pair(job.Range_Q[0], 0.0, 7.0644571148);
    EXPECT_NEAR(job.Range_D[0][0], 0.8894080897, 2e-6);
    EXPECT_EQ(job.Range_D[0][1], std::numeric_limits<float>::infinity());

    // A range that ends before it begins reads no line.
    Read_Job_Info(lines_of({"TITLE x"}), 2, 1, job);
    EXPECT_EQ(job.Title, fixed(" General Job: Lattica", 120));
    EXPECT_EQ(job.Num_Phases, 1);
}

TEST(GniJob, PatternRangesOfEachKind) {
    const auto lines = lines_of({
        "Title  Mixed job",                              // 1
        "NPATT 2",                                       // 2: the PATT_ lines prevail
        "PATT_1 XRAY_2THE 1.5406 1.5444 0.5 10 150",     // 3
        "  patt_2 NEUT_TOF 7000 -3 5000 20000",          // 4
        "PATT_3 XRAY_ENER 30 0 0 0",                     // 5
        "PATT_4 NEUT_TOF 0 0 5000 0",                    // 6
        "PATT_5 NEUT_2THE 2.52",                         // 7
        "PATT_6 ELECTRONS 1 2 3 4 5",                    // 8
        "PHASE_1 Quartz alpha",                          // 9
        "CMDL_1 run fast",                               // 10
    });
    Job_Description job;
    Read_Job_Info(lines, 1, 10, job);
    EXPECT_EQ(kestrel::core::line_reader_state().Status, 0);
    EXPECT_EQ(job.Title, fixed(" MIXED JOB", 120));  // stored in upper case
    ASSERT_EQ(job.Num_Patterns, 6);
    // Names and commands run from the eighth character, letters as written.
    EXPECT_EQ(job.Phase_Name[0], fixed(" Quartz alpha", 128));
    ASSERT_EQ(job.Num_Commands, 1);
    EXPECT_EQ(job.Command_Line[0], fixed("run fast", 128));

    // /usr/bin/python3 (numpy 1.24.2): s = sin(radians([5, 75]))/[1.5406, 1.5444]
    // = [0.0565726, 0.6254376]; 4 pi s = [0.71091222, 7.85948065];
    // 0.5/s[::-1] = [0.79944027, 8.83820131].
    expect_pair(job.Wavelengths[0], 1.5406, 1.5444);
    EXPECT_FLOAT_EQ(job.Wavelength_Ratio[0], 0.5f);
    expect_pair(job.Range_Stl[0], 0.0565726, 0.6254376, 2e-6);
    expect_pair(job.Range_Q[0], 0.71091222, 7.85948065, 4e-6);
    expect_pair(job.Range_D[0], 0.79944027, 8.83820131, 4e-6);
    expect_pair(job.Range_Tof[0], 0, 0);

    // numpy.roots([-3, 7000, -t]) for t = 5000 and 20000: the roots near t/7000,
    // 0.714504507 and 2.86064999.
    EXPECT_EQ(job.Pattern_Kind[1], fixed("NEUT_TOF", 16));
    EXPECT_FLOAT_EQ(job.Dtt1[1], 7000.0f);
    EXPECT_FLOAT_EQ(job.Dtt2[1], -3.0f);
    expect_pair(job.Range_Tof[1], 5000, 20000);
    expect_pair(job.Range_D[1], 0.714504507, 2.86064999, 2e-6);
    expect_pair(job.Range_Stl[1], 0.5 / 2.86064999, 0.5 / 0.714504507, 2e-6);

    // Energy: d = 30/2 and 30/0.01 from the defaults of the zero limits;
    // the energy range keeps the zeros as written.
    expect_pair(job.Range_Energy[2], 0, 0);
    EXPECT_FLOAT_EQ(job.Dtt1[2], 30.0f);
    expect_pair(job.Range_D[2], 15.0, 3000.0);
    expect_pair(job.Range_Stl[2], 0.5 / 3000.0, 0.5 / 15.0);
    // 4 pi x 0.5/3000 = 0.0020943951, 4 pi x 0.5/15 = 0.4188790205.
    expect_pair(job.Range_Q[2], 0.0020943951, 0.4188790205);

    // Dtt1 0 becomes 1000; a maximum time not above 5000 becomes 2 x 5000.
    EXPECT_FLOAT_EQ(job.Dtt1[3], 1000.0f);
    expect_pair(job.Range_Tof[3], 5000, 10000);
    expect_pair(job.Range_D[3], 5.0, 10.0);

    // One wavelength: the second equals it, ratio 0, 2theta 0 to 120.
    expect_pair(job.Wavelengths[4], 2.52, 2.52);
    EXPECT_FLOAT_EQ(job.Wavelength_Ratio[4], 0.0f);
    expect_pair(job.Range_2Theta[4], 0, 120);

    // An unknown kind fills no range.
    EXPECT_EQ(job.Pattern_Kind[5], fixed("ELECTRONS", 16));
    expect_pair(job.Range_D[5], 0, 0);
    expect_pair(job.Wavelengths[5], 0, 0);
}

TEST(GniJob, AnUndecodablePatternLineEndsTheReading) {
    const auto lines = lines_of({
        "PATT_1 XRAY_2THE 1.54",     // 1
        "PHASE_1 First",             // 2
        "PATT_2 XRAY_2THE 1.5 abc",  // 3
        "PATT_3 XRAY_2THE 0.7",      // 4
        "CMDL go",                   // 5
    });
    Job_Description job;
    Set_Format_Error("earlier");  // not touched by the job reader
    Read_Job_Info(lines, 1, 5, job);
    const auto& reader = kestrel::core::line_reader_state();
    EXPECT_NE(reader.Status, 0);
    ASSERT_GE(reader.Message_Count, 4);
    // The message names the file's line of the failing PATT_ line.
    EXPECT_EQ(reader.Message_Lines[3], " => Please check your input file at line:      3 !");
    EXPECT_EQ(Format_Error_Message(), "earlier");
    EXPECT_EQ(job.Num_Patterns, 3);
    EXPECT_EQ(job.Num_Commands, 1);
    expect_pair(job.Wavelengths[0], 1.54, 1.54);
    EXPECT_EQ(job.Pattern_Kind[2], fixed("", 16));
    EXPECT_EQ(job.Phase_Name[0], fixed("", 128));
    EXPECT_EQ(job.Command_Line[0], fixed("", 128));
}

// A number that passes the line's check but does not fit a single-precision
// real ends the reading as a word that does not read does: status 7, the
// line shown with a caret under the number, and the file's line named.
TEST(GniJob, APatternNumberBeyondARealEndsTheReadingWithItsLine) {
    for (const char* value : {"1e50", "-1e50", "3.5e38"}) {
        SCOPED_TRACE(value);
        const std::string patt = std::string("PATT_2 XRAY_2THE 1.5 ") + value + " 0 10 90";
        const auto lines = lines_of({"PATT_1 XRAY_2THE 1.54", "PHASE_1 First", patt.c_str(), "CMDL go"});
        Job_Description job;
        Read_Job_Info(lines, 1, 4, job);
        const auto& reader = kestrel::core::line_reader_state();
        EXPECT_EQ(reader.Status, 7);
        ASSERT_EQ(reader.Message_Count, 4);
        EXPECT_EQ(reader.Message_Lines[0], " FindFMT: invalid character in a numeric field !");
        // The fields after "PATT_2 " ("XRAY_2THE 1.5 " before the value): the
        // value at column 15, shown at column 17 (column k + 2) with the caret
        // after a blank and 15 dashes.
        EXPECT_EQ(reader.Message_Lines[2], " " + std::string(15, '-') + "^");
        EXPECT_EQ(reader.Message_Lines[3], " => Please check your input file at line:      3 !");
        EXPECT_EQ(job.Pattern_Kind[1], fixed("", 16));
        EXPECT_EQ(job.Command_Line[0], fixed("", 128));
    }
}

}  // namespace
