// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs still to come: each answers with the box of a dialog not built yet.
#include "dialogs/dialog_entries.hpp"

namespace kestrel::ctlcraft {

void Dialog_Instrumental_Parameters(int) { Dialog_Not_Built("Instrumental Parameters"); }
void Dialog_Micro_Absorption(int) { Dialog_Not_Built("Micro-Absorption"); }
void Dialog_Further_Parameters(int, int) { Dialog_Not_Built("Further Parameters"); }
void Dialog_Integrated_Intensities(int, int) { Dialog_Not_Built("Integrated Intensities"); }
void Dialog_Propagation_Vectors(int) { Dialog_Not_Built("Propagation Vectors"); }

}  // namespace kestrel::ctlcraft
