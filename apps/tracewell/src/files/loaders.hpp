// SPDX-License-Identifier: GPL-3.0-or-later
// Loading pattern files into the profile store: one or several files from the
// file selector or the command line, the files listed in a buffer file
// (".buf"), a recent-file entry dispatched by its extension; and the buffer
// file that lists the loaded pattern files. Every format is read by the
// library's importer (lib/instrument pattern_import); this layer chooses the
// format, checks what was read, fills the profile's Prf_Data, brings the
// profile to the window's scattering variable and records the file in the
// recent-file list. Depends on files/store, files/recent, files/prf_reader,
// profile_ops/records, lib/instrument, lib/formats (messages), gui.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "files/store.hpp"

namespace kestrel::tracewell {

// The format codes 1..14 and the names the importer takes for them.
inline constexpr int Format_Isis = 14;
inline constexpr std::array<std::string_view, 14> Data_Format_Names = {
    "FreeFormat", "K5M",     "NLS",  "M3X",     "K7R",         "K7ROLD",       "DMC",
    "SOCABIM",    "XYSIGMA", "GSAS", "GSASTOF", "PANALYTICAL", "TIMEVARIABLE", "ISIS"};

// Dialog 104 "Format of the data file": fourteen radio buttons in code order
// (Format_Radio_First + code - 1), OK and Cancel.
inline constexpr int Data_Format_Dialog = 104;
inline constexpr int Format_Group_Box = 10400;
inline constexpr int Format_Radio_First = 10401;
inline constexpr int Format_Ok_Button = 1;
inline constexpr int Format_Cancel_Button = 2;

// The last format code chosen or implied (module state; starts at 1).
int& Data_Format_Code();

// Asks dialog 104 for a format code, the last code preselected; 0 on Cancel.
int Ask_Data_Format();

// The file selector of "Open Pattern file": the chosen names in the
// selector's list form (one full path, or the directory followed by the
// names, each part ended by a NUL); empty when cancelled.
std::string Choose_Data_Files(std::string_view filter, std::string_view title);

// names blank: asks in the selector; otherwise one full path or a selector
// list. Names are loaded from the last of the list to the first, all in one
// format decided by the last name's extension (else asked); the first refused
// file of codes 1-13 ends the command, the profiles loaded before it stay.
void Load_Data_Files(std::string_view names);

// name blank: asks. Loads the listed files in one asked format, in file
// order; a file that cannot be read ends the command and leaves the store
// (count, profile-file flags, x-space) as it was before the command.
void Load_Buffer_File(std::string_view name);

// Writes the directory and file name of every "DATA" profile, one per line
// in slot order, to a file asked in the save selector; an existing file is
// replaced only after a Yes, and only when the new one is complete.
void Save_Buffer_File();

// A recent-file entry: ".buf"/".BUF" to Load_Buffer_File, the pattern
// extensions to Load_Data_Files, ".prf"/".PRF" opened as a profile file;
// any other extension is refused. The caller redraws.
void Open_File_By_Extension(std::string_view name);

}  // namespace kestrel::tracewell
