// SPDX-License-Identifier: GPL-3.0-or-later
// The single-crystal stage of S5, S7W and S8N: the UB matrix and detector
// geometry set on the current instrument, then the reciprocal-space grid of
// the whole list.
#include "pattern_stages.hpp"

namespace kestrel::rawpull {

int Hkl_Grid_Stage(const Rawpull_Options&, Numor_List&, int, const Run_IO& io) {
    io.console.write(" => The hkl grid stage of rawpull is not built yet");
    return 1;
}

}  // namespace kestrel::rawpull
