// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of kestool's routines: the settings file, the environment, the
// current-file split, the dimension file and the file types. Expected texts
// are written by hand from the file layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestool.hpp"
#include "scratch_dir.hpp"

namespace fs = std::filesystem;
using namespace kestrel::kestool;

namespace {


// Binary mode writes the text byte for byte, so "\n" and "\r" in a fixture reach the disk as
// given. A second call on the same path replaces the contents. The parent directory must exist.
// The stream closes on return, so the routine under test then reads the whole text.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Reads in binary mode, so that an exact comparison also sees line ends and trailing blanks. A
// file that does not open gives an empty text, not a failure.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}


}  // namespace

// ---- Settings ----------------------------------------------------------------

TEST(KestoolSettings, WrittenFileReadsBackToTheSameRecord) {
    // The values set below differ from the Linux defaults where those are known from the other
    // tests (browser, prefix, behaviour, editor), so a field lost on the way shows up as a default
    // instead of passing by chance.
    Toolbar_Settings s = Default_Settings("LINU");
    s.run_mapsynth = s.run_tracewell2006 = s.run_tracewell = s.run_latticeview = s.run_vesta = true;
    s.console_refinement = true;
    // The file has no line for the program's name: reading "r_kesref" sets both console_refinement
    // and this name, so the two must agree here for the record to survive the round trip.
    s.refinement_program = "kesref";
    s.editor = "/usr/bin/my editor";
    s.vesta_program = "VESTA-gtk3";
    s.browser = "firefox-esr";
    s.pdf_viewer = "evince";
    s.ps_viewer = "gv";
    s.behaviour = "onTop";
    s.prefix = "xterm -hold -e";
    s.tool_count = 2;
    // Both the label and the command hold a blank, so the reader has to divide the line at "Text="
    // and not at the first blank.
    s.tools[0] = {"Plot it", "/opt/my tools/plotter"};
    s.tools[1] = {"gnuplot", "gnuplot"};
    // The second record starts from the defaults, so what matches s afterwards beyond those
    // defaults can only have come through the lines.
    Toolbar_Settings back = Default_Settings("LINU");
    // The writer's lines go straight to the reader, without a disk file. The '/' is the separator
    // that the reader puts after a last directory that lacks one.
    Apply_Settings_Lines(Settings_File_Lines(s), '/', back);
    EXPECT_TRUE(back.run_mapsynth && back.run_tracewell2006 && back.run_tracewell && back.run_latticeview &&
                back.run_vesta && back.console_refinement);
    EXPECT_EQ(back.refinement_program, "kesref");
    EXPECT_EQ(back.editor, s.editor);
    EXPECT_EQ(back.vesta_program, s.vesta_program);
    EXPECT_EQ(back.browser, s.browser);
    EXPECT_EQ(back.pdf_viewer, s.pdf_viewer);
    EXPECT_EQ(back.ps_viewer, s.ps_viewer);
    EXPECT_EQ(back.behaviour, s.behaviour);
    EXPECT_EQ(back.prefix, s.prefix);
    ASSERT_EQ(back.tool_count, 2);
    EXPECT_EQ(back.tools[0].command, "/opt/my tools/plotter");
    EXPECT_EQ(back.tools[0].label, "Plot it");
    EXPECT_EQ(back.tools[1].command, "gnuplot");
    EXPECT_EQ(back.tools[1].label, "gnuplot");
}

