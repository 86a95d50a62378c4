// SPDX-License-Identifier: GPL-3.0-or-later
// The INSTRUMENTAL and STRUCTURAL readers on small in-memory input files:
// every keyword's values, codes and global slots, the defaults and fixed
// values, the word searches, the section's own messages and the refusals of
// capacities the record cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine.hpp"
#include "input_syntax.hpp"
#include "kestrel/core/text_utils.hpp"
#include "section_readers.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

using Lines = std::vector<std::string>;

class Sections_Test : public ::testing::Test {
  protected:
    std::vector<std::string> console;

    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        console.clear();
        stack_model().console_capture = &console;
    }
    void TearDown() override { stack_model().console_capture = nullptr; }

    // Stores the lines as the loader does (132 columns, blank-padded) and
    // records the keyword lines: each keyword is looked for, in the fixed
    // order, from the line after the previous one; the first one missing
    // stops the search.
    static void load(const Lines& lines) {
        Input_Reader& r = input_reader();
        r.file_lines.clear();
        for (const std::string& l : lines) {
            std::string s = l.substr(0, Input_Line_Length);
            s.resize(Input_Line_Length, ' ');
            r.file_lines.push_back(s);
        }
        r.line_count = static_cast<int>(lines.size());
        r.section_line.fill(0);
        int from = 0;
        for (int k = 0; k < 8; ++k) {
            const std::string key = Section_Keywords[k];
            int found = 0;
            for (int n = from; n < r.line_count && found == 0; ++n) {
                const std::string up = core::Upper_Case(r.file_lines[static_cast<std::size_t>(n)]);
                const auto first = up.find_first_not_of(' ');
                if (first != std::string::npos && up.compare(first, key.size(), key) == 0)
                    found = n + 1;
            }
            if (found == 0) break;
            r.section_line[static_cast<std::size_t>(k)] = found;
            from = found;
        }
    }

    // A file whose INSTRUMENTAL section holds body.
    static bool instrumental(const Lines& body) {
        Lines f = {"TITLE", "a test", "INSTRUMENTAL"};
        f.insert(f.end(), body.begin(), body.end());
        f.insert(f.end(), {"STRUCTURAL", "CELL 2.5 2.5 6.12 120", "0 0 0 0", "LAYER 1"});
        load(f);
        bool ok = false;
        Read_Instrumental(ok);
        EXPECT_EQ(ok, !input_reader().read_error);
        return ok;
    }

    // A file whose STRUCTURAL section holds body.
    static bool structural(const Lines& body) {
        Lines f = {"TITLE", "a test", "INSTRUMENTAL", "RADIATION X-RAY", "STRUCTURAL"};
        f.insert(f.end(), body.begin(), body.end());
        f.insert(f.end(), {"LAYER 1", "LAYER 2 = 1", "STACKING"});
        load(f);
        bool ok = false;
        Read_Structural(ok);
        EXPECT_EQ(ok, !input_reader().read_error);
        return ok;
    }

    static float value(int slot) {
        return refinement_tables().global_value[static_cast<std::size_t>(slot - 1)];
    }
    static float code(int slot) {
        return refinement_tables().global_code[static_cast<std::size_t>(slot - 1)];
    }
    static std::string message() { return input_reader().read_error_message; }
};

