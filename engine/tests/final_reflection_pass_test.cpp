// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection pass after the calculation: the extracted intensities,
// sigmas and structure-factor moduli of three pseudo-Voigt reflections and
// the phase's agreement against numpy (tools/engine/
// extracted_intensity_reference.py: Iobs = S M FF CORR sum g (yo - yb)/yc);
// the reflections that are left out, a reflection without points, a phase
// without reflections, a simulation, and the 0/0 cases; the listing's
// banner and table byte-exact for the profile functions 5, 7 and 11 and a
// phase with a propagation vector (simulated rows: Icalc = Iobs = S M FF CORR).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cycle_order_fixture.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"

namespace kestrel::engine {
namespace {

using cyclet::Pattern_Job;

// Holds the parsed reference file. The expected intensities and moduli stay in double while the
// inputs copied into the job are float, so the comparisons round on the engine's side alone. A
// default-constructed value has no reflections, which is how a failed load shows itself.
struct Reference {
    float thmin = 0, step = 0, wdt = 0, scale = 0, shape1 = 0, xslope = 0;
    int npts = 0;
    struct Refl {
        float pos, fwhm, ff, corr, mult;
        double Sp, A, V, dH, Icalc, Iobs, Fobs, Fcalc, sigF, sigI, sigF2;
    };
    std::vector<Refl> refl;
    double rb = 0, rf = 0, sum_iobs = 0, chi2 = 0;
    std::vector<std::array<float, 5>> points;  // x yo yb yc var
};

Reference load() {
    // A file that cannot be opened makes the first getline fail and gives an empty Reference
    // without a message here. The callers therefore assert three reflections before they index
    // refl.
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/extracted_intensity_reference.txt");
    Reference r;
    std::string line, word;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        // A blank line fails the extraction and is skipped like a '#' line. A first word that
        // matches none of the keywords below is passed over silently.
        if (!(in >> word) || word[0] == '#') continue;
        if (word == "pattern") in >> r.thmin >> r.step >> r.npts >> r.wdt >> r.scale >> r.shape1 >> r.xslope;
        if (word == "reflection") {
            // The braces zero the record, so a short line leaves 0 in the missing columns instead
            // of indeterminate values. The extraction order below is the column order of the file.
            Reference::Refl x{};
            in >> x.pos >> x.fwhm >> x.ff >> x.corr >> x.mult >> x.Sp >> x.A >> x.V >> x.dH >> x.Icalc >> x.Iobs >>
                x.Fobs >> x.Fcalc >> x.sigF >> x.sigI >> x.sigF2;
            r.refl.push_back(x);
        }
        if (word == "phase") in >> r.rb >> r.rf >> r.sum_iobs >> r.chi2;
        if (word == "point") {
            // set_up relies on this order: it copies indices 1 to 4 into Y, BK, YC and VAR. Index
            // 0, the abscissa, is not copied, because the job gets its abscissae from thmin and
            // step.
            std::array<float, 5> p{};
            for (float& v : p) in >> v;
            r.points.push_back(p);
        }
    }
    return r;
}

// The numpy pattern with its three reflections (room for extra ones).
void set_up(Pattern_Job& j, const Reference& c, int extra = 0) {
    // Overwrites the job's pattern, phase parameters, reflection and point arrays, so a test makes
    // its own changes after this call. The job must have been built with npts points and room for
    // n + extra reflections.
    auto& pc = j.pattern();
    pc.Wdt = c.wdt;
    pc.Job = 0;
    j.phase_par(phase_slot::Scale) = c.scale;
    j.phase_par(phase_slot::Shape1) = c.shape1;
    j.phase_par(phase_slot::X) = c.xslope;
    auto& a = j.arrays();
    const int n = static_cast<int>(c.refl.size());
    for (int i = 0; i < n; ++i) {
        const auto& r = c.refl[static_cast<std::size_t>(i)];
        // The fixture numbers reflections from 1, while Reflection_At and REFS_at below take the
        // index from 0. The indices become (1 1 0), (2 1 0) and (3 1 0).
        j.reflection(i + 1, r.pos, r.fwhm, 1, i + 1, 1, 0);
        Reflection_At(a.FF, i, 0) = r.ff;
        Reflection_At(a.CORR, i, 0) = r.corr;
        // The factor M of the intensity is read from REFS, not from MLT. Both get the same value
        // here, whereas Listed_Job sets them apart.
        REFS_at(a.REFS, i, Refs_Intensity, 0) = r.mult;
        Reflection_At(a.MLT, i, 0) = static_cast<int>(r.mult);
    }
    // With extra above 0 the count covers slots that nothing has filled yet. The caller must fill
    // them before it runs the pass.
    j.count(1, n + extra);
    float ymax = 0.0f;
    for (std::size_t k = 0; k < c.points.size(); ++k) {
        const int i = static_cast<int>(k);
        Reflection_At(a.Y, i, 0) = c.points[k][1];
        Reflection_At(a.BK, i, 0) = c.points[k][2];
        Reflection_At(a.YC, i, 0) = c.points[k][3];
        Reflection_At(a.VAR, i, 0) = c.points[k][4];
        // Each point gets the whole run from the first to the last reflection, extra ones
        // included, so no reflection is missing from a point because of a narrow run. The run is
        // packed with the job's own maxr.
        Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, n + extra, j.maxr());
        ymax = std::max(ymax, c.points[k][1]);
    }
    pc.Yobs_Max = ymax;
}

