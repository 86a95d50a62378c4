// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_import.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include "pattern_fixture.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace kestrel::instrument;
namespace core = kestrel::core;

namespace {

using pattern_test::Point;

const std::string data_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/pattern/";

// The x y sigma rows of an .expected file written by
// tools/instrument/pattern_fixtures.py.
std::vector<Point> expected_points(const std::string& name) {
    return pattern_test::read_expected_points(data_dir + name + ".expected");
}

void expect_points(const Diffraction_Pattern& p, const std::vector<Point>& want, double rel) {
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(p.npts, static_cast<int>(want.size()));
    ASSERT_EQ(p.x.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("point " + std::to_string(i + 1));
        EXPECT_NEAR(p.x[i], want[i].x, rel * std::max(1.0, std::fabs(want[i].x)));
        EXPECT_NEAR(p.y[i], want[i].y, rel * std::max(1.0, std::fabs(want[i].y)));
        EXPECT_NEAR(p.sigma[i], want[i].sigma, rel * std::max(1.0, std::fabs(want[i].sigma)));
    }
}

std::string text(const std::string& field) { return std::string(core::trim_right(field)); }

// Files written for one test into a directory of their own.
class Scratch : public pattern_test::Scratch {
public:
    Scratch() : pattern_test::Scratch("kestrel_pattern_") {}
};

}  // namespace

