// SPDX-License-Identifier: GPL-3.0-or-later
// The engine molecule record: allocation and reset, Z-matrix to Cartesian
// (hand cases and a numpy NeRF construction), Cartesian to fractional
// (cctbx fractionalize in a monoclinic cell) and the printout.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/rigid/molecule.hpp"
#include "engine_fixture.hpp"

namespace kestrel::engine {
namespace {

using core::Vec3;

constexpr double deg = 0.017453292519943295;

// A record of n atoms in Z-matrix form: rows (d, angle, torsion, N1, N2, N3).
template <class Real>
Basic_Molecule_Record<Real> zmatrix(const std::vector<std::array<double, 6>>& rows) {
    Basic_Molecule_Record<Real> m;
    Free_Molecule(m, static_cast<int>(rows.size()));
    m.Coordinates_Type = 'Z';
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& r = rows[k];
        m.Atom_Label[k] = "A" + std::to_string(k + 1);
        m.Coordinates[k] = {static_cast<Real>(r[0]), static_cast<Real>(r[1]), static_cast<Real>(r[2])};
        m.Neighbour_Index[k] = {static_cast<int>(r[3]), static_cast<int>(r[4]), static_cast<int>(r[5])};
    }
    return m;
}

template <class Real>
void expect_near3(const Vec3<Real>& got, const Vec3<double>& want, double tol, const std::string& what) {
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(static_cast<double>(got[i]), want[i], tol) << what << " component " << i;
}

TEST(MoleculeRecord, AllocationAndResetFollowTheRecordRules) {
    Molecule_Record m;
    Free_Molecule(m, 3);
    EXPECT_EQ(m.N_Atoms, 3);
    ASSERT_EQ(m.Atom_Count(), 3);
    EXPECT_EQ(m.Atom_Label[2], "      ");
    EXPECT_EQ(m.Atom_Type[0], "    ");
    EXPECT_EQ(m.Neighbour_Index[1], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(m.Occ[2], 0.0f);

    m.Molecule_Name = "RGB_C";
    m.Connectivity_Set = true;
    m.Centre = {0.5f, 0.25f, 0.0f};
    // Allocate with n <= 0 releases the arrays and keeps N_Atoms.
    Allocate_Molecule_Atoms(m, 0);
    EXPECT_FALSE(m.Atoms_Allocated());
    EXPECT_EQ(m.N_Atoms, 3);
    EXPECT_EQ(m.Molecule_Name, "RGB_C");
    // Free with n <= 0 is a complete reset.
    Free_Molecule(m, 0);
    EXPECT_EQ(m.N_Atoms, 0);
    EXPECT_FALSE(m.Connectivity_Set);
    EXPECT_EQ(m.Centre, (Vec3<float>{0, 0, 0}));
    EXPECT_EQ(m.Molecule_Name, std::string(80, ' '));
    EXPECT_EQ(m.Coordinates_Type, ' ');

    // Assignment is a deep copy, reallocated to the source's length.
    Molecule_Record a, b;
    Free_Molecule(a, 2);
    Free_Molecule(b, 5);
    a.Coordinates[1] = {1, 2, 3};
    b = a;
    a.Coordinates[1] = {9, 9, 9};
    ASSERT_EQ(b.Atom_Count(), 2);
    EXPECT_EQ(b.Coordinates[1], (Vec3<float>{1, 2, 3}));
}

TEST(MoleculeRecord, ZmatrixFirstAtomsFixTheFrame) {
    // Atom 3 with N1 = 1: (d cos a, d sin a, 0) with references (1, 2, 0);
    // with N1 = 2: (x2 + d cos(180 - a), d sin(180 - a), 0), references
    // (2, 1, 0). The distance given for atom 1 is ignored.
    const double c = std::cos(109.5 * deg), s = std::sin(109.5 * deg);
    struct Case {
        int n1;
        Vec3<double> atom3;
        std::array<int, 3> refs;
    };
    for (const Case& k : {Case{1, {1.3 * c, 1.3 * s, 0.0}, {1, 2, 0}}, Case{2, {1.4 - 1.3 * c, 1.3 * s, 0.0}, {2, 1, 0}}}) {
        auto m = zmatrix<float>({{1.5, 0, 0, 0, 0, 0}, {1.4, 0, 0, 1, 0, 0}, {1.3, 109.5, 0, double(k.n1), 0, 0}});
        Molecule_Zmatrix_to_Cartesian(m);
        EXPECT_EQ(m.Coordinates_Type, 'C');
        expect_near3(m.Coordinates[0], {0, 0, 0}, 0.0, "atom 1");
        expect_near3(m.Coordinates[1], {1.4, 0, 0}, 1e-6, "atom 2");
        expect_near3(m.Coordinates[2], k.atom3, 2e-6, "atom 3, N1 " + std::to_string(k.n1));
        EXPECT_EQ(m.Neighbour_Index[2], k.refs);
        EXPECT_EQ(m.Neighbour_Index[1], (std::array<int, 3>{1, 0, 0}));
    }
}

TEST(MoleculeRecord, ZmatrixOfOneOrTwoAtomsPlacesOnlyThoseAtoms) {
    // Atoms 2 and 3 are placed only when the record holds them: the arrays
    // of a one- or two-atom record have no room for them.
    for (int n = 1; n <= 2; ++n) {
        std::vector<std::array<double, 6>> rows{{1.0, 2.0, 3.0, 0, 0, 0}, {1.25, 0, 0, 1, 0, 0}};
        rows.resize(static_cast<std::size_t>(n));
        auto m = zmatrix<float>(rows);
        Molecule_Zmatrix_to_Cartesian(m);
        ASSERT_EQ(m.Atom_Count(), n);
        expect_near3(m.Coordinates[0], {0, 0, 0}, 0.0, "atom 1");
        if (n == 2) expect_near3(m.Coordinates[1], {1.25, 0, 0}, 0.0, "atom 2");
    }
    Molecule_Record empty;
    Molecule_Zmatrix_to_Cartesian(empty);
    EXPECT_EQ(empty.Coordinates_Type, 'C');
}

TEST(MoleculeRecord, ZmatrixSkipsAndTorsionSigns) {
    const std::vector<std::array<double, 6>> base{
        {0, 0, 0, 0, 0, 0}, {1.5, 0, 0, 1, 0, 0}, {1.5, 110, 0, 2, 1, 0}, {1.5, 110, -60, 3, 2, 1}};
    // An atom with N3 = 0 keeps its triple as its position.
    auto skip = base;
    skip[3] = {0.25, -1.5, 2.0, 3, 2, 0};
    auto m = zmatrix<float>(skip);
    Molecule_Zmatrix_to_Cartesian(m);
    expect_near3(m.Coordinates[3], {0.25, -1.5, 2.0}, 0.0, "skipped atom");

    // -60 and 300 have the same cosine, but the sign of the normal part
    // follows the sign of the stored angle: mirror images through the plane
    // of atoms 1-3 (z = 0).
    auto plus = base;
    plus[3][2] = 300;
    auto a = zmatrix<float>(base), b = zmatrix<float>(plus);
    Molecule_Zmatrix_to_Cartesian(a);
    Molecule_Zmatrix_to_Cartesian(b);
    EXPECT_NEAR(a.Coordinates[3][0], b.Coordinates[3][0], 1e-6);
    EXPECT_NEAR(a.Coordinates[3][1], b.Coordinates[3][1], 1e-6);
    EXPECT_GT(std::fabs(a.Coordinates[3][2]), 0.5f);
    EXPECT_NEAR(a.Coordinates[3][2], -b.Coordinates[3][2], 1e-6);
}

TEST(MoleculeRecord, ZmatrixReferenceOutOfRangeIsRefused) {
    // References come from the control file: one beyond the group reads no
    // atom; the atom keeps its triple and the error names it.
    auto m = zmatrix<float>({{0, 0, 0, 0, 0, 0}, {1.5, 0, 0, 1, 0, 0}, {1.5, 110, 0, 2, 1, 0}, {1.5, 110, 60, 3, 9, 1}});
    Molecule_Zmatrix_to_Cartesian(m);
    EXPECT_TRUE(Molecule_Error_Flag());
    EXPECT_EQ(Molecule_Error_Message(),
              "Error in Molecule_Zmatrix_to_Cartesian: reference atom out of range for atom: A4    ");
    expect_near3(m.Coordinates[3], {1.5, 110, 60}, 0.0, "refused atom");
    // A good conversion afterwards reports success.
    auto ok = zmatrix<float>({{0, 0, 0, 0, 0, 0}, {1.5, 0, 0, 1, 0, 0}});
    Molecule_Zmatrix_to_Cartesian(ok);
    EXPECT_FALSE(Molecule_Error_Flag());
}

struct Nerf_Molecule {
    std::string name;
    std::vector<std::array<double, 6>> rows;
    std::vector<Vec3<double>> cart;
};

std::vector<Nerf_Molecule> read_nerf() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/molecule/zmatrix_nerf.txt");
    EXPECT_TRUE(in) << "zmatrix_nerf.txt";
    std::vector<Nerf_Molecule> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream h(line);
        std::string word;
        Nerf_Molecule m;
        int n = 0;
        h >> word >> m.name >> n;
        for (int k = 0; k < n && std::getline(in, line); ++k) {
            std::istringstream r(line);
            std::array<double, 6> row{};
            Vec3<double> x{};
            for (double& v : row) r >> v;
            for (double& v : x) r >> v;
            m.rows.push_back(row);
            m.cart.push_back(x);
        }
        out.push_back(m);
    }
    return out;
}

