// SPDX-License-Identifier: GPL-3.0-or-later
// The micro-absorption dialog. MORE holds two switches of the pattern: the
// micro-absorption coefficients (1) and the profiles contributing to the
// background (2), both giving 3. The box shows and sets the first only, so
// that the background profiles survive whatever the user does here.
#include "parameters/micro_absorption_dialog.hpp"

#include <algorithm>
#include <cstddef>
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
constexpr const char* Format_Coefficient = "(F10.5)";
constexpr int Value_Width = 56, Box_Width = 12;
// Global parameter slots of P0, Cp and Tau.
constexpr int Slot_P0 = 10;

// State of the one opening at a time: pattern counts from 1, with 0 before any opening. The
// bindings hold addresses inside the job's global parameters, so the job must stay in place while
// the dialog is open.
struct Open_Dialog {
    int pattern = 0;
    std::vector<Cell_Binding> bindings;
};

Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Needs a job and a pattern set by Open_Micro_Absorption. Nothing is checked here, and a pattern
// of 0 would index before the first element.
engine::Pattern_Control& pattern_control() {
    return editor().job->state.r.pattern[static_cast<std::size_t>(open_dialog().pattern - 1)];
}

// The grid can be used only while the box is ticked. Its cells are not cleared here, and the job
// is not touched before OK.
void follow_box() {
    gui::WDialogSelect(Micro_Absorption_Dialog);
    const bool on = gui::WDialogGetCheckBox(Micro_Absorption_Check);
    gui::WDialogPutCheckBox(Micro_Absorption_Check, on);
    gui::WGridState(Micro_Absorption_Grid, on ? Cell_State::Enabled : Cell_State::Disabled);
}

// Returns false to keep the dialog open. The cells are all collected before the first is stored,
// so one that does not read leaves the job as it was. With the box off the grid is not read and
// the three coefficients keep their values in the job.
bool read_back() {
    Open_Dialog& d = open_dialog();
    engine::Pattern_Control& pat = pattern_control();
    gui::WDialogSelect(Micro_Absorption_Dialog);
    const bool on = gui::WDialogGetCheckBox(Micro_Absorption_Check);
    bool changed = false;
    if (on) {
        std::vector<Read_Cell> cells;
        if (!Read_Bindings(d.bindings, 0, cells)) {
            Parameter_Error_Box("Some fields are undefined");
            return false;
        }
        changed = Store_Read_Cells(cells);
    }
    // Compared before it is assigned, so that a change of the box alone is also noted. With MORE
    // 2, ticking the box gives 3; with MORE 3, clearing it gives 2.
    const int more = More_With_Micro_Absorption(pat.MORE, on);
    changed = changed || more != pat.MORE;
    pat.MORE = more;
    Note_Job_Change(changed);
    return true;
}

}  // namespace

int More_With_Micro_Absorption(int more, bool on) noexcept {
    // The result is rebuilt from the two switches and lies between 0 and 3. Any other value of
    // MORE counts as no background: 5 with the box on gives 1.
    const bool background = more == 2 || more == 3;
    return (on ? 1 : 0) + (background ? 2 : 0);
}

bool Micro_Absorption_In_More(int more) noexcept { return more == 1 || more == 3; }

