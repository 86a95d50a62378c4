// SPDX-License-Identifier: GPL-3.0-or-later
// The rows that every report of refinable parameters shares: the heading
// block of the parameter table, the parameter row (slot name, code, the
// parameter's name, value, bounds, step, condition, the slot's multiplier
// and the parameter's owner), the heading block of the constraint relations
// and the relation row. Internal to the refinement-code module; reads the
// module's parameter list, changes nothing. Depends on lib/core (format
// layer, units).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::coolsearch {

// The caption line and the rule of the parameter table.
inline constexpr std::string_view Param_Table_Heading =
    "    Name      N.Param   Code-Name       Value        L.Bound       "
    "U.Bound         Step    Condition   Multiplier    N.Atom";
inline constexpr std::string_view Param_Table_Rule =
    " =================================================================="
    "=========================================================";

// One report's writer on an open unit. Lines go out without trailing
// blanks; a separating line holds one blank.
class Report_Rows {
  public:
    explicit Report_Rows(int unit);

    // RefParam_Count, and the entries a consistent list holds of them (an
    // entry beyond the arrays is never read).
    int Count() const noexcept { return count_; }
    int Readable() const noexcept { return readable_; }

    void Line(std::string_view text) const;
    void Blank() const;
    // A blank line, the title followed by n in five columns, a blank line,
    // the heading and the rule.
    void Block_Heading(std::string_view title, int n, std::string_view heading,
                       std::string_view rule) const;
    // The parameter table's heading block with its own title line; extra
    // blank lines go between the title's blank line and the heading.
    void Param_Heading(std::string_view title, int extra_blanks = 0) const;
    // " => Constraints relations: " with the count, and its heading.
    void Relation_Heading(int n) const;

    // The row of a slot whose code is code (> 0): the slot's name and
    // multiplier with the parameter's fields. A code beyond the entries
    // held shows the name, the code and the multiplier only.
    void Param_Row(std::string_view slot_name, int code, float multiplier) const;
    // Relation row number n: the slot, its parameter's name (the father)
    // and the slot's multiplier (the factor).
    void Relation_Row(long long n, std::string_view slot_name, std::string_view father,
                      float multiplier) const;

    // The name of parameter p without trailing blanks; empty for a number
    // that names no entry held.
    std::string_view Param_Name(int p) const;

  private:
    int unit_;
    int count_ = 0;
    int readable_ = 0;
};

}  // namespace kestrel::coolsearch
