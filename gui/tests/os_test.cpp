// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kestrel/gui/os.hpp"

namespace fs = std::filesystem;
using namespace kestrel::gui;

namespace {

struct Temp_Dir {
    fs::path path;
    Temp_Dir() {
        std::string t = (fs::temp_directory_path() / "kestrel-os-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Temp_Dir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// What the echo helper writes for the arguments: "<length>:<bytes>" per line.
std::string echoed(const std::vector<std::string>& args) {
    std::string s;
    for (const auto& a : args) s += std::to_string(a.size()) + ":" + a + "\n";
    return s;
}

// Arguments a shell would split, expand or act upon.
const std::vector<std::string> hostile_args = {
    "two words",  "it's \"quoted\"", "$HOME and ${PATH}", "`date`; echo x | cat > y &", "*",
    "",           "back\\slash",     "tab\there",         "  padded  ",                 "-n",
};

}  // namespace

TEST(OsLaunch, ArgumentsArriveUnchangedAndTheStatusIsReturned) {
    Temp_Dir dir;
    const fs::path out = dir.path / "args with blank.txt";
    std::vector<std::string> argv = {KESTREL_ECHO_ARGS, out.string()};
    argv.insert(argv.end(), hostile_args.begin(), hostile_args.end());
    // The helper exits with the number of arguments it echoed.
    EXPECT_EQ(IOsCommand(argv, Os_Wait), static_cast<int>(hostile_args.size()));
    EXPECT_FALSE(Os_Error().flag);
    EXPECT_EQ(slurp(out), echoed(hostile_args));
    EXPECT_FALSE(fs::exists(dir.path / "y"));  // no shell ran the redirection
}

TEST(OsLaunch, WithoutWaitReturnsAtOnceAndTheProgramRuns) {
    Temp_Dir dir;
    const fs::path out = dir.path / "out.txt";
    EXPECT_EQ(IOsCommand({KESTREL_ECHO_ARGS, out.string(), "a b", "$x"}, Os_Hide), 0);
    // The helper writes its file and exits; give it up to 20 s on a loaded machine.
    for (int i = 0; i < 2000 && slurp(out) != echoed({"a b", "$x"}); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(slurp(out), echoed({"a b", "$x"}));
}

TEST(OsLaunch, FailuresAreReportedNotRun) {
    struct Case {
        std::vector<std::string> argv;
        const char* message;
    };
    const Case cases[] = {
        {{"/nonexistent/kestrel-no-such-program", "x"},
         "Cannot start program \"/nonexistent/kestrel-no-such-program\": No such file or directory"},
        {{"kestrel-no-such-program-on-path"},
         "Cannot start program \"kestrel-no-such-program-on-path\": No such file or directory"},
        {{}, "Cannot start a program: no program name given"},
        {{"  "}, "Cannot start a program: no program name given"},
        {{"/bin/true", std::string("a\0b", 3)}, "Cannot start program \"/bin/true\": argument 1 holds a NUL character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(IOsCommand(c.argv, Os_Wait), -1);
        EXPECT_TRUE(Os_Error().flag);
        EXPECT_EQ(Os_Error().message, c.message);
    }
    // A later success clears the error.
    EXPECT_EQ(IOsCommand({"/bin/true"}, Os_Wait), 0);
    EXPECT_FALSE(Os_Error().flag);
    // /bin/false exits with status 1.
    EXPECT_EQ(IOsCommand({"/bin/false"}, Os_Wait), 1);
}

TEST(OsLaunch, CommandWordsSplitAtBlanksAndKeepQuotedParts) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"ctlcraft job.pcr", {"ctlcraft", "job.pcr"}},
        {"  editor   \"my file.pcr\"  ", {"editor", "my file.pcr"}},
        {"\"/opt/my tools/prog\" -x a\"b c\"d", {"/opt/my tools/prog", "-x", "ab cd"}},
        {"prog \"\" $HOME;ls", {"prog", "", "$HOME;ls"}},
        {"   ", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(Command_Words(text), words) << text;
}

TEST(OsEnvironment, VariablesAreReadAsSet) {
    ::setenv("KESTREL_OS_TEST_VAR", "a value with blanks", 1);
    EXPECT_EQ(IOsVariable("KESTREL_OS_TEST_VAR"), "a value with blanks");
    EXPECT_EQ(IOsVariable("KESTREL_OS_TEST_VAR   "), "a value with blanks");  // blank-padded name
    ::unsetenv("KESTREL_OS_TEST_VAR");
    EXPECT_EQ(IOsVariable("KESTREL_OS_TEST_VAR"), "");
    EXPECT_EQ(IOsVariable(""), "");
    EXPECT_EQ(Path_Separator(), '/');
}

TEST(OsDirectories, MakeChangeNameAndCount) {
    Temp_Dir dir;
    const std::string start = IOsDirName();
    const fs::path nested = dir.path / "a b" / "c";
    EXPECT_TRUE(IOsDirMake(nested.string()));
    EXPECT_TRUE(IOsDirMake(nested.string()));  // exists already: fine
    EXPECT_TRUE(fs::is_directory(nested));
    ASSERT_TRUE(IOsDirChange(nested.string() + "   "));
    EXPECT_EQ(fs::path(IOsDirName()), fs::canonical(nested));

    write_file("a.dat", "1");
    write_file("b.dat", "2");
    write_file("c.txt", "3");
    write_file(".hidden.dat", "4");
    fs::create_directory("d.dat");
    // a.dat and b.dat: the directory d.dat and the hidden file do not count.
    EXPECT_EQ(IOsDirInfo("", "*.dat"), 2);
    EXPECT_EQ(IOsDirInfo(nested.string(), "?.*"), 3);
    EXPECT_EQ(IOsDirInfo((dir.path / "missing").string(), "*"), -1);
    EXPECT_TRUE(Os_Error().flag);

    ASSERT_TRUE(IOsDirChange(start));
    EXPECT_FALSE(IOsDirChange((dir.path / "missing").string()));
    EXPECT_EQ(Os_Error().message,
              "Cannot change to directory \"" + (dir.path / "missing").string() + "\": No such file or directory");
    EXPECT_EQ(IOsDirName(), start);

    write_file(dir.path / "file", "x");
    EXPECT_FALSE(IOsDirMake((dir.path / "file").string()));
}

TEST(OsFiles, CopyReplacesAndDeleteRemoves) {
    Temp_Dir dir;
    const fs::path a = dir.path / "a.txt", b = dir.path / "b b.txt";
    write_file(a, "new\r\ncontent\n");
    write_file(b, "old");
    EXPECT_TRUE(IOsCopyFile(a.string(), b.string()));
    EXPECT_EQ(slurp(b), "new\r\ncontent\n");

    EXPECT_FALSE(IOsCopyFile((dir.path / "missing").string(), b.string()));
    EXPECT_EQ(Os_Error().message, "Cannot copy file \"" + (dir.path / "missing").string() + "\": it cannot be opened");
    EXPECT_EQ(slurp(b), "new\r\ncontent\n");  // target untouched
    EXPECT_FALSE(IOsCopyFile(a.string(), (dir.path / "no dir" / "x").string()));
    EXPECT_TRUE(Os_Error().flag);

    EXPECT_TRUE(IOsDeleteFile(b.string()));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_FALSE(IOsDeleteFile(b.string()));
    EXPECT_EQ(Os_Error().message, "Cannot delete file \"" + b.string() + "\": No such file or directory");
    EXPECT_FALSE(IOsDeleteFile(dir.path.string()));
    EXPECT_EQ(Os_Error().message, "Cannot delete file \"" + dir.path.string() + "\": it is a directory");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1);  // only a.txt
}

TEST(OsLaunch, CommandHookStandsInForTheLaunch) {
    Temp_Dir dir;
    const fs::path out = dir.path / "out.txt";
    std::vector<std::string> seen;
    int seen_flags = -1;
    Set_Command_Hook([&](const std::vector<std::string>& argv, int flags) {
        seen = argv;
        seen_flags = flags;
        return 7;
    });
    const std::vector<std::string> argv = {KESTREL_ECHO_ARGS, out.string(), "two words", ""};
    EXPECT_EQ(IOsCommand(argv, Os_Wait | Os_Hide), 7);
    EXPECT_EQ(seen, argv);
    EXPECT_EQ(seen_flags, 3);
    EXPECT_FALSE(Os_Error().flag);
    // The checks of the argument vector come first: the hook sees no empty program name.
    seen.clear();
    EXPECT_EQ(IOsCommand({" "}, 0), -1);
    EXPECT_TRUE(seen.empty());
    // A negative answer is a program that cannot be started.
    Set_Command_Hook([](const std::vector<std::string>&, int) { return -1; });
    EXPECT_EQ(IOsCommand({"kesref", "job"}, 0), -1);
    EXPECT_EQ(Os_Error().message, "Cannot start program \"kesref\": No such file or directory");
    Set_Command_Hook({});
    EXPECT_FALSE(fs::exists(out));  // nothing ran
}

TEST(OsLaunch, RecordFileTakesOneLinePerLaunchAndRunsNothing) {
    Temp_Dir dir;
    const fs::path out = dir.path / "out.txt";
    const fs::path record = dir.path / "launches.jsonl";
    ::setenv("KESTREL_OS_RECORD", record.c_str(), 1);
    EXPECT_EQ(IOsCommand({KESTREL_ECHO_ARGS, out.string()}, Os_Wait), 0);
    EXPECT_EQ(IOsCommand({"x-terminal-emulator", "-e", "/k/bisectix06", "my \"run\".bsx", "\xe9t\xe9"}, 0), 0);
    EXPECT_EQ(IOsCommand({}, 0), -1);  // refused, not recorded
    ::setenv("KESTREL_OS_RECORD", (dir.path / "no such dir" / "r").c_str(), 1);
    EXPECT_EQ(IOsCommand({"prog"}, 0), -1);
    EXPECT_NE(Os_Error().message.find("(KESTREL_OS_RECORD)"), std::string::npos) << Os_Error().message;
    ::unsetenv("KESTREL_OS_RECORD");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(slurp(record),
              "{\"call\":\"IOsCommand\",\"argv\":[" + Json_String(KESTREL_ECHO_ARGS) + "," + Json_String(out.string()) +
                  "],\"flags\":2}\n"
                  R"({"call":"IOsCommand","argv":["x-terminal-emulator","-e","/k/bisectix06","my \"run\".bsx","\u00e9t\u00e9"],"flags":0})"
                  "\n");
}

