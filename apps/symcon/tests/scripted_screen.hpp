// SPDX-License-Identifier: GPL-3.0-or-later
// A Symcon screen driven by a typed script: what the user types as one text,
// what the program writes (the screen and the error stream) collected, and
// the run's state, so that an option can be called as the menus call it.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/testing/text_files.hpp"
#include "symcon_menus.hpp"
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

// One option run on typed lines in the given state; what it wrote.
template <class Option>
std::string Run_Option(Option option, Symcon_State& state, const std::string& typed) {
    std::istringstream in(typed);
    std::ostringstream out;
    Symcon_Screen screen(in, out);
    option(screen, state);
    return out.str();
}

// A state whose current cell is given, in the Cartesian frame "A" or "C".
inline Symcon_State State_With_Cell(const core::Vec3<float>& lengths, const core::Vec3<float>& angles,
                                    std::string_view frame) {
    Symcon_State state;
    crystal::Build_Crystal_Cell(lengths, angles, state.current_cell.cell, frame);
    state.current_cell.given = true;
    return state;
}

// How often what stands in text.
inline std::size_t Count_Of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The whole program run on the typed script: a success when the input ended
// at a prompt, that is status 1 with the stop line on the screen.
inline ::testing::AssertionResult Stops_At_End_Of_Input(const std::string& typed) {
    Scripted s(typed);
    const int status = Symcon_Main(s.screen, s.state);
    if (status == 1 && s.out.str().find(" => End of input: Symcon stops here") != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "status " << status << " for the input \"" << typed << "\"";
}

}  // namespace kestrel::symcon
