// SPDX-License-Identifier: GPL-3.0-or-later
// The GSAS, fixed-column instrument and instrument intensity layouts read
// through the importer: fixtures against independent values, header fields,
// edge cases and malformed files with their messages.
#include "kestrel/instrument/pattern_import.hpp"
#include "kestrel/instrument/pattern_layouts2.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"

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

const std::string data_dir = std::string(KESTREL_INSTRUMENT_TEST_DATA) + "/pattern/layouts2/";

// x y variance rows written by tools/instrument/pattern_fixtures_layouts2.py.
std::vector<Point> expected_points(const std::string& name) {
    return pattern_test::read_expected_points(data_dir + name + ".expected");
}

std::string text(const std::string& field) { return std::string(core::trim_right(field)); }

// Files written for one test into a directory of their own.
class Scratch : public pattern_test::Scratch {
public:
    Scratch() : pattern_test::Scratch("kestrel_layouts2_") {}
};

// Ten-per-record F8.0 values, as the DMC layout writes them.
std::string f8_records(const std::vector<int>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char field[16];
        std::snprintf(field, sizeof field, "%7d.", v[i]);
        s += field;
        if (i % 10 == 9 || i + 1 == v.size()) s += '\n';
    }
    return s;
}

}  // namespace

TEST(PatternLayouts2, FixturesMatchIndependentValues) {
    struct Case {
        const char* file;
        const char* format;
        const char* expected;
        bool constant_step;
    };
    const Case cases[] = {
        {"gsas_std.gsa", "GSAS", "gsas_std.gsa", false},
        {"gsas_tof.gsa", "GSASTOF2", "gsas_tof.gsa.bank2", false},
        {"gsas_tof.gsa", "GSASTOF", "gsas_tof.gsa.bank1", false},
        {"gsas_alt.gsa", "GSAS", "gsas_alt.gsa", false},
        {"k7r.dat", "K8H", "k7r.dat", true},
        {"old_k7r.dat", "OLDK7R", "old_k7r.dat", true},
        {"nls.dat", "NLS", "nls.dat", true},
        {"k5m.dat", "K4T", "k5m.dat", true},
        {"m3x.dat", "M3X", "m3x.dat", true},
        {"dmc.dat", "HRPT", "dmc.dat", true},
        {"dmc_sigma.dat", "DMC", "dmc_sigma.dat", true},
        {"timevar.dat", "TIMEVARIABLE", "timevar.dat", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " as " + c.format);
        Diffraction_Pattern p;
        Import_Pattern_File(data_dir + c.file, p, c.format);
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        const std::vector<Point> want = expected_points(c.expected);
        ASSERT_FALSE(want.empty());
        ASSERT_EQ(p.npts, static_cast<int>(want.size()));
        ASSERT_EQ(p.x.size(), want.size());
        ASSERT_EQ(p.sigma.size(), want.size());
        double ymin = want[0].y, ymax = want[0].y;
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE("point " + std::to_string(i + 1));
            EXPECT_NEAR(p.x[i], want[i].x, 2e-6 * std::max(1.0, std::fabs(want[i].x)));
            EXPECT_NEAR(p.y[i], want[i].y, 2e-6 * std::max(1.0, std::fabs(want[i].y)));
            EXPECT_NEAR(p.sigma[i], want[i].sigma, 2e-6 * std::max(1.0, std::fabs(want[i].sigma)));
            ymin = std::min(ymin, want[i].y);
            ymax = std::max(ymax, want[i].y);
        }
        EXPECT_NEAR(p.ymin, ymin, 1e-6 * std::max(1.0, std::fabs(ymin)));
        EXPECT_NEAR(p.ymax, ymax, 1e-6 * std::max(1.0, std::fabs(ymax)));
        if (c.constant_step) EXPECT_TRUE(p.constant_step);
        EXPECT_TRUE(p.sigma_is_variance);
    }
}

