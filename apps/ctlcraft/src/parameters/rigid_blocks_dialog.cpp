// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/rigid_blocks_dialog.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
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

// The one limit for free atoms, for blocks and for the atoms of one block. The name check below
// tries 500 because it is the highest number a block's atom can get.
constexpr int Max_Rows = 500;

// A negative index would become a huge one, so callers test for the -1 of new rows before
// converting.
std::size_t at(int i) { return static_cast<std::size_t>(i); }
// Assumes that the editor holds a job; it is not tested here.
Engine_State& job() { return editor().job->state; }

// Removes blanks only, at both ends; a string of blanks gives an empty one.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

std::string label6(std::string_view label) {
    // Labels are handled as fields of six characters. The padding also means that a character such
    // as l[1] can be read even from an empty label.
    std::string l(label.substr(0, std::min<std::size_t>(label.size(), 6)));
    l.resize(6, ' ');
    return l;
}

// ---- The control table ----------------------------------------------------------

Grid_Column value_column(std::string heading) { return {std::move(heading), Cell_Kind::Real, 54, false, Atom_Value_Format}; }
// A box follows directly after its value column; take_value counts on that when it reads column +
// 1.
Grid_Column box_column() { return {"", Cell_Kind::Check_Box, 12}; }

void add_pairs(std::vector<Grid_Column>& c, std::initializer_list<const char*> headings) {
    for (const char* h : headings) {
        c.push_back(value_column(h));
        c.push_back(box_column());
    }
}

std::vector<Grid_Column> free_columns() {
    // Label and Ntyp take columns 1 and 2, so the values stand in 3, 5, 7, 9 and 11 with their
    // boxes in 4 to 12. The button and toggle code uses these numbers.
    std::vector<Grid_Column> c{{"Label", Cell_Kind::Text, 32}, {"Ntyp", Cell_Kind::Text, 24}};
    add_pairs(c, {"X", "Y", "Z", "B", "Occ"});
    return c;
}

std::vector<Grid_Column> block_columns() {
    // The atom count in column 2 is an input that recount_internal reads; the six values follow in
    // 3, 5, 7, 9, 11 and 13.
    std::vector<Grid_Column> c{{"Name", Cell_Kind::Text, 32}, {"N. Atoms", Cell_Kind::Integer, 36}};
    add_pairs(c, {"X", "Y", "Z", "Theta", "Phi", "Chi"});
    return c;
}

// The internal coordinates: polar (R, Theta, Phi, B, Occ and the unused N)
// or the Z-matrix form (distance, angle, torsion and the three reference
// atoms N1 to N3, held in slots 6 to 8 of a further atom).
std::vector<Grid_Column> internal_columns(bool zmatrix) {
    // Both layouts have their first three values in columns 2, 4 and 6. From column 8 on they
    // part: B and Occ with their boxes and N in one, the integers N1 to N3 in the other.
    std::vector<Grid_Column> c{{"Type", Cell_Kind::Text, 24}};
    if (zmatrix) {
        add_pairs(c, {"Distance", "Angle", "Torsion"});
        for (const char* h : {"N1", "N2", "N3"}) c.push_back({h, Cell_Kind::Integer, 24});
    } else {
        add_pairs(c, {"R", "Theta", "Phi", "B", "Occ"});
        c.push_back({"N", Cell_Kind::Integer, 20});
    }
    return c;
}

// ---- Cells ----------------------------------------------------------------------

std::optional<double> read_real(int grid, int column, int row) {
    double v = 0.0;
    // An empty result stands for a cell that does not read as a number, which keeps it apart from
    // a true 0.
    if (gui::WGridGetCellReal(grid, column, row, v)) return v;
    return std::nullopt;
}

void put_value(int grid, int column, int row, const Atom_Entry& a, int slot, const Code_Sharer_Counts& sharers) {
    // Slots count from 1 as in the column tables here, the arrays from 0. The status shown comes
    // from the slot's code and how many parameters share it.
    Grid_Put_Refinable_Value(grid, column, row, a.Atom_Value[at(slot - 1)], Code_Status(sharers, a.Atom_Code[at(slot - 1)]),
                             Atom_Value_Format);
}

// Reads a value and its box into a slot; false when the value does not read.
bool take_value(int grid, int column, int row, Atom_Entry& a, int slot) {
    const std::optional<double> v = read_real(grid, column, row);
    // An unreadable cell leaves the slot's old value alone, while the box beside it is still
    // taken.
    if (v) a.Atom_Value[at(slot - 1)] = static_cast<float>(*v);
    Grid_Get_Refine_Flag(grid, column + 1, row, a.Atom_Code[at(slot - 1)]);
    return v.has_value();
}

