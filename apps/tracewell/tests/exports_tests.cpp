// SPDX-License-Identifier: GPL-3.0-or-later
// The profile exports (free format, XYDATA) and the hard copies of the plot:
// the routines against scipy's spline and hand-made golden lines, the free
// format read back by the library's importer, and the commands run in the
// real program under headless scripts (the overwrite question, a blank
// name, the formats that cannot be chosen, PostScript, DXF, and the formats
// the headless backend cannot make).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "files/exports.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "cgm_elements.hpp"
#include "program_run.hpp"
#include "shell/export_commands.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::Program_Run;
using testing::read_all;

instrument::Diffraction_Pattern pattern_of(const std::vector<float>& x, const std::vector<float>& y) {
    instrument::Diffraction_Pattern p;
    p.npts = static_cast<int>(x.size());
    p.x = x;
    p.y = y;
    p.xmin = x.front();
    p.xmax = x.back();
    p.title = "spline test";
    p.scat_var = "2theta";
    return p;
}

// The 8-wide fields of the value lines (the header line skipped).
std::vector<std::string> fields_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
        for (std::size_t k = 0; k + 8 <= line.size(); k += 8) out.push_back(line.substr(k, 8));
    return out;
}

TEST(TracewellFreeDat, SplineValuesAgreeWithScipyOnAnUnevenGrid) {
    // x = 10 + 0.5 i + 0.01 i^2, y = 50 + 40 sin(0.7 i), i = 0..22 (in single precision).
    std::vector<float> x, y;
    for (int i = 0; i < 23; ++i) {
        x.push_back(static_cast<float>(10 + 0.5 * i + 0.01 * i * i));
        y.push_back(static_cast<float>(50 + 40 * std::sin(0.7 * i)));
    }
    std::string text, message;
    ASSERT_TRUE(Free_Dat_Text(pattern_of(x, y), text, message)) << message;
    // /usr/bin/python3 -c "import numpy as np; from scipy.interpolate import CubicSpline;
    //   i=np.arange(23); x=(10+0.5*i+0.01*i*i).astype(np.float32).astype(float);
    //   y=(50+40*np.sin(0.7*i)).astype(np.float32).astype(float);
    //   s0=(y[1]-y[0])/(x[1]-x[0]); s1=(y[-1]-y[-2])/(x[-1]-x[-2]);
    //   print(CubicSpline(x,y,bc_type=((1,s0),(1,s1)))(np.linspace(x[0],x[-1],23)))"   (scipy 1.10.1)
    const double expected[23] = {50.0000, 83.3390, 87.6614, 63.3995, 30.5029, 11.2007, 15.8287, 39.6129,
                                 68.3037, 87.1466, 87.9734, 71.7292, 46.5493, 23.2926, 10.8907, 13.3051,
                                 28.8092, 51.3449, 73.0552, 86.9654, 89.5569, 79.6592, 62.1247};
    // Header: xmin, step (25.84 - 10) / 22 = 0.72, xmax, the title.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "      10.000000       0.720000      25.840000  spline test");
    const auto f = fields_of(text);
    ASSERT_EQ(f.size(), 23u);
    // 23 values: two full lines of ten and one of three.
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1].size(), 80u);
    EXPECT_EQ(lines[3].size(), 24u);
    for (std::size_t j = 0; j < 23; ++j) {
        EXPECT_EQ(f[j].find('.'), 3u) << "4 decimals in " << f[j];
        // Half a unit of the 4th decimal (the reference printed to 4 decimals) twice, and 1e-5 relative.
        EXPECT_NEAR(std::stod(f[j]), expected[j], 2 * 0.5e-4 + 1e-5 * std::abs(expected[j])) << "value " << j + 1;
    }
}

