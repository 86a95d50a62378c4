// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/standard_atoms_dialog.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/atom_dialog_frame.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using engine::Atom_Entry;
using engine::Engine_State;
using gui::Cell_Kind;
using gui::Cell_State;
using gui::Grid_Column;

// Bounds the count spin and the Insert Atom button. It is a limit per phase; the room left in the
// atom table, which the phases share, is checked separately through total_with.
constexpr int Max_Rows = Atom_Grid_Max_Rows;

// Casts an index for a vector subscript. A negative argument would wrap to a huge value, so
// callers turn their 1-based rows into 0-based indices first.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Dereferences the editor's job directly, so a job has to be loaded before anything here runs. It
// is fetched anew on each call instead of being kept in the dialog's state.
Engine_State& job() { return editor().job->state; }

std::string trimmed(std::string_view s) { return Trimmed_Text(s); }

void error_box(const std::string& text) { Atoms_Error_Box(text); }

// ---- The control table ----------------------------------------------------------

Grid_Column value_column(std::string heading, bool read_only = false) {
    return Atom_Value_Column(std::move(heading), read_only);
}
Grid_Column box_column(bool read_only = false) { return Atom_Box_Column(read_only); }

// The column numbers used as literals elsewhere come from this order: 1 label, 2 type, then value
// and box pairs at 3/4 for X, 5/6 for Y, 7/8 for Z, 9/10 for B and 11/12 for Occ, 13 the thermal
// option and 14 the species. Adding or moving a column means changing the fill, read and store
// code with it.
std::vector<Grid_Column> atom_columns() {
    std::vector<Grid_Column> c{{"Label", Cell_Kind::Text, 32}, {"Ntyp", Cell_Kind::Text, 24}};
    for (const char* h : {"X", "Y", "Z", "B", "Occ"}) {
        c.push_back(value_column(h));
        c.push_back(box_column());
    }
    // The menu position, counted from 1, is the option number tested throughout: 2 opens six side
    // pairs, 3 opens fourteen. Reordering these texts would change what the tests on option mean.
    c.push_back({"Therm. Fact.", Cell_Kind::Option, 88, false, {},
                 {"Isotropic", "Anisotropic", "SpecFormFactor", "BIso -> BAniso"}});
    c.push_back({"Species", Cell_Kind::Integer, 32});
    return c;
}

// The side grid's columns of a layout: a value and a box per pair.
std::vector<Grid_Column> aniso_columns(const Aniso_Grid_Layout& layout) {
    std::vector<Grid_Column> c;
    for (std::size_t p = 0; p < layout.headings.size(); ++p) {
        // The last pair is made read-only when the layout asks for it. With seven headings, p = 6
        // is that pair, which becomes columns 13 and 14.
        const bool blank = layout.blank_last_pair && p + 1 == layout.headings.size();
        c.push_back(value_column(layout.headings[p], blank));
        c.push_back(box_column(blank));
    }
    return c;
}

// One atom takes three rows of this grid. Column 1 is the kind, 3 to 5 one row of the local frame,
// 6 the coefficient count, 7 the name of the index shown in that row, and 8 to 19 that index for
// up to twelve coefficients.
std::vector<Grid_Column> sash_columns() {
    std::vector<Grid_Column> c{{"SASH-Type", Cell_Kind::Option, 72, false, {}, {"Spherical", "Cubic"}},
                               {"Matrix", Cell_Kind::Text, 28, true}};
    for (const char* h : {"j=1", "j=2", "j=3"}) c.push_back({h, Cell_Kind::Real, 36, false, Sash_Matrix_Format});
    c.push_back({"N. Coeff.", Cell_Kind::Integer, 36});
    c.push_back({"Indices", Cell_Kind::Text, 28, true});
    for (int k = 1; k <= 12; ++k) c.push_back({"#" + std::to_string(k), Cell_Kind::Integer, 20});
    return c;
}

// ---- The phase's flags ----------------------------------------------------------

const engine::Phase_Control& phase_control(int phase) { return job().r.phase[at(phase - 1)]; }

// Species cells take entries only with bond-valence sums asked for.
bool species_active(int phase) {
    // The answer depends on the phase alone, so the species column is open or closed for all its
    // rows alike.
    const engine::Phase_Control& pc = phase_control(phase);
    return (pc.Jdi == 3 || pc.Jdi == 4) && trimmed(pc.BVS_Keyword) == "BVS";
}

// ---- Cell helpers ---------------------------------------------------------------

void put_value(int grid, int column, int row, float value, float code, const Code_Sharer_Counts& sharers) {
    Put_Atom_Value(grid, column, row, value, code, sharers);
}

std::optional<double> read_real(int grid, int column, int row) { return Read_Atom_Real(grid, column, row); }

// Gives 1 to 4 for a chosen menu entry. 0 means no choice, which happens when the atom's kind has
// no entry in the menu; such a row is left without one by the fill.
int option_of(const Refphaatm1_State& st, int row) { return gui::WGridGetCellMenu(st.ids.atoms, 13, row); }

// Looks at the type now in the grid, not at the job, so typing SASH into a form factor row brings
// up its triple before OK.
bool sash_type(const Refphaatm1_State& st, int row) { return trimmed(gui::WGridGetCellString(st.ids.atoms, 2, row)) == "SASH"; }

// Ids below loaded_nat are the atom's 0-based place at load, and higher ones belong to rows added
// since. With five atoms loaded, id 3 gives 3 and id 5 gives -1. The id travels with the row, so
// the origin survives moves.
int origin_of(const Refphaatm1_State& st, int row_id) { return row_id < st.loaded_nat ? row_id : -1; }

// ---- The side grids -------------------------------------------------------------

