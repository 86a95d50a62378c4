// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated refinement fixtures of tests/data/refine (made by
// tools/engine/refine_sim/refine_sim.py): a file's text by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kestrel::engine::test {

inline std::string refine_fixture(const std::string& name) {
    std::ifstream in(std::filesystem::path(KESTREL_ENGINE_TEST_DATA) / "refine" / name);
    EXPECT_TRUE(in) << "missing fixture " << name;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kestrel::engine::test
