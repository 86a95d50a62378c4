// SPDX-License-Identifier: GPL-3.0-or-later
// Numor files of the institute's powder instruments: a range of numors or
// chosen numor files loaded as profiles, their headers viewed, the instrument
// found from a directory path or picked in a dialog, the input file of the
// raw-data extraction program Rawpull, and compressed (".Z") numors expanded
// into a private temporary directory. Reading and summing are the library's
// numor routines. Depends on files/store, files/startup, lib/instrument, the
// windowed message routines and the gui layer (dialogs, selectors, os).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

// The dialogs: 180 picks an instrument, 182 a numor range and the Rawpull
// options. Their lists are radio groups (one button per entry).
inline constexpr int Instrument_Dialog = 180;
inline constexpr int Numor_Range_Dialog_Id = 182;

// Dialog 180: group buttons, type buttons, name buttons (the first of each
// list carries the list's id; Instrument_Name_Buttons entries at most).
inline constexpr int Instrument_Group_Field = 1642;
inline constexpr int Instrument_Type_Field = 1643;
inline constexpr int Instrument_Name_Field = 1644;
inline constexpr int Instrument_Name_Buttons = 9;
// Ids of list entry k (1-based) of the three lists of dialog 180.
int Instrument_Group_Button(int k);
int Instrument_Type_Button(int k);
int Instrument_Name_Button(int k);

// Dialog 182's instrument list: entry k (1-based, 1..6) of K5M, K4T, K8H,
// L6, K7R, TORVI; entry 1 carries field id 1664.
int Range_Instrument_Button(int k);

// Registers dialogs 180 and 182 with the gui layer (again is harmless); the
// dialog routines call it before loading.
void Register_Numor_Dialogs();

// The instrument named by a directory path: the component after the first
// "data", "data-1" or three-digit cycle number (>= 1), cut to 4 characters;
// components count by their first 6 characters, empty ones are skipped.
// Blank when none matches or nothing follows the match.
std::string Instrument_From_Path(std::string_view path, char separator);

// Six digits with leading zeros, plus ".Z" when compressed.
std::string Numor_File_Name(int numor, bool compressed);

// The options of dialog 182 that make the Rawpull command line.
struct Rawpull_Options {
    std::string Instrument;
    std::string Data_Directory;
    int First = 0;
    int Last = 0;
    double Monitor = 10000.0;
    bool Xy_Sigma_Format = true;       // " -fmt 1", else " -fmt 2"
    bool Use_Code = false;
    std::string Code;
    bool Temperature_Label = false;
    int Adding_Mode = 1;               // 1 each, 2 blocks of N, 3 all, 4 within dT
    int Block_Size = 0;
    double Temperature_Interval = 0.5;
};

// The Rawpull command line (options only, no program name), trimmed.
std::string Rawpull_Command_Line(const Rawpull_Options& options);

// Writes the one-line Rawpull input file (directory + separator + name, or
// the bare name in the current directory when directory is blank) as a
// replacement of an old one; false with message set when it cannot.
bool Write_Rawpull_Input(std::string_view directory, std::string_view file_name,
                         std::string_view command_line, char separator, std::string& message);

// Expands a compressed numor: copies it into a private directory made in
// the temporary directory (the library's, else the system's) and runs the
// configured decompression program on the copy there ("gzip -d -f COPY" for
// gzip) as an argument vector. The file named by path is only read. True
// with expanded set to the file to read; false with message set (and nothing
// left behind) otherwise. Remove_Expanded_Numor deletes the file and its
// private directory.
bool Expand_Compressed_Numor(std::string_view path, std::string& expanded, std::string& message);
void Remove_Expanded_Numor(const std::string& expanded);

// The body of "Open NFX Instrument + Numors" after its dialog: the store is
// reset and numors first..last of data_directory added, one profile each.
void Load_Numor_Range(std::string_view instrument, std::string_view data_directory, int first, int last,
                      bool compressed);

// The bodies of "Open Numor File (NFX)" (the store is reset, one profile per
// file) and "View Header Numor..." (the headers shown in a viewer; the store
// is left as it is) after the selector, given its text: a directory and the
// NUL-separated names, or one full path. The instrument comes from the
// directory path, else from Select_Instrument_Dialog; blank ends the command.
void Open_Numor_Selection(std::string_view selection);
void View_Numor_Selection(std::string_view selection);

// The commands "Open NFX Instrument + Numors" (menu 40211), "Open Numor
// File (NFX)" (40212) and "View Header Numor..." (40210), the dialog of the
// first and the instrument picker of the other two. The handler redraws
// after the first two.
void Load_Powder_Numors();
void Numor_Range_Dialog(std::string& instrument, std::string& data_directory, int& first, int& last,
                        bool& compressed, bool& save_only);
void Open_Numor_Files();
void Select_Instrument_Dialog(std::string& name);
void View_Numor_Header();

// The numor working directory ("headerinfo.tmp" goes there): the current
// directory with a trailing separator, recorded by the first numor command.
std::string& Numor_Working_Directory();

}  // namespace kestrel::tracewell
