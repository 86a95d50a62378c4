// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/moment_atoms_dialog.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/atom_dialog_frame.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/parameter_cells.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using engine::Atom_Entry;
using engine::Engine_State;
using gui::Cell_Kind;
using gui::Cell_State;
using gui::Grid_Column;

// Upper bound of the atom count in the dialog: the spin's range, the clamp of a typed count and
// the clamp of the job's count in fill all use it.
constexpr int Max_Rows = 500;
// Four text and integer columns and five value and box pairs fill columns 1 to 14 of the atom
// grid, so the kind stands in 15 and the last integer in 16. Both numbers must follow any change
// in atom_columns.
constexpr int Kind_Column = 15, Last_Column = 16;
// Side-row classes.
constexpr int Row_Moment = 0, Row_Betas = 1, Row_Form_Factor = 2, Row_Line = 10;
// Labels over the side grids.
constexpr int Moment_Label = 1371, Third_Label = 1372, Vector_Label = 1373, Atoms_Label = 1374;

// Converts an index that is already zero-based. Callers subtract 1 from slots, rows and atoms
// themselves, and a negative index would wrap to a huge one.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Returns a reference into the editor's job, not a copy, so a write through it changes the job at
// once.
Engine_State& job() { return editor().job->state; }

// Strips blanks only, at both ends; tabs and inner blanks stay, and a text of blanks alone becomes
// empty.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// ---- The control tables -----------------------------------------------------------

Grid_Column value_column(std::string heading, bool read_only = false) {
    return {std::move(heading), Cell_Kind::Real, 44, read_only, Atom_Value_Format};
}
Grid_Column box_column(bool read_only = false) { return {"", Cell_Kind::Check_Box, 12, read_only}; }

// The order is part of the logic: the grid gives the 1-based place in this list, rebuild tests
// those numbers, and the stored N_t is the place minus 1. "Mag + Aniso" is option 4 and N_t 3.
const std::vector<std::string> kind_items{"Isotropic",   "Magnetic",    "Anisotropic",
                                          "Mag + Aniso", "Form Factor", "Biso -> BAniso"};

// Value slot s of an atom (1 to 5 for X, Y, Z, B, Occ) lands in column 3 + 2s with its refine box
// in the column after it: B is slot 4, so its value is in column 11 and its box in 12. The fill,
// the buttons and the store all count on this.
std::vector<Grid_Column> atom_columns(bool lines) {
    std::vector<Grid_Column> c{{"Label", Cell_Kind::Text, 32},
                               {"Ntyp", Cell_Kind::Text, 24},
                               {"Mag. Rot.", Cell_Kind::Integer, 36},
                               {"Prog. Vec.", Cell_Kind::Integer, 36}};
    for (const char* h : {"X", "Y", "Z", "B", "Occ"}) {
        c.push_back(value_column(h));
        c.push_back(box_column());
    }
    c.push_back({"Therm. Fact.", Cell_Kind::Option, 80, false, {}, kind_items});
    c.push_back({lines ? "Ndvk" : "Species", Cell_Kind::Integer, 32});
    return c;
}

// Pair p (from 1) takes column 2p - 1 for the value and 2p for the refine box. With blank_last the
// final pair is read-only and serves only as a filler.
std::vector<Grid_Column> pair_columns(const std::vector<std::string>& headings, bool blank_last = false) {
    std::vector<Grid_Column> c;
    for (std::size_t p = 0; p < headings.size(); ++p) {
        const bool blank = blank_last && p + 1 == headings.size();
        c.push_back(value_column(headings[p], blank));
        c.push_back(box_column(blank));
    }
    return c;
}

// Headings for registration only: fill relabels the first six pairs by Moment_Headings, and the
// seventh keeps MPhase.
const std::vector<std::string> defined_moment_headings{"RX/RM", "RY/RPHI", "RZ/RTHET", "IX/IM",
                                                       "IY/IPHI", "IZ/ITHET", "MPhase"};
// Fourteen pairs, wide enough for a form factor row. Third_Grid_Headings uses this list again when
// both classes of row share the grid.
const std::vector<std::string> defined_third_headings{"B11/F1", "B22/F2", "B33/F3", "B12/F4", "B13/F5",
                                                      "B23/F6", "F7",     "F8",     "F9",     "F10",
                                                      "F11",    "F12",    "F13",    "F14"};

// Seven pairs take columns 1 to 14, which puts Dep in 15 and Dvek in 16, the numbers used when
// line rows are put, kept and stored.
std::vector<Grid_Column> vector_columns() {
    std::vector<Grid_Column> c = pair_columns({"Dx", "Dy", "Dz", "Dxi", "Dyi", "Dzi", "DPhas"});
    c.push_back({"Dep", Cell_Kind::Integer, 28});
    c.push_back({"Dvek", Cell_Kind::Integer, 28});
    return c;
}

