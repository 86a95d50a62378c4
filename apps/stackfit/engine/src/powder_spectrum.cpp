// SPDX-License-Identifier: GPL-3.0-or-later
// The raw powder spectrum: the rods (h, k) of the symmetry sector integrated
// along l in steps of the Bragg angle, with the angular factor and the
// sector multiplicity, the reflection table of the whole-number l passed on
// the way, the closed stacking loops' check (L_STEP) and the spreading of a
// step over neighbouring points for layers of finite lateral width.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::stackfit {

namespace {

// Above this estimated work (some ten seconds) the rod loop shows its
// progress, in a simulation and the first evaluation of a refinement.
constexpr double Powder_Progress_Work = 1.0e7;

std::string trimmed(const std::string& s) { return std::string(core::trim(s)); }

// Nearest whole number, halves away from zero.
long long nint(double x) { return std::llround(x); }

// ---- Lateral spreading on the origin rod ---------------------------------
//
// The one-sided profile of the origin rod has the weights
//   w(j) = D ((1 - e) D sqrt(j) + e),  D = 1 / (g j + 1),  j = 1, 2, ...
// up to and including the first weight below 1e-5, normalised by their sum
// S. For small g (wide layers, fine steps, small l) that is 1e9 and more
// terms. The weights that land on the spectrum (at most n) are summed one
// by one as the plain loop sums them; the last weight's index J is found by
// bisection and the rest of S by the Euler-Maclaurin formula.
//
// J by bisection: with u = g j, w = A sqrt(u) / (1 + u)^2 + e / (1 + u),
// A = (1 - e) / sqrt(g), and dw/du has the sign of
// A (1 - 3u) - 2 e sqrt(u) (1 + u), which falls strictly with u: w rises
// to one maximum and then falls. So when w(1) >= 1e-5 the indices with
// w < 1e-5 are exactly those beyond the last one above it, and "first
// weight below 1e-5" is a monotone predicate of j.

constexpr double Origin_Weight_Floor = 1e-5;
// The index search stops at 2^53 (every j still exact in a double): a loop
// of that length would never finish, and the weights beyond add nothing
// that a double sum of the loop could hold.
constexpr double Origin_Index_Cap = 9007199254740992.0;
// Below this index the tail is summed term by term; from it on the
// Euler-Maclaurin corrections up to the fifth derivative leave an error of
// order f / j^7, far below 1e-12 of the sum.
constexpr double Euler_Maclaurin_Start = 1000.0;

// The weight exactly as the loop computes it.
double origin_weight(double g, double e, double j) {
    const double D = 1.0 / (g * j + 1.0);
    return D * ((1.0 - e) * D * std::sqrt(j) + e);
}

// Index of the first weight below the floor.
double origin_last_index(double g, double e) {
    if (origin_weight(g, e, 1.0) < Origin_Weight_Floor) return 1.0;
    double lo = 1.0, hi = 2.0;
    while (!(origin_weight(g, e, hi) < Origin_Weight_Floor)) {
        lo = hi;
        hi *= 2.0;
        if (hi > Origin_Index_Cap) return Origin_Index_Cap;
    }
    while (hi - lo > 1.0) {
        const double mid = std::floor(0.5 * (lo + hi));
        if (origin_weight(g, e, mid) < Origin_Weight_Floor)
            hi = mid;
        else
            lo = mid;
    }
    return hi;
}

// arctan t - t / (1 + t^2), the primitive of 2 t^2 / (1 + t^2)^2, by its
// series sum_{n>=1} (-1)^(n+1) 2n/(2n+1) t^(2n+1) where the closed form
// cancels.
double atan_minus_rational(double t) {
    if (t > 0.5) return std::atan(t) - t / (1.0 + t * t);
    const double t2 = t * t;
    double term = t;  // t^(2n+1) / t^2 at n = 0
    double sum = 0;
    for (int n = 1; n <= 40; ++n) {
        term *= -t2;
        const double add = -term * (2.0 * n) / (2.0 * n + 1.0);
        sum += add;
        if (std::fabs(add) <= 1e-18 * std::fabs(sum)) break;
    }
    return sum;
}

// The m-th derivative (m = 1, 3, 5) of w(u) at u.
double origin_weight_derivative(double g, double e, double u, int m) {
    const double q = g * u + 1.0;
    // (1/q)^(m) = (-g)^m m! / q^(m+1); (1/q^2)^(s) = (-g)^s (s+1)! / q^(s+2);
    // (sqrt u)^(r) = P_r u^(1/2 - r), P_r = prod_{i<r} (1/2 - i).
    double factorial = 1;
    for (int i = 2; i <= m; ++i) factorial *= i;
    const double reciprocal = std::pow(-g, m) * factorial / std::pow(q, m + 1);
    double root_part = 0;
    double binomial = 1;  // C(m, r)
    double P = 1;
    for (int r = 0; r <= m; ++r) {
        const int s = m - r;
        double fs = 1;
        for (int i = 2; i <= s + 1; ++i) fs *= i;
        root_part += binomial * P * std::pow(u, 0.5 - r) * std::pow(-g, s) * fs / std::pow(q, s + 2);
        binomial = binomial * (m - r) / (r + 1);
        P *= 0.5 - r;
    }
    return (1.0 - e) * root_part + e * reciprocal;
}

// sum_{j=a}^{b} w(j) for whole a <= b.
double origin_weight_sum(double g, double e, double a, double b) {
    double sum = 0;
    double j = a;
    const double explicit_end = std::max(a, Euler_Maclaurin_Start);
    if (b - a < 4096 || explicit_end >= b) {
        for (; j <= b; j += 1.0) sum += origin_weight(g, e, j);
        return sum;
    }
    for (; j < explicit_end; j += 1.0) sum += origin_weight(g, e, j);
    // Euler-Maclaurin over [j, b]: the integral, the end-point halves and
    // the Bernoulli corrections B2/2!, B4/4!, B6/6! = 1/12, -1/720, 1/30240.
    // The integral of sqrt(u)/(g u + 1)^2 is g^(-3/2) (arctan t - t/(1+t^2))
    // with t = sqrt(g u); that of 1/(g u + 1) is ln(g u + 1)/g.
    const double root_integral = (atan_minus_rational(std::sqrt(g * b)) - atan_minus_rational(std::sqrt(g * j))) /
                                 (g * std::sqrt(g));
    const double log_integral = std::log1p(g * (b - j) / (g * j + 1.0)) / g;
    double tail = (1.0 - e) * root_integral + e * log_integral;
    tail += 0.5 * (origin_weight(g, e, j) + origin_weight(g, e, b));
    tail += (origin_weight_derivative(g, e, b, 1) - origin_weight_derivative(g, e, j, 1)) / 12.0;
    tail -= (origin_weight_derivative(g, e, b, 3) - origin_weight_derivative(g, e, j, 3)) / 720.0;
    tail += (origin_weight_derivative(g, e, b, 5) - origin_weight_derivative(g, e, j, 5)) / 30240.0;
    return sum + tail;
}

// ---- Closed stacking loops -----------------------------------------------

struct Loop_Check {
    Stack_Model& m;
    bool examined = false;
    bool consistent = true;
    bool have_reference = false;
    double z_ref = 0;

