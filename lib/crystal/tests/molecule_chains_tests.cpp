// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions of molecules through Cartesian coordinates, and Cartesian to
// spherical coordinates.
#include "kestrel/crystal/molecule_chains.hpp"

#include "kestrel/crystal/molecule_atoms.hpp"
#include "kestrel/crystal/molecule_fractional.hpp"
#include "kestrel/crystal/molecule_reader.hpp"
#include "kestrel/crystal/molecule_spherical.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

using testing::cell_of;
using testing::read_fixture;

// The shared molecule of distinct entries (fixture.hpp).
Molecule molecule_of(const std::vector<double>& xyz, char kind, bool placed = true) {
    return testing::distinct_molecule(xyz, kind, placed);
}

void expect_coords(const Molecule& m, const std::vector<double>& xyz, double tol) {
    ASSERT_EQ(m.Coords.size() * 3, xyz.size());
    for (std::size_t i = 0; i < m.Coords.size(); ++i)
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(m.Coords[i][k], xyz[3 * i + k], tol)
                << "atom " << i + 1 << " component " << k + 1;
}

// Cartesian distances i < j, in the order of the fixture's 'dist'.
std::vector<double> distances(const Molecule& m) {
    std::vector<double> d;
    for (std::size_t i = 0; i < m.Coords.size(); ++i)
        for (std::size_t j = i + 1; j < m.Coords.size(); ++j) {
            double s = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                const double u = double(m.Coords[i][k]) - m.Coords[j][k];
                s += u * u;
            }
            d.push_back(std::sqrt(s));
        }
    return d;
}

// The fixture's distance between atoms i and j (0-based, any order).
double fixture_distance(const std::vector<double>& dist, std::size_t n, std::size_t i,
                        std::size_t j) {
    if (i > j) std::swap(i, j);
    std::size_t at = 0;
    for (std::size_t p = 0; p < i; ++p) at += n - 1 - p;
    return dist[at + (j - i - 1)];
}

// One case of the numpy fixture of the fractional conversions (3 cells:
// triclinic, monoclinic, hexagonal; x 3 molecules: water, methane, a chain).
struct Oracle_Case {
    Crystal_Cell cell;
    Molecule cart;  // atoms in the molecule's own frame, placed by the angles and centre
    Molecule frac;  // the same atoms in fractional coordinates (numpy)
    std::vector<double> xyz, dist;
};

std::vector<Oracle_Case> oracle_cases() {
    std::vector<Oracle_Case> out;
    for (auto r : read_fixture("molecule_fractional_cases.txt", "cell")) {
        const auto& p = r["cell"];
        Oracle_Case c;
        c.cell = cell_of({float(p[0]), float(p[1]), float(p[2])},
                         {float(p[3]), float(p[4]), float(p[5])});
        c.cart = molecule_of(r["cart"], 'C');
        c.cart.Angles_Type = r["kind"][0] == 1 ? "E" : "P";
        c.cart.Angles = {float(r["angles"][0]), float(r["angles"][1]), float(r["angles"][2])};
        c.cart.Centre = {float(r["centre"][0]), float(r["centre"][1]), float(r["centre"][2])};
        c.frac = c.cart;
        c.frac.Coordinates_Type = "F";
        for (std::size_t i = 0; i < c.frac.Coords.size(); ++i)
            for (std::size_t k = 0; k < 3; ++k) c.frac.Coords[i][k] = float(r["frac"][3 * i + k]);
        c.xyz = r["cart"];
        c.dist = r["dist"];
        out.push_back(c);
    }
    EXPECT_EQ(out.size(), 9u);
    return out;
}

// ---------------------------------------------------------------------------
// Each chain equals its two steps

using Step = std::function<void(Molecule&)>;
using Chain = std::function<void(Molecule&, Molecule*)>;

