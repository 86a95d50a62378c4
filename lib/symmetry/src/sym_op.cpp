// SPDX-License-Identifier: GPL-3.0-or-later
// Operators: products, inverse, reduction, and the Jones-faithful writers and readers.
#include "kestrel/symmetry/sym_op.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/text_utils.hpp"
#include "symmetry_caches.hpp"

#include <algorithm>
#include <bit>  // for std::bit_cast
#include <cmath>
#include <cstdlib>

namespace kestrel::symmetry {

namespace {

using core::Mat3;
using core::Vec3;
namespace md = core::math3d_detail;

// Nearest integer, halves away from zero; NaN gives 0 and the range of int
// saturates, so no conversion is undefined.
int nint_saturated(float x) noexcept {
    if (std::isnan(x)) return 0;
    const float r = std::round(x);
    // 2147483520 is the largest float below 2^31. The largest int itself has no float form and
    // would round up to 2^31, which is out of range for the cast.
    if (r >= 2147483520.0f) return 2147483520;
    if (r <= -2147483520.0f) return -2147483520;
    return static_cast<int>(r);
}

bool is_xyz(char c) noexcept {
    return c == 'x' || c == 'X' || c == 'y' || c == 'Y' || c == 'z' || c == 'Z';
}
// Any character other than x or y gives column 2, so callers must test with is_xyz first.
int xyz_column(char c) noexcept {
    switch (c) {
        case 'x': case 'X': return 0;
        case 'y': case 'Y': return 1;
        default: return 2;
    }
}

// Real_To_Fraction_Text into a 25-character buffer, left-adjusted and trimmed.
// The trimmed fraction text of v, kept per value for the current tolerance.
const std::string& fraction_text(float v) {
    Fraction_Texts& memo = symmetry_caches().fractions;
    const auto epsilon_bits = std::bit_cast<std::uint32_t>(core::Math_Epsilon());
    // A text depends on the tolerance as well as on the value, so a changed tolerance makes every
    // slot stale at once.
    if (epsilon_bits != memo.epsilon_bits) {
        for (Fraction_Texts::Slot& s : memo.table) s.filled = false;
        memo.epsilon_bits = epsilon_bits;
    }
    const auto bits = std::bit_cast<std::uint32_t>(v);
    // Each value has a single possible slot, and another value with the same hash replaces it. The
    // reference returned can therefore change at a later call; callers copy or append the text
    // straight away.
    Fraction_Texts::Slot& slot = memo.table[Fraction_Texts::slot_of(bits)];
    if (slot.filled && slot.bits == bits) return slot.text;
    std::string buf(25, ' ');
    core::Real_To_Fraction_Text(v, buf);
    // The slot is marked empty while it is rewritten: if the assignment throws, old bits are not
    // left paired with a damaged text.
    slot.filled = false;
    slot.text.assign(core::trim(buf));
    slot.bits = bits;
    slot.filled = true;
    return slot.text;
}

}  // namespace

bool Same_Sym_Op(const Sym_Op& a, const Sym_Op& b) noexcept {
    if (a.Rotation_Part != b.Rotation_Part) return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (!(std::fabs(a.Translation_Part[i] - b.Translation_Part[i]) <= 0.0002f)) return false;
    return true;
}

// The count is held to the length of the list, and an empty list or n of zero or less gives true.
bool Sym_Op_Absent_From_List(const Sym_Op& op, int n, std::span<const Sym_Op> list) noexcept {
    const std::size_t count =
        n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), list.size());
    for (std::size_t i = 0; i < count; ++i)
        if (Same_Sym_Op(op, list[i])) return false;
    return true;
}

// Looks for a column among the first two whose absolute entries add up to more than 1. The
// threefold rotation -y,x-y,z has -1, -1, 0 in its second column, sum 2, while signed permutations
// of the axes give 1 in each column. The first rotation is skipped, so an operator that matters
// must not stand there alone.
bool Has_Hexagonal_Rotations(int n, std::span<const Mat3<int>> rotations) noexcept {
    if (n < 2) return false;
    const std::size_t count = std::min(static_cast<std::size_t>(n), rotations.size());
    for (std::size_t k = 1; k < count; ++k) {
        const Mat3<int>& m = rotations[k];
        for (int c = 0; c < 2; ++c) {
            long long s = 0;
            for (int r = 0; r < 3; ++r) s += std::llabs(static_cast<long long>(m(r, c)));
            if (s > 1) return true;
        }
    }
    return false;
}

