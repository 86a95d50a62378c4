// SPDX-License-Identifier: GPL-3.0-or-later
// The codewords of a phase's pattern-dependent parameters: the lines of each
// layout written by hand from their edit descriptors, the generalised strain
// rows of every Laue class, and the clamp of limited symmetry-mode
// amplitudes.
#include <cstdio>

#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace {

// The slots of a phase in a pattern by their control-file labels (1-based),
// as the profile block of the control file numbers them.
namespace slot {
constexpr int Scale = 1, Bov = 2, U = 3, V = 4, W = 5, Pref1 = 12, Pref2 = 13, Asy1 = 14, X = 15, Y = 16,
              Shape1 = 17, Str1 = 18, Str2 = 19, Str3 = 20, LorStr = 33, GauSiz = 34, Asy2 = 35, Asy3 = 36,
              Asy4 = 37, S_L = 41, D_L = 42, U_Lam2 = 43, V_Lam2 = 44, W_Lam2 = 45, U_Rght = 46, V_Rght = 47,
              W_Rght = 48, EtaRght0 = 49, X_Rght = 50, LorSiz = 51, Alph0t = 60;
// Scale factor k of a phase with several: Scale, Bov, U, V, W, Pref1, then
// Str3 on, then from Asy3.
constexpr int scale_factor(int k) {
    return k == 1 ? Scale : k == 2 ? Bov : k <= 5 ? U + k - 3 : k == 6 ? Pref1 : k <= 21 ? Str3 + k - 7 : Asy3 + k - 22;
}
}  // namespace slot

std::string F(const char* format, double v) {
    char b[64];
    std::snprintf(b, sizeof b, format, v);
    return b;
}

class Codewords : public Phase_Listing_Test {
protected:
    void SetUp() override {
        Phase_Listing_Test::SetUp();
        phase(1).Nat = 0;
        pp(1, 1).Contribution = 1;
        pp(1, 1).Npr = 5;
        st().r.pattern[0].Npr = 5;
    }
};

}  // namespace

// A phase that does not contribute writes nothing.
TEST_F(Codewords, NoContributionNoLines) {
    pp(1, 1).Contribution = 0;
    Write_Profile_Codewords(*job, 1, 1);
    EXPECT_TRUE(listing().empty());
}

// Integrated intensities with domains: 7 domains give the ( 1: 6) row with
// six codes and the ( 7:12) row with none; 6 domains the ( 1: 5) row with
// five. The domain fractions of domains 2.. are scale factors 2..; the
// extinction codes are those of Pref2, Asy1, X, Y, Shape1, Str1, Str2.
TEST_F(Codewords, DomainFractionRows) {
    pp(1, 1).Irf = 4;
    for (int k = 1; k <= 8; ++k) code(1, 1, slot::scale_factor(k)) = 10.0f * static_cast<float>(k) + 1.0f;
    const int ext[] = {slot::Pref2, slot::Asy1, slot::X, slot::Y, slot::Shape1, slot::Str1, slot::Str2};
    for (int k = 0; k < 7; ++k) code(1, 1, ext[k]) = 100.0f + 10.0f * static_cast<float>(k);
    std::string extinction = " => Extinction parameters: ";
    for (int k = 0; k < 7; ++k) extinction += F("%8.3f", 100.0 + 10.0 * k);
    const Lines tail = {"", extinction, ""};

    phase(1).N_Domains = 7;
    Write_Profile_Codewords(*job, 1, 1);
    Lines want = {"", " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:", "",
                  " => Scale factor :   11.000", "",
                  " => Domain Fractions ( 1: 6):   21.000  31.000  41.000  51.000  61.000  71.000",
                  "                     ( 7:12): "};
    want.insert(want.end(), tail.begin(), tail.end());
    expect_lines(listing(), want);

    phase(1).N_Domains = 6;
    Write_Profile_Codewords(*job, 1, 1);
    want = {"", " ==> CODEWORDS FOR Scale, Domain Fractons and Extinction PARAMETERS:", "",
            " => Scale factor :   11.000", "", " => Domain Fractions ( 1: 5):   21.000  31.000  41.000  51.000  61.000"};
    want.insert(want.end(), tail.begin(), tail.end());
    expect_lines(listing(), want);

    // Without domains: rows of six scale-factor codes, a second one for 7.
    phase(1).N_Domains = 0;
    st().r.profile_pattern[0][0].Num_ScaleFact = 7;
    Write_Profile_Codewords(*job, 1, 1);
    want = {"", " ==> CODEWORDS FOR Scale and Extinction PARAMETERS for Pattern  1", "",
            " => Scale factors ( 1: 6):   11.000  21.000  31.000  41.000  51.000  61.000", "",
            " => Scale factors ( 7:12):   71.000  81.000   0.000   0.000   0.000   0.000"};
    want.insert(want.end(), tail.begin(), tail.end());
    expect_lines(listing(), want);
}

