// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: the default file against a golden file, round trips,
// the older layouts without lines 14 and 15, and every damaged line with the
// message it gives. The golden file data/default_settings.set was built by
// data/make_default_settings.py, which writes each of the 59 lines from the
// layout table of the settings file (content, form and default columns) with
// Python's own formatting, never from this program's output.
#include <gtest/gtest.h>

#include "files/settings.hpp"
#include "files/startup.hpp"
#include "plot/preferences.hpp"
#include "scratch_env.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Settings : public Scratch_Home {
  protected:
    void SetUp() override {
        Scratch_Home::SetUp();
        Configuration().Suite_Directory = "/opt/kestrel";
    }
    fs::path settings_path() const { return kss() / "pwick050.set"; }
    std::vector<std::string> golden() const {
        return lines_of(read_file(fs::path(TRACEWELL_DATA) / "default_settings.set"));
    }
    // Writes the current values and returns the file's text.
    std::string written() {
        bool error = false;
        std::string message;
        Write_Plotter_Settings(error, message, "global");
        EXPECT_FALSE(error) << message;
        return read_file(settings_path());
    }
    // Reads a settings file made of the lines; returns the message (empty on success).
    std::string read_lines(const std::vector<std::string>& lines) {
        const fs::path f = scratch.path() / "in.set";
        write_file(f, joined(lines));
        bool error = false;
        std::string message = "untouched";
        Read_Plotter_Settings(f.string(), error, message);
        return error ? message : std::string();
    }
};

TEST_F(Settings, DefaultFileMatchesTheLayoutByteForByte) {
    EXPECT_EQ(Settings_File_Path("local"),
              settings_path().string());  // the mode makes no difference here
    EXPECT_EQ(Settings_File_Path("global"), settings_path().string());
    fs::remove_all(kss());
    const std::string text = written();  // $HOME/.kss made on the way
    EXPECT_EQ(text, read_file(fs::path(TRACEWELL_DATA) / "default_settings.set"));
    EXPECT_EQ(lines_of(text).size(), 59u);
    EXPECT_EQ(Find_Settings_File_At_Start(), settings_path().string());
}

TEST_F(Settings, OnLinuxStartUpLooksOnlyInKss) {
    // A settings file in the current directory is not the one of the start.
    write_file(work / "pwick050.set", joined(golden()));
    EXPECT_EQ(Find_Settings_File_At_Start(), "");
    fs::create_directories(kss());
    write_file(settings_path(), joined(golden()));
    EXPECT_EQ(Find_Settings_File_At_Start(), settings_path().string());
}

TEST_F(Settings, WindowsPathsFollowTheMode) {
    Startup_Configuration& c = Configuration();
    ASSERT_TRUE(Configure_For_System("WIND"));
    c.Suite_Directory = "C:\\Kestrel";
    c.Initial_Directory = "C:\\Start";
    const std::string here = fs::canonical(work).string();
    // "local": the current directory; any other mode: the suite directory,
    // or the initial one when there is none.
    EXPECT_EQ(Settings_File_Path("local"), here + "\\pwick050.set");
    EXPECT_EQ(Settings_File_Path("global"), "C:\\Kestrel\\pwick050.set");
    c.Suite_Directory.clear();
    EXPECT_EQ(Settings_File_Path("global"), "C:\\Start\\pwick050.set");
}

