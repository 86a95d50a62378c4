// SPDX-License-Identifier: GPL-3.0-or-later
// The listing blocks of a phase in a pattern after its shifts: the
// profile-parameter block in its constant-wavelength and time-of-flight
// layouts, with and without strain, the split pseudo-Voigt and
// time-of-flight gamma blocks, and the integrated-intensity, second-wavelength
// and further-shape blocks, byte for byte.
//
// Every slot s holds the value 1 + s/4 with shift -s/16 and standard
// deviation s/32 (all exact in binary, so no rounding is at stake); the cell
// is 5.5 6.25 7.125 90 95.5 120 with deviations 0.0625 0.125 0.25 0 0.5 0.
// The expected lines were written from the layouts by hand: each number is
// Fortran's Fw.d of the value (Python's "%w.df" gives the same text for
// these values), the titles the layouts' literals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/profile_steps.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"

namespace kestrel::engine::test {
namespace {

// Slots follow from the values: a row showing v comes from slot 4(v - 1), so 5.25 is slot 17. The
// asymmetry rows jump from slot 14 to 35, 36 and 37, and the size rows are slots 34 and 51. Cell
// rows mix sources: value and deviation come from the cell arrays, the shift from slots 6 to 11,
// so the first shows 5.5 with -6/16 = -0.375.
const Lines Cw_Strain = {
        "",
        " => Overall scale factor:      1.250000000    -0.062500000     0.031250000",
        " => Eta(p-Voigt) or m(Pearson VII):   5.250000 -1.062500  0.531250",
        " => Overall tem. factor:     1.500000   -0.125000    0.062500",
        " => Halfwidth parameters: ",
        "         1.750000   -0.187500    0.093750",
        "         2.000000   -0.250000    0.125000",
        "         2.250000   -0.312500    0.156250",
        " => Cell parameters: ",
        "        5.500000   -0.375000    0.062500",
        "        6.250000   -0.437500    0.125000",
        "        7.125000   -0.500000    0.250000",
        "       90.000000   -0.562500    0.000000",
        "       95.500000   -0.625000    0.500000",
        "      120.000000   -0.687500    0.000000",
        " => Preferred orientation: ",
        "         4.000000   -0.750000    0.375000",
        "         4.250000   -0.812500    0.406250",
        " => Asymmetry parameters: ",
        "         4.500000   -0.875000    0.437500",
        "         9.750000   -2.187500    1.093750",
        "        10.000000   -2.250000    1.125000",
        "        10.250000   -2.312500    1.156250",
        " => X and Y parameters: ",
        "         4.750000   -0.937500    0.468750",
        "         5.000000   -1.000000    0.500000",
        " => Strain parameters: ",
        "         5.500000   -1.125000    0.562500",
        "         5.750000   -1.187500    0.593750",
        "         6.000000   -1.250000    0.625000",
        " => Size   parameters (G,L): ",
        "         9.500000   -2.125000    1.062500",
        "        13.750000   -3.187500    1.593750",
};

// Differs from the block with strain in two places: the strain title with slots 18 to 20 is gone,
// and the Eta line uses wider fields. The second difference is easy to miss, so the two lists
// cannot be derived from one another by dropping rows.
const Lines Cw_No_Strain = {
        "",
        " => Overall scale factor:      1.250000000    -0.062500000     0.031250000",
        " => Eta(p-Voigt) or m(Pearson VII):     5.250000   -1.062500    0.531250",
        " => Overall tem. factor:     1.500000   -0.125000    0.062500",
        " => Halfwidth parameters: ",
        "         1.750000   -0.187500    0.093750",
        "         2.000000   -0.250000    0.125000",
        "         2.250000   -0.312500    0.156250",
        " => Cell parameters: ",
        "        5.500000   -0.375000    0.062500",
        "        6.250000   -0.437500    0.125000",
        "        7.125000   -0.500000    0.250000",
        "       90.000000   -0.562500    0.000000",
        "       95.500000   -0.625000    0.500000",
        "      120.000000   -0.687500    0.000000",
        " => Preferred orientation: ",
        "         4.000000   -0.750000    0.375000",
        "         4.250000   -0.812500    0.406250",
        " => Asymmetry parameters: ",
        "         4.500000   -0.875000    0.437500",
        "         9.750000   -2.187500    1.093750",
        "        10.000000   -2.250000    1.125000",
        "        10.250000   -2.312500    1.156250",
        " => X and Y parameters: ",
        "         4.750000   -0.937500    0.468750",
        "         5.000000   -1.000000    0.500000",
        " => Size   parameters (G,L): ",
        "         9.500000   -2.125000    1.062500",
        "        13.750000   -3.187500    1.593750",
};

// The same slots in the same order as the constant-wavelength block, under other titles: slot 17
// is now the extinction parameter and slots 14 and 35 to 37 the shape terms. Its slot 17 line has
// the wide spacing of the block without strain, even though strain is listed.
const Lines Tof_Strain = {
        "",
        " => Overall scale factor:      1.250000000    -0.062500000     0.031250000",
        " => T.O.F. extinct. parameter :     5.250000   -1.062500    0.531250",
        " => Overall tem. factor:     1.500000   -0.125000    0.062500",
        " => T.O.F. FWHM: sig2,sig1,sig0: ",
        "         1.750000   -0.187500    0.093750",
        "         2.000000   -0.250000    0.125000",
        "         2.250000   -0.312500    0.156250",
        " => Cell parameters: ",
        "        5.500000   -0.375000    0.062500",
        "        6.250000   -0.437500    0.125000",
        "        7.125000   -0.500000    0.250000",
        "       90.000000   -0.562500    0.000000",
        "       95.500000   -0.625000    0.500000",
        "      120.000000   -0.687500    0.000000",
        " => Preferred orientation: ",
        "         4.000000   -0.750000    0.375000",
        "         4.250000   -0.812500    0.406250",
        " => T.O.F. shape a0,b0,a1,b1/kappa: ",
        "         4.500000   -0.875000    0.437500",
        "         9.750000   -2.187500    1.093750",
        "        10.000000   -2.250000    1.125000",
        "        10.250000   -2.312500    1.156250",
        " => Xtof and Ytof parameters: ",
        "         4.750000   -0.937500    0.468750",
        "         5.000000   -1.000000    0.500000",
        " => Strain parameters s2,s1,s0: ",
        "         5.500000   -1.125000    0.562500",
        "         5.750000   -1.187500    0.593750",
        "         6.000000   -1.250000    0.625000",
        " => Size   parameters z1,z0: ",
        "         9.500000   -2.125000    1.062500",
        "        13.750000   -3.187500    1.593750",
};

// Slots 46 to 50, for example 1 + 46/4 = 12.5. The time-of-flight gamma block reads slots 46 to 49
// too, so what these slots mean depends on the profile type.
const Lines Split_Pv = {
        " => SPLIT PV PARAMS. (UR,VR,WR,ET0R,XR): ",
        "        12.500000   -2.875000    1.437500",
        "        12.750000   -2.937500    1.468750",
        "        13.000000   -3.000000    1.500000",
        "        13.250000   -3.062500    1.531250",
        "        13.500000   -3.125000    1.562500",
};

// Slots 46 to 48 under the first title and slot 49 alone under the second. Unlike the split
// pseudo-Voigt block it starts and ends with an empty line.
const Lines Tof_Gamma = {
        "",
        " => T.O.F. FWHM: GAM2,GAM1,GAM0: ",
        "        12.500000   -2.875000    1.437500",
        "        12.750000   -2.937500    1.468750",
        "        13.000000   -3.000000    1.500000",
        " => STRAIN PARAMETER  LSTR : ",
        "        13.250000   -3.062500    1.531250",
        "",
};

// Slots 43 to 45 in fields of eight characters with five decimals and no separator, so a negative
// shift touches the value before it, as in "11.75000-2.68750".
const Lines Lambda2_Uvw = {
        " => U,V,W for Lambda(2): ",
        "     11.75000-2.68750 1.34375",
        "     12.00000-2.75000 1.37500",
        "     12.25000-2.81250 1.40625",
};

// Slots 41 and 42. The two number rows are reused by index under the S_L and D_L and the
// absorption titles, so their order here matters to those cases as well.
const Lines Further_Shape = {
        " => Further shape parameters : ",
        "      11.250000 -2.562500  1.281250",
        "      11.500000 -2.625000  1.312500",
};

// For these phases slots 2 to 5 and 12 hold domain fractions and slots 13 to 19 extinction
// parameters, not the temperature factor, widths and orientation of the profile block. The first
// row lists five fractions although only two are free with three domains. The last fraction is
// derived, so its line has no shift. The Lambda/2 value is slot 35.
const Lines Domains_3 = {
        "",
        " => Scale factor :         1.250000       -0.062500        0.031250",
        "",
        "",
        " => Domain Fractions ( 1: 5): ",
        "             1.500000       -0.125000        0.062500",
        "             1.750000       -0.187500        0.093750",
        "             2.000000       -0.250000        0.125000",
        "             2.250000       -0.312500        0.156250",
        "             4.000000       -0.750000        0.375000",
        "",
        " => Domain Fraction  (  3):        -2.250000        0.112673",
        "",
        "",
        " => Extinction Parameters: ",
        "             4.250000       -0.812500        0.406250",
        "             4.500000       -0.875000        0.437500",
        "             4.750000       -0.937500        0.468750",
        "             5.000000       -1.000000        0.500000",
        "             5.250000       -1.062500        0.531250",
        "             5.500000       -1.125000        0.562500",
        "             5.750000       -1.187500        0.593750",
        "",
        "",
        " => Lambda/2 param: ",
        "              9.750000       -2.187500        1.093750",
};

// Factors print in whole rows of six, so seven of them bring out all twelve. The first row is
// slots 1 to 5 and 12, the second 20 to 25, skipping the cell slots in between. No Lambda/2 part
// follows on a Laue pattern, and the block ends with one empty line.
const Lines Scales_7_Laue = {
        "",
        " => Scale factors ( 1: 6): ",
        "             1.250000       -0.062500        0.031250",
        "             1.500000       -0.125000        0.062500",
        "             1.750000       -0.187500        0.093750",
        "             2.000000       -0.250000        0.125000",
        "             2.250000       -0.312500        0.156250",
        "             4.000000       -0.750000        0.375000",
        "",
        "",
        " => Scale factors ( 7:12): ",
        "             6.000000       -1.250000        0.625000",
        "             6.250000       -1.312500        0.656250",
        "             6.500000       -1.375000        0.687500",
        "             6.750000       -1.437500        0.718750",
        "             7.000000       -1.500000        0.750000",
        "             7.250000       -1.562500        0.781250",
        "",
        "",
        " => Extinction Parameters: ",
        "             4.250000       -0.812500        0.406250",
        "             4.500000       -0.875000        0.437500",
        "             4.750000       -0.937500        0.468750",
        "             5.000000       -1.000000        0.500000",
        "             5.250000       -1.062500        0.531250",
        "             5.500000       -1.125000        0.562500",
        "             5.750000       -1.187500        0.593750",
        "",
};

// Prepares one phase in one pattern and opens only the listing file. The work values go straight
// into pc, so the listing routines can be called without running a cycle of shifts first.
class Profile_Listing : public ::testing::Test {
protected:
    Message_Capture capture;
    Scratch_Dir dir;
    std::unique_ptr<Engine_Job> job = small_job(1);
    Profile_Call pc;

