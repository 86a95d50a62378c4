// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file ~/.kss/spotsc.set and the command-line argument: what
// the start reads and applies, what the end writes, and the directory the
// program is in between. Each case works in a scratch directory of its own
// with HOME pointing into it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/testing/scratch_dir.hpp"
#include "kestrel/testing/text_files.hpp"
#include "shell.hpp"

namespace kestrel::spotscope {
namespace {

namespace fs = std::filesystem;
using testing::Read_File;
using testing::Write_File;

std::string cwd() { return fs::current_path().string(); }

class SpotscopeSettings : public ::testing::Test {
protected:
    testing::Scratch_Dir scratch{"spotscope_settings"};
    fs::path home, start, work;
    std::string saved_cwd, saved_home;
    bool had_home = false;

    void SetUp() override {
        saved_cwd = cwd();
        if (const char* h = std::getenv("HOME")) {
            had_home = true;
            saved_home = h;
        }
        // Canonical paths: the program compares the directories it is in.
        const fs::path root = fs::canonical(scratch.path());
        home = root / "home";
        start = root / "start";
        work = root / "work";
        for (const auto& d : {home, start, work}) fs::create_directories(d);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("KESTREL");
        fs::current_path(start);
        The_Shell() = Shell_State{};
    }
    void TearDown() override {
        fs::current_path(saved_cwd);
        if (had_home)
            ::setenv("HOME", saved_home.c_str(), 1);
        else
            ::unsetenv("HOME");
    }
    fs::path settings() const { return home / ".kss" / "spotsc.set"; }
    // A directory whose path has exactly n characters.
    fs::path directory_of_length(std::size_t n) const {
        fs::path d = work;
        while (d.string().size() + 1 + 40 < n) d /= std::string(40, 'a');
        d /= std::string(n - d.string().size() - 1, 'b');
        fs::create_directories(d);
        return d;
    }
};

// Written at the end, read back at the next start: the directory, whole,
// even beyond 62 characters (the read is not cut to a record length) and
// beyond 150 (the write is not cut either); the file is three lines; the
// new ~/.kss directory is the user's alone; the end returns to the start.
TEST_F(SpotscopeSettings, RoundTripOfLongDirectories) {
    for (std::size_t n : {std::size_t{100}, std::size_t{200}}) {
        SCOPED_TRACE(n);
        fs::remove_all(home / ".kss");
        const fs::path dir = directory_of_length(n);
        ASSERT_EQ(dir.string().size(), n);
        The_Shell() = Shell_State{};
        Read_Spotscope_Settings();
        EXPECT_EQ(cwd(), start.string());
        fs::current_path(dir);  // the directory the user worked in last
        Write_Spotscope_Settings();
        EXPECT_EQ(cwd(), start.string()) << "back in the start directory";
        ASSERT_TRUE(fs::exists(settings()));
        EXPECT_EQ(Read_File(settings()),
                  "! Last Working Directory \n  LastDirectory = " + dir.string() + "\n   \n");
        struct stat st {};
        ASSERT_EQ(::stat((home / ".kss").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        The_Shell() = Shell_State{};
        Read_Spotscope_Settings();
        EXPECT_EQ(cwd(), dir.string());
        EXPECT_EQ(The_Shell().last_directory, dir.string());
        EXPECT_EQ(The_Shell().start_directory, start.string());
        fs::current_path(start);
    }
}

// An existing ~/.kss keeps its own rights.
TEST_F(SpotscopeSettings, ExistingDirectoryKeepsItsRights) {
    fs::create_directories(home / ".kss");
    ::chmod((home / ".kss").c_str(), 0755);
    Read_Spotscope_Settings();
    Write_Spotscope_Settings();
    struct stat st {};
    ASSERT_EQ(::stat((home / ".kss").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_TRUE(fs::exists(settings()));
}

// The file is replaced as a whole, through a temporary of its own: a
// settings file that is a link to the user's copy elsewhere stays a link
// and the copy gets the new directory; a file of the user's beside it
// (spotsc.set.new) is left as it was.
TEST_F(SpotscopeSettings, WriteKeepsALinkAndTheFilesBesideIt) {
    fs::create_directories(home / ".kss");
    const fs::path copy = work / "dotfiles" / "spotsc.set";
    fs::create_directories(copy.parent_path());
    Write_File(copy, "! Last Working Directory \n  LastDirectory = /nowhere\n   \n");
    fs::create_symlink(copy, settings());
    const fs::path beside = home / ".kss" / "spotsc.set.new";
    Write_File(beside, "the user's own notes\n");
    Read_Spotscope_Settings();
    fs::current_path(work);
    Write_Spotscope_Settings();
    EXPECT_TRUE(fs::is_symlink(settings()));
    EXPECT_EQ(Read_File(copy), "! Last Working Directory \n  LastDirectory = " + work.string() + "\n   \n");
    EXPECT_EQ(Read_File(beside), "the user's own notes\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(home / ".kss")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"spotsc.set", "spotsc.set.new"}));  // no temporary left
}

// The reader's key rule: the first five letters "lastd" in any case after
// leading blanks, the value after the first "=" (the whole line without
// one), comment and empty lines skipped, a later line overriding.
TEST_F(SpotscopeSettings, KeyLinesAndTheDirectoryTheyGive) {
    const std::string w = work.string();
    const fs::path other = work / "other";
    fs::create_directories(other);
    struct Case {
        std::string text;
        std::string want_cwd;
        std::string want_value;
    };
    const std::vector<Case> cases = {
        {"  LastDirectory = " + w + "\n", w, w},
        {"   lastd=" + w + "\n", w, w},                      // abbreviated, lower case, no blanks
        {"LASTDIRECTORY =   " + w + "   \n", w, w},          // upper case, blanks around the value
        {"  LastDirectory = " + w + "\r\n", w, w},           // a file written on Windows
        {"! LastDirectory = " + w + "\n\n", start.string(), ""},  // a comment only
        {"Other = " + w + "\n", start.string(), ""},              // another key
        {"LastDirectory\n", start.string(), "LastDirectory"},     // no "=": the whole line, not enterable
        {"LastDirectory = " + w + "\nLastDirectory = " + other.string() + "\n", other.string(), other.string()},
        {"LastDirectory = " + w + "/missing\n", start.string(), w + "/missing"},
    };
    fs::create_directories(home / ".kss");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        fs::current_path(start);
        Write_File(settings(), c.text);
        The_Shell() = Shell_State{};
        Read_Spotscope_Settings();
        EXPECT_EQ(cwd(), c.want_cwd);
        EXPECT_EQ(The_Shell().last_directory, c.want_value);
    }
}

// Without HOME there is no settings file: nothing read, nothing written
// (not a file under the root directory), and the end still returns.
TEST_F(SpotscopeSettings, NoHomeNoFile) {
    ::unsetenv("HOME");
    EXPECT_EQ(Settings_File_Path(false), "");
    Read_Spotscope_Settings();
    fs::current_path(work);
    Write_Spotscope_Settings();
    EXPECT_EQ(cwd(), start.string());
    EXPECT_EQ(Settings_File_Path(true), "");
    EXPECT_FALSE(fs::exists(work / "spotsc.set"));
}

// The argument after the settings: a directory is entered as a whole, a
// file's directory is entered and the file kept to be opened, a path that
// names nothing is kept for its message, none leaves the directory.
TEST_F(SpotscopeSettings, ArgumentKinds) {
    const fs::path data = work / "data";
    fs::create_directories(data);
    Write_File(data / "nacl.gni", "TITLE x\n");
    struct Case {
        std::vector<std::string> args;
        std::string want_cwd, want_file, want_missing, want_code;
    };
    const std::vector<Case> cases = {
        {{"spotscope"}, start.string(), "", "", ""},
        {{"spotscope", data.string()}, data.string(), "", "", ""},
        {{"spotscope", data.string() + "/"}, data.string(), "", "", ""},
        {{"spotscope", (data / "nacl.gni").string()}, data.string(), (data / "nacl.gni").string(), "", "nacl"},
        {{"spotscope", (data / "none.gni").string()}, data.string(), "", (data / "none.gni").string(), "none"},
        {{"spotscope", (work / "nowhere" / "x.gni").string()}, start.string(), "",
         (work / "nowhere" / "x.gni").string(), "x"},
        {{"spotscope", "plain.gni"}, start.string(), "", "plain.gni", "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        fs::current_path(start);
        The_Shell() = Shell_State{};
        std::vector<char*> argv;
        for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        Take_Spotscope_Argument(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(cwd(), c.want_cwd);
        EXPECT_EQ(The_Shell().argument_file, c.want_file);
        EXPECT_EQ(The_Shell().argument_missing, c.want_missing);
        EXPECT_EQ(The_Shell().file_code, c.want_code);
    }
}

// The argument overrides the remembered directory: it is applied after it.
TEST_F(SpotscopeSettings, ArgumentAfterTheSettingsFile) {
    const fs::path remembered = work / "remembered", given = work / "given";
    fs::create_directories(remembered);
    fs::create_directories(given);
    fs::create_directories(home / ".kss");
    Write_File(settings(), "  LastDirectory = " + remembered.string() + "\n");
    Read_Spotscope_Settings();
    EXPECT_EQ(cwd(), remembered.string());
    std::string a0 = "spotscope", a1 = given.string();
    char* argv[] = {a0.data(), a1.data()};
    Take_Spotscope_Argument(2, argv);
    EXPECT_EQ(cwd(), given.string());
}

}  // namespace
}  // namespace kestrel::spotscope
