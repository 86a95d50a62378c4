// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/harmonics.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kc = kestrel::core;

namespace {

constexpr double pi = 3.141592653589793;

using Vec = std::array<float, 3>;

Vec unit_vector(double theta, double phi) {
    return {static_cast<float>(std::sin(theta) * std::cos(phi)),
            static_cast<float>(std::sin(theta) * std::sin(phi)),
            static_cast<float>(std::cos(theta))};
}

// Gauss-Legendre nodes and weights on [-1, 1] by Newton's method on P_n.
void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
    x.assign(n, 0.0);
    w.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        double z = std::cos(pi * (i + 0.75) / (n + 0.5));
        double dp = 1;
        for (int it = 0; it < 100; ++it) {
            double p0 = 1, p1 = z;
            for (int k = 2; k <= n; ++k) {
                const double p2 = ((2.0 * k - 1) * z * p1 - (k - 1.0) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = n * (z * p1 - p0) / (z * z - 1);
            const double dz = p1 / dp;
            z -= dz;
            if (std::fabs(dz) < 1e-15) break;
        }
        x[i] = z;
        w[i] = 2 / ((1 - z * z) * dp * dp);
    }
}

// A product rule over the sphere: Gauss-Legendre in cos(theta) times a uniform
// rule in phi; exact for harmonics up to degree 2 n_theta - 1 in theta and
// below n_phi in phi.
struct Sphere_Rule {
    std::vector<Vec> u;
    std::vector<double> w;
    Sphere_Rule(int n_theta, int n_phi) {
        std::vector<double> x, wx;
        gauss_legendre(n_theta, x, wx);
        for (int i = 0; i < n_theta; ++i)
            for (int k = 0; k < n_phi; ++k) {
                u.push_back(unit_vector(std::acos(x[i]), 2 * pi * (k + 0.5) / n_phi));
                w.push_back(wx[i] * 2 * pi / n_phi);
            }
    }
};

struct Lmp {
    int l, m, p;
};

std::vector<Lmp> harmonics_up_to(int lmax) {
    std::vector<Lmp> v;
    for (int l = 0; l <= lmax; ++l)
        for (int m = 0; m <= l; ++m) {
            v.push_back({l, m, 1});
            if (m > 0) v.push_back({l, m, -1});
        }
    return v;
}

std::string name(const Lmp& f) {
    return "y(" + std::to_string(f.l) + "," + std::to_string(f.m) + (f.p > 0 ? ",+)" : ",-)");
}

}  // namespace

// ---------------------------------------------------------------------------
// Legendre functions

TEST(HarmonicsLegendre, MatchesScipyLpmvOverEveryRow) {
    // tools/harmonics_reference.py: scipy.special.lpmv(m, l, x), l <= 20.
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/harmonics/legendre.txt");
    ASSERT_TRUE(in) << "missing harmonics/legendre.txt";
    struct Row {
        int l, m;
        double x, v;
    };
    std::vector<Row> rows;
    std::map<std::pair<int, int>, double> scale;  // largest |P_l^m| over the rows
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Row r;
        ASSERT_TRUE(s >> r.l >> r.m >> r.x >> r.v) << line;
        rows.push_back(r);
        double& sc = scale[{r.l, r.m}];
        sc = std::max(sc, std::fabs(r.v));
    }
    ASSERT_EQ(rows.size(), 231u * 10u);
    for (const Row& r : rows) {
        const double got = kc::Legendre_Plm(r.l, r.m, static_cast<float>(r.x));
        // Single-precision recurrence: a few ulps per step, relative to the
        // function's size.
        const double tol = 2e-6 * (1 + r.l) * scale[{r.l, r.m}];
        EXPECT_NEAR(got, r.v, tol)
            << "P_" << r.l << "^" << r.m << "(" << r.x << ")";
    }
}

TEST(HarmonicsLegendre, OutOfRangeGivesZero) {
    EXPECT_EQ(kc::Legendre_Plm(2, 3, 0.5f), 0.0f);
    EXPECT_EQ(kc::Legendre_Plm(2, -1, 0.5f), 0.0f);
    EXPECT_EQ(kc::Legendre_Plm(2, 1, 1.5f), 0.0f);
    EXPECT_EQ(kc::Legendre_Plm(-3, 0, 0.5f), 0.0f);
    EXPECT_EQ(kc::Legendre_Plm(4, 2, std::nanf("")), 0.0f);
    // P_1^1(0) = -sqrt(1 - 0) with the (-1)^m phase.
    EXPECT_EQ(kc::Legendre_Plm(1, 1, 0.0f), -1.0f);
    // Huge orders end (overflowing to a non-finite value), without looping on.
    EXPECT_FALSE(std::isfinite(kc::Legendre_Plm(2147483647, 2147483646, 0.5f)));
}

