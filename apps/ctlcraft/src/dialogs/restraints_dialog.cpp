// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints dialog. A variable cell offers every refined parameter of
// the job (blank first); the entry shown for parameter number p is the
// first whose code carries p, and the number stored for an entry is the
// number its code carries, so that no name is matched by its text. The
// counts are held to what the job can store: a limits row for each of the
// grid's rows and the job's limit slots, 30 linear restraints, 50 soft
// restraints of each kind (the grid's rows); a larger count is refused by
// a box. A limits row without a parameter number is not stored.
#include "dialogs/restraints_dialog.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <tuple>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/constraints_dialog.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "parameters/parameter_cells.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

// The position of a text is its entry number less one, and Operator_Entry and Entry_Operator
// compute positions by fixed offsets, so inserting or reordering a text changes the meaning of
// stored operators. Operator 1 is entry 3 at index 2; operator 25 is entry 28 at index 27, one
// further along because of the second heading.
const std::array<std::string_view, Operator_Entries> Operator_Entry_Texts = {
    "",
    "Non-Hexagonal Frames",
    "( x, y, z)", "(-x,-y, z)", "(-x, y,-z)", "( x,-y,-z)", "( z, x, y)", "( z,-x,-y)",
    "(-z,-x, y)", "(-z, x,-y)", "( y, z, x)", "(-y, z,-x)", "( y,-z,-x)", "(-y,-z, x)",
    "( y, x,-z)", "(-y,-x,-z)", "( y,-x, z)", "(-y, x, z)", "( x, z,-y)", "(-x, z, y)",
    "(-x,-z,-y)", "( x,-z, y)", "( z, y,-x)", "( z,-y, x)", "(-z, y, x)", "(-z,-y,-x)",
    "Hexagonal Frames",
    "( x,    y, z)", "(  -y, x-y, z)", "(-x+y,-x  , z)", "(-x   ,   -y, z)", "(   y,-x+y, z)",
    "( x-y, x  , z)", "(    y, x  ,-z)", "( x-y,   -y,-z)", "(-x   ,-x+y,-z)", "(   -y,-x   ,-z)",
    "(-x+y,   y,-z)", "( x   , x-y,-z)",
};

