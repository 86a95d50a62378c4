// SPDX-License-Identifier: GPL-3.0-or-later
// Time-of-flight and energy-dispersive peak parameters and profiles: every
// analytic derivative of the calculated intensity against central
// differences of the recomputed pattern, for every profile code; the
// normal equations against J^T W J and J^T W r summed independently; the
// width guards; symmetric energy-dispersive peaks whatever the peak record
// held before; the layer term of a layered phase.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tof_eds_fixture.hpp"

namespace kestrel::engine {
namespace tdt {

void check_all(Job& j, const std::string& what, bool cell_only) {
    ASSERT_GT(j.nref, 10) << what;
    const CW_Evaluation base = j.evaluate();
    for (const auto& [name, q] : j.number) {
        const bool cell = name.rfind("A..F", 0) == 0;
        if (cell != cell_only) continue;
        double scale = 0.0;
        const double err = column_error(j, base, q, scale);
        EXPECT_GT(scale, 0.0) << what << " " << name << ": no derivative";
        EXPECT_LT(err, 3e-3) << what << " " << name << " (largest value " << scale << ")";
    }
}

// The job's pattern with its reflection 2 2 1 alone.
void single_reflection(Job& j) {
    auto& a = j.job->arrays;
    Reflection_At(a.IREFS, 0, 0) = *Encode_Reflection_Code(2, 2, 1, 1, 1);
    REFS_at(a.REFS, 0, Refs_Intensity, 0) = 2.0f;
    Reflection_At(a.FF, 0, 0) = 500.0f;
    j.nref = 1;
    for (int i = 0; i < Points; ++i) Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, 1, j.job->dims.MaxREFLX);
}

TEST(TOF_EDS_Profile, OneReflectionMatchesTheClosedFormsOfScipyAndNumpy) {
    // tools/engine/tof_eds_profile_reference.py: the exponentials convolved
    // with the Gaussian through exponnorm, with the Lorentzian by numerical
    // quadrature against cauchy; the energy-dispersive pseudo-Voigts in numpy.
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/tof_eds_profile_reference.txt");
    ASSERT_TRUE(in) << "tof_eds_profile_reference.txt";
    std::map<std::string, std::vector<std::pair<int, double>>> ref;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string kind;
        int i = 0;
        double y = 0.0;
        is >> kind >> i >> y;
        ref[kind].push_back({i, y});
    }
    const struct {
        const char* kind;
        int uni, npr;
    } cases[] = {{"tof9", 1, Npr_Tof}, {"tof10", 1, Npr_Tof_Crossover}, {"eds5", 2, Npr_PVoigt}, {"eds7", 2, Npr_TCH_PVoigt}};
    for (const auto& c : cases) {
        Job j(c.uni, c.npr);
        single_reflection(j);
        const CW_Evaluation e = j.evaluate();
        const auto& r = ref[c.kind];
        ASSERT_GT(r.size(), 40u) << c.kind;
        double peak = 0.0;
        for (const auto& [i, y] : r) peak = std::max(peak, y);
        // A time-of-flight position near 10^4 microseconds holds about 1e-3 in
        // single precision: on the flank (slope 0.08 of the peak per
        // microsecond) that is 8e-5 of the peak.
        const double tol = c.uni == 1 ? 1.5e-4 : 2e-5;
        for (const auto& [i, y] : r)
            EXPECT_NEAR(e.YC[static_cast<std::size_t>(i - 1)], y, tol * peak) << c.kind << " point " << i;
    }
}

TEST(TOF_Profile, EveryDerivativeMatchesCentralDifferencesForEveryProfileCode) {
    // Code 7 places its peak with the zero and the d^2 term as 9 and 13 do
    // (their derivatives are formed for it); 13 differentiates alpha and beta
    // without the resolution table's ALFI and BETI.
    for (int npr : {Npr_TCH_PVoigt, Npr_Tof, Npr_Tof_Crossover, Npr_Tof_Full}) {
        Job j(1, npr);
        check_all(j, "TOF Npr " + std::to_string(npr), false);
    }
}

// Iwg 1 in a time-of-flight or energy pattern: the variance made from the
// calculated intensity carries the pattern's variance factor (Cnorm), so a
// factor of 2 halves every weight.
TEST(TOF_EDS_Profile, CountingWeightsTakeThePatternsVarianceFactor) {
    for (int uni : {1, 2}) {
        Job j(uni, uni == 1 ? Npr_Tof : Npr_TCH_PVoigt);
        j.pc().Iwg = 1;
        j.pc().Cnorm = 1.0f;
        const CW_Evaluation one = j.evaluate();
        j.pc().Cnorm = 2.0f;
        const CW_Evaluation two = j.evaluate();
        int weighed = 0;
        for (std::size_t i = 0; i < one.Weight.size(); ++i) {
            if (one.Weight[i] <= 0.0f) continue;
            ++weighed;
            EXPECT_NEAR(two.Weight[i], 0.5f * one.Weight[i], 1e-6f * one.Weight[i]) << "Uni " << uni << " point " << i;
        }
        EXPECT_GT(weighed, 0) << "Uni " << uni;
    }
}

