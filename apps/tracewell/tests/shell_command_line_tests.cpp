// SPDX-License-Identifier: GPL-3.0-or-later
// The command line: the file name of the first argument, the window size of
// the second and third, and what the start does with the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/command_line.hpp"

namespace kestrel::tracewell {
namespace {

// The rows pin the order of the steps: quotes are looked for at the first character and at the
// last non-blank one, and only then is the name left-justified. In the row with a blank before the
// opening quote, the first character is that blank, so the opening quote stays, the closing one
// goes, and the shift to the left leaves "code.prf with its quote. A lone quote is first and last
// at once and must give an empty name.
TEST(CommandLineFile, QuotesStrippedAndLeftJustified) {
    struct Case {
        const char* argument;
        const char* name;
    };
    const Case cases[] = {
        {"\"my run 1.PRF\"", "my run 1.PRF"},     // quotes and the blanks inside
        {"\"my run 1.PRF\"   ", "my run 1.PRF"},  // the quote is the last non-blank character
        {"code.prf", "code.prf"},
        {"\"code.prf", "code.prf"},
        {"code.prf\"", "code.prf"},
        {"  code.prf", "code.prf"},
        {" \"code.prf\"", "\"code.prf"},  // only a quote in the first character is removed
        {"\"\"", ""},
        {"\"", ""},
        {"", ""},
        {"a\"b.dat", "a\"b.dat"},  // a quote inside stays
    };
    for (const auto& c : cases) EXPECT_EQ(Command_Line_File_Name(c.argument), c.name) << c.argument;
}

// The name here has 304 characters. Unlike the window size arguments, which are read only up to
// character 30, a file name is not cut at a fixed length.
TEST(CommandLineFile, LongNamesAreKeptWhole) {
    const std::string name = std::string(300, 'a') + ".prf";
    EXPECT_EQ(Command_Line_File_Name(name), name);
}

// Width and height go in holding the defaults and are replaced one by one, so a bad width does not
// spoil a good height: "abc" with "768" gives 800 x 768. A value must be a whole number above zero
// to replace its default, and with fewer than three arguments neither is touched.
TEST(WindowSize, BothArgumentsNeededAndUnreadableOnesKeepTheDefault) {
    struct Case {
        // The file name counts as the first element, so the width is element 1 and the height
        // element 2.
        std::vector<std::string> arguments;
        int width, height;
    };
    // Default 800 x 500.
    const Case cases[] = {
        {{"a.dat", "1024", "768"}, 1024, 768},
        {{"a.dat", "1024"}, 800, 500},  // only two arguments
        {{"a.dat"}, 800, 500},
        {{}, 800, 500},
        {{"a.dat", "abc", "768"}, 800, 768},  // width unreadable
        {{"a.dat", "1024", "x"}, 1024, 500},
        {{"a.dat", " 1024 ", "+768"}, 1024, 768},  // free format: blanks, a sign
        {{"a.dat", "1024", "768", "extra"}, 1024, 768},
        {{"a.dat", "", "768"}, 800, 768},      // an empty argument reads nothing
        {{"a.dat", "12.5", "768"}, 800, 768},  // not an integer
        {{"a.dat", "0", "-5"}, 800, 500},      // no window has such a size
        // The first 30 characters are read: 29 blanks and a 7.
        {{"a.dat", std::string(29, ' ') + "75", "768"}, 7, 768},
    };
    for (const auto& c : cases) {
        // The defaults are set anew for each row because Read_Window_Size leaves a variable alone
        // when it reads nothing. Carried over from the first row, 1024 x 768 would still stand in
        // the second, which expects 800 x 500.
        int width = 800, height = 500;
        Read_Window_Size(c.arguments, width, height);
        std::string args;
        // The brackets make blanks and empty arguments visible in a failure: the row with an empty
        // width prints [a.dat][][768].
        for (const auto& a : c.arguments) args += "[" + a + "]";
        EXPECT_EQ(width, c.width) << args;
        EXPECT_EQ(height, c.height) << args;
    }
}

// The extension is what follows the last "." of the last path component, in lower case and cut to
// six characters. The cut does not turn a longer extension into a known one: "prfabcdef" becomes
// "prfabc", which is still not "prf". A name ending in "." has an empty extension but counts as
// Not_Opened, while a name with no "." is No_Extension.
TEST(StartFile, RoutedByExtension) {
    struct Case {
        const char* file;
        Start_File_Kind kind;
        const char* extension;
    };
    const Case cases[] = {
        {"", Start_File_Kind::None, ""},
        {"my run 1.PRF", Start_File_Kind::Profile_File, "prf"},
        {"fit.kvt", Start_File_Kind::Profile_File, "kvt"},
        {"a.dat", Start_File_Kind::Data_Files, "dat"},
        {"a.XYS", Start_File_Kind::Data_Files, "xys"},
        {"a.xy", Start_File_Kind::Data_Files, "xy"},
        {"a.uxd", Start_File_Kind::Data_Files, "uxd"},
        {"a.xrdml", Start_File_Kind::Data_Files, "xrdml"},
        {"a.csv", Start_File_Kind::Data_Files, "csv"},
        {"a.xye", Start_File_Kind::Data_Files, "xye"},
        {"a.udf", Start_File_Kind::Data_Files, "udf"},
        {"run.1.prf", Start_File_Kind::Profile_File, "prf"},  // the last "."
        {"data", Start_File_Kind::No_Extension, ""},
        {"../data", Start_File_Kind::No_Extension, ""},  // a "." of the directory is no extension
        {"/home/j.doe/data", Start_File_Kind::No_Extension, ""},
        {"data.txt", Start_File_Kind::Not_Opened, "txt"},
        {"a.xrdmlx", Start_File_Kind::Not_Opened, "xrdmlx"},
        {"a.prfabcdef", Start_File_Kind::Not_Opened, "prfabc"},  // at most six characters
        {"a.", Start_File_Kind::Not_Opened, ""},
    };
    for (const auto& c : cases) {
        const auto a = Route_Command_Line_File(c.file, "/start");
        EXPECT_EQ(a.kind, c.kind) << c.file;
        EXPECT_EQ(a.extension, c.extension) << c.file;
    }
}

// The separator is added only when the start directory does not already end in one, and it is "/"
// unless the third argument gives another. With a backslash, a name starting with a drive letter
// counts as absolute and is left as it is.
TEST(StartFile, RelativeNamesResolveAgainstTheStartDirectory) {
    EXPECT_EQ(Route_Command_Line_File("run/a.prf", "/home/u/work").path, "/home/u/work/run/a.prf");
    EXPECT_EQ(Route_Command_Line_File("a.prf", "/home/u/work/").path, "/home/u/work/a.prf");
    EXPECT_EQ(Route_Command_Line_File("/data/a.prf", "/home/u/work").path, "/data/a.prf");
    EXPECT_EQ(Route_Command_Line_File("a.prf", "C:\\work", '\\').path, "C:\\work\\a.prf");
    EXPECT_EQ(Route_Command_Line_File("D:\\b\\a.prf", "C:\\work", '\\').path, "D:\\b\\a.prf");
    EXPECT_EQ(Route_Command_Line_File("a.prf", "/home/u/work").directory, "/home/u/work");
}

// Routing only fills in the title and text; the box is shown later, when Run_Start_File_Action
// hands them to Info_Box. The two failing kinds have different texts, with "\r" between the lines.
TEST(StartFile, BoxesForFilesNotOpened) {
    const auto none = Route_Command_Line_File("data", "/w");
    EXPECT_EQ(none.box_title, "Tracewell-2006");
    EXPECT_EQ(none.box_text, "ERROR: Unkown Data File format");

    // An extension the plotter does not open is reported, with the file and
    // the extensions it does open, rather than ignored.
    const auto txt = Route_Command_Line_File("my data.txt", "/w");
    EXPECT_EQ(txt.box_title, "Tracewell-2006");
    EXPECT_EQ(txt.box_text,
              "The file my data.txt was not opened:\r"
              "Tracewell-2006 does not read files with the extension \".txt\".\r"
              "It opens profile files (.prf, .kvt)\r"
              "and data files (.dat, .xys, .xy, .uxd, .xrdml, .csv, .xye, .udf).");
}

TEST(StartFile, ActionsCallTheirRoutines) {
    std::vector<std::string> calls;
    Start_File_Routines r;
    r.Change_Directory = [&](const std::string& d) { calls.push_back("cd " + d); };
    r.Open_Prf_File = [&](const std::string& p) { calls.push_back("prf " + p); };
    r.Load_Data_Files = [&](const std::string& p) { calls.push_back("data " + p); };
    r.Plot_ReMake = [&] { calls.push_back("remake"); };
    // Info_Box takes the text before the title; the note is written the other way round, title
    // first.
    r.Info_Box = [&](const std::string& text, const std::string& title) {
        calls.push_back(title + ": " + text);
    };

    const auto run = [&](const char* file) {
        calls.clear();
        Run_Start_File_Action(Route_Command_Line_File(file, "/s"), r);
        return calls;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(run("a.PRF"), (V{"cd /s", "prf /s/a.PRF", "remake"}));
    EXPECT_EQ(run("a.xye"), (V{"cd /s", "data /s/a.xye", "remake"}));
    EXPECT_EQ(run("data"), (V{"cd /s", "Tracewell-2006: ERROR: Unkown Data File format"}));
    // With no file name nothing is called at all, not even Change_Directory.
    EXPECT_EQ(run(""), V{});
    EXPECT_EQ(run("a.txt").size(), 2u);  // the directory and the box, nothing opened
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the full text is compared in BoxesForFilesNotOpened.
    EXPECT_EQ(run("a.txt")[1].rfind("Tracewell-2006: The file a.txt was not opened:", 0), 0u);
}

// Both parts arrive padded with blanks and are trimmed before they are joined by one blank. The
// ending "-2012" is in neither argument; Main_Window_Title adds it.
TEST(StartUp, TitleAndSettingsBoxes) {
    EXPECT_EQ(Main_Window_Title("Tracewell-2006                ", "Version: 0.50                 "),
              "Tracewell-2006 Version: 0.50-2012");
    EXPECT_EQ(Main_Status_Bar_Widths, (std::vector<int>{4500, 1500, 1500, 1500, -1}));

    // The first flag says whether there is a settings file, the second whether reading it failed.
    // A box is shown for a missing file or a failed reading, and stays hidden when the file was
    // read.
    EXPECT_FALSE(Settings_File_Box(true, false, "").shown);
    const auto missing = Settings_File_Box(false, false, "");
    EXPECT_TRUE(missing.shown);
    EXPECT_EQ(missing.title, "Loading preferences file");
    EXPECT_EQ(
        missing.text,
        "WARNING: No preferences file.\rDefault preferences will be used\r"
        "Go to <Options> menu, click on <Preferences>\rand then on <Save global preferences>");
    // The trailing blanks of the message are dropped before the "\r" that starts the next line.
    const auto failed = Settings_File_Box(true, true, "Error reading line 12 of tracewell.set   ");
    EXPECT_EQ(failed.title, "Loading preferences file");
    EXPECT_EQ(failed.text,
              "ERROR: loading preferences file.\rError reading line 12 of tracewell.set\r"
              "Default preferences will be used");
}

}  // namespace
}  // namespace kestrel::tracewell
