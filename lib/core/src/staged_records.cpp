// SPDX-License-Identifier: GPL-3.0-or-later
// A whole file of records written through a staged unit.
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::core {

// Writes all records, in order, to a free unit opened staged on the file, and returns false at the
// first step that fails, with the reason in message, which a successful call leaves as it was.
bool Write_Records_Staged(std::string_view file, const std::vector<std::string>& records, std::string& message) {
    int unit = -1;
    Find_Free_Unit(unit);
    if (unit < 0) {
        message = "no free unit to write " + std::string(file);
        return false;
    }
    std::string why;
    if (unit_open_staged(unit, file, &why) != 0) {
        message = why.empty() ? "cannot open " + std::string(file) : why;
        return false;
    }
    for (const std::string& r : records) {
        if (unit_write_record(unit, r) != 0) {
            message = unit_last_error();
            // The reason is copied before this close, so that an error from closing cannot take
            // the place of the one that stopped the writing.
            unit_close(unit, false);
            return false;
        }
    }
    if (unit_close(unit) != 0) {
        message = unit_last_error();
        return false;
    }
    return true;
}

}  // namespace kestrel::core
