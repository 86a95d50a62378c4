// SPDX-License-Identifier: GPL-3.0-or-later
// The profile block of a phase: each form and model with the slots its
// values and codes go to (written by hand from the control file's layout),
// the cell turned into reciprocal-metric terms, the size and strain lines of
// every Laue class, special reflections, propagation vectors and the
// chirality test against cctbx (tools/engine/minus_k_reference.py), and the
// refusals with their status, line and message. Each file holds only the
// profile block; the phase's words are set as the phase reader leaves them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine_fixture.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;
namespace core = kestrel::core;

namespace {

class Pcr_Profile : public ::testing::Test {
public:
    Scratch_Dir dir;
    Message_Capture capture;
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();

    void SetUp() override {
        job->state.kept.header.NPATT = 1;
        pp().Contribution = 1;
        pp().Npr = 7;
        job->state.r.pattern[0].Nor = 0;
        phase().Laue = 14;
    }
    Phase_Control& phase(int f = 1) { return job->state.r.phase[static_cast<std::size_t>(f - 1)]; }
    Phase_Pattern& pp(int f = 1, int p = 1) {
        return job->state.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(f - 1)];
    }
    Phase_Profile_Pattern& qp(int f = 1, int p = 1) {
        return job->state.r.profile_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(f - 1)];
    }
    Pattern_Control& pattern(int p = 1) { return job->state.r.pattern[static_cast<std::size_t>(p - 1)]; }
    float v(int slot, int f = 1, int p = 1) const {
        return job->state.r.phase_params[static_cast<std::size_t>(p - 1)].get().Par_Value[f - 1][slot - 1];
    }
    float c(int slot, int f = 1, int p = 1) const {
        return job->state.r.phase_params[static_cast<std::size_t>(p - 1)].get().Par_Code[f - 1][slot - 1];
    }
    int read(const std::string& text, int f = 1) {
        dir.write("profile.pcr", text);
        core::close_all_units();
        EXPECT_EQ(core::unit_open(Pcr_Unit, "profile.pcr", core::Open_Status::Old, core::Open_Action::Read), 0);
        core::Init_Line_Reader();
        Read_Pcr_Phase_Profile(*job, f);
        return core::line_reader_state().Status;
    }
    // The next line of the control file after the block (empty at its end).
    std::string next_line() {
        std::string l;
        return core::unit_read_line(Pcr_Unit, l) == 0 ? l : std::string("<end>");
    }
    std::string message(int i = 0) const {
        const auto& st = core::line_reader_state();
        return st.Message_Count > i ? st.Message_Lines[static_cast<std::size_t>(i)] : std::string();
    }
    int line() const { return core::line_reader_state().Line_Counter; }
    // Value and code of listed slots.
    void expect(const std::vector<std::tuple<int, float, float>>& want, int f = 1, int p = 1) {
        for (auto [slot, value, code] : want) {
            EXPECT_NEAR(v(slot, f, p), value, 1e-6f * std::max(1.0f, std::fabs(value))) << "value of slot " << slot;
            EXPECT_FLOAT_EQ(c(slot, f, p), code) << "code of slot " << slot;
        }
    }
};

// The lines every case shares: a cubic cell of a = 5 (1/a^2 = 0.04).
const std::string cubic_cell =
    "!     a          b         c        alpha      beta       gamma      #Cell Info\n"
    "   5.000000   5.000000   5.000000  90.000000  90.000000  90.000000    #Cell Info\n"
    "   71.00000    0.00000    0.00000    0.00000    0.00000    0.00000\n";

}  // namespace

