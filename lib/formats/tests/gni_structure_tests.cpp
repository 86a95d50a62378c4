// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_structure.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
using kestrel::core::fixed;
using kestrel::core::trim;

// The trailing slash lets a bare file name such as two_phases.gni be appended directly to form a
// path.
const std::string gni_data = std::string(KESTREL_FORMATS_TEST_DATA) + "/gni/";

// One value holding the three outputs of Read_Structure_Gni. A test that assigns a new result
// replaces cell, group and atoms together, so nothing of an earlier read can satisfy a later
// expectation.
struct Structure {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
};

// Reads the whole list of lines; with no phase given the reader takes the first one, as the phase
// test below shows. The helper does not clear the error state itself, so after a refused read the
// next expectation of no error also checks that a good read leaves no older message standing.
Structure read(const std::vector<std::string>& lines, std::optional<int> phase = std::nullopt) {
    Structure s;
    Read_Structure_Gni(lines, static_cast<int>(lines.size()), s.cell, s.group, s.atoms,
                       std::nullopt, phase);
    return s;
}

// ---- Round trip of random cctbx structures ---------------------------------

// The operators as the fixture writes them: rotation by rows, translation in
// 24ths reduced to 0..23.
std::vector<std::string> op_rows(const symmetry::Space_Group_Data& g) {
    // Each operator becomes one string of twelve integers separated by blanks, so that operators
    // can be compared exactly and a mismatch can be read in the test's output.
    std::vector<std::string> rows;
    for (int k = 0; k < g.General_Multiplicity; ++k) {
        const symmetry::Sym_Op& op = g.Operators[static_cast<std::size_t>(k)];
        std::string r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r += std::to_string(op.Rotation_Part(i, j)) + " ";
        for (int i = 0; i < 3; ++i) {
            // Rounding is needed because fractions such as 5/6 are not exact in binary: in single
            // precision 5/6 times 24 is 19.9999995, which a plain cast would cut to 19 instead of
            // 20.
            const int t = static_cast<int>(std::lround(op.Translation_Part[static_cast<std::size_t>(i)] * 24.0));
            // The remainder of a negative number is negative in C++, hence the second step: a
            // translation of -1/4 gives t = -6, then 18, the same as 3/4, and -24 gives 0. The
            // last number has no blank after it, since the strings are compared whole.
            r += std::to_string(((t % 24) + 24) % 24) + (i < 2 ? " " : "");
        }
        rows.push_back(r);
    }
    // The order in which a group lists its operators carries no meaning here, so the rows are
    // sorted. The order is that of text, not of numbers, and the expected rows have to be in the
    // same one.
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST(GniStructure, RandomCctbxStructuresReadBack) {
    const std::vector<Gni_Expected> all = load_gni_expected();
    // 20 groups and the two phases of two_phases.gni.
    ASSERT_EQ(all.size(), 22u);
    for (const Gni_Expected& e : all) {
        SCOPED_TRACE(e.file + " phase " + std::to_string(e.phase));
        File_Line_List list;
        // The error state outlives a single read, so it is cleared for each structure; otherwise a
        // failure of the previous file would be reported against this one.
        Clear_Format_Error();
        Load_File_List(gni_data + e.file, list);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        Structure s;
        Read_Structure_Gni(list.Lines, list.Line_Count, s.cell, s.group, s.atoms, std::nullopt,
                           e.phase);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();

        for (int i = 0; i < 3; ++i) {
            // The tolerance is relative, as suits single precision: a length of 10 may be off by
            // 1e-5. The expected cell is one array, lengths at 0 to 2 and angles at 3 to 5, hence
            // the i + 3 below.
            EXPECT_NEAR(s.cell.Lengths[i], e.cell[i], 1e-6 * e.cell[i]);
            EXPECT_NEAR(s.cell.Angles[i], e.cell[i + 3], 1e-6 * e.cell[i + 3]);
            // The sigmas may be zero, where a relative tolerance would allow no difference at all,
            // so an absolute one is used.
            EXPECT_NEAR(s.cell.Lengths_Sigma[i], e.sigmas[i], 1e-9);
            EXPECT_NEAR(s.cell.Angles_Sigma[i], e.sigmas[i + 3], 1e-8);
        }
        EXPECT_NEAR(s.cell.Cell_Volume, e.volume, 2e-6 * e.volume);
        EXPECT_EQ(op_rows(s.group), e.ops);

        // This has to stop the test on a mismatch, because the loop below indexes the atoms read
        // by the number of atoms expected.
        ASSERT_EQ(s.atoms.Num_Atoms, static_cast<int>(e.atoms.size()));
        for (std::size_t k = 0; k < e.atoms.size(); ++k) {
            const Gni_Expected_Atom& x = e.atoms[k];
            const crystal::Atom_Record& a = s.atoms.Atoms[k];
            SCOPED_TRACE(x.label);
            EXPECT_EQ(trim(a.Label), x.label);
            EXPECT_EQ(trim(a.Chem_Symbol), x.chem);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.Coords[i], x.x[i], 1e-6);
            EXPECT_EQ(a.Mult, x.mult);
            EXPECT_NEAR(a.Occ, x.occ, 1e-6);
            EXPECT_NEAR(a.Biso, x.biso, 1e-5);
            EXPECT_EQ(a.Aniso_Kind, x.kind);
            // The thermal kind follows from the anisotropic kind: an atom without anisotropic
            // values is isotropic, and one with them in whatever form is anisotropic.
            EXPECT_EQ(a.Thermal_Kind, x.kind == "none" ? "isotr" : "aniso");
            // The six values are compared with the betas. The fixed part of the tolerance serves
            // the components that are zero; for a beta of 0.01 the sum is 1e-7 + 2e-8 = 1.2e-7.
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(a.Aniso[i], x.beta[i], 1e-7 + 2e-6 * std::fabs(x.beta[i])) << i;
        }
    }
}