TEST(MoleculeRecord, ZmatrixToCartesianMatchesNerf) {
    // tools/engine/molecule_reference.py: a chain and a branched molecule
    // built by numpy NeRF (double precision).
    const auto molecules = read_nerf();
    ASSERT_EQ(molecules.size(), 2u);
    for (const auto& ref : molecules) {
        auto sp = zmatrix<float>(ref.rows);
        auto dp = zmatrix<double>(ref.rows);
        Molecule_Zmatrix_to_Cartesian(sp);
        Molecule_Zmatrix_to_Cartesian(dp);
        EXPECT_FALSE(Molecule_Error_Flag());
        for (std::size_t k = 0; k < ref.cart.size(); ++k) {
            expect_near3(sp.Coordinates[k], ref.cart[k], 2e-5, ref.name + " single atom " + std::to_string(k + 1));
            expect_near3(dp.Coordinates[k], ref.cart[k], 1e-12, ref.name + " double atom " + std::to_string(k + 1));
        }
    }
}

TEST(MoleculeRecord, CartesianToFractionalMatchesCctbx) {
    // Identity matrices: the centre is added to every atom.
    Molecule_Record m;
    Free_Molecule(m, 2);
    m.Euler_Matrix = core::Mat3<float>::identity();
    m.Centre = {0.5f, 0.5f, 0.5f};
    m.Coordinates = {{0.1f, 0.2f, 0.3f}, {-1.0f, 0.0f, 2.0f}};
    crystal::Crystal_Cell unit_cell;
    unit_cell.Orth_Cr_cel = core::Mat3<float>::identity();
    Molecule_Cartesian_to_Fractional(m, unit_cell);
    EXPECT_EQ(m.Coordinates_Type, 'F');
    expect_near3(m.Coordinates[0], {0.6, 0.7, 0.8}, 1e-7, "identity atom 1");
    expect_near3(m.Coordinates[1], {-0.5, 0.5, 2.5}, 1e-7, "identity atom 2");

    // tools/engine/molecule_reference.py: centre + cctbx fractionalize(R x)
    // in a monoclinic cell (x along a, as cctbx orthogonalises), R from scipy
    // Rotation.from_euler('ZYZ', [phi, theta, chi]).
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/molecule/fractional.txt");
    ASSERT_TRUE(in);
    std::string line, word;
    std::array<float, 6> cell{};
    Vec3<float> centre{}, angles{};
    std::vector<Vec3<float>> cart;
    std::vector<Vec3<double>> frac;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream r(line);
        r >> word;
        if (word == "cell") for (float& v : cell) r >> v;
        if (word == "centre") for (float& v : centre) r >> v;
        if (word == "angles") for (float& v : angles) r >> v;
        if (word == "atoms") {
            int n = 0;
            r >> n;
            for (int k = 0; k < n && std::getline(in, line); ++k) {
                std::istringstream a(line);
                Vec3<float> x{};
                Vec3<double> f{};
                for (float& v : x) a >> v;
                for (double& v : f) a >> v;
                cart.push_back(x);
                frac.push_back(f);
            }
        }
    }
    ASSERT_EQ(cart.size(), 8u);
    crystal::Crystal_Cell c;
    crystal::Build_Crystal_Cell({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, c, "A");
    Molecule_Record w;
    Free_Molecule(w, static_cast<int>(cart.size()));
    w.Centre = centre;
    w.Orientation = angles;
    w.Euler_Matrix = crystal::Euler_Angles_Matrix(angles[0], angles[1], angles[2], "D");
    w.Coordinates = cart;
    w.Coordinates_Type = 'C';
    const Molecule_Record before = w;
    Molecule_Cartesian_to_Fractional(w, c);
    for (std::size_t k = 0; k < cart.size(); ++k)
        expect_near3(w.Coordinates[k], frac[k], 3e-6, "atom " + std::to_string(k + 1));
    // Only the coordinates and their type change.
    EXPECT_EQ(w.Centre, before.Centre);
    EXPECT_EQ(w.Orientation, before.Orientation);
    EXPECT_EQ(w.Euler_Matrix, before.Euler_Matrix);
}

