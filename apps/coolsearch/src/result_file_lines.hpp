// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the records of one of Coolsearch's result files (scene, VESTA and
// profile files) whole or not at all: on a free unit of lib/core's table,
// beside the target, renamed over it when every record went out, so that a
// failure leaves an old file as it was. Depends on lib/core's units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch::detail {

// True when the file now holds the records; otherwise message says why
// (naming the file) and the old file, if any, is untouched.
inline bool Write_Result_File(std::string_view name, const std::vector<std::string>& records,
                              std::string& message) {
    int unit = -1;
    core::Find_Free_Unit(unit);
    if (unit < 0) {
        message = "no free unit to write " + std::string(name);
        return false;
    }
    if (core::unit_open_staged(unit, name, &message) != 0) return false;
    for (const std::string& r : records) {
        if (core::unit_write_record(unit, r) != 0) {
            message = core::unit_last_error();
            core::unit_close(unit, false);
            return false;
        }
    }
    if (core::unit_close(unit) != 0) {
        message = core::unit_last_error();
        return false;
    }
    return true;
}

}  // namespace kestrel::coolsearch::detail
