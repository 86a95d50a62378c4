// SPDX-License-Identifier: GPL-3.0-or-later
// Words and positions in texts, replacement of substrings, record widths of
// numeric formats, whole-file reading into line lists and keyword search over
// them. Depends on fixed_text, views, format, units, text_state, text_utils
// and text_numbers.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/views.hpp"

namespace kestrel::core {

// The 0-based positions of separator in text outside double-quoted sections.
// At most positions.size() are stored; one more sets the text error
// "Dimension of the positions array exceeded in Separator_Positions_Quoted"
// with count at capacity. The error pair is not cleared on entry.
void Separator_Positions_Quoted(std::string_view text, char separator, VecView<int> positions,
                                int& count);

// The 0-based start positions of the trimmed substring in text, overlapping
// ones included. At most positions.size() are stored; one more sets the text
// error "Dimension of the positions array exceeded in Substring_Positions"
// with count at capacity. The error pair is not cleared on entry.
void Substring_Positions(std::string_view text, std::string_view substring, VecView<int> positions,
                         int& count);

// The blank-separated words of text; a word in double quotes is kept whole.
// Each element keeps its declared length (its size). Clears the text error;
// sets "Non balanced quotes!" or "Dimension of DIRE exceeded".
void Split_Words_Quoted(std::string_view text, std::span<std::string> words, int& count);

void Lower_Case_In_Place(std::string& text);

// The fields of a data line, separated by blanks, tabs or commas.
int count_data_fields(std::string_view line) noexcept;

// Replaces every occurrence of search (at its declared length) in text, which
// keeps its declared length. warning (of its caller's length) is blanked, or
// receives a warning when a piece is cut or the replacements do not settle.
// A blank search text leaves text unchanged.
void Replace_Substring(std::string& text, std::string_view search, std::string_view replacement,
                       std::string& warning);

// A whole text file held in memory: Line_Count lines of file_line_length
// characters each (cut or blank-padded), in file order, 0-based. Filled by
// Count_File_Lines, then Lines sized to the count with texts of that length,
// then Read_File_Lines; searched with the keyword operations below (Lines
// converts to their span of lines). Lines holds exactly Line_Count entries.
inline constexpr std::size_t file_line_length = 256;
struct File_Line_List {
    int Line_Count = 0;
    std::vector<std::string> Lines;
};

// The number of records of a file (0 when it is missing); counting stops at a
// record that begins with stop (compared in upper case) when it is given.
void Count_File_Lines(std::string_view file_name, int& count,
                      std::optional<std::string_view> stop = std::nullopt);

// Reads the first count records of a file into lines (each cut or padded to
// its declared length). Lines past the end of the file are blank. Clears the
// text error; a missing file sets "The file<name> does not exist ", a count
// above lines.size() reads what fits and sets "Dimension of the line list
// exceeded in Read_File_Lines".
void Read_File_Lines(std::string_view file_name, int count, std::span<std::string> lines);

// The width in characters of a record written with a numeric format such as
// "(3F10.4,2X,I5)" (37). Does not clear the text error.
void NumCol_from_NumFmt(std::string_view format, int& columns);

// Keyword search over lines[first..last] (0-based indices, last included and
// cut to the list). Left-adjusted lines that are blank or begin with '!' or
// with comment are skipped; the key (lower-cased, trailing blanks part of it)
// is found anywhere in the lower-cased line. On a hit first becomes the 0-based
// index of the line (see each routine for when); with no hit first is kept.

// The text after the keyword's word, in the line's own case (blank if none).
void Find_Key_Text(std::span<const std::string> lines, int& first, int last, std::string_view key,
                   std::string& text, std::optional<char> comment = std::nullopt);

// As Find_Key_Text; when values, integer_parts and count are all given, the
// numbers of the text are read by GETNUM as well. Returns false when they do
// not read (the text error says why); a key not found is no failure.
[[nodiscard]] bool Find_Key_Value_List(std::span<const std::string> lines, int& first, int last,
                         std::string_view key, std::string& text,
                         std::optional<VecView<float>> values = std::nullopt,
                         std::optional<VecView<int>> integer_parts = std::nullopt,
                         int* count = nullptr, std::optional<char> comment = std::nullopt);

// The numbers after the keyword (GETNUM); text, when given, receives the
// keyword's text in lower case. first moves only when GETNUM reported no error.
// Returns false when the numbers do not read; a key not found is no failure.
[[nodiscard]] bool Find_Key_Values(std::span<const std::string> lines, int& first, int last,
                     std::string_view key, VecView<float> values, VecView<int> integer_parts,
                     int& count, std::optional<char> comment = std::nullopt,
                     std::string* text = nullptr);

// The values with uncertainties after the keyword (Read_Values_With_Sigma).
// first moves only when no error was set. Returns false when the values do
// not read; a key not found is no failure.
[[nodiscard]] bool Find_Key_Values_Std(std::span<const std::string> lines, int& first, int last,
                         std::string_view key, VecView<float> values, VecView<float> sigmas,
                         int& count, std::optional<char> comment = std::nullopt);

}  // namespace kestrel::core
