// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file "mapforge.set" and the last working directory: the
// start values, the reading of hand-written files, the writer's layout and
// a write-read round trip, the places of the files on both kinds of system,
// and the directory file with the tool bar's "kestool.set".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "settings.hpp"
#include "state.hpp"

namespace kestrel::mapforge {
namespace {

namespace fs = std::filesystem;

class MapforgeSettings : public ::testing::Test {
protected:
    testing::Scratch_Dir scratch{"mapforge_settings"};
    fs::path home, saved_cwd;

    void SetUp() override {
        saved_cwd = fs::current_path();
        home = scratch.path() / "home";
        fs::create_directories(home / ".kss");
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("KESTREL");
        ::unsetenv("MAPFORGE");
        The_Mapforge_State() = Mapforge_State{};
        Reset_Mapforge_Settings();
    }
    void TearDown() override { fs::current_path(saved_cwd); }

    void write_settings(const std::vector<std::string>& lines) {
        std::ofstream out(home / ".kss" / "mapforge.set");
        for (const auto& l : lines) out << l << "\n";
    }
    static std::vector<std::string> lines_of(const fs::path& p) {
        std::ifstream in(p);
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

TEST_F(MapforgeSettings, StartValuesWithoutAFile) {
    ::setenv("KESTREL", "/opt/kestrel suite", 1);
    Read_Mapforge_Settings("KESTREL");
    const Mapforge_Settings& s = The_Mapforge_Settings();
    EXPECT_EQ(s.Settings_Path, (home / ".kss" / "mapforge.set").string());
    EXPECT_EQ(The_Mapforge_State().Suite_Directory, "/opt/kestrel suite");
    EXPECT_EQ(s.Level_Colour_Set, 1);
    for (int i = 0; i < 20; ++i) {
        const Level_Style& l = s.Level_Styles[static_cast<std::size_t>(i)];
        EXPECT_EQ(l.colour_index, 197 + i);
        EXPECT_EQ(l.line_style, 0);
        EXPECT_EQ(l.line_width, 1);
    }
    // Level 9 of set 1 is (0, 0, 249), level 13 of set 2 (238, 167, 242).
    EXPECT_EQ(Level_Palette_Colour(9).blue, 249);
    EXPECT_EQ(Level_Colour_Set_Table(2)[12].red, 238);
    EXPECT_EQ(Level_Colour_Set_Table(2)[12].blue, 242);
}

// Hand-written files and what they give.
TEST_F(MapforgeSettings, ReadsHandWrittenFiles) {
    Mapforge_Settings& s = The_Mapforge_Settings();
    // White (255 + 256*255 + 65536*255 = 16777215) background, black
    // foreground, nothing more: set 1 stays.
    write_settings({"!---- Background /Foreground ----!", "  16777215  0"});
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Background_Colour, 16777215);
    EXPECT_EQ(s.Foreground_Colour, 0);
    EXPECT_EQ(s.Level_Colour_Set, 1);

    // Set 2 with "1 2" on all twenty level lines; comments and blank lines
    // before the numbers are passed over.
    Reset_Mapforge_Settings();
    std::vector<std::string> two = {"! colours", "", "   255 65280", "! set", "  2"};
    for (int i = 0; i < 20; ++i) two.push_back("    1    2");
    write_settings(two);
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Background_Colour, 255);
    EXPECT_EQ(s.Foreground_Colour, 65280);
    EXPECT_EQ(s.Level_Colour_Set, 2);
    for (const Level_Style& l : s.Level_Styles) {
        EXPECT_EQ(l.line_style, 1);
        EXPECT_EQ(l.line_width, 2);
    }
    EXPECT_EQ(Level_Palette_Colour(1).red, 68);  // set 2, level 1: (68, 120, 57)

