// SPDX-License-Identifier: GPL-3.0-or-later
// The files a job writes at its end, held until the job completes, and the
// earlier copies of the files it writes during its run for a viewer to
// follow, kept aside until then. A job that completes puts its held files in
// place and drops the copies; a job that stops drops its held files and puts
// the copies back, so that the folder is as it was before the job. Depends
// on lib/core only.
#pragma once

#include <string>
#include <vector>

namespace kestrel::engine {

// From this call to the end of the job (Put_Job_Outputs_In_Place or
// Drop_Job_Outputs), the earlier copies are kept aside (a writer's own
// test, outside a job, keeps nothing).
void Track_Job_Outputs();
// From this call to the end of the job, the files written through
// Held_Output_Name are held (and copies kept aside).
void Hold_Job_Outputs();
bool Job_Outputs_Held() noexcept;

// The name a writer writes the output name to: while the outputs are held,
// a hidden name beside it (".kestrel-held-" and the file's own name), which
// the job's end renames over name or removes; otherwise, for a name too long
// for a hidden companion, or for a name that is no regular file (a device,
// a pipe), name itself.
std::string Held_Output_Name(const std::string& name);
// The file the user knows for a name a writer was given (the held name's
// own file); any other name unchanged. For messages.
std::string Output_Name_Of(const std::string& written);
// The file that holds the job's latest copy of name: its held file when one
// is written, else name (a writer that extends a file reads it there).
std::string Latest_Output_Of(const std::string& name);

// Before the job first writes name during its run (a scene the viewer
// follows cycle by cycle): its earlier copy, when there is one, is kept
// aside under a hidden name beside it; with no earlier file, the job's end
// on a stop removes the one written. A writer that writes the file in place
// (truncating it) is given in_place, and the copy is then taken off the
// name. Only the first call for a name in a job keeps anything, and only
// while the job's outputs are tracked.
void Keep_Aside_For_The_Run(const std::string& name, bool in_place);
// The same for a file the job extends in place (the parameter file): its
// earlier copy is a byte copy, which the records appended do not reach.
void Keep_Copy_Aside_For_The_Run(const std::string& name);

// The end of a job that completed: the held files take their names (in the
// order they were first held, the stop signals held meanwhile) and the
// copies kept aside are dropped. Returns one message per file that could
// not be put in place, naming it and the reason.
std::vector<std::string> Put_Job_Outputs_In_Place();
// The end of a job that stopped: the held files are removed and the copies
// put back under their names.
void Drop_Job_Outputs() noexcept;
// The same from a signal handler: only unlink and rename of names held in
// fixed tables (async-signal-safe).
void Drop_Job_Outputs_At_Once() noexcept;

}  // namespace kestrel::engine
