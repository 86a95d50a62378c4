// SPDX-License-Identifier: GPL-3.0-or-later
// The run set-up's options, background and scattering listings, the pattern
// blocks, the initial background and the calculation modes. Expected lines
// are written by hand from the layouts (edit descriptors worked out in the
// comments); expected values are derived by hand or with numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_fixture.hpp"

namespace kestrel::engine {
namespace {

using namespace test;

// ---- Linear restraints and options -------------------------------------------

TEST(SetupOptions, LinearRestraintEndsWithArrowBeforeItsValue) {
    Setup_Job s;
    s.st().r.run.NLI = 1;
    Linear_Restraint r;
    r.Restraint_Id = "R1";
    r.Restraint_Terms = 2;
    // Together the two terms read 1 * P5 - 1 * P7 = 0 with sigma 0.01, which ties the two
    // parameters to equality. The second coefficient shows that a minus sign stays inside its F8.4
    // field: the joining plus is still printed, giving "+ -1.0000".
    r.Restraint_Coeff[0] = 1.0f, r.Restraint_Param[0] = 5;
    r.Restraint_Coeff[1] = -1.0f, r.Restraint_Param[1] = 7;
    r.Restraint_Value = 0.0f, r.Restraint_Sigma = 0.01f;
    s.st().kept.restraints = {r};
    Write_Linear_Restraints(*s.job);
    // Terms (F8.4,A,I3,A): "  1.0000" " * Par(" "  5" ") +"; the last "+"
    // and the blank after it become "->"; then F10.5, "+/-", F10.5.
    expect_lines(s.listing(), {"", " ==>  GLOBAL LINEAR RESTRAINTS", "",
                               " =>  A set of  1 linear restraints have been provided:",
                               "    Restraint named: R1 with   2 coefficients",
                               "  1.0000 * Par(  5) + -1.0000 * Par(  7) ->   0.00000+/-   0.01000"});
}

TEST(SetupOptions, XrayProfilePatternOptionsCyclesAndRelaxation) {
    Setup_Job s;
    auto& run = s.st().r.run;
    run.Nph = 1, run.Pcr = 1, run.Mat = 1, run.Refined_Parameter_Count = 1, run.NCY = 10, run.Eps = 0.1f;
    auto& c = s.pat();
    c.Job = 0, c.Ins = 10, c.Ipr = 0, c.Ppl = 0, c.Prf = 1, c.Ioc = 1, c.Ls1 = 0, c.Ls3 = 1, c.Uni = 0;
    // The ratio line expects 0.5000 from weights 1.0 and 0.5. Because the first weight is 1, this
    // case cannot tell a quotient from the second weight printed alone.
    c.Lambda1 = 1.5406f, c.Lambda2 = 1.5444f, c.Lambda_Weight = {1.0f, 0.5f};
    c.Cthm = 0.8f, c.AsyLim = 50.0f, c.muR = 0.0f, c.muR2 = 0.0f, c.Wdt = 8.0f;
    c.Sent0 = 12.5f, c.Xray_Marker = 1, c.Ilo = 0;
    Write_Io_Options(*s.job);
    const std::string data = " => X-Y type of data: 2theta/TOF/E(Kev) Intens sigma for pattern:  1";
    // F8.5, F8.4, F8.3, F8.2 of the instrument values; I4 cycles; F5.2
    // relaxation factors; F6.1 of 0.1. One refined parameter: no correlation line.
    expect_lines(s.listing(), {
        " => Generate file *.PRF for plot",
        " => Output Integrated Intensities",
        " => Generate new input file *.PCR",
        "",
        data,
        " => Wavelengths:  1.54060 1.54440",
        " => Alpha2/Alpha1 ratio:   0.5000",
        " => Cos(Monochromator angle)=   0.8000",
        " => Asymmetry correction for angles lower than   50.000 degrees",
        " => Absorption correction (AC), muR-eff =   0.0000  0.0000",
        " => Base of peaks: 2.0*HW*    8.00",
        "",
        " => Number of cycles:   10",
        " => Relaxation factors ==>    for coordinates:  1.00",
        " => for anisotropic temperature factors:  1.00",
        " => for halfwidth/strain/size parameters:  1.00",
        " => for lattice constants and propagation vectors:  1.00",
        " => EPS-value for convergence:    0.1",
        " => Low angle scale factor multiplied by sin(theta)/sin(t0), where t0=   12.50",
    });
    // The summary takes a subset of the listing: the data type, wavelengths, monochromator,
    // absorption and peak base. The intensity ratio, asymmetry limit, cycles, relaxation factors
    // and convergence value go to the listing alone.
    expect_lines(s.summary(), {"", data, " => Wavelengths:  1.54060 1.54440", " => Cos(Monochromator angle)=   0.8000",
                               " => Absorption correction (AC), muR-eff =   0.0000  0.0000",
                               " => Base of peaks: 2.0*HW*    8.00"});
    EXPECT_EQ(c.Ls3, 0);  // a single-phase job prints no merged list
    // The requested cycle count must survive the call here, unlike in the annealing run below,
    // where it is overwritten.
    EXPECT_EQ(run.NCY, 10);
}

TEST(SetupOptions, AnnealingRunHasOneCycleAndShortRelaxation) {
    Setup_Job s;
    auto& run = s.st().r.run;
    // Cry 3 selects the annealing run. NCY starts at 10 so that the forced single cycle shows both
    // in the printed line and in the stored value.
    run.Cry = 3, run.NCY = 10, run.Pcr = 1;
    s.pat().Job = 1;
    Write_Io_Options(*s.job);
    // The relaxation lines stop after the second factor in this mode, and no convergence value
    // follows. Since the whole listing is compared, an extra line would fail the test.
    expect_lines(s.listing(), {" => Generate new input file *.PCR", "", " => Number of cycles:    1",
                               " => Relaxation factors ==>    for coordinates:  1.00",
                               " => for anisotropic temperature factors:  1.00"});
    // The new count is written back to the run, not merely printed, so later code that reads NCY
    // sees one cycle.
    EXPECT_EQ(run.NCY, 1);
}

TEST(SetupOptions, InvalidFormatGoesToTheSummaryOnly) {
    Setup_Job s;
    auto& c = s.pat();
    // Ins 13 is the invalid format here. The other options are set so that the first lines of both
    // outputs are predictable: Ana 1 gives the second summary line and Iabscor 2 the first listing
    // line.
    c.Job = 1, c.Ins = 13, c.Uni = 1, c.Iabscor = 2, c.Prf = 0, c.Ioc = 0, c.Ana = 1;
    s.st().r.run.Pcr = 0;
    Write_Io_Options(*s.job);
    const Lines sum = s.summary();
    // Stops the test before the two indexed reads below if the summary is shorter than expected.
    ASSERT_GE(sum.size(), 2u);
    EXPECT_EQ(sum[0], " => Invalid instr parameter for pattern:  1");
    EXPECT_EQ(sum[1], " => Analysis of refinement at the end");
    const Lines lst = s.listing();
    // A count of zero over the whole listing proves the message is absent, wherever it might have
    // been printed.
    EXPECT_EQ(std::count(lst.begin(), lst.end(), " => Invalid instr parameter for pattern:  1"), 0);
    EXPECT_EQ(lst[0], " => Absorption correction type: 2");
}

TEST(SetupOptions, BackgroundPointsInsideExcludedRegionsAreFixed) {
    Setup_Job s;
    auto& c = s.pat();
    auto& g = s.glb();
    // Nba 6 with a positive sign means six background points given as position and height. The
    // Chebyshev test below uses the negative sign, where the same slots hold coefficients.
    c.Job = 0, c.Nba = 6, c.Nba_Sign = 1, c.Bkg_Refined = 1, c.Nex = 2;
    for (int k = 0; k < 6; ++k) {
        // Point k has its position in Bkg_Position[k] and its height and code at offset 13 + k of
        // the global arrays. Positions run from 10 to 60 and heights from 100 to 600.
        c.Bkg_Position[k] = 10.0f * (k + 1);
        g.Glb_Value[13 + k] = 100.0f * (k + 1);
        g.Glb_Code[13 + k] = 1.0f;
    }
    // Both limits of a region belong to it: the point at 10 lies in 0 to 10 and the point at 60 in
    // 55 to 60, each exactly on the upper edge. The point at 50 is below 55 and stays free.
    c.Excl_Low[0] = 0.0f, c.Excl_High[0] = 10.0f;   // the first point at its To
    c.Excl_Low[1] = 55.0f, c.Excl_High[1] = 60.0f;  // the last point at its To
    Write_Background_Points_And_Regions(*s.job);
    // 3F12.2 per point; the group's "/" after the last point ends the record,
    // which leaves an empty one; then a line holding one blank. The fixed
    // lines are (2(A,F12.2)); the regions (/,A,I3,/,A,/,20(2F12.4,/)).
    expect_lines(s.listing(), {
        " => Background ==> ",
        "    Position   Intensity",
        "       10.00      100.00        1.00",
        "       20.00      200.00        1.00",
        "       30.00      300.00        1.00",
        "       40.00      400.00        1.00",
        "       50.00      500.00        1.00",
        "       60.00      600.00        1.00",
        "",
        " ",
        " => Background height fixed to      100.00 at point (in excluded region):        10.00",
        " => Background height fixed to      600.00 at point (in excluded region):        60.00",
        "",
        " => Excluded regions for Pattern#  1",
        "    From     to",
        "      0.0000     10.0000",
        "     55.0000     60.0000",
        "",
    });
    // The point table above still shows code 1.00 for all six points, yet the first and last codes
    // are 0 afterwards. The codes are therefore cleared after the table is printed, and the
    // "fixed" lines report the change.
    const float want[6] = {0, 1, 1, 1, 1, 0};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(g.Glb_Code[13 + k], want[k]) << k;
}

TEST(SetupOptions, ExcludedRegionLeavesAnalyticBackgroundCodesAlone) {
    // A Chebyshev background has no points: its coefficients share the slots
    // of the point heights, and their unused positions (0) lie in a region
    // from 0: the codes stay.
    Setup_Job s;
    auto& c = s.pat();
    auto& g = s.glb();
    // Nba 5 with a negative sign is the Chebyshev case. Its coefficients fill slots 13 to 17, so a
    // loop that treated them as points at position 0 would clear their codes, since 0 lies within
    // the region from 0 to 5.
    c.Job = 0, c.Nba = 5, c.Nba_Sign = -1, c.Bkg_Refined = 1, c.Nex = 1;
    c.Excl_Low[0] = 0.0f, c.Excl_High[0] = 5.0f;
    for (int k = 0; k < 5; ++k) g.Glb_Code[13 + k] = 1.0f;
    Write_Background_Points_And_Regions(*s.job);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(g.Glb_Code[13 + k], 1.0f) << k;
    // No position and intensity table is expected for this kind of background, just the block of
    // excluded regions.
    expect_lines(s.listing(), {"", " => Excluded regions for Pattern#  1", "    From     to", "      0.0000      5.0000", ""});
}

TEST(SetupOptions, NeutronScatteringLengthsAndXrayCoefficients) {
    {
        // Each block builds its own job, so the names, tables and captured lines of one case
        // cannot leak into the next.
        Setup_Job s;
        auto& c = s.pat();
        c.Job = 1, c.Nsc = 2;
        c.Sfac_Name[0] = "Fe", c.Sfac_Value1[0] = 0.945f, c.Sfac_Type[0] = 0;
        c.Sfac_Name[1] = "O", c.Sfac_Value1[1] = 0.5803f, c.Sfac_Type[1] = 0;
        // A nonzero value is planted in the form factor table so that its clearing can be seen:
        // for a neutron scattering length the entry must be 0 after the call.
        c.Sfac_Table_Y[0][0] = 3.0f;
        Write_Scattering_Entries(*s.job);
        // (A,A,1X,2F10.6) with the 4-character symbol.
        expect_lines(s.listing(), {" => Scattering lengths (real & imaginary parts) ==>",
                                   "    For Fe     0.945000  0.000000", "    For O      0.580300  0.000000"});
        EXPECT_EQ(c.Sfac_Table_Y[0][0], 0.0f);
    }
    {
        Setup_Job s;
        auto& c = s.pat();
        c.Job = 1, c.Nsc = 1;
        // The pattern has the same Job 1 as the neutron case, but type 2 makes this entry an X-ray
        // form factor. The two values are then listed as Dfp and Dfpp instead of the real and
        // imaginary parts of a scattering length.
        c.Sfac_Name[0] = "Fe", c.Sfac_Value1[0] = 0.5f, c.Sfac_Value2[0] = 1.2f, c.Sfac_Type[0] = 2;
        Write_Scattering_Entries(*s.job);
        const Lines got = s.listing();
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0], " => Scattering factors ==>");
        EXPECT_EQ(got[1], " -> For Fe   Dfp=  0.500000 Dfpp=  1.200000");
        // The first 28 characters are the label, 17 long, and one 11-character number. This checks
        // the first coefficient's format without fixing the rest of the line.
        EXPECT_EQ(got[2].substr(0, 28), "    Coefficients:  11.769500");
        // Fe, International Tables Vol. C Table 6.1.1.4: a1 b1 a2 b2 a3 b3 a4 b4 c.
        const float fe[9] = {11.7695f, 4.7611f, 7.3573f, 0.3072f, 3.5222f, 15.3535f, 2.3045f, 76.8805f, 1.0369f};
        // The table is indexed by coefficient first and entry second: rows 0 to 7 alternate a and
        // b, and row 8 holds c.
        for (int j = 0; j < 9; ++j) EXPECT_NEAR(c.Sfac_Table_Y[j][0], fe[j], 1e-4) << j;
    }
    {
        Setup_Job s;
        auto& c = s.pat();
        c.Job = 0, c.Nsc = 1;
        c.Sfac_Name[0] = "FE", c.Sfac_Type[0] = 0;
        Write_Scattering_Entries(*s.job);
        // The lower-case symbol replaces the one in the pattern itself, so whatever reads
        // Sfac_Name after this call finds "fe", not "FE".
        EXPECT_EQ(c.Sfac_Name[0], "fe");  // X-ray symbols of kind 0 are looked up in lower case
    }
}

