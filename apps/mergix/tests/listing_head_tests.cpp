// SPDX-License-Identifier: GPL-3.0-or-later
// The head of the listing (files, kind, scale, transformation, propagation
// vector) and the symmetry set-up (questions, groups, twin law, stops).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/kvector.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "listing_head.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::mergix;
using core::Mat3;
using core::Vec3;

// A run as the reading stage leaves it: control-file mode, kind 4, three
// reflections, group P m m m, console and keyboard on strings.
struct Head_Run {
    // run keeps raw pointers to these two streams, so a Head_Run has to stay where it was built: a
    // moved one would still point at the old streams. They are declared before run and members are
    // destroyed in reverse order, so both streams outlive it.
    std::ostringstream console;
    std::istringstream keyboard;
    Mergix_Run run;

    // keys is the whole keyboard input, with line ends included. With the default empty string the
    // first read meets end of input, which is the case of a user who gives no answer.
    explicit Head_Run(const std::string& keys = "") : keyboard(keys) {
        run.console = &console;
        run.keyboard = &keyboard;
        auto& s = run.settings;
        s.control_file_mode = true;
        s.control_file_name = "tbx.red";
        s.input_file = "tbx.col";
        // The listing derives the names of the files written from this code: tbx gives tbx.out,
        // tbx.int and tbx.rej.
        s.output_code = "tbx";
        s.hkl_kind = 4;
        s.space_group = "P m m m";
        // Three reflections (1,0,0), (1,0,1) and (1,0,2), all with intensity 100 and sigma 10. The
        // tests below rely on these figures: the count line reads 3, a scale of 2 must give 200
        // and 20, and the marks must come out three long.
        for (int i = 0; i < 3; ++i) {
            Stored_Reflection r;
            r.numor = i + 1;
            r.h = {1.0f, 0.0f, static_cast<float>(i)};
            r.intensity = 100.0f;
            r.sigma = 10.0f;
            r.angles = {10.0f + i, 5.0f, 0.0f, 0.0f};
            run.store.push_back(r);
        }
    }
    // Switches a built run to console mode and must be called before the stage under test. The
    // name is cleared too, since the head then prints "interactive" in its place. The space group
    // stays P m m m, so a test that wants the symbol asked for has to blank it as well.
    void interactive() {
        run.settings.control_file_mode = false;
        run.settings.control_file_name.clear();
    }
    // Gives the run a twin law that counts as read whole. The number of domains is the number of
    // matrices passed, stored from index 0. The loop does not resize domain_matrices, so it must
    // already have room for them. block_read ends up true, and a test of a refused block must
    // therefore set it to false after this call.
    void set_twin(int type, std::vector<Mat3<float>> matrices) {
        auto& t = run.settings.twin;
        run.settings.twin_given = true;
        t.name = " law";
        t.type = type;
        t.domain_count = static_cast<int>(matrices.size());
        for (std::size_t n = 0; n < matrices.size(); ++n) t.domain_matrices[n] = matrices[n];
        t.block_read = true;
    }
    const std::vector<std::string>& listing() const { return run.listing; }
};

// Each row gives one new index: (h,k,l) becomes (k,h,l), and the propagation vector (0.5,0,0)
// becomes (0,0.5,0).
const Mat3<float> swap_hk = Mat3<float>::from_rows({{0, 1, 0}, {1, 0, 0}, {0, 0, 1}});

// True when the block's lines stand in the listing one after the other, each equal in full,
// trailing blanks included. A line slipped in between makes it false. An empty block is found in a
// listing that has lines, so callers must be sure that the block they look for holds something.
bool has_block(const std::vector<std::string>& lines, const std::vector<std::string>& block) {
    return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
}
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return has_block(lines, {line});
}
// Gives the first position of the line. A line that is not there gives lines.size(), which is past
// every real index and so fails as the smaller side of an order check.
std::ptrdiff_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
}

// Builds the expected report with the same library calls for the symbol alone. The tests that use
// it therefore fix where the report stands in the listing and which group it is for, not the
// wording of the report itself.
std::vector<std::string> group_report(const std::string& symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    std::vector<std::string> records;
    symmetry::SpaceGroup_Report_Records(g, false, records);
    return records;
}

