// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_write.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/molecule_reader.hpp"
#include "kestrel/formats/file_lines.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/formats/gni_structure.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>  // for getpid
#include <vector>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace crystal = kestrel::crystal;
namespace symmetry = kestrel::symmetry;
namespace core = kestrel::core;
namespace fs = std::filesystem;

// Ends in a slash so that a file name such as e.file can be appended directly.
const std::string gni_data = std::string(KESTREL_FORMATS_TEST_DATA) + "/gni/";
// The number also stands as literal text in the message FailedWriteIsReported expects, so the two
// change together. That test also needs unit 84 to stay unconnected.
constexpr int test_unit = 83;

// Sends writer output through a real file and hands it back as lines, so the tests compare exactly
// what lands on disk. The files live in dir_, which comes from the base fixture.
class GniWrite : public Scratch_Dir_Test {
protected:
    // The lines a writer call puts on a fresh file unit.
    template <class F>
    std::vector<std::string> written(F&& write) {
        // The name is the same on each call. Replace discards what an earlier call left, so one
        // test can call written several times and still get the lines of the last write alone.
        const std::string file = (dir_ / "out.gni").string();
        // EXPECT rather than ASSERT, because the fatal gtest macros return without a value and so
        // cannot be used in a function that returns the lines.
        EXPECT_EQ(core::unit_open(test_unit, file, core::Open_Status::Replace, core::Open_Action::Write), 0);
        write(test_unit);
        // The unit is closed before the file is read, which also frees the number for the next
        // call.
        core::unit_close(test_unit);
        return read_lines(file);
    }
};

// Builds a record from a reset one, so fields a test does not set hold the reset values. Label and
// symbol are brought to their field widths of 20 and 2: "C" is stored as "C" and one blank.
crystal::Atom_Record atom(std::string_view label, std::string_view chem) {
    crystal::Atom_Record a;
    crystal::Reset_Atom_Record(a);
    a.Label = core::fixed(label, 20);
    a.Chem_Symbol = core::fixed(chem, 2);
    return a;
}

// With right angles and edges of 5, a* is 1/5 and a*^2 is 1/25, so the tensor conversions in
// AnisotropicLinesByKind reduce to one factor that can be checked by hand.
crystal::Crystal_Cell cubic_cell() {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, cell);
    return cell;
}

// ---- Round trip over the random cctbx structures ---------------------------

// The phase-1 structures of expected.txt, each from its own file.
std::vector<Gni_Expected> load_expected() {
    std::vector<Gni_Expected> all;
    // The loop variable is a non-const reference so that the kept entries can be moved out instead
    // of copied. Aliases, other phases and the two-phase file are left out.
    for (Gni_Expected& e : load_gni_expected())
        if (e.phase == 1 && !e.alias && e.file != "two_phases.gni") all.push_back(std::move(e));
    return all;
}

