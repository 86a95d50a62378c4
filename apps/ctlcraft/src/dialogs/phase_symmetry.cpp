// SPDX-License-Identifier: GPL-3.0-or-later
// The phase symmetry dialog. The group of a symbol, its Laue class, its
// centrosymmetry and its operators come from lib/symmetry; user-given
// operators and matrices are the job's operator lines, shown in the grids
// and rebuilt from them on OK. Counts are checked against the job's tables
// when they change and again on OK.
#include "dialogs/phase_symmetry.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/point_groups.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

// Shows one phase's symmetry settings in a tabbed dialog and writes the edited settings back into
// the open job. Dialog_Phase_Symmetry opens the dialog through Open_Phase_Symmetry, which loads
// the pages with Fill_Symmetry_Pages; Run_Phase_Symmetry then handles messages until the user
// leaves or store() accepts the input. In between, follow() compares the fields with the source
// and counts kept in one shared Symmetry_Open and refills or resizes the grids that no longer
// match. Grids must be sized before fill_from_lines writes to them, and follow() must run before
// store() reads them. A page is selected before its fields are touched.
const std::array<const char*, 14> Laue_List = {"-1",  "2/m",  "mmm",  "4/m", "4/mmm", "-3 R", "-3m R",
                                               "-3",  "-3m1", "-31m", "6/m", "6/mmm", "m3",   "m3m"};

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

constexpr gui::Colour Yellow{255, 255, 0};

// Needs an open job, because editor().job is dereferenced unchecked here; Dialog_Phase_Symmetry
// tests it before anything else runs.
engine::Engine_State& job() { return editor().job->state; }

// Strips blanks only, not tabs; a text of nothing but blanks gives an empty string, which the
// callers treat as "not given".
std::string trimmed(std::string_view t) {
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const std::size_t e = t.find_last_not_of(' ');
    return std::string(t.substr(b, e - b + 1));
}

void info_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, "Information");
}

// Has no page argument, so the page that holds the field must be selected before the call.
void state(int field, bool on) { gui::WDialogFieldState(field, on ? Field_State::Enabled : Field_State::Disabled); }

// A real in a field of width 8 with 3 decimals (asterisks when it does not fit).
std::string f8_3(double v) {
    // 12.5 gives "  12.500", which is 8 characters; 12345.678 would need 9 and becomes asterisks.
    // The buffer is wider than the field so that the overflow can be seen in the length.
    char b[64];
    std::snprintf(b, sizeof b, "%8.3f", v);
    std::string s = b;
    return s.size() > 8 ? std::string(8, '*') : s;
}

// The upper bound only limits typing. The job's own limits are tested by over_limit(), which can
// then name the limit in a box.
gui::Dialog_Field count(int id, const char* label) {
    gui::Dialog_Field f{id, Field_Kind::Integer, label};
    f.minimum = 0;
    f.maximum = 100000;
    return f;
}

gui::Dialog_Field grid(int id, std::vector<gui::Grid_Column> columns) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = std::move(columns);
    return f;
}