void restate(int grid, int row, std::initializer_list<int> columns, std::string_view status) {
    // The value just read is put back unchanged with the new status; a cell that does not read is
    // skipped, so empty rows stay empty.
    for (int c : columns) {
        (void)gui::WInfoError();
        const std::optional<double> v = read_real(grid, c, row);
        if (gui::WInfoError() != gui::Error_None || !v) continue;
        Grid_Put_Refinable_Value(grid, c, row, *v, status, Atom_Value_Format);
    }
}

void blank_row(int grid, int row) {
    // The columns are counted from the grid itself, as the internal grid changes its layout.
    const int columns = static_cast<int>(gui::Grid_Columns(grid).size());
    for (int c = 1; c <= columns; ++c) {
        gui::WGridClearCell(grid, c, row);
        // Enabling also lifts the read-only state that a block's first row has in the Z-matrix
        // layout; without it the state would stay behind when rows move.
        gui::WGridStateCell(grid, c, row, Cell_State::Enabled);
    }
}

// A grid row as its cells stand, to be put back after the rows move.
struct Row_Snapshot {
    // The four lists run in parallel with one entry per column, filled with a neutral value where
    // the column's kind does not use it, so one index fits them all.
    std::vector<std::string> text;
    std::vector<std::optional<double>> real;
    std::vector<std::optional<gui::Colour>> colour;
    std::vector<bool> box;
};

Row_Snapshot snapshot(int grid, int row) {
    const std::vector<Grid_Column> cols = gui::Grid_Columns(grid);
    Row_Snapshot r;
    for (int c = 1; c <= static_cast<int>(cols.size()); ++c) {
        // The kind decides which read call is made, so a text cell is not read as a number and the
        // other way round.
        const Cell_Kind k = cols[at(c - 1)].kind;
        r.text.push_back(k == Cell_Kind::Text ? gui::WGridGetCellString(grid, c, row) : std::string());
        r.real.push_back(k == Cell_Kind::Real || k == Cell_Kind::Integer ? read_real(grid, c, row) : std::nullopt);
        r.colour.push_back(gui::Grid_Cell_Text_Colour(grid, c, row));
        r.box.push_back(k == Cell_Kind::Check_Box && gui::WGridGetCellCheckBox(grid, c, row));
    }
    (void)gui::WInfoError();
    return r;
}

void restore(int grid, int row, const Row_Snapshot& r) {
    const std::vector<Grid_Column> cols = gui::Grid_Columns(grid);
    // Blanked first, so a cell that was empty in the snapshot ends empty and does not keep what
    // stood in this row before.
    blank_row(grid, row);
    for (int c = 1; c <= static_cast<int>(cols.size()) && c <= static_cast<int>(r.text.size()); ++c) {
        const Cell_Kind k = cols[at(c - 1)].kind;
        if (k == Cell_Kind::Text) gui::WGridPutCellString(grid, c, row, r.text[at(c - 1)]);
        if (k == Cell_Kind::Real && r.real[at(c - 1)])
            gui::WGridPutCellReal(grid, c, row, *r.real[at(c - 1)], cols[at(c - 1)].format);
        if (k == Cell_Kind::Integer && r.real[at(c - 1)])
            gui::WGridPutCellInteger(grid, c, row, static_cast<long>(*r.real[at(c - 1)]));
        if (k == Cell_Kind::Check_Box) gui::WGridPutCellCheckBox(grid, c, row, r.box[at(c - 1)]);
        // The colour shows the refinement state, so it moves with the value; a cell without a
        // colour of its own gets that of a fixed value.
        if (k == Cell_Kind::Real) gui::WGridColourCell(grid, c, row, r.colour[at(c - 1)].value_or(Colour_Fixed));
    }
}

std::string hash_label(int n) { return "#" + std::to_string(n); }

// ---- Fill -----------------------------------------------------------------------

void fill_free_row(const Refphaatm3_State& st, int row, const Code_Sharer_Counts& sharers) {
    gui::WGridLabelRow(Free_Grid, row, Atom_Row_Label(row));
    // A row remembers which atom of the phase it came from, counted from 0. A row added in the
    // dialog has -1 and no job atom to show.
    const int origin = st.free_rows[at(row - 1)];
    if (origin < 0) {
        blank_row(Free_Grid, row);
        return;
    }
    const Atom_Entry& a = job().r.atoms[at(st.offset + origin)];
    gui::WGridPutCellString(Free_Grid, 1, row, a.Atom);
    gui::WGridPutCellString(Free_Grid, 2, row, a.Typ);
    // Slot k goes to column 1 + 2k: slot 4, the B value, to column 9.
    for (int k = 1; k <= 5; ++k) put_value(Free_Grid, 1 + 2 * k, row, a, k, sharers);
}

