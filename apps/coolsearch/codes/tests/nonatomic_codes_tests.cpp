// The gfix and gvary lines of non-atomic parameters: the selection of every
// label kind, names with their bounds, the splitting of a line at the
// parameter names, the cell constraints by crystal system (expected codes
// and values from the constraint of each system: a = b for tetragonal,
// trigonal and hexagonal cells, a = b = c for cubic ones, the fixed angles
// 90 and 120), the errors, the write-back, and the renumbering of every
// structure that shares the parameter list. The cells are also checked by
// cctbx: tools/apps/coolsearch_cell_constraints.py runs the case writer at
// the end of this file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "code_names.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/space_group_data.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {
namespace {

// ---- Fixture --------------------------------------------------------------

NonAtomic_Param_List make_list(std::initializer_list<std::pair<const char*, float>> items) {
    NonAtomic_Param_List list;
    for (const auto& [name, value] : items) {
        NonAtomic_Param p;
        p.Name = core::fixed(name, Param_Name_Length);
        p.Value = value;
        list.Items.push_back(p);
    }
    list.Count = static_cast<int>(list.Items.size());
    return list;
}

// Item numbers (1-based) of the model below.
// clang-format off
enum : int {
    Scalef = 1, Cell_a, Cell_b, Cell_c, C_alpha, C_beta, C_gamma, Up, Vp, Wp, Size, Gsize, Strain, LStrain,
    Extinct, BCExt1, Ext11, Bkg1, Bkg2, Bkg3, Sc_1, Zero, Item_Count = Zero
};
// clang-format on

NonAtomic_Param_List model() {
    return make_list({{"Scalef", 1.5f},   {"Cell-a", 5.1f},  {"Cell-b", 6.2f},    {"Cell-c", 7.3f},
                      {"C-alpha", 81.0f}, {"C-beta", 97.0f}, {"C-gamma", 103.0f}, {"Up", 0.01f},
                      {"Vp", -0.002f},    {"Wp", 0.003f},    {"Size", 100.0f},    {"Gsize", 50.0f},
                      {"Strain", 0.1f},   {"LStrain", 0.2f}, {"Extinct", 0.3f},   {"BCExt1", 0.4f},
                      {"Ext11", 0.5f},    {"bkg_1", 10.0f},  {"bkg_2", 11.0f},    {"bkg_3", 12.0f},
                      {"Sc_1", 0.9f},     {"Zero", -0.01f}});
}

void reset_module(int capacity) {
    refcode_module() = Refcode_Module{};
    Reset_Refcode_Arrays(capacity);
}

core::File_Line_List lines_of(std::initializer_list<const char*> texts) {
    core::File_Line_List l;
    for (const char* t : texts) l.Lines.emplace_back(t);
    l.Line_Count = static_cast<int>(l.Lines.size());
    return l;
}

void read(NonAtomic_Param_List& list, std::initializer_list<const char*> texts,
          std::optional<std::string_view> system = std::nullopt,
          std::optional<int> group = std::nullopt) {
    const core::File_Line_List l = lines_of(texts);
    Read_NonAtomic_Code_Lines(l, 1, l.Line_Count, list, system, group);
}

std::vector<int> codes(const NonAtomic_Param_List& list) {
    std::vector<int> c;
    for (const NonAtomic_Param& p : list.Items) c.push_back(p.Code);
    return c;
}

const RefParam_List& params() {
    return refcode_module().params;
}

// Every code in 1..RefParam_Count, every parameter held by some item (unless
// other structures share the list), and each coded item pointing at an
// entry made from it (its name; its number as owner for the entry's first
// holder) with multiplier 1.
void expect_dense(const NonAtomic_Param_List& list, bool list_holds_all = true) {
    const RefParam_List& p = params();
    std::vector<bool> held(static_cast<std::size_t>(p.RefParam_Count), false);
    for (std::size_t i = 0; i < list.Items.size(); ++i) {
        const NonAtomic_Param& item = list.Items[i];
        if (item.Code == 0) {
            EXPECT_EQ(item.Multiplier, 0.0f) << item.Name;
            continue;
        }
        ASSERT_GE(item.Code, 1) << item.Name;
        ASSERT_LE(item.Code, p.RefParam_Count) << item.Name;
        const auto k = static_cast<std::size_t>(item.Code - 1);
        if (!held[k]) {
            EXPECT_EQ(p.Param_Name[k], item.Name);
            EXPECT_EQ(p.Param_Owner[k], static_cast<int>(i) + 1) << item.Name;
        }
        held[k] = true;
        EXPECT_EQ(item.Multiplier, 1.0f) << item.Name;
    }
    if (!list_holds_all) return;
    for (std::size_t k = 0; k < held.size(); ++k)
        EXPECT_TRUE(held[k]) << "parameter " << k + 1 << " held by none";
}

// Bounds as read from text (GETNUM's reading of "0.05" may differ from the
// literal in the last bit).
void expect_bounds(const std::array<float, 3>& got, std::array<float, 3> expected) {
    for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], expected[k]) << "bound " << k;
}

