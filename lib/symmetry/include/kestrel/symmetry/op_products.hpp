// SPDX-License-Identifier: GPL-3.0-or-later
// Products of two symmetry operators with the translation brought into the
// cell, on records and on operator texts. Depends on lib/core and sym_op.
#pragma once

#include "kestrel/symmetry/sym_op.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::symmetry {

// A B (B first): (R_A R_B, R_A t_B + t_A) in single precision. Unless reduce
// is given as false each translation component c becomes
// c + 10 - trunc(c + 10), in [0, 1) for c > -10. Cannot fail.
Sym_Op Compose_Sym_Op_Reduced(const Sym_Op& a, const Sym_Op& b,
                              std::optional<bool> reduce = std::nullopt) noexcept;

// The product of the operators of the texts a and b (read by Read_Sym_Op_Text
// from their first character), as Compose_Sym_Op_Reduced forms it, written by
// Int_Sym_Op_To_Text into a text as long as a. The error pair is the
// readers': clear when both texts read, else the error of a (when a does not
// read) or of b; the product is then formed from what the reader returned.
// The caller tests the pair after the call.
std::string Compose_Sym_Op_Texts(std::string_view a, std::string_view b,
                                 std::optional<bool> reduce = std::nullopt);

}  // namespace kestrel::symmetry
