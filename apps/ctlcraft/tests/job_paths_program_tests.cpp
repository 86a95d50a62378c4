// SPDX-License-Identifier: GPL-3.0-or-later
// The editor started from another directory than its control file's, as a
// user types "ctlcraft pb/job.pcr": the data files the control file names
// are looked for beside it, and one found nowhere is a warning, not a
// refusal; the real program run by a headless script.
#include <sys/wait.h>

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
