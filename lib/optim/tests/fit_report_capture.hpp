// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: runs a writer against a unit connected to a fresh file in a
// temporary directory and returns the records it wrote.
#pragma once

#include "kestrel/core/units.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestrel::optim::test {

// The process id keeps test programs running at the same time apart. Within one process the same
// tag gives the same path, and a second call wipes what the first left there.
inline std::filesystem::path scratch_directory(const std::string& tag) {
    auto dir = std::filesystem::temp_directory_path() /
               ("kestrel_optim_" + tag + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string s; std::getline(in, s);) lines.push_back(s);
    return lines;
}

inline constexpr int capture_unit = 41;

// The unit is closed before the file is read, so that buffered records have reached it; the
// directory goes only after the lines are in memory.
template <class F>
std::vector<std::string> capture(F&& writer) {
    const auto path = scratch_directory("capture") / "listing.out";
    core::unit_open(capture_unit, path.string(), core::Open_Status::Replace, core::Open_Action::Write);
    writer(capture_unit);
    core::unit_close(capture_unit);
    auto lines = read_lines(path);
    std::filesystem::remove_all(path.parent_path());
    return lines;
}

// Both helpers need s.size() <= n: the subtraction is unsigned and would wrap to a huge count for
// a longer string.
inline std::string pad(const std::string& s, std::size_t n) { return s + std::string(n - s.size(), ' '); }
inline std::string rjust(const std::string& s, std::size_t n) { return std::string(n - s.size(), ' ') + s; }

}  // namespace kestrel::optim::test
