// SPDX-License-Identifier: GPL-3.0-or-later
// The list of refinable items, built from the numbered refinement tables.
#include "refinable.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "input_syntax.hpp"
#include "stack_model.hpp"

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
// The order is that of the last index of the atom tables: entry k - 1 names the value at [d - 1][f
// - 1][k - 1]. apply_one chooses the engine field by the same position, so both lists must keep
// one order.
constexpr const char* Atom_Prefixes[5] = {"pos_x", "pos_y", "pos_z", "Biso", "Occ"};
// In the order of the transition table: alpha, the stacking vector, then the
// Fats-Waller components in the file's order.
constexpr const char* Transition_Prefixes[10] = {"alpha", "tx",    "ty",    "tz",    "FW_11",
                                                 "FW_22", "FW_33", "FW_12", "FW_31", "FW_23"};
// An item name gives the atom exactly two digits. Atom 100 of layer type 1 would end in "10001",
// which two_numbers would read as atom 10 and layer 00.
constexpr int Largest_Named_Atom = 99;

// Pads with a zero to at least two digits: 7 gives "07", but 100 still gives "100". Callers must
// keep the number below 100 where the name is read back by position.
std::string two_digits(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Brings a name to the fixed item length, filling with blanks or cutting what is longer. apply_one
// strips the blanks again before it compares.
std::string padded(std::string name) {
    name.resize(Item_Name_Length, ' ');
    return name;
}

// One refined value as gathered from the tables, before sorting. The parameter number counts from
// 1, and several items may carry the same one, each with its own multiplier.
struct Item {
    int param;
    float value;
    float mult;
    std::string name;
};

}  // namespace

// The one list of the process, created at the first call. Set_Refinable fills its names, and the
// apply functions below look them up by item index.
Refinement_List& refinement_list() noexcept {
    static Refinement_List list;
    return list;
}