// A constant-wavelength profile phase: one write of the ten code lines
// (F8.3 each), then the second wavelength's and the split pseudo-Voigt's.
TEST_F(Codewords, ProfileCodesConstantWavelength) {
    for (int s = 1; s <= 60; ++s) code(1, 1, s) = static_cast<float>(s);
    st().r.pattern[0].Ratio_Negative = 1;
    pp(1, 1).Npr = 11;
    Write_Profile_Codewords(*job, 1, 1);
    auto c = [](std::initializer_list<int> slots) {
        std::string s;
        for (int k : slots) s += F("%8.3f", k);
        return s;
    };
    expect_lines(listing(),
                 {"", " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1", "",
                  " => Overall scale factor: " + c({slot::Scale}),
                  " => ETA (p-Voigt) OR M (Pearson VII): " + c({slot::Shape1}),
                  " => Overall temperature factor: " + c({slot::Bov}),
                  " => Halfwidth U,V,W: " + c({slot::U, slot::V, slot::W}),
                  " => X and Y parameters: " + c({slot::X, slot::Y}),
                  " => Direct cell parameters: " + c({6, 7, 8, 9, 10, 11}),
                  " => Preferred orientation parameters: " + c({slot::Pref1, slot::Pref2}),
                  " => Asymmetry parameters     : " + c({slot::Asy1, slot::Asy2, slot::Asy3, slot::Asy4}),
                  " => Strain parameters        : " + c({slot::Str1, slot::Str2, slot::Str3}),
                  " => Size   parameters        : " + c({slot::GauSiz, slot::LorSiz}),
                  " => CU2,CV2,CW2 for lambda(2) :" + c({slot::U_Lam2, slot::V_Lam2, slot::W_Lam2}),
                  " => Split pV right halfwidth parameters CUr,CVr,CWr: " +
                      c({slot::U_Rght, slot::V_Rght, slot::W_Rght}),
                  " => Split pV right CEtaR0 and CXr parameters: " + c({slot::EtaRght0, slot::X_Rght}),
                  " => Left and right CPar (FWHM~Par/TanT):" + c({slot::S_L, slot::D_L})});
}

// A time-of-flight phase: the scale code in G13.6 (21: F9.4 and four blanks),
// the two-blank "Codeword  - T.O.F." lines, "Sig-2", the trailing blank
// line, and the thermal line of Npr 10 (A,4F10.4).
TEST_F(Codewords, ProfileCodesTimeOfFlight) {
    st().r.pattern[0].Uni = 1;
    pp(1, 1).Npr = 10;
    code(1, 1, slot::Scale) = 21.0f;
    code(1, 1, slot::Shape1) = 31.0f;
    code(1, 1, slot::Alph0t) = 41.0f;
    Write_Profile_Codewords(*job, 1, 1);
    const Lines got = listing();
    ASSERT_EQ(got.size(), 17u);
    EXPECT_EQ(got[1], " ==> CODEWORDS FOR PROFILE PARAMETERS of PATTERN#  1");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], " => Codeword - Overall scale factor:   21.0000    ");
    EXPECT_EQ(got[4], " => Codeword  - T.O.F. Extinction parameter:  31.0000");
    EXPECT_EQ(got[6], " => Codewords - T.O.F. Gaussian variances Sig-2, Sig-1, Sig-0:      0.00000     0.00000     0.00000");
    EXPECT_EQ(got[11], " => Codewords - Direct cell parameters:    0.0000   0.0000   0.0000   0.0000   0.0000   0.0000");
    EXPECT_EQ(got[15], "");
    EXPECT_EQ(got[16].rfind(" => Codewords - Thermal alpha0t,beta0t,alpha1t,beta1t (", 0), 0u);
    EXPECT_EQ(got[16].substr(got[16].size() - 40), "   41.0000    0.0000    0.0000    0.0000");
}