// The printout, written by hand from the layout: 28 blanks before the
// atom table and the matrix rows; F11.5 header values, F9.5 radians, F12.5
// coordinates, I4 references, F10.5 centre and matrix.
TEST(MoleculeRecord, PrintLayout) {
    Molecule_Record m;
    Free_Molecule(m, 3);
    m.Molecule_Name = "RGB_C";
    m.Coordinates_Type = 'c';
    m.Thermal_Kind = "TLS";
    m.Centre = {0.25f, 0.5f, -0.125f};
    m.Orientation = {90.0f, 45.0f, -30.0f};
    m.T_Tensor = {0.01f, 0.02f, 0.03f, 0.0f, -0.001f, 0.5f};
    m.L_Tensor = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 123456.0f};
    m.S_Tensor = core::Mat3<float>::from_rows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    m.Euler_Matrix = core::Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    m.Atom_Label = {"C1", "O1", "Dummy7"};
    m.Atom_Type = {"C", "O", "ZE"};
    m.Coordinates = {{0, 0, 0}, {1.5f, 0, 0}, {3.0f, 3.0f, 3.0f}};
    m.Neighbour_Index = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    m.Biso = {1.0f, 2.5f, 0.0f};
    m.Occ = {1.0f, 0.5f, 1.0f};
    const std::string b28(28, ' ');
    // Radians of 90, 45, -30: 1.57080, 0.78540, -0.52360. The centre
    // excludes the ZE atom but divides by 3: (1.5/3, 0, 0).
    const std::vector<std::string> want{
        "",
        "",
        " =>  MOLECULE of name :  RGB_C",
        "            Type of Molecular description: CARTESIAN COORDINATES",
        "                          Number of atoms:   3",
        "         Fractional coordinates of centre:     0.25000    0.50000   -0.12500",
        "   Orientation POLAR angles (PHI,THE,CHI):    90.00000   45.00000  -30.00000 (radians:  1.57080  0.78540 -0.52360)",
        "       T-tensor (T11,T22,T33,T12,T13,T23):     0.01000    0.02000    0.03000    0.00000   -0.00100    0.50000",
        "       L-tensor (L11,L22,L33,L12,L13,L23):     1.00000    2.00000    3.00000    4.00000    5.00000***********",
        "       S-tensor             (S11,S12,S13):     1.00000    2.00000    3.00000",
        "     + Refinement codes     (S21,S22,S23):     4.00000    5.00000    6.00000",
        "                            (S31,S32,S33):     7.00000    8.00000    9.00000",
        b28 + "Atom    Type        XC          YC          ZC    N1  N2  N3      Biso        Occ ",
        b28 + "C1      C        0.00000     0.00000     0.00000   0   0   0     1.00000     1.00000",
        b28 + "O1      O        1.50000     0.00000     0.00000   1   0   0     2.50000     0.50000",
        b28 + "Dummy7  ZE       3.00000     3.00000     3.00000   2   1   0     0.00000     1.00000",
        "",
        "",
        "  => Geometrical centre of molecule ( RGB_C ):   0.50000   0.00000   0.00000",
        "",
        "  => Euler Matrix of molecule ( RGB_C ):",
        b28 + "   0.00000  -1.00000   0.00000",
        b28 + "   1.00000   0.00000   0.00000",
        b28 + "   0.00000   0.00000   1.00000",
    };
    const auto got = Molecule_Record_Lines(m);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;

    // Lower-case letters switch no tensor line on; "ISO" none either; the
    // Z-matrix header; no centre outside the Cartesian and fractional forms.
    struct Case {
        std::string kind;
        char type;
        std::string header;
        bool centre;
    };
    for (const Case& k : {Case{"tls", 'Z', "Atom    Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ ", false},
                          Case{"ISO", 'F', "Atom    Type        X           Y           Z     N1  N2  N3      Biso        Occ ", true},
                          Case{"ISO", 's', "Atom    Type    distance      Theta       Phi     N1  N2  N3      Biso        Occ ", false},
                          Case{"ISO", 'Q', "Atom    Type      Coor1       Coor2       Coor3   N1  N2  N3      Biso        Occ ", false}}) {
        m.Thermal_Kind = k.kind;
        m.Coordinates_Type = k.type;
        const auto lines = Molecule_Record_Lines(m);
        ASSERT_EQ(lines.size(), want.size() - 5 - (k.centre ? 0 : 3)) << k.kind << k.type;
        EXPECT_EQ(lines[7], b28 + k.header);
    }
    m.Coordinates_Type = 'Q';
    EXPECT_EQ(Molecule_Record_Lines(m)[3], "            Type of Molecular description: UNKNOWN ");
    m.Coordinates_Type = 'z';
    EXPECT_EQ(Molecule_Record_Lines(m)[3], "            Type of Molecular description: Z-MATRIX");
}

