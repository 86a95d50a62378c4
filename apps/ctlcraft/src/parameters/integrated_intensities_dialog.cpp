// SPDX-License-Identifier: GPL-3.0-or-later
// The integrated-intensities dialog. Its three grids are three blocks of
// OK: the cell, the scale factors, the extinction parameters; a block that
// cannot be read stops OK with the dialog open and nothing stored.
#include "parameters/integrated_intensities_dialog.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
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
using gui::Field_Kind;

// The dialog to select once this one has been unloaded.
constexpr int Refinement_Dialog = 104;
constexpr const char* Format_Lengths = "(F10.5)";
constexpr const char* Format_Angles = "(F10.2)";
// General notation with 5 significant digits, wide enough for the exponent
// form (1.0E-04 and below), which width 10 shows as asterisks only.
constexpr const char* Format_General = "(G12.5)";
constexpr int Value_Width = 52, Box_Width = 12;

// Phase_Params slots of an integrated-intensity phase: Sc1..Sc5 in 1 to 5,
// Sc6 in 12, Ext1..Ext7 in 13 to 19.
constexpr int Scale_Slots[6] = {1, 2, 3, 4, 5, 12};
// Extinction parameter k, counted from 1, is in slot 12 + k, so the seventh is in slot 19.
constexpr int First_Extinction_Slot = 13;

// Filled by the opening and used by OK. The bindings point straight into the job's cell and
// parameter arrays, which must stay in place until the loop has ended.
struct Open_Dialog {
    int phase = 0, pattern = 0;
    std::vector<Cell_Binding> bindings;
};

// One shared instance, so a second opening would replace the bindings of the first.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Builds two layouts. With boxes, value k stands in column 2k-1 under its number, with its box in
// 2k. Without boxes, value k stands in column k under a cell name; there are six names, so values
// may not exceed 6 in that case.
gui::Dialog_Field grid(int id, int values, bool boxes) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    static const char* const cell[] = {"a", "b", "c", "alpha", "beta", "gamma"};
    for (int k = 1; k <= values; ++k) {
        if (boxes) {
            f.columns.push_back({std::to_string(k), Cell_Kind::Real, Value_Width, false, Format_General});
            f.columns.push_back({"", Cell_Kind::Check_Box, Box_Width});
        } else {
            // The first three columns are the lengths with five decimals, the other three the
            // angles with two.
            f.columns.push_back({cell[k - 1], Cell_Kind::Real, Value_Width, false, k <= 3 ? Format_Lengths : Format_Angles});
        }
    }
    // Only a grid with boxes has clicks for the loop to handle, so the cell grid does not report
    // its changes.
    f.report_changes = boxes;
    return f;
}

// The three blocks of OK, read whole before anything is stored: false after
// the message of the first that could not be read, with the job as it was
// (Cancel then keeps nothing the dialog showed).
bool read_back() {
    Open_Dialog& d = open_dialog();
    std::vector<Read_Cell> cells;
    // The numbers are those given to the bindings at the opening: 1 the cell, 2 the scale factors,
    // 3 the extinction parameters. All three add to the same list, so a failure in block 3 also
    // holds back what blocks 1 and 2 have read.
    for (int block = 1; block <= 3; ++block) {
        if (!Read_Bindings(d.bindings, block, cells)) {
            Parameter_Error_Box("Some fields are undefined");
            return false;
        }
    }
    Note_Job_Change(Store_Read_Cells(cells));
    return true;
}

// Changes the shown cells only; the job follows on OK. The cell grid is left out because it has no
// refine boxes.
void set_all(std::string_view status) {
    gui::WDialogSelect(Intensities_Dialog);
    // The counts include the boxes: six scale factors make 12 columns, seven extinction parameters
    // make 14.
    Rewrite_Value_Columns(Intensities_Scale_Grid, 12, 1, status, Format_General);
    Rewrite_Value_Columns(Intensities_Extinction_Grid, 14, 1, status, Format_General);
}

}  // namespace

