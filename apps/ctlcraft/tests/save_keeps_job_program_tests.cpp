// SPDX-License-Identifier: GPL-3.0-or-later
// A Save in the editor keeps the job the refinement program reads: for
// every kind of control file the editor opens (the bundled examples, the
// editor's fixtures, the engine's refine fixtures, bisectix06's export with
// parameters ticked, in its one-pattern and its multi-pattern layout, the
// silicon job with a VARY line it does not apply without automatic
// numbering), kesref's own list of the parameters it varies (numbers and
// names, from the listing it writes before the cycles) is the same before
// and after one Save, and a second Save gives the first one's bytes. A
// parameter ticked in a dialog of a job without automatic numbering is
// varied after the Save, with the others. The profile-matching export, on
// a silicon pattern simulated over its wavelengths and range, runs to the
// end before and after the Save with the same agreement factors. A
// pattern calculation without data file runs before and after the Save and
// on kesref's own rewrite. The editor and kesref are the real programs, run
// as a user runs them.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "shell_test_support.hpp"

namespace {

using namespace kestrel::ctlcraft::test;

const fs::path Fixtures = CTLCRAFT_DATA;
const fs::path Examples = Fixtures / "../../../../examples";
const fs::path Refine = KESTREL_REFINE_FIXTURES;
const fs::path Export = Fixtures / "../../../bisectix06/tests/data/golden/export_theta/silicon_theta_1.pcr";

// What kesref makes of a job: the lines " n name" of the parameters it
// varies, from the block of its listing written before the cycles.
struct Reading {
    std::vector<std::string> parameters;
    bool listed = false;  // the listing has the block (or the run went past it)
    std::string screen;
    bool ended = false;   // the run ended normally (status 0, its own listing)
    std::string rwp;      // the listing's lines of Rp, Rwp, Re and Chi2
};

Reading kesref_reading(const fs::path& dir, const std::string& stem, const std::vector<std::string>& args) {
    std::string cmd = "cd '" + dir.string() + "' && '" KESREF_EXE "' " + stem;
    for (const std::string& a : args) cmd += " " + a;
    cmd += " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    Reading r;
    r.screen = read_all(dir / "screen.txt");
    if (!WIFEXITED(raw)) return r;
    // A run that stopped (a singular matrix on flat data) leaves its
    // listing as <stem>_failed.out.
    const fs::path failed = dir / (stem + "_failed.out");
    r.ended = WEXITSTATUS(raw) == 0 && !fs::exists(failed) && fs::exists(dir / (stem + ".out"));
    std::istringstream in(read_all(fs::exists(failed) ? failed : dir / (stem + ".out")));
    bool block = false;
    for (std::string l; std::getline(in, l);) {
        if (l.find("Rwp") != std::string::npos) r.rwp += l + "\n";
        if (l.find("End of preliminary calculations") != std::string::npos ||
            l.find("PARAMETERS TO BE VARIED") != std::string::npos) {
            r.listed = true;
            block = true;
            continue;
        }
        if (!block) continue;
        const std::size_t number = l.find("->  Parameter number");
        const std::size_t name = l.find("-> Symbolic Name:");
        if (number == std::string::npos || name == std::string::npos) continue;
        std::string n = l.substr(number + 20, name - number - 20);
        std::string s = l.substr(name + 17, 21);
        auto trim = [](std::string& t) {
            t.erase(0, t.find_first_not_of(' '));
            t.erase(t.find_last_not_of(' ') + 1);
        };
        trim(n);
        trim(s);
        r.parameters.push_back(n + " " + s);
    }
    // A run whose listing has no block at all ended before its set-up was
    // done; the screen says why.
    if (r.screen.find("End of preliminary calculations") != std::string::npos) r.listed = true;
    return r;
}

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += x + "\n";
    return s;
}

