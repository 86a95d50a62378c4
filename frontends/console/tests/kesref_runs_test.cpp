// SPDX-License-Identifier: GPL-3.0-or-later
// kesref run as a user runs it on the simulated silicon job of
// engine/tests/data/refine, in a scratch directory: a rerun on the rewritten
// control file with another data file named on the command line, a typo in
// the control file after a good run (the good listing and summary stay),
// and Ctrl-C during the cycles (a first stop signal ends the job after its
// cycle with its outputs written and marked, a second one ends it at once
// with the previous files left as they were).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_fixture.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::console::test {
namespace {

std::string fixture(const std::string& name) { return read_all((fs::path(KESTREL_REFINE_FIXTURES) / name).string()); }

// The silicon control file with its rewrite asked for (Pcr 1) and the
// profile file (Prf 3).
std::string silicon_pcr() {
    std::string pcr = fixture("silicon.pcr");
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10";
    const std::size_t f = pcr.find("\n" + flags);
    EXPECT_NE(f, std::string::npos);
    if (f != std::string::npos) pcr.replace(f + 1, flags.size(), "   0   0   0   0   1   0   0   0   0   3  10");
    return pcr;
}

// The 0-based index of the line after the first comment line that begins
// with key, and the lines of text.
std::size_t line_after(const Lines& lines, const std::string& key) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].rfind(key, 0) == 0) return i + 1;
    ADD_FAILURE() << "no line " << key;
    return 0;
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const auto& l : lines) (s += l) += '\n';
    return s;
}

// Cycles that run until a signal ends them: the cycle limit 500, Eps 0 (a
// shift must fall below 1e-7 to converge) and relaxation factors of 0.005
// (each cycle applies half a percent of its shifts, so that the shifts
// shrink by that much a cycle and stay far above the limit for more than
// the 500 cycles), so that a signal meets the job in its cycles.
std::string endless(const std::string& pcr) {
    Lines lines;
    std::istringstream in(pcr);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::size_t at = line_after(lines, "!NCY");
    std::istringstream words(lines[at]);
    std::string ncy, eps, r_at, r_an, r_pr, r_gl, rest;
    words >> ncy >> eps >> r_at >> r_an >> r_pr >> r_gl;
    std::getline(words, rest);
    lines[at] = "500  0.00  0.005  0.005  0.005  0.005 " + rest;
    return joined(lines);
}

int run_kesref(const kestrel::testing::Scratch_Dir& dir, const std::string& args) {
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" KESREF_EXE "' " + args + " < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The names in the directory that no run of the job leaves: temporaries.
std::vector<std::string> strays(const kestrel::testing::Scratch_Dir& dir, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        if (std::find(known.begin(), known.end(), n) == known.end()) out.push_back(n);
    }
    return out;
}