// Profile form, Npr 7, constant wavelength: scale, widths, cell, the
// eight-field asymmetry line, Pref1 raised to 1 for Nor 1.
TEST_F(Pcr_Profile, ProfileFormSlots) {
    pattern().Nor = 1;
    const int st = read(
        "!  Scale        Shape1      Bov      Str1      Str2      Str3   Strain-Model\n"
        "  0.1234       0.7         0.01     0.002     0.003     0.004       0\n"
        "  11.0         21.0        0.0      31.0      0.0       0.0\n"
        "!       U         V          W           X          Y        GauSiz   LorSiz Size-Model\n"
        "  0.02  -0.03  0.04  0.001  0.05  0.006  0.007  0\n"
        "# a comment between the lines\n"
        "  41.0  51.0  61.0  0.0  81.0  0.0  91.0\n" +
        cubic_cell +
        "!  Pref1    Pref2      Asy1     Asy2     Asy3     Asy4      S_L      D_L\n"
        "  0.0  0.0  0.1  0.2  0.3  0.4  0.05  0.06\n"
        "  0.0  0.0  101.0 111.0 0.0 0.0 121.0 131.0\n"
        "AFTER\n");
    ASSERT_EQ(st, 0) << message();
    expect({{1, 0.1234f, 11}, {17, 0.0f, 21}, {2, 0.01f, 0}, {18, 0.002f, 31}, {19, 0.003f, 0}, {20, 0.004f, 0},
            {3, 0.02f, 41}, {4, -0.03f, 51}, {5, 0.04f, 61}, {15, 0.001f, 0}, {16, 0.05f, 81}, {34, 0.006f, 0},
            {51, 0.007f, 91},
            // A = B = C = 1/25, D = E = F = 0; the codes of b and c tied to a.
            {6, 0.04f, 71}, {7, 0.04f, 71}, {8, 0.04f, 71}, {9, 0, 0}, {10, 0, 0}, {11, 0, 0},
            {12, 1.0f, 0}, {13, 0, 0}, {14, 0.1f, 101}, {35, 0.2f, 111}, {36, 0.3f, 0}, {37, 0.4f, 0},
            {41, 0.05f, 121}, {42, 0.06f, 131}});
    EXPECT_EQ(phase().Cell_Comment, "#Cell Info");
    EXPECT_EQ(pp().Cell_Parameters, (std::array<float, 6>{5, 5, 5, 90, 90, 90}));
    EXPECT_EQ(line(), 13);
    EXPECT_EQ(next_line(), "AFTER");
}

// The Npr rules on Shape1 and its codes, and Pref1 kept when not below 1e-5.
TEST_F(Pcr_Profile, ShapeRulesByNpr) {
    struct Case {
        int npr;
        float shape, shape_code, str1_code;
    } cases[] = {{2, 0.0f, 0, 0}, {5, 1.0e-5f, 21, 31}, {7, 0.0f, 21, 31}, {6, 0.0f, 21, 31}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.npr);
        pp().Npr = k.npr;
        pattern().Nor = 1;
        ASSERT_EQ(read("1.0 0.0 0 0 0 0 0\n11 21 0 31 41 51\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" + cubic_cell +
                       "0.5 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n" + (k.npr > 7 || k.npr == 4 ? "0 0 0 0\n" : "")),
                  0)
            << message();
        EXPECT_FLOAT_EQ(v(17), k.shape);
        EXPECT_FLOAT_EQ(c(17), k.shape_code);
        EXPECT_FLOAT_EQ(c(18), k.str1_code);
        EXPECT_FLOAT_EQ(v(12), 0.5f);
    }
}

// The scale/extinction form: 19 scale factors on four line pairs, the
// extinction model raised to 1 by a code on Ext1, cell codes cleared, and
// the x-Lambda/2 group, read later, deciding slots 36 to 38.
TEST_F(Pcr_Profile, ScaleExtinctionForm) {
    pp().Irf = 4;
    const int st = read(
        "1 2 3 4 5 6 19\n11 21 31 41 51 61\n"
        "7 8 9 10 11 12\n71 0 0 0 0 0\n"
        "13 14 15 16 17 18\n0 0 0 0 0 81\n"
        "19 20 21 22 23 24\n0 0 0 0 0 91\n"
        "0.1 0.2 0.3 0.4 0.5 0.6 0.7 0\n0.002 0 0 0 0 0 0\n" +
        cubic_cell + "0.11 0.12 0.13 0.14 0.15\n101 0 0 0 111\n");
    ASSERT_EQ(st, 0) << message();
    EXPECT_EQ(qp().Num_ScaleFact, 19);
    expect({{1, 1, 11}, {2, 2, 21}, {3, 3, 31}, {4, 4, 41}, {5, 5, 51}, {12, 6, 61}, {20, 7, 71}, {25, 12, 0},
            {26, 13, 0}, {31, 18, 81}, {32, 19, 0}, {33, 20, 0}, {34, 21, 0},
            // Sc22..Sc24 replaced by the x-Lambda/2 group.
            {35, 0.11f, 101}, {36, 0.12f, 0}, {37, 0.13f, 0}, {38, 0.14f, 0}, {39, 0.15f, 111},
            {13, 0.1f, 0.002f}, {19, 0.7f, 0}, {6, 0.04f, 0}, {7, 0.04f, 0}});
    EXPECT_EQ(job->state.r.profile[0].Ext_Model, 1);
    // A code of 0.001 exactly leaves the model.
    job->state.r.profile[0].Ext_Model = 0;
    read("1 2 3 4 5 6 0\n0 0 0 0 0 0\n0.1 0 0 0 0 0 0 0\n0.001 0 0 0 0 0 0\n" + cubic_cell + "0 0 0 0 0\n0 0 0 0 0\n");
    EXPECT_EQ(job->state.r.profile[0].Ext_Model, 0);
}

