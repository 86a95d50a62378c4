// SPDX-License-Identifier: GPL-3.0-or-later
// The checked record writer of setup_output.hpp.
#include "setup_output.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <variant>

#include "kestrel/engine/job/held_outputs.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine::setup_out {

namespace {

// Formats records for files read by column and ends the job when a value cannot be written in its
// field. checked_records learns from the format layer which value failed, counts the numbers
// before it to find its name, and puts the value, the field and the file in a message before the
// stop. number_text gives the value in its shortest form.
bool is_number(const core::Fmt_Value& v) { return !std::holds_alternative<std::string_view>(v); }

// A text value gives an empty string; integers and doubles give their digits.
std::string value_text(const core::Fmt_Value& v) {
    if (const auto* i = std::get_if<long long>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) return number_text(*d);
    return {};
}

}  // namespace

std::string number_text(double x) {
    char text[64];
    const float f = static_cast<float>(x);
    // Floats arrive here widened to double, where 0.73 would show as 0.7300000190734863. If the
    // value survives the trip through float, the float's shortest text is used; otherwise the
    // double's.
    const auto r = static_cast<double>(f) == x ? std::to_chars(text, text + sizeof text, f)
                                               : std::to_chars(text, text + sizeof text, x);
    // to_chars writes no closing null, so the end comes from r.ptr.
    return std::string(text, r.ptr);
}

std::vector<std::string> checked_records(int unit, const core::Format& f, std::span<const core::Fmt_Value> values,
                                         std::span<const char* const> names, std::string_view where) {
    std::vector<std::string> out;
    // The size of values stands for no failure: an index still equal to it after the write means
    // that the records are good.
    std::size_t i = values.size();
    core::format_write(f, values, out, nullptr, &i);
    if (i == values.size()) return out;
    // Texts have no entry in names, so the numbers are counted: for a text, 1.5 and 2.5 with the
    // failure at index 2, one number comes before and the field is names[1]. Without such a name
    // it is called "field 2".
    const std::size_t number = static_cast<std::size_t>(
        std::count_if(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), is_number));
    const std::string field = number < names.size() ? std::string(names[number]) : "field " + std::to_string(number + 1);
    // The file the user knows (a file of the job's end is written under a
    // hidden name until the job completes).
    const std::string file = Output_Name_Of(std::string(core::trim_right(core::unit_file_name(unit))));
    // For an integer x is null, which counts as finite, so its failure is reported as a width that
    // is too small.
    const auto* x = std::get_if<double>(&values[i]);
    const bool finite = x == nullptr || std::isfinite(*x);
    Write_Message(" => The value " + value_text(values[i]) + " of " + field +
                  (where.empty() ? std::string() : " (" + std::string(where) + ")") +
                  (finite ? " does not fit its field in " + file + " (format " + f.text() + ")"
                          : " is not a finite number: it cannot be written in " + file));
    Stop_Warning_Box(" => " + file + " is not written (its readers take its fields by column): an earlier " + file +
                         " is left as it was",
                     1);
    return out;  // not reached: the stop ends the job
}

}  // namespace kestrel::engine::setup_out
