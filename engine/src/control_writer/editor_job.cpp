// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file editor's read and write steps: the job read and brought
// to the form the editor holds, and the steps that bring it to the writer
// without changing it.
#include "kestrel/engine/control_writer/editor_job.hpp"

#include <algorithm>
#include <cstdlib>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

int pattern_count(const Engine_Job& job) { return std::clamp(job.state.kept.header.NPATT, 0, NPATT); }
int phase_count(const Engine_Job& job) { return std::clamp(job.state.r.run.Nph, 0, NPHT); }

}  // namespace

bool Read_Editor_Job(Engine_Job& job, const std::string& pcr_file) {
    core::unit_close(Pcr_Unit);
    core::line_reader_state().Status = 0;
    core::line_reader_state().Message_Count = 0;
    engine_session().error.clear();
    if (core::unit_open(Pcr_Unit, pcr_file, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        engine_session().error.set(" => Error opening file: " + pcr_file + " Unit:" + std::to_string(Pcr_Unit));
        return false;
    }
    Read_Pcr_File(job);
    core::unit_close(Pcr_Unit);
    if (core::line_reader_state().Status != 0 || engine_session().error.Engine_Error_Flag) return false;
    Finish_Job_After_Read(job);
    return core::line_reader_state().Status == 0;
}

void Finish_Job_After_Read(Engine_Job& job) {
    for (int i = 0; i < pattern_count(job); ++i) {
        Pattern_Control& p = job.state.r.pattern[static_cast<std::size_t>(i)];
        if (p.Nba_Sign == -1) p.Nba = -std::abs(p.Nba);
    }
    // The job keeps the Aut it was read with: the file written back must
    // ask the refinement for the same numbering and constraints.
    Run_Header& h = job.state.kept.header;
    const int read_aut = h.Aut;
    Codes_To_Parameters(job);
    if (core::line_reader_state().Status != 0) return;
    Parameters_To_Codes(job);
    h.Aut = read_aut;
}

bool Prepare_Job_For_Write(Engine_Job& job) {
    Engine_State& st = job.state;
    // The held Nba carries the file's sign: the record follows it, and the
    // writer prints the value as held.
    for (int i = 0; i < pattern_count(job); ++i) {
        Pattern_Control& p = st.r.pattern[static_cast<std::size_t>(i)];
        if (p.Nba < 0) p.Nba_Sign = -1;
        else if (p.Nba > 0) p.Nba_Sign = 1;
    }
    // The constraints append the opposite vectors again.
    for (int k = 0; k < phase_count(job); ++k) {
        Phase_Control& pc = st.r.phase[static_cast<std::size_t>(k)];
        if (pc.Nvk_Sign_Marker == "Y") pc.Nvk /= 2;
    }
    core::line_reader_state().Status = 0;
    // The constraints work on code words: a job left in number form (steps
    // run without the writer after them) is packed back first.
    if (st.kept.Codes_Converted) Parameters_To_Codes(job);
    // The constraints as the job's own Aut asks for them: without automatic
    // numbering the phase commands, cell ties and site constraints are the
    // refinement's to leave alone, and so they are here.
    if (!Symmetry_Constraints_Phase(job, false)) return false;
    // Every code is numbered, a code the user ticked (a multiplier without
    // a number) included: a job without automatic numbering is refined with
    // the numbers its file carries and nothing else. Its count read as 0
    // (the refinement then varies nothing) stays 0.
    Run_Header& h = st.kept.header;
    const int held_aut = h.Aut;
    const bool none_refined = held_aut == 0 && st.r.run.Refined_Parameter_Count == 0;
    h.Aut = 1;
    Codes_To_Parameters(job);
    h.Aut = held_aut;
    if (none_refined) st.r.run.Refined_Parameter_Count = 0;
    return core::line_reader_state().Status == 0;
}

Editor_Save_Result Save_Editor_Job(Engine_Job& job, const std::string& target) {
    Editor_Save_Result r;
    if (!Prepare_Job_For_Write(job)) return r;
    r.file = Write_Pcr_File_To(job, target, true);
    r.diverted = !r.file.empty() && r.file != target;
    r.saved = !r.file.empty() && !r.diverted;
    return r;
}

}  // namespace kestrel::engine
