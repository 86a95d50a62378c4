// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental parameters dialog. The opening binds each value cell to
// the job's value and code it shows (by the abscissa kind Uni and, for time
// of flight, the profile function Npr); OK reads the same bindings back, so
// that what is shown and what is stored cannot drift apart.
#include "parameters/instrumental_dialog.hpp"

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

// Run_Instrumental_Parameters selects this dialog again once its own is unloaded.
constexpr int Refinement_Dialog = 104;

// Display formats: constant wavelength, time of flight and energy, the thermal grid.
constexpr const char* Format_Angle = "(F11.6)";
constexpr const char* Format_Tof = "(F10.4)";
constexpr const char* Format_Thermal = "(F14.6)";

// Column widths in dialog units: a value with the longest caption, a box.
constexpr int Value_Width = 72, Box_Width = 12;

// Value columns get odd numbers and their boxes the even number that follows, counted from 1. The
// bindings, the captions and the loop's test for column 8 all count on this layout.
std::vector<gui::Grid_Column> pairs(std::initializer_list<const char*> headers, const char* format) {
    std::vector<gui::Grid_Column> c;
    for (const char* h : headers) {
        c.push_back({h, Cell_Kind::Real, Value_Width, false, format});
        c.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    return c;
}

gui::Dialog_Field grid(int id, std::vector<gui::Grid_Column> columns) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    // The loop acts on Field_Changed messages of these grids to handle the refine boxes, so the
    // grids have to report their changes.
    f.report_changes = true;
    return f;
}

// State that the opening leaves for the loop, the buttons and OK. The bindings hold plain pointers
// into the job's pattern data and to bank_code in this object, so neither may move or go away
// while the dialog is open.
struct Open_Dialog {
    int pattern = 0, uni = 0, npr = 0;
    std::vector<Cell_Binding> bindings;
    // The bank angle is shown as a fixed value; its box is read into this
    // code, which nothing else uses.
    float bank_code = 0.0f;
};

// There is a single instance, so one instrumental dialog can be open at a time; a new opening
// overwrites the state of the last.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// The one case that uses the second grid: Uni 1 together with Npr 10. The window height, the
// hidden fields, the bindings and set_all all ask this same question and have to agree.
bool thermal(const Open_Dialog& d) { return d.uni == 1 && d.npr == 10; }

const char* upper_format(int uni) { return uni == 0 ? Format_Angle : Format_Tof; }

// Captions go to columns 1, 3, 5 and so on, passing over the box columns, whose headings stay
// empty.
void label(int grid, std::initializer_list<const char*> captions) {
    int column = 1;
    for (const char* c : captions) {
        gui::WGridLabelColumn(grid, column, c);
        column += 2;
    }
}

bool read_back() {
    Open_Dialog& d = open_dialog();
    // Values are first gathered here and reach the job only after the whole read has succeeded. On
    // a failure the job is unchanged, and the false result keeps the loop running so that the user
    // can correct the cell.
    std::vector<Read_Cell> cells;
    if (!Read_Bindings(d.bindings, 0, cells)) {
        Parameter_Error_Box("Some fields are undefined");
        return false;
    }
    Note_Job_Change(Store_Read_Cells(cells));
    return true;
}

// Changes what the grids show and not the job, which gets the new codes only when OK reads the
// bindings back. Cancel after Refine All or Fix All therefore leaves the job's codes as they were.
void set_all(std::string_view status) {
    const Open_Dialog& d = open_dialog();
    gui::WDialogSelect(Instrumental_Dialog);
    if (d.uni < 0 || d.uni > 2) return;  // an empty grid
    // The counts cover values and boxes together: four pairs make 8 columns here, and the five
    // thermal pairs make 10 below.
    Rewrite_Value_Columns(Instrumental_Grid, 8, 1, status, upper_format(d.uni));
    if (thermal(d)) Rewrite_Value_Columns(Thermal_Grid, 10, 1, status, Format_Thermal);
}

}  // namespace

