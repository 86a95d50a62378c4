// Benchmark of bisectix06's whole runs with every crystal system searched, on
// the line lists of bench/bisectix06_stage (made by
// tools/apps/bisectix06_lines.py with --systems '1 1 1 1 1 1' --volmax 500, 600
// for spinel; Cu K-alpha1, silicon at Mo K-alpha1 0.7093 A; 25 lines or all
// there are). Each list runs in a scratch directory of its own, in a child
// process of this program that calls the program's main routine, once on one
// thread and once on all the machine's cores (KESTREL_THREADS). The table gives,
// for one thread, the CPU time of the run and of its triclinic stage, the
// boxes that passed the tests of each level of the stage (its iteration counts
// summed over all its passes), the level-8 sub-boxes filtered and the trials
// tested; for all cores, the stage's wall and CPU time against its one-thread
// CPU time (the peer), then the whole run's wall and CPU time; and whether the
// condensed results list the true cell in its own system.
// The bound of the triclinic stage follows KESTREL_TRICLINIC_BOXES as set.
// Run by hand on the Release build, on a quiet machine:
//   cmake --build build/release --target bisectix06_stage_bench
//   build/release/bench/bisectix06_stage_bench [--threads N] [LIST...]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bisectix.hpp"

namespace {

namespace fs = std::filesystem;

struct Line_List {
    const char* name;
    const char* system;  // the word of the condensed results
    std::array<double, 6> cell;
};

const Line_List lists[] = {
    {"fluorite", "Cubic", {5.4626, 5.4626, 5.4626, 90, 90, 90}},
    {"spinel", "Cubic", {8.0832, 8.0832, 8.0832, 90, 90, 90}},
    {"zircon", "Tetrag.", {6.6042, 6.6042, 5.9796, 90, 90, 90}},
    {"gan", "Hexag.", {3.189, 3.189, 5.185, 90, 90, 120}},
    {"forsterite", "Orthorh.", {4.756, 10.207, 5.980, 90, 90, 90}},
    {"baddeleyite", "Monocl.", {5.1505, 5.2116, 5.3173, 90, 99.23, 90}},
    {"chalcanthite", "Tricl.", {6.1224, 10.7155, 5.9634, 82.35, 107.33, 102.60}},
    {"silicon_mo", "Cubic", {5.43088, 5.43088, 5.43088, 90, 90, 90}},
};

double volume(const std::array<double, 6>& c) {
    const double d = M_PI / 180, ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d);
    return c[0] * c[1] * c[2] * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
}

struct Run {
    double cpu = 0, wall = 0;
    int status = -1;
    kestrel::bisectix::Triclinic_Totals totals;
    bool true_cell = false;
    int rows = 0;
};

int report_fd = -1;

void report_totals() {
    const auto& t = kestrel::bisectix::triclinic_totals();
    const ssize_t w = ::write(report_fd, &t, sizeof t);
    (void)w;
}

// A row of the condensed results with the list's system, volume (0.5 %) and
// edges in increasing order (0.5 %): the true cell (a reduced triclinic cell
// has other angles but the same edges for these lists).
bool holds_true_cell(const fs::path& ucp, const Line_List& l, int& rows) {
    std::ifstream f(ucp);
    std::string line;
    int at = 0;
    bool found = false;
    std::array<double, 3> want{l.cell[0], l.cell[1], l.cell[2]};
    std::sort(want.begin(), want.end());
    while (std::getline(f, line)) {
        if (++at <= 7) continue;
        std::istringstream in(line);
        std::array<double, 6> c{};
        std::string word;
        if (!(in >> c[0] >> c[1] >> c[2] >> c[3] >> c[4] >> c[5] >> word)) continue;
        ++rows;
        std::array<double, 3> e{c[0], c[1], c[2]};
        std::sort(e.begin(), e.end());
        bool near = word == l.system && std::fabs(volume(c) / volume(l.cell) - 1) < 0.005;
        for (int i = 0; i < 3; ++i) near = near && std::fabs(e[i] / want[i] - 1) < 0.005;
        found = found || near;
    }
    return found;
}

