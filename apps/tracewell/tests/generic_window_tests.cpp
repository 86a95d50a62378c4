// SPDX-License-Identifier: GPL-3.0-or-later
// The generic graphics window's routines in the process: the ".gdf" reader
// on the fixtures of each plot type (the sets equal the file's numbers),
// each drawing's record against those numbers, every message of the two
// readers and of the window reached from a small file, the 41st curve of
// dialog 175 refused, and the bad files refused: more than 40 blocks or
// sectors, counts naming lines past the end of the file, negative counts,
// a block cut short, and a redraw after a failed read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/gdf_reader.hpp"
#include "files/generic_data.hpp"
#include "files/seq_reader.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/pg.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/generic_plots.hpp"
#include "plot/preferences.hpp"
#include "shell/generic_window.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

const fs::path data = fs::path(TRACEWELL_DATA) / "generic";

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> v;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t nl = text.find('\n', at);
        v.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl - at));
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (!v.empty() && v.back().empty()) v.pop_back();
    return v;
}

// A fresh description, as the window's opening leaves it.
void fresh() {
    Initialise_Generic_Graph_Data();
    Generic_Graph().File_Lines.clear();
    Resize_Generic_Arrays(0, 0);
    Release_Sequence_Data();
}

std::string read_gdf(const std::string& text) {
    fresh();
    return Read_Gdf_Lines(split(text));
}

std::string read_seq(const std::string& text) {
    fresh();
    return Read_Seq_Lines(split(text));
}

class Generic_Plot : public ::testing::Test {
  protected:
    void SetUp() override {
        gui::Gui_Start_Headless("");
        Set_Default_Preferences();
        bitmap = gui::WBitmapCreate(1000, 600);
        gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
        fresh();
    }
    void TearDown() override { gui::Gui_End(); }
    std::vector<gui::Gr_Primitive> tagged(std::string_view tag) const {
        std::vector<gui::Gr_Primitive> out;
        for (const auto& p : gui::Gr_Display_List(gui::Gr_Select_Bitmap, bitmap))
            if (p.tag == tag) out.push_back(p);
        return out;
    }
    void read(const char* name) {
        int status = 1;
        Read_Gdf_File((data / name).string(), status);
        ASSERT_EQ(status, 0) << name;
        ASSERT_TRUE(Generic_Graph().Drawable);
    }
    int bitmap = 0;
};

// The file's numbers, read back by hand from the fixture (float, as GETNUM
// reads them).
TEST_F(Generic_Plot, PolylineFileGivesItsSetsWithOptionsAndIsDrawnAsThem) {
    read("polyline.gdf");
    const Generic_Graph_Data& g = Generic_Graph();
    EXPECT_EQ(g.Title, "Lattice parameter against temperature");
    EXPECT_EQ(g.X_Legend, "T (K)");
    EXPECT_EQ(g.Y_Legend, "a (A)");
    EXPECT_EQ(g.Plot_Type, "polyl");
    EXPECT_EQ(g.Number_Of_Sets, 2);
    EXPECT_EQ(g.Rows, 4);
    EXPECT_EQ(g.Points[0], 3);
    EXPECT_EQ(g.Points[1], 4);
    EXPECT_EQ(g.Labels[0], "Sample 1");
    EXPECT_EQ(g.Labels[1], "Sample 2");
    EXPECT_TRUE(g.Error_Bar[0] && g.Legend[0] && !g.Marker[0]);
    EXPECT_TRUE(g.Marker[1] && !g.Scatter[1] && !g.Error_Bar[1]);
    Plot_Gen_XY();
    const auto lines = tagged("pg_data");
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<double> x1{10, 100, 200}, y1{5.4312, 5.4330, 5.4365};
    const std::vector<double> x2{10, 80, 150, 300}, y2{5.4290, 5.4301, 5.4322, 5.4390};
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (std::abs(a[i] - b[i]) > 1e-6 * std::max(1.0, std::abs(b[i]))) return false;
        return true;
    };
    EXPECT_TRUE(same(lines[0].ux, x1));
    EXPECT_TRUE(same(lines[0].uy, y1));
    EXPECT_TRUE(same(lines[1].ux, x2));
    EXPECT_TRUE(same(lines[1].uy, y2));
    // Error bars of full length e: 5.4312 -+ 0.0002 ...
    const auto bars = tagged("pg_error_bar");
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0].uy[0], 5.4310, 1e-6);
    EXPECT_NEAR(bars[0].uy[1], 5.4314, 1e-6);
    // Set 2's markers (profile-line entry 2's marker type).
    ASSERT_EQ(tagged("pg_marker").size(), 1u);
    EXPECT_EQ(tagged("pg_marker")[0].ux, x2);
    // y limits widened by the largest |e| of all sets: 5.4290 - 0.0008 and
    // 5.4390 + 0.0008.
    const Generic_Limits l = Generic_XY_Limits();
    EXPECT_NEAR(l.y_min, 5.4282, 1e-6);
    EXPECT_NEAR(l.y_max, 5.4398, 1e-6);
    // The key lists both sets although only the first asked for it.
    std::vector<std::string> keys;
    for (const auto& t : tagged("pg_key_text")) keys.push_back(t.text);
    EXPECT_EQ(keys, (std::vector<std::string>{"Sample 1", "Sample 2"}));
}

