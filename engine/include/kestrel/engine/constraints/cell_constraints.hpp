// SPDX-License-Identifier: GPL-3.0-or-later
// The cell of a phase tied to its Laue class: the values of a working cell
// and the six cell codes of the phase in one pattern (Phase_Params slots 6 to
// 11, in the order a, b, c, alpha, beta, gamma), and the reciprocal metric
// rebuilt from the tied cell. Depends on the engine's job.
#pragma once

#include <array>

#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// The working cell: a, b, c (angstroms), alpha, beta, gamma (degrees).
using Working_Cell = std::array<float, 6>;

// Ties the working cell's values and the cell codes of (phase, pattern), both
// 1-based, to the phase's Laue class (Phase_Control::Laue, 1 to 14; another
// number ties nothing), then rebuilds the metric of the tied cell into the
// job's Reciprocal_Metric_Terms (diagonal G*11, G*22, G*33; upper elements
// 2 G*12, 2 G*13, 2 G*23) and stores the cell record as the phase's cell
// (kept structure) the first time it is built for the phase in a reading.
// Returns false when the tied cell spans no volume (a length not positive,
// angles that make no cell): the metric and the phase's cell are then left
// as they were, for the caller to refuse the cell.
bool Cell_Constraints_Laue(Engine_Job& job, int phase, int pattern, Working_Cell& cell);

// The codes only: a fractional code of a (no parameter number, magnitude at
// least 0.01) first gets the parameter number counter + 1 (the counter is
// raised), and so does a fractional code of alpha in the rhombohedral
// classes; then the codes are tied as above. Values and metric are untouched.
void Cell_Constraints_Laue(Engine_Job& job, int phase, int pattern, int& counter);

}  // namespace kestrel::engine
