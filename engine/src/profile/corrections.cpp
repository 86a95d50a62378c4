// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/profile/corrections.hpp"
#include "kestrel/engine/profile/broadening.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {
namespace {

using core::Mat3;
using core::Vec3;

constexpr float Half_Pi_Squared = 2.4674013f;


// cos^2 of the angle between h and the axis u: (h.u)^2 / (Q |u|^2).
float cos2(const Mat3<float>& g, const Vec3<float>& h, float Q, const Vec3<float>& u) noexcept {
    // Both products go through the metric, so h and u may be in the axes of an oblique cell. Q
    // must be the squared length of h in the same metric and not zero. Rounding can leave the
    // ratio slightly above 1, which is why the callers take the absolute value of 1 - w.
    const float hu = metric_dot(g, h, u);
    return hu * hu / (Q * metric_dot(g, u, u));
}

// March-Dollase M = t^(-3/2), t = G^2 w + |1 - w|/G, and dM/dG. A value of
// G = 0 is the limit of no reflection in the preferred direction (M = 0).
struct March {
    float M = 0.0f, dM = 0.0f;
};
// G = 1 gives t = 1 and M = 1 for w between 0 and 1, so there is no texture. With G = 0.5, a
// reflection along the axis (w = 1) has t = 0.25, M = 8 and dM = -48, while one at right angles (w
// = 0) has t = 2 and M = 0.354. The test for G = 0 must come first because both t and dM divide by
// G.
March march_dollase(float G, float w) noexcept {
    if (G == 0.0f) return {};
    const float a = std::fabs(1.0f - w);
    const float t = G * G * w + a / G;
    const float M = std::pow(t, -1.5f);
    return {M, -1.5f * std::pow(t, -2.5f) * (2.0f * G * w - a / (G * G))};
}

// The orientation factor P with its derivatives by Pref1 and Pref2 (dG1, dG2) and, for the models
// with several axes, by each March value (dR) and fraction (dF). The defaults are the neutral
// state: P = 1 and no derivative.
struct Factor {
    float P = 1.0f;
    float dG1 = 0.0f, dG2 = 0.0f;
    std::array<float, Max_Pref_Axes> dR{}, dF{};
};

// Slots are numbered from 1, hence s - 1. A null table reads as 0, which switches the term off: a
// temperature parameter of 0, for example, gives a factor of exp(0) = 1.
float item(const float* v, int s) noexcept { return v ? v[s - 1] : 0.0f; }
int number(const int* v, int s) noexcept { return v ? v[s - 1] : 0; }

// The rotations h' = h R over which the March-Dollase values are averaged.
int equivalent_count(const Correction_Input& in, bool full_list_alone) noexcept {
    // With 4 reduced operators and Centre_Kind 2 the mean runs over 8 rotations, or over 4 when
    // the caller passes full_list_alone and the phase has the full list. Centre_Kind 0 makes the
    // product 0, and the count then becomes twice the reduced one, here 8 again. Without a group
    // the count is 1 and rotated returns h as it is.
    const auto* g = in.Group;
    if (!g) return 1;
    int n = full_list_alone && in.Full_Operator_List ? g->Reduced_Op_Count : g->Reduced_Op_Count * g->Centre_Kind;
    if (n == 0) n = 2 * g->Reduced_Op_Count;
    // Never beyond the operators the record holds.
    return std::clamp(n, 1, std::max<int>(1, static_cast<int>(g->Operators.size())));
}

Vec3<float> rotated(const Correction_Input& in, const Vec3<float>& h, int op) noexcept {
    if (!in.Group || in.Group->Operators.empty()) return h;
    // op must lie below the size of Operators. The loops in orientation_factor keep to this
    // because equivalent_count limits their count to that size.
    const auto& R = in.Group->Operators[static_cast<std::size_t>(op)].Rotation_Part;
    Vec3<float> out{};
    // A row vector times the matrix: the sum runs over the first index of R. Swapping the indices
    // would apply the transpose, which is a different rotation in oblique axes.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) out[i] += h[j] * static_cast<float>(R(j, i));
    return out;
}

enum class Kind { CW, TOF, EDS };

void stop(const char* text) { Stop_Warning_Box(text, 1); }

Factor orientation_factor(const Correction_Input& in, const Correction_Reflection& r, Kind kind) {
    Factor f;
    const float G1 = item(in.Par, phase_slot::Pref1), G2 = item(in.Par, phase_slot::Pref2);
    // A model whose parameters are zero and not refined must give P = 1. Without this gate Nor = 1
    // with G1 = G2 = 0 would reach the zero limit of march_dollase and return P = 0, wiping out
    // the intensity. A refined parameter passes the gate even at 0, so that its derivative is
    // still formed.
    const bool refined = number(in.Par_Number, phase_slot::Pref1) != 0 || number(in.Par_Number, phase_slot::Pref2) != 0;
    if (!(refined || std::fabs(G1) >= 1e-7f || std::fabs(G2) >= 1e-7f || (kind != Kind::EDS && in.Nor >= 2)))
        return f;
    const Mat3<float>& g = r.Metric;
    switch (in.Nor) {
    // The exponential model uses the reflection itself, with no mean over equivalents. A
    // reflection along the axis has w = 1, alpha2 = 0 and P = 1 whatever G1 is.
    case 0: {
        const float w = cos2(g, r.Hkl, r.Q, in.Pref_Vector);
        const float guard = kind == Kind::EDS ? 1e-7f : 1e-8f;
        // The value for a reflection at right angles to the axis, where w is about 0 and (1 - w) /
        // w below cannot be formed. The angle is then pi/2, so its square is set directly.
        float alpha2 = Half_Pi_Squared;
        if (std::fabs(w) >= guard) {
            const float a = std::atan(std::sqrt(std::fabs((1.0f - w) / w)));
            alpha2 = a * a;
        }
        const float E = std::exp(G1 * alpha2);
        f.P = G2 + (1.0f - G2) * E;
        f.dG1 = (1.0f - G2) * alpha2 * E;
        f.dG2 = 1.0f - E;
        return f;
    }
    case 1: {
        // For EDS the one reflection stands alone. The other kinds average over the equivalents,
        // and only CW lets the fixed operator list count without its centre.
        const int n = kind == Kind::EDS ? 1 : equivalent_count(in, kind == Kind::CW);
        float M = 0.0f, dM = 0.0f;
        for (int op = 0; op < n; ++op) {
            const Vec3<float> h = kind == Kind::EDS ? r.Hkl : rotated(in, r.Hkl, op);
            const March m = march_dollase(G1, cos2(g, h, r.Q, in.Pref_Vector));
            M += m.M;
            dM += m.dM;
        }
        M /= static_cast<float>(n);
        dM /= static_cast<float>(n);
        // G2 is the part without texture and 1 - G2 the part that follows M, so G2 = 1 gives P = 1
        // for every reflection. The derivatives follow from this line: 1 - M by G2 and (1 - G2) dM
        // by G1.
        f.P = G2 + (1.0f - G2) * M;
        f.dG1 = (1.0f - G2) * dM;
        f.dG2 = 1.0f - M;
        return f;
    }
    case 2:
    case 3: {
        if (kind == Kind::EDS) stop(" P.Orient. Model not available ");
        if (in.Nor == 3 && kind == Kind::TOF) stop(" Illegal value of NORI for TOF ");
        const auto& o = *in.Orientation;
        const int nax = std::clamp(o.Pref_Axis_Count, 0, Max_Pref_Axes);
        // P is built below as a weighted sum over the axes, so it has to start from 0 and not from
        // the neutral 1.
        f.P = 0.0f;
        if (nax == 0) return f;
        const int n = equivalent_count(in, kind == Kind::CW);
        // The azimuthal model: cos^2(psi_j) = w s + |1 - w| |1 - s| cos^2(phi_j),
        // s = sin^2(theta), phi_j = j 2 pi / N_s.
        // The reader gives a count of 0 the default of 20 steps; a record
        // never read (count 0) takes the same default.
        const int steps = in.Nor == 3 ? (o.N_Int_steps == 0 ? 20 : std::max(o.N_Int_steps, 1)) : 1;
        const float s = r.Sin2_Theta;
        std::array<float, Max_Pref_Axes> mean{}, dmean{};
        for (int m = 0; m < nax; ++m) {
            const float rm = item(in.Par, phase_slot::March_Value(m + 1));
            float sum = 0.0f, dsum = 0.0f;
            const auto& d = o.Pref_Directions[static_cast<std::size_t>(m)];
            const Vec3<float> axis{d[0], d[1], d[2]};
            for (int op = 0; op < n; ++op) {
                const float w = cos2(g, rotated(in, r.Hkl, op), r.Q, axis);
                for (int j = 1; j <= steps; ++j) {
                    float wj = w;
                    if (in.Nor == 3) {
                        // The steps cover a full turn. With 4 steps c * c is 0, 1, 0, 1 with mean
                        // 1/2, so for w and s between 0 and 1 the mean of wj is w s + (1 - w)(1 -
                        // s) / 2. Model 2 has a single step and keeps wj = w.
                        const float c = std::cos(static_cast<float>(j) * 6.2831853f / static_cast<float>(steps));
                        wj = w * s + std::fabs(1.0f - w) * std::fabs(1.0f - s) * c * c;
                    }
                    const March md = march_dollase(rm, wj);
                    sum += md.M;
                    dsum += md.dM;
                }
            }
            const float count = static_cast<float>(n * steps);
            mean[m] = sum / count;
            dmean[m] = dsum / count;
        }
        // The last axis takes what the other fractions leave, so the weights add up to 1: three
        // axes with 0.5 and 0.3 give the last one 0.2, and a single axis gets 1. The last
        // fraction's own slot is not read.
        float last = 1.0f;
        for (int m = 0; m + 1 < nax; ++m) last -= item(in.Par, phase_slot::March_Fraction(m + 1));
        for (int m = 0; m < nax; ++m) {
            const float fm = m + 1 < nax ? item(in.Par, phase_slot::March_Fraction(m + 1)) : last;
            f.P += fm * mean[m];
            f.dR[m] = fm * dmean[m];
            // Raising fraction m lowers the last one by the same amount, hence the difference of
            // the two means. For the last axis itself it is 0.
            f.dF[m] = mean[m] - mean[nax - 1];
        }
        return f;
    }
    default: stop(" Illegal value of NORI  "); return f;
    }
}

// Adds the orientation and temperature derivatives; i_wo_p is the corrected
// intensity without the orientation factor (I / P where P is not 0).
void add_common(const Correction_Input& in, const Factor& f, float s2, float I, float i_wo_p, float* deriv,
                int npar) {
    // Parameter numbers count from 1, and 0 or a number above npar is dropped. Adding instead of
    // assigning lets several slots share one refined parameter and keeps what the structure-factor
    // step has already put there.
    auto add = [&](int num, float v) {
        if (num > 0 && num <= npar) deriv[num - 1] += v;
    };
    add(number(in.Par_Number, phase_slot::Bov), -2.0f * s2 * I);
    add(number(in.Par_Number, phase_slot::Pref1), f.dG1 * i_wo_p);
    add(number(in.Par_Number, phase_slot::Pref2), f.dG2 * i_wo_p);
    if (in.Nor >= 2 && in.Orientation) {
        const int nax = std::clamp(in.Orientation->Pref_Axis_Count, 0, Max_Pref_Axes);
        for (int m = 0; m < nax; ++m) {
            add(number(in.Par_Number, phase_slot::March_Value(m + 1)), f.dR[m] * i_wo_p);
            add(number(in.Par_Number, phase_slot::March_Fraction(m + 1)), f.dF[m] * i_wo_p);
        }
    }
}

void scale_derivs(float* deriv, int npar, float c) {
    for (int j = 0; j < npar; ++j) deriv[j] *= c;
}

}  // namespace

