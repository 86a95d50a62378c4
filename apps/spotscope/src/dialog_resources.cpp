// SPDX-License-Identifier: GPL-3.0-or-later
// The resources of the settings dialogs and of the dynamic-cell dialog:
// their fields with ids, labels, grid columns and formats, the ranges the
// model takes after a load, and the crystal-system rules of the cell
// parameters.
#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "dialogs.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::spotscope {

namespace {

using gui::Cell_Kind;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Grid_Column;

// The label is taken by value and moved into the field, so a temporary string costs no copy.
// Members not named here keep the defaults that Dialog_Field gives them; text() and grid() start
// the same way and then set the extra ones they need.
Dialog_Field field(int id, Field_Kind kind, std::string label = {}) { return Dialog_Field{id, kind, std::move(label)}; }
// An input line whose length is capped at max_length. Code that reads such a field back cuts at
// the same number, for example 30 for the space group symbol, so the two places have to change
// together.
Dialog_Field text(int id, std::string label, int max_length) {
    Dialog_Field f{id, Field_Kind::String, std::move(label)};
    f.max_length = max_length;
    return f;
}
// Every grid asks for change reports. The handlers of the circle, cell and plane grids work from
// Field_Changed messages that carry the grid's id, and would not hear of a click without them.
Dialog_Field grid(int id, std::vector<Grid_Column> columns) {
    Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    f.report_changes = true;
    return f;
}
Dialog_Field button(int id, std::string label) { return Dialog_Field{id, Field_Kind::Push_Button, std::move(label)}; }

// Labels the Parts name by text only take ids the program uses nowhere else.
constexpr int Plain_Label = 1900;

// One block of five columns of the circle grid: number, switch, d-spacing,
// colour swatch, colour button.
void circle_block(std::vector<Grid_Column>& c) {
    // The order of these five columns is a contract with dialogs.cpp, which addresses them by
    // position within the block: 1 number, 2 switch, 3 d-spacing, 4 swatch, 5 colour button.
    // Inserting or moving one here means changing circle_column's callers as well.
    c.push_back({"N", Cell_Kind::Text, 12, true});
    c.push_back({"On", Cell_Kind::Check_Box, 12});
    c.push_back({"d-spacing", Cell_Kind::Real, 40, false, "(F10.2)"});
    c.push_back({"Colour", Cell_Kind::Text, 24, true});
    c.push_back({"Set", Cell_Kind::Check_Box, 12});
}

// The headings "1" to "6" are also the column numbers, and column c stands for cell c. The drawn
// and the moving grid share this layout, which lets cells_changed read either of them with one
// loop.
std::vector<Grid_Column> six_switches() {
    std::vector<Grid_Column> c;
    for (int i = 1; i <= 6; ++i) c.push_back({std::to_string(i), Cell_Kind::Check_Box, 12});
    return c;
}

// Puts together one resource. With ok_cancel the two buttons go after the fields given; a dialog
// that passes false brings its own Exit or Close button in its field list. Both parameters come by
// value, so the caller's lists are moved through and not copied.
gui::Dialog_Resource dialog(int id, std::string caption, std::vector<Dialog_Field> fields, bool ok_cancel) {
    if (ok_cancel) {
        fields.push_back(button(dlg::Ok, "OK"));
        fields.push_back(button(dlg::Cancel, "Cancel"));
    }
    return gui::Dialog_Resource{id, std::move(caption), std::move(fields)};
}

// Builds the whole list afresh at each call, one entry per dialog. A field's id is the link to the
// code that fills and reads it, so an id added here needs its counterpart there.
std::vector<gui::Dialog_Resource> resources() {
    std::vector<gui::Dialog_Resource> d;
    {
        std::vector<Grid_Column> c;
        // Called twice for ten columns: the first block holds circles 1 to 5, the second, in
        // columns 6 to 10, holds circles 6 to 10.
        circle_block(c);
        circle_block(c);
        d.push_back(dialog(dlg::Circles, "Resolution Circles Plot",
                           {field(dlg::Circle_D_Min, Field_Kind::Real, "Resolution d_min:"),
                            grid(dlg::Circle_Grid, std::move(c))},
                           true));
    }
    d.push_back(dialog(dlg::Zone_Axis, "Zone Axis Direction", {text(dlg::Direction, "Direction [uvw]:", 40)}, true));
    // The offsets added to Plain_Label run on across the dialogs: 0 to 4 here, 5 in the plane
    // angles and 6 in the limits. A new plain label takes the next free one. The range grid has
    // one column per axis; its rows, a Min and a Max for each cell, are set when the dialog is
    // filled.
    d.push_back(dialog(dlg::Cells, "Reciprocal Cells Settings",
                       {field(Plain_Label, Field_Kind::Group_Box, "Plotting Units Cells"),
                        grid(dlg::Drawn_Grid, six_switches()),
                        field(Plain_Label + 1, Field_Kind::Group_Box, "Movement Selection"),
                        grid(dlg::Moving_Grid, six_switches()),
                        field(Plain_Label + 2, Field_Kind::Label, "Cell-1 (range)"),
                        field(Plain_Label + 3, Field_Kind::Label, "Cell-2 (range)"),
                        field(Plain_Label + 4, Field_Kind::Label, "Cell-3 (range)"),
                        grid(dlg::Range_Grid, {{"x", Cell_Kind::Integer, 24},
                                               {"y", Cell_Kind::Integer, 24},
                                               {"z", Cell_Kind::Integer, 24}}),
                        button(dlg::Exit, "Exit")},
                       false));
    d.push_back(dialog(dlg::Space_Group, "Space Group",
                       {text(dlg::Group_Symbol, "Space Group Symbol or number", 30)}, true));
    d.push_back(dialog(dlg::Resolution, "Resolution and Wavelength",
                       {field(dlg::D_Min, Field_Kind::Real, "D_Min (Angstroms)"),
                        field(dlg::D_Max, Field_Kind::Real, "D_Max (Angstroms)"),
                        field(dlg::Wavelength, Field_Kind::Real, "Wavelength")},
                       true));
    d.push_back(dialog(dlg::Unit_Cell, "Unit Cell Parameters",
                       {text(dlg::Cell_1, "Cell Parameters (1)", 80), text(dlg::Cell_2, "Cell Parameters (2)", 80),
                        text(dlg::Cell_3, "Cell Parameters (3)", 80),
                        field(dlg::Multiple_Cells, Field_Kind::Check_Box,
                              "Use multiple unit cells for 3d representations. If not checked only the first "
                              "cell parameters are read.")},
                       true));
    // The read-back relies on column 3, the switch with the empty heading, and column 4, the
    // angle. The spin field stops at Max_ED_Planes, which is also the number of grid rows, yet
    // fewer planes may be loaded, so its value still has to be checked against the actual count.
    d.push_back(dialog(dlg::Plane_Angles, "Angles between ED reciprocal planes",
                       {grid(dlg::Plane_Grid, {{"Label of the Reciprocal Plane", Cell_Kind::Text, 120, true},
                                               {"Basis Vectors", Cell_Kind::Text, 100, true},
                                               {"", Cell_Kind::Check_Box, 12},
                                               {"Angle", Cell_Kind::Real, 40, false, "(F8.2)"},
                                               {"Indices of basis vectors", Cell_Kind::Text, 100, true},
                                               {"Zone Axis", Cell_Kind::Text, 60, true}}),
                        field(dlg::Check_All, Field_Kind::Check_Box, "Check All"),
                        field(dlg::Uncheck_All, Field_Kind::Check_Box, "UnCheck all except plane #"),
                        gui::Spin_Field(dlg::Plane_Number, "", 1, Max_ED_Planes),
                        field(Plain_Label + 5, Field_Kind::Label,
                              "Check box for visualize the plane. Change the angle at your will."),
                        button(dlg::Calculate_Cell, "Calculate Cell"), button(dlg::Exit, "Exit")},
                       false));
    {
        // Rows top to bottom a, b, c, alpha, beta, gamma: left label, track
        // bar, right label, real field, "Fine" box.
        std::vector<Dialog_Field> f{text(dlg::Dynamic_Group, "Space group :", 80),
                                    field(1014, Field_Kind::Group_Box, "Cell parameters"),
                                    field(1018, Field_Kind::Label, "0%"), field(1219, Field_Kind::Label, "Fine")};
        const char* names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
        // One index ties together the five controls of a parameter, its name and its entry in
        // Parameter_Range. Index 4, for instance, is beta in all of them.
        for (int i = 0; i < 6; ++i) {
            f.push_back(field(dlg::Left_Label[i], Field_Kind::Label, "-100%"));
            f.push_back(field(dlg::Track_Bar[i], Field_Kind::Track_Bar, names[i]));
            f.push_back(field(dlg::Right_Label[i], Field_Kind::Label, "+100%"));
            f.push_back(field(dlg::Parameter_Field[i], Field_Kind::Real, names[i]));
            f.push_back(field(dlg::Fine_Box[i], Field_Kind::Check_Box, "Fine"));
        }
        f.push_back(button(dlg::Close, "Close"));
        // A new group symbol or a typed parameter applies when the user
        // leaves the field.
        auto r = dialog(dlg::Dynamic_Cell, "Dynamic Change of Unit Cell", std::move(f), false);
        r.report_focus_changes = true;
        d.push_back(std::move(r));
    }
    // The rows are the axes X, Y and Z, labelled when the dialog is filled. Column 1 goes to the
    // first three entries of the limits record and column 2 to the last three.
    d.push_back(dialog(dlg::Limits, "XYZ Limits",
                       {grid(dlg::Limits_Grid, {{"Minimum", Cell_Kind::Real, 50, false, "(F10.4)"},
                                                {"Maximum", Cell_Kind::Real, 50, false, "(F10.4)"}}),
                        field(Plain_Label + 6, Field_Kind::Label,
                              "Limits in reciprocal Angstroms along Cartesian XYZ axes.                Default "
                              "values:( -1/dmin, +1/dmin)"),
                        field(dlg::Default_Limits, Field_Kind::Check_Box, "Default Values")},
                       true));
    return d;
}

// The ranges of the six parameter fields of dialog 115.
constexpr std::array<std::pair<double, double>, 6> Parameter_Range{
    {{0.5, 1000.0}, {0.5, 1000.0}, {0.00001, 1000.0}, {1.0, 179.0}, {1.0, 179.0}, {1.0, 179.0}}};

// The crystal systems of dialog 115 and their free parameters (a, b, c,
// alpha, beta, gamma).
constexpr std::array<Crystal_System_Rule, 7> Rules{{
    {"Triclinic", {true, true, true, true, true, true}},
    {"Monoclinic", {true, true, true, false, true, false}},
    {"Orthorhombic", {true, true, true, false, false, false}},
    {"Tetragonal", {true, false, true, false, false, false}},
    {"Trigonal", {true, false, true, false, false, false}},
    {"Hexagonal", {true, false, true, false, false, false}},
    {"Cubic", {true, false, false, false, false, false}},
}};

}  // namespace

