// SPDX-License-Identifier: GPL-3.0-or-later
// The update of G(r) from a hand-built pair histogram against the textbook
// sum of Gaussians written with sigma (not the full width), the damping
// ratio, the Qmax termination against a direct double-precision DFT, and the
// refusal of codes that point outside the lists.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

struct Stored_Pair {
    int supercell_atom, asym_atom, translation, count;
};

// Cubic cell a = 5: one asymmetric-unit atom at the origin with U = 0.005
// A^2, two super-cell atoms, at 0 and (1/2, 0, 0), translations 0 and a.
// Stored pairs: atom 2 from the origin (r = 2.5, 6 pairs) and atom 1 one
// cell along a (r = 5, 12 pairs). With U_i + U_j = 0.01 in every
// direction, sigma^2 = 0.01 A^2 along either pair.
class PdfUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Fitting_State();
        pair_histogram() = Pair_Histogram{};
        PDF_Fitting_State& st = fitting_state();
        st.console = &console;
        crystal::Build_Crystal_Cell({5, 5, 5}, {90, 90, 90}, cell);
        crystal::Allocate_Atom_List(1, st.Current_Phase_Atoms);
        st.Current_Phase_Atoms.Atoms[0].Aniso = {0.005f, 0.005f, 0.005f, 0, 0, 0};
        crystal::Allocate_Atom_List(2, st.Current_Supercell_Atoms);
        st.Current_Supercell_Atoms.Atoms[1].Coords = {0.5f, 0, 0};
        st.Current_Orth_Matrix = cell.Cr_Orth_cel;
        st.Translations = {{0, 0, 0}, {1, 0, 0}};
        Number_Pair_Kinds(1, st.Current_Pair_Kinds);
        st.Current_Pair_Kinds.amp = {1.0f};
        Set_Pair_Kind_Tensors(st.Current_Phase_Atoms, cell, st.Current_Pair_Kinds);
        st.Current_Phase.n_pair_kinds = 1;
        st.Current_Phase.rho0 = 0.032f;  // 4 atoms / 125 A^3
        PDF_Pattern& p = st.Current_Pattern;
        p.rmin = 1.0f;
        p.step = 0.01f;
        Allocate_PDF_Pattern(p, 600);
        for (int q = 0; q < 600; ++q) p.x[q] = 1.0f + 0.01f * static_cast<float>(q);
        store({{2, 1, 1, 6}, {1, 1, 2, 12}});
    }
    void TearDown() override { fitting_state().console = nullptr; }

    void store(const std::vector<Stored_Pair>& pairs) {
        Pair_Histogram& h = pair_histogram();
        h.n_kinds = 1;
        h.kinds.assign(1, Pairs_PDF{});
        h.kinds[0].kind = 1;
        for (const Stored_Pair& s : pairs) {
            std::int64_t code = 0;
            ASSERT_TRUE(Pack_Pair_Code({s.supercell_atom, s.asym_atom, s.translation, s.count}, code));
            h.kinds[0].code.push_back(code);
        }
        h.kinds[0].n_dist = static_cast<int>(pairs.size());
    }

    // sum_p m_p N(r; r_p, sigma_p) / N / r - 4 pi rho0 r, N = 2 atoms.
    static double textbook(double r, const std::vector<std::array<double, 3>>& peaks, double rho0) {
        double y = 0;
        for (const auto& [rp, m, sigma] : peaks)
            y += m * std::exp(-(r - rp) * (r - rp) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi));
        return y / 2.0 / r - 4 * std::numbers::pi * rho0 * r;
    }

    crystal::Crystal_Cell cell;
    std::vector<std::string> console;
};

// The per-kind tensor of two atoms of U = 0.005: S = G (D U D) G = a^2 (U_i +
// U_j) on the diagonal, 25 * 0.01.
TEST_F(PdfUpdate, KindTensorOfACubicPair) {
    const auto& s = fitting_state().Current_Pair_Kinds.u_pair[0];
    EXPECT_NEAR(s[0], 0.25, 1e-6);
    EXPECT_NEAR(s[1], 0.25, 1e-6);
    EXPECT_NEAR(s[2], 0.25, 1e-6);
    EXPECT_NEAR(s[3], 0.0, 1e-7);
}

