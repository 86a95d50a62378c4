// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints in the normal equations: the symmetry numbers' rotations,
// distances and angles against cctbx (tests/data/restraints_reference.txt,
// made by tools/engine/restraints_reference.py), the gradient of half the
// squared distance against central differences, the angle's gradient terms
// as the normal equations define them, and the terms each kind of restraint
// adds to the matrix and vector, worked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/restraints.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

using F3 = std::array<float, 3>;
using F6 = std::array<float, 6>;

// The fields of a reference line between "|" separators, as numbers.
std::vector<std::vector<double>> fields(const std::string& rest) {
    std::vector<std::vector<double>> out;
    std::stringstream ss(rest);
    for (std::string part; std::getline(ss, part, '|');) {
        std::stringstream ps(part);
        out.emplace_back();
        for (double v; ps >> v;) out.back().push_back(v);
    }
    return out;
}
F3 f3(const std::vector<double>& v, std::size_t at = 0) {
    return {float(v[at]), float(v[at + 1]), float(v[at + 2])};
}
F6 f6(const std::vector<double>& v) {
    return {float(v[0]), float(v[1]), float(v[2]), float(v[3]), float(v[4]), float(v[5])};
}

struct Reference {
    std::vector<std::vector<int>> rot;                 // by k - 1
    std::vector<std::vector<std::vector<double>>> dist, angle;
};
const Reference& reference() {
    static const Reference r = [] {
        Reference r;
        std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/restraints_reference.txt");
        for (std::string line; std::getline(in, line);) {
            std::stringstream ss(line);
            std::string tag;
            ss >> tag;
            std::string rest;
            std::getline(ss, rest);
            if (tag == "ROT") {
                std::stringstream rs(rest);
                int k = 0;
                rs >> k;
                std::vector<int> m(9);
                for (int& v : m) rs >> v;
                r.rot.push_back(m);
            } else if (tag == "DIST") {
                r.dist.push_back(fields(rest));
            } else if (tag == "ANGLE") {
                r.angle.push_back(fields(rest));
            }
        }
        return r;
    }();
    return r;
}

TEST(CycleRestraints, SymmetryNumbersNameTheTableRotationsWithTheirSign) {
    const Reference& ref = reference();
    ASSERT_EQ(ref.rot.size(), 36u);
    std::array<std::array<int, 3>, 3> r{};
    for (int k = 1; k <= 36; ++k) {
        for (int s : {1, -1}) {
            ASSERT_TRUE(Restraint_Rotation(s * k, r)) << s * k;
            for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i / 3][i % 3], s * ref.rot[k - 1][i]) << s * k << " " << i;
        }
        const auto& m = ref.rot[k - 1];
        const int det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                        m[2] * (m[3] * m[7] - m[4] * m[6]);
        EXPECT_EQ(det, 1) << k;
    }
    // 37..48: the improper hexagonal operations of the set-up listing, -R(k - 12).
    ASSERT_TRUE(Restraint_Rotation(40, r));
    for (int i = 0; i < 9; ++i) EXPECT_EQ(r[i / 3][i % 3], -ref.rot[27][i]);
    for (int bad : {0, 49, -37, 1000, -1000}) EXPECT_FALSE(Restraint_Rotation(bad, r)) << bad;
}

