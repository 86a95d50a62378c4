// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's "Save Data as..." exports of the first selected profile:
// the free format (a range line, then the profile's cubic spline resampled
// at an even step, ten values a line) and the XYDATA layout (six header
// lines, then x, the intensity less a linear background, and the standard
// deviation). Depends on files/store, lib/core and the gui layer.
#pragma once

#include <string>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

// The first selected profile (the lowest slot 1..Profile_Count whose
// Selected flag is set), 0 when there is none.
int First_Selected_Profile();

// The free-format text of a pattern: the spline through (x, y) evaluated at
// xmin + (j - 1) * step, j = 1..npts, with step = (xmax - xmin) / (npts - 1).
// The decimals follow the largest value (4, 3, 2 or 1), lowered until every
// value keeps a blank before it in its 8-wide field, so that the values stay
// apart for a free-format reader. False, with message, when npts is below 2
// or a value does not fit even with one decimal.
bool Free_Dat_Text(const instrument::Diffraction_Pattern& pattern, std::string& text, std::string& message);

// The XYDATA text of a pattern for the points with x_low <= x <= x_high,
// the intensity less a * x + b. The standard deviation is the square root
// of the point's variance; a pattern that holds no variances (its sigma
// array released or never read) gets 0.0 in that column.
std::string Xys_Text(const instrument::Diffraction_Pattern& pattern, const std::string& file_name, float x_low,
                     float x_high, float a, float b);

// The two commands (40208, 40209).
void Export_Free_Dat();
void Export_Xys();

}  // namespace kestrel::tracewell
