// SPDX-License-Identifier: GPL-3.0-or-later
// The standard atoms dialog (174) of a crystal or profile-matching phase
// with atoms: the atom count, the atom grid (label, type, x, y, z, B, Occ
// with their refine boxes, the thermal-factor kind, the species), the grid
// of anisotropic or form-factor parameters and the grid of the SASH
// records, filled from the job with the colours of their codes. Rows are
// added, deleted and moved in the grid; OK applies the rows to the job's
// packed atom table (the later phases keep their atoms and records) and
// stores the cells; Cancel stores nothing. Depends on the shell's job, the
// atom table, the code grids and gui.
#pragma once

#include <vector>

#include "kestrel/gui/dlg.hpp"
#include "parameters/atom_dialog_frame.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Atoms_Dialog = 174;
inline constexpr int Atom_Grid = 1353, Aniso_Grid = 1354, Sash_Grid = 1355;
inline constexpr int Refine_Baniso_Button = 1510;
// The row buttons: a blank atom before the atom grid's current row (after
// the last row when none is current), the current row deleted, moved up
// or down.
inline constexpr int Insert_Atom_Button = 1357, Delete_Atom_Button = 1358, Move_Up_Button = 1359,
                     Move_Down_Button = 1360;
inline constexpr int Aniso_Label = 1361, Sash_Label = 1362;

// The display format of the SASH matrix (the value cells: the frame's).
inline constexpr const char* Sash_Matrix_Format = "(F8.4)";

// Registers the dialog's control table (idempotent).
void Register_Refphaatm1_Dialog();

// The grids of the common frame of atom dialogs in a dialog: the atom-count
// spin, the atom grid, the anisotropic / form-factor grid and the SASH grid
// (0: the dialog has none, and the SASH records are left as they are).
struct Atom_Frame_Ids {
    int count_spin = Atom_Count_Spin, atoms = Atom_Grid, aniso = Aniso_Grid, sash = Sash_Grid;
    // The top of the species column's spin (its range starts at 0).
    int species_max = 20;
};

// What the dialog knows besides its grids: the phase, its atom offset, the
// rows shown, per row of the atom grid its identity (the phase's atom it
// came from, 0-based, for the rows of the load; from loaded_nat up for the
// rows added since), and the layout of the last build of the side grids.
struct Refphaatm1_State {
    int phase = 0;
    int offset = 0;
    int rows_shown = 0;
    int loaded_nat = 0;
    // The SASH record (1-based among the phase's) of each atom at the load, 0 for none.
    std::vector<int> loaded_sash;
    // The last build: per anisotropic or form-factor row its row identity
    // and menu option; the row identities of the SASH rows.
    std::vector<std::pair<int, int>> aniso_rows;
    std::vector<int> sash_rows;
    int anisotropic = 0, form_factor = 0, sash = 0;
    std::vector<int> row_id;
    int next_id = 0;
    Atom_Frame_Ids ids;
};

// Fills the spin and the three grids of the loaded dialog from the job
// (phase 1-based, a its atom offset); counts of the anisotropic rows, the
// form-factor rows and the SASH atoms.
void Fill_Refphaatm1_Grids(int phase, int a, int& anisotropic, int& form_factor, int& sash);

// The frame for another atoms dialog whose grids have the columns of this
// one (ids: its own): the fill of the loaded dialog from the job, a change
// of the atom count, a change in the atom grid (the side grids rebuilt),
// the Refine / Fix buttons, and the store of OK (false: refused with a box,
// the dialog stays open).
Refphaatm1_State Fill_Atom_Frame(int phase, const Atom_Frame_Ids& ids);
void Atom_Frame_Count_Changed(Refphaatm1_State& st);
void Atom_Frame_Atoms_Changed(Refphaatm1_State& st);
void Atom_Frame_Buttons(Refphaatm1_State& st, int button);
bool Atom_Frame_Store(Refphaatm1_State& st);
// The control-table columns of the atom grid and of the anisotropic /
// form-factor grid as defined.
std::vector<gui::Grid_Column> Atom_Frame_Atom_Columns();
std::vector<gui::Grid_Column> Atom_Frame_Aniso_Columns();

// Loads the dialog for a phase of the editor's job, titled and filled (not
// shown); the state of the dialog as loaded.
Refphaatm1_State Load_Refphaatm1(int phase);

}  // namespace kestrel::ctlcraft
