// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/symmetry/spgr_tables.hpp"

#include <gtest/gtest.h>

namespace ks = kestrel::symmetry;

// Addresses are compared, since two separate instances could hold equal contents.
TEST(SpgrTablesState, OneInstanceForTheProgram) {
    EXPECT_EQ(&ks::spgr_tables_state(), &ks::spgr_tables_state());
}
