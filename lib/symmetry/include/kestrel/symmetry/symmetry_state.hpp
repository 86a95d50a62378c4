// SPDX-License-Identifier: GPL-3.0-or-later
// State of the symmetry module: its error pair, shared by every fallible
// routine of the operators, lattices, parsers and space-group builders.
// Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"

#include <string>
#include <string_view>

namespace kestrel::symmetry {

struct Symmetry_Caches;

struct Symmetry_State {
    core::Module_Error_State error;
    // Which family of standard rotations the texts name: the 24 hexagonal
    // operations (true) or the 48 cubic ones; set when a group is completed.
    bool Current_Hexagonal = false;
    // The builders' caches between calls (texts, text storage, Wyckoff
    // expansions, closure completions); internal to the module. Owned
    // (made and freed with the state); a plain pointer keeps <memory> out
    // of every includer.
    Symmetry_Caches* caches = nullptr;

    Symmetry_State();
    ~Symmetry_State();
    Symmetry_State(const Symmetry_State&) = delete;
    Symmetry_State& operator=(const Symmetry_State&) = delete;
};

// The one instance of the program.
Symmetry_State& symmetry_state() noexcept;

inline bool Symmetry_Error() noexcept { return symmetry_state().error.flag; }
inline const std::string& Symmetry_Error_Message() noexcept {
    return symmetry_state().error.message;
}
// Sets the flag and the message (cut at 150 characters).
inline void Set_Symmetry_Error(std::string_view message) { symmetry_state().error.set(message); }
inline void Clear_Symmetry_Error() noexcept { symmetry_state().error.clear(); }

}  // namespace kestrel::symmetry
