// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection step and the closing block of the run set-up: range
// trimming, anomalous columns, reflection sources, printed reflection lists,
// limits and search settings, the parameter list and the checks that stop a
// run. Expected lines are written by hand from the layouts; the hole check
// is compared with a direct number-by-number search on a large job.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_checks.hpp"
#include "engine_fixture.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::engine {
namespace {

using test::Message_Capture;
using test::small_job;
using test::expect_lines;
using test::Lines;
using test::Stop_Capture;
using test::Stopped;

// ---- Range, column and source ------------------------------------------------------------

TEST(PhaseListingB, GenerationRangeTrimming) {
    // The first four floats go into the call and the last four are what must come out. The first
    // two set the pattern's own limits, while tmin and tmax are a stored range that the call may
    // rewrite.
    struct Case {
        float thmin, thmax, tmin, tmax;
        float lo, hi, want_tmin, want_tmax;
    } cases[] = {
        // lo 5 inside [0,10) moves to 10, hi 120 inside (115,180] to 115; an empty stored range takes them.
        {5, 120, 0, 0, 10, 115, 10, 115},
        // A lower limit exactly at the region's end is not moved.
        {10, 120, 0, 0, 10, 115, 10, 115},
        // A stored range inside the trimmed one is kept.
        {5, 120, 20, 100, 10, 115, 20, 100},
        // One reaching beyond it is brought inside.
        {5, 120, 5, 130, 10, 115, 10, 115},
        // Narrower than 0.01 x 120: replaced by the trimmed range.
        {5, 120, 50, 51, 10, 115, 10, 115},
    };
    for (const Case& c : cases) {
        Pattern_Control pc;
        pc.Thmin = c.thmin;
        pc.Thmax = c.thmax;
        // Nex tells how many entries of Excl_Low and Excl_High count, and the two arrays run in
        // parallel. The regions here are 0 to 10 and 115 to 180, so limits of 5 and 120 each fall
        // inside one and end up as 10 and 115.
        pc.Nex = 2;
        pc.Excl_Low[0] = 0;
        pc.Excl_High[0] = 10;
        pc.Excl_Low[1] = 115;
        pc.Excl_High[1] = 180;
        // lo and hi are pure results and start at 0. tmin and tmax are read as well as written, so
        // they are copies and the table keeps its input for the failure messages.
        float lo = 0, hi = 0, tmin = c.tmin, tmax = c.tmax;
        Trim_Generation_Range(pc, lo, hi, tmin, tmax);
        EXPECT_FLOAT_EQ(lo, c.lo);
        EXPECT_FLOAT_EQ(hi, c.hi);
        // The stored range goes into the message because most cases share the limits 5 and 120, so
        // only tmin and tmax tell which one failed.
        EXPECT_FLOAT_EQ(tmin, c.want_tmin) << c.tmin << " " << c.tmax;
        EXPECT_FLOAT_EQ(tmax, c.want_tmax) << c.tmin << " " << c.tmax;
    }
}

// The wavelength picks a column from 1 to 5 only for some pairs of job and irf. For the other
// pairs the function hands back its last argument, here 7: 1.5406 gives column 3 with job 2 and
// irf -4, but 7 with job 1 or with irf 0.
TEST(PhaseListingB, AnomalousColumns) {
    struct Case {
        int job, irf;
        float lambda;
        int column;
    } cases[] = {
        {0, 4, 2.29f, 1},  {0, 4, 1.9f, 2}, {2, -4, 1.5406f, 3},
        {4, 4, 1.44f, 4},  // x = 1.54 is not above 1.54051
        {0, 4, 0.5f, 5},   {1, 4, 1.5406f, 7}, {0, 0, 1.5406f, 7}, {-2, 4, 2.5f, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Anomalous_Column(c.job, c.irf, c.lambda, 7), c.column) << c.lambda;
}

TEST(PhaseListingB, ReflectionSources) {
    auto job = small_job(1);
    Engine_State& s = job->state;
    struct Case {
        int cry, irf, uni;
        bool ok;
        Reflection_Source source;
    } cases[] = {
        {0, 0, 0, true, Reflection_Source::Generation},       {0, -1, 0, true, Reflection_Source::Generation},
        {0, 1, 0, true, Reflection_Source::Reflection_File},  {0, -3, 0, true, Reflection_Source::Reflection_File},
        {0, 4, 10, true, Reflection_Source::Laue_Intensities}, {0, -4, 0, true, Reflection_Source::Intensity_File},
        {4, 2, 0, true, Reflection_Source::Dmin_Generation},  {0, 5, 0, false, {}},
        {0, -5, 0, false, {}},
    };
    // All three inputs are set anew on each pass, so one job can serve every case and the order of
    // the table does not matter.
    for (const Case& c : cases) {
        s.r.run.Cry = c.cry;
        s.r.phase_pattern[0][0].Irf = c.irf;
        s.r.pattern[0].Uni = c.uni;
        Reflection_Source got{};
        // The return value says whether the combination is legal. The source is compared only when
        // it is, since a rejected combination defines none and its table entry is just a
        // placeholder.
        ASSERT_EQ(Choose_Reflection_Source(*job, 1, 1, got), c.ok) << c.irf;
        if (c.ok) EXPECT_EQ(got, c.source) << c.irf;
    }
    // An illegal value stops the run.
    Stop_Capture capture;
    s.r.run.Cry = 0;
    s.r.phase_pattern[0][0].Irf = 7;
    // An empty set of readers is enough here, because the stop has to come before any reader is
    // needed.
    EXPECT_THROW(Prepare_Phase_Reflections(*job, 1, 1, true, {}), Stopped);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_EQ(capture.lines[0], " =>  Illegal IRF value");
    // A read source calls its reader, announced on the screen, only when marked.
    capture.lines.clear();
    s.r.phase_pattern[0][0].Irf = 2;
    int calls = 0;
    // Only the file reader is filled in: with Cry 0, an Irf of 2 should lead to the reflection
    // file, so the other readers are not needed.
    Reflection_Readers readers;
    // The sum holds both the arguments and the number of calls: one call for pattern 1, phase 1
    // gives 11, and a second call would make it 22.
    readers.Read_File = [&](Engine_Job&, int pattern, int phase) { calls += 10 * pattern + phase; };
    // This unmarked call must stay silent too. The captured lines are compared after both calls
    // and may hold only the two lines of the marked one.
    Prepare_Phase_Reflections(*job, 1, 1, false, readers);
    EXPECT_EQ(calls, 0);
    Prepare_Phase_Reflections(*job, 1, 1, true, readers);
    EXPECT_EQ(calls, 11);
    // " =>" before a text, three blanks before one with "=" in column 2; I8.
    expect_lines(capture.lines, {"    => Reading reflections for pattern:       1",
                                 " =>                       Phase number:       1"});
}

// ---- Printed reflection lists ------------------------------------------------------------------

std::unique_ptr<Engine_Job> reflections_job() {
    auto job = small_job(1, 200, 130, 3, 4);
    // The reflection arrays filled below get their storage here, so this has to come before the
    // first write to them.
    Allocate_Dynamic_Arrays(*job);
    Engine_State& s = job->state;
    s.r.run.Nph = 2;
    s.r.pattern[0].Ls1 = 1;
    s.r.pattern[0].Lambda1 = 2.0f;
    s.r.pattern[0].Lambda2 = 4.0f;  // no reflection of the list is of the second wavelength
    // The phases share one run of slots: phase 1 owns slots 0 to 60 and phase 2 owns 61 and 62.
    // The count of 61 goes just one past sixty, so phase 1 needs a second header for its last
    // line.
    s.r.reflections.Phase_Reflection_Count[0][0] = 61;
    s.r.reflections.Phase_Reflection_Count[0][1] = 2;
    Dynamic_Arrays& a = job->arrays;
    // All 63 reflections are alike, so printed lines differ in their number alone. In the packed
    // word each index is stored with 128 added, which keeps it positive: -1 becomes 127, 0 becomes
    // 128 and 2 becomes 130.
    for (int slot = 0; slot < 63; ++slot) {
        // h = -1, k = 0, l = 2 with code 1: 1 x 2^24 + 127 x 2^16 + 128 x 2^8 + 130.
        Reflection_At(a.IREFS, slot, 0) = 25133186;
        Reflection_At(a.MLT, slot, 0) = 6;
        Reflection_At(a.IHKL, slot, 0) = 1;
        REFS_at(a.REFS, slot, Refs_Fwhm, 0) = 0.1234f;
        REFS_at(a.REFS, slot, Refs_Position, 0) = 45.678f;
        REFS_at(a.REFS, slot, Refs_Intensity, 0) = 12.5f;
        // sin^2(theta) of d = 2.5 at lambda 2.0 (the set-up's value in the d slot).
        REFS_at(a.REFS, slot, Refs_D, 0) = 0.16f;
        // These three values show up only in the layout for Npr 7, as the HwL, HwG and ETA
        // columns. The other layouts print d-spacing and the two TOF columns in their place.
        Reflection_At(a.HALFL, slot, 0) = 0.05f;
        Reflection_At(a.HALFG, slot, 0) = 0.075f;
        Reflection_At(a.GAM, slot, 0) = 0.5f;
    }
    return job;
}

TEST(PhaseListingB, ReflectionListHeadersEverySixty) {
    Message_Capture capture;
    auto job = reflections_job();
    const std::string header =
        "1No.  Code    H   K   L   Mult       Hw     2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta";
    // (1X,2I4,3X,3I4,I6,2F12.3,4F14.4)
    auto line = [](const std::string& number) {
        // The half width 0.1234 is cut to three decimals. The L-factor column shows 12.5000, the
        // value before the multiplicity is applied, so the line must be printed before the stored
        // intensity is changed.
        return " " + number + "   1" + "   " + "  -1   0   2" + "     6" + "       0.123      45.678" +
               "       12.5000        2.5000        0.0000        0.0000";
    };
    Lines out;
    core::Listing_Records listing(&out);
    // Phase 2 is listed first, before phase 1 has been touched. Its numbers must still start at
    // 62, so they come from the stored counts of the phases before it and not from what has been
    // printed.
    Write_Reflection_List(*job, 1, 2, listing);
    // Phase 2 starts at number 62: no header before it.
    expect_lines(out, {line("  62"), line("  63")});
    out.clear();
    Write_Reflection_List(*job, 1, 1, listing);
    // There are 61 reflection lines, plus two headers that are each followed by a blank line.
    // Numbers 1 to 60 therefore sit at indices 2 to 61, and number 61 comes after the second
    // header, at index 64.
    ASSERT_EQ(out.size(), 61u + 4u);
    EXPECT_EQ(out[0], header);
    EXPECT_EQ(out[1], "");
    EXPECT_EQ(out[2], line("   1"));
    EXPECT_EQ(out[61], line("  60"));
    EXPECT_EQ(out[62], header);
    EXPECT_EQ(out[63], "");
    EXPECT_EQ(out[64], line("  61"));
    // The Lorentz factor now carries the multiplicity (12.5 x 6), for both phases.
    EXPECT_FLOAT_EQ(REFS_at(job->arrays.REFS, 0, Refs_Intensity, 0), 75.0f);
    // Slot 62 is the last reflection of phase 2, so this shows that the product reaches the end of
    // that phase's slots.
    EXPECT_FLOAT_EQ(REFS_at(job->arrays.REFS, 62, Refs_Intensity, 0), 75.0f);
}

TEST(PhaseListingB, ReflectionListVariants) {
    Message_Capture capture;
    // Npr chooses between the two sets of closing columns, and a nonzero Nvk adds the IVK column.
    // The IVK and Mult widths are 5 and 6 for Npr 7 but 6 and 5 for Npr 5, so the two layouts
    // cannot share one format.
    struct Case {
        int npr, nvk;
        const char* header;
        std::string line;
    } cases[] = {
        {7, 1,
         "1No.  Code    H   K   L  IVK    Mult     Hw     2theta/TOF       L-factor       HwL       HwG     ETA ",
         // (1X,2I4,3X,3I4,I5,I6,2F12.3,F14.4,3F8.3)
         "    1   1     -1   0   2    1     6       0.123      45.678       12.5000   0.050   0.075   0.500"},
        {7, 0,
         "1No.  Code    H   K   L   Mult      Hw    2theta/TOF       L-factor       HWL       HWG     ETA ",
         "    1   1     -1   0   2     6       0.123      45.678       12.5000   0.050   0.075   0.500"},
        {5, 2,
         "(1No.  Code    H   K   L  IVK    Mult      Hw      2theta/TOF       L-factor    d-spacing      TOF_alpha      TOF_Beta",
         // (1X,2I4,3X,3I4,I6,I5,2F12.3,4F14.4)
         "    1   1     -1   0   2     1    6       0.123      45.678       12.5000        2.5000        0.0000        0.0000"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh job, because writing the list multiplies the stored intensities
        // and changes its own input.
        auto job = reflections_job();
        job->state.r.phase_pattern[0][0].Npr = c.npr;
        job->state.r.phase[0].Nvk = c.nvk;
        Lines out;
        core::Listing_Records listing(&out);
        Write_Reflection_List(*job, 1, 1, listing);
        // This has to be fatal, since the checks after it read the header at index 0 and the first
        // reflection at index 2.
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out[0], c.header) << c.npr << " " << c.nvk;
        EXPECT_EQ(out[2], c.line) << c.npr << " " << c.nvk;
    }
    // Without the print option nothing is listed, but the product is made.
    auto job = reflections_job();
    job->state.r.pattern[0].Ls1 = 0;
    Lines out;
    core::Listing_Records listing(&out);
    Write_Reflection_List(*job, 1, 1, listing);
    EXPECT_TRUE(out.empty());
    EXPECT_FLOAT_EQ(REFS_at(job->arrays.REFS, 5, Refs_Intensity, 0), 75.0f);
}

// ---- Limits, search settings, parameter list ------------------------------------------------------------

TEST(PhaseListingB, LimitsAndSearchSettings) {
    auto job = small_job(1, 10, 5, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    Engine_State& s = job->state;
    Lines out;
    core::Listing_Records listing(&out);
    Write_Parameter_Limits(*job, listing);
    EXPECT_TRUE(out.empty());  // Nre 0
    s.r.run.Nre = 1;
    // The arrays are indexed in two ways. ILI, Step and Bound follow the order of the limits, so
    // the first one sits at index 0. VLIM1 and VLIM2 follow the parameter number, so the limits of
    // parameter 2 sit at index 1.
    job->arrays.ILI.data[0] = 2;
    job->arrays.VLIM1.data[1] = 0.5f;
    job->arrays.VLIM2.data[1] = 1.5f;
    s.r.limits.Step = {0.1f};
    s.r.limits.Bound = {1};
    Write_Parameter_Limits(*job, listing);
    // (A,I4,A,2F10.4,A,F10.4,I5)
    expect_lines(out, {"", " => The following parameter limits have been read:", "",
                       "  -> Parameter no.:    2 Limits:     0.5000    1.5000 Step for SA & BoundaryCond:     0.1000    1"});

    // The cell slot 7 (b) of phase 1 refers to parameter 2 in pattern 1 only.
    s.r.phase_params[0].ref().Par_Number[0][6] = 2;
    out.clear();
    // The line is found through the cell slot: it holds parameter 2, whose limits of 0.5 and 1.5
    // are then read from VLIM1 and VLIM2 and printed with five decimals.
    Write_Modified_Cell_Limits(*job, listing);
    // (A,I4,A,2F12.5)
    expect_lines(out, {"  -> Modified internal limit for cell parameter no.:    2 Limits:      0.50000     1.50000"});

    Anneal_Counters& ac = s.r.anneal;
    ac.NCyclM = 1000;
    ac.Num_Ref = 50;
    ac.Nsolu = 3;
    ac.Nscalef = 1;
    // Cry 1 and 4 have no search settings to print, and not even the leading blank line may
    // appear. This also leaves the list empty for the Cry 2 call below.
    for (int cry : {1, 4}) {
        s.r.run.Cry = cry;
        out.clear();
        Write_Search_Settings(*job, listing);
        EXPECT_TRUE(out.empty()) << cry;
    }
    s.r.run.Cry = 2;
    Write_Search_Settings(*job, listing);
    expect_lines(out, {"", "  => A number of    1000 random configurations will be tested on   50 observations",
                       "     The best   3 solutions will be printed",
                       "     The scale factor will be calculated automatically"});

    // The annealing run takes its input from two places: temperatures and acceptance from the kept
    // settings, counts and switches from the counters in the run state.
    s.r.run.Cry = 3;
    Anneal_Settings& as = s.kept.anneal;
    as.T_ini = 5.0f;
    as.Anneal = 0.9f;
    as.Accept = 0.5f;
    as.NumTemps = 80;
    as.NumThCyc = 10;
    // NCyclM changes meaning with Cry: for 2 it is the number of random configurations, for 3 the
    // number of cycles at each temperature.
    ac.NCyclM = 200;
    ac.Num_Ref = 40;
    ac.Nsolu = 1;
    // Zero selects the line about a fixed scale factor, where the value 1 used above announced an
    // automatic one. ISwap set to 1 adds the line about swapped coordinates.
    ac.Nscalef = 0;
    ac.ISwap = 1;
    out.clear();
    Write_Search_Settings(*job, listing);
    expect_lines(out, {
        "",
        "  => SIMULATED ANNELING PARAMETERS    ",
        "",
        "  => The Initial temperature for SA is    :  5.00000",
        "  => The annealing parameter        is    :    0.900",
        "  => The minimun accepted conf.(%)  is    :  0.50000",
        "  => The maximum number of temperatures is:       80",
        "  => The initial configuration is selected at random",
        "  => A number of     200 cycles/temperature will be performed on   40 observations",
        "  => A number of      10 thermalization cycles will be performed before taking averages",
        "     The best   1 solutions will be printed",
        "  => Swaping of coordinates are allowed in this SAn run",
        "     The scale factor is fixed (or in the parameter set)",
        "     The Corana Algorithm is selected (variable steps)",
    });
}

// The result is 20 characters long in these cases. The name is cut at its last "_ph", set to the
// right in 8 columns and followed by 12 blanks, so "X_ph1_ph1" keeps its first "_ph1". Without a
// "_ph" the name stays whole and is only padded, as "Zero_pat1" is with 11 blanks.
TEST(PhaseListingB, SearchNames) {
    const std::string b12(12, ' ');
    EXPECT_EQ(Search_Parameter_Name("Scale_ph1"), "   Scale" + b12);
    EXPECT_EQ(Search_Parameter_Name("Biso_Fe1_ph1_pat1"), "Biso_Fe1" + b12);
    EXPECT_EQ(Search_Parameter_Name("X_ph1_ph1"), "   X_ph1" + b12);
    EXPECT_EQ(Search_Parameter_Name("Zero_pat1"), "Zero_pat1" + std::string(11, ' '));
}

TEST(PhaseListingB, ParameterListCopiesCellValues) {
    Message_Capture capture;
    auto job = small_job(1, 10, 5, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    Engine_State& s = job->state;
    s.r.run.Refined_Parameter_Count = 2;
    // The parameter numbers are written straight into Par_Number below, so the codes are marked as
    // already converted.
    s.kept.Codes_Converted = true;
    auto& numbers = s.r.phase_params[0].ref().Par_Number[0];
    numbers[5] = 1;  // a
    numbers[6] = 2;  // b
    // Parameter 1 takes its initial value from the first entry, 4.25. The 5.5 given for b must not
    // show up: with this Laue class parameter 2 keeps 0, and its line prints 0.0000000.
    s.r.phase_pattern[0][0].Cell_Parameters = {4.25f, 5.5f, 6.0f, 90.0f, 90.0f, 90.0f};
    s.r.phase[0].Laue = 8;  // a and c only: b is not copied
    Lines out;
    core::Listing_Records listing(&out);
    Write_Parameter_List(*job, listing);
    // The name may have at most 20 characters, because the subtraction is unsigned and would wrap
    // round to a huge count of blanks for a longer one.
    auto justified = [](std::string n) { return std::string(20 - n.size(), ' ') + n; };
    // The names come from the engine's own function, which counts slots from 1, so 6 and 7 stand
    // for indices 5 and 6. This test therefore checks where a name is placed, not how it is
    // spelled.
    const std::string name1 = Phase_Parameter_Name(s, 1, 6, 1), name2 = Phase_Parameter_Name(s, 1, 7, 1);
    const std::string rule = "     " + std::string(62, '-');
    // (5X,A,I4,A,A,G18.8): G18.8 of 4.25 is F14.7 and four blanks.
    expect_lines(out, {"", rule, "      SYMBOLIC NAMES AND INITIAL VALUES OF PARAMETERS TO BE VARIED:", rule, "",
                       "      ->  Parameter number    1   -> Symbolic Name: " + justified(name1) + "     4.2500000    ",
                       "      ->  Parameter number    2   -> Symbolic Name: " + justified(name2) + "     0.0000000    "});
}

// ---- Checks that stop a run ---------------------------------------------------------------------------

TEST(PhaseListingB, HoleInTheNormalMatrix) {
    Message_Capture capture;
    auto job = small_job(1, 10, 5, 10, 4);
    Engine_State& s = job->state;
    // The numbers 1 to 6 must each be used somewhere. Each kind of store below supplies one: the
    // globals 1, the phase parameters 2, an atom 3, a propagation vector 4 and a magnetic domain
    // 6, which leaves 5 as the hole.
    s.r.run.Refined_Parameter_Count = 6;
    s.r.phase[0].Nat = 1;
    s.r.pattern_params[0].Glb_Number[0] = 1;
    s.r.phase_params[0].ref().Par_Number[0][5] = 2;
    s.r.atoms[0].Atom_Number[0] = 3;
    s.r.atoms[0].Atom_Number[1] = 1;  // met first among the global codes: not an atom parameter
    s.r.phase[0].Nvk = 1;
    s.r.vectors[0].Value = {{0.5f, 0.0f, 0.0f}};
    s.r.vectors[0].Code = {{41.0f, 0.0f, 0.0f}};
    s.r.vectors[0].Number = {{4, 0, 0}};
    // The index counts from 1, so 1 refers to the first entry of domain_records.
    s.kept.phase[0].Domain_Record_Index = 1;
    Magnetic_Domain_Record rec;
    rec.Domain_Count = 1;
    rec.Domain.resize(1);
    // The domain keeps its parameter number as a float, unlike the integer numbers of the other
    // stores, and it still has to count as a use of parameter 6.
    rec.Domain[0][1].Number = 6.0f;
    s.kept.domain_records = {rec};
    Lines out;
    core::Listing_Records listing(&out);
    std::array<int, NPHT> atom_counts{};
    EXPECT_TRUE(Find_Normal_Matrix_Holes(*job, listing, &atom_counts));
    // Only 5 is missing: listed once, told once.
    expect_lines(out, {" => Hole in the matrix!, element   5in the Normal matrix is missing"});
    expect_lines(capture.lines, {"    => Hole in the matrix!, missing element:       5"});
    // The atom uses numbers 3 and 1, but 1 already belongs to the globals. Only 3 is counted as an
    // atom parameter.
    EXPECT_EQ(atom_counts[0], 1);
    // Filling one slot far up in the phase parameters closes the hole, so the search has to read
    // well past the cell slots. The call below also leaves out the counts, which are optional.
    s.r.phase_params[0].ref().Par_Number[0][1799] = 5;
    out.clear();
    EXPECT_FALSE(Find_Normal_Matrix_Holes(*job, listing));
    EXPECT_TRUE(out.empty());
}

// The direct search: every number d against every code array in turn, the
// first match deciding.
void direct_search(const Engine_Job& job, int n, std::vector<int>& holes, std::array<int, NPHT>& counts) {
    // The order of the stores is part of the result: globals, phase parameters, atoms, then
    // vectors. A number is counted for a phase only if it is first met among that phase's atoms.
    // Magnetic domains are not searched, so this suits only jobs that have none.
    const Engine_State& s = job.state;
    counts.fill(0);
    for (int d = 1; d <= n; ++d) {
        bool found = false;
        for (int t = 0; t < job.Pattern_Count() && !found; ++t)
            for (int x : s.r.pattern_params[t].Glb_Number) found = found || x == d;
        for (int t = 0; t < job.Pattern_Count() && !found; ++t)
            for (int p = 0; p < s.r.run.Nph && !found; ++p)
                for (int x : s.r.phase_params[t].get().Par_Number[p]) found = found || x == d;
        // The atoms of all phases lie in one array, one phase after the other. This offset marks
        // where the current phase begins and moves on by its Nat; with 200 atoms in each phase,
        // the third starts at 400.
        int first = 0;
        for (int p = 0; p < s.r.run.Nph && !found; ++p) {
            for (int i = first; i < first + s.r.phase[p].Nat && !found; ++i)
                for (int x : s.r.atoms[i].Atom_Number)
                    if (!found && x == d) {
                        // Setting the flag before counting makes a number count once, even if the
                        // same atom or a later one uses it again.
                        found = true;
                        ++counts[p];
                    }
            first += s.r.phase[p].Nat;
        }
        for (int p = 0; p < s.r.run.Nph && !found; ++p)
            for (int k = 0; k < s.r.phase[p].Nvk; ++k)
                for (int x : s.r.vectors[p].Number[k]) found = found || x == d;
        // The numbers are tried in rising order, so the holes come out sorted, and the engine's
        // listing has to follow the same order.
        if (!found) holes.push_back(d);
    }
}

TEST(PhaseListingB, HoleCheckAgreesWithDirectSearchOnLargeJob) {
    Message_Capture capture;
    const int npatt = 3, n = 4000;
    auto job = small_job(npatt, 10, 5, n, 4);
    Engine_State& s = job->state;
    s.r.run.Nph = 4;
    s.r.run.Refined_Parameter_Count = n;
    // The seed is fixed so that a failure can be repeated with the same job.
    std::mt19937 rng(20261228);
    std::uniform_int_distribution<int> number(0, n + 200);  // some beyond n, some 0
    // About one slot in fifty gets a number. This keeps the job sparse enough to leave holes,
    // while numbers used more than once can still occur.
    std::bernoulli_distribution used(0.02);
    for (int p = 0; p < 4; ++p) s.r.phase[p].Nat = 200;
    for (int i = 0; i < 800; ++i)
        for (int& x : s.r.atoms[i].Atom_Number) x = used(rng) ? number(rng) : 0;
    for (int t = 0; t < npatt; ++t) {
        for (int& x : s.r.pattern_params[t].Glb_Number) x = used(rng) ? number(rng) : 0;
        auto& block = s.r.phase_params[t].ref();
        // Dividing by 4 keeps these numbers at 1050 or below. They crowd the low range and often
        // meet numbers that atoms use too, which tests that a phase parameter wins over an atom in
        // the counts.
        for (int p = 0; p < 4; ++p)
            for (int& x : block.Par_Number[p]) x = used(rng) ? number(rng) / 4 : 0;
    }
    s.r.phase[2].Nvk = 2;
    s.r.vectors[2].Value.assign(2, {});
    s.r.vectors[2].Code.assign(2, {});
    // The three highest numbers are given to the vectors of phase 3, so they are not holes even
    // where no random slot happens to use them. This also tests the upper end of the range.
    s.r.vectors[2].Number = {{n, n - 1, 0}, {n - 2, 0, 0}};
    std::vector<int> want_holes;
    std::array<int, NPHT> want_counts{}, got_counts{};
    direct_search(*job, n, want_holes, want_counts);
    // Without a hole in the expected result the comparison below would prove very little, so the
    // test ends here if the random job has none.
    ASSERT_FALSE(want_holes.empty());
    Lines out;
    core::Listing_Records listing(&out);
    EXPECT_TRUE(Find_Normal_Matrix_Holes(*job, listing, &got_counts));
    ASSERT_EQ(out.size(), want_holes.size());
    // Both sides format the number in a field of width 3, so holes above 999 are compared in
    // whatever form that width gives them.
    for (std::size_t i = 0; i < want_holes.size(); ++i)
        EXPECT_EQ(out[i], " => Hole in the matrix!, element " + core::fmt_int(want_holes[i], 3) +
                              "in the Normal matrix is missing");
    EXPECT_EQ(got_counts, want_counts);
    EXPECT_EQ(capture.lines.size(), want_holes.size());
}

TEST(PhaseListingB, ZeroVariancesRepaired) {
    auto job = small_job(2, 10, 5, 3, 4);
    Allocate_Dynamic_Arrays(*job);
    Engine_State& s = job->state;
    s.r.pattern[0].NPTS = 3;
    s.r.pattern[1].NPTS = 1;
    s.r.pattern[1].Int = 1;  // integrated intensities: left alone
    Dynamic_Arrays& a = job->arrays;
    // These values sit around the limit: 1.0e-6 itself still counts as zero and is repaired,
    // 1.01e-6 is just above it and stays, and an exact 0 is repaired.
    const float var[3] = {1.0e-6f, 1.01e-6f, 0.0f};
    for (int e = 0; e < 3; ++e) {
        a.TXV.column(0)[e] = 10.0f + 0.5f * static_cast<float>(e);
        a.Y.column(0)[e] = 7.0f;
        a.VAR.column(0)[e] = var[e];
    }
    // This variance would be repaired in pattern 1. It must stay 0 because pattern 2 holds
    // integrated intensities.
    a.VAR.column(1)[0] = 0.0f;
    Lines out;
    core::Listing_Records listing(&out);
    Repair_Zero_Variances(*job, listing);
    // (A,I7,A,F14.4,A)
    expect_lines(out, {
        " => Zero counts at step no.      1 at 2theta/TOF/E(KeV):        10.0000  Intensity fixed to 1.0 and variance to 1E6",
        " => Zero counts at step no.      3 at 2theta/TOF/E(KeV):        11.0000  Intensity fixed to 1.0 and variance to 1E6",
    });
    EXPECT_FLOAT_EQ(a.Y.column(0)[0], 1.0f);
    EXPECT_FLOAT_EQ(a.VAR.column(0)[0], 1.0e6f);
    EXPECT_FLOAT_EQ(a.Y.column(0)[1], 7.0f);
    EXPECT_FLOAT_EQ(a.VAR.column(0)[1], 1.01e-6f);
    EXPECT_FLOAT_EQ(a.VAR.column(1)[0], 0.0f);
}

TEST(PhaseListingB, TooManyPointsOrReflectionsStops) {
    auto job = small_job(1, 10, 5, 3, 4);
    Engine_State& s = job->state;
    s.r.run.Nph = 1;
    // Two reflections and one special reflection reduce the room of 10 points to 7. The number of
    // points must be strictly below that, so 6 passes and 7 stops the run.
    s.r.reflections.Phase_Reflection_Count[0][0] = 2;
    s.r.phase_pattern[0][0].Nsp_Ref = 1;
    s.r.phase[0].Jbt = -2;
    s.r.pattern[0].NPTS = 6;  // 6 < 10 - 1 - 2
    {
        Message_Capture capture;
        Check_Points_And_Reflections(*job);
        EXPECT_TRUE(capture.lines.empty());
        // The call does more than check: with Jbt at -2, the phase has Irf 2 once it has passed.
        EXPECT_EQ(s.r.phase_pattern[0][0].Irf, 2);
    }
    // The block above ends the life of the message capture before this one starts, so the two are
    // never active together.
    Stop_Capture capture;
    s.r.pattern[0].NPTS = 7;
    EXPECT_THROW(Check_Points_And_Reflections(*job), Stopped);
    expect_lines(capture.lines, {" =>  Too many reflections or too many points!"});
}

// A job whose single refined code stands in no array after the conversion
// would be a hole; here the codes are converted by the engine itself.
std::unique_ptr<Engine_Job> closing_job(int job_word) {
    auto job = small_job(1, 10, 5, 10, 4);
    Allocate_Dynamic_Arrays(*job);
    Engine_State& s = job->state;
    s.r.pattern[0].Job = job_word;
    // The pattern is in use and the file gave two refined parameters: no renumbering.
    s.kept.header.Pattern_Flag[0] = 1;
    // Two parameters are declared but only number 2 is used, which leaves 1 as a hole. A test that
    // wants a complete set has to change both this count and the atom code.
    s.r.run.Refined_Parameter_Count = 2;
    s.r.phase_pattern[0][0].Contribution = 1;
    s.r.pattern[0].NPTS = 2;
    s.r.phase[0].Nat = 1;
    s.r.atoms[0].Atom = "Fe1";
    // The number is the code divided by 10 with the rest dropped: 21.0 belongs to parameter 2, and
    // 11.0 would belong to parameter 1.
    s.r.atoms[0].Atom_Code[0] = 21.0f;  // parameter 2; nothing refers to 1
    return job;
}

TEST(PhaseListingB, ClosingBlockSimulationEndsAfterEndLine) {
    Message_Capture capture;
    auto job = closing_job(2);
    Lines out;
    core::Listing_Records listing(&out);
    // The job still has its hole at parameter 1, yet the call must return normally. The blank end
    // line stays the last one in the listing, so no hole report may follow it.
    EXPECT_TRUE(Setup_Closing_Checks(*job, listing));
    ASSERT_FALSE(capture.lines.empty());
    EXPECT_EQ(capture.lines.back(), " => End of preliminary calculations !");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), "  ");
}

TEST(PhaseListingB, ClosingBlockHoleStopsWithFailureStatus) {
    // The statement runs in a child process, because the stop really ends the program. Messages
    // are sent to stderr, where the pattern is looked for. If the closing block returned instead,
    // exit(0) would give the wrong status and the test would fail.
    EXPECT_EXIT(
        {
            engine_session() = Engine_Session{};
            engine_session().hooks.message_sink = [](std::string_view l) {
                // A string_view need not end in a null character, so its length is passed along
                // with the pointer.
                std::fprintf(stderr, "%.*s\n", static_cast<int>(l.size()), l.data());
            };
            auto job = closing_job(0);
            Lines out;
            core::Listing_Records listing(&out);
            Setup_Closing_Checks(*job, listing);
            std::exit(0);
        },
        ::testing::ExitedWithCode(Fatal_Stop_Status), "Hole\\(s\\) in the Normal Matrix");
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

TEST(PhaseListingB, ClosingBlockWithoutHolesClosesSymmetryFile) {
    test::Scratch_Dir dir;
    Stop_Capture capture;
    auto job = closing_job(0);
    Engine_State& s = job->state;
    // Changing the code to parameter 1 and the count to 1 removes the hole that closing_job builds
    // in.
    s.r.atoms[0].Atom_Code[0] = 11.0f;  // parameter 1 of 1
    s.r.run.Refined_Parameter_Count = 1;
    s.r.run.Sym = 1;
    job->arrays.VAR.column(0)[0] = 0.0f;
    job->arrays.VAR.column(0)[1] = 4.0f;
    // The unit has to be open before the call. Otherwise the later check that it is closed would
    // hold even if nothing had closed it.
    ASSERT_EQ(core::unit_open(Symmetry_Unit, "job.sym", core::Open_Status::Replace, core::Open_Action::Write), 0);
    std::vector<std::string> out;
    core::Listing_Records listing(&out);
    try {
        EXPECT_TRUE(Setup_Closing_Checks(*job, listing));
    } catch (const Stopped&) {
        // A stop arrives here as an exception. Its captured messages are reported as failures, so
        // the log shows which check stopped the run, and the rest is skipped because the block was
        // never finished.
        for (const auto& l : capture.lines) ADD_FAILURE() << l;
        return;
    }
    EXPECT_FALSE(core::unit_is_open(Symmetry_Unit));
    // The zero variance of point 1 was repaired, after the end line.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], "  ");
    // The first 34 characters are the 27 of the text and the 7 of the step number. The position
    // and the wording after them are left to the test of the repair itself.
    EXPECT_EQ(out.back().substr(0, 34), " => Zero counts at step no.      1");
    EXPECT_FLOAT_EQ(job->arrays.VAR.column(0)[0], 1.0e6f);
}

}  // namespace
}  // namespace kestrel::engine

namespace kestrel::engine {
namespace {

// Every check that stops the run ends the program with the failure status
// and the check's message.
TEST(PhaseListingB, StoppingChecksExitWithFailureStatus) {
    // The message is matched as a regular expression against stderr, and run builds its own job,
    // so nothing is shared between the cases.
    struct Case {
        const char* message;  // regular expression
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"Too many reflections or too many points!",
         [] {
             auto job = small_job(1, 10, 5, 3, 4);
             // With room for 10 points, a count of 10 is already too many even before any
             // reflections are taken off, since it must stay strictly below the room.
             job->state.r.pattern[0].NPTS = 10;
             Check_Points_And_Reflections(*job);
         }},
        {"Illegal IRF value",
         [] {
             auto job = small_job(1);
             job->state.r.phase_pattern[0][0].Irf = -7;
             Prepare_Phase_Reflections(*job, 1, 1, true, {});
         }},
        {"Illegal symmetry operator number in distance constraint #1 of phase  1: ITnum = 0",
         [] {
             auto job = small_job(1);
             job->state.r.phase[0].Dis = 1;
             // The one distance constraint keeps its default values, so its operator number is 0.
             // That is not a legal operator, and the message names the constraint, the phase and
             // the number.
             job->state.r.atom_tables.Soft[0].Distances.resize(1);
             std::vector<std::string> out, sum;
             core::Listing_Records listing(&out), summary(&sum);
             Write_Soft_Constraints(*job, 1, listing, summary);
         }},
    };
    for (const Case& c : cases) {
        // Each case gets its own child process, so a stop in one cannot keep the next from
        // running.
        EXPECT_EXIT(
            {
                engine_session() = Engine_Session{};
                engine_session().hooks.message_sink = [](std::string_view l) {
                    std::fprintf(stderr, "%.*s\n", static_cast<int>(l.size()), l.data());
                };
                c.run();
                std::exit(0);
            },
            ::testing::ExitedWithCode(Fatal_Stop_Status), c.message);
    }
}

}  // namespace
}  // namespace kestrel::engine