TEST(SetupOptions, RefinedParameterCount) {
    Setup_Job s;
    // This test sets no parameter codes, so the printed 7 has to come from the stored count, not
    // from a fresh count of codes.
    s.st().r.run.Refined_Parameter_Count = 7;
    Write_Refined_Parameter_Count(*s.job);
    expect_lines(s.listing(), {" => Number of Least-Squares parameters varied:     7"});
}

// ---- Pattern blocks ----------------------------------------------------------

TEST(SetupPatternBlock, CalculatedXrayPatternFromItsRange) {
    // The second argument is the room for points per pattern. It has to hold the 4501 points of
    // this range, or the call would stop the program as in TooManyPointsStops.
    Setup_Job s(1, 5000);
    auto& c = s.pat();
    auto& g = s.glb();
    // The 1.5 in the point count is one for the first point plus a half for rounding. If (100 -
    // 10)/0.02 came out as 4499.999 in floating point, adding 1.5 and truncating would still give
    // 4501.
    c.Job = 2, c.Uni = 0, c.Nba = 0, c.Bkpos = 40.0f, c.Thmin = 10.0f, c.Thmax = 100.0f, c.Step = 0.02f;
    // For an angular pattern, slot 0 is the zero-point, slot 1 the displacement shift and slot 2
    // the transparency shift; the background coefficients start at slot 13. Codes use the same
    // indices in Glb_Code.
    g.Glb_Value[0] = 0.05f, g.Glb_Code[0] = 31.0f;
    g.Glb_Value[1] = 0.1f, g.Glb_Value[2] = -0.2f;
    // The values differ in magnitude and sign on purpose for the G12.5 layout, which moves the
    // decimal point to keep five significant digits.
    const float b[6] = {100.0f, 1.5f, -2.25f, 0.5f, 10.0f, 3.0f};
    const float k[6] = {11.0f, 0, 0, 0, 0, 21.0f};
    for (int j = 0; j < 6; ++j) g.Glb_Value[13 + j] = b[j], g.Glb_Code[13 + j] = k[j];
    Write_Pattern_Block(*s.job, 1);
    // G12.5: 100 as F8.2, 1.5 and -2.25 as F8.4, 0.5 as F8.5, 10 as F8.3,
    // each followed by four blanks. int((100 - 10)/0.02 + 1.5) = 4501 points.
    const std::string range_head = " ==> Angular range, step and number of points:";
    const std::string range = "     2Thmin:      10.000000  2Thmax:     100.000000  Step:       0.020000  No. of points:   4501";
    expect_lines(s.listing(), {
        "",
        " =>--------------------------->",
        " =>------->  PATTERN number:  1",
        " =>--------------------------->",
        " => Global parameters and codes ==>",
        " => Zero-point:     0.0500   31.0000",
        " => Background parameters and codes ==>",
        " => Origin of polynomial at 2theta/TOF/E(KeV):   40.000  ",
        "  100.00      1.5000     -2.2500     0.50000      10.000      3.0000    ",
        "       11.00        0.00        0.00        0.00        0.00       21.00",
        " => Displacement peak-shift parameter and code:     0.10    0.00",
        " => Transparency peak-shift parameter and code:    -0.20    0.00",
        range_head,
        range,
    });
    // Of the whole block, the summary receives just the two range lines.
    expect_lines(s.summary(), {range_head, range});
    EXPECT_EQ(c.NPTS, 4501);
    EXPECT_EQ(c.Constant_Step, 1);
    const float* x = s.job->arrays.TXV.column(0);
    EXPECT_NEAR(x[0], 10.0f, 1e-5);
    // Points are stored from index 0, so the last of 4501 is at 4500. The tolerance is wider than
    // for the first point because 0.02 has no exact float form and its error can grow along the
    // range.
    EXPECT_NEAR(x[4500], 100.0f, 1e-3);
}