// A complete INSTRUMENTAL section around the lines under test.
Lines with_required(Lines extra) {
    Lines body = {"RADIATION X-RAY", "WAVELENGTH 1.5406 1.5444 0.5",
                  "PSEUDO-VOIGT 0.1 -0.2 0.3 0.4 5000 6000", "0 0 0 0 0 0"};
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

// A complete STRUCTURAL section around the lines under test.
Lines structure_with(Lines extra) {
    Lines body = {"CELL 2.5 2.5 6.12 120", "0 0 0 0", "SYMM -3M", "NLAYERS 2", "LWIDTH INFINITE"};
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

// ==== INSTRUMENTAL ==========================================================

struct Radiation_Case {
    const char* arguments;
    int rad_type;  // -1: refused
};

// The three words are searched anywhere in the upper-cased arguments, X-RAY
// first, then NEUTRON, then ELECTRON.
TEST_F(Sections_Test, RadiationWordsAreFoundInOrderAnywhereInTheArguments) {
    const Radiation_Case cases[] = {
        {"X-RAY", 0},
        {"x-ray tube", 0},
        {"neutron", 1},
        {"ELECTRONS", 2},
        {"Electron", 2},
        {"NEUTRON or X-RAY", 0},
        {"ELECTRON, NEUTRON", 1},
        {"XRAY", -1},
        {"SYNCHROTRON", -1},
        {"", -1},
    };
    for (const Radiation_Case& c : cases) {
        SetUp();
        Lines body = with_required({});
        body[0] = std::string("RADIATION ") + c.arguments;
        const bool ok = instrumental(body);
        SCOPED_TRACE(c.arguments);
        if (c.rad_type < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(message(), "ERROR reading radiation type");
        } else {
            ASSERT_TRUE(ok) << message();
            EXPECT_EQ(stack_input().rad_type, c.rad_type);
        }
    }
}

// One wavelength leaves the second and the ratio as an earlier line set
// them; two numbers are refused; three fill all three.
TEST_F(Sections_Test, WavelengthTakesOneOrThreeNumbers) {
    ASSERT_TRUE(instrumental(with_required({"WAVELENGTH 0.7093"}))) << message();
    EXPECT_FLOAT_EQ(stack_input().lambda1, 0.7093f);
    EXPECT_FLOAT_EQ(stack_input().lambda2, 1.5444f);
    EXPECT_FLOAT_EQ(stack_input().ratio, 0.5f);

    SetUp();
    ASSERT_TRUE(instrumental(with_required({"WAVELENGTH 1.2, 1.3, 0.25 further text"})))
        << message();
    EXPECT_FLOAT_EQ(stack_input().lambda1, 1.2f);
    EXPECT_FLOAT_EQ(stack_input().lambda2, 1.3f);
    EXPECT_FLOAT_EQ(stack_input().ratio, 0.25f);

    SetUp();
    EXPECT_FALSE(instrumental(with_required({"WAVELENGTH 1.5406 1.5444"})));
    EXPECT_EQ(message(), "ERROR reading ratio");

    // Without an earlier line lambda2 and ratio keep their initial 0.
    SetUp();
    ASSERT_TRUE(instrumental(
        {"RADIATION NEUTRON", "WAVELENGTH 2.52", "GAUSSIAN 0 0 0.1 0 1000", "0 0 0 0 0"}));
    EXPECT_FLOAT_EQ(stack_input().lambda1, 2.52f);
    EXPECT_EQ(stack_input().lambda2, 0.0f);
    EXPECT_EQ(stack_input().ratio, 0.0f);
}

struct Aberration_Case {
    const char* values;
    const char* codes;
    bool use_aberrations;
};

// use_aberrations: the sum of the absolute values above 0.0001, or the sum
// of the absolute codes above 0.1.
TEST_F(Sections_Test, AberrationsFillSlotsTwoToFourAndDecideTheirUse) {
    const Aberration_Case cases[] = {
        {"0 0 0", "0 0 0", false},        {"0.00004 -0.00004 0.00001", "0 0 0", false},  // 0.00009
        {"0 -0.0002 0", "0 0 0", true},   {"0 0 0", "0 1 0", true},
        {"0 0 0", "0.05 -0.05 0", false},  // 0.1 is not above 0.1
        {"0 0 0", "0 0 -21", true},
    };
    for (const Aberration_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(std::string(c.values) + " / " + c.codes);
        ASSERT_TRUE(instrumental(with_required({std::string("ABERRATIONS ") + c.values, c.codes})))
            << message();
        EXPECT_EQ(input_reader().use_aberrations, c.use_aberrations);
    }
    SetUp();
    ASSERT_TRUE(instrumental(with_required({"ABERRATIONS 0.05 -0.02 0.01", "11 0 -21"})));
    const Stack_Input& in = stack_input();
    EXPECT_FLOAT_EQ(in.zero_shift, 0.05f);
    EXPECT_FLOAT_EQ(in.sycos, -0.02f);
    EXPECT_FLOAT_EQ(in.sysin, 0.01f);
    EXPECT_FLOAT_EQ(value(2), 0.05f);
    EXPECT_FLOAT_EQ(value(3), -0.02f);
    EXPECT_FLOAT_EQ(value(4), 0.01f);
    EXPECT_EQ(code(2), 11.0f);
    EXPECT_EQ(code(3), 0.0f);
    EXPECT_EQ(code(4), -21.0f);
    // Once set it stays set: a later line of zeros does not clear it.
    SetUp();
    ASSERT_TRUE(instrumental(
        with_required({"ABERRATIONS 0.05 0 0", "0 0 0", "ABERRATIONS 0 0 0", "0 0 0"})));
    EXPECT_TRUE(input_reader().use_aberrations);
    EXPECT_EQ(stack_input().zero_shift, 0.0f);
}

struct Broadening_Case {
    const char* line;
    const char* codes;
    int broad_type;
    float U, V, W, x, Dg, Dl;  // the record and global slots 5..10
    float code[6];             // global codes of slots 5..10
};

// The three broadening kinds: which value goes where, the fixed 100000 of
// the other size parameter (whatever the line holds beyond its five values)
// and the mapping of the codes onto slots 5 to 10.
TEST_F(Sections_Test, BroadeningKindsFillTheProfileSlots) {
    const Broadening_Case cases[] = {
        {"PSEUDO-VOIGT 0.1 -0.2 0.3 0.4 5000 6000",
         "11 21 31 41 51 61",
         3,
         0.1f,
         -0.2f,
         0.3f,
         0.4f,
         5000,
         6000,
         {11, 21, 31, 41, 51, 61}},
        {"GAUSSIAN 0.1 -0.2 0.3 0.4 5000 777",
         "11 21 31 41 51",
         4,
         0.1f,
         -0.2f,
         0.3f,
         0.4f,
         5000,
         100000,
         {11, 21, 31, 41, 51, 0}},
        {"LORENTZIAN 0.1 -0.2 0.3 0.4 6000 777",
         "11 21 31 41 61",
         5,
         0.1f,
         -0.2f,
         0.3f,
         0.4f,
         100000,
         6000,
         {11, 21, 31, 41, 0, 61}},
        {"lorentzian 1,2,3,4,5", "1 2 3 4 5", 5, 1, 2, 3, 4, 100000, 5, {1, 2, 3, 4, 0, 5}},
    };
    for (const Broadening_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(instrumental({"RADIATION X-RAY", "WAVELENGTH 1.54", c.line, c.codes}))
            << message();
        const Stack_Input& in = stack_input();
        EXPECT_EQ(in.broad_type, c.broad_type);
        const float want[6] = {c.U, c.V, c.W, c.x, c.Dg, c.Dl};
        const float got[6] = {in.U, in.V, in.W, in.x, in.Dg, in.Dl};
        for (int k = 0; k < 6; ++k) {
            EXPECT_FLOAT_EQ(got[k], want[k]) << "field " << k;
            EXPECT_FLOAT_EQ(value(5 + k), want[k]) << "slot " << 5 + k;
            EXPECT_EQ(code(5 + k), c.code[k]) << "code of slot " << 5 + k;
        }
        EXPECT_FALSE(in.trim);
    }
}

// TRIM anywhere after the values (any case) sets trim, which a later line
// without it does not clear; a later broadening line replaces the kind and
// frees the fixed size parameter of any code an earlier line gave it.
TEST_F(Sections_Test, TrimAndLaterBroadeningLines) {
    ASSERT_TRUE(instrumental({"RADIATION X-RAY", "WAVELENGTH 1.54",
                              "PSEUDO-VOIGT 0 0 0.01 0 1000 1000 trim", "0 0 0 0 0 0"}));
    EXPECT_TRUE(stack_input().trim);

    SetUp();
    ASSERT_TRUE(
        instrumental({"RADIATION X-RAY", "WAVELENGTH 1.54", "GAUSSIAN 0 0 0.01 0 1000 ,TRIM",
                      "0 0 0 0 0", "PSEUDO-VOIGT 0 0 0.02 0 900 800 0.5", "0 0 0 0 91 101",
                      "LORENTZIAN 0 0 0.03 0 700", "0 0 0 0 0"}));
    const Stack_Input& in = stack_input();
    EXPECT_TRUE(in.trim);
    EXPECT_EQ(in.broad_type, 5);
    EXPECT_FLOAT_EQ(in.W, 0.03f);
    EXPECT_EQ(in.Dg, 100000.0f);
    EXPECT_EQ(in.Dl, 700.0f);
    EXPECT_EQ(code(9), 0.0f);   // Dg is fixed again
    EXPECT_EQ(code(10), 0.0f);  // the Lorentzian line's own code
}

// Skipped lines, an unknown keyword passed over with a warning naming its
// line, and the fit vector and item count emptied on entry.
TEST_F(Sections_Test, InstrumentalSkipsCommentsAndEmptiesTheFitVector) {
    optim::Fit_Parameter_Vector& vec = run_settings().fit_parameters;
    vec.count = 5;
    vec.values[2] = 3;
    vec.codes[7] = 1;
    vec.names[1] = "U";
    stack_input().n_items = 7;
    ASSERT_TRUE(
        instrumental({"! radiation", "   ", "{ braces", "  radiation neutron", "SOURCE reactor",
                      "wavelength 1.9", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000", "0 0 1 0 0 0"}))
        << message();
    EXPECT_EQ(stack_input().rad_type, 1);
    EXPECT_FLOAT_EQ(stack_input().lambda1, 1.9f);
    EXPECT_EQ(code(7), 1.0f);
    EXPECT_EQ(console, (std::vector<std::string>{
                           " => WARNING! Unknown keyword: SOURCE (line 8): the line is passed over"}));
    EXPECT_EQ(vec.count, 0);
    EXPECT_EQ(vec.values[2], 0.0f);
    EXPECT_EQ(vec.codes[7], 0);
    EXPECT_EQ(vec.names[1], std::string(optim::fit_name_length, ' '));
    EXPECT_EQ(stack_input().n_items, 0);
}

struct Failure_Case {
    Lines body;
    const char* message;
    int line = -1;  // the line the failure names (0: none); -1 not checked
};

// Every failure of the section, whole; the section ends at the failure.
TEST_F(Sections_Test, InstrumentalFailuresCarryTheirMessages) {
    const Failure_Case cases[] = {
        {{"RADIATION XRAY", "WAVELENGTH 2.0"}, "ERROR reading radiation type"},
        {with_required({"WAVELENGTH 1.5 1.6"}), "ERROR reading ratio"},
        {with_required({"WAVELENGTH"}), "ERROR reading wavelength instruction"},
        {with_required({"WAVELENGTH one"}), "ERROR reading wavelength instruction"},
        {with_required({"ABERRATIONS 0.1 0.2"}), "ERROR reading instrumental aberrations"},
        {with_required({"ABERRATIONS 0 0 0", "0 0"}),
         "ERROR reading the refinement codes of the instrumental aberrations"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "PSEUDO-VOIGT 0 0 0.01 0 1000"},
         "ERROR reading Pseudo-Voigt instruction"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000", "0 0 0 0 0"},
         "ERROR reading the refinement codes of the Pseudo-Voigt instruction"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "GAUSSIAN 0 0 0.01 0"},
         "ERROR reading Gaussian/Lorentzian instruction"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "LORENTZIAN 0 0 0.01 0 nan"},
         "ERROR reading Gaussian/Lorentzian instruction"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "GAUSSIAN 0 0 0.01 0 1000", "0 0 0 0"},
         "ERROR reading the refinement codes of the Gaussian/Lorentzian instruction"},
        // A comment line right after the instruction is still its code line.
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "LORENTZIAN 0 0 0.01 0 1000", "! codes",
          "0 0 0 0 0"},
         "ERROR reading the refinement codes of the Gaussian/Lorentzian instruction"},
        // On the section's last line the STRUCTURAL keyword line is taken.
        {{"RADIATION X-RAY", "WAVELENGTH 1.54", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000"},
         "ERROR reading the refinement codes of the Pseudo-Voigt instruction"},
        {{"RADIATION X-RAY", "WAVELENGTH 1.54"},
         "ERROR: Radiation type, wavelength or UVW parameters missing!"},
        {{"WAVELENGTH 1.54", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000", "0 0 0 0 0 0"},
         "ERROR: Radiation type, wavelength or UVW parameters missing!"},
        {{"RADIATION X-RAY", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000", "0 0 0 0 0 0"},
         "ERROR: Radiation type, wavelength or UVW parameters missing!"},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(instrumental(c.body));
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(message(), c.message);
    }
    // The section ends at its failure: the WAVELENGTH after it is not read.
    SetUp();
    EXPECT_FALSE(instrumental({"RADIATION XRAY", "WAVELENGTH 2.0"}));
    EXPECT_EQ(stack_input().lambda1, 0.0f);
}

// Without an INSTRUMENTAL keyword line the section holds no lines.
TEST_F(Sections_Test, InstrumentalWithoutItsKeywordMissesEverything) {
    load(
        {"RADIATION X-RAY", "WAVELENGTH 1.54", "PSEUDO-VOIGT 0 0 0.01 0 1000 1000", "0 0 0 0 0 0"});
    bool ok = true;
    Read_Instrumental(ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message(), "ERROR: Radiation type, wavelength or UVW parameters missing!");
}

// ==== STRUCTURAL ============================================================

// gamma is held in radians, the slot keeps degrees; the codes go to slots 11
// to 14 in the order of the values.
TEST_F(Sections_Test, CellHoldsGammaInRadiansAndSlotsInDegrees) {
    struct Case {
        float gamma_deg;
        double gamma_rad;  // by hand: 90 -> pi/2, 120 -> 2pi/3, 60 -> pi/3
    };
    const Case cases[] = {
        {90, std::numbers::pi / 2}, {120, 2 * std::numbers::pi / 3}, {60, std::numbers::pi / 3}};
    for (const Case& c : cases) {
        SetUp();
        Lines body = structure_with({});
        body[0] = "CELL 2.464, 2.464 6.711 " + std::to_string(c.gamma_deg);
        body[1] = "11 11 21.0 -0.5";
        ASSERT_TRUE(structural(body)) << message();
        const Stack_Input& in = stack_input();
        EXPECT_FLOAT_EQ(in.cell_a, 2.464f);
        EXPECT_FLOAT_EQ(in.cell_b, 2.464f);
        EXPECT_FLOAT_EQ(in.cell_c, 6.711f);
        EXPECT_FLOAT_EQ(in.cell_gamma, static_cast<float>(c.gamma_rad));
        EXPECT_FLOAT_EQ(value(11), 2.464f);
        EXPECT_FLOAT_EQ(value(13), 6.711f);
        EXPECT_EQ(value(14), c.gamma_deg);
        EXPECT_EQ(code(11), 11.0f);
        EXPECT_EQ(code(12), 11.0f);
        EXPECT_EQ(code(13), 21.0f);
        EXPECT_EQ(code(14), -0.5f);
    }
    EXPECT_NEAR(stack_input().cell_gamma, 1.0471976, 1e-6);
}

// The Laue words and their numbers; the engine's own symbol of each number
// spells the word back (a peer table). UNKNOWN asks the engine (-1).
TEST_F(Sections_Test, SymmWordsGiveTheLaueNumbers) {
    struct Case {
        const char* word;
        int index;
    };
    const Case cases[] = {{"-1", 1},  {"2/M(1)", 2}, {"2/M(2)", 3}, {"MMM", 4},
                          {"-3", 5},  {"-3M", 6},    {"4/M", 7},    {"4/MMM", 8},
                          {"6/M", 9}, {"6/MMM", 10}, {"AXIAL", 11}, {"UNKNOWN", -1}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.word);
        Lines body = structure_with({});
        body[2] = std::string("SYMM ") + core::Lower_Case(c.word);
        ASSERT_TRUE(structural(body)) << message();
        const Stack_Input& in = stack_input();
        EXPECT_EQ(in.laue_index, c.index);
        std::string word12 = c.word;
        word12.resize(12, ' ');
        EXPECT_EQ(Point_Group_Symbol(in.laue_index), word12);
        ASSERT_EQ(in.laue_symbol.size(), static_cast<std::size_t>(Input_Line_Length));
        EXPECT_EQ(in.laue_symbol.substr(0, 12), word12);
    }
    // A word outside the table is refused with its line (before, the symbol
    // was kept with the number an earlier SYMM line gave: the listing showed
    // -6M2 for 6/MMM, 2/M for -3M).
    for (const char* word : {"-6M2", "2/M"}) {
        SCOPED_TRACE(word);
        SetUp();
        EXPECT_FALSE(structural(structure_with({"SYMM 6/MMM", std::string("SYMM ") + word})));
        EXPECT_EQ(message(), std::string("ERROR: ") + word +
                                 " is no SYMM word: -1 2/M(1) 2/M(2) MMM -3 -3M 4/M 4/MMM 6/M 6/MMM AXIAL UNKNOWN");
        EXPECT_EQ(input_reader().failed_line, 12);  // the body begins on line 6
    }
}

// The tolerance is given in percent and held as a fraction; 1 percent when
// none can be read.
TEST_F(Sections_Test, SymmToleranceIsAFraction) {
    struct Case {
        const char* arguments;
        float tolerance;
    };
    const Case cases[] = {{"-3M", 0.01f},    {"-3M 2", 0.02f},   {"-3M   0.5 percent", 0.005f},
                          {"-3M,", 0.01f},   {"-3M abc", 0.01f}, {"-3M 2%", 0.01f},
                          {"MMM 10.", 0.10f}};
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.arguments);
        Lines body = structure_with({});
        body[2] = std::string("SYMM ") + c.arguments;
        ASSERT_TRUE(structural(body)) << message();
        EXPECT_FLOAT_EQ(stack_input().sym_tolerance, c.tolerance);
    }
}

