// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_import.hpp"
#include "kestrel/instrument/pattern_layouts3.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include "pattern_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel::instrument;
namespace core = kestrel::core;

namespace {

using pattern_test::Point;

const std::string data_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/pattern/layouts3/";

// The x y sigma rows of an .expected file written by
// tools/instrument/pattern_fixtures_layouts3.py.
std::vector<Point> expected_points(const std::string& name) {
    return pattern_test::read_expected_points(data_dir + name + ".expected");
}

// Files written for one test into a directory of their own.
class Scratch : public pattern_test::Scratch {
public:
    Scratch() : pattern_test::Scratch("kestrel_layouts3_") {}
};

// A fixture read as the independent reader read it: x to 1e-6 relative, y
// and sigma as written.
void expect_fixture_points(const Diffraction_Pattern& p, const std::string& name) {
    const std::vector<Point> want = expected_points(name);
    ASSERT_EQ(p.npts, static_cast<int>(want.size()));
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i + 1));
        EXPECT_NEAR(p.x[i], want[i].x, 1e-6 * want[i].x);
        EXPECT_FLOAT_EQ(p.y[i], static_cast<float>(want[i].y));
        EXPECT_FLOAT_EQ(p.sigma[i], static_cast<float>(want[i].sigma));
    }
}

// A file written to dir and refused by the reader of key with message at
// line, naming the file, with no intensities kept.
void expect_refused(const Scratch& dir, const char* name, const std::string& content, const char* key,
                    const std::string& message, int line) {
    SCOPED_TRACE(name);
    Diffraction_Pattern p;
    Import_Pattern_File(dir.write(name, content), p, key);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Message(), message);
    EXPECT_EQ(Pattern_Error_Line(), line);
    EXPECT_EQ(Pattern_Error_File(), name);
    EXPECT_TRUE(p.y.empty());
}

const std::string head3 = "_2THETA=10.00\n_STEPSIZE=0.02\n_STEPCOUNT=3\n";

}  // namespace

// Each fixture against xyconv's x and y (the command in its .expected file).
TEST(PatternUxd, FixturesReadAsXyconv) {
    for (const char* file : {"counts.uxd", "cps2theta.uxd"}) {
        SCOPED_TRACE(file);
        Diffraction_Pattern p;
        Import_Pattern_File(data_dir + file, p, "SOCABIM");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        const std::vector<Point> want = expected_points(file);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(p.npts, static_cast<int>(want.size()));
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i + 1));
            EXPECT_NEAR(p.x[i], want[i].x, 1e-6 * std::fabs(want[i].x));
            EXPECT_NEAR(p.y[i], want[i].y, 1e-6 * std::max(1.0, std::fabs(want[i].y)));
            EXPECT_NEAR(p.sigma[i], want[i].sigma, 1e-6 * std::max(1.0, std::fabs(want[i].sigma)));
        }
        EXPECT_FLOAT_EQ(p.xmax, p.x.back());
        EXPECT_EQ(std::string(core::trim_right(p.radiation_kind)), "xrays_cw");
        EXPECT_EQ(std::string(core::trim_right(p.format_label)), "  9  - SOCABIM");
        EXPECT_TRUE(p.constant_step);
    }
    Diffraction_Pattern p;
    Import_Pattern_File(data_dir + "counts.uxd", p, "SOCABIM");
    // counts.uxd: _WL1=1.540600, _WL2=1.544390, _WLRATIO=0.500000.
    EXPECT_FLOAT_EQ(p.wavelengths[0], 1.5406f);
    EXPECT_FLOAT_EQ(p.wavelengths[1], 1.54439f);
    EXPECT_FLOAT_EQ(p.wavelengths[2], 0.5f);
}

