// SPDX-License-Identifier: GPL-3.0-or-later
// Hall symbol parser: one generator per matrix symbol, the change of basis,
// then the power and product completion shared with Complete_Group_Closure.
#include "kestrel/symmetry/hall_symbol.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/closure.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <cstddef>

namespace kestrel::symmetry {

using core::Mat3;
using core::Vec3;

// Hall (1981), Acta Cryst. A37, 517; International Tables B, Table A1.4.2.2
// and A1.4.2.4.
const std::array<Hall_Translation_Letter, 8> Hall_Translation_Letters{{
    {'A', {6, 0, 0}},
    {'B', {0, 6, 0}},
    {'C', {0, 0, 6}},
    {'N', {6, 6, 6}},
    {'U', {3, 0, 0}},
    {'V', {0, 3, 0}},
    {'W', {0, 0, 3}},
    {'D', {3, 3, 3}},
}};

namespace {
constexpr Mat3<int> rows(const int (&r)[3][3]) noexcept { return Mat3<int>::from_rows(r); }
}  // namespace

// The primes after an X or Y first axis follow this system's own table (the
// twofold in the plane perpendicular to the first axis), not the c-relative
// reading of other libraries.
const std::array<Hall_Rotation_Matrix, 20> Hall_Rotation_Matrices{{
    {1, "XYZ", "", rows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})},
    {2, "X", "", rows({{1, 0, 0}, {0, -1, 0}, {0, 0, -1}})},
    {2, "Y", "", rows({{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}})},
    {2, "Z", "", rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}})},
    {2, "'", "X", rows({{-1, 0, 0}, {0, 0, -1}, {0, -1, 0}})},
    {2, "'", "Y", rows({{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}})},
    {2, "'", "Z*", rows({{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}})},
    {2, "\"", "X", rows({{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}})},
    {2, "\"", "Y", rows({{0, 0, 1}, {0, -1, 0}, {1, 0, 0}})},
    {2, "\"", "Z", rows({{0, 1, 0}, {1, 0, 0}, {0, 0, -1}})},
    {3, "X", "", rows({{1, 0, 0}, {0, 0, -1}, {0, 1, -1}})},
    {3, "Y", "", rows({{-1, 0, 1}, {0, 1, 0}, {-1, 0, 0}})},
    {3, "Z", "", rows({{0, -1, 0}, {1, -1, 0}, {0, 0, 1}})},
    {3, "*", "", rows({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}})},
    {4, "X", "", rows({{1, 0, 0}, {0, 0, -1}, {0, 1, 0}})},
    {4, "Y", "", rows({{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}})},
    {4, "Z", "", rows({{0, -1, 0}, {1, 0, 0}, {0, 0, 1}})},
    {6, "X", "", rows({{1, 0, 0}, {0, 1, -1}, {0, 1, 0}})},
    {6, "Y", "", rows({{0, 0, 1}, {0, 1, 0}, {-1, 0, 1}})},
    {6, "Z", "", rows({{1, -1, 0}, {1, 0, 0}, {0, 0, 1}})},
}};

// Scans the table in order and returns a pointer to the first row that fits, so the result points
// into Hall_Rotation_Matrices and must not be freed. A null pointer means that the order and axis
// do not go together, and the parser turns it into a refusal.
const Mat3<int>* find_hall_rotation(int n, char axis, char first_axis) noexcept {
    for (const Hall_Rotation_Matrix& row : Hall_Rotation_Matrices) {
        // Axes is a set of characters, not a name: the row for order 1 lists "XYZ", so 1X, 1Y and
        // 1Z all give the identity, while 1* finds no row.
        if (row.N != n || row.Axes.find(axis) == std::string_view::npos) continue;
        // An empty First_Axes means that the matrix does not depend on the first symbol. Only the
        // primed twofolds do: 2' after Z or * takes the "Z*" row, but 2" after * has no row and is
        // refused.
        if (!row.First_Axes.empty() && row.First_Axes.find(first_axis) == std::string_view::npos)
            continue;
        return &row.Matrix;
    }
    return nullptr;
}

