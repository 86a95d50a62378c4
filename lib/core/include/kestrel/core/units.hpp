// SPDX-License-Identifier: GPL-3.0-or-later
// The unit table: files addressed by unit numbers 1..499, as every reader and
// writer of the suite addresses them. Units 0, 5 and 6 are preconnected to
// standard error, input and output. Records are text lines. A file opened to
// replace another is written beside it and renamed over it when closed, so a
// failure leaves the old file intact. Depends on fixed_text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::core {

inline constexpr int Max_Unit_Number = 499;
inline constexpr int Stderr_Unit = 0;
inline constexpr int Stdin_Unit = 5;
inline constexpr int Stdout_Unit = 6;

// I/O status values: 0 success, Iostat_End at end of file, > 0 an error.
inline constexpr int Iostat_End = -1;
inline constexpr int Iostat_Bad_Unit = 1;        // unit number outside 0..499
inline constexpr int Iostat_Not_Found = 2;       // status Old: no such file
inline constexpr int Iostat_Exists = 3;          // status New: the file exists
inline constexpr int Iostat_Open_Failed = 4;     // the system refused the open
inline constexpr int Iostat_Not_Connected = 5;   // no file on the unit
inline constexpr int Iostat_Wrong_Direction = 6; // read on a write-only unit or the reverse
inline constexpr int Iostat_Io_Error = 7;        // the system failed a read, write or seek
inline constexpr int Iostat_Commit_Failed = 8;   // a replacement could not be renamed into place

enum class Open_Status { Old, New, Replace, Unknown, Scratch };
enum class Open_Action { Read, Write, Read_Write, Append };

// Opens a file on a unit. Returns the I/O status; on failure message (when
// given) names the file and the cause.
int unit_open(int unit, std::string_view file, Open_Status status = Open_Status::Unknown,
              Open_Action action = Open_Action::Read_Write, std::string* message = nullptr);

// Opens a unit to write a file that appears under its name only when the unit
// is closed: the records go to a temporary beside it whether the file exists
// or not (a new file too), and the close renames the temporary over it (with
// keep false it removes the temporary). A device or pipe is written in place.
int unit_open_staged(int unit, std::string_view file, std::string* message = nullptr);

// Writes a whole file of records through a staged unit (a free one of the
// table): the file holds the records when true is returned; otherwise
// message says why (naming the file) and an earlier file is left as it was.
bool Write_Records_Staged(std::string_view file, const std::vector<std::string>& records, std::string& message);

// The temporary a unit writes to until it is closed; empty when none.
std::string unit_temp_name(int unit);

// Closes a unit (a unit not connected is no error). With keep false the file
// is deleted; an output written to replace a file is committed by the close.
int unit_close(int unit, bool keep = true);

// Closes a unit without putting its replacement in place: for a unit that
// writes to a temporary, temp and target get the temporary (complete, still
// listed as live) and the path it is to be renamed onto, for
// Put_Outputs_In_Place; otherwise both are empty and the unit is closed as
// unit_close does. A write or close error removes the temporary and returns
// its status.
int unit_close_unrenamed(int unit, std::string& temp, std::string& target);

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

// Moves a unit that is reading back by one record, so that the next read
// returns the record read last again (up to eight records back, after reads
// only; a record met at the end of the file counts).
int unit_backspace(int unit);

// Flushes a unit's output.
int unit_flush(int unit);

// Closes every unit the program opened, committing replaced files.
void close_all_units();

// The message of the last failed unit operation (empty after a success of
// unit_open); it names the file and the cause.
const std::string& unit_last_error();

// File-system tests. Trailing blanks of the name are ignored, as for every
// file name given to the unit table. file_exists is false for a directory.
bool file_exists(std::string_view path);
bool directory_exists(std::string_view path);

}  // namespace kestrel::core
