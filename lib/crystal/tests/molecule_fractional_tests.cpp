// SPDX-License-Identifier: GPL-3.0-or-later
// Molecules between Cartesian and fractional coordinates, the renumbering of
// the reference atoms and the orientation on them.
#include "kestrel/crystal/molecule_fractional.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::cell_of;
using testing::read_fixture;

// The shared molecule of distinct entries (fixture.hpp).
Molecule molecule_of(const std::vector<double>& xyz, char kind) {
    // The callers rely on what the fixture leaves in the record: Matrix_Set off, Placed off, and
    // labels, links and codes that differ from atom to atom, so a swapped or lost entry shows in a
    // comparison.
    return testing::distinct_molecule(xyz, kind);
}

// Flattens the coordinates atom by atom, x y z x y z, which is the layout that molecule_of takes
// and expect_coords compares with.
std::vector<double> coords_of(const Molecule& m) {
    std::vector<double> v;
    for (const auto& x : m.Coords) v.insert(v.end(), x.begin(), x.end());
    return v;
}

void expect_coords(const Molecule& m, const std::vector<double>& xyz, double tol) {
    // The size check has to come first, since the loop reads xyz[3 * i + k] without a bound. A
    // failing ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(m.Coords.size() * 3, xyz.size());
    for (std::size_t i = 0; i < m.Coords.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(m.Coords[i][k], xyz[3 * i + k], tol) << "atom " << i + 1 << " component " << k + 1;
}

double cart_distance(const Vec3<float>& a, const Vec3<float>& b) {
    double s = 0;
    // Widening before the subtraction keeps the difference free of a further single-precision
    // rounding, which would otherwise add to the error being measured.
    for (std::size_t k = 0; k < 3; ++k) s += (double(a[k]) - b[k]) * (double(a[k]) - b[k]);
    return std::sqrt(s);
}

// |d|, d = xi - xj fractional, through the direct metric: sqrt(d^T G d).
double metric_distance(const Crystal_Cell& cell, const Vec3<float>& a, const Vec3<float>& b) {
    // Only the difference of the two positions enters, so neither Centre nor the rotation affects
    // the result. It can be compared directly with a Cartesian distance.
    double d[3], s = 0;
    for (int k = 0; k < 3; ++k) d[k] = double(a[std::size_t(k)]) - b[std::size_t(k)];
    // In a cubic cell of edge 10 the metric is 100 I, so d = (0.1, 0, 0) gives sqrt(0.1 * 100 *
    // 0.1) = 1. The off-diagonal terms matter only when the cell angles are not 90 degrees.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += d[i] * cell.GD(i, j) * d[j];
    return std::sqrt(s);
}

// Distances i < j in the order of the fixture's 'dist'.
std::vector<double> distances(const Molecule& m, const Crystal_Cell* cell = nullptr) {
    // A null cell means the coordinates are Cartesian; a given cell means they are fractional and
    // go through its metric. For four atoms the order is 1-2, 1-3, 1-4, 2-3, 2-4, 3-4, six entries
    // in all.
    std::vector<double> d;
    for (std::size_t i = 0; i < m.Coords.size(); ++i)
        for (std::size_t j = i + 1; j < m.Coords.size(); ++j)
            d.push_back(cell ? metric_distance(*cell, m.Coords[i], m.Coords[j])
                             : cart_distance(m.Coords[i], m.Coords[j]));
    return d;
}

void expect_values(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    // Stops before the loop when the lengths differ, since want is indexed by the length of got.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol) << "entry " << i;
}

// Takes (1,0,0) to (0,1,0) and (0,-1,0) to (1,0,0). It is not symmetric, so a product with the
// transpose gives a different answer: (0,-1,0) would go to (-1,0,0).
const Mat3<float> rz90 = Mat3<float>::from_rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}});

// ---------------------------------------------------------------------------
// Cartesian <-> fractional