TEST(TracewellFreeDat, DecimalsFollowTheLargestValueAndAreLoweredToKeepTheValuesApart) {
    struct Case {
        std::vector<float> y;
        int decimals;  // 0: refused
    };
    const Case cases[] = {
        {{1.0f, 99.4f, 3.0f}, 4},
        {{1.0f, 99.5f, 3.0f}, 3},
        {{1.0f, 9999.6f, 3.0f}, 1},
        {{-1.0f, -2.0f, -3.0f}, 1},
        // -10.1234 fills f8.4: three decimals keep the blank.
        {{12.3456f, -10.1234f, 5.0f}, 3},
        // -100.123 fills f8.3 too: two.
        {{12.3456f, -100.123f, 5.0f}, 2},
        // 1000000.0 does not fit f8.1: refused rather than asterisks.
        {{1.0f, 1000000.0f, 3.0f}, 0},
    };
    for (const Case& c : cases) {
        std::string text, message;
        const bool ok = Free_Dat_Text(pattern_of({0.0f, 1.0f, 2.0f}, c.y), text, message);
        if (c.decimals == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(message, "Values too large for the Free Format (10f8.1): the file was not written!");
            continue;
        }
        ASSERT_TRUE(ok) << message;
        for (const auto& f : fields_of(text)) {
            EXPECT_EQ(f[0], ' ') << f;
            EXPECT_EQ(f.size() - 1 - f.find('.'), static_cast<std::size_t>(c.decimals)) << f;
        }
    }
    std::string text, message;
    EXPECT_FALSE(Free_Dat_Text(pattern_of({1.0f}, {1.0f}), text, message));
    EXPECT_EQ(message, "Number of Points to Save was Wrong!");
}

TEST(TracewellFreeDat, ValuesOfMinusTenAndBelowAreReadBackByTheLibrarysImporter) {
    kestrel::testing::Scratch_Dir dir("tracewell_free_dat");
    std::vector<float> x, y;
    const float values[] = {12.3456f, -10.1234f, -25.5f, 40.0f, -11.0f, 0.25f, -99.9f, 33.3f, -10.0f, 7.0f, 8.5f};
    for (int i = 0; i < 11; ++i) x.push_back(static_cast<float>(i)), y.push_back(values[i]);
    std::string text, message;
    ASSERT_TRUE(Free_Dat_Text(pattern_of(x, y), text, message)) << message;
    const fs::path file = dir.path() / "minus.dat";
    std::ofstream(file) << text;
    instrument::Diffraction_Pattern back;
    instrument::Import_Pattern_File(file.string(), back);
    ASSERT_FALSE(instrument::Pattern_Error()) << instrument::Pattern_Error_Message();
    ASSERT_EQ(back.npts, 11);
    // The even grid's values are the knots' own: three decimals written.
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(back.y[static_cast<std::size_t>(i)], values[i], 0.5e-3 + 1e-5) << i;
}

TEST(TracewellXys, GoldenLinesWithAndWithoutVariances) {
    auto p = pattern_of({10.0f, 10.5f, 11.0f, 11.5f}, {100.0f, 200.0f, 150.0f, -12.0f});
    p.title = "golden   ";
    p.scat_var = " 2theta ";
    const std::string header =
        "XYDATA\nTITLE: golden\n! File saved from Tracewell-2006\n! File name: g.xys\n"
        "! Scattering variable: 2theta\n! 2theta     Intensity\n";
    // Python: '%14.4f  %16.4f%16.4f' % (x, y - (2 x + 1), sqrt(variance)).
    p.sigma = {100.0f, 400.0f, 225.0f, 9.0f};
    EXPECT_EQ(Xys_Text(p, "g.xys", 10.2f, 11.5f, 2.0f, 1.0f),
              header + "       10.5000          178.0000         20.0000\n"
                       "       11.0000          127.0000         15.0000\n"
                       "       11.5000          -36.0000          3.0000\n");
    // Released variances: the column holds 0.0.
    p.sigma.clear();
    EXPECT_EQ(Xys_Text(p, "g.xys", 9.0f, 10.2f, 0.0f, 0.0f),
              header + "       10.0000          100.0000          0.0000\n");
    // Limits that exclude every point: the header alone.
    EXPECT_EQ(Xys_Text(p, "g.xys", 20.0f, 30.0f, 0.0f, 0.0f), header);
}

