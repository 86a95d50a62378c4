// SPDX-License-Identifier: GPL-3.0-or-later
// The generalised Hall symbol of a group given by generator texts: lattice
// part, element symbols of the generators, shifted inversion centre.
// Depends on lib/core, the operators, lattices and symmetry-element symbols.
#pragma once

#include <span>
#include <string>

namespace kestrel::symmetry {

inline constexpr int Max_Hall_Generators = 24;

// Writes the symbol of the generators texts[0 .. ngen-1] into symbol (cut or
// blank-padded to its length): "I 2", "-P 2", "P m -1(1/4,1/4,1/4)". A first
// text holding an upper-case lattice item ("-C", "P", ...) is that item, not
// an operator. ngen is taken within 0..texts.size().
// Does not clear the module error; the operator reader and the element
// symbols clear and set it as they run. More than 24 generators after the
// lattice item: the first 24 are used and the error is set with
// " Too many generators for the Hall symbol: only 24 are used".
void Hall_Symbol_From_Generators(std::span<const std::string> texts, int ngen,
                                 std::string& symbol);

}  // namespace kestrel::symmetry
