// SPDX-License-Identifier: GPL-3.0-or-later
// The further-parameter listing (limit of the mode amplitudes, the note of
// an amplitude candidate to be set to zero), the overall parameters of an
// integrated-intensity phase, the phase-dependent shift parameters and the
// multi-axial March-Dollase checks, each layout built here by hand.
#include "cycle_profile_families_fixture.hpp"

namespace kestrel::engine::test {
namespace {

using Further_Test = Family_Test;

// Three symmetry-mode amplitudes with the limit 2.0 given: 2.5 is stored and
// listed as 2.0; 0.05 with sigma 0.03 has 2 x 0.03 / 0.05 = 1.2 > 1 (the
// note); 0.05 with sigma 0.02 has 0.8 (no note).
TEST_F(Further_Test, ModeAmplitudesLimitedListedAndMarked) {
    // Further parameters sit in consecutive slots from 98, so label i of the list below goes with
    // slot 98 + i. The count in Furth must agree with the three labels and the three fills.
    phase().Furth = 3;
    phase().Jbt = -6;
    phase().Max_Amplitude = 2.0f;
    // The limit needs this flag as well as a value in Max_Amplitude. The next test leaves the flag
    // alone and expects 25.0 to stay as it is.
    job->state.r.atom_tables.Modes[0].Max_Amplitude_Given = true;
    job->state.r.Further_Label[0] = {"GM1+_A1", "GM4-_B2", "X3_C"};
    fill(98, 2.5f, 0.5f, 0.1f);
    fill(99, 0.05f, 0.01f, 0.03f);
    fill(100, 0.05f, 0.01f, 0.02f);
    Further_Parameter_Listing(*job, call, pc);
    // The cut is written back to the parameter slot, not just to the printed row; its shift 0.5
    // and sigma 0.1 are listed unchanged.
    EXPECT_FLOAT_EQ(value(98), 2.0f);
    const Written w = written();
    expect_lines(w.out, {"", "", " => Amplitudes of symmetry modes ==>",
                         "        Name             Value         Shift         Sigma",
                         "    GM1+_A1       " + F(2.0, 14, 6) + F(0.5, 14, 6) + F(0.1, 14, 6),
                         "    GM4-_B2       " + triple(99, 14, 6), "    X3_C          " + triple(100, 14, 6)});
    // The summary drops the shift column and is the one output that carries the note; the listing
    // above and the rpa rows below show GM4-_B2 without it.
    expect_lines(w.sum, {"", " => Amplitudes of symmetry modes  ==>", "          Name            Value         Sigma",
                         "     GM1+_A1       " + F(2.0, 14, 6) + F(0.1, 14, 6),
                         "     GM4-_B2       " + pair(99, 14, 6) + " => Amplitude candidate to be nullified",
                         "     X3_C          " + pair(100, 14, 6), "", " "});
    expect_lines(w.rpa, {"GM1+_A1       " + F(2.0, 14, 6) + F(0.1, 14, 6), "GM4-_B2       " + pair(99, 14, 6),
                         "X3_C          " + pair(100, 14, 6)});
}

TEST_F(Further_Test, HeadersByJobTypeAndPatternOne) {
    struct Case {
        const char* name;
        int jbt, pattern;
        bool limit_given;
        // Expected listing. The last element is an empty placeholder that the loop replaces with
        // the parameter's row; an empty list means that nothing at all is written.
        Lines out;
    };
    // Four blanks and then the label padded to 14 characters, the same layout as the amplitude
    // rows of the test above.
    const std::string row = "    L1            ";
    const std::vector<Case> cases = {
        {"TLS", 4, 1, false,
         {"", "", " => TLS parameters ==>", "     Name            Value         Shift         Sigma", ""}},
        {"other job type: no header", 0, 1, false, {""}},
        {"pattern 2: nothing", 4, 2, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_units();
        pc.Pattern = c.pattern;
        phase().Furth = 1;
        phase().Jbt = c.jbt;
        job->state.r.Further_Label[0] = {"L1"};
        // Without the keyword no limit applies.
        fill(98, 25.0f, 0.5f, 0.1f);
        Further_Parameter_Listing(*job, call, pc);
        EXPECT_FLOAT_EQ(value(98), 25.0f);
        Lines want = c.out;
        // The row is built after the call, so it shows the slot as the stage left it. The guard
        // keeps the pattern 2 case, whose list is empty, from calling back() on nothing.
        if (!want.empty()) want.back() = row + triple(98, 14, 6);
        expect_lines(written().out, want);
    }
}

using Integrated_Test = Family_Test;

TEST_F(Integrated_Test, OverallParametersByDomainsAndScaleCount) {
    // This value selects the integrated-intensity summary; the end of the test sets 2 instead and
    // expects no output.
    phase_pattern().Irf = -4;
    auto scale_group = [&](const char* label, std::initializer_list<int> slots) {
        Lines l = {"", label};
        for (int s : slots) l.push_back("     " + pair(s, 16, 6));
        l.push_back("");
        return l;
    };
    auto extinction = [&] {
        Lines l = {"", " => Extinction parameters: "};
        for (int s = 13; s <= 19; ++s) l.push_back("     " + pair(s, 16, 6));
        l.push_back("");
        return l;
    };
    // Scale factors do not lie in consecutive slots: the sixth is in slot 12 and the seventh in
    // slot 20, because slots 13 to 19 hold the extinction parameters.
    const Lines g1 = scale_group(" => Scale factors ( 1: 6): ", {1, 2, 3, 4, 5, 12});
    const Lines g2 = scale_group(" => Scale factors ( 7:12): ", {20, 21, 22, 23, 24, 25});
    const Lines g3 = scale_group(" => Scale factors (13:18): ", {26, 27, 28, 29, 30, 31});
    // Slot 35 is passed over, so factor 21 is in slot 34 and factor 22 in slot 36.
    const Lines g4 = scale_group(" => Scale factors (19:24): ", {32, 33, 34, 36, 37, 38});
    struct Case {
        const char* name;
        int nsf;
        std::vector<const Lines*> groups;
    };
    // Groups are written whole: 2 factors still give six rows and 8 give twelve. A count of 25
    // stops at the fourth group, 24 rows, since there is no fifth.
    for (const Case& c : {Case{"six or fewer: the first group whole", 2, {&g1}}, Case{"eight: two groups", 8, {&g1, &g2}},
                          Case{"25: four groups", 25, {&g1, &g2, &g3, &g4}}}) {
        SCOPED_TRACE(c.name);
        open_units();
        profile_pattern().Num_ScaleFact = c.nsf;
        Integrated_Overall_Summary(*job, call, pc);
        Lines want = {"", " ==> OVERALL PARAMETERS:", "", ""};
        for (const Lines* g : c.groups) want.insert(want.end(), g->begin(), g->end());
        const Lines e = extinction();
        want.insert(want.end(), e.begin(), e.end());
        expect_lines(written().sum, want);
    }

    // Three domains: one scale factor and the three fractions the listing
    // made (the third derived from the others); Num_ScaleFact is ignored.
    open_units();
    phase().N_Domains = 3;
    profile_pattern().Num_ScaleFact = 25;
    // The fractions and sigmas come from the shared pc, not from parameter slots, so they must be
    // filled before the call. The third is 1 - 0.25 - 0.5 = 0.25, with sigma sqrt(0.01^2 + 0.02^2)
    // = 0.0223607.
    pc.Domain_Fraction[0] = 0.25f;
    pc.Domain_Fraction[1] = 0.5f;
    pc.Domain_Fraction[2] = 0.25f;
    pc.Domain_Sigma[0] = 0.01f;
    pc.Domain_Sigma[1] = 0.02f;
    pc.Domain_Sigma[2] = 0.0223607f;
    Integrated_Overall_Summary(*job, call, pc);
    Lines want = {"", " ==> OVERALL PARAMETERS:", "", "", "", " => Scale factor           : " + pair(1, 16, 6), ""};
    const double fr[] = {0.25, 0.5, 0.25}, sg[] = {0.01, 0.02, 0.0223607};
    for (int k = 0; k < 3; ++k)
        want.push_back(" => Domain fraction ( " + I(k + 1, 2) + "):  " + F(static_cast<float>(fr[k]), 16, 6) +
                       F(static_cast<float>(sg[k]), 16, 6));
    const Lines e = extinction();
    want.insert(want.end(), e.begin(), e.end());
    expect_lines(written().sum, want);

    // Not the summarised cycle, or not an integrated-intensity phase: nothing.
    open_units();
    call.list_sum = false;
    Integrated_Overall_Summary(*job, call, pc);
    // Switched on again so that the second call can be silenced by Irf alone. Both calls share one
    // set of units, and the single check at the end covers them together.
    call.list_sum = true;
    phase_pattern().Irf = 2;
    Integrated_Overall_Summary(*job, call, pc);
    EXPECT_TRUE(written().sum.empty());
}

TEST_F(Integrated_Test, PhaseDependentShiftParameters) {
    struct Case {
        const char* name;
        int ph_shift;
        bool out, sum;
    };
    // The two flags act independently of each other. The last case turns both on, so that Ph_Shift
    // 0 is the sole reason for its empty output.
    for (const Case& c : {Case{"listed and summarised", 1, true, true}, Case{"listed only", 1, true, false},
                          Case{"neither", 1, false, false}, Case{"no shift parameters", 0, true, true}}) {
        SCOPED_TRACE(c.name);
        open_units();
        phase_pattern().Ph_Shift = c.ph_shift;
        call.list_out = c.out;
        call.list_sum = c.sum;
        Phase_Dependent_Shifts(*job, call, pc);
        const bool on = c.ph_shift != 0;
        // Both start empty and are filled only when their flag and Ph_Shift allow it, so a silent
        // case expects no header and no blank lines either.
        Lines out, sum;
        if (on && c.out)
            out = {"", "", " =>  Phase-dependent shift parameters ", "       Zero_Ph: " + triple(95, 14, 6),
                   "      SyCos_Ph: " + triple(96, 14, 6), "      SySin_Ph: " + triple(97, 14, 6)};
        if (on && c.sum)
            sum = {"", "", " =>  Phase-dependent shift parameters ", "       Zero_Ph: " + pair(95, 14, 6),
                   "      SyCos_Ph: " + pair(96, 14, 6), "      SySin_Ph: " + pair(97, 14, 6)};
        const Written w = written();
        expect_lines(w.out, out);
        expect_lines(w.sum, sum);
    }
}

using March_Dollase_Test = Family_Test;

// Axis k: r_k in slot 83 + 2k, f_k in slot 84 + 2k. Each case sets the
// values as the cycle's shift left them (shift 0.5 on every slot); a
// diverged value goes back by its shift and its multiplier is halved.
TEST_F(March_Dollase_Test, ChecksNormalisationAndListing) {
    const char* R = " WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2";
    const char* Fr = " WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2";
    const char* In = " WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes";
    struct Case {
        const char* name;
        int nor, naxes;
        std::vector<float> r, f;              // after the shift
        std::vector<float> r_after, f_after;  // after the stage
        std::vector<float> r_mult, f_mult;    // multipliers after (start 1)
        Lines warnings;
        // These can differ from f_after. With f1 = 1.3 the second fraction is derived as 1 - 1.3 =
        // -0.3 and the rows print 1.3 and -0.3, while both slots end at 1/2.
        std::vector<float> listed_f;          // fractions in the rows
    };
    // In the second case f1 alone would go back to 1.3 - 0.5 = 0.8, but the negative f2 makes the
    // set inconsistent and both become 0.5; only f1's multiplier is halved. In the third, 3.0001
    // goes to 2.5001 and -0.1 to -0.6: the step back is not clipped at zero. There f3 = 1 - 0.2 -
    // 0.3 = 0.5.
    const std::vector<Case> cases = {
        {"one axis: the fraction is 1 whatever its check did", 2, 1, {1.2f}, {1.4f}, {1.2f}, {1.0f}, {1.0f}, {0.5f},
         {Fr}, {1.0f}},
        {"two axes, f1 = 1.3: set back, then all equal", 2, 2, {1.0f, 1.1f}, {1.3f, 0.1f}, {1.0f, 1.1f},
         {0.5f, 0.5f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {Fr, In}, {1.3f, -0.3f}},
        {"r = 3 passes, 3.0001 and -0.1 go back", 3, 3, {3.0f, 3.0001f, -0.1f}, {0.2f, 0.3f, 0.0f},
         {3.0f, 2.5001f, -0.6f}, {0.2f, 0.3f, 0.5f}, {1.0f, 0.5f, 0.5f}, {1.0f, 1.0f, 1.0f}, {R, R},
         {0.2f, 0.3f, 0.5f}},
        {"no axes: the header alone", 2, 0, {}, {}, {}, {}, {}, {}, {}, {}},
        {"single-axis model: nothing", 1, 1, {4.0f}, {2.0f}, {4.0f}, {2.0f}, {1.0f}, {1.0f}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen lines and both units are compared whole for each case, so nothing from the
        // case before may remain at this point.
        open_units();
        job->state.r.pattern[0].Nor = c.nor;
        profile_pattern().Pref_Axis_Count = c.naxes;
        profile_pattern().N_Int_steps = 20;
        for (int k = 1; k <= c.naxes; ++k) {
            // The direction and the sigmas below vary with k, so that a row printed for the wrong
            // axis would not match.
            profile_pattern().Pref_Directions[static_cast<std::size_t>(k - 1)] = {1.0f * k, 0.0f, -1.0f, 0.0f};
            fill(83 + 2 * k, c.r[static_cast<std::size_t>(k - 1)], 0.5f, 0.01f * k);
            fill(84 + 2 * k, c.f[static_cast<std::size_t>(k - 1)], 0.5f, 0.002f * k);
            // Starting from 1, a final 0.5 shows exactly one halving and 1 shows none.
            mult(83 + 2 * k) = 1.0f;
            mult(84 + 2 * k) = 1.0f;
        }
        Multiaxial_Preferred_Orientation(*job, call, pc);
        for (int k = 1; k <= c.naxes; ++k) {
            const std::size_t i = static_cast<std::size_t>(k - 1);
            SCOPED_TRACE("axis " + std::to_string(k));
            EXPECT_NEAR(value(83 + 2 * k), c.r_after[i], 1e-6);
            EXPECT_NEAR(value(84 + 2 * k), c.f_after[i], 1e-6);
            EXPECT_FLOAT_EQ(mult(83 + 2 * k), c.r_mult[i]);
            EXPECT_FLOAT_EQ(mult(84 + 2 * k), c.f_mult[i]);
        }
        Lines screen, listed;
        // Each warning is expected twice, on the screen with the prefix " => " and in the listing
        // without it.
        for (const std::string& w : c.warnings) {
            screen.push_back(" => " + w);
            listed.push_back(w);
        }
        expect_lines(capture.lines, screen);
        Lines block;
        // Models 2 and 3 write the block, even with no axes; the line with the number of steps
        // belongs to model 3 alone.
        if (c.nor == 2 || c.nor == 3) {
            block = {"", "", " =>  March-Dollase multi-axial model for preferred orientation ",
                     "     Number of Preferred Orientation Directions: " + I(c.naxes, 5)};
            if (c.nor == 3) block.push_back("     Number of Steps for Integration of cones around (hkl): " + I(20, 5));
            block.push_back("     Pref-hkl         March-Dollase(r)          Fraction  ");
            // The rows show the values as the shift left them (the last
            // fraction as derived) with the slots' sigmas.
            for (int k = 1; k <= c.naxes; ++k) {
                const std::size_t i = static_cast<std::size_t>(k - 1);
                // r is taken from the case and not from the slot, which by now may have been set
                // back: the row shows 3.0001 where the slot holds 2.5001.
                block.push_back(F(1.0 * k, 6, 2) + F(0.0, 6, 2) + F(-1.0, 6, 2) + F(c.r[i], 12, 4) +
                                F(0.01f * k, 9, 4) + F(c.listed_f[i], 12, 4) + F(0.002f * k, 9, 4));
            }
        }
        // Warnings come before the block in the listing. The summary gets the block without them.
        listed.insert(listed.end(), block.begin(), block.end());
        const Written w = written();
        expect_lines(w.out, listed);
        expect_lines(w.sum, block);
    }
}

// A cycle neither listed nor final still checks and normalises, and writes
// its warnings to the listing.
TEST_F(March_Dollase_Test, UnlistedCycleStillChecks) {
    call.list_out = call.list_sum = false;
    job->state.r.pattern[0].Nor = 2;
    profile_pattern().Pref_Axis_Count = 2;
    // Just above the limit of 3, so it goes back by its shift: 3.5 - 0.5 = 3.0.
    fill(85, 3.5f, 0.5f, 0.1f);
    fill(86, 0.4f, 0.1f, 0.1f);
    fill(87, 1.0f, 0.1f, 0.1f);
    // Deliberately not the complement of 0.4: the stage must replace it with 1 - 0.4 = 0.6, which
    // shows that normalisation ran.
    fill(88, 0.5f, 0.0f, 0.0f);
    mult(85) = 1.0f;
    Multiaxial_Preferred_Orientation(*job, call, pc);
    EXPECT_FLOAT_EQ(value(85), 3.0f);
    EXPECT_FLOAT_EQ(mult(85), 0.5f);
    EXPECT_NEAR(value(88), 0.6f, 1e-6);
    const Written w = written();
    // The warning is the whole listing: with both flags off neither the header nor the axis rows
    // appear.
    expect_lines(w.out, {" WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2"});
    EXPECT_TRUE(w.sum.empty());
}

}  // namespace
}  // namespace kestrel::engine::test
