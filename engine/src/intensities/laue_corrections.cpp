// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelength-dependent factors of one Laue spot: the geometric factor,
// extinction, the incident flux (exponential of a Chebyshev series, a fixed
// histogram or a table of refined points) and the detector efficiency, with
// the relative derivatives d ln f / dp of their refined parameters.
//
// The Chebyshev polynomials are evaluated by their recurrence, so a
// wavelength outside [Lambda_min, Lambda_max] (|x| > 1) gives the
// polynomial's value where cos(n acos x) has none.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/intensities/laue.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {

// Builds the correction factor of one Laue spot as a product: base factor, extinction, incident
// flux and detector efficiency. Laue_Spectrum_Corrections stores the running product in CORR
// before each early return, so the slot holds a valid factor whichever models are active. The
// derivatives it puts in deriv are relative to the factor, which lets a caller scale them by the
// whole intensity. Flux and efficiency series share the Chebyshev helpers, which subtract the
// value at Lambda_norm so that the factor is 1 at that wavelength. A spot index of 1 or more also
// records the separate factors for the phase.
constexpr int Max_Flux_Coefficients = 60;

// For inc, 1 selects the Chebyshev series, 2 the histogram, and 3 or more the refined points, the
// value being their number. With none() the base factor is 1 and the work ends after extinction.
struct Laue_Models {
    int inc = 0, abs = 0, eff = 0;
    bool none() const { return inc == 0 && abs == 0 && eff == 0; }
};
Laue_Models models_of(const Engine_Job& job, int n) {
    const auto& k = job.state.kept.pattern[ix(n - 1)];
    return {k.Inc_Spect, k.Abs_Model, k.Det_Eff};
}

float glb(const Engine_Job& job, int n, int slot) {
    return job.state.r.pattern_params[ix(n - 1)].Glb_Value[ix(slot - 1)];
}
// The number of the refined parameter behind a global slot; assign ignores a number below 1.
int glb_number(const Engine_Job& job, int n, int slot) {
    return job.state.r.pattern_params[ix(n - 1)].Glb_Number[ix(slot - 1)];
}

// Numbers are 1-based, and one outside the span is dropped, so an empty span switches the
// derivatives off.
void assign(std::span<float> d, int q, float v) {
    if (q >= 1 && q <= static_cast<int>(d.size())) d[ix(q - 1)] = v;
}

// T_i(x) - T_i(x0), i = 1..t.size().
void chebyshev_differences(float x, float x0, std::span<float> t) {
    // The recurrence runs in double because it subtracts terms of similar size; only the
    // difference is narrowed to float.
    std::vector<double> a(t.size()), b(t.size());
    Chebyshev_T(x, a);
    Chebyshev_T(x0, b);
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(a[i] - b[i]);
}

}  // namespace

// Starts from T_0 = 1 and T_1 = x and fills t from T_1 on, so t[0] is T_1. For x = 0.5 the values
// are 0.5, -0.5 and -1. T_0 is left out since it cancels in the differences.
void Chebyshev_T(double x, std::span<double> t) {
    double prev = 1.0, cur = x;
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = cur;
        const double next = 2.0 * x * cur - prev;
        prev = cur;
        cur = next;
    }
}

// Maps the wavelength range onto -1 to 1: with limits 1 and 3, a wavelength of 2.5 gives 0.5.
float Chebyshev_Variable(float lambda, float lmin, float lmax) {
    const float width = lmax - lmin;
    if (width == 0.0f) return 0.0f;  // a single wavelength: the centre
    return 2.0f * (lambda - 0.5f * (lmin + lmax)) / width;
}

