// SPDX-License-Identifier: GPL-3.0-or-later
// Small text, number and pair-code utilities of the job reader, the table
// reader, the formula parser and the job writer.
#include <cmath>
#include <limits>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "pair_kinds.hpp"

namespace kestrel::radialsum {

namespace {

// The result put back into text at text's length.
void store(std::string& text, std::string_view result) {
    // The string's current size acts as its field width, so callers must size it beforehand; what
    // does not fit is lost.
    core::assign_fixed(text, result);
}

// Returns a view into the argument, so it must be used before that text changes. Tabs are not
// removed, and a text of blanks gives an empty view.
std::string_view leading_blanks_removed(std::string_view s) {
    std::size_t a = 0;
    while (a < s.size() && s[a] == ' ') ++a;
    return s.substr(a);
}

bool is_quote(char c) noexcept {
    return c == '"' || c == '\'';
}

template <class F>
std::string change_unquoted(std::string_view text, F change) {
    std::string out(core::trim_right(text));
    // Holds the quote character that opened the current string, or 0 outside one. The other kind
    // of quote is plain text inside: upper-casing ab "it's" c gives AB "it's" C. A quote left open
    // protects the rest of the text.
    char open = 0;
    for (char& c : out) {
        if (open) {
            if (c == open) open = 0;
        } else if (is_quote(c)) {
            open = c;
        } else {
            c = change(c);
        }
    }
    return out;
}

void console(std::string_view line) {
    core::unit_write_record(core::Stdout_Unit, line);
}

// One number read in free form into a double that starts at 0; the status
// of the read, or 3 for an exponent letter without a final digit.
int read_free(std::string_view text, double& v) {
    // A text such as 1.5E is turned away before the read, so v keeps the value the caller gave it.
    const std::string_view t = core::trim_right(text);
    if (t.find_first_of("Ee") != std::string_view::npos && (t.empty() || !Is_Digit_Char(t.back())))
        return 3;
    return core::list_read(text, {{core::Fmt_Target{&v}}});
}

template <class V>
void format_number(V value, std::string& text, std::string_view format) {
    // The width is taken before the text is blanked. An unusable format or a failed write
    // therefore leaves a blank field of the old size, not the old contents.
    const std::size_t width = text.size();
    text.assign(width, ' ');
    // Callers pass the bare descriptor: F10.3 becomes (F10.3).
    const core::Format f("(" + std::string(core::trim_right(format)) + ")");
    if (!f.valid()) return;
    std::vector<core::Fmt_Value> values;
    // The value keeps its class, integer or real, so the format has to bring a matching
    // descriptor.
    if constexpr (std::is_integral_v<V>)
        values.emplace_back(static_cast<long long>(value));
    else
        values.emplace_back(static_cast<double>(value));
    std::vector<std::string> records;
    if (!core::format_write(f, values, records) || records.empty()) return;
    store(text, core::adjustl(records.front()));
}

template <class V>
void write_named(int unit, std::string_view name, V value, std::string_view format) {
    // Numbers are limited to 32 characters here. With F8.3, the value 2.5 is written as 2.500 and
    // trimmed to 2.5 before the line goes out.
    std::string work(32, ' ');
    format_number(value, work, format);
    Trim_Trailing_Zeros(work);
    core::unit_write_record(unit, " " + std::string(core::trim_right(name)) + " = " +
                                      std::string(core::trim_right(work)));
}

}  // namespace

// Reduces runs of blanks and tabs to one blank and drops leading ones. Split_At_Delimiter relies
// on this when it looks just one character past a blank.
void Squeeze_Blanks(std::string& text) {
    std::string out;
    for (char ch : text) {
        // Unsigned, so that bytes above 127 do not compare as negative and are kept.
        const auto c = static_cast<unsigned char>(ch);
        if (ch == ' ' || ch == '\t') {
            if (!out.empty() && out.back() != ' ') out.push_back(' ');
        } else if (c <= 8 || (c >= 10 && c <= 31)) {
            // Control characters vanish without leaving a blank; tab, code 9, was handled above.
            continue;
        } else {
            out.push_back(ch);
        }
    }
    store(text, out);
}

// Removes codes 0 to 32, control characters included, and closes the gaps; the freed end is filled
// with blanks.
void Drop_Whitespace(std::string& text) {
    std::string out;
    for (char ch : text)
        if (static_cast<unsigned char>(ch) > 32) out.push_back(ch);
    store(text, out);
}

// For instance Fe2 becomes Fe, followed by blanks up to the old length.
void Keep_Letters(std::string& text) {
    std::string out;
    for (char ch : text)
        if (Is_Letter_Char(ch)) out.push_back(ch);
    store(text, out);
}

// A backslash is dropped and the character after it kept, so a doubled one yields a single
// backslash and a lone one at the end disappears. Leading blanks go as well.
void Remove_Backslashes(std::string& text) {
    const std::string_view s = leading_blanks_removed(text);
    std::string out;
    bool escaped = false;
    for (char c : s) {
        if (!escaped && c == '\\') {
            escaped = true;
            continue;
        }
        escaped = false;
        out.push_back(c);
    }
    store(text, out);
}

// Positive n moves the text right, negative left, at constant length: abcd becomes blank-abc for 1
// and bcd-blank for -1. Characters pushed over an end are lost.
void Shift_Text(std::string& text, int n) {
    const long len = static_cast<long>(text.size());
    if (n == 0) return;
    // Past this test |n| is below the length, which the substring arithmetic below needs.
    if (std::labs(n) >= len) {
        text.assign(text.size(), ' ');
        return;
    }
    if (n > 0)
        text = std::string(static_cast<std::size_t>(n), ' ') +
               text.substr(0, static_cast<std::size_t>(len - n));
    else
        text = text.substr(static_cast<std::size_t>(-n)) +
               std::string(static_cast<std::size_t>(-n), ' ');
}

// p counts from 1, and a p outside the text changes nothing. The rest moves right within the fixed
// length: XY at 3 in abcd plus two blanks gives abXYcd, while a text without spare blanks loses
// its end.
void Insert_Text(std::string& text, std::string_view insertion, int p) {
    if (p < 1 || static_cast<std::size_t>(p) > text.size() + 1) return;
    const std::string_view ins = core::trim_right(insertion);
    const std::size_t at = static_cast<std::size_t>(p - 1);
    store(text, text.substr(0, at) + std::string(ins) + text.substr(at));
}

// The search uses the substring with its trailing blanks, but the removal takes its length without
// them, so blanks matched at the end stay in the text. A blank substring changes nothing.
void Remove_First_Substring(std::string& text, std::string_view substring) {
    const std::size_t n = core::len_trim(substring);
    if (n == 0 || substring.empty()) return;
    const std::size_t at = text.find(substring);
    if (at == std::string::npos) return;
    store(text, text.substr(0, at) + text.substr(at + n));
}

// Each pass searches from the start again, so a match formed by closing a gap goes too: removing
// ab from aabb leaves ab, then nothing.
void Remove_All_Substrings(std::string& text, std::string_view substring) {
    if (core::len_trim(substring) == 0) return;
    // Each removal shortens the text's content, so the loop ends.
    for (std::size_t guard = 0; guard <= text.size() && text.find(substring) != std::string::npos;
         ++guard)
        Remove_First_Substring(text, substring);
}

// The result loses trailing blanks, so it can be shorter than the input.
std::string Upper_Unquoted(std::string_view text) {
    return change_unquoted(text, core::upper_char);
}
std::string Lower_Unquoted(std::string_view text) {
    return change_unquoted(text, core::lower_char);
}

// Moves the first field of text into field and leaves the remainder in text, so repeated calls
// walk through the line. Without a delimiter the whole content becomes the field and text turns
// blank. The caller must size field, as its width limits what is kept.
void Split_At_Delimiter(std::string& text, std::string_view delimiters, std::string& field,
                        char* separator) {
    if (separator) *separator = ' ';
    Squeeze_Blanks(text);
    const std::size_t len = core::len_trim(text);
    // A blank text returns here with field untouched; only the separator has been set.
    if (len == 0) return;
    std::string out;
    bool escaped = false;
    std::size_t pos = 0;
    bool found = false;
    for (; pos < len; ++pos) {
        const char c = text[pos];
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            // The backslash itself is still copied to the field, so the caller has to unescape
            // after splitting.
            escaped = true;
        } else if (delimiters.find(c) != std::string_view::npos) {
            found = true;
            break;
        }
        out.push_back(c);
    }
    field.assign(field.size(), ' ');
    store(field, out);
    std::string rest;
    if (found && pos + 1 < len) {
        std::size_t after = pos + 1;
        char sep = text[pos];
        // A blank before a real delimiter counts as part of it: with blank and comma as
        // delimiters, a , b splits once, at the comma, and leaves b.
        if (sep == ' ' && delimiters.find(text[after]) != std::string_view::npos) {
            sep = text[after];
            ++after;
        }
        if (separator) *separator = sep;
        rest = text.substr(after, len - std::min(after, len));
    } else if (found && separator) {
        *separator = text[pos];
    }
    // Blanks after the delimiter are dropped, so they do not open an empty field on the next call.
    store(text, leading_blanks_removed(rest));
}

