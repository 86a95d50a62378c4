// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement's pieces: refined values put into the model by name, the
// final update of the items, the weighted residuals with their agreement
// factors, the Chebyshev background, the aberration shift of the calculated
// pattern, and the cost function on a real model: what it recomputes for
// each kind of refined parameter and what it leaves untouched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "driver.hpp"
#include "engine.hpp"
#include "refinable.hpp"
#include "section_readers.hpp"
#include "spectrum_cost.hpp"
#include "stack_input.hpp"

namespace kestrel::stackfit {
namespace {

namespace fs = std::filesystem;

std::string padded(std::string s) {
    s.resize(Item_Name_Length, ' ');
    return s;
}

void set_items(const std::vector<std::string>& names, const std::vector<float>& values,
               const std::vector<int>& params, const std::vector<float>& mults) {
    Stack_Input& in = stack_input();
    in.n_items = static_cast<int>(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) {
        const float value = k < values.size() ? values[k] : 0.0f;
        const int param = k < params.size() ? params[k] : static_cast<int>(k) + 1;
        const float mult = k < mults.size() ? mults[k] : 1.0f;
        refinement_list().item_name[k] = padded(names[k]);
        in.item_value[k] = value;
        in.item_param[k] = param;
        in.item_mult[k] = mult;
        stack_model().item_mult[k] = mult;
        in.param_value[param - 1] = value;
    }
}

class Refinement_Parts : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
        refinement_list() = Refinement_List{};
    }
};

// Each name reaches its destination, positions as phases (x 2 pi) and gamma
// in radians; the transition i to j is element [j][i] of the engine's
// tables; FW_22 of 1 to 2 changes no other Fats-Waller element.
TEST_F(Refinement_Parts, ApplyParametersPutsEveryNameInItsPlace) {
    set_items({"Scale_Factor", "zero_shift", "sycos", "sysin", "U", "V", "W", "x", "Dg", "Dl", "cell_a",
               "cell_b", "cell_c", "cell_gamma", "diameter_a", "diameter_b", "num_layers", "ChebCoeff_03",
               "Bkg_Scale_02", "pos_x0101", "pos_z0302", "Biso0201", "Occ0101", "alpha0102", "tz0201",
               "FW_220102", "FW_310201"},
              {}, {}, {});
    const std::vector<float> v = {21.5f, 0.03f, -0.02f, 0.01f, 0.011f, -0.004f, 0.006f, 0.3f, 4000,
                                  3000,  2.5f,  2.51f, 2.03f, 120,     800,    900,    12.5f,  7.25f,
                                  0.4f,  0.25f, -0.125f, 0.7f, 0.85f,  0.15f,  0.97f,  0.002f, 0.003f};
    stack_input().n_items = static_cast<int>(v.size());
    Apply_Parameters(v);
    const Stack_Input& in = stack_input();
    const Stack_Model& m = stack_model();
    EXPECT_EQ(in.Scale_Factor, 21.5f);
    EXPECT_EQ(in.zero_shift, 0.03f);
    EXPECT_EQ(in.sycos, -0.02f);
    EXPECT_EQ(in.sysin, 0.01f);
    EXPECT_EQ(m.broad_u, static_cast<double>(0.011f));
    EXPECT_EQ(m.broad_v, static_cast<double>(-0.004f));
    EXPECT_EQ(m.broad_w, static_cast<double>(0.006f));
    EXPECT_EQ(m.broad_x, 0.3f);
    EXPECT_EQ(m.broad_Dg, 4000.0f);
    EXPECT_EQ(m.broad_Dl, 3000.0f);
    EXPECT_EQ(m.cell_a, static_cast<double>(2.5f));
    EXPECT_EQ(m.cell_b, static_cast<double>(2.51f));
    EXPECT_EQ(m.cell_c, static_cast<double>(2.03f));
    EXPECT_NEAR(m.cell_gamma, 2.0 * std::numbers::pi / 3.0, 1e-12);
    EXPECT_EQ(m.diameter_a, 800.0);
    EXPECT_EQ(m.diameter_b, 900.0);
    EXPECT_EQ(m.l_cnt, 12.5f);
    EXPECT_EQ(in.cheb_coeff[2], 7.25f);
    EXPECT_EQ(in.bgr_scale[1], 0.4f);
    EXPECT_NEAR(m.atom_xyz[0][0][0], 0.25 * 2 * std::numbers::pi, 1e-12);
    EXPECT_NEAR(m.atom_xyz[1][2][2], -0.125 * 2 * std::numbers::pi, 1e-12);
    EXPECT_EQ(m.atom_B[0][1], static_cast<double>(0.7f));
    EXPECT_EQ(m.atom_occupancy[0][0], static_cast<double>(0.85f));
    EXPECT_EQ(m.alpha_ij[1][0], static_cast<double>(0.15f));
    EXPECT_EQ(m.R_ij[0][1][2], static_cast<double>(0.97f));
    EXPECT_EQ(m.FW_22[1][0], static_cast<double>(0.002f));
    EXPECT_EQ(m.FW_31[0][1], static_cast<double>(0.003f));
    double others = 0;
    for (int j = 0; j < Max_Layer_Types; ++j)
        for (int i = 0; i < Max_Layer_Types; ++i) {
            others += std::abs(m.FW_11[j][i]) + std::abs(m.FW_33[j][i]) + std::abs(m.FW_12[j][i]) +
                      std::abs(m.FW_23[j][i]);
            if (!(j == 1 && i == 0)) others += std::abs(m.FW_22[j][i]);
        }
    EXPECT_EQ(others, 0.0);
}

