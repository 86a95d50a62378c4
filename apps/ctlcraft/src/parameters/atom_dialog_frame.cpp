// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/atom_dialog_frame.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

// Carries atoms between the job's table and grids that show one atom per row. Fill_Atom_Row_Dialog
// must run first: it sizes the grids and sets the two row counters that Run_Atom_Row_Dialog relies
// on. The message loop then works on the cells, and the job's atoms are written in store, after
// the active rows and the new total have passed their checks. rows_shown follows the grids, while
// rows_kept remembers the lowest count reached, so that atoms removed and added again start blank.
gui::Grid_Column Atom_Value_Column(std::string heading, bool read_only) {
    return {std::move(heading), gui::Cell_Kind::Real, 44, read_only, Atom_Value_Format};
}

gui::Grid_Column Atom_Box_Column(bool read_only) { return {"", gui::Cell_Kind::Check_Box, 12, read_only}; }

// The spin and title calls name no dialog, so they must follow the load they apply to.
void Load_Atoms_Frame(int dialog, std::initializer_list<int> count_spins, int phase) {
    gui::WDialogLoad(dialog);
    for (int spin : count_spins) {
        gui::WDialogColour(spin, Count_Spin_Colour);
        gui::WDialogRangeInteger(spin, 0, Atom_Grid_Max_Rows);
    }
    gui::WDialogTitle(Atoms_Dialog_Title(phase));
}