// Data modes, separators and header rules; x, y and variances by hand from
// each file's header (x = xmin + (i-1) step; variance y, or |y| / step time).
TEST(PatternUxd, ModesSeparatorsAndHeader) {
    Scratch dir;
    struct Case {
        const char* name;
        std::string content;
        std::vector<float> y;
        std::vector<float> sigma;
        float xmin, step;
    };
    const Case cases[] = {
        {"counts", head3 + "_COUNTS\n10 20 30\n", {10, 20, 30}, {10, 20, 30}, 10.0f, 0.02f},
        {"cps", head3 + "_STEPTIME=2\n_CPS\n10 20 30\n", {10, 20, 30}, {5, 10, 15}, 10.0f, 0.02f},
        // The file's 2theta values are replaced by xmin + (i-1) step.
        {"twocounts", head3 + "_2THETACOUNTS\n10.00 5\n10.03 7\n", {5, 7}, {5, 7}, 10.0f, 0.02f},
        {"twocps", head3 + "_STEPTIME=4\n_2THETACPS\n10.00 -8\n10.02 12\n", {-8, 12}, {2, 3}, 10.0f, 0.02f},
        {"semicolon", head3 + "_COUNTS\n5;6;7\n8;9;10\n", {5, 6, 7, 8, 9, 10}, {5, 6, 7, 8, 9, 10}, 10.0f, 0.02f},
        // A tab first: a field "4,5" is read free-form, where the comma ends
        // the one number taken (gfortran: read(s,*) x of "4,5" gives 4).
        {"tabfirst", head3 + "_COUNTS\n1\t2\t3\n4,5\t6\n", {1, 2, 3, 4, 6}, {1, 2, 3, 4, 6}, 10.0f, 0.02f},
        {"twosep", head3 + "_2THETACOUNTS\n10.00,3,4\n10.02,5,6\n", {3, 4, 5, 6}, {3, 4, 5, 6}, 10.0f, 0.02f},
        // A blank value leaves the step as it was (a value that is no number
        // is refused: MalformedInputMessages).
        {"blankvalue", "_START=5\n_STEPSIZE=0.1\n_STEPSIZE=\n_COUNTS\n1 2\n", {1, 2}, {1, 2}, 5.0f, 0.1f},
        // "=" on the data keyword line: the line after it is passed over.
        {"eqline", head3 + "_COUNTS=3\n99 99\n1 2 3\n", {1, 2, 3}, {1, 2, 3}, 10.0f, 0.02f},
        // A line that is no number ends the data; the separated fields read
        // before the failing one count.
        {"endsdata", head3 + "_COUNTS\n1;2;3\n4;x;6\n7;8;9\n", {1, 2, 3, 4}, {1, 2, 3, 4}, 10.0f, 0.02f},
        {"endsblank", head3 + "_COUNTS\n1 2\nend\n3 4\n", {1, 2}, {1, 2}, 10.0f, 0.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write(std::string(c.name) + ".uxd", c.content), p, "SOCABIM");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        ASSERT_EQ(p.npts, static_cast<int>(c.y.size()));
        ASSERT_GE(p.y.size(), c.y.size());
        for (std::size_t i = 0; i < c.y.size(); ++i) {
            EXPECT_FLOAT_EQ(p.y[i], c.y[i]);
            EXPECT_FLOAT_EQ(p.sigma[i], c.sigma[i]);
            EXPECT_FLOAT_EQ(p.x[i], c.xmin + static_cast<float>(i) * c.step);
        }
        EXPECT_FLOAT_EQ(p.xmin, c.xmin);
        EXPECT_FLOAT_EQ(p.step, c.step);
        EXPECT_FLOAT_EQ(p.xmax, c.xmin + static_cast<float>(c.y.size() - 1) * c.step);
        EXPECT_FLOAT_EQ(p.ymin, *std::min_element(c.y.begin(), c.y.end()));
        EXPECT_FLOAT_EQ(p.ymax, *std::max_element(c.y.begin(), c.y.end()));
    }
}

