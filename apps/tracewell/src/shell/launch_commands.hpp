// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the suite's programs and the outside tools from the main window:
// every launch is an argument vector through the gui layer's IOsCommand
// (never a shell), one argument per file name whatever it holds; settings
// that hold several words (the console prefix, the tool commands) are split
// by Command_Words. The suite's programs are found as kestool finds them:
// beside tracewell, then along PATH, then in the suite directory (KESTREL).
// Depends on files/startup, gui (os, sys), lib/formats (messages).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tracewell {

class Command_Handlers;

// The word that starts a program of the suite named by a program-name
// setting: its full path when found beside tracewell, on PATH or in the
// suite directory; else the trimmed name itself, so that the start fails
// with a box naming it (never "/name" when KESTREL is unset).
std::string Suite_Program_Word(std::string_view program_setting);

// The argument vector of a program of the suite and its arguments; with
// console, the console prefix's words come first. Empty arguments are left
// out; an empty program setting gives an empty vector.
std::vector<std::string> Suite_Program_Argv(std::string_view program_setting,
                                            const std::vector<std::string>& args, bool console = false);

// The argument vector of an outside tool whose setting holds a command of
// one or more words (the text editor, browser, PDF viewer, explorer,
// console), followed by the arguments.
std::vector<std::string> Tool_Argv(std::string_view tool_setting, const std::vector<std::string>& args);

// Starts argv (flags of IOsCommand). A program that cannot be started gets
// an error box naming it (the text of Os_Error) and nothing else changes:
// false. With Os_Wait, status receives the program's exit status.
bool Start_Program(const std::vector<std::string>& argv, int flags, int* status = nullptr);

// The documentation path of a file: the suite directory's "docs" directory.
std::string Documentation_Path(std::string_view file);

// The companion of the current control file: its name up to its last '.'
// followed by the suffix, when the control file is not blank, has a '.' and
// the companion exists; else empty.
std::string Companion_File(std::string_view suffix);

// The argument vector of a command of the Ext. Applications or Help menu, or
// of the tool bar's "Edit a PCR file", with the file the command's selector
// returned (ignored by the rows without a selector). Empty for ids that are
// not launch rows.
std::vector<std::string> Launch_Row_Argv(int id, std::string_view chosen_file = {});

// The file selector of a launch row (filter, title); empty filter when the
// row has none.
struct Launch_Selector {
    std::string_view filter, title;
};
Launch_Selector Launch_Row_Selector(int id);

// The launch ids that Launch_Row_Argv serves, in menu order.
const std::vector<int>& Launch_Row_Ids();

// The addresses of the suite's web home and download pages.
inline constexpr std::string_view Web_Home_Page = "https://kestrel.invalid";
inline constexpr std::string_view Web_Download_Page = "https://kestrel.invalid/download";

// The program a "Save peaks" command offers to start on the peak file it
// wrote, by the command's format word ("BisectixFormat", "ItoFormat",
// "TreorFormat", "propseekFormat"): the question and title of its Yes/No
// box, the argument vector (ITO always on "ito_inp.dat") and the launch
// flags (the indexers are waited for, Propseek runs in the console beside
// the plotter). Empty argv for any other word.
struct Peak_Program {
    std::string_view question, title;
    std::vector<std::string> argv;
    int flags = 0;
};
Peak_Program Peak_Program_For(std::string_view format_word, std::string_view peak_file);

// After a peak file was saved: asks the question and on Yes starts the
// program (for ITO after copying the file to "ito_inp.dat" in the current
// directory); a failed copy or start is shown. Nothing for another word.
void Run_Peak_Program(std::string_view format_word, std::string_view peak_file);

// Wires the launch rows, the Save-and-run starters' partner commands and the
// profile-file runs ("Run Kestrel", "Run Radialsum", the sequential run).
// Opens a text file (blank: an empty text) for editing: with the
// internal-editor preference in the plotter's own editor window ("Tracewell
// text editor", 600 x 400; an open one takes the new file), otherwise in the
// outside text editor of the settings, not waited for.
void Edit_Text_File(std::string_view file);

// The About dialog 103 (modal): the program's icon (image 2001) in the
// picture 1288, the program name in 1230, the version and date texts in
// 1231, the credits; the main window's "About" and the 3-D model's
// "About..." both show it.
void Show_About_Dialog();
// The program's icon drawn on a new bitmap of Program_Icon_Size pixels
// square; the caller destroys it.
inline constexpr int Program_Icon_Size = 32;
int Draw_Program_Icon();
void Wire_Launch_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
