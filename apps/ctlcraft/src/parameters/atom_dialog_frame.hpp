// SPDX-License-Identifier: GPL-3.0-or-later
// What every atoms dialog of the editor shares: the load of the dialog with
// its highlighted atom-count spin and its title, the value and refine-box
// columns of the atom grids, the value cells put with the status of their
// codes and read back, the Refine / Fix buttons' rewrite of value cells, the
// refusal of atom counts beyond the job's table, and the error box.
// Depends on the job's atom table, the code grids and gui.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::ctlcraft {

// The controls every atoms dialog has: the atom-count spin and the
// refine / fix buttons.
inline constexpr int Atom_Count_Spin = 1356;
inline constexpr int Refine_Positions_Button = 1269, Refine_Biso_Button = 1509, Fix_All_Button = 1343;

// The display format of the value cells of every atom grid.
inline constexpr const char* Atom_Value_Format = "(F10.5)";
// The most rows an atom grid and the atom-count spin take.
inline constexpr int Atom_Grid_Max_Rows = 500;
// The colour of the spins that set a count.
inline constexpr gui::Colour Count_Spin_Colour{255, 255, 0};

// A value column (F10.5) and the refine-box column on its right.
gui::Grid_Column Atom_Value_Column(std::string heading, bool read_only = false);
gui::Grid_Column Atom_Box_Column(bool read_only = false);

// Loads a registered atoms dialog for a phase: the count spins highlighted
// and ranged 0 to 500, the title "Atoms Information: Phase nn  ".
void Load_Atoms_Frame(int dialog, std::initializer_list<int> count_spins, int phase);

// The editor's error box ("Error Message", OK).
void Atoms_Error_Box(std::string_view text);

// Leading and trailing blanks dropped.
std::string Trimmed_Text(std::string_view s);

// A cell's real (none: the cell does not read as a number).
std::optional<double> Read_Atom_Real(int grid, int column, int row);
// A value put with the status of its code among the job's sharers.
void Put_Atom_Value(int grid, int column, int row, float value, float code, const Code_Sharer_Counts& sharers);
// The value cells of columns first, first + 2, ..., last of a row put
// again with a status (their boxes set or cleared); cells that do not read
// as a number are left alone.
void Restate_Atom_Values(int grid, int row, int first, int last, std::string_view status);

// ---- Grids of one row per atom -------------------------------------------------

// A value cell of an atom row bound to a parameter slot of the atom
// (slot 1-based as in the control file); its refine box is the next column.
struct Atom_Slot_Cell {
    int column = 0;
    int slot = 0;
};

// Every grid of the dialog as it shows one atom per row: the grid, its text
// columns (label, type; 0 none), its integer columns (Mag, Vek; 0 none) and
// its value cells, and whether it takes part (a disabled grid is neither
// filled nor read).
struct Atom_Row_Grid {
    int grid = 0;
    int label_column = 0, type_column = 0;
    int mag_column = 0, vek_column = 0;
    std::vector<Atom_Slot_Cell> cells;
    bool active = true;
    // Clicks in columns from this one on are refine-box clicks (the
    // integer and text columns before it are not boxes).
    int first_box_column = 2;
    // Columns from this one on are read-only in every row (0: none).
    int read_only_from = 0;
};

// Fills row i of the grid from an atom: label, type and the integers as
// text and numbers, each value with the status of its code.
void Fill_Atom_Row(const Atom_Row_Grid& g, int row, const engine::Atom_Entry& atom, const Code_Sharer_Counts& sharers);
// The row reads whole: every value and integer cell a number, label and
// type not blank (a blank one would make an atom line the engine's reader
// cannot take back).
bool Atom_Row_Readable(const Atom_Row_Grid& g, int row);
// Stores a readable row into the atom: texts cut to their widths (label 6,
// type 4 characters), the integers, each value (a value the cell shows as
// the fill put it keeps the job's own digits) and its code from the box.
void Store_Atom_Row(const Atom_Row_Grid& g, int row, engine::Atom_Entry& atom);
// Sets a grid's rows to m, labelled "Atom #" with their numbers; rows past
// the old count start empty. A count of 0 (no rows) or an inactive grid:
// disabled.
void Size_Atom_Row_Grid(const Atom_Row_Grid& g, int old_rows, int m);

// ---- A dialog of atom-row grids ---------------------------------------------------

// An atoms dialog whose grids all show one row per atom of the phase: the
// atom-count spin, the grids, the refine / fix buttons (each the value
// columns first, first + 2, ..., last of one grid, rows 1 to the count, in
// the grids that are active) and the help page.
struct Atom_Row_Dialog {
    int dialog = 0;
    int spin = 0;
    int phase = 0;
    std::vector<Atom_Row_Grid> grids;
    struct Restate {
        int button = 0;
        int grid = 0;
        int first = 0, last = 0;
        std::string_view status;
    };
    std::vector<Restate> buttons;
    std::string help_page;
    int rows_shown = 0;
    // The fewest rows shown since the load: the job's atoms past it were
    // taken away in the dialog, and rows added after are new atoms.
    int rows_kept = 0;
};

// Fills the loaded dialog from the job: the spin, every grid sized and its
// rows filled (the job's codes counted once); no atoms: grids disabled.
void Fill_Atom_Row_Dialog(Atom_Row_Dialog& d);
// Shows the filled dialog and runs it until OK stores it or Cancel; then
// unloads it. OK stores only when every row of every active grid reads
// whole and the count fits the table; otherwise a box, and the dialog
// stays open with the job unchanged.
void Run_Atom_Row_Dialog(Atom_Row_Dialog& d);

}  // namespace kestrel::ctlcraft
