// SPDX-License-Identifier: GPL-3.0-or-later
// A small 2theta pattern for the tests of the cycle's reflection ranges,
// background and Bragg R-factors: its points, its reflections set by hand,
// the listing and summary captured in the test's scratch directory and the
// screen lines captured with the stops turned into exceptions.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::cyclet {

struct Pattern_Job {
    test::Scratch_Dir dir;
    test::Stop_Capture screen;
    std::unique_ptr<Engine_Job> job;

    // npts points from thmin in steps of step; room for nref reflections.
    Pattern_Job(int npts, float thmin, float step, int nref, int max_overl = 10)
        : job(test::small_job(1, npts, nref, 4, max_overl)) {
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.kept.header.Pattern_Flag[0] = 1;
        st.r.run.Nph = 1;
        auto& pc = pattern();
        pc.NPTS = npts;
        pc.Thmin = thmin;
        pc.Step = step;
        pc.Thmax = thmin + step * static_cast<float>(npts - 1);
        pc.Constant_Step = 1;
        pc.Uni = 0;
        pc.Nba = 2;  // a background of fixed points: BK is what the test sets
        pc.Nba_Sign = 1;
        for (int i = 0; i < npts; ++i) Reflection_At(job->arrays.TXV, i, 0) = thmin + step * static_cast<float>(i);
        st.r.phase_pattern[0][0].Contribution = 1;
        st.r.phase_pattern[0][0].Npr = Npr_PVoigt;
        for (int u : {Listing_Unit, Summary_Unit})
            core::unit_open(u, "unit" + std::to_string(u) + ".out", core::Open_Status::Unknown, core::Open_Action::Write);
    }
    Pattern_Job(const Pattern_Job&) = delete;
    Pattern_Job& operator=(const Pattern_Job&) = delete;
    Pattern_Control& pattern() { return job->state.r.pattern[0]; }
    auto& arrays() { return job->arrays; }
    int maxr() const { return job->dims.MaxREFLX; }
    float& phase_par(int slot, int phase = 1) {
        return job->state.r.phase_params[0].ref().Par_Value[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(slot - 1)];
    }
    int& phase_number(int slot, int phase = 1) {
        return job->state.r.phase_params[0].ref().Par_Number[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(slot - 1)];
    }
    // Reflection i (1-based) of phase ph at position x with FWHM w.
    void reflection(int i, float x, float w, int ph = 1, int h = 1, int k = 0, int l = 0) {
        auto& a = job->arrays;
        Reflection_At(a.IREFS, i - 1, 0) = *Encode_Reflection_Code(h, k, l, 1, ph);
        REFS_at(a.REFS, i - 1, Refs_Fwhm, 0) = w;
        REFS_at(a.REFS, i - 1, Refs_Position, 0) = x;
    }
    void count(int ph, int n) { job->state.r.reflections.Phase_Reflection_Count[0][static_cast<std::size_t>(ph - 1)] = n; }
    std::int64_t kr(int k) const { return Reflection_At(job->arrays.KR, k - 1, 0); }
    Point_Run run(int k) const { return Decode_Point_Run(kr(k), job->dims.MaxREFLX); }
    // The lines of a unit written so far (the unit is closed), trailing
    // blanks cut.
    std::vector<std::string> lines(int u) {
        core::unit_close(u);
        std::istringstream in(dir.read("unit" + std::to_string(u) + ".out"));
        std::vector<std::string> v;
        for (std::string l; std::getline(in, l);) v.emplace_back(core::trim_right(l));
        return v;
    }
};

}  // namespace kestrel::engine::cyclet
