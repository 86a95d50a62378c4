// SPDX-License-Identifier: GPL-3.0-or-later
#include "parameters/symmetry_modes_dialog.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using engine::Engine_State;
using engine::Phase_Modes;
using engine::Vector_Mode;
using gui::Cell_Kind;
using gui::Cell_State;
using gui::Grid_Column;

// Upper bound for both the spins and the counts read back from them, so a grid is never built or
// stored beyond 500 rows.
constexpr int Max_Rows = 500;

std::size_t at(int i) { return static_cast<std::size_t>(i); }
// Hands out a reference into the editor's job, so whatever is assigned through it changes the job
// at once; only the store on OK may do that.
Engine_State& job() { return editor().job->state; }

// Strips blanks only, not tabs. The tests against e and b let an all-blank string end as an empty
// one instead of running past its ends.
std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// Pads to width three so that row labels line up up to Max_Rows: 7 gives "  7" and 500 stays
// "500". A wider number passes through uncut.
std::string three(int n) {
    std::string t = std::to_string(n);
    if (t.size() < 3) t.insert(0, 3 - t.size(), ' ');
    return t;
}

// No SASH grid; the species spin runs from 0 to 16.
const Atom_Frame_Ids Frame{Atom_Count_Spin, Modes_Atom_Grid, Modes_Aniso_Grid, 0, 16};

// The position in this list is the column number, from 1, which the fill and the store use as
// literals: 1 to 3 for number, atom and irrep, 4 to 6 for the vector, 7 for the coefficient.
// Inserting or moving a column means changing both of them.
std::vector<Grid_Column> vector_columns() {
    std::vector<Grid_Column> c{{"Mode Number", Cell_Kind::Integer, 48},
                               {"Atom Label", Cell_Kind::Text, 44},
                               {"Irrep Label", Cell_Kind::Text, 56}};
    for (const char* h : {"Vx", "Vy", "Vz", "Coefficient"}) c.push_back({h, Cell_Kind::Real, 50, false, Mode_Value_Format});
    return c;
}

// Columns are addressed by position here too. Column 2 holds the amplitude, column 3 the refine
// box that belongs to it, and column 4 an integer kept in Amplitude_Selection.
std::vector<Grid_Column> mode_columns() {
    return {{"Label Amplitude", Cell_Kind::Text, 64},
            {"Amplitude", Cell_Kind::Real, 50, false, Mode_Value_Format},
            {"", Cell_Kind::Check_Box, 12},
            {"QSC Output", Cell_Kind::Integer, 44}};
}

// The phase is 1-based and the table 0-based; callers must pass a phase of at least 1.
Phase_Modes& modes(int phase) { return job().r.atom_tables.Modes[at(phase - 1)]; }

// Gives the slot of mode m (from 1) in the phase's row, either the value or its refinement code.
// Mode 1 is at index 97 and mode 3 at index 99, so nm modes fill 97 to 96 + nm and index 97 + nm
// is the first one behind them. Only the first pattern's block is used. The result is a reference,
// which the store writes through.
float& amplitude(int phase, int m, bool code) {
    engine::Phase_Params_Block& b = job().r.phase_params[0].ref();
    return (code ? b.Par_Code : b.Par_Value)[at(phase - 1)][at(97 + m - 1)];
}

// The label list may be shorter than the amplitude count; a mode without an entry gets an empty
// name rather than an access beyond the end.
std::string amplitude_name(int phase, int m) {
    const auto& labels = job().r.Further_Label[at(phase - 1)];
    return m - 1 < static_cast<int>(labels.size()) ? labels[at(m - 1)] : std::string();
}

// Turns a failed cell read into an empty result, so that callers can tell it from a real 0.0.
std::optional<double> read_real(int grid, int column, int row) {
    double v = 0.0;
    if (gui::WGridGetCellReal(grid, column, row, v)) return v;
    return std::nullopt;
}

void label_rows(int grid, int from, int to, const char* word) {
    for (int r = from; r <= to; ++r) gui::WGridLabelRow(grid, r, std::string(word) + three(r));
}

