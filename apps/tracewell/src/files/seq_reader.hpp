// SPDX-License-Identifier: GPL-3.0-or-later
// The sequence file (".seq") of a sequential refinement, as the engine's
// sequential runs write it (engine/src/outputs/pattern_files_sequential.cpp):
// one block per refinement, from its "NEW_REFINEMENT" line, with NUMPAR,
// N_PATT, NPHASE, PARVAL (the sequence number, then temperature and flag per
// pattern), GLOBAL_CHI_2, three lines per phase (R_Bragg(%),
// Unit_Cell_Volume, Weight_Fraction: number, name, value, sigma) and one
// line per refined parameter (number, name, value, sigma). The quantities
// it offers (Temperature, Global Chi**2, the first phase's three, the
// parameters) and their values per block, and the plot description filled
// from a choice of abscissa and curves. Depends on files/generic_data,
// files/gdf_reader (the lines), lib/core and lib/formats.
#pragma once

#include <string>
#include <vector>

namespace kestrel::tracewell {

struct Sequence_Data {
    int Block_Count = 0;
    std::vector<int> Block_First, Block_End;  // 1-based lines of each block
    int Phase_Count = 0;
    int Quantity_Count = 0;
    std::vector<std::string> Quantity_Names;
    std::vector<int> X_Choice, Y_Choice, Error_Bar_Choice, Marker_Choice, Legend_Choice;
    bool Loaded = false;  // a read succeeded and its data are kept for Reload
};

Sequence_Data& Sequence();
// Forgets the sequence data (the window's Close and Exit).
void Release_Sequence_Data();

// Steps of the read before the dialog: the file's lines into
// Generic_Graph(), the blocks, the title when blank, the counts, the
// quantities' names and the choice columns (Temperature the abscissa,
// nothing plotted). The message of a failure, empty on success. Every block
// must hold the lines the first block's layout reads; a block cut short
// (by the next block or the end of the file) is refused.
std::string Read_Seq_Lines(std::vector<std::string> lines);

// The value and standard deviation of quantity p (1-based) in block k
// (1-based), read at the first block's line offsets; a word that is not a
// number reads as 0, and when unreadable is given and empty it receives the
// line, block and word of the first such word.
void Sequence_Value(int k, int p, double& value, double& sigma, std::string* unreadable = nullptr);

// Steps after the dialog's OK: the plot type ("polyl", "histo" or "polar"),
// then sets from the choice columns: the abscissa the first quantity with
// X_Choice (none: the block number 1, 2, ...), one set per quantity with
// Y_Choice (at most 40 are taken), with its options, label and values.
// Returns blank, or a note saying how many values did not read (drawn at
// 0) and naming the first.
std::string Fill_Sequence_Plot(const std::string& plot_type);

}  // namespace kestrel::tracewell
