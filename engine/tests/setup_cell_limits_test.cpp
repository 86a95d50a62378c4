// SPDX-License-Identifier: GPL-3.0-or-later
// Limits of cell parameters turned into limits of the reciprocal metric the
// cell slots refine: against cctbx's reciprocal_metrical_matrix()
// (tools/engine/cell_limits_reference.py), ordered (min, max) for angles as
// for lengths, and the control file's limits block kept in cell units.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

namespace {

struct Limit {
    int slot = 0;
    float lower = 0, upper = 0;
    double internal_min = 0, internal_max = 0;
};
struct Case {
    std::string name;
    std::array<float, 6> cell{};
    std::vector<Limit> limits;
};

std::vector<Case> reference_cases() {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/cell_limits_reference.txt");
    std::vector<Case> cases;
    std::string l;
    while (std::getline(in, l)) {
        std::istringstream s(l);
        std::string tag;
        s >> tag;
        if (tag == "CASE") {
            Case c;
            s >> c.name;
            for (float& v : c.cell) s >> v;
            cases.push_back(c);
        } else if (tag == "LIMIT") {
            Limit lim;
            s >> lim.slot >> lim.lower >> lim.upper >> lim.internal_min >> lim.internal_max;
            cases.back().limits.push_back(lim);
        }
    }
    return cases;
}

float& cell_value(Engine_Job& job, int pattern, int phase, int s) {
    return job.state.r.phase_params[static_cast<std::size_t>(pattern - 1)].ref()
        .Par_Value[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(5 + s)];
}
int& cell_number(Engine_Job& job, int pattern, int phase, int s) {
    return job.state.r.phase_params[static_cast<std::size_t>(pattern - 1)].ref()
        .Par_Number[static_cast<std::size_t>(phase - 1)][static_cast<std::size_t>(5 + s)];
}

// A job of two patterns and two phases: phase 1 has no limited cell
// parameter; phase 2 holds the case's cell in pattern 2 only, with slot s
// refined as parameter 10 + s. The limits block starts with a limit of a
// parameter (3) that no cell slot holds.
std::unique_ptr<Engine_Job> limits_job(const Case& c) {
    auto job = small_job(2, 10, 5, 40, 4);
    Allocate_Dynamic_Arrays(*job);
    job->state.r.run.Nph = 2;
    job->state.kept.header.Pattern_Flag = {1, 1};
    for (int t = 1; t <= 2; ++t)
        for (int s = 0; s < 6; ++s) cell_value(*job, t, 1, s) = s < 3 ? 4.0f : 90.0f;
    cell_number(*job, 1, 1, 0) = 1;  // refined, not limited
    for (int s = 0; s < 6; ++s) {
        cell_value(*job, 2, 2, s) = c.cell[static_cast<std::size_t>(s)];
        cell_value(*job, 1, 2, s) = c.cell[static_cast<std::size_t>(s)];
        cell_number(*job, 2, 2, s) = 10 + s;
    }
    Dynamic_Arrays& a = job->arrays;
    std::vector<int> list = {3};
    a.VLIM1.data[2] = -1.0f;
    a.VLIM2.data[2] = 2.0f;
    for (const Limit& lim : c.limits) {
        const int n = 10 + lim.slot;
        list.push_back(n);
        a.VLIM1.data[static_cast<std::size_t>(n - 1)] = lim.lower;
        a.VLIM2.data[static_cast<std::size_t>(n - 1)] = lim.upper;
    }
    job->state.r.run.Nre = static_cast<int>(list.size());
    for (std::size_t k = 0; k < list.size(); ++k) a.ILI.data[k] = list[k];
    for (int n = 1; n <= 40; ++n) a.NAMPAR.data[static_cast<std::size_t>(n - 1)] = "P" + std::to_string(n);
    return job;
}

}  // namespace

