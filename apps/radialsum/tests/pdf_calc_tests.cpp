// SPDX-License-Identifier: GPL-3.0-or-later
// The pair distribution calculation: coordination numbers from the shell
// integrals, a super-cell against its unit cell, damping, the termination at
// Qmax against a direct Fourier sum, the pair histogram, the translations,
// the refusals; and the case writer of the numpy check
// (tools/apps/radialsum_pdf.py).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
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
// cell (before the mend, the centres stood at unit-cell fractions of the
// super-cell, putting a Cl centre on a Na site, and G shrank by 1/8).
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
    };
    for (const Case& c : {Case{{90, 90, 90}, 8.660254}, Case{{90, 90, 120}, 10.0}}) {
        crystal::Crystal_Cell cell;
        crystal::Build_Crystal_Cell({5, 5, 5}, c.angles, cell);
        int n = 0;
        core::Matrix<float> T;
        Lattice_Translations(cell, 1.0f, 2.5f, n, T);
        const double rout = 2.5 + c.dmax;
        int want = 1;
        for (int u = -6; u <= 6; ++u)
            for (int v = -6; v <= 6; ++v)
                for (int w = -6; w <= 6; ++w) {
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
        // 7^3 cells of 4 atoms: 1372 atoms, more than the code's 1023.
        {"too many atoms for the code",
         [](Test_Phase& t) {
             t.supcel = {7, 7, 7};
         },
         nullptr, "the pair codes hold at most 1023 atoms"},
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
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        for (float y : pdf_job().Patterns[0].ycalc) ASSERT_EQ(y, 0.0f);
    }
}

// A phase whose pairs are not listed may exceed the pair code: 7^3 cells of
// Ni (1372 atoms) give the G(r) of the unit cell and keep no pair.
TEST(PairDistribution, LargeSuperCellWithoutPairListing) {
    Test_Phase t = testing::Nickel();
    t.rmax = 5.0f;
    const auto g1 = run(t);
    t.supcel = {7, 7, 7};
    std::string message;
    ASSERT_TRUE(testing::Set_Test_Job(t, &message)) << message;
    pdf_job().Phases[0].write_pairs = false;
    ::testing::internal::CaptureStdout();
    const bool ok = Calc_Pair_Distribution(1, 1, pdf_job().Patterns[0], message);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << message;
    EXPECT_NE(out.find(" => Warning! Phase 1 has 1 atoms, 1372 super-cell atoms and 1 pair kinds: "
                       "the pair codes "
                       "hold at most 1023 atoms and 16383 kinds: the pairs are not kept"),
              std::string::npos)
        << out;
    EXPECT_TRUE(pair_histogram().all_codes.empty());
    const auto& g = pdf_job().Patterns[0].ycalc;
    for (std::size_t q = 0; q < g.size(); ++q) ASSERT_NEAR(g[q], g1[q], 1e-4f * max_abs(g1)) << q;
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
