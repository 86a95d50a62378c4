// SPDX-License-Identifier: GPL-3.0-or-later
// The low-pass Revavuz filter of the background of a pattern whose
// background word is -2 (Background_Revavuz_Filter, cycle_families.hpp):
// the filter of a zero-padded sequence over a power-of-two transform.
// Depends on nothing of the engine.
#pragma once

#include <cstdint>
#include <vector>

namespace kestrel::engine {

// The transform length m of the filter of n values with a window of pts
// points: the smallest power of two not below int(n + 2 pts) (truncated),
// and at least 2; 0 when it would pass 2^30.
std::int64_t Revavuz_Length(int n, float pts);

// The filter factor H_k, k = 0..L-1, of a transform of L = m/2 points with
// a window of pts points: H_0 = 1; H_k = H_(L-k) = max(0, 1 - (k pts / m)^2)
// for 0 < k < L/2, all higher factors 0 once one divided by L has fallen to
// 1e-8 or below; H_(L/2) = max(0, 1 - 0.25 pts^2) unless cut off.
std::vector<double> Revavuz_Factors(std::int64_t m, float pts);

// The filter of values(1..n) (values beyond n taken as zero) with a window
// of pts points: with m = Revavuz_Length(n, pts) and L = m/2, the first L
// values become one half of the low-pass filtered sequence
// (1/L) sum_k H_k R_k exp(-2 pi i jk/L), R_k the transform of the first L
// values. values grows with zeros to m when shorter. A transform longer than
// size (the room the caller gives the filter) ends the program with
// "=> Too many points for Revavuz filtering!"; false then, with values
// unchanged, when the stop returns.
bool Revavuz_Filter_Points(std::vector<double>& values, int n, float pts, std::int64_t size);

}  // namespace kestrel::engine