TEST(KestoolSettings, FileLayout) {
    // Only two flags are set, so the flags left false must give no line at all, whereas blank
    // texts such as the editor still give their key line, ending in "= ".
    Toolbar_Settings s = Default_Settings("LINU");
    s.run_mapsynth = true;
    s.console_refinement = true;
    s.tool_count = 1;
    s.tools[0] = {"Plot", "plotter"};
    // Given without a closing separator and written just so; the separator is added on reading, as
    // the last row of LineRules shows.
    s.last_directory = "/data/run";
    // The layout of the settings file, written by hand: comment lines, key
    // lines after two blanks, one-blank separator lines, the true flags only.
    const std::vector<std::string> expected = {
        "! Behaviour of programs after running Kestrel from the Toolbar",
        "r_revavuz     !Run Revavuz after Kestrel",
        "r_kesref        !Run kesref (Kestrel console) instead of wkesref",
        " ",
        "! External ASCII Editor for the Toolbar",
        "  Editor = ",
        " ",
        "! Executable VESTA program",
        "  VESTA = ",
        " ",
        "! Browser program version",
        "  Browser = xdg-open",
        " ",
        "! PDF Viewer program",
        "  PDFViewer = ",
        " ",
        "! PS Viewer program version",
        "  PSViewer = ",
        " ",
        "! Behaviour of the toolbar (Always on Top - onTop, or Expose)",
        "  Behaviour = Expose",
        " ",
        "! Prefix for launching console programs",
        "  Prefix = x-terminal-emulator -e",
        " ",
        "! External Programs",
        "  Tools Defined = plotter Text= Plot",
        " ",
        "! Last Working Directory",
        "  LastDirectory = /data/run",
        " ",
    };
    // The lists are compared whole, so the order of the sections, the blank after an empty value
    // and the last separator line all count.
    EXPECT_EQ(Settings_File_Lines(s), expected);
}

TEST(KestoolSettings, LineRules) {
    struct Case {
        const char* line;
        // A pointer to member lets each row name the text field that its line should change or
        // leave alone; the loop reads it through s.*(c.field).
        std::string Toolbar_Settings::*field;
        const char* expected;
    };
    // Defaults on Linux: browser "xdg-open", prefix "x-terminal-emulator -e",
    // editor blank, behaviour "Expose".
    const Case cases[] = {
        {"editor = vi", &Toolbar_Settings::editor, ""},                  // keys are case-sensitive
        {"   Editor = vi", &Toolbar_Settings::editor, "vi"},             // left-adjusted first
        {"  Editor =", &Toolbar_Settings::editor, ""},                   // blank value sets blank
        {"  Browser =", &Toolbar_Settings::browser, "xdg-open"},         // blank keeps the default
        {"  Browser = chromium\r", &Toolbar_Settings::browser, "chromium"},  // a CRLF file
        {"  Prefix =   ", &Toolbar_Settings::prefix, "x-terminal-emulator -e"},
        {"  Behaviour = onTopAndMoreText", &Toolbar_Settings::behaviour, "onTopAndMo"},  // 10 characters
        {"! Editor = vi", &Toolbar_Settings::editor, ""},                // comment
        {"  LastDirectory = /w/x", &Toolbar_Settings::last_directory, "/w/x/"},
    };
    for (const Case& c : cases) {
        // Each line gets a fresh record, because several rows expect a default to stand, and a
        // value set by an earlier row would hide that.
        Toolbar_Settings s = Default_Settings("LINU");
        Apply_Settings_Lines({c.line}, '/', s);
        EXPECT_EQ(s.*(c.field), c.expected) << c.line;
    }
}

TEST(KestoolSettings, AfterRunFlagsUnderBothSpellings) {
    // "r_revavuz" is what the file gets written with; "r_fou" is what older
    // files hold. Either sets the flag, and only the flag.
    for (const char* line : {"r_revavuz     !Run Revavuz after Kestrel", "r_fou"}) {
        // A new record for each spelling, so that the second cannot pass on the flag set by the
        // first.
        Toolbar_Settings s = Default_Settings("LINU");
        Apply_Settings_Lines({line}, '/', s);
        EXPECT_TRUE(s.run_mapsynth) << line;
        // This also relies on the defaults leaving these flags off: one that was on from the start
        // would fail here although the line had not touched it.
        EXPECT_FALSE(s.run_tracewell || s.run_tracewell2006 || s.run_latticeview || s.run_vesta ||
                     s.console_refinement)
            << line;
    }
    Toolbar_Settings s = Default_Settings("LINU");
    Apply_Settings_Lines({"r_kesref        !Run kesref (Kestrel console) instead of wkesref"}, '/', s);
    EXPECT_TRUE(s.console_refinement);
    // The flag line alone selects the console program. The text after the key is a note for the
    // reader of the file, as the bare "r_fou" above is enough to set its flag.
    EXPECT_EQ(s.refinement_program, "kesref");
}

