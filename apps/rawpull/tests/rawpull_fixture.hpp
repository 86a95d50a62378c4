// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch tree for the option tests (data directories, a calibration file,
// UB files) and a console that keeps the screen lines.
#pragma once

#include <stdlib.h>  // for mkdtemp

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "kestrel/testing/text_files.hpp"
#include "rawpull_options.hpp"

namespace kestrel::rawpull::test {

namespace fs = std::filesystem;

class Scratch : public ::testing::Test {
protected:
    fs::path root;
    std::string data;  // an existing data directory, without its closing "/"
    std::vector<std::string> screen;
    Rawpull_Console console{[this](std::string_view l) { screen.emplace_back(l); }};

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A directory no other test (of this binary or another, now or with
        // a reused process id) can have: made by mkdtemp.
        std::string templ = (fs::temp_directory_path() / ("rawpull_tests_" + std::string(info->name()) + "_XXXXXX")).string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr) << templ;
        root = templ;
        fs::create_directories(root / "data");
        fs::create_directories(root / "My-Data");
        fs::create_directories(root / "my");
        testing::Write_File(root / "k4t-calib.dat", "calibration\n");
        data = (root / "data").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // The text with every "{D}" replaced by the data directory and every
    // "{T}" by the scratch root.
    std::string expand(std::string s) const {
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"{D}", data},
                                         std::pair<std::string, std::string>{"{T}", root.string()}}) {
            for (std::size_t p; (p = s.find(key)) != std::string::npos;) s.replace(p, key.size(), value);
        }
        return s;
    }

    int parse(const std::string& group, Rawpull_Options& o) {
        int error = -1;
        Read_Rawpull_Arguments(expand(group), o, error, console);
        return error;
    }
};

}  // namespace kestrel::rawpull::test
