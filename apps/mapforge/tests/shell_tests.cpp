// SPDX-License-Identifier: GPL-3.0-or-later
// The real program run with a script under the headless backend: the start
// without an argument (the greyed items, the date, the welcome text, the
// last directory read and recorded), the start with a file of each kind
// that lies in another directory than the one the program starts in (with
// a decoy of the same name there), the map program run from the menu with
// the stand-in of tests/fake_mapsynth first on PATH, and the help and
// about commands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/testing/headless_run.hpp"

namespace {

namespace fs = std::filesystem;

const std::string Fake_Directory = std::string(MAPFORGE_DATA) + "/../fake_mapsynth";

class MapforgeProgram : public ::testing::Test {
protected:
    fs::path root, home, data, elsewhere;
    kestrel::testing::Headless_Run result;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = fs::weakly_canonical(fs::path(MAPFORGE_SCRATCH) /
                                    ("shell_" + std::string(info->name()) + "_" + std::to_string(::getpid())));
        fs::remove_all(root);
        home = root / "home";
        data = root / "data";
        elsewhere = root / "elsewhere";
        for (const auto& d : {home, data, elsewhere}) fs::create_directories(d);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(root);
    }
    int run(const std::vector<std::string>& args, std::vector<std::string> script,
            std::vector<std::string> env = {}) {
        // A second close: a start or run that opens the plot window leaves
        // it on the first one (the plot mode's close request), the main
        // loop ends on the next.
        script.push_back("close 0");
        script.push_back("close 0");
        env.push_back("HOME=" + home.string());
        env.push_back("PATH=" + Fake_Directory + ":/usr/bin:/bin");
        env.push_back("FAKE_MAPSYNTH_FIXTURE=" + std::string(MAPFORGE_DATA) + "/numpy_map.bin");
        result = kestrel::testing::Run_Headless(MAPFORGE_EXE, root, elsewhere, env, args, script, true);
        return result.status;
    }
    bool has(const std::string& line) const {
        return std::find(result.record.begin(), result.record.end(), line) != result.record.end();
    }
    bool has_part(const std::string& part) const {
        return std::any_of(result.record.begin(), result.record.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
    std::vector<std::string> error_boxes() const {
        std::vector<std::string> v;
        for (const auto& l : result.record)
            if (l.find("\"call\":\"WMessageBox\",\"title\":\"Error Message\"") != std::string::npos) v.push_back(l);
        return v;
    }
    // The last enabled state the program gave an item ("" when none).
    std::string last_state(int item) const {
        const std::string key = "{\"call\":\"WMenuSetState\",\"item\":" + std::to_string(item) + ",\"kind\":\"enabled\"";
        std::string state;
        for (const auto& l : result.record)
            if (l.rfind(key, 0) == 0) state = l.substr(l.find("\"value\":\"") + 9, l.rfind('"') - l.find("\"value\":\"") - 9);
        return state;
    }
    static std::string text_of(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void garbage(const fs::path& p) { std::ofstream(p) << "not this file\n"; }
    static void input(const fs::path& p) {
        std::ofstream(p) << "Title Shell test input\nCell 4.0 5.0 6.0 90 90 90\nSpgr P 1\nFile bin\nend\n";
    }
};

// Without an argument: the start states, the date in part 3, the welcome
// text; the last directory is read at start and recorded at exit.
TEST_F(MapforgeProgram, StartWithoutArgument) {
    std::ofstream(home / ".mapforge_dir") << data.string() << "\n";
    ASSERT_EQ(run({}, {}), 0) << result.errors;
    for (int id : {40011, 40021, 40005, 40022, 40027, 40008}) {
        EXPECT_EQ(last_state(id), "disabled") << id;
    }
    EXPECT_EQ(last_state(40028), "enabled");
    // The date as the program (started without TZ) sees it: day, month and
    // year right-aligned in 2, 2 and 4 columns, blank-filled.
    ::unsetenv("TZ");
    ::tzset();
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char date[40];
    std::snprintf(date, sizeof date, "Date: %2d-%2d-%4d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":3,\"text\":\"" + std::string(date) + "\"}") ||
                t.tm_hour * 60 + t.tm_min < 1)  // the day may have turned since the start
        << date;
    EXPECT_TRUE(has_part("\"text\":\"Mapforge Program 04.06\",\"font\":103,\"style\":3,\"justify\":\"C\""));
    EXPECT_TRUE(has_part("\"text\":\"A graphical tool for Revavuz Maps\",\"font\":103,\"style\":2"));
    EXPECT_TRUE(has_part("\"text\":\"(X-ray & Neutron Data)\""));
    EXPECT_TRUE(has("{\"call\":\"WindowStatusBarParts\",\"count\":3,\"widths\":[5000,3000,-1],\"styles\":[0,0,0]}"));
    EXPECT_TRUE(error_boxes().empty());
    EXPECT_EQ(text_of(home / ".mapforge_dir"), data.string() + "\n");
}

// A file named with its directory, the program started elsewhere where a
// decoy of the same name lies: the named file is the one read, the map
// program runs beside it, and the exit records its directory.
TEST_F(MapforgeProgram, StartWithAFileInAnotherDirectory) {
    struct Case {
        const char* name;
        const char* made;  // the binary map that must appear in data ("" none)
    };
    for (const Case c : {Case{"job.inp", "job.bin"}, Case{"numpy_map.bin", ""}, Case{"small.map", "small.bin"},
                         Case{"sec.asc", ""}}) {
        SCOPED_TRACE(c.name);
        const std::string name = c.name;
        if (name == "job.inp") input(data / name);
        if (name == "numpy_map.bin") fs::copy_file(std::string(MAPFORGE_DATA) + "/numpy_map.bin", data / name);
        if (name == "small.map") fs::copy_file(std::string(MAPFORGE_DATA) + "/small.map", data / name);
        if (name == "sec.asc") {
            std::ofstream(data / name) << " a section\n";
            fs::copy_file(std::string(MAPFORGE_DATA) + "/numpy_map.bin", data / "sec.bin");
            garbage(elsewhere / "sec.bin");
        }
        garbage(elsewhere / name);
        ASSERT_EQ(run({(fs::path("..") / "data" / name).string()}, {}), 0) << result.errors;
        EXPECT_TRUE(error_boxes().empty()) << ::testing::PrintToString(error_boxes());
        // The map was read: Plot and Save are on.
        EXPECT_EQ(last_state(40022), "enabled");
        EXPECT_EQ(last_state(40027), "enabled");
        // The map program grey: after the run of the input its map came
        // from, and with a map file, which has no input to run.
        EXPECT_EQ(last_state(40005), "disabled");
        // Status-bar part 2 names the file loaded (back from the plot's Exit).
        std::string part2;
        for (const auto& l : result.record)
            if (l.rfind("{\"call\":\"WindowOutStatusBar\",\"part\":2,", 0) == 0) part2 = l;
        EXPECT_NE(part2.find("\"text\":\"File: "), std::string::npos) << part2;
        EXPECT_NE(part2.find(name.substr(0, name.find('.'))), std::string::npos) << part2;
        if (*c.made) {
            EXPECT_TRUE(fs::exists(data / c.made));
            EXPECT_FALSE(fs::exists(elsewhere / c.made));
        }
        EXPECT_EQ(text_of(home / ".mapforge_dir"), data.string() + "\n");
    }
    // A missing file: the message, and nothing is enabled.
    ASSERT_EQ(run({(data / "gone.inp").string()}, {}), 0) << result.errors;
    ASSERT_EQ(error_boxes().size(), 1u);
    EXPECT_NE(error_boxes()[0].find("\"text\":\"Input Control File Not Found\""), std::string::npos);
    EXPECT_EQ(last_state(40022), "disabled");
}

// Started with an input whose run fails (the map program ends in error, or
// ends well without a map): the message, then the input loaded as File >
// Open loads it, for the user to mend and run again.
TEST_F(MapforgeProgram, StartWithAnInputWhoseRunFails) {
    input(data / "job.inp");
    // The message names the program and why: the stand-in's status 1, or
    // no map written (as JSON text in the record).
    struct Case {
        const char* mode;
        const char* why;
    };
    for (const Case c : {Case{"FAKE_MAPSYNTH_MODE=fail", "ended with status 1\""},
                         Case{"FAKE_MAPSYNTH_MODE=none", "wrote no new map job.bin\""}}) {
        const char* mode = c.mode;
        SCOPED_TRACE(mode);
        ASSERT_EQ(run({(data / "job.inp").string()}, {}, {mode}), 0) << result.errors;
        ASSERT_EQ(error_boxes().size(), 1u) << ::testing::PrintToString(error_boxes());
        EXPECT_NE(error_boxes()[0].find("\"text\":\"Error executing Revavuz Calculations: the program \\\"mapsynth\\\" " +
                                        std::string(c.why)),
                  std::string::npos)
            << error_boxes()[0];
        EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":\"File: job.inp\"}"));
        // As after Open alone: Edit, Calculations and Run on, Plot and Save grey.
        for (int id : {40011, 40021, 40005}) {
            EXPECT_EQ(last_state(id), "enabled") << id;
        }
        EXPECT_EQ(last_state(40022), "disabled");
        EXPECT_FALSE(fs::exists(data / "job.bin"));
    }
}

