// SPDX-License-Identifier: GPL-3.0-or-later
// What the set-up of a run stores besides the control records: per pattern
// its calculation mode and anomalous-scattering column, and the numerical
// peak profile read once per job. Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"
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
    // Per pattern and profile ([p * Profiles + j]), the coefficient whose
    // multiple of the profile BK holds: a background read from a file is not
    // recalculated by the cycles, so a moved coefficient is carried into BK
    // by the difference from this value.
    std::vector<float> In_Background;
    float& at(int i, int j, int p) {
        return ADDBKG[(static_cast<std::size_t>(p) * static_cast<std::size_t>(Profiles) + static_cast<std::size_t>(j)) *
                          static_cast<std::size_t>(Points) +
                      static_cast<std::size_t>(i)];
    }
    bool operator==(const Additional_Backgrounds&) const = default;
};

// The box limits given for the cell of a phase, in cell units, kept when the
// set-up turns them into limits of the internal metric: lower and upper
// bound of a, b, c, alpha, beta, gamma in that order (a-lower, a-upper, ...).
// Set when a cell parameter of the phase is limited; the control-file writer
// writes these bounds for limited cell parameters.
struct Cell_Limit_Range {
    bool Set = false;
    std::array<float, 12> Bounds{};
    bool operator==(const Cell_Limit_Range&) const = default;
};

struct Setup_Records {
    std::vector<Setup_Pattern> pattern = std::vector<Setup_Pattern>(NPATT);
    std::array<Cell_Limit_Range, NPHT> cell_limits{};
    // Per phase: the set-up holds the rigid-body angles given in degrees in
    // radians (the control-file writer turns them back).
    std::array<bool, NPHT> rigid_angles_in_radians{};
    // Per pattern: the wavelengths of a Laue pattern's fixed histogram of
    // the incident spectrum (its fluxes are in the pattern's BK column).
    std::vector<std::vector<float>> laue_histogram = std::vector<std::vector<float>>(NPATT);
    Numerical_Profile profile;
    Additional_Backgrounds additional;
    bool operator==(const Setup_Records&) const = default;
};

}  // namespace kestrel::engine