// Coefficients of the cylinder absorption models, passed to Pref_Orientation_TOF through
// Cylinder_K. K[0] and K[1] serve model 2, K[2] to K[5] serve model 4 below x = 3, and K[6] to
// K[9] serve it from there on. The argument must not be negative because its square root and
// fourth root are taken. At a = 0 the first two are simply 1.71133 and -0.0927.
std::array<float, 10> Set_Cylinder_Absorption_Coeffs(float a) {
    std::array<float, 10> K{};
    const float sa = std::sqrt(a);
    K[0] = 1.71133f - 0.0368f * a * a;
    K[1] = -0.0927f - 0.375f * a * a;
    K[2] = 1.697653f;
    K[3] = (25.99978f - 0.01911f * std::pow(a, 0.25f)) * std::exp(-0.024514f * a) - 26.0456f + 0.109561f * sa;
    K[4] = (0.871081f * a + 1.219077f) * a * sa - 0.02489f - 0.2327f * a * a * a - 0.39499f * a - 1.31268f * a * a;
    K[5] = 0.018167f * a + 0.003045f - 0.03305f * a * a;
    K[6] = (((0.1002088f - 0.0336778f * a) * a - 0.0877629f) * a + 0.11075504f) * a + 0.01433902f;
    K[7] = (0.013869f - 0.01249f * a) * std::exp(3.27094f * a) +
           (13.77317f * a + 0.337894f) / std::pow(1.0f + 11.53544f * a, 1.555039f);
    K[8] = 1.933433f / std::pow(1.0f + 23.12967f * a, 1.686715f) + 1.163198f - 0.13576f * sa;
    K[9] = 0.00044365f - 0.004259f / std::pow(1.0f + 0.41051f * a, 148.4202f);
    return K;
}