TEST_F(Generic_Plot, ScatterSetsAreMarkersOnly) {
    read("scatter.gdf");
    const Generic_Graph_Data& g = Generic_Graph();
    EXPECT_EQ(g.Plot_Type, "scatt");
    EXPECT_TRUE(g.Scatter[0] && g.Marker[0] && g.Scatter[1] && g.Marker[1]);
    Plot_Gen_XY();
    EXPECT_TRUE(tagged("pg_data").empty());
    const auto m = tagged("pg_marker");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].ux, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(m[0].uy, (std::vector<double>{2, 4, 9}));
    EXPECT_EQ(m[1].ux, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(m[1].uy, (std::vector<double>{-1, -3}));
}

// Four rows (the longer set); the shorter set's zero fill counts for the
// limits: x 0..3, y from min(0, -2) to 7. Bars of set 1 in the left halves
// of slices 0.75 wide, set 2 in the right halves.
TEST_F(Generic_Plot, HistogramBarsHoldTheValuesOverEqualSlices) {
    read("histogram.gdf");
    EXPECT_EQ(Generic_Graph().Plot_Type, "histo");
    const Generic_Limits l = Generic_Histogram_Limits();
    EXPECT_DOUBLE_EQ(l.x_min, 0);
    EXPECT_DOUBLE_EQ(l.x_max, 3);
    EXPECT_DOUBLE_EQ(l.y_min, -2);
    EXPECT_DOUBLE_EQ(l.y_max, 7);
    Plot_Gen_Histogram();
    std::vector<gui::Gr_Primitive> solid;
    for (const auto& b : tagged("pg_bar"))
        if (b.fill == gui::Gr_Solid) solid.push_back(b);
    ASSERT_EQ(solid.size(), 8u);
    const double y[8] = {3, 7, -2, 5, 1, 2, 3, 0};
    for (int i = 0; i < 8; ++i) {
        const auto& b = solid[static_cast<std::size_t>(i)];
        const int set = i / 4, row = i % 4;
        EXPECT_DOUBLE_EQ(b.uy[1], y[i]) << i;
        EXPECT_NEAR(b.ux[0], 0.75 * row + 0.375 * set, 1e-12) << i;
        EXPECT_NEAR(b.ux[1] - b.ux[0], 0.375, 1e-12) << i;
    }
}

// Radius X, angle Y in degrees: (1, 0) -> (1, 0); (2, 90) -> (0, 2);
// (1.5, 180) -> (-1.5, 0); (0.5, 270) -> (0, -0.5).
TEST_F(Generic_Plot, PolarMarkersStandAtRadiusXAndAngleY) {
    read("polar.gdf");
    EXPECT_DOUBLE_EQ(Generic_Polar_Radius(), 2.0);
    Plot_Gen_Polar();
    const auto m = tagged("pg_data");
    ASSERT_EQ(m.size(), 1u);
    const double x[4] = {1, 0, -1.5, 0}, y[4] = {0, 2, 0, -0.5};
    ASSERT_EQ(m[0].ux.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(m[0].ux[i], x[i], 1e-6) << i;
        EXPECT_NEAR(m[0].uy[i], y[i], 1e-6) << i;
    }
}

