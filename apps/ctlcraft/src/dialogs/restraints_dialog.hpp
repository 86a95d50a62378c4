// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints dialog (139): range limits of chosen parameters (with the
// steps and boundary flags of the searches), linear restraints between
// parameters, and the soft distance, angle and moment restraints of phase
// 1, on five tabs. Parameters are chosen by name and stored by number.
// Everything is read and checked first; OK stores all blocks together,
// Cancel stores nothing. The rotations offered for the symmetry operators
// of restrained atoms are read by lib/symmetry's operator reader. Depends
// on the editor's shell, the code-grid helpers, lib/symmetry and gui.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kestrel/core/math3d.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Restraints_Dialog = 139;
inline constexpr int Restraints_Tabs = 1508;
inline constexpr int Limits_Page = 294, Linear_Page = 296, Distance_Page = 297, Angle_Page = 311, Moment_Page = 312;
inline constexpr int Limits_Count = 1214, Limits_Grid = 1215;
inline constexpr int Linear_Count = 1371, Linear_Grid = 1427;
inline constexpr int Restraint_Phase = 1507, Restraint_Phase_Name = 1254;
// The angle and moment pages show the phase again under their own ids.
inline constexpr int Angle_Phase = 1509, Angle_Phase_Name = 1259, Moment_Phase = 1510, Moment_Phase_Name = 1260;
inline constexpr int Distance_Count = 1256, Distance_Grid = 1320;
inline constexpr int Angle_Count = 1257, Angle_Grid = 1319;
inline constexpr int Moment_Count = 1258, Moment_Grid = 1261;
// The spin fields' range; the grids' rows.
inline constexpr int Restraint_Spin_Max = 100, Restraint_Grid_Rows = 100;

// The entries of an operator drop-down: 1 blank, 2 and 27 headings, 3-26
// the 24 rotations of non-hexagonal frames, 28-39 the 12 of hexagonal ones.
inline constexpr int Operator_Entries = 39;
extern const std::array<std::string_view, Operator_Entries> Operator_Entry_Texts;

// The entry that shows operator m (1-36, either sign; 1 for another) and
// the operator an entry gives back (none for the blank and the headings).
int Operator_Entry(int m) noexcept;
std::optional<int> Entry_Operator(int entry) noexcept;

// The rotation of operator |m| (1-36), read from its text by lib/symmetry's
// operator reader; none for another number or a text the reader refuses.
std::optional<core::Mat3<int>> Restraint_Rotation(int m);

// A translation cell: blank gives (0, 0, 0); otherwise exactly three reals
// separated by blanks or commas; none for anything else.
std::optional<std::array<float, 3>> Read_Translation_Text(std::string_view text);
// Three reals in fixed notation, 4 decimals, one blank between them.
std::string Translation_Text(const std::array<float, 3>& t);

// "Relation #" and the row's number.
std::string Restraint_Row_Label(int i);

// The dialog's steps, for tests and the Qt image: Open_Restraints loads,
// fills and shows dialog 139 (false when no job is open, or, with a box,
// when a block holds more rows than the dialog shows); Run_Restraints
// serves it until OK has stored it or Cancel leaves.
bool Open_Restraints();
void Run_Restraints();

}  // namespace kestrel::ctlcraft
