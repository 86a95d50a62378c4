// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_reading.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>
#include <charconv>  // for std::from_chars
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace kestrel::instrument::detail {

// These helpers carry the pattern readers from opening a file to checking the result:
// open_pattern_file supplies a unit, next_line feeds records and counts them, list_real and
// plain_reals turn text into numbers, and check_read_pattern judges the filled pattern. Failures
// end in fail_file, which writes message, file name and line into the Instrument_State that
// instrument_state() returns. A line count belongs to the caller and is passed in, so one count
// has to serve a whole file for the reported lines to be right.
void fail_file(std::string_view path, std::string_view message) {
    Instrument_State& st = instrument_state();
    st.pattern_error.set(message);
    st.pattern_error_line = 0;
    // Trailing blanks go first, so a blank-padded path still yields a clean name: "data/run1.xy
    // " is recorded as "run1.xy".
    const std::string name(core::trim_right(path));
    const std::size_t sep = last_separator(name);
    st.pattern_error_file = sep == std::string::npos ? name : name.substr(sep + 1);
}

void fail(int unit, int line, std::string_view message) {
    fail_file(core::unit_file_name(unit), message);
    // Must follow fail_file, which sets the line to 0.
    instrument_state().pattern_error_line = line;
}

int next_line(int unit, std::string& buffer, int& line) {
    const int rc = core::unit_read_record(unit, buffer);
    // Counted only on success, so after a failed read line still names the last record that was
    // read.
    if (rc == 0) ++line;
    return rc;
}

std::string_view columns_from(std::string_view buffer, std::size_t start) {
    // The test is needed because substr throws for a start beyond the end.
    return start < buffer.size() ? buffer.substr(start) : std::string_view{};
}

bool list_real(std::string_view text, float& value) {
    const core::Fmt_Target t = &value;
    return core::list_read(text, std::span(&t, 1)) == 0;
}

void set_y_range(Diffraction_Pattern& p) {
    // The pair starts inverted, so the first intensity replaces both ends. A NaN loses both
    // comparisons and leaves the range as it was.
    p.ymin = Pattern_Huge;
    p.ymax = -Pattern_Huge;
    // A negative npts is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned count.
    const std::size_t n = std::min(p.y.size(), static_cast<std::size_t>(std::max(p.npts, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        p.ymin = std::min(p.ymin, p.y[i]);
        p.ymax = std::max(p.ymax, p.y[i]);
    }
}

namespace {

// The float nearest to the decimal mantissa * 10^exponent, by exact
// operations where they round once, as a correctly rounded conversion gives
// it; false when that takes the general conversion.
bool quick_decimal(std::uint64_t mantissa, int exponent, bool negative, float& value) {
    // The tables stop at the largest powers of ten that are exact in their type: 5^10 still fits
    // the 24 significant bits of a float and 5^22 the 53 of a double. The next entry would already
    // be rounded and add a second rounding.
    static constexpr float f10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    static constexpr double d10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    float f;
    if (mantissa <= (1u << 24) && exponent >= -10 && exponent <= 10) {
        // Both operands exact in float: one rounding.
        const float m = static_cast<float>(mantissa);
        // Negative exponents divide by an exact power, because 0.1 and its powers are not exact in
        // binary. "12.5" arrives as mantissa 125 with exponent -1 and becomes 125 / 10.
        f = exponent < 0 ? m / f10[-exponent] : m * f10[exponent];
    } else if (mantissa < (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Exact operands in double: one rounding to double, then to float,
        // which agrees with the direct rounding unless the double fell on
        // a midpoint between two floats.
        const double m = static_cast<double>(mantissa);
        const double d = exponent < 0 ? m / d10[-exponent] : m * d10[exponent];
        // In the normal float range a midpoint is a double whose 29 low
        // mantissa bits, those a float drops, are 1 followed by zeros.
        if (!(d >= 0x1p-126 && d < 0x1p127)) return false;
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        if ((bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28)) return false;
        f = static_cast<float>(d);
    } else {
        return false;
    }
    // Rounding to nearest is symmetric, so the sign can be applied last; "-0" keeps its sign this
    // way.
    value = negative ? -f : f;
    return true;
}

}  // namespace

// Each number is gathered as an integer mantissa and a power of ten in one pass, then converted by
// quick_decimal, with slower conversions behind it. A tab, a comma or a letter next to a number
// makes the function give up the whole line.
bool plain_reals(std::string_view line, float (&values)[4]) {
    const char* p = line.data();
    const char* const e = p + line.size();
    // A character below '0' wraps to a large unsigned value, so one comparison covers both ends of
    // the range.
    auto digit = [](char c) { return static_cast<unsigned>(c - '0') < 10u; };
    int count = 0;
    while (count < 4) {
        while (p < e && *p == ' ') ++p;
        // A blank line ends here with no number read and succeeds with four zeros.
        if (p == e) break;
        const char* const start = p;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        // Up to 19 significant digits in the mantissa; the exponent counts
        // the places the point moves it.
        std::uint64_t mantissa = 0;
        // Leading zeros do not count as significant: "0.0025" ends as mantissa 25, exponent -4.
        // Nineteen digits fit 64 bits. A mantissa that had digits dropped is at least 10^18, which
        // quick_decimal refuses, so the shortened value is never used and the full token is
        // converted instead.
        int significant = 0, exponent = 0;
        const char* const first_digit = p;
        for (; p < e && digit(*p); ++p) {
            if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                significant += mantissa != 0;
            } else {
                // A dropped digit before the point still makes the number ten times larger; one
                // dropped after the point changes no exponent.
                ++exponent;
            }
        }
        std::ptrdiff_t digits = p - first_digit;
        if (p < e && *p == '.') {
            const char* const fraction = ++p;
            for (; p < e && digit(*p); ++p) {
                if (significant < 19) {
                    mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
                    significant += mantissa != 0;
                    --exponent;
                }
            }
            digits += p - fraction;
        }
        // Digits on either side of the point suffice, so "5." and ".5" pass while "." or a lone
        // sign does not.
        if (digits == 0) return false;
        if (p < e && (*p == 'e' || *p == 'E')) {
            ++p;
            const bool exponent_negative = p < e && *p == '-';
            if (p < e && (*p == '+' || *p == '-')) ++p;
            const char* const exponent_start = p;
            int x = 0;
            // x stops growing once it reaches 100000, so it stays below 1000000 and cannot
            // overflow, while the remaining digits are still consumed.
            for (; p < e && digit(*p); ++p)
                if (x < 100000) x = x * 10 + (*p - '0');
            if (p == exponent_start) return false;
            exponent += exponent_negative ? -x : x;
        }
        if (p < e && *p != ' ') return false;
        // The correctly rounded value, as the F field gives it.
        if (!quick_decimal(mantissa, exponent, negative, values[count])) {
            const std::string_view token(start, static_cast<std::size_t>(p - start));
            // std::from_chars accepts a leading minus but no plus, so the plus is taken off.
            const std::string_view unsigned_token = token[0] == '+' ? token.substr(1) : token;
            const auto [end, ec] = std::from_chars(unsigned_token.data(),
                                                   unsigned_token.data() + unsigned_token.size(), values[count]);
            if (ec != std::errc() || end != unsigned_token.data() + unsigned_token.size()) {
                // Reached when from_chars reports an error, for instance a value out of float
                // range; the field reader then decides with the token including its sign.
                if (core::fmt_detail::read_real(token, 0, 0, values[count]) != 0) return false;
            }
        }
        ++count;
    }
    for (int k = count; k < 4; ++k) values[k] = 0.0f;
    return true;
}

bool check_read_pattern(int unit, const Diffraction_Pattern& p) {
    const std::size_t n = static_cast<std::size_t>(std::max(p.npts, 0));
    // The smallest of the four sizes keeps the loop inside the arrays even when npts exceeds what
    // they hold.
    const std::size_t held = std::min({n, p.x.size(), p.y.size(), p.sigma.size()});
    for (std::size_t i = 0; i < held; ++i) {
        if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.sigma[i])) {
            fail(unit, 0, " Error in Intensity file, a value beyond single precision at point " + std::to_string(i + 1));
            return false;
        }
    }
    // A pattern without points is accepted before its range ends are looked at.
    if (n == 0) return true;
    if (!std::isfinite(p.xmin) || !std::isfinite(p.xmax)) {
        fail(unit, 0, " Error in Intensity file, a range end beyond single precision");
        return false;
    }
    // Range ends in the order of the points: downwards only for points that
    // run downwards as read.
    const bool descending = held > 0 && p.x[0] > p.x[held - 1];
    if (p.xmin > p.xmax && !descending) {
        fail(unit, 0, " Error in Intensity file, xmin above xmax");
        return false;
    }
    return true;
}

std::size_t last_separator(std::string_view path) { return path.find_last_of("\\/"); }

int open_pattern_file(const std::string& name, std::string_view open_failure) {
    if (!core::file_exists(name)) {
        fail_file(name, " The file " + name + " doesn't exist");
        return -1;
    }
    int unit = -1;
    core::Find_Free_Unit(unit);
    // The test for a unit below 1 comes first, so no open is tried without a free unit. On success
    // the unit stays open and closing it is left to the caller.
    if (unit < 1 || core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        fail_file(name, std::string(open_failure) + name);
        return -1;
    }
    return unit;
}

void set_file_location(Diffraction_Pattern& p, std::string_view name) {
    const std::size_t sep = last_separator(name);
    if (sep == std::string_view::npos) {
        core::assign_fixed(p.file_name, name);
        core::assign_fixed(p.file_directory, ".\\");
    } else {
        core::assign_fixed(p.file_name, name.substr(sep + 1));
        // The separator stays with the directory: "data/run1.xy" gives "data/" and "run1.xy".
        core::assign_fixed(p.file_directory, name.substr(0, sep + 1));
    }
}

}  // namespace kestrel::instrument::detail
