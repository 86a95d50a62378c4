// SPDX-License-Identifier: GPL-3.0-or-later
// The data-file names of a control file (see data_file_names.hpp).
#include "kestrel/engine/control_file/data_file_names.hpp"

#include "kestrel/core/file_names.hpp"

#include <filesystem>
#include <system_error>

namespace kestrel::engine {

namespace {

#ifdef _WIN32
constexpr std::string_view Separators = "/\\";
#else
constexpr std::string_view Separators = "/";
#endif

}  // namespace

std::size_t Data_Extension_Dot(std::string_view name) noexcept {
    const std::size_t sep = name.find_last_of(Separators);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep)) return std::string_view::npos;
    return dot;
}

std::string Control_File_Folder(std::string_view control_code) {
    const std::size_t sep = control_code.find_last_of(Separators);
    return sep == std::string_view::npos ? std::string() : std::string(control_code.substr(0, sep + 1));
}

std::string Beside_Control_File(std::string_view name, std::string_view control_code) {
    const std::string folder = Control_File_Folder(control_code);
    if (name.empty() || folder.empty() || std::filesystem::path(name).is_absolute()) return std::string(name);
    return folder + std::string(name);
}

std::string Name_From_Control_Folder(std::string_view path, std::string_view control_code) {
    return core::Name_From_Folder_Of(path, control_code);
}

}  // namespace kestrel::engine
