// SPDX-License-Identifier: GPL-3.0-or-later
// The formula mass of a phase's cell at the end of a job: ATZ recomputed
// from the refined occupancies for the weight fractions and the control
// file, unless the control file gave the ATZ the analysis is to use.
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"

namespace kestrel::engine {

void Atomic_Mass(Engine_Job& job, int k) {
    if (k < 1 || k > static_cast<int>(job.state.r.phase.size())) return;
    Phase_Control& pc = job.state.r.phase[static_cast<std::size_t>(k - 1)];
    // The set-up has said that a given ATZ is the one the quantitative
    // analysis uses: replacing it here would make the weight fractions and
    // the rewritten control file contradict that line and lose the value.
    if (pc.ATZ_Given) return;
    float mass = 0.0f, atz = 0.0f;
    Cell_Content_Mass(job, k, mass, atz, false);
    // A phase without atoms has no cell content: its ATZ is left as it is.
    if (atz > 0.0f) pc.ATZ = atz;
}

}  // namespace kestrel::engine
