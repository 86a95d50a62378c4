// SPDX-License-Identifier: GPL-3.0-or-later
// The background dialogs. The kinds are the engine's: 0 a polynomial of 6
// coefficients, -1 Debye-like terms and a polynomial, -3 12 coefficients,
// -4 the Revavuz-cosine series, -5 Chebychev polynomials (24 coefficients),
// -2 Revavuz filtering, 1 a background file with 4 coefficients, n >= 2
// linear interpolation between n points, n <= -6 cubic splines between
// |n| points (so splines need 6 points). Point k and coefficient k are the
// pattern's global parameter 13 + k.
#include "dialogs/background_dialogs.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/dialog_entries.hpp"
#include "dialogs/pattern_dialog_support.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Field_State;
using namespace pattern_dialogs;

// The dialog selected again once the points or coefficients dialog has been unloaded, so that the
// caller's later field calls reach it.
constexpr int Refinement_Dialog = 104;
// A fourth grid beside the polynomial grid and the two Debye ones: at six coefficients per grid,
// three hold 18, and the 24 of kind -5 need one more.
constexpr int Parameters_Grid_Chebychev = 1204;  // coefficients 19 to 24 of Nba -5
// The fewest points each interpolation accepts when the user switches to it; follow_points turns
// the radio button back below these.
constexpr int Min_Linear_Points = 2, Min_Spline_Points = 6;
constexpr const char* Points_Format = "(F12.3)";
constexpr const char* Coefficient_Format = "(G12.5)";

