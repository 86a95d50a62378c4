// SPDX-License-Identifier: GPL-3.0-or-later
// The profile parameters dialog. The opening makes a list of bindings: each
// value cell the dialog fills, with the job's value and code it shows; OK
// reads the same bindings back block by block, so that what is filled and
// what is stored cannot drift apart.
#include "parameters/profile_dialog.hpp"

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
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;

constexpr int Refinement_Dialog = 104;

constexpr int All_Grids[] = {Profile_Grid_Factors,   Profile_Grid_Cell,    Profile_Grid_Fwhm, Profile_Grid_Shape,
                             Profile_Grid_Lambda2,   Profile_Grid_Shape2,  Profile_Grid_Asymmetry,
                             Profile_Grid_Thermal,   Profile_Grid_Pref,    Profile_Grid_Axes};

// Display formats of the grids.
constexpr const char* Format_Factors = "(G12.5)";
constexpr const char* Format_Lengths = "(F11.6)";
constexpr const char* Format_Angles = "(F11.3)";
constexpr const char* Format_Page = "(F12.6)";

// Phase_Params slots (1-based).
constexpr int Slot_Scale = 1, Slot_Bov = 2, Slot_U = 3, Slot_V = 4, Slot_W = 5, Slot_Cell = 6, Slot_Pref1 = 12,
              Slot_Pref2 = 13, Slot_Asy1 = 14, Slot_X = 15, Slot_Y = 16, Slot_Shape1 = 17, Slot_GauSiz = 34,
              Slot_Asy2 = 35, Slot_Shp1 = 41, Slot_Shp2 = 42, Slot_U2 = 43, Slot_Ur = 46, Slot_Etar0 = 49,
              Slot_Xr = 50, Slot_SZ = 51, Slot_Thermal = 60, Slot_MDr = 85;

// ---- The control table -----------------------------------------------------------

// Column widths in dialog units: a value of 12 characters, a box.
constexpr int Value_Width = 50, Box_Width = 12;

std::vector<gui::Grid_Column> pairs(std::initializer_list<const char*> headers) {
    std::vector<gui::Grid_Column> c;
    for (const char* h : headers) {
        c.push_back({h, Cell_Kind::Real, Value_Width, false, Format_Page});
        c.push_back({"", Cell_Kind::Check_Box, Box_Width});
    }
    return c;
}

gui::Dialog_Field grid(int id, std::vector<gui::Grid_Column> columns) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    f.report_changes = true;
    return f;
}

std::vector<gui::Grid_Column> fwhm_resource_columns() {
    return pairs({"U", "V", "W", "IG", "U_r", "V_r", "W_r", "Shp1", "Shp2"});
}

