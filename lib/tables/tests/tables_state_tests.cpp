// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/tables_state.hpp"

#include <gtest/gtest.h>

namespace kestrel::tables {
namespace {

TEST(TablesState, OneInstance) {
    // Addresses are compared, so two separate objects with equal contents would still fail.
    EXPECT_EQ(&tables_state(), &tables_state());
}

}  // namespace
}  // namespace kestrel::tables
