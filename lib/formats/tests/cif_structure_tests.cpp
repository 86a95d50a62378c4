// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/adp.hpp"
#include "kestrel/formats/cif_report.hpp"
#include "kestrel/formats/cif_structure.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/structure_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
using kestrel::core::trim;
using Lines = std::vector<std::string>;

const std::string data_dir = std::string(KESTREL_FORMATS_TEST_DATA) + "/cif/";

struct Read_Result {
    crystal::Crystal_Cell cell;
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
};

Read_Result read_lines(const Lines& lines, int phase = 1) {
    Read_Result r;
    Read_Structure_Cif(lines, static_cast<int>(lines.size()), r.cell, r.group, r.atoms,
                       std::nullopt, phase);
    return r;
}

struct Expected_Site {
    std::string label;
    double x, y, z;
    int mult;
    double occ, biso;
    double beta[6];
};
struct Expected_Block {
    std::string file;
    int phase = 1;
    double cell[6];
    int order = 0;
    std::vector<Expected_Site> sites;
};

// structure_expected.txt: gemmi and cctbx agreeing, written by
// tools/formats/cif_structure_expected.py (command in its header).
std::vector<Expected_Block> load_expected() {
    std::ifstream in(data_dir + "structure_expected.txt");
    std::vector<Expected_Block> blocks;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "block") {
            blocks.emplace_back();
            int n = 0;
            s >> blocks.back().file >> blocks.back().phase >> n;
        } else if (kind == "cell") {
            for (double& c : blocks.back().cell) s >> c;
        } else if (kind == "group") {
            s >> blocks.back().order;
        } else if (kind == "site") {
            Expected_Site e;
            s >> e.label >> e.x >> e.y >> e.z >> e.mult >> e.occ >> e.biso;
            for (double& b : e.beta) s >> b;
            blocks.back().sites.push_back(e);
        }
    }
    return blocks;
}

TEST(CifStructure, RealFilesAgreeWithGemmiAndCctbx) {
    const auto blocks = load_expected();
    ASSERT_EQ(blocks.size(), 24u);
    // Each file read from its loaded lines and through the dispatcher, which
    // hands the CIF reader its lines whole (thpp.cif has lines of 139
    // characters in its geometry loops; aniso_first.cif its anisotropic loop
    // before the atom-site loop).
    for (const bool dispatcher : {false, true})
    for (const auto& b : blocks) {
        SCOPED_TRACE(b.file + (dispatcher ? " through Read_Structure_File" : ""));
        Read_Result r;
        if (dispatcher) {
            Read_Structure_File(data_dir + b.file, r.cell, r.group, r.atoms, "cif", b.phase);
        } else {
            File_Line_List list;
            Load_File_List(data_dir + b.file, list);
            ASSERT_GT(list.Line_Count, 0);
            Clear_Format_Error();
            Read_Structure_Cif(list.Lines, list.Line_Count, r.cell, r.group, r.atoms, std::nullopt,
                               b.phase);
        }
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        const float got[6] = {r.cell.Lengths[0], r.cell.Lengths[1], r.cell.Lengths[2],
                              r.cell.Angles[0],  r.cell.Angles[1],  r.cell.Angles[2]};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], b.cell[k], 1e-4);
        EXPECT_EQ(r.group.General_Multiplicity, b.order);
        ASSERT_EQ(r.atoms.Num_Atoms, static_cast<int>(b.sites.size()));
        for (std::size_t i = 0; i < b.sites.size(); ++i) {
            const auto& e = b.sites[i];
            const auto& a = r.atoms.Atoms[i];
            SCOPED_TRACE(e.label);
            EXPECT_EQ(std::string(trim(a.Label)), e.label);
            EXPECT_NEAR(a.Coords[0], e.x, 1e-6);
            EXPECT_NEAR(a.Coords[1], e.y, 1e-6);
            EXPECT_NEAR(a.Coords[2], e.z, 1e-6);
            EXPECT_EQ(a.Mult, e.mult);
            EXPECT_NEAR(a.Occ, e.occ, 1e-6);
            EXPECT_NEAR(a.Biso, e.biso, 1e-5);
            for (int k = 0; k < 6; ++k)
                EXPECT_NEAR(a.Aniso[k], e.beta[k], 1e-6 * std::max(1.0, std::fabs(e.beta[k]) * 1e3));
            const bool aniso = e.beta[0] != 0.0;
            EXPECT_EQ(a.Thermal_Kind, aniso ? "aniso" : "isotr");
            if (aniso) EXPECT_EQ(a.Aniso_Kind, "beta");
        }
    }
}

