// SPDX-License-Identifier: GPL-3.0-or-later
// Reporting of invariant violations found by the fuzz targets.
#include "harness.hpp"

#include <cstdio>
#include <cstdlib>

namespace kestrel::fuzz {

void invariant_violated(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "invariant violated: %.*s: %.*s\n", static_cast<int>(what.size()),
                 what.data(), static_cast<int>(detail.size()), detail.data());
    if (invariant_mode() == Invariant_Mode::abort) std::abort();
}

}  // namespace kestrel::fuzz
