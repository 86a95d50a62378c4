// SPDX-License-Identifier: GPL-3.0-or-later
// The program run as a user runs it, in a scratch directory of its own
// (named after the test): data.sfc copied there and named by KESTREL, the
// random seeds fixed by STACKFIT_SEED, each run on a fresh state with its
// console captured.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.hpp"
#include "refinable.hpp"
#include "scratch_name.hpp"
#include "stack_input.hpp"
#include "stackfit_main.hpp"

namespace kestrel::stackfit::testing {

// Prepares process-wide state for a derived test, which supplies a directory prefix and a seed.
// SetUp makes the scratch directory current, so relative names given to run, write and text_of all
// resolve there. Each run refills the console lines that printed and printed_starting search,
// while files written earlier stay until TearDown. The working directory, the environment and the
// engine state are shared by the whole process, so two such tests cannot overlap in one process.
class Run_In_Scratch_Directory : public ::testing::Test {
protected:
    explicit Run_In_Scratch_Directory(std::string prefix, std::string seed)
        : prefix_(std::move(prefix)), seed_(std::move(seed)) {}
    void SetUp() override {
        namespace fs = std::filesystem;
        old_dir = fs::current_path();
        dir = fs::temp_directory_path() / scratch_name(prefix_);
        // Leftovers under the same name must go first: copy_file without options fails when its
        // target exists.
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        fs::copy_file(fs::path(STACKFIT_SOURCE_DIR) / "apps" / "stackfit" / "engine" / "data" / "data.sfc",
                      dir / "data.sfc");
        ::setenv("KESTREL", dir.c_str(), 1);
        ::setenv("STACKFIT_SEED", seed_.c_str(), 1);
    }
    void TearDown() override {
        // The model holds the address of this fixture's member, which dies with the fixture.
        stack_model().console_capture = nullptr;
        // Step out before the directory is deleted.
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(dir);
        ::unsetenv("STACKFIT_SEED");
    }
    int run(const std::vector<std::string>& args) {
        Reset_Stack_Model();
        Reset_Input_State();
        refinement_list() = Refinement_List{};
        console.clear();
        stack_model().console_capture = &console;
        return Stackfit_Run(args);
    }
    bool printed(const std::string& line) const {
        // The whole line must match, trailing blanks included.
        return std::find(console.begin(), console.end(), line) != console.end();
    }
    bool printed_starting(const std::string& start) const {
        // With position 0, rfind tests the prefix only: "ab" matches "abc" but not "cab".
        return std::any_of(console.begin(), console.end(),
                           [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    }
    // A file that cannot be opened gives an empty string, just as an empty file does.
    static std::string text_of(const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::filesystem::path& p, const std::string& text) {
        // A bare name such as "model.skf" has an empty parent path, leaving no directory to
        // create.
        if (!p.parent_path().empty()) std::filesystem::create_directories(p.parent_path());
        // The temporary stream closes at the end of this statement, so a following run reads the
        // full text.
        std::ofstream(p) << text;
    }

    std::filesystem::path old_dir, dir;
    std::vector<std::string> console;

private:
    std::string prefix_, seed_;
};

}  // namespace kestrel::stackfit::testing
