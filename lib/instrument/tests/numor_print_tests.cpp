// SPDX-License-Identifier: GPL-3.0-or-later
// The printouts against lines written out by hand from the layouts (label
// widths, Fw.d / Iw / Gw.d fields, asterisks on overflow).
#include "kestrel/instrument/numor_print.hpp"

#include "kestrel/instrument/instrument_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrel::instrument {
namespace {

// One blank and 75 hyphens, 76 columns in all; the powder and single-crystal printouts carry it
// above and below their title line.
const std::string dashes = " " + std::string(75, '-');

// Pads with trailing blanks to the fixed width of a record's text field: padded("D1B", 12) appends
// nine. The text must not be longer than n, because n - s.size() is unsigned and would wrap to a
// huge count.
std::string padded(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }

// Compares a run of printed lines starting at the 0-based index first. Lines after the run are not
// looked at, so a test that cares where the printout ends also checks r.size().
void expect_lines(const std::vector<std::string>& got, const std::vector<std::string>& want,
                  std::size_t first = 0) {
    // A fatal assertion leaves only this helper, not the calling test. It keeps the loop below
    // from indexing past the end of got when the printout is too short.
    ASSERT_GE(got.size(), first + want.size());
    // Mismatches here are not fatal, so one run reports each differing line, numbered from 1 to
    // match the printout.
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[first + i], want[i]) << "line " << first + i + 1;
}

// Builds a new record for each caller, so a test can change its copy freely. Frame and pixel
// counts and the count array are not set here; a test that prints counts adds them itself.
Numor_Powder_Record powder() {
    Numor_Powder_Record n;
    n.Numor = 1234;
    n.Header = padded("Test header", 32);
    n.Title = padded("Si powder", 32);
    n.Instrument = padded("D1B", 12);
    n.Scan_Type = padded("2theta", 8);
    // Printed in the order phi, chi, omega, gamma, psi. All five values differ, so two swapped
    // angles would show.
    n.Angles = {1.5f, -2.25f, 30.0f, 60.125f, 0.0f};
    // Start, step and width, in that order; the short header prints the first two only.
    n.Scans = {10.5f, 0.1f, 4.0f};
    n.Monitor = 12345.678f;
    n.Time = 60.25f;
    // Set point, regulation, sample temperature, voltmeter and magnetic field. 1e12 does not fit
    // in 14 columns and is there to force the asterisks; the short header skips the voltmeter
    // entry.
    n.Conditions = {300.0f, 299.5f, 1e12f, 0.5f, -1.25f};
    n.Angle_Calc_Type = 3;
    n.Principal_Angle = 4;
    n.N_Angles = 5;
    return n;
}

// The short header drops trailing blanks from the text fields: the instrument is stored in 12
// characters but its line ends right after "D1B". The full printout below keeps them.
TEST(NumorPrint, PowderHeader) {
    std::vector<std::string> r;
    Header_Powder_Numor_Records(powder(), r);
    // F14.3: 10.500 is 6 columns, 8 blanks before it; 1e12 needs 17: asterisks.
    expect_lines(r, {dashes,
                     " ---  Header Information about the NUMOR:   1234 of instrument D1B",
                     dashes,
                     " ",
                     "         HEADER: Test header",
                     "          TITLE: Si powder",
                     "      INTRUMENT: D1B",
                     "      SCAN_TYPE: 2theta",
                     "     SCAN_START:         10.500",
                     "     SCAN_STEP :          0.100",
                     "      MONITOR:      12345.678",
                     "    TIME(seg):         60.250",
                     "    Temp-SETPNT:        300.000 Kelvin",
                     "    Temp-REGUL.:        299.500 Kelvin",
                     "    Temp-SAMPLE: ************** Kelvin",
                     " Magnetic Field:         -1.250",
                     " "});
    // expect_lines would accept extra lines at the end, so the length is pinned separately.
    EXPECT_EQ(r.size(), 17u);
    Numor_Powder_Record n = powder();
    // Seven digits in a six-column field must give six asterisks, not a shifted line. The same
    // vector r is passed again, so the checks on r[1] and r[4] also require that the printer
    // replaces old lines instead of appending to them.
    n.Numor = 1234567;
    n.Header = std::string(32, ' ');
    Header_Powder_Numor_Records(n, r);
    EXPECT_EQ(r[1], " ---  Header Information about the NUMOR: ****** of instrument D1B");
    // An all-blank header trims to nothing, but the blank after the colon belongs to the label and
    // stays.
    EXPECT_EQ(r[4], "         HEADER: ");
}

