// SPDX-License-Identifier: GPL-3.0-or-later
// The further parameters dialog. Further parameter i of a phase is slot
// 97 + i of the phase's parameters in each pattern; the special reflections
// of a phase whose further parameters the control file carries (Jbt 4 and
// -4) follow them from the phase's Last_Further_Slot on. The count, the
// names, the values and the codes are stored together, only when every row
// reads and the count fits; a new count of such a phase moves its special
// reflections behind the new last further slot in every pattern, where the
// control file's reader and writer expect them.
#include "parameters/further_parameters_dialog.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "dialogs/dialog_entries.hpp"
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

constexpr int Refinement_Dialog = 104;
constexpr const char* Format_Value = "(F10.4)";
// The 1-based slot of further parameter 1. The slot arrays count from 0, so parameter i sits at
// index 98 - 1 + i - 1: parameter 1 at index 97, parameter 3 at 99.
constexpr int First_Further_Slot = 98;

// What the current opening showed, kept until OK so that read_back can tell an edited cell from
// one that still shows the job's own text or value. The two vectors run in step, entry i - 1 for
// row i.
struct Open_Dialog {
    int phase = 0, pattern = 0;
    // The count the grid was last set to; follow_count compares the spin field with it.
    int rows_shown = 0;
    // The rows the opening filled: the name and value each shows.
    std::vector<std::string> names_shown;
    std::vector<double> values_shown;
};

// One instance serves all openings, so only one further parameters dialog can be open at a time;
// Open_Further_Parameters resets it.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Needs a loaded job: editor().job is dereferenced unchecked here, and Open_Further_Parameters
// tests it before the first call.
engine::Engine_State& job() { return editor().job->state; }

// Clamped to the table's size because the result bounds loops that index the per-pattern arrays.
int job_patterns(const engine::Engine_State& s) { return std::clamp(s.kept.header.NPATT, 0, engine::NPATT); }

bool carried_by_file(const engine::Engine_State& s, int a) {
    return std::abs(s.r.phase[static_cast<std::size_t>(a - 1)].Jbt) == 4;
}

// The first slot (0-based) of the special reflections of phase a in
// pattern p relative to the phase's last further slot, and their count of slots.
std::pair<int, int> special_reflections(const engine::Engine_State& s, int p, int a) {
    // Each special reflection takes five slots, and those of the earlier phases count towards the
    // offset. With Nsp_Ref 2 in phase 1 and 3 in phase 2, phase 2 gives offset 10 and count 15. A
    // negative Nsp_Ref counts as none.
    const auto& row = s.r.phase_pattern[static_cast<std::size_t>(p - 1)];
    int before = 0;
    for (int j = 1; j < a; ++j) before += 5 * std::max(0, row[static_cast<std::size_t>(j - 1)].Nsp_Ref);
    return {before, 5 * std::max(0, row[static_cast<std::size_t>(a - 1)].Nsp_Ref)};
}

// Moves the special reflections of phase a from behind old_last to behind
// new_last (both 1-based last further slots) in every pattern.
void move_special_reflections(engine::Engine_State& s, int a, int old_last, int new_last) {
    if (old_last == new_last) return;
    for (int p = 1; p <= job_patterns(s); ++p) {
        const auto [offset, count] = special_reflections(s, p, a);
        if (count == 0) continue;
        engine::Phase_Params_Block& b = s.r.phase_params[static_cast<std::size_t>(p - 1)].ref();
        const std::size_t fi = static_cast<std::size_t>(a - 1);
        auto move = [&](auto& slots) {
            using T = typename std::decay_t<decltype(slots)>::value_type;
            // The last further slots are 1-based, so begin() + old_last is already the slot after
            // the last one. The caller must have checked that new_last + offset + count stays
            // within the array; read_back does it through count_fits.
            const auto from = slots.begin() + old_last + offset, to = slots.begin() + new_last + offset;
            // The two ranges may overlap: with offset 0 and five slots, going from last slot 99 to
            // 101 moves indices 99-103 to 101-105. Hence the copy aside, and the clearing before
            // the write, which would otherwise wipe part of what was just placed.
            std::vector<T> kept(from, from + count);
            std::fill(from, from + count, T{});
            std::copy(kept.begin(), kept.end(), to);
        };
        move(b.Par_Value[fi]);
        move(b.Par_Code[fi]);
        move(b.Par_Number[fi]);
    }
}

// Leaves the further parameters dialog selected, which callers such as set_all rely on for their
// grid calls.
int spin_count() {
    gui::WDialogSelect(Further_Dialog);
    return static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Further_Count), 0, Further_Max_Rows));
}

