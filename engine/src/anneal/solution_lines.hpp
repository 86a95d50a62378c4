// SPDX-License-Identifier: GPL-3.0-or-later
// What the two sources of the solution files share: the codewords of the
// model's slots as the files carry them, and the atom lines of a phase in
// the layout of its kind. The solution files hold the phase blocks of a
// control file for the user to paste and refine; their lines follow the
// layouts of the searches' own files, which are not those of the control-file
// writer (other widths, fewer columns, zero codes where no code is carried).
#pragma once

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"

namespace kestrel::engine::solution_files {

// The codeword sign(m) (10 n + |m|) of parameter number n and multiplier m
// (a fixed slot with multiplier 0 gives 0). Before the codes are turned into
// numbers the slot's code word is the codeword itself.
float Atom_Codeword(const Engine_State& st, const Atom_Entry& a, int slot);  // slot 1-based
float Population_Codeword(const Engine_State& st, const Domain_Population& p);

// The atom lines of a phase (1-based): headers and atoms by the phase's kind.
void Write_Solution_Atom_Lines(Engine_Job& job, Pcr_Writer_Context& out, int phase);

}  // namespace kestrel::engine::solution_files