// The line for runs without statistical sigmas. It goes to the listing and to the console, where a
// newline follows it.
const std::string statistics_off =
    " => Statistics is NOT considered for sigmas of average intensities: exp. variance weighted "
    "with 1/sigmas^2";

// ---- Write_Listing_Head ----------------------------------------------------

TEST(ListingHead, WritesBannerFilesKindAndCountInOrder) {
    Head_Run h;
    Write_Listing_Head(h.run);
    std::vector<std::string> want = Mergix_Banner();
    // The expected listing starts with the banner function's own output, so the comparison of the
    // whole listing cannot notice a changed banner. Its fixed lines are checked separately here,
    // and the assertion on the size stops the test before want[4] could be read out of range.
    ASSERT_EQ(want.size(), 5u);
    EXPECT_EQ(want[0], "       ===============================");
    EXPECT_EQ(want[1], "       DATA REDUCTION PROGRAM: Mergix");
    EXPECT_NE(want[3].find("30-5-2006"), std::string::npos);
    EXPECT_EQ(want[4], "       ");
    const std::vector<std::string> rest = {
        " Control file: tbx.red",
        " Input   file: tbx.col",
        " Output  file: tbx.out",
        " Reflex  file: tbx.int",
        " Reject  file: tbx.rej",
        "",
        "",
        " Data from Fourscan5 (1 line per reflection) *.col (hkl-integer)      ",
        " Format of the reflections file =>  (i6,3i4,2f10.2,4f8.2) ",
        " For reading the items: Numor, h k l Int Sigma theta omega chi phi",
        "",
        " => Number of reflections read:      3",
        statistics_off,
    };
    want.insert(want.end(), rest.begin(), rest.end());
    // The whole listing is compared, so an extra, missing or moved line fails. This also fixes the
    // position 12 from which the next test cuts out the description of the file kind.
    EXPECT_EQ(h.listing(), want);
    EXPECT_EQ(h.console.str(), statistics_off + "\n");
    EXPECT_FLOAT_EQ(h.run.store[0].intensity, 100.0f);  // no SCALE: untouched
}

// Lines per kind (the last line of each followed by an empty line); kinds
// outside 0-9 write nothing.
TEST(ListingHead, DescribesEachReflectionFileKind) {
    // kvec changes the text only in the two cases of kind 7, where the list of items gains ivk
    // after l.
    struct Case {
        int kind;
        bool kvec;
        std::vector<std::string> lines;
    };
    const std::string items_4 =
        " For reading the items: Numor, h k l Int Sigma theta omega chi phi";
    // Kind 4 is left out because the test above already compares its lines. The last two cases lie
    // just outside the range on either side, 10 and -1.
    const Case cases[] = {
        {0,
         false,
         {" Format of the reflections file =>  ShelX-like format h k l intens sigma (3i4,2f8.2)"}},
        {1, false, {" Format of the reflections file =>  FREE format:  h k l intens sigma "}},
        {2,
         false,
         {" Data from Fourscan5 (two lines per reflection) *.fsq           ",
          " Format of the reflections file =>  (i6,3f7.3,2f10.2,3f8.2) ",
          " For reading the items: Numor, h k l Int Sigma gamma nu phi"}},
        {3,
         false,
         {" Data in Kestrel *.int format           ",
          " Format of the reflections read in the file ",
          " For reading the items:  h k l Int Sigma angles(1:4)"}},
        {5,
         false,
         {" Data from Fourscan5 (1 line per reflection) *.col (hkl-real)",
          " Format of the reflections file =>  (i6,3f6.2,f8.0,f4.0,4f8.2) ", items_4}},
        {6,
         false,
         {" Data from Fourscan5 (1 line per reflection) *.col (hkl-real) R4Q-QRM",
          " Format of the reflections file =>  (i4,3f6.2,2f10.2,4f8.2) ", items_4}},
        {7,
         false,
         {" Data from SXD in format adequate for Kestrel",
          " Format of the reflections file => (3f8.2,2f12.2)",
          " For reading:  h k l Fsqr s(Fsqr) Cod  Lambda Twotheta Absorpt. Tbar "}},
        {7,
         true,
         {" Data from SXD in format adequate for Kestrel",
          " Format of the reflections file => (3f8.2,2f12.2)",
          " For reading:  h k l ivk Fsqr s(Fsqr) Cod  Lambda Twotheta Absorpt. Tbar "}},
        {8,
         false,
         {" Data from P2 file (1 line per reflection) *.bpbres (hkl-real) P2-NFX",
          " (Warning: if the orientation of the crytal is not in a  ",
          "  symmetry direction, use 'P 1' as space group)",
          " Format of the Flipping Ratio reflections file =>  (i8,6f8.3,2f10.2) ",
          " For reading the items: Numor, h k l omega gamma nu R Sigma(R) "}},
        {9,
         false,
         {" Data from Modified Fourscan5 (1 line per reflection) *.col (hkl-real)",
          " Format of the reflections file =>  (i6,3f10.4,2f10.2,4f8.2) ", items_4}},
        {10, false, {}},
        {-1, false, {}},
    };
    for (const Case& c : cases) {
        Head_Run h;
        h.run.settings.hkl_kind = c.kind;
        h.run.settings.kvec_given = c.kvec;
        // Only the lines of kind 7 show this format. The trailing blanks must be gone in the
        // listing, where the closing bracket follows the text directly.
        h.run.sxd_format = "(3f8.2,2f12.2)      ";
        Write_Listing_Head(h.run);
        const auto& l = h.listing();
        // After the banner (5), the file lines (5) and the two empty lines.
        std::vector<std::string> got(
            l.begin() + 12, l.begin() + index_of(l, " => Number of reflections read:      3"));
        std::vector<std::string> want = c.lines;
        if (!want.empty()) want.emplace_back();
        EXPECT_EQ(got, want) << "kind " << c.kind << (c.kvec ? " with k" : "");
    }
}