// NLAYERS: an integer from 1 to 20, the record's number of layer types.
TEST_F(Sections_Test, NlayersTakesOneToTwentyTypes) {
    struct Case {
        const char* arguments;
        int n_types;  // 0: refused with message
        const char* message;
    };
    const Case cases[] = {
        {"1", 1, ""},
        {"20", 20, ""},
        {"3 types", 3, ""},
        {"0", 0, "ERROR reading number of layer types. It can not be zero."},
        {"21", 0, "ERROR reading number of layer types: it must lie between 1 and 20"},
        {"-2", 0, "ERROR reading number of layer types: it must lie between 1 and 20"},
        {"2.0", 0, "ERROR reading number of layer types"},
        {"two", 0, "ERROR reading number of layer types"},
        {"", 0, "ERROR reading number of layer types"},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.arguments);
        Lines body = structure_with({});
        body[3] = std::string("NLAYERS ") + c.arguments;
        const bool ok = structural(body);
        if (c.n_types > 0) {
            ASSERT_TRUE(ok) << message();
            EXPECT_EQ(stack_input().n_types, c.n_types);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(message(), c.message);
            EXPECT_EQ(stack_input().n_types, 0);
        }
    }
}

// LWIDTH INFINITE needs no code line (the next line is an instruction);
// finite widths fill slots 15 and 16 and take two codes.
TEST_F(Sections_Test, LwidthFiniteAndInfinite) {
    Lines body = structure_with({});
    body[4] = "LWIDTH infinite";
    body.push_back("NLAYERS 4");
    ASSERT_TRUE(structural(body)) << message();
    EXPECT_FALSE(stack_input().finite_width);
    EXPECT_EQ(stack_input().n_types, 4);

    SetUp();
    body = structure_with({});
    body[4] = "LWIDTH 150.5, 200";
    body.push_back("0 -31.5");
    ASSERT_TRUE(structural(body)) << message();
    const Stack_Input& in = stack_input();
    EXPECT_TRUE(in.finite_width);
    EXPECT_FLOAT_EQ(in.diameter_a, 150.5f);
    EXPECT_FLOAT_EQ(in.diameter_b, 200.0f);
    EXPECT_FLOAT_EQ(value(15), 150.5f);
    EXPECT_FLOAT_EQ(value(16), 200.0f);
    EXPECT_EQ(code(15), 0.0f);
    EXPECT_EQ(code(16), -31.5f);
    EXPECT_TRUE(console.empty());  // the code line was consumed

    // A later INFINITE line replaces the finite widths.
    SetUp();
    ASSERT_TRUE(structural(structure_with({"LWIDTH 100 100", "0 0", "LWIDTH INFINITE"})));
    EXPECT_FALSE(stack_input().finite_width);
}

