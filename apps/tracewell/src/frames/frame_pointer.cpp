// SPDX-License-Identifier: GPL-3.0-or-later
// Navigation through numors, frames and slices, the frame pane's tool bar,
// the pointer (zoom, cut line, 3-D rectangle, read-out of position,
// intensity and hkl), the common redraw and the numor information fields.
#include "frames/frame_mode.hpp"

namespace kestrel::tracewell {

void Frame_Navigation_Button(int) {}
void Toolbar_2D_Handler(int) {}
void Pointer_2D_Handler(int, int, int, double, double) {}
void Redraw_2D_Views() {}
void Show_Frame_Angles() {}
void Show_Numor_Info() {}
void Close_Frame_Extra_Windows() {}
void Close_Cross_Section_Window() {}
void Close_Frame_3D_Window() {}
int Frame_Cross_Section_Pane() { return 0; }
std::array<float, 4> Frame_Angles(const instrument::Numor_Sxtal_Record&, int) { return {}; }
std::string Frame_Reflection_Text(const instrument::Numor_Sxtal_Record&) { return {}; }

}  // namespace kestrel::tracewell