// One case per setting of the head: what the listing shows and what the
// run's data become.
TEST(ListingHead, ShowsAndAppliesScaleTransformationAndPropagationVector) {
    // set changes the settings before the head is written, and check looks at the run afterwards.
    // A check of nullptr makes an empty std::function, which the loop has to test first because
    // calling it would throw.
    struct Case {
        const char* name;
        std::function<void(Mergix_Settings&)> set;
        std::vector<std::string> block;   // consecutive lines expected
        std::vector<std::string> absent;  // lines that must not appear
        std::function<void(const Mergix_Run&)> check;
    };
    const Case cases[] = {
        // F8.4 of 2 is "  2.0000"; intensity 100 and sigma 10 are doubled.
        {"SCALE 2.0",
         [](Mergix_Settings& s) {
             s.scale_given = true;
             s.scale = 2.0f;
         },
         {" => A scale factor   2.0000 has been applied to intensities and sigmas "},
         {},
         [](const Mergix_Run& r) {
             // The factor is applied to the stored reflections themselves, not just to what is
             // printed, so whatever reads the store after the head sees the scaled values.
             for (const auto& x : r.store) {
                 EXPECT_FLOAT_EQ(x.intensity, 200.0f);
                 EXPECT_FLOAT_EQ(x.sigma, 20.0f);
             }
         }},
        {"no TRANS",
         [](Mergix_Settings&) {},
         {statistics_off},
         {" => Input indices trasformed with matrix: "},
         nullptr},
        // Each element in F7.2 between the fixed texts.
        {"TRANS swapping h and k",
         [](Mergix_Settings& s) {
             s.transformation_given = true;
             s.transformation = swap_hk;
         },
         {" => Input indices trasformed with matrix: ",
          "         (Hnew)     (   0.00   1.00   0.00 )   (Hold)",
          "         (Knew)  =  (   1.00   0.00   0.00 )   (Kold)",
          "         (Lnew)     (   0.00   0.00   1.00 )   (Lold)"},
         {},
         [](const Mergix_Run& r) {
             EXPECT_FLOAT_EQ(r.store[1].h[2], 1.0f);
         }},  // indices are the reader's
        // k = (0.5, 0, 0); T k = (0, 0.5, 0), each in F8.4.
        {"KVEC with TRANS",
         [](Mergix_Settings& s) {
             // The block for this case is one unbroken run of lines and so fixes their order: the
             // input vector, the statistics line, the matrix, then the transformed vector.
             s.kvec_given = true;
             s.kvec = {0.5f, 0.0f, 0.0f};
             s.transformation_given = true;
             s.transformation = swap_hk;
         },
         {" => Input propagation vector:   0.5000  0.0000  0.0000", statistics_off,
          " => Input indices trasformed with matrix: ",
          "         (Hnew)     (   0.00   1.00   0.00 )   (Hold)",
          "         (Knew)  =  (   1.00   0.00   0.00 )   (Kold)",
          "         (Lnew)     (   0.00   0.00   1.00 )   (Lold)",
          " => Transformed propagation vector:   0.0000  0.5000  0.0000"},
         {},
         [](const Mergix_Run& r) {
             // The setting is overwritten with the transformed vector. Prepare_Symmetry builds the
             // group of k from this same field, so the head has to be written first for the group
             // to belong to the new axes.
             EXPECT_FLOAT_EQ(r.settings.kvec[0], 0.0f);
             EXPECT_FLOAT_EQ(r.settings.kvec[1], 0.5f);
             EXPECT_FLOAT_EQ(r.settings.kvec[2], 0.0f);
         }},
        {"KVEC without TRANS",
         [](Mergix_Settings& s) {
             s.kvec_given = true;
             s.kvec = {0.5f, 0.0f, 0.25f};
         },
         {" => Input propagation vector:   0.5000  0.0000  0.2500"},
         {" => Transformed propagation vector:   0.5000  0.0000  0.2500"},
         nullptr},
        {"STATI and real indices",
         [](Mergix_Settings& s) {
             // With statistical sigmas the propagation-formula line takes the place of the
             // variance-weighted one, and the two must not appear together. The line on real
             // indices comes directly before it.
             s.statistical_sigmas = true;
             s.real_indices_kept = true;
         },
         {" => hkl indices will be treated as real numbers ",
          " => Statistical errors are considered for sigmas of average intensisites (propagation "
          "error formula)"},
         {statistics_off},
         nullptr},
    };
    for (const Case& c : cases) {
        Head_Run h;
        c.set(h.run.settings);
        Write_Listing_Head(h.run);
        // Only a part of the listing is matched here, so lines outside the block do not matter
        // unless the case names them in absent.
        EXPECT_TRUE(has_block(h.listing(), c.block)) << c.name;
        for (const auto& line : c.absent)
            EXPECT_FALSE(has_line(h.listing(), line)) << c.name << ": " << line;
        if (c.check) c.check(h.run);
    }
}

