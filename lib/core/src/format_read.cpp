// SPDX-License-Identifier: GPL-3.0-or-later
// Input conversion: numeric fields read under I, F, E, G descriptors (blanks
// ignored, implied decimal point, exponents with or without a letter) and
// list-directed reading, with the statuses of the gfortran run time.
#include "kestrel/core/format.hpp"

#include <cstdint>
#include <charconv>  // for std::from_chars
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/list_values.hpp"

namespace kestrel::core {

namespace {

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower_char(a[i]) != lower_char(b[i])) return false;
    return true;
}

// The field without its blanks (the default blank-null mode).
std::string_view compact(std::string_view field, std::string& work) {
    if (field.find(' ') == std::string_view::npos) return field;
    work.clear();
    for (char c : field)
        if (c != ' ') work += c;
    return work;
}

int parse_int(std::string_view s, bool empty_is_zero, long long lo, long long hi, long long& value) {
    if (s.empty()) {
        if (!empty_is_zero) return fmt_status_value;
        value = 0;
        return 0;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        ++i;
    }
    if (i == s.size()) return fmt_status_value;
    // The magnitude grows as unsigned up to the limit; the first fault met
    // from the left (a bad character or the overflow) is the one reported.
    unsigned long long limit = neg ? 0ull - static_cast<unsigned long long>(lo) : static_cast<unsigned long long>(hi);
    unsigned long long u = 0;
    for (; i < s.size(); ++i) {
        if (!is_digit(s[i])) return fmt_status_value;
        unsigned digit = static_cast<unsigned>(s[i] - '0');
        if (u > (limit - digit) / 10) return fmt_status_overflow;  // u * 10 + digit > limit, unwrapped
        u = u * 10 + digit;
    }
    value = neg ? static_cast<long long>(0ull - u) : static_cast<long long>(u);
    return 0;
}

// A real from a blank-free text. d >= 0: a mantissa without a point takes its
// last d digits as decimals; k: the scale factor, applied when there is no
// exponent. A blank formatted field reads as zero; a field or list item that
// holds characters but no mantissa digit ("-", "+", ".", "e5", "--1") does
// not read: the run time takes such a field as zero, which hides a typing
// fault behind a plausible value.
template <class T>
int parse_real(std::string_view s, int d, int k, bool formatted, T& value) {
    if (s.empty()) {
        if (!formatted) return fmt_status_value;
        value = 0;
        return 0;
    }
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        ++i;
    }
    std::string_view rest = s.substr(i);
    if (equal_nocase(rest, "inf") || equal_nocase(rest, "infinity")) {
        value = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return 0;
    }
    if (rest.size() >= 3 && equal_nocase(rest.substr(0, 3), "nan") &&
        (rest.size() == 3 || (rest[3] == '(' && rest.back() == ')'))) {
        value = std::numeric_limits<T>::quiet_NaN();
        return 0;
    }
    // Mantissa digits go to a buffer without the point; leading zeros skipped.
    char local[128];
    std::string heap;
    char* buf = local;
    if (s.size() + 24 > sizeof(local)) {
        heap.resize(s.size() + 24);
        buf = heap.data();
    }
    std::size_t nd = 0;
    long long exp10 = 0;
    bool any_digit = false, point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (is_digit(c)) {
            any_digit = true;
            if (nd == 0 && c == '0') {
                if (point) --exp10;
                continue;
            }
            buf[nd++] = c;
            if (point) --exp10;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return fmt_status_value;
    bool has_exp = false;
    if (i < s.size()) {
        char c = lower_char(s[i]);
        if (c == 'e' || c == 'd' || c == 'q') ++i;
        else if (c != '+' && c != '-') return fmt_status_value;
        has_exp = true;
        bool eneg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            eneg = s[i] == '-';
            ++i;
        }
        if (i == s.size()) return fmt_status_value;
        long long ev = 0;
        for (; i < s.size(); ++i) {
            if (!is_digit(s[i])) return fmt_status_value;
            if (ev < 100000000) ev = ev * 10 + (s[i] - '0');
        }
        // The run time refuses an exponent of five digits in a field.
        if (formatted && ev >= 10000) return fmt_status_value;
        exp10 += eneg ? -ev : ev;
    }
    if (!point && d > 0) exp10 -= d;
    if (!has_exp) exp10 -= k;
    if (nd == 0) {
        value = neg ? -T(0) : T(0);  // a zero keeps its sign ("-0", "-0.e5")
        return 0;
    }
    // The magnitude lies in [10^(nd-1+exp10), 10^(nd+exp10)). A number
    // beyond the target's range is refused (the run time would store an
    // infinity, which no reader can use); one below it reads as zero.
    long long mag = static_cast<long long>(nd) - 1 + exp10;
    if (mag > 400) return fmt_status_overflow;
    if (mag < -400) {
        value = neg ? -T(0) : T(0);
        return 0;
    }
    std::size_t n = nd;
    buf[n++] = 'e';
    auto r = std::to_chars(buf + n, buf + n + 20, exp10);
    n = static_cast<std::size_t>(r.ptr - buf);
    T v{};
    auto res = std::from_chars(buf, buf + n, v);
    if (res.ec == std::errc::result_out_of_range) {
        if (mag > 0) return fmt_status_overflow;
        v = T(0);
    } else if (res.ec != std::errc()) {
        return fmt_status_value;
    }
    if (std::isinf(v)) return fmt_status_overflow;  // rounded up past the largest value
    value = neg ? -v : v;
    return 0;
}

}  // namespace