// Brings the grid to n rows. For 0 the grid is only disabled and keeps its rows, so going from 3
// to 0 and back to 3 brings the same cells back.
void show_rows(int n) {
    Open_Dialog& d = open_dialog();
    gui::WDialogSelect(Further_Dialog);
    if (n == 0) {
        gui::WGridState(Further_Grid, Cell_State::Disabled);
    } else {
        gui::WGridState(Further_Grid, Cell_State::Enabled);
        // Taken before the resize: only the value cells of rows beyond the old count are cleared,
        // and rows already there keep what was typed.
        const int old = gui::Grid_Row_Count(Further_Grid);
        gui::WGridRows(Further_Grid, n);
        for (int i = 1; i <= n; ++i) gui::WGridLabelRow(Further_Grid, i, Further_Row_Label(i));
        for (int i = old + 1; i <= n; ++i) gui::WGridClearCell(Further_Grid, 2, i);
    }
    d.rows_shown = n;
}

// Not a plain test: a count over the capacity shows the box, sets the spin field and the grid to
// the capacity, and returns false.
bool count_fits(int n) {
    const Open_Dialog& d = open_dialog();
    const int capacity = Further_Parameter_Capacity(job(), d.phase);
    if (n <= capacity) return true;
    Parameter_Error_Box("Too many further parameters: " + std::to_string(n) + " asked for Phase " +
                        std::to_string(d.phase) + ", at most " + std::to_string(capacity) + " are allowed");
    gui::WDialogSelect(Further_Dialog);
    gui::WDialogPutInteger(Further_Count, capacity);
    show_rows(capacity);
    return false;
}

// Cheap enough for every turn of the message loop: the capacity is worked out only when the count
// differs from the rows shown.
void follow_count() {
    const int n = spin_count();
    if (n != open_dialog().rows_shown && count_fits(n)) show_rows(n);
}

// A typed name as the job keeps it: blanks around it dropped, at most the
// characters the grid takes; none when empty or holding a blank (the
// control file's reader takes a name as one word).
std::optional<std::string> typed_name(const std::string& text) {
    // Only outer blanks are dropped: "  ab " gives "ab", while "a b" and a cell of blanks give
    // none.
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return std::nullopt;
    std::string t = text.substr(b, text.find_last_not_of(' ') - b + 1);
    if (t.find(' ') != std::string::npos) return std::nullopt;
    if (t.size() > Further_Name_Typed) t.resize(Further_Name_Typed);
    return t;
}

// Works in two passes: the first reads every row into a local list, the second stores. A row that
// does not read therefore leaves the job's names, values and codes untouched, and the dialog stays
// open because the result is false.
bool read_back() {
    Open_Dialog& d = open_dialog();
    engine::Engine_State& s = job();
    engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(d.phase - 1)];
    const int n = spin_count();
    if (!count_fits(n)) return false;
    gui::WDialogSelect(Further_Dialog);
    struct Row {
        std::optional<std::string> name;  // none: keep the job's
        std::optional<float> value;        // none: keep the job's
        float code = 0.0f;
    };
    engine::Phase_Params_Block& block = s.r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref();
    auto& values = block.Par_Value[static_cast<std::size_t>(d.phase - 1)];
    auto& codes = block.Par_Code[static_cast<std::size_t>(d.phase - 1)];
    std::vector<Row> rows(static_cast<std::size_t>(n));
    bool ok = true;
    for (int i = 1; i <= n; ++i) {
        Row& r = rows[static_cast<std::size_t>(i - 1)];
        // Guards both indexings of the shown lists below; a row added since the opening has no
        // entry there.
        const bool filled = static_cast<std::size_t>(i) <= d.names_shown.size() && i <= d.rows_shown;
        const std::string text = gui::WGridGetCellString(Further_Grid, 1, i);
        // An unchanged name keeps the job's label, even if the grid shows less of it. The
        // typed_name test still applies, so an unchanged name that is empty or holds a blank is
        // refused like a typed one.
        if (filled && text == d.names_shown[static_cast<std::size_t>(i - 1)] && typed_name(text)) {
            r.name.reset();
        } else {
            r.name = typed_name(text);
            ok = ok && r.name.has_value();
        }
        // Read once and dropped, so that an error left by an earlier call is not taken for one of
        // this cell.
        gui::WInfoError();
        double x = 0.0;
        if (!gui::WGridGetCellReal(Further_Grid, 2, i, x) || gui::WInfoError() != gui::Error_None) {
            ok = false;
            continue;
        }
        const std::size_t slot = static_cast<std::size_t>(First_Further_Slot - 1 + i - 1);
        // The cell shows the value rounded to four decimals. If it still reads as it did at the
        // opening, r.value stays empty and the job's own digits are kept; 0.123456 shown as 0.1235
        // is not stored as 0.1235.
        if (!(filled && d.values_shown[static_cast<std::size_t>(i - 1)] == x)) r.value = static_cast<float>(x);
        r.code = codes[slot];
        Grid_Get_Refine_Flag(Further_Grid, 3, i, r.code);
    }
    if (!ok) {
        Parameter_Error_Box("Some fields are undefined");
        return false;
    }
    bool changed = n != pc.Furth;
    auto& labels = s.r.Further_Label[static_cast<std::size_t>(d.phase - 1)];
    // The list only grows here: with a smaller count the names past row n stay in it, and Furth
    // tells how many are in use.
    if (static_cast<int>(labels.size()) < n) labels.resize(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const Row& r = rows[static_cast<std::size_t>(i - 1)];
        const std::size_t slot = static_cast<std::size_t>(First_Further_Slot - 1 + i - 1);
        std::string& label = labels[static_cast<std::size_t>(i - 1)];
        if (r.name && *r.name != label) {
            label = *r.name;
            changed = true;
        }
        if (r.value && *r.value != values[slot]) {
            values[slot] = *r.value;
            changed = true;
        }
        changed = changed || r.code != codes[slot];
        codes[slot] = r.code;
    }
    if (carried_by_file(s, d.phase)) {
        // The 1-based slot of the last row: 97 for no rows, 100 for three.
        const int last = First_Further_Slot - 1 + n;
        move_special_reflections(s, d.phase, pc.Last_Further_Slot, last);
        pc.Last_Further_Slot = last;
    }
    pc.Furth = n;
    Note_Job_Change(changed);
    return true;
}

