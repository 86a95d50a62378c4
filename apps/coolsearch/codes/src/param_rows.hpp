// SPDX-License-Identifier: GPL-3.0-or-later
// The row of the table of refinable parameters that every parameter report
// of the module writes (atoms, and the other structures' reports).
#pragma once

#include <string_view>

namespace kestrel::coolsearch {

// One row on unit: the slot's name (trimmed), its code p, then the name,
// value, lower and upper bounds, step and condition of parameter p, the
// slot's multiplier and the owner of p, in the columns of
// "(t5,a,t16,i3,t27,a,t33,4(tr6,f8.4),tr8,i2,tr6,f8.3,i9)". A code naming
// no parameter in use gives only the name, the code and the multiplier.
void Write_Refinable_Param_Row(int unit, std::string_view slot_name, int code, float multiplier);

}  // namespace kestrel::coolsearch