// The generalised strain of every Laue class: the class name, each row's
// header and its values and codes (F14.6, F13.6 for class 3), the values
// taken from Str1 on in order.
TEST_F(Codewords, GeneralisedStrainRowsOfEveryLaueClass) {
    const struct {
        int model;
        const char* name;
        std::vector<std::pair<const char*, int>> rows;
    } classes[] = {
        {1, " -1  ",
         {{"    S_400         S_040         S_004         S_220         S_202", 5},
          {"    S_022         S_211         S_121         S_112         S_301", 5},
          {"    S_301         S_130         S_103         S_013         S_031", 5}}},
        {2, " 2/m ",
         {{"    S_400         S_040         S_004         S_220         S_202", 5},
          {"        S_022         S_121         S_301         S_103", 4}}},
        {-2, " 2/m ",
         {{"        S_400         S_040         S_004         S_220         S_202", 5},
          {"        S_022         S_112         S_310         S_130", 4}}},
        {3, " mmm ", {{"       S_400        S_040        S_004        S_220        S_202        S_022", 6}}},
        {4, " 4/m ", {{"        S_400         S_004         S_220         S_202", 4}}},
        {5, "4/mmm", {{"        S_400         S_004         S_220         S_202", 4}}},
        {6, " -3 R", {{"        S_400         S_004         S_112         S_211", 4}}},
        {7, "-3m R", {{"        S_400         S_004         S_112         S_211", 4}}},
        {8, " -3  ", {{"        S_400         S_004         S_112", 3}}},
        {9, " -3m1", {{"        S_400         S_004         S_112", 3}}},
        {10, " -31m", {{"        S_400         S_004         S_112", 3}}},
        {11, " 6/m ", {{"        S_400         S_004         S_112", 3}}},
        {12, "6/mmm", {{"        S_400         S_004         S_112", 3}}},
        {13, " m3  ", {{"        S_400         S_220", 2}}},
        {14, " m3m ", {{"        S_400         S_220", 2}}},
    };
    for (int s = slot::Str1; s < slot::Str1 + 15; ++s) {
        value(1, 1, s) = 0.5f * static_cast<float>(s);
        code(1, 1, s) = static_cast<float>(10 * s + 1);
    }
    phase(1).Str = 1;
    for (const auto& k : classes) {
        SCOPED_TRACE(k.model);
        phase(1).Strain_Model = k.model;
        listing();
        Write_Profile_Codewords(*job, 1, 1);
        const Lines got = listing();
        // After the profile block (13 lines): two blank lines and the class.
        Lines want = {"", "", std::string(" => Generalized S_HKL Strain parameters and codes for Laue Class ") + k.name};
        int s = slot::Str1;
        const char* w = k.model == 3 ? "%13.6f" : "%14.6f";
        for (const auto& [header, n] : k.rows) {
            want.push_back(header);
            std::string v, c;
            for (int i = 0; i < n; ++i, ++s) {
                v += F(w, 0.5 * s);
                c += F(w, 10.0 * s + 1.0);
            }
            want.push_back(v);
            want.push_back(c);
        }
        // Strain models above 8 add their five coefficients before the rows.
        std::size_t from = 13;
        if (k.model > 8) {
            ASSERT_GT(got.size(), 16u);
            EXPECT_EQ(got[13], " => Additional strain parameters and codes: ");
            from = 16;
        }
        // Npr 5: no Lorentzian strain line.
        ASSERT_EQ(got.size(), from + want.size());
        expect_lines(Lines(got.begin() + static_cast<std::ptrdiff_t>(from), got.end()), want);
    }
}

