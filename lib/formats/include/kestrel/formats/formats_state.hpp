// SPDX-License-Identifier: GPL-3.0-or-later
// State of the formats module: the one error pair that every structure-file
// reader (gni, CIF, SHELX, control-file phases) clears on entry and sets on
// failure. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <string>
#include <vector>

namespace kestrel::formats {

struct Formats_State {
    core::Module_Error_State format_error;
    // What a structure reader took in place of a value the file leaves
    // unknown (a CIF "?" or "."), one line each; cleared by the structure
    // readers on entry, not by Clear_Format_Error.
    std::vector<std::string> notes;
};

// The one instance of the program.
Formats_State& formats_state() noexcept;

inline bool Format_Error_Flag() noexcept { return formats_state().format_error.flag; }
inline const std::string& Format_Error_Message() noexcept {
    return formats_state().format_error.message;
}
inline void Set_Format_Error(std::string_view message) { formats_state().format_error.set(message); }
inline void Clear_Format_Error() noexcept { formats_state().format_error.clear(); }
inline const std::vector<std::string>& Format_Notes() noexcept { return formats_state().notes; }
inline void Add_Format_Note(std::string note) { formats_state().notes.push_back(std::move(note)); }
inline void Clear_Format_Notes() noexcept { formats_state().notes.clear(); }

}  // namespace kestrel::formats
