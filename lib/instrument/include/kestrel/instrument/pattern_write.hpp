// SPDX-License-Identifier: GPL-3.0-or-later
// Pattern writers: the start-step-end layouts (the header-and-intensities
// layout the importer reads by default, and the five-line "Dat" layout) and
// the XYDATA layout. Each file is written beside its target and renamed over
// it when complete; failures go through the pattern module's error state.
// Depends on pattern_record and lib/core.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace kestrel::instrument {

// The written range is the first point with x >= x_from to the last with
// x <= x_to. Start-step-end writers replace the y of an excluded inner point
// by the mean of its nearest kept neighbours (the one neighbour when only one
// side has a kept point).
void Write_Pattern_Instr0(std::string_view path, Diffraction_Pattern& pattern,
                          std::optional<std::span<const bool>> excluded = std::nullopt,
                          std::optional<float> x_from = std::nullopt,
                          std::optional<float> x_to = std::nullopt);

void Write_Pattern_Dat(std::string_view path, Diffraction_Pattern& pattern,
                       std::optional<std::span<const bool>> excluded = std::nullopt,
                       std::optional<float> x_from = std::nullopt,
                       std::optional<float> x_to = std::nullopt, bool with_sigma = false);

// Excluded points are left out of the file and listed in a comment line.
void Write_Pattern_Xydata(std::string_view path, const Diffraction_Pattern& pattern,
                          std::optional<std::span<const bool>> excluded = std::nullopt,
                          std::optional<float> x_from = std::nullopt,
                          std::optional<float> x_to = std::nullopt);

}  // namespace kestrel::instrument
