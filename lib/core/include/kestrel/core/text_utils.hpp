// SPDX-License-Identifier: GPL-3.0-or-later
// Small text operations of the text module: case, blanks, substrings, file
// name parts, reals as texts and signed fractions, the first free unit, a
// directory test and the date-and-time line. Depends on fixed_text, format,
// maths (Is_Zero, Is_Integral_Value), units and text_state.
#pragma once

#include "kestrel/core/text_state.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::core {

// Copies of the same length with a-z turned to A-Z (A-Z to a-z); every other
// byte is unchanged.
std::string Upper_Case(std::string_view text);
std::string Lower_Case(std::string_view text);

// The chemical symbol of a label or species, 2 characters: leading blanks
// removed, a second character among "1234567890+-." blanked, the first
// upper case and the second lower case ("  fe3+" -> "Fe", "O2-" -> "O ",
// "OW1" -> "Ow"). Whether it names an element is not checked.
std::string element_symbol_of(std::string_view label);
void Upper_Case_In_Place(std::string& text);

// The non-blank characters in order, blank-padded to the input's trimmed
// length: ' a b ' gives 'ab  '.
std::string Strip_Blanks(std::string_view text);

// Whether each of the first count1 texts of list1 equals (blank-padded) one of
// the first count2 texts of list2. False when the counts differ, when the
// lists' declared text lengths (those of their first elements) differ, or when
// a count exceeds its list's size; true for counts <= 0.
bool Same_Text_Set(std::span<const std::string> list1, int count1,
                   std::span<const std::string> list2, int count2);

// A 40-character text with x right-justified in columns 1 to w, in the fixed
// form when it fits and the exponent form otherwise; "NaN" and "INF" for the
// special values. w above 40 is taken as 40; w below 1 gives a blank text.
std::string Real_To_Text(float x, int w);

// Non-overlapping occurrences of the substring's trimmed part; 0 when it is
// blank.
int Count_Substring(std::string_view text, std::string_view substring);

// The part of text before the last occurrence of the substring's trimmed part,
// in a text as long as text's trimmed length; the trimmed text when there is
// none (or the substring is blank).
std::string Text_Before_Last(std::string_view text, std::string_view substring);

// The text from the character after the start of the last occurrence of the
// substring's trimmed part (so 'a::b' with '::' gives ':b'), or the whole text
// when there is none (or the substring is blank), in result's length.
void Text_After_Last(std::string_view text, std::string_view substring, std::string& result);

// The part before the last separator ("/" or "\"), or the whole path when it
// has none, in result's length.
void Path_Directory_Part(std::string_view path, std::string& result);

// The path from its last "." (with_dot absent or true: ".pcr") or after it
// (false: "pcr"), in result's length; blank when there is no ".".
void File_Extension(std::string_view path, std::string& result,
                    std::optional<bool> with_dot = std::nullopt);

// x as a signed integer ("+3", "-2", "0"), fraction n/d ("+1/2", numerators
// and denominators up to 24) or decimal ("+0.1230"), without blanks, in the
// caller's text's length (cut when shorter). Integers from 1000 upwards and
// -1000 downwards, and NaN, give asterisks.
void Real_To_Fraction_Text(float x, std::string& text);
// The same with one-digit numerators and denominators, the integer limits at
// 100 and -100, and 3 decimals for positive decimals ("+0.100").
void Real_To_Fraction_Text_Narrow(float x, std::string& text);

// "(x,y,z)" with each component as by Real_To_Fraction_Text_Narrow without its
// "+" ("(1/2,-1/4,0)"), in the caller's text's length (cut when shorter than
// the result).
void Vector_To_Fraction_Text(std::span<const float, 3> v, std::string& text);
// The same with the rules of Real_To_Fraction_Text.
void Vector_To_Fraction_Text_Wide(std::span<const float, 3> v, std::string& text);

// The first unit number 1..499 with no file connected, or -1 when all are.
void Find_Free_Unit(int& unit);

// Whether the (trimmed) path names an existing directory, with or without a
// closing separator; false for a blank path.
bool Check_Directory_Path(std::string_view path);

// The current local date and time. On a unit: an empty record, then
// " => Date: dd/mm/yyyy  Time: hh:mm:ss.sss". Into text: "#   Date: ..."
// with the same date and time (40 characters), cut or padded to its length.
void Write_Date_Time(std::optional<int> unit = std::nullopt, std::string* text = nullptr);

}  // namespace kestrel::core
