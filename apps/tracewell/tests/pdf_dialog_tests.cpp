// SPDX-License-Identifier: GPL-3.0-or-later
// The pair-distribution job dialog driven by headless scripts: a typed
// structure saved as a job file that the library's gni reader reads back, a
// gni import run at once, the refusals (an unreadable atoms window, an
// import without atoms) and the dialog reopening with the last job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "headless_boxes.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "shell/pdf_job.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> l;
    for (std::string s; std::getline(in, s);) l.push_back(s);
    return l;
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& head) {
    for (const std::string& l : lines)
        if (l.rfind(head, 0) == 0) return true;
    return false;
}

// The text last put into a field of the dialog, from the record.
std::string last_put(int field) {
    std::string text;
    const std::string key = "\"field\":" + std::to_string(field) + ",";
    for (const std::string& l : gui::Headless_Record()) {
        if (l.find("\"WDialogPutString\"") == std::string::npos || l.find(key) == std::string::npos) continue;
        const std::size_t t = l.find("\"text\":\"");
        if (t != std::string::npos) text = l.substr(t + 8, l.rfind('"') - t - 8);
    }
    return text;
}

class Pdf_Dialog : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_pdf_dialog"};
    std::string old_dir;
    void SetUp() override {
        Reset_Pdf_Dialog();  // each test starts from a first opening
        old_dir = gui::IOsDirName();
        ASSERT_TRUE(gui::IOsDirChange(scratch.path().string()));
    }
    void TearDown() override { gui::IOsDirChange(old_dir); }
    // Runs the dialog on a script; returns the name and the run flag.
    std::pair<std::string, int> run(const std::string& script) {
        gui::Gui_Start_Headless(script);
        std::string name = "stale";
        int flag = 7;
        Write_Gni_From_Atoms(name, flag);
        return {name, flag};
    }
};

TEST_F(Pdf_Dialog, ATypedStructureIsSavedAndReopens) {
    // Two atoms typed, X-rays, Rmin 1, a name with a blank; the last line
    // ends with a line break, so both atoms are taken.
    const auto [name, flag] = run(
        "set 1709 5.0 5.0 5.0 90 90 90\n"
        "set 1373 P m -3 m\n"
        "set 1687 Atom Fe1 Fe 0 0 0 0.3 1\\nAtom O1 O 0.5 0 0 0.5 1\\n\n"
        "radio 1701\n"
        "set 1689 1.0\n"
        "set 1707 job one.gni\n"
        "button 1706\n");
    EXPECT_EQ(name, "job one.gni");
    EXPECT_EQ(flag, 0);
    const auto l = lines_of(scratch.path() / "job one.gni");
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[0], "PATTERN_1   1.00");
    EXPECT_EQ(l[1], "Title   GNI-file created by Tracewell-2006:");
    // F9.4 of Rmin 1, Rstep 0.01 (default), Rmax 20 (default).
    EXPECT_EQ(l[3], "PDF_RANGE    1.0000   0.0100  20.0000");
    EXPECT_EQ(l[7], "JOBTYPE X-rays");
    EXPECT_EQ(l.back(), "DELTAS   0.1000   0.2000");
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File((scratch.path() / "job one.gni").string(), cell, group, atoms, "GNI");
    ASSERT_EQ(atoms.Num_Atoms, 2);
    EXPECT_NEAR(cell.Lengths[0], 5.0, 1e-5);
    EXPECT_EQ(std::string(core::trim(atoms.Atoms[1].Label)), "O1");
    EXPECT_NEAR(atoms.Atoms[1].Coords[0], 0.5, 1e-6);
    EXPECT_NEAR(atoms.Atoms[0].Biso, 0.3, 1e-6);

    // Reopened and cancelled: the saved job is shown, nothing is returned.
    const auto [again, again_flag] = run("button 2\n");
    EXPECT_EQ(again, "");
    EXPECT_EQ(again_flag, 0);
    EXPECT_EQ(last_put(1707), "job one.gni");
    // The cell as the panel writes it: 3F12.5 then 3F10.4.
    EXPECT_EQ(last_put(1709), "     5.00000     5.00000     5.00000   90.0000   90.0000   90.0000");
    // "Atom " O1, two blanks, "O " (2 characters), two blanks, then 5F9.5.
    EXPECT_NE(last_put(1687).find("Atom O1  O     0.50000  0.00000  0.00000  0.50000  1.00000\\r\\n"),
              std::string::npos)
        << last_put(1687);
}