// The product applies b first, then a: rotation Ra Rb and translation ta + Ra tb. The translation
// is not brought back into the cell; with Ra = -1 along an axis, ta = 0.25 and tb = 0.5 give
// -0.25.
Sym_Op Compose_Sym_Ops(const Sym_Op& a, const Sym_Op& b) noexcept {
    Sym_Op p;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            int s = 0;
            for (int k = 0; k < 3; ++k)
                s = md::add(s, md::mul(a.Rotation_Part(i, k), b.Rotation_Part(k, j)));
            p.Rotation_Part(i, j) = s;
        }
        float t = a.Translation_Part[static_cast<std::size_t>(i)];
        for (int k = 0; k < 3; ++k)
            t += static_cast<float>(a.Rotation_Part(i, k)) *
                 b.Translation_Part[static_cast<std::size_t>(k)];
        p.Translation_Part[static_cast<std::size_t>(i)] = t;
    }
    return p;
}

// The outputs are zeroed before the inputs are read, so they must not be the same objects as the
// inputs. A singular rotation sets the symmetry error and leaves both outputs zero.
void Invert_Sym_Op(const Mat3<int>& rotation, const Vec3<float>& translation,
                   Mat3<int>& inverse_rotation, Vec3<float>& inverse_translation) {
    Clear_Symmetry_Error();
    inverse_rotation = Mat3<int>{};
    inverse_translation = Vec3<float>{};
    Mat3<float> real{};
    for (std::size_t i = 0; i < 9; ++i) real.e[i] = static_cast<float>(rotation.e[i]);
    Mat3<float> inv{};
    int ifail = 0;
    core::Invert_Matrix_Checked(real, inv, ifail);
    if (ifail != 0) {
        Set_Symmetry_Error("Inversion Matrix Failed");
        return;
    }
    // Rounding removes the float noise of the inversion; the inverse is a whole-number matrix when
    // the determinant is 1 or -1. The translation below, -(inverse R) t, uses the unrounded
    // inverse.
    for (std::size_t i = 0; i < 9; ++i) inverse_rotation.e[i] = nint_saturated(inv.e[i]);
    for (int r = 0; r < 3; ++r) {
        float s = 0.0f;
        for (int c = 0; c < 3; ++c) s += inv(r, c) * translation[static_cast<std::size_t>(c)];
        inverse_translation[static_cast<std::size_t>(r)] = -s;
    }
}

void Reduce_Op_Translations(int n, int k, std::span<Vec3<float>> translations,
                            int* centre_flag) noexcept {
    const std::size_t count =
        n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), translations.size());
    for (std::size_t j = 0; j < count; ++j)
        for (float& c : translations[j]) {
            // Adding 10 before taking the fraction absorbs tiny negative noise: -0.00000001
            // becomes exactly 10 in float and then 0, not a value next to 1. Ordinary values just
            // wrap, -0.25 to 9.75 and then 0.75.
            const float s = c + 10.0f;
            c = s - std::floor(s);
        }
    if (centre_flag) *centre_flag = 2 - k;
}

// Writes each row as its letter terms followed by the translation, so that a row 0.5, -1, 0 with
// translation 0.25 becomes "x/2-y+1/4". Unlike Int_Sym_Op_To_Text it takes fractional coefficients
// and writes a number for an empty row.
void Sym_Op_To_Text(const Mat3<float>& m, const Vec3<float>& t, std::string& text) {
    static constexpr char letters[3] = {'x', 'y', 'z'};
    std::string out;
    for (int r = 0; r < 3; ++r) {
        std::string comp;
        float row_sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float v = m(r, c);
            row_sum += std::fabs(v);
            if (v == 0.0f) continue;
            std::string term = fraction_text(v);
            // A coefficient of 1 or -1 shrinks to its sign, and a leading plus is dropped. Later
            // terms keep the first character of the fraction text, which must be the sign, as it
            // also separates the terms.
            if (std::fabs(std::fabs(v) - 1.0f) <= 0.0002f) {
                if (!comp.empty())
                    term = term.substr(0, 1);
                else if (!term.empty() && term[0] == '-')
                    term = "-";
                else
                    term.clear();
            } else if (comp.empty() && !term.empty() && term[0] == '+') {
                term.erase(0, 1);
            }
            const std::size_t slash = term.find('/');
            if (slash != std::string::npos) {
                // The letter goes before the slash and replaces a numerator of 1: "+1/2" becomes
                // "+x/2", while "-2/3" becomes "-2x/3". The offset steps over the sign if there is
                // one.
                const std::size_t digits = (!term.empty() && (term[0] == '+' || term[0] == '-')) ? 1 : 0;
                if (term.substr(digits, slash - digits) == "1")
                    term.replace(digits, 1, 1, letters[c]);
                else
                    term.insert(slash, 1, letters[c]);
            } else {
                term.push_back(letters[c]);
            }
            comp += term;
        }
        const float tr = t[static_cast<std::size_t>(r)];
        // A negligible translation is left out only when the row already has a term, so a
        // component never ends up empty.
        if (!(std::fabs(tr) <= 0.0002f && !comp.empty())) {
            std::string tt = fraction_text(tr);
            if (row_sum <= 0.0006f && !tt.empty() && tt[0] == '+') tt.erase(0, 1);
            comp += tt;
        }
        out += comp;
        if (r < 2) out.push_back(',');
    }
    core::assign_fixed(text, core::without_blanks(out));
}

