// SPDX-License-Identifier: GPL-3.0-or-later
// An X-ray pattern with the Cu K-alpha doublet, as a laboratory
// diffractometer records it, refined through a whole job. The fixture
// (tests/data/refine/silicon_xray*, made by tools/engine/refine_sim/
// refine_sim.py xray) is silicon with every reflection at K-alpha1 and
// K-alpha2, the second weighted by the ratio 0.5 of the control file (not
// refined); cctbx F^2 with the International Tables' X-ray form factors and
// Sasaki f', f''; the X-ray Lorentz-polarisation factor behind a
// monochromator, (1 + Cthm cos^2 2theta)/(2 sin^2 theta cos theta), Cthm 0.8.
// - Each K-alpha2 reflection's integrated intensity is the ratio times its
//   K-alpha1 twin's, times the ratio of the Lorentz-polarisation factors at
//   their own angles (worked here from d and the two wavelengths).
// - Noise-free data refine back to the truth (3e-5 relative, the zero 1e-6
//   degrees), noisy data within 3 sigma of the truth and 0.1 sigma of
//   scipy's least squares on the simulator's model, with the ratio in the
//   listing.
// - The same pattern fitted by profile matching (a phase of fixed scale
//   without atoms, its reflections generated, their intensities extracted
//   from the pattern cycle by cycle) gives the truth of the zero, the
//   background, the widths and the cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "refine_fixture.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// The X-ray Lorentz-polarisation factor of a Bragg-Brentano pattern behind a
// monochromator of cos^2(2theta_M) = cthm, at the Bragg angle of d.
double lp_factor(double lambda, double d, double cthm) {
    const double s = lambda / (2.0 * d), c = std::sqrt(1.0 - s * s), c2t = 1.0 - 2.0 * s * s;
    return (1.0 + cthm * c2t * c2t) / (2.0 * s * s * c);
}

TEST(RefineXrayDoublet, SecondWavelengthCarriesTheRatioOfTheIntensity) {
    Scratch_Dir dir;
    Stop_Capture cap;
    auto job = run_refine_job(dir, "silicon_xray_truth.pcr", "silicon_xray_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    const auto& a = job->arrays;
    const auto& pc = job->state.r.pattern[0];
    ASSERT_NEAR(pc.Lambda_Weight[1], 0.5f, 1e-7);
    // The integrated intensity of an entry: its peak shape has unit area,
    // so it is Scale x REFS(intensity factor) x F^2 x CORR.
    std::map<std::tuple<int, int, int>, double> first, second;
    std::map<std::tuple<int, int, int>, double> d_of;
    const int n = job->state.r.reflections.Phase_Reflection_Count[0][0];
    ASSERT_GT(n, 10);
    for (int i = 0; i < n; ++i) {
        const Reflection_Code c = Decode_Reflection_Code(Reflection_At(a.IREFS, i, 0));
        const double I = static_cast<double>(REFS_at(a.REFS, i, Refs_Intensity, 0)) * Reflection_At(a.FF, i, 0) *
                         Reflection_At(a.CORR, i, 0);
        const auto key = std::make_tuple(c.h, c.k, c.l);
        (c.wavelength == 2 ? second : first)[key] = I;
        d_of[key] = REFS_at(a.REFS, i, Refs_D, 0);
    }
    int pairs = 0;
    for (const auto& [key, i1] : first) {
        if (!second.count(key) || i1 < 1e-3) continue;  // (2 2 2) and (2 4 4) are absent
        const double d = d_of[key];
        const double expected = 0.5 * lp_factor(1.54439, d, 0.8) / lp_factor(1.54056, d, 0.8);
        EXPECT_NEAR(second[key] / i1, expected, 2e-5 * expected)
            << std::get<0>(key) << " " << std::get<1>(key) << " " << std::get<2>(key);
        ++pairs;
    }
    EXPECT_GE(pairs, 9);
}

TEST(RefineXrayDoublet, NoiseFreePatternGivesTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("silicon_xray");
    auto job = run_refine_job(dir, "silicon_xray.pcr", "silicon_xray_clean.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    // The zero point in degrees: to 2e-6, a quarter of the spacing of
    // single-precision 2theta above 64 degrees (7.6e-6), where the
    // abscissae of the data file are held (it comes out 1.05e-6 off).
    expect_noise_free_truth(*job, ref, 2e-6);
}

TEST(RefineXrayDoublet, NoisyPatternAgreesWithTheTruthAndWithScipy) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("silicon_xray");
    auto job = run_refine_job(dir, "silicon_xray.pcr", "silicon_xray.dat");
    ASSERT_EQ(job->state.r.cycle.Abort, 0);
    expect_scipy_agreement(*job, ref);
    const std::string out = dir.read("job.out");
    EXPECT_NE(out.find(" => Wavelengths:  1.54056 1.54439"), std::string::npos);
    EXPECT_NE(out.find(" => Alpha2/Alpha1 ratio:   0.5000"), std::string::npos);
}

// The control file of the pattern as a profile-matching job: the phase's
// atom, scale code and structure removed (Jbt 2, reflections generated,
// Irf 0), the other parameters numbered as before.
std::string profile_matching_control() {
    std::string t = refine_fixture("silicon_xray.pcr");
    const std::pair<const char*, const char*> edits[] = {
        {"  11    !Number of refined parameters", "   9    !Number of refined parameters"},
        {"   1   0   0 0.0 0.0 1.0   0   0   0   0   0        0.00   0   5   0",
         "   0   0   0 0.0 0.0 1.0   2   0   0   0   0        0.00   0   5   0"},
        {"Si     SI     0.125000   0.125000   0.125000   0.70000  0.04166667   0   0   0    0\n"
         "                0.00     0.00     0.00   111.00     0.00\n",
         ""},
        {"      61.00     0.00     0.00", "       0.00     0.00     0.00"},
        {"      71.00    81.00    91.00", "      61.00    71.00    81.00"},
        {"     101.00   101.00   101.00", "      91.00    91.00    91.00"}};
    for (const auto& [from, to] : edits) {
        const std::size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, std::string(from).size(), to);
    }
    return t;
}

