// SPDX-License-Identifier: GPL-3.0-or-later
// Between the two halves of the 3-D slice (the views of gl.cpp, the object
// lists and frames of gl_lists.cpp). Internal to the layer.
#pragma once

#include <string_view>

namespace kestrel::gui {

// Sets the slice's last failure (Gl_Error).
void Gl_Set_Error(std::string_view why);
// Whether a view is open.
bool Gl_View_Open(int gl);
// Releases the views on the drawing areas of a dialog being unloaded.
void Gl_Release_Dialog(int dialog);
// Forgets the frames of a view that was released.
void Gl_Forget_Frames(int gl);

}  // namespace kestrel::gui
