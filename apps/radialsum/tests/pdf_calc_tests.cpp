// SPDX-License-Identifier: GPL-3.0-or-later
// The pair distribution calculation: coordination numbers from the shell
// integrals, a super-cell against its unit cell, damping, the termination at
// Qmax against a direct Fourier sum, the pair histogram, the translations,
// the refusals; and the case writer of the numpy check
// (tools/apps/radialsum_pdf.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>

#include "pdf_calc.hpp"
#include "pdf_test_phase.hpp"

namespace kestrel::radialsum {
namespace {

using testing::Test_Phase;
using testing::Test_Site;

std::vector<float> run(const Test_Phase& t) {
    std::string message;
    EXPECT_TRUE(testing::Set_Test_Job(t, &message)) << message;
    PDF_Pattern& p = pdf_job().Patterns[0];
    EXPECT_TRUE(Calc_Pair_Distribution(1, 1, p, message)) << message;
    return p.ycalc;
}

float max_abs(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v) m = std::max(m, std::fabs(x));
    return m;
}

// The integral of r (G + 4 pi rho0 r) (scale and concentration 1) over
// d - h .. d + h by the trapezoid rule: the number of neighbours at d, each
// weighted by b_i b_j / <b>^2.
double shell(const std::vector<float>& g, float rmin, float step, float rho0, double d, double h) {
    double sum = 0.0;
    for (std::size_t q = 0; q < g.size(); ++q) {
        const double r = rmin + static_cast<double>(q) * step;
        if (r < d - h || r > d + h) continue;
        const double y = r * (g[q] + 4.0 * std::numbers::pi * rho0 * r);
        const bool edge = (r - step < d - h) || (r + step > d + h);
        sum += (edge ? 0.5 : 1.0) * y * step;
    }
    return sum;
}

struct Shell_Case {
    const char* name;
    Test_Phase phase;
    double d1, n1, d2, n2;
};

// fcc Ni: 12 neighbours at a/sqrt2, 6 at a. NaCl with X-rays (Z = 11, 17,
// <b> = 14): 6 unlike neighbours at a/2 weigh 6 * 11 * 17 / 196 = 5.7245; 12
// like ones at a/sqrt2 weigh 12 (121 + 289) / (2 * 196) = 12.551.
TEST(PairDistribution, ShellIntegralsGiveTheCoordinationNumbers) {
    Test_Phase ni = testing::Nickel();
    Test_Phase nacl = testing::Rock_Salt();
    for (auto& s : nacl.sites) s.biso = 0.3f;
    for (Test_Phase* t : {&ni, &nacl}) {
        t->step = 0.005f;
        t->rmax = 6.0f;
    }
    const double a_ni = 3.524, a_nacl = 5.6402;
    const Shell_Case cases[] = {
        {"Ni", ni, a_ni / std::sqrt(2.0), 12.0, a_ni, 6.0},
        {"NaCl", nacl, a_nacl / 2, 6.0 * 187.0 / 196.0, a_nacl / std::sqrt(2.0),
         12.0 * 410.0 / 392.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = run(c.phase);
        const float rho0 = pdf_job().Phases[0].rho0;
        EXPECT_NEAR(shell(g, c.phase.rmin, c.phase.step, rho0, c.d1, 0.45), c.n1, 2e-3 * c.n1);
        EXPECT_NEAR(shell(g, c.phase.rmin, c.phase.step, rho0, c.d2, 0.45), c.n2, 2e-3 * c.n2);
        // Below the first neighbour only the density term is left.
        EXPECT_NEAR(g[static_cast<std::size_t>(std::lround((1.0 - c.phase.rmin) / c.phase.step))],
                    -4.0 * std::numbers::pi * rho0 * 1.0, 1e-5);
    }
}

// A 2 x 2 x 2 super-cell is the same crystal: its G(r) is that of the unit
// cell (centres placed at unit-cell fractions of the super-cell would put a
// Cl centre on a Na site, and G would shrink by 1/8).
TEST(PairDistribution, SuperCellGivesTheGOfItsUnitCell) {
    for (int radiation : {0, 1}) {
        SCOPED_TRACE(radiation);
        Test_Phase t = testing::Rock_Salt();
        t.radiation = radiation;
        t.rmax = 8.0f;
        const auto g1 = run(t);
        t.supcel = {2, 2, 2};
        const auto g8 = run(t);
        EXPECT_EQ(pdf_job().Supercell_Atoms[0].Num_Atoms, 64);
        ASSERT_EQ(g1.size(), g8.size());
        const float tol = 1e-4f * max_abs(g1);
        for (std::size_t q = 0; q < g1.size(); ++q) ASSERT_NEAR(g8[q], g1[q], tol) << "point " << q;
    }
}

// Damping multiplies G by exp(-(qdamp r)^2 / 2).
TEST(PairDistribution, DampingRatio) {
    Test_Phase t = testing::Nickel();
    const auto g0 = run(t);
    t.qdamp = 0.07f;
    const auto gd = run(t);
    const auto& x = pdf_job().Patterns[0].x;
    for (std::size_t q = 0; q < g0.size(); ++q) {
        const double want = g0[q] * std::exp(-0.5 * std::pow(0.07 * x[q], 2));
        ASSERT_NEAR(gd[q], want, 1e-5 * max_abs(g0) + 1e-6 * std::fabs(want)) << "r = " << x[q];
    }
}

// The termination at Qmax: G on 2n - 1 points (zero-padded), its discrete
// Fourier transform summed directly in double precision (1/sqrt L, as the
// library's transform scales), the frequencies kc - 1 .. L - kc + 1 (0-based)
// zeroed, and the inverse sum.
TEST(PairDistribution, QmaxTerminationEqualsTheBandLimitedFourierSum) {
    Test_Phase t = testing::Nickel();
    t.rmax = 6.0f;
    t.step = 0.02f;
    const auto g = run(t);
    t.qmax = 18.0f;
    t.use_qmax = true;
    const auto gt = run(t);
    const std::size_t n = g.size(), L = 2 * n - 1;
    const int kc = static_cast<int>(std::ceil(
        static_cast<double>(18.0f * 0.02f * static_cast<float>(L)) / (2.0 * std::numbers::pi)));
    std::vector<std::complex<double>> F(L);
    for (std::size_t k = 0; k < L; ++k) {
        std::complex<double> s = 0.0;
        for (std::size_t j = 0; j < n; ++j)
            s += static_cast<double>(g[j]) *
                 std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * k % L) /
                                     static_cast<double>(L));
        F[k] = s / std::sqrt(static_cast<double>(L));
    }
    for (std::size_t k = static_cast<std::size_t>(kc - 1); k < L - static_cast<std::size_t>(kc) + 2;
         ++k)
        F[k] = 0.0;
    const float tol = 1e-4f * max_abs(g);
    for (std::size_t j = 0; j < n; ++j) {
        std::complex<double> s = 0.0;
        for (std::size_t k = 0; k < L; ++k)
            s += F[k] * std::polar(1.0, 2.0 * std::numbers::pi * static_cast<double>(j * k % L) /
                                            static_cast<double>(L));
        ASSERT_NEAR(gt[j], s.real() / std::sqrt(static_cast<double>(L)), tol) << "point " << j;
    }
    // The termination changed the curve: ripples, not the input.
    float diff = 0.0f;
    for (std::size_t j = 0; j < n; ++j) diff = std::max(diff, std::fabs(gt[j] - g[j]));
    EXPECT_GT(diff, 10 * tol);

