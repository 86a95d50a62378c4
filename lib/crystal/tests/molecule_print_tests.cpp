// SPDX-License-Identifier: GPL-3.0-or-later
// Molecule and molecular-crystal listings, and the free-atom block reader.
// Expected lines are written out by hand from the fixed layouts; numbers in
// Fw.d fields were checked with gfortran 12 where rounding matters
// (write(*,'(3f9.5)') dble(a)*0.017453292519943295d0 and the like).
#include "kestrel/crystal/molecule_print.hpp"

#include "fixture.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/group_report.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using core::fixed;

const std::string pad28(28, ' ');
const std::string pad40(40, ' ');

// Four atoms: a dummy "DU" and a dummy "ZE" (stored as two letters) among
// them, and "ze" in small letters, which is no dummy.
Molecule benz(bool placed, const char* kind) {
    Molecule m;
    Reset_Molecule(m, 4);
    m.Name = fixed("  Benz", 80);
    m.Placed = placed;
    m.Coordinates_Type = kind;
    m.Angles_Type = "E";
    m.TLS_Type = "TLS";
    m.Centre = {0.25f, 0.5f, -0.125f};
    m.Centre_Codes = {1.0f, 0.0f, 21.0f};
    m.Angles = {90.0f, 180.0f, -45.0f};
    m.Angles_Codes = {0.0f, 31.0f, 0.0f};
    m.T_Tensor = {0.5f, 0.25f, 0.125f, -0.5f, 1.5f, 2.0f};
    m.T_Codes = {41.0f, 0.0f, 0.0f, 0.0f, 0.0f, 46.0f};
    m.L_Tensor = {-1.0f, 0.75f, 0.0f, 0.0f, 0.0f, 3.5f};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            m.S_Tensor(r, c) = static_cast<float>(r + 1) + static_cast<float>(c + 1) / 4.0f;
            m.S_Codes(r, c) = static_cast<float>(10 * (r + 1) + c + 1);
        }
    m.Rot_Matrix(0, 1) = -1.0f;
    m.Rot_Matrix(1, 0) = 0.5f;
    m.Rot_Matrix(1, 2) = -0.25f;
    m.Rot_Matrix(2, 2) = 1.0f;

    m.Labels = {fixed("C1", 20), fixed("DU1", 20), fixed("ZE1", 20), fixed("ze2", 20)};
    m.Species = {"C   ", "DU  ", "ZE", "ze  "};
    m.Coords = {{1.5f, 0.0f, -2.25f}, {3.0f, 1.5f, 0.75f}, {100.0f, 100.0f, 100.0f}, {-1.5f, 1.5f, 0.0f}};
    m.Conn = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 3}};
    m.Biso = {1.25f, 0.5f, 0.0f, 2.0f};
    m.Occ = {1.0f, 0.5f, 1.0f, 0.25f};
    // Atom 1: only an occupancy code of -2e-5, above the threshold in size.
    // Atom 2: five codes of exactly 1e-5, none above it. Atom 3: an x code.
    // Atom 4: a NaN code, which marks nothing.
    m.Occ_Codes = {-2.0e-5f, 1.0e-5f, 0.0f, 0.0f};
    m.Coords_Codes = {{0.0f, 0.0f, 0.0f}, {1.0e-5f, 1.0e-5f, 1.0e-5f}, {11.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    m.Biso_Codes = {0.0f, 1.0e-5f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    return m;
}

// The closing orientation block of benz (F10.5 from column 29).
void expect_matrix_block(const std::vector<std::string>& r, std::size_t at) {
    EXPECT_EQ(r[at], "");
    EXPECT_EQ(r[at + 1], "  => Euler Matrix of molecule (   Benz ):");
    EXPECT_EQ(r[at + 2], pad28 + "   0.00000  -1.00000   0.00000");
    EXPECT_EQ(r[at + 3], pad28 + "   0.50000   0.00000  -0.25000");
    EXPECT_EQ(r[at + 4], pad28 + "   0.00000   0.00000   1.00000");
}

TEST(MoleculePrintout, PlacedCartesianMoleculeLongForm) {
    std::vector<std::string> r;
    Molecule_Records(benz(true, "C"), r);
    ASSERT_EQ(r.size(), 31u);
    EXPECT_EQ(r[0], "");
    EXPECT_EQ(r[1], "");
    // The name keeps its two leading blanks.
    EXPECT_EQ(r[2], " =>  MOLECULE of name :    Benz");
    EXPECT_EQ(r[3], "            Type of Molecular description: CARTESIAN COORDINATES");
    EXPECT_EQ(r[4], "                          Number of atoms:   4");
    // Labels of 43 characters, F11.5 from column 44.
    EXPECT_EQ(r[5], "         Fractional coordinates of centre:     0.25000    0.50000   -0.12500");
    EXPECT_EQ(r[6], "                         Refinement codes:     1.00000    0.00000   21.00000");
    // Radians (F9.5, columns 87-113) = degrees x pi/180: 1.5707963, 3.1415927,
    // -0.7853982; ")" in column 114.
    EXPECT_EQ(r[7], "   Orientation EULER angles (alp,bet,gam):    90.00000  180.00000  -45.00000"
                    " (radians:  1.57080  3.14159 -0.78540)");
    EXPECT_EQ(r[7].size(), 114u);
    EXPECT_EQ(r[8], "                         Refinement codes:     0.00000   31.00000    0.00000");
    EXPECT_EQ(r[9], "       T-tensor (T11,T22,T33,T12,T13,T23):     0.50000    0.25000    0.12500"
                    "   -0.50000    1.50000    2.00000");
    EXPECT_EQ(r[9].size(), 109u);
    EXPECT_EQ(r[10], "                         Refinement codes:    41.00000    0.00000    0.00000"
                     "    0.00000    0.00000   46.00000");
    EXPECT_EQ(r[11], "       L-tensor (L11,L22,L33,L12,L13,L23):    -1.00000    0.75000    0.00000"
                     "    0.00000    0.00000    3.50000");
    EXPECT_EQ(r[12], "                         Refinement codes:     0.00000    0.00000    0.00000"
                     "    0.00000    0.00000    0.00000");
    // S(r,c) = r + c/4, codes 10r + c: values in columns 44-76, codes 82-114.
    EXPECT_EQ(r[13], "       S-tensor             (S11,S12,S13):     1.25000    1.50000    1.75000"
                     "        11.00000   12.00000   13.00000");
    EXPECT_EQ(r[14], "     + Refinement codes     (S21,S22,S23):     2.25000    2.50000    2.75000"
                     "        21.00000   22.00000   23.00000");
    EXPECT_EQ(r[15], "                            (S31,S32,S33):     3.25000    3.50000    3.75000"
                     "        31.00000   32.00000   33.00000");
    EXPECT_EQ(r[15].size(), 114u);
    EXPECT_EQ(r[16], pad28 + "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ");
    // Label columns 29-48, species 51-54, coordinates F12.5 55-90, links I4
    // 91-102, Biso and Occ F12.5 103-126.
    EXPECT_EQ(r[17], pad28 + "C1                    C   " + "     1.50000     0.00000    -2.25000" +
                         "   0   0   0" + "     1.25000     1.00000");
    EXPECT_EQ(r[17].size(), 126u);
    // Code line: coordinates' codes F12.5 in 41-76, twelve blanks, Biso and
    // Occ codes in 89-112; -2e-5 rounds to -0.00002 in F12.5.
    EXPECT_EQ(r[18], pad40 + "     0.00000     0.00000     0.00000" + std::string(12, ' ') +
                         "     0.00000    -0.00002");
    EXPECT_EQ(r[18].size(), 112u);
    // Codes of exactly 1e-5: no code line.
    EXPECT_EQ(r[19], pad28 + "DU1                   DU  " + "     3.00000     1.50000     0.75000" +
                         "   1   0   0" + "     0.50000     0.50000");
    EXPECT_EQ(r[20], pad28 + "ZE1                   ZE  " + "   100.00000   100.00000   100.00000" +
                         "   1   2   0" + "     0.00000     1.00000");
    EXPECT_EQ(r[21], pad40 + "    11.00000     0.00000     0.00000" + std::string(12, ' ') +
                         "     0.00000     0.00000");
    // A NaN code: no code line.
    EXPECT_EQ(r[22], pad28 + "ze2                   ze  " + "    -1.50000     1.50000     0.00000" +
                         "   2   1   3" + "     2.00000     0.25000");
    EXPECT_EQ(r[23], "");
    EXPECT_EQ(r[24], "");
    // "ZE" is left out: (1.5 + 3.0 - 1.5, 0 + 1.5 + 1.5, -2.25 + 0.75 + 0) / 3
    // = (1, 1, -0.5) over the three atoms summed (over all four it would be
    // 0.75, 0.75, -0.375).
    EXPECT_EQ(r[25], "  => Geometrical centre of molecule (   Benz ):   1.00000   1.00000  -0.50000");
    expect_matrix_block(r, 26);
}

TEST(MoleculePrintout, UnplacedFractionalMoleculeShortForm) {
    // Placed false: no position block and no code lines, although TLS_Type
    // and the codes are set.
    std::vector<std::string> r;
    Molecule_Records(benz(false, "F"), r);
    ASSERT_EQ(r.size(), 18u);
    EXPECT_EQ(r[2], " =>  MOLECULE of name :    Benz");
    EXPECT_EQ(r[3], "            Type of Molecular description: FRACTIONAL COORDINATES");
    EXPECT_EQ(r[4], "                          Number of atoms:   4");
    EXPECT_EQ(r[5], pad28 + "Atom    Type        X           Y           Z     N1  N2  N3 ");
    EXPECT_EQ(r[6], pad28 + "C1                    C   " + "     1.50000     0.00000    -2.25000" + "   0   0   0");
    EXPECT_EQ(r[6].size(), 102u);
    EXPECT_EQ(r[7], pad28 + "DU1                   DU  " + "     3.00000     1.50000     0.75000" + "   1   0   0");
    EXPECT_EQ(r[8], pad28 + "ZE1                   ZE  " + "   100.00000   100.00000   100.00000" + "   1   2   0");
    EXPECT_EQ(r[9], pad28 + "ze2                   ze  " + "    -1.50000     1.50000     0.00000" + "   2   1   3");
    EXPECT_EQ(r[10], "");
    EXPECT_EQ(r[11], "");
    // "DU" is left out here and "ZE" enters: (1.5 + 100 - 1.5, 0 + 100 + 1.5,
    // -2.25 + 100 + 0) / 3 = (100, 101.5, 97.75) / 3 in single precision;
    // gfortran: write(*,'(3f10.5)') (/100.0,101.5,97.75/)/3.0 gives
    // 33.33333 33.83333 32.58333.
    EXPECT_EQ(r[12], "  => Geometrical centre of molecule (   Benz ):  33.33333  33.83333  32.58333");
    expect_matrix_block(r, 13);
}

TEST(MoleculePrintout, PositionBlockLabelsFollowTheLettersExactly) {
    // "e" in small letters gives the polar labels with the same numbers; an
    // "L" alone in the second place gives only the L lines; a "T" in the
    // second place and an "L" in the third mark nothing.
    struct Case {
        const char* angles;
        const char* tls;
        std::vector<std::string> tensor_heads;  // first 20 characters of the tensor lines
    };
    const std::vector<Case> cases = {
        {"e", " L ", {"       L-tensor (L11", "                    "}},
        {"P", "LTS", {"       S-tensor     ", "     + Refinement co", "                    "}},
        {"E", "   ", {}},
    };
    for (const Case& c : cases) {
        Molecule m = benz(true, "C");
        m.Angles_Type = c.angles;
        m.TLS_Type = c.tls;
        std::vector<std::string> r;
        Molecule_Records(m, r);
        const std::string label = c.angles[0] == 'E' ? "   Orientation EULER angles (alp,bet,gam): "
                                                     : "   Orientation POLAR angles (PHI,THE,CHI): ";
        EXPECT_EQ(r[7], label + "   90.00000  180.00000  -45.00000 (radians:  1.57080  3.14159 -0.78540)")
            << c.angles << c.tls;
        for (std::size_t k = 0; k < c.tensor_heads.size(); ++k)
            EXPECT_EQ(r[9 + k].substr(0, 20), c.tensor_heads[k]) << c.tls << " line " << k;
        EXPECT_EQ(r[9 + c.tensor_heads.size()].substr(28, 4), "Atom") << c.tls;
    }
}

TEST(MoleculePrintout, CoordinateKindsChooseTypeLineHeadingAndCentre) {
    // An empty molecule (N = 0) of each kind: title, type line, count line,
    // heading, the centre for C/F in either case (nothing summed: NaN, as
    // gfortran writes NaN in F10.5), the matrix.
    struct Case {
        std::string kind;
        const char* type_line_end;
        const char* heading;  // short form
        bool centre;
    };
    const std::vector<Case> cases = {
        {"C", "CARTESIAN COORDINATES", "Atom    Type        XC          YC          ZC    N1  N2  N3 ", true},
        {"f", "FRACTIONAL COORDINATES", "Atom    Type        X           Y           Z     N1  N2  N3 ", true},
        {"s", "SPHERICAL COORDINATES", "Atom    Type    distance      Theta       Phi     N1  N2  N3 ", false},
        {"Z", "Z-MATRIX", "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3 ", false},
        {"X", "UNKNOWN ", "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3 ", false},
        {" ", "UNKNOWN ", "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3 ", false},
        {std::string(1, '\0'), "UNKNOWN ", "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3 ", false},
    };
    for (const Case& c : cases) {
        Molecule m;
        Reset_Molecule(m);
        m.Name = fixed("M", 80);
        m.Coordinates_Type = c.kind;
        std::vector<std::string> r;
        Molecule_Records(m, r);
        ASSERT_EQ(r.size(), c.centre ? 14u : 11u) << c.kind;
        EXPECT_EQ(r[3], std::string("            Type of Molecular description: ") + c.type_line_end) << c.kind;
        EXPECT_EQ(r[4], "                          Number of atoms:   0") << c.kind;
        EXPECT_EQ(r[5], pad28 + c.heading) << c.kind;
        if (c.centre) {
            EXPECT_EQ(r[6], "");
            EXPECT_EQ(r[7], "");
            EXPECT_EQ(r[8], "  => Geometrical centre of molecule ( M ):       NaN       NaN       NaN") << c.kind;
        }
        EXPECT_EQ(r[r.size() - 4], "  => Euler Matrix of molecule ( M ):") << c.kind;
        EXPECT_EQ(r.back(), pad28 + "   0.00000   0.00000   0.00000") << c.kind;
        // Placed: the four position lines (no tensors), then the long heading
        // (the short one and "     Biso        Occ ", 82 characters).
        m.Placed = true;
        Molecule_Records(m, r);
        ASSERT_EQ(r.size(), c.centre ? 18u : 15u) << c.kind;
        EXPECT_EQ(r[9], pad28 + c.heading + "     Biso        Occ ") << c.kind;
        EXPECT_EQ(r[9].size(), 28u + 82u) << c.kind;
    }
}

TEST(MoleculePrintout, AtomCountBeyondFieldAndShortArrays) {
    // 1000 atoms: "***" in the I3 count field, still 1000 atom lines
    // (6 lines before them, 5 after for a Z-matrix: blank, title, 3 rows).
    Molecule big;
    Reset_Molecule(big, 1000);
    big.Coordinates_Type = "Z";
    std::vector<std::string> r;
    Molecule_Records(big, r);
    EXPECT_EQ(r[4], "                          Number of atoms: ***");
    EXPECT_EQ(r.size(), 6u + 1000u + 5u);

    // A count above what the arrays hold lists the atoms held (the count
    // line still shows N_Atoms); in the long form a short Occ_Codes array
    // bounds the list too.
    Molecule m = benz(false, "C");
    m.N_Atoms = 6;
    Molecule_Records(m, r);
    EXPECT_EQ(r[4], "                          Number of atoms:   6");
    ASSERT_EQ(r.size(), 18u);
    EXPECT_EQ(r[12], "  => Geometrical centre of molecule (   Benz ):  33.33333  33.83333  32.58333");
    m = benz(true, "C");
    m.Occ_Codes.resize(2);
    Molecule_Records(m, r);
    // 17 lines to the first atom, atom 1 with its code line, atom 2.
    EXPECT_EQ(r[19].substr(28, 3), "DU1");
    // (1.5 + 3, 0 + 1.5, -2.25 + 0.75) / 2
    EXPECT_EQ(r[22], "  => Geometrical centre of molecule (   Benz ):   2.25000   0.75000  -0.75000");
}

// ---------------------------------------------------------------------------
// Free atoms

constexpr int test_unit = 71;

std::filesystem::path temp_file(const std::string& tag) {
    return std::filesystem::temp_directory_path() /
           ("molecule_print_" + tag + "_" + std::to_string(::getpid()) + ".txt");
}

struct Read_Result {
    int count = -99;
    bool error = false;
    std::string message;
    std::string next;  // the record after the last one read ("<end>" at the end)
};

// Reads a block from a file holding text; atoms is read into as given.
Read_Result read_block(const std::string& text, std::vector<Atom_Record>& atoms) {
    const std::filesystem::path path = temp_file("read");
    std::ofstream(path) << text;
    Read_Result res;
    EXPECT_EQ(core::unit_open(test_unit, path.string(), core::Open_Status::Old, core::Open_Action::Read), 0);
    Read_Free_Atoms(test_unit, atoms, res.count);
    res.error = Molecule_Error();
    res.message = std::string(core::trim_right(Molecule_Error_Text()));
    std::string line;
    res.next = core::unit_read_line(test_unit, line) == 0 ? line : "<end>";
    core::unit_close(test_unit);
    std::filesystem::remove(path);
    return res;
}

Atom_Record marked_atom() {
    Atom_Record a;
    Reset_Atom_Record(a);
    a.Label = fixed("untouched", 20);
    a.Coords = {9.0f, 9.0f, 9.0f};
    a.Biso_Multiplier = 7.0f;
    a.Occ_Multiplier = 8.0f;
    return a;
}

TEST(FreeAtoms, SmallMolecularCrystalBlock) {
    std::ifstream in(std::string(KESTREL_CRYSTAL_TEST_DATA) + "/molecule_print_free_atoms.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    Set_Molecule_Error("left over");
    std::vector<Atom_Record> atoms;  // grown by the reader
    const Read_Result res = read_block(text, atoms);
    EXPECT_FALSE(res.error) << res.message;
    // "  atoms  3   free atoms": the numbers stop at "free".
    EXPECT_EQ(res.count, 3);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(res.next, "MOLE after the block");

    // Three numbers: Biso 0, occupancy 1; "Fe3+" kept to "Fe".
    EXPECT_EQ(atoms[0].Label, fixed("Fe1", 20));
    EXPECT_EQ(atoms[0].Chem_Symbol, "Fe");
    EXPECT_EQ(atoms[0].Coords, (Vec3<float>{0.25f, 0.5f, 0.125f}));
    EXPECT_EQ(atoms[0].Biso, 0.0f);
    EXPECT_EQ(atoms[0].Occ, 1.0f);
    // Five numbers and VARY; the "!" line before the three codes is passed
    // over; the Biso and occupancy multipliers keep their reset value 0.
    EXPECT_EQ(atoms[1].Label, fixed("O1", 20));
    EXPECT_EQ(atoms[1].Chem_Symbol, "O ");
    EXPECT_EQ(atoms[1].Coords, (Vec3<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(atoms[1].Biso, 1.5f);
    EXPECT_EQ(atoms[1].Occ, 0.5f);
    EXPECT_EQ(atoms[1].Coords_Multiplier, (Vec3<float>{11.0f, 21.0f, 31.0f}));
    EXPECT_EQ(atoms[1].Biso_Multiplier, 0.0f);
    // "Carbon12" kept whole; of seven numbers the first five are taken; five
    // codes.
    EXPECT_EQ(atoms[2].Label, fixed("Carbon12", 20));
    EXPECT_EQ(atoms[2].Coords, (Vec3<float>{0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(atoms[2].Biso, 0.8f);
    EXPECT_EQ(atoms[2].Occ, 0.25f);
    EXPECT_EQ(atoms[2].Coords_Multiplier, (Vec3<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(atoms[2].Biso_Multiplier, 4.0f);
    EXPECT_EQ(atoms[2].Occ_Multiplier, 5.0f);
    // Integer codes are not touched.
    EXPECT_EQ(atoms[2].Coords_Code, (std::array<int, 3>{0, 0, 0}));

    // The table: label columns 5-24 overwritten by the symbol in 16-17 and
    // the numbers (F11.4: x, y, z, Occ, Biso) from column 21.
    std::vector<std::string> r;
    Free_Atoms_Records(atoms, res.count, r);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], " ");
    EXPECT_EQ(r[1], " => Number of Free Atoms:    3");
    EXPECT_EQ(r[2], " ");
    EXPECT_EQ(r[3], "     Atom      Chem        x/a        y/b        z/c       Occ     Biso");
    EXPECT_EQ(r[4], "    " + std::string(68, '='));
    EXPECT_EQ(r[5], "    Fe1        Fe        0.2500     0.5000     0.1250     1.0000     0.0000");
    EXPECT_EQ(r[6], "    O1         O         0.1000     0.2000     0.3000     0.5000     1.5000");
    EXPECT_EQ(r[7], "    Carbon12   C         0.5000     0.5000     0.5000     0.2500     0.8000");
    EXPECT_EQ(r[7].size(), 75u);
}

TEST(FreeAtoms, CountLineCases) {
    struct Case {
        const char* text;
        int count;
        const char* message;  // empty: no error
        const char* next;
    };
    const std::vector<Case> cases = {
        {"TITLE x\nCELL 1 2 3\n", 0, "Atoms Information not found in file!", "<end>"},
        {"", 0, "Atoms Information not found in file!", "<end>"},
        {"ATOM\nA1 A 1 2 3\n", 0, "Number of Free atoms not found in file!", "A1 A 1 2 3"},
        {"ATOM 3 4\n", 0, "Number of Free atoms not found in file!", "<end>"},
        // The first line whose first four letters are ATOM in any case counts.
        {"Atomic number 3\nATOM 1\nA1 A\n", 0, "Number of Free atoms not found in file!", "ATOM 1"},
        // 2.7 is no count of atoms (cut to 2 it would leave "C1 C" unread).
        {"ATOM 2.7\nA1 A\nB1 B\nC1 C\nnext\n", 0, "Number of Free atoms not found in file!", "A1 A"},
        {"ATOM 2.\nA1 A\nB1 B\nnext\n", 2, "", "next"},
        // A count of 0 or less returns at once, reading nothing more.
        {"ATOM 0\nA1 A 1 2 3\n", 0, "", "A1 A 1 2 3"},
        {"  atom -2\nA1 A 1 2 3\n", -2, "", "A1 A 1 2 3"},
    };
    for (const Case& c : cases) {
        std::vector<Atom_Record> atoms{marked_atom()};
        const Read_Result res = read_block(c.text, atoms);
        EXPECT_EQ(res.count, c.count) << c.text;
        EXPECT_EQ(res.error, *c.message != '\0') << c.text;
        EXPECT_EQ(res.message, c.message) << c.text;
        EXPECT_EQ(res.next, c.next) << c.text;
        if (res.count < 1) EXPECT_EQ(atoms[0].Label, fixed("untouched", 20)) << c.text;
    }
}

TEST(FreeAtoms, AtomAndCodeLineCases) {
    const std::string codes_message = "Error reading the refinement codes of free atoms";
    const std::string incomplete = "Free atoms Information was incomplete";

    // Three atom lines announced, two given: count 3, atoms 1 and 2 filled,
    // atom 3 of the caller untouched.
    std::vector<Atom_Record> atoms(3, marked_atom());
    Read_Result res = read_block("ATOM 3\nA1 A 1 2 3\nB1 B 4 5 6\n", atoms);
    EXPECT_EQ(res.message, incomplete);
    EXPECT_EQ(res.count, 3);
    EXPECT_EQ(atoms[1].Label, fixed("B1", 20));
    EXPECT_EQ(atoms[1].Coords, (Vec3<float>{4.0f, 5.0f, 6.0f}));
    EXPECT_EQ(atoms[2].Label, fixed("untouched", 20));

    // A huge count costs only the lines read: the vector holds the one atom.
    atoms.clear();
    res = read_block("ATOM 2000000000\nA1 A 1 2 3\n", atoms);
    EXPECT_EQ(res.message, incomplete);
    EXPECT_EQ(res.count, 2000000000);
    EXPECT_EQ(atoms.size(), 1u);

    // Codes lines of 4 and 6 numbers, a blank line and the end of the input
    // where codes are due: the atom keeps its atom line, no multiplier.
    for (const char* codes : {"1 2 3 4\n", "1 2 3 4 5 6\n", "\n", "! only a comment\n"}) {
        atoms.assign(1, marked_atom());
        res = read_block(std::string("ATOM 1\nO1 O 0.1 0.2 0.3 1.5 0.5 VARY\n") + codes, atoms);
        EXPECT_EQ(res.message, codes_message) << codes;
        EXPECT_EQ(res.count, 1) << codes;
        EXPECT_EQ(atoms[0].Coords, (Vec3<float>{0.1f, 0.2f, 0.3f})) << codes;
        EXPECT_EQ(atoms[0].Occ, 0.5f) << codes;
        EXPECT_EQ(atoms[0].Coords_Multiplier, (Vec3<float>{0.0f, 0.0f, 0.0f})) << codes;
    }

    // One or two numbers on an atom line are a position left incomplete:
    // refused, not put at the origin; atom 1 before it is complete.
    for (const char* line : {"O2 O 0.5\n", "O2 O 0.5 0.25\n", "O2 O 0.5 x 0.25\n"}) {
        atoms.assign(1, marked_atom());
        res = read_block(std::string("ATOM 2\nO1 O 0.1 0.2 0.3\n") + line, atoms);
        EXPECT_EQ(res.message, incomplete) << line;
        EXPECT_EQ(res.count, 2) << line;
        ASSERT_EQ(atoms.size(), 1u) << line;
        EXPECT_EQ(atoms[0].Coords, (Vec3<float>{0.1f, 0.2f, 0.3f})) << line;
    }

    // "vary" in small letters is no keyword (the numbers stop at it, no codes
    // line is read); a label and symbol alone are an atom at the origin; a
    // blank line and "! note" hold no atom and are passed over, so that the
    // five atoms are the five atom lines; "0.3VARY" ends at the keyword.
    atoms.assign(1, marked_atom());
    res = read_block("ATOM 5\nO1 O 0.1 0.2 0.3 vary 0.9\nO2 O\n\n! note\n"
                     "N1 N 0.75 0.5 0.25\nC1 C 0.4 0.5 0.6\n"
                     "Fe2 Fe 0.1 0.2 0.3VARY\n 1 2 3 4 5\nnext\n",
                     atoms);
    EXPECT_FALSE(res.error) << res.message;
    EXPECT_EQ(res.next, "next");
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[0].Coords, (Vec3<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(atoms[0].Biso, 0.0f);
    EXPECT_EQ(atoms[0].Occ, 1.0f);
    // The fields the reader does not write keep the caller's values.
    EXPECT_EQ(atoms[0].Biso_Multiplier, 7.0f);
    EXPECT_EQ(atoms[1].Label, fixed("O2", 20));
    EXPECT_EQ(atoms[1].Coords, (Vec3<float>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(atoms[1].Occ, 1.0f);
    EXPECT_EQ(atoms[2].Label, fixed("N1", 20));
    EXPECT_EQ(atoms[2].Coords, (Vec3<float>{0.75f, 0.5f, 0.25f}));
    EXPECT_EQ(atoms[3].Label, fixed("C1", 20));
    EXPECT_EQ(atoms[3].Chem_Symbol, "C ");
    EXPECT_EQ(atoms[4].Coords, (Vec3<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(atoms[4].Occ_Multiplier, 5.0f);
}

TEST(FreeAtoms, TableColumnsAndOverflow) {
    Atom_Record a;
    Reset_Atom_Record(a);
    // Letters A..K in columns 5-15, Fe in 16-17, N (the 14th letter) in 18;
    // the 12th, 13th and 17th to 20th characters are hidden.
    a.Label = fixed("ABCDEFGHIJKLMNOPQRST", 20);
    a.Chem_Symbol = "Fe";
    // 1.0e7 does not fit F11.4: eleven asterisks.
    a.Coords = {1.0e7f, -0.5f, 0.00005f};
    a.Occ = 1.0f;
    a.Biso = -12.34567f;
    std::vector<std::string> r;
    Free_Atoms_Records(std::span<const Atom_Record>(&a, 1), 10000, r);
    // A count of 10000 fills I4 with asterisks; the one atom held is listed.
    EXPECT_EQ(r[1], " => Number of Free Atoms: ****");
    ASSERT_EQ(r.size(), 6u);
    // 0.00005f = 5.0000e-5 - 1.3e-12 rounds to 0.0000 in F11.4
    // (gfortran: write(*,'(f11.4)') 0.00005 gives 0.0000 for real(4));
    // -12.34567 rounds to -12.3457.
    EXPECT_EQ(r[5], "    ABCDEFGHIJKFeNOP***********    -0.5000     0.0000     1.0000   -12.3457");

    Free_Atoms_Records({}, 0, r);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1], " => Number of Free Atoms:    0");
}

// ---------------------------------------------------------------------------
// The molecular crystal

TEST(MolecularCrystalPrintout, TitleCellGroupFreeAtomsAndMolecules) {
    Molecular_Crystal crystal;
    Init_Molecular_Crystal(crystal, 2, 1);
    crystal.Cell = testing::cell_of({10.0f, 11.0f, 12.0f}, {90.0f, 100.0f, 90.0f});
    crystal.SpG = testing::group_of("P 1 21/c 1");
    crystal.Atoms[0].Label = fixed("Fe1", 20);
    crystal.Atoms[0].Chem_Symbol = "Fe";
    crystal.Atoms[0].Coords = {0.25f, 0.5f, 0.125f};
    crystal.Mols[0] = benz(true, "C");

    std::vector<std::string> cell, group, atoms, mol, r;
    Crystal_Cell_Records(crystal.Cell, cell);
    symmetry::SpaceGroup_Report_Records(crystal.SpG, false, group);
    Free_Atoms_Records(crystal.Atoms, 2, atoms);
    Molecule_Records(crystal.Mols[0], mol);
    // The reports begin as their own layouts say.
    ASSERT_GE(cell.size(), 2u);
    EXPECT_EQ(cell[1], "        Metric information:");
    ASSERT_GE(group.size(), 3u);
    EXPECT_EQ(group[2], "        Information on Space Group: ");

    // The expected sequence of the layout, from the reports' own records.
    std::vector<std::string> expected = {"", "", "      Molecular Crystal Information  ",
                                         "      ----------------------------- ", " "};
    const auto append = [&expected](const std::vector<std::string>& part) {
        expected.insert(expected.end(), part.begin(), part.end());
    };
    append(cell);
    append({" ", " "});
    append(group);
    append({" ", " "});
    append(atoms);
    append({" ", " "});
    append(mol);
    append({" "});
    Molecular_Crystal_Records(crystal, r);
    EXPECT_EQ(r, expected);
    EXPECT_EQ(r[2].size(), 37u);
    EXPECT_EQ(r[3].size(), 36u);

    // No free atoms and no molecules: title, cell, group and one blank only;
    // counts above the arrays list what they hold.
    crystal.N_Free = 0;
    crystal.N_Mol = 0;
    Molecular_Crystal_Records(crystal, r);
    EXPECT_EQ(r.size(), 5 + cell.size() + 2 + group.size() + 1);
    EXPECT_EQ(r.back(), " ");
    crystal.N_Free = 5;
    crystal.N_Mol = 3;
    Molecular_Crystal_Records(crystal, r);
    EXPECT_EQ(r.size(), expected.size());
}

TEST(MolecularCrystalPrintout, WritersPutTheRecordsOnTheUnit) {
    Molecular_Crystal crystal;
    Init_Molecular_Crystal(crystal, 1, 1);
    crystal.Cell = testing::cell_of({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f});
    crystal.SpG = testing::group_of("P 1");
    crystal.Mols[0] = benz(false, "F");
    std::vector<std::string> expected, part;
    Molecule_Records(crystal.Mols[0], part);
    expected = part;
    Free_Atoms_Records(crystal.Atoms, 1, part);
    expected.insert(expected.end(), part.begin(), part.end());
    Molecular_Crystal_Records(crystal, part);
    expected.insert(expected.end(), part.begin(), part.end());

    const std::filesystem::path path = temp_file("write");
    ASSERT_EQ(core::unit_open(test_unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
    Print_Molecule(crystal.Mols[0], test_unit);
    Write_Free_Atoms(crystal.Atoms, 1, test_unit);
    Write_Molecular_Crystal(crystal, test_unit);
    ASSERT_EQ(core::unit_close(test_unit), 0);
    std::vector<std::string> got;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) got.push_back(l);
    std::filesystem::remove(path);
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace kestrel::crystal