// A non-zero beside names the field the button is placed with, as Browse is with the file name.
Dialog_Field button(int id, const char* text, int beside = 0) {
    Dialog_Field f{id, Field_Kind::Push_Button, text};
    f.beside = beside;
    return f;
}
Dialog_Field radio(int id, const char* text, int group) {
    Dialog_Field f{id, Field_Kind::Radio_Button, text};
    f.group = group;
    return f;
}
void set_state(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

// The kinds of the type dialog in group order.
struct Kind_Row {
    int button;
    const char* text;
};
// WDialogGetRadioButton gives a position counted from 1 and the code looks up Kinds[b - 1], so
// position 3 is Bkg_Debye. A new row must keep Bkg_Poly6 first, since the group is queried through
// that id, and the bound of 8 in follow_type and store_type must follow the number of rows.
constexpr Kind_Row Kinds[] = {
    {Bkg_Poly6, " 6-Coefficients polynomial function"},
    {Bkg_Poly12, "12-Coefficients polynomial function"},
    {Bkg_Debye, "Debye-like (12-coeff.)+ polynomial functions (6-coeff)"},
    {Bkg_Cosine, "12-Coefficients Revavuz-cosine series"},
    {Bkg_Filter, "Revavuz Filtering"},
    {Bkg_File, "Background File transformed by 4-coefficients expression"},
    {Bkg_Linear, "Linear Interpolation between a set background points with refinable heights"},
    {Bkg_Splines, "Interpolation by cubic splines"},
};

// A one-row block of six coefficients in twelve columns: each value sits in an odd column and its
// refinement box in the even column after it. bind_grid, the clearing loop and store_coefficients
// all count on this layout.
Dialog_Field coefficient_grid(int id) {
    Dialog_Field f{id, Field_Kind::Grid, ""};
    for (int k = 0; k < 6; ++k) {
        f.columns.push_back({"", Cell_Kind::Real, 70, false, Coefficient_Format});
        f.columns.push_back({"", Cell_Kind::Check_Box, 14});
    }
    // Run_Background_Refinement toggles refinement on the Field_Changed messages of these grids.
    f.report_changes = true;
    return f;
}

void register_tables() {
    std::vector<Dialog_Field> t;
    t.push_back({1170, Field_Kind::Group_Box, "Kind of background"});
    // Registering the buttons in the order of Kinds is what makes a group position usable as an
    // index into that table.
    for (const Kind_Row& k : Kinds) t.push_back(radio(k.button, k.text, 1));
    t.push_back({Bkg_Origin, Field_Kind::Real, "Origin of the polynomial:"});
    t.push_back({Bkg_Window, Field_Kind::Real, "Number of points taken for Revavuz Filter:"});
    t.push_back({Bkg_File_Name, Field_Kind::String, "Background file:"});
    t.push_back(button(Bkg_Browse, "Browse...", Bkg_File_Name));
    // The ids 1, 2 and 9 are what the Run loops compare m.value1 with, here and in the other two
    // dialogs.
    for (auto [id, text] : {std::pair{1, "OK"}, {2, "Cancel"}, {9, "Help"}}) t.push_back(button(id, text));
    gui::Register_Dialog({Background_Type_Dialog, "Background Information", t});

    Dialog_Field count{Points_Count, Field_Kind::Integer, "Number of Points:"};
    count.minimum = 2;
    // This is only the range of the field. The number a pattern can hold may be smaller, and
    // follow_points checks it separately.
    count.maximum = 1000;
    Dialog_Field grid{Points_Grid, Field_Kind::Grid, ""};
    grid.columns = {{"Position", Cell_Kind::Real, 80, false, Points_Format},
                    {"Height", Cell_Kind::Real, 80, false, Points_Format},
                    {"Refine", Cell_Kind::Check_Box, 40}};
    grid.report_changes = true;
    // Points_Linear comes before Points_Splines in the group, so follow_points reads position 2 as
    // splines.
    gui::Register_Dialog({Background_Points_Dialog, "Background Points",
                          {count, radio(Points_Linear, "Linear Interpolation", 1),
                           radio(Points_Splines, "Cubic Splines Interpolation", 1), grid,
                           button(Points_Refine_All, "Refine All"), button(Points_Fix_All, "Fix All"),
                           button(Points_Import, "Import from Background File"), button(1, "OK"),
                           button(2, "Cancel"), button(9, "Help")}});

    gui::Register_Dialog({Background_Parameters_Dialog, "Background Definition Parameters",
                          {{Parameters_Box_Polynomial, Field_Kind::Group_Box, "Background Polynomial"},
                           coefficient_grid(Parameters_Grid_Polynomial),
                           {Parameters_Box_Debye, Field_Kind::Group_Box, "Debye Polynomial"},
                           coefficient_grid(Parameters_Grid_Debye1), coefficient_grid(Parameters_Grid_Debye2),
                           coefficient_grid(Parameters_Grid_Chebychev), button(Parameters_Refine_All, "Refine All"),
                           button(Parameters_Fix_All, "Fix All"), button(1, "OK"), button(2, "Cancel"),
                           button(9, "Help")}});
}

bool registered = false;
// Each Open function calls this before loading its dialog, so the tables are registered at first
// use if Register_Background_Dialogs has not run yet.
void ensure_registered() {
    if (!registered) register_tables();
    registered = true;
}

// Cuts blanks, tabs and carriage returns from the end but only blanks and tabs from the front. A
// string of nothing else comes back empty.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    std::size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

// k counts from 1 and the array from 0: point or coefficient 1 is at index 13, the 14th global
// parameter. The result is a reference into the job, so assigning to it changes the pattern at
// once. Nothing checks k here; callers keep it within Background_Point_Limit or the 24
// coefficients.
float& value(int p, int k) { return globals(p).Glb_Value[static_cast<std::size_t>(12 + k)]; }
// The refinement code that goes with value(p, k), at the same index and also a reference into the
// job.
float& code(int p, int k) { return globals(p).Glb_Code[static_cast<std::size_t>(12 + k)]; }

// ---- The kind ------------------------------------------------------------------------

int type_pattern = 0;
int type_opened = 0;  // the button shown at opening (0: the kind has none)

// Enables only the fields that belong to the chosen kind. It runs at opening and after each
// message that leaves the type dialog open, so the fields keep up with the radio buttons without a
// handler of their own.
void follow_type() {
    gui::WDialogSelect(Background_Type_Dialog);
    const int b = gui::WDialogGetRadioButton(Bkg_Poly6);
    // With no usable position the id is 0, which matches no kind, and the file and window fields
    // are all disabled.
    const int id = b >= 1 && b <= 8 ? Kinds[b - 1].button : 0;
    set_state(Bkg_File_Name, id == Bkg_File);
    set_state(Bkg_Browse, id == Bkg_File);
    set_state(Bkg_Window, id == Bkg_Filter);
}

// The way back from store_type: turns the engine's number into a button. Point counts are folded
// together, so 2 and 25 both give Bkg_Linear, and -6 and -40 both give Bkg_Splines.
int button_of(int nba) {
    if (nba == 0) return Bkg_Poly6;
    if (nba == 1) return Bkg_File;
    if (nba >= 2) return Bkg_Linear;
    if (nba == -1) return Bkg_Debye;
    if (nba == -2) return Bkg_Filter;
    if (nba == -3) return Bkg_Poly12;
    if (nba == -4) return Bkg_Cosine;
    if (nba <= -6) return Bkg_Splines;
    return 0;  // -5: the Chebychev kind has no button here
}

// Writes the type dialog into the pattern on OK. The origin is stored for whatever kind is chosen,
// the filter window only when filtering is chosen.
void store_type() {
    engine::Pattern_Control& pc = pattern(type_pattern);
    // A copy to compare with at the end, so that an OK that changes nothing does not mark the job
    // as edited.
    const engine::Pattern_Control before = pc;
    gui::WDialogSelect(Background_Type_Dialog);
    pc.Bkpos = static_cast<float>(gui::WDialogGetReal(Bkg_Origin));
    const int b = gui::WDialogGetRadioButton(Bkg_Poly6);
    // When the pattern opened with a kind that has no button, position 1 is taken as a group
    // nobody touched and Nba stays as it is. This is how a Chebychev background (-5) survives a
    // change of the origin alone.
    if (b >= 1 && b <= 8 && !(type_opened == 0 && b == 1)) {
        switch (Kinds[b - 1].button) {
            case Bkg_Poly6: pc.Nba = 0; break;
            case Bkg_Poly12: pc.Nba = -3; break;
            case Bkg_Debye: pc.Nba = -1; break;
            case Bkg_Cosine: pc.Nba = -4; break;
            case Bkg_Filter:
                pc.Nba = -2;
                pc.Revavuz_Window = static_cast<float>(gui::WDialogGetReal(Bkg_Window));
                break;
            case Bkg_File: pc.Nba = 1; break;
            case Bkg_Linear:
                // A pattern that already has linear points keeps its count: 25 stays 25, while a
                // polynomial (0) or splines (-12) become 10 points.
                if (pc.Nba < 2) pc.Nba = 10;
                break;
            case Bkg_Splines:
                // The same rule with the sign reversed: -12 stays -12, and anything above -6,
                // linear counts included, becomes -10.
                if (pc.Nba > -6) pc.Nba = -10;
                break;
            default: break;
        }
    }
    if (!(pc == before)) editor().Job_Edited = true;
}

void browse_background() {
    Editor& ed = editor();
    std::string start = trim(ed.settings.last_directory);
    // The separator is added only to a known directory; otherwise the start path would be a lone
    // separator instead of empty.
    if (!start.empty()) start += ed.settings.separator;
    std::string name =
        gui::WSelectFile("Name of Background Data File|*.bac|", gui::Select_Open, "Kestrel Input Files", start);
    // An empty name means no file was chosen, and neither the field nor the remembered directory
    // changes.
    if (name.empty()) return;
    const std::size_t sep = name.find_last_of(ed.settings.separator);
    // The directory is remembered as soon as a file is picked, so it stays even if the type dialog
    // is then cancelled.
    if (sep != std::string::npos) ed.settings.last_directory = name.substr(0, sep);
    // The dot is looked for after the last separator only. In "/data.d/bkg" the search starts at
    // "bkg", finds none and gives "/data.d/bkg.bac"; searching the whole path would stop at the
    // directory's dot.
    if (name.find('.', sep == std::string::npos ? 0 : sep + 1) == std::string::npos) name += ".bac";
    gui::WDialogSelect(Background_Type_Dialog);
    gui::WDialogPutString(Bkg_File_Name, name);
}

// ---- The points ------------------------------------------------------------------------

struct Points_State {
    int pattern = 0;
    int rows = 0;          // the rows the grid has
    bool splines = false;  // the kind the grid shows
    // The code each row's height carries into a redraw (the job's, an
    // imported one, or 0 for a new row).
    std::vector<float> codes;
};
Points_State& points() {
    static Points_State s;
    return s;
}

// Sets the Refine boxes from from_row to the last row to suit the kind: read only for splines,
// enabled for linear points. It reads d.rows and d.splines, so both must be up to date before the
// call.
void spline_column(int from_row) {
    const Points_State& d = points();
    for (int r = from_row; r <= d.rows; ++r)
        gui::WGridStateCell(Points_Grid, 3, r, d.splines ? Cell_State::Read_Only : Cell_State::Enabled);
}

// Gives the grid n rows. Rows that remain keep their contents and codes; added rows start with
// empty cells and code 0. Going from 10 to 12 clears rows 11 and 12 only, and going from 12 to 10
// clears none because the loop does not run.
void resize_points(int n) {
    Points_State& d = points();
    gui::WDialogSelect(Background_Points_Dialog);
    const int old = d.rows;
    gui::WGridRows(Points_Grid, n);
    d.rows = n;
    d.codes.resize(static_cast<std::size_t>(n), 0.0f);
    for (int r = old + 1; r <= n; ++r) {
        gui::WGridClearCell(Points_Grid, 1, r);
        gui::WGridClearCell(Points_Grid, 2, r);
    }
    // Must come after d.rows = n, since spline_column stops at d.rows and would otherwise pass
    // over the added rows.
    spline_column(old + 1);
    const bool any = n > 0;
    gui::WGridState(Points_Grid, any ? Cell_State::Enabled : Cell_State::Disabled);
    set_state(Points_Refine_All, any);
    set_state(Points_Fix_All, any);
}

// Fills the grid with points: positions, heights and the codes' states.
void fill_points(const std::vector<Background_Point>& pts, bool splines) {
    Points_State& d = points();
    gui::WDialogSelect(Background_Points_Dialog);
    // Set ahead of resize_points, which goes through spline_column and needs the new kind to set
    // the boxes.
    d.splines = splines;
    gui::WDialogPutRadioButton(splines ? Points_Splines : Points_Linear);
    const int n = static_cast<int>(pts.size());
    // Keeps the count field equal to the number of rows, so that the next follow_points sees no
    // change to act on.
    gui::WDialogPutInteger(Points_Count, n);
    // Forgetting the old rows makes resize_points treat each row as new, so cells and box states
    // left from earlier contents are reset.
    d.rows = 0;
    resize_points(n);
    // The sharers are counted once over the job, before the loop, and serve the status of each
    // row.
    const Code_Sharer_Counts sharers(job());
    for (int r = 1; r <= n; ++r) {
        const Background_Point& pt = pts[static_cast<std::size_t>(r - 1)];
        d.codes[static_cast<std::size_t>(r - 1)] = static_cast<float>(pt.code);
        gui::WGridPutCellReal(Points_Grid, 1, r, pt.position, Points_Format);
        // For splines the box only shows whether the code is non-zero; the height is written
        // without a refinement status.
        if (splines) {
            gui::WGridPutCellReal(Points_Grid, 2, r, pt.height, Points_Format);
            gui::WGridPutCellCheckBox(Points_Grid, 3, r, std::fabs(pt.code) > Code_Tolerance);
        } else {
            Grid_Put_Refinable_Value(Points_Grid, 2, r, pt.height, Code_Status(sharers, static_cast<float>(pt.code)),
                                     Points_Format);
        }
    }
}

void refuse_count(int asked) {
    error_message("A pattern of the job holds at most " + std::to_string(Background_Point_Limit()) +
                  " background points: " + std::to_string(asked) + " cannot be stored.");
}

// The count and the kind as the user left them.
void follow_points() {
    Points_State& d = points();
    gui::WDialogSelect(Background_Points_Dialog);
    const int n = static_cast<int>(gui::WDialogGetInteger(Points_Count));
    if (n > Background_Point_Limit()) {
        refuse_count(n);
        // The count goes back to the rows the grid still has, so the refused number is not seen
        // again at the next message.
        gui::WDialogPutInteger(Points_Count, d.rows);
    } else if (n != d.rows) {
        resize_points(n);
    }
    const bool splines = gui::WDialogGetRadioButton(Points_Linear) == 2;
    if (splines == d.splines) return;
    if (splines) {
        // The count was applied just above, so raising it to 6 and choosing splines in one go
        // passes this test.
        if (d.rows < Min_Spline_Points) {
            error_message("You need " + std::to_string(Min_Spline_Points) + " points as minimum");
            // The radio button is put back while d.splines is untouched, so field and state agree
            // again and the message is not repeated.
            gui::WDialogPutRadioButton(Points_Linear);
            return;
        }
        d.splines = true;
        spline_column(1);
        return;
    }
    if (d.rows < Min_Linear_Points) {
        error_message("You need 2 points as minimum");
        gui::WDialogPutRadioButton(Points_Splines);
        return;
    }
    d.splines = false;
    // The boxes are enabled again before the rows are redrawn with their refinement status.
    spline_column(1);
    // Each row redrawn through the scratch code: its box, its value, the
    // scratch code's status.
    const Code_Sharer_Counts sharers(job());
    Code_Grid_State& scratch = code_grid_state();
    for (int r = 1; r <= d.rows; ++r) {
        // Starts from the code the row carries and lets the box adjust it, so a numbered code is
        // not lost just because the kind was switched.
        scratch.Grid_Scratch_Code = d.codes[static_cast<std::size_t>(r - 1)];
        Grid_Get_Refine_Flag(Points_Grid, 3, r, scratch.Grid_Scratch_Code);
        double v = 0.0;
        // A height that does not read, such as one in a newly added row, is left as it is and its
        // row is not redrawn.
        if (!gui::WGridGetCellReal(Points_Grid, 2, r, v)) continue;
        scratch.Grid_Scratch_Value = static_cast<float>(v);
        scratch.Grid_Scratch_Status = Code_Status(sharers, scratch.Grid_Scratch_Code);
        Grid_Put_Refinable_Value(Points_Grid, 2, r, v, scratch.Grid_Scratch_Status, Points_Format);
    }
}

// Refine All and Fix All: redraws each readable height with the given status, using what is in the
// grid and not the job, so typed heights are kept. Nothing is stored; store_points derives the
// codes from the boxes on OK.
void all_points(std::string_view status) {
    gui::WDialogSelect(Background_Points_Dialog);
    for (int r = 1; r <= points().rows; ++r) {
        double v = 0.0;
        if (gui::WGridGetCellReal(Points_Grid, 2, r, v)) Grid_Put_Refinable_Value(Points_Grid, 2, r, v, status, Points_Format);
    }
}

void import_points() {
    Editor& ed = editor();
    std::string start = trim(ed.settings.last_directory);
    start += start.empty() ? "" : std::string(1, ed.settings.separator);
    const std::string name = gui::WSelectFile("Background Input File|*.bgr|", gui::Select_Open,
                                              "Importing Background File", start + "*.bgr");
    if (name.empty()) return;
    // The limit is passed on so that a file with too many points is refused as a whole instead of
    // being cut short in the grid.
    const Background_File f = Read_Background_File(name, Background_Point_Limit());
    if (!f.error.empty()) {
        error_message(f.error);
        return;
    }
    // The points go into the grid only: OK stores them, Cancel drops them.
    fill_points(f.points, f.with_codes);
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                     std::to_string(f.points.size()) + " background point" + (f.points.size() == 1 ? "" : "s") +
                         " read from the file " + name + ".",
                     "Ctlcraft");
}

