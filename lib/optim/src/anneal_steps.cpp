// SPDX-License-Identifier: GPL-3.0-or-later
// The steps shared by the suite's simulated-annealing searches: the
// Metropolis test, the variable-step update and the periodic wrap.
#include "kestrel/optim/anneal_steps.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::optim {

bool Metropolis_Accept(float dR, float T, const std::function<float()>& uniform) {
    if (dR <= 0.0f) return true;
    const float x = dR / T;
    const float p = x > Anneal_Max_Exponent ? 0.0f : std::exp(-x);
    // The deviate is drawn also when p is 0, so that the stream of draws
    // does not depend on the size of the change.
    const float u = uniform();
    return u < p;
}

float Adapt_Step(float s, float c, float r, float range) noexcept {
    if (r > 0.6f) s *= 1.0f + c * (r - 0.6f) / 0.4f;
    else if (r < 0.4f) s /= 1.0f + c * (0.4f - r) / 0.4f;
    return std::min(s, range);
}

float Wrap_Periodic(float y, float lo, float hi) noexcept {
    if (y < lo) y += hi - lo;
    if (y > hi) y -= hi - lo;
    return y;
}

}  // namespace kestrel::optim
