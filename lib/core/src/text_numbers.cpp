// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_numbers.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_utils.hpp"

namespace kestrel::core {

namespace {

// Reads numbers, fractions and linear expressions from text, and writes a value with its
// uncertainty back as text. A setting transformation is cut into a matrix half and an origin half;
// the matrix half goes row by row through Read_Linear_Triplet and Read_Linear_Expression, and each
// coefficient and origin component ends in read_fraction. Lists of plain numbers go through
// GETNUM, which Read_Values_With_Sigma also calls for each number and each uncertainty. Failures
// are reported through the text error state. Read_Fraction_Value and Read_Linear_Expression do not
// clear it, so an earlier error stays unless their caller clears it first.
constexpr std::string_view illegal_symbol = " The provided symbol is illegal: ";

// The next blank-delimited word of s from pos on (empty at the end), moving pos
// past it: the word Cut_First_Word would take, without reshifting the text,
// so that long lines cost linear time.
std::string_view next_word(std::string_view s, std::size_t& pos) noexcept {
    while (pos < s.size() && s[pos] == ' ') ++pos;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] != ' ') ++pos;
    return s.substr(start, pos - start);
}

// 10^x in single precision; huge exponents give infinity or zero.
float power_of_ten(long long x) {
    return static_cast<float>(std::pow(10.0, static_cast<double>(x)));
}

// One real in free format from the start of s (leading blanks skipped, the
// item ends at a blank, comma or slash).
bool read_free_real(std::string_view s, float& v) {
    // Reads into a local, so that a failed read leaves v as the caller had it.
    float x = 0.0f;
    Fmt_Target t = &x;
    if (list_read(s, std::span<const Fmt_Target>(&t, 1)) != 0) return false;
    v = x;
    return true;
}

// Read_Fraction_Value returning whether it succeeded.
bool read_fraction(std::string_view text, float& value) {
    // Blank text is 1 and a lone sign is plus or minus 1, because a coefficient may be left out:
    // Read_Linear_Expression hands over "-" for the term "-x".
    if (is_blank(text)) {
        value = 1.0f;
        return true;
    }
    if (len_trim(text) == 1) {
        if (text[0] == '+') {
            value = 1.0f;
            return true;
        }
        if (text[0] == '-') {
            value = -1.0f;
            return true;
        }
    }
    const std::size_t p = text.find('/');
    if (p == std::string_view::npos) {
        if (!read_free_real(text, value)) {
            value = 0.0f;
            Set_Text_Error(std::string(illegal_symbol) + std::string(trim_right(text)));
            return false;
        }
        return true;
    }
    // "-1/2" splits into "-1" and "2". The sign stays with the numerator, and each side is read as
    // a real of its own, so "0.5/2" is 0.25.
    const std::string_view num = text.substr(0, p);
    const std::string_view den = text.substr(p + 1);
    float n = 0.0f, d = 0.0f;
    if (!read_free_real(num, n)) {
        value = 0.0f;
        Set_Text_Error(std::string(illegal_symbol) + std::string(trim_right(num)));
        return false;
    }
    if (!read_free_real(den, d)) {
        value = 0.0f;
        Set_Text_Error(std::string(illegal_symbol) + std::string(trim_right(den)));
        return false;
    }
    // A zero denominator (or a quotient beyond single precision) has no value:
    // an infinity or NaN taken as read would go on into the matrix or origin
    // the fraction belongs to.
    const float q = d == 0.0f ? 0.0f : n / d;
    if (d == 0.0f || !std::isfinite(q)) {
        value = 0.0f;
        Set_Text_Error(std::string(illegal_symbol) + std::string(trim(text)));
        return false;
    }
    value = q;
    return true;
}

// Positions of the characters c outside double-quoted sections.
template <class Pred>
std::vector<std::size_t> unquoted_positions(std::string_view s, Pred pred) {
    std::vector<std::size_t> r;
    // Each quote mark flips the state and is never given to pred itself. After an unclosed quote
    // nothing more is found.
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && pred(s[i])) r.push_back(i);
    }
    return r;
}

