// SPDX-License-Identifier: GPL-3.0-or-later
// Z-matrix geometry of one atom, the Z-matrix <-> Cartesian conversions and
// the connectivity search, against hand-worked cases and numpy
// (tools/crystal/molecule_zmatrix_oracle.py).
#include "kestrel/crystal/molecule_zmatrix.hpp"

#include "kestrel/crystal/geometry.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::Fixture_Record;

std::string label_of(int atom_number) {
    std::string l = "A" + std::to_string(atom_number);
    return l + std::string(20 - l.size(), ' ');
}

// A molecule of the given kind with atoms A1, A2, ... (species "C   "), their
// triples and links, and per-atom values that show whether they move with
// their atom.
Molecule small_molecule(char kind, const std::vector<Vec3<float>>& coords,
                        const std::vector<std::array<int, 3>>& links = {}) {
    Molecule m;
    const int n = static_cast<int>(coords.size());
    Reset_Molecule(m, n);
    m.Coordinates_Type = std::string(1, kind);
    m.Angles_Type = "P";
    for (int a = 0; a < n; ++a) {
        const auto i = static_cast<std::size_t>(a);
        m.Labels[i] = label_of(a + 1);
        m.Species[i] = "C   ";
        m.Atom_Z[i] = 6;
        m.Coords[i] = coords[i];
        m.Coords_Codes[i] = {0.5f * a, 1.0f, 2.0f};
        m.Coords_Pars[i] = {a + 1, 10 * a, 3};
        m.Biso[i] = 1.0f + a;
        m.Biso_Pars[i] = 100 + a;
        m.Occ[i] = 0.5f + a;
        m.Occ_Pars[i] = 200 + a;
        if (i < links.size()) m.Conn[i] = links[i];
    }
    if (!links.empty()) m.Connect_Set = true;
    return m;
}

// A molecule of the numpy fixture: Cartesian (xyz, the links set) or
// Z-matrix (zmatrix and links). Hydrogens are "H   ", dummies "X   ".
Molecule fixture_molecule(const Fixture_Record& r, char kind) {
    const int n = static_cast<int>(r.at("molecule")[1]);
    const std::vector<double>& v = r.at(kind == 'Z' ? "zmatrix" : "xyz");
    std::vector<Vec3<float>> coords;
    std::vector<std::array<int, 3>> links;
    for (int a = 0; a < n; ++a) {
        const auto k = static_cast<std::size_t>(3 * a);
        coords.push_back({static_cast<float>(v[k]), static_cast<float>(v[k + 1]),
                          static_cast<float>(v[k + 2])});
        const std::vector<double>& l = r.at("links");
        links.push_back({static_cast<int>(l[k]), static_cast<int>(l[k + 1]), static_cast<int>(l[k + 2])});
    }
    Molecule m = small_molecule(kind, coords, links);
    for (int a = 0; a < n; ++a) {
        const double h = r.at("hydrogen")[static_cast<std::size_t>(a)];
        m.Species[static_cast<std::size_t>(a)] = h == 1 ? "H   " : h == 2 ? "X   " : "C   ";
    }
    return m;
}

const std::vector<Fixture_Record>& numpy_molecules() {
    static const std::vector<Fixture_Record> records =
        testing::read_fixture("molecule_zmatrix_molecules.txt", "molecule");
    return records;
}

std::string name_of(const Fixture_Record& r) {
    return "molecule " + std::to_string(static_cast<int>(r.at("molecule")[0]));
}

// Angles near 0 or 180 degrees come from single-precision acos of numbers
// near +-1, good to about sqrt(2 * 6e-8) rad = 0.02 degrees; elsewhere to
// about 1e-4 degrees.
double angle_tolerance(double expected) {
    const double e = std::fabs(std::remainder(expected, 180.0));
    return e < 0.1 ? 0.05 : 2e-3;
}

// Torsions compare modulo 360 (+180 and -180 are one torsion).
void expect_angle_near(double actual, double expected, const std::string& what) {
    EXPECT_NEAR(std::remainder(actual - expected, 360.0), 0.0, angle_tolerance(expected)) << what;
}

void expect_zmatrix_near(const Molecule& m, const std::vector<double>& expected) {
    for (std::size_t i = 0; i < m.Coords.size(); ++i) {
        const std::string what = "atom " + std::to_string(i + 1);
        EXPECT_NEAR(m.Coords[i][0], expected[3 * i], 2e-5) << what;
        expect_angle_near(m.Coords[i][1], expected[3 * i + 1], what + " angle");
        expect_angle_near(m.Coords[i][2], expected[3 * i + 2], what + " torsion");
    }
}

void expect_vec_near(const Vec3<float>& a, const Vec3<float>& b, float tol, const std::string& what = {}) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], tol) << what << " component " << k;
}

void expect_mat_near(const Mat3<float>& a, const Mat3<float>& b, float tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << "(" << i << "," << j << ")";
}

// The error message as stored (the error pair cuts it at 150 characters).
std::string stored(std::string_view message) { return std::string(message.substr(0, 150)); }

// A molecule of several atoms, for outputs that must come back empty.
Molecule occupied_output() { return small_molecule('F', {{1, 2, 3}, {4, 5, 6}}); }

// ---------------------------------------------------------------------------
// One atom

