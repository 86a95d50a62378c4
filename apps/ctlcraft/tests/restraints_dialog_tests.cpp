// SPDX-License-Identifier: GPL-3.0-or-later
// The restraints dialog: its 36 rotation texts as lib/symmetry reads them
// against cctbx's reading (tests/data/restraint_rotations_cctbx.txt, from
// tools/apps/ctlcraft_restraint_rotations.py) and the closure of the two
// sets; the operator entries and translation cells; and on the headless
// backend with constraints.pcr (limits on Scale and Biso K, a linear
// restraint of three terms) the pages shown, OK unchanged, the counts
// refused above what the job holds, a limits row without a parameter,
// distance restraints stored and read back through a save, and Cancel.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/dialog_entries.hpp"
#include "dialogs/restraints_dialog.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"
#include "shell_test_support.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
namespace fs = std::filesystem;

using Rot = std::array<int, 9>;

Rot flat(const core::Mat3<int>& m) {
    Rot r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[static_cast<std::size_t>(3 * i + j)] = m(i, j);
    return r;
}

Rot product(const Rot& a, const Rot& b) {
    Rot c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                c[static_cast<std::size_t>(3 * i + j)] += a[static_cast<std::size_t>(3 * i + k)] * b[static_cast<std::size_t>(3 * k + j)];
    return c;
}

int determinant(const Rot& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Every text read by lib/symmetry gives cctbx's matrix, of determinant +1;
// operators 1-24 are closed under products (24 elements: cctbx's 432) and
// so are 25-36 (12: cctbx's 622).
TEST(RestraintRotations, TextsReadAsCctbxAndCloseIntoTheirGroups) {
    std::ifstream in(std::string(CTLCRAFT_DATA) + "/restraint_rotations_cctbx.txt");
    ASSERT_TRUE(in);
    std::map<int, Rot> cctbx;
    std::vector<std::string> groups;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# group", 0) == 0) groups.push_back(line);
        if (line.empty() || line[0] == '#') continue;
        std::istringstream row(line);
        int m = 0, det = 0;
        Rot r{};
        row >> m;
        for (int& x : r) row >> x;
        row >> det;
        ASSERT_TRUE(row) << line;
        EXPECT_EQ(det, 1) << line;
        cctbx[m] = r;
    }
    ASSERT_EQ(cctbx.size(), 36u);
    EXPECT_EQ(groups, (std::vector<std::string>{"# group non-hexagonal: order 24 point group 432",
                                                "# group hexagonal: order 12 point group 622"}));
    std::set<Rot> cubic, hexagonal;
    for (int m = 1; m <= 36; ++m) {
        const auto r = Restraint_Rotation(m);
        ASSERT_TRUE(r) << "operator " << m;
        EXPECT_EQ(flat(*r), cctbx[m]) << "operator " << m << " " << Operator_Entry_Texts[static_cast<std::size_t>(Operator_Entry(m) - 1)];
        EXPECT_EQ(determinant(flat(*r)), 1) << m;
        (m <= 24 ? cubic : hexagonal).insert(flat(*r));
    }
    ASSERT_EQ(cubic.size(), 24u);
    ASSERT_EQ(hexagonal.size(), 12u);
    for (const auto* set : {&cubic, &hexagonal})
        for (const Rot& a : *set)
            for (const Rot& b : *set) EXPECT_TRUE(set->count(product(a, b))) << "not closed";
    EXPECT_FALSE(Restraint_Rotation(0));
    EXPECT_FALSE(Restraint_Rotation(37));
}

// Operator -5 shows entry 7, "( z, x, y)" (its C box from the sign);
// entry 35, "( x-y,   -y,-z)", is operator 32; blank and headings are none.
TEST(RestraintRotations, OperatorEntries) {
    EXPECT_EQ(Operator_Entry(-5), 7);
    EXPECT_EQ(Operator_Entry_Texts[6], "( z, x, y)");
    EXPECT_EQ(Operator_Entry_Texts[34], "( x-y,   -y,-z)");
    EXPECT_EQ(Entry_Operator(35), 32);
    EXPECT_EQ(Entry_Operator(3), 1);
    EXPECT_EQ(Entry_Operator(39), 36);
    for (int e : {0, 1, 2, 27, 40}) EXPECT_FALSE(Entry_Operator(e)) << e;
    for (int m = 1; m <= 36; ++m) EXPECT_EQ(Entry_Operator(Operator_Entry(m)), m);
}

TEST(RestraintTranslations, CellTexts) {
    struct Row {
        const char* text;
        bool ok;
        std::array<float, 3> t;
    };
    const Row rows[] = {
        {"0.5 0 0", true, {0.5f, 0.0f, 0.0f}},
        {"", true, {0, 0, 0}},
        {"   ", true, {0, 0, 0}},
        {"1,-2, 0.25", true, {1.0f, -2.0f, 0.25f}},
        {"0.5 a", false, {}},
        {"0.5 0", false, {}},
        {"1 2 3 4", false, {}},
        {"1 2 3x", false, {}},
    };
    for (const Row& r : rows) {
        const auto t = Read_Translation_Text(r.text);
        ASSERT_EQ(t.has_value(), r.ok) << "\"" << r.text << "\"";
        if (t) EXPECT_EQ(*t, r.t) << r.text;
    }
    // Shown and read back.
    EXPECT_EQ(Read_Translation_Text(Translation_Text({0.5f, -1.0f, 0.125f})), (std::array<float, 3>{0.5f, -1.0f, 0.125f}));
}