// Entries beyond the matrix are dropped, so a view smaller than 3 by 3 receives the part that
// fits.
void store(MatView<float> m, std::ptrdiff_t i, std::ptrdiff_t j, float v) {
    if (i < m.rows() && j < m.cols()) m(i, j) = v;
}

}  // namespace

// Moves the first word of line to word and leaves the rest in line, shifted to the left. Both
// lengths leave out closing blanks: "12 abc" gives a word length of 2 and a rest length of 3. A
// blank line gives a blank word and two zeros. Any output pointer may be null.
void Cut_First_Word(std::string& line, int* rest_length, std::string* word, int* word_length) {
    if (rest_length) *rest_length = 0;
    if (word_length) *word_length = 0;
    if (word) assign_fixed(*word, "");
    line = adjustl(line);
    if (!is_blank(line)) {
        const std::size_t p = line.find(' ');
        std::string_view w;
        std::string rest;
        if (line.size() == 1 || p == std::string::npos) {
            w = line;
        } else {
            w = std::string_view(line).substr(0, p);
            rest = line.substr(p);
        }
        if (word) assign_fixed(*word, w);
        if (word_length) *word_length = static_cast<int>(len_trim(w));
        // w is a view into line, so the word and its length had to be taken before line is
        // overwritten here.
        assign_fixed(line, rest);
        line = adjustl(line);
    }
    if (rest_length) *rest_length = static_cast<int>(len_trim(line));
}

