// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: the message boxes in the headless backend's record.
#pragma once

#include <string>
#include <vector>

#include "kestrel/gui/headless.hpp"

namespace kestrel::tracewell::headless_test {

// The record lines of the message boxes shown, in order.
inline std::vector<std::string> Box_Lines() {
    std::vector<std::string> b;
    for (const auto& l : gui::Headless_Record())
        if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) b.push_back(l);
    return b;
}

}  // namespace kestrel::tracewell::headless_test
