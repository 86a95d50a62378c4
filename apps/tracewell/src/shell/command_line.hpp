// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's command line: the file named by the first argument, the main
// window's size from the second and third, and what the program does with
// the file at start (by its extension). Pure routines over the argument
// texts; the caller opens the file and shows the box. Depends on lib/core.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tracewell {

// The first argument as the file name: a double quote in its first
// character and one in its last non-blank character are removed, and the
// name is left-justified and trimmed. Blank when the argument is.
std::string Command_Line_File_Name(std::string_view first_argument);

// The window size from the arguments (without the program name): with at
// least three arguments, the second (its first 30 characters) is read as an
// integer in free format into width and the third into height. A value that
// cannot be read, or one below 1 (no window has such a size), leaves that
// dimension as it was; with fewer arguments both stay.
void Read_Window_Size(const std::vector<std::string>& arguments, int& width, int& height);

// The extensions of the data files the plotter opens at start (lower case).
const std::vector<std::string>& Start_Data_Extensions();

// What the start does with the command-line file.
enum class Start_File_Kind {
    None,          // no file named
    Profile_File,  // Open_Prf_File with path, then Plot_ReMake
    Data_Files,    // Load_Data_Files with path, then Plot_ReMake
    No_Extension,  // the box "ERROR: Unkown Data File format"
    Not_Opened,    // an extension the plotter does not open: a box says so
};

struct Start_File_Action {
    Start_File_Kind kind = Start_File_Kind::None;
    std::string directory;  // the start directory, made current again before the file is opened
    std::string path;       // the file, a relative name resolved against the start directory
    std::string extension;  // the characters after the last "." (at most six), lower case
    std::string box_title;  // the information box of No_Extension and Not_Opened
    std::string box_text;   // its lines joined by a carriage return
};

// Chooses the action for the command-line file (Command_Line_File_Name's
// result) of a program started in start_directory, with path separator sep.
// The extension is taken from the last "." of the file's own name (not of a
// directory on its path).
Start_File_Action Route_Command_Line_File(std::string_view file, std::string_view start_directory,
                                          char sep = '/');

// The routines an action calls, supplied by the program.
struct Start_File_Routines {
    std::function<void(const std::string& directory)> Change_Directory;
    std::function<void(const std::string& path)> Open_Prf_File;
    std::function<void(const std::string& path)> Load_Data_Files;
    std::function<void()> Plot_ReMake;
    std::function<void(const std::string& text, const std::string& title)> Info_Box;
};

// Carries out an action: with a file named, makes the start directory
// current again, then opens and redraws, or shows its box. An empty routine
// is skipped.
void Run_Start_File_Action(const Start_File_Action& action, const Start_File_Routines& routines);

// ---- the other start-up texts ----

// The main window's title: the trimmed program name, a blank, the trimmed
// version text and "-2012" ("Tracewell-2006 Version: 0.50-2012").
std::string Main_Window_Title(std::string_view program_name, std::string_view version_text);

// The relative widths of the main window's five status-bar parts
// (ten-thousandths of the window; -1 the rest).
inline const std::vector<int> Main_Status_Bar_Widths{4500, 1500, 1500, 1500, -1};

// The information box after the settings file was looked for: none when it
// was read; the warning when it does not exist; the error with the reader's
// message when reading it failed. Title "Loading preferences file".
struct Settings_Box {
    bool shown = false;
    std::string title, text;
};
Settings_Box Settings_File_Box(bool file_exists, bool read_failed, std::string_view reader_message);

}  // namespace kestrel::tracewell