void Atoms_Error_Box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// Drops spaces but not tabs; a text of blanks alone gives an empty string, which Atom_Row_Readable
// takes as missing.
std::string Trimmed_Text(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::optional<double> Read_Atom_Real(int grid, int column, int row) {
    double v = 0.0;
    if (gui::WGridGetCellReal(grid, column, row, v)) return v;
    return std::nullopt;
}

void Put_Atom_Value(int grid, int column, int row, float value, float code, const Code_Sharer_Counts& sharers) {
    Grid_Put_Refinable_Value(grid, column, row, value, Code_Status(sharers, code), Atom_Value_Format);
}

// Value and box columns alternate, hence the step of two: first 2 and last 6 rewrite columns 2, 4
// and 6.
void Restate_Atom_Values(int grid, int row, int first, int last, std::string_view status) {
    for (int c = first; c <= last; c += 2) {
        (void)gui::WInfoError();
        const std::optional<double> v = Read_Atom_Real(grid, c, row);
        if (gui::WInfoError() != gui::Error_None || !v) continue;
        Grid_Put_Refinable_Value(grid, c, row, *v, status, Atom_Value_Format);
    }
}

void Fill_Atom_Row(const Atom_Row_Grid& g, int row, const engine::Atom_Entry& atom, const Code_Sharer_Counts& sharers) {
    gui::WGridLabelRow(g.grid, row, Atom_Row_Label(row));
    if (g.label_column) gui::WGridPutCellString(g.grid, g.label_column, row, Trimmed_Text(atom.Atom));
    if (g.type_column) gui::WGridPutCellString(g.grid, g.type_column, row, Trimmed_Text(atom.Typ));
    if (g.mag_column) gui::WGridPutCellInteger(g.grid, g.mag_column, row, atom.Mag);
    if (g.vek_column) gui::WGridPutCellInteger(g.grid, g.vek_column, row, atom.Vek);
    for (const Atom_Slot_Cell& c : g.cells) {
        // Slots count from 1 and the atom's arrays from 0, so slot 1 is element 0.
        const auto k = static_cast<std::size_t>(c.slot - 1);
        Put_Atom_Value(g.grid, c.column, row, atom.Atom_Value[k], atom.Atom_Code[k], sharers);
    }
}

// Column 0 means the grid has no such column, and it is skipped rather than failed. The pending
// error is taken first, so the closing test covers the reads of this row.
bool Atom_Row_Readable(const Atom_Row_Grid& g, int row) {
    (void)gui::WInfoError();
    bool ok = true;
    for (int column : {g.label_column, g.type_column})
        if (column && Trimmed_Text(gui::WGridGetCellString(g.grid, column, row)).empty()) ok = false;
    for (int column : {g.mag_column, g.vek_column}) {
        long v = 0;
        if (column && !gui::WGridGetCellInteger(g.grid, column, row, v)) ok = false;
    }
    for (const Atom_Slot_Cell& c : g.cells)
        if (!Read_Atom_Real(g.grid, c.column, row)) ok = false;
    if (gui::WInfoError() != gui::Error_None) ok = false;
    return ok;
}

void Store_Atom_Row(const Atom_Row_Grid& g, int row, engine::Atom_Entry& atom) {
    // Trimming comes before the cut, so leading blanks do not use up the six characters.
    if (g.label_column) atom.Atom = Trimmed_Text(gui::WGridGetCellString(g.grid, g.label_column, row)).substr(0, 6);
    if (g.type_column) atom.Typ = Trimmed_Text(gui::WGridGetCellString(g.grid, g.type_column, row)).substr(0, 4);
    long v = 0;
    if (g.mag_column && gui::WGridGetCellInteger(g.grid, g.mag_column, row, v)) atom.Mag = static_cast<int>(v);
    if (g.vek_column && gui::WGridGetCellInteger(g.grid, g.vek_column, row, v)) atom.Vek = static_cast<int>(v);
    for (const Atom_Slot_Cell& c : g.cells) {
        const auto k = static_cast<std::size_t>(c.slot - 1);
        // A job value of 0.123456 shows as 0.12346; the difference of 0.000004 is below the limit
        // and the job keeps its digits. Typing 0.12347 differs by 0.000014 and is stored. The
        // small factor leaves room for rounding at exactly half a step.
        if (const std::optional<double> x = Read_Atom_Real(g.grid, c.column, row)) {
            // F10.5 shows five decimals: a cell within half a step of the
            // job's value is the job's value as shown, not a new entry.
            if (std::fabs(*x - static_cast<double>(atom.Atom_Value[k])) > 0.5e-5 * (1.0 + 1e-6))
                atom.Atom_Value[k] = static_cast<float>(*x);
        }
        // Stands outside the value test, so a box change alone still reaches the code.
        Grid_Get_Refine_Flag(g.grid, c.column + 1, row, atom.Atom_Code[k]);
    }
}

// old_rows tells which rows hold content to keep: going from 3 to 5 clears rows 4 and 5, and
// passing 0 clears them all.
void Size_Atom_Row_Grid(const Atom_Row_Grid& g, int old_rows, int m) {
    if (m <= 0) {
        gui::WGridState(g.grid, gui::Cell_State::Disabled);
        gui::WGridRows(g.grid, 0);
        return;
    }
    gui::WGridRows(g.grid, m);
    const int columns = static_cast<int>(gui::Grid_Columns(g.grid).size());
    for (int i = 1; i <= m; ++i) {
        gui::WGridLabelRow(g.grid, i, Atom_Row_Label(i));
        // Applied to old and new rows alike, up to the grid's last column.
        if (g.read_only_from > 0)
            for (int c = g.read_only_from; c <= columns; ++c)
                gui::WGridStateCell(g.grid, c, i, gui::Cell_State::Read_Only);
        if (i <= old_rows) continue;
        for (int c = 1; c <= columns; ++c) gui::WGridClearCell(g.grid, c, i);
    }
    // Also brings an active grid back after a count of 0 had disabled it.
    gui::WGridState(g.grid, g.active ? gui::Cell_State::Enabled : gui::Cell_State::Disabled);
}

namespace {

// The editor must have a job open; the pointer is followed without a test.
engine::Engine_State& job() { return editor().job->state; }

// phase counts from 1 and must be a valid phase; a negative count in the job reads as 0.
int phase_nat(int phase) { return std::max(job().r.phase[static_cast<std::size_t>(phase - 1)].Nat, 0); }

// The grids need the previous rows_shown to know which rows are new, so it is updated after them.
// With 5 atoms, going down to 3 and up to 6 leaves rows_kept at 3.
void resize_rows(Atom_Row_Dialog& d, int m) {
    for (const Atom_Row_Grid& g : d.grids) Size_Atom_Row_Grid(g, d.rows_shown, m);
    d.rows_shown = m;
    d.rows_kept = std::min(d.rows_kept, m);
}

// The spin's count taken: refused (the spin put back) when the table
// cannot hold it.
void count_changed(Atom_Row_Dialog& d) {
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(d.spin), 0, Atom_Grid_Max_Rows));
    if (m == d.rows_shown) return;
    const int total = Atom_Table_Total_With(job(), d.phase, m);
    // A smaller count passes even if the table is over its limit, since it can only lower the
    // total.
    if (m > d.rows_shown && total > Atom_Table_Capacity) {
        Atoms_Error_Box(Too_Many_Atoms_Text(d.phase, m, total));
        gui::WDialogPutInteger(d.spin, d.rows_shown);
        return;
    }
    resize_rows(d, m);
}

