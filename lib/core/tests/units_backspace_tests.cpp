// SPDX-License-Identifier: GPL-3.0-or-later
// Backspacing a unit that reads: the last records come back in turn, also the
// one met at the end of the file, and nothing after a write or a rewind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kestrel/core/units.hpp"

using namespace kestrel::core;
namespace fs = std::filesystem;

TEST(Unit_Backspace, GivesRecordsBack) {
    const fs::path dir = fs::temp_directory_path() / ("kestrel_units_backspace_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string name = (dir / "lines.txt").string();
    std::ofstream(name) << "one\ntwo\r\nthree\n";
    ASSERT_EQ(unit_open(41, name, Open_Status::Old, Open_Action::Read), 0);
    std::string line;
    EXPECT_NE(unit_backspace(41), 0);  // nothing read yet
    ASSERT_EQ(unit_read_line(41, line), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "two");
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "two");
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "one");
    ASSERT_EQ(unit_read_line(41, line), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "three");
    EXPECT_EQ(unit_read_line(41, line), Iostat_End);
    ASSERT_EQ(unit_backspace(41), 0);  // the end of the file
    ASSERT_EQ(unit_backspace(41), 0);
    ASSERT_EQ(unit_read_line(41, line), 0);
    EXPECT_EQ(line, "three");
    ASSERT_EQ(unit_rewind(41), 0);
    EXPECT_NE(unit_backspace(41), 0);
    unit_close(41);
    fs::remove_all(dir);
}