TEST(KestoolSettings, ExternalPrograms) {
    Toolbar_Settings s = Default_Settings("LINU");
    Apply_Settings_Lines({"  Tools Defined = /opt/a b/tool  Text=  My tool label that is long",
                          "  Tools Defined = gnuplot",
                          "  Tools Defined without equals",
                          "  Tools Defined = third Text= 3",
                          "  Tools Defined = fourth Text= 4"},
                         '/', s);
    // Five lines give three programs: the one without "=" takes no slot, and "fourth" comes when
    // the three slots are full and is dropped. So "third" lands in tools[2].
    ASSERT_EQ(s.tool_count, 3);
    EXPECT_EQ(s.tools[0].command, "/opt/a b/tool");
    // The label keeps 20 characters.
    EXPECT_EQ(s.tools[0].label, "My tool label that i");
    // Without a "Text=" part the command serves as the label too.
    EXPECT_EQ(s.tools[1].command, "gnuplot");
    EXPECT_EQ(s.tools[1].label, "gnuplot");
    EXPECT_EQ(s.tools[2].command, "third");
    EXPECT_EQ(s.tools[2].label, "3");
}

TEST(KestoolSettings, Environment) {
    // Both directories are given without a closing separator and the derived paths must supply it:
    // "/opt/kestrel" becomes "/opt/kestrel/". On Linux the settings file lies under the home
    // directory, not in the suite.
    const Toolbar_Environment l = Derive_Environment("LINU", "/opt/kestrel", "/home/u");
    EXPECT_EQ(l.suite_directory, "/opt/kestrel/");
    EXPECT_EQ(l.help_directory, "/opt/kestrel/Html/");
    EXPECT_EQ(l.documents_directory, "/opt/kestrel/Docs/");
    EXPECT_EQ(l.dimension_file, "/opt/kestrel/kestrel.dim");
    EXPECT_EQ(l.settings_file, "/home/u/.kss/kestool.set");
    EXPECT_EQ(l.terminal_command, "x-terminal-emulator");
    EXPECT_EQ(l.file_manager_command, "xdg-open");
    // With no suite directory the names stay relative. No separator may be put in front of them,
    // since "\kestool.set" would point to the root of the drive.
    const Toolbar_Environment w = Derive_Environment("WIND", "", "");
    EXPECT_EQ(w.settings_file, "kestool.set");
    EXPECT_EQ(w.dimension_file, "kestrel.dim");
    EXPECT_EQ(w.help_directory, "Help\\");
    // On Windows the settings file goes to the suite directory, so here the empty home directory
    // does not matter.
    const Toolbar_Environment w2 = Derive_Environment("WIND", "C:\\K", "");
    EXPECT_EQ(w2.settings_file, "C:\\K\\kestool.set");
    EXPECT_EQ(Default_Settings("WIND").prefix, "cmd /t:0e /c");
    EXPECT_EQ(Default_Settings("MACO").editor, "open");
    // Outside Windows the desktop's opener is the browser, and the program
    // selectors offer every file (programs have no extension there).
    EXPECT_EQ(Default_Settings("LINU").browser, "xdg-open");
    EXPECT_EQ(Default_Settings("WIND").browser, "C:\\Program Files (x86)\\Mozilla Firefox\\firefox.exe");
    // A filter is a description and its patterns, each closed by "|"; several patterns are parted
    // by ";".
    EXPECT_EQ(Program_Filter("LINU"), "Programs files|*|");
    EXPECT_EQ(Program_Filter("WIND"), "Programs files|*.exe;*|");
    EXPECT_EQ(Script_Filter("LINU"), "Programs/Scripts files|*|");
    EXPECT_EQ(Script_Filter("WIND"), "Programs/Scripts files|*.exe;*;*.bat|");
}