namespace {

constexpr std::string_view axis_characters = "XYZ'\"*";

// Null doubles as the test for "not a translation letter", which the parser uses both after "-1"
// and inside matrix symbols.
const Vec3<int>* find_translation_letter(char c) noexcept {
    for (const Hall_Translation_Letter& l : Hall_Translation_Letters)
        if (l.Letter == c) return &l.Twelfths;
    return nullptr;
}

// The remainder in C++ keeps the sign of x, so a plain x % 12 would leave -3 as -3. Adding 12 and
// reducing again gives 9, and 12 becomes 0; the result is in 0..11.
int mod12(int x) noexcept { return ((x % 12) + 12) % 12; }

// A symbol the parser cannot read: its text, what was wrong and where
// (1-based position in the left-adjusted symbol).
void refuse_hall(std::string_view copy, int position, std::string_view what) {
    // This only records the error. Each caller has to return by itself straight afterwards.
    Set_Symmetry_Error(" Invalid Hall symbol \"" + std::string(core::trim(copy)) + "\": " + std::string(what) +
                       " at position " + std::to_string(position));
}

// One matrix symbol as read: its order, its matrix with the sign already applied, and its
// translation in twelfths. The translation may be negative or above 11 until step 6 reduces it,
// since the change of basis adds to it freely.
struct Hall_Slot {
    int N = 1;
    Mat3<int> rotation{};
    Vec3<int> twelfths{};
};

}  // namespace

