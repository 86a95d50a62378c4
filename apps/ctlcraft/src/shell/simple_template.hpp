// SPDX-License-Identifier: GPL-3.0-or-later
// The simple-calculation template (dialog 213): a one-pattern, one-phase
// job ready for calculating a powder pattern, with the radiation, default
// resolution values or an instrumental resolution file, and the structure
// imported from a CIF, SHELX or gni file inside the dialog (shown on its
// two pages for checking, never read back). Depends on the editor's shell,
// the structure imports, the engine's resolution-file reader and gui.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::ctlcraft {

inline constexpr int Template_Dialog = 213;
inline constexpr int Template_Page_Cell = 252, Template_Page_Atoms = 259;
inline constexpr int Template_Xray = 1377, Template_Neutron = 1379, Template_Tof = 1384;
inline constexpr int Template_Default = 1245, Template_Irf = 1450, Template_Irf_File = 1370,
                     Template_Browse = 1105;
inline constexpr int Template_Ascii = 1456, Template_Cif = 1452, Template_Shelx = 1451;
inline constexpr int Template_Tabs = 1388;
inline constexpr int Template_Cell_Grid = 1372, Template_Group = 1373, Template_Magnetic = 1375,
                     Template_Operator_Count = 1390, Template_Operators = 1376;
inline constexpr int Template_Atoms = 1374, Template_Moments = 1395;

void Register_Template_Dialog();

// IRESO of a resolution file: the number after "ireso" on its first line
// (exactly one number), else 0; 0 for a file that cannot be read. Empty
// when the value written there does not read (-1 is a kind of its own, the
// constant-wavelength resolution with Eta-inst).
std::optional<int> Irf_Ireso_Value(const std::string& file);

// Fills the two pages from phase 1 of the job (cell, group symbol, atoms)
// and greys the operator count, the operators and the second atoms grid.
void Show_Template_Structure();

// Loads and shows dialog 213 (kind "cif" or "shelx": the structure of the
// job is shown and counts as imported); Run_Simple_Template serves it
// until OK succeeds or Cancel and unloads it.
void Open_Simple_Template(std::string_view kind);
void Run_Simple_Template();

}  // namespace kestrel::ctlcraft