// Reads blank-separated numbers until the text ends or a word fails. The numbers before a failing
// word stay in the arrays and count tells how many there are; a blank line succeeds with a count
// of 0. The integer parts come from the mantissa alone, without the exponent: "1.5E2" gives the
// value 150 and the integer part 1.
bool GETNUM(std::string_view line, VecView<float> values, VecView<int> integer_parts, int& count) {
    Clear_Text_Error();
    for (std::ptrdiff_t i = 0; i < values.size(); ++i) values[i] = 0.0f;
    for (std::ptrdiff_t i = 0; i < integer_parts.size(); ++i) integer_parts[i] = 0;
    count = 0;
    const std::ptrdiff_t capacity =
        values.size() < integer_parts.size() ? values.size() : integer_parts.size();

    // Upper case lets the tests below look for "E" alone, so "1e3" reads like "1E3".
    const std::string work = Upper_Case(line);
    std::size_t pos = 0;
    constexpr long long int_limit = std::numeric_limits<int>::max();
    // An exponent beyond this already over- or underflows every single real.
    constexpr long long exponent_limit = 100000;

    for (;;) {
        const std::string_view w = next_word(work, pos);
        if (w.empty()) return true;

        for (char c : w) {
            // A plus sign is not in this set, so "+1" and "1E+5" are both refused.
            if (!is_digit(c) && c != '.' && c != '-' && c != 'E') {
                Set_Text_Error("The variable cannot be computed as a number in GETNUM");
                return false;
            }
        }
        const bool negative = w[0] == '-';
        // Digits start after the sign, and positions count from the start of the word. In "-12.5"
        // the point is at 3, so the first digit weighs 10^(3 - 1 - 1) = 10, the next 1 and the
        // last 0.1. Without a point the mantissa's end takes its place.
        const std::size_t s = negative ? 1 : 0;
        const std::size_t d = w.find('.');
        const std::size_t e = w.find('E');
        const std::size_t n = e != std::string_view::npos ? e : w.size();  // mantissa end (exclusive)
        // Decimal exponent of the first mantissa digit.
        long long q = static_cast<long long>(d != std::string_view::npos ? d : n) -
                      static_cast<long long>(s) - 1;

        // A number holds a digit in its mantissa, one point at most, and
        // an exponent mark followed by digits: "0.25.5" (a doubled point),
        // "1E", "1.5E-" and words without a digit ("-", ".", "E5") are typing
        // faults, not numbers, and reading them as some value would hide them.
        bool mantissa_digit = false;
        for (std::size_t k = s; k < n; ++k) mantissa_digit = mantissa_digit || is_digit(w[k]);
        const bool one_point = d == std::string_view::npos || w.find('.', d + 1) == std::string_view::npos;
        const bool exponent_digit =
            e == std::string_view::npos ||
            (e + 1 < w.size() && (is_digit(w[e + 1]) || (w[e + 1] == '-' && e + 2 < w.size())));
        if (!mantissa_digit || !one_point || !exponent_digit) {
            Set_Text_Error("Limits of digit variable exceeded in GETNUM");
            return false;
        }

        float value = 0.0f;
        long long ipart = 0;
        if (n > s) {
            // A second sign, as in "--5", passes the tests above and is stopped here.
            if (!is_digit(w[s]) && w[s] != '.') {
                Set_Text_Error("Limits of digit variable exceeded in GETNUM");
                return false;
            }
            for (std::size_t k = s; k < n; ++k) {
                const char c = w[k];
                if (is_digit(c)) {
                    const int digit = c - '0';
                    // Zeros add nothing; skipping them also keeps 0 x 10^50
                    // (an infinity in single precision) from giving NaN.
                    if (digit != 0)
                        value += static_cast<float>(digit) * std::pow(10.0f, static_cast<float>(q));
                    // The weight falls for a zero digit too, while the point takes no step: in
                    // "1.05" the 1 has q = 0, the 0 has q = -1 and the 5 has q = -2.
                    --q;
                    // The integer part saturates instead of overflowing.
                    if (d == std::string_view::npos || k < d)
                        ipart = ipart > (int_limit - digit) / 10 ? int_limit : ipart * 10 + digit;
                } else if (c != '.') {
                    Set_Text_Error("Limits of digit variable exceeded in GETNUM");
                    return false;
                }
            }
        }

        long long exponent = 0;
        if (e != std::string_view::npos) {
            std::size_t k = e + 1;
            bool exp_negative = false;
            if (k < w.size() && w[k] == '-') {
                exp_negative = true;
                ++k;
            }
            for (; k < w.size(); ++k) {
                // The test above looks only at the start of the exponent; the rest is checked
                // here, which refuses "1E5.5" and "1E5E2".
                if (!is_digit(w[k])) {
                    Set_Text_Error("Limits of digit variable exceeded in GETNUM");
                    return false;
                }
                // Growth stops once the limit is reached, so the exponent never passes 999999 and
                // a long run of digits cannot overflow. The remaining digits are still checked.
                if (exponent < exponent_limit) exponent = exponent * 10 + (w[k] - '0');
            }
            if (exp_negative) exponent = -exponent;
        }

        // Tested only when a further good number has been read, so text that fills the arrays
        // exactly still succeeds. On failure the arrays stay full and count equals the capacity.
        if (count >= capacity) {
            Set_Text_Error("Dimension of the values array exceeded in GETNUM");
            return false;
        }
        ++count;
        integer_parts[count - 1] = static_cast<int>(negative ? -ipart : ipart);
        if (negative) value = -value;
        // Zero skips the scaling, since 0 times an infinite power, as in "0E99", would give NaN.
        if (value != 0.0f) {
            if (exponent > 0) value *= power_of_ten(exponent);
            // The power is taken with a positive exponent and then inverted: for "1E-40" it is
            // infinite in single precision, and the value becomes 0.
            if (exponent < 0) value *= 1.0f / power_of_ten(-exponent);
        }
        values[count - 1] = value;
    }
}