// A row of zeros with a negligible translation gives an empty component, so the text can hold ",,"
// or end in a comma; Magnetic_Op_Text fills such gaps afterwards.
void Int_Sym_Op_To_Text(const Mat3<int>& r, const Vec3<float>& t, std::string& text) {
    static constexpr char letters[3] = {'x', 'y', 'z'};
    std::string out;
    for (int i = 0; i < 3; ++i) {
        std::string comp;
        for (int c = 0; c < 3; ++c) {
            const int n = r(i, c);
            if (n == 0) continue;
            if (n == 1) {
                comp.push_back('+');
            } else if (n == -1) {
                comp.push_back('-');
            } else {
                if (n > 0) comp.push_back('+');
                core::put_int(comp, n, 3);
            }
            comp.push_back(letters[c]);
        }
        const float tr = t[static_cast<std::size_t>(i)];
        // NaN fails every comparison, so it is tested separately to show up in the text and not
        // pass for zero.
        if (std::fabs(tr) > 0.0002f || std::isnan(tr)) comp += fraction_text(tr);
        comp = core::without_blanks(comp);
        if (!comp.empty() && comp[0] == '+') comp.erase(0, 1);
        if (comp.size() > 25) comp.resize(25);
        out += comp;
        if (i < 2) out.push_back(',');
    }
    core::assign_fixed(text, out);
}

// Reads three components split by a comma or an asterisk and returns the determinant, or 0 after a
// reading error. Rows read before an error stay filled. Coefficients are single digits in front of
// a letter; "x/2" is refused, since its fraction has no numerator. start_column counts from 1, and
// smaller values mean the beginning.
int Read_Sym_Op_Text(std::string_view text, int start_column, Mat3<int>& rotation,
                     Vec3<float>* translation, std::optional<bool> check) {
    Clear_Symmetry_Error();
    const std::size_t len = core::len_trim(text);
    rotation = Mat3<int>{};
    if (translation) *translation = Vec3<float>{};
    std::size_t pos = start_column < 1 ? 0 : static_cast<std::size_t>(start_column - 1);

    for (int k = 0; k < 3; ++k) {
        if (pos >= len) {
            Set_Symmetry_Error(" Blank operator field");
            return 0;
        }
        const std::size_t start = pos;
        int sign = 1, coefficient = 1, constant_sign = 1;
        float numerator = 0.0f, denominator = 0.0f, scale = 1.0f;
        bool slash = false, point = false, seen = false, digit_read = false, separated = false;
        bool numerator_read = false;
        std::size_t i = pos;
        for (; i < len; ++i) {
            const char ch = text[i];
            if (ch == ' ') continue;
            if (ch == ',' || ch == '*') {
                separated = true;
                break;
            }
            seen = true;
            if (is_xyz(ch)) {
                // The entry is assigned, not summed, so a letter repeated in one component keeps
                // its last coefficient. Coefficient and sign go back to 1 for the next term.
                rotation(k, xyz_column(ch)) = coefficient * sign;
                coefficient = 1;
                sign = 1;
            } else if (ch == '+') {
                sign = 1;
            } else if (ch == '-') {
                sign = -1;
            } else if (ch == '/') {
                // A second slash divides what has been read so far: "1/2/3" turns the numerator
                // into 0.5 and ends as 0.5/3.
                if (slash && denominator != 0.0f) numerator /= denominator;
                slash = true;
                point = false;
                denominator = 0.0f;
                scale = 1.0f;
            } else if (ch == '.') {
                point = true;
                scale = 1.0f;
            } else if (ch >= '0' && ch <= '9') {
                const int d = ch - '0';
                // A digit right before a letter is that letter's coefficient;
                // its sign is the letter's, not the constant's ("1/2-2x" has
                // the constant +1/2).
                if (i + 1 < text.size() && is_xyz(text[i + 1])) {
                    coefficient = d;
                    continue;
                }
                constant_sign = sign;
                digit_read = true;
                numerator_read = numerator_read || !slash;
                float& value = slash ? denominator : numerator;
                if (point) {
                    // The scale grows tenfold with each decimal: ".25" adds 2/10, then 5/100. It
                    // restarts at every point and slash, so numerator and denominator can both
                    // have decimals.
                    scale *= 10.0f;
                    value += static_cast<float>(d) / scale;
                } else {
                    value = 10.0f * value + static_cast<float>(d);
                }
            } else {
                std::string message = " Invalid character... ";
                message.push_back(ch);
                message += " in operator string";
                Set_Symmetry_Error(message);
                return 0;
            }
        }
        if (!seen) {
            Set_Symmetry_Error(" Blank operator field");
            return 0;
        }
        // A fraction needs a numerator and a denominator other than zero:
        // x+1/0 or x+1/ is not x+1.
        if (slash && (denominator == 0.0f || !numerator_read)) {
            Set_Symmetry_Error(std::string(" Wrong fraction in operator string: ") + std::string(text));
            return 0;
        }
        // Without a translation argument the constants are still parsed and checked, then dropped.
        // A component without digits keeps the zero set at the start.
        if (translation && digit_read) {
            float v = numerator;
            if (slash && denominator != 0.0f) v /= denominator;
            (*translation)[static_cast<std::size_t>(k)] = static_cast<float>(constant_sign) * v;
        }
        // A component not closed by a separator is read again for the next row. "x,y" thus gives
        // two equal rows and a determinant of 0, which the check below reports.
        pos = separated ? i + 1 : start;
    }
    const int det = core::Determinant_Int_3x3(rotation);
    // The check is on by default. With it off, a singular matrix sets no error, and only the
    // symmetry error tells the 0 returned for it from that of a failed reading.
    if (det == 0 && check.value_or(true))
        Set_Symmetry_Error(std::string(" The above operator is wrong: ") + std::string(text));
    return det;
}