void replace_once(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A flat pattern (100 counts, sigma 10) in the free X, Y, sigma layout
// (Ins 10: six comment lines, then the points).
std::string flat_xy_sigma(double first, double step, double last) {
    std::string t = "flat pattern\n!\n!\n!\n!\nx y sigma\n";
    const int n = static_cast<int>((last - first) / step + 0.5);
    for (int i = 0; i <= n; ++i) {
        std::ostringstream o;
        o.precision(8);
        o << first + i * step << " 100.0 10.0\n";
        t += o.str();
    }
    return t;
}

// The export with the zero, U, V, W and the cell length a ticked (codes
// 1.0, numbered by kesref's automatic numbering), the cubic cell's b and c
// tied to a by kesref.
std::string export_ticked(bool multi_pattern) {
    std::string t = read_all(Export);
    replace_once(t, "!  Zero   Code   Sycos    Code   Sysin    Code  Lambda     Code\n  0.0000    0.0000",
                 "!  Zero   Code   Sycos    Code   Sysin    Code  Lambda     Code\n  0.0000    1.0000");
    replace_once(t, "   0.00    0.00    0.00      0.00      0.00      0.00      0.00",
                 "   1.00    1.00    1.00      0.00      0.00      0.00      0.00");
    replace_once(t, "       0.00       0.00       0.00       0.00       0.00       0.00\n!  Pref1",
                 "       1.00       0.00       0.00       0.00       0.00       0.00\n!  Pref1");
    // A title that does not begin with COMM: the editor writes the job in
    // the multi-pattern layout.
    if (multi_pattern) replace_once(t, "COMM WBisectix04", "WBisectix04");
    return t;
}

struct Row {
    std::string name;
    std::string stem;  // the control file's name in the scratch folder
    std::function<std::string()> text;
    // Files copied beside the control file (their names kept), or made there.
    std::vector<fs::path> copies;
    std::vector<std::pair<std::string, std::string>> made;
    // kesref's arguments after the code.
    std::vector<std::string> args;
    // The dialogs' script before the Save; empty: an unedited Save.
    std::vector<std::string> edits;
    // The parameter the edits add to kesref's list ("number name"); empty:
    // the list stays as it was.
    std::string added;
    // The job refines real data: kesref runs to the end before and after
    // the Save, with the same agreement factors in every cycle.
    bool runs = false;
    // The names of the parameters the edits take out of kesref's list: the
    // others stay, numbered from 1 without a gap.
    std::vector<std::string> removed = {};
    // kesref varies nothing before the edits.
    bool none_before = false;
    // The first Save says that it closed up the numbers of a job without
    // automatic numbering (no other Save says so).
    bool closes_up = false;
    // A pattern calculation, which varies nothing: kesref runs to the end
    // before and after the Save, and again on its own rewrite of the file.
    bool calculation = false;
};

std::function<std::string()> file(const fs::path& p) {
    return [p] { return read_all(p); };
}

// The data and resolution files of a refine fixture: its stem with any
// extension but ".pcr".
std::vector<fs::path> beside(const fs::path& pcr) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(pcr.parent_path())) {
        const std::string n = e.path().filename().string();
        if (n.rfind(pcr.stem().string() + ".", 0) == 0 && e.path().extension() != ".pcr") out.push_back(e.path());
    }
    return out;
}

