// SPDX-License-Identifier: GPL-3.0-or-later
// The checked record writer of setup_output.hpp.
#include "setup_output.hpp"

#include <algorithm>
#include <charconv>
#include <variant>

#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine::setup_out {

namespace {

std::size_t stars_in(const std::vector<std::string>& records) {
    std::size_t n = 0;
    for (const std::string& r : records) n += static_cast<std::size_t>(std::count(r.begin(), r.end(), '*'));
    return n;
}

bool is_number(const core::Fmt_Value& v) { return !std::holds_alternative<std::string_view>(v); }

// The index (into values) of the first number that does not fit its field:
// the first whose field shows fewer asterisks once it is 0.
std::size_t first_unfit(const core::Format& f, std::span<const core::Fmt_Value> values,
                        const std::vector<std::string>& records) {
    const std::size_t stars = stars_in(records);
    std::vector<core::Fmt_Value> trial(values.begin(), values.end());
    for (std::size_t i = 0; i < trial.size(); ++i) {
        if (!is_number(trial[i])) continue;
        const core::Fmt_Value kept = trial[i];
        trial[i] = std::holds_alternative<double>(kept) ? core::Fmt_Value(0.0) : core::Fmt_Value(0LL);
        std::vector<std::string> out;
        core::format_write(f, trial, out);
        trial[i] = kept;
        if (stars_in(out) < stars) return i;
    }
    return values.size();
}

std::string value_text(const core::Fmt_Value& v) {
    if (const auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return number_text(*d);
    return {};
}

}  // namespace

std::string number_text(double x) {
    char text[64];
    const float f = static_cast<float>(x);
    const auto r = static_cast<double>(f) == x ? std::to_chars(text, text + sizeof text, f)
                                               : std::to_chars(text, text + sizeof text, x);
    return std::string(text, r.ptr);
}

std::vector<std::string> checked_records(int unit, const core::Format& f, std::span<const core::Fmt_Value> values,
                                         std::span<const char* const> names, std::string_view where) {
    std::vector<std::string> out;
    core::format_write(f, values, out);
    // Asterisks that no text value brought in mark a number wider than its
    // field.
    std::size_t text_stars = 0;
    for (const core::Fmt_Value& v : values)
        if (const auto* t = std::get_if<std::string_view>(&v))
            text_stars += static_cast<std::size_t>(std::count(t->begin(), t->end(), '*'));
    if (stars_in(out) <= text_stars) return out;
    const std::size_t i = first_unfit(f, values, out);
    std::string field = "a field";
    if (i < values.size()) {
        const std::size_t number = static_cast<std::size_t>(
            std::count_if(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), is_number));
        field = number < names.size() ? std::string(names[number]) : "field " + std::to_string(number + 1);
    }
    const std::string file(core::trim_right(core::unit_file_name(unit)));
    Write_Message(" => The value " + (i < values.size() ? value_text(values[i]) : std::string("?")) + " of " + field +
                  (where.empty() ? std::string() : " (" + std::string(where) + ")") + " does not fit its field in " +
                  file + " (format " + f.text() + ")");
    Stop_Warning_Box(" => " + file + " is not written (its readers take its fields by column): an earlier " + file +
                         " is left as it was",
                     1);
    return out;  // not reached: the stop ends the job
}

}  // namespace kestrel::engine::setup_out
