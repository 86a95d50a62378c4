// SPDX-License-Identifier: GPL-3.0-or-later
// State of the crystal module: the error pairs of its cell, atom, geometry and
// reflection routines, each cleared and set as its routines say, and the
// caches those routines keep. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <string>
#include <string_view>

namespace kestrel::crystal {

struct Crystal_State {
    // Cells: building, reduction, transformation and classification.
    core::Module_Error_State cell_error;
    // Atoms: records, lists, their printout and binary block.
    core::Module_Error_State atom_error;
};

// The one instance of the program.
Crystal_State& crystal_state() noexcept;

inline bool Cell_Error() noexcept { return crystal_state().cell_error.flag; }
inline const std::string& Cell_Error_Message() noexcept {
    return crystal_state().cell_error.message;
}
// Sets the flag and the message (cut at 150 characters).
inline void Set_Cell_Error(std::string_view message) { crystal_state().cell_error.set(message); }
inline void Clear_Cell_Error() noexcept { crystal_state().cell_error.clear(); }

inline bool Atom_Error() noexcept { return crystal_state().atom_error.flag; }
inline const std::string& Atom_Error_Message() noexcept {
    return crystal_state().atom_error.message;
}
inline void Set_Atom_Error(std::string_view message) { crystal_state().atom_error.set(message); }
inline void Clear_Atom_Error() noexcept { crystal_state().atom_error.clear(); }

}  // namespace kestrel::crystal
