// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the engine tests share: written lines compared line by line with the
// expected ones, and a fatal stop of the engine turned into an exception.
// Depends on engine_fixture.hpp.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace kestrel::engine::test {

using Lines = std::vector<std::string>;

// Compares two line lists: a differing count shows the lines got, and every
// differing line is named (a missing one as "<missing>", an extra one
// against "<none>").
inline void expect_lines(const Lines& got, const Lines& want) {
    EXPECT_EQ(got.size(), want.size()) << "line counts differ; got:\n" << [&] {
        std::string s;
        for (const auto& l : got) s += "[" + l + "]\n";
        return s;
    }();
    for (std::size_t i = 0; i < std::max(got.size(), want.size()); ++i) {
        const std::string g = i < got.size() ? got[i] : "<missing>";
        const std::string w = i < want.size() ? want[i] : "<none>";
        EXPECT_EQ(g, w) << "line " << i + 1;
    }
}

// What the engine's program end throws once stop_by_throwing() is set.
struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

inline void stop_by_throwing() {
    engine_session().hooks.program_end = [](int) { throw Stopped{}; };
}

// Captures the screen and turns a fatal stop into an exception.
struct Stop_Capture : Message_Capture {
    Stop_Capture() { stop_by_throwing(); }
};

}  // namespace kestrel::engine::test