// Hands each resource to the dialog library under its id, which is how the dialogs are later asked
// for. The temporary list lives until the loop ends, so the references into it stay valid.
void Load_Spotscope_Dialogs() {
    for (const auto& d : resources()) gui::Register_Dialog(d);
}

// Called straight after a dialog is loaded and before any value is put into it. The range calls
// name a field but no dialog, so they have to come while that dialog is the current one. A dialog
// without a case here gets no ranges.
void Set_Dialog_Ranges(int dialog) {
    switch (dialog) {
    case dlg::Circles:
        // Zero lies inside this range; it is refused later, when OK is pressed, by
        // positive_finite.
        gui::WDialogRangeReal(dlg::Circle_D_Min, 0.0, FLT_MAX);
        break;
    case dlg::Dynamic_Cell:
        for (int i = 0; i < 6; ++i) {
            gui::WDialogRangeReal(dlg::Parameter_Field[i], Parameter_Range[i].first, Parameter_Range[i].second);
            // The track bars run symmetrically about 0 in whole steps, the same for lengths and
            // angles, unlike the real fields, whose ranges differ by parameter.
            gui::WDialogRangeTrackBar(dlg::Track_Bar[i], -50, 50);
        }
        break;
    default:
        break;
    }
}

// Blanks at the end are ignored, but the rest must match exactly, including case: "Cubic  " is
// found and "cubic" is not. The result points into the constant table, so it stays valid and must
// not be freed; a name that is not there gives nullptr, which the caller has to test.
const Crystal_System_Rule* Find_Crystal_System_Rule(std::string_view system) {
    const std::string_view s = core::trim_right(system);
    for (const auto& r : Rules)
        if (r.name == s) return &r;
    return nullptr;
}

