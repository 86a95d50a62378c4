// SPDX-License-Identifier: GPL-3.0-or-later
// Streaks: the intensity along one rod (h, k) integrated over consecutive
// intervals of l, each placed at the 2-theta angle of its midpoint, then
// spread with the instrument's pseudo-Voigt profile over those angles as in
// a powder-like scan.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

using core::fmt_fixed;
using core::fmt_int;

void streak_error_line(double l) {
    console_line("  => ERROR encountered in streak integration at l = " + fmt_fixed(l, 10, 5));
}

// The squared reciprocal length 1/d^2 of a point on the rod. It reads a0, b0, c0 and d0, so
// Set_Reciprocal_Constants must have run for the current cell.
double rod_Q(const Stack_Model& m, double h, double k, double l) {
    return h * h * m.a0 + k * k * m.b0 + l * l * m.c0 + h * k * m.d0;
}

}  // namespace

// A failed scan is still broadened as far as it got: Calc_Streak leaves the number of finished
// intervals in spectrum_points, and Broaden_Streak returns at once when that is 0. The caller
// learns of the failure through ok alone.
void Streak_Driver(std::string_view /*input_name*/, std::string_view /*output_name*/, bool& ok) {
    Stack_Model& m = stack_model();
    console_line(" ");
    const Integrator integrate = m.adapt_quad == 1 ? AGLQ16 : GLQ16;
    ok = true;
    Calc_Streak(integrate, ok);
    Broaden_Streak(m.streak_two_theta, m.broadened_spectrum, m.broad_u, m.broad_v, m.broad_w, m.broad_x,
                   m.broad_Dg, m.broad_Dl);
}

void Calc_Streak(Integrator integrate, bool& ok) {
    Stack_Model& m = stack_model();
    ok = true;
    // Until this scan holds values, nothing is to be broadened.
    m.spectrum_points = 0;
    const int hi = m.h_streak, ki = m.k_streak;
    const double h = hi, k = ki;
    const double l0 = m.l0_streak, l1 = m.l1_streak;
    // The corrections below change this local copy; dl_streak keeps the value that was entered.
    double dl = m.dl_streak;

    if (l1 == l0) {
        console_line(" => Illegal input: l0 equals l1");
        streak_error_line(l0);
        ok = false;
        return;
    }
    if (dl == 0) {
        console_line(" => Illegal zero value of dl entered");
        dl = (l1 - l0) / 500.0;
        console_line("  => A value of " + fmt_fixed(dl, 10, 5) + " is assumed");
    } else if (l1 > l0 && dl < 0) {
        console_line(" => l1 is greater than l0. +ve dl assumed");
        dl = -dl;
    } else if (l1 < l0 && dl > 0) {
        console_line(" => l0 is greater than l1. -ve dl assumed");
        dl = -dl;
    }

    if (hi == 0 && ki == 0 && l0 * l1 <= 0 && m.radiation_kind == Radiation_Electron) {
        console_line(" => Cannot scan the origin with electron radiation");
        console_line(" => Origin will be skipped.");
    }
    // By Bragg's law sin(theta) = lambda * sqrt(Q) / 2, so Q reaches this limit at 2-theta = 180
    // degrees. Q grows with l squared along the rod, so testing l0 and l1 finds the largest value
    // between them.
    const double Q_max = 4.0 / (m.lambda * m.lambda);
    for (double l : {l0, l1}) {
        if (rod_Q(m, h, k, l) > Q_max)
            console_line(" " + fmt_int(hi, 3) + fmt_int(ki, 3) + fmt_fixed(l, 10, 5) +
                         " exceeds 180 degree scattering angle!");
    }

    // The number of intervals must fit the spectrum arrays (a tiny or
    // non-finite step would otherwise run past them).
    const double count = (l1 - l0) / dl + 1.0;
    // The half matches the rounding below: a count of 200001.4 still rounds to 200001 and fits,
    // while 200001.5 would round one past the arrays.
    if (!std::isfinite(count) || count >= static_cast<double>(Max_Spectrum_Points) + 0.5) {
        console_line(" => ERROR: the streak needs more than " + std::to_string(Max_Spectrum_Points) +
                     " points. Increase dl.");
        ok = false;
        return;
    }

    // Both calls depend on h and k alone, so once per rod is enough. They must come before the
    // first integral, since Stacking_Matrix completes at each l what Prepare_Stacking_Matrix
    // stores.
    Set_Atom_HK_Phase(hi, ki);
    Prepare_Stacking_Matrix(hi, ki);

    const long n = std::lround(count);
    // Spaces the progress lines to about 20 per scan: l from 0 to 1 with dl = 0.002 gives K = 25.
    // A scan of a few steps would round to 0 and make p % K divide by zero, hence the fallback of
    // 10.
    long K = std::lround((l1 - l0) / (20.0 * dl));
    if (K <= 0) K = 10;
    if (n < 1) return;

    for (long p = 1; p <= n; ++p) {
        // Computed from p rather than by repeated addition, so rounding errors do not build up
        // over a long scan.
        const double l = l0 + static_cast<double>(p - 1) * dl;
        if (p % K == 0) console_line("  => Reached l = " + fmt_fixed(l, 10, 5));
        bool step_ok = true;
        double I = integrate(hi, ki, l, l + dl, step_ok);
        if (!step_ok) {
            streak_error_line(l);
            ok = false;
            // Only the intervals of this scan are broadened, never values
            // left from an earlier calculation.
            m.spectrum_points = static_cast<int>(p - 1);
            return;
        }
        // Beyond 180 degrees (warned above) the angle is taken as 180.
        const double sin_theta = std::min(1.0, 0.5 * m.lambda * std::sqrt(rod_Q(m, h, k, l + 0.5 * dl)));
        const double theta = std::asin(sin_theta);
        if (m.radiation_kind == Radiation_Xray) {
            const double c2 = std::cos(2.0 * theta);
            // The polarization factor for X-rays, (1 + cos^2(2 theta)) / 2: it is 1 at 2-theta = 0
            // and 0.5 at 90 degrees.
            I *= 0.5 * (1.0 + c2 * c2);
        }
        m.spectrum[static_cast<std::size_t>(p - 1)] = I;
        m.streak_two_theta[static_cast<std::size_t>(p - 1)] = static_cast<float>(2.0 * theta * m.rad_to_deg);
    }
    m.spectrum_points = static_cast<int>(n);
}

