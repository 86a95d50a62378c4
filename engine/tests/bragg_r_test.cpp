// SPDX-License-Identifier: GPL-3.0-or-later
// The Bragg R-factors of the phases: two reflections against numpy
// (tools/engine/cycle_reference.py: Io = S sum g (yo - yb) / yc,
// RB = 100 sum |Io - Ic| / sum Io) with the rescaled FF of a profile-
// extraction phase, the true model on noise-free data of the engine's own
// profile, the phases that print nothing or a magnetic R-factor, and a phase
// without scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cw_profile_fixture.hpp"
#include "cycle_order_fixture.hpp"
#include "kestrel/engine/cycle/cycle.hpp"

namespace kestrel::engine {
namespace {

using cyclet::Pattern_Job;

struct Reference_Case {
    std::string name;
    int npr = 0, nref = 0;
    float scale = 0, shape1 = 0, x = 0, asylim = 0, wdt = 0;
    float asy[4]{};
    struct Refl {
        float pos, fwhm, ff, corr, refs3;
    };
    std::vector<Refl> refl;
    std::vector<std::array<double, 4>> points;  // x yo yb yc
    double rb = 0, rf = 0;
    std::vector<double> q;
};

std::vector<Reference_Case> load() {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/bragg_r_reference.txt");
    std::vector<Reference_Case> out;
    std::string line;
    auto next = [&]() {
        while (std::getline(file, line))
            if (!line.empty() && line[0] != '#') return true;
        return false;
    };
    while (next()) {
        Reference_Case c;
        std::istringstream head(line);
        head >> c.name >> c.npr >> c.scale >> c.shape1 >> c.x >> c.asylim >> c.asy[0] >> c.asy[1] >> c.asy[2] >>
            c.asy[3] >> c.wdt >> c.nref;
        c.refl.resize(static_cast<std::size_t>(c.nref));
        for (auto& r : c.refl) head >> r.pos >> r.fwhm >> r.ff >> r.corr >> r.refs3;
        next();
        const int n = std::stoi(line);
        for (int k = 0; k < n; ++k) {
            next();
            std::istringstream p(line);
            std::array<double, 4> v{};
            p >> v[0] >> v[1] >> v[2] >> v[3];
            c.points.push_back(v);
        }
        next();
        std::istringstream tail(line);
        tail >> c.rb >> c.rf;
        c.q.resize(static_cast<std::size_t>(c.nref));
        for (double& q : c.q) tail >> q;
        out.push_back(c);
    }
    return out;
}

// The job of a reference case: 201 points from 20 degrees in steps of 0.1.
void set_up(Pattern_Job& j, const Reference_Case& c) {
    auto& pc = j.pattern();
    pc.Wdt = c.wdt;
    pc.AsyLim = c.asylim;
    auto& st = j.job->state;
    st.r.phase_pattern[0][0].Npr = c.npr;
    st.r.phase[0].Jbt = 2;  // intensities from the profile: FF rescaled
    j.phase_par(phase_slot::Scale) = c.scale;
    j.phase_par(phase_slot::Shape1) = c.shape1;
    j.phase_par(phase_slot::X) = c.x;
    const int asy[] = {phase_slot::Asy1, phase_slot::Asy2, phase_slot::Asy3, phase_slot::Asy4};
    for (int k = 0; k < 4; ++k) j.phase_par(asy[k]) = c.asy[k];
    auto& a = j.arrays();
    for (int i = 0; i < c.nref; ++i) {
        const auto& r = c.refl[static_cast<std::size_t>(i)];
        j.reflection(i + 1, r.pos, r.fwhm, 1, i + 1);
        Reflection_At(a.FF, i, 0) = r.ff;
        Reflection_At(a.CORR, i, 0) = r.corr;
        REFS_at(a.REFS, i, Refs_Intensity, 0) = r.refs3;
    }
    j.count(1, c.nref);
    float ymax = 0.0f;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
        const int i = static_cast<int>(k);
        Reflection_At(a.TXV, i, 0) = static_cast<float>(c.points[k][0]);
        Reflection_At(a.Y, i, 0) = static_cast<float>(c.points[k][1]);
        Reflection_At(a.BK, i, 0) = static_cast<float>(c.points[k][2]);
        Reflection_At(a.YC, i, 0) = static_cast<float>(c.points[k][3]);
        Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, c.nref, j.maxr());
        ymax = std::max(ymax, static_cast<float>(c.points[k][1]));
    }
    pc.Yobs_Max = ymax;
}