    // rz of the transition from layer type a to b (0-based).
    double rz(int a, int b) const { return m.R_ij[b][a][2]; }
    bool on(int a, int b) const { return m.transition_on[b][a]; }

    // Examines the loop through the layer types of `types` (0-based, in loop
    // order, back to the first). Returns false when the model is
    // non-physical (reported).
    bool examine(const int* types, int length) {
        if (!consistent) return true;
        examined = true;
        double z = 0;
        for (int s = 0; s < length; ++s) z += rz(types[s], types[(s + 1) % length]);
        if (z == 0.0) {
            if (length == 1) {
                console_line(" L_STEP: Non-physical z-component of stacking vector.");
                console_line(" Rz(" + core::fmt_int(types[0] + 1, 2) + "," + core::fmt_int(types[0] + 1, 2) +
                             ") = 0.0");
            } else {
                console_line(" L_STEP:Non-physical z-components of stacking vectors");
                std::string line = " ";
                for (int s = 0; s < length; ++s) {
                    line += s == 0 ? "Rz(" : " + Rz(";
                    line += core::fmt_int(types[s] + 1, 2) + "," + core::fmt_int(types[(s + 1) % length] + 1, 2) + ")";
                }
                console_line(line + " = 0.0");
            }
            return false;
        }
        if (!have_reference) {
            have_reference = true;
            z_ref = z;
            return true;
        }
        const double u = z / z_ref;
        consistent = std::fabs(u - static_cast<double>(nint(u))) <= 0.001 * u;
        return true;
    }
};

}  // namespace

