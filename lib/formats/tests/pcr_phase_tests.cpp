// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/pcr_phase.hpp"

#include "kestrel/core/fixed_text.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>  // for getpid
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel;
using namespace kestrel::formats;
namespace fs = std::filesystem;

const std::string two_phases = std::string(KESTREL_FORMATS_TEST_DATA) + "/pcr/two_phases.pcr";

std::vector<std::string> file_lines(const std::string& name) {
    File_Line_List list;
    Load_File_List(name, list);
    return list.Lines;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct Read {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
};

Read read(const std::vector<std::string>& lines, std::optional<int> phase = std::nullopt) {
    Clear_Format_Error();
    Read r;
    Read_Structure_Pcr(lines, static_cast<int>(lines.size()), r.cell, r.group, r.atoms, std::nullopt,
                       phase);
    return r;
}

// Multiplicities from cctbx sgtbx.site_symmetry(...).multiplicity(): Fe at a
// general position of P 1 21/c 1 4, O1 on -1 at (1/2, 0, 0) 2, Na at the
// origin of F m -3 m 4.
TEST(PcrPhase, TwoPhaseFileReadsEachPhaseAlone) {
    const auto lines = file_lines(two_phases);
    for (std::optional<int> phase : {std::optional<int>{}, std::optional<int>{1}}) {
        const Read r = read(lines, phase);
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_FLOAT_EQ(r.cell.Lengths[2], 7.3456f);
        EXPECT_FLOAT_EQ(r.cell.Angles[1], 100.5f);
        EXPECT_EQ(r.group.General_Multiplicity, 4);
        ASSERT_EQ(r.atoms.Num_Atoms, 2);
        const auto& fe = r.atoms.Atoms[0];
        EXPECT_EQ(std::string(core::trim(fe.Label)), "Fe");
        EXPECT_EQ(fe.Label.size(), 20u);
        EXPECT_EQ(fe.Chem_Symbol, "Fe");
        EXPECT_EQ(fe.Thermal_Kind, "aniso");
        EXPECT_EQ(fe.Aniso_Kind, "beta");
        EXPECT_FLOAT_EQ(fe.Biso, 0.5f);
        EXPECT_FLOAT_EQ(fe.Occ, 0.5f);
        EXPECT_EQ(fe.Mult, 4);
        // b11 b22 b33 b12 b13 b23 of the betas line, two below the atom line.
        const crystal::Tensor6 betas = {0.001f, 0.002f, 0.003f, 0.0001f, 0.0002f, 0.0003f};
        for (std::size_t j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(fe.Aniso[j], betas[j]);
        const auto& o = r.atoms.Atoms[1];
        EXPECT_EQ(o.Chem_Symbol, "O-");  // O-2: first character up, second down
        EXPECT_EQ(o.Thermal_Kind, "isotr");
        EXPECT_EQ(o.Aniso_Kind, "beta");
        EXPECT_FLOAT_EQ(o.Coords[0], 0.5f);
        EXPECT_FLOAT_EQ(o.Occ, 0.25f);
        EXPECT_EQ(o.Mult, 2);
    }
    const Read r = read(lines, 2);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_FLOAT_EQ(r.cell.Lengths[0], 5.64f);
    EXPECT_EQ(r.group.General_Multiplicity, 192);
    ASSERT_EQ(r.atoms.Num_Atoms, 1);
    EXPECT_EQ(r.atoms.Atoms[0].Chem_Symbol, "Na");
    EXPECT_EQ(r.atoms.Atoms[0].Mult, 4);
}

// A small one-phase file with the parts each case changes.
std::string one_phase(const std::string& job, const std::string& cell, const std::string& nat,
                      const std::string& tail = "") {
    return "COMM t\n!Job Npr Nph\n" + job + "\n!  Data for PHASE number: 1\nPhase A\n!Nat Dis\n" + nat +
           "\nP -1   <--Space group symbol\n!Atom Typ X Y Z Biso Occ In Fin N_t\n"
           "C1 C 0.1 0.2 0.3 0.5 1.0 0 0 0\n  0 0 0 0 0\n!   a  b  c  alpha  beta  gamma\n" +
           cell + "\n" + tail;
}

struct Bad_Case {
    const char* what;
    std::string text;
    std::optional<int> phase;
    int atoms;
    std::string message;
};

TEST(PcrPhase, MalformedInputsTable) {
    const std::string job = "   0   5   1   0";
    const std::string cell = " 5 6 7 90 90 90";
    std::string many_blocks = "COMM t\n   0   5   21   0\n";
    for (int i = 0; i < 21; ++i) many_blocks += "! Data for PHASE\nP" + std::to_string(i) + "\n";
    const std::vector<Bad_Case> cases = {
        {"good", one_phase(job, cell, "   1"), {}, 1, ""},
        {"five-number cell line", one_phase(job, " 5 6 7 90 90", "   1"), {}, 0,
         " => Problems reading Cell Parameters on PCR file "},
        {"cell header on the last line", "COMM t\n   0   5   1   0\n! Data for PHASE\nA\n! alpha gamma\n", {}, 0,
         " => Problems reading Cell Parameters on PCR file "},
        {"fewer blocks than phases", one_phase("   0   5   3   0", cell, "   1"), {}, 0,
         " Locating Phases failed in this PCR. Please, check it!"},
        {"more than 20 phases", many_blocks, {}, 0, " Locating Phases failed in this PCR. Please, check it!"},
        {"phase number 0", one_phase(job, cell, "   1"), 0, 0, " Locating Phases failed in this PCR. Please, check it!"},
        {"phase number -1", one_phase(job, cell, "   1"), -1, 0, " Locating Phases failed in this PCR. Please, check it!"},
        {"phase number 25", one_phase(job, cell, "   1"), 25, 0, " Locating Phases failed in this PCR. Please, check it!"},
        {"no job line", "COMM t\n! nothing\n", {}, 0,
         " No Phase information was found in this PCR file. Please, check it! "},
        {"zero phases", one_phase("   0   5   0   0", cell, "   1"), {}, 0,
         " No Phase information was found in this PCR file. Please, check it! "},
        {"blank space-group text", "COMM t\n   0 5 1 0\n! Data for PHASE\nA\n   <--Space group symbol\n", {}, 0,
         " => Problems reading Space group on PCR file "},
        {"Nat 0", one_phase(job, cell, "   0"), {}, 0, ""},
        // A phase of nothing but its name: no cell (the caller's kept), no group.
        {"!Nat on the last line", "COMM t\n   0 5 1 0\n! Data for PHASE\nA\n!Nat", {}, 0,
         " => No Cell Parameters (a line naming alpha and gamma, then a b c alpha beta gamma) on PCR "
         "file (phase 1, lines 4 to 5)"},
        // Three atoms announced, one given: the others would be blank atoms
        // at the origin.
        {"fewer atoms than Nat", one_phase(job, cell, "   3"), {}, 0,
         " => Only 1 of the 3 atoms of Nat were found on PCR file (line 7)"},
        {"aniso atom without its betas line",
         "COMM t\n   0 5 1 0\n! Data for PHASE\nA\n! alpha gamma\n 5 6 7 90 90 90\nP 1 <--Space\n"
         "!Nat\n 1\n!Atom Typ\nC1 C 0.1 0.2 0.3 0.5 1.0 0 0 2\n", {}, 1, ""},
        {"empty", "", {}, 0, " No Phase information was found in this PCR file. Please, check it! "},
        // A word that does not read is no line to pass over: the atom would
        // go missing (or take zeros after the word), the cell be refused late.
        {"an atom coordinate 0.2x",
         "COMM t\n!Job Npr Nph\n" + job + "\n!  Data for PHASE number: 1\nPhase A\n!Nat Dis\n   1\n"
         "P -1   <--Space group symbol\n!Atom Typ X Y Z Biso Occ In Fin N_t\n"
         "C1 C 0.1 0.2x 0.3 0.5 1.0 0 0 0\n  0 0 0 0 0\n!   a  b  c  alpha  beta  gamma\n" + cell + "\n",
         {}, 0, " => Problems reading the atom C1 on PCR file (line 10)"},
        {"a cell value 7x", one_phase(job, " 5 6 7x 90 90 90", "   1"), {}, 0,
         " => Problems reading Cell Parameters on PCR file "},
        {"Nat 1x", one_phase(job, cell, "   1x"), {}, 0, " => Problems reading Nat on PCR file (line 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(lines_of(c.text), c.phase);
        EXPECT_EQ(r.atoms.Num_Atoms, c.atoms);
        EXPECT_EQ(static_cast<int>(r.atoms.Atoms.size()), c.atoms);
        EXPECT_EQ(Format_Error_Flag(), !c.message.empty());
        if (!c.message.empty()) EXPECT_EQ(Format_Error_Message(), c.message);
    }
    // The betas line past the end reads as blank: zero betas.
    const Read r = read(lines_of("COMM t\n   0 5 1 0\n! Data for PHASE\nA\n! alpha gamma\n"
                                 " 5 6 7 90 90 90\nP 1 <--Space\n!Nat\n 1\n!Atom Typ\n"
                                 "C1 C 0.1 0.2 0.3 0.5 1.0 0 0 2\n"));
    ASSERT_EQ(r.atoms.Num_Atoms, 1);
    EXPECT_EQ(r.atoms.Atoms[0].Thermal_Kind, "aniso");
    EXPECT_FLOAT_EQ(r.atoms.Atoms[0].Aniso[0], 0.0f);
}

// Phases that once read as success without a structure: a cell of zero or
// negative length, no cell line (the caller's cell kept), a symbol the group
// builder refuses or no symbol (a group of no operators, atoms of
// multiplicity 0), fewer atom lines than Nat (blank atoms at the origin).
// Each is an error naming the item and its line, with no atoms left.
TEST(PcrPhase, PhasesWithoutAStructureAreErrors) {
    const std::string job = "   0   5   1   0";
    const std::string good = one_phase(job, " 5 6 7 90 90 90", "   1");
    auto without = [](std::string text, const std::string& line) {
        text.erase(text.find(line), line.size());
        return text;
    };
    auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string bad_cell =
        " => Bad Cell Parameters on PCR file: the lengths must be positive and the angles span a "
        "cell (line 13)";
    struct Case {
        const char* what;
        std::string text, message;
    };
    // one_phase: the opening "Phase A" is line 5, Nat on line 7, the symbol
    // on line 8, the cell on line 13 of 13.
    const std::vector<Case> cases = {
        {"a = -5", one_phase(job, " -5 6 7 90 90 90", "   1"), bad_cell},
        {"b = 0", one_phase(job, " 5 0 7 90 90 90", "   1"), bad_cell},
        {"flat angles", one_phase(job, " 5 5 5 120 60 60", "   1"), bad_cell},
        {"no cell line", without(good, "!   a  b  c  alpha  beta  gamma\n 5 6 7 90 90 90\n"),
         " => No Cell Parameters (a line naming alpha and gamma, then a b c alpha beta gamma) on PCR "
         "file (phase 1, lines 5 to 11)"},
        {"symbol P 7", replaced(good, "P -1   <--Space", "P 7   <--Space"),
         " => Problems reading Space group on PCR file: P 7 -> *"},
        {"no space-group line", without(good, "P -1   <--Space group symbol\n"),
         " => No Space group (a symbol before <--Space) on PCR file (phase 1, lines 5 to 12)"},
        {"Nat 2 over one atom line", one_phase(job, " 5 6 7 90 90 90", "   2"),
         " => Only 1 of the 2 atoms of Nat were found on PCR file (line 7)"},
        {"Nat 1 without the atoms header", without(good, "!Atom Typ X Y Z Biso Occ In Fin N_t\n"),
         " => Only 0 of the 1 atoms of Nat were found on PCR file (line 7)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read(lines_of(c.text));
        EXPECT_TRUE(Format_Error_Flag());
        if (c.message.back() == '*')
            EXPECT_EQ(Format_Error_Message().substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1));
        else
            EXPECT_EQ(Format_Error_Message(), c.message);
        EXPECT_EQ(r.atoms.Num_Atoms, 0);
        EXPECT_TRUE(r.atoms.Atoms.empty());
    }
    // The good phase: a 5 x 6 x 7 cell (210 A^3), P -1 of order 2, C1 on a
    // general position.
    const Read r = read(lines_of(good));
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_NEAR(r.cell.Cell_Volume, 210.0f, 1e-3f);
    EXPECT_EQ(r.group.General_Multiplicity, 2);
    ASSERT_EQ(r.atoms.Num_Atoms, 1);
    EXPECT_EQ(r.atoms.Atoms[0].Mult, 2);
}

// Several patterns: "NPATT " on a data line; the phase count follows "!Nph".
TEST(PcrPhase, SeveralPatternFile) {
    const std::string text =
        "COMM t\nNPATT 2 1 1\n!Nph Dum\n 1 0 0 0\n! Data for PHASE\nB phase\n"
        "!   a  b  c  alpha  beta  gamma\n 4 4 4 90 90 90 # cubic\nP m -3 m <--Space\n";
    const Read r = read(lines_of(text));
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_FLOAT_EQ(r.cell.Lengths[0], 4.0f);
    EXPECT_EQ(r.group.General_Multiplicity, 48);
    // "!Nph" followed by a line of one number: the scan goes on, nothing found.
    read(lines_of("COMM t\nNPATT 2\n!Nph\n 1\n! Data for PHASE\nB\n"));
    EXPECT_EQ(Format_Error_Message(),
              " No Phase information was found in this PCR file. Please, check it! ");
}

class PhaseLists : public Scratch_Dir_Test {};

TEST_F(PhaseLists, CifPcrAndExtensions) {
    std::vector<std::string> names(4, std::string(12, '?'));
    std::vector<std::array<int, 2>> ranges(4, {9, 9});
    int n = -1;
    // data_global is passed over; lines 3 and 6 open the phases of a 7-line file.
    const std::string cif = write("x.Cif", "data_global\n_a 1\ndata_first  \n_b 2\n# data_no\ndata_second\n_c 3\n");
    List_Phases_In_File(cif, n, names, ranges);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(names[0], "first       ");
    EXPECT_EQ(names[1], "second      ");
    EXPECT_EQ(ranges[0], (std::array<int, 2>{3, 5}));
    EXPECT_EQ(ranges[1], (std::array<int, 2>{6, 7}));
    EXPECT_EQ(ranges[2], (std::array<int, 2>{0, 0}));

    // two_phases.pcr: openings on lines 14 and 33 of 43.
    List_Phases_In_File(two_phases, n, names, ranges);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(n, 2);
    EXPECT_EQ(names[0], "Iron oxide m");
    EXPECT_EQ(names[1], "Rock salt   ");
    EXPECT_EQ(ranges[0], (std::array<int, 2>{14, 32}));
    EXPECT_EQ(ranges[1], (std::array<int, 2>{33, 43}));

    struct Case {
        std::string name, message;
    };
    const std::vector<Case> cases = {
        {write("a.txt", "x\n"), "Extension for this file not valid!"},
        {(dir_ / "nopoint").string(), "No extension was found in the name of the file!"},
        {(dir_ / "missing.cif").string(), "No lines were readen for " + (dir_ / "missing.cif").string() + " !!"},
        {write("empty.pcr", ""), "No lines were readen for " + (dir_ / "empty.pcr").string() + " !!"},
        {write("none.pcr", "COMM\n! x\n"), " No Phase information was found in this PCR file. Please, check it! "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List_Phases_In_File(c.name, n, names, ranges);
        EXPECT_EQ(Format_Error_Message(), c.message);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(names[0], std::string(12, ' '));
    }
    // Fewer blocks than announced: the count keeps the announcement.
    List_Phases_Pcr(write("short.pcr", "COMM\n 0 5 3 0\n! Data for PHASE\nOnly\n"), n, names, ranges);
    EXPECT_EQ(Format_Error_Message(), " Locating Phases failed in this PCR. Please, check it!");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(names[0], "Only        ");
}

TEST_F(PhaseLists, MorePhasesThanRoom) {
    std::vector<std::string> names(1, std::string(8, ' '));
    std::vector<std::array<int, 2>> ranges(1);
    int n = 0;
    const std::string cif = write("m.cif", "data_a\n_x 1\ndata_b\ndata_c\n");
    List_Phases_Cif(cif, n, names, ranges);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ranges[0], (std::array<int, 2>{1, 2}));
    EXPECT_EQ(Format_Error_Message(), "The file " + cif + " holds more than 1 phases");
    const std::string pcr = write("m.pcr", "COMM\n 0 5 2 0\n! Data for PHASE\nOne\n x\n! Data for PHASE\nTwo\n");
    List_Phases_Pcr(pcr, n, names, ranges);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(names[0], "One     ");
    EXPECT_EQ(ranges[0], (std::array<int, 2>{4, 6}));
    EXPECT_EQ(Format_Error_Message(), "The file " + pcr + " holds more than 1 phases");
    // No room at all.
    List_Phases_Pcr(pcr, n, std::span<std::string>(), std::span<std::array<int, 2>>());
    EXPECT_EQ(n, 0);
    List_Phases_Cif(cif, n, std::span<std::string>(), std::span<std::array<int, 2>>());
    EXPECT_EQ(n, 0);
}

}  // namespace
