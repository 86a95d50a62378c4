// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs for the tests of the patterns dialogs: kcl.pcr loaded into the
// editor, and that job reshaped into two patterns and two phases through
// the engine's own copy services (pattern 2 a copy of pattern 1, phase 2 a
// copy of phase 1), written in the multi-pattern layout.
#pragma once

#include <memory>
#include <string>

#include "kestrel/engine/job/stores.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft::test {

inline bool load_kcl() {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    ed.job_open = ed.Job_Edited = false;
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/kcl");
    if (!Load_Pcr_Job()) return false;
    ed.Job_Edited = false;
    ed.New_Job_Flag = false;
    return true;
}

inline bool load_two_by_two() {
    if (!load_kcl()) return false;
    engine::Engine_Job& job = *editor().job;
    auto& h = job.state.kept.header;
    if (!engine::Append_Pattern_Copy(job, 1)) return false;
    h.NPATT = 2;
    h.Single_Pattern_Layout = false;
    h.W_PAT[0] = h.W_PAT[1] = 0.5f;
    h.Pattern_Flag[0] = h.Pattern_Flag[1] = 1;
    if (!engine::Copy_Phase(job, 1)) return false;
    job.state.r.run.Nph = 2;
    job.state.r.phase[1].Phase_Name = "KCl copy";
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < 2; ++a) job.state.r.phase_pattern[static_cast<std::size_t>(p)][static_cast<std::size_t>(a)].Contribution = 1;
    // Pattern 2 is a time-of-flight neutron pattern with points.
    engine::Pattern_Control& p2 = job.state.r.pattern[1];
    p2.Job = -1;
    p2.Uni = 1;
    p2.Nba = 4;
    for (int k = 0; k < 4; ++k) {
        p2.Bkg_Position[static_cast<std::size_t>(k)] = 1000.0f + 5000.0f * static_cast<float>(k);
        job.state.r.pattern_params[1].Glb_Value[static_cast<std::size_t>(13 + k)] = 100.0f - 10.0f * static_cast<float>(k);
    }
    editor().Job_Edited = false;
    return true;
}

}  // namespace kestrel::ctlcraft::test