// ---- L_STEP ---------------------------------------------------------------

void L_STEP(bool& ok) {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    Loop_Check check{m};
    m.l_commensurate = false;

    auto finish = [&]() { m.l_commensurate = check.examined && check.consistent; };

    // Loops of one length only: the shortest length that has any.
    for (int i = 0; i < n; ++i)
        if (check.on(i, i)) {
            const int loop[1] = {i};
            if (!check.examine(loop, 1)) {
                ok = false;
                return;
            }
        }
    if (check.examined) return finish();

    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (check.on(i, j) && check.on(j, i)) {
                const int loop[2] = {i, j};
                if (!check.examine(loop, 2)) {
                    ok = false;
                    return;
                }
            }
    if (check.examined) return finish();

    auto closed = [&](const int* t, int length) {
        for (int s = 0; s < length; ++s)
            if (!check.on(t[s], t[(s + 1) % length])) return false;
        return true;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k) {
                const int forward[3] = {i, j, k};
                const int backward[3] = {i, k, j};
                for (const int* loop : {forward, backward})
                    if (closed(loop, 3) && !check.examine(loop, 3)) {
                        ok = false;
                        return;
                    }
            }
    if (check.examined) return finish();

    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            for (int k = j + 1; k < n; ++k)
                for (int q = k + 1; q < n; ++q) {
                    // The six directed cycles through i, j, k, q, starting at
                    // i, the other three in lexicographic order.
                    const int loops[6][4] = {{i, j, k, q}, {i, j, q, k}, {i, k, j, q},
                                             {i, k, q, j}, {i, q, j, k}, {i, q, k, j}};
                    for (const auto& loop : loops)
                        if (closed(loop, 4) && !check.examine(loop, 4)) {
                            ok = false;
                            return;
                        }
                }
    finish();
}

// ---- Reflection table ---------------------------------------------------

void Reset_Reflection_Table(int h_max, int k_max) {
    Stack_Model& m = stack_model();
    m.reflection_count = 0;
    m.reflection_two_theta.clear();
    m.reflection_hkl.clear();
    m.reflection_seen.clear();
    m.reflection_capacity = 80LL * (2LL * h_max + 1) * (2LL * k_max + 1);
    m.reflection_overflow_reported = false;
}