// One side-grid row from the job's slots of the row's origin atom (zeros
// for an atom added in the dialog): slots 13-18 (option 2) or 19-32
// (option 3); an anisotropic row in a 28-column grid has its later pairs
// blank and read-only.
void fill_aniso_row(const Refphaatm1_State& st, int k, int atom_row, int option, int columns,
                    const Code_Sharer_Counts& sharers) {
    gui::WGridLabelRow(st.ids.aniso, k, Atom_Row_Label(atom_row));
    const int origin = origin_of(st, st.row_id[at(atom_row - 1)]);
    const Atom_Entry blank;
    // The origin indexes the job as it was at load, so this holds while the job's atoms are still
    // in their loaded order, that is, until apply_rows runs.
    const Atom_Entry& a = origin >= 0 ? job().r.atoms[at(st.offset + origin)] : blank;
    const int pairs = option == 2 ? 6 : 14;
    // The first slot is 0-based. Option 2 shows indices 12 to 17 and option 3 indices 18 to 31;
    // pair p sits in columns 2p - 1 and 2p, so pair 3 of option 2 is columns 5 and 6 and index 14.
    // The store reads back with the same numbers.
    const int first_slot = option == 2 ? 12 : 18;
    for (int p = 1; p <= columns / 2; ++p) {
        const int c = 2 * p - 1;
        if (p <= pairs) {
            gui::WGridStateCell(st.ids.aniso, c, k, Cell_State::Enabled);
            gui::WGridStateCell(st.ids.aniso, c + 1, k, Cell_State::Enabled);
            put_value(st.ids.aniso, c, k, a.Atom_Value[at(first_slot + p - 1)], a.Atom_Code[at(first_slot + p - 1)],
                      sharers);
        } else {
            gui::WGridClearCell(st.ids.aniso, c, k);
            gui::WGridClearCell(st.ids.aniso, c + 1, k);
            gui::WGridStateCell(st.ids.aniso, c, k, Cell_State::Read_Only);
            gui::WGridStateCell(st.ids.aniso, c + 1, k, Cell_State::Read_Only);
        }
    }
}

// The read-only cells of a SASH triple by its kind (option 1 "ylmp", 2
// "klj ") and its coefficient count.
void sash_triple_states(const Refphaatm1_State& st, int base, int option, long count) {
    // The count can be whatever the user has typed, so it is held to the columns that exist. A
    // count of 5 opens columns 8 to 12 and makes 13 to 19 read-only.
    const int used = static_cast<int>(std::clamp<long>(count, 0, Sash_Coefficient_Limit));
    for (int r = 1; r <= 3; ++r) {
        const int row = base + r;
        // The kind and the count belong to the whole triple and are entered in its first row
        // alone, which is also where the store reads them.
        const Cell_State head = r == 1 ? Cell_State::Enabled : Cell_State::Read_Only;
        gui::WGridStateCell(st.ids.sash, 1, row, head);
        gui::WGridStateCell(st.ids.sash, 6, row, head);
        // The klj kind has two index rows, so the third keeps its local frame cells but closes its
        // index cells.
        const bool third_unused = r == 3 && option == 2;
        for (int c = 8; c <= 19; ++c)
            gui::WGridStateCell(st.ids.sash, c, row,
                                c <= 7 + used && !third_unused ? Cell_State::Enabled : Cell_State::Read_Only);
    }
}

void fill_sash_triple(const Refphaatm1_State& st, int base, int atom_row, const engine::Sash_Record* rec) {
    for (int r = 1; r <= 3; ++r) gui::WGridLabelRow(st.ids.sash, base + r, Atom_Row_Label(atom_row));
    if (!rec) {
        // An atom that had no record: its cells are the user's to enter.
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 19; ++c) gui::WGridClearCell(st.ids.sash, c, base + r);
        // With no count known yet, the cells are opened as for ylmp with the full number of
        // coefficients, so that nothing the user may need is locked.
        sash_triple_states(st, base, 1, Sash_Coefficient_Limit);
        return;
    }
    // A kind other than klj is shown as ylmp, so the menu always has one of its two entries chosen
    // for an existing record.
    const bool ylmp = trimmed(rec->Kind) != "klj";
    const int option = ylmp ? 1 : 2;
    const int count = std::clamp(rec->Coefficients, 0, Sash_Coefficient_Limit);
    const char* index_names[3] = {"l", ylmp ? "m" : "j", ylmp ? "m" : ""};
    for (int r = 1; r <= 3; ++r) {
        const int row = base + r;
        gui::WGridPutCellOption(st.ids.sash, 1, row, option);
        for (int j = 0; j < 3; ++j)
            gui::WGridPutCellReal(st.ids.sash, 3 + j, row, rec->Local_Frame[at(r - 1)][at(j)], Sash_Matrix_Format);
        if (r == 1) gui::WGridPutCellInteger(st.ids.sash, 6, row, count);
        else gui::WGridClearCell(st.ids.sash, 6, row);
        gui::WGridPutCellString(st.ids.sash, 7, row, index_names[r - 1]);
        for (int c = 8; c <= 19; ++c) {
            const int t = c - 8;
            // Cells past the count, and the third index row of klj, are cleared, so that values of
            // an atom shown here earlier do not remain.
            if (t < count && !(r == 3 && !ylmp))
                gui::WGridPutCellInteger(st.ids.sash, c, row, rec->Terms[at(t)][at(r - 1)]);
            else gui::WGridClearCell(st.ids.sash, c, row);
        }
    }
    sash_triple_states(st, base, option, count);
}

