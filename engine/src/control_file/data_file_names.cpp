// SPDX-License-Identifier: GPL-3.0-or-later
// The data-file names of a control file (see data_file_names.hpp).
#include "kestrel/engine/control_file/data_file_names.hpp"

#include "kestrel/core/file_names.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"  // for file_exists
#include "kestrel/engine/control_file/editor_read.hpp"

#include <filesystem>
#include <system_error>

namespace kestrel::engine {

namespace {

#ifdef _WIN32
// Used as a set of characters, so either slash ends a folder on Windows, while a backslash
// elsewhere stays an ordinary part of a name.
constexpr std::string_view Separators = "/\\";
#else
constexpr std::string_view Separators = "/";
#endif

// A path beside the control file as a path from the current directory:
// relative when the control file's folder is absolute and a relative path
// exists (a path that leaves the current folder with ".." is exact, since the
// current directory is its real path).
std::string from_current_directory(const std::string& path) {
    namespace fs = std::filesystem;
    if (!fs::path(path).is_absolute()) return path;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    // With no readable current directory there is nothing to be relative to, and the absolute path
    // still names the file.
    if (ec) return path;
    // The comparison is on text alone, so "." and ".." are folded first. From /a/run,
    // /a/data/x.dat becomes ../data/x.dat; an empty result means no relative form exists, as
    // between two Windows drives.
    const fs::path relative = fs::path(path).lexically_normal().lexically_relative(here);
    return relative.empty() ? path : relative.string();
}

}  // namespace

std::size_t Data_Extension_Dot(std::string_view name) noexcept {
    const std::size_t sep = name.find_last_of(Separators);
    const std::size_t dot = name.rfind('.');
    // A dot before the last separator belongs to a folder: "runs.v2/sample" has no extension,
    // while "runs.v2/sample.dat" gives position 14.
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return std::string_view::npos;
    return dot;
}

std::string Control_File_Folder(std::string_view control_code) {
    const std::size_t sep = control_code.find_last_of(Separators);
    // The separator is kept, so a name can be appended directly; an empty result means the control
    // file was named without a folder.
    return sep == std::string_view::npos ? std::string() : std::string(control_code.substr(0, sep + 1));
}

std::string Beside_Control_File(std::string_view name, std::string_view control_code) {
    const std::string folder = Control_File_Folder(control_code);
    if (name.empty() || folder.empty() || std::filesystem::path(name).is_absolute()) return std::string(name);
    return folder + std::string(name);
}

// The suffix takes part in the existence tests but not in the returned path. The control file's
// folder is tried before the current directory, so it wins when both hold the file.
std::string Find_Named_File(std::string_view name, std::string_view control_code, std::string_view suffix) {
    if (name.empty()) return {};
    const std::string given(name), tail(suffix);
    if (std::filesystem::path(given).is_absolute()) return core::file_exists(given + tail) ? given : std::string();
    const std::string beside = Beside_Control_File(given, control_code);
    if (core::file_exists(beside + tail)) return from_current_directory(beside);
    if (core::file_exists(given + tail)) return given;
    return {};
}

Found_Data_File Find_Data_File(std::string_view name, std::string_view control_code) {
    Found_Data_File out;
    std::string code(name);
    if (const std::size_t dot = Data_Extension_Dot(name); dot != std::string_view::npos) {
        code = std::string(name.substr(0, dot));
        // The extension keeps its dot and at most six characters in all.
        out.extension = std::string(name.substr(dot, 6));
    } else {
        // Without an extension ".dat" is preferred, and ".int" is assumed when no such file is
        // found, whether or not an ".int" file exists.
        out.extension = Find_Named_File(code + ".dat", control_code).empty() ? ".int" : ".dat";
    }
    const std::string where = Find_Named_File(code + out.extension, control_code);
    // The found path ends in the extension just appended, so cutting that length leaves the stem.
    // A missing file leaves the path empty but the extension filled.
    if (!where.empty()) out.path = where.substr(0, where.size() - out.extension.size());
    return out;
}

std::string Named_File_Path(std::string_view name, std::string_view control_code, std::string_view suffix) {
    std::string found = Find_Named_File(name, control_code, suffix);
    // A file that is not found still gets the path it would have beside the control file, so a
    // caller can name or create it.
    return found.empty() ? from_current_directory(Beside_Control_File(name, control_code)) : found;
}

std::string Name_From_Control_Folder(std::string_view path, std::string_view control_code) {
    return core::Name_From_Folder_Of(path, control_code);
}

std::string Name_To_Write(std::string_view held, std::string_view control_code, bool keep_absolute) {
    const std::string name(core::trim(held));
    if (editor_read_state().Editor_Read) return name;
    return Name_From_Control_Folder(keep_absolute ? name : from_current_directory(name), core::trim(control_code));
}

}  // namespace kestrel::engine
