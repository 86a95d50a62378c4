// SPDX-License-Identifier: GPL-3.0-or-later
// Layered models written out in full by the reference scripts (model, cell,
// layers and atoms, transitions, sequence, then the script's values), read
// back and put into the engine's state as the driver would fill it, with
// the derived flags the intensity needs. Neutron lengths are per atom: each
// distinct length becomes an atom type.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "stack_model.hpp"

namespace kestrel::stackfit::testing {

// Carries a reference model from text lines into the global stack model. read_model_table turns
// each line into one of these records, and load_table_model copies a finished Table_Model into the
// state and then calls derive_intensity_flags. Layer, atom-type and transition numbers stay
// 1-based in the records, as in the text, and drop to 0-based indices only during loading. Since
// the target is one shared state, loading a second model without Reset_Stack_Model keeps whatever
// the first one set and the second one does not mention.
struct Table_Atom { double x, y, z, B, occ, b; };
struct Table_Layer { bool centro = false; std::vector<Table_Atom> atoms; };
// C holds the tensor components in the order 11, 22, 33, 12, 23, 31. load_table_model relies on
// that order when it spreads them over the FW tables.
struct Table_Transition { int i, j; double alpha; double R[3]; double C[6]; };
struct Table_Value { std::string kind; int h, k; double l; std::vector<double> values; };
struct Table_Model {
    std::string name;
    int types = 0;
    bool infinite = true;
    double l_cnt = 0;
    double scale = 0.999;
    double cell[4] = {};
    std::vector<int> unique_of;
    std::vector<Table_Layer> layers;
    std::vector<Table_Transition> transitions;
    std::vector<int> sequence;
    std::vector<Table_Value> values;
};

// Dispatches on the first word of each line and appends to the model opened last, so a model line
// must come before its contents and a layer line before its atoms. A path that cannot be opened
// yields an empty vector rather than an error, which is why a caller should check the size.
inline std::vector<Table_Model> read_model_table(const std::string& path) {
    std::ifstream in(path);
    std::vector<Table_Model> models;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "model") {
            models.emplace_back();
            Table_Model& m = models.back();
            std::string key;
            int infinite = 1;
            // The label words between the numbers are read into key and dropped, so the order of
            // the fields matters and the spelling of the labels does not.
            s >> m.name >> key >> m.types >> key >> infinite >> key >> m.l_cnt >> key >> m.scale;
            m.infinite = infinite != 0;
            continue;
        }
        if (models.empty()) continue;
        Table_Model& m = models.back();
        if (word == "cell") {
            s >> m.cell[0] >> m.cell[1] >> m.cell[2] >> m.cell[3];
        } else if (word == "unique_of") {
            int u;
            while (s >> u) m.unique_of.push_back(u);
        } else if (word == "layer") {
            int u, centro, count;
            std::string key;
            s >> u >> key >> centro >> key >> count;
            // The atom count is read but not used: the layer starts empty and grows by one with
            // each atom line that follows.
            m.layers.push_back({centro != 0, {}});
        } else if (word == "atom") {
            Table_Atom a{};
            s >> a.x >> a.y >> a.z >> a.B >> a.occ >> a.b;
            m.layers.back().atoms.push_back(a);
        } else if (word == "transition") {
            Table_Transition t{};
            s >> t.i >> t.j >> t.alpha;
            for (double& r : t.R) s >> r;
            for (double& c : t.C) s >> c;
            m.transitions.push_back(t);
        } else if (word == "sequence") {
            int t;
            while (s >> t) m.sequence.push_back(t);
        } else if (word != "end") {
            // A word not handled above becomes the kind of a reference value: "point 1 0 0.3 2.5"
            // gives kind "point", h = 1, k = 0, l = 0.3 and values {2.5}. A misspelt keyword
            // therefore ends up here too.
            Table_Value v{word, 0, 0, 0, {}};
            s >> v.h >> v.k >> v.l;
            double x;
            while (s >> x) v.values.push_back(x);
            m.values.push_back(v);
        }
    }
    return models;
}

