// SPDX-License-Identifier: GPL-3.0-or-later
// Spherical to Cartesian and spherical to Z-matrix conversions of molecules.
#include "kestrel/crystal/molecule_spherical.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/geometry.hpp"

#include "fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kestrel::crystal {
namespace {

const std::string kind_message =
    "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates";
const std::string count_message = "Error in Spherical_to_Cartesian: No atoms are defined";

// A molecule of the given triples with every other field set away from its
// reset value, so that a lost or moved field shows in a record comparison.
Molecule spherical_molecule(const std::vector<Vec3<float>>& triples, char kind = 'S') {
    Molecule m;
    const int n = static_cast<int>(triples.size());
    Reset_Molecule(m, n);
    m.Name = "probe" + std::string(75, ' ');
    m.Placed = true;
    m.Matrix_Set = true;
    m.Connect_Set = true;
    m.Angles_Type = "P";
    m.Coordinates_Type = std::string(1, kind);
    m.TLS_Type = "TL ";
    m.Centre = {0.1f, 0.2f, 0.3f};
    m.Angles = {10.f, 20.f, 30.f};
    m.T_Tensor[2] = 0.05f;
    m.S_Tensor(1, 2) = 0.25f;
    m.Rot_Matrix(0, 0) = m.Rot_Matrix(1, 1) = m.Rot_Matrix(2, 2) = 1.0f;
    for (int a = 0; a < n; ++a) {
        const auto i = static_cast<std::size_t>(a);
        const std::string label = "A" + std::to_string(a + 1);
        m.Labels[i] = label + std::string(20 - label.size(), ' ');
        m.Species[i] = "O2- ";
        m.Atom_Z[i] = 8;
        m.Coords[i] = triples[i];
        m.Coords_Codes[i] = {1.0f + a, 2.0f + a, 3.0f + a};
        m.Coords_Pars[i] = {10 + a, 20 + a, 30 + a};
        m.Biso[i] = 0.5f + a;
        m.Occ[i] = 1.0f;
        m.Conn[i] = {a, a > 1 ? a - 1 : 0, 0};
    }
    return m;
}

// Cartesian to spherical as the module's other half defines it: r, theta =
// acos(z / r) (quotient clamped), phi = atan2(y, x), phi = 0 within 1e-5 rad
// of either pole, (0, 0, 0) for r = 0. Evaluated in double so that only the
// forward conversion's rounding is measured.
Vec3<double> to_spherical(const Vec3<float>& c) {
    const double x = c[0], y = c[1], z = c[2];
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r == 0.0) return {0.0, 0.0, 0.0};
    const double t = std::acos(std::clamp(z / r, -1.0, 1.0));
    const double p = (t < 1e-5 || std::abs(t - M_PI) < 1e-5) ? 0.0 : std::atan2(y, x);
    return {r, t * 180.0 / M_PI, p * 180.0 / M_PI};
}

// The same point as (d, t, p) with d >= 0, t in [0, 180], p in (-180, 180]:
// t' = t mod 360 > 180 -> (360 - t', p + 180); d < 0 -> (-d, 180 - t, p + 180).
Vec3<double> canonical(Vec3<double> s) {
    double t = std::fmod(s[1], 360.0);
    if (t < 0) t += 360.0;
    double p = s[2];
    if (t > 180.0) {
        t = 360.0 - t;
        p += 180.0;
    }
    if (s[0] < 0) {
        s[0] = -s[0];
        t = 180.0 - t;
        p += 180.0;
    }
    p = std::remainder(p, 360.0);
    return {s[0], t, p};
}