TEST(OsLaunch, WaitPumpRunsWhileTheProgramRunsAndOnceAfterItEnded) {
    Temp_Dir dir;
    const fs::path release = dir.path / "release me";
    const std::vector<std::string> argv = {KESTREL_WAIT_RELEASE, release.string()};
    auto with_status = [&](const char* status) {
        auto a = argv;
        a.push_back(status);
        return a;
    };
    // Without a pump the wait blocks: the helper, released before it starts, ends with the status asked for.
    write_file(release, "");
    EXPECT_EQ(IOsCommand(with_status("5"), Os_Wait), 5);
    EXPECT_FALSE(fs::exists(release));

    // The helper runs until the pump's third call releases it, and removes the
    // file before it exits: the call after its end no longer sees the file.
    int calls = 0;
    bool file_at_last_call = true;
    Set_Wait_Pump([&] {
        if (++calls == 3) write_file(release, "");
        file_at_last_call = fs::exists(release);
    });
    EXPECT_EQ(IOsCommand(with_status("7"), Os_Wait | Os_Hide), 7);
    EXPECT_FALSE(Os_Error().flag);
    EXPECT_GE(calls, 4);  // three before the release, at least one after the end
    EXPECT_FALSE(file_at_last_call);

    // Nothing waited for: no pump call for a start without Os_Wait, a failed
    // start, a command hook or the launch record.
    calls = 0;
    const fs::path other = dir.path / "other";
    write_file(other, "");
    EXPECT_EQ(IOsCommand({KESTREL_WAIT_RELEASE, other.string()}, 0), 0);
    EXPECT_EQ(IOsCommand({"/nonexistent/kestrel-no-such-program"}, Os_Wait), -1);
    Set_Command_Hook([](const std::vector<std::string>&, int) { return 4; });
    EXPECT_EQ(IOsCommand(with_status("1"), Os_Wait), 4);
    Set_Command_Hook({});
    ::setenv("KESTREL_OS_RECORD", (dir.path / "launches.jsonl").c_str(), 1);
    EXPECT_EQ(IOsCommand(with_status("1"), Os_Wait), 0);
    ::unsetenv("KESTREL_OS_RECORD");
    EXPECT_EQ(calls, 0);

    // A pump that removes itself serves the wait it is in to the end; the
    // next wait blocks.
    calls = 0;
    Set_Wait_Pump([&] {
        if (++calls == 1) Set_Wait_Pump({});
        if (calls == 3) write_file(release, "");
    });
    EXPECT_EQ(IOsCommand(with_status("2"), Os_Wait), 2);
    EXPECT_GE(calls, 4);
    calls = 0;
    write_file(release, "");
    EXPECT_EQ(IOsCommand(with_status("3"), Os_Wait), 3);
    EXPECT_EQ(calls, 0);
}

