// SPDX-License-Identifier: GPL-3.0-or-later
// Two pointer modes of the main window in the "single" and "multi" plot
// modes: dragging the plot window with the left button (pointer mode 1),
// and marking an excluded region as a vertical band (pointer mode 2,
// one-shot), stored in the one loaded profile or, with several, in the
// profiles the excluded-region dialog chooses. Depends on plot, files/store
// and the gui layer.
#pragma once

#include <functional>
#include <string>

#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

void MouseMovement_DragPlot(const gui::Message& message);
void MouseMovement_SelExclReg(const gui::Message& message);

// The dialog that inserts the region x1..x2 (either order) into the ticked
// profiles: status 0 done, -1 not done with message "Cancelled" or an error
// text. Set by the wiring; while it is not set, a band drawn with several
// profiles loaded is not stored.
using Excluded_Region_Dialog = std::function<void(float x1, float x2, int& status, std::string& message)>;
Excluded_Region_Dialog& Add_Excluded_Region_Hook();

}  // namespace kestrel::tracewell