TEST_F(Settings, WriteReadWriteGivesTheSameFileAndValues) {
    Plotter_Preferences& p = Preferences();
    Startup_Configuration& c = Configuration();
    p.Main_Width = 1024;
    p.Main_Height = 768;
    p.Main_Flag = false;
    p.Always_Save_Context = true;
    p.Use_Internal_Editor = false;
    c.Suite_Directory = "/srv/kestrel suite";
    c.Text_Editor = "emacs -nw";
    c.Cif_Viewer = "  leading kept";
    // Program names longer than 30 characters come back whole.
    c.Exe_Refinement = "/opt/kestrel-2027/bin/kesref_large_cells";
    c.Console_Prefix = "/usr/bin/konsole --hold --workdir . -e";
    p.Multi_Line_Styles[11] = Line_Style{123456, 3, 4, 654321, 8, 11, 0};
    p.Graph2D_Title_Single = "My single";
    p.Title_Size = 33;
    p.Refl_Live = true;
    p.Show_Excluded = false;
    p.Excluded_Out_Of_Limits = true;
    p.Hide_Negative = false;
    p.Contour_Title = std::string(120, 'c');
    p.Contour_Palette[19] = 16777215;
    p.Surface3D_Type = 4;
    p.QuickView_Show_Excluded = false;
    p.QuickView_Excluded_Colour = 42;
    const std::string first = written();

    Set_Default_Preferences();
    Configure_For_System("LINU");
    c.Suite_Directory.clear();
    bool error = true;
    std::string message;
    Read_Plotter_Settings(settings_path().string(), error, message);
    ASSERT_FALSE(error) << message;
    EXPECT_EQ(p.Main_Width, 1024);
    EXPECT_EQ(p.Main_Height, 768);
    EXPECT_FALSE(p.Main_Flag);
    EXPECT_TRUE(p.Always_Save_Context);
    EXPECT_FALSE(p.Use_Internal_Editor);
    EXPECT_EQ(c.Suite_Directory, "/srv/kestrel suite");
    EXPECT_EQ(c.Text_Editor, "emacs -nw");
    EXPECT_EQ(c.Cif_Viewer, "  leading kept");
    EXPECT_EQ(c.Exe_Refinement, "/opt/kestrel-2027/bin/kesref_large_cells");
    EXPECT_EQ(c.Console_Prefix, "/usr/bin/konsole --hold --workdir . -e");
    EXPECT_EQ(p.Multi_Line_Styles[11].Marker_Colour, 654321);
    EXPECT_EQ(p.Multi_Line_Styles[11].Match_Colour, 0);
    EXPECT_EQ(p.Graph2D_Title_Single, "My single");
    EXPECT_EQ(p.Title_Size, 33);
    EXPECT_TRUE(p.Refl_Live);
    EXPECT_FALSE(p.Show_Excluded);
    EXPECT_TRUE(p.Excluded_Out_Of_Limits);
    EXPECT_FALSE(p.Hide_Negative);
    EXPECT_EQ(p.Contour_Title, std::string(120, 'c'));
    EXPECT_EQ(p.Contour_Palette[19], 16777215);
    EXPECT_EQ(p.Surface3D_Type, 4);
    EXPECT_FALSE(p.QuickView_Show_Excluded);
    EXPECT_EQ(p.QuickView_Excluded_Colour, 42);
    EXPECT_EQ(written(), first);

    // The default file reads back to the default values.
    Set_Default_Preferences();
    Configure_For_System("LINU");
    c.Suite_Directory = "/opt/kestrel";
    EXPECT_EQ(read_lines(golden()), "");
    EXPECT_EQ(written(), read_file(fs::path(TRACEWELL_DATA) / "default_settings.set"));
}

TEST_F(Settings, OlderFilesWithoutLines14And15) {
    Startup_Configuration& c = Configuration();
    std::vector<std::string> g = golden();
    g[14] = "my-term -x";  // line 15, the console prefix
    // Without line 14: the console prefix is read again as line 15.
    std::vector<std::string> no14 = g;
    no14.erase(no14.begin() + 13);
    c.Exe_Refinement = "before";
    c.Console_Prefix = "before";
    EXPECT_EQ(read_lines(no14), "");
    EXPECT_EQ(c.Exe_Refinement, "before");
    EXPECT_EQ(c.Console_Prefix, "my-term -x");
    EXPECT_EQ(Preferences().Multi_Line_Styles[0].Line_Colour, 255);
    EXPECT_EQ(Preferences().QuickView_Excluded_Colour, 12632256);  // the last line still found

    // Without both: the profile title is stepped back over twice.
    std::vector<std::string> no1415 = g;
    no1415.erase(no1415.begin() + 13, no1415.begin() + 15);
    c.Console_Prefix = "before";
    Preferences().Multi_Line_Styles[1].Line_Colour = 0;
    EXPECT_EQ(read_lines(no1415), "");
    EXPECT_EQ(c.Console_Prefix, "before");
    EXPECT_EQ(c.Exe_Refinement, "before");
    EXPECT_EQ(Preferences().Multi_Line_Styles[1].Line_Colour, 16711680);

    // A blank line 15 keeps the prefix the configuration set.
    std::vector<std::string> blank15 = golden();
    blank15[14] = "   ";
    c.Console_Prefix = "xterm -e";
    EXPECT_EQ(read_lines(blank15), "");
    EXPECT_EQ(c.Console_Prefix, "xterm -e");
}

