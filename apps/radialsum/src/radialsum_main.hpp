// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's main program: the job code from the command line or the
// keyboard, the listing, the job read, the pair kinds, G(r) of the first
// pattern and phase, the pairs listing, the XYDATA and the profile file,
// the CPU time and the wait for Enter. Depends on the job reader, the pair
// kinds, the calculation and the output writers of the program.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "pdf_records.hpp"

namespace kestrel::radialsum {

// The unit of the listing "_pdf.out", open from before the job is read to
// the end of the run; the job reader writes its lines there.
inline constexpr int Pdf_Listing_Unit = 11;

// Exit statuses.
inline constexpr int Radialsum_Success = 0;
inline constexpr int Radialsum_Failure = 1;

// The job code of a command-line argument: the argument without the last
// "." of its file name and what follows it (a dot in a directory part is
// no extension).
std::string Code_From_Argument(std::string_view argument);

// The output code: the code cut before the first "_new" of its file name,
// or the whole code.
std::string Output_Code_Of(std::string_view code);

// The grid of the first pattern: rmax below 1.01 becomes 20, rmin at least
// 0.1, a step below 0.005 becomes 0.01; the pattern is sized for
// nint((rmax - rmin) / step) + 1 points and x filled from rmin. False, with
// the reason and the pattern's arrays untouched, for a range that is not a
// number, is empty, holds too many points or whose arrays would not fit in
// the memory available. Each value written in the job (not 0) that is
// replaced adds a warning line to notes.
bool Set_Pattern_Grid(PDF_Pattern& pattern, std::string& message, std::vector<std::string>* notes = nullptr);

// The whole run; args are the command-line arguments after the program
// name (only the first counts). Returns the exit status: 0 after a complete
// run, 1 after any stop on error. Every ending waits for one line of
// standard input; the end of input ends the wait.
int Run_Radialsum(std::span<const std::string> args);

}  // namespace kestrel::radialsum