void Record_Reflection(int h, int k, double l) {
    Stack_Model& m = stack_model();
    const double L = std::round(l);  // halves away from zero
    if (!(std::fabs(L - l) < 0.01) || std::fabs(L) > 1e9) return;
    const std::array<int, 3> key{h, k, static_cast<int>(L)};
    if (m.reflection_seen.count(key) != 0) return;
    const double sin_theta = 0.5 * m.lambda * std::sqrt(m.c0 * L * L + h * h * m.a0 + k * k * m.b0 + h * k * m.d0);
    // A whole l rounded up beyond the limiting sphere (at 2theta = 180) is
    // no reflection of the pattern.
    if (!(sin_theta <= 1.0)) return;
    if (m.reflection_count >= m.reflection_capacity) {
        if (!m.reflection_overflow_reported) {
            m.reflection_overflow_reported = true;
            console_line(" => WARNING: The reflection table is full (" + std::to_string(m.reflection_capacity) +
                         " entries); further reflections are not listed.");
        }
        return;
    }
    m.reflection_seen.insert(key);
    m.reflection_hkl.push_back(key);
    m.reflection_two_theta.push_back(static_cast<float>(2.0 * m.rad_to_deg * std::asin(sin_theta)));
    ++m.reflection_count;
}

// ---- Lateral spreading ----------------------------------------------------

namespace {

// The spreading of a share x of a step whose whole contribution is
// step_total: the choice of the origin rod's one-sided profile goes by the
// whole step, so that a step split between two points spreads both shares
// alike.
void spread_share(int h, int k, double l0, double l1, double x, double step_total, int p, int n);

}  // namespace

void Spread_Lateral_Width(int h, int k, double l0, double l1, double x, int p, int n) {
    spread_share(h, k, l0, l1, x, x, p, n);
}

namespace {

void spread_share(int h, int k, double l0, double l1, double x, double step_total, int p, int n) {
    Stack_Model& m = stack_model();
    std::vector<double>& spectrum = m.spectrum;
    std::vector<double>& weight = m.lateral_weight;
    n = std::min(n, Max_Spectrum_Points);
    const double lm = 0.5 * (l0 + l1);
    if (p < 1 || p > n) return;

    if (h == 0 && k == 0 && step_total > 10.0 * m.threshold_intensity) {
        double e = m.diameter_a / m.diameter_b;
        if (e > 1.0) e = 1.0 / e;
        const double g = 2.0 * lm * m.d_theta / (m.lambda * m.cell_c * m.lateral_scale * m.lateral_scale);
        // Without a positive finite g the weights never fall below the
        // floor: the profile has no width to spread over.
        if (!(g > 0.0) || !std::isfinite(g) || !(e >= 0.0 && e <= 1.0)) {
            spectrum[p - 1] += x;
            return;
        }
        const double J = origin_last_index(g, e);
        const int kept = static_cast<int>(std::min(J, static_cast<double>(n - p + 1)));
        double S = 0;
        for (int j = 1; j <= kept; ++j) {
            weight[p + j - 2] = origin_weight(g, e, j);
            S += weight[p + j - 2];
        }
        if (J > kept) S += origin_weight_sum(g, e, kept + 1.0, J);
        for (int j = 1; j <= kept; ++j) spectrum[p + j - 2] += weight[p + j - 2] * x / S;
        return;
    }

    const double q2 = h * h * m.a0 + k * k * m.b0 + h * k * m.d0 + lm * lm * m.c0;
    const double s = m.lateral_hk_width / std::sqrt(q2);
    double f = 201.0;
    // A vanishing q2 (0/0) counts as no width, as s <= 0 does.
    if (s > 0.0 && m.lateral_step > 0.0) f = m.d_theta / (s * m.lateral_step);
    double W = 1.0;
    int reach = 0;  // the weights at p -+ j for j = 1..reach
    if (f < 100.0) {
        for (int j = 1;; ++j) {
            const double t = j * f;
            const int mm = static_cast<int>(t);
            if (mm >= Lateral_Half_Width) break;
            const double frac = t - mm;
            const double w = (1.0 - frac) * m.lateral_profile[mm + Lateral_Half_Width] +
                             frac * m.lateral_profile[mm + 1 + Lateral_Half_Width];
            weight[j - 1] = w;
            W += 2.0 * w;
            reach = j;
        }
    }
    spectrum[p - 1] += x / W;
    for (int j = 1; j <= reach; ++j) {
        const double add = weight[j - 1] * x / W;
        if (p + j <= n) spectrum[p + j - 1] += add;
        if (p - j >= 1) spectrum[p - j - 1] += add;
    }
}

}  // namespace