TEST(PatternLayouts2, HeaderFields) {
    // GSAS constant wavelength: start 1000 and step 2 centidegrees, 25 points.
    Diffraction_Pattern g;
    Import_Pattern_File(data_dir + "gsas_std.gsa", g, "GSAS");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(text(g.title), "GSAS STD test pattern");
    EXPECT_FLOAT_EQ(g.xmin, 10.0f);
    EXPECT_FLOAT_EQ(g.step, 0.02f);
    // 10 + 0.02 * 24
    EXPECT_NEAR(g.xmax, 10.48f, 1e-5);
    EXPECT_TRUE(g.constant_step);
    EXPECT_EQ(text(g.radiation_kind), "constant_wavelength");
    // Time of flight keeps the coefficients undivided; ALT RALF is no
    // constant step and its range ends at the last point kept.
    Diffraction_Pattern t;
    Import_Pattern_File(data_dir + "gsas_tof.gsa", t, "GSASTOF2");
    EXPECT_FLOAT_EQ(t.xmin, 8000.0f);
    EXPECT_FLOAT_EQ(t.step, 3.0f);
    EXPECT_EQ(text(t.scat_var), "TOF");
    Diffraction_Pattern a;
    Import_Pattern_File(data_dir + "gsas_alt.gsa", a, "GSAS");
    EXPECT_FALSE(a.constant_step);
    // 32000 / 32 and 64 / 32
    EXPECT_FLOAT_EQ(a.xmin, 1000.0f);
    EXPECT_FLOAT_EQ(a.step, 2.0f);
    EXPECT_FLOAT_EQ(a.xmax, a.x[7]);

    // K7R: 60 points written before the end record, the last ten dropped;
    // 5 + 0.5 * 49 = 29.5.
    Diffraction_Pattern k;
    Import_Pattern_File(data_dir + "k7r.dat", k, "K7R");
    EXPECT_EQ(text(k.title), "K7R test title");
    EXPECT_FLOAT_EQ(k.monitor, 2000.0f);
    EXPECT_FLOAT_EQ(k.xmax, 29.5f);
    Diffraction_Pattern o;
    Import_Pattern_File(data_dir + "old_k7r.dat", o, "K7ROLD");
    EXPECT_EQ(text(o.title), " No title: data format -> old K7R");
    EXPECT_FLOAT_EQ(o.xmax, 15.0f);

    // K5M: title = lines 2 and 3, 10000 in F8.3 is 10.000, temperatures from
    // their F9.3 columns.
    Diffraction_Pattern m;
    Import_Pattern_File(data_dir + "k5m.dat", m, "K5M");
    EXPECT_EQ(text(m.title), "K5M title part A part B");
    EXPECT_FLOAT_EQ(m.monitor, 123456.0f);
    EXPECT_FLOAT_EQ(m.xmin, 10.0f);
    EXPECT_FLOAT_EQ(m.setpoint_temperature, 295.0f);
    EXPECT_FLOAT_EQ(m.sample_temperature, 290.5f);
    // 10 + 0.1 * 22
    EXPECT_NEAR(m.xmax, 12.2f, 1e-5);

    Diffraction_Pattern x;
    Import_Pattern_File(data_dir + "m3x.dat", x, "M3X");
    EXPECT_EQ(text(x.title), "M3X title");
    EXPECT_FLOAT_EQ(x.monitor, 2000.0f);
    EXPECT_FLOAT_EQ(x.sample_temperature, 290.0f);
    EXPECT_FLOAT_EQ(x.setpoint_temperature, 295.0f);
    EXPECT_FLOAT_EQ(x.xmax, 22.8f);

    Diffraction_Pattern n;
    Import_Pattern_File(data_dir + "nls.dat", n, "NLS");
    EXPECT_EQ(text(n.title), "! NLS test title");
}

