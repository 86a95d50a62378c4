// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength peak parameters and profile: every analytic
// derivative of the calculated intensity against central differences of the
// recomputed pattern, for every profile code and parameter kind; the normal
// equations against J^T W J and J^T W r summed independently in double; the
// same results bit for bit with one and several threads; the width guards and
// an unreachable reflection; the layer term of a layered phase.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cw_profile_fixture.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"

namespace kestrel::engine {
namespace cwt {

TEST(CW_Profile, EveryDerivativeMatchesCentralDifferencesForEveryProfileCode) {
    for (int npr : {0, 1, 2, 3, 4, 5, 6, 7, 11, 12}) {
        Cw_Job j(npr);
        ASSERT_GT(j.nref, 10);
        const CW_Evaluation base = j.evaluate();
        for (const auto& [name, q] : j.number) {
            if (name == "Lambda" || name.rfind("A..F", 0) == 0) continue;  // with theta-independent widths below
            double scale = 0.0;
            const double err = column_error(j, base, q, scale);
            EXPECT_GT(scale, 0.0) << "Npr " << npr << " " << name << ": no derivative";
            double tol = 2e-3;
            if (npr == 6 && (name == "Shape1" || name == "X" || name == "Y")) tol = 2e-2;
            // The axial-divergence integral takes its number of nodes from
            // S_L and D_L, so the recomputed profile steps as they change
            // (differences of 1e-4, 1e-3 and 3e-3 disagree among themselves
            // by as much); the analytic value is the integral's at fixed nodes.
            if ((npr == 7 || npr == 12) && (name == "slot41" || name == "slot42")) tol = 2e-2;
            // The split pseudo-Voigt's second derivative jumps at its centre:
            // the central difference of the position carries an error of
            // about the step over the width.
            if (npr == 11 && (name == "Zero" || name == "SyCos" || name == "SySin")) tol = 5e-3;
            EXPECT_LT(err, tol) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(CW_Profile, TwoPhasesKeepTheirOwnDerivatives) {
    Cw_Job j(7, false, true);
    const CW_Evaluation base = j.evaluate();
    for (const auto& [name, q] : j.number) {
        if (name == "Lambda" || name.rfind("A..F", 0) == 0) continue;
        double scale = 0.0;
        const double err = column_error(j, base, q, scale);
        EXPECT_GT(scale, 0.0) << name;
        // S_L and D_L: the axial-divergence integral's nodes, as above.
        const double tol = name == "slot41" || name == "slot42" ? 2e-2 : 2e-3;
        EXPECT_LT(err, tol) << name << " (largest value " << scale << ")";
    }
    const CW_Evaluation many = j.evaluate(4, 5);
    EXPECT_EQ(0, std::memcmp(base.Normal.RJAC.data(), many.Normal.RJAC.data(), base.Normal.RJAC.size() * sizeof(double)));
    EXPECT_EQ(0, std::memcmp(base.YC.data(), many.YC.data(), base.YC.size() * sizeof(float)));
}

TEST(CW_Profile, CellAndWavelengthDerivativesMoveThePeakPosition) {
    for (int npr : {0, 5, 7, 12}) {
        Cw_Job j(npr, true);
        const CW_Evaluation base = j.evaluate();
        for (const auto& [name, q] : j.number) {
            if (name != "Lambda" && name.rfind("A..F", 0) != 0) continue;
            double scale = 0.0;
            const double err = column_error(j, base, q, scale);
            EXPECT_GT(scale, 0.0) << "Npr " << npr << " " << name;
            EXPECT_LT(err, 3e-3) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(CW_Profile, TwoPhasesCellDerivatives) {
    for (int npr : {0, 5, 7}) {
        Cw_Job j(npr, true, true);
        const CW_Evaluation base = j.evaluate();
        for (const auto& [name, q] : j.number) {
            if (name.find("A..F") == std::string::npos && name != "Zero") continue;
            double scale = 0.0;
            const double err = column_error(j, base, q, scale);
            EXPECT_GT(scale, 0.0) << "Npr " << npr << " " << name;
            EXPECT_LT(err, 3e-3) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(CW_Profile, SpecialReflectionTermsMatchCentralDifferences) {
    // Reflection 5 carries its own five terms (HG^2, HL, position, U, Y
    // through HL) in slots 200-204 of its phase.
    for (int npr : {5, 7}) {
        Cw_Job j(npr);
        auto& a = j.job->arrays;
        const int slot = 4;
        Reflection_At(a.SPEC_REF, slot, 0) = 1;
        Reflection_At(a.ICOD, slot, 0) = 200;
        const float e[5] = {0.004f, 0.01f, 0.003f, 0.002f, 0.01f};
        for (int k = 0; k < 5; ++k) {
            j.par(200 + k) = e[k];
            j.refine("E" + std::to_string(k), 200 + k);
        }
        j.job->state.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
        const CW_Evaluation base = j.evaluate();
        for (int k = 0; k < 5; ++k) {
            const std::string name = "E" + std::to_string(k);
            // E1 and E4 act through the Lorentzian width, which only the TCH shape has.
            if (npr != 7 && (k == 1 || k == 4)) continue;
            double scale = 0.0;
            const double err = column_error(j, base, j.number.at(name), scale);
            EXPECT_GT(scale, 0.0) << "Npr " << npr << " " << name;
            EXPECT_LT(err, 2e-3) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(CW_Profile, NormalEquationsAreJTransposeWJAndJTransposeWr) {
    // Summed here in double from the point derivatives, weights 1/VAR and
    // residuals Y - YC - background; the single-precision weight and
    // residual of the cycle allow a few parts in 1e7 of the sum of |terms|.
    Cw_Job j(7);
    const CW_Evaluation e = j.evaluate();
    const auto& a = j.job->arrays;
    const int n = static_cast<int>(j.value.size());
    std::vector<double> M(static_cast<std::size_t>(n) * n, 0.0), Mabs(M), v(static_cast<std::size_t>(n), 0.0), vabs(v);
    double chi2 = 0.0;
    for (int i = 0; i < Points; ++i) {
        const double w = 1.0 / Reflection_At(a.VAR, i, 0);
        const double r = double(Reflection_At(a.Y, i, 0)) - e.YC[i] - Reflection_At(a.BK, i, 0);
        chi2 += w * r * r;
        for (int p = 0; p < n; ++p) {
            const double dp = e.Point_Derivs[static_cast<std::size_t>(i) * n + p];
            v[p] += w * dp * r;
            vabs[p] += std::abs(w * dp * r);
            for (int q = 0; q < n; ++q) {
                const double t = w * dp * e.Point_Derivs[static_cast<std::size_t>(i) * n + q];
                M[static_cast<std::size_t>(p) * n + q] += t;
                Mabs[static_cast<std::size_t>(p) * n + q] += std::abs(t);
            }
        }
    }
    EXPECT_NEAR(e.Normal.Chi2, chi2, 1e-6 * chi2);
    for (int p = 0; p < n; ++p) {
        EXPECT_NEAR(e.Normal.VX[p], v[p], 1e-5 * vabs[p] + 1e-12) << p;
        for (int q = p; q < n; ++q) {
            const std::size_t pq = static_cast<std::size_t>(p) * n + q;
            EXPECT_NEAR(e.Normal.RJAC[pq], M[pq], 1e-6 * Mabs[pq] + 1e-12) << p << " " << q;
        }
    }
}

TEST(CW_Profile, ResultsAreBitIdenticalForAnyThreadCount) {
    Cw_Job j(7);
    const CW_Evaluation one = j.evaluate(1, 7);
    for (int threads : {2, 3, 8}) {
        const CW_Evaluation many = j.evaluate(threads, 7);
        EXPECT_EQ(many.Threads_Used, threads);
        ASSERT_EQ(one.YC.size(), many.YC.size());
        EXPECT_EQ(0, std::memcmp(one.YC.data(), many.YC.data(), one.YC.size() * sizeof(float))) << threads;
        EXPECT_EQ(0, std::memcmp(one.Normal.RJAC.data(), many.Normal.RJAC.data(), one.Normal.RJAC.size() * sizeof(double)));
        EXPECT_EQ(0, std::memcmp(one.Normal.VX.data(), many.Normal.VX.data(), one.Normal.VX.size() * sizeof(double)));
        EXPECT_EQ(one.Normal.Chi2, many.Normal.Chi2);
    }
}

// Iwg 1: the variance of a point is its calculated intensity over IWW times
// the pattern's variance factor (the Cnorm its reader set, 2 for data
// normalised to twice their monitor): every weight, and chi^2, halves.
TEST(CW_Profile, CountingWeightsTakeThePatternsVarianceFactor) {
    Cw_Job j(5);
    auto& pc = j.job->state.r.pattern[0];
    pc.Iwg = 1;
    pc.Cnorm = 1.0f;
    const CW_Evaluation one = j.evaluate();
    pc.Cnorm = 2.0f;
    const CW_Evaluation two = j.evaluate();
    ASSERT_EQ(one.Weight.size(), two.Weight.size());
    int weighed = 0;
    for (std::size_t i = 0; i < one.Weight.size(); ++i) {
        if (one.Weight[i] <= 0.0f) continue;
        ++weighed;
        EXPECT_NEAR(two.Weight[i], 0.5f * one.Weight[i], 1e-6f * one.Weight[i]) << i;
    }
    EXPECT_GT(weighed, 0);
    EXPECT_NEAR(two.Normal.Chi2, 0.5 * one.Normal.Chi2, 1e-6 * one.Normal.Chi2);
}

TEST(CW_Profile, PointWeightsByScheme) {
    Cw_Job j(5);
    auto& a = j.job->arrays;
    auto& pc = j.job->state.r.pattern[0];
    // Point 3: Y = 50 + 10 sin(0.6), VAR = 42, background 20; yc = 100.
    const float y = Reflection_At(a.Y, 2, 0), var = Reflection_At(a.VAR, 2, 0), b = 20.0f, yc = 100.0f;
    struct Case {
        int iwg;
        double expected;
    };
    const double s2 = 0.2 * (2.0 * (yc + b) + y) / 3.0;
    for (const Case c : {Case{0, 1.0 / var}, Case{1, 1.0 / ((yc + b) / 1.0 * 0.5)}, Case{2, 1.0 / (s2 * s2 + var)}}) {
        pc.Iwg = c.iwg;
        const CW_Pattern_Setup setup = Prepare_CW_Pattern(*j.job, 1, Structure_Factor_Kernels{});
        EXPECT_NEAR(CW_Point_Weight(*j.job, setup, 3, yc, b, 0.5f), c.expected, 1e-6 * c.expected) << c.iwg;
    }
    // No usable variance: no weight (not inf).
    pc.Iwg = 0;
    Reflection_At(a.VAR, 2, 0) = 0.0f;
    const CW_Pattern_Setup setup = Prepare_CW_Pattern(*j.job, 1, Structure_Factor_Kernels{});
    EXPECT_EQ(CW_Point_Weight(*j.job, setup, 3, yc, b, 1.0f), 0.0f);
}

TEST(CW_Profile, NegativeWidthsAreFixedWithTheListingLineAndTheFlags) {
    Cw_Job j(7);
    j.par(phase_slot::W) = -5.0f;  // HG^2 < 0 everywhere
    j.par(phase_slot::Y) = -5.0f;  // HL < 0
    const CW_Evaluation e = j.evaluate();
    EXPECT_EQ(e.Negative_G, -1);
    EXPECT_EQ(e.Negative_L, -1);
    ASSERT_FALSE(e.Rows.Messages.empty());
    // (A, F8.3, A, I4, A) with the first reflection's position.
    const float pos = REFS_at(j.job->arrays.REFS, 0, Refs_Position, 0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8.3f", pos);
    EXPECT_EQ(e.Rows.Messages[0],
              std::string(" => Square of FWHM(G) < 0 at 2theta: ") + buf + " for phase no.    1 -> Fixing to HG=1.0e-10");
    EXPECT_EQ(e.Rows.Messages[1],
              std::string(" => Lorentzian FWHM < 0 at 2theta: ") + buf + " for phase no.    1 -> Fixing to HL=1.0e-10");
    EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFG, 0, 0), 1.0e-10f);
    EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFL, 0, 0), 1.0e-10f);
}

TEST(CW_Profile, AnUnreachableReflectionLeavesAZeroRowAndAddsNothing) {
    Cw_Job j(5);
    // The last reflection moved beyond 2theta = 180 (sin^2 theta > 1).
    auto& a = j.job->arrays;
    const int last = j.nref - 1;
    Reflection_At(a.IREFS, last, 0) = *Encode_Reflection_Code(40, 40, 40, 1, 1);
    REFS_at(a.REFS, last, Refs_Position, 0) = 30.0f;  // its earlier values
    const CW_Evaluation e = j.evaluate();
    const int n = static_cast<int>(j.value.size());
    for (int q = 0; q < n; ++q) EXPECT_EQ(e.Rows.Dersto[static_cast<std::size_t>(last) * n + q], 0.0f);
    EXPECT_EQ(REFS_at(a.REFS, last, Refs_Position, 0), 30.0f);
}

// The cycles evaluate each pattern into the evaluation they keep: one that
// held another job's pattern (other peaks, other set-ups, rows and room
// left from it) gives the bits a new one gives, on the asymmetric TCH job.
TEST(CW_Profile, AnEvaluationUsedAgainGivesTheBitsOfANewOne) {
    auto into = [](Cw_Job& j, CW_Evaluation& e, int threads) {
        const CW_Pattern_Setup setup = Prepare_CW_Pattern(*j.job, 1, j.kernels);
        CW_Evaluation_Options o;
        o.Threads = threads;
        o.Keep_Point_Derivatives = true;
        o.Mode = j.mode;
        Evaluate_CW_Pattern(*j.job, setup, o, e);
    };
    Cw_Job tch(7), other(7);
    // Other positions, widths and axial divergence.
    other.job->state.r.pattern_params[0].Glb_Value[pattern_slot::Zero - 1] = -0.03f;
    other.par(phase_slot::S_L) = 0.035f;
    other.par(phase_slot::U) = 0.05f;
    CW_Evaluation fresh, kept;
    into(tch, fresh, 1);
    ASSERT_GT(fresh.Normal.Chi2, 0.0);
    for (int threads : {1, 3}) {
        into(other, kept, threads);
        into(tch, kept, threads);
        ASSERT_EQ(fresh.YC.size(), kept.YC.size());
        EXPECT_EQ(0, std::memcmp(fresh.YC.data(), kept.YC.data(), fresh.YC.size() * sizeof(float))) << threads;
        ASSERT_EQ(fresh.Point_Derivs.size(), kept.Point_Derivs.size());
        EXPECT_EQ(0, std::memcmp(fresh.Point_Derivs.data(), kept.Point_Derivs.data(),
                                 fresh.Point_Derivs.size() * sizeof(float))) << threads;
        EXPECT_EQ(0, std::memcmp(fresh.Normal.RJAC.data(), kept.Normal.RJAC.data(),
                                 fresh.Normal.RJAC.size() * sizeof(double))) << threads;
        EXPECT_EQ(0, std::memcmp(fresh.Normal.VX.data(), kept.Normal.VX.data(), fresh.Normal.VX.size() * sizeof(double)))
            << threads;
        EXPECT_EQ(fresh.Normal.Chi2, kept.Normal.Chi2) << threads;
    }
}


// A layered phase (LAYER_C): a reflection off the layer axis gains the
// Gaussian term T^2 with T = lambda 114.59155 l c*^2 d / cos(theta), hand
// computed from the job's metric; a reflection with h = k = 0 or l = 0
// keeps its width. The set-up's entries use the same term, so the cycle's
// widths of a layered phase equal those of the set-up.
TEST(CW_Profile, ALayeredPhaseBroadensItsReflectionsOffTheLayerAxis) {
    Cw_Job j(5);
    auto& a = j.job->arrays;
    const CW_Evaluation plain = j.evaluate();
    std::vector<float> hg0(static_cast<std::size_t>(j.nref));
    for (int k = 0; k < j.nref; ++k) hg0[static_cast<std::size_t>(k)] = Reflection_At(a.HALFG, k, 0);
    const float cstar = 0.2345f;
    j.job->state.kept.structure[0].Cell.Recip_Lengths = {0.25f, 0.245f, cstar};
    j.job->state.r.phase[0].Layer_Axis = 3;
    const CW_Evaluation layered = j.evaluate();
    const float metric[6] = {j.par(6), j.par(7), j.par(8), j.par(9), j.par(10), j.par(11)};
    int broadened = 0, kept = 0;
    for (int k = 0; k < j.nref; ++k) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, k, 0));
        const double h = c.h, kk = c.k, l = c.l;
        const double s2 = metric[0] * h * h + metric[1] * kk * kk + metric[2] * l * l + metric[3] * kk * l +
                          metric[4] * h * l + metric[5] * h * kk;
        const double lambda = c.wavelength == 2 ? 1.5444 : 1.5406;
        const double sin2 = 0.25 * lambda * lambda * s2;
        const double T = (c.h != 0 || c.k != 0) ? lambda * 114.59155 * l * cstar * cstar / std::sqrt(s2) /
                                                      std::sqrt(1.0 - sin2)
                                                : 0.0;
        const double g0 = hg0[static_cast<std::size_t>(k)], g1 = Reflection_At(a.HALFG, k, 0);
        EXPECT_NEAR(g1 * g1 - g0 * g0, T * T, 2e-4 * std::max(1.0, g1 * g1)) << c.h << " " << c.k << " " << c.l;
        (T != 0.0 ? broadened : kept) += 1;
    }
    EXPECT_GT(broadened, 0);
    EXPECT_GT(kept, 0);
    (void)plain;
    (void)layered;
}

}  // namespace cwt
}  // namespace kestrel::engine
