// SPDX-License-Identifier: GPL-3.0-or-later
// Names of files as another file holds them: an output that names another
// output names it from its own folder, so that it opens from wherever the
// reader starts. Depends on nothing else in lib/core.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::core {

// The name a file at path (from the current directory) has as seen from the
// folder of file: the bare name of a file beside it, a path relative to that
// folder for any other, the absolute path when no relative one exists. An
// absolute path (or an empty one) is kept as it is.
std::string Name_From_Folder_Of(std::string_view path, std::string_view file);

}  // namespace kestrel::core