// ---- Label kinds: what gvary and gfix select --------------------------------

struct Label_Case {
    const char* label;
    std::vector<int> varied;  // items (in list order) a gvary of an uncoded list codes
    std::vector<int> fixed;   // items a gfix after "gvary all" uncodes
};

// From the label table: bkg varies every name beginning "bkg" but fixes
// only the first; cell takes the names containing "cell" (Cell-a, -b, -c;
// not C-alpha ...); extinct fixes BCExt and Ext names, varies only Ext ones;
// scalefs takes the names beginning "sc" (Scalef, Sc_1).
const Label_Case label_cases[] = {
    {"bkg", {Bkg1, Bkg2, Bkg3}, {Bkg1}},
    {"cell", {Cell_a, Cell_b, Cell_c}, {Cell_a, Cell_b, Cell_c}},
    {"uvw", {Up, Vp, Wp}, {Up, Vp, Wp}},
    {"asize", {Size, Gsize}, {Size, Gsize}},
    {"astrain", {Strain, LStrain}, {Strain, LStrain}},
    {"extinct", {Extinct, Ext11}, {Extinct, BCExt1, Ext11}},
    {"scalefs", {Scalef, Sc_1}, {Scalef, Sc_1}},
    {"Zero", {Zero}, {Zero}},
    {"LStrain", {LStrain}, {LStrain}},
};

TEST(NonAtomicLabels, GvaryCodesTheSelectedItemsInListOrder) {
    for (const Label_Case& c : label_cases) {
        SCOPED_TRACE(c.label);
        reset_module(40);
        NonAtomic_Param_List list = model();
        const std::string line = std::string("gvary ") + c.label;
        read(list, {line.c_str()});
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        std::vector<int> expected(Item_Count, 0);
        int n = 0;
        for (int i : c.varied) expected[static_cast<std::size_t>(i - 1)] = ++n;
        EXPECT_EQ(codes(list), expected);
        EXPECT_EQ(params().RefParam_Count, n);
        expect_dense(list);
    }
}

TEST(NonAtomicLabels, GfixAfterVaryAllUncodesTheSelectedItems) {
    for (const Label_Case& c : label_cases) {
        SCOPED_TRACE(c.label);
        reset_module(40);
        NonAtomic_Param_List list = model();
        const std::string line = std::string("gfix ") + c.label;
        read(list, {"gvary all", line.c_str()});
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        for (int i = 1; i <= Item_Count; ++i) {
            const bool fixed = std::find(c.fixed.begin(), c.fixed.end(), i) != c.fixed.end();
            EXPECT_EQ(list.Items[static_cast<std::size_t>(i - 1)].Code == 0, fixed) << "item " << i;
        }
        EXPECT_EQ(params().RefParam_Count, Item_Count - static_cast<int>(c.fixed.size()));
        expect_dense(list);
    }
}