// Time of flight, Npr 10, Jbt 2: the second width line, the alpha/beta
// shifts of four numbers, the phase shifts and Extinc cleared.
TEST_F(Pcr_Profile, TimeOfFlightLines) {
    pattern().Uni = 1;
    pp().Npr = 10;
    pp().Ph_Shift = 1;
    phase().Jbt = 2;
    const int st = read(
        "1.0 0.3 0 0 0 0 0\n11 21 0 0 0 0\n"
        "1 2 3 4 5 6 7 0\n0 0 0 0 0 0 0\n"
        "0.46 0.47 0.48 0.49 0.50\n461 0 0 0 501\n" +
        cubic_cell +
        "0 0 0.14 0.35 0.36 0.37\n0 0 141 351 0 0\n"
        "0.60 0.61 0.62 0.63\n601 0 0 631 9 9\n"
        "0.95 0.96 0.97\n951 0 971\n"
        "0 0 0 0\n");
    ASSERT_EQ(st, 0) << message();
    expect({{17, 0, 0}, {46, 0.46f, 461}, {50, 0.50f, 501}, {14, 0.14f, 141}, {35, 0.35f, 351}, {60, 0.60f, 601},
            {63, 0.63f, 631}, {64, 0, 0}, {95, 0.95f, 951}, {97, 0.97f, 971}});
}

// Preferred orientation with Nor 3 (steps 0 become 20, the last fraction's
// code cleared, axis 1 replacing Pr1..Pr3 with its squared reciprocal
// length 1/a^2 (1 0 0) ...), the lambda(2) widths and the shape line.
TEST_F(Pcr_Profile, PreferredOrientationLambda2AndShape) {
    pattern().Nor = 3;
    pattern().Ratio_Negative = 1;
    pp().Npr = 12;
    const int st = read(
        "1.0 0.3 0 0 0 0 0\n0 0 0 0 0 0\n1 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" + cubic_cell +
        "0 0 0 0 0 0\n0 0 0 0 0 0\n"
        "2 0\n"
        "1 0 0  0.0  851  0.3  861\n"
        "1 1 0  0.7  871  0.4  881\n"
        "0.43 0.44 0.45\n431 0 451\n"
        "0.41 411 0.42 421\n");
    ASSERT_EQ(st, 0) << message();
    EXPECT_EQ(qp().Pref_Axis_Count, 2);
    EXPECT_EQ(qp().N_Int_steps, 20);
    expect({{85, 1.0f, 851}, {86, 0.3f, 861}, {87, 0.7f, 871}, {88, 0.4f, 0}, {43, 0.43f, 431}, {45, 0.45f, 451},
            {41, 0.41f, 411}, {42, 0.42f, 421}});
    EXPECT_FLOAT_EQ(pp().Profile_Values[0], 1.0f);
    EXPECT_NEAR(qp().Pref_Directions[0][3], 0.04f, 1e-7f);  // (1 0 0): 1/a^2
    EXPECT_NEAR(qp().Pref_Directions[1][3], 0.08f, 1e-7f);  // (1 1 0): 2/a^2
}

// The reflection-shift models: conditions, an axis, Laue-class coefficients
// (the same slots for 102 and -102), and a model that reads nothing more.
TEST_F(Pcr_Profile, ReflectionShiftModels) {
    phase().Sol = 1;
    const std::string head = "1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" + cubic_cell +
                             "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    struct Case {
        int mods;
        std::string lines;
        std::vector<std::tuple<int, float, float>> want;
    } cases[] = {
        {-3, "1 0 0 2 0 0.64 641\n0 1 0 2 1 0.65 651\n0 0 1 2 0 0.66 0\n", {{64, 0.64f, 641}, {65, 0.65f, 651}, {66, 0.66f, 0}}},
        {1, "0 0 1\n", {}},
        {102, "1 2 3 4\n641 0 0 671\n5 6 7 8 9\n701 0 0 0 741\n10 11 12 13\n751 0 0 781\n",
         {{64, 1, 641}, {67, 4, 671}, {70, 5, 701}, {74, 9, 741}, {75, 10, 751}, {78, 13, 781}}},
        {-102, "1 2 3 4\n641 0 0 671\n5 6 7 8 9\n701 0 0 0 741\n10 11 12 13\n751 0 0 781\n",
         {{64, 1, 641}, {67, 4, 671}, {70, 5, 701}, {74, 9, 741}, {75, 10, 751}, {78, 13, 781}}},
        {113, "1\n641\n2 3\n701 711\n", {{64, 1, 641}, {70, 2, 701}, {71, 3, 711}}},
        {5, "", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mods);
        ASSERT_EQ(read(head + "0.38 0.39 0.40 " + std::to_string(k.mods) + "\n381 0 401\n" + k.lines + "NEXT\n"), 0)
            << message();
        EXPECT_EQ(phase().ModS, k.mods);
        expect({{38, 0.38f, 381}, {39, 0.39f, 0}, {40, 0.40f, 401}});
        expect(k.want);
        EXPECT_EQ(next_line(), "NEXT");
    }
    EXPECT_EQ(job->state.r.profile[0].Shift_Conditions[1], (std::array<int, 5>{0, 1, 0, 2, 1}));
    // (0 0 1) of a cubic cell of a = 5: 1/25.
    EXPECT_NEAR(job->state.r.profile[0].Shift_Axis_Vector[3], 0.04f, 1e-7f);
}