// Block rows show the first atom's position (slots 12-14) and orientation
// (slots 7, 8, 15).
constexpr int Block_Slots[6] = {12, 13, 14, 7, 8, 15};

void fill_block_row(const Refphaatm3_State& st, int b, const Code_Sharer_Counts& sharers) {
    gui::WGridLabelRow(Block_Grid, b, hash_label(b));
    const std::vector<int>& atoms = st.blocks[at(b - 1)];
    // Written before the return below, so a block whose first atom is new still shows its count.
    gui::WGridPutCellInteger(Block_Grid, 2, b, static_cast<long>(atoms.size()));
    if (atoms.empty() || atoms.front() < 0) return;
    const Atom_Entry& a = job().r.atoms[at(st.offset + atoms.front())];
    // The row shows the name without the atom's number; store puts the numbers back on.
    gui::WGridPutCellString(Block_Grid, 1, b, Rigid_Block_Name(a.Atom));
    // The fourth value, k = 3, comes from slot 7 and goes to column 9, Theta.
    for (int k = 0; k < 6; ++k) put_value(Block_Grid, 3 + 2 * k, b, a, Block_Slots[k], sharers);
}

void fill_internal_row(const Refphaatm3_State& st, int row, int origin, bool first, const Code_Sharer_Counts& sharers) {
    gui::WGridLabelRow(Internal_Grid, row, hash_label(row));
    // This must come before the read-only columns are set, because it enables every cell of the
    // row.
    blank_row(Internal_Grid, row);
    // A first atom keeps its block's orientation in slots 7 and 8, where further atoms have
    // reference numbers. N1 to N3 are therefore closed in its row and not filled.
    if (st.zmatrix && first)
        for (int c = 8; c <= 10; ++c) gui::WGridStateCell(Internal_Grid, c, row, Cell_State::Read_Only);
    if (origin < 0) return;
    const Atom_Entry& a = job().r.atoms[at(st.offset + origin)];
    gui::WGridPutCellString(Internal_Grid, 1, row, a.Typ);
    // Slots 9 to 11 hold the three coordinates in either layout; the headings differ, not the
    // place.
    for (int k = 0; k < 3; ++k) put_value(Internal_Grid, 2 + 2 * k, row, a, 9 + k, sharers);
    if (st.zmatrix) {
        if (!first)
            for (int k = 0; k < 3; ++k)
                gui::WGridPutCellInteger(Internal_Grid, 8 + k, row, std::lround(a.Atom_Value[at(5 + k)]));
    } else {
        // In the polar layout B and Occ come from slots 4 and 5, as for a free atom. Column 12, N,
        // stays blank.
        put_value(Internal_Grid, 8, row, a, 4, sharers);
        put_value(Internal_Grid, 10, row, a, 5, sharers);
    }
}

int internal_rows(const Refphaatm3_State& st) {
    int n = 0;
    for (const auto& b : st.blocks) n += static_cast<int>(b.size());
    return n;
}

void fill_internal(const Refphaatm3_State& st, const Code_Sharer_Counts& sharers) {
    const int n = internal_rows(st);
    gui::WGridRows(Internal_Grid, n);
    int row = 0;
    // The rows run on through all blocks: blocks of 3 and 2 atoms take rows 1 to 3 and 4 to 5, and
    // row 4 is marked as a first atom.
    for (const auto& b : st.blocks)
        for (std::size_t j = 0; j < b.size(); ++j) fill_internal_row(st, ++row, b[j], j == 0, sharers);
    gui::WGridState(Internal_Grid, n > 0 ? Cell_State::Enabled : Cell_State::Disabled);
}

// ---- Counts changed -------------------------------------------------------------

void free_count_changed(Refphaatm3_State& st) {
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Free_Count_Spin), 0, Max_Rows));
    const int old = static_cast<int>(st.free_rows.size());
    // Costs next to nothing when the count is unchanged, so the loop can call it at nearly every
    // message.
    if (m == old) return;
    // A lower count drops rows from the end; added rows get -1, as no job atom stands behind them
    // yet.
    st.free_rows.resize(at(m), -1);
    gui::WGridRows(Free_Grid, m);
    for (int r = old + 1; r <= m; ++r) {
        blank_row(Free_Grid, r);
        gui::WGridLabelRow(Free_Grid, r, Atom_Row_Label(r));
    }
    gui::WGridState(Free_Grid, m > 0 ? Cell_State::Enabled : Cell_State::Disabled);
}