TEST(MoleculeFractional, CubicCellHandValuesBothWays) {
    // Cubic cell of edge 10: Orth_Cr_cel = I/10, Cr_Orth_cel = 10 I. Centre
    // (0.5, 0.5, 0.5); the stored matrix is used although the angles
    // (30, 40, 50) disagree with it. By hand: frac = 0.5 + (E x) / 10.
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    struct Case {
        const char* what;
        Mat3<float> e;
        std::vector<double> cart, frac;
    };
    // The second atom of each case sits at the Cartesian origin, which the rotation cannot move,
    // so it checks the centre alone while the first atom checks rotation and scale.
    const Case cases[] = {
        // E = I: (1,0,0) -> (0.6,0.5,0.5), (0,0,0) -> the centre.
        {"identity", Mat3<float>::identity(), {1, 0, 0, 0, 0, 0}, {0.6, 0.5, 0.5, 0.5, 0.5, 0.5}},
        // E = Rz(90): E (0,-1,0) = (1,0,0), the matrix and not its transpose.
        {"Rz(90)", rz90, {0, -1, 0, 0, 0, 0}, {0.6, 0.5, 0.5, 0.5, 0.5, 0.5}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Molecule mol = molecule_of(k.cart, 'C');
        mol.Placed = true;
        mol.Centre = {0.5f, 0.5f, 0.5f};
        // With the flag set the conversion must take Rot_Matrix as it stands. With the flag off it
        // builds the matrix from Angles, which the fixture-driven test below covers.
        mol.Matrix_Set = true;
        mol.Rot_Matrix = k.e;
        // The conversions of a placed molecule do not clear an earlier error, so a leftover from
        // another test would make the check after the call fail.
        Clear_Molecule_Error();
        Cartesian_to_Fractional(mol, cell);
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(mol.Coordinates_Type, "F");
        // The way back allows ten times this tolerance, because the edge of 10 turns an error of
        // 1e-6 in a fractional coordinate into 1e-5 in a Cartesian one.
        expect_coords(mol, k.frac, 1e-6);
        EXPECT_EQ(mol.Rot_Matrix, k.e);
        // Starts from the rounded result of the forward conversion and not from fresh values, so
        // this checks the two functions as inverses of each other.
        Fractional_to_Cartesian(mol, cell);
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(mol.Coordinates_Type, "C");
        expect_coords(mol, k.cart, 1e-5);
    }
}

TEST(MoleculeFractional, OracleCasesRoundTripAndKeepDistances) {
    const auto cases = read_fixture("molecule_fractional_cases.txt", "cell");
    // Without the count, a fixture that yields no records would let the loop run zero times and
    // the test pass.
    ASSERT_EQ(cases.size(), 9u);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        auto r = cases[c];
        SCOPED_TRACE("case " + std::to_string(c + 1));
        const auto& p = r["cell"];
        const Crystal_Cell cell = cell_of({float(p[0]), float(p[1]), float(p[2])},
                                          {float(p[3]), float(p[4]), float(p[5])});
        Molecule mol = molecule_of(r["cart"], 'C');
        mol.Placed = true;
        // The letter selects the angle convention, and the same three angles give different
        // matrices under the two, so it has to be set before the matrix is built.
        mol.Angles_Type = r["kind"][0] == 1 ? "E" : "P";
        mol.Angles = {float(r["angles"][0]), float(r["angles"][1]), float(r["angles"][2])};
        mol.Centre = {float(r["centre"][0]), float(r["centre"][1]), float(r["centre"][2])};
        const Molecule input = mol;
        Mat3<float> e;
        // The expected matrix comes from the same routine and the same float angles that the
        // conversion uses, which is why the checks below can ask for exact equality and need no
        // tolerance.
        Set_Euler_Matrix(mol.Angles_Type, mol.Angles[0], mol.Angles[1], mol.Angles[2], e);

        // Cartesian -> fractional into an output molecule: the matrix of the
        // angles is built and carried by the result, not stored into the input.
        Clear_Molecule_Error();
        Molecule frac;
        Cartesian_to_Fractional(mol, cell, &frac);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        // Covers Matrix_Set and Rot_Matrix of the input too: with a separate output, the matrix
        // built on the way must not appear in the source molecule.
        EXPECT_EQ(mol, input);
        EXPECT_EQ(frac.Coordinates_Type, "F");
        EXPECT_TRUE(frac.Matrix_Set);
        EXPECT_EQ(frac.Rot_Matrix, e);
        expect_coords(frac, r["frac"], 2e-6);
        // The distances are an independent check on the coordinates. Rotation and centre drop out
        // of them, so the same 'dist' serves the fractional, the Cartesian and the oriented
        // molecule.
        expect_values(distances(frac, &cell), r["dist"], 2e-5);
        // Everything but the coordinates, the letter and the matrix is the input's.
        Molecule rest = frac;
        // The members that may differ are overwritten with the input's values, so that one
        // comparison of whole records covers the remaining ones.
        rest.Coords = input.Coords;
        rest.Coordinates_Type = "C";
        rest.Matrix_Set = false;
        rest.Rot_Matrix = input.Rot_Matrix;
        EXPECT_EQ(rest, input);

        // ... and back with the crystal information, in place, with the
        // matrix built again from the angles: the input's coordinates.
        Molecule back = frac;
        // Both the flag and the matrix are reset; otherwise the conversion would use the matrix
        // carried over in frac, and the rebuild from the angles would go untested.
        back.Matrix_Set = false;
        back.Rot_Matrix = Mat3<float>{};
        Fractional_to_Cartesian(back, cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_TRUE(back.Matrix_Set);
        EXPECT_EQ(back.Rot_Matrix, e);
        expect_coords(back, r["cart"], 2e-5);
        expect_values(distances(back), r["dist"], 2e-5);

        // Without crystal information: the cell's Cartesian frame, then the
        // frame of atoms 1, 2, 3 (numpy QR), the rest of the record untouched.
        Molecule loose = frac;
        // Unplaced, the same fractional coordinates take the other branch: they are multiplied by
        // the cell matrix only, with no use of Centre or Rot_Matrix, and then oriented on the
        // first three atoms.
        loose.Placed = false;
        Molecule oriented;
        // On this branch the orientation step clears earlier errors. The branch with crystal
        // information leaves them standing, as
        // EarlierErrorSurvivesConversionsWithCrystalInformation checks.
        Set_Molecule_Error("Error in Earlier: cleared by the orientation");
        Fractional_to_Cartesian(loose, cell, &oriented);
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(oriented.Coordinates_Type, "C");
        expect_coords(oriented, r["oriented"], 3e-5);
        expect_values(distances(oriented), r["dist"], 3e-5);
        EXPECT_EQ(oriented.Rot_Matrix, frac.Rot_Matrix);
        EXPECT_EQ(oriented.Centre, frac.Centre);
        EXPECT_EQ(oriented.Angles, frac.Angles);
        // Exact zero is expected here. The origin atom has its own coordinates subtracted, and a
        // rotation leaves the zero vector at zero, so no rounding can enter.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(oriented.Coords[0][std::size_t(k)], 0.0f);

        // The oriented molecule placed again and taken back reproduces itself.
        Molecule again = oriented;
        // The oriented record still carries a centre and a rotation, so setting the flag is enough
        // to make it convertible. Any rigid placement has to cancel on the way there and back.
        again.Placed = true;
        Cartesian_to_Fractional(again, cell);
        Fractional_to_Cartesian(again, cell);
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        expect_coords(again, coords_of(oriented), 3e-5);

        // Orienting the Cartesian input directly: the same frame and axes
        // (numpy QR; the water of cases 1, 4, 7 is already in its frame, so
        // it comes back unchanged with the identity).
        Molecule direct;
        Mat3<float> axes;
        // Empty atom numbers stand for atoms 1, 2 and 3. The last argument receives the new axes
        // as the columns of a matrix in the old frame.
        Fix_Orient_Cartesian(mol, &direct, std::nullopt, std::nullopt, std::nullopt, &axes);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(mol, input);
        EXPECT_EQ(direct.Coordinates_Type, "C");
        // The same 'oriented' values hold for both routes, because the frame depends only on the
        // relative positions of the atoms and any earlier rotation or shift drops out. The
        // tolerance is tighter than above since the passage through fractional coordinates is
        // absent.
        expect_coords(direct, r["oriented"], 1e-5);
        const auto& a = r["axes"];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(axes(i, k), a[std::size_t(3 * i + k)], 1e-6);
    }
}

TEST(MoleculeFractional, RefusalsInTheirOrder) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    using Conversion = void (*)(Molecule&, const Crystal_Cell&, Molecule*);
    struct Case {
        const char* what;
        // A default argument is not part of a function pointer's type, so a call through this
        // member has to pass the output molecule explicitly.
        Conversion convert;
        std::string kind;
        int n;
        bool placed;
        std::string message;
    };
    const std::string c_kind = "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates";
    const std::string f_kind = "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates";
    // Rows that break more than one condition fix which message wins. There is no "not placed" row
    // for Fractional_to_Cartesian, since an unplaced molecule is accepted there and oriented on
    // its own atoms.
    const Case cases[] = {
        {"C->F lower case", Cartesian_to_Fractional, "c", 2, true, c_kind},
        // The kind is tested before the count.
        {"C->F wrong kind, no atoms", Cartesian_to_Fractional, "F", 0, true, c_kind},
        {"C->F no atoms", Cartesian_to_Fractional, "C", 0, true,
         "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable"},
        {"C->F not placed", Cartesian_to_Fractional, "C", 2, false,
         "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
        {"F->C lower case", Fractional_to_Cartesian, "f", 2, true, f_kind},
        {"F->C Cartesian, no atoms", Fractional_to_Cartesian, "C", 0, true, f_kind},
        {"F->C blank", Fractional_to_Cartesian, " ", 2, true, f_kind},
        {"F->C no atoms", Fractional_to_Cartesian, "F", 0, false,
         "Error in Fractional_to_Cartesian: No atoms are defined"},
        {"F->C negative count", Fractional_to_Cartesian, "F", -1, true,
         "Error in Fractional_to_Cartesian: No atoms are defined"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Zero and negative counts both get empty arrays. N_Atoms is then overwritten separately,
        // which is how -1 reaches the function at all.
        Molecule mol = molecule_of(k.n > 0 ? std::vector<double>{0, 0, 0, 1, 0, 0} : std::vector<double>{}, 'C');
        mol.Coordinates_Type = k.kind;
        mol.N_Atoms = k.n;
        mol.Placed = k.placed;
        const Molecule before = mol;
        // Starts out with one atom, so the check for the initial state proves that a refusal
        // resets the output and does not merely leave it alone.
        Molecule out = molecule_of({1, 2, 3}, 'Z');
        Clear_Molecule_Error();
        k.convert(mol, cell, &out);
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(), k.message);
        EXPECT_EQ(mol, before);
        EXPECT_EQ(out, Molecule{});  // the initial state
    }
    // The error state is shared by the whole module and outlives the test, so the last refusal is
    // removed before another test runs.
    Clear_Molecule_Error();
}

TEST(MoleculeFractional, EarlierErrorSurvivesConversionsWithCrystalInformation) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    // One atom is enough here: with crystal information the centre and the matrix define the
    // placement, so no frame from three atoms is needed.
    Molecule mol = molecule_of({1, 0, 0}, 'C');
    mol.Placed = true;
    Clear_Molecule_Error();
    // The earlier error must neither block the work nor be wiped. Both conversions still change
    // the coordinates type, and the flag and the text come through unchanged.
    Set_Molecule_Error("Error in Earlier: kept");
    Cartesian_to_Fractional(mol, cell);
    EXPECT_EQ(mol.Coordinates_Type, "F");
    Fractional_to_Cartesian(mol, cell);
    EXPECT_EQ(mol.Coordinates_Type, "C");
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "Error in Earlier: kept");
    Clear_Molecule_Error();
}

