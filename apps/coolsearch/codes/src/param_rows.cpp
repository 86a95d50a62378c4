// SPDX-License-Identifier: GPL-3.0-or-later
// The shared rows of the parameter reports.
#include "param_rows.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch::param_rows {

// Lays out the listing lines that the parameter reports share and writes them to one unit. The
// constructor notes how many parameters are in use and how many the module's arrays can back; the
// rows later fetch names and values from the module's list within that second limit. Build the
// object after the list is filled, and do not resize or shrink the list while it is in use. Text
// goes out through line(), separating lines through blank().
Param_Rows::Param_Rows(int unit) : unit_(unit) {
    const RefParam_List& p = refcode_module().params;
    count_ = p.RefParam_Count;
    // Entries an inconsistent list does not hold are never read.
    readable_ = std::max(0, std::min({count_, static_cast<int>(p.Param_Value.size()),
                                      static_cast<int>(p.Param_Name.size()),
                                      static_cast<int>(p.Param_Bounds.size()),
                                      static_cast<int>(p.Param_Condition.size()),
                                      static_cast<int>(p.Param_Owner.size())}));
}

void Param_Rows::line(std::string_view text) const { core::unit_write_record(unit_, core::trim_right(text)); }

// Bypasses line(), whose trimming would take away the one blank.
void Param_Rows::blank() const { core::unit_write_record(unit_, " "); }

void Param_Rows::row(const core::Format& f, std::initializer_list<core::Fmt_Value> values) const {
    std::vector<std::string> records;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), records);
    for (const std::string& r : records) line(r);
}

void Param_Rows::header(std::string_view title, int n, std::string_view heading, std::string_view rule) const {
    blank();
    line(std::string(title) + core::fmt_int(n, 5));
    blank();
    line(heading);
    line(rule);
}

// The title shows count_, not readable_, so it can exceed the number of codes that get a full row.
void Param_Rows::table_heading(std::string_view title, int extra_blanks) const {
    blank();
    line(std::string(title) + core::fmt_int(count_, 5));
    blank();
    for (int k = 0; k < extra_blanks; ++k) blank();
    line(std::string("    Name      N.Param   Code-Name       Value        L.Bound       ") +
         "U.Bound         Step    Condition   Multiplier    N.Atom");
    line(" " + std::string(66, '=') + std::string(57, '='));
}

void Param_Rows::parameter_row(std::string_view slot_name, int code, float multiplier) const {
    static const core::Format full("(t5,a,t16,i3,t27,a,t33,4(tr6,f8.4),tr8,i2,tr6,f8.3,i9)");
    // Column 105 is where the full row puts its multiplier: from 33, four fields of 14 columns
    // lead to 89, then 8 skipped, 2 for the condition and 6 skipped. Change both formats together.
    static const core::Format bare("(t5,a,t16,i3,t105,f8.3)");
    const std::string_view name = core::trim_right(slot_name);
    // Must test readable_: with 12 in use and 10 held, code 11 would index past the arrays.
    if (code < 1 || code > readable_) {
        row(bare, {name, static_cast<long long>(code), double(multiplier)});
        return;
    }
    const RefParam_List& p = refcode_module().params;
    const auto k = static_cast<std::size_t>(code - 1);
    row(full, {name, static_cast<long long>(code), param_name(code), double(p.Param_Value[k]),
               double(p.Param_Bounds[k][0]), double(p.Param_Bounds[k][1]), double(p.Param_Bounds[k][2]),
               static_cast<long long>(p.Param_Condition[k]), double(multiplier),
               static_cast<long long>(p.Param_Owner[k])});
}

void Param_Rows::relation_heading(int c) const {
    header(" => Constraints relations: ", c, "       N.Constr     Name      Father    Factor",
           "    " + std::string(45, '='));
}

void Param_Rows::relation_row(long long n, std::string_view slot_name, std::string_view father,
                              float factor) const {
    static const core::Format f("(t10,i3,t21,a,t31,a,t39,f8.4)");
    row(f, {n, core::trim_right(slot_name), father, double(factor)});
}

// The view points into the module's stored name, so it must not be kept across a reset or removal
// of parameters.
std::string_view Param_Rows::param_name(int p) const {
    if (p < 1 || p > readable_) return {};
    return core::trim_right(refcode_module().params.Param_Name[static_cast<std::size_t>(p - 1)]);
}

}  // namespace kestrel::coolsearch::param_rows
