// SPDX-License-Identifier: GPL-3.0-or-later
// The builder's kept closure completions: a completion taken from them is
// the one computed afresh, for every setting of the table and for the same
// entries with another lattice.
#include "../src/symmetry_caches.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/symmetry/closure.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/sym_op.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kestrel::symmetry {
namespace {

using core::Mat3;

TEST(ClosureMemo, KeptCompletionsEqualFreshOnesForEverySetting) {
    int compared = 0;
    for (const Spgr_Table_Row& row : spgr_rows) {
        const std::string symbol(core::trim(row.hall_symbol()));
        symmetry_caches().closures.clear();
        Space_Group_Data fresh;
        Set_SpaceGroup(symbol, fresh, std::nullopt, std::nullopt, "HAL");
        const std::string message = Symmetry_Error_Message();
        Space_Group_Data kept;
        Set_SpaceGroup(symbol, kept, std::nullopt, std::nullopt, "HAL");
        EXPECT_EQ(Symmetry_Error_Message(), message) << symbol;
        ASSERT_EQ(kept.Operators.size(), fresh.Operators.size()) << symbol;
        for (std::size_t i = 0; i < fresh.Operators.size(); ++i) {
            EXPECT_EQ(kept.Operators[i].Rotation_Part, fresh.Operators[i].Rotation_Part) << symbol << " " << i;
            EXPECT_EQ(kept.Operators[i].Translation_Part, fresh.Operators[i].Translation_Part) << symbol << " " << i;
        }
        EXPECT_EQ(kept.Operator_Texts, fresh.Operator_Texts) << symbol;
        EXPECT_EQ(kept.Reduced_Op_Count, fresh.Reduced_Op_Count) << symbol;
        compared += fresh.General_Multiplicity > 0;
    }
    EXPECT_EQ(compared, spgr_table_rows);
}

// The twofold 2z at the origin and at (1/2, 1/2, 0): under P their product,
// the translation (1/2, 1/2, 0), is a new entry (4 entries); under C it is
// the centring and the table stays at 3. Whichever lattice comes first,
// each gets its own completion.
TEST(ClosureMemo, SameEntriesOtherLatticeAreCompletedForThatLattice) {
    const Mat3<int> two = Mat3<int>::from_rows({{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}});
    const auto complete = [&](int lattice) {
        std::array<Seitz_12, Closure_Table_Capacity> table{};
        table[0] = make_seitz(Mat3<int>::identity(), {0, 0, 0});
        table[1] = make_seitz(two, {0, 0, 0});
        table[2] = make_seitz(two, {6, 6, 0});
        int n = 3;
        EXPECT_EQ(complete_closure_table(table, n, lattice, {}), Closure_Outcome::complete);
        return std::pair{n, table};
    };
    std::array<std::pair<int, std::array<Seitz_12, Closure_Table_Capacity>>, 8> cold;
    for (int lattice = 1; lattice <= 7; ++lattice) {
        symmetry_caches().closures.clear();
        cold[static_cast<std::size_t>(lattice)] = complete(lattice);
    }
    symmetry_caches().closures.clear();
    for (int pass = 0; pass < 2; ++pass)
        for (int lattice = 1; lattice <= 7; ++lattice) {
            SCOPED_TRACE(lattice);
            const auto [n, table] = complete(lattice);
            const auto& [cold_n, cold_table] = cold[static_cast<std::size_t>(lattice)];
            ASSERT_EQ(n, cold_n);
            for (int k = 0; k < n; ++k)
                EXPECT_EQ(table[static_cast<std::size_t>(k)], cold_table[static_cast<std::size_t>(k)]) << k;
        }
    EXPECT_EQ(cold[1].first, 4);
    EXPECT_EQ(cold[4].first, 3);
}

// The kept fraction texts follow the maths tolerance: 0.3334 lies 6.7e-5
// from 1/3, beyond the default 1e-5 and within 1e-3, so its text changes
// with the tolerance and changes back.
TEST(FractionTextMemo, TextsFollowTheTolerance) {
    const auto text = [] {
        std::string t(50, ' ');
        Int_Sym_Op_To_Text(Mat3<int>::identity(), {0.3334f, 0.5f, 0.0f}, t);
        return std::string(core::trim(t));
    };
    const std::string at_default = text();
    core::Set_Math_Epsilon(1.0e-3f);
    const std::string at_wide = text();
    core::Reset_Math_Epsilon();
    EXPECT_EQ(at_wide, "x+1/3,y+1/2,z");
    EXPECT_NE(at_default, at_wide);
    EXPECT_EQ(at_default.substr(0, 3), "x+0");
    EXPECT_EQ(text(), at_default);
}

// The operator texts kept per table row are the writer's texts for the
// current tolerance: with Math_Epsilon 0.1, 1/4 lies within 0.1 of 1/3
// (the first fraction tried after 1/2), so P 41's texts change and change
// back, each time as Int_Sym_Op_To_Text writes them.
TEST(RowOperatorTexts, KeptTextsFollowTheTolerance) {
    const auto expect_writer_texts = [](const Space_Group_Data& g, const char* what) {
        ASSERT_EQ(g.Operator_Texts.size(), g.Operators.size()) << what;
        for (std::size_t i = 0; i < g.Operators.size(); ++i) {
            std::string t(50, ' ');
            Int_Sym_Op_To_Text(g.Operators[i].Rotation_Part, g.Operators[i].Translation_Part, t);
            EXPECT_EQ(g.Operator_Texts[i], t) << what << " " << i;
        }
    };
    const auto count = [](const Space_Group_Data& g, const std::string& part) {
        int n = 0;
        for (const std::string& t : g.Operator_Texts) n += t.find(part) != std::string::npos;
        return n;
    };
    Space_Group_Data g;
    Set_SpaceGroup("P 41", g);
    Set_SpaceGroup("P 41", g);
    expect_writer_texts(g, "default");
    // P 41: x,y,z; -x,-y,z+1/2; -y,x,z+1/4; y,-x,z+3/4.
    EXPECT_EQ(count(g, "1/4"), 1);
    core::Set_Math_Epsilon(0.1f);
    Set_SpaceGroup("P 41", g);
    expect_writer_texts(g, "wide");
    const int wide_quarters = count(g, "1/4");
    core::Reset_Math_Epsilon();
    EXPECT_EQ(wide_quarters, 0);
    Set_SpaceGroup("P 41", g);
    expect_writer_texts(g, "default again");
    EXPECT_EQ(count(g, "1/4"), 1);
}

}  // namespace
}  // namespace kestrel::symmetry
