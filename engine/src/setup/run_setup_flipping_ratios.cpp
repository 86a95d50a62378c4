// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated flipping ratios that rescale the phases of a flipping-ratio
// pattern: not built yet; every phase keeps its scale (factor 1) and nothing
// is written.
#include <algorithm>

#include "kestrel/engine/job.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

std::vector<float> Simulate_Flipping_Ratios(Engine_Job& job, int) {
    return std::vector<float>(static_cast<std::size_t>(std::max(job.state.r.run.Nph, 0)), 1.0f);
}

}  // namespace kestrel::engine
