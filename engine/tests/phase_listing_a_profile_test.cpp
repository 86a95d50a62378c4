// SPDX-License-Identifier: GPL-3.0-or-later
// The per-pattern blocks of a phase in the run listing: profile parameters
// with their repairs, size and strain models, scale factors and domain
// fractions, the fixed-scale rule, the multiple-cell matrix, and the
// peak-shift and cell-constraint lines. Expected lines are written by hand
// from the layouts (edit descriptors noted where they decide a field).
#include <cmath>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/patterns/pattern_data.hpp"
#include "kestrel/engine/profile/corrections.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;
namespace crystal = kestrel::crystal;

namespace {

// Slots of a phase by control-file label (1-based).
enum : int {
    Scale = 1, Bov = 2, U = 3, V = 4, W = 5, Pref1 = 12, Pref2 = 13, Asy1 = 14, X = 15, Y = 16, Shape1 = 17,
    Str1 = 18, Str2 = 19, Str3 = 20, GauSiz = 34, Asy2 = 35, Asy3 = 36, Asy4 = 37, Shift1 = 38, Shift2 = 39,
    Shift3 = 40, S_L = 41, D_L = 42, U_Lam2 = 43, LorSiz = 51
};

class Phase_Profile_Listing : public Phase_Listing_Test {
protected:
    void SetUp() override {
        Phase_Listing_Test::SetUp();
        set_phase(1, "P M -3 M", {5, 5, 5, 90, 90, 90}, {});
        pp(1, 1).Contribution = 1;
    }
    // The listing without the codewords of the phase, which their own tests
    // check line by line: each block from its blank line and heading to its
    // last line.
    Lines listing() {
        Lines l = Phase_Listing_Test::listing();
        auto starts = [&](std::size_t i, const char* p) { return i < l.size() && l[i].rfind(p, 0) == 0; };
        for (std::size_t h = 0; h < l.size(); ++h) {
            if (!starts(h, " ==> CODEWORDS FOR")) continue;
            std::size_t e = h + 1;
            if (starts(h, " ==> CODEWORDS FOR PROFILE")) {
                e += starts(h + 2, " => Codeword - ") ? 14 : 11;
                for (const char* tail : {" => Codewords - Thermal", " => CU2,CV2,CW2", " => Split pV right",
                                         " => Split pV right", " => Left and right CPar", " => Further shape parameters :"})
                    if (starts(e, tail)) ++e;
            } else {
                while (e < l.size() && !starts(e, " => Extinction parameters: ")) ++e;
                e += 2;
            }
            if (starts(e, " => Additional strain parameters and codes: ")) e += 3;
            if (starts(e, " =>  Lorentzian strain coeff.+ code ")) e += 2;
            l.erase(l.begin() + static_cast<std::ptrdiff_t>(h - 1), l.begin() + static_cast<std::ptrdiff_t>(std::min(e, l.size())));
            break;
        }
        return l;
    }
};

}  // namespace

