// SPDX-License-Identifier: GPL-3.0-or-later
// The coefficient grids of the Laue-class broadening and shift models: the
// quartic-strain grid (page 269), the spherical-harmonic size grid (page
// 280) and the general shift grid (page 261), their Laue-class lists, and
// the routines that give a grid the columns and headings of a model code.
// The headings and the slots under them are the engine's coefficient lines
// (the labels its writer prints); the Laue classes of the strain and shift
// lists are lib/symmetry's. Depends on the engine, lib/symmetry and gui.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::ctlcraft {

// The pages, lists and grids.
inline constexpr int Quartic_Page = 269, Quartic_List = 1392, Quartic_Grid = 1402;
inline constexpr int Harmonic_Page = 280, Harmonic_List = 1393, Harmonic_Grid = 1391;
inline constexpr int Shift_Laue_Page = 261, Shift_Laue_List = 1284, Shift_Laue_Grid = 1412;

// One coefficient of a model in grid order: its heading and its 1-based
// Phase_Params slot.
struct Grid_Coefficient {
    std::string_view label;
    int slot = 0;
};

// The coefficients of a quartic strain model (Strain-Model -2, 1 to 14), a
// spherical-harmonic size model (Size-Model 15 to 22) and a shift Laue class
// (ModS 101 to 114, -102), in grid order; empty for any other code.
std::vector<Grid_Coefficient> Quartic_Strain_Coefficients(int code);
std::vector<Grid_Coefficient> Harmonic_Size_Coefficients(int code);
std::vector<Grid_Coefficient> Shift_Coefficients(int code);

// The grid's column count for a code (value and check-box pairs; the strain
// and shift grids keep at least four pairs, the spare ones blank and
// read-only); 0 for a code outside the table.
int Quartic_Strain_Columns(int code);
int Harmonic_Size_Columns(int code);
int Shift_Coefficient_Columns(int code);

// The items of the three Laue-class lists and the maps between a list's
// 1-based entry and a model code (0: no code, or no entry).
const std::vector<std::string>& Quartic_Laue_Items();
const std::vector<std::string>& Harmonic_Laue_Items();
const std::vector<std::string>& Shift_Laue_Items();
int Quartic_Code_Of_Entry(int entry);
int Quartic_Entry_Of_Code(int code);
int Harmonic_Code_Of_Entry(int entry);
int Harmonic_Entry_Of_Code(int code);
int Shift_Code_Of_Entry(int entry);
int Shift_Entry_Of_Code(int code);

// What an opening put into the value cells of the current dialog, so that
// OK keeps the job's digits where a cell still shows them (the display's
// rounding is not stored).
class Shown_Cells {
public:
    // Records the cell as it reads now, showing the job's field.
    void remember(int grid, int column, int row, const float* field);
    // The value a cell that read as read stores for field: the field's own
    // when the cell still shows what the opening put for it.
    float stored(int grid, int column, int row, const float* field, double read) const;
    bool filled(int grid, int column, int row) const;
    void clear() { cells_.clear(); }

private:
    struct Cell {
        int grid, column, row;
        const float* field;
        double shown;
    };
    std::vector<Cell> cells_;
};

// pairs value-and-check-box columns: real values in format, headed blank.
std::vector<gui::Grid_Column> Coefficient_Pairs(int pairs, std::string_view format);

// Gives grid 1402 of page 269 (the selected dialog) the columns and
// headings of quartic strain model code and chooses its class in list 1392.
// Another code changes nothing.
void Set_Quartic_Strain_Grid(int code);
// The same for grid 1391 and list 1393 of page 280 and a size model code.
void Dialog_Spherical_Harmonics(int code);
// The same for grid 1412 of page 261 and a shift Laue class (ModS); the list
// 1284 is left to the caller.
void Set_Shift_Coefficient_Grid(int code);

}  // namespace kestrel::ctlcraft