Correction_Output Pref_Orientation_EDS(const Correction_Input& in, const Correction_Reflection& r, float& I,
                                       float* deriv, int npar) {
    const Factor f = orientation_factor(in, r, Kind::EDS);
    const float T = std::exp(-2.0f * item(in.Par, phase_slot::Bov) * r.S2);
    const float C = T * f.P;
    // The uncorrected value is kept because I / P is undefined for P = 0. add_common gets i0 * T
    // instead, which is the same quantity without the division.
    const float i0 = I;
    I *= C;
    if (deriv && npar > 0) {
        scale_derivs(deriv, npar, C);
        add_common(in, f, r.S2, I, i0 * T, deriv, npar);
    }
    return {C};
}

Correction_Output Pref_Orientation_CW(const Correction_Input& in, const Correction_Reflection& r, float& I,
                                      float* deriv, int npar) {
    const Factor f = orientation_factor(in, r, Kind::CW);
    const float T = std::exp(-2.0f * item(in.Par, phase_slot::Bov) * r.S2);
    float S = 1.0f, q = 0.0f, sin_t = 0.0f;
    // Microabsorption acts only for these values of the three control words. Otherwise S stays 1,
    // and its parameters get no derivative even if they are numbered.
    const bool micro = (in.Microabsorption == 1 || in.Microabsorption == 3) &&
                       (in.Ilo == 0 || in.Ilo == 3 || in.Ilo == -1 || in.Ilo == -2) && (in.Job == 0 || in.Job == 2);
    if (micro) {
        sin_t = std::sqrt(r.Sin2_Theta);
        // Needs a theta above 0. With P0 = 0.05, Cp = 0.1 and q = 0.2, S = 1 - 0.05 - 0.1 x 0.2 x
        // 0.8 = 0.934. The three derivatives further down are those of S by P0, Cp and tau, where
        // tau acts through q and so brings the factor 1 / sin_t.
        q = item(in.Glb, pattern_slot::Tau_mabs) / sin_t;
        S = 1.0f - item(in.Glb, pattern_slot::P0_mabs) - item(in.Glb, pattern_slot::Cp_mabs) * q * (1.0f - q);
    }
    // The second wavelength's weight is the pattern's ratio; the pattern
    // slot holds it only while it is refined (it is 0 otherwise), and then
    // it is the value of the cycle.
    const bool ratio_refined = number(in.Glb_Number, pattern_slot::Lambda_rat) != 0;
    const float W = r.Wavelength == 2 ? (ratio_refined ? item(in.Glb, pattern_slot::Lambda_rat) : in.Lambda_Ratio) : 1.0f;
    const float C = T * f.P * S * W;
    const float i0 = I;
    I *= C;
    if (deriv && npar > 0) {
        scale_derivs(deriv, npar, C);
        add_common(in, f, r.S2, I, i0 * T * S * W, deriv, npar);
        auto add = [&](int num, float v) {
            if (num > 0 && num <= npar) deriv[num - 1] += v;
        };
        if (micro) {
            // I / S taken as the intensity without S, defined also where S is 0.
            const float i_wo_s = i0 * T * f.P * W;
            add(number(in.Glb_Number, pattern_slot::P0_mabs), -i_wo_s);
            add(number(in.Glb_Number, pattern_slot::Cp_mabs), -q * (1.0f - q) * i_wo_s);
            add(number(in.Glb_Number, pattern_slot::Tau_mabs),
                -item(in.Glb, pattern_slot::Cp_mabs) * (1.0f - 2.0f * q) / sin_t * i_wo_s);
        }
        // Only the second wavelength's intensity depends on its weight.
        if (r.Wavelength == 2) add(number(in.Glb_Number, pattern_slot::Lambda_rat), i0 * T * f.P * S);
    }
    return {C};
}

