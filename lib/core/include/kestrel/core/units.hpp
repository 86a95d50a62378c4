// SPDX-License-Identifier: GPL-3.0-or-later
// The unit table: files addressed by unit numbers 1..499, as every reader and
// writer of the suite addresses them. Units 0, 5 and 6 are preconnected to
// standard error, input and output. Records are text lines. A file opened to
// replace another is written beside it and renamed over it when closed, so a
// failure leaves the old file intact. Depends on fixed_text and format.
#pragma once

#include <string>
#include <string_view>

namespace kestrel::core {

inline constexpr int Max_Unit_Number = 499;
inline constexpr int Stderr_Unit = 0;
inline constexpr int Stdin_Unit = 5;
inline constexpr int Stdout_Unit = 6;

// I/O status values: 0 success, Iostat_End at end of file, > 0 an error.
inline constexpr int Iostat_End = -1;

enum class Open_Status { Old, New, Replace, Unknown, Scratch };
enum class Open_Action { Read, Write, Read_Write, Append };

// Opens a file on a unit. Returns the I/O status; on failure message (when
// given) names the file and the cause.
int unit_open(int unit, std::string_view file, Open_Status status = Open_Status::Unknown,
              Open_Action action = Open_Action::Read_Write, std::string* message = nullptr);

// Closes a unit (a unit not connected is no error). With keep false the file
// is deleted; an output written to replace a file is committed by the close.
int unit_close(int unit, bool keep = true);

// Whether a unit is connected to a file (the preconnected units count).
bool unit_is_open(int unit);

// The name of the file a unit is connected to, blank when none.
std::string unit_file_name(int unit);

// Reads one record into buffer, which keeps its declared length: a longer
// record is cut, a shorter one blank-padded. Returns 0, Iostat_End or > 0.
int unit_read_record(int unit, std::string& buffer);

// Reads one whole record, without cutting or padding.
int unit_read_line(int unit, std::string& line);

// Writes one record (the text and an end of line).
int unit_write_record(int unit, std::string_view record);

// Positions a unit at its start.
int unit_rewind(int unit);

// Flushes a unit's output.
int unit_flush(int unit);

// Closes every unit the program opened, committing replaced files.
void close_all_units();

// File-system tests.
bool file_exists(std::string_view path);
bool directory_exists(std::string_view path);

}  // namespace kestrel::core
