// SPDX-License-Identifier: GPL-3.0-or-later
// The generic graphics window as a user runs it: the headless program opens
// it from the File menu (40179) or the tool bar (40155), reads a ".gdf" of
// each plot type and draws its sets; refuses a file of another kind and
// draws nothing after a failed read; and follows a sequential refinement:
// kesref refines a numbered series of three simulated silicon patterns
// (engine/tests/data/refine/silicon_series*.dat, made by
// tools/engine/refine_sim/refine_sim.py series) in its sequential mode and
// writes the ".seq" that the window reads; the curves chosen in dialog 175
// by the script equal the values of each refinement's summary (".sum"),
// parsed here on its own; and the 41st curve is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/generic_data.hpp"
#include "files/seq_reader.hpp"
#include "kesref_job.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/preferences.hpp"
#include "program_run.hpp"
#include "shell/generic_window.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// The primitives of the bitmaps put on a pane, the last put first found
// by its pane id from the record.
std::vector<Drawn> plot_on(const Program_Run& r, int pane) {
    std::string bitmap;
    const std::string put = "{\"call\":\"Gr\",\"pane\":" + std::to_string(pane) + ",\"kind\":\"bitmap\"";
    for (const auto& l : r.record)
        if (l.rfind(put, 0) == 0) bitmap = *field(l, "bitmap");
    std::vector<Drawn> out;
    if (bitmap.empty()) return out;
    const std::string mark = "\"call\":\"Gr\",\"bitmap\":" + bitmap + ",";
    for (const auto& l : r.record) {
        if (l.find(mark) == std::string::npos) continue;
        Drawn d;
        d.kind = field(l, "kind").value_or("");
        d.tag = field(l, "tag").value_or("");
        d.text = field(l, "text").value_or("");
        d.points = static_cast<int>(std::stod(field(l, "points").value_or("0")));
        d.first = numbers(field(l, "first").value_or(""));
        d.last = numbers(field(l, "last").value_or(""));
        out.push_back(d);
    }
    return out;
}

int generic_pane(const Program_Run& r) {
    for (const auto& l : r.record)
        if (l.find("{\"call\":\"Window_Canvas\",\"window\":1,") == 0) return std::stoi(*field(l, "pane"));
    return 0;
}

std::vector<Drawn> tagged(const std::vector<Drawn>& plot, const std::string& tag) {
    std::vector<Drawn> v;
    for (const auto& d : plot)
        if (d.tag == tag) v.push_back(d);
    return v;
}

bool close_to(const std::vector<double>& a, std::vector<double> b, double tol = 1e-5) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i] - b[i]) > tol * std::max(1.0, std::abs(b[i]))) return false;
    return true;
}

class Generic_Program : public Program_Test {
  protected:
    Program_Run open_gdf(const std::string& name) {
        fs::copy_file(fs::path(TRACEWELL_DATA) / "generic" / name, work / name);
        return run({}, {"menu 40179", "tool 40200 1", "file " + (work / name).string(), "tool 40205 1", "menu 40005"});
    }
};