Correction_Output Pref_Orientation_TOF(const Correction_Input& in, const Correction_Reflection& r, float& I,
                                       float* deriv, int npar) {
    const Factor f = orientation_factor(in, r, Kind::TOF);
    const float T = std::exp(-2.0f * item(in.Par, phase_slot::Bov) * r.S2);
    const float B = item(in.Glb, pattern_slot::Bank_2Theta);
    // B is used as it stands, with no conversion from an angle. The product v scales the
    // absorption path here and the extinction variable below, and B * B / 4 later weighs the two
    // extinction limits.
    const float v = r.D * B;
    const float mu = item(in.Par, phase_slot::Absorption1);
    const auto& K = in.Cylinder_K;
    float A = 1.0f, c = 0.0f, a = 0.0f;
    switch (in.Tof_Absorption_Model) {
    case 1: {
        const float H = mu * v + item(in.Par, phase_slot::Absorption2);
        // Close to H = 0 the closed form becomes 0 / 0, so its series 1 - H + 2H^2/3 is used. For
        // H = 0.5 the closed form below gives A = 0.632 and a = -0.836.
        if (H <= 0.001f) {
            A = 1.0f - H * (1.0f - 2.0f * H / 3.0f);
            a = (4.0f * H / 3.0f - 1.0f) / A;
        } else {
            // 1 - e^-2H through expm1: just above the series' limit the
            // difference would lose most of its digits in single precision.
            const float e = std::exp(-2.0f * H);
            A = -std::expm1(-2.0f * H) / (2.0f * H);
            a = (e / A - 1.0f) / H;
        }
        c = v * a;
        break;
    }
    case 2: {
        const float x = mu * v;
        A = std::exp(-(K[0] + K[1] * x) * x);
        c = -v * (K[0] + 2.0f * K[1] * x);
        break;
    }
    case 3:
        A = std::exp(-mu * v);
        c = -v;
        break;
    case 4: {
        const float x = mu * v;
        // Two fits joined at x = 3: the exponential of a polynomial below, a power law from there
        // on. At x = 3 base is 1 and A equals K[6].
        if (x < 3.0f) {
            A = std::exp(-x * (((K[5] * x + K[4]) * x + K[3]) * x + K[2]));
            c = -v * (((4.0f * K[5] * x + 3.0f * K[4]) * x + 2.0f * K[3]) * x + K[2]);
        } else {
            const float base = 1.0f + K[7] * (x - 3.0f);
            A = K[9] + (K[6] - K[9]) / std::pow(base, K[8]);
            c = -K[7] * v * K[8] * (K[6] - K[9]) / (std::pow(base, 1.0f + K[8]) * A);
        }
        break;
    }
    default: break;
    }
    float X = 1.0f, Qx = 0.0f;
    const float gext = item(in.Par, phase_slot::Extinction);
    // A coefficient of 0 or less leaves X = 1 and Qx = 0. Otherwise X mixes two limits, EB with
    // weight sigma and EL with weight 1 - sigma, and Qx is the derivative of ln X by the
    // coefficient.
    if (gext > 0.0f) {
        const float z = r.F2 * (v / in.Cell_Volume) * (v / in.Cell_Volume);
        const float x = gext * z;
        const float EB = 1.0f / std::sqrt(1.0f + x);
        float EL, R;
        // EL has a power series in x for small x and one in 1 / x for large x. At x = 1 the second
        // applies: beta = 0.798, e = 0.837, so EL = 0.668, against EB = 0.707. R is the derivative
        // of EL by x in both branches.
        if (x < 1.0f) {
            EL = 1.0f - (0.5f - (0.25f - 0.104166664f * x) * x) * x;
            R = x * (0.5f - 0.3125f * x) - 0.5f;
        } else {
            const float y = 1.0f / x;
            const float beta = 0.7978846f * std::sqrt(y);
            const float e = 1.0f - ((0.0146484375f * y + 0.0234375f) * y + 0.125f) * y;
            EL = beta * e;
            // R = dE_L/dx = -y^2 dE_L/dy with E_L = beta(y) e(y): the
            // derivative of the series term by term.
            R = -y * y * (0.3989423f * e * std::sqrt(x) - (0.125f + (0.0439453125f * y + 0.046875f) * y) * beta);
        }
        const float sigma = B * B / 4.0f;
        X = (EB - EL) * sigma + EL;
        Qx = z * (sigma * (-0.5f * EB * EB * EB - R) + R) / X;
    }
    const float C = A * f.P * T * X;
    const float i0 = I;
    I *= C;
    if (deriv && npar > 0) {
        scale_derivs(deriv, npar, C);
        add_common(in, f, r.S2, I, i0 * A * T * X, deriv, npar);
        auto add = [&](int num, float val) {
            if (num > 0 && num <= npar) deriv[num - 1] += val;
        };
        add(number(in.Par_Number, phase_slot::Absorption1), c * I);
        add(number(in.Par_Number, phase_slot::Absorption2), a * I);
        add(number(in.Par_Number, phase_slot::Extinction), Qx * I);
    }
    return {C};
}