    // qmax 3.01 on 100 points: kc = ceil(3.01 * 0.02 * 199 / 2 pi) = 2 keeps
    // the mean alone (over the 199 padded points); a step of 0.001 gives
    // kc = 1, which keeps nothing.
    t.rmin = 0.1f;
    t.rmax = 2.08f;
    t.qmax = 3.01f;
    const auto flat = run(t);
    ASSERT_EQ(flat.size(), 100u);
    double mean = 0.0;
    for (float y : run([&] {
             Test_Phase u = t;
             u.use_qmax = false;
             return u;
         }()))
        mean += y;
    mean /= 199.0;
    for (float y : flat) EXPECT_NEAR(y, mean, 1e-4);
    t.step = 0.001f;
    t.rmax = 0.199f;
    for (float y : run(t)) EXPECT_EQ(y, 0.0f);
}

// Ni's first shell in the histogram: 12 pairs of the atom of multiplicity 4
// at a/sqrt2 = 3.524 / 1.41421 = 2.49184 (2.4918 after rounding), counted
// 12 * 4 = 48; the count travels in bits 40-53 of the group's code.
TEST(PairDistribution, HistogramGroupsTheFirstShell) {
    Test_Phase t = testing::Nickel();
    t.rmax = 4.0f;
    run(t);
    const Pair_Histogram& h = pair_histogram();
    ASSERT_EQ(h.n_kinds, 1);
    const Pairs_PDF& k = h.kinds[0];
    ASSERT_GE(k.n_dist, 2);
    EXPECT_NEAR(k.dist[0], 2.4918f, 1e-4f);
    EXPECT_EQ(k.mult[0], 48);
    EXPECT_EQ(Unpack_Pair_Code(k.code[0]).kind_or_count, 48);
    EXPECT_EQ(Unpack_Pair_Code(k.code[0]).asym_atom, 1);
    EXPECT_NEAR(k.dist[1], 3.524f, 1e-4f);
    EXPECT_EQ(k.mult[1], 24);
    // fw = 2.35482 sqrt(0.8 / 8 pi^2) with no broadening.
    EXPECT_NEAR(k.fwhm[0], 2.35482 * std::sqrt(0.8 / 78.95683), 1e-5);
    // all_codes: every pair once, sorted by distance: their count is the sum
    // of the group counts over the multiplicity 4.
    int pairs = 0;
    for (int m : k.mult) pairs += m;
    EXPECT_EQ(static_cast<int>(h.all_codes.size()) * 4, pairs);
    const auto fields = Unpack_Pair_Codes(h.all_codes);
    const auto& T = pdf_calc_state().Translations;
    const auto& cell = pdf_job().Phase_Cell[0];
    const auto& S = pdf_job().Supercell_Atoms[0].Atoms;
    float last = 0.0f;
    for (std::ptrdiff_t q = 0; q < fields.rows(); ++q) {
        const auto& xj = S[static_cast<std::size_t>(fields(q, 0) - 1)].Coords;
        core::Vec3<float> d{T(0, fields(q, 2) - 1) + xj[0], T(1, fields(q, 2) - 1) + xj[1],
                            T(2, fields(q, 2) - 1) + xj[2]};
        float r2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            float e = 0.0f;
            for (int b = 0; b < 3; ++b)
                e += cell.Cr_Orth_cel(a, b) * d[static_cast<std::size_t>(b)];
            r2 += e * e;
        }
        EXPECT_GE(std::sqrt(r2), last - 1e-4f);
        last = std::sqrt(r2);
        EXPECT_EQ(fields(q, 3), 1);
    }
    // The pairs reach r_max + 0.5 (a Gaussian window outside the grid is
    // still a pair): 4.5 takes the shells at 2.49, 3.52 and 4.32.
    EXPECT_NEAR(last, 3.524f * std::sqrt(1.5f), 1e-3f);
}