TEST(ListingHead, SaysRealIndicesAndStatisticsOnTheConsoleToo) {
    Head_Run h;
    h.run.settings.real_indices_kept = true;
    h.interactive();
    Write_Listing_Head(h.run);
    EXPECT_EQ(h.console.str(),
              " => hkl indices will be treated as real numbers \n" + statistics_off + "\n");
    EXPECT_EQ(h.listing()[5], " Control file: interactive");
}

TEST(ListingHead, ClearsTheDubiousMarks) {
    Head_Run h;
    // There are more merged records than stored reflections, five against three. The marks checked
    // below are those of the first three, one for each stored reflection, and nothing is asserted
    // about the other two.
    h.run.merged.resize(5);
    for (auto& m : h.run.merged) m.dubious = 1;
    Write_Listing_Head(h.run);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(h.run.merged[static_cast<std::size_t>(i)].dubious, 0);
}

// ---- Prepare_Symmetry -------------------------------------------------------

// The twin report sets the 3-D tolerance; each test leaves the default.
class PrepareSymmetry : public ::testing::Test {
  protected:
    // The tolerance is state of the maths library shared by all tests in the process. TearDown
    // also runs after a failed assertion, so a changed value does not reach the next test.
    void TearDown() override { core::Reset_Math3d_Epsilon(); }
};

// The last lines Prepare_Symmetry writes when neither a transformation nor a propagation vector is
// given. Its title, plain_tail[1], serves further down as the sign that the stage ran to its end:
// it must be missing from the listing whenever the run stopped.
const std::vector<std::string> plain_tail = {
    "",
    "    DETAILED TREATMENT OF REFLECTIONS USING INDICES AS IN DATA COLLECTION",
    "    =====================================================================",
    "",
    "      No   h   k   l  NEqv   Ini   Fin     <Inten>       Sigma       Numor    2Theta",
};