TEST(RefineXrayDoublet, ProfileMatchingOfGeneratedReflectionsGivesTheTruth) {
    Scratch_Dir dir;
    Stop_Capture cap;
    const Refine_Reference ref = read_refine_reference("silicon_xray");
    engine_session().files.Control_Code = "job";
    engine_session().files.Data_Codes[0] = "data";
    dir.write("job.pcr", profile_matching_control());
    dir.write("data.dat", refine_fixture("silicon_xray_clean.dat"));
    dir.write("kestrel.dim", "MaxPOINT = 6000 !\nMaxREFLX = 2000 !\nMaxPARAM = 40 !\nMaxOVERL = 400 !\n");
    auto job = std::make_unique<Engine_Job>();
    job->Calculation_Threads = 2;
    Run_Pcr_Job(*job, 0);
    std::string screen;
    for (const std::string& l : cap.lines) screen += l + "\n";
    ASSERT_EQ(job->state.r.cycle.Abort, 0) << screen;
    EXPECT_EQ(job->state.r.run.Refined_Parameter_Count, 9);
    // Every parameter but the scale and the atom's B: the zero to 1e-5
    // degrees, the cell and the widths to 3e-5 of their values (1e-5
    // absolute), the background coefficients to 1e-3 (their sigmas on the
    // noisy pattern are 0.2 to 0.4).
    int compared = 0;
    for (const auto& p : ref.p) {
        if (p.name == "Scale" || p.name == "Si.B") continue;
        const bool background = p.where.rfind("pattern-slot-", 0) == 0 && p.where != "pattern-slot-1";
        const double tol = p.where == "pattern-slot-1" ? 1e-5 : background ? 1e-3 : 3e-5 * std::abs(p.truth) + 1e-5;
        EXPECT_NEAR(refine_value_at(*job, p.where), p.truth, tol) << p.name;
        ++compared;
    }
    EXPECT_EQ(compared, 9);
    EXPECT_LT(job->state.r.cycle.Chi2, 1e-3);
}

}  // namespace
}  // namespace kestrel::engine