// kesref started with its standard output and error on pipes, so that the
// test sees when the cycles run and when a signal has been taken.
class Kesref_Process {
public:
    Kesref_Process(const kestrel::testing::Scratch_Dir& dir, const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>("kesref"));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(KESREF_EXE, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~Kesref_Process() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    bool started() const { return pid_ > 0; }
    void signal(int sig) { ::kill(pid_, sig); }
    // Reads both streams until the text shows on the one asked for (true),
    // or both have ended (false). A wait of two minutes without a byte is a
    // hung program: the test fails rather than wait for ever.
    bool wait_for(const std::string& text, bool on_error) {
        const std::string& seen = on_error ? err_text_ : out_text_;
        while (seen.find(text) == std::string::npos) {
            if (!read_some()) return false;
        }
        return true;
    }
    // Reads to the end of both streams, then the exit status (-1 when the
    // program did not exit by itself).
    int finish() {
        while (read_some()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& out() const { return out_text_; }
    const std::string& err() const { return err_text_; }

private:
    bool read_some() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        const int open_count = (out_ >= 0) + (err_ >= 0);
        if (open_count == 0) return false;
        const int r = ::poll(fds, 2, 120000);
        if (r <= 0) {
            ADD_FAILURE() << "kesref wrote nothing for two minutes";
            return false;
        }
        char buf[4096];
        for (int k = 0; k < 2; ++k) {
            int& fd = k == 0 ? out_ : err_;
            if (fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fd);
                fd = -1;
            } else {
                (k == 0 ? out_text_ : err_text_).append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool reaped_ = false;
    std::string out_text_, err_text_;
};

class Kesref_Runs : public ::testing::Test {
protected:
    kestrel::testing::Scratch_Dir dir{"kesref_runs"};
    void SetUp() override {
        write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    }
};

// The first run rewrites the control file in the several-pattern layout,
// which names the data file (si_data.dat). A rerun that names another data
// file on the command line reads that file, as the first run did: here the
// named file holds the pattern and the file the control file names is gone.
TEST_F(Kesref_Runs, DataFileOnTheCommandLineIsReadOnTheRerun) {
    write_file(dir.file("si.pcr"), silicon_pcr());
    write_file(dir.file("si_data.dat"), fixture("silicon.dat"));
    ASSERT_EQ(run_kesref(dir, "si si_data"), 0) << read_all(dir.file("screen.txt"));
    const std::string rewritten = read_all(dir.file("si.pcr"));
    ASSERT_NE(rewritten.find("\nsi_data.dat\n"), std::string::npos) << rewritten.substr(0, 600);

    fs::rename(dir.file("si_data.dat"), dir.file("other.dat"));
    EXPECT_EQ(run_kesref(dir, "si other"), 0) << read_all(dir.file("screen.txt"));
    const std::string screen = read_all(dir.file("screen.txt"));
    EXPECT_EQ(screen.find("does not exist"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" =>             - other.dat"), std::string::npos) << screen;
    // The control file rewritten again names the file the job read.
    EXPECT_NE(read_all(dir.file("si.pcr")).find("\nother.dat\n"), std::string::npos);

    // Without a data file on the command line the control file's name holds.
    EXPECT_EQ(run_kesref(dir, "si"), 0) << read_all(dir.file("screen.txt"));
    EXPECT_NE(read_all(dir.file("screen.txt")).find(" =>             - other.dat"), std::string::npos);
}

// An integrated-intensity job reads the data file named on the command line
// as its intensities, whatever its extension, before the job's own reflection
// names: a "job1.hkl" of another job beside it is not taken instead.
TEST_F(Kesref_Runs, IntegratedIntensityDataFileIsTheReflectionInput) {
    write_file(dir.file("job.pcr"), fixture("catio3_sx.pcr"));
    const std::string intensities = fixture("catio3_sx.int");
    write_file(dir.file("sx_data.dat"), intensities);
    ASSERT_EQ(run_kesref(dir, "job sx_data.dat"), 0) << read_all(dir.file("screen.txt"));
    const std::string title = " -> Title: CaTiO3, simulated single-crystal neutron intensities";
    EXPECT_NE(read_all(dir.file("job.out")).find(title), std::string::npos);
    // A decoy under the first reflection name: its title differs.
    write_file(dir.file("job1.hkl"), "Decoy intensities" + intensities.substr(intensities.find('\n')));
    ASSERT_EQ(run_kesref(dir, "job sx_data.dat"), 0) << read_all(dir.file("screen.txt"));
    const std::string out = read_all(dir.file("job.out"));
    EXPECT_NE(out.find(title), std::string::npos);
    EXPECT_EQ(out.find("Decoy"), std::string::npos);
}

// A typo in the control file after a good run: the run stops on its input
// with the line and the caret on the console and a non-zero status, and the
// good listing and summary stay as they were (not replaced by the stopped
// run's header); no temporary is left.
TEST_F(Kesref_Runs, TypoInTheControlFileKeepsThePreviousListing) {
    write_file(dir.file("si.pcr"), silicon_pcr());
    write_file(dir.file("si_data.dat"), fixture("silicon.dat"));
    ASSERT_EQ(run_kesref(dir, "si si_data"), 0) << read_all(dir.file("screen.txt"));
    const std::string out = read_all(dir.file("si.out")), sum = read_all(dir.file("si.sum"));
    ASSERT_GT(out.size(), 10000u);
    ASSERT_NE(sum.find("Run finished at"), std::string::npos);

    // The cycle limit of the rewritten file becomes "2x".
    const Lines lines = read_lines(dir.file("si.pcr"));
    Lines typo = lines;
    const std::size_t at = line_after(lines, "!NCY");
    const std::size_t first = typo[at].find_first_not_of(' ');
    typo[at].replace(first, typo[at].find(' ', first) - first, "2x");
    write_file(dir.file("si.pcr"), joined(typo));

    EXPECT_NE(run_kesref(dir, "si si_data"), 0);
    const std::string screen = read_all(dir.file("screen.txt"));
    EXPECT_NE(screen.find(" Error reading the PCR file:\n => In the control file: si.pcr\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find("'" + typo[at] + "'"), std::string::npos) << screen;
    EXPECT_NE(screen.find("---^"), std::string::npos) << screen;
    // The line number counted in the file the test wrote.
    const std::size_t line_at = screen.find("Please check your input file at line:");
    ASSERT_NE(line_at, std::string::npos) << screen;
    EXPECT_EQ(std::stoul(screen.substr(line_at + 37)), at + 1) << screen;
    EXPECT_EQ(read_all(dir.file("si.out")), out);
    EXPECT_EQ(read_all(dir.file("si.sum")), sum);
    EXPECT_EQ(read_all(dir.file("si.pcr")), joined(typo));
    EXPECT_EQ(strays(dir, {"kestrel.dim", "stdin.txt", "screen.txt", "si.pcr", "si_data.dat", "si.out", "si.sum",
                           "si.prf", "si1.qsc"}),
              std::vector<std::string>{});
}

// Ctrl-C during the cycles: the job ends after the cycle it is in, as the
// windowed program's finish request ends it; its listing, summary and
// profile are complete and say it was interrupted; the control file is kept
// as it was, the parameters of that cycle going to the ".new" file; the
// exit status is 128 + SIGINT. SIGTERM does the same.
TEST_F(Kesref_Runs, FirstStopSignalEndsTheJobAfterItsCycle) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        const std::string pcr = endless(silicon_pcr());
        write_file(dir.file("si.pcr"), pcr);
        write_file(dir.file("si_data.dat"), fixture("silicon.dat"));
        for (const char* old : {"si.out", "si.sum", "si.prf", "si.new"}) fs::remove(dir.file(old));
        Kesref_Process p(dir, {"si", "si_data"});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.wait_for(" Writing results for cycle", false)) << p.out() << p.err();
        p.signal(sig);
        EXPECT_EQ(p.finish(), 128 + sig) << p.err();
        EXPECT_NE(p.err().find("the job ends after the current cycle"), std::string::npos) << p.err();
        EXPECT_NE(p.out().find(" Termination forced by user at cycle"), std::string::npos);
        const std::string mark = std::string(" => Run interrupted by ") + (sig == SIGINT ? "SIGINT" : "SIGTERM") +
                                 " after cycle";
        for (const char* f : {"si.out", "si.sum"}) {
            const std::string text = read_all(dir.file(f));
            EXPECT_NE(text.find(mark), std::string::npos) << f;
            EXPECT_NE(text.find(" => Run finished at:"), std::string::npos) << f;
        }
        // The summary holds the result block of the cycle it names, as a
        // complete job writes it: the refined values, the R factors and
        // the chi-square of that cycle, which the listing's last R-factor
        // line of the cycle gives too.
        const std::string sum = read_all(dir.file("si.sum"));
        const std::size_t mark_at = sum.find(mark);
        ASSERT_NE(mark_at, std::string::npos);
        const int cycle = std::stoi(sum.substr(mark_at + mark.size()));
        EXPECT_GE(cycle, 1);
        // The mark stands above the results it speaks of, in the summary and
        // above the cycle's block in the listing.
        EXPECT_LT(mark_at, sum.find(" ==> RESULTS OF REFINEMENT:")) << sum;
        EXPECT_NE(sum.find(" => No. of fitted parameters:"), std::string::npos) << sum;
        EXPECT_NE(sum.find("  => Cycle:" + kestrel::core::fmt_int(cycle, 3) + " => MaxCycle:500"), std::string::npos)
            << sum;
        const std::size_t rp_at = sum.find("\n => Rp:");
        ASSERT_NE(rp_at, std::string::npos) << sum;
        std::istringstream rp_line(sum.substr(rp_at + 8, sum.find('\n', rp_at + 1) - rp_at - 8));
        std::string rwp_word, rexp_word, chi2_word;
        double rp = 0, rwp = 0, rexp = 0, chi2 = 0;
        rp_line >> rp >> rwp_word >> rwp >> rexp_word >> rexp >> chi2_word >> chi2;
        EXPECT_EQ(rwp_word + rexp_word + chi2_word, "Rwp:Rexp:Chi2:") << sum.substr(rp_at, 120);
        EXPECT_GT(rp, 0.0);
        EXPECT_LT(rp, 100.0);
        EXPECT_GT(rwp, 0.0);
        EXPECT_LT(rwp, 100.0);
        EXPECT_GT(chi2, 0.0);
        const std::string out = read_all(dir.file("si.out"));
        const std::size_t cycle_at = out.find(" => CYCLE No.: " + kestrel::core::fmt_int(cycle, 4) + "\n");
        ASSERT_NE(cycle_at, std::string::npos);
        EXPECT_LT(out.rfind(mark, cycle_at), cycle_at);
        EXPECT_EQ(out.find(mark, cycle_at), std::string::npos);
        const std::size_t r_at = out.find(" => R-Factors:", cycle_at);
        ASSERT_NE(r_at, std::string::npos);
        std::istringstream r_line(out.substr(r_at + 14, out.find('\n', r_at) - r_at - 14));
        double out_rp = 0, out_rwp = 0, out_chi2 = 0;
        std::string chi2_label;
        r_line >> out_rp >> out_rwp >> chi2_label >> out_chi2;
        EXPECT_DOUBLE_EQ(out_rp, rp);
        EXPECT_DOUBLE_EQ(out_rwp, rwp);
        EXPECT_DOUBLE_EQ(out_chi2, chi2);
        // The profile file is complete: the data file's 2361 points.
        EXPECT_TRUE(fs::exists(dir.file("si.prf")));
        EXPECT_GT(read_lines(dir.file("si.prf")).size(), 2361u);
        EXPECT_EQ(read_all(dir.file("si.pcr")), pcr);
        EXPECT_TRUE(fs::exists(dir.file("si.new")));
        EXPECT_EQ(strays(dir, {"kestrel.dim", "si.pcr", "si_data.dat", "si.out", "si.sum", "si.prf", "si.new",
                               "si1.qsc"}),
                  std::vector<std::string>{});
    }
}

// A first stop signal during simulated annealing ends the search after the
// temperature step it came in, as it ends the least-squares cycles after
// theirs: the final files are written and say so, the control file is left
// as it was and the values go to the ".new" file, and the status is 128 +
// the signal. The job's 300 Monte Carlo cycles per step (the example has
// 20) make its 60 steps long enough to be signalled in the first ones.
TEST_F(Kesref_Runs, FirstStopSignalEndsTheAnnealingAfterItsTemperatureStep) {
    const std::string code = "anneal_ring_points";
    std::string pcr = fixture(code + ".pcr");
    const std::string cycles = "      20       3       0       1       0";
    ASSERT_NE(pcr.find(cycles), std::string::npos);
    pcr.replace(pcr.find(cycles), cycles.size(), "     300       3       0       1       0");
    const std::pair<int, const char*> signals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGXCPU, "SIGXCPU"}};
    for (const auto& [sig, name] : signals) {
        SCOPED_TRACE(name);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        write_file(dir.file(code + ".pcr"), pcr);
        for (const char* ext : {".int", ".spr"}) write_file(dir.file(code + ext), fixture(code + ext));
        Kesref_Process p(dir, {code});
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.wait_for(" => NT:   1", false)) << p.out() << p.err();
        p.signal(sig);
        EXPECT_EQ(p.finish(), 128 + sig) << p.err();
        EXPECT_NE(p.err().find("the job ends after the current cycle"), std::string::npos) << p.err();
        const std::string mark = std::string(" => Run interrupted by ") + name + " after cycle";
        for (const std::string f : {code + ".out", code + ".sum"}) {
            const std::string text = read_all(dir.file(f));
            const std::size_t at = text.find(mark);
            ASSERT_NE(at, std::string::npos) << f;
            // The step named is the last listed: the search went no further.
            const int step = std::stoi(text.substr(at + mark.size()));
            EXPECT_GE(step, 1);
            EXPECT_LT(step, 60);
            EXPECT_NE(text.find(" => NT:" + kestrel::core::fmt_int(step, 4)), std::string::npos) << f;
            EXPECT_EQ(text.find(" => NT:" + kestrel::core::fmt_int(step + 1, 4)), std::string::npos) << f;
            EXPECT_NE(text.find(" => Run finished at:"), std::string::npos) << f;
        }
        EXPECT_EQ(read_all(dir.file(code + ".pcr")), pcr);
        EXPECT_TRUE(fs::exists(dir.file(code + ".new")));
    }
}