// The reference points into the job's state: read it after the pass has run and while the job is
// alive.
const Phase_Agreement& agreement(Pattern_Job& j) { return j.job->state.r.final_records.Agreement[0][0]; }

TEST(Final_Reflection_Pass, ExtractedIntensitiesAgainstNumpy) {
    const Reference c = load();
    ASSERT_EQ(c.refl.size(), 3u) << "missing or short reference file";
    Pattern_Job j(c.npts, c.thmin, c.step, 6);
    set_up(j, c);
    // The tests of numbers call the extraction directly. The listing tests below go through
    // Final_Reflection_Pass, which also writes the banner and the table.
    Extract_Phase_Intensities(*j.job, 1, 1);
    const auto& got = j.job->state.r.final_records.Reflections;
    ASSERT_EQ(got.size(), 3u);
    // Single-precision profile and abscissae against double: 3e-5 relative.
    auto near = [](double g, double w, const char* what, int i) {
        // The absolute 1e-9 keeps the tolerance above zero when the expected value is 0.
        EXPECT_NEAR(g, w, 3e-5 * std::abs(w) + 1e-9) << what << " of reflection " << i;
    };
    for (int i = 0; i < 3; ++i) {
        const auto& w = c.refl[static_cast<std::size_t>(i)];
        const Final_Reflection& r = got[static_cast<std::size_t>(i)];
        near(r.Sp, w.Sp, "Sp", i + 1);
        near(r.A, w.A, "A", i + 1);
        near(r.dH, w.dH, "dH", i + 1);
        near(r.Icalc, w.Icalc, "Icalc", i + 1);
        near(r.Iobs, w.Iobs, "Iobs", i + 1);
        near(r.Fobs, w.Fobs, "Fobs", i + 1);
        near(r.Fcalc, w.Fcalc, "Fcalc", i + 1);
        near(r.Sigma_I, w.sigI, "sigI", i + 1);
        near(r.Sigma_F2, w.sigF2, "sigF2", i + 1);
        // V and sigF are small differences of sums: 1e-4 relative.
        EXPECT_NEAR(r.V, w.V, 1e-4 * w.V) << i + 1;
        EXPECT_NEAR(r.Sigma_F, w.sigF, 1e-3 * w.sigF) << i + 1;
        // FOBS holds FF / dH.
        near(Reflection_At(j.arrays().FOBS, i, 0), w.ff / w.dH, "FOBS", i + 1);
    }
    const Phase_Agreement& g = agreement(j);
    EXPECT_NEAR(g.R_Bragg, c.rb, 1e-4 * c.rb);
    EXPECT_NEAR(g.R_F, c.rf, 1e-3 * c.rf);
    EXPECT_NEAR(g.Sum_Iobs, c.sum_iobs, 3e-5 * c.sum_iobs);
    EXPECT_NEAR(g.Chi2_Bragg, c.chi2, 1e-4 * c.chi2);
}