// The Laue-class strain lines, by strain model, for Str 1 and Str 4: the
// number of pairs and of fields in each (written from the layout table); a
// Lorentzian strain line follows, so a pair too many or too few shows.
TEST_F(Pcr_Profile, StrainTermsByLaueClass) {
    struct Case {
        int str, model;
        std::vector<int> fields;  // per pair, from slot 18 on
    } cases[] = {
        {1, -2, {5, 4}}, {1, 1, {5, 5, 5}}, {1, 2, {5, 4}}, {1, 3, {6}}, {1, 4, {4}}, {1, 5, {4}}, {1, 6, {4}},
        {1, 7, {4}}, {1, 8, {3}}, {1, 9, {3}}, {1, 10, {3}}, {1, 11, {3}}, {1, 12, {3}}, {1, 13, {5}},
        {1, 14, {5}}, {1, -1, {}}, {1, 15, {}}, {4, -2, {5, 4}}, {4, 1, {5, 5}}, {4, 3, {6}}, {4, 5, {4, 4}},
        {4, 7, {4, 4}}, {4, 8, {4, 4}}, {4, 12, {4, 4}}, {4, 14, {5}}, {-1, 3, {6}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.str) + " " + std::to_string(k.model));
        job->state.r.phase_params[0].clear();
        phase().Str = k.str;
        std::string text = "1.0 0 0 0 0 0 " + std::to_string(k.model) +
                           "\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" + cubic_cell +
                           "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
        // Str -1 reads the quadratic-form size pair first.
        if (k.str == -1) text += "5 6 7 8 9 10\n0 0 0 0 0 0\n";
        int slot = 18;
        std::vector<std::tuple<int, float, float>> want;
        for (int n : k.fields) {
            std::string values, codes;
            for (int i = 0; i < n; ++i, ++slot) {
                values += " " + std::to_string(slot) + ".5";
                codes += " " + std::to_string(10 * slot + 1);
                want.emplace_back(slot, slot + 0.5f, 10.0f * slot + 1);
            }
            text += values + "\n" + codes + "\n";
        }
        text += "0.33 331\nNEXT\n";
        ASSERT_EQ(read(text), 0) << message();
        expect(want);
        // The slot after the last one read stays empty (the first general
        // strain slot when nothing was read is 18 itself).
        if (slot <= 32) expect({{slot, 0.0f, 0.0f}});
        expect({{33, 0.33f, 331}});
        if (k.str == -1) expect({{51, 5, 0}, {56, 10, 0}});
        EXPECT_EQ(next_line(), "NEXT");
    }
}

