// SPDX-License-Identifier: GPL-3.0-or-later
// The control-file editor's read and write steps: the job read and brought
// to the form the editor holds, and the steps that bring it to the writer
// without changing it.
#include "kestrel/engine/control_writer/editor_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/cell_constraints.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

int pattern_count(const Engine_Job& job) { return std::clamp(job.state.kept.header.NPATT, 0, NPATT); }
int phase_count(const Engine_Job& job) { return std::clamp(job.state.r.run.Nph, 0, NPHT); }

// The codes of a job in code-word form, counted: the codes the user ticked
// in a dialog (a multiplier without a parameter number: the read step
// numbers or clears every code of the file), and the parameter numbers
// they carry (how many different ones, the largest).
struct Code_Census {
    int ticked = 0;
    int numbers = 0;
    int largest = 0;
    // Numbers below the largest that no code carries.
    int gaps() const { return largest - numbers; }
};

Code_Census code_census(Engine_Job& job) {
    Engine_State& st = job.state;
    std::vector<char> seen;
    Code_Census c;
    auto count = [&](float code) {
        const int n = Code_Number(code);
        if (n == 0) {
            if (std::fabs(code) > 0.001f) ++c.ticked;
            return;
        }
        if (n > job.dims.MaxPARAM || n < 0) return;  // the numbering refuses it
        if (static_cast<std::size_t>(n) >= seen.size()) seen.resize(static_cast<std::size_t>(n) + 1, 0);
        if (!seen[static_cast<std::size_t>(n)]) ++c.numbers;
        seen[static_cast<std::size_t>(n)] = 1;
        c.largest = std::max(c.largest, n);
    };
    for (int n = 0; n < pattern_count(job); ++n)
        for (float code : st.r.pattern_params[static_cast<std::size_t>(n)].Glb_Code) count(code);
    for (int n = 0; n < pattern_count(job); ++n) {
        auto& block = st.r.phase_params[static_cast<std::size_t>(n)];
        if (!block.materialised()) continue;
        for (int k = 0; k < phase_count(job); ++k)
            for (float code : block.ref().Par_Code[static_cast<std::size_t>(k)]) count(code);
    }
    int atoms = 0;
    for (int k = 0; k < phase_count(job); ++k) atoms += std::max(st.r.phase[static_cast<std::size_t>(k)].Nat, 0);
    atoms = std::min(atoms, static_cast<int>(st.r.atoms.size()));
    for (int a = 0; a < atoms; ++a)
        for (float code : st.r.atoms[static_cast<std::size_t>(a)].Atom_Code) count(code);
    for (int k = 0; k < phase_count(job); ++k) {
        const Phase_Vectors& v = st.r.vectors[static_cast<std::size_t>(k)];
        const int nvk = std::clamp(st.r.phase[static_cast<std::size_t>(k)].Nvk, 0, static_cast<int>(v.Code.size()));
        for (int i = 0; i < nvk; ++i)
            for (float code : v.Code[static_cast<std::size_t>(i)]) count(code);
    }
    for (int k = 0; k < phase_count(job); ++k) {
        const int index = st.kept.phase[static_cast<std::size_t>(k)].Domain_Record_Index;
        if (index < 1 || static_cast<std::size_t>(index) > st.kept.domain_records.size()) continue;
        const Magnetic_Domain_Record& d = st.kept.domain_records[static_cast<std::size_t>(index - 1)];
        for (int i = 0; i < std::clamp(d.Domain_Count, 0, static_cast<int>(d.Domain.size())); ++i)
            for (const Domain_Population& pop : d.Domain[static_cast<std::size_t>(i)]) count(pop.Code);
    }
    return c;
}

// What the editor's save keeps of the job it holds: the Aut it holds, and
// as the number of refined parameters the count its codes give once every
// code with a multiplier is numbered and the numbers are closed up (the
// largest number they carry), whatever Aut holds: a job without automatic
// numbering is refined with the numbers its file carries and nothing else.
// The one exception is a job without automatic numbering held with 0
// refined parameters and no code ticked: it asks for no refinement, and
// keeps 0. Each Irf is kept by the writer (Pcr_Write_Mode::Held_Job).
struct Held_Job {
    int aut = 1;
    bool no_refinement = false;
    // Numbers of a job without automatic numbering that the closing up
    // gives to other codes (its gaps outnumber the codes ticked).
    bool closes_up = false;
    // The count a job without automatic numbering held above the highest
    // number its codes carry and the codes ticked give (0: not above).
    int count_above_codes = 0;