// Pattern and phase count from 0 here. The parameter tables, orientation record and group are held
// as pointers into the job, so the result must not outlive them, and later changes to those
// parameter values show through it. The control words, preferred vector, cylinder coefficients and
// cell volume are taken as they are at the time of the call.
Correction_Input Correction_Input_Of(const Engine_Job& job, int pattern, int phase) {
    const auto& st = job.state;
    const auto& pc = st.r.pattern[pattern];
    const auto& pp = st.r.phase_pattern[pattern][phase];
    const auto& block = st.r.phase_params[pattern].get();
    const auto& corr = st.r.reflections.Corrections[pattern];
    Correction_Input in;
    in.Nor = pc.Nor;
    in.Par = block.Par_Value[phase].data();
    in.Par_Number = block.Par_Number[phase].data();
    in.Glb = st.r.pattern_params[pattern].Glb_Value.data();
    in.Glb_Number = st.r.pattern_params[pattern].Glb_Number.data();
    in.Pref_Vector = {pp.Profile_Values[0], pp.Profile_Values[1], pp.Profile_Values[2]};
    in.Orientation = &st.r.profile_pattern[pattern][phase];
    in.Group = &st.kept.structure[phase].Group;
    in.Full_Operator_List = st.kept.phase[phase].User_Operators_Fixed != 0;
    // The microabsorption switch is the pattern's MORE word (1 or 3: the
    // microabsorption line was read), the absorption model word its Iabscor.
    in.Microabsorption = pc.MORE;
    in.Job = pc.Job;
    in.Ilo = pc.Ilo;
    in.Lambda_Ratio = pc.Lambda_Weight[1];
    in.Tof_Absorption_Model = pc.Iabscor;
    in.Cylinder_K = corr.Cylinder_K;
    in.Cell_Volume = st.kept.structure[phase].Cell.Cell_Volume;
    return in;
}