// Intensities beyond the header's count or the 160-degree estimate, a start
// beyond 160 degrees and counts per second without a step time.
TEST(PatternUxd, ArraysHoldEveryIntensity) {
    Scratch dir;
    std::string many = "_START=150\n_STEPSIZE=1\n_COUNTS\n";
    // NINT((160 - 150) / 1 + 1) = 11 estimated; 40 given.
    for (int i = 1; i <= 40; ++i) many += std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string content;
        int npts;
        float last_y, last_sigma;
    };
    const Case cases[] = {
        {"beyondcount", head3 + "_COUNTS\n1 2 3 4 5\n6 7\n", 7, 7, 7},
        {"beyond160", many, 40, 40, 40},
        // NINT((160 - 170) / 0.5 + 1) = -19: no estimate, the data size the arrays.
        {"start170", "_START=170\n_STEPSIZE=0.5\n_COUNTS\n4 5 6\n", 3, 6, 6},
        // No "_STEPTIME": one second a step, variance |y|.
        {"nosteptime", head3 + "_CPS\n-3 9\n", 2, 9, 9},
        // A count far beyond the data allocates only what the file holds.
        {"hugecount", "_START=5\n_STEPSIZE=0.1\n_STEPCOUNT=2000000000\n_COUNTS\n1 2\n", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write(std::string(c.name) + ".uxd", c.content), p, "SOCABIM");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        ASSERT_EQ(p.npts, c.npts);
        ASSERT_EQ(p.y.size(), static_cast<std::size_t>(c.npts));
        EXPECT_FLOAT_EQ(p.y.back(), c.last_y);
        EXPECT_FLOAT_EQ(p.sigma.back(), c.last_sigma);
    }
    Diffraction_Pattern p;
    Import_Pattern_File(dir.write("nosteptime2.uxd", head3 + "_CPS\n-3 9\n"), p, "SOCABIM");
    // |-3| / 1
    EXPECT_FLOAT_EQ(p.sigma[0], 3.0f);
    // More than 30 blank-separated numbers: the word count stops at 31.
    std::string wide = head3 + "_COUNTS\n";
    for (int i = 1; i <= 35; ++i) wide += std::to_string(i) + " ";
    Import_Pattern_File(dir.write("wide.uxd", wide + "\n"), p, "SOCABIM");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(p.npts, 31);
}

TEST(PatternUxd, MalformedInputMessages) {
    Scratch dir;
    const char* const mode_error = " Error on Socabim UXD Intensity file, check your mode parameter!";
    const char* const instr_error = " Error on Socabim UXD Intensity file, check your instr parameter!";
    struct Case {
        const char* name;
        std::string content;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"empty.uxd", "", mode_error, 0},
        // Keywords are matched in exact case.
        {"lower.uxd", "_2theta=10\n_stepsize=0.02\n_counts\n1 2 3\n", mode_error, 4},
        {"eqeof.uxd", head3 + "_COUNTS=3\n", mode_error, 4},
        {"nostep.uxd", "_START=10\n_COUNTS\n1 2 3\n", " Error in Intensity file, Number of points negative or zero!", 2},
        {"nodata.uxd", head3 + "_COUNTS\n\n\n", instr_error, 6},
        {"flageq.uxd", head3 + "_2THETACOUNTS=1\n\n", instr_error, 5},
        // A value written that does not read is refused with its line (the
        // step would stay 0 and every point take the start's abscissa).
        {"stepword.uxd", "_START=10\n_STEPSIZE=0.O2\n_STEPCOUNT=3\n_COUNTS\n1 2 3\n", instr_error, 2},
        {"wlword.uxd", "_WL1=1.54O6\n" + head3 + "_COUNTS\n1 2 3\n", instr_error, 1},
        {"countword.uxd", "_START=10\n_STEPSIZE=0.02\n_STEPCOUNT=3x\n_COUNTS\n1 2 3\n", instr_error, 3},
        {"stepabc.uxd", "_START=5\n_STEPSIZE=0.1\n_STEPSIZE=abc\n_COUNTS\n1 2\n", instr_error, 3},
    };
    for (const Case& c : cases) expect_refused(dir, c.name, c.content, "SOCABIM", c.message, c.line);
}