void register_tables() {
    using gui::Dialog_Field;
    std::vector<Dialog_Field> main;
    main.push_back({1017, Field_Kind::Group_Box, "Factors"});
    {
        auto c = pairs({"Scale", "Overall B-factor"});
        for (auto& col : c)
            if (col.kind == Cell_Kind::Real) col.format = Format_Factors;
        main.push_back(grid(Profile_Grid_Factors, c));
    }
    main.push_back({1025, Field_Kind::Group_Box, "Cell Parameters"});
    {
        auto c = pairs({"a", "b", "c", "alpha", "beta", "gamma"});
        for (std::size_t k = 0; k < c.size(); k += 2) c[k].format = k < 6 ? Format_Lengths : Format_Angles;
        main.push_back(grid(Profile_Grid_Cell, c));
    }
    Dialog_Field tabs{Profile_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Profile_Page_Fwhm, Profile_Page_Asymmetry, Profile_Page_Orientation};
    main.push_back(tabs);
    main.push_back({Profile_Refine_All, Field_Kind::Push_Button, "Refine All"});
    main.push_back({Profile_Fix_All, Field_Kind::Push_Button, "Fix All"});
    main.push_back({1, Field_Kind::Push_Button, "OK"});
    main.push_back({2, Field_Kind::Push_Button, "Cancel"});
    main.push_back({9, Field_Kind::Push_Button, "Help"});
    gui::Register_Dialog({Profile_Dialog, "Profile Parameters", main});

    gui::Register_Dialog({Profile_Page_Fwhm,
                          "FWHM / Shape Parameters",
                          {{1007, Field_Kind::Label, "FWHM Parameters"},
                           grid(Profile_Grid_Fwhm, fwhm_resource_columns()),
                           {1010, Field_Kind::Label, "Shape Parameters"},
                           grid(Profile_Grid_Shape, pairs({"Shape", "Shape #1", "Shape #2", "Shape #3"})),
                           {Profile_Second_Wavelength, Field_Kind::Check_Box, "Refine FWHM for second wavelength"},
                           grid(Profile_Grid_Lambda2, pairs({"U2", "V2", "W2"}))}});
    gui::Register_Dialog({Profile_Page_Asymmetry,
                          "Asymmetry Parameters",
                          {grid(Profile_Grid_Shape2, pairs({"S_L", "D_L"})),
                           grid(Profile_Grid_Asymmetry, pairs({"P1", "P2", "P3", "P4"})),
                           grid(Profile_Grid_Thermal, pairs({"P5", "P6", "P7", "P8"}))}});
    Dialog_Field axes{Profile_Axes_Count, Field_Kind::Integer, "N. of Preferred Orientations:"};
    axes.minimum = 0;
    axes.maximum = 5;
    Dialog_Field steps{Profile_Integration_Steps, Field_Kind::Integer, "Integration Step:"};
    steps.minimum = 0;
    steps.maximum = 9999;
    std::vector<gui::Grid_Column> axis_columns = {{"h", Cell_Kind::Real, Value_Width, false, Format_Page},
                                                  {"k", Cell_Kind::Real, Value_Width, false, Format_Page},
                                                  {"l", Cell_Kind::Real, Value_Width, false, Format_Page},
                                                  {"MD-r", Cell_Kind::Real, Value_Width, false, Format_Page},
                                                  {"", Cell_Kind::Check_Box, Box_Width},
                                                  {"Fraction", Cell_Kind::Real, Value_Width, false, Format_Page},
                                                  {"", Cell_Kind::Check_Box, Box_Width}};
    gui::Register_Dialog({Profile_Page_Orientation,
                          "Preferred Orientation",
                          {grid(Profile_Grid_Pref, pairs({"G1", "G2"})), axes, steps,
                           grid(Profile_Grid_Axes, axis_columns)}});
}

// ---- The bindings ------------------------------------------------------------------

// One value cell: where it is, the job's value and code it shows (code
// null: a value without a refine box), its format, and the OK block that
// reads it back (1 to 5).
struct Binding {
    int page = Profile_Dialog;
    int grid = 0;
    int column = 0, row = 1;
    float* value = nullptr;
    float* code = nullptr;
    std::string format;
    int block = 0;
    // The value as the cell shows it after the fill (none: not filled).
    std::optional<double> shown;
};

// The dialog's state while it is open.
struct Open_Dialog {
    int phase = 0, pattern = 0;
    int uni = 0, npr = 0, nor = 0;
    bool ratio_signed = false;  // Ratio is not 0: its sign can carry the second-wavelength flag
    std::vector<Binding> bindings;
    // Grid 1222's cells, read only while box 1104 is ticked.
    std::vector<Binding> lambda2;
    int axes_shown = -1;  // the axis count the rows' states show
};

Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

engine::Engine_State& job() { return editor().job->state; }

// The page each grid lies on.
int page_of(int grid) {
    switch (grid) {
        case Profile_Grid_Factors:
        case Profile_Grid_Cell: return Profile_Dialog;
        case Profile_Grid_Fwhm:
        case Profile_Grid_Shape:
        case Profile_Grid_Lambda2: return Profile_Page_Fwhm;
        case Profile_Grid_Shape2:
        case Profile_Grid_Asymmetry:
        case Profile_Grid_Thermal: return Profile_Page_Asymmetry;
        default: return Profile_Page_Orientation;
    }
}

void put(const Binding& b, const Code_Sharer_Counts& sharers) {
    gui::WDialogSelect(b.page);
    if (b.code)
        Grid_Put_Refinable_Value(b.grid, b.column, b.row, *b.value, Code_Status(sharers, *b.code), b.format);
    else
        gui::WGridPutCellReal(b.grid, b.column, b.row, *b.value, b.format);
}

// Fills the cells and keeps what each shows.
void fill(std::vector<Binding>& bindings, const Code_Sharer_Counts& sharers) {
    for (Binding& b : bindings) {
        put(b, sharers);
        double shown = 0.0;
        if (gui::WGridGetCellReal(b.grid, b.column, b.row, shown)) b.shown = shown;
    }
}

void label(int grid, std::initializer_list<const char*> captions) {
    gui::WDialogSelect(page_of(grid));
    int column = 1;
    for (const char* c : captions) {
        gui::WGridLabelColumn(grid, column, c);
        column += 2;
    }
}