TEST(CycleRestraints, DistancesAgreeWithCctbxAndTheirGradientsWithDifferences) {
    const Reference& ref = reference();
    ASSERT_EQ(ref.dist.size(), 8u);
    for (const auto& c : ref.dist) {
        const F6 cell = f6(c[0]);
        const F3 x1 = f3(c[1]), x2 = f3(c[2]), t = f3(c[4]);
        const int it = int(c[3][0]);
        const Distance_Geometry g = Restraint_Distance(x1, x2, it, t, cell);
        ASSERT_TRUE(g.valid);
        EXPECT_NEAR(g.d, c[5][0], 2e-6 * c[5][0]) << it;
        // d^2/2 is quadratic in the positions, so a central difference with a
        // large step is exact up to rounding.
        const float h = 0.01f;
        for (int m = 0; m < 3; ++m) {
            F3 a = x1, b = x1;
            a[m] += h;
            b[m] -= h;
            const double da = Restraint_Distance(a, x2, it, t, cell).d, db = Restraint_Distance(b, x2, it, t, cell).d;
            const double step1 = double(a[m]) - double(b[m]);
            EXPECT_NEAR(g.g1[m], (da * da - db * db) / 2.0 / step1, 1e-4 * (1.0 + std::fabs(g.g1[m]))) << it << " " << m;
            F3 p = x2, q = x2;
            p[m] += h;
            q[m] -= h;
            const double dp = Restraint_Distance(x1, p, it, t, cell).d, dq = Restraint_Distance(x1, q, it, t, cell).d;
            const double step2 = double(p[m]) - double(q[m]);
            EXPECT_NEAR(g.g2[m], (dp * dp - dq * dq) / 2.0 / step2, 1e-4 * (1.0 + std::fabs(g.g2[m]))) << it << " " << m;
        }
    }
}

TEST(CycleRestraints, AnglesAgreeWithCctbxAndTheirTermsWithTheStatedFormula) {
    const Reference& ref = reference();
    ASSERT_EQ(ref.angle.size(), 4u);
    for (const auto& c : ref.angle) {
        const F6 cell = f6(c[0]);
        const std::array<int, 2> its{int(c[4][0]), int(c[4][1])};
        const F6 t{float(c[5][0]), float(c[5][1]), float(c[5][2]), float(c[6][0]), float(c[6][1]), float(c[6][2])};
        const Angle_Geometry g = Restraint_Angle(f3(c[1]), f3(c[2]), f3(c[3]), its, t, cell);
        ASSERT_TRUE(g.valid && g.derivatives);
        EXPECT_NEAR(g.angle, c[7][0], 2e-4) << its[0];
        for (int a = 0; a < 3; ++a)
            for (int m = 0; m < 3; ++m) {
                const double want = c[8 + a][m];
                EXPECT_NEAR(g.g[a][m], want, 2e-5 * (1.0 + std::fabs(want))) << its[0] << " atom " << a << " " << m;
            }
    }
}

// A job of one phase in a cubic cell of edge 10 with the given atoms (positions,
// parameter numbers of slots 1..3 from first_param, multiplier 1).
struct Restraint_Job {
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 5, 12);
    Normal_Equations ne;
    explicit Restraint_Job(float edge = 10.0f, int npar = 9) {
        job->state.r.run.Nph = 1;
        job->state.r.phase_pattern[0][0].Cell_Parameters = {edge, edge, edge, 90.0f, 90.0f, 90.0f};
        job->state.r.run.Refined_Parameter_Count = npar;
        ne.reset(npar);
    }
    Atom_Entry& atom(int a) { return job->state.r.atoms[static_cast<std::size_t>(a - 1)]; }
    void add_atom(F3 x, int first_param, float mult = 1.0f) {
        Phase_Control& pc = job->state.r.phase[0];
        Atom_Entry& a = atom(++pc.Nat);
        for (int m = 0; m < 3; ++m) {
            a.Atom_Value[m] = x[m];
            a.Atom_Number[m] = first_param > 0 ? first_param + m : 0;
            a.Atom_Code[m] = first_param > 0 ? mult : 0.0f;
        }
    }
    Soft_Constraints& soft() { return job->state.r.atom_tables.Soft[0]; }
    void distance(int a1, int a2, int it, F3 t, float dobs, float sigma) {
        Distance_Constraint d;
        d.Atom1 = a1, d.Atom2 = a2, d.Symmetry_Operator = it, d.Translation = t, d.Distance = dobs, d.Sigma = sigma;
        soft().Distances.push_back(d);
        job->state.r.phase[0].Dis = static_cast<int>(soft().Distances.size());
    }
    void angle(std::array<int, 3> atoms, float target, float sigma) {
        Angle_Constraint a;
        a.Atoms = atoms, a.Symmetry_Operators = {1, 1}, a.Angle = target, a.Sigma = sigma;
        soft().Angles.push_back(a);
        job->state.kept.phase[0].Ang = static_cast<int>(soft().Angles.size());
    }
    double rjac(int p, int q) const { return ne.RJAC[static_cast<std::size_t>((p - 1) * ne.Npar + (q - 1))]; }
    double vx(int p) const { return ne.VX[static_cast<std::size_t>(p - 1)]; }
    const Phase_Restraint_Values& values() const { return job->state.r.cycle.Restraints.Phase[0]; }
    bool untouched() const {
        for (double v : ne.RJAC)
            if (v != 0.0) return false;
        for (double v : ne.VX)
            if (v != 0.0) return false;
        return true;
    }
};

