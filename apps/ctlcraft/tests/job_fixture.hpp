// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's job in the dialogs' tests: a fixture control file of
// tests/data read by the editor's own load as the current job (not edited),
// and that job made into two patterns and two phases through the engine's
// copy services (pattern 2 a copy of pattern 1, phase 2 a copy of phase 1,
// each phase contributing to each pattern, the multi-pattern layout).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kestrel/engine/job/stores.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft::test {

// Loads tests/data/<stem>.pcr; false when the editor cannot read it.
inline bool Load_Fixture_Job(std::string_view stem = "kcl") {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    ed.job_open = ed.Job_Edited = false;
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/" + std::string(stem));
    if (!Load_Pcr_Job()) return false;
    ed.Job_Edited = false;
    ed.New_Job_Flag = false;
    return true;
}

// The loaded one-pattern, one-phase job made into two of each; the
// patterns' weights are left to the caller.
inline bool Make_Two_By_Two() {
    engine::Engine_Job& job = *editor().job;
    auto& h = job.state.kept.header;
    if (!engine::Append_Pattern_Copy(job, 1)) return false;
    h.NPATT = 2;
    h.Single_Pattern_Layout = false;
    h.Pattern_Flag[0] = h.Pattern_Flag[1] = 1;
    if (!engine::Copy_Phase(job, 1)) return false;
    job.state.r.run.Nph = 2;
    for (std::size_t p = 0; p < 2; ++p)
        for (std::size_t a = 0; a < 2; ++a) job.state.r.phase_pattern[p][a].Contribution = 1;
    editor().Job_Edited = false;
    return true;
}

}  // namespace kestrel::ctlcraft::test