Run run(const Line_List& l, const fs::path& data, int threads) {
    Run r;
    char tmpl[] = "/tmp/bisectix06_stage_XXXXXX";
    if (!::mkdtemp(tmpl)) return r;
    const fs::path dir = tmpl;
    const std::string file = std::string(l.name) + ".bsx";
    fs::copy_file(data / file, dir / file);
    // No control files, cell summaries nor EXPO input at the end of the run.
    std::ofstream(dir / "bisectix04.ini") << "[KESTREL]\ncreate_PCR_input_file=n\n[CRYSFIRE]\n"
                                             "create_CRY_input_file=n\n[EXPO]\ncreate_expo_input_file=n\n";
    int fds[2];
    if (::pipe(fds) != 0) return r;
    std::fflush(stdout);  // not written twice by the child
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        report_fd = fds[1];
        if (::chdir(dir.c_str()) != 0) ::_exit(2);
        ::setenv("KESTREL_THREADS", std::to_string(threads).c_str(), 1);
        if (!std::freopen("/dev/null", "r", stdin) || !std::freopen("screen.txt", "w", stdout)) ::_exit(2);
        std::atexit(report_totals);
        std::string prog = "bisectix06", arg = file;
        char* argv[] = {prog.data(), arg.data(), nullptr};
        kestrel::bisectix::Bisectix_Main(2, argv);
        std::exit(0);
    }
    ::close(fds[1]);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.cpu = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec * 1e-6 + ru.ru_stime.tv_sec + ru.ru_stime.tv_usec * 1e-6;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (::read(fds[0], &r.totals, sizeof r.totals) != static_cast<ssize_t>(sizeof r.totals)) r.totals = {};
    ::close(fds[0]);
    r.true_cell = holds_true_cell(dir / (std::string(l.name) + ".ucp"), l, r.rows);
    fs::remove_all(dir);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int threads = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc) threads = std::max(1, std::atoi(argv[++i]));
        else only.push_back(a);
    }
    const fs::path data = fs::path(KESTREL_SOURCE_DIR) / "bench" / "bisectix06_stage";
    const char* bound = std::getenv("KESTREL_TRICLINIC_BOXES");
    std::printf("bisectix06, every system searched; triclinic bound %s; all cores = %d threads\n",
                bound ? bound : "default", threads);
    std::printf("%-12s %7s %7s | %-62s %9s %8s | %7s %7s %7s %7s | %7s %7s | %s\n", "list",
                "CPU1 s", "stage", "boxes passed, triclinic levels 1..8 (one thread)", "sub-boxes",
                "trials", "wall N", "CPU N", "CPU1/wN", "CPUN/1", "run wN", "CPU N", "true cell");
    double worst = 0;
    for (const auto& l : lists) {
        if (!only.empty() && std::find(only.begin(), only.end(), l.name) == only.end()) continue;
        const Run one = run(l, data, 1);
        const Run all = run(l, data, threads);
        std::string levels;
        for (int k = 1; k <= 8; ++k) levels += " " + std::to_string(one.totals.passed[k]);
        const auto& s1 = one.totals;
        const auto& sN = all.totals;
        std::printf(
            "%-12s %7.2f %7.2f | %-62s %9lld %8lld | %7.2f %7.2f %7.2f %7.2f | %7.2f %7.2f | "
            "%s%s\n",
            l.name, one.cpu, s1.cpu, levels.c_str(), s1.sub_boxes, s1.trials, sN.wall, sN.cpu,
            sN.wall > 0 ? s1.cpu / sN.wall : 0.0, s1.cpu > 0 ? sN.cpu / s1.cpu : 0.0, all.wall,
            all.cpu, one.true_cell && all.true_cell ? "listed" : "NOT LISTED",
            one.status != 0 || all.status != 0 ? " (exit status not 0)" : "");
        std::fflush(stdout);
        worst = std::max(worst, one.cpu);
    }
    std::printf("largest one-thread CPU time: %.2f s\n", worst);
    return 0;
}
