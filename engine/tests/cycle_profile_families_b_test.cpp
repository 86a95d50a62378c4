// SPDX-License-Identifier: GPL-3.0-or-later
// The additional peak-shift parameters by shift model, the strain and size
// blocks of the microstructure stage and the special reflections, each
// layout built here by hand; and the number of Laue-class coefficients
// against the invariant forms of each Laue group (cctbx rotations, numpy).
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "cycle_profile_families_fixture.hpp"
#include "kestrel/engine/cycle/profile_family_tables.hpp"

namespace kestrel::engine::test {
namespace {

using Shift_Test = Family_Test;

// Each case sets the two switches Sol and ModS, runs the routine once and compares the complete
// listing and summary with lines assembled from the same slot values. Slots the routine should
// leave alone would show up by their number, since slot s holds s + 0.25.
TEST_F(Shift_Test, ConditionAxialAndLaueClassModels) {
    auto& cond = job->state.r.profile[0].Shift_Conditions;
    cond[0] = {1, 0, 0, 2, 1};
    cond[1] = {0, 1, -1, 3, 0};
    // Four digits in a three-column integer field come out as asterisks. The expected row for this
    // condition is therefore spelled out as "***H" in the case table, and does not come from
    // condition().
    cond[2] = {1000, 1, 1, 2, 0};  // does not fit I3
    // Takes the condition number counted from 1, as the listing does, and shifts it to the array
    // index. The five integers are the h, k and l factors, the multiple n and the remainder:
    // condition(1) gives "     1H +   0K +   0L =   2n +/-   1   Shift-param:".
    auto condition = [&](int j) {
        const auto& c = cond[static_cast<std::size_t>(j - 1)];
        return "   " + I(c[0], 3) + "H + " + I(c[1], 3) + "K + " + I(c[2], 3) + "L = " + I(c[3], 3) + "n +/- " +
               I(c[4], 3) + "   Shift-param:";
    };
    // One leading blank, then a blank after each triple including the last, so the row ends in a
    // blank that belongs to the layout. Five slots in F8.4 take 1 + 5 * (3 * 8 + 1) = 126
    // characters.
    auto data = [&](std::initializer_list<int> slots, int w, int d) {
        std::string l = " ";
        for (int s : slots) l += triple(s, w, d) + " ";
        return l;
    };
    const std::string d4_five =
        " =>        D4_400                   D4_040                   D4_004                   D4_220                     D4_202 ";
    // Labels D4_022, D4_211, D4_121, D4_112, D4_310 from columns 12, 37,
    // 62, 87 and 114 of a 119-column line.
    std::string d4_third(119, ' ');
    // Three characters replace three, so the line keeps its 119 columns and the label columns
    // below stay valid.
    d4_third.replace(0, 3, " =>");
    const std::pair<int, const char*> labels[] = {{12, "D4_022"}, {37, "D4_211"}, {62, "D4_121"}, {87, "D4_112"}, {114, "D4_310"}};
    // The table counts columns from 1 and the string from 0, hence col - 1. Each label is six
    // characters long and overwrites six blanks, so nothing to its right moves; the last one fills
    // columns 114 to 119 and ends the line.
    for (const auto& [col, l] : labels) d4_third.replace(static_cast<std::size_t>(col - 1), 6, l);

    // out and sum hold only the body of a case. The loop puts the titles around them, so two empty
    // lists mean "title only" when sol is 1 and "nothing at all" when sol is 0.
    struct Case {
        const char* name;
        int sol, mods;
        Lines out, sum;
    };
    // These four lines come first in the listing, so a case's first body line has index 4 there.
    // The summary title has one blank line fewer in front, which is why the two are kept apart.
    const Lines title_out = {"", "", " => Additional Shift Parameters", ""};
    const Lines title_sum = {"", " => Additional Shift Parameters", ""};
    // The three blank lines end the listing block even when the model has no rows, as with ModS =
    // -1; the summary block has no such ending.
    const Lines closing = {"", "", ""};
    // ModS picks the layout: -3 asks for three conditions in slots 64 to 66, 1 for the axial
    // shifts in slots 38 to 40, and 100 plus a class number for a Laue class, with -102 for the
    // other axis setting of 2/m. In the Laue layouts the quartic terms start at slot 70 however
    // few quadratic ones there are: 2/m fills 64 to 67 and then goes on at 70. These classes leave
    // only the title in the summary.
    const std::vector<Case> cases = {
        {"three conditions", 1, -3,
         {condition(1) + triple(64, 12, 5), condition(2) + triple(65, 12, 5),
          "   ***H +   1K +   1L =   2n +/-   0   Shift-param:" + triple(66, 12, 5)},
         {condition(1) + pair(64, 12, 5), condition(2) + pair(65, 12, 5),
          "   ***H +   1K +   1L =   2n +/-   0   Shift-param:" + pair(66, 12, 5)}},
        {"axial shift", 1, 1,
         {"    Shift1   delta   Sigma   Shift2   delta   Sigma   Shift3   delta   Sigma ", data({38, 39, 40}, 8, 4)},
         {std::string(22, ' ') + " Shift1    Shift2    Shift3",
          std::string(22, ' ') + F(value(38), 10, 5) + F(value(39), 10, 5) + F(value(40), 10, 5),
          std::string(22, ' ') + F(sigma(38), 10, 5) + F(sigma(39), 10, 5) + F(sigma(40), 10, 5)}},
        {"triclinic: six quadratic in F7.3", 1, 101,
         {" =>        D2_200              D2_020              D2_002              D2_011              D2_101              D2_110",
          data({64, 65, 66, 67, 68, 69}, 7, 3), d4_five, data({70, 71, 72, 73, 74}, 8, 4), d4_third,
          data({75, 76, 77, 78, 79}, 8, 4),
          " =>        D4_301                   D4_130                   D4_103                   D4_013                     D4_031",
          data({80, 81, 82, 83, 84}, 8, 4)},
         {}},
        {"2/m unique axis c", 1, -102,
         {" =>        D2_200              D2_020              D2_002              D2_110", data({64, 65, 66, 67}, 8, 4),
          d4_five, data({70, 71, 72, 73, 74}, 8, 4),
          " =>        D4_022                   D4_112                   D4_310                   D4_130",
          data({75, 76, 77, 78}, 8, 4)},
         {}},
        {"4/m as 4/mmm", 1, 104,
         {" =>        D2_200              D2_002", data({64, 65}, 8, 4),
          " =>        D4_400                   D4_004                   D4_220                     D4_202 ",
          data({70, 71, 72, 73}, 8, 4)},
         {}},
        {"m3m", 1, 114,
         {" =>        D2_200", data({64}, 8, 4), " =>        D4_400                   D4_220", data({70, 71}, 8, 4)},
         {}},
        {"cosine or sine axis: title only", 1, -1, {}, {}},
        {"no shift parameters", 0, 101, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // written() closes the files after every case, so they have to be opened again before the
        // next call. Opening with Replace also drops the previous case's text, which would
        // otherwise stand in front of the new lines.
        open_units();
        phase().Sol = c.sol;
        phase().ModS = c.mods;
        Additional_Shift_Parameters(*job, call, pc);
        Lines out, sum;
        // With Sol at zero both expected lists stay empty, so a stray title or blank line fails
        // the comparison too.
        if (c.sol != 0) {
            out = title_out;
            out.insert(out.end(), c.out.begin(), c.out.end());
            out.insert(out.end(), closing.begin(), closing.end());
            sum = title_sum;
            sum.insert(sum.end(), c.sum.begin(), c.sum.end());
        }
        const Written w = written();
        expect_lines(w.out, out);
        expect_lines(w.sum, sum);
    }
}

// The triclinic quadratic data line: one blank and six groups of 22
// characters.
TEST_F(Shift_Test, TriclinicQuadraticLineWidth) {
    phase().Sol = 1;
    phase().ModS = 101;
    // Only the listing is examined here, so the summary is switched off.
    call.list_sum = false;
    Additional_Shift_Parameters(*job, call, pc);
    const Lines out = written().out;
    // Stops the test before out[5] is read from a listing that is too short. Index 5 is the first
    // data row: four title lines, then the D2 heading, then the data.
    ASSERT_GT(out.size(), 5u);
    // Six groups of three F7.3 fields and a blank, after one leading blank: 1 + 6 * (3 * 7 + 1) =
    // 133. The count includes the trailing blank, so trimming the row would fail here.
    EXPECT_EQ(out[5].size(), 133u);
}

using Micro_Test = Family_Test;

// Runs the microstructure stage as Profile_Shifts does.
void microstructure(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    // The order of the calls is the order of the blocks in the files, and the tests compare whole
    // files, so it matters: additional strain comes before the size block, the other strain models
    // after it, then the generalized size and last the special reflections.
    Additional_Strain_Parameters(job, call, pc);
    Anisotropic_Size_Parameters(job, call, pc);
    Anisotropic_Strain_Parameters(job, call, pc);
    Generalized_Size_Parameters(job, call, pc);
    Special_Reflection_Parameters(job, call, pc);
}

// Calls the two strain routines alone, without the size routines between them. That keeps
// generalized size lines out of the expected text, although some cases use values of Str that
// would bring them in during the full stage.
TEST_F(Micro_Test, StrainBlocksBySwitchAndModel) {
    // A row of five triples: one blank and each triple followed by one
    // blank, the last blank not written (the items end before it).
    auto rows5 = [&](int first, int w, int d) {
        std::string l = " ";
        for (int s = first; s < first + 5; ++s) l += triple(s, w, d) + (s < first + 4 ? " " : "");
        return l;
    };
    // A run of n values without separators, as the summary and the parameter file print them; the
    // field width alone keeps the numbers apart. values(18, 2, 10, 5) gives "  18.25000
    // 19.25000".
    auto values = [&](int first, int n, int w, int d) {
        std::string l;
        for (int s = first; s < first + n; ++s) l += F(value(s), w, d);
        return l;
    };
    auto sigmas = [&](int first, int n, int w, int d) {
        std::string l;
        for (int s = first; s < first + n; ++s) l += F(sigma(s), w, d);
        return l;
    };
    // The mixing parameter sits in slot 33, just past the strain slots 18 to 32. The listing shows
    // its shift, the summary only the value and the deviation.
    const std::string mixing_out = "     " + triple(33, 12, 6), mixing_sum = "     " + pair(33, 12, 6);
    const char* mixing = " =>   Lorentzian-Anisotropic-Strain Mixing Parameter";
    struct Case {
        const char* name;
        int str, model, npr;
        Lines out, sum, rpa;
    };
    // The mixing parameter is expected for Npr 7 and 8 and not for Npr 5, and it is also absent
    // with Npr 7 for the generalized strain model. In the triclinic summary the decimals change
    // from row to row: the deviation of slot 18 prints as 0.01800, that of slot 23 as 0.023000,
    // while the parameter file has six decimals throughout. Spherical harmonics and additional
    // strain write no parameter-file lines.
    const std::vector<Case> cases = {
        {"generalized strain: never the mixing parameter", 1, 0, 7,
         {"", "", " => Generalized strain parameters:", "", "", rows5(18, 8, 2), "", "", "", rows5(23, 8, 2)},
         {"", " => Generalized strain parameters ==>", "", values(18, 5, 10, 5), sigmas(18, 5, 10, 5),
          values(23, 5, 10, 5), sigmas(23, 5, 10, 5), " "},
         {"GSTR " + values(18, 5, 10, 5), "SIGM " + sigmas(18, 5, 10, 5), "GSTR " + values(23, 5, 10, 5),
          "SIGM " + sigmas(23, 5, 10, 5)}},
        {"mmm: one group of six, then the mixing parameter", 3, 3, 7,
         {"", " => Generalized S_HKL strain parameters:", "",
          " =>            S_400                       S_040                       S_004                       S_220      "
          "                   S_202                       S_022",
          " " + triple(18, 12, 6) + " " + triple(19, 12, 6) + " " + triple(20, 12, 6) + " " + triple(21, 12, 6) + " " +
              triple(22, 12, 6) + " " + triple(23, 12, 6),
          "", mixing, mixing_out},
         {"", " => Generalized S_HKL strain parameters ==>", "",
          " =>    S_400       S_040       S_004       S_220       S_202       S_022", values(18, 6, 12, 6),
          sigmas(18, 6, 12, 6), "", mixing, mixing_sum},
         {"GSTR " + values(18, 6, 12, 6), "SIGM " + sigmas(18, 6, 12, 6)}},
        {"triclinic: the summary decimals differ by group", 1, 1, 5,
         {"", " => Generalized S_HKL strain parameters:", "",
          " =>           S_400                      S_040                      S_004                      S_220                        S_202 ",
          " " + triple(18, 12, 6) + " " + triple(19, 12, 6) + " " + triple(20, 12, 6) + " " + triple(21, 12, 6) + " " +
              triple(22, 12, 6),
          " =>           S_022                      S_211                      S_121                      S_112                        S_310",
          " " + triple(23, 12, 6) + " " + triple(24, 12, 6) + " " + triple(25, 12, 6) + " " + triple(26, 12, 6) + " " +
              triple(27, 12, 6),
          " =>           S_301                      S_130                      S_103                      S_013                        S_031",
          " " + triple(28, 12, 6) + " " + triple(29, 12, 6) + " " + triple(30, 12, 6) + " " + triple(31, 12, 6) + " " +
              triple(32, 12, 6)},
         {"", " => Generalized S_HKL strain parameters ==>", "", " =>    S_400       S_040       S_004       S_220       S_202 ",
          values(18, 5, 12, 6), sigmas(18, 5, 12, 5), " =>    S_022       S_211       S_121       S_112       S_310",
          values(23, 5, 12, 5), sigmas(23, 5, 12, 6), " =>    S_301       S_130       S_103       S_013       S_031",
          values(28, 5, 12, 6), sigmas(28, 5, 12, 6)},
         {"GSTR " + values(18, 5, 12, 6), "SIGM " + sigmas(18, 5, 12, 6), "GSTR " + values(23, 5, 12, 6),
          "SIGM " + sigmas(23, 5, 12, 6), "GSTR " + values(28, 5, 12, 6), "SIGM " + sigmas(28, 5, 12, 6)}},
        {"no Laue class: the titles, then the mixing parameter", 1, -1, 8,
         {"", " => Generalized S_HKL strain parameters:", "", "", mixing, mixing_out},
         {"", " => Generalized S_HKL strain parameters ==>", "", "", mixing, mixing_sum},
         {}},
        {"spherical harmonics, then the mixing parameter", 4, 2, 7,
         {"", "", " => Spherical harmonics strain parameters:", "", "", rows5(18, 12, 6), "", "", "", rows5(23, 12, 6), "",
          mixing, mixing_out},
         {"", " => Spherical harmonics strain parameters ==>", "", values(18, 5, 12, 6), sigmas(18, 5, 12, 6),
          values(23, 5, 12, 6), sigmas(23, 5, 12, 6), " ", "", mixing, mixing_sum},
         {}},
        {"additional strain, then the mixing parameter", 0, 9, 7,
         {"", "", " => Additional strain parameters:", "", "", rows5(21, 8, 2), "", "", "", "", mixing, mixing_out},
         {"", " => Additional strain parameters ==>", "", values(21, 5, 10, 5), sigmas(21, 5, 10, 5), "", mixing,
          mixing_sum},
         {}},
        {"size only: no strain block", 2, 0, 7, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_units();
        phase().Str = c.str;
        phase().Strain_Model = c.model;
        phase().Size_Model = 0;
        phase_pattern().Npr = c.npr;
        // Both routines run for each case, so the comparison also shows that the one whose model
        // is not selected writes nothing.
        Additional_Strain_Parameters(*job, call, pc);
        Anisotropic_Strain_Parameters(*job, call, pc);
        const Written w = written();
        expect_lines(w.out, c.out);
        expect_lines(w.sum, c.sum);
        expect_lines(w.rpa, c.rpa);
    }
}

TEST_F(Micro_Test, SizeBlocksByModelAndGeneralizedSize) {
    auto& terms = job->state.r.profile[0].Selective_Size_Terms;
    terms[0] = {1.0f, 1.0f, 0.0f, 2.0f, 0.0f};
    // 1000.00 needs seven characters and becomes six asterisks. Unlike in the shift test,
    // condition() below is used for this row as well, because F() already returns the asterisks.
    terms[1] = {1000.0f, 0.0f, -1.0f, 3.0f, 1.0f};  // 1000 does not fit F6.2
    auto condition = [&](int j) {
        const auto& t = terms[static_cast<std::size_t>(j - 1)];
        return "   " + F(t[0], 6, 2) + " H + " + F(t[1], 6, 2) + " K + " + F(t[2], 6, 2) + " L = " + F(t[3], 6, 2) +
               " n +/- " + F(t[4], 6, 2) + "   Size-param:";
    };
    // A blank line and three rows of three slots: row r starts at slot 51 + 3r, so the middle row
    // holds 54, 55 and 56. The listing wants triples and the summary pairs, which with_shift
    // selects.
    auto nine = [&](int w, int d, bool with_shift) {
        Lines l = {""};
        for (int r = 0; r < 3; ++r) {
            std::string s;
            for (int i = 0; i < 3; ++i) s += " " + (with_shift ? triple(51 + 3 * r + i, w, d) : pair(51 + 3 * r + i, w, d));
            l.push_back(s);
        }
        return l;
    };
    // Expected text of the generalized size block for all three files. The listing splits slots 51
    // to 56 into two rows of three in F12.4; the summary and the parameter file put the six in one
    // row in F12.6. The summary block ends with a line of one blank, not an empty line.
    auto generalized = [&] {
        Written g;
        std::string a = "  ", b = "  ", v, s;
        for (int i = 51; i <= 53; ++i) a += triple(i, 12, 4);
        for (int i = 54; i <= 56; ++i) b += triple(i, 12, 4);
        for (int i = 51; i <= 56; ++i) v += F(value(i), 12, 6);
        for (int i = 51; i <= 56; ++i) s += F(sigma(i), 12, 6);
        g.out = {"", "", " => Generalized size parameters ==>", "", "", a, b};
        g.sum = {"", " => Generalized size parameters ==>", "", v, s, " "};
        g.rpa = {"GSIZ " + v, "SIGM " + s};
        return g;
    };
    // The first list is passed by value, so appending changes a copy and g can be used again for
    // the other files.
    auto join = [](Lines a, const Lines& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::string q = " => Quadratic form coefficients (size): h2  k2  l2  2hk  2hl  2kl";
    const std::string sh = " => Spherical Harmonics coeff.(size):";
    const std::string hkl = " => Size-broadening parameters + hkl-conditions:";
    const Written g = generalized();
    struct Case {
        const char* name;
        int model, str;
        Lines out, sum, rpa;
    };
    // A negative model gives the number of hkl conditions, so -2 lists slots 51 and 52, yet -10
    // lists none. Str = 2 adds the generalized size after whatever the size model wrote, and since
    // both read slots 51 to 56 the same numbers appear twice in different formats.
    const std::vector<Case> cases = {
        {"quadratic form: nine triples", 30, 0, join({"", q}, nine(14, 6, true)), join({"", q}, nine(11, 5, false)), {}},
        {"spherical harmonics", 16, 0, join({"", sh}, nine(14, 6, true)), join({"", sh}, nine(11, 5, false)), {}},
        {"two hkl conditions", -2, 0, {"", hkl, condition(1) + triple(51, 12, 5), condition(2) + triple(52, 12, 5)},
         {"", hkl, condition(1) + pair(51, 12, 5), condition(2) + pair(52, 12, 5)}, {}},
        {"model 14 and -10: no block", 14, 0, {}, {}, {}},
        {"model -10: no block", -10, 0, {}, {}, {}},
        {"generalized size with the quadratic form: slots 51-56 twice", 30, 2,
         join(join({"", q}, nine(14, 6, true)), g.out), join(join({"", q}, nine(11, 5, false)), g.sum), g.rpa},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_units();
        phase().Size_Model = c.model;
        phase().Str = c.str;
        // The full stage runs here, so an exact match also requires the strain and
        // special-reflection routines to stay silent for these settings.
        microstructure(*job, call, pc);
        const Written w = written();
        expect_lines(w.out, c.out);
        expect_lines(w.sum, c.sum);
        expect_lines(w.rpa, c.rpa);
    }
}

// Listed but not summarised: no summary and no parameter-file line.
TEST_F(Micro_Test, SummaryAndParameterFileOnlyWhenSummarised) {
    // Str = 3 with strain model 0 selects both the generalized strain and the generalized size,
    // two blocks that do write parameter-file lines when summarised. With list_sum off both files
    // must stay empty although SetUp switched the parameter file on.
    phase().Str = 3;
    phase().Strain_Model = 0;
    call.list_sum = false;
    microstructure(*job, call, pc);
    const Written w = written();
    EXPECT_FALSE(w.out.empty());
    EXPECT_TRUE(w.sum.empty());
    EXPECT_TRUE(w.rpa.empty());
}

// Phase 3 of a pattern whose phases 1 and 2 have 2 and 3 special
// reflections: its first reflection starts at Last_Further_Slot + 26.
TEST_F(Micro_Test, SpecialReflectionsAfterThoseOfLowerPhases) {
    const Lines head = {"", "", " => Parameters of special reflections selected by the user:",
                        "   h   k   l  nvk      D-HG^2      Sigma       D-HL       Sigma       Shift       Sigma"
                        "     Del_U/sig1    Sigma     Del_Y/gam2    Sigma"};
    // Each special reflection takes five slots, so the lower phases use (2 + 3) * 5 = 25 and the
    // first slot of phase 3 is 99 + 25 + 1 = 125. These counts belong to the pattern's other
    // phases and are set by index, because phase_pattern() only reaches the current one.
    job->state.r.phase_pattern[0][0].Nsp_Ref = 2;
    job->state.r.phase_pattern[0][1].Nsp_Ref = 3;
    // Must come before fill() and the accessors below, which all index by pc.Phase. SetUp filled
    // the slots of phase 1 only, so they are filled again here for phase 3.
    pc.Phase = 3;
    for (int s = 1; s <= 200; ++s) fill(s, static_cast<float>(s) + 0.25f, s * 0.01f, s * 0.001f);
    phase().Last_Further_Slot = 99;  // two further parameters
    phase_pattern().Nsp_Ref = 2;
    // The index 10000 does not fit the four-column field and is expected as "****", while the rest
    // of that row prints normally.
    profile_pattern().Special_Reflections = {{1, 0, 0, 0}, {10000, -2, 3, 1}};
    // Three indices in I4 and the fourth number in I5 make 17 characters, followed by five value
    // and deviation pairs without shifts. For time of flight only the first pair drops to three
    // decimals.
    auto row = [&](const std::array<int, 4>& h, int s, bool tof) {
        std::string l = I(h[0], 4) + I(h[1], 4) + I(h[2], 4) + I(h[3], 5);
        for (int t = 0; t < 5; ++t) l += (tof && t == 0) ? pair(s + t, 12, 3) : pair(s + t, 12, 5);
        return l;
    };
    for (const bool tof : {false, true}) {
        SCOPED_TRACE(tof ? "time of flight" : "constant wavelength");
        open_units();
        job->state.r.pattern[0].Uni = tof ? 1 : 0;
        Special_Reflection_Parameters(*job, call, pc);
        Lines want = head;
        want.push_back(row({1, 0, 0, 0}, 99 + 26, tof));
        // The second reflection follows five slots after the first, at 99 + 31 = 130.
        want.push_back(row({10000, -2, 3, 1}, 99 + 31, tof));
        const Written w = written();
        expect_lines(w.out, want);
        // The summary is switched on here, so its being empty shows that special reflections go to
        // the listing alone.
        EXPECT_TRUE(w.sum.empty());
    }
    // A negative count: the title and the header without rows; not listed: nothing.
    open_units();
    phase_pattern().Nsp_Ref = -1;
    Special_Reflection_Parameters(*job, call, pc);
    expect_lines(written().out, head);
    open_units();
    phase_pattern().Nsp_Ref = 2;
    call.list_out = false;
    Special_Reflection_Parameters(*job, call, pc);
    EXPECT_TRUE(written().out.empty());
}

// The coefficients each Laue class refines against the number of
// independent invariant quadratic and quartic forms of its group
// (tools/engine/laue_invariant_forms.py). The listed exceptions are the
// classes whose models use fewer coefficients than the group allows.
TEST(Laue_Class_Coefficients, CountsMatchTheInvariantForms) {
    std::ifstream file(std::string(KESTREL_ENGINE_TEST_DATA) + "/laue_invariant_forms.txt");
    ASSERT_TRUE(file.good());
    std::map<int, std::pair<int, int>> invariant;
    for (std::string line; std::getline(file, line);) {
        // Blank lines and lines starting with # carry no data. Each remaining line holds the class
        // index, the number of quadratic forms and the number of quartic forms.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        int index = 0, n2 = 0, n4 = 0;
        in >> index >> n2 >> n4;
        invariant[index] = {n2, n4};
    }
    // The map keeps one entry per index, so this counts distinct classes. It also keeps the loop
    // below from passing on an empty or truncated table.
    ASSERT_EQ(invariant.size(), 15u);
    // Quartic forms the models leave out on purpose: 4/m as 4/mmm, -3 R as
    // -3m R, and the hexagonal-axes trigonal classes -3, -3m1 and -31m as
    // 6/mmm (the invariant counts are 5, 5, 5, 4 and 4).
    const std::map<int, int> fewer_quartic = {{4, 4}, {6, 4}, {8, 3}, {9, 3}, {10, 3}};
    for (const auto& [index, counts] : invariant) {
        SCOPED_TRACE("Laue class " + std::to_string(index));
        // The file's count applies unless the class is listed as an exception: class 4 has five
        // invariant quartic forms, but the models are held to four.
        const int want4 = fewer_quartic.count(index) ? fewer_quartic.at(index) : counts.second;
        int strain = 0;
        for (const auto& g : Strain_Coefficient_Groups(index)) strain += g.Count;
        EXPECT_EQ(strain, want4);
        // The class index becomes a ModS value: 1 turns into 101, and -2 needs its own branch
        // because 100 + index would give 98 and not -102.
        const auto lines = Shift_Form_Lines(index == -2 ? -102 : 100 + index);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].Count, counts.first);
        EXPECT_EQ(lines[0].First_Slot, 64);
        // Slots 64 to 69 are set aside for up to six quadratic terms, so the quartic ones start at
        // 70. For the triclinic class the lines start at 70, 75 and 80 with five terms each, 15 in
        // all.
        int quartic = 0, next = 70;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].First_Slot, next);  // consecutive slots from 70
            next += lines[i].Count;
            quartic += lines[i].Count;
        }
        EXPECT_EQ(quartic, want4);
    }
    // Values that name no Laue class must yield an empty list. The "no Laue class" strain case
    // above relies on this to print its titles without any rows.
    EXPECT_TRUE(Strain_Coefficient_Groups(-1).empty());
    EXPECT_TRUE(Shift_Form_Lines(100).empty());
}

}  // namespace
}  // namespace kestrel::engine::test