// The zero test comes before the reading test: a single width fails with
// the zero message while the other width is still 0.
TEST_F(Sections_Test, LwidthFailures) {
    const Failure_Case cases[] = {
        {structure_with({"LWIDTH"}),
         "ERROR: No parameter in the Layer width instruction: this must be given!"},
        {structure_with({"LWIDTH 150"}),
         "ERROR reading layer width parameters: width along a or b cannot be zero"},
        {structure_with({"LWIDTH 0 150"}),
         "ERROR reading layer width parameters: width along a or b cannot be zero"},
        {structure_with({"LWIDTH 150 0.0"}),
         "ERROR reading layer width parameters: width along a or b cannot be zero"},
        {structure_with({"LWIDTH 100 100", "0 0", "LWIDTH 150"}),
         "ERROR reading layer width parameters"},
        {structure_with({"LWIDTH 100 100", "0 0", "LWIDTH 150 wide"}),
         "ERROR reading layer width parameters"},
        {structure_with({"LWIDTH 100 100", "0"}),
         "ERROR reading the refinement codes of layer width parameters"},
        {structure_with({"LWIDTH 100 100"}),
         "ERROR reading the refinement codes of layer width parameters"},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.body.back());
        EXPECT_FALSE(structural(c.body));
        EXPECT_EQ(message(), c.message);
    }
}