// Each fixture against the values an independent reader took from it (the
// command in the first line of its .expected file).
TEST(PatternImport, FixturesReadAsTheIndependentReaders) {
    struct Case {
        const char* file;
        const char* format;
        double rel;  // float32 storage, 9-digit expected values
    };
    const Case cases[] = {
        {"free_xys.xy", "XYSIGMA", 1e-6},       {"free_xy.xy", "xysigma", 1e-6},
        {"xydata_scaled.xys", "XYSIGMA", 1e-6}, {"nickel.gr", "XYSIGMA", 1e-6},
        {"header.dat", nullptr, 1e-6},          {"bank.dat", "FreeFormat", 1e-6},
        // The spline is evaluated in float: a few units of the 7th digit.
        {"xydata_resampled.xys", "XYSIGMA", 2e-5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Diffraction_Pattern p;
        if (c.format)
            Import_Pattern_File(data_dir + c.file, p, c.format);
        else
            Import_Pattern_File(data_dir + c.file, p);
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        expect_points(p, expected_points(c.file), c.rel);
        EXPECT_TRUE(p.sigma_is_variance);
        EXPECT_EQ(text(p.file_name), c.file);
        EXPECT_EQ(text(p.file_directory), data_dir);
    }
}

TEST(PatternImport, FreeLayoutTextsAndRanges) {
    Diffraction_Pattern p;
    Import_Pattern_File(data_dir + "free_xys.xy", p, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(p.title), "Free three-column pattern");
    EXPECT_EQ(text(p.x_axis_label), "2theta(degrees)");
    EXPECT_EQ(text(p.y_axis_label), "Counts");
    EXPECT_EQ(text(p.radiation_kind), "unknown");
    EXPECT_EQ(text(p.format_label), " 10  - XYSIGMA");
    // Last abscissa 12.95 <= 180.
    EXPECT_EQ(text(p.scat_var), "2theta");
    EXPECT_FLOAT_EQ(p.xmin, 10.0f);
    EXPECT_FLOAT_EQ(p.xmax, 12.95f);
    // 59 differences over 2.95: the mean step 0.05.
    EXPECT_NEAR(p.step, 0.05f, 1e-6f);
    // Point 8 of the fixture holds the smallest intensity, -3.5.
    EXPECT_FLOAT_EQ(p.ymin, -3.5f);

    // XYDATA: TEMP and INTER 0 (constant_step false), TITLE keyword.
    Diffraction_Pattern q;
    q.constant_step = true;
    Import_Pattern_File(data_dir + "xydata_scaled.xys", q, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(q.title), " Sample A");
    EXPECT_FLOAT_EQ(q.sample_temperature, 295.5f);
    EXPECT_FLOAT_EQ(q.setpoint_temperature, 295.5f);
    EXPECT_FALSE(q.constant_step);
    EXPECT_EQ(text(q.scat_var), " 2theta");

    // Resampled: INTER 1 marks the step constant, step = the asked 0.1.
    Diffraction_Pattern r;
    Import_Pattern_File(data_dir + "xydata_resampled.xys", r, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_TRUE(r.constant_step);
    EXPECT_FLOAT_EQ(r.step, 0.1f);
    EXPECT_FLOAT_EQ(r.xmax, r.xmin + static_cast<float>(r.npts - 1) * 0.1f);

    // Pair distribution: ".gr" keeps radiation_kind and format_label.
    Diffraction_Pattern g;
    core::assign_fixed(g.radiation_kind, "before");
    Import_Pattern_File(data_dir + "nickel.gr", g, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(g.radiation_kind), "before");
    EXPECT_TRUE(core::is_blank(g.format_label));
    EXPECT_EQ(text(g.title), " nickel");
    EXPECT_EQ(text(g.scat_var), "Distance");
    EXPECT_EQ(text(g.x_axis_label), "Distance R(Angstroms)");
    EXPECT_EQ(text(g.y_axis_label), "G(R)x1000");
}

TEST(PatternImport, FreeLayoutEdgeCases) {
    Scratch dir;
    // Zeros among the first ten points (fixture free_marker.xy, line 5)
    // would be a point at 0 amid the list: refused with their line. Without
    // them the end marker after point 10 ends the data: 11 points.
    Diffraction_Pattern m;
    Import_Pattern_File(data_dir + "free_marker.xy", m, "XYSIGMA");
    ASSERT_TRUE(Pattern_Error());
    EXPECT_EQ(Pattern_Error_Line(), 5);
    std::string marker;
    {
        std::ifstream in(data_dir + "free_marker.xy", std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        marker = all.str();
    }
    ASSERT_NE(marker.find("\n0 0 0\n"), std::string::npos);
    marker.erase(marker.find("\n0 0 0\n"), 6);
    Import_Pattern_File(dir.write("marker.xy", marker), m, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(m.npts, 11);
    EXPECT_FLOAT_EQ(m.xmax, 25.5f);  // point 11: 20 + 0.5 * 10

    // A first line that is data is the title; one point left has step 0.
    Diffraction_Pattern one;
    Import_Pattern_File(dir.write("one.xy", "1.0 2.0\n3.0 4.0\n"), one, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(one.title), "1.0 2.0");
    EXPECT_EQ(one.npts, 1);
    EXPECT_EQ(one.step, 0.0f);
    EXPECT_FLOAT_EQ(one.sigma[0], 4.0f);  // |y| without a sigma column

    // INTER 1 with step 0 or a negative step keeps the points as read with
    // their mean step: (10.2 - 10.0) / 2.
    for (const char* step : {"0.0", "-0.05"}) {
        SCOPED_TRACE(step);
        Diffraction_Pattern p;
        const std::string file = std::string("XYDATA\nTITLE t\n\nINTER 1.0 1.0 1 ") + step +
                                 "\nTEMP 1\n! h\n10.0 1 1\n10.1 2 1\n10.2 3 1\n";
        Import_Pattern_File(dir.write("inter.xys", file), p, "XYSIGMA");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        EXPECT_EQ(p.npts, 3);
        EXPECT_NEAR(p.step, 0.1f, 1e-6f);
        EXPECT_FLOAT_EQ(p.y[2], 3.0f);
    }

    // INTER 1 over descending abscissae: int((10.0 - 10.2) / 0.1 + 1.05) is
    // no count, so the points stay as read with the mean step -0.1.
    Diffraction_Pattern down;
    Import_Pattern_File(dir.write("down.xys", "XYDATA\n\n\nINTER 1.0 1.0 1 0.1\n\n! h\n10.2 1 1\n10.1 2 1\n10.0 3 1\n"),
                        down, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(down.npts, 3);
    EXPECT_NEAR(down.step, -0.1f, 1e-6f);

    // INTER 1 whose step needs more points than the file has lines: as read.
    Diffraction_Pattern fine;
    Import_Pattern_File(dir.write("fine.xys", "XYDATA\n\n\nINTER 1.0 1.0 1 0.001\n\n! h\n10.0 1 1\n10.1 2 1\n"),
                        fine, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(fine.npts, 2);
    EXPECT_NEAR(fine.step, 0.1f, 1e-6f);

    // The header text collects the header lines, each closed by a NUL, and
    // gives the first data line back.
    std::string header(64, ' ');
    Diffraction_Pattern h;
    Import_Pattern_File(dir.write("h.xy", "T\n! c1\nLegend_Y Counts\n1 2\n2 3\n"), h, "XYSIGMA", &header);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(header), std::string("! c1\0Legend_Y Counts\0", 21));

    // A pair-distribution file without "#L r(A)": only its first line is
    // header; r, G, dr, dG give x, y and the variance dG^2 (0.1^2 = 0.01).
    Diffraction_Pattern pdf;
    Import_Pattern_File(dir.write("plain.gr", "title= Si\n1.0 2.0 0.5 0.1\n1.1 3.0 0.5 0.1\n"), pdf, "XYSIGMA");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(pdf.title), " Si");
    ASSERT_EQ(pdf.npts, 2);
    EXPECT_FLOAT_EQ(pdf.y[1], 3.0f);
    EXPECT_NEAR(pdf.sigma[0], 0.01f, 1e-8f);

    // Last abscissa above 180 with a blank scattering variable: TOF.
    Diffraction_Pattern tof;
    Import_Pattern_File(dir.write("tof.xy", "T\n1000 5\n2000 6\n"), tof, "XYSIGMA");
    EXPECT_EQ(text(tof.scat_var), "TOF");
}

// The free layout's abscissae run one way, set by the first two points: a
// line that goes back or repeats the last abscissa (a stray line inside
// the list) is refused with its line, and so is a line of one number; a
// list that falls all the way is read.
TEST(PatternImport, FreeLayoutLinesThatDoNotContinueTheList) {
    Scratch dir;
    const struct {
        const char* what;
        const char* text;
        int line;  // 0: read
        const char* message;
    } cases[] = {
        {"rising", "T\n10 5\n11 6\n12 7\n", 0, ""},
        {"falling", "T\n12 5\n11 6\n10 7\n", 0, ""},
        {"goes back", "T\n10 5\n11 6\n1 1 1\n12 7\n", 4,
         " Error in Intensity file: the abscissa of line 4 does not continue the list (1 after 11)"},
        {"repeats", "T\n10 5\n11 6\n11 7\n", 4,
         " Error in Intensity file: the abscissa of line 4 does not continue the list (11 after 11)"},
        {"falls then rises", "T\n12 5\n11 6\n! c\n13 7\n", 5,
         " Error in Intensity file: the abscissa of line 5 does not continue the list (13 after 11)"},
        {"checked line goes back", "T\n10 5\n11 6\n+1. 1\n", 4,
         " Error in Intensity file: the abscissa of line 4 does not continue the list (1 after 11)"},
        {"one number", "T\n10 5\n11 6\n12\n", 4, " Error in Intensity file: line 4 holds no abscissa and intensity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write("list.xy", c.text), p, "XYSIGMA");
        if (c.line == 0) {
            ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
            EXPECT_EQ(p.npts, 3);
            continue;
        }
        ASSERT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), c.message);
        EXPECT_EQ(Pattern_Error_Line(), c.line);
    }
}

TEST(PatternImport, HeaderLayoutCases) {
    Scratch dir;
    // Fixture header.dat: range 10, 0.5, 25 -> 31 points; TSAMP 77.5 from a
    // comment; the title after the range replaces the first title line.
    Diffraction_Pattern p;
    Import_Pattern_File(data_dir + "header.dat", p);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(p.title), "my sample");
    EXPECT_FLOAT_EQ(p.sample_temperature, 77.5f);
    EXPECT_EQ(text(p.x_axis_label), "2theta(deg)");
    EXPECT_EQ(text(p.y_axis_label), "Intensity (arb. units)");
    EXPECT_EQ(text(p.format_label), "  0  - Free format");
    EXPECT_EQ(text(p.radiation_kind), "unknown");
    EXPECT_TRUE(p.constant_step);
    EXPECT_FLOAT_EQ(p.ymin, -12.0f);
    // The negative count's variance is its magnitude.
    EXPECT_FLOAT_EQ(p.sigma[4], 12.0f);

    // 10.0 0.02 90.0: nint(80 / 0.02 + 1) = 4001 points.
    std::string big = "!c\n10.0 0.02 90.0 my sample\n";
    for (int i = 0; i < 4001; ++i) big += "1 ";
    Diffraction_Pattern q;
    Import_Pattern_File(dir.write("big.dat", big + "\n"), q);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(q.npts, 4001);
    EXPECT_NEAR(q.step, 0.02f, 1e-7f);

    // Twenty comment lines do not count; surplus intensities are not read.
    std::string comments;
    for (int i = 0; i < 20; ++i) comments += "! comment\n";
    Diffraction_Pattern c;
    Import_Pattern_File(dir.write("c.dat", comments + "Title one\nTitle two\n0 1 10\n" +
                                               "1 2 3 4 5 6 7 8 9 10 11 12 13\n"), c);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(c.title), "Title one");
    EXPECT_EQ(c.npts, 11);
    EXPECT_FLOAT_EQ(c.y[10], 11.0f);

    // The bank fixture: last abscissa 1000 + 11 * 250 = 3750 > 180: TOF texts.
    Diffraction_Pattern b;
    Import_Pattern_File(data_dir + "bank.dat", b);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(b.scat_var), "TOF");
    EXPECT_EQ(text(b.x_axis_label), "TOF(micro-seconds)");
    EXPECT_EQ(text(b.title), "bank file");

    // Last abscissa exactly 180: 2theta texts.
    std::string at180 = "170 1 180\n";
    for (int i = 0; i < 11; ++i) at180 += "5\n";
    Diffraction_Pattern e;
    Import_Pattern_File(dir.write("e.dat", at180), e);
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(e.scat_var), "2theta");
    EXPECT_EQ(text(e.x_axis_label), "2theta(degrees)");
}