TEST(KestoolSettings, WriteKeepsTheOldFileWhenTheNewCannotBeWritten) {
    const test::Scratch_Dir scratch("kestool_write_fail");
    const fs::path dir = scratch.path();
    // A directory stands where the file would go: nothing can replace it.
    fs::create_directories(dir / "kestrel.dim");
    // The write has to report failure through its result, and the directory must still be there
    // afterwards.
    EXPECT_FALSE(Write_Text_File((dir / "kestrel.dim").string(), {"x"}));
    EXPECT_TRUE(fs::is_directory(dir / "kestrel.dim"));
    // A file is replaced whole.
    write_file(dir / "a.txt", "old contents that are longer\n");
    // Blanks at the end of a line are dropped ("new  " gives "new") and each line, the last one
    // too, ends in "\n". The old text is longer than the new, so a file that was overwritten but
    // not cut would show its tail.
    EXPECT_TRUE(Write_Text_File((dir / "a.txt").string(), {"new  ", "two"}));
    EXPECT_EQ(read_file(dir / "a.txt"), "new\ntwo\n");
    std::size_t files = 0;
    // Adds 1 for a regular file and 0 otherwise, so the directory kestrel.dim does not count and
    // a.txt alone makes 1. A temporary left by the failed write above would be counted as well.
    for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u);  // no temporary left beside it
}

// ---- Current file ------------------------------------------------------------

TEST(KestoolCurrentFile, CodeAndType) {
    struct Case {
        const char* name;
        // False splits at the first dot, true at the last: "a.b.pcr" gives "a" and "b.pcr", or
        // "a.b" and "pcr". The type keeps five characters, so "abcdefg" becomes "abcde"; a name
        // without a dot is all code.
        bool last;
        const char* code;
        const char* type;
    };
    const Case cases[] = {
        {"sample.pcr", false, "sample", "pcr"}, {"a.b.pcr", false, "a", "b.pcr"}, {"a.b.pcr", true, "a.b", "pcr"},
        {"x.xrdml", false, "x", "xrdml"},       {"x.abcdefg", false, "x", "abcde"}, {"noext", false, "noext", ""},
    };
    for (const Case& c : cases) {
        std::string code, type;
        Split_Code_Type(c.name, c.last, code, type);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
    }
}

TEST(KestoolCurrentFile, ShortenedDirectory) {
    const std::string d80 = "/abcd" + std::string(70, 'x') + "/wxyz";
    ASSERT_EQ(d80.size(), 80u);
    // First 5 characters, "...", last 67: 75 in all.
    EXPECT_EQ(Shortened_Directory(d80), "/abcd..." + d80.substr(13));
    EXPECT_EQ(Shortened_Directory(d80).size(), 75u);
    const std::string d75(75, 'y');
    EXPECT_EQ(Shortened_Directory(d75), d75);
    // 76 is the shortest length that gets cut: four characters go, three dots come in, and the
    // result is 75 long.
    EXPECT_EQ(Shortened_Directory(std::string(76, 'z')).size(), 75u);
}

// ---- Dimension file ----------------------------------------------------------

TEST(KestoolDimensionFile, MissingFileGivesTheTemplateWithTheValuesInPlace) {
    const test::Scratch_Dir scratch("kestool_dim_missing");
    const fs::path dir = scratch.path();
    // A file that is not there is no error: the record comes back filled with the template lines
    // and the default values.
    Dimension_File d = Read_Dimension_File((dir / "kestrel.dim").string());
    // The order is MaxPOINT, MaxREFLX, MaxPARAM, MaxOVERL. The parentheses are needed, as the
    // preprocessor would otherwise take the commas inside the braces as further macro arguments.
    EXPECT_EQ(d.values, (std::array<long long, 4>{50000, 20000, 300, 2000}));
    EXPECT_DOUBLE_EQ(d.shorten, 0.7);
    // "=" in column 11, "!" in column 23: the values right-aligned in columns
    // 12-18, columns 19-22 blank; shorten as F6.3 in columns 13-18 (0.700 in
    // 14-18), then one blank.
    const std::vector<std::string> expected = {
        "MaxPOINT  =  50000    ! Maximum number of data points per pattern",
        "MaxREFLX  =  20000    ! Maximum number of reflections",
        "MaxPARAM  =    300    ! Maximum number of free parameters",
        "MaxOVERL  =   2000    ! Maximum number of reflections contributing to a point",
        "shorten   =  0.700    ! Control the size of the window corresponding to the wkesref program",
    };
    EXPECT_EQ(Dimension_File_Lines(d), expected);
}