// ---- GETSPC -----------------------------------------------------------------

int Powder_Spectrum_Points() {
    Stack_Model& m = stack_model();
    const double theta_min = 0.5 * m.th2_min, theta_max = 0.5 * m.th2_max;
    if (!(m.d_theta > 0.0) || !std::isfinite(m.d_theta) || !std::isfinite(theta_min) || !std::isfinite(theta_max)) {
        console_line(" => ERROR: Illegal angular range or step in GETSPC: the step must be positive.");
        m.spectrum_points = 0;
        return -1;
    }
    double count = (theta_max - theta_min) / m.d_theta + 1.0;
    if (count > Max_Spectrum_Points) {
        m.d_theta = (theta_max - theta_min) / (Max_Spectrum_Points - 1);
        count = (theta_max - theta_min) / m.d_theta + 1.0;
        console_line("");
        console_line(" d_theta is too small and has been adjusted to " +
                     core::fmt_fixed(2.0 * m.d_theta * m.rad_to_deg, 12, 5));
    }
    // The quotient of a range that holds a whole number of steps comes out a
    // hair below that number in binary (60 / 0.04 = 1499.9999...): a
    // truncation would drop the last point of the range.
    count += 1e-6;
    const int n = count > 0.0 ? std::min(static_cast<int>(count), Max_Spectrum_Points) : 0;
    m.spectrum_points = n;
    return n;
}

double Powder_Work_Estimate() {
    const Stack_Model& m = stack_model();
    const double theta_min = 0.5 * m.th2_min, theta_max = 0.5 * m.th2_max;
    if (!(m.d_theta > 0.0) || !(theta_max > theta_min)) return 0.0;
    const double points = std::min((theta_max - theta_min) / m.d_theta + 1.0, static_cast<double>(Max_Spectrum_Points));
    const double q_max = 2.0 * std::sin(std::min(theta_max, 0.5 * m.pi)) / m.lambda;
    // One rod per reciprocal in-plane cell of area |a* x b*| in the circle
    // of radius q_max, and the origin rod.
    const double cell_area = std::sqrt(std::max(0.0, m.a0 * m.b0 - 0.25 * m.d0 * m.d0));
    const double rods = (cell_area > 0.0 ? m.pi * q_max * q_max / cell_area : 0.0) + 1.0;
    return rods * points;
}

bool Powder_Work_Ok() {
    const Stack_Model& m = stack_model();
    const double work = Powder_Work_Estimate();
    if (work <= Powder_Work_Limit) return true;
    console_line(" => ERROR: The powder pattern would take about " + core::fmt_exp(work, 10, 2) +
                 " integration steps along the rods (in-plane cell a = " + trimmed(core::fmt_general(m.cell_a, 14, 6)) +
                 ", b = " + trimmed(core::fmt_general(m.cell_b, 14, 6)) + " Angstrom; 2theta " +
                 trimmed(core::fmt_fixed(m.th2_min * m.rad_to_deg, 10, 3)) + " to " +
                 trimmed(core::fmt_fixed(m.th2_max * m.rad_to_deg, 10, 3)) + " in steps of " +
                 trimmed(core::fmt_fixed(2.0 * m.d_theta * m.rad_to_deg, 12, 5)) + "),");
    console_line("    more than the limit of " + trimmed(core::fmt_exp(Powder_Work_Limit, 10, 2)) +
                 ": check the cell edges a and b and the 2theta range.");
    return false;
}