// ---- Edge cases of phases, groups and completion -----------------------------

TEST(GniStructure, PhaseBlocksAndTheirRefusals) {
    const auto two = lines_of({"CELL 9 9 9 90 90 90", "phase_1", "CELL 4 4 4 90 90 90", "SPGR P 1",
                               "ATOM A1 C 0 0 0", "PHASE_2", "CELL 5 5 5 90 90 90", "SPGR P 1"});
    // The header's CELL is seen by no phase.
    Structure s = read(two);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_FLOAT_EQ(s.cell.Lengths[0], 4.0f);
    EXPECT_EQ(s.atoms.Num_Atoms, 1);
    s = read(two, 2);
    EXPECT_FLOAT_EQ(s.cell.Lengths[0], 5.0f);
    // The atom of phase 1 must not leak into phase 2, whose block is only the cell and the group.
    EXPECT_EQ(s.atoms.Num_Atoms, 0);

    // Without phase_ lines phase 2 is the last line alone.
    const auto one = lines_of({"CELL 4 4 4 90 90 90", "SPGR P 1"});
    s = read(one, 2);
    EXPECT_EQ(Format_Error_Message(), " Bad Cell Parameters... (no CELL line in lines 2 to 2)");

    // 0 and 21 are the nearest values outside the range accepted, -1 and 25 lie further out. Phase
    // numbers are refused before any block is sought, so the message names the number and not a
    // missing CELL line.
    for (int phase : {0, -1, 21, 25}) {
        s = read(two, phase);
        EXPECT_EQ(Format_Error_Message(),
                  " Bad phase number: " + std::to_string(phase) + " (phases 1 to 20 can be read)");
    }
    std::vector<std::string> many;
    for (int k = 1; k <= 22; ++k) {
        many.push_back(fixed("phase_" + std::to_string(k), 256));
        many.push_back(fixed("CELL 4 4 4 90 90 90", 256));
        many.push_back(fixed("SPGR P 1", 256));
    }
    // Phase 1 is complete in itself, yet the read is refused: the phase_ lines of the whole list
    // are counted, not just those up to the phase wanted.
    s = read(many, 1);
    // The 22nd phase_ line is line 64.
    EXPECT_EQ(Format_Error_Message(), " Too many phase_ lines: more than 21 (line 64)");
    many.resize(63);  // 21 phase_ lines: phase 20 can be read
    s = read(many, 20);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
}