// Every limited slot gets cctbx's (min, max) of its metric element over the
// two bounding cells, in particular the angles of a cubic cell limited to
// 89..91 degrees, whose 2 G*12 rises from -0.00135 (89) to +0.00134 (91):
// the lower limit comes from the lower cell there, not from the upper one.
// Slots without limits keep the current value in both cells; the limit of
// a parameter that is no cell parameter stays as read.
TEST(Cell_Limits_To_Internal, MetricLimitsAgainstCctbx) {
    const auto cases = reference_cases();
    ASSERT_EQ(cases.size(), 3u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = limits_job(c);
        int flag = 7;
        Cell_Limits_To_Internal(*job, flag);
        EXPECT_EQ(flag, -1);
        const Dynamic_Arrays& a = job->arrays;
        EXPECT_FLOAT_EQ(a.VLIM1.data[2], -1.0f);
        EXPECT_FLOAT_EQ(a.VLIM2.data[2], 2.0f);
        for (const Limit& lim : c.limits) {
            SCOPED_TRACE(lim.slot);
            const std::size_t n = static_cast<std::size_t>(10 + lim.slot - 1);
            const double tol = 2e-6 * std::max(1.0, std::abs(lim.internal_max) * 100);
            EXPECT_NEAR(a.VLIM1.data[n], lim.internal_min, tol);
            EXPECT_NEAR(a.VLIM2.data[n], lim.internal_max, tol);
            EXPECT_LE(a.VLIM1.data[n], a.VLIM2.data[n]);
        }
        // The bounds in cell units are kept for phase 2 only.
        EXPECT_FALSE(job->state.r.setup.cell_limits[0].Set);
        const Cell_Limit_Range& r = job->state.r.setup.cell_limits[1];
        ASSERT_TRUE(r.Set);
        for (int s = 0; s < 6; ++s) {
            float lo = c.cell[static_cast<std::size_t>(s)], hi = lo;
            for (const Limit& lim : c.limits)
                if (lim.slot == s) lo = lim.lower, hi = lim.upper;
            EXPECT_FLOAT_EQ(r.Bounds[static_cast<std::size_t>(2 * s)], lo) << s;
            EXPECT_FLOAT_EQ(r.Bounds[static_cast<std::size_t>(2 * s + 1)], hi) << s;
        }
    }
}

// No cell parameter among the limited ones: flag 0, nothing changes; a job
// without patterns returns at once.
TEST(Cell_Limits_To_Internal, NothingToConvert) {
    Case c{"none", {5, 5, 5, 90, 90, 90}, {}};
    auto job = limits_job(c);
    int flag = 7;
    Cell_Limits_To_Internal(*job, flag);
    EXPECT_EQ(flag, 0);
    EXPECT_FLOAT_EQ(job->arrays.VLIM1.data[2], -1.0f);
    EXPECT_FLOAT_EQ(job->arrays.VLIM2.data[2], 2.0f);
    EXPECT_FALSE(job->state.r.setup.cell_limits[1].Set);
    auto empty = small_job(0);
    Cell_Limits_To_Internal(*empty, flag);
    EXPECT_EQ(flag, 0);
}

// The control file's limits block keeps the limits in cell units after the
// conversion, and writes the same lines a second time; the bound of the
// other parameter is written as held. (I4,3F12.4,I4,2X,A).
TEST(Cell_Limits_To_Internal, ControlFileKeepsCellUnits) {
    const auto cases = reference_cases();
    ASSERT_FALSE(cases.empty());
    auto job = limits_job(cases[0]);
    int flag = 0;
    Cell_Limits_To_Internal(*job, flag);
    ASSERT_EQ(flag, -1);
    auto write = [&] {
        Pcr_Writer_Context out;
        Write_Pcr_Closing_Blocks(*job, out);
        return out.lines;
    };
    const std::vector<std::string> want = {
        "! Limits for selected parameters :",
        "   3     -1.0000      2.0000      0.0000   0  P3",
        "  10      5.0000      5.2000      0.0000   0  P10",
        "  13     89.0000     91.0000      0.0000   0  P13",
        "  14     89.0000     91.0000      0.0000   0  P14",
        "  15     89.0000     91.0000      0.0000   0  P15",
    };
    auto first = write();
    ASSERT_GE(first.size(), want.size());
    first.resize(want.size());
    EXPECT_EQ(first, want);
    auto second = write();
    second.resize(want.size());
    EXPECT_EQ(second, want);
}