// Rebuilds the side grids when the rows they show changed: which atom rows
// are anisotropic or form-factor rows, and which are SASH rows. The side
// rows are refilled from the job (values typed into them are lost).
void refresh_side_grids(Refphaatm1_State& st, bool at_load, const Code_Sharer_Counts* counted = nullptr) {
    std::vector<std::pair<int, int>> aniso;
    std::vector<int> sash;
    std::vector<int> sash_atom_rows;
    std::vector<int> aniso_atom_rows;
    int anisotropic = 0, form_factor = 0;
    for (int i = 1; i <= st.rows_shown; ++i) {
        // The lists are built from the grid's present contents and then compared with those of the
        // last refresh. An edit that changes no option, SASH type or row order therefore leaves
        // the side grids and the values typed in them alone.
        const int option = option_of(st, i);
        if (option == 1 || option == 4 || option == 0) {
            gui::WGridStateCell(st.ids.atoms, 9, i, Cell_State::Enabled);
            gui::WGridStateCell(st.ids.atoms, 10, i, Cell_State::Enabled);
        } else if (option == 2) {
            ++anisotropic;
            // The anisotropic terms replace B, so its value becomes zero and its box is cleared.
            // Going back to another option reopens the cells but does not bring the former B back.
            gui::WGridPutCellReal(st.ids.atoms, 9, i, 0.0, Atom_Value_Format);
            gui::WGridPutCellCheckBox(st.ids.atoms, 10, i, false);
            gui::WGridStateCell(st.ids.atoms, 9, i, Cell_State::Read_Only);
            gui::WGridStateCell(st.ids.atoms, 10, i, Cell_State::Read_Only);
        } else if (option == 3) {
            ++form_factor;
            gui::WGridStateCell(st.ids.atoms, 9, i, Cell_State::Enabled);
            gui::WGridStateCell(st.ids.atoms, 10, i, Cell_State::Enabled);
        }
        // Form factor rows share the side grid with anisotropic ones, in atom row order. The
        // refine buttons and the store count along in the same order to find an atom's side row.
        if (option == 2 || option == 3) {
            aniso.emplace_back(st.row_id[at(i - 1)], option);
            aniso_atom_rows.push_back(i);
        }
        // A SASH atom is in both lists: it has a row in the side grid and a triple of its own
        // here.
        if (option == 3 && sash_type(st, i)) {
            sash.push_back(st.row_id[at(i - 1)]);
            sash_atom_rows.push_back(i);
        }
    }
    // The load is forced through because an atom list with no such rows equals the empty list of a
    // new state, and the grid would otherwise not be set up. The option is part of the comparison,
    // so changing a row from 2 to 3 refills it.
    if (at_load || aniso != st.aniso_rows) {
        // The job's codes are counted once for the whole fill.
        const Code_Sharer_Counts own = counted ? Code_Sharer_Counts{} : Code_Sharer_Counts(job());
        const Code_Sharer_Counts& sharers = counted ? *counted : own;
        gui::WGridState(st.ids.aniso, Cell_State::Disabled);
        if (!aniso.empty()) {
            // The headings depend on which kinds are present, so the columns are set again before
            // the rows are made and filled.
            const Aniso_Grid_Layout layout = Aniso_Grid_Headings(anisotropic, form_factor, at_load);
            gui::WGridState(st.ids.aniso, Cell_State::Enabled);
            gui::WGridColumns(st.ids.aniso, aniso_columns(layout));
            gui::WGridRows(st.ids.aniso, static_cast<int>(aniso.size()));
            for (std::size_t k = 0; k < aniso.size(); ++k)
                fill_aniso_row(st, static_cast<int>(k) + 1, aniso_atom_rows[k], aniso[k].second, layout.columns,
                               sharers);
        } else {
            gui::WGridRows(st.ids.aniso, 0);
        }
    }
    // A dialog without a SASH grid leaves the records as they are.
    if (st.ids.sash != 0 && (at_load || sash != st.sash_rows)) {
        gui::WGridState(st.ids.sash, Cell_State::Disabled);
        gui::WGridRows(st.ids.sash, 3 * static_cast<int>(sash.size()));
        if (!sash.empty()) {
            gui::WGridState(st.ids.sash, Cell_State::Enabled);
            for (std::size_t k = 0; k < sash.size(); ++k) {
                // A SASH atom keeps the record it had at the load (the
                // record of its own, wherever the rows have moved).
                const int origin = origin_of(st, sash[k]);
                // Record numbers start at 1, so 0 stands for an atom that had none at load, or one
                // added since, and leads to an empty triple.
                const int record = origin >= 0 ? st.loaded_sash[at(origin)] : 0;
                const engine::Sash_Record* rec = record > 0 ? Phase_Sash_Record(job(), st.phase, record) : nullptr;
                fill_sash_triple(st, 3 * static_cast<int>(k), sash_atom_rows[k], rec);
            }
        }
    }
    // The side rows' labels follow the atom rows they belong to.
    for (std::size_t k = 0; k < aniso.size() && static_cast<int>(k) < gui::Grid_Row_Count(st.ids.aniso); ++k)
        gui::WGridLabelRow(st.ids.aniso, static_cast<int>(k) + 1, Atom_Row_Label(aniso_atom_rows[k]));
    // Inserting a plain row above a SASH atom leaves the id lists equal and nothing is refilled,
    // yet the atom's row number changes, say from 4 to 5. The labels are therefore rewritten on
    // every refresh, within the rows the grid has.
    for (std::size_t k = 0; st.ids.sash != 0 && k < sash.size() && 3 * static_cast<int>(k) + 3 <= gui::Grid_Row_Count(st.ids.sash); ++k)
        for (int r = 1; r <= 3; ++r)
            gui::WGridLabelRow(st.ids.sash, 3 * static_cast<int>(k) + r, Atom_Row_Label(sash_atom_rows[k]));
    st.aniso_rows = std::move(aniso);
    st.sash_rows = std::move(sash);
    st.anisotropic = anisotropic;
    st.form_factor = form_factor;
    // Counted from the state's list, since the local one has just been moved from and its size can
    // no longer be relied on.
    st.sash = static_cast<int>(st.sash_rows.size());
}

// A new row of the atom grid: cleared, labelled, its species cell's state.
void blank_atom_row(const Refphaatm1_State& st, int row) {
    for (int c = 1; c <= 14; ++c) gui::WGridClearCell(st.ids.atoms, c, row);
    // Stops at column 13: whether the species cell is open depends on the phase, so species_state
    // sets column 14 afterwards.
    for (int c = 1; c <= 13; ++c) gui::WGridStateCell(st.ids.atoms, c, row, Cell_State::Enabled);
    gui::WGridLabelRow(st.ids.atoms, row, Atom_Row_Label(row));
}

