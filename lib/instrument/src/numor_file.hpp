// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to lib/instrument: a numor file held as 80-column lines with the
// block reads over it, shared by the powder and single-crystal readers.
#pragma once

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/text_words.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/numor_blocks.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument::detail {

inline std::string six_digits(int numor) { return core::fmt_int(numor, 6, 6); }

// A number written in a field of width, its blanks removed.
inline std::string trimmed_int(long long value, int width) {
    return std::string(core::trim(core::fmt_int(value, width)));
}

// The lines of one numor file and the block reads over them. Header values
// are taken by position: a position past the values a block holds leaves
// its field as the reset left it.
class Numor_File {
public:
    std::vector<std::string> lines;

    // Loads the file as 80-column lines and counts its blocks; false (with
    // the reader's message and the path) when it is missing, empty or
    // unreadable.
    bool load(std::string_view file_name, std::string_view problems_text) {
        const std::string path(core::trim_right(file_name));
        int count = 0;
        core::Count_File_Lines(path, count);
        if (count >= 1) {
            lines.assign(static_cast<std::size_t>(count), std::string(Numor_Line_Length, ' '));
            core::Read_File_Lines(path, count, lines);
            if (!core::Text_Error_Flag()) {
                keep_line_ends(path);
                Count_Numor_Blocks(lines, count);
                return true;
            }
        }
        lines.clear();
        Set_Numor_Error(std::string(problems_text) + path);
        return false;
    }
    int n_lines() const { return static_cast<int>(lines.size()); }

    // The lines read are padded to 80 columns; each is cut back to where it
    // ends in the file (within the 80), so that the block readers see a line
    // cut short, whose lost values would otherwise read as blank fields.
    void keep_line_ends(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::string raw;
        for (std::string& line : lines) {
            if (!std::getline(in, raw)) break;
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            if (raw.size() < line.size()) line.resize(raw.size());
        }
    }

    // Whether the sizes of an array to fill from the file can be held by it:
    // no numor cell takes less than one 8-column field.
    bool holds(long long rows, long long cols) const {
        const long long elements = std::max(rows, 0LL) * std::max(cols, 0LL);
        return elements <= 10LL * n_lines();
    }

    int F(int occurrence) {
        Read_Numor_Block_F(lines, Numor_Block_Start(Numor_Block_Kind::F, occurrence),
                           Numor_Block_Last(Numor_Block_Kind::F, occurrence));
        return numor_block_state().N_Block_Real_Values;
    }
    int I(int occurrence) {
        Read_Numor_Block_I(lines, Numor_Block_Start(Numor_Block_Kind::I, occurrence),
                           Numor_Block_Last(Numor_Block_Kind::I, occurrence));
        return numor_block_state().N_Block_Int_Values;
    }
    int J(int occurrence) {
        Read_Numor_Block_J(lines, Numor_Block_Start(Numor_Block_Kind::J, occurrence),
                           Numor_Block_Last(Numor_Block_Kind::J, occurrence));
        return numor_block_state().N_Block_Int_Values;
    }
    int R(int occurrence) {
        int numor = 0, value3 = 0;
        Read_Numor_Block_R(lines, Numor_Block_Start(Numor_Block_Kind::R, occurrence),
                           Numor_Block_Last(Numor_Block_Kind::R, occurrence), numor, value3);
        return numor;
    }
    // The A block's character count; text keeps its length.
    int A(int occurrence, std::string& text) {
        int n_chars = 0;
        Read_Numor_Block_A(lines, Numor_Block_Start(Numor_Block_Kind::A, occurrence),
                           Numor_Block_Last(Numor_Block_Kind::A, occurrence), n_chars, text);
        return n_chars;
    }

    // Value v (1-based) of the last F block read, or of the last I or J block.
    static void real(float& field, int v, float scale = 1.0f) {
        const auto& st = numor_block_state();
        if (v >= 1 && v <= st.N_Block_Real_Values) field = st.Block_Real_Values[v - 1] * scale;
    }
    static void integer(int& field, int v) {
        const auto& st = numor_block_state();
        if (v >= 1 && v <= st.N_Block_Int_Values) field = st.Block_Int_Values[v - 1];
    }
    static void integer_as_real(float& field, int v, float scale = 1.0f) {
        const auto& st = numor_block_state();
        if (v >= 1 && v <= st.N_Block_Int_Values)
            field = static_cast<float>(st.Block_Int_Values[v - 1]) * scale;
    }
};

// After a block read that gave fewer values than a reader needs: the block
// reader's own fault when it names the line (" Block I-Type at line 97:
// ..."), to follow the reader's message; "" otherwise.
inline std::string block_fault_detail() {
    const std::string& m = Numor_Error_Message();
    return Numor_Error() && m.find(" at line ") != std::string::npos ? ":" + std::string(core::trim_right(m))
                                                                     : std::string();
}

// The scan's integer descriptors from the last I block, at the positions
// both numor kinds keep them.
template <class Record>
void read_scan_integers(Record& r) {
    Numor_File::integer(r.Principal_Angle, 4);
    Numor_File::integer(r.N_Angles, 5);
    Numor_File::integer(r.N_Frames, 7);
    Numor_File::integer(r.Angle_Calc_Type, 9);
    Numor_File::integer(r.N_Pixels, 24);
    for (int d = 0; d < 7; ++d) Numor_File::integer(r.Int_Descriptors[d], 25 + d);
}

// The message of array sizes from a numor that its lines cannot hold.
inline std::string sizes_past_file(int numor, long long n_pixels, long long n_angles,
                                   long long n_frames, int n_lines) {
    return " Numor " + six_digits(numor) + ": N_Pixels " + std::to_string(n_pixels) +
           ", N_Angles " + std::to_string(n_angles) + ", N_Frames " + std::to_string(n_frames) +
           " exceed what its " + std::to_string(n_lines) + " lines can hold";
}

}  // namespace kestrel::instrument::detail
