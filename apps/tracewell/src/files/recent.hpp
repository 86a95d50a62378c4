// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-file list: the five most recently loaded files, entry 1 the
// newest, shown as the last five items of the File menu and kept between runs
// in "tracewell.mlf" in the settings directory (one trimmed entry per line).
// "-" marks an empty entry. Depends on files/startup (the list and the
// directories), lib/core (replacement write) and gui (menu texts).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace kestrel::tracewell {

// The File menu's items of entries 1..5.
inline constexpr std::array<int, 5> Recent_File_Items = {40038, 40067, 40068, 40069, 40070};

// The list file's path: the settings directory (the initial directory when
// there is none), the separator and the list's file name. Kept with the
// settings so that the list is the same wherever the program is started.
std::string Recent_List_Path();

// Each entry's menu item: "k. <Empty>" and disabled for "-", else "k. " and
// the entry, enabled.
void Update_Recent_Files();

// Puts name (compared and stored in its first 200 characters, trailing blanks
// ignored, case kept) at the top. A new name pushes the others down and drops
// entry 5; a name found at k (the highest k when it is there twice) changes
// places with entry 1.
void Add_Recent_File(std::string_view name);

// Loads up to five lines of the list file into entries 1, 2, ...; a missing
// or unreadable file leaves the list as it is, without a message.
void Read_Recent_Files();

// Stores the five entries as a replacement of the list file; a failure is
// silent and leaves the old file.
void Write_Recent_Files();

}  // namespace kestrel::tracewell