void species_state(const Refphaatm1_State& st, int row) {
    // A closed cell is made read-only. The store leaves Spc alone in that case, so the job keeps
    // its value.
    gui::WGridStateCell(st.ids.atoms, 14, row, species_active(st.phase) ? Cell_State::Enabled : Cell_State::Read_Only);
}

void fill_atom_grid(Refphaatm1_State& st, const Code_Sharer_Counts& sharers) {
    const Engine_State& s = job();
    gui::WGridRows(st.ids.atoms, st.rows_shown);
    for (int i = 1; i <= st.rows_shown; ++i) {
        const Atom_Entry& a = s.r.atoms[at(st.offset + i - 1)];
        gui::WGridLabelRow(st.ids.atoms, i, Atom_Row_Label(i));
        gui::WGridPutCellString(st.ids.atoms, 1, i, a.Atom);
        gui::WGridPutCellString(st.ids.atoms, 2, i, a.Typ);
        // The five values come from slots 0 to 4 and go to columns 3, 5, 7, 9 and 11, with the box
        // beside each.
        for (int k = 0; k < 5; ++k) put_value(st.ids.atoms, 3 + 2 * k, i, a.Atom_Value[at(k)], a.Atom_Code[at(k)], sharers);
        const int option = Thermal_Option_Of_Kind(a.N_t);
        // A kind without a menu entry leaves the cell unchosen, which option_of later reports as 0
        // and the store takes as a request to keep N_t.
        if (option > 0) gui::WGridPutCellOption(st.ids.atoms, 13, i, option);
        species_state(st, i);
        if (species_active(st.phase)) gui::WGridPutCellInteger(st.ids.atoms, 14, i, a.Spc);
    }
}

// ---- Rows moved by the row buttons ------------------------------------------------

struct Row_Cells {
    std::string label, typ;
    // An empty optional stands for a cell without a readable value. It has to stay distinct from
    // 0, or moving a row would turn an undefined cell into a valid zero.
    std::optional<double> value[5];
    std::optional<gui::Colour> colour[5];
    bool box[5] = {};
    int option = 0;
    long species = 0;
    int id = 0;
};

// Takes everything needed to rebuild the row elsewhere, including the text colours and the id.
// Leaving out the id would cut the row off from its loaded atom.
Row_Cells read_row(const Refphaatm1_State& st, int row) {
    Row_Cells r;
    r.label = gui::WGridGetCellString(st.ids.atoms, 1, row);
    r.typ = gui::WGridGetCellString(st.ids.atoms, 2, row);
    for (int k = 0; k < 5; ++k) {
        r.value[k] = read_real(st.ids.atoms, 3 + 2 * k, row);
        r.colour[k] = gui::Grid_Cell_Text_Colour(st.ids.atoms, 3 + 2 * k, row);
        r.box[k] = gui::WGridGetCellCheckBox(st.ids.atoms, 4 + 2 * k, row);
    }
    r.option = option_of(st, row);
    r.species = gui::WGridGetCellInteger(st.ids.atoms, 14, row);
    r.id = st.row_id[at(row - 1)];
    (void)gui::WInfoError();
    return r;
}

void write_row(Refphaatm1_State& st, int row, const Row_Cells& r) {
    // Clearing first matters because an absent value or option is not written below; the cell
    // would otherwise keep what the row's previous occupant had.
    blank_atom_row(st, row);
    gui::WGridPutCellString(st.ids.atoms, 1, row, r.label);
    gui::WGridPutCellString(st.ids.atoms, 2, row, r.typ);
    for (int k = 0; k < 5; ++k) {
        if (r.value[k]) gui::WGridPutCellReal(st.ids.atoms, 3 + 2 * k, row, *r.value[k], Atom_Value_Format);
        gui::WGridColourCell(st.ids.atoms, 3 + 2 * k, row, r.colour[k].value_or(Colour_Fixed));
        gui::WGridPutCellCheckBox(st.ids.atoms, 4 + 2 * k, row, r.box[k]);
    }
    // Without a choice the cell stays empty, so a kind the menu does not offer also survives a
    // move.
    if (r.option > 0) gui::WGridPutCellOption(st.ids.atoms, 13, row, r.option);
    gui::WGridPutCellInteger(st.ids.atoms, 14, row, r.species);
    species_state(st, row);
    st.row_id[at(row - 1)] = r.id;
}

// The table's total with m atoms in the dialog's phase.
int total_with(const Refphaatm1_State& st, int m) { return Atom_Table_Total_With(job(), st.phase, m); }

// The atom grid's rows become m (rows past m go, new rows are blank).
void set_row_count(Refphaatm1_State& st, int m) {
    if (m == 0) {
        gui::WGridRows(st.ids.atoms, 0);
        gui::WGridState(st.ids.atoms, Cell_State::Disabled);
        st.row_id.clear();
        st.rows_shown = 0;
    } else {
        const int old = st.rows_shown;
        gui::WGridRows(st.ids.atoms, m);
        st.row_id.resize(at(m));
        for (int i = old + 1; i <= m; ++i) {
            blank_atom_row(st, i);
            species_state(st, i);
            // Ids are not reused. With five atoms loaded, shrinking to three and growing back to
            // five gives the last two rows ids 5 and 6, so they count as new atoms and the two
            // dropped ones are deleted on OK.
            st.row_id[at(i - 1)] = st.next_id++;
        }
        gui::WGridState(st.ids.atoms, Cell_State::Enabled);
        st.rows_shown = m;
    }
    refresh_side_grids(st, false);
}