TEST(CycleRestraints, DistanceTermsAreWorkedByHand) {
    // Atom 1 at (0.1, 0, 0) refined as 1..3 with multiplier 0.5, atom 2 at the
    // origin fixed; cubic edge 10: E = (1, 0, 0), d = 1, g1 = a G(E) = (10, 0, 0).
    // Dobs 1.1, sigma 0.1, c = 2: w = 200, r = 0.1. VX(1) = w r mu g / d = 100,
    // RJAC(1,1) = w (mu g)^2 / d^2 = 5000; Q = w r^2 = 2, RMS = 0.1.
    Restraint_Job f;
    f.add_atom({0.1f, 0.0f, 0.0f}, 1, 0.5f);
    f.add_atom({0.0f, 0.0f, 0.0f}, 0);
    f.distance(1, 2, 1, {0, 0, 0}, 1.1f, 0.1f);
    Distance_Angle_Restraints(*f.job, f.ne, 2.0f);
    EXPECT_NEAR(f.vx(1), 100.0, 1e-3);
    EXPECT_NEAR(f.rjac(1, 1), 5000.0, 1e-2);
    for (int p = 2; p <= 9; ++p) EXPECT_NEAR(f.vx(p), 0.0, 1e-9) << p;  // cos(90) in single precision
    EXPECT_EQ(f.values().N[Distance_Kind], 1);
    EXPECT_NEAR(f.values().Q[Distance_Kind], 2.0, 1e-4);
    EXPECT_NEAR(f.values().RMS[Distance_Kind], 0.1, 1e-6);
    EXPECT_NEAR(f.values().Dcalc[0], 1.0, 1e-6);
}

TEST(CycleRestraints, AnAtomAndItsOwnImageAddBothBlocksToItsParameters) {
    // x = (0.3, 0.2, 0.1), edge 4, ITnum -1, t = (1, 0, 0): x' = (0.7, -0.2, -0.1),
    // E = 4 (-0.4, 0.4, 0.2), d = 2.4, g1 = 4 E = (-6.4, 6.4, 3.2) and
    // g2 = -(-1) R^T g1 = g1. Dobs 2.5, sigma 1, c 1: w = 1, r = 0.1; each block
    // adds w r g / d to VX and g g^T / d^2 to the matrix, so both add twice.
    Restraint_Job f(4.0f, 3);
    f.add_atom({0.3f, 0.2f, 0.1f}, 1);
    f.distance(1, 1, -1, {1, 0, 0}, 2.5f, 1.0f);
    Distance_Angle_Restraints(*f.job, f.ne, 1.0f);
    const double g[3] = {-6.4, 6.4, 3.2}, d = 2.4, r = 0.1;
    for (int m = 1; m <= 3; ++m) {
        EXPECT_NEAR(f.vx(m), 2.0 * r * g[m - 1] / d, 1e-5) << m;
        for (int l = m; l <= 3; ++l) EXPECT_NEAR(f.rjac(m, l), 2.0 * g[m - 1] * g[l - 1] / (d * d), 1e-4) << m << l;
    }
    // The upper triangle only.
    EXPECT_EQ(f.rjac(2, 1), 0.0);
    EXPECT_NEAR(f.values().Dcalc[0], 2.4, 1e-6);
}