// ---------------------------------------------------------------------------
// Real spherical harmonics

TEST(HarmonicsSpherical, OrthonormalOnTheSphereUpToDegreeTen) {
    // Products of degree <= 20: exact with 16 nodes in cos(theta), 32 in phi.
    const Sphere_Rule rule(16, 32);
    const std::vector<Lmp> fs = harmonics_up_to(10);
    ASSERT_EQ(fs.size(), 121u);
    std::vector<std::vector<double>> val(fs.size());
    for (std::size_t a = 0; a < fs.size(); ++a)
        for (const Vec& u : rule.u)
            val[a].push_back(kc::Spherical_Harmonic_Vector(fs[a].l, fs[a].m, fs[a].p, u));
    for (std::size_t a = 0; a < fs.size(); ++a)
        for (std::size_t b = a; b < fs.size(); ++b) {
            double g = 0;
            for (std::size_t q = 0; q < rule.w.size(); ++q) g += rule.w[q] * val[a][q] * val[b][q];
            EXPECT_NEAR(g, a == b ? 1.0 : 0.0, 2e-5) << name(fs[a]) << " . " << name(fs[b]);
        }
}

TEST(HarmonicsSpherical, CartesianClosedFormsFixSignsAndPhases) {
    // Standard real harmonics with the (-1)^m phase, from P_1^1 = -sqrt(1-x^2),
    // P_2^1 = -3x sqrt(1-x^2), P_2^2 = 3(1-x^2), P_3^2 = 15x(1-x^2) and N:
    // y(1,1,+) = -sqrt(3/4pi) x, y(2,1,+) = -sqrt(15/4pi) xz,
    // y(2,2,-) = sqrt(15/4pi) xy, y(2,2,+) = sqrt(15/16pi)(x^2-y^2),
    // y(3,2,-) = sqrt(105/4pi) xyz, y(2,0,+) = sqrt(5/16pi)(3z^2-1).
    struct Case {
        Lmp f;
        double (*value)(double, double, double);
    } const cases[] = {
        {{1, 1, 1}, [](double x, double, double) { return -std::sqrt(3 / (4 * pi)) * x; }},
        {{1, 1, -1}, [](double, double y, double) { return -std::sqrt(3 / (4 * pi)) * y; }},
        {{1, 0, 1}, [](double, double, double z) { return std::sqrt(3 / (4 * pi)) * z; }},
        {{2, 0, 1},
         [](double, double, double z) { return std::sqrt(5 / (16 * pi)) * (3 * z * z - 1); }},
        {{2, 1, 1}, [](double x, double, double z) { return -std::sqrt(15 / (4 * pi)) * x * z; }},
        {{2, 2, -1}, [](double x, double y, double) { return std::sqrt(15 / (4 * pi)) * x * y; }},
        {{2, 2, 1},
         [](double x, double y, double) { return std::sqrt(15 / (16 * pi)) * (x * x - y * y); }},
        {{3, 2, -1},
         [](double x, double y, double z) { return std::sqrt(105 / (4 * pi)) * x * y * z; }},
    };
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> uz(-1, 1), uphi(-pi, pi);
    for (const Case& c : cases) {
        SCOPED_TRACE(name(c.f));
        for (int k = 0; k < 20; ++k) {
            const double theta = std::acos(uz(gen)), phi = uphi(gen);
            const Vec u = unit_vector(theta, phi);
            const double want = c.value(u[0], u[1], u[2]);
            EXPECT_NEAR(kc::Spherical_Harmonic_Vector(c.f.l, c.f.m, c.f.p, u), want, 1e-6);
            // The same function from the angles in degrees.
            EXPECT_NEAR(kc::Spherical_Harmonic_Angles(c.f.l, c.f.m, c.f.p,
                                                      static_cast<float>(theta * 180 / pi),
                                                      static_cast<float>(phi * 180 / pi)),
                        want, 2e-6);
            // A vector of any length gives the function of its direction.
            const Vec scaled = {u[0] * 3.5f, u[1] * 3.5f, u[2] * 3.5f};
            EXPECT_NEAR(kc::Spherical_Harmonic_Vector(c.f.l, c.f.m, c.f.p, scaled), want, 1e-6);
        }
    }
}

