// SPDX-License-Identifier: GPL-3.0-or-later
// The editor started from another directory than its control file's, as a
// user types "ctlcraft pb/job.pcr": the data files the control file names
// are looked for beside it, and one found nowhere is a warning, not a
// refusal; the real program run by a headless script.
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