TEST(SetupPatternBlock, TimeOfFlightCoefficientsAndThermalLines) {
    Setup_Job s(1, 200);
    auto& c = s.pat();
    auto& g = s.glb();
    // Uni 1 makes this a time-of-flight pattern, and Npr 10 brings the lines for the thermal part.
    // The range 1000 to 2000 in steps of 10 gives 1000/10 + 1 = 101 points.
    c.Job = -3, c.Uni = 1, c.Npr = 10, c.Nba = 3, c.Nba_Sign = 1, c.Thmin = 1000.0f, c.Thmax = 2000.0f,
    c.Step = 10.0f, c.Bank_2Theta = 90.0f;
    // On time of flight, slots 1 and 2 hold dtt1 and dtt2, the places that displacement and
    // transparency take for an angular pattern.
    g.Glb_Value[1] = 7000.0f, g.Glb_Value[2] = -2.0f;
    // Slots 3 to 7 receive 1 to 5 in order, so each of the five thermal lines shows a different
    // number and a swapped slot would be noticed.
    for (int j = 3; j <= 7; ++j) g.Glb_Value[j] = static_cast<float>(j - 2);
    Write_Pattern_Block(*s.job, 1);
    const Lines got = s.listing();
    // (A,2F10.3,/,A,2F10.3,/,A,F10.3), then (5(A,2F10.3,/)) whose last "/"
    // leaves an empty record; Nba 3 lists no background parameters.
    const Lines want{
        " => D-spacing to T.O.F. coefficient dtt1 and code:   7000.000     0.000",
        " => D-spacing to T.O.F. coefficient dtt2 and code:     -2.000     0.000",
        " => T.O.F. 2theta average detector angle      :     90.000",
        " => T.O.F. Zero for Thermal spectrum and code :      1.000     0.000",
        " => D-spacing to T.O.F. coefficient 1 and code:      2.000     0.000",
        " => D-spacing to T.O.F. coefficient 2 and code:      3.000     0.000",
        " => Cross-over position in s=1/d      and code:      4.000     0.000",
        " => Width of the cross-over region    and code:      5.000     0.000",
        "",
        " ==> T.O.F. range, and number of points:",
        "    TOFmin:    1000.000000  TOFmax:    2000.000000",
        "    No. of points:    101",
    };
    // Six lines come before the compared part: an empty one, three of the banner, the heading of
    // the global parameters and the zero-point. The exact total also rules out extra lines at the
    // end, and the assertion guards the indexing below.
    ASSERT_EQ(got.size(), 6 + want.size());
    EXPECT_EQ(got[5], " => Zero-point:     0.0000    0.0000");
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[6 + i], want[i]) << i;
}