namespace {

using engine::Engine_State;
using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

// Turns an int index into a container index. The argument must not be negative: at(-1) would wrap
// to the largest size_t, so the callers subtract one only from numbers known to be at least 1.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// Fortran edit descriptors: F10.5 is a field of ten characters with five decimals, F8.4 one of
// eight with four.
constexpr const char* F10_5 = "(F10.5)";
constexpr const char* F8_4 = "(F8.4)";
constexpr const char* F8_5 = "(F8.5)";
constexpr int Real_Width = 44, Text_Width = 40, Translation_Width = 100, Option_Width = 90, Box_Width = 12;

// What the open dialog knows beyond its fields. Open_Restraints fills it, show_rows keeps the row
// counts up to date, read_blocks and store go by it, and close_dialog resets it.
struct Open_Dialog {
    std::vector<std::string> variables;   // entry 1 blank
    // Runs parallel to variables, so both must be extended together. Several entries may carry the
    // same number when parameters share a code.
    std::vector<int> variable_number;     // the parameter number of each entry (0: none)
    // False for a job without phases. The three soft-restraint tabs are then disabled, and neither
    // read_blocks nor store touches their blocks.
    bool phases = false;
    bool moments = false;                 // the moment page rather than the angle page
    // Index 0 is limits, 1 linear, 2 distance, 3 angle, 4 moment, the order of page_grids.
    // read_blocks walks these counts and not the spin fields, so a grid is never read past the
    // rows it was given.
    int rows[5] = {0, 0, 0, 0, 0};        // rows shown per page, in page order
};

// One static instance serves all functions here, so one restraints dialog can be open at a time.
Open_Dialog& open_dialog() {
    static Open_Dialog d;
    return d;
}

// Needs an open job, as the pointer is followed unchecked; Open_Restraints tests it before
// anything else runs.
Engine_State& job() { return editor().job->state; }

// Drops trailing blanks only; leading blanks and tabs stay, and a text of blanks alone becomes
// empty.
std::string rstrip(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The pages' counts and grids in page order.
struct Page_Grid {
    // The capacity is the largest count the block may take. follow_counts cuts a larger entry down
    // to it, and Open_Restraints refuses a job that already holds more.
    int page, count, grid, capacity;
};
std::array<Page_Grid, 5> page_grids() {
    // Worked out at each call, as the size of ILI belongs to the job: with 60 slots the limits
    // grid takes 60 rows, with 400 it takes 100. store relies on this bound when it writes ILI by
    // row.
    const int limits = std::min(Restraint_Spin_Max, static_cast<int>(editor().job->arrays.ILI.size()));
    return {{{Limits_Page, Limits_Count, Limits_Grid, limits},
             {Linear_Page, Linear_Count, Linear_Grid, engine::N_LINC},
             {Distance_Page, Distance_Count, Distance_Grid, Restraint_Grid_Rows},
             {Angle_Page, Angle_Count, Angle_Grid, Restraint_Grid_Rows},
             {Moment_Page, Moment_Count, Moment_Grid, Restraint_Grid_Rows}}};
}

// Describes the five pages and then the tab dialog that holds them. The column order set here is
// the numbering used by fill and read_blocks, so a column added or moved must be followed in both.
void Register_Restraints_Dialogs() {
    auto count = [](int id, const char* label) {
        gui::Dialog_Field f{id, Field_Kind::Integer, label};
        f.minimum = 0;
        // Every count field goes up to the same maximum, also the linear one, whose block takes
        // fewer rows. The tighter bound is applied by follow_counts, which can then tell the user
        // why the count was cut.
        f.maximum = Restraint_Spin_Max;
        return f;
    };
    auto phase = [](int id) {
        gui::Dialog_Field f{id, Field_Kind::Integer, "Phase:"};
        f.minimum = 1;
        f.maximum = engine::NPHT;
        return f;
    };
    auto real = [](const char* h, const char* fmt) { return gui::Grid_Column{h, Cell_Kind::Real, Real_Width, false, fmt}; };
    auto text = [](const char* h) { return gui::Grid_Column{h, Cell_Kind::Text, Text_Width}; };
    auto option = [](const char* h) { return gui::Grid_Column{h, Cell_Kind::Option, Option_Width}; };
    auto box = [](const char* h) { return gui::Grid_Column{h, Cell_Kind::Check_Box, Box_Width}; };
    auto shift = [](const char* h) { return gui::Grid_Column{h, Cell_Kind::Text, Translation_Width}; };

    gui::Dialog_Field limits{Limits_Grid, Field_Kind::Grid, ""};
    limits.columns = {option("Variable"), real("Low Limit", F10_5), real("High Limit", F10_5), real("Step", F10_5),
                      box("BP")};
    gui::Register_Dialog({Limits_Page, "Range Limits  Relations",
                          {count(Limits_Count, "Number of  Range Limiting relations:"), limits}});

    gui::Dialog_Field linear{Linear_Grid, Field_Kind::Grid, ""};
    linear.columns = {text("Name"), {"N. Coeff", Cell_Kind::Integer, Text_Width}, real("Value", F10_5),
                      real("Sigma", F10_5)};
    // Ten pairs follow the four fixed columns, so coefficient k is column 3 + 2k and its variable
    // column 4 + 2k: the first pair is 5 and 6, the tenth 23 and 24.
    for (int k = 1; k <= 10; ++k) {
        linear.columns.push_back({"Coeff " + std::to_string(k), Cell_Kind::Real, Real_Width, false, F10_5});
        linear.columns.push_back({"Variable " + std::to_string(k), Cell_Kind::Option, Option_Width});
    }
    gui::Register_Dialog({Linear_Page, "Linear Restraints Relations",
                          {count(Linear_Count, "Number of linear restrains:"), linear}});

    gui::Dialog_Field dist{Distance_Grid, Field_Kind::Grid, ""};
    // The C box must stay directly right of its rotation column, here and in the angle grid,
    // because put_operator and operator_cell address it as column + 1.
    dist.columns = {text("Atom #1"), text("Atom #2"), option("Rotation Part #2"), box("C"), shift("Traslation #2"),
                    real("Distance", F8_4), real("Sigma", F8_4)};
    gui::Register_Dialog({Distance_Page, "Atoms distance restraints",
                          {phase(Restraint_Phase), {Restraint_Phase_Name, Field_Kind::Label, ""},
                           count(Distance_Count, "Number of Distance Restraints:"), dist}});

    gui::Dialog_Field ang{Angle_Grid, Field_Kind::Grid, ""};
    ang.columns = {text("Atom #1"), text("Atom #2"), text("Atom #3"), option("Rotation Part #2"), box("C"),
                   option("Rotarion Part #3"), box("C"), shift("Traslation #2"), shift("Traslation #3"),
                   real("Angle", F8_4), real("Sigma", F8_4)};
    gui::Register_Dialog({Angle_Page, "Atoms angle restraints",
                          {phase(Angle_Phase), {Angle_Phase_Name, Field_Kind::Label, ""},
                           count(Angle_Count, "Number of Angle Restraints:"), ang}});

    gui::Dialog_Field mom{Moment_Grid, Field_Kind::Grid, ""};
    mom.columns = {text("Atom"), real("Moment", F8_5), real("Sigma", F8_5)};
    gui::Register_Dialog({Moment_Page, "Magnetic momements restraints",
                          {phase(Moment_Phase), {Moment_Phase_Name, Field_Kind::Label, ""},
                           count(Moment_Count, "Number of Magnetic Moment Restraints:"), mom}});

    gui::Dialog_Field tabs{Restraints_Tabs, Field_Kind::Tab, ""};
    // The tab order is the page order of page_grids.
    tabs.pages = {Limits_Page, Linear_Page, Distance_Page, Angle_Page, Moment_Page};
    gui::Register_Dialog({Restraints_Dialog,
                          "Restraints Information",
                          {tabs,
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"},
                           {9, Field_Kind::Push_Button, "Help"}}});
}

// The variable list: blank, then the refined names of the four families,
// each entry with the number its code carries.
void build_variables() {
    Open_Dialog& d = open_dialog();
    Engine_State& s = job();
    // The blank entry stands for no parameter and carries number 0, so a cell left on it reads
    // back as 0.
    d.variables.assign(1, std::string(20, ' '));
    d.variable_number.assign(1, 0);
    // keys, families and the lists in Refined_Names are matched by position: keys[f] builds the
    // list that is then read at index f for families[f].
    const char* keys[] = {"gl", "xl", "pa", "nv"};
    const Code_Family families[] = {Code_Family::Pattern, Code_Family::Atom, Code_Family::Phase,
                                    Code_Family::Vector};
    for (std::size_t f = 0; f < 4; ++f) {
        Build_Refined_Name_List(s, keys[f]);
        const auto& names = code_grid_state().Refined_Names[f];
        // Counts refined slots only, as the name list has no entry for a slot whose number is 0.
        // With slot numbers 0, 4, 0, 9 the second slot takes names[0] and the fourth names[1].
        std::size_t i = 0;
        for (const Code_Slot& c : Family_Slots(s, families[f])) {
            const int n = Code_Rounded_Number(*c.code);
            if (n == 0) continue;
            // Should the list be shorter than the refined slots, the name is made from the slot
            // itself, so that texts and numbers stay in step.
            d.variables.push_back(i < names.size() ? names[i] : Code_Slot_Name(s, c));
            d.variable_number.push_back(n);
            ++i;
        }
    }
}

// The entry that shows parameter number p: the first whose code carries
// it (1, the blank entry, when none does).
int variable_entry(int p) {
    const auto& nums = open_dialog().variable_number;
    if (p < 1) return 1;
    for (std::size_t i = 1; i < nums.size(); ++i)
        if (nums[i] == p) return static_cast<int>(i) + 1;
    return 1;
}

// The inverse of variable_entry. An entry outside the list gives 0, the same as the blank one, so
// callers need a single test for a missing parameter.
int entry_number(int entry) {
    const auto& nums = open_dialog().variable_number;
    if (entry < 1 || static_cast<std::size_t>(entry) > nums.size()) return 0;
    return nums[at(entry - 1)];
}

std::vector<std::string> operator_items() {
    return std::vector<std::string>(Operator_Entry_Texts.begin(), Operator_Entry_Texts.end());
}

// Leaves the page selected, which follow_counts relies on when it goes on to the grid. The value
// is clamped while still a long, so a huge entry cannot overflow on its way to int.
int spin(int page, int field) {
    gui::WDialogSelect(page);
    gui::WInfoError();
    const long v = gui::WDialogGetInteger(field);
    return static_cast<int>(std::clamp<long>(v, 0, Restraint_Spin_Max));
}

// A grid follows its count: rows set and labelled, the variable columns
// loaded again (the limits' variables back to the blank entry); 0 disables it.
void show_rows(std::size_t i, int n, bool reset_variables) {
    Open_Dialog& d = open_dialog();
    const Page_Grid g = page_grids()[i];
    gui::WDialogSelect(g.page);
    if (n == 0) {
        // A grid without rows is disabled and not resized, so its old row count remains in the
        // control; only rows[i] says that nothing is shown.
        gui::WGridState(g.grid, Cell_State::Disabled);
        d.rows[i] = 0;
        return;
    }
    gui::WGridState(g.grid, Cell_State::Enabled);
    // Taken before the resize, since afterwards the new rows could not be told from those that
    // were there.
    const int old = gui::Grid_Row_Count(g.grid);
    gui::WGridRows(g.grid, n);
    for (int r = 1; r <= n; ++r) gui::WGridLabelRow(g.grid, r, Restraint_Row_Label(r));
    if (g.grid == Limits_Grid) {
        gui::WGridPutMenu(g.grid, 1, d.variables);
        for (int r = 1; r <= n; ++r)
            if (reset_variables || r > old) gui::WGridPutCellOption(g.grid, 1, r, 1);
    } else if (g.grid == Linear_Grid) {
        // The same list goes into all ten variable columns, 6, 8 and so on up to 24.
        for (int k = 1; k <= 10; ++k) gui::WGridPutMenu(g.grid, 4 + 2 * k, d.variables);
    } else if (g.grid == Distance_Grid) {
        gui::WGridPutMenu(g.grid, 3, operator_items());
    } else if (g.grid == Angle_Grid) {
        gui::WGridPutMenu(g.grid, 4, operator_items());
        gui::WGridPutMenu(g.grid, 6, operator_items());
    }
    d.rows[i] = n;
}

// Selects the outer dialog to ask for the tab, so the caller must select its page again before
// touching a field there; spin does so.
bool page_enabled(int page) {
    gui::WDialogSelect(Restraints_Dialog);
    return gui::Dialog_Tab_State(Restraints_Tabs, page) == Field_State::Enabled;
}

// A count above what the job stores is refused: the box names the limit
// and the spin field goes back to it.
void follow_counts() {
    Open_Dialog& d = open_dialog();
    const auto grids = page_grids();
    for (std::size_t i = 0; i < grids.size(); ++i) {
        // A disabled page keeps the row count it has, which is 0 from the start of the dialog, so
        // a block that does not apply is never given rows.
        if (!page_enabled(grids[i].page)) continue;
        int n = spin(grids[i].page, grids[i].count);
        // A linear count of 45 brings up the box, is put back to 30 in the field and goes on as
        // 30, so the next pass finds an allowed count and does not complain again.
        if (n > grids[i].capacity) {
            Parameter_Error_Box("At most " + std::to_string(grids[i].capacity) + " rows can be stored here: " +
                                std::to_string(n) + " were asked for");
            n = grids[i].capacity;
            gui::WDialogSelect(grids[i].page);
            gui::WDialogPutInteger(grids[i].count, n);
        }
        // Without this test every message would set up the grids anew and put the limits'
        // variables back to blank while the user is working.
        if (n != d.rows[i]) show_rows(i, n, true);
    }
}

// The sign of m is shown apart from the rotation: operator -5 selects entry 7, the one of operator
// 5, and ticks the box beside it.
void put_operator(int grid, int column, int row, int m) {
    gui::WGridPutCellOption(grid, column, row, Operator_Entry(m));
    gui::WGridPutCellCheckBox(grid, column + 1, row, m < 0);
}

// Copies the job into the grids. On each page the count is set and show_rows called before any
// cell is written, because the cells need their rows and the option cells their menus.
void fill() {
    Open_Dialog& d = open_dialog();
    Engine_State& s = job();
    engine::Dynamic_Arrays& a = editor().job->arrays;
    const auto grids = page_grids();
    // Limits.
    const int nre = std::clamp(s.r.run.Nre, 0, grids[0].capacity);
    gui::WDialogSelect(Limits_Page);
    gui::WDialogPutInteger(Limits_Count, nre);
    show_rows(0, nre, true);
    for (int r = 1; r <= nre; ++r) {
        // ILI holds a parameter number for each row, and the two limits are looked up by that
        // number, not by the row: if row 1 holds 7, its limits are element 6 of VLIM1 and VLIM2. A
        // number outside them shows zeros.
        const int n = a.ILI.data[at(r - 1)];
        const bool known = n >= 1 && n <= static_cast<int>(std::min(a.VLIM1.size(), a.VLIM2.size()));
        gui::WGridPutCellOption(Limits_Grid, 1, r, variable_entry(n));
        gui::WGridPutCellReal(Limits_Grid, 2, r, known ? a.VLIM1.data[at(n - 1)] : 0.0, F10_5);
        gui::WGridPutCellReal(Limits_Grid, 3, r, known ? a.VLIM2.data[at(n - 1)] : 0.0, F10_5);
        const auto& lim = s.r.limits;
        // Steps and boundary flags are kept by row, unlike the limits, and may be shorter than the
        // row count; a missing element shows as 0 or unticked.
        gui::WGridPutCellReal(Limits_Grid, 4, r, at(r - 1) < lim.Step.size() ? lim.Step[at(r - 1)] : 0.0, F10_5);
        gui::WGridPutCellCheckBox(Limits_Grid, 5, r, at(r - 1) < lim.Bound.size() && lim.Bound[at(r - 1)] != 0);
    }
    // Linear restraints.
    const auto& list = s.kept.restraints;
    // The stored count is not trusted over the list: the smaller of the two is shown, so the loop
    // below cannot run past the end.
    const int nli = std::clamp(std::min(s.r.run.NLI, static_cast<int>(list.size())), 0, engine::N_LINC);
    gui::WDialogSelect(Linear_Page);
    gui::WDialogPutInteger(Linear_Count, nli);
    show_rows(1, nli, true);
    for (int r = 1; r <= nli; ++r) {
        const engine::Linear_Restraint& lr = list[at(r - 1)];
        // The clamped number steers the cells, as coefficients and parameters are indexed up to
        // ten; the N. Coeff cell itself shows the number as stored.
        const int terms = std::clamp(lr.Restraint_Terms, 0, 10);
        gui::WGridPutCellString(Linear_Grid, 1, r, rstrip(lr.Restraint_Id));
        gui::WGridPutCellInteger(Linear_Grid, 2, r, lr.Restraint_Terms);
        gui::WGridPutCellReal(Linear_Grid, 3, r, lr.Restraint_Value, F10_5);
        gui::WGridPutCellReal(Linear_Grid, 4, r, lr.Restraint_Sigma, F10_5);
        for (int k = 1; k <= 10; ++k) {
            if (k <= terms) {
                gui::WGridPutCellReal(Linear_Grid, 3 + 2 * k, r, lr.Restraint_Coeff[at(k - 1)], F10_5);
                gui::WGridPutCellOption(Linear_Grid, 4 + 2 * k, r, variable_entry(lr.Restraint_Param[at(k - 1)]));
            } else {
                gui::WGridStateCell(Linear_Grid, 3 + 2 * k, r, Cell_State::Disabled);
                gui::WGridStateCell(Linear_Grid, 4 + 2 * k, r, Cell_State::Disabled);
            }
        }
    }
    // The phase pages show phase 1.
    gui::WDialogSelect(Restraints_Dialog);
    // Returning here leaves the counts of the three soft-restraint grids at 0, which fits their
    // disabled tabs.
    if (!d.phases) {
        for (int p : {Distance_Page, Angle_Page, Moment_Page})
            gui::WDialogTabState(Restraints_Tabs, p, Field_State::Disabled);
        return;
    }
    // Of the angle and moment pages exactly one stays enabled, chosen by the flag that read_blocks
    // and store test as well.
    gui::WDialogTabState(Restraints_Tabs, d.moments ? Angle_Page : Moment_Page, Field_State::Disabled);
    const engine::Phase_Control& pc = s.r.phase[0];
    const engine::Soft_Constraints& soft = s.r.atom_tables.Soft[0];
    const std::string name = rstrip(pc.Phase_Name);
    for (auto [page, spin_id, label] : {std::array<int, 3>{Distance_Page, Restraint_Phase, Restraint_Phase_Name},
                                        std::array<int, 3>{Angle_Page, Angle_Phase, Angle_Phase_Name},
                                        std::array<int, 3>{Moment_Page, Moment_Phase, Moment_Phase_Name}}) {
        gui::WDialogSelect(page);
        gui::WDialogRangeInteger(spin_id, 1, std::max(s.r.run.Nph, 1));
        gui::WDialogPutInteger(spin_id, 1);
        gui::WDialogPutString(label, name);
    }
    // Held to the list's length as well as to the grid, so a count larger than the stored
    // restraints reads nothing beyond them.
    const int dis = std::clamp(std::min(pc.Dis, static_cast<int>(soft.Distances.size())), 0, Restraint_Grid_Rows);
    gui::WDialogSelect(Distance_Page);
    gui::WDialogPutInteger(Distance_Count, dis);
    show_rows(2, dis, true);
    for (int r = 1; r <= dis; ++r) {
        const engine::Distance_Constraint& c = soft.Distances[at(r - 1)];
        gui::WGridPutCellString(Distance_Grid, 1, r, rstrip(c.Label1));
        gui::WGridPutCellString(Distance_Grid, 2, r, rstrip(c.Label2));
        put_operator(Distance_Grid, 3, r, c.Symmetry_Operator);
        gui::WGridPutCellString(Distance_Grid, 5, r, Translation_Text(c.Translation));
        gui::WGridPutCellReal(Distance_Grid, 6, r, c.Distance, F8_4);
        gui::WGridPutCellReal(Distance_Grid, 7, r, c.Sigma, F8_4);
    }
    if (!d.moments) {
        const int ang = std::clamp(std::min(s.kept.phase[0].Ang, static_cast<int>(soft.Angles.size())), 0,
                                   Restraint_Grid_Rows);
        gui::WDialogSelect(Angle_Page);
        gui::WDialogPutInteger(Angle_Count, ang);
        show_rows(3, ang, true);
        for (int r = 1; r <= ang; ++r) {
            const engine::Angle_Constraint& c = soft.Angles[at(r - 1)];
            for (int k = 0; k < 3; ++k) gui::WGridPutCellString(Angle_Grid, 1 + k, r, rstrip(c.Labels[at(k)]));
            put_operator(Angle_Grid, 4, r, c.Symmetry_Operators[0]);
            put_operator(Angle_Grid, 6, r, c.Symmetry_Operators[1]);
            // One array of six holds both shifts: elements 0 to 2 belong to the second atom, 3 to
            // 5 to the third. read_blocks puts them together again in the same order.
            const auto& t = c.Translations;
            gui::WGridPutCellString(Angle_Grid, 8, r, Translation_Text({t[0], t[1], t[2]}));
            gui::WGridPutCellString(Angle_Grid, 9, r, Translation_Text({t[3], t[4], t[5]}));
            gui::WGridPutCellReal(Angle_Grid, 10, r, c.Angle, F8_4);
            gui::WGridPutCellReal(Angle_Grid, 11, r, c.Sigma, F8_4);
        }
    } else {
        const int mom = std::clamp(std::min(pc.Mom_Restraints, static_cast<int>(soft.Moments.size())), 0,
                                   Restraint_Grid_Rows);
        gui::WDialogSelect(Moment_Page);
        gui::WDialogPutInteger(Moment_Count, mom);
        show_rows(4, mom, true);
        for (int r = 1; r <= mom; ++r) {
            const engine::Moment_Constraint& c = soft.Moments[at(r - 1)];
            gui::WGridPutCellString(Moment_Grid, 1, r, rstrip(c.Identifier));
            gui::WGridPutCellReal(Moment_Grid, 2, r, c.Moment, F8_5);
            gui::WGridPutCellReal(Moment_Grid, 3, r, c.Sigma, F8_5);
        }
    }
}

// ---- OK: every block read and checked, then all stored ----------------------

struct Limit_Row {
    int n;
    float low, high, step;
    int bound;
};

// Holds the whole reading until every check has passed, so a refused cell on the last page leaves
// the job as it was.
struct Read_Blocks {
    std::vector<Limit_Row> limits;
    std::vector<engine::Linear_Restraint> linear;
    std::vector<engine::Distance_Constraint> distances;
    std::vector<engine::Angle_Constraint> angles;
    std::vector<engine::Moment_Constraint> moments;
};

// The error state is fetched once before the read and dropped, so that the test afterwards
// concerns this cell. On failure x is still assigned, so the caller must go by the result and not
// by the value.
bool real_cell(int grid, int column, int row, float& x) {
    double v = 0.0;
    gui::WInfoError();
    const bool ok = gui::WGridGetCellReal(grid, column, row, v) && gui::WInfoError() == gui::Error_None;
    x = static_cast<float>(v);
    return ok;
}

// The operator of an option cell and its C box; none for a blank entry or a heading.
std::optional<int> operator_cell(int grid, int column, int row) {
    const std::optional<int> m = Entry_Operator(gui::WGridGetCellMenu(grid, column, row));
    if (!m) return std::nullopt;
    return gui::WGridGetCellCheckBox(grid, column + 1, row) ? -*m : *m;
}

// Reads the rows now shown and gives nothing, after a box, at the first row that cannot be used.
// follow_counts must have run before, so that the rows match the counts.
std::optional<Read_Blocks> read_blocks() {
    Open_Dialog& d = open_dialog();
    Read_Blocks b;
    const int nre = d.rows[0], nli = d.rows[1];
    gui::WDialogSelect(Limits_Page);
    for (int r = 1; r <= nre; ++r) {
        Limit_Row row{entry_number(gui::WGridGetCellMenu(Limits_Grid, 1, r)), 0, 0, 0, 0};
        // The three reals are checked before the parameter is looked at, so an undefined cell
        // refuses OK even in a row that would be left out for having no parameter.
        if (!real_cell(Limits_Grid, 2, r, row.low) || !real_cell(Limits_Grid, 3, r, row.high) ||
            !real_cell(Limits_Grid, 4, r, row.step)) {
            Parameter_Error_Box("There are some fields undefined");
            return std::nullopt;
        }
        row.bound = gui::WGridGetCellCheckBox(Limits_Grid, 5, r) ? 1 : 0;
        // The limits are kept per parameter number: a row without one has nowhere to go.
        if (row.n >= 1) b.limits.push_back(row);
    }
    gui::WDialogSelect(Linear_Page);
    for (int r = 1; r <= nli; ++r) {
        engine::Linear_Restraint lr;
        // The names are cut to fixed lengths: eight characters here, four for the atoms of
        // distances and angles, two for a moment's atom.
        lr.Restraint_Id = gui::WGridGetCellString(Linear_Grid, 1, r).substr(0, 8);
        long terms = 0;
        // The range test comes before the loop over the terms, because their number indexes arrays
        // of ten; with ok false the loop does not run at all.
        bool ok = gui::WGridGetCellInteger(Linear_Grid, 2, r, terms) && terms >= 1 && terms <= 10;
        ok = ok && real_cell(Linear_Grid, 3, r, lr.Restraint_Value) && real_cell(Linear_Grid, 4, r, lr.Restraint_Sigma);
        lr.Restraint_Terms = static_cast<int>(terms);
        // Only the first Restraint_Terms pairs are read: with 2 terms columns 5 to 8 count, and
        // whatever stands further right is ignored.
        for (int k = 1; ok && k <= lr.Restraint_Terms; ++k) {
            ok = real_cell(Linear_Grid, 3 + 2 * k, r, lr.Restraint_Coeff[at(k - 1)]);
            lr.Restraint_Param[at(k - 1)] = entry_number(gui::WGridGetCellMenu(Linear_Grid, 4 + 2 * k, r));
            // A term without a parameter cannot be restrained.
            ok = ok && lr.Restraint_Param[at(k - 1)] >= 1;
        }
        if (!ok) {
            Parameter_Error_Box("There are some fields undefined");
            return std::nullopt;
        }
        b.linear.push_back(lr);
    }
    // The soft blocks stay empty for a job without phases, and store skips them by the same flag
    // instead of writing the empty lists.
    if (!d.phases) return b;
    gui::WDialogSelect(Distance_Page);
    for (int r = 1; r <= d.rows[2]; ++r) {
        engine::Distance_Constraint c;
        c.Label1 = gui::WGridGetCellString(Distance_Grid, 1, r).substr(0, 4);
        c.Label2 = gui::WGridGetCellString(Distance_Grid, 2, r).substr(0, 4);
        // A heading can be picked in the drop-down like any other entry, so this is where a blank
        // or a heading is turned away.
        const std::optional<int> op = operator_cell(Distance_Grid, 3, r);
        if (!op) {
            Parameter_Error_Box("Option no valid");
            return std::nullopt;
        }
        c.Symmetry_Operator = *op;
        const auto t = Read_Translation_Text(gui::WGridGetCellString(Distance_Grid, 5, r));
        if (!t) {
            Parameter_Error_Box("Three reals are expected");
            return std::nullopt;
        }
        c.Translation = *t;
        if (!real_cell(Distance_Grid, 6, r, c.Distance) || !real_cell(Distance_Grid, 7, r, c.Sigma)) {
            Parameter_Error_Box("There are some fields undefined");
            return std::nullopt;
        }
        b.distances.push_back(c);
    }
    if (!d.moments) {
        gui::WDialogSelect(Angle_Page);
        for (int r = 1; r <= d.rows[3]; ++r) {
            engine::Angle_Constraint c;
            for (int k = 0; k < 3; ++k) c.Labels[at(k)] = gui::WGridGetCellString(Angle_Grid, 1 + k, r).substr(0, 4);
            const std::optional<int> op2 = operator_cell(Angle_Grid, 4, r), op3 = operator_cell(Angle_Grid, 6, r);
            if (!op2 || !op3) {
                Parameter_Error_Box("Option no valid");
                return std::nullopt;
            }
            c.Symmetry_Operators = {*op2, *op3};
            const auto t2 = Read_Translation_Text(gui::WGridGetCellString(Angle_Grid, 8, r));
            const auto t3 = Read_Translation_Text(gui::WGridGetCellString(Angle_Grid, 9, r));
            if (!t2 || !t3) {
                Parameter_Error_Box("Three reals are expected");
                return std::nullopt;
            }
            c.Translations = {(*t2)[0], (*t2)[1], (*t2)[2], (*t3)[0], (*t3)[1], (*t3)[2]};
            if (!real_cell(Angle_Grid, 10, r, c.Angle) || !real_cell(Angle_Grid, 11, r, c.Sigma)) {
                Parameter_Error_Box("There are some fields undefined");
                return std::nullopt;
            }
            b.angles.push_back(c);
        }
    } else {
        gui::WDialogSelect(Moment_Page);
        for (int r = 1; r <= d.rows[4]; ++r) {
            engine::Moment_Constraint c;
            c.Identifier = gui::WGridGetCellString(Moment_Grid, 1, r).substr(0, 2);
            if (!real_cell(Moment_Grid, 2, r, c.Moment) || !real_cell(Moment_Grid, 3, r, c.Sigma)) {
                Parameter_Error_Box("Fields undefined");
                return std::nullopt;
            }
            b.moments.push_back(c);
        }
    }
    return b;
}

// Writes all blocks into the job. The counts are taken from the lists just read and not from the
// spin fields, since limits rows without a parameter have dropped out: 5 rows with 2 blank ones
// give Nre 3.
void store(const Read_Blocks& b) {
    Open_Dialog& d = open_dialog();
    Engine_State& s = job();
    engine::Dynamic_Arrays& a = editor().job->arrays;
    // Full copies, made before the first write. The comparison at the end needs them to report a
    // change only when some stored value differs, so an OK that alters nothing is passed on as
    // unchanged.
    const Engine_State before = s;
    const auto arrays_before = std::make_tuple(a.ILI.data, a.VLIM1.data, a.VLIM2.data);

    s.r.run.Nre = static_cast<int>(b.limits.size());
    auto& lim = s.r.limits;
    const std::size_t nre = b.limits.size();
    std::vector<std::uint8_t> negative(nre, 0);
    for (std::size_t v = 0; v < nre; ++v) {
        const Limit_Row& row = b.limits[v];
        // A row that keeps its parameter keeps the sign mark of its step.
        if (v < lim.Negative_Step.size() && v < a.ILI.data.size() && a.ILI.data[v] == row.n)
            negative[v] = lim.Negative_Step[v];
        a.ILI.data[v] = row.n;
        // A number beyond the limit arrays is kept in ILI but its limits are not written. When two
        // rows name the same parameter both write the same element, and the later row's limits
        // stand.
        if (row.n <= static_cast<int>(std::min(a.VLIM1.size(), a.VLIM2.size()))) {
            a.VLIM1.data[at(row.n - 1)] = row.low;
            a.VLIM2.data[at(row.n - 1)] = row.high;
        }
    }
    lim.Step.resize(nre);
    lim.Bound.resize(nre);
    for (std::size_t v = 0; v < nre; ++v) {
        lim.Step[v] = b.limits[v].step;
        lim.Bound[v] = b.limits[v].bound;
    }
    lim.Negative_Step = negative;

    s.r.run.NLI = static_cast<int>(b.linear.size());
    s.kept.restraints = b.linear;

    if (d.phases) {
        engine::Phase_Control& pc = s.r.phase[0];
        engine::Soft_Constraints& soft = s.r.atom_tables.Soft[0];
        pc.Dis = static_cast<int>(b.distances.size());
        soft.Distances = b.distances;
        // Only the block whose page was enabled is written; the other one keeps what the job had,
        // as its list in b is empty merely for not having been read.
        if (!d.moments) {
            s.kept.phase[0].Ang = static_cast<int>(b.angles.size());
            soft.Angles = b.angles;
        } else {
            pc.Mom_Restraints = static_cast<int>(b.moments.size());
            soft.Moments = b.moments;
        }
        // The flag is only ever turned on here: when all three counts are 0 it keeps its earlier
        // value.
        s.r.run.Restraints_Present = s.r.run.Restraints_Present || pc.Dis != 0 || pc.Mom_Restraints != 0 ||
                                     s.kept.phase[0].Ang != 0;
    }
    const bool changed =
        !(s == before) || arrays_before != std::make_tuple(a.ILI.data, a.VLIM1.data, a.VLIM2.data);
    Note_Job_Change(changed);
}

// Ends the dialog after OK and Cancel alike. It frees the name lists made by build_variables and
// clears the shared state, so that the next opening starts with no rows shown.
void close_dialog() {
    gui::WDialogSelect(Restraints_Dialog);
    gui::WDialogUnload();
    Free_Refined_Name_Lists();
    open_dialog() = Open_Dialog{};
}

}  // namespace

// The offset is 2 for operators 1 to 24 and 3 from 25 on, to step over the second heading: 24
// gives entry 26, 25 gives 28 and -36 gives 39. Entries 2 and 27 never come out.
int Operator_Entry(int m) noexcept {
    const int a = std::abs(m);
    if (a >= 1 && a <= 24) return a + 2;
    if (a >= 25 && a <= 36) return a + 3;
    return 1;
}

// Undoes Operator_Entry but always gives a positive number; the sign comes from the C box in
// operator_cell.
std::optional<int> Entry_Operator(int entry) noexcept {
    if (entry >= 3 && entry <= 26) return entry - 2;
    if (entry >= 28 && entry <= 39) return entry - 3;
    return std::nullopt;
}

std::optional<core::Mat3<int>> Restraint_Rotation(int m) {
    const int e = Operator_Entry(m);
    // Entry 1 is the answer for a number outside the range, so it ends the work here. The headings
    // cannot turn up, and the sign of m has no effect: -25 and 25 give the same rotation.
    if (e == 1) return std::nullopt;
    std::string text(Operator_Entry_Texts[at(e - 1)]);
    // The reader takes the components between the brackets.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '(' || c == ')'; }), text.end());
    core::Mat3<int> r{};
    symmetry::Read_Sym_Op_Text(text, 1, r, nullptr, true);
    if (symmetry::Symmetry_Error()) return std::nullopt;
    return r;
}

// Commas become blanks first, so "1,0,0" and "1 0 0" read alike. "0.5 0" is refused for having two
// numbers, "1 2 3 4" at its fourth, and "1/2 0 0" because a number must be followed by a blank, a
// tab or the end.
std::optional<std::array<float, 3>> Read_Translation_Text(std::string_view text) {
    std::string t(text);
    for (char& c : t)
        if (c == ',') c = ' ';
    std::array<float, 3> out{0.0f, 0.0f, 0.0f};
    const char* p = t.c_str();
    int k = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        if (k == 3) return std::nullopt;
        char* end = nullptr;
        const double x = std::strtod(p, &end);
        // An end equal to p means that no number was found; without that test p would never
        // advance and the loop would not finish.
        if (end == p || (*end != '\0' && *end != ' ' && *end != '\t')) return std::nullopt;
        out[at(k++)] = static_cast<float>(x);
        p = end;
    }
    // A count of 0 is a blank cell and leaves the zeros set at the start.
    if (k != 0 && k != 3) return std::nullopt;
    return out;
}