TEST(CycleRestraints, SkippedAndFixedDistancesAreCountedAsStated) {
    struct Case {
        const char* what;
        int atom1, first_param;
        F3 x2;
        float sigma;
        int n;             // restraints counted
        bool terms;        // the matrix and vector change
        const char* warning;  // expected screen line (empty: none)
    };
    const Case cases[] = {
        {"fixed atoms", 1, 0, {0.0f, 0.0f, 0.0f}, 0.1f, 1, false, ""},
        {"refined atom", 1, 1, {0.0f, 0.0f, 0.0f}, 0.1f, 1, true, ""},
        {"unresolved atom", 0, 1, {0.0f, 0.0f, 0.0f}, 0.1f, 0, false, " => Warning distance constraint:   1 not applied!"},
        {"zero distance", 1, 1, {0.1f, 0.0f, 0.0f}, 0.1f, 1, false,
         " => Warning distance constraint:   1 of zero length: no derivatives!"},
        {"sigma zero", 1, 1, {0.0f, 0.0f, 0.0f}, 0.0f, 0, false,
         " => Warning distance constraint:   1 not applied! (sigma = 0)"},
    };
    for (const Case& c : cases) {
        Restraint_Job f;
        f.add_atom({0.1f, 0.0f, 0.0f}, c.first_param);
        f.add_atom(c.x2, 0);
        f.distance(c.atom1, 2, 1, {0, 0, 0}, 1.5f, c.sigma);
        Distance_Angle_Restraints(*f.job, f.ne, 1.0f);
        EXPECT_EQ(f.values().N[Distance_Kind], c.n) << c.what;
        EXPECT_EQ(!f.untouched(), c.terms) << c.what;
        for (double v : f.ne.RJAC) EXPECT_TRUE(std::isfinite(v)) << c.what;
        if (c.n == 0) {
            // Nothing applied: 0, not 0/0.
            EXPECT_EQ(f.values().Q[Distance_Kind], 0.0f) << c.what;
            EXPECT_EQ(f.values().RMS[Distance_Kind], 0.0f) << c.what;
        } else {
            // r = 1.5 - d, w = 1 / sigma^2.
            const double d = c.x2[0] == 0.0f ? 1.0 : 0.0, r = 1.5 - d;
            EXPECT_NEAR(f.values().Dcalc[0], d, 1e-6) << c.what;
            EXPECT_NEAR(f.values().Q[Distance_Kind], r * r / (c.sigma * c.sigma), 1e-3) << c.what;
            EXPECT_NEAR(f.values().RMS[Distance_Kind], std::fabs(r), 1e-6) << c.what;
        }
        if (*c.warning) {
            EXPECT_EQ(f.capture.lines, std::vector<std::string>{c.warning}) << c.what;
        } else {
            EXPECT_TRUE(f.capture.lines.empty()) << c.what;
        }
    }
}

TEST(CycleRestraints, AngleTermsAreWorkedByHand) {
    // Vertex at the origin, arms along a and b (edge 4): U = (1, 0, 0),
    // V = (0, 1, 0), cos = 0, f = -1, the q terms vanish: hU = -pG(V) = (0, -1, 0),
    // hV = (-1, 0, 0); scaled by 4: atom 1 (0, -4, 0), atom 3 (-4, 0, 0), the
    // vertex (4, 4, 0). Target 91 (one degree above), sigma 1, c 1: w = 1, r = 1:
    // the sum of w r^2 is w, and VX = w r mu g.
    Restraint_Job f(4.0f, 9);
    f.add_atom({0.25f, 0.0f, 0.0f}, 1);
    f.add_atom({0.0f, 0.0f, 0.0f}, 4);
    f.add_atom({0.0f, 0.25f, 0.0f}, 7);
    f.angle({1, 2, 3}, 91.0f, 1.0f);
    Distance_Angle_Restraints(*f.job, f.ne, 1.0f);
    const double want[9] = {0, -4, 0, 4, 4, 0, -4, 0, 0};
    for (int p = 1; p <= 9; ++p) EXPECT_NEAR(f.vx(p), want[p - 1], 1e-5) << p;
    EXPECT_NEAR(f.rjac(4, 5), 16.0, 1e-4);  // the vertex's x and y
    EXPECT_EQ(f.rjac(1, 4), 0.0);           // no coupling between atoms
    EXPECT_NEAR(f.values().Ang_calc[0], 90.0, 1e-5);
    EXPECT_EQ(f.values().N[Angle_Kind], 1);
    EXPECT_NEAR(f.values().Q[Angle_Kind], 1.0, 1e-6);
}