// OK: true when the job took the dialog (the dialog closes).
bool store(Atom_Row_Dialog& d) {
    // Checks come first and changes after, so an unreadable cell or a total over the limit leaves
    // the job as it was.
    const int m = d.rows_shown;
    for (int i = 1; i <= m; ++i)
        for (const Atom_Row_Grid& g : d.grids)
            if (g.active && !Atom_Row_Readable(g, i)) {
                Atoms_Error_Box("Some Cells are undefined");
                return false;
            }
    const int total = Atom_Table_Total_With(job(), d.phase, m);
    if (total > Atom_Table_Capacity) {
        Atoms_Error_Box(Too_Many_Atoms_Text(d.phase, m, total));
        return false;
    }
    engine::Engine_State& s = job();
    // Kept to find out afterwards whether OK changed anything.
    const std::vector<engine::Atom_Entry> before = s.r.atoms;
    const int nat_before = phase_nat(d.phase);
    // Atoms taken away and rows added again are new blank atoms, not the
    // old ones with the fields the dialog does not show.
    for (const int count : {d.rows_kept, m})
        if (count != phase_nat(d.phase))
            if (const Table_Edit e = Set_Phase_Atom_Count(s, d.phase, count); !e) {
                Atoms_Error_Box(e.message);
                return false;
            }
    // From here the phase holds m atoms, which Phase_Atom needs below. For 5 atoms cut to 3 and
    // raised to 6, the job went to 3 and then to 6, so atoms 4 to 6 began blank.
    d.rows_kept = m;
    for (int i = 1; i <= m; ++i)
        for (const Atom_Row_Grid& g : d.grids)
            if (g.active) Store_Atom_Row(g, i, Phase_Atom(s, d.phase, i));
    // The count is compared as well, because a blank atom added at the end of the table can leave
    // the entries equal.
    if (m != nat_before || !(s.r.atoms == before)) editor().Job_Edited = true;
    return true;
}

}  // namespace

void Fill_Atom_Row_Dialog(Atom_Row_Dialog& d) {
    const int nat = phase_nat(d.phase);
    gui::WDialogPutInteger(d.spin, nat);
    // Starting from 0 makes resize_rows clear every row, whatever an earlier fill left there.
    d.rows_shown = 0;
    resize_rows(d, nat);
    // Must follow resize_rows, which can only lower rows_kept and would leave it at its initial 0.
    d.rows_kept = nat;
    if (nat == 0) return;
    // Built once for all rows, since every value's status is worked out against the same job
    // codes.
    const Code_Sharer_Counts sharers(job());
    for (int i = 1; i <= nat; ++i)
        for (const Atom_Row_Grid& g : d.grids)
            if (g.active) Fill_Atom_Row(g, i, Phase_Atom(job(), d.phase, i), sharers);
}

void Run_Atom_Row_Dialog(Atom_Row_Dialog& d) {
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message msg = gui::Get_Message();
        // Closing the window leaves the loop without storing, like button 2.
        if (msg.kind == gui::Message_Kind::Close_Request && msg.window == d.dialog) break;
        // A count typed into the spin is taken before anything else (a
        // toolkit may report the spin's change late or not at all).
        if (msg.kind != gui::Message_Kind::Push_Button || msg.value1 != 2)
            if (gui::WDialogGetInteger(d.spin) != d.rows_shown) count_changed(d);
        if (msg.kind == gui::Message_Kind::Push_Button) {
            // Button 1 stores and closes only if store accepts, 2 leaves without storing, 9 opens
            // the help; other numbers are looked up in the dialog's buttons.
            const int b = msg.value1;
            if (b == 1) {
                if (store(d)) break;
            } else if (b == 2) {
                break;
            } else if (b == 9) {
                // No separator is added, so the directory setting or the page name has to bring
                // it.
                gui::WHelpFile(Trimmed_Text(editor().settings.help_directory) + d.help_page);
            } else {
                for (const Atom_Row_Dialog::Restate& r : d.buttons) {
                    // The search goes on after a match, so one button can rewrite several column
                    // ranges or grids.
                    if (r.button != b) continue;
                    const auto g = std::find_if(d.grids.begin(), d.grids.end(),
                                                [&](const Atom_Row_Grid& x) { return x.grid == r.grid; });
                    if (g == d.grids.end() || !g->active) continue;
                    for (int i = 1; i <= d.rows_shown; ++i) Restate_Atom_Values(r.grid, i, r.first, r.last, r.status);
                }
            }
            continue;
        }
        if (msg.kind != gui::Message_Kind::Field_Changed) continue;
        // The field is taken from value2 when that is set, otherwise from value1.
        const int field = msg.value2 != 0 ? msg.value2 : msg.value1;
        if (field == d.spin) {
            count_changed(d);
            continue;
        }
        // A toggle needs the cell left and the cell entered to be the same; a move from one cell
        // to another changes no box.
        const gui::Grid_Cell_Move cells = gui::WInfoGridCell();
        const Grid_Cell left{cells.column_left, cells.row_left};
        const Grid_Cell entered{cells.column_entered, cells.row_entered};
        for (const Atom_Row_Grid& g : d.grids)
            if (g.grid == field && g.active && left == entered && entered.column >= g.first_box_column)
                Grid_Toggle_Refinement(g.grid, 2, Atom_Value_Format, left, entered);
    }
    gui::WDialogUnload();
}

}  // namespace kestrel::ctlcraft
