// SPDX-License-Identifier: GPL-3.0-or-later
// Regrouping of overlapped reflections: the two grouping conditions, the
// summed values and sigmas, the layouts of the integrated-intensity and
// cluster files, the reverse order of time-of-flight files, and files that
// cannot be opened or that a later phase replaces.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/regroup.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

namespace kestrel::engine {
namespace {

using test::Lines;
using test::Message_Capture;
using test::Scratch_Dir;

struct Regroup_Job {
    std::unique_ptr<Engine_Job> job;
    Scratch_Dir dir;
    Message_Capture messages;
    std::vector<Cluster_Entry> entries;
    Regroup_Job() {
        job = test::small_job(1, 10, 10, 3, 4);
        Allocate_Dynamic_Arrays(*job);
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Unknown, core::Open_Action::Write);
        engine_session().files.Control_Code = "job";
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.pattern[0].Lambda1 = 1.5406f;
        st.r.pattern[0].Cthm = 0.91f;
        st.r.phase[0].Phase_Name = "anglesite";
        st.r.phase[0].Jbt = 2;
        st.r.phase[0].Jvi = 11;
        st.r.phase_pattern[0][0].Jtyp = 0;
    }
    // Entry i: reflection (i+1 0 0) at slot i with its position and FWHM.
    void add(float position, float fwhm, float value, float sigma) {
        const int i = static_cast<int>(entries.size());
        auto& a = job->arrays;
        Reflection_At(a.IREFS, i, 0) = *Encode_Reflection_Code(i + 1, 0, 0, 1, 1);
        Reflection_At(a.MLT, i, 0) = 2 * (i + 1);
        REFS_at(a.REFS, i, Refs_Position, 0) = position;
        REFS_at(a.REFS, i, Refs_Fwhm, 0) = fwhm;
        REFS_at(a.REFS, i, Refs_D, 0) = 4.0f / static_cast<float>(i + 1);
        entries.push_back({i, value, sigma});
    }
    Lines file(const std::string& name) const {
        Lines out;
        std::istringstream in(dir.read(name));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    std::string listing() {
        core::unit_close(Listing_Unit);
        return dir.read("job.out");
    }
};

TEST(Regroup_Reflections, IntensityFileSumsEachClusterOnItsLastEntry) {
    Regroup_Job g;
    // FWHM 0.1 everywhere, so W = 0.2 and condition a (cw = 1) joins
    // neighbours closer than 0.1: groups {1, 2}, {3, 4, 5} and {6}.
    g.add(10.00f, 0.1f, 10.0f, 1.0f);
    g.add(10.05f, 0.1f, 20.0f, 2.0f);
    g.add(20.00f, 0.1f, 30.0f, 3.0f);
    g.add(20.08f, 0.1f, 40.0f, 4.0f);
    g.add(20.15f, 0.1f, 50.0f, 5.0f);
    g.add(30.00f, 0.1f, 0.0005f, 0.0001f);
    Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
    // Closing sums: 10 + 20 = 30 with sqrt(1 + 4); 30 + 40 + 50 = 120 with
    // sqrt(9 + 16 + 25) = sqrt(50); the weak singleton gets sigma 1.0.
    const std::string obs = " -> Obs = j LP F^2" + std::string(22, ' ');
    test::expect_lines(
        g.file("job1_cltr.int"),
        {"! Phase No:   1 anglesite                       Overlapped reflections re-grouped " + obs,
         "(3i4,2f16.5,i4,3f14.4)                  ",
         "  1.54060   0   2    0.0000",
         "    0.9100    0.0000",
         "   1   0   0        -1.00000         1.00000   1        0.0000        0.0000       10.0000",
         "   2   0   0        30.00000         2.23607   1        0.0000        0.0000       10.0500",
         "   3   0   0        -1.00000         3.00000   1        0.0000        0.0000       20.0000",
         "   4   0   0        -1.00000         4.00000   1        0.0000        0.0000       20.0800",
         "   5   0   0       120.00000         7.07107   1        0.0000        0.0000       20.1500",
         "   6   0   0         0.00050         1.00000   1        0.0000        0.0000       30.0000"});
    EXPECT_FLOAT_EQ(g.entries[4].Value, 120.0f);
    EXPECT_NEAR(g.entries[4].Sigma, std::sqrt(50.0f), 1e-5);
    const std::string l = g.listing();
    EXPECT_NE(l.find(" ==> conditions (\"a\" or \"b\") to group peaks in codfiln.int:"), std::string::npos);
    EXPECT_NE(l.find("   a) twth(i+1)-twth(i) < (fwhm(i)+fwhm(i+1))*cw/2  cw =  1.00"), std::string::npos);
    EXPECT_NE(l.find("  ci =  0.20"), std::string::npos);
}

TEST(Regroup_Reflections, TimeOfFlightFileListsGroupsFromTheTopWithConditionB) {
    Regroup_Job g;
    auto& st = g.job->state;
    st.r.pattern[0].Uni = 1;
    st.r.phase_pattern[0][0].Jtyp = -1;
    st.r.phase_pattern[0][0].Rmub = 0.5f;  // cw 0.5: condition a below d = 0.05
    // {1, 2} by condition b (d = 0.08 < W/2 = 0.1 and 10 < 0.2 * 100);
    // {3, 4, 5} by condition a.
    g.add(10.00f, 0.1f, 100.0f, 1.0f);
    g.add(10.08f, 0.1f, 10.0f, 1.0f);
    g.add(20.00f, 0.1f, 30.0f, 1.0f);
    g.add(20.04f, 0.1f, 40.0f, 1.0f);
    g.add(20.08f, 0.1f, 50.0f, 1.0f);
    Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
    const Lines lines = g.file("job1_cltr.int");
    ASSERT_EQ(lines.size(), 3u + 5u);
    EXPECT_EQ(lines[1], "(3i4,2f16.5,i4,4f14.4)                  ");
    // 2ThetaBank 0: sin(0) with 0 and -2.
    EXPECT_EQ(lines[2], "  0.00000   0  -2");
    const int order[5] = {4, 3, 5, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::stoi(lines[3 + static_cast<std::size_t>(i)].substr(0, 4)), order[i]);
    EXPECT_NE(lines[5].find("       120.00000"), std::string::npos);  // entry 5
    EXPECT_NE(lines[7].find("       110.00000"), std::string::npos);  // entry 2
}

// The bank value of a time-of-flight file is sin(theta) of the bank, which
// the intensity-file reader takes back as its Sin(Theta_BANK): from the
// bank angle (150 degrees: sin 75 = 0.965926), not from the global slot,
// which holds 2 sin(theta) after the control file.
TEST(Regroup_Reflections, TimeOfFlightFileSavesTheSineOfTheBankAngle) {
    Regroup_Job g;
    auto& st = g.job->state;
    st.r.pattern[0].Uni = 1;
    st.r.pattern[0].Bank_2Theta = 150.0f;
    st.r.pattern_params[0].Glb_Value[pattern_slot::Bank_2Theta - 1] = 1.9318517f;
    st.r.phase_pattern[0][0].Jtyp = -1;
    g.add(10.00f, 0.1f, 100.0f, 1.0f);
    Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
    const Lines lines = g.file("job1_cltr.int");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  0.96593   0  -2");
}

TEST(Regroup_Reflections, ClusterFileWritesEveryEntryAndTheTemplate) {
    for (const int jvi : {12, -12}) {
        SCOPED_TRACE(jvi);
        Regroup_Job g;
        auto& st = g.job->state;
        st.r.phase[0].Jvi = jvi;
        st.kept.header.Title = "anglesite test  ";
        symmetry::Set_SpaceGroup("P m -3 m", st.kept.structure[0].Group);
        crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell);
        g.add(10.00f, 0.1f, 10.0f, 1.0f);
        g.add(10.05f, 0.1f, 20.0f, 2.0f);
        g.add(20.00f, 0.1f, 30.0f, 3.0f);
        Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
        // Groups {1, 2} (value 30, number 1) and {3} (value 30, number 2);
        // the last group is written too.
        const Lines pow = g.file("job.pow");
        if (jvi == 12)
            test::expect_lines(pow, {"   1   0   0         30.0000  2  2    1      10.000    4.00000",
                                     "   2   0   0         30.0000  4  2    1      10.050    2.00000",
                                     "   3   0   0         30.0000  6  1    2      20.000    1.33333"});
        else
            test::expect_lines(pow, {"   1   0   0         30.0000  2  2    1      10.000    4.00000     0.10000",
                                     "   2   0   0         30.0000  4  2    0      10.050    2.00000     0.10000",
                                     "   3   0   0         30.0000  6  1    1      20.000    1.33333     0.10000"});
        const Lines cdr = g.file("job.cdr");
        ASSERT_GE(cdr.size(), 8u);
        EXPECT_EQ(cdr[0], " Template of CDR-file generated by Kestrel: anglesite test");
        EXPECT_EQ(cdr[2], "  4.0000  4.0000  4.0000   90.00   90.00   90.00");
        EXPECT_EQ(cdr[4], "-1");  // P, centric at the origin
        // P m -3 m: 24 operators once the inversion is factored out.
        EXPECT_EQ(cdr.size(), 6u + 24u + 1u + 3u + 1u);
        EXPECT_EQ(cdr[6].size(), 50u);
        EXPECT_EQ(cdr.back(), "&CONTROL  IPOW=1, RVMIN=1 /");
    }
}

TEST(Regroup_Reflections, UnopenableFilesAreReportedAndReplacedFilesWarned) {
    {
        Regroup_Job g;
        engine_session().files.Control_Code = "no_such_dir/job";
        g.add(10.0f, 0.1f, 10.0f, 1.0f);
        Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
        bool told = false;
        for (const auto& l : g.messages.lines) told = told || l.find("no_such_dir/job1_cltr.int") != std::string::npos;
        EXPECT_TRUE(told);
        // The grouping itself is still made.
        EXPECT_FLOAT_EQ(g.entries[0].Value, 10.0f);
        g.job->state.r.phase[0].Jvi = 12;
        g.messages.lines.clear();
        Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
        int errors = 0;
        for (const auto& l : g.messages.lines) errors += l.find("Error opening file: no_such_dir/job.") != std::string::npos;
        EXPECT_EQ(errors, 2);
    }
    {
        Regroup_Job g;
        auto& st = g.job->state;
        st.r.run.Nph = 2;
        st.r.phase[0].Jvi = 12;
        st.r.phase[1].Jvi = 12;
        g.add(10.0f, 0.1f, 10.0f, 1.0f);
        Group_Overlapped_Reflections(*g.job, g.entries, 1, 1);
        EXPECT_TRUE(g.messages.lines.empty());
        Group_Overlapped_Reflections(*g.job, g.entries, 2, 1);
        ASSERT_EQ(g.messages.lines.size(), 1u);
        EXPECT_NE(g.messages.lines[0].find("files of phase 1 in pattern 1 are replaced by those of phase 2"),
                  std::string::npos);
    }
}

// The final outputs' form takes the phase's first-wavelength reflections of
// the last reflection pass: Iobs over the scale (j LP F^2), or |F| for
// Jvi -11; values at least 1e-4 and sigmas at least 2e-4.
TEST(Regroup_Reflections, FinalOutputFormTakesTheReflectionPass) {
    for (const int jvi : {11, -11}) {
        SCOPED_TRACE(jvi);
        Regroup_Job g;
        auto& st = g.job->state;
        st.r.phase[0].Jvi = jvi;
        st.r.phase_params[0].ref().Par_Value[0][phase_slot::Scale - 1] = 2.0f;
        g.add(10.0f, 0.1f, 0.0f, 0.0f);
        g.add(20.0f, 0.1f, 0.0f, 0.0f);
        g.add(30.0f, 0.1f, 0.0f, 0.0f);
        auto& pass = st.r.final_records.Reflections;
        pass.resize(3);
        for (int i = 0; i < 3; ++i) {
            pass[static_cast<std::size_t>(i)].Slot = i + 1;
            pass[static_cast<std::size_t>(i)].Iobs = 20.0f * static_cast<float>(i + 1);
            pass[static_cast<std::size_t>(i)].Sigma_I = 4.0f;
            pass[static_cast<std::size_t>(i)].Fobs = 3.0f;
            pass[static_cast<std::size_t>(i)].Sigma_F = 0.0f;
        }
        pass[1].Wave = 2;  // a second-wavelength entry is not listed
        pass[2].Iobs = 0.0f;
        pass[2].Fobs = 0.0f;
        Group_Overlapped_Reflections(*g.job, 1, 1);
        const Lines lines = g.file("job1_cltr.int");
        const std::size_t first = jvi == 11 ? 4 : 3;  // the X-ray line 4 for 11 only
        ASSERT_EQ(lines.size(), first + 2);
        if (jvi == 11) {
            // 20/2 with 4/2; 0/2 kept at 1e-4 with 4/2 (not a small sigma).
            EXPECT_EQ(lines[first].substr(12, 32), "        10.00000         2.00000");
            EXPECT_EQ(lines[first + 1].substr(12, 32), "         0.00010         2.00000");
        } else {
            // |F| 3 with its sigma kept at 2e-4; 0 kept at 1e-4, whose
            // sigma below 0.001 is written as 1.
            EXPECT_EQ(lines[first].substr(12, 32), "         3.00000         0.00020");
            EXPECT_EQ(lines[first + 1].substr(12, 32), "         0.00010         1.00000");
        }
    }
}

// A time-of-flight phase (Jtyp -1) and a cluster file (Jvi 12) take the
// observed squared structure factor, FF/dH, with the sigma of the intensity
// over M S CORR; the cluster file times the multiplicity. Hand values:
// FF 25 over dH 1.25 is 20; sigma 6 over M S CORR = 3 x 2 x 0.5 is 2; the
// multiplicity 2 makes the cluster value 40. (Iobs/S would be 50.)
TEST(Regroup_Reflections, FinalOutputFormTakesSquaredFactorsForTimeOfFlightAndClusters) {
    for (const bool tof : {true, false}) {
        SCOPED_TRACE(tof ? "time of flight, Jvi 11" : "Jvi 12");
        Regroup_Job g;
        auto& st = g.job->state;
        auto& a = g.job->arrays;
        if (tof) {
            st.r.pattern[0].Uni = 1;
            st.r.phase_pattern[0][0].Jtyp = -1;
        } else {
            st.r.phase[0].Jvi = 12;
            symmetry::Set_SpaceGroup("P m -3 m", st.kept.structure[0].Group);
            crystal::Build_Crystal_Cell({4.0f, 4.0f, 4.0f}, {90.0f, 90.0f, 90.0f}, st.kept.structure[0].Cell);
        }
        st.r.phase_params[0].ref().Par_Value[0][phase_slot::Scale - 1] = 2.0f;
        // Two reflections far apart, each a group of its own.
        auto& pass = st.r.final_records.Reflections;
        pass.resize(2);
        for (int i = 0; i < 2; ++i) {
            g.add(10.0f + 10.0f * static_cast<float>(i), 0.1f, 0.0f, 0.0f);
            Reflection_At(a.FF, i, 0) = 25.0f;
            Reflection_At(a.CORR, i, 0) = 0.5f;
            REFS_at(a.REFS, i, Refs_Intensity, 0) = 3.0f;
            auto& r = pass[static_cast<std::size_t>(i)];
            r.Slot = i + 1;
            r.Mult = 2;
            r.dH = 1.25f;
            r.Iobs = 100.0f;
            r.Sigma_I = 6.0f;
            r.Fobs = 3.0f;
        }
        Group_Overlapped_Reflections(*g.job, 1, 1);
        if (tof) {
            const Lines lines = g.file("job1_cltr.int");
            ASSERT_EQ(lines.size(), 5u);
            for (std::size_t l : {3u, 4u}) EXPECT_EQ(lines[l].substr(12, 32), "        20.00000         2.00000");
        } else {
            const Lines pow = g.file("job.pow");
            ASSERT_EQ(pow.size(), 2u);
            for (const std::string& l : pow) EXPECT_EQ(l.substr(12, 16), "         40.0000");
        }
    }
}

}  // namespace
}  // namespace kestrel::engine