// Table A of a constant-wavelength pattern, the S_L/D_L lines of Npr 7, and
// the repairs: a refined Pref1 of exactly 1 becomes 0.999 before the
// listing; negative X of Npr 7 becomes 0.001 after it (the listing shows
// -0.5000) with two screen lines. The cell volume of a 5 A cube is 125.
TEST_F(Phase_Profile_Listing, ConstantWavelengthTableAndRepairs) {
    pp(1, 1).Npr = 7;
    st().r.pattern[0].Nor = 1;
    const std::pair<int, float> values[] = {{Scale, 0.00123f}, {Shape1, 0.5f}, {Bov, 0.25f}, {U, 0.01f},
                                            {V, -0.02f},       {W, 0.03f},     {X, -0.5f},   {Y, 0.2f},
                                            {Pref1, 1.0f},     {Pref2, 0.0f},  {Asy1, 0.1f}, {Asy2, 0.2f},
                                            {Asy3, 0.3f},      {Asy4, 0.4f},   {Str1, 1.5f}, {Str2, 2.5f},
                                            {Str3, 3.5f},      {GauSiz, 4.5f}, {LorSiz, 5.5f}, {S_L, 0.021f},
                                            {D_L, 0.032f}};
    for (auto [s, v] : values) value(1, 1, s) = v;
    code(1, 1, Pref1) = 21.0f;
    Write_Phase_Profile(*job, 1, 1);
    expect_lines(listing(), {"",
                             " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                             "",
                             " => Overall scale factor:   0.123000E-02",
                             " => ETA (p-Voigt) OR M (Pearson VII):   0.5000",
                             " => Overall temperature factor:      0.25000",
                             " => Halfwidth U,V,W:      0.01000    -0.02000     0.03000",
                             " => X and Y parameters:      -0.5000      0.2000",
                             " => Direct cell parameters:    5.0000   5.0000   5.0000  90.0000  90.0000  90.0000",
                             " => Preferred orientation parameters:   0.9990  0.0000",
                             " => Asymmetry parameters     :      0.10000     0.20000     0.30000     0.40000",
                             " => Strain parameters        :      1.50000     2.50000     3.50000",
                             " => Size   parameters        :      4.50000     5.50000",
                             " => Further shape parameters (S_L and D_L):   0.02100   0.03200",
                             "    S_L is source width/detector distance",
                             "    D_L is detector width/detector distance"});
    EXPECT_FLOAT_EQ(value(1, 1, Pref1), 0.999f);
    EXPECT_FLOAT_EQ(value(1, 1, X), 0.001f);
    EXPECT_FLOAT_EQ(value(1, 1, Y), 0.2f);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find("Input X and/or Y parameters negative!"), std::string::npos);
    EXPECT_NE(capture.lines[1].find("(value fixed at 0.001)"), std::string::npos);
    EXPECT_FLOAT_EQ(pp(1, 1).Cell_Volume, 125.0f);
}

// A Pref1 of 1 with a code below 0.2 is not refined: it stays 1.
TEST_F(Phase_Profile_Listing, UnrefinedPref1StaysOne) {
    st().r.pattern[0].Nor = 1;
    value(1, 1, Pref1) = 1.0f;
    code(1, 1, Pref1) = 0.1f;
    Write_Phase_Profile(*job, 1, 1);
    EXPECT_FLOAT_EQ(value(1, 1, Pref1), 1.0f);
}

// Table B of a time-of-flight pattern, the thermal line of Npr 10, then the
// split pseudo-Voigt lines follow the second-wavelength line.
TEST_F(Phase_Profile_Listing, TimeOfFlightTableAndThermalLine) {
    st().r.pattern[0].Uni = 1;
    pp(1, 1).Npr = 10;
    for (int s = 1; s <= 63; ++s) value(1, 1, s) = 0.0f;
    value(1, 1, Scale) = 12.5f;
    value(1, 1, Shape1) = 0.25f;
    for (int k = 0; k < 5; ++k) value(1, 1, 46 + k) = 0.1f * (k + 1);  // Gam-2..LSiz
    for (int k = 0; k < 4; ++k) value(1, 1, 60 + k) = 1.0f + k;       // Alph0t..Beta1t
    Write_Phase_Profile(*job, 1, 1);
    const std::string z5 = "     0.00000";
    expect_lines(listing(),
                 {"",
                  " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                  "",
                  " => Overall scale factor:    12.5000    ",
                  " => T.O.F. Extinction parameter:   0.2500",
                  " => Overall temperature factor:      0.00000",
                  " => T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0: " + z5 + z5 + z5,
                  " => T.O.F. <Unused> Xt,Yt parameters:       0.0000      0.0000",
                  " => T.O.F. Gaussian and <unused> Size parameters Z1,Z0  : " + z5 + z5,
                  " => T.O.F. Lorentzian FWHM Gam-2, Gam-1, Gam-0:      0.10000     0.20000     0.30000",
                  " => T.O.F. Lorentzian strain and size parameters (LStr,LSiz):      0.40000     0.50000",
                  " => Direct cell parameters:    5.0000   5.0000   5.0000  90.0000  90.0000  90.0000",
                  " => Preferred orientation parameters:   0.0000  0.0000",
                  " => T.O.F. Peak shape parameter alpha0,beta0,alpha1,beta1/kappa: " + z5 + z5 + z5 + z5,
                  " => Strain parameters s2,s1,s0: " + z5 + z5 + z5,
                  "",
                  " => Thermal alpha0t,beta0t,alpha1t,beta1t (Ikeda-Carpenter-Robinson formulation):     1.0000"
                  "    2.0000    3.0000    4.0000"});
}