// SPGR builds the average group with the library; its order is compared with
// cctbx: /usr/bin/python3 -c "from cctbx import sgtbx;
//   print(sgtbx.space_group_info('P 63/m m c').group().order_z())"
// gives 24; 'F m -3 m' 192, 'P -1' 2, 'R -3 m' 36, 'I 41/a m d' 32,
// 'Hall: -P 6c 2c' 24.
TEST_F(Sections_Test, SpgrBuildsTheAverageGroup) {
    struct Case {
        const char* line;
        const char* symbol;  // as kept, case and all
        int order;
    };
    const Case cases[] = {
        {"SPGR P 63/m m c", "P 63/m m c", 24},
        {"spgr F m -3 m   ! close packed, cubic", "F m -3 m", 192},
        {"SPGR  P -1", "P -1", 2},
        {"SPGR R -3 m", "R -3 m", 36},
        {"SPGR I 41/a m d", "I 41/a m d", 32},
        {"SPGR -P 6c 2c", "-P 6c 2c", 24},
        // Text after the symbol's 20 characters is passed over.
        {"SPGR P -1                    trailing words", "P -1", 2},
    };
    for (const Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(structural(structure_with({c.line}))) << message();
        const Input_Reader& r = input_reader();
        EXPECT_TRUE(r.aver_spg_given);
        std::string symbol = c.symbol;
        symbol.resize(20, ' ');
        EXPECT_EQ(r.aver_spg_symbol, symbol);
        EXPECT_EQ(r.aver_spg.General_Multiplicity, c.order);
    }
}

