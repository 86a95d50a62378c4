// SPDX-License-Identifier: GPL-3.0-or-later
// The output options dialog and its pages. The rules between cells (one box
// of a column, the second-wavelength row that needs the integrated
// intensities row, the list-reflections rows that go together, the cells a
// distance row enables) are brought up to date after every message by
// comparing each grid's boxes with what they were at the last message, so
// that the dialog answers the same whether the toolkit reports a cell
// change or not.
#include "dialogs/output_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

// Fortran notation for a fixed-point field eight characters wide with four decimals, so 2.5 reads
// 2.5000. It is given to the distance, angle and tolerance cells of the geometry grid.
constexpr const char* Dis_Format = "(F8.4)";

// The editor must hold a job, since the pointer is followed directly. Dialog_Output_Options
// returns early without one; whoever calls Open_Output_Options or the page functions directly has
// to see to it first.
engine::Engine_State& job() { return editor().job->state; }

// Clamped to the columns the grids have. Patterns past the last column are not reached by the
// loops that fill, follow and store, so their own controls stay as they were; a negative count
// gives 0 and those loops do nothing.
int pattern_count() { return std::clamp(job().kept.header.NPATT, 0, Output_Pattern_Columns); }
int phase_count() { return std::clamp(job().r.run.Nph, 0, Output_Phase_Columns); }
// Takes the 1-based number that the grids use for columns and rows; pattern(1) is element 0 of the
// job's array. Callers stay within 1 to pattern_count(). phase() below works the same way.
engine::Pattern_Control& pattern(int p) { return job().r.pattern[static_cast<std::size_t>(p - 1)]; }
engine::Phase_Control& phase(int a) { return job().r.phase[static_cast<std::size_t>(a - 1)]; }

// Strips blanks only, at both ends; tabs stay. Text that is empty or all blanks gives an empty
// string, and the early return also keeps npos out of the length computed below.
std::string trimmed(std::string_view t) {
    const std::size_t b = t.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return std::string(t.substr(b, t.find_last_not_of(' ') - b + 1));
}

void error_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// ---- Control tables ----------------------------------------------------------------

// A grid whose columns are check boxes, one per pattern or phase.
gui::Dialog_Field column_grid(int id, int columns, const char* word) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    for (int c = 1; c <= columns; ++c)
        f.columns.push_back({std::string(word) + " " + std::to_string(c), Cell_Kind::Check_Box, 16});
    // Asks the toolkit for a message on a cell change, so that the message loop gets to run
    // follow_all. The rules themselves compare box tables and do not need to know which cell the
    // message was about.
    f.report_changes = true;
    return f;
}

// Column 1 switches the row on and columns 2 and 3 hold its range. range_rows, follow_patterns and
// store_patterns use these numbers directly, so the order here cannot change alone.
gui::Dialog_Field range_grid(int id) {
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    f.columns = {{"", Cell_Kind::Check_Box, 16}, {"TH_min", Cell_Kind::Real, 48}, {"TH_max", Cell_Kind::Real, 48}};
    f.report_changes = true;
    return f;
}

// The pages are the dialog ids of the tabs. The same ids are what WDialogTabState is given to
// disable a tab, and what Run_Output_Options compares with WDialogGetTab to choose a help page.
gui::Dialog_Field tab(int id, std::vector<int> pages) {
    gui::Dialog_Field f{id, Field_Kind::Tab, ""};
    f.pages = std::move(pages);
    return f;
}

// Seven fixed columns, then one column per cation name and one per anion name. With 2 cations and
// 1 anion the names lie in columns 8, 9 and 10. The Dis_ column constants have to agree with this
// order, and the readers and writers find the name columns by counting on from Dis_Tolerance.
std::vector<gui::Grid_Column> dis_columns(int cations, int anions) {
    std::vector<gui::Grid_Column> c = {{"GC", Cell_Kind::Check_Box, 16},
                                       {"Max. Distance", Cell_Kind::Real, 40},
                                       {"Max. Distance (Angle)", Cell_Kind::Real, 40},
                                       {"BVS", Cell_Kind::Check_Box, 16},
                                       {"N. Cations", Cell_Kind::Integer, 32},
                                       {"N. Anions", Cell_Kind::Integer, 32},
                                       {"(%) Tolerance", Cell_Kind::Real, 40}};
    for (int i = 0; i < cations; ++i) c.push_back({"Cation", Cell_Kind::Text, 24});
    for (int i = 0; i < anions; ++i) c.push_back({"Anion", Cell_Kind::Text, 24});
    return c;
}

void register_tables() {
    // The tables are registered once per process. Both Register_Output_Dialogs and
    // Open_Output_Options come here, in either order, and the later call returns at once.
    static bool done = false;
    if (done) return;
    done = true;
    using gui::Dialog_Field;
    const int P = Output_Pattern_Columns, F = Output_Phase_Columns;
    Dialog_Field mat{Output_Mat, Field_Kind::Drop_List, "Correlation Matrix Ouput:"};
    // The order carries meaning: fill_general and store_general turn Mat 0, 1, 2 into options 1,
    // 2, 3 and back by adding or taking 1.
    mat.items = {"None", "Correlation Matrix", "Diagonal L.S. Matrix (every cycle)"};
    gui::Register_Dialog({Output_Out_Page,
                          "Output Information File (OUT)",
                          {{Output_Sho, Field_Kind::Check_Box, "Only Information from the last cycle is printed"},
                           mat,
                           column_grid(Output_Out_Grid, P, "Pattern")}});
    gui::Register_Dialog(
        {Output_Sim_Page, "Simulated Diffraction File (SIM)", {column_grid(Output_Sim_Grid, P, "Pattern")}});
    gui::Register_Dialog(
        {Output_Sum_Page, "Summary Parameters File (SUM)", {column_grid(Output_Sum_Grid, P, "Pattern")}});
    gui::Register_Dialog({Output_General_Page,
                          "General Output Information",
                          {tab(Output_General_Tabs, {Output_Out_Page, Output_Sim_Page, Output_Sum_Page})}});

    gui::Register_Dialog({Output_Bac_Page, "Background File (BAC)", {column_grid(Output_Bac_Grid, P, "Pattern")}});
    gui::Register_Dialog(
        {Output_Fou_Page, "Structure Factors File (FOU)", {column_grid(Output_Fou_Grid, P, "Pattern")}});
    gui::Register_Dialog({Output_Hkl_Page, "Reflections File (HKL)", {column_grid(Output_Hkl_Grid, P, "Pattern")}});
    gui::Register_Dialog(
        {Output_Prf_Page, "Refinement Profile File (PRF)", {column_grid(Output_Prf_Grid, P, "Pattern")}});
    gui::Register_Dialog(
        {Output_Sub_Page, "Calculated Profile File (SUB)", {column_grid(Output_Sub_Grid, P, "Pattern")}});
    gui::Register_Dialog({Output_Sav_Page, "List Reflections File (SAV)", {range_grid(Output_Sav_Grid)}});
    gui::Register_Dialog({Output_Plot_Page, "Refinement Plot on Screen", {range_grid(Output_Plot_Grid)}});
    gui::Register_Dialog({Output_Pattern_Page,
                          "Patterns Output Information",
                          {tab(Output_Pattern_Tabs, {Output_Bac_Page, Output_Fou_Page, Output_Hkl_Page, Output_Prf_Page,
                                                     Output_Sub_Page, Output_Sav_Page, Output_Plot_Page})}});

    gui::Register_Dialog({Output_Sch_Page, "Graphical Format (SCH)", {column_grid(Output_Sch_Grid, F, "Ph.")}});
    gui::Register_Dialog({Output_Int_Page, "Overlapped peaks List (INT)", {column_grid(Output_Int_Grid, F, "Ph.")}});
    Dialog_Field dis{Output_Dis_Grid, Field_Kind::Grid, ""};
    // Registered without name columns, because the number of ions depends on the job. put_dis_rows
    // replaces the whole column list each time it fills the grid.
    dis.columns = dis_columns(0, 0);
    dis.report_changes = true;
    gui::Register_Dialog({Output_Dis_Page,
                          "Geometric Calculations (DIS)",
                          {dis,
                           {1530, Field_Kind::Label, "GC= Active the Geometric Calculations"},
                           {1531, Field_Kind::Label, "BVS= Active the Bond Valence Sum calculations"}}});
    gui::Register_Dialog({Output_Atm_Page, "Atoms Information File (ATM)", {column_grid(Output_Atm_Grid, F, "Ph.")}});
    gui::Register_Dialog(
        {Output_Phase_Page,
         "Phases Output Information",
         {tab(Output_Phase_Tabs, {Output_Sch_Page, Output_Int_Page, Output_Dis_Page, Output_Atm_Page})}});

    Dialog_Field pcr{Output_Pcr_List, Field_Kind::Drop_List, "PCR Update:"};
    // Option 1 and option 2 stand for Pcr 1 and Pcr 2 in Open_Output_Options and store_output, so
    // the items keep this order.
    pcr.items = {"Overwrite PCR File", "Create CODFIL.NEW"};
    gui::Register_Dialog(
        {Output_Dialog,
         "Output Information",
         {pcr,
          {Output_Single_Layout, Field_Kind::Check_Box, "Classical Output Format for a Single Pattern in PCR File"},
          {Output_Rpa_Summary, Field_Kind::Check_Box, "Summary of refined parameters (RPA)"},
          {Output_Rpa_Cif, Field_Kind::Check_Box, "Crystallographic Information File (CIF)"},
          {Output_Sym, Field_Kind::Check_Box, "List of Symmetry operators on file (SYM)"},
          tab(Output_Tabs, {Output_General_Page, Output_Pattern_Page, Output_Phase_Page}),
          {1, Field_Kind::Push_Button, "OK"},
          {2, Field_Kind::Push_Button, "Cancel"},
          {9, Field_Kind::Push_Button, "Help"}}});
}