TEST(MoleculeSpherical, CartesianAgreesWithNumpyAndRoundTrips) {
    const auto records = testing::read_fixture("molecule_spherical_cartesian.txt", "mol");
    ASSERT_EQ(records.size(), 4u);
    for (std::size_t r = 0; r < records.size(); ++r) {
        const auto& rec = records[r];
        const int n = static_cast<int>(rec.at("mol")[0]);
        const std::vector<double>& sph = rec.at("sph");
        const std::vector<double>& cart = rec.at("cart");
        std::vector<Vec3<float>> triples;
        for (int a = 0; a < n; ++a)
            triples.push_back({static_cast<float>(sph[3 * a]), static_cast<float>(sph[3 * a + 1]),
                               static_cast<float>(sph[3 * a + 2])});
        Molecule m = spherical_molecule(triples);
        Clear_Molecule_Error();
        Spherical_to_Cartesian(m);
        ASSERT_FALSE(Molecule_Error()) << "molecule " << r << ": " << Molecule_Error_Text();
        EXPECT_EQ(m.Coordinates_Type, "C");
        for (int a = 0; a < n; ++a) {
            const auto i = static_cast<std::size_t>(a);
            // numpy's x, y, z (fixture, double precision); single precision
            // sines and products leave a few 1e-7 of the distance.
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(m.Coords[i][k], cart[3 * a + k], 1e-6 * (1.0 + std::abs(sph[3 * a])))
                    << "molecule " << r << " atom " << a + 1 << " axis " << k;
            // Back to spherical: the input point, in its canonical form
            // (angles are undefined at the origin, phi on the z axis).
            const Vec3<double> back = to_spherical(m.Coords[i]);
            const Vec3<double> want = canonical({sph[3 * a], sph[3 * a + 1], sph[3 * a + 2]});
            EXPECT_NEAR(back[0], want[0], 2e-6 * (1.0 + want[0]))
                << "molecule " << r << " atom " << a + 1;
            if (want[0] == 0.0) continue;
            // Theta within 179.9 of the pole: d(theta) = d(z) / (r sin theta),
            // 1e-7 / 1.7e-3 rad = 3.4e-3 degrees at worst in this table.
            EXPECT_NEAR(back[1], want[1], 5e-3) << "molecule " << r << " atom " << a + 1;
            if (want[1] < 1e-3 || want[1] > 180.0 - 1e-3) continue;
            EXPECT_NEAR(std::remainder(back[2] - want[2], 360.0), 0.0, 5e-3)
                << "molecule " << r << " atom " << a + 1;
        }
        // Interatomic distances from the single precision result against
        // numpy's from its own Cartesian coordinates.
        const std::vector<double>& dist = rec.at("dist");
        for (std::size_t k = 0; k + 2 < dist.size(); k += 3) {
            const auto i = static_cast<std::size_t>(dist[k]) - 1;
            const auto j = static_cast<std::size_t>(dist[k + 1]) - 1;
            EXPECT_NEAR(Distance_Cart_Spher(m.Coords[i], m.Coords[j]), dist[k + 2],
                        2e-6 * (1.0 + dist[k + 2]))
                << "molecule " << r << " atoms " << i + 1 << "-" << j + 1;
            // The same distance straight from the spherical input.
            EXPECT_NEAR(Distance_Cart_Spher(triples[i], triples[j], "S"), dist[k + 2],
                        2e-6 * (1.0 + dist[k + 2]));
        }
    }
}

TEST(MoleculeSpherical, SpecialPoints) {
    struct Case {
        Vec3<float> s;
        Vec3<float> c;
    };
    const float cos90 = core::Cosd_sp(90.0f);
    const std::vector<Case> cases = {
        // distance 0: the origin whatever the angles (every product has d = 0)
        {{0.0f, 37.0f, 211.0f}, {0.0f, 0.0f, 0.0f}},
        // Theta 0: sin 0 = 0 and cos 0 = 1 exactly, (0, 0, d)
        {{2.5f, 0.0f, 75.0f}, {0.0f, 0.0f, 2.5f}},
        // Theta 90, Phi 0: sin 90 = 1 and sin 0 = 0 exactly; z = cos(pi/2 in
        // double) = 6.123e-17, rounded to single, times d
        {{3.0f, 90.0f, 0.0f}, {3.0f, 0.0f, cos90 * 3.0f}},
        // Theta 180: cos(pi) = -1 exactly, sin(pi) = 1.22e-16 in single
        {{1.5f, 180.0f, 0.0f}, {core::Sind_sp(180.0f) * 1.5f, 0.0f, -1.5f}},
    };
    for (const Case& c : cases) {
        Molecule m = spherical_molecule({c.s});
        Clear_Molecule_Error();
        Spherical_to_Cartesian(m);
        ASSERT_FALSE(Molecule_Error());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(m.Coords[0][k], c.c[k]) << c.s[0] << " " << c.s[1] << " axis " << k;
    }
    // The single precision cosine of 90 degrees is about 6.1e-17, not 0.
    EXPECT_NEAR(cos90, 6.123234e-17f, 1e-22f);
    EXPECT_NE(cos90, 0.0f);
    // A negative distance gives the point reflected through the origin, with
    // no error: each product changes only its sign.
    Molecule m = spherical_molecule({{1.2f, 71.0f, 123.0f}, {-1.2f, 71.0f, 123.0f}});
    Clear_Molecule_Error();
    Spherical_to_Cartesian(m);
    EXPECT_FALSE(Molecule_Error());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.Coords[1][k], -m.Coords[0][k]);
}