// The flags the set-up derives and the intensity reads, written out again
// from their definitions: existing transitions, zero and common tensors,
// uniform Debye-Waller factors, centrosymmetric layers, one-type sequences
// and the binary digits of the layer count plus one.
inline void derive_intensity_flags() {
    Stack_Model& m = stack_model();
    const int n = m.num_layer_types;
    m.no_fw = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Tables are indexed [to][from], so [j][i] is the transition from layer i to layer j.
            m.transition_on[j][i] = m.alpha_ij[j][i] >= 1e-7;
            m.fw_zero[j][i] = m.FW_11[j][i] == 0 && m.FW_22[j][i] == 0 && m.FW_33[j][i] == 0 &&
                              m.FW_12[j][i] == 0 && m.FW_23[j][i] == 0 && m.FW_31[j][i] == 0;
            // This runs over the absent transitions as well, so a nonzero tensor on a transition
            // of probability 0 still clears no_fw, whereas same_fw below looks at existing
            // transitions only.
            m.no_fw = m.no_fw && m.fw_zero[j][i];
        }
    const Transition_Table<double>* tables[6] = {&m.FW_11, &m.FW_22, &m.FW_33, &m.FW_12, &m.FW_23, &m.FW_31};
    m.same_fw = true;
    for (int c = 0; c < 6 && m.same_fw; ++c) {
        double first = 0;
        bool seen = false;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                if (!m.transition_on[j][i]) continue;
                const double v = (*tables[c])[j][i];
                // The first existing transition supplies the reference value and then passes the
                // comparison below trivially.
                if (!seen) first = v, seen = true;
                if (v != first) m.same_fw = false;
            }
        // The outer loop stops after the first component that differs, leaving later entries of
        // fw_shared untouched, so these values are meaningful only while same_fw is true.
        m.fw_shared[c] = first;
    }
    m.all_centro = true;
    for (int u = 0; u < m.n_unique; ++u) {
        m.all_centro = m.all_centro && m.layer_symmetry[u] == 1;
        // A layer without atoms gets false, and one with a single atom gets true because the loop
        // has nothing to compare.
        bool same = m.layer_atom_count[u] > 0;
        for (int a = 1; a < m.layer_atom_count[u]; ++a)
            same = same && m.atom_B[u][a] == m.atom_B[u][0];
        m.same_B_in_layer[u] = same;
    }
    // The sequence length is rounded to nearest while the digits below are truncated: for l_cnt =
    // 1.6, L is 2 and digits is trunc(2.6) = 2, but for 1.4, L is 1 and digits is still 2.
    const int L = static_cast<int>(std::lround(m.l_cnt));
    m.one_type_seq = false;
    if (m.explicit_stacking && L > 1) {
        m.one_type_seq = true;
        for (int p = 1; p < L; ++p) m.one_type_seq = m.one_type_seq && m.layer_sequence[p] == m.layer_sequence[0];
    }
    // Twelve layers give 13, binary 1101, stored lowest digit first as 1, 0, 1, 1. power_count
    // ends as 4, one past the highest set digit.
    const int digits = static_cast<int>(std::trunc(m.l_cnt + 1.0f));
    m.power_count = 0;
    for (int a = 0; a < Layer_Count_Digits; ++a) {
        m.layer_count_powers[a] = (digits >> a) & 1;
        if (m.layer_count_powers[a]) m.power_count = a + 1;
    }
}

// Fills the engine from a table model (neutron radiation), turns the
// coordinates into phases, computes the a-priori probabilities, resets the
// transition factor to the model's scale and derives the flags.
inline bool load_table_model(const Table_Model& t) {
    Stack_Model& m = stack_model();
    m.radiation_kind = Radiation_Neutron;
    m.cell_a = t.cell[0];
    m.cell_b = t.cell[1];
    m.cell_c = t.cell[2];
    m.cell_gamma = t.cell[3] * m.deg_to_rad;
    Set_Reciprocal_Constants();
    m.num_layer_types = t.types;
    m.n_unique = static_cast<int>(t.layers.size());
    for (int i = 0; i < t.types; ++i) m.unique_of_layer[i] = t.unique_of[i];
    std::map<double, int> type_of_length;
    for (int u = 0; u < m.n_unique; ++u) {
        const Table_Layer& layer = t.layers[u];
        m.layer_symmetry[u] = layer.centro ? 1 : 0;
        m.layer_atom_count[u] = static_cast<int>(layer.atoms.size());
        for (std::size_t a = 0; a < layer.atoms.size(); ++a) {
            const Table_Atom& at = layer.atoms[a];
            m.atom_xyz[u][a] = {at.x, at.y, at.z};
            m.atom_B[u][a] = at.B;
            m.atom_occupancy[u][a] = at.occ;
            // The new number is computed before the insertion and discarded if the length is
            // already known, so lengths 2, 3, 2 become types 1, 2, 1. Lengths match only when the
            // doubles are exactly equal.
            auto [it, added] = type_of_length.emplace(at.b, static_cast<int>(type_of_length.size()) + 1);
            if (added) {
                m.neutron_sf[it->second - 1] = at.b;
                m.type_found[it->second - 1] = true;
                m.atom_type_names[it->second - 1] = "X" + std::to_string(it->second);
            }
            m.atom_type_of[u][a] = it->second;
        }
    }
    m.n_atom_types = static_cast<int>(type_of_length.size());
    for (const Table_Transition& tr : t.transitions) {
        const int i = tr.i - 1, j = tr.j - 1;
        m.alpha_ij[j][i] = tr.alpha;
        m.R_ij[j][i] = {tr.R[0], tr.R[1], tr.R[2]};
        m.FW_11[j][i] = tr.C[0];
        m.FW_22[j][i] = tr.C[1];
        m.FW_33[j][i] = tr.C[2];
        m.FW_12[j][i] = tr.C[3];
        m.FW_23[j][i] = tr.C[4];
        m.FW_31[j][i] = tr.C[5];
    }
    if (!t.sequence.empty()) {
        m.recursive_stacking = false;
        m.explicit_stacking = true;
        m.infinite_stacking = false;
        for (std::size_t p = 0; p < t.sequence.size(); ++p) m.layer_sequence[p] = t.sequence[p];
        // The layer count comes from the sequence itself, so the l_cnt given on the model line has
        // no effect here.
        m.l_cnt = static_cast<float>(t.sequence.size());
    } else {
        m.recursive_stacking = true;
        m.infinite_stacking = t.infinite;
        m.l_cnt = static_cast<float>(t.l_cnt);
    }
    // The order from here on matters. Reset_Stack_Work puts 0.999 into alpha_scale, so the model's
    // own scale has to be written after it. The flags come last because they read the
    // probabilities, tensors, layers, sequence and layer count set above. If GET_G fails, neither
    // the scale nor the flags have been set.
    Coordinates_To_Phases();
    if (!GET_G()) return false;
    Reset_Stack_Work();
    for (int i = 0; i < t.types; ++i)
        for (int j = 0; j < t.types; ++j) m.alpha_scale[j][i] = t.scale;
    derive_intensity_flags();
    return true;
}

}  // namespace kestrel::stackfit::testing
