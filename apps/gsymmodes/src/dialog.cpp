// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 101: the empty job, the values put into the dialog, the atom grid
// following the number of atoms, the working directory chosen, and the
// check that reads the dialog back with its five complaints.
#include <algorithm>
#include <cmath>
#include <string>

#include "gsymmodes.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::gsymmodes {

namespace {

// Moves a job between the widgets of Main_Dialog and two shared objects, symmodes_context() and
// symmodes_input(). Stored values go out to the widgets in one pass, and typed values come back
// only when the check runs, so until then an edit in a field changes nothing in the job; a
// directory picked in the selector is the exception and is stored at once. The gui calls name a
// field or grid but no dialog, so Main_Dialog has to be selected before them. The outcome of a
// check is left in check_flag, 0 or -1.
constexpr const char* Real_Format = "(F9.5)";

// Shortens only: text already within the width comes back unpadded.
std::string cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, std::min(text.size(), width)));
}

// Does not stop the caller, so one check can show several messages. Nothing here sets the flag
// back to 0, which is why the check does so at its start.
void complain(std::string_view text) {
    formats::Error_Message(text);
    symmodes_context().check_flag = -1;
}

// Rows 1 to n of the atom grid labelled; rows the grid did not have before
// start empty, as the kit's new rows do.
void set_atom_rows(int n) {
    // Has to be read before the resize, since it alone tells new rows from old ones.
    const int before = gui::Grid_Row_Count(Grid_Atoms);
    gui::WGridRows(Grid_Atoms, n);
    // Growing from 3 rows to 5 clears rows 4 and 5 and keeps what was typed in rows 1 to 3; when
    // the grid shrinks or keeps its size the loop does not run.
    for (int r = before + 1; r <= n; ++r)
        for (int c = 2; c <= 4; ++c) gui::WGridClearCell(Grid_Atoms, c, r);
    for (int r = 1; r <= n; ++r) gui::WGridLabelRow(Grid_Atoms, r, Atom_Row_Label(r));
}

}  // namespace

std::string Atom_Row_Label(int row) {
    // "Atom #" and the number written in free format into the 14 characters
    // left: the run time's list-directed integer (a blank, then 11 columns).
    std::string number;
    // The blank and 11 columns make 12 characters, so the cut to 14 loses no digit.
    core::put_list_int(number, row);
    return std::string(core::trim_right("Atom #" + cut(number, 14)));
}

void Initial_Dialog_State() {
    gui::WDialogSelect(Main_Dialog);
    gui::WGridRows(Grid_K_Vector, 1);
    gui::WGridLabelRow(Grid_K_Vector, 1, "K-Vector");
    for (int c = 1; c <= 3; ++c) gui::WGridClearCell(Grid_K_Vector, c, 1);
    gui::WGridRows(Grid_Atoms, Atom_Grid_Rest_Rows);
    // These labels put the number straight after the sign, as in "Atom #1"; set_atom_rows later
    // replaces them with the wider form of Atom_Row_Label.
    for (int r = 1; r <= Atom_Grid_Rest_Rows; ++r) {
        gui::WGridLabelRow(Grid_Atoms, r, "Atom #" + std::to_string(r));
        for (int c = 2; c <= 4; ++c) gui::WGridClearCell(Grid_Atoms, c, r);
    }
    gui::WDialogFieldState(Grid_Atoms, gui::Field_State::Disabled);
}

// Changes the stored job only; the widgets keep their old contents until Fill_Symmodes_Dialog
// runs.
void Reset_Symmodes_Input() {
    auto& cx = symmodes_context();
    auto& in = symmodes_input();
    cx.check_flag = 0;
    cx.input_path.clear();
    cx.code.clear();
    cx.working_directory.clear();
    // Saved first because the assignment below resets the whole input; these two choices carry
    // over from one job to the next.
    const int sublattices = in.sublattice_flag, full_pir = in.full_pir_flag;
    in = Symmodes_Input{};
    in.zone_label = "  ";
    in.polar_flag = 1;
    in.sublattice_flag = sublattices;
    in.full_pir_flag = full_pir;
}

