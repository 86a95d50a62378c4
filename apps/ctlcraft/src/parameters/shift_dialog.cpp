// SPDX-License-Identifier: GPL-3.0-or-later
// The HKL shift parameters dialog. OK reads the page in front only: the
// formulation is the page the user leaves in front. A cell that still shows
// what the opening put keeps the job's digits.
#include "parameters/shift_dialog.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "parameters/coefficient_grids.hpp"
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

// Run_Shift_Parameters makes this dialog current again after unloading its own, so the caller goes
// on with its own fields selected.
constexpr int Refinement_Dialog = 104;

// Phase_Params slots (1-based): Shift1 to Shift3, and the block of 21 shift
// coefficients (position r at slot 63 + r).
constexpr int Slot_Shift1 = 38, Slot_Block = 63;

// Fortran edit descriptors: F10.5 is a field of 10 characters with 5 decimals, so 0.25 shows as
// 0.25000. The cells therefore show fewer digits than the job may hold, which is why the filled
// cells are remembered.
constexpr const char* Format_Global = "(F10.5)";
constexpr const char* Format_Axis = "(F8.4)";
constexpr const char* Format_Value = "(F12.5)";

constexpr int Value_Width = 50, Box_Width = 12;

// The tab pages are dialogs with identifiers of their own. A message from one of their fields
// carries the page's identifier, so is_own_window tests this list too.
constexpr int Pages[] = {Shift_Axis_Page, Shift_Rules_Page, Shift_Laue_Page};

// Change reports are switched on because the message loop toggles the refine boxes from the
// Field_Changed messages of the grids.
gui::Dialog_Field grid(int id, std::vector<gui::Grid_Column> columns) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    f.report_changes = true;
    return f;
}

