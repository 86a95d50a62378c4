// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's dialogs as the main window and the other dialogs open them,
// and the box of a dialog that is not built yet. Each routine loads its
// dialog, runs its own loop until OK or Cancel and unloads it. Depends on
// gui.
#pragma once

#include <string_view>

namespace kestrel::ctlcraft {

// The box of a dialog not built yet: "Sorry! The dialog "NAME" does not
// exist yet in this version of Ctlcraft."
void Dialog_Not_Built(std::string_view name);

// The refinement dialog (104), from the main window's button 1030.
void Dialog_Refinement();

// The standard atoms dialog of phase (1-based).
void Dialog_Refphaatm1(int& phase);

// The profile parameters dialog (200) of phase a in pattern n (1-based).
void Dialog_Profile_Parameters(int a, int n);

}  // namespace kestrel::ctlcraft
