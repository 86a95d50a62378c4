// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/helical_atoms_dialog.hpp"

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

// Each heading gives a value column and the box column right after it, so heading k of a call,
// counted from 1, lands in columns 2k-1 and 2k of the result. The column numbers in
// Load_Refphaatm4 rest on this order.
std::vector<Grid_Column> pairs(std::initializer_list<const char*> headings) {
    std::vector<Grid_Column> c;
    for (const char* h : headings) {
        c.push_back(Atom_Value_Column(h));
        c.push_back(Atom_Box_Column());
    }
    return c;
}

engine::Engine_State& job() { return editor().job->state; }

}  // namespace

void Register_Refphaatm4_Dialog() {
    // Every load calls this function, and the flag lets only the first call build and register the
    // table.
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d{Helical_Atoms_Dialog, "Atoms Information", {}};
    gui::Dialog_Field count{Atom_Count_Spin, gui::Field_Kind::Integer, "Number of Atoms:"};
    count.minimum = 0;
    count.maximum = Atom_Grid_Max_Rows;
    d.fields.push_back(count);
    gui::Dialog_Field atoms{Helical_Atom_Grid, gui::Field_Kind::Grid, ""};
    atoms.columns = {{"Label", Cell_Kind::Text, 32}, {"NTyp", Cell_Kind::Text, 24}};
    // Label and NTyp come first and shift the pairs by two: X stands in column 3 with its box in
    // 4, Occ in column 11 with its box in 12.
    for (Grid_Column& p : pairs({"X", "Y", "Z", "B", "Occ"})) atoms.columns.push_back(std::move(p));
    atoms.report_changes = true;
    d.fields.push_back(atoms);
    gui::Dialog_Field helix{Helix_Grid, gui::Field_Kind::Grid, ""};
    helix.columns = pairs({"Moment", "Beta", "Phase", "Cone (Phi)", "Cone (Theta)"});
    helix.report_changes = true;
    d.fields.push_back(helix);
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Fix_All_Button, "Fix All"}, {9, "Help"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

Atom_Row_Dialog Load_Refphaatm4(int phase) {
    Register_Refphaatm4_Dialog();
    // The control table has to be registered before the frame is loaded, because the frame finds
    // the dialog by its number.
    Load_Atoms_Frame(Helical_Atoms_Dialog, {Atom_Count_Spin}, phase);
    Atom_Row_Dialog d;
    d.dialog = Helical_Atoms_Dialog;
    d.spin = Atom_Count_Spin;
    d.phase = phase;
    d.help_page = "dialog_refphaatm4.htm";
    // Slots 1-5 x, y, z, B, Occ; 6-10 Mom, Phic, Phase, cone Phi, Theta.
    Atom_Row_Grid atoms{Helical_Atom_Grid, 1, 2, 0, 0, {{3, 1}, {5, 2}, {7, 3}, {9, 4}, {11, 5}}};
    atoms.first_box_column = 4;
    // Each inner pair is a value column and the parameter slot it shows; {9, 10} puts Cone
    // (Theta), the fifth pair, on slot 10.
    const Atom_Row_Grid helix{Helix_Grid, 0, 0, 0, 0, {{1, 6}, {3, 7}, {5, 8}, {7, 9}, {9, 10}}};
    d.grids = {atoms, helix};
    // The two numbers after the grid are the first and last value column a button covers: 3 to 7
    // is X, Y, Z, and 9 to 9 is B alone. Fix All has one entry per grid, so a new grid with boxes
    // needs its own.
    d.buttons = {{Refine_Positions_Button, Helical_Atom_Grid, 3, 7, Status_Refined},
                 {Refine_Biso_Button, Helical_Atom_Grid, 9, 9, Status_Refined},
                 {Fix_All_Button, Helical_Atom_Grid, 3, 11, Status_Fixed},
                 {Fix_All_Button, Helix_Grid, 1, 9, Status_Fixed}};
    Fill_Atom_Row_Dialog(d);
    return d;
}

void Dialog_Refphaatm4(int& phase) {
    // Phases count from 1, and the upper bound is the smaller of the job's phase count and the
    // engine's limit. The check reads the job directly, so a job must be open before the call.
    if (phase < 1 || phase > std::min(job().r.run.Nph, engine::NPHT)) return;
    Atom_Row_Dialog d = Load_Refphaatm4(phase);
    Run_Atom_Row_Dialog(d);
}

}  // namespace kestrel::ctlcraft