TEST_F(Sections_Test, SpgrRefusesUnknownAndOverlongSymbols) {
    EXPECT_FALSE(structural(structure_with({"SPGR Q 9 9"})));
    EXPECT_EQ(message(), "Error in space group symbol: Q 9 9");
    EXPECT_FALSE(input_reader().aver_spg_given);

    SetUp();
    EXPECT_FALSE(structural(structure_with({"SPGR   ! no symbol"})));
    EXPECT_EQ(message(), "Error in space group symbol: ");

    SetUp();
    EXPECT_FALSE(structural(structure_with({"SPGR P 1 2 1 abcdefghijklmn"})));
    EXPECT_EQ(message(), "Error in space group symbol: it is longer than 20 characters");
}

// AVERCELL keeps the six values and builds the cell; the volume of the
// hexagonal cell by hand: a^2 c sin(120) = 2.5^2 * 6.12 * sqrt(3)/2 =
// 33.12547 (cctbx uctbx.unit_cell((2.5,2.5,6.12,90,90,120)).volume() =
// 33.125471694754786).
TEST_F(Sections_Test, AvercellBuildsTheAverageCell) {
    ASSERT_TRUE(structural(structure_with({"AVERCELL 2.5 2.5 6.12 90 90 120"}))) << message();
    const Input_Reader& r = input_reader();
    EXPECT_TRUE(r.aver_cell_given);
    EXPECT_FLOAT_EQ(r.aver_cell_parameters[2], 6.12f);
    EXPECT_FLOAT_EQ(r.aver_cell_parameters[5], 120.0f);
    EXPECT_NEAR(r.aver_cell.Cell_Volume, 33.125472, 1e-4);
    EXPECT_FLOAT_EQ(r.aver_cell.Angles[2], 120.0f);

    SetUp();
    EXPECT_FALSE(structural(structure_with({"AVERCELL 2.5 2.5 6.12 90 90"})));
    EXPECT_EQ(message(), "ERROR reading average cell parameters");
    // Parameters that span no cell are refused, unless the cell is computed
    // from a layer list (which replaces it) or a later line replaces them.
    SetUp();
    EXPECT_FALSE(structural(structure_with({"AVERCELL 2.5 0 6.12 90 90 120"})));
    EXPECT_EQ(message(), "ERROR in average cell parameters: Bad cell parameters");
    SetUp();
    EXPECT_FALSE(structural(structure_with({"AVERCELL 2.5 2.5 6.12 90 90 360"})));
    EXPECT_EQ(message(), "ERROR in average cell parameters: Bad cell parameters");
    SetUp();
    EXPECT_TRUE(structural(structure_with({"AVERCELL 0 0 0 0 0 0", "CALCAVERCELL 2", "1 2"})))
        << message();
    EXPECT_TRUE(input_reader().aver_cell_given);
    SetUp();
    EXPECT_TRUE(structural(structure_with({"AVERCELL 0 0 0 0 0 0", "AVERCELL 3 3 5 90 90 90"})))
        << message();
    EXPECT_NEAR(input_reader().aver_cell.Cell_Volume, 45.0, 1e-4);  // 3 * 3 * 5
}

