// SPDX-License-Identifier: GPL-3.0-or-later
// The program wkesref itself, run headless on the bundled example: its exit
// status after Exit (a fatal stop of a job included), its record, the editor
// started by an argument vector, and a status 1 when the layer cannot go on.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "wkesref_fixture.hpp"

namespace kestrel::windowed::test {
namespace {

using Binary_Test = Windowed_Fixture;

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs wkesref in the scratch directory with a script; the exit status.
int run_program(const std::string& dir, const std::string& script, const std::string& args) {
    std::ofstream(dir + "/script.txt") << script;
    const std::string cmd = "cd " + quoted(dir) + " && HOME=" + quoted(dir) +
                            " KESTREL_GUI=headless KESTREL_GUI_SCRIPT=script.txt KESTREL_GUI_LOG=record.jsonl"
                            " KESTREL_OS_RECORD=launch.jsonl " + quoted(WKESREF_EXE) + " " + args +
                            " > out.txt 2> err.txt";
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

TEST_F(Binary_Test, job_edit_and_exit) {
    copy_fixture("silicon.pcr", "si lic;on.pcr");
    copy_fixture("silicon.dat", "si lic;on.dat");
    EXPECT_EQ(run_program(dir(), "menu 40007\nmenu 40004\n", quoted("si lic;on.pcr")), 0) << read_text(file("err.txt"));
    const std::string record = read_text(file("record.jsonl"));
    EXPECT_NE(record.find("\"tag\":\"pg_title\",\"colour\":[0,0,0],\"text\":\"Cycle:  1"), std::string::npos);
    EXPECT_EQ(read_text(file("launch.jsonl")),
              "{\"call\":\"IOsCommand\",\"argv\":[\"ctlcraft\",\"" + file("si lic;on.pcr") + "\"],\"flags\":0}\n");
    EXPECT_TRUE(std::filesystem::exists(file("si lic;on.out")));
}

// The rewritten control file names its data file as it was found, beside
// the control file, not by the absolute path of the directory the job ran
// in: a copy of the project refines its own data. (The first run named
// the path, so the copy read the old directory's file, or stopped once it
// was gone.)
TEST_F(Binary_Test, copied_project_reads_its_own_data) {
    namespace fs = std::filesystem;
    fs::create_directory(file("first"));
    std::string pcr = read_text(std::string(KESTREL_REFINE_FIXTURES) + "/silicon.pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10";
    const std::size_t f = pcr.find("\n" + flags);
    ASSERT_NE(f, std::string::npos);
    pcr.replace(f + 1, flags.size(), "   0   0   0   0   1   0   0   0   0   0  10");  // Pcr 1: rewrite it
    write("first/silicon.pcr", pcr);
    copy_fixture("silicon.dat", "first/silicon.dat");
    ASSERT_EQ(run_program(dir(), "menu 40004\n", quoted(file("first/silicon.pcr"))), 0) << read_text(file("err.txt"));
    const std::string rewritten = read_text(file("first/silicon.pcr"));
    ASSERT_NE(rewritten, pcr);
    EXPECT_NE(rewritten.find("\nsilicon.dat\n"), std::string::npos) << rewritten.substr(0, 800);
    EXPECT_EQ(rewritten.find(dir()), std::string::npos) << rewritten.substr(0, 800);

    // The project copied, the old directory's data gone: the copy runs on its own.
    fs::copy(file("first"), file("copy"), fs::copy_options::recursive);
    fs::remove(file("first/silicon.dat"));
    fs::remove(file("copy/silicon.out"));
    ASSERT_EQ(run_program(dir(), "menu 40004\n", quoted(file("copy/silicon.pcr"))), 0) << read_text(file("err.txt"));
    const std::string record = read_text(file("record.jsonl"));
    EXPECT_EQ(record.find("Stop/Warning Box"), std::string::npos) << record.substr(0, 2000);
    EXPECT_NE(record.find("\"tag\":\"pg_title\",\"colour\":[0,0,0],\"text\":\"Cycle:  1"), std::string::npos);
    EXPECT_TRUE(fs::exists(file("copy/silicon.out")));
}

// The overall scale factor of a summary (the value of its last " =>
// overall scale factor :" line); 0 when it has none.
double scale_of(const std::string& sum) {
    const std::string text = read_text(sum);
    static const std::regex scale(R"(=> overall scale factor :\s*([0-9.eE+-]+))");
    std::string last;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), scale); it != std::sregex_iterator(); ++it)
        last = (*it)[1];
    return last.empty() ? 0.0 : std::stod(last);
}

// The data file named on the command line is the pattern refined, read
// from the folder the program starts in, as kesref reads it: new.dat holds
// silicon.dat's counts and sigmas doubled (a copy of it in the sibling
// folder b), so its refined scale is twice
// the one of silicon.dat (the background is refined too). A name that
// names no file stops the job with a box naming it; no other pattern is
// refined in its place (no summary is written).
TEST_F(Binary_Test, data_file_of_the_command_line_is_the_one_refined) {
    namespace fs = std::filesystem;
    for (const char* d : {"a", "b"}) fs::create_directory(file(d));
    copy_fixture("silicon.pcr", "a/silicon.pcr");
    copy_fixture("silicon.dat", "a/silicon.dat");
    {
        std::ifstream in(file("a/silicon.dat"));
        std::ofstream out(file("a/new.dat"));
        for (std::string l; std::getline(in, l);) {
            double x = 0, y = 0, e = 0;
            char tail = 0;
            if (std::sscanf(l.c_str(), "%lf %lf %lf %c", &x, &y, &e, &tail) == 3) {
                char buf[96];
                std::snprintf(buf, sizeof buf, "%.4f %.6f %.6f", x, 2 * y, 2 * e);
                l = buf;
            }
            out << l << "\n";
        }
    }
    fs::copy_file(file("a/new.dat"), file("b/new.dat"));
    ASSERT_EQ(run_program(dir(), "menu 40004\n", "a/silicon"), 0) << read_text(file("err.txt"));
    const double own = scale_of(file("a/silicon.sum"));
    ASSERT_GT(own, 0.0);
    struct Row {
        std::string from, args;
        double ratio;        // refined scale / own; 0: no job refined
        std::string box;     // a text of the stop box, or empty
    } rows[] = {
        {"", "a/silicon a/new", 2.0, ""},
        {"b", "../a/silicon ../a/new", 2.0, ""},
        {"b", "../a/silicon new.dat", 2.0, ""},
        {"a", "silicon nosuch", 0.0, "Error opening the data file nosuch.dat"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args);
        fs::remove(file("a/silicon.sum"));
        const std::string where = r.from.empty() ? dir() : file(r.from);
        std::ofstream(where + "/script.txt") << "menu 40004\n";
        const std::string cmd = "cd " + quoted(where) + " && HOME=" + quoted(dir()) +
                                " KESTREL_GUI=headless KESTREL_GUI_SCRIPT=script.txt KESTREL_GUI_LOG=record.jsonl " +
                                quoted(WKESREF_EXE) + " " + r.args + " > out.txt 2> err.txt";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << read_text(where + "/err.txt");
        const std::string record = read_text(where + "/record.jsonl");
        if (r.ratio > 0) EXPECT_NEAR(scale_of(file("a/silicon.sum")) / own, r.ratio, 0.01);
        else EXPECT_FALSE(fs::exists(file("a/silicon.sum")));
        if (r.box.empty()) {
            EXPECT_EQ(record.find("Stop/Warning Box"), std::string::npos) << record.substr(0, 2000);
        } else {
            const std::size_t at = record.find("\"title\":\"Stop/Warning Box\",\"text\":\" ==> " + r.box);
            EXPECT_NE(at, std::string::npos) << record.substr(0, 4000);
        }
    }
}

// Run before any control file: the job stops, the program goes on and ends
// normally at Exit, not at the stop.
TEST_F(Binary_Test, fatal_stop_then_exit) {
    EXPECT_EQ(run_program(dir(), "menu 40003\nmenu 40003\nmenu 40004\n", ""), 0) << read_text(file("err.txt"));
    const std::string record = read_text(file("record.jsonl"));
    std::size_t boxes = 0;
    for (std::size_t at = record.find("\"title\":\"Stop/Warning Box\""); at != std::string::npos;
         at = record.find("\"title\":\"Stop/Warning Box\"", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 2u);
    EXPECT_NE(record.find("{\"call\":\"Get_Message\",\"kind\":\"menu\",\"window\":0,\"value1\":40004"), std::string::npos);
}

// wkesref started on a control file and killed before its first command
// (held at the start of its window layer, which opens its script, here a
// pipe the test opens once the start is past the directory file): the
// directory file of the earlier session keeps its two lines. Run and Exit
// then write the two lines of this session.
TEST_F(Binary_Test, killed_program_keeps_the_directory_file) {
    copy_fixture("silicon.pcr");
    copy_fixture("silicon.dat");
    const std::string earlier = "/data/earlier/\n/data/earlier/job\n";
    write(".kestrel_dir", earlier);
    const std::string fifo = file("script.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Everything the child uses is made before the fork.
    std::vector<std::string> env_text = {"HOME=" + dir(), "KESTREL_GUI=headless", "KESTREL_GUI_SCRIPT=" + fifo,
                                         "KESTREL_GUI_LOG=" + file("record.jsonl")};
    if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = WKESREF_EXE, name = "wkesref", job = "silicon.pcr";
    char* argv[] = {name.data(), job.data(), nullptr};
    const std::string here = dir();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::chdir(here.c_str()) != 0) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execve(exe.c_str(), argv, envp.data());
        ::_exit(127);
    }
    // The open for writing waits until wkesref opens its script to read.
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (writer >= 0) ::close(writer);
    ASSERT_GE(writer, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(read_text(file(".kestrel_dir")), earlier);

    std::filesystem::remove(fifo);
    ASSERT_EQ(run_program(dir(), "menu 40003\nmenu 40004\n", "silicon.pcr"), 0) << read_text(file("err.txt"));
    EXPECT_EQ(read_text(file(".kestrel_dir")), dir() + "/\n" + dir() + "/silicon\n");
}

// The sequential options dialog of the program itself: the control-file
// code typed in, Browse closed without a choice, OK: the series runs on the
// typed code (its log names it) and the program ends normally.
TEST_F(Binary_Test, sequential_dialog_browse_cancelled_keeps_the_typed_code) {
    copy_fixture("silicon.pcr");
    for (int k = 2; k <= 3; ++k) copy_fixture("silicon_series" + std::to_string(k) + ".dat");
    EXPECT_EQ(run_program(dir(),
                          "menu 40005\nmenu 40001\nset 1007 silicon\nset 1009 silicon_series\nset 1014 2\n"
                          "set 1015 3\nbutton 1002\nfile cancel\nbutton 1\nmenu 40004\n",
                          ""),
              0)
        << read_text(file("err.txt"));
    const std::string log = read_text(file("silicon.log"));
    EXPECT_NE(log.find(" => The code of the starting *.pcr file is:silicon"), std::string::npos) << log.substr(0, 2000);
    EXPECT_NE(log.find(" => Analysis of data files of code: silicon_series"), std::string::npos);
}

// A script that cannot answer the loop's wait ends the program with status 1.
TEST_F(Binary_Test, exhausted_script_fails) {
    EXPECT_EQ(run_program(dir(), "", ""), 1);
    EXPECT_NE(read_text(file("err.txt")).find("kestrel gui: headless script cannot answer"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::windowed::test