TEST(TracewellGraphicChoice, ExtensionsAndTheFormatsNotWritten) {
    struct Case {
        int choice;
        std::string name, file;
        std::optional<gui::Hardcopy_Format> format;
    };
    const Case cases[] = {
        {1, "filename", "filename.ps", gui::Hardcopy_Format::PostScript},
        {1, "plot.eps", "plot.eps", gui::Hardcopy_Format::PostScript},
        {2, "a/filename", "a/filename.svg", gui::Hardcopy_Format::Svg},
        {3, "filename", "filename.png", gui::Hardcopy_Format::Png},
        {3, "plot.BMP", "plot.BMP", gui::Hardcopy_Format::Bmp},
        {3, "plot.pcx", "plot.pcx", gui::Hardcopy_Format::Pcx},
        {3, "plot.PCX", "plot.PCX", gui::Hardcopy_Format::Pcx},
        {4, "d.x/plot", "d.x/plot.dxf", gui::Hardcopy_Format::Dxf},
        {5, "plot", "plot.cgm", gui::Hardcopy_Format::Cgm},
        {5, "plot.cgm", "plot.cgm", gui::Hardcopy_Format::Cgm},
        {6, "plot", "plot", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string name = c.name, message;
        EXPECT_EQ(Graphic_Choice_Format(c.choice, name, message), c.format) << c.choice << " " << c.name;
        if (c.format) EXPECT_EQ(name, c.file);
        else EXPECT_FALSE(message.empty());
    }
}

// ---- The commands in the real program ---------------------------------------

class TracewellExportProgram : public testing::Program_Test {
  protected:
    void SetUp() override {
        Program_Test::SetUp();
        // XYDATA with sigma: 4 points, the last below zero.
        std::ofstream(work / "in.xys") << "XYDATA\nTITLE test profile\nCOND: x\nFILE: a\nTEMP 0 0\nINTER 1 1 0 0\n"
                                          "10.0 100.0 10.0\n10.5 200.0 20.0\n11.0 150.0 15.0\n11.5 -12.0 3.0\n";
    }
    Program_Run run_on_profile(std::vector<std::string> script) {
        script.push_back("menu 40005");
        return run({"in.xys"}, script);
    }
    std::string path(const std::string& name) const { return (work / name).string(); }
};

TEST_F(TracewellExportProgram, XysWithABackgroundAndLimitsAndTheFreeFormatNamedWithoutExtension) {
    const Program_Run r = run_on_profile({"menu 40209", "set 1674 10.2", "set 1685 2", "set 1686 1", "button 1",
                                          "file " + path("out"), "menu 40208", "file " + path("free")});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("\"call\":\"WDialogLoad\",\"dialog\":183"));
    // The loader kept the file's standard deviations.
    EXPECT_EQ(read_all(work / "out.xys"),
              "XYDATA\nTITLE:  test profile\n! File saved from Tracewell-2006\n! File name: " + path("out.xys") +
                  "\n! Scattering variable: 2theta\n! 2theta     Intensity\n"
                  "       10.5000          178.0000         20.0000\n"
                  "       11.0000          127.0000         15.0000\n"
                  "       11.5000          -36.0000          3.0000\n");
    // Largest 200 -> 3 decimals; even grid of step 0.5: the knots.
    EXPECT_EQ(read_all(work / "free.dat"),
              "      10.000000       0.500000      11.500000   test profile\n"
              " 100.000 200.000 150.000 -12.000\n");
}

TEST_F(TracewellExportProgram, OverwriteAnsweredNoLeavesTheOldFileAndYesReplacesIt) {
    std::ofstream(work / "old.dat") << "old\n";
    std::ofstream(work / "old.xys") << "old\n";
    const Program_Run no = run_on_profile({"menu 40208", "file " + path("old.dat"), "box 2", "menu 40209",
                                           "button 1", "file " + path("old.xys"), "box 2"});
    ASSERT_EQ(no.status, 0) << no.errors;
    EXPECT_TRUE(no.has("\"title\":\"Overwrite DAT file?\",\"text\":\"The file exist,\\rDo you want overwrite it?\""));
    EXPECT_TRUE(no.has("\"title\":\"Overwrite XY file?\""));
    EXPECT_EQ(read_all(work / "old.dat"), "old\n");
    EXPECT_EQ(read_all(work / "old.xys"), "old\n");
    const Program_Run yes = run_on_profile({"menu 40208", "file " + path("old.dat"), "box 1"});
    ASSERT_EQ(yes.status, 0) << yes.errors;
    EXPECT_EQ(read_all(work / "old.dat").substr(0, 15), "      10.000000");
}

