// SPDX-License-Identifier: GPL-3.0-or-later
// Field changes of the frame viewer's side dialog 165: the instrument and
// its detector, the instrument-settings switch, the numor range, the
// detector or reciprocal space; the scan of the data directory.
#include "frames/frame_mode.hpp"

namespace kestrel::tracewell {

void Dialog2D_Field_Changed(int, int) {}
void Scan_Numor_Directory(bool) {}
void Setup_Detector_Grid() {}

}  // namespace kestrel::tracewell