void count_changed(Refphaatm1_State& st) {
    // The spin's value is clamped before it is compared, so an entry beyond the limits sets the
    // nearest allowed number of rows.
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(st.ids.count_spin), 0, Max_Rows));
    if (m == st.rows_shown) return;
    // Capacity is tested on growth alone; shrinking has to stay possible even when the table is
    // full.
    if (m > st.rows_shown && total_with(st, m) > Atom_Table_Capacity) {
        error_box(Too_Many_Atoms_Text(st.phase, m, total_with(st, m)));
        // The spin goes back to the rows shown. The dialog loop compares the two on nearly every
        // message, so a refused count left standing would raise the same box again and again.
        gui::WDialogPutInteger(st.ids.count_spin, st.rows_shown);
        return;
    }
    set_row_count(st, m);
}

// Returns 0 when no row is current, for instance when the grid's last position lies past rows that
// have since gone.
int current_row(const Refphaatm1_State& st) {
    const int r = gui::Grid_Current_Cell(st.ids.atoms).row_entered;
    return r >= 1 && r <= st.rows_shown ? r : 0;
}

void row_button(Refphaatm1_State& st, int button) {
    const int cur = current_row(st);
    std::vector<Row_Cells> rows;
    // The rows are copied out, rearranged in memory and written back in full, which lets one path
    // serve all four buttons.
    for (int i = 1; i <= st.rows_shown; ++i) rows.push_back(read_row(st, i));
    if (button == Insert_Atom_Button) {
        const int m = st.rows_shown + 1;
        if (m > Max_Rows || total_with(st, m) > Atom_Table_Capacity) {
            error_box(Too_Many_Atoms_Text(st.phase, m, total_with(st, m)));
            return;
        }
        Row_Cells blank;
        blank.id = st.next_id++;
        // The new row goes before the current one, or to the end when there is none. With row 3
        // current it becomes row 3 and the old one row 4.
        rows.insert(rows.begin() + (cur > 0 ? cur - 1 : st.rows_shown), blank);
    } else if (cur == 0) {
        return;
    } else if (button == Delete_Atom_Button) {
        rows.erase(rows.begin() + (cur - 1));
    } else if (button == Move_Up_Button) {
        if (cur == 1) return;
        // Row cur is element cur - 1, so moving row 3 up swaps elements 2 and 1. The first row is
        // turned away above, which keeps the index from going negative.
        std::swap(rows[at(cur - 1)], rows[at(cur - 2)]);
    } else if (button == Move_Down_Button) {
        if (cur == st.rows_shown) return;
        std::swap(rows[at(cur - 1)], rows[at(cur)]);
    }
    const int m = static_cast<int>(rows.size());
    gui::WGridRows(st.ids.atoms, m);
    // Sized before the rows are written, because write_row stores the id of the row it fills.
    st.row_id.resize(at(m));
    st.rows_shown = m;
    for (int i = 1; i <= m; ++i) write_row(st, i, rows[at(i - 1)]);
    gui::WGridState(st.ids.atoms, m > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    // The spin has to follow at once. After a deletion from five rows to four, a spin still at 5
    // would look like a new count to the dialog loop, which would add a blank row.
    gui::WDialogPutInteger(st.ids.count_spin, m);
    refresh_side_grids(st, false);
}

void refine_buttons(Refphaatm1_State& st, int button) {
    // A disabled side grid holds no rows of the present atoms, so its cells are left alone.
    const bool aniso_on = gui::Grid_State(st.ids.aniso) != Cell_State::Disabled;
    const int aniso_columns = static_cast<int>(gui::Grid_Columns(st.ids.aniso).size());
    int k = 0;
    for (int i = 1; i <= st.rows_shown; ++i) {
        const int option = option_of(st, i);
        switch (button) {
            // Columns 3 to 7 cover X, Y and Z; Fix All below runs on to 11 and takes in B and Occ
            // as well.
            case Refine_Positions_Button: Restate_Atom_Values(st.ids.atoms, i, 3, 7, Status_Refined); break;
            case Refine_Biso_Button:
                if (option == 1 || option == 4) Restate_Atom_Values(st.ids.atoms, i, 9, 9, Status_Refined);
                break;
            case Fix_All_Button: Restate_Atom_Values(st.ids.atoms, i, 3, 11, Status_Fixed); break;
            default: break;
        }
        if ((button == Refine_Baniso_Button || button == Fix_All_Button) && aniso_on && (option == 2 || option == 3)) {
            // Counts the side grid's rows in the order refresh_side_grids lists them, so k stays
            // on the row of atom i. Both options have to be counted, or later rows would be
            // matched to the wrong atom.
            ++k;
            // The last value column is one before the last box: with 12 columns the range runs
            // from 1 to 11.
            Restate_Atom_Values(st.ids.aniso, k, 1, aniso_columns - 1,
                    button == Fix_All_Button ? Status_Fixed : Status_Refined);
        }
    }
}

// ---- OK ---------------------------------------------------------------------------

// The job's atoms of the phase put in the order of the dialog's rows
// through the atom table, so that later phases keep their atoms and the
// SASH records stay with theirs: atoms no row shows are deleted, new
// rows inserted blank, the others moved into place.
Table_Edit apply_rows(Refphaatm1_State& st) {
    Engine_State& s = job();
    std::vector<int> wanted;
    // For four loaded atoms and row ids 2, 4, 0 this gives 2, -1, 0. Atoms 3 and 1 are deleted, 2
    // is moved to the front, a blank is inserted second, and 0 is then already in place. The list
    // cur mirrors the job's order through these steps.
    for (int id : st.row_id) wanted.push_back(origin_of(st, id));
    std::vector<int> cur;
    for (int i = 0; i < st.loaded_nat; ++i) cur.push_back(i);
    // Runs backwards so that a deletion does not shift the atoms still to be tested; j + 1 then
    // remains the right atom number.
    for (int j = st.loaded_nat - 1; j >= 0; --j) {
        if (std::find(wanted.begin(), wanted.end(), cur[at(j)]) != wanted.end()) continue;
        if (Table_Edit e = Delete_Phase_Atom(s, st.phase, j + 1); !e) return e;
        cur.erase(cur.begin() + j);
    }
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i) {
        if (wanted[at(i)] < 0) {
            if (Table_Edit e = Insert_Phase_Atom(s, st.phase, i + 1); !e) return e;
            cur.insert(cur.begin() + i, -1);
            continue;
        }
        // The search starts at i because the places before it are settled. Unwanted atoms have
        // gone and row ids are distinct, so the atom is found at i or later.
        const int pos = static_cast<int>(std::find(cur.begin() + i, cur.end(), wanted[at(i)]) - cur.begin());
        if (pos != i) {
            if (Table_Edit e = Move_Phase_Atom(s, st.phase, pos + 1, i + 1); !e) return e;
            const int moved = cur[at(pos)];
            cur.erase(cur.begin() + pos);
            cur.insert(cur.begin() + i, moved);
        }
    }
    return Set_Phase_Atom_Count(s, st.phase, static_cast<int>(wanted.size()));
}

