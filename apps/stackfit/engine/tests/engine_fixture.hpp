// SPDX-License-Identifier: GPL-3.0-or-later
// Test support of the stacking-fault engine: a fresh model per test with
// its console captured, and builders of small layered models in code (the
// driver's filling of the model, without an input file).
#pragma once

#include <gtest/gtest.h>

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

class Engine_Test : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Stack_Model();
        stack_model().console_capture = &console;
    }
    void TearDown() override { stack_model().console_capture = nullptr; }

    static Stack_Model& model() { return stack_model(); }

    // The console lines printed since the start of the test (or since the
    // last clear), joined by new lines.
    std::string console_text() const {
        std::string t;
        for (const auto& l : console) t += l + "\n";
        return t;
    }

    // Cell with gamma in degrees; also sets the reciprocal constants.
    static void set_cell(double a, double b, double c, double gamma_degrees) {
        Stack_Model& m = model();
        m.cell_a = a;
        m.cell_b = b;
        m.cell_c = c;
        m.cell_gamma = gamma_degrees * std::numbers::pi / 180.0;
        Set_Reciprocal_Constants();
    }

    // Fundamental layer m (1-based) with its atoms, as fractions of the cell.
    static void set_layer(int unique, const std::vector<Test_Atom>& atoms, bool centrosymmetric = false) {
        Stack_Model& m = model();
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
    static void set_transition(int i, int j, double alpha, double rx, double ry, double rz) {
        Stack_Model& m = model();
        m.alpha_ij[j - 1][i - 1] = alpha;
        m.R_ij[j - 1][i - 1] = {rx, ry, rz};
    }

    // The ordered one-layer crystal: one layer type that always follows
    // itself with R = (0, 0, 1), one atom of neutron length b at (x, y, 0) on
    // the hexagonal cell 2.5, 2.5, 2.04, with the set-up's flags and the
    // a-priori probability of that model, coordinates in phases. Neutrons,
    // lambda 1.5.
    static void set_one_layer_crystal(double b = 1.0, double x = 0.0, double y = 0.0) {
        Stack_Model& m = model();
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
    static void set_full_circle_sector() {
        Stack_Model& m = model();
        m.symmetry_code = 1;
        m.wedge_angle1 = -m.pi, m.wedge_angle2 = m.pi, m.wedge_count = 1, m.edge_weight = 1;
        m.rotations_only = true;
    }

    std::vector<std::string> console;
};

}  // namespace kestrel::stackfit::testing
