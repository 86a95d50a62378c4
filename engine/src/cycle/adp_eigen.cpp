// SPDX-License-Identifier: GPL-3.0-or-later
// Eigen-analysis of anisotropic displacements (placeholder: nothing is listed).
#include "kestrel/engine/cycle/cycle_families.hpp"

namespace kestrel::engine {

void Adp_Eigen_Analysis(Engine_Job&, int, const std::array<float, 6>&) {}

}  // namespace kestrel::engine