// The size models and the isotropic strain extras.
TEST_F(Pcr_Profile, SizeModelsAndStrainExtras) {
    const std::string widths_then_cell = "0 0 0 0 0 0 0\n" + cubic_cell + "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    struct Case {
        int str, size, strain, npr;
        std::string lines;
        std::vector<std::tuple<int, float, float>> want;
        int zero_conditions;
    } cases[] = {
        // Three selective size conditions (the third with its coefficients
        // n1 n2 n3 all zero; the first two with h k l words of 1), then the
        // additional strain pair; no Lorentzian line for Npr 5.
        {0, -3, 9, 5,
         "1 0 0 1 0 0 2 0 0.51 511\n0 1 0 0 1 0 2 0 0.52 0\n1 1 1 0 0 0 2 1 0.53 531\n1 2 3 4 5\n211 0 0 0 251\n",
         {{51, 0.51f, 511}, {52, 0.52f, 0}, {53, 0.53f, 531}, {21, 1, 211}, {25, 5, 251}}, 1},
        // A platelet vector, then the axial strain vector, then Lorentzian.
        {0, 1, 7, 7, "0 0 1\n1 0 0\n0.33 331\n", {{33, 0.33f, 331}}, 0},
        // Spherical harmonics of model 15: six and three.
        {0, 15, 0, 7, "1 2 3 4 5 6\n511 0 0 0 0 561\n7 8 9\n571 0 591\n", {{51, 1, 511}, {56, 6, 561}, {57, 7, 571}, {59, 9, 591}}, 0},
        // Model 17: one pair; K00 replaces LorSiz.
        {0, 17, 0, 7, "1 2 3 4 5 6\n511 0 0 0 0 0\n", {{51, 1, 511}, {56, 6, 0}, {57, 0, 0}}, 0},
        // Str 2: the quadratic form only, then Lorentzian.
        {2, 0, 3, 7, "1 2 3 4 5 6\n511 0 0 0 0 0\n0.33 331\n", {{51, 1, 511}, {18, 0, 0}, {33, 0.33f, 331}}, 0},
        // Size model 30 with Str 0: the quadratic form alone.
        {0, 30, 0, 7, "1 2 3 4 5 6\n0 0 0 0 0 561\n", {{51, 1, 0}, {56, 6, 561}}, 0},
        // Str 3: the quadratic form and the twelve general strain terms.
        {3, 0, 0, 7, "1 2 3 4 5 6\n0 0 0 0 0 0\n21 22 23 24 25 26\n211 0 0 0 0 261\n27 28 29 30 31 32\n271 0 0 0 0 321\n",
         {{51, 1, 0}, {21, 21, 211}, {26, 26, 261}, {27, 27, 271}, {32, 32, 321}}, 0},
        // Size models -10 to -14 read nothing.
        {0, -12, 0, 7, "", {{51, 0, 0}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.str) + " " + std::to_string(k.size) + " " + std::to_string(k.strain));
        job->state.r.phase_params[0].clear();
        job->state.r.profile[0] = {};
        phase().Str = k.str;
        pp().Npr = k.npr;
        const std::string text = "1.0 0 0 0 0 0 " + std::to_string(k.strain) + "\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 " +
                                 std::to_string(k.size) + "\n" + widths_then_cell + k.lines + "NEXT\n";
        ASSERT_EQ(read(text), 0) << message();
        expect(k.want);
        EXPECT_EQ(job->state.r.profile[0].Zero_Condition_Count, k.zero_conditions);
        EXPECT_EQ(next_line(), "NEXT");
    }
}

// Extra named parameters and special reflections: phase 2 after phase 1's
// two special reflections, with three extra parameters of its own.
TEST_F(Pcr_Profile, ExtraParametersAndSpecialReflections) {
    job->state.r.run.Nph = 2;
    pp(1).Nsp_Ref = 2;
    pp(2).Contribution = 1;
    pp(2).Npr = 7;
    pp(2).Nsp_Ref = 3;
    phase(2).Jbt = 4;
    phase(2).Furth = 3;
    phase(2).Laue = 14;
    const std::int64_t memory = job->Allocated_Memory;
    std::string specials;
    for (int r = 1; r <= 3; ++r) specials += std::to_string(r) + " 0 0 0  1 11 2 21 3 31 4 41 5 51\n";
    const int st = read("1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n" + cubic_cell +
                            "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"
                            "! TLS parameters: \nT11       0.98  981\nT22       0.99  0\nL33       1.00  1001\n" +
                            specials,
                        2);
    ASSERT_EQ(st, 0) << message();
    EXPECT_EQ(phase(2).Last_Further_Slot, 100);
    EXPECT_EQ(job->state.r.Further_Label[1][0], "T11");
    EXPECT_EQ(job->state.r.Further_Label[1][2], "L33");
    // base = 100 + 5 * 2: reflection 1 at 111..115, 3 at 121..125.
    expect({{98, 0.98f, 981}, {100, 1.0f, 1001}, {111, 1, 11}, {115, 5, 51}, {121, 1, 11}, {125, 5, 51}, {110, 0, 0},
            {126, 0, 0}},
           2);
    EXPECT_EQ(qp(2).Special_Reflections.size(), 3u);
    EXPECT_EQ(qp(2).Special_Reflections[2], (std::array<int, 4>{3, 0, 0, 0}));
    EXPECT_EQ(job->state.r.special_reflections.Reflection_Extent, 200);
    EXPECT_EQ(job->Allocated_Memory - memory, 16 * 200 * 2 * 1);
}