    // Set 3: level 1 "255 1 1" is red 255 with line style 1 width 1; level 2
    // 65536*10 + 256*20 + 30 = 660510 is (30, 20, 10).
    Reset_Mapforge_Settings();
    std::vector<std::string> three = {"!", "0 0", "!", "3", "255 1 1", "660510 3 2"};
    write_settings(three);
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Level_Colour_Set, 3);
    EXPECT_EQ(s.User_Colours[0].red, 255);
    EXPECT_EQ(s.User_Colours[0].green, 0);
    EXPECT_EQ(s.User_Colours[0].blue, 0);
    EXPECT_EQ(s.Level_Styles[0].line_style, 1);
    EXPECT_EQ(s.Level_Styles[0].line_width, 1);
    EXPECT_EQ(s.User_Colours[1].red, 30);
    EXPECT_EQ(s.User_Colours[1].green, 20);
    EXPECT_EQ(s.User_Colours[1].blue, 10);
    EXPECT_EQ(s.Level_Styles[1].line_style, 3);
    EXPECT_EQ(s.Level_Styles[1].line_width, 2);
    // The file ended: the other levels keep their start values.
    EXPECT_EQ(s.Level_Styles[2].line_style, 0);
    EXPECT_EQ(s.Level_Styles[2].line_width, 1);

    // A set line of two numbers is ignored; the browser line is found
    // after the level lines, its text after the "=".
    Reset_Mapforge_Settings();
    std::vector<std::string> odd = {"!", "1 2", "!", "2 2"};
    for (int i = 0; i < 20; ++i) odd.push_back("4 3");
    odd.push_back("!---- Browser for Linux version ----!");
    odd.push_back("  Browser =   /usr/bin/my browser   ");
    write_settings(odd);
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Level_Colour_Set, 1);
    EXPECT_EQ(s.Level_Styles[0].line_style, 4);
    EXPECT_EQ(s.Browser, "/usr/bin/my browser");

    // On Windows the browser section is not read.
    Reset_Mapforge_Settings();
    The_Mapforge_State().OS_Kind = "WIND";
    const fs::path suite = scratch.path() / "suite";
    fs::create_directories(suite);
    ::setenv("KESTREL", ("  " + suite.string()).c_str(), 1);
    fs::copy_file(home / ".kss" / "mapforge.set", suite / "mapforge.set");
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Settings_Path, (suite / "mapforge.set").string());
    EXPECT_EQ(The_Mapforge_State().Suite_Directory, suite.string());
    EXPECT_EQ(s.Level_Styles[0].line_style, 4);
    EXPECT_EQ(s.Browser, "");
}