// OK; false when the dialog stays open.
bool store_points() {
    // Takes in a count or kind changed since the last message, so that the rows read below are the
    // ones the fields ask for.
    follow_points();
    Points_State& d = points();
    gui::WDialogSelect(Background_Points_Dialog);
    const int n = d.rows;
    // The writes below index the pattern's arrays by row, so a count above the limit must not get
    // past this point.
    if (n > Background_Point_Limit()) {
        refuse_count(n);
        return false;
    }
    std::vector<Background_Point> read(static_cast<std::size_t>(n));
    bool ok = true;
    for (int r = 1; r <= n; ++r) {
        Background_Point& pt = read[static_cast<std::size_t>(r - 1)];
        // The cell is read on the left of &&, so reading goes on after a failure; with the
        // operands swapped the first bad cell would stop the rest from being read.
        ok = gui::WGridGetCellReal(Points_Grid, 1, r, pt.position) && ok;
        ok = gui::WGridGetCellReal(Points_Grid, 2, r, pt.height) && ok;
    }
    if (!ok) {
        error_message("Some fields are undefined");
        return false;
    }
    const int p = d.pattern;
    engine::Pattern_Control& pc = pattern(p);
    // Both halves of the pattern are copied because positions and Nba live in one and heights and
    // codes in the other; the job is marked as edited if either differs.
    const engine::Pattern_Control pc_before = pc;
    const engine::Pattern_Params g_before = globals(p);
    for (int r = 1; r <= n; ++r) {
        const Background_Point& pt = read[static_cast<std::size_t>(r - 1)];
        pc.Bkg_Position[static_cast<std::size_t>(r - 1)] = static_cast<float>(pt.position);
        value(p, r) = static_cast<float>(pt.height);
        // With splines the boxes are read only and the codes in the job are not written.
        if (!d.splines) {
            // A ticked box keeps a numbered code (its constraint) and turns 0 into 1.
            float c = d.codes[static_cast<std::size_t>(r - 1)];
            Grid_Get_Refine_Flag(Points_Grid, 3, r, c);
            code(p, r) = c;
        }
    }
    // The sign carries the kind and the size the count: 8 linear points are stored as 8, 8 spline
    // points as -8.
    pc.Nba = d.splines ? -n : n;
    if (!(pc == pc_before) || !(globals(p) == g_before)) editor().Job_Edited = true;
    return true;
}

