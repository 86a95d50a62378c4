// SPDX-License-Identifier: GPL-3.0-or-later
// The single-crystal simulation of magnetic phases with kernels of the
// test's own: the nuclear and magnetic values of the fundamentals and
// satellites of a crystal-and-magnetic phase (whatever the reflection's
// code), and the first cycle's magnetic-domain file with every domain's
// and chirality partner's contribution, its continuation line and the
// zeros of reflections without a domain sum, and the lines the cycle's
// kernel writes for its domain sums (layouts written by hand).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {
namespace {

constexpr int Domain_Unit = 30;

// Nuclear kernel: N = 100 / (1 + h^2 + k^2 + l^2) of the real indices.
// Magnetic kernel: 10 i for domain i (matrix element (1,1) = i; 10 without
// a domain), 4 i for its chirality partner.
struct Sim_Job {
    static constexpr int MaxR = 8;
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    std::unique_ptr<Engine_Job> job = test::small_job(1, 30, MaxR, 2, 4);
    Intensity_Kernels ks;
    int count = 0;

    Sim_Job() {
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.r.run.Nph = 1;
        st.r.run.Cry = 4;
        auto& pp = st.r.phase_pattern[0][0];
        pp.Irf = 4;
        pp.Contribution = 1;
        st.r.intensities.Data[0][0].Lambda = 0.84f;
        st.r.cycle.Current_Cycle = 1;
        auto& b = st.r.phase_params[0].ref();
        b.Par_Value[0][0] = 1.0f;
        for (int j = 0; j < 3; ++j) b.Par_Value[0][static_cast<std::size_t>(5 + j)] = 0.04f;
        st.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
        ks.Jbt0 = [](Engine_Job&, const Strf_Call& c, Strf_Scratch&, std::span<float>) {
            return 100.0f / (1.0f + c.Hkl[0] * c.Hkl[0] + c.Hkl[1] * c.Hkl[1] + c.Hkl[2] * c.Hkl[2]);
        };
        ks.Mag_Symop = [](Engine_Job&, const Strf_Call&, const Magnetic_Options& o, Strf_Scratch&,
                          std::span<float>) {
            const float i = o.Domain_Matrix ? static_cast<float>((*o.Domain_Matrix)(0, 0)) : 1.0f;
            return (o.Chirality_Flag ? 4.0f : 10.0f) * i;
        };
        // The magnetic part of every slot starts at a mark.
        for (int r = 1; r <= MaxR; ++r) bk(r) = -7.0f;
    }
    int add(int h, int k, int l, int icod, int vector) {
        auto& a = job->arrays;
        const int r = MaxR - count++;
        Reflection_At(a.IREFS, r - 1, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
        Reflection_At(a.FOBS, r - 1, 0) = 100.0f;
        Reflection_At(a.SIGM, r - 1, 0) = 1.0f;
        Reflection_At(a.ICOD, r - 1, 0) = icod;
        Reflection_At(a.IHKL, r - 1, 0) = vector;
        job->state.r.reflections.Phase_Reflection_Count[0][0] = count;
        return r;
    }
    float& bk(int r) { return Reflection_At(job->arrays.BK, job->dims.MaxPOINT - MaxR + r - 1, 0); }
    float ff(int r) { return Reflection_At(job->arrays.FF, r - 1, 0); }
    void domains(int n, bool chirality, const std::vector<std::array<float, 2>>& pop) {
        Magnetic_Domain_Record d;
        d.Domain_Count = n;
        d.Chirality_Domains = chirality;
        d.Domain.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            d.Domain[static_cast<std::size_t>(i)][0].Value = pop[static_cast<std::size_t>(i)][0];
            d.Domain[static_cast<std::size_t>(i)][1].Value = pop[static_cast<std::size_t>(i)][1];
            core::Mat3<int> m{};
            m(0, 0) = i + 1;
            d.Domain_Rotation.push_back(m);
        }
        job->state.kept.domain_records = {d};
        job->state.kept.phase[0].Domain_Record_Index = 1;
    }
    void open_domain_file() {
        core::unit_open(Domain_Unit, "sim_mdom.hkl", core::Open_Status::Replace, core::Open_Action::Write);
    }
    std::vector<std::string> domain_file() {
        core::unit_close(Domain_Unit);
        std::vector<std::string> out;
        std::string line;
        for (char c : dir.read("sim_mdom.hkl")) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        if (!line.empty()) out.push_back(line);
        return out;
    }
};

TEST(SxtalSimulation, FundamentalsAndSatellitesOfCrystalAndMagneticPhases) {
    struct Case {
        const char* what;
        int jbt, magmat, nvk;
        int icod, vector;
        float ff;  // FF of the reflection (1 1 0) + vector
        float bk;  // the magnetic part kept (-7: left alone)
    };
    // N(1 1 0) = 100/3; a satellite (1.5 1 0) has M = 10 only.
    const float N = 100.0f / 3.0f;
    const Case cases[] = {
        {"Jbt 10 fundamental without its code: nuclear value", 10, 0, 1, 0, 0, N, -7.0f},
        {"Jbt -10 fundamental with its code", -10, 0, 1, 1, 0, N, -7.0f},
        {"Jbt 10 commensurate fundamental: nuclear + magnetic", 10, 1, 0, 0, 0, N + 10.0f, 10.0f},
        {"Jbt 10 fundamental with propagation vectors: nuclear only", 10, 1, 1, 0, 0, N, -7.0f},
        {"Jbt 10 satellite: magnetic only", 10, 1, 1, 0, 1, 10.0f, 10.0f},
        {"Jbt 1: magnetic only", 1, 1, 1, 1, 1, 10.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sim_Job j;
        auto& pc = j.job->state.r.phase[0];
        pc.Jbt = c.jbt;
        pc.MagMat = c.magmat;
        pc.Nvk = c.nvk;
        const int r = j.add(1, 1, 0, c.icod, c.vector);
        Simulate_Sxtal_Intensities(*j.job, 1, j.ks);
        EXPECT_FLOAT_EQ(j.ff(r), c.ff);
        EXPECT_FLOAT_EQ(j.bk(r), c.bk);
        EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.CORR, r - 1, 0), 1.0f);
    }
}