// Reads a structure, writes it, and reads the written text again. The second reading is held
// against the reference values where the table has them, and against the first reading for the
// rest, such as sigmas and multiplicities.
TEST_F(GniWrite, RandomCctbxStructuresReadBackAsWritten) {
    const std::vector<Gni_Expected> all = load_expected();
    // Without a fixed count, an empty or shortened table would let the loop below pass while
    // testing little or nothing.
    ASSERT_EQ(all.size(), 20u);
    for (const Gni_Expected& e : all) {
        SCOPED_TRACE(e.file);
        File_Line_List list;
        Load_File_List(gni_data + e.file, list);
        crystal::Crystal_Cell cell;
        symmetry::Space_Group_Data group;
        crystal::Atom_List atoms;
        Read_Structure_Gni(list.Lines, list.Line_Count, cell, group, atoms);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();

        // The lambda captures by reference, which is fine because written runs it before
        // returning. The error flag is checked afterwards, since the writer returns no status
        // here.
        const std::vector<std::string> lines =
            written([&](int u) { Write_GNI(u, cell, group, atoms, "Round trip of " + e.file); });
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        std::vector<std::string> padded;
        // Lines come back from the file with differing lengths, so they are brought to records of
        // 256 characters before the structure reader gets them.
        for (const std::string& l : lines) padded.push_back(core::fixed(l, 256));
        crystal::Crystal_Cell cell2;
        symmetry::Space_Group_Data group2;
        crystal::Atom_List atoms2;
        Read_Structure_Gni(padded, static_cast<int>(padded.size()), cell2, group2, atoms2);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();

        // Against cctbx's values: the written texts hold five decimals (or
        // the digits of the uncertainty), so agreement to 6e-6.
        for (int i = 0; i < 3; ++i) {
            // The tolerance is relative because float spacing grows with the value: between 64 and
            // 128 neighbouring floats lie about 7.6e-6 apart, so an absolute 6e-6 would be too
            // tight for an angle of 90. For a length of 10 the limit is 6e-5.
            EXPECT_NEAR(cell2.Lengths[i], e.cell[i], 6e-6 * e.cell[i]);
            EXPECT_NEAR(cell2.Angles[i], e.cell[i + 3], 6e-6 * e.cell[i + 3]);
            EXPECT_FLOAT_EQ(cell2.Lengths_Sigma[i], cell.Lengths_Sigma[i]);
            EXPECT_FLOAT_EQ(cell2.Angles_Sigma[i], cell.Angles_Sigma[i]);
        }
        EXPECT_TRUE(symmetry::Equal_Space_Groups(group2, group));
        EXPECT_EQ(group2.General_Multiplicity, e.order);
        // Fatal on a mismatch, because the loop below indexes atoms2.Atoms by the expected count.
        ASSERT_EQ(atoms2.Num_Atoms, static_cast<int>(e.atoms.size()));
        for (std::size_t k = 0; k < e.atoms.size(); ++k) {
            const Gni_Expected_Atom& x = e.atoms[k];
            const crystal::Atom_Record& a = atoms2.Atoms[k];
            SCOPED_TRACE(x.label);
            EXPECT_EQ(core::trim(a.Label), x.label);
            EXPECT_EQ(a.Chem_Symbol, atoms.Atoms[k].Chem_Symbol);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.Coords[i], x.x[i], 6e-6);
            EXPECT_NEAR(a.Occ, x.occ, 6e-6);
            // Absolute up to a Biso of 1 and relative above it: a value of 3 may differ by 1.8e-5.
            EXPECT_NEAR(a.Biso, x.biso, 6e-6 * std::max(1.0, x.biso));
            EXPECT_EQ(a.Mult, atoms.Atoms[k].Mult);
            EXPECT_EQ(a.Thermal_Kind, x.kind == "none" ? "isotr" : "aniso");
            // The tensor is compared as beta whatever x.kind says, unlike the table reader in
            // AnisotropicLinesByKind, which is expected to keep the kind that was written.
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(a.Aniso[i], x.beta[i], 6e-6) << i;
        }
    }
}

// ---- Layout ------------------------------------------------------------------

