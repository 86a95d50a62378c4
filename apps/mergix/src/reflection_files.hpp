// SPDX-License-Identifier: GPL-3.0-or-later
// The ten reflection-file kinds of mergix (0 to 9): the fixed-column and free
// readers, the index rules (transformation, rounding, removal of
// non-integral indices, satellites), the sort key and the intensity floors,
// and the ordering of the store by key. Depends on the run record.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "mergix_run.hpp"

namespace kestrel::mergix {

// Reads the reflections of the open input file into run.store (kind
// run.settings.hkl_kind; the store is emptied first), under the integrality
// tolerance core::Math_Epsilon() that the driver has set; kind 7 copies its
// header lines into run.merged_file and sets run.sxd_format and the vector
// table, kind 3 replaces run.settings.wavelength by the file's (its
// wavelength_given flag is left as it was). Prints the removed reflections
// and " => Total number of reflections read: ". Reading ends at the end of
// the file or at the kind's end mark (lines after it are said, not read).
// A record that cannot be read under the kind's layout (a kind 1 line
// with fewer than five numbers among them), or that holds a number that is
// not finite, stops the run naming the file and the line; blank lines of
// kinds 1 and 3 and comment lines of kind 1 ("!" or "#" first) hold no
// reflection. An SXD record whose vector number lies
// outside 0..the header's count is left out with a message naming the file
// and the line, and reading goes on. The store grows as it needs.
// Stops (Mergix_Stop, after its console lines) for a kind that needs a cell
// or a wavelength without it, an SXD header with more than Max_Sxd_Vectors vectors, an unreadable count or
// vector line, a kind 3 header that is incomplete or whose format or
// wavelength cannot be read (or a wavelength below 0), a format of kind 3
// or 7 that does not parse, a
// kind 5 first line that gives no format, and fewer than 3 reflections
// (then run.last_line_read holds the last line read, trimmed). input_name
// names the file in messages ("; file <name>, line <n>").
void Read_Reflection_File(Mergix_Run& run, std::istream& input, std::string_view input_name);

// Puts the store into ascending order of key with the library's SORT (its
// tie order kept), moving every field of a reflection together (a
// permutation in memory), and prints " => Reflections ordered by ascending
// two-theta O.K.!". Stops when SORT reports its error.
void Order_By_Key(Mergix_Run& run);

// The "(i6,3f..." format that kind 5 builds from its first line: from the
// columns of its first two decimal points, or the fixed one when column 10
// holds a point. Empty when the line gives none (fewer than two points, a
// width above 99, or decimals outside 0 to 9), which stops the reading.
std::string Kind5_Format(std::string_view first_line);

}  // namespace kestrel::mergix