TEST_F(PrepareSymmetry, ControlFileModeReportsTheGroupAndEndsWithTheTreatmentHeaders) {
    Head_Run h;
    // Both arrays start with leftover contents of the wrong length. The stage has to rebuild marks
    // as one -1 for each of the three stored reflections and to empty merged, whatever they held
    // before.
    h.run.marks = {4, 4};
    h.run.merged.resize(2);
    Prepare_Symmetry(h.run);
    // The listing opens with an empty line, so the symbol line is at index 1, where the Friedel
    // test looks for it.
    std::vector<std::string> want = {"", " => Input Space Group Symbol: P m m m"};
    const auto report = group_report("P m m m");
    want.insert(want.end(), report.begin(), report.end());
    want.insert(want.end(), plain_tail.begin(), plain_tail.end());
    EXPECT_EQ(h.listing(), want);
    EXPECT_EQ(h.console.str(), "");  // no question in control-file mode
    EXPECT_EQ(h.run.group.Group_Number, 47);
    EXPECT_EQ(h.run.marks, std::vector<int>(3, -1));
    EXPECT_TRUE(h.run.merged.empty());
}

TEST_F(PrepareSymmetry, TransformationAndPropagationVectorChangeTheHeaders) {
    Head_Run h;
    h.run.settings.transformation_given = true;
    // An identity matrix is enough: it changes no index, yet the title for transformed indices is
    // still expected, because the given flag decides and not the values.
    h.run.settings.transformation = Mat3<float>::identity();
    h.run.settings.kvec_given = true;
    h.run.settings.kvec = {0.5f, 0.0f, 0.0f};
    Prepare_Symmetry(h.run);
    const std::vector<std::string> tail = {
        "",
        "    DETAILED TREATMENT OF REFLECTIONS USING TRANSFORMED INDICES AS GIVEN ABOVE",
        "    ==========================================================================",
        "",
        "  No      hr      kr      lr    NEqv   Ini   Fin     <Inten>      Sigma      h   k   l   "
        "iv       Numor    2Theta",
    };
    // Comparing from the back ties these lines to the very end of the listing without counting the
    // reports before them. The listing must be at least as long as tail, because this form of
    // std::equal does not check the second range.
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), h.listing().rbegin()));
    // The group of k follows the space-group report.
    crystal::Kvector_Group kg;
    // The expected group of k is built from the space group that Prepare_Symmetry has just stored
    // in the run, so this has to come after the call.
    crystal::Build_Kvector_Group({0.5f, 0.0f, 0.0f}, h.run.group, kg);
    std::vector<std::string> krecords;
    crystal::Kvector_Group_Records(kg, krecords);
    // An empty list of records would be found in any listing with lines and would make the next
    // check meaningless.
    ASSERT_FALSE(krecords.empty());
    EXPECT_TRUE(has_block(h.listing(), krecords));
    EXPECT_EQ(h.run.kgroup.Arm_Count, kg.Arm_Count);
}

