// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/suite_directory.hpp"

#include <cstdlib>
#include <filesystem>

namespace kestrel::core {

namespace fs = std::filesystem;

namespace {

// Finds the suite's directory and the regular files below it. A KESTREL value that is not blank
// decides alone and is not tested for existence; otherwise share/kestrel next to the program's own
// directory is taken, if it is there. An empty string means not found at each stage, so callers
// test for that and not for an exception.
std::string without_closing_separators(std::string d) {
    while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
    return d;
}

std::string program_directory() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.has_parent_path()) return {};
    return exe.parent_path().string();
}

}  // namespace

std::string Suite_Directory_From(std::optional<std::string_view> kestrel, std::string_view program_dir) {
    if (kestrel) {
        const std::size_t b = kestrel->find_first_not_of(" \t");
        if (b != std::string_view::npos) {
            const std::size_t e = kestrel->find_last_not_of(" \t\r\n");
            return without_closing_separators(std::string(kestrel->substr(b, e - b + 1)));
        }
    }
    if (program_dir.empty()) return {};
    std::error_code ec;
    const fs::path share = fs::path(program_dir) / ".." / "share" / "kestrel";
    if (!fs::is_directory(share, ec)) return {};
    const fs::path clean = fs::weakly_canonical(share, ec);
    // Resolving the path removes the "..": a program in /opt/k/bin gives /opt/k/share/kestrel. If
    // that fails, the same is done on the text alone.
    return ec ? share.lexically_normal().string() : clean.string();
}

std::string Suite_Directory() {
    const char* value = std::getenv("KESTREL");
    return Suite_Directory_From(value ? std::optional<std::string_view>(value) : std::nullopt, program_directory());
}

std::string Suite_File(std::string_view relative) {
    const std::string dir = Suite_Directory();
    if (dir.empty()) return {};
    const fs::path p = fs::path(dir) / fs::path(std::string(relative));
    std::error_code ec;
    return fs::is_regular_file(p, ec) ? p.string() : std::string();
}

}  // namespace kestrel::core
