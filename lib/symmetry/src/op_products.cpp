// SPDX-License-Identifier: GPL-3.0-or-later
// Operator products reduced to the cell.
#include "kestrel/symmetry/op_products.hpp"

#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <cmath>

namespace kestrel::symmetry {

Sym_Op Compose_Sym_Op_Reduced(const Sym_Op& a, const Sym_Op& b,
                              std::optional<bool> reduce) noexcept {
    Sym_Op p = Compose_Sym_Ops(a, b);
    if (reduce.value_or(true)) {
        p.Translation_Part = core::Reduce_To_Unit_Cell(p.Translation_Part);
    }
    return p;
}

std::string Compose_Sym_Op_Texts(std::string_view a, std::string_view b,
                                 std::optional<bool> reduce) {
    Sym_Op op_a, op_b;
    Read_Sym_Op_Text(a, 1, op_a.Rotation_Part, &op_a.Translation_Part);
    // The reader clears the error pair on entry: put the first text's error
    // back after reading the second, so that a bad first text is not lost.
    const bool a_failed = Symmetry_Error();
    const std::string a_message = Symmetry_Error_Message();
    Read_Sym_Op_Text(b, 1, op_b.Rotation_Part, &op_b.Translation_Part);
    if (a_failed) Set_Symmetry_Error(a_message);

    const Sym_Op p = Compose_Sym_Op_Reduced(op_a, op_b, reduce);
    std::string text(a.size(), ' ');
    Int_Sym_Op_To_Text(p.Rotation_Part, p.Translation_Part, text);
    return text;
}

}  // namespace kestrel::symmetry