void cells_state(int grid, int first, int last, int row, Cell_State state) {
    gui::WDialogSelect(page_of(grid));
    for (int c = first; c <= last; ++c) gui::WGridStateCell(grid, c, row, state);
}

void grid_state(int grid, Cell_State state) {
    gui::WDialogSelect(page_of(grid));
    gui::WGridState(grid, state);
}

// The rows of the axes table for n axes: rows 1 to n editable but the last
// axis's Fraction box, the rows after them read-only.
void axes_rows(int n) {
    for (int r = 1; r <= 5; ++r)
        cells_state(Profile_Grid_Axes, 1, 7, r, r <= n ? Cell_State::Enabled : Cell_State::Read_Only);
    if (n >= 1) cells_state(Profile_Grid_Axes, 7, 7, n, Cell_State::Read_Only);
    open_dialog().axes_shown = n;
}

// The captions and the cells of page 143, by Uni and Npr.
void fwhm_page(Open_Dialog& d, float* v, float* c) {
    auto bind = [&](int grid, int column, int slot, int block) {
        d.bindings.push_back({page_of(grid), grid, column, 1, &v[slot - 1], &c[slot - 1], Format_Page, block, {}});
    };
    // Energy-dispersive patterns (Uni 2) are shown as constant wavelength:
    // the control file's reader and writer give them the constant-wavelength
    // lines (no Gam or LStr line unless Npr is 11), so captions, cells and
    // the values read back stay the same set.
    const bool tof = d.uni == 1;
    gui::WDialogSelect(Profile_Page_Fwhm);
    if (tof) {
        label(Profile_Grid_Fwhm, {"Sig_2", "Sig_1", "Sig_0", "Z1", "Gam_2", "Gam_1", "Gam_0", "LStr", "LSiz"});
        label(Profile_Grid_Shape, {"Extinc", "Abs1", "Abs2", ""});
        cells_state(Profile_Grid_Shape, 7, 8, 1, Cell_State::Read_Only);
        gui::WDialogSelect(Profile_Page_Fwhm);
        gui::WDialogFieldState(Profile_Second_Wavelength, gui::Field_State::Disabled);
        grid_state(Profile_Grid_Lambda2, Cell_State::Disabled);
    } else {
        if (d.npr == 11) {
            label(Profile_Grid_Fwhm, {"Ul", "Vl", "Wl"});
        } else {
            auto cut = fwhm_resource_columns();
            cut.resize(8);
            gui::WGridColumns(Profile_Grid_Fwhm, cut);
        }
        struct Shape_Captions {
            const char* caption[4];
            int read_only_from;  // first read-only column (0: none)
        };
        std::optional<Shape_Captions> s;
        switch (d.npr) {
            case 0: case 1: case 2: case 3: s = Shape_Captions{{"", "", "", ""}, 1}; break;
            case 4: s = Shape_Captions{{"Eta_0", "X", "Y", "Shp1"}, 0}; break;
            case 5: case 12: s = Shape_Captions{{"Eta_0", "X", "", ""}, 5}; break;
            case 6: s = Shape_Captions{{"m_0", "X", "Y", ""}, 7}; break;
            case 7: s = Shape_Captions{{"X", "Y", "SZ", ""}, 7}; break;
            case 8: case 9: case 10: s = Shape_Captions{{"Shp1", "Shp2", "", ""}, 5}; break;
            case 11: s = Shape_Captions{{"Eta_0l", "X_l", "Eta_0r", "X_r "}, 0}; break;
            default: break;  // the resource's captions
        }
        if (s) {
            label(Profile_Grid_Shape, {s->caption[0], s->caption[1], s->caption[2], s->caption[3]});
            if (s->read_only_from > 0) cells_state(Profile_Grid_Shape, s->read_only_from, 8, 1, Cell_State::Read_Only);
        }
    }
    // The values.
    for (int k = 0; k < 3; ++k) bind(Profile_Grid_Fwhm, 1 + 2 * k, Slot_U + k, 3);
    bind(Profile_Grid_Fwhm, 7, Slot_GauSiz, 3);
    if (tof) {
        for (int k = 0; k < 5; ++k) bind(Profile_Grid_Fwhm, 9 + 2 * k, Slot_Ur + k, 3);
        bind(Profile_Grid_Shape, 1, Slot_Shape1, 3);
        // The pair shows on the asymmetry page for Npr 12: one cell per value,
        // or OK would store the page read last over an edit of the other.
        if ((d.npr == 4 || d.npr >= 8) && d.npr != 12) {
            bind(Profile_Grid_Shape, 3, Slot_Shp1, 3);
            bind(Profile_Grid_Shape, 5, Slot_Shp2, 3);
        }
    } else {
        if (d.npr == 11) {
            for (int k = 0; k < 3; ++k) bind(Profile_Grid_Fwhm, 9 + 2 * k, Slot_Ur + k, 3);
            bind(Profile_Grid_Fwhm, 15, Slot_Shp1, 3);
            bind(Profile_Grid_Fwhm, 17, Slot_Shp2, 3);
        }
        std::vector<int> shape;
        switch (d.npr) {
            case 4: shape = {Slot_Shape1, Slot_X, Slot_Y, Slot_Shp1}; break;
            case 5: case 12: shape = {Slot_Shape1, Slot_X}; break;
            case 6: shape = {Slot_Shape1, Slot_X, Slot_Y}; break;
            case 7: shape = {Slot_X, Slot_Y, Slot_SZ}; break;
            case 8: case 9: case 10: shape = {Slot_Shp1, Slot_Shp2}; break;
            case 11: shape = {Slot_Shape1, Slot_X, Slot_Etar0, Slot_Xr}; break;
            default: break;
        }
        for (std::size_t k = 0; k < shape.size(); ++k) bind(Profile_Grid_Shape, 1 + 2 * static_cast<int>(k), shape[k], 3);
    }
    for (int k = 0; k < 3; ++k)
        d.lambda2.push_back({Profile_Page_Fwhm, Profile_Grid_Lambda2, 1 + 2 * k, 1, &v[Slot_U2 - 1 + k],
                             &c[Slot_U2 - 1 + k], Format_Page, 3, {}});
}