// ---- Grids of columns ------------------------------------------------------------

// Rows labelled, columns beyond the job's count labelled "-" and disabled.
void column_grid_rows(int grid, const std::vector<std::string>& labels, int columns, int used, const char* word) {
    // Every box is put off and every cell's state set, whatever the grid showed before. The fill
    // functions therefore call this first and then put on the boxes the job asks for, or disable
    // further cells.
    gui::WGridRows(grid, static_cast<int>(labels.size()));
    for (std::size_t r = 0; r < labels.size(); ++r) gui::WGridLabelRow(grid, static_cast<int>(r) + 1, labels[r]);
    for (int c = 1; c <= columns; ++c) {
        gui::WGridLabelColumn(grid, c, c <= used ? std::string(word) + " " + std::to_string(c) : std::string("-"));
        for (int r = 1; r <= static_cast<int>(labels.size()); ++r) {
            gui::WGridPutCellCheckBox(grid, c, r, false);
            gui::WGridStateCell(grid, c, r, c <= used ? Cell_State::Enabled : Cell_State::Disabled);
        }
    }
}

// A one-of-n column: the row whose value is value (none: no box).
void put_one_of(int grid, int column, const std::vector<int>& values, int value) {
    // A value that is not in the list leaves the column as it was, so 0, the usual "no file"
    // value, needs no row of its own. With values {2, 3}, a value of 3 checks row 2.
    for (std::size_t r = 0; r < values.size(); ++r)
        if (values[r] == value) gui::WGridPutCellCheckBox(grid, column, static_cast<int>(r) + 1, true);
}

// The value of the one box on in a column; none when no box or several are.
std::optional<int> one_of(int grid, int column, const std::vector<int>& values) {
    // Counting all the boxes instead of stopping at the first is what tells a single choice from
    // several. With values {2, 1}, only row 1 on gives 2; both rows on, or neither, gives no
    // value, and the caller decides what that means.
    std::optional<int> found;
    int on = 0;
    for (std::size_t r = 0; r < values.size(); ++r)
        if (gui::WGridGetCellCheckBox(grid, column, static_cast<int>(r) + 1)) {
            ++on;
            found = values[r];
        }
    return on == 1 ? found : std::nullopt;
}

// Where each grid lies, and the boxes of its check-box cells at the last
// message (rows, then columns).
struct Grid_Place {
    int grid, page;
};
// Each grid with check boxes must be listed here. page_of finds the page to select from this table
// and note_boxes walks it; a grid left out would have no noted boxes, so its checked boxes would
// look newly checked at every message.
constexpr Grid_Place Grids[] = {
    {Output_Out_Grid, Output_Out_Page}, {Output_Sim_Grid, Output_Sim_Page}, {Output_Sum_Grid, Output_Sum_Page},
    {Output_Bac_Grid, Output_Bac_Page}, {Output_Fou_Grid, Output_Fou_Page}, {Output_Hkl_Grid, Output_Hkl_Page},
    {Output_Prf_Grid, Output_Prf_Page}, {Output_Sub_Grid, Output_Sub_Page}, {Output_Sav_Grid, Output_Sav_Page},
    {Output_Plot_Grid, Output_Plot_Page}, {Output_Sch_Grid, Output_Sch_Page}, {Output_Int_Grid, Output_Int_Page},
    {Output_Dis_Grid, Output_Dis_Page}, {Output_Atm_Grid, Output_Atm_Page},
};

using Box_Table = std::vector<std::vector<bool>>;

// What the dialog remembers between two messages. Open_Output_Options replaces it whole, so
// nothing passes from one opening to the next; note_boxes, follow_main and put_dis_rows then keep
// it in step with what is on screen.
struct Output_Open {
    std::map<int, Box_Table> boxes;
    // The two boxes as follow_main last left them. Comparing with them tells which of the two was
    // checked just now, and therefore which one gives way.
    bool summary = false, cif = false;
    // True when at least one phase has atoms. When it is false the geometry and atoms tabs are
    // disabled and store_phases leaves Jdi and the distance data of the phases alone.
    bool some_atoms = false;
    // The counts of grid 1524 as last accepted, per row.
    std::vector<long> cations, anions;
    // The name columns the geometry grid has at this moment, which can differ from the counts just
    // typed. dis_rows_from_grid must read with these numbers before put_dis_rows changes them.
    int cation_columns = 0, anion_columns = 0;
    // The range of each pattern as the job held it at the opening.
    std::vector<std::pair<float, float>> ranges;
};

// One state for the process, so the dialog is meant to be open once at a time.
Output_Open& open_state() {
    static Output_Open o;
    return o;
}

int page_of(int grid) {
    for (const Grid_Place& g : Grids)
        if (g.grid == grid) return g.page;
    // No page: the grid is not in the table.
    return 0;
}

Box_Table read_boxes(int grid) {
    // The grid calls carry no page and work on the current dialog, so the grid's page is selected
    // first. The page stays selected on return; callers that go on to another page select it
    // themselves.
    gui::WDialogSelect(page_of(grid));
    const std::vector<gui::Grid_Column> cols = gui::Grid_Columns(grid);
    // The table has the size the grid has now, since the geometry grid changes its columns while
    // the dialog is open. Cells that are not check boxes stay false and so can never appear as
    // changes.
    Box_Table t(static_cast<std::size_t>(gui::Grid_Row_Count(grid)), std::vector<bool>(cols.size(), false));
    for (std::size_t r = 0; r < t.size(); ++r)
        for (std::size_t c = 0; c < cols.size(); ++c)
            if (cols[c].kind == Cell_Kind::Check_Box)
                t[r][c] = gui::WGridGetCellCheckBox(grid, static_cast<int>(c) + 1, static_cast<int>(r) + 1);
    return t;
}

// To be called after every rule has been applied. The boxes that the rules themselves turned on or
// off are then part of the noted picture and are not taken for the user's changes at the next
// message.
void note_boxes() {
    Output_Open& o = open_state();
    for (const Grid_Place& g : Grids) o.boxes[g.grid] = read_boxes(g.grid);
}