// The Friedel question: interactive mode and an acentric group (P 21 21 21)
// only; "n" or "N" turns the law off, anything else (end of input too)
// leaves it on; in control-file mode the flag follows NFRDL.
TEST_F(PrepareSymmetry, AsksTheFriedelQuestionOnlyInInteractiveModeForAcentricGroups) {
    const std::string symbol_prompt = " => Give the symbol (H-M,Hall,number) of the space group: ";
    const std::string friedel_prompt =
        " => Non-centrosymmetric group, is the Friedel law obeyed? (y/n): ";
    struct Case {
        bool interactive;
        std::string symbol;  // control-file mode: SPGR
        std::string keys;
        bool friedel_before;
        bool asked;
        bool friedel_after;
    };
    // In the second case the symbol must lose its carriage return, and "No" counts by its first
    // letter. For P m m m, and in control-file mode, an "n" is waiting on the keyboard but no
    // question is asked, so the flag must keep its earlier value.
    const Case cases[] = {
        {true, "", "P 21 21 21\nn\n", true, true, false},
        {true, "", "P 21 21 21\r\nNo\n", true, true, false},
        {true, "", "P 21 21 21\ny\n", true, true, true},
        {true, "", "P 21 21 21\n", true, true, true},  // end of input: an empty answer
        {true, "", "P m m m\nn\n", true, false, true},
        {false, "P 21 21 21", "n\n", true, false, true},
        {false, "P 21 21 21", "", false, false, false},
    };
    for (const Case& c : cases) {
        Head_Run h(c.keys);
        if (c.interactive) h.interactive();
        // This replaces the P m m m of the fixture. In the interactive cases the symbol is blank,
        // so the group can come only from the first line of keys.
        h.run.settings.space_group = c.symbol;
        h.run.settings.friedel = c.friedel_before;
        Prepare_Symmetry(h.run);
        const std::string what = c.interactive ? "keys " + c.keys : "SPGR " + c.symbol;
        std::string console = c.interactive ? symbol_prompt : "";
        if (c.asked) console += friedel_prompt;
        EXPECT_EQ(h.console.str(), console) << what;
        EXPECT_EQ(h.run.settings.friedel, c.friedel_after) << what;
        // The expected symbol is the first keyboard line cut at its line end: "P 21 21 21\r\nNo\n"
        // gives "P 21 21 21".
        const std::string symbol =
            c.interactive ? c.keys.substr(0, c.keys.find_first_of("\r\n")) : c.symbol;
        EXPECT_EQ(h.listing()[1], " => Input Space Group Symbol: " + symbol) << what;
    }
}

// A symbol the library cannot build, a blank SPGR or no answer at all stop
// the run with the library's message before anything is averaged.
TEST_F(PrepareSymmetry, StopsOnASymbolThatGivesNoGroup) {
    struct Case {
        bool interactive;
        std::string symbol;
        std::string keys;
        std::string library_message;
        std::string where;
    };
    // A blank symbol has a wording of its own, while the others are quoted in the message. 999 is
    // taken as a group number and lies beyond the 230 space groups. In the last case the keyboard
    // is empty, which is treated as a blank symbol.
    const Case cases[] = {
        {false, "", "", " IBRAVL is Equal Zero",
         " => The space group of SPGR of the control file tbx.red cannot be built from a blank "
         "symbol: the run stops."},
        {false, "X 9 9", "", " The space-group symbol cannot be read: X 9 9",
         " => The space group of SPGR of the control file tbx.red cannot be built from the symbol "
         "\"X 9 9\": the run "
         "stops."},
        {false, "999", "", " Number of Space Group out of limits",
         " => The space group of SPGR of the control file tbx.red cannot be built from the symbol "
         "\"999\": the run "
         "stops."},
        {true, "", "", " IBRAVL is Equal Zero",
         " => The space group of the symbol given on the console cannot be built from a blank "
         "symbol: the run stops."},
    };
    for (const Case& c : cases) {
        Head_Run h(c.keys);
        if (c.interactive) h.interactive();
        h.run.settings.space_group = c.symbol;
        // The console and the listing belong to the Head_Run, so what was written before the
        // exception can still be examined after it.
        EXPECT_THROW(Prepare_Symmetry(h.run), Mergix_Stop) << c.symbol;
        std::string console =
            c.interactive ? " => Give the symbol (H-M,Hall,number) of the space group: " : "";
        console += " => Message Error: " + c.library_message + "\n" + c.where + "\n";
        EXPECT_EQ(h.console.str(), console) << c.symbol;
        EXPECT_FALSE(has_line(h.listing(), plain_tail[1])) << c.symbol;
    }
}

TEST_F(PrepareSymmetry, ReportsTheCellAfterTheGroupAndStopsOnACellWithoutMetric) {
    Head_Run h;
    h.run.settings.cell_given = true;
    crystal::Build_Crystal_Cell({4, 5, 6}, {90, 90, 90}, h.run.settings.cell);
    Prepare_Symmetry(h.run);
    std::vector<std::string> cell_records;
    crystal::Crystal_Cell_Records(h.run.settings.cell, cell_records);
    std::vector<std::string> want = group_report("P m m m");
    want.insert(want.end(), cell_records.begin(), cell_records.end());
    // The empty line and the title that open the closing headers are added, so the match also
    // shows that nothing stands between the cell report and those headers.
    want.push_back("");
    want.push_back(plain_tail[1]);
    EXPECT_TRUE(has_block(h.listing(), want));

    Head_Run bad;
    bad.run.settings.cell_given = true;  // a cell the reader could not build
    EXPECT_THROW(Prepare_Symmetry(bad.run), Mergix_Stop);
    EXPECT_NE(bad.console.str().find(" => The cell of CELL gives no metric: the run stops."),
              std::string::npos);
}