// 50, 30, 20 of 100: the labels carry the percentages (F5.1), the sectors
// 180, 108 and 72 degrees from 90 clockwise.
TEST_F(Generic_Plot, PieSectorsAreTheSharesWithTheirLabels) {
    read("pie.gdf");
    const Generic_Graph_Data& g = Generic_Graph();
    EXPECT_EQ(g.Plot_Type, "piech");
    EXPECT_EQ(g.Labels[0], "Quartz");
    EXPECT_EQ(g.Labels[2], "Halite");
    Plot_Gen_Piechart();
    std::vector<std::string> texts;
    for (const auto& t : tagged("pg_sector_text")) texts.push_back(t.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Quartz  50.0%", "Calcite  30.0%", "Halite  20.0%"}));
    std::vector<gui::Gr_Primitive> fills;
    for (const auto& s : tagged("pg_sector"))
        if (s.fill == gui::Gr_Solid) fills.push_back(s);
    ASSERT_EQ(fills.size(), 3u);
    const double ends[3] = {-90, -198 + 360, 90 - 360 + 360};  // end angles of the arcs, degrees
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& p = fills[i];
        double a = std::atan2(p.uy.back(), p.ux.back()) * 180 / 3.14159265358979323846;
        if (a < -180 + 1e-9) a += 360;
        double want = ends[i];
        if (want > 180) want -= 360;
        EXPECT_NEAR(a, want, 1e-6) << i;
    }
}