TEST(ZmatrixAtom, PlaceAndMeasureTheWorkedTorsions) {
    // The torsion sign: (0,0,1), 0, (1,0,0), (1,1,0) is +90 by definition.
    EXPECT_NEAR(Torsion_Angle({0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}), 90.0f, 1e-5f);
    const Vec3<float> p1{0, 0, 0}, p2{1, 0, 0}, p3{1, 1, 0};
    // By hand: u = +x, normal (P2 - P1) x (P3 - P2) = +z, in-plane direction
    // towards P3 = +y; d = 1.5, A = 90: cis on +y, trans on -y, +90 on +z;
    // 270 takes the sign of T, so places as +90. Measuring gives T back, with
    // -180 reported as 180.
    struct Case {
        float torsion;
        Vec3<float> position;
        float measured;
    };
    const Case cases[] = {{0, {0, 1.5f, 0}, 0},      {180, {0, -1.5f, 0}, 180},
                          {-180, {0, -1.5f, 0}, 180}, {90, {0, 0, 1.5f}, 90},
                          {-90, {0, 0, -1.5f}, -90},  {270, {0, 0, 1.5f}, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.torsion);
        Vec3<float> x;
        Place_Zmatrix_Atom({1.5f, 90.0f, c.torsion}, x, p1, p2, p3);
        expect_vec_near(x, c.position, 1e-6f);
        Vec3<float> z;
        Measure_Zmatrix_Atom(z, c.position, p1, p2, p3);
        EXPECT_NEAR(z[0], 1.5f, 1e-6f);
        EXPECT_NEAR(z[1], 90.0f, 1e-4f);
        EXPECT_NEAR(z[2], c.measured, 1e-4f);
    }
    // Just off the trans position, below the plane: within 0.001 of -180 it
    // reads 180; at z = -0.03 (atan(0.03 / 1.5) = 1.1458 degrees) it stays
    // negative, -178.854.
    Vec3<float> z;
    Measure_Zmatrix_Atom(z, {0, -1.5f, -1e-5f}, p1, p2, p3);
    EXPECT_NEAR(z[2], 180.0f, 1e-3f);
    Measure_Zmatrix_Atom(z, {0, -1.5f, -0.03f}, p1, p2, p3);
    EXPECT_NEAR(z[2], -178.854f, 2e-3f);
}

// ---------------------------------------------------------------------------
// Z-matrix to Cartesian

TEST(ZmatrixToCartesian, RefusalsLeaveInputAndEmptyOutput) {
    const std::string kind = "Error in Zmatrix_to_Cartesian: the input molecule is not a Z-matrix";
    const std::string count = "Error in Zmatrix_to_Cartesian: Not atoms are defined";
    const std::string range = "Error in Zmatrix_to_Cartesian: reference atom out of range for atom: ";
    const std::vector<Vec3<float>> five{{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, 60}, {1, 90, 60}};
    struct Case {
        Molecule mol;
        std::string message;
    };
    Molecule empty_z;
    Reset_Molecule(empty_z);
    empty_z.Coordinates_Type = "Z";
    Molecule empty_lower = empty_z;
    empty_lower.Coordinates_Type = "z";
    // Links of atoms 4 and 5 beyond 5 or negative: refused with the atom's label.
    const Case cases[] = {
        {small_molecule('z', five), kind},
        {small_molecule('C', five), kind},
        {small_molecule(' ', five), kind},
        {empty_lower, kind},  // the kind is tested before the count
        {empty_z, count},
        {small_molecule('Z', five, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 6}, {4, 3, 2}}),
         range + label_of(4)},
        {small_molecule('Z', five, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}, {4, -1, 2}}),
         range + label_of(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool with_output : {true, false}) {
            Clear_Molecule_Error();
            Molecule mol = c.mol, out = occupied_output();
            Zmatrix_to_Cartesian(mol, with_output ? &out : nullptr);
            EXPECT_TRUE(Molecule_Error());
            EXPECT_EQ(Molecule_Error_Text(), stored(c.message));
            EXPECT_EQ(mol, c.mol);
            if (with_output) EXPECT_EQ(out, Molecule{});
        }
    }
    Clear_Molecule_Error();
}

TEST(ZmatrixToCartesian, FirstThreeAtoms) {
    // One atom: the origin with no links, whatever was stored.
    Molecule one = small_molecule('Z', {{2, 3, 4}}, {{5, 6, 7}});
    Zmatrix_to_Cartesian(one);
    EXPECT_EQ(one.Coordinates_Type, "C");
    EXPECT_EQ(one.Coords[0], (Vec3<float>{0, 0, 0}));
    EXPECT_EQ(one.Conn[0], (std::array<int, 3>{0, 0, 0}));
    // Two atoms: the distance goes onto +x, angle and torsion dropped.
    Molecule two = small_molecule('Z', {{0, 0, 0}, {1.5f, 109.5f, 60}}, {{0, 0, 0}, {3, 2, 1}});
    Zmatrix_to_Cartesian(two);
    EXPECT_EQ(two.Coords[1], (Vec3<float>{1.5f, 0, 0}));
    EXPECT_EQ(two.Conn[1], (std::array<int, 3>{1, 0, 0}));
    // Atom 3 (2, 60, 0): bonded to atom 1, (2 cos 60, 2 sin 60, 0) =
    // (1, 1.7320508, 0); otherwise bonded to atom 2 at x = 1.5, (1.5 + 2 cos 120,
    // 2 sin 120, 0) = (0.5, 1.7320508, 0).
    for (int n1 : {1, 2, 0, 3}) {
        SCOPED_TRACE(n1);
        Molecule m = small_molecule('Z', {{0, 0, 0}, {1.5f, 0, 0}, {2, 60, 0}},
                                    {{0, 0, 0}, {1, 0, 0}, {n1, 0, 0}});
        Zmatrix_to_Cartesian(m);
        expect_vec_near(m.Coords[2], n1 == 1 ? Vec3<float>{1, 1.7320508f, 0} : Vec3<float>{0.5f, 1.7320508f, 0},
                        1e-6f);
        EXPECT_EQ(m.Conn[2], (n1 == 1 ? std::array<int, 3>{1, 2, 0} : std::array<int, 3>{2, 1, 0}));
    }
}