void asymmetry_page(Open_Dialog& d, float* v, float* c) {
    auto bind = [&](int grid, int column, int slot) {
        d.bindings.push_back({Profile_Page_Asymmetry, grid, column, 1, &v[slot - 1], &c[slot - 1], Format_Page, 4, {}});
    };
    const bool tof = d.uni == 1;
    grid_state(Profile_Grid_Thermal, Cell_State::Disabled);
    if (tof) {
        gui::WDialogSelect(Profile_Page_Asymmetry);
        gui::WDialogTitle("Exponential Decay Parameters");
        label(Profile_Grid_Asymmetry, {"Alph0", "Beta0", "Alph1", d.npr == 13 ? "kappa" : "Beta1"});
        if (d.npr == 10) {
            grid_state(Profile_Grid_Thermal, Cell_State::Enabled);
            label(Profile_Grid_Thermal, {"Alph0T", "Beta0T", "Alph1T", "Beta1T"});
            for (int k = 0; k < 4; ++k) bind(Profile_Grid_Thermal, 1 + 2 * k, Slot_Thermal + k);
        }
    } else {
        label(Profile_Grid_Asymmetry, {"Asym1", "Asym2", "Asym3", "Asym4"});
    }
    bind(Profile_Grid_Asymmetry, 1, Slot_Asy1);
    for (int k = 0; k < 3; ++k) bind(Profile_Grid_Asymmetry, 3 + 2 * k, Slot_Asy2 + k);
    if (d.npr == 7 || d.npr == 12) {
        bind(Profile_Grid_Shape2, 1, Slot_Shp1);
        bind(Profile_Grid_Shape2, 3, Slot_Shp2);
    } else {
        grid_state(Profile_Grid_Shape2, Cell_State::Disabled);
    }
}

