// SPDX-License-Identifier: GPL-3.0-or-later
// The files the plotter writes for the programs it starts: the sequential
// run's argument text and script, the pair-distribution job file from a
// typed structure and from a gni import, and the atoms panel's texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "kesref_job.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "shell/pdf_job.hpp"
#include "shell/refinement_runs.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;
using testing::lines_of;

TEST(Sequence_Run, ArgumentTextScriptAndNames) {
    Sequence_Request r;
    r.control_code = "pbso4";
    r.data_code = "pb.dat";
    r.first = 1;
    r.last = 20;
    r.save_prf = true;
    r.save_mic = true;
    // By hand: I6 of 1 is five blanks and 1, of 20 four blanks and 20.
    EXPECT_EQ(Sequence_Argument_Text(r), "seq pbso4 pb.dat      1     20 Y N Y N N");
    r.temperature_file = "temps.txt";
    r.calc_files = true;
    EXPECT_EQ(Sequence_Argument_Text(r), "seq pbso4 pb.dat      1     20 Y N Y N Y -temp temps.txt");
    r.control_code = "my code";
    EXPECT_EQ(Sequence_Argv(r), (std::vector<std::string>{"seq", "my code", "pb.dat", "1", "20", "Y", "N", "Y",
                                                           "N", "Y", "-temp", "temps.txt"}));

    kestrel::testing::Scratch_Dir dir("tracewell_seq");
    const std::string script = Sequence_Script_Name((dir.path() / "run.pcr").string(), "LINU");
    EXPECT_EQ(script, (dir.path() / "run_KRseq.sh").string());
    EXPECT_EQ(Sequence_Script_Name("C:\\x\\run.pcr", "WIND"), "C:\\x\\run_KRseq.bat");
    std::string message;
    r.control_code = "run";
    // Written twice: one line each time.
    for (int k = 0; k < 2; ++k) ASSERT_TRUE(Write_Sequence_Script(script, r, message)) << message;
    EXPECT_EQ(lines_of(script),
              std::vector<std::string>{"kesref seq run pb.dat      1     20 Y N Y N Y -temp temps.txt"});
    // No control file chosen: no script under a blank name.
    EXPECT_FALSE(Write_Sequence_Script("", r, message));
    EXPECT_NE(message.find("Select PCR file"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "_KRseq.sh"));
    // The temperature file keeps its directory here (only a Windows one is
    // cut), and a backslash is part of a name.
    EXPECT_EQ(Temperature_File_Base("/data/t/temps.txt  "), "/data/t/temps.txt");
    EXPECT_EQ(Temperature_File_Base("/data/a\\b.txt"), "/data/a\\b.txt");
}

// ---- Pair-distribution job ---------------------------------------------

Atoms_Panel typed_panel() {
    Atoms_Panel p;
    p.cell = "  5.4300 5.4300 5.4300 90 90 90";
    p.group = "F d -3 m";
    p.atoms = "Atom Si1 Si 0.125 0.125 0.125 0.5 1.0\r\n  atom O1 O 0.25 0.125 0.0 0.5 1.0\r\n\r\n";
    return p;
}

// The nine fixed lines at the top and the last one, by hand from the
// dialog's defaults (F9.4, no separators).
void expect_fixed_lines(const std::vector<std::string>& l, const std::string& title) {
    ASSERT_GT(l.size(), 11u);
    const std::vector<std::string> head = {"PATTERN_1   1.00",
                                           title,
                                           "!           Rmin    Rstep     Rmax ",
                                           "PDF_RANGE    0.5000   0.0100  20.0000",
                                           "QMAX    30.0000",
                                           "DAMP     0.0120",
                                           "BROAD    0.0200",
                                           "JOBTYPE X-rays",
                                           "PHASE_01   1.00"};
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 9), head);
    EXPECT_EQ(l.back(), "DELTAS   0.1000   0.2000");
}

// The structure read back from the job by the library's gni reader.
void expect_structure(const fs::path& file, const Pdf_Job& job) {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Read_Structure_File(file.string(), cell, group, atoms, "GNI");
    ASSERT_EQ(atoms.Num_Atoms, job.Atoms.Num_Atoms);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(cell.Lengths[k], job.Cell.Lengths[k], 1e-4);
    EXPECT_EQ(group.HM_Symbol, job.Group.HM_Symbol);
    for (int i = 0; i < atoms.Num_Atoms; ++i) {
        const auto& a = atoms.Atoms[static_cast<std::size_t>(i)];
        const auto& b = job.Atoms.Atoms[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.Label, b.Label);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.Coords[k], b.Coords[k], 1e-5);
        EXPECT_NEAR(a.Biso, b.Biso, 1e-5);
    }
}

TEST(Pdf_Job_File, FromATypedStructure) {
    kestrel::testing::Scratch_Dir dir("tracewell_pdf");
    Pdf_Job job;
    job.Radiation = 2;
    ASSERT_TRUE(Read_Atoms_Panel(typed_panel(), job));
    ASSERT_EQ(job.Atoms.Num_Atoms, 2);  // "atom" in lower case counts; blank lines do not
    const fs::path file = dir.path() / "job.gni";
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File(file.string(), job, message)) << message;
    expect_fixed_lines(lines_of(file), "Title   GNI-file created by Tracewell-2006:");
    expect_structure(file, job);
}

