// SPDX-License-Identifier: GPL-3.0-or-later
// Searches among the standard rotations and the texts built on them.
#include "kestrel/symmetry/standard_rotations.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <cmath>
#include <string>

namespace kestrel::symmetry {
namespace {

// The family switch of the module. Held here until the module state struct
// carries it.
bool equal_signed(const core::Mat3<int>& a, const core::Mat3<int>& b, int sign) noexcept {
    // With sign -1 this tests a == -b. That is how improper operations are recognised, as the
    // table holds only proper rotations.
    for (std::size_t k = 0; k < 9; ++k)
        if (a.e[k] != sign * b.e[k]) return false;
    return true;
}

// The signed number of R among first..last (clamped to 1..36), 0 when absent.
int find_standard_rotation(const core::Mat3<int>& R, int first, int last) noexcept {
    const int lo = first < 1 ? 1 : first;
    const int hi = last > 36 ? 36 : last;
    // All positive matches are tried before negated ones, and lower numbers win. Some matrices
    // occur in both families: over 1..36, "-x,-y,z" is found as 2, not as 28.
    for (int sign : {1, -1})
        for (int b = lo; b <= hi; ++b)
            if (equal_signed(R, Standard_Rotations[static_cast<std::size_t>(b - 1)], sign))
                return sign * b;
    return 0;
}


}  // namespace

// Yields the operation number within the current family, or 0 with the error state set when R is
// not in it. In the hexagonal family "-x,-y,-z" is found as -25 and becomes 13.
int Current_Family_Operation(const core::Mat3<int>& R) {
    const bool hexagonal = Current_Hexagonal();
    int n = 0;
    if (hexagonal)
        Standard_Rotation_Index(R, 25, 36, n);
    else
        Standard_Rotation_Index(R, 1, 24, n);
    return Standard_Operation_Number(n, hexagonal);
}

bool Current_Hexagonal() noexcept { return symmetry_state().Current_Hexagonal; }
void Set_Current_Hexagonal(bool hexagonal) noexcept {
    symmetry_state().Current_Hexagonal = hexagonal;
}

// Maps a signed rotation number to a position in the family's text tables: proper operations
// first, then their negatives. Hexagonal 30 gives 6 and -30 gives 18; cubic -5 gives 29. Zero, or
// a number from the other family, gives 0.
int Standard_Operation_Number(int n, bool hexagonal) noexcept {
    if (hexagonal) {
        if (n >= 25 && n <= 36) return n - 24;
        if (n <= -25 && n >= -36) return -n - 12;
    } else {
        if (n >= 1 && n <= 24) return n;
        if (n <= -1 && n >= -24) return -n + 24;
    }
    return 0;
}

// n is both input and output. An empty range searches nothing and keeps a nonzero n from the
// caller; otherwise n is overwritten. When n ends as 0, the error message names the family that
// matches the range.
void Standard_Rotation_Index(const core::Mat3<int>& R, int first, int last, int& n) {
    Clear_Symmetry_Error();
    if (last < first) {
        if (n != 0) return;
    } else {
        n = find_standard_rotation(R, first, last);
        if (n != 0) return;
    }
    n = 0;
    std::string message = " Try to re-write your S.O. using a rotational part";
    if (first == 1 && last == 24)
        message += " identical to a S.O. of the space group P m -3 m";
    else if (first == 25 && last == 36)
        message += " identical to a S.O. of the space group P 6/m m m";
    else
        message += " identical to a S.O. of the space group P m -3 m or P 6/m m m";
    Set_Symmetry_Error(message);
}

void Rotation_Element_Text(const core::Mat3<int>& R, std::string& text) {
    const int m = Current_Family_Operation(R);
    if (m == 0) {
        core::assign_fixed(text, "");
        return;
    }
    const auto i = static_cast<std::size_t>(m - 1);
    core::assign_fixed(text, Current_Hexagonal() ? Hexagonal_Element_Symbols[i]
                                                 : Cubic_Element_Symbols[i]);
}

void Rotation_Element_Label(const core::Mat3<int>& R, std::string& text) {
    const int m = Current_Family_Operation(R);
    if (m == 0) {
        core::assign_fixed(text, "");
        return;
    }
    const auto i = static_cast<std::size_t>(m - 1);
    const bool hexagonal = Current_Hexagonal();
    // Element symbol and label come from the same index, because both tables follow the order of
    // Standard_Operation_Number.
    std::string s(hexagonal ? Hexagonal_Element_Symbols[i] : Cubic_Element_Symbols[i]);
    s += " -> ";
    s += hexagonal ? Hexagonal_Element_Labels[i] : Cubic_Element_Labels[i];
    core::assign_fixed(text, s);
}

void Rotation_Moment_Text(const core::Mat3<int>& R, std::string& text) {
    int n = 0;
    // Searches both families whatever the current setting, so a matrix they share gets the cubic
    // text. The hexagonal texts are reached only by matrices such as "-y,x-y,z", found as 26.
    Standard_Rotation_Index(R, 1, 36, n);
    if (n == 0) {
        core::assign_fixed(text, "");
        return;
    }
    const bool hexagonal = n >= 25 || n <= -25;
    // n is nonzero and in the chosen family here, so the operation number is at least 1 and the
    // subtraction cannot wrap.
    const auto i = static_cast<std::size_t>(Standard_Operation_Number(n, hexagonal) - 1);
    core::assign_fixed(text, hexagonal ? Hexagonal_Moment_Texts[i] : Cubic_Moment_Texts[i]);
}

// m is a number as given by Current_Family_Operation, and one outside the current family gives a
// blank text.
void Seitz_Brace_Text(int m, const core::Vec3<float>& t, std::string& text) {
    const bool hexagonal = Current_Hexagonal();
    const int count = hexagonal ? 24 : 48;
    if (m < 1 || m > count) {
        core::assign_fixed(text, "");
        return;
    }
    const auto i = static_cast<std::size_t>(m - 1);
    const std::string_view rotation = hexagonal ? Hexagonal_Rotation_Texts[i] : Cubic_Rotation_Texts[i];
    std::string s = "{";
    // Drops the parentheses around the table text, which fills its full width with no blanks after
    // the closing one.
    s += rotation.substr(1, rotation.size() - 2);
    s += '|';
    for (float c : t) {
        const float a = std::fabs(c);
        // The magnitude is matched within 0.0002 and the sign is written apart: -0.5 gives "-1/2".
        // A component that matches no entry adds nothing.
        for (std::size_t j = 0; j < Fraction_Values.size(); ++j) {
            if (std::fabs(Fraction_Values[j] - a) < 0.0002f) {
                s += c < 0.0f ? '-' : ' ';
                s += Fraction_Texts[j];
                break;
            }
        }
    }
    s += '}';
    core::assign_fixed(text, s);
}

// m follows the order of the Point_Op tables, not that of Current_Family_Operation: cubic 2 is
// "2x" here, but "-x,-y,z" there. An m out of range leaves the label empty while the translation
// is still written.
void Seitz_Symbol(int m, int time_reversal, const core::Vec3<float>& t, std::string& text) {
    std::string_view label;
    if (Current_Hexagonal()) {
        if (m >= 1 && m <= 24) label = Point_Op_Labels_Hexagonal[static_cast<std::size_t>(m - 1)];
    } else {
        if (m >= 1 && m <= 48) label = Point_Op_Labels_Cubic[static_cast<std::size_t>(m - 1)];
    }
    std::string translation;  // the 25-character work text, trimmed as it grows
    for (float c : t) {
        std::string fraction(6, ' ');
        core::Real_To_Fraction_Text(c, fraction);
        translation = std::string(core::trim_right(translation));
        translation += core::trim(fraction);
        translation += ',';
    }
    translation = core::fixed(translation, 25);
    // The loop ends every component with a comma, so the last one is blanked.
    const std::size_t last_comma = translation.rfind(',');
    if (last_comma != std::string::npos) translation[last_comma] = ' ';
    for (char& c : translation)
        if (c == '+') c = ' ';
    std::string s = "(";
    s += core::trim(label);
    s += " | ";
    s += core::trim(translation);
    s += ')';
    s = std::string(core::trim_right(core::Strip_Blanks(s)));
    // Added after the blanks are removed, so the prime directly follows the closing parenthesis.
    if (time_reversal == -1) s += '\'';
    core::assign_fixed(text, s);
}

}  // namespace kestrel::symmetry
