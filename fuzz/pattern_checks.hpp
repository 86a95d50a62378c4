// SPDX-License-Identifier: GPL-3.0-or-later
// The invariant of the pattern readers' fuzz targets: a failed read leaves a
// message; a successful one at least one point, arrays of npts elements,
// finite abscissae, intensities and variances, and a range whose ends are in
// order (xmin <= xmax) unless the points, as read, run downwards. Depends on
// lib/instrument.
#pragma once

#include "harness.hpp"
#include "kestrel/instrument/pattern_record.hpp"

#include <cmath>
#include <cstddef>
#include <string>

namespace kestrel::fuzz {

inline void check_pattern(const instrument::Diffraction_Pattern& p, std::string_view target) {
    using namespace kestrel::instrument;
    if (invariant_mode() == Invariant_Mode::off) return;
    if (Pattern_Error()) {
        if (Pattern_Error_Message().empty()) invariant_violated(target, "failure without a message");
        return;
    }
    if (p.npts < 1) return invariant_violated(target, "success without a point: npts " + std::to_string(p.npts));
    const std::size_t n = static_cast<std::size_t>(p.npts);
    if (p.x.size() != n || p.y.size() != n || p.sigma.size() != n)
        return invariant_violated(target, "arrays of another size than npts " + std::to_string(p.npts));
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(p.x[i]) || !std::isfinite(p.y[i]) || !std::isfinite(p.sigma[i]))
            return invariant_violated(target, "a value that is not finite at point " + std::to_string(i + 1));
    if (!std::isfinite(p.xmin) || !std::isfinite(p.xmax))
        return invariant_violated(target, "a range end that is not finite");
    const bool descending_as_read = p.x[0] > p.x[n - 1];
    if (p.xmin > p.xmax && !descending_as_read)
        return invariant_violated(target, "xmin " + std::to_string(p.xmin) + " above xmax " + std::to_string(p.xmax));
}

}  // namespace kestrel::fuzz