// A thread of the job that cannot start (here its stack, sized by a soft
// stack limit of 64 GB, is more memory than the system gives): the job
// ends with status 1 naming the limit, not as an internal error, and the
// files of the earlier run stay as they were.
TEST_F(Kesref_Runs, AThreadThatCannotStartNamesTheLimit) {
    write_file(dir.file("si.pcr"), silicon_pcr());
    write_file(dir.file("si_data.dat"), fixture("silicon.dat"));
    ASSERT_EQ(run_kesref(dir, "si si_data"), 0) << read_all(dir.file("screen.txt"));
    std::map<std::string, std::string> before;
    for (const char* f : {"si.pcr", "si.out", "si.sum", "si.prf"}) before[f] = read_all(dir.file(f));
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd = "cd '" + dir.path().string() + "' && ulimit -S -s 67108864 && KESTREL_THREADS=4 '" KESREF_EXE
                            "' si si_data < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(("bash -c \"" + cmd + "\"").c_str());
    const std::string screen = read_all(dir.file("screen.txt"));
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw << "\n" << screen;
    EXPECT_NE(screen.find("kesref: could not start a thread: a memory or process limit: the run is stopped"),
              std::string::npos)
        << screen;
    EXPECT_EQ(screen.find("internal error"), std::string::npos) << screen;
    for (const auto& [f, text] : before) EXPECT_EQ(read_all(dir.file(f)), text) << f;
}

