// SPDX-License-Identifier: GPL-3.0-or-later
// The console refinement program kesref: its main routine (the job code from
// the command line or the keyboard, the log, the repeat loop) and its
// sequential mode (one control file refined against a numbered series of
// data files). The job runner and the console are injectable so that both
// run without the least-squares cycle. Depends on the engine and its
// console services.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "kestrel/engine/services/version.hpp"

namespace kestrel::engine {
struct Engine_Job;
}

namespace kestrel::console {

// The version and release date the banners print in parentheses.
using engine::Program_Version;

// The unit of the console log and of the sequential log.
inline constexpr int Log_Unit = 34;

// Runs one job with the given mode (the console always passes 0).
using Job_Runner = std::function<void(engine::Engine_Job& job, int mode)>;

struct Console_Context {
    // Empty: the engine's job controller Run_Pcr_Job.
    Job_Runner run_job;
    // Receives the text written to the console (lines carry their "\n";
    // questions end without one). Empty: standard output.
    std::function<void(std::string_view text)> console_write;
};

// Joins the command-line arguments into the program's command line: each
// argument cut to 512 characters and without its trailing blanks, quoted when
// it still holds a blank, appended after one blank; the line left-adjusted
// and cut to 256 characters.
std::string Join_Command_Line(std::span<const std::string> args);

// The main routine: args are the command-line arguments without the program
// name. Returns the exit status: 0 after the normal end (" => END"),
// Fatal_Stop_Status when a sequential series did not begin or ended
// abnormally. Fatal engine stops end the program inside (through
// End_Engine_Program) with a non-zero status.
int Console_Main(std::span<const std::string> args, Console_Context ctx = {});

// How a sequential series ended: normally; abnormally once its log was
// made (no data-file name form found, or a job of it whose cycles ended on
// divergence or a singular matrix, the series having run to its last file);
// or before it began (an error in the
// command line or an answer, a log that cannot be made), which the program
// ends without its end line.
inline constexpr int Sequential_Normal_End = 0, Sequential_Abnormal_End = 1, Sequential_Not_Started = 2;

// The sequential mode: line is the command line after "seq"/"cyc" (the code,
// the data code with an optional extension, the first and last numbers,
// option letters, a start count, "-temp" and a file name), or blank to ask
// the questions. A name between double quotes keeps its blanks.
int Sequential_Run(std::string_view line, Console_Context& ctx);

}  // namespace kestrel::console
