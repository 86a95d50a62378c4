// SPDX-License-Identifier: GPL-3.0-or-later
// Marquardt fits by cycles: the damped Gauss-Newton step over the weighted
// normal matrix scaled to unit diagonal, the drivers that repeat it with a
// listing of every cycle, and their second form over an observation record
// with a model of the whole parameter vector. Depends on lib/core and the fit
// records.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/optim/fit_records.hpp"

#include <functional>
#include <string>
#include <vector>

namespace kestrel::optim {

// Model at observation i (0-based) of abscissa xv over the free parameter
// values p: writes ycalc and, when der is not empty, der(j) = d ycalc / d p(j)
// for the free_count free parameters.
using Marquardt_Model = std::function<void(int i, float xv, float& ycalc, core::VecView<const float> p,
                                           core::VecView<float> der)>;

// Model at observation i (0-based) over the whole vector (fixed parameters
// included, model order): writes ycalc and, when deriv is true, the vector's
// derivatives(k) at least for every refined k.
using Marquardt_Vector_Model =
    std::function<void(int i, float xv, float& ycalc, Fit_Parameter_Vector& vector, bool deriv)>;

// Failure codes of the steps.
inline constexpr int marquardt_done = 0;
inline constexpr int marquardt_no_step = 1;   // trial limit or damping above 1e20
inline constexpr int marquardt_singular = 2;  // module error set

// One Marquardt step over nobs observations: a (free order) moves to the
// first trial whose reduced chi-square does not exceed the start's, lambda
// growing tenfold per rejected trial; sa from the inverse of the last trial's
// matrix; lambda comes back divided by ten. A lambda below 1e-20 moves
// nothing and only recomputes the matrices, chi2 and sa. The reduced
// chi-square divides by max(1, nobs - free_count).
void Marquardt_Step(const Marquardt_Model& model, core::VecView<const float> x, core::VecView<const float> y,
                    core::VecView<float> w, int nobs, const Fit_Conditions& conditions, core::VecView<float> a,
                    core::VecView<float> sa, float& lambda, core::VecView<float> yc, float& chi2, int& ifail,
                    int& ntrials);

// One cycle's table of the refined parameters: old value, change, new value,
// sigma and change/sigma.
void Print_Marquardt_Cycle(int cycle, int lun, float chi2, const Fit_Parameter_Vector& vector);

// Up to max_cycles Marquardt steps from the vector's values, with the header
// and cycle tables on lun, one line per cycle on the screen or in text (grown
// as needed), the divergence guard under limit_changes, an undamped final pass
// after convergence and the final report.
void Run_Marquardt_Cycles(const Marquardt_Model& model, core::VecView<const float> x,
                          core::VecView<const float> y, core::VecView<float> w, core::VecView<float> yc,
                          int nobs, Fit_Conditions& conditions, Fit_Parameter_Vector& vector, int lun,
                          float& chi2, std::vector<std::string>* text = nullptr);

// The step over an observation record: results in Model_New_Values,
// Model_Shifts and (for an accepted trial) the vector's sigmas; the vector's
// values are not changed. ntrials counts the trials begun.
void Marquardt_Step_Obs(const Marquardt_Vector_Model& model, Fit_Observations& observations,
                        const Fit_Conditions& conditions, Fit_Parameter_Vector& vector, float& lambda,
                        float& chi2, int& ifail, int& ntrials);

// Run_Marquardt_Cycles over an observation record with Marquardt_Step_Obs.
void Run_Marquardt_Cycles_Obs(const Marquardt_Vector_Model& model, Fit_Observations& observations,
                              Fit_Conditions& conditions, Fit_Parameter_Vector& vector, int lun, float& chi2,
                              std::vector<std::string>* text = nullptr);

}  // namespace kestrel::optim