TEST(SetupPatternBlock, RefinedWavelengthMicroabsorptionAndTwelveTermRows) {
    struct Case {
        float code;
        bool refined;
    };
    // A wavelength code of 0.5 must count as not refined and a code of 1.0 as refined. The two
    // cases enclose the threshold and include its upper side exactly.
    for (const Case k : {Case{0.5f, false}, Case{1.0f, true}}) {
        Setup_Job s(1, 200);
        auto& c = s.pat();
        auto& g = s.glb();
        c.Job = 2, c.Uni = 0, c.Nba = 3, c.Nba_Sign = -1, c.MORE = 1, c.Ilo = 0;
        c.Lambda1 = c.Lambda2 = 1.5406f, c.Thmin = 10.0f, c.Thmax = 20.0f, c.Step = 0.1f;
        // Slot 8 carries the refinable wavelength. When it is refined, its 1.6 replaces both
        // Lambda1 and Lambda2; otherwise both keep the 1.5406 set above and the 1.6 has no effect
        // on them.
        g.Glb_Value[8] = 1.6f, g.Glb_Code[8] = k.code;
        g.Glb_Value[9] = 0.5f, g.Glb_Value[10] = 0.1f, g.Glb_Value[11] = 2.0f;
        // Terms 7 to 12 of the polynomial sit in slots 19 to 24 and get the values 1 to 6. They
        // form the second printed row, whose start is searched for below.
        for (int j = 7; j <= 12; ++j) g.Glb_Value[12 + j] = static_cast<float>(j - 6);
        Write_Pattern_Block(*s.job, 1);
        const Lines got = s.listing();
        const Lines sum = s.summary();
        const std::string refined = " => Refined Wavelength:  1.600000    1.00";
        EXPECT_EQ(std::count(got.begin(), got.end(), refined), k.refined ? 1 : 0);
        EXPECT_EQ(std::count(sum.begin(), sum.end(), " => Wavelength is refined"), k.refined ? 1 : 0);
        EXPECT_FLOAT_EQ(c.Lambda1, k.refined ? 1.6f : 1.5406f);
        EXPECT_FLOAT_EQ(c.Lambda2, k.refined ? 1.6f : 1.5406f);
        // (A,3(F8.4,F8.2))
        EXPECT_EQ(std::count(got.begin(), got.end(),
                             " => Microabsorption parameters P0,Cp,Tau:   0.5000    0.00  0.1000    0.00  2.0000    0.00"),
                  1);
        EXPECT_EQ(std::count(sum.begin(), sum.end(), " => Microabsorption is refined"), 1);
        // The second row of a 12-term polynomial: G15.6 of 1 is F11.5 and four blanks.
        const auto row = std::find_if(got.begin(), got.end(), [](const std::string& l) {
            // Calling rfind with position 0 tests for a prefix: it can match at the start of the
            // line and nowhere else.
            return l.rfind("    1.00000        2.00000    ", 0) == 0;
        });
        EXPECT_NE(row, got.end());
    }
}