// Forces the dependent parameters to what the system demands and leaves the free ones alone; p is
// a, b, c, alpha, beta, gamma. The tests run from the least to the most restricted system, each
// returning once its rules are met. Hexagonal turns {5, 6, 7, 80, 80, 80} into {5, 5, 7, 90, 90,
// 120}. The choice goes by name and not by the free flags, so a change to the table must be
// repeated here.
void Apply_Crystal_System_Values(const Crystal_System_Rule& rule, std::array<float, 6>& p) {
    const std::string_view n = rule.name;
    if (n == "Triclinic") return;
    if (n == "Monoclinic") {
        // Beta, p[4], is the one free angle, so it is left as it was.
        p[3] = p[5] = 90.0f;
        return;
    }
    // All systems that get this far have alpha and beta of 90 degrees. Gamma starts at 90 too and
    // is replaced below for the two systems that need 120.
    p[3] = p[4] = 90.0f;
    p[5] = 90.0f;
    if (n == "Orthorhombic") return;
    // Tetragonal, trigonal, hexagonal and cubic share a = b. The value of a wins, so whatever
    // stood in b is lost.
    p[1] = p[0];
    if (n == "Trigonal" || n == "Hexagonal") p[5] = 120.0f;
    if (n == "Cubic") p[2] = p[0];
}

}  // namespace kestrel::spotscope