// Builds the resource of either dialog from its kind. A vector_grid of 0 means that the dialog has
// no such grid, and its label is then left out too.
void register_dialog(const Moment_Dialog_Kind& k) {
    gui::Dialog_Resource d{k.dialog, "Atoms Information", {}};
    d.fields.push_back({Atoms_Label, gui::Field_Kind::Label, "List of Atoms"});
    gui::Dialog_Field count{Atom_Count_Spin, gui::Field_Kind::Integer, "Number of Atoms:"};
    count.minimum = 0;
    count.maximum = Max_Rows;
    d.fields.push_back(count);
    auto grid = [&](int id, std::vector<Grid_Column> columns) {
        gui::Dialog_Field g{id, gui::Field_Kind::Grid, ""};
        g.columns = std::move(columns);
        g.report_changes = true;
        d.fields.push_back(g);
    };
    grid(k.atom_grid, atom_columns(k.lines));
    d.fields.push_back({Moment_Label, gui::Field_Kind::Label, "Magnetic Moments"});
    grid(k.moment_grid, pair_columns(defined_moment_headings));
    d.fields.push_back({Third_Label, gui::Field_Kind::Label,
                        k.lines ? "Anisotropic Thermal Factors" : "Anisotropic Thermal Factors / Form Factors"});
    grid(k.third_grid, pair_columns(defined_third_headings));
    if (k.vector_grid) {
        d.fields.push_back({Vector_Label, gui::Field_Kind::Label, "Further Moment Lines"});
        grid(k.vector_grid, vector_columns());
    }
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Refine_Baniso_Button, "Refine B_aniso"},
                            {Fix_All_Button, "Fix All"}, {9, "Help"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

// ---- Cells ------------------------------------------------------------------------

std::optional<double> read_real(int grid, int column, int row) {
    double v = 0.0;
    // An empty result marks a cell that does not read, so callers can tell an undefined cell from
    // a zero.
    if (gui::WGridGetCellReal(grid, column, row, v)) return v;
    return std::nullopt;
}

std::optional<long> read_integer(int grid, int column, int row) {
    long v = 0;
    if (gui::WGridGetCellInteger(grid, column, row, v)) return v;
    return std::nullopt;
}

// The slots (1-based first, count) of a side-row class.
std::pair<int, int> slots_of(int row_class) {
    // Slots 1 to 5 belong to the atom grid, 6 to 12 to the moment, 13 to 18 to the betas and 19 to
    // 32 to the form factor.
    if (row_class == Row_Moment) return {6, 7};
    if (row_class == Row_Betas) return {13, 6};
    if (row_class == Row_Form_Factor) return {19, 14};
    return {7 * (row_class - Row_Line) + 12, 7};
}

// A value put with the status of its code; what the cell then reads is
// noted, so that OK keeps the job's digits of a cell left as it was.
void put_job_value(Moment_Atoms_State& st, int grid, int column, int row, int atom_row, int slot, const Atom_Entry& a,
                   const Code_Sharer_Counts& sharers) {
    // The cell may show fewer digits than the job holds. The pair noted below is the number read
    // back from the cell and the job's own float, keyed by atom and slot, for kept_digits to
    // compare at OK.
    const float value = a.Atom_Value[at(slot - 1)];
    Grid_Put_Refinable_Value(grid, column, row, value, Code_Status(sharers, a.Atom_Code[at(slot - 1)]),
                             Atom_Value_Format);
    if (const std::optional<double> shown = read_real(grid, column, row)) st.shown[{atom_row, slot}] = {*shown, value};
}

// If the cell still reads exactly what it read after the fill, the job's float is returned
// unrounded; otherwise the number read is. When 0.123456 shows as 0.1235 and is left alone,
// 0.123456 is stored again. Atoms added in the dialog have no note and take the number read.
float kept_digits(const Moment_Atoms_State& st, int atom_row, int slot, double read) {
    const auto it = st.shown.find({atom_row, slot});
    if (it != st.shown.end() && it->second.first == read) return it->second.second;
    return static_cast<float>(read);
}

// The job's codes, counted once for a fill and only when a fill needs them.
struct Lazy_Sharers {
    // A table passed in by the caller is used as it is and must outlive this object; without one,
    // the first call of get counts the job, and later calls in the same rebuild share that result.
    const Code_Sharer_Counts* given = nullptr;
    std::unique_ptr<Code_Sharer_Counts> own;
    const Code_Sharer_Counts& get() {
        if (given) return *given;
        if (!own) own = std::make_unique<Code_Sharer_Counts>(job());
        return *own;
    }
};

// ---- The side grids ---------------------------------------------------------------

void set_cell_state(int grid, int column, int row, bool enabled) {
    gui::WGridStateCell(grid, column, row, enabled ? Cell_State::Enabled : Cell_State::Read_Only);
}

// Side row k of a grid: its heading, then the kept cells of its atom's row
// of that class, or the job's slots of the atom, or zeros for an atom added
// in the dialog.
void put_side_row(Moment_Atoms_State& st, int grid, int k, const Side_Row& r, int pairs_shown, Lazy_Sharers& sharers) {
    // The test for 0 is needed because 0 stands for a missing vector grid and must not match as
    // one.
    const bool vector = grid == st.kind->vector_grid && grid != 0;
    gui::WGridLabelRow(grid, k, vector ? Atom_Row_Label(r.atom) : Atom_Row_Label_Left(r.atom));
    const auto [first, count] = slots_of(r.kind);
    const auto kept = st.kept.find({r.kind, r.atom});
    // Atoms count from 1 within the phase. The flag is false for an atom added in the dialog,
    // whose slots must not be read from the job, since that place in the table may belong to
    // another phase.
    const bool from_job = r.atom <= static_cast<int>(st.from_job.size()) && st.from_job[at(r.atom - 1)];
    const Atom_Entry blank;
    // The offset is the number of table entries before this phase: with offset 10, atom 3 is entry
    // 12, counted from zero. An added atom binds to the blank entry, which also supplies its Dep
    // and Dvek below.
    const Atom_Entry& a = from_job ? job().r.atoms[at(st.offset + r.atom - 1)] : blank;
    for (int p = 1; p <= pairs_shown; ++p) {
        const int c = 2 * p - 1;
        // Rows of both classes can share the third grid. A betas row has 6 pairs, so in the layout
        // of 14 pairs its pairs 7 to 14, columns 13 to 28, are cleared and locked.
        if (p > count) {
            gui::WGridClearCell(grid, c, k);
            gui::WGridClearCell(grid, c + 1, k);
            set_cell_state(grid, c, k, false);
            set_cell_state(grid, c + 1, k, false);
            continue;
        }
        // Enabled explicitly, because the same grid row may have locked these cells for an atom of
        // another class in the last build.
        set_cell_state(grid, c, k, true);
        set_cell_state(grid, c + 1, k, true);
        // Kept cells come before the job's values, so what the user typed survives a rebuild.
        if (kept != st.kept.end() && at(p - 1) < kept->second.cells.size()) {
            const Kept_Cell& cell = kept->second.cells[at(p - 1)];
            if (cell.value) {
                gui::WGridPutCellReal(grid, c, k, *cell.value, Atom_Value_Format);
                gui::WGridColourCell(grid, c, k, cell.colour.value_or(Colour_Fixed));
            } else {
                // A cell that was undefined when kept comes back empty instead of as zero, so OK
                // can still report it.
                gui::WGridClearCell(grid, c, k);
            }
            gui::WGridPutCellCheckBox(grid, c + 1, k, cell.box);
        } else if (from_job) {
            put_job_value(st, grid, c, k, r.atom, first + p - 1, a, sharers.get());
        } else {
            Grid_Put_Refinable_Value(grid, c, k, 0.0, Status_Fixed, Atom_Value_Format);
        }
    }
    // Line rows alone have the two integers after the pairs. They follow the same precedence: the
    // kept row first, then the entry chosen above.
    if (r.kind >= Row_Line) {
        const int m = r.kind - Row_Line;
        std::optional<long> dep, dvek;
        if (kept != st.kept.end()) {
            dep = kept->second.dep;
            dvek = kept->second.dvek;
        } else {
            dep = a.Dep.get()[at(m - 1)];
            dvek = a.Dvek.get()[at(m - 1)];
        }
        for (auto [column, v] : {std::pair{15, dep}, std::pair{16, dvek}}) {
            if (v) gui::WGridPutCellInteger(grid, column, k, *v);
            else gui::WGridClearCell(grid, column, k);
        }
    }
}

// The rows a side grid shows now, read into the kept rows by their atoms.
void keep_side_rows(Moment_Atoms_State& st, int grid, const std::vector<Side_Row>& rows) {
    // build_grid disables a grid without rows, so a disabled grid has nothing to keep.
    if (grid == 0 || gui::Grid_State(grid) == Cell_State::Disabled) return;
    const int shown = gui::Grid_Row_Count(grid);
    // Row k of the grid belongs to entry k of the list from the last build; the smaller of the two
    // lengths bounds the loop.
    for (std::size_t k = 0; k < rows.size() && static_cast<int>(k) < shown; ++k) {
        const int row = static_cast<int>(k) + 1;
        Kept_Row kept;
        const int count = slots_of(rows[k].kind).second;
        for (int p = 1; p <= count; ++p) {
            Kept_Cell cell;
            cell.value = read_real(grid, 2 * p - 1, row);
            cell.colour = gui::Grid_Cell_Text_Colour(grid, 2 * p - 1, row);
            cell.box = gui::WGridGetCellCheckBox(grid, 2 * p, row);
            kept.cells.push_back(cell);
        }
        if (rows[k].kind >= Row_Line) {
            kept.dep = read_integer(grid, 15, row);
            kept.dvek = read_integer(grid, 16, row);
        }
        (void)gui::WInfoError();
        // Keyed by class and atom, not by grid row, so the cells find their atom again when rows
        // above them come or go. An entry for a row that is not shown now is left untouched.
        st.kept[{rows[k].kind, rows[k].atom}] = kept;
    }
}

int kind_option(const Moment_Atoms_State& st, int row) { return gui::WGridGetCellMenu(st.kind->atom_grid, Kind_Column, row); }

// The further moment lines asked for in row i; a count past the atom's
// slots is refused with a box and goes back to the count of the last build.
int line_count(Moment_Atoms_State& st, int row, const std::vector<int>& last_lines) {
    // Without lines the last column holds the species number, which must not be taken for a count.
    if (!st.kind->lines) return 0;
    const std::optional<long> n = read_integer(st.kind->atom_grid, Last_Column, row);
    (void)gui::WInfoError();
    if (!n) return 0;
    if (*n > Moment_Line_Limit) {
        // A row that the last build did not have goes back to 0 lines.
        const int back = row <= static_cast<int>(last_lines.size()) ? last_lines[at(row - 1)] : 0;
        Parameter_Error_Box(Atom_Row_Label(row) + ": " + std::to_string(*n) +
                            " further moment lines (Ndvk) do not fit the atom's parameters: at most " +
                            std::to_string(Moment_Line_Limit) + " lines are allowed");
        // The old count is also written to the cell; otherwise the next follow_atom_grid would
        // find the refused number again and repeat the box.
        gui::WGridPutCellInteger(st.kind->atom_grid, Last_Column, row, back);
        return back;
    }
    // A negative count gives no lines.
    return static_cast<int>(std::max<long>(*n, 0));
}

void build_grid(Moment_Atoms_State& st, int grid, const std::vector<Side_Row>& rows, int pairs_shown,
                Lazy_Sharers& sharers) {
    if (grid == 0) return;
    // The disabled state doubles as the mark for an empty grid, which keep_side_rows and the
    // buttons test.
    if (rows.empty()) {
        gui::WGridRows(grid, 0);
        gui::WGridState(grid, Cell_State::Disabled);
        return;
    }
    gui::WGridState(grid, Cell_State::Enabled);
    gui::WGridRows(grid, static_cast<int>(rows.size()));
    for (std::size_t k = 0; k < rows.size(); ++k)
        put_side_row(st, grid, static_cast<int>(k) + 1, rows[k], pairs_shown, sharers);
}

// Lays out and fills the side grids from the atom grid's kinds and line
// counts; the rows of every side grid follow their atoms (a row not shown
// is kept and comes back with its atom).
void rebuild(Moment_Atoms_State& st, bool at_load, const Code_Sharer_Counts* counted = nullptr) {
    const Moment_Dialog_Kind& k = *st.kind;
    if (!at_load) {
        // The cells must be read while the row lists still describe what the grids show, thus
        // before any grid is laid out anew. At load the grids hold nothing of the user's yet.
        keep_side_rows(st, k.moment_grid, st.moment_rows);
        keep_side_rows(st, k.third_grid, st.third_rows);
        keep_side_rows(st, k.vector_grid, st.vector_rows);
    }
    std::vector<Side_Row> moment, third, lines;
    // A refused line count goes back to the count of the last build.
    const std::vector<int> last_lines = st.built_lines;
    st.built_option.assign(at(st.rows_shown), 0);
    st.built_lines.assign(at(st.rows_shown), 0);
    int betas = 0, form_factors = 0;
    for (int i = 1; i <= st.rows_shown; ++i) {
        // Options 2 and 4 need a moment row, 3 and 4 a betas row, 5 a form factor row; 1, 6 and no
        // choice need none. In the dialog without lines, atoms with options 4, 5 and 2 give moment
        // rows for atoms 1 and 3, and third rows for atom 1 (betas) and atom 2 (form factor).
        const int option = kind_option(st, i);
        if (option == 2 || option == 4) moment.push_back({i, Row_Moment});
        if (option == 3 || option == 4) {
            third.push_back({i, Row_Betas});
            ++betas;
        }
        if (option == 5 && !k.lines) {
            third.push_back({i, Row_Form_Factor});
            ++form_factors;
        }
        const int n = line_count(st, i, last_lines);
        for (int m = 1; m <= n; ++m) lines.push_back({i, Row_Line + m});
        st.built_option[at(i - 1)] = option;
        st.built_lines[at(i - 1)] = n;
    }
    Lazy_Sharers sharers{counted, nullptr};
    build_grid(st, k.moment_grid, moment, 7, sharers);
    if (!third.empty()) {
        // The layout depends on which classes are present, so the columns are set before any cell
        // is put. Its column count covers values and boxes: 14 columns are 7 pairs, 28 are 14.
        const Third_Grid_Layout layout = Third_Grid_Headings(betas, form_factors);
        gui::WGridColumns(k.third_grid, pair_columns(layout.headings, layout.blank_last_pair));
        build_grid(st, k.third_grid, third, layout.columns / 2, sharers);
    } else {
        build_grid(st, k.third_grid, third, 0, sharers);
    }
    build_grid(st, k.vector_grid, lines, 7, sharers);
    // The lists are replaced only now, and from here on they describe the rows the grids show; the
    // next keep_side_rows and the store rely on that match.
    st.moment_rows = std::move(moment);
    st.third_rows = std::move(third);
    st.vector_rows = std::move(lines);
}

// A rebuild when the kinds or line counts of the atom grid changed since
// the last one (a toolkit may report a change late or not at all).
void follow_atom_grid(Moment_Atoms_State& st) {
    // A differing size means the last build was for another number of rows. With no atoms both are
    // 0 and nothing is rebuilt.
    bool same = static_cast<int>(st.built_option.size()) == st.rows_shown;
    for (int i = 1; same && i <= st.rows_shown; ++i) {
        same = kind_option(st, i) == st.built_option[at(i - 1)];
        if (same && st.kind->lines) {
            const std::optional<long> n = read_integer(st.kind->atom_grid, Last_Column, i);
            (void)gui::WInfoError();
            // The count is cut to one past the limit, not to the limit: a count that is too large
            // then never equals a built one, and the rebuild that follows lets line_count refuse
            // it. Empty and negative cells compare as 0, as they were built.
            same = std::clamp<long>(n.value_or(0), 0, Moment_Line_Limit + 1) == st.built_lines[at(i - 1)];
        }
    }
    if (!same) rebuild(st, false);
}

// ---- The atom grid ----------------------------------------------------------------

void blank_atom_row(const Moment_Atoms_State& st, int row) {
    // Unlike the side cells of an added atom, which start at zero, its cells here start empty.
    for (int c = 1; c <= Last_Column; ++c) gui::WGridClearCell(st.kind->atom_grid, c, row);
    gui::WGridLabelRow(st.kind->atom_grid, row, Atom_Row_Label(row));
}

void fill_atom_grid(Moment_Atoms_State& st, const Code_Sharer_Counts& sharers) {
    const int g = st.kind->atom_grid;
    gui::WGridRows(g, st.rows_shown);
    for (int i = 1; i <= st.rows_shown; ++i) {
        const Atom_Entry& a = job().r.atoms[at(st.offset + i - 1)];
        gui::WGridLabelRow(g, i, Atom_Row_Label(i));
        gui::WGridPutCellString(g, 1, i, a.Atom);
        gui::WGridPutCellString(g, 2, i, a.Typ);
        gui::WGridPutCellInteger(g, 3, i, a.Mag);
        gui::WGridPutCellInteger(g, 4, i, a.Vek);
        // Slots 1 to 5 go to columns 5, 7, 9, 11 and 13. Row and atom number are the same in this
        // grid.
        for (int s = 1; s <= 5; ++s) put_job_value(st, g, 3 + 2 * s, i, i, s, a, sharers);
        // Kinds 0 to 4 show their option; another kind shows none and keeps
        // its value until the user chooses one.
        if (a.N_t >= 0 && a.N_t <= 4) gui::WGridPutCellOption(g, Kind_Column, i, a.N_t + 1);
        // The two dialogs use this column for different members, Nki with lines and Spc without;
        // store_atom_row makes the same choice on the way back.
        gui::WGridPutCellInteger(g, Last_Column, i, st.kind->lines ? a.Nki : a.Spc);
    }
}

void count_changed(Moment_Atoms_State& st) {
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Atom_Count_Spin), 0, Max_Rows));
    if (m == st.rows_shown) return;
    // The capacity is shared by all phases, so the check takes the total with this phase's count
    // replaced by m.
    const int total = Atom_Table_Total_With(job(), st.phase, m);
    // Only growth is refused; a smaller count passes even if the total is still above the
    // capacity.
    if (m > st.rows_shown && total > Atom_Table_Capacity) {
        Parameter_Error_Box(Too_Many_Atoms_Text(st.phase, m, total));
        // Puts the spin back to the rows shown; otherwise the loop in run would see a difference
        // at the next message and show the box again.
        gui::WDialogPutInteger(Atom_Count_Spin, st.rows_shown);
        return;
    }
    // Rows past m go with what was kept for them; rows added are new atoms.
    for (auto it = st.kept.begin(); it != st.kept.end();) it = it->first.second > m ? st.kept.erase(it) : std::next(it);
    for (auto it = st.shown.begin(); it != st.shown.end();) it = it->first.first > m ? st.shown.erase(it) : std::next(it);
    const int g = st.kind->atom_grid;
    const int old = st.rows_shown;
    // Added entries are false, even for a number the job had at load: going from 5 atoms to 3 and
    // back to 5 leaves atoms 4 and 5 marked as new.
    st.from_job.resize(at(m), false);
    st.rows_shown = m;
    if (m == 0) {
        gui::WGridRows(g, 0);
        gui::WGridState(g, Cell_State::Disabled);
    } else {
        gui::WGridState(g, Cell_State::Enabled);
        gui::WGridRows(g, m);
        for (int i = old + 1; i <= m; ++i) blank_atom_row(st, i);
    }
    rebuild(st, false);
}