// Boxes turned on and off since the last message: (row, column), 1-based.
struct Box_Change {
    int row, column;
    bool on;
};
std::vector<Box_Change> box_changes(int grid) {
    // The whole list is made before the caller writes any cell, so corrections made while walking
    // it do not add to it.
    const Box_Table now = read_boxes(grid);
    const Box_Table& before = open_state().boxes[grid];
    std::vector<Box_Change> v;
    for (std::size_t r = 0; r < now.size(); ++r)
        for (std::size_t c = 0; c < now[r].size(); ++c) {
            // A cell with no earlier record counts as off. This covers a grid that has gained rows
            // or columns since it was noted, and a grid not noted yet.
            const bool was = r < before.size() && c < before[r].size() && before[r][c];
            if (now[r][c] != was) v.push_back({static_cast<int>(r) + 1, static_cast<int>(c) + 1, now[r][c]});
        }
    return v;
}

// A box checked clears the other boxes of its column.
void follow_one_of(int grid) {
    for (const Box_Change& ch : box_changes(grid)) {
        // A box turned off needs no answer: a column with no box is allowed and one_of reads it as
        // no value. If row 1 was on and row 3 is checked, the only change is row 3 on, and the
        // loop below clears row 1.
        if (!ch.on) continue;
        gui::WDialogSelect(page_of(grid));
        for (int r = 1; r <= gui::Grid_Row_Count(grid); ++r)
            if (r != ch.row) gui::WGridPutCellCheckBox(grid, ch.column, r, false);
    }
}

// ---- General pages ------------------------------------------------------------------

const std::vector<std::string> Out_Rows = {
    "Reflection list is written before starting cycle", "Corrected profile intensities are written",
    "Merged reflections list is written",               "Cal. and Obs. profile intensities are written",
    "Cal. and Obs. integrated intensities are written", "List reflec. from second wavelength is written"};

void fill_general() {
    const engine::Engine_State& s = job();
    const int n = pattern_count();
    gui::WDialogSelect(Output_Out_Page);
    gui::WDialogPutCheckBox(Output_Sho, s.r.run.Sho != 0);
    // Option n stands for Mat n - 1. A Mat outside 0 to 2 has no item in the list, so no option is
    // put for it.
    if (s.r.run.Mat >= 0 && s.r.run.Mat <= 2) gui::WDialogPutOption(Output_Mat, s.r.run.Mat + 1);
    column_grid_rows(Output_Out_Grid, Out_Rows, Output_Pattern_Columns, n, "Pattern");
    for (int p = 1; p <= n; ++p) {
        const engine::Pattern_Control& pc = pattern(p);
        // Rows 5 and 6 share Ioc: 1 checks row 5 alone and 2 checks both, which agrees with the
        // rule in follow_general. Ipr and Ls2 are shared with other pages: row 4 shows Ipr only
        // when it is 1, while 2 and 3 belong to the SUB page, and an Ls2 of 4 belongs to the plot
        // page.
        const bool rows[6] = {pc.Ls1 == 1, pc.Ls2 == 1, pc.Ls3 == 1, pc.Ipr == 1, pc.Ioc >= 1, pc.Ioc == 2};
        for (int r = 1; r <= 6; ++r) gui::WGridPutCellCheckBox(Output_Out_Grid, p, r, rows[r - 1]);
    }
    gui::WDialogSelect(Output_Sim_Page);
    column_grid_rows(Output_Sim_Grid, {"Simulation diffraction pattern File"}, Output_Pattern_Columns, n, "Pattern");
    for (int p = 1; p <= n; ++p) {
        // Dum is one value for the whole run, so it shows under every pattern whose Job has
        // magnitude 2 or more. For the other patterns the cell is disabled again after
        // column_grid_rows has enabled it.
        const bool simulated = std::abs(pattern(p).Job) >= 2;
        gui::WGridPutCellCheckBox(Output_Sim_Grid, p, 1, simulated && s.r.run.Dum == 1);
        if (!simulated) gui::WGridStateCell(Output_Sim_Grid, p, 1, Cell_State::Disabled);
    }
    gui::WDialogSelect(Output_Sum_Page);
    column_grid_rows(Output_Sum_Grid, {"Analysis of the goodness of the refinement"}, Output_Pattern_Columns, n,
                     "Pattern");
    for (int p = 1; p <= n; ++p) gui::WGridPutCellCheckBox(Output_Sum_Grid, p, 1, pattern(p).Ana == 1);
}

void follow_general() {
    // Row 6 needs row 5: checking 6 checks 5, clearing 5 clears 6.
    for (const Box_Change& ch : box_changes(Output_Out_Grid)) {
        // Selected inside the loop because box_changes may have been the last to choose a page,
        // and the puts below need the OUT page current.
        gui::WDialogSelect(Output_Out_Page);
        if (ch.row == 6 && ch.on) gui::WGridPutCellCheckBox(Output_Out_Grid, ch.column, 5, true);
        if (ch.row == 5 && !ch.on) gui::WGridPutCellCheckBox(Output_Out_Grid, ch.column, 6, false);
    }
}

void store_general() {
    engine::Engine_State& s = job();
    // Must run before store_patterns. This function writes Ls2 and Ipr as 0 or 1 from its own
    // rows, and the plot and SUB pages then put their 4, or 2 and 3, over them; in the other order
    // those choices would be lost.
    gui::WDialogSelect(Output_Out_Page);
    s.r.run.Sho = gui::WDialogGetCheckBox(Output_Sho) ? 1 : 0;
    const int mat = gui::WDialogGetOption(Output_Mat);
    s.r.run.Mat = mat >= 1 ? mat - 1 : 0;
    for (int p = 1; p <= pattern_count(); ++p) {
        engine::Pattern_Control& pc = pattern(p);
        auto box = [&](int r) { return gui::WGridGetCellCheckBox(Output_Out_Grid, p, r); };
        pc.Ls1 = box(1) ? 1 : 0;
        pc.Ls2 = box(2) ? 1 : 0;
        pc.Ls3 = box(3) ? 1 : 0;
        pc.Ipr = box(4) ? 1 : 0;
        // Row 6 is looked at first because it implies row 5. Boxes 5 and 6 on give 2, box 5 alone
        // gives 1, neither gives 0.
        pc.Ioc = box(6) ? 2 : box(5) ? 1 : 0;
    }
    gui::WDialogSelect(Output_Sim_Page);
    for (int p = 1; p <= pattern_count(); ++p)
        if (gui::WGridGetCellCheckBox(Output_Sim_Grid, p, 1)) s.r.run.Dum = 1;
    gui::WDialogSelect(Output_Sum_Page);
    for (int p = 1; p <= pattern_count(); ++p) pattern(p).Ana = gui::WGridGetCellCheckBox(Output_Sum_Grid, p, 1) ? 1 : 0;
}

// ---- Pattern pages ------------------------------------------------------------------

struct One_Of_Page {
    int page, grid;
    std::vector<std::string> rows;
    std::vector<int> values;
};

// One table for filling, following and storing the five pages where a pattern picks at most one
// row. Row i stands for values[i], so the two lists of an entry must have the same length and
// order. On the BAC page, for example, the second row is stored as 3.
const std::vector<One_Of_Page>& pattern_one_of() {
    static const std::vector<One_Of_Page> v = {
        {Output_Bac_Page, Output_Bac_Grid, {"Background File", "Difference pattern File"}, {2, 3}},
        {Output_Fou_Page,
         Output_Fou_Grid,
         {"CAMBRIDGE", "SHELX (hkl, ins)", "MAPSYNTH (fou,inp)", "MAPFORGE (fou,inp)"},
         {1, 2, 3, 4}},
        {Output_Hkl_Page,
         Output_Hkl_Grid,
         {"Code, h,k,l,mult,d,2TH,FWHM, I_o, I_c, (I_o - I_c)", "h,k,l,mult,sin_TH/Lambda,2TH, FWHM,F**2,Sigm(F**2)",
          "h,k,l,mult,F_real,F_imag,2Theta,Intensity", "h,k,l,F**2,Sigma(F**2)", "h,k,l,mult,F_calc,T_hkl,d_hkl,Q_hkl"},
         {1, 2, 3, 4, 5}},
        {Output_Prf_Page,
         Output_Prf_Grid,
         {"TRACEWELL", "TRACEWELL+IGOR", "TRACEWELL+KALEINDAGRAPH", "PICSURE, XVGR", "XGRACE"},
         {1, 2, 3, 4, 5}},
        {Output_Sub_Page,
         Output_Sub_Grid,
         {"Calculate Profile for each Phase", "Calculate Profile + Backgrounf for each Phase"},
         {2, 3}},
    };
    return v;
}

