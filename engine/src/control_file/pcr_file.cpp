// SPDX-License-Identifier: GPL-3.0-or-later
// The whole control file: the global part, the parameter part with every
// phase's block, the symmetry constraints on the codes and the closing plot
// request, in the order of the file.
#include <cstdlib>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"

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

void Read_Pcr_File(Engine_Job& job, std::optional<int> live_plot_request) {
    engine_session().Control_Field_Lines.clear();
    Read_Pcr_Global_Part(job, live_plot_request);
    if (reading_failed() || engine_session().error.Engine_Error_Flag) return;
    Read_Pcr_Parameters(job);
    if (reading_failed()) return;
    // The codes are made to obey symmetry and the phases' constraint
    // commands only once every block was read without error.
    if (!Symmetry_Constraints_Phase(job, false)) return;
    Read_Pcr_Plot_Request(job);
}

}  // namespace kestrel::engine