TEST_F(Pdf_Dialog, UnreadableAtomsStayInTheDialogAndALastLineWithoutABreakIsTaken) {
    // A bad atom line is refused with the message and the dialog stays; the
    // user then types a line without a line break: it is the job's atom.
    const auto [name, flag] = run(
        "set 1709 5 5 5 90 90 90\n"
        "set 1373 P 1\n"
        "set 1687 Atom Fe1 Fe x y z\\n\n"
        "button 1706\n"
        "set 1687 Atom Fe1 Fe 0 0 0.25 0.3 1\n"
        "button 1706\n");
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Error reading the atoms panel!"), std::string::npos) << boxes[0];
    EXPECT_EQ(name, "PDF_GNI_File.gni");
    EXPECT_EQ(flag, 0);
    const auto l = lines_of(scratch.path() / "PDF_GNI_File.gni");
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.back(), "DELTAS   0.1000   0.2000");
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File((scratch.path() / "PDF_GNI_File.gni").string(), cell, group, atoms, "GNI");
    ASSERT_EQ(atoms.Num_Atoms, 1);
    EXPECT_EQ(std::string(core::trim(atoms.Atoms[0].Label)), "Fe1");
    EXPECT_NEAR(atoms.Atoms[0].Coords[2], 0.25, 1e-6);
    EXPECT_NEAR(atoms.Atoms[0].Biso, 0.3, 1e-6);
}

TEST_F(Pdf_Dialog, AGniImportIsRunAtOnceAndAnImportWithoutAtomsIsRefused) {
    const fs::path in = scratch.path() / "quartz.gni";
    std::ofstream(in) << "Title  quartz\nCell  4.913 4.913 5.405 90 90 120\nSpgr  P 32 2 1\n"
                         "Atom Si  Si  0.4697 0.0 0.0 0.6 1.0\nAtom O   O   0.4135 0.2669 0.1191 1.0 1.0\n";
    const fs::path empty = scratch.path() / "empty.pcr";
    std::ofstream(empty) << "COMM nothing here\n";
    const auto [name, flag] = run("button 1685\nfile " + empty.string() + "\nbutton 1681\nfile " + in.string() +
                                  "\nbutton 1708\n");
    const auto boxes = headless_test::Box_Lines();
    ASSERT_EQ(boxes.size(), 1u);  // the control file gave no atoms
    EXPECT_EQ(name, "PDF_GNI_File.gni");
    EXPECT_EQ(flag, -1);  // written by "Run Radialsum": the caller runs it
    const auto l = lines_of(scratch.path() / "PDF_GNI_File.gni");
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[1], "Title   GNI-file imported from file:" + in.string());
    EXPECT_EQ(l[7], "JOBTYPE Neutrons");
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File((scratch.path() / "PDF_GNI_File.gni").string(), cell, group, atoms, "GNI");
    ASSERT_EQ(atoms.Num_Atoms, 2);
    EXPECT_NEAR(cell.Angles[2], 120.0, 1e-4);

    // A cancelled import still gives the imported title, with the last
    // chosen import name.
    const auto [again, again_flag] = run("button 1452\nfile cancel\nbutton 1706\n");
    EXPECT_EQ(again_flag, 0);
    EXPECT_EQ(lines_of(scratch.path() / again)[1], "Title   GNI-file imported from file:" + in.string());
}

}  // namespace
}  // namespace kestrel::tracewell
