// SPDX-License-Identifier: GPL-3.0-or-later
// The syntax every section of the structure input file shares: the lines of
// a section, skipped lines, an instruction's keyword and arguments, numbers
// in free format, the refinement-code line after an instruction, and the
// reader's error. Depends on stack_input.hpp and lib/core.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "stack_input.hpp"

namespace kestrel::stackfit {

// Section keywords in their fixed order; section_line holds their lines.
enum Section_Index { Sec_Title, Sec_Instrumental, Sec_Structural, Sec_Layer, Sec_Stacking, Sec_Transitions,
                     Sec_Calculation, Sec_Experimental };
inline constexpr const char* Section_Keywords[8] = {"TITLE",       "INSTRUMENTAL", "STRUCTURAL",
                                                     "LAYER",       "STACKING",     "TRANSITIONS",
                                                     "CALCULATION", "EXPERIMENTAL"};

// The 1-based lines first..last of a section (empty when last < first):
// strictly between its keyword line and the next section's; the LAYER
// section starts at its own keyword line; CALCULATION runs to the end of the
// file without an EXPERIMENTAL line, EXPERIMENTAL always does. A section
// whose keyword or whose successor's keyword was not found has no lines
// (the successor's line number is 0).
struct Section_Range { int first = 1, last = 0; };
Section_Range Section_Lines(Section_Index section);

// A stored line (1-based).
const std::string& Input_Line(int line);

// Blank, or its first non-blank character is "!" or "{".
bool Is_Skipped_Line(std::string_view line);

// The line left-adjusted and upper-cased: keyword = the text up to the first
// blank (held to 25 characters), arguments = the rest after that blank,
// left-adjusted; raw_arguments the same part of the line as written.
struct Instruction {
    std::string keyword;
    std::string arguments;
    std::string raw_arguments;
    int line = 0;
};
Instruction Split_Instruction(int line);

// Reads count reals in free format from text (blanks or commas, further text
// ignored; lib/core's list-directed reader). False when fewer can be read or
// one is not a finite number.
bool Read_Reals(std::string_view text, std::span<float> values);
bool Read_Doubles(std::string_view text, std::span<double> values);
bool Read_Integers(std::string_view text, std::span<int> values);

// Says on the screen that the instruction's line holds more numbers than
// the count it takes, and that the rest is passed over.
void Note_Extra_Values(const Instruction& ins, std::size_t count);

// Says on the screen that the keyword of the instruction's line is not one
// of its section's, and that the line is passed over.
void Note_Unknown_Keyword(const Instruction& ins);

// The refinement-code line after the instruction at line: the next stored
// line whatever it holds, read in free format into codes. False when there
// is no such line or it holds fewer than codes.size() numbers.
bool Read_Code_Line(int instruction_line, std::span<float> codes);

// Sets the reader's error flag and its message (cut at 120 characters).
void Set_Read_Error(std::string_view message);

// The same for a message that names a file: kept whole, however long the
// file's path (a name cut at 120 characters would no longer say what is
// wrong); ok false. Returns false, for "return File_Read_Error(ok, ...)".
bool File_Read_Error(bool& ok, std::string message);

// A failure told on the console only was found on line (0: the line of the
// instruction being read).
void Note_Failed_Line(int line = 0);

}  // namespace kestrel::stackfit