// ---- The coefficients -----------------------------------------------------------------------

struct Coefficient_Cell {
    int grid = 0, column = 0;
    int k = 0;  // the coefficient
};
// The cells bound for the kind that is open. Drawing, rewriting and storing all walk this list, so
// none of them needs to know the kind again.
struct Parameters_State {
    int pattern = 0;
    std::vector<Coefficient_Cell> cells;
};
Parameters_State& parameters() {
    static Parameters_State s;
    return s;
}

// Binds count coefficients, starting at first, to the value columns 1, 3, 5 and so on.
// bind_grid(Parameters_Grid_Debye1, 13, 6) puts coefficient 15 (j = 2) in column 5, which value()
// finds at index 27.
void bind_grid(int grid, int first, int count) {
    for (int j = 0; j < count; ++j) parameters().cells.push_back({grid, 1 + 2 * j, first + j});
}

// Refine All and Fix All for the coefficients. Only the grids are redrawn; the job's codes change
// on OK, when store_coefficients reads the boxes.
void rewrite_coefficients(std::string_view status) {
    const Parameters_State& d = parameters();
    gui::WDialogSelect(Background_Parameters_Dialog);
    for (const Coefficient_Cell& c : d.cells)
        Grid_Put_Refinable_Value(c.grid, c.column, 1, value(d.pattern, c.k), status, Coefficient_Format);
}

