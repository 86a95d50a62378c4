// SPDX-License-Identifier: GPL-3.0-or-later
// The routine and pseudo-Voigt calculation modes at the level of one
// pattern: every derivative of the calculated intensity against central
// differences of the recomputed pattern (the harness of the general path),
// the calculated pattern and every derivative column equal to the general
// path's for the phases the modes serve, and the listing lines of fixed
// widths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "cw_profile_fixture.hpp"
#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace cwt {
namespace {

const CW_Mode_Routines* routine_mode() { return Calc_Mode_Routines(CM_NEUTRONS_N); }
const CW_Mode_Routines* pv_mode() { return Calc_Mode_Routines(PV_NEUTRONS_N); }

// Every column against central differences. The widths and asymmetry of the
// fixture depend on theta: the cell and wavelength columns are checked with
// flat ones (flat), like the general path's.
void check_columns(int npr, const CW_Mode_Routines* mode, bool flat, bool two_phases) {
    Cw_Job j(npr, flat, two_phases);
    j.mode = mode;
    ASSERT_GT(j.nref, 10);
    const CW_Evaluation base = j.evaluate();
    for (const auto& [name, q] : j.number) {
        const bool cell = name == "Lambda" || name.find("A..F") != std::string::npos;
        if (cell != flat) continue;
        double scale = 0.0;
        const double err = column_error(j, base, q, scale);
        EXPECT_GT(scale, 0.0) << "Npr " << npr << " " << name << ": no derivative";
        // S_L, D_L: the axial-divergence integral takes its nodes from them
        // (see the general path's test).
        const double tol = (name == "slot41" || name == "slot42") ? 2e-2 : flat ? 3e-3 : 2e-3;
        EXPECT_LT(err, tol) << "Npr " << npr << " " << name << " (largest value " << scale << ")";
    }
}

// The routine mode's code 7 peaks take the position and width slopes of the
// library's shape: with a slope of 0 the Zero, SyCos, SySin, U, V, W, GauSiz,
// X and Y columns of a symmetric peak keep only their normalisation and
// disagree with the differences by their whole size.
TEST(CalcModes, RoutineModeDerivativesMatchCentralDifferences) {
    for (int npr : {5, 7, 12}) {
        check_columns(npr, routine_mode(), false, false);
        check_columns(npr, routine_mode(), true, false);
    }
    // A code 7 phase beside a pseudo-Voigt phase: the routine mode serves
    // such a pattern (all code 7 would be the pseudo-Voigt mode).
    check_columns(7, routine_mode(), false, true);
}

TEST(CalcModes, PseudoVoigtModeDerivativesMatchCentralDifferences) {
    check_columns(7, pv_mode(), false, false);
    check_columns(7, pv_mode(), true, false);
}

// The modes leave out only what the phases they serve do not have (here:
// Jbt 2, no strain, size, satellites, special reflections, phase shifts,
// instrumental Gaussian term or xi): the pattern and every derivative are
// the general path's. They differ in the order of the single-precision
// operations only (code 7 of the routine mode folds dH/dHG into its rows
// and adds the eta term apart), hence 2e-6 of each column's largest value.
TEST(CalcModes, ModesEqualTheGeneralPath) {
    struct Case {
        const char* name;
        int npr;
        bool two_phases;
        const CW_Mode_Routines* mode;
    };
    const Case cases[] = {
        {"routine, pseudo-Voigt", 5, false, routine_mode()},
        {"routine, TCH", 7, false, routine_mode()},
        {"routine, axial pseudo-Voigt", 12, false, routine_mode()},
        {"routine, TCH beside a pseudo-Voigt", 7, true, routine_mode()},
        {"pseudo-Voigt mode", 7, false, pv_mode()},
    };
    for (const Case& c : cases) {
        for (bool flat : {false, true}) {
            Cw_Job j(c.npr, flat, c.two_phases);
            const CW_Evaluation general = j.evaluate();
            j.mode = c.mode;
            const CW_Evaluation mode = j.evaluate();
            const int npar = static_cast<int>(j.value.size());
            double ymax = 0.0, ydiff = 0.0;
            for (int i = 0; i < Points; ++i) {
                ymax = std::max(ymax, std::abs(double(general.YC[i])));
                ydiff = std::max(ydiff, std::abs(double(general.YC[i]) - double(mode.YC[i])));
            }
            EXPECT_GT(ymax, 0.0) << c.name;
            EXPECT_LE(ydiff, 2e-6 * ymax) << c.name;
            for (const auto& [name, q] : j.number) {
                double scale = 0.0, diff = 0.0;
                for (int i = 0; i < Points; ++i) {
                    const double g = general.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
                    const double m = mode.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
                    scale = std::max(scale, std::abs(g));
                    diff = std::max(diff, std::abs(g - m));
                }
                EXPECT_LE(diff, 2e-6 * scale + 1e-30) << c.name << (flat ? " (flat) " : " ") << name;
            }
            // The normal matrix, each element against the scale of its row
            // and column (sqrt(N_pp N_qq)): off-diagonal sums cancel.
            const auto& N = general.Normal.RJAC;
            for (int p = 0; p < npar; ++p)
                for (int q = p; q < npar; ++q) {
                    const std::size_t e = static_cast<std::size_t>(p) * npar + q;
                    const double s = std::sqrt(std::abs(N[static_cast<std::size_t>(p) * npar + p] *
                                                        N[static_cast<std::size_t>(q) * npar + q]));
                    EXPECT_NEAR(mode.Normal.RJAC[e], N[e], 1e-5 * s + 1e-20) << c.name << " RJAC " << p << " " << q;
                }
        }
    }
}

// Gaussian widths fixed at their bound over part of the pattern (U, V, W
// make the width squared 0.02 t^2 - 0.1 t + 0.0244 + 0.001 / cos^2(theta),
// with t = tan(theta), negative from t = 0.27, 2theta about 30 degrees, in
// the fixture's 21 to 39 degrees): the fixed width is no function
// of U, V, W, GauSiz, so the reflections there add nothing to those columns
// in the general path; the modes' TCH rows agree with it (their 1/HG gave
// those reflections slopes of order 1e10).
TEST(CalcModes, WidthsFixedAtTheirBoundCarryNoSlopeInTheModes) {
    for (const CW_Mode_Routines* m : {routine_mode(), pv_mode()}) {
        Cw_Job j(7, false, false);
        j.par(phase_slot::U) = 0.02f;
        j.par(phase_slot::V) = -0.1f;
        j.par(phase_slot::W) = 0.0244f;
        const CW_Evaluation general = j.evaluate();
        int fixed = 0;
        for (int k = 0; k < j.nref; ++k) fixed += Reflection_At(j.job->arrays.HALFG, k, 0) == 1.0e-10f;
        ASSERT_GT(fixed, 0);
        ASSERT_LT(fixed, j.nref);
        j.mode = m;
        const CW_Evaluation mode = j.evaluate();
        EXPECT_EQ(mode.Negative_G, -1);
        const int npar = static_cast<int>(j.value.size());
        for (const char* name : {"U", "V", "W", "GauSiz"}) {
            const int q = j.number.at(name);
            double scale = 0.0, diff = 0.0;
            for (int i = 0; i < Points; ++i) {
                const double g = general.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
                const double d = mode.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
                scale = std::max(scale, std::abs(g));
                diff = std::max(diff, std::abs(g - d));
            }
            EXPECT_GT(scale, 0.0) << name;
            EXPECT_LE(diff, 2e-6 * scale) << (m == pv_mode() ? "pseudo-Voigt mode " : "routine mode ") << name;
        }
    }
}

// The modes' routines run in the walk's fixed chunks: one thread and four
// give the same pattern and normal equations to the bit.
TEST(CalcModes, ResultsAreBitIdenticalForAnyThreadCount) {
    for (const CW_Mode_Routines* m : {routine_mode(), pv_mode()}) {
        Cw_Job j(7, false, m == routine_mode());
        j.mode = m;
        const CW_Evaluation one = j.evaluate(1, 256);
        const CW_Evaluation many = j.evaluate(4, 7);
        EXPECT_EQ(0, std::memcmp(one.YC.data(), many.YC.data(), one.YC.size() * sizeof(float)));
        ASSERT_EQ(one.Normal.RJAC.size(), many.Normal.RJAC.size());
        EXPECT_EQ(0, std::memcmp(one.Normal.RJAC.data(), many.Normal.RJAC.data(), one.Normal.RJAC.size() * sizeof(double)));
        EXPECT_EQ(0, std::memcmp(one.Normal.VX.data(), many.Normal.VX.data(), one.Normal.VX.size() * sizeof(double)));
    }
}

// The routine mode writes its own lines for fixed widths: two blanks and no
// arrow before "Fixing", and "<0" for the Lorentzian width.
TEST(CalcModes, RoutineModeNegativeWidthLines) {
    Cw_Job j(7);
    j.mode = routine_mode();
    j.par(phase_slot::W) = -5.0f;
    j.par(phase_slot::Y) = -5.0f;
    const CW_Evaluation e = j.evaluate();
    EXPECT_EQ(e.Negative_G, -1);
    EXPECT_EQ(e.Negative_L, -1);
    ASSERT_GE(e.Rows.Messages.size(), 2u);
    const float pos = REFS_at(j.job->arrays.REFS, 0, Refs_Position, 0);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%8.3f", pos);
    EXPECT_EQ(e.Rows.Messages[0],
              std::string(" => Square of FWHM(G) < 0 at 2theta: ") + buf + " for phase no.    1  Fixing to HG=1.0e-10");
    EXPECT_EQ(e.Rows.Messages[1],
              std::string(" => Lorentzian FWHM <0 at 2theta: ") + buf + " for phase no.    1  Fixing to HL=1.0e-10");
    EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFG, 0, 0), 1.0e-10f);
    EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.HALFL, 0, 0), 1.0e-10f);
}