// Builds the main dialog and the three pages its tab field refers to. The field ids are what the
// rest of the code uses to reach them.
void register_tables() {
    gui::Dialog_Field source{Symmetry_Source, Field_Kind::Drop_List, "Symmetry operators:"};
    // The item order is fixed by the code: items 1, 2 and 3 stand for Isy 0, -1 and -2 in
    // Fill_Symmetry_Pages, so reordering the texts would change what a choice means.
    source.items = {"Generated automatically from the symbol", "User defined",
                    "Basis functions of the irreducible representations of the propagation vector group"};
    gui::Dialog_Field tabs{Symmetry_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Symmetry_Page_Operators, Symmetry_Page_Matrices, Symmetry_Page_Irreps};
    gui::Register_Dialog({Symmetry_Dialog,
                          "Symmetry Information",
                          {source,
                           {Symmetry_Symbol, Field_Kind::String, "Space group symbol:"},
                           {Symmetry_Automatic, Field_Kind::Push_Button, "Symm.Op. Automatic", 0, Symmetry_Symbol},
                           tabs,
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
    gui::Dialog_Field laue{Symmetry_Laue, Field_Kind::Drop_List, "Laue class:"};
    // Filled straight from Laue_List, so item n of the list is entry n counted from 1, and that
    // number is what store() puts in the phase's Laue.
    laue.items.assign(Laue_List.begin(), Laue_List.end());
    // The operator grid carries two operators per row: odd ones in columns 1 to 3, even ones in
    // columns 4 to 6, each as number, text and time-reversal box. The expressions with i % 2
    // elsewhere rely on this layout.
    gui::Register_Dialog(
        {Symmetry_Page_Operators,
         "Symmetry operators",
         {laue,
          {Symmetry_Centric, Field_Kind::Check_Box, "Centrosymmetric Case"},
          count(Symmetry_Count, "Number of Symmetry Operators:"),
          grid(Symmetry_Grid,
               {{"N", Cell_Kind::Integer, 16, true}, {"Operator", Cell_Kind::Text, 110}, {"TR", Cell_Kind::Check_Box, 14},
                {"N", Cell_Kind::Integer, 16, true}, {"Operator", Cell_Kind::Text, 110}, {"TR", Cell_Kind::Check_Box, 14}}),
          {Symmetry_Inversion_Reversal, Field_Kind::Check_Box, "Time Reversal for Inversion operator"}}});
    gui::Register_Dialog(
        {Symmetry_Page_Matrices,
         "Magnetic/Displacement Operators",
         {count(Symmetry_Mag_Count, "Magnetic rotation matrices per operator:"),
          grid(Symmetry_Mag_Grid, {{"Op.", Cell_Kind::Integer, 20, true},
                                   {"Magnetic matrix", Cell_Kind::Text, 150},
                                   {"Phase", Cell_Kind::Real, 40, false, "(F8.3)"}}),
          count(Symmetry_Dep_Count, "Displacement rotation matrices per operator:"),
          grid(Symmetry_Dep_Grid, {{"Op.", Cell_Kind::Integer, 20, true},
                                   {"Displacement matrix", Cell_Kind::Text, 150},
                                   {"Phase", Cell_Kind::Real, 40, false, "(F8.3)"}})}});
    // The Real/Imaginary menu is counted from 1 while the stored flag is 0 or 1, so the code
    // shifts by one in both directions.
    gui::Register_Dialog(
        {Symmetry_Page_Irreps,
         "Irreducible representations",
         {count(Symmetry_Basis_Count, "Number of atomic basis functions:"),
          grid(Symmetry_Basis_Grid, {{"Function", Cell_Kind::Integer, 30, true},
                                     {"Real(0)/Imaginary(1)", Cell_Kind::Option, 80, false, "",
                                      {"Real (0)", "Imaginary (1)"}}}),
          count(Symmetry_Irrep_Count, "Number of irreducible representations:"),
          {Symmetry_Complex, Field_Kind::Check_Box, "Complex basis functions"},
          grid(Symmetry_Irrep_Grid, {{"Op.", Cell_Kind::Integer, 20, true}, {"Basis function", Cell_Kind::Text, 200}})}});
}

// ---- The dialog's state -------------------------------------------------------------

struct Symmetry_Open {
    // c is the phase number counted from 1, so the job's tables are indexed with c - 1; isy is the
    // operator source the pages were last filled for.
    int c = 0, jbt = 0, isy = 0;
    std::string symbol_at_opening;
    int source_shown = 0;  // the source item the pages were filled for
    // The counts the grids were last sized for.
    int nsym = -1, magmat = -1, depmat = -1, nbas = -1, nirreps = -1;
    int time_reversal_ops = 0;  // the operators that carry a time-reversal sign
};
// One instance serves the whole program, so only one phase can have its symmetry dialog open at a
// time.
Symmetry_Open& open_dialog() {
    static Symmetry_Open d;
    return d;
}

// Needs d.c and d.jbt to be set already, which is why Fill_Symmetry_Pages stores them before it
// asks. The sign of jbt does not matter.
bool time_reversal_shown() {
    const Symmetry_Open& d = open_dialog();
    const int a = std::abs(d.jbt);
    return (a == 10 || a == 15) && job().r.phase[static_cast<std::size_t>(d.c - 1)].Time_Reversal_Given == 1;
}

// The operator grid for n operators: rows (n + 1) div 2, numbers in columns 1 and 4.
void operator_rows(int n) {
    gui::WDialogSelect(Symmetry_Page_Operators);
    const int rows = (n + 1) / 2;
    gui::WGridRows(Symmetry_Grid, rows);
    gui::WGridState(Symmetry_Grid, rows > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    for (int i = 1; i <= n; ++i) gui::WGridPutCellInteger(Symmetry_Grid, i % 2 == 1 ? 1 : 4, (i + 1) / 2, i);
    // The second half of the last row holds no operator when n is odd.
    if (n % 2 == 1) {
        // The columns of the missing even operator are locked and its number cleared, since an
        // earlier, larger count may have left one there.
        for (int col = 4; col <= 6; ++col) gui::WGridStateCell(Symmetry_Grid, col, rows, Cell_State::Read_Only);
        gui::WGridClearCell(Symmetry_Grid, 4, rows);
    } else if (rows > 0) {
        gui::WGridStateCell(Symmetry_Grid, 5, rows, Cell_State::Enabled);
        gui::WGridStateCell(Symmetry_Grid, 6, rows, Cell_State::Enabled);
    }
    const bool tr = time_reversal_shown();
    // Generated groups have their operator texts set to read only by Fill_Symmetry_Pages, so a
    // switch to user-given operators has to open the cells again here.
    for (int r = 1; r <= rows; ++r)
        for (int col : {2, 5})
            if (!(col == 5 && n % 2 == 1 && r == rows)) gui::WGridStateCell(Symmetry_Grid, col, r, Cell_State::Enabled);
    for (int r = 1; r <= rows; ++r)
        for (int col : {3, 6})
            if (!(col == 6 && n % 2 == 1 && r == rows))
                gui::WGridStateCell(Symmetry_Grid, col, r, tr ? Cell_State::Enabled : Cell_State::Read_Only);
    // Recorded here so that follow() sees no change on the next message; matrix_rows, irrep_rows
    // and fill_from_lines also take their operator count from this value.
    open_dialog().nsym = n;
}

// A matrix grid of per operators times nsym rows, the operator number in column 1.
void matrix_rows(int page, int field, int per, int nsym) {
    gui::WDialogSelect(page);
    const int rows = std::max(per, 0) * std::max(nsym, 0);
    gui::WGridRows(field, rows);
    gui::WGridState(field, rows > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    // The std::max only guards the division; with per at 0 there are no rows and the loop does not
    // run.
    for (int r = 1; r <= rows; ++r) gui::WGridPutCellInteger(field, 1, r, (r - 1) / std::max(per, 1) + 1);
}

void basis_rows(int n) {
    gui::WDialogSelect(Symmetry_Page_Irreps);
    gui::WGridRows(Symmetry_Basis_Grid, n);
    gui::WGridState(Symmetry_Basis_Grid, n > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    for (int r = 1; r <= n; ++r) gui::WGridPutCellInteger(Symmetry_Basis_Grid, 1, r, r);
    open_dialog().nbas = n;
}

// Each function takes a real and an imaginary row for each operator. With n = 2 and nsym = 3 there
// are 12 rows; rows 1 to 4 belong to operator 1, and row 5 gives (5 - 1) / 4 + 1 = 2. The
// imaginary rows are there even when the functions are not complex.
void irrep_rows(int n, int nsym) {
    gui::WDialogSelect(Symmetry_Page_Irreps);
    const int rows = 2 * std::max(n, 0) * std::max(nsym, 0);
    gui::WGridRows(Symmetry_Irrep_Grid, rows);
    gui::WGridState(Symmetry_Irrep_Grid, rows > 0 ? Cell_State::Enabled : Cell_State::Disabled);
    for (int r = 1; r <= rows; ++r) {
        gui::WGridLabelRow(Symmetry_Irrep_Grid, r, r % 2 == 1 ? "Real" : "Imag");
        gui::WGridPutCellInteger(Symmetry_Irrep_Grid, 1, r, (r - 1) / std::max(2 * n, 1) + 1);
    }
    open_dialog().nirreps = n;
}

// The library's group of a symbol; none (after a box with the library's
// message) when it builds none.
std::optional<symmetry::Space_Group_Data> group_of(const std::string& symbol) {
    symmetry::Space_Group_Data g;
    symmetry::Set_SpaceGroup(symbol, g);
    // Both tests are needed to accept a group: the library must report no error, and the group
    // must hold at least one operator.
    if (symmetry::Symmetry_Error() || g.General_Multiplicity < 1) {
        info_box("The space group \"" + symbol + "\" cannot be built: " + trimmed(symmetry::Symmetry_Error_Message()));
        return std::nullopt;
    }
    return g;
}

// The operators the control file's reader keeps of a group built from its
// symbol: one per centring coset, and one of each pair related by an
// inversion at the origin (the time-reversal signs follow them, the
// inversion's after them).
int reader_operator_count(const symmetry::Space_Group_Data& g) {
    // A centring count of 0 is taken as 1, which avoids a division by zero.
    const int centrings = std::max(g.Centring_Count, 1);
    return g.General_Multiplicity / centrings / (g.Centre_Kind == 2 ? 2 : 1);
}

// The count limits of the job's tables.
struct Limit {
    int field;
    int maximum;
    const char* what;
};
constexpr Limit Limits[] = {
    {Symmetry_Count, engine::N_EQ, "symmetry operators"},
    {Symmetry_Mag_Count, engine::NMAGM, "magnetic rotation matrices per operator"},
    {Symmetry_Dep_Count, engine::NMAGM, "displacement rotation matrices per operator"},
    {Symmetry_Basis_Count, engine::NBASIS, "atomic basis functions"},
    {Symmetry_Irrep_Count, engine::NIREPS, "irreducible representations"},
};

// A count field added to another page needs its own case here, because the default sends it to the
// irreducible representations page.
int page_of(int field) {
    switch (field) {
        case Symmetry_Count: return Symmetry_Page_Operators;
        case Symmetry_Mag_Count:
        case Symmetry_Dep_Count: return Symmetry_Page_Matrices;
        default: return Symmetry_Page_Irreps;
    }
}

// Leaves the page of the field selected; callers that go on with a field of another page must
// select that page again.
long get_count(int field) {
    gui::WDialogSelect(page_of(field));
    return gui::WDialogGetInteger(field);
}

// A count above its table's room: a box naming the limit (true).
bool over_limit(int field, long value) {
    for (const Limit& l : Limits)
        if (l.field == field && value > l.maximum) {
            gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                             "The job holds at most " + std::to_string(l.maximum) + " " + l.what, "Error Message");
            return true;
        }
    return false;
}

// The line total the operator lines would take, against the job's room.
bool lines_over_limit(long lines) {
    if (lines <= engine::MAX_SYM_LINES) return false;
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                     "The job holds at most " + std::to_string(engine::MAX_SYM_LINES) + " symmetry lines per phase",
                     "Error Message");
    return true;
}

// Splits a matrix line's text: the text before its last value and the value.
void split_matrix_line(std::string_view rest, std::string& text, double& value) {
    const std::string t = trimmed(rest);
    const std::size_t comma = t.find_last_of(',');
    const std::size_t blank = t.find_last_of(' ');
    std::size_t cut = std::string::npos;
    if (comma != std::string::npos) cut = comma;
    if (blank != std::string::npos && (cut == std::string::npos || blank > cut)) cut = blank;
    value = 0.0;
    if (cut == std::string::npos) {
        text = t;
        return;
    }
    const std::string tail = trimmed(std::string_view(t).substr(cut + 1));
    char* end = nullptr;
    const double v = std::strtod(tail.c_str(), &end);
    // The tail must be a number to its last character. With "1/2" the conversion stops at the
    // slash, so the line is kept whole as text.
    if (tail.empty() || end == tail.c_str() || *end != '\0') {
        text = t;
        return;
    }
    value = v;
    std::string head = trimmed(std::string_view(t).substr(0, cut));
    while (!head.empty() && (head.back() == ',' || head.back() == ' ')) head.pop_back();
    text = head;
}

// Puts the job's operator lines into grids that are already sized. Lines are placed by counting
// those with the same key, so the second MSYM line goes to row 2 whatever stands between; a line
// beyond the grid's end is counted but not shown.
void fill_from_lines(int isy) {
    const Symmetry_Open& d = open_dialog();
    const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(d.c - 1)];
    int op = 0, mag = 0, dep = 0, basr = 0, basi = 0;
    // A positive line count limits how many lines are read, though never beyond the stored lines;
    // a count of 0 or less means all stored lines are used.
    const int lines = pc.Sym_Line_Count > 0 ? std::min<int>(pc.Sym_Line_Count, static_cast<int>(pc.Sym_Lines.size()))
                                            : static_cast<int>(pc.Sym_Lines.size());
    for (int i = 0; i < lines; ++i) {
        const std::string line = trimmed(pc.Sym_Lines[static_cast<std::size_t>(i)]);
        std::string key = line.substr(0, 4);
        // Keys are compared in upper case, so "symm x,y,z" is read like "SYMM x,y,z".
        for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string rest = line.size() > 4 ? trimmed(std::string_view(line).substr(4)) : std::string();
        if (key == "SYMM") {
            ++op;
            gui::WDialogSelect(Symmetry_Page_Operators);
            if (op <= d.nsym) gui::WGridPutCellString(Symmetry_Grid, op % 2 == 1 ? 2 : 5, (op + 1) / 2, rest);
        } else if (isy == -1 && (key == "MSYM" || key == "DSYM")) {
            const bool m = key == "MSYM";
            const int row = m ? ++mag : ++dep;
            const int field = m ? Symmetry_Mag_Grid : Symmetry_Dep_Grid;
            std::string text;
            double value = 0.0;
            split_matrix_line(rest, text, value);
            gui::WDialogSelect(Symmetry_Page_Matrices);
            if (row <= gui::Grid_Row_Count(field)) {
                gui::WGridPutCellString(field, 2, row, text);
                gui::WGridPutCellReal(field, 3, row, value, "(F8.3)");
            }
        } else if (isy == -2 && (key == "BASR" || key == "BASI")) {
            const int row = key == "BASR" ? 2 * (++basr) - 1 : 2 * (++basi);
            gui::WDialogSelect(Symmetry_Page_Irreps);
            if (row <= gui::Grid_Row_Count(Symmetry_Irrep_Grid)) gui::WGridPutCellString(Symmetry_Irrep_Grid, 2, row, rest);
        }
    }
}

// After every message: the source list, the symbol and the counts.
void follow() {
    Symmetry_Open& d = open_dialog();
    gui::WDialogSelect(Symmetry_Dialog);
    const int item = gui::WDialogGetOption(Symmetry_Source);
    const std::string symbol = trimmed(gui::WDialogGetString(Symmetry_Symbol));
    // The refill takes its counts from the job and not from the pages. It also updates
    // source_shown, without which each later message would refill again. Having no item selected
    // is not treated as a change.
    if (item != d.source_shown && item >= 1 && item <= 3) {
        const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(d.c - 1)];
        d.isy = Symmetry_Source_Isy[static_cast<std::size_t>(item - 1)];
        Fill_Symmetry_Pages(d.c, d.jbt, d.isy, symbol, pc.Nsym, pc.MagMat, pc.DepMat);
        return;
    }
    gui::WDialogSelect(Symmetry_Dialog);
    if (item == 1 && symbol != d.symbol_at_opening) state(Symmetry_Automatic, true);
    // Generated operators have their count field disabled and their grid filled from the group, so
    // there is nothing to check.
    if (d.isy == 0) return;
    // The counts: a count beyond its table goes back to what it was.
    auto checked = [&](int field, int shown) {
        const long v = get_count(field);
        if (v == shown) return static_cast<int>(v);
        if (over_limit(field, v)) {
            gui::WDialogSelect(page_of(field));
            gui::WDialogPutInteger(field, std::max(shown, 0));
            return std::max(shown, 0);
        }
        return static_cast<int>(v);
    };
    const int nsym = checked(Symmetry_Count, d.nsym);
    if (nsym != d.nsym) operator_rows(nsym);
    if (d.isy == -1) {
        const int m = checked(Symmetry_Mag_Count, d.magmat);
        const int dp = checked(Symmetry_Dep_Count, d.depmat);
        // The row count is compared as well, because a new operator count alone also changes the
        // size: 2 matrices per operator need 6 rows for 3 operators but 8 for 4.
        if (m != d.magmat || nsym * std::max(m, 0) != gui::Grid_Row_Count(Symmetry_Mag_Grid)) {
            matrix_rows(Symmetry_Page_Matrices, Symmetry_Mag_Grid, m, nsym);
            d.magmat = m;
        }
        gui::WDialogSelect(Symmetry_Page_Matrices);
        if (dp != d.depmat || nsym * std::max(dp, 0) != gui::Grid_Row_Count(Symmetry_Dep_Grid)) {
            matrix_rows(Symmetry_Page_Matrices, Symmetry_Dep_Grid, dp, nsym);
            d.depmat = dp;
        }
    } else {
        const int nb = checked(Symmetry_Basis_Count, d.nbas);
        if (nb != d.nbas) basis_rows(nb);
        const int ni = checked(Symmetry_Irrep_Count, d.nirreps);
        gui::WDialogSelect(Symmetry_Page_Irreps);
        // Same reason as for the matrix grids, with two rows per function and operator.
        if (ni != d.nirreps || 2 * ni * nsym != gui::Grid_Row_Count(Symmetry_Irrep_Grid)) irrep_rows(ni, nsym);
    }
}

// OK: false (after its box) when a cell cannot be read or a count is too large.
bool store() {
    Symmetry_Open& d = open_dialog();
    engine::Engine_State& s = job();
    engine::Phase_Control pc = s.r.phase[static_cast<std::size_t>(d.c - 1)];
    engine::Phase_Symmetry ps = s.r.symmetry[static_cast<std::size_t>(d.c - 1)];
    gui::WDialogSelect(Symmetry_Dialog);
    const std::string symbol = trimmed(gui::WDialogGetString(Symmetry_Symbol)).substr(0, 20);
    const int item = gui::WDialogGetOption(Symmetry_Source);
    // With no item selected the phase keeps its own Isy, which leads to the branch below for
    // sources the list does not hold.
    const int isy = item >= 1 && item <= 3 ? Symmetry_Source_Isy[static_cast<std::size_t>(item - 1)] : pc.Isy;
    const bool tr = time_reversal_shown();
    pc.Space_Group_Symbol = symbol;
    if (isy != 0 && isy != -1 && isy != -2) {
        // Operators the dialog does not show (matrices): only the symbol changes.
        engine::Phase_Control& target = s.r.phase[static_cast<std::size_t>(d.c - 1)];
        if (target.Space_Group_Symbol != symbol) editor().Job_Edited = true;
        target.Space_Group_Symbol = symbol;
        return true;
    }
    pc.Isy = isy;
    // Cleared first so that the branches set only what applies to the source; a generated group
    // ends with no magnetic or displacement matrices.
    pc.Nsym = pc.MagMat = pc.DepMat = 0;
    auto undefined = [] {
        info_box("Symmetry Operators undefined");
        return false;
    };
    // Reads operator i from the left half of its row when i is odd and from the right half when
    // even: operator 6 is in column 5 of row 3. An empty cell gives false, which ends store() with
    // the "undefined" box.
    auto op_text = [](int i, std::string& text) {
        gui::WDialogSelect(Symmetry_Page_Operators);
        text = trimmed(gui::WGridGetCellString(Symmetry_Grid, i % 2 == 1 ? 2 : 5, (i + 1) / 2));
        return !text.empty();
    };
    if (isy == 0) {
        const std::optional<symmetry::Space_Group_Data> g = group_of(symbol);
        if (!g) return false;
        // The counts as the control file's reader derives them from the group.
        pc.Nsym = reader_operator_count(*g);
        // A Centre_Kind of 0 or below is stored as 1, the value that also stands for an unticked
        // centrosymmetric box.
        pc.Cen = g->Centre_Kind <= 0 ? 1 : g->Centre_Kind;
    } else {
        gui::WDialogSelect(Symmetry_Page_Operators);
        const int laue = gui::WDialogGetOption(Symmetry_Laue);
        // No selected class leaves the phase's old Laue value in place.
        if (laue >= 1) pc.Laue = laue;
        pc.Cen = gui::WDialogGetCheckBox(Symmetry_Centric) ? 2 : 1;
        const long nsym = get_count(Symmetry_Count);
        if (over_limit(Symmetry_Count, nsym)) return false;
        pc.Nsym = static_cast<int>(nsym);
        std::vector<std::string> lines;
        if (isy == -1) {
            const long magmat = get_count(Symmetry_Mag_Count);
            // Displacement matrices count only when the size of jbt is 15; otherwise the number is
            // 0, whatever the page shows.
            const long depmat = std::abs(d.jbt) == 15 ? get_count(Symmetry_Dep_Count) : 0;
            if (over_limit(Symmetry_Mag_Count, magmat) || over_limit(Symmetry_Dep_Count, depmat)) return false;
            // Each operator takes its own line plus one per matrix: 4 operators with 2 magnetic
            // and 1 displacement matrix need (2 + 1 + 1) * 4 = 16 lines.
            if (lines_over_limit((magmat + depmat + 1) * nsym)) return false;
            pc.MagMat = static_cast<int>(magmat);
            pc.DepMat = static_cast<int>(depmat);
            // Makes one line in the form split_matrix_line takes apart again: text "u,v,w" and
            // phase 0.25 give "MSYM u,v,w,   0.250". An empty text or an unreadable phase gives no
            // line, and store() then stops.
            auto matrix_line = [&](const char* key, int field, int row) -> std::optional<std::string> {
                gui::WDialogSelect(Symmetry_Page_Matrices);
                const std::string text = trimmed(gui::WGridGetCellString(field, 2, row));
                double value = 0.0;
                if (text.empty() || !gui::WGridGetCellReal(field, 3, row, value)) return std::nullopt;
                return std::string(key) + text + "," + f8_3(value);
            };
            // The lines are grouped by operator: SYMM, then its MSYM lines, then its DSYM lines.
            // fill_from_lines finds the rows again by counting, so each operator must write the
            // same number of each kind.
            for (int i = 1; i <= pc.Nsym; ++i) {
                std::string text;
                if (!op_text(i, text)) return undefined();
                lines.push_back("SYMM " + text);
                for (int j = 1; j <= pc.MagMat; ++j) {
                    auto l = matrix_line("MSYM ", Symmetry_Mag_Grid, (i - 1) * pc.MagMat + j);
                    if (!l) return undefined();
                    lines.push_back(*l);
                }
                for (int j = 1; j <= pc.DepMat; ++j) {
                    auto l = matrix_line("DSYM ", Symmetry_Dep_Grid, (i - 1) * pc.DepMat + j);
                    if (!l) return undefined();
                    lines.push_back(*l);
                }
            }
            pc.Sym_Lines = lines;
            pc.Sym_Line_Count = static_cast<int>(lines.size());
        } else {
            gui::WDialogSelect(Symmetry_Page_Irreps);
            const long irreps = get_count(Symmetry_Irrep_Count);
            const long nbas = get_count(Symmetry_Basis_Count);
            if (over_limit(Symmetry_Irrep_Count, irreps) || over_limit(Symmetry_Basis_Count, nbas)) return false;
            gui::WDialogSelect(Symmetry_Page_Irreps);
            const bool complex_functions = gui::WDialogGetCheckBox(Symmetry_Complex);
            // The sign carries the complex flag: 3 complex functions are stored as -3.
            // Fill_Symmetry_Pages takes the absolute value for the count and the sign for the box.
            pc.MagMat = static_cast<int>(complex_functions ? -irreps : irreps);
            // For other values of jbt the operator lines are not rebuilt, and the phase keeps
            // those it had.
            if (std::abs(d.jbt) == 1) {
                // Complex functions take two lines each: 4 operators with 2 representations need 4
                // * (1 + 2 * 2) = 20 lines, or 12 when they are real.
                if (lines_over_limit(nsym * (1 + (complex_functions ? 2 : 1) * irreps))) return false;
                for (int i = 1; i <= pc.Nsym; ++i) {
                    std::string text;
                    if (!op_text(i, text)) return undefined();
                    lines.push_back("SYMM " + text);
                    for (int r = 1; r <= irreps; ++r) {
                        // The real row of function r of operator i; with 2 representations,
                        // operator 2 and r = 1 give 2 * (2 + 1) - 1 = 5. The imaginary part is in
                        // the row after it.
                        const int row = 2 * ((i - 1) * static_cast<int>(irreps) + r) - 1;
                        gui::WDialogSelect(Symmetry_Page_Irreps);
                        const std::string re = trimmed(gui::WGridGetCellString(Symmetry_Irrep_Grid, 2, row));
                        if (re.empty()) return undefined();
                        lines.push_back("BASR " + re);
                        if (complex_functions) {
                            const std::string im = trimmed(gui::WGridGetCellString(Symmetry_Irrep_Grid, 2, row + 1));
                            if (im.empty()) return undefined();
                            lines.push_back("BASI " + im);
                        }
                    }
                }
                pc.Sym_Lines = lines;
                pc.Sym_Line_Count = static_cast<int>(lines.size());
            }
            pc.N_Bas = static_cast<int>(nbas);
            gui::WDialogSelect(Symmetry_Page_Irreps);
            for (int b = 1; b <= pc.N_Bas; ++b) {
                const int it = gui::WGridGetCellMenu(Symmetry_Basis_Grid, 2, b);
                // Menu item 1 is stored as 0 and item 2 as 1; no selected item also gives 0.
                ps.Basis_Imag_Flags[static_cast<std::size_t>(b - 1)] = std::max(it - 1, 0);
            }
        }
    }
    if (tr) {
        gui::WDialogSelect(Symmetry_Page_Operators);
        // pc.Nsym is the new count by now. For a generated group it is the reader's reduced count,
        // so only the boxes that Fill_Symmetry_Pages left open are read.
        const int n = std::clamp(pc.Nsym, 0, engine::N_EQ);
        for (int i = 1; i <= n; ++i)
            ps.Time_Reversal[static_cast<std::size_t>(i - 1)] =
                gui::WGridGetCellCheckBox(Symmetry_Grid, i % 2 == 1 ? 3 : 6, (i + 1) / 2) ? -1 : 1;
        // The inversion's sign has the slot right after the last operator, so its place moves with
        // the operator count. It is written only when Cen says there is a centre.
        if (pc.Cen != 1)
            ps.Time_Reversal[static_cast<std::size_t>(n)] = gui::WDialogGetCheckBox(Symmetry_Inversion_Reversal) ? -1 : 1;
    }
    engine::Phase_Control& target = s.r.phase[static_cast<std::size_t>(d.c - 1)];
    // Must be worked out before the copies are written back, as afterwards the records would
    // compare equal and the edit would go unnoticed.
    const bool changed = !(target == pc) || !(s.r.symmetry[static_cast<std::size_t>(d.c - 1)] == ps);
    // A profile-matching phase's reflections follow its group: a new symbol
    // clears its per-pattern profile function (the pattern's is then used).
    if (symbol != d.symbol_at_opening && std::abs(d.jbt) == 2)
        for (int p = 0; p < engine::NPATT; ++p) s.r.phase_pattern[static_cast<std::size_t>(p)][static_cast<std::size_t>(d.c - 1)].Npr = 0;
    target = pc;
    s.r.symmetry[static_cast<std::size_t>(d.c - 1)] = ps;
    if (changed || symbol != d.symbol_at_opening) editor().Job_Edited = true;
    return true;
}

}  // namespace

// Only the first 5 characters are looked up, which is enough for the longest entries of Laue_List,
// such as "4/mmm" and "-3m R".
int Laue_Item(const std::string& laue_class) {
    return symmetry::Laue_Index_From_Text(std::string_view(laue_class).substr(0, std::min<std::size_t>(5, laue_class.size())));
}

void Register_Symmetry_Dialog() { register_tables(); }

// Rebuilds all pages for one source, on opening, on a change of source and for the automatic
// button. The order matters: the operator grid comes first because it sets d.nsym, the other grids
// are sized from that, and the job's lines are written last.
void Fill_Symmetry_Pages(int c, int jbt, int isy, const std::string& symbol, int nsym, int magmat, int depmat) {
    Symmetry_Open& d = open_dialog();
    d.c = c;
    d.jbt = jbt;
    d.isy = isy;
    d.time_reversal_ops = 0;
    const engine::Engine_State& s = job();
    const engine::Phase_Control& pc = s.r.phase[static_cast<std::size_t>(c - 1)];
    const engine::Phase_Symmetry& ps = s.r.symmetry[static_cast<std::size_t>(c - 1)];
    gui::WDialogSelect(Symmetry_Dialog);
    for (int page : {Symmetry_Page_Operators, Symmetry_Page_Matrices, Symmetry_Page_Irreps})
        gui::WDialogTabState(Symmetry_Tabs, page, Field_State::Disabled);
    gui::WDialogTabState(Symmetry_Tabs, Symmetry_Page_Operators, Field_State::Enabled);
    gui::WDialogSetTab(Symmetry_Tabs, Symmetry_Page_Operators);
    const int item = isy == 0 ? 1 : (isy == -1 ? 2 : (isy == -2 ? 3 : 0));
    // A source the list does not hold (Isy 1: operators given as matrices)
    // shows no item, and OK keeps it.
    gui::WDialogPutOption(Symmetry_Source, item);
    // Read back from the field so that follow() later compares like with like, also when no item
    // is selected.
    d.source_shown = gui::WDialogGetOption(Symmetry_Source);
    state(Symmetry_Automatic, isy == 0);
    // A blank symbol does not overwrite what the field already shows.
    if (!trimmed(symbol).empty()) gui::WDialogPutString(Symmetry_Symbol, trimmed(symbol));
    const bool tr = time_reversal_shown();

    gui::WDialogSelect(Symmetry_Page_Operators);
    if (isy == 0) {
        for (int f : {Symmetry_Laue, Symmetry_Centric, Symmetry_Count, Symmetry_Inversion_Reversal}) state(f, false);
        gui::WDialogPutInteger(Symmetry_Count, 0);
        // The page is emptied before the group is built, so a blank symbol or one that cannot be
        // built leaves no operators of an earlier group behind.
        operator_rows(0);
        if (!trimmed(symbol).empty()) {
            if (const std::optional<symmetry::Space_Group_Data> g = group_of(trimmed(symbol))) {
                gui::WDialogSelect(Symmetry_Page_Operators);
                gui::WDialogPutOption(Symmetry_Laue, Laue_Item(g->Laue_Class));
                gui::WDialogPutCheckBox(Symmetry_Centric, g->Centre_Kind != 1);
                // Never more than the texts the library supplied, as the loop below indexes them.
                const int n = std::min(g->General_Multiplicity, static_cast<int>(g->Operator_Texts.size()));
                gui::WDialogPutInteger(Symmetry_Count, g->General_Multiplicity);
                operator_rows(n);
                d.time_reversal_ops = reader_operator_count(*g);
                for (int i = 1; i <= n; ++i)
                    gui::WGridPutCellString(Symmetry_Grid, i % 2 == 1 ? 2 : 5, (i + 1) / 2,
                                            trimmed(g->Operator_Texts[static_cast<std::size_t>(i - 1)]));
                for (int r = 1; r <= (n + 1) / 2; ++r)
                    for (int col : {2, 5}) gui::WGridStateCell(Symmetry_Grid, col, r, Cell_State::Read_Only);
                // The time-reversal boxes of the operators the file gives signs for.
                for (int i = 1; i <= n; ++i)
                    if (!tr || i > d.time_reversal_ops)
                        gui::WGridStateCell(Symmetry_Grid, i % 2 == 1 ? 3 : 6, (i + 1) / 2, Cell_State::Read_Only);
            }
        }
    } else {
        for (int f : {Symmetry_Laue, Symmetry_Centric, Symmetry_Count}) state(f, true);
        // Stays off unless the time-reversal block near the end turns it on.
        state(Symmetry_Inversion_Reversal, false);
        gui::WDialogPutOption(Symmetry_Laue, pc.Laue >= 1 && pc.Laue <= 14 ? pc.Laue : 0);
        gui::WDialogPutCheckBox(Symmetry_Centric, pc.Cen == 2);
        gui::WDialogPutInteger(Symmetry_Count, nsym);
        operator_rows(std::clamp(nsym, 0, engine::N_EQ));
    }
    // Marks the other grids as not sized; the blocks below set only the counts that belong to the
    // source.
    d.magmat = d.depmat = d.nbas = d.nirreps = -1;
    gui::WDialogSelect(Symmetry_Page_Matrices);
    if (isy == -1) {
        gui::WDialogSelect(Symmetry_Dialog);
        gui::WDialogTabState(Symmetry_Tabs, Symmetry_Page_Matrices, Field_State::Enabled);
        gui::WDialogSelect(Symmetry_Page_Matrices);
        gui::WDialogPutInteger(Symmetry_Mag_Count, magmat);
        d.magmat = std::clamp(magmat, 0, engine::NMAGM);
        matrix_rows(Symmetry_Page_Matrices, Symmetry_Mag_Grid, d.magmat, d.nsym);
        const bool displacive = std::abs(jbt) == 15;
        gui::WDialogSelect(Symmetry_Page_Matrices);
        state(Symmetry_Dep_Count, displacive);
        // Without displacements the field is disabled and set to 0, so the grid is emptied too.
        d.depmat = displacive ? std::clamp(depmat, 0, engine::NMAGM) : 0;
        gui::WDialogPutInteger(Symmetry_Dep_Count, d.depmat);
        matrix_rows(Symmetry_Page_Matrices, Symmetry_Dep_Grid, d.depmat, d.nsym);
    }
    if (isy == -2) {
        gui::WDialogSelect(Symmetry_Dialog);
        gui::WDialogTabState(Symmetry_Tabs, Symmetry_Page_Irreps, Field_State::Enabled);
        gui::WDialogSelect(Symmetry_Page_Irreps);
        const int nbas = std::clamp(pc.N_Bas, 0, engine::NBASIS);
        gui::WDialogPutInteger(Symmetry_Basis_Count, nbas);
        basis_rows(nbas);
        for (int b = 1; b <= nbas; ++b)
            gui::WGridPutCellOption(Symmetry_Basis_Grid, 2, b, ps.Basis_Imag_Flags[static_cast<std::size_t>(b - 1)] + 1);
        const bool magnetic = std::abs(jbt) == 1;
        for (int f : {Symmetry_Irrep_Count, Symmetry_Complex}) state(f, magnetic);
        // magmat may be negative for complex functions: -3 gives 3 representations here and ticks
        // the complex box below.
        const int irreps = magnetic ? std::clamp(std::abs(magmat), 0, engine::NIREPS) : 0;
        gui::WDialogPutInteger(Symmetry_Irrep_Count, irreps);
        gui::WDialogPutCheckBox(Symmetry_Complex, magnetic && magmat < 0);
        irrep_rows(irreps, d.nsym);
    }
    if (tr) {
        gui::WDialogSelect(Symmetry_Page_Operators);
        state(Symmetry_Inversion_Reversal, true);
        // User-given operators each have a sign of their own, while for a generated group the
        // reduced count set above is kept.
        if (isy != 0) d.time_reversal_ops = d.nsym;
        const int n = std::clamp(d.time_reversal_ops, 0, engine::N_EQ);
        for (int i = 1; i <= n; ++i)
            gui::WGridPutCellCheckBox(Symmetry_Grid, i % 2 == 1 ? 3 : 6, (i + 1) / 2,
                                      ps.Time_Reversal[static_cast<std::size_t>(i - 1)] == -1);
        // The slot after the last operator holds the inversion's sign, the same place store()
        // writes it to.
        gui::WDialogPutCheckBox(Symmetry_Inversion_Reversal, ps.Time_Reversal[static_cast<std::size_t>(n)] == -1);
    }
    // Comes last because it skips rows beyond the grids' present size.
    if (isy != 0) fill_from_lines(isy);
    gui::WDialogSelect(Symmetry_Dialog);
}

void Open_Phase_Symmetry(int c, int jbt) {
    Register_Symmetry_Dialog();
    Symmetry_Open& d = open_dialog();
    // Starts from a clean state, so no count or symbol of the phase shown before can influence
    // this one. The symbol kept next is the one later edits are compared with.
    d = Symmetry_Open{};
    const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(c - 1)];
    d.symbol_at_opening = trimmed(pc.Space_Group_Symbol);
    gui::WDialogLoad(Symmetry_Dialog);
    // Room for two grids of matrices on one page.
    gui::WDialogSize(900, 760);
    gui::WDialogColour(Symmetry_Symbol, Yellow);
    gui::WDialogSelect(Symmetry_Page_Operators);
    gui::WDialogColour(Symmetry_Count, Yellow);
    gui::WDialogSelect(Symmetry_Page_Matrices);
    gui::WDialogColour(Symmetry_Mag_Count, Yellow);
    gui::WDialogColour(Symmetry_Dep_Count, Yellow);
    gui::WDialogSelect(Symmetry_Page_Irreps);
    gui::WDialogColour(Symmetry_Basis_Count, Yellow);
    gui::WDialogColour(Symmetry_Irrep_Count, Yellow);
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogTitle("Symmetry Information: Phase " + std::to_string(c));
    Fill_Symmetry_Pages(c, jbt, pc.Isy, pc.Space_Group_Symbol, pc.Nsym, pc.MagMat, pc.DepMat);
    gui::WDialogSelect(Symmetry_Dialog);
    // Semi-modeless, with the messages then read by the loop in Run_Phase_Symmetry, which has to
    // follow this call.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
}