TEST(PatternImport, ImporterKeysTextsAndOptions) {
    Scratch dir;
    const std::string xy = dir.write("p.xys", "T\n1 4\n2 9\n3 16\n");
    // The standard-deviation request: |y| variances 4, 9, 16 become 2, 3, 4.
    Diffraction_Pattern s;
    Import_Pattern_File(xy, s, "XYSIGMA", nullptr, true);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_FALSE(s.sigma_is_variance);
    EXPECT_FLOAT_EQ(s.sigma[0], 2.0f);
    EXPECT_FLOAT_EQ(s.sigma[2], 4.0f);

    // A failed header-and-intensities read leaves sigma as it was.
    Diffraction_Pattern kept;
    Allocate_Pattern(kept, 1);
    kept.sigma[0] = 9.0f;
    Import_Pattern_File(dir.write("bad.dat", "10 0 20\n"), kept, std::nullopt, nullptr, true);
    EXPECT_TRUE(Pattern_Error());
    EXPECT_FLOAT_EQ(kept.sigma[0], 9.0f);
    EXPECT_TRUE(kept.sigma_is_variance);

    // A name without directory: the whole name and ".\".
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(xy).parent_path());
    Diffraction_Pattern local;
    Import_Pattern_File("p.xys", local, "XYSIGMA");
    std::filesystem::current_path(here);
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(local.file_name), "p.xys");
    EXPECT_EQ(text(local.file_directory), ".\\");

    // Instrument keys on a file of another layout: the texts of the row
    // and the reader's own message. The four-line file ends K5M's reads at
    // the count line (line 5), holds no GSAS BANK line and ends the
    // time-variable reader before its range line.
    struct Row {
        const char* format;
        const char* kind;
        const char* label;
        const char* message;
        bool constant_step;
    };
    const Row rows[] = {
        {"k5m", "neutrons_cw", "  3  - k5m", " Error in Intensity file, check your instr parameter!", true},
        {"GSASTOF3", "neutrons_tof", " 12  - GSASTOF3", " => Error in the input GSAS-file: BANK not found!", false},
        {"TIMEVARIABLEXYZ123456789", "xrays_cw", " 11  - TIMEVARIABLEX",
         " Error in  Intensity file, check your instr parameter!", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        Diffraction_Pattern p;
        Import_Pattern_File(xy, p, r.format);
        EXPECT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), r.message);
        EXPECT_EQ(text(p.radiation_kind), r.kind);
        EXPECT_EQ(text(p.format_label), r.label);
        EXPECT_EQ(p.constant_step, r.constant_step);
    }
    Diffraction_Pattern tof;
    Import_Pattern_File(xy, tof, "gsastof");
    EXPECT_EQ(text(tof.x_axis_label), "TOF(micro-seconds)");
    EXPECT_EQ(text(tof.scat_var), "TOF");

    // PANALYTICAL: a file of an extension that none of its readers takes is
    // refused with the file named (the texts of the row are written, no
    // point is read); the four known ones go to their readers (".xrdml" in
    // any case).
    for (const char* name : {"a.xy", "a.cSvx", "noext"}) {
        SCOPED_TRACE(name);
        Diffraction_Pattern pan;
        Import_Pattern_File(dir.write(name, "10 1\n10.02 2\n"), pan, "PANALYTICAL");
        EXPECT_TRUE(Pattern_Error());
        const std::string ext = std::string(name) == "noext" ? "(none)" : std::string(name) == "a.xy" ? ".XY" : ".CSVX";
        EXPECT_EQ(Pattern_Error_Message(),
                  " Error reading a profile PANalytical-DATA file: the extension " + ext +
                      " is none of .CSV, .UDF, .JCP, .XRDML");
        EXPECT_EQ(Pattern_Error_File(), name);
        EXPECT_EQ(Pattern_Error_Line(), 0);
        EXPECT_EQ(text(pan.radiation_kind), "xrays_cw");
        EXPECT_EQ(text(pan.x_axis_label), "2theta(degrees)");
        EXPECT_LE(pan.npts, 0);
    }
    Diffraction_Pattern xrdml;
    Import_Pattern_File(dir.write("a.xrdml", "<xml/>\n"), xrdml, "Panalytical");
    EXPECT_EQ(Pattern_Error_Message(),
              " Error reading a profile XRDML-DATA file: end of file while trying to read Wavelength");

    // "ISIS" and "FreeFormat" fall to the header-and-intensities layout.
    std::string dat = "0 1 10\n";
    for (int i = 0; i < 11; ++i) dat += "7\n";
    for (const char* f : {"ISIS", "FreeFormat"}) {
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write("f.dat", dat), p, f);
        ASSERT_FALSE(Pattern_Error()) << f;
        EXPECT_EQ(text(p.format_label), "  0  - Free format");
    }
}