std::vector<Row> rows() {
    std::vector<Row> r;
    r.push_back({"bundled_pbso4", "pbso4", file(Examples / "kesref/pbso4.pcr"), {Examples / "kesref/pbso4.dat"}, {}, {}, {}, {}});
    // The editor's fixtures: one pattern of X, Y, sigma points named after
    // the control file, given flat.
    for (const char* f : {"kcl", "constraints", "helical", "magnetic_basis", "magnetic_moments", "moments_jbt10",
                          "moments_jbt15", "rigid_blocks", "symmetry_modes"})
        r.push_back({std::string("fixture_") + f, f, file(Fixtures / (std::string(f) + ".pcr")), {},
                     {{std::string(f) + ".dat", flat_xy_sigma(10.0, 0.1, 150.0)}}, {}, {}, {}});
    for (const char* f : {"silicon", "silicon_xray", "pbso4", "mixture", "fe_afm", "nacl_tch", "batio3_modes",
                          "molecule", "silicon_tof", "silicon_tof_irf", "catio3_sx"}) {
        const fs::path pcr = Refine / (std::string(f) + ".pcr");
        r.push_back({std::string("refine_") + f, f, file(pcr), beside(pcr), {}, {}, {}, {}});
    }
    // The silicon job read without automatic numbering, with a VARY line
    // after its wavelength line: kesref does not apply it, nor does the
    // saved job.
    r.push_back({"silicon_vary_sycos", "silicon",
                 [] {
                     std::string t = read_all(Refine / "silicon.pcr");
                     replace_once(t, " 1.500000 1.500000  0.00000   80.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000\n",
                                  " 1.500000 1.500000  0.00000   80.000  8.0000  0.0000  0.0000    0.00    0.0000  0.0000\n"
                                  "VARY sycos\n");
                     return t;
                 },
                 {Refine / "silicon.dat"}, {}, {}, {}, {}});
    // The same job with the displacement (SyCos) ticked in the instrumental
    // dialog: it is varied, as parameter 12, after the 11 of the file.
    r.push_back({"silicon_sycos_ticked", "silicon", file(Refine / "silicon.pcr"), {Refine / "silicon.dat"}, {}, {},
                 {"button 1030", "button 1127", "cell 1415 1 4 1", "button 1", "button 1"}, "12 SyCos_pat1"});
    // A rigid block's angle of 100 degrees or more (THETA 176.237 in F9.5)
    // stays a word of its own after the field before it.
    r.push_back({"rigid_block_angle_176", "rigid_blocks",
                 [] {
                     std::string t = read_all(Fixtures / "rigid_blocks.pcr");
                     replace_once(t, " 1.00000 10.00000 20.00000", " 1.00000 176.23700 20.00000");
                     return t;
                 },
                 {}, {{"rigid_blocks.dat", flat_xy_sigma(10.0, 0.1, 150.0)}}, {}, {}, {}});
    // Edits of jobs without automatic numbering. Silicon with every code 0
    // and 0 refined parameters (kesref varies nothing), SyCos ticked: it is
    // varied, as parameter 1.
    r.push_back({"silicon_count_0_sycos_ticked", "silicon",
                 [] {
                     std::string t = read_all(Refine / "silicon.pcr");
                     for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                              {"  11    !Number", "   0    !Number"},
                              {"0.010000  11.00", "0.010000   0.00"},
                              {"    21.00    31.00    41.00    51.00", "     0.00     0.00     0.00     0.00"},
                              {"   111.00     0.00\n", "     0.00     0.00\n"},
                              {"      61.00     0.00", "       0.00     0.00"},
                              {"      71.00    81.00    91.00", "       0.00     0.00     0.00"},
                              {"     101.00   101.00   101.00", "       0.00     0.00     0.00"}})
                         replace_once(t, from, to);
                     return t;
                 },
                 {Refine / "silicon.dat"}, {}, {},
                 {"button 1030", "button 1127", "cell 1415 1 4 1", "button 1", "button 1"}, "1 SyCos_pat1", false,
                 {}, true});
    // Cubic silicon's a unticked (a, b and c coded 101): b and c follow a
    // off the list, and the parameter after the cell takes its number.
    r.push_back({"silicon_cell_a_unticked", "silicon", file(Refine / "silicon.pcr"), {Refine / "silicon.dat"}, {},
                 {}, {"button 1030", "button 1271", "cell 1378 1 2 0", "button 1", "button 1"}, "", false,
                 {"Cell_A_ph1_pat1"}, false, true});
    // PbSO4 switched to profile matching (Jbt 2): kesref fixes the phase's
    // scale and varies no atom parameter of it; the others stay.
    r.push_back({"pbso4_profile_matching", "pbso4", file(Examples / "kesref/pbso4.pcr"),
                 {Examples / "kesref/pbso4.dat"}, {}, {}, {"button 1005", "choose 1270 4", "button 1"}, "", false,
                 {"Scale_ph1_pat1", "X_Pb_ph1", "Z_Pb_ph1", "Biso_Pb_ph1", "X_S_ph1", "Z_S_ph1", "X_O3_ph1", "Y_O3_ph1",
                  "Z_O3_ph1"},
                 false, true});
    // The export on its simulated pattern (silicon, Cu K-alpha1 and 2, the
    // export's range and step; tools/engine/refine_sim/refine_sim.py theta).
    for (const bool multi : {false, true})
        r.push_back({multi ? "export_multi_pattern" : "export_one_pattern", "silicon_theta_1",
                     [multi] { return export_ticked(multi); }, {Fixtures / "silicon_theta_1.dat"}, {}, {}, {}, {},
                     true});
    // A pattern calculation, which reads no data file: the Save (and
    // kesref's own rewrite) name one in the multi-pattern layout, which
    // must not stop the job for the file's absence.
    r.push_back({"calculated_xray_calc", "xray_calc", file(Refine / "../setup/xray_calc.pcr"), {}, {}, {}, {}, {}, false,
                 {}, false, false, true});
    return r;
}

