// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wavelength_dialogs.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

// Lets the user edit the two conversion constants of every loaded profile in one grid. The
// constants are copied from the store into a Constant_Grid, the dialog function edits that copy,
// and only an Ok answer writes it back, so a cancelled edit never reaches the profiles.
// Wavelengths and dtt values share the first two entries of a pattern's wavelengths, so one path
// serves both kinds. The checks open the grid only when a first constant is not positive and test
// the store again afterwards, while the change commands open it at once.
Constant_Grid Load_Constant_Grid(Grid_Kind kind) {
    Constant_Grid grid;
    grid.Kind = kind;
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& p = s.Pattern(i);
        grid.Rows.push_back({std::string(core::trim_right(s.Record(i).File_Name)), p.wavelengths[0],
                             p.wavelengths[1]});
    }
    return grid;
}

// For the wavelength kind the second value stays as it was: with Set_All_1 at 1.54, a row of 0 and
// 1.544 becomes 1.54 and 1.544.
void Grid_Set_All(Constant_Grid& grid) {
    for (Grid_Row& row : grid.Rows) {
        row.Value_1 = grid.Set_All_1;
        if (grid.Kind == Grid_Kind::Dtt) row.Value_2 = grid.Set_All_2;
    }
}

void Take_Over_Constant_Grid(const Constant_Grid& grid) {
    Profile_Store& s = Store();
    // The smaller count keeps both indices in range: three rows against two profiles write two
    // profiles, and no rows write none.
    const int n = std::min(s.Profile_Count, static_cast<int>(grid.Rows.size()));
    for (int i = 1; i <= n; ++i) {
        s.Pattern(i).wavelengths[0] = grid.Rows[static_cast<std::size_t>(i - 1)].Value_1;
        // Written for both kinds, so a wavelength row must carry the loaded second value even
        // though "Set all" does not touch it.
        s.Pattern(i).wavelengths[1] = grid.Rows[static_cast<std::size_t>(i - 1)].Value_2;
    }
}

namespace {

using gui::Cell_Kind;
using gui::Field_Kind;

// The ids of a grid dialog's controls.
struct Grid_Ids {
    int dialog, grid, set_1, set_2;  // set_2 0: one "Set all" field
    const char* set_1_format;
    const char* set_2_format;
};

// The control ids must agree with those in Grid_Dialog_Resource, as the dialog is built from the
// resource and then filled and read through these.
constexpr Grid_Ids Wavelength_Ids{Wavelength_Grid_Dialog_Id, 1305, 1327, 0, "(F12.4)", ""};
constexpr Grid_Ids Dtt_Ids{Dtt_Grid_Dialog_Id, 1318, 1306, 1307, "(F8.2)", "(F8.4)"};
constexpr int Set_All_Button = 1328;

// Loads the dialog, fills its rows and "Set all" fields from the grid, shows
// it semi-modeless and serves its push buttons: "Set all" fills the value
// columns, OK reads the rows back into the grid, Cancel (or the user's close
// of the dialog) leaves the grid as it was. Other messages are ignored.
Grid_Answer run_grid_dialog(const Grid_Ids& ids, Constant_Grid& grid) {
    gui::Register_Dialog(Grid_Dialog_Resource(grid.Kind));
    gui::WDialogLoad(ids.dialog);
    // The row count is fixed here and used again when OK reads the rows back.
    const int n = static_cast<int>(grid.Rows.size());
    gui::WGridRows(ids.grid, n);
    for (int i = 1; i <= n; ++i) {
        const Grid_Row& row = grid.Rows[static_cast<std::size_t>(i - 1)];
        gui::WGridPutCellString(ids.grid, 1, i, row.File_Name);
        gui::WGridPutCellReal(ids.grid, 2, i, Shown_Real(row.Value_1));
        gui::WGridPutCellReal(ids.grid, 3, i, Shown_Real(row.Value_2));
    }
    gui::WDialogPutReal(ids.set_1, grid.Set_All_1, ids.set_1_format);
    if (ids.set_2 != 0) gui::WDialogPutReal(ids.set_2, grid.Set_All_2, ids.set_2_format);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0,
                     gui::Dialog_Mode::Semi_Modeless);
    // Starting from Cancel lets the close request and button 2 simply leave the loop; only the OK
    // branch changes the answer.
    Grid_Answer answer = Grid_Answer::Cancel;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != ids.dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        gui::WDialogSelect(ids.dialog);
        if (m.value1 == Set_All_Button) {
            // Fills the cells on screen, not the grid object, so a Cancel after "Set all" still
            // leaves the grid as loaded.
            gui::WGridPutColumnReal(ids.grid, 2, gui::WDialogGetReal(ids.set_1));
            if (ids.set_2 != 0) gui::WGridPutColumnReal(ids.grid, 3, gui::WDialogGetReal(ids.set_2));
        } else if (m.value1 == 1) {
            for (int i = 1; i <= n; ++i) {
                Grid_Row& row = grid.Rows[static_cast<std::size_t>(i - 1)];
                // Reads the cells as they stand at OK, whether typed or filled by "Set all", and
                // narrows them to the float that the profiles hold.
                row.Value_1 = static_cast<float>(gui::WGridGetCellReal(ids.grid, 2, i));
                row.Value_2 = static_cast<float>(gui::WGridGetCellReal(ids.grid, 3, i));
            }
            grid.Set_All_1 = static_cast<float>(gui::WDialogGetReal(ids.set_1));
            if (ids.set_2 != 0) grid.Set_All_2 = static_cast<float>(gui::WDialogGetReal(ids.set_2));
            answer = Grid_Answer::Ok;
            break;
        } else if (m.value1 == 2) {
            break;
        }
    }
    gui::WDialogSelect(ids.dialog);
    gui::WDialogUnload();
    return answer;
}

}  // namespace