TEST(PatternPanalytical, UdfFixtureReadsAsXyconv) {
    Diffraction_Pattern p;
    Import_Pattern_File(data_dir + "scan.udf", p, "PANALYTICAL");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    expect_fixture_points(p, "scan.udf");
    // scan.udf: LabdaAlpha1 1.54060, RatioAlpha21 0.50000, DataAngleRange 5 to 5.4.
    EXPECT_FLOAT_EQ(p.wavelengths[0], 1.5406f);
    EXPECT_FLOAT_EQ(p.wavelengths[2], 0.5f);
    EXPECT_FLOAT_EQ(p.xmax, 5.4f);
    EXPECT_TRUE(p.constant_step);
    EXPECT_EQ(std::string(core::trim_right(p.title)), "SampleIdent,Kestrel fixture ,/");
    EXPECT_EQ(std::string(core::trim_right(p.format_label)), " 13  - PANALYTICAL");
}

// CSV and JCP files by hand: x as the file gives it (CSV) or the line's
// first 2theta plus k steps (JCP), variance |y|.
TEST(PatternPanalytical, CsvAndJcampCases) {
    Scratch dir;
    const std::string csv_head = "Title 1,My sample\nK-Alpha1 wavelength,1.5406\nData angle range,10.00,10.04\n"
                                 "Scan step size,0.02\nNo. of points,3\n[Scan points]\nAngle,Intensity\n";
    const std::string jcp_head = "title line\n##$WAVELENGTH ALPHA1=1.5406\n## FIRSTX=20.0\n## LASTX= 20.22\n"
                                 "## DELTAX=0.02\n## NPOINTS=12\n## XYDATA= X++<Y..Y>\n";
    auto jline = [](const char* x0, int base) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%9s %11.3f%11.3f%11.3f%11.3f%11.3f\n", x0, base + 0.5, base + 1.0,
                      base + 2.0, base - 3.0, base + 4.0);
        return std::string(buf);
    };
    struct Case {
        const char* name;
        std::string content;
        std::vector<float> x, y;
    };
    const Case cases[] = {
        {"three.csv", csv_head + "10.00,100\n10.02,-144\n10.04,9\n", {10.0f, 10.02f, 10.04f}, {100, -144, 9}},
        // Without a comma the line is two blank-separated numbers; a line
        // that is no number ends the data, as does the end of the file.
        {"blanks.csv", csv_head + "10.00 100\nend\n10.04,9\n", {10.0f}, {100}},
        {"early.csv", csv_head + "10.00,1\n", {10.0f}, {1}},
        // NPOINTS 12: lines at j = 1, 6, 11; the last three values of the
        // third line are not stored.
        {"twelve.jcp", jcp_head + jline("20.000", 10) + jline("20.100", 20) + jline("20.200", 30) + "## END=\n",
         {20.0f, 20.02f, 20.04f, 20.06f, 20.08f, 20.1f, 20.12f, 20.14f, 20.16f, 20.18f, 20.2f, 20.22f},
         {10.5f, 11, 12, 7, 14, 20.5f, 21, 22, 17, 24, 30.5f, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write(c.name, c.content), p, "PANALYTICAL");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        ASSERT_EQ(p.npts, static_cast<int>(c.y.size()));
        for (std::size_t i = 0; i < c.y.size(); ++i) {
            EXPECT_NEAR(p.x[i], c.x[i], 1e-5f);
            EXPECT_FLOAT_EQ(p.y[i], c.y[i]);
            EXPECT_FLOAT_EQ(p.sigma[i], std::fabs(c.y[i]));
        }
        EXPECT_FLOAT_EQ(p.wavelengths[0], 1.5406f);
        EXPECT_FALSE(p.constant_step);
    }
    Diffraction_Pattern p;
    Import_Pattern_File(dir.write("title.csv", csv_head + "10.00,1\n"), p, "PANALYTICAL");
    // Column 8 on: the comma after the keyword starts the title.
    EXPECT_EQ(std::string(core::trim_right(p.title)), ",My sample");
    Import_Pattern_File(dir.write("title.jcp", jcp_head + jline("20.000", 10) + jline("20.100", 20) +
                                                   jline("20.200", 30) + "## END=\n"),
                        p, "PANALYTICAL");
    EXPECT_EQ(std::string(core::trim_right(p.title)), "title line");
    EXPECT_FLOAT_EQ(p.xmax, 20.22f);
}

