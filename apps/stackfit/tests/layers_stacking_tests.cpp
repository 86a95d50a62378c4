// SPDX-License-Identifier: GPL-3.0-or-later
// The LAYER, STACKING and TRANSITIONS readers on small files held in memory
// (and one model file on disk): the fields, codes and engine values they
// set, and every failure with its whole message, on the console or in the
// reader's error.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"
#include "section_readers.hpp"

namespace kestrel::stackfit {
namespace {

using Lines = std::vector<std::string>;

// Fixture shared by all the tests here. The readers take no file argument: they work on state
// reached through input_reader(), stack_input(), refinement_tables() and stack_model(). A helper
// therefore fills the reader's lines, sets the layer counts a reader expects to find, calls one
// reader and returns its ok flag. The test then looks at the same state and at the captured
// console lines.
class Layers_Stacking_Test : public ::testing::Test {
protected:
    // googletest calls this once per TEST_F, so the tests that loop over cases call it again
    // themselves. Without that, read errors, atoms and console lines of one case would still be
    // there for the next. The capture pointer is set after Reset_Stack_Model, so that it holds
    // whatever the reset does to the model.
    void SetUp() override {
        Reset_Input_State();
        Reset_Stack_Model();
        console.clear();
        stack_model().console_capture = &console;
        core::Clear_Text_Error();
    }

    // Stores the lines as the reader holds a file (132 characters each) and
    // records the section keyword lines, found in their fixed order.
    void load(const Lines& lines) {
        Input_Reader& r = input_reader();
        r.file_lines.clear();
        for (std::string s : lines) {
            // resize works both ways: a short line is padded with blanks and a longer one is cut.
            // The loop takes each line by value because the caller's lines are const and are
            // searched again below in their original form.
            s.resize(Input_Line_Length, ' ');
            r.file_lines.push_back(s);
        }
        r.line_count = static_cast<int>(lines.size());
        // Zero means that the section was not found, which is why the line numbers stored here
        // count from 1.
        r.section_line = {};
        // Index of the first line still to be searched. It only moves forward, so a keyword is
        // accepted only after the line of the keyword before it. The 1-based number of a found
        // line equals the 0-based index of the line after it, hence the same n + 1 for both below.
        int next = 0;
        for (int s = 0; s < 8; ++s) {
            const std::string keyword = Section_Keywords[s];
            for (int n = next; n < r.line_count; ++n) {
                std::string u = core::Upper_Case(lines[static_cast<std::size_t>(n)]);
                // Drops the leading blanks so that an indented keyword is found too. On a line
                // that is empty or all blanks find_first_not_of gives npos, and the whole text is
                // erased instead, leaving an empty string that matches no keyword.
                u.erase(0, u.find_first_not_of(' ') == std::string::npos ? u.size() : u.find_first_not_of(' '));
                // Only the start of the line has to match, so words after the keyword do not
                // matter, and neither does a longer word that begins with it.
                if (u.starts_with(keyword)) {
                    r.section_line[static_cast<std::size_t>(s)] = n + 1;
                    next = n + 1;
                    break;
                }
            }
            // A missing keyword ends the search, and the sections after it keep 0 even if their
            // lines are present. This is why every helper file must contain all the keywords that
            // come before the section under test.
            if (r.section_line[static_cast<std::size_t>(s)] == 0) break;
        }
    }

    // A file whose LAYER, STACKING and TRANSITIONS sections hold the given
    // lines (the layer lines start with their first LAYER line).
    void load_sections(const Lines& layers, const Lines& stacking, const Lines& transitions) {
        Lines f = {"TITLE", "a test model", "INSTRUMENTAL", "STRUCTURAL"};
        f.insert(f.end(), layers.begin(), layers.end());
        f.push_back("STACKING");
        f.insert(f.end(), stacking.begin(), stacking.end());
        f.push_back("TRANSITIONS");
        f.insert(f.end(), transitions.begin(), transitions.end());
        // Gives the TRANSITIONS section a keyword line after it, as STACKING and TRANSITIONS do
        // for the sections before them. The cases about a section's last line depend on such a
        // line following directly.
        f.push_back("CALCULATION");
        f.push_back("  SIMULATION");
        load(f);
    }

    // n_types stands for the declared number of layer types and must be set before the reader
    // runs, because the blocks found are checked against it: too few and too many both fail. ok
    // starts as false, so a reader that returns without setting it counts as failed.
    bool read_layers(int n_types, const Lines& layers) {
        stack_input().n_types = n_types;
        load_sections(layers, {}, {});
        bool ok = false;
        Read_Layers(ok);
        return ok;
    }
    // LAYER 1 is only a placeholder that lets load() get as far as the STACKING keyword;
    // Read_Layers is not run. The number of types is therefore set by hand, and it bounds the
    // layers a SEQ line may name.
    bool read_stacking(int n_types, const Lines& stacking) {
        stack_input().n_types = n_types;
        load_sections({"LAYER 1"}, stacking, {});
        bool ok = false;
        Read_Stacking(ok);
        return ok;
    }
    // The engine's layer count is what the LAYER reader leaves there.
    bool read_transitions(int n_types, const Lines& transitions) {
        // The count goes into both the input record and the engine model, since no LAYER reader
        // has run here to supply the second one.
        stack_input().n_types = n_types;
        stack_model().num_layer_types = n_types;
        load_sections({"LAYER 1"}, {}, transitions);
        bool ok = false;
        Read_Transitions(ok);
        return ok;
    }

    Lines console;
};

// A failing read: either a message in the reader's error (read_error set,
// nothing on the console) or lines on the console only.
struct Failure_Case {
    // Shown through SCOPED_TRACE, so that a failed check inside a loop tells which case it came
    // from.
    const char* name;
    int n_types;
    Lines lines;
    std::string error;  // empty: a console failure
    // Compared in full for both kinds of failure. A case with an error text can still expect lines
    // here: the misspelt keywords LAYERS and STACK each give a warning on the console before the
    // reader fails.
    Lines console;
};

// Checks both channels each time, so a message that moves from the reader's error to the console,
// or appears on both, is noticed. The checks are EXPECT and not ASSERT, so the loop goes on to the
// remaining cases after a mismatch. The state must come from the read just made, with a SetUp
// before it.
void expect_failure(const Failure_Case& c, bool ok, const Lines& console) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ok);
    const Input_Reader& r = input_reader();
    if (c.error.empty()) {
        EXPECT_FALSE(r.read_error);
        EXPECT_EQ(r.read_error_message, "");
    } else {
        EXPECT_TRUE(r.read_error);
        EXPECT_EQ(r.read_error_message, c.error);
    }
    EXPECT_EQ(console, c.console);
}

