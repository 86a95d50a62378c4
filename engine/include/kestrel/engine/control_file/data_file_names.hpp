// SPDX-License-Identifier: GPL-3.0-or-later
// The data-file names of a control file: where a name's extension starts,
// the control file's folder against which a relative name is resolved, and
// the name the writer gives a data file so that the control file reads it
// back from any current directory. Depends on nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::engine {

// The position of the "." that starts the extension of a file name: the
// last "." after the last path separator (a "." in a folder name, as in
// "../job/pbso4" or "run.1/x", starts none); npos when the name has none.
std::size_t Data_Extension_Dot(std::string_view name) noexcept;

// The folder of a control code or file name, with its closing separator;
// empty for a name without folder.
std::string Control_File_Folder(std::string_view control_code);

// A relative name of the control file as a path from the current
// directory: joined to the control file's folder (the name itself when it is
// absolute or the control file has no folder).
std::string Beside_Control_File(std::string_view name, std::string_view control_code);

// The name the control file of control_code holds for the file at path (a
// path from the current directory): the bare name of a file beside it, a
// name relative to its folder for any other, or the absolute path when no
// relative one exists. An absolute path is kept as it is.
std::string Name_From_Control_Folder(std::string_view path, std::string_view control_code);

}  // namespace kestrel::engine