TEST(Final_Reflection_Pass, ReflectionsLeftOutAndDegenerateCases) {
    const Reference c = load();
    ASSERT_EQ(c.refl.size(), 3u);
    const double iobs1 = c.refl[0].Iobs, iobs2 = c.refl[1].Iobs, iobs3 = c.refl[2].Iobs;
    // The change runs after set_up and before the extraction. Slots are numbered from 1, and their
    // order in listed matters because whole vectors are compared.
    struct Case {
        const char* name;
        std::function<void(Pattern_Job&)> change;
        std::vector<int> listed;  // the slots of the reflections kept
        double sum_iobs;          // < 0: not checked
    };
    const std::vector<Case> table = {
        // Thmax between reflections 2 and 3: reflection 3 is not kept.
        {"above Thmax", [](Pattern_Job& j) { j.pattern().Thmax = 30.0f; }, {1, 2}, iobs1 + iobs2},
        // An excluded region 26.5-27 holds reflection 2 only; with Dum 3 it
        // is widened by the extents (6.05 x 0.3 = 1.815 about 26) and takes
        // reflection 1 too.
        {"excluded region",
         [](Pattern_Job& j) {
             auto& pc = j.pattern();
             pc.Nex = 1;
             pc.Excl_Low[0] = 26.5f;
             pc.Excl_High[0] = 27.0f;
         },
         {1, 3}, -1.0},
        {"widened excluded region",
         [](Pattern_Job& j) {
             auto& pc = j.pattern();
             pc.Nex = 1;
             pc.Excl_Low[0] = 26.5f;
             pc.Excl_High[0] = 27.0f;
             // This line is the sole difference from the case before. The region 26.5-27 alone
             // takes reflection 2; with the margin switched on, the range 24.185 to 27.815 takes
             // reflection 1 as well, and slot 3 remains.
             pc.Excl_Margin_Factor = 1.0f;
         },
         {3}, iobs3},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        // A new job for each case: an excluded region or a changed Thmax must not carry over to
        // the next one.
        Pattern_Job j(c.npts, c.thmin, c.step, 6);
        set_up(j, c);
        t.change(j);
        Extract_Phase_Intensities(*j.job, 1, 1);
        std::vector<int> slots;
        for (const auto& r : j.job->state.r.final_records.Reflections) slots.push_back(r.Slot);
        EXPECT_EQ(slots, t.listed);
        // A negative sum marks a case where the surviving slots are compared and their intensities
        // are not.
        if (t.sum_iobs >= 0) EXPECT_NEAR(agreement(j).Sum_Iobs, t.sum_iobs, 3e-5 * t.sum_iobs);
    }
}

