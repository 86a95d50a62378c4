// SPDX-License-Identifier: GPL-3.0-or-later
// The version and release date the refinement programs' banners print in
// parentheses after the suite's name.
#pragma once

#include <string_view>

namespace kestrel::engine {

inline constexpr std::string_view Program_Version = "Version 0.1.0 - December 2026";

}  // namespace kestrel::engine