// A small block used by the table below; the placeholders are replaced per
// case. Alpha and beta close the block, after the atom rows.
Lines quartz_like() {
    return {"data_q",
            "_cell_length_a 4.9134(2)",
            "_cell_length_b 4.9134(2)",
            "_cell_length_c 5.4052(3)",
            "_cell_angle_gamma 120",
            "_symmetry_space_group_name_H-M 'P 32 2 1'",
            "loop_",
            "_atom_site_label",
            "_atom_site_type_symbol",
            "_atom_site_fract_x",
            "_atom_site_fract_y",
            "_atom_site_fract_z",
            "_atom_site_U_iso_or_equiv",
            "Si1 Si4+ 0.4697 0 0.666667 0.0100(5)",
            "O1 O2- 0.4133 0.2672 0.1188 0.0120",
            "_cell_angle_alpha 90",
            "_cell_angle_beta 90.0"};
}

TEST(CifStructure, SmallBlockCompletion) {
    Clear_Format_Error();
    const auto r = read_lines(quartz_like());
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    ASSERT_EQ(r.atoms.Num_Atoms, 2);
    // P 3_2 2 1 has 6 operators; Si on the 2-fold axis (x,0,2/3) has 3 images:
    // /usr/bin/python3 -c "from cctbx import sgtbx,uctbx; print(sgtbx.site_symmetry(
    //   uctbx.unit_cell((4.9134,4.9134,5.4052,90,90,120)),sgtbx.space_group_info(
    //   'P 32 2 1').group(),(0.4697,0,2/3.)).multiplicity())"  -> 3 (O1 general: 6)
    // occupancy 1 * 3 / 6.
    EXPECT_EQ(r.group.General_Multiplicity, 6);
    EXPECT_EQ(r.atoms.Atoms[0].Mult, 3);
    EXPECT_NEAR(r.atoms.Atoms[0].Occ, 0.5f, 1e-6);
    EXPECT_EQ(r.atoms.Atoms[1].Mult, 6);
    EXPECT_NEAR(r.atoms.Atoms[1].Occ, 1.0f, 1e-6);
    // 78.95683 * 0.0100 and 78.95683 * 0.0005.
    EXPECT_NEAR(r.atoms.Atoms[0].Biso, 0.7895683f, 1e-6);
    EXPECT_NEAR(r.atoms.Atoms[0].Biso_Sigma, 0.039478f, 1e-6);
    EXPECT_EQ(r.atoms.Atoms[0].Chem_Symbol, "Si");
    EXPECT_EQ(r.atoms.Atoms[0].Scatt_Symbol, "Si4+");
    EXPECT_EQ(r.atoms.Atoms[1].Chem_Symbol, "O ");
    EXPECT_EQ(r.atoms.Atoms[1].Scatt_Symbol, "O2- ");
    EXPECT_NEAR(r.cell.Lengths_Sigma[0], 0.0002f, 1e-8);
}