TEST(KestoolDimensionFile, ReadsValuesAndKeepsEveryOtherLine) {
    const test::Scratch_Dir scratch("kestool_dim_long");
    const fs::path dir = scratch.path();
    std::string text =
        "MaxPOINT  = 70000     ! points\n"
        "MaxREFLX  =  abc      ! not a number: default 20000, named\n"
        "MaxPARAM  =   500       no bang: left as it is\n"
        "MaxOVERL  =  3000     ! overlaps\n"
        "! a comment on line 5\n"
        "shorten   =  0.55     ! window\n"
        "tail line 7\n";
    for (int i = 8; i <= 40; ++i) text += "extra line " + std::to_string(i) + "\n";
    write_file(dir / "kestrel.dim", text);
    Dimension_File d = Read_Dimension_File((dir / "kestrel.dim").string());
    // MaxPARAM comes out as 300, not 500: its line has no "!", so the number there is not taken
    // and the default stands.
    EXPECT_EQ(d.values, (std::array<long long, 4>{70000, 20000, 300, 3000}));
    EXPECT_EQ(d.problem, "File " + (dir / "kestrel.dim").string() +
                             ", line 2: the value \"abc\" of MaxREFLX does not read as one number");
    EXPECT_DOUBLE_EQ(d.shorten, 0.55);
    ASSERT_EQ(d.lines.size(), 40u);
    // The widths are chosen to test the field: six digits leave one blank after "=", one digit
    // leaves six, and seven digits fill columns 12 to 18 completely. The 42 must not appear, since
    // the MaxPARAM line has no "!" and is copied unchanged.
    d.values = {123456, 1, 42, 9999999};
    d.shorten = 0.6;
    const std::vector<std::string> out = Dimension_File_Lines(d);
    // Stops the test on a wrong count, because out[39] below would otherwise read past the end of
    // the vector.
    ASSERT_EQ(out.size(), 40u);
    EXPECT_EQ(out[0], "MaxPOINT  = 123456    ! points");
    EXPECT_EQ(out[1], "MaxREFLX  =      1    ! not a number: default 20000, named");
    EXPECT_EQ(out[2], "MaxPARAM  =   500       no bang: left as it is");
    EXPECT_EQ(out[3], "MaxOVERL  =9999999    ! overlaps");
    EXPECT_EQ(out[4], "! a comment on line 5");
    EXPECT_EQ(out[5], "shorten   =  0.600    ! window");
    EXPECT_EQ(out[6], "tail line 7");
    // The lines after the 34th survive.
    EXPECT_EQ(out[39], "extra line 40");
}