void orientation_page(Open_Dialog& d, float* v, float* c, engine::Phase_Pattern& q,
                      engine::Phase_Profile_Pattern& qp) {
    gui::WDialogSelect(Profile_Page_Orientation);
    if (d.nor < 2) {
        gui::WDialogPutInteger(Profile_Axes_Count, 1);
        gui::WDialogFieldState(Profile_Axes_Count, gui::Field_State::Disabled);
        gui::WDialogFieldState(Profile_Integration_Steps, gui::Field_State::Disabled);
        for (int k = 0; k < 3; ++k)
            d.bindings.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 1 + k, 1,
                                  &q.Profile_Values[static_cast<std::size_t>(k)], nullptr, Format_Page, 5, {}});
        axes_rows(0);
        cells_state(Profile_Grid_Axes, 1, 3, 1, Cell_State::Enabled);
    } else {
        const int n = std::clamp(qp.Pref_Axis_Count, 0, engine::Max_Pref_Axes);
        gui::WDialogPutInteger(Profile_Axes_Count, n);
        if (d.nor == 3) gui::WDialogPutInteger(Profile_Integration_Steps, qp.N_Int_steps);
        else gui::WDialogFieldState(Profile_Integration_Steps, gui::Field_State::Disabled);
        for (int r = 1; r <= n; ++r) {
            auto& dir = qp.Pref_Directions[static_cast<std::size_t>(r - 1)];
            for (int k = 0; k < 3; ++k)
                d.bindings.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 1 + k, r,
                                      &dir[static_cast<std::size_t>(k)], nullptr, Format_Page, 5, {}});
            const int md = Slot_MDr + 2 * (r - 1);
            d.bindings.push_back(
                {Profile_Page_Orientation, Profile_Grid_Axes, 4, r, &v[md - 1], &c[md - 1], Format_Page, 5, {}});
            d.bindings.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 6, r, &v[md], &c[md], Format_Page, 5, {}});
        }
        axes_rows(n);
    }
    for (int k = 0; k < 2; ++k)
        d.bindings.push_back({Profile_Page_Orientation, Profile_Grid_Pref, 1 + 2 * k, 1, &v[Slot_Pref1 - 1 + k],
                              &c[Slot_Pref1 - 1 + k], Format_Page, 5, {}});
}

// ---- OK -------------------------------------------------------------------------

// What a block reads: the value and code of each binding, stored only when
// every cell of the block reads.
struct Read_Value {
    const Binding* binding;
    double read;
    float value, code;
};

bool read_cells(const std::vector<Binding>& bindings, int block, std::vector<Read_Value>& out) {
    bool ok = true;
    for (const Binding& b : bindings) {
        if (b.block != block) continue;
        gui::WDialogSelect(b.page);
        gui::WInfoError();
        double value = 0.0;
        if (!gui::WGridGetCellReal(b.grid, b.column, b.row, value) || gui::WInfoError() != gui::Error_None) {
            ok = false;
            continue;
        }
        float code = b.code ? *b.code : 0.0f;
        if (b.code) Grid_Get_Refine_Flag(b.grid, b.column + 1, b.row, code);
        out.push_back({&b, value, static_cast<float>(value), code});
    }
    return ok;
}

// A cell that still shows what the fill put keeps the job's value: the
// display's rounding (5 significant digits, 6 decimals) never replaces the
// digits the job holds.
void store(const std::vector<Read_Value>& values) {
    for (const Read_Value& r : values) {
        if (!(r.binding->shown && *r.binding->shown == r.read)) *r.binding->value = r.value;
        if (r.binding->code) *r.binding->code = r.code;
    }
}