// Parses the text from left to right into slots, then completes them to the full operator set in
// integer twelfths and converts to fractions at the end. Failures are reported through the
// symmetry error state, so callers must test it. For "-P 2yc" the centre is recorded in
// Centre_Kind, the lattice is P, and the one slot holds the twofold about Y with translation (0,
// 0, 6).
void Hall_Symbol_To_Generators(int& Crystal_System_Code, int& Centre_Kind, int& Lattice_Index,
                               int& Op_Count, std::span<Mat3<int>> Rotations,
                               std::span<Vec3<float>> Translations, std::string& Lattice_Symbol,
                               Vec3<float>& Inversion_Centre, int& Generator_Count,
                               std::string_view Hall_Text) {
    // Step 1, entry.
    Crystal_System_Code = 0;
    Lattice_Index = 0;
    // Stays 0 through the parsing and completion errors, because the final count is stored only
    // after the operators have been copied out.
    Op_Count = 0;
    Centre_Kind = 1;
    std::fill(Rotations.begin(), Rotations.end(), Mat3<int>{});
    std::fill(Translations.begin(), Translations.end(), Vec3<float>{});
    // The symbol is blanked in place and never resized, so the caller has to pass a string of at
    // least two characters to receive both the family and the lattice letter.
    for (std::size_t i = 0; i < Lattice_Symbol.size() && i < 2; ++i) Lattice_Symbol[i] = ' ';
    Inversion_Centre = Vec3<float>{};
    Generator_Count = 1;
    Clear_Symmetry_Error();

    std::string copy = core::fixed(Hall_Text.substr(0, std::min<std::size_t>(Hall_Text.size(), Hall_Text_Length)),
                                   Hall_Text_Length);
    // Upper-cased and left-adjusted in place (adjustl's leading blanks moved
    // to the end).
    std::transform(copy.begin(), copy.end(), copy.begin(), core::upper_char);
    // The rotation keeps the length, which the 1-based access below relies on. An all-blank text
    // is left as it is, gives last = 0 and is refused at the lattice letter.
    if (const std::size_t lead = copy.find_first_not_of(' '); lead != std::string::npos && lead > 0)
        std::rotate(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(lead), copy.end());
    int last = static_cast<int>(core::len_trim(copy));  // L, 1-based
    {
        // Nothing is cut silently: the symbol must fit the working copy.
        const std::string_view whole = core::trim(Hall_Text);
        if (whole.size() > static_cast<std::size_t>(Hall_Text_Length)) {
            Set_Symmetry_Error(" Invalid Hall symbol \"" + core::Upper_Case(whole) + "\": longer than " +
                               std::to_string(Hall_Text_Length) + " characters");
            return;
        }
    }
    // 1-based character access; blank outside the copy.
    auto ch = [&copy](int pos) -> char {
        // Returning a blank outside the copy lets the steps below look one character ahead without
        // testing bounds first.
        return pos >= 1 && pos <= Hall_Text_Length ? copy[static_cast<std::size_t>(pos - 1)] : ' ';
    };

    // Step 2, centre of symmetry.
    int letter_pos = 1;
    // A leading minus puts a centre at the origin and moves the lattice letter to position 2.
    if (ch(1) == '-') {
        Centre_Kind = 2;
        letter_pos = 2;
    } else {
        // The search for "-1" stops at the parenthesis, because a shift such as (0 0 -1) contains
        // the same two characters and would be taken for a centre.
        const std::size_t paren = copy.find('(');
        const int limit = paren == std::string::npos ? last : static_cast<int>(paren) + 1;
        int j = 0;
        for (int k = 1; k + 1 <= limit; ++k)
            if (ch(k) == '-' && ch(k + 1) == '1') j = k;
        if (j > 0) {
            Vec3<int> c{};
            // Everything from the "-1" to the end of the text must be translation letters. Even a
            // blank is refused here, so no further symbol or shift can follow it.
            for (int k = j + 2; k <= last; ++k) {
                const Vec3<int>* v = find_translation_letter(ch(k));
                if (v == nullptr) {
                    refuse_hall(copy, k, std::string("character '") + ch(k) + "' after -1");
                    return;
                }
                for (std::size_t i = 0; i < 3; ++i) c[i] += (*v)[i];
            }
            for (int& x : c) x = mod12(x);
            // Letters that cancel, or no letters at all, leave the centre at the origin. The "-1"
            // then stays in the text, is read as a matrix symbol in step 4 and is skipped in step
            // 6.
            if (c == Vec3<int>{0, 0, 0}) {
                Centre_Kind = 2;
            } else {
                Centre_Kind = 0;
                // The operation -x + t leaves x = t/2 fixed, so twelfths are divided by 24 and not
                // by 12: "-1n" has t = (6, 6, 6) and its centre at (0.25, 0.25, 0.25).
                for (std::size_t i = 0; i < 3; ++i) Inversion_Centre[i] = static_cast<float>(c[i]) / 24.0f;
                // Drops the "-1" symbol and the blank before it, so step 4 does not read it as a
                // generator. This centre is passed on only through Centre_Kind and
                // Inversion_Centre.
                last = j - 2;
            }
        }
    }

    // Step 3, lattice letter.
    constexpr std::string_view lattice_letters = "PABCIRF";
    const char letter = ch(letter_pos);
    const std::size_t li = letter == ' ' ? std::string_view::npos : lattice_letters.find(letter);
    if (li == std::string_view::npos) {
        Lattice_Index = 0;
        Set_Symmetry_Error(" IBRAVL is Equal Zero");
        return;
    }
    Lattice_Index = static_cast<int>(li) + 1;
    // Step 4 starts two places after the lattice letter, so a character here would otherwise be
    // skipped unread. A lone "P" passes: there are no symbols to read and the identity is the only
    // operator.
    if (ch(letter_pos + 1) != ' ') {
        refuse_hall(copy, letter_pos + 1, "no blank after the lattice letter");
        return;
    }

    // Step 4, the elements.
    std::array<Hall_Slot, Max_Hall_Matrix_Symbols> slots{};
    int slot_count = 0;
    char first_axis = 'Z';
    int first_n = 0;
    int p = letter_pos + 2;
    while (p <= last) {
        int end = last;
        for (int k = p; k <= last; ++k)
            if (ch(k) == ' ') {
                // Normally the symbol ends just before the next blank. With two blanks in a row p
                // itself is blank, and the maximum keeps end from falling below p; the blank is
                // then refused as a rotation order.
                end = std::max(p, k - 1);
                break;
            }
        if (ch(p) == '(') {
            // Step 5, change of basis: three components in twelfths, each an
            // optional minus sign and one digit.
            if (ch(last) != ')') {
                refuse_hall(copy, last, "no closing parenthesis");
                return;
            }
            Vec3<int> v{};
            int count = 0;
            bool negative = false;
            // Blanks are skipped, so "(0 0 1)" and "(001)" read the same.
            for (int k = p + 1; k <= last - 1; ++k) {
                const char c = ch(k);
                if (c == ' ') continue;
                if (c == '-' && !negative) {
                    negative = true;
                    continue;
                }
                if (c < '0' || c > '9' || count == 3) {
                    refuse_hall(copy, k, count == 3 ? "more than three shift components"
                                                    : std::string("character '") + c + "' in the shift");
                    return;
                }
                v[static_cast<std::size_t>(count++)] = negative ? -(c - '0') : c - '0';
                negative = false;
            }
            // A minus sign still pending here had no digit after it, as in "(0 0 1 -)".
            if (count != 3 || negative) {
                refuse_hall(copy, last, "a shift needs three components");
                return;
            }
            for (int s = 0; s < slot_count; ++s) {
                Hall_Slot& slot = slots[static_cast<std::size_t>(s)];
                for (int r = 0; r < 3; ++r) {
                    int rv = 0;
                    for (int c = 0; c < 3; ++c) rv += slot.rotation(r, c) * v[static_cast<std::size_t>(c)];
                    // Moving the origin by v turns the translation t into t + v - Rv. For a
                    // twofold about Z, v = (1, 0, 3) adds 1 - (-1) = 2 twelfths along x and 3 - 3
                    // = 0 along z.
                    slot.twelfths[static_cast<std::size_t>(r)] += v[static_cast<std::size_t>(r)] - rv;
                }
            }
            break;
        }
        int q = p;
        int sign = 1;
        if (ch(q) == '-') {
            sign = -1;
            ++q;
        }
        const char nc = ch(q);
        if (nc != '1' && nc != '2' && nc != '3' && nc != '4' && nc != '6') {
            refuse_hall(copy, q, nc == ' ' ? std::string("rotation order 1, 2, 3, 4 or 6 expected")
                                           : std::string("character '") + nc + "' where a rotation order 1, 2, 3, 4 or 6 belongs");
            return;
        }
        // Tested before the slot is written, since the array has no place for one more.
        if (slot_count == Max_Hall_Matrix_Symbols) {
            Set_Symmetry_Error(" More than four matrix symbols in the Hall symbol");
            return;
        }
        const int n = nc - '0';
        // Axis used when the symbol names none: Z for the first symbol, and X for later ones
        // except in two cases. A 2 in second place after a 3 or 6 takes ', and a 3 in third place
        // takes *. So "P 4 2 3" is read as 4 along Z, 2 along X and 3*.
        char default_axis = 'X';
        if (slot_count == 0)
            default_axis = 'Z';
        else if (slot_count == 1 && n == 2 && (first_n == 3 || first_n == 6))
            default_axis = '\'';
        else if (slot_count == 2 && n == 3)
            default_axis = '*';
        char axis = ' ';
        Vec3<int> t{};
        for (int k = q + 1; k <= end; ++k) {
            const char c = ch(k);
            if (axis_characters.find(c) != std::string_view::npos) {
                axis = c;
                continue;
            }
            // The axis must be settled before a screw digit is read, because it decides which
            // component the screw moves along.
            if (axis == ' ') axis = default_axis;
            if (const Vec3<int>* v = find_translation_letter(c)) {
                for (std::size_t i = 0; i < 3; ++i) t[i] += (*v)[i];
            } else if (c >= '1' && c <= '5') {
                // A screw needs an order above 2 and a coordinate axis.
                const std::size_t component = std::string_view("XYZ").find(axis);
                if (n < 3 || component == std::string_view::npos) {
                    refuse_hall(copy, k, std::string("screw digit '") + c + "' not allowed after this rotation");
                    return;
                }
                t = Vec3<int>{};
                // Integer division is exact for the orders 3, 4 and 6: 41 gives 3 twelfths, 31
                // gives 4 and 63 gives 6. Letters that follow are added to this.
                t[component] = 12 * (c - '0') / n;
            } else {
                refuse_hall(copy, k, std::string("character '") + c + "' not allowed in a matrix symbol");
                return;
            }
        }
        // Needed again after the loop for a bare order such as "2", where no character follows to
        // trigger the default.
        if (axis == ' ') axis = default_axis;
        // Recorded before the lookup, so a prime on the first symbol names itself as first axis,
        // matches no row and is refused.
        if (slot_count == 0) {
            first_axis = axis;
            first_n = n;
        }
        const Mat3<int>* m = find_hall_rotation(n, axis, first_axis);
        if (m == nullptr) {
            refuse_hall(copy, q, std::string("axis ") + axis + " not allowed for the rotation order " + nc);
            return;
        }
        Hall_Slot& slot = slots[static_cast<std::size_t>(slot_count++)];
        slot.N = n;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) slot.rotation(r, c) = sign * (*m)(r, c);
        slot.twelfths = t;
        Generator_Count = slot_count;
        // Skips the last character of this symbol and the one blank after it.
        p = end + 2;
    }

    // Step 6, completion.
    Generator_Count = slot_count;
    std::array<Seitz_12, Closure_Table_Capacity> table{};
    table[0] = make_seitz(Mat3<int>::identity(), {0, 0, 0});
    int n = 1;
    const Mat3<int> minus_identity = rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}});
    // A single symbol of order 1 adds no operator, so "P 1" and "P -1" both leave the table with
    // the identity alone.
    if (!(slot_count == 1 && slots[0].N == 1)) {
        for (int s = 0; s < slot_count; ++s) {
            const Hall_Slot& slot = slots[static_cast<std::size_t>(s)];
            // Reduced only now, after any shift has been applied, so that equal translations
            // compare equal in the test below.
            const Vec3<int> t{mod12(slot.twelfths[0]), mod12(slot.twelfths[1]), mod12(slot.twelfths[2])};
            // The identity adds nothing, and a "-1" at the origin is the
            // centre Centre_Kind already records: neither enters the table,
            // so the set stays one operator per pair R, -R.
            if (t == Vec3<int>{0, 0, 0} &&
                (slot.rotation == Mat3<int>::identity() ||
                 (slot.rotation == minus_identity && Centre_Kind == 2)))
                continue;
            table[static_cast<std::size_t>(n++)] = make_seitz(slot.rotation, t);
        }
    }
    switch (complete_closure_table(table, n, Lattice_Index, {})) {
        case Closure_Outcome::complete: break;
        case Closure_Outcome::overflow_powers:
            Set_Symmetry_Error(" Dimension of Table exceeded (I)");
            return;
        case Closure_Outcome::overflow_products:
            Set_Symmetry_Error(" Dimension of Table exceeded (II)");
            return;
        case Closure_Outcome::not_finite:
            Set_Symmetry_Error(" Generators do not form a finite group");
            return;
    }
    // Tested before the first write, so on this error the caller's arrays still hold the zeros set
    // at entry.
    if (static_cast<std::size_t>(n) > std::min(Rotations.size(), Translations.size())) {
        Set_Symmetry_Error(" Dimension of the operator arrays exceeded");
        return;
    }
    // Only here do twelfths become fractions of the cell: 3 becomes 0.25.
    for (int k = 0; k < n; ++k) {
        const Seitz_12& s = table[static_cast<std::size_t>(k)];
        Rotations[static_cast<std::size_t>(k)] = seitz_rotation(s);
        for (int i = 0; i < 3; ++i)
            Translations[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] =
                static_cast<float>(s(i, 3)) / 12.0f;
    }
    Op_Count = n;
    std::string family(1, ' ');
    // Only the n operators just filled are passed on; the rest of the span is still zero matrices.
    Crystal_System_From_Rotations(Rotations.first(static_cast<std::size_t>(n)), Crystal_System_Code,
                                  family);
    if (Symmetry_Error()) return;
    if (!Lattice_Symbol.empty()) Lattice_Symbol[0] = family[0];
    if (Lattice_Symbol.size() > 1) Lattice_Symbol[1] = letter;
    // Comes after the last error return, so a refused symbol does not reach this call.
    Conventional_Lattice_Centring(std::string_view(&letter, 1));
}

}  // namespace kestrel::symmetry
