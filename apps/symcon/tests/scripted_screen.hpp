// SPDX-License-Identifier: GPL-3.0-or-later
// A Symcon screen driven by a typed script: what the user types as one text,
// what the program writes (the screen and the error stream) collected, and
// the run's state, so that an option can be called as the menus call it.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "kestrel/testing/text_files.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

struct Scripted {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    Symcon_Screen screen;
    Symcon_State state;
    explicit Scripted(const std::string& typed, bool terminal = false) : in(typed), screen(in, out, terminal) {
        screen.Set_Error_Stream(&err);
    }
    std::vector<std::string> lines() const { return testing::Lines_Of(out.str()); }
};

}  // namespace kestrel::symcon