// ---- Buttons ----------------------------------------------------------------------

bool enabled(int grid) { return grid != 0 && gui::Grid_State(grid) != Cell_State::Disabled; }

// Does nothing for a missing or disabled grid, so press can call it for every side grid without
// asking which ones the dialog has.
void restate_grid(int grid, int last_value_column, std::string_view status) {
    if (!enabled(grid)) return;
    const int rows = gui::Grid_Row_Count(grid);
    for (int r = 1; r <= rows; ++r) Restate_Atom_Values(grid, r, 1, last_value_column, status);
}

void press(Moment_Atoms_State& st, int button) {
    const Moment_Dialog_Kind& k = *st.kind;
    // Read from the grid because its layout changes with the rows: the last value column is 13 of
    // 14 or 27 of 28.
    const int third_columns = static_cast<int>(gui::Grid_Columns(k.third_grid).size());
    for (int i = 1; i <= st.rows_shown; ++i) {
        // X, Y and Z have their values in columns 5, 7 and 9, B in 11 and Occ in 13.
        if (button == Refine_Positions_Button) Restate_Atom_Values(k.atom_grid, i, 5, 9, Status_Refined);
        if (button == Refine_Biso_Button) Restate_Atom_Values(k.atom_grid, i, 11, 11, Status_Refined);
        if (button == Fix_All_Button) Restate_Atom_Values(k.atom_grid, i, 5, 13, Status_Fixed);
    }
    if (button == Refine_Baniso_Button) restate_grid(k.third_grid, third_columns - 1, Status_Refined);
    if (button == Fix_All_Button) {
        // Column 13 is the seventh and last value column of the moment and vector grids; Dep and
        // Dvek behind it in the vector grid have no status.
        restate_grid(k.moment_grid, 13, Status_Fixed);
        restate_grid(k.third_grid, third_columns - 1, Status_Fixed);
        restate_grid(k.vector_grid, 13, Status_Fixed);
    }
}

