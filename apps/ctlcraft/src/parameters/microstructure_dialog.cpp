// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure dialog. Its three families of coefficients share
// Phase_Params slots (the quartic strain coefficients those of Str1 on, the
// size families those of LorSiz on): the opening fills the family the
// phase's words select, and OK stores the family the lists select when OK
// is pressed, step by step. A cell that still shows what the opening put
// keeps the job's digits.
#include "parameters/microstructure_dialog.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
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

constexpr int Refinement_Dialog = 104;

// Phase_Params slots (1-based).
constexpr int Slot_Str1 = 18, Slot_Additional = 21, Slot_Lorentz_Strain = 33, Slot_Size = 51, Slot_Rule = 50;

// Display formats.
constexpr const char* Format_Strain = "(F10.5)";
constexpr const char* Format_Coefficient = "(F14.5)";
constexpr const char* Format_Axial = "(F8.4)";
constexpr const char* Format_Click = "(F12.5)";

// The entries of the lists.
enum Strain_Entry { Strain_None = 1, Strain_Axial = 2, Strain_Additional = 3, Strain_Quartic = 4 };
// The values are the positions, counted from 1, of the items that register_tables gives to the
// list. Reordering the items means reordering these too.
enum Size_Entry { Size_None = 1, Size_Platelet = 2, Size_Rules = 3, Size_Harmonic = 4 };
// The inverse of formulation_entry, which must change with it. The order is not numeric: entry 4
// stands for Str -1 and entry 5 for Str 3.
constexpr int Str_Of_Entry[] = {0, 1, 2, -1, 3};  // list 1413, entries 1 to 5

constexpr int Value_Width = 50, Box_Width = 12;

// Columns for refinable values: each header gives a value column followed by an unnamed box
// column. Three headers make six columns, with values in 1, 3, 5 and boxes in 2, 4, 6. put_slot,
// read_pairs and rewrite all address cells by this layout.
std::vector<gui::Grid_Column> pairs(std::initializer_list<const char*> headers, const char* format) {
    std::vector<gui::Grid_Column> c;
    for (const char* h : headers) {
        c.push_back({h, Cell_Kind::Real, Value_Width, false, format});
        c.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    return c;
}

// Columns for the components of a vector, which have no refinement code and so no box beside them.
std::vector<gui::Grid_Column> values(std::initializer_list<const char*> headers, const char* format) {
    std::vector<gui::Grid_Column> c;
    for (const char* h : headers) c.push_back({h, Cell_Kind::Real, Value_Width, false, format});
    return c;
}

// Builds a grid field that reports its changes. The message loop learns of clicks on refine boxes
// through these reports.
gui::Dialog_Field grid(int id, std::vector<gui::Grid_Column> columns) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    f.report_changes = true;
    return f;
}

gui::Dialog_Field list(int id, std::vector<std::string> items) {
    gui::Dialog_Field f{id, Field_Kind::Drop_List, ""};
    f.items = std::move(items);
    return f;
}

gui::Dialog_Field tabs(int id, std::vector<int> pages) {
    gui::Dialog_Field f{id, Field_Kind::Tab, ""};
    f.pages = std::move(pages);
    return f;
}