TEST(SetupPatternBlock, TooManyPointsStops) {
    // In this style the child process runs the test from the start in a fresh process instead of
    // continuing from a bare fork, which matters when other threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The job is built inside the lambda, so it is created and torn down in the child and leaves
    // nothing behind in the parent.
    auto run = [] {
        Setup_Job s(1, 100);
        // A death test matches its pattern against standard error, so the messages have to be sent
        // there before the failing call.
        messages_to_stderr();
        auto& c = s.pat();
        c.Job = 2, c.Thmin = 10.0f, c.Thmax = 100.0f, c.Step = 0.02f;
        Write_Pattern_Block(*s.job, 1);
    };
    // This range needs 4501 points against room for 100. The pattern requires the phrase twice,
    // first with the limit's name and then again, and the exit code must be 1 rather than a crash
    // signal.
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "Too many data points NPTS>MaxPOINT!.*Too many data points");
}

TEST(SetupPatternBlock, RevavuzWindowCheck) {
    // 1000 points and a window of 50: h = 2100, M = 4096.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [] {
        // The 1000 points would fit easily; it is the work length that does not. h = 2100 exceeds
        // 2048, so the next power of two is 4096, one more than the room of 4095.
        Setup_Job s(1, 4095);
        messages_to_stderr();
        auto& c = s.pat();
        c.Job = 2, c.Thmin = 1.0f, c.Thmax = 1000.0f, c.Step = 1.0f, c.Nba = 2, c.Nba_Sign = -1;
        c.Revavuz_Window = 50.0f;
        Write_Pattern_Block(*s.job, 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "4096.*You should diminish");
    // With room for exactly 4096 the same input passes, so the limit is inclusive. This half runs
    // in the parent process, as no exit is expected.
    Setup_Job s(1, 4096);
    auto& c = s.pat();
    c.Job = 2, c.Thmin = 1.0f, c.Thmax = 1000.0f, c.Step = 1.0f, c.Nba = 2, c.Nba_Sign = -1;
    c.Revavuz_Window = 50.0f;
    Write_Pattern_Block(*s.job, 1);
    EXPECT_EQ(c.NPTS, 1000);
}

