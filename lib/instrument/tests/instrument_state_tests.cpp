// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/instrument_state.hpp"

#include <gtest/gtest.h>

// Raises an error of 200 characters and expects the flag up with 150 kept; clearing must drop both
// flag and text.
TEST(InstrumentState, ErrorIsCutAt150CharactersAndCleared) {
    using namespace kestrel::instrument;
    Set_Numor_Error(std::string(200, 'x'));
    EXPECT_TRUE(Numor_Error());
    EXPECT_EQ(Numor_Error_Message().size(), 150u);
    Clear_Numor_Error();
    EXPECT_FALSE(Numor_Error());
    EXPECT_TRUE(Numor_Error_Message().empty());
}
