// SPDX-License-Identifier: GPL-3.0-or-later
// Operator lines and magnetic operator texts built on the standard rotations
// and the Jones-faithful writer.
#include "kestrel/symmetry/standard_rotations.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <string>

namespace kestrel::symmetry {
namespace {

// A 25-character operator text with empty components filled with "0" (a
// leading or trailing comma, the first ",,"), then without blanks.
std::string filled(std::string text) {
    text = std::string(core::trim_right(text));
    if (!text.empty() && text.front() == ',') text.insert(0, "0");
    if (!text.empty() && text.back() == ',') text += '0';
    // The ends are filled first, so with two commas only the middle component can still be empty
    // and one search is enough: ",," becomes "0,,", then "0,,0", and here "0,0,0".
    const std::size_t pair = text.find(",,");
    if (pair != std::string::npos) text.insert(pair + 1, "0");
    text = core::fixed(text, 25);
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

}  // namespace

// Writes R with t, and R_moment with a zero translation, through Int_Sym_Op_To_Text. With
// moment_form false the result reads like "(x,y,z;u,v,w)"; otherwise it reads like "x,y,z mx,my,mz
// +1", where the last number is worked out from the two matrices.
void Magnetic_Op_Text(const core::Mat3<int>& R, const core::Mat3<int>& R_moment,
                      const core::Vec3<float>& t, std::string& text, bool moment_form) {
    std::string p(25, ' ');
    Int_Sym_Op_To_Text(R, t, p);
    std::string u(25, ' ');
    Int_Sym_Op_To_Text(R_moment, {0.0f, 0.0f, 0.0f}, u);
    const std::size_t used = core::len_trim(u);
    for (std::size_t k = 0; k < used; ++k)
        if (u[k] >= 'x' && u[k] <= 'z') u[k] = static_cast<char>('u' + (u[k] - 'x'));
    p = filled(p);
    u = filled(u);
    if (!moment_form) {
        core::assign_fixed(text, "(" + p + ";" + u + ")");
        return;
    }
    // A moment is an axial vector and transforms with det(R) R, so equality means no time
    // reversal. For the inversion d is -1 and d * R is the identity, so an identity R_moment gives
    // +1. A difference in any element gives -1. The product is taken in long long so that it
    // cannot overflow int.
    const int d = core::Determinant_Int_3x3(R);
    bool same = true;
    for (std::size_t k = 0; k < 9; ++k)
        same = same && static_cast<long long>(d) * R.e[k] == R_moment.e[k];
    std::string v;
    for (char c : u) {
        if (c >= 'u' && c <= 'w') {
            v += 'm';
            v += static_cast<char>('x' + (c - 'u'));
        } else {
            v += c;
        }
    }
    core::assign_fixed(text, p + " " + v + " " + (same ? "+1" : "-1"));
}

void Write_Operator_Line(int unit, int number, const core::Mat3<int>& R,
                         const core::Vec3<float>& t, float phase, bool with_moment) {
    const bool hexagonal = Current_Hexagonal();
    const int m = Current_Family_Operation(R);
    // m counts from 1 and the tables from 0. Zero or less means no match; i is then a mere
    // placeholder, since the tables are read only under m > 0.
    const auto i = static_cast<std::size_t>(m > 0 ? m - 1 : 0);

    std::string op(35, ' ');
    Int_Sym_Op_To_Text(R, t, op);
    std::string brace(40, ' ');
    Seitz_Brace_Text(m, t, brace);
    std::string_view symbol, label = "   ", moment;
    if (m > 0) {
        symbol = hexagonal ? Hexagonal_Element_Symbols[i] : Cubic_Element_Symbols[i];
        label = hexagonal ? Hexagonal_Element_Labels[i] : Cubic_Element_Labels[i];
        moment = hexagonal ? Hexagonal_Moment_Texts[i] : Cubic_Moment_Texts[i].substr(0, 13);
    }
    std::string line = core::fmt_int(number, 4);
    line += " :: ";
    line += core::trim_right(symbol);
    line += " :: ";
    line += label;
    line += " :: ";
    line += core::trim(op);
    line += " :: ";
    line += core::trim(brace);
    core::unit_write_record(unit, line);
    if (!with_moment) return;
    line = "      (";
    line += core::fmt_int(number, 2);
    line += "): ";
    // Without a match, blanks stand in for the moment text (13 for the cubic family, as in the cut
    // above), so that MPhas keeps its column.
    line += m > 0 ? moment : std::string_view(hexagonal ? "                   " : "             ");
    line += " MPhas: ";
    line += core::fmt_fixed(phase, 12, 4);
    core::unit_write_record(unit, line);
}

}  // namespace kestrel::symmetry
