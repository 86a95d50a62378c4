// SPDX-License-Identifier: GPL-3.0-or-later
// The wavelengths of the spectral-line display (Tools / Spectral Lines):
// dialog 191 picks an anode (its K-alpha1, K-alpha2 and K-beta) or takes
// three typed wavelengths, kept as the first profile's wavelengths 1, 2 and
// 4 where the pointer's line display reads them; and the submenu's
// Enable, Disabled and line items. Depends on files/store, plot (plot
// state, modes), lib/tables (the anode table), lib/core and the gui layer.
#pragma once

#include <array>
#include <string>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

class Command_Handlers;

inline constexpr int Spectral_Lines_Dialog_Id = 191;
inline constexpr int Spectral_Anode_List = 1712;
inline constexpr int Spectral_Grid = 1713;
inline constexpr int Spectral_Value_Column = 2;  // column 1 names the line

gui::Dialog_Resource Spectral_Lines_Resource();

// K-alpha1, K-alpha2 and K-beta as the display uses them: the first
// profile's wavelengths 1, 2 and 4, or, with no profile loaded, the values
// the dialog keeps apart until a profile is.
std::array<float, 3> Spectral_Line_Wavelengths();

// The list item (1 "User define", 2..8 the anodes in table order) that a
// K-alpha1 wavelength opens the dialog with.
int Spectral_Anode_Item(float kalpha1);

// Runs dialog 191 until OK with valid values or Cancel. The typed values
// are stored only at a valid OK: into the first profile when one is
// loaded, else kept apart (Spectral_Line_Wavelengths).
void Spectral_Lines_Dialog();

// "Enable" (40220), "Disabled" (40221), the four line items (40216-40219)
// and "Settings" (40222).
void Wire_Spectral_Lines_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