// Width parameters (delta1, delta2, qbroad, rcut, sratio) against sigma_eff
// = sigma sqrt(phi), phi = 1 - d1/r - d2/r^2 + qb^2 r^2, times sratio below
// rcut.
TEST_F(PdfUpdate, MatchesTheSumOfGaussiansForEachWidthSetting) {
    struct Case {
        const char* name;
        float delta1, delta2, qbroad, rcut, sratio;
    };
    const Case cases[] = {
        {"plain", 0, 0, 0, 0, 1},
        {"delta1", 0.3f, 0, 0, 0, 1},
        {"delta2 and qbroad", 0, 0.5f, 0.05f, 0, 1},
        {"sratio below rcut", 0, 0, 0, 3.0f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDF_Fitting_State& st = fitting_state();
        st.Current_Phase.delta1 = c.delta1;
        st.Current_Phase.delta2 = c.delta2;
        st.Current_Pattern.qbroad = c.qbroad;
        st.Current_Phase.rcut = c.rcut;
        st.Current_Phase.sratio = c.sratio;
        ASSERT_TRUE(Update_Pdf_From_Pairs());
        std::vector<std::array<double, 3>> peaks;
        for (const auto& [rp, m] : {std::pair{2.5, 6.0}, std::pair{5.0, 12.0}}) {
            const double phi = 1 - c.delta1 / rp - c.delta2 / (rp * rp) + c.qbroad * c.qbroad * rp * rp;
            double sigma = 0.1 * std::sqrt(phi);
            if (rp < c.rcut) sigma *= c.sratio;
            peaks.push_back({rp, m, sigma});
        }
        double worst = 0;
        for (int q = 0; q < 600; ++q) {
            const double r = st.Current_Pattern.x[q];
            worst = std::max(worst, std::fabs(st.Current_Pattern.ycalc[q] - textbook(r, peaks, 0.032)));
        }
        // The peaks are cut at 2.12 full widths (5 sigma, 4e-6 of a peak of
        // about 5) and summed in single precision.
        EXPECT_LT(worst, 2e-4);
    }
}

// Partly occupied sites, with the group's M = 4 general positions: the
// asymmetric-unit atom (multiplicity 2, occupancy 0.25) has the site factor
// c = 0.25 / (2 / 4) = 0.5, the super-cell atoms carry 1.0 and 0.8, so the
// pairs weigh 6 * 0.5 * 0.8 = 2.4 (r = 2.5) and 12 * 0.5 * 1.0 = 6 (r = 5).
TEST_F(PdfUpdate, OccupanciesWeighThePairs) {
    PDF_Fitting_State& st = fitting_state();
    st.Current_Num_General_Positions = 4;
    st.Current_Phase_Atoms.Atoms[0].Mult = 2;
    st.Current_Phase_Atoms.Atoms[0].Occ = 0.25f;
    st.Current_Supercell_Atoms.Atoms[0].Occ = 1.0f;
    st.Current_Supercell_Atoms.Atoms[1].Occ = 0.8f;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    double worst = 0;
    for (int q = 0; q < 600; ++q) {
        const double r = st.Current_Pattern.x[q];
        worst = std::max(worst, std::fabs(st.Current_Pattern.ycalc[q] -
                                          textbook(r, {{2.5, 2.4, 0.1}, {5.0, 6.0, 0.1}}, 0.032)));
    }
    EXPECT_LT(worst, 2e-4);
}

// The damped curve over the undamped one is exp(-(qdamp r)^2 / 2); a scale
// factor multiplies the whole curve.
TEST_F(PdfUpdate, DampingRatioAndScale) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    const std::vector<float> plain = p.ycalc;
    p.qdamp = 0.2f;
    p.scalef = 2.0f;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    for (int q = 0; q < 600; q += 37) {
        const double r = p.x[q];
        EXPECT_NEAR(p.ycalc[q], 2.0 * plain[q] * std::exp(-(0.2 * r) * (0.2 * r) / 2), 1e-5) << r;
    }
}

// The termination against a direct DFT in double precision of the curve
// padded to L = 2n - 1: frequencies |k| <= kc - 2 kept, kc = ceil(qmax dr L
// / 2 pi); here 12 * 0.01 * 1199 / 2 pi = 22.9, so kc = 23.
TEST_F(PdfUpdate, QmaxTerminationEqualsADirectTransform) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    const std::vector<float> plain = p.ycalc;
    p.use_qmax = true;
    p.qmax = 12.0f;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    const int n = 600, len = 2 * n - 1, kc = 23;
    std::vector<std::complex<double>> spectrum(len);
    for (int k = 0; k < len; ++k) {
        if (k > kc - 2 && k < len - (kc - 2)) continue;  // the band zeroed
        for (int j = 0; j < n; ++j)
            spectrum[k] += static_cast<double>(plain[j]) * std::polar(1.0, -2 * std::numbers::pi * j * k / len);
    }
    double peak = 0, worst = 0;
    for (int j = 0; j < n; ++j) {
        std::complex<double> v = 0;
        for (int k = 0; k < len; ++k) v += spectrum[k] * std::polar(1.0, 2 * std::numbers::pi * j * k / len);
        const double expected = v.real() / len;
        peak = std::max(peak, std::fabs(expected));
        worst = std::max(worst, std::fabs(expected - p.ycalc[j]));
    }
    EXPECT_LT(worst, 1e-4 * peak);
    // kc beyond the spectrum: nothing is zeroed and the curve comes back.
    p.qmax = 1.0e4f;
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    for (int j = 0; j < n; j += 41) EXPECT_NEAR(p.ycalc[j], plain[j], 1e-4);
}