// The file's numbers worked from the fixtures: first and last point of
// each set in plot units.
TEST_F(Generic_Program, EachPlotTypeIsDrawnWithTheFilesNumbers) {
    {
        const Program_Run r = open_gdf("polyline.gdf");
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_TRUE(r.has("{\"call\":\"WindowOpenChild\",\"window\":1,\"title\":\"Generic Graphics on Tracewell\","
                          "\"width\":1000,\"height\":600,\"x\":0,\"y\":0,\"tool_bar\":30108,\"status_bar\":false,"
                          "\"menu\":30004}"));
        const auto lines = tagged(plot_on(r, generic_pane(r)), "pg_data");
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].points, 3);
        EXPECT_TRUE(close_to(lines[0].first, {10, 5.4312}));
        EXPECT_TRUE(close_to(lines[0].last, {200, 5.4365}));
        EXPECT_EQ(lines[1].points, 4);
        EXPECT_TRUE(close_to(lines[1].first, {10, 5.4290}));
        EXPECT_TRUE(close_to(lines[1].last, {300, 5.4390}));
        EXPECT_EQ(tagged(plot_on(r, generic_pane(r)), "pg_error_bar").size(), 1u);
    }
    {
        const Program_Run r = open_gdf("scatter.gdf");
        const auto plot = plot_on(r, generic_pane(r));
        EXPECT_TRUE(tagged(plot, "pg_data").empty());
        const auto m = tagged(plot, "pg_marker");
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].points, 3);
        EXPECT_TRUE(close_to(m[0].last, {3, 9}));
        EXPECT_TRUE(close_to(m[1].first, {1.5, -1}));
    }
    {
        const Program_Run r = open_gdf("histogram.gdf");
        const auto bars = tagged(plot_on(r, generic_pane(r)), "pg_bar");
        ASSERT_EQ(bars.size(), 16u);  // 4 rows of 2 sets, each filled and outlined
        // Set 1 row 2 (value 7) in the slice 0.75..1.5, left half.
        EXPECT_TRUE(close_to(bars[2].first, {0.75, 0}));
        EXPECT_TRUE(close_to(bars[2].last, {1.125, 7}));
    }
    {
        const Program_Run r = open_gdf("polar.gdf");
        const auto m = tagged(plot_on(r, generic_pane(r)), "pg_data");
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].points, 4);
        EXPECT_TRUE(close_to(m[0].first, {1, 0}));
        ASSERT_EQ(m[0].last.size(), 2u);
        EXPECT_NEAR(m[0].last[0], 0, 1e-5);
        EXPECT_NEAR(m[0].last[1], -0.5, 1e-5);
    }
    {
        const Program_Run r = open_gdf("pie.gdf");
        std::vector<std::string> texts;
        for (const auto& t : tagged(plot_on(r, generic_pane(r)), "pg_sector_text")) texts.push_back(t.text);
        EXPECT_EQ(texts, (std::vector<std::string>{"Quartz  50.0%", "Calcite  30.0%", "Halite  20.0%"}));
    }
}