// Two items on one parameter with multipliers +1 and -1 (alpha(1->1) and
// alpha(1->2) constrained to sum to 1): a final value 0.15 for a start 0.1
// moves the first to 0.15 and the second to 0.85; a second update moves
// nothing.
TEST_F(Refinement_Parts, FinalShiftsMoveConstrainedItemsTogether) {
    set_items({"alpha0101", "alpha0102"}, {0.1f, 0.9f}, {1, 1}, {1.0f, -1.0f});
    stack_input().param_value[0] = 0.1f;
    const float final_values[1] = {0.15f};
    Apply_Final_Shifts(final_values, stack_input());
    EXPECT_FLOAT_EQ(stack_input().item_value[0], 0.15f);
    EXPECT_FLOAT_EQ(stack_input().item_value[1], 0.85f);
    EXPECT_NEAR(stack_model().alpha_ij[0][0], 0.15, 1e-7);
    EXPECT_NEAR(stack_model().alpha_ij[1][0], 0.85, 1e-7);
    Apply_Final_Shifts(final_values, stack_input());
    EXPECT_FLOAT_EQ(stack_input().item_value[1], 0.85f);
}

// The kinds of refined names; Occ, FW_ and diameter ask for a new raw
// spectrum like the structural kinds, the scale and profile do not.
TEST_F(Refinement_Parts, RefineFlagsFollowTheKindsOfNames) {
    struct Case {
        const char* name;
        int trans, cell, alpha, layers, biso, any;
    };
    const Case cases[] = {
        {"alpha0102", 1, 0, 1, 0, 0, 1}, {"tz0101", 1, 0, 0, 0, 0, 1},     {"cell_c", 0, 1, 0, 0, 0, 1},
        {"num_layers", 0, 0, 0, 1, 0, 1}, {"Biso0101", 0, 0, 0, 0, 1, 1},  {"pos_z0101", 0, 0, 0, 0, 0, 1},
        {"Occ0101", 0, 0, 0, 0, 0, 1},   {"FW_110101", 0, 0, 0, 0, 0, 1}, {"diameter_a", 0, 0, 0, 0, 0, 1},
        {"Scale_Factor", 0, 0, 0, 0, 0, 0}, {"U", 0, 0, 0, 0, 0, 0},       {"zero_shift", 0, 0, 0, 0, 0, 0},
        {"ChebCoeff_01", 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run_settings().refine = Refine_Flags{};
        set_items({c.name}, {1.0f}, {1}, {1.0f});
        Set_Refine_Flags();
        const Refine_Flags& f = run_settings().refine;
        EXPECT_EQ(f.refine_trans, c.trans);
        EXPECT_EQ(f.refine_cell, c.cell);
        EXPECT_EQ(f.refine_alpha, c.alpha);
        EXPECT_EQ(f.refine_layers, c.layers);
        EXPECT_EQ(f.refine_biso, c.biso);
        EXPECT_EQ(f.refine_any, c.any);
    }
}

// Four points, scale 9, calculated 1..4, no background: ycalc 9, 18, 27,
// 36. The second point has variance 0 and the fourth lies in an excluded
// region: fvec = (1/sqrt 10, 0, 3/sqrt 30, 0), Sw = 0.1 + 0.3 = 0.4,
// chi2 = 0.4 / (4 - 1), R = 100 (1 + 3) / (10 + 30) = 10.
TEST_F(Refinement_Parts, ResidualsWeightExcludeAndCount) {
    instrument::Diffraction_Pattern& p = run_settings().pattern;
    p.npts = 4;
    p.x = {10, 20, 30, 40};
    p.y = {10, 20, 30, 40};
    p.sigma = {10, 0, 30, 40};
    p.background.assign(4, 0.0f);
    run_settings().experimental.excluded_regions = {{35.0f, 45.0f}};
    stack_input().Scale_Factor = 9;
    Reset_Spectrum_Cost(1);
    spectrum_cost_state().calculated = {1, 2, 3, 4};
    std::vector<float> fvec(4, 99.0f);
    float chi2 = 0, R = 0;
    EXPECT_EQ(Spectrum_Residuals(p, fvec, chi2, R), 3);
    EXPECT_FLOAT_EQ(fvec[0], 1.0f / std::sqrt(10.0f));
    EXPECT_EQ(fvec[1], 0.0f);
    EXPECT_FLOAT_EQ(fvec[2], 3.0f / std::sqrt(30.0f));
    EXPECT_EQ(fvec[3], 0.0f);
    EXPECT_NEAR(chi2, 0.4 / 3.0, 1e-6);
    EXPECT_NEAR(R, 10.0, 1e-5);
    EXPECT_EQ(spectrum_cost_state().zero_weight_points, 1);
    EXPECT_FLOAT_EQ(p.y_calc[3], 36.0f);
}

// An observed streak: ycalc = (ln S + 20) x scale; S = 0 gives no finite
// value and the point no weight instead of an infinite residual.
TEST_F(Refinement_Parts, StreakOfZeroIntensityHasNoWeight) {
    instrument::Diffraction_Pattern& p = run_settings().pattern;
    p.npts = 2;
    p.x = {0, 1};
    p.y = {20, 20};
    p.sigma = {1, 1};
    p.background.assign(2, 0.0f);
    run_settings().experimental.exp_streak = true;
    stack_input().Scale_Factor = 1;
    Reset_Spectrum_Cost(1);
    spectrum_cost_state().calculated = {std::exp(1.0f), 0.0f};
    std::vector<float> fvec(2, 0.0f);
    float chi2 = 0, R = 0;
    Spectrum_Residuals(p, fvec, chi2, R);
    EXPECT_NEAR(fvec[0], -1.0, 1e-5);  // 20 - (1 + 20)
    EXPECT_EQ(fvec[1], 0.0f);
    EXPECT_TRUE(std::isfinite(chi2));
    EXPECT_EQ(spectrum_cost_state().zero_weight_points, 1);
}

// x1 = 10, xm = 20, mid = 15, t = 2 (x - 15) / (20 - x) clamped to [-1, 1]:
// x = 10, 12, 14, 16, 18, 20 give t = -1, -0.75, -1/3, 0.5, 1, 1. With
// c = (50, 4) the background is 50 + 4 cos(2 arccos t) = 50 + 4 (2 t^2 - 1);
// with one coefficient it is that coefficient everywhere.
TEST_F(Refinement_Parts, ChebyshevBackgroundOfOneAndTwoTerms) {
    instrument::Diffraction_Pattern& p = run_settings().pattern;
    p.npts = 6;
    p.x = {10, 12, 14, 16, 18, 20};
    stack_input().cheb_coeff[0] = 50;
    stack_input().cheb_coeff[1] = 4;
    std::vector<float> b;
    stack_input().n_cheb = 1;
    Chebyshev_Background(b);
    for (float v : b) EXPECT_FLOAT_EQ(v, 50.0f);
    stack_input().n_cheb = 2;
    Chebyshev_Background(b);
    const double expected[6] = {54, 50.5, 50 - 28.0 / 9.0, 48, 54, 54};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(b[i], expected[i], 2e-5) << "x = " << p.x[i];
}

// The calculated pattern Y = 100 + 50 exp(-((X - 15)/1.2)^2) on X = 10,
// 10.5, ..., 20 moved by zero 0.05, sycos 0.02, sysin -0.03 and read at the
// observed abscissas through a natural cubic spline. Reference (scipy):
//   X = 10 + 0.5 k; cs = CubicSpline(X, Y, bc_type="natural")
//   t' = t - 0.05 - 0.02 cos(radians(t / 2)) + 0.03 sin(radians(t)); cs(t')
TEST_F(Refinement_Parts, AberrationShiftEqualsNaturalSpline) {
    Stack_Model& m = stack_model();
    m.th2_min = 10 * m.deg_to_rad;
    m.d_theta = 0.25 * m.deg_to_rad;
    m.spectrum_points = 21;
    m.broadening_kind = 0;
    for (int k = 0; k < 21; ++k) {
        const double X = 10 + 0.5 * k;
        m.spectrum[k] = 100 + 50 * std::exp(-std::pow((X - 15) / 1.2, 2));
    }
    instrument::Diffraction_Pattern& p = run_settings().pattern;
    p.npts = 5;
    p.x = {11.0f, 12.3f, 15.0f, 17.77f, 19.5f};
    stack_input().zero_shift = 0.05f;
    stack_input().sycos = 0.02f;
    stack_input().sysin = -0.03f;
    Shift_Pattern_Aberrations();
    const double scipy[5] = {100.00053841, 100.24460249, 149.85711269, 100.30186966, 100.00005332};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(spectrum_cost_state().calculated[i], scipy[i], 2e-4 * scipy[i]);
}

// Without aberrations the observed points must be the calculated ones.
TEST_F(Refinement_Parts, GridsMustAgreeWithoutAberrations) {
    Stack_Model& m = stack_model();
    m.th2_min = 10 * m.deg_to_rad;
    m.d_theta = 0.01 * m.deg_to_rad;
    m.spectrum_points = 3;
    instrument::Diffraction_Pattern& p = run_settings().pattern;
    p.npts = 3;
    p.x = {10.0f, 10.02f, 10.04f};
    EXPECT_EQ(Calculated_Grid_Mismatch(), "");
    p.x = {10.5f, 10.52f, 10.54f};
    EXPECT_NE(Calculated_Grid_Mismatch().find("observed point 1 lies at 2theta"), std::string::npos);
    p.npts = 4;
    p.x.push_back(10.06f);
    EXPECT_NE(Calculated_Grid_Mismatch().find("the calculated pattern has 3 points"), std::string::npos);
    input_reader().use_aberrations = true;
    EXPECT_EQ(Calculated_Grid_Mismatch(), "");
}

// ---- The cost function on the bundled example (a short range) -----------------------

const fs::path Example = fs::path(STACKFIT_SOURCE_DIR) / "examples" / "stackfit" / "cobalt_faults.skf";
const fs::path Data_File = fs::path(STACKFIT_SOURCE_DIR) / "apps" / "stackfit" / "engine" / "data" / "data.sfc";

class Cost_On_Example : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("stackfit_cost_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        load({});
    }
    // The example with some of its text replaced, set up as the program
    // does, its own broadened pattern (x 20, + 50) the observed one.
    void load(const std::vector<std::pair<std::string, std::string>>& edits) {
        Reset_Stack_Model();
        Reset_Input_State();
        refinement_list() = Refinement_List{};
        stack_model().console_capture = &console;
        std::ifstream in(Example);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text = std::regex_replace(text, std::regex("POWDER 5 90 0.02"), "POWDER 40 48 0.05");
        for (const auto& [from, to] : edits) {
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        const fs::path model = dir / "model.skf";
        std::ofstream(model) << text;
        bool ok = true;
        Read_Input_File(model.string(), ok);
        ASSERT_TRUE(ok) << input_reader().read_error_message;
        Model_To_Engine(stack_input());
        Stack_Model& m = stack_model();
        m.scattering_file_name = Data_File.string();
        ASSERT_TRUE(Read_Scattering_Factors());
        ASSERT_TRUE(Set_Up_Engine());
        Coordinates_To_Phases();
        GOSPEC("", "", ok);
        ASSERT_TRUE(ok);
        instrument::Diffraction_Pattern& p = run_settings().pattern;
        p = instrument::Diffraction_Pattern{};
        p.npts = m.spectrum_points;
        for (int i = 0; i < p.npts; ++i) {
            p.x.push_back(static_cast<float>(40 + 0.05 * i));
            const float y = 20.0f * static_cast<float>(m.broadened_spectrum[i]) + 50.0f;
            p.y.push_back(y);
            p.sigma.push_back(y);
        }
        p.background.assign(p.npts, 50.0f);
        stack_input().Scale_Factor = 20;
        fresh = std::vector<float>(m.broadened_spectrum.begin(), m.broadened_spectrum.begin() + p.npts);
    }
    void TearDown() override {
        stack_model().console_capture = nullptr;
        fs::remove_all(dir);
    }
    std::vector<float> evaluate(std::vector<float> x, int iflag, std::vector<float> fvec = {}) {
        const int m = run_settings().pattern.npts;
        if (fvec.empty()) fvec.assign(m, 0.0f);
        Spectrum_Cost(m, static_cast<int>(x.size()), x, fvec, iflag);
        return fvec;
    }
    std::vector<float> calculated() const { return spectrum_cost_state().calculated; }
    fs::path dir;
    std::vector<std::string> console;
    std::vector<float> fresh;  // the pattern of the model as read
};

// A value refined to v gives the pattern of the model read with v: for the
// cell edges (both on one parameter), Biso, the probabilities (four items,
// the rows kept summing to 1 by opposite multipliers) and the layer
// spacing of the stacking vectors.
TEST_F(Cost_On_Example, RefinedValueGivesThePatternOfTheModelReadWithIt) {
    struct Case {
        std::vector<std::string> names;
        std::vector<float> mults;
        float start, moved;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::pair<std::string, std::string>> base = {};
    };
    const std::pair<std::string, std::string> finite_width = {"LWIDTH INFINITE", "LWIDTH 300 300\n0 0"};
    const std::pair<std::string, std::string> finite_crystal = {"RECURSIVE\nINFINITE", "RECURSIVE\n60\n0"};
    const std::pair<std::string, std::string> second_atom = {"0 0 0 0.4 1.0\n0 0 0 0 0\n",
                                                             "0 0 0 0.4 1.0\n0 0 0 0 0\nATOM O 2 1/3 2/3 0.5 0.5 0.5\n0 0 0 0 0\n"};
    std::vector<std::pair<std::string, std::string>> fats_waller;
    for (const char* lt : {"LT 0.1 1/3 2/3 1\n", "LT 0.9 2/3 1/3 1\n", "LT 0.9 1/3 2/3 1\n", "LT 0.1 2/3 1/3 1\n"})
        fats_waller.push_back({std::string(lt) + "0 0 0 0\n",
                               std::string(lt) + "0 0 0 0\nFW 0.02 0 0 0 0 0\n0 0 0 0 0 0\n"});
    auto with = [](std::vector<std::pair<std::string, std::string>> a,
                   const std::vector<std::pair<std::string, std::string>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::pair<std::string, std::string> cell = {"CELL 2.507 2.507", "CELL 2.515 2.515"};
    const Case cases[] = {
        {{"cell_a", "cell_b"}, {1, 1}, 2.507f, 2.515f, {{"CELL 2.507 2.507", "CELL 2.515 2.515"}}},
        {{"cell_a", "cell_b"}, {1, 1}, 2.507f, 2.515f, {{"CELL 2.507 2.507", "CELL 2.515 2.515"}, finite_width},
         {finite_width}},
        {{"cell_a", "cell_b"}, {1, 1}, 2.507f, 2.515f, {{"CELL 2.507 2.507", "CELL 2.515 2.515"}, finite_crystal},
         {finite_crystal}},
        {{"cell_a", "cell_b"}, {1, 1}, 2.507f, 2.515f, with({cell}, fats_waller), fats_waller},
        {{"cell_a", "cell_b"}, {1, 1}, 2.507f, 2.515f, {cell, second_atom}, {second_atom}},
        {{"Biso0101"}, {1}, 0.4f, 0.9f, {{"0 0 0 0.4 1.0", "0 0 0 0.9 1.0"}}},
        {{"alpha0101", "alpha0102", "alpha0201", "alpha0202"}, {1, -1, -1, 1}, 0.1f, 0.2f,
         {{"LT 0.1 1/3 2/3 1", "LT 0.2 1/3 2/3 1"}, {"LT 0.9 2/3 1/3 1", "LT 0.8 2/3 1/3 1"},
          {"LT 0.9 1/3 2/3 1", "LT 0.8 1/3 2/3 1"}, {"LT 0.1 2/3 1/3 1", "LT 0.2 2/3 1/3 1"}}},
        {{"tz0101", "tz0102", "tz0201", "tz0202"}, {1, 1, 1, 1}, 1.0f, 1.01f,
         {{"LT 0.1 1/3 2/3 1\n", "LT 0.1 1/3 2/3 1.01\n"}, {"LT 0.9 2/3 1/3 1\n", "LT 0.9 2/3 1/3 1.01\n"},
          {"LT 0.9 1/3 2/3 1\n", "LT 0.9 1/3 2/3 1.01\n"}, {"LT 0.1 2/3 1/3 1\n", "LT 0.1 2/3 1/3 1.01\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        load(c.edits);
        const std::vector<float> expected = fresh;
        load(c.base);
        std::vector<float> values(c.names.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            values[k] = c.mults[k] > 0 ? c.start : 1.0f - c.start;
        set_items(c.names, values, std::vector<int>(c.names.size(), 1), c.mults);
        Set_Refine_Flags();
        Reset_Spectrum_Cost(1);
        evaluate({c.start}, 1);
        evaluate({c.moved}, 1);
        const std::vector<float> refined = calculated();
        ASSERT_EQ(refined.size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < refined.size(); ++i)
            worst = std::max(worst, std::abs(static_cast<double>(refined[i]) - expected[i]) /
                                        (std::abs(static_cast<double>(expected[i])) + 1e-3));
        EXPECT_LT(worst, 1e-4);
    }
}

// Only the scale refined: the first evaluation prints the table and the
// iteration 0, the fit is exact; afterwards the raw spectrum is reused, so
// a Biso changed behind the cost function's back does not show.
TEST_F(Cost_On_Example, ScaleOnlyReusesTheRawSpectrum) {
    set_items({"Scale_Factor"}, {20.0f}, {1}, {1.0f});
    Set_Refine_Flags();
    Reset_Spectrum_Cost(1);
    evaluate({20.0f}, 1);
    EXPECT_LT(spectrum_cost_state().chi2, 1e-8);
    EXPECT_EQ(spectrum_cost_state().iteration_count, 0);
    bool table = false;
    for (const auto& l : console) table = table || l.rfind(" => Iteration    0   R-Factor = ", 0) == 0;
    EXPECT_TRUE(table);
    const std::vector<float> before = calculated();
    stack_model().atom_B[0][0] = 3.0;
    evaluate({22.0f}, 1);
    EXPECT_EQ(calculated(), before);
    EXPECT_EQ(stack_input().Scale_Factor, 22.0f);
    EXPECT_EQ(spectrum_cost_state().call_count, 2);
}

// Occupancy alone refined: the raw spectrum is recomputed. One kind of atom
// in every layer, so every amplitude scales by the occupancy and the
// pattern by its square: 0.8^2 = 0.64.
TEST_F(Cost_On_Example, OccupancyAloneRecomputesTheSpectrum) {
    set_items({"Occ0101"}, {1.0f}, {1}, {1.0f});
    Set_Refine_Flags();
    Reset_Spectrum_Cost(1);
    evaluate({1.0f}, 1);
    const std::vector<float> full = calculated();
    evaluate({0.8f}, 1);
    const std::vector<float> reduced = calculated();
    ASSERT_EQ(full.size(), reduced.size());
    for (std::size_t i = 0; i < full.size(); i += 10)
        EXPECT_NEAR(reduced[i], 0.64f * full[i], 1e-4f * full[i] + 1e-6f) << i;
}

// A derivative evaluation clears the residuals of excluded points (they
// keep no stale value), and leaves the previous point, the parameter values,
// the counts and the items alone.
TEST_F(Cost_On_Example, DerivativeEvaluationClearsExcludedPointsOnly) {
    set_items({"Scale_Factor"}, {20.0f}, {1}, {1.0f});
    Set_Refine_Flags();
    Reset_Spectrum_Cost(1);
    run_settings().experimental.excluded_regions = {{41.0f, 42.0f}};
    evaluate({20.0f}, 1);
    const int m = run_settings().pattern.npts;
    const std::vector<float> fvec = evaluate({21.0f}, 2, std::vector<float>(m, 99.0f));
    for (int i = 0; i < m; ++i) {
        const float x = run_settings().pattern.x[i];
        if (x >= 41.0f && x <= 42.0f) EXPECT_EQ(fvec[i], 0.0f) << x;
        else EXPECT_NE(fvec[i], 99.0f) << x;
    }
    EXPECT_EQ(spectrum_cost_state().call_count, 1);
    EXPECT_EQ(spectrum_cost_state().previous[0], 20.0f);
    EXPECT_EQ(stack_input().param_value[0], 20.0f);
    EXPECT_EQ(stack_input().item_value[0], 20.0f);
}

}  // namespace
}  // namespace kestrel::stackfit
