// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the single-crystal numors of the S5, S7W, S3V and S8N
// instruments and the entry that picks one by instrument name. Failures are
// reported through Numor_Error / Numor_Error_Message. Depends on the numor
// records and the block layer of this module, and on lib/core.
#pragma once

#include "kestrel/instrument/numor_records.hpp"
#include "kestrel/instrument/s8n_frames.hpp"

#include <optional>
#include <span>
#include <string_view>

namespace kestrel::instrument {

// Clears the error state, then reads file_name with the reader of the
// instrument named (leading blanks ignored, any case, first four
// characters). A blank name or instrument returns at once, the record
// untouched; a path holding ".Z" anywhere is refused as compressed.
// header_only true makes the reader stop after the header; frames goes to
// the S8N reader only.
void Read_SXTAL_Numor(std::string_view file_name, std::string_view instrument,
                      Numor_Sxtal_Record& record, std::optional<bool> header_only = std::nullopt,
                      std::optional<std::span<const int>> frames = std::nullopt);

// The whole-file readers. Each resets record and clears Numor_Error (not the
// message); a malformed block met on the way is reported at the end even
// when the blocks after it read well.
void Read_Numor_S5(std::string_view file_name, Numor_Sxtal_Record& record);
void Read_Numor_S7W(std::string_view file_name, Numor_Sxtal_Record& record);
void Read_Numor_S3V(std::string_view file_name, Numor_Sxtal_Record& record);

}  // namespace kestrel::instrument
