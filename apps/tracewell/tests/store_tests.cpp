// SPDX-License-Identifier: GPL-3.0-or-later
// The profile store's slots.
#include <gtest/gtest.h>

#include "files/store.hpp"

namespace kestrel::tracewell {

TEST(ProfileStore, SlotsAreNumberedFromOneAndStayPut) {
    Profile_Store store;
    auto& first = store.Pattern(1);
    first.npts = 7;
    store.Pattern(Max_Profiles).npts = 9;  // fills every slot up to the last
    EXPECT_EQ(&first, &store.Pattern(1));  // no reallocation moved slot 1
    EXPECT_EQ(store.Pattern(1).npts, 7);
    EXPECT_EQ(store.Patterns.size(), static_cast<std::size_t>(Max_Profiles));
    EXPECT_DEATH(store.Pattern(0), "Fault");
    EXPECT_DEATH(store.Record(Max_Profiles + 1), "Fault");
}

}  // namespace kestrel::tracewell