    static Held_Job of(Engine_Job& job) {
        const int aut = job.state.kept.header.Aut;
        const int count = job.state.r.run.Refined_Parameter_Count;
        const Code_Census c = code_census(job);
        const bool none = aut == 0 && count == 0 && c.ticked == 0;
        return {aut, none, aut == 0 && c.gaps() > c.ticked,
                aut == 0 && !none && count > c.numbers + c.ticked && count > c.largest ? count : 0};
    }

    // The codes numbered as automatic numbering numbers them, then the job
    // as held: false when the numbering is refused.
    bool number_codes(Engine_Job& job) const {
        Run_Header& h = job.state.kept.header;
        h.Aut = 1;
        Codes_To_Parameters(job);
        h.Aut = aut;
        if (core::line_reader_state().Status != 0) return false;
        // The numbering leaves the count of the numbers it gave, which run
        // from 1 without a gap: the largest number the codes carry. With
        // automatic numbering the refinement fits fewer when it fixes the
        // scale of a profile-matching phase; the code stays as the user set it.
        job.state.r.run.Refined_Parameter_Count = Fitted_Parameter_Count(job);
        if (no_refinement) job.state.r.run.Refined_Parameter_Count = 0;
        return true;
    }
};

// What the refinement does to the codes of a job without automatic
// numbering as it reads and sets it up, done before the numbers are closed
// up, so that the numbers written are those it finds: the cell codes of
// each phase tied by its metric (the lengths and angles it takes from
// another follow that one's code: cubic b and c take a's, unticked with it)
// in each pattern it contributes to; and a profile-matching phase (Jbt
// +-2) has its scale fixed in each such pattern and its atoms' codes
// cleared (the reader clears them). With automatic numbering the
// constraints tie the cell, and the refinement numbers the codes again
// after it has fixed them.
void refinement_code_rules(Engine_Job& job) {
    Engine_State& st = job.state;
    int counter = Largest_Code_Number(job);
    int first_atom = 0;
    for (int k = 1; k <= phase_count(job); ++k) {
        const int nat = std::clamp(st.r.phase[static_cast<std::size_t>(k - 1)].Nat, 0,
                                   std::max(0, static_cast<int>(st.r.atoms.size()) - first_atom));
        if (std::abs(st.r.phase[static_cast<std::size_t>(k - 1)].Jbt) == 2)
            for (int a = first_atom; a < first_atom + nat; ++a) st.r.atoms[static_cast<std::size_t>(a)].Atom_Code.fill(0.0f);
        first_atom += nat;
        for (int n = 1; n <= pattern_count(job); ++n) {
            auto& block = st.r.phase_params[static_cast<std::size_t>(n - 1)];
            if (!block.materialised() ||
                st.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(k - 1)].Contribution == 0)
                continue;
            Cell_Constraints_Laue(job, k, n, counter);
            if (Profile_Matching_Fixes_Scale(job, k, n)) block.ref().Par_Code[static_cast<std::size_t>(k - 1)][0] = 0.0f;
        }
    }
}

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

namespace {

// The steps before the writer; the job as the save keeps it, empty when the
// constraints or the codes are refused.
std::optional<Held_Job> prepare(Engine_Job& job) {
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
    // numbering the phase commands and site constraints are the
    // refinement's to leave alone, and so they are here; what it does to the
    // codes all the same (the metric's ties, a profile-matching phase's
    // codes) is done before the numbers are closed up.
    if (!Symmetry_Constraints_Phase(job, false)) return std::nullopt;
    if (st.kept.header.Aut == 0) refinement_code_rules(job);
    const Held_Job held = Held_Job::of(job);
    if (!held.number_codes(job)) return std::nullopt;
    return held;
}

}  // namespace

bool Prepare_Job_For_Write(Engine_Job& job) { return prepare(job).has_value(); }

bool Prepare_Job_For_Write(Engine_Job& job, Numbering_Notes& notes) {
    const std::optional<Held_Job> held = prepare(job);
    notes.closed_up = held && held->closes_up;
    notes.count_above_codes = held ? held->count_above_codes : 0;
    return held.has_value();
}

Editor_Save_Result Save_Editor_Job(Engine_Job& job, const std::string& target) {
    Editor_Save_Result r;
    const std::optional<Held_Job> held = prepare(job);
    if (!held) return r;
    r.numbers_closed_up = held->closes_up;
    r.count_above_codes = held->count_above_codes;
    r.file = Write_Pcr_File_To(job, target, Pcr_Write_Mode::Held_Job);
    r.diverted = !r.file.empty() && r.file != target;
    r.saved = !r.file.empty() && !r.diverted;
    return r;
}

}  // namespace kestrel::engine
