// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/profile/lp_factor.hpp"

#include <algorithm>  // for std::clamp, std::min
#include <cmath>
#include <limits>

#include "kestrel/core/maths.hpp"

namespace kestrel::engine {
namespace {

// A transmission is a fraction: the fits are kept inside (0, 1] where they
// leave it (the mu R >= 3 branch below turns negative at low angles; the
// exponential fit grows without bound far beyond its range).
float transmission(float a) {
    if (!(a > 0.0f)) return std::numeric_limits<float>::min();
    return std::min(a, 1.0f);
}

}  // namespace

float Cylinder_Absorption(int model, float mu, float sin_theta) {
    const float s2 = sin_theta * sin_theta;
    if (model == 2) {
        return transmission(std::exp(mu * (-1.7133f + 0.0368f * s2 + (0.375f * s2 + 0.0927f) * mu)));
    }
    if (model != 4) return 1.0f;
    // The fit of the cylinder transmission is a function of sin^2(theta):
    // s below is sin^2(theta) and ss its square. (Evaluated at sin(theta) it
    // is off by up to 70 % against the numerical transmission integral.)
    const float s = s2;
    const float ss = s * s;
    if (mu < 3.0f) {
        const float c0 = 0.109561f * std::sqrt(s) - 26.0456f +
                         (25.99978f - 0.01911f * std::pow(s, 0.25f)) * std::exp(-0.024514f * s);
        const float c1 = s * ((0.871081f * s + 1.219077f) * std::sqrt(s) - 0.39499f - 0.2327f * ss);
        const float inner = mu * (0.003045f + 0.018167f * s - 0.03305f * ss);
        return transmission(
            std::exp(-mu * (1.697653f + mu * (c0 + mu * (c1 - 0.02489f - 1.31268f * ss + inner)))));
    }
    const float a0 = 4.4365e-4f - 0.004259f / std::pow(1.0f + 0.41051f * s, 148.4202f);
    const float ps = (((0.1002088f - 0.0336778f * s) * s - 0.0877629f) * s + 0.11075504f) * s + 0.01433902f;
    const float b = (0.013869f - 0.01249f * s) * std::exp(3.27094f * s) +
                    (0.337894f + 13.77317f * s) / std::pow(1.0f + 11.53544f * s, 1.555039f);
    const float g = 1.163198f - 0.13576f * std::sqrt(s) + 1.933433f / std::pow(1.0f + 23.12967f * s, 1.686715f);
    return transmission(a0 + (ps - a0) / std::pow(1.0f + (mu - 3.0f) * b, g));
}

float Intensity_Correction_Factor(const Pattern_Control& pat, float u) {
    const Intensity_Correction& t = pat.Correction;
    const int n = std::clamp(t.Term_Count, 0, NPRC);
    if (pat.Cor == 1) {
        // The table x_j, y_j: linear interpolation, and beyond either end the
        // line of the end segment (the table has no entry after x_N).
        if (n < 1) return 1.0f;
        if (n == 1) return t.Y[0];
        int j = core::Bisect_Locate_R(t.X, n, u);  // 0-based segment start
        j = std::clamp(j, 0, n - 2);
        const float dx = t.X[j + 1] - t.X[j];
        if (dx == 0.0f) return t.Y[j];
        return t.Y[j] + (u - t.X[j]) / dx * (t.Y[j + 1] - t.Y[j]);
    }
    if (pat.Cor != 0 && t.Mode[0] == 1) {
        // The polynomial c_1 + c_2 u + ... + c_N u^(N-1) (c_1 alone for N < 2).
        if (n < 2) return t.Y[0];
        float v = t.Y[n - 1];
        for (int j = n - 2; j >= 0; --j) v = v * u + t.Y[j];
        return v;
    }
    return 1.0f;
}

float Reflection_Lp_Factor(const Engine_State& st, int p, int n, float x, float sin_theta,
                           float cos_theta, float u, int component) {
    const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(n - 1)];
    const Pattern_Params& gp = st.r.pattern_params[static_cast<std::size_t>(n - 1)];
    if (pat.Uni == 2) return x * x;
    if (pat.Uni == 1) {
        // Slot 9 of a time-of-flight pattern holds 2 sin(theta) of the bank.
        return 0.5f * gp.Glb_Value[8] * x * x * x * x * Intensity_Correction_Factor(pat, u);
    }

