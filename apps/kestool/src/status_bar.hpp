// SPDX-License-Identifier: GPL-3.0-or-later
// The tool bar's status bar: eight parts, labels and values. Depends on the
// GUI layer.
#pragma once

#include <string_view>

namespace kestrel::kestool {

// Writes the text of a 1-based part.
void Show_Status(int part, std::string_view text);

}  // namespace kestrel::kestool