// Runs chain on mol with an output molecule and in place, and checks both
// against step1 then step2 on a copy: the same record field by field after a
// success; after a failure (of a step, which must fail exactly when a failure
// message is given), the chain fails with that message, mol is unchanged and
// the output molecule empty.
void expect_composition(const Molecule& mol, const Chain& chain, const Step& step1,
                        const Step& step2, const std::string& failure_message = "") {
    Clear_Molecule_Error();
    Molecule composed = mol;
    step1(composed);
    if (!Molecule_Error()) step2(composed);
    const bool steps_failed = Molecule_Error();
    ASSERT_EQ(steps_failed, !failure_message.empty()) << Molecule_Error_Text();

    Clear_Molecule_Error();
    Molecule input = mol;
    Molecule out = molecule_of({1, 2, 3}, 'C');  // stale content
    chain(input, &out);
    EXPECT_EQ(input, mol);
    if (steps_failed) {
        EXPECT_TRUE(Molecule_Error());
        EXPECT_EQ(Molecule_Error_Text(), failure_message);
        EXPECT_EQ(out, Molecule{});
    } else {
        EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(out, composed);
    }

    Clear_Molecule_Error();
    chain(input, nullptr);
    EXPECT_EQ(Molecule_Error(), steps_failed);
    if (steps_failed) EXPECT_EQ(Molecule_Error_Text(), failure_message);
    EXPECT_EQ(input, steps_failed ? mol : composed);
    Clear_Molecule_Error();
}

TEST(MoleculeChains, EachChainEqualsItsTwoSteps) {
    // Triclinic, monoclinic and hexagonal cells; molecules of 3, 5 and 6
    // atoms; with and without crystal information and connectivity. Only the
    // conversions into fractional coordinates refuse a molecule without
    // crystal information (in their second step).
    const std::vector<Oracle_Case> cases = oracle_cases();
    for (std::size_t ci = 0; ci < cases.size(); ++ci) {
        const Oracle_Case& c = cases[ci];
        const Crystal_Cell& cell = c.cell;
        const Step to_frac = [&](Molecule& m) { Cartesian_to_Fractional(m, cell); };
        const Step from_frac = [&](Molecule& m) { Fractional_to_Cartesian(m, cell); };
        const Step to_sph = [](Molecule& m) { Cartesian_to_Spherical(m); };
        const Step to_zmat = [&](Molecule& m) { Cartesian_to_Zmatrix(m, nullptr, &cell); };
        for (const bool placed : {true, false})
            for (const bool links : {false, true}) {
                SCOPED_TRACE("case " + std::to_string(ci + 1) + ", placed " +
                             std::to_string(placed) + ", Connect_Set " + std::to_string(links));
                Molecule cart = c.cart;
                cart.Placed = placed;
                // With Connect_Set the molecule's own references (the three
                // atoms before) are used; without, the search finds them.
                cart.Connect_Set = links;
                Molecule frac = c.frac;
                frac.Placed = placed;
                frac.Connect_Set = links;
                // The spherical and Z-matrix inputs: the Cartesian atoms
                // through the single steps (with crystal information, so that
                // the Z-matrix step follows the molecule's centre).
                Molecule sph = cart, zmat = cart;
                Clear_Molecule_Error();
                Cartesian_to_Spherical(sph);
                zmat.Placed = true;
                Cartesian_to_Zmatrix(zmat, nullptr, &cell);
                ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
                zmat.Placed = placed;

                expect_composition(
                    zmat, [&](Molecule& m, Molecule* o) { Zmatrix_to_Fractional(m, cell, o); },
                    [](Molecule& m) { Zmatrix_to_Cartesian(m); }, to_frac,
                    placed ? ""
                           : "Error in Cartesian_to_Fractional: the input molecule haven't "
                             "crystal information");
                expect_composition(
                    sph, [&](Molecule& m, Molecule* o) { Spherical_to_Fractional(m, cell, o); },
                    [](Molecule& m) { Spherical_to_Cartesian(m); }, to_frac,
                    placed ? ""
                           : "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!");
                expect_composition(
                    zmat, [](Molecule& m, Molecule* o) { Zmatrix_to_Spherical(m, o); },
                    [](Molecule& m) { Zmatrix_to_Cartesian(m); }, to_sph);
                expect_composition(
                    frac, [&](Molecule& m, Molecule* o) { Fractional_to_Spherical(m, cell, o); },
                    from_frac, to_sph);
                expect_composition(
                    frac, [&](Molecule& m, Molecule* o) { Fractional_to_Zmatrix(m, cell, o); },
                    from_frac, to_zmat);
            }
    }
}

