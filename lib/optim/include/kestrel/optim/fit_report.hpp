// SPDX-License-Identifier: GPL-3.0-or-later
// The final reports of the fits: agreement factors, the damping line, the
// correlations above a threshold, the refined parameters with their standard
// deviations and the final chi-square, written to a caller's unit from the
// module storage the last fit left; and the fit file "LM_fit.xy". Depends on
// lib/core and the fit records.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/optim/fit_records.hpp"

#include <span>
#include <string>
#include <string_view>

namespace kestrel::optim {

// Records written to a unit. The first failed write sets the module error
// with the unit layer's message (which names the file) and the writer's name;
// later records of the same listing are dropped.
class Fit_Listing {
public:
    Fit_Listing(int unit, std::string_view writer) : unit_(unit), writer_(writer) {}
    void line(std::string_view record);
    void blank() { line({}); }
    bool failed() const noexcept { return failed_; }

private:
    int unit_;
    std::string_view writer_;
    bool failed_ = false;
};

// The report blocks, each one formatted write.
void write_agreement_block(Fit_Listing& out, int nobs, core::VecView<const float> y,
                           core::VecView<const float> y_calc, core::VecView<const float> w, int free_count);
void write_damping_line(Fit_Listing& out, float damping);
// Turns the leading n x n block of Correlation_Matrix into percent
// correlations (in place) and lists every pair whose |correlation| exceeds
// corr_threshold, with its signed value; names[j] names free parameter j.
void write_correlation_block(Fit_Listing& out, int n, int corr_threshold, std::span<const std::string> names);
void write_parameter_list_model(Fit_Listing& out, const Fit_Parameter_Vector& parameters);
void write_final_chi2_line(Fit_Listing& out, float chi2);

// Correlations, then the free-numbered list of names, values and sigmas (the
// names share the length of names[0]), then chi-square.
void Write_Fit_Results_Lsq(float chi2, int unit, const Fit_Conditions& conditions,
                           core::VecView<const float> values, core::VecView<const float> sigmas,
                           std::span<const std::string> names);

// Correlations, the model-numbered list of the refined parameters, chi-square.
void Write_Fit_Results_Model(float chi2, int unit, const Fit_Conditions& conditions,
                             const Fit_Parameter_Vector& parameters);

// Agreement factors, damping, correlations, model-numbered list, chi-square;
// with write_fit_file, the observed and calculated points to "LM_fit.xy" in
// the working directory (unit 22). A failed open, write or close of the fit
// file sets the module error naming it.
void Info_LM_Fit(float chi2, float damping, int nobs, core::VecView<const float> x,
                 core::VecView<const float> y, core::VecView<const float> y_calc,
                 core::VecView<const float> w, int unit, const Fit_Conditions& conditions,
                 const Fit_Parameter_Vector& parameters, bool write_fit_file = false);

// The report of the Marquardt fits: Info_LM_Fit's blocks without the fit file.
void Info_Marquardt_Fit(float chi2, float damping, int nobs, core::VecView<const float> y,
                        core::VecView<const float> y_calc, core::VecView<const float> w, int unit,
                        const Fit_Conditions& conditions, const Fit_Parameter_Vector& parameters);

inline constexpr std::string_view fit_file_name = "LM_fit.xy";
inline constexpr int fit_file_unit = 22;

}  // namespace kestrel::optim
