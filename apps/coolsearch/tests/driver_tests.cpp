// SPDX-License-Identifier: GPL-3.0-or-later
// The coolsearch program run as a user runs it: the executable in a scratch
// directory of its own, standard input from /dev/null (or a file), its
// screen, exit status and files checked. The job is the rutile example of
// examples/coolsearch (neutron F of cctbx from the structure with O at
// x = 0.3048), changed line by line for each case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/console_run.hpp"
#include "kestrel/testing/text_files.hpp"
#include "coolsearch.hpp"


namespace {

using kestrel::testing::Lines_Of;
using kestrel::testing::Read_File;
using kestrel::testing::Write_File;

namespace fs = std::filesystem;

#ifdef COOLSEARCH_EXE
const std::string exe = COOLSEARCH_EXE;
#else
const std::string exe;
#endif
// The data directory need not exist: the path is resolved by its text.
const fs::path example_dir =
    (fs::path(COOLSEARCH_DATA) / ".." / ".." / ".." / ".." / "examples" / "coolsearch").lexically_normal();
const fs::path golden_dir = fs::path(COOLSEARCH_DATA) / "golden";

// The oxygen parameter of the structure the observations were made from
// (tools/examples/make_coolsearch_rutile.py).
constexpr double True_X = 0.3048;


// The text with the values of the CPU-time lines cut off after their colon.
std::string masked_cpu_lines(const std::string& text) {
    std::string out;
    for (std::string line : Lines_Of(text)) {
        if (line.find("CPU-Time") != std::string::npos) line.resize(line.find(':') + 1);
        out += line + "\n";
    }
    return out;
}

struct Program_Run {
    int status = -1;
    std::string screen;
    bool printed(const std::string& line) const {
        const auto l = Lines_Of(screen);
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    // The lines appear in this order (others may lie between them).
    bool printed_in_order(const std::vector<std::string>& wanted) const {
        const auto l = Lines_Of(screen);
        auto at = l.begin();
        for (const std::string& w : wanted) {
            at = std::find(at, l.end(), w);
            if (at == l.end()) return false;
            ++at;
        }
        return true;
    }
};

// One atom line of a gni file written by the program: its x, y, z.
std::optional<std::array<double, 3>> atom_position(const std::string& gni, const std::string& label) {
    for (const std::string& l : Lines_Of(gni)) {
        std::istringstream in(l);
        std::string key, name, type;
        std::array<double, 3> x{};
        if (in >> key >> name >> type >> x[0] >> x[1] >> x[2] && key == "Atom" && name == label) return x;
    }
    return std::nullopt;
}

// The cost written in a solution file's title ("... cost=   0.00").
std::optional<double> title_cost(const std::string& gni) {
    std::smatch m;
    static const std::regex cost("cost=\\s*(\\S+)");
    const std::string first = Lines_Of(gni).empty() ? std::string() : Lines_Of(gni)[0];
    if (!std::regex_search(first, m, cost)) return std::nullopt;
    try {
        return std::stod(m[1].str());
    } catch (...) {
        return std::nullopt;
    }
}

class CoolsearchRun : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        if (exe.empty()) GTEST_SKIP() << "the coolsearch program is not built";
        std::string name = (fs::temp_directory_path() / "kestrel_coolsearch_run_XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        dir = name;
        fs::copy_file(example_dir / "rutile.gni", dir / "rutile.gni");
        fs::copy_file(example_dir / "rutile.hkl", dir / "rutile.hkl");
    }
    void TearDown() override {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // The job file with each (old line, new line) replacement made; a new
    // line that is empty removes the old one, an old line that is empty
    // appends the new one before the SIM_ANN block.
    std::string job(const std::vector<std::pair<std::string, std::string>>& changes) const {
        std::vector<std::string> l = Lines_Of(Read_File(example_dir / "rutile.gni"));
        for (const auto& [old_line, new_line] : changes) {
            if (old_line.empty()) {
                const auto sim = std::find(l.begin(), l.end(), "SIM_ANN");
                l.insert(sim, new_line);
                continue;
            }
            const auto at =
                std::find_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(old_line, 0) == 0; });
            EXPECT_NE(at, l.end()) << "no line " << old_line << " in the example";
            if (at == l.end()) continue;
            if (new_line.empty())
                l.erase(at);
            else
                *at = new_line;
        }
        std::string text;
        for (const auto& s : l) text += s + "\n";
        return text;
    }
    void write_job(const std::vector<std::pair<std::string, std::string>>& changes,
                   const std::string& name = "rutile.gni") {
        Write_File(dir / name, job(changes));
    }