TEST(ZmatrixToCartesian, LaterAtomsAsTheReferencesStand) {
    // Atoms 1 to 3 at (0,0,0), (1,0,0), (1,1,0): atom 3 bonded to atom 2 with
    // d = 1, A = 90 sits at (1 + cos 90, sin 90, 0). Atom 4 (1, 90, T) about
    // 1-2 from 3 goes to the worked positions of the one-atom case.
    const std::pair<float, Vec3<float>> cases[] = {
        {0, {0, 1, 0}}, {90, {0, 0, 1}}, {-90, {0, 0, -1}}, {180, {0, -1, 0}}, {270, {0, 0, 1}}};
    for (const auto& [torsion, position] : cases) {
        SCOPED_TRACE(torsion);
        Molecule m = small_molecule('Z', {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, torsion}},
                                    {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}});
        Zmatrix_to_Cartesian(m);
        expect_vec_near(m.Coords[2], {1, 1, 0}, 1e-6f);
        expect_vec_near(m.Coords[3], position, 1e-6f);
    }
    // Atom 4 refers to atom 5, which has a link 0 and so keeps its triple
    // (1, 1, 0): atom 4 is placed from that triple as if it were a position
    // (the torsion-90 case above); atom 6 has coincident references 1 and 1
    // and comes out not finite, without a message.
    Clear_Molecule_Error();
    Molecule m = small_molecule(
        'Z', {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, 90}, {1, 1, 0}, {1, 90, 0}},
        {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 5}, {1, 0, 2}, {1, 1, 2}});
    Zmatrix_to_Cartesian(m);
    EXPECT_FALSE(Molecule_Error());
    expect_vec_near(m.Coords[3], {0, 0, 1}, 1e-6f);
    EXPECT_EQ(m.Coords[4], (Vec3<float>{1, 1, 0}));
    EXPECT_EQ(m.Conn[4], (std::array<int, 3>{1, 0, 2}));
    EXPECT_FALSE(std::isfinite(m.Coords[5][0]));
}

TEST(ZmatrixToCartesian, OutputMoleculeAndCarriedFields) {
    Molecule in = small_molecule('Z', {{0, 0, 0}, {1, 0, 0}, {1, 90, 0}, {1, 90, 90}},
                                 {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}});
    in.Placed = true;
    in.Matrix_Set = true;
    in.Centre = {0.1f, 0.2f, 0.3f};
    in.Angles = {10, 20, 30};
    in.Rot_Matrix = Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    // An error set before the call survives a successful conversion.
    Clear_Molecule_Error();
    Set_Molecule_Error("earlier failure");
    const Molecule before = in;
    Molecule out = occupied_output();
    Zmatrix_to_Cartesian(in, &out);
    EXPECT_EQ(in, before);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), stored("earlier failure"));
    // Only coordinates and the kind differ; no rotation or shift is applied.
    Molecule expected = before;
    expected.Coordinates_Type = "C";
    expected.Coords = out.Coords;
    EXPECT_EQ(out, expected);
    expect_vec_near(out.Coords[3], {0, 0, 1}, 1e-6f);
    // Without an output molecule the molecule itself is converted.
    Zmatrix_to_Cartesian(in);
    EXPECT_EQ(in, out);
    Clear_Molecule_Error();
}

// ---------------------------------------------------------------------------
// Round trips and measurements against numpy

TEST(ZmatrixRoundTrip, ZmatrixToCartesianToZmatrixOnNumpyMolecules) {
    ASSERT_EQ(numpy_molecules().size(), 7u);
    for (const Fixture_Record& r : numpy_molecules()) {
        SCOPED_TRACE(name_of(r));
        Clear_Molecule_Error();
        Molecule z = fixture_molecule(r, 'Z');
        const Molecule z_before = z;
        Molecule c, back;
        Zmatrix_to_Cartesian(z, &c);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(z, z_before);
        // Positions in the Z-matrix frame, as numpy puts the xyz of the fixture there.
        const std::vector<double>& f = r.at("frame");
        for (std::size_t i = 0; i < c.Coords.size(); ++i)
            expect_vec_near(c.Coords[i],
                            {static_cast<float>(f[3 * i]), static_cast<float>(f[3 * i + 1]),
                             static_cast<float>(f[3 * i + 2])},
                            2e-5f, "atom " + std::to_string(i + 1));
        Cartesian_to_Zmatrix(c, &back);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(back.Coordinates_Type, "Z");
        EXPECT_EQ(back.Conn, z.Conn);
        expect_zmatrix_near(back, r.at("zmatrix"));
    }
}

TEST(ZmatrixRoundTrip, CartesianMeasuresAgreeWithNumpyAndMirrorFlipsTorsions) {
    for (const Fixture_Record& r : numpy_molecules()) {
        SCOPED_TRACE(name_of(r));
        Clear_Molecule_Error();
        Molecule c = fixture_molecule(r, 'C');
        Molecule mirror = c;
        for (auto& x : mirror.Coords) x[2] = -x[2];
        Cartesian_to_Zmatrix(c);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        expect_zmatrix_near(c, r.at("zmatrix"));
        // The mirror image has the same distances and angles and the opposite
        // torsions (0 and 180 are their own opposites).
        std::vector<double> mirrored = r.at("zmatrix");
        for (std::size_t i = 2; i < mirrored.size(); i += 3) mirrored[i] = -mirrored[i];
        Cartesian_to_Zmatrix(mirror);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        expect_zmatrix_near(mirror, mirrored);
    }
}