// Widths and scale: fw = 2.35482 sqrt(sigma^2 phi), phi = (r qbroad)^2 + 1 -
// delta1 / r - delta2 / r^2, times sratio below rcut only; G is proportional
// to scalef conc.
TEST(PairDistribution, WidthsFollowBroadeningAndTheCutRadius) {
    Test_Phase t = testing::Nickel();
    t.rmax = 4.0f;
    const auto g = run(t);
    t.qbroad = 0.05f;
    std::string message;
    ASSERT_TRUE(testing::Set_Test_Job(t, &message));
    PDF_Phase& ph = pdf_job().Phases[0];
    ph.delta1 = 0.3f;
    ph.delta2 = 0.2f;
    ph.rcut = 3.0f;
    ph.sratio = 0.5f;
    ASSERT_TRUE(Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message)) << message;
    const Pairs_PDF& k = pair_histogram().kinds[0];
    const double s2 = 0.8 / 78.95683;
    for (int shell : {0, 1}) {
        const double r = shell == 0 ? 3.524 / std::sqrt(2.0) : 3.524;
        const double phi = std::pow(r * 0.05, 2) + 1 - 0.3 / r - 0.2 / (r * r);
        const double want = 2.35482 * std::sqrt(s2 * phi) * (r < 3.0 ? 0.5 : 1.0);
        EXPECT_NEAR(k.fwhm[static_cast<std::size_t>(shell)], want, 1e-5) << r;
    }
    // Scale 3 and concentration 0.5: G times 1.5.
    Test_Phase u = testing::Nickel();
    u.rmax = 4.0f;
    ASSERT_TRUE(testing::Set_Test_Job(u, &message));
    pdf_job().Patterns[0].scalef = 3.0f;
    pdf_job().Phases[0].conc = 0.5f;
    ASSERT_TRUE(Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message));
    const auto& gs = pdf_job().Patterns[0].ycalc;
    for (std::size_t q = 0; q < g.size(); ++q)
        ASSERT_NEAR(gs[q], 1.5f * g[q], 1e-5f * max_abs(g)) << q;
}

// The translations: every lattice vector up to r_max + dmax, the origin
// first, by length. dmax = 8.660 for a cube of 5 A, and 10.0 for a = b = c =
// 5, gamma = 120 (the diagonal -a + b + c), counted here by brute force.
TEST(PairDistribution, TranslationsCoverTheRangeAndTheLongestDiagonal) {
    struct Case {
        core::Vec3<float> angles;
        double dmax;
        float rhigh;
        int box;
    };
    // The last case is long and oblique: gamma = 30, dmax = |a + b + c| =
    // 5 sqrt(3 + 2 cos 30) = 10.8766; R = 52.5 + dmax = 63.38 gives R / a =
    // 12.7 but |u| up to R a* = R / (a sin 30) = 25.4 (the box of nint(R / a)
    // + 2 cells stopped at 15).
    for (const Case& c : {Case{{90, 90, 90}, 8.660254, 2.5f, 6}, Case{{90, 90, 120}, 10.0, 2.5f, 6},
                          Case{{90, 90, 30}, 5.0 * std::sqrt(3.0 + 2.0 * std::cos(std::numbers::pi / 6)), 52.5f,
                               28}}) {
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell({5, 5, 5}, c.angles, cell);
        int n = 0;
        core::Matrix<float> T;
        Lattice_Translations(cell, 1.0f, c.rhigh, n, T);
        const double rout = c.rhigh + c.dmax;
        int want = 1;
        for (int u = -c.box; u <= c.box; ++u)
            for (int v = -c.box; v <= c.box; ++v)
                for (int w = -c.box; w <= c.box; ++w) {
                    double e2 = 0.0;
                    for (int a = 0; a < 3; ++a) {
                        const double e = cell.Cr_Orth_cel(a, 0) * u + cell.Cr_Orth_cel(a, 1) * v +
                                         cell.Cr_Orth_cel(a, 2) * w;
                        e2 += e * e;
                    }
                    if ((u || v || w) && std::sqrt(e2) <= rout) ++want;
                }
        EXPECT_EQ(n, want);
        EXPECT_EQ(T(0, 0), 0.0f);
        EXPECT_EQ(T(1, 0), 0.0f);
        EXPECT_EQ(T(2, 0), 0.0f);
    }
}

TEST(PairDistribution, GaussianHasUnitAreaAndItsFullWidth) {
    const float f = 0.3f;
    std::vector<float> xs(2001), y(2001);
    for (std::size_t q = 0; q < xs.size(); ++q) xs[q] = -1.0f + 0.001f * static_cast<float>(q);
    Gaussian_Values(y, xs, f);
    double area = 0.0;
    for (float v : y) area += v * 0.001;
    EXPECT_NEAR(area, 1.0, 1e-5);
    // Half the peak at +-f/2 (x = 0.15 at q = 1150).
    EXPECT_NEAR(y[1150] / y[1000], 0.5, 1e-4);
}