// The headings registered here are those of Uni 0, which the opening keeps. For the other known
// kinds it relabels columns after the load.
void Register_Instrumental_Dialog() {
    gui::Register_Dialog(
        {Instrumental_Dialog,
         "Intrumental Parameters",
         {{Instrumental_Group, Field_Kind::Group_Box, "2Theta/T.O.F. / Energy"},
          grid(Instrumental_Grid, pairs({"Zero", "Displacement", "Transparency", "Wavelength"}, Format_Angle)),
          {Thermal_Group, Field_Kind::Group_Box, "T.O.F. (TOF vs D_Spacing -> J. Reziro)"},
          grid(Thermal_Grid,
               pairs({"Zero-thermal", "Dtt1-thermal", "Dtt2-thermal", "Centre Crossover", "Width Crossover"},
                     Format_Thermal)),
          {Instrumental_Refine_All, Field_Kind::Push_Button, "Refine All"},
          {Instrumental_Fix_All, Field_Kind::Push_Button, "Fix All"},
          {1, Field_Kind::Push_Button, "OK"},
          {2, Field_Kind::Push_Button, "Cancel"},
          {9, Field_Kind::Push_Button, "Help"}}});
}

std::string Instrumental_Dialog_Title(int n) { return "Instrumental Parameters Refinement: " + Pattern_Words(n); }

