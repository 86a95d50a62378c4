// SPDX-License-Identifier: GPL-3.0-or-later
// Golden runs of the console program on the simulated refinements of
// engine/tests/data/refine (made by tools/engine/refine_sim/refine_sim.py):
// silicon, a Pnma structure with five atoms, a two-phase mixture of silicon
// and rock salt, an antiferromagnet (a nuclear and a magnetic phase), a
// perovskite refined in symmetry-mode amplitudes and a rigid molecule
// refined in its orientation and origin (and, apart, a rigid ring found by
// simulated annealing). Each starts off the truth, with the control file
// asking for its rewrite and the profile file. The run must end normally,
// leave the listing, the summary, the rewritten control file, the profile
// file and a scene file per phase, and refine every parameter to within 3
// sigma of the simulator's truth (values and sigmas from the listing's
// final table). What kesref writes on the console and in the summary is
// compared line by line with golden files, and so is the phases' part of the
// set-up listing, the clock's digits masked
// (dates, times, CPU time). The golden files were written by this program
// and read through once by hand: the banner, the set-up blocks, the cycle
// lines, the convergence and the reliability factors; they guard against
// unnoticed changes. KESTREL_REGENERATE_GOLDEN=1 writes them anew.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

// The clock's digits of a line, masked, with the blanks before them: a
// number of the clock right-aligned in its field takes those blanks when it
// grows (a CPU time of 10 s on a loaded machine).
std::string masked(std::string line) {
    for (const char* key : {"Date:", "Time", "CPU", "minutes"})
        if (line.find(key) != std::string::npos) {
            for (char& c : line)
                if (std::isdigit(static_cast<unsigned char>(c))) c = '#';
            for (std::size_t i = line.size(); i-- > 1;)
                if (line[i] == '#' && line[i - 1] == ' ') line[i - 1] = '#';
            break;
        }
    return line;
}

Lines masked_lines(const std::string& file) {
    Lines out;
    for (const std::string& l : read_lines(file)) out.push_back(masked(l));
    return out;
}

void copy_fixture(const fs::path& dir, const std::string& from, const std::string& to) {
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / from, dir / to, fs::copy_options::overwrite_existing);
}

void expect_golden(const Lines& got, const std::string& name) {
    const fs::path golden = fs::path(KESTREL_CONSOLE_TEST_DATA) / "golden" / name;
    if (std::getenv("KESTREL_REGENERATE_GOLDEN")) {
        std::ofstream out(golden);
        for (const auto& l : got) out << l << '\n';
    }
    const Lines want = read_lines(golden.string());
    ASSERT_FALSE(want.empty()) << "missing golden file " << golden;
    EXPECT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) EXPECT_EQ(got[i], want[i]) << name << " line " << i + 1;
}