// The list is read from the first following line that does not begin with
// "!"; the entry after the last repeats the first; the lines taken are
// consumed (they would warn as unknown keywords otherwise).
TEST_F(Sections_Test, CalcavercellReadsItsListPastComments) {
    ASSERT_TRUE(
        structural(structure_with({"CALCAVERCELL 3", "! the list", "   ! of layers", "1 2 1"})))
        << message();
    const Input_Reader& r = input_reader();
    EXPECT_TRUE(r.calc_avcell);
    EXPECT_EQ(r.avcell_count, 3);
    EXPECT_EQ(r.avcell_list[0], 1);
    EXPECT_EQ(r.avcell_list[1], 2);
    EXPECT_EQ(r.avcell_list[2], 1);
    EXPECT_EQ(r.avcell_list[3], 1);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => An average cell will be calculated at the end of the refinement.");

    // 31 layers fill the 32 entries.
    SetUp();
    std::string list;
    for (int k = 0; k < 31; ++k) list += k % 2 == 0 ? "2 " : "1 ";
    ASSERT_TRUE(structural(structure_with({"CALCAVERCELL 31", list}))) << message();
    EXPECT_EQ(input_reader().avcell_list[30], 2);
    EXPECT_EQ(input_reader().avcell_list[31], 2);
}

TEST_F(Sections_Test, CalcavercellFailures) {
    const char* const count_limit =
        "ERROR: the number of transition vectors for calculating the average cell must lie between "
        "1 and 31";
    const char* const list_error =
        "ERROR reading the transition vectors for calculating the average cell";
    const Failure_Case cases[] = {
        {structure_with({"CALCAVERCELL three", "1 2 1"}),
         "ERROR reading the number of transition vectors for calculating the average cell"},
        {structure_with({"CALCAVERCELL 32", "1 2 1"}), count_limit},
        {structure_with({"CALCAVERCELL 0", "1"}), count_limit},
        {structure_with({"CALCAVERCELL -1", "1"}), count_limit},
        {structure_with({"CALCAVERCELL 3", "1 2"}), list_error},
        {structure_with({"CALCAVERCELL 3", "", "1 2 1"}),
         list_error},  // blank lines are not skipped
        {structure_with({"CALCAVERCELL 3", "{ 1 2 1", "1 2 1"}), list_error},  // nor braces
        {structure_with({"CALCAVERCELL 3"}), list_error},  // the LAYER keyword line is taken
        {structure_with({"CALCAVERCELL 3", "1 3 1"}),
         "ERROR: a layer in the list for calculating the average cell is not one of the 2 layer "
         "types"},
        {structure_with({"CALCAVERCELL 2", "0 1"}),
         "ERROR: a layer in the list for calculating the average cell is not one of the 2 layer "
         "types"},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.body[5]);
        EXPECT_FALSE(structural(c.body));
        EXPECT_EQ(message(), c.message);
    }
}

// QSC_CMD keeps its text as written; only SEQ (any case) marks the scene.
TEST_F(Sections_Test, QscCmdKeepsItsTextAndMarksSeq) {
    ASSERT_TRUE(structural(
        structure_with({"QSC_CMD   box -0.1 1.1  ! Bounds", "qsc_cmd bond Ni O 0 2.3"})));
    const Input_Reader& r = input_reader();
    EXPECT_EQ(r.scene_cmd_count, 2);
    EXPECT_FALSE(r.scene_seq);
    std::string first = "box -0.1 1.1  ! Bounds";
    first.resize(Scene_Command_Length, ' ');
    EXPECT_EQ(r.scene_cmd[0], first);
    EXPECT_EQ(r.scene_cmd[1].substr(0, 18), "bond Ni O 0 2.3   ");

    SetUp();
    ASSERT_TRUE(structural(structure_with({"QSC_CMD box 0 1", "QSC_CMD Seq 1 2 1 2"})));
    EXPECT_TRUE(input_reader().scene_seq);
    EXPECT_EQ(input_reader().scene_cmd[1].substr(0, 12), "Seq 1 2 1 2 ");
}

