// SPDX-License-Identifier: GPL-3.0-or-later
// Test support shared by the test trees: a whole file read or written as
// bytes, and a text cut into its lines (without their line ends). Depends on
// the standard library only.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrel::testing {

// The file's bytes (empty when it cannot be read).
inline std::string Read_File(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void Write_File(const std::filesystem::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The lines of a text, split at line feeds.
inline std::vector<std::string> Lines_Of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

}  // namespace kestrel::testing