// A line's numbers run up to the first word that is no number; the rest is a
// note. A colour left out is 0; a set line of more or fewer than one number,
// and a number that does not read, leave their settings as they were and are
// named (file and line) in one warning box, the reading going on.
TEST_F(MapforgeSettings, NotesAfterTheNumbersAndLinesThatDoNotRead) {
    struct Row {
        std::vector<std::string> lines;
        int background, foreground, set;
        int level1_style, level1_width, level1_red;
        std::vector<int> named;  // the lines the warning box names
    };
    // Set 1 and 2 colours come from the tables, so level1_red is only looked
    // at for set 3 (255 packs to red 255).
    std::vector<std::string> set3 = {"!", "0 0", "!", "3 ! user colours"};
    for (int i = 0; i < 20; ++i) set3.push_back("255 1 1");
    std::vector<std::string> set2x = {"!", "0 0", "!", "2x"};
    for (int i = 0; i < 20; ++i) set2x.push_back("4 3");
    std::vector<std::string> level_bad = {"!", "0 0", "!", "2", "1 2x", "1 2 ! thin"};
    const std::vector<Row> rows = {
        {set3, 0, 0, 3, 1, 1, 255, {}},
        {{"!", "16777215 65280 ! white on green"}, 16777215, 65280, 1, 0, 1, 0, {}},
        // The foreground left out: 0.
        {{"!", "16777215"}, 16777215, 0, 1, 0, 1, 0, {}},
        {{"!", "16777215 6528O", "!", "2 2"}, 0, 0, 1, 0, 1, 0, {2, 4}},
        // A set that does not read: set 1 stays and its lines are set-1 lines.
        {set2x, 0, 0, 1, 4, 3, 0, {4}},
        {level_bad, 0, 0, 2, 0, 1, 0, {5}},
        // Extreme integers: the set is none of 1 to 3 and no level line is read.
        {{"!", "2147483647 -2147483648", "!", "2147483647", "1 2"}, 2147483647, -2147483647, 2147483647, 0, 1, 0, {}},
        {{"!", "0 0", "!", "-2147483648", "1 2"}, 0, 0, -2147483647, 0, 1, 0, {}},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        gui::Gui_Start_Headless("");
        Reset_Mapforge_Settings();
        write_settings(row.lines);
        Read_Mapforge_Settings("KESTREL");
        const Mapforge_Settings& s = The_Mapforge_Settings();
        EXPECT_EQ(s.Background_Colour, row.background) << r;
        EXPECT_EQ(s.Foreground_Colour, row.foreground) << r;
        EXPECT_EQ(s.Level_Colour_Set, row.set) << r;
        EXPECT_EQ(s.Level_Styles[0].line_style, row.level1_style) << r;
        EXPECT_EQ(s.Level_Styles[0].line_width, row.level1_width) << r;
        if (row.set == 3) EXPECT_EQ(s.User_Colours[0].red, row.level1_red) << r;
        std::vector<std::string> boxes;
        for (const std::string& l : gui::Headless_Record())
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos &&
                l.find("Warning Message") != std::string::npos)
                boxes.push_back(l);
        if (row.named.empty()) {
            EXPECT_TRUE(boxes.empty()) << r << ": " << ::testing::PrintToString(boxes);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u) << r;
        EXPECT_NE(boxes[0].find("mapforge.set"), std::string::npos) << boxes[0];
        for (int n : row.named)
            EXPECT_NE(boxes[0].find("line " + std::to_string(n) + " "), std::string::npos) << r << ": " << boxes[0];
    }
}

// The writer's columns, and what it writes comes back.
TEST_F(MapforgeSettings, WriterLayoutAndRoundTrip) {
    fs::remove_all(home / ".kss");
    Mapforge_Settings& s = The_Mapforge_Settings();
    s.Background_Colour = 16777215;
    s.Foreground_Colour = 255;
    s.Level_Colour_Set = 3;
    for (int i = 0; i < 20; ++i) {
        s.User_Colours[static_cast<std::size_t>(i)] = {10 * i, 255 - i, i};
        s.Level_Styles[static_cast<std::size_t>(i)].line_style = i % 5;
        s.Level_Styles[static_cast<std::size_t>(i)].line_width = 1 + i % 3;
    }
    // A browser path longer than the 150 columns of the field comes back whole.
    s.Browser = "/opt/" + std::string(170, 'b') + "/firefox";
    Write_Mapforge_Settings("MAPFORGE");
    EXPECT_TRUE(fs::is_directory(home / ".kss"));
    EXPECT_EQ(fs::status(home / ".kss").permissions() & fs::perms::all, fs::perms::owner_all);
    const auto lines = lines_of(home / ".kss" / "mapforge.set");
    ASSERT_EQ(lines.size(), 27u);
    EXPECT_EQ(lines[0], "!---- Background /Foreground ----!");
    EXPECT_EQ(lines[1], std::string(12, ' ') + "16777215" + std::string(17, ' ') + "255");
    EXPECT_EQ(lines[2], "!---- Levels ----!");
    EXPECT_EQ(lines[3], "  3");
    // Level 2: (10, 254, 1) packs to 10 + 256*254 + 65536 = 130570; style 1, width 2.
    EXPECT_EQ(lines[5], "         130570    1    2");
    EXPECT_EQ(lines[24], "!---- Browser for Linux version ----!");
    EXPECT_EQ(lines[25], "  Browser = " + s.Browser);
    EXPECT_EQ(lines[26], " ");

    const Mapforge_Settings written = s;
    Reset_Mapforge_Settings();
    Read_Mapforge_Settings("KESTREL");
    EXPECT_EQ(s.Background_Colour, written.Background_Colour);
    EXPECT_EQ(s.Foreground_Colour, written.Foreground_Colour);
    EXPECT_EQ(s.Level_Colour_Set, 3);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(s.User_Colours[i].red, written.User_Colours[i].red) << i;
        EXPECT_EQ(s.User_Colours[i].green, written.User_Colours[i].green) << i;
        EXPECT_EQ(s.User_Colours[i].blue, written.User_Colours[i].blue) << i;
        EXPECT_EQ(s.Level_Styles[i].line_style, written.Level_Styles[i].line_style) << i;
        EXPECT_EQ(s.Level_Styles[i].line_width, written.Level_Styles[i].line_width) << i;
    }
    EXPECT_EQ(s.Browser, written.Browser);

    // Set 1: two columns of five per level, no colour.
    s.Level_Colour_Set = 1;
    Write_Mapforge_Settings("MAPFORGE");
    EXPECT_EQ(lines_of(home / ".kss" / "mapforge.set")[5], "    1    2");
}