TEST(CifStructure, BIsoColumnGivesTheDisplacement) {
    // The same block with B in place of U: B = 8 pi^2 U = 78.95683 * 0.0100
    // = 0.7895683, which gemmi (read_small_structure) reads back as u_iso
    // 0.0100. With both columns the U column is taken.
    Lines b = quartz_like();
    for (std::string& l : b) {
        if (l == "_atom_site_U_iso_or_equiv") l = "_atom_site_B_iso_or_equiv";
        if (l.ends_with(" 0.0100(5)")) l.replace(l.size() - 9, 9, "0.790(39)");
    }
    Lines both = quartz_like();
    both.insert(both.begin() + 12, "_atom_site_B_iso_or_equiv");  // before the U column
    for (std::string& l : both) {
        if (l.starts_with("Si1 ")) l = "Si1 Si4+ 0.4697 0 0.666667 5.0 0.0100(5)";
        if (l.starts_with("O1 ")) l = "O1 O2- 0.4133 0.2672 0.1188 5.0 0.0120";
    }
    struct Case {
        const char* what;
        Lines lines;
        float si_biso, si_sigma, si_u;
    };
    const Case cases[] = {{"B column", b, 0.790f, 0.039f, 0.790f / 78.95683f},
                          {"B and U columns", both, 0.7895683f, 0.039478f, 0.0100f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear_Format_Error();
        const auto r = read_lines(c.lines);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(r.atoms.Num_Atoms, 2);
        EXPECT_NEAR(r.atoms.Atoms[0].Biso, c.si_biso, 1e-5);
        EXPECT_NEAR(r.atoms.Atoms[0].Biso_Sigma, c.si_sigma, 1e-6);
        EXPECT_NEAR(r.atoms.Atoms[0].Uequiv, c.si_u, 1e-7);
        EXPECT_EQ(r.atoms.Atoms[0].Thermal_Kind, "isotr");
    }
}

TEST(CifStructure, BlocksAndPhases) {
    // data_global first is skipped; each block ends at the next "data_" line.
    Lines two = {"data_global", "_cell_length_a 9"};
    for (const char* name : {"data_A", "data_B"}) {
        Lines b = quartz_like();
        b[0] = name;
        if (name[5] == 'B') b[1] = "_cell_length_a 7.5";
        two.insert(two.end(), b.begin(), b.end());
    }
    Clear_Format_Error();
    auto r = read_lines(two, 1);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_NEAR(r.cell.Lengths[0], 4.9134f, 1e-5);
    EXPECT_EQ(r.atoms.Num_Atoms, 2);
    r = read_lines(two, 2);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_NEAR(r.cell.Lengths[0], 7.5f, 1e-5);
    EXPECT_EQ(r.atoms.Num_Atoms, 2);
    // A phase that is not there, or outside 1..20, reads nothing (the last
    // line alone, which holds no cell).
    for (int phase : {0, 3, 21, -1}) {
        r = read_lines(two, phase);
        EXPECT_TRUE(Format_Error_Flag()) << phase;
        EXPECT_EQ(Format_Error_Message(), "No _cell_length_a item in the data block") << phase;
        EXPECT_EQ(r.atoms.Num_Atoms, 0);
    }
    // A file without "data_" is one block.
    Lines none = quartz_like();
    none.erase(none.begin());
    r = read_lines(none);
    EXPECT_FALSE(Format_Error_Flag());
    EXPECT_EQ(r.atoms.Num_Atoms, 2);
}

struct Malformed_Case {
    const char* name;
    Lines lines;
    const char* message;  // "" for success; ending in ':', the message's beginning
    int atoms;            // atoms read
    int order;            // general multiplicity of the group built (0: none)
};

Lines with(Lines base, std::size_t at, std::size_t remove, const Lines& add) {
    base.erase(base.begin() + static_cast<std::ptrdiff_t>(at),
               base.begin() + static_cast<std::ptrdiff_t>(at + remove));
    base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
    return base;
}

TEST(CifStructure, MalformedInputs) {
    const Lines q = quartz_like();
    Lines twenty_one;
    for (int i = 0; i < 21; ++i) {
        Lines b = q;
        b[0] = "data_p" + std::to_string(i);
        twenty_one.insert(twenty_one.end(), b.begin(), b.end());
    }
    Lines twenty = twenty_one;
    twenty.resize(q.size() * 20);
    const Lines aniso = {"loop_", "_atom_site_aniso_label", "_atom_site_aniso_U_11",
                         "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                         "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                         "_atom_site_aniso_U_23", "O1 0.01 0.02 0.03 0.001 0.002 0.003"};
    const std::vector<Malformed_Case> cases = {
        {"no data_ line", with(q, 0, 1, {}), "", 2, 6},
        {"20 blocks", twenty, "", 2, 6},
        {"21 blocks", twenty_one, " => Too many phases in this file ", 0, 0},
        {"other-case tags", with(q, 9, 3, {"_Atom_Site_Fract_X", "_Atom_Site_Fract_Y",
                                           "_Atom_Site_Fract_Z"}),
         " Error reading atoms", 0, 0},
        {"row split over lines", with(q, 13, 1, {"Si1 Si4+ 0.4697", "0 0.666667 0.0100(5)"}), "", 2, 6},
        // A row cut short by the end of the loop would lose its atom.
        {"row shorter than the highest column",
         with(q, 12, 3, {"_atom_site_U_iso_or_equiv", "_atom_site_occupancy",
                         "_atom_site_aniso_flag", "Si1 Si 0.4697 0 0 0.01 1",
                         "O1 O 0.4133 0.2672 0.1188 0.0120"}),
         "Atom-site row 2 (line 17) ends after 6 of the 7 values its columns need", 0, 0},
        // Values run on over line ends: the row missing its last column takes
        // its U from the next row's label.
        {"row without its last column",
         with(q, 12, 3, {"_atom_site_adp_type", "_atom_site_U_iso_or_equiv",
                         "Si1 Si 0.4697 0 0.666667 Uiso", "O1 O 0.4133 0.2672 0.1188 Uiso 0.012"}),
         "The _atom_site_U_iso_or_equiv value 'O1' of atom Si1 (row 1, line 16) is not a number",
         0, 0},
        {"? rows passed over", with(q, 14, 0, {"? ? ? ? ? ?"}), "", 2, 6},
        {"# comment between rows", with(q, 14, 0, {"# a comment"}), "", 2, 6},
        // Blank lines are white space inside a loop: the rows go on after them.
        {"blank line after the header", with(q, 13, 0, {""}), "", 2, 6},
        {"blank lines between the rows", with(q, 14, 0, {"", "   ", ""}), "", 2, 6},
        // A new block ends the rows as a tag does.
        {"blank line and a new block after the rows", [&] {
             Lines l = with(q, 15, 2, {"", "data_second", "_cell_length_a 4"});
             l.insert(l.begin() + 5, {"_cell_angle_alpha 90", "_cell_angle_beta 90.0"});
             return l;
         }(), "", 2, 6},
        {"more than 15 words", with(q, 13, 1, {"Si1 Si 0.4697 0 0 0.01 a b c d e f g h i j k"}),
         "", 2, 6},
        {"loop_ after a short row", [&] {
             Lines l = with(q, 14, 1, {"O1 O 0.4133"});
             l.insert(l.end(), aniso.begin(), aniso.end());
             return l;
         }(), "Atom-site row 2 (line 15) ends after 3 of the 6 values its columns need", 0, 0},
        // gemmi and iotbx read such files: the loops are found by their columns.
        {"aniso loop first", with(q, 6, 0, aniso), "", 2, 6},
        {"unquoted H-M and no operators", with(q, 5, 1, {"_symmetry_space_group_name_H-M P3221"}),
         " => No Space Group/No Symmetry information in this file ", 2, 0},
        {"symop loop not ended by a blank line",
         with(q, 5, 1, {"loop_", "_symmetry_equiv_pos_as_xyz", "'x,y,z'", "'-x,-y,-z'"}), "", 2,
         2},
        {"data_global only", with(q, 0, 1, {"data_global"}), "", 2, 6},
        {"unbuildable symbol", with(q, 5, 1, {"_symmetry_space_group_name_H-M 'Q 9 9'"}),
         "The symbol 'Q 9 9' of _symmetry_space_group_name_H-M (line 6) gives no space group:", 2, 0},
        // A symbol the builder rejects passes to the Hall symbol, then to the
        // operators (P -1: 2 operators).
        {"rejected symbol, Hall symbol used",
         with(q, 5, 1, {"_symmetry_space_group_name_H-M 'Q 9 9'",
                        "_symmetry_space_group_name_Hall '-P 1'"}), "", 2, 2},
        {"rejected symbols, operators used",
         with(q, 5, 1, {"_symmetry_space_group_name_H-M 'Q 9 9'", "_symmetry_equiv_pos_as_xyz",
                        "'x,y,z'", "'-x,-y,-z'", ""}), "", 2, 2},
        {"empty", {}, "No _cell_length_a item in the data block", 0, 0},
        {"tag on the last line", {"_atom_site_fract_x"}, "No _cell_length_a item in the data block", 0, 0},
        {"no atom-site loop", with(q, 6, 9, {}), " Error reading atoms", 0, 0},
        // Every cell item must be there and readable, the cell of a volume.
        {"no _cell_length_a", with(q, 1, 1, {}), "No _cell_length_a item in the data block", 0, 0},
        {"no _cell_angle_beta", with(q, 16, 1, {}), "No _cell_angle_beta item in the data block", 0, 0},
        {"comment naming the item", with(q, 1, 1, {"# _cell_length_a was refined from 42 reflections"}),
         "No _cell_length_a item in the data block", 0, 0},
        {"comment before the item", with(q, 1, 0, {"# _cell_length_a was refined from 42 reflections"}),
         "", 2, 6},
        {"letter O in a length", with(q, 1, 1, {"_cell_length_a 7.2O57(3)"}),
         "The _cell_length_a value '7.2O57(3)' is not a number (line 2)", 0, 0},
        {"? for a length", with(q, 3, 1, {"_cell_length_c ?"}),
         "The _cell_length_c value '?' is not a number (line 4)", 0, 0},
        {"zero length", with(q, 2, 1, {"_cell_length_b 0"}),
         "The _cell_length_b value 0 is not a positive length (line 3)", 0, 0},
        {"negative length", with(q, 1, 1, {"_cell_length_a -5"}),
         "The _cell_length_a value -5 is not a positive length (line 2)", 0, 0},
        {"angle of 180", with(q, 4, 1, {"_cell_angle_gamma 180"}),
         "The _cell_angle_gamma value 180 is not an angle between 0 and 180 degrees (line 5)", 0, 0},
        // 170 > 10 + 120: three such angles close no cell.
        {"angles of no volume", with(q, 15, 2, {"_cell_angle_alpha 170", "_cell_angle_beta 10"}),
         "The cell angles 170, 10, 120 (_cell_angle_alpha, _beta, _gamma) span no volume", 0, 0},
        {"value on the next line", with(q, 1, 1, {"_cell_length_a", "4.9134(2)"}), "", 2, 6},
        // Symbols and operators the builder refuses, with nothing else to build from.
        {"symbol P 7", with(q, 5, 1, {"_symmetry_space_group_name_H-M 'P 7'"}),
         "The symbol 'P 7' of _symmetry_space_group_name_H-M (line 6) gives no space group:", 2, 0},
        {"newer H-M tag refused", with(q, 5, 1, {"_space_group_name_H-M_alt 'P 7'"}),
         "The symbol 'P 7' of _space_group_name_H-M_alt (line 6) gives no space group:", 2, 0},
        {"operator X,Y", with(q, 5, 1, {"loop_", "_symmetry_equiv_pos_as_xyz", "'X,Y'", ""}),
         "The operator list of _symmetry_equiv_pos_as_xyz (line 7) gives no space group:", 2, 0},
        {"no space-group item", with(q, 5, 1, {}),
         " => No Space Group/No Symmetry information in this file ", 2, 0},
        {"unbalanced quote in a row", with(q, 13, 1, {"Si1 \"Si 0.4697 0 0 0.01"}),
         "Atom-site row 1 (line 14) has a quote without its pair", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Set_Format_Error("stale");
        const auto r = read_lines(c.lines);
        EXPECT_EQ(Format_Error_Flag(), *c.message != '\0');
        const std::string m = c.message;
        // The builder's own reason follows the colon.
        if (!m.empty() && m.back() == ':')
            EXPECT_EQ(Format_Error_Message().substr(0, m.size()), m) << Format_Error_Message();
        else
            EXPECT_EQ(Format_Error_Message(), m);
        EXPECT_EQ(r.atoms.Num_Atoms, c.atoms);
        if (!Format_Error_Flag()) {
            // A read without error has a cell of positive volume and a built group.
            EXPECT_GT(r.cell.Cell_Volume, 0.0f);
            EXPECT_GT(r.group.General_Multiplicity, 0);
        }
        EXPECT_EQ(r.group.General_Multiplicity, c.order);
        for (const auto& a : r.atoms.Atoms) {
            EXPECT_TRUE(std::isfinite(a.Occ));
            EXPECT_TRUE(std::isfinite(a.Biso));
        }
    }
}

// The values of an atom loop. A coordinate must be a number: "?" or "."
// (unknown, inapplicable) gives no position and is refused with the atom's
// row and line. An unknown occupancy or Uiso takes what a gni atom line
// without it takes (a full site; Biso 0), an unknown U_ij leaves the atom
// isotropic, each with a note naming the row. Every other word that is no
// number is refused with its item, row and line: a value of the reader's
// making would pass for the file's.
TEST(CifStructure, AtomLoopValuesThatDoNotRead) {
    const Lines q = quartz_like();  // Si1 on line 14 (row 1), O1 on line 15 (row 2)
    const Lines aniso = {"loop_", "_atom_site_aniso_label", "_atom_site_aniso_U_11",
                         "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                         "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                         "_atom_site_aniso_U_23"};
    auto with_aniso = [&](const char* row) {
        Lines l = q;
        l.insert(l.end(), aniso.begin(), aniso.end());
        l.push_back(row);
        return l;
    };
    struct Case {
        const char* name;
        Lines lines;
        const char* message;  // "" for success
        const char* note;     // "" for none
        double o1_occ, o1_biso;
        bool o1_aniso;
    };
    // Full site of O1 (general, 6 of 6): occupancy 1; Biso 78.95683 * 0.0120.
    const double biso = 78.95683 * 0.0120;
    const Case cases[] = {
        {"x unknown", with(q, 14, 1, {"O1 O2- ? 0.2672 0.1188 0.0120"}),
         "The _atom_site_fract_x value '?' (unknown) of atom O1 (row 2, line 15) gives no position",
         "", 0, 0, false},
        {"z inapplicable", with(q, 14, 1, {"O1 O2- 0.4133 0.2672 . 0.0120"}),
         "The _atom_site_fract_z value '.' (unknown) of atom O1 (row 2, line 15) gives no position",
         "", 0, 0, false},
        {"x with a stray letter", with(q, 13, 1, {"Si1 Si4+ 0.1x 0 0.666667 0.0100(5)"}),
         "The _atom_site_fract_x value '0.1x' of atom Si1 (row 1, line 14) is not a number", "",
         0, 0, false},
        {"y nan", with(q, 14, 1, {"O1 O2- 0.4133 nan 0.1188 0.0120"}),
         "The _atom_site_fract_y value 'nan' of atom O1 (row 2, line 15) is not a number", "", 0,
         0, false},
        {"U overflowing a real", with(q, 14, 1, {"O1 O2- 0.4133 0.2672 0.1188 1e39"}),
         "The _atom_site_U_iso_or_equiv value '1e39' of atom O1 (row 2, line 15) is not a number",
         "", 0, 0, false},
        {"row over two lines, bad word on the second",
         with(q, 14, 1, {"O1 O2- 0.4133", "0.2672 abc 0.0120"}),
         "The _atom_site_fract_z value 'abc' of atom O1 (row 2, line 16) is not a number", "", 0,
         0, false},
        {"U unknown", with(q, 14, 1, {"O1 O2- 0.4133 0.2672 0.1188 ?"}), "",
         "The _atom_site_U_iso_or_equiv value '?' of atom O1 (row 2, line 15): Uiso 0 is taken",
         1.0, 0.0, false},
        {"occupancy unknown",
         with(q, 12, 3, {"_atom_site_U_iso_or_equiv", "_atom_site_occupancy",
                         "Si1 Si4+ 0.4697 0 0.666667 0.0100(5) 1", "O1 O2- 0.4133 0.2672 0.1188 0.0120 ."}),
         "", "The _atom_site_occupancy value '.' of atom O1 (row 2, line 16): the site is taken as fully occupied",
         1.0, biso, false},
        {"occupancy a word",
         with(q, 12, 3, {"_atom_site_U_iso_or_equiv", "_atom_site_occupancy",
                         "Si1 Si4+ 0.4697 0 0.666667 0.0100(5) 1", "O1 O2- 0.4133 0.2672 0.1188 0.0120 full"}),
         "The _atom_site_occupancy value 'full' of atom O1 (row 2, line 16) is not a number", "", 0,
         0, false},
        // An empty quoted string is a value of the row like any other: the
        // values after it stay in their columns.
        {"empty quoted value last",
         with(q, 13, 2, {"_atom_site_calc_flag", "Si1 Si4+ 0.4697 0 0.666667 0.0100(5) \"\"",
                         "O1 O2- 0.4133 0.2672 0.1188 0.0120 \"\""}),
         "", "", 1.0, biso, false},
        {"empty quoted value inside the row",
         with(with(q, 13, 2, {"Si1 \"\" Si4+ 0.4697 0 0.666667 0.0100(5)", "O1 \" \" O2- 0.4133 0.2672 0.1188 0.0120"}),
              8, 0, {"_atom_site_calc_flag"}),
         "", "", 1.0, biso, false},
        {"U_ij read", with_aniso("O1 0.01 0.02 0.03 0.001 0.002 0.003"), "", "", 1.0, 0.0, true},
        {"U_ij unknown", with_aniso("O1 0.01 ? 0.03 0.001 0.002 0.003"), "",
         "The _atom_site_aniso_U_22 value '?' of atom O1 (row 1, line 26): the atom is kept isotropic",
         1.0, biso, false},
        {"U_ij a word", with_aniso("O1 0.01 0.02 0.03 0.001 0.002 0.0O3"),
         "The _atom_site_aniso_U_23 value '0.0O3' of atom O1 (row 1, line 26) is not a number", "",
         0, 0, false},
        {"U_ij row cut short", with_aniso("O1 0.01 0.02 0.03"),
         "Anisotropic row 1 (line 26) ends after 4 of the 7 values its columns need", "", 0, 0,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = read_lines(c.lines);
        EXPECT_EQ(Format_Error_Message(), c.message);
        const std::string note = c.note;
        EXPECT_EQ(Format_Notes().size(), note.empty() ? 0u : 1u);
        if (!Format_Notes().empty()) EXPECT_EQ(Format_Notes().front(), note);
        if (*c.message != '\0') {
            EXPECT_EQ(r.atoms.Num_Atoms, 0);  // no atom of the loop is handed on
            continue;
        }
        ASSERT_EQ(r.atoms.Num_Atoms, 2);
        const crystal::Atom_Record& o1 = r.atoms.Atoms[1];
        EXPECT_NEAR(o1.Occ, c.o1_occ, 1e-6);
        EXPECT_NEAR(o1.Biso, c.o1_biso, 1e-5);
        EXPECT_EQ(o1.Thermal_Kind, c.o1_aniso ? "aniso" : "isotr");
        EXPECT_NEAR(o1.Coords[0], 0.4133, 1e-6);
    }
}

// The reproducers kept in the CIF fuzz corpus: each read fails with the
// message naming its item, or reads what gemmi reads (cell 4.1 5.1 6.2; for
// aniso_first_whole_labels Fe100 with U11 0.04 and Fe10 with 0.01).
TEST(CifStructure, FuzzCorpusReproducers) {
    const std::string dir = std::string(KESTREL_SOURCE_DIR) + "/fuzz/corpus/cif_structure/";
    struct Case {
        const char* file;
        const char* message;  // "" for success; ending in ':', the message's beginning
        int order = 0;        // general multiplicity of the group left
    };
    const Case cases[] = {
        {"negative_length", "The _cell_length_a value -5 is not a positive length (line 2)"},
        {"zero_length", "The _cell_length_a value 0 is not a positive length (line 2)"},
        {"letter_in_length", "The _cell_length_a value '7.2O57(3)' is not a number (line 2)"},
        {"comment_names_item", "No _cell_length_a item in the data block"},
        {"no_cell", "No _cell_length_a item in the data block"},
        {"symbol_p7", "The symbol 'P 7' of _symmetry_space_group_name_H-M (line 8) gives no space group:"},
        {"operator_x_y", "The operator list of _symmetry_equiv_pos_as_xyz (line 9) gives no space group:"},
        {"no_space_group", " => No Space Group/No Symmetry information in this file "},
        {"aniso_first_whole_labels", "", 2},
        // 78.95683 x 3e38 overflows a real.
        {"biso_overflow", "The values of atom Fe1 are not finite once converted", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Lines lines;
        std::ifstream in(dir + c.file);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_FALSE(lines.empty());
        const auto r = read_lines(lines);
        const std::string m = c.message;
        EXPECT_EQ(Format_Error_Flag(), !m.empty());
        if (!m.empty() && m.back() == ':')
            EXPECT_EQ(Format_Error_Message().substr(0, m.size()), m) << Format_Error_Message();
        else
            EXPECT_EQ(Format_Error_Message(), m);
        if (m.empty()) {
            EXPECT_NEAR(r.cell.Cell_Volume, 4.1 * 5.1 * 6.2, 1e-3);
            ASSERT_EQ(r.atoms.Num_Atoms, 2);
            // beta11 = 2 pi^2 U11 / a^2 in this orthogonal cell.
            EXPECT_NEAR(r.atoms.Atoms[0].Aniso[0], 19.739208 * 0.04 / (4.1 * 4.1), 1e-7);
            EXPECT_NEAR(r.atoms.Atoms[1].Aniso[0], 19.739208 * 0.01 / (4.1 * 4.1), 1e-7);
        }
        EXPECT_EQ(r.group.General_Multiplicity, c.order);
    }
}

TEST(CifStructure, AnisoRowsMatchWholeLabels) {
    // Fe100 before Fe10, and Fe1, a prefix of both, left isotropic.
    Lines l = with(quartz_like(), 13, 2,
                   {"Fe100 Fe 0.1 0.2 0.3 0.01", "Fe10 Fe 0.3 0.2 0.1 0.01", "Fe1 Fe 0.2 0.2 0.2 0.01"});
    const Lines aniso = {"loop_", "_atom_site_aniso_label", "_atom_site_aniso_U_11",
                         "_atom_site_aniso_U_22", "_atom_site_aniso_U_33",
                         "_atom_site_aniso_U_12", "_atom_site_aniso_U_13",
                         "_atom_site_aniso_U_23",
                         "Fe10 0.01 0.01 0.02 0 0 0", "X9 0.01 0.01 0.01 0 0 0",
                         "Fe100 0.03 0.03 0.04 0 0 0"};
    for (const bool aniso_first : {false, true}) {
        SCOPED_TRACE(aniso_first ? "aniso loop first" : "aniso loop last");
        Lines file = l;
        file.insert(aniso_first ? file.begin() + 6 : file.end(), aniso.begin(), aniso.end());
        Clear_Format_Error();
        const auto r = read_lines(file);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(r.atoms.Num_Atoms, 3);
        // beta33 = 2 pi^2 U33 / c^2 (a hexagonal cell: c* = 1/c).
        const double c2 = 5.4052 * 5.4052;
        const double u33[2] = {0.04, 0.02};  // Fe100, Fe10
        for (int k = 0; k < 2; ++k) {
            const auto& fe = r.atoms.Atoms[static_cast<std::size_t>(k)];
            SCOPED_TRACE(fe.Label);
            EXPECT_EQ(fe.Thermal_Kind, "aniso");
            EXPECT_EQ(fe.Aniso_Kind, "beta");
            EXPECT_FLOAT_EQ(fe.Biso, 0.0f);
            EXPECT_NEAR(fe.Aniso[2], 19.739208 * u33[k] / c2, 1e-7);
        }
        // beta11 = 2 pi^2 a*^2 U11; hexagonal a* = 2/(a sqrt 3).
        EXPECT_NEAR(r.atoms.Atoms[1].Aniso[0], 19.739208 * 4.0 / (3.0 * 4.9134 * 4.9134) * 0.01, 1e-7);
        EXPECT_EQ(r.atoms.Atoms[2].Thermal_Kind, "isotr");
    }
}

// U_ij read with their standard uncertainties: both become betas by the same
// factor 2 pi^2 a*_i a*_j. Expected values: adp_sigmas_expected.txt, gemmi
// and iotbx reading the files, sigmas from their value(digits) texts
// (/usr/bin/python3 tools/formats/cif_adp_sigma_fixtures.py make).
struct Expected_Adp {
    std::string label;
    double u[6], s[6];
    double ueq_file, s_ueq_file, ueq_iotbx;
};
std::vector<std::pair<std::string, std::vector<Expected_Adp>>> load_adp_expected() {
    std::ifstream in(data_dir + "adp_sigmas_expected.txt");
    std::vector<std::pair<std::string, std::vector<Expected_Adp>>> files;
    for (std::string line; std::getline(in, line);) {
        std::istringstream w(line);
        std::string kind;
        w >> kind;
        if (kind == "file") {
            files.emplace_back();
            w >> files.back().first;
        } else if (kind == "site") {
            Expected_Adp e;
            w >> e.label;
            for (double& v : e.u) w >> v;
            for (double& v : e.s) w >> v;
            w >> e.ueq_file >> e.s_ueq_file >> e.ueq_iotbx;
            files.back().second.push_back(e);
        }
    }
    return files;
}

// value(digits) of a written CIF word, parsed here by hand.
std::pair<double, double> parse_value_sigma(const std::string& word) {
    const auto open = word.find('(');
    const std::string number = word.substr(0, open);
    const auto dot = number.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(number.size() - dot - 1);
    double sigma = 0.0;
    if (open != std::string::npos)
        sigma = std::stod(word.substr(open + 1, word.find(')') - open - 1)) * std::pow(10.0, -decimals);
    return {std::stod(number), sigma};
}

// The unit of the last decimal of a written number.
double last_digit(const std::string& word) {
    const std::string number = word.substr(0, word.find('('));
    const auto dot = number.find('.');
    return std::pow(10.0, dot == std::string::npos ? 0 : -static_cast<int>(number.size() - dot - 1));
}

TEST(CifStructure, AdpSigmasKeepTheScaleOfTheirValues) {
    const auto files = load_adp_expected();
    ASSERT_EQ(files.size(), 2u);
    for (const auto& [file, sites] : files) {
        SCOPED_TRACE(file);
        ASSERT_FALSE(sites.empty());
        Read_Result r;
        Read_Structure_File(data_dir + file, r.cell, r.group, r.atoms, "cif");
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        // The betas' sigmas, turned back into U by the cell: the file's sigmas.
        std::vector<std::string> lines;
        Cif_Template_Lines(2, "rt", r.cell, r.group, r.atoms, lines);
        std::size_t checked = 0;
        for (const Expected_Adp& e : sites) {
            SCOPED_TRACE(e.label);
            const auto it = std::find_if(r.atoms.Atoms.begin(), r.atoms.Atoms.end(), [&](const auto& a) {
                return std::string(trim(a.Label)) == e.label;
            });
            ASSERT_NE(it, r.atoms.Atoms.end());
            ASSERT_EQ(it->Aniso_Kind, "beta");
            const auto u = crystal::Convert_Betas_U(it->Aniso, r.cell);
            const auto su = crystal::Convert_Betas_U(it->Aniso_Sigma, r.cell);
            for (int k = 0; k < 6; ++k) {
                EXPECT_NEAR(u[k], e.u[k], 2e-7) << k;
                EXPECT_NEAR(su[k], e.s[k], 2e-8) << k;
            }
            // The written rows, read word by word: the anisotropic row gives
            // the file's U_ij and sigmas back at their own precision, the
            // atom-site row Ueq within the file's uncertainty of it.
            for (const std::string& row : lines) {
                std::istringstream w(row);
                std::vector<std::string> words;
                for (std::string t; w >> t;) words.push_back(t);
                if (words.empty() || words[0] != e.label) continue;
                // Both rows hold 8 words; the atom-site row has its ADP type 7th.
                if (words.size() != 8) continue;
                if (words[6] != "Uani") {
                    for (int k = 0; k < 6; ++k) {
                        const std::string& word = words[static_cast<std::size_t>(k + 1)];
                        const auto [v, s] = parse_value_sigma(word);
                        // Rounded to the last digit written (one digit of
                        // uncertainty from 20 on: 0.0350(23) is 0.035(2)).
                        const double half = 0.5 * last_digit(word) + 1e-9;
                        EXPECT_NEAR(v, e.u[k], half) << word;
                        EXPECT_NEAR(s, e.s[k], half) << word;
                        EXPECT_LE(last_digit(word), 1e-3) << word;
                    }
                    ++checked;
                } else {
                    const auto [ueq, s] = parse_value_sigma(words[4]);
                    EXPECT_NEAR(ueq, e.ueq_iotbx, 0.6e-4) << words[4];
                    EXPECT_LE(std::fabs(ueq - e.ueq_file), std::max(e.s_ueq_file, 1e-4)) << words[4];
                    // Propagated from the six, never wider than the widest.
                    EXPECT_GT(s, 0.0);
                    EXPECT_LE(s, *std::max_element(e.s, e.s + 6) + 1e-9) << words[4];
                    ++checked;
                }
            }
        }
        EXPECT_EQ(checked, 2 * sites.size());
    }
}

}  // namespace