TEST_F(TracewellExportProgram, BlankGraphicsNameIsRefusedAndNothingIsWritten) {
    const Program_Run r = run_on_profile({"menu 40044", "button 1", "file " + work.string() + "/"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.boxes().back(), "Incorrect Filename ");
    EXPECT_FALSE(r.has("\"call\":\"Hardcopy\""));
    for (const auto& e : fs::directory_iterator(work)) EXPECT_EQ(e.path().filename(), "in.xys");
}

TEST_F(TracewellExportProgram, WindowsMetafileCannotBeChosenOffWindows) {
    const Program_Run r = run_on_profile({"menu 40044", "radio 1285", "button 1", "file " + path("plot")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("disabled"), std::string::npos) << r.errors;
    EXPECT_FALSE(fs::exists(work / "plot"));
}

// The selector of the export: the filter text "Saving Graphics", the title
// "Exporting Graphics", the name proposed "filename".
TEST_F(TracewellExportProgram, SelectorTitleAndFilter) {
    const Program_Run r = run_on_profile({"menu 40044", "button 1", "file " + path("plot")});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WSelectFile\",\"title\":\"Exporting Graphics\",\"filter\":\"Saving Graphics\","
                      "\"flags\":1,\"start\":\"filename\""));
}

// The CGM of the plot, read back by the standard's encoding: BEGIN METAFILE
// first, END METAFILE last, the profile's curve as a polyline of its four
// points (one polyline element per curve the plot draws), the stamp as a
// text in the lower right corner of the picture.
TEST_F(TracewellExportProgram, CgmCarriesThePlotsPolylinesAndTheStamp) {
    const Program_Run r = run_on_profile({"menu 40044", "radio 1024", "button 1", "file " + path("plot")});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("\"format\":\"cgm\",\"path\":\"" + path("plot.cgm") + "\",\"written\":true"));
    const std::vector<testing::Cgm_Element> cgm = testing::Read_Cgm(read_all(work / "plot.cgm"));
    ASSERT_GE(cgm.size(), 3u);
    EXPECT_EQ(cgm.front().cls, 0);
    EXPECT_EQ(cgm.front().id, 1);  // BEGIN METAFILE
    EXPECT_EQ(cgm.back().cls, 0);
    EXPECT_EQ(cgm.back().id, 2);  // END METAFILE
    // The profile's curve: one open polyline of its four points, x rising.
    int curves = 0;
    long xmin = 1L << 30, xmax = -(1L << 30), ymin = 1L << 30, ymax = -(1L << 30);
    const testing::Cgm_Element* stamp = nullptr;
    for (const auto& e : cgm) {
        if (e.cls == 4 && e.id == 1) {
            bool rising = e.coords.size() == 8;
            for (std::size_t k = 0; k + 1 < e.coords.size(); k += 2) {
                xmin = std::min(xmin, e.coords[k]), xmax = std::max(xmax, e.coords[k]);
                ymin = std::min(ymin, e.coords[k + 1]), ymax = std::max(ymax, e.coords[k + 1]);
                if (k >= 2) rising = rising && e.coords[k] > e.coords[k - 2];
            }
            curves += rising;
        }
        if (e.cls == 4 && (e.id == 4 || e.id == 5) && e.text == "Tracewell-2006 Version: 0.50") stamp = &e;
    }
    EXPECT_EQ(curves, 1);
    ASSERT_NE(stamp, nullptr);
    // Right-justified at 0.99 of the width, 0.02 of the height up, in the
    // picture that the page's border spans.
    EXPECT_NEAR(stamp->coords[0], xmin + 0.99 * (xmax - xmin), 0.005 * (xmax - xmin));
    EXPECT_NEAR(stamp->coords[1], ymin + 0.02 * (ymax - ymin), 0.005 * (ymax - ymin));
}