// The row's name in gtest's messages.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class SaveKeepsJob : public ::testing::TestWithParam<Row> {};

TEST_P(SaveKeepsJob, KesrefReadsTheSameJobAndASecondSaveTheSameBytes) {
    const Row& row = GetParam();
    Scratch s("save_keeps_" + row.name);
    const fs::path job = s / "job";
    fs::create_directories(job);
    const std::string pcr = row.stem + ".pcr";
    std::ofstream(job / pcr, std::ios::binary) << row.text();
    for (const fs::path& c : row.copies) fs::copy_file(c, job / c.filename());
    for (const auto& [name, text] : row.made) std::ofstream(job / name) << text;

    // kesref on the file as it is (in a copy: kesref rewrites it).
    fs::copy(job, s / "before", fs::copy_options::recursive);
    const Reading before = kesref_reading(s / "before", row.stem, row.args);
    ASSERT_TRUE(before.listed) << before.screen;
    if (row.calculation) {
        EXPECT_TRUE(before.ended) << before.screen;
        const Reading again = kesref_reading(s / "before", row.stem, row.args);
        EXPECT_TRUE(again.ended) << again.screen << "\n" << read_all(s / "before" / pcr);
        EXPECT_EQ(again.rwp, before.rwp);
    } else {
        ASSERT_EQ(before.parameters.empty(), row.none_before) << before.screen;
    }

    std::vector<std::string> script = row.edits;
    script.insert(script.end(), {"menu 40008", "close 0"});
    const Program_Run first = run_editor(s, job, {pcr}, script);
    ASSERT_EQ(first.status, 0) << first.errors;
    const std::string once = read_all(job / pcr);
    const auto closed_up = [](const Program_Run& run) {
        for (const std::string& b : run.boxes())
            if (b.find("had gaps: the save in") != std::string::npos) return true;
        return false;
    };
    EXPECT_EQ(closed_up(first), row.closes_up) << joined(first.boxes());

    fs::copy(job, s / "after", fs::copy_options::recursive);
    const Reading after = kesref_reading(s / "after", row.stem, row.args);
    ASSERT_TRUE(after.listed) << after.screen << "\n" << once;
    EXPECT_EQ(after.screen.find("Hole in the matrix"), std::string::npos) << after.screen << "\n" << once;
    std::vector<std::string> expected = before.parameters;
    if (!row.added.empty()) expected.push_back(row.added);
    if (row.removed.empty()) {
        EXPECT_EQ(joined(after.parameters), joined(expected)) << once;
    } else {
        // The names that stay, in any order: the numbers closed up give
        // the last one's number to a gap.
        auto names = [](const std::vector<std::string>& list, const std::vector<std::string>& without) {
            std::vector<std::string> n;
            for (const std::string& p : list) {
                const std::string name = p.substr(p.find(' ') + 1);
                if (std::find(without.begin(), without.end(), name) == without.end()) n.push_back(name);
            }
            std::sort(n.begin(), n.end());
            return n;
        };
        EXPECT_EQ(joined(names(after.parameters, {})), joined(names(expected, row.removed))) << joined(after.parameters) << once;
        EXPECT_EQ(after.parameters.size() + row.removed.size(), expected.size()) << joined(after.parameters);
    }
    if (row.runs || row.calculation) {
        EXPECT_TRUE(before.ended) << before.screen;
        EXPECT_TRUE(after.ended) << after.screen << "\n" << once;
        // A calculation has no agreement factors to compare.
        if (row.runs) EXPECT_NE(before.rwp, "");
        EXPECT_EQ(after.rwp, before.rwp) << once;
    }

    const Program_Run second = run_editor(s, job, {pcr}, {"menu 40008", "close 0"});
    ASSERT_EQ(second.status, 0) << second.errors;
    EXPECT_EQ(read_all(job / pcr), once);
    EXPECT_FALSE(closed_up(second)) << joined(second.boxes());
}

INSTANTIATE_TEST_SUITE_P(Jobs, SaveKeepsJob, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& i) { return i.param.name; });

// The listing's line that begins with text, or "".
std::string listing_line(const std::string& listing, const std::string& text) {
    const std::size_t at = listing.find("\n" + text);
    return at == std::string::npos ? std::string() : listing.substr(at + 1, listing.find('\n', at + 1) - at - 1);
}

