// SPDX-License-Identifier: GPL-3.0-or-later
// The global and background parameters of a pattern in the cycle results:
// moves by m R_gl VX(p), the wavelength and ratio taken over (the doublet
// keeping its ratio), the microabsorption and file-background range checks,
// the calibration constants, the background kinds and their lines in the
// listing, summary and parameter file, against hand-written text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cycle/shift_job.hpp"
#include "engine_checks.hpp"

namespace kestrel::engine {
namespace {

using test::expect_lines;
using test::Lines;
using test::Shift_Job;

Pattern_Params& globals(Shift_Job& j) { return j.st().r.pattern_params[0]; }
float& value(Shift_Job& j, int s) { return globals(j).Glb_Value[static_cast<std::size_t>(s - 1)]; }
float& multiplier(Shift_Job& j, int s) { return globals(j).Glb_Code[static_cast<std::size_t>(s - 1)]; }
void refine(Shift_Job& j, int s, int p, float m) {
    globals(j).Glb_Number[static_cast<std::size_t>(s - 1)] = p;
    multiplier(j, s) = m;
}
Pattern_Control& pattern(Shift_Job& j) { return j.st().r.pattern[0]; }
// A 2-theta pattern without background coefficients (two fixed points).
void plain_pattern(Shift_Job& j) {
    Pattern_Control& p = pattern(j);
    p.Uni = 0;
    p.Job = 0;
    p.Nba = 2;
    p.Nba_Sign = 1;
    p.MORE = 0;
}

// R_gl = 0.5.
//   zero 0.01, p1: VX 2^-6, RJAC 2^-14: 0.0178125, shift and sigma 0.0078125.
//   lambda 1.5406, p2: VX 2^-9, RJAC 2^-20: 1.5415766, shift and sigma 2^-10.
//   ratio 0.5, p3: VX -2^-3, RJAC 2^-8: 0.4375, shift -0.0625, sigma 0.0625.
TEST(Global_Shifts, ZeroWavelengthRatioLinesAndParameterFile) {
    KESTREL_REQUIRE_SHIFT_RULE();
    Shift_Job j;
    j.st().r.run.R_gl = 0.5f;
    j.st().r.run.Rpa = 1;
    plain_pattern(j);
    pattern(j).Lambda1 = pattern(j).Lambda2 = 1.5406f;
    value(j, 1) = 0.01f;
    value(j, 9) = 1.5406f;
    value(j, 13) = 0.5f;
    refine(j, 1, 1, 1.0f);
    refine(j, 9, 2, 1.0f);
    refine(j, 13, 3, 1.0f);
    j.solution(1, 0.015625f, 1.0f / 16384.0f);
    j.solution(2, 0.001953125f, 1.0f / 1048576.0f);
    j.solution(3, -0.125f, 1.0f / 256.0f);
    Pattern_Global_Shifts(*j.job, j.call, 1);

    EXPECT_FLOAT_EQ(value(j, 1), 0.0178125f);
    EXPECT_FLOAT_EQ(pattern(j).Lambda1, 1.5406f + 0.0009765625f);
    EXPECT_FLOAT_EQ(pattern(j).Lambda2, pattern(j).Lambda1);  // one wavelength stays one
    EXPECT_FLOAT_EQ(pattern(j).Lambda_Weight[1], 0.4375f);
    EXPECT_FLOAT_EQ(j.job->arrays.SVALX.data[3], 0.0625f);
    expect_lines(j.lines(Listing_Unit), {"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", "",
                                         " => Zero-point:     0.0178    0.0078    0.0078",
                                         " => Refined wavelength:   1.541577  0.000977  0.000977",
                                         " => Refined ratio(Lamba2/Lambda1):   0.437500 -0.062500  0.062500", "",
                                         " => Cos( theta)-shift parameter :   0.0000  0.0000  0.0000",
                                         " => Sin(2theta)-shift parameter :   0.0000  0.0000  0.0000"});
    expect_lines(j.lines(Summary_Unit), {"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", "",
                                         " => Zero-point:     0.0178    0.0078",
                                         " => Refined wavelength:   1.541577  0.000977",
                                         " => Refined ratio(Lamba2/Lambda1):   0.437500  0.062500",
                                         " => Cos( theta)-shift parameter :   0.0000  0.0000",
                                         " => Sin(2theta)-shift parameter :   0.0000  0.0000"});
    expect_lines(j.lines(Parameter_Unit), {"ZERO    0.01781   0.00781", "LAMB    1.54158   0.00098"});
}

// A refined wavelength moves the K-alpha doublet as a whole: Lambda2 keeps
// its ratio to Lambda1 (1.5444 / 1.5406) instead of collapsing onto it. The
// slot holds 1.6 before a zero shift, so the rule's stand-in serves too.
TEST(Global_Shifts, RefinedWavelengthKeepsTheDoubletRatio) {
    Shift_Job j;
    plain_pattern(j);
    pattern(j).Lambda1 = 1.5406f;
    pattern(j).Lambda2 = 1.5444f;
    value(j, 9) = 1.6f;
    refine(j, 9, 1, 1.0f);
    j.call.list_out = j.call.list_sum = false;
    Pattern_Global_Shifts(*j.job, j.call, 1);
    EXPECT_FLOAT_EQ(pattern(j).Lambda1, 1.6f);
    EXPECT_NEAR(pattern(j).Lambda2 / pattern(j).Lambda1, 1.5444 / 1.5406, 1e-6);
    // A wavelength that is not positive is not taken over.
    value(j, 9) = -1.0f;
    Pattern_Global_Shifts(*j.job, j.call, 1);
    EXPECT_FLOAT_EQ(pattern(j).Lambda1, 1.6f);
}

// Microabsorption (fixed values, zero shifts): P0 above 1 and the first
// negative of P0, Cp, Tau go back by their listed shift with the multiplier
// halved and a warning on the screen and in the listing, whatever the
// listing flags.
TEST(Global_Shifts, MicroabsorptionChecks) {
    struct Case {
        float p0, cp, tau;
        float m0, mcp, mtau;  // multipliers after the call, from 10, 20, 40
        Lines screen, listing;
    };
    const Lines p0_out = {"", " ----> Warning! Microabsorption parameter P0 >1 !",
                          "       Program is fixing P0 to previous value (s.d. unreliable)"};
    const Lines neg_out = {"", " ----> Warning! Some microabsorption parameter is negative!",
                           "    Program is fixing such parameters to previous values (s.d. unreliables)"};
    const std::string p0_screen = " Warning! Microabsorption parameter P0 > 1, fixed to previous value !";
    const std::string neg1 = " Warning! Some microabsorption parameter < 0",
                      neg2 = " Program is fixing such parameters to previous values! ";
    const Case cases[] = {
        {1.2f, 0.1f, 0.2f, 5.0f, 20.0f, 40.0f, {p0_screen}, p0_out},
        {1.0f, 0.1f, 0.2f, 10.0f, 20.0f, 40.0f, {}, {}},  // P0 = 1 is in range
        {0.5f, -0.1f, -0.2f, 10.0f, 10.0f, 40.0f, {neg1, neg2}, neg_out},  // only Cp this cycle
        {0.5f, 0.1f, -0.2f, 10.0f, 20.0f, 20.0f, {neg1, neg2}, neg_out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "P0 " << c.p0 << " Cp " << c.cp << " Tau " << c.tau);
        Shift_Job j;
        plain_pattern(j);
        pattern(j).MORE = 1;
        value(j, 10) = c.p0;
        value(j, 11) = c.cp;
        value(j, 12) = c.tau;
        multiplier(j, 10) = 10.0f;
        multiplier(j, 11) = 20.0f;
        multiplier(j, 12) = 40.0f;
        j.call.list_out = j.call.list_sum = false;
        Pattern_Global_Shifts(*j.job, j.call, 1);
        EXPECT_FLOAT_EQ(value(j, 10), c.p0);
        EXPECT_FLOAT_EQ(multiplier(j, 10), c.m0);
        EXPECT_FLOAT_EQ(multiplier(j, 11), c.mcp);
        EXPECT_FLOAT_EQ(multiplier(j, 12), c.mtau);
        ASSERT_EQ(j.messages.lines.size(), c.screen.size());
        for (std::size_t i = 0; i < c.screen.size(); ++i)
            // The screen drops the leading and trailing blanks of the text.
            EXPECT_NE(j.messages.lines[i].find(c.screen[i].substr(1, c.screen[i].find_last_not_of(' '))),
                      std::string::npos)
                << j.messages.lines[i];
        expect_lines(j.lines(Listing_Unit), c.listing);
    }
}

// The background kinds by Nba and its sign: the headers listed, the count
// of listing lines (8 of the pattern's own: header 3, zero 2, calibration
// 3) and of parameter-file lines (ZERO and the kind's).
TEST(Global_Shifts, BackgroundKinds) {
    struct Case {
        int nba, sign, more;
        Lines heads;
        std::size_t listing, parameter_file;
        int bkg_refined = 0;
    };
    const std::string poly = " => Background Polynomial Parameters ==>",
                      debye = " => Background Debye-Parameters ==>",
                      file = " => Background transforming coefficients ==>",
                      cosine = " =>  Cosine Revavuz Background Parameters ==>",
                      cheb = " =>  Chebychev Polynomials Background Parameters ==>",
                      user = " => Additional background coefficients (linear combination of user-given profiles)";
    const Case cases[] = {
        {0, 1, 0, {poly}, 8 + 7, 1 + 2},
        {3, 1, 0, {}, 8, 1},  // three background points, not a polynomial
        {3, -1, 0, {poly}, 8 + 13, 1 + 4},
        {1, -1, 0, {poly, debye}, 8 + 7 + 11, 1 + 2 + 4},
        {1, 1, 2, {user, file}, 8 + 3 + 6, 1 + 2},
        {4, -1, 0, {cosine}, 8 + 19, 1 + 4},  // 12 of the 18 coefficients to the file
        {5, -1, 0, {cheb}, 8 + 25, 1 + 4},
        {2, -1, 0, {}, 8, 1},
        {0, 1, 3, {poly, user}, 8 + 7 + 3 + 6, 1 + 2 + 1},  // with microabsorption: 6 lines, MICR
        {0, 1, 1, {poly}, 8 + 7 + 6, 1 + 2 + 1},
        // A refined polynomial (VARY backgd raises Bkg_Refined without
        // points): still a polynomial, no interpolation header.
        {0, 1, 0, {poly}, 8 + 7, 1 + 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "Nba " << c.sign * c.nba << " MORE " << c.more << " refined "
                                        << c.bkg_refined);
        Shift_Job j;
        j.st().r.run.Rpa = 1;
        plain_pattern(j);
        pattern(j).Nba = c.nba;
        pattern(j).Nba_Sign = c.sign;
        pattern(j).MORE = c.more;
        pattern(j).N_Back_Profiles = 2;
        pattern(j).Bkg_Refined = c.bkg_refined;
        value(j, 10) = 0.5f;  // P0 in range
        Pattern_Global_Shifts(*j.job, j.call, 1);
        const Lines out = j.lines(Listing_Unit);
        Lines heads;
        for (const std::string& l : out)
            if (l.rfind(" => B", 0) == 0 || l.rfind(" =>  ", 0) == 0 || l.rfind(" => A", 0) == 0) heads.push_back(l);
        expect_lines(heads, c.heads);
        EXPECT_EQ(out.size(), c.listing);
        EXPECT_EQ(j.lines(Parameter_Unit).size(), c.parameter_file);
    }
}

// The polynomial block with values (G12.5 of 1..6: F8.4 and four blanks;
// G12.4 in the parameter file: F8.3 and four blanks).
TEST(Global_Shifts, PolynomialLines) {
    Shift_Job j;
    j.st().r.run.Rpa = 1;
    plain_pattern(j);
    pattern(j).Nba = 0;
    for (int s = 14; s <= 19; ++s) value(j, s) = static_cast<float>(s - 13);
    Pattern_Global_Shifts(*j.job, j.call, 1);
    Lines out = j.lines(Listing_Unit), sum = j.lines(Summary_Unit);
    const Lines rows7 = {"       1.0000      0.0000      0.0000    ", "       2.0000      0.0000      0.0000    ",
                         "       3.0000      0.0000      0.0000    ", "       4.0000      0.0000      0.0000    ",
                         "       5.0000      0.0000      0.0000    ", "       6.0000      0.0000      0.0000    "};
    ASSERT_GE(out.size(), 12u);
    Lines block7(out.begin() + 5, out.begin() + 12);
    Lines want7 = {" => Background Polynomial Parameters ==>"};
    want7.insert(want7.end(), rows7.begin(), rows7.end());
    expect_lines(block7, want7);
    ASSERT_GE(sum.size(), 13u);
    Lines block8(sum.begin() + 5, sum.begin() + 13);
    Lines want8 = {" => Background Polynomial Parameters ==>"};
    for (int v = 1; v <= 6; ++v)
        want8.push_back(std::string(29, ' ') + "  " + std::to_string(v) + ".0000      0.0000    ");
    want8.push_back(" ");
    expect_lines(block8, want8);
    expect_lines(j.lines(Parameter_Unit),
                 {"ZERO    0.00000   0.00000",
                  "BACK    1.000       2.000       3.000       4.000       5.000       6.000    ",
                  "SIGM    0.000       0.000       0.000       0.000       0.000       0.000    "});
}

// A file background (Nba 1): a refined stretch c beyond 0.1 goes to 0 with
// the listed standard deviation 0.9999; a fixed shift d beyond 3 stays.
TEST(Global_Shifts, FileBackgroundRangeChecks) {
    Shift_Job j;
    j.st().r.run.Rpa = 1;
    plain_pattern(j);
    pattern(j).Nba = 1;
    value(j, 14) = 1.0f;
    value(j, 16) = 0.15f;
    value(j, 17) = 3.5f;
    refine(j, 16, 1, 1.0f);
    Pattern_Global_Shifts(*j.job, j.call, 1);
    EXPECT_FLOAT_EQ(value(j, 16), 0.0f);
    EXPECT_FLOAT_EQ(value(j, 17), 3.5f);
    expect_lines(j.lines(Listing_Unit),
                 {"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", "", " => Zero-point:     0.0000    0.0000    0.0000",
                  "", " => Background transforming coefficients ==>",
                  "                  1.000000        0.000000        0.000000",
                  "                  0.000000        0.000000        0.000000",
                  "                  0.000000        0.000000        0.999900",
                  "                  3.500000        0.000000        0.000000", "",
                  " => Cos( theta)-shift parameter :   0.0000  0.0000  0.0000",
                  " => Sin(2theta)-shift parameter :   0.0000  0.0000  0.0000"});
    expect_lines(j.lines(Summary_Unit),
                 {"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "", "", " => Zero-point:     0.0000    0.0000", "",
                  " => Background transforming coefficients  ==>", "",
                  "         a/Sa          b/Sb          c/Sc          d/Sd ", "",
                  "       1.00000       0.00000       0.00000       3.50000",
                  "       0.00000       0.00000       0.99990       0.00000", " ",
                  " => Cos( theta)-shift parameter :   0.0000  0.0000",
                  " => Sin(2theta)-shift parameter :   0.0000  0.0000"});
}

// Calibration: the working constants are the slots plus the resolution
// file's constants, set in every cycle, listed or not; a Laue pattern gets
// the header only.
TEST(Global_Shifts, CalibrationConstantsAndLaueHeader) {
    Shift_Job j;
    plain_pattern(j);
    Pattern_Control& p = pattern(j);
    p.Uni = 1;
    p.Npr = 10;
    value(j, 2) = 100.0f;
    value(j, 3) = -2.0f;
    value(j, 5) = 0.5f;
    value(j, 6) = 0.25f;
    auto& irf = j.st().r.irf.pattern[0];
    irf.Dtt1_i = 5000.0f;
    irf.Dtt2_i = 1.5f;
    irf.Dtt1t_i = 10.0f;
    irf.Dtt2t_i = 2.0f;
    j.call.list_sum = false;
    Pattern_Global_Shifts(*j.job, j.call, 1);
    EXPECT_FLOAT_EQ(p.Dtt1_Total, 5100.0f);
    EXPECT_FLOAT_EQ(p.Dtt2_Total, -0.5f);
    EXPECT_FLOAT_EQ(p.Dtt1t_Total, 10.5f);
    EXPECT_FLOAT_EQ(p.Dtt2t_Total, 2.25f);
    const Lines out = j.lines(Listing_Unit);
    ASSERT_EQ(out.size(), 13u);
    expect_lines(Lines(out.begin() + 5, out.end()),
                 {"", " => T.O.F.- dtt1 (    TOFo=dtt1*dsp    ):    100.00      0.00      0.00",
                  " => T.O.F.- dtt2 (TOF=TOFo+dtt2*dsp*dsp):     -2.00      0.00      0.00",
                  " => T.O.F.- Zero-Thermal component      :    0.0000    0.0000    0.0000",
                  " => T.O.F.- dtt1t(    TOFo=dtt1t*dsp   ):    0.5000    0.0000    0.0000",
                  " => T.O.F.- dtt2t(TOF= TOFo - dtt2t/dsp):    0.2500    0.0000    0.0000",
                  " => T.O.F.- X-cross-over (in 1/dsp)     :    0.0000    0.0000    0.0000",
                  " => T.O.F.- Width of cross-over in  dsp :    0.0000    0.0000    0.0000"});

    Shift_Job laue;
    pattern(laue).Uni = 10;
    laue.st().r.run.Rpa = 1;
    Pattern_Global_Shifts(*laue.job, laue.call, 1);
    // A Laue pattern without spectrum, absorption or detector models.
    expect_lines(laue.lines(Listing_Unit),
                 {"", " ==> GLOBAL PARAMETERS FOR PATTERN#  1", "",
                  " => Information about Monochromatic multiphasic single crystals: NO GLOBAL PARAMETERS"});
    EXPECT_TRUE(laue.lines(Parameter_Unit).empty());
}

}  // namespace
}  // namespace kestrel::engine
