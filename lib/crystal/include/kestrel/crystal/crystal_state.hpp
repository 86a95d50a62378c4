// SPDX-License-Identifier: GPL-3.0-or-later
// State of the crystal module: the error pairs of its cell, atom, geometry,
// reflection and molecule routines, each cleared and set as its routines say, and the
// caches and tables those routines keep. Depends on lib/core only.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/crystal/coordination_data.hpp"
#include "kestrel/crystal/peak_state.hpp"

#include <array>
#include <string>
#include <string_view>

namespace kestrel::crystal {

// Rows of the reflection-condition catalogue, and the length of the line of
// the reciprocal asymmetric unit.
inline constexpr int Condition_Row_Count = 58;
inline constexpr int Asu_Line_Length = 120;

// State of the condition and asymmetric-unit writers: the texts of the
// conditions (filled on first use, never changed afterwards) and the line of
// the asymmetric unit, whose text part keeps the last text chosen.
struct Reflection_Conditions_State {
    std::array<std::string, Condition_Row_Count> Condition_Texts;  // 80 characters each
    bool Condition_Texts_Ready = false;
    std::string Asu_Line_Text = std::string(Asu_Line_Length, ' ');
};

struct Crystal_State {
    // Cells: building, reduction, transformation and classification.
    core::Module_Error_State cell_error;
    // Atoms: records, lists, their printout and binary block.
    core::Module_Error_State atom_error;
    // Geometry: distances, coordination tables, listings, changes of setting.
    core::Module_Error_State geometry_error;
    // The geometry module's one set of coordination tables, rewritten by the
    // distance listings and the coordination builders.
    Coordination_Data coordination;
    // Work arrays of the builders, kept so that the annealing loop does not
    // allocate: images of every atom under every operator, found positions.
    std::vector<core::Vec3<float>> coordination_images;
    std::vector<core::Vec3<float>> coordination_found;
    // Reflections: lists, conditions, asymmetric units.
    core::Module_Error_State reflection_error;
    Reflection_Conditions_State reflection_conditions;
    // Peak shapes: the TOF Lorentzian flag, quadrature tables, set-up cache.
    Peak_Shape_State peaks;
    // Molecules: records, conversions between coordinate kinds, readers.
    core::Module_Error_State molecule_error;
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

inline bool Geometry_Error() noexcept { return crystal_state().geometry_error.flag; }
inline const std::string& Geometry_Error_Message() noexcept {
    return crystal_state().geometry_error.message;
}
inline void Set_Geometry_Error(std::string_view message) {
    crystal_state().geometry_error.set(message);
}
inline void Clear_Geometry_Error() noexcept { crystal_state().geometry_error.clear(); }

inline bool Reflection_Error() noexcept { return crystal_state().reflection_error.flag; }
inline const std::string& Reflection_Error_Message() noexcept {
    return crystal_state().reflection_error.message;
}
inline void Set_Reflection_Error(std::string_view message) {
    crystal_state().reflection_error.set(message);
}
inline void Clear_Reflection_Error() noexcept { crystal_state().reflection_error.clear(); }

inline bool Molecule_Error() noexcept { return crystal_state().molecule_error.flag; }
inline const std::string& Molecule_Error_Text() noexcept {
    return crystal_state().molecule_error.message;
}
inline void Set_Molecule_Error(std::string_view message) {
    crystal_state().molecule_error.set(message);
}
inline void Clear_Molecule_Error() noexcept { crystal_state().molecule_error.clear(); }

}  // namespace kestrel::crystal
