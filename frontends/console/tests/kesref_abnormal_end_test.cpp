// SPDX-License-Identifier: GPL-3.0-or-later
// kesref's exit status when the least-squares cycles end abnormally: a
// refinement that diverges or meets a singular normal matrix stops without
// its final outputs and must not report success. The jobs are the simulated
// fixtures of engine/tests/data/refine (tools/engine/refine_sim/refine_sim.py)
// made to fail as users make them fail: a parameter that moves nothing, and
// relaxation factors far above 1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "console_fixture.hpp"

namespace kestrel::console::test {
namespace {

struct Outcome {
    int status = -1;
    std::string screen;
};

// kesref on si.pcr and si_data.dat in dir (or the arguments given),
// standard input empty.
Outcome run_kesref(const kestrel::testing::Scratch_Dir& dir, const std::string& args = "si si_data") {
    write_file(dir.file("kestrel.dim"), "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    write_file(dir.file("stdin.txt"), "");
    const std::string cmd =
        "cd '" + dir.path().string() + "' && '" KESREF_EXE "' " + args + " < stdin.txt > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    Outcome o;
    if (WIFEXITED(raw)) o.status = WEXITSTATUS(raw);
    for (const std::string& l : read_lines(dir.file("screen.txt"))) o.screen += l + "\n";
    return o;
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

std::string fixture_text(const std::string& name) {
    std::string s;
    for (const std::string& l : read_lines((fs::path(KESTREL_REFINE_FIXTURES) / name).string())) s += l + "\n";
    return s;
}

// The silicon job (pseudo-Voigt, Npr 5) with its Y refined as parameter 12:
// the pseudo-Voigt's mixing does not use Y, so the parameter moves nothing
// and its row of the normal matrix is zero.
TEST(Kesref_Abnormal_End, SingularMatrixExitsNonZero) {
    kestrel::testing::Scratch_Dir dir("kesref_singular");
    std::string pcr = fixture_text("silicon.pcr");
    pcr = replaced(pcr, "  11    !Number of refined parameters", "  12    !Number of refined parameters");
    pcr = replaced(pcr, "      71.00    81.00    91.00     0.00     0.00     0.00     0.00",
                   "      71.00    81.00    91.00     0.00   121.00     0.00     0.00");
    write_file(dir.file("si.pcr"), pcr);
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_NE(o.screen.find("Singular Matrix!!"), std::string::npos) << o.screen;
    EXPECT_EQ(o.status, 1) << o.screen;
}

// The silicon job with relaxation factors of 20: every cycle moves its
// parameters 20 times the least-squares step, the chi-square grows by orders
// of magnitude and the cycles stop at the strong-divergence test.
TEST(Kesref_Abnormal_End, DivergenceExitsNonZero) {
    kestrel::testing::Scratch_Dir dir("kesref_divergence");
    write_file(dir.file("si.pcr"), replaced(fixture_text("silicon.pcr"), "\n 20  0.01  1.00  1.00  1.00  1.00",
                                            "\n 20  0.01 20.00 20.00 20.00 20.00"));
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_NE(o.screen.find("Unrecoverable divergence!!"), std::string::npos) << o.screen;
    EXPECT_EQ(o.status, 1) << o.screen;
}

// The job that refines normally exits 0 (the same directory layout).
TEST(Kesref_Abnormal_End, NormalEndExitsZero) {
    kestrel::testing::Scratch_Dir dir("kesref_normal");
    write_file(dir.file("si.pcr"), fixture_text("silicon.pcr"));
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
    const Outcome o = run_kesref(dir);
    EXPECT_EQ(o.status, 0) << o.screen;
}

// A series of two silicon patterns: with relaxation factors of 20 both jobs
// diverge, the series still runs both files and the program exits 1 with
// the count of failed jobs as its last line; with the normal factors it
// ends normally with status 0.
TEST(Kesref_Abnormal_End, SeriesWithDivergedJobsExitsNonZero) {
    struct Case {
        const char* relaxation;
        int status;
        const char* last_line;
    };
    const Case cases[] = {
        {"20.00", 1, " => Abnormal end: 2 jobs of the series failed...Details in si.log file"},
        {" 1.00", 0, " => Normal end...Details in si.log file"},
    };
    for (const Case& c : cases) {
        kestrel::testing::Scratch_Dir dir("kesref_series");
        const std::string r = c.relaxation;
        write_file(dir.file("si.pcr"), replaced(fixture_text("silicon.pcr"), "\n 20  0.01  1.00  1.00  1.00  1.00",
                                                "\n 20  0.01 " + r + " " + r + " " + r + " " + r));
        for (int k = 1; k <= 2; ++k)
            fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / ("silicon_series" + std::to_string(k) + ".dat"),
                          dir.path() / ("si_data" + std::to_string(k) + ".dat"));
        const Outcome o = run_kesref(dir, "seq si si_data 1 2 nnnnnn");
        EXPECT_EQ(o.status, c.status) << o.screen;
        EXPECT_NE(o.screen.find("## Kestrel processing si_data2.dat"), std::string::npos) << o.screen;
        EXPECT_NE(o.screen.find(c.last_line), std::string::npos) << o.screen;
        const bool failing = c.status != 0;
        EXPECT_EQ(o.screen.find("## Kestrel: the job on si_data1.dat failed") != std::string::npos, failing);
    }
}

// The files of a directory with their contents, but the test's own
// (standard input and screen).
std::map<std::string, std::string> files_of(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name == "stdin.txt" || name == "screen.txt") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[name] = text.str();
    }
    return files;
}

std::string text_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// After a complete run, a run whose cycles stop (a singular matrix, a
// divergence) exits 1 and leaves every file of the complete run as it was
// (the listing, the summary, the profile and scene files, the control file);
// its own listing and summary go to si_failed.out and si_failed.sum, and the
// listing says why the job stopped.
TEST(Kesref_Abnormal_End, StoppedJobLeavesTheEarlierFilesAsTheyWere) {
    const std::string good = fixture_text("silicon.pcr");
    std::string singular = replaced(good, "  11    !Number of refined parameters", "  12    !Number of refined parameters");
    singular = replaced(singular, "      71.00    81.00    91.00     0.00     0.00     0.00     0.00",
                        "      71.00    81.00    91.00     0.00   121.00     0.00     0.00");
    const std::string diverging =
        replaced(good, "\n 20  0.01  1.00  1.00  1.00  1.00", "\n 20  0.01 20.00 20.00 20.00 20.00");
    const struct {
        const char* what;
        std::string pcr;
        const char* said;
    } cases[] = {{"singular matrix", singular, "Singular matrix!!"}, {"divergence", diverging, "origin of divergence"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kestrel::testing::Scratch_Dir dir("kesref_stopped_keeps");
        write_file(dir.file("si.pcr"), good);
        fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "silicon.dat", dir.path() / "si_data.dat");
        ASSERT_EQ(run_kesref(dir).status, 0);
        ASSERT_TRUE(fs::exists(dir.path() / "si.out"));
        ASSERT_TRUE(fs::exists(dir.path() / "si.sum"));
        write_file(dir.file("si.pcr"), c.pcr);
        // The listing of an earlier stopped job, with a second name: it is
        // replaced whole, never written over in place.
        write_file(dir.file("si_failed.out"), "the earlier stopped job's listing\n");
        fs::create_hard_link(dir.path() / "si_failed.out", dir.path() / "si_failed_kept.out");
        const auto before = files_of(dir.path());

        const Outcome o = run_kesref(dir);
        EXPECT_EQ(o.status, 1) << o.screen;
        auto after = files_of(dir.path());
        ASSERT_TRUE(after.count("si_failed.out")) << o.screen;
        ASSERT_TRUE(after.count("si_failed.sum")) << o.screen;
        EXPECT_NE(after["si_failed.out"].find(c.said), std::string::npos);
        EXPECT_NE(after["si_failed.out"].find(" => Run finished at: "), std::string::npos);
        after.erase("si_failed.out");
        after.erase("si_failed.sum");
        auto kept = before;
        kept.erase("si_failed.out");
        EXPECT_EQ(after, kept);
        EXPECT_NE(o.screen.find(" => The job stopped: the files of an earlier run (si.out, si.sum, ...) are left as "
                                "they were"),
                  std::string::npos)
            << o.screen;
        EXPECT_NE(o.screen.find(" => Listing of the stopped job: si_failed.out, si_failed.sum"), std::string::npos);
    }
}

// The bundled example as a user spoils it. Its data cut after line 105
// (a few points of the pattern) gives a singular matrix: after a complete
// run the earlier files stay. A stray line "   1   1   1" after line 1053
// would be point 1048 at 2theta = 1 amid the list, and a sigma written "-"
// holds no number: each is refused naming the file and the line, before any
// file is replaced.
TEST(Kesref_Abnormal_End, BundledExampleWithSpoiledData) {
    const fs::path examples = fs::path(KESTREL_EXAMPLES_DIR) / "kesref";
    const std::string data = text_of(examples / "pbso4.dat");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = data.find('\n', at);
        lines.push_back(data.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
        at = end == std::string::npos ? data.size() : end + 1;
    }
    ASSERT_GT(lines.size(), 1053u);
    std::string cut, stray;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k < 105) cut += lines[k];
        stray += lines[k];
        if (k + 1 == 1053) stray += "   1   1   1\n";
    }

    kestrel::testing::Scratch_Dir dir("kesref_spoiled_example");
    fs::copy_file(examples / "pbso4.pcr", dir.path() / "pbso4.pcr");
    fs::copy_file(examples / "pbso4.dat", dir.path() / "pbso4.dat");
    ASSERT_EQ(run_kesref(dir, "pbso4 pbso4").status, 0);
    const auto before = files_of(dir.path());
    ASSERT_TRUE(before.count("pbso4.out"));

    write_file(dir.file("pbso4.dat"), stray);
    Outcome o = run_kesref(dir, "pbso4 pbso4");
    EXPECT_EQ(o.status, 1) << o.screen;
    EXPECT_NE(o.screen.find("Abscissa 1 does not continue the list (previous point at 67.3) in file pbso4.dat at "
                            "line 1054"),
              std::string::npos)
        << o.screen;
    auto after = files_of(dir.path());
    after.erase("pbso4.dat");
    auto kept = before;
    kept.erase("pbso4.dat");
    EXPECT_EQ(after, kept);

    // A sigma written "-" (line 500) holds no digit: no zero sigma but a
    // line that does not read.
    std::string dash;
    for (std::size_t k = 0; k < lines.size(); ++k)
        dash += k + 1 == 500 ? lines[k].substr(0, lines[k].rfind(' ') + 1) + "-\n" : lines[k];
    write_file(dir.file("pbso4.dat"), dash);
    o = run_kesref(dir, "pbso4 pbso4");
    EXPECT_EQ(o.status, 1) << o.screen;
    EXPECT_NE(o.screen.find("pbso4.dat"), std::string::npos) << o.screen;
    EXPECT_NE(o.screen.find("line 500"), std::string::npos) << o.screen;
    after = files_of(dir.path());
    after.erase("pbso4.dat");
    EXPECT_EQ(after, kept);

    write_file(dir.file("pbso4.dat"), cut);
    o = run_kesref(dir, "pbso4 pbso4");
    EXPECT_EQ(o.status, 1) << o.screen;
    EXPECT_NE(o.screen.find("Singular"), std::string::npos) << o.screen;
    after = files_of(dir.path());
    after.erase("pbso4.dat");
    after.erase("pbso4_failed.out");
    after.erase("pbso4_failed.sum");
    EXPECT_EQ(after, kept);
}

