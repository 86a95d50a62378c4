// SPDX-License-Identifier: GPL-3.0-or-later
// The rows shared by the reports of refinable parameters of every kind of
// structure: the heading block of the parameter table, the parameter row of
// one coded slot, the block that opens the constraint relations, and the
// lines written to the report's unit. Reads the module's parameter list,
// changes nothing.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrel/core/format.hpp"

namespace kestrel::coolsearch::param_rows {

class Param_Rows {
  public:
    explicit Param_Rows(int unit);

    // Parameters in use, and those the list's arrays actually hold.
    int count() const noexcept { return count_; }
    int readable() const noexcept { return readable_; }

    // A listing line without its trailing blanks; a line of one blank.
    void line(std::string_view text) const;
    void blank() const;
    // The records of a format with its values, each as a listing line.
    void row(const core::Format& f, std::initializer_list<core::Fmt_Value> values) const;
    // Blank line, title with n in five columns, blank line, heading, rule.
    void header(std::string_view title, int n, std::string_view heading, std::string_view rule) const;

    // The heading block of the parameter table (for the count in use): a
    // blank line, the title with the count in five columns, a blank line
    // (and extra_blanks more), the caption line and the rule.
    void table_heading(std::string_view title = " => Refinable Parameters: ", int extra_blanks = 0) const;
    // The row of one slot (its name, code and multiplier): the name,
    // value, bounds, step, condition and owner of parameter code. A code
    // naming no parameter the list holds gives the slot, the code and its
    // multiplier under their captions, nothing read from the list.
    void parameter_row(std::string_view slot_name, int code, float multiplier) const;
    // The block that opens the constraint relations, for c relations.
    void relation_heading(int c) const;
    // One relation row: running number, slot name, father, factor.
    void relation_row(long long n, std::string_view slot_name, std::string_view father, float factor) const;

    // The name of parameter p without trailing blanks; empty for a p the
    // list does not hold.
    std::string_view param_name(int p) const;

  private:
    int unit_;
    int count_ = 0;
    int readable_ = 0;
};

}  // namespace kestrel::coolsearch::param_rows
