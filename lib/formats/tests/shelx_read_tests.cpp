// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/shelx_read.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::formats;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        l.resize(core::file_line_length, ' ');
        out.push_back(l);
    }
    return out;
}

struct Read {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
};

Read read_text(const std::string& text) {
    Clear_Format_Error();
    const auto lines = lines_of(text);
    Read r;
    Read_Structure_Shx(lines, static_cast<int>(lines.size()), r.cell, r.group, r.atoms);
    return r;
}

std::string label(const crystal::Atom_Record& a) { return std::string(core::trim(a.Label)); }

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

const std::string header =
    "TITL test\n"
    "CELL 0.71073 10 10 10 90 90 90\n"
    "ZERR 1 0 0 0 0 0 0\n"
    "LATT -1\n"
    "SFAC C H CL\n"
    "UNIT 1 1 1\n";

// Each fixture file against cctbx.xray.structure.from_shelx (the expected
// values of tools/formats/shelx_cctbx_oracle.py): every atom found, in order,
// with its position, occupancy (times m / order), U (riding H included),
// multiplicity and betas.
TEST(ShelxRead, CctbxFixturesGiveTheSameAtoms) {
    for (const std::string name : {"thpp.ins", "sucrose_p1.res"}) {
        SCOPED_TRACE(name);
        File_Line_List list;
        Load_File_List(std::string(KESTREL_FORMATS_TEST_DATA) + "/shelx/" + name, list);
        ASSERT_GT(list.Line_Count, 0);
        Clear_Format_Error();
        Read r;
        Read_Structure_Shx(list.Lines, list.Line_Count, r.cell, r.group, r.atoms);
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();

        std::string stem = name;
        stem[stem.find('.')] = '_';
        std::ifstream in(std::string(KESTREL_FORMATS_TEST_DATA) + "/shelx/" + stem + ".cctbx.txt");
        std::string line;
        int count = -1;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#') {
                count = std::stoi(line);
                break;
            }
        ASSERT_EQ(r.atoms.Num_Atoms, count);
        ASSERT_EQ(static_cast<int>(r.atoms.Atoms.size()), count);
        for (int i = 0; i < count; ++i) {
            std::getline(in, line);
            std::istringstream w(line);
            std::string lab;
            double x, y, z, occ, u;
            int aniso, mult;
            std::array<double, 6> b{};
            w >> lab >> x >> y >> z >> occ >> u >> aniso >> mult;
            for (double& v : b) w >> v;
            const crystal::Atom_Record& a = r.atoms.Atoms[static_cast<std::size_t>(i)];
            SCOPED_TRACE(lab);
            EXPECT_EQ(upper(label(a)), lab);
            EXPECT_NEAR(a.Coords[0], x, 1e-5);
            EXPECT_NEAR(a.Coords[1], y, 1e-5);
            EXPECT_NEAR(a.Coords[2], z, 1e-5);
            EXPECT_NEAR(a.Occ, occ, 1e-5);
            EXPECT_NEAR(a.Uequiv, u, 2e-6);
            // An anisotropic atom's displacement is its betas alone (cctbx
            // uses u_star only when use_u_aniso is set).
            EXPECT_NEAR(a.Biso, aniso ? 0.0 : 78.95683 * u, 2e-4);
            EXPECT_EQ(a.Mult, mult);
            EXPECT_EQ(a.Thermal_Kind, aniso ? "aniso" : "isotr");
            if (aniso) {
                EXPECT_EQ(a.Aniso_Kind, "beta");
                for (int k = 0; k < 6; ++k) EXPECT_NEAR(a.Aniso[static_cast<std::size_t>(k)], b[static_cast<std::size_t>(k)], 2e-6 + 1e-4 * std::fabs(b[static_cast<std::size_t>(k)]));
            }
        }
    }
}

