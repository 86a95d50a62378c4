// SPDX-License-Identifier: GPL-3.0-or-later
// The transfer of the stacking model from the input record (single
// precision, as the file states it) to the engine (double precision where it
// computes). Entries beyond the copied ranges keep what they held.
#include <algorithm>

#include "driver.hpp"
#include "engine.hpp"

namespace kestrel::stackfit {

// Runs through the record once, widening its single-precision numbers by plain assignment and
// converting no units. Loops over layer types and atoms use clamped counts, so an oversized count
// in the record cannot index past the engine's tables.
bool Model_To_Engine(const Stack_Input& in) {
    Stack_Model& m = stack_model();
    const int n = std::clamp(in.n_types, 0, Max_Layer_Types);
    // One atom limit serves every layer, so rows beyond a layer's own atoms are copied as well;
    // layer_atom_count, set below, tells how many of them count.
    const int atoms = std::clamp(in.max_atoms, 0, Max_Layer_Atoms);
    m.lambda = in.lambda1;
    m.lambda2 = in.lambda2;
    m.ratio = in.ratio;
    m.cell_a = in.cell_a;
    m.cell_b = in.cell_b;
    m.cell_c = in.cell_c;
    // Copied as it stands, so the record must already hold radians: Write_New_Input multiplies the
    // engine's value by rad_to_deg to get degrees.
    m.cell_gamma = in.cell_gamma;
    m.radiation_kind = in.rad_type;
    m.broadening_kind = in.broad_type;
    m.point_group_name = in.laue_symbol.substr(0, 12);
    // Padded with blanks to a fixed width of 12: a symbol of three characters gets nine blanks
    // after it.
    m.point_group_name.resize(12, ' ');
    for (int t = 0; t < Max_Unique_Layers; ++t) m.layer_symmetry[t] = in.layer_symmetry[t];
    for (int t = 0; t < n; ++t)
        for (int a = 0; a < atoms; ++a) {
            m.atom_label[t][a] = in.atom_name[t][a];
            m.atom_number[t][a] = in.atom_number[t][a];
            m.atom_xyz[t][a] = {in.atom_pos[t][a][0], in.atom_pos[t][a][1], in.atom_pos[t][a][2]};
        }
    m.recursive_stacking = in.recursive;
    m.explicit_stacking = in.explicit_;
    m.finite_lateral = in.finite_width;
    m.infinite_stacking = in.inf_thick;
    // The first index is the layer the transition leads to, the second the one it starts from:
    // layer 1 to layer 2 stands at [1][0]. Both tables keep this order, and so do the FW tables
    // below.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            m.alpha_ij[j][i] = in.trans_alpha[j][i];
            const auto& r = in.trans_vector[j][i];
            m.R_ij[j][i] = {r[0], r[1], r[2]};
        }
    m.broad_gamma = in.profile_extra;
    m.broad_x = in.x;
    m.broad_Dg = in.Dg;
    m.trim_near_origin = in.trim;
    m.diameter_a = in.diameter_a;
    m.diameter_b = in.diameter_b;
    m.broad_u = in.U;
    m.broad_v = in.V;
    m.broad_w = in.W;
    m.broad_Dl = in.Dl;
    m.n_unique = in.n_actual;
    m.l_cnt = in.layer_cnt;
    m.layer_sequence = in.layer_sequence;
    for (int t = 0; t < n; ++t) m.unique_of_layer[t] = in.layer_actual[t];
    m.symmetry_code = in.laue_index;
    // The order of this list must match the first index of trans_fw. It differs from the file's FW
    // line, where 31 comes before 23: here c = 4 is FW_23 and c = 5 is FW_31.
    Transition_Table<double>* fw[6] = {&m.FW_11, &m.FW_22, &m.FW_33, &m.FW_12, &m.FW_23, &m.FW_31};
    for (int c = 0; c < 6; ++c)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) (*fw[c])[j][i] = in.trans_fw[c][j][i];
    for (int t = 0; t < n; ++t) {
        m.layer_atom_count[t] = in.atom_count[t];
        m.layer_top_z[t] = in.layer_high_z[t];
        m.layer_bottom_z[t] = in.layer_low_z[t];
    }
    for (int t = 0; t < n; ++t)
        for (int a = 0; a < atoms; ++a) {
            m.atom_B[t][a] = in.atom_biso[t][a];
            m.atom_occupancy[t][a] = in.atom_occ[t][a];
        }
    // A fraction, not a percentage: 0.01 here is written back to the file as 1.
    m.tolerance = in.sym_tolerance;
    // The items have a limit of their own, unrelated to the layer and atom counts above.
    const int items = std::clamp(in.n_items, 0, Input_Refinable_Items);
    for (int k = 0; k < items; ++k) m.item_mult[k] = in.item_mult[k];
    m.num_layer_types = in.n_types;
    m.title = in.title;
    m.layer_is_new = in.layer_is_new;
    m.layer_equal_to = in.layer_equal_to;
    m.seq_random = in.seq_random;
    m.seq_semirandom = in.seq_semirandom;
    m.seq_specific = in.seq_specific;
    m.seq_rule = in.seq_rule;
    return in.seq_random;
}

}  // namespace kestrel::stackfit