// "all": every uncoded item a new parameter with zero bounds, in list order;
// coded items keep their codes; gfix all then leaves nothing.
TEST(NonAtomicLabels, AllVariesTheUncodedAndFixesEverything) {
    reset_module(40);
    NonAtomic_Param_List list = model();
    read(list, {"gvary Up", "GVARY   ALL"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(list.Items[Up - 1].Code, 1);
    EXPECT_EQ(list.Items[Scalef - 1].Code, 2);
    EXPECT_EQ(list.Items[Zero - 1].Code, Item_Count);
    EXPECT_EQ(params().RefParam_Count, Item_Count);
    for (int k = 1; k < Item_Count; ++k) {
        expect_bounds(params().Param_Bounds[static_cast<std::size_t>(k)], {0, 0, 0});
        EXPECT_EQ(params().Param_Condition[static_cast<std::size_t>(k)], 0);
    }
    expect_dense(list);
    read(list, {"  Gfix all"});
    EXPECT_EQ(params().RefParam_Count, 0);
    EXPECT_EQ(codes(list), std::vector<int>(Item_Count, 0));
}

// ---- Names with bounds --------------------------------------------------------

struct Bounds_Case {
    const char* line;
    std::array<float, 3> bounds;
    int condition;
};

TEST(NonAtomicNames, NumbersAfterANameAreLowHighStepCondition) {
    const Bounds_Case cases[] = {
        {"gvary Scalef 0.5 2.0 0.01 1", {0.5f, 2.0f, 0.01f}, 1},
        {"gvary Scalef 0.5", {0.5f, 0.5f, 0.0f}, 0},
        {"gvary 9 Scalef 0.5 2.0", {0.5f, 2.0f, 0.0f}, 0},          // numbers before a name: none's
        {"GVARY scalef 0.5 2.0 ! 0.01 1", {0.5f, 2.0f, 0.0f}, 0},   // a "!" ends the line
    };
    for (const Bounds_Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_module(10);
        NonAtomic_Param_List list = model();
        read(list, {c.line});
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        ASSERT_EQ(params().RefParam_Count, 1);
        EXPECT_EQ(list.Items[Scalef - 1].Code, 1);
        expect_bounds(params().Param_Bounds[0], c.bounds);
        EXPECT_EQ(params().Param_Condition[0], c.condition);
        EXPECT_EQ(params().Param_Value[0], 1.5f);
        EXPECT_EQ(params().Param_Owner[0], Scalef);
    }
}

// Several names on one line, each with its own numbers; a label is found as
// part of an item's name ("-b" in Cell-b); numbers alone bound the label.
TEST(NonAtomicNames, SeveralNamesOnALine) {
    reset_module(10);
    NonAtomic_Param_List list = model();
    read(list, {"gvary Up -0.1 0.1 Vp -0.2 0.2 0.05 -b 5 7", "gvary Zero -0.05 0.05"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(list.Items[Up - 1].Code, 1);
    EXPECT_EQ(list.Items[Vp - 1].Code, 2);
    EXPECT_EQ(list.Items[Cell_b - 1].Code, 3);
    EXPECT_EQ(list.Items[Zero - 1].Code, 4);
    expect_bounds(params().Param_Bounds[1], {-0.2f, 0.2f, 0.05f});
    expect_bounds(params().Param_Bounds[2], {5.0f, 7.0f, 0.0f});
    expect_bounds(params().Param_Bounds[3], {-0.05f, 0.05f, 0.0f});
    expect_dense(list);
}

// ---- Splitting a line at the parameter names -------------------------------------

struct Split_Case {
    const char* text;
    std::vector<const char*> segments;  // trimmed
};

// A name starts a segment where its seven-character cell and three blanks
// follow (bkg then seven blanks, kx eight, C-alpha three; the end of the
// text counts as blanks). The pairs that differ by a trailing "_" and the
// names written in mixed case are keys of their own, found without regard
// to case; a name inside a longer name (Size in Gsize, Strain in LStrain)
// starts no segment.
TEST(NonAtomicSplit, NamesFollowedByBlanksStartSegments) {
    const Split_Case cases[] = {
        {"bkg       bkg_", {"bkg", "bkg_"}},
        {"bkg_      bkg", {"bkg_", "bkg"}},
        {"bkg      x", {"bkg      x"}},  // six blanks: bkg is no key there
        {"kx        kx_", {"kx", "kx_"}},
        {"kx_       kx", {"kx_", "kx"}},
        {"C-alpha   LStrain", {"C-alpha", "LStrain"}},
        {"c-alpha   lstrain", {"c-alpha", "lstrain"}},
        {"Gsize     LStrain", {"Gsize", "LStrain"}},
        {"Scalef 0.5 2", {"Scalef 0.5 2"}},  // one blank after the name: no key
        {"1 2 Cell-a    ", {"1 2", "Cell-a"}},
        {"", {""}},
    };
    for (const Split_Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::array<std::string, Max_NonAtomic_Segments> segments;
        segments.fill(std::string(Code_Line_Length, 'x'));
        int count = -1;
        Split_NonAtomic_Directives(c.text, count, segments);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        ASSERT_EQ(count, static_cast<int>(c.segments.size()));
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(core::trim(segments[static_cast<std::size_t>(k)]),
                      c.segments[static_cast<std::size_t>(k)]);
        for (std::size_t k = static_cast<std::size_t>(count); k < segments.size(); ++k)
            EXPECT_EQ(segments[k], std::string(Code_Line_Length, ' '));
    }
}

// The table's cells as written: the pairs bkg / bkg_ and kx / kx_ are two
// cells each, and C-alpha and LStrain keep their case.
TEST(NonAtomicSplit, TheNameTableHoldsThePairsAndCasesAsWritten) {
    EXPECT_EQ(NonAtomic_Param_Names[4], "C-alpha");
    EXPECT_EQ(NonAtomic_Param_Names[17], "LStrain");
    EXPECT_EQ(NonAtomic_Param_Names[72], "kx     ");
    EXPECT_EQ(NonAtomic_Param_Names[77], "kx_    ");
    EXPECT_EQ(NonAtomic_Param_Names[75], "bkg    ");
    EXPECT_EQ(NonAtomic_Param_Names[76], "bkg_   ");
}

// The label bkg varies every uncoded item beginning "bkg"; bkg_ is a name,
// found by "contains": the first item holding BKG_ only. kx_ finds kx_1,
// kx the item kx itself.
TEST(NonAtomicSplit, TrailingUnderscorePairsSelectAsNamesOrLabel) {
    reset_module(10);
    NonAtomic_Param_List list =
        make_list({{"kx", 0.1f}, {"kx_1", 0.2f}, {"bkg_1", 1}, {"bkg_2", 2}, {"bkg_3", 3}});
    read(list, {"gvary bkg_", "gvary kx_", "gvary kx"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(codes(list), (std::vector<int>{3, 2, 1, 0, 0}));
    read(list, {"gvary bkg"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(codes(list), (std::vector<int>{3, 2, 1, 4, 5}));
    expect_dense(list);
}

// ---- Errors ---------------------------------------------------------------------

struct Error_Case {
    const char* line;
    const char* message;
    int items_coded;  // by the lines before the failure
};

TEST(NonAtomicErrors, MessagesAndTheReadingStops) {
    std::string words31 = "gvary Up";
    for (int k = 0; k < 30; ++k) words31 += " 1";
    const std::string too_many =
        "Too many words (at most 30) in: Up" + std::string(words31.substr(8));
    std::string six = "gvary";
    for (const char* n : {"Up", "Vp", "Wp", "Xp", "Yp", "Zero"})
        six += std::string(" ") + n + "        ";
    const std::string six_message =
        "More than 5 segments in: " + std::string(core::trim(six.substr(6)));
    const Error_Case cases[] = {
        {"gvary 1 2 3 4 5", "Maximum of 4 numbers in 1 2 3 4 5", 0},
        // A fifth number after a name: the segment is refused, not cut.
        {"gvary Up 0.5 2.0 0.01 1 7", "Maximum of 4 numbers in Up 0.5 2.0 0.01 1 7", 0},
        {"gvary Nothing 1 2", " NonAtomic label not found for Nothing 1 2", 0},
        {"gvary Up 1 Nothing 2", " NonAtomic label not found for Up 1 Nothing 2",
         1},  // Up stays varied
        {"gfix", "No name for a parameter to be refined", 0},
        {"gvary   ", "No name for a parameter to be refined", 0},
        {words31.c_str(), too_many.c_str(), 0},
        {six.c_str(), six_message.c_str(), 0},
    };
    for (const Error_Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_module(10);
        NonAtomic_Param_List list = model();
        read(list, {c.line, "gvary Scalef"});
        ASSERT_TRUE(Refcode_Error());
        EXPECT_EQ(Refcode_Error_Message(), c.message);
        EXPECT_EQ(params().RefParam_Count, c.items_coded);
        EXPECT_EQ(list.Items[Scalef - 1].Code, 0);  // the later line is not read
    }
}

TEST(NonAtomicErrors, KindsBeyondTheTableAndUnknownKeywords) {
    reset_module(10);
    NonAtomic_Param_List list = model();
    Apply_NonAtomic_Code(9, "gvar", "Scalef", 0, 0, 0, 0, list);
    EXPECT_EQ(Refcode_Error_Message(),
              "Incompatible information for this Non-atomic parameter Scalef");
    Apply_NonAtomic_Code(9, "gfix", "Scalef", 0, 0, 0, 0, list);
    EXPECT_TRUE(Refcode_Error());
    Apply_NonAtomic_Code(-1, "gvar", "Scalef", 0, 0, 0, 0, list);
    EXPECT_FALSE(Refcode_Error());
    Apply_NonAtomic_Code(0, "vary", "Scalef", 0, 0, 0, 0, list);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(params().RefParam_Count, 0);
    // Lines not starting "gfix " or "gvary" are not ours: "gfixe" is skipped.
    read(list, {"gfixe Scalef", "fix Scalef", "! gvary Scalef", "gvaryall Scalef"});
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(list.Items[Scalef - 1].Code, 1);  // only the last line
}

// A full list: the item that finds no room is refused by name and stays
// uncoded; those before it keep their parameters.
TEST(NonAtomicErrors, AFullListIsRefused) {
    reset_module(2);
    NonAtomic_Param_List list = model();
    read(list, {"gvary uvw", "gvary Scalef"});
    ASSERT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(),
              "No room for the refinable parameter Wp: the list holds at most 2 parameters");
    EXPECT_EQ(list.Items[Up - 1].Code, 1);
    EXPECT_EQ(list.Items[Vp - 1].Code, 2);
    EXPECT_EQ(list.Items[Wp - 1].Code, 0);
    EXPECT_EQ(list.Items[Scalef - 1].Code, 0);
    expect_dense(list);
}

// ---- Fixing --------------------------------------------------------------------

// Item coded 3 of NP = 5: uncoded, codes 4 and 5 become 3 and 4, NP 4.
TEST(NonAtomicFix, LowersTheHigherCodes) {
    reset_module(10);
    NonAtomic_Param_List list = make_list({{"Up", 0}, {"Vp", 0}, {"Wp", 0}, {"Xp", 0}, {"Yp", 0}});
    read(list, {"gvary all"});
    Fix_NonAtomic_RefParam(3, list);
    EXPECT_FALSE(Refcode_Error());
    EXPECT_EQ(codes(list), (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(params().RefParam_Count, 4);
    expect_dense(list);
    // Numbers below 1 name no parameter: nothing changes (an uncoded item
    // is not lowered to -1).
    Fix_NonAtomic_RefParam(0, list);
    Fix_NonAtomic_RefParam(-1, list);
    EXPECT_EQ(codes(list), (std::vector<int>{1, 2, 0, 3, 4}));
    EXPECT_EQ(params().RefParam_Count, 4);
}

// Group 1: the cell items carrying the group text " 1" only.
TEST(NonAtomicFix, AGroupNumberRestrictsTheCellItems) {
    reset_module(10);
    NonAtomic_Param_List list = make_list({{"Cell-a_ 1", 5}, {"Cell-a_ 2", 6}});
    read(list, {"gvary all"});
    read(list, {"gfix cell"}, std::nullopt, 1);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(codes(list), (std::vector<int>{0, 1}));
    // A label without the group text gets "_" and the group text appended.
    read(list, {"gvary Cell-a 4 6"}, std::nullopt, 1);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(codes(list), (std::vector<int>{2, 1}));
    expect_bounds(params().Param_Bounds[1], {4, 6, 0});
}

// ---- Cell constraints ---------------------------------------------------------

struct Cell_Case {
    const char* system;
    std::array<int, 6> codes;     // a, b, c, alpha, beta, gamma
    std::array<float, 6> values;  // from 5.1 6.2 7.3 81 97 103
};

const Cell_Case cell_cases[] = {
    {"Triclinic", {1, 2, 3, 4, 5, 6}, {5.1f, 6.2f, 7.3f, 81, 97, 103}},
    {"Monoclinic b", {1, 2, 3, 0, 4, 0}, {5.1f, 6.2f, 7.3f, 90, 97, 90}},
    {"Monoclinic c", {1, 2, 3, 0, 0, 4}, {5.1f, 6.2f, 7.3f, 90, 90, 103}},
    {"Monoclinic a", {1, 2, 3, 4, 0, 0}, {5.1f, 6.2f, 7.3f, 81, 90, 90}},
    {"Orthorhombic", {1, 2, 3, 0, 0, 0}, {5.1f, 6.2f, 7.3f, 90, 90, 90}},
    {"Tetragonal", {1, 1, 2, 0, 0, 0}, {5.1f, 5.1f, 7.3f, 90, 90, 90}},
    {"Trigonal", {1, 1, 2, 0, 0, 0}, {5.1f, 5.1f, 7.3f, 90, 90, 120}},
    {"Hexagonal ", {1, 1, 2, 0, 0, 0}, {5.1f, 5.1f, 7.3f, 90, 90, 120}},
    {"Cubic ", {1, 1, 1, 0, 0, 0}, {5.1f, 5.1f, 5.1f, 90, 90, 90}},
    {"cubic", {0, 0, 0, 0, 0, 0}, {5.1f, 6.2f, 7.3f, 81, 97, 103}},  // case-sensitive: unknown
    {"Rhombohedral", {0, 0, 0, 0, 0, 0}, {5.1f, 6.2f, 7.3f, 81, 97, 103}},
};

TEST(NonAtomicCell, ConstraintsByCrystalSystem) {
    for (const Cell_Case& c : cell_cases) {
        SCOPED_TRACE(c.system);
        reset_module(10);
        NonAtomic_Param_List list = model();
        read(list, {"gvary cell"}, c.system);
        ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
        int np = 0;
        for (int k = 0; k < 6; ++k) {
            const NonAtomic_Param& item = list.Items[static_cast<std::size_t>(Cell_a - 1 + k)];
            EXPECT_EQ(item.Code, c.codes[static_cast<std::size_t>(k)]) << item.Name;
            EXPECT_EQ(item.Value, c.values[static_cast<std::size_t>(k)]) << item.Name;
            np = std::max(np, item.Code);
        }
        EXPECT_EQ(params().RefParam_Count, np);
        EXPECT_EQ(list.Items[Scalef - 1].Code, 0);
        expect_dense(list);
    }
}

// A cell varied before is released first: no parameter is left that no item
// follows, and the angles held at 90 are no longer refined.
TEST(NonAtomicCell, AVariedCellIsConstrainedAfresh) {
    reset_module(40);
    NonAtomic_Param_List list = model();
    read(list, {"gvary all"});
    read(list, {"gvary cell"}, "Cubic");
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(params().RefParam_Count, Item_Count - 6 + 1);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(list.Items[static_cast<std::size_t>(Cell_a - 1 + k)].Code,
                  params().RefParam_Count);
    for (int k = 3; k < 6; ++k)
        EXPECT_EQ(list.Items[static_cast<std::size_t>(Cell_a - 1 + k)].Code, 0);
    expect_dense(list);
    // Fixing the shared length parameter uncodes all three lengths.
    read(list, {"gfix cell"});
    EXPECT_EQ(params().RefParam_Count, Item_Count - 6);
    expect_dense(list);
}

// Fewer than six items from the first cell item on: refused, nothing done.
TEST(NonAtomicCell, MissingCellItemsAreRefused) {
    const char* message =
        "No six cell parameters (a, b, c, alpha, beta, gamma) in the list for the constraints of "
        "Cubic";
    for (auto list :
         {make_list({{"Scalef", 1}, {"Cell-a", 5}, {"Cell-b", 5}, {"Cell-c", 5}, {"C-alpha", 90}}),
          make_list({{"Scalef", 1}})}) {
        reset_module(10);
        read(list, {"gvary cell"}, "Cubic");
        ASSERT_TRUE(Refcode_Error());
        EXPECT_EQ(Refcode_Error_Message(), message);
        EXPECT_EQ(params().RefParam_Count, 0);
    }
}

// ---- Write-back -----------------------------------------------------------------

TEST(NonAtomicWriteBack, ValueShiftAndOtherModes) {
    struct Mode_Case {
        std::optional<std::string_view> mode;
        float up, vp;  // Up coded 1 with multiplier 1, Vp coded 1 with -1
    };
    // value(1) = 0.25, shift(1) = 0.05, sigma(1) = 0.01; Up = 0.01, Vp = -0.002.
    const Mode_Case cases[] = {
        {"V", 0.25f, -0.25f},
        {"value", 0.25f, -0.25f},
        {"S", 0.01f + 0.05f, -0.002f - 0.05f},
        {std::nullopt, 0.06f, -0.052f},
        {"X", 0.01f, -0.002f},
    };
    for (const Mode_Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode.value_or("(none)")));
        reset_module(4);
        NonAtomic_Param_List list = model();
        read(list, {"gvary Up"});
        list.Items[Vp - 1].Code = 1;
        list.Items[Vp - 1].Multiplier = -1;
        refcode_module().params.Param_Value[0] = 0.25f;
        refcode_module().params.Param_Shift[0] = 0.05f;
        refcode_module().params.Param_Sigma[0] = 0.01f;
        State_To_NonAtomic_List(list, c.mode);
        EXPECT_FALSE(Refcode_Error());
        EXPECT_FLOAT_EQ(list.Items[Up - 1].Value, c.up);
        EXPECT_FLOAT_EQ(list.Items[Vp - 1].Value, c.vp);
        EXPECT_FLOAT_EQ(list.Items[Up - 1].Sigma, 0.01f);  // in every mode
        EXPECT_FLOAT_EQ(list.Items[Vp - 1].Sigma, 0.01f);
        EXPECT_EQ(list.Items[Wp - 1].Value, 0.003f);  // uncoded
        EXPECT_EQ(list.Items[Wp - 1].Sigma, 0.0f);
    }
}

// A code above NP stops the pass after the items before it.
TEST(NonAtomicWriteBack, ACodeBeyondTheListStopsThePass) {
    reset_module(4);
    NonAtomic_Param_List list = make_list({{"Up", 1}, {"Vp", 2}, {"Wp", 3}});
    read(list, {"gvary Up"});
    list.Items[1].Code = 2;  // NP is 1
    list.Items[1].Multiplier = 1;
    list.Items[2].Code = 1;
    list.Items[2].Multiplier = 1;
    refcode_module().params.Param_Value[0] = 9;
    State_To_NonAtomic_List(list, "V");
    ASSERT_TRUE(Refcode_Error());
    EXPECT_EQ(Refcode_Error_Message(), "Number of Refinable parameters is wrong");
    EXPECT_EQ(list.Items[0].Value, 9.0f);
    EXPECT_EQ(list.Items[1].Value, 2.0f);
    EXPECT_EQ(list.Items[2].Value, 3.0f);
}

// ---- One parameter list shared by atoms and non-atomic items ----------------------

// The module keeps pointers to attached structures: a test detaches them
// before its structures go, whatever way it ends.
struct Detach_At_End {
    ~Detach_At_End() { Detach_Code_Holders(); }
};

struct Mixed_Job {
    Detach_At_End detach;  // destroyed last
    symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    NonAtomic_Param_List list = model();
};

// Scalef 1, x y z of Ti1 2-4, Up 5, Biso of Ti1 6.
void build_mixed(Mixed_Job& job, bool attach) {
    reset_module(20);
    symmetry::Set_SpaceGroup("P 1", job.group);
    crystal::Atom_Record a;
    a.Label = core::fixed("Ti1", 20);
    a.Coords = {0.1f, 0.2f, 0.3f};
    a.Biso = 0.5f;
    a.Occ = 1;
    job.atoms.Atoms = {a};
    job.atoms.Num_Atoms = 1;
    if (attach) {
        Attach_Code_Holder(job.atoms);
        Attach_Code_Holder(job.list);
        Attach_Code_Holder(job.list);  // twice: one entry
    }
    read(job.list, {"gvary Scalef"});
    const core::File_Line_List xyz = lines_of({"vary xyz 0 1", "vary biso 0 2"});
    Read_Refcode_Lines(xyz, 1, 1, job.atoms, job.group);
    read(job.list, {"gvary Up"});
    Read_Refcode_Lines(xyz, 2, 2, job.atoms, job.group);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    ASSERT_EQ(params().RefParam_Count, 6);
}

// The atom's codes and the items' codes each name the entry made for them.
void expect_mixed_right(const Mixed_Job& job) {
    const RefParam_List& p = params();
    const crystal::Atom_Record& a = job.atoms.Atoms[0];
    const std::pair<int, const char*> atom_slots[] = {{a.Coords_Code[0], "X_Ti1"},
                                                      {a.Coords_Code[1], "Y_Ti1"},
                                                      {a.Coords_Code[2], "Z_Ti1"},
                                                      {a.Biso_Code, "B_Ti1"}};
    std::vector<bool> held(static_cast<std::size_t>(p.RefParam_Count), false);
    for (const auto& [code, name] : atom_slots) {
        if (code == 0) continue;
        ASSERT_LE(code, p.RefParam_Count) << name;
        EXPECT_EQ(core::trim_right(p.Param_Name[static_cast<std::size_t>(code - 1)]), name);
        held[static_cast<std::size_t>(code - 1)] = true;
    }
    for (const NonAtomic_Param& item : job.list.Items)
        if (item.Code > 0) held[static_cast<std::size_t>(item.Code - 1)] = true;
    expect_dense(job.list, false);
    for (std::size_t k = 0; k < held.size(); ++k) EXPECT_TRUE(held[k]) << "parameter " << k + 1;
}

TEST(NonAtomicSharedList, GfixRenumbersTheAttachedAtoms) {
    Mixed_Job job;
    build_mixed(job, true);
    read(job.list, {"gfix Scalef"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(job.atoms.Atoms[0].Coords_Code, (std::array<int, 3>{1, 2, 3}));
    EXPECT_EQ(job.atoms.Atoms[0].Biso_Code, 5);
    EXPECT_EQ(job.list.Items[Up - 1].Code, 4);
    expect_mixed_right(job);
}

TEST(NonAtomicSharedList, AtomFixRenumbersTheAttachedItems) {
    Mixed_Job job;
    build_mixed(job, true);
    const core::File_Line_List fix = lines_of({"fix xyz"});
    Read_Refcode_Lines(fix, 1, 1, job.atoms, job.group);
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(job.list.Items[Scalef - 1].Code, 1);
    EXPECT_EQ(job.list.Items[Up - 1].Code, 2);
    EXPECT_EQ(job.atoms.Atoms[0].Biso_Code, 3);
    EXPECT_EQ(params().RefParam_Count, 3);
    expect_mixed_right(job);
    // Fixing everything empties the list and leaves no code anywhere.
    read(job.list, {"gfix all"});
    Read_Refcode_Lines(lines_of({"fix all"}), 1, 1, job.atoms, job.group);
    EXPECT_EQ(params().RefParam_Count, 0);
    EXPECT_EQ(job.atoms.Atoms[0].Biso_Code, 0);
    Detach_Code_Holders();
    EXPECT_TRUE(refcode_module().Code_Holders.empty());
}

// Without attached structures a removal renumbers only its own: the atom's
// codes above the fixed Scalef are left as they were (the caller that keeps
// its structures apart, or attaches them, decides).
TEST(NonAtomicSharedList, WithoutHoldersOnlyTheOwnStructureIsRenumbered) {
    Mixed_Job job;
    build_mixed(job, false);
    read(job.list, {"gfix Scalef"});
    EXPECT_EQ(job.atoms.Atoms[0].Coords_Code, (std::array<int, 3>{2, 3, 4}));
    EXPECT_EQ(job.list.Items[Up - 1].Code, 4);
}

// Every kind of holder: a gfix renumbers the codes of all attached
// structures; a removal from one of them (a domain's) renumbers the items.
TEST(NonAtomicSharedList, EveryKindOfHolderIsRenumbered) {
    reset_module(10);
    const Detach_At_End detach;
    NonAtomic_Param_List list = make_list({{"Scalef", 1}, {"Up", 0}});
    crystal::Atom_List atoms;
    atoms.Atoms.resize(1);
    atoms.Num_Atoms = 1;
    crystal::Molecule molecule;
    crystal::Molecular_Crystal crystal;
    crystal.Atoms.resize(1);
    crystal.N_Free = 1;
    crystal::Magnetic_Atom_List magnetic;
    magnetic.Atoms.resize(1);
    magnetic.Num_Atoms = 1;
    crystal::Magnetic_Domain domains;
    domains.Num_Domains = 1;
    // Codes 1..7: Scalef, the atom's x, the molecule's centre x, Up, a
    // moment component, a domain population, the crystal's free-atom occupancy.
    const auto code = [](int& c, float& m, int n) { c = n, m = 1; };
    code(list.Items[0].Code, list.Items[0].Multiplier, 1);
    code(atoms.Atoms[0].Coords_Code[0], atoms.Atoms[0].Coords_Multiplier[0], 2);
    code(molecule.Centre_Pars[0], molecule.Centre_Codes[0], 3);
    code(list.Items[1].Code, list.Items[1].Multiplier, 4);
    code(magnetic.Atoms[0].Slot_Codes_1[crystal::Moment_Code_Index(0, 0)],
         magnetic.Atoms[0].Slot_Reals_1[crystal::Moment_Multiplier_Index(0, 0)], 5);
    code(domains.Pop_Code[0][0], domains.Pop_Mult[0][0], 6);
    code(crystal.Atoms[0].Occ_Code, crystal.Atoms[0].Occ_Multiplier, 7);
    refcode_module().params.RefParam_Count = 7;
    Attach_Code_Holder(atoms);
    Attach_Code_Holder(molecule);
    Attach_Code_Holder(crystal);
    Attach_Code_Holder(magnetic);
    Attach_Code_Holder(domains);
    Attach_Code_Holder(list);

    read(list, {"gfix Scalef"});
    ASSERT_FALSE(Refcode_Error()) << Refcode_Error_Message();
    EXPECT_EQ(params().RefParam_Count, 6);
    EXPECT_EQ(atoms.Atoms[0].Coords_Code[0], 1);
    EXPECT_EQ(molecule.Centre_Pars[0], 2);
    EXPECT_EQ(list.Items[1].Code, 3);
    EXPECT_EQ(magnetic.Atoms[0].Slot_Codes_1[crystal::Moment_Code_Index(0, 0)], 4);
    EXPECT_EQ(domains.Pop_Code[0][0], 5);
    EXPECT_EQ(crystal.Atoms[0].Occ_Code, 6);

    Delete_Domain_Code(5, domains);
    EXPECT_EQ(params().RefParam_Count, 5);
    EXPECT_EQ(domains.Pop_Code[0][0], 0);
    EXPECT_EQ(domains.Pop_Mult[0][0], 0.0f);
    EXPECT_EQ(crystal.Atoms[0].Occ_Code, 5);
    EXPECT_EQ(list.Items[1].Code, 3);
    Detach_Code_Holders();
}

// ---- The case writer of the cctbx check ---------------------------------------------

// The unique axis of a monoclinic group: the axis whose diagonal element of
// a non-identity operator's rotation equals the rotation's determinant (the
// twofold axis of 2, the normal of m).
char unique_axis(const symmetry::Space_Group_Data& g) {
    for (const symmetry::Sym_Op& op : g.Operators) {
        const auto& r = op.Rotation_Part;
        const int det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
                        r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
                        r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
        if (r(0, 0) == 1 && r(1, 1) == 1 && r(2, 2) == 1) continue;
        for (int i = 0; i < 3; ++i)
            if (r(i, i) == det) return "abc"[i];
    }
    return ' ';
}

// The C++ side of tools/apps/coolsearch_cell_constraints.py: reads lines
// "<Hermann-Mauguin symbol>|s1 s2 s3 s4 s5 s6" from
// $COOLSEARCH_CELL_CONSTRAINTS_IN; for each, the crystal system of the group
// (its system word, a blank, the unique axis of a monoclinic group) is given
// to "gvary cell" on a list holding the triclinic cell 5.1 6.2 7.3 81 97 103,
// parameter k gets the shift s_k. Written to $COOLSEARCH_CELL_CONSTRAINTS_OUT:
// the system text, the number of parameters, the cell after the gvary, after
// the write-back of the shifts and after the write-back of the values
// shifted (value mode). Skipped when the variables are not set.
TEST(CellConstraints, WritesTheCasesOfTheIndependentCheck) {
    const char* in_name = std::getenv("COOLSEARCH_CELL_CONSTRAINTS_IN");
    const char* out_name = std::getenv("COOLSEARCH_CELL_CONSTRAINTS_OUT");
    if (in_name == nullptr || out_name == nullptr) GTEST_SKIP() << "run by the python check";
    std::ifstream in(in_name);
    ASSERT_TRUE(in) << in_name;
    std::ofstream out(out_name);
    ASSERT_TRUE(out) << out_name;
    std::string line;
    while (std::getline(in, line)) {
        const auto bar = line.find('|');
        ASSERT_NE(bar, std::string::npos) << line;
        symmetry::Space_Group_Data g;
        symmetry::Set_SpaceGroup(line.substr(0, bar), g);
        ASSERT_FALSE(symmetry::Symmetry_Error()) << line;
        std::string system(core::trim(g.Crystal_System));
        if (system == "Monoclinic") system += std::string(" ") + unique_axis(g);
        std::istringstream ss(line.substr(bar + 1));
        std::array<float, 6> shift{};
        for (float& s : shift) ss >> s;

        reset_module(10);
        NonAtomic_Param_List list = model();
        read(list, {"gvary cell"}, system);
        ASSERT_FALSE(Refcode_Error()) << line << ": " << Refcode_Error_Message();
        const auto cell = [&](const NonAtomic_Param_List& l) {
            std::ostringstream t;
            t.precision(9);
            for (int k = 0; k < 6; ++k)
                t << ' ' << l.Items[static_cast<std::size_t>(Cell_a - 1 + k)].Value;
            return t.str();
        };
        const NonAtomic_Param_List varied = list;
        RefParam_List& p = refcode_module().params;
        for (int k = 0; k < p.RefParam_Count; ++k)
            p.Param_Shift[static_cast<std::size_t>(k)] = shift[static_cast<std::size_t>(k)];
        State_To_NonAtomic_List(list);
        for (int k = 0; k < p.RefParam_Count; ++k)
            p.Param_Value[static_cast<std::size_t>(k)] += shift[static_cast<std::size_t>(k)];
        NonAtomic_Param_List valued = varied;
        State_To_NonAtomic_List(valued, "V");
        ASSERT_FALSE(Refcode_Error()) << line;
        out << system << '|' << p.RefParam_Count << '|' << cell(varied) << '|' << cell(list) << '|'
            << cell(valued);
        out << '\n';
    }
}

}  // namespace
}  // namespace kestrel::coolsearch