void error_message(const char* text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// The five blocks of OK, read whole before any is stored; false after the
// message of the first that could not be read, with the job as it was (a
// Cancel then keeps nothing the dialog showed).
bool read_back() {
    Open_Dialog& d = open_dialog();
    engine::Engine_State& s = job();
    auto& pat = s.r.pattern[static_cast<std::size_t>(d.pattern - 1)];
    auto& q = s.r.phase_pattern[static_cast<std::size_t>(d.pattern - 1)][static_cast<std::size_t>(d.phase - 1)];
    auto& qp = s.r.profile_pattern[static_cast<std::size_t>(d.pattern - 1)][static_cast<std::size_t>(d.phase - 1)];
    const char* messages[] = {"Undefine Scale or Overall Displacement parameters", "Undefine Cell parameters",
                              "Some fields are undefined (1)", "Some fields are undefined (2)",
                              "Some fields are undefined (3)"};
    std::vector<Read_Value> all;
    bool second_wavelength = false;
    int axes = 0, steps = 0;
    // The rows of the axes the spin field gives (bound here, read in block 5).
    std::vector<Binding> rows;
    for (int block = 1; block <= 5; ++block) {
        std::vector<Read_Value> values;
        bool ok = read_cells(d.bindings, block, values);
        if (block == 3) {
            gui::WDialogSelect(Profile_Page_Fwhm);
            second_wavelength = gui::WDialogGetCheckBox(Profile_Second_Wavelength);
            if (second_wavelength) ok = read_cells(d.lambda2, 3, values) && ok;
        }
        if (block == 5 && d.nor >= 2) {
            gui::WDialogSelect(Profile_Page_Orientation);
            axes = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Profile_Axes_Count), 0, 5));
            if (d.nor == 3) steps = static_cast<int>(gui::WDialogGetInteger(Profile_Integration_Steps));
            engine::Phase_Params_Block& b = s.r.phase_params[static_cast<std::size_t>(d.pattern - 1)].ref();
            float* v = b.Par_Value[static_cast<std::size_t>(d.phase - 1)].data();
            float* c = b.Par_Code[static_cast<std::size_t>(d.phase - 1)].data();
            for (int r = 1; r <= axes; ++r) {
                auto& dir = qp.Pref_Directions[static_cast<std::size_t>(r - 1)];
                for (int k = 0; k < 3; ++k)
                    rows.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 1 + k, r,
                                    &dir[static_cast<std::size_t>(k)], nullptr, Format_Page, 5, {}});
                const int md = Slot_MDr + 2 * (r - 1);
                rows.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 4, r, &v[md - 1], &c[md - 1], Format_Page, 5, {}});
                rows.push_back({Profile_Page_Orientation, Profile_Grid_Axes, 6, r, &v[md], &c[md], Format_Page, 5, {}});
            }
            // The rows replace the axes bound at the opening; grid 1068 stays.
            values.erase(std::remove_if(values.begin(), values.end(),
                                        [](const Read_Value& r) { return r.binding->grid == Profile_Grid_Axes; }),
                         values.end());
            for (Binding& r : rows)
                for (const Binding& o : d.bindings)
                    if (o.grid == r.grid && o.column == r.column && o.row == r.row && o.value == r.value) r.shown = o.shown;
            ok = read_cells(rows, 5, values) && ok;
        }
        if (!ok) {
            error_message(messages[block - 1]);
            return false;
        }
        all.insert(all.end(), values.begin(), values.end());
    }
    store(all);
    pat.Ratio_Negative = second_wavelength ? 1 : 0;
    if (d.nor >= 2) {
        qp.Pref_Axis_Count = axes;
        if (d.nor == 3) qp.N_Int_steps = steps;
        // Axis 1 is Pr1, Pr2, Pr3 of the phase line.
        if (axes >= 1)
            for (int k = 0; k < 3; ++k)
                q.Profile_Values[static_cast<std::size_t>(k)] = qp.Pref_Directions[0][static_cast<std::size_t>(k)];
    }
    return true;
}

// The records OK may change: the pattern's (the second-wavelength flag),
// the phase's in the pattern and its parameters there.
struct Touched_Records {
    engine::Pattern_Control pattern;
    engine::Phase_Pattern phase_pattern;
    engine::Phase_Profile_Pattern profile_pattern;
    std::array<float, engine::MPAR> values, codes;
    bool operator==(const Touched_Records&) const = default;
};

Touched_Records touched_records() {
    const Open_Dialog& d = open_dialog();
    const engine::Engine_State& s = job();
    const std::size_t pi = static_cast<std::size_t>(d.pattern - 1), fi = static_cast<std::size_t>(d.phase - 1);
    const engine::Phase_Params_Block& b = s.r.phase_params[pi].get();
    return {s.r.pattern[pi], s.r.phase_pattern[pi][fi], s.r.profile_pattern[pi][fi], b.Par_Value[fi], b.Par_Code[fi]};
}

// ---- Refine All, Fix All, clicks ------------------------------------------------------

void set_all(std::string_view status) {
    auto rewrite = [&](int grid, const char* format) {
        gui::WDialogSelect(page_of(grid));
        if (gui::Grid_State(grid) == Cell_State::Disabled) return;
        const int columns = static_cast<int>(gui::Grid_Columns(grid).size());
        for (int col = 1; col <= columns; col += 2) {
            double value = 0.0;
            if (gui::WGridGetCellReal(grid, col, 1, value)) Grid_Put_Refinable_Value(grid, col, 1, value, status, format);
        }
    };
    rewrite(Profile_Grid_Factors, Format_Factors);
    rewrite(Profile_Grid_Cell, Format_Lengths);
    gui::WDialogSelect(Profile_Dialog);
    switch (gui::WDialogGetTab(Profile_Tabs)) {
        case Profile_Page_Fwhm:
            for (int g : {Profile_Grid_Fwhm, Profile_Grid_Shape, Profile_Grid_Lambda2}) rewrite(g, Format_Page);
            break;
        case Profile_Page_Asymmetry:
            for (int g : {Profile_Grid_Shape2, Profile_Grid_Asymmetry, Profile_Grid_Thermal}) rewrite(g, Format_Page);
            break;
        case Profile_Page_Orientation: rewrite(Profile_Grid_Pref, Format_Page); break;
        default: break;
    }
}

