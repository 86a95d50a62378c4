// SPDX-License-Identifier: GPL-3.0-or-later
// The section readers of the structure input file and the reader driver.
// Each reader sets ok true on entry and false on failure, with the reader's
// error flag and message set (input_syntax.hpp). Depends on stack_input.hpp.
#pragma once

#include <string_view>

#include "stack_input.hpp"

namespace kestrel::stackfit {

// ---- INSTRUMENTAL and STRUCTURAL ---------------------------------------------
void Read_Instrumental(bool& ok);
void Read_Structural(bool& ok);

// ---- LAYER, STACKING and TRANSITIONS ------------------------------------------
void Read_Layers(bool& ok);
void Read_Stacking(bool& ok);
void Read_Transitions(bool& ok);

// ---- EXPERIMENTAL and the background patterns -------------------------------
void Read_Experimental(bool& ok);
// Reads the background patterns' files (one column of bgr_pattern_data per
// pattern, sized to the observed points) and their hkl files. ok false with
// a message naming the file when one is missing or too short.
void Read_Background_Patterns(bool& ok);

// ---- CALCULATION, code numbering and the driver -----------------------------------
void Read_Calculation(bool& ok);
int Decode_Refinement_Codes(int& highest);
void Number_Refinement_Codes(int& count);
// Gives the record's arrays their start contents and clears its five
// stacking and width flags; other scalars keep their values.
void Init_Stack_Input();
void Read_Input_File(std::string_view name, bool& ok);
void Load_Input_Lines(std::string_view name, bool& ok);
void Check_Sections();
void Read_Title(bool& ok);
// value is left as it was on failure (the text module's error is set).
void Read_Fraction(std::string_view text, float& value);

}  // namespace kestrel::stackfit