// The least that completes a layer type: its symmetry, one atom and that atom's line of five
// refinement codes. After ATOM come name, number, x, y, z, Biso and occupancy.
const Lines one_atom = {"LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0", "0 0 0 0 0"};

// head is taken by value because it is extended and returned. A caller that passes its own tail
// loses the default atom, so unless it adds atom lines itself, the expected message has to arise
// before the reader complains about missing symmetry or atoms.
Lines layer_lines(Lines head, const Lines& tail = one_atom) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---- LAYER blocks ---------------------------------------------------------------

TEST_F(Layers_Stacking_Test, LayerBlocksFillTypesAtomsAndCodes) {
    // Three layers but two distinct types: layer 1 opens type 1, layer 2 repeats it and layer 3
    // opens type 2. The words after zinc's occupancy and the comment between the atoms must not
    // disturb the pairing of each ATOM line with the codes line below it.
    const Lines layers = {
        "LAYER 1",
        "  lsym centrosymmetric   ! lower case accepted",
        "  ATOM zinc 7 1/3 2/3 0.25 0.8 1/2  extra words ignored",
        "  11.0 0 -21.5 0.0 31.0",
        "! a comment between atoms",
        "  ATOM S 8 0 0 -1/8 1.2 1.0",
        "  0 0 0 0 0",
        "LAYER 2 = 1",
        "LAYER 3",
        "  LSYM NONE",
        "  ATOM o2 9 0.5 0.5 1.7 0.6 1",
        "  0 0 41 0 0",
        "  ATOM O3 10 0.5 0.5 -0.4 0.6 1",
        "  0 0 0 0 0",
    };
    // ASSERT and not EXPECT, because the lines below index into what the read has filled and would
    // make no sense after a failure.
    ASSERT_TRUE(read_layers(3, layers));
    const Stack_Input& in = stack_input();
    const Refinement_Tables& tab = refinement_tables();
    EXPECT_EQ(in.layer_is_new, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(in.layer_equal_to, (std::vector<int>{0, 1, 0}));
    // layer_actual gives a distinct type counted from 1, while the atom arrays are indexed from 0.
    // Layer 3 is type 2, so its atoms are found at index 1 and not at index 2.
    EXPECT_EQ(in.layer_actual[0], 1);
    EXPECT_EQ(in.layer_actual[1], 1);
    EXPECT_EQ(in.layer_actual[2], 2);
    EXPECT_EQ(in.n_actual, 2);
    EXPECT_EQ(in.layer_symmetry[0], 1);
    EXPECT_EQ(in.layer_symmetry[1], 0);
    EXPECT_EQ(in.atom_count[0], 2);
    EXPECT_EQ(in.atom_count[1], 2);
    EXPECT_EQ(in.max_atoms, 2);
    // The engine's layer count and its equivalence arrays, zeroed for the copy.
    const Stack_Model& m = stack_model();
    EXPECT_EQ(m.num_layer_types, 3);
    EXPECT_EQ(m.layer_is_new, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(m.layer_equal_to, (std::vector<int>{0, 0, 0}));

    // Names upper case, cut to 4 characters; fractions are the
    // single-precision quotients.
    EXPECT_EQ(in.atom_name[0][0], "ZINC");
    EXPECT_EQ(in.atom_name[0][1], "S   ");
    EXPECT_EQ(in.atom_name[1][0], "O2  ");
    EXPECT_EQ(in.atom_number[0][0], 7);
    EXPECT_EQ(in.atom_number[1][1], 10);
    EXPECT_FLOAT_EQ(in.atom_pos[0][0][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.atom_pos[0][0][1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.atom_pos[0][0][2], 0.25f);
    EXPECT_FLOAT_EQ(in.atom_pos[0][1][2], -0.125f);
    EXPECT_FLOAT_EQ(in.atom_biso[0][0], 0.8f);
    EXPECT_FLOAT_EQ(in.atom_occ[0][0], 0.5f);
    EXPECT_FLOAT_EQ(in.atom_occ[1][0], 1.0f);
    // Values and codes share one order: x, y, z, Biso, occupancy. With the codes 11, 0, -21.5, 0
    // and 31, zinc has non-zero codes for x, z and occupancy. In the same way the 41 checked below
    // at slot 2 belongs to the z of O2.
    const std::array<float, 5> value0 = {1.0f / 3.0f, 2.0f / 3.0f, 0.25f, 0.8f, 0.5f};
    for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(tab.atom_value[0][0][c], value0[c]) << c;
    const std::array<float, 5> code0 = {11.0f, 0.0f, -21.5f, 0.0f, 31.0f};
    for (int c = 0; c < 5; ++c) EXPECT_FLOAT_EQ(tab.atom_code[0][0][c], code0[c]) << c;
    EXPECT_FLOAT_EQ(tab.atom_code[1][0][2], 41.0f);
    // Type 1 is centrosymmetric: z from -0.125 to 0.25, so +-0.25. Type 2
    // keeps its real extremes 1.7 and -0.4.
    EXPECT_FLOAT_EQ(in.layer_high_z[0], 0.25f);
    EXPECT_FLOAT_EQ(in.layer_low_z[0], -0.25f);
    EXPECT_FLOAT_EQ(in.layer_high_z[1], 1.7f);
    EXPECT_FLOAT_EQ(in.layer_low_z[1], -0.4f);
    EXPECT_TRUE(console.empty());
    EXPECT_FALSE(input_reader().read_error);
}

// The top and bottom z of a layer type are the real extremes of its atoms
// (starting from 0), made symmetric about 0 for a centrosymmetric type.
TEST_F(Layers_Stacking_Test, HighAndLowZKeepTheRealExtremes) {
    struct Z_Case {
        const char* symmetry;
        std::vector<const char*> z;
        float high, low;
    };
    // The fifth case shows the symmetric rule with unequal sides: -1/4 and 0.1 give the extremes
    // 0.1 and -0.25, the larger distance from 0 is 0.25, and so the pair becomes 0.25 and -0.25.
    // The last case shows the start value at work: both atoms lie below 0, yet the top stays at 0.
    const Z_Case cases[] = {
        {"NONE", {"0.4"}, 0.4f, 0.0f},
        {"NONE", {"1.7"}, 1.7f, 0.0f},
        {"CENTROSYMMETRIC", {"1.7"}, 1.7f, -1.7f},
        {"NONE", {"-0.3", "0.2"}, 0.2f, -0.3f},
        {"CENTROSYMMETRIC", {"-1/4", "0.1"}, 0.25f, -0.25f},
        {"CENTROSYMMETRIC", {"0.3", "-0.3"}, 0.3f, -0.3f},
        {"NONE", {"-0.6", "-0.2"}, 0.0f, -0.6f},
    };
    for (const Z_Case& c : cases) {
        SCOPED_TRACE(std::string(c.symmetry) + " " + c.z.front());
        SetUp();
        Lines lines = {"LAYER 1", std::string("LSYM ") + c.symmetry};
        for (const char* z : c.z) {
            lines.push_back(std::string("ATOM C 1 0 0 ") + z + " 1.0 1.0");
            lines.push_back("0 0 0 0 0");
        }
        ASSERT_TRUE(read_layers(1, lines));
        EXPECT_FLOAT_EQ(stack_input().layer_high_z[0], c.high);
        EXPECT_FLOAT_EQ(stack_input().layer_low_z[0], c.low);
    }
}

// An equivalence line adds no type: the LSYM and ATOM lines after it belong
// to the last distinct type before it.
TEST_F(Layers_Stacking_Test, LinesAfterAnEquivalenceBelongToTheLastType) {
    // The type is built up on both sides of the equivalence line, LSYM before it and ATOM after
    // it. Layer 2 still counts towards the two declared layers, though only one distinct type
    // results.
    ASSERT_TRUE(read_layers(2, {"LAYER 1", "LSYM NONE", "LAYER 2 = 1", "ATOM C 1 0 0 0.1 1.0 1.0", "0 0 0 0 0"}));
    EXPECT_EQ(stack_input().n_actual, 1);
    EXPECT_EQ(stack_input().atom_count[0], 1);
    EXPECT_EQ(stack_input().layer_actual[1], 1);
}

// Each text is compared whole, so rewording a message in the reader means changing it here. Words
// from the file appear in upper case: abc is reported as ABC. Some cases also fix the order of the
// checks: an occupancy of -1/2 is reported even though the Biso before it on the line cannot be
// read.
TEST_F(Layers_Stacking_Test, LayerFailuresCarryTheirWholeMessage) {
    // Not const, because the case with 201 atoms is built by a loop and appended further down. In
    // the LAYERS case that word takes the place of the first LAYER line: load() still finds the
    // section by its prefix, but the reader passes the line over, so the ATOM line comes before
    // any layer.
    std::vector<Failure_Case> cases = {
        {"equivalence without blanks", 2, layer_lines({"LAYER 1"}, {"LAYER 2=1"}), "ERROR reading layer equivalencies", {}},
        {"equivalence to an integer written 1.0", 2, layer_lines({"LAYER 1"}, {"LAYER 2 = 1.0"}),
         "ERROR reading layer equivalencies", {}},
        // Expected console lines as gfortran writes them:
        //   write(*,*) "Layer", i, " cannot be equal to layer", j, "."
        {"first layer equal to itself", 1, layer_lines({"LAYER 1 = 1"}), "",
         {" Layer           1  cannot be equal to layer           1 ."}},
        {"equal to a later layer", 3, layer_lines({"LAYER 1"}, {"LAYER 2 = 3", "LAYER 3"}), "",
         {" Layer           2  cannot be equal to layer           3 ."}},
        {"equal to layer 0", 2, layer_lines({"LAYER 1"}, {"LAYER 2 = 0"}), "",
         {" Layer           2  cannot be equal to layer           0 ."}},
        // The second layer written as 5 may not repeat layer 3, which does
        // not exist yet: the check is on the layer's own number.
        {"written number above the layer's own", 5, layer_lines({"LAYER 1"}, {"LAYER 5 = 3"}), "",
         {" Layer           2  cannot be equal to layer           3 ."}},
        // A word for a layer's or an atom's number is refused (the atom
        // kept number 0 before); a layer line without a number reads.
        {"layer number a word", 1, {"LAYER abc", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0", "0 0 0 0 0"},
         "ERROR reading the layer number: ABC is no integer", {}},
        {"atom number a word", 1, {"LAYER 1", "LSYM NONE", "ATOM C abc 0 0 0 1.0 1.0", "0 0 0 0 0"},
         "ERROR reading atomic parameters. The atom number ABC is no integer", {}},
        {"atom number a decimal", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1.5 0 0 0 1.0 1.0", "0 0 0 0 0"},
         "ERROR reading atomic parameters. The atom number 1.5 is no integer", {}},
        {"symmetry abbreviated", 1, {"LAYER 1", "LSYM CENTRO"}, "ERROR: error reading layer symmetry", {}},
        {"symmetry after other words", 1, {"LAYER 1", "LSYM IS NONE"}, "ERROR: error reading layer symmetry", {}},
        {"atom with six words", 1, {"LAYER 1", "LSYM NONE", "ATOM C 12 0 0 0 1.0", "0 0 0 0 0"}, "",
         {" => ERROR reading atomic parameters. Parameter missing in atom 12 from layer   1"}},
        {"x not a number", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 a 0 0 1.0 1.0", "0 0 0 0 0"}, "",
         {" Error reading a real number!"}},
        {"y with an unreadable denominator", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 1/x 0 1.0 1.0", "0 0 0 0 0"}, "",
         {" Error reading the denominator of a fraction! -> X"}},
        {"z without numerator", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 /2 1.0 1.0", "0 0 0 0 0"}, "",
         {" Error reading the numerator of a fraction! ->"}},
        {"unbalanced quotes", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0 \"a b", "0 0 0 0 0"}, "",
         {"Non balanced quotes!"}},
        {"occupancy above 1", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.5", "0 0 0 0 0"},
         "ERROR reading atomic parameters. Occupation must be between 0 and 1", {}},
        {"occupancy below 0 before an unreadable Biso", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 b -1/2", "0 0 0 0 0"},
         "ERROR reading atomic parameters. Occupation must be between 0 and 1", {}},
        {"Biso not a number", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 b 1.0", "0 0 0 0 0"},
         "ERROR reading atomic parameters", {}},
        {"occupancy not a number", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 full", "0 0 0 0 0"}, "",
         {" Error reading a real number!"}},
        {"codes line is a comment", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0", "! codes", "0 0 0 0 0"},
         "ERROR reading atomic parameters refinement codes", {}},
        {"codes line of four numbers", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0", "0 0 0 0"},
         "ERROR reading atomic parameters refinement codes", {}},
        {"atom on the section's last line", 1, {"LAYER 1", "LSYM NONE", "ATOM C 1 0 0 0 1.0 1.0"},
         "ERROR reading atomic parameters refinement codes", {}},
        {"fewer layers than NLAYERS", 3, layer_lines({"LAYER 1"}, {"LAYER 2 = 1", "LSYM NONE", "ATOM C 1 0 0 0 1 1", "0 0 0 0 0"}),
         "ERROR with the number of layer types.", {}},
        {"more layers than NLAYERS", 2, layer_lines({"LAYER 1"}, {"LAYER 2 = 1", "LAYER 3 = 1"}),
         "ERROR: more LAYER blocks than the 2 layer types declared by NLAYERS", {}},
        {"no atom at all", 1, {"LAYER 1", "LSYM NONE"}, "ERROR: layer symmetry or layer atomic parameters missing!", {}},
        {"no symmetry at all", 1, {"LAYER 1", "ATOM C 1 0 0 0 1.0 1.0", "0 0 0 0 0"},
         "ERROR: layer symmetry or layer atomic parameters missing!", {}},
        {"atom before any LAYER line", 1, {"LAYERS", "ATOM C 1 0 0 0 1.0 1.0", "0 0 0 0 0"},
         "ERROR: ATOM line before the first LAYER line",
         {" => WARNING! Unknown keyword: LAYERS (line 5): the line is passed over"}},
    };
    Lines crowded = {"LAYER 1", "LSYM NONE"};
    // One atom more than a layer may hold. Each atom comes with a valid codes line, so nothing but
    // the count can fail.
    for (int a = 1; a <= 201; ++a) {
        crowded.push_back("ATOM C " + std::to_string(a) + " 0 0 0 1.0 1.0");
        crowded.push_back("0 0 0 0 0");
    }
    cases.push_back({"201 atoms in one layer", 1, crowded, "ERROR: more than 200 atoms in layer 1", {}});
    for (const Failure_Case& c : cases) {
        SetUp();
        const bool ok = read_layers(c.n_types, c.lines);
        expect_failure(c, ok, console);
    }
}

// 200 atoms fill a layer type exactly.
TEST_F(Layers_Stacking_Test, TwoHundredAtomsFitOneLayer) {
    Lines lines = {"LAYER 1", "LSYM NONE"};
    for (int a = 1; a <= 200; ++a) {
        // z grows as a/400, so the last atom has the highest one, 200/400 = 0.5. The check on
        // layer_high_z then proves that atom 200 was taken into the extremes and not merely
        // counted.
        lines.push_back("ATOM C " + std::to_string(a) + " 0 0 " + std::to_string(a) + "/400 1.0 1.0");
        lines.push_back("0 0 0 0 0");
    }
    ASSERT_TRUE(read_layers(1, lines));
    EXPECT_EQ(stack_input().atom_count[0], 200);
    EXPECT_EQ(stack_input().max_atoms, 200);
    EXPECT_EQ(stack_input().atom_number[0][199], 200);
    EXPECT_FLOAT_EQ(stack_input().layer_high_z[0], 0.5f);
}

// ---- STACKING -----------------------------------------------------------------------

TEST_F(Layers_Stacking_Test, RecursiveStackingTakesItsCountAndCode) {
    struct Recursive_Case {
        const char* name;
        Lines lines;
        bool inf_thick;
        float layer_cnt, code;
    };
    // A count of 1023 sets inf_thick but keeps its value, while the word INFINITE leaves the count
    // at 0. A numeric count needs a line with its code after it, even at 1023; INFINITE needs
    // none. The count is a real number, as 40.5 shows.
    const Recursive_Case cases[] = {
        {"infinite", {"RECURSIVE", "INFINITE"}, true, 0.0f, 0.0f},
        {"infinite after a comment", {"RECURSIVE", "! thick", "infinite"}, true, 0.0f, 0.0f},
        // A file written back may indent the line.
        {"infinite indented", {"RECURSIVE", "   INFINITE"}, true, 0.0f, 0.0f},
        {"1023 layers count as infinite", {"RECURSIVE", "1023", "0"}, true, 1023.0f, 0.0f},
        {"1022 layers are finite", {"RECURSIVE", "1022", "171.5"}, false, 1022.0f, 171.5f},
        {"count after a comment", {"  recursive", "{ note", "  40.5", "  -1.0"}, false, 40.5f, -1.0f},
    };
    for (const Recursive_Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(read_stacking(1, c.lines));
        const Stack_Input& in = stack_input();
        EXPECT_TRUE(in.recursive);
        EXPECT_FALSE(in.explicit_);
        EXPECT_EQ(in.inf_thick, c.inf_thick);
        EXPECT_FLOAT_EQ(in.layer_cnt, c.layer_cnt);
        // Slot 16 of the global refinement tables holds the same layer count as the record, with
        // its refinement code in the matching slot of global_code. Both have to agree after each
        // way of giving the count.
        EXPECT_FLOAT_EQ(refinement_tables().global_value[16], c.layer_cnt);
        EXPECT_FLOAT_EQ(refinement_tables().global_code[16], c.code);
        EXPECT_FALSE(stack_model().draw_sequence);
    }
}

TEST_F(Layers_Stacking_Test, SpecificSequenceTakesTheRestOfTheSection) {
    // 10 + 10 + 5 numbers; the comment line and the words after numbers add
    // nothing; 2.5 stops its line (only 1 2 stored from it).
    const Lines lines = {"EXPLICIT", "SPECIFIC sequence below",
                         "1 2 1 2 1 2 1 2 1 2",
                         "! a comment inside the sequence",
                         "2 2 2 2 2 1 1 1 1 1  ten more",
                         "1 2 1 2 1",
                         "1 2 2.5 1",
                         "RECURSIVE", "INFINITE"};
    // The count is 10 + 10 + 5 + 2 = 27. The 1 after 2.5 is not stored, since reading of that line
    // has already ended, and the lines RECURSIVE and INFINITE add no numbers. Entry 27, the first
    // one past the end, must therefore still be 0.
    ASSERT_TRUE(read_stacking(2, lines));
    const Stack_Input& in = stack_input();
    EXPECT_TRUE(in.explicit_);
    EXPECT_TRUE(in.seq_specific);
    EXPECT_FALSE(in.seq_random);
    EXPECT_FALSE(in.inf_thick);
    EXPECT_FALSE(in.recursive);  // the RECURSIVE line is sequence data too
    EXPECT_FLOAT_EQ(in.layer_cnt, 27.0f);
    const int expected[27] = {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 2};
    for (int p = 0; p < 27; ++p) EXPECT_EQ(in.layer_sequence[p], expected[p]) << p;
    EXPECT_EQ(in.layer_sequence[27], 0);
    EXPECT_FALSE(stack_model().draw_sequence);
}

TEST_F(Layers_Stacking_Test, SpecificSequenceHoldsAtMost5000Layers) {
    Lines lines = {"EXPLICIT", "SPECIFIC"};
    std::string fifty;
    // Fifty layers take 100 characters, which fits in the 132 that load() keeps. A longer line
    // would be cut and the sequence would come out short. A hundred such lines make exactly 5000
    // layers.
    for (int k = 0; k < 50; ++k) fifty += "1 ";
    for (int r = 0; r < 100; ++r) lines.push_back(fifty);
    ASSERT_TRUE(read_stacking(1, lines));
    EXPECT_FLOAT_EQ(stack_input().layer_cnt, 5000.0f);
    EXPECT_EQ(stack_input().layer_sequence[4999], 1);

    // Clears the 5000 layers already stored, so the second read fails because of its own 5001st
    // entry and not because of what the first one left.
    SetUp();
    lines.push_back("1");
    EXPECT_FALSE(read_stacking(1, lines));
    EXPECT_EQ(input_reader().read_error_message, "ERROR: an explicit layer sequence holds at most 5000 layers");
}

TEST_F(Layers_Stacking_Test, RandomSequencesSetTheDrawingFlag) {
    struct Random_Case {
        const char* name;
        Lines lines;
        bool random, semirandom;
        float layer_cnt;
        int rule_count;
        // First position, last position, first layer and second layer, in the order of the SEQ
        // line. It stays all 0 when no rule was read.
        std::array<int, 4> rule;
        std::vector<int> sequence;  // the first entries
    };
    // The rule fills its positions, counted from 1, with the two layers in turn. SEQ 2 4 2 1 sets
    // positions 2 to 4 to 2, 1, 2, which are entries 1 to 3; SEQ 3 3 2 1 sets only entry 2.
    // Entries outside the rule are still 0 after the read.
    const Random_Case cases[] = {
        {"random", {"EXPLICIT", "RANDOM 200"}, true, false, 200.0f, 0, {0, 0, 0, 0}, {0}},
        {"random after a comment", {"EXPLICIT", "! kind", "random 5000"}, true, false, 5000.0f, 0, {0, 0, 0, 0}, {0}},
        // SEMIRANDOM is tested before RANDOM, which it contains.
        {"semirandom with its rule", {"EXPLICIT", "SEMIRANDOM 30", "SEQ 1 6 1 2"}, false, true, 30.0f, 1, {1, 6, 1, 2},
         {1, 2, 1, 2, 1, 2, 0}},
        {"semirandom, one position", {"EXPLICIT", "SEMIRANDOM 30", "seq 3 3 2 1"}, false, true, 30.0f, 1, {3, 3, 2, 1},
         {0, 0, 2, 0}},
        {"semirandom, rule indented", {"EXPLICIT", "SEMIRANDOM 30", "   SEQ 2 4 2 1"}, false, true, 30.0f, 1,
         {2, 4, 2, 1}, {0, 2, 1, 2, 0}},
        // Without a rule the block is no explicit sequence; RECURSIVE then
        // satisfies the section.
        {"semirandom without rule", {"EXPLICIT", "SEMIRANDOM 30", "! no rule", "RECURSIVE", "INFINITE"}, false, true,
         30.0f, 0, {0, 0, 0, 0}, {0}},
    };
    for (const Random_Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(read_stacking(2, c.lines));
        const Stack_Input& in = stack_input();
        EXPECT_TRUE(in.explicit_);
        EXPECT_EQ(in.seq_random, c.random);
        EXPECT_EQ(in.seq_semirandom, c.semirandom);
        EXPECT_FALSE(in.seq_specific);
        // Infinite thickness is allowed only together with recursive, which happens in the last
        // case, where RECURSIVE and INFINITE follow the SEMIRANDOM line. Even there the layer
        // count stays at 30.
        EXPECT_FALSE(in.inf_thick && !in.recursive);
        EXPECT_FLOAT_EQ(in.layer_cnt, c.layer_cnt);
        EXPECT_FLOAT_EQ(refinement_tables().global_value[16], c.layer_cnt);
        EXPECT_FLOAT_EQ(refinement_tables().global_code[16], 0.0f);
        // The flag is set for both random kinds, including SEMIRANDOM without a rule. The
        // recursive and specific tests above expect it to be false.
        EXPECT_TRUE(stack_model().draw_sequence);
        EXPECT_EQ(in.seq_rule_count, c.rule_count);
        EXPECT_EQ(in.seq_rule, c.rule);
        for (std::size_t p = 0; p < c.sequence.size(); ++p) EXPECT_EQ(in.layer_sequence[p], c.sequence[p]) << p;
    }
}

// After SEMIRANDOM the kind of the next line decides the failure. A comment is let through, and
// the section then ends without any usable stacking; another keyword, or the end of the section,
// gives the console message about missing sequences. Counts may have an exponent: 1e4 is 10000,
// and 1e30 has to be held against the limit as a real number, because it fits no integer.
TEST_F(Layers_Stacking_Test, StackingFailuresCarryTheirWholeMessage) {
    const std::vector<Failure_Case> cases = {
        {"empty section", 1, {}, "ERROR: layer stacking parameters missing!", {}},
        {"unknown keywords only", 1, {"STACK RECURSIVELY"}, "ERROR: layer stacking parameters missing!",
         {" => WARNING! Unknown keyword: STACK (line 7): the line is passed over"}},
        {"unknown explicit kind", 1, {"EXPLICIT", "ORDERED"}, "ERROR reading explicit layer sequence", {}},
        {"explicit on the section's last line", 1, {"EXPLICIT"}, "ERROR reading explicit layer sequence", {}},
        {"random without count", 1, {"EXPLICIT", "RANDOM"}, "ERROR :  Number of layers is missing", {}},
        {"random with count 0", 1, {"EXPLICIT", "RANDOM 0"}, "ERROR :  Number of layers is missing", {}},
        {"semirandom without count", 2, {"EXPLICIT", "SEMIRANDOM", "SEQ 1 2 1 2"}, "ERROR :  Number of layers is missing", {}},
        {"random over 5000 layers", 1, {"EXPLICIT", "RANDOM 5001"},
         "ERROR: an explicit layer sequence holds at most 5000 layers", {}},
        {"random beyond any integer", 1, {"EXPLICIT", "RANDOM 1e30"},
         "ERROR: an explicit layer sequence holds at most 5000 layers", {}},
        {"semirandom over 5000 layers", 2, {"EXPLICIT", "SEMIRANDOM 1e4", "SEQ 1 2 1 2"},
         "ERROR: an explicit layer sequence holds at most 5000 layers", {}},
        {"semirandom followed by a comment only", 2, {"EXPLICIT", "SEMIRANDOM 30", "! no rule"},
         "ERROR: layer stacking parameters missing!", {}},
        {"semirandom followed by another line", 2, {"EXPLICIT", "SEMIRANDOM 30", "RECURSIVE", "INFINITE"}, "",
         {" => ERROR : Layer explicit sequences missing"}},
        {"semirandom on the section's last line", 2, {"EXPLICIT", "SEMIRANDOM 30"}, "",
         {" => ERROR : Layer explicit sequences missing"}},
        {"SEQ line unreadable", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 1 six 1 2"},
         "ERROR reading the SEQ line: first and last positions, first and second layers", {}},
        {"SEQ first position 0", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 0 6 1 2"},
         "ERROR: SEQ positions must satisfy 1 <= first <= last <= 5000", {}},
        {"SEQ positions reversed", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 6 1 1 2"},
         "ERROR: SEQ positions must satisfy 1 <= first <= last <= 5000", {}},
        {"SEQ beyond 5000", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 4990 5001 1 2"},
         "ERROR: SEQ positions must satisfy 1 <= first <= last <= 5000", {}},
        {"SEQ layer beyond the types", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 1 6 1 3"},
         "ERROR: SEQ layers must lie between 1 and 2", {}},
        {"SEQ layer 0", 2, {"EXPLICIT", "SEMIRANDOM 30", "SEQ 1 6 0 1"}, "ERROR: SEQ layers must lie between 1 and 2", {}},
        {"recursive code not a number", 1, {"RECURSIVE", "50", "x"},
         "ERROR reading the refinement codes of the number of layers in the crystal", {}},
        {"recursive count on the section's last line", 1, {"RECURSIVE", "50"},
         "ERROR reading the refinement codes of the number of layers in the crystal", {}},
        {"recursive on the section's last line", 1, {"RECURSIVE"},
         "ERROR: the number of layers in the crystal is missing after RECURSIVE", {}},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        const bool ok = read_stacking(c.n_types, c.lines);
        expect_failure(c, ok, console);
    }
}

// ---- TRANSITIONS ----------------------------------------------------------------------

TEST_F(Layers_Stacking_Test, TransitionsFillRowByRowWithCodesAndFatsWaller) {
    // Each LT line gives the probability and then x, y and z of the vector, and is followed by
    // four codes. Transitions are counted off in file order, not named, so a missing LT line would
    // shift the later ones. The rows have to sum to 1 for the read to succeed: 2/3 + 1/3 and 0.4 +
    // 0.6.
    const Lines lines = {
        "LT 2/3 1/3 2/3 1",  // 1 -> 1
        "11 21 -21 0",
        "lt 1/3 0 0 1.5",    // 1 -> 2
        "0 0 0 31",
        "FW 0.11 0.22 0.33 0.12 0.31 0.23",
        "0 0 41 0 0 -41",
        "! row 2",
        "LT 0.4 0 0 1",      // 2 -> 1
        "0 0 0 0",
        "LT 0.6 1/2 0 1",    // 2 -> 2
        "0 0 0 0",
    };
    ASSERT_TRUE(read_transitions(2, lines));
    const Stack_Input& in = stack_input();
    const Refinement_Tables& tab = refinement_tables();
    // Record tables are [j][i] for i -> j; refinement tables [i][j].
    EXPECT_FLOAT_EQ(in.trans_alpha[0][0], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.trans_alpha[1][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.trans_alpha[0][1], 0.4f);
    EXPECT_FLOAT_EQ(in.trans_alpha[1][1], 0.6f);
    // The vector component is the last index, after [j][i]. So [1][0][2] is z of 1 -> 2, and
    // [1][1][0] is x of 2 -> 2, the 1/2 of the last LT line.
    EXPECT_FLOAT_EQ(in.trans_vector[0][0][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.trans_vector[0][0][1], 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.trans_vector[1][0][2], 1.5f);
    EXPECT_FLOAT_EQ(in.trans_vector[1][1][0], 0.5f);
    // Slots 0 to 3 of the refinement tables hold the probability, x, y and z. The six FW values
    // follow in slots 4 to 9, which explains the 4 + c below.
    const std::array<float, 4> value11 = {2.0f / 3.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    const std::array<float, 4> code11 = {11, 21, -21, 0};
    for (int c = 0; c < 4; ++c) {
        EXPECT_FLOAT_EQ(tab.trans_value[0][0][c], value11[c]) << c;
        EXPECT_FLOAT_EQ(tab.trans_code[0][0][c], code11[c]) << c;
    }
    EXPECT_FLOAT_EQ(tab.trans_value[0][1][3], 1.5f);
    EXPECT_FLOAT_EQ(tab.trans_code[0][1][3], 31.0f);
    EXPECT_FLOAT_EQ(tab.trans_value[1][0][0], 0.4f);
    // The FW line belongs to 1 -> 2. The file (and the refinement tables)
    // order 11 22 33 12 31 23; the record keeps FW_23 before FW_31.
    const std::array<float, 6> fw_file = {0.11f, 0.22f, 0.33f, 0.12f, 0.31f, 0.23f};
    const std::array<float, 6> fw_codes = {0, 0, 41, 0, 0, -41};
    for (int c = 0; c < 6; ++c) {
        EXPECT_FLOAT_EQ(tab.trans_value[0][1][4 + c], fw_file[c]) << c;
        EXPECT_FLOAT_EQ(tab.trans_code[0][1][4 + c], fw_codes[c]) << c;
    }
    // Only the last two entries trade places: 0.31 is fifth in the file but sixth in the record,
    // and 0.23 the reverse. In trans_fw the component is the first index, before [j][i].
    // Transition 1 -> 1 has no FW line, so its entries must stay 0.
    const std::array<float, 6> fw_record = {0.11f, 0.22f, 0.33f, 0.12f, 0.23f, 0.31f};
    for (int c = 0; c < 6; ++c) {
        EXPECT_FLOAT_EQ(in.trans_fw[c][1][0], fw_record[c]) << c;
        EXPECT_FLOAT_EQ(in.trans_fw[c][0][0], 0.0f) << c;
    }
    EXPECT_TRUE(console.empty());
}

// Three types at 1/3 each: the single-precision sum lies within 1e-4 of 1.
TEST_F(Layers_Stacking_Test, ThirdsSumToOne) {
    Lines lines;
    // Three types need 3 x 3 = 9 transitions, each an LT line with its codes. The last one, 3 ->
    // 3, is checked at the end to show that the whole table was filled.
    for (int k = 0; k < 9; ++k) {
        lines.push_back("LT 1/3 0 0 1");
        lines.push_back("0 0 0 0");
    }
    EXPECT_TRUE(read_transitions(3, lines));
    EXPECT_TRUE(console.empty());
    EXPECT_FLOAT_EQ(stack_input().trans_alpha[2][2], 1.0f / 3.0f);
}

TEST_F(Layers_Stacking_Test, TransitionFailuresCarryTheirWholeMessage) {
    // Only rows that miss 1 are reported: in the second case row 1 gives 0.5 + 0.5 and stays
    // silent, while row 2 gives 0.6 + 0.6 = 1.2. A bad number prints two lines, first which
    // quantity was being read and then what was wrong with it. A missing component is reported
    // just like an unreadable one.
    const std::vector<Failure_Case> cases = {
        // Every layer is checked; the sums print as F10.5.
        {"empty section", 2, {}, "",
         {" => Stacking probabilities from LAYER   1 do not sum  1.", " => The sum is    0.00000",
          " => Stacking probabilities from LAYER   2 do not sum  1.", " => The sum is    0.00000"}},
        {"second row sums to 1.2", 2, {"LT 0.5 0 0 1", "0 0 0 0", "LT 0.5 0 0 1", "0 0 0 0", "LT 0.6 0 0 1", "0 0 0 0",
                                        "LT 0.6 0 0 1", "0 0 0 0"}, "",
         {" => Stacking probabilities from LAYER   2 do not sum  1.", " => The sum is    1.20000"}},
        {"vector component not a number", 1, {"LT 1 0 a 1", "0 0 0 0"}, "",
         {" => ERROR reading transition vectors coordinates", " Error reading a real number!"}},
        {"vector component missing", 1, {"LT 1 0 0", "0 0 0 0"}, "",
         {" => ERROR reading transition vectors coordinates", " Error reading a real number!"}},
        {"vector with unbalanced quotes", 1, {"LT 1 0 0 1 \"x", "0 0 0 0"}, "",
         {" => ERROR reading transition vectors coordinates", "Non balanced quotes!"}},
        {"probability not a fraction", 1, {"LT 1/0x 0 0 1", "0 0 0 0"}, "",
         {" => ERROR reading layer probabilities", " Error reading the denominator of a fraction! -> 0X"}},
        {"FW codes line of five numbers", 1, {"LT 1 0 0 1", "0 0 0 0", "FW 0 0 0 0 0 0", "0 0 0 0 0"},
         "ERROR reading fats waller parameters", {}},
        {"FW before any LT", 1, {"FW 0 0 0 0 0 0", "0 0 0 0 0 0", "LT 1 0 0 1", "0 0 0 0"},
         "ERROR: FW line before the first LT line", {}},
        {"fifth LT line with two types", 2, {"LT 0.5 0 0 1", "0 0 0 0", "LT 0.5 0 0 1", "0 0 0 0", "LT 0.5 0 0 1",
                                              "0 0 0 0", "LT 0.5 0 0 1", "0 0 0 0", "LT 0.5 0 0 1", "0 0 0 0"},
         "ERROR: more LT lines than the 2 x 2 transitions of the layer types", {}},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        const bool ok = read_transitions(c.n_types, c.lines);
        expect_failure(c, ok, console);
    }
}

// The overlap check of neighbouring layers sees the real top and bottom of
// a layer: atoms at z = +-0.7 of a c = 3 A cell stacked 1 c apart reach
// (1 - 0.7 - 0.7) x 3 = -1.2 A into the next layer, beyond the 0.1 A limit.
// Tops and bottoms cut to whole numbers (0) would hide it.
TEST_F(Layers_Stacking_Test, OverlapCheckSeesTheRealLayerThickness) {
    ASSERT_TRUE(read_layers(2, {"LAYER 1", "LSYM CENTROSYMMETRIC", "ATOM C 1 0 0 0.7 1.0 1.0", "0 0 0 0 0",
                                "LAYER 2 = 1"}));
    bool ok = false;
    // Replaces only the text held by the reader. The atoms, symmetry and layer counts from the
    // read above stay in place, so there must be no SetUp between the two. The LAYER 1 line here
    // is again a placeholder and is not read.
    load_sections({"LAYER 1"}, {}, {"LT 0.5 0 0 1", "0 0 0 0", "LT 0.5 1/3 2/3 1", "0 0 0 0",
                                    "LT 0.5 2/3 1/3 1", "0 0 0 0", "LT 0.5 0 0 1", "0 0 0 0"});
    Read_Transitions(ok);
    ASSERT_TRUE(ok);
    Stack_Input& in = stack_input();
    // No reader of the cell runs in this test, so its lengths are set by hand. They must be in the
    // record before Model_To_Engine is called with it, since the expected overlap depends on c =
    // 3.
    in.cell_a = in.cell_b = 2.5f;
    in.cell_c = 3.0f;
    Model_To_Engine(in);
    Stack_Model& m = stack_model();
    // Switches on all four transitions by hand, so the check does not depend on another step
    // having done it.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) m.transition_on[j][i] = true;
    // Drops anything written so far, so that the comparison below covers the lines of
    // Check_Overlap alone.
    console.clear();
    Check_Overlap();
    const Lines expected = {" => Checking for conflicts in atomic positions . . .",
                            " WARNING: Atoms from layer  2 extend into layer  1",
                            " WARNING: Atoms from layer  1 extend into layer  2"};
    EXPECT_EQ(console, expected);
}

// ---- A model file through the three readers ------------------------------------------

TEST_F(Layers_Stacking_Test, ModelFileReadsThroughTheThreeReaders) {
    // The path is joined by the compiler from two adjacent string literals, so STACKFIT_TEST_DATA
    // has to be a literal itself, without a closing slash. The file must have its section keywords
    // in the order that load() searches for.
    std::ifstream file(STACKFIT_TEST_DATA "/stacking_two_layer_model.skf");
    ASSERT_TRUE(file.good());
    Lines lines;
    for (std::string s; std::getline(file, s);) lines.push_back(s);
    load(lines);
    // Set by hand because the section with that entry is not read here. It has to match the file,
    // or the LAYER reader fails on the number of layers.
    stack_input().n_types = 2;  // its NLAYERS
    bool ok = false;
    // The order of the three reads matters: Read_Layers leaves the engine's layer count, which
    // Read_Transitions uses to tell where a row ends. The state is not reset in between, and each
    // read is asserted so that a failure shows its own message and not a later effect.
    Read_Layers(ok);
    ASSERT_TRUE(ok) << input_reader().read_error_message;
    Read_Stacking(ok);
    ASSERT_TRUE(ok) << input_reader().read_error_message;
    Read_Transitions(ok);
    ASSERT_TRUE(ok) << input_reader().read_error_message;
    EXPECT_TRUE(console.empty());

    const Stack_Input& in = stack_input();
    // Layer 2 repeats layer 1: one distinct type of two atoms.
    EXPECT_EQ(stack_model().num_layer_types, 2);
    EXPECT_EQ(in.n_actual, 1);
    EXPECT_EQ(in.layer_actual[1], 1);
    EXPECT_EQ(in.atom_count[0], 2);
    EXPECT_FLOAT_EQ(in.atom_pos[0][1][0], 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(in.layer_high_z[0], 0.125f);
    EXPECT_FLOAT_EQ(in.layer_low_z[0], -0.125f);
    // Recursive, 100 layers refined as parameter 1 (code 11).
    EXPECT_TRUE(in.recursive);
    EXPECT_FALSE(in.inf_thick);
    // 100 lies below the 1023 from which a count is taken as infinite, so the crystal stays
    // finite.
    EXPECT_FLOAT_EQ(in.layer_cnt, 100.0f);
    EXPECT_FLOAT_EQ(refinement_tables().global_code[16], 11.0f);
    // Rows closed by the engine's layer count 2: 1->1, 1->2, 2->1, 2->2.
    EXPECT_FLOAT_EQ(in.trans_alpha[0][0], 0.9f);
    EXPECT_FLOAT_EQ(in.trans_alpha[1][0], 0.1f);
    EXPECT_FLOAT_EQ(in.trans_alpha[0][1], 0.1f);
    EXPECT_FLOAT_EQ(in.trans_alpha[1][1], 0.9f);
    EXPECT_FLOAT_EQ(in.trans_vector[1][0][0], 2.0f / 3.0f);
    // Staying (1->1, 2->2) follows parameter 2, faulting (1->2, 2->1) its
    // negative: refinement tables are [i][j] for i -> j.
    EXPECT_FLOAT_EQ(refinement_tables().trans_code[0][0][0], 21.0f);
    // Each row holds one code 21 and one -21, so its two probabilities move by opposite amounts:
    // if 0.9 rises to 0.95, 0.1 falls to 0.05, and the row still sums to 1.
    EXPECT_FLOAT_EQ(refinement_tables().trans_code[0][1][0], -21.0f);
    EXPECT_FLOAT_EQ(refinement_tables().trans_code[1][0][0], -21.0f);
    EXPECT_FLOAT_EQ(refinement_tables().trans_code[1][1][0], 21.0f);
}

}  // namespace
}  // namespace kestrel::stackfit