TEST(HarmonicsSpherical, AnglesAndVectorAgreeUpToDegreeTwenty) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> uz(-1, 1), uphi(0, 2 * pi);
    for (const Lmp& f : harmonics_up_to(20)) {
        for (int k = 0; k < 4; ++k) {
            const double theta = std::acos(uz(gen)), phi = uphi(gen);
            const float td = static_cast<float>(theta * 180 / pi);
            const float pd = static_cast<float>(phi * 180 / pi);
            const Vec u = unit_vector(td * pi / 180, pd * pi / 180);
            const float a = kc::Spherical_Harmonic_Angles(f.l, f.m, f.p, td, pd);
            const float v = kc::Spherical_Harmonic_Vector(f.l, f.m, f.p, u);
            // y(20, 20) needs (l-m)!/(l+m)! of about 1e-48: it must not vanish.
            EXPECT_NEAR(a, v, 2e-4) << name(f) << " at theta " << td << ", phi " << pd;
        }
    }
    // y(20, 20, +) on the equator at phi = 0: P_20^20(0) = 39!!, N^2 =
    // 41/(2pi 40!) and 40! = 2^20 20! 39!!, so N 39!! = sqrt(41 39!! /
    // (2pi 2^20 20!)), about 0.904.
    double dfact = 1, fact20 = 1;
    for (int k = 1; k <= 39; k += 2) dfact *= k;
    for (int k = 1; k <= 20; ++k) fact20 *= k;
    const double y2020 = std::sqrt(41 * dfact / (2 * pi * std::pow(2.0, 20) * fact20));
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(20, 20, 1, {1, 0, 0}), y2020, 1e-6 * y2020 + 1e-6);
}

TEST(HarmonicsSpherical, VectorEdgeCases) {
    // y(0, 0) of the vector form, whatever the parity or the vector.
    EXPECT_FLOAT_EQ(kc::Spherical_Harmonic_Vector(0, 0, -1, {0, 0, 0}), 0.28209478f);
    EXPECT_FLOAT_EQ(kc::Spherical_Harmonic_Vector(0, 0, 1, {5, -2, 1}), 0.28209478f);
    // The angle form keeps the sine form with m = 0 at zero.
    EXPECT_EQ(kc::Spherical_Harmonic_Angles(0, 0, -1, 30, 40), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Angles(3, 0, -1, 30, 40), 0.0f);
    // On the z axis: phi = 0, P_1^1(1) = 0; y(1,0,+) = sqrt(3/(4pi)).
    EXPECT_EQ(kc::Spherical_Harmonic_Vector(1, 1, 1, {0, 0, 2}), 0.0f);
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(1, 0, 1, {0, 0, 2}), 0.48860252, 1e-7);
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(1, 0, 1, {0, 0, -2}), -0.48860252, 1e-7);
    // |u|^2 = 1.00001 is within 2e-5 of 1: u is used as it is, so
    // y(1,0,+) = sqrt(3/4pi) * 0.8 sqrt(1.00001) and not sqrt(3/4pi) * 0.8.
    const float k = std::sqrt(1.00001f);
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(1, 0, 1, {0.6f * k, 0, 0.8f * k}),
                0.48860252 * 0.8 * std::sqrt(1.00001), 3e-8);
    // The same vector along z reaches just past the pole; it still counts as z.
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(1, 0, 1, {0, 0, k}), 0.48860252, 1e-7);
    // |u|^2 = 1e-6: no direction.
    EXPECT_EQ(kc::Spherical_Harmonic_Vector(1, 0, 1, {0, 0, 1e-3f}), 0.0f);
    // Components whose squares overflow single precision still give a direction.
    EXPECT_NEAR(kc::Spherical_Harmonic_Vector(1, 0, 1, {0, 3e30f, 3e30f}),
                0.48860252 / std::sqrt(2.0), 1e-7);
    // Orders outside 0..l.
    EXPECT_EQ(kc::Spherical_Harmonic_Vector(2, 3, 1, {0, 0, 1}), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Vector(2, -1, 1, {1, 0, 0}), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Vector(-1, 0, 1, {1, 0, 0}), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Angles(-2, 0, 1, 10, 10), 0.0f);
}