TEST_F(Phase_Profile_Listing, SplitPseudoVoigtAfterSecondWavelength) {
    pp(1, 1).Npr = 11;
    st().r.pattern[0].Ratio_Negative = 1;
    value(1, 1, U_Lam2) = 0.5f;
    Write_Phase_Profile(*job, 1, 1);
    const auto out = listing();
    ASSERT_GE(out.size(), 4u);
    expect_lines({out.end() - 4, out.end()},
                 {" => U2,V2,W2 for lambda(2) :   0.50000   0.00000   0.00000",
                  " => Split pV right halfwidth parameters Ur,Vr,Wr:    0.00000   0.00000   0.00000",
                  " => Split pV right EtaR0 and Xr parameters:    0.00000   0.00000",
                  " => Left and right Par (FWHM ~ Par/tanT):   0.00000   0.00000"});
}

// Multi-axial March-Dollase with no axis: heading, counts and column line.
TEST_F(Phase_Profile_Listing, MarchDollaseWithoutAxes) {
    st().r.pattern[0].Nor = 2;
    st().r.profile_pattern[0][0].N_Int_steps = 7;
    Write_Phase_Profile(*job, 1, 1);
    const auto out = listing();
    ASSERT_GE(out.size(), 3u);
    expect_lines({out.end() - 3, out.end()},
                 {" =>  March-Dollase multi-axial model for preferred orientation (naxes, NOrstp)", "     0     7",
                  "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)"});
}

// Irf -4: the heading tests Irf = 4 (profile heading), the body |Irf| = 4
// (scale block). Without domains: six scale factors (G14.6), then
// extinction, cell and lambda/2 (F14.4).
TEST_F(Phase_Profile_Listing, IntegratedIntensityScaleBlock) {
    pp(1, 1).Irf = -4;
    for (int s = 1; s <= 63; ++s) value(1, 1, s) = 0.0f;  // the first phase's start values
    value(1, 1, Scale) = 2.0f;
    value(1, 1, Pref2) = 0.125f;  // extinction 1
    value(1, 1, Str2) = 7.0f;     // extinction 7
    value(1, 1, Asy2) = 0.05f;    // lambda/2
    Write_Phase_Profile(*job, 1, 1);
    const std::string g0 = "   0.00000    ", f0 = "        0.0000";
    expect_lines(listing(), {"",
                             " =>-------> PROFILE PARAMETERS FOR PATTERN:  1",
                             "",
                             " => Scale factors ( 1: 6) :    2.00000    " + g0 + g0 + g0 + g0 + g0,
                             "",
                             " => Extinction  parameters:         0.1250" + f0 + f0 + f0 + f0 + f0 + "        7.0000",
                             " => Direct cell parameters:         5.0000        5.0000        5.0000       90.0000"
                             "       90.0000       90.0000",
                             " => Lambda/2    parameters:         0.0500",
                             ""});
}

// Domain fractions by N_Domains: the lines present and how many values
// each holds (fraction k-1 in the slot of scale factor k).
TEST_F(Phase_Profile_Listing, DomainFractionLines) {
    struct Case {
        int domains;
        std::vector<std::pair<std::string, int>> lines;  // prefix, number of F8.3 values
    };
    const Case cases[] = {
        {1, {{" => Domain Fractions ( 1: 5): ", 0}}},
        {7, {{" => Domain Fractions ( 1: 6): ", 6}, {"                     ( 7:12): ", 0}}},
        {24,
         {{" => Domain Fractions ( 1: 6): ", 6},
          {"                     ( 7:12): ", 6},
          {"                     (13:18): ", 6},
          {"                     (19:24): ", 5}}},
        {25, {}},
    };
    pp(1, 1).Irf = 4;
    for (int k = 1; k <= 24; ++k) value(1, 1, k == 1 ? 1 : k == 2 ? 2 : k <= 5 ? k : k == 6 ? 12 : k <= 21 ? k + 13 : k + 14) = 0.01f * k;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domains);
        phase(1).N_Domains = c.domains;
        Write_Scale_Block(*job, 1, 1);
        const auto out = listing();
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(out[1], " ==> Scale and Domain Fractions:");
        EXPECT_EQ(out[3], " => Scale factor :    0.010");
        std::vector<std::string> got;
        for (const std::string& l : out)
            if (l.find("Domain Fractions (") != std::string::npos || l.rfind("                     (", 0) == 0)
                got.push_back(l);
        ASSERT_EQ(got.size(), c.lines.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto& [prefix, n] = c.lines[i];
            ASSERT_EQ(got[i].substr(0, prefix.size()), prefix);
            EXPECT_EQ(got[i].size(), prefix.size() + 8u * static_cast<std::size_t>(n));
        }
        // Fraction 1 sits in the slot of scale factor 2 (Bov): 0.020.
        if (c.domains == 7) EXPECT_EQ(got[0].substr(30, 8), "   0.020");
        if (c.domains == 24) EXPECT_EQ(got[3].substr(30), "   0.200   0.210   0.220   0.230   0.240");
    }
}