TEST(Final_Reflection_Pass, ReflectionWithoutPointsPhaseWithoutReflectionsAndSimulation) {
    const Reference c = load();
    ASSERT_EQ(c.refl.size(), 3u);
    {
        // A fourth reflection beyond the data (at 41, Thmax raised to 45):
        // no point, A = Sp = 1e-8, dH = 1, Iobs = Icalc = 1e-8 K.
        Pattern_Job j(c.npts, c.thmin, c.step, 6);
        // The one extra slot is number 4, filled below at index 3. It is already part of the count
        // and of the run of each point.
        set_up(j, c, 1);
        j.pattern().Thmax = 45.0f;
        // Position 44 lies under the raised Thmax of 45, so the reflection is kept although no
        // data point reaches it.
        j.reflection(4, 44.0f, 0.2f, 1, 2, 2, 0);
        auto& a = j.arrays();
        Reflection_At(a.FF, 3, 0) = 100.0f;
        Reflection_At(a.CORR, 3, 0) = 2.0f;
        REFS_at(a.REFS, 3, Refs_Intensity, 0) = 6.0f;
        Extract_Phase_Intensities(*j.job, 1, 1);
        const auto& got = j.job->state.r.final_records.Reflections;
        ASSERT_EQ(got.size(), 4u);
        // The 0.05 repeats the scale of the reference file and has to follow it if that file
        // changes. With K = 60 the expected intensity is 60 x 1e-8 = 6e-7.
        const double K = 0.05 * 6.0 * 100.0 * 2.0;  // S M FF CORR = 60
        EXPECT_FLOAT_EQ(got[3].dH, 1.0f);
        EXPECT_FLOAT_EQ(got[3].Iobs, static_cast<float>(1e-8 * K));
        EXPECT_FLOAT_EQ(got[3].Icalc, static_cast<float>(1e-8 * K));
        EXPECT_EQ(got[3].Sigma_F2, 0.0f);
    }
    {
        // No reflection: the message, Sum(Iobs) 1 and R_Bragg 0.
        Pattern_Job j(c.npts, c.thmin, c.step, 6);
        set_up(j, c);
        // Set after set_up, this overrides the count of 3. The point runs still name the
        // reflections, so the count alone makes the phase empty.
        j.count(1, 0);
        Extract_Phase_Intensities(*j.job, 1, 1);
        EXPECT_TRUE(j.job->state.r.final_records.Reflections.empty());
        // Fatal on purpose: back() on an empty vector in the next check would be undefined.
        ASSERT_FALSE(j.screen.lines.empty());
        EXPECT_NE(j.screen.lines.back().find("Sum(Iobs)=0 for one of the phases: have you really reflections?"),
                  std::string::npos);
        // The sum is stored as 1 and not 0, so a quotient by it stays defined.
        EXPECT_EQ(agreement(j).Sum_Iobs, 1.0f);
        EXPECT_EQ(agreement(j).R_Bragg, 0.0f);
    }
    {
        // A simulation: observed = calculated = S M FF CORR, R_Bragg = R_F = 0.
        Pattern_Job j(c.npts, c.thmin, c.step, 6);
        set_up(j, c);
        // Job 2 selects the simulation; set_up had put 0. The counts copied by set_up must then
        // have no influence on the result.
        j.pattern().Job = 2;
        Extract_Phase_Intensities(*j.job, 1, 1);
        const auto& got = j.job->state.r.final_records.Reflections;
        ASSERT_EQ(got.size(), 3u);
        // 0.05 x 2 x 900 x 1.3 = 117
        EXPECT_FLOAT_EQ(got[0].Iobs, 117.0f);
        EXPECT_FLOAT_EQ(got[0].Icalc, 117.0f);
        // The modulus is the intensity with S M CORR divided out again: 117 / (0.05 x 2 x 1.3) =
        // 900, which is FF itself.
        EXPECT_FLOAT_EQ(got[0].Fobs, 900.0f);
        EXPECT_EQ(agreement(j).R_Bragg, 0.0f);
        EXPECT_EQ(agreement(j).R_F, 0.0f);
    }
}

