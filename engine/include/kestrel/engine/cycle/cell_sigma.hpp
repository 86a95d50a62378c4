// SPDX-License-Identifier: GPL-3.0-or-later
// The direct cell of a phase and its standard deviations from the six
// coefficients of its reciprocal quadratic form, 1/d^2 = A h^2 + B k^2 +
// C l^2 + D kl + E hl + F hk, by first-order propagation of errors; and the
// view of a cycle's solution that the cell and propagation-vector steps read.
// Depends on the engine's job and the cycle's records.
#pragma once

#include <array>
#include <functional>

#include "kestrel/engine/cycle/cycle.hpp"

namespace kestrel::engine {

// The covariance of refined parameters p, q and the shift of p after the
// solution of a cycle (parameters from 1). The job's own solution reads
// Covariance_Of and Shift_Of; a test hands in values of its own.
struct Cycle_Solution {
    std::function<float(int p, int q)> Covariance;
    std::function<float(int p)> Shift;
};
Cycle_Solution Job_Solution(const Engine_Job& job);

// A 6 x 6 matrix over the coefficients A..F (or over the cell a, b, c,
// alpha, beta, gamma), [row][column] from 0.
using Cell_Matrix = std::array<std::array<double, 6>, 6>;
using Cell_Six = std::array<double, 6>;

// sqrt(max(0, s) x scale) with s = sum V(i,i) g_i^2 + 2 sum over i < j of
// V(i,j) g_i g_j (the upper triangle of V is read).
double Propagated_Sigma(const Cell_Matrix& V, const Cell_Six& g, double scale);

// V holds the covariances of the six coefficients (variances on the
// diagonal, the upper triangle read); coefficients_cell holds A..F. On
// return coefficients_cell holds a, b, c, alpha, beta, gamma (degrees) and
// the diagonal of V their standard deviations, every variance multiplied by
// scale. A form that gives no cell (a zero determinant, a zero cofactor, a
// quantity that is not finite) returns false with the cell and its standard
// deviations all 0, never a NaN.
bool Cell_Sigmas_From_Covariance(Cell_Matrix& V, Cell_Six& coefficients_cell, double scale);

// The cell of phase in pattern from its Phase_Params slots 6 to 11 and the
// covariances of their refined parameters (multipliers applied): V off the
// diagonal holds the covariances, its diagonal the standard deviations of
// the cell. Returns false as Cell_Sigmas_From_Covariance does.
bool Cell_Sigmas_From_Metric(const Engine_Job& job, int pattern, Cell_Matrix& V, Cell_Six& cell, int phase,
                             const Cycle_Solution& solution);
bool Cell_Sigmas_From_Metric(const Engine_Job& job, int pattern, Cell_Matrix& V, Cell_Six& cell, int phase);

// The propagation-vector and cell steps of Profile_Shifts with a solution
// handed in (the forms of cycle.hpp use the job's own).
void Propagation_Vector_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc, const Cycle_Solution& solution);
void Rebuild_Phase_Cell(Engine_Job& job, Cycle_Call& call, Profile_Call& pc, const Cycle_Solution& solution);

// The first pattern, in ascending order, that is used and holds the phase
// (0 when none): the pattern in which the phase's vectors move.
int First_Pattern_Of_Phase(const Engine_Job& job, int phase);

}  // namespace kestrel::engine
