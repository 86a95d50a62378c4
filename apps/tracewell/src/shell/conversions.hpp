// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions of one profile, in place, between the scattering variables
// 2theta, time of flight, d, Q = 2pi/d and s = 1/d: the abscissa of every
// point, the reflection positions and the excluded regions, with the points
// kept ascending and the stored ranges recomputed. The profile's own
// scat_var and the plot's x-space word are the caller's. Depends on
// files/store, lib/core (degree trigonometry, formats) and lib/formats (the
// message box of a deleted excluded region).
#pragma once

#include "files/store.hpp"

namespace kestrel::tracewell {

// The small-value threshold of the time-of-flight root.
inline constexpr double Tof_Small = 1.0E-6;

void Convert_D_To_S(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
void Convert_S_To_D(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
void Convert_D_To_Q(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
void Convert_Q_To_D(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
void Convert_S_To_Q(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
void Convert_Q_To_S(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
// d = lambda1 / (2 sin(2theta / 2)). A point with 2theta <= 0 takes the d of
// the nearest point after it with 2theta > 0, or, with none after it, of the
// nearest before it; with no such point at all it becomes 0. An excluded
// region with a limit <= 0 is reported in a box and deleted.
void Convert_2Theta_To_D(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
// 2theta = 2 asin(lambda1 / (2 d)); 180 where lambda1 / (2 d) exceeds 1.
void Convert_D_To_2Theta(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
// The root d of dtt1 d + dtt2 d^2 = t (the one of the smaller magnitude).
// A point with t <= 0 or without a real root takes the d of its neighbour as
// a 2theta <= 0 does; a reflection without a real root goes to the d of the
// largest time the quadratic reaches; a region with a limit <= 0 or without
// a real root is reported and deleted.
void Convert_Tof_To_D(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);
// t = dtt1 d + dtt2 d^2.
void Convert_D_To_Tof(instrument::Diffraction_Pattern& pattern, Prf_Data& prf);

// Reverses points 1..npts of every point array the pattern holds: abscissae,
// intensities, calculated intensities, and with them the standard
// deviations, background, point status and merge counts, so that each stays
// with its point.
void Reverse_Profile_Points(instrument::Diffraction_Pattern& pattern);

}  // namespace kestrel::tracewell