TEST(MoleculeFractional, WithoutCrystalInformation) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    // 10 * (0.5,0.5,0.5), (0.5,0.6,0.5), (0.4,0.6,0.5) = (5,5,5), (5,6,5),
    // (4,6,5); less (5,5,5): p2 = (0,1,0), p3 = (-1,1,0). e1 = (0,1,0),
    // e3 = e1 x p3 = (0,0,1), e2 = e3 x e1 = (-1,0,0): p2 -> (1,0,0),
    // p3 -> (e1.p3, e2.p3, e3.p3) = (1,1,0).
    Molecule mol = molecule_of({0.5, 0.5, 0.5, 0.5, 0.6, 0.5, 0.4, 0.6, 0.5}, 'F');
    // Deliberately not the identity, with Matrix_Set off: if this branch applied the matrix or
    // rebuilt it from the angles, the coordinates or the checks on the stored matrix below would
    // show it.
    mol.Rot_Matrix = rz90;
    const Molecule input = mol;
    Clear_Molecule_Error();
    Fractional_to_Cartesian(mol, cell);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(mol.Coordinates_Type, "C");
    expect_coords(mol, {0, 0, 0, 1, 0, 0, 1, 1, 0}, 1e-5);
    EXPECT_EQ(mol.Centre, input.Centre);
    EXPECT_EQ(mol.Angles, input.Angles);
    EXPECT_EQ(mol.Rot_Matrix, input.Rot_Matrix);
    EXPECT_FALSE(mol.Matrix_Set);

    // Two atoms give no frame: handed back Cartesian in the cell's frame,
    // 10 x the fractional coordinates, with the refusal left set.
    Molecule pair = molecule_of({0.5, 0.5, 0.5, 0.5, 0.6, 0.5}, 'F');
    Molecule out;
    Fractional_to_Cartesian(pair, cell, &out);
    // Error flag and usable output occur together here. A caller that drops the output whenever
    // the flag is set would lose valid Cartesian coordinates; the refusals of the conversion
    // itself, by contrast, return an initial-state molecule.
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "Error in Fix_Orient_Cartesian: the molecule has 2 atoms; its frame needs three");
    EXPECT_EQ(out.Coordinates_Type, "C");
    expect_coords(out, {5, 5, 5, 5, 6, 5}, 1e-5);

    // Collinear in a triclinic cell: (0.1,0.2,0.3) + t (0.2,0.3,0.4), t = 0,
    // 1, 3; after Cr_Orth_cel x they are on a line up to rounding, which is
    // refused rather than taken for a frame.
    const Crystal_Cell tri = cell_of({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f});
    Molecule line = molecule_of({0.1, 0.2, 0.3, 0.3, 0.5, 0.7, 0.7, 1.1, 1.5}, 'F');
    // Removes the refusal left by the pair, so that the flag checked below can only come from this
    // call.
    Clear_Molecule_Error();
    Fractional_to_Cartesian(line, tri);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(),
              "Error in Fix_Orient_Cartesian: the XY-plane atom lies on the line through the origin and "
              "X-axis atoms; no frame can be formed");
    // Dividing by the length of a nearly zero vector would leave infinities or NaN in the
    // coordinates, so a refusal has to come before any such division is stored.
    for (const auto& x : line.Coords)
        for (float v : x) EXPECT_TRUE(std::isfinite(v));
    Clear_Molecule_Error();
}

