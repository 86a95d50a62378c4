// SPDX-License-Identifier: GPL-3.0-or-later
// The model of the time-of-flight peak fit: a piecewise-linear background
// through the background points plus a sum of back-to-back exponentials
// convoluted with a pseudo-Voigt (the library's Tof_Profile), with the
// derivatives with respect to every parameter, and the residual routine that
// the Levenberg-Marquardt fit calls. Depends on lib/crystal (peak_tof),
// lib/optim (fit records, LM routine types) and the windowed messages.
//
// The parameter vector, 0-based here (parameter k of the listings is entry
// k - 1):
//   0..5                     Global-Alpha, Global-Beta, Sig-2, Sig-1, Sig-0, Global-Eta
//   6 + i (i = 0..Nbac-1)    background value at background point i + 1
//   6 + Nbac + 6 k + 0..5    peak k + 1: position T, intensity I, sigma
//                            shift, alpha shift, beta shift, eta shift
// so that the count is Nbac + 6 P + 6 for P peaks.
#pragma once

#include <string>
#include <vector>

#include "kestrel/optim/fit_records.hpp"
#include "kestrel/optim/lm_fit.hpp"

namespace kestrel::tracewell {

inline constexpr int Tof_Global_Count = 6;
inline constexpr int Tof_Peak_Block = 6;

// Number of parameters of nbac background points and p peaks.
constexpr int Tof_Parameter_Count(int nbac, int peaks) { return nbac + Tof_Peak_Block * peaks + Tof_Global_Count; }
// 0-based index of the first parameter of peak k (1-based).
constexpr int Tof_Peak_Index(int nbac, int k) { return Tof_Global_Count + nbac + Tof_Peak_Block * (k - 1); }
// Number of peaks held by a vector of np parameters over nbac background points.
constexpr int Tof_Peaks_Of(int np, int nbac) { return np < nbac + Tof_Global_Count + 1 ? 0 : (np - nbac - 1) / Tof_Peak_Block; }

// 2 ln 2: the exponential tails' half-height distance times the rate.
inline constexpr float Tof_Tail_Factor = 1.3862944f;
// Gaussian FWHM per standard deviation, as the fit uses it.
inline constexpr float Tof_Fwhm_Per_Sigma = 2.35482f;

// The working state of one evaluation pass: a copy of the vector's values and
// codes, the background abscissae, the d-to-TOF coefficient, and what the
// pass set-up keeps per peak (intensity, Gaussian variance, the variance's
// derivatives with respect to Sig-2, Sig-1 and Sig-0).
struct Tof_Work {
    int np = 0;
    int nbac = 0;
    float d2tof = 0.0f;
    std::vector<float> values;   // np values
    std::vector<int> codes;      // np codes
    std::vector<float> derivs;   // np derivatives, filled by Tof_Peaks_Derivs
    std::vector<float> xb;       // nbac background abscissae, ascending
    // Per peak (0-based), set at point 1 of every pass.
    std::vector<float> intensity, s2, u4, u2, u0;
    std::vector<float> dsT;      // d s2 / d T (0 when s2 <= 1e-4)
    bool lorentz = false;        // the Lorentzian part is evaluated
};

// A work state for a parameter vector: np, values and codes copied from it.
Tof_Work Make_Tof_Work(const optim::Fit_Parameter_Vector& vector, int nbac, const std::vector<float>& xb,
                       float d2tof);

// The pass set-up (done when point is 1): the Lorentzian switch (on when
// Global-Eta or an eta shift is not negligible or is refined) and, per peak,
// the intensity and the variance s2 = (Sig-2 d^2 + Sig-1) d^2 + Sig-0 with
// d = T / d2tof; with derivs also d^4, d^2, 1 and the derivative of s2
// with respect to the position (all 0 when s2 <= 1e-4), so that the
// position's derivative holds both the shift of the shape and the change of
// its width.
void Tof_Pass_Setup(Tof_Work& w, bool derivs);

// The model at abscissa x for point number point (1-based; point 1 starts a
// pass).
float Tof_Peaks_Value(int point, float x, Tof_Work& w);
// The same with w.derivs filled (cleared first): per peak within its
// window, with w its intensity, alpha and its shift w dOmega/dalpha, beta
// and its shift w dOmega/dbeta, the sigma shift w dOmega/dvariance (the
// shape's variance being |s2 + shift|, with that sign), Sig-2, Sig-1, Sig-0
// the same times d^4, d^2, 1, eta and its shift w dOmega/deta, the
// intensity Omega, the position -w dOmega/ddt plus the variance term times
// d s2 / d T; the two background points around x 1 - g and g. A peak
// without width or with a rate that is not positive adds nothing.
float Tof_Peaks_Derivs(int point, float x, Tof_Work& w);

// The background at x: linear between the two enclosing background points;
// outside the first and last point it stays at their values. Fills, when
// given, the 0-based index of the lower point and the weight g of the upper
// one (value = (1 - g) v(lower) + g v(lower + 1)).
float Tof_Background(float x, const Tof_Work& w, int* lower = nullptr, float* g = nullptr);

// The fit points: abscissa, observed, standard deviation and calculated
// intensity, m each.
struct Tof_Fit_Data {
    std::vector<float> x, y, sigma, yc;
    int count() const { return static_cast<int>(x.size()); }
};

// The lowest chi-square met by any time-of-flight fit of the run so far
// (1e30 at start): an iteration line is written only at or below it.
float& Best_Chi2_Tof();

// The residual routine of the fit: the free values (codes not 0, in
// parameter order) put into the work copy; iflag 1 fills fvec(i) = (y - yc) /
// sigma and writes " => Iteration number: ..." to the information window when
// chi2 reaches a new lowest value; iflag 2 fills fjac(i, j) = -der_j / sigma
// and counts a Jacobian. The conditions' iteration and Jacobian counts are
// raised here.
optim::LM_Jacobian_Routine Fit_Residuals_Tof(Tof_Work& w, Tof_Fit_Data& data, optim::Fit_Conditions& conditions);

}  // namespace kestrel::tracewell
