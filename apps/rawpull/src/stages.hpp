// SPDX-License-Identifier: GPL-3.0-or-later
// The pattern and instrument stages of a command group that is no
// information listing: they receive the options, the filled numor list with
// its count N, and the CPU clock reading at the start of the group.
#pragma once

#include "rawpull_options.hpp"
#include "run_sequence.hpp"

namespace kestrel::rawpull {

// 0 when every output of the group has been written; non-zero on failure
// (the program then ends through the finishing prompt with that status).
int Run_Pattern_Stages(const Rawpull_Options& options, Numor_List& list, int N, double group_cpu_start,
                       const Run_IO& io);

}  // namespace kestrel::rawpull