// Str 0 with a strain model of class 9 and Npr 7: the additional strain
// parameters (slots 21..25, G14.5) and the Lorentzian strain line; Str 2:
// the generalised size block (slots 51..56).
TEST_F(Codewords, AdditionalStrainSizeAndLorentzianStrain) {
    phase(1).Strain_Model = 9;
    phase(1).Str = 2;
    pp(1, 1).Npr = 7;
    value(1, 1, 21) = 1.5f;
    code(1, 1, 21) = 211.0f;
    value(1, 1, slot::LorSiz) = 0.25f;
    code(1, 1, slot::LorSiz) = 511.0f;
    value(1, 1, slot::LorStr) = 3.0f;
    code(1, 1, slot::LorStr) = 331.0f;
    Write_Profile_Codewords(*job, 1, 1);
    const Lines got = listing();
    // The profile block's 13 lines, then 3 + 7 + 2.
    ASSERT_EQ(got.size(), 13u + 3u + 7u + 2u);
    EXPECT_EQ(got[13], " => Additional strain parameters and codes: ");
    // G14.5: 1.5 as F10.4 and four blanks, 211 as F10.2 and four blanks.
    EXPECT_EQ(got[14].substr(0, 14), "    1.5000    ");
    EXPECT_EQ(got[15].substr(0, 14), "    211.00    ");
    const Lines size = {"", "", " => Generalized Size parameters and codes", "", ""};
    expect_lines(Lines(got.begin() + 16, got.begin() + 21), size);
    // G14.6 of 0.25: F10.6 and four blanks.
    EXPECT_EQ(got[21].substr(0, 14), "  0.250000    ");
    EXPECT_EQ(got[22].substr(0, 14), "    511.000000");
    EXPECT_EQ(got[23], " =>  Lorentzian strain coeff.+ code ");
    EXPECT_EQ(got[24], "      3.000000    331.000000");
}

// Limited symmetry-mode amplitudes are clamped into [-E, E] (0.7 -> 0.5,
// -0.9 -> -0.5, 0.2 kept); without the limit they are left alone. The TLS
// blocks of a rigid-body phase are listed with their names.
TEST_F(Codewords, AmplitudeClampAndTlsLines) {
    phase(1).Jbt = 6;
    st().r.atom_tables.Modes[0].Amplitude_Count = 3;
    phase(1).Max_Amplitude = 0.5f;
    const float a[] = {0.7f, -0.9f, 0.2f};
    for (int i = 0; i < 3; ++i) value(1, 1, 98 + i) = a[i];
    Write_Profile_Codewords(*job, 1, 1);
    Lines got = listing();
    EXPECT_EQ(got.back(), " => Amplitudes of symmetry modes not constrained ");
    EXPECT_FLOAT_EQ(value(1, 1, 98), 0.7f);
    st().r.atom_tables.Modes[0].Max_Amplitude_Given = true;
    Write_Profile_Codewords(*job, 1, 1);
    got = listing();
    EXPECT_EQ(got.back(), " => Amplitudes of symmetry modes limited to interval: ( -0.5000  0.5000 )");
    EXPECT_FLOAT_EQ(value(1, 1, 98), 0.5f);
    EXPECT_FLOAT_EQ(value(1, 1, 99), -0.5f);
    EXPECT_FLOAT_EQ(value(1, 1, 100), 0.2f);

    phase(1).Jbt = 4;
    phase(1).Furth = 2;
    st().r.Further_Label[0] = {"L11", "L22"};
    value(1, 1, 98) = 1.25f;
    code(1, 1, 98) = 981.0f;
    Write_Profile_Codewords(*job, 1, 1);
    got = listing();
    ASSERT_GE(got.size(), 6u);
    const Lines want = {"", "", " => TLS parameters : ", "", "", "  L11      1.2500    981.0000",
                        "  L22     -0.5000      0.0000"};
    expect_lines(Lines(got.end() - 7, got.end()), want);
}