TEST(TOF_Profile, CellDerivativesMoveThePeakPosition) {
    for (int npr : {Npr_TCH_PVoigt, Npr_Tof, Npr_Tof_Crossover, Npr_Tof_Full}) {
        Job j(1, npr, true);
        check_all(j, "TOF Npr " + std::to_string(npr), true);
    }
}

TEST(TOF_Profile, CrossoverPositionCarriesTheHklShift) {
    // A quadratic shift model of the triclinic class (items 64-69): the
    // position of code 10 moves with it as its derivative says.
    Job j(1, Npr_Tof_Crossover);
    j.job->state.r.phase[0].ModS = 101;
    j.par(64) = 0.01f;
    j.refine("Shift64", 64, 1e-3f);
    j.job->state.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
    const CW_Evaluation base = j.evaluate();
    double scale = 0.0;
    const double err = column_error(j, base, j.number["Shift64"], scale);
    EXPECT_GT(scale, 0.0);
    EXPECT_LT(err, 3e-3);
}

// Anisotropic strain (the quartic form of the triclinic class, Lorentzian
// fraction xi) and isotropic size: their terms enter the Gaussian variance
// and the Lorentzian width through d (time of flight) or E0 (energy
// dispersive, TCH).
void with_microstructure(Job& j) {
    auto& ph = j.job->state.r.phase[0];
    ph.Str = 1;
    ph.Strain_Model = 1;
    ph.Size_Model = -10;  // isotropic
    const bool tof = j.uni == 1;
    j.par(18) = tof ? 0.5f : 2.0f;
    j.par(19) = tof ? 0.3f : 1.0f;
    j.par(21) = tof ? 0.2f : 1.0f;
    j.par(phase_slot::Strain_Xi) = 0.3f;
    j.par(51) = tof ? 0.2f : 2.0f;
    j.refine("S400", 18, tof ? 0.02f : 0.05f);
    j.refine("S040", 19, tof ? 0.02f : 0.05f);
    j.refine("S220", 21, tof ? 0.02f : 0.05f);
    j.refine("xi", phase_slot::Strain_Xi, 0.02f);
    j.refine("Size", 51, tof ? 0.02f : 0.2f);
    j.job->state.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
}