// The atom counts typed into the block grid (unreadable cells count 0)
// resize each block's atoms: rows added at the end of their block, rows
// removed from its end; the other rows keep their cells.
void recount_internal(Refphaatm3_State& st) {
    // The cells are saved block by block with the old sizes before anything is resized. Afterwards
    // the rows shift, and a row number would no longer tell its block.
    std::vector<std::vector<Row_Snapshot>> kept(st.blocks.size());
    int row = 0;
    const int shown = gui::Grid_Row_Count(Internal_Grid);
    // Stops saving at the rows the grid really has, in case the state already names more.
    for (std::size_t b = 0; b < st.blocks.size(); ++b)
        for (std::size_t j = 0; j < st.blocks[b].size(); ++j)
            if (++row <= shown) kept[b].push_back(snapshot(Internal_Grid, row));
    bool changed = false;
    for (std::size_t b = 0; b < st.blocks.size(); ++b) {
        long n = 0;
        if (!gui::WGridGetCellInteger(Block_Grid, 2, static_cast<int>(b) + 1, n)) n = 0;
        n = std::clamp<long>(n, 0, Max_Rows);
        if (static_cast<long>(st.blocks[b].size()) != n) {
            // New atoms join at the end of their block with -1, so the origins of the atoms
            // already there keep their order.
            st.blocks[b].resize(at(static_cast<int>(n)), -1);
            changed = true;
        }
    }
    (void)gui::WInfoError();
    // The second test is for blocks that were removed. With blocks of 5 and 4 atoms and the last
    // one dropped, no remaining count changed, yet the grid shows 9 rows where 5 are due.
    if (!changed && shown == internal_rows(st)) return;
    const int n = internal_rows(st);
    gui::WGridRows(Internal_Grid, n);
    row = 0;
    for (std::size_t b = 0; b < st.blocks.size(); ++b)
        for (std::size_t j = 0; j < st.blocks[b].size(); ++j) {
            ++row;
            // If the first block grows from 2 to 3 atoms, row 3 becomes blank and the second
            // block's first row moves from 3 to 4 with its cells.
            if (j < kept[b].size()) restore(Internal_Grid, row, kept[b][j]);
            else blank_row(Internal_Grid, row);
            // Both restore and blank_row enabled the whole row, so the columns closed for a first
            // atom are closed again.
            if (st.zmatrix && j == 0)
                for (int c = 8; c <= 10; ++c) gui::WGridStateCell(Internal_Grid, c, row, Cell_State::Read_Only);
            gui::WGridLabelRow(Internal_Grid, row, hash_label(row));
        }
    gui::WGridState(Internal_Grid, n > 0 ? Cell_State::Enabled : Cell_State::Disabled);
}

// A new block starts with 0 atoms and adds no internal rows until its count is typed in column 2.
void block_count_changed(Refphaatm3_State& st) {
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Block_Count_Spin), 0, Max_Rows));
    const int old = static_cast<int>(st.blocks.size());
    if (m == old) return;
    gui::WGridRows(Block_Grid, m);
    for (int b = old + 1; b <= m; ++b) {
        blank_row(Block_Grid, b);
        gui::WGridLabelRow(Block_Grid, b, hash_label(b));
        // The 0 has to be in the cell before recount_internal is called below, since that takes
        // the sizes from this column.
        gui::WGridPutCellInteger(Block_Grid, 2, b, 0);
    }
    st.blocks.resize(at(m));
    gui::WGridState(Block_Grid, m > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    recount_internal(st);
}

void layout_changed(Refphaatm3_State& st) {
    const bool z = gui::WDialogGetCheckBox(Zmatrix_Check);
    if (z == st.zmatrix) return;
    // Done while the old layout is still in place: the block sizes are brought up to date and the
    // rows are saved and restored with the columns they were read from.
    recount_internal(st);
    st.zmatrix = z;
    // The other layout shows other slots: its cells come from the job.
    gui::WGridColumns(Internal_Grid, internal_columns(z));
    // Internal values typed but not stored are therefore lost on a switch, and rows of new atoms
    // come back blank.
    fill_internal(st, Code_Sharer_Counts(job()));
}

// ---- Buttons --------------------------------------------------------------------