// The range grids: one row per pattern (at least 4), rows beyond the job's
// patterns labelled "-" and disabled.
void range_rows(int grid, int used, const std::vector<std::optional<std::pair<float, float>>>& values) {
    // From values only the presence of an entry is used, to set the box; the numbers shown come
    // from the job's Plot_Low and Plot_High. The range therefore appears in the row even when the
    // box is off, ready for when it is checked. values needs one entry for each used row.
    const int rows = std::max(4, used);
    gui::WGridRows(grid, rows);
    for (int r = 1; r <= rows; ++r) {
        gui::WGridLabelRow(grid, r, r <= used ? "Pattern " + std::to_string(r) : std::string("-"));
        gui::WGridPutCellCheckBox(grid, 1, r, false);
        if (r <= used) {
            gui::WGridPutCellReal(grid, 2, r, job().r.run.Plot_Low[static_cast<std::size_t>(r - 1)]);
            gui::WGridPutCellReal(grid, 3, r, job().r.run.Plot_High[static_cast<std::size_t>(r - 1)]);
            const bool on = values[static_cast<std::size_t>(r - 1)].has_value();
            gui::WGridPutCellCheckBox(grid, 1, r, on);
            gui::WGridStateCell(grid, 1, r, Cell_State::Enabled);
            // The limits can be edited only while the box of their row is on; follow_patterns
            // keeps this true after each message.
            for (int c = 2; c <= 3; ++c) gui::WGridStateCell(grid, c, r, on ? Cell_State::Enabled : Cell_State::Disabled);
        } else {
            for (int c = 1; c <= 3; ++c) gui::WGridStateCell(grid, c, r, Cell_State::Disabled);
        }
    }
}

void fill_patterns() {
    const engine::Engine_State& s = job();
    const int n = pattern_count();
    for (const One_Of_Page& pg : pattern_one_of()) {
        gui::WDialogSelect(pg.page);
        column_grid_rows(pg.grid, pg.rows, Output_Pattern_Columns, n, "Pattern");
        for (int p = 1; p <= n; ++p) {
            const engine::Pattern_Control& pc = pattern(p);
            // Stays 0, which matches no row, when the control asks for no file.
            int v = 0;
            switch (pg.grid) {
                case Output_Bac_Grid: v = pc.Ppl; break;
                case Output_Fou_Grid: v = pc.Fou; break;
                // The magnitude picks the row, so -4 and 4 both check row 4. store_patterns relies
                // on this to keep the sign of a row that was not changed.
                case Output_Hkl_Grid: v = std::abs(pc.Hkl); break;
                // The value -3 is shown on the same row as 1; other values are looked up as they
                // are.
                case Output_Prf_Grid: v = pc.Prf == -3 ? 1 : pc.Prf; break;
                // Ipr is shared with row 4 of the OUT page. A value of 1 is not among this page's
                // 2 and 3, so it checks nothing here.
                case Output_Sub_Grid: v = pc.Ipr; break;
                default: break;
            }
            put_one_of(pg.grid, p, pg.values, v);
            if (pg.grid == Output_Hkl_Grid && std::abs(pc.Hkl) == 1 && std::abs(pc.Job) >= 2)
                gui::WGridLabelRow(Output_Hkl_Grid, 1, "h,k,l,mult,I_calc,2TH,d_hkl");
        }
    }
    // Both lists start with n empty entries, which means every box off.
    std::vector<std::optional<std::pair<float, float>>> sav(static_cast<std::size_t>(n)), plot(sav);
    for (int p = 1; p <= n; ++p) {
        const std::pair<float, float> range{s.r.run.Plot_Low[static_cast<std::size_t>(p - 1)],
                                            s.r.run.Plot_High[static_cast<std::size_t>(p - 1)]};
        // Appended in pattern order, so entry p - 1 belongs to pattern p. That holds because
        // Open_Output_Options empties the state before this fill; store_patterns later compares
        // the cells with these values.
        open_state().ranges.push_back(range);
        // Rpa belongs to the run, so the list of reflections is on for every pattern or for none.
        // The plot is chosen per pattern through Ls2.
        if (s.r.run.Rpa == 2) sav[static_cast<std::size_t>(p - 1)] = range;
        if (pattern(p).Ls2 == 4) plot[static_cast<std::size_t>(p - 1)] = range;
    }
    gui::WDialogSelect(Output_Sav_Page);
    range_rows(Output_Sav_Grid, n, sav);
    gui::WDialogSelect(Output_Plot_Page);
    range_rows(Output_Plot_Grid, n, plot);
}

void follow_patterns() {
    for (const One_Of_Page& pg : pattern_one_of()) follow_one_of(pg.grid);
    const int n = pattern_count();
    // Every pattern writes the list of reflections or none does.
    for (const Box_Change& ch : box_changes(Output_Sav_Grid)) {
        if (ch.column != 1) continue;
        gui::WDialogSelect(Output_Sav_Page);
        // The first changed box decides for all rows. Checking pattern 2 of 3 checks patterns 1
        // and 3 as well, and clearing any one clears all; the other changes in the list need no
        // look, hence the break.
        for (int r = 1; r <= n; ++r) gui::WGridPutCellCheckBox(Output_Sav_Grid, 1, r, ch.on);
        break;
    }
    // Done after the rows were made alike, so that the rows checked by the rule get their limits
    // enabled too and not just the row the user touched.
    for (const int grid : {Output_Sav_Grid, Output_Plot_Grid}) {
        gui::WDialogSelect(page_of(grid));
        for (int r = 1; r <= n; ++r) {
            const bool on = gui::WGridGetCellCheckBox(grid, 1, r);
            for (int c = 2; c <= 3; ++c) gui::WGridStateCell(grid, c, r, on ? Cell_State::Enabled : Cell_State::Disabled);
        }
    }
}

// A range cell read into value when it reads and no longer shows what the
// opening put: both range grids show the one range of a pattern, and the
// one the user changed gives it.
void get_cell_real(int grid, int column, int row, float opened, float& value) {
    // The comparison is made in float, the type the range is held in, so that widening to double
    // does not make an untouched value look changed. If a pattern opened with 10, the SAV page now
    // says 12 and the plot page still says 10, the 12 is stored and the plot page does not put 10
    // back. An unreadable cell changes nothing.
    double v = 0.0;
    if (gui::WGridGetCellReal(grid, column, row, v) && static_cast<float>(v) != opened) value = static_cast<float>(v);
}