// Reads pairs of value and box of a grid row into slots (0-based first).
void read_pairs(int grid, int row, int pairs, Atom_Entry& a, int first_slot, bool& bad) {
    // An unreadable value raises bad and leaves its slot as it was, and the remaining pairs are
    // still read. The flag is never reset here, so one call may follow another with the same
    // variable.
    for (int p = 1; p <= pairs; ++p) {
        if (const std::optional<double> v = read_real(grid, 2 * p - 1, row))
            a.Atom_Value[at(first_slot + p - 1)] = static_cast<float>(*v);
        else bad = true;
        Grid_Get_Refine_Flag(grid, 2 * p, row, a.Atom_Code[at(first_slot + p - 1)]);
    }
}

void store_sash_records(const Refphaatm1_State& st) {
    if (st.ids.sash == 0) return;
    Engine_State& s = job();
    int k = 0;
    // Atoms, grid triples and records are matched by order: the k-th atom that passes the test
    // below goes with triple k and record k. That requires the atoms to be in the order of the
    // rows, which apply_rows has seen to.
    for (int i = 1; i <= phase_control(st.phase).Nat; ++i) {
        const Atom_Entry& a = Phase_Atom(s, st.phase, i);
        if (trimmed(a.Typ) != "SASH" || a.N_t != 4) continue;
        ++k;
        const engine::Sash_Record* have = Phase_Sash_Record(s, st.phase, k);
        // Starts from the stored record, so that terms beyond the count and a kind not chosen in
        // the menu carry over.
        engine::Sash_Record rec = have ? *have : engine::Sash_Record{};
        if (!have) rec.Kind = "ylmp";
        // Triple k starts below row 3(k - 1): the second one has base 3 and takes rows 4 to 6.
        const int base = 3 * (k - 1);
        (void)gui::WInfoError();
        bool bad = false;
        const int option = gui::WGridGetCellMenu(st.ids.sash, 1, base + 1);
        if (option == 1) rec.Kind = "ylmp";
        if (option == 2) rec.Kind = "klj";
        long count = 0;
        if (!gui::WGridGetCellInteger(st.ids.sash, 6, base + 1, count)) bad = true;
        if (count < 0 || count > Sash_Coefficient_Limit) {
            rec.Coefficients = static_cast<int>(count);
            // Store_Sash_Record supplies the text for a count out of range. The triple's other
            // cells are not read, and the next SASH atom follows.
            error_box(Store_Sash_Record(s, st.phase, k, rec).message);
            continue;
        }
        rec.Coefficients = static_cast<int>(count);
        const bool ylmp = trimmed(rec.Kind) == "ylmp";
        for (int r = 1; r <= 3; ++r) {
            for (int j = 0; j < 3; ++j) {
                if (const std::optional<double> v = read_real(st.ids.sash, 3 + j, base + r))
                    rec.Local_Frame[at(r - 1)][at(j)] = static_cast<float>(*v);
                else bad = true;
            }
            // All three rows carry a part of the local frame, so the skip comes after it has been
            // read; klj has no third index.
            if (r == 3 && !ylmp) continue;
            for (int t = 0; t < count; ++t) {
                long v = 0;
                if (gui::WGridGetCellInteger(st.ids.sash, 8 + t, base + r, v))
                    rec.Terms[at(t)][at(r - 1)] = static_cast<int>(v);
                else bad = true;
            }
        }
        // A record changed from ylmp to klj would still hold its old third indices, so these are
        // zeroed for all terms, beyond the count too.
        if (!ylmp)
            for (int t = 0; t < Sash_Coefficient_Limit; ++t) rec.Terms[at(t)][2] = 0;
        // The toolkit's error was emptied at the start of this triple, so what is found here arose
        // while reading it. On a failure the changed copy is dropped and the job's record stays.
        if (gui::WInfoError() != gui::Error_None || bad) {
            error_box("Some cells are undefined (III)");
            return;
        }
        if (Table_Edit e = Store_Sash_Record(s, st.phase, k, rec); !e) error_box(e.message);
    }
}