TEST(Pdf_Job_File, FromAGniImport) {
    kestrel::testing::Scratch_Dir dir("tracewell_pdf");
    const fs::path in = dir.path() / "in.gni";
    std::ofstream(in) << "Title  quartz\nCell  4.913 4.913 5.405 90 90 120\nSpgr  P 32 2 1\n"
                         "Atom Si  Si  0.4697 0.0 0.0 0.6 1.0\nAtom O   O   0.4135 0.2669 0.1191 1.0 1.0\n";
    Pdf_Job job;
    job.Radiation = 2;
    formats::Read_Structure_File(in.string(), job.Cell, job.Group, job.Atoms, "GNI");
    ASSERT_EQ(job.Atoms.Num_Atoms, 2);
    job.Imported = true;
    job.Import_File = in.string();
    const fs::path file = dir.path() / "out.gni";
    std::string message;
    ASSERT_TRUE(Write_Pdf_Job_File(file.string(), job, message)) << message;
    expect_fixed_lines(lines_of(file), "Title   GNI-file imported from file:" + in.string());
    expect_structure(file, job);
    // The panel shows the import and reads back to the same structure.
    const Atoms_Panel p = Fill_Atoms_Panel(job.Cell, job.Group, job.Atoms);
    EXPECT_EQ(p.cell, "     4.91300     4.91300     5.40500   90.0000   90.0000  120.0000");
    Pdf_Job back;
    ASSERT_TRUE(Read_Atoms_Panel(p, back));
    EXPECT_EQ(back.Group.HM_Symbol, job.Group.HM_Symbol);
    EXPECT_EQ(back.Atoms.Num_Atoms, 2);
}

TEST(Atoms_Panel_Text, LinesSplitAndFiveHundredAtomsRoundTrip) {
    // The atom line of the worked example, by hand.
    crystal::Atom_List one;
    crystal::Allocate_Atom_List(1, one);
    one.Num_Atoms = 1;
    one.Atoms[0].Label = "O1";
    one.Atoms[0].Chem_Symbol = "O";
    one.Atoms[0].Coords = {0.25f, 0.125f, 0.0f};
    one.Atoms[0].Biso = 0.5f;
    one.Atoms[0].Occ = 1.0f;
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    EXPECT_EQ(Fill_Atoms_Panel(cell, group, one).atoms, "Atom O1  O     0.25000  0.12500  0.00000  0.50000  1.00000\r\n");

    // Splitting: CR dropped, blank lines dropped, a quoted line feed kept,
    // the text after the last line feed a line of its own (blank: none).
    EXPECT_EQ(Split_Text_Lines("a\r\n\r\n  \nb \"x\ny\"\r\nlast"),
              (std::vector<std::string>{"a", "b \"x\ny\"", "last"}));
    EXPECT_EQ(Split_Text_Lines("a\n  "), (std::vector<std::string>{"a"}));
    EXPECT_EQ(Split_Text_Lines("only\r"), (std::vector<std::string>{"only"}));

    // 500 atoms (more than the 400 lines of old), some anisotropic.
    Pdf_Job job;
    ASSERT_TRUE(Read_Atoms_Panel(typed_panel(), job));
    crystal::Atom_List many;
    crystal::Allocate_Atom_List(500, many);
    many.Num_Atoms = 500;
    for (int i = 0; i < 500; ++i) {
        auto& a = many.Atoms[static_cast<std::size_t>(i)];
        a.Label = "A" + std::to_string(i + 1);
        a.Chem_Symbol = i % 2 ? "O" : "Si";
        a.Coords = {0.001f * static_cast<float>(i), 0.5f, 0.25f};
        a.Biso = 0.01f * static_cast<float>(i % 100);
        a.Occ = 1.0f;
        if (i % 7 == 0) {
            a.Thermal_Kind = "aniso";
            a.Aniso_Kind = "u_ij";
            a.Aniso = {0.01f, 0.02f, 0.03f, 0.001f, 0.002f, 0.003f};
        }
    }
    const Atoms_Panel p = Fill_Atoms_Panel(job.Cell, job.Group, many);
    Pdf_Job back;
    ASSERT_TRUE(Read_Atoms_Panel(p, back));
    ASSERT_EQ(back.Atoms.Num_Atoms, 500);
    for (int i = 0; i < 500; ++i) {
        const auto& a = many.Atoms[static_cast<std::size_t>(i)];
        const auto& b = back.Atoms.Atoms[static_cast<std::size_t>(i)];
        EXPECT_EQ(std::string(core::trim(b.Label)), std::string(core::trim(a.Label))) << i;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.Coords[k], a.Coords[k], 5e-6) << i;
        EXPECT_NEAR(b.Biso, a.Biso, 5e-6) << i;
        EXPECT_EQ(b.Thermal_Kind, a.Thermal_Kind) << i;
        if (i % 7 != 0) continue;
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(b.Aniso[k], a.Aniso[k], 5e-7) << i;
    }
    // A typed last line without a line feed is read as the others.
    Atoms_Panel cut = p;
    cut.atoms += "Atom X1 O 0.1 0.1 0.1 0.5 1.0";
    Pdf_Job again;
    ASSERT_TRUE(Read_Atoms_Panel(cut, again));
    ASSERT_EQ(again.Atoms.Num_Atoms, 501);
    EXPECT_EQ(std::string(core::trim(again.Atoms.Atoms[500].Label)), "X1");
    EXPECT_NEAR(again.Atoms.Atoms[500].Biso, 0.5, 1e-6);
}

}  // namespace
}  // namespace kestrel::tracewell