TEST(MoleculeRecord, PrintOfAnEmptyRecordListsNoCentre) {
    // The geometrical centre of a record without atoms divides by zero: no
    // centre is listed. A record whose arrays were released keeps N_Atoms
    // but lists no atom line.
    Molecule_Record m;
    Free_Molecule(m, 0);
    m.Coordinates_Type = 'C';
    m.Thermal_Kind = "ISO";
    auto lines = Molecule_Record_Lines(m);
    for (const auto& l : lines) EXPECT_EQ(l.find("Geometrical centre"), std::string::npos) << l;
    EXPECT_EQ(lines.size(), 13u);
    Free_Molecule(m, 4);
    Allocate_Molecule_Atoms(m, 0);
    m.Coordinates_Type = 'F';
    lines = Molecule_Record_Lines(m);
    EXPECT_EQ(lines[4], "                          Number of atoms:   4");
    EXPECT_EQ(lines.size(), 13u);
}

TEST(MoleculeRecord, PrintGoesToTheUnit) {
    test::Scratch_Dir dir;
    const std::string file = (dir.path() / "mol.out").string();
    ASSERT_EQ(core::unit_open(41, file, core::Open_Status::Replace, core::Open_Action::Write), 0);
    Molecule_Record m;
    Free_Molecule(m, 1);
    m.Molecule_Name = "W";
    m.Coordinates_Type = 'Z';
    Print_Molecule_Record(m, 41);
    core::unit_close(41);
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    EXPECT_EQ(lines, Molecule_Record_Lines(m));
}

}  // namespace
}  // namespace kestrel::engine
