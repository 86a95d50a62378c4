// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/real_fields.hpp"

#include <charconv>

namespace kestrel::tracewell {

double Shown_Real(float value) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    // Preset to the plain widening, because from_chars leaves d as it was when it cannot parse the
    // text.
    double d = static_cast<double>(value);
    std::from_chars(buf, r.ptr, d);
    return d;
}

}  // namespace kestrel::tracewell