TEST(Bragg_R_Factors, TwoReflectionsAgainstNumpy) {
    const auto cases = load();
    ASSERT_EQ(cases.size(), 2u) << "missing or short reference file";
    // G10.3 of RB 5.399 and 5.398 is "  5.40    ", of RF 2.937 "  2.94", of 2.919 "  2.92".
    const char* rf_text[] = {" =>    RF-factor     :  2.94", " =>    RF-factor     :  2.92"};
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const Reference_Case& c = cases[n];
        SCOPED_TRACE(c.name);
        Pattern_Job j(201, 20.0f, 0.1f, 5);
        set_up(j, c);
        Bragg_R_Factors(*j.job, true, 3);
        EXPECT_NEAR(j.job->state.r.phase_pattern[0][0].R_Bragg, c.rb, 2e-4 * c.rb);
        for (int i = 0; i < c.nref; ++i)
            EXPECT_NEAR(Reflection_At(j.arrays().FF, i, 0), c.q[static_cast<std::size_t>(i)] * c.refl[static_cast<std::size_t>(i)].ff,
                        2e-5 * c.refl[static_cast<std::size_t>(i)].ff)
                << "reflection " << i + 1;
        test::expect_lines(j.lines(Listing_Unit),
                           {"", " => ---------> Pattern#  1", " => Phase:  1", " =>    Bragg R-factor:  5.40", rf_text[n]});
        // RF against numpy, read back from the screen line (G12.4).
        const std::string& rf_line = j.screen.lines.back();
        EXPECT_NEAR(std::stod(rf_line.substr(rf_line.find(':') + 1)), c.rf, 1e-3 * c.rf);
    }
}

TEST(Bragg_R_Factors, TrueModelOnNoiseFreeData) {
    // The engine's own calculated profile plus its background as the
    // observed counts: every reflection's share is its calculated intensity.
    for (int npr : {Npr_TCH_PVoigt, Npr_PVoigt, Npr_Pearson_VII, Npr_Split_PVoigt}) {
        SCOPED_TRACE(npr);
        test::Message_Capture screen;
        cwt::Cw_Job j(npr);
        j.job->state.kept.header.Pattern_Flag[0] = 1;
        j.job->state.r.pattern[0].Thmin = 20.0f;
        j.job->state.r.pattern[0].Step = 0.05f;
        j.evaluate();
        auto& a = j.job->arrays;
        float ymax = 0.0f;
        for (int i = 0; i < cwt::Points; ++i) {
            Reflection_At(a.Y, i, 0) = Reflection_At(a.YC, i, 0) + Reflection_At(a.BK, i, 0);
            ymax = std::max(ymax, Reflection_At(a.Y, i, 0));
        }
        j.job->state.r.pattern[0].Yobs_Max = ymax;
        j.job->state.r.reflections.Phase_Reflection_Count[0][0] = j.nref;
        Bragg_R_Factors(*j.job, false, 1);
        EXPECT_LT(j.job->state.r.phase_pattern[0][0].R_Bragg, 1e-3f);
        EXPECT_GT(Reflection_At(a.YC, cwt::Points / 2, 0), 0.0f);  // a profile was calculated
    }
}

TEST(Bragg_R_Factors, PhasesWithoutLinesAndMagneticPhases) {
    const auto cases = load();
    ASSERT_FALSE(cases.empty());
    struct Case {
        const char* name;
        int contribution, irf, cry, jbt;
        std::vector<std::string> phase_lines;
        bool agreement;  // the block of the integrated intensities' agreement instead
    } table[] = {
        {"no contribution", 0, 0, 0, 0, {}, false},
        {"integrated intensities", 1, 4, 0, 0, {}, true},
        {"single-crystal run", 1, 0, 4, 0, {}, true},
        {"magnetic", 1, 0, 0, -1, {" => Phase:  1", " => Magnetic R-factor:  5.40"}, false},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        test::Scratch_Dir dir;  // a simulation run writes its calculated intensity file
        Pattern_Job j(201, 20.0f, 0.1f, 5);
        set_up(j, cases[0]);
        auto& st = j.job->state;
        st.r.phase_pattern[0][0].Contribution = t.contribution;
        st.r.phase_pattern[0][0].Irf = t.irf;
        st.r.run.Cry = t.cry;
        st.r.phase[0].Jbt = t.jbt;
        Bragg_R_Factors(*j.job, true, 1);
        std::vector<std::string> want{"", " => ---------> Pattern#  1"};
        want.insert(want.end(), t.phase_lines.begin(), t.phase_lines.end());
        if (t.agreement) {
            // The agreement of the integrated intensities in its mode 0:
            // the factor block of the phase on the listing.
            const auto lines = j.lines(Listing_Unit);
            ASSERT_EQ(lines.size(), 7u);
            EXPECT_EQ(lines[1], want[1]);
            EXPECT_EQ(lines[2], " => Phase:  1");
            int i = 3;
            for (const char* head : {" =>    RF2 -factor : ", " =>    RF2w-factor : ", " =>    RF  -factor : ",
                                     " =>    Chi2(Intens): "})
                EXPECT_EQ(lines[static_cast<std::size_t>(i++)].rfind(head, 0), 0u) << head;
        } else {
            test::expect_lines(j.lines(Listing_Unit), want);
        }
        // Only a profile-extraction phase has its FF rescaled.
        EXPECT_EQ(Reflection_At(j.arrays().FF, 0, 0), cases[0].refl[0].ff);
    }
}

