// SPDX-License-Identifier: GPL-3.0-or-later
// What tells that a scene file changed on disk: its existence, size and
// modification time. Continuous reading and Reload compare the stamp of the
// file with the one taken when the scene was last read, so that an unchanged
// file is not read again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace kestrel::latticeview {

struct File_Stamp {
    bool exists = false;
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    friend bool operator==(const File_Stamp&, const File_Stamp&) = default;
};

// The stamp of a file now (exists false when it cannot be examined).
inline File_Stamp Stamp_Of(const std::string& name) {
    File_Stamp s;
    std::error_code ec;
    const auto status = std::filesystem::status(name, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return s;
    s.size = std::filesystem::file_size(name, ec);
    if (ec) return File_Stamp{};
    s.modified = std::filesystem::last_write_time(name, ec);
    if (ec) return File_Stamp{};
    s.exists = true;
    return s;
}

}  // namespace kestrel::latticeview
