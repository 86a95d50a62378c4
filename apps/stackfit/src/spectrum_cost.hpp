// SPDX-License-Identifier: GPL-3.0-or-later
// The cost function of the refinement: a trial vector of the free parameters
// becomes values of the refinable items, the engine recomputes what the
// refined kinds of parameters require, and the powder pattern (or the
// streak) is compared with the observed pattern of run_settings() as
// weighted residuals, with chi-square and R-factor. Depends on
// stack_input.hpp, refinable.hpp, the engine and lib/core.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/views.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {

inline constexpr int Cost_Listing_Unit = 20;

struct Spectrum_Cost_State {
    std::array<float, Input_Refinable_Items> previous{};  // trial vector of the last full evaluation
    std::array<float, Input_Refinable_Items> shift{};
    std::array<float, Input_Refinable_Items> trial{};     // the items' values for the trial
    int npar = 0;
    int call_count = 0;       // full evaluations done
    int derivative_calls = 0; // evaluations for the derivative columns
    int iteration_count = -1; // improvements of chi-square
    float best_chi2 = 1.0E35f;
    float chi2 = 0, R = 0;
    // Points without weight in the last residuals: a variance of 0 or less,
    // or a calculated value that is not finite (ln 0 of a streak).
    int zero_weight_points = 0;
    // The calculated pattern at the observed points (before scale and
    // background): the engine's spectrum, or its spline at the abscissas
    // shifted by the aberrations. Kept apart from the engine's arrays so
    // that a reused raw spectrum is never shifted twice.
    std::vector<float> calculated;
};

Spectrum_Cost_State& spectrum_cost_state() noexcept;

// The kinds of refined parameters (run_settings().refine) from the names of
// the refinable items; each flag is set, never cleared. Occupancies,
// Fats-Waller terms and layer widths change the raw spectrum and the set-up
// as positions, Biso, cell, layer count and transitions do.
void Set_Refine_Flags();
// A fresh state; previous point from param_value, npar parameters.
void Reset_Spectrum_Cost(int npar);

// The residual routine of lib/optim's fits: iflag 1 a full evaluation, 2 an
// evaluation for a derivative column, 0 a progress printout.
void Spectrum_Cost(int m, int n, core::VecView<const float> x, core::VecView<float> fvec, int& iflag);

// ycalc of the pattern and the residuals fvec (zero at excluded points and at
// points without weight); chi2 and R written. Returns the number of points
// minus npar.
int Spectrum_Residuals(instrument::Diffraction_Pattern& pattern, core::VecView<float> fvec, float& chi2,
                       float& R);

// Adds the background terms the fit refines (the Chebyshev polynomial and
// the scaled background patterns) to values, one per observed point.
void Add_Fitted_Background(std::span<float> values);

// The Chebyshev background at every observed point.
void Chebyshev_Background(std::vector<float>& background);

// Apply_Parameters with the values, then the recomputation and the pattern.
void Compute_Pattern(std::span<const float> values, bool& ok);

// The recomputation the refined kinds need, the pattern or streak, and the
// calculated values at the observed points; ok false (message printed) on
// an engine failure or when the calculated grid does not hold the observed
// one.
void Recompute_Pattern(bool& ok);

// The calculated pattern moved onto the observed abscissas by the zero shift
// and the two sample-displacement terms: a natural cubic spline through the
// engine's pattern, evaluated at t - zero - sycos cos(t/2) - sysin sin(t).
void Shift_Pattern_Aberrations();

// Without aberrations the observed points must be the calculated ones:
// empty when they agree, else the reason.
std::string Calculated_Grid_Mismatch();

}  // namespace kestrel::stackfit