// ---------------------------------------------------------------------------
// Renumbering of the reference atoms

// The input with its atoms in the given order (1-based old numbers) and, when
// Connect_Set, every reference to atom 1..n renamed by its new number.
Molecule reordered(const Molecule& in, const std::vector<int>& order) {
    // Starting from a full copy keeps everything that is not per-atom. The loop reads from the
    // input and writes to the copy, so no entry is overwritten before it is used; order has to
    // name each atom exactly once.
    Molecule m = in;
    std::vector<int> new_number(order.size() + 1);
    for (std::size_t j = 0; j < order.size(); ++j) {
        const auto i = static_cast<std::size_t>(order[j] - 1);
        // Inverse of order: {4, 2, 5, 1, 3} gives new_number[4] = 1, [2] = 2, [5] = 3, [1] = 4 and
        // [3] = 5. Index 0 stays unused because atom numbers start at 1.
        new_number[i + 1] = static_cast<int>(j + 1);
        m.Labels[j] = in.Labels[i];
        m.Species[j] = in.Species[i];
        m.Atom_Z[j] = in.Atom_Z[i];
        m.Coords[j] = in.Coords[i];
        m.Coords_Codes[j] = in.Coords_Codes[i];
        m.Coords_Pars[j] = in.Coords_Pars[i];
        m.Biso[j] = in.Biso[i];
        m.Biso_Codes[j] = in.Biso_Codes[i];
        m.Biso_Pars[j] = in.Biso_Pars[i];
        m.Occ[j] = in.Occ[i];
        m.Occ_Codes[j] = in.Occ_Codes[i];
        m.Occ_Pars[j] = in.Occ_Pars[i];
        m.Conn[j] = in.Conn[i];
    }
    // The rows of Conn have already moved with their atoms; this renames the numbers inside them.
    // Values outside 1 to N_Atoms name no atom and stay as they are, which also keeps the index
    // into new_number in range.
    if (in.Connect_Set)
        for (auto& links : m.Conn)
            for (int& v : links)
                if (v >= 1 && v <= in.N_Atoms) v = new_number[std::size_t(v)];
    return m;
}