void Register_Integrated_Intensities_Dialog() {
    gui::Register_Dialog({Intensities_Dialog,
                          "Integrate Intensity",
                          {{1025, Field_Kind::Group_Box, "Cell Parameters"},
                           grid(Intensities_Cell_Grid, 6, false),
                           {1015, Field_Kind::Group_Box, "Scale Factors"},
                           grid(Intensities_Scale_Grid, 6, true),
                           {1017, Field_Kind::Group_Box, "Extintion Parameters"},
                           grid(Intensities_Extinction_Grid, 7, true),
                           {Intensities_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Intensities_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

std::string Integrated_Intensities_Dialog_Title(int a, int n) {
    return "Integrate Intensities: " + Phase_Words(a) + "    " + Pattern_Words(n);
}

bool Open_Integrated_Intensities(int a, int n) {
    if (!editor().job) return false;
    engine::Engine_State& s = editor().job->state;
    // Both numbers count from 1 and are held to the smaller of the job's count and the engine's
    // limit, which keeps the array indices below in range. A refused call leaves the shared state
    // alone.
    if (a < 1 || a > std::min(s.r.run.Nph, engine::NPHT) || n < 1 || n > std::min(s.kept.header.NPATT, engine::NPATT))
        return false;
    Register_Integrated_Intensities_Dialog();
    Open_Dialog& d = open_dialog();
    // Clears the bindings of the last opening, which would otherwise be filled and stored again
    // along with the new ones.
    d = Open_Dialog{};
    d.phase = a;
    d.pattern = n;
    // The pattern is the outer index and the phase the inner one, both for the cell and for the
    // parameter block.
    const std::size_t pi = static_cast<std::size_t>(n - 1), fi = static_cast<std::size_t>(a - 1);
    engine::Phase_Pattern& q = s.r.phase_pattern[pi][fi];
    engine::Phase_Params_Block& block = s.r.phase_params[pi].ref();
    // Points at the phase's first slot, so slot number s is element s - 1 here and in the codes.
    float* v = block.Par_Value[fi].data();
    float* c = block.Par_Code[fi].data();

    gui::WDialogLoad(Intensities_Dialog);
    gui::WDialogTitle(Integrated_Intensities_Dialog_Title(a, n));
    for (int g : {Intensities_Cell_Grid, Intensities_Scale_Grid, Intensities_Extinction_Grid}) {
        gui::WGridRows(g, 1);
        gui::WGridLabelRow(g, 1, "Coefficients");
    }
    // The cell's values only: its codes are not shown and stay.
    for (int k = 0; k < 6; ++k)
        d.bindings.push_back({Intensities_Dialog, Intensities_Cell_Grid, 1 + k, 1,
                              &q.Cell_Parameters[static_cast<std::size_t>(k)], nullptr,
                              k < 3 ? Format_Lengths : Format_Angles, 1, {}});
    // The sixth turn, k = 5, binds column 11 to slot 12, element 11: Sc6 does not follow Sc5 in
    // the slots, which is why the table is used.
    for (int k = 0; k < 6; ++k) {
        const int slot = Scale_Slots[k];
        d.bindings.push_back({Intensities_Dialog, Intensities_Scale_Grid, 1 + 2 * k, 1, &v[slot - 1], &c[slot - 1],
                              Format_General, 2, {}});
    }
    // Here the slots are consecutive: k = 6 gives column 13 and slot 19, element 18.
    for (int k = 0; k < 7; ++k) {
        const int slot = First_Extinction_Slot + k;
        d.bindings.push_back({Intensities_Dialog, Intensities_Extinction_Grid, 1 + 2 * k, 1, &v[slot - 1],
                              &c[slot - 1], Format_General, 3, {}});
    }
    // One count of the job's codes for the whole fill.
    Fill_Bindings(d.bindings, Code_Sharer_Counts(s));
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Expects the dialog as Open_Integrated_Intensities left it after returning true, with the
// bindings in place.
void Run_Integrated_Intensities() {
    for (;;) {
        gui::WDialogSelect(Intensities_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Intensities_Dialog) break;
        // Checks the window too, since other dialogs share these button numbers.
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Intensities_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // When a block cannot be read the loop goes on with the dialog still open, and
                // what the user typed remains to be corrected.
                if (read_back()) break;
            } else if (m.value1 == Intensities_Refine_All) {
                set_all(Status_Refined);
            } else if (m.value1 == Intensities_Fix_All) {
                set_all(Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refphapatintensities.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed &&
                   (m.value1 == Intensities_Scale_Grid || m.value1 == Intensities_Extinction_Grid)) {
            // Hands over both the cell left and the cell entered; both grids use the general
            // format, so no choice by grid is needed.
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            Grid_Toggle_Refinement(m.value1, 2, Format_General, {mv.column_left, mv.row_left},
                                   {mv.column_entered, mv.row_entered});
        }
    }
    // Selected first because the unload acts on the current dialog.
    gui::WDialogSelect(Intensities_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

// When the opening is refused nothing has been loaded, so the loop must not start.
void Dialog_Integrated_Intensities(int a, int n) {
    if (!Open_Integrated_Intensities(a, n)) return;
    Run_Integrated_Intensities();
}

}  // namespace kestrel::ctlcraft
