// SPDX-License-Identifier: GPL-3.0-or-later
// Whole jobs on flipping ratios of polarised neutrons: a Jbt 10 phase
// (CaFeO3 in P n m a, iron an "MPOL" atom) whose intensity file holds
// ratios, made by tools/engine/refine_sim/flipping_sim.py from the cctbx
// nuclear structure factor, the Fe3+ <j0>, <j2> form factor evaluated by
// numpy and the beam polarisations, with q^2 0, 1 and between, with and
// without extinction. The observed ratios are the simulator's, so the
// calculated ratio of each reflection must equal its observed one:
// - through a refinement cycle (Cry 1), where RFlip is then 0;
// - through the annealing cost (Cry 3), whose initial configuration (the
//   truth) then costs 0;
// - through a simulation (Cry 4), which must give the same ratios.
// Without magnetic scattering (iron a plain nuclear atom) every ratio is 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

struct Flip_Case {
    const char* name;
    const char* pcr;
    const char* data;
};
const Flip_Case Cases[] = {
    {"no magnetic atom, P 0.94", "cafeo3_flip_nuclear.pcr", "cafeo3_flip_nuclear.int"},
    {"MPOL, P 0.94", "cafeo3_flip.pcr", "cafeo3_flip_p94.int"},
    {"MPOL, P 1 (edge case)", "cafeo3_flip.pcr", "cafeo3_flip_p100.int"},
    {"MPOL, P+ 0.94, P- 0.90", "cafeo3_flip.pcr", "cafeo3_flip_p94_90.int"},
    {"MPOL, extinction, P 0.94", "cafeo3_flip_ext.pcr", "cafeo3_flip_ext_p94.int"},
    {"MPOL, extinction, P 1", "cafeo3_flip_ext.pcr", "cafeo3_flip_ext_p100.int"},
};

// The job line of the fixtures: Nre 0, Cry 1.
const std::string Global_Line = "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   1   0   0   0   0";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::unique_ptr<Engine_Job> run_flip_job(const Scratch_Dir& dir, const std::string& pcr, const std::string& data,
                                         const Stop_Capture& cap) {
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", pcr);
    dir.write("data.int", data);
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    try {
        Run_Pcr_Job(*job, 0);
    } catch (const Stopped&) {
        std::string said;
        for (const auto& l : cap.lines) said += l + "\n";
        ADD_FAILURE() << "the job stopped:\n" << said;
        return nullptr;
    }
    return job;
}

// The simulator's ratio of each reflection of an intensity file.
std::map<std::array<int, 3>, double> file_ratios(const std::string& text) {
    std::map<std::array<int, 3>, double> out;
    std::istringstream in(text);
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream l(line);
        int h, k, m;
        double r;
        if (l >> h >> k >> m >> r) out[{h, k, m}] = r;
    }
    return out;
}

// The value after the last "=" of the line that begins with key.
double value_after(const std::string& text, const std::string& key) {
    const std::size_t at = text.find("\n" + key);
    if (at == std::string::npos) return NAN;
    const std::size_t end = text.find('\n', at + 1);
    const std::size_t eq = text.rfind('=', end);
    return std::stod(text.substr(eq + 1, end - eq - 1));
}

// Each calculated ratio (FF of the phase's slots, top of the arrays) against
// the simulator's, matched by indices; every reflection of the file found.
void expect_ratios(const Engine_Job& job, const std::map<std::array<int, 3>, double>& want, const char* name) {
    const auto& a = job.arrays;
    const int count = job.state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_EQ(count, static_cast<int>(want.size())) << name;
    int magnetic = 0;
    for (int i = 0; i < count; ++i) {
        const int slot0 = job.dims.MaxREFLX - 1 - i;
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, slot0, 0));
        const auto w = want.find({c.h, c.k, c.l});
        ASSERT_NE(w, want.end()) << name << " " << c.h << c.k << c.l;
        // The file holds six decimals; the engine works in single precision.
        EXPECT_NEAR(Reflection_At(a.FF, slot0, 0), w->second, 1e-6 + 2e-6 * w->second)
            << name << " (" << c.h << " " << c.k << " " << c.l << ")";
        magnetic += std::abs(w->second - 1.0) > 1e-3;
    }
    // The magnetic cases hold ratios far from 1, the nuclear one none.
    if (std::string(name).find("MPOL") != std::string::npos) EXPECT_GT(magnetic, 20) << name;
    else EXPECT_EQ(magnetic, 0) << name;
}

TEST(RefineFlippingRatios, CycleGivesTheIndependentRatiosAndRFlipZero) {
    for (const Flip_Case& t : Cases) {
        Scratch_Dir dir;
        Stop_Capture cap;
        const std::string data = refine_fixture(t.data);
        auto job = run_flip_job(dir, refine_fixture(t.pcr), data, cap);
        ASSERT_TRUE(job) << t.name;
        EXPECT_EQ(job->state.r.intensities.Data[0][0].Itypdata, 2) << t.name;
        expect_ratios(*job, file_ratios(data), t.name);
        const std::string out = dir.read("job.out");
        const double rflip = value_after(out, " =>    RFlip-factor ");
        EXPECT_LT(rflip, 1e-3) << t.name;
        EXPECT_LT(job->state.r.intensities.Data[0][0].Chi2_Intens, 1e-3) << t.name;
    }
}

