// SPDX-License-Identifier: GPL-3.0-or-later
// What the small parameter dialogs of patterns and phases share: value
// cells bound to the job's values and codes, filled with one count of the
// job's codes, read back block by block and stored only when the whole
// block reads; Refine All and Fix All over a grid's value columns; the
// error box. Depends on the code-grid helpers and gui.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/code_grid.hpp"

namespace kestrel::ctlcraft {

// One value cell: where it is, the job's value it shows and the code of
// its refine box (code null: a value without a box), its display format
// and the OK block that reads it back.
struct Cell_Binding {
    int dialog = 0;
    int grid = 0;
    int column = 0, row = 1;
    float* value = nullptr;
    float* code = nullptr;
    std::string format;
    int block = 1;
    // What the cell held after the fill (none: not filled).
    std::optional<double> shown;
};

// Puts every binding into its cell (the value with the status of its code
// from sharers, or the bare value) and notes what each cell shows.
void Fill_Bindings(std::vector<Cell_Binding>& bindings, const Code_Sharer_Counts& sharers);

// A value and code read from a cell, waiting for the rest of its block.
struct Read_Cell {
    const Cell_Binding* binding = nullptr;
    double read = 0.0;
    float code = 0.0f;
};

// Reads the cells of one block (every block for block 0) into out; false
// when one of them cannot be read (the others are read all the same).
bool Read_Bindings(const std::vector<Cell_Binding>& bindings, int block, std::vector<Read_Cell>& out);

// Empties every Real cell of a grid of the current dialog that no binding
// fills, so that it reads as unreadable (as the kit's empty cells) and
// Refine All passes it by.
void Clear_Unbound_Cells(int grid, const std::vector<Cell_Binding>& bindings);

// Stores what was read: a cell that still shows what the fill put keeps
// the job's digits; the codes from the boxes. True when a job value changed.
bool Store_Read_Cells(const std::vector<Read_Cell>& cells);

// Refine All / Fix All: every value cell of the odd columns below
// last_column of rows 1 to rows of a grid of the current dialog that reads
// as a real is put again with the status (its box set or cleared); the
// others stay as they are. Codes change only when OK reads the boxes.
void Rewrite_Value_Columns(int grid, int last_column, int rows, std::string_view status, std::string_view format);

// The editor's error box ("Error Message", OK).
void Parameter_Error_Box(std::string_view text);

// "Phase  a" and "Pattern  n": the number right-aligned in two characters.
std::string Phase_Words(int phase);
std::string Pattern_Words(int pattern);

// Marks the job edited (and not saved) when changed is true.
void Note_Job_Change(bool changed);

// Whether two states hold the same records of phase p (1-based) and its
// parameters in pattern n: what a dialog of that pair may change.
bool Same_Phase_In_Pattern(const engine::Engine_State& a, const engine::Engine_State& b, int p, int n);

// Puts those records of phase p in pattern n back into into as from holds
// them: a dialog whose OK is refused at a cell that does not read keeps
// nothing its steps before that cell stored. The records keep their place
// (the dialog's cells point into them).
void Restore_Phase_In_Pattern(engine::Engine_State& into, const engine::Engine_State& from, int p, int n);

}  // namespace kestrel::ctlcraft
