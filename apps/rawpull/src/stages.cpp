// SPDX-License-Identifier: GPL-3.0-or-later
#include "stages.hpp"

namespace kestrel::rawpull {

// The summing, grid and cone-folding stages are still to come: a group that
// needs them fails plainly rather than ending as if its files were written.
int Run_Pattern_Stages(const Rawpull_Options& /*options*/, Numor_List& /*list*/, int /*N*/,
                       double /*group_cpu_start*/, const Run_IO& io) {
    io.console.write(" => The pattern stages of rawpull are not built yet");
    return 1;
}

}  // namespace kestrel::rawpull