TEST(PairDistribution, CpuTimeUnit) {
    struct Case {
        float t;
        float factor;
        const char* unit;
    };
    for (const Case& c :
         {Case{59.4f, 1.0f, " seconds"}, Case{59.5f, 1.0f / 60, " minutes"},
          Case{3600.4f, 1.0f / 60, " minutes"}, Case{3600.5f, 1.0f / 3600, " hours  "}}) {
        float factor = 0;
        std::string unit(8, ' ');
        Cpu_Time_Unit(c.t, factor, unit);
        EXPECT_NEAR(factor, c.factor, 1e-7f) << c.t;
        EXPECT_EQ(unit, c.unit) << c.t;
    }
}

// Jobs the calculation refuses, each with its message and a failure result.
TEST(PairDistribution, RefusesWhatItCannotCalculate) {
    struct Case {
        const char* name;
        void (*spoil)(Test_Phase&);
        void (*after)();
        const char* message;
    };
    const Case cases[] = {
        {"super-cell atom without parent", nullptr,
         [] { pdf_job().Supercell_Atoms[0].Atoms[2].Indices[0] = 0; },
         "has no parent atom in phase 1"},
        {"parent beyond the list", nullptr,
         [] { pdf_job().Supercell_Atoms[0].Atoms[0].Indices[0] = 2; }, "has no parent atom"},
        {"zero width", [](Test_Phase& t) { t.sites[0].biso = 0.0f; }, nullptr, "has zero width"},
        // One byte to spare: the search's translations, images and grids
        // cannot be had.
        {"no memory for the search", nullptr, [] { pdf_calc_state().Memory_Limit = 1.0; },
         "The pair search of phase 1 up to 3.50 angstroms needs about "},
        {"no multiplicity", nullptr, [] { pdf_job().Phase_Atoms[0].Atoms[0].Mult = 0; },
         "Atom Ni1 of phase 1 has no multiplicity"},
        {"step 0", nullptr, [] { pdf_job().Patterns[0].step = 0.0f; }, "has no positive step"},
        {"cell without volume", nullptr, [] { pdf_job().Phase_Cell[0] = crystal::Crystal_Cell{}; },
         "has no volume or is too small"},
        {"grid not allocated", nullptr, [] { pdf_job().Patterns[0].ycalc.clear(); },
         "The r grid of the pattern is not allocated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Test_Phase t = testing::Nickel();
        t.rmax = 3.0f;
        if (c.spoil) c.spoil(t);
        std::string message;
        ASSERT_TRUE(testing::Set_Test_Job(t, &message)) << message;
        if (c.after) c.after();
        EXPECT_FALSE(Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message));
        pdf_calc_state().Memory_Limit = 0.0;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        for (float y : pdf_job().Patterns[0].ycalc) ASSERT_EQ(y, 0.0f);
    }
}

// Kind tables of a large asymmetric unit are refused before they are
// built when they do not fit: 40 atoms in P 1 give 40 * 41 / 2 = 820 kinds.
TEST(PairDistribution, PairKindsBeyondTheMemoryAreRefused) {
    Test_Phase t;
    t.lengths = {10.0f, 10.0f, 10.0f};
    for (int a = 0; a < 40; ++a)
        t.sites.push_back({"O" + std::to_string(a + 1), "O", 0.025f * static_cast<float>(a), 0.5f, 0.3f});
    pdf_calc_state().Memory_Limit = 1000.0;
    std::string message;
    EXPECT_FALSE(testing::Set_Test_Job(t, &message));
    pdf_calc_state().Memory_Limit = 0.0;
    EXPECT_EQ(message.rfind("The pair kinds of the job (820 kinds of the 40 atoms of its largest phase, "
                            "for 1 pattern) need about ",
                            0),
              0u)
        << message;
    const std::string tail = " more than the 1 kB available";
    EXPECT_EQ(message.substr(message.size() - std::min(message.size(), tail.size())), tail) << message;
    EXPECT_TRUE(pair_kind_tables().tables.empty());
    EXPECT_TRUE(testing::Set_Test_Job(t, &message)) << message;
}

// A phase may exceed the pair code, whether its pairs are to be listed or
// not: 7^3 cells of Ni (1372 atoms) give the G(r) of the unit cell and keep
// no pair, saying why.
TEST(PairDistribution, LargeSuperCellWithoutPairListing) {
    Test_Phase t = testing::Nickel();
    t.rmax = 5.0f;
    const auto g1 = run(t);
    t.supcel = {7, 7, 7};
    for (bool write_pairs : {false, true}) {
        SCOPED_TRACE(write_pairs);
        std::string message;
        ASSERT_TRUE(testing::Set_Test_Job(t, &message)) << message;
        pdf_job().Phases[0].write_pairs = write_pairs;
        ::testing::internal::CaptureStdout();
        const bool ok = Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message);
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << message;
        const std::string why = "Phase 1 has 1 atoms and 1372 super-cell atoms: the pair codes hold at most 1023";
        EXPECT_NE(out.find(" => Warning! " + why + ": the pairs are not kept"), std::string::npos) << out;
        EXPECT_EQ(pair_histogram().not_kept, why);
        EXPECT_TRUE(pair_histogram().all_codes.empty());
        EXPECT_TRUE(pair_histogram().kinds.empty());
        const auto& g = pdf_job().Patterns[0].ycalc;
        for (std::size_t q = 0; q < g.size(); ++q) ASSERT_NEAR(g[q], g1[q], 1e-4f * max_abs(g1)) << q;
    }
}