// Fractional position of every atom: Centre + Orth_Cr_cel (Rot x).
std::vector<Vec3<float>> fractional_positions(const Molecule& m, const Crystal_Cell& cell) {
    const Mat3<float> rot = Molecule_Rotation(m);
    std::vector<Vec3<float>> f;
    for (const auto& x : m.Coords) {
        const Vec3<float> v = core::matrix_vector(cell.Orth_Cr_cel, core::matrix_vector(rot, x));
        f.push_back({m.Centre[0] + v[0], m.Centre[1] + v[1], m.Centre[2] + v[2]});
    }
    return f;
}

TEST(ZmatrixRoundTrip, PlacedMoleculesKeepTheirFractionalPositions) {
    const Crystal_Cell cell = testing::cell_of({7.1f, 8.3f, 9.6f}, {90.0f, 101.5f, 90.0f});
    for (const Fixture_Record& r : numpy_molecules()) {
        if (r.at("molecule")[0] == 1) continue;  // carbon dioxide is linear: no frame (below)
        for (const char* kind : {"P", "E"}) {
            SCOPED_TRACE(name_of(r) + " angles " + kind);
            Clear_Molecule_Error();
            Molecule c = fixture_molecule(r, 'C');
            c.Placed = true;
            c.Angles_Type = kind;
            c.Angles = {30, 40, 50};
            c.Centre = {0.2f, 0.3f, 0.4f};
            const std::vector<Vec3<float>> before = fractional_positions(c, cell);
            Cartesian_to_Zmatrix(c, nullptr, &cell);
            ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
            EXPECT_TRUE(c.Matrix_Set);
            EXPECT_EQ(c.Angles_Type, kind);
            // The angles stored are of the kind the letter names: they rebuild
            // the new matrix.
            Mat3<float> rebuilt;
            Set_Euler_Matrix(c.Angles_Type, c.Angles[0], c.Angles[1], c.Angles[2], rebuilt);
            expect_mat_near(rebuilt, c.Rot_Matrix, 2e-5f);
            Zmatrix_to_Cartesian(c);
            // Angles and torsions at 0 or 180 degrees come out of single-precision
            // acos to about 0.02 degrees (3.5e-4 rad), up to 1e-3 A at 2.5 A from
            // the axis, 1e-4 of a 7 A edge. A centre moved by R X1 in place of
            // M X1, or polar angles rebuilt as Euler angles, are off by tenths.
            const std::vector<Vec3<float>> after = fractional_positions(c, cell);
            for (std::size_t i = 0; i < before.size(); ++i)
                expect_vec_near(after[i], before[i], 1e-4f, "atom " + std::to_string(i + 1));
        }
    }
}

// ---------------------------------------------------------------------------
// Cartesian to Z-matrix

TEST(CartesianToZmatrix, RefusalsLeaveInputAndEmptyOutput) {
    const std::string prefix = "Error in Cartesian_to_Zmatrix: ";
    const std::string kind = prefix + "the input molecule is not in Cartesian coordinates";
    const std::string links = prefix + "the connectivity is wrong for atom: ";
    const std::vector<Vec3<float>> four{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    Molecule empty_c;
    Reset_Molecule(empty_c);
    empty_c.Coordinates_Type = "C";
    Molecule empty_lower = empty_c;
    empty_lower.Coordinates_Type = "c";
    struct Case {
        Molecule mol;
        std::string message;
    };
    const Case cases[] = {
        {small_molecule('c', four), kind},
        {small_molecule('Z', four), kind},
        {small_molecule(' ', four), kind},
        {empty_lower, kind},
        {empty_c, prefix + "Not atoms are defined"},
        {small_molecule('C', {{0, 0, 0}}), prefix + "You need at least three atoms"},
        {small_molecule('C', {{0, 0, 0}, {1, 0, 0}}), prefix + "You need at least three atoms"},
        // Links given (Connect_Set): a 0, an atom beyond the molecule, a negative number.
        {small_molecule('C', four, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 0}}), links + label_of(4)},
        {small_molecule('C', four, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 5}}), links + label_of(4)},
        {small_molecule('C', four, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {-1, 2, 3}}), links + label_of(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (bool with_output : {true, false}) {
            Clear_Molecule_Error();
            Molecule mol = c.mol, out = occupied_output();
            Cartesian_to_Zmatrix(mol, with_output ? &out : nullptr);
            EXPECT_TRUE(Molecule_Error());
            EXPECT_EQ(Molecule_Error_Text(), stored(c.message));
            EXPECT_EQ(mol, c.mol);
            if (with_output) EXPECT_EQ(out, Molecule{});
        }
    }
    Clear_Molecule_Error();
}