// count tells how many fields the text holds and can exceed fields.size(); the surplus is parsed
// but not stored. With a comma as delimiter, a,,b gives three fields, the middle one blank, while
// a trailing comma adds none.
void Parse_Delimited_Fields(std::string_view text, std::string_view delimiters,
                            std::span<std::string> fields, int& count) {
    std::string copy(core::trim_right(text));
    Squeeze_Blanks(copy);
    for (auto& f : fields) f.assign(f.size(), ' ');
    count = 0;
    while (core::len_trim(copy) > 0) {
        const std::size_t before = core::len_trim(copy);
        std::string scratch(copy.size(), ' ');
        std::string& field = (static_cast<std::size_t>(count) < fields.size())
                                 ? fields[static_cast<std::size_t>(count)]
                                 : scratch;
        ++count;
        // A field narrower than the text would lose characters; split into a
        // full-width scratch and cut at the end.
        std::string wide(copy.size(), ' ');
        Split_At_Delimiter(copy, delimiters, wide);
        // Unescaping waits until the field is cut, so that an escaped delimiter does not split:
        // a\,b,c gives a,b and c.
        Remove_Backslashes(wide);
        store(field, wide);
        if (core::len_trim(copy) >= before) break;  // no progress: cannot happen, but never loop
    }
}