namespace {

// The suite's rule for finding a program: the first directory (beside the
// running program), then PATH, then the suite directory; a name with a '/'
// as it stands; an entry that is not an executable file is passed over.
TEST(OsLaunch, SuiteProgramsAreFoundBesideThenOnPathThenInTheSuite) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("kestrel_find_" + std::to_string(::getpid()));
    const fs::path own = root / "own", path_dir = root / "path", suite = root / "suite";
    for (const fs::path& d : {own, path_dir, suite}) fs::create_directories(d);
    auto make = [](const fs::path& p, bool executable) {
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), executable ? 0755 : 0644);
    };
    make(own / "both", true);
    make(path_dir / "both", true);
    make(path_dir / "onpath", true);
    make(suite / "onpath", true);
    make(suite / "insuite", true);
    make(own / "plain", false);
    make(suite / "plain", true);
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", path_dir.c_str(), 1);
    const std::string o = own.string() + "/", s = suite.string() + "/";
    using kestrel::gui::Find_Suite_Program;
    EXPECT_EQ(Find_Suite_Program("both", o, s), o + "both");
    EXPECT_EQ(Find_Suite_Program("onpath", o, s), (path_dir / "onpath").string());
    EXPECT_EQ(Find_Suite_Program("insuite", o, s), s + "insuite");
    EXPECT_EQ(Find_Suite_Program(" plain ", o, s), s + "plain");
    EXPECT_EQ(Find_Suite_Program("missing", o, s), "");
    // No suite directory: never "/name".
    EXPECT_EQ(Find_Suite_Program("insuite", o, ""), "");
    EXPECT_EQ(Find_Suite_Program((suite / "insuite").string(), "", ""), s + "insuite");
    EXPECT_EQ(Find_Suite_Program("", o, s), "");
    ::setenv("PATH", saved.c_str(), 1);
    fs::remove_all(root);
}

}  // namespace