// Every tab page is registered as a dialog of its own and tied to its tab control by number. The
// nesting is two deep: the main dialog holds the strain and size pages, and each of these holds
// the pages of its models. Code that touches a field must therefore select the right page first.
void register_tables() {
    gui::Register_Dialog({Microstructure_Dialog,
                          "Anisotropic Microestructure Information",
                          {{1007, Field_Kind::Label, "Model:"},
                           list(Micro_Formulation_List,
                                {"Strain/Size parameters according to selected models", "General Strain formulation",
                                 "General Size formulation", "General Size and Strain formulation (Quadratic form)",
                                 "General Size and Strain formulation"}),
                           tabs(Micro_Tabs, {Micro_Strain_Page, Micro_Size_Page}),
                           {Micro_Refine_All, Field_Kind::Push_Button, "Refine All"},
                           {Micro_Fix_All, Field_Kind::Push_Button, "Fix All"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
    gui::Register_Dialog({Micro_Strain_Page,
                          "Strain",
                          {{1010, Field_Kind::Label, "Model:"},
                           list(Micro_Strain_List, {"None", "Axial Vector", "Additional Strain Parameters",
                                                    "Broadening Model (Quartic form)"}),
                           {1012, Field_Kind::Label, "Anisotropic strain parameters"},
                           grid(Micro_Strain_Grid, pairs({"Str1", "Str2", "Str3"}, Format_Strain)),
                           {1011, Field_Kind::Label, "Lorentzian strain mixing coefficient"},
                           grid(Micro_Lorentz_Grid, pairs({"XI"}, Format_Coefficient)),
                           tabs(Micro_Strain_Tabs, {Micro_Axial_Page, Micro_Additional_Page, Quartic_Page})}});
    gui::Register_Dialog(
        {Micro_Axial_Page, "Axial Vector", {grid(Micro_Axial_Grid, values({"Ax1", "Ax2", "Ax3"}, Format_Axial))}});
    gui::Register_Dialog({Micro_Additional_Page,
                          "Additional Parameters",
                          {grid(Micro_Additional_Grid,
                                pairs({"Str4", "Str5", "Str6", "Str7", "Str8", "Str9", "Str10", "Str11", "Str12"},
                                      Format_Coefficient))}});
    gui::Register_Dialog({Quartic_Page,
                          "Broadening model (Quartic form)",
                          {{1013, Field_Kind::Label, "Laue class:"},
                           list(Quartic_List, Quartic_Laue_Items()),
                           grid(Quartic_Grid, Coefficient_Pairs(4, Format_Coefficient))}});
    gui::Register_Dialog({Micro_Size_Page,
                          "Size",
                          {{1010, Field_Kind::Label, "Model:"},
                           list(Micro_Size_List, {"None", "Platelets Vector Size", "Rules for Broadening on reflections",
                                                  "Anisotropic Lorentzian size broadening (Spherical Harmonic)"}),
                           tabs(Micro_Size_Tabs,
                                {Micro_Platelet_Page, Micro_Rules_Page, Harmonic_Page, Micro_General_Size_Page})}});
    gui::Register_Dialog({Micro_Platelet_Page,
                          "Platelets Vector",
                          {grid(Micro_Platelet_Grid, values({"V1", "V2", "V3"}, Format_Coefficient))}});
    // Columns 1 to 5 are the integers of the rule, 6 its size value and 7 the refine box. The
    // filling, OK, Refine All and the click handling use these numbers directly.
    std::vector<gui::Grid_Column> rules;
    for (const char* n : {"n1", "n2", "n3", "n4", "n5"}) rules.push_back({n, Cell_Kind::Integer, 30});
    rules.push_back({"Sz", Cell_Kind::Real, Value_Width, false, Format_Coefficient});
    rules.push_back({"", Cell_Kind::Check_Box, Box_Width});
    gui::Register_Dialog({Micro_Rules_Page,
                          "Broadening rules on reflections",
                          {grid(Micro_Rules_Grid, rules), {1010, Field_Kind::Label, "n1 H + n2 K + n3 L = n4 N + n5"}}});
    gui::Register_Dialog({Harmonic_Page,
                          "Broadening Size (SH)",
                          {{1013, Field_Kind::Label, "Laue class:"},
                           list(Harmonic_List, Harmonic_Laue_Items()),
                           grid(Harmonic_Grid, Coefficient_Pairs(6, Format_Coefficient))}});
    gui::Register_Dialog({Micro_General_Size_Page,
                          "Generalized Size Parameters",
                          {grid(Micro_General_Size_Grid,
                                pairs({"Sz1", "Sz2", "Sz3", "Sz4", "Sz5", "Sz6"}, Format_Coefficient))}});
}

// The page each grid, list and tab control lies on.
int page_of(int field) {
    // Fields are addressed within the selected dialog, so the helpers below select the page found
    // here before they touch one. A new grid, list or tab control on a sub-page needs a case, or
    // it is looked for on the main dialog.
    switch (field) {
        case Micro_Formulation_List:
        case Micro_Tabs: return Microstructure_Dialog;
        case Micro_Strain_List:
        case Micro_Strain_Grid:
        case Micro_Lorentz_Grid:
        case Micro_Strain_Tabs: return Micro_Strain_Page;
        case Micro_Axial_Grid: return Micro_Axial_Page;
        case Micro_Additional_Grid: return Micro_Additional_Page;
        case Quartic_List:
        case Quartic_Grid: return Quartic_Page;
        case Micro_Size_List:
        case Micro_Size_Tabs: return Micro_Size_Page;
        case Micro_Platelet_Grid: return Micro_Platelet_Page;
        case Micro_Rules_Grid: return Micro_Rules_Page;
        case Harmonic_List:
        case Harmonic_Grid: return Harmonic_Page;
        case Micro_General_Size_Grid: return Micro_General_Size_Page;
        default: return Microstructure_Dialog;
    }
}

// Drives three things: the rows made at opening, the clearing of unfilled cells and the
// recognition of grid messages in the loop. A grid left out of this list gets none of them.
constexpr int Value_Grids[] = {Micro_Strain_Grid,    Micro_Lorentz_Grid, Micro_Axial_Grid,
                               Micro_Additional_Grid, Quartic_Grid,      Micro_Platelet_Grid,
                               Micro_Rules_Grid,      Harmonic_Grid,     Micro_General_Size_Grid};

// State of the one opening at a time. Phase and pattern count from 1 and are 0 until
// Open_Microstructure sets them; the accessors below subtract 1 without a check.
struct Open_Dialog {
    int phase = 0, pattern = 0;
    // The phase's Str is none of the list's (4, the harmonic strain form):
    // the dialog shows what it can and OK stores nothing.
    bool foreign_str = false;
    // Ties each filled cell to the job field it shows. OK uses it to keep the job's digits where a
    // cell is unedited, and clear_unfilled uses it to tell which cells have a number.
    Shown_Cells shown;
};

Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

engine::Engine_State& job() { return editor().job->state; }
engine::Phase_Control& phase() { return job().r.phase[static_cast<std::size_t>(open_dialog().phase - 1)]; }
engine::Phase_Profile& profile() { return job().r.profile[static_cast<std::size_t>(open_dialog().phase - 1)]; }
// The table is indexed by pattern first and by phase second. The pointer leads into the job
// itself, so writing through it changes the job at once.
float* values_of_phase() {
    const Open_Dialog& d = open_dialog();
    return job().r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref().Par_Value[static_cast<std::size_t>(d.phase - 1)].data();
}
float* codes_of_phase() {
    const Open_Dialog& d = open_dialog();
    return job().r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref().Par_Code[static_cast<std::size_t>(d.phase - 1)].data();
}
// Slots count from 1, so v(18) is element 17 of the phase's values. The result is a reference: it
// serves for reading, for storing, and for the address that identifies the field to the shown
// cells.
float& v(int slot) { return values_of_phase()[slot - 1]; }
// Values and codes use the same slot numbers, so v(s) and c(s) describe one parameter.
float& c(int slot) { return codes_of_phase()[slot - 1]; }

void remember(int grid, int column, int row, const float* field) { open_dialog().shown.remember(grid, column, row, field); }

// A refinable value of slot into (grid, column, row), its box to the right.
void put_slot(int grid, int column, int row, int slot, const Code_Sharer_Counts& sharers, const char* format) {
    // Selecting the page comes first, because the caller may have left another one selected. The
    // address of the slot is remembered, and read_pairs later passes the same address to find out
    // whether the cell was edited.
    gui::WDialogSelect(page_of(grid));
    Grid_Put_Refinable_Value(grid, column, row, v(slot), Code_Status(sharers, c(slot)), format);
    remember(grid, column, row, &v(slot));
}

// The vector must be the job's own and not a copy, because the addresses of its components are
// remembered and OK looks them up again.
void put_vector(int grid, const engine::Profile_Direction& vec, const char* format) {
    gui::WDialogSelect(page_of(grid));
    for (int k = 0; k < 3; ++k) {
        gui::WGridPutCellReal(grid, k + 1, 1, vec[static_cast<std::size_t>(k)], format);
        remember(grid, k + 1, 1, &vec[static_cast<std::size_t>(k)]);
    }
}

// Gives the value to store for a cell: the field's own digits when the cell still shows what was
// put there, else the number read. Without this, an OK with no edits would round values to the
// decimals of the display format.
float stored(int grid, int column, int row, const float* field, double read) {
    return open_dialog().shown.stored(grid, column, row, field, read);
}

void grid_state(int grid, Cell_State state) {
    gui::WDialogSelect(page_of(grid));
    gui::WGridState(grid, state);
}

void tab_state(int tab, int page, Field_State state) {
    gui::WDialogSelect(page_of(tab));
    gui::WDialogTabState(tab, page, state);
}

void set_tab(int tab, int page) {
    gui::WDialogSelect(page_of(tab));
    gui::WDialogSetTab(tab, page);
}

int option(int list) {
    gui::WDialogSelect(page_of(list));
    return gui::WDialogGetOption(list);
}

void put_option(int list, int entry) {
    gui::WDialogSelect(page_of(list));
    gui::WDialogPutOption(list, entry);
}

void page_title(int page, const char* title) {
    gui::WDialogSelect(page);
    gui::WDialogTitle(title);
}

// Grid 1398 as the additional strain parameters (Str 0: 5 pairs headed
// Str4 to Str8) or as the 12 general strain parameters (Str1 to Str12).
void additional_layout(bool general) {
    gui::WDialogSelect(Micro_Additional_Page);
    // The general form has 12 pairs, which is 24 columns; the additional form has 5 pairs, which
    // is 10.
    const int columns = general ? 24 : 10;
    // The columns are set anew only when their number differs. When the layout already fits, only
    // the headings and the title are written again.
    if (static_cast<int>(gui::Grid_Columns(Micro_Additional_Grid).size()) != columns) {
        std::vector<gui::Grid_Column> c = Coefficient_Pairs(12, Format_Coefficient);
        c.resize(static_cast<std::size_t>(columns));
        gui::WGridColumns(Micro_Additional_Grid, c);
    }
    // Only the odd columns, which hold values, get a heading. For i = 1 this is column 1, headed
    // \"Str 1\" in the general form and \"Str4\" in the additional one.
    for (int i = 1; 2 * i <= columns; ++i) {
        char h[8];
        if (general)
            std::snprintf(h, sizeof h, "Str%2d", i);
        else
            std::snprintf(h, sizeof h, "Str%d", i + 3);
        gui::WGridLabelColumn(Micro_Additional_Grid, 2 * i - 1, h);
    }
    page_title(Micro_Additional_Page, general ? "General Parameters" : "Additional Parameters");
}

// Turns a phase's Str into its entry in the formulation list. 0 means that the list has no such
// formulation, as with Str 4; fill then leaves the list alone and Open_Microstructure marks the
// phase as foreign.
int formulation_entry(int str) {
    switch (str) {
        case -1: return 4;
        case 0: return 1;
        case 1: return 2;
        case 2: return 3;
        case 3: return 5;
        default: return 0;
    }
}

// The formulations that use the six generalized size values. They are entries 3, 4 and 5 of the
// list, the same set that formulation_chosen tests with e >= 3.
bool general_size(int str) { return str == -1 || str == 2 || str == 3; }

// ---- The opening -------------------------------------------------------------------

void fill(int p, int n) {
    // Fills the dialog from the job in two halves, strain and then size. Each half first disables
    // its sub-pages and sets its list to None, then enables what the model calls for, and finally
    // fills the grids. It needs the pages loaded and the phase and pattern set in open_dialog.
    engine::Engine_State& s = job();
    const engine::Phase_Control& pc = phase();
    const engine::Phase_Profile& prof = profile();
    // A phase's profile function 0 is its pattern's, as the control-file
    // reader takes it (a phase just added has 0).
    const int phase_npr = s.r.phase_pattern[static_cast<std::size_t>(n - 1)][static_cast<std::size_t>(p - 1)].Npr;
    // The profile function in effect decides below whether the Lorentzian mixing value applies. A
    // phase with 0 in a pattern with 7 counts as 7.
    const int npr = phase_npr != 0 ? phase_npr : s.r.pattern[static_cast<std::size_t>(n - 1)].Npr;
    const int str = pc.Str, sm = pc.Strain_Model, zm = pc.Size_Model;
    // Folds Str -1 onto 1, since both choose between the general and quartic strain pages by the
    // strain model. The tests that must tell them apart use str.
    const int astr = std::abs(str);
    const Code_Sharer_Counts sharers(s);

    if (const int e = formulation_entry(str); e != 0) put_option(Micro_Formulation_List, e);

    // Str1 to Str3, or zeros with code 0 where the quartic form holds those slots.
    gui::WDialogSelect(Micro_Strain_Page);
    // OK applies the same condition before it stores these three values. While the lists are left
    // as they were, the zeros shown in the other cases therefore do not reach the slots that the
    // quartic coefficients use.
    if (str == 0 || str == 3 || (str == 1 && sm == 0)) {
        for (int k = 0; k < 3; ++k) put_slot(Micro_Strain_Grid, 1 + 2 * k, 1, Slot_Str1 + k, sharers, Format_Strain);
    } else {
        for (int k = 0; k < 3; ++k)
            Grid_Put_Refinable_Value(Micro_Strain_Grid, 1 + 2 * k, 1, 0.0, Status_Fixed, Format_Strain);
    }
    // The mixing coefficient is shown when a strain model or general strain is in use and the
    // profile function is 7 or higher. Otherwise the grid is disabled, which OK takes as a sign to
    // leave the job's value alone.
    if ((sm != 0 || str == 1 || str == 3) && npr >= 7) {
        put_slot(Micro_Lorentz_Grid, 1, 1, Slot_Lorentz_Strain, sharers, Format_Coefficient);
    } else {
        gui::WDialogSelect(Micro_Strain_Page);
        gui::WGridClearCell(Micro_Lorentz_Grid, 1, 1);
        gui::WGridState(Micro_Lorentz_Grid, Cell_State::Disabled);
    }

    for (int page : {Micro_Axial_Page, Micro_Additional_Page, Quartic_Page})
        tab_state(Micro_Strain_Tabs, page, Field_State::Disabled);
    put_option(Micro_Strain_List, Strain_None);
    // Chooses the list entry and the enabled sub-page. With Str 0, strain model 7 is the axial
    // vector and 9 or more the additional parameters; other models stay at None. Str 2 and 4 match
    // no branch, so all three sub-pages stay disabled.
    if (astr == 0) {
        if (sm == 7) {
            put_option(Micro_Strain_List, Strain_Axial);
            tab_state(Micro_Strain_Tabs, Micro_Axial_Page, Field_State::Enabled);
        } else if (sm >= 9) {
            put_option(Micro_Strain_List, Strain_Additional);
            tab_state(Micro_Strain_Tabs, Micro_Additional_Page, Field_State::Enabled);
        }
    } else if (astr == 1) {
        // For Str 1 and -1 the strain model tells the two forms apart: 0 is the set of general
        // parameters, and any other number is the Laue class code of the quartic form.
        if (sm == 0) {
            put_option(Micro_Strain_List, Strain_Additional);
            page_title(Micro_Additional_Page, "General Parameters");
            tab_state(Micro_Strain_Tabs, Micro_Additional_Page, Field_State::Enabled);
        } else {
            put_option(Micro_Strain_List, Strain_Quartic);
            tab_state(Micro_Strain_Tabs, Quartic_Page, Field_State::Enabled);
        }
    } else if (astr == 3) {
        put_option(Micro_Strain_List, Strain_Additional);
        page_title(Micro_Additional_Page, "General Parameters");
    }

    // A second pass over the same cases, which brings a page to the front and fills its grid. With
    // Str 0 and no axial or additional model, the axial page is shown in front with its grid
    // disabled.
    if (astr == 0 && sm == 7) {
        set_tab(Micro_Strain_Tabs, Micro_Axial_Page);
        put_vector(Micro_Axial_Grid, prof.Axial_Strain_Vector, Format_Axial);
    } else if (astr == 0 && sm <= 8) {
        set_tab(Micro_Strain_Tabs, Micro_Axial_Page);
        grid_state(Micro_Axial_Grid, Cell_State::Disabled);
    } else if (astr == 0) {
        set_tab(Micro_Strain_Tabs, Micro_Additional_Page);
        additional_layout(false);
        for (int k = 0; k < 5; ++k)
            put_slot(Micro_Additional_Grid, 1 + 2 * k, 1, Slot_Additional + k, sharers, Format_Coefficient);
    } else if (astr == 1 && sm != 0) {
        set_tab(Micro_Strain_Tabs, Quartic_Page);
        gui::WDialogSelect(Quartic_Page);
        // The grid is set up for the Laue class before it is filled, because the number of
        // coefficients depends on the class.
        Set_Quartic_Strain_Grid(sm);
        const std::vector<Grid_Coefficient> q = Quartic_Strain_Coefficients(sm);
        // The coefficients come in column order, each with its own slot: the first goes to column
        // 1, the second to column 3.
        for (std::size_t j = 0; j < q.size(); ++j)
            put_slot(Quartic_Grid, 1 + 2 * static_cast<int>(j), 1, q[j].slot, sharers, Format_Coefficient);
    } else if (astr == 1 || astr == 3) {
        set_tab(Micro_Strain_Tabs, Micro_Additional_Page);
        additional_layout(true);
        for (int k = 0; k < 12; ++k)
            put_slot(Micro_Additional_Grid, 1 + 2 * k, 1, Slot_Additional + k, sharers, Format_Coefficient);
    }

    // The size page. A job asking for more selective rules than its table
    // holds is told so; the rules are not shown.
    if (zm < -engine::Max_Size_Conditions && zm > -15) {
        char t[160];
        std::snprintf(t, sizeof t, "Phase %d gives %d selective size rules (Size-Model %d); the job holds at most %d.", p,
                      -zm, zm, engine::Max_Size_Conditions);
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, t, "Error Message");
    }
    for (int page : {Micro_Platelet_Page, Micro_Rules_Page, Harmonic_Page, Micro_General_Size_Page})
        tab_state(Micro_Size_Tabs, page, Field_State::Disabled);
    put_option(Micro_Size_List, Size_None);
    // The generalized size page depends on the formulation and not on the size model, so it can be
    // enabled together with one of the model pages below.
    if (general_size(str)) tab_state(Micro_Size_Tabs, Micro_General_Size_Page, Field_State::Enabled);
    // A size model from -2 to -9 is the negated number of selective rules. -1 does not mean one
    // rule: it is handled as the platelet model, like 1.
    if (zm >= -9 && zm <= -2) {
        tab_state(Micro_Size_Tabs, Micro_Rules_Page, Field_State::Enabled);
        put_option(Micro_Size_List, Size_Rules);
    } else if (zm == 1 || zm == -1) {
        tab_state(Micro_Size_Tabs, Micro_Platelet_Page, Field_State::Enabled);
        put_option(Micro_Size_List, Size_Platelet);
    } else if (zm >= 15 && zm <= 22) {
        tab_state(Micro_Size_Tabs, Harmonic_Page, Field_State::Enabled);
        put_option(Micro_Size_List, Size_Harmonic);
    }
    // The generalized values are filled first and the model's page is brought to the front
    // afterwards, so the model's page wins. With Str 2 and size model 15, the harmonic page ends
    // in front and the generalized one is filled behind it.
    if (general_size(str)) {
        set_tab(Micro_Size_Tabs, Micro_General_Size_Page);
        for (int k = 0; k < 6; ++k)
            put_slot(Micro_General_Size_Grid, 1 + 2 * k, 1, Slot_Size + k, sharers, Format_Coefficient);
    }
    if (zm >= -9 && zm <= -2) {
        set_tab(Micro_Size_Tabs, Micro_Rules_Page);
        gui::WDialogSelect(Micro_Rules_Page);
        // Size model -3 fills rows 1 to 3. The value of row r is in slot 50 + r, so row 1 uses
        // slot 51, the first one of the generalized size values.
        for (int r = 1; r <= -zm; ++r) {
            const auto& t = prof.Selective_Size_Terms[static_cast<std::size_t>(r - 1)];
            // The job keeps the terms of a rule as floating-point numbers while the cells hold
            // integers, hence the rounding.
            for (int k = 0; k < 5; ++k) gui::WGridPutCellInteger(Micro_Rules_Grid, k + 1, r, std::lround(t[static_cast<std::size_t>(k)]));
            put_slot(Micro_Rules_Grid, 6, r, Slot_Rule + r, sharers, Format_Coefficient);
        }
    } else if (zm == 1 || zm == -1) {
        set_tab(Micro_Size_Tabs, Micro_Platelet_Page);
        put_vector(Micro_Platelet_Grid, prof.Platelet_Vector, Format_Coefficient);
    } else if (zm >= 15 && zm <= 22) {
        set_tab(Micro_Size_Tabs, Harmonic_Page);
        gui::WDialogSelect(Harmonic_Page);
        // Sets the grid up for the Laue class code, 15 to 22, before the coefficients of that
        // class are put into it.
        Dialog_Spherical_Harmonics(zm);
        const std::vector<Grid_Coefficient> h = Harmonic_Size_Coefficients(zm);
        for (std::size_t j = 0; j < h.size(); ++j)
            put_slot(Harmonic_Grid, 1 + 2 * static_cast<int>(j), 1, h[j].slot, sharers, Format_Coefficient);
    } else {
        // No size model: the platelet page comes to the front with its grid disabled, the same
        // state that choosing None produces later.
        set_tab(Micro_Size_Tabs, Micro_Platelet_Page);
        grid_state(Micro_Platelet_Grid, Cell_State::Disabled);
    }
}

// The value cells the opening did not fill show no number: they cannot be
// read, so that OK tells a cell left empty and Refine All passes it by.
void clear_unfilled() {
    // Has to run after fill, since it goes by the cells that fill has remembered. Without it,
    // untouched cells could pass for entered numbers, and OK could not report a missing one.
    const Open_Dialog& d = open_dialog();
    for (int g : Value_Grids) {
        // The zeros put here for an unused family are not remembered, so the test below would
        // clear them, and OK, which reads this grid under every model, would then refuse.
        if (g == Micro_Strain_Grid) continue;  // always filled (zeros where unused)
        gui::WDialogSelect(page_of(g));
        const std::vector<gui::Grid_Column> columns = gui::Grid_Columns(g);
        const int rows = gui::Grid_Row_Count(g);
        for (int col = 1; col <= static_cast<int>(columns.size()); ++col) {
            // Box columns are passed over; only cells that hold numbers are cleared.
            const Cell_Kind kind = columns[static_cast<std::size_t>(col - 1)].kind;
            if (kind != Cell_Kind::Real && kind != Cell_Kind::Integer) continue;
            for (int row = 1; row <= rows; ++row) {
                // The five integers of a rule are not remembered one by one, so the size value in
                // column 6 answers for its whole row. With size model -3, rows 1 to 3 keep their
                // integers and the later rows are cleared.
                const bool filled = d.shown.filled(g, g == Micro_Rules_Grid && col < 6 ? 6 : col, row);
                if (!filled) gui::WGridClearCell(g, col, row);
            }
        }
    }
}

// ---- OK -------------------------------------------------------------------------

void error_message(const char* text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// Holds a value and its code between reading and storing, so that a family of coefficients is
// written only after all of its cells have been read.
struct Read_Pair {
    int slot;
    float value, code;
};

// Reads count value-and-box pairs of grid (columns 1, 3, ...) into the
// slots; false when a cell does not read.
bool read_pairs(int grid, const std::vector<int>& slots, std::vector<Read_Pair>& out) {
    gui::WDialogSelect(page_of(grid));
    // The result is dropped on purpose: the call takes up an error left from earlier, so that the
    // test at the end concerns only the reads of this loop.
    gui::WInfoError();
    bool ok = true;
    for (std::size_t j = 0; j < slots.size(); ++j) {
        const int column = 1 + 2 * static_cast<int>(j);
        double value = 0.0;
        // An unreadable cell does not stop the loop, but it makes the result false. The list is
        // then incomplete, and callers must not store it.
        if (!gui::WGridGetCellReal(grid, column, 1, value)) {
            ok = false;
            continue;
        }
        // Starts from the job's present code, to which the state of the box in the column on the
        // right is then applied.
        float code = c(slots[j]);
        Grid_Get_Refine_Flag(grid, column + 1, 1, code);
        out.push_back({slots[j], stored(grid, column, 1, &v(slots[j]), value), code});
    }
    return ok && gui::WInfoError() == gui::Error_None;
}

void store(const std::vector<Read_Pair>& pairs) {
    for (const Read_Pair& p : pairs) {
        v(p.slot) = p.value;
        c(p.slot) = p.code;
    }
}

// For example, first 18 and count 3 give the slots 18, 19 and 20.
std::vector<int> consecutive(int first, int count) {
    std::vector<int> s;
    for (int k = 0; k < count; ++k) s.push_back(first + k);
    return s;
}

// The three cells of a vector grid into out; the job's vector tells which
// cells still show what the opening put.
bool read_vector(int grid, const engine::Profile_Direction& job_vector, engine::Profile_Direction& out) {
    gui::WDialogSelect(page_of(grid));
    // The numbers go into a local array first, so out is left untouched when one of the three
    // cells does not read.
    std::array<double, 3> x{};
    for (int k = 0; k < 3; ++k)
        if (!gui::WGridGetCellReal(grid, k + 1, 1, x[static_cast<std::size_t>(k)])) return false;
    out = job_vector;
    for (int k = 0; k < 3; ++k)
        out[static_cast<std::size_t>(k)] =
            stored(grid, k + 1, 1, &job_vector[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(k)]);
    return true;
}

// The steps of OK; false after the message of the first that cannot be
// read (the caller then puts back what the steps before it stored).
bool read_back() {
    // Reporting success lets OK close the dialog, while the formulation, which the list cannot
    // show, stays as it is in the job.
    if (open_dialog().foreign_str) return true;
    engine::Phase_Control& pc = phase();
    engine::Phase_Profile& prof = profile();
    const int entry = option(Micro_Formulation_List);
    // Written to the job at once, before any cell is checked. This and the later steps rely on the
    // caller to restore the phase when a later one fails. Without a valid list entry the phase
    // keeps its Str.
    if (entry >= 1 && entry <= 5) pc.Str = Str_Of_Entry[entry - 1];
    const int str = pc.Str;

    std::vector<Read_Pair> scratch;
    // Str1 to Str3 are read now but stored only after the strain model is known. Their slots are
    // shared with the quartic coefficients, which an early store would mix up with them.
    if (!read_pairs(Micro_Strain_Grid, consecutive(Slot_Str1, 3), scratch)) {
        error_message("Undefine Values parameters");
        return false;
    }
    gui::WDialogSelect(Micro_Strain_Page);
    // A disabled grid means that the mixing coefficient does not apply. Its cell is empty then, so
    // reading it would make OK fail.
    if (gui::Grid_State(Micro_Lorentz_Grid) != Cell_State::Disabled) {
        std::vector<Read_Pair> xi;
        if (!read_pairs(Micro_Lorentz_Grid, {Slot_Lorentz_Strain}, xi)) {
            error_message("Lorentzian Strain mixing is undefined");
            return false;
        }
        store(xi);
    }
    switch (option(Micro_Strain_List)) {
        case Strain_Axial: {
            pc.Strain_Model = 7;
            engine::Profile_Direction a{};
            if (!read_vector(Micro_Axial_Grid, prof.Axial_Strain_Vector, a)) {
                error_message("Axial vector is undefined");
                return false;
            }
            prof.Axial_Strain_Vector = a;
            break;
        }
        case Strain_Additional: {
            std::vector<Read_Pair> r;
            // The formulation just chosen decides how many values are read, 5 for Str 0 and 12
            // otherwise. additional_layout must have given the grid the matching columns, which
            // the list handlers see to.
            const bool general = str != 0;
            if (!read_pairs(Micro_Additional_Grid, consecutive(Slot_Additional, general ? 12 : 5), r)) {
                error_message("Additional Strain Parameters are undefined");
                return false;
            }
            // With a Str other than 0 the model must be 0, because fill takes a nonzero model
            // under Str 1 for the quartic form. With Str 0, model 9 is what brings the additional
            // page back at the next opening.
            pc.Strain_Model = general ? 0 : 9;
            store(r);
            break;
        }
        case Strain_Quartic: {
            const int code = Quartic_Code_Of_Entry(option(Quartic_List));
            std::vector<int> slots;
            for (const Grid_Coefficient& q : Quartic_Strain_Coefficients(code)) slots.push_back(q.slot);
            std::vector<Read_Pair> r;
            // An entry without coefficients gives no slots. It is refused like an unreadable cell,
            // since read_pairs would accept an empty list.
            if (slots.empty() || !read_pairs(Quartic_Grid, slots, r)) {
                error_message("Broadening model was not completly fill");
                return false;
            }
            pc.Strain_Model = code;
            store(r);
            break;
        }
        default: pc.Strain_Model = 0; break;
    }
    // Tests the strain model set just above, not the one the phase had at opening. With Str 1 and
    // the quartic form the values are dropped, so the coefficients stored a moment ago stay
    // intact.
    if (str == 0 || str == 3 || (str == 1 && pc.Strain_Model == 0)) store(scratch);

    switch (option(Micro_Size_List)) {
        case Size_Platelet: {
            engine::Profile_Direction a{};
            if (!read_vector(Micro_Platelet_Grid, prof.Platelet_Vector, a)) {
                error_message("Platelets vector is undefined");
                return false;
            }
            pc.Size_Model = 1;
            prof.Platelet_Vector = a;
            break;
        }
        case Size_Rules: {
            // The complete rows from the first on; the first row with a cell
            // that does not read ends the rules. Stored only when at least
            // two rules are complete: one rule would read as the platelet
            // model (Size-Model -1), none as no model.
            struct Rule {
                // One row of the grid, held back until the number of complete rows is known.
                std::array<float, 5> n;
                Read_Pair sz;
            };
            std::vector<Rule> rules;
            gui::WDialogSelect(Micro_Rules_Page);
            // Limited by the job's table as well as by the grid, so the stores below stay within
            // Selective_Size_Terms.
            const int rows = std::min(gui::Grid_Row_Count(Micro_Rules_Grid), engine::Max_Size_Conditions);
            for (int r = 1; r <= rows; ++r) {
                gui::WInfoError();
                Rule rule{};
                bool ok = true;
                for (int k = 0; k < 5 && ok; ++k) {
                    long n = 0;
                    ok = gui::WGridGetCellInteger(Micro_Rules_Grid, k + 1, r, n);
                    rule.n[static_cast<std::size_t>(k)] = static_cast<float>(n);
                }
                double sz = 0.0;
                // The size value is read only when the five integers were, and any error noted
                // during the row also rejects it.
                ok = ok && gui::WGridGetCellReal(Micro_Rules_Grid, 6, r, sz) && gui::WInfoError() == gui::Error_None;
                // Rows after a gap are not looked at: with rows 1, 2 and 4 filled in, two rules
                // are stored.
                if (!ok) break;
                float code = c(Slot_Rule + r);
                Grid_Get_Refine_Flag(Micro_Rules_Grid, 7, r, code);
                rule.sz = {Slot_Rule + r, stored(Micro_Rules_Grid, 6, r, &v(Slot_Rule + r), sz), code};
                rules.push_back(rule);
            }
            if (rules.size() < 2) {
                error_message("Incorrect number of rules");
                return false;
            }
            // Writes only as many entries as there are rules. Entries beyond them keep their old
            // contents, and the size model set below tells how many count.
            for (std::size_t r = 0; r < rules.size(); ++r) {
                prof.Selective_Size_Terms[r] = rules[r].n;
                store({rules[r].sz});
            }
            // The negated count is the form that fill decodes: three rules give -3.
            pc.Size_Model = -static_cast<int>(rules.size());
            break;
        }
        case Size_Harmonic: {
            const int code = Harmonic_Code_Of_Entry(option(Harmonic_List));
            std::vector<int> slots;
            for (const Grid_Coefficient& h : Harmonic_Size_Coefficients(code)) slots.push_back(h.slot);
            std::vector<Read_Pair> r;
            // As with the quartic form, a Laue class entry that yields no coefficients is refused
            // instead of being stored as an empty model.
            if (slots.empty() || !read_pairs(Harmonic_Grid, slots, r)) {
                error_message("Broadening Spherical Model are undefined");
                return false;
            }
            pc.Size_Model = code;
            store(r);
            break;
        }
        default: pc.Size_Model = 0; break;
    }
    // Comes after the size model because the slots overlap: rules 1 to 6 use slots 51 to 56, and
    // so do the six generalized values. Where both are read, the values stored here are the ones
    // that remain.
    if (general_size(str)) {
        std::vector<Read_Pair> r;
        if (!read_pairs(Micro_General_Size_Grid, consecutive(Slot_Size, 6), r)) {
            error_message("Generalized Size Parameters undefined");
            return false;
        }
        store(r);
    }
    return true;
}

// ---- Refine All, Fix All, clicks, list changes -------------------------------------

void rewrite(int grid, std::string_view status, int first_column, int step) {
    gui::WDialogSelect(page_of(grid));
    if (gui::Grid_State(grid) == Cell_State::Disabled) return;
    const int columns = static_cast<int>(gui::Grid_Columns(grid).size());
    const int rows = gui::Grid_Row_Count(grid);
    for (int row = 1; row <= rows; ++row)
        for (int col = first_column; col <= columns; col += step) {
            double value = 0.0;
            if (gui::WGridGetCellReal(grid, col, row, value)) Grid_Put_Refinable_Value(grid, col, row, value, status, Format_Strain);
        }
}

// Acts on the pages in front and not on the whole dialog. The two strain grids above the sub-tabs
// are included whenever the strain page is in front. The axial and platelet pages have no boxes
// and so are passed over.
void set_all(std::string_view status) {
    gui::WDialogSelect(Microstructure_Dialog);
    if (gui::WDialogGetTab(Micro_Tabs) == Micro_Strain_Page) {
        rewrite(Micro_Strain_Grid, status, 1, 2);
        rewrite(Micro_Lorentz_Grid, status, 1, 2);
        gui::WDialogSelect(Micro_Strain_Page);
        const int page = gui::WDialogGetTab(Micro_Strain_Tabs);
        if (page == Micro_Additional_Page) rewrite(Micro_Additional_Grid, status, 1, 2);
        if (page == Quartic_Page) rewrite(Quartic_Grid, status, 1, 2);
    } else {
        gui::WDialogSelect(Micro_Size_Page);
        switch (gui::WDialogGetTab(Micro_Size_Tabs)) {
            // The step of 100 is larger than the number of columns, so only the size value in
            // column 6 is visited and the integers of the rule are not rewritten.
            case Micro_Rules_Page: rewrite(Micro_Rules_Grid, status, 6, 100); break;
            case Harmonic_Page: rewrite(Harmonic_Grid, status, 1, 2); break;
            case Micro_General_Size_Page: rewrite(Micro_General_Size_Grid, status, 1, 2); break;
            default: break;
        }
    }
}

// Only one of the strain sub-pages enabled, brought to the front.
void only_strain_page(int page) {
    // Leaves the given page selected, and strain_model_chosen counts on that when it goes on to
    // the fields of the quartic page.
    for (int p : {Micro_Axial_Page, Micro_Additional_Page, Quartic_Page})
        tab_state(Micro_Strain_Tabs, p, p == page ? Field_State::Enabled : Field_State::Disabled);
    set_tab(Micro_Strain_Tabs, page);
    gui::WDialogSelect(page);
}

void only_size_page(int page) {
    // The generalized size page is missing from this list on purpose: it follows the formulation,
    // and choosing a size model must not disable it.
    for (int p : {Micro_Platelet_Page, Micro_Rules_Page, Harmonic_Page})
        tab_state(Micro_Size_Tabs, p, p == page ? Field_State::Enabled : Field_State::Disabled);
    set_tab(Micro_Size_Tabs, page);
    gui::WDialogSelect(page);
}

// Gives the formulation as the list shows it now, which reaches the job only at OK. When the list
// has no valid entry, the job's own Str is used.
int current_str() {
    const int e = option(Micro_Formulation_List);
    return e >= 1 && e <= 5 ? Str_Of_Entry[e - 1] : phase().Str;
}

// Brings the sub-pages into line with the strain list. It changes only what is shown and usable;
// OK reads the list again and decides from it what to store.
void strain_model_chosen() {
    switch (option(Micro_Strain_List)) {
        case Strain_None:
            for (int p : {Micro_Axial_Page, Micro_Additional_Page, Quartic_Page})
                tab_state(Micro_Strain_Tabs, p, Field_State::Disabled);
            set_tab(Micro_Strain_Tabs, Micro_Axial_Page);
            grid_state(Micro_Axial_Grid, Cell_State::Disabled);
            break;
        case Strain_Axial:
            only_strain_page(Micro_Axial_Page);
            grid_state(Micro_Axial_Grid, Cell_State::Enabled);
            break;
        case Strain_Additional:
            only_strain_page(Micro_Additional_Page);
            grid_state(Micro_Additional_Grid, Cell_State::Enabled);
            // The columns OK reads for the formulation chosen.
            additional_layout(current_str() != 0);
            break;
        case Strain_Quartic:
            only_strain_page(Quartic_Page);
            gui::WDialogFieldState(Quartic_List, Field_State::Enabled);
            gui::WGridState(Quartic_Grid, Cell_State::Enabled);
            // The Laue class comes from the page's own list, so the grid has the columns that OK
            // will expect for that entry.
            Set_Quartic_Strain_Grid(Quartic_Code_Of_Entry(gui::WDialogGetOption(Quartic_List)));
            break;
        default: break;
    }
}

// The counterpart of strain_model_chosen for the size list, with the same pattern: one page
// enabled and in front, or, for None, the platelet page in front with its grid disabled.
void size_model_chosen() {
    switch (option(Micro_Size_List)) {
        case Size_None:
            for (int p : {Micro_Platelet_Page, Micro_Rules_Page, Harmonic_Page})
                tab_state(Micro_Size_Tabs, p, Field_State::Disabled);
            set_tab(Micro_Size_Tabs, Micro_Platelet_Page);
            grid_state(Micro_Platelet_Grid, Cell_State::Disabled);
            break;
        case Size_Platelet:
            only_size_page(Micro_Platelet_Page);
            grid_state(Micro_Platelet_Grid, Cell_State::Enabled);
            break;
        case Size_Rules:
            only_size_page(Micro_Rules_Page);
            grid_state(Micro_Rules_Grid, Cell_State::Enabled);
            break;
        case Size_Harmonic:
            only_size_page(Harmonic_Page);
            gui::WDialogFieldState(Harmonic_List, Field_State::Enabled);
            gui::WGridState(Harmonic_Grid, Cell_State::Enabled);
            // Sets up the grid for the class the list shows, so that OK, which takes its slots
            // from the same entry, finds matching columns.
            Dialog_Spherical_Harmonics(Harmonic_Code_Of_Entry(gui::WDialogGetOption(Harmonic_List)));
            break;
        default: break;
    }
}

void formulation_chosen() {
    const int e = option(Micro_Formulation_List);
    // Entries 3, 4 and 5 stand for Str 2, -1 and 3, the formulations for which OK reads the
    // generalized size values.
    tab_state(Micro_Size_Tabs, Micro_General_Size_Page, e >= 3 ? Field_State::Enabled : Field_State::Disabled);
    // Grid 1398 follows the formulation while the additional parameters are chosen.
    if (option(Micro_Strain_List) == Strain_Additional) additional_layout(current_str() != 0);
}

bool is_value_grid(int field) { return std::find(std::begin(Value_Grids), std::end(Value_Grids), field) != std::end(Value_Grids); }

// The pages are dialogs of their own, so messages arrive under the number of a page as well as
// that of the main dialog. A new page must be added here, or the loop drops its messages.
bool is_own_window(int window) {
    switch (window) {
        case Microstructure_Dialog:
        case Micro_Strain_Page:
        case Micro_Size_Page:
        case Micro_Axial_Page:
        case Micro_Additional_Page:
        case Quartic_Page:
        case Micro_Platelet_Page:
        case Micro_Rules_Page:
        case Harmonic_Page:
        case Micro_General_Size_Page: return true;
        default: return false;
    }
}

}  // namespace

void Register_Microstructure_Dialog() { register_tables(); }

std::string Microstructure_Dialog_Title(int a, int n) {
    char t[80];
    std::snprintf(t, sizeof t, "Size / Strain Information: Phase %2d   Pattern %2d", a, n);
    return t;
}

bool Open_Microstructure(int a, int n) {
    Editor& ed = editor();
    if (!ed.job) return false;
    engine::Engine_State& s = job();
    // Both numbers are checked against the job's counts and the engine's array limits before
    // anything is loaded. The accessors do not check again.
    if (a < 1 || a > std::min(s.r.run.Nph, engine::NPHT) || n < 1 || n > std::min(s.kept.header.NPATT, engine::NPATT))
        return false;
    Register_Microstructure_Dialog();
    Open_Dialog& d = open_dialog();
    // Forgets the cells remembered from the last opening. The phase and pattern must be set before
    // fill, which reaches the job through them.
    d = Open_Dialog{};
    d.phase = a;
    d.pattern = n;
    gui::WDialogLoad(Microstructure_Dialog);
    gui::WDialogTitle(Microstructure_Dialog_Title(a, n));
    gui::WDialogSize(Microstructure_Dialog_Width, Microstructure_Dialog_Height);
    for (int g : Value_Grids) {
        gui::WDialogSelect(page_of(g));
        // The rules grid has one row for each rule the job can hold and no row label; the other
        // grids have a single labelled row.
        if (g == Micro_Rules_Grid) {
            gui::WGridRows(g, engine::Max_Size_Conditions);
            continue;
        }
        gui::WGridRows(g, 1);
        gui::WGridLabelRow(g, 1, g == Micro_Additional_Grid ? "Coefficents" : "Coefficients");
    }
    fill(a, n);
    clear_unfilled();
    // Decides whether OK may store. A phase whose Str is not in the list is still shown as far as
    // fill can, and the user is told below that OK keeps it.
    d.foreign_str = formulation_entry(phase().Str) == 0;
    if (d.foreign_str) {
        char t[200];
        std::snprintf(t, sizeof t,
                      "Phase %d uses the general formulation Str %d, which this dialog does not edit: OK keeps the "
                      "phase's size and strain as they are.",
                      a, phase().Str);
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, t, "Information");
    }
    // The filling has left a sub-page selected, and the show call must act on the main dialog.
    gui::WDialogSelect(Microstructure_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Microstructure() {
    const Open_Dialog& d = open_dialog();
    // A full copy of the engine state, taken before any OK. It serves to undo a refused OK and to
    // find out whether an accepted one changed anything.
    const engine::Engine_State before = job();
    for (;;) {
        gui::WDialogSelect(Microstructure_Dialog);
        const gui::Message m = gui::Get_Message();
        if (!is_own_window(m.window)) continue;  // another window's message: not this dialog's
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            // Cancel has nothing to undo: edits live in the cells, and a refused OK has already
            // been put back.
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // An OK refused at a cell that does not read stores nothing
                // (the steps before it are put back), so Cancel keeps nothing.
                const bool done = read_back();
                if (!done) Restore_Phase_In_Pattern(job(), before, d.phase, d.pattern);
                // Compared after a possible restore, so a refused OK counts as no change, and
                // neither does an accepted one that stored equal values.
                Note_Job_Change(!Same_Phase_In_Pattern(before, job(), d.phase, d.pattern));
                if (done) break;
            } else if (m.value1 == Micro_Refine_All) {
                set_all(Status_Refined);
            } else if (m.value1 == Micro_Fix_All) {
                set_all(Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_refphapatmicrostruct.htm");
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed) {
            switch (m.value1) {
                case Micro_Formulation_List: formulation_chosen(); break;
                case Micro_Strain_List: strain_model_chosen(); break;
                case Micro_Size_List: size_model_chosen(); break;
                // Another Laue class has other coefficients, so the grid is set up again for the
                // new entry. The job keeps its model until OK.
                case Quartic_List:
                    gui::WDialogSelect(Quartic_Page);
                    Set_Quartic_Strain_Grid(Quartic_Code_Of_Entry(gui::WDialogGetOption(Quartic_List)));
                    break;
                case Harmonic_List:
                    gui::WDialogSelect(Harmonic_Page);
                    Dialog_Spherical_Harmonics(Harmonic_Code_Of_Entry(gui::WDialogGetOption(Harmonic_List)));
                    break;
                default:
                    if (is_value_grid(m.value1)) {
                        // Tells which cell was left and which was entered, from which the toggle
                        // works out whether a refine box was clicked.
                        const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
                        gui::WDialogSelect(page_of(m.value1));
                        // The box of a rule is in column 7, while in the paired grids a box comes
                        // in every second column.
                        Grid_Toggle_Refinement(m.value1, m.value1 == Micro_Rules_Grid ? 7 : 2, Format_Click,
                                               {mv.column_left, mv.row_left}, {mv.column_entered, mv.row_entered});
                    }
                    break;
            }
        }
    }
    // The loop may end with a sub-page selected, so the main dialog is selected before unloading.
    // The refinement dialog is then made current again for the code that follows.
    gui::WDialogSelect(Microstructure_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Microstructure(int a, int n) {
    if (!Open_Microstructure(a, n)) return;
    Run_Microstructure();
}

}  // namespace kestrel::ctlcraft