void store_patterns() {
    engine::Engine_State& s = job();
    const int n = pattern_count();
    for (const One_Of_Page& pg : pattern_one_of()) {
        gui::WDialogSelect(pg.page);
        for (int p = 1; p <= n; ++p) {
            engine::Pattern_Control& pc = pattern(p);
            // No value when the column has no box on or more than one. Ppl, Fou, Hkl and Prf then
            // become 0, which switches that file off.
            const std::optional<int> v = one_of(pg.grid, p, pg.values);
            switch (pg.grid) {
                case Output_Bac_Grid: pc.Ppl = v.value_or(0); break;
                case Output_Fou_Grid: pc.Fou = v.value_or(0); break;
                case Output_Hkl_Grid:
                    // The row shows the magnitude: a kept row keeps its sign.
                    if (!v) pc.Hkl = 0;
                    else if (*v != std::abs(pc.Hkl)) pc.Hkl = *v;
                    break;
                case Output_Prf_Grid: pc.Prf = v.value_or(0); break;
                case Output_Sub_Grid:
                    // Without a choice here Ipr is left alone, because store_general has just
                    // given it the 0 or 1 of the OUT page's row 4.
                    if (v) pc.Ipr = *v;
                    break;
                default: break;
            }
        }
    }
    gui::WDialogSelect(Output_Sav_Page);
    bool any = false;
    // follow_patterns keeps the boxes of all patterns alike, so one box on is enough to ask for
    // the list.
    for (int p = 1; p <= n; ++p) any = any || gui::WGridGetCellCheckBox(Output_Sav_Grid, 1, p);
    if (any) {
        // With no box on, Rpa is not touched here; store_output has set it to 0 before calling.
        // The summary and CIF boxes are stored after this and replace the 2 when one of them is
        // on.
        s.r.run.Rpa = 2;
        for (int p = 1; p <= n; ++p) {
            const auto& opened = open_state().ranges[static_cast<std::size_t>(p - 1)];
            get_cell_real(Output_Sav_Grid, 2, p, opened.first, s.r.run.Plot_Low[static_cast<std::size_t>(p - 1)]);
            get_cell_real(Output_Sav_Grid, 3, p, opened.second, s.r.run.Plot_High[static_cast<std::size_t>(p - 1)]);
        }
    }
    gui::WDialogSelect(Output_Plot_Page);
    for (int p = 1; p <= n; ++p) {
        if (!gui::WGridGetCellCheckBox(Output_Plot_Grid, 1, p)) continue;
        // Written over the 0 or 1 that store_general put into Ls2, so the plot wins over row 2 of
        // the OUT page. With the plot box off the value from the OUT page stands.
        pattern(p).Ls2 = 4;
        const auto& opened = open_state().ranges[static_cast<std::size_t>(p - 1)];
        // Comes after the SAV page's ranges: when the user changed the same limit on both pages,
        // the plot page gives the final value.
        get_cell_real(Output_Plot_Grid, 2, p, opened.first, s.r.run.Plot_Low[static_cast<std::size_t>(p - 1)]);
        get_cell_real(Output_Plot_Grid, 3, p, opened.second, s.r.run.Plot_High[static_cast<std::size_t>(p - 1)]);
    }
}

// ---- Phase pages ---------------------------------------------------------------------

// The drawing-program boxes keep the dialog's order ("SCHAKAL Format",
// "STRUPLO Format") and give the Jvi of the dialect kesref writes: STRUPLO
// is 1 and Schakal 2, as the run's listing names them.
const std::vector<int> Sch_Values = {2, 1}, Atm_Values = {1, -1, 2};

// One row of grid 1524 as its cells hold it.
struct Dis_Row {
    bool gc = false, bvs = false;
    // An empty optional means that the cell is blank or cannot be read. That differs from 0:
    // store_phases leaves the job's value alone for an empty one, and put_dis_rows leaves the cell
    // blank.
    std::optional<double> max_distance, max_angle, tolerance;
    std::optional<long> cations, anions;
    std::vector<std::string> cation_names, anion_names;
};

std::optional<double> cell_real(int grid, int c, int r) {
    double v = 0.0;
    if (!gui::WGridGetCellReal(grid, c, r, v)) return std::nullopt;
    return v;
}
std::optional<long> cell_integer(int grid, int c, int r) {
    long v = 0;
    if (!gui::WGridGetCellInteger(grid, c, r, v)) return std::nullopt;
    return v;
}

std::vector<Dis_Row> dis_rows_from_grid() {
    // Rows are read for the job's phases only, not for the blank rows that fill the grid up to
    // three. The name columns are found with the counts in force when the grid was last built, so
    // this has to run before those counts change.
    const Output_Open& o = open_state();
    gui::WDialogSelect(Output_Dis_Page);
    std::vector<Dis_Row> rows;
    for (int r = 1; r <= phase_count(); ++r) {
        Dis_Row d;
        const int g = Output_Dis_Grid;
        d.gc = gui::WGridGetCellCheckBox(g, Dis_Gc, r);
        d.bvs = gui::WGridGetCellCheckBox(g, Dis_Bvs, r);
        d.max_distance = cell_real(g, Dis_Max_Distance, r);
        d.max_angle = cell_real(g, Dis_Max_Angle, r);
        d.tolerance = cell_real(g, Dis_Tolerance, r);
        d.cations = cell_integer(g, Dis_Cations, r);
        d.anions = cell_integer(g, Dis_Anions, r);
        for (int i = 1; i <= o.cation_columns; ++i)
            d.cation_names.push_back(gui::WGridGetCellString(g, Dis_Tolerance + i, r));
        for (int i = 1; i <= o.anion_columns; ++i)
            d.anion_names.push_back(gui::WGridGetCellString(g, Dis_Tolerance + o.cation_columns + i, r));
        rows.push_back(std::move(d));
    }
    return rows;
}

std::vector<Dis_Row> dis_rows_from_job() {
    std::vector<Dis_Row> rows;
    for (int a = 1; a <= phase_count(); ++a) {
        const engine::Phase_Control& pc = phase(a);
        Dis_Row d;
        // Jdi has room for one of the two choices, so a phase with both boxes on is held as Jdi 3
        // with the keyword "BVS". Looking at the keyword as well as at Jdi 4 brings both boxes
        // back.
        d.gc = pc.Jdi == 3;
        d.bvs = pc.Jdi == 4 || trimmed(pc.BVS_Keyword) == "BVS";
        // Negative values are shown as a blank cell. The small margin lets a zero that carries a
        // rounding error through: -0.00005 is shown, -1 is not.
        auto shown = [](float v) { return v >= -0.0001f ? std::optional<double>(v) : std::nullopt; };
        d.max_distance = shown(pc.Max_dst);
        d.max_angle = shown(pc.Max_Dst_Angles);
        d.cations = pc.N_cations;
        d.anions = pc.N_anions;
        // The tolerance is shown only for a phase that has ions; otherwise its cell stays blank.
        if (pc.N_cations > 0 || pc.N_anions > 0) d.tolerance = shown(pc.Tolerance);
        // The count is clamped so that the loop stays inside the array of names, even if the job
        // holds a larger or negative count.
        for (int i = 0; i < std::clamp(pc.N_cations, 0, Output_Max_Ions); ++i)
            d.cation_names.push_back(trimmed(pc.Cation_Names[static_cast<std::size_t>(i)]));
        for (int i = 0; i < std::clamp(pc.N_anions, 0, Output_Max_Ions); ++i)
            d.anion_names.push_back(trimmed(pc.Anion_Names[static_cast<std::size_t>(i)]));
        rows.push_back(std::move(d));
    }
    return rows;
}

// The cells of a row that its boxes enable.
void dis_row_states(int r) {
    const Output_Open& o = open_state();
    const int g = Output_Dis_Grid;
    const bool gc = gui::WGridGetCellCheckBox(g, Dis_Gc, r), bvs = gui::WGridGetCellCheckBox(g, Dis_Bvs, r);
    // The last column of the grid as built now. The first two tests below leave the GC and BVS
    // boxes enabled, so that a row with everything off can be switched on again. With GC alone the
    // two distances open; with BVS the counts, the tolerance and the names open too.
    const int last = Dis_Tolerance + o.cation_columns + o.anion_columns;
    for (int c = 1; c <= last; ++c) {
        bool on = true;
        if (c == Dis_Max_Distance || c == Dis_Max_Angle) on = gc || bvs;
        else if (c >= Dis_Cations) on = bvs;
        gui::WGridStateCell(g, c, r, on ? Cell_State::Enabled : Cell_State::Disabled);
    }
}