// Stores the dialog into the job; false when the dialog stays open.
bool store(Refphaatm1_State& st) {
    // Tested before the job is touched, so that after this refusal the dialog stays open over
    // unchanged data.
    if (total_with(st, st.rows_shown) > Atom_Table_Capacity) {
        error_box(Too_Many_Atoms_Text(st.phase, st.rows_shown, total_with(st, st.rows_shown)));
        return false;
    }
    // The rows as they stand, read before the job changes.
    if (Table_Edit e = apply_rows(st); !e) {
        error_box(e.message);
        return false;
    }
    // Set as soon as the rows have been applied, since from here on the job may differ from what
    // was loaded.
    editor().Job_Edited = true;
    Engine_State& s = job();
    const bool bvs = species_active(st.phase);
    // Number of the side grid row last read, moved on by the two kinds that have one.
    int k = 0;
    for (int i = 1; i <= st.rows_shown; ++i) {
        (void)gui::WInfoError();
        bool bad = false;
        const std::string typ = trimmed(gui::WGridGetCellString(st.ids.atoms, 2, i));
        const int option = option_of(st, i);
        // A type or kind that would need a SASH record past the store's
        // fifty is refused with the atom table's box; the row keeps the old one.
        if (trimmed(Phase_Atom(s, st.phase, i).Typ) != typ)
            if (Table_Edit e = Set_Atom_Type(s, st.phase, i, typ); !e) error_box(e.message);
        // A kind the menu does not offer (a file's N_t of another dialog)
        // stays as it is until the user chooses an option, so that OK does
        // not drop the atom's parameters of that kind.
        const int kind = option == 0 ? Phase_Atom(s, st.phase, i).N_t : Kind_Of_Thermal_Option(option);
        if (Phase_Atom(s, st.phase, i).N_t != kind)
            if (Table_Edit e = Set_Atom_Thermal_Kind(s, st.phase, i, kind); !e) error_box(e.message);
        // Taken after the type and kind have been set, so the values below go into the entry as
        // those calls left it.
        Atom_Entry& a = Phase_Atom(s, st.phase, i);
        std::string label = trimmed(gui::WGridGetCellString(st.ids.atoms, 1, i));
        // Labels are cut to six characters after trimming: Oxygen12 is stored as Oxygen.
        a.Atom = label.substr(0, std::min<std::size_t>(label.size(), 6));
        for (int v = 0; v < 5; ++v) {
            // An undefined cell keeps the job's value and marks the row as bad; the box is stored
            // either way.
            if (const std::optional<double> x = read_real(st.ids.atoms, 3 + 2 * v, i))
                a.Atom_Value[at(v)] = static_cast<float>(*x);
            else bad = true;
            Grid_Get_Refine_Flag(st.ids.atoms, 4 + 2 * v, i, a.Atom_Code[at(v)]);
        }
        // A SASH atom's Spc is the number of its record, not a species; a
        // species is held to the range of the column's spin, as the spin
        // holds what is typed into it.
        if (bvs && !Owns_Sash_Record(a, phase_control(st.phase).Jbt))
            a.Spc = static_cast<int>(std::clamp<long>(gui::WGridGetCellInteger(st.ids.atoms, 14, i), 0, st.ids.species_max));
        // These are the slots fill_aniso_row shows. For a plain row followed by one of kind 2 and
        // one of kind 4, the second atom reads side row 1 and the third side row 2.
        if (kind == 2) read_pairs(st.ids.aniso, ++k, 6, a, 12, bad);
        if (kind == 4) read_pairs(st.ids.aniso, ++k, 14, a, 18, bad);
        if (gui::WInfoError() != gui::Error_None || bad) {
            error_box("Some cells are undefined (II)");
            break;
        }
    }
    // Comes after the atom loop because it picks its atoms by the type and kind stored there.
    store_sash_records(st);
    return true;
}

}  // namespace

std::vector<Grid_Column> Atom_Frame_Atom_Columns() { return atom_columns(); }
// Counts of one each stand in for atoms not yet known; refresh_side_grids sets the columns for the
// actual mixture when there are rows to show.
std::vector<Grid_Column> Atom_Frame_Aniso_Columns() { return aniso_columns(Aniso_Grid_Headings(1, 1, true)); }