// The full printout is 31 fixed lines followed by the counts, frame by frame.
TEST(NumorPrint, PowderInfoWithCounts) {
    Numor_Powder_Record n = powder();
    n.Header = std::string(32, ' ');
    n.N_Pixels = 25;
    n.N_Frames = 2;
    // The first index is the pixel and the second the frame, both from 0.
    n.Counts.emplace(25, 2);
    // The halves tell the rounding rule apart: 2.5 must print as 3, where rounding to even would
    // give 2. In the second frame -0.49 must print as a plain 0 and -24.49 as -24.
    for (int p = 0; p < 25; ++p) {
        (*n.Counts)(p, 0) = float(p) + 0.5f;  // halves away from zero: p + 1
        (*n.Counts)(p, 1) = -float(p) - 0.49f;  // -p
    }
    std::vector<std::string> r;
    Info_Powder_Numor_Records(n, r);
    // Each frame starts on a new line, so 25 pixels take three lines and two frames six. Run
    // together, 50 values would fill only five.
    ASSERT_EQ(r.size(), 31u + 6u);
    expect_lines(r, {dashes,
                     " ---  Information about the NUMOR:   1234 of instrument D1B",
                     dashes,
                     " ",
                     "         HEADER: " + std::string(32, ' '),
                     "          TITLE: Si powder" + std::string(23, ' '),
                     "      INTRUMENT: D1B" + std::string(9, ' '),
                     "      SCAN_TYPE: 2theta  ",
                     "      ANGLE_PHI:          1.500",
                     "      ANGLE_CHI:         -2.250",
                     "    ANGLE_OMEGA:         30.000",
                     "    ANGLE_GAMMA:         60.125",
                     "      ANGLE_PSI:          0.000",
                     "     SCAN_START:         10.500",
                     "     SCAN_STEP :          0.100",
                     "     SCAN_WIDTH:          4.000",
                     "      MONITOR:      12345.678",
                     "    TIME(min):         60.250",
                     "    Temp-SETPNT:        300.000 Kelvin",
                     "    Temp-REGUL.:        299.500 Kelvin",
                     "    Temp-SAMPLE: ************** Kelvin",
                     "      VOLTMETER:          0.500",
                     " Magnetic Field:         -1.250",
                     " ",
                     "  Calc. angl. type:      3",
                     "  Principal  angle:      4",
                     "  Number of frames:      2",
                     "  Number of angles:      5",
                     "  Number of pixels:     25",
                     " ",
                     "  Profile with all counts in detector: "});
    // The label takes 17 columns and the untrimmed header 32.
    EXPECT_EQ(r[4].size(), 49u);
    // 25 cells in I8, ten to a line: 10, 10, 5 per frame.
    expect_lines(r, {"       1       2       3       4       5       6       7       8       9      10",
                     "      11      12      13      14      15      16      17      18      19      20",
                     "      21      22      23      24      25",
                     "       0      -1      -2      -3      -4      -5      -6      -7      -8      -9",
                     "     -10     -11     -12     -13     -14     -15     -16     -17     -18     -19",
                     "     -20     -21     -22     -23     -24"},
                 31);
    // 20 cells: two lines a frame; no frames: ends at line 31; N_Pixels past
    // the array is not read.
    n.N_Pixels = 20;
    // The array still holds 25 pixels, but N_Pixels limits the output to 20. A frame that ends on
    // a full line of ten must not leave an empty line behind.
    Info_Powder_Numor_Records(n, r);
    EXPECT_EQ(r.size(), 31u + 4u);
    // The array is still present; with no frames the printout stops after the profile heading,
    // which is printed regardless.
    n.N_Frames = 0;
    Info_Powder_Numor_Records(n, r);
    EXPECT_EQ(r.size(), 31u);
    // Both counters now exceed the 25 by 2 array, so the output must be limited by the array's own
    // size: six count lines again, not 100 for each of five frames.
    n.N_Frames = 5;
    n.N_Pixels = 1000;
    Info_Powder_Numor_Records(n, r);
    EXPECT_EQ(r.size(), 31u + 6u);
}