void refine_buttons(const Refphaatm3_State& st, int button) {
    const int free_rows = static_cast<int>(st.free_rows.size());
    const int blocks = static_cast<int>(st.blocks.size());
    const int inner = gui::Grid_Row_Count(Internal_Grid);
    // Positions are X, Y and Z of the free atoms, all six block values and the first three
    // internal ones, whose columns are the same in both layouts.
    if (button == Refine_Positions_Button) {
        for (int r = 1; r <= free_rows; ++r) restate(Free_Grid, r, {3, 5, 7}, Status_Refined);
        for (int b = 1; b <= blocks; ++b) restate(Block_Grid, b, {3, 5, 7, 9, 11, 13}, Status_Refined);
        for (int r = 1; r <= inner; ++r) restate(Internal_Grid, r, {2, 4, 6}, Status_Refined);
    } else if (button == Refine_Biso_Button) {
        for (int r = 1; r <= free_rows; ++r) restate(Free_Grid, r, {9}, Status_Refined);
        // In the Z-matrix layout column 8 holds the integer N1 and not B, so the internal grid is
        // passed over.
        if (!st.zmatrix)
            for (int r = 1; r <= inner; ++r) restate(Internal_Grid, r, {8}, Status_Refined);
    } else if (button == Fix_All_Button) {
        // Unlike the two refine buttons this one also takes Occ, column 11 of the free grid.
        for (int r = 1; r <= free_rows; ++r) restate(Free_Grid, r, {3, 5, 7, 9, 11}, Status_Fixed);
        for (int b = 1; b <= blocks; ++b) restate(Block_Grid, b, {3, 5, 7, 9, 11, 13}, Status_Fixed);
        for (int r = 1; r <= inner; ++r)
            if (st.zmatrix) restate(Internal_Grid, r, {2, 4, 6}, Status_Fixed);
            else restate(Internal_Grid, r, {2, 4, 6, 8, 10}, Status_Fixed);
    }
}

// ---- OK -------------------------------------------------------------------------

// Labels that the engine would read otherwise than the grids show them
// refuse OK with a box (nothing stored): a free atom's label with a digit 1
// to 9 would open or join a block, a block name of three characters or
// with a digit would make labels read as free atoms or as another block's.
std::optional<std::string> label_fault(const Refphaatm3_State& st) {
    for (int r = 1; r <= static_cast<int>(st.free_rows.size()); ++r) {
        const std::string l = trimmed(gui::WGridGetCellString(Free_Grid, 1, r));
        // Tested after trimming, so a label of blanks counts as none.
        if (l.empty()) return "Free atom " + std::to_string(r) + " has no label";
        if (Rigid_Label_Kind(l) != Rigid_Label::Free)
            return "Free atom label \"" + l + "\" carries a digit 1 to 9: the control file would read it as an atom of a rigid block";
    }
    for (int b = 1; b <= static_cast<int>(st.blocks.size()); ++b) {
        // No atom will carry the name of an empty block, so it is not checked.
        if (st.blocks[at(b - 1)].empty()) continue;
        const std::string n = trimmed(gui::WGridGetCellString(Block_Grid, 1, b));
        if (!Rigid_Block_Name_Valid(n))
            return "Rigid block name \"" + n + "\" of block " + std::to_string(b) +
                   ": a name takes one or two characters without digits, blanks or further characters";
    }
    return std::nullopt;
}

