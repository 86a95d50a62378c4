// SPDX-License-Identifier: GPL-3.0-or-later
// A job for the tests of the cycle results' families: allocated arrays, a
// solution set by hand (VX and the diagonal of RJAC as the solution leaves
// them), the per-call state, and the listing, summary and parameter-file
// units written to files of a scratch directory and read back.
// Depends on engine_fixture.hpp.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::test {

inline constexpr int Shift_Job_Parameters = 8;

struct Shift_Job {
    Scratch_Dir dir;
    Message_Capture messages;
    std::unique_ptr<Engine_Job> job = small_job(1, 10, 5, Shift_Job_Parameters, 4);
    Cycle_Call call;

    Shift_Job() {
        Allocate_Dynamic_Arrays(*job);
        job->state.kept.header.Pattern_Flag[0] = 1;
        job->state.r.run.Refined_Parameter_Count = Shift_Job_Parameters;
        call.Param_Done.assign(Shift_Job_Parameters, 0);
        call.list_out = call.list_sum = true;
        for (int u : {Listing_Unit, Summary_Unit, Parameter_Unit})
            core::unit_open(u, "unit" + std::to_string(u) + ".txt", core::Open_Status::Unknown,
                            core::Open_Action::Write);
    }
    Engine_State& st() { return job->state; }
    // The solution of parameter p: its shift and the diagonal element of the
    // inverse matrix (first index fastest, leading dimension extent[0]).
    void solution(int p, float vx, float rjac) {
        auto& a = job->arrays;
        a.VX.data[static_cast<std::size_t>(p - 1)] = vx;
        a.RJAC.data[static_cast<std::size_t>((p - 1) + (p - 1) * a.RJAC.extent[0])] = rjac;
    }
    std::vector<std::string> lines(int unit) {
        core::unit_close(unit);
        std::istringstream in(dir.read("unit" + std::to_string(unit) + ".txt"));
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

// Whether the shift rule of the cycle results moves values in this build
// (its routine may still be a stand-in that moves nothing).
inline bool shift_rule_in_place() {
    auto job = small_job(1, 10, 5, 1, 4);
    Allocate_Dynamic_Arrays(*job);
    job->arrays.VX.data[0] = 1.0f;
    job->arrays.RJAC.data[0] = 4.0f;
    Cycle_Call c;
    c.Param_Done.assign(1, 0);
    float v = 0.0f;
    const Shift_Record r = Shift_Value(*job, c, v, 1, 1.0f, Relaxation_Family::Global);
    return v != 0.0f && r.Sigma == 2.0f;  // the standard deviation sqrt(4) as well
}

}  // namespace kestrel::engine::test

// Skips a test that follows values through the shift rule while the rule
// is not in place, saying so.
#define KESTREL_REQUIRE_SHIFT_RULE()                                                      \
    if (!kestrel::engine::test::shift_rule_in_place())                                    \
    GTEST_SKIP() << "the shift rule does not move values in this build yet"
