// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the report tests: a scratch directory of the test's own,
// a unit of lib/core's table, and the lines a report writes on that unit;
// the module is fresh after each test.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch::report_testing {

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The lines against a golden file of the tests' data, line by line.
inline void expect_golden(const std::vector<std::string>& lines, const char* file) {
    const std::vector<std::string> expected = read_lines(std::filesystem::path(COOLSEARCH_CODES_TEST_DATA) / file);
    ASSERT_FALSE(expected.empty()) << file;
    EXPECT_EQ(lines.size(), expected.size()) << file;
    for (std::size_t k = 0; k < std::min(lines.size(), expected.size()); ++k)
        EXPECT_EQ(lines[k], expected[k]) << file << " line " << k + 1;
}

class Report_Capture_Test : public ::testing::Test {
  protected:
    static constexpr int Unit = 47;

    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("coolsearch_report_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        core::unit_close(Unit);
        refcode_module() = Refcode_Module{};
        std::filesystem::remove_all(dir_);
    }

    // The lines write(unit) puts on the unit.
    template <class Write>
    std::vector<std::string> captured(Write&& write) {
        const std::filesystem::path path = dir_ / "report.out";
        EXPECT_EQ(core::unit_open(Unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write), 0);
        write(Unit);
        core::unit_close(Unit);
        return read_lines(path);
    }

    std::filesystem::path dir_;
};

}  // namespace kestrel::coolsearch::report_testing
