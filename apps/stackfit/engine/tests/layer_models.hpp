// SPDX-License-Identifier: GPL-3.0-or-later
// Builders of small layered models in code, as the driver fills the
// engine's state without an input file: cell, fundamental layers and
// transitions, and whole models (the ordered one-layer crystal, the ordered
// ABC stacking) with the set-up's flags for them. Used by the engine's
// tests and benchmarks. Depends on the engine only.
#pragma once

#include <numbers>
#include <string>
#include <vector>

#include "engine.hpp"
#include "stack_model.hpp"

namespace kestrel::stackfit::testing {

struct Test_Atom {
    std::string label = "C";
    double x = 0, y = 0, z = 0;
    double B = 0;
    double occupancy = 1;
};

// Cell with gamma in degrees; also sets the reciprocal constants.
inline void set_cell(double a, double b, double c, double gamma_degrees) {
    Stack_Model& m = stack_model();
    m.cell_a = a;
    m.cell_b = b;
    m.cell_c = c;
    m.cell_gamma = gamma_degrees * std::numbers::pi / 180.0;
    Set_Reciprocal_Constants();
}

// Fundamental layer m (1-based) with its atoms, as fractions of the cell.
inline void set_layer(int unique, const std::vector<Test_Atom>& atoms, bool centrosymmetric = false) {
    Stack_Model& m = stack_model();
    const int u = unique - 1;
    if (m.n_unique < unique) m.n_unique = unique;
    m.layer_atom_count[u] = static_cast<int>(atoms.size());
    m.layer_symmetry[u] = centrosymmetric ? 1 : 0;
    for (std::size_t a = 0; a < atoms.size(); ++a) {
        m.atom_xyz[u][a] = {atoms[a].x, atoms[a].y, atoms[a].z};
        m.atom_B[u][a] = atoms[a].B;
        m.atom_occupancy[u][a] = atoms[a].occupancy;
        m.atom_label[u][a] = atoms[a].label;
        m.atom_number[u][a] = static_cast<int>(a) + 1;
    }
}

// Transition from type i to type j (1-based): probability and stacking
// vector in fractions of a, b, c.
inline void set_transition(int i, int j, double alpha, double rx, double ry, double rz) {
    Stack_Model& m = stack_model();
    m.alpha_ij[j - 1][i - 1] = alpha;
    m.R_ij[j - 1][i - 1] = {rx, ry, rz};
}

// The ordered one-layer crystal: one layer type that always follows
// itself with R = (0, 0, 1), one atom of neutron length b at (x, y, 0) on
// the hexagonal cell 2.5, 2.5, 2.04, with the set-up's flags and the
// a-priori probability of that model, coordinates in phases. Neutrons,
// lambda 1.5.
inline void set_one_layer_crystal(double b = 1.0, double x = 0.0, double y = 0.0) {
    Stack_Model& m = stack_model();
    set_cell(2.5, 2.5, 2.04, 120);
    set_layer(1, {{"X", x, y, 0}});
    m.num_layer_types = 1;
    m.unique_of_layer[0] = 1;
    m.n_atom_types = 1;
    m.atom_type_of[0][0] = 1;
    m.type_found[0] = true;
    m.neutron_sf[0] = b;
    m.radiation_kind = Radiation_Neutron;
    m.lambda = 1.5;
    set_transition(1, 1, 1.0, 0, 0, 1.0);
    m.transition_on[0][0] = true;
    m.fw_zero[0][0] = true;
    m.no_fw = m.same_fw = true;
    m.existence_prob[0] = 1.0;
    m.recursive_stacking = m.infinite_stacking = true;
    Reset_Stack_Work();
    Coordinates_To_Phases();
}

// The sector of symmetry code 1: every rod of the whole circle.
inline void set_full_circle_sector() {
    Stack_Model& m = stack_model();
    m.symmetry_code = 1;
    m.wedge_angle1 = -m.pi, m.wedge_angle2 = m.pi, m.wedge_count = 1, m.edge_weight = 1;
    m.rotations_only = true;
}

// The ordered ABC stacking: three layer types of one atom of neutron length
// 1 at the layer origin, each followed by the next with probability 1 and
// the stacking vector (1/3, 2/3, 1) (A -> B -> C -> A), on the hexagonal
// cell 2.5, 2.5, 2.04; a-priori probabilities 1/3 each (the stationary
// vector of a cyclic permutation). Neutrons, lambda 1.5, coordinates in
// phases.
inline void set_abc_crystal() {
    Stack_Model& m = stack_model();
    set_cell(2.5, 2.5, 2.04, 120);
    set_layer(1, {{"X", 0, 0, 0}});
    m.num_layer_types = 3;
    m.unique_of_layer = {1, 1, 1};
    m.n_atom_types = 1;
    m.atom_type_of[0][0] = 1;
    m.type_found[0] = true;
    m.neutron_sf[0] = 1.0;
    m.radiation_kind = Radiation_Neutron;
    m.lambda = 1.5;
    for (int i = 1; i <= 3; ++i) set_transition(i, i % 3 + 1, 1.0, 1.0 / 3, 2.0 / 3, 1.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            m.transition_on[j][i] = m.alpha_ij[j][i] >= 1e-7;
            m.fw_zero[j][i] = true;
        }
    m.no_fw = m.same_fw = true;
    m.existence_prob = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    m.recursive_stacking = m.infinite_stacking = true;
    Reset_Stack_Work();
    Coordinates_To_Phases();
}

}  // namespace kestrel::stackfit::testing