TEST(GniStructure, GroupFromSpgrGenOrSymmLines) {
    const std::string cell = "CELL 5 5 5 90 90 90";
    // SPGR wins over SYMM lines.
    Structure s = read(lines_of({cell, "SYMM x,y,z", "SYMM -x,-y,-z", "SPGR P m -3 m", "ATOM A C 0.1 0.2 0.3"}));
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    // The two SYMM lines alone would have given 2, so 48 can only come from the symbol.
    EXPECT_EQ(s.group.General_Multiplicity, 48);
    // GEN lines win over SYMM lines, and are closed: -x,-y,-z and x+1/2,y+1/2,z
    // generate C -1 (order 4).
    s = read(lines_of({cell, "SYMM x,y,z", "gen -x,-y,-z", "GEN  x+1/2,y+1/2,z", "ATOM A C 0.1 0.2 0.3"}));
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(s.group.General_Multiplicity, 4);
    // (0.1, 0.2, 0.3) lies on no symmetry element of this group, so its multiplicity is the
    // general one and the occupancy filled in is 4/4.
    EXPECT_FLOAT_EQ(s.atoms.Atoms[0].Occ, 1.0f);
    // SYMM lines alone are the complete list.
    s = read(lines_of({cell, "SYMM x,y,z", "SYMM -x,-y,-z", "ATOM A C 0 0 0"}));
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(s.group.General_Multiplicity, 2);
    // On the centre of symmetry: 1 of 2 positions.
    EXPECT_EQ(s.atoms.Atoms[0].Mult, 1);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[0].Occ, 0.5f);
    // Without atoms the missing-symbol message stays set.
    s = read(lines_of({cell, "SYMM x,y,z", "SYMM -x,-y,-z"}));
    // The group is built although the error flag is set; the flag alone does not tell whether the
    // operators can be used. The same SYMM lines followed by an atom left no error above.
    EXPECT_EQ(s.group.General_Multiplicity, 2);
    EXPECT_EQ(Format_Error_Message(),
              " Problems reading the Space Group symbol/number (no SPGR or SPACEG line in lines 1 to 3)");
}

TEST(GniStructure, AnisotropicSigmasTakeTheScaleOfTheirValues) {
    // Each sigma is converted with its value: beta_ii = 2 pi^2 U_ii / a_i^2
    // and B_ii / (4 a_i^2) in this tetragonal cell (a = 4, c = 8).
    const auto lines = lines_of({"CELL 4 4 8 90 90 90", "SPGR P 1", "ATOM Z2 C 0 0 0",
                                 "U_IJ 0.0100(20) 0.01 0.0200(40) 0 0 0", "ATOM Z3 C 0 0 0",
                                 "B_IJ 0.80(8) 0.8 1.60(16) 0 0 0"});
    Structure s = read(lines);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(s.atoms.Num_Atoms, 2);
    const auto& u = s.atoms.Atoms[0];
    // The digits in parentheses count in the last places of the value: 0.0100(20) has a sigma of
    // 0.0020, and 19.739208 is 2 pi^2. With a^2 = 16 the result is 0.0024674.
    EXPECT_NEAR(u.Aniso_Sigma[0], 19.739208 * 0.0020 / 16.0, 1e-8);
    EXPECT_NEAR(u.Aniso_Sigma[2], 19.739208 * 0.0040 / 64.0, 1e-8);
    // A value written without parentheses has a sigma of zero, and the conversion keeps it so.
    EXPECT_FLOAT_EQ(u.Aniso_Sigma[1], 0.0f);
    const auto& b = s.atoms.Atoms[1];
    // 0.80(8) means a sigma of 0.08. The divisor is 4 a^2 = 64 here and 4 c^2 = 256 for the third
    // component, giving 0.00125 and 0.000625.
    EXPECT_NEAR(b.Aniso_Sigma[0], 0.08 / 64.0, 1e-8);
    EXPECT_NEAR(b.Aniso_Sigma[2], 0.16 / 256.0, 1e-8);
}