namespace {

// A value the file did not give (NaN) stays a blank cell: the input check
// then asks for it before anything is written.
void put_value(int grid, int column, int row, float value) {
    if (std::isfinite(value))
        gui::WGridPutCellReal(grid, column, row, value, Real_Format);
    else
        gui::WGridClearCell(grid, column, row);
}

}  // namespace

void Fill_Symmodes_Dialog() {
    auto& cx = symmodes_context();
    const auto& in = symmodes_input();
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Code, core::trim_right(cx.code));
    // The directory shown is the process's current one, whatever the context held before.
    cx.working_directory = cut(gui::IOsDirName(), 150);
    gui::WDialogPutString(Field_Working_Directory, core::trim_right(cx.working_directory));
    gui::WDialogPutString(Field_Title, core::trim_right(in.title));
    gui::WDialogPutString(Field_Space_Group, core::trim_right(in.space_group));
    for (int c = 1; c <= 3; ++c) put_value(Grid_K_Vector, c, 1, in.k_vector[static_cast<std::size_t>(c - 1)]);
    gui::WDialogPutString(Field_Zone_Label, core::trim_right(in.zone_label));
    gui::WDialogPutRadioButton(in.polar_flag == 1 ? Radio_Polar : Radio_Axial);
    gui::WDialogPutCheckBox(Check_Full_Pir, in.full_pir_flag == 1);
    gui::WDialogPutInteger(Field_Atom_Count, in.atom_count);
    gui::WDialogPutCheckBox(Check_Unit_Cell, in.cell_flag == 1);
    gui::WDialogPutCheckBox(Check_Sublattices, in.sublattice_flag == 1);
    // Without atoms the grid is disabled and left at once, its rows neither resized nor cleared.
    if (in.atom_count <= 0) {
        gui::WDialogFieldState(Grid_Atoms, gui::Field_State::Disabled);
        return;
    }
    // The cap bounds both the grid rows and the index into the atoms array.
    const int n = std::min(in.atom_count, Max_Atoms);
    if (gui::Dialog_Field_State(Grid_Atoms) == gui::Field_State::Disabled)
        gui::WDialogFieldState(Grid_Atoms, gui::Field_State::Enabled);
    set_atom_rows(n);
    for (int r = 1; r <= n; ++r) {
        const auto& a = in.atoms[static_cast<std::size_t>(r - 1)];
        gui::WGridPutCellString(Grid_Atoms, 1, r, core::trim_right(a.label));
        for (int c = 2; c <= 4; ++c) put_value(Grid_Atoms, c, r, a.xyz[static_cast<std::size_t>(c - 2)]);
    }
}

void Update_Atom_Grid(int left, int entered) {
    // Acts only when the focus enters or leaves the atom count field; moves between other fields
    // leave the grid alone.
    if (left != Field_Atom_Count && entered != Field_Atom_Count) return;
    gui::WDialogSelect(Main_Dialog);
    // A typed -3 counts as 0 and anything above Max_Atoms as Max_Atoms. Check_Symmodes_Input
    // clamps the same way, so grid and stored count agree.
    const long n = std::clamp<long>(gui::WDialogGetInteger(Field_Atom_Count), 0, Max_Atoms);
    if (n == 0) {
        gui::WGridRows(Grid_Atoms, Atom_Grid_Rest_Rows);
        gui::WDialogFieldState(Grid_Atoms, gui::Field_State::Disabled);
        return;
    }
    if (gui::Dialog_Field_State(Grid_Atoms) == gui::Field_State::Disabled)
        gui::WDialogFieldState(Grid_Atoms, gui::Field_State::Enabled);
    set_atom_rows(static_cast<int>(n));
}

void Select_Working_Directory() {
    auto& cx = symmodes_context();
    const std::string chosen = gui::WSelectDir(gui::Select_Change_Dir, "Select Working Directory",
                                               core::trim_right(cx.working_directory));
    // A cancelled selection or an empty answer keeps the previous directory, which is then written
    // back to the field unchanged.
    if (gui::Last_Selector_Ok() == 1 && !chosen.empty()) cx.working_directory = cut(chosen, 150);
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Working_Directory, core::trim_right(cx.working_directory));
}