// Where twin records would be written (no propagation vector, no POWDE) a
// type-4 law stops the run: its domains have no final matrices, and the
// merge stage would let them all contribute with indices 0 0 0. A law
// whose final matrices cannot be formed, and a block the reader refused,
// stop there too; with POWDE or a propagation vector no twin record is
// written and the run goes on after the report's error.
TEST_F(PrepareSymmetry, StopsOnTwinLawsThatCannotBeApplied) {
    // Each case uses two identity domains. The matrices are thus the same throughout, and the
    // outcome depends only on the type, the layout flags and block_read.
    const Mat3<float> id = Mat3<float>::identity();
    const std::string type4 =
        " => Type-4 (rotation) twin laws cannot be applied: the indexing of their domains";
    const std::string refused = " => The twin law cannot be applied: the run stops.";
    const std::string unread =
        " => The twin law was not read completely (see the error above): the run stops.";
    const std::string type3_error = " => Message Error:  => Error: fow TWIN_typ=3, cell must be given!";
    // A law read whole where no twin record is written is said not to be applied.
    const std::string powder_skip =
        " => The twin law is not applied to the merged file: its powder-type layout (POWDE) has no twin records";
    const std::string kvec_skip = " => The twin law is not applied to the merged file: the records of a propagation "
                                  "vector (KVEC) have no twin records";
    struct Case {
        const char* name;
        int type;
        bool kvec, powder, block_read;
        bool stops;
        std::string console_line;  // empty: the console stays silent
    };
    // A case stops only when neither KVEC nor POWDE is set and the law is of type 4, is of type 3
    // without a cell, or was not read whole. The same three laws go on under either flag. The
    // unread block with POWDE passes in silence, as the skip message is for laws that were read
    // whole.
    const Case cases[] = {
        {"type 4, plain", 4, false, false, true, true, type4},
        {"type 4, POWDE", 4, false, true, true, false, powder_skip},
        {"type 4, KVEC", 4, true, false, true, false, kvec_skip},
        {"type 1, POWDE", 1, false, true, true, false, powder_skip},
        {"type 3 without cell, plain", 3, false, false, true, true, refused},
        {"type 3 without cell, KVEC", 3, true, false, true, false, type3_error},
        {"type 3 without cell, POWDE", 3, false, true, true, false, type3_error},
        {"unread block, plain", 1, false, false, false, true, unread},
        {"unread block, POWDE", 1, false, true, false, false, ""},
        {"type 1, plain", 1, false, false, true, false, ""},
    };
    for (const Case& c : cases) {
        Head_Run h;
        h.run.settings.kvec_given = c.kvec;
        h.run.settings.powder_output = c.powder;
        h.set_twin(c.type, {id, id});
        // This has to follow set_twin, which sets the flag to true.
        h.run.settings.twin.block_read = c.block_read;
        if (c.stops)
            EXPECT_THROW(Prepare_Symmetry(h.run), Mergix_Stop) << c.name;
        else
            EXPECT_NO_THROW(Prepare_Symmetry(h.run)) << c.name;
        const std::string console = h.console.str();
        if (c.console_line.empty())
            EXPECT_EQ(console, "") << c.name;
        else
            EXPECT_NE(console.find(c.console_line + "\n"), std::string::npos)
                << c.name << ": " << console;
        EXPECT_EQ(has_line(h.listing(), plain_tail[1]), !c.stops) << c.name;
        // The skip line is due when the law was read whole and one of the two flags is set. Type 3
        // with KVEC meets both conditions, so its console must hold the skip line as well as the
        // error named in the table. Type 4 in the plain layout has no flag set, so there the line
        // must be missing from console and listing alike.
        const bool skipped = c.block_read && (c.kvec || c.powder);
        EXPECT_EQ(console.find(c.kvec ? kvec_skip : powder_skip) != std::string::npos, skipped) << c.name;
        EXPECT_EQ(has_line(h.listing(), c.kvec ? kvec_skip : powder_skip), skipped) << c.name;
    }
    // The type-3 error: the message form on the console, the text in the report.
    Head_Run h;
    h.set_twin(3, {id, id});
    EXPECT_THROW(Prepare_Symmetry(h.run), Mergix_Stop);
    // The console is compared whole here, which fixes the order: first the error from the report,
    // then the line that says the run stops, and nothing else.
    EXPECT_EQ(
        h.console.str(),
        " => Message Error:  => Error: fow TWIN_typ=3, cell must be given!\n" + refused + "\n");
    EXPECT_TRUE(has_line(h.listing(), " => Error: fow TWIN_typ=3, cell must be given!"));
    // The type-4 stop is said in the listing too.
    Head_Run h4;
    h4.set_twin(4, {id});
    EXPECT_THROW(Prepare_Symmetry(h4.run), Mergix_Stop);
    EXPECT_TRUE(has_line(h4.listing(), type4));
}