TEST_F(TracewellExportProgram, PostScriptAndDxfCarryThePlotAndTheStampPixelFormatsFailCleanlyHeadless) {
    const Program_Run r = run_on_profile({"menu 40044", "button 1", "file " + path("plot"),                 // PS
                                          "menu 40044", "radio 1023", "button 1", "file " + path("plot"),   // DXF
                                          "menu 40044", "radio 1022", "button 1", "file " + path("plot"),   // PNG
                                          "menu 40044", "radio 1021", "button 1", "file " + path("plot")}); // SVG
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string ps = read_all(work / "plot.ps");
    ASSERT_EQ(ps.substr(0, 11), "%!PS-Adobe-");
    EXPECT_NE(ps.find("(Tracewell-2006 Version: 0.50) stringwidth"), std::string::npos);
    EXPECT_EQ(ps.substr(ps.size() - 6), "%%EOF\n");
    // DXF: one open POLYLINE per data set (the profile's curve, 4 vertices)
    // and as many polylines as the plot has; the stamp as a TEXT.
    const std::string dxf = read_all(work / "plot.dxf");
    std::istringstream in(dxf);
    std::vector<std::string> g;
    for (std::string l; std::getline(in, l);) g.push_back(l);
    int open = 0, open_of_four = 0, closed = 0;
    for (std::size_t k = 0; k + 1 < g.size(); k += 2) {
        if (g[k] != "0" || g[k + 1] != "POLYLINE") continue;
        std::size_t j = k + 2;
        std::string flag;
        while (j + 1 < g.size() && g[j] != "0") {
            if (g[j] == "70") flag = g[j + 1];
            j += 2;
        }
        int vertices = 0;
        for (; j + 1 < g.size() && g[j + 1] != "SEQEND"; j += 2)
            if (g[j] == "0" && g[j + 1] == "VERTEX") ++vertices;
        if (flag == "0") ++open, open_of_four += vertices == 4;
        else ++closed;
    }
    int plot_polylines = 0;
    for (const auto& d : r.last_plot()) plot_polylines += d.kind == "polyline";
    EXPECT_EQ(open, plot_polylines);
    EXPECT_EQ(open_of_four, 1);
    EXPECT_NE(dxf.find("\nTEXT\n"), std::string::npos);
    EXPECT_NE(dxf.find("\n1\nTracewell-2006 Version: 0.50\n"), std::string::npos);
    EXPECT_EQ(dxf.substr(dxf.size() - 4), "EOF\n");
    // The headless backend makes no pixels: a message, no file.
    EXPECT_TRUE(r.has("\"format\":\"png\",\"path\":\"" + path("plot.png") + "\",\"written\":false"));
    EXPECT_TRUE(r.has("\"format\":\"svg\",\"path\":\"" + path("plot.svg") + "\",\"written\":false"));
    EXPECT_FALSE(fs::exists(work / "plot.png"));
    EXPECT_FALSE(fs::exists(work / "plot.svg"));
    int refusals = 0;
    for (const auto& b : r.boxes())
        refusals += b == "The graphics file was not written: this backend draws no pixels";
    EXPECT_EQ(refusals, 2);
    // The screen's plot has no stamp; each page had it drawn.
    for (const auto& d : r.last_plot()) EXPECT_NE(d.text, "Tracewell-2006 Version: 0.50");
    int stamps = 0;
    for (const auto& l : r.record)
        stamps += l.find("\"call\":\"Gr\",\"hardcopy\":") != std::string::npos &&
                  l.find("\"text\":\"Tracewell-2006 Version: 0.50\"") != std::string::npos;
    EXPECT_EQ(stamps, 4);
}

TEST_F(TracewellExportProgram, PrintProposesFilenamePsEachTimeAndRefusesABlankName) {
    const Program_Run r = run_on_profile({"menu 40122", "file " + path("first.ps"), "menu 40122",
                                          "file " + path("second.ps"), "menu 40122", "file " + work.string() + "/"});
    ASSERT_EQ(r.status, 0) << r.errors;
    int proposals = 0;
    for (const auto& l : r.record)
        proposals += l.find("\"call\":\"WSelectFile\"") != std::string::npos &&
                     l.find("\"start\":\"filename.ps\"") != std::string::npos;
    EXPECT_EQ(proposals, 3);
    for (const char* f : {"first.ps", "second.ps"}) {
        const std::string ps = read_all(work / f);
        EXPECT_NE(ps.find("(Tracewell-2006 Version: 0.50)"), std::string::npos) << f;
    }
    EXPECT_EQ(r.boxes().back(), "Incorrect Filename");
}

}  // namespace
}  // namespace kestrel::tracewell
