// SPDX-License-Identifier: GPL-3.0-or-later
// A phase in a pattern for the tests of the phase-dependent profile
// families: the listing, summary and parameter files open in a scratch
// directory, slot s holding value s + 0.25, shift s / 100 and standard
// deviation s / 1000, and the expected fixed-column fields built with printf.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::test {

// Fw.d of x, as printf writes it (asterisks when it does not fit).
inline std::string F(double x, int w, int d) {
    char b[96];
    std::snprintf(b, sizeof b, "%*.*f", w, d, x);
    std::string s = b;
    return static_cast<int>(s.size()) > w ? std::string(static_cast<std::size_t>(w), '*') : s;
}
inline std::string I(long long n, int w) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

class Family_Test : public ::testing::Test {
protected:
    Message_Capture capture;
    Scratch_Dir dir;
    std::unique_ptr<Engine_Job> job = small_job(2, 10, 5, 4);
    Cycle_Call call;
    Profile_Call pc;

    void SetUp() override {
        Allocate_Dynamic_Arrays(*job);
        call.list_out = call.list_sum = true;
        pc.Pattern = pc.Phase = 1;
        job->state.r.run.Rpa = 1;
        for (int s = 1; s <= 200; ++s) fill(s, static_cast<float>(s) + 0.25f, s * 0.01f, s * 0.001f);
        open_units();
    }
    void open_units() {
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        ASSERT_EQ(core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write), 0);
        ASSERT_EQ(core::unit_open(Parameter_Unit, "job.rpa", core::Open_Status::Replace, core::Open_Action::Write), 0);
        capture.lines.clear();
    }
    // The three files as written, each closed (open_units() opens them anew).
    struct Written {
        Lines out, sum, rpa;
    };
    Written written() {
        auto read = [&](int unit, const char* name) {
            core::unit_close(unit);
            std::ifstream in(dir.path() / name);
            Lines l;
            for (std::string s; std::getline(in, s);) l.push_back(s);
            return l;
        };
        Written w;
        w.out = read(Listing_Unit, "job.out");
        w.sum = read(Summary_Unit, "job.sum");
        w.rpa = read(Parameter_Unit, "job.rpa");
        return w;
    }

    Phase_Params_Block& block() { return job->state.r.phase_params[static_cast<std::size_t>(pc.Pattern - 1)].ref(); }
    float& value(int s) { return block().Par_Value[static_cast<std::size_t>(pc.Phase - 1)][static_cast<std::size_t>(s - 1)]; }
    float& mult(int s) { return block().Par_Code[static_cast<std::size_t>(pc.Phase - 1)][static_cast<std::size_t>(s - 1)]; }
    float& shift(int s) { return pc.Prof_Shift[static_cast<std::size_t>(s - 1)]; }
    float& sigma(int s) { return pc.Prof_Sigma[static_cast<std::size_t>(s - 1)]; }
    void fill(int s, float v, float d, float e) {
        value(s) = v;
        shift(s) = d;
        sigma(s) = e;
    }
    Phase_Control& phase() { return job->state.r.phase[static_cast<std::size_t>(pc.Phase - 1)]; }
    Phase_Pattern& phase_pattern() {
        return job->state.r.phase_pattern[static_cast<std::size_t>(pc.Pattern - 1)][static_cast<std::size_t>(pc.Phase - 1)];
    }
    Phase_Profile_Pattern& profile_pattern() {
        return job->state.r.profile_pattern[static_cast<std::size_t>(pc.Pattern - 1)][static_cast<std::size_t>(pc.Phase - 1)];
    }

    // Value, shift and sigma of slot s in Fw.d each; value and sigma.
    std::string triple(int s, int w, int d) {
        return F(value(s), w, d) + F(shift(s), w, d) + F(sigma(s), w, d);
    }
    std::string pair(int s, int w, int d) { return F(value(s), w, d) + F(sigma(s), w, d); }
};

}  // namespace kestrel::engine::test
