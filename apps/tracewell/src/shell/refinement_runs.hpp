// SPDX-License-Identifier: GPL-3.0-or-later
// Running the refinement program from the plotter: the single run on a
// chosen control file, whose profile file is loaded as the window's profile,
// and the argument text and script of a sequential run over numbered data
// files. A run counts only when the program ended with status 0 and wrote
// its profile file after the launch; until that file has been read the
// window keeps the profiles it holds. Depends on shell/launch_commands,
// files/prf_reader, files/store, plot (modes, redraw), gui, lib/formats.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tracewell {

class Command_Handlers;

// The state of a profile file before a launch, to tell afterwards whether
// the run wrote it.
struct File_Stamp {
    bool exists = false;
    long long time = 0;  // modification time, nanoseconds of the file clock
    long long size = 0;
};
File_Stamp Stamp_Of(const std::string& name);
// True when name exists now and was created or changed since before.
bool Written_Since(const std::string& name, const File_Stamp& before);

// What a control file asks of the run: true when it needs no data file (a
// multi-pattern file, "NPATT" in its first four lines, or a job type of
// size 2 or 3 on the line after a "!Job" among its first six lines).
bool Control_File_Needs_No_Data(const std::string& control_file);

// The argument vector of a single run: the refinement program (found as
// kestool finds it), code and data (left out when blank); a console build
// (a name not beginning with 'w' or 'W') comes after the console prefix's
// words and ends with "lprompt".
std::vector<std::string> Refinement_Argv(std::string_view code, std::string_view data);

// Reads a profile file written by a program run into the window after the
// run: the store keeps its profiles until the file has been read; then it
// holds that profile alone, shown in single mode (the profile-file tail).
// False, with the reason in a box and the store as it was, on failure.
bool Load_Run_Profile(const std::string& prf_file, bool pair_distribution);

// "Run Kestrel": 0 when the run's profile file was loaded, -1 otherwise
// (cancelled selector, run refused or failed, file not readable), each
// failure shown once.
int Run_Refinement_Program();

// The fields of the sequential-run dialog.
struct Sequence_Request {
    std::string control_code;  // 1326
    std::string data_code;     // 1407
    int first = 1, last = 2;   // 1401, 1402
    bool save_prf = false, save_hkl = false, save_mic = false, save_dis = false, calc_files = false;
    std::string temperature_file;  // 1674
};

// "seq", code, data code, the numbers I6, the five Y/N letters and
// " -temp FILE" when a temperature file is given.
std::string Sequence_Argument_Text(const Sequence_Request& r);
// The same as an argument vector (after the program): one word per field,
// a code with blanks kept whole.
std::vector<std::string> Sequence_Argv(const Sequence_Request& r);

// The script name of a control file chosen by "Select PCR file": its name
// without extension + "_KRseq.bat" on Windows, "_KRseq.sh" elsewhere.
std::string Sequence_Script_Name(std::string_view control_file, std::string_view op_system);

// The temperature file's name as the dialog shows it: on Windows the name
// after its last backslash; elsewhere the chosen name whole, directory
// included.
std::string Temperature_File_Base(std::string_view chosen);

// Writes the script (one line, "kesref " and the argument text) as a
// replacement of the old file. A blank script name (no control file chosen)
// is refused: false and message.
bool Write_Sequence_Script(std::string_view script_name, const Sequence_Request& r, std::string& message);

// Dialog 151 ("Sequential mode of Kestrel:"), shown semi-modeless: on OK
// the request and its argument text (and, when asked, the script written),
// status 0 and a blank message; on Cancel status -1 and "Cancelled". A
// script asked for before a control file was chosen with "Select PCR file"
// is refused with a box and the dialog stays open.
struct Sequence_Result {
    int status = -1;
    std::string message;
    std::string text;
    Sequence_Request request;
};
Sequence_Result Run_Temperature_Sequence();

// "Run Kestrel sequential refinement": the dialog, then the refinement
// program on its arguments, waited for; a failed start or a non-zero exit
// status is shown.
void Run_Sequential_Refinement();

void Register_Sequence_Dialog();

void Wire_Refinement_Commands(Command_Handlers& c);

}  // namespace kestrel::tracewell