// ---------------------------------------------------------------------------
// Cubic harmonics

namespace {

using IMat = std::array<int, 9>;  // rows as written

IMat mul(const IMat& a, const IMat& b) {
    IMat c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) c[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return c;
}

// The group generated by the given operations, by closure.
std::vector<IMat> closure(const std::vector<IMat>& gens) {
    std::set<IMat> g = {IMat{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    for (bool grew = true; grew;) {
        grew = false;
        for (const IMat& a : std::vector<IMat>(g.begin(), g.end()))
            for (const IMat& b : gens)
                if (g.insert(mul(a, b)).second) grew = true;
    }
    return {g.begin(), g.end()};
}

Vec apply(const IMat& r, const Vec& u) {
    Vec v{};
    for (int i = 0; i < 3; ++i)
        v[i] = static_cast<float>(r[3 * i] * u[0] + r[3 * i + 1] * u[1] + r[3 * i + 2] * u[2]);
    return v;
}

const IMat three_111 = {0, 0, 1, 1, 0, 0, 0, 1, 0};
const IMat two_z = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
const IMat four_z = {0, -1, 0, 1, 0, 0, 0, 0, 1};
const IMat minus_four_z = {0, 1, 0, -1, 0, 0, 0, 0, -1};
const IMat inversion = {-1, 0, 0, 0, -1, 0, 0, 0, -1};

struct Group_Case {
    const char* symbol;
    std::vector<IMat> gens;
    std::size_t order;
};

const std::vector<Group_Case>& cubic_groups() {
    static const std::vector<Group_Case> g = {
        {"23", {three_111, two_z}, 12},
        {"m3", {three_111, two_z, inversion}, 24},
        {"432", {three_111, four_z}, 24},
        {"-43m", {three_111, minus_four_z}, 24},
        {"m3m", {three_111, four_z, inversion}, 48},
    };
    return g;
}

std::vector<Vec> random_directions(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> uz(-1, 1), uphi(0, 2 * pi);
    std::vector<Vec> v;
    for (int k = 0; k < n; ++k) v.push_back(unit_vector(std::acos(uz(gen)), uphi(gen)));
    return v;
}

}  // namespace

TEST(HarmonicsCubic, RowsAreNormalisedAndDistinct) {
    std::set<std::pair<int, int>> seen;
    for (const kc::Cubic_Harmonic_Row& row : kc::cubic_harmonic_rows) {
        SCOPED_TRACE("K(" + std::to_string(row.l) + "," + std::to_string(row.j) + ")");
        double sum = 0;
        for (int t = 0; t < row.n_terms; ++t) sum += double(row.terms[t].c) * row.terms[t].c;
        EXPECT_NEAR(sum, 1.0, 1e-6);
        EXPECT_TRUE(seen.insert({row.l, row.j}).second);
        EXPECT_EQ(kc::find_cubic_harmonic(row.l, row.j == 0 ? 1 : row.j), &row);
    }
    // Unit norm of the function itself: degree 40 needs 21+ nodes in
    // cos(theta) and more than 40 in phi.
    const Sphere_Rule rule(24, 48);
    for (const kc::Cubic_Harmonic_Row& row : kc::cubic_harmonic_rows) {
        double norm2 = 0;
        for (std::size_t q = 0; q < rule.u.size(); ++q) {
            const double k = kc::Cubic_Harmonic_Unit_Vec(row.l, row.j == 0 ? 1 : row.j, rule.u[q]);
            norm2 += rule.w[q] * k * k;
        }
        EXPECT_NEAR(norm2, 1.0, 2e-5) << "K(" << row.l << "," << row.j << ")";
    }
}

TEST(HarmonicsCubic, InvariantExactlyUnderTheGroupsThatAllowThem) {
    // Every K with l <= 10 is invariant under a cubic group exactly when the
    // group's list allows it; those above 10 are invariant under all of them
    // (m3m being the largest). Invariance checked over the whole group, built
    // from its generators, at random directions.
    const std::vector<Vec> dirs = random_directions(12, 3);
    for (const Group_Case& g : cubic_groups()) {
        SCOPED_TRACE(g.symbol);
        const std::vector<IMat> ops = closure(g.gens);
        ASSERT_EQ(ops.size(), g.order);
        int lj_buf[2 * 11];
        kc::MatView<int> lj(lj_buf, 2, 11);
        int count = -1;
        kc::pikout_lj_cubic(g.symbol, lj, count);
        ASSERT_FALSE(kc::Harmonics_Error_Flag());
        std::set<std::pair<int, int>> allowed;
        for (int k = 0; k < count; ++k) allowed.insert({lj(0, k), lj(1, k)});
        ASSERT_EQ(allowed.size(), static_cast<std::size_t>(count));
        for (const kc::Cubic_Harmonic_Row& row : kc::cubic_harmonic_rows) {
            const int j = row.j == 0 ? 1 : row.j;
            double worst = 0;
            for (const IMat& r : ops)
                for (const Vec& u : dirs)
                    worst = std::max(worst, double(std::fabs(kc::Cubic_Harmonic_Unit_Vec(row.l, j, apply(r, u)) -
                                                             kc::Cubic_Harmonic_Unit_Vec(row.l, j, u))));
            const bool expect = row.l > 10 || allowed.count({row.l, j}) == 1;
            if (expect)
                EXPECT_LT(worst, 1e-5) << "K(" << row.l << "," << j << ") should be invariant";
            else
                EXPECT_GT(worst, 1e-2) << "K(" << row.l << "," << j << ") should not be invariant";
        }
    }
}

TEST(HarmonicsCubic, SelectionAndTheAngleForm) {
    const std::vector<Vec> dirs = random_directions(6, 5);
    for (const Vec& u : dirs) {
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(5, 1, u), 0.0f);
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(22, 1, u), 0.0f);
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(-4, 1, u), 0.0f);
        // Any j other than 1 selects the second function; single rows ignore j.
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(6, 2, u), kc::Cubic_Harmonic_Unit_Vec(6, 7, u));
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(6, -3, u), kc::Cubic_Harmonic_Unit_Vec(6, 2, u));
        EXPECT_NE(kc::Cubic_Harmonic_Unit_Vec(6, 1, u), kc::Cubic_Harmonic_Unit_Vec(6, 2, u));
        EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(3, 5, u), kc::Cubic_Harmonic_Unit_Vec(3, 1, u));
        // K(3) = y(3,2,-) = sqrt(105/4pi) xyz.
        EXPECT_NEAR(kc::Cubic_Harmonic_Unit_Vec(3, 1, u),
                    std::sqrt(105 / (4 * pi)) * u[0] * u[1] * u[2], 1e-6);
        const double theta = std::acos(u[2]) * 180 / pi, phi = std::atan2(u[1], u[0]) * 180 / pi;
        for (const kc::Cubic_Harmonic_Row& row : kc::cubic_harmonic_rows) {
            const int j = row.j == 0 ? 1 : row.j;
            const float a = kc::Cubic_Harmonic_Angles(row.l, j, float(theta), float(phi));
            if (row.l <= 10)
                EXPECT_NEAR(a, kc::Cubic_Harmonic_Unit_Vec(row.l, j, u), 2e-5)
                    << "K(" << row.l << "," << j << ")";
            else
                EXPECT_EQ(a, 0.0f) << "K(" << row.l << "," << j << ")";
        }
    }
    // K(0) comes from the vector form's y(0, 0): even the zero vector gives it.
    EXPECT_FLOAT_EQ(kc::Cubic_Harmonic_Unit_Vec(0, 1, {0, 0, 0}), 0.28209478f);
    EXPECT_EQ(kc::Cubic_Harmonic_Unit_Vec(4, 1, {0, 0, 0}), 0.0f);
}

