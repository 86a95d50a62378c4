// SPDX-License-Identifier: GPL-3.0-or-later
// What the set-up of a run stores besides the control records: per pattern
// its calculation mode and anomalous-scattering column, and the numerical
// peak profile read once per job. Depends on the engine's limits.
#pragma once

#include <vector>

#include "kestrel/engine/limits.hpp"
#include "kestrel/engine/setup/reliability.hpp"

namespace kestrel::engine {

struct Setup_Pattern {
    // 0..18: the profile routines the cycle takes for the pattern (0 the general one).
    int Calculation_Mode = 0;
    // 1..5: the wavelength column of the anomalous-scattering table; 0 for neutrons.
    int Anomalous_Column = 0;
    // The reliability factors of the last cycle.
    Pattern_Agreement Agreement;
    bool operator==(const Setup_Pattern&) const = default;
};

// The user's numerical profile: Points abscissae, Columns column values and,
// per point and column, two values (point-major: [(i * Columns + j) * 2 + v]).
struct Numerical_Profile {
    bool Read = false;  // read in this job (one profile serves every pattern)
    int Points = 0, Columns = 0;
    std::vector<float> Column_Values, Abscissa, Values;
    bool operator==(const Numerical_Profile&) const = default;
};

// The additional background profiles of the patterns: intensity of profile j
// (0-based) at point i (0-based) of pattern p (0-based) at
// [(p * Profiles + j) * Points + i]; empty until a pattern needs them.
struct Additional_Backgrounds {
    int Points = 0, Profiles = 0, Patterns = 0;
    std::vector<float> ADDBKG;
    float& at(int i, int j, int p) {
        return ADDBKG[(static_cast<std::size_t>(p) * static_cast<std::size_t>(Profiles) + static_cast<std::size_t>(j)) *
                          static_cast<std::size_t>(Points) +
                      static_cast<std::size_t>(i)];
    }
    bool operator==(const Additional_Backgrounds&) const = default;
};

struct Setup_Records {
    std::vector<Setup_Pattern> pattern = std::vector<Setup_Pattern>(NPATT);
    Numerical_Profile profile;
    Additional_Backgrounds additional;
    bool operator==(const Setup_Records&) const = default;
};

}  // namespace kestrel::engine