// ---- Where the atoms are written in the cell ------------------------------

// The operators of the groups, by hand from the International Tables
// (vol. A): rotation rows and translation.
struct Hand_Op {
    int R[3][3];
    double t[3];
};
const std::vector<Hand_Op> Ops_P1 = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}};
const std::vector<Hand_Op> Ops_Pm1 = {Ops_P1[0], {{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {0, 0, 0}}};
// P 1 21/c 1, unique axis b: x,y,z; -x,y+1/2,-z+1/2; -x,-y,-z; x,-y+1/2,z+1/2.
const std::vector<Hand_Op> Ops_P21c = {Ops_P1[0],
                                       {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}, {0, 0.5, 0.5}},
                                       Ops_Pm1[1],
                                       {{{1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {0, 0.5, 0.5}}};

// Atomic numbers, the X-ray weights.
double atomic_number(const std::string& symbol) {
    if (symbol == "Ni") return 28;
    if (symbol == "Na") return 11;
    if (symbol == "Cl") return 17;
    if (symbol == "O") return 8;
    if (symbol == "Si") return 14;
    ADD_FAILURE() << "no atomic number for " << symbol;
    return 0;
}

// G(r) of the crystal by a plain sum over every pair of cell atoms and
// every lattice vector, in double precision: the cell from its lengths and
// angles (a along x, b in the x-y plane), every operator image of every
// site in the cell (general positions only), X-ray weights Z / <Z>, the
// Gaussian of full width 2.35482 sqrt((B_i + B_j) / 8 pi^2) of each pair
// between rmin - 0.5 and rmax + 0.5 taken whole, and
// G = sum / (N r) - 4 pi (N / V) r.
std::vector<double> pair_sum_oracle(const Test_Phase& t, const std::vector<Hand_Op>& ops) {
    const double pi = std::numbers::pi;
    const double ca = std::cos(t.angles[0] * pi / 180), cb = std::cos(t.angles[1] * pi / 180),
                 cg = std::cos(t.angles[2] * pi / 180), sg = std::sin(t.angles[2] * pi / 180);
    const double cy = (ca - cb * cg) / sg;
    const double basis[3][3] = {{t.lengths[0], 0, 0},
                                {t.lengths[1] * cg, t.lengths[1] * sg, 0},
                                {t.lengths[2] * cb, t.lengths[2] * cy, t.lengths[2] * std::sqrt(1 - cb * cb - cy * cy)}};
    const auto cart = [&](const double f[3], double e[3]) {
        for (int a = 0; a < 3; ++a) e[a] = f[0] * basis[0][a] + f[1] * basis[1][a] + f[2] * basis[2][a];
    };
    const double volume = basis[0][0] * basis[1][1] * basis[2][2];
    struct Atom {
        double x[3], z, b;
    };
    std::vector<Atom> atoms;
    for (const Test_Site& s : t.sites)
        for (const Hand_Op& op : ops) {
            Atom a{{}, atomic_number(s.symbol), s.biso};
            const double x[3] = {s.x, s.y, s.z};
            for (int r = 0; r < 3; ++r) {
                a.x[r] = op.t[r];
                for (int c = 0; c < 3; ++c) a.x[r] += op.R[r][c] * x[c];
                a.x[r] -= std::floor(a.x[r]);
            }
            atoms.push_back(a);
        }
    double zmean = 0;
    for (const Atom& a : atoms) zmean += a.z / static_cast<double>(atoms.size());
    const double n_atoms = static_cast<double>(atoms.size());
    const double r_lo = std::max(0.1, t.rmin - 0.5), r_hi = t.rmax + 0.5;
    // Lattice vectors far enough: |n_k| up to r_hi times the reciprocal
    // length (area of the other two edges over the volume), plus one.
    int reach[3];
    for (int k = 0; k < 3; ++k) {
        const double* u = basis[(k + 1) % 3];
        const double* v = basis[(k + 2) % 3];
        const double cross[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const double area = std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]);
        reach[k] = static_cast<int>(std::ceil(r_hi * area / volume)) + 1;
    }
    const int n = static_cast<int>(std::lround((t.rmax - t.rmin) / t.step)) + 1;
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    for (const Atom& p : atoms)
        for (const Atom& q : atoms)
            for (int u = -reach[0]; u <= reach[0]; ++u)
                for (int v = -reach[1]; v <= reach[1]; ++v)
                    for (int w = -reach[2]; w <= reach[2]; ++w) {
                        const double d[3] = {q.x[0] + u - p.x[0], q.x[1] + v - p.x[1], q.x[2] + w - p.x[2]};
                        double e[3];
                        cart(d, e);
                        const double r = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
                        if (r < r_lo || r > r_hi) continue;
                        const double fw = 2.35482 * std::sqrt((p.b + q.b) / (8 * pi * pi));
                        const double s = fw / 2.35482;
                        const double amp = p.z * q.z / (zmean * zmean) / (s * std::sqrt(2 * pi));
                        for (int k = 0; k < n; ++k) {
                            const double x = t.rmin + k * static_cast<double>(t.step) - r;
                            if (std::fabs(x) < 8 * s) y[static_cast<std::size_t>(k)] += amp * std::exp(-0.5 * x * x / (s * s));
                        }
                    }
    for (int k = 0; k < n; ++k) {
        const double r = t.rmin + k * static_cast<double>(t.step);
        y[static_cast<std::size_t>(k)] = y[static_cast<std::size_t>(k)] / (n_atoms * r) - 4 * pi * n_atoms / volume * r;
    }
    return y;
}

// The same sites written across the cell's faces: a coordinate within 0.15
// of 0 moved to near 1 (plus 1), one within 0.15 of 1 to near 0 (minus 1).
std::vector<Test_Site> across_the_faces(std::vector<Test_Site> sites) {
    for (Test_Site& s : sites)
        for (float* x : {&s.x, &s.y, &s.z}) {
            if (*x < 0.15f) *x += 1.0f;
            else if (*x > 0.85f) *x -= 1.0f;
        }
    return sites;
}

// A triclinic box of 24 sites in P -1, half their coordinates near a face,
// from a fixed linear congruential sequence.
Test_Phase low_symmetry_box() {
    Test_Phase t;
    t.lengths = {9.7f, 10.4f, 11.2f};
    t.angles = {95.0f, 101.0f, 88.0f};
    t.group = "P -1";
    unsigned state = 12345u;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 8) & 0xffff) / 65536.0f;
    };
    const char* symbols[] = {"Na", "Cl", "O", "Si"};
    for (int k = 0; k < 24; ++k) {
        float x[3];
        for (float& c : x) {
            const float u = next();
            c = (k % 2 == 0) ? (u < 0.5f ? 0.1f * u : 0.9f + 0.1f * (u - 0.5f) * 2.0f) : u;
        }
        t.sites.push_back({std::string(symbols[k % 4]) + std::to_string(k + 1), symbols[k % 4], x[0], x[1], x[2],
                           1.0f, 0.5f + 0.05f * static_cast<float>(k % 5)});
    }
    t.rmax = 12.0f;
    t.step = 0.02f;
    return t;
}