    // Runs the program in dir with the arguments, standard input from
    // /dev/null or from the given text.
    Program_Run run(const std::vector<std::string>& args, std::optional<std::string> input = std::nullopt) const {
        const kestrel::testing::Console_Run c = kestrel::testing::Run_Console(exe, dir, args, input);
        if (!c.started) ADD_FAILURE() << "cannot start " << exe;
        Program_Run r;
        r.status = c.status;
        r.screen = c.screen;
        return r;
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool has(const std::string& name) const { return fs::exists(dir / name); }
};

constexpr const char* Normal_End = " Normal End of: PROGRAM FOR OPTIMIZING X-TAL STRUCTURES";
constexpr const char* Press_Enter = " => Press <Enter> to finish ...";

// ---- The runs that end normally ------------------------------------------------------------

TEST_F(CoolsearchRun, SeededSingleRunRecoversTheOxygenPosition) {
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(r.printed_in_order({Normal_End, " Results in File: rutile.out", "", Press_Enter})) << r.screen;
    for (const char* f : {"rutile.out", "rutile_sol.gni", "rutile_gen.cif"}) EXPECT_TRUE(has(f)) << f;
    EXPECT_FALSE(has("rutile_sol01.gni"));

    const std::string sol = Read_File(dir / "rutile_sol.gni");
    EXPECT_EQ(Lines_Of(sol).at(0).rfind("TITLE   Best Configuration found by Simanneal_Gen,  cost=", 0), 0u) << sol;
    const auto o1 = atom_position(sol, "O1");
    ASSERT_TRUE(o1) << sol;
    // O at x, x, 0: y follows x, z stays; x within a step of the last
    // temperature of the true 0.3048.
    EXPECT_NEAR((*o1)[0], True_X, 0.002);
    EXPECT_NEAR((*o1)[1], (*o1)[0], 1e-5);
    EXPECT_NEAR((*o1)[2], 0.0, 1e-6);
    const auto ti = atom_position(sol, "Ti1");
    ASSERT_TRUE(ti);
    for (double v : *ti) EXPECT_NEAR(v, 0.0, 1e-6);
    // C1 = 100 sum|Fo - k Fc| / sum Fo at the true structure is 0; at
    // x = 0.30 cctbx gives 8.1, so a cost below 1 means the right x.
    const auto cost = title_cost(sol);
    ASSERT_TRUE(cost) << sol;
    EXPECT_LT(*cost, 1.0);

    // The CIF block is the job code (a title with blanks is no block name).
    const std::string cif = Read_File(dir / "rutile_gen.cif");
    EXPECT_NE(cif.find("\ndata_rutile\n"), std::string::npos) << cif.substr(0, 400);
    EXPECT_EQ(cif.find("data_ CIF"), std::string::npos);

    const std::string out = Read_File(dir / "rutile.out");
    EXPECT_NE(out.find("                                         C O O L S E A R C H\n"), std::string::npos);
    EXPECT_NE(out.find(" => Conventional SAnn single configuration"), std::string::npos);
    EXPECT_NE(out.find("     => SIMULATED ANNEALING STATE VECTOR: INITIAL STATE"), std::string::npos);
    EXPECT_NE(out.find("     => SIMULATED ANNEALING STATE VECTOR: FINAL STATE"), std::string::npos);
    EXPECT_NE(out.find("\n  CPU-Time: "), std::string::npos);
}

// The example's observations with line n (1-based) replaced.
std::string observations_with_line(int n, const std::string& text) {
    std::vector<std::string> l = Lines_Of(Read_File(example_dir / "rutile.hkl"));
    l.at(static_cast<std::size_t>(n - 1)) = text;
    std::string out;
    for (const auto& s : l) out += s + "\n";
    return out;
}

// Words and values the run passes over: a word of the cost line that is not
// exactly a cost name (a misspelt one beside a good name, or a name with a
// letter more, which names no cost), a seed that does not read (the clock
// seeds the run), a reflection line of more values than it takes. Each is
// said on the screen with its line (the cost words also in the listing,
// above the weights of the costs); the run goes on and ends normally with
// the job and observation files as they were.
TEST_F(CoolsearchRun, WordsAndValuesPassedOverAreNamed) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> changes;
        std::string warning;
        bool in_listing;
        std::string observations = {};
    };
    // The opti line is line 18 of the example, SEEDVAL line 25.
    const auto cost_word = [](const std::string& word) {
        return "  => Warning: the word \"" + word + "\" of the cost line at line 18 is neither a number nor a cost name";
    };
    const auto seed = [](const std::string& value) {
        return "  => Warning: the SEEDVAL value \"" + value +
               "\" at line 25 does not read as a whole number: the seed is taken from the system clock";
    };
    std::vector<Case> cases = {
        {{{"opti", "opti fobs-fcal bond-valance"}}, cost_word("bond-valance"), true},
        {{{"opti", "opti fobs-fcal 1.0 dis-restrr 0.5"}}, cost_word("dis-restrr"), true},
        {{}, "  => Warning: line 11 of the file: rutile.hkl holds more than the 5 values a line takes: the rest of "
             "it is passed over",
         false, observations_with_line(11, "   2   2   0      6.6398    0.0664   7")},
    };
    for (const char* value : {"nan", "abc", "1e39", "2027x", "-"})
        cases.push_back({{{"SEEDVAL", std::string("SEEDVAL  ") + value}}, seed(value), false});
    // Values of keyword lines that do not read keep what the run had (an
    // appended line is line 21).
    cases.push_back({{{"", "wavelength 1.54"}},
                     "  => Warning: line 21 (wave) gives no number from column 5: the wavelength stays 0.00000", true});
    cases.push_back({{{"", "dmax 3,5"}, {"", "dmax x"}},
                     "  => Warning: line 22 (dmax) gives no number from column 5: dmax stays 3.00000", true});
    cases.push_back({{{"", "MIN-DSPACING one"}},
                     "  => Warning: line 21 (MIN-DSPACING) gives no number from column 14: every reflection is used",
                     true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        write_job(c.changes);
        Write_File(dir / "rutile.hkl",
                   c.observations.empty() ? Read_File(example_dir / "rutile.hkl") : c.observations);
        const std::string job_before = Read_File(dir / "rutile.gni");
        const std::string hkl_before = Read_File(dir / "rutile.hkl");
        const Program_Run r = run({"rutile"});
        ASSERT_EQ(r.status, 0) << r.screen;
        EXPECT_TRUE(r.printed(c.warning)) << r.screen;
        EXPECT_TRUE(r.printed(Normal_End)) << r.screen;
        EXPECT_EQ(Read_File(dir / "rutile.gni"), job_before);
        EXPECT_EQ(Read_File(dir / "rutile.hkl"), hkl_before);
        const std::string out = Read_File(dir / "rutile.out");
        // The cost of the good name alone, of its own weight.
        EXPECT_NE(out.find("  => Cost(Fobs-Fcal): Optimization of C1=Sum|Fobs-Fcal|/Sum|Fobs|, with weight:   1.0000\n"),
                  std::string::npos)
            << out.substr(0, 3000);
        if (!c.in_listing) continue;
        const std::size_t at = out.find("\n" + c.warning + "\n");
        ASSERT_NE(at, std::string::npos) << out.substr(0, 3000);
        EXPECT_LT(out.find("= Cost functions to be minimized ="), at);
    }
}