TEST(CycleRestraints, AnglesWithoutADerivativeAreCountedButAddNothing) {
    struct Case {
        const char* what;
        F3 x3;
        int n;
        float angle;
        const char* warning;
    };
    const Case cases[] = {
        {"180 degrees", {-0.25f, 0.0f, 0.0f}, 1, 180.0f, " => Warning angle constraint:   1 at 0 or 180 degrees: no derivatives!"},
        {"0 degrees", {0.5f, 0.0f, 0.0f}, 1, 0.0f, " => Warning angle constraint:   1 at 0 or 180 degrees: no derivatives!"},
        {"zero arm", {0.0f, 0.0f, 0.0f}, 0, 0.0f,
         " => Warning angle constraint:   1 not applied! (no such operator or an arm of zero length)"},
    };
    for (const Case& c : cases) {
        Restraint_Job f(4.0f, 9);
        f.add_atom({0.25f, 0.0f, 0.0f}, 1);
        f.add_atom({0.0f, 0.0f, 0.0f}, 4);
        f.add_atom(c.x3, 7);
        f.angle({1, 2, 3}, 120.0f, 1.0f);
        Distance_Angle_Restraints(*f.job, f.ne, 1.0f);
        EXPECT_TRUE(f.untouched()) << c.what;
        EXPECT_EQ(f.values().N[Angle_Kind], c.n) << c.what;
        if (c.n) EXPECT_NEAR(f.values().Ang_calc[0], c.angle, 1e-4) << c.what;
        if (!c.n) EXPECT_EQ(f.values().Q[Angle_Kind], 0.0f) << c.what;
        EXPECT_EQ(f.capture.lines, std::vector<std::string>{c.warning}) << c.what;
    }
}

TEST(CycleRestraints, MomentTermsAreWorkedByHand) {
    struct Case {
        const char* what;
        int jbt;
        F3 m;
        double vx6, r66, r67;  // expected VX(1), RJAC(1,1), RJAC(1,2)
        bool warned;
    };
    // Components (Jbt 1, cubic): M = (3, 4, 0), |M| = 5, target 4, sigma 1, c 1:
    // r = -1, g = G(M) = M: VX(1) = r g1 / |M| = -0.6, RJAC(1,1) = 9/25,
    // RJAC(1,2) = 12/25. Spherical value (Jbt -1): r = 4 - 3 = 1, VX(1) = 1,
    // RJAC(1,1) = 1. A zero moment with components: counted, no terms.
    const Case cases[] = {
        {"components", 1, {3.0f, 4.0f, 0.0f}, -0.6, 0.36, 0.48, false},
        {"components, Jbt 15", 15, {3.0f, 4.0f, 0.0f}, -0.6, 0.36, 0.48, false},
        {"moment value", -1, {3.0f, 4.0f, 0.0f}, 1.0, 1.0, 0.0, false},
        {"zero moment", 1, {0.0f, 0.0f, 0.0f}, 0.0, 0.0, 0.0, true},
    };
    for (const Case& c : cases) {
        Restraint_Job f(10.0f, 3);
        Phase_Control& pc = f.job->state.r.phase[0];
        pc.Jbt = c.jbt;
        pc.Nat = 2;
        for (int a = 1; a <= 2; ++a) {
            Atom_Entry& e = f.atom(a);
            e.Typ = a == 1 ? "MFE3" : "MNI2";
            e.N_t = 1;
            for (int s = 0; s < 3; ++s) {
                e.Atom_Value[5 + s] = c.m[s];
                e.Atom_Number[5 + s] = a == 1 ? s + 1 : 0;
                e.Atom_Code[5 + s] = 1.0f;
            }
        }
        f.soft().Moments.push_back({"MF", 4.0f, 1.0f});
        pc.Mom_Restraints = 1;
        Distance_Angle_Restraints(*f.job, f.ne, 1.0f);
        EXPECT_NEAR(f.vx(1), c.vx6, 1e-6) << c.what;
        EXPECT_NEAR(f.rjac(1, 1), c.r66, 1e-6) << c.what;
        EXPECT_NEAR(f.rjac(1, 2), c.r67, 1e-6) << c.what;
        EXPECT_EQ(f.values().N[Moment_Kind], 1) << c.what;  // only the atom of type "MF"
        EXPECT_EQ(f.capture.lines.size(), c.warned ? 1u : 0u) << c.what;
    }
}

