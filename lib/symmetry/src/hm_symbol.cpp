// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/hm_symbol.hpp"

#include "hm_symbol_axes.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>  // for std::min
#include <cmath>      // for std::trunc

namespace kestrel::symmetry {

namespace {

// Both slices take fixed offsets in HM_Allowed_Characters: the axis digits must fill its first six
// places and the plane letters the next six. Reordering that constant would silently change
// is_axis and is_plane.
constexpr std::string_view rotation_digits = HM_Allowed_Characters.substr(0, 6);
constexpr std::string_view plane_letters = HM_Allowed_Characters.substr(6, 6);
constexpr int directions_count = 3;
// Four places are enough for the longest form within one direction, such as 63/M.
constexpr int positions_count = 4;
constexpr std::size_t working_length = 20;

bool is_axis(char c) noexcept { return rotation_digits.find(c) != std::string_view::npos; }
bool is_plane(char c) noexcept { return plane_letters.find(c) != std::string_view::npos; }

// One character as a text, blank-padded: "1", "1  " and "1" compare equal.
bool padded_char_in(std::string_view c, std::string_view set) noexcept {
    // The trimmed length counts leading blanks, so " 1" has length 2 and is refused, as is an
    // empty text; c[0] is therefore the character itself.
    if (core::len_trim(c) != 1) return false;
    return set.find(c[0]) != std::string_view::npos;
}

std::string symbol_message(std::string_view before, char c, std::string_view after) {
    std::string text(before);
    text += c;
    text += after;
    return text;
}

// The first fault of the four passes, or an empty text.
std::string first_syntax_fault(const HM_Directions& dirs) {
    // The passes run in a fixed order and the first fault wins. Unfilled places are tested here
    // too, so the blank has to be one of the allowed characters.
    for (int d = 0; d < directions_count; ++d)
        for (int p = 0; p < positions_count; ++p) {
            const char c = dirs(d, p);
            if (HM_Allowed_Characters.find(c) == std::string_view::npos)
                return symbol_message(" The symbol: ", c, " is not allowed");
            // A 5 later in a direction is the screw part of 65.
            if (p == 0 && c == '5') return " The fivefold axis is not allowed";
        }

    // Stops one place early because each step looks at its right neighbour. "2M" is refused as an
    // axis followed by a plane, while "2/M" passes because the slash stands between them.
    for (int d = 0; d < directions_count; ++d)
        for (int p = 0; p < positions_count - 1; ++p) {
            const char c = dirs(d, p);
            if (c == ' ') continue;
            for (int q = p + 1; q < positions_count; ++q)
                if (dirs(d, q) == c)
                    return symbol_message(" The symbol: ", c,
                                          " has been repeated within the same symmetry direction");
            const char next = dirs(d, p + 1);
            if (is_axis(c) && is_plane(next))
                return " A rotation axis cannot be immediately followed by a plane\r"
                       " within the same symmetry direction";
            if (is_plane(c) && is_axis(next))
                return " A mirror plane cannot be immediately followed by a rotation axis\r"
                       " within the same symmetry direction";
        }

    // Catches two different plane letters in one direction, such as "MC", which the pass above
    // accepts because it looks for repeats and for axes next to planes.
    for (int d = 0; d < directions_count; ++d) {
        int planes = 0;
        for (int p = 0; p < positions_count; ++p) planes += is_plane(dirs(d, p)) ? 1 : 0;
        if (planes > 1) return " There is more than one plane within the same symmetry direction";
    }

    // Screw axes read high digit first (21, 43, 65); 12 or 24 are refused.
    for (int d = 0; d < directions_count; ++d) {
        int axes = 0;
        for (int p = 0; p < positions_count; ++p) axes += is_axis(dirs(d, p)) ? 1 : 0;
        const char c1 = dirs(d, 0);
        const char c2 = dirs(d, 1);
        // With two digits in a direction, the first character must not sort below the second: "21"
        // passes and "12" is refused. A run-together "-42" is refused as well, since '-' sorts
        // before '4'; it has to be written "-4 2". The unsigned comparison does not depend on the
        // signedness of char.
        if (axes > 1 && static_cast<unsigned char>(c1) < static_cast<unsigned char>(c2)) {
            std::string text = " Screw axis: ";
            text += c1;
            text += ' ';
            text += c2;
            text += " not allowed";
            return text;
        }
    }
    return {};
}

// Codes 5 and 6 share the letter h; the lattice letter appended by read_hm_symbol tells hR from
// hP.
char family_letter(int system_code) noexcept {
    switch (system_code) {
        case 1: return 'a';
        case 2: return 'm';
        case 3: return 'o';
        case 4: return 't';
        case 5:
        case 6: return 'h';
        case 7: return 'c';
        default: return ' ';
    }
}

std::string wrong_symbol_message(std::string_view HM_Text) {
    std::string text = " Wrong space-group symbol: ";
    // The message keeps 150 characters; no need to copy a huge text.
    text.append(HM_Text.substr(0, core::Module_Error_State::message_length));
    return text;
}

// The unique direction of a monoclinic symbol: the last direction whose
// first character is neither 1 nor blank; -1 when there is none.
int unique_direction(const HM_Directions& dirs) noexcept {
    // Scanning on without a break makes the last match win. For "P 1 2/M 1" the result is
    // direction 1, the b axis.
    int u = -1;
    for (int d = 0; d < directions_count; ++d)
        if (dirs(d, 0) != '1' && dirs(d, 0) != ' ') u = d;
    return u;
}

// Operator 2 of a monoclinic symbol: the two-fold about axis u or the
// reflection perpendicular to it, with the screw and glide translations of
// every direction.
void monoclinic_operator(HM_Operator_Work& work, int u) {
    const HM_Directions& dirs = work.reading.directions;
    // A twofold has +1 on the axis u and -1 on the other two; a reflection is the reverse. For
    // "2/M" the twofold is built, and the mirror follows from the centre that the slash has
    // recorded.
    const int s = dirs(u, 0) == '2' ? -1 : 1;
    core::Mat3<int> r{};
    for (int i = 0; i < 3; ++i) r(i, i) = s;
    r(u, u) = -s;
    core::Vec3<float> t{0.0f, 0.0f, 0.0f};
    // Components are set to one half, not summed, so a half named twice stays one half. "21/C"
    // along b gives 0.5 on b from the screw and 0.5 on c from the glide: (0, 0.5, 0.5).
    for (int d = 0; d < directions_count; ++d) {
        if (dirs(d, 0) == '2' && dirs(d, 1) == '1') t[static_cast<std::size_t>(d)] = 0.5f;
        for (int p = 0; p < positions_count; ++p) {
            const char c = dirs(d, p);
            if (c == 'A' || c == 'B' || c == 'C') t[static_cast<std::size_t>(c - 'A')] = 0.5f;
            // The n glide moves by half along both axes that lie in its plane, that is, all but
            // the direction it is written for.
            if (c == 'N')
                for (int i = 0; i < 3; ++i)
                    if (i != d) t[static_cast<std::size_t>(i)] = 0.5f;
        }
    }
    // Place 0 belongs to the identity, which HM_Symbol_To_Generators stores before calling this.
    work.rotations[1] = r;
    work.translations[1] = t;
    work.op_count = 2;
}

}  // namespace

HM_Directions HM_Directions::from_block(std::string_view block) noexcept {
    HM_Directions dirs;
    // A short block leaves the remaining places at their defaults, and characters beyond the array
    // are ignored.
    for (std::size_t i = 0; i < dirs.chars.size() && i < block.size(); ++i) dirs.chars[i] = block[i];
    return dirs;
}

std::string HM_Directions::direction(int d) const {
    std::string text(positions_count, ' ');
    // An index out of range gives four blanks, the same text as an empty direction.
    if (d < 0 || d >= directions_count) return text;
    for (int p = 0; p < positions_count; ++p) text[static_cast<std::size_t>(p)] = (*this)(d, p);
    return text;
}

void Check_HM_Symbol_Syntax(const HM_Directions& directions) {
    // Cleared first, so that after the call the error state speaks for this symbol alone.
    Clear_Symmetry_Error();
    const std::string fault = first_syntax_fault(directions);
    if (!fault.empty()) Set_Symmetry_Error(fault);
}

void Check_HM_Symbol_Syntax(std::string_view block) {
    Check_HM_Symbol_Syntax(HM_Directions::from_block(block));
}

bool Is_Rotation_Axis_Digit(std::string_view c) noexcept { return padded_char_in(c, "123456"); }
// Upper case only: "m" is not a plane letter here, whereas the coordinate letters below are taken
// in both cases.
bool Is_Plane_Letter(std::string_view c) noexcept { return padded_char_in(c, "ABCDMN"); }
bool Is_Coordinate_Letter(std::string_view c) noexcept { return padded_char_in(c, "xXyYzZ"); }

bool Is_Decimal_Digit(std::string_view c) noexcept {
    // An empty text is a substring of anything but is no digit.
    return !c.empty() && std::string_view("0123456789").find(c) != std::string_view::npos;
}

// Reads the characters in one pass into up to three directions of four places, then derives the
// crystal system from the digits found. Syntax is not judged here: the only failure is lattice_ok
// left false, for a blank text or an unknown lattice letter.
HM_Symbol_Reading read_hm_symbol(std::string_view HM_Text) {
    HM_Symbol_Reading r;
    // Left-adjusted and cut to 20 characters: only these are read.
    const std::size_t first = HM_Text.find_first_not_of(' ');
    std::string work = core::fixed(
        first == std::string_view::npos ? std::string_view{} : HM_Text.substr(first, working_length),
        working_length);
    core::Upper_Case_In_Place(work);

    HM_Directions& dirs = r.directions;
    int d = -1;  // -1 until the lattice letter is read
    int p = -1;  // position in the current direction, 0-based
    bool in_word = false;
    const std::size_t n = core::len_trim(work);
    for (std::size_t i = 0; i < n; ++i) {
        const char c = work[i];
        if (c == ' ') {
            p = -1;
            in_word = false;
            continue;
        }
        if (d < 0) {
            const std::size_t at = HM_Lattice_Letters.find(c);
            if (at == std::string_view::npos) return r;
            r.lattice_ok = true;
            r.lattice_position = static_cast<int>(at) + 1;
            // Lattice_Index does not follow the order of HM_Lattice_Letters: the fifth letter gets
            // 7, and the sixth and seventh get 5 and 6.
            constexpr int index_of_position[7] = {1, 2, 3, 4, 7, 5, 6};
            r.Lattice_Index = index_of_position[at];
            // in_word is still false at this point, so the next character opens the first
            // direction whether or not a blank comes between: "P21/c" reads like "P 21/c".
            d = 0;
            continue;
        }
        // A fourth direction overwrites the third, a fifth character the fourth.
        if (!in_word) ++d;
        // Without these limits a long symbol would write outside the three by four block.
        d = std::min(d, directions_count);
        p = std::min(p + 1, positions_count - 1);
        dirs(d - 1, p) = c;
        in_word = true;
        // A slash puts a mirror perpendicular to an even axis, and the two together generate an
        // inversion centre.
        if (c == '/') r.Centric_Flag = 0;
    }
    if (!r.lattice_ok) return r;
    r.direction_count = d;

    const char lattice_letter = HM_Lattice_Letters[static_cast<std::size_t>(r.lattice_position - 1)];
    int system = 0;
    // A 3 leading the second direction marks a cubic group and must be tested before the first
    // direction, or "P 4 3 2" would be taken as tetragonal.
    if (dirs(1, 0) == '3') system = 7;
    for (int q = 0; q < positions_count && system == 0; ++q) {
        // Looks for a 3 further along in the second direction, as in "F D -3 M", where the minus
        // sign takes the first place.
        if (q > 0 && dirs(1, q) == '3') {
            system = 7;
            break;
        }
        const char c = dirs(0, q);
        // The loop stops as soon as a system is set, so in "P 63/M" the 6 decides and the 3 after
        // it is not read as trigonal.
        if (c == '3') system = 5;
        else if (c == '6') system = 6;
        else if (c == '4') system = 4;
    }
    if (system == 0) {
        if (r.direction_count <= 1) {
            if (dirs(0, 0) == '1' || dirs(0, 0) == '-') {
                system = 1;
            } else {
                // Short monoclinic symbol: expand to unique axis b ("P 21/c" is P 1 21/c 1).
                system = 2;
                // The second direction is empty here, so nothing is lost by copying over it. A
                // lone "P" also comes this way and ends with an empty middle direction, which
                // HM_Symbol_To_Generators refuses later.
                for (int q = 0; q < positions_count; ++q) {
                    dirs(1, q) = dirs(0, q);
                    dirs(0, q) = ' ';
                }
                dirs(0, 0) = '1';
                dirs(2, 0) = '1';
            }
        } else {
            // A 1 in the first or second direction means monoclinic, as in "P 1 2 1" or "P 2 1 1";
            // without one, as in "P M M 2", the system is orthorhombic.
            system = (dirs(0, 0) == '1' || dirs(1, 0) == '1') ? 2 : 3;
        }
    }
    r.Crystal_System_Code = system;
    r.Lattice_Symbol.assign(1, family_letter(system));
    r.Lattice_Symbol += system == 6 ? 'P' : lattice_letter;
    return r;
}

// Doubles the operator list: each operator (R|t) among the first m gains a partner (MR|Mt + w),
// built from the secondary operator (M|w) that the caller stores in work beforehand. Nothing tests
// for duplicates, so a secondary operator already in the list would enter the same operators
// twice.
void HM_Product_Step(HM_Operator_Work& work) {
    const int m = work.op_count;
    // The whole doubled list must fit before anything is written: with 24 places, 12 operators may
    // still be doubled but 16 may not. On this error the list is unchanged.
    if (m < 1 || 2 * m > HM_Operator_Work::capacity) {
        Set_Symmetry_Error(" Too many operators from the space-group symbol");
        return;
    }
    const core::Mat3<int>& M = work.secondary_rotation;
    const core::Vec3<float>& w = work.secondary_translation;
    for (int k = 0; k < m; ++k) {
        const core::Mat3<int>& R = work.rotations[static_cast<std::size_t>(k)];
        const core::Vec3<float>& t = work.translations[static_cast<std::size_t>(k)];
        core::Mat3<int> MR{};
        core::Vec3<float> Mt{};
        for (int i = 0; i < 3; ++i) {
            // Starting the sum at w gives Mt + w in one loop. The result is not reduced to the
            // cell here; HM_Symbol_To_Generators does that at the end.
            float sum = w[static_cast<std::size_t>(i)];
            for (int j = 0; j < 3; ++j) {
                int e = 0;
                for (int l = 0; l < 3; ++l) e += M(i, l) * R(l, j);
                MR(i, j) = e;
                sum += static_cast<float>(M(i, j)) * t[static_cast<std::size_t>(j)];
            }
            Mt[static_cast<std::size_t>(i)] = sum;
        }
        // Writing starts at m while reading stays below m, so no source operator is overwritten
        // during the loop.
        work.rotations[static_cast<std::size_t>(m + k)] = MR;
        work.translations[static_cast<std::size_t>(m + k)] = Mt;
    }
    work.op_count = 2 * m;
}

// Reads the symbol, checks its syntax, builds the operators in a work area and copies them out
// last. On an error Op_Count is 1, Centre_Kind keeps the caller's value, and the arrays hold the
// identity followed by zeros as far as they reach, so callers must test the symmetry error state.
void HM_Symbol_To_Generators(int& Crystal_System_Code, int& Centre_Kind, int& Lattice_Index,
                             int& Op_Count, std::span<core::Mat3<int>> Rotations,
                             std::span<core::Vec3<float>> Translations,
                             std::string& Lattice_Symbol, std::string_view HM_Text) {
    constexpr std::size_t cleared = HM_Operator_Work::capacity;
    Op_Count = 1;
    Lattice_Index = 0;
    // Bounded by the span as well, because the arrays are cleared before their size is checked.
    for (std::size_t k = 0; k < cleared && k < Rotations.size(); ++k) Rotations[k] = core::Mat3<int>{};
    for (std::size_t k = 0; k < cleared && k < Translations.size(); ++k)
        Translations[k] = core::Vec3<float>{};
    if (!Rotations.empty()) Rotations[0] = core::Mat3<int>::identity();
    Clear_Symmetry_Error();
    // All 24 places are required even for a symbol that needs only one operator, which lets the
    // final copy run without a bounds check.
    if (Rotations.size() < cleared || Translations.size() < cleared) {
        Set_Symmetry_Error(" Fewer than 24 operator places for a space-group symbol");
        return;
    }

    HM_Operator_Work work;
    work.reading = read_hm_symbol(HM_Text);
    const HM_Symbol_Reading& reading = work.reading;
    // A blank symbol has no lattice letter either.
    if (!reading.lattice_ok) {
        Set_Symmetry_Error(wrong_symbol_message(HM_Text));
        return;
    }
    // Stored before the syntax check, so a symbol refused from there on still reports its lattice
    // and crystal system.
    Lattice_Index = reading.Lattice_Index;
    Crystal_System_Code = reading.Crystal_System_Code;
    Lattice_Symbol = reading.Lattice_Symbol;

    Check_HM_Symbol_Syntax(reading.directions);
    if (Symmetry_Error()) return;
    // The module's current lattice becomes the symbol's.
    Conventional_Lattice_Centring(
        std::string(1, HM_Lattice_Letters[static_cast<std::size_t>(reading.lattice_position - 1)]));
    if (Symmetry_Error()) return;

    work.rotations[0] = core::Mat3<int>::identity();
    // The builders of each system may clear work.reading.Centric_Flag.
    switch (reading.Crystal_System_Code) {
        case 1:
            // "P -1" adds no operator; the centre is expressed by the flag alone.
            if (reading.directions(0, 0) == '-') work.reading.Centric_Flag = 0;
            break;
        case 2: {
            // A lattice letter alone ("P"), or directions of 1 only ("P 1 1 1"),
            // name no monoclinic group.
            const int u = unique_direction(reading.directions);
            const char c = u < 0 ? ' ' : reading.directions(u, 0);
            if (c != '2' && c != '-' && !is_plane(c)) {
                Set_Symmetry_Error(wrong_symbol_message(HM_Text));
                return;
            }
            monoclinic_operator(work, u);
            break;
        }
        default: {
            bool named = false;
            switch (reading.Crystal_System_Code) {
                case 3: named = hm_orthorhombic_operators(work); break;
                case 4: named = hm_tetragonal_operators(work); break;
                case 5:
                case 6: named = hm_hexagonal_operators(work); break;
                case 7: named = hm_cubic_operators(work); break;
                default: break;
            }
            // A builder that returns false without an error of its own gets the general message.
            // If it has set one, that text is kept and the test after the switch returns.
            if (!named && !Symmetry_Error()) {
                Set_Symmetry_Error(wrong_symbol_message(HM_Text));
                return;
            }
            break;
        }
    }
    if (Symmetry_Error()) return;

    for (int k = 0; k < work.op_count; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        Rotations[kk] = work.rotations[kk];
        // Reduction waits until here because products may push translations out of the cell.
        work.translations[kk] = core::Reduce_To_Unit_Cell(work.translations[kk]);
        Translations[kk] = work.translations[kk];
    }
    Op_Count = work.op_count;
    // Read last, since a builder may have cleared the flag: 1 becomes Centre_Kind 1, and 0 becomes
    // 2, the value the Hall parser uses for a centre at the origin.
    Centre_Kind = 2 - work.reading.Centric_Flag;
}

}  // namespace kestrel::symmetry