bool store_coefficients() {
    const Parameters_State& d = parameters();
    gui::WDialogSelect(Background_Parameters_Dialog);
    const engine::Pattern_Params before = globals(d.pattern);
    // Every cell is read before any is stored: a cell that does not read
    // leaves the job as it was (Cancel then keeps nothing typed).
    std::vector<std::pair<float, float>> read;
    for (const Coefficient_Cell& c : d.cells) {
        double v = 0.0;
        if (!gui::WGridGetCellReal(c.grid, c.column, 1, v)) {
            error_message("Some fields are undefined");
            return false;
        }
        // Begins with the code in the job, so a ticked box can keep a numbered code.
        float flag = code(d.pattern, c.k);
        Grid_Get_Refine_Flag(c.grid, c.column + 1, 1, flag);
        read.emplace_back(static_cast<float>(v), flag);
    }
    // read was filled in the order of d.cells, so entry i of one belongs to entry i of the other.
    for (std::size_t i = 0; i < d.cells.size(); ++i) {
        value(d.pattern, d.cells[i].k) = read[i].first;
        code(d.pattern, d.cells[i].k) = read[i].second;
    }
    if (!(globals(d.pattern) == before)) editor().Job_Edited = true;
    return true;
}

}  // namespace

// The tightest of three array limits. The last comes from the index used by value() and code():
// point NGL - 13 falls on index 12 + NGL - 13 = NGL - 1, and one point more would reach NGL.
int Background_Point_Limit() { return std::min({engine::IBACP, engine::N_BACKGROUND_POSITIONS, engine::NGL - 13}); }