TEST_F(GniWrite, HeaderAndLabelColumns) {
    crystal::Crystal_Cell cell;
    // One length and one angle carry a sigma, so both forms of number text, with and without an
    // uncertainty in brackets, appear in the same Cell line.
    crystal::Build_Crystal_Cell({5.0f, 6.0f, 7.0f}, {90.0f, 100.0f, 90.0f}, cell, std::nullopt,
                                core::Vec3<float>{0.0003f, 0.0f, 0.0f}, core::Vec3<float>{0.0f, 0.01f, 0.0f});
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup("P 1 21/c 1", g);
    const std::vector<std::string> head =
        written([&](int u) { Write_GNI(u, cell, g, crystal::Atom_List{}); });
    ASSERT_EQ(head.size(), 6u);
    EXPECT_EQ(head[0], "!  Automatically generated GNI file (Write_GNI)");
    // Each value the first 16 characters of its text: " 5.0000(3)" (four
    // decimals: 0.0003 * 10^4 = 3), " 100.000(10)" (0.01 * 10^3 = 10).
    EXPECT_EQ(head[2], "Cell " + core::fixed(" 5.0000(3)", 16) + core::fixed(" 6.00000", 16) +
                           core::fixed(" 7.00000", 16) + core::fixed(" 90.00000", 16) +
                           core::fixed(" 100.000(10)", 16) + core::fixed(" 90.00000", 16));
    EXPECT_EQ(head[3], "!     Space Group #  14");
    EXPECT_EQ(head[4], "Spgr  " + core::fixed("P 1 21/c 1", 20));
    EXPECT_EQ(head[5], "!  No atoms ...");
    const std::vector<std::string> titled =
        written([&](int u) { Write_GNI(u, cell, g, crystal::Atom_List{}, "A title   "); });
    // The title's trailing blanks are dropped, and its line comes in front of the six seen without
    // a title, which gives seven.
    EXPECT_EQ(titled.front(), "TITLE A title");
    EXPECT_EQ(titled.size(), 7u);

    // A group given by its complete list of operators has no symbol to
    // rebuild it from: its operators follow as SYMM lines.
    const std::vector<std::string> ops = {core::fixed("x,y,z", 50), core::fixed("-x,-y,-z", 50)};
    symmetry::Space_Group_Data from_ops;
    symmetry::Set_SpaceGroup(" ", from_ops, ops, 2, "fix");
    // Confirms the set-up before the output is examined: identity and inversion make a group of
    // two operators, matching the two SYMM lines expected below.
    ASSERT_EQ(from_ops.General_Multiplicity, 2);
    const std::vector<std::string> symm =
        written([&](int u) { Write_GNI(u, cell, from_ops, crystal::Atom_List{}); });
    // The six lines of the untitled header plus one SYMM line per operator. The Spgr line stays in
    // its place but starts with an exclamation mark, which makes it a comment.
    ASSERT_EQ(symm.size(), 8u);
    EXPECT_EQ(symm[4], "!Spgr  " + core::fixed(from_ops.HM_Symbol, 20));
    EXPECT_EQ(symm[5], "SYMM x,y,z");
    EXPECT_EQ(symm[6], "SYMM -x,-y,-z");

    struct Case {
        std::string label;
        std::size_t width;  // L
    };
    // L = longest label, at least 4: K = L - 3 blanks more in the caption,
    // the label right-justified in L + 1 columns from column 8.
    for (const Case& c : {Case{"O1", 4}, Case{"ABCDEFGHIJKL", 12}, Case{"ABCDEFGHIJKLMNOPQRST", 20}}) {
        SCOPED_TRACE(c.label);
        crystal::Atom_Record a = atom(c.label, "O");
        a.Coords = {0.125f, -0.5f, 0.0f};
        a.Coords_Sigma = {0.0003f, 0.0f, 0.0f};
        a.Biso = 1.5f;
        a.Occ = 0.5f;
        a.Mag_Moment = 1.234f;
        a.Charge = -2.0f;
        a.Info = core::fixed("note", 40);
        const std::vector<std::string> t = written([&](int u) { Write_GNI_Atom_List(list_of({a}), u); });
        ASSERT_EQ(t.size(), 2u);
        const std::size_t L = c.width;
        // find counts from 0, so for L = 4 the caption is found at 7, which is column 8.
        EXPECT_EQ(t[0].find("Atom  Type"), L + 3);  // column L + 4
        EXPECT_EQ(t[0].substr(0, L + 3), "!" + std::string(L + 2, ' '));
        const std::string& l = t[1];
        // The info text starts after L + 101 characters, with 5 for its marker and 40 for the
        // padded note: 101 + 5 + 40 = 146.
        EXPECT_EQ(l.size(), L + 146);
        EXPECT_EQ(l.substr(0, 7), "Atom   ");
        // For "O1" with L = 4 this is three blanks and the label; for the 20-character label a
        // single blank remains, which keeps it apart from the keyword.
        EXPECT_EQ(l.substr(7, L + 1), std::string(L + 1 - c.label.size(), ' ') + c.label);
        EXPECT_EQ(l.substr(L + 8, 7), "  O    ");
        // 0.125 with sigma 0.0003: 0.1250(3); -0.5 alone with five decimals.
        EXPECT_EQ(l.substr(L + 15, 14), core::fixed(" 0.1250(3)", 14));
        EXPECT_EQ(l.substr(L + 29, 14), core::fixed("-0.50000", 14));
        EXPECT_EQ(l.substr(L + 57, 14), core::fixed(" 1.50000", 14));
        EXPECT_EQ(l.substr(L + 71, 14), core::fixed(" 0.50000", 14));
        // Moment and charge take 8 columns each with two decimals, so 1.234 becomes 1.23.
        EXPECT_EQ(l.substr(L + 85, 16), "    1.23   -2.00");
        EXPECT_EQ(l.substr(L + 101), "   # " + core::fixed("note", 40));
    }
}