// ---- OK ---------------------------------------------------------------------------

constexpr const char* Undefined_Cells = "Some Cells are undefined";

// Row i of the atom grid into atom i of the phase, cell after cell; false
// at the first cell that does not read (the cells before it are stored).
bool store_atom_row(Moment_Atoms_State& st, int i) {
    Engine_State& s = job();
    const int g = st.kind->atom_grid;
    (void)gui::WInfoError();
    std::string label = trimmed(gui::WGridGetCellString(g, 1, i));
    // The label is cut to 6 characters after trimming, so leading blanks do not use up places.
    Phase_Atom(s, st.phase, i).Atom = label.substr(0, std::min<std::size_t>(label.size(), 6));
    // The type and the kind go through the atom table, which keeps the
    // SASH records of the phases with their atoms.
    const std::string typ = trimmed(gui::WGridGetCellString(g, 2, i));
    // Only a changed type goes through the table. A refused one is reported, and the rest of the
    // row is still stored.
    if (trimmed(Phase_Atom(s, st.phase, i).Typ) != typ)
        if (Table_Edit e = Set_Atom_Type(s, st.phase, i, typ); !e) Parameter_Error_Box(e.message);
    // Taken after the type edit, and again as b after the kind edit, so that no reference from
    // before a table edit is used.
    Atom_Entry& a = Phase_Atom(s, st.phase, i);
    const std::optional<long> mag = read_integer(g, 3, i);
    if (!mag) return false;
    a.Mag = static_cast<int>(*mag);
    const std::optional<long> vek = read_integer(g, 4, i);
    if (!vek) return false;
    a.Vek = static_cast<int>(*vek);
    for (int slot = 1; slot <= 5; ++slot) {
        const std::optional<double> v = read_real(g, 3 + 2 * slot, i);
        if (!v) return false;
        a.Atom_Value[at(slot - 1)] = kept_digits(st, i, slot, *v);
        // The value and its refine flag are stored together, slot by slot; the flag comes from the
        // box in the column after the value.
        Grid_Get_Refine_Flag(g, 4 + 2 * slot, i, a.Atom_Code[at(slot - 1)]);
    }
    const int option = kind_option(st, i);
    // Option 0 is a row where no kind is chosen, and its N_t stays as the job has it. An unchanged
    // kind does not reach the table.
    if (option > 0 && a.N_t != option - 1)
        if (Table_Edit e = Set_Atom_Thermal_Kind(s, st.phase, i, option - 1); !e) Parameter_Error_Box(e.message);
    Atom_Entry& b = Phase_Atom(s, st.phase, i);
    const std::optional<long> last = read_integer(g, Last_Column, i);
    if (!last) return false;
    if (st.kind->lines) {
        b.Nki = static_cast<int>(std::min<long>(*last, Moment_Line_Limit));
    } else if (!Owns_Sash_Record(b, st.jbt)) {
        // A SASH atom's Spc is the number of its record, not a species.
        b.Spc = static_cast<int>(*last);
    }
    return gui::WInfoError() == gui::Error_None;
}