// G(r) does not depend on where the atoms are written: each structure,
// written in the cell and again across its faces, against the plain pair
// sum, to 1e-4 of max |G|. The nickel pair is the 0.99 / 0.51 pair and its
// mirror image 0.01 / 0.49.
TEST(PairDistribution, GDoesNotDependOnWhereTheAtomsAreWritten) {
    struct Case {
        const char* name;
        Test_Phase phase;
        std::vector<Test_Site> other;
        const std::vector<Hand_Op>* ops;
    };
    std::vector<Case> cases;
    {
        Test_Phase ni;
        ni.lengths = {3.524f, 3.524f, 3.524f};
        ni.sites = {{"Ni1", "Ni", 0.99f, 0.99f, 0.99f, 1.0f, 0.4f}, {"Ni2", "Ni", 0.51f, 0.51f, 0.51f, 1.0f, 0.4f}};
        std::vector<Test_Site> mirror = {{"Ni1", "Ni", 0.01f, 0.01f, 0.01f, 1.0f, 0.4f},
                                         {"Ni2", "Ni", 0.49f, 0.49f, 0.49f, 1.0f, 0.4f}};
        cases.push_back({"Ni pair in P 1", ni, mirror, &Ops_P1});
    }
    {
        Test_Phase p1;
        p1.lengths = {4.1f, 5.3f, 6.2f};
        p1.angles = {81.0f, 97.0f, 112.0f};
        p1.sites = {{"O1", "O", 0.97f, 0.03f, 0.95f, 1.0f, 0.6f},
                    {"Si1", "Si", 0.02f, 0.96f, 0.51f, 1.0f, 0.4f},
                    {"Na1", "Na", 0.5f, 0.98f, 0.04f, 1.0f, 0.9f}};
        p1.rmax = 12.0f;
        cases.push_back({"triclinic P 1", p1, across_the_faces(p1.sites), &Ops_P1});
    }
    {
        Test_Phase mono;
        mono.lengths = {5.1f, 7.3f, 6.6f};
        mono.angles = {90.0f, 104.5f, 90.0f};
        mono.group = "P 1 21/c 1";
        mono.sites = {{"Cl1", "Cl", 0.97f, 0.12f, 0.04f, 1.0f, 0.7f},
                      {"Na1", "Na", 0.06f, 0.91f, 0.77f, 1.0f, 0.9f}};
        mono.rmax = 12.0f;
        cases.push_back({"P 21/c", mono, across_the_faces(mono.sites), &Ops_P21c});
    }
    {
        const Test_Phase box = low_symmetry_box();
        cases.push_back({"P -1 box", box, across_the_faces(box.sites), &Ops_Pm1});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> want = pair_sum_oracle(c.phase, *c.ops);
        double top = 0;
        for (double v : want) top = std::max(top, std::fabs(v));
        Test_Phase other = c.phase;
        other.sites = c.other;
        for (const Test_Phase* t : {&c.phase, static_cast<const Test_Phase*>(&other)}) {
            const auto g = run(*t);
            ASSERT_EQ(g.size(), want.size());
            EXPECT_EQ(pdf_job().Supercell_Atoms[0].Num_Atoms, static_cast<int>(t->sites.size() * c.ops->size()));
            for (std::size_t q = 0; q < g.size(); ++q)
                ASSERT_NEAR(g[q], want[q], 1e-4 * top) << (t == &c.phase ? "in the cell" : "across the faces")
                                                        << ", r = " << c.phase.rmin + q * c.phase.step;
        }
    }
}

