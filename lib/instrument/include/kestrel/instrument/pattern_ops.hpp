// SPDX-License-Identifier: GPL-3.0-or-later
// Operations on a diffraction pattern: background curves (points, polynomial,
// a file of points, a windowed estimate), the width of a peak, the merging of
// patterns onto one grid and the removal of single-point spikes. Failures go
// through the pattern module's error state. Depends on pattern_record and
// lib/core.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

#include "kestrel/core/views.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace kestrel::instrument {

// Linear background through the points (positions ascending, count n >= 1);
// points before the first take its value, a closing point (xmax, values[n-1])
// is added when positions[n-1] <= xmax. The caller's arrays are not written.
// background must hold npts elements.
void Set_Background_From_Points(Diffraction_Pattern& pattern, core::VecView<const float> values,
                                core::VecView<const float> positions, int n);

// background(i) = sum c(k) t^(k-1), t = x(i)/x0 - 1; reallocated to npts.
void Set_Background_From_Polynomial(Diffraction_Pattern& pattern, float x0,
                                    core::VecView<const float> coefficients, int n);

// Full width at half maximum around x0 from the two half-height crossings
// sought within search_range (default 0.5) of x0. -1.0 when the peak cannot
// be measured (no points, one point, a crossing outside the pattern).
float Measure_Peak_Width(const Diffraction_Pattern& pattern, float x0, float peak_top,
                         float peak_base, std::optional<float> search_range = std::nullopt);

// Spline-interpolated mean of the active patterns among the first n, each
// scaled to the common maximum norm_value (default: the largest ymax), on a
// grid of the smallest step; variances of the mean, merge_count per point.
void Merge_Patterns(std::span<const Diffraction_Pattern> patterns, int n,
                    std::span<const bool> active, Diffraction_Pattern& merged,
                    std::optional<float> norm_value = std::nullopt);

// Clipped, windowed running-mean background between x_from and x_to (the
// points with x_from <= x <= x_to), stored in background (0 elsewhere).
void Estimate_Window_Background(Diffraction_Pattern& pattern, int pass_count, int half_window,
                                std::optional<float> x_from = std::nullopt,
                                std::optional<float> x_to = std::nullopt);

// Replaces single-point spikes of y by the mean of their neighbours; with
// write_report, explains the test and lists them in "NoisyPoints.inf".
void Find_Noisy_Points(Diffraction_Pattern& pattern, int& noisy_count,
                       std::optional<bool> write_report = std::nullopt);

// Background from a file of points: mode "POL" (polynomial in x/50 - 1 of
// the first numbers of the point lines) or "INT" (linear through them).
void Load_Background_Points(std::string_view path, std::string_view mode,
                            Diffraction_Pattern& pattern);

}  // namespace kestrel::instrument