// A side grid's rows into their atoms; the first cell that does not read
// stops the grid with the box.
void store_side_grid(Moment_Atoms_State& st, int grid, const std::vector<Side_Row>& rows) {
    if (grid == 0) return;
    Engine_State& s = job();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        const Side_Row& r = rows[k];
        // Phase_Atom must not be asked for an atom beyond the count that store has just set.
        if (r.atom > st.rows_shown) continue;
        Atom_Entry& a = Phase_Atom(s, st.phase, r.atom);
        const auto [first, count] = slots_of(r.kind);
        (void)gui::WInfoError();
        // A list longer than the grid counts as undefined cells instead of reading rows that do
        // not exist.
        bool bad = row > gui::Grid_Row_Count(grid);
        for (int p = 1; p <= count && !bad; ++p) {
            const int slot = first + p - 1;
            const std::optional<double> v = read_real(grid, 2 * p - 1, row);
            if (!v) {
                bad = true;
                break;
            }
            // The slot is counted within the class: the third value of a form factor row is slot
            // 19 + 3 - 1 = 21, index 20 in the arrays.
            a.Atom_Value[at(slot - 1)] = kept_digits(st, r.atom, slot, *v);
            Grid_Get_Refine_Flag(grid, 2 * p, row, a.Atom_Code[at(slot - 1)]);
        }
        if (!bad && r.kind >= Row_Line) {
            const int m = r.kind - Row_Line;
            const std::optional<long> dep = read_integer(grid, 15, row);
            const std::optional<long> dvek = read_integer(grid, 16, row);
            // Each of the two integers is limited to 0 up to Moment_Line_Index_Maximum and stored
            // if it reads, even when the other one does not.
            if (dep) a.Dep.ref()[at(m - 1)] = static_cast<int>(std::clamp<long>(*dep, 0, Moment_Line_Index_Maximum));
            if (dvek)
                a.Dvek.ref()[at(m - 1)] = static_cast<int>(std::clamp<long>(*dvek, 0, Moment_Line_Index_Maximum));
            bad = !dep || !dvek;
        }
        if (gui::WInfoError() != gui::Error_None || bad) {
            Parameter_Error_Box(Undefined_Cells);
            // Rows above this one are already stored, and those below it leave the job's values as
            // they were. The other side grids are still stored by the caller.
            return;
        }
    }
}

