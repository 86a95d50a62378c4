// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the powder numors of the K7R, K5M, K8H, L6 and K4T instruments
// and the entry that picks one by instrument name. Failures are reported
// through Numor_Error / Numor_Error_Message. Depends on the numor records and
// the block layer of this module, and on lib/core.
#pragma once

#include "kestrel/instrument/numor_records.hpp"

#include <optional>
#include <string_view>

namespace kestrel::instrument {

// Resets record and clears the error state, then reads file_name with the
// reader of the instrument named (leading blanks ignored, any case, first
// four characters). A blank name or instrument returns with no error; a
// compressed file (".Z" in the file name) is refused. header_only true makes
// the reader stop after the header (Numor_Header_Only is set for the call).
void Read_Powder_Numor(std::string_view file_name, std::string_view instrument,
                       Numor_Powder_Record& record, std::optional<bool> header_only = std::nullopt);

// The readers. Each resets record and clears Numor_Error (not the message);
// a malformed block met on the way is reported at the end even when the
// blocks after it read well.
void Read_Numor_K7R(std::string_view file_name, Numor_Powder_Record& record);
void Read_Numor_K5M(std::string_view file_name, Numor_Powder_Record& record);
void Read_Numor_K8H(std::string_view file_name, Numor_Powder_Record& record);
void Read_Numor_L6(std::string_view file_name, Numor_Powder_Record& record);
void Read_Numor_K4T_Frames(std::string_view file_name, Numor_Powder_Record& record);

}  // namespace kestrel::instrument