TEST(TOF_EDS_Profile, StrainSizeAndTheirMixingMatchCentralDifferences) {
    const struct {
        int uni, npr;
    } cases[] = {{1, Npr_TCH_PVoigt}, {1, Npr_Tof}, {1, Npr_Tof_Full}, {2, Npr_TCH_PVoigt}};
    for (const auto& c : cases) {
        Job j(c.uni, c.npr);
        with_microstructure(j);
        const CW_Evaluation base = j.evaluate();
        for (const char* name : {"S400", "S040", "S220", "xi", "Size"}) {
            double scale = 0.0;
            const double err = column_error(j, base, j.number[name], scale);
            EXPECT_GT(scale, 0.0) << c.uni << " " << c.npr << " " << name;
            EXPECT_LT(err, 3e-3) << c.uni << " Npr " << c.npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(TOF_Profile, SpecialReflectionTakesItsOwnFiveParameters) {
    // E0 adds to the variance, E1 to the Lorentzian width, E2 to the
    // position, E3 and E4 to their d^2 terms; Sig-0, tied to E0's number,
    // keeps the variance factor.
    for (int npr : {Npr_TCH_PVoigt, Npr_Tof}) {
        Job j(1, npr);
        auto& a = j.job->arrays;
        const int slot = j.nref / 2, own = 200;
        Reflection_At(a.SPEC_REF, slot, 0) = 1;
        Reflection_At(a.ICOD, slot, 0) = own;
        const float v[5] = {3.0f, 1.0f, 2.0f, 1.5f, 0.5f};
        const char* names[5] = {"E0", "E1", "E2", "E3", "E4"};
        const float steps[5] = {0.3f, 0.1f, 1.0f, 0.3f, 0.1f};
        for (int e = 0; e < 5; ++e) {
            j.par(own + e) = v[e];
            j.refine(names[e], own + e, steps[e]);
        }
        j.job->state.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
        const CW_Evaluation base = j.evaluate();
        for (const char* name : names) {
            double scale = 0.0;
            const double err = column_error(j, base, j.number[name], scale);
            EXPECT_GT(scale, 0.0) << npr << " " << name;
            EXPECT_LT(err, 3e-3) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
        }
    }
}

TEST(EDS_Profile, EveryDerivativeMatchesCentralDifferencesForEveryProfileCode) {
    for (int npr : {Npr_Gaussian, Npr_Lorentzian, Npr_Modified_Lorentzian, Npr_Intermediate_Lorentzian, Npr_PVoigt,
                    Npr_TCH_PVoigt}) {
        Job j(2, npr);
        check_all(j, "EDS Npr " + std::to_string(npr), false);
        Job f(2, npr, true);
        check_all(f, "EDS flat Npr " + std::to_string(npr), true);
    }
}

TEST(EDS_Profile, ParametersNoShapeReadsHaveNoDerivative) {
    // Y and Shape1 of a Gaussian, Y of a pseudo-Voigt: they change nothing,
    // so their columns are 0 (not the intensity's).
    for (int npr : {Npr_Gaussian, Npr_PVoigt}) {
        Job j(2, npr);
        if (npr == Npr_Gaussian) j.refine("Shape1", phase_slot::Shape1, 1e-2f);
        j.refine("Y", phase_slot::Y, 1e-2f);
        j.job->state.r.run.Refined_Parameter_Count = static_cast<int>(j.value.size());
        const CW_Evaluation e = j.evaluate();
        const int npar = static_cast<int>(j.value.size());
        for (const char* name : {"Shape1", "Y"}) {
            if (npr == Npr_PVoigt && std::string(name) == "Shape1") continue;
            const int q = j.number[name];
            double big = 0.0;
            for (int i = 0; i < Points; ++i) big = std::max(big, std::abs(double(e.Point_Derivs[i * npar + q - 1])));
            EXPECT_EQ(big, 0.0) << "Npr " << npr << " " << name;
        }
    }
}

TEST(EDS_Profile, TchPeaksAreSymmetricWhateverThePeakRecordHeld) {
    // A context that an axial-divergence peak used before: the energy-
    // dispersive pseudo-Voigt must not take its asymmetry.
    Job j(2, Npr_TCH_PVoigt);
    const CW_Evaluation e = j.evaluate();
    const Dispersive_Pattern_Setup setup = Prepare_Dispersive_Pattern(*j.job, 1, Standard_Structure_Factor_Kernels());
    CW_Thread_Context ctx = Make_CW_Thread_Context(*j.job, setup.Base);
    ctx.Peak.Asym_Flag = true;
    ctx.Peak.Asym_SL = 0.05f;
    ctx.Peak.Asym_DL = 0.04f;
    std::vector<float> d(static_cast<std::size_t>(setup.Base.Npar));
    for (int i : {37, 150, 201, 333}) {
        const float x = Reflection_At(j.job->arrays.TXV, i - 1, 0);
        const float yc = Calc_Profile_EDS(*j.job, setup, ctx, e.Rows, i, x, 1, j.nref, d);
        EXPECT_FLOAT_EQ(yc, e.YC[static_cast<std::size_t>(i - 1)]) << "point " << i;
    }
}

TEST(TOF_EDS_Profile, NormalEquationsAreTheWeightedSumsOfThePointDerivatives) {
    for (int uni : {1, 2}) {
        Job j(uni, Npr_TCH_PVoigt);
        j.pc().Iwg = 0;  // weights 1 / VAR
        const CW_Evaluation e = j.evaluate();
        const int npar = static_cast<int>(j.value.size());
        ASSERT_EQ(e.Normal.Npar, npar);
        std::vector<double> vx(npar, 0.0), rj(static_cast<std::size_t>(npar) * npar, 0.0);
        double chi2 = 0.0;
        for (int i = 0; i < Points; ++i) {
            // The weight and the residual are single-precision quantities.
            const double w = 1.0f / Reflection_At(j.job->arrays.VAR, i, 0);
            const double r = Reflection_At(j.job->arrays.Y, i, 0) - e.YC[i] - 20.0f;
            chi2 += w * r * r;
            for (int p = 0; p < npar; ++p) {
                const double dp = e.Point_Derivs[i * npar + p];
                vx[p] += w * r * dp;
                for (int q = p; q < npar; ++q) rj[p * npar + q] += w * dp * e.Point_Derivs[i * npar + q];
            }
        }
        EXPECT_NEAR(e.Normal.Chi2, chi2, 1e-9 * chi2);
        for (int p = 0; p < npar; ++p) {
            EXPECT_NEAR(e.Normal.VX[p], vx[p], 1e-9 * std::abs(vx[p]) + 1e-12) << uni << " " << p;
            for (int q = p; q < npar; ++q)
                EXPECT_NEAR(e.Normal.RJAC[p * npar + q], rj[p * npar + q], 1e-9 * std::abs(rj[p * npar + q]) + 1e-12);
        }
    }
}

TEST(TOF_EDS_Profile, NegativeWidthsAreFixedWithTheirListingLines) {
    {
        Job j(1, Npr_Tof);
        j.par(5) = -1.0e4f;  // Sig-0: a negative variance everywhere
        j.par(48) = -1.0e3f; // Gam-0
        const CW_Evaluation e = j.evaluate();
        EXPECT_EQ(e.Negative_G, -1);
        EXPECT_EQ(e.Negative_L, -1);
        ASSERT_FALSE(e.Rows.Messages.empty());
        const std::string& m = e.Rows.Messages.front();
        EXPECT_EQ(m.rfind(" => Square of Gaussian-FWHM <0 :", 0), 0u) << m;
        EXPECT_NE(m.find(" for phase no.    1 at TOF:"), std::string::npos) << m;
        EXPECT_NE(m.find(" Fixing to HG=1.0e-10"), std::string::npos) << m;
        EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFG, 0, 0), 1.0e-10f);
        EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFL, 0, 0), 1.0e-10f);
        for (float y : e.YC) EXPECT_TRUE(std::isfinite(y));
    }
    {
        Job j(2, Npr_TCH_PVoigt);
        j.par(phase_slot::W) = -10.0f;
        j.par(phase_slot::Y) = -10.0f;
        const CW_Evaluation e = j.evaluate();
        EXPECT_EQ(e.Negative_G, -1);
        EXPECT_EQ(e.Negative_L, -1);
        ASSERT_GE(e.Rows.Messages.size(), 2u);
        EXPECT_EQ(e.Rows.Messages[0].rfind(" => Square of FWHM(G) < 0 at 2theta: ", 0), 0u);
        EXPECT_EQ(e.Rows.Messages[1].rfind(" => Lorentzian FWHM < 0 at Energy: ", 0), 0u);
        for (float y : e.YC) EXPECT_TRUE(std::isfinite(y));
    }
}