// The same file with CR LF line ends: the loader drops the CR, so every "="
// continuation is still seen.
TEST(ShelxRead, CrLfLineEndsReadAsPlainOnes) {
    std::ifstream in(std::string(KESTREL_FORMATS_TEST_DATA) + "/shelx/thpp.ins");
    std::string crlf;
    for (std::string l; std::getline(in, l);) crlf += l + "\r\n";
    const kestrel::formats::test::Scratch_Dir scratch("thpp_crlf");
    const std::string path = scratch.file("kestrel_thpp_crlf.ins");
    std::ofstream(path, std::ios::binary) << crlf;
    File_Line_List list;
    Load_File_List(path, list);
    std::remove(path.c_str());
    Read r;
    Clear_Format_Error();
    Read_Structure_Shx(list.Lines, list.Line_Count, r.cell, r.group, r.atoms);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(r.atoms.Num_Atoms, 18);
    EXPECT_EQ(r.atoms.Atoms[0].Thermal_Kind, "aniso");
}

// thpp.ins: LATT 1 with SYMM 0.5-X,0.5+Y,0.5-Z is P 1 21/n 1, order 4,
// centric at the origin (cctbx: space_group_info().type().lookup_symbol());
// cell and ZERR as written.
TEST(ShelxRead, ThppGroupAndCell) {
    File_Line_List list;
    Load_File_List(std::string(KESTREL_FORMATS_TEST_DATA) + "/shelx/thpp.ins", list);
    Read r;
    Read_Structure_Shx(list.Lines, list.Line_Count, r.cell, r.group, r.atoms);
    EXPECT_FALSE(symmetry::Symmetry_Error()) << symmetry::Symmetry_Error_Message();
    EXPECT_EQ(r.group.General_Multiplicity, 4);
    EXPECT_EQ(r.group.Centre_Kind, 2);
    EXPECT_EQ(r.group.Lattice_Letter, "P");
    EXPECT_FLOAT_EQ(r.cell.Lengths[1], 14.5749f);
    EXPECT_FLOAT_EQ(r.cell.Angles[1], 90.637f);
    EXPECT_FLOAT_EQ(r.cell.Lengths_Sigma[1], 0.0002f);
    EXPECT_FLOAT_EQ(r.cell.Angles_Sigma[1], 0.001f);
}

// The older layout "... U11 U22 =" / "U33 U23 U13 U12" and the common one
// "... U11 U22 U33 =" / "U23 U13 U12" give the same atoms; either way the H
// after it rides on it (U 1.5 x Ueq).
TEST(ShelxRead, BothContinuationLayoutsGiveTheSameAnisotropicAtom) {
    const std::string tail = "FVAR 1.0\n";
    const Read a = read_text(header + tail +
                             "C1 1 0.1 0.2 0.3 11.0 0.04 0.05 =\n 0.06 0.001 0.002 0.003\n"
                             "H1 2 0.2 0.2 0.3 11.0 -1.5\n");
    const Read b = read_text(header + tail +
                             "C1 1 0.1 0.2 0.3 11.0 0.04 0.05 0.06 =\n 0.001 0.002 0.003\n"
                             "H1 2 0.2 0.2 0.3 11.0 -1.5\n");
    ASSERT_EQ(a.atoms.Num_Atoms, 2);
    ASSERT_EQ(b.atoms.Num_Atoms, 2);
    EXPECT_EQ(a.atoms.Atoms[0], b.atoms.Atoms[0]);
    EXPECT_EQ(a.atoms.Atoms[1], b.atoms.Atoms[1]);
    const auto& c = a.atoms.Atoms[0];
    EXPECT_EQ(c.Thermal_Kind, "aniso");
    // Cubic cell a = 10: Ueq = (0.04 + 0.05 + 0.06) / 3 = 0.05; beta_ij =
    // 2 pi^2 a*_i a*_j U_ij = 0.19739208 U_ij; U23 0.001, U13 0.002, U12 0.003
    // go to places 23, 13, 12.
    EXPECT_NEAR(c.Uequiv, 0.05, 1e-7);
    EXPECT_NEAR(c.Aniso[0], 0.19739208 * 0.04, 1e-8);
    EXPECT_NEAR(c.Aniso[3], 0.19739208 * 0.003, 1e-9);
    EXPECT_NEAR(c.Aniso[4], 0.19739208 * 0.002, 1e-9);
    EXPECT_NEAR(c.Aniso[5], 0.19739208 * 0.001, 1e-9);
    // 1.5 x 0.05 = 0.075
    EXPECT_NEAR(a.atoms.Atoms[1].Uequiv, 0.075, 1e-7);
    // The betas carry the displacement alone; the riding H keeps its B.
    EXPECT_EQ(c.Biso, 0.0f);
    EXPECT_NEAR(a.atoms.Atoms[1].Biso, 78.95683 * 0.075, 1e-5);
    // Both have the species of their SFAC symbol for the scattering tables.
    EXPECT_EQ(c.Scatt_Symbol, "C   ");
    EXPECT_EQ(a.atoms.Atoms[1].Scatt_Symbol, "H   ");
}

