// SPDX-License-Identifier: GPL-3.0-or-later
// The per-job state of the reflection lists: the length of each phase's block
// in each pattern and the shape values of the reflection being evaluated.
// Owned by the job's resettable state. Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/limits.hpp"

namespace kestrel::engine {

// Indexed [pattern][phase], both 0-based. Eta_Shape holds the shape value of
// the reflection being evaluated (eta, the left eta of the split
// pseudo-Voigt, or the Pearson VII exponent), Eta_Right the right-side eta.
struct Reflection_State {
    std::vector<std::array<int, NPHT>> Phase_Reflection_Count =
        std::vector<std::array<int, NPHT>>(NPATT);
    std::vector<std::array<float, NPHT>> Eta_Shape = std::vector<std::array<float, NPHT>>(NPATT);
    std::vector<std::array<float, NPHT>> Eta_Right = std::vector<std::array<float, NPHT>>(NPATT);
    bool operator==(const Reflection_State&) const = default;
};

}  // namespace kestrel::engine