// ---------------------------------------------------------------------------
// Refusals

struct Routine {
    const char* name;
    Chain run;
    char letter;
    std::string kind_message, count_message;
};

std::vector<Routine> routines(const Crystal_Cell& cell) {
    return {
        {"Cartesian_to_Spherical", [](Molecule& m, Molecule* o) { Cartesian_to_Spherical(m, o); },
         'C', "Error in Cartesian_to_Spherical: the input molecule is not in Cartesian coordinates",
         "Error in Cartesian_to_Spherical: No atoms are defined"},
        {"Zmatrix_to_Spherical", [](Molecule& m, Molecule* o) { Zmatrix_to_Spherical(m, o); }, 'Z',
         "Error in Zmatrix_to_Spherical: the input molecule is not in Zmatrix coordinates",
         "Error in Zmatrix_to_Spherical: No atoms found"},
        {"Zmatrix_to_Fractional",
         [&cell](Molecule& m, Molecule* o) { Zmatrix_to_Fractional(m, cell, o); }, 'Z',
         "Error in Zmatrix_to_Fractional: the input molecule is not in Zmatrix coordinates",
         "Error in Zmatrix_to_Fractional: No atoms found"},
        {"Spherical_to_Fractional",
         [&cell](Molecule& m, Molecule* o) { Spherical_to_Fractional(m, cell, o); }, 'S',
         "Error in Spherical_to_Fractional: the input molecule is not in Spherical coordinates",
         "Error in Spherical_to_Fractional: No atoms are defined"},
        {"Fractional_to_Spherical",
         [&cell](Molecule& m, Molecule* o) { Fractional_to_Spherical(m, cell, o); }, 'F',
         "Error in Fractional_to_Spherical: the input molecule is not in Fractional coordinates",
         "Error in Fractional_to_Spherical: No atoms are defined"},
        {"Fractional_to_Zmatrix",
         [&cell](Molecule& m, Molecule* o) { Fractional_to_Zmatrix(m, cell, o); }, 'F',
         "Error in Fractional_to_Zmatrix: the input molecule is not in Fractional coordinates",
         "Error in Fractional_to_Zmatrix: No atoms are defined"},
    };
}

TEST(MoleculeChains, KindAndCountRefusals) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    for (const Routine& r : routines(cell)) {
        SCOPED_TRACE(r.name);
        // Every other letter, the lower-case letter and a blank; then the
        // right letter without atoms (arrays present or not); then a wrong
        // letter without atoms: the kind is tested first.
        std::vector<std::pair<std::string, int>> cases;
        for (const char* k : {"C", "F", "S", "Z", " "})
            if (k[0] != r.letter) cases.push_back({k, 3});
        cases.push_back({std::string(1, char(r.letter + ('a' - 'A'))), 3});
        cases.push_back({std::string(1, r.letter), 0});
        cases.push_back({std::string(1, r.letter), -2});
        cases.push_back({r.letter == 'C' ? "S" : "C", 0});
        for (const auto& [kind, n] : cases) {
            Molecule mol = molecule_of({0, 0, 0, 1.5, 0, 0, 0, 1.2, 0}, kind[0]);
            mol.Coordinates_Type = kind;
            mol.N_Atoms = n;
            const Molecule before = mol;
            Molecule out = molecule_of({1, 2, 3}, 'F');
            Clear_Molecule_Error();
            r.run(mol, &out);
            EXPECT_TRUE(Molecule_Error()) << "'" << kind << "' " << n;
            EXPECT_EQ(Molecule_Error_Text(), kind[0] == r.letter ? r.count_message : r.kind_message)
                << "'" << kind << "' " << n;
            EXPECT_EQ(mol, before);
            EXPECT_EQ(out, Molecule{});
            r.run(mol, nullptr);
            EXPECT_EQ(mol, before);
        }
    }
    Clear_Molecule_Error();
}