// Changes the grid only; the codes reach the job when OK runs read_back.
void set_all(std::string_view status) {
    gui::WDialogSelect(Further_Dialog);
    // show_rows(0) leaves the old rows in the disabled grid, so the state has to be tested as well
    // as the row count.
    if (gui::Grid_State(Further_Grid) == Cell_State::Disabled) return;
    const int n = std::min(spin_count(), gui::Grid_Row_Count(Further_Grid));
    for (int i = 1; i <= n; ++i) {
        double x = 0.0;
        // A row whose value does not read is passed over, since its value has to be written back
        // along with the status.
        if (gui::WGridGetCellReal(Further_Grid, 2, i, x)) Grid_Put_Refinable_Value(Further_Grid, 2, i, x, status, Format_Value);
    }
}

}  // namespace

// The number is right-aligned in three characters, "Parameter #  7". The buffer holds the longest
// int too: 11 characters of text, 11 of number and the terminator make 23.
std::string Further_Row_Label(int i) {
    char t[24];
    std::snprintf(t, sizeof t, "Parameter #%3d", i);
    return t;
}

// The largest count the phase can take. Furth is one number for all patterns of a phase, so the
// pattern with the least room decides.
int Further_Parameter_Capacity(const engine::Engine_State& s, int a) {
    int capacity = Further_Max_Rows;
    if (carried_by_file(s, a))
        for (int p = 1; p <= job_patterns(s); ++p) {
            const auto [offset, count] = special_reflections(s, p, a);
            // The slots from 98 to MPAR, less those of the special reflections that must fit
            // behind the further ones. Offset 10 and count 15 take 25 slots away.
            capacity = std::min(capacity, engine::MPAR - (First_Further_Slot - 1) - offset - count);
        }
    // Special reflections that already overfill the slots would give a negative count.
    return std::max(capacity, 0);
}