TEST(SxtalSimulation, MagneticDomainFileOfTheFirstCycle) {
    Sim_Job j;
    auto& pc = j.job->state.r.phase[0];
    pc.Jbt = 10;
    pc.MagMat = 1;
    pc.Nvk = 1;
    j.job->state.r.pattern[0].Hkl = 10;
    // Two domains with chirality partners: K = 10, 20; K' = 4, 8.
    j.domains(2, true, {{0.5f, 0.1f}, {0.3f, 0.1f}});
    const int sat = j.add(1, 0, 0, 1, 1);
    const int fund = j.add(2, 0, 0, 1, 0);
    j.open_domain_file();
    Simulate_Sxtal_Intensities(*j.job, 1, j.ks);
    // M = 0.5 * 10 + 0.1 * 4 + 0.3 * 20 + 0.1 * 8 = 12.2.
    EXPECT_FLOAT_EQ(j.ff(sat), 12.2f);
    EXPECT_FLOAT_EQ(j.ff(fund), 20.0f);  // 100 / (1 + 4), no magnetic part (Nvk 1)
    // (3F7.2,48F10.4): H, M, K1 K2, K'1 K'2; the fundamental lists zeros.
    test::expect_lines(j.domain_file(),
                       {"   1.50   0.00   0.00   12.2000   10.0000   20.0000    4.0000    8.0000",
                        "   2.00   0.00   0.00    0.0000    0.0000    0.0000    0.0000    0.0000"});

    // A later cycle, or a pattern that does not ask for the file, writes nothing.
    for (const auto& [cycle, hkl] : {std::pair{2, 10}, std::pair{1, 0}}) {
        j.job->state.r.cycle.Current_Cycle = cycle;
        j.job->state.r.pattern[0].Hkl = hkl;
        j.open_domain_file();
        Simulate_Sxtal_Intensities(*j.job, 1, j.ks);
        EXPECT_TRUE(j.domain_file().empty()) << cycle << " " << hkl;
    }
}

