// SPDX-License-Identifier: GPL-3.0-or-later
// The element look-up of the chemical menu: an element found in the
// library's table by its symbol or its atomic number, and its lines. Depends
// on lib/tables (elements) and the Symcon screen and state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/tables/element_table.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// The element of a typed answer: when it reads as exactly one number, the
// first entry whose atomic number is the number's integer part (26.6 is
// iron); otherwise the first entry whose symbol is the answer's first two
// characters in upper case (so "Carbon" is calcium). Null when none is.
// by_number tells which way it was found.
const tables::Element_Info* Find_Element(std::string_view answer, bool& by_number);

// The oxidation states of the entry, each in 3 characters after the one
// before it, in a text of 20 characters.
std::string Oxidation_State_Text(const tables::Element_Info& element);

// The seven lines of a found element; the weight and the radii are written
// in the forms of the way it was found.
std::vector<std::string> Element_Lines(const tables::Element_Info& element, bool by_number);

// Option 1 of the chemical menu: looks up elements until an empty answer.
void Symcon_Element_Lookup(Symcon_Screen& screen, Symcon_State& state);

}  // namespace kestrel::symcon
