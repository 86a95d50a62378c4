// SPDX-License-Identifier: GPL-3.0-or-later
// Look-ups of one property of an element by its chemical symbol, and the
// chemical symbol of an atom label or species text. Depends on the element
// table and lib/core's text helpers.
#pragma once

#include "kestrel/core/text_utils.hpp"

#include <string>
#include <string_view>

namespace kestrel::tables {

// The property look-ups. Only the first two characters of symbol count
// (blank-padded when shorter); they are upper-cased and compared exactly with
// the table's symbols, the first equal entry giving its stored value (also a
// stored 0). Leading blanks are kept (" O" finds nothing). The look-ups marked
// "letter" first blank a second character outside A to Z ("O2" is "O ").
// Each marks the element table loaded and leaves it so; none reports an
// error. Not found: 0, and 1.4 for the covalent radius.
float Element_Atomic_Weight(std::string_view symbol);
float Element_Atomic_Volume(std::string_view symbol);
float Element_Covalent_Radius(std::string_view symbol);           // letter
float Element_Scattering_Length(std::string_view symbol);         // letter
float Element_Incoherent_Cross_Section(std::string_view symbol);  // letter
float Element_Absorption_Cross_Section(std::string_view symbol);  // letter
// The ionic radius of the first oxidation-state slot equal to state; 0 when
// the element or the state is not there (state 0 always gives 0).  // letter
float Element_Ionic_Radius(std::string_view symbol, int state);

// The chemical symbol of a label or species (lib/core's text routine).
using core::element_symbol_of;

// symbol = element_symbol_of(label), blank-padded or cut to symbol's length
// (an empty symbol receives nothing). With atomic_number given, marks the
// table loaded and sets *atomic_number to the atomic number of the entry
// whose symbol is the upper-cased symbol; left unchanged when none is. Without
// it the table state is not touched.
void Element_Symbol_Of(std::string_view label, std::string& symbol, int* atomic_number = nullptr);

}  // namespace kestrel::tables