void Check_Symmodes_Input() {
    auto& cx = symmodes_context();
    auto& in = symmodes_input();
    gui::WDialogSelect(Main_Dialog);
    cx.check_flag = 0;
    // The result is dropped on purpose: reading the status here keeps an earlier gui error from
    // being taken for a failure of the next field.
    gui::WInfoError();

    cx.code = cut(gui::WDialogGetString(Field_Code), 150);
    if (gui::WInfoError() != 0 || core::trim(cx.code).empty()) complain(No_Code);

    cx.working_directory = cut(gui::WDialogGetString(Field_Working_Directory), 150);
    // A blank directory is no complaint and leaves the current one in force. The change is made
    // even if the code was already refused.
    if (!core::trim(cx.working_directory).empty()) gui::IOsDirChange(core::trim(cx.working_directory));

    in.title = cut(gui::WDialogGetString(Field_Title), 80);
    gui::WInfoError();

    in.space_group = cut(gui::WDialogGetString(Field_Space_Group), 80);
    if (gui::WInfoError() != 0 || core::trim(in.space_group).empty()) complain(No_Space_Group);

    gui::WInfoError();
    bool k_read = true;
    for (int c = 1; c <= 3; ++c) {
        // The comparison is negated so that NaN, for which every comparison is false, is refused
        // too. The limit lies below the largest float, about 3.4e38, so the cast further down
        // stays in range.
        double value = 0.0;
        // A value no single-precision number holds is no k-vector.
        if (!gui::WGridGetCellReal(Grid_K_Vector, c, 1, value) || !(std::fabs(value) < 3.0e38)) {
            k_read = false;
            value = 0.0;
        }
        in.k_vector[static_cast<std::size_t>(c - 1)] = static_cast<float>(value);
    }
    // Complaining after the loop gives one message however many of the three components failed;
    // each failed one is stored as 0.
    if (!k_read) complain(No_K_Vector);

    gui::WInfoError();
    in.zone_label = cut(gui::WDialogGetString(Field_Zone_Label), 2);
    if (gui::WInfoError() != 0 || core::trim(in.zone_label).empty()) complain(No_Zone_Label);

    in.polar_flag = gui::WDialogGetRadioButton(Radio_Polar) == 1 ? 1 : 0;

    in.full_pir_flag = gui::WDialogGetCheckBox(Check_Full_Pir) ? 1 : 0;
    gui::WInfoError();
    in.cell_flag = gui::WDialogGetCheckBox(Check_Unit_Cell) ? 1 : 0;
    in.sublattice_flag = gui::WDialogGetCheckBox(Check_Sublattices) ? 1 : 0;
    in.atom_count = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Field_Atom_Count), 0, Max_Atoms));

    if (in.atom_count >= 1) {
        bool atoms_read = true;
        const int rows = gui::Grid_Row_Count(Grid_Atoms);
        for (int r = 1; r <= in.atom_count; ++r) {
            auto& a = in.atoms[static_cast<std::size_t>(r - 1)];
            // A count larger than the grid has rows fails the check, and the atoms beyond the last
            // row keep their earlier stored values.
            if (r > rows) {
                atoms_read = false;
                continue;
            }
            a.label = cut(gui::WGridGetCellString(Grid_Atoms, 1, r), 4);
            if (core::trim(a.label).empty()) atoms_read = false;
            for (int c = 2; c <= 4; ++c) {
                double value = 0.0;
                if (!gui::WGridGetCellReal(Grid_Atoms, c, r, value) || !(std::fabs(value) < 3.0e38)) {
                    atoms_read = false;
                    value = 0.0;
                }
                a.xyz[static_cast<std::size_t>(c - 2)] = static_cast<float>(value);
            }
        }
        if (!atoms_read) complain(No_Atoms);
    }
    // A value typed that its field of the input file cannot hold.
    if (std::string why = Unwritable_Symmodes_Value(in); !why.empty()) {
        why.front() = 'T';
        complain(why);
    }
}

}  // namespace kestrel::gsymmodes