// The truth of each refined parameter by its number, from the simulator's
// truth file; the names of the rigid-body angles, which the simulator gives
// in degrees and the listing in radians (the engine holds them so).
std::map<int, double> truth_of(const std::string& name, std::map<int, bool>* angle = nullptr) {
    std::map<int, double> out;
    std::ifstream in(fs::path(KESTREL_REFINE_FIXTURES) / (name + "_truth.txt"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream is(line);
        std::string word;
        int n = 0;
        if (!(is >> word) || word != "parameters" || !(is >> n)) continue;
        for (int i = 0; i < n && std::getline(in, line); ++i) {
            std::istringstream q(line);
            int number = 0;
            std::string pname;
            double value = 0.0;
            q >> number >> pname >> value;
            out[number] = value;
            if (angle) (*angle)[number] = pname == "THETA" || pname == "PHI" || pname == "CHI";
        }
    }
    return out;
}

// The final values and sigmas of the listing's table of refined parameters:
// "->  Parameter number    n :   name   value( +/-   sigma )".
std::map<int, std::pair<double, double>> final_values(const std::string& listing) {
    std::map<int, std::pair<double, double>> out;
    for (const std::string& l : read_lines(listing)) {
        const std::size_t at = l.find("->  Parameter number");
        const std::size_t colon = l.find(':');
        const std::size_t open = l.find("( +/-");
        if (at == std::string::npos || colon == std::string::npos || open == std::string::npos) continue;
        const int n = std::stoi(l.substr(at + 20, colon - at - 20));
        std::istringstream v(l.substr(colon + 1, open - colon - 1));
        std::string pname;
        double value = 0.0;
        v >> pname >> value;
        out[n] = {value, std::stod(l.substr(open + 5))};
    }
    return out;
}

// The phases' part of the set-up listing: from the first phase's heading to
// the list of the parameters to be varied.
Lines phase_section(const std::string& listing) {
    Lines out;
    bool in = false;
    for (const std::string& l : read_lines(listing)) {
        if (l.rfind(" => Phase  No. 1", 0) == 0) in = true;
        if (l.find("SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED") != std::string::npos) break;
        if (in) out.push_back(l);
    }
    // The dashed line above the parameter list belongs to it.
    if (!out.empty() && out.back().find("-----") != std::string::npos) out.pop_back();
    return out;
}

struct Golden_Case {
    const char* fixture;
    const char* code;
    int phases;
};

class Kesref_Golden : public ::testing::TestWithParam<Golden_Case> {};

TEST_P(Kesref_Golden, RefinementReachesTheTruthAndWritesItsFiles) {
    const Golden_Case c = GetParam();
    kestrel::testing::Scratch_Dir dir("kesref_golden");
    // The simulator's control file with the rewrite (Pcr 1) and the profile
    // file (Prf 3) asked for.
    std::string pcr = read_all((fs::path(KESTREL_REFINE_FIXTURES) / (std::string(c.fixture) + ".pcr")).string());
    const std::string flags = "   0   0   0   0   0   0   0   0   0   0  10";
    const std::size_t f = pcr.find("\n" + flags);
    ASSERT_NE(f, std::string::npos);
    pcr.replace(f + 1, flags.size(), "   0   0   0   0   1   0   0   0   0   3  10");
    write_file(dir.file(std::string(c.code) + ".pcr"), pcr);
    copy_fixture(dir.path(), std::string(c.fixture) + ".dat", std::string(c.code) + "_data.dat");
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd = "cd '" + dir.path().string() + "' && '" KESREF_EXE "' " + c.code + " " + c.code +
                            "_data < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);

    // The files of the job, and nothing left half-written.
    std::vector<std::string> want = {std::string(c.code) + ".out", std::string(c.code) + ".sum",
                                     std::string(c.code) + ".pcr", std::string(c.code) + ".prf"};
    for (int n = 1; n <= c.phases; ++n) want.push_back(std::string(c.code) + std::to_string(n) + ".qsc");
    for (const auto& w : want) EXPECT_TRUE(fs::exists(dir.file(w))) << w;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
        EXPECT_EQ(n.find(".new"), std::string::npos) << n;
    }

    // Every refined parameter within 3 sigma of the truth.
    std::map<int, bool> angle;
    const auto truth = truth_of(c.fixture, &angle);
    const auto got = final_values(dir.file(std::string(c.code) + ".out"));
    ASSERT_EQ(got.size(), truth.size());
    for (const auto& [n, t] : truth) {
        const auto it = got.find(n);
        ASSERT_NE(it, got.end()) << "parameter " << n;
        const double to = angle[n] ? 180.0 / 3.14159265358979323846 : 1.0;
        EXPECT_GT(it->second.second, 0.0) << "parameter " << n;
        EXPECT_LE(std::abs(it->second.first * to - t), 3.0 * it->second.second * to) << "parameter " << n;
    }

    expect_golden(masked_lines(dir.file("screen.txt")), std::string(c.fixture) + ".screen");
    expect_golden(phase_section(dir.file(std::string(c.code) + ".out")), std::string(c.fixture) + ".phases");
    expect_golden(masked_lines(dir.file(std::string(c.code) + ".sum")), std::string(c.fixture) + ".sum");
}

INSTANTIATE_TEST_SUITE_P(Simulated, Kesref_Golden,
                         ::testing::Values(Golden_Case{"silicon", "si", 1}, Golden_Case{"pbso4", "pbso4", 1},
                                           Golden_Case{"mixture", "mix", 2}, Golden_Case{"fe_afm", "feafm", 2},
                                           Golden_Case{"batio3_modes", "bto", 1}, Golden_Case{"molecule", "mol", 1}),
                         [](const ::testing::TestParamInfo<Golden_Case>& i) { return std::string(i.param.fixture); });

// A simulated-annealing job (Cry 3) run as a user runs it: the rigid C6 ring
// in P 1 annealed against its single-crystal intensities from the seeded
// random start (engine/tests/data/refine/anneal_ring.*). The run ends
// normally, reaches RF2 below 1 %, rewrites its control file and leaves the
// listing, the summary and the annealing's progress files; its console, its
// summary and its log of temperature steps are compared with golden files.
TEST(Kesref_Golden_Anneal, RingSearchReachesTheTruthAndWritesItsFiles) {
    kestrel::testing::Scratch_Dir dir("kesref_golden");
    copy_fixture(dir.path(), "anneal_ring.pcr", "ring.pcr");
    copy_fixture(dir.path(), "anneal_ring.int", "ring_data.int");
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" KESREF_EXE "' ring ring_data < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0);
    for (const char* w : {"ring.out", "ring.sum", "ring.pcr", "ring.anl", "ring.cfg"})
        EXPECT_TRUE(fs::exists(dir.file(w))) << w;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        const std::string n = e.path().filename().string();
        EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
        EXPECT_EQ(n.find(".new"), std::string::npos) << n;
    }
    // The final reliability factor of the phase, from the listing.
    double rf2 = -1.0;
    for (const std::string& l : read_lines(dir.file("ring.out")))
        if (const std::size_t at = l.find("RF2 -factor :"); at != std::string::npos) rf2 = std::stod(l.substr(at + 13));
    EXPECT_GE(rf2, 0.0);
    EXPECT_LT(rf2, 1.0);
    expect_golden(masked_lines(dir.file("screen.txt")), "anneal_ring.screen");
    expect_golden(masked_lines(dir.file("ring.sum")), "anneal_ring.sum");
    expect_golden(read_lines(dir.file("ring.anl")), "anneal_ring.anl");
}

}  // namespace
}  // namespace kestrel::console::test
