// SPDX-License-Identifier: GPL-3.0-or-later
// The local minimiser that finishes a good configuration: a derivative-free
// line search along random unit directions (tables of 100 drawn from the
// engine's source), whose step doubles after each success and halves after
// an expansion ends or after two directions failed in both senses. It stops
// on a small relative gain or step when the step is halved, or past 10000
// evaluations after a failed trial.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <limits>

#include "anneal.hpp"

namespace kestrel::coolsearch {

namespace {

constexpr int Directions = 100;
constexpr long Evaluation_Limit = 10000;
constexpr float Gain_Limit = 1e-5f;
constexpr float Step_Limit = 1e-5f;

// The relative gain of a success from f down to g. The new cost's magnitude
// is floored at the smallest normal float, so that a new cost of exactly 0
// gives a large finite gain instead of an infinite one; the quotient is
// formed in double and capped at the largest float (also from an infinite
// f), so the gain test always compares a number.
float relative_gain(float f, float g) noexcept {
    const double denominator = std::max(static_cast<double>(std::fabs(g)), static_cast<double>(FLT_MIN));
    const double gain = (static_cast<double>(f) - static_cast<double>(g)) / denominator;
    return static_cast<float>(std::min(gain, static_cast<double>(FLT_MAX)));
}

}  // namespace

void Local_Minimize_State(const Cost_Routine& cost_routine, int n, std::span<float> x, float& f,
                          std::span<const float> low, std::span<const float> high, std::span<const int> bound) {
    n = std::clamp(n, 0, Anneal_Max_Params);
    // The cost routine takes 80 values: the caller's vector beyond n is
    // passed through unchanged.
    Anneal_Vector base{};
    std::copy_n(x.begin(), std::min<std::size_t>(x.size(), base.size()), base.begin());
    Anneal_Vector y = base;

    const auto evaluate = [&](const Anneal_Vector& v) {
        float cost = 0.0f;
        cost_routine(v, cost);
        // A non-finite cost counts as +infinity: never a success.
        return std::isfinite(cost) ? cost : std::numeric_limits<float>::infinity();
    };
    f = evaluate(base);
    if (n == 0) return;

    // D[m][j]: component j of direction m.
    std::array<std::array<float, Anneal_Max_Params>, Directions> D;
    float h = 0.001f;
    float rho = 1.0f;
    long e = 0;
    int k = 0;

    const auto trial = [&](int m) {
        for (int j = 0; j < n; ++j) y[j] = base[j] + h * D[m][j];
        Apply_Boundary_Conditions(n, std::span<float>(y.data(), n), low, high, bound);
        ++e;
        return evaluate(y);
    };
    const auto finish = [&] { std::copy_n(base.begin(), n, x.begin()); };

    for (;;) {
        // A new table, filled parameter by parameter.
        for (int j = 0; j < n; ++j)
            for (int m = 0; m < Directions; ++m) D[m][j] = SimAnn_Uniform();

        for (int m = 0; m < Directions; ++m) {
            float s = 0.0f;
            for (int j = 0; j < n; ++j) {
                D[m][j] -= 0.5f;
                s += D[m][j] * D[m][j];
            }
            if (s <= 0.0f) continue;
            const float norm = std::sqrt(s);
            for (int j = 0; j < n; ++j) D[m][j] /= norm;

            float g = trial(m);
            if (!(g < f)) {
                if (e > Evaluation_Limit) return finish();
                h = -h;
                g = trial(m);
                if (!(g < f)) {
                    if (e > Evaluation_Limit) return finish();
                    ++k;
                    if (k < 2) continue;  // the step keeps its reversed sign
                    h = h / 2.0f;
                    if (rho < Gain_Limit) return finish();
                    if (std::fabs(h) < Step_Limit) return finish();
                    k = 0;
                    continue;
                }
            }
            // Success: expand while it lasts.
            do {
                std::copy_n(y.begin(), n, base.begin());
                rho = relative_gain(f, g);
                f = g;
                h = 2.0f * h;
                g = trial(m);
            } while (g < f);
            if (e > Evaluation_Limit) return finish();
            h = std::fabs(h) / 2.0f;
        }
    }
}

}  // namespace kestrel::coolsearch