TEST(TOF_EDS_Profile, CalculatedPatternsOnlyGiveTheIntensities) {
    // |Job| >= 2: the same calculated intensities, no derivatives and no
    // normal equations.
    for (int uni : {1, 2}) {
        Job j(uni, Npr_TCH_PVoigt);
        const CW_Evaluation refined = j.evaluate();
        j.pc().Job = uni == 1 ? -3 : 2;
        const CW_Evaluation calculated = j.evaluate();
        EXPECT_EQ(calculated.Normal.Npar, 0);
        EXPECT_EQ(calculated.YC, refined.YC);
        for (float d : calculated.Point_Derivs) ASSERT_EQ(d, 0.0f);
    }
}

// A layered phase (LAYER_C) in time of flight: a reflection off the layer
// axis gains LT^2 / (8 ln 2) in its Gaussian variance, LT = Dtt1 d^3 l c*^2
// hand computed from the job's metric; h = k = 0 or l = 0 keeps its width.
TEST(TOF_Profile, ALayeredPhaseBroadensItsReflectionsOffTheLayerAxis) {
    Job j(1, Npr_Tof);
    auto& a = j.job->arrays;
    j.evaluate();
    std::vector<float> var0(static_cast<std::size_t>(j.nref));
    for (int k = 0; k < j.nref; ++k) var0[static_cast<std::size_t>(k)] = Reflection_At(a.HALFG, k, 0);
    const float cstar = 0.31f;
    j.job->state.kept.structure[0].Cell.Recip_Lengths = {0.33f, 0.32f, cstar};
    j.job->state.r.phase[0].Layer_Axis = 3;
    j.evaluate();
    const float metric[6] = {j.par(6), j.par(7), j.par(8), j.par(9), j.par(10), j.par(11)};
    int broadened = 0, kept = 0;
    for (int k = 0; k < j.nref; ++k) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, k, 0));
        const double h = c.h, kk = c.k, l = c.l;
        const double s2 = metric[0] * h * h + metric[1] * kk * kk + metric[2] * l * l + metric[3] * kk * l +
                          metric[4] * h * l + metric[5] * h * kk;
        const double d = 1.0 / std::sqrt(s2);
        const double LT = (c.h != 0 || c.k != 0) ? 10000.0 * d * d * d * l * cstar * cstar : 0.0;
        const double v0 = var0[static_cast<std::size_t>(k)], v1 = Reflection_At(a.HALFG, k, 0);
        EXPECT_NEAR(v1 - v0, LT * LT / 5.5451775, 1e-4 * std::max(1.0, v1)) << c.h << " " << c.k << " " << c.l;
        (LT != 0.0 ? broadened : kept) += 1;
    }
    EXPECT_GT(broadened, 0);
    EXPECT_GT(kept, 0);
}

}  // namespace tdt
}  // namespace kestrel::engine
