// SPDX-License-Identifier: GPL-3.0-or-later
// Integrated-intensity data in the cycle: the extinction factors against the
// published forms computed with numpy, the observations of a pattern with
// their groups, weights, lambda/2 harmonics and domain fractions against hand
// values and central differences, the magnetic mixing of one reflection, and
// the agreement factors against numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine_checks.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/cycle/job_routines.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

std::ifstream reference() {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "intensities" / "reference.txt");
    EXPECT_TRUE(in) << "missing reference.txt";
    return in;
}

// Skips to the line starting with key and returns its stream.
std::istringstream section(std::ifstream& in, const std::string& key) {
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::istringstream(line.substr(key.size()));
    ADD_FAILURE() << "no section " << key;
    return std::istringstream();
}

TEST(IntensityExtinction, ModelsAgreeWithTheNumpyForms) {
    auto in = reference();
    auto head = section(in, "extinction");
    int n = 0;
    head >> n;
    ASSERT_GT(n, 0);
    std::string line;
    for (int c = 0; c < n && std::getline(in, line); ++c) {
        std::istringstream s(line);
        int model, jtyp;
        float F, s2, lam;
        std::array<float, 3> hkl{}, rf{};
        std::array<float, 6> par{};
        s >> model >> jtyp >> F >> hkl[0] >> hkl[1] >> hkl[2] >> s2 >> lam;
        for (auto& p : par) s >> p;
        for (auto& r : rf) s >> r;
        std::string bar;
        double y;
        std::array<double, 6> d{};
        s >> bar >> y;
        for (auto& v : d) s >> v;
        SCOPED_TRACE("case " + std::to_string(c + 1) + " model " + std::to_string(model));
        for (const float e : {1.0f, 2.0f}) {
            const Extinction_Result r = Extinction_Factor(model, jtyp, 0, e, F, hkl, s2, lam, par, rf);
            EXPECT_NEAR(r.Corr, e * y, 2e-5 * e * y);
            EXPECT_FALSE(r.Warning);
            // dy/dp F / y whatever e: the caller's CORR brings e in.
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(r.Deriv[static_cast<std::size_t>(j)], d[static_cast<std::size_t>(j)],
                            2e-4 * std::abs(d[static_cast<std::size_t>(j)]) + 1e-3)
                    << "slot " << 13 + j << " e " << e;
        }
    }
}

TEST(IntensityExtinction, EdgeCases) {
    const std::array<float, 6> par{0.3f, 0, 0, 0, 0, 0};
    const std::array<float, 3> rf{0.7f, 0, 0};
    // The origin: the multiplicity factor alone.
    auto r = Extinction_Factor(1, 0, 0, 2.0f, 800.0f, {0, 0, 0}, 0.0f, 1.0f, par, rf);
    EXPECT_FLOAT_EQ(r.Corr, 2.0f);
    EXPECT_FALSE(r.Has_Deriv);
    // Powder clusters: the reflection's own correction, e not applied.
    r = Extinction_Factor(1, 0, -2, 2.0f, 800.0f, {1, 0, 0}, 0.05f, 1.0f, par, rf);
    EXPECT_FLOAT_EQ(r.Corr, 0.7f);
    // sin(theta) > 1 under models 1, 2 and 4: e and the warning, no derivative.
    for (int model : {1, 2, 4}) {
        r = Extinction_Factor(model, 0, 0, 1.5f, 800.0f, {5, 0, 0}, 1.0f, 2.0f, {0.3f, 0.4f, 0.1f, 0, 0, 0}, rf);
        EXPECT_FLOAT_EQ(r.Corr, 1.5f) << model;
        EXPECT_TRUE(r.Warning) << model;
        EXPECT_FALSE(r.Has_Deriv) << model;
    }
    // A negative isotropic parameter is used as 1e-5 and reported for storing.
    r = Extinction_Factor(1, 0, 0, 1.0f, 800.0f, {1, 1, 0}, 0.05f, 1.0f, {-0.3f, 0, 0, 0, 0, 0}, rf);
    EXPECT_TRUE(r.Reset_Isotropic);
    EXPECT_GT(r.Corr, 0.99f);
    EXPECT_LT(r.Corr, 1.0f);
    // No model: e.
    EXPECT_FLOAT_EQ(Extinction_Factor(0, 0, 0, 3.0f, 800.0f, {1, 1, 0}, 0.05f, 1.0f, par, rf).Corr, 3.0f);
}