TEST(GniStructure, OccupanciesMultiplicitiesAndBetas) {
    // I 4/m m m, general multiplicity 32; (0,0,0.3) multiplicity 4, occupancy
    // 4/32; (0,0,0) 2/32 (/usr/bin/python3, cctbx: space_group_info("I 4/m m
    // m").group().order_z() and site_symmetry(unit_cell((4,4,8,90,90,90)),
    // group, site).multiplicity()).
    const auto lines = lines_of({
        "CELL 4 4 8 90 90 90",
        "SPGR I 4/m m m",
        "ATOM Z1 C 0 0 0.3",
        "ATOM Z2 C 0 0 0.0 0.5 0.75",  // occupancy given: kept
        "U_IJ 0.01 0.01 0.02 0 0 0",
        "ATOM Z3 C 0 0 0",
        "B_IJ 0.8 0.8 1.6 0 0 0",
        "ATOM Z4 C 0.1 0.2 0.3",
        "BETA 0.001 0.002 0.003 0 0 0",
        " ATOM Z5 C 0 0 0",  // counted, not read
    });
    Structure s = read(lines);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(s.atoms.Num_Atoms, 4);
    // The list is sized by the count of atom lines, which includes the indented one, while
    // Num_Atoms counts those actually read. Loops over the atoms must therefore stop at Num_Atoms
    // and not at the size of the list.
    EXPECT_EQ(s.atoms.Atoms.size(), 5u);
    EXPECT_EQ(s.atoms.Atoms[0].Mult, 4);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[0].Occ, 0.125f);
    EXPECT_EQ(s.atoms.Atoms[1].Mult, 2);
    // An occupancy written on the line is kept, where the derived one would be 2/32 = 0.0625, as
    // for Z3 at the same position.
    EXPECT_FLOAT_EQ(s.atoms.Atoms[1].Occ, 0.75f);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[2].Occ, 0.0625f);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[3].Occ, 1.0f);
    // beta11 = 2 pi^2 U11 / a^2 = 19.739208 x 0.01 / 16 = 0.012337005;
    // beta33 = 19.739208 x 0.02 / 64 = 0.0061685025.
    EXPECT_EQ(s.atoms.Atoms[1].Aniso_Kind, "beta");
    EXPECT_NEAR(s.atoms.Atoms[1].Aniso[0], 0.012337005, 1e-8);
    EXPECT_NEAR(s.atoms.Atoms[1].Aniso[2], 0.0061685025, 1e-8);
    // beta11 = B11 / (4 a^2) = 0.8 / 64 = 0.0125; beta33 = 1.6 / 256.
    EXPECT_EQ(s.atoms.Atoms[2].Aniso_Kind, "beta");
    EXPECT_NEAR(s.atoms.Atoms[2].Aniso[0], 0.0125, 1e-8);
    EXPECT_NEAR(s.atoms.Atoms[2].Aniso[2], 0.00625, 1e-8);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[3].Aniso[1], 0.002f);  // as written

    // A lattice translate far from the cell has the multiplicity of its
    // position: 60394.5 is 0.5 (exact in single precision), so (0.1, 0.5,
    // 0.2) of R -3 (18 positions), and (0, 0, -60394) is the origin, 3 of
    // 18 (cctbx: site_symmetry(unit_cell((5,5,14,90,90,120)), space_group_info(
    // "R -3 :H").group(), site).multiplicity()).
    s = read(lines_of({"CELL 5 5 14 90 90 120", "SPGR R -3", "ATOM F1 C 0.1 60394.5 0.2",
                       "ATOM F2 C 0 0 -60394"}));
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(s.atoms.Atoms[0].Mult, 18);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[0].Occ, 1.0f);
    EXPECT_EQ(s.atoms.Atoms[1].Mult, 3);

    // The last atom line failing leaves every atom uncompleted.
    auto failing = lines;
    failing.push_back(fixed("ATOM Z6 C 0.5", 256));
    s = read(failing);
    EXPECT_EQ(Format_Error_Message(), "Error reading Coordinates of atom:" + fixed("Z6", 20) + " (line 11)");
    EXPECT_EQ(s.atoms.Num_Atoms, 4);
    // Multiplicities, occupancies and the conversion to beta are filled in after all atom lines
    // have been read. An error in the last one thus leaves the first four counted but with
    // multiplicity 0 and, for Z2, the values still in the form written.
    EXPECT_EQ(s.atoms.Atoms[0].Mult, 0);
    EXPECT_FLOAT_EQ(s.atoms.Atoms[0].Occ, 0.0f);
    EXPECT_EQ(s.atoms.Atoms[1].Aniso_Kind, "u_ij");
}