TEST(MoleculeChains, FailedStepLeavesMoleculeAndOutputAlone) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    const std::string earlier = "Error in Earlier: left set";
    struct Case {
        const char* what;
        Chain run;
        Molecule mol;
        bool flag_before;
        std::string message;
    };
    // Z-matrix of 4 atoms: 1.5 to atom 1; 1.2 to atom 1 at 109.5 from atom 2;
    // 1.1 to atom 3 at 100 from atom 1, torsion 60 from atom 2.
    Molecule zmat = molecule_of({0, 0, 0, 1.5, 0, 0, 1.2, 109.5, 0, 1.1, 100, 60}, 'Z', false);
    Molecule zmat_bad_link = zmat;
    zmat_bad_link.Placed = true;
    zmat_bad_link.Conn[3] = {9, 1, 2};  // no atom 9
    Molecule sph = molecule_of({0, 0, 0, 1.5, 90, 0, 1.2, 90, 109.5}, 'S', false);
    Molecule frac3 = molecule_of({0.1, 0.1, 0.1, 0.25, 0.1, 0.1, 0.1, 0.22, 0.1}, 'F', true);
    Molecule frac2 = molecule_of({0.1, 0.1, 0.1, 0.25, 0.1, 0.1}, 'F', true);
    Molecule loose2 = frac2;
    loose2.Placed = false;
    const Chain z_f = [&](Molecule& m, Molecule* o) { Zmatrix_to_Fractional(m, cell, o); };
    const Chain s_f = [&](Molecule& m, Molecule* o) { Spherical_to_Fractional(m, cell, o); };
    const Chain z_s = [](Molecule& m, Molecule* o) { Zmatrix_to_Spherical(m, o); };
    const Chain f_s = [&](Molecule& m, Molecule* o) { Fractional_to_Spherical(m, cell, o); };
    const Chain f_z = [&](Molecule& m, Molecule* o) { Fractional_to_Zmatrix(m, cell, o); };
    Molecule placed_sph = sph;
    placed_sph.Placed = true;
    const std::vector<Case> cases = {
        // The Cartesian work copy is not handed back: the Z-matrix stays.
        {"Z->F without crystal information", z_f, zmat, false,
         "Error in Cartesian_to_Fractional: the input molecule haven't crystal information"},
        // The step's message names the atom by its label (20 characters).
        {"Z->F first step refuses a link", z_f, zmat_bad_link, false,
         "Error in Zmatrix_to_Cartesian: reference atom out of range for atom: " +
             zmat_bad_link.Labels[3]},
        {"S->F without crystal information", s_f, sph, false,
         "Error in Spherical_to_Fractional: Intermediate procedure fail (II)!"},
        {"S->F flag set before", s_f, placed_sph, true,
         "Error in Spherical_to_Fractional: Intermediate procedure fail (I)!"},
        {"Z->S flag set before", z_s, zmat, true,
         "Error in Zmatrix_to_Spherical: Intermediate procedure fail (I)!"},
        {"F->S placed, flag set before", f_s, frac3, true,
         "Error in Fractional_to_Spherical: Intermediate procedure fail (I)!"},
        // Two atoms without crystal information give no frame to orient on.
        {"F->S two loose atoms", f_s, loose2, false,
         "Error in Fractional_to_Spherical: Intermediate procedure fail (I)!"},
        {"F->Z placed, flag set before", f_z, frac3, true,
         "Error in Fractional_to_Zmatrix: Intermediate procedure fail (I)!"},
        {"F->Z two atoms", f_z, frac2, false,
         "Error in Fractional_to_Zmatrix: Intermediate procedure fail (II)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool with_out : {true, false}) {
            Molecule mol = c.mol;
            Molecule out = molecule_of({1, 2, 3}, 'C');
            Clear_Molecule_Error();
            if (c.flag_before) Set_Molecule_Error(earlier);
            c.run(mol, with_out ? &out : nullptr);
            EXPECT_TRUE(Molecule_Error());
            EXPECT_EQ(Molecule_Error_Text(), c.message);
            EXPECT_EQ(mol, c.mol);
            if (with_out) EXPECT_EQ(out, Molecule{});
        }
    }
    Clear_Molecule_Error();
}