TEST(MoleculeSpherical, OutputMoleculeLeavesInputAndCarriesEveryOtherField) {
    const Molecule input = spherical_molecule({{1.0f, 90.0f, 90.0f}, {2.0f, 60.0f, 30.0f}});
    Molecule m = input;
    Molecule out = spherical_molecule({{9.f, 9.f, 9.f}}, 'C');
    // A flag already set stays set, with its text; it is not read.
    Set_Molecule_Error("earlier failure");
    Spherical_to_Cartesian(m, &out);
    EXPECT_TRUE(Molecule_Error());
    EXPECT_EQ(Molecule_Error_Text(), "earlier failure");
    EXPECT_EQ(m, input);
    // The result is the input with Cartesian coordinates and letter "C";
    // codes stay by position (the code beside Theta stands beside y).
    Molecule expected = input;
    expected.Coordinates_Type = "C";
    for (std::size_t i = 0; i < 2; ++i) {
        const Vec3<float>& s = input.Coords[i];
        expected.Coords[i] = {(core::Sind_sp(s[1]) * core::Cosd_sp(s[2])) * s[0],
                              (core::Sind_sp(s[1]) * core::Sind_sp(s[2])) * s[0],
                              core::Cosd_sp(s[1]) * s[0]};
    }
    EXPECT_EQ(out, expected);
    // (1, 90, 90): x = cos 90 (6e-17), y = 1, z = 6e-17
    EXPECT_NEAR(out.Coords[0][0], 0.0f, 1e-16f);
    EXPECT_EQ(out.Coords[0][1], 1.0f);
    EXPECT_EQ(out.Coords_Codes[0][1], 2.0f);
    EXPECT_EQ(out.Coords_Pars[0][1], 20);
    Clear_Molecule_Error();
}

TEST(MoleculeSpherical, RefusesOtherKindsAndEmptyMolecules) {
    // The kind is checked exactly and first: "s" and the other kinds are
    // refused, also when the molecule has no atoms.
    for (const char kind : {'C', 'Z', 'F', 's'}) {
        for (const bool with_atoms : {true, false}) {
            Molecule m = with_atoms ? spherical_molecule({{1.f, 2.f, 3.f}}, kind) : Molecule{};
            if (!with_atoms) {
                Reset_Molecule(m);
                m.Coordinates_Type = std::string(1, kind);
            }
            const Molecule before = m;
            Molecule out = spherical_molecule({{1.f, 2.f, 3.f}, {4.f, 5.f, 6.f}});
            Clear_Molecule_Error();
            Spherical_to_Cartesian(m, &out);
            EXPECT_TRUE(Molecule_Error()) << kind;
            EXPECT_EQ(Molecule_Error_Text(), kind_message) << kind;
            EXPECT_EQ(m, before) << kind;
            EXPECT_EQ(out, Molecule{}) << kind;  // emptied: no atoms, NUL texts
        }
    }
    // "S" without atoms: the count message; in place, nothing changes.
    Molecule m;
    Reset_Molecule(m);
    m.Coordinates_Type = "S";
    const Molecule before = m;
    Clear_Molecule_Error();
    Spherical_to_Cartesian(m);
    EXPECT_EQ(Molecule_Error_Text(), count_message);
    EXPECT_EQ(m, before);
    Clear_Molecule_Error();
}

TEST(MoleculeSpherical, ZMatrixChainChecksAndFailedSteps) {
    const std::string z_kind =
        "Error in Spherical_to_ZMatrix: the input molecule is not in Spherical coordinates";
    const std::string z_count = "Error in Spherical_to_ZMatrix: No atoms are defined";
    const std::string fail_1 = "Error in Spherical_to_Zmatrix: Intermediate procedure fail (I)!";
    const std::string fail_2 = "Error in Spherical_to_Zmatrix: Intermediate procedure fail (II)!";
    struct Case {
        const char* what;
        Molecule input;
        bool error_before;
        const std::string* message;
    };
    Molecule no_atoms;
    Reset_Molecule(no_atoms);
    no_atoms.Coordinates_Type = "S";
    std::vector<Case> cases = {
        // no shortcut for a molecule that is already Cartesian or a Z-matrix
        {"C", spherical_molecule({{1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}}, 'C'), false,
         &z_kind},
        {"Z", spherical_molecule({{1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}, {1.f, 2.f, 3.f}}, 'Z'), false,
         &z_kind},
        {"no atoms", no_atoms, false, &z_count},
        // step (I) passes its own checks; only a flag set on entry fails it
        {"flag on entry",
         spherical_molecule({{0.f, 0.f, 0.f}, {1.f, 90.f, 0.f}, {1.f, 90.f, 90.f}}), true, &fail_1},
        // a Z-matrix needs three atoms: two fail in step (II)
        {"two atoms", spherical_molecule({{0.f, 0.f, 0.f}, {1.f, 90.f, 0.f}}), false, &fail_2},
    };
    for (Case& c : cases) {
        for (const bool with_out : {true, false}) {
            Molecule m = c.input;
            Molecule out = spherical_molecule({{5.f, 5.f, 5.f}});
            Clear_Molecule_Error();
            if (c.error_before) Set_Molecule_Error("earlier failure");
            Spherical_to_ZMatrix(m, with_out ? &out : nullptr);
            EXPECT_TRUE(Molecule_Error()) << c.what;
            EXPECT_EQ(Molecule_Error_Text(), *c.message) << c.what;
            // The input is unchanged even when step (I) converted the work copy.
            EXPECT_EQ(m, c.input) << c.what;
            if (with_out) EXPECT_EQ(out, Molecule{}) << c.what;
        }
    }
    Clear_Molecule_Error();
}

}  // namespace
}  // namespace kestrel::crystal
