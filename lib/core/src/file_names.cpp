// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/file_names.hpp"

#include <filesystem>
#include <system_error>

namespace kestrel::core {

// Turns a path relative to the current directory into one relative to the folder of file, by text
// alone: a/x with b/f gives ../a/x.
std::string Name_From_Folder_Of(std::string_view path, std::string_view file) {
    namespace fs = std::filesystem;
    if (path.empty() || fs::path(path).is_absolute()) return std::string(path);
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec) return std::string(path);
    const fs::path target = (here / fs::path(path)).lexically_normal();
    const fs::path folder = (here / fs::path(file)).lexically_normal().parent_path();
    const fs::path relative = target.lexically_relative(folder);
    // An empty result means no relative form exists, as between two drives, so the absolute path
    // serves.
    return relative.empty() ? target.string() : relative.string();
}

}  // namespace kestrel::core
