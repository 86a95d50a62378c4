// SPDX-License-Identifier: GPL-3.0-or-later
// The propagation-vectors dialog. The job holds Nvk doubled when -k is
// added (the vectors given and their opposites): the dialog shows the
// vectors given and stores the count in the job's form. The count, the
// flag and the rows are stored together, only when every row reads and
// the count fits the phase's table; vectors beyond a lowered count keep
// their components in the job.
#include "parameters/propagation_vectors_dialog.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/structure_factors/modulated.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

// Run_Propagation_Vectors selects this dialog after the unload, so the caller's next field calls
// reach the refinement dialog.
constexpr int Refinement_Dialog = 104;
constexpr const char* Format_Component = "(F12.5)";
constexpr int Value_Width = 56, Box_Width = 12;

// What the routines of the open dialog share: the 1-based phase it edits, and the row count last
// put on the grid by show_rows, which follow_count compares with the spin field.
struct Open_Dialog {
    int phase = 0;
    int rows_shown = 0;
};

// There is one static instance, so one propagation-vectors dialog can be open at a time;
// Open_Propagation_Vectors resets it before use.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Dereferences the editor's job without a test. Open_Propagation_Vectors checks that a job exists
// before its first call.
engine::Engine_State& job() { return editor().job->state; }

// The field calls act on the selected dialog, hence the select first. The clamp lets callers use
// the result as a row count: a field reading 70 gives 50, a negative one 0.
int spin_count() {
    gui::WDialogSelect(Vectors_Dialog);
    return static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Vectors_Count), 0, Vectors_Max_Rows));
}

bool minus_k_ticked() {
    gui::WDialogSelect(Vectors_Dialog);
    return gui::WDialogGetCheckBox(Vectors_Minus_K);
}

// The phase number comes from the shared state, so this is meant for use while the dialog is open.
std::string too_many(int asked, int capacity) {
    return "Too many propagation vectors: " + std::to_string(asked) + " asked for Phase " +
           std::to_string(open_dialog().phase) + ", at most " + std::to_string(capacity) + " are allowed";
}

// The grid follows the count: n rows labelled, new rows empty; none and
// the grid and the -k box disabled for 0.
void show_rows(int n) {
    Open_Dialog& d = open_dialog();
    gui::WDialogSelect(Vectors_Dialog);
    // With 0 the grid is disabled but its rows are not removed, so going from 3 to 0 and back to 3
    // finds the same three rows again.
    if (n == 0) {
        gui::WGridState(Vectors_Grid, Cell_State::Disabled);
        gui::WDialogFieldState(Vectors_Minus_K, Field_State::Disabled);
    } else {
        gui::WGridState(Vectors_Grid, Cell_State::Enabled);
        gui::WDialogFieldState(Vectors_Minus_K, Field_State::Enabled);
        // The old row count has to be read before WGridRows changes it; otherwise the rows just
        // added could not be told from those that hold values.
        const int old = gui::Grid_Row_Count(Vectors_Grid);
        gui::WGridRows(Vectors_Grid, n);
        for (int i = 1; i <= n; ++i) gui::WGridLabelRow(Vectors_Grid, i, Vector_Row_Label(i));
        // Going from 2 to 5 rows clears the value columns 1, 3 and 5 of rows 3 to 5 and leaves
        // rows 1 and 2 as typed.
        for (int i = old + 1; i <= n; ++i)
            for (int col : {1, 3, 5}) gui::WGridClearCell(Vectors_Grid, col, i);
    }
    // Recorded for 0 rows too, or follow_count would see a difference at every message.
    d.rows_shown = n;
}

// A count above the phase's table is refused: the box names the limit and
// the spin field goes back to it.
bool count_fits(int n) {
    // The limit is worked out anew at each call, because it depends on the -k box as it is ticked
    // now.
    const int capacity = Propagation_Vector_Capacity(job(), open_dialog().phase, minus_k_ticked());
    if (n <= capacity) return true;
    Parameter_Error_Box(too_many(n, capacity));
    gui::WDialogSelect(Vectors_Dialog);
    // The spin field and the rows are set together to the limit, so the next follow_count finds
    // them equal and the box is not shown twice.
    gui::WDialogPutInteger(Vectors_Count, capacity);
    show_rows(capacity);
    return false;
}

// Cheap when nothing changed, so the loop can call it after every message. Ticking -k alone leaves
// the count equal and is not checked here; read_back checks the limit again at OK.
void follow_count() {
    const int n = spin_count();
    if (n != open_dialog().rows_shown && count_fits(n)) show_rows(n);
}