TEST(CartesianToZmatrix, RowsOfTheWorkedMolecules) {
    // (0,0,0), (1.5,0,0), (1.5,0,1): atom 3 on atom 2 is (1, 90, 0); on atom 1
    // it is (sqrt(1.5^2 + 1) = 1.8027756, atan(1 / 1.5) = 33.690068, 0); a
    // first link 0 or 3 counts as 2.
    for (int n1 : {2, 1, 0, 3}) {
        SCOPED_TRACE(n1);
        Clear_Molecule_Error();
        Molecule m = small_molecule('C', {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 1}},
                                    {{4, 5, 6}, {7, 8, 9}, {n1, 1, 0}});
        const Molecule before = m;
        Cartesian_to_Zmatrix(m);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(m.Coords[0], (Vec3<float>{0, 0, 0}));
        EXPECT_EQ(m.Coords[1], (Vec3<float>{1.5f, 0, 0}));
        if (n1 == 1) {
            expect_vec_near(m.Coords[2], {1.8027756f, 33.690068f, 0}, 2e-5f);
            EXPECT_EQ(m.Conn[2], (std::array<int, 3>{1, 2, 0}));
        } else {
            expect_vec_near(m.Coords[2], {1, 90, 0}, 2e-5f);
            EXPECT_EQ(m.Conn[2], (std::array<int, 3>{2, 1, 0}));
        }
        EXPECT_EQ(m.Conn[0], (std::array<int, 3>{0, 0, 0}));
        EXPECT_EQ(m.Conn[1], (std::array<int, 3>{1, 0, 0}));
        // The codes are not transformed.
        EXPECT_EQ(m.Coords_Codes, before.Coords_Codes);
        EXPECT_EQ(m.Coords_Pars, before.Coords_Pars);
    }
    // Atoms at (0,0,0), (1,0,0), (1,1,0) and a fourth on links (1, 2, 3): the
    // rows (1, 90, T) of the worked torsions, trans as +180.
    const std::pair<Vec3<float>, float> cases[] = {
        {{0, 1, 0}, 0}, {{0, 0, 1}, 90}, {{0, 0, -1}, -90}, {{0, -1, 0}, 180}};
    for (const auto& [x, torsion] : cases) {
        SCOPED_TRACE(torsion);
        Molecule m = small_molecule('C', {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, x},
                                    {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}});
        Cartesian_to_Zmatrix(m);
        expect_vec_near(m.Coords[3], {1, 90, torsion}, 1e-4f);
        EXPECT_EQ(m.Conn[3], (std::array<int, 3>{1, 2, 3}));
    }
}

TEST(CartesianToZmatrix, ConnectivityFoundIsStoredIntoTheInput) {
    // Atom 3 at (1.5, 0, 1) is 1 from atom 2 and 1.80 from atom 1: N1 = 2.
    Clear_Molecule_Error();
    Molecule m = small_molecule('C', {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 1}});
    Molecule out;
    Cartesian_to_Zmatrix(m, &out);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(m.Coordinates_Type, "C");
    EXPECT_TRUE(m.Connect_Set);
    EXPECT_EQ(m.Conn[2], (std::array<int, 3>{2, 1, 0}));
    EXPECT_TRUE(out.Connect_Set);
    expect_vec_near(out.Coords[2], {1, 90, 0}, 2e-5f);
    // A flag already set counts as a failed connectivity search.
    Molecule again = small_molecule('C', {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 0, 1}});
    Set_Molecule_Error("earlier failure");
    Cartesian_to_Zmatrix(again, &out);
    EXPECT_EQ(Molecule_Error_Text(), stored("Error in Cartesian_to_Zmatrix: the connectivity is wrong"));
    EXPECT_EQ(again.Coordinates_Type, "C");
    EXPECT_FALSE(again.Connect_Set);
    EXPECT_EQ(out, Molecule{});
    Clear_Molecule_Error();
}

TEST(CartesianToZmatrix, MoleculeInTheCrystal) {
    const std::vector<std::array<int, 3>> links{{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    auto placed = [&](Vec3<float> shift) {
        Molecule m = small_molecule('C', {shift, {1.5f + shift[0], shift[1], shift[2]},
                                          {1.5f + shift[0], shift[1], 1 + shift[2]}},
                                    links);
        m.Placed = true;
        m.Matrix_Set = true;
        m.Rot_Matrix = Mat3<float>::identity();
        m.Centre = {0.25f, 0.5f, 0.75f};
        return m;
    };
    // Not in a crystal: atom 1 away from the origin is fine and the
    // orientation is left alone.
    {
        Clear_Molecule_Error();
        Molecule m = placed({1, 2, 3});
        m.Placed = false;
        m.Matrix_Set = false;
        m.Angles = {1, 2, 3};
        Cartesian_to_Zmatrix(m);
        EXPECT_FALSE(Molecule_Error());
        EXPECT_FALSE(m.Matrix_Set);
        EXPECT_EQ(m.Rot_Matrix, Mat3<float>::identity());
        EXPECT_EQ(m.Angles, (Vec3<float>{1, 2, 3}));
        EXPECT_EQ(m.Centre, (Vec3<float>{0.25f, 0.5f, 0.75f}));
    }
    // Without a cell atom 1 may be off the origin by |X1|^2 <= 1e-5: 0.003^2 =
    // 9e-6 passes with Centre unchanged, 0.004^2 = 1.6e-5 does not.
    {
        Clear_Molecule_Error();
        Molecule m = placed({0.003f, 0, 0});
        Cartesian_to_Zmatrix(m);
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(m.Centre, (Vec3<float>{0.25f, 0.5f, 0.75f}));
        m = placed({0.004f, 0, 0});
        const Molecule before = m;
        Cartesian_to_Zmatrix(m);
        EXPECT_EQ(Molecule_Error_Text(),
                  stored("Error in Cartesian_to_Zmatrix: First atom not at the origin => a cell has"
                         " to be provided"));
        EXPECT_EQ(m, before);
    }
    // The new axes are x = +x, z = x x (X3 - X1) = (1,0,0) x (1.5,0,1) = -y,
    // y = z x x = +z: R has rows (1,0,0), (0,0,-1), (0,1,0). With M = I the new
    // matrix is R: theta = acos(R33) = 90, phi = atan2(R23, R13) = -90, chi =
    // atan2(R32, -R31) = 90. With M = Rz(90), rows (0,-1,0), (1,0,0), (0,0,1),
    // M R has rows (0,0,1), (1,0,0), (0,1,0): phi = atan2(0, 1) = 0, theta = 90,
    // chi = atan2(1, 0) = 90; polar angles (90, 0, 0) give the same M.
    struct Case {
        const char* what;
        bool matrix_set;
        Mat3<float> before;
        Mat3<float> after;
        Vec3<float> angles;
    };
    const Mat3<float> rz90 = Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});
    const Case cases[] = {
        {"identity", true, Mat3<float>::identity(),
         Mat3<float>::from_rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}), {-90, 90, 90}},
        {"Rz(90)", true, rz90, Mat3<float>::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}), {0, 90, 90}},
        {"angles (90, 0, 0)", false, {}, Mat3<float>::from_rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}),
         {0, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear_Molecule_Error();
        Molecule m = placed({0, 0, 0});
        m.Matrix_Set = c.matrix_set;
        m.Rot_Matrix = c.before;
        m.Angles = {90, 0, 0};
        Cartesian_to_Zmatrix(m);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_TRUE(m.Matrix_Set);
        expect_mat_near(m.Rot_Matrix, c.after, 1e-6f);
        expect_vec_near(m.Angles, c.angles, 1e-4f);
        EXPECT_EQ(m.Angles_Type, "P");
    }
    // With a cell the centre follows atom 1: M = I, X1 = (1, 2, 3) and a cubic
    // cell of edge 10 move it by (0.1, 0.2, 0.3).
    {
        Clear_Molecule_Error();
        const Crystal_Cell cubic = testing::cell_of({10, 10, 10}, {90, 90, 90});
        Molecule m = placed({1, 2, 3});
        Cartesian_to_Zmatrix(m, nullptr, &cubic);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        expect_vec_near(m.Centre, {0.35f, 0.7f, 1.05f}, 1e-6f);
    }
    // No frame (atoms 1, 2, 3 on one line, or 1 and 2 at one place) and a
    // stored matrix that is not orthogonal are refused, the molecule unchanged.
    const std::string prefix = "Error in Cartesian_to_Zmatrix: ";
    const std::string no_frame =
        prefix + "atoms 1, 2 and 3 coincide or lie on one line, the molecule has no frame";
    Molecule line = placed({0, 0, 0});
    line.Coords[2] = {3, 0, 0};
    Molecule coincident = placed({0, 0, 0});
    coincident.Coords[1] = {0, 0, 0};
    Molecule skewed = placed({0, 0, 0});
    skewed.Rot_Matrix(0, 0) = 2.0f;
    const std::pair<Molecule, std::string> refusals[] = {
        {line, no_frame},
        {coincident, no_frame},
        {skewed, prefix + "the orientation matrix of the molecule is not orthogonal"}};
    for (const auto& [mol, message] : refusals) {
        SCOPED_TRACE(message);
        Clear_Molecule_Error();
        Molecule m = mol, out = occupied_output();
        Cartesian_to_Zmatrix(m, &out);
        EXPECT_EQ(Molecule_Error_Text(), stored(message));
        EXPECT_EQ(m, mol);
        EXPECT_EQ(out, Molecule{});
    }
    Clear_Molecule_Error();
    Clear_Geometry_Error();
}

