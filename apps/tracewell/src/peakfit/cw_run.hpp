// SPDX-License-Identifier: GPL-3.0-or-later
// The constant-wavelength peak fit run on loaded profile 1: the listing
// stem_pf.out, the resolution list stem_pf.irf (appended), the
// Levenberg-Marquardt fit with the model's Jacobian, the final report in the
// information window, the fitted curve, ticks and peak curves in the plot,
// the refined values back into the fit state and the .pik file. Depends on
// the store, the model, lib/optim and the plot.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

inline constexpr int Fit_Unit = 7;
inline constexpr int Irf_Unit = 8;
inline constexpr int Max_Individual_Peaks = 15;

// The dialog's choices and the run's results.
struct Cw_Run_State {
    bool irf_output = false, ipc_output = false;
    bool plot_individual_peaks = false, save_calc_pattern = false;
    float fit_chi2 = 0.0f;
    float best_chi2_cw = 1.0e30f;  // lowest chi2 met by the callback since start-up
    // The points of the last run.
    std::vector<float> x, yobs, sigma, ycalc, fit_bgr, fit_weights;
    int zero_variance_points = 0;
    int no_variance_points = 0;    // points of a pattern without variances, weighted with sigma 1
    std::string last_message;  // the optimiser's message of the last run
};

Cw_Run_State& Cw_Run();

// The stem of the output names: the name up to its last "." when that dot
// stands at position 2 or later, else the whole trimmed name.
std::string Fit_Output_Stem(std::string_view file_name);

// The head of stem_pf.out (its lines up to the count of refined
// parameters), from the fit state and the vector after the run's set-up.
std::vector<std::string> Cw_Listing_Head(std::string_view title, int npk, int n_free);

// The final report's lines (information window).
std::vector<std::string> Cw_Final_Report_Lines();
void Cw_Final_Report();

// Runs the fit. ierr becomes 1 when the fit cannot run or is refused (no
// free parameter, fewer points than free parameters, a listing that cannot
// be opened): the message is shown and the profile, the plot limits, the fit
// state and the files are left as they were. Otherwise ierr is untouched;
// write failures of the output files are reported by name.
void Run_Fit_CW(std::string_view file_name, instrument::Diffraction_Pattern& pattern, int& ierr);

}  // namespace kestrel::tracewell
