// SPDX-License-Identifier: GPL-3.0-or-later
// The selected rectangle of the frame map as a rotatable 3-D surface in the
// viewer's OpenGL window, with its own message loop.
#include "frames/frame_mode.hpp"

namespace kestrel::tracewell {

void Draw_Frame_Surface_3D() {}

}  // namespace kestrel::tracewell