// A CONN command's distances are copied into the scene file: one that does
// not read is refused, naming the line; a comment after them is no distance.
TEST_F(Sections_Test, QscCmdConnDistancesMustRead) {
    ASSERT_TRUE(structural(structure_with({"QSC_CMD conn Ni O 0.0 2.3 ! Ni-O"}))) << message();
    for (const char* bad : {"1.0x", "2.3.1", "nan", "1e39"}) {
        SCOPED_TRACE(bad);
        SetUp();
        EXPECT_FALSE(structural(structure_with({"QSC_CMD box 0 1", std::string("QSC_CMD CONN Ni O 0.0 ") + bad})));
        EXPECT_EQ(message(), std::string("ERROR reading the CONN distances of QSC_CMD: \"") + bad + "\" does not read");
        EXPECT_EQ(input_reader().failed_line, 12);  // the body begins on line 6
    }
}

// A SEQ command whose count or layer types do not read is refused with its
// line (the scene could not be written); a comment after the types, a
// sequence of no layers and a SEQ beyond the 16 characters searched read.
TEST_F(Sections_Test, QscCmdSequenceMustRead) {
    for (const char* good : {"SEQ 2 1 2 ! two layers", "seq 0", "label of the crystal SEQ 2 1 2x"}) {
        SCOPED_TRACE(good);
        SetUp();
        EXPECT_TRUE(structural(structure_with({std::string("QSC_CMD ") + good}))) << message();
    }
    for (const char* bad : {"SEQ 8 1 2 1 2 1 2 1 2x", "SEQ 3 1 2", "SEQ -1 1", "SEQ x 1", "SEQ"}) {
        SCOPED_TRACE(bad);
        SetUp();
        EXPECT_FALSE(structural(structure_with({"QSC_CMD box 0 1", std::string("QSC_CMD ") + bad})));
        EXPECT_EQ(message(), "ERROR reading the sequence of layers of QSC_CMD SEQ");
        EXPECT_EQ(input_reader().failed_line, 12);  // the body begins on line 6
    }
}

// 40 lines fit the command table; the 41st is refused.
TEST_F(Sections_Test, QscCmdHoldsFortyLines) {
    Lines cmds;
    for (int k = 1; k <= 40; ++k) cmds.push_back("QSC_CMD box " + std::to_string(k));
    ASSERT_TRUE(structural(structure_with(cmds))) << message();
    EXPECT_EQ(input_reader().scene_cmd_count, 40);
    EXPECT_EQ(input_reader().scene_cmd[39].substr(0, 7), "box 40 ");

    SetUp();
    cmds.push_back("QSC_CMD box 41");
    EXPECT_FALSE(structural(structure_with(cmds)));
    EXPECT_EQ(message(), "ERROR: too many QSC_CMD lines, at most 40 are allowed");
    EXPECT_EQ(input_reader().scene_cmd_count, 40);
}

// A misspelt keyword warns and is passed over; the section then misses it.
TEST_F(Sections_Test, UnknownStructuralKeywordWarns) {
    Lines body = structure_with({});
    body[0] = "CELLL 2.5 2.5 6.12 120";
    body[1] = "! no code line";
    EXPECT_FALSE(structural(body));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0], " => WARNING! Unknown keyword: CELLL (line 6): the line is passed over");
    EXPECT_EQ(
        message(),
        "ERROR: cell parameters, Laue symmetry, number of layer types, or layers width missing!");
}

TEST_F(Sections_Test, StructuralFailuresCarryTheirMessages) {
    const char* const missing =
        "ERROR: cell parameters, Laue symmetry, number of layer types, or layers width missing!";
    Lines no_cell = structure_with({});
    no_cell.erase(no_cell.begin(), no_cell.begin() + 2);
    // The section's first line is line 6 of the file; a failure of one line
    // names it, one of the whole section none.
    const Failure_Case cases[] = {
        {{"CELL 2.5 2.5 6.12", "0 0 0 0"}, "ERROR reading cell parameters", 6},
        {{"CELL 2.507 2.507 2.O345 120", "0 0 0 0"}, "ERROR reading cell parameters", 6},
        {{"CELL 2.5 2.5 6.12 120", "0 0 0"},
         "ERROR reading the refinement codes of the cell parameters", 7},
        {{"CELL 2.5 2.5 6.12 120", "! codes", "0 0 0 0"},
         "ERROR reading the refinement codes of the cell parameters", 7},
        {structure_with({"SYMM"}), "ERROR reading the SYMM instruction", 11},
        {structure_with({"NLAYERS 0"}), "ERROR reading number of layer types. It can not be zero.", 11},
        {no_cell, missing, 0},
        {{"CELL 2.5 2.5 6.12 120", "0 0 0 0", "NLAYERS 2", "LWIDTH INFINITE"}, missing, 0},
        {{"CELL 2.5 2.5 6.12 120", "0 0 0 0", "SYMM -3M", "LWIDTH INFINITE"}, missing, 0},
        {{"CELL 2.5 2.5 6.12 120", "0 0 0 0", "SYMM -3M", "NLAYERS 2"}, missing, 0},
        {{}, missing, 0},
    };
    for (const Failure_Case& c : cases) {
        SetUp();
        SCOPED_TRACE(c.message);
        EXPECT_FALSE(structural(c.body));
        EXPECT_TRUE(input_reader().read_error);
        EXPECT_EQ(message(), c.message);
        EXPECT_EQ(input_reader().failed_line, c.line);
    }
}

}  // namespace
}  // namespace kestrel::stackfit
