// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/line_reader.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"

#include <algorithm>
#include <climits>

namespace kestrel::core {

namespace {

constexpr int status_ok = 0;
constexpr int status_end_of_file = -1;
constexpr int status_blank_template = 1;
constexpr int status_point_in_integer = 3;
constexpr int status_misplaced = 4;
constexpr int status_exponent_in_integer = 5;
constexpr int status_invalid_letter = 6;
constexpr int status_invalid_character = 7;
constexpr int status_empty_field = 8;
constexpr int status_format_full = 9;
constexpr int status_no_separator = 10;
constexpr int status_incomplete_exponent = 11;
constexpr int status_incomplete_number = 12;

// Lines and columns are counted in int; a longer text counts as this long,
// which keeps every column arithmetic below clear of overflow.
constexpr int max_columns = INT_MAX / 4;

int clamp_length(std::size_t n) noexcept {
    return n > static_cast<std::size_t>(max_columns) ? max_columns : static_cast<int>(n);
}

int saturating_add(int a, long long b) noexcept {
    long long r = static_cast<long long>(a) + b;
    return static_cast<int>(std::clamp<long long>(r, INT_MIN, INT_MAX));
}

bool is_sign(char ch) noexcept { return ch == '+' || ch == '-'; }
bool is_exponent(char ch) noexcept { return ch == 'E' || ch == 'e' || ch == 'D' || ch == 'd'; }
bool is_separator(char ch) noexcept { return ch == ' ' || ch == '\t'; }

// Field code of an upper-case template letter, 0 for an invalid one.
int letter_code(char ch) noexcept {
    if (ch == 'I') return Integer_Field_Code;
    if (ch == 'F') return Real_Field_Code;
    if (ch >= '1' && ch <= '9') return Word_Field_Code_Base + (ch - '0');
    if (ch >= 'A' && ch <= 'E') return Word_Field_Code_Base + 10 + (ch - 'A');
    return 0;
}

bool is_word_code(int code) noexcept {
    return code > Word_Field_Code_Base && code <= Word_Field_Code_Base + Max_Word_Width;
}

// Outcome of scanning one field. Columns are 1-based; end is the last column
// consumed.
struct Field_Scan {
    int status = status_ok;
    int fail_column = 0;  // caret column of a failure
    int width = 0;        // W of a number, K of a word
    int skipped = 0;      // B of a word
    int end = 0;
    bool no_column = false;  // a number field with no column at all
    bool word_taken = false;  // a word field that took characters
    char last_character = ' ';
};

Field_Scan fail(Field_Scan r, int status, int column) noexcept {
    r.status = status;
    r.fail_column = column;
    return r;
}

// The numeric-field rules, from column c + 1 of the first m columns of line
// (0 <= c, m <= line.size()). Blanks a leading tab after column 1 in line.
Field_Scan scan_number(bool real, std::string& line, int m, int c) {
    Field_Scan r;
    r.end = c;
    if (c + 1 > m) {
        r.no_column = true;
        return r;
    }
    bool sign = false;
    int j = 0;
    int col = c;
    char ch = ' ';
    // Leading blanks, signs and tabs.
    for (;;) {
        if (col >= m) {  // the line ended in the leading part
            r.width = j;
            r.end = m + 1;
            return r;
        }
        ++col;
        ++j;
        ch = line[col - 1];
        r.last_character = ch;
        if (ch == '\t') {
            if (j == 1 && col > 1) {
                line[col - 1] = ' ';
                continue;
            }
            if (sign) return fail(r, status_incomplete_number, col);
            if (j == 1) {  // a tab in column 1
                r.no_column = true;
                return r;
            }
            r.width = j - 1;  // blanks only: the field reads 0
            r.end = col - 1;
            return r;
        }
        if (ch == ' ') {
            if (sign) return fail(r, status_incomplete_number, col);
            continue;
        }
        if (is_sign(ch)) {
            sign = true;
            continue;
        }
        break;
    }
    // The first character of the number.
    if (c > 1 && j == 1) return fail(r, status_no_separator, col);
    bool point = false;
    if (ch == '.') {
        if (!real) return fail(r, status_point_in_integer, col);
        point = true;
    } else if (is_exponent(ch)) {
        return fail(r, real ? status_incomplete_exponent : status_exponent_in_integer, col);
    } else if (!is_digit(ch)) {
        return fail(r, status_invalid_character, col);
    }
    // The body.
    char prev = ch;
    while (col < m) {
        ++col;
        ch = line[col - 1];
        r.last_character = ch;
        if (ch == '.') {
            if (point) return fail(r, status_misplaced, col);
            if (!real) return fail(r, status_point_in_integer, col);
            point = true;
        } else if (is_separator(ch)) {
            if (is_sign(prev)) return fail(r, status_incomplete_number, col);
            r.end = col - 1;
            r.width = r.end - c;
            return r;
        } else if (is_sign(ch)) {
            if (is_sign(prev)) return fail(r, status_misplaced, col);
            if (!(real && is_exponent(prev))) {  // the sign begins the next field
                r.end = col - 1;
                r.width = r.end - c;
                return r;
            }
        } else if (is_exponent(ch)) {
            if (!real) return fail(r, status_exponent_in_integer, col);
            if (is_sign(prev)) return fail(r, status_incomplete_exponent, col);
            if (ch == prev) return fail(r, status_misplaced, col);
        } else if (!is_digit(ch)) {
            return fail(r, status_invalid_character, col);
        }
        prev = ch;
    }
    r.width = m - c;
    r.end = m + 1;
    return r;
}

// The word-field rules for words of at most w characters, from column c + 1
// of the first m columns of line (0 <= c, m <= line.size()). When the line
// ends before the word, width is w (the caller's read gives blanks).
Field_Scan scan_word(int w, std::string_view line, int m, int c) noexcept {
    Field_Scan r;
    r.end = c;
    if (c >= m) {
        r.width = w;
        return r;
    }
    int pos = c;
    int skipped = 0;
    if (c > 1) {
        r.last_character = line[c];
        if (!is_separator(line[c])) {
            r.end = c + 1;
            return fail(r, status_no_separator, c + 1);
        }
        skipped = 1;
        pos = c + 1;
    }
    while (pos < m && line[pos] == ' ') {
        r.last_character = ' ';
        ++pos;
        ++skipped;
    }
    r.skipped = skipped;
    if (pos >= m) {
        r.width = w;
        r.end = m;
        return r;
    }
    int k = 0;
    while (k < w && pos + k < m && !is_separator(line[pos + k])) {
        r.last_character = line[pos + k];
        ++k;
    }
    if (k == 0) {  // a tab right after the blanks
        r.last_character = line[pos];
        r.end = pos;
        return fail(r, status_empty_field, pos);
    }
    r.width = k;
    r.end = pos + k;
    r.word_taken = true;
    return r;
}

std::string right_int(long long value, int width) {
    std::string s;
    put_int(s, value, width);
    return s;
}

void set_message(int index, std::string text) {
    text.resize(std::min(text.size(), Line_Reader_State::message_length));
    line_reader_state().Message_Lines[static_cast<std::size_t>(index)] = std::move(text);
}

// Appends a message line after those in use. With all five in use the newest
// replaces the fifth: the first lines hold the failure being explained.
void append_message(std::string text) {
    Line_Reader_State& st = line_reader_state();
    int n = std::clamp(st.Message_Count, 0, Line_Reader_State::max_messages);
    if (n < Line_Reader_State::max_messages) ++n;
    st.Message_Count = n;
    set_message(n - 1, std::move(text));
}

void append_please_check() { append_message(Please_Check_Line(line_reader_state().Line_Counter)); }

void fail_with_report(int status, std::string_view line, int position) {
    line_reader_state().Status = status;
    FindFMT_Report(line, position);
    append_please_check();
}

}  // namespace

Line_Reader_State& line_reader_state() noexcept {
    static Line_Reader_State state;
    return state;
}

void Init_Line_Reader(std::optional<int> lines_consumed) {
    Line_Reader_State& st = line_reader_state();
    st.Line_Counter = lines_consumed.value_or(0);
    st.Message_Count = 0;
    for (std::string& s : st.Message_Lines) s.clear();
}

void Advance_Line_Counter(int n) {
    Line_Reader_State& st = line_reader_state();
    st.Line_Counter = saturating_add(st.Line_Counter, n);
}

std::string Please_Check_Line(int line) {
    return " => Please check your input file at line: " + right_int(line, 6) + " !";
}

void FindFMT_Report(std::string_view line, int position) {
    Line_Reader_State& st = line_reader_state();
    const int s = st.Status;
    if (s == status_ok || s == status_end_of_file) return;

    std::string first;
    if (s <= -2) {
        first = " " + std::string(FindFMT_Messages[0]) + right_int(-100LL - s, 4);
    } else if (s <= 12) {
        first = " " + std::string(FindFMT_Messages[static_cast<std::size_t>(s + 2)]);
    } else {
        first = " FMT decode error number:" + right_int(s, 2);
    }

    constexpr std::size_t width = Line_Reader_State::message_length;
    const std::size_t n = std::max<std::size_t>(len_trim(line), 1);
    std::string second;
    std::string caret;
    bool has_caret = false;
    if (n <= 129) {
        // Character k of the line in column k + 2.
        second = " '" + fixed(line.substr(0, n), n) + "'";
        if (position >= 2) {
            caret = " " + std::string(std::min<std::size_t>(static_cast<std::size_t>(position), width), '-') + "^";
            has_caret = true;
        } else if (position == 1) {
            caret = "  ^----";
            has_caret = true;
        }
    } else {
        // Character k of the line in column k + 1.
        second = " " + std::string(line.substr(0, width - 1));
        if (position >= 1) {
            caret = " " + std::string(std::min<std::size_t>(static_cast<std::size_t>(position) - 1, width), '-') + "^";
            has_caret = true;
        }
    }

    set_message(0, std::move(first));
    set_message(1, std::move(second));
    st.Message_Count = 2;
    if (has_caret) {
        set_message(2, std::move(caret));
        st.Message_Count = 3;
    }
    for (int k = st.Message_Count; k < Line_Reader_State::max_messages; ++k)
        st.Message_Lines[static_cast<std::size_t>(k)].clear();
}

void Template_Format_Item(int field_code, int width, int& format_position, std::string& format) {
    Line_Reader_State& st = line_reader_state();
    if (width < 0 || (field_code != Integer_Field_Code && field_code != Real_Field_Code &&
                      !is_word_code(field_code))) {
        st.Status = status_invalid_letter;
        return;
    }
    // Every count is written with all its digits: a shortened count would
    // make the format misdescribe the line.
    std::string item;
    if (field_code == Integer_Field_Code) {
        item = "i" + std::to_string(width);
    } else if (field_code == Real_Field_Code) {
        item = "f" + std::to_string(width) + ".0";
    } else {
        if (width > 0) item = "tr" + std::to_string(width) + ",";
        item += "a" + std::to_string(field_code - Word_Field_Code_Base);
    }
    item += ',';
    for (char ch : item) {
        // The next character goes to 0-based index format_position.
        if (format_position < 0 || static_cast<std::size_t>(format_position) >= format.size()) {
            st.Status = status_format_full;
            return;
        }
        format[static_cast<std::size_t>(format_position)] = ch;
        ++format_position;
    }
}

void FindFMT(int unit, std::string& line, std::string_view template_text, std::string& format,
             std::optional<int> echo_unit) {
    Line_Reader_State& st = line_reader_state();
    assign_fixed(format, "()");
    int format_position = 1;
    st.Status = status_ok;
    st.Line_Counter = saturating_add(st.Line_Counter, 1);

    const std::size_t n_template = len_trim(template_text);
    if (n_template == 0) {
        fail_with_report(status_blank_template, line, 0);
        return;
    }

    int m = 0;
    if (unit < 1) {
        m = clamp_length(len_trim(line));
    } else {
        for (;;) {
            const int rc = unit_read_record(unit, line);
            if (rc == Iostat_End) {
                st.Status = status_end_of_file;
                append_message(" => Non FATAL End of file !,  logical unit: " + right_int(unit, 4));
                return;
            }
            if (rc != 0) {
                // Any other failure is a read error; its number is kept positive.
                const long long e = rc > 0 ? rc : -static_cast<long long>(rc);
                fail_with_report(static_cast<int>(std::max<long long>(-100LL - e, INT_MIN)), line, 0);
                return;
            }
            m = clamp_length(len_trim(line));
            if (echo_unit && *echo_unit > 0)
                unit_write_record(*echo_unit, std::string_view(line).substr(0, static_cast<std::size_t>(m)));
            if (m == 0 || line[0] == '!' || line[0] == '#') {
                st.Line_Counter = saturating_add(st.Line_Counter, 1);
                continue;
            }
            break;
        }
    }

    int c = 0;  // last column consumed
    std::size_t i = 0;
    for (; i < n_template; ++i) {
        const int code = letter_code(upper_char(template_text[i]));
        st.last_template_letter = template_text[i];
        if (code == 0) {
            fail_with_report(status_invalid_letter, line, c);
            return;
        }
        Field_Scan f;
        if (code < 0) {
            f = scan_number(code == Real_Field_Code, line, m, c);
            if (f.no_column) {
                st.Status = status_empty_field;  // no message lines for a field without columns
                return;
            }
        } else {
            f = scan_word(code - Word_Field_Code_Base, line, m, c);
        }
        st.last_line_character = f.last_character;
        if (f.status != status_ok) {
            fail_with_report(f.status, line, f.fail_column);
            return;
        }
        c = f.end;
        if (code < 0)
            Template_Format_Item(code, f.width, format_position, format);
        else
            Template_Format_Item(Word_Field_Code_Base + f.width, f.skipped, format_position, format);
        if (st.Status != status_ok) {
            fail_with_report(st.Status, line, c);
            return;
        }
        if (c >= m) {
            ++i;
            break;
        }
    }
    // The line is used up: the remaining fields read as 0 or blanks.
    for (; i < n_template; ++i) {
        const int code = letter_code(upper_char(template_text[i]));
        st.last_template_letter = template_text[i];
        if (code == 0) {
            fail_with_report(status_invalid_letter, line, c);
            return;
        }
        Template_Format_Item(code, 1, format_position, format);
        if (st.Status != status_ok) {
            fail_with_report(st.Status, line, c);
            return;
        }
    }

    const std::size_t last = static_cast<std::size_t>(format_position - 1);
    if (format_position >= 1 && last < format.size() && format[last] == ',') format[last] = ')';
}

void Next_Template_Code(int& code, std::string_view template_text, int& position,
                        int template_length) {
    Line_Reader_State& st = line_reader_state();
    if (position < INT_MAX) ++position;
    const int length = std::clamp(template_length, 0, clamp_length(template_text.size()));
    if (position < 1 || position > length) {
        code = 0;
        return;
    }
    const char ch = template_text[static_cast<std::size_t>(position - 1)];
    st.last_template_letter = ch;
    code = letter_code(ch);
    if (code == 0) st.Status = status_invalid_letter;
}

void Scan_Word_Field(int& code, std::string_view line, int line_length, int& position,
                     int& skipped) {
    Line_Reader_State& st = line_reader_state();
    if (!is_word_code(code)) {
        st.Status = status_invalid_letter;
        return;
    }
    const int m = std::clamp(line_length, 0, clamp_length(line.size()));
    if (position < 0 || position >= m) {
        st.Status = status_ok;
        skipped = 0;
        return;
    }
    const Field_Scan f = scan_word(code - Word_Field_Code_Base, line, m, position);
    st.last_line_character = f.last_character;
    st.Status = f.status;
    position = f.end;
    skipped = f.skipped;
    if (f.status == status_ok && f.word_taken) code = Word_Field_Code_Base + f.width;
}

void Scan_Number_Field(int code, std::string& line, int line_length, int& position, int& width) {
    Line_Reader_State& st = line_reader_state();
    if (code != Integer_Field_Code && code != Real_Field_Code) {
        st.Status = status_invalid_letter;
        return;
    }
    const int m = std::clamp(line_length, 0, clamp_length(line.size()));
    st.Status = status_ok;
    if (position < 0 || position >= m) {
        width = 0;
        return;
    }
    const Field_Scan f = scan_number(code == Real_Field_Code, line, m, position);
    st.last_line_character = f.last_character;
    if (f.no_column) {
        width = 0;
        return;
    }
    if (f.status != status_ok) {
        st.Status = f.status;
        width = f.fail_column - position;
        position = f.fail_column;
        return;
    }
    width = f.width;
    position = f.end;
}

}  // namespace kestrel::core
