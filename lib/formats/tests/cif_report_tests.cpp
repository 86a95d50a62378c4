// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/cif_report.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>  // for getpid
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
namespace core = kestrel::core;
namespace fs = std::filesystem;

crystal::Atom_Record atom(std::string_view label, std::string_view symbol, float x, float y, float z,
                          float occ, int mult) {
    crystal::Atom_Record a;
    crystal::Reset_Atom_Record(a);
    a.Label = core::fixed(label, 20);
    a.Scatt_Symbol = core::fixed(symbol, 4);
    a.Coords = {x, y, z};
    a.Occ = occ;
    a.Mult = mult;
    return a;
}

crystal::Crystal_Cell monoclinic_cell() {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, cell, std::nullopt,
                                core::Vec3<float>{0.0003f, 0.0f, 0.0f},
                                core::Vec3<float>{0.0f, 0.0f, 0.0f});
    return cell;
}

std::vector<std::string> lines_after(const std::vector<std::string>& lines, std::string_view first,
                                     std::size_t count) {
    for (std::size_t k = 0; k < lines.size(); ++k)
        if (lines[k] == first)
            return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(k),
                                            lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), k + count)));
    return {};
}

// The whole mode-2 file of a small P 1 21/c 1 structure, composed by hand.
TEST(CifReport, StructuralFileLineByLine) {
    crystal::Crystal_Cell cell = monoclinic_cell();
    cell.Cell_Volume = 123.4f;  // the volume line's layout, not the metric, is under test
    const symmetry::Space_Group_Data g = group_of("P 1 21/c 1");
    ASSERT_EQ(g.General_Multiplicity, 4);
    // B = 8 pi^2 * 0.01 = 0.789568352.
    crystal::Atom_Record fe = atom("Fe1", "Fe", 0.1f, 0.2f, 0.3f, 1.0f, 4);
    fe.Biso = 0.789568352f;
    crystal::Atom_Record o = atom("O1", "O", -0.25f, 0.5f, 0.0f, 0.5f, 4);
    o.Thermal_Kind = "aniso";
    o.Aniso_Kind = "u_ij";
    o.Aniso = {0.02f, 0.02f, 0.02f, 0.0f, 0.0f, 0.0f};
    const crystal::Atom_List atoms = list_of({fe, o});

    std::vector<std::string> lines;
    Clear_Format_Error();
    Cif_Template_Lines(2, "test", cell, g, atoms, lines);
    EXPECT_FALSE(Format_Error_Flag());

    const std::string rule = "#" + std::string(77, '=');
    std::vector<std::string> expected = {
        std::string(66, '#'),
        "###    CIF file from Lattica, contains only structural data    ###",
        std::string(66, '#'),
        " ",
        "data_test",
        " ",
        " ",
        rule,
        " ",
        "# 6. CRYSTAL DATA",
        " ",
        "_symmetry_cell_setting               ?",
        "_symmetry_space_group_name_H-M       '" + std::string(core::trim_right(g.HM_Symbol)) + "'",
        "_symmetry_space_group_name_Hall      '" + std::string(core::trim_right(g.Hall_Symbol)) + "'",
        " ",
        "loop_",
        "    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'",
    };
    for (int k = 0; k < 4; ++k) expected.push_back("'" + std::string(core::trim_right(g.Operator_Texts[k])) + "'");
    // a = 5 with sigma 0.0003: four decimals (0.0003 * 10^4 = 3 >= 2).
    const std::vector<std::string> rest = {
        " ",
        "_cell_length_a                       5.0000(3)",
        "_cell_length_b                       6.00000",
        "_cell_length_c                       7.00000",
        "_cell_angle_alpha                    90.00000",
        "_cell_angle_beta                     100.00000",
        "_cell_angle_gamma                    90.00000",
        "_cell_volume" + std::string(25, ' ') + "123.4000",
        " ",
        rule,
        " ",
        "# 9. ATOMIC COORDINATES AND DISPLACEMENT PARAMETERS",
        " ",
        "loop_",
        "    _atom_site_label",
        "    _atom_site_fract_x",
        "    _atom_site_fract_y",
        "    _atom_site_fract_z",
        "    _atom_site_U_iso_or_equiv",
        "    _atom_site_occupancy",
        "    _atom_site_adp_type              # Not in version 2.0.1",
        "    _atom_site_type_symbol",
        // U = 0.789568352 / 78.9568352 = 0.01; occupancy 1 / (4/4) = 1.
        " Fe1  0.10000  0.20000  0.30000  0.01000  1.00000 Uiso Fe  ",
        // U_eq = 0.02 (1 + 2 / sin^2 100) / 3 = 0.0204145 (a a* = c c* =
        // 1/sin beta, b b* = 1 in a monoclinic cell), not the trace/3 0.02.
        " O1 -0.25000  0.50000  0.00000  0.02041  0.50000 Uani O   ",
        " ",
        "loop_",
        "    _atom_site_aniso_label ",
        "    _atom_site_aniso_U_11  ",
        "    _atom_site_aniso_U_22  ",
        "    _atom_site_aniso_U_33  ",
        "    _atom_site_aniso_U_12  ",
        "    _atom_site_aniso_U_13  ",
        "    _atom_site_aniso_U_23  ",
        "    _atom_site_aniso_type_symbol",
        " O1  0.02000  0.02000  0.02000  0.00000  0.00000  0.00000  O   ",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << "line " << k + 1;
    EXPECT_EQ(core::trim_right(g.Operator_Texts[0]), "x,y,z");
}

TEST(CifReport, EquivalentIsotropicUInAnObliqueCell) {
    const crystal::Crystal_Cell cell = monoclinic_cell();
    const symmetry::Space_Group_Data g = group_of("P 1");
    struct Case {
        crystal::Tensor6 u, sigma;
        std::string kind;
        std::string ueq_text;
    };
    // beta = 100: sin^2 = 0.96984631, cos = -0.17364818.
    const Case cases[] = {
        // U_eq = 0.02 (1 + 2/sin^2)/3 = 0.0204145; sigma from sigma(U_ii) =
        // 0.001 through the weights 1/(3 sin^2), 1/3, 1/(3 sin^2):
        // 0.001 sqrt(2 * 0.343697^2 + 0.333333^2) = 0.000589 -> four decimals.
        {{0.02f, 0.02f, 0.02f, 0, 0, 0}, {0.001f, 0.001f, 0.001f, 0, 0, 0}, "u_ij", "0.0204(6)"},
        // Adding U13 = 0.005: + 2 U13 cos/sin^2 / 3 = -0.00059682 -> 0.0198177.
        {{0.02f, 0.02f, 0.02f, 0, 0.005f, 0}, {}, "u_ij", "0.01982"},
        // The same tensor as B_ij = 8 pi^2 U_ij.
        {{1.5791367f, 1.5791367f, 1.5791367f, 0, 0.39478418f, 0}, {}, "b_ij", "0.01982"},
    };
    for (const Case& c : cases) {
        crystal::Atom_Record a = atom("A", "C", 0, 0, 0, 1, 1);
        a.Thermal_Kind = "aniso";
        a.Aniso_Kind = c.kind;
        a.Aniso = c.u;
        a.Aniso_Sigma = c.sigma;
        std::vector<std::string> lines;
        Cif_Template_Lines(2, "u", cell, g, list_of({a}), lines);
        const std::vector<std::string> row = lines_after(lines, "    _atom_site_type_symbol", 2);
        ASSERT_EQ(row.size(), 2u);
        std::istringstream w(row[1]);
        std::string label, x, y, z, u;
        w >> label >> x >> y >> z >> u;
        EXPECT_EQ(u, c.ueq_text) << c.kind;
    }
    // Betas: beta_ij = 2 pi^2 a*_i a*_j U_ij, so U11 = 0.02 is beta11 =
    // 19.7392088 * 0.02 * a*^2 with a* = 1/(5 sin 100) = 0.2030853.
    crystal::Atom_Record b = atom("B", "C", 0, 0, 0, 1, 1);
    b.Thermal_Kind = "aniso";
    b.Aniso_Kind = "beta";
    const float astar = 1.0f / (5.0f * 0.98480775f);
    b.Aniso = {19.7392088f * 0.02f * astar * astar, 0, 0, 0, 0, 0};
    std::vector<std::string> lines;
    Cif_Template_Lines(2, "u", cell, g, list_of({b}), lines);
    EXPECT_EQ(lines.back(), " B  0.02000  0.00000  0.00000  0.00000  0.00000  0.00000  C   ");
}

TEST(CifReport, OccupanciesRelativeToTheFirstSite) {
    const crystal::Crystal_Cell cell = monoclinic_cell();
    struct Case {
        std::string name;
        std::vector<crystal::Atom_Record> atoms;
        std::string group;
        std::vector<std::string> occupancies;
    };
    crystal::Atom_Record sig = atom("B", "O", 0.5f, 0, 0, 0.25f, 1);
    sig.Occ_Sigma = 0.015f;
    const Case cases[] = {
        // A mixed first site 0.6 + 0.4: r = 1, nothing changes.
        {"mixed", {atom("A", "Fe", 0, 0, 0, 0.6f, 1), atom("B", "Co", 0.0005f, 0, 0, 0.4f, 1),
                   atom("C", "O", 0.5f, 0, 0, 0.5f, 1)}, "P 1", {"1.00000", "0.60000", "0.40000", "0.50000"}},
        // First site 0.5 alone: every occupancy and sigma doubled, 0.25(15)
        // -> 0.50(3).
        {"doubled", {atom("A", "Fe", 0, 0, 0, 0.5f, 1), sig}, "P 1", {"1.00000", "1.00000", "0.50(3)"}},
        // In P -1 a site of multiplicity 1 holds occupancy 1 * 1/2 in the record.
        {"special", {atom("A", "Fe", 0, 0, 0, 0.5f, 1), atom("B", "O", 0.1f, 0.2f, 0.3f, 1.0f, 2)}, "P -1",
         {"1.00000", "1.00000", "1.00000"}},
        // A multiplicity of 0 cannot be formed: "?" keeps the row's width.
        {"no multiplicity", {atom("A", "Fe", 0, 0, 0, 0.5f, 1), atom("B", "O", 0.5f, 0, 0, 0.5f, 0)}, "P 1",
         {"1.00000", "1.00000", "?"}},
        // A first occupancy of 0 is no reference: the values stay as they are.
        {"zero reference", {atom("A", "Fe", 0, 0, 0, 0.0f, 1), atom("B", "O", 0.5f, 0, 0, 0.5f, 1)}, "P 1",
         {"1.00000", "0.00000", "0.50000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        Cif_Template_Lines(2, "o", cell, group_of(c.group), list_of(c.atoms), lines);
        const std::vector<std::string> rows =
            lines_after(lines, "    _atom_site_type_symbol", c.atoms.size() + 1);
        ASSERT_EQ(rows.size(), c.atoms.size() + 1);
        // The first entry names the reference case's first value; the
        // others are the rows in order.
        for (std::size_t i = 0; i < c.atoms.size(); ++i) {
            std::istringstream w(rows[i + 1]);
            std::vector<std::string> words;
            for (std::string s; w >> s;) words.push_back(s);
            ASSERT_EQ(words.size(), 8u) << rows[i + 1];
            EXPECT_EQ(words[5], c.occupancies[i + 1]) << rows[i + 1];
        }
    }
    // Without a group (general multiplicity 0) no occupancy can be formed.
    std::vector<std::string> lines;
    Cif_Template_Lines(2, "o", cell, symmetry::Space_Group_Data{}, list_of({atom("A", "Fe", 0, 0, 0, 1, 1)}),
                       lines);
    EXPECT_EQ(lines.back(), " A  0.00000  0.00000  0.00000  0.00000 ? Uiso Fe  ");
}

TEST(CifReport, DataLineEmptyListsAndCutRows) {
    const crystal::Crystal_Cell cell = monoclinic_cell();
    const symmetry::Space_Group_Data g = group_of("P 1");
    std::vector<std::string> lines;
    Cif_Template_Lines(2, "   ", cell, g, crystal::Atom_List{}, lines);
    EXPECT_EQ(lines[4], "data_?");
    // No atoms: the header alone, no anisotropic loop.
    EXPECT_EQ(lines.back(), "    _atom_site_type_symbol");
    Cif_Template_Lines(2, "  x y  ", cell, g, crystal::Atom_List{}, lines);
    EXPECT_EQ(lines[4], "data_  x y");

    // Four value texts of 30 characters (1e24 with its uncertainty, cut to
    // the 30-character text) after a 20-character label exceed the
    // 132-character line: cut there, then the ADP type and the symbol.
    crystal::Atom_Record big = atom("ABCDEFGHIJKLMNOPQRST", "Fe", 1e24f, 1e24f, 1e24f, 1, 1);
    big.Coords_Sigma = {1, 1, 1};
    big.Biso = 1e24f;
    big.Biso_Sigma = 1e4f;
    Clear_Format_Error();
    Cif_Template_Lines(2, "big", cell, g, list_of({big}), lines);
    EXPECT_EQ(lines.back().size(), 132u + 10u);
    EXPECT_EQ(lines.back().substr(132), " Uiso Fe  ");
    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_EQ(Format_Error_Message(),
              "Write_Cif_Template: the row of atom ABCDEFGHIJKLMNOPQRST was cut at 132 characters");
}

class CifReportFile : public Scratch_Dir_Test {};

TEST_F(CifReportFile, WritesReplacesAndReportsFailures) {
    const crystal::Crystal_Cell cell = monoclinic_cell();
    const symmetry::Space_Group_Data g = group_of("P 1");
    const crystal::Atom_List atoms = list_of({atom("A", "Fe", 0, 0, 0, 1, 1)});
    const fs::path file = dir_ / "out.cif";
    {
        std::ofstream old(file);
        old << "old content\n";
    }
    std::vector<std::string> expected;
    for (int mode : {2, 0, 1}) {
        SCOPED_TRACE(mode);
        Write_Cif_Template(file.string() + "   ", mode, "blk", cell, g, atoms);
        EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        Cif_Template_Lines(mode, "blk", cell, g, atoms, expected);
        EXPECT_EQ(read_lines(file), expected);
        EXPECT_FALSE(core::unit_is_open(Cif_Template_Unit));
    }
    // No temporary is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    // A file the program holds open is closed and rewritten on its own unit.
    ASSERT_EQ(core::unit_open(77, file.string(), core::Open_Status::Old, core::Open_Action::Read), 0);
    Write_Cif_Template((dir_ / "." / "out.cif").string(), 2, "again", cell, g, atoms);
    EXPECT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    EXPECT_FALSE(core::unit_is_open(77));
    EXPECT_EQ(read_lines(file)[4], "data_again");

    // A directory cannot be written; an unknown mode writes nothing; the old
    // file stays as it was.
    Write_Cif_Template(dir_.string(), 2, "x", cell, g, atoms);
    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_EQ(Format_Error_Message().rfind("Error opening the CIF file: ", 0), 0u) << Format_Error_Message();
    Write_Cif_Template(file.string(), 3, "x", cell, g, atoms);
    EXPECT_EQ(Format_Error_Message(), "Write_Cif_Template: mode 3 is not 0, 1 or 2");
    EXPECT_EQ(read_lines(file)[4], "data_again");
    Write_Cif_Template((dir_ / "missing" / "a.cif").string(), 2, "x", cell, g, atoms);
    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

// A write that fails part-way (the file-size limit of the process stands in
// for a full disc) is reported and leaves the old file whole.
TEST_F(CifReportFile, FailedWriteKeepsTheOldFile) {
    const crystal::Crystal_Cell cell = monoclinic_cell();
    const symmetry::Space_Group_Data g = group_of("P 1");
    const crystal::Atom_List atoms = list_of({atom("A", "Fe", 0, 0, 0, 1, 1)});
    const fs::path file = dir_ / "keep.cif";
    Write_Cif_Template(file.string(), 2, "old", cell, g, atoms);
    ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
    const std::vector<std::string> old = read_lines(file);

    // The single-crystal form is far longer than 3000 bytes.
    ASSERT_NO_FATAL_FAILURE(
        under_file_size_limit(3000, [&] { Write_Cif_Template(file.string(), 0, "new", cell, g, atoms); }));

    EXPECT_TRUE(Format_Error_Flag());
    EXPECT_EQ(Format_Error_Message().rfind("Error writing the CIF file: ", 0), 0u) << Format_Error_Message();
    EXPECT_EQ(read_lines(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
    EXPECT_FALSE(core::unit_is_open(Cif_Template_Unit));
}

}  // namespace
