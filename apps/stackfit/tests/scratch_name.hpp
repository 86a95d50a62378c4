// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a test's scratch directory: a prefix, the test process and the
// running test's name. A parameterised test is named "Name/3"; its "/" is
// made "_" so that the directory sits directly in the temporary directory
// and removing it after the test leaves nothing behind.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace kestrel::stackfit::testing {

inline std::string scratch_name(std::string_view prefix) {
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    return std::string(prefix) + std::to_string(::getpid()) + "_" + test;
}

}  // namespace kestrel::stackfit::testing
