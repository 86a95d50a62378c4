// SPDX-License-Identifier: GPL-3.0-or-later
// The atoms dialogs of the two phase kinds whose atoms carry a moment of
// seven numbers beside their positions: magnetic components with
// anisotropic terms (Jbt 10, dialog 185: moment, betas or form-factor
// parameters, species) and magnetic atoms with real and imaginary moments
// (Jbt 15, dialog 189: moment, betas and up to six further moment lines per
// atom with their Dep and Dvek). Both open on the phase's atoms with the
// colours of their codes, keep each side-grid row with its atom when kinds,
// line counts or the atom count change, and store into the job's packed
// atom table only on OK. Depends on the shell's job, the atom table, the
// code grids and gui.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Refphaatm5_Dialog = 185, Refphaatm6_Dialog = 189;
// Jbt 10: atom grid, moment grid, betas / form-factor grid.
inline constexpr int Atm5_Atom_Grid = 1362, Atm5_Moment_Grid = 1363, Atm5_Third_Grid = 1364;
// Jbt 15: atom grid, moment grid, betas grid, further moment lines.
inline constexpr int Atm6_Atom_Grid = 1365, Atm6_Moment_Grid = 1366, Atm6_Aniso_Grid = 1367,
                     Atm6_Vector_Grid = 1368;

// The further moment lines an atom's 64 parameters hold (slots 19 to 60).
inline constexpr int Moment_Line_Limit = 6;
// The range of a line's Dep and Dvek.
inline constexpr int Moment_Line_Index_Maximum = 100;

// The two dialogs: which one, its grids and its atom grid's last column.
struct Moment_Dialog_Kind {
    int dialog = 0;
    int atom_grid = 0, moment_grid = 0, third_grid = 0, vector_grid = 0;
    // Jbt 15: column 16 is Nki and the vector grid exists; Jbt 10: column
    // 16 is the species and the third grid takes form factors too.
    bool lines = false;
    const char* help_page = "";
};
const Moment_Dialog_Kind& Refphaatm5_Kind();
const Moment_Dialog_Kind& Refphaatm6_Kind();

// Registers the control tables of both dialogs (idempotent).
void Register_Moment_Atoms_Dialogs();

// The moment grid's headings of columns 1, 3, ..., 11 by the phase's Jbt
// and Isy (isy_basis: Jbt 10 phases read "C1" to "C6" with Isy -2).
std::vector<std::string> Moment_Headings(int jbt, int isy, bool isy_basis);
// The third grid's layout for rows of betas and rows of form factors.
struct Third_Grid_Layout {
    int columns = 0;
    std::vector<std::string> headings;  // per pair
    bool blank_last_pair = false;       // 14 columns: the seventh pair blank and read-only
};
Third_Grid_Layout Third_Grid_Headings(int beta_rows, int form_factor_rows);
// "Atom #" and the number left-aligned in three characters.
std::string Atom_Row_Label_Left(int i);

// One cell kept for a side-grid row while it is not shown.
struct Kept_Cell {
    std::optional<double> value;
    bool box = false;
    std::optional<gui::Colour> colour;
};
struct Kept_Row {
    std::vector<Kept_Cell> cells;          // per pair
    std::optional<long> dep, dvek;         // a further moment line's integers
};

// The rows of a side grid: what atom row (1-based) each shows and what it
// holds (the class: 0 moment, 1 betas, 2 form factors, 10 + m further
// moment line m).
struct Side_Row {
    int atom = 0, kind = 0;
    bool operator==(const Side_Row&) const = default;
};

struct Moment_Atoms_State {
    const Moment_Dialog_Kind* kind = nullptr;
    int phase = 0, offset = 0, loaded_nat = 0, rows_shown = 0;
    int jbt = 0;
    // Per atom row: whether it shows a job atom (false: added in the dialog).
    std::vector<bool> from_job;
    // The last build of each side grid.
    std::vector<Side_Row> moment_rows, third_rows, vector_rows;
    // Per atom row, the kind option and the line count of the last build.
    std::vector<int> built_option, built_lines;
    // Side rows not shown now, by (class, atom row).
    std::map<std::pair<int, int>, Kept_Row> kept;
    // The values the fill put, by (atom row, slot 1-based): the shown
    // number and the job's own, so that an untouched cell keeps its digits.
    std::map<std::pair<int, int>, std::pair<double, float>> shown;
};

// Loads the dialog for a phase of the editor's job, titled and filled (not shown).
Moment_Atoms_State Load_Moment_Atoms(const Moment_Dialog_Kind& kind, int phase);

}  // namespace kestrel::ctlcraft
