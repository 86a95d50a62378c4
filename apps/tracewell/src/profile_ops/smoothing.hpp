// SPDX-License-Identifier: GPL-3.0-or-later
// Smoothing of loaded profiles: the fixed five-point quadratic filter and
// the Revavuz low-pass filter (a zero-phase filter on the zero-padded
// profile, computed with the library's power-of-two transform), the shared
// dialog 140, and the two commands. Smoothing the first profile into a new
// one can also write the ratio raw/smoothed of each point to the efficiency
// file. Depends on files/store, profile_ops/records, profile_ops/
// efficiency_file, lib/core and the gui layer.
#pragma once

#include <string>

#include "kestrel/core/views.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::tracewell {

inline constexpr int Smoothing_Dialog_Id = 140;
inline constexpr int Smoothing_Label = 1329, Smoothing_Points = 1282, Smoothing_Group = 1001,
                     Smoothing_First = 1020, Smoothing_All = 1021, Smoothing_New_Box = 1330,
                     Smoothing_Ratio_Box = 1647;

// v(i) = (-3 v(i-2) + 12 v(i-1) + 17 v(i) + 12 v(i+1) - 3 v(i+2)) / 35 for
// the interior points, each from the input values (one pass, not
// recursive); the first and last two points keep their values. Fewer than
// five points: nothing changes.
void Smooth_Savitzky_Golay5(core::VecView<float> v);

// Smooths y(1..n) in place: the profile, padded with zeros to L points (L
// half the smallest power of two m >= 2, not below 2n + 2 pts), keeps its
// mean, its component of frequency index k (1 <= k < L/2) scaled by
// max(0, 1 - (pts k / m)^2) up to the first index where that factor over L
// is at most 1e-8 and by 0 beyond, and its highest component by
// max(0, 1 - pts^2 / 4); then the two end points are copied from their
// neighbours. n = 2: both points take y(2); n <= 1 or pts <= 0: unchanged.
// False, y unchanged, when the profile is too long for the transform
// (L above 2^21).
bool Revavuz_Smooth(core::VecView<float> y, int n, float pts);

// What the dialog asks: every profile or the first, a new profile for the
// first, the ratio file (Revavuz, new profile only), the window pts.
struct Smoothing_Choice {
    bool all = false;
    bool new_profile = false;
    bool ratio_file = false;
    float pts = 5.0f;
};

// The commands' work after the dialog: the refusals of profile kinds shown
// in error boxes (one per skipped profile with "all"); a new profile made
// only when the store has room (else its message, nothing changed). The
// ratio file goes to name (the working directory's efficiency file); a
// failure to write it is shown, the old file kept.
void Apply_Polynomial_Smoothing(const Smoothing_Choice& choice);
void Apply_Revavuz_Smoothing(const Smoothing_Choice& choice, const std::string& ratio_file_name);

gui::Dialog_Resource Smoothing_Dialog_Resource();

// Commands 40090 and 40020: dialog 140, then the smoothing.
void Smooth_Polynomial();
void Smooth_Revavuz();

}  // namespace kestrel::tracewell