// Works in two passes: all cells are read into rows first, and the job is written after that, so a
// refusal leaves the job as it was. True means stored and the dialog may close.
bool read_back() {
    Open_Dialog& d = open_dialog();
    engine::Engine_State& s = job();
    engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(d.phase - 1)];
    engine::Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(d.phase - 1)];
    const int n = spin_count();
    const bool minus_k = minus_k_ticked();
    // When the count is too high, count_fits has already shown the box and lowered the count; the
    // dialog stays open for another OK.
    if (!count_fits(n)) return false;
    gui::WDialogSelect(Vectors_Dialog);
    // One grid row as read: the three values, their codes, and whether each value differs from
    // what the job holds.
    struct Row {
        std::array<float, 3> value, code;
        std::array<bool, 3> typed;
    };
    std::vector<Row> rows(static_cast<std::size_t>(n));
    bool ok = true;
    for (int i = 1; i <= n; ++i) {
        Row& r = rows[static_cast<std::size_t>(i - 1)];
        // Value and Code may differ in length, so a vector counts as held by the job when both
        // tables reach it.
        const bool stored = static_cast<std::size_t>(i) <= std::min(v.Value.size(), v.Code.size());
        for (int k = 0; k < 3; ++k) {
            // The error state is read and dropped here, so that the test after the cell's read
            // concerns this cell and not an earlier call.
            gui::WInfoError();
            double x = 0.0;
            // Component k has its value in column 1 + 2k and its box in the next one: k = 2 reads
            // column 5 and box 6.
            if (!gui::WGridGetCellReal(Vectors_Grid, 1 + 2 * k, i, x) || gui::WInfoError() != gui::Error_None) {
                ok = false;
                // Reading goes on after a bad cell; a single box after the loop then covers all of
                // them.
                continue;
            }
            const std::size_t ks = static_cast<std::size_t>(k);
            r.value[ks] = static_cast<float>(x);
            // The flag routine starts from the job's present code, or from 0 for a new vector, and
            // adjusts it to the box.
            r.code[ks] = stored ? v.Code[static_cast<std::size_t>(i - 1)][ks] : 0.0f;
            Grid_Get_Refine_Flag(Vectors_Grid, 2 + 2 * k, i, r.code[ks]);
            // A cell that shows what the fill put keeps the job's digits.
            r.typed[ks] = !(stored && i <= d.rows_shown &&
                            static_cast<double>(v.Value[static_cast<std::size_t>(i - 1)][ks]) == x);
        }
    }
    if (!ok) {
        Parameter_Error_Box("Some fields are undefined");
        return false;
    }
    // The job's count includes the opposites: 3 rows with -k give 6, which the next opening halves
    // back to 3.
    const int nvk = minus_k ? 2 * n : n;
    const std::string flag = minus_k ? "Y" : "N";
    bool changed = nvk != pc.Nvk || flag != pc.Nvk_Sign_Marker;
    // Room for every vector the count names (never fewer than were held);
    // the numbers get theirs when the codes are numbered.
    const std::size_t room = std::max({v.Value.size(), v.Code.size(), static_cast<std::size_t>(nvk)});
    // Neither table shrinks here. With 5 vectors held and a count of 3 without -k, room stays 5
    // and vectors 4 and 5 survive; with 4 rows and -k, room becomes 8 and the added entries start
    // at zero.
    v.Value.resize(room, {});
    v.Code.resize(room, {});
    for (int i = 1; i <= n; ++i) {
        const Row& r = rows[static_cast<std::size_t>(i - 1)];
        auto& value = v.Value[static_cast<std::size_t>(i - 1)];
        auto& code = v.Code[static_cast<std::size_t>(i - 1)];
        for (std::size_t k = 0; k < 3; ++k) {
            if (r.typed[k]) {
                // Compared before it is assigned; after the assignment the two would be equal and
                // the change would go unnoticed.
                changed = changed || value[k] != r.value[k];
                value[k] = r.value[k];
            }
            changed = changed || code[k] != r.code[k];
            code[k] = r.code[k];
        }
    }
    pc.Nvk = nvk;
    pc.Nvk_Sign_Marker = flag;
    // Reached after every successful OK, also when nothing differs; the argument tells whether the
    // job really changed.
    Note_Job_Change(changed);
    return true;
}

}  // namespace

std::string Vector_Row_Label(int i) {
    // Number 7 gives "Vec #  7"; the dialog's 50 rows need 8 characters at most, well within the
    // buffer.
    char t[16];
    std::snprintf(t, sizeof t, "Vec #%3d", i);
    return t;
}

// The phase must be a valid 1-based number, as it indexes the job's table unchecked. The limits
// are applied one after another and the smallest wins.
int Propagation_Vector_Capacity(const engine::Engine_State& s, int a, bool minus_k) {
    int capacity = minus_k ? engine::N_EQ / 2 : engine::N_EQ;
    if (std::abs(s.r.phase[static_cast<std::size_t>(a - 1)].Jbt) == 15)
        capacity = std::min(capacity, engine::N_SUPERCELL_VECTORS);
    return std::min(capacity, Vectors_Max_Rows);
}