// The scale factor refined from 1.10 on the noise-free ratios of the MPOL
// case: the cycles, with the kernel's derivative of each ratio by the scale,
// come back to the simulator's 1.25, with and without extinction.
TEST(RefineFlippingRatios, ScaleFactorRefinesBackToTheSimulators) {
    for (const Flip_Case& t : {Cases[1], Cases[4]}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        std::string pcr = refine_fixture(t.pcr);
        pcr = replaced(pcr, "  1  0.01  1.00", " 10  0.01  1.00");
        pcr = replaced(pcr, "   0    !Number of refined parameters", "   1    !Number of refined parameters");
        pcr = replaced(pcr, "     1.250000  0.000000  0.000000  0.000000  0.000000  0.000000    1\n       0.00",
                       "     1.100000  0.000000  0.000000  0.000000  0.000000  0.000000    1\n      11.00");
        auto job = run_flip_job(dir, pcr, refine_fixture(t.data), cap);
        ASSERT_TRUE(job) << t.name;
        EXPECT_NEAR(job->state.r.phase_params[0].get().Par_Value[0][0], 1.25, 1e-4) << t.name;
        EXPECT_LT(job->state.r.intensities.Data[0][0].Chi2_Intens, 1e-3) << t.name;
    }
}

// The annealing cost of the configuration of the control file (InitConf 1:
// the truth) over the ratios: 100 sum |R_obs - R_calc| / sum R_obs.
TEST(RefineFlippingRatios, AnnealingCostOfTheTruthIsZero) {
    for (const Flip_Case& t : Cases) {
        Scratch_Dir dir;
        Stop_Capture cap;
        std::string pcr = refine_fixture(t.pcr);
        pcr = replaced(pcr, Global_Line, "   1   0   1   0   0   0   0   0   0   0   0   0   0   1   3   0   0   0   0");
        pcr = replaced(pcr, "   0    !Number of refined parameters", "   1    !Number of refined parameters");
        // Ca x annealed over a narrow range about its value.
        pcr = replaced(pcr, "   0.007000   0.250000   0.993700   0.55000   0.500000   0   0\n                     0.00",
                       "   0.007000   0.250000   0.993700   0.55000   0.500000   0   0\n                    11.00");
        pcr += "! Limits for selected parameters (+ steps & BoundCond for SA):\n"
               "   1      0.0069      0.0071      0.0001   0  X_Ca\n"
               "!  T_ini    Anneal   Accept  NumTemps NumThCyc InitConf  Seed_Random\n"
               "  1.00000   0.9000  0.00100        1        1        1        20270101\n"
               "! NCyclM   Nsolu Num_Ref Nscalef  NAlgor\n"
               "       2       1       0       0       0\n"
               "! ISwap     Var-Real/Imag\n"
               "       0       0\n";
        auto job = run_flip_job(dir, pcr, refine_fixture(t.data), cap);
        ASSERT_TRUE(job) << t.name;
        EXPECT_FALSE(job->state.r.anneal_search.Error) << t.name << job->state.r.anneal_search.Error_Message;
        const std::string out = dir.read("job.out");
        EXPECT_NE(out.find("<R-factor(Flip)>"), std::string::npos) << t.name;
        const std::string key = " => Initial configuration cost: ";
        const std::size_t at = out.find(key);
        ASSERT_NE(at, std::string::npos) << t.name;
        EXPECT_LT(std::stod(out.substr(at + key.size(), 12)), 0.01) << t.name << out.substr(at, 80);
        EXPECT_LT(job->state.r.anneal_search.Solution_Costs[0], 0.05f) << t.name;
    }
}