// On Windows the file is read with KESTREL and written with MAPFORGE (or in
// the current directory when MAPFORGE is blank), without the browser part.
TEST_F(MapforgeSettings, WindowsPlaces) {
    The_Mapforge_State().OS_Kind = "WIND";
    const fs::path suite = scratch.path() / "suite", mine = scratch.path() / "mine";
    fs::create_directories(suite);
    fs::create_directories(mine);
    ::setenv("MAPFORGE", mine.c_str(), 1);
    The_Mapforge_Settings().Background_Colour = 7;
    Write_Mapforge_Settings("MAPFORGE");
    EXPECT_EQ(lines_of(mine / "mapforge.set").size(), 24u);
    ::unsetenv("MAPFORGE");
    fs::current_path(suite);
    Write_Mapforge_Settings("MAPFORGE");
    EXPECT_EQ(The_Mapforge_Settings().Settings_Path, "mapforge.set");
    EXPECT_TRUE(fs::exists(suite / "mapforge.set"));
}

// The directory file and the tool bar's file.
TEST_F(MapforgeSettings, LastDirectory) {
    Mapforge_State& st = The_Mapforge_State();
    const fs::path a = scratch.path() / "a", b = scratch.path() / (std::string(160, 'd') + " b");
    fs::create_directories(a);
    fs::create_directories(b);
    // Write mode records the current directory, a long one whole.
    fs::current_path(b);
    Read_Last_Directory("Write");
    EXPECT_EQ(lines_of(home / ".mapforge_dir"), std::vector<std::string>{b.string()});
    // Read mode, no tool-bar file: the directory file's line.
    fs::current_path(a);
    Read_Last_Directory();
    EXPECT_EQ(st.Work_Directory, b.string());
    EXPECT_EQ(fs::current_path(), b);
    // A tool-bar file with a LastD line wins over the directory file.
    {
        std::ofstream out(home / ".kss" / "kestool.set");
        out << "! tool bar\n  LastDirectory =   \n  Editor = vi\n  LastDirectory =   " << a.string() << "  \n";
    }
    st.Work_Directory.clear();
    Read_Last_Directory("r");
    EXPECT_EQ(st.Work_Directory, a.string());
    EXPECT_EQ(fs::current_path(), a);
    // A tool-bar file without one: no fall-back to the directory file.
    {
        std::ofstream out(home / ".kss" / "kestool.set");
        out << "! tool bar\n  Editor = vi\n";
    }
    st.Work_Directory.clear();
    Read_Last_Directory("read");
    EXPECT_EQ(st.Work_Directory, "");
    EXPECT_EQ(fs::current_path(), a);
    // Windows without KESTREL and MAPFORGE: nothing read, nothing written.
    st.OS_Kind = "WIND";
    fs::remove(home / ".mapforge_dir");
    Read_Last_Directory("w");
    EXPECT_FALSE(fs::exists(a / "mapforge.dir"));
    ::setenv("MAPFORGE", a.c_str(), 1);
    Read_Last_Directory("w");
    EXPECT_EQ(lines_of(a / "mapforge.dir"), std::vector<std::string>{a.string()});
}

}  // namespace
}  // namespace kestrel::mapforge