// match is written only on success, so the caller should preset it to a value that means not
// found. Positions count from 1.
void Find_Matching_Bracket(std::string_view text, int p, int& match) {
    const int L = static_cast<int>(core::len_trim(text));
    if (p < 1 || p > static_cast<int>(text.size())) return;
    const char c = text[static_cast<std::size_t>(p - 1)];
    char partner = 0;
    int step = 0;
    switch (c) {
        case '(':
            partner = ')';
            step = 1;
            break;
        case '[':
            partner = ']';
            step = 1;
            break;
        case '{':
            partner = '}';
            step = 1;
            break;
        case '<':
            partner = '>';
            step = 1;
            break;
        case ')':
            partner = '(';
            step = -1;
            break;
        case ']':
            partner = '[';
            step = -1;
            break;
        case '}':
            partner = '{';
            step = -1;
            break;
        case '>':
            partner = '<';
            step = -1;
            break;
        default:
            console(std::string(" ") + c + " is not a valid delimiter");
            return;
    }
    // The bracket at p counts as the first level. In (a(b)c) from p = 1 the level rises to 2 at
    // position 3, falls to 1 at 5 and reaches 0 at 7, the match. Brackets of other kinds are
    // ignored. Closing brackets run the same loop backwards.
    int level = 1;
    for (int q = p + step; q >= 1 && q <= L; q += step) {
        const char d = text[static_cast<std::size_t>(q - 1)];
        if (d == c)
            ++level;
        else if (d == partner && --level == 0) {
            match = q;
            return;
        }
    }
    console(std::string(" ") + c + " has no matching delimiter");
}

void Read_Number_R8(std::string_view text, double& value, int& status) {
    // Starts from the old value, so a read that succeeds without assigning anything leaves it
    // unchanged.
    double v = value;
    status = read_free(text, v);
    if (status == 0) value = v;
}

void Read_Number_R4(std::string_view text, float& value, int& status) {
    double v = 0.0;
    status = read_free(text, v);
    // Status 3 passes on: value then becomes the 0 that v started with, and the status still
    // reports 3. Other failures leave value alone.
    if (status != 0 && status != 3) return;
    // The bound is the largest finite float, so infinity is refused as well; value then keeps its
    // old contents.
    if (std::isnan(v) || std::fabs(v) > 3.4028234663852886e38) {
        status = 15;
        return;
    }
    value = static_cast<float>(v);
}