void Register_Background_Dialogs() {
    // Clearing the flag forces the tables to be registered again even if a dialog has already done
    // so.
    registered = false;
    ensure_registered();
}

// Reads one point per line and skips blank lines and lines whose first character after blanks is
// '!'. The first faulty line ends the reading: error is set and points is emptied, so a caller
// never gets part of a file. An empty error means at least one point was read.
Background_File Read_Background_File(const std::string& name, int limit) {
    Background_File out;
    std::ifstream in(name);
    if (!in) {
        out.error = "The background file " + name + " cannot be opened.";
        return out;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in a message is the one a text editor shows.
        ++number;
        // Only the first 150 characters of a line are looked at; a remark beyond them does not
        // make the line invalid.
        if (line.size() > 150) line.resize(150);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '!') continue;
        std::istringstream words(line);
        std::vector<double> v;
        std::string w;
        bool numbers = true;
        while (words >> w) {
            try {
                std::size_t used = 0;
                const double x = std::stod(w, &used);
                // std::stod stops at the first character it cannot use, so "12.5abc" gives 12.5
                // with used = 4; comparing with the word's length refuses it. It also accepts
                // "nan" and "inf", which isfinite refuses.
                if (used != w.size() || !std::isfinite(x)) numbers = false;
                v.push_back(x);
            } catch (const std::exception&) {
                numbers = false;
            }
        }
        if (!numbers || v.size() < 2 || v.size() > 3) {
            out.error = "The background file " + name + ", line " + std::to_string(number) +
                        ": a point is two or three numbers (position, height and its code):\n" + trim(line);
            out.points.clear();
            return out;
        }
        // Tested before the point is added: with a limit of 100 the 100th point is taken and the
        // 101st is refused.
        if (static_cast<int>(out.points.size()) >= limit) {
            out.error = "The background file " + name + ", line " + std::to_string(number) +
                        ": a pattern of the job holds at most " + std::to_string(limit) + " background points.";
            out.points.clear();
            return out;
        }
        out.points.push_back({v[0], v[1], v.size() == 3 ? v[2] : 0.0});
        // One line with a code is enough to set this; lines without one have code 0.
        out.with_codes = out.with_codes || v.size() == 3;
    }
    if (out.points.empty())
        out.error = "The background file " + name + " holds no background point (lines of a position and a height).";
    return out;
}

// ---- Type dialog -------------------------------------------------------------------------

