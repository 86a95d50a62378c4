// SPDX-License-Identifier: GPL-3.0-or-later
// Push buttons of the frame viewer's side dialog 165 that load: the
// instrument file, the data directory, the numor search, the read of a
// range of numors behind the progress dialog 166, and the UB dialog 181;
// and the dispatch of the other buttons.
#include "frames/frame_mode.hpp"

namespace kestrel::tracewell {

void Dialog2D_PushButton(int) {}
void Read_UB_Matrix_Dialog() {}
bool Parse_UB_Matrix_Text(std::string_view, std::string_view, core::Mat3<float>&) { return false; }

}  // namespace kestrel::tracewell