// Every message of the ".gdf" reader, from the smallest file that gives it.
TEST(Gdf_Reader, EveryMessageOfTheReader) {
    gui::Gui_Start_Headless("");
    const std::string ok_block = "{/ a\nN_POINTS 1\n1 2\n/}\n";
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"no line", "", Gdf_No_Lines},
        {"no N_PLOTS", ok_block, Gdf_Bad_Plot_Count},
        {"two numbers", "N_PLOTS 1 2\n" + ok_block, Gdf_Bad_Plot_Count},
        {"zero plots", "N_PLOTS 0\n" + ok_block, Gdf_Zero_Plots},
        {"more blocks", "N_PLOTS 1\n" + ok_block + ok_block, Gdf_Incompatible_Blocks},
        {"unclosed", "N_PLOTS 2\n" + ok_block + "{/ b\nN_POINTS 1\n1 2\n", Gdf_Incompatible_Blocks},
        {"no points", "N_PLOTS 1\n{/ a\nN_POINTS 0\n/}\n", Gdf_No_Points},
        {"points missing", "N_PLOTS 2\n" + ok_block + "{/ b\n1 2\n/}\n", Gdf_Bad_Point_Count},
        // A data line that does not read is named by its line.
        {"not a number", "N_PLOTS 1\n{/ a\nN_POINTS 1\nx 2\n/}\n", "Error reading data! (line 4)"},
        {"closing line as data", "N_PLOTS 1\n{/ a\nN_POINTS 2\n1 2\n/}\n", "Error reading data! (line 5)"},
        {"pie without a value", "N_PLOTS 1\nPLOT_TYPE piechart\n{/ a\nN_POINTS 1\n1 x Quartz\n/}\n",
         "Error reading data! (line 5)"},
        // y or its error written as a number that does not read, or beyond a real.
        {"y does not read", "N_PLOTS 1\n{/ a\nN_POINTS 1\n10.0 5.4x run-a\n/}\n", "Error reading data! (line 4)"},
        {"error does not read", "N_PLOTS 1\n{/ a\nN_POINTS 1\n10.0 5.4 1.2.3\n/}\n", "Error reading data! (line 4)"},
        {"y beyond a real", "N_PLOTS 1\n{/ a\nN_POINTS 1\n10.0 1e50\n/}\n", "Error reading data! (line 4)"},
        // Faults: a count far past the end of the file (no array of that
        // size is made), a negative count, a 41st block, more sectors than
        // the 40 labels.
        {"count past the end", "N_PLOTS 1\n{/ a\nN_POINTS 2000000000\n1 2\n/}\n", Gdf_Bad_Data},
        {"negative count", "N_PLOTS 2\n" + ok_block + "{/ b\nN_POINTS -3\n/}\n", Gdf_Bad_Point_Count},
        // Extreme counts: refused as what they are, never wrapped round.
        {"plots 2147483647", "N_PLOTS 2147483647\n" + ok_block, Gdf_Incompatible_Blocks},
        {"plots -2147483647", "N_PLOTS -2147483647\n" + ok_block, Gdf_Zero_Plots},
        {"plots -2147483648", "N_PLOTS -2147483648\n" + ok_block, Gdf_Zero_Plots},
        {"points 2147483647", "N_PLOTS 1\n{/ a\nN_POINTS 2147483647\n1 2\n/}\n", Gdf_Bad_Data},
        {"points -2147483648", "N_PLOTS 2\n" + ok_block + "{/ b\nN_POINTS -2147483648\n/}\n", Gdf_Bad_Point_Count},
        {"points -2147483647", "N_PLOTS 2\n" + ok_block + "{/ b\nN_POINTS -2147483647\n/}\n", Gdf_Bad_Point_Count},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_gdf(c.text), c.message);
        EXPECT_FALSE(Generic_Graph().Drawable);
    }
    std::string blocks41 = "N_PLOTS 41\n", blocks40 = "N_PLOTS 40\n", pie41 = "N_PLOTS 1\nPLOT_TYPE piech\n{/ p\nN_POINTS 41\n";
    for (int k = 0; k < 41; ++k) {
        blocks41 += ok_block;
        pie41 += std::to_string(k) + " 1 s" + std::to_string(k) + "\n";
    }
    for (int k = 0; k < 40; ++k) blocks40 += ok_block;
    pie41 += "/}\n";
    EXPECT_EQ(read_gdf(blocks41), Gdf_Incompatible_Blocks);
    EXPECT_EQ(read_gdf(blocks40 + ok_block), Gdf_Incompatible_Blocks);  // N_PLOTS 40, 41 blocks
    EXPECT_EQ(read_gdf(pie41), Gdf_Bad_Point_Count);
    EXPECT_EQ(read_gdf(blocks40), "");
    EXPECT_EQ(Generic_Graph().Number_Of_Sets, 40);
    // A "/}" before any block closes nothing; an indented option word is no
    // option; a set of x alone gets y = e = 0.
    EXPECT_EQ(read_gdf("/}\nN_PLOTS 1\n{/ a\nN_POINTS 1\n7\n legend\n/}\n"), "");
    EXPECT_FALSE(Generic_Graph().Legend[0]);
    EXPECT_DOUBLE_EQ(Generic_Graph().x(1, 1), 7);
    EXPECT_DOUBLE_EQ(Generic_Graph().y(1, 1), 0);
    // A note after the numbers is passed over: after x and y as after x, y
    // and the error; the set name written straight after "{/" is kept.
    EXPECT_EQ(read_gdf("N_PLOTS 1\n{/Sample1\nN_POINTS 3\n10.0 5.4312 run-a\n20 5.5 0.1 run-b\n30 ! x only\n/}\n"),
              "");
    EXPECT_EQ(Generic_Graph().Labels[0], "Sample1");
    EXPECT_EQ(Generic_Graph().Points[0], 3);
    EXPECT_DOUBLE_EQ(Generic_Graph().y(1, 1), 5.4312f);
    EXPECT_DOUBLE_EQ(Generic_Graph().e(1, 1), 0);
    EXPECT_DOUBLE_EQ(Generic_Graph().e(2, 1), 0.1f);
    EXPECT_DOUBLE_EQ(Generic_Graph().x(3, 1), 30);
    EXPECT_EQ(read_gdf("N_PLOTS 1\n{/  Sample 1\nN_POINTS 1\n1 2\n/}\n"), "");
    EXPECT_EQ(Generic_Graph().Labels[0], "Sample 1");
    // The file's own box.
    kestrel::testing::Scratch_Dir dir("gdf_messages");
    std::ofstream(dir.file("empty.gdf"));
    int status = 0;
    Read_Gdf_File(dir.file("empty.gdf"), status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(gui::Headless_Record().back().find("\"text\":\"No lines could be read\"") != std::string::npos, true);
    std::ofstream(dir.file("bad.gdf")) << "N_PLOTS 1\n{/ a\nN_POINTS 1\nx 2\n/}\n";
    Read_Gdf_File(dir.file("bad.gdf"), status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(gui::Headless_Record().back().find("Error reading data! (line 4 of " + dir.file("bad.gdf") + ")"),
              std::string::npos)
        << gui::Headless_Record().back();
    gui::Gui_End();
}

// The sequence file of one refinement as the engine writes it, with one
// phase and n parameters.
std::string seq_block(int sequence, int n, double cell) {
    std::string t = "NEW_REFINEMENT       series" + std::to_string(sequence) + "\n";
    t += "NUMPAR " + std::string(n < 10 ? "    " : "   ") + std::to_string(n) + "\n";
    t += "N_PATT     1\nNPHASE     1\n";
    t += "PARVAL     " + std::to_string(sequence) + "    300.0000        1\n";
    t += "GLOBAL_CHI_2      0.104103E+01\n";
    t += "     1         R_Bragg(%):    0.66615939E+00    0.35340956E+00\n";
    t += "     1   Unit_Cell_Volume:    0.16001431E+03    0.11302496E-02\n";
    t += "     1    Weight_Fraction:    0.10000000E+03    0.53963637E+00\n";
    for (int b = 1; b <= n; ++b)
        t += "    " + std::to_string(b % 10) + "     Cell_A_ph1_pat" + std::to_string(b) + "    " +
             std::to_string(cell + b) + "    0.22E-04\n";
    return t;
}

TEST(Seq_Reader, QuantitiesAndValuesOfEachBlock) {
    ASSERT_EQ(read_seq(seq_block(1, 2, 5.429) + seq_block(2, 2, 5.431) + seq_block(3, 2, 5.433)), "");
    const Sequence_Data& s = Sequence();
    EXPECT_EQ(s.Block_Count, 3);
    EXPECT_EQ(s.Quantity_Count, 7);
    EXPECT_EQ(s.Quantity_Names, (std::vector<std::string>{"Temperature", "Global Chi**2", "R_Bragg(%)",
                                                           "Unit_Cell_Volume", "Weight_Fraction",
                                                           "Cell_A_ph1_pat1", "Cell_A_ph1_pat2"}));
    EXPECT_EQ(Generic_Graph().Title, "series1");
    double v = 0, sg = 0;
    Sequence_Value(2, 1, v, sg);
    EXPECT_DOUBLE_EQ(v, 300.0);
    EXPECT_DOUBLE_EQ(sg, 0.0);
    Sequence_Value(3, 6, v, sg);
    EXPECT_NEAR(v, 6.433, 1e-9);
    EXPECT_NEAR(sg, 0.22e-4, 1e-12);
    // Curves of quantities 6 and 3 against the block number (no abscissa).
    Sequence_Data& w = Sequence();
    w.X_Choice.assign(7, 0);
    w.Y_Choice = {0, 0, 1, 0, 0, 1, 0};
    w.Error_Bar_Choice = {0, 0, 0, 0, 0, 1, 0};
    Fill_Sequence_Plot("polyl");
    const Generic_Graph_Data& g = Generic_Graph();
    EXPECT_EQ(g.Number_Of_Sets, 2);
    EXPECT_EQ(g.Labels[0], "R_Bragg(%)");
    EXPECT_EQ(g.Labels[1], "Cell_A_ph1_pat1");
    EXPECT_TRUE(g.Error_Bar[1] && !g.Error_Bar[0]);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(g.x(k, 1), k);
        EXPECT_NEAR(g.y(k, 2), 5.429 + 0.002 * (k - 1) + 1, 1e-9);
    }
    EXPECT_TRUE(g.Drawable);
}

