// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern and instrument stages of a command group that is no
// information listing: they receive the options, the filled numor list with
// its count N, and the CPU clock reading at the start of the group.
#pragma once

#include "rawpull_options.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull {

// The outcome of a command group's stages: every output written; a failure
// of this group (its message shown; the next command group still runs and
// the program ends with status 1); or a failure that ends the run at once
// (numors left outside every temperature window).
inline constexpr int Stage_Done = 0;
inline constexpr int Stage_Failed = 1;
inline constexpr int Stage_Ends_Run = 2;
int Run_Pattern_Stages(const Rawpull_Options& options, Numor_List& list, int N, double group_cpu_start,
                       const Run_IO& io);

}  // namespace kestrel::rawpull
