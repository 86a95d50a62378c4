// SPDX-License-Identifier: GPL-3.0-or-later
// The text of one fix or vary group, as the atom and molecular-crystal
// readers take it: at most 30 words of 20 characters; the words that hold
// exactly one number belong to the name before them (lower bound, upper
// bound, step, boundary condition); a text of numbers alone gives the
// bounds for every atom of the selection.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::coolsearch {

inline constexpr int Code_Text_Max_Words = 30;
inline constexpr std::size_t Code_Word_Length = 20;

struct Code_Bounds {
    float low = 0.0f, high = 0.0f, step = 0.0f;
    int condition = 0;
};

struct Code_Name_Entry {
    std::string name;  // the word as written, trimmed (at most 20 characters)
    Code_Bounds bounds;
};

struct Code_Text {
    enum class Kind { empty, numbers, names };
    Kind kind = Kind::empty;
    Code_Bounds bounds;                  // numbers: the text's 1 to 4 numbers
    std::vector<Code_Name_Entry> names;  // names: in the order they stand
};

// Reads a group's text. Numbers before the first name are never read; of
// the numbers after a name the first sets both bounds, the second the upper
// bound, the third the step, the fourth the condition (its integer part),
// later ones are ignored. A text of numbers alone: 1 value gives both
// bounds, 2 the bounds, 3 the bounds and step, 4 also the condition; any
// other count fails with "Only numbers in " and the trimmed text. A text of
// more than 30 words, or with unbalanced quotes, is refused rather than cut.
// So is a text with a value that is not a finite number (a word nan or inf,
// or a number beyond single precision), or with a low bound above its high
// bound. False after a failure, with the module's error set.
bool Read_Code_Text(std::string_view text, Code_Text& out);

// Splits a code text into its words (Split_Words_Quoted; a quoted word is
// kept whole), each blank-padded or cut to 20 characters; words.size() is
// their number. A text of more than 30 words, or with unbalanced quotes, is
// refused rather than cut: false, with the module's error set and the
// trimmed text in the message. A blank text gives no word.
bool Split_Code_Words(std::string_view text, std::vector<std::string>& words);

// Whether the word holds exactly one number (GETNUM), and its value.
bool Single_Code_Number(std::string_view word, float& value, int* integer_part = nullptr);

// The text without trailing blanks, upper-cased.
std::string Upper_Trimmed(std::string_view s);

}  // namespace kestrel::coolsearch