// Stores the dialog into the job; false when the dialog stays open.
bool store(Moment_Atoms_State& st) {
    Engine_State& s = job();
    // A copy of the table entries of all phases, since changing this phase's count can affect
    // entries outside it; the comparison at the end needs the state before any edit.
    const std::vector<Atom_Entry> before(s.r.atoms.begin(), s.r.atoms.begin() + Atom_Table_Total(s));
    const int nat_before = s.r.phase[at(st.phase - 1)].Nat;
    // The count comes first because the rows below address atoms 1 to rows_shown of the phase. A
    // refusal is the one case that keeps the dialog open, and no cell has been stored by then.
    if (Table_Edit e = Set_Phase_Atom_Count(s, st.phase, st.rows_shown); !e) {
        Parameter_Error_Box(e.message);
        return false;
    }
    for (int i = 1; i <= st.rows_shown; ++i)
        if (!store_atom_row(st, i)) {
            // An undefined cell ends the atom rows but not the store: the side grids follow, and
            // the dialog closes.
            Parameter_Error_Box(Undefined_Cells);
            break;
        }
    store_side_grid(st, st.kind->moment_grid, st.moment_rows);
    store_side_grid(st, st.kind->third_grid, st.third_rows);
    store_side_grid(st, st.kind->vector_grid, st.vector_rows);
    const std::vector<Atom_Entry> after(s.r.atoms.begin(), s.r.atoms.begin() + Atom_Table_Total(s));
    // Equal counts and equal entries report no change, so an OK without edits does not count as
    // one.
    Note_Job_Change(nat_before != s.r.phase[at(st.phase - 1)].Nat || before != after);
    return true;
}

