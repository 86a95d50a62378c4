// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the least-squares fits (settings, model parameters,
// observations) and the module storage a fit fills for its reports: the
// curvature and correlation matrices, the free parameters' names, values and
// sigmas, the model parameters' new values and shifts, and the error state.
// Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::optim {

// Largest number of model (and of free) parameters of a fit.
inline constexpr int max_fit_parameters = 3000;
// Length of a parameter name.
inline constexpr std::size_t fit_name_length = 40;

// Settings and state of one fit. The caller sets every field the chosen fit
// reads; iteration_count and jacobian_count belong to the caller's residual
// routine and are neither read nor reset by the fits.
struct Fit_Conditions {
    bool limit_changes = false;
    bool converged = false;
    int corr_threshold = 0;  // percent
    int iteration_count = 0;
    int jacobian_count = 0;
    int max_cycles = 0;
    int free_count = 0;
    int weight_scheme = 0;
    int print_interval = 0;
    float tolerance = 0.0f;
    float change_limit_percent = 0.0f;
};

// The model parameters of a fit; arrays are 0-based here (model parameter k of
// the documentation is entry k-1). names are 40-character blank-padded texts.
// With linked false every non-zero code makes one free parameter, numbered in
// model order; with linked true code(k) is the number (1..n) of the free
// parameter driving parameter k, through multipliers(k).
struct Fit_Parameter_Vector {
    int count = 0;
    bool linked = false;
    std::array<float, max_fit_parameters> multipliers{};
    std::array<float, max_fit_parameters> values{};
    std::array<float, max_fit_parameters> sigmas{};
    std::array<float, max_fit_parameters> derivatives{};
    std::array<std::int16_t, max_fit_parameters> codes{};
    std::array<std::string, max_fit_parameters> names;

    Fit_Parameter_Vector() { names.fill(std::string(fit_name_length, ' ')); }
};

// Observations of the Marquardt fit over an observation record; the caller
// sizes the arrays to at least count.
struct Fit_Observations {
    int count = 0;
    std::vector<float> x, y, weights, y_calc;
};

// A square single-precision matrix stored column-major, sized on demand to the
// largest order met so far; entries beyond the current order keep what an
// earlier fit left in them.
class Fit_Matrix {
public:
    // Grows the storage to at least n x n, keeping the leading block's values.
    void reserve_order(int n);
    int order() const noexcept { return order_; }
    // Element (i, j), 0-based; (i, j) must lie within order().
    float& operator()(int i, int j) noexcept { return data_[static_cast<std::size_t>(j) * order_ + i]; }
    float operator()(int i, int j) const noexcept {
        return data_[static_cast<std::size_t>(j) * order_ + i];
    }

private:
    int order_ = 0;
    std::vector<float> data_;
};

struct Optim_State {
    Fit_Matrix curvature_matrix;    // J^T J at the solution, or the last normal matrix
    Fit_Matrix correlation_matrix;  // inverse of the scaled curvature matrix
    std::array<std::string, max_fit_parameters> free_names;
    std::array<float, max_fit_parameters> free_values{};
    std::array<float, max_fit_parameters> free_sigmas{};
    std::array<float, max_fit_parameters> model_new_values{};
    std::array<float, max_fit_parameters> model_shifts{};
    core::Module_Error_State error;  // set on a singular matrix; never cleared by a fit
    // The Marquardt step over an observation record: the caller's vector with
    // the trial values, copied at the start of each step and after a rejected
    // trial.
    Fit_Parameter_Vector marquardt_working_vector;

    Optim_State() { free_names.fill(std::string(fit_name_length, ' ')); }
};

// The one instance of the program.
Optim_State& optim_state() noexcept;

inline Fit_Matrix& Curvature_Matrix() noexcept { return optim_state().curvature_matrix; }
inline Fit_Matrix& Correlation_Matrix() noexcept { return optim_state().correlation_matrix; }
inline bool Optim_Error_Flag() noexcept { return optim_state().error.flag; }
inline const std::string& Optim_Error_Message() noexcept { return optim_state().error.message; }

}  // namespace kestrel::optim
