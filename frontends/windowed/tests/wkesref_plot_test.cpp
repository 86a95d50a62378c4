// SPDX-License-Identifier: GPL-3.0-or-later
// The live plot's limits, reflection ticks and title.
#include <gtest/gtest.h>

#include "windowed_program.hpp"

namespace kestrel::windowed {
namespace {

TEST(Plot_Limits, placeholder) { EXPECT_EQ(Plot_Limits(Plot_Data{}).Y_Min, 0.0f); }

}  // namespace
}  // namespace kestrel::windowed