// Sample single-crystal record, new for each caller. Angle_Calc_Type and Principal_Angle are left
// alone, which is why the full printout below expects 0 for both.
Numor_Sxtal_Record sxtal() {
    Numor_Sxtal_Record n;
    n.Numor = 42;
    n.Header = padded("hdr", 32);
    n.Title = padded("YMnO3", 32);
    n.Instrument = padded("S5new", 12);
    n.Scan_Type = padded("omega", 8);
    n.Hkl_Min = {-1.0f, 0.0f, 2.5f};
    n.Hkl_Max = {1.0f, 10.25f, -3.125f};
    n.Delta_Hkl = {0.1f, 0.2f, 0.3f};
    n.Angles = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f};
    n.Scans = {-1.0f, 0.05f, 2.0f};
    n.Preset = 1000.0f;
    n.Coupling_Factor = 0.5f;
    n.Conditions = {2.0f, 2.5f, 3.0f, 0.0f, 1.0f};
    n.UB = {{{1.0f, 0.0f, 0.0f}, {0.0f, -0.1234567f, 0.0f}, {0.0f, 0.0f, 12.3456789f}}};
    return n;
}

TEST(NumorPrint, SxtalHeaderAndInfo) {
    Diffractometer& d = Current_Instrm();
    // The printers take the angle unit from this shared diffractometer state, not from the record,
    // so the old value is kept and put back at the end of the test.
    const std::string keep = d.Angl_Units;
    // The trailing blank is deliberate input: the unit is printed untrimmed, so the expected lines
    // end in "deg " with the blank.
    d.Angl_Units = "deg ";
    std::vector<std::string> r;
    Header_SXTAL_Numor_Records(sxtal(), r);
    // 18 lines of header, 7 of the UB block and a closing blank line.
    ASSERT_EQ(r.size(), 26u);
    // F8.3 hkl; F12.7 UB (12.3456789f = 12.34567928 -> 12.3456793).
    const std::vector<std::string> ub_block = {" ",
                                               "       ORIENTATION MATRIX  UB",
                                               " --------------------------------------",
                                               " ",
                                               "     1.0000000   0.0000000   0.0000000",
                                               "     0.0000000  -0.1234567   0.0000000",
                                               "     0.0000000   0.0000000  12.3456793"};
    expect_lines(r, {dashes,
                     " ---  Information about the NUMOR:     42 of instrument S5new",
                     dashes,
                     " ",
                     "         HEADER: hdr",
                     "          TITLE: YMnO3",
                     "      INTRUMENT: S5new",
                     "      SCAN_TYPE: omega",
                     "      HKL(Min.):   -1.000   0.000   2.500",
                     "      HKL(Max.):    1.000  10.250  -3.125",
                     "     SCAN_START:         -1.000 deg ",
                     "     SCAN_STEP :          0.050 deg ",
                     "     SCAN_WIDTH:          2.000 deg ",
                     "    Temp-SETPNT:          2.000 Kelvin",
                     "    Temp-REGUL.:          2.500 Kelvin",
                     "    Temp-SAMPLE:          3.000 Kelvin",
                     "      VOLTMETER:          0.000",
                     " Magnetic Field:          1.000"});
    expect_lines(r, ub_block, 18);
    EXPECT_EQ(r[25], " ");
    // Two leading blanks and three F12.7 fields: 2 + 3 * 12 = 38.
    EXPECT_EQ(r[22].size(), 38u);

    Numor_Sxtal_Record n = sxtal();
    // With this scan type the scan start, step and width are expected in r.l.u., while the five
    // angles keep the diffractometer's unit.
    n.Scan_Type = padded("phi", 8);
    n.N_Frames = 2;
    n.N_Pixels = 3;
    n.N_Angles = 2;
    // Five rows of values by two frames. The table below is written frame by frame, so the copy
    // loop swaps the indices.
    n.Per_Frame_Values.emplace(5, 2);
    n.Counts.emplace(3, 2);
    const float pfv[2][5] = {{1.0f, 1000.0f, 6.5f, 12.345f, -0.125f}, {2.0f, 2000.0f, 7.0f, 12.355f, 0.5f}};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 5; ++i) (*n.Per_Frame_Values)(i, f) = pfv[f][i];
    // The sum is rounded, not its terms: 3 * 1.25 = 3.75 prints as 4, while rounding each pixel
    // first would give 3.
    for (int p = 0; p < 3; ++p) {
        (*n.Counts)(p, 0) = 1.25f;   // sum 3.75 -> 4
        (*n.Counts)(p, 1) = 100.0f;  // sum 300
    }
    Info_SXTAL_Numor_Records(n, r);
    // Unlike the powder printout, each frame takes a single line holding the sum over its pixels,
    // whatever their number.
    ASSERT_EQ(r.size(), 41u + 2u);
    expect_lines(r, {"         HEADER: " + n.Header,
                     "          TITLE: " + n.Title,
                     "      INTRUMENT: " + n.Instrument,
                     "      SCAN_TYPE: " + n.Scan_Type,
                     "  COUPLING_FACT:    0.500",
                     "      HKL(Min.):   -1.000   0.000   2.500",
                     "      HKL(Max.):    1.000  10.250  -3.125",
                     "      DELTA-hkl:    0.100   0.200   0.300",
                     "      ANGLE_PHI:         10.000 deg ",
                     "      ANGLE_CHI:         20.000 deg ",
                     "    ANGLE_OMEGA:         30.000 deg ",
                     "    ANGLE_GAMMA:         40.000 deg ",
                     "      ANGLE_PSI:         50.000 deg ",
                     "     SCAN_START:         -1.000 r.l.u.",
                     "     SCAN_STEP :          0.050 r.l.u.",
                     "     SCAN_WIDTH:          2.000 r.l.u.",
                     "         PRESET:       1000.000",
                     "    Temp-SETPNT:          2.000 Kelvin",
                     "    Temp-REGUL.:          2.500 Kelvin",
                     "    Temp-SAMPLE:          3.000 Kelvin",
                     "      VOLTMETER:          0.000",
                     " Magnetic Field:          1.000"},
                 4);
    // The 22 lines checked above start at index 4, so the UB block begins at 26 and, being 7 lines
    // long, hands over to the next check at 33.
    expect_lines(r, ub_block, 26);
    expect_lines(r, {" ",
                     "  Calc. angl. type:      0",
                     "  Principal  angle:      0",
                     "  Number of frames:      2",
                     "  Number of angles:      2",
                     "  Number of pixels:      3",
                     " ",
                     "  Profile with all counts in detector: ",
                     // F12.2 time, monitor, rows 4 and 5; I8 of rows 3 (6.5 -> 7) and
                     // the summed counts. 12.345f = 12.3450003 -> 12.35, 12.355f =
                     // 12.3549995 -> 12.35; -0.125 (a tie) -> -0.12 as gfortran 12
                     // prints write(*,"(2F12.2)") -0.125, 12.355.
                     "        1.00     1000.00       12.35       -0.12       7       4",
                     "        2.00     2000.00       12.35        0.50       7     300"},
                 33);
    // Four F12.2 fields and two I8 fields: 48 + 16 = 64.
    EXPECT_EQ(r[41].size(), 64u);
    n.N_Frames = 0;
    Info_SXTAL_Numor_Records(n, r);
    EXPECT_EQ(r.size(), 41u);
    d.Angl_Units = keep;
}

