// SPDX-License-Identifier: GPL-3.0-or-later
// The kept Wyckoff expansions: a build that takes its orbits from them holds
// the same orbits and error state as a build that expands them afresh, for
// every setting of the table, and a table row changed in place is expanded
// again.
#include "../src/wyckoff_orbits.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/spgr_tables.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/wyckoff_table.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace kestrel::symmetry {
namespace {

// Orbit_Count, every orbit field and the error state, compared exactly.
void expect_same_orbits(const Space_Group_Data& fresh, bool fresh_flag, const std::string& fresh_message,
                        const Space_Group_Data& kept, const std::string& what) {
    EXPECT_EQ(kept.Orbit_Count, fresh.Orbit_Count) << what;
    for (std::size_t k = 0; k < fresh.Orbits.size(); ++k) {
        const Wyckoff_Orbit& a = fresh.Orbits[k];
        const Wyckoff_Orbit& b = kept.Orbits[k];
        EXPECT_EQ(b.Multiplicity, a.Multiplicity) << what << " orbit " << k;
        EXPECT_EQ(b.Position_Count, a.Position_Count) << what << " orbit " << k;
        EXPECT_EQ(b.Site, a.Site) << what << " orbit " << k;
        EXPECT_EQ(b.Representative, a.Representative) << what << " orbit " << k;
        for (std::size_t i = 0; i < a.Positions.size(); ++i)
            EXPECT_EQ(b.Positions[i], a.Positions[i]) << what << " orbit " << k << " position " << i;
    }
    EXPECT_EQ(Symmetry_Error(), fresh_flag) << what;
    EXPECT_EQ(Symmetry_Error_Message(), fresh_message) << what;
}

TEST(WyckoffOrbitMemo, KeptOrbitsEqualFreshOnesForEverySetting) {
    int with_orbits = 0;
    for (const Spgr_Table_Row& row : spgr_rows) {
        for (const bool by_hall : {true, false}) {
            const std::string symbol(core::trim(by_hall ? row.hall_symbol() : row.hm_symbol()));
            const std::string what = (by_hall ? "Hall " : "HM ") + symbol;
            clear_wyckoff_orbit_memos();
            Space_Group_Data fresh;
            if (by_hall)
                Set_SpaceGroup(symbol, fresh, std::nullopt, std::nullopt, "HAL");
            else
                Set_SpaceGroup(symbol, fresh);
            const bool flag = Symmetry_Error();
            const std::string message = Symmetry_Error_Message();
            if (fresh.Orbit_Count > 0) ++with_orbits;
            // A record that held another group before, so that every
            // position is written again.
            Space_Group_Data kept;
            Set_SpaceGroup("P 1", kept);
            if (by_hall)
                Set_SpaceGroup(symbol, kept, std::nullopt, std::nullopt, "HAL");
            else
                Set_SpaceGroup(symbol, kept);
            expect_same_orbits(fresh, flag, message, kept, what);
        }
    }
    // Most settings of the table have Wyckoff rows: the comparison is not empty.
    EXPECT_GT(with_orbits, 273);
}

TEST(WyckoffOrbitMemo, RowChangedInPlaceIsExpandedAgain) {
    Space_Group_Data g;
    Set_SpaceGroup("P -1", g);
    ASSERT_GE(g.Orbit_Count, 1);
    const std::optional<int> row = find_wyckoff_row("P -1");
    ASSERT_TRUE(row.has_value());
    Wyckoff_Table_Row& w = spgr_tables_state().Wyckoff_Table[static_cast<std::size_t>(*row - 1)];
    const Wyckoff_Table_Row saved = w;
    // Orbit 1 made the general triplet x,y,z: its images under -1 give two positions.
    char text[wyckoff_text_length];
    std::memset(text, ' ', sizeof text);
    std::memcpy(text, "x,y,z", 5);
    std::memcpy(w.Orbit_Texts[0], text, sizeof text);
    Set_SpaceGroup("P -1", g);
    EXPECT_EQ(g.Orbits[0].Position_Count, 2);
    EXPECT_EQ(g.Orbits[0].Multiplicity, 2);
    EXPECT_EQ(core::trim(g.Orbits[0].Positions[0]), "x,y,z");
    EXPECT_EQ(core::trim(g.Orbits[0].Positions[1]), "-x,-y,-z");
    w = saved;
    Set_SpaceGroup("P -1", g);
    EXPECT_EQ(g.Orbits[0].Position_Count, 1);
}

// A monoclinic group named by its full symbol of unique axis b, as a group
// built by number or Hall symbol is, has the orbits of the table's short
// symbol (P 21/c: 2a, 2b, 2c, 2d at the inversion centres, International
// Tables vol. A); another axis choice has no row and no orbits.
TEST(WyckoffOrbitMemo, FullMonoclinicSymbolsOfAxisBHaveTheShortSymbolsOrbits) {
    for (const char* symbol : {"14", "P 1 21/c 1", "-P 2ybc"}) {
        Space_Group_Data full, shorter;
        Set_SpaceGroup(symbol, full);
        ASSERT_FALSE(Symmetry_Error()) << symbol;
        Set_SpaceGroup("P 21/c", shorter);
        expect_same_orbits(shorter, false, "", full, symbol);
        EXPECT_EQ(full.Orbit_Count, 4) << symbol;
    }
    Space_Group_Data c_axis;
    Set_SpaceGroup("P 1 1 21/b", c_axis);
    ASSERT_FALSE(Symmetry_Error());
    EXPECT_EQ(c_axis.Orbit_Count, 0);
}

}  // namespace
}  // namespace kestrel::symmetry