bool Open_Background_Type(int p) {
    if (!valid_pattern(p)) return false;
    ensure_registered();
    type_pattern = p;
    const engine::Pattern_Control& pc = pattern(p);
    gui::WDialogLoad(Background_Type_Dialog);
    gui::WDialogTitle(pattern_title("Background Information: ", p));
    gui::WDialogSize(620, 480);
    gui::WDialogPutReal(Bkg_Origin, pc.Bkpos, "(F10.3)");
    gui::WDialogRangeReal(Bkg_Window, 0.0, 100000.0);
    gui::WDialogPutReal(Bkg_Window, pc.Revavuz_Window, "(F10.2)");
    type_opened = button_of(pc.Nba);
    // A kind without a button selects none; type_opened = 0 then tells store_type how to read the
    // group.
    if (type_opened != 0) gui::WDialogPutRadioButton(type_opened);
    follow_type();
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Handles messages until OK, Cancel or a request to close. Only OK stores anything. The dialog is
// selected again in each round because handling a message may have selected another one.
void Run_Background_Type() {
    for (;;) {
        gui::WDialogSelect(Background_Type_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Background_Type_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Background_Type_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                store_type();
                break;
            }
            if (m.value1 == Bkg_Browse) browse_background();
            if (m.value1 == 9) help_page("dialog_patbackground.htm");
        }
        follow_type();
    }
    // The dialog must be the selected one for WDialogUnload; afterwards the patterns dialog is
    // selected for the caller.
    gui::WDialogSelect(Background_Type_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Patterns_Dialog);
}

void Dialog_Background_Type(int p) {
    if (Open_Background_Type(p)) Run_Background_Type();
}

// ---- Points dialog -------------------------------------------------------------------------

