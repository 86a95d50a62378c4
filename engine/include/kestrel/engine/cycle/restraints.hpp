// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints of a cycle: what the distance, angle, moment and linear
// restraints leave for the cycle reports (calculated values and per-phase
// statistics), and the geometry of one distance or angle restraint with its
// gradients. The restraints' terms themselves are added to the normal
// equations by Distance_Angle_Restraints and Linear_Restraints (cycle.hpp).
// Depends on the engine's limits.
#pragma once

#include <array>
#include <vector>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

// The restraint kinds of a phase, the index into the statistics arrays.
enum Restraint_Kind : int { Distance_Kind = 0, Angle_Kind = 1, Moment_Kind = 2 };

// What the restraints of one phase left in the last cycle. N: the restraints
// applied; Q: the mean weighted squared deviation (sum of w r^2 over N); RMS:
// sqrt of the mean squared deviation. A kind with no restraint applied has
// N = Q = RMS = 0.
struct Phase_Restraint_Values {
    std::vector<float> Dcalc, Ang_calc;  // restraint k at [k - 1] (degrees for angles)
    std::array<int, 3> N{};              // by Restraint_Kind
    std::array<float, 3> Q{}, RMS{};
    bool operator==(const Phase_Restraint_Values&) const = default;
};

struct Restraint_Results {
    std::array<Phase_Restraint_Values, NPHT> Phase{};
    std::vector<float> Vcal;              // linear restraint t at [t - 1]
    float Linear_Restraints_Sum = 0.0f;   // sum of w (Vobs - Vcal)^2 of the linear restraints
    bool operator==(const Restraint_Results&) const = default;
};

// The signed rotation s R of a symmetry number of the soft constraints
// (ITnum = s k: k = 1..24 the proper rotations of the cube, 25..36 those of
// the hexagonal lattice; 37..48 name the improper hexagonal operations as the
// set-up listing numbers them). rot[i][j] is row i, column j. False for a
// number that names no operation (0, above 48, below -36).
bool Restraint_Rotation(int itnum, std::array<std::array<int, 3>, 3>& rot);

// One distance restraint: the distance of fractional positions x1 and
// x2' = s R x2 + t, with the gradients of half the squared distance with
// respect to x1 (g1) and x2 (g2), for the cell lengths and angles (degrees).
struct Distance_Geometry {
    double d = 0.0;
    std::array<double, 3> g1{}, g2{};
    bool valid = false;  // false: the symmetry number names no operation
};
Distance_Geometry Restraint_Distance(const std::array<float, 3>& x1, const std::array<float, 3>& x2, int itnum,
                                     const std::array<float, 3>& t, const std::array<float, 6>& cell);
// Restraint k of phase `phase` (1-based), its atoms' positions from the atom table.
Distance_Geometry Restraint_Distance(const Engine_Job& job, const std::array<float, 3>& x1,
                                     const std::array<float, 3>& x2, int phase, int k);

// One angle restraint at x2 between x1 and x3 (x2 and x3 moved by their
// operations): the angle in degrees and the gradient terms (radians) of the
// three positions, as the normal equations use them (not the exact
// derivatives of the angle: the arms' partial metric images and half the
// radial terms).
struct Angle_Geometry {
    double angle = 0.0, cosine = 0.0;
    std::array<std::array<double, 3>, 3> g{};  // atom 1, 2 (vertex), 3
    bool valid = false;        // false: a symmetry number names no operation, or an arm has zero length
    bool derivatives = false;  // false: the angle is 0 or 180 degrees, where the gradient is not defined
};
Angle_Geometry Restraint_Angle(const std::array<float, 3>& x1, const std::array<float, 3>& x2,
                               const std::array<float, 3>& x3, const std::array<int, 2>& itnum,
                               const std::array<float, 6>& t, const std::array<float, 6>& cell);
Angle_Geometry Restraint_Angle(const Engine_Job& job, const std::array<float, 3>& x1, const std::array<float, 3>& x2,
                               const std::array<float, 3>& x3, int phase, int k);

}  // namespace kestrel::engine