// The vector and mode grids, filled from the job (also for a phase without
// atoms: an OK must not drop them).
void fill_modes(int phase) {
    const Phase_Modes& pm = modes(phase);
    // The vector list can be longer than the phase's own count, since its length follows phase 1.
    // The smaller of the two is shown, so neither surplus entries nor entries that do not exist
    // reach the grid.
    const int nv = std::clamp(std::min(pm.Vector_Mode_Count, static_cast<int>(pm.Vector_Modes.size())), 0, Max_Rows);
    gui::WDialogPutInteger(Vector_Count_Spin, nv);
    gui::WGridRows(Vector_Grid, nv);
    label_rows(Vector_Grid, 1, nv, "Vector #");
    for (int v = 1; v <= nv; ++v) {
        const Vector_Mode& vm = pm.Vector_Modes[at(v - 1)];
        gui::WGridPutCellInteger(Vector_Grid, 1, v, vm.Mode_Number);
        gui::WGridPutCellString(Vector_Grid, 2, v, vm.Atom);
        gui::WGridPutCellString(Vector_Grid, 3, v, vm.Irrep);
        for (int k = 0; k < 3; ++k) gui::WGridPutCellReal(Vector_Grid, 4 + k, v, vm.Vector[at(k)], Mode_Value_Format);
        gui::WGridPutCellReal(Vector_Grid, 7, v, vm.Coeff, Mode_Value_Format);
    }
    const int nm = std::clamp(pm.Amplitude_Count, 0, Max_Rows);
    gui::WDialogPutInteger(Mode_Count_Spin, nm);
    gui::WGridRows(Mode_Grid, nm);
    label_rows(Mode_Grid, 1, nm, "Mode #");
    // Built once ahead of the loop and passed to Code_Status for each row's code.
    const Code_Sharer_Counts sharers(job());
    for (int m = 1; m <= nm; ++m) {
        gui::WGridPutCellString(Mode_Grid, 1, m, amplitude_name(phase, m));
        Grid_Put_Refinable_Value(Mode_Grid, 2, m, amplitude(phase, m, false),
                                 Code_Status(sharers, amplitude(phase, m, true)), Mode_Value_Format);
        gui::WGridPutCellInteger(Mode_Grid, 4, m, pm.Amplitude_Selection[at(m - 1)]);
    }
    gui::WGridState(Vector_Grid, Cell_State::Enabled);
    gui::WGridState(Mode_Grid, Cell_State::Enabled);
}

// A changed count adds blank rows at the end or removes the last ones.
void resize_grid(int grid, int spin, int& shown, const char* word) {
    const int m = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(spin), 0, Max_Rows));
    if (m == shown) return;
    gui::WGridRows(grid, m);
    const int columns = static_cast<int>(gui::Grid_Columns(grid).size());
    for (int r = shown + 1; r <= m; ++r)
        for (int c = 1; c <= columns; ++c) gui::WGridClearCell(grid, c, r);
    label_rows(grid, 1, m, word);
    shown = m;
}

// Rewrites each amplitude with a refinement status: the given one for all rows, or, when none is
// given, the one shown by the row's own box. Only the grid changes; the job gets the result when
// the store reads the boxes.
void restate_modes(int rows, std::optional<std::string_view> status) {
    for (int m = 1; m <= rows; ++m) {
        (void)gui::WInfoError();
        // The error state is read and dropped first, so that the test after the read concerns this
        // row. A row whose amplitude cannot be read is skipped and keeps its contents.
        const std::optional<double> v = read_real(Mode_Grid, 2, m);
        if (gui::WInfoError() != gui::Error_None || !v) continue;
        const std::string_view s =
            status ? *status : (gui::WGridGetCellCheckBox(Mode_Grid, 3, m) ? Status_Refined : Status_Fixed);
        Grid_Put_Refinable_Value(Mode_Grid, 2, m, *v, s, Mode_Value_Format);
    }
}

