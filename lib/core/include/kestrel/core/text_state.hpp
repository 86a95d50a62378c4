// SPDX-License-Identifier: GPL-3.0-or-later
// State of the text module: its error pair, shared by the text utilities, the
// number and expression readers and the word, keyword and file routines.
// Depends on error_state only.
#pragma once

#include "kestrel/core/error_state.hpp"

namespace kestrel::core {

struct Text_State {
    Module_Error_State error;
};

// The one instance of the program.
Text_State& text_state() noexcept;

inline bool Text_Error_Flag() noexcept { return text_state().error.flag; }
inline const std::string& Text_Error_Message() noexcept { return text_state().error.message; }
// Sets the flag and the message (cut at 150 characters).
inline void Set_Text_Error(std::string_view message) { text_state().error.set(message); }
inline void Clear_Text_Error() noexcept { text_state().error.clear(); }

}  // namespace kestrel::core