TEST(PatternLayouts2, EdgeCases) {
    Scratch dir;
    // GSAS: TOF3 skips banks 1 and 2; a blank or a letter after TOF reads
    // bank 1; the type "esd" in lower case reads nothing.
    const std::string banks = dir.write("b.gsa", "t\nBANK 1 2 1 CONST 10 1 0 0 STD\n       1       2\n"
                                                  "BANK 2 2 1 CONST 20 1 0 0 STD\n       3       4\n"
                                                  "BANK 3 2 1 CONST 30 1 0 0 STD\n       5       6\n");
    const struct {
        const char* tof;
        float first_y;
    } bank_cases[] = {{"TOF3", 5.0f}, {"TOF ", 1.0f}, {"TOFx", 1.0f}, {"TOF", 1.0f}};
    for (const auto& c : bank_cases) {
        SCOPED_TRACE(c.tof);
        Diffraction_Pattern p;
        const int unit = 77;
        ASSERT_EQ(core::unit_open(unit, banks, core::Open_Status::Old, core::Open_Action::Read), 0);
        Import_Gsas_Layout(unit, p, std::string_view(c.tof));
        core::unit_close(unit);
        ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
        EXPECT_FLOAT_EQ(p.y[0], c.first_y);
    }
    Diffraction_Pattern lower;
    Import_Pattern_File(dir.write("l.gsa", "t\nBANK 1 3 1 CONST 10 1 0 0 esd\n       1       2       3\n"), lower,
                        "GSAS");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(lower.npts, 3);
    EXPECT_EQ(lower.y[0], 0.0f);
    // Short STD data keep zeros for the channels not in the file, and a next
    // BANK line ends the block.
    Diffraction_Pattern shortd;
    Import_Pattern_File(dir.write("s.gsa", "t\nBANK 1 5 1 CONST 1000 2 0 0 STD\n 2   100 0    30\nBANK 2\n"), shortd,
                        "GSAS");
    ASSERT_FALSE(Pattern_Error());
    EXPECT_EQ(shortd.npts, 5);
    // 100 counts over 2 cells; 30 over a count of 0 taken as 1
    EXPECT_FLOAT_EQ(shortd.sigma[0], 50.0f);
    EXPECT_FLOAT_EQ(shortd.sigma[1], 30.0f);
    EXPECT_EQ(shortd.y[2], 0.0f);

    // K7R with a reference monitor below 1: variance |y|; step 0.05 gives a
    // capacity of 3600, a short file of two records and the end record 10.
    std::string k7r = "t\n" + std::string(16, ' ') + "   0.050\n  10.000\n   5000.     0.5\n";
    for (int r = 0; r < 2; ++r) k7r += " 2   400 0   -50 1    10 1    10 1    10 1    10 1    10 1    10 1    10 1    10\n";
    k7r += " 1 -1000\n";
    Diffraction_Pattern k;
    Import_Pattern_File(dir.write("k.dat", k7r), k, "K7R");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(k.npts, 10);
    EXPECT_EQ(k.x.size(), 10u);
    // 400 / 2 cells, |-50| / 1 (count 0 taken as 1), no normalisation
    EXPECT_FLOAT_EQ(k.sigma[0], 200.0f);
    EXPECT_FLOAT_EQ(k.sigma[1], 50.0f);

    // NLS whose first line holds the range: the title is that line.
    Diffraction_Pattern nls;
    Import_Pattern_File(dir.write("n.dat", "1.0 1.0 20.0\n" + std::string(80, ' ') + "\n" + std::string(80, ' ') + "\n"),
                        nls, "NLS");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(text(nls.title), "1.0 1.0 20.0");
    EXPECT_EQ(nls.npts, 20);

    // DMC: 10 .. 10.95 step 0.05 is 20 points; a file that ends in the
    // intensities keeps zeros; a negative intensity without sigmas has the
    // variance |y|.
    std::vector<int> five = {4, -9, 16, 25, 36};
    Diffraction_Pattern d;
    Import_Pattern_File(dir.write("d.dat", "t\n2\n10 0.05 10.95\n" + f8_records(five)), d, "DMC");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_EQ(d.npts, 20);
    EXPECT_FLOAT_EQ(d.sigma[1], 9.0f);
    EXPECT_EQ(d.y[10], 0.0f);
    EXPECT_EQ(d.sigma[10], 0.0f);

    // Time-variable: times 1, 1, 2 (mean 4/3) and counts 30, 30, 60 give 40.
    Diffraction_Pattern tv;
    Import_Pattern_File(dir.write("t.dat", "t\n2\n3\n4\n1 1 3\n     1        30     1        30     2        60\n"), tv,
                        "TIMEVARIABLE");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    ASSERT_EQ(tv.npts, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(tv.y[i], 40.0f, 1e-4);
        EXPECT_NEAR(tv.sigma[i], 40.0f, 1e-4);
    }

    // M3X: a given sigma of 0.0005 (square 2.5E-7) is variance 1; monitor 1
    // gives f = 1.
    Diffraction_Pattern m1, m2;
    Import_Pattern_File(dir.write("m1.dat", "t\n2\n3\n2 0 0 1 5 5\n1 1 2\n10 20\n0.0005 3\n"), m1, "M3X");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_FLOAT_EQ(m1.sigma[0], 1.0f);
    EXPECT_FLOAT_EQ(m1.sigma[1], 9.0f);
    Import_Pattern_File(dir.write("m2.dat", "t\n2\n3\n2 0 0 0 2000 1\n1 1 2\n10 -20\n"), m2, "M3X");
    ASSERT_FALSE(Pattern_Error()) << Pattern_Error_Message();
    EXPECT_FLOAT_EQ(m2.sigma[0], 10.0f);
    EXPECT_FLOAT_EQ(m2.sigma[1], 20.0f);
}