void grid_click(int grid, Grid_Cell left, Grid_Cell entered) {
    gui::WDialogSelect(page_of(grid));
    switch (grid) {
        case Profile_Grid_Factors: Grid_Toggle_Refinement(grid, 2, Format_Factors, left, entered); break;
        case Profile_Grid_Cell:
            Grid_Toggle_Refinement(grid, 2, entered.column < 7 ? Format_Lengths : Format_Angles, left, entered);
            break;
        case Profile_Grid_Axes:
            Grid_Toggle_Refinement(grid, 5, Format_Page, left, entered);
            Grid_Toggle_Refinement(grid, 7, Format_Page, left, entered);
            break;
        default: Grid_Toggle_Refinement(grid, 2, Format_Page, left, entered); break;
    }
}

// Grid 1222 follows box 1104, the axes rows the spin field (also when the
// toolkit reports no change of them).
void follow_fields() {
    const Open_Dialog& d = open_dialog();
    gui::WDialogSelect(Profile_Page_Fwhm);
    if (d.uni != 1)
        grid_state(Profile_Grid_Lambda2,
                   gui::WDialogGetCheckBox(Profile_Second_Wavelength) ? Cell_State::Enabled : Cell_State::Disabled);
    if (d.nor >= 2) {
        gui::WDialogSelect(Profile_Page_Orientation);
        const int n = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Profile_Axes_Count), 0, 5));
        if (n != d.axes_shown) axes_rows(n);
    }
}

// The value cells the opening did not fill show no number (they cannot be
// read, as the kit's empty cells), so that Refine All passes them by and
// OK tells a cell left empty.
void clear_unfilled(const Open_Dialog& d, bool lambda2_filled) {
    for (int g : All_Grids) {
        gui::WDialogSelect(page_of(g));
        const std::vector<gui::Grid_Column> columns = gui::Grid_Columns(g);
        const int rows = gui::Grid_Row_Count(g);
        for (int col = 1; col <= static_cast<int>(columns.size()); ++col) {
            if (columns[static_cast<std::size_t>(col - 1)].kind != Cell_Kind::Real) continue;
            for (int row = 1; row <= rows; ++row) {
                auto filled = [&](const Binding& b) { return b.grid == g && b.column == col && b.row == row; };
                const bool bound = std::any_of(d.bindings.begin(), d.bindings.end(), filled) ||
                                   (lambda2_filled && std::any_of(d.lambda2.begin(), d.lambda2.end(), filled));
                if (!bound) gui::WGridClearCell(g, col, row);
            }
        }
    }
}

}  // namespace

void Register_Profile_Dialog() { register_tables(); }

std::string Profile_Dialog_Title(int a, int n) {
    char t[64];
    std::snprintf(t, sizeof t, "Profile Parameters: Phase %2d   Pattern %2d", a, n);
    return t;
}