void Pref_Orientation(Engine_Job& job, int pattern, int k, int phase, const Correction_Reflection& r,
                      float& intensity, bool derivs) {
    // Pattern, phase and k count from 1 in this routine, hence the - 1 at each use.
    const Correction_Input in = Correction_Input_Of(job, pattern - 1, phase - 1);
    // The length is limited to what DERIV holds. When it is 0 the pointer is null, and the
    // routines then correct the intensity alone.
    const int npar = derivs ? std::min(job.state.r.run.Refined_Parameter_Count, static_cast<int>(job.arrays.DERIV.size())) : 0;
    float* deriv = npar > 0 ? job.arrays.DERIV.data.data() : nullptr;
    Correction_Output out;
    switch (job.state.r.pattern[pattern - 1].Uni) {
    case 1: out = Pref_Orientation_TOF(in, r, intensity, deriv, npar); break;
    case 2: out = Pref_Orientation_EDS(in, r, intensity, deriv, npar); break;
    default: out = Pref_Orientation_CW(in, r, intensity, deriv, npar); break;
    }
    // A reflection outside the CORR table still has its intensity corrected. Only the record of
    // its factor is left out.
    if (job.arrays.CORR.allocated && k >= 1 && k <= job.arrays.CORR.extent[0])
        Reflection_At(job.arrays.CORR, k - 1, pattern - 1) = out.Corr;
}

}  // namespace kestrel::engine
