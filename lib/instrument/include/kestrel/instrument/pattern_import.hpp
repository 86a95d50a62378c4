// SPDX-License-Identifier: GPL-3.0-or-later
// Reading diffraction patterns from files: the importer that picks a layout
// reader by format name, the multi-bank entry, and the readers of the free XY
// layouts, the header-and-intensities layout and the ISIS bank layout. Readers
// take an open unit of the unit table positioned at its start and leave it
// open. Depends on pattern_record and lib/core.
#pragma once

#include "kestrel/instrument/pattern_record.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::instrument {

// Reads one pattern from the file in the layout named by format (upper-cased,
// first 12 characters; absent: the header-and-intensities layout), records the
// file's name and directory and the descriptive texts of the format. header,
// when given, receives the header lines of an "XYSIGMA" file, each followed by
// a NUL, in its declared length. With standard_deviations the variances are
// turned into standard deviations. Outcome: the pattern module's error state.
void Import_Pattern_File(std::string_view file_name, Diffraction_Pattern& pattern,
                         std::optional<std::string_view> format = std::nullopt,
                         std::string* header = nullptr, bool standard_deviations = false);

// Free columns x y [sigma [y_calc]] after any header, the XYDATA layout (first
// line "XYDATA", five header lines with INTER and TEMP), or with pdf_layout the
// pair-distribution layout (r, G(r), dr, dG(r) after a "#L r(A)" line).
void Import_Free_Layout(int unit, Diffraction_Pattern& pattern, bool pdf_layout,
                        std::string* header = nullptr);

// Comment and title lines, a range line "xmin step xmax [title]" or a "BANK"
// line, then npts intensities in free format.
void Import_Free_Header_Layout(int unit, Diffraction_Pattern& pattern);

// The multi-bank entry: opens the file, records its name in every record and,
// for the mode "ISIS" (upper-cased), reads its banks. n_patterns: on input the
// records available (at most patterns.size() are used), on output the banks
// read.
void Import_Xysigma_Layout(std::string_view path, std::span<Diffraction_Pattern> patterns,
                           int& n_patterns, std::optional<std::string_view> mode = std::nullopt);

// The ISIS time-of-flight bank layout: header, then per bank a "BANK" line and
// lines of x, y, sigma.
void Import_Isis_Layout(int unit, std::span<Diffraction_Pattern> patterns, int& n_patterns);

}  // namespace kestrel::instrument