TEST(PatternImport, IsisBanks) {
    // Two banks into seven records; bank 2's zero sigma column gives |y| and
    // its end marker stops it; the fixture header's fac_y 1.0 keeps y.
    std::vector<Diffraction_Pattern> banks(7);
    int n = 7;
    Import_Xysigma_Layout(data_dir + "isis_two_banks.dat", banks, n, "isis");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(n, 2);
    expect_points(banks[0], expected_points("isis_two_banks.dat.bank1"), 1e-6);
    expect_points(banks[1], expected_points("isis_two_banks.dat.bank2"), 1e-6);
    // Bank 1: 7 steps of 10 over 7 differences.
    EXPECT_FLOAT_EQ(banks[0].step, 10.0f);
    EXPECT_FLOAT_EQ(banks[1].xmax, 2100.0f);
    EXPECT_EQ(text(banks[1].title), "ISIS test file");
    for (const Diffraction_Pattern& b : banks) {
        EXPECT_EQ(text(b.format_label), " 14  - isis");
        EXPECT_EQ(text(b.radiation_kind), "neutrons_tof");
        EXPECT_EQ(text(b.x_axis_label), "TOF (micro-seconds)");
        EXPECT_EQ(text(b.file_name), "isis_two_banks.dat");
    }

    // RALF: N - 1 points, intensities per unit of time of flight, default
    // fac_y 1000.
    std::vector<Diffraction_Pattern> ralf(1);
    n = 1;
    Import_Xysigma_Layout(data_dir + "isis_ralf.dat", ralf, n, "ISIS");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    expect_points(ralf[0], expected_points("isis_ralf.dat"), 2e-6);

    // Two banks into one record.
    n = 1;
    Import_Xysigma_Layout(data_dir + "isis_two_banks.dat", ralf, n, "ISIS");
    EXPECT_EQ(Pattern_Error_Message(), " Error in Intensity file, wrong number of patterns !");
    // Modes that read nothing, and an unknown one.
    n = 7;
    Import_Xysigma_Layout(data_dir + "isis_two_banks.dat", banks, n, "GSAS");
    EXPECT_FALSE(Pattern_Error());
    Import_Xysigma_Layout(data_dir + "isis_two_banks.dat", banks, n, "ABC");
    EXPECT_EQ(Pattern_Error_Message(), "Invalid Mode");
}

