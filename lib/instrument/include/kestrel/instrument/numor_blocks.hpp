// SPDX-License-Identifier: GPL-3.0-or-later
// The lettered-block layout of numor files and its block layer: counting and
// indexing the R, A, S, F, I, J and V blocks of a file's lines and reading one
// block at a time into the module buffers. Every count a block announces is
// checked against the block's lines before anything is allocated or copied.
// Depends on lib/core only.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

// Block kinds in the fixed order of the counts and the index.
enum class Numor_Block_Kind : int { R = 0, A, S, F, I, J, V };
inline constexpr int Numor_Block_Kind_Count = 7;
inline constexpr std::string_view Numor_Block_Letters = "RASFIJV";
// Lines of a numor file are taken at this length (cut or blank-padded).
inline constexpr std::size_t Numor_Line_Length = 80;

// The block layer's module state: it describes the last numor counted and
// indexed and the last block of each kind read.
struct Numor_Block_State {
    // Separator lines of each kind, in the order R, A, S, F, I, J, V.
    std::array<int, Numor_Block_Kind_Count> Numor_Block_Counts{};
    // Per kind, occurrence j (element j - 1): {separator line, last line},
    // 1-based line numbers of the file. Empty for a kind without blocks.
    std::array<std::vector<std::array<int, 2>>, Numor_Block_Kind_Count> Numor_Block_Index;
    // Comment lines of the last block read (the text lines of a V block),
    // 80 characters each; N_Block_Text_Lines is their number.
    std::vector<std::string> Block_Text_Lines;
    int N_Block_Text_Lines = 0;
    // Values of the last F block read (element v - 1 is value v).
    std::vector<float> Block_Real_Values;
    int N_Block_Real_Values = 0;
    // Values of the last I or J block read.
    std::vector<int> Block_Int_Values;
    int N_Block_Int_Values = 0;
    // The first malformed block met since Clear_Numor_Block_Error. A block
    // read clears Numor_Error on entry; this survives it, so that a reader
    // can report a bad header block at its end.
    bool Block_Error = false;
    std::string Block_Error_Message;
};

Numor_Block_State& numor_block_state() noexcept;

// Line numbers below are 1-based: line k is Lines[k - 1]. N_Lines is cut to
// Lines.size(); Last is cut to N_Lines.

// Sets Numor_Block_Counts: a line whose first 10 characters are ten copies of
// a kind's letter opens a block of that kind.
void Count_Numor_Blocks(std::span<const std::string> Lines, int N_Lines);

// Builds Numor_Block_Index from Lines and the current counts: each block runs
// from its separator to the line before the next separator of any kind, the
// last one to line N_Lines.
void Set_Numor_Block_Index(std::span<const std::string> Lines, int N_Lines);

// The separator line and the last line of occurrence j (1-based) of a kind;
// 0 when there is no such block.
int Numor_Block_Start(Numor_Block_Kind kind, int occurrence) noexcept;
int Numor_Block_Last(Numor_Block_Kind kind, int occurrence) noexcept;

// Block readers. Each clears Numor_Error (not the message), empties the
// buffers it fills and zeroes its outputs, then reads the block whose
// separator is line Start and whose last line is Last. A malformed block
// sets Numor_Error with its message and records it as the block error.
void Read_Numor_Block_R(std::span<const std::string> Lines, int Start, int Last, int& Numor,
                        int& Value3);
// Text keeps its length: the block's text lines, each whole and followed by a
// line feed, cut to it.
void Read_Numor_Block_A(std::span<const std::string> Lines, int Start, int Last, int& N_Chars,
                        std::string& Text);
void Read_Numor_Block_S(std::span<const std::string> Lines, int Start, int Last, int& V1, int& V2,
                        int& V3, int& V4, int& V6);
void Read_Numor_Block_F(std::span<const std::string> Lines, int Start, int Last);
void Read_Numor_Block_I(std::span<const std::string> Lines, int Start, int Last);
void Read_Numor_Block_J(std::span<const std::string> Lines, int Start, int Last);
void Read_Numor_Block_V(std::span<const std::string> Lines, int Start, int Last);

// Forgets the block error; a reader calls it when it starts.
void Clear_Numor_Block_Error() noexcept;
// When a block error was recorded, sets Numor_Error with its message and
// returns true.
bool Raise_Numor_Block_Error();

// Measures a file whose frames follow each other: N_Header lines before the
// first "SSSSSSSSSS" line, N_Frame lines from it to the next one (separator
// included). Clears the error state first. A file already connected to a
// unit is rewound and left connected; otherwise it is opened and closed here.
void Count_Header_Frame_Lines(std::string_view File, int& N_Header, int& N_Frame);

}  // namespace kestrel::instrument