bool Open_Instrumental_Parameters(int n) {
    if (!editor().job) return false;
    engine::Engine_State& s = editor().job->state;
    // Patterns count from 1. All checks come before the load and before the shared state is reset,
    // so a refused call changes nothing.
    if (n < 1 || n > std::min(s.kept.header.NPATT, engine::NPATT)) return false;
    Register_Instrumental_Dialog();
    Open_Dialog& d = open_dialog();
    // Drops the bindings of the previous opening, whose pointers may lead to another pattern or
    // another job.
    d = Open_Dialog{};
    d.pattern = n;
    const std::size_t pi = static_cast<std::size_t>(n - 1);
    engine::Pattern_Control& pat = s.r.pattern[pi];
    engine::Pattern_Params& g = s.r.pattern_params[pi];
    d.uni = pat.Uni;
    d.npr = pat.Npr;
    // Ties the cell in row 1 of a column to a value and its code in the job. The same record
    // serves to fill the cell now and to read it on OK, so a new parameter needs only one more
    // call.
    auto bind = [&](int grid, int column, float* value, float* code, const char* format) {
        d.bindings.push_back({Instrumental_Dialog, grid, column, 1, value, code, format, 1, {}});
    };
    // Slots are numbered from 1 as in the engine, while the arrays start at 0: slot(9) is element
    // 8.
    auto slot = [&](int k) { return &g.Glb_Value[static_cast<std::size_t>(k - 1)]; };
    auto code = [&](int k) { return &g.Glb_Code[static_cast<std::size_t>(k - 1)]; };

    gui::WDialogLoad(Instrumental_Dialog);
    gui::WDialogTitle(Instrumental_Dialog_Title(n));
    // The short dialog hides the thermal group and its grid.
    gui::WDialogSize(Instrumental_Width, thermal(d) ? Instrumental_Tall_Height : Instrumental_Short_Height);
    if (!thermal(d)) {
        gui::WDialogFieldState(Thermal_Group, gui::Field_State::Hidden);
        gui::WDialogFieldState(Thermal_Grid, gui::Field_State::Hidden);
    }
    // Both grids get their row even when the thermal one is hidden, since the clearing of unbound
    // cells further down goes through both.
    for (int grid : {Instrumental_Grid, Thermal_Grid}) {
        gui::WGridRows(grid, 1);
        gui::WGridLabelRow(grid, 1, "Coefficients");
    }
    switch (d.uni) {
        case 0:
            gui::WDialogPutString(Instrumental_Group, "2_Theta");
            // The turns of the loop bind columns 1, 3 and 5 to slots 1, 2 and 3. The wavelength in
            // column 7 jumps to slot 9, because slots 4 to 8 hold the thermal terms.
            for (int k = 0; k < 3; ++k) bind(Instrumental_Grid, 1 + 2 * k, slot(1 + k), code(1 + k), Format_Angle);
            bind(Instrumental_Grid, 7, slot(9), code(9), Format_Angle);
            break;
        case 1:
        case 2:
            if (d.uni == 2) {
                gui::WDialogPutString(Instrumental_Group, "Energy");
                // Column 1 is not relabelled and keeps the registered heading Zero.
                gui::WGridLabelColumn(Instrumental_Grid, 3, "Energy Pos.1");
                gui::WGridLabelColumn(Instrumental_Grid, 5, "Energy Pos.2");
                gui::WGridLabelColumn(Instrumental_Grid, 7, "2Theta(\xBA)");
            } else if (d.npr == 10) {
                gui::WDialogPutString(Instrumental_Group, "T.O.F. (TOF vs D_Spacing -> J. Reziro)");
                label(Instrumental_Grid, {"Zero-epithermal", "Dtt1-epithermal", "Dtt2 (not used)", "2Theta(\xBA)"});
            } else {
                gui::WDialogPutString(Instrumental_Group, "T.O.F. (TOF vs D_Spacing -> quadratic)");
                label(Instrumental_Grid, {"Zero", "Dtt1", "Dtt2", "2Theta(\xBA)"});
            }
            // The first three slots are shared with Uni 0; only their captions and the display
            // format differ.
            for (int k = 0; k < 3; ++k) bind(Instrumental_Grid, 1 + 2 * k, slot(1 + k), code(1 + k), Format_Tof);
            // The bank angle is never refined here: shown fixed, its box read-only.
            bind(Instrumental_Grid, 7, &pat.Bank_2Theta, &d.bank_code, Format_Tof);
            gui::WGridStateCell(Instrumental_Grid, 8, 1, Cell_State::Read_Only);
            if (thermal(d))
                for (int k = 0; k < 5; ++k) bind(Thermal_Grid, 1 + 2 * k, slot(4 + k), code(4 + k), Format_Thermal);
            break;
        default: break;  // no caption change, an empty grid
    }
    // One count of the job's codes for the whole fill.
    Fill_Bindings(d.bindings, Code_Sharer_Counts(s));
    // Runs after the fill and empties the cells that no binding covers: the whole thermal grid
    // outside the thermal model, and both grids when Uni is none of 0, 1 and 2.
    Clear_Unbound_Cells(Instrumental_Grid, d.bindings);
    Clear_Unbound_Cells(Thermal_Grid, d.bindings);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Needs a successful Open_Instrumental_Parameters first, as it works on the dialog and the
// bindings which that call left.
void Run_Instrumental_Parameters() {
    const Open_Dialog& d = open_dialog();
    for (;;) {
        gui::WDialogSelect(Instrumental_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Instrumental_Dialog) break;
        // The window is compared as well as the button, because other dialogs use the same button
        // numbers, such as 1, 2, 1342 and 1343.
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Instrumental_Dialog) {
            // Cancel and closing leave without read_back, so whatever was typed or ticked is
            // dropped.
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                if (read_back()) break;
            } else if (m.value1 == Instrumental_Refine_All) {
                set_all(Status_Refined);
            } else if (m.value1 == Instrumental_Fix_All) {
                set_all(Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory +
                               (d.uni == 0 ? "dialog_refpatinstrum.htm" : "dialog_refpatinstrum2.htm"));
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed &&
                   (m.value1 == Instrumental_Grid || m.value1 == Thermal_Grid)) {
            // The move names the cell that was left and the one entered. Both are passed on,
            // together with the format in which the grid shows its values.
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            // The bank angle's box takes no click (its cell is read-only).
            if (m.value1 == Instrumental_Grid && d.uni != 0 && mv.column_entered == 8) continue;
            Grid_Toggle_Refinement(m.value1, 2, m.value1 == Thermal_Grid ? Format_Thermal : upper_format(d.uni),
                                   {mv.column_left, mv.row_left}, {mv.column_entered, mv.row_entered});
        }
    }
    // The unload takes no dialog number and acts on the selected dialog, so the selection has to
    // come first.
    gui::WDialogSelect(Instrumental_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Instrumental_Parameters(int n) {
    if (!Open_Instrumental_Parameters(n)) return;
    Run_Instrumental_Parameters();
}

}  // namespace kestrel::ctlcraft