// A line that begins with no keyword of a gni file (ATOM written AQOM, line
// 10 of the example) is named on the screen and in the listing, and the run
// goes on without it; keywords of the suite's other gni readers (the
// pair-distribution job's, the Laue viewer's, a molecule block of the
// rigid-body converter) pass without a word.
TEST_F(CoolsearchRun, LinesOfNoGniKeywordAreNamedOthersKeywordsPass) {
    const std::string warning =
        " => Warning! rutile.gni: line 10: the line 'AQOM Ti1 Ti 0.00000 0.00000 0.00000 0.50' begins with no "
        "keyword of a gni file: it is passed over";
    write_job({{"ATOM Ti1", "AQOM Ti1 Ti 0.00000 0.00000 0.00000 0.50"}});
    Program_Run r = run({"rutile"});
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(r.printed(warning)) << r.screen;
    EXPECT_NE(Read_File(dir / "rutile.out").find("\n" + warning + "\n"), std::string::npos);

    write_job({{"", "PDF_RANGE 0.5 0.01 20.0"}, {"", "HKLFIL laue.hkl"}, {"", "MOLE 1 w F"}, {"", "C1 C 0 0 0"},
               {"", "XYZ_FRAME 0 0 0 1 0 0 0 1 0"}});
    r = run({"rutile"});
    EXPECT_EQ(r.status, 0) << r.screen;
    EXPECT_EQ(r.screen.find("Warning!"), std::string::npos) << r.screen;
}

// A profile file of three points, each on one reflection of the example's
// list.
std::string three_point_profile() {
    std::string spr = "! Npoi  Neff x-unit\n    3   25    0\n! heads\n! contributions\n";
    for (int i = 1; i <= 3; ++i)
        spr += "    " + std::to_string(i) + "     " + std::to_string(i) + "     " + std::to_string(i) + "     " +
               std::to_string(i) + "    100.000     10.000     90.000      5.000     " + std::to_string(10 + i) +
               ".0000\n" + std::string(24, ' ') + "      1.0000\n";
    return spr;
}