// Uses as many terms as both spans hold; S is 0 for an empty series and at Lambda_norm.
void Chebyshev_Flux_Deriv(const Engine_Job& job, int n, float lambda, std::span<const float> c, float& S,
                          std::span<float> t) {
    S = 0.0f;
    const std::size_t N = std::min(c.size(), t.size());
    if (N == 0) return;
    const auto& k = job.state.kept.pattern[ix(n - 1)];
    const float x = Chebyshev_Variable(lambda, k.Lambda_min, k.Lambda_max);
    const float x0 = Chebyshev_Variable(k.Lambda_norm, k.Lambda_min, k.Lambda_max);
    chebyshev_differences(x, x0, t.first(N));
    for (std::size_t i = 0; i < N; ++i) S += c[i] * t[i];
}

void Chebyshev_Flux(const Engine_Job& job, int n, float lambda, std::span<const float> c, float& flux,
                    std::span<float> deriv) {
    std::vector<float> t(c.size());
    float S = 0.0f;
    Chebyshev_Flux_Deriv(job, n, lambda, c, S, t);
    flux = std::exp(-S);
    // These are absolute derivatives, including the factor flux, unlike the relative ones in
    // Laue_Spectrum_Corrections.
    for (std::size_t i = 0; i < deriv.size() && i < t.size(); ++i) deriv[i] = -t[i] * flux;
}

void Incident_Spectrum_Interpolate(const Engine_Job& job, int n, float lambda, float& flux, int& code1, float& w1,
                                   int& code2, float& w2, bool& ok) {
    const auto& X = job.state.r.pattern[ix(n - 1)].Bkg_Position;
    const int points = std::min(job.state.kept.pattern[ix(n - 1)].Inc_Spect, static_cast<int>(X.size()));
    // Sets the failure result first: a wavelength outside the table or fewer than two points
    // leaves flux 1, no codes and ok false.
    flux = 1.0f;
    code1 = code2 = 0;
    w1 = w2 = 0.0f;
    ok = false;
    if (points < 2 || lambda < X[0] || lambda > X[ix(points - 1)]) return;
    int i = core::Bisect_Locate_R(std::span<const float>(X.data(), ix(points)), points, lambda) + 1;  // 1-based
    // At the last point the index is moved back one, so that an upper neighbour exists and t
    // becomes 1.
    if (i >= points) i = points - 1;
    const float x1 = X[ix(i - 1)], x2 = X[ix(i)];
    // With points at 1.0, 1.5 and 2.0, a wavelength of 1.75 gives i = 2 and t = 0.5; ordinates 4
    // and 6 then give flux 5 with weights 0.5 each. Coinciding points take the lower ordinate.
    const float t = x2 > x1 ? (lambda - x1) / (x2 - x1) : 0.0f;
    const float y1 = glb(job, n, 40 + i), y2 = glb(job, n, 41 + i);
    flux = y1 + (y2 - y1) * t;
    code1 = glb_number(job, n, 40 + i);
    code2 = glb_number(job, n, 41 + i);
    w1 = 1.0f - t;
    w2 = t;
    ok = true;
}