// Counts the job's tables cannot hold refuse OK with a box naming the limit.
std::optional<std::string> count_fault(int phase, int nv, int nm) {
    const auto& all = job().r.atom_tables.Modes;
    if (nv < 1)
        return "A phase refined by symmetry modes needs at least one polarisation vector";
    if (phase == 1) {
        for (int q = 2; q <= std::min(job().r.run.Nph, engine::NPHT); ++q)
            if (std::abs(job().r.phase[at(q - 1)].Jbt) == 6 && all[at(q - 1)].Vector_Mode_Count > nv)
                return "Phase 1 must have the highest number of polarisation vectors: Phase " + std::to_string(q) +
                       " has " + std::to_string(all[at(q - 1)].Vector_Mode_Count);
    } else if (nv > all[0].Vector_Mode_Count) {
        return "Too many polarisation vectors: " + std::to_string(nv) + " given, at most " +
               std::to_string(all[0].Vector_Mode_Count) + " (the number of Phase 1) are allowed";
    }
    // Two tables bound the modes: the selection array, and the parameter row, where indices 97 to
    // MPAR - 1 leave MPAR - 97 slots. The message quotes the smaller bound.
    if (nm > engine::N_AMPLITUDE_SELECTION || nm > engine::MPAR - 97)
        return "Too many symmetry modes: " + std::to_string(nm) + " given, at most " +
               std::to_string(std::min(engine::N_AMPLITUDE_SELECTION, engine::MPAR - 97)) + " are allowed";
    return std::nullopt;
}

// The phase's special-reflection parameters (from the slot after its
// further parameters) moved to follow the new count of further parameters,
// in every pattern's block.
void move_special_reflections(int phase, int old_base, int new_base) {
    if (old_base == new_base) return;
    for (auto& block : job().r.phase_params) {
        // Blocks that are not materialised are passed over.
        if (!block.materialised()) continue;
        engine::Phase_Params_Block& b = block.ref();
        auto shift = [&](auto& row) {
            // The shift reads from a copy, since source and target overlap and a growing base
            // would otherwise read slots already overwritten.
            const auto old = row;
            for (int s = std::min(old_base, new_base); s < engine::MPAR; ++s) {
                const int from = s - new_base + old_base;
                row[at(s)] = from >= old_base && from < engine::MPAR ? old[at(from)] : decltype(old[0]){};
            }
        };
        // Value, code and number of a parameter share one index, so the three rows must move
        // together.
        shift(b.Par_Value[at(phase - 1)]);
        shift(b.Par_Code[at(phase - 1)]);
        shift(b.Par_Number[at(phase - 1)]);
    }
}

// Writes the dialog to the job: counts checked, atoms stored by the common frame, then vectors,
// then amplitudes. False keeps the dialog open.
bool store(Refphaatm1_State& st) {
    const int phase = st.phase;
    const int nv = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Vector_Count_Spin), 0, Max_Rows));
    const int nm = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Mode_Count_Spin), 0, Max_Rows));
    if (const std::optional<std::string> fault = count_fault(phase, nv, nm)) {
        Parameter_Error_Box(*fault);
        return false;
    }
    // A full copy taken before the atom frame writes anything, so that the comparison at the end
    // also sees changes to the atoms.
    const Engine_State before = job();
    if (!Atom_Frame_Store(st)) return false;
    auto& all = job().r.atom_tables.Modes;
    Phase_Modes& pm = all[at(phase - 1)];
    // Phase 1's count sizes the table of every phase; the vectors kept.
    if (phase == 1)
        for (Phase_Modes& q : all) q.Vector_Modes.resize(at(nv));
    pm.Vector_Mode_Count = nv;
    for (int v = 1; v <= nv; ++v) {
        (void)gui::WInfoError();
        Vector_Mode& vm = pm.Vector_Modes[at(v - 1)];
        bool ok = true;
        long n = 0;
        if (gui::WGridGetCellInteger(Vector_Grid, 1, v, n)) vm.Mode_Number = static_cast<int>(n);
        else ok = false;
        // Names are trimmed first and cut afterwards, so leading blanks do not use up the 6
        // characters of the atom or the 12 of the irrep.
        vm.Atom = trimmed(gui::WGridGetCellString(Vector_Grid, 2, v)).substr(0, 6);
        vm.Irrep = trimmed(gui::WGridGetCellString(Vector_Grid, 3, v)).substr(0, 12);
        // Runs over columns 4 to 7: the first three are vector components, the fourth is the
        // coefficient. An unreadable cell leaves the stored number unchanged.
        for (int k = 0; k < 4; ++k) {
            const std::optional<double> x = read_real(Vector_Grid, 4 + k, v);
            if (!x) ok = false;
            else if (k < 3) vm.Vector[at(k)] = static_cast<float>(*x);
            else vm.Coeff = static_cast<float>(*x);
        }
        if (gui::WInfoError() != gui::Error_None || !ok) {
            Parameter_Error_Box("Some cells are undefined (III)");
            break;
        }
    }
    engine::Phase_Control& pc = job().r.phase[at(phase - 1)];
    // Must come before the amplitudes are written and before Last_Further_Slot is updated: the old
    // base is read from that field, and a later shift would zero the slots of newly added modes.
    move_special_reflections(phase, pc.Last_Further_Slot, 97 + nm);
    pm.Amplitude_Count = nm;
    pc.Furth = nm;
    auto& labels = job().r.Further_Label[at(phase - 1)];
    // The list only grows; a lower count leaves the surplus names in place behind the new end.
    if (static_cast<int>(labels.size()) < nm) labels.resize(at(nm));
    for (int m = 1; m <= nm; ++m) {
        (void)gui::WInfoError();
        labels[at(m - 1)] = trimmed(gui::WGridGetCellString(Mode_Grid, 1, m)).substr(0, 14);
        bool ok = true;
        if (const std::optional<double> x = read_real(Mode_Grid, 2, m)) amplitude(phase, m, false) = static_cast<float>(*x);
        else ok = false;
        // The code is passed by reference, so the refine box of column 3 acts directly on the
        // job's code for this amplitude.
        Grid_Get_Refine_Flag(Mode_Grid, 3, m, amplitude(phase, m, true));
        long q = 0;
        if (gui::WGridGetCellInteger(Mode_Grid, 4, m, q)) pm.Amplitude_Selection[at(m - 1)] = static_cast<int>(q);
        else ok = false;
        if (gui::WInfoError() != gui::Error_None || !ok) {
            Parameter_Error_Box("Some cells are undefined (IV)");
            break;
        }
    }
    // Restores the rule that this index is the first one behind the modes, which the next call of
    // the shift relies on as its old base.
    pc.Last_Further_Slot = 97 + pc.Furth;
    // Pressing OK without an effective edit compares equal and passes false.
    Note_Job_Change(!(job() == before));
    return true;
}

}  // namespace

