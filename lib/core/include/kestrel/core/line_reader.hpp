// SPDX-License-Identifier: GPL-3.0-or-later
// The free-format line reader: FindFMT checks a data line against a template of
// field letters and returns the column format that reads it, with its status,
// line counter and message lines, plus its single-step operations. Depends on
// fixed_text, format (message numbers) and units (records).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::core {

// The reader's state, one for the program. Callers read every field; the
// control-file reader also writes them (status 100 with its own messages).
struct Line_Reader_State {
    static constexpr int max_messages = 5;
    static constexpr std::size_t message_length = 132;

    // Outcome of the last FindFMT call: 0 success, -1 end of file, -100 - e a
    // read error e, 1..12 a decode failure (see FindFMT_Messages).
    int Status = 0;
    // Lines consumed so far, comment and blank lines included.
    int Line_Counter = 0;
    // Message lines in use, 0..5; message line k is Message_Lines[k - 1].
    int Message_Count = 0;
    // Each stored as built and cut at 132 characters; a blank line is empty.
    std::array<std::string, 5> Message_Lines;

    // Template letter and line character examined last by the step
    // operations; kept for the module only.
    char last_template_letter = ' ';
    char last_line_character = ' ';
};

Line_Reader_State& line_reader_state() noexcept;

// Status texts (declared width 48, stored without trailing blanks). Entry
// s + 2 belongs to status s for s = 1..12; entry 0 to every read error;
// entries 1 and 2 are never printed.
inline constexpr std::size_t FindFMT_Message_Length = 48;
inline constexpr std::array<std::string_view, 15> FindFMT_Messages = {
    "FindFMT: data line FORTRAN read error nber:",
    "FindFMT: End of file !",
    "FindFMT: no error",
    "FindFMT: empty format descriptor (0 field) !",
    "FindFMT: data string, read error !",
    "FindFMT: integer field found real !",
    "FindFMT: begged dot, sign or 'e' character !",
    "FindFMT: invalid character in an integer field !",
    "FindFMT: invalid field in format descriptor !",
    "FindFMT: invalid character in a numeric field !",
    "FindFMT: 0 character in current field !",
    "FindFMT: format string length exceeded !",
    "FindFMT: separator missing !",
    "FindFMT: incomplete E or D format !",
    "FindFMT: incomplete number !",
};

// Field codes of the template letters: I, F, and 48 + w for a word of at most
// w = 1..14 characters (letters 1..9 and A..E); 0 means no code.
inline constexpr int Integer_Field_Code = -1;
inline constexpr int Real_Field_Code = -2;
inline constexpr int Word_Field_Code_Base = 48;
inline constexpr int Max_Word_Width = 14;

// Reads the next data line from unit (or, with unit < 1, takes line as handed
// in), skipping and counting records that are blank or begin with "!" or "#",
// echoing every record read to echo_unit when it is given and > 0, and writes
// into format (the caller's length) the column format, e.g. "(i4,f8.0,tr1,a5)",
// that reads the line's fields as the template's letters (I, F, 1..9, A..E,
// either case) describe. line keeps the caller's length; tabs that stand for
// blanks before a number are blanked in it. Sets Status, advances
// Line_Counter, and on failure fills the message lines and leaves the format
// unclosed.
void FindFMT(int unit, std::string& line, std::string_view template_text, std::string& format,
             std::optional<int> echo_unit = std::nullopt);

// Line_Counter becomes lines_consumed (0 when absent); the message lines are
// emptied. Status is unchanged.
void Init_Line_Reader(std::optional<int> lines_consumed = std::nullopt);

// The message line that names a line of the input file: " => Please check
// your input file at line: " with the number in 6 columns and " !".
std::string Please_Check_Line(int line);

// Adds n to Line_Counter (saturating at the int range).
void Advance_Line_Counter(int n);

// Writes message lines 1 to 3 for the current Status: the status text, the
// line, and a caret under the 1-based column position (none for position < 1).
void FindFMT_Report(std::string_view line, int position);

// Appends one format item and a comma: field_code Integer_Field_Code with
// width W gives "iW", Real_Field_Code "fW.0", a word code 48 + K with width B
// "trB,aK" (or "aK" when B = 0). format_position is the 1-based column of the
// last character written and ends on the comma. A character that does not fit
// in format sets Status 9 and stops the writing; an unknown field code or a
// negative width sets Status 6 and writes nothing.
void Template_Format_Item(int field_code, int width, int& format_position, std::string& format);

// ---- Single steps of FindFMT ------------------------------------------------
// Positions are 1-based columns: the position handed in is the last column
// already consumed (0 before the first field, which is also the 0-based index
// where the next field starts). line_length is the number of columns that
// count; it is cut to the line's size. None of these writes message lines or
// touches Line_Counter.

// Advances position by 1 and sets code to the field code of the template
// letter there (upper case only), 0 past template_length (cut to the
// template's size) or before column 1. An invalid letter sets Status 6 and
// code 0.
void Next_Template_Code(int& code, std::string_view template_text, int& position,
                        int template_length);

// Scans the word field after position for a word code (48 + w): skips the
// separator (required when position >= 2) and blanks, counted in skipped, and
// takes up to w characters; code becomes 48 + their number and position the
// last one. Status 0, 8 (no character before a tab; position on the column
// before it) or 10 (no separator; position moved onto it). A position outside
// 0..line_length - 1 counts as at the end (Status 0, skipped 0, nothing
// moved); a code that is not a word code sets Status 6 and changes nothing.
void Scan_Word_Field(int& code, std::string_view line, int line_length, int& position,
                     int& skipped);

// Scans the number after position for code -1 (integer) or -2 (real): width
// becomes the field's columns and position its last column (line_length + 1
// when the line ended inside the field). A tab that stands first in a field
// after column 1 is blanked in line. Status 0 or the decode failure (3, 4, 5,
// 7, 10, 11, 12), with position on the failing column and width the columns
// up to it. A field without columns (position at or past the end, or a tab in
// column 1) gives Status 0 and width 0; a position below 0 counts as past the
// end. Another code sets Status 6 and changes nothing.
void Scan_Number_Field(int code, std::string& line, int line_length, int& position, int& width);

}  // namespace kestrel::core