TEST_F(GniWrite, AnisotropicLinesByKind) {
    const crystal::Crystal_Cell cell = cubic_cell();
    // after holds the tensor line and, when a cell is passed, a comment line with the converted
    // tensor. Without a cell the conversion has no edges to work from and just the first line is
    // expected.
    struct Case {
        std::string thermal, kind;
        bool with_cell;
        std::vector<std::string> after;  // the lines after the atom line
    };
    // U11 = 0.01 in a cube of 5: beta11 = 2 pi^2 U / a^2 = 19.7392088 * 0.01
    // / 25 = 0.00789568 -> " 0.00790"; beta11 = 0.0079 back to U = 0.0079 *
    // 25 / 19.7392088 = 0.0100055 -> " 0.01001".
    const std::string zeros5 = core::fixed(" 0.00000", 14) + core::fixed(" 0.00000", 14) +
                               core::fixed(" 0.00000", 14) + core::fixed(" 0.00000", 14) +
                               core::fixed(" 0.00000", 14);
    // The last two cases expect no tensor line: an isotropic atom keeps its tensor to itself even
    // with a kind set, and "BETA" in capitals is not matched as "beta". Note the differing keyword
    // widths, 6 characters for "U_ij" and "B_ij" but 7 for "Beta".
    const Case cases[] = {
        {"aniso", "u_ij", true,
         {"U_ij  " + core::fixed(" 0.01000", 14) + zeros5, "!Beta  " + core::fixed(" 0.00790", 14) + zeros5}},
        {"aniso", "beta", true,
         {"Beta   " + core::fixed(" 0.01000", 14) + zeros5, "!U_ij  " + core::fixed(" 0.01267", 14) + zeros5}},
        {"aniso", "u_ij", false, {"U_ij  " + core::fixed(" 0.01000", 14) + zeros5}},
        // B11 = 1 in a cube of 5: beta11 = B11 a*^2 / 4 = 1 / 25 / 4 = 0.01.
        {"aniso", "b_ij", true,
         {"B_ij  " + core::fixed(" 1.00000", 14) + zeros5, "!Beta  " + core::fixed(" 0.01000", 14) + zeros5}},
        {"aniso", "b_ij", false, {"B_ij  " + core::fixed(" 1.00000", 14) + zeros5}},
        {"isotr", "beta", true, {}},
        {"aniso", "BETA", true, {}},
    };
    // The "beta" case's comment: beta11 = 0.01 -> U = 0.01 * 25 / 19.7392088
    // = 0.0126651.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thermal + " " + c.kind + (c.with_cell ? " cell" : ""));
        crystal::Atom_Record a = atom("C1", "C");
        a.Thermal_Kind = c.thermal;
        a.Aniso_Kind = c.kind;
        // The b_ij case starts from 1 instead of 0.01 so that its converted beta comes to a round
        // 0.01.
        a.Aniso = {c.kind == "b_ij" ? 1.0f : 0.01f, 0, 0, 0, 0, 0};
        const std::vector<std::string> t =
            written([&](int u) { Write_GNI_Atom_List(list_of({a}), u, c.with_cell ? &cell : nullptr); });
        // The 2 stands for the caption and the atom line, which precede the tensor lines.
        ASSERT_EQ(t.size(), 2 + c.after.size());
        for (std::size_t k = 0; k < c.after.size(); ++k) EXPECT_EQ(t[2 + k], c.after[k]);
        if (c.after.empty()) continue;
        // The atom table reads back with its tensor and kind.
        crystal::Atom_List back;
        crystal::Allocate_Atom_List(1, back);
        // The lines include the converted tensor in its comment. Were that read as data, the kind
        // or the value checked below would no longer match the atom written.
        Read_Gni_Atoms(t, 1, static_cast<int>(t.size()), back);
        ASSERT_FALSE(Format_Error_Flag()) << Format_Error_Message();
        ASSERT_EQ(back.Num_Atoms, 1);
        EXPECT_EQ(back.Atoms[0].Thermal_Kind, "aniso");
        EXPECT_EQ(back.Atoms[0].Aniso_Kind, c.kind);
        EXPECT_FLOAT_EQ(back.Atoms[0].Aniso[0], a.Aniso[0]);
    }
}

