// SPDX-License-Identifier: GPL-3.0-or-later
// Printouts of numor records for people: short headers and full information
// of powder and single-crystal numors, and the labelled sections of a K4T
// numor read with its proposal header. Each printout is available as its
// lines (records is replaced) or written to a unit (the standard output when
// absent), appended at the unit's position. They never fail and leave the
// numor error untouched; counts past what the arrays or blocks hold are not
// read. Depends on numor_records.hpp, k4t_numor.hpp, the current instrument
// (its angle units) and the lib/core format layer and units.
#pragma once

#include "kestrel/instrument/k4t_numor.hpp"
#include "kestrel/instrument/numor_records.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kestrel::instrument {

void Header_Powder_Numor_Records(const Numor_Powder_Record& num, std::vector<std::string>& records);
void Info_Powder_Numor_Records(const Numor_Powder_Record& num, std::vector<std::string>& records);
// The scan values carry " r.l.u." for a "phi" scan, else a blank and the
// current instrument's Angl_Units.
void Header_SXTAL_Numor_Records(const Numor_Sxtal_Record& num, std::vector<std::string>& records);
void Info_SXTAL_Numor_Records(const Numor_Sxtal_Record& num, std::vector<std::string>& records);
void Numor_Info_Records(const Numor_Info_Record& num, std::vector<std::string>& records);

void Write_Header_Powder_Numor(const Numor_Powder_Record& num, std::optional<int> unit = std::nullopt);
void Write_Info_Powder_Numor(const Numor_Powder_Record& num, std::optional<int> unit = std::nullopt);
void Write_Header_SXTAL_Numor(const Numor_Sxtal_Record& num, std::optional<int> unit = std::nullopt);
void Write_Info_SXTAL_Numor(const Numor_Sxtal_Record& num, std::optional<int> unit = std::nullopt);
void Write_Numor_Info(const Numor_Info_Record& num, std::optional<int> unit = std::nullopt);

}  // namespace kestrel::instrument