// As the memory allowed grows (doubling from 1 kB), the job is first
// refused, then given its G(r) without the pairs (the listing would not
// fit), then its G(r) with them; the G(r) of the last two is the same.
TEST(PairDistribution, MemoryDecidesBetweenRefusalGWithoutPairsAndGWithPairs) {
    const Test_Phase box = low_symmetry_box();
    std::string message;
    ASSERT_TRUE(testing::Set_Test_Job(box, &message)) << message;
    std::vector<int> stages;  // 0 refused, 1 without pairs, 2 with pairs
    std::vector<float> without;
    for (double limit = 1024.0; limit < 4.0e9 && (stages.empty() || stages.back() < 2); limit *= 2.0) {
        pdf_calc_state().Memory_Limit = limit;
        ::testing::internal::CaptureStdout();
        const bool ok = Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message);
        ::testing::internal::GetCapturedStdout();
        const Pair_Histogram& h = pair_histogram();
        if (!ok) {
            EXPECT_EQ(message.rfind("The pair search of phase 1 up to 12.50 angstroms needs about ", 0), 0u) << message;
            stages.push_back(0);
        } else if (!h.not_kept.empty()) {
            EXPECT_EQ(h.not_kept.rfind("The about ", 0), 0u) << h.not_kept;
            EXPECT_NE(h.not_kept.find(" pairs within 12.50 angstroms need about "), std::string::npos) << h.not_kept;
            EXPECT_TRUE(h.all_codes.empty());
            stages.push_back(1);
            without = pdf_job().Patterns[0].ycalc;
        } else {
            EXPECT_FALSE(h.all_codes.empty());
            stages.push_back(2);
        }
    }
    pdf_calc_state().Memory_Limit = 0.0;
    ASSERT_GE(stages.size(), 3u);
    EXPECT_EQ(stages.front(), 0);
    EXPECT_EQ(stages.back(), 2);
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
    ASSERT_NE(std::find(stages.begin(), stages.end(), 1), stages.end());
    EXPECT_EQ(without, pdf_job().Patterns[0].ycalc);
}

// The search on 1, 2 and 5 threads: the same G(r), bit for bit, and the
// same pairs in the same order.
TEST(PairDistribution, TheThreadCountChangesNothing) {
    const Test_Phase box = low_symmetry_box();
    std::vector<float> g1;
    std::vector<std::int64_t> codes1;
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(threads);
        pdf_calc_state().Threads = threads;
        const auto g = run(box);
        pdf_calc_state().Threads = 0;
        if (threads == 1) {
            g1 = g;
            codes1 = pair_histogram().all_codes;
            ASSERT_GT(codes1.size(), 1000u);
            continue;
        }
        ASSERT_EQ(g.size(), g1.size());
        EXPECT_EQ(0, std::memcmp(g.data(), g1.data(), g.size() * sizeof(float)));
        EXPECT_EQ(pair_histogram().all_codes, codes1);
    }
}

// A P 1 box of n atoms at seeded pseudo-random positions, nickel and
// oxygen in turn, with displacements and occupancies that differ from atom
// to atom.
Test_Phase random_box(int n, float edge, float rmax) {
    Test_Phase t;
    t.lengths = {edge, edge, edge};
    t.rmax = rmax;
    unsigned state = 20261231u;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int k = 0; k < n; ++k) {
        const bool ni = k % 2 == 0;
        const float x = next(), y = next(), z = next();
        t.sites.push_back({(ni ? "Ni" : "O") + std::to_string(k + 1), ni ? "Ni" : "O", x, y, z,
                           0.6f + 0.4f * next(), 0.3f + 1.5f * next()});
    }
    return t;
}

// The kinds of species pairs (built for a phase whose pairs cannot be
// listed) weigh every pair as the kinds of atom pairs do: the same model
// gives the same G(r) either way, and no pair is kept with them.
TEST(PairDistribution, SpeciesKindsGiveTheGOfAtomKinds) {
    const Test_Phase box = random_box(40, 9.0f, 8.0f);
    std::string message;
    ASSERT_TRUE(testing::Set_Test_Job(box, &message)) << message;
    PDF_Pattern& p = pdf_job().Patterns[0];
    ASSERT_TRUE(Set_Pdf_Radiation(message, Pair_Kind_Choice::atom_pairs)) << message;
    EXPECT_EQ(pair_kind_tables().table(1, 1).amp.size(), 820u);  // 40 x 41 / 2
    ASSERT_TRUE(Calc_Pair_Distribution(1, 1, p, message)) << message;
    const std::vector<float> by_atoms = p.ycalc;
    EXPECT_FALSE(pair_histogram().all_codes.empty());

    ASSERT_TRUE(Set_Pdf_Radiation(message, Pair_Kind_Choice::species_pairs)) << message;
    const Pair_Kind_Table& t = pair_kind_tables().table(1, 1);
    ASSERT_EQ(t.amp.size(), 3u);
    EXPECT_EQ(core::trim_right(t.label[0]), "Ni-Ni");
    EXPECT_EQ(core::trim_right(t.label[1]), "Ni-O");
    EXPECT_EQ(core::trim_right(t.label[2]), "O-O");
    // X-ray weights 28 and 8 over <b>^2, <b> the occupancy-weighted mean.
    const float b = pdf_job().Phases[0].b_mean[0];
    EXPECT_NEAR(t.amp[1], 28.0f * 8.0f / (b * b), 1e-5f * t.amp[1]);
    EXPECT_EQ(t.Kind_Of(1, 2), 2);
    EXPECT_EQ(t.Kind_Of(3, 1), 1);
    EXPECT_EQ(t.Kind_Of(4, 2), 3);
    ASSERT_TRUE(Calc_Pair_Distribution(1, 1, p, message)) << message;
    ASSERT_EQ(p.ycalc.size(), by_atoms.size());
    for (std::size_t q = 0; q < by_atoms.size(); ++q)
        ASSERT_NEAR(p.ycalc[q], by_atoms[q], 1e-6f * max_abs(by_atoms)) << "point " << q;
    EXPECT_TRUE(pair_histogram().all_codes.empty());
    EXPECT_EQ(pair_histogram().not_kept, "The pair kinds of phase 1 are those of its species");
}