Moment_Atoms_State fill(const Moment_Dialog_Kind& kind, int phase) {
    Moment_Atoms_State st;
    st.kind = &kind;
    st.phase = phase;
    st.offset = Phase_Atom_Offset(job(), phase);
    const engine::Phase_Control& pc = job().r.phase[at(phase - 1)];
    st.jbt = pc.Jbt;
    // Both counts start from the job's Nat, limited to what the grid can show.
    st.loaded_nat = st.rows_shown = std::clamp(pc.Nat, 0, Max_Rows);
    st.from_job.assign(at(st.rows_shown), true);
    const std::vector<std::string> headings = Moment_Headings(pc.Jbt, pc.Isy, !kind.lines);
    // Heading c (from zero) goes over value column 2c + 1, so six headings cover columns 1 to 11.
    for (std::size_t c = 0; c < headings.size(); ++c)
        gui::WGridLabelColumn(kind.moment_grid, 2 * static_cast<int>(c) + 1, headings[c]);
    gui::WDialogPutInteger(Atom_Count_Spin, st.rows_shown);
    // With no atoms there is nothing to count or build, and every grid the dialog has is disabled
    // until count_changed adds rows.
    if (st.rows_shown == 0) {
        for (int g : {kind.atom_grid, kind.moment_grid, kind.third_grid, kind.vector_grid})
            if (g != 0) gui::WGridState(g, Cell_State::Disabled);
        return st;
    }
    const Code_Sharer_Counts sharers(job());
    fill_atom_grid(st, sharers);
    // Must follow fill_atom_grid, because rebuild reads the kinds and line counts from the atom
    // grid's cells. The sharers are passed on so the job's codes are counted once for the whole
    // fill.
    rebuild(st, true, &sharers);
    return st;
}