void Read_Number_I8(std::string_view text, std::int64_t& value, int& status) {
    double v = 0.0;
    status = read_free(text, v);
    if (status != 0 && status != 3) return;
    // 2^63 itself does not fit either.
    if (!std::isfinite(v) || std::fabs(v) >= 9.223372036854776e18) {
        status = 15;
        return;
    }
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The number passes through a
    // double, which holds integers exactly up to 2^53.
    value = static_cast<std::int64_t>(std::llround(v));
}

void Read_Number_I4(std::string_view text, int& value, int& status) {
    double v = 0.0;
    status = read_free(text, v);
    if (status != 0 && status != 3) return;
    // The range is symmetric, so -2147483648 gives status 15 just as 2147483648 does.
    if (!std::isfinite(v) || std::fabs(v) > 2147483647.0) {
        status = 15;
        return;
    }
    const long long r = std::llround(v);
    if (r > std::numeric_limits<int>::max() || r < std::numeric_limits<int>::min()) {
        status = 15;
        return;
    }
    value = static_cast<int>(r);
}

void Format_Number_R8(double value, std::string& text, std::string_view format) {
    format_number(value, text, format);
}
void Format_Number_R4(float value, std::string& text, std::string_view format) {
    format_number(value, text, format);
}
void Format_Number_I8(std::int64_t value, std::string& text, std::string_view format) {
    format_number(value, text, format);
}
void Format_Number_I4(int value, std::string& text, std::string_view format) {
    format_number(value, text, format);
}

void Write_Named_Value_R8(int unit, std::string_view name, double value, std::string_view format) {
    write_named(unit, name, value, format);
}
void Write_Named_Value_R4(int unit, std::string_view name, float value, std::string_view format) {
    write_named(unit, name, value, format);
}
void Write_Named_Value_I8(int unit, std::string_view name, std::int64_t value,
                          std::string_view format) {
    write_named(unit, name, value, format);
}
void Write_Named_Value_I4(int unit, std::string_view name, int value, std::string_view format) {
    write_named(unit, name, value, format);
}

// Works on the mantissa and puts the exponent back: 1.500E+03 becomes 1.5E+03. One zero stays
// after a bare point, so 2.000 becomes 2.0.
void Trim_Trailing_Zeros(std::string& text) {
    std::string body(core::trim_right(text));
    std::string exponent;
    const std::size_t e = body.find_first_of("eE");
    if (e != std::string::npos) {
        exponent = body.substr(e, 10);
        body.erase(e);
    }
    body = std::string(core::trim_right(body));
    // Without a decimal point the zeros are significant, so 100 is left as it is.
    if (body.find('.') != std::string::npos) {
        std::size_t end = body.size();
        while (end > 0 && body[end - 1] == '0') --end;
        if (end > 0 && body[end - 1] == '.')
            body = body.substr(0, end) + "0";
        else
            body = body.substr(0, end);
    }
    if (!exponent.empty()) body += std::string(core::trim_right(exponent));
    if (text.empty())
        text = body;
    else
        store(text, body);
}

// Returns the next record with content, skipping blank ones and those starting with an exclamation
// mark. That mark ends the data wherever it stands, quoted or not. An empty line string takes the
// record's length, while a sized one keeps its own.
void Read_Data_Line(int unit, std::string& line, int& status) {
    std::string record;
    for (;;) {
        status = core::unit_read_line(unit, record);
        // A failed read or the end of the input leaves line unchanged, so callers must test status
        // before using it.
        if (status != 0) return;
        std::string_view s = leading_blanks_removed(record);
        if (!s.empty() && s.front() == '!') continue;
        const std::size_t bang = s.find('!');
        if (bang != std::string_view::npos) s = s.substr(0, bang);
        if (core::len_trim(s) > 0) {
            if (line.empty())
                line = std::string(s);
            else
                store(line, s);
            return;
        }
    }
}

// One row per code in input order, with columns for super-cell atom, asymmetric-unit atom,
// translation and kind or count. An empty span gives a matrix without rows.
core::Matrix<int> Unpack_Pair_Codes(std::span<const std::int64_t> codes) {
    core::Matrix<int> m(static_cast<std::ptrdiff_t>(codes.size()), 4);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const Pair_Code_Fields f = Unpack_Pair_Code(codes[i]);
        const auto r = static_cast<std::ptrdiff_t>(i);
        m(r, 0) = f.supercell_atom;
        m(r, 1) = f.asym_atom;
        m(r, 2) = f.translation;
        m(r, 3) = f.kind_or_count;
    }
    return m;
}

}  // namespace kestrel::radialsum