void Register_Micro_Absorption_Dialog() {
    gui::Dialog_Field g{Micro_Absorption_Grid, Field_Kind::Grid, ""};
    // Each coefficient takes two columns, the value and its refine box, so values lie in columns
    // 1, 3 and 5 and boxes in 2, 4 and 6. The bindings and Refine All count on this order.
    for (const char* h : {"P0", "Cp", "Tau"}) {
        g.columns.push_back({h, Cell_Kind::Real, Value_Width, false, Format_Coefficient});
        g.columns.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    g.report_changes = true;
    gui::Register_Dialog({Micro_Absorption_Dialog,
                          "Microabsorption (X-Rays)",
                          {{Micro_Absorption_Check, Field_Kind::Check_Box, "Active Microabsorption option"},
                           g,
                           {Micro_Absorption_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Micro_Absorption_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

std::string Micro_Absorption_Dialog_Title(int n) { return "Micro-absorption parameters: " + Pattern_Words(n); }

bool Open_Micro_Absorption(int n) {
    if (!editor().job) return false;
    engine::Engine_State& s = editor().job->state;
    // The job's pattern count is capped by the size of the engine's arrays, so n - 1 is a valid
    // index below.
    if (n < 1 || n > std::min(s.kept.header.NPATT, engine::NPATT)) return false;
    Register_Micro_Absorption_Dialog();
    Open_Dialog& d = open_dialog();
    // Drops the bindings of an earlier opening, which would otherwise be read and stored along
    // with the new ones.
    d = Open_Dialog{};
    d.pattern = n;
    engine::Pattern_Params& g = s.r.pattern_params[static_cast<std::size_t>(n - 1)];
    gui::WDialogLoad(Micro_Absorption_Dialog);
    gui::WDialogTitle(Micro_Absorption_Dialog_Title(n));
    gui::WGridRows(Micro_Absorption_Grid, 1);
    gui::WGridLabelRow(Micro_Absorption_Grid, 1, "Coefficients");
    for (int k = 0; k < 3; ++k) {
        // Slots count from 1 and the arrays from 0: P0, Cp and Tau are elements 9, 10 and 11,
        // shown in columns 1, 3 and 5.
        const std::size_t slot = static_cast<std::size_t>(Slot_P0 - 1 + k);
        d.bindings.push_back({Micro_Absorption_Dialog, Micro_Absorption_Grid, 1 + 2 * k, 1, &g.Glb_Value[slot],
                              &g.Glb_Code[slot], Format_Coefficient, 1, {}});
    }
    if (Micro_Absorption_In_More(pattern_control().MORE)) {
        gui::WDialogPutCheckBox(Micro_Absorption_Check, true);
        Fill_Bindings(d.bindings, Code_Sharer_Counts(s));
    } else {
        // Empty cells: OK asks for all three once the box is ticked.
        Clear_Unbound_Cells(Micro_Absorption_Grid, {});
        gui::WGridState(Micro_Absorption_Grid, Cell_State::Disabled);
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Expects the dialog loaded by Open_Micro_Absorption. Cancel and closing leave without reading the
// grid; OK leaves only when read_back succeeds, so after its error box the user can go on editing.
void Run_Micro_Absorption() {
    for (;;) {
        gui::WDialogSelect(Micro_Absorption_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Micro_Absorption_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Micro_Absorption_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                if (read_back()) break;
            } else if (m.value1 == Micro_Absorption_Refine_All || m.value1 == Micro_Absorption_Fix_All) {
                // Works on the 6 columns and single row of the grid. It changes what the cells
                // show, and the job follows at OK.
                Rewrite_Value_Columns(Micro_Absorption_Grid, 6, 1,
                                      m.value1 == Micro_Absorption_Refine_All ? Status_Refined : Status_Fixed,
                                      Format_Coefficient);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refpatmicroabs.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed) {
            if (m.value1 == Micro_Absorption_Check) {
                follow_box();
            } else if (m.value1 == Micro_Absorption_Grid) {
                const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
                // A click rewrites the value in the grid's own format: five
                // significant digits would round away decimals the cell
                // shows, and OK would store the rounded value.
                Grid_Toggle_Refinement(Micro_Absorption_Grid, 2, Format_Coefficient, {mv.column_left, mv.row_left},
                                       {mv.column_entered, mv.row_entered});
            }
        }
    }
    // Unloading acts on the selected dialog, so this one is selected first. The refinement dialog
    // is selected last, for the code that goes on after the loop.
    gui::WDialogSelect(Micro_Absorption_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Micro_Absorption(int n) {
    if (!Open_Micro_Absorption(n)) return;
    Run_Micro_Absorption();
}

}  // namespace kestrel::ctlcraft
