// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the report and result-file tests: the program's state
// reset, a scratch directory made the working directory (the result files
// are named by the job code), a listing on a unit of lib/core's table, and
// the reading of a written file as lines or bytes.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "coolsearch.hpp"
#include "kestrel/core/units.hpp"
#include "refcodes.hpp"

namespace kestrel::coolsearch::testing {

class Reports_Test : public ::testing::Test {
protected:
    static constexpr int Listing = 41;

    void SetUp() override {
        Reset_Coolsearch_State();
        refcode_module() = Refcode_Module{};
        home = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("coolsearch_reports_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        core::unit_close(Listing);
        std::filesystem::current_path(home);
        std::filesystem::remove_all(dir);
        Reset_Coolsearch_State();
        refcode_module() = Refcode_Module{};
    }
    void open_listing() {
        listing_path = dir / "run.out";
        ASSERT_EQ(core::unit_open(Listing, listing_path.string(), core::Open_Status::Replace,
                                  core::Open_Action::Write),
                  0);
    }
    // Closes the listing and returns its lines.
    std::vector<std::string> listing_lines() {
        core::unit_close(Listing);
        return file_lines(listing_path);
    }
    static std::vector<std::string> file_lines(const std::filesystem::path& p) {
        std::vector<std::string> lines;
        std::ifstream in(p);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    static std::string file_bytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path home, dir, listing_path;
};

}  // namespace kestrel::coolsearch::testing