void put_dis_rows(const std::vector<Dis_Row>& rows) {
    Output_Open& o = open_state();
    long cations = 0, anions = 0;
    for (const Dis_Row& d : rows) {
        // The grid has as many name columns as the phase with the most ions needs, at most
        // Output_Max_Ions of each kind. Phases with 2 and 3 cations give 3 cation columns; a blank
        // or negative count adds none.
        cations = std::max(cations, std::clamp(d.cations.value_or(0), 0L, long{Output_Max_Ions}));
        anions = std::max(anions, std::clamp(d.anions.value_or(0), 0L, long{Output_Max_Ions}));
    }
    o.cation_columns = static_cast<int>(cations);
    o.anion_columns = static_cast<int>(anions);
    const int g = Output_Dis_Grid;
    gui::WDialogSelect(Output_Dis_Page);
    // The new columns go in before any cell is written. The anion names begin after the cation
    // columns, so going from 2 to 3 cations moves the first anion from the tenth column to the
    // eleventh.
    gui::WGridColumns(g, dis_columns(o.cation_columns, o.anion_columns));
    const int count = static_cast<int>(rows.size());
    const int shown_rows = std::max(3, count);
    gui::WGridRows(g, shown_rows);
    const int last = Dis_Tolerance + o.cation_columns + o.anion_columns;
    // The accepted counts are set to what the cells are about to show. Without this follow_phases
    // would find a difference at each message and rebuild the grid again and again.
    o.cations.assign(rows.size(), 0);
    o.anions.assign(rows.size(), 0);
    for (int r = 1; r <= shown_rows; ++r) {
        // Everything is cleared first, because a cell may still hold text of the earlier layout,
        // such as an anion name where a cation column now lies. The values wanted were already
        // copied into rows by the caller.
        for (int c = 1; c <= last; ++c) gui::WGridClearCell(g, c, r);
        if (r > count) {
            gui::WGridLabelRow(g, r, " ");
            // Rows past the last phase exist to give the grid at least three rows, and take no
            // input.
            for (int c = 1; c <= last; ++c) gui::WGridStateCell(g, c, r, Cell_State::Disabled);
            continue;
        }
        const Dis_Row& d = rows[static_cast<std::size_t>(r - 1)];
        gui::WGridLabelRow(g, r, "Phase " + std::to_string(r));
        gui::WGridPutCellCheckBox(g, Dis_Gc, r, d.gc);
        gui::WGridPutCellCheckBox(g, Dis_Bvs, r, d.bvs);
        if (d.max_distance) gui::WGridPutCellReal(g, Dis_Max_Distance, r, *d.max_distance, Dis_Format);
        if (d.max_angle) gui::WGridPutCellReal(g, Dis_Max_Angle, r, *d.max_angle, Dis_Format);
        if (d.tolerance) gui::WGridPutCellReal(g, Dis_Tolerance, r, *d.tolerance, Dis_Format);
        if (d.cations) gui::WGridPutCellInteger(g, Dis_Cations, r, *d.cations);
        if (d.anions) gui::WGridPutCellInteger(g, Dis_Anions, r, *d.anions);
        o.cations[static_cast<std::size_t>(r - 1)] = d.cations.value_or(0);
        o.anions[static_cast<std::size_t>(r - 1)] = d.anions.value_or(0);
        // Both limits are needed: a phase may have fewer names than the grid has columns, and
        // after a count was lowered it may have more. The surplus names are dropped.
        for (int i = 0; i < o.cation_columns && i < static_cast<int>(d.cation_names.size()); ++i)
            gui::WGridPutCellString(g, Dis_Tolerance + 1 + i, r, d.cation_names[static_cast<std::size_t>(i)]);
        for (int i = 0; i < o.anion_columns && i < static_cast<int>(d.anion_names.size()); ++i)
            gui::WGridPutCellString(g, Dis_Tolerance + o.cation_columns + 1 + i, r,
                                    d.anion_names[static_cast<std::size_t>(i)]);
        // Last, because it reads the GC and BVS boxes put above to decide which cells of the row
        // are open.
        dis_row_states(r);
    }
}

void ions_box() {
    error_box("A phase holds at most " + std::to_string(Output_Max_Ions) + " cation and " +
              std::to_string(Output_Max_Ions) + " anion names");
}

void fill_phases() {
    const int n = phase_count();
    gui::WDialogSelect(Output_Sch_Page);
    column_grid_rows(Output_Sch_Grid, {"SCHAKAL Format", "STRUPLO Format"}, Output_Phase_Columns, n, "Ph.");
    // Sch_Values is {2, 1}, so a Jvi of 2 checks the first row and 1 the second. A Jvi of 11
    // matches neither and is shown on the overlapped peaks page.
    for (int a = 1; a <= n; ++a) put_one_of(Output_Sch_Grid, a, Sch_Values, phase(a).Jvi);
    gui::WDialogSelect(Output_Int_Page);
    column_grid_rows(Output_Int_Grid, {"Overlapped peaks"}, Output_Phase_Columns, n, "Ph.");
    for (int a = 1; a <= n; ++a) {
        gui::WGridPutCellCheckBox(Output_Int_Grid, a, 1, phase(a).Jvi == 11);
        // Only a phase with Jbt 2 may ask for the list of overlapped peaks; store_phases applies
        // the same condition.
        if (phase(a).Jbt != 2) gui::WGridStateCell(Output_Int_Grid, a, 1, Cell_State::Disabled);
    }
    // Builds the name columns and the accepted counts that follow_phases compares with, so the
    // pages must be filled before they are followed. It leaves the geometry page selected.
    Fill_Geometry_Grid('F');
    gui::WDialogSelect(Output_Atm_Page);
    column_grid_rows(Output_Atm_Grid,
                     {"Atoms within a primitive cell for magnetic phase", "Magnetic phase information for MOMENT program",
                      "Atoms inside a conventional cell"},
                     Output_Phase_Columns, n, "Ph.");
    // The geometry values of Jdi, 3 and 4, are not in Atm_Values and check no box here.
    for (int a = 1; a <= n; ++a) put_one_of(Output_Atm_Grid, a, Atm_Values, phase(a).Jdi);
}

// False when a count was refused (and put back).
bool follow_phases() {
    follow_one_of(Output_Sch_Grid);
    follow_one_of(Output_Atm_Grid);
    Output_Open& o = open_state();
    gui::WDialogSelect(Output_Dis_Page);
    bool rebuild = false, refused = false;
    for (int r = 1; r <= phase_count(); ++r) {
        for (const int c : {Dis_Cations, Dis_Anions}) {
            std::vector<long>& accepted = c == Dis_Cations ? o.cations : o.anions;
            const std::optional<long> v = cell_integer(Output_Dis_Grid, c, r);
            // A blank count is passed over, so that clearing the cell to type a new number does
            // not rebuild the grid in between. An unchanged count is passed over too.
            if (!v || *v == accepted[static_cast<std::size_t>(r - 1)]) continue;
            if (*v > Output_Max_Ions) {
                // The count goes back: the phase holds no more names.
                refused = true;
                gui::WDialogSelect(Output_Dis_Page);
                // The last accepted number returns to the cell, so the grid agrees with the
                // accepted list again and the refusal is not repeated at the next message.
                gui::WGridPutCellInteger(Output_Dis_Grid, c, r, accepted[static_cast<std::size_t>(r - 1)]);
                continue;
            }
            accepted[static_cast<std::size_t>(r - 1)] = *v;
            rebuild = true;
        }
    }
    // One message however many counts were refused, and shown after the cells are put back.
    if (refused) ions_box();
    // Reads the grid with the old number of name columns and builds it with the new one, so names
    // already typed survive a change of count. It waits for the end of the loop because rebuilding
    // replaces the lists the loop compares with.
    if (rebuild) Fill_Geometry_Grid('M');
    gui::WDialogSelect(Output_Dis_Page);
    // Run at every message, since a click on GC or BVS opens or closes cells without any rebuild.
    for (int r = 1; r <= phase_count(); ++r) dis_row_states(r);
    return !refused;
}