// Runs at each opening, before the dialog is loaded. The caption given here is replaced by the
// title with phase and pattern, and the button numbers are the ones Run_Further_Parameters tests.
void Register_Further_Parameters_Dialog() {
    gui::Dialog_Field count{Further_Count, Field_Kind::Integer, "Number of Parameters:"};
    count.minimum = 0;
    count.maximum = Further_Max_Rows;
    gui::Dialog_Field g{Further_Grid, Field_Kind::Grid, ""};
    // A name takes at most four typed characters, as the job stores it.
    gui::Grid_Column name{"Name", Cell_Kind::Text, 40};
    name.max_length = static_cast<int>(Further_Name_Typed);
    g.columns = {name,
                 {"Coefficients", Cell_Kind::Real, 64, false, Format_Value},
                 {"", Cell_Kind::Check_Box, 12}};
    // The message loop toggles the refinement box on the grid's Field_Changed messages.
    g.report_changes = true;
    gui::Register_Dialog({Further_Dialog,
                          "Rigid Body Parameters",
                          {count,
                           g,
                           {Further_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Further_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

std::string Further_Parameters_Dialog_Title(int a, int n) {
    return "Futher Parameters: " + Phase_Words(a) + "   " + Pattern_Words(n);
}

// Fills and shows the dialog without waiting for input. It returns false, with nothing loaded,
// when there is no job or a or n is out of range; both are 1-based and index the job's arrays
// directly below.
bool Open_Further_Parameters(int a, int n) {
    if (!editor().job) return false;
    engine::Engine_State& s = job();
    if (a < 1 || a > std::min(s.r.run.Nph, engine::NPHT) || n < 1 || n > job_patterns(s)) return false;
    Register_Further_Parameters_Dialog();
    Open_Dialog& d = open_dialog();
    // Drops the names and values of the previous opening, which read_back would otherwise match
    // against this phase's rows.
    d = Open_Dialog{};
    d.phase = a;
    d.pattern = n;
    const engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(a - 1)];
    const auto& labels = s.r.Further_Label[static_cast<std::size_t>(a - 1)];
    engine::Phase_Params_Block& block = s.r.phase_params[static_cast<std::size_t>(n - 1)].ref();
    // These pointers go into the job's own arrays and serve the bindings of this fill only;
    // read_back looks the slots up again.
    float* v = block.Par_Value[static_cast<std::size_t>(a - 1)].data();
    float* c = block.Par_Code[static_cast<std::size_t>(a - 1)].data();

    gui::WDialogLoad(Further_Dialog);
    gui::WDialogColour(Further_Count, gui::Colour{255, 255, 0});
    gui::WDialogRangeInteger(Further_Count, 0, Further_Max_Rows);
    gui::WDialogTitle(Further_Parameters_Dialog_Title(a, n));
    const int m = std::clamp(pc.Furth, 0, Further_Max_Rows);
    if (m == 0) {
        show_rows(0);
    } else {
        gui::WDialogPutInteger(Further_Count, m);
        show_rows(m);
        std::vector<Cell_Binding> cells;
        for (int i = 1; i <= m; ++i) {
            const std::size_t slot = static_cast<std::size_t>(First_Further_Slot - 1 + i - 1);
            const std::string name = static_cast<std::size_t>(i) <= labels.size() ? labels[static_cast<std::size_t>(i - 1)] : "";
            gui::WGridPutCellString(Further_Grid, 1, i, name);
            // Kept as the grid returns it, not as the job holds it, because read_back compares it
            // with the same call's result.
            d.names_shown.push_back(gui::WGridGetCellString(Further_Grid, 1, i));
            cells.push_back({Further_Dialog, Further_Grid, 2, i, &v[slot], &c[slot], Format_Value, 1, {}});
        }
        // One count of the job's codes for the whole fill.
        Fill_Bindings(cells, Code_Sharer_Counts(s));
        // The fallback keeps one entry per row, so that index i - 1 still belongs to row i.
        for (const Cell_Binding& b : cells) d.values_shown.push_back(b.shown.value_or(0.0));
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Needs a successful Open_Further_Parameters first. Cancel and a close request leave without
// calling read_back, so they drop the edits.
void Run_Further_Parameters() {
    for (;;) {
        gui::WDialogSelect(Further_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Further_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Further_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // A refused OK stays in the loop with the typed cells still in the grid.
                if (read_back()) break;
            } else if (m.value1 == Further_Refine_All || m.value1 == Further_Fix_All) {
                // A count changed just before the button was pressed gets its rows first, so that
                // they are included.
                follow_count();
                set_all(m.value1 == Further_Refine_All ? Status_Refined : Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refphapatfurther.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == Further_Grid) {
            // The move names the cell left and the cell entered; column 3 holds the check boxes.
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            Grid_Toggle_Refinement(Further_Grid, 3, Format_Value, {mv.column_left, mv.row_left},
                                   {mv.column_entered, mv.row_entered});
        }
        // The rows follow the count, also when no change of it was reported.
        follow_count();
    }
    // The box or help may have changed the selection, so the dialog is selected again before it is
    // unloaded. Afterwards dialog 104 becomes the selected one for the calls that follow.
    gui::WDialogSelect(Further_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

// Blocks until the dialog closes; an opening that is refused returns at once and leaves the
// selection alone.
void Dialog_Further_Parameters(int a, int n) {
    if (!Open_Further_Parameters(a, n)) return;
    Run_Further_Parameters();
}

}  // namespace kestrel::ctlcraft
