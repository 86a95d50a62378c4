// SPDX-License-Identifier: GPL-3.0-or-later
// What the set-up of a run stores besides the control records: per pattern
// its calculation mode and anomalous-scattering column, and the numerical
// peak profile read once per job. Depends on the engine's limits.
#pragma once

#include <vector>

#include "kestrel/engine/limits.hpp"

namespace kestrel::engine {

struct Setup_Pattern {
    // 0..18: the profile routines the cycle takes for the pattern (0 the general one).
    int Calculation_Mode = 0;
    // 1..5: the wavelength column of the anomalous-scattering table; 0 for neutrons.
    int Anomalous_Column = 0;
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

struct Setup_Records {
    std::vector<Setup_Pattern> pattern = std::vector<Setup_Pattern>(NPATT);
    Numerical_Profile profile;
    bool operator==(const Setup_Records&) const = default;
};

}  // namespace kestrel::engine
