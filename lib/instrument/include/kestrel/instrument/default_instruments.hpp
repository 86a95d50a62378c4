// SPDX-License-Identifier: GPL-3.0-or-later
// The two built-in instruments: a Laue diffractometer with a large flat
// detector and a four-circle diffractometer with Eulerian cradle, each with
// a built-in orientation. Depends on instrument_file.hpp.
#pragma once

#include "kestrel/core/math3d.hpp"

#include <array>
#include <optional>

namespace kestrel::instrument {

// The orientation both built-in instruments start with (rows of UB).
core::Mat3<float> Default_Instrument_UB() noexcept;

// Makes the current instrument the Laue one when laue is present (whatever
// its value), with wave_limits (shortest, longest wavelength) or 0.7 and 5.5,
// otherwise the four-circle one; sets the built-in orientation and marks the
// instrument set. No error is reported.
void Set_Default_Instrument(std::optional<bool> laue = std::nullopt,
                            const std::optional<std::array<float, 2>>& wave_limits = std::nullopt);

}  // namespace kestrel::instrument