// Malformed input: each file gives its reader's message, the file and the
// line where the reader stopped (0: the file as a whole), and no crash.
TEST(PatternImport, MalformedInputMessages) {
    Scratch dir;
    std::string ten = "10 0.5 14.5\n";
    for (int i = 0; i < 10; ++i) ten += "1\n";
    std::string comments;
    for (int i = 0; i < 8; ++i) comments += "title " + std::to_string(i) + "\n";
    const char* const range_error = " Error in Intensity file, Problems reading 2Theta_ini, Step, 2Theta_end !";
    const char* const count_error = " Error in Intensity file, Number of intensities values is wrong!!";
    // format: nullptr no format name, "ISIS" the multi-bank entry into three
    // records; missing: the file is not written.
    struct Case {
        const char* name;
        std::string content;
        const char* format;
        const char* message;
        int line;
        bool missing = false;
    };
    const Case cases[] = {
        {"empty.xy", "", "XYSIGMA", " Error in Intensity/Profile file, Number of points negative or zero!", 0},
        {"nodata.xy", "title\nno numbers\n", "XYSIGMA", " Error reading a profile DATA file of XYSigma format", 2},
        {"onlycomments.gr", "#L r(A)\n! c\n", "XYSIGMA",
         " Error in Intensity/Profile file, Number of points negative or zero!", 2},
        {"badline.xy", "t\n1 2\n3 x\n", "XYSIGMA", " Error reading X,Y, Sigma Ycalc in profile DATA file", 3},
        {"comma.xy", "t\n1 2\n3,4\n", "XYSIGMA", " Error reading X,Y, Sigma Ycalc in profile DATA file", 3},
        {"badinter.xys", "XYDATA\n\n\nINTER a b\n\n1 2\n", "XYSIGMA", " Error reading", 4},
        {"shortxydata.xys", "XYDATA\nTITLE x\n", "XYSIGMA", " Error reading a profile DATA file of XYSigma format", 2},
        {"eof.dat", "! only comments\n", nullptr, " End of file *.dat", 1},
        {"zerostep.dat", "10 0 20\n", nullptr, " Error in Intensity file, Step value was zero!", 1},
        {"ten.dat", ten, nullptr, range_error, 1},
        {"reversed.dat", "20 1 5\n", nullptr, range_error, 1},
        // Counts no file of this size holds allocate nothing.
        {"huge.dat", "0 0.00001 1e9\n1\n", nullptr, range_error, 1},
        {"hugebank.dat", "BANK 1 2000000000" + std::string(29, ' ') + "1.0 2.0\n1\n", nullptr, range_error, 1},
        {"badbank.dat", "BANK 1 x\n", nullptr, range_error, 1},
        {"toomany.dat", comments, nullptr, " Error on Intensity file, Number of Comment lines was exceeded ( > 7) !", 8},
        {"short.dat", "10 1 20\n1 2 3\n", nullptr, count_error, 2},
        {"badvalue.dat", "10 1 20\n1 2 3 x\n", nullptr, count_error, 2},
        {"missing.dat", "", nullptr, nullptr, 0, true},
        {"nobank.dat", "title\n1 2 3\n", "ISIS", " Error reading an ISIS profile DATA file: no BANK line", 0},
        {"badfac.dat", "title\nfac_y abc\nBANK 1\n1 2 3\n", "ISIS",
         " Error reading the fac_y value of an ISIS profile DATA file", 2},
        {"twovalues.dat", "title\nBANK 1\n1 2\n", "ISIS", " Error reading an ISIS profile DATA file", 3},
        {"emptybank.dat", "title\nBANK 1\nBANK 2\n1 2 3\n", "ISIS",
         " Attempt to allocate Diffraction_Pattern with 0-dimension ", 0},
        {"fourbanks.dat", "t\nBANK 1\n1 1 1\nBANK 2\n1 1 1\nBANK 3\n1 1 1\nBANK 4\n1 1 1\n", "ISIS",
         " Error in Intensity file, wrong number of patterns !", 0},
        {"missingisis.dat", "", "ISIS", nullptr, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.missing ? dir.write("other", "") + "/../" + c.name : dir.write(c.name, c.content);
        const bool isis = c.format && std::string(c.format) == "ISIS";
        const std::string message = !c.missing ? c.message
                                    : " The file " + path + " doesn't exist";
        Diffraction_Pattern p;
        std::vector<Diffraction_Pattern> banks(3);
        if (isis) {
            int n = 3;
            Import_Xysigma_Layout(path, banks, n, "ISIS");
        } else if (c.format) {
            Import_Pattern_File(path, p, c.format);
        } else {
            Import_Pattern_File(path, p);
        }
        EXPECT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), message);
        EXPECT_EQ(Pattern_Error_Line(), c.line);
        EXPECT_EQ(Pattern_Error_File(), c.name);
        EXPECT_LE(p.x.size(), 1000u);
    }
}