void Register_Propagation_Vectors_Dialog() {
    gui::Dialog_Field count{Vectors_Count, Field_Kind::Integer, "Number of Propagation vectors:"};
    count.minimum = 0;
    count.maximum = Vectors_Max_Rows;
    gui::Dialog_Field g{Vectors_Grid, Field_Kind::Grid, ""};
    // This order fixes the column numbers used elsewhere in the file: values in 1, 3 and 5, boxes
    // in 2, 4 and 6.
    for (const char* h : {"X", "Y", "Z"}) {
        g.columns.push_back({h, Cell_Kind::Real, Value_Width, false, Format_Component});
        g.columns.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    // The loop relies on the grid's change messages to switch a refine box when its cell is
    // clicked.
    g.report_changes = true;
    gui::Register_Dialog({Vectors_Dialog,
                          "Propagation vectors",
                          {count,
                           {Vectors_Minus_K, Field_Kind::Check_Box, "-k is added to the list"},
                           g,
                           {Vectors_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Vectors_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

std::string Propagation_Vectors_Dialog_Title(int a) { return "Propagation vectors: " + Phase_Words(a) + "  "; }

bool Open_Propagation_Vectors(int a) {
    // Has to come first, since job() dereferences the pointer.
    if (!editor().job) return false;
    engine::Engine_State& s = job();
    // Nph is also held to NPHT, so a count in the job above the table's size cannot lead past its
    // end.
    if (a < 1 || a > std::min(s.r.run.Nph, engine::NPHT)) return false;
    Register_Propagation_Vectors_Dialog();
    Open_Dialog& d = open_dialog();
    // The static state still holds the phase and row count of an earlier dialog; it is reset
    // before anything reads it.
    d = Open_Dialog{};
    d.phase = a;
    const engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(a - 1)];
    engine::Phase_Vectors& v = s.r.vectors[static_cast<std::size_t>(a - 1)];

    gui::WDialogLoad(Vectors_Dialog);
    gui::WDialogColour(Vectors_Count, gui::Colour{255, 255, 0});
    gui::WDialogRangeInteger(Vectors_Count, 0, Vectors_Max_Rows);
    gui::WDialogTitle(Propagation_Vectors_Dialog_Title(a));
    const bool minus_k = pc.Nvk_Sign_Marker == "Y";
    // Nvk of 6 with "Y" shows 3 vectors, with another flag 6. A negative count shows none, and one
    // above 50 shows 50.
    const int m = std::clamp(pc.Nvk != 0 ? (minus_k ? pc.Nvk / 2 : pc.Nvk) : 0, 0, Vectors_Max_Rows);
    if (m != 0) {
        gui::WDialogPutInteger(Vectors_Count, m);
        if (minus_k) gui::WDialogPutCheckBox(Vectors_Minus_K, true);
        show_rows(m);
        // Each binding holds addresses inside v.Value and v.Code, so neither may be resized until
        // Fill_Bindings has used them. Rows beyond the stored vectors get no binding and stay
        // empty.
        std::vector<Cell_Binding> cells;
        const int stored = static_cast<int>(std::min(v.Value.size(), v.Code.size()));
        for (int i = 1; i <= std::min(m, stored); ++i)
            for (int k = 0; k < 3; ++k)
                cells.push_back({Vectors_Dialog, Vectors_Grid, 1 + 2 * k, i,
                                 &v.Value[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)],
                                 &v.Code[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)],
                                 Format_Component, 1, {}});
        // One count of the job's codes for the whole fill.
        Fill_Bindings(cells, Code_Sharer_Counts(s));
    } else {
        show_rows(0);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Needs a preceding Open_Propagation_Vectors that returned true, since it uses the loaded dialog
// and its shared state.
void Run_Propagation_Vectors() {
    for (;;) {
        gui::WDialogSelect(Vectors_Dialog);
        const gui::Message m = gui::Get_Message();
        // Closing leaves like Cancel: the job is written in read_back alone, so the typed values
        // are dropped.
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Vectors_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Vectors_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                if (read_back()) break;
            } else if (m.value1 == Vectors_Refine_All || m.value1 == Vectors_Fix_All) {
                // The rows must match the spin field before its count is used for rewriting the
                // columns, as a change of the count may not have been taken yet.
                follow_count();
                gui::WDialogSelect(Vectors_Dialog);
                Rewrite_Value_Columns(Vectors_Grid, 6, spin_count(),
                                      m.value1 == Vectors_Refine_All ? Status_Refined : Status_Fixed,
                                      Format_Component);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refphapropvec.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed) {
            if (m.value1 == Vectors_Grid) {
                const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
                Grid_Toggle_Refinement(Vectors_Grid, 2, Format_Component, {mv.column_left, mv.row_left},
                                       {mv.column_entered, mv.row_entered});
            }
        }
        // The rows follow the count, also when no change of it was reported.
        follow_count();
    }
    // The unload acts on the selected dialog, so this one is selected again first.
    gui::WDialogSelect(Vectors_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Propagation_Vectors(int a) {
    if (!Open_Propagation_Vectors(a)) return;
    Run_Propagation_Vectors();
}

}  // namespace kestrel::ctlcraft