// The chirality test against cctbx: a single vector with Minus_K_Flag "N"
// is refused exactly when k and -k are not equivalent in the lattice.
TEST_F(Pcr_Profile, MinusKAgainstCctbx) {
    std::ifstream in(std::string(KESTREL_ENGINE_TEST_DATA) + "/minus_k.txt");
    ASSERT_TRUE(in) << "minus_k.txt";
    job->state.r.pattern[0] = {};
    pp().Contribution = 0;  // only the vectors are read
    phase().Jbt = 1;
    phase().Nvk = 1;
    phase().Nvk_Sign_Marker = "N";
    std::string l;
    int rows = 0;
    while (std::getline(in, l)) {
        if (l.empty() || l[0] == '#') continue;
        std::istringstream s(l);
        std::string kx, ky, kz, bar, letter;
        int equivalent = -1;
        s >> kx >> ky >> kz >> bar >> letter >> bar >> equivalent;
        ASSERT_TRUE(s) << l;
        job->state.kept.structure[0].Group.Lattice_Letter = letter;
        const int st = read(kx + " " + ky + " " + kz + "\n0 0 0\n");
        EXPECT_EQ(st, equivalent ? 0 : -2) << l;
        EXPECT_EQ(job->state.r.profile[0].Chirality_Flag, equivalent == 0) << l;
        ++rows;
    }
    EXPECT_EQ(rows, 140);
}

// Propagation vectors and chiral fractions: k ~ -k reads no chirality line
// and sets Irf 0 to -1; with -k requested a "Chiral" line brings one line
// per pattern into slot 39; without it nothing is taken.
TEST_F(Pcr_Profile, VectorsAndChiralFractions) {
    job->state.kept.header.NPATT = 2;
    pp(1, 1).Contribution = 0;
    pp(1, 2).Contribution = 0;
    pp(1, 2).Irf = 2;
    phase().Jbt = 1;
    job->state.kept.structure[0].Group.Lattice_Letter = "P";
    phase().Nvk = 1;
    phase().Nvk_Sign_Marker = "N";
    ASSERT_EQ(read("0.5 0 0\n11 0 0\nNEXT\n"), 0) << message();
    EXPECT_EQ(job->state.r.vectors[0].Value[0], (std::array<float, 3>{0.5f, 0, 0}));
    EXPECT_EQ(job->state.r.vectors[0].Code[0], (std::array<float, 3>{11, 0, 0}));
    EXPECT_EQ(pp(1, 1).Irf, -1);
    EXPECT_EQ(pp(1, 2).Irf, 2);
    EXPECT_EQ(next_line(), "NEXT");

    phase().Nvk_Sign_Marker = "Y";
    ASSERT_EQ(read("0.333333 0.333333 0\n0 0 0\n! Chiral fraction + code\n0.25 391\n! Chiral fraction + code\n0.75 0\nNEXT\n"), 0)
        << message();
    EXPECT_TRUE(job->state.r.profile[0].Chirality_Flag);
    expect({{39, 0.25f, 391}}, 1, 1);
    expect({{39, 0.75f, 0}}, 1, 2);
    EXPECT_EQ(line(), 6);  // the "Chiral" line counted, so later lines keep their numbers
    EXPECT_EQ(next_line(), "NEXT");

    ASSERT_EQ(read("0.333333 0.333333 0\n0 0 0\nNEXT\n"), 0) << message();
    EXPECT_FALSE(job->state.r.profile[0].Chirality_Flag);
    EXPECT_EQ(line(), 2);
    EXPECT_EQ(next_line(), "NEXT");
    // At the end of the file: no chirality, no error.
    ASSERT_EQ(read("0.333333 0.333333 0\n0 0 0\n"), 0) << message();
    EXPECT_FALSE(job->state.r.profile[0].Chirality_Flag);
}

