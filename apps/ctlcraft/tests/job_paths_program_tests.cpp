// SPDX-License-Identifier: GPL-3.0-or-later
// The editor started from another directory than its control file's, as a
// user types "ctlcraft pb/job.pcr": the data files the control file names
// are looked for beside it, and one found nowhere is a warning, not a
// refusal; the real program run by a headless script.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell_test_support.hpp"

namespace {

using namespace kestrel::ctlcraft::test;

// The fixture names gen28_1.dat to gen28_3.dat and gen28_4 (the reader
// adds ".dat" when that file exists, else ".int").
void data_files(const fs::path& dir, std::initializer_list<int> which) {
    for (int k : which) std::ofstream(dir / ("gen28_" + std::to_string(k) + ".dat")) << "x\n";
}

TEST(JobPaths, DataFilesBesideTheControlFileFromAnotherDirectory) {
    Scratch s("paths_beside");
    s.copy("three_phases_sash.pcr", "pb/job.pcr");
    data_files(s / "pb", {1, 2, 3, 4});
    const Program_Run r = run_editor(s, s.path(), {"pb/job.pcr"}, {"menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    EXPECT_EQ(r.part(1), "pb/job");
    EXPECT_EQ(r.part(2), "Profiles:  4");
    EXPECT_EQ(r.part(3), "Phases:  3");
    // Saved with its data-file names as they were written.
    const std::string saved = read_all(s / "pb/job.pcr");
    for (const char* name : {"\ngen28_1.dat\n", "\ngen28_2.dat\n", "\ngen28_3.dat\n"})
        EXPECT_NE(saved.find(name), std::string::npos) << name;
}

// The README's own example: the bundled PbSO4 job opened from the
// directory above its own.
TEST(JobPaths, BundledExampleFromTheDirectoryAbove) {
    Scratch s("paths_example");
    const fs::path examples = fs::path(CTLCRAFT_DATA) / "../../../../examples/kesref";
    fs::create_directories(s / "pb");
    for (const char* f : {"pbso4.pcr", "pbso4.dat"}) fs::copy_file(examples / f, s / "pb" / f);
    const Program_Run r = run_editor(s, s.path(), {"pb/pbso4.pcr"}, {"close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    EXPECT_EQ(r.part(1), "pb/pbso4");
    EXPECT_EQ(r.part(2), "Profiles:  1");
    EXPECT_EQ(r.part(3), "Phases:  1");
}

// Save As of the bundled PbSO4 job (opened as a/pbso4.pcr from the folder
// above) into another folder names its data file from there, and kesref
// run in that folder finds it; a Save As into the job's own folder keeps
// the name as written.
TEST(JobPaths, SaveAsIntoAnotherFolderNamesTheDataFromThere) {
    const fs::path examples = fs::path(CTLCRAFT_DATA) / "../../../../examples/kesref";
    const struct {
        const char* target;  // from the folder above, without ".pcr"
        const char* folder;  // the target's folder, where kesref runs
        const char* name;    // the data-file name line written
    } cases[] = {{"b/moved", "b", "../a/pbso4"}, {"a/copy", "a", "pbso4"}, {"moved", ".", "a/pbso4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Scratch s("paths_save_as");
        fs::create_directories(s / "a");
        fs::create_directories(s / "b");
        for (const char* f : {"pbso4.pcr", "pbso4.dat"}) fs::copy_file(examples / f, s / "a" / f);
        const Program_Run r =
            run_editor(s, s.path(), {"a/pbso4.pcr"}, {"menu 40009", "file " + (s / c.target).string() + ".pcr", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::string saved = read_all(s / (std::string(c.target) + ".pcr"));
        EXPECT_NE(saved.find("!File names of data(patterns) files\n" + std::string(c.name) + "\n"), std::string::npos)
            << saved;
        const std::string stem = fs::path(c.target).filename().string();
        const std::string cmd = "cd '" + (s / c.folder).string() + "' && '" KESREF_EXE "' " + stem +
                                " < /dev/null > screen.txt 2>&1";
        const int raw = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        const std::string screen = read_all(s / c.folder / "screen.txt");
        EXPECT_EQ(WEXITSTATUS(raw), 0) << screen;
        EXPECT_EQ(screen.find("does not exist"), std::string::npos) << screen;
    }
}

// The bundled PbSO4 job with its phase reading its reflections from a list
// (Irf 2), which the control file does not name: kesref looks for
// <code>1.hkl, then hkl1.hkl. Saved As under another name in another
// folder, the box names the lists of the new name and the folder kesref
// looks in; kesref run there asks for that name. A Save As under the same
// name in the same folder says nothing of lists.
TEST(JobPaths, SaveAsNamesTheReflectionListsNamedAfterTheJob) {
    const fs::path examples = fs::path(CTLCRAFT_DATA) / "../../../../examples/kesref";
    Scratch s("paths_hkl_list");
    fs::create_directories(s / "a");
    fs::create_directories(s / "b");
    fs::copy_file(examples / "pbso4.dat", s / "a/pbso4.dat");
    std::string pcr = read_all(examples / "pbso4.pcr");
    const std::string phase = "   5   0   0 0.0 0.0 1.0   0   0   0   0   0";
    ASSERT_NE(pcr.find(phase), std::string::npos);
    pcr.replace(pcr.find(phase), phase.size(), "   5   0   0 0.0 0.0 1.0   0   2   0   0   0");
    std::ofstream(s / "a/pbso4.pcr") << pcr;
    const Program_Run r = run_editor(s, s.path(), {"a/pbso4.pcr"},
                                     {"menu 40009", "file " + (s / "b/moved").string() + ".pcr", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string box = "Phases of the job read their reflections from a list named after the control file, which "
                            "the file does not name. kesref, run on " + (s / "b/moved").string() +
                            ".pcr in its folder, looks there (" + (s / "b").string() +
                            ") for the lists of the new name:\\nPhase 1: moved1.hkl, else hkl1.hkl\\nThe lists of "
                            "the former name a/pbso4.pcr are not copied.";
    const std::vector<std::string> b = r.boxes();
    EXPECT_NE(std::find(b.begin(), b.end(), box), b.end()) << (b.empty() ? "" : b.front());
    const std::string cmd = "cd '" + (s / "b").string() + "' && '" KESREF_EXE "' moved < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(read_all(s / "b/screen.txt").find("Error opening a (hkl)-file: moved1.hkl,hkl1.hkl,"), std::string::npos)
        << read_all(s / "b/screen.txt");

    const Program_Run same = run_editor(s, s / "a", {"pbso4.pcr"},
                                        {"menu 40009", "file " + (s / "a/pbso4").string() + ".pcr", "close 0"});
    ASSERT_EQ(same.status, 0) << same.errors;
    for (const std::string& t : same.boxes()) EXPECT_EQ(t.find("read their reflections from a list"), std::string::npos) << t;
}

// The line after the one that begins with comment, or "".
std::string line_after_comment(const std::string& text, const std::string& comment) {
    const std::size_t at = text.find("\n" + comment);
    if (at == std::string::npos) return {};
    const std::size_t from = text.find('\n', at + 1) + 1;
    return text.substr(from, text.find('\n', from) - from);
}

// The bundled PbSO4 job written into dir/pbso4.pcr with one linear
// restraint (NLI 1) whose line does not decode, beside its data file; the
// number of that line.
int restraint_job(const fs::path& dir) {
    const fs::path examples = fs::path(CTLCRAFT_DATA) / "../../../../examples/kesref";
    fs::create_directories(dir);
    fs::copy_file(examples / "pbso4.dat", dir / "pbso4.dat", fs::copy_options::overwrite_existing);
    std::string pcr = read_all(examples / "pbso4.pcr");
    const std::string flags = "   0   0   1   1   1   0   0   0   0   3  10";
    const std::string plot = "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot";
    EXPECT_NE(pcr.find(flags), std::string::npos);
    EXPECT_NE(pcr.find(plot), std::string::npos);
    pcr.replace(pcr.find(flags), flags.size(), "   0   0   1   1   1   0   0   0   1   3  10");
    pcr.insert(pcr.find(plot), "R1  two  0.500000  0.010000\n  1.0000   1\n");
    int line = 1;
    for (std::size_t i = 0; i < pcr.find("R1  two"); ++i) line += pcr[i] == '\n';
    std::ofstream(dir / "pbso4.pcr") << pcr;
    return line;
}

// kcl.pcr written into dir/kcl.pcr with its plot-range line (line 49,
// "    10.000   150.000  1") replaced by text.
void plot_range_job(const fs::path& dir, const std::string& text) {
    std::string pcr = read_all(fs::path(CTLCRAFT_DATA) / "kcl.pcr");
    const std::string held = "\n    10.000   150.000  1\n";
    const std::size_t at = pcr.find(held);
    EXPECT_NE(at, std::string::npos);
    int line = 2;
    for (std::size_t i = 0; i < at; ++i) line += pcr[i] == '\n';
    EXPECT_EQ(line, 49);
    pcr.replace(at, held.size(), "\n" + text + "\n");
    fs::create_directories(dir);
    std::ofstream(dir / "kcl.pcr") << pcr;
}

// The bundled PbSO4 job with one linear restraint (NLI 1) whose line does
// not decode: kesref refuses it with its message; the editor opens it
// without restraints, says so naming the line, and a Save writes none.
TEST(JobPaths, UndecodableRestraintLineOpensWithAWarning) {
    Scratch s("paths_restraint");
    const int line = restraint_job(s / "pb");
    const std::string cmd = "cd '" + (s / "pb").string() + "' && '" KESREF_EXE "' pbso4 < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_NE(WEXITSTATUS(raw), 0);
    EXPECT_NE(read_all(s / "pb/screen.txt").find("Error reading the  1 linear restraints#"), std::string::npos)
        << read_all(s / "pb/screen.txt");
    const Program_Run r = run_editor(s, s.path(), {"pb/pbso4.pcr"}, {"menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_EQ(r.boxes()[0], "The linear restraint on line " + std::to_string(line) +
                                " of the control file pb/pbso4.pcr cannot be read:\\nR1  two  0.500000  0.010000"
                                "\\nThe job is read without its linear restraints: a Save would write none.");
    EXPECT_EQ(field(r.calls("WMessageBox")[0], "title"), "Warning Message");
    EXPECT_EQ(r.part(3), "Phases:  1");
    const std::string saved = read_all(s / "pb/pbso4.pcr");
    EXPECT_EQ(saved.find("R1  two"), std::string::npos);
    // Saved in the layout of several patterns: NLI is the third flag of its line.
    EXPECT_EQ(line_after_comment(saved, "!Mat Pcr NLI Rpa Sym Sho").substr(0, 12), "   1   1   0") << saved;
}

// A plot-range line with a word that does not read: the range stays the
// pattern's scan (10 to 150 degrees, kcl.pcr's Thmin and Thmax), as in
// kesref, and the box on opening names the line; a Save writes that range
// as the box said.
TEST(JobPaths, UnreadablePlotRangeOpensWithAWarning) {
    for (const char* text : {"    20.000   abc  1", "    20.000   14O.000  1", "    20.000   140.000  2x"}) {
        SCOPED_TRACE(text);
        Scratch s("paths_plot");
        plot_range_job(s / "work", text);
        const Program_Run r = run_editor(s, s / "work", {"kcl.pcr"}, {"menu 40008", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        ASSERT_EQ(r.boxes().size(), 1u);
        EXPECT_EQ(r.boxes()[0], "The plot range on line 49 of the control file kcl.pcr cannot be read:\\n" +
                                    std::string(text).substr(4) +
                                    "\\nThe job is read with the range 10.000 to 150.000 of the pattern's scan: a "
                                    "Save would write that range.");
        EXPECT_EQ(field(r.calls("WMessageBox")[0], "title"), "Warning Message");
        EXPECT_EQ(line_after_comment(read_all(s / "work/kcl.pcr"), "!  2Th1/TOF1    2Th2/TOF2  Pattern to plot"),
                  "      10.000     150.000       1");
    }
}

// A job read without some of its lines (the restraint, the plot range) is
// written only by an explicit save: Close and Run ask first. Yes saves it as
// the opening warning said (and the run starts), No leaves the file's bytes
// (the job closes; nothing runs), Cancel goes back to the job (nothing runs).
TEST(JobPaths, CloseAndRunAskBeforeWritingAJobReadWithoutSomeLines) {
    struct Row {
        const char* what;
        const char* job;  // "restraint" or "plot"
        std::vector<std::string> script;
        bool written, closed, launched;
    } rows[] = {
        {"close, yes", "restraint", {"menu 40041", "box 1"}, true, true, false},
        {"close, no", "restraint", {"menu 40041", "box 2"}, false, true, false},
        {"close, cancel", "restraint", {"menu 40041", "box 3"}, false, false, false},
        {"run, yes", "restraint", {"menu 40013", "box 1", "box 2"}, true, false, true},
        {"run, no", "restraint", {"menu 40013", "box 2"}, false, false, false},
        {"run, cancel", "restraint", {"menu 40013", "box 3"}, false, false, false},
        {"plot range: close, no", "plot", {"menu 40041", "box 2"}, false, true, false},
        {"plot range: run, yes", "plot", {"menu 40013", "box 1", "box 2"}, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Scratch s("paths_incomplete");
        const bool restraint = std::string(row.job) == "restraint";
        int line = 49;
        if (restraint) line = restraint_job(s / "pb");
        else plot_range_job(s / "pb", "    20.000   14O.000  1");
        if (!restraint) std::ofstream(s / "pb/kcl.dat") << "\n";  // the run's data file, so that none is asked for
        const std::string name = restraint ? "pb/pbso4.pcr" : "pb/kcl.pcr";
        const std::string before = read_all(s / name);
        std::vector<std::string> script = row.script;
        script.emplace_back("close 0");
        const fs::path launches = s / "launch.jsonl";
        const Program_Run r = run_editor(s, s.path(), {name}, script, {"KESTREL_OS_RECORD=" + launches.string()});
        ASSERT_EQ(r.status, 0) << r.errors;
        const std::vector<std::string> b = r.boxes();
        ASSERT_GE(b.size(), 2u);
        const std::string action = row.script[0] == "menu 40041" ? "closing it" : "running it";
        EXPECT_EQ(b[1], "The job was read from " + name + " without some of its lines:\\nline " +
                            std::to_string(line) +
                            (restraint ? " (a linear restraint): R1  two  0.500000  0.010000"
                                       : " (the plot range): 20.000   14O.000  1") +
                            "\\nSave it before " + action +
                            "? The file is then written without them, as the warning on opening said.\\nYes saves "
                            "it, No leaves " + name + " as it is (nothing is written), Cancel goes back to the job.");
        const std::string after = read_all(s / name);
        if (row.written) {
            EXPECT_NE(after, before);
            EXPECT_EQ(after.find(restraint ? "R1  two" : "14O.000"), std::string::npos) << after;
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_EQ(r.part(2), row.closed ? "Profiles:  0" : "Profiles:  1");
        EXPECT_EQ(fs::exists(launches), row.launched) << read_all(launches);
    }
}

// Save As names each data file that the job reads, as the control-file
// reader finds it: the fixture's gen28_4 (named without extension) is
// gen28_4.dat of the current directory, which comes before the gen28_4.int
// beside the control file (".dat" is looked for in both places first). The
// job moved into b/ names it from there, and so reads the same file.
TEST(JobPaths, SaveAsNamesTheDataFileTheReaderReads) {
    Scratch s("paths_dat_int");
    s.copy("three_phases_sash.pcr", "pb/job.pcr");
    data_files(s / "pb", {1, 2, 3});
    std::ofstream(s / "pb/gen28_4.int") << "x\n";
    std::ofstream(s / "gen28_4.dat") << "x\n";
    fs::create_directories(s / "b");
    const Program_Run r = run_editor(s, s.path(), {"pb/job.pcr"},
                                     {"menu 40009", "file " + (s / "b/moved").string() + ".pcr", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::string saved = read_all(s / "b/moved.pcr");
    EXPECT_NE(saved.find("\n../gen28_4\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\n../pb/gen28_1.dat\n"), std::string::npos) << saved;
}

TEST(JobPaths, MissingDataFileIsAWarningAndTheJobIsRead) {
    Scratch s("paths_missing");
    s.copy("three_phases_sash.pcr", "pb/job.pcr");
    data_files(s / "pb", {1, 3, 4});
    const Program_Run r = run_editor(s, s.path(), {"pb/job.pcr"}, {"menu 40008", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_EQ(r.boxes()[0], "The control file pb/job.pcr names data files that were found neither beside it nor in "
                            "the current directory:\\nPattern 2: gen28_2.dat\\nThe job is read; set its data files "
                            "in the Patterns dialog.");
    const auto box = r.calls("WMessageBox");
    EXPECT_EQ(field(box[0], "title"), "Warning Message");
    EXPECT_EQ(r.part(2), "Profiles:  4");
    EXPECT_EQ(r.menu_state(40008), "enabled");
    EXPECT_NE(read_all(s / "pb/job.pcr").find("\ngen28_2.dat\n"), std::string::npos);
}

// The job's file replaced from outside by one the reader refuses (a typo),
// the reload answered Yes (the reader's error shows), then Save: the
// editor asks before it replaces the changed file; No keeps every outside
// edit.
TEST(JobPaths, SaveAfterAFailedReloadAsksBeforeReplacing) {
    Scratch s("paths_reload");
    const fs::path work = s / "work";
    s.copy("kcl.pcr", "work/kcl.pcr");
    s.copy("broken.pcr", "work/typo.pcr");
    fs::create_directories(s / "home/.kss");
    std::ofstream(s / "home/.kss/ctlcraft.set") << "  Editor = /bin/cp " << (work / "typo.pcr").string() << "\n";
    const Program_Run r = run_editor(s, work, {"kcl.pcr"}, {"menu 40023", "box 1", "menu 40008", "box 2", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0], "The PCR File was modified by external program\\nRe-load PCR File?");
    EXPECT_EQ(b[1].rfind("The control file kcl.pcr cannot be read:", 0), 0u) << b[1];
    EXPECT_EQ(b[2], "The file kcl.pcr was changed on disk since the job was read from it.\\nReplace it with the job "
                    "being edited? The changes made to the file are then lost.");
    EXPECT_EQ(read_all(work / "kcl.pcr"), read_all(work / "typo.pcr"));
}

}  // namespace

namespace {

// The data files the editor's warning lists ("Pattern n: name" lines).
std::vector<std::string> missing_names(const std::vector<std::string>& boxes) {
    std::vector<std::string> names;
    for (const std::string& b : boxes) {
        if (b.find("names data files that were found neither") == std::string::npos) continue;
        std::size_t at = 0;
        while ((at = b.find("\\nPattern ", at)) != std::string::npos) {
            const std::size_t colon = b.find(": ", at);
            const std::size_t end = b.find("\\n", colon);
            names.push_back(b.substr(colon + 2, end - colon - 2));
            at = end;
        }
    }
    return names;
}

}  // namespace

// Every bundled and fixture control file opened and saved, then the saved
// file opened and saved again: the second save gives the first one's bytes,
// with the data files beside the control file and without them. The editor
// started from the folder above, as in the README: the look-up beside the
// control file decides where the editor looks, not the names the job keeps.
// eight_patterns.pcr is left out (the editor's 7 pattern slots refuse it).
// Three jobs of the engine's seeded generator: without automatic
// numbering a tetragonal cell whose b is coded apart from a (the reader
// ties it), and patterns with Nba -2 or -3 and VARY lines, many parameters.
TEST(JobPaths, SavingTwiceGivesTheSameBytes) {
    const fs::path examples = fs::path(CTLCRAFT_DATA) / "../../../../examples";
    const fs::path generated = fs::path(CTLCRAFT_DATA) / "../../../../engine/tests/data/pcr_generated";
    const std::vector<fs::path> files = {
        examples / "kesref/pbso4.pcr",         examples / "mergix/fepso_refine.pcr",
        fs::path(CTLCRAFT_DATA) / "constraints.pcr",      fs::path(CTLCRAFT_DATA) / "constraints_500.pcr",
        fs::path(CTLCRAFT_DATA) / "helical.pcr",          fs::path(CTLCRAFT_DATA) / "kcl.pcr",
        fs::path(CTLCRAFT_DATA) / "magnetic_basis.pcr",   fs::path(CTLCRAFT_DATA) / "magnetic_moments.pcr",
        fs::path(CTLCRAFT_DATA) / "moments_jbt10.pcr",    fs::path(CTLCRAFT_DATA) / "moments_jbt15.pcr",
        fs::path(CTLCRAFT_DATA) / "rigid_blocks.pcr",     fs::path(CTLCRAFT_DATA) / "symmetry_modes.pcr",
        fs::path(CTLCRAFT_DATA) / "three_phases_sash.pcr",
        generated / "gen13.pcr", generated / "gen28.pcr", generated / "gen35.pcr",
    };
    for (const fs::path& pcr : files) {
        for (const bool beside : {false, true}) {
            SCOPED_TRACE(pcr.filename().string() + (beside ? " with its data files" : " without data files"));
            Scratch s("paths_twice");
            fs::create_directories(s / "pb");
            const fs::path job = s / "pb" / pcr.filename();
            fs::copy_file(pcr, job);
            const std::string rel = "pb/" + pcr.filename().string();
            if (beside) {
                // The names the editor misses, made beside the control file
                // (the example's own data file where there is one).
                const Program_Run probe = run_editor(s, s.path(), {rel}, {"close 0"});
                ASSERT_EQ(probe.status, 0) << probe.errors;
                std::vector<std::string> names = missing_names(probe.boxes());
                const fs::path stem = pcr.parent_path() / pcr.stem();
                for (const char* ext : {".dat", ".int", ".hkl"})
                    if (fs::exists(stem.string() + ext)) fs::copy_file(stem.string() + ext, s / "pb" / (pcr.stem().string() + ext));
                for (const std::string& n : names)
                    if (!fs::exists(s / "pb" / n)) {
                        fs::create_directories((s / "pb" / n).parent_path());
                        std::ofstream(s / "pb" / n) << "x\n";
                    }
            }
            const Program_Run first = run_editor(s, s.path(), {rel}, {"menu 40008", "close 0"});
            ASSERT_EQ(first.status, 0) << first.errors;
            const std::string once = read_all(job);
            const Program_Run second = run_editor(s, s.path(), {rel}, {"menu 40008", "close 0"});
            ASSERT_EQ(second.status, 0) << second.errors;
            EXPECT_EQ(read_all(job), once);
        }
    }
}

namespace {

// Every file a job names is found beside its control file and named from
// the control file's own folder, by each program that reads or writes the
// job: kesref and wkesref (headless, as kestool starts it) run from the
// folder above, on a copy whose original's files are spoiled and on a
// folder moved to a name with a blank, each on its own rewritten file; the
// editor's Save As into a sibling folder, into a folder whose name holds a
// blank and under another name in the job's folder, each saved job then run
// by kesref from its own folder. The jobs: data only, time of flight with
// its resolution file, Laue spots with their intensity file, simulated
// annealing with its profile-intensity file, and a job whose one-pattern
// layout names no data file.
struct Named_Job {
    std::string name;
    std::string stem;
    std::vector<std::string> files;  // fixtures beside the control file
    bool comm = false;               // the title begins with COMM: the layout names no data file
    // The lines that name files, as written beside the control file: by
    // kesref's rewrite, and by the editor (which keeps a data-file name
    // without extension as the job read it). A "/" in them stands for the
    // folder the saved file names them from.
    std::vector<std::string> rewritten, saved;
};

std::vector<Named_Job> named_jobs() {
    return {
        {"data_only", "silicon", {"silicon.dat"}, false, {"silicon.dat"}, {"/silicon"}},
        {"tof_irf", "silicon_tof_irf", {"silicon_tof_irf.dat", "silicon_tof_irf.irf"}, false,
         {"silicon_tof_irf.dat", "silicon_tof_irf.irf"}, {"/silicon_tof_irf", "/silicon_tof_irf.irf"}},
        {"laue", "catio3_laue", {"catio3_laue.int"}, false, {"     catio3_laue.int"}, {"     /catio3_laue.int"}},
        {"anneal_spr", "anneal_ring_points", {"anneal_ring_points.int", "anneal_ring_points.spr"}, false,
         {"anneal_ring_points"}, {"/anneal_ring_points"}},
        {"comm", "silicon", {"silicon.dat"}, true, {}, {"/silicon.dat"}},
    };
}

// The control file of a job as the table runs it: Pcr 1 (the programs
// rewrite it), and COMM before the title of a job whose layout names no
// data file.
std::string named_job_text(const Named_Job& j) {
    std::string t = read_all(fs::path(KESTREL_REFINE_FIXTURES) / (j.stem + ".pcr"));
    if (j.comm) t = "COMM " + t;
    const std::string head = "!Ipr Ppl Ioc Mat Pcr";
    const std::size_t at = t.find(head);
    EXPECT_NE(at, std::string::npos) << j.name;
    if (at == std::string::npos) return t;
    const std::size_t flags = t.find('\n', at) + 1;
    t.replace(flags + 16, 4, "   1");  // the fifth I4 field
    return t;
}

// The job in folder a of a new scratch directory.
void place_named_job(const Scratch& s, const Named_Job& j, const std::string& folder) {
    fs::create_directories(s / folder);
    std::ofstream(s / folder / (j.stem + ".pcr"), std::ios::binary) << named_job_text(j);
    for (const std::string& f : j.files) fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / f, s / folder / f);
}

// The lines with the folder put in for "/" (nothing for the job's own folder).
std::vector<std::string> named_from(const std::vector<std::string>& lines, const std::string& folder) {
    std::vector<std::string> out;
    for (std::string l : lines) {
        const std::size_t slash = l.find('/');
        if (slash != std::string::npos) l.replace(slash, 1, folder.empty() ? "" : folder + "/");
        out.push_back(l);
    }
    return out;
}

// Each expected line is a line of the file, and no line holds the scratch
// directory's absolute path.
void expect_names(const fs::path& pcr, const std::vector<std::string>& lines, const std::string& root) {
    const std::string text = read_all(pcr);
    for (const std::string& l : lines) EXPECT_NE(("\n" + text).find("\n" + l + "\n"), std::string::npos) << l << " in\n" << text.substr(0, 1200);
    EXPECT_EQ(text.find(root), std::string::npos) << text.substr(0, 1200);
}

// The files of a folder other than its control files, overwritten: a run
// that read one of them would stop.
void spoil_files(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() != ".pcr") std::ofstream(e.path()) << "spoiled\n";
}

// kesref in dir on the argument: its status and screen; a run that
// stopped leaves a listing <stem>_failed.out.
struct Run_Outcome {
    bool ok = false;
    std::string screen;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

Run_Outcome run_kesref(const fs::path& dir, const std::string& arg) {
    const std::string cmd = "cd " + quoted(dir.string()) + " && '" KESREF_EXE "' " + quoted(arg) +
                            " < /dev/null > screen.txt 2>&1";
    const int raw = std::system(cmd.c_str());
    Run_Outcome r;
    r.screen = read_all(dir / "screen.txt");
    const fs::path code = dir / arg;
    r.ok = WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && !fs::exists(code.string() + "_failed.out") &&
           r.screen.find("does not exist") == std::string::npos;
    return r;
}

// wkesref started headless in dir on the control file (as kestool starts
// it), Exit after the job: the job ended when no stop box was shown and its
// listing was written beside its control file.
Run_Outcome run_wkesref(const fs::path& dir, const std::string& arg) {
    std::ofstream(dir / "script.txt") << "menu 40004\n";
    fs::remove(dir / (arg + ".out"));
    const std::string cmd = "cd " + quoted(dir.string()) + " && HOME=" + quoted(dir.string()) +
                            " KESTREL_GUI=headless KESTREL_GUI_SCRIPT=script.txt KESTREL_GUI_LOG=record.jsonl"
                            " '" WKESREF_EXE "' " + quoted(arg + ".pcr") + " > out.txt 2> err.txt";
    const int raw = std::system(cmd.c_str());
    Run_Outcome r;
    r.screen = read_all(dir / "record.jsonl") + read_all(dir / "err.txt");
    r.ok = WIFEXITED(raw) && WEXITSTATUS(raw) == 0 && r.screen.find("Stop/Warning Box") == std::string::npos &&
           fs::exists(dir / (arg + ".out"));
    return r;
}

using Runner = Run_Outcome (*)(const fs::path&, const std::string&);

// The row's name in gtest's messages.
void PrintTo(const Named_Job& job, std::ostream* os) { *os << job.name; }

class NamedFiles : public ::testing::TestWithParam<Named_Job> {};

// The refinement programs: run from the folder above (twice: the second
// run reads the first one's rewrite), the folder copied and the original's
// files spoiled, the copy run from above, then moved to a name with a blank
// and run there by its code.
TEST_P(NamedFiles, RefinementProgramsReadAndNameTheFilesBesideTheControlFile) {
    const Named_Job& j = GetParam();
    for (const auto& [program, run] : {std::pair<std::string, Runner>{"kesref", run_kesref}, {"wkesref", run_wkesref}}) {
        SCOPED_TRACE(program);
        Scratch s("named_" + j.name + "_" + program);
        const std::string root = s.path().string();
        place_named_job(s, j, "a");
        for (int pass = 1; pass <= 2; ++pass) {
            SCOPED_TRACE("run " + std::to_string(pass) + " from the folder above");
            const Run_Outcome r = run(s.path(), "a/" + j.stem);
            ASSERT_TRUE(r.ok) << r.screen;
            expect_names(s / "a" / (j.stem + ".pcr"), j.rewritten, root);
        }
        fs::copy(s / "a", s / "copy", fs::copy_options::recursive);
        spoil_files(s / "a");
        {
            SCOPED_TRACE("the copy, its original spoiled");
            const Run_Outcome r = run(s.path(), "copy/" + j.stem);
            ASSERT_TRUE(r.ok) << r.screen;
            expect_names(s / "copy" / (j.stem + ".pcr"), j.rewritten, root);
        }
        fs::rename(s / "copy", s / "moved job");
        {
            SCOPED_TRACE("the copy moved, run in its folder");
            const Run_Outcome r = run(s / "moved job", j.stem);
            ASSERT_TRUE(r.ok) << r.screen;
            expect_names(s / "moved job" / (j.stem + ".pcr"), j.rewritten, root);
        }
    }
}

// The editor, opened on a/<stem>.pcr from the folder above: Save As into
// a sibling, into a folder whose name holds a blank, and under another name
// in the job's folder; kesref then runs each saved job in its folder. A job
// whose layout names no data file is written with an NPATT line that names
// it, and the editor says so; its Save under its own name keeps its layout.
TEST_P(NamedFiles, EditorSaveAsNamesTheFilesFromTheNewFolder) {
    const Named_Job& j = GetParam();
    const struct {
        std::string target, folder, prefix;
    } cases[] = {{"b/" + j.stem, "b", "../a"}, {"my work/" + j.stem, "my work", "../a"}, {"a/other", "a", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Scratch s("named_save_" + j.name);
        const std::string root = s.path().string();
        place_named_job(s, j, "a");
        fs::create_directories(s / c.folder);
        const Program_Run r = run_editor(s, s.path(), {"a/" + j.stem + ".pcr"},
                                         {"menu 40009", "file " + (s / c.target).string() + ".pcr", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        const fs::path saved = s / (c.target + ".pcr");
        ASSERT_TRUE(fs::exists(saved)) << (r.boxes().empty() ? "" : r.boxes().front());
        expect_names(saved, named_from(j.saved, c.prefix), root);
        if (j.comm) {
            EXPECT_NE(read_all(saved).find("\nNPATT "), std::string::npos) << read_all(saved).substr(0, 400);
            ASSERT_EQ(r.boxes().size(), 1u);
            EXPECT_NE(r.boxes()[0].find("names the data file " + named_from({"/silicon.dat"}, c.prefix)[0]),
                      std::string::npos)
                << r.boxes()[0];
        } else {
            EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
        }
        const Run_Outcome run = run_kesref(s / c.folder, fs::path(c.target).filename().string());
        EXPECT_TRUE(run.ok) << run.screen;
    }
    if (j.comm) {
        SCOPED_TRACE("Save under its own name");
        Scratch s("named_save_own_" + j.name);
        place_named_job(s, j, "a");
        const Program_Run r = run_editor(s, s.path(), {"a/" + j.stem + ".pcr"}, {"menu 40008", "close 0"});
        ASSERT_EQ(r.status, 0) << r.errors;
        EXPECT_EQ(read_all(s / "a" / (j.stem + ".pcr")).find("NPATT"), std::string::npos);
        EXPECT_TRUE(r.boxes().empty()) << r.boxes().front();
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, NamedFiles, ::testing::ValuesIn(named_jobs()),
                         [](const ::testing::TestParamInfo<Named_Job>& i) { return i.param.name; });

}  // namespace

namespace {

// A Laue intensity file's line is read to column 80 (five blanks, then the
// name): a name that fits from the job's folder but not from the folder of
// a Save As is not cut there; the Save As is refused, naming the file, and
// writes nothing. Into the job's own folder the name fits and is saved.
TEST(JobPaths, SaveAsRefusesANameItsFieldCannotHold) {
    Scratch s("paths_unfit");
    const std::string name = std::string(68, 'i') + ".int";  // 72 characters: 77 with "../a/"
    fs::create_directories(s / "a");
    fs::create_directories(s / "b");
    std::string pcr = read_all(fs::path(KESTREL_REFINE_FIXTURES) / "catio3_laue.pcr");
    const std::size_t at = pcr.find("\ncatio3_laue.int\n");
    ASSERT_NE(at, std::string::npos);
    pcr.replace(at + 1, 15, name);
    std::ofstream(s / "a/catio3_laue.pcr") << pcr;
    fs::copy_file(fs::path(KESTREL_REFINE_FIXTURES) / "catio3_laue.int", s / "a" / name);
    const Program_Run r = run_editor(s, s.path(), {"a/catio3_laue.pcr"},
                                     {"menu 40009", "file " + (s / "b/moved").string() + ".pcr", "close 0"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.boxes().size(), 1u);
    EXPECT_EQ(r.boxes()[0], "The job was not saved in " + (s / "b/moved").string() + ".pcr:\\nThe intensity file 1 of pattern 1, " +
                                name + ", would be named ../a/" + name + " from the folder of " + (s / "b/moved").string() +
                                ".pcr: its field in the control file holds at most 75 characters.\\nThe file " +
                                (s / "b/moved").string() + ".pcr is not written.");
    EXPECT_FALSE(fs::exists(s / "b/moved.pcr"));
    const Program_Run here = run_editor(s, s.path(), {"a/catio3_laue.pcr"},
                                        {"menu 40009", "file " + (s / "a/copy").string() + ".pcr", "close 0"});
    ASSERT_EQ(here.status, 0) << here.errors;
    EXPECT_TRUE(here.boxes().empty()) << here.boxes().front();
    EXPECT_NE(read_all(s / "a/copy.pcr").find("\n     " + name + "\n"), std::string::npos);
}

}  // namespace
