// SPDX-License-Identifier: GPL-3.0-or-later
// A whole text file loaded into lib/core's File_Line_List (lines of 256
// characters, cut or blank-padded), the form every structure reader works on.
// Depends on lib/core and the formats state.
#pragma once

#include "kestrel/core/text_words.hpp"

#include <string_view>

namespace kestrel::formats {

using core::File_Line_List;

// Replaces list with the lines of the file named by file_name without its
// trailing blanks. A missing or empty file leaves the list empty and sets
// "The file <name> contains nothing". The error state is cleared on entry, so
// after a successful load it holds no message of an earlier call.
void Load_File_List(std::string_view file_name, File_Line_List& list);

}  // namespace kestrel::formats
