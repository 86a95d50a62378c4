// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/text_utils.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"

#include <chrono>
#include <cmath>
#include <ctime>

namespace kestrel::core {

namespace {

#ifdef _WIN32
// Helpers for blank-padded texts: letter case, searching, path parts, numbers and fractions as
// text, a time stamp and the search for a free unit. Results mostly leave through fixed or
// assign_fixed, and closing blanks of a search text do not count. The four fraction functions
// share fraction_form and differ only in the set of rules they pass and in whether they write one
// number or a bracketed triple.
constexpr char path_separator = '\\';
#else
constexpr char path_separator = '/';
#endif

bool is_separator(char c) noexcept { return c == '/' || c == '\\'; }

// 0-based start of the last occurrence of the substring's trimmed part, or
// npos (also for a blank substring).
std::size_t find_last(std::string_view text, std::string_view substring) noexcept {
    std::string_view s = trim_right(substring);
    if (s.empty()) return std::string_view::npos;
    return text.rfind(s);
}

// Integer field of w columns for an integral x (rounded half away from zero),
// asterisks when it cannot be shown (NaN, or too many digits for w: any
// magnitude of 1e9 or more is beyond every width used here).
void put_nearest_int(std::string& out, float x, int w) {
    if (!(std::fabs(x) < 1.0e9f)) {
        out.append(static_cast<std::size_t>(w), '*');
        return;
    }
    put_int(out, std::lround(x), w);
}

// Field widths and limits for fraction_form. The widths matter only for what fits, since the
// callers remove the blanks afterwards.
struct Fraction_Rules {
    int int_width_pos;   // after the "+"
    int int_width_neg;
    int max_term;        // numerators 1..max_term, denominators 2..max_term
    int dec_width_pos;   // after the "+"
    int dec_digits_pos;
    int dec_width_neg;
    int dec_digits_neg;
};

// The wide rules try terms up to 24, the narrow ones up to 9: 0.1 is "+1/10" with the first and
// falls to the decimal "+0.100" with the second.
constexpr Fraction_Rules wide_rules{3, 4, 24, 9, 4, 10, 4};
constexpr Fraction_Rules narrow_rules{2, 3, 9, 7, 3, 8, 4};

// The form before blanks are removed.
std::string fraction_form(float x, const Fraction_Rules& r) {
    // Tries a whole number, then a fraction, then a decimal. A positive number always gets a "+",
    // which vector_text takes out again.
    std::string out;
    if (Is_Integral_Value(x)) {
        if (x > 0.0f) {
            out = "+";
            put_nearest_int(out, x, r.int_width_pos);
        } else {
            put_nearest_int(out, x, r.int_width_neg);
        }
        return out;
    }
    const float ax = std::fabs(x);
    // Numerators and denominators rise from the smallest, so the first match is in lowest terms:
    // 0.5 is found as 1/2 before 2/4. Values above one match too, as 1.5 with 3/2.
    for (int n = 1; n <= r.max_term; ++n) {
        for (int d = 2; d <= r.max_term; ++d) {
            if (Is_Zero(static_cast<float>(n) / static_cast<float>(d) - ax)) {
                out = x > 0.0f ? "+" : "-";
                out += std::to_string(n);
                out += '/';
                out += std::to_string(d);
                return out;
            }
        }
    }
    if (x > 0.0f) {
        out = "+";
        put_fixed(out, x, r.dec_width_pos, r.dec_digits_pos);
    } else {
        put_fixed(out, x, r.dec_width_neg, r.dec_digits_neg);
    }
    return out;
}

void vector_text(std::span<const float, 3> v, std::string& text, const Fraction_Rules& r) {
    std::string out = "(";
    for (std::size_t i = 0; i < 3; ++i) {
        std::string c = without_blanks(fraction_form(v[i], r));
        // Inside the brackets only a minus is shown, so 0.5, 0 and -1 give "(1/2,0,-1)".
        if (std::size_t k = c.find('+'); k != std::string::npos) c.erase(k, 1);
        out += c;
        out += i < 2 ? ',' : ')';
    }
    assign_fixed(text, out);
}

}  // namespace

// Only the letters a to z change; other bytes, accented letters among them, stay as they are.
std::string Upper_Case(std::string_view text) {
    std::string r(text);
    const std::size_t n = len_trim(text);
    for (std::size_t i = 0; i < n; ++i)
        if (r[i] >= 'a' && r[i] <= 'z') r[i] = static_cast<char>(r[i] - 'a' + 'A');
    return r;
}

std::string Lower_Case(std::string_view text) {
    std::string r(text);
    const std::size_t n = len_trim(text);
    for (std::size_t i = 0; i < n; ++i)
        if (r[i] >= 'A' && r[i] <= 'Z') r[i] = static_cast<char>(r[i] - 'A' + 'a');
    return r;
}

void Upper_Case_In_Place(std::string& text) { text = Upper_Case(text); }

// The result keeps the trimmed length of the text, with blanks at the end for those taken out: "a
// b" gives "ab" and one blank.
std::string Strip_Blanks(std::string_view text) {
    return fixed(without_blanks(text), len_trim(text));
}

bool Same_Text_Set(std::span<const std::string> list1, int count1,
                   std::span<const std::string> list2, int count2) {
    if (count1 != count2) return false;
    if (!list1.empty() && !list2.empty() && list1[0].size() != list2[0].size()) return false;
    // Equal counts of zero or less compare as equal, and the conversion below needs a positive
    // count.
    if (count1 <= 0) return true;
    const auto n = static_cast<std::size_t>(count1);
    if (n > list1.size() || n > list2.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        bool found = false;
        for (std::size_t j = 0; j < n && !found; ++j) found = equal_padded(list1[i], list2[j]);
        if (!found) return false;
    }
    return true;
}

// The result always has 40 characters, with the number in the first w. A w below 1 gives blanks
// only, and one above 40 is cut to 40.
std::string Real_To_Text(float x, int w) {
    constexpr int length = 40;
    std::string result(length, ' ');
    if (w < 1) return result;
    if (w > length) w = length;
    const auto uw = static_cast<std::size_t>(w);
    if (std::isnan(x) || std::isinf(x)) {
        const char* word = std::isnan(x) ? "NaN" : "INF";
        if (w >= 3)
            result.replace(uw - 3, 3, word);
        else
            result.replace(0, uw, uw, '*');
        return result;
    }
    float c = x + 0.001f;
    int s = 0;
    int k = w - 1;
    // The 0.001 added above makes zero count as positive. A negative number gives up one column to
    // its minus, so its limit is 10^(w - 2) - 1.
    if (!(c > 0.0f)) {
        k = w - 2;
        s = 1;
        c = std::fabs(c);
    }
    // 10^k - 1 rounded to single; beyond the single range it is infinite.
    const float limit = k >= 39 ? INFINITY : static_cast<float>(std::pow(10.0, k) - 1.0);
    std::string field;
    if (c > limit) {
        int d = w - s - 6;
        if (d < 0) d = 1;
        put_exp(field, x, w, d);
    } else {
        // g ends as the number of integer digits plus two columns, for the sign and the point; the
        // rest are decimals. For 12.5 in 8 columns g is 4, which leaves 4 decimals: " 12.5000".
        int g = 2;
        do {
            c /= 10.0f;
            ++g;
        } while (c > 1.0f);
        int d = w - g;
        if (d < 0) d = 0;
        put_fixed(field, x, w, d);
    }
    field.resize(uw, ' ');
    result.replace(0, uw, field);
    return result;
}

int Count_Substring(std::string_view text, std::string_view substring) {
    std::string_view s = trim_right(substring);
    // An empty search text would match everywhere without moving pos, and the loop would not end.
    if (s.empty()) return 0;
    int count = 0;
    std::size_t pos = 0;
    while ((pos = text.find(s, pos)) != std::string_view::npos) {
        ++count;
        // Matches do not overlap: "aaa" holds "aa" once.
        pos += s.size();
    }
    return count;
}

// When the substring does not occur, the whole text comes back. Either way the result has the
// trimmed length of text.
std::string Text_Before_Last(std::string_view text, std::string_view substring) {
    const std::size_t n = len_trim(text);
    const std::size_t k = find_last(text, substring);
    return fixed(k == std::string_view::npos ? text.substr(0, n) : text.substr(0, k), n);
}

void Text_After_Last(std::string_view text, std::string_view substring, std::string& result) {
    const std::size_t k = find_last(text, substring);
    assign_fixed(result, k == std::string_view::npos ? text : text.substr(k + 1));
}

// A path without a separator is returned whole, not as an empty directory.
void Path_Directory_Part(std::string_view path, std::string& result) {
    const std::size_t k = path.find_last_of("/\\");
    assign_fixed(result, k == std::string_view::npos ? path : path.substr(0, k));
}

void File_Extension(std::string_view path, std::string& result, std::optional<bool> with_dot) {
    const std::size_t k = path.rfind('.');
    if (k == std::string_view::npos)
        assign_fixed(result, "");
    else
        assign_fixed(result, path.substr(with_dot.value_or(true) ? k : k + 1));
}

void Real_To_Fraction_Text(float x, std::string& text) {
    assign_fixed(text, without_blanks(fraction_form(x, wide_rules)));
}

void Real_To_Fraction_Text_Narrow(float x, std::string& text) {
    assign_fixed(text, without_blanks(fraction_form(x, narrow_rules)));
}

void Vector_To_Fraction_Text(std::span<const float, 3> v, std::string& text) {
    vector_text(v, text, narrow_rules);
}

void Vector_To_Fraction_Text_Wide(std::span<const float, 3> v, std::string& text) {
    vector_text(v, text, wide_rules);
}

// Takes the lowest unit that is not open, or gives -1 when all are in use. Nothing is reserved:
// until the unit is opened, another call gives the same number.
void Find_Free_Unit(int& unit) {
    for (int u = 1; u <= Max_Unit_Number; ++u) {
        if (!unit_is_open(u)) {
            unit = u;
            return;
        }
    }
    unit = -1;
}

bool Check_Directory_Path(std::string_view path) {
    constexpr std::size_t capacity = 512;
    std::string dir(trim_right(path).substr(0, capacity));
    if (is_blank(dir)) return false;
    // A closing "\" is the other system's separator: test the same directory.
    if (dir.back() == '\\' && path_separator != '\\') dir.back() = path_separator;
    // The closing separator is added only when there is none yet and the length limit leaves room
    // for it.
    if (!is_separator(dir.back()) && dir.size() < capacity) dir.push_back(path_separator);
    return directory_exists(dir);
}

void Write_Date_Time(std::optional<int> unit, std::string* text) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::string stamp = "Date: ";
    put_int(stamp, tm.tm_mday, 2, 2);
    stamp += '/';
    put_int(stamp, tm.tm_mon + 1, 2, 2);
    stamp += '/';
    put_int(stamp, tm.tm_year + 1900, 4, 4);
    stamp += "  Time: ";
    put_int(stamp, tm.tm_hour, 2, 2);
    stamp += ':';
    put_int(stamp, tm.tm_min, 2, 2);
    stamp += ':';
    put_int(stamp, tm.tm_sec, 2, 2);
    stamp += '.';
    // For a clock before 1970 the remainder is negative; adding 1000 brings it back into range.
    put_int(stamp, ms < 0 ? ms + 1000 : ms, 3, 3);
    // The unit receives a blank record and then the stamp after " => ", while the text gets the
    // stamp after "#". Either output may be left out.
    if (unit) {
        unit_write_record(*unit, "");
        unit_write_record(*unit, " => " + stamp);
    }
    if (text) assign_fixed(*text, "#   " + stamp);
}

// Takes the first two characters after leading blanks and drops a digit, sign or point in second
// place: "FE1" gives "Fe", and "C12" gives "C" and a blank. The result always has two characters,
// even for a blank label.
std::string element_symbol_of(std::string_view label) {
    const std::size_t first = label.find_first_not_of(' ');
    const std::string_view rest = first == std::string_view::npos ? std::string_view{} : label.substr(first);
    std::string s = fixed(rest.substr(0, 2), 2);
    if (std::string_view("1234567890+-.").find(s[1]) != std::string_view::npos) s[1] = ' ';
    s[0] = upper_char(s[0]);
    s[1] = lower_char(upper_char(s[1]));
    return s;
}

}  // namespace kestrel::core