TEST(Final_Reflection_Pass, ZeroDivisionsGiveFiniteValues) {
    const Reference c = load();
    ASSERT_EQ(c.refl.size(), 3u);
    // Each change brings one divisor to zero. The checks ask for finite results and leave the
    // values open.
    struct Case {
        const char* name;
        std::function<void(Pattern_Job&)> change;
    };
    const std::vector<Case> table = {
        // M x S = 0: no structure-factor modulus.
        {"zero scale", [](Pattern_Job& j) { j.phase_par(phase_slot::Scale) = 0.0f; }},
        {"zero intensity factor", [](Pattern_Job& j) { REFS_at(j.arrays().REFS, 0, Refs_Intensity, 0) = 0.0f; }},
        // No largest observed count and a net calculated count of exactly
        // 0 at the points beyond the peaks: the reflection's own share.
        {"net profile zero, no observed maximum", [](Pattern_Job& j) { j.pattern().Yobs_Max = 0.0f; }},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        Pattern_Job j(c.npts, c.thmin, c.step, 6);
        set_up(j, c);
        t.change(j);
        Extract_Phase_Intensities(*j.job, 1, 1);
        // The loop also covers the sigmas, which are quotients too; a NaN in one reflection would
        // spread to the phase sums checked after it.
        for (const auto& r : j.job->state.r.final_records.Reflections)
            for (float v : {r.A, r.V, r.Iobs, r.Icalc, r.Fobs, r.Fcalc, r.Sigma_F, r.Sigma_I, r.Sigma_F2})
                EXPECT_TRUE(std::isfinite(v)) << "reflection " << r.Slot;
        const Phase_Agreement& g = agreement(j);
        for (float v : {g.R_Bragg, g.R_F, g.Sum_Iobs, g.Chi2_Bragg}) EXPECT_TRUE(std::isfinite(v));
    }
}

// ---- The listing's table ---------------------------------------------------------------

