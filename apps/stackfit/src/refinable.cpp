// SPDX-License-Identifier: GPL-3.0-or-later
// The list of refinable items, built from the numbered refinement tables.
#include "refinable.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "input_syntax.hpp"

namespace kestrel::stackfit {

namespace {

// Names of the global slots 1 to 17.
constexpr const char* Global_Names[17] = {"Scale_Factor",
                                          "zero_shift",
                                          "sycos",
                                          "sysin",
                                          "U",
                                          "V",
                                          "W",
                                          "x",
                                          "Dg",
                                          "Dl",
                                          "cell_a",
                                          "cell_b",
                                          "cell_c",
                                          "cell_gamma",
                                          "diameter_a",
                                          "diameter_b",
                                          "num_layers"};
constexpr const char* Atom_Prefixes[5] = {"pos_x", "pos_y", "pos_z", "Biso", "Occ"};
// In the order of the transition table: alpha, the stacking vector, then the
// Fats-Waller components in the file's order.
constexpr const char* Transition_Prefixes[10] = {"alpha", "tx",    "ty",    "tz",    "FW_11",
                                                 "FW_22", "FW_33", "FW_12", "FW_31", "FW_23"};
constexpr int Largest_Named_Atom = 99;

std::string two_digits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

std::string padded(std::string name) {
    name.resize(Item_Name_Length, ' ');
    return name;
}

struct Item {
    int param;
    float value;
    float mult;
    std::string name;
};

}  // namespace

Refinement_List& refinement_list() noexcept {
    static Refinement_List list;
    return list;
}

bool Set_Refinable(int npar) {
    Stack_Input& in = stack_input();
    const Refinement_Tables& t = refinement_tables();
    Refinement_List& list = refinement_list();
    list = Refinement_List{};
    in.n_items = 0;

    // Every value that follows one of the parameters 1..npar, in table order;
    // a stable sort by parameter then gives the list's order.
    std::vector<Item> items;
    const int globals = std::clamp(t.global_count, 0, Global_Slots);
    for (int m = 1; m <= globals; ++m) {
        const int p = t.global_param[m - 1];
        if (p < 1 || p > npar) continue;
        std::string name;
        if (m <= 17)
            name = Global_Names[m - 1];
        else if (m <= 17 + in.n_cheb)
            name = "ChebCoeff_" + two_digits(m - 17);
        else
            name = "Bkg_Scale_" + two_digits(m - 17 - in.n_cheb);
        items.push_back({p, t.global_value[m - 1], t.global_code[m - 1], padded(name)});
    }
    const int distinct = std::clamp(in.n_actual, 0, Input_Layer_Types);
    for (int d = 1; d <= distinct; ++d) {
        const int atoms = std::clamp(in.atom_count[d - 1], 0, Input_Layer_Atoms);
        for (int f = 1; f <= atoms; ++f)
            for (int k = 1; k <= 5; ++k) {
                const int p = t.atom_param[d - 1][f - 1][k - 1];
                if (p < 1 || p > npar) continue;
                if (f > Largest_Named_Atom) {
                    Set_Read_Error(
                        "ERROR: atom " + std::to_string(f) + " of layer type " + std::to_string(d) +
                        " carries a refinement code; only atoms 1 to 99 of a layer can be refined");
                    return false;
                }
                items.push_back({p, t.atom_value[d - 1][f - 1][k - 1],
                                 t.atom_code[d - 1][f - 1][k - 1],
                                 padded(Atom_Prefixes[k - 1] + two_digits(f) + two_digits(d))});
            }
    }
    const int types = std::clamp(in.n_types, 0, Input_Layer_Types);
    for (int i = 1; i <= types; ++i)
        for (int j = 1; j <= types; ++j)
            for (int k = 1; k <= 10; ++k) {
                const int p = t.trans_param[i - 1][j - 1][k - 1];
                if (p < 1 || p > npar) continue;
                items.push_back(
                    {p, t.trans_value[i - 1][j - 1][k - 1], t.trans_code[i - 1][j - 1][k - 1],
                     padded(Transition_Prefixes[k - 1] + two_digits(i) + two_digits(j))});
            }
    if (items.size() > static_cast<std::size_t>(Input_Refinable_Items)) {
        Set_Read_Error("ERROR: " + std::to_string(items.size()) + " refinable items; at most " +
                       std::to_string(Input_Refinable_Items) + " values can be refined");
        return false;
    }
    for (const Item& item : items)
        if (item.param > Input_Refinable_Items) {
            Set_Read_Error("ERROR: parameter number " + std::to_string(item.param) + "; at most " +
                           std::to_string(Input_Refinable_Items) + " parameters can be refined");
            return false;
        }
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& a, const Item& b) { return a.param < b.param; });
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Item& item = items[k];
        list.item_name[k] = item.name;
        in.item_value[k] = item.value;
        in.item_param[k] = item.param;
        in.item_mult[k] = item.mult;
        in.param_value[item.param - 1] =
            item.value;  // the last item of a parameter gives its value
    }
    in.n_items = static_cast<int>(items.size());
    return true;
}

}  // namespace kestrel::stackfit
