// SPDX-License-Identifier: GPL-3.0-or-later
// The engine molecule record from Cartesian coordinates to a Z-matrix: the
// connectivity rules (against scipy pdist), water, round trips of random
// chains, torsion wrapping, refusals and the error state's clearing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/engine/rigid/molecule.hpp"

namespace kestrel::engine {
namespace {

using core::Vec3;

constexpr double deg = 0.017453292519943295;

template <class Real>
Basic_Molecule_Record<Real> cartesian(const std::vector<std::string>& labels, const std::vector<Vec3<double>>& x) {
    Basic_Molecule_Record<Real> m;
    Free_Molecule(m, static_cast<int>(x.size()));
    m.Molecule_Name = "TEST";
    m.Coordinates_Type = 'C';
    m.Euler_Matrix = core::Mat3<Real>::identity();
    for (std::size_t k = 0; k < x.size(); ++k) {
        m.Atom_Label[k] = k < labels.size() ? labels[k] : "X" + std::to_string(k + 1);
        m.Coordinates[k] = {static_cast<Real>(x[k][0]), static_cast<Real>(x[k][1]), static_cast<Real>(x[k][2])};
    }
    return m;
}

crystal::Crystal_Cell cubic_cell() {
    crystal::Crystal_Cell c;
    crystal::Build_Crystal_Cell({10.0f, 10.0f, 10.0f}, {90.0f, 90.0f, 90.0f}, c, "A");
    return c;
}

double distance(const Vec3<double>& a, const Vec3<double>& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(MoleculeZmatrix, WaterGivesItsBondAndAngle) {
    // O at the origin, two H at 0.96 angstroms and 104.5 degrees apart.
    const double a = 104.5 * deg;
    auto m = cartesian<float>({"O", "H1", "H2"}, {{0, 0, 0}, {0.96, 0, 0}, {0.96 * std::cos(a), 0.96 * std::sin(a), 0}});
    Cartesian_to_Zmatrix(m, cubic_cell());
    ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
    EXPECT_EQ(m.Coordinates_Type, 'Z');
    EXPECT_TRUE(m.Connectivity_Set);
    EXPECT_NEAR(m.Coordinates[2][0], 0.96, 1e-6);
    EXPECT_NEAR(m.Coordinates[2][1], 104.5, 2e-4);
    EXPECT_EQ(m.Coordinates[2][2], 0.0f);
    EXPECT_EQ(m.Neighbour_Index[2], (std::array<int, 3>{1, 2, 0}));
    EXPECT_NEAR(m.Coordinates[1][0], 0.96, 1e-6);
    // The frame was already the Z-matrix frame: no rotation, the same origin.
    for (float v : m.Orientation) EXPECT_NEAR(v, 0.0f, 1e-3);
    for (float v : m.Centre) EXPECT_NEAR(v, 0.0f, 1e-7);
}

TEST(MoleculeZmatrix, BondRules) {
    // (labels, separation, dmin, dmax, bonded): plain "H" pairs are never
    // bonded; the bounds are inclusive.
    struct Case {
        std::string a, b;
        double d;
        float dmin, dmax;
        bool bonded;
    };
    const Case cases[] = {
        {"H", "H", 0.74, 0.6f, 3.0f, false}, {"H1", "H2", 0.74, 0.6f, 3.0f, true}, {"H", "H1", 0.74, 0.6f, 3.0f, true},
        {"C1", "C2", 0.59, 0.6f, 3.0f, false}, {"C1", "C2", 0.6, 0.6f, 3.0f, true}, {"C1", "C2", 3.0, 0.6f, 3.0f, true},
        {"C1", "C2", 3.01, 0.6f, 3.0f, false}, {"C1", "C2", 3.01, 0.6f, 3.5f, true}, {"C1", "C2", 0.8, 1.0f, 3.0f, false},
    };
    for (const Case& k : cases) {
        const auto m = cartesian<float>({k.a, k.b}, {{0, 0, 0}, {k.d, 0, 0}});
        EXPECT_EQ(Molecule_Bonds(m, k.dmin, k.dmax).size(), k.bonded ? 1u : 0u)
            << k.a << "-" << k.b << " " << k.d << " in [" << k.dmin << ", " << k.dmax << "]";
    }
}

TEST(MoleculeZmatrix, ConnectivityRules) {
    // A straight chain of five atoms 2 angstroms apart: only neighbours are
    // bonded (4 angstroms is beyond 3). Atom 5: N1 = 4, N2 = 3 (atom 4's
    // bonded atom below it), N3 = 2 (atom 3's).
    auto chain = cartesian<float>({}, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {6, 0, 0}, {8, 0, 0}});
    Connectivity(chain);
    EXPECT_FALSE(Molecule_Error_Flag());
    EXPECT_EQ(chain.Neighbour_Index[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(chain.Neighbour_Index[1], (std::array<int, 3>{1, 0, 0}));
    EXPECT_EQ(chain.Neighbour_Index[2], (std::array<int, 3>{2, 1, 0}));
    EXPECT_EQ(chain.Neighbour_Index[3], (std::array<int, 3>{3, 2, 1}));
    EXPECT_EQ(chain.Neighbour_Index[4], (std::array<int, 3>{4, 3, 2}));
    EXPECT_FALSE(chain.Connectivity_Set);

    // Atom 4 bonded to no earlier atom: N1 = 1; N2: atom 1 has no bonded
    // atom below it and atom 4 none at all, so 2 (N1 is 1); N3: the lowest
    // index other than 1 and 2, atom 3. Atom 3 (bonded to nothing before
    // it): N1 = 1, N2 = 2.
    auto lone = cartesian<float>({}, {{0, 0, 0}, {1.5, 0, 0}, {0, 5, 0}, {0, 0, 7}});
    Connectivity(lone);
    EXPECT_EQ(lone.Neighbour_Index[2], (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(lone.Neighbour_Index[3], (std::array<int, 3>{1, 2, 3}));

    // One atom: (0, 0, 0), no error; no atom: nothing changes.
    auto one = cartesian<float>({}, {{1, 2, 3}});
    one.Neighbour_Index[0] = {5, 5, 5};
    Connectivity(one);
    EXPECT_EQ(one.Neighbour_Index[0], (std::array<int, 3>{0, 0, 0}));
    EXPECT_FALSE(Molecule_Error_Flag());
    Molecule_Record none;
    Connectivity(none);
    EXPECT_FALSE(Molecule_Error_Flag());
}

TEST(MoleculeZmatrix, BondsMatchScipyPdist) {
    // tools/engine/molecule_reference.py: 16 random atoms, the pairs that
    // scipy.spatial.distance.pdist puts within [0.6, 3.0] (plain "H" pairs
    // excluded), and N1 of each atom by the nearest-bonded-earlier rule.
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/molecule/connectivity.txt");
    ASSERT_TRUE(in);
    std::vector<std::string> labels;
    std::vector<Vec3<double>> x;
    std::vector<int> n1;
    std::vector<std::pair<std::array<int, 2>, double>> pairs;
    std::string line, word;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream h(line);
        int n = 0;
        h >> word >> n;
        for (int k = 0; k < n && std::getline(in, line); ++k) {
            std::istringstream r(line);
            if (word == "atoms") {
                std::string l;
                Vec3<double> p{};
                int first = 0;
                r >> l >> p[0] >> p[1] >> p[2] >> first;
                labels.push_back(l);
                x.push_back(p);
                n1.push_back(first);
            } else {
                std::pair<std::array<int, 2>, double> p;
                r >> p.first[0] >> p.first[1] >> p.second;
                pairs.push_back(p);
            }
        }
    }
    ASSERT_EQ(x.size(), 16u);
    ASSERT_GT(pairs.size(), 10u);
    auto m = cartesian<float>(labels, x);
    const auto bonds = Molecule_Bonds(m);
    ASSERT_EQ(bonds.size(), pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_EQ(bonds[k].first, pairs[k].first) << "pair " << k;
        EXPECT_NEAR(bonds[k].second, pairs[k].second, 2e-6) << "pair " << k;
    }
    Connectivity(m);
    EXPECT_FALSE(Molecule_Error_Flag());
    for (std::size_t k = 0; k < x.size(); ++k) EXPECT_EQ(m.Neighbour_Index[k][0], n1[k]) << "atom " << k + 1;
}

// A random chain of n atoms: steps of 1.3-1.6 angstroms, no atom closer
// than 1.2 to an earlier one, no three consecutive atoms near a line.
std::vector<Vec3<double>> random_chain(std::mt19937& gen, int n) {
    std::uniform_real_distribution<double> u(-1.0, 1.0), len(1.3, 1.6);
    std::vector<Vec3<double>> x{{0.3, -0.7, 1.1}};
    while (static_cast<int>(x.size()) < n) {
        Vec3<double> v{u(gen), u(gen), u(gen)};
        const double r = distance(v, {0, 0, 0});
        if (r < 0.2 || r > 1.0) continue;
        const double l = len(gen);
        const Vec3<double> p{x.back()[0] + l * v[0] / r, x.back()[1] + l * v[1] / r, x.back()[2] + l * v[2] / r};
        bool ok = true;
        for (std::size_t k = 0; k + 1 < x.size(); ++k) ok = ok && distance(p, x[k]) > 1.2 + 0.5 * (k + 2 == x.size());
        if (ok) x.push_back(p);
    }
    return x;
}

double signed_volume(const Vec3<double>& a, const Vec3<double>& b, const Vec3<double>& c, const Vec3<double>& d) {
    const Vec3<double> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]},
        w{d[0] - a[0], d[1] - a[1], d[2] - a[2]};
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
}

TEST(MoleculeZmatrix, RoundTripOfRandomChainsKeepsDistancesAndChirality) {
    // Cartesian -> Z-matrix -> Cartesian gives the molecule in its new frame:
    // every distance is kept, and every signed volume of four atoms
    // (the handedness) too. Double precision to 1e-12, single to 2e-5.
    std::mt19937 gen(8061);
    for (int trial = 0; trial < 20; ++trial) {
        const auto x = random_chain(gen, 8);
        auto dp = cartesian<double>({}, x);
        auto sp = cartesian<float>({}, x);
        Cartesian_to_Zmatrix(dp, cubic_cell());
        ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
        Cartesian_to_Zmatrix(sp, cubic_cell());
        ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
        Molecule_Zmatrix_to_Cartesian(dp);
        Molecule_Zmatrix_to_Cartesian(sp);
        ASSERT_FALSE(Molecule_Error_Flag());
        std::vector<Vec3<double>> y, ys;
        for (const auto& p : dp.Coordinates) y.push_back(p);
        for (const auto& p : sp.Coordinates) ys.push_back({p[0], p[1], p[2]});
        for (std::size_t i = 0; i < x.size(); ++i)
            for (std::size_t j = i + 1; j < x.size(); ++j) {
                EXPECT_NEAR(distance(y[i], y[j]), distance(x[i], x[j]), 1e-12) << "trial " << trial << " " << i << "-" << j;
                EXPECT_NEAR(distance(ys[i], ys[j]), distance(x[i], x[j]), 2e-5) << "trial " << trial << " " << i << "-" << j;
            }
        for (std::size_t i = 0; i + 3 < x.size(); ++i)
            for (std::size_t l = i + 3; l < x.size(); ++l) {
                const double v0 = signed_volume(x[i], x[i + 1], x[i + 2], x[l]);
                EXPECT_NEAR(signed_volume(y[i], y[i + 1], y[i + 2], y[l]), v0, 1e-10) << "trial " << trial;
                if (std::fabs(v0) > 1e-3) {
                    EXPECT_EQ(std::signbit(signed_volume(ys[i], ys[i + 1], ys[i + 2], ys[l])), std::signbit(v0));
                }
            }
    }
}

TEST(MoleculeZmatrix, NewFrameAndCentrePlaceTheMoleculeInTheCrystal) {
    // A chain placed by its own Euler matrix and centre in a monoclinic
    // cell: after the conversion, Centre + Orth_Cr_cel . (R(Orientation) . z_k)
    // with z_k the rebuilt Z-matrix positions gives the same fractional
    // positions as before.
    std::mt19937 gen(4242);
    const auto x = random_chain(gen, 6);
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({7.1f, 8.3f, 9.7f}, {90.0f, 107.3f, 90.0f}, cell, "A");
    auto m = cartesian<float>({}, x);
    m.Euler_Matrix = crystal::Euler_Angles_Matrix(30.0f, 50.0f, -70.0f, "D");
    m.Orientation = {30.0f, 50.0f, -70.0f};
    m.Centre = {0.1f, 0.2f, 0.3f};
    auto before = m;
    Molecule_Cartesian_to_Fractional(before, cell);
    Cartesian_to_Zmatrix(m, cell);
    ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
    EXPECT_EQ(m.Euler_Matrix, crystal::Euler_Angles_Matrix(30.0f, 50.0f, -70.0f, "D"));
    Molecule_Zmatrix_to_Cartesian(m);
    m.Euler_Matrix = crystal::Euler_Angles_Matrix(m.Orientation[0], m.Orientation[1], m.Orientation[2], "D");
    Molecule_Cartesian_to_Fractional(m, cell);
    for (std::size_t k = 0; k < x.size(); ++k)
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_NEAR(m.Coordinates[k][i], before.Coordinates[k][i], 1e-5) << "atom " << k + 1;
}

TEST(MoleculeZmatrix, TorsionNearMinus180IsWrittenAs180) {
    // Atom 4 built at a torsion of -179.9995 (within 0.001 of -180) reads
    // back as 180; -179.99 stays.
    for (const double t : {-179.9995, -179.99}) {
        Molecule_Record_dp z;
        Free_Molecule(z, 4);
        z.Coordinates = {{0, 0, 0}, {1.5, 0, 0}, {1.5, 110, 0}, {1.5, 110, t}};
        z.Neighbour_Index = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 1}};
        Molecule_Zmatrix_to_Cartesian(z);
        z.Euler_Matrix = core::Mat3<double>::identity();
        z.Connectivity_Set = true;
        Cartesian_to_Zmatrix(z, cubic_cell());
        ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
        EXPECT_NEAR(z.Coordinates[3][2], t < -179.999 ? 180.0 : -179.99, 1e-9) << t;
    }
}

TEST(MoleculeZmatrix, FailuresAndTheirMessages) {
    // (a) A given connectivity whose atom 4 has N3 = 0: the message names
    // atom 4's label; the coordinates stay Cartesian.
    auto m = cartesian<float>({"C1", "C2", "C3", "Cl4"}, {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}, {3.4, 1.4, 0.5}});
    m.Connectivity_Set = true;
    m.Neighbour_Index = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 0}};
    const auto kept = m.Coordinates;
    Cartesian_to_Zmatrix(m, cubic_cell());
    EXPECT_TRUE(Molecule_Error_Flag());
    EXPECT_EQ(Molecule_Error_Message(), "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: Cl4   ");
    EXPECT_EQ(m.Coordinates_Type, 'C');
    EXPECT_EQ(m.Coordinates, kept);

    // (b) The flag is cleared on entry: the same record with its connectivity
    // found afresh converts, and reports success.
    m.Connectivity_Set = false;
    Cartesian_to_Zmatrix(m, cubic_cell());
    EXPECT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
    EXPECT_EQ(m.Coordinates_Type, 'Z');

    // (c) A reference beyond the record is refused like a zero one.
    auto far = cartesian<float>({"C1", "C2", "C3", "N4"}, {{0, 0, 0}, {1.5, 0, 0}, {2, 1.4, 0}, {3.4, 1.4, 0.5}});
    far.Connectivity_Set = true;
    far.Neighbour_Index = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 2, 12}};
    Cartesian_to_Zmatrix(far, cubic_cell());
    EXPECT_EQ(Molecule_Error_Message(), "Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: N4    ");

    // (d) A record without atoms has no atom 1 to be the new origin.
    Molecule_Record empty;
    Cartesian_to_Zmatrix(empty, cubic_cell());
    EXPECT_TRUE(Molecule_Error_Flag());
    EXPECT_EQ(Molecule_Error_Message(), "Error in Cartesian_to_Zmatrix: the molecule has no atoms");
    EXPECT_EQ(empty.Coordinates_Type, ' ');

    // (e) First atoms that give no frame.
    struct Case {
        std::vector<Vec3<double>> x;
        std::string message;
    };
    for (const Case& k : {Case{{{1, 1, 1}, {1, 1, 1}, {2, 1, 1}}, "Error in Cartesian_to_Zmatrix: atoms 1 and 2 coincide"},
                          Case{{{0, 0, 0}, {1.5, 0, 0}, {3, 0, 0}}, "Error in Cartesian_to_Zmatrix: atoms 1 to 3 are collinear"}}) {
        auto bad = cartesian<float>({}, k.x);
        Cartesian_to_Zmatrix(bad, cubic_cell());
        EXPECT_EQ(Molecule_Error_Message(), k.message);
        EXPECT_EQ(bad.Coordinates_Type, 'C');
    }
}