TEST(PatternPanalytical, MalformedInputMessages) {
    Scratch dir;
    const char* const csv_error = " Error reading a profile CSV-DATA file: end of file";
    const char* const udf_error = " Error reading a profile UDF-DATA file: end of file";
    const char* const jcp_error = " Error reading a profile JCP-DATA file: end of file";
    const char* const value_error = " Error reading a profile XRDML-DATA file: end of file";
    const std::string udf_head = "LabdaAlpha1,          1.54060,/\nDataAngleRange,5.0000,5.1000,/\n";
    const std::string data = "   20.000      10.000     11.000     12.000     13.000     14.000\n";
    struct Case {
        const char* name;
        std::string content;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"empty.csv", "", csv_error, 0},
        {"noheading.csv", "No. of points,3\n[Scan points]\n", csv_error, 2},
        {"nocount.csv", "[Scan points]\nAngle,Intensity\n1,2\n",
         " Error in (Csv)Intensity file, Number of points negative or zero!", 2},
        // Header values that are no numbers are refused.
        {"badcount.csv", "No. of points,three\n", csv_error, 1},
        {"badrange.csv", "Data angle range,ten\n", csv_error, 1},
        {"badwl.csv", "K-Alpha1 wavelength,x\n", csv_error, 1},
        {"empty.udf", "", udf_error, 0},
        // (5.1 - 5) / 0 + 1.2: no count.
        {"zerostep.udf", udf_head + "ScanStepSize,0.000,/\nRawScan\n", udf_error, 3},
        {"hugerange.udf", "DataAngleRange,0,1e30,/\nScanStepSize,1e-30,/\nRawScan\n", udf_error, 2},
        {"badwl.udf", "LabdaAlpha1,          abc,/\n", udf_error, 1},
        {"norange.udf", "DataAngleRange,5.0000,/\n", udf_error, 1},
        {"nostep.udf", udf_head + "RawScan\n1\n", udf_error, 3},
        {"short.udf", udf_head + "ScanStepSize,0.020,/\nRawScan\n     1,     2/\n", udf_error, 5},
        {"badvalue.udf", udf_head + "ScanStepSize,0.020,/\nRawScan\n       x,\n", udf_error, 5},
        {"noend.jcp", "t\n## NPOINTS=5\n## DELTAX=0.02\n## XYDATA= X++<Y..Y>\n" + data, jcp_error, 5},
        // A data block before its count or its step is refused.
        {"nocount.jcp", "t\n## DELTAX=0.02\n## XYDATA= X++<Y..Y>\n" + data + "## END=\n", value_error, 3},
        {"nostep.jcp", "t\n## NPOINTS=5\n## XYDATA= X++<Y..Y>\n" + data + "## END=\n", value_error, 3},
        {"zerocount.jcp", "t\n## NPOINTS=0\n", value_error, 2},
        {"badalpha1.jcp", "t\n##$WAVELENGTH ALPHA1=x\n", " Error reading a profile  file: end of file", 2},
        {"baddelta.jcp", "t\n## DELTAX=x\n", value_error, 2},
        {"shortblock.jcp", "t\n## NPOINTS=10\n## DELTAX=0.02\n## XYDATA= X++<Y..Y>\n" + data, value_error, 5},
        {"badblock.jcp", "t\n## NPOINTS=5\n## DELTAX=0.02\n## XYDATA= X++<Y..Y>\n   20.000  abc\n", value_error, 5},
    };
    for (const Case& c : cases) expect_refused(dir, c.name, c.content, "PANALYTICAL", c.message, c.line);
}

TEST(PatternXrdml, FixtureReadsAsXyconvAndXrayutilities) {
    Diffraction_Pattern p;
    Import_Pattern_File(data_dir + "two_scans.xrdml", p, "PANALYTICAL");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    expect_fixture_points(p, "two_scans.xrdml");
    // two_scans.xrdml: (21 - 20) / (11 - 1); kBeta 1.3922500, ratio 0.5000.
    EXPECT_FLOAT_EQ(p.step, 0.1f);
    EXPECT_FLOAT_EQ(p.wavelengths[0], 1.540598f);
    EXPECT_FLOAT_EQ(p.wavelengths[3], 1.39225f);
    EXPECT_FLOAT_EQ(p.wavelengths[2], 0.5f);
}

