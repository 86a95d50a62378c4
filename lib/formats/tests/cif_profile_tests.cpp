// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/units.hpp"
#include "kestrel/formats/cif_profile.hpp"

#include "formats_fixture.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace kestrel::formats::test;
using namespace kestrel::formats;
namespace core = kestrel::core;
namespace fs = std::filesystem;

class CifProfile : public Scratch_Dir_Test {};

// profile_block2.cif was typed from the template's line table; gemmi reads it
// as block "profile", _pd_block_id 2 and a 7-column loop of one "?" row
// (tests/data/cif/profile_gemmi.txt, command in its header).
TEST_F(CifProfile, BlockTwoMatchesGoldenFile) {
    const fs::path out = dir_ / "p.cif";
    // An older, longer file is replaced whole.
    std::ofstream(out) << std::string(5000, 'x') << "\n";
    ASSERT_EQ(Write_Cif_Powder_Profile(out.string() + "   ", 2), 0);
    EXPECT_EQ(slurp(out), slurp(std::string(KESTREL_FORMATS_TEST_DATA) + "/cif/profile_block2.cif"));
    EXPECT_FALSE(core::unit_is_open(61));
}

TEST_F(CifProfile, BlockIdentifierLine) {
    struct Case { int block; const char* line; };
    // i3 of the block number after "_pd_block_id" and seven blanks; 1000 does
    // not fit in three columns.
    const Case cases[] = {{0, "_pd_block_id      ?"},
                          {2, "_pd_block_id         2"},
                          {999, "_pd_block_id       999"},
                          {1000, "_pd_block_id       ***"},
                          {-5, "_pd_block_id        -5"}};
    for (const auto& c : cases) {
        const fs::path out = dir_ / "id.cif";
        ASSERT_EQ(Write_Cif_Powder_Profile(out.string(), c.block), 0);
        std::ifstream in(out);
        std::string line;
        for (int i = 0; i < 3; ++i) std::getline(in, line);
        EXPECT_EQ(line, c.line) << c.block;
    }
}

TEST_F(CifProfile, ReusesTheUnitOfAnOpenFile) {
    const fs::path out = dir_ / "open.cif";
    ASSERT_EQ(core::unit_open(77, out.string(), core::Open_Status::Unknown, core::Open_Action::Write), 0);
    core::unit_write_record(77, "old");
    ASSERT_EQ(Write_Cif_Powder_Profile(out.string(), 0), 0);
    EXPECT_FALSE(core::unit_is_open(77));
    EXPECT_EQ(slurp(out).substr(0, 13), "data_profile\n");
    // A directory cannot be written: a status, not a crash.
    EXPECT_NE(Write_Cif_Powder_Profile(dir_.string(), 1), 0);
}

}  // namespace
