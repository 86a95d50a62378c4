// SPDX-License-Identifier: GPL-3.0-or-later
// The map program's input dialog: eight tab pages over Map_Input and the
// map's title, cell and atoms.
#pragma once

#include <optional>

namespace kestrel::mapforge {

// No page: New (page 0). A positive page is the tab's dialog number (102 to
// 118); -1 opens without choosing a tab (the Title command).
void Dialog_Map_Input(std::optional<int> page = std::nullopt);

}  // namespace kestrel::mapforge