namespace fmt_detail {

int read_int(std::string_view field, long long lo, long long hi, long long& value) {
    std::string work;
    return parse_int(compact(field, work), true, lo, hi, value);
}

int read_real(std::string_view field, int d, int k, double& value) {
    std::string work;
    return parse_real(compact(field, work), d, k, true, value);
}

int read_real(std::string_view field, int d, int k, float& value) {
    std::string work;
    return parse_real(compact(field, work), d, k, true, value);
}

}  // namespace fmt_detail

namespace {

// The exact path: digits[.digits] with at most Max_Digits significant digits
// and at most Max_Power decimals, so that the mantissa and 10^decimals are
// exact in T and one division rounds correctly (Clinger's fast path).
template <class T, int Max_Digits, int Max_Power>
bool exact_decimal(const char* p, const char* e, bool neg, T& value) noexcept {
    static constexpr T pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static_assert(Max_Power <= 22);
    std::uint64_t m = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; p != e; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (m != 0 || c != '0') ++digits;
            m = m * 10 + static_cast<std::uint64_t>(c - '0');
            if (point) ++decimals;
            if (digits > Max_Digits || decimals > Max_Power) return false;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    const T v = static_cast<T>(m) / pow10[decimals];
    value = neg ? -v : v;
    return true;
}

template <class T, int Max_Digits, int Max_Power>
bool plain_real(std::string_view text, T& value) noexcept {
    const char* p = text.data();
    const char* const e = p + text.size();
    const bool neg = p != e && *p == '-';
    const char* digit = neg ? p + 1 : p;
    if (digit == e || *digit < '0' || *digit > '9') return false;
    if (exact_decimal<T, Max_Digits, Max_Power>(digit, e, neg, value)) return true;
    T v{};
    const auto [end, ec] = std::from_chars(p, e, v);
    if (ec != std::errc() || end != e) return false;
    value = v;
    return true;
}

}  // namespace

// Doubles: 15 digits are below 2^53; floats: 7 digits below 2^24, 10^10 exact.
bool read_plain_real(std::string_view text, double& value) noexcept {
    return plain_real<double, 15, 22>(text, value);
}
bool read_plain_real(std::string_view text, float& value) noexcept {
    return plain_real<float, 7, 10>(text, value);
}

bool targets_finite(std::span<const Fmt_Target> targets) noexcept {
    for (const Fmt_Target& t : targets) {
        if (const auto* f = std::get_if<float*>(&t); f && *f && !std::isfinite(**f)) return false;
        if (const auto* d = std::get_if<double*>(&t); d && *d && !std::isfinite(**d)) return false;
    }
    return true;
}

// ---- List-directed input ----------------------------------------------------

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool ends_item(char c) { return is_space(c) || c == ',' || c == '/'; }

