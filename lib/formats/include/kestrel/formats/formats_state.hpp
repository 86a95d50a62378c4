// SPDX-License-Identifier: GPL-3.0-or-later
// State of the formats module: the one error pair that every structure-file
// reader (gni, CIF, SHELX, control-file phases) clears on entry and sets on
// failure. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <string>

namespace kestrel::formats {

struct Formats_State {
    core::Module_Error_State format_error;
};

// The one instance of the program.
Formats_State& formats_state() noexcept;

inline bool Format_Error_Flag() noexcept { return formats_state().format_error.flag; }
inline const std::string& Format_Error_Message() noexcept {
    return formats_state().format_error.message;
}
inline void Set_Format_Error(std::string_view message) { formats_state().format_error.set(message); }
inline void Clear_Format_Error() noexcept { formats_state().format_error.clear(); }

}  // namespace kestrel::formats