bool store(Refphaatm3_State& st) {
    // The counts are taken from the fields once more before anything is read, as a change may not
    // have been reported. The separate recount is needed because block_count_changed returns early
    // when the number of blocks is the same.
    free_count_changed(st);
    block_count_changed(st);
    recount_internal(st);
    // Comes before the first write to the job, so a refused label leaves it untouched.
    if (const std::optional<std::string> fault = label_fault(st)) {
        Parameter_Error_Box(*fault);
        return false;
    }
    Engine_State& s = job();
    // A copy of the whole atom table, all phases included, is compared at the end to learn whether
    // OK changed anything.
    const std::vector<Atom_Entry> before(s.r.atoms.begin(), s.r.atoms.begin() + Atom_Table_Total(s));
    const int nat_before = s.r.phase[at(st.phase - 1)].Nat;
    // The new order of the phase's atoms: free rows first, then block after block, each entry an
    // old index or -1. With free rows {0, 4} and a block {1, 2, 3} this is 0, 4, 1, 2, 3.
    std::vector<int> rows = st.free_rows;
    for (const auto& b : st.blocks) rows.insert(rows.end(), b.begin(), b.end());
    // The atoms are put in this order before any cell is stored. From here on atom r of the phase
    // belongs to free row r, and the blocks' atoms follow on from there.
    if (Table_Edit e = Arrange_Phase_Atoms(s, st.phase, rows); !e) {
        Parameter_Error_Box(e.message);
        return false;
    }
    // Free atoms.
    for (int r = 1; r <= static_cast<int>(st.free_rows.size()); ++r) {
        (void)gui::WInfoError();
        Atom_Entry& a = Phase_Atom(s, st.phase, r);
        // Label and type are cut to six and four characters, the lengths used for the blocks'
        // atoms too.
        a.Atom = trimmed(gui::WGridGetCellString(Free_Grid, 1, r)).substr(0, 6);
        a.Typ = trimmed(gui::WGridGetCellString(Free_Grid, 2, r)).substr(0, 4);
        bool ok = true;
        // take_value stands on the left of &&, so the remaining cells of the row are still read
        // after one has failed.
        for (int k = 1; k <= 5; ++k) ok = take_value(Free_Grid, 1 + 2 * k, r, a, k) && ok;
        if (gui::WInfoError() != gui::Error_None || !ok) {
            Parameter_Error_Box("Some Cells are undefined in free atoms area");
            break;
        }
    }
    // The blocks' atoms, block by block: the first atom holds the block's
    // position and orientation, the further atoms take its DEG and KIND.
    int i = static_cast<int>(st.free_rows.size());
    int row = 0;
    for (int b = 1; b <= static_cast<int>(st.blocks.size()); ++b) {
        const int count = static_cast<int>(st.blocks[at(b - 1)].size());
        const std::string name = trimmed(gui::WGridGetCellString(Block_Grid, 1, b));
        // The number of the block's first atom within the phase, kept so that the further atoms
        // can copy from it.
        const int first = i + 1;
        bool stopped = false;
        for (int j = 1; j <= count; ++j) {
            ++i;
            ++row;
            // The counters above have already moved on. The rest of a stopped block is passed
            // over, and the next block still begins at its own atom and grid row.
            if (stopped) continue;
            (void)gui::WInfoError();
            Atom_Entry& a = Phase_Atom(s, st.phase, i);
            // Numbering from 1 makes the labels read back as the same block: "CH" with three atoms
            // gives CH1, CH2 and CH3.
            a.Atom = name + std::to_string(j);
            a.Typ = trimmed(gui::WGridGetCellString(Internal_Grid, 1, row)).substr(0, 4);
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = take_value(Internal_Grid, 2 + 2 * k, row, a, 9 + k) && ok;
            if (st.zmatrix) {
                // A first atom must not get reference numbers, because slots 7 and 8 hold its
                // block's orientation, stored further below.
                if (j > 1)
                    for (int k = 0; k < 3; ++k) {
                        long n = 0;
                        if (gui::WGridGetCellInteger(Internal_Grid, 8 + k, row, n))
                            a.Atom_Value[at(5 + k)] = static_cast<float>(n);
                        else ok = false;
                    }
            } else {
                // B and Occ are read in the polar layout only; with the Z-matrix these columns
                // hold other data, and slots 4 and 5 keep their values.
                ok = take_value(Internal_Grid, 8, row, a, 4) && ok;
                ok = take_value(Internal_Grid, 10, row, a, 5) && ok;
            }
            if (j == 1) {
                // The block's row in the other grid is stored once, into its first atom, through
                // the same slot list that filled it.
                for (int k = 0; k < 6; ++k) ok = take_value(Block_Grid, 3 + 2 * k, b, a, Block_Slots[k]) && ok;
            } else {
                // Runs for further atoms only, after the first atom's pass; the first keeps its
                // own Vek, Mag and N_t.
                const Atom_Entry& head = Phase_Atom(s, st.phase, first);
                a.Vek = head.Vek;
                a.Mag = head.Mag;
                a.N_t = 0;
            }
            if (gui::WInfoError() != gui::Error_None || !ok) {
                Parameter_Error_Box("Some Cells are undefined in ridig blocks area");
                stopped = true;
            }
        }
    }
    const std::vector<Atom_Entry> after(s.r.atoms.begin(), s.r.atoms.begin() + Atom_Table_Total(s));
    // The atom count is compared as well as the table, so a change of either marks the job as
    // changed.
    Note_Job_Change(before != after || nat_before != s.r.phase[at(st.phase - 1)].Nat);
    return true;
}