// A program started in a directory: a relative output name lands there, the
// caller's current directory stays; the record line and the hook's query
// carry the directory; a directory that is not there fails every start,
// named in the error, and nothing is started or recorded.
TEST(OsLaunch, ProgramStartsInTheDirectoryGiven) {
    Temp_Dir dir;
    const fs::path run = dir.path / "run dir";
    fs::create_directory(run);
    const std::string before = IOsDirName();
    EXPECT_EQ(IOsCommand({KESTREL_ECHO_ARGS, "echo.txt", "ni3"}, Os_Wait, -1, run.string()), 1);
    EXPECT_FALSE(Os_Error().flag) << Os_Error().message;
    EXPECT_EQ(slurp(run / "echo.txt"), echoed({"ni3"}));
    EXPECT_FALSE(fs::exists(fs::path(before) / "echo.txt"));
    EXPECT_EQ(IOsDirName(), before);
    EXPECT_EQ(Last_Command_Directory(), run.string());
    EXPECT_EQ(IOsCommand({"/bin/true"}, Os_Wait), 0);
    EXPECT_EQ(Last_Command_Directory(), "");

    const fs::path missing = dir.path / "no such dir";
    const fs::path file = run / "echo.txt";
    // (A short program name: the error state keeps 150 characters.)
    const std::string program = "mergix";
    const std::string not_there = "Cannot start program \"" + program + "\" in directory \"" + missing.string() +
                                  "\": No such file or directory";
    EXPECT_EQ(IOsCommand({program, "x.txt"}, Os_Wait, -1, missing.string()), -1);
    EXPECT_EQ(Os_Error().message, not_there);
    EXPECT_EQ(IOsCommand({program, "x.txt"}, Os_Wait, -1, file.string()), -1);
    EXPECT_EQ(Os_Error().message, "Cannot start program \"" + program + "\" in directory \"" + file.string() +
                                      "\": Not a directory");

    int calls = 0;
    Set_Command_Hook([&](const std::vector<std::string>&, int) { return ++calls; });
    EXPECT_EQ(IOsCommand({"mergix", "ni3"}, Os_Wait, -1, run.string()), 1);
    EXPECT_EQ(Last_Command_Directory(), run.string());
    EXPECT_EQ(IOsCommand({"mergix", "ni3"}, Os_Wait, -1, missing.string()), -1);
    EXPECT_EQ(calls, 1);
    Set_Command_Hook({});

    const fs::path record = dir.path / "launches.jsonl";
    ::setenv("KESTREL_OS_RECORD", record.c_str(), 1);
    EXPECT_EQ(IOsCommand({"mergix", "ni3"}, Os_Wait, -1, run.string()), 0);
    EXPECT_EQ(IOsCommand({"mergix", "ni3"}, Os_Wait, -1, missing.string()), -1);
    EXPECT_EQ(IOsCommand({"mergix", "ni3"}, 0), 0);
    ::unsetenv("KESTREL_OS_RECORD");
    EXPECT_EQ(slurp(record), "{\"call\":\"IOsCommand\",\"argv\":[\"mergix\",\"ni3\"],\"flags\":2,\"directory\":" +
                                 Json_String(run.string()) +
                                 "}\n"
                                 "{\"call\":\"IOsCommand\",\"argv\":[\"mergix\",\"ni3\"],\"flags\":0}\n");
    EXPECT_FALSE(fs::exists(missing));
}