// Stores one list item into a target; text is the item's characters (quotes
// removed for a quoted text).
int store_item(const Fmt_Target& t, std::string_view text, bool quoted) {
    if (auto* s = std::get_if<std::string*>(&t)) {
        assign_fixed(**s, text);
        return 0;
    }
    if (quoted) return fmt_status_value;
    if (auto* p = std::get_if<int*>(&t)) {
        long long v = 0;
        int st = parse_int(text, false, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v);
        if (st == 0) **p = static_cast<int>(v);
        return st == 0 ? 0 : fmt_status_value;  // list input reports overflow as a bad value
    }
    if (auto* p = std::get_if<long long*>(&t)) {
        long long v = 0;
        int st = parse_int(text, false, std::numeric_limits<long long>::min(),
                           std::numeric_limits<long long>::max(), v);
        if (st == 0) **p = v;
        return st == 0 ? 0 : fmt_status_value;
    }
    if (auto* p = std::get_if<float*>(&t)) {
        float v = 0;
        int st = parse_real(text, -1, 0, false, v);
        if (st == 0) **p = v;
        return st;
    }
    double v = 0;
    int st = parse_real(text, -1, 0, false, v);
    if (st == 0) *std::get<double*>(t) = v;
    return st;
}

}  // namespace

int list_read(std::string_view text, std::span<const Fmt_Target> targets) {
    std::size_t filled = 0;
    return list_read(text, targets, filled);
}

int list_read(std::string_view text, std::span<const Fmt_Target> targets, std::size_t& filled) {
    const std::size_t n = text.size();
    std::size_t pos = 0;
    std::size_t& k = filled;
    k = 0;
    std::string quoted_text;
    while (k < targets.size()) {
        while (pos < n && is_space(text[pos])) ++pos;
        if (pos == n) return fmt_status_end;
        char c = text[pos];
        if (c == '/') return 0;
        if (c == ',') {  // a null value: the target keeps its value
            ++k;
            ++pos;
            continue;
        }
        // A repeat count r* in front of the value.
        long long repeat = 1;
        std::size_t q = pos;
        while (q < n && is_digit(text[q])) ++q;
        if (q > pos && q < n && text[q] == '*') {
            long long r = 0;
            if (parse_int(text.substr(pos, q - pos), false, 0, std::numeric_limits<int>::max(), r) != 0 || r == 0)
                return fmt_status_value;
            repeat = r;
            pos = q + 1;
            if (pos == n || ends_item(text[pos])) {  // r* alone: r null values
                std::size_t left = targets.size() - k;
                k += static_cast<std::size_t>(repeat) < left ? static_cast<std::size_t>(repeat) : left;
                goto separator;
            }
        }
        {
            std::string_view item;
            bool quoted = false;
            c = text[pos];
            if (c == '\'' || c == '"') {
                quoted = true;
                quoted_text.clear();
                std::size_t p = pos + 1;
                while (p < n) {
                    if (text[p] == c) {
                        if (p + 1 < n && text[p + 1] == c) {
                            quoted_text += c;
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    quoted_text += text[p++];
                }
                // An unclosed quote ends with the text, as the run time has it.
                item = quoted_text;
                pos = p;
            } else {
                std::size_t p = pos;
                while (p < n && !ends_item(text[p])) ++p;
                item = text.substr(pos, p - pos);
                pos = p;
            }
            for (long long r = 0; r < repeat && k < targets.size(); ++r, ++k) {
                int st = store_item(targets[k], item, quoted);
                if (st != 0) return st;
            }
        }
    separator:
        // One separator: blanks, at most one comma among them.
        while (pos < n && is_space(text[pos])) ++pos;
        if (pos < n && text[pos] == ',') ++pos;
    }
    return 0;
}

bool list_holds_more(std::string_view text, std::size_t count) {
    // The count values go into texts, which take any item; the next one into
    // a real that only a number fills.
    std::vector<std::string> taken(count);
    double next = std::numeric_limits<double>::quiet_NaN();
    std::vector<Fmt_Target> targets;
    targets.reserve(count + 1);
    for (std::string& t : taken) targets.emplace_back(&t);
    targets.emplace_back(&next);
    std::size_t filled = 0;
    if (list_read(text, targets, filled) != 0) return false;
    return filled == count + 1 && std::isfinite(next);
}

}  // namespace kestrel::core