// Open an input file, run the map program from the menu: the states after
// each step; a failing run leaves the map of the good one.
TEST_F(MapforgeProgram, RunFromTheMenu) {
    input(data / "menu.inp");
    // Open alone: Edit, Calculations and Run on, Plot grey.
    ASSERT_EQ(run({}, {"menu 40026", "file " + (data / "menu.inp").string()}), 0) << result.errors;
    EXPECT_TRUE(error_boxes().empty()) << ::testing::PrintToString(error_boxes());
    for (int id : {40011, 40021, 40005}) {
        EXPECT_EQ(last_state(id), "enabled") << id;
    }
    EXPECT_EQ(last_state(40022), "disabled");
    EXPECT_EQ(last_state(40027), "disabled");
    EXPECT_FALSE(fs::exists(data / "menu.bin"));

    ASSERT_EQ(run({}, {"menu 40026", "file " + (data / "menu.inp").string(), "menu 40005"}), 0) << result.errors;
    EXPECT_TRUE(error_boxes().empty()) << ::testing::PrintToString(error_boxes());
    EXPECT_TRUE(fs::exists(data / "menu.bin"));
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":1,\"text\":\"Revavuz Program is running...\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogLoad\",\"dialog\":107}"));
    EXPECT_TRUE(has("{\"call\":\"WindowOutStatusBar\",\"part\":2,\"text\":\"File: menu.inp\"}"));
    EXPECT_EQ(last_state(40022), "enabled");
    EXPECT_EQ(last_state(40005), "disabled");
    for (int id : {40011, 40021, 40027, 40028}) {
        EXPECT_EQ(last_state(id), "enabled") << id;
    }

    ASSERT_EQ(run({}, {"menu 40026", "file " + (data / "menu.inp").string(), "menu 40005"},
                  {"FAKE_MAPSYNTH_MODE=fail"}),
              0)
        << result.errors;
    ASSERT_EQ(error_boxes().size(), 1u);
    // The stand-in's "fail" ends with status 1.
    EXPECT_NE(error_boxes()[0].find("\"text\":\"Error executing Revavuz Calculations: the program \\\"mapsynth\\\" "
                                    "ended with status 1\""),
              std::string::npos)
        << error_boxes()[0];
    EXPECT_EQ(last_state(40022), "disabled");  // the Open of the input greyed it; the run did not enable it
}

