// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/magnetic_atoms_dialog.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Grid_Column;

// The limit counts headings from 0, not columns: with 3, the fourth heading and all after it
// become read-only, value and box alike, which is column 7 onwards. The default of 99 lies beyond
// every list used here, so nothing is locked.
std::vector<Grid_Column> pairs(const std::vector<std::string>& headings, std::size_t read_only_from = 99) {
    std::vector<Grid_Column> c;
    for (std::size_t p = 0; p < headings.size(); ++p) {
        c.push_back(Atom_Value_Column(headings[p], p >= read_only_from));
        c.push_back(Atom_Box_Column(p >= read_only_from));
    }
    return c;
}

// Four single columns come before the pairs, so X is in column 5 with its box in 6, and Occ in
// column 13. The numbers in Load_Refphaatm2 follow this layout.
std::vector<Grid_Column> atom_columns() {
    std::vector<Grid_Column> c{{"Label", Cell_Kind::Text, 32},
                               {"Ntyp", Cell_Kind::Text, 24},
                               {"Mag. Rot.", Cell_Kind::Integer, 40},
                               {"Prog. Vec.", Cell_Kind::Integer, 40}};
    for (Grid_Column& p : pairs({"X", "Y", "Z", "B", "Occ"})) c.push_back(std::move(p));
    return c;
}

// Both forms have seven pairs in the same places, so the choice changes headings only and one
// column-to-slot table serves both.
std::vector<Grid_Column> moment_columns(bool spherical) {
    if (spherical) return pairs({"Re[M]", "Re[Phi]", "Re[Thet]", "Im[M]", "Im[Phi]", "Im[The]", "MPhase"});
    return pairs({"Rx", "Ry", "Rz", "Ix", "Iy", "Iz", "MPhase"});
}

// The coefficients C1 to C9 and the magnetic phase; without basis
// functions the grid holds the betas 11, 22, 33 only.
std::vector<Grid_Column> other_columns(bool basis) {
    // Both forms have ten pairs, hence 20 columns; the blank headings fill up the shorter one.
    if (basis) return pairs({"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "MPhase"});
    return pairs({"B11", "B22", "B33", "", "", "", "", "", "", ""}, 3);
}

engine::Engine_State& job() { return editor().job->state; }

}  // namespace

void Register_Refphaatm2_Dialog() {
    // The table is built on the first call only, though every load calls this function.
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d{Magnetic_Atoms_Dialog, "Atoms Information", {}};
    gui::Dialog_Field count{Atom_Count_Spin, gui::Field_Kind::Integer, "Number of Atoms:"};
    count.minimum = 0;
    count.maximum = Atom_Grid_Max_Rows;
    d.fields.push_back(count);
    auto grid = [&](int id, std::vector<Grid_Column> columns) {
        gui::Dialog_Field g{id, gui::Field_Kind::Grid, ""};
        g.columns = std::move(columns);
        g.report_changes = true;
        d.fields.push_back(g);
    };
    grid(Magnetic_Atom_Grid, atom_columns());
    d.fields.push_back({Moment_Caption, gui::Field_Kind::Label, "Magnetic Parameters"});
    // The columns registered for this grid and the next are a starting form; each load sets them
    // anew to suit its phase.
    grid(Moment_Grid, moment_columns(false));
    d.fields.push_back({Other_Parameters_Caption, gui::Field_Kind::Label, "Other Parameters"});
    grid(Other_Parameters_Grid, other_columns(true));
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Fix_All_Button, "Fix All"}, {9, "Help"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

Atom_Row_Dialog Load_Refphaatm2(int phase) {
    Register_Refphaatm2_Dialog();
    Load_Atoms_Frame(Magnetic_Atoms_Dialog, {Atom_Count_Spin}, phase);
    const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(phase - 1)];
    // This one test decides the headings, the slots, the read-only columns and the range of Fix
    // All, which have to change together.
    const bool basis = pc.Isy == -2;
    Atom_Row_Dialog d;
    d.dialog = Magnetic_Atoms_Dialog;
    d.spin = Atom_Count_Spin;
    d.phase = phase;
    d.help_page = "dialog_refphaatm2.htm";
    // Slots: 1-5 x, y, z, B, Occ; 6-11 the moment's real and imaginary
    // parts (or C1-C6), 12 the magnetic phase, 13-15 beta11-33 (or C7-C9).
    Atom_Row_Grid atoms{Magnetic_Atom_Grid, 1, 2, 3, 4, {{5, 1}, {7, 2}, {9, 3}, {11, 4}, {13, 5}}};
    // Column 5 holds X, so the first box is in column 6.
    atoms.first_box_column = 6;
    Atom_Row_Grid moments{Moment_Grid, 0, 0, 0, 0, {{1, 6}, {3, 7}, {5, 8}, {7, 9}, {9, 10}, {11, 11}, {13, 12}}};
    // With basis functions slots 6 to 12 are shown in the other grid, so the moment grid is
    // switched off and no slot is tied to two cells.
    moments.active = !basis;
    Atom_Row_Grid other{Other_Parameters_Grid, 0, 0, 0, 0, {{1, 13}, {3, 14}, {5, 15}}};
    // Three betas use columns 1 to 6, so the locked part starts at 7, matching the limit of 3
    // headings in other_columns.
    if (!basis) other.read_only_from = 7;
    // The slots do not run in column order: C7 to C9 in columns 13, 15 and 17 use slots 13 to 15,
    // and the magnetic phase in column 19 takes slot 12.
    if (basis)
        other.cells = {{1, 6}, {3, 7}, {5, 8}, {7, 9}, {9, 10}, {11, 11}, {13, 13}, {15, 14}, {17, 15}, {19, 12}};
    // A negative Jbt selects the spherical headings. The columns are set before the fill at the
    // end, so that the values go into the final layout.
    gui::WGridColumns(Moment_Grid, moment_columns(pc.Jbt < 0));
    gui::WGridColumns(Other_Parameters_Grid, other_columns(basis));
    if (basis) {
        gui::WDialogPutString(Other_Parameters_Caption, "Basis Functions Coefficients");
        gui::WDialogPutString(Moment_Caption, " ");
    }
    d.grids = {atoms, moments, other};
    // Each entry gives a grid with its first and last value column: 5 to 9 is X, Y, Z and 11 is B.
    // Fix All takes three entries, and in the last grid it stops at column 5, the third beta,
    // unless basis functions extend it to 19.
    d.buttons = {{Refine_Positions_Button, Magnetic_Atom_Grid, 5, 9, Status_Refined},
                 {Refine_Biso_Button, Magnetic_Atom_Grid, 11, 11, Status_Refined},
                 {Fix_All_Button, Magnetic_Atom_Grid, 5, 13, Status_Fixed},
                 {Fix_All_Button, Moment_Grid, 1, 13, Status_Fixed},
                 {Fix_All_Button, Other_Parameters_Grid, 1, basis ? 19 : 5, Status_Fixed}};
    // Comes last because it works from the grids and buttons set above.
    Fill_Atom_Row_Dialog(d);
    return d;
}

void Dialog_Refphaatm2(int& phase) {
    // A phase number outside 1 to the smaller of the job's count and the engine's limit opens
    // nothing. It also protects the phase index in Load_Refphaatm2, which does not check it again.
    if (phase < 1 || phase > std::min(job().r.run.Nph, engine::NPHT)) return;
    Atom_Row_Dialog d = Load_Refphaatm2(phase);
    Run_Atom_Row_Dialog(d);
}

}  // namespace kestrel::ctlcraft
