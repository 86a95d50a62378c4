// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection listings of integrated-intensity data at the end of a run
// (the agreement factors in mode 1): the Revavuz reflection lines with their
// moduli and sigmas computed by hand, the sorted profile list, the
// bad-reflection file, groups of any size, flipping-ratio lines with their
// own indices, and an observed value of zero.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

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

// Four single-crystal observations, scale 2. sigma(|F|) = sigma(F^2) / (2 |F|)
// on the scale of |F|calc: |F|obs = t |F|calc with t = sqrt(F / G), and
// sigma(|F|obs) = max(0.001 |F|obs, |F|obs sigma / (2 F)):
//   (1 0 0) F 100 s 5 FF 40 CORR 1:   G 80, dev 4;  |F|c sqrt 40 = 6.324555,
//           |F|o sqrt(100/80 * 40) = 7.071068, sigma 7.071068 * 5 / 200 = 0.176777
//   (0 2 0) F 50 s 5 FF 20 CORR 0.5:  G 20, dev 6;  |F|c 4.472136, |F|o 7.071068,
//           sigma 7.071068 * 5 / 100 = 0.353553
//   (0 0 1) F 30 s 3 FF 15 CORR 1:    G 30, dev 0;  |F|c = |F|o = 3.872983,
//           sigma 3.872983 * 3 / 60 = 0.193649
//   (0 1 1) F 0 s 2 FF 5 CORR 1:      G 10, dev -5; |F|c 2.236068, |F|o 0; at F below
//           its sigma the modulus is taken at the sigma: sqrt(2 / 20) * 2.236068 * 2 / 4 = 0.5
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
                       {"   1   0   0      6.324555      0.000000      7.071068      0.176777      0.100000",
                        "   0   2   0      4.472136      0.000000      7.071068      0.353553      0.200000",
                        "   0   0   1      3.872983      0.000000      3.872983      0.193649      0.050000",
                        "   0   1   1      2.236068      0.000000      0.000000      0.500000      0.150000"});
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
        // G = 2 (4 + 21) = 50: t = 1, |F|obs = |F|calc; each member's
        // relative sigma is the group's, 1 / (2 * 50): 0.02 and 0.045826.
        test::expect_lines(j.file("job.fou"),
                           {"   0   1   0      2.000000      0.000000      2.000000      0.020000      0.100000",
                            "   0   0   1      4.582576      0.000000      4.582576      0.045826      0.100000"});
    }
}