// ---------------------------------------------------------------------------
// Connectivity

std::vector<std::array<int, 3>> connectivity_of(Molecule& m, std::optional<float> dmin = std::nullopt,
                                                std::optional<float> dmax = std::nullopt) {
    Clear_Molecule_Error();
    Connectivity(m, dmin, dmax);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    return m.Conn;
}

TEST(Connectivity, BondWindowHydrogensAndTies) {
    // Atom 3 bonded to atom 2 (nearer) gives (2, 1, 0); bonded to atom 1 only,
    // or to neither, (1, 2, 0). Atoms 1 and 2 at (0,0,0) and (1.5,0,0).
    // sqrt(fl(x^2)) = x exactly, so the distances below are the floats named.
    struct Case {
        const char* what;
        Vec3<float> atom3;
        std::string species2;
        std::optional<float> dmin, dmax;
        int n1;
    };
    const Case cases[] = {
        // 0.6 from atom 2 (and 1.615 from atom 1): at Dmin, bonded to 2.
        {"at Dmin", {1.5f, 0.6f, 0}, "C   ", {}, {}, 2},
        {"below Dmin", {1.5f, 0.59f, 0}, "C   ", {}, {}, 1},
        // 3.0 from atom 2, 3.354 from atom 1: at Dmax, bonded to 2.
        {"at Dmax", {1.5f, 3.0f, 0}, "C   ", {}, {}, 2},
        {"beyond Dmax", {1.5f, 3.01f, 0}, "C   ", {}, {}, 1},
        {"explicit window excludes 0.8", {1.5f, 0.8f, 0}, "C   ", 0.9f, 2.0f, 1},
        {"explicit window includes 0.8", {1.5f, 0.8f, 0}, "C   ", 0.7f, 2.0f, 2},
        // H-H at 0.8 never bonded; "h", "D", "H1" are no hydrogen.
        {"H-H", {1.5f, 0.8f, 0}, "H   ", {}, {}, 1},
        {"h", {1.5f, 0.8f, 0}, "h   ", {}, {}, 2},
        {"D", {1.5f, 0.8f, 0}, "D   ", {}, {}, 2},
        {"H1", {1.5f, 0.8f, 0}, "H1  ", {}, {}, 2},
        // 1.25 from both atoms: the lower number.
        {"tie", {0.75f, 1.0f, 0}, "C   ", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Molecule m = small_molecule('C', {{0, 0, 0}, {1.5f, 0, 0}, c.atom3});
        m.Species[1] = c.species2;
        m.Species[2] = "H   ";
        const auto links = connectivity_of(m, c.dmin, c.dmax);
        EXPECT_EQ(m.Labels[2], label_of(3));
        EXPECT_EQ(links[1], (std::array<int, 3>{1, 0, 0}));
        EXPECT_EQ(links[2], (c.n1 == 1 ? std::array<int, 3>{1, 2, 0} : std::array<int, 3>{2, 1, 0}));
    }
}

TEST(Connectivity, SmallMoleculesAndRefusal) {
    // No atoms: nothing changes, no error.
    Molecule none;
    Reset_Molecule(none);
    none.Coordinates_Type = "C";
    const Molecule none_before = none;
    connectivity_of(none);
    EXPECT_EQ(none, none_before);
    // One atom: (0, 0, 0); two atoms out of reach: still (1, 0, 0).
    Molecule one = small_molecule('C', {{0, 0, 0}}, {{7, 8, 9}});
    EXPECT_EQ(connectivity_of(one)[0], (std::array<int, 3>{0, 0, 0}));
    Molecule two = small_molecule('C', {{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(connectivity_of(two)[1], (std::array<int, 3>{1, 0, 0}));
    // A chain 1-2-3 and atom 4 far from all: it gets (1, 2, 3) and stays last.
    Molecule far = small_molecule('C', {{0, 0, 0}, {1.5f, 0, 0}, {1.5f, 1.5f, 0}, {20, 20, 20}});
    const auto links = connectivity_of(far);
    EXPECT_EQ(far.Labels[3], label_of(4));
    EXPECT_EQ(links[3], (std::array<int, 3>{1, 2, 3}));
    // Not Cartesian, or arrays shorter than N_Atoms: refused, unchanged.
    Molecule short_arrays = small_molecule('C', {{0, 0, 0}, {1, 0, 0}});
    short_arrays.N_Atoms = 3;
    const std::pair<Molecule, std::string> refusals[] = {
        {small_molecule('c', {{0, 0, 0}, {1, 0, 0}}),
         "Error in Connectivity: the input molecule is not in Cartesian coordinates"},
        {small_molecule('Z', {{0, 0, 0}, {1, 0, 0}}),
         "Error in Connectivity: the input molecule is not in Cartesian coordinates"},
        {small_molecule(' ', {{0, 0, 0}, {1, 0, 0}}),
         "Error in Connectivity: the input molecule is not in Cartesian coordinates"},
        {short_arrays, "Error in Connectivity: the per-atom arrays do not hold N_Atoms atoms"}};
    for (const auto& [mol, message] : refusals) {
        SCOPED_TRACE(message);
        Molecule m = mol;
        Clear_Molecule_Error();
        Connectivity(m);
        EXPECT_EQ(Molecule_Error_Text(), stored(message));
        EXPECT_EQ(m, mol);
    }
    Clear_Molecule_Error();
}

// The labels' atom numbers in their new order.
std::vector<int> order_of(const Molecule& m) {
    std::vector<int> order;
    for (const auto& l : m.Labels) order.push_back(std::stoi(l.substr(1)));
    return order;
}

// Every per-atom value of an atom is that of the atom of its label before.
void expect_moved_with_atoms(const Molecule& m, const Molecule& old) {
    for (std::size_t k = 0; k < m.Labels.size(); ++k) {
        const auto o = static_cast<std::size_t>(
            std::find(old.Labels.begin(), old.Labels.end(), m.Labels[k]) - old.Labels.begin());
        ASSERT_LT(o, old.Labels.size());
        EXPECT_EQ(m.Coords[k], old.Coords[o]);
        EXPECT_EQ(m.Species[k], old.Species[o]);
        EXPECT_EQ(m.Coords_Codes[k], old.Coords_Codes[o]);
        EXPECT_EQ(m.Coords_Pars[k], old.Coords_Pars[o]);
        EXPECT_EQ(m.Biso[k], old.Biso[o]);
        EXPECT_EQ(m.Biso_Pars[k], old.Biso_Pars[o]);
        EXPECT_EQ(m.Occ[k], old.Occ[o]);
        EXPECT_EQ(m.Occ_Pars[k], old.Occ_Pars[o]);
    }
}

TEST(Connectivity, Renumbering) {
    struct Case {
        const char* what;
        std::vector<Vec3<float>> coords;
        std::optional<float> dmin, dmax;
        std::vector<int> order;
        std::vector<std::array<int, 3>> links;
    };
    const Case cases[] = {
        // Bonds 1-3, 2-3, 1-4 only (1.50 each; every other pair 2.6 or more
        // apart, beyond Dmax 1.6). Atom 2 has no bond before it; the rows of atoms 1 (3, 4)
        // and 3 (2) give the order 1, 3, 4, 2, whose bonds 1-2, 1-3, 2-4 give
        // atom 3 (1, 2, 0) by the lowest other atom and atom 4 (2, 1, 3).
        {"bonds 1-3, 2-3, 1-4",
         {{0, 0, 0}, {2.25f, 1.3f, 0}, {1.5f, 0, 0}, {-0.75f, 1.3f, 0}},
         {},
         1.6f,
         {1, 3, 4, 2},
         {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {2, 1, 3}}},
        // Atoms 2 and 4 are 20 from everything: never reached through a bond,
        // they follow the reached atoms 1, 3, 5 in their old order.
        {"unreached atoms",
         {{0, 0, 0}, {20, 0, 0}, {1.5f, 0, 0}, {0, 20, 0}, {1.5f, 1.5f, 0}},
         {},
         {},
         {1, 3, 5, 2, 4},
         {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 2, 3}, {1, 2, 3}}},
        // Atoms 1 and 2 at one place are no bond even with Dmin 0 or below.
        // Order 1, 3, 4 (atom 1's row), then 2 (atom 3's row). New atom 3 is
        // 1.0 from atom 2 and 1.414 from atom 1: (2, 1, 0); new atom 4 (old 2,
        // at the origin) is 1.0 from atom 2, 1.414 from atom 3: N1 = 2, N2 the
        // nearer of 2's partners 1 and 3 (1.0 and 1.0, so 1), N3 = 3.
        {"coincident atoms, Dmin 0",
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         0.0f,
         {},
         {1, 3, 4, 2},
         {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 3}}},
        {"coincident atoms, Dmin -1",
         {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}},
         -1.0f,
         {},
         {1, 3, 4, 2},
         {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Molecule m = small_molecule('C', c.coords);
        m.Name = "scalar part";
        const Molecule old = m;
        const auto links = connectivity_of(m, c.dmin, c.dmax);
        EXPECT_EQ(order_of(m), c.order);
        EXPECT_EQ(links, c.links);
        expect_moved_with_atoms(m, old);
        EXPECT_EQ(m.Name, "scalar part");
        EXPECT_EQ(m.Connect_Set, old.Connect_Set);
    }
}

// The bond lengths of the fixture by 1-based atom pair (0: not bonded).
std::map<std::pair<int, int>, double> bonds_of(const Fixture_Record& r) {
    std::map<std::pair<int, int>, double> bonds;
    const std::vector<double>& p = r.at("pair");
    for (std::size_t k = 0; k + 3 < p.size(); k += 4) {
        const int i = static_cast<int>(p[k]), j = static_cast<int>(p[k + 1]);
        bonds[{i, j}] = bonds[{j, i}] = p[k + 3] != 0 ? p[k + 2] : 0.0;
    }
    return bonds;
}

std::map<std::pair<int, int>, double> distances_of(const Fixture_Record& r) {
    std::map<std::pair<int, int>, double> d;
    const std::vector<double>& p = r.at("pair");
    for (std::size_t k = 0; k + 3 < p.size(); k += 4)
        d[{static_cast<int>(p[k]), static_cast<int>(p[k + 1])}] = p[k + 2];
    return d;
}

TEST(Connectivity, AgreesWithBruteForceAndRoundTripsTheShape) {
    for (const Fixture_Record& r : numpy_molecules()) {
        // In the fixture's order and reversed (hydrogens then first, which
        // forces a renumbering wherever two of them lead).
        for (bool reversed : {false, true}) {
            SCOPED_TRACE(name_of(r) + (reversed ? " reversed" : ""));
            Molecule m = fixture_molecule(r, 'C');
            m.Connect_Set = false;
            if (reversed) {
                Molecule rev = m;
                const std::size_t n = m.Labels.size();
                for (std::size_t k = 0; k < n; ++k) {
                    rev.Labels[k] = m.Labels[n - 1 - k];
                    rev.Species[k] = m.Species[n - 1 - k];
                    rev.Coords[k] = m.Coords[n - 1 - k];
                }
                m = rev;
            }
            const Molecule old = m;
            const auto bonds = bonds_of(r);
            const auto links = connectivity_of(m);
            // Each atom exactly once, with its data; atom 1 stays first.
            std::vector<int> order = order_of(m), sorted = order;
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t k = 0; k < sorted.size(); ++k) EXPECT_EQ(sorted[k], static_cast<int>(k + 1));
            EXPECT_EQ(order[0], order_of(old)[0]);
            expect_moved_with_atoms(m, old);
            // Renumbered exactly when some atom had no bond before it.
            bool needs = false;
            const std::vector<int> old_order = order_of(old);
            for (std::size_t i = 1; i < old_order.size(); ++i) {
                bool any = false;
                for (std::size_t k = 0; k < i; ++k) any |= bonds.at({old_order[i], old_order[k]}) > 0;
                needs |= !any;
            }
            if (!needs) EXPECT_EQ(order, old_order);
            // References: distinct earlier atoms; N1 a nearest bonded earlier
            // atom (ties are broken on single-precision distances, so any of
            // the nearest within 1e-5), atom 1 when there is none.
            for (std::size_t i = 1; i < links.size(); ++i) {
                const int used = i == 1 ? 1 : i == 2 ? 2 : 3;
                for (int k = 0; k < 3; ++k) {
                    if (k < used) {
                        EXPECT_GE(links[i][k], 1);
                        EXPECT_LE(links[i][k], static_cast<int>(i));
                    } else {
                        EXPECT_EQ(links[i][k], 0);
                    }
                }
                if (used >= 2) EXPECT_NE(links[i][0], links[i][1]);
                if (used == 3) EXPECT_NE(links[i][2], links[i][0]);
                if (used == 3) EXPECT_NE(links[i][2], links[i][1]);
                double best = 0;
                for (std::size_t k = 0; k < i; ++k) {
                    const double b = bonds.at({order[i], order[k]});
                    if (b > 0 && (best == 0 || b < best)) best = b;
                }
                if (best == 0) {
                    EXPECT_EQ(links[i][0], 1) << "atom " << i + 1;
                } else {
                    const int n1 = order[static_cast<std::size_t>(links[i][0] - 1)];
                    EXPECT_NEAR(bonds.at({order[i], n1}), best, 1e-5) << "atom " << i + 1;
                }
            }
            // Cartesian -> Z-matrix on the links found -> Cartesian keeps
            // every interatomic distance of the numpy table, to the 0.02
            // degrees of single-precision acos at 180 (2e-4 A across
            // acetylene's dummy atom).
            Molecule z, c;
            m.Connect_Set = true;
            Cartesian_to_Zmatrix(m, &z);
            Zmatrix_to_Cartesian(z, &c);
            ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
            for (const auto& [pair, d] : distances_of(r)) {
                const auto pos = [&](int atom) {
                    return c.Coords[static_cast<std::size_t>(
                        std::find(order.begin(), order.end(), atom) - order.begin())];
                };
                const Vec3<float> a = pos(pair.first), b = pos(pair.second);
                const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), d, 1e-3)
                    << pair.first << "-" << pair.second;
            }
        }
    }
}

}  // namespace
}  // namespace kestrel::crystal
