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
// run.settings.hkl_kind); kind 7 copies its header lines into
// run.merged_file, kind 3 replaces the run's wavelength by the file's. Prints
// the removed reflections and " => Total number of reflections read: ".
// Stops (Mergix_Stop, after its console lines) for a kind that needs a cell
// or a wavelength without it, more than Max_Reflections reflections, an SXD
// header with more than Max_Sxd_Vectors vectors or an unreadable count, a
// vector number outside 0..count, and fewer than 3 reflections. input_name
// names the file in messages ("file, line N").
void Read_Reflection_File(Mergix_Run& run, std::istream& input, std::string_view input_name);

// Puts the store into ascending order of key with the library's SORT (its
// tie order kept), moving every field of a reflection together, and prints
// " => Reflections ordered by ascending two-theta O.K.!".
void Order_By_Key(Mergix_Run& run);

// The "(i6,3f..." format that kind 5 builds from its first line: from the
// columns of its first two decimal points, or the fixed one when column 10
// holds a point. Empty when the line gives none (fewer than two points, a
// width above 99, or decimals outside 0 to 9), which stops the reading.
std::string Kind5_Format(std::string_view first_line);

}  // namespace kestrel::mergix