std::string Translation_Text(const std::array<float, 3>& t) {
    char b[64];
    // The blanks between the numbers are what Read_Translation_Text splits on, so a text shown in
    // a cell can be read back. snprintf cuts off a text too long for the buffer.
    std::snprintf(b, sizeof b, "%.4f %.4f %.4f", static_cast<double>(t[0]), static_cast<double>(t[1]),
                  static_cast<double>(t[2]));
    return b;
}

std::string Restraint_Row_Label(int i) { return "Relation #" + std::to_string(i); }

bool Open_Restraints() {
    if (!editor().job) return false;
    Open_Dialog& d = open_dialog();
    d = Open_Dialog{};
    Engine_State& s = job();
    // phases is settled before moments, which looks at the first phase only when there is one.
    d.phases = s.r.run.Nph >= 1;
    d.moments = d.phases && (std::abs(s.r.phase[0].Jbt) == 1 || std::abs(s.r.phase[0].Jbt) == 5);
    // A job holding more than the dialog can show would lose the rest at OK.
    const auto grids = page_grids();
    const int held[5] = {s.r.run.Nre, s.r.run.NLI, d.phases ? s.r.phase[0].Dis : 0,
                         d.phases && !d.moments ? s.kept.phase[0].Ang : 0,
                         d.phases && d.moments ? s.r.phase[0].Mom_Restraints : 0};
    // Checked before anything is loaded, so a refusal has no dialog to take down, only the shared
    // state to clear. A job with 31 linear restraints is turned away here, one with 30 opens.
    for (std::size_t i = 0; i < grids.size(); ++i)
        if (held[i] > grids[i].capacity) {
            Parameter_Error_Box("The job holds " + std::to_string(held[i]) + " rows of a block of which this dialog "
                                "shows at most " + std::to_string(grids[i].capacity));
            d = Open_Dialog{};
            return false;
        }
    // The order matters: the variable list must exist before fill loads the menus, and the pages
    // must be registered before the dialog is loaded and its fields are written.
    build_variables();
    Register_Restraints_Dialogs();
    gui::WDialogLoad(Restraints_Dialog);
    // Wide enough for the soft-restraint grids in full; the linear grid's
    // 24 columns scroll.
    gui::WDialogSize(1100, 520);
    fill();
    gui::WDialogSelect(Restraints_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    return true;
}

// Needs a dialog opened by Open_Restraints. Every way out of the loop leads to close_dialog, while
// an OK that read_blocks refuses stays in the loop with the grids as the user left them.
void Run_Restraints() {
    for (;;) {
        gui::WDialogSelect(Restraints_Dialog);
        const gui::Message m = gui::Get_Message();
        if (m.window == Restraints_Dialog) {
            if (m.kind == gui::Message_Kind::Close_Request) break;
            if (m.kind == gui::Message_Kind::Push_Button) {
                if (m.value1 == 2) break;
                if (m.value1 == 1) {
                    // A count typed just before OK may not have reached its grid yet; without this
                    // call read_blocks would go by the old number of rows.
                    follow_counts();
                    if (const std::optional<Read_Blocks> b = read_blocks()) {
                        store(*b);
                        break;
                    }
                } else if (m.value1 == 9) {
                    gui::WHelpFile(editor().settings.help_directory + "dialog_restraints.htm");
                }
            }
        }
        // The grids follow their counts, also when no change was reported.
        follow_counts();
    }
    close_dialog();
}

void Dialog_Restraints() {
    // When the opening fails nothing was loaded, so there is nothing to serve or close.
    if (!Open_Restraints()) return;
    Run_Restraints();
}

}  // namespace kestrel::ctlcraft