Molecule five_atoms(bool links) {
    Molecule m = molecule_of({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 2}, 'Z');
    // The links are filled in whether or not the flag is set, so the unset case can show that the
    // rows move with their atoms while the numbers in them stay as they were.
    m.Connect_Set = links;
    m.Conn[2] = {2, 1, 0};  // A3 -> A2, A1
    m.Conn[0] = {4, 9, -1}; // A1 -> A4 and two numbers that name no atom
    return m;
}

TEST(FixReference, NamedCases) {
    struct Case {
        const char* what;
        std::optional<int> o, x, p;
        std::vector<int> order;
    };
    // The three numbers always refer to the old numbering, even when one of those atoms is
    // displaced by another. Atoms not chosen follow in their old order: 4 2 5 leaves 1 and 3
    // behind them.
    const Case cases[] = {
        {"defaults", std::nullopt, std::nullopt, std::nullopt, {1, 2, 3, 4, 5}},
        {"1 2 3 given", 1, 2, 3, {1, 2, 3, 4, 5}},
        {"4 2 5", 4, 2, 5, {4, 2, 5, 1, 3}},
        {"2 1 3: atoms 1 and 2 swap", 2, 1, 3, {2, 1, 3, 4, 5}},
        {"3 1 2", 3, 1, 2, {3, 1, 2, 4, 5}},
    };
    for (bool links : {true, false})
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.what) + (links ? ", links set" : ", links not set"));
            Molecule mol = five_atoms(links);
            const Molecule input = mol;
            Set_Molecule_Error("Error in Earlier: cleared");
            // Holds a single atom while the result has five, so the output must be replaced as a
            // whole, array sizes included.
            Molecule out = molecule_of({9, 9, 9}, 'C');
            Fix_Reference(mol, &out, k.o, k.x, k.p);
            EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
            EXPECT_EQ(Molecule_Error_Text(), "");
            EXPECT_EQ(mol, input);
            EXPECT_EQ(out, reordered(input, k.order));
            // With no output the molecule itself is renumbered, and it has to end up identical to
            // the separate output of the previous call.
            Fix_Reference(mol, nullptr, k.o, k.x, k.p);
            EXPECT_EQ(mol, out);
        }
    // 4 2 5 with links: A3's (2, 1, 0) is now atom 5's (2, 4, 0); A1's
    // reference to A4 is now atom 4's reference to 1, the others kept.
    Molecule mol = five_atoms(true);
    Fix_Reference(mol, nullptr, 4, 2, 5);
    // The blank after the number is part of the comparison, so a label that merely begins with A3
    // would not match.
    EXPECT_EQ(mol.Labels[4].substr(0, 3), "A3 ");
    EXPECT_EQ(mol.Conn[4], (std::array<int, 3>{2, 4, 0}));
    EXPECT_EQ(mol.Conn[3], (std::array<int, 3>{1, 9, -1}));
    // The same record as input and output is renumbered in place, not lost.
    Molecule same = five_atoms(true);
    Fix_Reference(same, &same, 4, 2, 5);
    EXPECT_EQ(same, mol);
    Molecule oriented = five_atoms(true), expected = oriented;
    Fix_Orient_Cartesian(expected, nullptr, 4, 2, 5);
    // Passing the molecule as its own output must work here too, through both steps, renumbering
    // and orientation. The expected record comes from the in-place call without an output.
    Fix_Orient_Cartesian(oriented, &oriented, 4, 2, 5);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(oriented, expected);
}