// The cell of a file of integrated intensities replaces the control file's
// when the six differences sum to more than 4; a cell of a hexagonal shape
// with a refined gamma moves the phase to Laue class 10.
TEST_F(Pcr_Profile, CellChecksAndHexagonalClass) {
    phase().Jbt = 3;
    pp().Hkl_File = "phase.hkl";
    dir.write("phase.hkl", "title\nCELL: 5.40 5.40 5.40 90 90 90\n");
    const std::string rest = "0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    const std::string head = "1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";
    ASSERT_EQ(read(head + "5.41 5.41 5.41 90 90 90\n" + rest), 0) << message();
    EXPECT_NEAR(v(6), 1.0f / (5.41f * 5.41f), 1e-7f);
    ASSERT_EQ(read(head + "3.0 3.0 3.0 90 90 90\n" + rest), 0) << message();
    EXPECT_NEAR(v(6), 1.0f / (5.40f * 5.40f), 1e-7f);
    // Without "CELL:" the cell stays.
    dir.write("phase.hkl", "title\nsomething else\n");
    ASSERT_EQ(read(head + "3.0 3.0 3.0 90 90 90\n" + rest), 0) << message();
    EXPECT_NEAR(v(6), 1.0f / 9.0f, 1e-7f);

    pp().Hkl_File.clear();
    phase().Jbt = 1;
    for (float gamma_code : {11.0f, 0.0f}) {
        phase().Laue = 2;
        job->state.kept.structure[0].Group.Table_Setting = "c1";
        ASSERT_EQ(read(head + "4 4 6 90 90 120\n0 0 0 0 0 " + std::to_string(gamma_code) + "\n" +
                       "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n"),
                  0)
            << message();
        EXPECT_EQ(phase().Laue, gamma_code > 0 ? 10 : 2);
        // Hexagonal axes: 2 G*12 = G*11 = 4 / (3 a^2).
        EXPECT_NEAR(v(6), 4.0f / 48.0f, 1e-7f);
        EXPECT_NEAR(v(11), 4.0f / 48.0f, 1e-7f);
    }
}

// The comment of the cell line is kept from the first pattern only.
TEST_F(Pcr_Profile, CellCommentFromTheFirstPattern) {
    job->state.kept.header.NPATT = 2;
    pp(1, 2).Contribution = 1;
    pp(1, 2).Npr = 7;
    std::string block;
    for (const char* comment : {"#first cell", "#second cell"})
        block += std::string("1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n") +
                 "5 5 5 90 90 90   " + comment + "\n0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    ASSERT_EQ(read(block), 0) << message();
    EXPECT_EQ(phase().Cell_Comment, "#first cell");
    EXPECT_NEAR(v(6, 1, 2), 0.04f, 1e-7f);
}

