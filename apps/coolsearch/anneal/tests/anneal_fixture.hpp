// SPDX-License-Identifier: GPL-3.0-or-later
// The annealing engine's test fixture: a fresh module (no error, screen
// captured, no scripted draws), a listing file in a scratch directory on a
// unit of lib/core's table, and scripted uniform draws.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "anneal.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::coolsearch::testing {

class Anneal_Test : public ::testing::Test {
protected:
    static constexpr int Listing = 41;

    void SetUp() override {
        anneal_module() = Anneal_Module{};
        anneal_module().screen_capture = &screen;
        dir = std::filesystem::temp_directory_path() /
              ("coolsearch_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        core::unit_close(Listing);
        anneal_module() = Anneal_Module{};
        std::filesystem::remove_all(dir);
    }
    // Opens the listing file on the unit.
    void open_listing(const std::string& name = "run.out") {
        listing_path = dir / name;
        ASSERT_EQ(core::unit_open(Listing, listing_path.string(), core::Open_Status::Replace,
                                  core::Open_Action::Write),
                  0);
    }
    // Closes the listing and returns its lines.
    std::vector<std::string> listing_lines() {
        core::unit_close(Listing);
        std::vector<std::string> lines;
        std::ifstream in(listing_path);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // The next uniform draws come from values, in order; past their end the
    // test fails and 0.5 is drawn.
    void script_draws(std::vector<float> values) {
        draws = std::move(values);
        next_draw = 0;
        anneal_module().uniform_hook = [this] {
            if (next_draw >= draws.size()) {
                ADD_FAILURE() << "more uniform draws than scripted (" << draws.size() << ")";
                return 0.5f;
            }
            return draws[next_draw++];
        };
    }

    std::vector<std::string> screen;
    std::filesystem::path dir, listing_path;
    std::vector<float> draws;
    std::size_t next_draw = 0;
};

}  // namespace kestrel::coolsearch::testing
