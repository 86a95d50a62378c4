// SPDX-License-Identifier: GPL-3.0-or-later
// The dynamic change of cell (dialog 115): six track bars deform the viewed
// crystal's cell around base values, tied to the crystal system of the
// group in force; the cell is rebuilt and the lattice redrawn after every
// move.
#include <cmath>
#include <string>

#include "builders.hpp"
#include "dialogs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "shell.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

using gui::Field_State;

// Lengths are shown as F12.4, angles as F10.3.
const char* format_of(int i) { return i < 3 ? "(F12.4)" : "(F10.3)"; }

void put_parameter(int i) {
    gui::WDialogPutReal(dlg::Parameter_Field[static_cast<std::size_t>(i)],
                        The_Dynamic_Cell().current[static_cast<std::size_t>(i)], format_of(i));
}

std::array<float, 6> parameters_of(const crystal::Crystal_Cell& c) {
    return {c.Lengths[0], c.Lengths[1], c.Lengths[2], c.Angles[0], c.Angles[1], c.Angles[2]};
}

void copy_crystal_system() {
    std::string s(core::trim_right(The_Crystal().space_group.Crystal_System));
    The_Dynamic_Cell().crystal_system = s.substr(0, 20);
}

void labels(int i, const char* percent) {
    gui::WDialogPutString(dlg::Left_Label[static_cast<std::size_t>(i)], std::string("-") + percent);
    gui::WDialogPutString(dlg::Right_Label[static_cast<std::size_t>(i)], std::string("+") + percent);
}

// Every track bar disabled and every "Fine" box read-only, then the row of
// the crystal system: its free parameters enabled, the others' fields
// read-only, and the forced values put into the current values (and shown,
// so that the fields hold what the cell is built from).
void apply_rule() {
    auto& dc = The_Dynamic_Cell();
    for (int i = 0; i < 6; ++i) {
        gui::WDialogFieldState(dlg::Track_Bar[static_cast<std::size_t>(i)], Field_State::Disabled);
        gui::WDialogFieldState(dlg::Fine_Box[static_cast<std::size_t>(i)], Field_State::Disabled);
        gui::WDialogFieldState(dlg::Parameter_Field[static_cast<std::size_t>(i)], Field_State::Enabled);
    }
    const Crystal_System_Rule* rule = Find_Crystal_System_Rule(dc.crystal_system);
    if (!rule) return;
    for (int i = 0; i < 6; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const Field_State s = rule->free[k] ? Field_State::Enabled : Field_State::Disabled;
        gui::WDialogFieldState(dlg::Parameter_Field[k], s);
        gui::WDialogFieldState(dlg::Track_Bar[k], s);
        gui::WDialogFieldState(dlg::Fine_Box[k], s);
    }
    const auto before = dc.current;
    Apply_Crystal_System_Values(*rule, dc.current);
    for (int i = 0; i < 6; ++i)
        if (dc.current[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)]) put_parameter(i);
}

// The lattice view's tables built again for the new cell, in the
// orientation the user has turned it to.
void rebuild_lattice() {
    Recompute_Crystal_Reflections();
    const auto& crystal = The_Crystal();
    if (!The_View().show_3d) return;
    Combine_View_Orientation();
    const auto rotation = The_Builder_Results().combined;
    if (crystal.planes_present)
        Build_ED_Plane_Spots(The_Planes().planes, The_Planes().count, crystal.d_min, rotation);
    else if (crystal.angle_rows_present)
        Build_Angle_Spots(rotation);
    else
        Build_Lattice_3D(rotation);
    Build_Cell_Axes(rotation);
}

int index_of(const std::array<int, 6>& ids, int field) {
    for (int i = 0; i < 6; ++i)
        if (ids[static_cast<std::size_t>(i)] == field) return i;
    return -1;
}

void track_bar_moved(int i) {
    auto& dc = The_Dynamic_Cell();
    const auto k = static_cast<std::size_t>(i);
    const Crystal_System_Rule* rule = Find_Crystal_System_Rule(dc.crystal_system);
    if (!rule || !rule->free[k]) return;
    const int p = gui::WDialogGetTrackBar(dlg::Track_Bar[k]);
    dc.current[k] = dc.base[k] * (1.0f + static_cast<float>(p) / dc.divisor[k]);
    put_parameter(i);
    if (i == 0) {
        const std::string_view n = rule->name;
        const bool ties_b = n == "Tetragonal" || n == "Trigonal" || n == "Hexagonal" || n == "Cubic";
        if (ties_b) {
            dc.current[1] = dc.current[0];
            put_parameter(1);
            gui::WDialogPutTrackBar(dlg::Track_Bar[1], p);
        }
        if (n == "Cubic") {
            dc.current[2] = dc.current[0];
            put_parameter(2);
            gui::WDialogPutTrackBar(dlg::Track_Bar[2], p);
        }
    }
    int code = 0;
    Apply_Dynamic_Cell(code);
}

void fine_box_changed(int i) {
    auto& dc = The_Dynamic_Cell();
    const auto k = static_cast<std::size_t>(i);
    dc.base[k] = dc.current[k];
    gui::WDialogPutTrackBar(dlg::Track_Bar[k], 0);
    if (gui::WDialogGetCheckBox(dlg::Fine_Box[k])) {
        dc.divisor[k] = i < 3 ? 1000.0f : 200.0f;
        labels(i, i < 3 ? "10%" : "20%");
    } else {
        dc.divisor[k] = 100.0f;
        labels(i, "100%");
    }
}