// Rebuilds the item list from the numbered tables. The old list and count are cleared first and
// the count is set only at the end, so after a false return there are zero items and the read
// error tells why.
bool Set_Refinable(int npar) {
    Stack_Input& in = stack_input();
    const Refinement_Tables& t = refinement_tables();
    Refinement_List& list = refinement_list();
    list = Refinement_List{};
    in.n_items = 0;

    // Every value that follows one of the parameters 1..npar, in table order;
    // a stable sort by parameter then gives the list's order.
    std::vector<Item> items;
    // The clamp keeps a count outside the table from indexing past its end; a negative count gives
    // no items.
    const int globals = std::clamp(t.global_count, 0, Global_Slots);
    for (int m = 1; m <= globals; ++m) {
        const int p = t.global_param[m - 1];
        // A number below 1 marks a value that follows no parameter; one above npar is left out of
        // the list as well.
        if (p < 1 || p > npar) continue;
        std::string name;
        // Slots after the 17 fixed ones hold the Chebyshev coefficients, then the background
        // scales. With n_cheb = 6, slot 18 is ChebCoeff_01, slot 23 is ChebCoeff_06 and slot 24 is
        // Bkg_Scale_01.
        if (m <= 17)
            name = Global_Names[m - 1];
        else if (m <= 17 + in.n_cheb)
            name = "ChebCoeff_" + two_digits(m - 17);
        else
            name = "Bkg_Scale_" + two_digits(m - 17 - in.n_cheb);
        items.push_back({p, t.global_value[m - 1], t.global_code[m - 1], padded(name)});
    }
    // Atoms run over n_actual layers, whereas the transitions further down run over n_types; the
    // two counts are not interchangeable.
    const int distinct = std::clamp(in.n_actual, 0, Input_Layer_Types);
    for (int d = 1; d <= distinct; ++d) {
        const int atoms = std::clamp(in.atom_count[d - 1], 0, Input_Layer_Atoms);
        for (int f = 1; f <= atoms; ++f)
            for (int k = 1; k <= 5; ++k) {
                const int p = t.atom_param[d - 1][f - 1][k - 1];
                if (p < 1 || p > npar) continue;
                // Tested after the parameter number, so a layer may hold more than 99 atoms as
                // long as the later ones are not refined.
                if (f > Largest_Named_Atom) {
                    Set_Read_Error(
                        "ERROR: atom " + std::to_string(f) + " of layer type " + std::to_string(d) +
                        " carries a refinement code; only atoms 1 to 99 of a layer can be refined");
                    return false;
                }
                // The atom comes before the layer type in the name: x of atom 3 in layer type 2
                // becomes "pos_x0302".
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
                // The name gives the layer left, then the layer entered: the x component from type
                // 1 to type 2 is "tx0102".
                items.push_back(
                    {p, t.trans_value[i - 1][j - 1][k - 1], t.trans_code[i - 1][j - 1][k - 1],
                     padded(Transition_Prefixes[k - 1] + two_digits(i) + two_digits(j))});
            }
    // The arrays filled below have a fixed size, so the count is checked before anything is
    // stored. Items can outnumber parameters, because several may share one.
    if (items.size() > static_cast<std::size_t>(Input_Refinable_Items)) {
        Set_Read_Error("ERROR: " + std::to_string(items.size()) + " refinable items; at most " +
                       std::to_string(Input_Refinable_Items) + " values can be refined");
        return false;
    }
    // A short list can still carry a high parameter number, and that number indexes param_value,
    // so it needs its own check.
    for (const Item& item : items)
        if (item.param > Input_Refinable_Items) {
            Set_Read_Error("ERROR: parameter number " + std::to_string(item.param) + "; at most " +
                           std::to_string(Input_Refinable_Items) + " parameters can be refined");
            return false;
        }
    // Stability matters: items of one parameter stay in table order (globals, atoms, transitions),
    // which decides the item that gives the parameter its starting value. Parameters 2, 1, 2
    // become 1, 2, 2, and the later 2 wins.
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

namespace kestrel::stackfit {

namespace {

// substr shortens the count to what is there, so a text shorter than the prefix compares unequal
// and does not throw.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The two two-digit numbers after a prefix (atom and layer type, or the
// layer types i and j of a transition); false when they are not digits or
// lie outside 1..limit.
bool two_numbers(std::string_view name, std::size_t at, int& first, int& second, int first_limit,
                 int second_limit) {
    if (name.size() < at + 4) return false;
    for (std::size_t k = at; k < at + 4; ++k)
        if (name[k] < '0' || name[k] > '9') return false;
    // From "pos_x0302" with at = 5 this gives 3 and 2. Both outputs are written even when the
    // range test then fails, so callers use them only after true.
    first = (name[at] - '0') * 10 + (name[at + 1] - '0');
    second = (name[at + 2] - '0') * 10 + (name[at + 3] - '0');
    return first >= 1 && first <= first_limit && second >= 1 && second <= second_limit;
}

// Writes one value to the field that its item name stands for, converting units where the engine's
// differ. A name that matches nothing, or whose numbers are out of range, changes nothing.
void apply_one(std::string_view name, float v) {
    Stack_Input& in = stack_input();
    Stack_Model& m = stack_model();
    // For an all-blank name find_last_not_of returns npos, and adding 1 wraps to 0, which leaves
    // an empty name.
    const std::string_view t = name.substr(0, name.find_last_not_of(' ') + 1);
    const double w = static_cast<double>(v);
    if (t == "Scale_Factor") { in.Scale_Factor = v; return; }
    if (t == "zero_shift") { in.zero_shift = v; return; }
    if (t == "sycos") { in.sycos = v; return; }
    if (t == "sysin") { in.sysin = v; return; }
    if (t == "U") { m.broad_u = w; return; }
    if (t == "V") { m.broad_v = w; return; }
    if (t == "W") { m.broad_w = w; return; }
    if (t == "x") { m.broad_x = v; return; }
    if (t == "Dg") { m.broad_Dg = v; return; }
    if (t == "Dl") { m.broad_Dl = v; return; }
    if (t == "cell_a") { m.cell_a = w; return; }
    if (t == "cell_b") { m.cell_b = w; return; }
    if (t == "cell_c") { m.cell_c = w; return; }
    if (t == "num_layers") { m.l_cnt = v; return; }
    if (t == "diameter_a") { m.diameter_a = w; return; }
    if (t == "diameter_b") { m.diameter_b = w; return; }
    // The item holds degrees and the engine radians: 90 becomes pi / 2.
    if (starts_with(t, "cell_gamma")) { m.cell_gamma = w * m.pi / 180.0; return; }
    if (starts_with(t, "ChebCoeff_") || starts_with(t, "Bkg_Scale_")) {
        // Both prefixes are 10 characters long, so the number sits at positions 10 and 11; the
        // length is tested before either is read.
        if (t.size() < 12 || t[10] < '0' || t[10] > '9' || t[11] < '0' || t[11] > '9') return;
        const int n = (t[10] - '0') * 10 + (t[11] - '0');
        if (starts_with(t, "ChebCoeff_")) {
            if (n >= 1 && n <= Input_Chebyshev_Terms) in.cheb_coeff[n - 1] = v;
        } else if (n >= 1 && n <= Input_Background_Patterns) {
            in.bgr_scale[n - 1] = v;
        }
        return;
    }
    constexpr std::string_view atom_prefixes[5] = {"pos_x", "pos_y", "pos_z", "Biso", "Occ"};
    for (int k = 0; k < 5; ++k) {
        if (!starts_with(t, atom_prefixes[k])) continue;
        int atom = 0, layer = 0;
        if (!two_numbers(t, atom_prefixes[k].size(), atom, layer, Max_Layer_Atoms, Max_Unique_Layers)) return;
        // The engine keeps coordinates multiplied by two pi: 0.25 is stored as about 1.5708.
        if (k < 3)
            m.atom_xyz[layer - 1][atom - 1][k] = w * m.two_pi;
        else if (k == 3)
            m.atom_B[layer - 1][atom - 1] = w;
        else
            m.atom_occupancy[layer - 1][atom - 1] = w;
        return;
    }
    // Transitions from i to j: the engine's tables are [j][i].
    constexpr std::string_view transition_prefixes[10] = {"alpha", "tx",    "ty",    "tz",    "FW_11",
                                                          "FW_22", "FW_33", "FW_12", "FW_31", "FW_23"};
    // Follows prefixes 4 to 9 in order, hence the k - 4 below: FW_12 is k = 7 and table 3.
    // Reordering one list alone would send values to the wrong component.
    Transition_Table<double>* const fw_tables[6] = {&m.FW_11, &m.FW_22, &m.FW_33,
                                                    &m.FW_12, &m.FW_31, &m.FW_23};
    // For "ty0203" k is 2, i is 2 and j is 3, so the value goes to R_ij[2][1][1].
    for (int k = 0; k < 10; ++k) {
        if (!starts_with(t, transition_prefixes[k])) continue;
        int i = 0, j = 0;
        if (!two_numbers(t, transition_prefixes[k].size(), i, j, Max_Layer_Types, Max_Layer_Types)) return;
        if (k == 0)
            m.alpha_ij[j - 1][i - 1] = w;
        else if (k < 4)
            m.R_ij[j - 1][i - 1][k - 1] = w;
        else
            (*fw_tables[k - 4])[j - 1][i - 1] = w;
        return;
    }
}

}  // namespace

float Item_Within_Limits(std::string_view name, float value) {
    // A transition probability stays a probability: a trial step beyond 0
    // or 1 is held at the limit (the fit then sees no gain beyond it).
    if (starts_with(name, "alpha")) return std::clamp(value, 0.0f, 1.0f);
    return value;
}

// Takes one value per item, in list order, not one per parameter. The shorter of the two counts
// limits the loop, and no limits are applied here.
void Apply_Parameters(std::span<const float> values) {
    const int n = std::min<int>(stack_input().n_items, static_cast<int>(values.size()));
    const Refinement_List& list = refinement_list();
    for (int i = 0; i < n; ++i) apply_one(list.item_name[i], values[i]);
}

// Moves each item by its parameter's total shift times its multiplier, then hands the results to
// the engine. If a parameter goes from 0.50 to 0.56, an item at 0.50 with multiplier -1 ends at
// 0.44. Names come from the shared list, so the input must be the one that list was built for.
void Apply_Final_Shifts(std::span<const float> final_values, Stack_Input& input) {
    const Stack_Model& m = stack_model();
    std::array<float, Input_Refinable_Items> shift{};
    const int npar = std::min<int>(static_cast<int>(final_values.size()), Input_Refinable_Items);
    // The shifts are taken before param_value is overwritten below; in the other order they would
    // all be zero.
    for (int p = 0; p < npar; ++p) shift[p] = final_values[p] - input.param_value[p];
    for (int j = 0; j < input.n_items; ++j) {
        const int p = input.item_param[j];
        if (p >= 1 && p <= npar)
            input.item_value[j] = Item_Within_Limits(refinement_list().item_name[j],
                                                     input.item_value[j] + m.item_mult[j] * shift[p - 1]);
    }
    // The parameters now stand at the final point: a second update moves
    // nothing.
    for (int p = 0; p < npar; ++p) input.param_value[p] = final_values[p];
    Apply_Parameters(std::span<const float>(input.item_value.data(), input.n_items));
}

}  // namespace kestrel::stackfit