// A value the file gives as no number (a field of asterisks the refinement
// program could not fit, NaN) is drawn at 0 and said: the count and the
// first one's line, block and word.
TEST(Seq_Reader, ValuesThatDoNotReadAreDrawnAtZeroAndSaid) {
    std::string third = seq_block(3, 2, 5.433);
    third.replace(third.find("0.16001431E+03"), 14, "**************");
    std::string second = seq_block(2, 2, 5.431);
    second.replace(second.find("0.35340956E+00"), 14, "NaN");
    ASSERT_EQ(read_seq(seq_block(1, 2, 5.429) + second + third), "");
    Sequence_Data& w = Sequence();
    w.X_Choice.assign(7, 0);
    w.Y_Choice = {0, 0, 1, 1, 0, 0, 0};
    // Blocks of 11 lines (6 heading lines, 3 phase lines, 2 parameters):
    // block 2 starts at line 12, its R_Bragg line (the 7th) is line 18, and
    // its standard deviation there is the NaN.
    EXPECT_EQ(Fill_Sequence_Plot("polyl"),
              "2 values of the sequence file could not be read and are drawn at 0; the first at line 18 "
              "(block 2), \"NaN\"");
    EXPECT_EQ(Generic_Graph().y(3, 2), 0.0);
    EXPECT_NEAR(Generic_Graph().y(2, 2), 160.01431, 1e-6);
    // A file whose values all read says nothing.
    ASSERT_EQ(read_seq(seq_block(1, 2, 5.429) + seq_block(2, 2, 5.431)), "");
    Sequence().Y_Choice = {0, 0, 1, 1, 0, 0, 0};
    EXPECT_EQ(Fill_Sequence_Plot("polyl"), "");
}