Refphaatm3_State fill(int phase) {
    Refphaatm3_State st;
    st.phase = phase;
    st.offset = Phase_Atom_Offset(job(), phase);
    // A negative count is treated as no atoms.
    st.loaded_nat = std::max(job().r.phase[at(phase - 1)].Nat, 0);
    // The counting scan, as the engine reads the labels: a first atom opens
    // the next block, a further atom joins the block opened last. A
    // numbered atom before any first atom (the engine refuses such a file)
    // is shown among the free atoms, to be renamed before OK.
    for (int i = 0; i < st.loaded_nat; ++i) {
        // Atoms of the kinds free, start, member, member, start give the free rows {0} and the
        // blocks {1, 2, 3} and {4}. The indices count from 0 within the phase.
        const Rigid_Label kind = Rigid_Label_Kind(job().r.atoms[at(st.offset + i)].Atom);
        if (kind == Rigid_Label::Block_Start) st.blocks.push_back({i});
        else if (kind == Rigid_Label::Block_Member && !st.blocks.empty()) st.blocks.back().push_back(i);
        else st.free_rows.push_back(i);
    }
    const int f = static_cast<int>(st.free_rows.size()), b = static_cast<int>(st.blocks.size());
    gui::WDialogPutInteger(Free_Count_Spin, f);
    gui::WDialogPutInteger(Block_Count_Spin, b);
    // The dialog opens in the polar layout. The box, the columns and the state's zmatrix must
    // agree, or the first layout_changed would rebuild the grid.
    gui::WDialogPutCheckBox(Zmatrix_Check, false);
    gui::WGridColumns(Internal_Grid, internal_columns(false));
    // There is nothing to fill, so the grids and the layout box are disabled and the empty state
    // is returned for the loop to use.
    if (st.loaded_nat == 0) {
        for (int g : {Free_Grid, Block_Grid, Internal_Grid}) gui::WGridState(g, Cell_State::Disabled);
        gui::WDialogFieldState(Zmatrix_Check, gui::Field_State::Disabled);
        return st;
    }
    // The job's codes are counted once for the whole fill.
    const Code_Sharer_Counts sharers(job());
    gui::WGridRows(Free_Grid, f);
    for (int r = 1; r <= f; ++r) fill_free_row(st, r, sharers);
    gui::WGridState(Free_Grid, f > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    gui::WGridRows(Block_Grid, b);
    for (int k = 1; k <= b; ++k) fill_block_row(st, k, sharers);
    fill_internal(st, sharers);
    // A phase with free atoms only has its block count closed too, along with the grids and the
    // box that serve blocks.
    if (b == 0) {
        gui::WDialogFieldState(Block_Count_Spin, gui::Field_State::Disabled);
        gui::WDialogFieldState(Zmatrix_Check, gui::Field_State::Disabled);
        gui::WGridState(Block_Grid, Cell_State::Disabled);
        gui::WGridState(Internal_Grid, Cell_State::Disabled);
    }
    return st;
}

}  // namespace

Rigid_Label Rigid_Label_Kind(std::string_view label) {
    // The six characters are followed by a blank, so a number at the very end of the field is
    // still ended by one. Digits are looked for first: without one from 1 to 9 the label is free.
    // After that a number of 1 opens a block and any other joins one.
    const std::string field = label6(label) + " ";
    if (engine::No_Nonzero_Digit(field)) return Rigid_Label::Free;
    if (engine::Prefix_Number_Is_One(field)) return Rigid_Label::Block_Start;
    return Rigid_Label::Block_Member;
}

std::string Rigid_Block_Name(std::string_view label) {
    const std::string l = label6(label);
    // A digit 1 to 9 in second place belongs to the number: "C12" gives "C", "CH1" gives "CH". A 0
    // there is kept, so "C01" gives "C0", which Rigid_Block_Name_Valid refuses.
    const bool second = l[1] >= '1' && l[1] <= '9';
    return trimmed(l.substr(0, second ? 1 : 2));
}

bool Rigid_Block_Name_Valid(std::string_view name) {
    if (name.empty() || name.size() > 2 || name.find(' ') != std::string_view::npos) return false;
    // Any digit is refused, 0 included, since it could not be told from the number that follows.
    for (char c : name)
        if (c >= '0' && c <= '9') return false;
    // The rest is a trial with the labels store would build. Number 1 must open a block and give
    // the name back, 2 and 500 must join it; two characters and "500" still fit into the six of a
    // label.
    const std::string n(name);
    return Rigid_Label_Kind(n + "1") == Rigid_Label::Block_Start && Rigid_Block_Name(n + "1") == n &&
           Rigid_Label_Kind(n + "2") == Rigid_Label::Block_Member && Rigid_Label_Kind(n + "500") == Rigid_Label::Block_Member;
}