// A reflection beyond 2theta = 180 keeps no other reflection's row and adds
// nothing, in both modes.
TEST(CalcModes, AnUnreachableReflectionAddsNothing) {
    for (const CW_Mode_Routines* m : {routine_mode(), pv_mode()}) {
        Cw_Job j(7);
        j.mode = m;
        auto& a = j.job->arrays;
        const int last = j.nref - 1;
        const auto code = Decode_Reflection_Code(Reflection_At(a.IREFS, last, 0));
        Reflection_At(a.IREFS, last, 0) = *Encode_Reflection_Code(code.h * 9, code.k * 9, code.l * 9 + 9, 1, 1);
        const CW_Evaluation e = j.evaluate();
        const int npar = static_cast<int>(j.value.size());
        for (int q = 0; q < npar; ++q) EXPECT_EQ(e.Rows.Dersto[static_cast<std::size_t>(last) * npar + q], 0.0f);
        for (float y : e.YC) EXPECT_TRUE(std::isfinite(y));
    }
}

// The cycle takes a mode's routines only for what they calculate: a pattern
// that asks for something a mode leaves out (which the set-up's mode rule
// does not look at) is calculated by the general routines; a 2theta pattern
// only.
TEST(CalcModes, TheCycleTakesAModeOnlyWhereItsRoutinesServeThePattern) {
    struct Case {
        const char* name;
        int mode;
        void (*tweak)(Cw_Job&);
        int taken;
    };
    const Case cases[] = {
        {"routine mode", CM_NEUTRONS_N, [](Cw_Job&) {}, CM_NEUTRONS_N},
        {"pseudo-Voigt mode", PV_XRAYS, [](Cw_Job&) {}, PV_XRAYS},
        {"general", 0, [](Cw_Job&) {}, 0},
        {"phase shifts, pseudo-Voigt mode", PV_NEUTRONS_N,
         [](Cw_Job& j) { j.job->state.r.phase_pattern[0][0].Ph_Shift = 1; }, 0},
        {"phase shifts, routine mode", CM_XRAYS, [](Cw_Job& j) { j.job->state.r.phase_pattern[0][0].Ph_Shift = 1; }, 0},
        {"resolution file, routine mode", CM_XRAYS, [](Cw_Job& j) { j.job->state.r.pattern[0].Res = 1; }, 0},
        {"resolution file, pseudo-Voigt mode", PV_XRAYS, [](Cw_Job& j) { j.job->state.r.pattern[0].Res = 1; },
         PV_XRAYS},
        {"propagation vector", CM_NEUTRONS_N, [](Cw_Job& j) { j.job->state.r.phase[0].Nvk = 1; }, 0},
        {"hkl-dependent shift", CM_NEUTRONS_N, [](Cw_Job& j) { j.job->state.r.phase[0].ModS = 1; }, 0},
        {"special reflections", CM_NEUTRONS_N, [](Cw_Job& j) { j.job->state.r.phase_pattern[0][0].Nsp_Ref = 1; }, 0},
        {"xi", CM_NEUTRONS_N, [](Cw_Job& j) { j.par(phase_slot::Strain_Xi) = 0.1f; }, 0},
        {"time of flight", CM_NEUTRONS_N, [](Cw_Job& j) { j.job->state.r.pattern[0].Uni = 1; }, 0},
    };
    for (const Case& c : cases) {
        Cw_Job j(7);
        j.job->state.r.setup.pattern[0].Calculation_Mode = c.mode;
        c.tweak(j);
        EXPECT_EQ(Pattern_Calculation_Mode(*j.job, 1), c.taken) << c.name;
    }
}

// A routine-mode pattern with a profile code the mode has no shape for stops
// before any point is computed.
TEST(CalcModes, AnotherProfileCodeInTheRoutineModeStops) {
    test::Stop_Capture cap;
    Cw_Job j(6);
    const CW_Pattern_Setup setup = Prepare_CW_Pattern(*j.job, 1, j.kernels);
    EXPECT_TRUE(Check_Calc_Mode_Pattern(setup, PV_NEUTRONS_N));
    EXPECT_THROW(Check_Calc_Mode_Pattern(setup, CM_NEUTRONS_N), test::Stopped);
    bool said = false;
    for (const auto& l : cap.lines) said = said || l.find(" Illegal profile function request") != std::string::npos;
    EXPECT_TRUE(said);
}

}  // namespace
}  // namespace cwt
}  // namespace kestrel::engine