struct Atom_Case {
    const char* what;
    std::string body;  // lines after the header
    int count;
    int index;       // the atom checked
    double occ, u, b, x;
};

// Hand derivations: B = 78.95683 U; occupancy 11 = 1 fixed; 21 with FVAR 0.7
// = 1 x 0.7; -21 = 1 x (1 - 0.7); 31 without a third free variable stays;
// x 10.5 is a fixed 0.5; riding 1.2 x 0.05 = 0.06 (B 4.73741).
TEST(ShelxRead, AtomDecodingTable) {
    const std::vector<Atom_Case> cases = {
        {"seven words", "FVAR 1.0\nC1 1 0.1 0.2 0.3 11.0 0.025\n", 1, 0, 1.0, 0.025, 1.9739208, 0.1},
        {"fixed x", "FVAR 1.0\nC1 1 10.5 0.2 0.3 11.0 0.025\n", 1, 0, 1.0, 0.025, 1.9739208, 0.5},
        {"free variable 2", "FVAR 1.0 0.7\nC1 1 0.1 0.2 0.3 21.0 0.01\n", 1, 0, 0.7, 0.01, 0.7895683, 0.1},
        {"one minus fv 2", "FVAR 1.0 0.7\nC1 1 0.1 0.2 0.3 -21.0 0.01\n", 1, 0, 0.3, 0.01, 0.7895683, 0.1},
        {"fv 3 absent", "FVAR 1.0 0.7\nC1 1 0.1 0.2 0.3 31.0 0.01\n", 1, 0, 31.0, 0.01, 0.7895683, 0.1},
        {"single fvar", "FVAR 1.0\nC1 1 0.1 0.2 0.3 21.0 0.01\n", 1, 0, 21.0, 0.01, 0.7895683, 0.1},
        {"riding past an H",
         "FVAR 1.0\nC1 1 0.1 0.2 0.3 11.0 0.05 0.05 0.05 =\n 0 0 0\n"
         "H1 2 0.2 0.2 0.3 11.0 -1.5\nH2 2 0.3 0.2 0.3 11.0 -1.2\n",
         3, 2, 1.0, 0.06, 4.7374098, 0.3},
        {"riding outside 0.5-5 stays", "FVAR 1.0\nC1 1 0.1 0.2 0.3 11 0.05\nH1 2 0.2 0.2 0.3 11 -6\n",
         2, 1, 1.0, -6.0, -473.74098, 0.2},
        // Without occupation factor and U: SHELX's 11 (1, fixed) and U 0.05
        // (B 78.95683 x 0.05 = 3.9478415), said in the notes.
        {"five words", "FVAR 1.0\nC1 1 0.1 0.2 0.3\n", 1, 0, 1.0, 0.05, 3.9478415, 0.1},
        {"six words", "FVAR 1.0 0.7\nC1 1 0.1 0.2 0.3 21.0\n", 1, 0, 0.7, 0.05, 3.9478415, 0.1},
        // A comment after "!" and tabs between the words read as SHELX reads them.
        {"a comment", "FVAR 1.0 ! scale\nC1 1 0.1 0.2 0.3 11.0 0.025 ! general position\n", 1, 0, 1.0, 0.025,
         1.9739208, 0.1},
        {"tabs", "FVAR\t1.0\nC1\t1\t0.1\t0.2\t0.3\t11.0\t0.025\n", 1, 0, 1.0, 0.025, 1.9739208, 0.1},
        {"peak height not read", "FVAR 1.0\nQ1 1 0.1 0.2 0.3 11.0 0.05 1.23\n", 1, 0, 1.0, 0.05, 3.9478415, 0.1},
        // A FVAR line of four to seven values is the instruction, not an atom.
        {"FVAR of five values", "FVAR 1.0 0.5 0.5 0.5 0.5\nC1 1 0.1 0.2 0.3 11 0.02\n", 1, 0, 1.0, 0.02, 1.5791366, 0.1},
        {"FVAR of seven values", "FVAR 1 0.5 0.5 0.5 0.5 0.5 0.5\nC1 1 0.1 0.2 0.3 41 0.02\n", 1, 0, 0.5, 0.02, 1.5791366, 0.1},
        {"an instruction and four words passed over",
         "FVAR 1\nC1 1 0.1 0.3\nPLAN 20 1 2\nC2 1 0.2 0.2 0.3 11 0.02\n", 1, 0, 1.0, 0.02, 1.5791366, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_text(header + c.body);
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(r.atoms.Num_Atoms, c.count);
        const auto& a = r.atoms.Atoms[static_cast<std::size_t>(c.index)];
        EXPECT_NEAR(a.Occ, c.occ, 1e-5);
        EXPECT_NEAR(a.Uequiv, c.u, 1e-6);
        EXPECT_NEAR(a.Biso, c.b, 1e-4);
        EXPECT_NEAR(a.Coords[0], c.x, 1e-6);
        EXPECT_EQ(a.Mult, 1);  // P1
    }
    // The SFAC symbol CL is the chemical symbol Cl, and the scattering
    // species; the label keeps four characters.
    const Read r = read_text(header + "FVAR 1\nCl123 3 0.1 0.2 0.3 11 0.02\n");
    ASSERT_EQ(r.atoms.Num_Atoms, 1);
    EXPECT_EQ(r.atoms.Atoms[0].Chem_Symbol, "Cl");
    EXPECT_EQ(r.atoms.Atoms[0].Scatt_Symbol, "Cl  ");
    EXPECT_EQ(label(r.atoms.Atoms[0]), "Cl12");
}

struct Group_Case {
    const char* what;
    std::string lines;
    int order;
    int centre_kind;
};

// Group orders by hand: no LATT is P-1 (2); LATT -1 without SYMM the identity
// alone (1); LATT -4 the three F centrings without inversion (4); LATT 5 the
// inversion and A centring (4); LATT 2 and SYMM -X,Y,-Z: I2/m (8).
TEST(ShelxRead, LatticeCodesTable) {
    const std::vector<Group_Case> cases = {
        {"no LATT", "CELL 1 5 6 7 90 90 90\n", 2, 2},
        {"LATT -1", "CELL 1 5 6 7 90 90 90\nLATT -1\n", 1, 1},
        {"LATT -4", "CELL 1 5 6 7 90 90 90\nLATT -4\n", 4, 1},
        {"LATT 5", "CELL 1 5 6 7 90 90 90\nLATT 5\n", 4, 2},
        {"LATT 2 SYMM", "CELL 1 5 6 7 90 90 90\nLATT 2\nSYMM -X,Y,-Z\n", 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_text(c.lines);
        EXPECT_EQ(r.group.General_Multiplicity, c.order);
        EXPECT_EQ(r.group.Centre_Kind, c.centre_kind);
        EXPECT_FLOAT_EQ(r.cell.Lengths[0], 5.0f);
        EXPECT_FLOAT_EQ(r.cell.Angles[2], 90.0f);
    }
}

struct Bad_Case {
    const char* what;
    std::string text;
    int atoms;
    std::string message;  // "" when no error is set
};

// The malformed inputs: each survives with its atoms and message.
TEST(ShelxRead, MalformedInputsTable) {
    const std::string cell = "CELL 0.71073 5 6 7 90 90 90\nLATT -1\n";
    std::string sixteen = "SFAC";
    for (int i = 0; i < 16; ++i) sixteen += " C";
    const std::vector<Bad_Case> cases = {
        {"SFAC number 0", cell + "SFAC C O\nFVAR 1\nC1 0 0.1 0.2 0.3 11 0.02\nO1 2 0.1 0.2 0.3 11 0.02\n", 1,
         " Atom C1 on line 5: SFAC number 0 is not in 1 to 2"},
        {"SFAC number negative", cell + "SFAC C O\nFVAR 1\nC1 -1 0.1 0.2 0.3 11 0.02\n", 0,
         " Atom C1 on line 5: SFAC number -1 is not in 1 to 2"},
        {"SFAC number too large", cell + "SFAC C O\nFVAR 1\nO1 2 0.1 0.2 0.3 11 0.02\nC1 3 0.1 0.2 0.3 11 0.02\nC2 9 0 0 0\n", 1,
         " Atom C1 on line 6: SFAC number 3 is not in 1 to 2"},
        {"sixteen SFAC symbols", cell + sixteen + "\nFVAR 1\nC1 15 0.1 0.2 0.3 11 0.02\n", 1,
         " More than 15 symbols on the SFAC line 3"},
        // Only the first SFAC line counts; the coefficients of the long form
        // are further symbols, so SFAC number 2 is "2." here.
        {"long-form SFAC", cell + "SFAC C 2.31 20.84 1.02 10.21 1.59 0.57 0.87 51.65 0.22\nSFAC O\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n", 1, ""},
        // FVAR and SFAC missing: the atoms start after LATT, so ZERR and CELL
        // are not atoms; UNIT is an instruction, whatever numbers follow it.
        {"FVAR and SFAC missing", "CELL 0.71073 5 6 7 90 90 90\nZERR 4 0 0 0 0 0 0\nLATT -1\nUNIT 4 4 4 4\n", 0, ""},
        // An atom line (an SFAC number second) whose word does not read is
        // refused with its line; the atoms after it are still read.
        {"a word among the numbers", cell + "SFAC C\nFVAR 1\nC1 1 0.1 x 0.3 11 0.02\nC2 1 0.2 0.2 0.3 11 0.02\n", 1,
         " Atom C1 on line 5: the value \"x\" does not read"},
        {"aniso on the last line", cell + "SFAC C\nFVAR 1\nC2 1 0.2 0.2 0.3 11 0.02\nC1 1 0.1 0.2 0.3 11 0.04 0.05 =\n", 1,
         " Atom C1 on line 6: the line ends in \"=\" but no line continues it"},
        // Only a line of numbers continues an atom line: a blank line after
        // it, or an atom line of its own, leaves its "=" dangling (joined, the
        // first would give C1 isotropic with U 0.04, the second lose Q1).
        {"aniso line before a blank one", cell + "SFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.04 0.05 =\n\nC2 1 0.2 0.2 0.3 11 0.02\n", 1,
         " Atom C1 on line 5: the line ends in \"=\" but no line continues it"},
        {"aniso line before an atom line", cell + "SFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.04 0.05 =\nQ1 1 0.2 0.2 0.3 11 0.05 1.2\n", 1,
         " Atom C1 on line 5: the line ends in \"=\" but no line continues it"},
        {"Q peaks are atoms", cell + "SFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\nQ1 1 0.5 0.5 0.5 11 0.05 1.21\nQ2 1 0.4 0.5 0.5 11 0.05 0.98\n", 3, ""},
        // An instruction is a line's first word: a TITL line holding "cell"
        // is no CELL line.
        {"TITL containing cell", "TITL a cell of 1 2 3 4 5 6 7 8\nCELL 0.71 5 6 7 90 90 90\nLATT -1\nSFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n", 1,
         ""},
        {"TITL Cellulose", "TITL Cellulose form I\nCELL 0.71 5 6 7 90 90 90\nLATT -1\nSFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n", 1,
         ""},
        {"CELL of six numbers", "CELL 5 6 7 90 90 90\nSFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n", 0,
         " The CELL instruction does not hold the wavelength and six cell parameters (CELL, line 1)"},
        {"unbalanced quote and too many words", cell + "SFAC C\nFVAR 1\nC1 1 \"0.1 0.2 0.3 11 0.02\nC2 1 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", 0, ""},
        {"empty file", "", 0, " No CELL instruction (CELL lambda a b c alpha beta gamma) was found"},
        {"lines all continued", cell + "SFAC C\nFVAR 1\n" + std::string("C1 1 0.1 =\n") + "= \n= \n=\n", 0, ""},
        {"huge numbers", cell + "SFAC C\nFVAR 1 1e40\nC1 1e30 1e400 0.2 0.3 -1e39 -1e38\n", 0,
         " The FVAR instruction on line 4: the value \"1e40\" does not read"},
        {"huge SFAC number", cell + "SFAC C\nFVAR 1\nC1 1e30 1e400 0.2 0.3 -1e39 -1e38\n", 0,
         " Atom C1 on line 5: the value \"1e400\" does not read"},
        // An instruction whose numbers do not read is refused with its line:
        // its default would stand for what the file says.
        {"LATT E", "CELL 0.71073 5 6 7 90 90 90\nLATT E\nSFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n", 0,
         " The LATT instruction on line 2: the value \"E\" does not read"},
        {"FVAR 0.5l234", cell + "SFAC C\nFVAR 0.5l234 0.61\nC1 1 0.1 0.2 0.3 21 0.02\n", 0,
         " The FVAR instruction on line 4: the value \"0.5l234\" does not read"},
        {"ZERR 4x", "CELL 0.71073 5 6 7 90 90 90\nZERR 4x 0 0 0 0 0 0\nLATT -1\nSFAC C\nFVAR 1\n", 0,
         " The ZERR instruction on line 2: the value \"4x\" does not read"},
        {"SFAC number 1.0x", cell + "SFAC C\nFVAR 1\nC1 1.0x 0.1 0.2 0.3 11 0.02\n", 0,
         " Atom C1 on line 5: the SFAC number \"1.0x\" does not read as a whole number"},
        {"SFAC number 1.5", cell + "SFAC C O\nFVAR 1\nC1 1.5 0.1 0.2 0.3 11 0.02\n", 0,
         " Atom C1 on line 5: the SFAC number \"1.5\" does not read as a whole number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_text(c.text);
        EXPECT_EQ(r.atoms.Num_Atoms, c.atoms);
        EXPECT_EQ(static_cast<int>(r.atoms.Atoms.size()), r.atoms.Num_Atoms);
        EXPECT_EQ(Format_Error_Flag(), !c.message.empty());
        if (!c.message.empty()) EXPECT_EQ(Format_Error_Message(), c.message);
    }
    // The TITL line stands first, the CELL line after it gives the cell.
    const Read t = read_text("TITL a Cell\nCELL 0.71 5 6 7 90 90 90\n");
    EXPECT_FLOAT_EQ(t.cell.Lengths[0], 5.0f);
    // The long-form coefficients became symbols: number 2 names "2.".
    const Read l = read_text(cell + "SFAC C 2.31 20.84\nFVAR 1\nX1 2 0.1 0.2 0.3 11 0.02\n");
    ASSERT_EQ(l.atoms.Num_Atoms, 1);
    EXPECT_EQ(l.atoms.Atoms[0].Chem_Symbol, "2.");
}

// Reads that once succeeded without a structure: a cell of zero or negative
// length or without a CELL line (the zero cell kept), a group the builder
// refuses. Each is an error naming the instruction and its line, with no
// atoms and no group left.
TEST(ShelxRead, ReadsWithoutAStructureAreErrors) {
    const std::string rest = "LATT -1\nSFAC C\nFVAR 1\nC1 1 0.1 0.2 0.3 11 0.02\n";
    const std::string bad_cell =
        " Bad cell parameters: the lengths must be positive and the angles span a cell (CELL, line 1)";
    struct Case {
        const char* what;
        std::string text, message;
    };
    const std::vector<Case> cases = {
        {"a = -5", "CELL 0.71073 -5 6 7 90 90 90\n" + rest, bad_cell},
        {"c = 0", "CELL 0.71073 5 6 0 90 90 90\n" + rest, bad_cell},
        {"all lengths negative", "CELL 0.71073 -5 -6 -7 90 90 90\n" + rest, bad_cell},
        // alpha = beta + gamma: the three axes lie in one plane.
        {"flat angles", "CELL 0.71073 5 5 5 120 60 60\n" + rest, bad_cell},
        {"no CELL line", "TITL x\nZERR 4 0 0 0 0 0 0\n" + rest,
         " No CELL instruction (CELL lambda a b c alpha beta gamma) was found"},
        {"CELL of five numbers", "CELL 0.71073 5 6 7 90 90\n" + rest,
         " The CELL instruction does not hold the wavelength and six cell parameters (CELL, line 1)"},
        {"SYMM of two components", "CELL 0.71073 5 6 7 90 90 90\nLATT 1\nSYMM X,Y\nSFAC C\nFVAR 1\n"
         "C1 1 0.1 0.2 0.3 11 0.02\n", " The SYMM instruction on line 3: the operator \"X,Y\" does not read (2 parts where an operator has 3)"},
        // A mistyped translation would be read as another operator.
        {"SYMM 1/2x", "CELL 0.71073 5 6 7 90 90 90\nLATT 1\nSYMM -X,Y+1/2x,-Z\nSFAC C\nFVAR 1\n"
         "C1 1 0.1 0.2 0.3 11 0.02\n", " The SYMM instruction on line 3: the operator \"-X,Y+1/2x,-Z\" does not read (\"X\" in part 2 does not read)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = read_text(c.text);
        EXPECT_TRUE(Format_Error_Flag());
        // A message ending in "*" is the start of the message, the builder's
        // own reason following it.
        if (c.message.back() == '*')
            EXPECT_EQ(Format_Error_Message().substr(0, c.message.size() - 1), c.message.substr(0, c.message.size() - 1));
        else
            EXPECT_EQ(Format_Error_Message(), c.message);
        EXPECT_EQ(r.atoms.Num_Atoms, 0);
        EXPECT_TRUE(r.atoms.Atoms.empty());
        EXPECT_EQ(r.group.General_Multiplicity, 0);
    }
    // LATT -1 without SYMM is P 1: the identity, a group that carries atoms.
    const Read p1 = read_text("CELL 0.71073 5 6 7 90 90 90\n" + rest);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_EQ(p1.group.General_Multiplicity, 1);
    ASSERT_EQ(p1.atoms.Num_Atoms, 1);
    EXPECT_EQ(p1.atoms.Atoms[0].Mult, 1);
    // 5 x 6 x 7 = 210
    EXPECT_NEAR(p1.cell.Cell_Volume, 210.0f, 1e-3f);
}

// An instruction is a line's first word: the words of TITL and REM lines
// are no instructions, and a line that begins with a word that is no SHELX
// instruction and is no atom is named in a note (the read goes on).
const std::string iron_oxide =
    "TITL Cellulose form I, then iron oxide\n"      // 1
    "CELL 1.54056 5 6 7 90 100 90\n"               // 2
    "ZERR 4 0.0002 0.0003 0 0 0.01 0\n"             // 3
    "LATT 1\n"                                      // 4
    "REM symmetry from the solution program\n"      // 5
    "SYMM -X, Y+1/2, -Z+1/2\n"                      // 6
    "SFAC FE O\n"                                   // 7
    "UNIT 4 12\n"                                   // 8
    "FVAR 1.00000\n"                                // 9
    "FE1 1 0 0 0 10.5 0.01\n"                       // 10
    "O1 2 0.21 0.13 0.37 11 0.012\n"                // 11
    "HKLF 4\n"                                      // 12
    "END\n";                                        // 13

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST(ShelxRead, InstructionsAreTheFirstWordOfALine) {
    Clear_Format_Notes();
    const Read r = read_text(iron_oxide);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_TRUE(Format_Notes().empty());
    EXPECT_FLOAT_EQ(r.cell.Lengths[0], 5.0f);
    // -X, Y+1/2, -Z+1/2 with the inversion of LATT 1: P 1 21/c 1, four operators.
    EXPECT_EQ(r.group.General_Multiplicity, 4);
    EXPECT_EQ(r.atoms.Num_Atoms, 2);
    // A faulty SYMM line after the REM line is named by its own line.
    read_text(replaced(iron_oxide, "-Z+1/2", "-Z+1/2x"));
    EXPECT_EQ(Format_Error_Message().substr(0, 36), " The SYMM instruction on line 6: the");
}

TEST(ShelxRead, MistypedInstructionsAreNamed) {
    struct Case {
        std::string from, to;
        int line;                // 0: no note
        int operators;           // general multiplicity of the group read
    };
    const std::vector<Case> cases = {
        {"SYMM", "SQMM", 6, 2},  // the SYMM operator lost: P -1
        {"LATT", "LATX", 4, 4},
        {"ZERR", "ZERX", 3, 4},
        {"UNIT", "UNXT", 8, 4},
        {"FVAR", "FVXR", 9, 4},
        {"HKLF", "HKLX", 12, 4},
        {"END", "EXD", 13, 4},
        // Instructions the reader does not take stay silent, also continued.
        {"HKLF 4\n", "ACTA\nL.S. 4\nWGHT 0.1\nCONF\nBOND\nPLAN 5\nMORE -1\nFMAP 2\nSHEL 99 =\n 0.8\n"
                     "OMIT 0 0 1\nEQIV $1 -x,-y,-z\nDFIX 1.5 FE1 O1\nANIS\nAFIX 0\nSAME_RES\nHKLF 4\n", 0, 4},
        {"FVAR 1.00000\n", "FVAR 1.00000\nPART 1\nAFIX 43\nHFIX 43 C1\nRESI 1\n", 0, 4},
        // After END nothing is read.
        {"END\n", "END\nwhatever follows\n", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        Clear_Format_Notes();
        const Read r = read_text(replaced(iron_oxide, c.from, c.to));
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        EXPECT_EQ(r.group.General_Multiplicity, c.operators);
        EXPECT_EQ(r.atoms.Num_Atoms, 2);
        if (c.line == 0) {
            EXPECT_TRUE(Format_Notes().empty()) << Format_Notes().front();
            continue;
        }
        ASSERT_EQ(Format_Notes().size(), 1u);
        EXPECT_EQ(Format_Notes()[0], "Line " + std::to_string(c.line) + ": \"" + c.to +
                                         "\" is no SHELX instruction and the line is no atom: it is passed over");
    }
}

// The instruction readers on their own, as the editor's import calls them.
TEST(ShelxRead, InstructionReaders) {
    const auto lines = lines_of(
        "TITL  my title  \nCELL 0.71073 5 6 7 90 91 92\nZERR 4 0.1 0.2 0.3 0 0.01 0\nLATT -7\n"
        "SYMM -X,Y,-Z\nSYMM X,-Y,Z+1/2\nSFAC C H O\nUNIT 8 12 4\nFVAR 0.5 0.25\nC1 1 0 0 0\n");
    const int last = static_cast<int>(lines.size()) - 1;
    int pos = 0;
    std::string title(20, '?');
    Read_Shx_Title(lines, pos, last, title);
    EXPECT_EQ(title, "my title" + std::string(12, ' '));
    std::array<float, 6> cell{}, sig{};
    float wave = 0;
    int z = 0;
    Read_Shx_Cell(lines, pos, last, cell, &sig, &wave, &z);
    EXPECT_FLOAT_EQ(wave, 0.71073f);
    EXPECT_FLOAT_EQ(cell[5], 92.0f);
    EXPECT_FLOAT_EQ(sig[4], 0.01f);
    EXPECT_EQ(z, 4);
    EXPECT_EQ(pos, 2);
    int latt = 0;
    Read_Shx_Latt(lines, pos, last, latt);
    EXPECT_EQ(latt, -7);
    std::vector<std::string> ops(1, std::string(10, ' '));
    int n = 0;
    Clear_Format_Error();
    Read_Shx_Symm(lines, pos, last, n, ops);
    // Room for one operator: the second is refused with its line named.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(ops[0], "-X,Y,-Z   ");
    EXPECT_EQ(Format_Error_Message(), " More than 1 SYMM lines from line 6");
    EXPECT_EQ(pos, 6);
    std::vector<std::string> sym(15, std::string(2, ' '));
    std::array<float, 15> units{};
    Read_Shx_Content(lines, pos, last, n, sym, std::span<float>(units));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(sym[2], "O ");
    EXPECT_FLOAT_EQ(units[1], 12.0f);
    EXPECT_FLOAT_EQ(units[3], 0.0f);
    std::array<float, 10> fv{};
    Read_Shx_Fvar(lines, pos, last, n, fv);
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(fv[1], 0.25f);
    EXPECT_FLOAT_EQ(fv[2], 0.0f);
    int p2 = 0;
    Read_Shx_Fvar(lines_of("nothing\n"), p2, 0, n, fv);
    EXPECT_EQ(n, 1);
    EXPECT_FLOAT_EQ(fv[9], 1.0f);
    // Without ZERR every deviation is zero, also after a read that had one.
    int p3 = 0;
    Read_Shx_Cell(lines_of("CELL 1 5 6 7 90 90 90\n"), p3, 0, cell, &sig, &wave, &z);
    EXPECT_FLOAT_EQ(sig[0], 0.0f);
    EXPECT_EQ(z, 0);
}

}  // namespace