// A broad peak (a window of some 220 grid points) summed on the grid equals
// the unit-area Gaussian written out: two Ni atoms 3 A apart in a 30 A P 1
// cell, Biso 2 each, so sigma^2 = 4 / (8 pi^2) and fw = 2.35482 sigma;
// G = g(r - 3) / r - 4 pi rho0 r (each atom is a centre of the one pair,
// weight 1, per atom 1/2), rho0 = 2 / 30^3.
TEST(PairDistribution, ABroadPeakIsTheGaussianOnTheGrid) {
    Test_Phase t;
    t.lengths = {30.0f, 30.0f, 30.0f};
    t.rmax = 6.0f;
    t.sites = {{"Ni1", "Ni", 0, 0, 0, 1.0f, 2.0f}, {"Ni2", "Ni", 0.1f, 0, 0, 1.0f, 2.0f}};
    const auto g = run(t);
    const auto& x = pdf_job().Patterns[0].x;
    const double sigma2 = 4.0 / (8.0 * std::numbers::pi * std::numbers::pi);
    const double rho0 = 2.0 / 27000.0;
    double top = 0;
    for (float v : g) top = std::max(top, static_cast<double>(std::fabs(v)));
    for (std::size_t q = 0; q < g.size(); ++q) {
        const double r = x[q], u = r - 3.0;
        const double gauss = std::exp(-u * u / (2 * sigma2)) / std::sqrt(2 * std::numbers::pi * sigma2);
        ASSERT_NEAR(g[q], gauss / r - 4 * std::numbers::pi * rho0 * r, 2e-5 * top) << "r = " << r;
    }
}

// A model of more than 511 centres sums them in blocks: the sums still do
// not depend on the thread count.
TEST(PairDistribution, BlocksOfCentresChangeNothingWithTheThreads) {
    const Test_Phase box = random_box(600, 19.0f, 5.0f);
    std::vector<float> g1;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(threads);
        pdf_calc_state().Threads = threads;
        const auto g = run(box);
        pdf_calc_state().Threads = 0;
        if (threads == 1) {
            g1 = g;
            continue;
        }
        ASSERT_EQ(g.size(), g1.size());
        EXPECT_EQ(0, std::memcmp(g.data(), g1.data(), g.size() * sizeof(float)));
    }
}

// ---- Case writer of tools/apps/radialsum_pdf.py --------------------------
// Reads the cases of RADIALSUM_PDF_CASES_IN, writes per case its weights and
// G(r) to RADIALSUM_PDF_CASES_OUT. Skipped unless both are set.
TEST(PdfCheck, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("RADIALSUM_PDF_CASES_IN");
    const char* out_name = std::getenv("RADIALSUM_PDF_CASES_OUT");
    if (!in_name || !out_name)
        GTEST_SKIP() << "the numpy check sets RADIALSUM_PDF_CASES_IN and _OUT";
    std::ifstream in(in_name);
    std::ofstream out(out_name);
    ASSERT_TRUE(in && out);
    std::string word;
    while (in >> word) {
        ASSERT_EQ(word, "case");
        std::string name;
        Test_Phase t;
        int nsites = 0, use_qmax = 0;
        in >> name >> t.lengths[0] >> t.lengths[1] >> t.lengths[2] >> t.angles[0] >> t.angles[1] >>
            t.angles[2];
        std::string line;
        std::getline(in, line);
        std::getline(in, t.group);
        in >> t.supcel[0] >> t.supcel[1] >> t.supcel[2] >> t.radiation >> t.rmin >> t.step >>
            t.rmax >> t.qdamp >> t.qbroad >> t.qmax >> use_qmax >> nsites;
        t.use_qmax = use_qmax != 0;
        for (int s = 0; s < nsites; ++s) {
            Test_Site site;
            int aniso = 0;
            in >> site.label >> site.symbol >> site.x >> site.y >> site.z >> site.occ >>
                site.biso >> aniso;
            site.aniso = aniso != 0;
            for (float& u : site.u) in >> u;
            t.sites.push_back(site);
        }
        std::string message;
        const bool ok = testing::Set_Test_Job(t, &message) &&
                        Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message);
        out << "case " << name << ' ' << (ok ? 1 : 0) << ' ' << pdf_job().Patterns[0].npts << '\n';
        const auto& tab = pair_kind_tables().table(1, 1);
        for (int s = 1; s <= nsites; ++s) {
            const int k = tab.Kind_Of(s, s);
            out << (k > 0 ? tab.b_pair[static_cast<std::size_t>(k - 1)][0] : 0.0f)
                << (s < nsites ? ' ' : '\n');
        }
        out.precision(9);
        for (float y : pdf_job().Patterns[0].ycalc) out << y << '\n';
    }
}

}  // namespace
}  // namespace kestrel::radialsum
