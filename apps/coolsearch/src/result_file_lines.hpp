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
    return core::Write_Records_Staged(name, records, message);
}

}  // namespace kestrel::coolsearch::detail