TEST_F(PdfUpdate, EmptyKindAddsNothing) {
    store({});
    ASSERT_TRUE(Update_Pdf_From_Pairs());
    const PDF_Pattern& p = fitting_state().Current_Pattern;
    for (int q = 0; q < 600; q += 50) EXPECT_NEAR(p.ycalc[q], -4 * std::numbers::pi * 0.032 * p.x[q], 1e-5);
}

// Codes that name an atom or a translation the lists do not hold, or a count
// beyond the stored codes, are refused with ycalc cleared.
TEST_F(PdfUpdate, CodesOutsideTheListsAreRefused) {
    struct Case {
        const char* name;
        std::vector<Stored_Pair> pairs;
        int n_dist;  // -1: the number of pairs
    };
    const Case cases[] = {
        {"super-cell atom 3 of 2", {{3, 1, 1, 1}}, -1},
        {"asymmetric atom 2 of 1", {{1, 2, 2, 1}}, -1},
        {"translation 3 of 2", {{1, 1, 3, 1}}, -1},
        {"translation 0", {{2, 1, 0, 1}}, -1},
        {"count beyond the codes", {{2, 1, 1, 1}}, 2},
        {"the origin with itself", {{1, 1, 1, 1}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.pairs);
        if (c.n_dist >= 0) pair_histogram().kinds[0].n_dist = c.n_dist;
        console.clear();
        fitting_state().Current_Pattern.ycalc.assign(600, 7.0f);
        EXPECT_FALSE(Update_Pdf_From_Pairs());
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.back().rfind(" => The PDF update is refused: ", 0), 0u) << console.back();
        EXPECT_EQ(fitting_state().Current_Pattern.ycalc, std::vector<float>(600, 0.0f));
    }
    // A histogram with fewer kinds than the phase.
    store({{2, 1, 1, 6}});
    fitting_state().Current_Phase.n_pair_kinds = 2;
    EXPECT_FALSE(Update_Pdf_From_Pairs());
}

// Gaussians from explicit lists: +-5 widths, added to what ycalc holds.
TEST_F(PdfUpdate, GaussiansFromExplicitLists) {
    PDF_Pattern& p = fitting_state().Current_Pattern;
    p.ycalc.assign(600, 1.0f);
    // FWHM 0.235482 is sigma 0.1.
    const std::vector<std::vector<float>> dist = {{2.0f, 3.0f}}, fwhm = {{0.235482f, 0.235482f}};
    const std::vector<std::vector<int>> mult = {{2, 4}};
    const std::vector<float> amp = {0.5f};
    const std::vector<int> count = {2};
    ASSERT_TRUE(Calc_All_Gaussians(dist, fwhm, amp, mult, count));
    for (int q = 0; q < 600; q += 7) {
        const double r = p.x[q];
        const auto g = [&](double c) {
            return std::exp(-(r - c) * (r - c) / 0.02) / (0.1 * std::sqrt(2 * std::numbers::pi));
        };
        EXPECT_NEAR(p.ycalc[q], 1.0 + 1.0 * g(2.0) + 2.0 * g(3.0), 2e-5) << r;
    }
    const std::vector<int> too_many = {3};
    EXPECT_FALSE(Calc_All_Gaussians(dist, fwhm, amp, mult, too_many));
}

// Unit area: the peak of a width-1 Gaussian is 2 sqrt(ln 2 / pi) and half
// the peak stands half a width from the centre.
TEST(GaussianProfile, PeakAndHalfMaximum) {
    const std::vector<float> x = {0.0f, 0.5f, -0.5f};
    const std::vector<float> y = Gaussian_Profile(x, 1.0f);
    EXPECT_NEAR(y[0], 2 * std::sqrt(std::log(2.0) / std::numbers::pi), 1e-6);
    EXPECT_NEAR(y[1], y[0] / 2, 1e-6);
    EXPECT_NEAR(y[2], y[0] / 2, 1e-6);
}

}  // namespace
}  // namespace kestrel::radialsum
