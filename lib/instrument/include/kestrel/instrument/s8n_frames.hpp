// SPDX-License-Identifier: GPL-3.0-or-later
// The frame-selecting reader of the S8N single-crystal numors: the header
// once per file, then only the frames asked for, reached through the byte
// offsets of the frames. Depends on the numor records of this module.
#pragma once

#include "kestrel/instrument/numor_records.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

// What the S8N reader knows of one file it read: the file's identity when it
// was measured (so that a file replaced under the same name, such as a
// numor expanded again into the temporary directory, is measured and its
// header read again) and the byte offset of the separator line of each
// frame that starts in it.
struct S8N_File_Layout {
    std::string path;
    std::uintmax_t device = 0, inode = 0, size = 0;
    std::int64_t mtime_ns = 0;
    int n_header_lines = 0, n_frame_lines = 0;
    bool measured = false;                     // frame_offsets filled
    std::vector<std::uint64_t> frame_offsets;  // element f - 1: frame f
};

// Part of the module state: the layouts of the files read last, at most
// S8N_Layout_Capacity of them (the oldest dropped first). No file is kept
// open between calls.
inline constexpr std::size_t S8N_Layout_Capacity = 64;
struct S8N_Reader_State {
    std::vector<S8N_File_Layout> layouts;
};

// Reads the header of file_name into record when record.File_Name differs
// from it (or the file changed since), then the frames selected (all frames
// when frames is absent), column k of Counts and Per_Frame_Values holding
// frame Selected_Frames[k]. Clears the error state first; Numor_Header_Only
// stops after the header. The file is opened and closed within the call.
void Read_Numor_S8N(std::string_view file_name, Numor_Sxtal_Record& record,
                    std::optional<std::span<const int>> frames = std::nullopt);

}  // namespace kestrel::instrument
