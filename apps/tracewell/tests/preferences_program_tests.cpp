// SPDX-License-Identifier: GPL-3.0-or-later
// The Preferences dialog (Options > Preferences..., dialog 115) as a user
// runs it: the real tracewell under headless scripts. The page it opens on
// in each plot mode the program reaches (no profile, an observed pattern, a
// refinement's profile file, the quick view open); Apply redrawing the plot
// in a colour picked; Exit discarding what was not applied; swatches
// repainted after a colour answer and not after a cancel; Palette A on the
// contour page; the environment page's check box and selector acting at
// once; "Save global" against a golden file; "Load local" reading back the
// file "Save local" wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// The record lines from the n-th (1-based) showing of dialog 115 on.
std::vector<std::string> from_opening(const Program_Run& r, int n = 1) {
    int seen = 0;
    for (std::size_t i = 0; i < r.record.size(); ++i)
        if (r.record[i].find("{\"call\":\"WDialogShow\",\"dialog\":115,") == 0 && ++seen == n)
            return {r.record.begin() + static_cast<long>(i), r.record.end()};
    return {};
}

// The record lines of one call from a list of lines.
std::vector<std::string> lines_with(const std::vector<std::string>& lines, const std::string& fragment) {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.find(fragment) != std::string::npos) out.push_back(l);
    return out;
}

std::string swatch_line(int page, int field, int r, int g, int b) {
    return "{\"call\":\"WDialogColour\",\"dialog\":" + std::to_string(page) + ",\"field\":" + std::to_string(field) +
           ",\"colour\":[" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + "]}";
}

std::string set_tab(int page) {
    return "{\"call\":\"WDialogSetTab\",\"dialog\":115,\"field\":1075,\"page\":" + std::to_string(page) + "}";
}

class Preferences_Program : public Program_Test {
  protected:
    fs::path settings() const { return home / ".kss" / "pwick050.set"; }
    // The bundled example's observed pattern (answers its format dialog).
    std::vector<std::string> pattern_script(std::vector<std::string> rest) {
        fs::copy_file(fs::path(KESTREL_SOURCE_DIR) / "examples/kesref/pbso4.dat", work / "pbso4.dat",
                      fs::copy_options::overwrite_existing);
        rest.insert(rest.begin(), {"radio 10409", "button 1"});
        return rest;
    }
};