TEST(MoleculeZmatrix, SmallRecords) {
    // One atom: the triple (0, 0, 0), the centre moves to the atom. Two
    // atoms: atom 2 at its distance on +x, and the rebuilt molecule placed
    // by the new orientation puts atom 2 where it was.
    auto one = cartesian<float>({"O"}, {{1.0, 2.0, 3.0}});
    Cartesian_to_Zmatrix(one, cubic_cell());
    ASSERT_FALSE(Molecule_Error_Flag());
    EXPECT_EQ(one.Coordinates[0], (Vec3<float>{0, 0, 0}));
    EXPECT_NEAR(one.Centre[0], 0.1f, 1e-7);
    EXPECT_NEAR(one.Centre[2], 0.3f, 1e-7);

    for (const Vec3<double> d : {Vec3<double>{0.3, -1.1, 0.5}, Vec3<double>{0, 0, 1.2}, Vec3<double>{-1.2, 0, 0}}) {
        auto two = cartesian<float>({"C", "O"}, {{0, 0, 0}, d});
        Cartesian_to_Zmatrix(two, cubic_cell());
        ASSERT_FALSE(Molecule_Error_Flag()) << Molecule_Error_Message();
        EXPECT_NEAR(two.Coordinates[1][0], distance(d, {0, 0, 0}), 1e-6);
        Molecule_Zmatrix_to_Cartesian(two);
        const auto r = crystal::Euler_Angles_Matrix(two.Orientation[0], two.Orientation[1], two.Orientation[2], "D");
        const auto p = core::matrix_vector(r, two.Coordinates[1]);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(p[i], d[i], 2e-5);
    }
}

}  // namespace
}  // namespace kestrel::engine
