// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch tree for the run-sequence tests: the synthetic numors copied into
// its data directory, a working directory made current for the test, and the
// archiver stand-in named by RAWPULL_7Z.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <set>
#include <sstream>

#include "rawpull_fixture.hpp"
#include "rawpull_main.hpp"

namespace kestrel::rawpull::test {

inline std::string Run_Data(const std::string& name) { return std::string(RAWPULL_TEST_DATA) + "/run/" + name; }

class Run_Scratch : public Scratch {
protected:
    fs::path work;
    fs::path old_cwd;

    void SetUp() override {
        Scratch::SetUp();
        work = root / "work";
        fs::create_directories(work);
        old_cwd = fs::current_path();
        fs::current_path(work);
        ::setenv("RAWPULL_7Z", Run_Data("fake_7z_o").c_str(), 1);
    }
    void TearDown() override {
        fs::current_path(old_cwd);
        ::unsetenv("RAWPULL_7Z");
        Scratch::TearDown();
    }

    // Copies the named fixtures of tests/data/run into the data directory.
    void copy_numors(std::initializer_list<const char*> names) {
        for (const char* n : names) fs::copy_file(Run_Data(n), root / "data" / n);
    }

    // An archiver that logs its arguments into log and passes the others on.
    std::string logging_archiver(const fs::path& log, const std::string& options = "") {
        const fs::path script = root / "logging_7z";
        testing::Write_File(script, "#!/bin/sh\nexec '" + Run_Data("fake_7z_o") + "' --log '" + log.string() +
                                        "' " + options + " \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }

    static std::set<std::string> listing(const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }

    // Rawpull_Main with the screen captured and input as the keyboard.
    int run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream keyboard(input);
        return Rawpull_Main(args, console, &keyboard);
    }

    bool screen_has(const std::string& line) const {
        for (const auto& l : screen)
            if (l == line) return true;
        return false;
    }
};

}  // namespace kestrel::rawpull::test