// Num_ScaleFact 13: three scale-factor lines; 1 still prints six values.
TEST_F(Phase_Profile_Listing, ScaleFactorLinesByCount) {
    pp(1, 1).Irf = 4;
    for (auto [n, lines] : {std::pair{1, 1}, std::pair{13, 3}, std::pair{19, 4}}) {
        st().r.profile_pattern[0][0].Num_ScaleFact = n;
        Write_Scale_Block(*job, 1, 1);
        int count = 0;
        for (const std::string& l : listing())
            if (l.rfind(" => Scale factors (", 0) == 0) {
                ++count;
                EXPECT_EQ(l.size(), (count == 1 ? 28u : 27u) + 6 * 14u) << l;
            }
        EXPECT_EQ(count, lines) << n;
    }
}

// Fixed scale of a profile-matching phase: a refined code is cleared with a
// screen line in every pattern; 5e-8 is left alone silently.
TEST_F(Phase_Profile_Listing, FixedScaleRule) {
    job = small_job(2);
    set_phase(1, "P M -3 M", {5, 5, 5, 90, 90, 90}, {});
    phase(1).Jbt = -2;
    pp(1, 1).Contribution = pp(1, 2).Contribution = 1;
    code(1, 1, Scale) = 11.0f;
    code(1, 2, Scale) = 11.0f;
    Write_Phase_Profile(*job, 1, 1);
    Write_Phase_Profile(*job, 1, 2);
    EXPECT_EQ(code(1, 1, Scale), 0.0f);
    EXPECT_EQ(code(1, 2, Scale), 0.0f);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find("Scale factor fixed for phase:"), std::string::npos);
    capture.lines.clear();
    code(1, 1, Scale) = 5.0e-8f;
    Write_Phase_Profile(*job, 1, 1);
    EXPECT_FLOAT_EQ(code(1, 1, Scale), 5.0e-8f);
    EXPECT_TRUE(capture.lines.empty());
}

// The multiple-cell matrix: the convention text by the sign of Jdi, then
// three lines (3F6.1,F8.5).
TEST_F(Phase_Profile_Listing, MultipleCellMatrix) {
    auto& k = st().kept.phase[0];
    k.Cell_Transform_Matrix = {{{2, 0, 0}, {0, 1, -1}, {0, 1, 1}}};
    k.Cell_Transform_Origin = {0.5f, 0.0f, 0.25f};
    phase(1).Jdi = -2;
    Write_Multiple_Cell_Matrix(*job, 1);
    expect_lines(listing(), {" => Transformation Matrix for Multiple Cell coordinate calculations: ",
                             "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ",
                             "   2.0   0.0   0.0 0.50000", "   0.0   1.0  -1.0 0.00000", "   0.0   1.0   1.0 0.25000"});
}

// ---- Size and strain models ----------------------------------------------

// Size model -15 does not fit I2: two asterisks; then the monoclinic table
// with its second group. Strain model 7 lists its axis.
TEST_F(Phase_Profile_Listing, SizeHarmonicsAndStrainAxis) {
    phase(1).Size_Model = -15;
    phase(1).Strain_Model = 7;
    st().r.profile[0].Axial_Strain_Vector = {0, 0, 1, 0};
    for (int i = 1; i <= 9; ++i) {
        value(1, 1, LorSiz + i - 1) = 0.1f * i;
        code(1, 1, LorSiz + i - 1) = 10.0f * i + 1;
    }
    Write_Size_Strain_Models(*job, 1, 1);
    expect_lines(listing(), {" => The **th model for size is used",
                             "",
                             " => Coefficients of Spherical Harmonics for anisotropic size ",
                             "    broadening for a monoclinic lattice (b-unique)",
                             "    Y00        Y22+        Y22-       Y20         Y44+      Y44-",
                             "   0.100000   0.200000   0.300000   0.400000   0.500000   0.600000",
                             "    11.0000    21.0000    31.0000    41.0000    51.0000    61.0000",
                             "    Y42+       Y42-        Y40",
                             "   0.700000   0.800000   0.900000",
                             "    71.0000    81.0000    91.0000",
                             " => The  7th model for strain is used",
                             "",
                             // The text of strain model 7, closed by a blank line.
                             " => Uniaxial strain along a direction [S1,S2,S3] ",
                             "    Gaussian FWHM= P.E.cos(Phi)",
                             "    where E is the refined parameter and Phi=[hkl]^[S1,S2,S3]",
                             "    P = 180/pi*sqrt(8 Ln2) 1.E-03 tan(theta)",
                             "",
                             " => Microstrain axis:   0.0000  0.0000  1.0000",
                             ""});
}

