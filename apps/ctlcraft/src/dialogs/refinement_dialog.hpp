// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement dialog (104) in steps, for the tests and the Qt images:
// its control table, the opening (the job's values on the dialog and on
// every page), the loop that serves its buttons until OK or Cancel, and
// the store of OK. Dialog_Refinement (dialog_entries.hpp) runs them in
// turn. Depends on gui and the engine's job records.
#pragma once

namespace kestrel::ctlcraft {

// Registers dialog 104 and its pages (once).
void Register_Refinement_Dialog();

// Loads dialog 104 with its pages and puts the job on them; the dialog is
// not shown yet. With exactly one pattern and one phase, that phase is set
// to contribute to that pattern (stored at once).
void Open_Refinement_Dialog();

// Shows the loaded dialog at the size of all its fields.
void Show_Refinement_Dialog();

// Shows the loaded dialog (Show_Refinement_Dialog) and serves it until OK (true) or Cancel or a
// close (false); the dialog stays loaded.
bool Run_Refinement_Dialog();

// Stores the fields of the loaded dialog and its pattern pages into the job
// (OK); Job_Edited is set when a value changed.
void Store_Refinement_Dialog();

// Unloads dialog 104 and its pages.
void Close_Refinement_Dialog();

}  // namespace kestrel::ctlcraft
