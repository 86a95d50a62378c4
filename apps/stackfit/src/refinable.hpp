// SPDX-License-Identifier: GPL-3.0-or-later
// The list of refinable items of the stacking model: every value that follows
// a parameter number, with its name. The names live here; the items' values,
// numbers and multipliers and the parameters' values are fields of
// Stack_Input (n_items, item_value, item_param, item_mult, param_value).
// Depends on stack_input.hpp.
#pragma once

#include <array>
#include <span>
#include <string>

#include "stack_input.hpp"

namespace kestrel::stackfit {

inline constexpr int Item_Name_Length = 20;

struct Refinement_List {
    // Blank-padded to 20 characters; item k (1-based) at k - 1.
    std::array<std::string, Input_Refinable_Items> item_name;

    Refinement_List() { item_name.fill(std::string(Item_Name_Length, ' ')); }
};

Refinement_List& refinement_list() noexcept;

// Builds the list from the numbered refinement tables for parameters 1 to
// npar: by parameter number, globals first, then atoms, then transitions.
// Sets n_items. Refuses (reader error set, false returned, the list left
// empty) more items than the list holds and a refined atom numbered above 99,
// whose name could not carry its number.
bool Set_Refinable(int npar);

// Puts value i of values into the destination of item i of the list, by
// its name: the record's scale, aberrations and background terms, the
// engine's profile, cell, widths, layer count, atoms and transitions
// (positions times 2 pi, gamma from degrees to radians).
void Apply_Parameters(std::span<const float> values);
// A refined item's value held within its physical limits: a transition
// probability ("alpha...") within [0, 1]; every other value unchanged.
float Item_Within_Limits(std::string_view name, float value);

// The final update after a fit: shift(p) = final(p) - param_value(p); every
// item moves by its multiplier (the engine's table) times the shift of its
// parameter; then the items go into the model as Apply_Parameters does.
void Apply_Final_Shifts(std::span<const float> final_values, Stack_Input& input);

}  // namespace kestrel::stackfit