class RestraintsDialog : public ::testing::Test {
protected:
    void start(const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        started = true;
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job_open = ed.Job_Edited = false;
        Set_Job_Code(std::string(CTLCRAFT_DATA) + "/constraints");
        ASSERT_TRUE(Load_Pcr_Job());
        ed.Job_Edited = false;
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    engine::Engine_State& s() { return editor().job->state; }
    engine::Dynamic_Arrays& a() { return editor().job->arrays; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Lines(); }
    static std::string menu_text(int page, int grid, int column, int row) {
        gui::WDialogSelect(page);
        std::string t;
        gui::WGridGetCellMenu(grid, column, row, t);
        return t;
    }
    bool started = false;
};

// The limits page shows the Scale (5) and Biso K (4) rows; the linear page
// its three terms with the cells of terms 4-10 disabled; OK unchanged
// stores the same numbers and marks nothing edited.
TEST_F(RestraintsDialog, PagesShowTheJobAndOkUnchangedKeepsIt) {
    start();
    const engine::Engine_State before = s();
    const auto ili = a().ILI.data;
    ASSERT_TRUE(Open_Restraints());
    gui::WDialogSelect(Limits_Page);
    EXPECT_EQ(gui::Grid_Row_Count(Limits_Grid), 2);
    EXPECT_EQ(gui::Grid_Row_Label(Limits_Grid, 1), "Relation #1");
    EXPECT_EQ(menu_text(Limits_Page, Limits_Grid, 1, 1).rfind("Scale", 0), 0u) << menu_text(Limits_Page, Limits_Grid, 1, 1);
    EXPECT_EQ(menu_text(Limits_Page, Limits_Grid, 1, 2).rfind("Biso", 0), 0u) << menu_text(Limits_Page, Limits_Grid, 1, 2);
    gui::WDialogSelect(Limits_Page);
    EXPECT_TRUE(gui::WGridGetCellCheckBox(Limits_Grid, 5, 2));
    gui::WDialogSelect(Linear_Page);
    EXPECT_EQ(gui::Grid_Row_Count(Linear_Grid), 1);
    EXPECT_EQ(gui::WGridGetCellString(Linear_Grid, 1, 1), "R1");
    for (int k = 1; k <= 10; ++k) {
        const auto want = k <= 3 ? gui::Cell_State::Enabled : gui::Cell_State::Disabled;
        EXPECT_EQ(gui::Grid_Cell_State(Linear_Grid, 3 + 2 * k, 1), want) << k;
        EXPECT_EQ(gui::Grid_Cell_State(Linear_Grid, 4 + 2 * k, 1), want) << k;
    }
    // Jbt 0: the angle page, not the moment page.
    gui::WDialogSelect(Restraints_Dialog);
    EXPECT_EQ(gui::Dialog_Tab_State(Restraints_Tabs, Moment_Page), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Tab_State(Restraints_Tabs, Angle_Page), gui::Field_State::Enabled);
    gui::WDialogUnload();
    gui::Gui_End();

    gui::Gui_Start_Headless("button 1 139\n");
    Dialog_Restraints();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(editor().Job_Edited);
    EXPECT_TRUE(s() == before);
    EXPECT_EQ(a().ILI.data, ili);
}

// 31 linear restraints are refused (the job holds 30): the box, and the
// count goes back to 30; Cancel then stores nothing.
TEST_F(RestraintsDialog, LinearCountAboveTheJobsRoomIsRefused) {
    start("tab 1508 296\nset 1371 31\nfield 1371 139\nbutton 2 139\n");
    Dialog_Restraints();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("At most 30 rows can be stored here: 31 were asked for"), std::string::npos) << boxes()[0];
    EXPECT_EQ(s().r.run.NLI, 1);
    EXPECT_FALSE(editor().Job_Edited);
}

// Raising the limits count from 2 to 3 puts every row back to the blank
// variable; with only row 1 given a variable (entry 2, the first refined
// name: Zero, number 1) OK stores that row alone.
TEST_F(RestraintsDialog, LimitsRowsWithoutAParameterAreSkipped) {
    start("tab 1508 294\nset 1214 3\nfield 1214 139\ncell 1215 1 1 2\ncell 1215 1 2 0.5\ncell 1215 1 3 1.5\n"
          "cell 1215 1 4 0.01\ncell 1215 2 2 0\ncell 1215 2 3 0\ncell 1215 2 4 0\ncell 1215 3 2 0\ncell 1215 3 3 0\n"
          "cell 1215 3 4 0\nbutton 1 139\n");
    Dialog_Restraints();
    for (const std::string& b : boxes()) ADD_FAILURE() << b;
    ASSERT_EQ(s().r.run.Nre, 1);
    EXPECT_EQ(a().ILI.data[0], 1);
    EXPECT_FLOAT_EQ(a().VLIM1.data[0], 0.5f);
    EXPECT_FLOAT_EQ(a().VLIM2.data[0], 1.5f);
    EXPECT_FLOAT_EQ(s().r.limits.Step.at(0), 0.01f);
    EXPECT_TRUE(editor().Job_Edited);
}

