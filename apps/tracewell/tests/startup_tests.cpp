// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up configuration and directories, under a scratch HOME and
// KESTREL: the per-system texts, $HOME/.kss, kestool's last directory,
// tracewell.dir and kestrel.dir, and the directory file written at exit.
// Expected values are those of the configuration tables, written by hand.
#include <gtest/gtest.h>

#include "files/startup.hpp"
#include "kestool.hpp"
#include "plot/preferences.hpp"
#include "scratch_env.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

TEST(StartupConfiguration, SystemTablesAndTheSettingsFileName) {
    struct Row {
        const char* system;
        char sep;
        const char* editor;
        const char* browser;
        const char* compression;
        const char* prefix;
        const char* refinement;
        const char* indexing;
        const char* ito;
    };
    const Row rows[] = {
        {"LINU", '/', "gedit", "firefox", "gzip", "xterm -e", "wkesref", "bisectix06", "rad15"},
        {"MACO", '/', "bbedit", "open -a firefox", "", "xterm -e", "wkesref", "bisectix06",
         "rad15"},
        {"WIND", '\\', "notepad.exe", "C:\\Program Files\\Internet Explorer\\iexplore.exe", "7zFM",
         "cmd /t:0e /c", "wkesref.exe", "wbisectix06.exe", "wito15.exe"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(Configure_For_System(r.system)) << r.system;
        const Startup_Configuration& c = Configuration();
        EXPECT_EQ(c.Op_System, r.system);
        EXPECT_EQ(c.Path_Separator, r.sep) << r.system;
        EXPECT_EQ(c.Line_End, "\r\n") << r.system;
        EXPECT_EQ(c.Text_Editor, r.editor) << r.system;
        EXPECT_EQ(c.Web_Browser, r.browser) << r.system;
        EXPECT_EQ(c.Compression_Program, r.compression) << r.system;
        EXPECT_EQ(c.Console_Prefix, r.prefix) << r.system;
        EXPECT_EQ(c.Exe_Refinement, r.refinement) << r.system;
        EXPECT_EQ(c.Exe_Indexing, r.indexing) << r.system;
        EXPECT_EQ(c.Exe_Ito, r.ito) << r.system;
        EXPECT_EQ(c.Cif_Viewer, "") << r.system;
    }
    EXPECT_FALSE(Configure_For_System("UNKN"));
    EXPECT_EQ(Configuration().Op_System, "WIND");  // unchanged by the refusal

    // "pwick", the character before the last point, the two after, ".set".
    EXPECT_EQ(Settings_File_Name_For("Version: 0.50"), "pwick050.set");
    EXPECT_EQ(Settings_File_Name_For("Version: 1.2.34"), "pwick234.set");
    EXPECT_EQ(Settings_File_Name_For("Version 5"), std::nullopt);
}

class Startup : public Scratch_Home {};

TEST_F(Startup, LinuxConfiguration) {
    const Startup_Configuration& c = Configuration();
    EXPECT_EQ(c.Op_System, "LINU");
    EXPECT_EQ(c.Path_Separator, '/');
    EXPECT_EQ(c.Program_Name, "Tracewell-2006");
    EXPECT_EQ(c.Version_Text, "Version: 0.50");
    EXPECT_EQ(c.Version_Date, "June 2013");
    EXPECT_EQ(c.Initial_Directory, fs::canonical(work).string());
    EXPECT_EQ(c.Settings_File_Name, "pwick050.set");
    EXPECT_EQ(c.Recent_List_File_Name, "tracewell.mlf");
    for (const std::string& r : c.Recent_Files) EXPECT_EQ(r, "-");
    EXPECT_EQ(c.Exe_Editor, "ctlcraft");
    EXPECT_EQ(c.Exe_Pdf_Program, "radialsum");
    EXPECT_EQ(c.Terminal_Program, "xterm");
    const Plotter_Preferences& p = Preferences();
    EXPECT_EQ(p.Main_Width, 800);
    EXPECT_EQ(p.Main_Height, 500);
    EXPECT_EQ(p.Title_Back_Colour, 130 + 256 * 200 + 65536 * 130);
    EXPECT_EQ(p.Title_Text_Colour, 65536 * 255);
}

TEST_F(Startup, WithoutKestrelNothingIsReadButTheSettingsDirectoryIsMade) {
    ASSERT_FALSE(fs::exists(kss()));
    Read_Directory_Files();
    const Startup_Configuration& c = Configuration();
    EXPECT_EQ(c.Suite_Directory, "");
    EXPECT_EQ(c.Settings_Directory, kss().string());
    EXPECT_TRUE(fs::is_directory(kss()));
    // A directory file that would move us is not read without a suite
    // directory, and the existing $HOME/.kss is used as it is.
    write_file(kss() / "tracewell.dir", suite.string() + "\n");
    write_file(kss() / "keep.txt", "x");
    Read_Directory_Files();
    EXPECT_EQ(c.Start_Directory, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(work));
    EXPECT_EQ(read_file(kss() / "keep.txt"), "x");
}

TEST_F(Startup, KestoolsLastDirectoryIsFollowed) {
    ::setenv("KESTREL", (suite.string() + "/").c_str(), 1);
    fs::create_directories(kss());
    const fs::path data = scratch.path() / "data run";
    fs::create_directories(data);
    // The file exactly as kestool writes it (its key lines are indented).
    kestool::Toolbar_Settings t = kestool::Default_Settings("LINU");
    t.last_directory = data.string() + "/";
    write_file(kss() / "kestool.set", joined(kestool::Settings_File_Lines(t)));
    write_file(kss() / "tracewell.dir", work.string() + "\n");
    Read_Directory_Files();
    const Startup_Configuration& c = Configuration();
    EXPECT_EQ(c.Suite_Directory, suite.string());  // its trailing separator removed
    EXPECT_EQ(c.Start_Directory, data.string() + "/");
    EXPECT_EQ(fs::current_path(), fs::canonical(data));

    // The key in any case, the value after "=" left-justified; comments and
    // blank lines passed over; the first LASTD line wins.
    fs::current_path(work);
    write_file(kss() / "kestool.set", "! LastDirectory = /nowhere\n\nlastd=  " + data.string() +
                                          "\nLASTD = " + work.string() + "\n");
    Read_Directory_Files();
    EXPECT_EQ(c.Start_Directory, data.string());
    EXPECT_EQ(fs::current_path(), fs::canonical(data));
}

TEST_F(Startup, KestoolFileWithoutLastDirectoryHidesTracewellDir) {
    ::setenv("KESTREL", suite.c_str(), 1);
    fs::create_directories(kss());
    write_file(kss() / "kestool.set", "! Last Working Directory\n  Editor = vi\n");
    write_file(kss() / "tracewell.dir", suite.string() + "\n");
    Read_Directory_Files();
    EXPECT_EQ(Configuration().Start_Directory, "");
    EXPECT_EQ(fs::current_path(), fs::canonical(work));
    // Without kestool.set the directory file is followed.
    fs::remove(kss() / "kestool.set");
    Read_Directory_Files();
    EXPECT_EQ(Configuration().Start_Directory, suite.string());
    EXPECT_EQ(fs::current_path(), fs::canonical(suite));
}

TEST_F(Startup, LastControlFileOfKestrelDir) {
    ::setenv("KESTREL", suite.c_str(), 1);
    fs::create_directories(kss());
    struct Row {
        const char* text;
        const char* expected;
    };
    const Row rows[] = {
        {"/runs/\njob.pcr\n", "/runs/job.pcr"},      // directory and name joined
        {"/runs/\n  /x/job.pcr  \n", "/x/job.pcr"},  // a path on line 2 replaces line 1
        {"/runs/\n   \n", ""},                       // a blank line 2
        {"/runs/\n", ""},                            // no line 2
    };
    for (const Row& r : rows) {
        write_file(kss() / "kestrel.dir", r.text);
        Read_Directory_Files();
        EXPECT_EQ(Configuration().Last_Control_File, r.expected) << r.text;
        EXPECT_EQ(Configuration().Control_File_Buffer, "");
    }
}

TEST_F(Startup, ExitWritesTheDirectoryFileWhereTheNextStartReadsIt) {
    // KESTREL unset: the file still goes to $HOME/.kss, never to the root.
    Read_Directory_Files();
    const fs::path there = scratch.path() / "there";
    fs::create_directories(there);
    fs::current_path(there);
    ASSERT_TRUE(Write_Directory_File());
    EXPECT_EQ(read_file(kss() / "tracewell.dir"), fs::canonical(there).string() + "\n");
    EXPECT_EQ(Configuration().Start_Directory, fs::canonical(there).string());
    EXPECT_FALSE(fs::exists(suite / "tracewell.dir"));

    // With a suite directory the next start follows it.
    ::setenv("KESTREL", suite.c_str(), 1);
    fs::current_path(work);
    Read_Directory_Files();
    EXPECT_EQ(fs::current_path(), fs::canonical(there));
    EXPECT_FALSE(fs::exists(suite / "tracewell.dir"));
}

TEST_F(Startup, FailedDirectoryFileIsReportedAndTheExitGoesOn) {
    Read_Directory_Files();
    write_file(kss() / "tracewell.dir", "/old/dir\n");
    // The settings directory replaced by a plain file: nothing can be made in it.
    Configuration().Settings_Directory = (kss() / "tracewell.dir").string();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Write_Directory_File());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        err.find("tracewell: cannot write " + (kss() / "tracewell.dir" / "tracewell.dir").string()),
        std::string::npos)
        << err;
    EXPECT_EQ(read_file(kss() / "tracewell.dir"), "/old/dir\n");
}

}  // namespace
}  // namespace kestrel::tracewell