// Two phases: only the first phase's three quantities are offered, and the
// parameters stand after both phases' lines (offset 3 * NPHASE).
TEST(Seq_Reader, SecondPhaseLinesAreSteppedOver) {
    const std::string text =
        "NEW_REFINEMENT two\nNUMPAR     1\nN_PATT     1\nNPHASE     2\nPARVAL     1    10.0000        1\n"
        "GLOBAL_CHI_2      0.2E+01\n"
        "     1         R_Bragg(%):    0.5E+01    0.1E+00\n"
        "     1   Unit_Cell_Volume:    0.16E+03    0.1E-02\n"
        "     1    Weight_Fraction:    0.7E+02    0.5E+00\n"
        "     2         R_Bragg(%):    0.9E+01    0.2E+00\n"
        "     2   Unit_Cell_Volume:    0.30E+03    0.2E-02\n"
        "     2    Weight_Fraction:    0.3E+02    0.5E+00\n"
        "     1     Cell_A_ph1_pat1    0.54E+01    0.1E-03\n";
    ASSERT_EQ(read_seq(text), "");
    const Sequence_Data& s = Sequence();
    EXPECT_EQ(s.Quantity_Count, 6);
    EXPECT_EQ(s.Quantity_Names[2], "R_Bragg(%)");
    EXPECT_EQ(s.Quantity_Names[5], "Cell_A_ph1_pat1");
    double v = 0, sg = 0;
    Sequence_Value(1, 3, v, sg);  // the first phase's R_Bragg
    EXPECT_DOUBLE_EQ(v, 5.0);
    EXPECT_DOUBLE_EQ(sg, 0.1);
    Sequence_Value(1, 6, v, sg);
    EXPECT_DOUBLE_EQ(v, 5.4);
    Sequence_Value(1, 2, v, sg);
    EXPECT_DOUBLE_EQ(v, 2.0);
    EXPECT_DOUBLE_EQ(sg, 0.0);
}

TEST(Seq_Reader, EveryMessageOfTheReader) {
    const std::string good = seq_block(1, 2, 5.4);
    auto without = [&](const std::string& key) {
        std::string t;
        for (const auto& l : split(good))
            if (l.find(key) == std::string::npos) t += l + "\n";
        return t;
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"no line", "", Gdf_No_Lines},
        {"no block", "NUMPAR 1\n", Seq_No_Blocks},
        {"no NUMPAR", without("NUMPAR"), Seq_Bad_Parameter_Count},
        {"negative NUMPAR", replaced("NUMPAR     2", "NUMPAR    -2"), Seq_Bad_Parameter_Count},
        {"no N_PATT", without("N_PATT"), Seq_Bad_Pattern_Count},
        {"no NPHASE", without("NPHASE"), Seq_Bad_Phase_Count},
        {"negative NPHASE", replaced("NPHASE     1", "NPHASE    -1"), Seq_Bad_Phase_Count},
        // Without GLOBAL_CHI_2 the lines after the block's first are read as
        // phase lines.
        {"no GLOBAL_CHI_2", without("GLOBAL_CHI_2"), Seq_Bad_Phase_Lines},
        {"short parameter line", replaced("    0.22E-04\n", "\n"), Seq_Bad_Parameter_Lines},
        // Faults: counts that name lines past the end of the file, and a
        // block cut short by the next one.
        {"NUMPAR past the end", replaced("NUMPAR     2", "NUMPAR  9999"), Seq_Bad_Parameter_Lines},
        {"NPHASE past the end", replaced("NPHASE     1", "NPHASE   500"), Seq_Bad_Parameter_Lines},
        {"truncated last block", good + "NEW_REFINEMENT  cut\nNUMPAR 2\nN_PATT 1\nNPHASE 1\nPARVAL 1 0 0\n",
         Seq_Bad_Parameter_Lines},
        {"block cut by the next", good.substr(0, good.rfind("    2     Cell")) + good, Seq_Bad_Parameter_Lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_seq(c.text), c.message);
    }
}

}  // namespace
}  // namespace kestrel::tracewell
