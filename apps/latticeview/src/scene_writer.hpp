// SPDX-License-Identifier: GPL-3.0-or-later
// The scene-file writer: the current scene saved as a qsc file that the
// reader gives back, in a fixed order of sections (background, cell, box,
// view, space group, atoms, bonds, magnetic block, polyhedra), every line in
// its fixed format through the format layer. The file is written beside its
// target (core::Replacement_File) and renamed over it only when every byte
// went out, so a failure leaves an old file as it was and
// is reported. Depends on the scene (scene.hpp) and lib/core, lib/symmetry.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kestrel/symmetry/space_group_data.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

inline constexpr const char* Scene_Being_Edited_Message =
    " The file is being edited! Please close the file before saving!";
inline constexpr const char* Scene_Open_Error_Prefix = " Error opening the file ";
inline constexpr const char* Scene_Write_Error_Prefix = " Error writing the file ";

// The outcome of the last Write_Scene_File: both cleared at the start of
// every call, set on a refusal or a failure.
struct Scene_Writer_State {
    bool Scene_Write_Error = false;
    std::string Scene_Write_Message;
};
Scene_Writer_State& The_Scene_Writer();

// Saves the scene to file_name with the view quaternion. Refused, nothing
// written, while the scene's file is being edited (Scene::file_being_edited)
// or a file of that name is open on a unit of the program, and when a value
// does not fit its field (" The file <name> is not saved: the radius of the
// atom Na1 (RADIUS) 1234.500 does not fit its field F6.3").
void Write_Scene_File(const std::string& file_name, const Quaternion& view);

// The records Write_Scene_File writes, in file order.
std::vector<std::string> Scene_File_Records(const Quaternion& view);

// The magnetic block, from "{" to "}".
void Write_Scene_Magnetic(std::ostream& out);

// True when the group is to be written by its generators: a group the
// library did not name ("unknown" in any case, or blank), or one whose
// symbol does not build the same operators again.
bool Group_Needs_Generators(const kestrel::symmetry::Space_Group_Data& group);

// Generators of the group taken from its operators in their order: each
// operator that the ones kept so far do not generate (modulo lattice
// translations) is kept. Their closure is the group's operator set, so the
// GENR lines built from them read back as the same group. Texts as the
// group holds them, trailing blanks removed.
std::vector<std::string> Group_Generator_Texts(const kestrel::symmetry::Space_Group_Data& group);

}  // namespace kestrel::latticeview