TEST(SxtalSimulation, TwentyFourChiralDomainsContinueOnANewLine) {
    Sim_Job j;
    j.job->state.r.phase[0].Jbt = 1;
    j.job->state.r.pattern[0].Hkl = 10;
    std::vector<std::array<float, 2>> pop(24, {0.02f, 0.01f});
    j.domains(24, true, pop);
    const int r = j.add(0, 1, 0, 1, 0);
    j.open_domain_file();
    Simulate_Sxtal_Intensities(*j.job, 1, j.ks);
    // M = sum_i (0.02 * 10 i + 0.01 * 4 i) = 0.24 * 300 = 72.
    EXPECT_NEAR(j.ff(r), 72.0f, 1e-3);
    const auto lines = j.domain_file();
    ASSERT_EQ(lines.size(), 2u);
    // H and 48 values (M, K1..K24, K'1..K'23) on the first line; the 49th,
    // K'24 = 96, starts the layout again: F7.2.
    EXPECT_EQ(lines[0].size(), 3u * 7u + 48u * 10u);
    EXPECT_EQ(lines[0].substr(0, 31), "   0.00   1.00   0.00   72.0000");
    EXPECT_EQ(lines[0].substr(31, 10), "   10.0000");   // K1
    EXPECT_EQ(lines[0].substr(261, 10), "  240.0000");  // K24
    EXPECT_EQ(lines[0].substr(271, 10), "    4.0000");  // K'1
    EXPECT_EQ(lines[0].substr(491, 10), "   92.0000");  // K'23
    EXPECT_EQ(lines[1], "  96.00");
}

TEST(DomainFile, TheCycleKernelListsItsDomainSums) {
    Sim_Job j;
    j.job->state.r.run.Cry = 0;
    auto& pc = j.job->state.r.phase[0];
    pc.Jbt = 10;
    pc.MagMat = 1;
    pc.Nvk = 0;
    j.job->state.r.pattern[0].Hkl = 10;
    j.domains(2, true, {{0.5f, 0.1f}, {0.3f, 0.1f}});
    const int sat = j.add(1, 0, 0, 1, 1);
    const int fund = j.add(2, 0, 0, 1, 0);
    auto value = [&](int r, float h) {
        Strf_Call c;
        c.Pattern = 1;
        c.Phase = 1;
        c.Reflection = r;
        c.Hkl = {h, 0.0f, 0.0f};
        c.S2 = 0.01f;
        Strf_Scratch s;
        return Calc_Intensity_Kernel(*j.job, j.ks, c, s, {});
    };
    for (int cycle : {1, 2}) {
        j.job->state.r.cycle.Current_Cycle = cycle;
        j.open_domain_file();
        // The satellite: the full sum, 0.5 * 10 + 0.1 * 4 + 0.3 * 20 + 0.1 * 8 = 12.2.
        EXPECT_FLOAT_EQ(value(sat, 1.5f), 12.2f);
        // The fundamental: N = 100 / 5 plus the reduced sum over the first
        // populations, 0.5 * 10 + 0.3 * 20 = 11; no chirality partners.
        EXPECT_FLOAT_EQ(value(fund, 2.0f), 31.0f);
        const auto lines = j.domain_file();
        if (cycle == 2) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        test::expect_lines(lines, {"   1.50   0.00   0.00   12.2000   10.0000   20.0000    4.0000    8.0000",
                                   "   2.00   0.00   0.00   11.0000   10.0000   20.0000    0.0000    0.0000"});
    }
}

}  // namespace
}  // namespace kestrel::engine