bool GETSPC(Integrator integrate) {
    Stack_Model& m = stack_model();
    std::fill(m.spectrum.begin(), m.spectrum.end(), 0.0);
    const int n = Powder_Spectrum_Points();
    if (n < 0) return false;
    const double theta_min = 0.5 * m.th2_min, theta_max = 0.5 * m.th2_max;
    const double dt = m.d_theta;

    bool ok = true;
    L_STEP(ok);
    if (!ok) return false;

    const double q_max = 2.0 * std::sin(theta_max) / m.lambda;
    const double q_max2 = q_max * q_max;
    const double q_min = 2.0 * std::sin(theta_min) / m.lambda;
    const double q_min2 = q_min * q_min;

    const double X = 4.0 * m.a0 * m.b0 - m.d0 * m.d0;
    if (!(X > 0.0)) {
        console_line(" Illegal cell parameters in GETSPC.");
        console_line(" 4*a0*b0-d0*d0 = " + core::fmt_fixed(X, 12, 5));
        return false;
    }
    // A refined cell may grow beyond what the start was checked for.
    if (!Powder_Work_Ok()) return false;
    // Progress on the console for a long pattern: every tenth of the rods.
    const double work = Powder_Work_Estimate();
    const bool show_progress = work > Powder_Progress_Work && m.cost_calls == 0;
    const int h_max = static_cast<int>(2.0 * q_max * std::sqrt(m.b0 / X));
    const int k_max = static_cast<int>(2.0 * q_max * std::sqrt(m.a0 / X));
    Reset_Reflection_Table(h_max, k_max);

    const double in_plane = std::sqrt(m.a0 * m.b0 - 0.25 * m.d0 * m.d0);
    const double sin_gamma = std::sin(m.pi - m.cell_gamma);
    const double cos_gamma = std::cos(m.pi - m.cell_gamma);

    int tenths_shown = 0;
    for (int h = -h_max; h <= h_max; ++h) {
        if (show_progress) {
            const int tenths = static_cast<int>(10LL * (h + h_max) / (2LL * h_max + 1));
            if (tenths > tenths_shown) {
                tenths_shown = tenths;
                console_line(" => Powder pattern: " + std::to_string(10 * tenths) + " % of the rods done");
            }
        }
        for (int k = -k_max; k <= k_max; ++k) {
            const double q02 = h * h * m.a0 + k * k * m.b0 + h * k * m.d0;
            if (q02 > q_max2) continue;
            const bool origin = h == 0 && k == 0;

            const double phi = origin ? m.wedge_angle1 : std::atan2(k * in_plane, h * m.a0 + 0.5 * k * m.d0);
            const bool inside = (m.wedge_angle1 - phi) * (m.wedge_angle2 - phi) <= 0.001;
            const bool upper_edge = m.rotations_only && m.wedge_angle2 - phi <= 0.001;
            if (!inside || upper_edge) {
                if (m.symmetry_code != 1) continue;
            } else if (m.symmetry_code == Symmetry_Axial && !origin) {
                continue;
            }
            const bool on_edge =
                std::fabs(phi - m.wedge_angle1) <= 0.001 || std::fabs(m.wedge_angle2 - phi) <= 0.001;

            Set_Atom_HK_Phase(h, k);
            Prepare_Stacking_Matrix(h, k);
            if (m.finite_lateral) {
                const double ta = (h + k * cos_gamma) / (m.diameter_a * sin_gamma);
                const double tb = k / m.diameter_b;
                m.lateral_hk_width = 0.25 * m.lambda * std::sqrt(m.a0 * ta * ta + m.b0 * tb * tb);
            }

            double ls, theta_s;
            if (origin) {
                theta_s = std::max(theta_min, std::min(theta_max, dt));
                const double q = 2.0 * std::sin(theta_s) / m.lambda;
                ls = std::sqrt(q * q / m.c0);
            } else {
                const double theta0 = std::asin(0.5 * m.lambda * std::sqrt(q02));
                if (theta0 >= theta_min) {
                    ls = 0.0;
                    theta_s = theta0;
                } else {
                    ls = std::sqrt((q_min2 - q02) / m.c0);
                    theta_s = std::asin(0.5 * m.lambda * std::sqrt(m.c0 * ls * ls + q02));
                }
            }
            Record_Reflection(h, k, ls);

            const long long n_steps = nint((theta_max - 1e-10 - theta_s) / dt + 1.0);
            double l_lo = ls;
            for (long long i = 0; i < n_steps; ++i) {
                const double theta_i = theta_s + static_cast<double>(i) * dt;
                const double delta = std::min(dt, theta_max - theta_i);
                // The rounding of the step count may add a step that starts
                // at or beyond the end of the range: it has no width in l and
                // no spectrum point (it would be point n + 1).
                if (!(delta > 0.0)) break;
                const double q = 2.0 * std::sin(theta_i + delta) / m.lambda;
                // Never below the step's start: the same l reached by two
                // roundings of one angle.
                const double l_hi = std::max(l_lo, std::sqrt(std::max(0.0, (q * q - q02) / m.c0)));

                bool step_ok = true;
                m.l_moment = std::numeric_limits<double>::quiet_NaN();
                const double x = m.l_commensurate ? AGLQ16(h, k, l_lo, l_hi, step_ok)
                                                  : integrate(h, k, l_lo, l_hi, step_ok);
                // The step's centroid in theta: from its first moment in l
                // when the integrator gave one, else its middle.
                double theta_c = theta_i + 0.5 * delta;
                if (x > 0.0 && std::isfinite(m.l_moment)) {
                    const double l_c = m.l_moment / x;
                    const double sin_c = 0.5 * m.lambda * std::sqrt(std::max(0.0, m.c0 * l_c * l_c + q02));
                    if (sin_c <= 1.0) theta_c = std::clamp(std::asin(sin_c), theta_i, theta_i + delta);
                }
                if (!step_ok) {
                    console_line(" GLQ16 returned error in GETSPC.");
                    return false;
                }
                const double theta_m = theta_i + 0.5 * delta;
                const double s1 = std::sin(theta_m), s2 = std::sin(2.0 * theta_m);
                double y;
                if (m.radiation_kind == Radiation_Xray) {
                    const double c2 = std::cos(2.0 * theta_m);
                    y = 2.0 * x * (1.0 + c2 * c2) / (s1 * s2);
                } else if (m.radiation_kind == Radiation_Neutron || m.radiation_kind == Radiation_Electron) {
                    y = 2.0 * x / (s1 * s2);
                } else {
                    console_line(" ERROR: Radiation type is undefined in GETSPC");
                    return false;
                }
                if (!origin) {
                    y *= m.wedge_count;
                    if (on_edge) y *= m.edge_weight;
                }
                Record_Reflection(h, k, l_hi);
                // The step goes to the two points of the global grid on
                // either side of its centroid, in proportion to the
                // nearness (point p is labelled theta_min + (p - 1) d_theta).
                // For an evenly filled step that is its overlap with the
                // intervals the points stand for; a sharp line within the
                // step goes where it lies, so the pattern moves smoothly
                // with the line positions (the cell, the layer spacing).
                const double u = (theta_c - theta_min) / dt;
                const double below_u = std::floor(u);
                const long long first_point = static_cast<long long>(below_u) + 1;
                const double above = u - below_u;
                const double shares[2] = {1.0 - above, above};
                for (int part = 0; part < 2; ++part) {
                    const long long p = first_point + part;
                    if (shares[part] <= 0.0 || p < 1 || p > n) continue;
                    const double share = y * shares[part];
                    if (!m.finite_lateral)
                        m.spectrum[p - 1] += share;
                    else
                        spread_share(h, k, l_lo, l_hi, share, y, static_cast<int>(p), n);
                }
                l_lo = l_hi;
            }
        }
    }
    return true;
}

}  // namespace kestrel::stackfit
