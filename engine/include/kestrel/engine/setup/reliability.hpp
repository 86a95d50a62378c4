// SPDX-License-Identifier: GPL-3.0-or-later
// The reliability factors of a pattern: the agreement sums over all its
// non-excluded points (set A) and over those with Bragg contributions (set
// B), the profile R factors, the deviance, the Durbin-Watson statistic, the
// correction of standard deviations for serially correlated residuals
// (Scor), the expected R factor and chi-square, and their report to the
// listing, the summary, the screen and the parameter file. Sums in double.
// Depends on the engine's job, arrays, point background and message services.
#pragma once

#include <array>
#include <string>

namespace kestrel::engine {

struct Engine_Job;

// The values of one point set.
struct Agreement_Set {
    double S1 = 0, S2 = 0, S3 = 0, S4 = 0, S5 = 0, S6 = 0, S7 = 0;  // SumYdif .. Sum(w Ynet**2)
    double Deviance_Sum = 0, Reciprocal_Sum = 0, DW_Numerator = 0;
    float Rp = 0, Rwp = 0, Rp_Conv = 0, Rwp_Conv = 0;
    float Nu = 0, Rexp = 0, Chi2 = 0, Rexp_Conv = 0, Chi2_Conv = 0;
    float Deviance = 0, R6 = 0, Dev_Star = 0, DW = 0, Q = 0, N_Sigma = 0;
    int N = 0;  // N_A or N_B
    bool operator==(const Agreement_Set&) const = default;
};

struct Pattern_Agreement {
    Agreement_Set A, B;
    float Scor = 0.0f;
    bool operator==(const Pattern_Agreement&) const = default;
};

// The sums of pattern t (1-based) from Y, VAR, YC (the Bragg part), the
// background and KR; n_a and n_b the cycle's counts of non-excluded points
// and of points with reflections. In the last cycle (cycle == NCY) or the
// pass after it (final_pass == 123) Scor is computed and written.
void Correlated_Residuals_Scor(Engine_Job& job, int t, int cycle, int final_pass, int n_a, int n_b);

// nu, Rexp, Chi2, Dev*, the expected Durbin-Watson value and the N-sigma of
// the goodness of fit of both sets of pattern t.
void Pattern_Agreement_Stats(Engine_Job& job, int t);

// The report of pattern t: bit 0 of listing_flag and summary_flag choose
// the listing and summary lines; kind the pattern's refinement-kind text
// ("L.S." or "M.L."); condition the normal matrix's condition value.
void Write_Reliability_Factors(Engine_Job& job, int t, int listing_flag, int summary_flag, int cycle,
                               const std::string& kind, float condition);

}  // namespace kestrel::engine
