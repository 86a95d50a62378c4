// SPDX-License-Identifier: GPL-3.0-or-later
// A scratch home for one test: HOME and KESTREL point into a scratch
// directory (KESTREL unset unless asked for), the current directory is a
// working directory inside it, and the plotter's configuration and
// preferences start fresh; everything is put back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "files/startup.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell::testing {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

class Scratch_Home : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell"};
    fs::path home, suite, work;

    void SetUp() override {
        for (const char* v : {"HOME", "KESTREL"}) {
            const char* old = std::getenv(v);
            saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
        }
        old_dir_ = fs::current_path();
        home = scratch.path() / "home";
        suite = scratch.path() / "suite";
        work = scratch.path() / "work";
        for (const fs::path& d : {home, suite, work}) fs::create_directories(d);
        ::setenv("HOME", home.c_str(), 1);
        ::unsetenv("KESTREL");
        fs::current_path(work);
        Configuration() = Startup_Configuration{};
        Preferences() = Plotter_Preferences{};
        init_configure();
        Set_Default_Preferences();
    }

    void TearDown() override {
        fs::current_path(old_dir_);
        const char* names[] = {"HOME", "KESTREL"};
        for (std::size_t i = 0; i < 2; ++i) {
            if (saved_[i])
                ::setenv(names[i], saved_[i]->c_str(), 1);
            else
                ::unsetenv(names[i]);
        }
    }

    fs::path kss() const { return home / ".kss"; }

  private:
    std::vector<std::optional<std::string>> saved_;
    fs::path old_dir_;
};

}  // namespace kestrel::tracewell::testing