    const float s = sin_theta, ct = cos_theta, s2 = s * s;
    const float k = (1.0f - 2.0f * s2) * (1.0f - 2.0f * s2);  // cos^2(2 theta)
    const float cm = pat.Cthm, r = pat.Rpolarz;
    const float mu = component == 2 ? pat.muR2 : pat.muR;
    const bool xray = pat.Job == 0 || pat.Job == 2;
    const int ilo = pat.Ilo;

    float illum = 1.0f;
    if (pat.Sent0 > 0.0f && ilo == 0 && xray) {
        const float limit = core::Sind_sp(pat.Sent0 / 2.0f);
        if (s <= limit) illum = s / limit;
    }
    float f = 1.0f;
    if (ilo == 1) f = 1.0f + core::Sind_sp(pat.PSD) / core::Sind_sp(u - pat.PSD);

    // The Lorentz factor 1/(2 sin^2 theta cos theta) is infinite at 2theta 0
    // and 180: such an entry gets the factor 0 rather than an infinity that
    // would spread through the profile.
    const float l0 = 2.0f * s2 * ct;
    if (ilo != -1 && !(l0 > 0.0f)) return 0.0f;

    float e = 1.0f;
    switch (ilo) {
    case 0:
    case 3:
    case -2:
        e = mu >= 1.0e-6f ? Cylinder_Absorption(pat.Iabscor, mu, s) / l0 : 1.0f / l0;
        break;
    case 1: e = 1.0f / (l0 * f); break;
    case 2: e = mu >= 1.0e-6f ? std::exp(-mu / ct) / (ct * l0) : 1.0f / l0; break;
    case 4:
        if (mu >= 1.0e-6f) {
            const float a = core::Sind_sp(pat.PSD), b = core::Sind_sp(u + pat.PSD);
            // Where sin(u + PSD) meets sin(PSD) the quotient is 0/0; its
            // limit is (mu/a) exp(-mu/a).
            if (std::fabs(b - a) <= 1.0e-6f * std::fabs(a))
                e = mu / a * std::exp(-mu / a) / l0;
            else
                e = (std::exp(-mu / b) - std::exp(-mu / a)) / (1.0f - a / b) / l0;
        } else {
            e = 1.0f / l0;
        }
        break;
    case 5:
    case 6: {
        float lay = 1.0f;
        if (xray) {
            float above = 0.0f;
            for (int q = 1; q < p; ++q)
                above += st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(q - 1)]
                             .Layer_Attenuation;
            const float tp =
                st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)].Layer_Attenuation;
            lay = std::exp(-2.0f * above / s);
            if (tp > 1.0e-5f) lay *= 0.5f * (1.0f - std::exp(-2.0f * tp / s)) / tp;
        }
        e = lay / l0;
        break;
    }
    case -1: e = 1.0f; break;
    default: e = 1.0f / l0; break;
    }

    if (pat.Job == 0 || (pat.Job == 2 && ilo != -1)) {
        if (pat.Ins == 4) {
            e *= 1.0f - r + r * k;
        } else {
            switch (ilo) {
            case 0:
            case 1:
            case 6: e *= illum * (1.0f + cm * k); break;
            case 2:
            case 4: {
                const float rc = std::sqrt(cm);
                e *= illum * (r * (1.0f + cm * k) / (1.0f + cm) + (1.0f - r) * (1.0f + rc * k) / (1.0f + rc));
                break;
            }
            case 3:
            case -2: e *= 1.0f - r + r * k; break;
            default: break;
            }
        }
    }

    if (ilo == 6) {
        const float phi = pat.Sent0 / 2.0f, theta = u / 2.0f;
        const float tp = core::Tand_sp(phi), sp = core::Sind_sp(phi);
        const float below = s2 - tp * tp * ct * ct, minus = core::Sind_sp(theta - phi);
        const float g = (2.0f * s * tp / below) / (sp * (1.0f / core::Sind_sp(theta + phi) + 1.0f / minus));
        // At theta = phi both quotients are infinite; the factor's limit
        // there is 1 (it is 1 wherever s = sin(u/2)).
        if (below != 0.0f && minus != 0.0f && std::isfinite(g)) e *= g;
    }
    return e * Intensity_Correction_Factor(pat, u);
}

}  // namespace kestrel::engine
