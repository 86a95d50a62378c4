// SPDX-License-Identifier: GPL-3.0-or-later
// The lines of the cycle results: values gathered for one fixed-column
// format and written as its records to a unit (7 listing, 8 summary, 2
// parameter file), through lib/core's format layer and the set-up's unit
// writer. Depends on lib/core and the engine's set-up output.
#pragma once

#include <cmath>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"

namespace kestrel::engine::cycle_lines {

// The integer a listing prints for a scaled standard deviation: truncated
// towards zero. A value beyond any field (or not finite) becomes one that
// prints as asterisks, instead of an out-of-range conversion.
inline long long truncated(double x) noexcept {
    constexpr double big = 1.0e15;
    if (!(std::fabs(x) < big)) return x < 0.0 ? -static_cast<long long>(big) : static_cast<long long>(big);
    return static_cast<long long>(std::trunc(x));
}

class Line {
public:
    Line() = default;
    Line(const Line&) = delete;  // the values view the line's own texts
    Line& operator=(const Line&) = delete;
    Line& text(std::string s) {
        texts_.push_back(std::move(s));
        values_.emplace_back(std::string_view(texts_.back()));
        return *this;
    }
    Line& real(double x) {
        values_.emplace_back(x);
        return *this;
    }
    Line& integer(long long n) {
        values_.emplace_back(n);
        return *this;
    }
    // Value, shift and standard deviation, each times f.
    Line& triple(double value, double shift, double sigma, double f = 1.0) {
        return real(value * f).real(shift * f).real(sigma * f);
    }
    // Writes the records of the format to the unit and empties the line.
    void to(int unit, std::string_view format) {
        std::vector<std::string> records;
        core::format_write(core::Format(format), values_, records);
        setup_out::put(unit, records);
        values_.clear();
        texts_.clear();
    }

private:
    std::deque<std::string> texts_;  // stable storage for the views of values_
    std::vector<core::Fmt_Value> values_;
};

// A text alone under a format (headers, blank lines).
inline void put_text(int unit, std::string_view format, std::string_view s) { Line().text(std::string(s)).to(unit, format); }

}  // namespace kestrel::engine::cycle_lines