TEST(IntensityScaleSlots, TableOfScaleFactorSlots) {
    const int want[25] = {1, 1, 2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
    for (int n = 0; n <= 24; ++n) EXPECT_EQ(Scale_Factor_Slot(n), want[n]) << n;
}

// ---- A pattern of integrated intensities with a kernel of the test's own ------

// F^2 = 1000 / (1 + h^2 + k^2 + l^2) exp(-2 B s), dF^2/dB = -2 s F^2.
struct Toy_Kernel {
    float B = 0.4f;
    int number = 0;  // parameter number of B (0: fixed)
    static float value(const std::array<float, 3>& h, float B, float s) {
        return 1000.0f / (1.0f + h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) * std::exp(-2.0f * B * s);
    }
};

struct Int_Job {
    static constexpr int MaxR = 12;
    std::unique_ptr<Engine_Job> job = test::small_job(1, 30, MaxR, 6, 4);
    Toy_Kernel toy;
    Intensity_Kernels kernels;
    std::array<float, 6> metric{0.04f, 0.05f, 0.03f, 0.0f, 0.0f, 0.0f};
    int count = 0;

    Phase_Params_Block& block() { return job->state.r.phase_params[0].ref(); }
    float& par(int slot) { return block().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    void refine(int slot, int q) { block().Par_Number[0][static_cast<std::size_t>(slot - 1)] = q; }
    Intensity_Phase_Data& data() { return job->state.r.intensities.Data[0][0]; }
    Phase_Pattern& pp() { return job->state.r.phase_pattern[0][0]; }
    int slot_of(int i) const { return MaxR - i; }  // i-th reflection read (0-based) -> 1-based slot

    Int_Job() {
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        st.r.run.Nph = 1;
        pp().Irf = 4;
        pp().Contribution = 1;
        pp().Rmua = 1.0f;
        pp().Rmub = 0.0f;
        data().Lambda = 0.84f;
        for (int j = 0; j < 6; ++j) par(6 + j) = metric[static_cast<std::size_t>(j)];
        par(1) = 2.0f;
        kernels.Jbt0 = [this](Engine_Job&, const Strf_Call& c, Strf_Scratch&, std::span<float> d) {
            const std::array<float, 3> h{c.Hkl[0], c.Hkl[1], c.Hkl[2]};
            const float f = Toy_Kernel::value(h, toy.B, c.S2);
            if (toy.number > 0 && toy.number <= static_cast<int>(d.size()))
                d[static_cast<std::size_t>(toy.number - 1)] += -2.0f * c.S2 * f;
            return f;
        };
    }
    // Adds the next reflection of the file.
    int add(int h, int k, int l, float fobs, float sigma, int icod = 1, int iww = 0, int ivk = 0) {
        auto& a = job->arrays;
        const int r = slot_of(count++);
        Reflection_At(a.IREFS, r - 1, 0) = *Encode_Reflection_Code(h, k, l, 0, 1);
        Reflection_At(a.FOBS, r - 1, 0) = fobs;
        Reflection_At(a.SIGM, r - 1, 0) = sigma;
        Reflection_At(a.ICOD, r - 1, 0) = icod;
        Reflection_At(a.IWW, r - 1, 0) = iww;
        Reflection_At(a.IHKL, r - 1, 0) = ivk;
        job->state.r.reflections.Phase_Reflection_Count[0][0] = count;
        return r;
    }
    float s_of(const std::array<float, 3>& h) const {
        return 0.25f * (metric[0] * h[0] * h[0] + metric[1] * h[1] * h[1] + metric[2] * h[2] * h[2]);
    }
    Normal_Equations run(int np) {
        Normal_Equations ne;
        ne.reset(np);
        Calc_Integrated_Intensities(*job, 1, ne, kernels);
        return ne;
    }
    float ff(int r) { return Reflection_At(job->arrays.FF, r - 1, 0); }
    float corr(int r) { return Reflection_At(job->arrays.CORR, r - 1, 0); }
};

TEST(IntensityCycle, GroupMembersJoinTheReflectionThatCarriesTheValue) {
    test::Message_Capture cap;
    Int_Job j;
    j.pp().Intensity_Data_Kind = 1;
    j.refine(1, 1);  // the scale
    j.toy.number = 2;  // B
    const int r1 = j.add(1, 0, 0, -1.0f, 2.0f);
    const int r2 = j.add(0, 1, 0, -1.0f, 2.0f);
    const int r3 = j.add(1, 1, 0, 500.0f, 4.0f);
    // A lone reflection below the threshold contributes nothing.
    j.add(2, 0, 0, 3.0f, 10.0f);
    j.pp().Rmub = 0.5f;
    const Normal_Equations ne = j.run(2);
    // Hand values: the three calculated F^2 of the toy kernel, scale 2, no extinction.
    double sum = 0.0, dsum = 0.0;
    for (const std::array<float, 3>& h : {std::array<float, 3>{1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) {
        const double f = Toy_Kernel::value(h, 0.4f, j.s_of(h));
        sum += f;
        dsum += -2.0 * j.s_of(h) * f;
    }
    EXPECT_NEAR(j.ff(r1) + j.ff(r2) + j.ff(r3), sum, 1e-3 * sum);
    const double delta = 500.0 - 2.0 * sum, V = 16.0;
    EXPECT_NEAR(ne.VX[0], delta * sum / V, 1e-4 * std::abs(delta * sum / V));
    EXPECT_NEAR(ne.VX[1], delta * 2.0 * dsum / V, 1e-4 * std::abs(delta * 2.0 * dsum / V));
    EXPECT_NEAR(ne.RJAC[0], sum * sum / V, 1e-4 * sum * sum / V);
    EXPECT_NEAR(ne.RJAC[1], sum * 2.0 * dsum / V, 1e-4 * std::abs(sum * 2.0 * dsum / V));
    EXPECT_DOUBLE_EQ(ne.RJAC[2], 0.0);  // the lower triangle is not touched
    EXPECT_NEAR(ne.Chi2, delta * delta / V, 1e-4 * delta * delta / V);
}

TEST(IntensityCycle, WeightingSchemes) {
    struct Case {
        int iwg;
        float rmuc, chi2;
        std::array<float, 6> w;
        const char* what;
    };
    const Case cases[] = {
        {0, 0.0f, 0.0f, {}, "sigma^2"},
        {2, 0.0f, 0.0f, {}, "sigma^2 + 0.01 G^2"},
        {3, 0.0f, 0.0f, {0.02f, 0.5f, 2.0f, 3.0f, 4.0f, 0.25f}, "scheme 3 with exp(c u^2)"},
        {3, 0.0f, 0.0f, {0.0f, 0.0f, -3.0f, 0.0f, 0.0f, 0.5f}, "scheme 3 with 1 - exp(c u^2)"},
        {0, 1.0f, 2.0f, {}, "variances doubled by the chi-square"},
        // Before the first agreement the chi-square is 0: the variances are
        // left alone (scaled by 0 they became 1e-10, weights 1e10 times too
        // large), as they are for a chi-square of 0.1 or below.
        {0, 1.0f, 0.0f, {}, "no chi-square yet"},
        {0, 1.0f, 0.05f, {}, "a chi-square below 0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Int_Job j;
        j.refine(1, 1);
        const int r = j.add(1, 1, 1, 900.0f, 6.0f);
        const float u = 0.35f;
        REFS_at(j.job->arrays.REFS, r - 1, 3, 0) = u;
        j.job->state.r.pattern[0].Iwg = c.iwg;
        j.job->arrays.WGHT.data[0].Values = c.w;
        j.pp().Rmuc = c.rmuc;
        j.data().Chi2_Intens = c.chi2;
        const Normal_Equations ne = j.run(1);
        const double f = j.ff(r), I = 2.0 * f, F = 900.0, s2 = 36.0;
        double V = s2, Q = 1.0;
        if (c.iwg == 2) V = s2 + 0.01 * std::pow((2 * I + F) / 3, 2);
        if (c.iwg == 3) {
            const double P = c.w[5] * F + (1 - c.w[5]) * I;
            V = s2 + c.w[3] + c.w[4] * u + std::pow(c.w[0] * P, 2) + c.w[1] * P;
            Q = c.w[2] > 0 ? std::exp(c.w[2] * u * u) : 1 - std::exp(c.w[2] * u * u);
        }
        if (c.rmuc > 0.9f && c.chi2 > 0.1f) V *= c.chi2;
        EXPECT_NEAR(ne.RJAC[0], f * f * Q / V, 1e-4 * f * f * Q / V);
        EXPECT_NEAR(ne.VX[0], (F - I) * f * Q / V, 1e-3 * std::abs((F - I) * f * Q / V));
    }
}

TEST(IntensityCycle, LambdaHalfHarmonic) {
    for (const float f2 : {0.1f, 5.0e-5f}) {
        SCOPED_TRACE(f2);
        test::Message_Capture cap;
        Int_Job j;
        j.refine(1, 1);
        j.par(35) = f2;
        const int r = j.add(1, 0, 1, 700.0f, 5.0f, 1, 1);
        const Normal_Equations ne = j.run(1);
        const std::array<float, 3> h{1, 0, 1}, h2{2, 0, 2};
        const double f = Toy_Kernel::value(h, 0.4f, j.s_of(h));
        const double fh = f2 > 1e-4f ? Toy_Kernel::value(h2, 0.4f, j.s_of(h2)) : 0.0;
        // The scale's derivative: FF(r) + f2 FF(2h); the harmonic in the slot below the phase.
        const double D = f + f2 * fh;
        const double I = 2.0 * D;
        EXPECT_NEAR(j.ff(r), f, 1e-4 * f);
        if (f2 > 1e-4f) {
            EXPECT_NEAR(j.ff(Int_Job::MaxR - 1 - 1), fh, 1e-4 * fh);
        }
        EXPECT_NEAR(ne.VX[0], (700.0 - I) * D / 25.0, 1e-3 * std::abs((700.0 - I) * D / 25.0));
    }
}

TEST(IntensityCycle, NoRoomForHarmonicsIsReportedNotWrittenOutside) {
    test::Message_Capture cap;
    Int_Job j;
    j.refine(1, 1);
    j.par(35) = 0.2f;
    // Every slot taken by the phase: no scratch slot is left below it.
    for (int i = 0; i < Int_Job::MaxR; ++i) j.add(1, 0, i % 3, 100.0f + i, 5.0f, 1, 1);
    const Normal_Equations ne = j.run(1);
    EXPECT_TRUE(std::isfinite(ne.VX[0]));
    bool said = false;
    for (const auto& l : cap.lines) said = said || l.find("No room left for the lambda/2 harmonics") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST(IntensityCycle, DomainFractionsAddUpToOne) {
    Int_Job j;
    j.job->state.r.phase[0].N_Domains = 3;
    j.par(1) = 1.5f;  // the overall scale S
    j.par(Scale_Factor_Slot(2)) = 0.2f;
    j.par(Scale_Factor_Slot(3)) = 0.3f;
    j.refine(1, 1);
    j.refine(Scale_Factor_Slot(2), 2);
    j.refine(Scale_Factor_Slot(3), 3);
    const int r = j.add(2, 1, 0, 400.0f, 5.0f, 3);  // domain 3: fraction 0.5
    const Normal_Equations ne = j.run(3);
    const double f = j.ff(r), I = 1.5 * 0.5 * f, d = (400.0 - I) / 25.0;
    EXPECT_NEAR(ne.VX[0], d * 0.5 * f, 1e-4 * std::abs(d * 0.5 * f));
    EXPECT_NEAR(ne.VX[1], d * -1.5 * f, 1e-4 * std::abs(d * 1.5 * f));
    EXPECT_NEAR(ne.VX[2], d * -1.5 * f, 1e-4 * std::abs(d * 1.5 * f));
}

// The derivative of the calculated value with respect to the extinction
// parameter of a satellite of an EFF_MOMENT phase (multiplicity factor 2)
// matches the central difference of the calculated value.
TEST(IntensityCycle, ExtinctionDerivativeCarriesTheMultiplicityFactor) {
    auto value_and_derivative = [](float x, double& D) {
        test::Message_Capture cap;
        Int_Job j;
        auto& pc = j.job->state.r.phase[0];
        pc.Nvk = 2;
        pc.Nvk_Sign_Marker = "Y";
        pc.Eff_Moment = 1.0f;
        auto& vec = j.job->state.r.vectors[0];
        vec.Value = {{0.5f, 0.0f, 0.0f}, {-0.5f, 0.0f, 0.0f}};
        j.data().Ext = Ext_Shelx_Isotropic;
        j.par(13) = x;
        j.refine(13, 1);
        const int r = j.add(1, 1, 2, 300.0f, 5.0f, 1, 0, 1);
        const Normal_Equations ne = j.run(1);
        const double I = 2.0 * j.corr(r) * j.ff(r);
        D = ne.VX[0] * 25.0 / (300.0 - I);
        return I;
    };
    double D = 0.0, unused = 0.0;
    value_and_derivative(0.8f, D);
    const float h = 0.01f;
    const double numeric = (value_and_derivative(0.8f + h, unused) - value_and_derivative(0.8f - h, unused)) / (2 * h);
    EXPECT_NEAR(D, numeric, 2e-3 * std::abs(numeric));
}

TEST(IntensityCycle, SineAboveOneLeavesAWarningLine) {
    test::Message_Capture cap;
    Int_Job j;
    j.data().Ext = Ext_Shelx_Isotropic;
    j.par(13) = 0.1f;
    j.data().Lambda = 9.0f;  // sin(theta) = 9 sqrt(s) > 1
    const int r = j.add(3, 0, 0, 100.0f, 5.0f);
    j.run(0);
    EXPECT_FLOAT_EQ(j.corr(r), 1.0f);
    EXPECT_TRUE(j.job->state.r.intensities.Ext_Warning_Pending);
    ASSERT_FALSE(cap.lines.empty());
    EXPECT_NE(cap.lines.back().find("Extinction correction fixed to 1.0 for reflection:     3.00    0.00    0.00  Check cell parameters !!!"),
              std::string::npos)
        << cap.lines.back();
}

TEST(IntensityKernel, ChiralityAndDomainMixing) {
    // Magnetic kernel of the test: F+ = 10, F- = 4 (other chirality); a
    // domain i gives 10 i (and 4 i for its chirality partner).
    Int_Job j;
    auto& pc = j.job->state.r.phase[0];
    pc.Jbt = -1;
    int calls = 0;
    j.kernels.Mag_Symop = [&](Engine_Job&, const Strf_Call&, const Magnetic_Options& o, Strf_Scratch&,
                              std::span<float> d) {
        ++calls;
        const float base = o.Chirality_Flag ? 4.0f : 10.0f;
        const float i = o.Domain_Matrix ? static_cast<float>((*o.Domain_Matrix)(0, 0)) : 1.0f;
        if (!d.empty()) d[0] += base * i;  // a structure parameter's derivative
        return base * i;
    };
    const int r = j.add(1, 0, 0, 10.0f, 1.0f);
    Strf_Call call;
    call.Pattern = 1;
    call.Phase = 1;
    call.Reflection = r;
    call.Hkl = {1, 0, 0};
    call.S2 = 0.01f;
    Strf_Scratch scratch;
    // Chirality fraction 0.25 refined as parameter 2.
    j.job->state.r.profile[0].Chirality_Flag = true;
    j.par(39) = 0.25f;
    j.refine(39, 2);
    std::vector<float> d(3, 0.0f);
    EXPECT_FLOAT_EQ(Calc_Intensity_Kernel(*j.job, j.kernels, call, scratch, d), 0.75f * 10 + 0.25f * 4);
    EXPECT_FLOAT_EQ(d[1], 4.0f - 10.0f);
    EXPECT_FLOAT_EQ(d[0], 0.75f * 10 + 0.25f * 4);  // the mixed structure derivative
    // The magnetic part is kept for the agreement output.
    const int bk_row = j.job->dims.MaxPOINT - Int_Job::MaxR + r;
    EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.BK, bk_row - 1, 0), 8.5f);

    // Three domains, populations 0.5, 0.3, 0.2 (parameters 1..3 of the populations).
    j.job->state.r.profile[0].Chirality_Flag = false;
    Magnetic_Domain_Record dom;
    dom.Domain_Count = 3;
    dom.Domain.resize(3);
    const float pop[3] = {0.5f, 0.3f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        dom.Domain[static_cast<std::size_t>(i)][0].Value = pop[i];
        dom.Domain[static_cast<std::size_t>(i)][0].Number = static_cast<float>(i + 1);
        core::Mat3<int> m{};
        m(0, 0) = i + 1;
        dom.Domain_Rotation.push_back(m);
    }
    j.job->state.kept.domain_records = {dom};
    j.job->state.kept.phase[0].Domain_Record_Index = 1;
    std::vector<float> d2(4, 0.0f);
    const float v = Calc_Intensity_Kernel(*j.job, j.kernels, call, scratch, d2);
    EXPECT_FLOAT_EQ(v, 0.5f * 10 + 0.3f * 20 + 0.2f * 30);
    EXPECT_FLOAT_EQ(d2[0] - (0.5f * 10 + 0.3f * 20 + 0.2f * 30), 10.0f - 30.0f);  // structure part + population 1
    EXPECT_FLOAT_EQ(d2[1], 20.0f - 30.0f);
    EXPECT_FLOAT_EQ(d2[2], 0.0f);  // the last population is the dependent one
}

TEST(IntensityKernel, FundamentalOfAJbt10PhaseGetsItsMagneticPartByTheRules) {
    // Nuclear kernel 7, magnetic kernel 3: a fundamental reflection of a
    // nuclear-and-magnetic phase has 7 + 3 when the magnetic part is due, 7
    // otherwise (and then its magnetic slot keeps what it held).
    struct Case {
        int magmat, nvk, time_reversal;
        float value;
    };
    const Case cases[] = {
        {2, 0, 0, 10.0f},  // commensurate structure without propagation vectors
        {2, 1, 0, 7.0f},   // propagation vectors and no magnetic group: nuclear only
        {2, 1, 1, 10.0f},  // a magnetic group ("Mag" after the symbol)
        {0, 1, 1, 10.0f},
        {0, 0, 0, 7.0f},
    };
    for (const Case& c : cases) {
        Int_Job j;
        auto& pc = j.job->state.r.phase[0];
        pc.Jbt = 10;
        pc.MagMat = c.magmat;
        pc.Nvk = c.nvk;
        pc.Time_Reversal_Given = c.time_reversal;
        j.kernels.Jbt0 = [](Engine_Job&, const Strf_Call&, Strf_Scratch&, std::span<float>) { return 7.0f; };
        j.kernels.Mag_Symop = [](Engine_Job&, const Strf_Call&, const Magnetic_Options&, Strf_Scratch&,
                                 std::span<float>) { return 3.0f; };
        const int r = j.add(1, 1, 0, 10.0f, 1.0f);
        const int bk_row = j.job->dims.MaxPOINT - Int_Job::MaxR + r;
        Reflection_At(j.job->arrays.BK, bk_row - 1, 0) = -1.0f;
        Strf_Call call;
        call.Pattern = 1;
        call.Phase = 1;
        call.Reflection = r;
        call.Hkl = {1, 1, 0};
        call.S2 = 0.02f;
        Strf_Scratch scratch;
        std::vector<float> d(2, 0.0f);
        SCOPED_TRACE("MagMat " + std::to_string(c.magmat) + " Nvk " + std::to_string(c.nvk) + " Mag " +
                     std::to_string(c.time_reversal));
        EXPECT_FLOAT_EQ(Calc_Intensity_Kernel(*j.job, j.kernels, call, scratch, d), c.value);
        EXPECT_FLOAT_EQ(Reflection_At(j.job->arrays.BK, bk_row - 1, 0), c.value == 10.0f ? 3.0f : -1.0f);
    }
}

TEST(IntensityAgreement, FactorsAgreeWithNumpy) {
    auto in = reference();
    auto head = section(in, "agreement");
    int n = 0, nparam = 0;
    head >> n >> nparam;
    ASSERT_GT(n, 0);
    Int_Job j;
    j.par(1) = 1.0f;
    j.job->state.r.phase[0].Nvk = 1;
    auto& S = j.data().Sums;
    std::string line;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
        std::istringstream s(line);
        float fo, sg, fc, stl;
        int ivk;
        s >> fo >> sg >> fc >> ivk >> stl;
        const int r = j.add(0, 0, i + 1, fo, sg, 1, 0, ivk);
        Reflection_At(j.job->arrays.FF, r - 1, 0) = fc;
        Reflection_At(j.job->arrays.CORR, r - 1, 0) = 1.0f;
        REFS_at(j.job->arrays.REFS, r - 1, 3, 0) = stl;
        // The reader's sums.
        ++S.Nobserv;
        S.SumF += std::sqrt(fo);
        S.SumF2 += fo;
        (ivk == 0 ? S.SumF_Fund : S.SumF_Sat) += std::sqrt(fo);
        (ivk == 0 ? S.SumF2_Fund : S.SumF2_Sat) += fo;
    }
    j.data().Phase_Param_Count = nparam;
    auto f = section(in, "factors");
    double RF2, RF2w, RF, chi2, RF2s, RFs;
    f >> RF2 >> RF2w >> RF >> chi2 >> RF2s >> RFs;
    const Intensity_Agreement a = Write_Intensity_Agreement(*j.job, 1, 1, 2, 1);
    EXPECT_NEAR(a.RF2, RF2, 1e-4 * RF2);
    EXPECT_NEAR(a.RF2w, RF2w, 1e-4 * RF2w);
    EXPECT_NEAR(a.RF, RF, 1e-4 * RF);
    EXPECT_NEAR(a.Chi2, chi2, 1e-4 * chi2);
    EXPECT_NEAR(a.RF2_Sat, RF2s, 1e-4 * RF2s);
    EXPECT_NEAR(a.RF_Sat, RFs, 1e-4 * RFs);
    EXPECT_FLOAT_EQ(j.pp().R_Bragg, a.RF2);
    EXPECT_FLOAT_EQ(j.data().Chi2_Intens, a.Chi2);
}

TEST(IntensityAgreement, NoDegreesOfFreedomAndZeroSigmaStayFinite) {
    Int_Job j;
    j.par(1) = 1.0f;
    const int r = j.add(1, 0, 0, 120.0f, 0.0f);  // sigma 0, no weighting term
    Reflection_At(j.job->arrays.FF, r - 1, 0) = 100.0f;
    Reflection_At(j.job->arrays.CORR, r - 1, 0) = 1.0f;
    j.data().Sums.Nobserv = 1;
    j.data().Sums.SumF2 = 120.0f;
    j.data().Sums.SumF = std::sqrt(120.0f);
    j.data().Phase_Param_Count = 1;  // N - P = 0
    const Intensity_Agreement a = Write_Intensity_Agreement(*j.job, 1, 1, 2, 1);
    EXPECT_TRUE(std::isfinite(a.Chi2));
    EXPECT_TRUE(std::isfinite(a.RF2w));
    EXPECT_NEAR(a.RF2, 100.0 * 20.0 / 120.0, 1e-3);
}

TEST(IntensityCycle, TheJobCalculatesIntegratedIntensitiesByDefault) {
    EXPECT_TRUE(static_cast<bool>(Job_Routines{}.Integrated_Intensities));
}

}  // namespace
}  // namespace kestrel::engine
