// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_rows.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

namespace {

// One format can yield several records, so each is trimmed and written as its own line. The values
// are only borrowed for the length of the call.
void write_row(int unit, const core::Format& f, std::initializer_list<core::Fmt_Value> values) {
    std::vector<std::string> records;
    core::format_write(f, std::span<const core::Fmt_Value>(values.begin(), values.size()), records);
    for (const std::string& r : records) core::unit_write_record(unit, core::trim_right(r));
}

}  // namespace

Report_Rows::Report_Rows(int unit) : unit_(unit) {
    const RefParam_List& p = refcode_module().params;
    count_ = p.RefParam_Count;
    // The smallest of the count and the five array sizes, floored at zero: a count of 10 with 8
    // owners gives 8, a negative count gives 0. It is taken once, here, while the rows read the
    // live list, so the list must not shrink while this object is in use.
    readable_ = std::max(0, std::min({count_, static_cast<int>(p.Param_Value.size()),
                                      static_cast<int>(p.Param_Name.size()),
                                      static_cast<int>(p.Param_Bounds.size()),
                                      static_cast<int>(p.Param_Condition.size()),
                                      static_cast<int>(p.Param_Owner.size())}));
}

void Report_Rows::Line(std::string_view text) const { core::unit_write_record(unit_, core::trim_right(text)); }

// Written directly because Line would trim the single blank away.
void Report_Rows::Blank() const { core::unit_write_record(unit_, " "); }

void Report_Rows::Block_Heading(std::string_view title, int n, std::string_view heading,
                                std::string_view rule) const {
    Blank();
    Line(std::string(title) + core::fmt_int(n, 5));
    Blank();
    Line(heading);
    Line(rule);
}

void Report_Rows::Param_Heading(std::string_view title, int extra_blanks) const {
    Blank();
    // The title shows the full count, even when fewer entries are readable.
    Line(std::string(title) + core::fmt_int(count_, 5));
    Blank();
    for (int k = 0; k < extra_blanks; ++k) Blank();
    Line(Param_Table_Heading);
    Line(Param_Table_Rule);
}

void Report_Rows::Relation_Heading(int n) const {
    Block_Heading(" => Constraints relations: ", n, "       N.Constr     Name      Father    Factor",
                  "    " + std::string(45, '='));
}

// The caller must pass a code of 1 or more, since only the upper end is tested here.
void Report_Rows::Param_Row(std::string_view slot_name, int code, float multiplier) const {
    // The four repeated fields take the value and its three bounds. They run from column 33 to 88,
    // the condition sits in 97 to 98 and the multiplier starts at 105, which is why the bare
    // format jumps to t105.
    static const core::Format full("(t5,a,t16,i3,t27,a,t33,4(tr6,f8.4),tr8,i2,tr6,f8.3,i9)");
    // A code naming no parameter in use: the slot, the code and its
    // multiplier under their captions, nothing read from the list.
    static const core::Format bare("(t5,a,t16,i3,t105,f8.3)");
    const std::string name(core::trim_right(slot_name));
    if (code > readable_) {
        write_row(unit_, bare, {std::string_view(name), static_cast<long long>(code), double(multiplier)});
        return;
    }
    const RefParam_List& p = refcode_module().params;
    // Codes count from 1, so code 1 reads entry 0.
    const auto k = static_cast<std::size_t>(code - 1);
    // The ten values must keep the order and kinds of the format's fields.
    write_row(unit_, full,
              {std::string_view(name), static_cast<long long>(code), Param_Name(code), double(p.Param_Value[k]),
               double(p.Param_Bounds[k][0]), double(p.Param_Bounds[k][1]), double(p.Param_Bounds[k][2]),
               static_cast<long long>(p.Param_Condition[k]), double(multiplier),
               static_cast<long long>(p.Param_Owner[k])});
}

void Report_Rows::Relation_Row(long long n, std::string_view slot_name, std::string_view father,
                               float multiplier) const {
    // The tab stops leave 10 characters for the slot name and 8 for the father before the factor
    // at column 39.
    static const core::Format f("(t10,i3,t21,a,t31,a,t39,f8.4)");
    const std::string name(core::trim_right(slot_name));
    write_row(unit_, f, {n, std::string_view(name), core::trim_right(father), double(multiplier)});
}

// The view points into the module's list, so it holds only while that entry is unchanged.
std::string_view Report_Rows::Param_Name(int p) const {
    if (p < 1 || p > readable_) return {};
    return core::trim_right(refcode_module().params.Param_Name[static_cast<std::size_t>(p - 1)]);
}

}  // namespace kestrel::coolsearch