void Laue_Spectrum_Corrections(Engine_Job& job, int n, int j, int p, const std::array<float, 3>& H, float s,
                               float lambda, float F2, int idx, std::span<float> deriv) {
    auto& st = job.state;
    auto& a = job.arrays;
    const Laue_Models m = models_of(job, n);
    const auto& pc = st.r.phase[ix(p - 1)];
    const auto& kept = st.kept.pattern[ix(n - 1)];

    // 1. The base factor.
    float B = m.none() ? 1.0f : refs(a.REFS, 3, j, n);
    // Satellites of such a phase have their base factor multiplied by the number of propagation
    // vectors.
    if (pc.Nvk_Sign_Marker == "Y" && pc.Eff_Moment != 0.0f && at(a.IHKL, j, n) != 0)
        B *= static_cast<float>(pc.Nvk);
    // 2.
    if (std::fabs(H[0]) + std::fabs(H[1]) + std::fabs(H[2]) <= 1.0e-5f) {
        // Zero indices have no diffraction angle, so extinction and the wavelength factors are
        // skipped.
        at(a.CORR, j, n) = B;
        return;
    }
    // The spot's entry of the phase's factor block.
    auto& block = st.r.laue.Laue_Factors[ix(p - 1)];
    Laue_Factor* f = nullptr;
    if (idx >= 1) {
        // The block grows on demand. The pointer taken next stays valid because nothing below
        // resizes the block again.
        if (block.size() < ix(idx)) block.resize(ix(idx));
        f = &block[ix(idx - 1)];
    }
    // 3. Extinction.
    const int model = data_of(job, n, p).Ext;
    float y = 1.0f;
    const float sin_t = s * lambda;
    if (model == Ext_Shelx_Isotropic || model == Ext_Shelx_Anisotropic) {
        // sin 2θ = 2 sin θ cos θ; the clamp keeps the root real when sin θ exceeds 1, a case the
        // next test handles.
        const float sin_2t = 2.0f * sin_t * std::sqrt(std::max(0.0f, 1.0f - sin_t * sin_t));
        if (std::fabs(sin_t) > 1.0f) {
            auto& ir = st.r.intensities;
            ir.Ext_Warning_Line =
                setup_out::records("(a,3f8.2,a)", " ----> WARNING!: Extinction correction fixed to 1.0 for reflection: ",
                                   H[0], H[1], H[2], "  Check cell parameters !!!")
                    .front();
            // The warning is only left pending, and a later spot overwrites the line, so one
            // message stands for all such spots.
            ir.Ext_Warning_Pending = true;
        } else if (sin_2t > 0.0f) {
            const float l3 = lambda * lambda * lambda;
            if (model == Ext_Shelx_Isotropic) {
                float x = par(job, n, p, 13);
                // A negative coefficient could make the root below invalid. The replacement is
                // written back to the parameter itself, index 12 being slot 13.
                if (x < 0.0f) {
                    x = 1.0e-5f;
                    st.r.phase_params[ix(n - 1)].ref().Par_Value[ix(p - 1)][12] = x;
                }
                const float E = 0.001f * l3 * F2 / sin_2t;
                // The relative derivative follows from y = (1 + xE)^(-1/2): for x = 2 and E = 4, y
                // = 1/3 and the derivative is -0.5 * 4 / 9 = -0.22.
                y = 1.0f / std::sqrt(1.0f + x * E);
                if (y >= 1.0e-10f) assign(deriv, par_number(job, n, p, 13), -0.5f * E * y * y);
            } else {
                const int jtyp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Jtyp;
                const float c = jtyp == 0 || jtyp == 2 ? 1.0e-6f : 0.001f;
                const float A = c * l3 * F2 / sin_2t / (4.0f * s * s);
                // The order hh, kk, ll, hk, hl, kl must match parameter slots 13 to 18.
                const std::array<float, 6> mm{H[0] * H[0], H[1] * H[1], H[2] * H[2],
                                              H[0] * H[1], H[0] * H[2], H[1] * H[2]};
                float Q = 0.0f;
                for (int k = 0; k < 6; ++k) Q += par(job, n, p, 13 + k) * mm[ix(k)];
                y = 1.0f / std::sqrt(1.0f + A * Q);
                if (y >= 1.0e-10f)
                    for (int k = 0; k < 6; ++k)
                        assign(deriv, par_number(job, n, p, 13 + k), -0.5f * A * y * y * mm[ix(k)]);
            }
        }
    }
    float corr = B * y;
    if (f != nullptr) f->Extinction = y;
    at(a.CORR, j, n) = corr;
    // 4.
    if (m.none()) return;

    // 5. The incident flux.
    float flux = 1.0f;
    if (m.inc == 1) {
        int N = 0;
        while (N < Max_Flux_Coefficients && std::fabs(glb(job, n, 41 + N)) > 1.0e-10f) ++N;
        // The series ends at its first zero coefficient: 0.4, 0, 0.2 gives N = 1. With N = 0 the
        // flux stays 1.
        if (N > 0) {
            std::vector<float> c(ix(N)), t(ix(N));
            for (int i = 0; i < N; ++i) c[ix(i)] = glb(job, n, 41 + i);
            float S = 0.0f;
            Chebyshev_Flux_Deriv(job, n, lambda, c, S, t);
            flux = std::exp(-S);
            for (int i = 0; i < N; ++i)
                assign(deriv, glb_number(job, n, 41 + i), flux < 1.0e-10f ? 0.0f : -t[ix(i)]);
        }
    } else if (m.inc == 2) {
        const auto& L = st.r.setup.laue_histogram[ix(n - 1)];
        // Limited to the shorter of the two arrays, so that wavelengths and intensities are read
        // in pairs.
        const int count = std::min<int>(static_cast<int>(L.size()),
                                        a.BK.allocated && n <= a.BK.columns() ? static_cast<int>(a.BK.column_size()) : 0);
        if (count >= 2) {
            int i = core::Bisect_Locate_R(std::span<const float>(L.data(), ix(count)), count, lambda) + 1;
            if (i >= count) i = count - 1;
            const float* bk = a.BK.column(n - 1);
            const float l1 = L[ix(i - 1)], l2 = L[ix(i)];
            const float b1 = bk[i - 1], b2 = bk[i];
            flux = l2 != l1 ? b1 + (b2 - b1) / (l2 - l1) * (lambda - l1) : b1;
        }
    } else if (m.inc >= 3) {
        int c1 = 0, c2 = 0;
        float w1 = 0.0f, w2 = 0.0f;
        bool ok = false;
        Incident_Spectrum_Interpolate(job, n, lambda, flux, c1, w1, c2, w2, ok);
        // On failure the flux stays 1 and the spot keeps its other factors.
        if (!ok) {
            core::unit_write_record(core::Stdout_Unit, "  Error in Incident_Spectrum_Interpolate");
        } else {
            const bool tiny = flux < 1.0e-10f;
            // Dividing the weight by the flux gives the relative derivative: 0.5 / 5 = 0.1.
            if (c1 != 0) assign(deriv, c1, tiny ? 0.0f : w1 / flux);
            if (c2 != 0) assign(deriv, c2, tiny ? 0.0f : w2 / flux);
        }
    }
    if (f != nullptr) f->Flux = flux;
    corr *= flux;

    // 6. Detector efficiency. An obliquity of 90 degrees has no path through
    // the detector: the factor is taken as 1 rather than divided by zero.
    float eff = 1.0f;
    const float cos_nu = std::cos(at(a.BETI, j, n) * std::numbers::pi_v<float> / 180.0f);
    const bool grazing = std::fabs(cos_nu) < 1.0e-6f;
    if (m.eff == 0 && !grazing) {
        // The path through the detector grows with obliquity: at 60 degrees the factor is 2.
        eff = 1.0f / cos_nu;
    } else if (m.eff == 1 && !grazing) {
        std::array<float, 12> t{};
        chebyshev_differences(Chebyshev_Variable(lambda, kept.Lambda_min, kept.Lambda_max),
                              Chebyshev_Variable(kept.Lambda_norm, kept.Lambda_min, kept.Lambda_max), t);
        float sum = 0.0f;
        for (int k = 0; k < 12; ++k) sum += glb(job, n, 1 + k) * t[ix(k)];
        // A sum of 0.1 at cos_nu = 0.5 gives 1.2.
        eff = 1.0f + sum / cos_nu;
        for (int k = 0; k < 12; ++k)
            assign(deriv, glb_number(job, n, 1 + k), eff < 1.0e-10f ? 0.0f : t[ix(k)] / cos_nu / eff);
    }
    if (f != nullptr) {
        f->Efficiency = eff;
        // H may carry a propagation vector, so a satellite is recorded under its nearest integer
        // indices.
        f->H = {static_cast<int>(std::lround(H[0])), static_cast<int>(std::lround(H[1])),
                static_cast<int>(std::lround(H[2]))};
    }
    // 7.
    at(a.CORR, j, n) = corr * eff;
}

}  // namespace kestrel::engine