// Cancel, or closing the dialog's own window, leaves the loop without storing. OK leaves it only
// when store() succeeds, so after a box the dialog stays open with the user's input.
void Run_Phase_Symmetry() {
    Symmetry_Open& d = open_dialog();
    for (;;) {
        gui::WDialogSelect(Symmetry_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Close_Request && m.window == Symmetry_Dialog) break;
        if (m.kind == gui::Message_Kind::Push_Button && m.window == Symmetry_Dialog) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // Applies the last typed source and counts first, so that store() reads grids of
                // the right size.
                follow();
                if (store()) break;
            } else if (m.value1 == Symmetry_Automatic) {
                gui::WDialogSelect(Symmetry_Dialog);
                const std::string symbol = trimmed(gui::WDialogGetString(Symmetry_Symbol));
                const int item = gui::WDialogGetOption(Symmetry_Source);
                const engine::Phase_Control& pc = job().r.phase[static_cast<std::size_t>(d.c - 1)];
                // With no item selected the pages are refilled for the source they already have.
                const int isy = item >= 1 && item <= 3 ? Symmetry_Source_Isy[static_cast<std::size_t>(item - 1)] : d.isy;
                Fill_Symmetry_Pages(d.c, d.jbt, isy, symbol, pc.Nsym, pc.MagMat, pc.DepMat);
                gui::WDialogSelect(Symmetry_Dialog);
                state(Symmetry_Automatic, false);
                // Skips follow(), which would turn the button on again at once when the symbol
                // differs from the one at opening.
                continue;
            } else if (m.value1 == 9) {
                gui::WHelpFile(editor().settings.help_directory + "dialog_phasymmetry.htm");
            }
        }
        follow();
    }
    gui::WDialogSelect(Symmetry_Dialog);
    gui::WDialogUnload();
}

void Dialog_Phase_Symmetry(int c, int jbt) {
    // The job is tested first because job() dereferences it. The range check on c protects the c -
    // 1 indexing used throughout; a phase number out of range simply opens nothing.
    if (!editor().job || c < 1 || c > std::min(job().r.run.Nph, engine::NPHT)) return;
    Open_Phase_Symmetry(c, jbt);
    Run_Phase_Symmetry();
}

}  // namespace kestrel::ctlcraft
