// SPDX-License-Identifier: GPL-3.0-or-later
// The unit-cell search from the electron-diffraction planes (or the spot
// vectors of other sources): families of reciprocal vectors, triples,
// Niggli reduction, ranking and the console report; the best cell installed.
#pragma once

namespace kestrel::spotscope {

// found: false on entry, true at the end of a run that kept at least one cell.
void Find_Cells_From_Planes(bool& found);

}  // namespace kestrel::spotscope