TEST(PatternXrdml, CasesAndMessages) {
    Scratch dir;
    const std::string wl = "<kAlpha1 unit=\"Angstrom\">1.54</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.544</kAlpha2>\n"
                           "<kBeta unit=\"Angstrom\">1.39225</kBeta>\n<ratioKAlpha2KAlpha1>0.5</ratioKAlpha2KAlpha1>\n";
    const std::string pos = "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n"
                            "<endPosition>12</endPosition>\n";
    auto counts = [](const char* c) { return std::string("<intensities unit=\"counts\">") + c + "</intensities>\n"; };
    const std::string end = "</xrdMeasurement>\n";
    {
        Diffraction_Pattern p;
        // Two scans 1 2 3 4 5 and 10 20 30 40 50: y = 11 .. 55; step
        // (12 - 10) / 4 = 0.5.
        Import_Pattern_File(dir.write("sum.xrdml", wl + pos + counts("  1 2 3 4 5") + pos +
                                                        counts("10 20 30 40 50") + end),
                            p, "PANALYTICAL");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        ASSERT_EQ(p.npts, 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(p.y[i], 11.0f * (i + 1));
            EXPECT_FLOAT_EQ(p.sigma[i], 11.0f * (i + 1));
            EXPECT_FLOAT_EQ(p.x[i], 10.0f + 0.5f * i);
        }
        EXPECT_FLOAT_EQ(p.wavelengths[3], 1.39225f);
    }
    const std::string pre = " Error reading a profile XRDML-DATA file: end of file while trying to read ";
    struct Case {
        const char* name;
        std::string content;
        std::string message;
    };
    const Case cases[] = {
        {"nowl.xrdml", pos + counts("1 2") + end, pre + "Wavelength"},
        // A comment between Kalpha2 and Kbeta breaks the block.
        {"gap.xrdml",
         "<kAlpha1 unit=\"Angstrom\">1.54</kAlpha1>\n<kAlpha2 unit=\"Angstrom\">1.544</kAlpha2>\n<!-- -->\n"
         "<kBeta unit=\"Angstrom\">1.39</kBeta>\n<ratioKAlpha2KAlpha1>0.5</ratioKAlpha2KAlpha1>\n" + pos +
             counts("1 2") + end,
         pre + "Wavelength"},
        {"badwl.xrdml", "<kAlpha1 unit=\"Angstrom\">abc</kAlpha1>\n", pre + "Wavelength"},
        {"noaxis.xrdml", wl + counts("1 2") + end, pre + "positions axis=\"2Theta\" "},
        {"nostart.xrdml", wl + "<positions axis=\"2Theta\" unit=\"deg\">\n", pre + "2Theta_min"},
        {"badstart.xrdml", wl + "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>x</startPosition>\n",
         pre + "2Theta_min"},
        {"noend.xrdml", wl + "<positions axis=\"2Theta\" unit=\"deg\">\n<startPosition>10</startPosition>\n",
         pre + "<endPosition>"},
        {"noscan.xrdml", wl + pos + end, pre + "<intensities unit=\"counts\">"},
        {"shortscan.xrdml", wl + pos + counts("1 2 3") + counts("1 2") + end, pre + "\"counts\""},
        // A longer scan is no point-by-point partner of the first either.
        {"longscan.xrdml", wl + pos + counts("1 2 3 4 5") + pos + counts("10 20 30 40 50 60") + end,
         " Error reading a profile XRDML-DATA file: scan 2 holds 6 values, the first 5"},
        {"decimal.xrdml", wl + pos + counts("1.5 2 3") + end, pre + "\"counts\""},
        // One value: the step would divide by zero.
        {"onepoint.xrdml", wl + pos + counts("7") + end,
         " Error reading a profile XRDML-DATA file: a scan of one point gives no step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write(c.name, c.content), p, "PANALYTICAL");
        EXPECT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), c.message);
        EXPECT_EQ(Pattern_Error_File(), c.name);
        EXPECT_FLOAT_EQ(p.step, 0.0f);
    }
}