TEST(GniStructure, JobDescriptionOfThePhase) {
    const auto lines = lines_of({"TITLE two", "phase_1 Alpha", "CELL 4 4 4 90 90 90", "SPGR P 1",
                                 "PATT_1 NEUT_2THE 2.4 0 0 5 160", "phase_2 Beta"});
    Structure s;
    Job_Description job;
    Read_Structure_Gni(lines, 6, s.cell, s.group, s.atoms, std::nullopt, 1, &job);
    EXPECT_FALSE(Format_Error_Flag());
    // The block runs from its phase_ line to the next one, both included.
    EXPECT_EQ(job.Num_Phases, 2);
    // The TITLE line stands before the phase_1 line, outside the block, so the job keeps the
    // default title.
    EXPECT_EQ(job.Title, fixed(" General Job: Lattica", 120));
    EXPECT_EQ(job.Pattern_Kind[0], fixed("NEUT_2THE", 16));
    EXPECT_FLOAT_EQ(job.Range_2Theta[0][1], 160.0f);
}

// ---- Malformed input ----------------------------------------------------------

TEST(GniStructure, MalformedInputGivesTheReadersMessageWithItsLine) {
    namespace fs = std::filesystem;
    // The process number keeps test programs running at the same time from writing into each
    // other's files.
    const fs::path dir = fs::temp_directory_path() /
                         ("kestrel_gni_malformed_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string ok_cell = "CELL 5 5 5 90 90 90\n";
    const std::string spgr = "SPGR P 1\n";
    const std::string head = ok_cell + spgr;
    std::string symm193;
    for (int k = 0; k < 193; ++k) symm193 += "SYMM x,y,z\n";
    // The reader's messages carry the label padded to its full width of 20, so the expected texts
    // need the same blanks before " (line".
    const std::string label20 = fixed("X", 20);
    // One malformed or borderline file. An empty message means that the file must read without
    // error; in a message, @ stands for the path of the file and a final * marks a text compared
    // only by its beginning. The number of atoms is checked for failures too.
    struct Case {
        const char* name;
        std::string text;  // nullptr-like "<missing>" for a missing file
        std::string message;
        int atoms;
    };
    // The atom counts show how far a read got: a symbol or SYMM line that yields no group still
    // leaves the atom read, while a missing group line or a bad cell stops before the atoms. In
    // the long line, 16 characters and 240 blanks fill the 256 kept, so the last 90 falls off.
    const std::vector<Case> cases = {
        {"empty", "", "The file @ contains nothing", 0},
        {"missing", "<missing>", "The file @ contains nothing", 0},
        // Lines are held to 256 characters: the sixth number is lost.
        {"long line", "CELL 5 5 5 90 90" + std::string(240, ' ') + " 90\n" + spgr,
         " Bad Cell Parameters... (line 1)", 0},
        {"long comment", "! " + std::string(5000, 'x') + "\n" + head + "ATOM A C 0 0 0\n", "", 1},
        {"CR LF", "CELL 5 5 5 90 90 90\r\nSPGR P 1\r\nATOM A C 0 0 0\r\n", "", 1},
        {"tabs", "CELL\t5 5 5 90 90 90\n" + spgr, " Bad Cell Parameters... (line 1)", 0},
        {"non-ASCII", head + "ATOM X Fe 0.1 0.2 \xc2\xbd\n",
         "Error reading Coordinates of atom:" + label20 + " (line 3)", 0},
        {"seven cell numbers", "CELL 5 5 5 90 90 90 90\n" + spgr, " Bad Cell Parameters... (line 1)", 0},
        {"eleven atom numbers", head + "ATOM A C 0 0 0 1 1 0 0 0 0 0 0\n", "", 1},
        {"question mark", head + "ATOM X Fe ? 0 0\n", "Error reading parameters of atom:" + label20 + " (line 3)", 0},
        {"dot", head + "ATOM X Fe 0.5 . 0\n", "Error reading Coordinates of atom:" + label20 + " (line 3)", 0},
        {"open parenthesis", "CELL 5 5 5 90 90 1.2(\n" + spgr, " Bad Cell Parameters... (line 1)", 0},
        {"1e400 cell", "CELL 1e400 5 5 90 90 90\n" + spgr, " Bad Cell Parameters... (line 1)", 0},
        {"1e400 coordinate", head + "ATOM X Fe 0.5 0.5 1e400\n",
         "Error reading Coordinates of atom:" + label20 + " (line 3)", 0},
        {"zero cell", "CELL 0 0 0 90 90 90\n" + spgr, " Bad Cell Parameters... (line 1: Bad cell parameters)", 0},
        // A negative length once built a cell of negative volume.
        {"negative length", "CELL -5 5 5 90 90 90\n" + spgr + "ATOM A C 0 0 0\n",
         " Bad Cell Parameters... (line 1: Bad cell parameters)", 0},
        {"angles that close no cell", "CELL 5 5 5 150 150 150\n" + spgr,
         " Bad Cell Parameters... (line 1: Bad cell parameters)", 0},
        {"symbol the builder refuses", ok_cell + "SPGR P 7\nATOM A C 0 0 0\n",
         " Problems reading the Space Group symbol/number (line 2: P 7 -> *", 1},
        {"SYMM of two components", ok_cell + "SYMM X,Y\nATOM A C 0 0 0\n",
         " Problems reading the Space Group symbol/number (SYMM lines from line 2 -> *", 1},
        {"long label", head + "ATOM Oxygen12 O 0 0 0\n", "", 1},
        {"ATOM with no number", head + "ATOM X Fe\n", "Error reading parameters of atom:" + label20 + " (line 3)", 0},
        {"ATOM with one number", head + "ATOM X Fe 0.1\n",
         "Error reading Coordinates of atom:" + label20 + " (line 3)", 0},
        {"ATOM with two numbers", head + "ATOM X Fe 0.1 0.2\n",
         "Error reading Coordinates of atom:" + label20 + " (line 3)", 0},
        {"U_IJ with 5 values", head + "ATOM X Fe 0 0 0\nU_IJ 0.01 0.01 0.01 0 0\n",
         "  Error reading the anisotropic thermal parameters of atom:" + label20 + " (line 4)", 0},
        {"unparsable symbol", ok_cell + "SPGR X 9 9\nATOM A C 0 0 0\n",
         " Problems reading the Space Group symbol/number (line 2: X 9 9 -> The space-group symbol cannot be read: X 9 9)", 1},
        {"unparsable SYMM", ok_cell + "SYMM x,y,z\nSYMM garbage\nATOM A C 0 0 0\n",
         " Problems reading the Space Group symbol/number (SYMM lines from line 2 -> Invalid character... g in operator string)",
         1},
        {"no group", ok_cell + "ATOM A C 0 0 0\n",
         " Problems reading the Space Group symbol/number (no SPGR or SPACEG line in lines 1 to 2)", 0},
        {"193 SYMM lines", ok_cell + symm193 + "ATOM A C 0 0 0\n", " Too many SYMM lines: more than 192 (line 194)", 0},
        {"MOLE in a label", head + "ATOM MOLE1 C 0 0 0\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name of a case is also its file name, so names must differ from each other and hold
        // no character that a path cannot take.
        const std::string path = (dir / (std::string(c.name) + ".gni")).string();
        // Binary mode keeps the CR LF pairs and other bytes as given. The temporary stream closes
        // at the end of the statement, so the file is complete before it is loaded.
        if (c.text != "<missing>") std::ofstream(path, std::ios::binary) << c.text;
        File_Line_List list;
        Structure s;
        Clear_Format_Error();
        Load_File_List(path, list);
        // A file that fails to load is not read further, so the message compared is the loader's;
        // the new Structure then still has no atoms.
        if (!Format_Error_Flag())
            Read_Structure_Gni(list.Lines, list.Line_Count, s.cell, s.group, s.atoms);
        std::string message = c.message;
        if (const std::size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, path);
        // A message ending in "*" is the start of the message, the group
        // builder's own reason following it.
        if (!message.empty() && message.back() == '*') {
            message.pop_back();
            EXPECT_EQ(Format_Error_Message().substr(0, message.size()), message);
        } else {
            EXPECT_EQ(Format_Error_Message(), message);
        }
        // The flag and the message must agree: an empty message goes with no error, and any text
        // with one.
        EXPECT_EQ(Format_Error_Flag(), !message.empty());
        EXPECT_EQ(s.atoms.Num_Atoms, c.atoms);
        // Even after an error the atoms that count as read must hold finite numbers, so that
        // nothing overflowing is left in the list.
        for (int k = 0; k < s.atoms.Num_Atoms; ++k) {
            const crystal::Atom_Record& a = s.atoms.Atoms[static_cast<std::size_t>(k)];
            EXPECT_TRUE(std::isfinite(a.Occ) && std::isfinite(a.Coords[0]) && std::isfinite(a.Aniso[0]));
        }
    }
    // The loop uses only EXPECT checks, which let the test go on, so this line is reached after a
    // failing case as well; an ASSERT there would return early and leave the directory behind.
    fs::remove_all(dir);
}

}  // namespace