TEST(PatternImport, IsisBankEndedEarly) {
    Scratch dir;
    // An end marker in bank 1 followed by more lines: they are not taken
    // into bank 2.
    std::vector<Diffraction_Pattern> banks(2);
    int n = 2;
    Import_Xysigma_Layout(dir.write("early.dat", "t\nBANK 1\n1 2 3\n2 3 4\n0 0 0\n5 5 5\n6 6 6\nBANK 2\n7 7 7\n"),
                          banks, n, "ISIS");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(banks[0].npts, 2);
    ASSERT_EQ(banks[1].npts, 1);
    EXPECT_FLOAT_EQ(banks[1].x[0], 7.0f);
}

// Reads that would leave a pattern without a point, or an abscissa that runs
// backwards from a negative step, are refused with the layout's message and
// the line at which the reader stopped. Every case holds one small input; the
// same inputs are kept in the fuzz corpora.
TEST(PatternImport, NoPointOrNegativeStepRefused) {
    Scratch dir;
    // K7R: title, step in columns 17-24, start, the two monitors, then
    // records of ten (I2,F6.0) pairs; counts -1000 in a record's first pair
    // end the data, and the record before the mark is not kept.
    const std::string k7r_head = "t\n" + std::string(16, ' ') + "   0.500\n  10.000\n   100.   100.\n";
    const std::string k7r_mark = " 1 -1000\n";
    const std::string k7r_record = " 1   100\n";
    const char* const k7r_count = " Error in Intensity file, Number of points negative or zero!";
    const char* const dmc_range =
        " Error reading 2theta_min,step,2theta_max (third line), check your instr parameter!";
    const char* const tv_error = " Error in  Intensity file, check your instr parameter!";
    const std::string jcp_head = "##TITLE=t\n## FIRSTX=20\n## DELTAX=0.02\n## NPOINTS=5\n";
    const std::string jcp_block = "## XYDATA= X++<Y..Y>\n   20.000        100.000    200.000    300.000    400.000"
                                  "    500.000\n## END=\n";
    struct Case {
        const char* name;
        const char* format;  // "ISIS": the multi-bank entry into three records
        std::string content;
        std::string message;
        int line;
        bool points_kept = false;  // the refused read had filled its points
    };
    const Case cases[] = {
        {"k7r_mark_first.dat", "K7R", k7r_head + k7r_mark, k7r_count, 5},
        {"k7r_mark_second.dat", "K7R", k7r_head + k7r_record + k7r_mark, k7r_count, 6},
        // A RALF blank line right after the BANK line, an end marker as the
        // first point, a RALF bank of one point (no bin width), and a second
        // bank of comments only.
        {"ralf_blank.dat", "ISIS", "title\nBANK 1 RALF\n\n",
         " Error reading an ISIS profile DATA file: BANK 1 without points", 3},
        {"isis_marker_first.dat", "ISIS", "title\nBANK 1\n0.05 0 0\n1 2 3\n",
         " Error reading an ISIS profile DATA file: BANK 1 without points", 3},
        {"ralf_one_point.dat", "ISIS", "title\nBANK 1 RALF\n1000 5 1\n",
         " Error reading an ISIS profile DATA file: BANK 1 without points", 3},
        {"isis_comment_bank.dat", "ISIS", "title\nBANK 1\n1 2 3\n2 3 4\nBANK 2\n# c\n",
         " Error reading an ISIS profile DATA file: BANK 2 without points", 6},
        // GSAS ALT data in RALF bins: one channel gives no bin width.
        {"ralf_one_channel.gsa", "GSAS", "t\nBANK 1 1 1 RALF 32000 32 0 0 ALT\n   32000    100   10\n",
         " Error in Intensity file, a RALF bank of one channel holds no point", 3},
        {"counts_no_point.uxd", "SOCABIM", "_STEPSIZE=0.02\n_START=10\n_COUNTS\nabc\n",
         " Error in Intensity file, Number of points negative or zero!", 4},
        {"no_point.csv", "PANALYTICAL", "No. of points 3\n[Scan points]\nAngle,Counts\nx,y\n",
         " Error in (Csv)Intensity file, Number of points negative or zero!", 4},
        {"no_block.jcp", "PANALYTICAL", "##TITLE=t\n## NPOINTS=5\n## END=\n",
         " Error reading a profile JCP-DATA file: no data block before ## END=", 3},
        // (12 - 10) / -1e-30 = -2e30 is no point count.
        {"dmc_tiny_negative.dat", "DMC", "t\n2\n10.0 -1e-30 12.0\n", dmc_range, 3},
        {"dmc_descending.dat", "DMC", "t\n2\n12.0 -0.05 10.0\n", dmc_range, 3},
        {"tv_tiny_negative.dat", "TIMEVARIABLE", "t\n2\n3\n4\n10.0 -1e-30 12.0\n", tv_error, 5},
        {"tv_descending.dat", "TIMEVARIABLE", "t\n2\n3\n4\n12.0 -1 10.0\n", tv_error, 5},
        // A number beyond a float is refused by the reader at its line
        // (10^45 - 1 does not fit a 32-bit real).
        {"huge.xy", "XYSIGMA", "t\n1 2\n" + std::string(45, '9') + " 3\n",
         " Error in Intensity file, check your instr parameter!", 3, true},
        // Whatever the layout, what a read keeps is finite, and its range
        // ends are in order unless the points as read run downwards; the
        // check follows the reader, so no line is named.
        // (1e20 x 1000)^2 overflows the variance.
        {"isis_variance.dat", "ISIS", "t\nBANK 1\n1 2 1e20\n2 3 4\n",
         " Error in Intensity file, a value beyond single precision at point 1", 0, true},
        {"lastx_first.jcp", "PANALYTICAL", jcp_head + "## LASTX= 10\n" + jcp_block,
         " Error in Intensity file, xmin above xmax", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(c.name, c.content);
        Diffraction_Pattern p;
        std::vector<Diffraction_Pattern> banks(3);
        if (std::string(c.format) == "ISIS") {
            int n = 3;
            Import_Xysigma_Layout(path, banks, n, "ISIS");
        } else {
            Import_Pattern_File(path, p, c.format);
        }
        EXPECT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), c.message);
        EXPECT_EQ(Pattern_Error_File(), c.name);
        EXPECT_EQ(Pattern_Error_Line(), c.line);
        if (!c.points_kept) EXPECT_LE(p.npts, 0);
        if (p.x_allocated) EXPECT_EQ(p.x.size(), static_cast<std::size_t>(std::max(p.npts, 0)));
    }
    {
        // Without "## LASTX= " the range ends at the last point, 20 + 4 x 0.02.
        Diffraction_Pattern p;
        p.xmax = 99.0f;
        Import_Pattern_File(dir.write("no_lastx.jcp", jcp_head + jcp_block), p, "PANALYTICAL");
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        ASSERT_EQ(p.npts, 5);
        EXPECT_FLOAT_EQ(p.xmax, 20.08f);
        EXPECT_FLOAT_EQ(p.x[4], 20.08f);
    }
    // The mark in the third record keeps the ten points of the first
    // (x = 10 + 0.5 (i - 1), variance |y| 100 / 100 / 1).
    Diffraction_Pattern p;
    Import_Pattern_File(dir.write("k7r_mark_third.dat", k7r_head + k7r_record + k7r_record + k7r_mark), p, "K7R");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(p.npts, 10);
    EXPECT_FLOAT_EQ(p.x[9], 14.5f);
    EXPECT_FLOAT_EQ(p.xmax, 14.5f);
    EXPECT_FLOAT_EQ(p.y[0], 100.0f);
    EXPECT_FLOAT_EQ(p.y[1], 0.0f);
}

// A range that runs downwards stands when the points do: UDF from 10 down
// to 5 by -0.02 gives int(250 + 1.2) = 251 points from 10 down (x 10 - 0.02
// (i - 1)); the header's xmax 5 is kept.
TEST(PatternImport, DescendingRangeWithDescendingPoints) {
    Scratch dir;
    std::string udf = "SampleIdent,t ,/\nDataAngleRange,  10.0000,   5.0000,/\nScanStepSize,   -0.020,/\nRawScan\n";
    for (int line = 0; line < 32; ++line) {
        for (int k = 0; k < 8 && line * 8 + k < 251; ++k) udf += "     100" + std::string(k < 7 ? "," : "");
        udf += "\n";
    }
    Diffraction_Pattern p;
    Import_Pattern_File(dir.write("down.udf", udf), p, "PANALYTICAL");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(p.npts, 251);
    EXPECT_FLOAT_EQ(p.xmin, 10.0f);
    EXPECT_FLOAT_EQ(p.xmax, 5.0f);
    EXPECT_NEAR(p.x[250], 5.0f, 1e-5);
}