Numor_Real_Block real_block(std::vector<std::string> labels, std::vector<float> values) {
    Numor_Real_Block b;
    // The size must be read before values is moved from. Labels may differ in number from the
    // values, as nothing here compares them.
    b.N = int(values.size());
    b.Labels = std::move(labels);
    b.Values = std::move(values);
    return b;
}

// The instrument name decides which sections follow the sample section, so one record is printed
// under several names, with fields changed between the calls.
TEST(NumorPrint, NumorInfoSections) {
    Numor_Info_Record n;
    n.Numor = 1234;
    n.Instrument = "K4T ";
    n.Experiment_Name = "exp-5     ";
    n.Date = padded("12-Mar-2024 10:11", 20);
    n.Sample_Info.N = 2;
    // In the sample block an entry with a blank label is still printed, as ": note". The leading
    // blanks of a value are kept too, hence three blanks before "quartz".
    n.Sample_Info.Labels = {padded("Sample", 40), std::string(40, ' ')};
    n.Sample_Info.Values = {padded("  quartz", 80), padded("note", 80)};
    // In a block of numbers an entry with a blank label is skipped: the 7.0 must not appear in the
    // expected lines.
    n.Optics_Reactor = real_block({padded("Wavelength", 40), std::string(40, ' ')}, {123.456f, 7.0f});
    n.Mono_Motors = real_block({padded("Big", 40)}, {1.0e9f});
    // For K4T the counts section prints N itself, 3 in an I8 field, and none of the values 5, 6
    // and 7.
    n.Counts_Info.N = 3;
    n.Counts_Info.Labels = {padded("Counts", 40)};  // one label for N values
    n.Counts_Info.Values = {5, 6, 7};
    std::vector<std::string> r;
    Numor_Info_Records(n, r);
    // G15.8: 123.456 as F11.5 plus four blanks; 1e9 as E15.8 (gfortran 12:
    // write(*,"(G15.8)") 123.456 and 1.0e9 give "  123.45600    " and
    // " 0.10000000E+10").
    const std::vector<std::string> want = {
        "#### Numor Information ####",
        "Numor: 001234",
        "Instrument: K4T" + std::string(34, ' ') + "Date: 12-Mar-2024 10:11",
        "Experimental Name: exp-5",
        " ",
        "#---- Sample Information ----#",
        "Sample:   quartz",
        ": note",
        " ",
        "#---- Diffractometer Optics and Reactor Parameters ----#",
        "Wavelength:   123.45600    ",
        " ",
        "#---- Monochromator Motor Parameters ----#",
        "Big:  0.10000000E+10",
        " ",
        "#---- Diffractometer Motor Parameters ----#",
        " ",
        "#---- Detector and DAS Parameters ----#",
        " ",
        "#---- Data Acquisition Parameters ----#",
        " ",
        "#---- Sample Status ----#",
        " ",
        "#---- Counts Information ----#",
        "Counts:        3",
        " "};
    expect_lines(r, want);
    EXPECT_EQ(r.size(), want.size());
    // find counts from 0, so 49 is column 50: 15 characters of "Instrument: K4T" and 34 blanks.
    EXPECT_EQ(r[2].find("Date: "), 49u);  // column 50

    // K5M: flags as I6, parameters as G15.4, counts as value, value / 60000
    // and value * 0.001 (120000 / 60000 = 2: F11.3 plus four blanks).
    n.Instrument = "K5M ";
    // The number is printed zero-filled to six digits, as in 001234 above; seven digits overflow
    // to asterisks.
    n.Numor = 1234567;
    // The second flag has a blank label, so its value 3 is left out of the printout.
    n.Acq_Flags.N = 2;
    n.Acq_Flags.Labels = {padded("Flag", 40), std::string(40, ' ')};
    n.Acq_Flags.Values = {-12, 3};
    n.Acq_Params = real_block({padded("Step", 40)}, {0.125f});
    n.Counts_Info.N = 3;
    n.Counts_Info.Labels = {padded("Total", 40), padded("Time", 40), padded("Mon", 40)};
    n.Counts_Info.Values = {250, 120000, 4000};
    Numor_Info_Records(n, r);
    EXPECT_EQ(r[1], "Numor: ******");
    // The flags section directly follows the nine lines up to the end of the sample section. The
    // optics and monochromator blocks are still filled from the first part, but K5M does not print
    // them.
    expect_lines(r, {"#---- Data Acquisition Flags ----#",
                     "Flag:    -12",
                     " ",
                     "#---- Data Acquisition Parameters ----#",
                     "Step:      0.1250    ",
                     " ",
                     "#---- Counts Information ----#",
                     "Total:       250.0    ",
                     "Time:       2.000    ",
                     "Mon:       4.000    ",
                     " "},
                 9);
    EXPECT_EQ(r.size(), 20u);
    // A count block holding fewer entries than three prints zeros and blank
    // labels instead of reading past it.
    n.Counts_Info.Labels.resize(1);
    // N stays 3 while labels and values now hold one entry each, so the second and third count
    // lines have nothing to read.
    n.Counts_Info.Values.resize(1);
    Numor_Info_Records(n, r);
    // Index 18 is the third count line: the blank label leaves just the colon, and the missing
    // value counts as 0 * 0.001.
    EXPECT_EQ(r[18], ":       0.000    ");
    // Lower-case or other instruments end with the sample section.
    for (const char* inst : {"k4t ", "D1B "}) {
        // "k4t " shows that the name is matched with its case. The nine lines are the five at the
        // top, the sample heading, two sample entries and a blank line.
        n.Instrument = inst;
        Numor_Info_Records(n, r);
        EXPECT_EQ(r.size(), 9u) << inst;
    }
}

}  // namespace
}  // namespace kestrel::instrument