// Selective size broadening (-3): three condition lines with Size1..Size3;
// Str 1 lists no strain part; Str 2 lists nothing.
TEST_F(Phase_Profile_Listing, SelectiveSizeConditions) {
    phase(1).Size_Model = -3;
    phase(1).Strain_Model = 5;
    phase(1).Str = 1;
    auto& prof = st().r.profile[0];
    prof.Selective_Size_Terms[0] = {1, 0, 0, 2, 1};
    prof.Selective_Size_Hkl[0] = {0, 0, 1};
    value(1, 1, LorSiz) = 12.5f;
    code(1, 1, LorSiz) = 31.0f;
    Write_Size_Strain_Models(*job, 1, 1);
    const std::string zero_condition = "     0.00 H +   0.00 K +   0.00 L =   0.00 n +/-   0.00 ;    Size-param:";
    expect_lines(listing(), {" => The -3th model for size is used", "",
                             // The text of the selective models, closed by a blank line.
                             " =>  Broadening of Bragg reflections according to the expressions: ",
                             "     HL(size) =  SZ * (0.360/pi^2)*Lambda/CosTheta   (TwoTheta space)",
                             "     HL(size) =  SZ * (2.0/pi) d^5* Dtt1 *1.E-03     (T.O.F.   space)",
                             "     HL(size) =  SZ * 0.5* Dtt1/d        *1.E-03     (Energy   space)",
                             "     SZ is the refined parameter for reflections with hkl satisfying the ",
                             "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
                             "     The presence of this type of broadening is typical of antiphase domains ", "",
                             " => Size-Broadening hkl-conditions and corresponding size parameter (p=1000/D): ",
                             "     1.00 H +   0.00 K +   0.00 L =   2.00 n +/-   1.00 ;    Size-param:    12.50000"
                             "  Code:     31.000  Additional condition:  0  0  1",
                             zero_condition + "     0.00000  Code:      0.000  Additional condition:  0  0  0",
                             zero_condition + "     0.00000  Code:      0.000  Additional condition:  0  0  0"});
    phase(1).Str = 2;
    Write_Size_Strain_Models(*job, 1, 1);
    EXPECT_TRUE(listing().empty());
}

// ---- Peak shifts and cell constraints -------------------------------------

// ModS -3: heading, the selective text, parameters and codes, conditions;
// the all-zero conditions counted (0 0 0 2 1 counts, 0 0 1 2 0 does not).
TEST_F(Phase_Profile_Listing, SelectiveShiftModel) {
    phase(1).ModS = -3;
    auto& prof = st().r.profile[0];
    prof.Shift_Conditions[0] = {0, 0, 0, 2, 1};
    prof.Shift_Conditions[1] = {0, 0, 1, 2, 0};
    prof.Shift_Conditions[2] = {1, -1, 0, 3, 1};
    value(1, 1, Shift1) = 0.1f;
    code(1, 1, Shift3) = 41.0f;
    value(1, 1, 64) = 1.25f;  // shift parameter of condition 1
    code(1, 1, 66) = 81.0f;   // code of condition 3
    Write_Shift_And_Cell_Constraints(*job, 1, 1, false);
    expect_lines(listing(),
                 {"",
                  " => The -3th model for hkl-dependent Shift is used",
                  "",
                  " =>  Shifts of Bragg reflections according to the expressions: ",
                  "        Shv =  Shift(i) * 2.0*d^2*tan(theta)*1.E-02   (TwoTheta space)",
                  "        Shv = -Shift(i) * d^3* Dtt1         *1.E-02   (T.O.F.   space)",
                  "        Shv =  Shift(i) * 0.5* Dtt1/d       *1.E-02   (Energy   space)",
                  "     Shift(i) is the refined parameter for reflections with hkl satisfying the ",
                  "     conditions given below, of the form: n1.H+n2.K+n3.L = n4. n + n5",
                  "     The presence of this type of shifts is typical of stacking and twin faults ",
                  "",
                  "",
                  " => Shift parameters:    0.10000   0.00000   0.00000",
                  "              Codes :    0.00000   0.00000  41.00000",
                  "",
                  " => Shift conditions and shift parameters",
                  "     0H +   0K +   0L =   2n +/-   1 ;    Shift-param:     1.25000  Code:      0.000",
                  "     0H +   0K +   1L =   2n +/-   0 ;    Shift-param:     0.00000  Code:      0.000",
                  "     1H +  -1K +   0L =   3n +/-   1 ;    Shift-param:     0.00000  Code:     81.000",
                  "",
                  " => Cell constraints according to Laue symmetry: m-3m "});
    EXPECT_EQ(prof.Zero_Condition_Count, 1);
}

