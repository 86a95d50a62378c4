// SPDX-License-Identifier: GPL-3.0-or-later
#include "peakfit/tof_model.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/crystal/peak_tof.hpp"
#include "kestrel/formats/messages.hpp"

namespace kestrel::tracewell {

namespace {

// Evaluates the background plus the peaks at one abscissa and wraps that evaluation as the
// residual and Jacobian routine of the optimiser. Make_Tof_Work copies the parameter vector into a
// Tof_Work, which carries the state between the functions. Evaluating point 1 refreshes the
// per-peak caches that the following points reuse, so after a change of w.values a pass has to
// begin at point 1. Fit_Residuals_Tof relies on this: it writes the trial values into the work
// state and then walks the points in order.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

}  // namespace

Tof_Work Make_Tof_Work(const optim::Fit_Parameter_Vector& vector, int nbac, const std::vector<float>& xb,
                       float d2tof) {
    Tof_Work w;
    // The clamp keeps begin() + np inside the vector's arrays for a negative or oversized count.
    w.np = std::clamp(vector.count, 0, optim::max_fit_parameters);
    w.nbac = nbac;
    w.d2tof = d2tof;
    w.values.assign(vector.values.begin(), vector.values.begin() + w.np);
    w.codes.assign(vector.codes.begin(), vector.codes.begin() + w.np);
    // A vector shorter than its global block and background points reads
    // zeros there rather than past its end.
    const std::size_t room = std::max(at(w.np), at(Tof_Global_Count + std::max(nbac, 0)));
    // With np = 4 and nbac = 3, room is 9: entries 4 to 8 read as zero with code 0, while w.np
    // stays 4.
    w.values.resize(room, 0.0f);
    w.codes.resize(room, 0);
    w.derivs.assign(room, 0.0f);
    w.xb = xb;
    return w;
}

void Tof_Pass_Setup(Tof_Work& w, bool derivs) {
    // For 3 background points and 2 peaks np is 21, and (21 - 3 - 1) / 6 gives 2 by integer
    // division.
    const int p = Tof_Peaks_Of(w.np, w.nbac);
    const auto& v = w.values;
    // One switch serves the whole pass, so a single peak that needs the Lorentzian part turns it
    // on for all of them.
    bool lorentz = std::fabs(v[5]) > 1.0e-5f || w.codes[5] == 1;
    for (int k = 1; k <= p; ++k) {
        const int j = Tof_Peak_Index(w.nbac, k);
        if (std::fabs(v[at(j + 5)]) > 1.0e-5f || w.codes[at(j + 5)] == 1) lorentz = true;
    }
    w.lorentz = lorentz;
    crystal::Set_Tof_Lorentz_Component(lorentz);
    w.intensity.assign(at(p), 0.0f);
    w.s2.assign(at(p), 0.0f);
    w.u4.assign(at(p), 0.0f);
    w.u2.assign(at(p), 0.0f);
    w.u0.assign(at(p), 0.0f);
    w.dsT.assign(at(p), 0.0f);
    for (int k = 0; k < p; ++k) {
        const int j = Tof_Peak_Index(w.nbac, k + 1);
        w.intensity[at(k)] = v[at(j + 1)];
        // The caller has to supply a d2tof other than zero.
        const float d = v[at(j)] / w.d2tof;
        const float d2 = d * d;
        // Nested form of Sig-2 d^4 + Sig-1 d^2 + Sig-0: for 2, 3, 1 and d = 2 it gives (2 * 4 + 3)
        // * 4 + 1 = 45.
        const float s2 = (v[2] * d2 + v[3]) * d2 + v[4];
        w.s2[at(k)] = s2;
        // At or below the threshold the factors keep their zeros, so the three Sig derivatives and
        // the width part of the position derivative vanish for this peak.
        if (derivs && s2 > 1.0e-4f) {
            w.u4[at(k)] = d2 * d2;
            w.u2[at(k)] = d2;
            w.u0[at(k)] = 1.0f;
            // The variance follows the position through d = T / d2tof.
            w.dsT[at(k)] = (4.0f * v[2] * d2 + 2.0f * v[3]) * d / w.d2tof;
        }
    }
}

float Tof_Background(float x, const Tof_Work& w, int* lower, float* g) {
    if (lower) *lower = -1;
    if (g) *g = 0.0f;
    const int n = w.nbac;
    if (n <= 0) return 0.0f;
    const float* vb = w.values.data() + Tof_Global_Count;
    // A single point is a constant background. It has to return here, since the segment search
    // below needs two points.
    if (n == 1) {
        if (lower) *lower = 0;
        return vb[0];
    }
    // The first segment that holds x; beyond the ends the end values.
    int i = 0;
    float t = 0.0f;
    // Both ends pick a real segment with weight 0 or 1, so i + 1 stays a valid index. Between
    // points at 1000 and 2000 with values 10 and 30, x = 1250 gives t = 0.25 and a background of
    // 15.
    if (x <= w.xb[0]) {
        i = 0;
        t = 0.0f;
    } else if (x >= w.xb[at(n - 1)]) {
        i = n - 2;
        t = 1.0f;
    } else {
        while (i < n - 2 && !(w.xb[at(i)] <= x && x <= w.xb[at(i + 1)])) ++i;
        const float span = w.xb[at(i + 1)] - w.xb[at(i)];
        // Two points at the same abscissa have no span; t = 0 then takes the lower point's value
        // instead of dividing by zero.
        t = span > 0.0f ? (x - w.xb[at(i)]) / span : 0.0f;
    }
    if (lower) *lower = i;
    if (g) *g = t;
    return vb[i] + t * (vb[i + 1] - vb[i]);
}

namespace {

// One pass over the peaks at x; with d the derivatives are added into w.derivs.
float peaks_sum(float x, Tof_Work& w, bool d) {
    const int p = Tof_Peaks_Of(w.np, w.nbac);
    const auto& v = w.values;
    float sum = 0.0f;
    for (int k = 0; k < p; ++k) {
        const int j = Tof_Peak_Index(w.nbac, k + 1);
        const float dt = x - v[at(j)];
        const float alpha = v[0] + v[at(j + 3)];
        const float beta = v[1] + v[at(j + 4)];
        const float variance = w.s2[at(k)] + v[at(j + 2)];
        // A trial step can make the variance negative; the absolute value keeps the root real, and
        // dvar below restores the sign for the derivatives.
        const float h = Tof_Fwhm_Per_Sigma * std::sqrt(std::fabs(variance));
        const float eta = v[5] + v[at(j + 5)];
        // A peak without width or with a rate that is not positive has no
        // shape: it adds nothing (rather than a division by zero).
        if (!(h > 0.0f) || !(alpha > 0.0f) || !(beta > 0.0f)) continue;
        // The window is one-sided in its tail: alpha sets the reach before the peak, beta the
        // reach after it. With h = 10 and alpha = 0.1 the peak counts down to about 15 * (10 +
        // 13.86) = 358 before its position.
        if (dt <= 0.0f) {
            if (std::fabs(dt) > 15.0f * (h + Tof_Tail_Factor / alpha)) continue;
        } else if (std::fabs(dt) > 15.0f * (h + Tof_Tail_Factor / beta)) {
            continue;
        }
        float omega = 0.0f;
        if (!d) {
            crystal::Tof_Profile(dt, alpha, beta, h, eta, omega);
            sum += w.intensity[at(k)] * omega;
            continue;
        }
        crystal::Tof_Derivatives dv;
        crystal::Tof_Profile(dt, alpha, beta, h, eta, omega, &dv);
        const float wi = w.intensity[at(k)];
        sum += wi * omega;
        // The variance the shape sees is |s2 + shift|.
        const float dvar = (variance < 0.0f ? -1.0f : 1.0f) * wi * dv.sigma2;
        auto& der = w.derivs;
        // alpha is the global value plus the peak's shift, so both receive the same derivative.
        // The global entries gather it over the peaks, the shift entry holds one peak's share;
        // beta, variance and eta work alike.
        der[0] += wi * dv.alpha;
        der[1] += wi * dv.beta;
        der[2] += w.u4[at(k)] * dvar;
        der[3] += w.u2[at(k)] * dvar;
        der[4] += w.u0[at(k)] * dvar;
        der[5] += wi * dv.eta;
        // dt is x - T, hence the minus sign; the second term is the width changing with the
        // position.
        der[at(j)] += -wi * dv.dt + w.dsT[at(k)] * dvar;
        der[at(j + 1)] += omega;
        der[at(j + 2)] += dvar;
        der[at(j + 3)] += wi * dv.alpha;
        der[at(j + 4)] += wi * dv.beta;
        der[at(j + 5)] += wi * dv.eta;
    }
    return sum;
}

}  // namespace

float Tof_Peaks_Value(int point, float x, Tof_Work& w) {
    if (point == 1) Tof_Pass_Setup(w, false);
    // The switch is held by the library rather than by w, so each evaluation sets it again from
    // its own work state.
    crystal::Set_Tof_Lorentz_Component(w.lorentz);
    return Tof_Background(x, w) + peaks_sum(x, w, false);
}

float Tof_Peaks_Derivs(int point, float x, Tof_Work& w) {
    if (point == 1) Tof_Pass_Setup(w, true);
    crystal::Set_Tof_Lorentz_Component(w.lorentz);
    // peaks_sum adds into derivs and skips peaks outside their window, so values of the previous
    // point would otherwise remain.
    std::fill(w.derivs.begin(), w.derivs.end(), 0.0f);
    const float sum = peaks_sum(x, w, true);
    int lower = -1;
    float g = 0.0f;
    const float b = Tof_Background(x, w, &lower, &g);
    if (lower >= 0) {
        // The background is linear in its point values, so these derivatives are just the
        // interpolation weights.
        w.derivs[at(Tof_Global_Count + lower)] = w.nbac == 1 ? 1.0f : 1.0f - g;
        if (w.nbac > 1) w.derivs[at(Tof_Global_Count + lower + 1)] = g;
    }
    return b + sum;
}

float& Best_Chi2_Tof() {
    static float best = 1.0e30f;
    return best;
}

optim::LM_Jacobian_Routine Fit_Residuals_Tof(Tof_Work& w, Tof_Fit_Data& data, optim::Fit_Conditions& conditions) {
    // The original values of the fixed parameters are kept apart: each call
    // starts from them and puts the free values in.
    std::vector<float> base = w.values;
    // w, data and conditions are held by reference and must outlive the returned routine; base is
    // its own copy.
    return [&w, &data, &conditions, base](int m, int n, core::VecView<const float> x, core::VecView<float> fvec,
                                          core::MatView<float> fjac, int& iflag) {
        if (iflag != 1 && iflag != 2) return;
        w.values = base;
        int j = 0;
        // x holds the free values packed: with codes 1, 0, 1, x[0] goes to entry 0 and x[1] to
        // entry 2.
        for (int k = 0; k < w.np && j < n; ++k)
            if (w.codes[at(k)] != 0) w.values[at(k)] = x[j++];
        if (iflag == 1) {
            double sum = 0.0;
            for (int i = 0; i < m; ++i) {
                const float yc = Tof_Peaks_Value(i + 1, data.x[at(i)], w);
                data.yc[at(i)] = yc;
                fvec[i] = (data.y[at(i)] - yc) / data.sigma[at(i)];
                sum += static_cast<double>(fvec[i]) * fvec[i];
            }
            // With as many free parameters as points, or more, the divisor stays at 1.
            const float chi2 = static_cast<float>(sum / std::max(1, m - n));
            // A trial step that raises chi-square above the best value is neither counted nor
            // reported.
            if (chi2 <= Best_Chi2_Tof()) {
                ++conditions.iteration_count;
                formats::Write_Info_Line(" => Iteration number: " + core::fmt_int(conditions.iteration_count, 6) +
                                         "  Chi2=" + core::fmt_fixed(chi2, 16, 6));
                Best_Chi2_Tof() = chi2;
            }
            return;
        }
        for (int i = 0; i < m; ++i) {
            data.yc[at(i)] = Tof_Peaks_Derivs(i + 1, data.x[at(i)], w);
            int c = 0;
            // Columns follow the same packed order as x. The sign is negative because the residual
            // is y - yc.
            for (int k = 0; k < w.np && c < n; ++k)
                if (w.codes[at(k)] != 0) fjac(i, c++) = -w.derivs[at(k)] / data.sigma[at(i)];
        }
        ++conditions.jacobian_count;
    };
}

}  // namespace kestrel::tracewell
