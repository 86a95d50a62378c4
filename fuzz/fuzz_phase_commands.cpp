// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the constraint commands of a phase and the constraint pass
// over a job. Input: the phase name line, then at most 20 command lines
// (132 characters each), for a cubic phase of three atoms in a job of two
// patterns with automatic constraints. The pass must end with status 0, or
// 100 with a message line; no DLIM may reach a pattern the job lacks.
#include "harness.hpp"

#include <string>

#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace {

namespace en = kestrel::engine;
namespace core = kestrel::core;
namespace fuzz = kestrel::fuzz;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 8192);
    const std::string name(fuzz::take_line(text).substr(0, 164));
    en::engine_session() = en::Engine_Session{};
    en::engine_session().hooks.message_sink = [](std::string_view) {};
    auto job = std::make_unique<en::Engine_Job>();
    job->state.kept.header.NPATT = 2;
    job->state.kept.header.Aut = 1;
    job->state.r.run.Nph = 1;
    en::Phase_Control& pc = job->state.r.phase[0];
    pc.Phase_Name = name;
    pc.Command_Lines = fuzz::split_lines(text, 20, 132);
    pc.Command_Count = static_cast<int>(pc.Command_Lines.size());
    pc.Laue = 14;
    pc.Nat = 3;
    auto& st = job->state.kept.structure[0];
    kestrel::symmetry::Set_SpaceGroup("P m -3 m", st.Group);
    kestrel::crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.Cell, "A");
    const char* labels[3] = {"Fe1", "O1", "O2"};
    const char* species[3] = {"Fe", "O", "O"};
    const float x[3][3] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.2f, 0.2f, 0.3f}};
    for (int a = 0; a < 3; ++a) {
        en::Atom_Entry& e = job->state.r.atoms[static_cast<std::size_t>(a)];
        e.Atom = labels[a];
        e.Typ = species[a];
        e.N_t = a == 0 ? -2 : 0;
        for (int i = 0; i < 3; ++i) e.Atom_Value[static_cast<std::size_t>(i)] = x[a][i];
        e.Atom_Value[3] = 0.5f;
    }
    core::Init_Line_Reader();
    core::line_reader_state().Status = 0;  // the pass runs after a reading without error
    const bool ok = en::Symmetry_Constraints_Phase(*job);
    const core::Line_Reader_State& lr = core::line_reader_state();
    if (ok != (lr.Status == 0) || (!ok && lr.Message_Count < 1))
        fuzz::invariant_violated("phase_commands", "a refusal without status 100 and a message line");
    for (std::size_t k = 2; k < job->state.r.phase_pattern.size(); ++k)
        if (job->state.r.phase_pattern[k][0].Dlim != 0.0f)
            fuzz::invariant_violated("phase_commands", "a d-spacing limit stored for a pattern the job lacks");
    core::close_all_units();
    return 0;
}