void Register_Refphaatm3_Dialog() {
    // The flag makes later calls return at once, so every opening can call this.
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d{Rigid_Atoms_Dialog, "Atoms Information", {}};
    // Both count fields get the same limits, which Load_Refphaatm3 sets again on the loaded
    // dialog.
    auto spin = [](int id, const char* text) {
        gui::Dialog_Field f{id, gui::Field_Kind::Integer, text};
        f.minimum = 0;
        f.maximum = Max_Rows;
        return f;
    };
    auto grid = [](int id, std::vector<Grid_Column> columns) {
        gui::Dialog_Field f{id, gui::Field_Kind::Grid, ""};
        f.columns = std::move(columns);
        // Without change reports the loop would get no message for a clicked box or an edited atom
        // count.
        f.report_changes = true;
        return f;
    };
    d.fields.push_back({Free_Group, gui::Field_Kind::Group_Box, "Free Atoms"});
    d.fields.push_back(spin(Free_Count_Spin, "Number of Free Atoms:"));
    d.fields.push_back(grid(Free_Grid, free_columns()));
    d.fields.push_back({Block_Group, gui::Field_Kind::Group_Box, "Rigid Block Definition"});
    d.fields.push_back(spin(Block_Count_Spin, "Number of Rigid Blocks:"));
    d.fields.push_back(grid(Block_Grid, block_columns()));
    d.fields.push_back({Internal_Label, gui::Field_Kind::Label, "Internal Coordinates"});
    d.fields.push_back({Zmatrix_Check, gui::Field_Kind::Check_Box, "Z Matrix Representation"});
    // Registered in the polar layout, the one the dialog opens with.
    d.fields.push_back(grid(Internal_Grid, internal_columns(false)));
    // The loop handles 1, 2 and 9 itself and passes the other ids to refine_buttons.
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Fix_All_Button, "Fix All"}, {9, "Help"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

Refphaatm3_State Load_Refphaatm3(int phase) {
    Register_Refphaatm3_Dialog();
    gui::WDialogLoad(Rigid_Atoms_Dialog);
    // The ranges are set before fill puts the counts into these fields.
    for (int spin : {Free_Count_Spin, Block_Count_Spin}) {
        gui::WDialogColour(spin, gui::Colour{255, 255, 0});
        gui::WDialogRangeInteger(spin, 0, Max_Rows);
    }
    gui::WDialogTitle(Atoms_Dialog_Title(phase));
    // The returned state ties grid rows to job atoms; the caller has to keep it for as long as the
    // dialog is open.
    return fill(phase);
}

void Dialog_Refphaatm3(int& phase) {
    const Engine_State& s = job();
    // Returns before anything is loaded; the limit NPHT keeps the later phase lookups inside the
    // table.
    if (phase < 1 || phase > std::min(s.r.run.Nph, engine::NPHT)) return;
    Refphaatm3_State st = Load_Refphaatm3(phase);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Rigid_Atoms_Dialog) break;
        // Counts and the layout are taken before anything else (a toolkit
        // may report a spin's or a box's change late or not at all).
        if (m.kind != gui::Message_Kind::Push_Button || m.value1 != 2) {
            free_count_changed(st);
            block_count_changed(st);
            // Comes after the two counts, because a switch of layout refills the internal grid
            // from the blocks as they are then.
            layout_changed(st);
        }
        if (m.kind == gui::Message_Kind::Push_Button) {
            const int b = m.value1;
            if (b == 1) {
                // A refused OK returns false and the loop goes on with the dialog still open.
                if (store(st)) break;
            } else if (b == 2) {
                break;
            } else if (b == 9) {
                gui::WHelpFile(trimmed(editor().settings.help_directory) + "dialog_refphaatm3.htm");
            } else {
                refine_buttons(st, b);
            }
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        // The changed field's id is taken from value2 when that is nonzero, otherwise from value1.
        const int field = m.value2 != 0 ? m.value2 : m.value1;
        const gui::Grid_Cell_Move cells = gui::WInfoGridCell();
        const Grid_Cell left{cells.column_left, cells.row_left};
        const Grid_Cell entered{cells.column_entered, cells.row_entered};
        // Equal cells mean that the message is not about a move to another cell; a refine box is
        // switched in that case only.
        const bool inside = left == entered;
        // Column 4 is the first box of this grid; the label, the type and the first value lie
        // before it.
        if (field == Free_Grid && inside && left.column > 3) {
            Grid_Toggle_Refinement(Free_Grid, 2, Atom_Value_Format, left, entered);
        } else if (field == Block_Grid) {
            // Both leaving and entering the atom count start a recount, so the internal rows
            // follow as soon as the cell is left.
            if (left.column == 2 || entered.column == 2) recount_internal(st);
            else if (inside && left.column > 3) Grid_Toggle_Refinement(Block_Grid, 2, Atom_Value_Format, left, entered);
        } else if (field == Internal_Grid && inside && left.column >= 3 && (!st.zmatrix || left.column <= 7)) {
            // Boxes begin at column 3 here. With the Z-matrix they end at column 7, and the
            // integers beyond have no refinement state to switch.
            Grid_Toggle_Refinement(Internal_Grid, 2, Atom_Value_Format, left, entered);
        }
    }
    // Closing, Cancel and a successful OK all end here; only the last has written to the job.
    gui::WDialogUnload();
}

}  // namespace kestrel::ctlcraft
