// SPDX-License-Identifier: GPL-3.0-or-later
// The parameter part of the control file with every phase's block.
#include <cstdlib>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/pcr_reader.hpp"

namespace kestrel::engine {
namespace {

bool reading_failed() { return core::line_reader_state().Status != 0; }

}  // namespace

void Read_Pcr_Phases(Engine_Job& job) {
    Resettable& r = job.state.r;
    for (auto& row : r.phase_pattern)
        for (Phase_Pattern& pp : row) pp.Phase_Pattern_Table = 0;
    r.run.Restraints_Present = false;
    r.run.Integrated_Phase_Met = false;
    for (int k = 1; k <= r.run.Nph; ++k) {
        int nat = 0;
        Read_Pcr_Phase_Commands(job, k, nat);
        if (reading_failed()) return;
        const Phase_Control& pc = r.phase[k - 1];
        const int jbt = std::abs(pc.Jbt);
        // Phases whose intensities come from a file, and profile-matching
        // phases without atoms, have no atom block.
        if (!(jbt == 3 || (jbt == 2 && pc.Nat == 0))) {
            Read_Pcr_Atoms(job, k, nat);
            if (reading_failed()) return;
        }
        Read_Pcr_Phase_Profile(job, k);
        if (reading_failed()) return;
        Read_Pcr_Soft_Constraints(job, k);
        if (reading_failed()) return;
    }
}

void Read_Pcr_Parameters(Engine_Job& job) {
    Read_Pcr_Pattern_Parameters(job);
    if (reading_failed()) return;
    Read_Pcr_Phases(job);
    if (reading_failed()) return;
    Read_Pcr_Limits_And_Settings(job);
}

}  // namespace kestrel::engine