// No profile: Environment; an observed pattern: Graphic 2D; a refinement's
// profile file: Profile PRF, naming the file and its style row; with the
// quick view open: QuickView PRF. No page is disabled in these modes.
TEST_F(Preferences_Program, OpensOnThePageOfThePlotMode) {
    Program_Run r = run({}, {"menu 40033", "expose 0", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(set_tab(118)));
    // An exposure repaints the swatches and puts the main window's plot back.
    {
        const std::vector<std::string> after = from_opening(r);
        std::size_t k = 0;
        while (k < after.size() && after[k].find("\"kind\":\"expose\"") == std::string::npos) ++k;
        ASSERT_LT(k, after.size());
        const std::vector<std::string> rest(after.begin() + static_cast<long>(k), after.end());
        EXPECT_FALSE(lines_with(rest, swatch_line(111, 1057, 150, 200, 150)).empty());
        EXPECT_FALSE(lines_with(rest, swatch_line(125, 1444, 0, 0, 191)).empty());
    }
    EXPECT_FALSE(r.has("\"call\":\"WDialogTabState\""));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":117,\"field\":1241,\"text\":\"--- No file PRF loaded --\"}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":117,\"field\":1240,\"text\":\"---\"}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogUnload\",\"dialog\":115}"));

    r = run({"pbso4.dat"}, pattern_script({"menu 40033", "button 2", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.modes().back(), "single");
    EXPECT_TRUE(r.has(set_tab(111)));

    r = run({"pbso4.dat"}, pattern_script({"menu 40030", "menu 40033", "button 2", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(set_tab(113)));

    ASSERT_TRUE(Run_Kesref_Job(work, Job{"pbso4", "examples/kesref", "pbso4", 3, false, 1}));
    r = run({"job.prf"}, {"menu 40033", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(set_tab(117)));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":117,\"field\":1241,\"text\":\"job.prf\"}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutString\",\"dialog\":117,\"field\":1240,\"text\":\"    1\"}"));
}

// A background colour picked on Graphic 2D repaints its swatch at once, and
// Apply redraws the plot on it; before Apply no drawing has it. A cancelled
// pick repaints nothing.
TEST_F(Preferences_Program, ColourAnswerRepaintsTheSwatchAndApplyRedraws) {
    const Program_Run r = run({"pbso4.dat"}, pattern_script({"menu 40033", "button 1060", "colour cancel",
                                                              "button 1059", "colour 10 20 30", "button 1",
                                                              "button 2", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> after = from_opening(r);
    ASSERT_FALSE(after.empty());
    // The cancelled foreground pick repaints no swatch of page 111; with
    // "Match color with foreground" ticked (the default) the excluded-region
    // swatch still takes the foreground, RGB(235,235,235), as it was.
    std::size_t k = 0;
    while (k < after.size() && after[k].find("\"ok\":false") == std::string::npos) ++k;
    ASSERT_LT(k, after.size());
    std::vector<std::string> after_cancel;
    for (std::size_t j = k + 1; j < after.size() && after[j].find("{\"call\":\"Get_Message\"") != 0; ++j)
        after_cancel.push_back(after[j]);
    EXPECT_TRUE(lines_with(after_cancel, "{\"call\":\"WDialogColour\",\"dialog\":111,").empty());
    EXPECT_EQ(lines_with(after_cancel, "\"field\":1399,"), std::vector<std::string>{swatch_line(117, 1399, 235, 235, 235)});
    // The confirmed pick starts on the old colour and the swatch shows the new one next.
    const auto picks = lines_with(after, "\"call\":\"WSelectColour\"");
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[1], "{\"call\":\"WSelectColour\",\"title\":\"\",\"start\":[150,200,150],\"ok\":true,\"colour\":[10,20,30]}");
    const auto swatches = lines_with(after, swatch_line(111, 1057, 10, 20, 30));
    EXPECT_EQ(swatches.size(), 1u);

    // Only the drawing after Apply has the new background.
    int with = 0;
    bool before_apply = false;
    for (const auto& l : r.record) {
        if (l.find("\"call\":\"Gr\"") == std::string::npos || l.find("\"colour\":[10,20,30]") == std::string::npos)
            continue;
        ++with;
    }
    for (const auto& l : r.record) {
        if (l.find("\"value1\":1,") != std::string::npos && l.find("\"window\":115") != std::string::npos) break;
        if (l.find("\"call\":\"Gr\"") != std::string::npos && l.find("\"colour\":[10,20,30]") != std::string::npos)
            before_apply = true;
    }
    EXPECT_GT(with, 0);
    EXPECT_FALSE(before_apply);
    // The last plot put on the window is filled in it from its corner.
    const std::vector<Drawn> plot = r.last_plot();
    ASSERT_FALSE(plot.empty());
    const auto fill = std::find_if(plot.begin(), plot.end(), [](const Drawn& d) {
        return d.kind == "rectangle" && d.colour == std::vector<int>{10, 20, 30};
    });
    ASSERT_NE(fill, plot.end());
    EXPECT_EQ(fill->first, (std::vector<double>{0, 0}));
}

// Exit discards a colour picked and a title typed without Apply: reopened,
// the dialog shows the old ones, and the plot never had them.
TEST_F(Preferences_Program, ExitDiscardsWhatWasNotApplied) {
    const Program_Run r = run({"pbso4.dat"},
                              pattern_script({"menu 40033", "button 1059", "colour 10 20 30", "set 1301 My title",
                                              "button 2", "menu 40033", "button 2", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> second = from_opening(r, 2);
    ASSERT_FALSE(second.empty());
    // The second filling, before the second showing.
    std::vector<std::string> fill;
    bool in_second = false;
    int loads = 0;
    for (const auto& l : r.record) {
        if (l == "{\"call\":\"WDialogLoad\",\"dialog\":118,\"page_of\":115}") in_second = ++loads == 2;
        if (in_second) fill.push_back(l);
        if (in_second && l.find("{\"call\":\"WDialogShow\",\"dialog\":115,") == 0) break;
    }
    ASSERT_FALSE(fill.empty());
    EXPECT_EQ(lines_with(fill, "\"field\":1057,").back(), swatch_line(111, 1057, 150, 200, 150));
    EXPECT_EQ(lines_with(fill, "{\"call\":\"WDialogPutString\",\"dialog\":111,\"field\":1301,").back(),
              "{\"call\":\"WDialogPutString\",\"dialog\":111,\"field\":1301,\"text\":\"\"}");
    for (const auto& l : r.record)
        EXPECT_FALSE(l.find("\"call\":\"Gr\"") == 0 && l.find("[10,20,30]") != std::string::npos) << l;
    EXPECT_FALSE(r.has("My title\",\"font\""));
}

// "Palette A" with granularity 8: custom colours 1 to 8 from the palette,
// the swatches of columns 9 to 20 grey and their buttons disabled.
TEST_F(Preferences_Program, PaletteAOnTheContourPage) {
    const Program_Run r = run({}, {"menu 40033", "tab 1075 125", "choose 1442 2", "button 1506", "button 2",
                                   "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> after = from_opening(r);
    // Choosing "8" enables the buttons of columns 5 to 8 only.
    EXPECT_EQ(lines_with(after, "{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1468,").front(),
              "{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1468,\"state\":\"enabled\"}");
    EXPECT_EQ(lines_with(after, "{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1472,").front(),
              "{\"call\":\"WDialogFieldState\",\"dialog\":125,\"field\":1472,\"state\":\"disabled\"}");
    // The last painting of each column after Palette A: the 8-colour table.
    const int expected[8][3] = {{255, 255, 192}, {255, 255, 0}, {192, 255, 0}, {0, 255, 0},
                                {0, 128, 128},   {0, 0, 255},   {128, 0, 128}, {255, 0, 0}};
    std::vector<std::string> palette;
    bool pressed = false;
    for (const auto& l : after) {
        if (l.find("\"kind\":\"button\",\"window\":115,\"value1\":1506") != std::string::npos) pressed = true;
        if (pressed) palette.push_back(l);
    }
    for (int k = 1; k <= 20; ++k) {
        const auto painted = lines_with(palette, "\"dialog\":125,\"field\":" + std::to_string(1443 + k) + ",");
        ASSERT_FALSE(painted.empty()) << k;
        if (k <= 8)
            EXPECT_EQ(painted.back(), swatch_line(125, 1443 + k, expected[k - 1][0], expected[k - 1][1], expected[k - 1][2]));
        else
            EXPECT_EQ(painted.back(), swatch_line(125, 1443 + k, 192, 192, 192));
    }
}

// The environment page: unticking "Use internal text editor" enables the
// editor field and its selector at once; the chosen editor and the flag stay
// after Exit; a browser typed and left with Exit does not.
TEST_F(Preferences_Program, EnvironmentSelectorsActAtOnce) {
    const Program_Run r = run({}, {"menu 40033", "check 1236 0", "field 1236 115", "button 1238", "file /usr/bin/vi",
                                   "set 1234 typed-browser", "button 2", "menu 40033", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WDialogFieldState\",\"dialog\":118,\"field\":1238,\"state\":\"enabled\"}"));
    EXPECT_TRUE(r.has("\"call\":\"WSelectFile\",\"title\":\"Select text editor program\",\"filter\":\"Programs files|*.exe;*|\""));
    const std::vector<std::string> second = from_opening(r, 2);
    std::vector<std::string> fill;
    int loads = 0;
    for (const auto& l : r.record) {
        if (l == "{\"call\":\"WDialogLoad\",\"dialog\":118,\"page_of\":115}") ++loads;
        if (loads == 2) fill.push_back(l);
    }
    EXPECT_EQ(lines_with(fill, "\"dialog\":118,\"field\":1233,").front(),
              "{\"call\":\"WDialogPutString\",\"dialog\":118,\"field\":1233,\"text\":\"/usr/bin/vi\"}");
    EXPECT_EQ(lines_with(fill, "\"dialog\":118,\"field\":1236,").front(),
              "{\"call\":\"WDialogPutCheckBox\",\"dialog\":118,\"field\":1236,\"checked\":false}");
    EXPECT_EQ(lines_with(fill, "\"dialog\":118,\"field\":1234,").front(),
              "{\"call\":\"WDialogPutString\",\"dialog\":118,\"field\":1234,\"text\":\"firefox\"}");
}

// "Save global preferences" writes the settings file. The golden file
// data/prefs_saved_global.set is data/default_settings.set (the defaults,
// built apart from this program) with two lines edited by hand: line 32's
// 2-D background 9881750 = RGB(150,200,150) became 1971210 = 10 + 256*20 +
// 65536*30, the colour picked; and line 47's contour granularity 30 became
// 20, the largest one the dialog keeps (it brings 30 down to 20 when it
// opens, and Apply stores it). Line 7, the suite directory, is typed as the
// golden file has it.
TEST_F(Preferences_Program, SaveGlobalWritesTheGoldenFile) {
    const Program_Run r = run({}, {"menu 40033", "set 1232 /opt/kestrel", "tab 1075 111", "button 1059",
                                   "colour 10 20 30", "button 1", "button 1076", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(read_all(settings()), read_all(fs::path(TRACEWELL_DATA) / "prefs_saved_global.set"));
}

// A colour picked without Apply is not saved.
TEST_F(Preferences_Program, SaveWritesThePreferencesAsLastApplied) {
    const Program_Run r = run({}, {"menu 40033", "tab 1075 111", "button 1059", "colour 10 20 30", "button 1076",
                                   "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> lines = lines_of(settings());
    ASSERT_GE(lines.size(), 32u);
    EXPECT_EQ(lines[31], "   9881750  15461355  12632256  T");
}

// A settings file that cannot be written: the box, and the dialog stays.
TEST_F(Preferences_Program, AFailedSaveIsReported) {
    fs::create_directories(settings());  // a directory where the file goes
    const Program_Run r = run({}, {"menu 40033", "button 1076", "button 1321", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = r.boxes();
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2], "Trouble saving preferences! Check file!");
    EXPECT_EQ(boxes.back(), "Trouble saving preferences! Check file!");
    EXPECT_TRUE(fs::is_directory(settings()));
}

// "Load local pref." reads the file "Save local pref." wrote ($HOME/.kss on
// this system), from whatever directory the program runs in: the colour
// saved comes back over the one applied since. Without the file, only the
// box says so.
TEST_F(Preferences_Program, LoadLocalReadsBackWhatSaveLocalWrote) {
    Program_Run r = run({}, {"menu 40033", "button 1393", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WMessageBox\",\"title\":\"Loading preferences file\",\"text\":\"ERROR: Local preferences file not found\",\"buttons\":\"ok\",\"icon\":\"stop\""));

    r = run({}, {"menu 40033", "tab 1075 111", "button 1059", "colour 10 20 30", "button 1", "button 1321",
                 "button 1059", "colour 40 50 60", "button 1", "button 1393", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(fs::exists(settings()));
    EXPECT_TRUE(r.boxes().empty() || r.boxes().back().find("Local preferences") == std::string::npos);
    std::vector<std::string> loaded;
    bool pressed = false;
    for (const auto& l : r.record) {
        if (l.find("\"kind\":\"button\",\"window\":115,\"value1\":1393") != std::string::npos) pressed = true;
        if (pressed) loaded.push_back(l);
    }
    EXPECT_EQ(lines_with(loaded, "\"dialog\":111,\"field\":1057,").front(), swatch_line(111, 1057, 10, 20, 30));
    // The main window is drawn again (the title screen of no profile) on the loaded colours.
    EXPECT_FALSE(lines_with(loaded, "\"call\":\"Gr\"").empty());
}

// A damaged local file: the reader's message in the box, then the defaults.
TEST_F(Preferences_Program, LoadLocalOfADamagedFileRestoresTheDefaults) {
    fs::create_directories(settings().parent_path());
    std::vector<std::string> l = lines_of(fs::path(TRACEWELL_DATA) / "prefs_saved_global.set");
    l.resize(20);  // cut inside the profile styles
    {
        std::ofstream out(settings());
        for (const auto& x : l) out << x << "\n";
    }
    const Program_Run r = run({}, {"menu 40033", "button 1393", "button 2", "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto boxes = r.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("ERROR: Reading local preferences file.\\r", 0), 0u) << boxes.back();
    EXPECT_NE(boxes.back().find("The preferences default will be restore"), std::string::npos) << boxes.back();
}

}  // namespace
}  // namespace kestrel::tracewell
