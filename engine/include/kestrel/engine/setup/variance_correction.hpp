// SPDX-License-Identifier: GPL-3.0-or-later
// The variance correction of a profile pattern (Iwg 3): a curve read from
// the data code's ".wgt" file or "corr_var.wgt", interpolated at every point
// and taken off the variances. Depends on the engine's job.
#pragma once

#include <span>

namespace kestrel::engine {

struct Engine_Job;

// Reads the correction file of pattern p (1-based) for its first npts
// points, lists it (unit 7), writes the check files "test_var2.xy" (D = var
// - fact * corr, x, var / (fact * corr) where corr > 0) and "test_var.xy" (x,
// var before, corr, var after) and stores the corrected variances: D where
// it is positive; where it is not, the point keeps its statistical
// variance (a variance must stay positive to give a weight). A missing or
// unreadable file, or fewer than six data lines, leave the variances
// unchanged with a warning pair in the listing.
void Read_Variance_Correction(Engine_Job& job, int p, int npts);

// corr[i] = the linear interpolation of the table (x ascending or not, v)
// at t[i] when x[0] <= t[i] <= x[last]: over the first interval k with
// x[k] <= t[i] <= x[k + 1]; 0 outside or when no interval holds t[i]. On an
// ascending table the search goes on from the interval of the previous
// point (up or down), with the result of a search from the first interval.
void Interpolate_Variance_Correction(std::span<const float> x, std::span<const float> v, std::span<const float> t,
                                     std::span<float> corr);

}  // namespace kestrel::engine
