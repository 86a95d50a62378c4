// SPDX-License-Identifier: GPL-3.0-or-later
// State of the instrument module: the error pair of the numor readers and the
// instrument files. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <string>

namespace kestrel::instrument {

struct Instrument_State {
    core::Module_Error_State numor_error;
};

// The one instance of the program.
Instrument_State& instrument_state() noexcept;

inline bool Numor_Error() noexcept { return instrument_state().numor_error.flag; }
inline const std::string& Numor_Error_Message() noexcept {
    return instrument_state().numor_error.message;
}
inline void Set_Numor_Error(std::string_view message) { instrument_state().numor_error.set(message); }
inline void Clear_Numor_Error() noexcept { instrument_state().numor_error.clear(); }

}  // namespace kestrel::instrument
