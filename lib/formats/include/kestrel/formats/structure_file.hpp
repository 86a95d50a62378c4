// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a structure file by format: one entry point that loads a file (or
// takes lines already loaded) and hands it to the gni, CIF, SHELX or
// control-file phase reader chosen by a mode word, for a structure of free
// atoms or for a molecular crystal. Depends on the gni, CIF, SHELX and
// control-file phase readers, lib/crystal and the formats error state.
#pragma once

#include "kestrel/core/text_words.hpp"
#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/molecule.hpp"
#include "kestrel/formats/gni_job.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Every reader behind the two entry points but the CIF reader sees lines of
// at most this many characters.
inline constexpr std::size_t Structure_Line_Length = 132;
// The CIF reader takes its lines whole, up to the length CIF allows.
inline constexpr std::size_t Cif_Line_Length = 2048;

// The readers a mode word selects.
enum class Structure_Format { Gni, Cif, Pcr, Shx };

// The first three characters of the mode word in lower case: "cif", "pcr"
// and "shx" select those readers; any other word, a blank one and none select
// gni ("CIF", "Cif" and "cifx" are CIF; "shelx" and "ins" are gni).
Structure_Format Structure_Format_Of_Mode(std::optional<std::string_view> mode) noexcept;

// The mode word for a file by its extension (any case): "cif" for .cif, "pcr"
// for .pcr, "shx" for .ins, .res and .shx, "gni" for every other extension
// and for none.
std::string Structure_Mode_Of_File(std::string_view file_name);

// Reads one structure: the lines are those of `lines` when it holds some
// (the file is then not opened), otherwise the file's (trailing blanks of the
// name ignored), and an empty `lines` is then filled with them (each cut to
// 132 characters, 256 for CIF, padded to 256) for further calls. The reader is chosen by
// the mode word; phase (1 when absent) selects the data block or phase (not
// for SHELX), frame the Cartesian frame of the cell ("A" when absent), and
// job, when given, receives a gni file's job lines. atoms, group and job are
// reset first.
//
// Errors, in the format error state: "The file <name> contains nothing"
// (missing or empty file, no lines; the readers are not called); "<name>:
// line K is longer than 132 characters: its text from column 133 on would be
// lost" when a line of a gni, control or SHELX file holds more than a comment
// past column 132, "<name>: line K is longer than the 2048 characters a CIF
// line may hold" for a CIF file (the readers are not called), a message cut
// at 150 characters; otherwise the reader's own (Read_Structure_Cif's as
// "<name>: <message>" without its leading " => ", Read_Structure_Pcr,
// Read_Structure_Shx or Read_Structure_Gni).
void Read_Structure_File(std::string_view file_name, crystal::Crystal_Cell& cell,
                         symmetry::Space_Group_Data& group, crystal::Atom_List& atoms,
                         std::optional<std::string_view> mode = std::nullopt,
                         std::optional<int> phase = std::nullopt, Job_Description* job = nullptr,
                         core::File_Line_List* lines = nullptr,
                         std::optional<std::string_view> frame = std::nullopt);

// As Read_Structure_File into a molecular crystal, emptied first: its cell,
// group and free atoms from the chosen reader and, for gni, its molecules
// from Read_Molcrys_Gni on the same phase (read whatever the structure read
// gave; its error is the one reported). Free atoms are kept only when no
// error is set at the end; then every molecule is flagged as placed in the
// crystal when the cell's three edges are positive. Molecules read remain
// after an error.
void Read_Structure_Lines(std::string_view file_name, crystal::Molecular_Crystal& crystal,
                          std::optional<std::string_view> mode = std::nullopt,
                          std::optional<int> phase = std::nullopt, Job_Description* job = nullptr,
                          core::File_Line_List* lines = nullptr,
                          std::optional<std::string_view> frame = std::nullopt);

}  // namespace kestrel::formats