TEST(CycleRestraints, LinearRestraintTermsAreWorkedByHand) {
    Restraint_Job f(10.0f, 3);
    Engine_Job& job = *f.job;
    job.arrays.VALX.data.assign(13, 0.0f);
    job.arrays.VALX.data[1] = 0.3f, job.arrays.VALX.data[2] = 0.5f, job.arrays.VALX.data[3] = 0.25f;
    auto& list = job.state.kept.restraints;
    // 1: 1 p2 + 2 p2 = 1.5; Vobs 2, sigma 0.5, c 3: w = 12, r = 0.5:
    //    VX(2) = (1 + 2) w r = 18, RJAC(2,2) = (1 + 2)^2 w = 108, w r^2 = 3.
    // 2: 1 p1 - 1 p3 + 5 p0 + 4 p7 (not refined) = 0.05; Vobs 0.15, sigma 0.1:
    //    w = 300, r = 0.1: VX(1) = 30, VX(3) = -30, RJAC(1,1) = RJAC(3,3) = 300,
    //    RJAC(1,3) = -300 (upper only), w r^2 = 3.
    // 3: sigma 0: its value, no terms, a warning.
    list.resize(3);
    list[0] = {"R1", 2, 2.0f, 0.5f, {1.0f, 2.0f}, {2, 2}};
    list[1] = {"R2", 4, 0.15f, 0.1f, {1.0f, -1.0f, 5.0f, 4.0f}, {1, 3, 0, 7}};
    list[2] = {"R3", 1, 1.0f, 0.0f, {1.0f}, {1}};
    job.state.r.run.NLI = 3;
    Linear_Restraints(job, f.ne, 3.0f);
    EXPECT_NEAR(f.vx(2), 18.0, 1e-4);
    EXPECT_NEAR(f.rjac(2, 2), 108.0, 1e-4);
    EXPECT_NEAR(f.vx(1), 30.0, 1e-3);
    EXPECT_NEAR(f.vx(3), -30.0, 1e-3);
    EXPECT_NEAR(f.rjac(1, 1), 300.0, 1e-3);
    EXPECT_NEAR(f.rjac(3, 3), 300.0, 1e-3);
    EXPECT_NEAR(f.rjac(1, 3), -300.0, 1e-3);
    EXPECT_EQ(f.rjac(3, 1), 0.0);
    EXPECT_EQ(f.rjac(1, 2), 0.0);
    const Restraint_Results& res = job.state.r.cycle.Restraints;
    ASSERT_EQ(res.Vcal.size(), 3u);
    EXPECT_NEAR(res.Vcal[0], 1.5, 1e-6);
    EXPECT_NEAR(res.Vcal[1], 0.05, 1e-6);
    EXPECT_NEAR(res.Vcal[2], 0.3, 1e-6);
    EXPECT_NEAR(res.Linear_Restraints_Sum, 6.0, 1e-3);
    EXPECT_EQ(f.capture.lines, std::vector<std::string>{" => Warning linear restraint:   3 not applied! (sigma = 0)"});
}

}  // namespace