bool store_phases() {
    const int n = phase_count();
    std::vector<Dis_Row> dis;
    if (open_state().some_atoms) {
        dis = dis_rows_from_grid();
        // All rows are checked before the first write to the job, so a refusal leaves every phase
        // as it was; store_output counts on that. Rows without BVS are not checked because their
        // counts are not stored.
        for (const Dis_Row& d : dis)
            if (d.bvs && (d.cations.value_or(0) > Output_Max_Ions || d.anions.value_or(0) > Output_Max_Ions)) {
                ions_box();
                return false;
            }
    }
    for (int a = 1; a <= n; ++a) {
        engine::Phase_Control& pc = phase(a);
        gui::WDialogSelect(Output_Sch_Page);
        const std::optional<int> v = one_of(Output_Sch_Grid, a, Sch_Values);
        // A format the grid does not offer stays while no box is on.
        const bool offered = pc.Jvi == 0 || pc.Jvi == 1 || pc.Jvi == 2 || pc.Jvi == 11;
        // A Jvi of 2 whose box was cleared becomes 0, but a Jvi of 5, which no box can show,
        // remains 5 until the user checks a format.
        if (v || offered) pc.Jvi = v.value_or(0);
        gui::WDialogSelect(Output_Int_Page);
        // After the drawing formats, so that the list of overlapped peaks takes Jvi when both are
        // checked.
        if (pc.Jbt == 2 && gui::WGridGetCellCheckBox(Output_Int_Grid, a, 1)) pc.Jvi = 11;
    }
    if (open_state().some_atoms) {
        for (int a = 1; a <= n; ++a) {
            engine::Phase_Control& pc = phase(a);
            const Dis_Row& d = dis[static_cast<std::size_t>(a - 1)];
            // GC comes first because Jdi can hold one value. With both boxes on the keyword in the
            // next line keeps the BVS choice, and dis_rows_from_job reads the pair back as two
            // boxes.
            pc.Jdi = d.gc ? 3 : d.bvs ? 4 : 0;
            pc.BVS_Keyword = d.bvs ? "BVS" : "";
            // A blank cell leaves the job's number alone, and a negative one is stored as 0.
            auto positive = [](std::optional<double> v, float& target) {
                if (v) target = static_cast<float>(std::max(*v, 0.0));
            };
            if (d.gc || d.bvs) {
                positive(d.max_distance, pc.Max_dst);
                positive(d.max_angle, pc.Max_Dst_Angles);
            }
            // Counts, tolerance and names are written only while BVS is on. Switching it off keeps
            // the phase's earlier ions in the job.
            if (d.bvs) {
                if (d.cations) pc.N_cations = static_cast<int>(std::max(*d.cations, 0L));
                if (d.anions) pc.N_anions = static_cast<int>(std::max(*d.anions, 0L));
                positive(d.tolerance, pc.Tolerance);
                // Names of 4 characters, held trimmed as the reader holds them.
                for (int i = 0; i < Output_Max_Ions; ++i) {
                    // Gives an empty name for a place without a cell, which happens when the count
                    // exceeds the names read. The second trim is needed because the cut to four
                    // characters can leave blanks at the end: "Na  +1" is cut to "Na  " and ends
                    // as "Na".
                    auto name = [](const std::vector<std::string>& names, int k, int count) {
                        std::string t = k < count && k < static_cast<int>(names.size())
                                            ? trimmed(names[static_cast<std::size_t>(k)])
                                            : std::string();
                        if (t.size() > 4) t.resize(4);
                        return trimmed(t);
                    };
                    // Only the places within the stored count are written; names beyond it are
                    // left in the array.
                    if (i < pc.N_cations) pc.Cation_Names[static_cast<std::size_t>(i)] = name(d.cation_names, i, pc.N_cations);
                    if (i < pc.N_anions) pc.Anion_Names[static_cast<std::size_t>(i)] = name(d.anion_names, i, pc.N_anions);
                }
            }
        }
        // After the geometry page, which has just set Jdi to 3, 4 or 0. A choice on the atoms page
        // replaces that value, and with no single box on the geometry value stands.
        gui::WDialogSelect(Output_Atm_Page);
        for (int a = 1; a <= n; ++a)
            if (const std::optional<int> v = one_of(Output_Atm_Grid, a, Atm_Values)) phase(a).Jdi = *v;
    }
    // The writer gives Jvi and Jdi (and the distance line) on the phase's
    // second control line, written only when More is set.
    for (int a = 1; a <= n; ++a) {
        engine::Phase_Control& pc = phase(a);
        // More is raised from 0 to 1 only; a value already set is kept, and it is not taken back
        // when Jvi and Jdi are both 0.
        if ((pc.Jvi != 0 || pc.Jdi != 0) && pc.More == 0) pc.More = 1;
    }
    return true;
}

// ---- The dialog -------------------------------------------------------------------------

void sav_page_state() {
    gui::WDialogSelect(Output_Pattern_Page);
    // The list of reflections, the summary and the CIF file all go through the one value Rpa, so
    // the SAV tab is closed while either of the other two is chosen. The pattern page stays
    // selected on return.
    const bool rpa = open_state().summary || open_state().cif;
    gui::WDialogTabState(Output_Pattern_Tabs, Output_Sav_Page, rpa ? Field_State::Disabled : Field_State::Enabled);
}

void follow_main() {
    Output_Open& o = open_state();
    gui::WDialogSelect(Output_Dialog);
    bool summary = gui::WDialogGetCheckBox(Output_Rpa_Summary), cif = gui::WDialogGetCheckBox(Output_Rpa_Cif);
    // The box that was off at the last message and is on now wins, and the other is cleared. With
    // CIF on, checking the summary clears CIF; both may be off together.
    if (summary && !o.summary && cif) {
        cif = false;
        gui::WDialogPutCheckBox(Output_Rpa_Cif, false);
    } else if (cif && !o.cif && summary) {
        summary = false;
        gui::WDialogPutCheckBox(Output_Rpa_Summary, false);
    }
    // The tab is touched only when one of the boxes has really changed, although this runs after
    // every message.
    const bool changed = summary != o.summary || cif != o.cif;
    o.summary = summary;
    o.cif = cif;
    if (changed) sav_page_state();
}

// The order matters at the end: the boxes are noted after all the rules have written their
// corrections. The main dialog is selected again because the rules leave one of the pages current.
bool follow_all() {
    follow_main();
    follow_general();
    follow_patterns();
    const bool accepted = follow_phases();
    note_boxes();
    gui::WDialogSelect(Output_Dialog);
    return accepted;
}

// The title for the layout chosen: "COMM " in front for the single-pattern
// layout, a leading "COMM" taken away for the other. The writer takes a
// title beginning with the four letters as the single-pattern one; what is
// taken away is the word "COMM" only, so that a title that merely begins
// with those letters ("COMMENSURATE ...") keeps them.
std::string title_for_layout(const std::string& title, bool single) {
    const std::string t = trimmed(title);
    // On a title shorter than four letters compare works with what there is and finds it
    // different, so short and empty titles need no test of their own. t[4] is read below only once
    // the length is known to exceed four.
    const bool letters = t.compare(0, 4, "COMM") == 0;
    const bool comm = letters && (t.size() == 4 || t[4] == ' ' || t[4] == '\t');
    if (single) {
        // A title that starts with the four letters already reads as the single-pattern layout, so
        // nothing is added and a second "COMM " cannot pile up.
        if (letters) return title;
        std::string out = "COMM " + title;
        // The record holds 150 characters. A title of 148 grows to 153 with the prefix and loses
        // its last three.
        if (out.size() > 150) out.resize(150);
        return out;
    }
    // "COMM Quartz" becomes "Quartz" and "COMM" alone becomes an empty title, while "COMMENSURATE
    // phase" is returned unchanged.
    return comm ? trimmed(std::string_view(t).substr(4)) : title;
}