TEST(FixReference, EveryTripleKeepsEveryAtomOnceWithItsLinks) {
    const Molecule input = five_atoms(true);
    int triples = 0;
    for (int o = 1; o <= 5; ++o)
        for (int x = 1; x <= 5; ++x)
            for (int p = 1; p <= 5; ++p) {
                if (o == x || o == p || x == p) continue;
                ++triples;
                SCOPED_TRACE(std::to_string(o) + " " + std::to_string(x) + " " + std::to_string(p));
                // Expected order for a triple: the three chosen atoms, then the others by rising
                // old number. For 5 3 1 that is 5, 3, 1, 2, 4.
                std::vector<int> order{o, x, p};
                for (int a = 1; a <= 5; ++a)
                    if (a != o && a != x && a != p) order.push_back(a);
                Molecule mol = input;
                Fix_Reference(mol, nullptr, o, x, p);
                EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
                EXPECT_EQ(mol, reordered(input, order));
            }
    // 5 * 4 * 3 ordered triples of distinct atoms.
    EXPECT_EQ(triples, 60);
}

TEST(FixReference, RefusalsChangeNothing) {
    struct Case {
        const char* what;
        int n;
        std::optional<int> o, x, p;
        bool with_out;
        std::string message;  // empty: no failure, nothing moved
    };
    const std::string same_x = "The atom defining origin and X axis is the same";
    const std::string same_p = "The atom defining the Plane XY is equal to the origin or that define the X axis";
    // The equality of origin and X axis is tested before that of the XY-plane atom, and an omitted
    // number counts as its default, so X axis 3 alone collides with the plane atom. Numbers 1 2 3
    // ask for no move and pass even with one or two atoms, while 1 3 2 on two atoms is refused. An
    // empty molecule is an error only when an output is given.
    const Case cases[] = {
        {"origin = X axis", 5, 2, 2, 3, true, same_x},
        {"all three equal: the first text", 5, 3, 3, 3, true, same_x},
        {"origin = XY plane", 5, 4, 2, 4, true, same_p},
        {"X axis = XY plane (the default 3)", 5, 1, 3, std::nullopt, true, same_p},
        {"origin 0", 5, 0, 2, 3, true, "Error in Fix_Reference: the origin atom number 0 is outside the molecule's atoms 1 to 5"},
        {"X axis 6 of 5", 5, 1, 6, 3, true, "Error in Fix_Reference: the X-axis atom number 6 is outside the molecule's atoms 1 to 5"},
        {"XY plane -1", 5, 1, 2, -1, true, "Error in Fix_Reference: the XY-plane atom number -1 is outside the molecule's atoms 1 to 5"},
        {"XY plane 4 of 3", 3, 1, 2, 4, false, "Error in Fix_Reference: the XY-plane atom number 4 is outside the molecule's atoms 1 to 3"},
        {"X axis 3 of 2", 2, 1, 3, 2, false, "Error in Fix_Reference: the X-axis atom number 3 is outside the molecule's atoms 1 to 2"},
        {"no atoms, output given", 0, std::nullopt, std::nullopt, std::nullopt, true, "Error in Fix_Reference: The optional variable was not dimensioned!"},
        {"no atoms, in place", 0, std::nullopt, std::nullopt, std::nullopt, false, ""},
        {"one atom, defaults", 1, std::nullopt, std::nullopt, std::nullopt, true, ""},
        {"two atoms, 1 2 3", 2, 1, 2, 3, false, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<double> xyz;
        for (int a = 0; a < k.n; ++a) xyz.insert(xyz.end(), {double(a), 0.5, -1.0});
        Molecule mol = molecule_of(xyz, 'S');
        mol.Connect_Set = true;
        const Molecule input = mol;
        Molecule out = molecule_of({1, 2, 3}, 'C');
        Set_Molecule_Error("Error in Earlier: cleared");
        // The earlier error is cleared on success as well as on refusal: rows with an empty
        // message expect no flag afterwards.
        Fix_Reference(mol, k.with_out ? &out : nullptr, k.o, k.x, k.p);
        EXPECT_EQ(mol, input);
        if (k.message.empty()) {
            EXPECT_FALSE(Molecule_Error());
            // When nothing has to move, a given output still receives a full copy of the input.
            if (k.with_out) EXPECT_EQ(out, input);
        } else {
            EXPECT_TRUE(Molecule_Error());
            EXPECT_EQ(Molecule_Error_Text(), k.message);
            if (k.with_out) EXPECT_EQ(out, Molecule{});
        }
    }
    // Arrays shorter than N_Atoms are refused before any move reads them.
    Molecule broken = five_atoms(true);
    // Leaves four coordinate entries while N_Atoms still says five. Atom 5 is then asked for as
    // origin, which is exactly the entry that no longer exists.
    broken.Coords.pop_back();
    const Molecule input = broken;
    Fix_Reference(broken, nullptr, 5, 1, 2);
    EXPECT_EQ(Molecule_Error_Text(), "Error in Fix_Reference: the per-atom arrays do not hold N_Atoms atoms");
    EXPECT_EQ(broken, input);
    Clear_Molecule_Error();
}

// ---------------------------------------------------------------------------
// Orientation

double signed_volume(const Vec3<float>& o, const Vec3<float>& a, const Vec3<float>& b, const Vec3<float>& c) {
    // Triple product u . (v x w) of the vectors from o to the other three points. A rotation or
    // shift keeps its value and a mirror image flips its sign, which distances alone cannot
    // reveal; for the unit vectors along x, y and z from the origin it is +1.
    double u[3], v[3], w[3];
    for (std::size_t k = 0; k < 3; ++k) {
        u[k] = double(a[k]) - o[k];
        v[k] = double(b[k]) - o[k];
        w[k] = double(c[k]) - o[k];
    }
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

TEST(FixOrientCartesian, ChosenReferenceAtoms) {
    // The chiral chain of the fixture, far from the origin; references 4, 2, 6
    // (new order A4, A2, A6, A1, A3, A5). Kind "Z" is not looked at.
    Molecule mol = molecule_of({10.31, -20.42, 30.17, 11.72, -20.35, 30.66, 12.21, -18.95, 30.93,
                                13.64, -18.88, 31.41, 11.43, -18.20, 32.04, 9.64, -19.49, 29.29},
                               'Z');
    const Molecule input = mol;
    const std::vector<int> order{4, 2, 6, 1, 3, 5};
    Molecule out;
    Mat3<float> axes;
    Set_Molecule_Error("Error in Earlier: cleared");
    Fix_Orient_Cartesian(mol, &out, 4, 2, 6, &axes);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(mol, input);
    // Only the coordinates differ from the renumbered input.
    Molecule rest = out;
    // With the coordinates put back, the comparison covers the remaining members, including the
    // kind 'Z', which the orientation must pass through unchanged.
    rest.Coords = reordered(input, order).Coords;
    EXPECT_EQ(rest, reordered(input, order));

    const auto& c = out.Coords;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(c[0][std::size_t(k)], 0.0f);
    // The X-axis atom lands on the positive x axis at its distance from the origin atom. From A4
    // to A2 the differences are 1.92, 1.47 and 0.75, so x is about 2.53.
    EXPECT_NEAR(c[1][0], cart_distance(input.Coords[3], input.Coords[1]), 1e-5);
    EXPECT_NEAR(c[1][1], 0.0, 1e-5);
    EXPECT_NEAR(c[1][2], 0.0, 1e-5);
    // The sign matters: a frame turned by 180 degrees about x would keep every distance and the
    // handedness, and only a positive y rules it out.
    EXPECT_GT(c[2][1], 0.0f);
    EXPECT_NEAR(c[2][2], 0.0, 1e-5);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t j = 0; j < 6; ++j)
            EXPECT_NEAR(cart_distance(c[i], c[j]),
                        cart_distance(input.Coords[std::size_t(order[i] - 1)], input.Coords[std::size_t(order[j] - 1)]),
                        2e-5);
    // Handedness kept: the same signed volume of three bond vectors.
    EXPECT_NEAR(signed_volume(c[0], c[1], c[2], c[3]),
                signed_volume(input.Coords[3], input.Coords[1], input.Coords[5], input.Coords[0]), 1e-4);
    // old - old origin = axes x new; axes orthonormal with determinant +1.
    for (std::size_t j = 0; j < 6; ++j) {
        // Checks the direction in which axes is to be applied: it takes new coordinates to old
        // ones, and its transpose goes the other way.
        const Vec3<float> back = core::matrix_vector(axes, c[j]);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(back[k], input.Coords[std::size_t(order[j] - 1)][k] - input.Coords[3][k], 2e-5);
    }
    const Mat3<float> ata = core::matrix_product(core::transposed(axes), axes);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(ata(i, k), i == k ? 1.0 : 0.0, 1e-6);
    // The product above is the identity for a reflection as well; the determinant tells the two
    // apart, +1 for a rotation and -1 for a mirror.
    EXPECT_NEAR(core::Determinant_Real_3x3(axes), 1.0, 1e-6);
}

TEST(FixOrientCartesian, RefusalsChangeNothing) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<double> xyz;
        std::optional<int> o, x, p;
        std::string message;
    };
    const std::string collinear =
        "Error in Fix_Orient_Cartesian: the XY-plane atom lies on the line through the origin and X-axis atoms; "
        "no frame can be formed";
    const std::string coincide = "Error in Fix_Orient_Cartesian: the origin and X-axis atoms coincide; no frame can be formed";
    const std::vector<double> four{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    // b + t d for t = 0, 1, 2.5 in single precision, far from the origin: the
    // rounding leaves atom 3 ~6e-6 A off the line (numpy float32), which
    // still makes no frame.
    std::vector<double> rounded_line;
    // The outer loop runs over atoms and the inner one over x, y, z, so the values come out in
    // atom order. The sums are done in float on purpose, since doubles would put the atoms much
    // closer to the line.
    for (float t : {0.0f, 1.0f, 2.5f})
        for (auto [b, d] : {std::pair{101.3f, 1.234f}, {-57.7f, -0.567f}, {33.1f, 0.891f}})
            rounded_line.push_back(b + t * d);
    // The renumbering runs first, so bad atom numbers and an empty molecule are reported with its
    // messages. In the last row atom 3 lies off the line and the default atoms would give a frame;
    // only the chosen 1, 2, 4 are collinear, so the test has to look at the atoms after
    // renumbering.
    const Case cases[] = {
        {"coinciding numbers", four, 1, 1, 3, "The atom defining origin and X axis is the same"},
        {"number out of range", four, 1, 2, 7,
         "Error in Fix_Reference: the XY-plane atom number 7 is outside the molecule's atoms 1 to 4"},
        {"no atoms", {}, std::nullopt, std::nullopt, std::nullopt,
         "Error in Fix_Reference: The optional variable was not dimensioned!"},
        {"one atom", {1, 2, 3}, std::nullopt, std::nullopt, std::nullopt,
         "Error in Fix_Orient_Cartesian: the molecule has 1 atoms; its frame needs three"},
        {"two atoms", {1, 2, 3, 2, 2, 3}, std::nullopt, std::nullopt, std::nullopt,
         "Error in Fix_Orient_Cartesian: the molecule has 2 atoms; its frame needs three"},
        {"X-axis atom on the origin atom", {1, 2, 3, 1, 2, 3, 0, 0, 0}, std::nullopt, std::nullopt, std::nullopt, coincide},
        {"X-axis atom not finite", {1, 2, 3, nan, 2, 3, 0, 0, 0}, std::nullopt, std::nullopt, std::nullopt, coincide},
        {"XY-plane atom on the line", {1, 1, 1, 2, 2, 2, 4, 4, 4}, std::nullopt, std::nullopt, std::nullopt, collinear},
        {"XY-plane atom on the origin atom", {1, 1, 1, 2, 2, 2, 1, 1, 1}, std::nullopt, std::nullopt, std::nullopt, collinear},
        {"XY-plane atom on the X-axis atom", {1, 1, 1, 2, 2, 2, 2, 2, 2}, std::nullopt, std::nullopt, std::nullopt, collinear},
        {"on a line up to rounding", rounded_line, std::nullopt, std::nullopt, std::nullopt, collinear},
        {"chosen atoms on a line", {0, 0, 0, 1, 0, 0, 0, 1, 0, 3, 0, 0}, 1, 2, 4, collinear},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Molecule mol = molecule_of(k.xyz, 'C');
        const Molecule input = mol;
        Molecule out = molecule_of({1, 2, 3}, 'C');
        // A value no set of axes can have, so any write shows. On refusal the two outputs behave
        // differently: the molecule is reset to its initial state, the axes are left as they were.
        Mat3<float> axes = Mat3<float>::from_rows({{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
        const Mat3<float> untouched = axes;
        Clear_Molecule_Error();
        Fix_Orient_Cartesian(mol, &out, k.o, k.x, k.p, &axes);
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(), k.message);
        EXPECT_EQ(out, Molecule{});
        EXPECT_EQ(axes.e, untouched.e);  // bitwise: a NaN would differ as well
        // The in-place call must report the same text, also for the empty molecule, although
        // Fix_Reference called in place on its own accepts that one silently.
        Fix_Orient_Cartesian(mol, nullptr, k.o, k.x, k.p);
        EXPECT_EQ(Molecule_Error_Text(), k.message);
        // Compared as text: the NaN case holds a NaN, which never equals itself.
        EXPECT_EQ(::testing::PrintToString(coords_of(mol)), ::testing::PrintToString(coords_of(input)));
        // The coordinates are taken out of both records because a NaN among them would make the
        // comparison fail even for identical molecules; everything else is still compared exactly.
        Molecule rest = mol, in_rest = input;
        rest.Coords.clear();
        in_rest.Coords.clear();
        EXPECT_EQ(rest, in_rest);
    }
    Clear_Molecule_Error();
}

}  // namespace
}  // namespace kestrel::crystal