TEST(PatternLayouts2, MalformedFilesReportFileLineAndMessage) {
    Scratch dir;
    const std::string k5m_head = "l1\nl2\nl3\n" + std::string(23, ' ') + "   10000" + std::string(45, ' ') + "    0.100\n";
    const std::string pair_line = " 1   100 1   200\n";
    std::string dmc_intensities;
    for (int r = 0; r < 2; ++r)
        dmc_intensities += "      1.      2.      3.      4.      5.      6.      7.      8.      9.     10.\n";
    struct Case {
        const char* name;
        const char* format;
        std::string content;
        const char* message;
        int line;
    };
    const Case cases[] = {
        {"gsas_nobank.gsa", "GSAS", "t\n1\n2\n3\n4\n5\n6\nBANK 1 1 1 CONST 0 1 0 0 STD\n",
         " => Error in the input GSAS-file: BANK not found!", 7},
        {"gsas_empty.gsa", "GSAS", "", " => Error in the input GSAS-file: BANK not found!", 0},
        {"gsas_bank5.gsa", "GSASTOF5", "t\nBANK 1 1 1 CONST 0 1 0 0 STD\n       1\n",
         " Error in Intensity file, BANK number:  5 not found!", 3},
        {"gsas_nchan.gsa", "GSAS", "t\nBANK 1 0 1 CONST 0 1 0 0 STD\n",
         " Error in Intensity file, check your instr parameter!", 2},
        // A channel count no bank holds is refused before anything is sized.
        {"gsas_huge.gsa", "GSAS", "t\nBANK 1 2000000000 1 CONST 0 1 0 0 STD\n",
         " Error in Intensity file, check your instr parameter!", 2},
        {"gsas_bintyp.gsa", "GSAS", "t\nBANK 1 2 1 LOG6 0 1 0 0 STD\n",
         " => Only BINTYP=CONST is allowed for ESD data", 2},
        {"gsas_alt.gsa", "GSAS", "t\nBANK 1 2 1 LOG6 0 1 0 0 ALT\n",
         " =>  Only BINTYP=RALF or CONST is allowed for ALT data", 2},
        {"k7r_step0.dat", "K7R", "t\n" + std::string(16, ' ') + "   0.000\n  10.000\n   100.   100.\n",
         " Error in Intensity file, Number of points negative or zero!", 4},
        {"k7r_tiny.dat", "K7R", "t\n" + std::string(16, ' ') + "  1.E-20\n  10.000\n   100.   100.\n",
         " Error in Intensity file, Number of points negative or zero!", 4},
        {"k7r_letter.dat", "K7R", "t\n" + std::string(16, ' ') + "   0.500\n  10.000\n   100.   100.\n 1   1x0\n",
         " Error in Intensity file, check your instr parameter!", 5},
        {"k7r_eof.dat", "K7R", "t\n" + std::string(16, ' ') + "   0.500\n",
         " Error in Intensity file, check your instr parameter!", 2},
        {"oldk7r_neg.dat", "OLDK7R", "10 0.1 5\n", " Error in Intensity file, Number of points negative or zero!", 1},
        // 25 points need three records; blank fields of a short record read 0.
        {"oldk7r_short.dat", "OLDK7R", "10 1 34\n 1   100\n", " Error in Intensity file, check your instr parameter!", 2},
        {"nls_range.dat", "NLS", "! t\n! c\n", " Error in  Intensity file, check your instr parameter!", 2},
        // The range line of these two layouts is one line: a line short of
        // its end is refused with its line, not completed from the data.
        {"oldk7r_range.dat", "OLDK7R", "10.0 0.25\n15   131 2   657 2   436 1   354 2   222\n",
         " Error in Intensity file, check your instr parameter!", 1},
        {"nls_two.dat", "NLS", "!t\n1 1\n     20.      1.\n      1.      1.\n",
         " Error in  Intensity file, check your instr parameter!", 2},
        {"nls_y.dat", "NLS", "!t\n1 1 20\n      1.      x.\n",
         " Error in (NLS) Intensity file, check your instr parameter!1", 3},
        {"nls_s.dat", "NLS", "!t\n1 1 20\n      1.\n",
         " Error in (NLS) Intensity file, check your instr parameter!2", 3},
        {"k5m_title.dat", "K5M", "l1\nl2\n", " Error in  Intensity file, check your instr parameter!", 2},
        {"k5m_zero.dat", "K5M", k5m_head + "   0\n", " Error in Intensity file, Number of points negative or zero!", 5},
        // All pairs read but nothing after them.
        {"k5m_last.dat", "K5M", k5m_head + "   2\n" + pair_line, " Error in Intensity file, check your instr parameter!", 6},
        {"k5m_pairs.dat", "K5M", k5m_head + "   2\n 1   100 a   200\n", " Error in  Intensity file, check your instr parameter!", 6},
        {"m3x_count.dat", "M3X", "t\n2\n3\n0 0 0 0 1 1\n", " Error in Intensity file, Number of points negative or zero!", 4},
        {"m3x_comments.dat", "M3X", "t\n2\n3\n ! only comments\n", " Error in Intensity file, check your instr parameter! ", 4},
        {"m3x_real.dat", "M3X", "t\n2\n3\n2.5 0 0 0 1 1\n", " Error in Intensity file, check your instr parameter! ", 4},
        {"m3x_huge.dat", "M3X", "t\n2\n3\n2000000000 0 0 0 1 1\n", " Error in Intensity file, check your instr parameter! ", 4},
        {"m3x_y.dat", "M3X", "t\n2\n3\n3 0 0 0 1 1\n1 1 3\n1 2\n", " Error in Intensity file, check your instr parameter! ", 6},
        {"dmc_first.dat", "DMC", "", " Error in Intensity file (first line), check your instr parameter!", 0},
        {"dmc_second.dat", "DMC", "t\n", " Error in Intensity file (second line), check your instr parameter!", 1},
        {"dmc_range.dat", "DMC", "t\n2\n10 x 20\n",
         " Error reading 2theta_min,step,2theta_max (third line), check your instr parameter!", 3},
        {"dmc_few.dat", "DMC", "t\n2\n10 0.05 10.9\n", " Number of points too low! check your instr parameter!", 3},
        {"dmc_step0.dat", "DMC", "t\n2\n10 0 20\n",
         " Error reading 2theta_min,step,2theta_max (third line), check your instr parameter!", 3},
        {"dmc_letter.dat", "DMC", "t\n2\n1 1 20\n      1.      A.\n",
         " Error in Intensity file (intensities), check your instr parameter!", 4},
        // A blank line after the intensities opens a sigma block that the
        // file does not hold.
        {"dmc_blank.dat", "DMC", "t\n2\n1 1 20\n" + dmc_intensities + "\n",
         " Error in Intensity file (sigmas), check your instr parameter!", 6},
        {"tv_lines.dat", "TIMEVARIABLE", "t\n2\n3\n", " Error in  Intensity file, check your instr parameter!", 3},
        {"tv_count.dat", "TIMEVARIABLE", "t\n2\n3\n4\n10 1 5\n", " Error in  Intensity file, check your instr parameter!", 5},
        {"tv_pairs.dat", "TIMEVARIABLE", "t\n2\n3\n4\n1 1 2\n     1        3x\n",
         " Error in  Intensity file, check your instr parameter!", 6},
        {"tv_zero.dat", "TIMEVARIABLE", "t\n2\n3\n4\n1 1 2\n     1        30     0        30\n", " Zero time in *.DAT ", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Diffraction_Pattern p;
        Import_Pattern_File(dir.write(c.name, c.content), p, c.format);
        EXPECT_TRUE(Pattern_Error());
        EXPECT_EQ(Pattern_Error_Message(), c.message);
        EXPECT_EQ(Pattern_Error_File(), c.name);
        EXPECT_EQ(Pattern_Error_Line(), c.line);
        // No arrays beyond the points the record claims.
        if (p.x_allocated) EXPECT_EQ(p.x.size(), static_cast<std::size_t>(p.npts));
    }
}
