// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the pattern readers: failures with their file line, lines
// of a unit in fixed buffers, keyword columns and list-directed numbers.
// Private to lib/instrument.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

#include <string>
#include <string_view>

namespace kestrel::instrument::detail {

// Sets the module error with the message, the 1-based file line and the name
// (without directory) of the file connected to unit.
void fail(int unit, int line, std::string_view message);

// The same for a failure that concerns the named file as a whole (missing,
// not openable, not closable): line 0.
void fail_file(std::string_view path, std::string_view message);

// Reads the next record of unit into buffer (cut or blank-padded to its
// size), counting it on line. Returns 0, Iostat_End or > 0.
int next_line(int unit, std::string& buffer, int& line);

// The text of buffer from the 0-based column start to its end (empty past it).
std::string_view columns_from(std::string_view buffer, std::size_t start);

// One real read list-directed from text.
bool list_real(std::string_view text, float& value);

// ymin and ymax over the first npts points, the huge pair when none.
void set_y_range(Diffraction_Pattern& pattern);

// The numbers of a data line that the line reader's template "ffff" takes
// as blank-separated plain numbers ([+-] digits [. digits] [e|E [+-] digits],
// or a point first), read as its F fields read them; fields the line lacks
// are 0 and words after the fourth number are not looked at. False, with
// values unspecified, for any other line, which the line reader must then
// decode itself.
bool plain_reals(std::string_view line, float (&values)[4]);

// After a reader reported success: refuses (with the module error, file
// named, line 0) a pattern whose points or range ends are not finite (a
// number beyond single precision, or a variance that overflowed), or whose
// range ends are out of order (xmin above xmax) while its points do not run
// downwards as read. True when the pattern stands.
bool check_read_pattern(int unit, const Diffraction_Pattern& pattern);

// The last directory separator ("\" or "/") of path, npos when none.
std::size_t last_separator(std::string_view path);

// Opens the existing file name for reading on a free unit and returns the
// unit; -1, with the error set (a missing file, or open_failure), otherwise.
int open_pattern_file(const std::string& name, std::string_view open_failure);

// Records name in the pattern's file name and directory (".\" when none).
void set_file_location(Diffraction_Pattern& pattern, std::string_view name);

}  // namespace kestrel::instrument::detail
