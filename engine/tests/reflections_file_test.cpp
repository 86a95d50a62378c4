// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection file of a phase: its record layouts (with records split
// over lines), the header's ATZ, the limits, and the stops that name the
// file and line of a bad header or record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using test::Scratch_Dir;
using test::Stop_Capture;
using test::Stopped;

constexpr double Deg = 180.0 / 3.14159265358979323846;

// A cubic P m -3 m phase (a = 4 A) in a Cu K-alpha1 2theta pattern 10..80
// degrees without widths, so that the reading limit is Thmax itself.
struct File_Job {
    std::unique_ptr<Engine_Job> job;
    Scratch_Dir dir;
    Stop_Capture messages;
    explicit File_Job(int irf, int max_reflx = 50) {
        job = test::small_job(1, 10, max_reflx, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        core::unit_open(Listing_Unit, "file.out", core::Open_Status::Unknown, core::Open_Action::Write);
        auto& st = job->state;
        auto& pc = st.r.pattern[0];
        pc.Uni = 0;
        pc.Lambda1 = 1.5406f;
        pc.Lambda2 = 0.0f;
        pc.Thmin = 10.0f;
        pc.Thmax = 80.0f;
        pc.Job = 0;
        auto& pp = st.r.phase_pattern[0][0];
        pp.Npr = Npr_PVoigt;
        pp.Irf = irf;
        pp.Hkl_File = "ph.hkl";
        st.r.phase[0].Space_Group_Symbol = "P m -3 m";
        st.r.phase_params[0].ref().Par_Value[0].fill(0.0f);
        st.r.phase_params[0].ref().Par_Value[0][phase_slot::Scale - 1] = 1.0f;
        auto& s = st.kept.structure[0];
        symmetry::Set_SpaceGroup("P m -3 m", s.Group);
        crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, s.Cell);
    }
    int count() const { return job->state.r.reflections.Phase_Reflection_Count[0][0]; }
    Reflection_Code code(int i) const { return Decode_Reflection_Code(Reflection_At(job->arrays.IREFS, i, 0)); }
    float position(int i) const { return REFS_at(job->arrays.REFS, i, Refs_Position, 0); }
    std::string listing() {
        core::unit_close(Listing_Unit);
        return dir.read("file.out");
    }
    bool said(const std::string& text) const {
        for (const auto& l : messages.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// 2theta of a cubic reflection for a = 4 A, lambda 1.5406 A: d = a/|h|.
double two_theta(int h, int k, int l) {
    const double d = 4.0 / std::sqrt(double(h * h + k * k + l * l));
    return 2.0 * std::asin(1.5406 / (2.0 * d)) * Deg;
}

TEST(Reflection_File, ReadsEveryLayoutWithSplitRecordsInPositionOrder) {
    // Irf 1: h k l M; Irf 2: h k l M F; Irf 3: h k l M A B. The (5 0 0)
    // record (2theta 148.7) lies beyond the window and is passed over.
    struct Case {
        int irf;
        const char* records;
    };
    const Case cases[] = {
        {1, "  2 0 0   6\n\n  1 0 0\n 6\n  1 1 0  12\n  5 0 0 6\n"},
        {2, "  2 0 0   6  10.0\n  1 0 0   6\n  20.0\n  1 1 0  12  30.0 trailing text\n  5 0 0 6 1.0\n"},
        {3, "  2 0 0   6  1.5\n -2.5\n  1 0 0   6  3.0 4.0\n  1 1 0  12,5.0,6.0\n  5 0 0 6 1 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.irf);
        File_Job f(c.irf);
        f.dir.write("ph.hkl", std::string("title ATZ: 9.0\n! comment\nheader ATZ:  123.5\n") + c.records);
        Read_Reflections_File(*f.job, 1, 1);
        ASSERT_EQ(f.count(), 3);
        // The header after the comment line gives ATZ; the title's is ignored.
        EXPECT_FLOAT_EQ(f.job->state.r.phase[0].ATZ, 123.5f);
        const int want[3][3] = {{1, 0, 0}, {1, 1, 0}, {2, 0, 0}};
        const int mult[3] = {6, 12, 6};
        for (int i = 0; i < 3; ++i) {
            const auto r = f.code(i);
            EXPECT_EQ(r.h, want[i][0]);
            EXPECT_EQ(r.k, want[i][1]);
            EXPECT_EQ(r.l, want[i][2]);
            EXPECT_EQ(Reflection_At(f.job->arrays.MLT, i, 0), mult[i]);
            EXPECT_NEAR(f.position(i), two_theta(want[i][0], want[i][1], want[i][2]), 2e-3);
        }
        if (c.irf == 3) {
            // A and B follow their reflections through the ordering.
            const float A[3] = {3.0f, 5.0f, 1.5f}, B[3] = {4.0f, 6.0f, -2.5f};
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(Reflection_At(f.job->arrays.ASFA, i, 0), A[i]);
                EXPECT_FLOAT_EQ(Reflection_At(f.job->arrays.BSFA, i, 0), B[i]);
            }
        }
        EXPECT_NE(f.listing().find(" => The Number of Reflections read for phase  1 and pattern#   1 is:      3"),
                  std::string::npos);
    }
}

TEST(Reflection_File, EmptyListAndNonNumericAtzAreAccepted) {
    File_Job f(1);
    f.dir.write("ph.hkl", "title\nheader ATZ: none\n\n");
    f.job->state.r.phase[0].ATZ = 7.0f;
    Read_Reflections_File(*f.job, 1, 1);
    EXPECT_EQ(f.count(), 0);
    EXPECT_FLOAT_EQ(f.job->state.r.phase[0].ATZ, 7.0f);
}

TEST(Reflection_File, BadHeaderOrRecordStopsNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        // The file ends before its header line.
        {"title only\n", "ph.hkl, line 2: end of file where the header line was expected"},
        {"t\n! comment\n", "ph.hkl, line 3: end of file where the header line was expected"},
        // A value that is not a number, on the record's second line.
        {"t\nh\n1 0 0 6\n1 1\nx 12\n", "ph.hkl, line 5: the record does not hold the expected numbers"},
        // A record cut by the end of the file.
        {"t\nh\n1 0 0 6\n1 1 0\n", "ph.hkl, line 5: end of file inside a record"},
        // Indices the packed code cannot hold.
        {"t\nh\n1 0 0 6\n\n200 0 0 6\n", "Reflection indices outside -128..127 in the reflections file ph.hkl, line 5"},
        {"t\nh\n-129 0 0 6\n", "line 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        File_Job f(1);
        f.dir.write("ph.hkl", c.text);
        EXPECT_THROW(Read_Reflections_File(*f.job, 1, 1), Stopped);
        EXPECT_TRUE(f.said(c.message));
    }
}

TEST(Reflection_File, MissingFileAndTooManyReflectionsStop) {
    {
        File_Job f(1);
        EXPECT_THROW(Read_Reflections_File(*f.job, 1, 1), Stopped);
        EXPECT_TRUE(f.said(" => Error opening the file ph.hkl"));
    }
    {
        // MaxREFLX 4: the fourth reflection within the limit finds three
        // entries stored (more than MaxREFLX - 2) and stops the run.
        File_Job f(1, 4);
        f.dir.write("ph.hkl", "t\nh\n1 0 0 6\n1 1 0 12\n1 1 1 8\n2 0 0 6\n");
        EXPECT_THROW(Read_Reflections_File(*f.job, 1, 1), Stopped);
        EXPECT_TRUE(f.said(" Too many reflections"));
        EXPECT_EQ(f.count(), 0);
    }
}

TEST(Reflection_File, PropagationVectorsAreCheckedAndAddedToIndices) {
    const std::string count_line = std::string(31, ' ') + "  1\n";
    {
    File_Job f(1);
    auto& ph = f.job->state.r.phase[0];
    ph.Nvk = 1;
    f.job->state.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
    // Count in columns 32-34; one vector line; records h k l n M.
    f.dir.write("ph.hkl", "t\nh\n" + count_line + "1 0.5 0.0 0.0\n1 0 0 1 6\n1 0 0 0 6\n");
    Read_Reflections_File(*f.job, 1, 1);
    ASSERT_EQ(f.count(), 2);
    // (1 0 0) + (1/2 0 0): d = 4/1.5.
    const double d = 4.0 / 1.5;
    EXPECT_NEAR(f.position(1), 2.0 * std::asin(1.5406 / (2.0 * d)) * Deg, 2e-3);
    EXPECT_EQ(Reflection_At(f.job->arrays.IHKL, 1, 0), 1);
    EXPECT_EQ(Reflection_At(f.job->arrays.IHKL, 0, 0), 0);
    }

    // A count that differs from the phase's stops the run; a vector number
    // beyond the phase's vectors is refused with its line.
    const struct {
        std::string text;
        const char* message;
    } bad[] = {
        {"t\nh\n" + std::string(31, ' ') + "  2\n", " Wrong number of k-vectors!!"},
        {"t\nh\n" + count_line + "1 0.5 0 0\n1 0 0 3 6\n", "Propagation vector number 3 outside 0..1"},
    };
    for (const auto& b : bad) {
        File_Job g(1);
        g.job->state.r.phase[0].Nvk = 1;
        g.job->state.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
        g.dir.write("ph.hkl", b.text);
        EXPECT_THROW(Read_Reflections_File(*g.job, 1, 1), Stopped);
        EXPECT_TRUE(g.said(b.message)) << b.message;
    }
}

}  // namespace
}  // namespace kestrel::engine