// The text after the last comma is read as the time reversal and the rest as the three components:
// "u,-v,w,-1" gives the rows u, -v, w and -1. The number must be present, or the third component
// is taken for it. time_reversal stays 0 if it cannot be read.
void Read_Moment_Op_Text(std::string_view text, Mat3<int>& rotation, int& time_reversal,
                         std::optional<bool> check) {
    Clear_Symmetry_Error();
    time_reversal = 0;
    rotation = Mat3<int>{};
    std::string_view ops = text;
    const std::size_t last_comma = text.rfind(',');
    if (last_comma != std::string_view::npos) {
        int value = 0;
        const core::Fmt_Target target = &value;
        if (core::list_read(text.substr(last_comma + 1), std::span(&target, 1)) == 0)
            time_reversal = value;
        ops = text.substr(0, last_comma);
    }
    const std::string work = core::adjustl(core::Lower_Case(ops));
    const std::size_t len = core::len_trim(work);
    std::size_t pos = 0;
    // The four letters of the keyword and the one character after them are skipped. The text is
    // already in lower case and left-adjusted, so capitals and leading blanks do not matter.
    if (work.compare(0, 4, "msym") == 0 || work.compare(0, 4, "dsym") == 0) pos = 5;

    const auto blank_field = [&] {
        Set_Symmetry_Error(std::string(" Blank operator field ") + std::string(text));
    };
    for (int k = 0; k < 3; ++k) {
        if (pos >= len) return blank_field();
        const std::size_t start = pos;
        int sign = 1;
        bool seen = false, separated = false;
        std::size_t i = pos;
        for (; i < len; ++i) {
            const char ch = work[i];
            if (ch == ' ') continue;
            if (ch == ',' || ch == '*') {
                separated = true;
                break;
            }
            seen = true;
            // Only signs and the letters u, v, w are accepted, so every entry is -1, 0 or 1 and a
            // digit ends the reading with an error.
            if (ch == 'u' || ch == 'v' || ch == 'w') {
                rotation(k, ch - 'u') = sign;
                sign = 1;
            } else if (ch == '+') {
                sign = 1;
            } else if (ch == '-') {
                sign = -1;
            } else {
                std::string message = " Invalid character... ";
                message.push_back(ch);
                message += " in Sym. Op.";
                Set_Symmetry_Error(message);
                return;
            }
        }
        if (!seen) return blank_field();
        pos = separated ? i + 1 : start;
    }
    // Here the determinant is checked only on request, the opposite default to Read_Sym_Op_Text.
    if (check.value_or(false) && core::Determinant_Int_3x3(rotation) == 0)
        Set_Symmetry_Error(std::string(" The above operator is wrong ") + std::string(text));
}

}  // namespace kestrel::symmetry