bool Open_Profile_Parameters(int a, int n) {
    Editor& ed = editor();
    if (!ed.job) return false;
    engine::Engine_State& s = job();
    if ( a < 1 || a > std::min(s.r.run.Nph, engine::NPHT) || n < 1 ||
        n > std::min(s.kept.header.NPATT, engine::NPATT))
        return false;
    Register_Profile_Dialog();
    Open_Dialog& d = open_dialog();
    d = Open_Dialog{};
    d.phase = a;
    d.pattern = n;
    const std::size_t pi = static_cast<std::size_t>(n - 1), fi = static_cast<std::size_t>(a - 1);
    auto& pat = s.r.pattern[pi];
    auto& q = s.r.phase_pattern[pi][fi];
    auto& qp = s.r.profile_pattern[pi][fi];
    d.uni = pat.Uni;
    // A phase's profile function 0 stands for its pattern's, as the
    // control-file reader takes it (a phase added to the job has 0).
    d.npr = q.Npr != 0 ? q.Npr : pat.Npr;
    d.nor = pat.Nor;
    d.ratio_signed = std::fabs(pat.Lambda_Weight[1]) > 0.0f || pat.Ratio_Negative == 1;
    engine::Phase_Params_Block& block = s.r.phase_params[pi].ref();
    float* v = block.Par_Value[fi].data();
    float* c = block.Par_Code[fi].data();

    gui::WDialogLoad(Profile_Dialog);
    gui::WDialogTitle(Profile_Dialog_Title(a, n));
    // Wide enough for the 18 columns of the width grid beside its row labels.
    gui::WDialogSize(Profile_Dialog_Width, Profile_Dialog_Height);
    for (int g : {Profile_Grid_Factors, Profile_Grid_Cell, Profile_Grid_Fwhm, Profile_Grid_Shape,
                  Profile_Grid_Lambda2, Profile_Grid_Shape2, Profile_Grid_Asymmetry, Profile_Grid_Thermal,
                  Profile_Grid_Pref}) {
        gui::WDialogSelect(page_of(g));
        gui::WGridRows(g, 1);
        gui::WGridLabelRow(g, 1, g == Profile_Grid_Thermal ? "Coefficents" : "Coefficients");
    }
    gui::WDialogSelect(Profile_Page_Orientation);
    gui::WGridRows(Profile_Grid_Axes, 5);

    d.bindings.push_back({Profile_Dialog, Profile_Grid_Factors, 1, 1, &v[Slot_Scale - 1], &c[Slot_Scale - 1],
                          Format_Factors, 1, {}});
    d.bindings.push_back({Profile_Dialog, Profile_Grid_Factors, 3, 1, &v[Slot_Bov - 1], &c[Slot_Bov - 1],
                          Format_Factors, 1, {}});
    // The cell's values are the phase's in the pattern; their codes are slots 6 to 11.
    for (int k = 0; k < 6; ++k)
        d.bindings.push_back({Profile_Dialog, Profile_Grid_Cell, 1 + 2 * k, 1,
                              &q.Cell_Parameters[static_cast<std::size_t>(k)], &c[Slot_Cell - 1 + k],
                              k < 3 ? Format_Lengths : Format_Angles, 2, {}});
    fwhm_page(d, v, c);
    asymmetry_page(d, v, c);
    orientation_page(d, v, c, q, qp);

    // One count of the job's codes for the whole fill.
    const Code_Sharer_Counts sharers(s);
    fill(d.bindings, sharers);
    gui::WDialogSelect(Profile_Page_Fwhm);
    if (pat.Ratio_Negative == 1) {
        gui::WDialogPutCheckBox(Profile_Second_Wavelength, true);
        fill(d.lambda2, sharers);
    }
    if (d.uni != 1)
        grid_state(Profile_Grid_Lambda2, pat.Ratio_Negative == 1 ? Cell_State::Enabled : Cell_State::Disabled);
    // The control file tells the second wavelength's widths by the sign of
    // Ratio: a pattern whose Ratio is 0 cannot carry them (the box would
    // write lines its reader does not expect), so its box stays off.
    if (d.uni != 1 && !d.ratio_signed) {
        gui::WDialogSelect(Profile_Page_Fwhm);
        gui::WDialogFieldState(Profile_Second_Wavelength, gui::Field_State::Disabled);
    }
    clear_unfilled(d, pat.Ratio_Negative == 1);

    gui::WDialogSelect(Profile_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Profile_Parameters() {
    const Open_Dialog& d = open_dialog();
    const std::vector<int> grids(std::begin(All_Grids), std::end(All_Grids));
    for (;;) {
        gui::WDialogSelect(Profile_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Profile_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Profile_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // What the blocks stored, also before a block that could not
                // be read, is an edit of the job: not saved since.
                const Touched_Records before = touched_records();
                const bool done = read_back();
                Note_Job_Change(!(touched_records() == before));
                if (done) break;
            } else if (m.value1 == Profile_Refine_All) {
                set_all(Status_Refined);
            } else if (m.value1 == Profile_Fix_All) {
                set_all(Status_Fixed);
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory +
                               (d.uni == 0 ? "dialog_refphapatprofile.htm" : "dialog_refphapatprofiletof.htm"));
            }
        } else if (m.kind == gui::Message_Kind::Field_Changed &&
                   std::find(grids.begin(), grids.end(), m.value1) != grids.end()) {
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            grid_click(m.value1, {mv.column_left, mv.row_left}, {mv.column_entered, mv.row_entered});
        }
        follow_fields();
    }
    gui::WDialogSelect(Profile_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Profile_Parameters(int a, int n) {
    if (!Open_Profile_Parameters(a, n)) return;
    Run_Profile_Parameters();
}

}  // namespace kestrel::ctlcraft
