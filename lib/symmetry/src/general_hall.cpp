// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/general_hall.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/symmetry/lattice.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_elements.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string_view>

namespace kestrel::symmetry {
namespace {

using core::Mat3;
using core::Vec3;

constexpr std::string_view too_many_generators =
    " Too many generators for the Hall symbol: only 24 are used";
constexpr std::string_view too_many_centrings =
    "Centring vectors exceed the capacity of the array";

bool is_signed_identity(const Mat3<int>& r, int sign) noexcept {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (r(i, j) != (i == j ? sign : 0)) return false;
    return true;
}

bool is_zero(const Mat3<int>& r) noexcept { return is_signed_identity(r, 0); }

// The lattice item of the first text: searched case-sensitively, two-character
// items first, each list in its own order (not by position in the text). A
// text with a comma is an operator ("-X,Y,-Z" in capitals), never an item:
// taken for one, its letters would name a lattice and the operator be lost.
std::string_view lattice_item(std::string_view text) noexcept {
    if (text.find(',') != std::string_view::npos) return {};
    static constexpr std::array<std::string_view, 8> centric{"-I", "-A", "-B", "-C",
                                                             "-R", "-F", "-Z", "-P"};
    static constexpr std::array<std::string_view, 8> plain{"I", "A", "B", "C",
                                                           "R", "F", "P", "Z"};
    for (std::string_view item : centric)
        if (text.find(item) != std::string_view::npos) return item;
    for (std::string_view item : plain)
        if (text.find(item) != std::string_view::npos) return item;
    return {};
}

// The element symbol shortened to its kind and intrinsic part.
std::string short_element_symbol(const Mat3<int>& rotation, const Vec3<float>& translation) {
    std::string element(40, ' ');
    Sym_Op_Symbol(rotation, translation, element);
    if (core::is_blank(element)) {
        std::string order;
        core::put_int(order, Rotation_Order(rotation), 2);
        return std::string(core::trim(order));
    }
    const std::size_t paren = element.find(')');
    if (paren != std::string::npos) {
        element.erase(paren + 1);
        const std::size_t plus = element.find('+');
        if (plus != std::string::npos) element.erase(plus, 1);
        return core::without_blanks(element);
    }
    const std::size_t blank = element.find(' ');
    if (blank != std::string::npos) element.erase(blank);
    const std::size_t plus = element.find('+');
    if (plus != std::string::npos) element.erase(plus);
    return element;
}

// Output = trimmed output, one blank, trimmed item; cut to the output's length.
void append_item(std::string& symbol, std::string_view item) {
    std::string joined(core::trim_right(symbol));
    joined.push_back(' ');
    joined.append(core::trim_right(item));
    core::assign_fixed(symbol, joined);
}

}  // namespace

void Hall_Symbol_From_Generators(std::span<const std::string> texts, int ngen,
                                 std::string& symbol) {
    const std::size_t held = std::min<std::size_t>(texts.size(), INT_MAX);
    const int count = std::clamp(ngen, 0, static_cast<int>(held));

    const std::string_view item = texts.empty() ? std::string_view{} : lattice_item(texts[0]);
    core::assign_fixed(symbol, item.empty() ? std::string_view(" ") : item);
    // A "-X" item names the centric lattice X: an inversion at the origin among
    // the generators then keeps the item instead of turning it into "-P".
    char letter = item.empty() ? 'P' : item.back();
    const int first = item.empty() ? 0 : 1;

    int available = std::max(count - first, 0);
    const bool overflow = available > Max_Hall_Generators;
    available = std::min(available, Max_Hall_Generators);

    std::array<Mat3<int>, Max_Hall_Generators> rotations{};
    std::array<Vec3<float>, Max_Hall_Generators> translations{};
    for (int m = 0; m < available; ++m)
        Read_Sym_Op_Text(texts[static_cast<std::size_t>(first + m)], 1, rotations[m],
                         &translations[m]);

    // Pure translations name the lattice only when no item was given.
    bool capacity_error = false;
    if (first == 0) {
        std::array<Vec3<float>, Max_Lattice_Translations> centrings{};
        int n = 0;
        for (int m = 0; m < available; ++m) {
            if (!is_signed_identity(rotations[m], 1)) continue;
            centrings[static_cast<std::size_t>(n++)] = translations[m];
            rotations[m] = Mat3<int>{};
        }
        if (n > 0) {
            std::string found(1, ' ');
            Lattice_Type_Of_Group(n, centrings, found);
            capacity_error = Symmetry_Error() && Symmetry_Error_Message() == too_many_centrings;
            letter = found[0];
        }
    }

    std::string inversion;
    int centre = -1;
    for (int m = 0; m < available && centre < 0; ++m)
        if (is_signed_identity(rotations[m], -1)) centre = m;
    if (centre >= 0) {
        const Vec3<float>& t = translations[static_cast<std::size_t>(centre)];
        rotations[static_cast<std::size_t>(centre)] = Mat3<int>{};
        const float size = std::fabs(t[0]) + std::fabs(t[1]) + std::fabs(t[2]);
        if (size < 0.0002f) {
            core::assign_fixed(symbol, std::string{'-', letter});
        } else {
            const std::array<float, 3> c{t[0] / 2.0f, t[1] / 2.0f, t[2] / 2.0f};
            std::string position(40, ' ');
            core::Vector_To_Fraction_Text_Wide(c, position);
            inversion = "-1";
            inversion.append(core::trim(position));
            inversion = core::fixed(inversion, 20);
            if (first == 0) core::assign_fixed(symbol, std::string(1, letter));
        }
    } else if (first == 0) {
        core::assign_fixed(symbol, std::string(1, letter));
    }

    for (int m = 0; m < available; ++m) {
        if (is_zero(rotations[m])) continue;
        append_item(symbol, short_element_symbol(rotations[m], translations[m]));
    }
    append_item(symbol, inversion);

    // The element symbols cleared the error; a truncated result must still say so.
    if (capacity_error) Set_Symmetry_Error(too_many_centrings);
    if (overflow) Set_Symmetry_Error(too_many_generators);
}

}  // namespace kestrel::symmetry