// The export with its scale ticked as well, with automatic numbering: kesref
// fixes the scale of the profile-matching phase and fits the other five
// (zero, U, V and W, and a, which b and c follow in the cubic cell). Its
// listing's header gives those five, as its list of parameters does, and the
// editor's Save writes the count 5 (the scale's code kept as ticked).
TEST(SaveKeepsJobCount, TheScaleOfAProfileMatchingPhaseIsNotCounted) {
    Scratch s("save_count_profile_matching");
    const fs::path job = s / "job";
    fs::create_directories(job);
    std::string text = export_ticked(false);
    replace_once(text, " 0.10000E-03  0.25   0.0000   0.0000   0.0000   0.0000       0\n     0.00000",
                 " 0.10000E-03  0.25   0.0000   0.0000   0.0000   0.0000       0\n     1.00000");
    std::ofstream(job / "silicon_theta_1.pcr", std::ios::binary) << text;
    fs::copy_file(Fixtures / "silicon_theta_1.dat", job / "silicon_theta_1.dat");
    fs::copy(job, s / "run", fs::copy_options::recursive);
    const Reading run = kesref_reading(s / "run", "silicon_theta_1", {});
    ASSERT_TRUE(run.listed) << run.screen;
    EXPECT_NE(run.screen.find("Scale factor fixed for phase:"), std::string::npos) << run.screen;
    EXPECT_EQ(run.parameters.size(), 5u) << joined(run.parameters);
    const std::string listing = read_all(s / "run/silicon_theta_1.out");
    EXPECT_EQ(listing_line(listing, " => Number of Least-Squares parameters varied:"),
              " => Number of Least-Squares parameters varied:     5");

    const Program_Run save = run_editor(s, job, {"silicon_theta_1.pcr"}, {"menu 40008", "close 0"});
    ASSERT_EQ(save.status, 0) << save.errors;
    const std::string saved = read_all(job / "silicon_theta_1.pcr");
    EXPECT_NE(saved.find("\n       5    !Number of refined parameters"), std::string::npos) << saved;
    // The scale's code line (after the line of the scale's values) keeps a
    // code: the scale stays ticked.
    const std::size_t values = saved.find('\n', saved.find("Strain-Model\n") + 13);
    ASSERT_NE(values, std::string::npos);
    EXPECT_NE(std::stod(saved.substr(values + 1, 12)), 0.0) << saved;
}

}  // namespace

namespace {

// The silicon job without automatic numbering, its codes numbered 1 to 11,
// with the count 13 written for 11: kesref refuses it (parameter 12 is a
// hole in its matrix). The editor's Save writes 11, the count the codes
// give, and says so in the box of the numbering; kesref then varies the 11.
TEST(SaveKeepsJobCount, ACountAboveTheHighestNumberIsWrittenAsTheCodesGiveAndSaid) {
    Scratch s("save_count_above");
    const fs::path job = s / "job";
    fs::create_directories(job);
    std::string text = read_all(Refine / "silicon.pcr");
    replace_once(text, "  11    !Number", "  13    !Number");
    std::ofstream(job / "silicon.pcr", std::ios::binary) << text;
    for (const fs::path& c : beside(Refine / "silicon.pcr")) fs::copy_file(c, job / c.filename());
    fs::copy(job, s / "before", fs::copy_options::recursive);
    const Reading before = kesref_reading(s / "before", "silicon", {});
    EXPECT_FALSE(before.ended);
    EXPECT_NE(before.screen.find("Hole in the matrix"), std::string::npos) << before.screen;

    const Program_Run save = run_editor(s, job, {"silicon.pcr"}, {"menu 40008", "close 0"});
    ASSERT_EQ(save.status, 0) << save.errors;
    EXPECT_EQ(save.boxes(), std::vector<std::string>{
                                "The job has no automatic numbering (Aut 0).\\nIts number of refined parameters, 13, "
                                "was above the highest parameter number its codes carry (the refinement refuses such "
                                "a job: a hole in the matrix): the save in silicon.pcr writes the number 11."});
    const std::string saved = read_all(job / "silicon.pcr");
    EXPECT_NE(saved.find("\n      11    !Number of refined parameters"), std::string::npos) << saved;
    const Reading after = kesref_reading(job, "silicon", {});
    EXPECT_EQ(after.screen.find("Hole in the matrix"), std::string::npos) << after.screen;
    EXPECT_EQ(after.parameters.size(), 11u) << joined(after.parameters);

}

}  // namespace
