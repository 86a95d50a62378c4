// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse: the pointed reflection of the plane view, the spot window on a
// click, and the 3-D rotation, translation and zoom of the lattice view.
#pragma once

#include "kestrel/gui/core.hpp"

namespace kestrel::spotscope {

void Handle_Mouse_Move(const gui::Message& message);
void Handle_Mouse_Press(const gui::Message& message);
void Handle_Mouse_Release(const gui::Message& message);

}  // namespace kestrel::spotscope