// ---- Initial background ------------------------------------------------------

TEST(SetupBackground, PolynomialAboutItsOrigin) {
    Setup_Job s;
    auto& c = s.pat();
    auto& g = s.glb();
    c.Nba = 0, c.Bkpos = 40.0f;
    g.Glb_Value[13] = 1.0f;  // B0
    g.Glb_Value[14] = 2.0f;  // B1
    g.Glb_Value[15] = 4.0f;  // B2
    // Coefficient Bn sits in slot 13 + n, hence slot 22 for B9. B0 to B8 multiply powers of the
    // reduced variable u, and B9 to B11 multiply powers of 1/x.
    g.Glb_Value[22] = 1.0f;  // B9, the first inverse power (of 2theta)
    // x = 60: u = 60/40 - 1 = 0.5; 1 + 2(0.5) + 4(0.25) + 1/60 = 3.0166667.
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 60.0f), 3.0166667f, 1e-5);
    // x = Bkpos: u = 0, every power vanishes; the inverse power of x stays
    // finite: 1 + 1/40 = 1.025.
    const float at_origin = Initial_Polynomial_Background(*s.job, 1, 40.0f);
    // An inverse power taken of u instead of x would divide by zero exactly here, where u is 0.
    EXPECT_TRUE(std::isfinite(at_origin));
    EXPECT_NEAR(at_origin, 1.025f, 1e-6);
    // Without the inverse term, only B0 is left at the origin, which shows that the 0.025 above
    // came from B9.
    g.Glb_Value[22] = 0.0f;
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 40.0f), 1.0f, 1e-6);
}

// A background that is not refined and the same background refined are one
// curve: the inverse powers B9-B11 are powers of 1/2theta in both. By hand:
// Bkpos 40, B0 50, B9 100 at 2theta 20: 50 + 100/20 = 55 (not the -150 of
// 50 + 100/(20/40 - 1)); with B10 400 and B11 8000 as well: 55 + 400/400 +
// 8000/8000 = 57.
TEST(SetupBackground, FixedAndRefinedPolynomialAreOneCurve) {
    Setup_Job s;
    auto& c = s.pat();
    auto& g = s.glb();
    c.Nba = 0, c.Bkpos = 40.0f;
    g.Glb_Value[13] = 50.0f;   // B0
    g.Glb_Value[22] = 100.0f;  // B9
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 20.0f), 55.0f, 1e-4);
    g.Glb_Value[23] = 400.0f;   // B10
    g.Glb_Value[24] = 8000.0f;  // B11
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 20.0f), 57.0f, 1e-4);
    // Every term, at angles on both sides of Bkpos and for the Debye-like
    // kind: the set-up's value is the cycle's.
    for (int j = 14; j <= 21; ++j) g.Glb_Value[static_cast<std::size_t>(j)] = 0.5f * static_cast<float>(j - 12);
    // The value 0 gives the plain polynomial; 1, with the negative sign set below, adds the
    // Debye-like terms. The slots of that extra term are filled in both rounds, so the first round
    // also shows that they are ignored there.
    for (int nba : {0, 1}) {
        c.Nba = nba, c.Nba_Sign = nba ? -1 : 1, c.Lambda1 = 1.5406f;
        g.Glb_Value[12 + 13] = 10.0f, g.Glb_Value[12 + 19] = 2.0f;  // a Debye-like term
        // The angles 39.9 and 40.0 test the neighbourhood of the origin, where u is tiny or zero.
        // The float comparison allows just four units in the last place, so a change to the
        // arithmetic of either function may have to be made in both.
        for (float x : {5.0f, 20.0f, 39.9f, 40.0f, 60.0f, 120.0f})
            EXPECT_FLOAT_EQ(Initial_Polynomial_Background(*s.job, 1, x), Background_Value(c, g, x)) << nba << " " << x;
    }
}

TEST(SetupBackground, DebyeLikeTerms) {
    Setup_Job s;
    auto& c = s.pat();
    auto& g = s.glb();
    c.Nba = 1, c.Nba_Sign = -1, c.Bkpos = 40.0f, c.Lambda1 = 1.5406f;
    // Amplitudes start at slot 25 and their distances six slots later at 31, so term n pairs slot
    // 24 + n with slot 30 + n. The wavelength must be set as well, because q is computed from it.
    g.Glb_Value[12 + 13] = 10.0f;  // Bc(1)
    g.Glb_Value[12 + 19] = 2.0f;   // D(1)
    // numpy 1.24: q = 4 pi sin(15 deg)/1.5406 = 2.1111359, 10 sin(2q)/(2q) = -2.0895806.
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 30.0f), -2.0895806f, 2e-5);
    // A term at distance 0 adds its full amplitude; at 2theta 0 every term does.
    g.Glb_Value[12 + 14] = 3.0f;  // Bc(2), D(2) = 0
    // For distance 0 the factor sin(qD)/(qD) is 0/0 and has to be taken as its limit 1, which adds
    // the full 3.0 to the first term.
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 30.0f), -2.0895806f + 3.0f, 2e-5);
    c.Bkpos = 1.0e30f;  // keep the polynomial out of the check at 0
    // At angle 0, q is 0, so both factors are 1 and the amplitudes add up: 10 + 3 = 13.
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 0.0f), 13.0f, 1e-5);
    // Nba -3 has no Debye-like terms.
    c.Nba = 3, c.Bkpos = 40.0f;
    // The Debye-like slots still hold their numbers and the sign is still negative. A result of 0
    // therefore shows that the terms are skipped because of the kind, not because they are empty.
    EXPECT_NEAR(Initial_Polynomial_Background(*s.job, 1, 30.0f), 0.0f, 1e-6);
}