// A simulation (Cry 4) from the control file's settings line: the wavelength,
// flipping ratios, the two polarisations and no orientation matrix (q^2 = 1
// for every reflection). The simulated ratio of a reflection is the one the
// simulator gives at q^2 = 1: the rows of the file whose q^2 is 1.
TEST(RefineFlippingRatios, SimulationGivesTheIndependentRatios) {
    for (const Flip_Case& t : Cases) {
        Scratch_Dir dir;
        Stop_Capture cap;
        const std::string data = refine_fixture(t.data);
        std::istringstream head(data);
        std::string line;
        for (int i = 0; i < 4; ++i) std::getline(head, line);
        std::istringstream h(line);
        double lambda, pp, pm;
        int itypd, ipow;
        ASSERT_TRUE(h >> lambda >> itypd >> ipow >> pp >> pm) << line;
        std::string pcr = refine_fixture(t.pcr);
        pcr = replaced(pcr, Global_Line, "   1   0   1   0   0   0   0   0   0   0   0   0   0   0   4   0   0   0   0");
        // 2theta up to the file's d_min (0.9 A at 1 A).
        pcr = replaced(pcr, "  1  0.01  1.00  1.00  1.00  1.00", "  1  0.01  1.00  1.00  1.00  1.00  0.0 0.0 67.6 0.0 0.0");
        char settings[128];
        std::snprintf(settings, sizeof settings, "! Lambda itypd ipow Polarp Polarm UB_mat\n  1.0000   2   0  %.4f  %.4f  0\n",
                      pp, pm);
        pcr += settings;
        auto job = run_flip_job(dir, pcr, data, cap);
        ASSERT_TRUE(job) << t.name;
        ASSERT_EQ(job->state.r.run.Cry, 4);
        // The rows at q^2 = 1.
        std::map<std::array<int, 3>, double> want;
        {
            std::istringstream in(data);
            for (int i = 0; i < 4; ++i) std::getline(in, line);
            while (std::getline(in, line)) {
                std::istringstream l(line);
                int a, b, c, cod;
                double r, s, q2;
                if (l >> a >> b >> c >> r >> s >> cod >> q2 && q2 == 1.0) want[{a, b, c}] = r;
            }
        }
        ASSERT_GT(want.size(), 20u) << t.name;
        const auto& arr = job->arrays;
        const int count = job->state.r.reflections.Phase_Reflection_Count[0][0];
        std::size_t matched = 0;
        for (int i = 0; i < count; ++i) {
            const int slot0 = job->dims.MaxREFLX - 1 - i;
            const Reflection_Code c = Decode_Reflection_Code(Reflection_At(arr.IREFS, slot0, 0));
            // The generated list holds one of each pair of Friedel mates.
            auto w = want.find({c.h, c.k, c.l});
            if (w == want.end()) w = want.find({-c.h, -c.k, -c.l});
            if (w == want.end()) continue;
            ++matched;
            EXPECT_NEAR(Reflection_At(arr.FF, slot0, 0), w->second, 1e-6 + 2e-6 * w->second)
                << t.name << " (" << c.h << " " << c.k << " " << c.l << ")";
            EXPECT_FLOAT_EQ(Reflection_At(arr.FOBS, slot0, 0), Reflection_At(arr.FF, slot0, 0)) << t.name;
        }
        EXPECT_EQ(matched, want.size()) << t.name;
    }
}

// The spin-density grid of a refinement on flipping ratios with Fou 4
// (job_dens.pgrid: a 152-byte header, then n1 n2 n3 reals, i fastest). The
// grid sizes follow from a spacing of 0.2 A raised to powers of two: a =
// 5.4423 A gives 27 points, 32; b = 7.6401 A 38, 64; c = 5.3796 A 27, 32
// (the largest indices up to sin(theta)/lambda = 1, 10, 15 and 10, need no
// more). The density of the MPOL iron peaks at the four iron sites of
// P n m a (0 0 1/2, 1/2 0 0, 0 1/2 1/2, 1/2 1/2 0), which hold one value;
// without a magnetic atom the grid is zero.
TEST(RefineFlippingRatios, FouFourWritesTheSpinDensityPeakedAtTheIronSites) {
    const std::string Output_Line = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0   0";
    const std::string Fou_Four = "   0   0   0   0   0   0   0   0   0   0   0   0   0   0   4   0   0";
    for (const Flip_Case& t : {Cases[0], Cases[1]}) {
        Scratch_Dir dir;
        Stop_Capture cap;
        const std::string pcr = replaced(refine_fixture(t.pcr), Output_Line, Fou_Four);
        auto job = run_flip_job(dir, pcr, refine_fixture(t.data), cap);
        ASSERT_TRUE(job) << t.name;
        const std::string grid = dir.read("job_dens.pgrid");
        ASSERT_GE(grid.size(), 152u) << t.name << ": no spin-density grid";
        auto i32 = [&](std::size_t at) {
            std::int32_t v;
            std::memcpy(&v, grid.data() + at, 4);
            return v;
        };
        ASSERT_EQ(i32(112), 32) << t.name;
        ASSERT_EQ(i32(116), 64) << t.name;
        ASSERT_EQ(i32(120), 32) << t.name;
        const std::size_t n = 32u * 64u * 32u;
        ASSERT_EQ(grid.size(), 152u + 4u * n) << t.name;
        std::vector<float> rho(n);
        std::memcpy(rho.data(), grid.data() + 152, 4 * n);
        auto at = [&](int i, int j, int k) { return rho[static_cast<std::size_t>(i + 32 * (j + 64 * k))]; };
        float top = 0.0f, largest = 0.0f;
        for (float v : rho) {
            top = std::max(top, v);
            largest = std::max(largest, std::abs(v));
        }
        if (std::string(t.name).find("MPOL") == std::string::npos) {
            EXPECT_EQ(largest, 0.0f) << t.name;
            continue;
        }
        ASSERT_GT(top, 0.0f) << t.name;
        const float iron[4] = {at(0, 0, 16), at(16, 0, 0), at(0, 32, 16), at(16, 32, 0)};
        for (float v : iron) EXPECT_NEAR(v, top, 1e-4f * top) << t.name;
    }
}

}  // namespace
}  // namespace kestrel::engine