void run(const Moment_Dialog_Kind& kind, int phase) {
    const Engine_State& s = job();
    // A phase outside the job returns before anything is loaded, so there is nothing to unload.
    if (phase < 1 || phase > std::min(s.r.run.Nph, engine::NPHT)) return;
    Moment_Atoms_State st = Load_Moment_Atoms(kind, phase);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == kind.dialog) break;
        // Cancel skips the checks below, which could otherwise show an error box about input that
        // is being dropped.
        const bool cancel = m.kind == gui::Message_Kind::Push_Button && m.value1 == 2;
        if (!cancel) {
            // The spin's count and the atom grid's kinds and line counts as
            // they stand, before anything reads the grids.
            if (gui::WDialogGetInteger(Atom_Count_Spin) != st.rows_shown) count_changed(st);
            // Comes after the count check because it compares rows 1 to rows_shown. With both
            // done, a button finds side grids that match the atom grid, even if no change message
            // came before it.
            follow_atom_grid(st);
        }
        if (m.kind == gui::Message_Kind::Push_Button) {
            const int b = m.value1;
            if (b == 1) {
                // A store that fails leaves the loop running with the cells as they are.
                if (store(st)) break;
            } else if (b == 2) {
                break;
            } else if (b == 9) {
                gui::WHelpFile(trimmed(editor().settings.help_directory) + kind.help_page);
            } else {
                press(st, b);
            }
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        const int field = m.value2 != 0 ? m.value2 : m.value1;
        const gui::Grid_Cell_Move cells = gui::WInfoGridCell();
        const Grid_Cell left{cells.column_left, cells.row_left};
        const Grid_Cell entered{cells.column_entered, cells.row_entered};
        if (field == kind.atom_grid || field == kind.vector_grid) {
            // The refine boxes of the value columns (the atom grid's from 6
            // on: its columns 1 to 4 hold texts and integers); the kind and
            // count columns were followed above.
            const int first_box = field == kind.atom_grid ? 6 : 2;
            // The upper bound of 14 keeps the integer or option columns 15 and 16 out in both
            // grids; the lower bound is the first box column, 6 or 2.
            if (left.column >= first_box && left.column <= 14)
                Grid_Toggle_Refinement(field, 2, Atom_Value_Format, left, entered);
        } else if (field == kind.moment_grid || field == kind.third_grid) {
            // These two grids consist of pairs alone, so no column has to be excluded.
            Grid_Toggle_Refinement(field, 2, Atom_Value_Format, left, entered);
        }
    }
    gui::WDialogUnload();
}

}  // namespace

// One static object for the whole run: the dialog's state keeps a pointer to it, so it must
// outlive every dialog. The 0 and the false say that it has neither a vector grid nor further
// moment lines.
const Moment_Dialog_Kind& Refphaatm5_Kind() {
    static const Moment_Dialog_Kind k{Refphaatm5_Dialog, Atm5_Atom_Grid, Atm5_Moment_Grid, Atm5_Third_Grid, 0, false,
                                      "dialog_refphaatm5.htm"};
    return k;
}

const Moment_Dialog_Kind& Refphaatm6_Kind() {
    static const Moment_Dialog_Kind k{Refphaatm6_Dialog, Atm6_Atom_Grid, Atm6_Moment_Grid, Atm6_Aniso_Grid,
                                      Atm6_Vector_Grid,  true,           "dialog_refphaatm6.htm"};
    return k;
}

// Called at every load, but registers both dialogs only the first time.
void Register_Moment_Atoms_Dialogs() {
    static bool done = false;
    if (done) return;
    done = true;
    register_dialog(Refphaatm5_Kind());
    register_dialog(Refphaatm6_Kind());
}

// A jbt of 1 or more decides before isy is looked at. With jbt 0 and isy -2 the result is C1 to C6
// if isy_basis is set, as for the dialog without lines, and the Re[m] set otherwise.
std::vector<std::string> Moment_Headings(int jbt, int isy, bool isy_basis) {
    if (jbt >= 1) return {"Re[x]", "Re[y]", "Re[z]", "Im[x]", "Im[y]", "Im[z]"};
    if (isy_basis && isy == -2) return {"C1", "C2", "C3", "C4", "C5", "C6"};
    return {"Re[m]", "Re[Phi]", "Re[Thet]", "Im[m]", "Im[Phi]", "Im[Thet]"};
}

// Two betas rows and no form factor give 14 columns, with a seventh, blank pair as filler. Form
// factor rows alone give 28 columns headed F1 to F14; both classes together give the shared
// headings such as B11/F1.
Third_Grid_Layout Third_Grid_Headings(int beta_rows, int form_factor_rows) {
    Third_Grid_Layout g;
    if (form_factor_rows == 0) {
        g.columns = 14;
        g.headings = {"B11", "B22", "B33", "B12", "B13", "B23", ""};
        g.blank_last_pair = true;
        return g;
    }
    g.columns = 28;
    g.headings = defined_third_headings;
    if (beta_rows == 0)
        for (int k = 0; k < 14; ++k) g.headings[at(k)] = "F" + std::to_string(k + 1);
    return g;
}

// Pads the number on the right to three places: 7 gives "7" and two blanks, 12 gives one blank,
// and longer numbers stay whole.
std::string Atom_Row_Label_Left(int i) {
    std::string n = std::to_string(i);
    if (n.size() < 3) n.append(3 - n.size(), ' ');
    return "Atom #" + n;
}

// Loads and fills without showing the dialog or running its loop. The phase must be valid already,
// as run checks; registration has to come before the load, and the load before any field is
// touched.
Moment_Atoms_State Load_Moment_Atoms(const Moment_Dialog_Kind& kind, int phase) {
    Register_Moment_Atoms_Dialogs();
    gui::WDialogLoad(kind.dialog);
    gui::WDialogColour(Atom_Count_Spin, gui::Colour{255, 255, 0});
    gui::WDialogRangeInteger(Atom_Count_Spin, 0, Max_Rows);
    gui::WDialogTitle(Atoms_Dialog_Title(phase));
    return fill(kind, phase);
}

// The phase comes by reference but is passed on by value, so the caller's number does not change.
void Dialog_Refphaatm5(int& phase) { run(Refphaatm5_Kind(), phase); }
void Dialog_Refphaatm6(int& phase) { run(Refphaatm6_Kind(), phase); }

}  // namespace kestrel::ctlcraft