// Spreads each source point i over all n points j, so the cost grows with n squared. The spectrum
// is read while out is being filled, so out must not be m.spectrum itself. Entries of out past n
// keep their old values.
void Broaden_Streak(const std::vector<float>& angles, std::vector<double>& out, double u, double v, double w,
                    float x, float Dg, float Dl) {
    Stack_Model& m = stack_model();
    if (m.spectrum_points < 1) return;
    const std::size_t n = std::min({static_cast<std::size_t>(m.spectrum_points), angles.size(), out.size(),
                                    m.spectrum.size()});
    for (std::size_t j = 0; j < n; ++j) out[j] = 0.0;

    const double four_ln2 = 2.772588722239781;
    // KG is a squared width in degrees squared, so it is added under the root below; KL is a plain
    // width in degrees. Both shrink as the sizes Dg and Dl grow: lambda = 1.54 and Dl = 1000 give
    // KL of about 0.056.
    const float KG = static_cast<float>(four_ln2 * m.lambda * m.lambda * m.rad_to_deg * m.rad_to_deg /
                                        (m.pi * static_cast<double>(Dg) * static_cast<double>(Dg)));
    const float KL = static_cast<float>(2.0 * m.lambda * m.rad_to_deg / (m.pi * static_cast<double>(Dl)));
    const float Delta = static_cast<float>(2.0 * m.d_theta * m.rad_to_deg);
    const bool two_waves = m.lambda2 != 0;
    // Differentiating Bragg's law gives a 2-theta shift of 2 tan(theta) * dlambda / lambda. S
    // holds the part that is the same for every source, in degrees; the loop supplies tan(theta) /
    // lambda. For 1.54 and 1.544 with tan(theta) = 0.5 the shift is about 0.149 degrees.
    const double S = two_waves ? static_cast<double>(static_cast<float>(std::fabs(m.lambda2 - m.lambda))) * 2.0 *
                                     m.rad_to_deg
                               : 0.0;

    long skipped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The stored angles are 2-theta in degrees, so they are halved before the conversion to
        // radians.
        const double theta = static_cast<double>(angles[i]) * 0.5 * m.deg_to_rad;
        const float c = static_cast<float>(std::cos(theta));
        const float t = static_cast<float>(std::tan(theta));
        // The Gaussian parts add as squares and the Lorentzian parts add directly. With u = 0.1, v
        // = -0.3, w = 0.1 and tan(theta) = 1 the first three terms sum to -0.1, so the root is NaN
        // unless the size term makes up for it.
        const float gamma_g = static_cast<float>(std::sqrt((u * t + v) * t + KG / (c * c) + w));
        const float gamma_l = t * x + KL / c;
        const Tch_Result tch = TCH_Width_Eta(gamma_g, gamma_l);
        // A complex Gaussian width (negative square) or an infinite or zero
        // total width has no profile: that source is left out.
        if (!std::isfinite(tch.Gamma) || !(tch.Gamma > 0) || !std::isfinite(tch.eta)) {
            // Counted here and reported once after the loop, so a bad set of width parameters does
            // not print a line for each point.
            ++skipped;
            continue;
        }
        const std::array<float, 2> par{tch.Gamma, tch.eta};
        const double s = m.spectrum[i];
        const float a = angles[i];
        if (!two_waves) {
            for (std::size_t j = 0; j < n; ++j) out[j] += static_cast<double>(Profile_Pseudo_Voigt(angles[j] - a, par)) * s;
        } else {
            const float shift = static_cast<float>(S * static_cast<double>(t) / m.lambda);
            for (std::size_t j = 0; j < n; ++j) {
                const float P1 = Profile_Pseudo_Voigt(angles[j] - a, par);
                // Subtracting the shift centres the second wavelength's profile at a + shift;
                // m.ratio then weights it against the first.
                const float P2 = Profile_Pseudo_Voigt((angles[j] - shift) - a, par);
                const float bracket = static_cast<float>(static_cast<double>(P1) * Delta +
                                                         static_cast<double>(P2) * Delta * m.ratio);
                out[j] += static_cast<double>(bracket) * s;
            }
        }
    }
    if (skipped > 0)
        console_line(" => WARNING: the profile width is not a real positive number at " + std::to_string(skipped) +
                     " streak points; they are not broadened.");
}

}  // namespace kestrel::stackfit