TEST(KestoolDimensionFile, FourLinesGetNoShortenLine) {
    const test::Scratch_Dir scratch("kestool_dim_four");
    const fs::path dir = scratch.path();
    write_file(dir / "kestrel.dim",
               "MaxPOINT  = 1 !a\nMaxREFLX  = 2 !b\nMaxPARAM  = 3 !c\nMaxOVERL  = 4 !d\n");
    Dimension_File d = Read_Dimension_File((dir / "kestrel.dim").string());
    EXPECT_EQ(d.values, (std::array<long long, 4>{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(d.shorten, 0.7);
    // Four lines are enough to be taken as a dimension file. The share then holds its default in
    // the record, but writing adds no fifth line for it.
    EXPECT_EQ(Dimension_File_Lines(d).size(), 4u);
    // Three lines are too few: the template.
    write_file(dir / "kestrel.dim", "MaxPOINT  = 1 !a\nMaxREFLX  = 2 !b\nMaxPARAM  = 3 !c\n");
    EXPECT_EQ(Read_Dimension_File((dir / "kestrel.dim").string()).lines.size(), 5u);
}

TEST(KestoolDimensionFile, WideValuesAndShortSpansStayReadable) {
    const test::Scratch_Dir scratch("kestool_dim_wide");
    const fs::path dir = scratch.path();
    // Hand-written lines with spans shorter than seven columns.
    write_file(dir / "kestrel.dim", "MaxPOINT=5!a\nMaxREFLX= 2 !b\nMaxPARAM  = 3 !c\nMaxOVERL  =  2000     ! d\n");
    Dimension_File d = Read_Dimension_File((dir / "kestrel.dim").string());
    // Two values are wider than the seven columns, with eight and nine digits, and the two between
    // them fit.
    d.values = {12345678, 20000, 300, 100000000};
    const std::vector<std::string> out = Dimension_File_Lines(d);
    // Seven columns after "=", one blank, then "!" and the rest; eight or
    // more digits take one blank and their own width.
    EXPECT_EQ(out[0], "MaxPOINT= 12345678 !a");
    EXPECT_EQ(out[1], "MaxREFLX=  20000 !b");
    EXPECT_EQ(out[2], "MaxPARAM  =    300 !c");
    // One blank, nine digits and one blank make eleven characters, the same as the old span, so
    // "!" stays in column 23 here.
    EXPECT_EQ(out[3], "MaxOVERL  = 100000000 ! d");
    // Reading back makes sense only if the write succeeded; otherwise the hand-written lines above
    // would be read again.
    ASSERT_TRUE(Write_Text_File((dir / "kestrel.dim").string(), out));
    // Read back: the same values.
    EXPECT_EQ(Read_Dimension_File((dir / "kestrel.dim").string()).values,
              (std::array<long long, 4>{12345678, 20000, 300, 100000000}));
}

TEST(KestoolDimensionFile, SpanOfEightWithoutBlankBeforeTheBangReadsBack) {
    const test::Scratch_Dir scratch("kestool_dim_eight");
    const fs::path dir = scratch.path();
    // Spans of eight characters between "=" and "!" whose last one is not a
    // blank: a number, and a text that does not read (default 20000, named).
    write_file(dir / "kestrel.dim", "MaxPOINT=  123456!a\nMaxREFLX=10e30012!b\nMaxPARAM  = 3 !c\nMaxOVERL  = 4 !d\n");
    Dimension_File d = Read_Dimension_File((dir / "kestrel.dim").string());
    EXPECT_EQ(d.values, (std::array<long long, 4>{123456, 20000, 3, 4}));
    // Only the end of the message is searched for, as it begins with the path of the scratch
    // directory.
    EXPECT_NE(d.problem.find(", line 2: the value \"10e30012\" of MaxREFLX does not read"), std::string::npos);
    const std::vector<std::string> out = Dimension_File_Lines(d);
    // The value in the seven columns after "=", then the eighth blank: before
    // the whole span was cleared, its last character stayed ("1234566",
    // "200002").
    EXPECT_EQ(out[0], "MaxPOINT= 123456 !a");
    EXPECT_EQ(out[1], "MaxREFLX=  20000 !b");
    ASSERT_TRUE(Write_Text_File((dir / "kestrel.dim").string(), out));
    // The second value now reads without trouble, because writing put the default 20000 in place
    // of the text "10e30012".
    EXPECT_EQ(Read_Dimension_File((dir / "kestrel.dim").string()).values, d.values);
}

// A value written that does not read as one number, or a window share too
// wide for its F6.3 field, is named with its line (the first of them); the
// value keeps its default. A value left out takes its default silently.
TEST(KestoolDimensionFile, ValuesThatDoNotReadAreNamedWithTheirLine) {
    const test::Scratch_Dir scratch("kestool_dim_refused");
    const fs::path file = scratch.path() / "kestrel.dim";
    struct Case {
        std::size_t line;
        // An empty problem marks a row whose value is left out and for which nothing may be
        // reported.
        std::string text, problem;
    };
    const std::vector<Case> cases = {
        {4, "shorten   =  nan      ! w", "line 5: the value \"nan\" of shorten"},
        {4, "shorten   =  1,5      ! w", "line 5: the value \"1,5\" of shorten"},
        {4, "shorten   =  1,5", "line 5: the value \"1,5\" of shorten"},
        {4, "shorten   =  0.5 0.6  ! w", "line 5: the value \"0.5 0.6\" of shorten"},
        {4, "shorten   =  1e39     ! w", "line 5: the value \"1e39\" of shorten"},
        {4, "shorten   =  100      ! w", "line 5: the value \"100\" of shorten"},
        {0, "MaxPOINT  =  1,5      ! p", "line 1: the value \"1,5\" of MaxPOINT"},
        {2, "MaxPARAM  =  nan      ! p", "line 3: the value \"nan\" of MaxPARAM"},
        {3, "MaxOVERL  =  2.5      ! o", "line 4: the value \"2.5\" of MaxOVERL"},
        {4, "shorten   =           ! w", ""},
        {1, "MaxREFLX  =           ! r", ""},
    };
    for (const Case& c : cases) {
        // Puts the row's line into the message of any check that fails in this pass of the loop.
        SCOPED_TRACE(c.text);
        // Each row starts again from the template and replaces one line, so that a problem found
        // can only come from that line.
        std::vector<std::string> lines(dimension_template.begin(), dimension_template.end());
        lines[c.line] = c.text;
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        write_file(file, text);
        const Dimension_File d = Read_Dimension_File(file.string());
        if (c.problem.empty()) {
            EXPECT_EQ(d.problem, "");
        } else {
            EXPECT_EQ(d.problem, "File " + file.string() + ", " + c.problem + " does not read as one number");
        }
        EXPECT_EQ(d.values, (std::array<long long, 4>{50000, 20000, 300, 2000}));
        // The default holds for refused and blank shares alike. 100 is refused because with three
        // decimals it needs seven characters, "100.000", and the field has six.
        EXPECT_DOUBLE_EQ(d.shorten, 0.7);
    }
}

// ---- File types ----------------------------------------------------------------

TEST(KestoolFileTypes, TableIdsAreUniqueAndPatternsMatchTheirFilters) {
    std::vector<int> ids;
    for (const auto& r : file_type_rows) {
        ids.push_back(r.command_id);
        // Skipped only after its id has been collected, so 40066 still takes part in the check for
        // duplicates.
        if (r.command_id == 40066) continue;  // below
        // Dropping the "*" leaves the extension with its dot, so a pattern "*.pcr" needs ".pcr"
        // somewhere in the row's filter.
        EXPECT_NE(std::string(r.filter).find(std::string(r.pattern).substr(1)), std::string::npos) << r.command_id;
    }
    // adjacent_find sees only neighbours, so equal ids have to be brought together first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
    // 40066 counts ".sup" but offers ".kup" (the Propseek listing).
    EXPECT_STREQ(find_file_type(40066)->pattern, "*.sup");
    EXPECT_STREQ(find_file_type(40066)->filter, "Propseek Output File|*.kup|");
}

TEST(KestoolFileTypes, PresentTypes) {
    const test::Scratch_Dir scratch("kestool_types");
    const fs::path dir = scratch.path();
    // The files are empty because a type counts as present by the file's name; nothing has to be
    // inside.
    write_file(dir / "run1.pcr", "");
    write_file(dir / "run1.dat", "");
    write_file(dir / "data.xy", "");       // XY, XYS counts *.xys only
    fs::create_directories(dir / "d.cif");  // a directory is not a file
    // Two ids for four entries: data.xy and the directory d.cif add none. The order of the ids is
    // part of the check.
    EXPECT_EQ(Present_File_Types(dir.string()), (std::vector<int>{40019, 40018}));
}