TEST(SetupBackground, InitialBackgroundOfTheCalculatedPoints) {
    Setup_Job s(1, 200);
    auto& c = s.pat();
    auto& g = s.glb();
    // The range 20 to 60 in steps of 1 gives 41 points, so the point at angle x has index x - 20:
    // index 20 is 40 and index 40 is 60.
    c.Job = 2, c.Nba = 0, c.Bkpos = 40.0f, c.Thmin = 20.0f, c.Thmax = 60.0f, c.Step = 1.0f;
    g.Glb_Value[13] = 5.0f, g.Glb_Value[14] = 2.0f;  // 5 + 2 t
    Write_Pattern_Block(*s.job, 1);
    // This must follow the pattern block, which generates the abscissae and the point count that
    // the curve is evaluated on.
    Prepare_Initial_Backgrounds(*s.job);
    const float* bk = s.job->arrays.BK.column(0);
    // x = 20: t = -0.5, 4; x = 40: 5; x = 60: 6.
    EXPECT_NEAR(bk[0], 4.0f, 1e-5);
    EXPECT_NEAR(bk[20], 5.0f, 1e-5);
    EXPECT_NEAR(bk[40], 6.0f, 1e-5);
}

TEST(SetupBackground, AnomalousScatteringColumn) {
    struct Case {
        int job;
        float lambda;
        // Columns 1 to 4 name the four listed wavelengths in descending order, 5 means that none
        // of them is low enough, and 0 is expected for the jobs 1 and -3. For example, 0.5594 +
        // 0.1 = 0.6594 is below even 0.70926, hence 5.
        int column;
    };
    // The first of 2.28962, 1.93597, 1.54051, 0.70926 below lambda + 0.1.
    const Case cases[] = {{0, 1.5406f, 3}, {0, 0.7107f, 4}, {2, 0.5594f, 5}, {4, 2.2897f, 1},
                          {-4, 1.9360f, 2}, {1, 1.5406f, 0}, {-3, 0.5f, 0}};
    Setup_Job s(7);
    // Every case gets its own pattern, so one call handles the seven together. The helper pat()
    // counts patterns from 1, while the array read back below counts from 0.
    for (int p = 0; p < 7; ++p) s.pat(p + 1).Job = cases[p].job, s.pat(p + 1).Lambda1 = cases[p].lambda;
    Set_Anomalous_Columns(*s.job);
    for (int p = 0; p < 7; ++p)
        EXPECT_EQ(s.st().r.setup.pattern[p].Anomalous_Column, cases[p].column) << cases[p].lambda;
}

// ---- Calculation modes -------------------------------------------------------

struct Mode_Phase {
    int jbt, jtyp, npr, contributes;
    // The default lets table rows with four values stand for phases without a size model; just one
    // row gives the fifth.
    int size_model = 0;
};
struct Mode_Case {
    const char* what;
    int opt, uni;
    std::vector<Mode_Phase> phases;
    int mode;
};

