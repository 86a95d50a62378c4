// SPDX-License-Identifier: GPL-3.0-or-later
// Jobs for the tests of the patterns dialogs: kcl.pcr loaded into the
// editor, and that job reshaped into two patterns and two phases through
// the engine's own copy services (pattern 2 a copy of pattern 1, phase 2 a
// copy of phase 1), written in the multi-pattern layout.
#pragma once

#include <memory>
#include <string>

#include "job_fixture.hpp"
#include "kestrel/engine/job/stores.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft::test {

inline bool load_kcl() { return Load_Fixture_Job("kcl"); }

inline bool load_two_by_two() {
    if (!Load_Fixture_Job("kcl") || !Make_Two_By_Two()) return false;
    engine::Engine_Job& job = *editor().job;
    job.state.kept.header.W_PAT[0] = job.state.kept.header.W_PAT[1] = 0.5f;
    job.state.r.phase[1].Phase_Name = "KCl copy";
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
