// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend, for tests and batch runs: user actions and answers
// come from a script, one per line, and every call of the layer is written to
// a record of JSON lines. No real time passes. Depends on gui core.
//
// Script lines (blank lines and lines beginning '#' are skipped):
//   box N              answer the next yes/no box with button N (1 Yes, 2 No)
//   file PATH|cancel   answer the next file selector (PATH: rest of the line)
//   dir PATH|cancel    answer the next directory selector
//   menu ID [WIN]      menu command ID (window WIN, default the root)
//   button ID [WIN]    push button ID
//   field ID [WIN]     field change
//   close WIN          close request of a window
//   expose WIN | resize WIN
//   press WIN B X Y | release WIN B X Y | move WIN X Y   pointer actions
// A box with a single OK button closes by itself and takes no line. A wait
// that the script cannot satisfy (it has ended, or its next line answers
// something else) ends the program with status 1
// and a message naming the pending wait.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gui {

// Starts the layer with the headless backend: script is the script's text,
// log_path the record file (empty: none). With keep_record the record lines
// are also kept in memory for Headless_Record.
void Gui_Start_Headless(std::string_view script, std::string_view log_path = {}, bool keep_record = true);

// The record lines kept since the headless start.
const std::vector<std::string>& Headless_Record();

// Writes a text as a JSON string (quotes included): '"', '\' and control
// characters escaped, bytes above 127 as \u00XX so that any byte string gives
// valid JSON.
std::string Json_String(std::string_view text);

}  // namespace kestrel::gui
