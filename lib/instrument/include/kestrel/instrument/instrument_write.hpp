// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the current instrument and orientation: the keyword form of the
// instrument description file, which Read_Current_Instrm reads back into the
// same instrument, or a printout for people. Depends on instrument_file.hpp
// and lib/core (format layer, units).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kestrel::instrument {

// The lines of the description-file form (file_form true) or of the
// printout; records is replaced.
void Current_Instrm_Records(bool file_form, std::vector<std::string>& records);

// Writes them to unit (standard output when absent); the file form when
// file_form is present, whatever its value. No error is reported.
void Write_Current_Instrm(std::optional<int> unit = std::nullopt,
                          std::optional<bool> file_form = std::nullopt);

}  // namespace kestrel::instrument
