// SPDX-License-Identifier: GPL-3.0-or-later
// The solution files of a global search: every stored solution written as
// the phase blocks of a control file (code.so1 ... code.so10), so that a
// solution can be pasted into a control file and refined by least squares.
#pragma once

namespace kestrel::engine {

struct Engine_Job;

// One file per stored solution of the last search, for every phase of the
// job, from the solution lists of the job's arrays (pattern 1-based).
void Write_Pcr_Phase_Block(Engine_Job& job, int pattern);

}  // namespace kestrel::engine
