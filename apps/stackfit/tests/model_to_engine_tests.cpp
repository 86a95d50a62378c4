// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer of the input record to the engine: every field reaches its
// destination, single-precision values widened exactly, nothing beyond the
// copied ranges touched.
#include <gtest/gtest.h>

#include "driver.hpp"
#include "engine.hpp"

namespace kestrel::stackfit {
namespace {

class Model_To_Engine_Tests : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Stack_Model();
        Reset_Input_State();
    }
};

// Three layer types of one atom each: all nine transitions, with their six
// stacking-uncertainty components, reach the engine; values are the
// record's floats widened (0.1f stays 0.1f, not 0.1).
TEST_F(Model_To_Engine_Tests, ThreeTypesCarryEveryTransitionAndAtom) {
    Stack_Input& in = stack_input();
    in.n_types = 3;
    in.n_actual = 3;
    in.max_atoms = 1;
    in.lambda1 = 1.5406f;
    in.cell_gamma = 2.0943952f;
    in.layer_cnt = 10.6f;
    in.laue_index = -1;
    in.laue_symbol = "UNKNOWN";
    in.laue_symbol.resize(Input_Line_Length, ' ');
    in.title = "three types";
    for (int t = 0; t < 3; ++t) {
        in.layer_actual[t] = t + 1;
        in.atom_count[t] = 1;
        in.atom_name[t][0] = "C" + std::to_string(t + 1) + "  ";
        in.atom_pos[t][0] = {0.1f * t, 0.2f, 0.3f};
        in.atom_biso[t][0] = 0.5f;
        in.atom_occ[t][0] = 1.0f;
        in.layer_high_z[t] = 0.3f;
        in.layer_low_z[t] = -0.3f;
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            in.trans_alpha[j][i] = 1.0f / 3;
            in.trans_vector[j][i] = {0.1f * i, 0.1f * j, 1.0f};
            for (int c = 0; c < 6; ++c) in.trans_fw[c][j][i] = 0.01f * (c + 1) + 0.1f * i + 0.2f * j;
        }
    EXPECT_FALSE(Model_To_Engine(in));
    const Stack_Model& m = stack_model();
    EXPECT_EQ(m.num_layer_types, 3);
    EXPECT_EQ(m.n_unique, 3);
    EXPECT_EQ(m.lambda, static_cast<double>(1.5406f));
    EXPECT_EQ(m.cell_gamma, static_cast<double>(2.0943952f));  // no second conversion
    EXPECT_EQ(m.l_cnt, 10.6f);
    EXPECT_EQ(m.symmetry_code, -1);
    EXPECT_EQ(m.point_group_name, "UNKNOWN     ");
    EXPECT_EQ(m.title, "three types");
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(m.alpha_ij[j][i], static_cast<double>(1.0f / 3));
            EXPECT_EQ(m.R_ij[j][i][0], static_cast<double>(0.1f * i));
            const double want[6] = {m.FW_11[j][i], m.FW_22[j][i], m.FW_33[j][i],
                                    m.FW_12[j][i], m.FW_23[j][i], m.FW_31[j][i]};
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ(want[c], static_cast<double>(in.trans_fw[c][j][i])) << i << j << c;
        }
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(m.unique_of_layer[t], t + 1);
        EXPECT_EQ(m.layer_atom_count[t], 1);
        EXPECT_EQ(m.atom_label[t][0], in.atom_name[t][0]);
        EXPECT_EQ(m.atom_xyz[t][0][0], static_cast<double>(0.1f * t));
        EXPECT_EQ(m.atom_B[t][0], 0.5);
        EXPECT_EQ(m.layer_top_z[t], static_cast<double>(0.3f));
    }
}

// No layer types: only the scalars, the 20 layer symmetry codes and the 5000
// sequence entries are copied; a transition table entry is left alone.
TEST_F(Model_To_Engine_Tests, NoLayerTypesCopiesScalarsAndFixedTables) {
    Stack_Input& in = stack_input();
    in.layer_symmetry[19] = 1;
    in.layer_sequence[4999] = 2;
    in.trans_alpha[0][0] = 0.5f;
    in.seq_random = true;
    stack_model().alpha_ij[0][0] = 0.25;
    EXPECT_TRUE(Model_To_Engine(in));
    EXPECT_EQ(stack_model().layer_symmetry[19], 1);
    EXPECT_EQ(stack_model().layer_sequence[4999], 2);
    EXPECT_EQ(stack_model().alpha_ij[0][0], 0.25);
    EXPECT_TRUE(stack_model().seq_random);
}

}  // namespace
}  // namespace kestrel::stackfit