// A second Ctrl-C ends the program at once: the files of the previous run
// (listing, summary, profile, scene and side files such as a Laue job's
// wavelength histogram, the control file, the files an annealing run
// rewrites as it goes) stay as they were, nothing half written and no
// temporary is left, and the status is 128 + SIGINT. Each signal comes once
// the screen has shown that the job runs. The screen ends with whole lines.
TEST_F(Kesref_Runs, SecondStopSignalEndsAtOnceLeavingThePreviousFiles) {
    // The annealing job with 3000 temperatures (60 in the fixture), so that
    // its search is running under any build when the signals come: the
    // scene it rewrites for the viewer at every temperature, its logs and
    // the rigid-body file of its set-up are put back as they were.
    const std::string anneal = [] {
        std::string pcr = fixture("anneal_ring_points.pcr");
        const std::string temps = "  8.00000   0.9000  0.00100       60        2";
        const std::size_t at = pcr.find(temps);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos) pcr.replace(at, temps.size(), "  8.00000   0.9990  0.00100     3000        2");
        return pcr;
    }();
    const struct {
        const char* code;
        std::vector<std::pair<std::string, std::string>> inputs;
        std::vector<std::string> kept;  // outputs of the previous run
        const char* running;            // a line of the screen that shows the job runs
    } jobs[] = {
        {"si", {{"si.pcr", endless(silicon_pcr())}, {"si_data.dat", fixture("silicon.dat")}},
         {"si.out", "si.sum", "si.prf", "si1.qsc"}, " Writing results for cycle"},
        {"catio3_laue", {{"catio3_laue.pcr", endless(fixture("catio3_laue.pcr"))}, {"catio3_laue.int", fixture("catio3_laue.int")}},
         {"catio3_laue.out", "catio3_laue.sum", "exp_wavelength_histogram.dat"}, " Writing results for cycle"},
        {"anneal_ring_points",
         {{"anneal_ring_points.pcr", anneal},
          {"anneal_ring_points.int", fixture("anneal_ring_points.int")},
          {"anneal_ring_points.spr", fixture("anneal_ring_points.spr")}},
         {"anneal_ring_points.out", "anneal_ring_points.sum", "simann.qsc", "anneal_ring_points.anl",
          "anneal_ring_points.cfg", "anneal_ring_points1.ort", "anneal_ring_points1.qsc", "anneal_ring_points.so1"},
         " => NT:   2 Temp:"},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.code);
        kestrel::testing::Scratch_Dir here{"kesref_second_stop"};
        write_file(here.file("kestrel.dim"), read_all(dir.file("kestrel.dim")));
        std::vector<std::string> names = {"kestrel.dim"};
        for (const auto& [name, text] : job.inputs) {
            write_file(here.file(name), text);
            names.push_back(name);
        }
        for (const auto& k : job.kept) {
            write_file(here.file(k), "the previous run's " + k + "\n");
            names.push_back(k);
        }
        std::vector<std::string> args = {job.code};
        if (std::string(job.code) == "si") args.push_back("si_data");
        Kesref_Process p(here, args);
        ASSERT_TRUE(p.started());
        ASSERT_TRUE(p.wait_for(job.running, false)) << p.out() << p.err();
        p.signal(SIGINT);
        ASSERT_TRUE(p.wait_for("the job ends after the current cycle", true)) << p.err();
        p.signal(SIGINT);
        EXPECT_EQ(p.finish(), 128 + SIGINT) << p.err();
        EXPECT_NE(p.err().find("Stopped at once by a second signal"), std::string::npos) << p.err();
        ASSERT_FALSE(p.out().empty());
        EXPECT_EQ(p.out().back(), '\n') << p.out().substr(p.out().size() - std::min<std::size_t>(p.out().size(), 200));
        for (const auto& k : job.kept) EXPECT_EQ(read_all(here.file(k)), "the previous run's " + k + "\n") << k;
        for (const auto& [name, text] : job.inputs) EXPECT_EQ(read_all(here.file(name)), text) << name;
        EXPECT_EQ(strays(here, names), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kestrel::console::test
