// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's message, console, plot and stop services. Every engine routine
// reports through these names; their definitions come in one of two forms, one
// per program: the console form (target kestrel_engine_console, in
// frontends/console) and the windowed form (target kestrel_engine_windowed,
// in frontends/windowed, through the GUI layer). A program links exactly one.
// Depends on the engine session.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::engine {

// One line: a blank text as two blanks; a text with "=" in its first or
// second column unchanged; any other text after the form's prefix (" => " on
// the console, " =>" in the window). Trailing blanks are not written.
void Write_Message(std::string_view text);

// One line of prefix, text and value: mode 1 the integer (I8), mode 2 the
// real, mode 3 the integer, "and " and the real; any other mode the text only.
void Write_Message_Value(std::string_view text, int ival, float rval, int mode);

// A raw line for the main window (the console form writes it to the console).
void Append_Window_Text(std::string_view text);

// A stop-or-warning report; a stop flag that is not 0 ends the program with
// a failure status after the report.
void Stop_Warning_Box(std::string_view text, int stop);

// A modal error report (console: a message line); title "Error Message"
// unless one is given.
void Error_Message_Box(std::string_view text, std::string_view title = {});

// The answer to a console question, 512 characters at most (blank in the
// windowed form).
void Read_Console_Line(std::string& text);

// The live plot after a cycle (nothing on the console).
void Update_Plot(int& cycle);

// The stop-file check after a cycle: a finish request sets cycle to
// cycle_limit + 1 (the console form never reads the file).
void Check_Stop_Request(int& cycle, int cycle_limit);

// Opens a file of the job by its code; see job_files.hpp.
void Open_Job_File(int nopf, int pattern, int phase);

}  // namespace kestrel::engine
