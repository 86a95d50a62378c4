// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up tests' job: allocated arrays, the listing, summary and
// parameter file open in a scratch directory, and line comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::test {

// A job with allocated arrays, its listing, summary and parameter file open
// in a scratch directory.
struct Setup_Job {
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job;

    explicit Setup_Job(int patterns = 1, int points = 100) {
        job = small_job(patterns, points);
        Allocate_Dynamic_Arrays(*job);
        engine_session().files.Control_Code = "abc";
        core::unit_open(Listing_Unit, "abc.out", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Summary_Unit, "abc.sum", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Parameter_Unit, "abc.rpa", core::Open_Status::Replace, core::Open_Action::Write);
    }
    Engine_State& st() { return job->state; }
    Pattern_Control& pat(int p = 1) { return job->state.r.pattern[static_cast<std::size_t>(p - 1)]; }
    Pattern_Params& glb(int p = 1) { return job->state.r.pattern_params[static_cast<std::size_t>(p - 1)]; }
    Lines file(int unit, const char* name) {
        core::unit_close(unit);
        std::ifstream in(dir.path() / name);
        Lines out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    Lines listing() { return file(Listing_Unit, "abc.out"); }
    Lines summary() { return file(Summary_Unit, "abc.sum"); }
    Lines rpa() { return file(Parameter_Unit, "abc.rpa"); }
};

// In a death test the messages go to standard error, where the test reads them.
inline void messages_to_stderr() {
    engine_session().hooks.message_sink = nullptr;
    engine_session().Message_Unit = 0;
}

inline std::string pad(std::string s, std::size_t n) {
    s.resize(std::max(n, s.size()), ' ');
    return s;
}

}  // namespace kestrel::engine::test