// The same for the WEIGHT line of a profile cost and the BVS_RESTR line of a
// bond-valence cost (appended lines are lines 21, 22, ...): the run goes on
// with what a line that is not there gives.
TEST_F(CoolsearchRun, ProfileAndBondValenceValuesThatDoNotReadAreNamed) {
    Write_File(dir / "p.spr", three_point_profile());
    const struct {
        std::vector<std::pair<std::string, std::string>> changes;
        std::string warning;
    } cases[] = {
        {{{"opti", "opti powder_profile"}, {"", "WEIGHTS 2"}, {"", "PROFILE-OBS p.spr"}},
         "  => Warning: line 21 (WEIGHT) gives no whole number from column 7: the profile points are weighted by "
         "their variances (scheme 0)"},
        {{{"ATOM Ti1", "ATOM Ti1 Ti 0.0 0.0 0.0 0.5 0.125 0.0 4.0"},
          {"ATOM O1", "ATOM O1 O 0.25 0.25 0.0 0.5 0.25 0.0 -2.0"},
          {"opti", "opti fobs-fcal bond-valence 0.1"},
          {"", "BVS_RESTR 1 x"}},
         "  => Warning: line 21 (BVS_RESTR) does not give one whole number per atom from column 10: no atom is left "
         "out of the bond-valence sums"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        write_job(c.changes);
        const Program_Run r = run({"rutile"});
        ASSERT_EQ(r.status, 0) << r.screen;
        EXPECT_TRUE(r.printed(c.warning)) << r.screen;
        EXPECT_TRUE(r.printed(Normal_End)) << r.screen;
        EXPECT_NE(Read_File(dir / "rutile.out").find("\n" + c.warning + "\n"), std::string::npos);
    }
}

// A WEIGHT line asks for the weighted profile cost wherever it stands in the
// job: written after the PROFILE-OBS line it gives the listing it gives
// before that line (same seed), and not the one of the unweighted cost.
TEST_F(CoolsearchRun, AWeightLineAfterTheProfileFileLineIsTaken) {
    Write_File(dir / "p.spr", three_point_profile());
    const auto listing = [&](const std::vector<std::pair<std::string, std::string>>& lines) {
        write_job(lines);
        const Program_Run r = run({"rutile"});
        EXPECT_EQ(r.status, 0) << r.screen;
        EXPECT_TRUE(r.printed(Normal_End)) << r.screen;
        return masked_cpu_lines(Read_File(dir / "rutile.out"));
    };
    const std::pair<std::string, std::string> cost{"opti", "opti powder_profile"};
    const std::string unweighted = listing({cost, {"", "PROFILE-OBS p.spr"}});
    const std::string before = listing({cost, {"", "WEIGHT 0"}, {"", "PROFILE-OBS p.spr"}});
    const std::string after = listing({cost, {"", "PROFILE-OBS p.spr"}, {"", "WEIGHT 0"}});
    EXPECT_NE(before, unweighted);
    EXPECT_EQ(after, before);
}

TEST_F(CoolsearchRun, TheSameSeedGivesTheSameListingAndAnEarlierListingIsReplaced) {
    Write_File(dir / "rutile.out", "an earlier listing\n");
    ASSERT_EQ(run({"rutile"}).status, 0);
    const std::string first = Read_File(dir / "rutile.out");
    EXPECT_EQ(first.find("an earlier listing"), std::string::npos);
    const std::string first_sol = Read_File(dir / "rutile_sol.gni");
    ASSERT_EQ(run({"rutile"}).status, 0);
    EXPECT_EQ(masked_cpu_lines(Read_File(dir / "rutile.out")), masked_cpu_lines(first));
    EXPECT_EQ(Read_File(dir / "rutile_sol.gni"), first_sol);
}

TEST_F(CoolsearchRun, FourConfigurationsWithLocalFinishingWriteOneSolutionFileEach) {
    write_job({{"ALGOR_T", "ALGOR_T  0  4  40  5  0.01"}, {"", "LOCAL_OPT"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(r.printed(Normal_End)) << r.screen;
    EXPECT_FALSE(has("rutile_sol.gni"));
    EXPECT_FALSE(has("rutile_sol05.gni"));
    double best_cost = 1e30, best_x = -1;
    for (int i = 1; i <= 4; ++i) {
        const std::string name = "rutile_sol0" + std::to_string(i) + ".gni";
        ASSERT_TRUE(has(name)) << name;
        const std::string sol = Read_File(dir / name);
        EXPECT_EQ(Lines_Of(sol).at(0).rfind("TITLE   Configuration # " + std::to_string(i) +
                                                " found by SimAnneal_MultiConf,  cost=",
                                            0),
                  0u)
            << sol;
        const auto cost = title_cost(sol);
        const auto o1 = atom_position(sol, "O1");
        ASSERT_TRUE(cost && o1) << sol;
        EXPECT_NEAR((*o1)[1], (*o1)[0], 1e-5) << name;
        if (*cost < best_cost) {
            best_cost = *cost;
            best_x = (*o1)[0];
        }
    }
    // The best configuration is the single run's solution.
    EXPECT_NEAR(best_x, True_X, 0.002);
    EXPECT_LT(best_cost, 1.0);
    const std::string out = Read_File(dir / "rutile.out");
    EXPECT_NE(out.find(" => Number of paralell configurations:        4"), std::string::npos);
    EXPECT_NE(out.find("     => SIMULATED ANNEALING MULTI-STATE VECTOR: FINAL STATE"), std::string::npos);
}

TEST_F(CoolsearchRun, NoConfigurationCountTakesTheSingleBranch) {
    // 0 configurations, as the conditions' report says, is one: the single
    // run, its solution file, and a CIF file of the annealed structure.
    write_job({{"ALGOR_T", "ALGOR_T  0  0  40  5  0.01"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(has("rutile_sol.gni"));
    EXPECT_FALSE(has("rutile_sol01.gni"));
    const std::string out = Read_File(dir / "rutile.out");
    EXPECT_NE(out.find(" => Conventional SAnn single configuration"), std::string::npos);
    EXPECT_EQ(out.find("MULTI-STATE"), std::string::npos);
    const auto o1 = atom_position(Read_File(dir / "rutile_sol.gni"), "O1");
    ASSERT_TRUE(o1);
    EXPECT_NEAR((*o1)[0], True_X, 0.002);
}

TEST_F(CoolsearchRun, IndentedKeywordLinesWithCommentsGiveTheirNames) {
    // The names are taken from the line as written, left-adjusted, up to
    // its "!": an indented line reads as one at column 1.
    write_job({{"HKL-OBS", "     HKL-OBS   rutile.hkl   ! the neutron F of cctbx"},
               {"", "   QSC_CMD  box -0.1 1.1 -0.1 1.1 -0.1 1.1  ! scene commands"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_FALSE(r.printed(" => No hkl-file (or wrong name!) has been provided!")) << r.screen;
    EXPECT_TRUE(has("rutile_sol.gni"));
    // The scene file is named by the job code, not by a piece of the line.
    EXPECT_TRUE(has("rutile.qsc")) << ::testing::PrintToString(files());
}

// A scene file that cannot be written (a folder of its name) is said on the
// screen, once for its reason however often the best configuration
// improves; the run goes on (before, nothing was said).
TEST_F(CoolsearchRun, ASceneThatCannotBeWrittenIsSaidOnce) {
    write_job({{"", "QSC_CMD  box -0.1 1.1 -0.1 1.1 -0.1 1.1"}});
    fs::create_directory(dir / "rutile.qsc");
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string said = " => The scene file rutile.qsc cannot be written: ";
    std::size_t count = 0;
    for (std::size_t p = r.screen.find(said); p != std::string::npos; p = r.screen.find(said, p + 1)) ++count;
    EXPECT_EQ(count, 1u) << r.screen;
    EXPECT_TRUE(fs::is_directory(dir / "rutile.qsc"));
}

TEST_F(CoolsearchRun, RestraintsOfTheJobAndOfTheRestraintFileAreBothRead) {
    // The restraint file is named in its own letter case; the job's own
    // dfix line is read too, and the lists have room for both.
    Write_File(dir / "Rutile_Restraints.txt", "dfix 1.98 0.02 Ti1 O1\n");
    write_job({{"opti", "opti fobs-fcal dis-restr 0.1"},
               {"", "RESTR_FILE Rutile_Restraints.txt"},
               {"", "dfix 1.98 0.02 O1 Ti1"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string out = Read_File(dir / "rutile.out");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" => Distance Restraints relations: *([0-9]+)"))) << out;
    EXPECT_EQ(m[1].str(), "2");

    // An upper-cased name (as older jobs wrote it) is found as well.
    fs::rename(dir / "Rutile_Restraints.txt", dir / "RESTR.TXT");
    write_job({{"opti", "opti fobs-fcal dis-restr 0.1"}, {"", "RESTR_FILE restr.txt"}});
    ASSERT_EQ(run({"rutile"}).status, 0);
    const std::string out2 = Read_File(dir / "rutile.out");
    ASSERT_TRUE(std::regex_search(out2, m, std::regex(" => Distance Restraints relations: *([0-9]+)"))) << out2;
    EXPECT_EQ(m[1].str(), "1");
}

TEST_F(CoolsearchRun, ARestraintSigmaOfZeroIsTheSmallestSigma) {
    // dfix reads a sigma of 0 as its smallest sigma (0.0001 A): the run
    // ends normally with a finite cost, never divides by zero.
    write_job({{"opti", "opti fobs-fcal dis-restr 0.1"}, {"", "dfix 1.98 0.0 Ti1 O1"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const auto cost = title_cost(Read_File(dir / "rutile_sol.gni"));
    ASSERT_TRUE(cost);
    EXPECT_TRUE(std::isfinite(*cost));
}

// The F2 cost alone reads the observations (F squared here) and runs. The
// search is held to x in [0.25, 0.29], away from the true 0.3048, so that the
// final C0 is far from 0; the listing's C0 is checked against the cost
// computed here at the solution's x: F by the direct sum over the sites of
// P 42/m n m (Ti at 0,0,0 and 1/2,1/2,1/2; O at x,x,0, -x,-x,0,
// 1/2+x,1/2-x,1/2, 1/2-x,1/2+x,1/2) with the neutron lengths of the
// observations (Ti -3.438, O 5.803 fm) and exp(-B s^2), B = 0.5, then
// C0 = 100 sum|F2o - k F2c| / sum F2o with k = sum F2o / sum F2c.
TEST_F(CoolsearchRun, TheF2CostAloneReadsTheObservationsAndRuns) {
    struct Obs {
        int h, k, l;
        double f2;
    };
    std::vector<Obs> obs;
    std::string squared;
    for (const std::string& line : Lines_Of(Read_File(example_dir / "rutile.hkl"))) {
        std::istringstream in(line);
        Obs o{};
        double f = 0, sigma = 0;
        if (!(in >> o.h >> o.k >> o.l >> f >> sigma)) continue;
        o.f2 = f * f;
        obs.push_back(o);
        char text[96];
        std::snprintf(text, sizeof text, "%4d%4d%4d%16.6f%14.6f\n", o.h, o.k, o.l, o.f2, 2 * f * sigma);
        squared += text;
    }
    ASSERT_EQ(obs.size(), 25u);
    Write_File(dir / "rutile.hkl", squared);
    write_job({{"opti", "opti f2obs-f2cal"}, {"vary", "vary xyz O1 0.25 0.29 0.01"}});
    const Program_Run r = run({"rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_FALSE(r.printed(" => No hkl-file (or wrong name!) has been provided!")) << r.screen;

    const auto o1 = atom_position(Read_File(dir / "rutile_sol.gni"), "O1");
    ASSERT_TRUE(o1);
    const double x = (*o1)[0];
    EXPECT_GE(x, 0.25);
    EXPECT_LE(x, 0.29);
    const double pi = std::acos(-1.0), a = 4.594, c = 2.959, b_ti = -3.438, b_o = 5.803, biso = 0.5;
    const std::vector<std::array<double, 3>> ti = {{0, 0, 0}, {0.5, 0.5, 0.5}};
    const std::vector<std::array<double, 3>> o = {{x, x, 0}, {-x, -x, 0}, {0.5 + x, 0.5 - x, 0.5}, {0.5 - x, 0.5 + x, 0.5}};
    std::vector<double> f2c;
    for (const Obs& q : obs) {
        const double s2 = ((q.h * q.h + q.k * q.k) / (a * a) + q.l * q.l / (c * c)) / 4.0;
        double re = 0, im = 0;
        for (const auto& [sites, b] : {std::pair{ti, b_ti}, std::pair{o, b_o}})
            for (const auto& p : sites) {
                const double phase = 2 * pi * (q.h * p[0] + q.k * p[1] + q.l * p[2]);
                re += b * std::cos(phase);
                im += b * std::sin(phase);
            }
        const double dw = std::exp(-biso * s2);
        f2c.push_back((re * re + im * im) * dw * dw);
    }
    double sum_o = 0, sum_c = 0;
    for (std::size_t i = 0; i < obs.size(); ++i) {
        sum_o += obs[i].f2;
        sum_c += f2c[i];
    }
    const double k = sum_o / sum_c;
    double d = 0;
    for (std::size_t i = 0; i < obs.size(); ++i) d += std::fabs(obs[i].f2 - k * f2c[i]);
    const double c0 = 100 * d / sum_o;

    std::smatch m;
    const std::string out = Read_File(dir / "rutile.out");
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Cost\\(F2obs-F2cal\\).*Final Cost: *(\\S+)"))) << out;
    // Far from 0, and equal within what the 5 decimals of x in the solution
    // file move it (dC0/dx is some 4000 % here).
    EXPECT_GT(c0, 5.0);
    EXPECT_NEAR(std::stod(m[1].str()), c0, 0.05) << "x = " << x;
}

// The files a job names are found beside the job file when the program runs
// from another directory (the current directory stays the fallback), and
// the results go beside the job file.
TEST_F(CoolsearchRun, FilesNamedInTheJobAreFoundBesideItFromAnotherDirectory) {
    fs::create_directory(dir / "rutile");
    Write_File(dir / "rutile" / "rutile.hkl", Read_File(example_dir / "rutile.hkl"));
    Write_File(dir / "rutile" / "rutile.restr", "dfix 1.98 0.02 Ti1 O1\n");
    fs::remove(dir / "rutile.hkl");
    write_job({{"opti", "opti fobs-fcal dis-restr 0.1"}, {"", "RESTR_FILE rutile.restr"}}, "rutile/rutile.gni");
    Program_Run r = run({"rutile/rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(r.printed(" Results in File: rutile/rutile.out")) << r.screen;
    for (const char* f : {"rutile.out", "rutile_sol.gni", "rutile_gen.cif"}) EXPECT_TRUE(has(std::string("rutile/") + f)) << f;
    // The VESTA project names the CIF it imports relative to its own folder:
    // the CIF lies beside it.
    const std::vector<std::string> vesta = Lines_Of(Read_File(dir / "rutile" / "rutile.vesta"));
    const auto import = std::find(vesta.begin(), vesta.end(), "IMPORT_STRUCTURE");
    ASSERT_TRUE(import != vesta.end() && import + 1 != vesta.end());
    EXPECT_EQ(*(import + 1), "rutile_gen.cif");
    const auto o1 = atom_position(Read_File(dir / "rutile" / "rutile_sol.gni"), "O1");
    ASSERT_TRUE(o1);
    EXPECT_NEAR((*o1)[0], True_X, 0.002);
    std::smatch m;
    const std::string out = Read_File(dir / "rutile" / "rutile.out");
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" => Distance Restraints relations: *([0-9]+)"))) << out;
    EXPECT_EQ(m[1].str(), "1");

    // A name found only in the current directory is still read there.
    fs::rename(dir / "rutile" / "rutile.restr", dir / "rutile.restr");
    r = run({"rutile/rutile"});
    ASSERT_EQ(r.status, 0) << r.screen;
    const std::string out2 = Read_File(dir / "rutile" / "rutile.out");
    ASSERT_TRUE(std::regex_search(out2, m, std::regex(" => Distance Restraints relations: *([0-9]+)"))) << out2;
    EXPECT_EQ(m[1].str(), "1");
}

// A run that stops leaves the complete listing of an earlier good run as it
// was, beside the solution files of that run; a job that does not exist
// leaves no listing.
TEST_F(CoolsearchRun, AStoppedRunKeepsTheListingOfTheEarlierGoodRun) {
    ASSERT_EQ(run({"rutile"}).status, 0);
    const std::string good = Read_File(dir / "rutile.out");
    ASSERT_NE(good.find("CPU-Time"), std::string::npos);
    const std::string sol = Read_File(dir / "rutile_sol.gni");

    write_job({{"HKL-OBS", "HKL-OBS missing.hkl"}});
    Program_Run r = run({"rutile"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.printed(" => The run stopped: no listing is written (rutile.out is left as it was)")) << r.screen;
    EXPECT_EQ(Read_File(dir / "rutile.out"), good);
    EXPECT_EQ(Read_File(dir / "rutile_sol.gni"), sol);

    const std::vector<std::string> before = files();
    r = run({"nosuch"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.printed(" File: nosuch.cif (or .gni) does'nt exist!")) << r.screen;
    EXPECT_FALSE(has("nosuch.out"));
    EXPECT_EQ(files(), before);
}

// An interrupt (SIGTERM, as SIGINT) during a long search ends the run with
// 128 + the signal and removes the files being written: the listing's
// temporary is gone and the earlier listing is as it was.
TEST_F(CoolsearchRun, AnInterruptLeavesNoTemporaryAndKeepsTheEarlierListing) {
    // Twenty million Monte Carlo cycles of constant steps at one
    // temperature: far longer than the waits below.
    write_job({{"ALGOR_T", "ALGOR_T  2  1  20000000  5  0.01"}});
    const std::string earlier = "an earlier complete listing\n";
    Write_File(dir / "rutile.out", earlier);
    const auto temporaries = [&] {
        int n = 0;
        for (const std::string& f : files()) n += f.rfind(".kestrel-", 0) == 0;
        return n;
    };
    std::vector<std::string> words = {exe, "rutile"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    // The listing is being written once its temporary exists (polled, at
    // most a minute, so that a program that never makes one fails the test
    // rather than hanging it).
    for (int i = 0; i < 60000 && temporaries() == 0; ++i) ::usleep(1000);
    EXPECT_GT(temporaries(), 0);
    // Past the few instructions between the temporary's creation and its
    // entry in the list of files to remove.
    ::usleep(200000);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(temporaries(), 0) << ::testing::PrintToString(files());
    EXPECT_EQ(Read_File(dir / "rutile.out"), earlier);
    EXPECT_FALSE(has("rutile_sol.gni"));
    EXPECT_NE(Read_File(dir / "stderr.txt").find(" => Stopped by a signal:"), std::string::npos);
}

// SIGINT with the screen going to a file (standard output and error in one,
// as "2>&1 | tee log" has them): the banner and the progress lines printed
// before the signal stay, each whole, and the stop follows on its own line.
TEST_F(CoolsearchRun, AnInterruptKeepsWhatWasPrinted) {
    // Ninety thousand temperatures of 400 cycles, a progress line each.
    write_job({{"TEMPARM", "TEMPARM  5.0  0.999  90000"}, {"ALGOR_T", "ALGOR_T  0  1  400  5  0.01"}});
    std::vector<std::string> words = {exe, "rutile"};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path screen_file = dir / "screen.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(rc, 0);
    // The search's progress reaches the file while it runs (polled, at most
    // a minute): three lines of it.
    const auto progress_lines = [&] {
        const std::string text = Read_File(screen_file);
        int n = 0;
        for (std::size_t at = text.find("\n => NT:"); at != std::string::npos; at = text.find("\n => NT:", at + 1)) ++n;
        return n;
    };
    for (int i = 0; i < 60000 && progress_lines() < 3; ++i) ::usleep(1000);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    const std::string screen = Read_File(screen_file);
    const std::size_t stop = screen.find("\n => Stopped by a signal:");
    ASSERT_NE(stop, std::string::npos) << screen;
    const std::string before = screen.substr(0, stop + 1);
    EXPECT_NE(before.find("C O O L S E A R C H"), std::string::npos) << before;
    EXPECT_GE(progress_lines(), 3) << before;
    // Every progress line kept is whole: it ends with the cost, a number.
    const std::regex whole(R"( => NT: *\d+ Temp: .*<Step>: .*>: +[-+0-9.Ee]+)");
    std::istringstream lines(before);
    std::string line;
    int checked = 0;
    while (std::getline(lines, line))
        if (line.rfind(" => NT:", 0) == 0) {
            ++checked;
            EXPECT_TRUE(std::regex_match(line, whole)) << "cut: " << line;
        }
    EXPECT_GE(checked, 3);
}

// ---- Job codes and the prompt -------------------------------------------------------------

TEST_F(CoolsearchRun, JobCodeRules) {
    // abc.gni gives the code abc.
    fs::rename(dir / "rutile.gni", dir / "abc.gni");
    Program_Run r = run({"abc.gni"});
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_TRUE(r.printed(" Results in File: abc.out"));
    EXPECT_TRUE(has("abc.out") && has("abc_sol.gni") && has("abc_gen.cif"));
    EXPECT_NE(Read_File(dir / "abc_gen.cif").find("\ndata_abc\n"), std::string::npos);

    // abc.GNI keeps its extension: the file looked for is abc.GNI.gni.
    r = run({"abc.GNI"});
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(r.printed(" File: abc.GNI.cif (or .gni) does'nt exist!")) << r.screen;
    EXPECT_TRUE(r.printed(Press_Enter));
    EXPECT_FALSE(r.printed(Normal_End));

    // The code given at the prompt; the wait at the end meets the end of input.
    fs::remove(dir / "abc.out");
    r = run({}, "abc.gni\n");
    ASSERT_EQ(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find(" => Code of the file xx.gni (give xx): "), std::string::npos);
    EXPECT_TRUE(has("abc.out"));

    // No answer (the end of input at once, or blanks): an immediate stop,
    // nothing written.
    for (const std::optional<std::string>& answer :
         {std::optional<std::string>(), std::optional<std::string>("   \n")}) {
        fs::remove(dir / "abc.out");
        r = run({}, answer);
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(r.printed(Press_Enter)) << r.screen;
        EXPECT_FALSE(has("abc.out"));
    }
}

TEST_F(CoolsearchRun, ASolutionFileThatCannotBeWrittenIsReportedAndFailsTheRun) {
    // A directory where the solution file should go: the run reports it and
    // ends with a failure status; the other results are written.
    fs::create_directory(dir / "rutile_sol.gni");
    const Program_Run r = run({"rutile"});
    EXPECT_NE(r.status, 0) << r.screen;
    EXPECT_NE(r.screen.find(" => The file rutile_sol.gni cannot be written: "), std::string::npos) << r.screen;
    EXPECT_TRUE(fs::is_directory(dir / "rutile_sol.gni"));
    EXPECT_TRUE(has("rutile_gen.cif"));
    EXPECT_TRUE(r.printed(Press_Enter));
}

// ---- The failure table ---------------------------------------------------------------------

// Every failure stops the run with its message, a failure status and no
// result file; the listing of the stopped run is not written, so that the
// complete listing of an earlier run stays as it was (and a job that does
// not exist leaves no listing of its own), and no temporary is left.
TEST_F(CoolsearchRun, FailureTable) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> changes;
        std::vector<std::string> args;
        std::vector<std::string> screen;  // in this order
        bool waits;                       // ends through Wait_Enter
        std::string observations = {};    // the observation file, when not the example's
    };
    // The vary line is line 14 of the example's job file.
    const std::string vary_line = " => Error in the refinement codes at line 14 of the file rutile.gni:";
    const std::vector<Case> cases = {
        {"no refinable parameter", {{"vary", ""}}, {"rutile"},
         {" Zero parameters for the vector state: PROVIDE a number > 0 for variable: NPAR"}, true},
        {"one cycle per temperature", {{"ALGOR_T", "ALGOR_T  0  1  1  0  0.01"}}, {"rutile"},
         {" Too small value for the number of MCcycles/Temp : PROVIDE a number > 1 for variable: NM_CYCL"}, true},
        {"one cycle per temperature, several configurations", {{"ALGOR_T", "ALGOR_T  0  4  1  0  0.01"}}, {"rutile"},
         {" Too small value for the number of MCcycles/Temp : PROVIDE a number > 1 for variable: NM_CYCL"}, true},
        {"31 configurations", {{"ALGOR_T", "ALGOR_T  0  31  40  5  0.01"}}, {"rutile"},
         {" => Error setting Simulated Annealing State Vector",
          " => Too many configurations! Simulated Anneling module limited to   30 configurations"},
         true},
        {"no SIM_ANN block", {{"SIM_ANN", "!SIM_ANN"}}, {"rutile"},
         {" => Error setting Simulated Annealing conditions", " => No Simulated Annealing conditions in input file"},
         true},
        // A second TEMPARM line that does not read (line 25, in place of
        // SEEDVAL) is named, and the conditions are refused.
        {"a later TEMPARM line that does not read", {{"SEEDVAL", "TEMPARM  3.0  0.5"}}, {"rutile"},
         {"  => The line 25 of the job does not read: TEMPARM  3.0  0.5",
          " => Error setting Simulated Annealing conditions",
          " => Unable to set Simulated Annealing conditions (Error in line: TemParM T_ini anneal num_temps num_therm)"},
         true},
        {"missing job file", {}, {"nojob"}, {" File: nojob.cif (or .gni) does'nt exist!"}, true},
        {"missing observation file", {{"HKL-OBS", "HKL-OBS missing.hkl"}}, {"rutile"},
         {" => No hkl-file (or wrong name!) has been provided!", " => Error reading observations"}, false},
        {"no HKL-OBS line", {{"HKL-OBS", ""}}, {"rutile"},
         {" => No hkl-file (or wrong name!) has been provided!", " => Error reading observations"}, false},
        {"F2 cost without an HKL-OBS line", {{"HKL-OBS", ""}, {"opti", "opti f2obs-f2cal"}}, {"rutile"},
         {" => No hkl-file (or wrong name!) has been provided!", " => Error reading observations"}, false},
        {"missing restraint file",
         {{"opti", "opti fobs-fcal dis-restr"}, {"", "RESTR_FILE no_such_file.txt"}},
         {"rutile"},
         {" => The restraint file cannot be opened: Cannot open file \"no_such_file.txt\": the file does not exist"},
         true},
        {"a text line among the reflections", {}, {"rutile"},
         {" => Error reading observations", "  Error reading the observation at line 11 of the file: rutile.hkl"},
         false, observations_with_line(11, "   2   2   0   six  0.0664")},
        {"a reflection of F nan", {}, {"rutile"},
         {" => Error reading observations", "  Error reading the observation at line 11 of the file: rutile.hkl"},
         false, observations_with_line(11, "   2   2   0   nan  0.0664")},
        // A doubled point is a typing fault, not the Biso 0.255.
        {"a Biso with a doubled point", {{"ATOM Ti1", "ATOM Ti1 Ti 0.00000 0.00000 0.00000 0.25.5"}}, {"rutile"},
         {"rutile.gni: Error reading the Biso '0.25.5' of atom:Ti1 (line 10)"}, true},
        {"reversed bounds", {{"vary", "vary xyz O1 0.5 0.0 0.05"}}, {"rutile"},
         {vary_line, "The low bound is above the high bound in: O1 0.5 0.0 0.05"}, true},
        {"bounds nan and inf", {{"vary", "vary xyz O1 nan inf 0.05"}}, {"rutile"},
         {vary_line, "A bound or step is not a finite number in: O1 nan inf 0.05"}, true},
        {"a bound beyond single precision", {{"vary", "vary xyz O1 0.0 1e39 0.05"}}, {"rutile"},
         {vary_line, "A bound or step is not a finite number in: O1 0.0 1e39 0.05"}, true},
        {"a step beyond single precision", {{"vary", "vary xyz O1 0.0 0.5 -1e40"}}, {"rutile"},
         {vary_line, "A bound or step is not a finite number in: O1 0.0 0.5 -1e40"}, true},
        {"an unknown label", {{"vary", "vary xyz O9 0.0 0.5 0.05"}}, {"rutile"},
         {vary_line, " Atom label not found for O9 0.0 0.5 0.05"}, true},
        // Appended before SIM_ANN, the line becomes line 21.
        {"a restraint of an unknown atom, a good line after it",
         {{"opti", "opti fobs-fcal dis-restr"}, {"", "dfix 1.98 0.02 Ti1 O9"}, {"", "fix B_Ti1"}},
         {"rutile"},
         {" => Error in the refinement codes at line 21 of the file rutile.gni:",
          "  Some atom names in1.98 0.02 Ti1 O9 not found in the asymmetric unit"},
         true},
        // A misspelt cost name selects no cost: the word is named, and the
        // run stops instead of annealing a cost of 0 (the opti line is line
        // 18 of the example).
        {"a misspelt cost name", {{"opti", "opti fobs-fcl"}}, {"rutile"},
         {"  => Warning: the word \"fobs-fcl\" of the cost line at line 18 is neither a number nor a cost name",
          " Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
         true},
        {"no cost line", {{"opti", ""}}, {"rutile"},
         {" Fatal Error: no cost function is selected => the job needs a cost line (opti) naming at least one cost"},
         true},
        {"an empty range", {{"vary", "vary xyz O1 0.3 0.3 0.05"}}, {"rutile"},
         {" Fatal Error: the parameter X_O1 has an empty range (from 0.30000 to 0.30000) => the search cannot move it"},
         true},
        {"no bounds", {{"vary", "vary xyz O1"}}, {"rutile"},
         {" Fatal Error: the parameter X_O1 has an empty range (from 0.00000 to 0.00000) => the search cannot move it"},
         true},
        {"a zero step with constant steps",
         {{"vary", "vary xyz O1 0.0 0.5 0.0"}, {"ALGOR_T", "ALGOR_T  2  1  40  5  0.01"}},
         {"rutile"},
         {" Fatal Error: the parameter X_O1 has a step of 0 => the search cannot move it"},
         true},
    };
    const std::string earlier = "an earlier complete listing\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_job(c.changes);
        Write_File(dir / "rutile.hkl",
                   c.observations.empty() ? Read_File(example_dir / "rutile.hkl") : c.observations);
        for (const auto& f : files())
            if (f != "rutile.gni" && f != "rutile.hkl") fs::remove(dir / f);
        Write_File(dir / "rutile.out", earlier);
        const Program_Run r = run(c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_TRUE(r.printed_in_order(c.screen)) << r.screen;
        EXPECT_FALSE(r.printed(Normal_End)) << r.screen;
        EXPECT_FALSE(r.printed(" Results in File: rutile.out"));
        EXPECT_EQ(r.printed(Press_Enter), c.waits) << r.screen;
        // Nothing of a solution is written after a failure, the earlier
        // listing is kept, and no other file (a listing of the stopped run, a
        // temporary) is left.
        EXPECT_EQ(files(), (std::vector<std::string>{"rutile.gni", "rutile.hkl", "rutile.out"}));
        EXPECT_EQ(Read_File(dir / "rutile.out"), earlier);
    }
}

// Observations that are all zero would divide every observation cost by a
// zero sum: refused by the cost set-up's divisor check before the annealing.
TEST_F(CoolsearchRun, ObservationsOfZeroSumAreRefusedBeforeTheAnnealing) {
    Write_File(dir / "zero.hkl", "1 1 0 0.0 0.0\n1 0 1 0.0 0.0\n2 0 0 0.0 0.0\n");
    write_job({{"HKL-OBS", "HKL-OBS zero.hkl"}});
    const Program_Run r = run({"rutile"});
    EXPECT_NE(r.status, 0);
    EXPECT_FALSE(r.printed(Normal_End)) << r.screen;
    EXPECT_TRUE(r.printed(Press_Enter));
    EXPECT_FALSE(has("rutile_sol.gni"));
    EXPECT_FALSE(has("rutile_gen.cif"));
    EXPECT_EQ(Read_File(dir / "rutile.out").find("SIMULATED ANNEALING CONDITIONS"), std::string::npos);
}

// ---- The run state after a run (in this process) -------------------------------------------

// BVS_RESTR flags the atoms the bond-valence sums leave out (a value above
// 0.01 in the fifth free variable). The cost set-up has copied the atoms
// into the bond-valence configuration before the line is read, and the
// costs read the configuration: the flags must reach it too.
TEST(CoolsearchRunState, BvsRestrValuesReachTheBondValenceConfiguration) {
    std::string name = (fs::temp_directory_path() / "kestrel_coolsearch_state_XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    const fs::path dir = name, old_dir = fs::current_path();
    Write_File(dir / "bv.gni",
               "Title rutile with bond-valence sums\n"
               "CELL 4.594 4.594 2.959 90 90 90\n"
               "SPGR P 42/m n m\n"
               "! label species x y z Biso occupancy moment charge\n"
               "ATOM Ti1 Ti 0.0 0.0 0.0 0.5 0.125 0.0 4.0\n"
               "ATOM O1 O 0.3048 0.3048 0.0 0.5 0.25 0.0 -2.0\n"
               "vary xyz O1 0.28 0.32 0.01\n"
               "opti bond-valence\n"
               "   BVS_RESTR 1 0   ! Ti1 left out\n"
               "SIM_ANN\n"
               "TEMPARM 1.0 0.9 2\n"
               "ALGOR_T 0 1 4 1 0.01\n"
               "SEEDVAL 5\n");
    fs::current_path(dir);
    // Wait_Enter reads the end of input at once.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    const std::vector<std::string> args = {"bv"};
    const int status = kestrel::coolsearch::Run_Coolsearch(args);
    fs::current_path(old_dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
    ASSERT_EQ(status, 0);
    using kestrel::coolsearch::cost_setup;
    using kestrel::coolsearch::driver_state;
    EXPECT_EQ(driver_state().bvs_flags, (std::vector<int>{1, 0}));
    ASSERT_EQ(driver_state().atoms.Atoms.size(), 2u);
    EXPECT_EQ(driver_state().atoms.Atoms[0].Free_Values[4], 1.0f);
    EXPECT_EQ(driver_state().atoms.Atoms[1].Free_Values[4], 0.0f);
    ASSERT_EQ(cost_setup().bv_config.Atoms.size(), 2u);
    EXPECT_EQ(cost_setup().bv_config.Atoms[0].Free_Values[4], 1.0f);
    EXPECT_EQ(cost_setup().bv_config.Atoms[1].Free_Values[4], 0.0f);
}

// ---- The golden listing ----------------------------------------------------------------------

// The listing of the seeded example, CPU-time values masked, against
// tests/data/golden/driver_rutile.out. COOLSEARCH_WRITE_GOLDEN=1 writes the
// file from this run instead (once the program is complete; then read it
// through against the job before committing it).
TEST_F(CoolsearchRun, GoldenListingOfTheSeededExample) {
    const fs::path golden = golden_dir / "driver_rutile.out";
    const bool write = std::getenv("COOLSEARCH_WRITE_GOLDEN") != nullptr;
    if (!write && !fs::exists(golden)) GTEST_SKIP() << "no golden listing " << golden << " yet";
    ASSERT_EQ(run({"rutile"}).status, 0);
    const std::string listing = masked_cpu_lines(Read_File(dir / "rutile.out"));
    if (write) {
        fs::create_directories(golden_dir);
        Write_File(golden, listing);
        GTEST_SKIP() << "golden listing written to " << golden;
    }
    EXPECT_EQ(listing, Read_File(golden));
}

}  // namespace