gui::Dialog_Resource Grid_Dialog_Resource(Grid_Kind kind) {
    if (kind == Grid_Kind::Wavelength)
        return {Wavelength_Grid_Dialog_Id,
                "Convert Xspace",
                {{1305, Field_Kind::Grid, "", 0, 0,
                  {{"Filename", Cell_Kind::Text, 100, true},
                   {"Lambda 1", Cell_Kind::Real, 40, false, "(F10.4)"},
                   {"Lambda 2", Cell_Kind::Real, 40, true, "(F10.4)"}}},
                 {1008, Field_Kind::Label, "Set wavelength"},
                 {1327, Field_Kind::Real, ""},
                 {Set_All_Button, Field_Kind::Push_Button, "Set all", 0, 1327},
                 {1, Field_Kind::Push_Button, "OK"},
                 {2, Field_Kind::Push_Button, "Cancel"}}};
    return {Dtt_Grid_Dialog_Id,
            "Convert Xspace from TOF",
            {{1318, Field_Kind::Grid, "", 0, 0,
              {{"Filename", Cell_Kind::Text, 100, false},
               {"dtt1", Cell_Kind::Real, 40, false},
               {"dtt2", Cell_Kind::Real, 40, false}}},
             {1008, Field_Kind::Label, "dtt1"},
             {1306, Field_Kind::Real, ""},
             {1031, Field_Kind::Label, "dtt2"},
             {1307, Field_Kind::Real, ""},
             {Set_All_Button, Field_Kind::Push_Button, "Set all", 0, 1307},
             {1, Field_Kind::Push_Button, "OK"},
             {2, Field_Kind::Push_Button, "Cancel"}}};
}

Grid_Answer Wavelength_Grid_Dialog(Constant_Grid& grid) {
    // run_grid_dialog takes the resource from grid.Kind but the control ids from its other
    // argument. Setting the kind here keeps the two in agreement whatever the caller left in the
    // grid.
    grid.Kind = Grid_Kind::Wavelength;
    return run_grid_dialog(Wavelength_Ids, grid);
}
Grid_Answer Dtt_Grid_Dialog(Constant_Grid& grid) {
    grid.Kind = Grid_Kind::Dtt;
    return run_grid_dialog(Dtt_Ids, grid);
}
bool Grid_Dialogs_Available() noexcept {
    return true;
}

namespace {

// The grid run on the store: OK (or a dialog not shown) takes the grid over.
Grid_Answer run_grid(Grid_Kind kind, const Grid_Dialog& dialog) {
    Constant_Grid grid = Load_Constant_Grid(kind);
    const Grid_Answer answer = dialog(grid);
    // Cancel and Not_Shown both leave the store alone. The callers tell them apart:
    // check_first_constant stops at Cancel but goes on to its list after Not_Shown, while the
    // change commands report err for both.
    if (answer == Grid_Answer::Ok) Take_Over_Constant_Grid(grid);
    return answer;
}

void check_first_constant(Grid_Kind kind, const char* head, bool& err, std::string& message,
                          const Grid_Dialog& dialog) {
    Profile_Store& s = Store();
    err = false;
    bool all_positive = true;
    // The negated test counts NaN as not positive. With no profiles the loop does not run, and the
    // check passes without a dialog.
    for (int i = 1; i <= s.Profile_Count; ++i)
        if (!(s.Pattern(i).wavelengths[0] > 0.0f)) all_positive = false;
    if (all_positive) return;
    if (run_grid(kind, dialog) == Grid_Answer::Cancel) {
        err = true;
        message = "Conversion of xspace cancelled";
        return;
    }
    // The heading is written after every grid run that was not cancelled, even when no profile is
    // listed below it, so err and not the message tells whether the check failed.
    message = std::string(head) + '\r';
    for (int i = 1; i <= s.Profile_Count; ++i) {
        // The store is tested again because OK does not check what was typed. If a.dat still has 0
        // and b.dat has 1.5, only a.dat is listed and err becomes true.
        if (s.Pattern(i).wavelengths[0] > 0.0f) continue;
        message = std::string(core::trim_right(message)) +
                  std::string(core::trim_right(s.Record(i).File_Name)) + '\r';
        err = true;
    }
}

}  // namespace

void Check_Wavelengths_Dialog(bool& err, std::string& message, const Grid_Dialog& dialog) {
    check_first_constant(Grid_Kind::Wavelength, "Invalid value of wavelength found in:", err,
                         message, dialog);
}

// Only the first constant is tested here too, so a dtt2 of zero or below passes.
void Check_Dtt_Dialog(bool& err, std::string& message, const Grid_Dialog& dialog) {
    check_first_constant(Grid_Kind::Dtt, "Invalid values of ddt1/dtt2 found for:", err, message,
                         dialog);
}

void Change_Wavelength_Dialog(bool& err, const Grid_Dialog& dialog) {
    // Anything but Ok counts as an error, which tells the caller that the profiles were not
    // changed.
    err = run_grid(Grid_Kind::Wavelength, dialog) != Grid_Answer::Ok;
}

void Change_Dtt_Dialog(bool& err, const Grid_Dialog& dialog) {
    err = run_grid(Grid_Kind::Dtt, dialog) != Grid_Answer::Ok;
}

}  // namespace kestrel::tracewell