// Other shift models: the uniaxial axis line; -102 the general text and no
// conditions; 100 the "Sorry" line; -11 refused (the phase holds ten
// conditions) with a line and a screen message instead of reading past
// the table.
TEST_F(Phase_Profile_Listing, OtherShiftModels) {
    phase(1).ModS = -1;
    st().r.profile[0].Shift_Axis_Vector = {0, 0, 1, 0};
    Write_Shift_And_Cell_Constraints(*job, 1, 1, false);
    auto out = listing();
    EXPECT_NE(std::find(out.begin(), out.end(), " => Shift-cos(1) or Shift-sin(-1) axis:   0.0000  0.0000  1.0000"),
              out.end());
    phase(1).ModS = -102;
    Write_Shift_And_Cell_Constraints(*job, 1, 1, false);
    out = listing();
    EXPECT_NE(std::find(out.begin(), out.end(),
                        "     Shift = SUM(H+K+L=2){ D2_HKL h^H k^K l^L } + SUM(H+K+L=4){ D4_HKL h^H k^K l^L}"),
              out.end());
    EXPECT_EQ(std::find(out.begin(), out.end(), " => Shift conditions and shift parameters"), out.end());
    phase(1).ModS = 100;
    Write_Shift_And_Cell_Constraints(*job, 1, 1, false);
    out = listing();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[3], " ==> Sorry, no shift model available! 100");
    EXPECT_EQ(out[4], "");
    EXPECT_EQ(out[5], " => Shift parameters:    0.00000   0.00000   0.00000");
    phase(1).ModS = -11;
    for (auto& c : st().r.profile[0].Shift_Conditions) c = {1, 1, 1, 1, 1};
    Write_Shift_And_Cell_Constraints(*job, 1, 1, false);
    out = listing();
    EXPECT_NE(std::find(out.begin(), out.end(), " => Shift conditions: ModS = -11 asks for more than 10: refused"),
              out.end());
    EXPECT_EQ(std::find(out.begin(), out.end(), " => Shift conditions and shift parameters"), out.end());
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("Too many shift conditions!"), std::string::npos);
}

// The metric only for the first pattern; the three matrices kept every
// time, the third the transpose of the second (a monoclinic cell, where
// Orth_Cr_cel is not symmetric).
TEST_F(Phase_Profile_Listing, CellMetricOnceAndMatricesKept) {
    set_phase(1, "P 21/C", {7.1f, 8.2f, 9.3f, 90, 101.5f, 90}, {});
    Write_Shift_And_Cell_Constraints(*job, 1, 1, true);
    std::vector<std::string> metric;
    crystal::Crystal_Cell_Records(st().kept.structure[0].Cell, metric);
    const auto out = listing();
    ASSERT_EQ(out.size(), 2 + metric.size());
    EXPECT_EQ(out[1], " => Cell constraints according to Laue symmetry: 2/m  ");
    expect_lines({out.begin() + 2, out.end()}, metric);
    Write_Shift_And_Cell_Constraints(*job, 1, 2, false);
    EXPECT_EQ(listing().size(), 2u);
    const auto& m = st().r.cell_matrices[0];
    const auto& cell = st().kept.structure[0].Cell;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(m.Cr_Orth[i][j], cell.Cr_Orth_cel(i, j));
            EXPECT_EQ(m.Orth_Cr_T[i][j], m.Orth_Cr[j][i]);
        }
    // Cr_Orth times Orth_Cr is the identity.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += m.Cr_Orth[i][k] * m.Orth_Cr[k][j];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6f);
        }
    EXPECT_NE(m.Orth_Cr[0][2], m.Orth_Cr[2][0]);
}