// File > Open of an input file with a directive that lacks its values:
// the message names the file's line and quotes it, and nothing is loaded
// (Edit, Calculations and Run stay grey).
TEST_F(MapforgeProgram, OpenOfAMalformedInputNamesTheLine) {
    std::ofstream(data / "bad.inp") << "Title Shell test input\nCell 4.0 5.0 6.0 90 90 90\n! the grid\nGrid 24 24\nend\n";
    ASSERT_EQ(run({}, {"menu 40026", "file " + (data / "bad.inp").string()}), 0) << result.errors;
    ASSERT_EQ(error_boxes().size(), 1u) << ::testing::PrintToString(error_boxes());
    EXPECT_NE(error_boxes()[0].find("\"text\":\"Line 4 of the input file "), std::string::npos) << error_boxes()[0];
    EXPECT_NE(error_boxes()[0].find("bad.inp cannot be taken: \\\"Grid 24 24\\\" does not hold"), std::string::npos)
        << error_boxes()[0];
    for (int id : {40011, 40021, 40005}) {
        EXPECT_EQ(last_state(id), "disabled") << id;
    }
}

// About, and help with KESTREL set: the HTML
// help under it goes to the desktop's opener (recorded, not started).
TEST_F(MapforgeProgram, HelpAndAbout) {
    const fs::path suite = root / "suite";
    fs::create_directories(suite / "Html");
    std::ofstream(suite / "Html" / "mapsynth.html") << "<html></html>\n";
    const fs::path launches = root / "launches.txt";
    ASSERT_EQ(run({}, {"menu 40016", "button 1", "menu 40029"},
                  {"KESTREL=" + suite.string(), "KESTREL_OS_RECORD=" + launches.string()}),
              0)
        << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WDialogLoad\",\"dialog\":113}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":113,\"field\":1058,\"text\":\"March - 2007\"}"));
    EXPECT_TRUE(has("{\"call\":\"WDialogPutString\",\"dialog\":113,\"field\":1033,\"text\":\"04.06\"}"));
    EXPECT_EQ(text_of(launches), "{\"call\":\"IOsCommand\",\"argv\":[\"xdg-open\",\"" + (suite / "Html" / "mapsynth.html").string() +
                                     "\"],\"flags\":0}\n");
    // The settings file read at start names a browser: help goes to it.
    fs::create_directories(home / ".kss");
    {
        std::ofstream out(home / ".kss" / "mapforge.set");
        out << "!---- Background /Foreground ----!\n 0 16777215\n!---- Levels ----!\n  1\n";
        for (int i = 0; i < 20; ++i) out << "    0    1\n";
        out << "!---- Browser for Linux version ----!\n  Browser = my-browser   \n \n";
    }
    fs::remove(launches);
    ASSERT_EQ(run({}, {"menu 40029"}, {"KESTREL=" + suite.string(), "KESTREL_OS_RECORD=" + launches.string()}), 0)
        << result.errors;
    EXPECT_EQ(text_of(launches), "{\"call\":\"IOsCommand\",\"argv\":[\"my-browser\",\"" +
                                     (suite / "Html" / "mapsynth.html").string() + "\"],\"flags\":1}\n");
}

// Print File: the file selector, then the printer-options dialog for text;
// Cancel there prints nothing, OK prints the chosen file.
TEST_F(MapforgeProgram, PrintFileAsksThePrinterOptions) {
    const fs::path listing = data / "job.out";
    std::ofstream(listing) << "line one\nline two\n";
    ASSERT_EQ(run({}, {"menu 40028", "file " + listing.string(), "printer cancel"}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WHardcopyOptionsText\",\"ok\":false}")) << result.errors;
    EXPECT_FALSE(has_part("\"call\":\"IGrHardCopyTextFile\""));
    ASSERT_EQ(run({}, {"menu 40028", "file " + listing.string(), "printer ok"}), 0) << result.errors;
    EXPECT_TRUE(has("{\"call\":\"WHardcopyOptionsText\",\"ok\":true}"));
    EXPECT_TRUE(has_part("{\"call\":\"IGrHardCopyTextFile\",\"file\":\"" + listing.string() + "\""));
    EXPECT_TRUE(error_boxes().empty()) << ::testing::PrintToString(error_boxes());
}

}  // namespace