void Register_Refphaatm1_Dialog() {
    // Registration happens once per run, so callers may ask for it before each load.
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d{Atoms_Dialog, "Atoms Information", {}};
    gui::Dialog_Field count{Atom_Count_Spin, gui::Field_Kind::Integer, "Number of Atoms:"};
    count.minimum = 0;
    count.maximum = Max_Rows;
    d.fields.push_back(count);
    gui::Dialog_Field atoms{Atom_Grid, gui::Field_Kind::Grid, ""};
    atoms.columns = atom_columns();
    // The dialog loop depends on hearing of edits here: they toggle the refine boxes and rebuild
    // the side grids.
    atoms.report_changes = true;
    d.fields.push_back(atoms);
    for (auto [id, text] : {std::pair{Insert_Atom_Button, "Insert Atom"}, {Delete_Atom_Button, "Delete Atom"},
                            {Move_Up_Button, "Move Up"}, {Move_Down_Button, "Move Down"}}) {
        gui::Dialog_Field b{id, gui::Field_Kind::Push_Button, text};
        b.beside = Atom_Count_Spin;
        d.fields.push_back(b);
    }
    d.fields.push_back({Aniso_Label, gui::Field_Kind::Label, "Anisotropic Thermal Factors / Form Factors"});
    gui::Dialog_Field aniso{Aniso_Grid, gui::Field_Kind::Grid, ""};
    aniso.columns = aniso_columns(Aniso_Grid_Headings(1, 1, true));
    aniso.report_changes = true;
    d.fields.push_back(aniso);
    d.fields.push_back({Sash_Label, gui::Field_Kind::Label, "Special Form Factor"});
    gui::Dialog_Field sash{Sash_Grid, gui::Field_Kind::Grid, ""};
    sash.columns = sash_columns();
    sash.report_changes = true;
    d.fields.push_back(sash);
    // The loop in Dialog_Refphaatm1 compares with 1, 2 and 9 as plain numbers, and passes a button
    // it does not name there to refine_buttons.
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Refine_Baniso_Button, "Refine B_aniso"},
                            {Fix_All_Button, "Fix All"}, {9, "Help"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

namespace {

Refphaatm1_State fill_grids(int phase, int a, const Atom_Frame_Ids& ids = {}) {
    Refphaatm1_State st;
    st.ids = ids;
    st.phase = phase;
    st.offset = a;
    st.loaded_nat = st.rows_shown = std::max(phase_control(phase).Nat, 0);
    for (int i = 0; i < st.loaded_nat; ++i) {
        // At load a row's id is its atom's place in the phase, which is what origin_of relies on;
        // next_id starts just past these.
        st.row_id.push_back(i);
    }
    st.next_id = st.loaded_nat;
    // The record each SASH atom owns among the phase's.
    st.loaded_sash.assign(at(st.loaded_nat), 0);
    const int jbt = phase_control(phase).Jbt;
    for (int i = 0, k = 0; i < st.loaded_nat; ++i)
        if (Owns_Sash_Record(job().r.atoms[at(a + i)], jbt)) st.loaded_sash[at(i)] = ++k;
    if (st.ids.sash != 0) gui::WGridState(st.ids.sash, Cell_State::Disabled);
    // The side grids start disabled and are enabled by the refresh when they get rows, so a phase
    // without atoms leaves them shut.
    gui::WGridState(st.ids.aniso, Cell_State::Disabled);
    gui::WDialogPutInteger(st.ids.count_spin, st.rows_shown);
    if (st.rows_shown > 0) {
        // The counts are built once from the job and handed to both fills, which spares
        // refresh_side_grids a second pass.
        const Code_Sharer_Counts sharers(job());
        fill_atom_grid(st, sharers);
        refresh_side_grids(st, true, &sharers);
    } else {
        gui::WGridState(st.ids.atoms, Cell_State::Disabled);
    }
    return st;
}

}  // namespace

Refphaatm1_State Fill_Atom_Frame(int phase, const Atom_Frame_Ids& ids) {
    // Lets another dialog use the same grids under its own field ids. The returned state has to be
    // kept and passed to the Atom_Frame calls below, which work on its row ids and counts.
    return fill_grids(phase, Phase_Atom_Offset(job(), phase), ids);
}
void Atom_Frame_Count_Changed(Refphaatm1_State& st) { count_changed(st); }
// Meant for any change in the atom grid; it costs little when the side rows are unaffected, as the
// lists then compare equal.
void Atom_Frame_Atoms_Changed(Refphaatm1_State& st) { refresh_side_grids(st, false); }
void Atom_Frame_Buttons(Refphaatm1_State& st, int button) { refine_buttons(st, button); }
// On true the rows have been applied to the job, and the loaded places in the state no longer
// describe its order; the frame has to be filled again before further use.
bool Atom_Frame_Store(Refphaatm1_State& st) { return store(st); }

void Fill_Refphaatm1_Grids(int phase, int a, int& anisotropic, int& form_factor, int& sash) {
    // The state is dropped after its three counts are copied out, so this serves a caller that
    // wants the filled grids and the totals but will not edit rows through them.
    const Refphaatm1_State st = fill_grids(phase, a);
    anisotropic = st.anisotropic;
    form_factor = st.form_factor;
    sash = st.sash;
}

Refphaatm1_State Load_Refphaatm1(int phase) {
    // The resource has to be known before the frame is loaded, and the frame loaded before
    // fill_grids writes to its fields.
    Register_Refphaatm1_Dialog();
    Load_Atoms_Frame(Atoms_Dialog, {Atom_Count_Spin}, phase);
    return fill_grids(phase, Phase_Atom_Offset(job(), phase));
}

void Dialog_Refphaatm1(int& phase) {
    const Engine_State& s = job();
    // A phase outside the run, or past the engine's limit, returns before anything is loaded.
    if (phase < 1 || phase > std::min(s.r.run.Nph, engine::NPHT)) return;
    Refphaatm1_State st = Load_Refphaatm1(phase);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Closing the window counts as Cancel: the loop ends without a store.
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Atoms_Dialog) break;
        // A count stepped or typed into the spin is taken before anything
        // else (a toolkit may report the spin's change late or not at all),
        // so that the grid, the buttons and OK see the rows the spin shows.
        if (m.kind != gui::Message_Kind::Push_Button || m.value1 != 2) {
            // Cancel is left out so that a count too large cannot raise an error box on the way
            // out. For OK the rows are brought into line first, since store goes by rows_shown.
            if (gui::WDialogGetInteger(Atom_Count_Spin) != st.rows_shown) count_changed(st);
        }
        if (m.kind == gui::Message_Kind::Push_Button) {
            const int b = m.value1;
            if (b == 1) {
                // A refused store keeps the loop running with the user's entries still in the
                // grids.
                if (store(st)) break;
            } else if (b == 2) {
                break;
            } else if (b == 9) {
                gui::WHelpFile(trimmed(editor().settings.help_directory) + "dialog_refphaatm1.htm");
            } else if (b == Insert_Atom_Button || b == Delete_Atom_Button || b == Move_Up_Button ||
                       b == Move_Down_Button) {
                row_button(st, b);
            } else {
                refine_buttons(st, b);
            }
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        // The changed field is taken from value2 when that is set, and otherwise from value1.
        const int field = m.value2 != 0 ? m.value2 : m.value1;
        const gui::Grid_Cell_Move cells = gui::WInfoGridCell();
        const Grid_Cell left{cells.column_left, cells.row_left};
        const Grid_Cell entered{cells.column_entered, cells.row_entered};
        if (field == Atom_Count_Spin) {
            count_changed(st);
        } else if (field == Atom_Grid) {
            // Equal cells mean that the change happened in the cell itself; when the cursor has
            // merely moved on, no box is toggled.
            if (left == entered) Grid_Toggle_Refinement(Atom_Grid, 2, Atom_Value_Format, left, entered);
            refresh_side_grids(st, false);
        } else if (field == Aniso_Grid) {
            if (left == entered) Grid_Toggle_Refinement(Aniso_Grid, 2, Atom_Value_Format, left, entered);
        } else if (field == Sash_Grid && left == entered && entered.row >= 1) {
            // A changed kind or count opens or closes the triple's index cells.
            const int base = 3 * ((entered.row - 1) / 3);
            long count = 0;
            (void)gui::WGridGetCellInteger(Sash_Grid, 6, base + 1, count);
            // Integer division finds the triple: row 5 gives base 3, so rows 4 to 6 are set. The
            // kind and count are read from the triple's first row, whichever row was changed.
            sash_triple_states(st, base, gui::WGridGetCellMenu(Sash_Grid, 1, base + 1), count);
        }
    }
    // Unloading comes last on every way out of the loop, because store still reads the grids.
    gui::WDialogUnload();
}

}  // namespace kestrel::ctlcraft