// Refusals: the status, the line the message names and the message text.
TEST_F(Pcr_Profile, Refusals) {
    const std::string scale = "1.0 0 0 0 0 0 0\n0 0 0 0 0 0\n";
    const std::string widths = "0.01 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n";
    const std::string asym = "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0 0\n";
    struct Case {
        const char* name;
        std::function<void(Pcr_Profile&)> setup;
        std::string text;
        int status, line;
        std::vector<std::string> lines;
    } cases[] = {
        {"zero widths without a resolution file", nullptr, scale + "0 0 0 0 0 0 0 0\n0 0 0 0 0 0 0\n", 100, 3,
         {" Zero half-width parameters for phase 1 and NO resolution-file provided! ",
          " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y .."}},
        {"six preferred-orientation axes", [](Pcr_Profile& t) { t.pattern().Nor = 2; },
         scale + widths + cubic_cell + asym + "6 0\n1 0 0 1 0 0 0\n", -2, 10,
         {"  Maximum 5 preferred orientation directions"}},
        {"eleven shift conditions", [](Pcr_Profile& t) { t.phase().Sol = 1; },
         scale + widths + cubic_cell + asym + "0 0 0 -11\n0 0 0\n", 100, 11, {" Too many shift conditions! "}},
        {"a letter in the cell codes", nullptr, scale + widths + "5 5 5 90 90 90\n1 x 0 0 0 0\n", 0, 6,
         {" => Please check your input file at line:      6 !"}},
        {"the end of the file inside the block", nullptr, scale + widths + "5 5 5 90 90 90\n", -1, 6, {}},
        {"a cell without volume", [](Pcr_Profile& t) { t.phase().Laue = 1; },
         scale + widths + "5 5 5 120 120 120\n0 0 0 0 0 0\n" + asym, 100, 8,
         {" The cell of phase  1 in pattern  1 spans no volume:    5.0000   5.0000   5.0000  120.000  120.000  120.000",
          " => Please check your input file at line:      5 !"}},
        {"an integrated-intensity file that cannot be opened",
         [](Pcr_Profile& t) {
             t.phase().Jbt = 3;
             t.pp().Hkl_File = "missing.hkl";
         },
         scale + widths + cubic_cell, 100, 6,
         {" => Error opening the file missing.hkl when checking cell parameters",
          " Phase:  1, pattern:  1. => Please check your input file at line:      6 !"}},
        {"k not equivalent to -k, a single vector",
         [](Pcr_Profile& t) {
             t.pp().Contribution = 0;
             t.phase().Jbt = 1;
             t.phase().Nvk = 1;
             t.phase().Nvk_Sign_Marker = "N";
             t.job->state.kept.structure[0].Group.Lattice_Letter = "P";
         },
         "0.25 0 0\n0 0 0\n", -2, 2,
         {"  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!"}},
        {"385 propagation vectors",
         [](Pcr_Profile& t) {
             t.pp().Contribution = 0;
             t.phase().Nvk = 385;
             t.phase().Nvk_Sign_Marker = "N";
         },
         "0 0 0\n", 100, 0,
         {" Too many propagation vectors in phase  1: 385, at most 384", " => Please check your input file at line:      0 !"}},
        {"193 propagation vectors doubled with -k",
         [](Pcr_Profile& t) {
             t.pp().Contribution = 0;
             t.phase().Nvk = 193;
             t.phase().Nvk_Sign_Marker = "Y";
         },
         "0 0 0\n", 100, 0,
         {" Too many propagation vectors in phase  1: 193 (doubled with -k: 386), at most 384",
          " => Please check your input file at line:      0 !"}},
        {"special reflections beyond the phase's slots", [](Pcr_Profile& t) { t.pp().Nsp_Ref = 341; },
         scale + widths + cubic_cell + asym + "1 0 0 0 0 0 0 0 0 0 0 0 0 0\n", 100, 9,
         {" Special reflections: 341 in phase  1, pattern  1 need parameters beyond the 1800 of a phase",
          " => Please check your input file at line:      9 !"}},
        // Counts at the end of the integer range are refused, not wrapped.
        {"the largest count of extra parameters",
         [](Pcr_Profile& t) {
             t.phase().Jbt = 4;
             t.phase().Furth = 2147483647;
         },
         scale + widths + cubic_cell + asym, 100, 9,
         {" Too many extra parameters: 2147483647, at most 1703. Phase:  1, pattern:  1",
          " => Please check your input file at line:      9 !"}},
        {"the largest count of special reflections", [](Pcr_Profile& t) { t.pp().Nsp_Ref = 2147483647; },
         scale + widths + cubic_cell + asym, 100, 9,
         {" Special reflections: 2147483647 in phase  1, pattern  1 need parameters beyond the 1800 of a phase",
          " => Please check your input file at line:      9 !"}},
        {"the largest count of propagation vectors doubled with -k",
         [](Pcr_Profile& t) {
             t.pp().Contribution = 0;
             t.phase().Nvk = 2147483647;
             t.phase().Nvk_Sign_Marker = "Y";
         },
         "0 0 0\n", 100, 0,
         {" Too many propagation vectors in phase  1: 2147483647 (doubled with -k: 4294967294), at most 384",
          " => Please check your input file at line:      0 !"}},
        {"the most negative shift model", [](Pcr_Profile& t) { t.phase().Sol = 1; },
         // -2147483648, the value without a negative, is refused on its own line.
         scale + widths + cubic_cell + asym + "0 0 0 -2147483648\n0 0 0\n", 100, 10,
         {" => The value -2147483648 on line 10 of the control file is beyond the range of its field (-2147483647 to "
          "2147483647)",
          " => Please check your input file at line:     10 !"}},
        {"extra parameters beyond the phase's slots",
         [](Pcr_Profile& t) {
             t.phase().Jbt = 4;
             t.phase().Furth = 1704;
         },
         scale + widths + cubic_cell + asym, 100, 9,
         {" Too many extra parameters: 1704, at most 1703. Phase:  1, pattern:  1",
          " => Please check your input file at line:      9 !"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        job = std::make_unique<Engine_Job>();
        SetUp();
        if (k.setup) k.setup(*this);
        const int st = read(k.text);
        if (k.status == 0) EXPECT_GT(st, 0);
        else EXPECT_EQ(st, k.status);
        EXPECT_EQ(line(), k.line);
        if (k.status == -1) {
            EXPECT_NE(message().find("End of file"), std::string::npos) << message();
            continue;
        }
        const auto& lr = core::line_reader_state();
        if (k.status == 0) {
            // The line reader's own lines end with the line it rejected.
            ASSERT_GT(lr.Message_Count, 0);
            EXPECT_EQ(std::string(core::trim_right(lr.Message_Lines[lr.Message_Count - 1])), k.lines.back());
            continue;
        }
        for (std::size_t i = 0; i < k.lines.size(); ++i)
            EXPECT_EQ(std::string(core::trim_right(lr.Message_Lines[i])), std::string(core::trim_right(k.lines[i]))) << "line " << i;
        if (k.status != 0) EXPECT_EQ(lr.Message_Count, static_cast<int>(k.lines.size()));
    }
}