// The twin report follows the cell report; the domain group follows the
// twin report with its two header lines; a domain symbol that gives no
// group stops like SPGR.
TEST_F(PrepareSymmetry, ReportsTheTwinLawAndTheDomainGroup) {
    Head_Run h;
    h.run.settings.cell_given = true;
    crystal::Build_Crystal_Cell({4, 5, 6}, {90, 90, 90}, h.run.settings.cell);
    // A single identity domain of type 1 needs no cell and does not stop by itself. The second
    // half of this test uses the same law, so the stop there comes from the domain symbol.
    h.set_twin(1, {Mat3<float>::identity()});
    h.run.settings.twin.space_group = "P 1 21/c 1";
    h.run.settings.twin.space_group_given = true;
    Prepare_Symmetry(h.run);
    const auto& l = h.listing();
    std::vector<std::string> block = {
        "",
        "     SPACE GROUP FOR DOMAINS OF A TWINNED CRYSTAL: USED FOR SYSTEMATIC ABSENCES",
        "     ==========================================================================",
    };
    const auto domain_report = group_report("P 1 21/c 1");
    block.insert(block.end(), domain_report.begin(), domain_report.end());
    block.insert(block.end(), plain_tail.begin(), plain_tail.end());
    // Matched from the back, this shows that the domain group is the last report, directly before
    // the closing headers, and that its title lines come just ahead of its records.
    EXPECT_TRUE(std::equal(block.rbegin(), block.rend(), l.rbegin()));
    const auto twin_head = index_of(l, "    INFORMATION GIVEN IN THE TWIN-LAW COMMANDS");
    const auto final_matrices =
        index_of(l, " => Final direct and inverse matrices acting on (hkl): ");
    std::vector<std::string> cell_records;
    crystal::Crystal_Cell_Records(h.run.settings.cell, cell_records);
    // These three checks chain the order: the end of the cell report, the head of the twin report,
    // its final matrices, then the title of the domain group.
    EXPECT_LT(index_of(l, cell_records.back()), twin_head);
    EXPECT_LT(twin_head, final_matrices);
    EXPECT_LT(final_matrices, index_of(l, block[1]));
    EXPECT_TRUE(h.run.domain_group_given);
    EXPECT_EQ(h.run.domain_group.Group_Number, 14);

    Head_Run bad;
    bad.set_twin(1, {Mat3<float>::identity()});
    bad.run.settings.twin.space_group = "Q 9";
    bad.run.settings.twin.space_group_given = true;
    EXPECT_THROW(Prepare_Symmetry(bad.run), Mergix_Stop);
    // The message has the same form as for the main group but names TWIN_spg, so the user can tell
    // which of the two symbols failed. The main group P m m m is valid in this run.
    EXPECT_NE(
        bad.console.str().find(
            " => The space group of TWIN_spg of the control file tbx.red cannot be built from "
            "the symbol \"Q 9\": the run stops."),
        std::string::npos);
    // The flag may be set only once the domain group has been built, so after the stop it must
    // still be false.
    EXPECT_FALSE(bad.run.domain_group_given);
}

}  // namespace