// Reads words such as "12.34(5)", a value with its uncertainty in brackets; a word without
// brackets keeps a sigma of 0. Reading stops at the first bad word, and the pairs before it stay.
// When the number is good but the bracket content is not, the value is already stored and counted,
// with its sigma still 0.
bool Read_Values_With_Sigma(std::string_view text, VecView<float> values, VecView<float> sigmas,
                            int& count) {
    for (std::ptrdiff_t i = 0; i < values.size(); ++i) values[i] = 0.0f;
    for (std::ptrdiff_t i = 0; i < sigmas.size(); ++i) sigmas[i] = 0.0f;
    count = 0;
    Clear_Text_Error();
    if (is_blank(text)) {
        Set_Text_Error("Blank line");
        return false;
    }
    const std::ptrdiff_t capacity = values.size() < sigmas.size() ? values.size() : sigmas.size();
    std::size_t pos = 0;
    constexpr std::size_t none = std::string_view::npos;

    // One number read by GETNUM: exactly one and no error.
    auto read_one = [](std::string_view s, float& v) {
        float x[1] = {0.0f};
        int ix[1] = {0};
        int n = 0;
        // GETNUM accepts blank text with a count of 0, so the count must be tested as well; this
        // is what refuses "5()" and a word that starts with its bracket.
        if (!GETNUM(s, x, ix, n) || n != 1) return false;
        v = x[0];
        return true;
    };

    for (;;) {
        const std::string_view w = next_word(text, pos);
        if (w.empty()) return true;
        const std::size_t open = w.find('(');
        const std::size_t close = w.find(')');
        // Refuses a bracket without its partner and a closing one before the opening one, so that
        // the lengths computed below cannot wrap round.
        if ((open == none) != (close == none) || (open != none && close < open)) {
            Set_Text_Error("Wrong format using Standard values");
            return false;
        }
        const std::string_view number = open == none ? w : w.substr(0, open);
        float v = 0.0f;
        if (!read_one(number, v)) {
            Set_Text_Error("Bad format");
            return false;
        }
        if (count >= capacity) {
            Set_Text_Error("Dimension of the values array exceeded in Read_Values_With_Sigma");
            return false;
        }
        ++count;
        values[count - 1] = v;
        if (open == none) continue;

        float sig = 0.0f;
        if (!read_one(w.substr(open + 1, close - open - 1), sig)) {
            Set_Text_Error("Bad format");
            return false;
        }
        // The uncertainty counts in units of the number's last decimal.
        const std::size_t point = number.find('.');
        // open is also the length of number, so the difference counts its decimals: for "12.34(5)"
        // it is 5 - 2 - 1 = 2, and 5 becomes 0.05. Without a point the uncertainty stands as
        // written: "123(4)" gives 4.
        if (point != none) sig /= power_of_ten(static_cast<long long>(open - point - 1));
        sigmas[count - 1] = sig;
    }
}

// The result is dropped here, so a caller learns of a failure from the text error state; the value
// is then 0, which a good text can give too.
void Read_Fraction_Value(std::string_view text, float& value) { read_fraction(text, value); }

// Gives the coefficient of each symbol: with x, y and z, "1/2x-y" gives 1/2, -1 and 0. A symbol
// that does not occur keeps 0, so an empty expression is a zero row without an error. The symbols
// are matched by exact case, and each may stand in one term only.
void Read_Linear_Expression(std::string_view expression, std::array<float, 3>& coefficients,
                            const std::array<char, 3>& symbols) {
    coefficients = {0.0f, 0.0f, 0.0f};
    const std::vector<std::size_t> signs =
        unquoted_positions(expression, [](char c) { return c == '+' || c == '-'; });

    // At most three terms: more than three signs, or three signs after a
    // leading term, cannot be read. Say so instead of returning a zero row.
    if (signs.size() > 3 || (signs.size() == 3 && !is_blank(expression.substr(0, signs[0])))) {
        Set_Text_Error(std::string(illegal_symbol) + std::string(trim_right(expression)));
        return;
    }

    std::vector<std::string_view> terms;
    std::size_t start = 0;
    for (std::size_t p : signs) {
        // A sign at position 0 opens the first term instead of closing an empty one: "-x+y" gives
        // "-x" and "+y".
        if (p > 0) terms.push_back(expression.substr(start, p - start));
        start = p;
    }
    terms.push_back(expression.substr(start));

    bool used[3] = {false, false, false};
    for (std::string_view raw : terms) {
        // Only the plus is removed. A minus must stay, because read_fraction takes the sign of the
        // coefficient from it.
        if (!raw.empty() && raw[0] == '+') raw.remove_prefix(1);
        std::string term = without_blanks(raw);
        std::size_t p = std::string::npos;
        int k = 0;
        for (; k < 3; ++k) {
            p = term.find(symbols[static_cast<std::size_t>(k)]);
            if (p != std::string::npos) break;
        }
        if (k == 3) continue;  // a constant term
        if (used[k]) {
            Set_Text_Error(std::string(illegal_symbol) + std::string(trim_right(expression)));
            return;
        }
        used[k] = true;
        const bool then_slash = p + 1 < term.size() && term[p + 1] == '/';
        // The symbol turns into 1 where a number would otherwise be lacking: "x" becomes "1",
        // "x/2" becomes "1/2" and "-x/2" becomes "-1/2". Elsewhere it is blanked out: "2x" leaves
        // "2", "2x/3" leaves "2/3", and "-x" leaves "-", which read_fraction takes as -1.
        const bool unit = (p == 0 && (term.size() == 1 || then_slash)) ||
                          (p > 0 && term[p - 1] == '-' && then_slash);
        term[p] = unit ? '1' : ' ';
        // A failed term leaves a coefficient of 0 and sets the text error, while the terms after
        // it are still read.
        read_fraction(without_blanks(term), coefficients[static_cast<std::size_t>(k)]);
    }
}

