// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's import of one pattern file through the library's importer,
// with what the plotter adds to it: a headerless .xy/.xye file keeps its
// first point (the library's free layout takes the first line as the
// title), and a number that does not fit single precision is named with its
// file and line. Depends on files/ and lib/instrument.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/instrument/pattern_record.hpp"

namespace kestrel::tracewell {

// Whether the first of a file's lines is a data point rather than a title:
// it reads as numbers only, as many as the data lines after it (comment and
// blank lines passed over), and its x continues their order and step (with
// one data line after it, their order). lines: the file's first lines.
bool First_Line_Is_Point(const std::vector<std::string>& lines);

// Instrument::Import_Pattern_File(path, pattern, format), then, for the
// free layout ("XYSIGMA") of a file that is not a pair-distribution ".gr"
// one, the first line put back as the first point when it is one (the
// title then blank). The outcome is the pattern module's error state.
void Import_Profile_File(const std::string& path, instrument::Diffraction_Pattern& pattern, std::string_view format);

// The pattern module's error message after a failed import of path, with
// the value, the file and the line named when the failing line holds a
// number beyond single precision.
std::string Import_Error_Text(const std::string& path);

}  // namespace kestrel::tracewell
