// SPDX-License-Identifier: GPL-3.0-or-later
// The one-shot pointer modes that change the profiles chosen beforehand by
// a gesture in the "single" and "multi" plot modes: scaling of the
// abscissae (pointer mode 5) or the intensities (4) by the ratio of a
// dragged point to a pivot, and an offset of both (3) by a dragged arrow.
// Each ends with a Yes/No confirmation naming the profiles and the change.
// The selection holds one flag per loaded profile, 1 for chosen. Depends on
// plot, files/store and the gui layer.
#pragma once

#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

void MouseMovement_ScaleX(const gui::Message& message, std::vector<int>& selection);
void MouseMovement_ScaleY(const gui::Message& message, std::vector<int>& selection);
void MouseMovement_OffsetAlign(const gui::Message& message, std::vector<int>& selection);

// The refusal of a scaling whose pivot lies at plot 0, within a thousandth
// of the window's extent (the factor would be infinite, undefined or
// arbitrarily large).
inline constexpr const char* Scaling_At_Zero_Message =
    "The reference point lies at 0: no scaling factor can be taken from it. Nothing was changed.";

}  // namespace kestrel::tracewell
