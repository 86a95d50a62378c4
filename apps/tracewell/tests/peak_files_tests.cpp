// SPDX-License-Identifier: GPL-3.0-or-later
// The peak and background files line by line. Every expected line is
// derived by hand from the file layouts: a real in Fw.d is the value rounded
// to d decimals and right-justified in w columns (28.44 in F15.5 is seven
// blanks and "28.44000"), an integer in Iw right-justified in w columns,
// literals as they stand; the comments of the indexer's lines 7-10 start in
// column 55 (32 + 22, 48 + 6, 36 + 18 and 38 + 16 columns before them).
// Each file is also compared byte for byte with the file a second writer,
// written from the layouts alone, made for the same inputs
// (data/peak_files, made by tools/apps/tracewell_peak_files_mirror.py).
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "files/peak_files.hpp"

namespace kestrel::tracewell {
namespace {

using Lines = std::vector<std::string>;

std::string fixture(const char* name) {
    std::ifstream in(std::filesystem::path(TRACEWELL_DATA) / "peak_files" / name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes the save command writes for these lines equal the second
// writer's file.
void expect_file(const Lines& got, const char* name) { EXPECT_EQ(Peak_File_Bytes(got), fixture(name)) << name; }

const Peak_File_Source source{"/data", "run12.dat", "D1B", "Silicon test", "2theta", 1.5406f, '/'};
const std::vector<Detected_Peak> peaks = {{28.44f, 1000.5f, 50.25f}, {47.3f, 600.0f, 40.0f}};

TEST(Peak_Files, FreeListingAndBackgroundFile) {
    EXPECT_EQ(Free_Peak_Lines(source, peaks),
              (Lines{"! Data file : /data/run12.dat", "! Format    : D1B",
                     "! peak_position   peak_intensity    peak_background",
                     "       28.44000     1000.50000       50.25000",
                     "       47.30000      600.00000       40.00000"}));
    expect_file(Free_Peak_Lines(source, peaks), "free_listing.aps");
    const std::vector<Background_Point> points = {{30.0f, 120.0f}, {1.0e10f, -5.5f}};
    // 1e10 needs 11 digits, the point and five decimals, 17 characters:
    // too wide for F15.5, so the field is asterisks.
    EXPECT_EQ(Background_Lines(source, points),
              (Lines{"! Data file : /data/run12.dat", "! Format    : D1B", "! Position      Background_value",
                     "       30.00000      120.00000", "***************       -5.50000"}));
    expect_file(Background_Lines(source, points), "background.bgr");
}

TEST(Peak_Files, CreationStampAndDefaultNames) {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 2026 - 1900;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    EXPECT_EQ(Creation_Stamp(t), " 5/ 3/2026 at  9: 7: 3");
    t.tm_mday = 31, t.tm_mon = 11, t.tm_hour = 23, t.tm_min = 59, t.tm_sec = 58;
    EXPECT_EQ(Creation_Stamp(t), "31/12/2026 at 23:59:58");
    for (const char* name : {"run12.dat", "run12"}) {
        EXPECT_EQ(Data_File_Name_With(name, ".bsx"), "run12.bsx");
        EXPECT_EQ(Data_File_Name_With(name, ".ito"), "run12.ito");
        EXPECT_EQ(Data_File_Name_With(name, ".inp"), "run12.inp");
    }
    EXPECT_EQ(Data_File_Name_With("a.b.xy", ".bsx"), "a.b.bsx");
}

TEST(Peak_Files, BisectixInput) {
    Bisectix_Input in;  // the dialog's starting values
    in.Title = "Silicon test";
    in.Lines_Used = 6;
    in.Wave = 1.5406;
    const Lines got = Bisectix_Lines(source, in, 1, " 5/ 3/2026 at  9: 7: 3", peaks);
    const Lines want = {
        "# Input file for WBisectix06",
        "# created by Tracewell-2006: 5/ 3/2026 at  9: 7: 3",
        "! DATA FILE: run12.dat",
        "! INSTRM: D1B",
        "! WAVE:   1.54060  1.54060  1.00000",
        " Silicon test",
        // N = min(2 peaks, 6 lines used); 2theta; the four first systems.
        "   2   2   1   1   1   1   0   0                      ! N,ITYPE,JC,JT,JH,JO,JM,JTR",
        "  25.0  25.0  25.0      0.0   2500.0  90.0 125.0      ! AMAX,BMAX,CMAX,VOLMIN,VOLMAX,BEMIN,BEMAX",
        "  1.54060    0.000    0.000    0.000                  ! WAVE,POIMOL,DENS,DELDEN",
        "    0.030   10.000   0   0   1   0   2                ! EPS,FOM, N_IMP, ZERO_search, ZERO_refinement, "
        "BISECTIX06_OPTION, ISUP",
        "      28.44000        1000.500          50.250",
        "      47.30000         600.000          40.000"};
    EXPECT_EQ(got, want);
    expect_file(got, "bisectix.bsx");
    for (int k = 6; k <= 9; ++k) EXPECT_EQ(got[static_cast<std::size_t>(k)].find('!'), 54u) << k;
    // Cu doublets: the two lines and the ratio 0.5; one line used of two.
    in.Lines_Used = 1;
    const Lines cu = Bisectix_Lines(source, in, 2, "x", peaks);
    EXPECT_EQ(cu[4], "! WAVE:   1.54060  1.54439  0.50000");
    EXPECT_EQ(cu[6].substr(0, 4), "   1");
    EXPECT_EQ(cu.size(), 12u);  // every peak written whatever N says
    expect_file(cu, "bisectix_cu.bsx");
    in.Title.clear();
    EXPECT_EQ(Bisectix_Lines(source, in, 3, "x", peaks)[5], " ");
    expect_file(Bisectix_Lines(source, in, 3, "x", peaks), "bisectix_mo_blank.bsx");
    EXPECT_EQ(Bisectix_Lines(source, in, 4, "x", peaks)[4], "! WAVE:   1.78892  1.79285  0.50000");
}

TEST(Peak_Files, PropseekInput) {
    std::string head, group, cell;
    Split_Propseek_Title("Silicon CELL: 5.43 5.43 5.43 90 90 90 SPGR: F d -3 m", head, group, cell);
    EXPECT_EQ(head, "Silicon ");
    EXPECT_EQ(cell, " 5.43 5.43 5.43 90 90 90 ");
    EXPECT_EQ(group, " F d -3 m");
    Split_Propseek_Title("Plain title  ", head, group, cell);
    EXPECT_EQ(head, "Plain title");
    EXPECT_EQ(group, " P");
    EXPECT_EQ(cell, "   5.5000  5.5000  6.0000   90.0   90.0   90.0");
    Split_Propseek_Title("T SPGR: P 1 CELL: 1 2 3", head, group, cell);  // SPGR before CELL: no cell
    EXPECT_EQ(head, "T SPGR: P 1 ");
    EXPECT_EQ(cell, "");

    Propseek_Input in{"Silicon ", " F d -3 m", " 5.43 5.43 5.43 90 90 90 ", "  0.300 ",
                      "   0.0  0.5    0.0  0.5    0.0  0.5 ", "      100         100         100 ", "       1.54060",
                      1, false};
    const Lines head_lines = {"! Input file for PROPSEEK",
                              "! created by Tracewell-2006: 5/ 3/2026 at  9: 7: 3",
                              "! Data file : /data/run12.dat",
                              "TITLE Silicon",
                              "SPGR     F d -3 m",
                              "CELL     5.43 5.43 5.43 90 90 90",
                              "SHORT-OUTPUT"};
    Lines want = head_lines;
    for (const char* l : {"CWTOL        1.54060    0.300", "K_RANGE    0.0  0.5    0.0  0.5    0.0  0.5",
                          "K_DIV         100         100         100",
                          "! peak_position  peak_intensity  peak_background", "2THETA_LIST      2",
                          "       28.44000     1000.50000       50.25000",
                          "       47.30000      600.00000       40.00000"})
        want.emplace_back(l);
    EXPECT_EQ(Propseek_Lines(source, in, " 5/ 3/2026 at  9: 7: 3", "----", peaks), want);
    expect_file(want, "propseek.sat");
    // Long output, special k only, a d-space pattern (no tolerance line) and
    // a "Lambda" x-space (no list line).
    in.Output = 2;
    in.K_Commensurate = true;
    Peak_File_Source d = source;
    d.Scat_Var = "d-space";
    const Lines l = Propseek_Lines(d, in, "s", "Lambda", peaks);
    ASSERT_EQ(l.size(), 13u);
    EXPECT_EQ(l[6], "LONG-OUTPUT");
    EXPECT_EQ(l[7], "K_COMMENSURATE");
    EXPECT_EQ(l[8].substr(0, 8), "K_RANGE ");
    EXPECT_EQ(l[10], "! peak_position  peak_intensity  peak_background");
    EXPECT_EQ(l[11], "       28.44000     1000.50000       50.25000");
    expect_file(l, "propseek_dspace.sat");
    // The list keyword of each x-space; TOF patterns get TOFTOL.
    d.Scat_Var = "TOF";
    const std::vector<std::pair<const char*, const char*>> keywords = {
        {"TOF", "TOF_LIST      2"}, {"d-space", "D_LIST      2"}, {"q-space", "Q_LIST      2"},
        {"s-space", "D*_LIST      2"}, {"2theta", "2THETA_LIST      2"}};
    for (const auto& [x, k] : keywords) {
        const Lines t = Propseek_Lines(d, in, "s", x, peaks);
        EXPECT_EQ(t[8].substr(0, 7), "TOFTOL ");
        EXPECT_EQ(t[12], k) << x;
    }
    // The whole TOF file: TOFTOL with the TOF tolerance, no intermediate
    // output, the TOF list.
    in.Output = 3;
    in.K_Commensurate = false;
    in.Tolerance = " 2000.00 ";
    expect_file(Propseek_Lines(d, in, "s", "TOF", peaks), "propseek_tof.sat");
}

TEST(Peak_Files, ItoInput) {
    const Ito_Input in{"Si", 1.5406, 0.0};
    EXPECT_EQ(Ito_Lines(in, peaks), (Lines{"Si", "00 4 0 0 0 3.00 4.50   1.54060 000 3 6 6 6 0",
                                            "   0.00000   4.00000  14.00000   0.00000", "  28.44000", "  47.30000",
                                            "0.0 ", "END"}));
    expect_file(Ito_Lines(in, peaks), "ito.ito");
    const Lines nine = Ito_Lines({"ITO input parameters", 0.0, -0.02}, peaks);
    EXPECT_EQ(nine[1], "9");
    EXPECT_EQ(nine[2], "  -0.02000   4.00000  14.00000   0.00000");
    expect_file(nine, "ito_nine.ito");
}

TEST(Peak_Files, TreorInput) {
    Treor_Input in;
    in.Title = "Si";
    in.Wave = 1.5406;
    EXPECT_EQ(Treor_Lines(in, peaks),
              (Lines{"Si", "      28.44000    1000.50000      50.25000", "      47.30000     600.00000      40.00000",
                     " ", "  CHOICE=3,", "  WAVE= 1.54060,", "  MONO=125.00,", "  VOL=  1500.,", "  CEM=  20.,",
                     "  MERIT=  10.,", "  END*"}));
    expect_file(Treor_Lines(in, peaks), "treor.inp");
    // Cell edge 0 becomes 20; no Beta_max, no F.O.M.: no MONO, no MERIT.
    in.Cem = 0;
    in.Beta = 0;
    in.Fom = 0;
    in.Spacing = 3;
    EXPECT_EQ(Treor_Lines(in, {}),
              (Lines{"Si", " ", "  CHOICE=4,", "  WAVE= 1.54060,", "  VOL=  1500.,", "  CEM=  20.,", "  END*"}));
    expect_file(Treor_Lines(in, {}), "treor_bare.inp");
}

// Fields at the edges of their formats. Reals are rounded to nearest on
// their exact binary value with exact ties to the even digit, as the
// Fortran run time writes them (gfortran 12: 1000.0625 in F16.3 is
// "1000.062", 12.5 in F5.0 "  12.", 10.015625 in F12.5 "10.01562"); a
// value wider than its field is all asterisks.
TEST(Peak_Files, BisectixLongTitleTiesAndOverflow) {
    Bisectix_Input in;
    in.Title = "A forty character title for the indexer";
    in.Lines_Used = 15;  // more than the peaks: N = 2
    in.Spacing = 3;
    in.Systems = {0, 0, 0, 0, 1, 1};
    // Every number different, so that the order of the fields shows.
    in.Amax = 11.1, in.Bmax = 12.2, in.Cmax = 13.3, in.Volmin = 100, in.Volmax = 2000, in.Bemin = 91, in.Bemax = 120;
    in.Wave = 1.78892;
    in.Poimol = 250.5, in.Dens = 3.25, in.Delden = 0.05, in.Eps = 0.02, in.Fom = 12;
    in.N_Imp = -3;
    in.Zero_Search = 1;
    in.Zero_Refinement = 0;
    in.Bisectix06_Option = 1;
    const std::vector<Detected_Peak> edge = {{28.44f, 1000.0625f, 50.1875f}, {47.3f, 1.0e13f, -0.0625f}};
    const Lines got = Bisectix_Lines(source, in, 4, " 5/ 3/2026 at  9: 7: 3", edge);
    // The title cut to its first 30 characters.
    EXPECT_EQ(got[5], " A forty character title for th");
    EXPECT_EQ(got[6].substr(0, 32), "   2   3   0   0   0   0   1   1");
    EXPECT_EQ(got[7].substr(0, 48), "  11.1  12.2  13.3    100.0   2000.0  91.0 120.0");
    EXPECT_EQ(got[8].substr(0, 36), "  1.78892  250.500    3.250    0.050");
    EXPECT_EQ(got[9].substr(0, 38), "    0.020   12.000  -3   1   0   1   2");
    // 1000.0625 and -0.0625 are exact ties of F16.3: to the even digit.
    // 1e13 needs 14 digits, the point and 3 decimals: 18 > 16 columns.
    EXPECT_EQ(got[10], "      28.44000        1000.062          50.188");
    EXPECT_EQ(got[11], "      47.30000****************          -0.062");
    expect_file(got, "bisectix_long.bsx");
}

TEST(Peak_Files, ItoTimeOfFlightPositionsTooWide) {
    // F10.5 holds at most 4 integer digits: 9999.99 (as a float
    // 9999.990234375) fits, 10000 and 12345.678 need 11 columns.
    const std::vector<Detected_Peak> tof = {
        {9999.99f, 20.0f, 1.0f}, {10000.0f, 30.0f, 1.0f}, {12345.678f, 40.0f, 1.0f}};
    const Lines got = Ito_Lines({"TOF peaks", 0.0, 0.0}, tof);
    EXPECT_EQ(got, (Lines{"TOF peaks", "9", "   0.00000   4.00000  14.00000   0.00000", "9999.99023", "**********",
                          "**********", "0.0 ", "END"}));
    expect_file(got, "ito_tof.ito");
}

TEST(Peak_Files, TreorExactTies) {
    Treor_Input in;
    in.Title = "Ties";
    in.Spacing = 1;  // theta: CHOICE=2
    in.Cem = 12.5;
    in.Vol = 1500.5;
    in.Beta = 97.125;
    in.Wave = 1.540599;
    in.Fom = 2.5;
    const std::vector<Detected_Peak> tie = {{10.015625f, 100.0f, 5.0f}};
    const Lines got = Treor_Lines(in, tie);
    // Every value an exact binary tie: 1500.5 -> 1500., 12.5 -> 12., 2.5 ->
    // 2., 97.125 -> 97.12, 10.015625 -> 10.01562.
    EXPECT_EQ(got, (Lines{"Ties", "      10.01562     100.00000       5.00000", " ", "  CHOICE=2,", "  WAVE= 1.54060,",
                          "  MONO= 97.12,", "  VOL=  1500.,", "  CEM=  12.,", "  MERIT=   2.,", "  END*"}));
    expect_file(got, "treor_ties.inp");
}

// A title with "CELL:" and no "SPGR:": the dialog's cell is the 60
// characters after "CELL:" (up to "2" of "2.0"), the space group " P", and
// the file carries them as the dialog filled them.
TEST(Peak_Files, PropseekCellCutAfterSixtyCharacters) {
    const std::string title =
        "Cut CELL:  10.1234  11.1234  12.1234   90.000  100.500   90.000 1.0 2.0 3.0 4.0 5.0";
    std::string head, group, cell;
    Split_Propseek_Title(title, head, group, cell);
    EXPECT_EQ(head, "Cut ");
    EXPECT_EQ(cell, "  10.1234  11.1234  12.1234   90.000  100.500   90.000 1.0 2");
    Propseek_Input in{head, group, cell, "  0.300 ", "   0.0  0.5    0.0  0.5    0.0  0.5 ",
                      "      100         100         100 ", "       1.54060", 1, false};
    expect_file(Propseek_Lines(source, in, " 5/ 3/2026 at  9: 7: 3", "2theta", peaks), "propseek_cell60.sat");
}

}  // namespace
}  // namespace kestrel::tracewell