// ---- Molecular crystals -------------------------------------------------------

crystal::Molecule water(std::string_view type) {
    crystal::Molecule m;
    crystal::Reset_Molecule(m, 2);
    m.Name = core::fixed("Water", 80);
    m.Coordinates_Type = std::string(type);
    m.Angles_Type = "E";
    m.TLS_Type = "ISO";
    m.Centre = {0.25f, 0.5f, -0.125f};
    m.Angles = {10.0f, 20.0f, 30.0f};
    // The codes mix one-digit, zero and two-digit values, so the right-justified integer columns
    // are exercised.
    m.Centre_Pars = {1, 2, 3};
    m.Angles_Pars = {0, 0, 11};
    // Texts shorter than their fields are written left-justified, as the
    // fixed-length fields they stand for.
    m.Labels = {core::fixed("O1", 20), "H1"};
    m.Species = {core::fixed("O", 4), "H"};
    m.Coords = {{0.0f, 0.0f, 0.0f}, {0.9572f, 0.0f, 0.0f}};
    m.Conn = {{0, 0, 0}, {1, 0, 0}};
    m.Biso = {1.0f, 2.5f};
    m.Occ = {1.0f, 0.5f};
    return m;
}

TEST_F(GniWrite, MoleculeBlocksAndTheirReadBack) {
    crystal::Molecular_Crystal mc;
    mc.Cell = cubic_cell();
    symmetry::Set_SpaceGroup("P 1", mc.SpG);
    // The counts are set by hand beside the lists, here and for N_Free below, and have to agree
    // with them.
    mc.N_Mol = 1;
    mc.Mols = {water("C")};
    // No free atoms: straight to the molecule block.
    const std::vector<std::string> t = written([&](int u) { Write_GNI_Atoms(mc, u); });
    // The block opens with an empty line. The captions are compared letter by letter, blanks and
    // spelling included.
    const std::vector<std::string> expected = {
        "",
        "MOLEX    2  Water  C",
        "!    Xc         Yc          Zc        Phi        Theta      Chi     TypeAngles TypeThermal",
        "    0.25000    0.50000   -0.12500   10.00000   20.00000   30.00000      E          ISO",
        "         1         2         3         0         0        11   ! Refinemencodes",
        "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
        core::fixed("O1", 20) + "  O        0.00000     0.00000     0.00000   0   0   0     1.00000     1.00000",
        core::fixed("H1", 20) + "  H        0.95720     0.00000     0.00000   1   0   0     2.50000     0.50000",
    };
    EXPECT_EQ(t, expected);
    // Six numbers of 11 columns plus 20 for the two types make 86; six codes of 10 columns plus
    // the 19 characters of the remark make 79.
    EXPECT_EQ(t[3].size(), 86u);
    EXPECT_EQ(t[4].size(), 79u);

    // The block reads back with the molecule reader: centre, angles, types,
    // atoms; the integer codes come back in the codes field it fills.
    std::vector<std::string> lines;
    for (const std::string& l : t) lines.push_back(core::fixed(l, 256));
    int line = 1;
    crystal::Molecule back;
    crystal::Read_Molecule_Lines(lines, line, static_cast<int>(lines.size()), back);
    // The molecule reader reports through its own flag and text in crystal, not through the
    // Format_Error_Flag used elsewhere in these tests.
    ASSERT_FALSE(crystal::Molecule_Error()) << crystal::Molecule_Error_Text();
    const crystal::Molecule& m = mc.Mols[0];
    EXPECT_EQ(back.N_Atoms, 2);
    EXPECT_EQ(core::trim_right(back.Name), "Water");
    EXPECT_EQ(back.Coordinates_Type, "C");
    EXPECT_EQ(back.Angles_Type, "E");
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(back.Centre[k], m.Centre[k]);
        EXPECT_FLOAT_EQ(back.Angles[k], m.Angles[k]);
        // Codes are written from integers but read back as floats, so 11 returns as 11.0.
        EXPECT_FLOAT_EQ(back.Centre_Codes[k], static_cast<float>(m.Centre_Pars[k]));
        EXPECT_FLOAT_EQ(back.Angles_Codes[k], static_cast<float>(m.Angles_Pars[k]));
    }
    for (std::size_t i = 0; i < 2; ++i) {
        // Both sides are trimmed because the sample mixes padded and unpadded texts: "H1" was
        // given without its blanks.
        EXPECT_EQ(core::trim_right(back.Labels[i]), core::trim_right(m.Labels[i]));
        EXPECT_EQ(core::trim_right(back.Species[i]), core::trim_right(m.Species[i]));
        for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(back.Coords[i][k], m.Coords[i][k]);
        EXPECT_EQ(back.Conn[i], m.Conn[i]);
        EXPECT_FLOAT_EQ(back.Biso[i], m.Biso[i]);
        EXPECT_FLOAT_EQ(back.Occ[i], m.Occ[i]);
    }

    // Captions by coordinate type, either case; a molecule of no atoms has its
    // block and caption only.
    const std::pair<std::string, std::string> captions[] = {
        {"c", "!Atom   Type        XC          YC          ZC    N1  N2  N3      Biso        Occ "},
        {"f", "!Atom   Type        X           Y           Z     N1  N2  N3      Biso        Occ "},
        {"S", "!Atom   Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ "},
        {"z", "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ "},
        {"Q", "!Atom   Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ "},
    };
    // "Q" stands for a type without a caption of its own and gets the general one. The six lines
    // are the block above without its two atom lines.
    for (const auto& [type, caption] : captions) {
        crystal::Molecule empty;
        crystal::Reset_Molecule(empty);
        empty.Coordinates_Type = type;
        std::vector<std::string> block;
        Gni_Molecule_Lines(empty, block);
        ASSERT_EQ(block.size(), 6u) << type;
        EXPECT_EQ(block[5], caption);
        EXPECT_EQ(block[5].size(), 82u);
    }

    // Write_GNI_Molcrys: the header, the free atoms (with their cell's
    // comment line), then the block.
    mc.N_Free = 1;
    crystal::Atom_Record fa = atom("Na1", "Na");
    fa.Thermal_Kind = "aniso";
    fa.Aniso_Kind = "u_ij";
    mc.Atoms = {fa};
    const std::vector<std::string> all = written([&](int u) { Write_GNI_Molcrys(u, mc, "mc"); });
    // Six header lines with the title, then four for the free atom (caption, atom, U_ij and the
    // converted Beta), then the eight of the molecule block: 18 in all. The "No atoms" line is
    // absent.
    ASSERT_EQ(all.size(), 6u + 4u + expected.size());
    EXPECT_EQ(all[0], "TITLE mc");
    EXPECT_EQ(all[5], "Spgr  " + core::fixed("P 1", 20));
    EXPECT_EQ(all[7].substr(0, 12), "Atom     Na1");
    EXPECT_EQ(all[8].substr(0, 6), "U_ij  ");
    EXPECT_EQ(all[9].substr(0, 7), "!Beta  ");
    // The block must be the same whether or not free atoms come before it.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 10, all.end()), expected);
    const std::vector<std::string> free_only = written([&](int u) { Write_GNI_Free_Atoms(mc, u); });
    EXPECT_EQ(free_only.size(), 4u);
}

// Opens the unit itself instead of using written, which would open it for writing and let the
// records through.
TEST_F(GniWrite, FailedWriteIsReported) {
    // A unit open for reading refuses the records.
    const std::string file = (dir_ / "ro.gni").string();
    { std::ofstream(file) << "x\n"; }
    ASSERT_EQ(core::unit_open(test_unit, file, core::Open_Status::Old, core::Open_Action::Read), 0);
    Write_GNI_Atom_List(list_of({atom("C1", "C")}), test_unit);
    core::unit_close(test_unit);
    EXPECT_TRUE(Format_Error_Flag());
    // rfind with position 0 tests for a prefix. The reason after the colon is left open, since it
    // is not fixed by this test.
    EXPECT_EQ(Format_Error_Message().rfind("Error writing the gni file on unit 83: ", 0), 0u)
        << Format_Error_Message();
    // The unit was never opened, so here the whole message is known. It must also replace the one
    // left by the failed write to unit 83.
    Write_GNI_Atom_List(list_of({atom("C1", "C")}), 84);
    EXPECT_EQ(Format_Error_Message(), "Error writing the gni file on unit 84: Unit 84 is not connected");
}

}  // namespace