// Pads the phase to two places, so phase 3 reads "Phase  3" and phase 12 "Phase 12".
std::string Symmetry_Modes_Title(int phase) {
    std::string n = std::to_string(phase);
    if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
    return "Atoms Information (Symmetry Modes): Phase " + n + "  ";
}

// The static flag makes repeated calls harmless, so the loader can call it each time.
void Register_Symmetry_Modes_Dialog() {
    static bool done = false;
    if (done) return;
    done = true;
    gui::Dialog_Resource d{Modes_Atoms_Dialog, "Atoms information (Symmetry Modes)", {}};
    auto spin = [](int id, const char* text) {
        gui::Dialog_Field f{id, gui::Field_Kind::Integer, text};
        f.minimum = 0;
        f.maximum = Max_Rows;
        return f;
    };
    auto grid = [](int id, std::vector<Grid_Column> columns) {
        gui::Dialog_Field f{id, gui::Field_Kind::Grid, ""};
        f.columns = std::move(columns);
        // The message loop depends on these reports: they arrive as Field_Changed and drive the
        // refine boxes and the rebuild of the side grid.
        f.report_changes = true;
        return f;
    };
    d.fields.push_back(spin(Atom_Count_Spin, "Number of Atoms:"));
    d.fields.push_back({Modes_Atom_Label, gui::Field_Kind::Label, "List of Atoms"});
    d.fields.push_back(grid(Modes_Atom_Grid, Atom_Frame_Atom_Columns()));
    d.fields.push_back({Modes_Aniso_Label, gui::Field_Kind::Label, "Anisotropic Thermal Factors / Form Factors"});
    d.fields.push_back(grid(Modes_Aniso_Grid, Atom_Frame_Aniso_Columns()));
    d.fields.push_back(spin(Vector_Count_Spin, "Number of Polarisation Vectors"));
    d.fields.push_back(grid(Vector_Grid, vector_columns()));
    d.fields.push_back(spin(Mode_Count_Spin, "Number of Symmetry Modes"));
    d.fields.push_back(grid(Mode_Grid, mode_columns()));
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {Refine_Positions_Button, "Refine Positions"},
                            {Refine_Biso_Button, "Refine B_iso"}, {Refine_Baniso_Button, "Refine B_aniso"},
                            {Fix_All_Button, "Fix All"}, {Refine_Modes_Button, "Refine Mode Amplitudes"},
                            {Fix_Modes_Button, "Fix All"}})
        d.fields.push_back({id, gui::Field_Kind::Push_Button, text});
    gui::Register_Dialog(d);
}