void Read_Linear_Triplet(std::string_view text, MatView<float> matrix,
                         const std::array<char, 3>& symbols) {
    Clear_Text_Error();
    const std::size_t i = text.find(',');
    // The rows are cut at the first and the last comma. With one comma both positions are equal
    // and the middle row stays empty; with none the whole text is the third row. Neither is an
    // error here, which is why Read_Setting_Transformation counts the commas itself.
    const std::size_t j = text.rfind(',');
    std::string_view parts[3];
    if (i == std::string_view::npos) {
        parts[2] = text;
    } else {
        parts[0] = text.substr(0, i);
        if (j > i) parts[1] = text.substr(i + 1, j - i - 1);
        parts[2] = text.substr(j + 1);
    }
    for (std::ptrdiff_t r = 0; r < 3; ++r) {
        std::array<float, 3> row{};
        Read_Linear_Expression(without_blanks(parts[r]), row, symbols);
        for (std::ptrdiff_t c = 0; c < 3; ++c) store(matrix, r, c, row[static_cast<std::size_t>(c)]);
    }
}

// Reads text such as "a,b,c;0,0,1/2" into matrix rows and an origin shift. Both outputs are zeroed
// first and filled as reading goes on, so after a failure they may hold a part of the result;
// callers must look at the text error state.
void Read_Setting_Transformation(std::string_view text, MatView<float> matrix,
                                 std::array<float, 3>& origin,
                                 std::optional<std::array<char, 4>> codes) {
    Clear_Text_Error();
    for (std::ptrdiff_t r = 0; r < 3; ++r)
        for (std::ptrdiff_t c = 0; c < 3; ++c) store(matrix, r, c, 0.0f);
    origin = {0.0f, 0.0f, 0.0f};
    // The text is turned to lower case before it is searched, so symbols passed in codes must be
    // lower case to match.
    const std::array<char, 4> code = codes.value_or(std::array<char, 4>{'a', 'b', 'c', ';'});
    const std::array<char, 3> symbols = {code[0], code[1], code[2]};
    const char separator = code[3];

    std::string work(text);
    if (const std::size_t p = work.find('('); p != std::string::npos) work[p] = ' ';
    if (const std::size_t p = work.find(')'); p != std::string::npos) work[p] = ' ';
    work = adjustl(Lower_Case(work));

    const std::size_t sep = work.find(separator);
    if (sep == std::string::npos) {
        Set_Text_Error(std::string(" No appropriate separator (") + separator +
                       ") is present in the input string:" + std::string(trim_right(text)));
        return;
    }
    // Both halves are views into work, which must not change from here on.
    std::string_view matrix_part = std::string_view(work).substr(0, sep);
    std::string_view origin_part = std::string_view(work).substr(sep + 1);
    // The halves may come in either order, and the one that holds the first symbol is the matrix:
    // "0,0,0;a,b,c" is swapped here.
    if (matrix_part.find(symbols[0]) == std::string_view::npos) std::swap(matrix_part, origin_part);

    Clear_Text_Error();
    Read_Linear_Triplet(matrix_part, matrix, symbols);
    // There is no return yet: the origin is still read, so that it is filled even when the matrix
    // is bad. The error test after it ends the call.
    if (Text_Error_Flag())
        Set_Text_Error(" Bad matrix setting...: " + std::string(trim_right(Text_Error_Message())));

    const std::vector<std::size_t> commas =
        unquoted_positions(origin_part, [](char c) { return c == ','; });
    if (commas.size() != 2) {
        Set_Text_Error(" Bad origin setting...: " + std::string(trim_right(origin_part)));
        return;
    }
    const std::string_view components[3] = {
        origin_part.substr(0, commas[0]),
        origin_part.substr(commas[0] + 1, commas[1] - commas[0] - 1),
        origin_part.substr(commas[1] + 1)};
    bool failed = false;
    // All three components are read even after one fails; the failed ones become 0.
    for (std::size_t k = 0; k < 3; ++k)
        if (!read_fraction(components[k], origin[k])) failed = true;
    if (failed) {
        Set_Text_Error(" Bad origing setting...: " + std::string(trim_right(Text_Error_Message())) +
                       " :: " + std::string(trim_right(origin_part)));
        return;
    }
    // Three rows, two commas: "a,b" would read as a matrix with a zero row,
    // whose failure would only show later as a singular matrix.
    if (Text_Error_Flag()) return;
    const std::vector<std::size_t> row_commas =
        unquoted_positions(matrix_part, [](char c) { return c == ','; });
    // The count is tested first, so both comma positions exist when the later tests use them.
    if (row_commas.size() != 2 || is_blank(matrix_part.substr(0, row_commas[0])) ||
        is_blank(matrix_part.substr(row_commas[0] + 1, row_commas[1] - row_commas[0] - 1)) ||
        is_blank(matrix_part.substr(row_commas[1] + 1)))
        Set_Text_Error(" Bad matrix setting...: " + std::string(trim(matrix_part)));
}