    void SetUp() override {
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        pc.Pattern = 1;
        pc.Phase = 1;
        auto& b = job->state.r.phase_params[0].ref();
        // Sixty slots cover the highest one listed in these tests, slot 51. Value, shift and
        // deviation are different multiples of s, with the shift negative, so a swapped column or
        // a wrong slot changes the text.
        for (int s = 1; s <= 60; ++s) {
            b.Par_Value[0][static_cast<std::size_t>(s - 1)] = 1.0f + static_cast<float>(s) / 4.0f;
            pc.Prof_Shift[static_cast<std::size_t>(s - 1)] = -static_cast<float>(s) / 16.0f;
            pc.Prof_Sigma[static_cast<std::size_t>(s - 1)] = static_cast<float>(s) / 32.0f;
        }
        // The cell numbers deliberately differ from those of slots 6 to 11: slot 6 holds 2.5 while
        // the first cell row must show 5.5. A listing that took the cell from the slots would
        // fail.
        pc.Cell_Work = {5.5f, 6.25f, 7.125f, 90.0f, 95.5f, 120.0f};
        pc.Cell_Sigma = {0.0625f, 0.125f, 0.25f, 0.0f, 0.5f, 0.0f};
    }
    Pattern_Control& pattern() { return job->state.r.pattern[0]; }
    Phase_Pattern& phase_pattern() { return job->state.r.phase_pattern[0][0]; }
    Phase_Control& phase() { return job->state.r.phase[0]; }
    // Closes the unit before reading so that the text is complete on disk. The unit has to be
    // opened again before another routine writes to it, which the loops do at the start of each
    // case.
    Lines listing() {
        core::unit_close(Listing_Unit);
        std::ifstream in(dir.path() / "job.out");
        Lines out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// Takes pointers to the named blocks and appends them in the given order, so the constants stay
// unchanged and can serve in several cases.
Lines join(std::initializer_list<const Lines*> parts) {
    Lines out;
    for (const Lines* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
}

// The profile-parameter block by layout, with what follows it.
TEST_F(Profile_Listing, ProfileBlockLayouts) {
    struct Case {
        const char* name;
        int uni, npr, str, irf;
        Lines want;
    };
    // Strain rows are expected with Str = 0 and left out with Str = 1, which also removes the
    // split pseudo-Voigt block although Npr stays 11. For integrated intensities, Irf 4 or -4, the
    // profile block appears only in the case with a strain model; without one the listing must be
    // empty.
    const std::vector<Case> cases = {
        {"constant wavelength with strain", 0, 7, 0, 0, Cw_Strain},
        {"constant wavelength, split pseudo-Voigt", 0, 11, 0, 0, join({&Cw_Strain, &Split_Pv})},
        {"constant wavelength without strain (no split block)", 0, 11, 1, 0, Cw_No_Strain},
        {"time of flight with strain and its gamma block", 1, 9, 0, 0, join({&Tof_Strain, &Tof_Gamma})},
        {"integrated intensities with a strain model", 0, 7, 1, 4, Cw_No_Strain},
        {"integrated intensities without strain: no block", 0, 7, 0, -4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        // All four switches are set for each case, so no setting carries over from the one before.
        pattern().Uni = c.uni;
        phase_pattern().Npr = c.npr;
        phase_pattern().Irf = c.irf;
        phase().Str = c.str;
        Profile_Parameter_Listing(*job, pc);
        expect_lines(listing(), c.want);
    }
}

// The blocks after it: integrated-intensity phases with domains or scale
// factors, and the second-wavelength and further-shape blocks of others.
TEST_F(Profile_Listing, ScaleAndShapeBlocks) {
    // The cases touch different structures, so each carries a function that makes its own
    // settings. It captures the fixture by reference and runs inside the loop, not when the table
    // is built.
    struct Case {
        const char* name;
        std::function<void()> set;
        Lines want;
    };
    const std::vector<Case> cases = {
        // Fraction 3 = 1 - (slot 2 + slot 3) = 1 - (1.5 + 1.75); its deviation
        // sqrt((2/32)^2 + (3/32)^2) = sqrt(13)/32 = 0.1126734...
        {"three domains",
         [&] {
             phase_pattern().Irf = 4;
             phase().N_Domains = 3;
         },
         Domains_3},
        {"seven scale factors on a Laue pattern",
         [&] {
             // Uni = 10 marks the Laue pattern here and Irf = -4 the integrated intensities; the
             // count of scale factors comes from the pattern's own profile settings, not from the
             // phase.
             phase_pattern().Irf = -4;
             pattern().Uni = 10;
             job->state.r.profile_pattern[0][0].Num_ScaleFact = 7;
         },
         Scales_7_Laue},
        {"own U, V, W of Lambda(2) and further shape parameters",
         [&] {
             // Two independent blocks in one case: the sign flag of the ratio brings in the widths
             // of the second wavelength, and Npr = 9 the further shape rows, which must follow in
             // this order.
             pattern().Ratio_Negative = 1;
             phase_pattern().Npr = 9;
         },
         join({&Lambda2_Uvw, &Further_Shape})},
        {"S_L and D_L",
         [&] { phase_pattern().Npr = 7; },
         {" => Further shape parameters (S_L and D_L): ", Further_Shape[1], Further_Shape[2]}},
        {"time-of-flight absorption",
         [&] {
             phase_pattern().Npr = 4;
             pattern().Uni = 1;
         },
         {" => Absorption parameters: ", Further_Shape[1], Further_Shape[2]}},
        {"pseudo-Voigt: nothing", [&] { phase_pattern().Npr = 5; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
        // The three structures go back to their defaults so that each case starts from the same
        // state. Num_ScaleFact lies in another structure and stays at 7 after the Laue case; the
        // later cases leave Irf at its default and expect no scale factors.
        pattern() = Pattern_Control{};
        phase_pattern() = Phase_Pattern{};
        phase() = Phase_Control{};
        // Has to come after the resets, which would wipe the case's settings.
        c.set();
        Scale_And_Shape_Listing(*job, pc);
        expect_lines(listing(), c.want);
    }
}

// The domain fractions are kept for the summary: the refined ones as the
// slots hold them, the last derived; 24 domains write all four rows.
TEST_F(Profile_Listing, DomainFractionsKept) {
    phase_pattern().Irf = 4;
    phase().N_Domains = 24;
    Scale_And_Shape_Listing(*job, pc);
    // Fraction f (1..23) is the slot after the scale factor in the sequence
    // 2..5, 12, 20..34, 36..38; fraction 24 = 1 - their sum.
    const int slot[23] = {2, 3, 4, 5, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
    // The deviation of the derived fraction is the square root of the summed squares, with no
    // correlation terms. With these slots the fractions add up to 23 + 542/4 = 158.5, so the last
    // one is -157.5, and its deviation is sqrt(15522)/32, about 3.893. The values are not physical
    // fractions; only the arithmetic is tested.
    double sum = 0.0, var = 0.0;
    for (int f = 0; f < 23; ++f) {
        EXPECT_FLOAT_EQ(pc.Domain_Fraction[static_cast<std::size_t>(f)], 1.0f + static_cast<float>(slot[f]) / 4.0f);
        sum += 1.0 + slot[f] / 4.0;
        var += (slot[f] / 32.0) * (slot[f] / 32.0);
    }
    EXPECT_NEAR(pc.Domain_Fraction[23], 1.0 - sum, 1e-4);
    EXPECT_NEAR(pc.Domain_Sigma[23], std::sqrt(var), 1e-5);
    const Lines got = listing();
    int titles = 0;
    // Finding the text at position 0 makes this a test of how the line begins. The line of the
    // derived fraction reads "Fraction" without the s and is not counted. The scale factor and 23
    // refined fractions fill four rows of six, hence four titles.
    for (const std::string& l : got) titles += l.rfind(" => Domain Fractions (", 0) == 0;
    EXPECT_EQ(titles, 4);
    EXPECT_NE(std::find_if(got.begin(), got.end(),
                           [](const std::string& l) { return l.rfind(" => Domain Fraction  ( 24): ", 0) == 0; }),
              got.end());

    // A count beyond the 24 the work arrays hold lists as 24, within bounds.
    ASSERT_EQ(core::unit_open(Listing_Unit, "job.out", core::Open_Status::Replace, core::Open_Action::Write), 0);
    phase().N_Domains = 30;
    // A copy keeps the same shifts and deviations for the second run and leaves the first results
    // in pc for comparison.
    Profile_Call again = pc;
    Scale_And_Shape_Listing(*job, again);
    EXPECT_EQ(again.Domain_Fraction, pc.Domain_Fraction);
    // The whole listing must match the one for 24 domains, including the number in the title of
    // the derived fraction, so 30 may not appear there.
    expect_lines(listing(), got);
}

}  // namespace
}  // namespace kestrel::engine::test