// The order counts: the resource is registered before it is loaded, and the spins get their ranges
// before the fills put values into them. The returned state belongs to the atom grids only; the
// row counts of the vector and mode grids are kept by the caller.
Refphaatm1_State Load_Symmetry_Modes(int phase) {
    Register_Symmetry_Modes_Dialog();
    gui::WDialogLoad(Modes_Atoms_Dialog);
    gui::WDialogColour(Atom_Count_Spin, gui::Colour{255, 255, 0});
    gui::WDialogRangeInteger(Atom_Count_Spin, 0, Max_Rows);
    for (int spin : {Vector_Count_Spin, Mode_Count_Spin}) gui::WDialogRangeInteger(spin, 0, Max_Rows);
    gui::WDialogTitle(Symmetry_Modes_Title(phase));
    Refphaatm1_State st = Fill_Atom_Frame(phase, Frame);
    fill_modes(phase);
    return st;
}

// Runs the dialog until OK succeeds, Cancel is pressed or the window is closed. A phase outside
// the job's range returns before anything is loaded. Edits stay in the grids until the store, so
// leaving by Cancel or close needs no undoing.
void Dialog_Atoms_Symmetry_Modes(int& phase) {
    const Engine_State& s = job();
    if (phase < 1 || phase > std::min(s.r.run.Nph, engine::NPHT)) return;
    Refphaatm1_State st = Load_Symmetry_Modes(phase);
    int vectors = gui::Grid_Row_Count(Vector_Grid), amplitudes = gui::Grid_Row_Count(Mode_Grid);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Modes_Atoms_Dialog) break;
        // Counts are taken before anything else (a toolkit may report a
        // spin's change late or not at all).
        if (m.kind != gui::Message_Kind::Push_Button || m.value1 != 2) {
            // Bringing the grids up to date first also serves OK: the store takes its row counts
            // from the spins, so the grids must already have that many rows. Cancel skips this, as
            // its grids are thrown away.
            if (gui::WDialogGetInteger(Atom_Count_Spin) != st.rows_shown) Atom_Frame_Count_Changed(st);
            resize_grid(Vector_Grid, Vector_Count_Spin, vectors, "Vector #");
            resize_grid(Mode_Grid, Mode_Count_Spin, amplitudes, "Mode #");
        }
        if (m.kind == gui::Message_Kind::Push_Button) {
            const int b = m.value1;
            if (b == 1) {
                // A refused store falls through to the next message with the dialog and its
                // entries still there.
                if (store(st)) break;
            } else if (b == 2) {
                break;
            } else if (b == Refine_Modes_Button || b == Fix_Modes_Button) {
                restate_modes(amplitudes, b == Refine_Modes_Button ? Status_Refined : Status_Fixed);
            } else if (b != 9) {
                Atom_Frame_Buttons(st, b);
            }
            continue;
        }
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        // The field is taken from value2, or from value1 when value2 is zero.
        const int field = m.value2 != 0 ? m.value2 : m.value1;
        const gui::Grid_Cell_Move cells = gui::WInfoGridCell();
        // Equal cells mean that the report did not come from a move to another cell; only then are
        // refine boxes acted on.
        const Grid_Cell left{cells.column_left, cells.row_left};
        const Grid_Cell entered{cells.column_entered, cells.row_entered};
        if (field == Modes_Atom_Grid) {
            if (left == entered) Grid_Toggle_Refinement(Modes_Atom_Grid, 2, Atom_Value_Format, left, entered);
            // Called for moves between cells too, since the side grid's rows are derived from the
            // atom rows.
            Atom_Frame_Atoms_Changed(st);
        } else if (field == Modes_Aniso_Grid) {
            if (left == entered) Grid_Toggle_Refinement(Modes_Aniso_Grid, 2, Atom_Value_Format, left, entered);
        } else if (field == Mode_Grid && left == entered) {
            // A refine box of column 3: every amplitude coloured by its box.
            restate_modes(amplitudes, std::nullopt);
        }
    }
    gui::WDialogUnload();
}

}  // namespace kestrel::ctlcraft