// Writes the uncertainty in units of the last decimal shown, the form Read_Values_With_Sigma
// reads. For 12.3456 and 0.012 the uncertainty is scaled by ten three times, to 12, so the value
// gets three decimals: "12.346(12)". An uncertainty of 2 or more is not scaled, and the value is
// then shown without decimals. The sign of sigma is ignored.
void Value_Sigma_Text(float value, float sigma, std::string& text) {
    float s = std::fabs(sigma);
    std::string out;
    // Without a usable uncertainty the value is written alone, with no brackets. The test also
    // keeps zero out of the loop below, which would never end for it.
    if (!std::isfinite(value) || !std::isfinite(s) || s < 1e-7f) {
        std::string f;
        if (std::fabs(value) > 999999.0f)
            put_general(f, value, 15, 7);
        else
            put_fixed(f, value, 16, 5);
        out = std::string(trim(f));
    } else {
        int k = 0;
        while (s < 2.0f) {  // s >= 1e-7 here, so at most eight rounds
            s *= 10.0f;
            ++k;
        }
        // Halves away from zero; the digits of a huge uncertainty through the
        // integer field when they fit, else through a fixed field.
        const double r = std::round(static_cast<double>(s));
        std::string digits;
        if (r < 1e18)
            put_int(digits, static_cast<long long>(r), 20);
        else
            put_fixed(digits, r, 45, 0);
        std::string_view dv = trim(digits);
        if (!dv.empty() && dv.back() == '.') dv.remove_suffix(1);

        // A single real has at most 39 integer digits and k <= 8 decimals.
        std::string v;
        put_fixed(v, value, 50, k);
        std::string_view vv = trim(v);
        // Without decimals the field may close with a point, which would stand before the bracket:
        // "123.(4)" instead of "123(4)".
        if (k == 0 && !vv.empty() && vv.back() == '.') vv.remove_suffix(1);
        out = without_blanks(std::string(vv) + "(" + std::string(dv) + ")");
    }
    // A value without a minus gets a blank in its place, so that the digits of both kinds start in
    // the same column.
    if (out.empty() || out[0] != '-') out.insert(out.begin(), ' ');
    assign_fixed(text, out);
}

}  // namespace kestrel::core