// A file of another kind is refused with the window's message, Reload after
// Close asks for a file and a cancelled selector shows no box, and after a failed read an expose draws the title
// screen, never the sets the failed read left half-filled.
TEST_F(Generic_Program, RefusalsAndTheRedrawAfterAFailedRead) {
    fs::copy_file(fs::path(TRACEWELL_DATA) / "generic" / "polyline.gdf", work / "good.gdf");
    std::ofstream(work / "notes.txt") << "N_PLOTS 1\n";
    // Three plots announced, two blocks written.
    std::ofstream(work / "bad.gdf") << "N_PLOTS 3\n{/ a\nN_POINTS 1\n1 2\n/}\n{/ b\nN_POINTS 1\n1 2\n/}\n";
    const Program_Run r = run({}, {"tool 40155", "file " + (work / "notes.txt").string(), "tool 40203 1", "tool 40198 1",
                                   "file cancel",
                                   "tool 40200 1", "file " + (work / "good.gdf").string(), "tool 40200 1",
                                   "file " + (work / "bad.gdf").string(), "expose 1", "close 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = r.boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2], Generic_Incompatible_Format);
    EXPECT_EQ(boxes.back(), Gdf_Incompatible_Blocks);
    const auto plot = plot_on(r, generic_pane(r));
    EXPECT_TRUE(tagged(plot, "pg_data").empty());
    bool title = false;
    for (const auto& d : plot) title = title || d.text == "Generic Graphics Mode";
    EXPECT_TRUE(title);
    // Only the metafile export, which this build does not write, is greyed.
    for (int id : {40201, 40195, 40196, 40206})
        EXPECT_EQ(r.has("{\"call\":\"WMenuSetState\",\"item\":" + std::to_string(id) +
                        ",\"kind\":\"enabled\",\"value\":\"disabled\"}"),
                  id == 40196)
            << id;
}

// ---- The sequential refinement ---------------------------------------------------

// The series' control file with Pcr 1 (each job leaves its values for the
// next) and Rpa -3 (a new ".seq", then appended), the dimensions file and
// the three patterns, in dir.
void prepare_series(const fs::path& dir) {
    const fs::path refine = fs::path(KESTREL_SOURCE_DIR) / "engine/tests/data/refine";
    std::ifstream in(refine / "silicon.pcr");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string pcr = ss.str();
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10   0   0   0   0   0   0";
    const auto at = pcr.find(flags);
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at, flags.size(), "   0   0   0   0   1   0   0   0   0   0  10  -3   0   0   0   0   0");
    fs::create_directories(dir);
    std::ofstream(dir / "job.pcr") << pcr;
    std::ofstream(dir / "kestrel.dim") << "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n";
    for (int k = 1; k <= 3; ++k)
        fs::copy_file(refine / ("silicon_series" + std::to_string(k) + ".dat"),
                      dir / ("series" + std::to_string(k) + ".dat"));
}

bool kesref(const fs::path& dir, const std::string& args) {
    const std::string cmd = "cd '" + dir.string() + "' && '" KESREF_EXE "' " + args + " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// What a refinement's summary says, read from its own lines: the cell
// length a (the first line under "Cell parameters"), the overall scale
// factor, the Bragg R-factor, the cell volume and the global chi-square of
// the points with Bragg contributions; each with the half unit of its last
// printed decimal.
struct Summary {
    double a = 0, scale = 0, r_bragg = 0, volume = 0, chi2 = 0;
};
Summary read_summary(const fs::path& file) {
    Summary s;
    const std::vector<std::string> l = lines_of(file);
    for (std::size_t i = 0; i < l.size(); ++i) {
        const std::string& t = l[i];
        auto after = [&](const std::string& key) { return std::stod(t.substr(t.find(key) + key.size())); };
        if (t.find("=> Cell parameters") != std::string::npos) s.a = std::stod(l.at(i + 1));
        if (t.find("=> overall scale factor :") != std::string::npos) s.scale = after(":");
        if (t.find("=> Bragg R-factor:") != std::string::npos) {
            s.r_bragg = after("R-factor:");
            s.volume = after("Vol:");
        }
        if (t.find("=> Global user-weigthed Chi2 (Bragg contrib.):") != std::string::npos) s.chi2 = after("):");
    }
    return s;
}

// The dialog-175 answers: no abscissa (the pattern number; the Temperature
// row ticked by default is unticked after a second row was ticked, which
// unticks it, and then unticked itself), curves Global Chi**2 (row 2),
// R_Bragg(%) (3), Unit_Cell_Volume (4), Scale_ph1_pat1 (11: parameter 6)
// and Cell_A_ph1_pat1 (15: parameter 10, with error bars and a key).
std::vector<std::string> dialog_175_lines() {
    std::vector<std::string> s = {"cell 1633 2 1 1", "field 1633 175", "cell 1633 2 1 0", "field 1633 175"};
    for (int row : {2, 3, 4, 11, 15}) {
        s.push_back("cell 1634 " + std::to_string(row) + " 1 1");
        s.push_back("field 1634 175");
    }
    s.insert(s.end(), {"cell 1634 15 3 1", "cell 1634 15 5 1", "set 1636 Pattern number", "button 1 175"});
    return s;
}

TEST_F(Generic_Program, SequentialRefinementCurvesEqualEachRunsSummary) {
    // The sequential run writes the ".seq" (and removes each job's summary
    // when the next job starts).
    const fs::path seq_dir = work / "seq", sum_dir = work / "single";
    prepare_series(seq_dir);
    ASSERT_TRUE(kesref(seq_dir, "seq job series 1 3 nnnnnn"));
    // The same three jobs one after the other, each keeping its summary;
    // their sequence file equals the sequential run's but for the sequence
    // numbers (PARVAL), so their summaries are the sequential run's.
    prepare_series(sum_dir);
    std::vector<Summary> sums;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(kesref(sum_dir, "job series" + std::to_string(k)));
        sums.push_back(read_summary(sum_dir / "job.sum"));
    }
    {
        const auto a = lines_of(seq_dir / "job.seq"), b = lines_of(sum_dir / "job.seq");
        ASSERT_EQ(a.size(), 60u);  // 3 blocks of 6 + 3 + 11 lines
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].rfind("PARVAL", 0) != 0) EXPECT_EQ(a[i], b[i]) << i;
    }

    // The program: 40155 asks for the file at once.
    std::vector<std::string> script = {"tool 40155", "file " + (seq_dir / "job.seq").string()};
    const auto d = dialog_175_lines();
    script.insert(script.end(), d.begin(), d.end());
    script.insert(script.end(), {"tool 40205 1", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    // Ticking row 2 unticked the default abscissa.
    EXPECT_TRUE(r.has("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":175,\"field\":1633,\"column\":1,\"row\":1,"
                      "\"checked\":false}"));
    const auto plot = plot_on(r, generic_pane(r));
    const auto curves = tagged(plot, "pg_data");
    ASSERT_EQ(curves.size(), 5u);
    // Per curve: the summary's value of refinement 1 and 3, and its tolerance.
    const struct {
        double Summary::*value;
        double tolerance;
    } want[] = {{&Summary::chi2, 0.005 + 1e-6},
                {&Summary::r_bragg, 0.0005 + 1e-6},
                {&Summary::volume, 0.0005 + 1e-5},
                {&Summary::scale, 5e-7},
                {&Summary::a, 5e-6 + 1e-7}};
    for (std::size_t c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(curves[c].points, 3);
        ASSERT_EQ(curves[c].first.size(), 2u);
        EXPECT_DOUBLE_EQ(curves[c].first[0], 1);
        EXPECT_DOUBLE_EQ(curves[c].last[0], 3);
        // The record keeps six significant digits.
        const double v1 = sums[0].*want[c].value, v3 = sums[2].*want[c].value;
        EXPECT_NEAR(curves[c].first[1], v1, want[c].tolerance + 5e-6 * std::abs(v1));
        EXPECT_NEAR(curves[c].last[1], v3, want[c].tolerance + 5e-6 * std::abs(v3));
    }
    std::vector<std::string> keys;
    for (const auto& t : tagged(plot, "pg_key_text")) keys.push_back(t.text);
    EXPECT_EQ(keys, (std::vector<std::string>{"Global Chi**2", "R_Bragg(%)", "Unit_Cell_Volume", "Scale_ph1_pat1",
                                              "Cell_A_ph1_pat1"}));
    EXPECT_EQ(tagged(plot, "pg_error_bar").size(), 1u);
    bool legend = false;
    for (const auto& t : tagged(plot, "pg_legend")) legend = legend || t.text == "Pattern number";
    EXPECT_TRUE(legend);

    // The same answers in the process: every refinement's values, the
    // middle one included, against its summary.
    gui::Gui_Start_Headless([&] {
        std::string t = "file " + (seq_dir / "job.seq").string() + "\n";
        for (const auto& l : d) t += l + "\n";
        return t + "tool 40205 1\n";
    }());
    Set_Default_Preferences();
    Generic_Graphics_Window(true);
    const Generic_Graph_Data& g = Generic_Graph();
    ASSERT_EQ(g.Number_Of_Sets, 5);
    for (int k = 1; k <= 3; ++k)
        for (int c = 0; c < 5; ++c) {
            SCOPED_TRACE(std::to_string(k) + " " + std::to_string(c));
            EXPECT_DOUBLE_EQ(g.x(k, c + 1), k);
            EXPECT_NEAR(g.y(k, c + 1), sums[static_cast<std::size_t>(k - 1)].*want[c].value, want[c].tolerance);
        }
    // The cell grows from pattern to pattern, with its deviation as the error.
    EXPECT_LT(g.y(1, 5), g.y(2, 5));
    EXPECT_LT(g.y(2, 5), g.y(3, 5));
    EXPECT_GT(g.e(1, 5), 0.0);
    gui::Gui_End();
}

// Forty-five quantities: ticking the 41st curve shows the box and leaves
// it unticked; forty curves are drawn.
TEST_F(Generic_Program, TheFortyFirstCurveIsRefused) {
    std::ostringstream f;
    f << "NEW_REFINEMENT many\nNUMPAR    40\nN_PATT     1\nNPHASE     1\nPARVAL     1      0.0000        0\n"
         "GLOBAL_CHI_2      0.104103E+01\n"
         "     1         R_Bragg(%):    0.66E+00    0.35E+00\n"
         "     1   Unit_Cell_Volume:    0.16E+03    0.11E-02\n"
         "     1    Weight_Fraction:    0.10E+03    0.53E+00\n";
    for (int b = 1; b <= 40; ++b) f << "    " << b << "   Par_" << b << "    " << b << ".0    0.1\n";
    std::ofstream(work / "many.seq") << f.str();
    std::vector<std::string> script = {"tool 40155", "file " + (work / "many.seq").string()};
    for (int row = 1; row <= 41; ++row) {
        script.push_back("cell 1634 " + std::to_string(row) + " 1 1");
        script.push_back("field 1634 175");
    }
    script.insert(script.end(), {"button 1 175", "tool 40205 1", "menu 40005"});
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.boxes().back(), Seq_Too_Many_Curves);
    EXPECT_TRUE(r.has("{\"call\":\"WGridPutCellCheckBox\",\"dialog\":175,\"field\":1634,\"column\":1,\"row\":41,"
                      "\"checked\":false}"));
    EXPECT_EQ(tagged(plot_on(r, generic_pane(r)), "pg_data").size(), 40u);
}

