// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection listings of integrated-intensity data at the end of a run
// (the agreement factors in mode 1): the Revavuz reflection lines with their
// moduli and sigmas computed by hand, the sorted profile list, the
// bad-reflection file, groups of any size, flipping-ratio lines with their
// own indices, and an observed value of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/arrays.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job_files.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/session.hpp"
#include "kestrel/engine/state.hpp"

namespace kestrel::engine {
namespace {

namespace core = kestrel::core;

struct Listing_Job {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    int max_r;
    std::unique_ptr<Engine_Job> job;
    int count = 0;

    explicit Listing_Job(int reflections = 12) : max_r(reflections), job(test::small_job(1, 30, reflections, 6, 4)) {
        engine_session().files.Control_Code = "job";
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.r.run.Nph = 1;
        pp().Irf = 4;
        pp().Contribution = 1;
        pp().Rmua = 1.0f;
        pp().Rmub = 0.0f;
        par(1) = 2.0f;
        st.kept.header.Title = "listing test";
        core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Summary_Unit, "job.sum", core::Open_Status::Replace, core::Open_Action::Write);
        core::unit_open(Fourier_Unit, "job.fou", core::Open_Status::Replace, core::Open_Action::Write);
    }
    Phase_Pattern& pp() { return job->state.r.phase_pattern[0][0]; }
    Pattern_Control& pattern() { return job->state.r.pattern[0]; }
    Intensity_Phase_Data& data() { return job->state.r.intensities.Data[0][0]; }
    float& par(int slot) { return job->state.r.phase_params[0].ref().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    // Adds the next reflection of the file with its calculated values.
    int add(int h, int k, int l, float fobs, float sigma, float ff, float corr, float s, int icod = 1) {
        auto& a = job->arrays;
        const int r0 = max_r - 1 - count++;
        Reflection_At(a.IREFS, r0, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
        Reflection_At(a.FOBS, r0, 0) = fobs;
        Reflection_At(a.SIGM, r0, 0) = sigma;
        Reflection_At(a.ICOD, r0, 0) = icod;
        Reflection_At(a.FF, r0, 0) = ff;
        Reflection_At(a.CORR, r0, 0) = corr;
        REFS_at(a.REFS, r0, 3, 0) = s;
        job->state.r.reflections.Phase_Reflection_Count[0][0] = count;
        return r0 + 1;
    }
    void set(Engine_Array<float>& arr, int r, float v) { Reflection_At(arr, r - 1, 0) = v; }
    std::vector<std::string> file(const std::string& name) {
        core::close_all_units();
        std::istringstream in(dir.read(name));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            out.push_back(line);
        }
        return out;
    }
    void write_listings() { Write_Intensity_Agreement(*job, 1, 1, 1, 1); }
};

// Four single-crystal observations, scale 2 (sigma(|F|) = max(0.001 |F|obs,
// tau / (g CORR)), tau = sigma / (2 sqrt(F G)), t = sqrt(F / G)):
//   (1 0 0) F 100 s 5 FF 40 CORR 1:   G 80, dev 4;  |F|c sqrt 40 = 6.324555,
//           |F|o sqrt(100/80 * 40) = 7.071068, tau = 5 / (2 sqrt 8000) / 2 = 0.013975
//   (0 2 0) F 50 s 5 FF 20 CORR 0.5:  G 20, dev 6;  |F|c 4.472136, |F|o 7.071068,
//           tau = 5 / (2 sqrt 1000) / 1 = 0.079057
//   (0 0 1) F 30 s 3 FF 15 CORR 1:    G 30, dev 0;  |F|c = |F|o = 3.872983,
//           tau = 3 / (2 * 30) / 2 = 0.025
//   (0 1 1) F 0 s 2 FF 5 CORR 1:      G 10, dev -5; |F|c 2.236068, |F|o 0; at F below
//           its sigma the modulus is taken at the sigma: tau = 2 / (2 sqrt(2 * 10)) / 2 = 0.111803
TEST(IntensityListings, SingleCrystalRevavuzProfileAndBadReflections) {
    Listing_Job j;
    j.pattern().Fou = -5;  // the merging layout, without the merging
    j.pattern().Prf = 1;
    j.job->state.r.intensities.Max_Dev_Ratio = 6.0f;  // bad beyond 3.6
    j.add(1, 0, 0, 100.0f, 5.0f, 40.0f, 1.0f, 0.10f);
    j.add(0, 2, 0, 50.0f, 5.0f, 20.0f, 0.5f, 0.20f);
    j.add(0, 0, 1, 30.0f, 3.0f, 15.0f, 1.0f, 0.05f);
    j.add(0, 1, 1, 0.0f, 2.0f, 5.0f, 1.0f, 0.15f);
    j.write_listings();
    test::expect_lines(j.file("job.fou"),
                       {"   1   0   0      6.324555      0.000000      7.071068      0.013975      0.100000",
                        "   0   2   0      4.472136      0.000000      7.071068      0.079057      0.200000",
                        "   0   0   1      3.872983      0.000000      3.872983      0.025000      0.050000",
                        "   0   1   1      2.236068      0.000000      0.000000      0.111803      0.150000"});
    test::expect_lines(j.file("job_bad_refl.hkl"),
                       {"  LIST OF REFLECTIONS WITH DELTA/SIGMA > 0.60*max(DELTA/SIGMA)",
                        "  ------------------------------------------------------------", "  => PCR-file:job.pcr",
                        "  => F2cal= scale*Corr*F2", "   h   k   l ivk   cod      F2obs         F2cal       Dif/sig",
                        "   1   0   0   0     1     100.0000      80.0000        4.0000",
                        "   0   2   0   0     1      50.0000      20.0000        6.0000",
                        "   0   1   1   0     1       0.0000      10.0000       -5.0000"});
    std::vector<std::string> prf;
    for (const auto& e : std::filesystem::directory_iterator(j.dir.path()))
        if (e.path().extension() == ".prf") prf = j.file(e.path().filename().string());
    // By sin(theta)/lambda.
    test::expect_lines(prf, {"listing test",
                             " Sinthet/lamb       Gobs        Gcal      Sigma     DIF/Sigma  h   k   l   iv"
                             "        Additional information",
                             "     0.05000       30.00       30.00        3.00        0.00   0   0   1    0",
                             "     0.10000      100.00       80.00        5.00        4.00   1   0   0    0",
                             "     0.15000        0.00       10.00        2.00       -5.00   0   1   1    0",
                             "     0.20000       50.00       20.00        5.00        6.00   0   2   0    0"});
    const auto out = j.file("job.out");
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out[0], " => F2cal= scale*Corr*F2");
    // h k l ivk cod F2obs F2cal F2cal(mag) Dif/sig y
    EXPECT_EQ(out[2].substr(0, 88),
              "   1   0   0   0     1     100.0000      80.0000        0.0000        4.0000     1.00000");
}

TEST(IntensityListings, GroupsOfAnySizeAndMembersWithoutACalculation) {
    // A twinned-crystal group of 300 members and the reflection that carries
    // its value: every member with a calculation has its Revavuz line.
    {
        Listing_Job j(320);
        j.pattern().Fou = -5;
        j.pp().Intensity_Data_Kind = 1;
        for (int i = 0; i < 300; ++i) j.add(1 + i % 5, i / 5 % 7, i / 35, -1.0f, 1.0f, 1.0f, 1.0f, 0.1f);
        j.add(6, 0, 0, 602.0f, 10.0f, 1.0f, 1.0f, 0.1f);
        j.write_listings();
        const auto fou = j.file("job.fou");
        ASSERT_EQ(fou.size(), 301u);
        // t = sqrt(602 / 602) = 1: |F|obs = |F|calc = 1.
        EXPECT_EQ(fou.back().substr(0, 40), "   6   0   0      1.000000      0.000000");
    }
    // A member without a calculation adds no line and leaves the others as they are.
    {
        Listing_Job j;
        j.pattern().Fou = -5;
        j.pp().Intensity_Data_Kind = 1;
        j.add(1, 0, 0, -1.0f, 1.0f, 9.0f, 1.0f, 0.1f, 0);
        j.add(0, 1, 0, -1.0f, 1.0f, 4.0f, 1.0f, 0.1f);
        j.add(0, 0, 1, 50.0f, 1.0f, 21.0f, 1.0f, 0.1f);
        j.write_listings();
        // G = 2 (4 + 21) = 50: t = 1, |F|obs = |F|calc; tau = 1 / (2 * 50) / 2 = 0.005.
        test::expect_lines(j.file("job.fou"),
                           {"   0   1   0      2.000000      0.000000      2.000000      0.005000      0.100000",
                            "   0   0   1      4.582576      0.000000      4.582576      0.005000      0.100000"});
    }
}

TEST(IntensityListings, FlippingRatioLinesCarryTheirOwnIndices) {
    Listing_Job j;
    j.pattern().Fou = 1;
    j.data().Itypdata = 2;
    const int r1 = j.add(1, 1, 0, 1.2f, 0.01f, 1.15f, 1.0f, 0.1f);
    const int r2 = j.add(2, 0, 0, 0.9f, 0.01f, 0.92f, 1.0f, 0.2f);
    auto& a = j.job->arrays;
    // A = 3, B = 4: |F| = 5; the phase pi/2 rad = 90 degrees.
    j.set(a.ASFA, r1, 3.0f), j.set(a.BSFA, r1, 4.0f), j.set(a.FHASEN, r1, 1.5707963f);
    j.set(a.ASFA, r2, 0.6f), j.set(a.BSFA, r2, 0.8f), j.set(a.FHASEN, r2, 0.0f);
    j.write_listings();
    test::expect_lines(j.file("job.fou"), {" Phase no.:   1",
                                           "    1    1    0    5.0000   90.0000    5.0000    0.0000",
                                           "    2    0    0    1.0000    0.0000    1.0000    0.0000"});
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

// The half-wavelength codes are a point array: reflection slots above the
// pattern's points carry none, in the cycle's calculation and in the
// agreement factors alike (they read past the array before).
TEST(IntensityHalfWavelengthCodes, SlotsBeyondThePointsCarryNone) {
    test::Scratch_Dir dir;
    test::Message_Capture cap;
    constexpr int MaxR = 40, Points = 8;
    auto job = test::small_job(1, Points, MaxR, 2, 4);
    Allocate_Dynamic_Arrays(*job);
    auto& st = job->state;
    st.r.run.Nph = 1;
    auto& pp = st.r.phase_pattern[0][0];
    pp.Irf = 4;
    pp.Contribution = 1;
    pp.Rmua = 1.0f;
    auto& par = st.r.phase_params[0].ref().Par_Value[0];
    par[0] = 1.0f;
    par[34] = 0.2f;  // the lambda/2 fraction: harmonics wanted where a code says so
    for (int j = 0; j < 3; ++j) par[static_cast<std::size_t>(5 + j)] = 0.04f;
    auto& a = job->arrays;
    for (int i = 0; i < 10; ++i) {
        const int r0 = MaxR - 1 - i;
        Reflection_At(a.IREFS, r0, 0) = *Encode_Reflection_Code(1 + i, 0, 0, 0, 1);
        Reflection_At(a.FOBS, r0, 0) = 10.0f;
        Reflection_At(a.SIGM, r0, 0) = 1.0f;
        Reflection_At(a.ICOD, r0, 0) = 1;
    }
    st.r.reflections.Phase_Reflection_Count[0][0] = 10;
    Intensity_Kernels ks;
    ks.Jbt0 = [](Engine_Job&, const Strf_Call&, Strf_Scratch&, std::span<float>) { return 5.0f; };
    Normal_Equations ne;
    ne.reset(0);
    Calc_Integrated_Intensities(*job, 1, ne, ks);
    // No harmonic: every calculated value is the scale times 5.
    EXPECT_NEAR(ne.Chi2, 10 * 25.0, 1e-3);
    const Intensity_Agreement f = Write_Intensity_Agreement(*job, 1, 1, 2, 1);
    EXPECT_EQ(f.Observations, 10);
}

}  // namespace
}  // namespace kestrel::engine