TEST_F(Settings, EveryCutGivesTheMessageOfTheNextCheckedLine) {
    // The checked lines and their messages; any other line that cannot be
    // read is passed over, so a file cut before line n reports the first
    // checked line from n on.
    const std::vector<std::pair<int, std::string>> checked = {
        {1, "Error reading line 1 of header"},
        {2, "Error reading line 2 of header"},
        {3, "Error reading line 1 of main window preferences values"},
        {4, "Error reading main window preferences values"},
        {5, "Error reading title section environment"},
        {13, "Error reading enviroment preferences values"},
        {14, "Error reading enviroment preferences values"},
        {15, "Error reading enviroment preferences values"},
        {16, "Error reading title section profiles data"},
        {28, "Error reading setting of profiles data"},
        {29, "Error reading title section graphic 2D"},
        {38, "Error reading graphic 2D preferences values"},
        {43, "Error reading PRF preferences values"},
        {48, "Error reading graphic 2D contour preferences values"},
        {51, "Error reading graphic 3D preferences values"},
        {55, "Error reading graphic 3D Surface preferences values"},
        {59, "Error reading QuickView preferences values"},
    };
    const std::vector<std::string> g = golden();
    for (int kept = 0; kept < 59; ++kept) {
        std::string expected;
        for (const auto& [line, text] : checked)
            if (line > kept) {
                expected = text;
                break;
            }
        const std::vector<std::string> cut(g.begin(), g.begin() + kept);
        EXPECT_EQ(read_lines(cut), expected) << "cut after line " << kept;
    }
}

TEST_F(Settings, FileCutAfterLine40KeepsWhatWasRead) {
    std::vector<std::string> g = golden();
    // Line 40: the calculated profile in colour 4660 with marker 7; line 41
    // (lost with the cut) would give the difference curve.
    g[39] = "      4660         0         1         7         5";
    g.resize(40);
    Plotter_Preferences& p = Preferences();
    p.Ydif_Colour = 99;
    p.Title_Size = 1;
    EXPECT_EQ(read_lines(g), "Error reading PRF preferences values");
    EXPECT_EQ(p.Ycalc_Colour, 4660);
    EXPECT_EQ(p.Ycalc_Marker, 7);
    EXPECT_EQ(p.Title_Size, 20);  // line 33, read before the cut
    EXPECT_EQ(p.Ydif_Colour, 99);
}

TEST_F(Settings, DamagedUncheckedLinesKeepTheirValues) {
    Plotter_Preferences& p = Preferences();
    std::vector<std::string> g = golden();
    g[32] = "Title in red, centred";  // line 33 holds text
    g[5] = "  X  F";                  // line 6: a logical that does not convert
    p.Title_Colour = 11;
    p.Title_Position = 12;
    p.Title_Size = 13;
    p.Always_Save_Context = true;
    p.Use_Internal_Editor = false;
    p.XLegend_Size = 0;
    EXPECT_EQ(read_lines(g), "");
    EXPECT_EQ(p.Title_Colour, 11);
    EXPECT_EQ(p.Title_Position, 12);
    EXPECT_EQ(p.Title_Size, 13);
    EXPECT_TRUE(p.Always_Save_Context);
    EXPECT_FALSE(p.Use_Internal_Editor);  // after the bad field: not read either
    EXPECT_EQ(p.XLegend_Size, 15);        // line 34 and the rest read on

    // A damaged checked line ends the reading with its message.
    g = golden();
    g[19] = "       255         0         1       255         2       five  T";
    EXPECT_EQ(read_lines(g), "Error reading setting of profiles data");
    g = golden();
    g[3] = "  800  500   8571010  16711680  ?";
    EXPECT_EQ(read_lines(g), "Error reading main window preferences values");
}

TEST_F(Settings, FailuresToOpen) {
    const std::string before = written();
    bool error = false;
    std::string message;
    Preferences().Title_Size = 77;
    Read_Plotter_Settings((scratch.path() / "none.set").string(), error, message);
    EXPECT_TRUE(error);
    EXPECT_EQ(message, "Unable to read setting file");
    // Nothing read: the preferences are as they were.
    EXPECT_EQ(Preferences().Title_Size, 77);
    Preferences().Title_Size = 20;
    EXPECT_EQ(written(), before);

    // $HOME/.kss is a file: nothing can be written, the file stays.
    fs::remove_all(kss());
    write_file(kss(), "not a directory");
    error = false;
    Write_Plotter_Settings(error, message, "global");
    EXPECT_TRUE(error);
    EXPECT_EQ(message, "Unable to write setting file");
    EXPECT_EQ(read_file(kss()), "not a directory");
    EXPECT_EQ(Find_Settings_File_At_Start(), "");
}

}  // namespace
}  // namespace kestrel::tracewell