// One simulated reflection (1 1 0) at 30 degrees: Icalc = Iobs =
// S M FF CORR = 0.5 x 8 x 100 x 1.5 = 600, sigma 0; Hw 0.25, d 2.9762,
// multiplicity 12; the phase's eta0 0.4 and slope 0.001 give 0.43 at 30,
// the right eta0 0.5 and slope 0.002 0.56.
struct Listed_Job {
    // 201 points from 20 in steps of 0.1 end at 40, so the reflection at 30 lies in the middle of
    // the pattern.
    Pattern_Job j{201, 20.0f, 0.1f, 70};
    // With nref above 1 the reflections are identical copies in successive slots. Rows of the
    // table can then differ only in their number and in what the test changes afterwards.
    explicit Listed_Job(int npr, int nref = 1) {
        auto& st = j.job->state;
        // The name has 34 characters and the banner shows 30 of them, so the listing tests also
        // fix where it is cut.
        st.r.phase[0].Phase_Name = "Silicon in a mixture of two phases";
        st.r.phase_pattern[0][0].Npr = npr;
        auto& pc = j.pattern();
        // As a simulation the job needs no counts: observed equals calculated, and the sigma
        // column is 0.000.
        pc.Job = 2;
        pc.Ioc = 1;
        pc.Wdt = 8.0f;
        j.phase_par(phase_slot::Scale) = 0.5f;
        j.phase_par(phase_slot::Shape1) = 0.4f;
        j.phase_par(phase_slot::X) = 0.001f;
        j.phase_par(phase_slot::Etar0) = 0.5f;
        j.phase_par(phase_slot::Xr) = 0.002f;
        auto& a = j.arrays();
        for (int i = 0; i < nref; ++i) {
            j.reflection(i + 1, 30.0f, 0.25f, 1, 1, 1, 0);
            Reflection_At(a.FF, i, 0) = 100.0f;
            Reflection_At(a.CORR, i, 0) = 1.5f;
            Reflection_At(a.MLT, i, 0) = 12;
            // HALFG, HALFL and GAM are set for all profile functions, but their use depends on
            // Npr: Thompson-Cox-Hastings prints them as HwG, HwL and ETA, while the split function
            // takes 0.35 as its right width.
            Reflection_At(a.HALFG, i, 0) = 0.2f;
            Reflection_At(a.HALFL, i, 0) = 0.35f;
            Reflection_At(a.GAM, i, 0) = 0.5f;
            // The intensity factor 8 differs from the multiplicity 12 on purpose of the check: a
            // row with Mult 12 and intensity 600 shows that each column takes its own source.
            REFS_at(a.REFS, i, Refs_Intensity, 0) = 8.0f;
            REFS_at(a.REFS, i, Refs_D, 0) = 2.9762f;
        }
        j.count(1, nref);
    }
    // Closes the listing unit so that buffered lines reach the file before it is read. Call it
    // once, after the pass has written everything.
    std::vector<std::string> listing() {
        core::unit_close(Listing_Unit);
        std::istringstream in(j.dir.read("unit7.out"));
        std::vector<std::string> v;
        // Empty lines stay in the vector as empty strings; the expected listings contain them.
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
};

// Must stay above Banner, whose initialiser copies it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string Dashes = " " + std::string(110, '-');
const std::vector<std::string> Banner = {"", Dashes,
                                         " Pattern#  1 Phase No:   1 Phase name: Silicon in a mixture of two ph",
                                         Dashes};

TEST(Final_Reflection_Pass, ListingTableByProfileFunction) {
    // The heading and row are whole lines, compared character by character; a field that moves by
    // one column fails the case.
    struct Case {
        const char* name;
        int npr;
        bool vector;
        std::string heading, row;
    } table[] = {
        // (1X,I6,I4,3X,3I4,I6,2F10.6,F12.3,2F11.1,F11.3,F16.4,F10.6,F14.6): Hw, ETA = 0.43, x0, Icalc,
        // Iobs, Sigma, FF, d, CORR.
        {"pseudo-Voigt", Npr_PVoigt, false,
         "   No.  Code     H   K   L  Mult      Hw      ETA/M    2theta/TOF     Icalc       Iobs      Sigma     "
         "StrFactor^2    d-hkl       CORR",
         "      1   1      1   1   0    12  0.250000  0.430000      30.000      600.0      600.0      0.000        "
         "100.0000  2.976200      1.500000"},
        // (1X,I6,I4,3X,3I4,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,F10.6,F14.6): HwG 0.2, HwL 0.35, ETA 0.5.
        {"Thompson-Cox-Hastings", Npr_TCH_PVoigt, false,
         "   No.  Code     H   K   L  Mult     Hw         2theta      Icalc       Iobs      Sigma      HwG     HwL   "
         "    ETA       d-hkl        CORR",
         "      1   1      1   1   0    12  0.250000      30.000      600.0      600.0      0.000  0.200000  "
         "0.350000  0.500000  2.976200      1.500000"},
        // (1X,I6,I4,3X,3I4,I6,F8.3,F12.3,2F11.1,F11.3,4F8.3,F10.6,F14.6): Hw = (0.25 + 0.35)/2 = 0.3,
        // HwL 0.25, HwR 0.35, ETAL 0.43, ETAR 0.56.
        {"split pseudo-Voigt", Npr_Split_PVoigt, false,
         "   No.  Code     H   K   L  Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma    HwL     HwR     "
         "ETAL    ETAR       d-hkl     CORR",
         "      1   1      1   1   0    12   0.300      30.000      600.0      600.0      0.000   0.250   0.350   "
         "0.430   0.560  2.976200      1.500000"},
        // (1X,I6,I4,3X,3I4,I5,I6,2F10.6,F12.3,2F11.1,F11.3,3F8.4,F10.6,F14.6): IVK 1, H1..H3 =
        // (1 1 0) + (0.5 0 0.25).
        {"pseudo-Voigt with a propagation vector", Npr_PVoigt, true,
         "   No.  Code     H   K   L  IVK  Mult      Hw      ETA/M    2theta/TOF     Icalc       Iobs      Sigma   "
         "   H1     H2    H3      d-hkl     CORR",
         "      1   1      1   1   0    1    12  0.250000  0.430000      30.000      600.0      600.0      0.000  "
         "1.5000  1.0000  0.2500  2.976200      1.500000"},
        // (1X,I6,I4,3X,3I4,I5,I6,F10.6,F12.3,2F11.1,F11.3,3F10.6,3F10.4,F10.6,F14.6).
        {"Thompson-Cox-Hastings with a propagation vector", Npr_TCH_PVoigt, true,
         "   No.  Code     H   K   L  IVK  Mult    Hw    2theta/TOF      Icalc       Iobs      Sigma     HwG       "
         "HwL       ETA       H1        H2        H3        d-hkl     CORR",
         "      1   1      1   1   0    1    12  0.250000      30.000      600.0      600.0      0.000  0.200000  "
         "0.350000  0.500000    1.5000    1.0000    0.2500  2.976200      1.500000"},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        Listed_Job lj(t.npr);
        auto& st = lj.j.job->state;
        // Three things make the reflection a satellite: the phase has one vector, that vector has
        // a value, and IHKL names it by its number, 1. The row then shows 1 + 0.5, 1 + 0 and 0 +
        // 0.25.
        if (t.vector) {
            st.r.phase[0].Nvk = 1;
            st.r.vectors[0].Value = {{0.5f, 0.0f, 0.25f}};
            Reflection_At(lj.j.arrays().IHKL, 0, 0) = 1;
        }
        Final_Reflection_Pass(*lj.j.job, 1, 1);
        // The listing is compared from its first line to its last: the banner, an empty line, the
        // heading, an empty line and the row.
        std::vector<std::string> want = Banner;
        want.insert(want.end(), {"", t.heading, "", t.row});
        test::expect_lines(lj.listing(), want);
    }
}

TEST(Final_Reflection_Pass, HeadingsSecondWavelengthAndNoTable) {
    struct Case {
        const char* name;
        int ioc, nref, second_wave;  // second_wave: reflections of Lambda2 among them (the last ones)
        int rows, headings;
    } table[] = {
        {"61 reflections: the heading before rows 1 and 61", 1, 61, 0, 61, 2},
        {"a second wavelength with Ioc 1 is not listed", 1, 4, 2, 2, 1},
        {"a second wavelength with Ioc 2 is listed", 2, 4, 2, 4, 1},
        {"Ioc 0: the banner alone", 0, 4, 0, 0, 0},
    };
    for (const Case& t : table) {
        SCOPED_TRACE(t.name);
        Listed_Job lj(Npr_PVoigt, t.nref);
        lj.j.pattern().Ioc = t.ioc;
        // The last second_wave slots get a code whose fourth argument is 2, the wavelength. With
        // nref 4 and second_wave 2 these are indices 2 and 3; with 0 the loop does nothing.
        for (int i = t.nref - t.second_wave; i < t.nref; ++i)
            Reflection_At(lj.j.arrays().IREFS, i, 0) = *Encode_Reflection_Code(1, 1, 0, 2, 1);
        Final_Reflection_Pass(*lj.j.job, 1, 1);
        const auto lines = lj.listing();
        // Fatal, because the next line takes four lines from the front.
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), Banner);
        int rows = 0, headings = 0, last = 0;
        std::string code2;
        for (std::size_t i = 4; i < lines.size(); ++i) {
            // rfind with start 0 tests for a prefix. A line that is neither a heading nor empty
            // counts as a row.
            if (lines[i].rfind("   No.", 0) == 0) {
                ++headings;
                // The heading comes before rows 1, 61, ...
                EXPECT_EQ(last % 60, 0) << "heading after row " << last;
            } else if (!lines[i].empty()) {
                ++rows;
                // The row number is an I6 field after one blank, hence characters 1 to 6. It must
                // equal the running count, so the numbers have no gaps where reflections are left
                // out.
                last = std::stoi(lines[i].substr(1, 6));
                EXPECT_EQ(last, rows);
                // Characters 7 to 10 are the I4 code field; the comparison includes its three
                // leading blanks.
                if (lines[i].substr(7, 4) == "   2") code2 = lines[i];
            }
        }
        EXPECT_EQ(rows, t.rows);
        EXPECT_EQ(headings, t.headings);
        // A code 2 row must appear exactly when Ioc is 2 and the case has reflections of the
        // second wavelength.
        EXPECT_EQ(!code2.empty(), t.ioc == 2 && t.second_wave > 0);
    }
}

}  // namespace
}  // namespace kestrel::engine
