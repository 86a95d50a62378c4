// SPDX-License-Identifier: GPL-3.0-or-later
// The extinction correction of one reflection of integrated-intensity data:
// Shelx-like isotropic and anisotropic, Becker-Coppens Gaussian and
// Lorentzian, with the multiplicity factor of magnetic satellites and the
// per-reflection factor of data with a wavelength per reflection.
#include <cmath>
#include <cstdio>

#include "intensity_common.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {



// sin 2theta from sin theta (theta below 90 degrees).
float sin_2theta(float sn) {
    // Callers reject |sn| > 1 beforehand, since asin gives NaN there. For sn = 0.5 the angle is 30
    // degrees and the result sin 60 = 0.866.
    const float th = std::asin(sn);
    return std::sin(2.0f * th);
}

}  // namespace

// Turns a scale factor's number into its phase-parameter slot. The slots are not contiguous:
// factor 5 is in slot 5 but factor 6 in slot 12, because slots 6 to 11 hold the reciprocal metric,
// and factor 22 is in slot 36, past the half-wavelength factor in 35. Numbers outside 0 to 24 fall
// back to slot 1.
int Scale_Factor_Slot(int n) noexcept {
    static constexpr int table[25] = {1,  1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25,
                                      26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
    if (n < 0 || n > 24) return 1;
    return table[n];
}

Extinction_Result Extinction_Factor(int model, int jtyp, int ipow, float e, float F, const std::array<float, 3>& h,
                                    float s, float lambda, const std::array<float, 6>& par,
                                    const std::array<float, 3>& rf) {

    Extinction_Result r;
    // The returns for a null hkl, a sine above 1 or an unknown model leave this value, so the
    // multiplicity survives without an extinction factor.
    r.Corr = e;
    if (std::abs(h[0]) + std::abs(h[1]) + std::abs(h[2]) <= 1.0e-5f) return r;
    if (std::abs(ipow) > 1) {
        // The reflection's own factor replaces e instead of multiplying it, and no derivatives are
        // given.
        r.Corr = rf[0];
        return r;
    }
    // sin theta = lambda sqrt(s): s = 0.04 and lambda = 1.5 give 0.3. A negative s counts as 0.
    const float sn = std::sqrt(std::max(s, 0.0f)) * lambda;
    switch (model) {
    case Ext_Shelx_Isotropic: {
        if (std::abs(sn) > 1.0f) {
            r.Warning = true;
            return r;
        }
        const float E = 0.001f * lambda * lambda * lambda * F / sin_2theta(sn);
        float x = par[0];
        // A negative coefficient could bring 1 + x E to zero or below. The small positive value is
        // used at once, and the flag tells the caller to store it.
        if (x < 0.0f) {
            x = 1.0e-5f;
            r.Reset_Isotropic = true;
        }
        // With E = 6 and x = 0.5, y is 0.5 and the derivative -0.75 F; times CORR = 0.5 e that is
        // -0.375 e F, which equals e F dy/dx.
        const float y = 1.0f / std::sqrt(1.0f + x * E);
        r.Corr = e * y;
        // dy/dx F / y: the factor e enters through the caller's CORR.
        r.Deriv[0] = -0.5f * E * y * y * y * F / y;
        r.Has_Deriv = true;
        return r;
    }
    case Ext_Shelx_Anisotropic: {
        if (std::abs(sn) > 1.0f) {
            r.Warning = true;
            return r;
        }
        const float c = (jtyp == 0 || jtyp == 2) ? 1.0e-6f : 0.001f;
        const float A = c * lambda * lambda * lambda * F / sin_2theta(sn) / (4.0f * s);
        // This order ties the coefficients to their slots: 13 to 18 go with hh, kk, ll, hk, hl and
        // kl. Q is linear in them, so m[j] is also the derivative of Q used below.
        const float m[6] = {h[0] * h[0], h[1] * h[1], h[2] * h[2], h[0] * h[1], h[0] * h[2], h[1] * h[2]};
        float Q = 0.0f;
        for (int j = 0; j < 6; ++j) Q += par[static_cast<std::size_t>(j)] * m[j];
        const float y = 1.0f / std::sqrt(1.0f + A * Q);
        r.Corr = e * y;
        const float D = -0.5f * A * y * y * y;
        for (int j = 0; j < 6; ++j) r.Deriv[static_cast<std::size_t>(j)] = m[j] * D * F / y;
        r.Has_Deriv = true;
        return r;
    }
    case Ext_Becker_Coppens_Gaussian:
    case Ext_Becker_Coppens_Lorentzian: {
        // No cell can give |sin theta| > 1 a meaning here either: the factor
        // falls back to e as under the Shelx-like models.
        if (std::abs(sn) > 1.0f) {
            r.Warning = true;
            return r;
        }
        const float g = par[0], rr = par[1];
        float o;
        // For jtyp -1 the wavelength cancels and o is 1 / s: lambda = 1.5 and sn = 0.3 give 25.
        if (jtyp == -1) {
            const float q = lambda / sn;
            o = q * q;
        } else {
            o = lambda / sin_2theta(sn);
        }
        const float N = 1.5f * g / o;
        const float L = 1.5f * rr;
        float phi, hh;
        if (model == Ext_Becker_Coppens_Gaussian) {
            phi = 1.0f / std::sqrt(1.0f + N * N / (2.0f * rr * rr));
            // hh is such that N phi hh equals -d ln(phi) / d ln(N) in both shapes, so the
            // derivative lines below serve either model.
            hh = N * phi / (2.0f * rr * rr);
        } else {
            phi = 1.0f / (1.0f + N / L);
            hh = 1.0f / L;
        }
        const float P = rf[0] * F / 1.5f;
        const float x = P * N * phi;
        const float A = rf[1], B = rf[2];
        const float V = 1.0f + B * x;
        const float W = 1.0f / (1.0f + 2.0f * x + A * x * x / V);
        const float y = std::sqrt(W);
        r.Corr = e * y;
        const float yp = -y * W * (1.0f + A * x * (1.0f - 0.5f * B * x / V) / V);
        // At g = 0 the quotient x / g is undefined, so the derivative is set to 0; x is 0 and y is
        // 1 there.
        r.Deriv[0] = g != 0.0f ? (1.0f - N * phi * hh) * (x / g) * yp * F / y : 0.0f;
        r.Deriv[1] = 1.5f * N * phi * x * hh / L * yp * F / y;
        r.Has_Deriv = true;
        return r;
    }
    default:
        return r;
    }
}

void Extinction_Correction(Engine_Job& job, int n, int r, int p, const std::array<float, 3>& hkl, float s,
                           float lambda, std::span<float> deriv) {
    auto& st = job.state;
    auto& a = job.arrays;
    const auto& pc = st.r.phase[ix(p - 1)];
    const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
    auto& d = data_of(job, n, p);
    // The multiplicity factor: every propagation vector of an EFF_MOMENT
    // phase with +-k pairs adds to a satellite; data with a wavelength per
    // reflection carry their own factor.
    float e = 1.0f;
    if (pc.Nvk_Sign_Marker == "Y" && pc.Eff_Moment != 0.0f && at(a.IHKL, r, n) != 0)
        e = static_cast<float>(pc.Nvk);
    if (pp.Jtyp == -1 && refs(a.REFS, 6, r, n) > 0.0f) e *= refs(a.REFS, 6, r, n);
    std::array<float, 6> values{};
    for (int j = 0; j < 6; ++j) values[ix(j)] = par(job, n, p, 13 + j);
    const std::array<float, 3> rf{refs(a.REFS, 1, r, n), refs(a.REFS, 2, r, n), refs(a.REFS, 3, r, n)};
    const Extinction_Result res =
        Extinction_Factor(d.Ext, pp.Jtyp, pp.Intensity_Data_Kind, e, at(a.FF, r, n), hkl, s, lambda, values, rf);
    at(a.CORR, r, n) = res.Corr;
    // Index 12 is slot 13, the first value read above, so later reflections start from the reset
    // coefficient.
    if (res.Reset_Isotropic)
        st.r.phase_params[ix(n - 1)].ref().Par_Value[ix(p - 1)][12] = 1.0e-5f;
    if (res.Warning) {
        auto& ir = st.r.intensities;
        ir.Ext_Warning_Line = setup_out::records("(a,3f8.2,a)", " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                                      hkl[0], hkl[1], hkl[2], "  Check cell parameters !!!")
                                  .front();
        ir.Ext_Warning_Pending = true;
        return;
    }
    if (!res.Has_Deriv) return;
    const int slots = d.Ext == Ext_Shelx_Isotropic ? 1 : d.Ext == Ext_Shelx_Anisotropic ? 6 : 2;
    for (int j = 0; j < slots; ++j) {
        // Parameter numbers are 1-based; a slot whose number lies outside deriv contributes no
        // derivative.
        const int q = par_number(job, n, p, 13 + j);
        if (q >= 1 && q <= static_cast<int>(deriv.size())) deriv[ix(q - 1)] = res.Deriv[ix(j)];
    }
}

}  // namespace kestrel::engine