// The cell volume of a monoclinic cell: cctbx uctbx.unit_cell((7.1, 8.2,
// 9.3, 90, 101.5, 90)).volume() = 530.576312 (phase_content.txt).
TEST_F(Phase_Profile_Listing, CellVolumeAgainstCctbx) {
    set_phase(1, "P 21/C", {7.1f, 8.2f, 9.3f, 90, 101.5f, 90}, {});
    Write_Phase_Profile(*job, 1, 1);
    EXPECT_NEAR(pp(1, 1).Cell_Volume, 530.576312, 530.576312 * 2e-6);
}

// More March-Dollase axes than the five a phase keeps in a pattern: five
// axis lines, none read beyond the stored axes.
TEST_F(Phase_Profile_Listing, MarchDollaseAxesKeptWithinTheStoredFive) {
    st().r.pattern[0].Nor = 3;
    auto& q = st().r.profile_pattern[0][0];
    q.Pref_Axis_Count = 7;
    q.Pref_Directions[4] = {1, 1, 1, 0};
    value(1, 1, 93) = 0.75f;  // MD-r of axis 5
    Write_Phase_Profile(*job, 1, 1);
    const auto out = listing();
    auto head = std::find(out.begin(), out.end(), "!    Pref-hkl           MD-r   Code(MD-r)    Fraction  Code(Fract.)");
    ASSERT_NE(head, out.end());
    ASSERT_EQ(out.end() - head, 6);
    EXPECT_EQ(out.back(), "  1.00  1.00  1.00      0.7500    0.000      0.0000    0.000");
}

// Npr 9 on a time-of-flight pattern with cylinder absorption (kind 2): the
// coefficients are set from half the bank angle, they are the set the
// pattern's intensity correction reads, and nothing is listed for them; a
// constant-wavelength pattern leaves them alone.
TEST_F(Phase_Profile_Listing, TimeOfFlightCylinderAbsorption) {
    auto& pat = st().r.pattern[0];
    pat.Uni = 1;
    pat.Iabscor = 2;
    pat.Bank_2Theta = 90.0f;
    pp(1, 1).Npr = 9;
    Write_Phase_Profile(*job, 1, 1);
    EXPECT_EQ(job->pattern_reader.Cylinder_Absorption_Coeffs, Set_Cylinder_Absorption_Coeffs(45.0f));
    EXPECT_NE(job->pattern_reader.Cylinder_Absorption_Coeffs, Set_Cylinder_Absorption_Coeffs(0.0f));
    // The intensity correction of the pattern reads that set.
    EXPECT_EQ(Correction_Input_Of(*job, 0, 0).Cylinder_K, Set_Cylinder_Absorption_Coeffs(45.0f));
    // Iabscor 4 with a bank angle of 0 (a = 0): the constant terms c1
    // 1.71133, c2 -0.0927, c3 1.697653, c6 0.003045, c7 0.01433902, c9
    // 1.933433 + 1.163198 = 3.096631, c10 0.00044365 - 0.004259 = -0.00381535.
    pat.Iabscor = 4;
    pat.Bank_2Theta = 0.0f;
    Write_Phase_Profile(*job, 1, 1);
    {
        const auto K = Correction_Input_Of(*job, 0, 0).Cylinder_K;
        const float expected[] = {1.71133f, -0.0927f, 1.697653f, 0.003045f, 0.01433902f, 3.096631f, -0.00381535f};
        const int index[] = {0, 1, 2, 5, 6, 8, 9};
        for (int k = 0; k < 7; ++k) EXPECT_NEAR(K[static_cast<std::size_t>(index[k])], expected[k], 2e-5f) << "c" << index[k] + 1;
    }
    job->pattern_reader.Cylinder_Absorption_Coeffs = {};
    pat.Uni = 0;
    Write_Phase_Profile(*job, 1, 1);
    EXPECT_EQ(job->pattern_reader.Cylinder_Absorption_Coeffs, (std::array<float, 10>{}));
}