TEST(Bragg_R_Factors, ExcludedRegionsAndSecondWavelengthCopies) {
    // The two-reflection Gaussian case: reflection 1 at 28 (extent 6.05 x
    // 0.3 = 1.815), reflection 2 at 29.1 (extent 2.178). With reflection 2
    // left out, RB = 100 |Io1 - Ic1| / Io1 = 100 (1 - 1 / q1), q1 from numpy.
    const auto cases = load();
    ASSERT_FALSE(cases.empty());
    const Reference_Case& c = cases[0];
    const double q1 = c.q[0];
    struct Case {
        const char* name;
        float low, high, margin;
        double rb;
    } table[] = {
        {"position inside a region", 29.0f, 29.2f, 0.0f, 100.0 * (1.0 - 1.0 / q1)},
        {"window reaching a region", 31.0f, 33.0f, 1.0f, 100.0 * (1.0 - 1.0 / q1)},
        {"window reaching a region without margin", 31.0f, 33.0f, 0.0f, c.rb},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        Pattern_Job j(201, 20.0f, 0.1f, 5);
        set_up(j, c);
        auto& pc = j.pattern();
        pc.Nex = 1;
        pc.Excl_Low[0] = t.low;
        pc.Excl_High[0] = t.high;
        pc.Excl_Margin_Factor = t.margin;
        Bragg_R_Factors(*j.job, false, 1);
        EXPECT_NEAR(j.job->state.r.phase_pattern[0][0].R_Bragg, t.rb, 2e-4 * t.rb);
        const bool left_out = t.rb != c.rb;
        EXPECT_NEAR(Reflection_At(j.arrays().FF, 1, 0), left_out ? c.refl[1].ff : c.q[1] * c.refl[1].ff, 1e-2);
    }
    // Reflection 2 made the second-wavelength copy of reflection 1 (same
    // h k l): it takes reflection 1's rescaled FF, q1 x 900.
    Pattern_Job j(201, 20.0f, 0.1f, 5);
    set_up(j, c);
    Reflection_At(j.arrays().IREFS, 1, 0) = *Encode_Reflection_Code(1, 0, 0, 2, 1);
    Bragg_R_Factors(*j.job, false, 1);
    EXPECT_NEAR(Reflection_At(j.arrays().FF, 0, 0), q1 * 900.0, 2e-2);
    EXPECT_EQ(Reflection_At(j.arrays().FF, 1, 0), Reflection_At(j.arrays().FF, 0, 0));
}

TEST(Bragg_R_Factors, PhaseWithoutScaleHasNoFValues) {
    // Scale 0: every intensity is the floor 1e-8 and F = sqrt(I / (REFS3
    // Scale)) has no value; both factors are 0, not NaN.
    const auto cases = load();
    ASSERT_FALSE(cases.empty());
    Pattern_Job j(201, 20.0f, 0.1f, 5);
    set_up(j, cases[0]);
    j.phase_par(phase_slot::Scale) = 0.0f;
    Bragg_R_Factors(*j.job, true, 1);
    EXPECT_EQ(j.job->state.r.phase_pattern[0][0].R_Bragg, 0.0f);
    test::expect_lines(j.lines(Listing_Unit), {"", " => ---------> Pattern#  1", " => Phase:  1",
                                               " =>    Bragg R-factor:  0.00", " =>    RF-factor     :  0.00"});
}

}  // namespace
}  // namespace kestrel::engine