// The lines of a text, each with its line end.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at + 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The text with line `line` (1-based) made `with` (its line end kept).
std::string with_line(const std::string& text, std::size_t line, const std::string& with) {
    auto lines = lines_of(text);
    EXPECT_LE(line, lines.size());
    if (line > lines.size()) return text;
    lines[line - 1] = with + "\n";
    std::string out;
    for (const std::string& l : lines) out += l;
    return out;
}

// After a complete run, the same job with one input spoiled as users spoil
// them: a value of an intensity list that does not read, a Laue range or
// cell that would make the job's tables huge, a value the profile or scene
// file cannot hold in its field. Each run exits 1 naming the file and the
// line (or the file, the value and its field) and leaves every file of the
// complete run byte for byte as it was, the control file, the scenes and
// the other files of a job stopped at its outputs included.
TEST(Kesref_Abnormal_End, SpoiledInputIsRefusedLeavingTheEarlierFiles) {
    const std::string sx_int = fixture_text("catio3_sx.int"), laue_int = fixture_text("catio3_laue.int");
    const std::string laue_pcr = fixture_text("catio3_laue.pcr");
    const fs::path examples = fs::path(KESTREL_EXAMPLES_DIR) / "kesref";
    const std::string pb_pcr = text_of(examples / "pbso4.pcr"), pb_dat = text_of(examples / "pbso4.dat");
    const std::string pb_rpa =
        with_line(pb_pcr, 5, "   0   0   1   1   1   0   0   0   0   3  10   1   0   0   0   0   0");
    // Line 94 of the single-crystal list: h k l, I (columns 13-26), sigma, ...
    const auto sx_intensity = [&](const std::string& word) {
        std::string l = lines_of(sx_int)[93];
        l.pop_back();
        std::string field(14 - word.size(), ' ');
        return with_line(sx_int, 94, l.substr(0, 12) + field + word + l.substr(26));
    };
    // The sigma of line 94 (columns 27-40).
    const auto sx_sigma = [&](const std::string& word) {
        std::string l = lines_of(sx_int)[93];
        l.pop_back();
        std::string field(14 - word.size(), ' ');
        return with_line(sx_int, 94, l.substr(0, 26) + field + word + l.substr(40));
    };
    // A value of the first polarisation vector of the symmetry modes (line 42).
    const std::string modes_pcr = fixture_text("batio3_modes.pcr"), modes_dat = fixture_text("batio3_modes.dat");
    const auto mode_vector = [&](const std::string& vz) {
        return with_line(modes_pcr, 42, "   1  Ti      GM4-            0.000000  0.000000  " + vz + "    0.100000");
    };
    const std::string laue_line = lines_of(laue_int)[144];
    const std::string range_line = lines_of(laue_pcr)[6], cell_line = lines_of(laue_pcr)[51];
    const struct Case {
        const char* what;
        const char* code;
        std::vector<std::pair<std::string, std::string>> files;  // the job's files, good
        std::pair<std::string, std::string> spoiled;             // one of them spoiled
        std::vector<std::string> said;
    } cases[] = {
        {"intensity nan", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_intensity("nan")}, {"integrated intensity file catio3_sx.int, line 94"}},
        {"intensity abc", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_intensity("abc")}, {"integrated intensity file catio3_sx.int, line 94"}},
        {"intensity 1.0x", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_intensity("1.0x")}, {"integrated intensity file catio3_sx.int, line 94"}},
        {"intensity 1e39", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_intensity("1e39")}, {"integrated intensity file catio3_sx.int, line 94"}},
        {"sigma 1e39", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_sigma("1e39")}, {"Sigma too large", "integrated intensity file catio3_sx.int, line 94"}},
        {"sigma 1.0e39", "catio3_sx", {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", sx_sigma("1.0e39")}, {"integrated intensity file catio3_sx.int, line 94"}},
        // Line 75 cut after its intensity (column 26): its sigma and code
        // are not on the line.
        {"line cut after the intensity", "catio3_sx",
         {{"catio3_sx.pcr", fixture_text("catio3_sx.pcr")}, {"catio3_sx.int", sx_int}},
         {"catio3_sx.int", with_line(sx_int, 75, lines_of(sx_int)[74].substr(0, 26))},
         {"The line ends before its sigma", "integrated intensity file catio3_sx.int, line 75"}},
        {"V_MODES 1.0e39", "batio3_modes", {{"batio3_modes.pcr", modes_pcr}, {"batio3_modes.dat", modes_dat}},
         {"batio3_modes.pcr", mode_vector("1.0e39  ")},
         {"A value of polarisation vector #1 of phase 1 is beyond the range of a 32-bit real", "42"}},
        {"Laue h nan", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.int", with_line(laue_int, 145, "    nan" + laue_line.substr(4, laue_line.size() - 5))},
         {"Laue intensity file catio3_laue.int, line 145"}},
        {"SinTheta/L(max) 73.0", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr", with_line(laue_pcr, 7, "   1   1   0   0   0.05000   73.0   0.01000")},
         {"SinTheta/L(max) = 73 of pattern 1 (line 7 of the control file)", "a list can hold"}},
        {"SinTheta/L(max) 2147483648", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr", with_line(laue_pcr, 7, "   1   1   0   0   0.05000   2147483648   0.01000")},
         {"SinTheta/L(max) = 2147483648 of pattern 1 (line 7 of the control file)"}},
        // Ranges whose estimate overflows single precision: too large, as
        // the two above (never taken as an empty list).
        {"SinTheta/L(max) 1e13", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr", with_line(laue_pcr, 7, "   1   1   0   0   0.05000   1e13   0.01000")},
         {"unique reflections per phase, more than the", "of pattern 1 (line 7 of the control file)"}},
        {"SinTheta/L(max) 1e20", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr", with_line(laue_pcr, 7, "   1   1   0   0   0.05000   1e20   0.01000")},
         {"unique reflections per phase, more than the", "of pattern 1 (line 7 of the control file)"}},
        {"cell 2147483648", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr",
          with_line(laue_pcr, 52, "   2147483648   7.640100   5.379600  90.000000  90.000000  90.000000")},
         {"the cell of phase 1 (2147483648 7.6401 5.3796, line 52)"}},
        // The Laue job as a simulation (Cry 4, with the simulation's cycle
        // and settings lines): its generated reflections carry no spot
        // wavelengths, so nothing could be calculated; refused, not ended
        // normally with no intensity.
        {"Laue simulation", "catio3_laue", {{"catio3_laue.pcr", laue_pcr}, {"catio3_laue.int", laue_int}},
         {"catio3_laue.pcr",
          replaced(with_line(laue_pcr, 3, "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4  10   0   0   1"),
                   " 20  0.01  1.00  1.00  1.00  1.00", "  1  0.01  1.00  1.00  1.00  1.00  0.0 0.0 91.17 0.0 0.0") +
              "! Lambda itypd ipow Polarp Polarm UB_mat\n  1.0000   0   0  0.0  0.0  0\n"},
         {"A simulation (Cry = 4) cannot calculate the Laue pattern 1 (Uni = 10, line 3 of the control file)"}},
        // Nsc (the sixth count of line 3) beyond the 16 scattering entries of
        // a pattern, -2147483648 the value whose 32-bit magnitude is itself.
        {"Nsc -2147483648", "pbso4", {{"pbso4.pcr", pb_pcr}, {"pbso4.dat", pb_dat}},
         {"pbso4.pcr", with_line(pb_pcr, 3, "   1   5   1  -5   0 -2147483648   0   0   0   0   0   0   0   0   0   0   0   0   0")},
         {"line:      3", "-2147483648"}},
        {"Nsc -2147483647", "pbso4", {{"pbso4.pcr", pb_pcr}, {"pbso4.dat", pb_dat}},
         {"pbso4.pcr", with_line(pb_pcr, 3, "   1   5   1  -5   0 -2147483647   0   0   0   0   0   0   0   0   0   0   0   0   0")},
         {"Number of scattering factors/pattern: -2147483647", "line:      3", "pbso4.pcr"}},
        // The annealing job with C3 at y = 99999999999 (line 31): its scene
        // simann.qsc cannot hold it, and the job is refused at its outputs;
        // the earlier scene stays, and no second name of it is left.
        {"anneal C3 y", "anneal_ring_points",
         {{"anneal_ring_points.pcr", fixture_text("anneal_ring_points.pcr")},
          {"anneal_ring_points.int", fixture_text("anneal_ring_points.int")},
          {"anneal_ring_points.spr", fixture_text("anneal_ring_points.spr")}},
         {"anneal_ring_points.pcr", replaced(fixture_text("anneal_ring_points.pcr"),
                                             "   -0.695000   1.203775", "   -0.695000   99999999999")},
         {"does not fit its field in simann.qsc", "an earlier simann.qsc is left as it was"}},
        // A Lambda2 of 1234567 (unused: Ratio 0) does not fit the profile
        // file's F12.5 field.
        {"profile Lambda2", "pbso4", {{"pbso4.pcr", pb_pcr}, {"pbso4.dat", pb_dat}},
         {"pbso4.pcr", with_line(pb_pcr, 7, lines_of(pb_pcr)[6].substr(0, 10) + "1234567.0" + lines_of(pb_pcr)[6].substr(18, lines_of(pb_pcr)[6].size() - 19))},
         {"The value 1234567 of Lambda2 (the global line) does not fit its field in pbso4.prf",
          "pbso4.prf is not written"}},
        // O1 at x = 1234.908, the same atom as at 0.908: its x does not fit
        // the scene file's F9.5 field. The job stops at its outputs, after
        // the control file and before the profile file are written.
        {"scene x", "pbso4", {{"pbso4.pcr", pb_pcr}, {"pbso4.dat", pb_dat}},
         {"pbso4.pcr", with_line(pb_pcr, 35, "O1     O   1234.908000   0.250000   0.595000   1.50000  0.50000000   0   0   0    0")},
         {"The value 1234.908 of x (the ATOM line of O1) does not fit its field in pbso41.qsc",
          "pbso41.qsc is not written"}},
        // The same with the parameter file asked for (Rpa 1): the job extends
        // pbso4.rpa at its end; stopped there, the earlier records stay as
        // they were, without the stopped run's.
        {"scene x, parameter file", "pbso4", {{"pbso4.pcr", pb_rpa}, {"pbso4.dat", pb_dat}},
         {"pbso4.pcr", with_line(pb_rpa, 35, "O1     O   1234.908000   0.250000   0.595000   1.50000  0.50000000   0   0   0    0")},
         {"The value 1234.908 of x (the ATOM line of O1) does not fit its field in pbso41.qsc",
          "pbso41.qsc is not written"}},
        // The symmetry-mode job with no barium (its occupancy -0): the
        // refinement runs away, and the scene of phase 1 cannot hold the
        // coordinates it ends with, after the gni file and the mode scene
        // have been written.
        {"modes Ba -0", "batio3_modes", {{"batio3_modes.pcr", modes_pcr}, {"batio3_modes.dat", modes_dat}},
         {"batio3_modes.pcr", replaced(modes_pcr, "0.50000  0.12500000", "0.50000 -0.00000000")},
         {"of z (the ATOM line of Ti) does not fit its field in batio3_modes1.qsc",
          "batio3_modes1.qsc is not written"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kestrel::testing::Scratch_Dir dir("kesref_spoiled_input");
        for (const auto& [name, text] : c.files) write_file(dir.file(name), text);
        ASSERT_EQ(run_kesref(dir, c.code).status, 0) << run_kesref(dir, c.code).screen;
        // Each output of the complete run made unlike anything the stopped
        // run writes, so that a replaced file shows even where the stopped
        // run would write the same bytes.
        for (const auto& [name, text] : files_of(dir.path())) {
            bool input = name == "kestrel.dim";
            for (const auto& f : c.files) input = input || f.first == name;
            if (!input) write_file(dir.file(name), "the earlier run's " + name + "\n");
        }
        auto kept = files_of(dir.path());
        write_file(dir.file(c.spoiled.first), c.spoiled.second);
        kept[c.spoiled.first] = c.spoiled.second;  // the control file stays as the user wrote it

        const Outcome o = run_kesref(dir, c.code);
        EXPECT_EQ(o.status, 1) << o.screen;
        for (const std::string& s : c.said) EXPECT_NE(o.screen.find(s), std::string::npos) << s << "\n" << o.screen;
        auto after = files_of(dir.path());
        const std::string code = c.code;
        for (const std::string& name : {code + "_failed.out", code + "_failed.sum"}) after.erase(name);
        std::vector<std::string> names_after, names_kept;
        for (const auto& f : after) names_after.push_back(f.first);
        for (const auto& f : kept) names_kept.push_back(f.first);
        EXPECT_EQ(names_after, names_kept);
        for (const auto& [name, text] : kept)
            if (after.count(name)) EXPECT_TRUE(after[name] == text) << name << " is changed";
    }
}

// The bundled example as a series of three patterns whose second is
// damaged (line 500 reads "12a4.0"): the series stops there with status 1,
// and the screen, not only the series' log, says where and why it stopped
// and which files of the series were done; the third is not run.
TEST(Kesref_Abnormal_End, SeriesStoppedByADamagedFileSaysWhere) {
    const fs::path examples = fs::path(KESTREL_EXAMPLES_DIR) / "kesref";
    kestrel::testing::Scratch_Dir dir("kesref_series_damaged");
    fs::copy_file(examples / "pbso4.pcr", dir.path() / "pbso4.pcr");
    const std::string data = text_of(examples / "pbso4.dat");
    for (int k = 1; k <= 3; ++k) {
        std::string text = data;
        if (k == 2) {
            std::size_t at = 0;
            for (int line = 1; line < 500; ++line) at = text.find('\n', at) + 1;
            text.replace(at, text.find('\n', at) - at, "12a4.0 379.000000 19.114065");
        }
        write_file(dir.file("scan" + std::to_string(k) + ".dat"), text);
    }
    const Outcome o = run_kesref(dir, "seq pbso4 scan 1 3");
    EXPECT_EQ(o.status, 1) << o.screen;
    for (const char* said :
         {"## Kestrel processing scan1.dat", "## Kestrel: the series stopped at scan2.dat: its job ended on this error:",
          "'12a4.0 379.000000 19.114065'", "Please check your input file at line:    500", " => File scan2.dat",
          " => Files of the series done: scan1.dat", " => Files of the series not run: scan3.dat"})
        EXPECT_NE(o.screen.find(said), std::string::npos) << said << "\n" << o.screen;
    EXPECT_EQ(o.screen.find("processing scan3.dat"), std::string::npos) << o.screen;
}

}  // namespace
}  // namespace kestrel::console::test
