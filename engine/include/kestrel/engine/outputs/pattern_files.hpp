// SPDX-License-Identifier: GPL-3.0-or-later
// What the reflection pass hands the reflection files: the row of one
// reflection in each file open for the pattern (".fou", ".hkl", the phase
// reflection file, ".sav" and the time-of-flight resolution table), and the
// state of the resolution table's bank. Patterns and phases are numbered
// from 1. Depends on the reflection pass's record.
#pragma once

namespace kestrel::engine {

struct Engine_Job;
struct Final_Reflection;

// The rows of reflection r of phase k in pattern n (wavelength 1 only).
void Write_Reflection_File_Rows(Engine_Job& job, int n, int k, const Final_Reflection& r);

// The bank of the resolution table being written: its unit (0 when none),
// its pattern, the rows written and the d of the last row.
struct Tof_Irf_Bank {
    int Unit = 0, Pattern = 0, Rows = 0;
    float Last_D = 0.0f;
    bool operator==(const Tof_Irf_Bank&) const = default;
};

}  // namespace kestrel::engine