// ---------------------------------------------------------------------------
// Density-normalised harmonics

TEST(HarmonicsDensity, TableHoldsTheKnownValuesAndZerosElsewhere) {
    // The listed eight-digit values agree with the exact ones to about 1e-6.
    struct Case {
        int l, m, p;
        double d;
    } const cases[] = {{0, 0, 1, 0.28209481},  {1, 0, 1, 0.65147001},  {2, 0, 1, 0.65552908},
                       {2, 2, 1, 0.68646848},  {3, 2, -1, 0.69189525}, {10, 0, 1, 0.65590489},
                       {10, 10, -1, 0.88188988}};
    const Vec u = {0.31f, -0.52f, 0.79f};
    for (const Case& c : cases) {
        SCOPED_TRACE(name({c.l, c.m, c.p}));
        EXPECT_NEAR(kc::density_normalisation_table[c.p > 0 ? 0 : 1][c.m][c.l], c.d, 1e-6 * c.d);
        const double y = kc::Spherical_Harmonic_Vector(c.l, c.m, c.p, u);
        EXPECT_NEAR(kc::Spherical_Harmonic_Density(c.l, c.m, c.p, u), c.d * y, 2e-6 * std::fabs(c.d * y));
    }
    // Exact forms: D(0,0,+) = 1/sqrt(4pi) and D(1,0,+) = 1/sqrt(3pi/4), the
    // integral of |cos theta| over the sphere being 2pi.
    EXPECT_NEAR(kc::density_normalisation_table[0][0][0], 1 / std::sqrt(4 * pi), 1e-12);
    EXPECT_NEAR(kc::density_normalisation_table[0][0][1], 1 / std::sqrt(3 * pi / 4), 1e-12);
    int nonzero = 0;
    for (int form = 0; form < 2; ++form)
        for (int m = 0; m <= 10; ++m)
            for (int l = 0; l <= 10; ++l) {
                const bool exists = m <= l && (form == 0 || m > 0);
                const double d = kc::density_normalisation_table[form][m][l];
                EXPECT_EQ(d > 0, exists) << "form " << form << " m " << m << " l " << l;
                if (!exists) EXPECT_EQ(d, 0.0) << "form " << form << " m " << m << " l " << l;
                nonzero += d > 0;
            }
    EXPECT_EQ(nonzero, 121);
}