// The window's own hard copies: "Export Graphics as..." PostScript writes the
// plot to the name chosen with its extension made ".ps" (a dot in a folder
// above never taken for one), and the Enhanced Windows Metafile, which this
// build does not write, cannot be chosen. "Print" asks the printer-options
// dialog: Cancel prints nothing, OK sends the plot to the printer (headless:
// a print job it cannot make, said in a box).
TEST_F(Generic_Program, ExportWritesPostScriptAndPrintAsksThePrinterOptions) {
    EXPECT_EQ(Generic_Export_Name("plot.1", "ps"), "plot.ps");
    EXPECT_EQ(Generic_Export_Name("plot", "ps"), "plot.ps");
    EXPECT_EQ(Generic_Export_Name("a.b.c", "emf"), "a.b.emf");
    EXPECT_EQ(Generic_Export_Name("runs.v2/plot", "ps"), "runs.v2/plot.ps");
    EXPECT_EQ(Generic_Export_Name("runs.v2/plot.1", "ps"), "runs.v2/plot.ps");

    fs::create_directories(work / "runs.v2");
    fs::copy_file(fs::path(TRACEWELL_DATA) / "generic" / "polyline.gdf", work / "polyline.gdf");
    const Program_Run r =
        run({}, {"menu 40179", "tool 40200 1", "file " + (work / "polyline.gdf").string(), "menu 40195 1",
                 "file " + (work / "runs.v2" / "plot.1").string(), "tool 40201 1", "printer cancel",
                 "tool 40201 1", "printer ok", "tool 40205 1", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const fs::path exported = work / "runs.v2" / "plot.ps";
    ASSERT_TRUE(fs::exists(exported));
    std::ifstream in(exported);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first.rfind("%!PS", 0), 0u);
    EXPECT_FALSE(fs::exists(work / "runs.v2" / "plot.1"));
    EXPECT_TRUE(r.has("{\"call\":\"WMenuSetState\",\"item\":40196,\"kind\":\"enabled\",\"value\":\"disabled\"}"))
        << "the metafile item is not greyed";
    // Cancel, then OK: one print job, on the printer, after the OK.
    std::vector<std::string> asked, printed;
    for (const auto& l : r.record) {
        if (l.rfind("{\"call\":\"WHardcopyOptions\"", 0) == 0) asked.push_back(l);
        if (l.find("\"format\":\"printer\"") != std::string::npos) printed.push_back(l);
    }
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "{\"call\":\"WHardcopyOptions\",\"ok\":false}");
    EXPECT_EQ(asked[1], "{\"call\":\"WHardcopyOptions\",\"ok\":true}");
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].rfind("{\"call\":\"Hardcopy\",", 0), 0u) << printed[0];
    EXPECT_NE(printed[0].find("\"path\":\"\""), std::string::npos) << printed[0];
    EXPECT_EQ(std::find(r.record.begin(), r.record.end(), asked[1]) < std::find(r.record.begin(), r.record.end(), printed[0]),
              true);
}

}  // namespace
}  // namespace kestrel::tracewell
