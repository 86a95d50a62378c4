// SPDX-License-Identifier: GPL-3.0-or-later
// The solution of the normal equations of a cycle (placeholder until the solver lands).
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"

namespace kestrel::engine {

bool Invert_LSQ_Matrix(std::vector<double>&, std::vector<double>&, int, float& cond) { cond = 0.0f; return true; }
void Print_Normal_Matrix_Before_Restraints(const Engine_Job&, const Normal_Equations&, int) {}
int Solve_Normal_Equations(Engine_Job&, Normal_Equations&, int, float) { return 0; }
}  // namespace kestrel::engine
