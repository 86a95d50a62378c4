// SPDX-License-Identifier: GPL-3.0-or-later
// The report of the refined items of a non-atomic parameter list: one row
// per coded item in the layout of the atoms' table of refinable parameters,
// its last column the item's place in the model. Reads the module's list,
// changes nothing.
#include <string>

#include "code_slots.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "param_rows.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch {

void Print_NonAtomic_Refinable_Params(const NonAtomic_Param_List& list, std::optional<int> unit) {
    if (refcode_module().params.RefParam_Count < 1) return;
    const int u = unit.value_or(core::Stdout_Unit);
    core::unit_write_record(u, " ");
    core::unit_write_record(u,
                            " => Non-atomic refinable Parameters: " + core::fmt_int(list.Count, 5));
    core::unit_write_record(u, " ");
    core::unit_write_record(
        u, std::string("    Name      N.Param   Code-Name       Value        L.Bound       ") +
               "U.Bound         Step    Condition   Multiplier   Order in Model");
    core::unit_write_record(u, " " + std::string(66, '=') + std::string(59, '='));
    const param_rows::Param_Rows rows(u);
    const std::size_t held = NonAtomic_Items_Held(list);
    for (std::size_t i = 0; i < held; ++i) {
        const NonAtomic_Param& item = list.Items[i];
        if (item.Code > 0)
            rows.parameter_row(core::fixed(item.Name, Param_Name_Length), item.Code, item.Multiplier);
    }
}

}  // namespace kestrel::coolsearch
