// SPDX-License-Identifier: GPL-3.0-or-later
// The steps that every simulated-annealing search of the suite takes alike:
// the Metropolis test of a cost change, the variable-step (Corana) update of
// a step after a temperature, and the periodic wrap of a trial value. The
// refinement engine's structure search and Coolsearch's annealing engine
// both call them. Depends on nothing.
#pragma once

#include <functional>

namespace kestrel::optim {

// exp(-x) underflows in single precision beyond this (ln of the largest
// single).
inline constexpr float Anneal_Max_Exponent = 88.7228f;

// The Metropolis test of a cost change dR at temperature T: a change of 0 or
// less is accepted without a draw; an increase draws one deviate u in [0, 1)
// from uniform, also when its probability exp(-dR/T) is 0 (dR/T beyond
// Anneal_Max_Exponent), and is accepted when u < exp(-dR/T).
bool Metropolis_Accept(float dR, float T, const std::function<float()>& uniform);

// The step of a parameter after a temperature whose acceptance ratio was r,
// with control factor c: widened when r > 0.6, narrowed when r < 0.4, then
// capped at range.
float Adapt_Step(float s, float c, float r, float range) noexcept;

// A trial value of a periodic parameter brought back into lo..hi: a value
// below lo gains one range, then a value above hi loses one (one wrap each
// way at most).
float Wrap_Periodic(float y, float lo, float hi) noexcept;

}  // namespace kestrel::optim