TEST(HarmonicsDensity, EachFunctionIntegratesInAbsoluteValueToTwo) {
    // y = N P(cos theta) trig(m phi) separates: the integral of |D y| is
    // B(m) times the integral over theta of |D y(theta, phi0)| sin(theta), with
    // trig(m phi0) = 1 (phi0 = 0 for cos, 90/m degrees for sin) and
    // B = 2pi for m = 0, 4 for m > 0. Composite 4-point Gauss rule in theta.
    std::vector<double> x, w;
    gauss_legendre(4, x, w);
    const int panels = 1500;
    const double h = pi / panels;
    for (const Lmp& f : harmonics_up_to(10)) {
        const double phi0 = f.p > 0 ? 0.0 : pi / (2 * f.m);
        double sum = 0;
        for (int i = 0; i < panels; ++i)
            for (int q = 0; q < 4; ++q) {
                const double theta = h * (i + 0.5 + 0.5 * x[q]);
                sum += 0.5 * h * w[q] * std::sin(theta) *
                       std::fabs(kc::Spherical_Harmonic_Density(f.l, f.m, f.p, unit_vector(theta, phi0)));
            }
        const double total = sum * (f.m == 0 ? 2 * pi : 4.0);
        EXPECT_NEAR(total, f.l == 0 ? 1.0 : 2.0, 1e-5) << name(f);
    }
}

