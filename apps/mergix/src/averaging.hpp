// SPDX-License-Identifier: GPL-3.0-or-later
// The averaging of equivalent reflections: the walk through the store in key
// order with its 0.2 window, absences to the rejected file, the weighted mean
// and sigma of each group, dubious groups, the detailed listing, and the
// R-internal and R-weighted statistics. Depends on the run record.
#pragma once

#include "mergix_run.hpp"

namespace kestrel::mergix {

// Fills run.marks and run.merged; writes the groups to run.listing and the
// absences to run.rejected_file; prints progress on the console.
void Average_Equivalents(Mergix_Run& run);

// The statistics over the groups of two or more (run.stats), computed right
// after the walk.
void Merge_Statistics(Mergix_Run& run);

// The statistics block, to the listing and then to the console.
void Print_Merge_Statistics(Mergix_Run& run);

}  // namespace kestrel::mergix