TEST(MoleculeChains, FlagSetBeforeTheCall) {
    const Crystal_Cell cell = cell_of({10, 10, 10}, {90, 90, 90});
    const std::string earlier = "Error in Earlier: left set";
    // Conversions that do not read the flag convert and leave it as it was.
    Molecule zmat = molecule_of({0, 0, 0, 1.5, 0, 0, 1.2, 109.5, 0}, 'Z');
    Set_Molecule_Error(earlier);
    Zmatrix_to_Fractional(zmat, cell);
    EXPECT_EQ(zmat.Coordinates_Type, "F");
    // Atom 1 is at the Z-matrix origin, so it lands on the Centre
    // (0.25, 0.5, 0.75): Centre + Orth_Cr_cel (Rot 0).
    EXPECT_EQ(zmat.Coords[0], (Vec3<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(Molecule_Error_Text(), earlier);

    Molecule cart = molecule_of({0, 0, 2, 1, 0, 0}, 'C');
    Cartesian_to_Spherical(cart);
    EXPECT_EQ(cart.Coordinates_Type, "S");
    EXPECT_EQ(Molecule_Error_Text(), earlier);

    // Without crystal information the orientation on atoms 1, 2, 3 clears the
    // flag, and the conversions go on as with it clear.
    Molecule loose = molecule_of({0.1, 0.1, 0.1, 0.25, 0.1, 0.1, 0.1, 0.22, 0.1}, 'F', false);
    Molecule sph, zm;
    Fractional_to_Spherical(loose, cell, &sph);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(sph.Coordinates_Type, "S");
    Set_Molecule_Error(earlier);
    Fractional_to_Zmatrix(loose, cell, &zm);
    EXPECT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(zm.Coordinates_Type, "Z");
    Clear_Molecule_Error();
}

// ---------------------------------------------------------------------------
// Values

TEST(MoleculeChains, CartesianToSphericalHandValues) {
    // r = |x|, Theta = acos(z / r), Phi = atan2(y, x), by hand:
    // origin -> 0; (0, 0, +-2) -> (2, 0 or 180, 0) on the axis; the four axis
    // directions in the xy plane -> Theta 90, Phi 0, 90, 180, -90;
    // (-1, -1, 0) -> (sqrt 2, 90, -135); (1e-4, 1e-4, 1): r and z / r round
    // to 1 in single precision, so Theta = 0 and Phi = 0 (not 45).
    // clang-format off
    const std::vector<double> xyz = {
        0, 0, 0,      0, 0, 2,      0, 0, -2,
        1, 0, 0,      0, 1, 0,      -1, 0, 0,     0, -1, 0,
        -1, -1, 0,    1e-4, 1e-4, 1};
    const std::vector<double> want = {
        0, 0, 0,      2, 0, 0,      2, 180, 0,
        1, 90, 0,     1, 90, 90,    1, 90, 180,   1, 90, -90,
        1.4142135, 90, -135,        1, 0, 0};
    // clang-format on
    const Molecule mol = molecule_of(xyz, 'C');
    Molecule in = mol, out;
    Clear_Molecule_Error();
    Cartesian_to_Spherical(in, &out);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(in, mol);
    expect_coords(out, want, 2e-5);
    // Everything but the triples and the letter is the input's.
    Molecule rest = out;
    rest.Coords = mol.Coords;
    rest.Coordinates_Type = "C";
    EXPECT_EQ(rest, mol);
}

TEST(MoleculeChains, ZmatrixToSphericalAboutAtomOne) {
    // Atom 2 at 1.5 on +x -> (1.5, 90, 0); atom 3 bonded to atom 1 at 1.2,
    // 109.5 from atom 2, in the xy plane (y > 0) -> (1.2, 90, 109.5); atom 4
    // bonded to atom 1 (N1 = 1) at 1.1, so r = 1.1.
    Molecule zmat = molecule_of({0, 0, 0, 1.5, 0, 0, 1.2, 109.5, 0, 1.1, 100, 60}, 'Z');
    zmat.Conn[2] = {1, 2, 0};
    zmat.Conn[3] = {1, 2, 3};
    Clear_Molecule_Error();
    Zmatrix_to_Spherical(zmat);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(zmat.Coordinates_Type, "S");
    expect_coords(zmat,
                  {0, 0, 0, 1.5, 90, 0, 1.2, 90, 109.5, zmat.Coords[3][0], zmat.Coords[3][1],
                   zmat.Coords[3][2]},
                  2e-5);
    EXPECT_NEAR(zmat.Coords[3][0], 1.1, 2e-6);
    // One and two atoms convert: (0, 0, 0) and (d, 90, 0).
    for (const int n : {1, 2}) {
        Molecule small = molecule_of(
            n == 1 ? std::vector<double>{5, 6, 7} : std::vector<double>{5, 6, 7, 0.96, 0, 0}, 'Z');
        Zmatrix_to_Spherical(small);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        expect_coords(
            small,
            n == 1 ? std::vector<double>{0, 0, 0} : std::vector<double>{0, 0, 0, 0.96, 90, 0},
            1e-6);
    }
}

TEST(MoleculeChains, RoundTripsAgainstNumpy) {
    for (const Oracle_Case& c : oracle_cases()) {
        SCOPED_TRACE(std::to_string(c.cart.N_Atoms) + " atoms");
        const std::size_t n = static_cast<std::size_t>(c.cart.N_Atoms);
        Clear_Molecule_Error();
        // Cartesian -> spherical -> Cartesian gives the input back: its
        // coordinates and numpy's distances between them.
        Molecule m = c.cart;
        Cartesian_to_Spherical(m);
        for (std::size_t i = 0; i < n; ++i) {
            const double r = std::hypot(c.xyz[3 * i], c.xyz[3 * i + 1], c.xyz[3 * i + 2]);
            EXPECT_NEAR(m.Coords[i][0], r, 2e-6) << "atom " << i + 1;
        }
        Spherical_to_Cartesian(m);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        Molecule back = m;
        back.Coords = c.cart.Coords;
        EXPECT_EQ(back, c.cart);
        expect_coords(m, c.xyz, 1e-5);
        const std::vector<double> d = distances(m);
        for (std::size_t k = 0; k < d.size(); ++k) EXPECT_NEAR(d[k], c.dist[k], 2e-5) << k;

        // numpy's fractional atoms -> spherical in the molecule's own frame
        // -> Cartesian: the atoms numpy started from.
        Molecule s = c.frac;
        Fractional_to_Spherical(s, c.cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(s.Coordinates_Type, "S");
        // The matrix the first step built from the angles comes with it.
        Mat3<float> e;
        Set_Euler_Matrix(c.frac.Angles_Type, c.frac.Angles[0], c.frac.Angles[1], c.frac.Angles[2],
                         e);
        EXPECT_FALSE(c.frac.Matrix_Set);
        EXPECT_TRUE(s.Matrix_Set);
        EXPECT_EQ(s.Rot_Matrix, e);
        Spherical_to_Cartesian(s);
        expect_coords(s, c.xyz, 3e-5);

        // Without crystal information the frame is that of atoms 1, 2, 3:
        // atom 1 at the origin, and numpy's distances.
        Molecule loose = c.frac;
        loose.Placed = false;
        Fractional_to_Spherical(loose, c.cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_EQ(loose.Coords[0], (Vec3<float>{0, 0, 0}));
        for (std::size_t i = 1; i < n; ++i)
            EXPECT_NEAR(loose.Coords[i][0], fixture_distance(c.dist, n, 0, i), 3e-5) << i + 1;
        Spherical_to_Cartesian(loose);
        const std::vector<double> dl = distances(loose);
        for (std::size_t k = 0; k < dl.size(); ++k) EXPECT_NEAR(dl[k], c.dist[k], 3e-5) << k;

        // Fractional -> Z-matrix: each bond length is numpy's distance to the
        // atom N1 (atoms found by label: the search may renumber them); and
        // back into fractional coordinates, numpy's fractional atoms.
        Molecule z = c.frac;
        Fractional_to_Zmatrix(z, c.cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        EXPECT_TRUE(z.Connect_Set);
        auto original = [&](std::size_t slot) {
            return static_cast<std::size_t>(std::stoi(z.Labels[slot].substr(1)) - 1);
        };
        for (std::size_t i = 1; i < n; ++i) {
            const std::size_t n1 = static_cast<std::size_t>(z.Conn[i][0] - 1);
            EXPECT_NEAR(z.Coords[i][0], fixture_distance(c.dist, n, original(i), original(n1)),
                        3e-5)
                << i + 1;
        }
        Zmatrix_to_Fractional(z, c.cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                EXPECT_NEAR(z.Coords[i][k], c.frac.Coords[original(i)][k], 1e-5)
                    << i + 1 << " " << k;
    }
    Clear_Molecule_Error();
}

TEST(MoleculeChains, LinkedIntoConvertMolecule) {
    // Each route of the table runs the conversion itself: the atom list holds
    // the coordinates of the direct call.
    const Crystal_Cell cell = cell_of({5.1f, 6.3f, 7.7f}, {78.4f, 85.2f, 69.9f});
    const Molecule cart = molecule_of({0, 0, 0, 1.5, 0, 0, -0.4, 1.1, 0, 0.3, 0.2, 1.3}, 'C');
    Molecule frac, sph, zmat;
    Clear_Molecule_Error();
    Molecule c = cart;
    Cartesian_to_Fractional(c, cell, &frac);
    Cartesian_to_Spherical(c, &sph);
    Cartesian_to_Zmatrix(c, &zmat, &cell);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    struct Route {
        const Molecule* mol;
        const char* to;
        Chain direct;
    };
    const std::vector<Route> routes = {
        {&cart, "S", [](Molecule& m, Molecule* o) { Cartesian_to_Spherical(m, o); }},
        {&zmat, "S", [](Molecule& m, Molecule* o) { Zmatrix_to_Spherical(m, o); }},
        {&zmat, "F", [&](Molecule& m, Molecule* o) { Zmatrix_to_Fractional(m, cell, o); }},
        {&sph, "F", [&](Molecule& m, Molecule* o) { Spherical_to_Fractional(m, cell, o); }},
        {&frac, "S", [&](Molecule& m, Molecule* o) { Fractional_to_Spherical(m, cell, o); }},
        {&frac, "Z", [&](Molecule& m, Molecule* o) { Fractional_to_Zmatrix(m, cell, o); }},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.mol->Coordinates_Type + " -> " + r.to);
        Molecule in = *r.mol, want;
        r.direct(in, &want);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        Atom_List list;
        Convert_Molecule(*r.mol, list, r.to, &cell);
        ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
        ASSERT_EQ(list.Num_Atoms, want.N_Atoms);
        for (std::size_t i = 0; i < want.Coords.size(); ++i) {
            EXPECT_EQ(list.Atoms[i].Coords, want.Coords[i]) << i + 1;
            EXPECT_EQ(list.Atoms[i].Label, want.Labels[i]) << i + 1;
        }
    }
    Clear_Molecule_Error();
}

TEST(MoleculeChains, MethaneBlockThroughTheCrystalKeepsItsShape) {
    // A methane Z-matrix written as a user writes it (C-H 1.09 A, every
    // H-C-H the tetrahedral acos(-1/3) = 109.47122 degrees, torsions +-120),
    // read, placed in a monoclinic cell, converted to fractional coordinates
    // and back. Distances and angles are measured from the fractional
    // coordinates with the metric of a = 7, b = 8, c = 9, beta = 100 worked
    // by hand in double precision, not through the cell record.
    const std::vector<std::string> lines = {
        "MOLEX 5 methane Z",
        "  0.30 0.40 0.20   25.0 40.0 -70.0   E  XXX",
        "  0 0 0 0 0 0",
        "C1 C  0    0        0      0 0 0",
        "H2 H  1.09 0        0      1 0 0",
        "H3 H  1.09 109.4712 0      1 2 0",
        "H4 H  1.09 109.4712 120    1 2 3",
        "H5 H  1.09 109.4712 -120   1 2 3"};
    Molecule mol;
    int line = 1;
    Read_Molecule_Lines(lines, line, static_cast<int>(lines.size()), mol);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    ASSERT_EQ(mol.N_Atoms, 5);
    const Crystal_Cell cell = cell_of({7.0f, 8.0f, 9.0f}, {90.0f, 100.0f, 90.0f});
    Molecule frac;
    Zmatrix_to_Fractional(mol, cell, &frac);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    ASSERT_EQ(frac.Coordinates_Type, "F");

    const double cb = std::cos(100.0 * M_PI / 180.0);
    const double g[3][3] = {{49.0, 0.0, 7.0 * 9.0 * cb}, {0.0, 64.0, 0.0}, {7.0 * 9.0 * cb, 0.0, 81.0}};
    auto dot = [&](int i, int j) {  // (x_i - x_C) . G . (x_j - x_C)
        double s = 0.0;
        for (int p = 0; p < 3; ++p)
            for (int q = 0; q < 3; ++q)
                s += (frac.Coords[i][p] - frac.Coords[0][p]) * g[p][q] * (frac.Coords[j][q] - frac.Coords[0][q]);
        return s;
    };
    // The carbon atom sits on the centre of the molecule.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(frac.Coords[0][k], mol.Centre[k], 1e-6) << k;
    const double tetrahedral = std::acos(-1.0 / 3.0) * 180.0 / M_PI;
    for (int i = 1; i < 5; ++i) {
        EXPECT_NEAR(std::sqrt(dot(i, i)), 1.09, 2e-5) << "C-H " << i + 1;
        for (int j = i + 1; j < 5; ++j)
            EXPECT_NEAR(std::acos(dot(i, j) / std::sqrt(dot(i, i) * dot(j, j))) * 180.0 / M_PI,
                        tetrahedral, 5e-3)
                << "H" << i + 1 << "-C-H" << j + 1;
    }

    // Back to a Z-matrix with the connectivity the block gave.
    Molecule back;
    Fractional_to_Zmatrix(frac, cell, &back);
    ASSERT_FALSE(Molecule_Error()) << Molecule_Error_Text();
    EXPECT_EQ(back.Conn, mol.Conn);
    for (int i = 1; i < 5; ++i) EXPECT_NEAR(back.Coords[i][0], 1.09f, 2e-5f) << i + 1;
    for (int i = 2; i < 5; ++i) EXPECT_NEAR(back.Coords[i][1], 109.4712f, 5e-3f) << i + 1;
    EXPECT_NEAR(back.Coords[3][2], 120.0f, 5e-3f);
    EXPECT_NEAR(back.Coords[4][2], -120.0f, 5e-3f);
    Clear_Molecule_Error();
}

}  // namespace
}  // namespace kestrel::crystal