// A distance restraint K-Cl through operator -5 ("( z, x, y)" with C) and
// translation 0.5 0 0: stored, saved and read back by the engine alike; a
// translation "0.5 a" first gives "Three reals are expected" and stores nothing.
TEST_F(RestraintsDialog, DistanceRestraintsStoredAndReadBack) {
    const std::string rows =
        "tab 1508 297\nset 1256 1\nfield 1256 139\ncell 1320 1 1 K\ncell 1320 1 2 Cl\ncell 1320 1 3 7\n"
        "cell 1320 1 4 1\ncell 1320 1 6 3.1\ncell 1320 1 7 0.01\n";
    start(rows + "cell 1320 1 5 0.5 a\nbutton 1 139\ncell 1320 1 5 0.5 0 0\nbutton 1 139\n");
    Dialog_Restraints();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Three reals are expected"), std::string::npos) << boxes()[0];
    ASSERT_EQ(s().r.phase[0].Dis, 1);
    const engine::Distance_Constraint& d = s().r.atom_tables.Soft[0].Distances.at(0);
    EXPECT_EQ(d.Label1, "K");
    EXPECT_EQ(d.Label2, "Cl");
    EXPECT_EQ(d.Symmetry_Operator, -5);
    EXPECT_EQ(d.Translation, (std::array<float, 3>{0.5f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(d.Distance, 3.1f);

    char dir[] = "/tmp/ctlcraft_restraints_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/saved";
    ASSERT_TRUE(Write_Job_File(file));
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, file + ".pcr"));
    ASSERT_EQ(back.state.r.phase[0].Dis, 1);
    const engine::Distance_Constraint& b = back.state.r.atom_tables.Soft[0].Distances.at(0);
    EXPECT_EQ(b.Label1.substr(0, 1), "K");
    EXPECT_EQ(b.Symmetry_Operator, -5);
    EXPECT_EQ(b.Translation, d.Translation);
    EXPECT_FLOAT_EQ(b.Distance, 3.1f);
    EXPECT_EQ(back.state.kept.restraints, s().kept.restraints);
    fs::remove_all(dir);
}

// The refusals that keep the dialog open, each followed by Cancel: the box
// named, nothing stored. A phase with Jbt -5 shows the moment page and a
// disabled angle page.
TEST_F(RestraintsDialog, UnreadableRowsKeepTheDialogOpen) {
    struct Row {
        int jbt;
        std::string script, box;
    };
    const Row rows[] = {
        {0, "tab 1508 297\nset 1256 1\nfield 1256 139\ncell 1320 1 1 K\ncell 1320 1 2 Cl\ncell 1320 1 3 2\n"
            "cell 1320 1 6 3\ncell 1320 1 7 0.1\nbutton 1 139\nbutton 2 139\n",
         "Option no valid"},
        {0, "tab 1508 296\ncell 1427 1 3 x\nbutton 1 139\nbutton 2 139\n", "There are some fields undefined"},
        {-5, "tab 1508 312\nset 1258 1\nfield 1258 139\ncell 1261 1 1 Fe\ncell 1261 1 2 4.5\ncell 1261 1 3 x\nbutton 1 139\n"
             "button 2 139\n",
         "Fields undefined"},
    };
    for (const Row& r : rows) {
        start(r.script);
        s().r.phase[0].Jbt = r.jbt;
        const engine::Engine_State before = s();
        Dialog_Restraints();
        ASSERT_EQ(boxes().size(), 1u) << r.box;
        EXPECT_NE(boxes()[0].find(r.box), std::string::npos) << boxes()[0];
        EXPECT_TRUE(s() == before) << r.box;
        gui::Gui_End();
        started = false;
    }
    start();
    s().r.phase[0].Jbt = -5;
    ASSERT_TRUE(Open_Restraints());
    gui::WDialogSelect(Restraints_Dialog);
    EXPECT_EQ(gui::Dialog_Tab_State(Restraints_Tabs, Angle_Page), gui::Field_State::Disabled);
    EXPECT_EQ(gui::Dialog_Tab_State(Restraints_Tabs, Moment_Page), gui::Field_State::Enabled);
    gui::WDialogUnload();
}

// Cancel after edits stores nothing.
TEST_F(RestraintsDialog, CancelStoresNothing) {
    start("tab 1508 296\ncell 1427 1 3 9.5\nset 1371 0\nbutton 2 139\n");
    const engine::Engine_State before = s();
    Dialog_Restraints();
    EXPECT_TRUE(s() == before);
    EXPECT_FALSE(editor().Job_Edited);
}

}  // namespace
