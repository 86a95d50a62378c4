// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/thread_setting.hpp"

#include <cstdlib>

namespace kestrel::core {

// Reads a whole decimal number from the KESTREL_THREADS environment variable, giving 0 when it is
// unset, below 1 or followed by other characters.
long Thread_Setting_From(const char* value) noexcept {
    if (!value) return 0;
    char* end = nullptr;
    const long v = std::strtol(value, &end, 10);
    return end != value && *end == '\0' && v >= 1 ? v : 0;
}

long Thread_Setting() noexcept { return Thread_Setting_From(std::getenv("KESTREL_THREADS")); }

}  // namespace kestrel::core