// Equivalent single-crystal observations (scale 2, a correction of their
// own each) written as Revavuz lines and merged at the end of the run, as
// the merging layout does: the moduli and their sigmas, the merged moduli
// and R-internal against cctbx, the merged sigmas against the merging rule
// on cctbx's sigmas (tools/engine/merge_reference.py, its "fou_" sections).
TEST(IntensityListings, MergedRevavuzLinesAgreeWithCctbx) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "intensities" / "merge_reference.txt");
    ASSERT_TRUE(in);
    struct Obs {
        int h, k, l;
        float F, sigma, ff, corr, s;
        double Fo, sFo;
    };
    struct Merged {
        double M, sigma;
    };
    std::vector<Obs> obs;
    std::map<std::array<int, 3>, Merged> merged;
    double scale = 0.0, r_int = -1.0;
    for (std::string line, key; std::getline(in, line);) {
        std::istringstream s(line);
        if (!(s >> key)) continue;
        int n = 0;
        if (key == "scale") {
            s >> scale;
        } else if (key == "fou_observations" && s >> n) {
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream t(line);
                Obs o{};
                std::string bar;
                t >> o.h >> o.k >> o.l >> o.F >> o.sigma >> o.ff >> o.corr >> o.s >> bar >> o.Fo >> o.sFo;
                ASSERT_EQ(bar, "|") << line;
                obs.push_back(o);
            }
        } else if (key == "fou_merged" && s >> n) {
            for (int i = 0; i < n && std::getline(in, line); ++i) {
                std::istringstream t(line);
                std::array<int, 3> h{};
                Merged m{};
                std::string bar;
                t >> h[0] >> h[1] >> h[2] >> m.M >> bar >> m.sigma;
                ASSERT_EQ(bar, "|") << line;
                merged[h] = m;
            }
        } else if (key == "fou_r_int") {
            s >> r_int;
        }
    }
    ASSERT_EQ(obs.size(), 18u);
    ASSERT_EQ(merged.size(), 7u);
    ASSERT_GT(r_int, 0.0);

    // The moduli and sigmas of the Revavuz lines, before any merging.
    {
        Listing_Job j(24);
        j.pattern().Fou = -5;
        j.par(1) = static_cast<float>(scale);
        for (const Obs& o : obs) j.add(o.h, o.k, o.l, o.F, o.sigma, o.ff, o.corr, o.s);
        j.write_listings();
        const auto fou = j.file("job.fou");
        ASSERT_EQ(fou.size(), obs.size());
        for (std::size_t i = 0; i < obs.size(); ++i) {
            SCOPED_TRACE(fou[i]);
            // (3I4,5F14.6): h k l |F|calc phase |F|obs sigma(|F|obs) s
            EXPECT_NEAR(std::stod(fou[i].substr(40, 14)), obs[i].Fo, 2e-6 + 1e-6 * obs[i].Fo);
            EXPECT_NEAR(std::stod(fou[i].substr(54, 14)), obs[i].sFo, 2e-6 + 1e-5 * obs[i].sFo);
        }
    }
    // The run's merging of them: the data-reduction listing's unique lines.
    Listing_Job j(24);
    // Read and written, as the run's final outputs open it: the merging
    // reads the lines back.
    core::unit_close(Fourier_Unit);
    ASSERT_EQ(core::unit_open(Fourier_Unit, "job.fou", core::Open_Status::Replace, core::Open_Action::Read_Write), 0);
    j.pattern().Fou = 5;
    j.pattern().Job = 1;  // neutrons: Friedel pairs equivalent, as cctbx's non-anomalous merge
    symmetry::Set_SpaceGroup("P 2 2 2", j.job->state.kept.structure[0].Group);
    j.par(1) = static_cast<float>(scale);
    for (const Obs& o : obs) j.add(o.h, o.k, o.l, o.F, o.sigma, o.ff, o.corr, o.s);
    j.write_listings();
    const auto mrg = j.file("job.mrg");
    std::size_t at = 0;
    while (at < mrg.size() && mrg[at] != "  FINAL LIST OF UNIQUE REFLECTIONS") ++at;
    ASSERT_LT(at + 3, mrg.size());
    std::size_t seen = 0;
    double listed_r_int = -1.0;
    for (std::size_t i = at + 1; i < mrg.size(); ++i) {
        const std::string& line = mrg[i];
        const std::string r_label = " => R-internal for equivalent reflections (%): ";
        if (line.rfind(r_label, 0) == 0) listed_r_int = std::stod(line.substr(r_label.size()));
        if (line.size() < 40 || line.substr(0, 12).find_first_not_of(" -0123456789") != std::string::npos) continue;
        // (3I4,5F14.8): h k l <|F|obs> sigma |F|calc phase s
        const std::array<int, 3> h{std::abs(std::stoi(line.substr(0, 4))), std::abs(std::stoi(line.substr(4, 4))),
                                   std::abs(std::stoi(line.substr(8, 4)))};
        SCOPED_TRACE(line);
        ASSERT_TRUE(merged.count(h));
        ++seen;
        EXPECT_NEAR(std::stod(line.substr(12, 14)), merged[h].M, 1e-5 * merged[h].M);
        EXPECT_NEAR(std::stod(line.substr(26, 14)), merged[h].sigma, 1e-5 * merged[h].sigma);
    }
    std::string listing;
    for (const std::string& line : mrg) listing += line + "\n";
    EXPECT_EQ(seen, merged.size()) << listing;
    // Printed with two decimals (F6.2).
    EXPECT_NEAR(listed_r_int, 100.0 * r_int, 0.006);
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