TEST(HarmonicsDensity, EdgeCases) {
    // D(1,0,+) y(1,0,+) on the z axis: sqrt(3/4pi) / (pi sqrt(3/4pi)) = 1/pi.
    EXPECT_NEAR(kc::Spherical_Harmonic_Density(1, 0, 1, {0, 0, 1}), 1 / pi, 1e-7);
    const Vec u = {0.6f, 0.0f, 0.8f};
    EXPECT_EQ(kc::Spherical_Harmonic_Density(11, 0, 1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(11, 11, 1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(4, 5, 1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(4, -1, 1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(-1, 0, 1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(0, 0, -1, u), 0.0f);
    EXPECT_EQ(kc::Spherical_Harmonic_Density(4, 0, -1, u), 0.0f);
}

// ---------------------------------------------------------------------------
// Allowed cubic harmonics of the point groups

namespace {

class HarmonicsPikout : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("kestrel_harm_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        kc::unit_close(unit);
        std::filesystem::remove_all(dir_);
    }
    std::vector<std::string> report(const std::string& group) {
        const std::string path = (dir_ / (group + ".txt")).string();
        EXPECT_EQ(kc::unit_open(unit, path, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
        int buf[2 * 11];
        int count = 0;
        kc::pikout_lj_cubic(group, kc::MatView<int>(buf, 2, 11), count, unit);
        kc::unit_close(unit);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static constexpr int unit = 47;
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(HarmonicsPikout, ReportsEveryGroup) {
    struct Case {
        const char* group;
        std::vector<std::string> lines;
    } const cases[] = {
        {"23",
         {" => Allowed cubic harmonics for point group < T, 23 >", " => Eleven coefficients",
          "  (  0  1)  (  3  1)  (  4  1)  (  6  1)  (  6  2)  (  7  1)  (  8  1)  (  9  1)"
          "  (  9  2)  ( 10  1)  ( 10  2)"}},
        {"m3",
         {" => Allowed cubic harmonics for point group < Th, m3 >", " => Seven coefficients",
          "  (  0  1)  (  4  1)  (  6  1)  (  6  2)  (  8  1)  ( 10  1)  ( 10  2)"}},
        {"432",
         {" => Allowed cubic harmonics for point group < O, 432 >", " => Six coefficients",
          "  (  0  1)  (  4  1)  (  6  1)  (  8  1)  (  9  2)  ( 10  1)"}},
        {"-43m",
         {" => Allowed cubic harmonics for point group < Td, -43m >", " => Eight coefficients",
          "  (  0  1)  (  3  1)  (  4  1)  (  6  1)  (  7  1)  (  8  1)  (  9  1)  ( 10  1)"}},
        {"m3m",
         {" => Allowed cubic harmonics for point group < Oh, m3m >", " => Five coefficients",
          "  (  0  1)  (  4  1)  (  6  1)  (  8  1)  ( 10  1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(report(c.group), c.lines);
        EXPECT_FALSE(kc::Harmonics_Error_Flag());
    }
    // Blank-padded equality: trailing blanks match, leading ones do not.
    int buf[2 * 11];
    int count = 0;
    kc::pikout_lj_cubic("m3m   ", kc::MatView<int>(buf, 2, 11), count);
    EXPECT_EQ(count, 5);
    EXPECT_FALSE(kc::Harmonics_Error_Flag());
}

TEST_F(HarmonicsPikout, WrongGroupLeavesTheOutputsAlone) {
    for (const char* bad : {"m-3m", " m3m", "", "4/m -3 2/m", "23\x01"}) {
        SCOPED_TRACE(bad);
        int buf[2 * 11];
        std::fill(std::begin(buf), std::end(buf), -7);
        int count = 99;
        kc::pikout_lj_cubic(bad, kc::MatView<int>(buf, 2, 11), count);
        EXPECT_TRUE(kc::Harmonics_Error_Flag());
        EXPECT_EQ(kc::Harmonics_Error_Message(),
                  " Wrong cubic point group passed to subroutine: pikout_lj_cubic ");
        EXPECT_EQ(count, 99);
        EXPECT_TRUE(std::all_of(std::begin(buf), std::end(buf), [](int v) { return v == -7; }));
    }
    // A later good call clears the pair; so does Clear_Harmonics_Error.
    int buf[2 * 11];
    int count = 0;
    kc::pikout_lj_cubic("432", kc::MatView<int>(buf, 2, 11), count);
    EXPECT_FALSE(kc::Harmonics_Error_Flag());
    EXPECT_EQ(kc::Harmonics_Error_Message(), "");
    kc::pikout_lj_cubic("x", kc::MatView<int>(buf, 2, 11), count);
    kc::Clear_Harmonics_Error();
    EXPECT_FALSE(kc::Harmonics_Error_Flag());
    EXPECT_EQ(kc::Harmonics_Error_Message(), "");
}

TEST_F(HarmonicsPikout, ShortArrayKeepsThePairsThatFit) {
    // A 2 x 3 section of a 2 x 11 array: the columns beyond stay untouched.
    int buf[2 * 11];
    std::fill(std::begin(buf), std::end(buf), -7);
    int count = 0;
    kc::pikout_lj_cubic("23", kc::MatView<int>(buf, 2, 3), count);
    EXPECT_TRUE(kc::Harmonics_Error_Flag());
    EXPECT_EQ(kc::Harmonics_Error_Message(), " Dimension of LJ exceeded in pikout_lj_cubic ");
    EXPECT_EQ(count, 3);
    const int want[] = {0, 1, 3, 1, 4, 1};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(buf[k], want[k]) << k;
    EXPECT_TRUE(std::all_of(buf + 6, std::end(buf), [](int v) { return v == -7; }));
    // One row only: no room at all.
    kc::pikout_lj_cubic("m3m", kc::MatView<int>(buf, 1, 11), count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(kc::Harmonics_Error_Flag());
}