bool Open_Background_Points(int p) {
    if (!valid_pattern(p)) return false;
    const engine::Pattern_Control& pc = pattern(p);
    if (pc.Nba < 2 && pc.Nba > -6) return false;  // not a kind with points
    ensure_registered();
    Points_State& d = points();
    // The state outlives the dialog, so rows and codes from an earlier pattern are dropped here.
    d = Points_State{};
    d.pattern = p;
    gui::WDialogLoad(Background_Points_Dialog);
    gui::WDialogTitle(pattern_title(pc.Nba >= 1 ? "Linear interpolation between a set of Background Points: "
                                                : "Interpolation by Cubic splines between a set of Background Points: ",
                                    p));
    gui::WDialogSize(560, 640);
    gui::WDialogColour(Points_Count, Count_Colour);
    // The size of Nba is the count, so -10 gives 10 rows; the limit keeps the reads below within
    // the pattern's arrays.
    const int n = std::min(std::abs(pc.Nba), Background_Point_Limit());
    std::vector<Background_Point> pts;
    for (int r = 1; r <= n; ++r) pts.push_back({pc.Bkg_Position[static_cast<std::size_t>(r - 1)], value(p, r), code(p, r)});
    // Kinds from -5 to 1 were turned away above, so a negative number can only mean splines here.
    fill_points(pts, pc.Nba < 0);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Background_Points() {
    for (;;) {
        gui::WDialogSelect(Background_Points_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Background_Points_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Background_Points_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // A refused OK goes on with the loop, leaving the grid as typed for the user to
                // correct.
                if (store_points()) break;
                continue;
            }
            // The count and the kind are applied before the button acts, so Refine All and Fix All
            // also work on rows just added.
            follow_points();
            if (m.value1 == Points_Refine_All) all_points(Status_Refined);
            if (m.value1 == Points_Fix_All) all_points(Status_Fixed);
            if (m.value1 == Points_Import) import_points();
            if (m.value1 == 9) help_page("dialog_refpatbackground.htm");
            continue;
        }
        if (m.kind == gui::Message_Kind::Field_Changed && m.value1 == Points_Grid) {
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            // Spline points have no refinement to toggle, and their boxes are read only.
            if (!points().splines)
                Grid_Toggle_Refinement(Points_Grid, 3, Points_Format, {mv.column_left, mv.row_left},
                                       {mv.column_entered, mv.row_entered});
        }
        follow_points();
    }
    gui::WDialogSelect(Background_Points_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

// The entry for refining a background of whatever kind: kinds with points get the points dialog,
// the others the coefficients dialog.
void Dialog_Background_Points(int p) {
    if (!valid_pattern(p)) return;
    const int nba = pattern(p).Nba;
    // The engine's kinds without points (-5 among them) have coefficients.
    if (nba < 2 && nba > -6) {
        // Revavuz filtering has neither points nor coefficients to edit, so nothing opens for it.
        if (nba != -2) Dialog_Background_Refinement(p);
        return;
    }
    if (Open_Background_Points(p)) Run_Background_Points();
}

// ---- Coefficients dialog ---------------------------------------------------------------------

bool Open_Background_Refinement(int p) {
    if (!valid_pattern(p)) return false;
    const int nba = pattern(p).Nba;
    if (nba >= 2 || nba <= -6 || nba == -2) return false;
    ensure_registered();
    Parameters_State& d = parameters();
    d = Parameters_State{};
    d.pattern = p;
    gui::WDialogLoad(Background_Parameters_Dialog);
    gui::WDialogSize(980, 420);
    const int grids[] = {Parameters_Grid_Polynomial, Parameters_Grid_Debye1, Parameters_Grid_Debye2,
                         Parameters_Grid_Chebychev};
    for (int g : grids) {
        gui::WGridRows(g, 1);
        gui::WGridLabelRow(g, 1, "Coefficients");
    }
    std::string title;
    switch (nba) {
        case 0:
            title = "6 Coefficients Polynomial Background: ";
            bind_grid(Parameters_Grid_Polynomial, 1, 6);
            gui::WDialogPutString(Parameters_Box_Debye, "");
            break;
        case 1:
            title = "Background read from file and transformed by 4 coefficients expression: ";
            bind_grid(Parameters_Grid_Polynomial, 1, 4);
            // Four coefficients fill columns 1 to 8, so the last two value and box pairs, columns
            // 9 to 12, are closed to input.
            for (int c = 9; c <= 12; ++c) gui::WGridStateCell(Parameters_Grid_Polynomial, c, 1, Cell_State::Read_Only);
            gui::WDialogPutString(Parameters_Box_Polynomial, "");
            break;
        case -1:
            title = "Debye-like (12 Coeff.) + Polynomial Function: ";
            bind_grid(Parameters_Grid_Polynomial, 1, 6);
            bind_grid(Parameters_Grid_Debye1, 13, 6);
            bind_grid(Parameters_Grid_Debye2, 19, 6);
            break;
        case -3:
        case -4:
            title = nba == -3 ? "12 Coefficients Polynomial Background: "
                              : "12 Coefficients Revavuz-Cosine series background: ";
            // Twelve coefficients go into the two Debye grids as 1 to 6 and 7 to 12; the box
            // around them is renamed and the polynomial grid stays unused.
            bind_grid(Parameters_Grid_Debye1, 1, 6);
            bind_grid(Parameters_Grid_Debye2, 7, 6);
            gui::WDialogPutString(Parameters_Box_Debye, "Background Polynomial");
            gui::WDialogPutString(Parameters_Box_Polynomial, "");
            break;
        case -5:
            title = "24 Coefficients Chebychev Polynomial Background: ";
            bind_grid(Parameters_Grid_Polynomial, 1, 6);
            bind_grid(Parameters_Grid_Debye1, 7, 6);
            bind_grid(Parameters_Grid_Debye2, 13, 6);
            // Coefficients run on through the four grids, six in each: 1, 7, 13 and 19 are the
            // first ones.
            bind_grid(Parameters_Grid_Chebychev, 19, 6);
            gui::WDialogPutString(Parameters_Box_Debye, "");
            break;
        default: break;
    }
    gui::WDialogTitle(pattern_title(title, p));
    for (int g : grids) {
        // A grid with no bound cell is not needed by this kind and is disabled.
        const bool used = std::any_of(d.cells.begin(), d.cells.end(), [&](const Coefficient_Cell& c) { return c.grid == g; });
        if (!used) gui::WGridState(g, Cell_State::Disabled);
        // The value columns are emptied in all grids before the bound ones are drawn; done
        // afterwards, this would wipe the values just written.
        for (int col = 1; col <= 11; col += 2) gui::WGridClearCell(g, col, 1);
    }
    const Code_Sharer_Counts sharers(job());
    for (const Coefficient_Cell& c : d.cells)
        Grid_Put_Refinable_Value(c.grid, c.column, 1, value(p, c.k), Code_Status(sharers, code(p, c.k)),
                                 Coefficient_Format);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

void Run_Background_Refinement() {
    for (;;) {
        gui::WDialogSelect(Background_Parameters_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Background_Parameters_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Background_Parameters_Dialog) {
            if (m.value1 == 2) break;
            // When a cell does not read, store_coefficients returns false and the loop goes on
            // with the dialog open.
            if (m.value1 == 1 && store_coefficients()) break;
            if (m.value1 == Parameters_Refine_All) rewrite_coefficients(Status_Refined);
            if (m.value1 == Parameters_Fix_All) rewrite_coefficients(Status_Fixed);
            if (m.value1 == 9) help_page("dialog_refpatbackground.htm");
        } else if (m.kind == gui::Message_Kind::Field_Changed && m.window == Background_Parameters_Dialog) {
            const gui::Grid_Cell_Move mv = gui::WInfoGridCell();
            // m.value1 is the grid that sent the message, so this one call serves all four grids.
            Grid_Toggle_Refinement(m.value1, 2, Coefficient_Format, {mv.column_left, mv.row_left},
                                   {mv.column_entered, mv.row_entered});
        }
    }
    gui::WDialogSelect(Background_Parameters_Dialog);
    gui::WDialogUnload();
    gui::WDialogSelect(Refinement_Dialog);
}

void Dialog_Background_Refinement(int p) {
    if (Open_Background_Refinement(p)) Run_Background_Refinement();
}

}  // namespace kestrel::ctlcraft