bool store_output() {
    // A count refused by the last change keeps the dialog open.
    if (!follow_all()) return false;
    engine::Engine_State& s = job();
    // Full copies, taken before the first write, so that the comparison below sees the values as
    // they were and not the ones being stored.
    const engine::Run_Control run_before = s.r.run;
    const engine::Run_Header header_before = s.kept.header;
    const std::vector<engine::Pattern_Control> patterns_before(s.r.pattern.begin(), s.r.pattern.end());
    const std::vector<engine::Phase_Control> phases_before(s.r.phase.begin(), s.r.phase.end());
    // The phase pages first: a refused count stores nothing at all.
    if (!Output_Phase_Pages('S')) return false;
    // Cleared here because the three choices sharing Rpa only set it when they are on. The SAV
    // page may give 2, then the summary 1 or the CIF file -1; with none of them it stays 0.
    s.r.run.Rpa = 0;
    // General pages before pattern pages, since both write Ipr and Ls2 and the pattern pages have
    // to come last.
    Dialog_Output_Pages('S');
    Output_Pattern_Pages('S');
    gui::WDialogSelect(Output_Dialog);
    s.r.run.Pcr = gui::WDialogGetOption(Output_Pcr_List) == 2 ? 2 : 1;
    const bool single = gui::WDialogGetCheckBox(Output_Single_Layout);
    s.kept.header.Single_Pattern_Layout = single;
    s.kept.header.Title = title_for_layout(s.kept.header.Title, single);
    if (gui::WDialogGetCheckBox(Output_Rpa_Summary)) s.r.run.Rpa = 1;
    if (gui::WDialogGetCheckBox(Output_Rpa_Cif)) s.r.run.Rpa = -1;
    s.r.run.Sym = gui::WDialogGetCheckBox(Output_Sym) ? 1 : 0;
    // Judged by value, not by whether OK was pressed: an OK that alters nothing leaves the job's
    // edited and saved marks alone.
    const bool changed = !(s.r.run == run_before) || !(s.kept.header == header_before) ||
                         !std::equal(patterns_before.begin(), patterns_before.end(), s.r.pattern.begin()) ||
                         !std::equal(phases_before.begin(), phases_before.end(), s.r.phase.begin());
    if (changed) {
        editor().Job_Edited = true;
        editor().Job_Saved = false;
    }
    return true;
}

// Lets the page functions accept their mode letter in either case; other characters pass through
// and end in the default branch.
char upper(char mode) { return mode >= 'a' && mode <= 'z' ? static_cast<char>(mode - 'a' + 'A') : mode; }

}  // namespace

void Register_Output_Dialogs() { register_tables(); }

// 'F' fills the cells from the job, 'S' stores them into it and 'M' applies the rules after a
// message. Any other letter does nothing and returns false.
bool Dialog_Output_Pages(char mode) {
    switch (upper(mode)) {
        case 'F': fill_general(); return true;
        case 'S': store_general(); return true;
        case 'M': follow_general(); return true;
        default: return false;
    }
}

bool Output_Pattern_Pages(char mode) {
    switch (upper(mode)) {
        case 'F': fill_patterns(); return true;
        case 'S': store_patterns(); return true;
        case 'M': follow_patterns(); return true;
        default: return false;
    }
}

// Unlike the other two page functions, 'S' and 'M' can return false here for a valid mode: too
// many ions were asked for. The callers must not ignore it.
bool Output_Phase_Pages(char mode) {
    switch (upper(mode)) {
        case 'F': fill_phases(); return true;
        case 'S': return store_phases();
        case 'M': return follow_phases();
        default: return false;
    }
}

void Fill_Geometry_Grid(char mode) {
    // 'F' starts from the job. Any other mode rebuilds the grid from its own cells, which keeps
    // what the user has typed but not yet stored.
    if (upper(mode) == 'F') put_dis_rows(dis_rows_from_job());
    else put_dis_rows(dis_rows_from_grid());
}

void Open_Output_Options() {
    register_tables();
    Output_Open& o = open_state();
    // Starts from an empty state. fill_patterns appends to ranges, so leftovers of an earlier
    // opening would shift every pattern's range.
    o = Output_Open{};
    const engine::Engine_State& s = job();
    gui::WDialogLoad(Output_Dialog);
    gui::WDialogPutOption(Output_Pcr_List, s.r.run.Pcr == 1 ? 1 : 2);
    // The single-pattern layout can be chosen only for a job with fewer than two patterns;
    // otherwise the box is disabled.
    if (s.kept.header.NPATT < 2) gui::WDialogPutCheckBox(Output_Single_Layout, s.kept.header.Single_Pattern_Layout);
    else gui::WDialogFieldState(Output_Single_Layout, Field_State::Disabled);
    // A negative Rpa means CIF and 1 means the summary. Noting them here keeps follow_main from
    // taking the boxes put below for fresh clicks, and sav_page_state needs them before the first
    // message.
    o.cif = s.r.run.Rpa < 0;
    o.summary = s.r.run.Rpa == 1;
    gui::WDialogPutCheckBox(Output_Rpa_Cif, o.cif);
    gui::WDialogPutCheckBox(Output_Rpa_Summary, o.summary);
    gui::WDialogPutCheckBox(Output_Sym, s.r.run.Sym > 0);
    Dialog_Output_Pages('F');
    sav_page_state();
    Output_Pattern_Pages('F');
    bool atoms = false, jbt2 = false;
    for (int a = 1; a <= phase_count(); ++a) {
        atoms = atoms || phase(a).Nat > 0;
        jbt2 = jbt2 || phase(a).Jbt == 2;
    }
    o.some_atoms = atoms;
    gui::WDialogSelect(Output_Phase_Page);
    // Geometry and atom lists need a phase with atoms, and the overlapped peaks list a phase with
    // Jbt 2. One such phase is enough to leave the tab open; single columns are disabled by
    // fill_phases.
    if (!atoms) {
        gui::WDialogTabState(Output_Phase_Tabs, Output_Dis_Page, Field_State::Disabled);
        gui::WDialogTabState(Output_Phase_Tabs, Output_Atm_Page, Field_State::Disabled);
    }
    if (!jbt2) gui::WDialogTabState(Output_Phase_Tabs, Output_Int_Page, Field_State::Disabled);
    Output_Phase_Pages('F');
    // After all the pages are filled, so that the first message is compared with the boxes as
    // opened and only the user's clicks count as changes.
    note_boxes();
    gui::WDialogSelect(Output_Dialog);
}

void Run_Output_Options() {
    gui::WDialogSelect(Output_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    gui::WDialogSize(Output_Dialog_Width, Output_Dialog_Height);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Messages of other windows are taken from the queue and dropped while this loop runs.
        if (m.window != Output_Dialog) continue;
        // Closing the window acts as Cancel: the loop ends without storing anything.
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == 2) break;
            if (m.value1 == 1) {
                // A refused count keeps the dialog open. store_output has already applied the
                // rules by then, so the follow_all below is skipped; the count was put back, and a
                // second OK can go through.
                if (store_output()) break;
                continue;
            }
            if (m.value1 == 9) {
                const std::string& dir = editor().settings.help_directory;
                gui::WHelpFile(dir + "dialog_output.htm");
                // The open tab is asked of the main dialog, so it has to be current. The general
                // help page is opened first and the page for the tab after it.
                gui::WDialogSelect(Output_Dialog);
                switch (gui::WDialogGetTab(Output_Tabs)) {
                    case Output_General_Page: gui::WHelpFile(dir + "dialog_outputgeneral.htm"); break;
                    case Output_Pattern_Page: gui::WHelpFile(dir + "dialog_outputpattern.htm"); break;
                    case Output_Phase_Page: gui::WHelpFile(dir + "dialog_outputphase.htm"); break;
                    default: break;
                }
            }
        }
        // Reached by every message that does not end the dialog or fail on OK, whatever its kind,
        // which is why the rules must do no harm when nothing has changed.
        follow_all();
    }
    gui::WDialogSelect(Output_Dialog);
    // Unloads only if the selection above took effect, so that another dialog that happens to be
    // current is not unloaded in its place.
    if (gui::Current_Dialog() == Output_Dialog) gui::WDialogUnload();
}

void Dialog_Output_Options() {
    // Without a job there is nothing to show, and job() could not be used by anything that
    // follows.
    if (!editor().job) return;
    Open_Output_Options();
    Run_Output_Options();
}

}  // namespace kestrel::ctlcraft