TEST(SetupCalculationModes, ModesOfTheContributingPhases) {
    // In these rows the mode is a sum. Npr 5 gives 0 and Npr 7 gives 10; plain nuclear neutrons
    // add 1 and plain X-rays add 5, provided the contributing phases agree. So Npr 7 with neutrons
    // is 10 + 1 = 11, while phases worth 1 and 5 leave 0. With no contributing phase the result is
    // 10, whatever the Npr of the idle phase.
    const Mode_Case cases[] = {
        {"plain neutron nuclear, Npr 5", 1, 0, {{0, 1, 5, 1}}, 1},
        {"plain neutron nuclear, Npr 7", 1, 0, {{0, 1, 7, 1}}, 11},
        {"X-rays, Npr 7 on time of flight: not plain", 1, 1, {{0, 0, 7, 1}}, 10},
        {"plain X-rays, Npr 5", 1, 0, {{2, 2, 5, 1}}, 5},
        {"phase modes 1 and 5: no bonus", 1, 0, {{0, 1, 5, 1}, {0, 0, 5, 1}}, 0},
        {"a phase that does not contribute", 1, 0, {{0, 1, 7, 1}, {1, 1, 5, 0}}, 11},
        {"no phase contributes", 1, 0, {{0, 1, 5, 0}}, 10},
        {"a magnetic phase blocks the bonus", 1, 0, {{0, 1, 5, 1}, {-1, 1, 5, 1}}, 0},
        {"a size model: not plain", 1, 0, {{0, 1, 5, 1, 1}}, 0},
        {"rigid body, neutrons", 1, 0, {{4, -1, 7, 1}}, 10},
        {"optimisation off", 0, 0, {{0, 1, 5, 1}}, 0},
        {"bit 0 of Opt decides", 2, 0, {{0, 1, 5, 1}}, 0},
    };
    for (const Mode_Case& k : cases) {
        Setup_Job s;
        auto& st = s.st();
        // Opt is read as a bit field: 1 switches the optimisation on, but 2 leaves bit 0 clear and
        // gives mode 0, the same as 0.
        st.kept.header.Opt = k.opt;
        st.r.run.Nph = static_cast<int>(k.phases.size());
        s.pat().Uni = k.uni;
        for (std::size_t j = 0; j < k.phases.size(); ++j) {
            const Mode_Phase& m = k.phases[j];
            // The phase kind and size model belong to the phase, whereas Jtyp, Npr and the
            // contribution are stored per pattern and phase, with the pattern index first.
            st.r.phase[j].Jbt = m.jbt;
            st.r.phase[j].Size_Model = m.size_model;
            st.r.phase_pattern[0][j].Jtyp = m.jtyp;
            st.r.phase_pattern[0][j].Npr = m.npr;
            st.r.phase_pattern[0][j].Contribution = m.contributes;
        }
        Set_Calculation_Modes(*s.job);
        EXPECT_EQ(st.r.setup.pattern[0].Calculation_Mode, k.mode) << k.what;
    }
}

TEST(SetupCalculationModes, Listing) {
    {
        Setup_Job s;
        Set_Calculation_Modes(*s.job);
        expect_lines(s.listing(), {" ", " => No optimization for routine tasks"});
    }
    {
        Setup_Job s(2);
        auto& st = s.st();
        st.kept.header.Opt = 1;
        st.r.run.Nph = 1;
        st.r.phase_pattern[0][0] = Phase_Pattern{};
        st.r.phase_pattern[0][0].Jtyp = 1, st.r.phase_pattern[0][0].Npr = 5, st.r.phase_pattern[0][0].Contribution = 1;
        // The same phase has Npr 5 in the first pattern and 7 in the second. The two different
        // names in the listing show that the mode is worked out for each pattern separately.
        st.r.phase_pattern[1][0].Jtyp = 1, st.r.phase_pattern[1][0].Npr = 7, st.r.phase_pattern[1][0].Contribution = 1;
        Set_Calculation_Modes(*s.job);
        // (A,I3,2X,A): "patter#" as the listing has it.
        expect_lines(s.listing(), {" ", " => Optimizations for routine tasks applied:",
                                   " => Calculation mode for patter#:   1  CM_NEUTRONS_N  ",
                                   " => Calculation mode for patter#:   2  PV_NEUTRONS_N  ", " "});
    }
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

TEST(SetupPatternBlock, ObservedPatternIsReadCorrectedAndItsRangeListed) {
    test::Setup_Job s(1, 20);
    auto& c = s.pat();
    c.Job = 1, c.Ins = 0, c.Uni = 0, c.Nba = 3, c.Nba_Sign = 1;
    // The analytic correction e = 2 (form 1, one coefficient 2 and a zero).
    c.Cor = 2;
    c.Correction.Mode = {2, 1};
    c.Correction.Term_Count = 2;
    // With a correction of 2 the observed counts are divided by it, so the 100 to 500 written to
    // the file must arrive as 50 to 250.
    c.Correction.Y[0] = 2.0f, c.Correction.Y[1] = 0.0f;
    c.Correction.X[0] = 0.0f, c.Correction.X[1] = 0.0f;
    // The code and the extension are joined to the name obs.dat, which has to match the file
    // written below.
    engine_session().files.Data_Codes[0] = "obs";
    engine_session().files.Data_Extensions[0] = ".dat";
    // Free format: first, step and last abscissa, then the counts.
    s.dir.write("obs.dat", "10 1 14\n100 200 300 400 500\n");
    Write_Pattern_Block(*s.job, 1);
    // The point count is confirmed first because the loop below reads five values from the column.
    ASSERT_EQ(c.NPTS, 5);
    const float* y = s.job->arrays.Y.column(0);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(y[i], 50.0f * (i + 1)) << i;
    // (A,I2), two blanks and the data file, through the message service.
    EXPECT_EQ(std::count_if(s.capture.lines.begin(), s.capture.lines.end(),
                            [](const std::string& l) {
                                // A substring search is used, so anything the message service puts
                                // around the text does not matter; the count of 1 still demands
                                // that the file is announced exactly once.
                                return l.find("Reading intensity file of pattern  1  obs.dat") != std::string::npos;
                            }),
              1);
    const Lines got = s.listing();
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[got.size() - 2], " ==> Angular range, step and number of points:");
    // The test sets no Thmin, Thmax or Step, so the limits in this line come from the data file's
    // header.
    EXPECT_EQ(got.back(), "     2Thmin:      10.000000  2Thmax:      14.000000  Step:       1.000000  No. of points:      5");
}

}  // namespace
}  // namespace kestrel::engine