// Fixes the column layout that the rest of the code addresses by number. Grids with codes
// alternate a value column and its box (values in 1, 3, 5, boxes in 2, 4, 6), except the rules
// grid. A change of order here must be followed in fill, read_back, set_all and the toggle calls.
void register_tables() {
    std::vector<gui::Grid_Column> global;
    for (const char* h : {"Shf1", "Shf2", "Shf3"}) {
        global.push_back({h, Cell_Kind::Real, Value_Width, false, Format_Global});
        global.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    gui::Dialog_Field tabs{Shift_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Shift_Axis_Page, Shift_Rules_Page, Shift_Laue_Page};
    gui::Register_Dialog({Shift_Dialog,
                          "Shift Parameters",
                          {{Shift_In_Use, Field_Kind::Check_Box, "Shift Parameters in use"},
                           {1019, Field_Kind::Group_Box, "hkl-dependent shift parameters"},
                           grid(Shift_Global_Grid, global),
                           tabs,
                           {Shift_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Shift_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
    // The axis components have no refine boxes, so the value columns are simply 1 to 3.
    std::vector<gui::Grid_Column> axis;
    for (const char* h : {"Sh1", "Sh2", "Sh3"}) axis.push_back({h, Cell_Kind::Real, Value_Width, false, Format_Axis});
    gui::Register_Dialog({Shift_Axis_Page, "Shift Axis Vector", {grid(Shift_Axis_Grid, axis)}});
    std::vector<gui::Grid_Column> rules;
    // Five integers take columns 1 to 5, the shift column 6 and its box column 7. Those literal
    // numbers return wherever the rules grid is read or written.
    for (const char* n : {"n1", "n2", "n3", "n4", "n5"}) rules.push_back({n, Cell_Kind::Integer, 30});
    rules.push_back({"Shift", Cell_Kind::Real, Value_Width, false, Format_Value});
    rules.push_back({"", Cell_Kind::Check_Box, Box_Width});
    gui::Register_Dialog({Shift_Rules_Page,
                          "Rules for Shifts on Bragg Pos.",
                          {{1014, Field_Kind::Label, "n1 H+ n2 K+ n3 L=n4 N + n5"}, grid(Shift_Rules_Grid, rules)}});
    std::vector<gui::Grid_Column> laue = Coefficient_Pairs(6, Format_Value);
    const char* heads[] = {"D2_200", "D2_020", "D2_002", "D2_011", "D2_101", "D2_110"};
    // The index is 0-based and skips the boxes: j = 2 names entry 4, which is grid column 5.
    for (int j = 0; j < 6; ++j) laue[static_cast<std::size_t>(2 * j)].header = heads[j];
    gui::Dialog_Field list{Shift_Laue_List, Field_Kind::Drop_List, ""};
    list.items = Shift_Laue_Items();
    gui::Register_Dialog({Shift_Laue_Page,
                          "General Shift Formulation",
                          {{1015, Field_Kind::Label, "Laue Class:"}, list, grid(Shift_Laue_Grid, laue)}});
}

// Gives the dialog that has to be selected before a field is used, since the toolkit's field calls
// act on the selected dialog. Fields outside the pages, such as the global grid, fall to the main
// dialog.
int page_of(int field) {
    switch (field) {
        case Shift_Axis_Grid: return Shift_Axis_Page;
        case Shift_Rules_Grid: return Shift_Rules_Page;
        case Shift_Laue_List:
        case Shift_Laue_Grid: return Shift_Laue_Page;
        default: return Shift_Dialog;
    }
}

constexpr int Value_Grids[] = {Shift_Global_Grid, Shift_Axis_Grid, Shift_Rules_Grid, Shift_Laue_Grid};

// State of one opening, shared by the helpers below. Open_Shift_Parameters replaces it with a
// fresh one before filling, so nothing remembered from an earlier phase or pattern survives.
struct Open_Dialog {
    // Both count from 1. The accessors below subtract 1, so they must not be used while these are
    // still 0.
    int phase = 0, pattern = 0;
    int mods_opened = 0;  // the ModS the opening found
    bool in_use_shown = false;  // the state of box 1386 the fields follow
    // The cells that fill has put, each with the job field it came from. clear_unfilled asks it
    // which cells to empty, and OK asks it which value to store.
    Shown_Cells shown;
};

// A single static instance: there can be one shift dialog at a time.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Dereferences the editor's job without a test, so Open_Shift_Parameters checks that there is one
// before its first call.
engine::Engine_State& job() { return editor().job->state; }
engine::Phase_Control& phase() { return job().r.phase[static_cast<std::size_t>(open_dialog().phase - 1)]; }
engine::Phase_Profile& profile() { return job().r.profile[static_cast<std::size_t>(open_dialog().phase - 1)]; }
// Returns a reference, so assigning to v(slot) writes the job. The order is pattern, phase, slot,
// each shifted to 0-based: slot 38 of phase 2 in pattern 1 is entry 37 of phase row 1 in the first
// pattern's block.
float& v(int slot) {
    const Open_Dialog& d = open_dialog();
    return job().r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref().Par_Value[static_cast<std::size_t>(d.phase - 1)][static_cast<std::size_t>(slot - 1)];
}
// The refinement code of the same slot, indexed like v; value and code of a parameter must be
// stored under the same slot number.
float& c(int slot) {
    const Open_Dialog& d = open_dialog();
    return job().r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref().Par_Code[static_cast<std::size_t>(d.phase - 1)][static_cast<std::size_t>(slot - 1)];
}

// Puts a job value with the status derived from its code, then remembers the cell. Without the
// second step clear_unfilled would empty the cell again.
void put_slot(int grid, int column, int row, int slot, const Code_Sharer_Counts& sharers, const char* format) {
    gui::WDialogSelect(page_of(grid));
    Grid_Put_Refinable_Value(grid, column, row, v(slot), Code_Status(sharers, c(slot)), format);
    open_dialog().shown.remember(grid, column, row, &v(slot));
}

void grid_state(int grid, Cell_State state) {
    gui::WDialogSelect(page_of(grid));
    gui::WGridState(grid, state);
}

// Leaves the main dialog selected, so a caller that goes on with a page's fields has to select
// that page afterwards.
int current_page() {
    gui::WDialogSelect(Shift_Dialog);
    return gui::WDialogGetTab(Shift_Tabs);
}

// The fields that follow box 1386: grid 1259, the tab control, its pages
// and the controls of the page in front.
void follow_in_use(bool on) {
    const Field_State fs = on ? Field_State::Enabled : Field_State::Disabled;
    const Cell_State cs = on ? Cell_State::Enabled : Cell_State::Disabled;
    grid_state(Shift_Global_Grid, cs);
    gui::WDialogSelect(Shift_Dialog);
    for (int p : Pages) gui::WDialogTabState(Shift_Tabs, p, fs);
    gui::WDialogFieldState(Shift_Tabs, fs);
    switch (current_page()) {
        case Shift_Axis_Page: grid_state(Shift_Axis_Grid, cs); break;
        case Shift_Rules_Page: grid_state(Shift_Rules_Grid, cs); break;
        case Shift_Laue_Page:
            gui::WDialogSelect(Shift_Laue_Page);
            gui::WDialogFieldState(Shift_Laue_List, fs);
            gui::WGridState(Shift_Laue_Grid, cs);
            break;
        default: break;
    }
    // Recorded so that the message loop calls this function on a change of the box and not after
    // every message.
    open_dialog().in_use_shown = on;
}

void error_message(const char* text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// Chooses the page from ModS: 1 or -1 is the axis vector, -2 down to minus the table size a number
// of rules, and a value with known coefficients the Laue page. Anything else leaves the pages
// unfilled. The grids must have their rows by now.
void fill(int p) {
    Open_Dialog& d = open_dialog();
    const engine::Phase_Control& pc = phase();
    const engine::Phase_Profile& prof = profile();
    const int mods = pc.ModS;
    // Noted before the early return for Sol 0, so a job with ModS 1 keeps that form even if the
    // user ticks the box and accepts the axis page.
    d.mods_opened = mods;
    // Counted over the whole job once and handed to each put_slot, as the status of a code depends
    // on how it is shared.
    const Code_Sharer_Counts sharers(job());
    gui::WDialogSelect(Shift_Dialog);
    // With the shifts off no value is shown, whatever ModS says; clear_unfilled then empties every
    // value cell.
    if (pc.Sol == 0) {
        gui::WDialogSetTab(Shift_Tabs, Shift_Axis_Page);
        follow_in_use(false);
        grid_state(Shift_Axis_Grid, Cell_State::Disabled);
        return;
    }
    gui::WDialogPutCheckBox(Shift_In_Use, true);
    // Set by hand to match the ticked box. If it stayed false, the loop would call
    // follow_in_use(true) after its first message and enable the tab control that the last branch
    // below disables.
    d.in_use_shown = true;
    // Slots 38, 39 and 40 go to columns 1, 3 and 5.
    for (int k = 0; k < 3; ++k) put_slot(Shift_Global_Grid, 1 + 2 * k, 1, Slot_Shift1 + k, sharers, Format_Global);
    // A negative ModS carries the rule count: ModS -4 gives 4 rules. For a positive ModS this is
    // negative and the rules branch cannot be taken.
    const int rules = -mods;
    if (mods == 1 || mods == -1) {
        gui::WDialogSelect(Shift_Dialog);
        gui::WDialogSetTab(Shift_Tabs, Shift_Axis_Page);
        gui::WDialogSelect(Shift_Axis_Page);
        for (int k = 0; k < 3; ++k) {
            gui::WGridPutCellReal(Shift_Axis_Grid, k + 1, 1, prof.Shift_Axis_Vector[static_cast<std::size_t>(k)], Format_Axis);
            d.shown.remember(Shift_Axis_Grid, k + 1, 1, &prof.Shift_Axis_Vector[static_cast<std::size_t>(k)]);
        }
    } else if (rules >= 2 && rules <= engine::Max_Shift_Conditions) {
        gui::WDialogSelect(Shift_Dialog);
        gui::WDialogSetTab(Shift_Tabs, Shift_Rules_Page);
        gui::WDialogSelect(Shift_Rules_Page);
        for (int r = 1; r <= rules; ++r) {
            const auto& k = prof.Shift_Conditions[static_cast<std::size_t>(r - 1)];
            // The five integers are put without being remembered; the remembered shift in column 6
            // stands for the whole row.
            for (int j = 0; j < 5; ++j) gui::WGridPutCellInteger(Shift_Rules_Grid, j + 1, r, k[static_cast<std::size_t>(j)]);
            put_slot(Shift_Rules_Grid, 6, r, Slot_Block + r, sharers, Format_Value);
        }
    } else if (!Shift_Coefficients(mods).empty()) {
        gui::WDialogSelect(Shift_Dialog);
        gui::WDialogSetTab(Shift_Tabs, Shift_Laue_Page);
        gui::WDialogSelect(Shift_Laue_Page);
        gui::WDialogPutOption(Shift_Laue_List, Shift_Entry_Of_Code(mods));
        // The grid is set up for this ModS before its cells are put, because the coefficients and
        // their number depend on it.
        Set_Shift_Coefficient_Grid(mods);
        const std::vector<Grid_Coefficient> co = Shift_Coefficients(mods);
        for (std::size_t j = 0; j < co.size(); ++j)
            put_slot(Shift_Laue_Grid, 1 + 2 * static_cast<int>(j), 1, co[j].slot, sharers, Format_Value);
    } else {
        // More rules than the job's table holds cannot be shown: said, and
        // the formulation is left to the user.
        if (rules > engine::Max_Shift_Conditions && rules < 100) {
            // Reached for counts above the table size and below 100; a ModS of -100 or lower gets
            // no message, just the disabled tab control that follows.
            char t[160];
            std::snprintf(t, sizeof t, "Phase %d gives %d shift rules (ModS %d); the job holds at most %d.", p, rules,
                          mods, engine::Max_Shift_Conditions);
            error_message(t);
        }
        gui::WDialogSelect(Shift_Dialog);
        gui::WDialogFieldState(Shift_Tabs, Field_State::Disabled);
        gui::WDialogSetTab(Shift_Tabs, Shift_Axis_Page);
        grid_state(Shift_Axis_Grid, Cell_State::Disabled);
    }
}

// Must run after fill, because it empties each number cell that fill did not remember. An empty
// cell then reads as undefined on OK instead of passing for a value.
void clear_unfilled() {
    const Open_Dialog& d = open_dialog();
    for (int g : Value_Grids) {
        gui::WDialogSelect(page_of(g));
        const std::vector<gui::Grid_Column> columns = gui::Grid_Columns(g);
        const int rows = gui::Grid_Row_Count(g);
        for (int col = 1; col <= static_cast<int>(columns.size()); ++col) {
            const Cell_Kind kind = columns[static_cast<std::size_t>(col - 1)].kind;
            // Check boxes hold no number to clear.
            if (kind != Cell_Kind::Real && kind != Cell_Kind::Integer) continue;
            // For the rules grid, columns 1 to 5 are judged by column 6 of their row. With two
            // rules filled, rows 1 and 2 stay whole and row 3 onward is cleared in all six number
            // columns.
            for (int row = 1; row <= rows; ++row)
                if (!d.shown.filled(g, g == Shift_Rules_Grid && col < 6 ? 6 : col, row)) gui::WGridClearCell(g, col, row);
        }
    }
}

// Reads value cells (column, slot) of row 1 and their boxes into the job:
// the readable ones are stored; false when one could not be read.
bool read_store(int grid, const std::vector<std::pair<int, int>>& cells) {
    const Open_Dialog& d = open_dialog();
    gui::WDialogSelect(page_of(grid));
    // The result is dropped on purpose: the call clears an earlier error, so the test at the end
    // sees errors of these reads alone.
    gui::WInfoError();
    bool ok = true;
    for (const auto& [column, slot] : cells) {
        double value = 0.0;
        if (!gui::WGridGetCellReal(grid, column, 1, value)) {
            // The slot keeps its job value and the remaining cells are still read.
            ok = false;
            continue;
        }
        // Starts from the job's code, so the box changes an existing code rather than building one
        // from nothing.
        float code = c(slot);
        Grid_Get_Refine_Flag(grid, column + 1, 1, code);
        // A cell still showing what the opening put gives back the job's own number. A value of
        // 0.123456 shows as 0.12346 in F10.5, and storing the shown text would lose the last
        // digit.
        v(slot) = d.shown.stored(grid, column, 1, &v(slot), value);
        c(slot) = code;
    }
    return gui::WInfoError() == gui::Error_None && ok;
}

// OK: true when the dialog closes.
bool read_back() {
    // Writes into the job as it reads, so false can leave a partly changed phase. The caller must
    // then put the phase back from its copy.
    const Open_Dialog& d = open_dialog();
    engine::Phase_Control& pc = phase();
    engine::Phase_Profile& prof = profile();
    gui::WDialogSelect(Shift_Dialog);
    pc.Sol = gui::WDialogGetCheckBox(Shift_In_Use) ? 1 : 0;
    // Switching the shifts off changes Sol alone; ModS, the values and the codes stay in the job.
    if (pc.Sol == 0) return true;
    // The writer gives Sol on the phase's second control line, written only
    // when More is set: without it the shifts would not reach the file.
    if (pc.More == 0) pc.More = 1;
    // The three global shifts are required with every formulation, so they are read before the
    // page in front is looked at.
    if (!read_store(Shift_Global_Grid, {{1, Slot_Shift1}, {3, Slot_Shift1 + 1}, {5, Slot_Shift1 + 2}})) {
        error_message("Some cells are undefined");
        return false;
    }
    switch (current_page()) {
        case Shift_Axis_Page: {
            // The cosine form (ModS 1) the job held is kept; else the sine form.
            pc.ModS = d.mods_opened == 1 ? 1 : -1;
            gui::WDialogSelect(Shift_Axis_Page);
            gui::WInfoError();
            bool ok = true;
            for (int k = 0; k < 3; ++k) {
                double x = 0.0;
                float& field = prof.Shift_Axis_Vector[static_cast<std::size_t>(k)];
                if (gui::WGridGetCellReal(Shift_Axis_Grid, k + 1, 1, x))
                    field = d.shown.stored(Shift_Axis_Grid, k + 1, 1, &field, x);
                else
                    ok = false;
            }
            if (!ok || gui::WInfoError() != gui::Error_None) {
                error_message("Some cells are undefined in axis vector");
                return false;
            }
            return true;
        }
        case Shift_Rules_Page: {
            // The complete rows from the first on, stored only when there are
            // two or more (the first incomplete row ends them).
            struct Rule {
                // A row is held here until the whole set is accepted; value and code start from
                // the job's slot for that row.
                std::array<int, 5> n;
                float value, code;
            };
            std::vector<Rule> rules;
            gui::WDialogSelect(Shift_Rules_Page);
            // Bounded by the job's table, since each accepted row becomes an entry of
            // Shift_Conditions.
            const int rows = std::min(gui::Grid_Row_Count(Shift_Rules_Grid), engine::Max_Shift_Conditions);
            for (int r = 1; r <= rows; ++r) {
                // Cleared for each row, so an error left by an earlier call does not end the list
                // here.
                gui::WInfoError();
                Rule rule{};
                bool ok = true;
                for (int j = 0; j < 5 && ok; ++j) {
                    long n = 0;
                    ok = gui::WGridGetCellInteger(Shift_Rules_Grid, j + 1, r, n);
                    rule.n[static_cast<std::size_t>(j)] = static_cast<int>(n);
                }
                double x = 0.0;
                ok = ok && gui::WGridGetCellReal(Shift_Rules_Grid, 6, r, x) && gui::WInfoError() == gui::Error_None;
                // If rows 1, 2 and 4 are complete, row 3 ends the list: two rules are stored and
                // row 4 is ignored.
                if (!ok) break;
                rule.value = d.shown.stored(Shift_Rules_Grid, 6, r, &v(Slot_Block + r), x);
                rule.code = c(Slot_Block + r);
                Grid_Get_Refine_Flag(Shift_Rules_Grid, 7, r, rule.code);
                rules.push_back(rule);
            }
            // One rule could not be told apart in ModS, where -1 already means the axis vector.
            if (rules.size() < 2) {
                error_message("Insufficient number of relations");
                return false;
            }
            // Rule index 0 goes to slot 64, the first of the block. Slots past the last rule keep
            // what they held.
            for (std::size_t r = 0; r < rules.size(); ++r) {
                prof.Shift_Conditions[r] = rules[r].n;
                v(Slot_Block + 1 + static_cast<int>(r)) = rules[r].value;
                c(Slot_Block + 1 + static_cast<int>(r)) = rules[r].code;
            }
            // The negated count is what fill turns back into the number of rows.
            pc.ModS = -static_cast<int>(rules.size());
            return true;
        }
        case Shift_Laue_Page: {
            gui::WDialogSelect(Shift_Laue_Page);
            const int code = Shift_Code_Of_Entry(gui::WDialogGetOption(Shift_Laue_List));
            // A list entry without a code leaves ModS and the coefficients alone; Sol and the
            // global shifts have been stored by then.
            if (code == 0) return true;
            pc.ModS = code;
            std::vector<std::pair<int, int>> cells;
            const std::vector<Grid_Coefficient> co = Shift_Coefficients(code);
            // Coefficient j sits in column 1 + 2j, so the third (j = 2) is read from column 5 and
            // its box from column 6.
            for (std::size_t j = 0; j < co.size(); ++j) cells.emplace_back(1 + 2 * static_cast<int>(j), co[j].slot);
            // Unlike on the other two pages, an unreadable cell gives a message but does not keep
            // the dialog open: ModS and the readable coefficients are stored.
            if (!read_store(Shift_Laue_Grid, cells)) error_message("Some Cells are undefined");
            return true;
        }
        default: return true;
    }
}

// Works on the grids alone: each readable value is put again with the new status, and the job sees
// the change when OK reads the boxes. Empty cells are passed over and so gain no status.
void set_all(std::string_view status) {
    auto rewrite = [&](int grid, int first, int step, int rows) {
        gui::WDialogSelect(page_of(grid));
        const int columns = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int row = 1; row <= rows; ++row)
            for (int col = first; col <= columns; col += step) {
                double x = 0.0;
                if (gui::WGridGetCellReal(grid, col, row, x)) Grid_Put_Refinable_Value(grid, col, row, x, status, Format_Value);
            }
    };
    gui::WDialogSelect(Shift_Dialog);
    if (gui::Grid_State(Shift_Global_Grid) != Cell_State::Disabled) rewrite(Shift_Global_Grid, 1, 2, 1);
    gui::WDialogSelect(Shift_Dialog);
    if (!gui::WDialogGetCheckBox(Shift_In_Use)) return;
    switch (current_page()) {
        // The step of 100 goes past the last column, so just the shift in column 6 is rewritten
        // and the five integers are left alone.
        case Shift_Rules_Page: rewrite(Shift_Rules_Grid, 6, 100, engine::Max_Shift_Conditions); break;
        case Shift_Laue_Page: rewrite(Shift_Laue_Grid, 1, 2, 1); break;
        // The axis page has no refine boxes to set.
        default: break;
    }
}

bool is_own_window(int window) {
    return window == Shift_Dialog || std::find(std::begin(Pages), std::end(Pages), window) != std::end(Pages);
}

}  // namespace

void Register_Shift_Dialog() { register_tables(); }

// Numbers below 10 are padded to two places: phase 1 of pattern 2 gives "HKL Shifts: Phase  1
// Pattern  2".
std::string Shift_Dialog_Title(int a, int n) {
    char t[64];
    std::snprintf(t, sizeof t, "HKL Shifts: Phase %2d   Pattern %2d", a, n);
    return t;
}

// Returns false, with nothing loaded, when there is no job or a number is out of range. On success
// the dialog is shown and filled, but its messages wait for Run_Shift_Parameters.
bool Open_Shift_Parameters(int a, int n) {
    Editor& ed = editor();
    if (!ed.job) return false;
    engine::Engine_State& s = job();
    // The upper limits take the smaller of the job's count and the array size, so the indices used
    // by the accessors stay inside the tables.
    if (a < 1 || a > std::min(s.r.run.Nph, engine::NPHT) || n < 1 || n > std::min(s.kept.header.NPATT, engine::NPATT))
        return false;
    Register_Shift_Dialog();
    Open_Dialog& d = open_dialog();
    // The reset comes before phase and pattern are set, and both are set before fill, which finds
    // the job's fields through them.
    d = Open_Dialog{};
    d.phase = a;
    d.pattern = n;
    gui::WDialogLoad(Shift_Dialog);
    gui::WDialogTitle(Shift_Dialog_Title(a, n));
    gui::WDialogSize(Shift_Dialog_Width, Shift_Dialog_Height);
    gui::WGridRows(Shift_Global_Grid, 1);
    gui::WGridLabelRow(Shift_Global_Grid, 1, "Coefficents");
    gui::WDialogSelect(Shift_Axis_Page);
    gui::WGridRows(Shift_Axis_Grid, 1);
    gui::WGridLabelRow(Shift_Axis_Grid, 1, "Parameters");
    gui::WDialogSelect(Shift_Rules_Page);
    // Every row the job can hold is offered, so rules can be added; clear_unfilled empties the
    // ones not in use.
    gui::WGridRows(Shift_Rules_Grid, engine::Max_Shift_Conditions);
    for (int r = 1; r <= engine::Max_Shift_Conditions; ++r)
        gui::WGridLabelRow(Shift_Rules_Grid, r, "#" + std::to_string(r));
    gui::WDialogSelect(Shift_Laue_Page);
    gui::WGridRows(Shift_Laue_Grid, 1);
    gui::WGridLabelRow(Shift_Laue_Grid, 1, "Coefficients");
    fill(a);
    clear_unfilled();
    gui::WDialogSelect(Shift_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Expects a successful Open_Shift_Parameters, whose phase and pattern it uses. Cancel and a close
// request leave the loop without read_back, so they store nothing.
void Run_Shift_Parameters() {
    const Open_Dialog& d = open_dialog();
    // Taken before any OK. It serves both to undo a refused OK and to tell whether an accepted one
    // changed anything.
    const engine::Engine_State before = job();
    for (;;) {
        gui::WDialogSelect(Shift_Dialog);
        const gui::Message m = gui::Get_Message();
        const bool own = is_own_window(m.window);
        if (own && m.kind == gui::Message_Kind::Close_Request) break;
        if (!own) {
            // Another window's message: only the fields' state is brought up to date.
        } else if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // An OK refused at a cell that does not read stores nothing
                // (Sol and the blocks before it are put back).
                const bool done = read_back();
                if (!done) Restore_Phase_In_Pattern(job(), before, d.phase, d.pattern);
                // Compared after the restore, so a refused OK does not mark the job as edited, nor
                // does an OK that stores the same values.
                if (!Same_Phase_In_Pattern(before, job(), d.phase, d.pattern)) editor().Job_Edited = true;
                if (done) break;
            } else if (m.value1 == Shift_Refine_All) {
                set_all(Status_Refined);
            } else if (m.value1 == Shift_Fix_All) {
                set_all(Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refphapatshifts.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed) {
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            const Grid_Cell left{mv.column_left, mv.row_left}, entered{mv.column_entered, mv.row_entered};
            switch (m.value1) {
                case Shift_Laue_List:
                    gui::WDialogSelect(Shift_Laue_Page);
                    // Choosing another entry changes the grid alone; ModS follows when OK is
                    // pressed with this page in front.
                    Set_Shift_Coefficient_Grid(Shift_Code_Of_Entry(gui::WDialogGetOption(Shift_Laue_List)));
                    break;
                case Shift_Global_Grid:
                case Shift_Laue_Grid:
                    gui::WDialogSelect(page_of(m.value1));
                    // The 2 matches a refine box in every second column; the rules grid below
                    // passes 7, its single box column.
                    Grid_Toggle_Refinement(m.value1, 2, Format_Value, left, entered);
                    break;
                case Shift_Rules_Grid:
                    gui::WDialogSelect(Shift_Rules_Page);
                    Grid_Toggle_Refinement(m.value1, 7, Format_Value, left, entered);
                    break;
                default: break;
            }
        }
        // The fields follow box 1386 (also when the toolkit reports no change of it).
        gui::WDialogSelect(Shift_Dialog);
        const bool on = gui::WDialogGetCheckBox(Shift_In_Use);
        // Compared with the recorded state, so the fields are left as they are while the box is
        // unchanged.
        if (on != d.in_use_shown) follow_in_use(on);
    }
    // Unloading acts on the selected dialog, so the main one is selected first.
    gui::WDialogSelect(Shift_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Shift_Parameters(int a, int n) {
    if (!Open_Shift_Parameters(a, n)) return;
    Run_Shift_Parameters();
}

}  // namespace kestrel::ctlcraft