// A value typed into a parameter's field: applied at once and made the
// base of its track bar, which returns to 0.
void parameter_typed(int i) {
    auto& dc = The_Dynamic_Cell();
    const auto k = static_cast<std::size_t>(i);
    const float before = dc.current[k];
    int code = 0;
    Apply_Dynamic_Cell(code);
    // Leaving the field without a new value keeps the bar's base.
    if (dc.current[k] == before) return;
    dc.base[k] = dc.current[k];
    gui::WDialogSelect(dlg::Dynamic_Cell);
    gui::WDialogPutTrackBar(dlg::Track_Bar[k], 0);
}

}  // namespace

Dynamic_Cell_State& The_Dynamic_Cell() {
    static Dynamic_Cell_State state;
    return state;
}

void Reset_Dynamic_Cell_Dialog() {
    auto& dc = The_Dynamic_Cell();
    for (int i = 0; i < 6; ++i) {
        labels(i, "100%");
        gui::WDialogPutCheckBox(dlg::Fine_Box[static_cast<std::size_t>(i)], false);
        dc.divisor[static_cast<std::size_t>(i)] = 100.0f;
    }
    copy_crystal_system();
    dc.current = parameters_of(The_Crystal().cells[0]);
    dc.base = dc.current;
    for (int i = 0; i < 6; ++i) put_parameter(i);
}

void Dialog_Dynamic_Cell() {
    gui::WDialogLoad(dlg::Dynamic_Cell);
    Set_Dialog_Ranges(dlg::Dynamic_Cell);
    Reset_Dynamic_Cell_Dialog();
    gui::WDialogPutString(dlg::Dynamic_Group, core::trim(The_Crystal().space_group.HM_Symbol));
    apply_rule();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
}

void Apply_Crystal_System_Limits() {
    gui::WDialogSelect(dlg::Dynamic_Cell);
    gui::WDialogPutString(dlg::Dynamic_Group, core::trim(The_Crystal().space_group.HM_Symbol));
    copy_crystal_system();
    apply_rule();
}

void Show_Dynamic_Cell_Values() {
    const auto p = parameters_of(The_Crystal().cells[0]);
    for (int i = 0; i < 6; ++i)
        gui::WDialogPutReal(dlg::Parameter_Field[static_cast<std::size_t>(i)], p[static_cast<std::size_t>(i)], format_of(i));
}

void Apply_Dynamic_Cell(int& code) {
    code = 0;
    auto& crystal = The_Crystal();
    auto& dc = The_Dynamic_Cell();
    gui::WDialogSelect(dlg::Dynamic_Cell);
    const std::string text = gui::WDialogGetString(dlg::Dynamic_Group).substr(0, 80);
    const symmetry::Space_Group_Data saved = crystal.space_group;
    const std::string_view symbol = core::trim(text);
    if (!symbol.empty() && symbol != core::trim(crystal.space_group.HM_Symbol)) {
        symmetry::Set_SpaceGroup(symbol, crystal.space_group);
        if (symmetry::Symmetry_Error()) {
            formats::Error_Message(symmetry::Symmetry_Error_Message());
            crystal.space_group = saved;
        }
        gui::WDialogSelect(dlg::Dynamic_Cell);
    }
    copy_crystal_system();
    for (int i = 0; i < 6; ++i) {
        gui::WInfoError();
        const double v = gui::WDialogGetReal(dlg::Parameter_Field[static_cast<std::size_t>(i)]);
        // An emptied field keeps the value it showed.
        if (gui::WInfoError() == gui::Error_None && std::isfinite(v)) dc.current[static_cast<std::size_t>(i)] = static_cast<float>(v);
    }
    if (const Crystal_System_Rule* rule = Find_Crystal_System_Rule(dc.crystal_system))
        Apply_Crystal_System_Values(*rule, dc.current);
    // The field ranges keep every parameter in bounds, but angles together
    // may still span no volume: the library refuses them and the cell in
    // force stays, rather than a cell whose metric no longer matches its
    // parameters.
    const crystal::Crystal_Cell before = crystal.cells[0];
    crystal::Build_Crystal_Cell({dc.current[0], dc.current[1], dc.current[2]},
                                {dc.current[3], dc.current[4], dc.current[5]}, crystal.cells[0]);
    if (crystal::Cell_Error()) {
        formats::Error_Message(crystal::Cell_Error_Message());
        crystal.cells[0] = before;
    }
    rebuild_lattice();
    Show_Cell_Status(crystal.cells[0]);
}

void Dynamic_Cell_Changed(int field) {
    if (const int i = index_of(dlg::Track_Bar, field); i >= 0) {
        track_bar_moved(i);
    } else if (const int j = index_of(dlg::Fine_Box, field); j >= 0) {
        fine_box_changed(j);
    } else if (field == dlg::Dynamic_Group) {
        int code = 0;
        Apply_Dynamic_Cell(code);
        Apply_Crystal_System_Limits();
    } else if (const int k = index_of(dlg::Parameter_Field, field); k >= 0) {
        parameter_typed(k);
    } else {
        return;
    }
    // The plane view shows the new cell's plane; the lattice view its lattice.
    if (The_View().show_3d)
        Draw_Reciprocal_Lattice();
    else if (The_View().show_2d)
        Redraw_Plane_View();
}

}  // namespace kestrel::spotscope
