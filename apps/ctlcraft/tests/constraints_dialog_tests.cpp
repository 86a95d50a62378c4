// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints dialog on the headless backend: the relations found in
// a 500-atom job against numpy's group-by of its codes
// (tools/apps/ctlcraft_constraint_groups.py), the trees of a small job
// with tied codes (constraints.pcr: Biso of K 41 and of Cl 40.5, U 61 and
// W -61), the operations (modify, add, delete) and their codes after OK,
// Cancel, the boxes, and the renumbering: the limits and the linear
// restraint (on parameters 1, 2 and 5) follow their parameters, and the
// job read back after a save holds what OK left.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/code_grid.hpp"
#include "dialogs/constraints_dialog.hpp"
#include "dialogs/dialog_entries.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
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

class ConstraintsDialog : public ::testing::Test {
protected:
    void start(const std::string& stem, const std::string& script = "") {
        gui::Gui_Start_Headless(script);
        started = true;
        Editor& ed = editor();
        ed.job = std::make_unique<engine::Engine_Job>();
        ed.job_open = ed.Job_Edited = false;
        Set_Job_Code(std::string(CTLCRAFT_DATA) + "/" + stem);
        ASSERT_TRUE(Load_Pcr_Job());
        ed.Job_Edited = false;
    }
    void TearDown() override {
        if (started) gui::Gui_End();
    }
    engine::Engine_State& s() { return editor().job->state; }
    float& atom_code(int atom, int slot) {
        return s().r.atoms[static_cast<std::size_t>(atom - 1)].Atom_Code[static_cast<std::size_t>(slot - 1)];
    }
    float& phase_code(int slot) {
        return s().r.phase_params[0].ref().Par_Code[0][static_cast<std::size_t>(slot - 1)];
    }
    float& pattern_code(int slot) { return s().r.pattern_params[0].Glb_Code[static_cast<std::size_t>(slot - 1)]; }
    std::vector<std::string> boxes() const { return ::kestrel::ctlcraft::test::Recorded_Box_Lines(); }
    // The texts of a page's tree, members indented by two blanks.
    static std::vector<std::string> tree(int page, int tree_field) {
        gui::WDialogSelect(page);
        std::vector<std::string> out;
        for (const gui::Tree_Item& i : gui::Tree_Items(tree_field))
            out.push_back(std::string(static_cast<std::size_t>(2 * i.depth), ' ') + i.text);
        return out;
    }
    // The name the engine gives parameter number n of the editor's job.
    std::string parameter_name(int n) {
        const int N = engine::Largest_Code_Number(*editor().job);
        const std::vector<std::string> names = Parameter_Names_Of_Job(*editor().job, N);
        return n >= 1 && n <= N ? names[static_cast<std::size_t>(n - 1)] : std::string();
    }
    bool started = false;
};

// A relation text as the dialog lays it out: the name in width characters,
// "Factor:" (a blank after it when blank), the factor in F12.4.
std::string text(const std::string& name, int width, const std::string& factor, bool blank = false) {
    std::string t = name;
    t.resize(static_cast<std::size_t>(width), ' ');
    return t + (blank ? "Factor: " : "Factor:") + factor;
}

// The 500-atom job of 1800 refined atom codes: every relation of the
// atoms' tab is one group of numpy's group-by (its head and members, as
// atom:slot), and every group is one relation; the other tabs are empty.
TEST_F(ConstraintsDialog, RelationsOfA500AtomJobAreNumpysGroupBy) {
    start("constraints_500");
    std::set<std::string> expected;
    std::ifstream in(std::string(CTLCRAFT_DATA) + "/constraints_500_groups.txt");
    ASSERT_TRUE(in) << "constraints_500_groups.txt";
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') expected.insert(line);
    // The editor's engine numbers at most 500 parameters: the fixture uses 480,
    // every one of them by at least one code, most by several.
    ASSERT_GT(expected.size(), 400u);

    engine::Engine_Job work = *editor().job;
    ASSERT_TRUE(Renumber_Job_Codes(work)) << core::line_reader_state().Message_Lines[0] << "\n"
                                          << core::line_reader_state().Message_Lines[1];
    const Constraint_Tables t = Build_Constraint_Tables(work);
    EXPECT_EQ(t.N, 480);
    std::set<std::string> found;
    for (const Constraint_Relation& r : t.relations[1]) {
        std::vector<std::pair<int, int>> slots = {{r.head.i2, r.head.i3}};
        for (const Code_Slot& m : r.members) slots.push_back({m.i2, m.i3});
        std::sort(slots.begin(), slots.end());
        std::string line;
        for (const auto& [a, k] : slots) line += (line.empty() ? "" : " ") + std::to_string(a) + ":" + std::to_string(k);
        EXPECT_TRUE(found.insert(line).second) << "listed twice: " << line;
    }
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(t.relations[0].empty());
    EXPECT_TRUE(t.relations[2].empty());
    EXPECT_TRUE(t.relations[3].empty());
}

// The small job: the atoms' tab shows Biso of K with Cl as member (factor
// 0.5), the profile tab U with W (-1); the vectors' tab is disabled.
TEST_F(ConstraintsDialog, TreesOfTiedCodes) {
    start("constraints");
    ASSERT_TRUE(Open_Constraints());
    const std::string biso_k = parameter_name(4), u = parameter_name(6);
    ASSERT_FALSE(biso_k.empty());
    // F12.4 of 1, 0.5 and -1: "      1.0000", "      0.5000", "     -1.0000".
    const std::string cl = Code_Slot_Name(s(), Code_Slot{Code_Family::Atom, 1, 2, 4, nullptr});
    const std::string w = Code_Slot_Name(s(), Code_Slot{Code_Family::Phase, 1, 1, 5, nullptr});
    EXPECT_EQ(tree(285, 1448), (std::vector<std::string>{text(biso_k, 29, "      1.0000"),
                                                         "  " + text(cl, 27, "      0.5000")}));
    EXPECT_EQ(tree(284, 1447), (std::vector<std::string>{text(u, 29, "      1.0000"),
                                                         "  " + text(w, 27, "     -1.0000")}));
    EXPECT_TRUE(tree(279, 1446).empty());
    gui::WDialogSelect(Constraints_Dialog);
    EXPECT_EQ(gui::Dialog_Tab_State(Constraints_Tabs, 281), gui::Field_State::Disabled);
    gui::WDialogUnload();
}

// Modify of a member (W: -1 to -2) and OK, with background 2 (number 3)
// fixed beforehand: the numbers are compacted again (number 3 is free),
// W shares U's number with multiplier -2, and the limits (on Scale and
// Biso K) and the linear restraint (on Zero, background 1 and Scale:
// numbers 1, 2, 5) name the same parameters under their new numbers; the
// limit values follow them. A save read back by the engine holds the same.
TEST_F(ConstraintsDialog, ModifyThenOkRenumbersAndRestraintsFollow) {
    start("constraints", "tab 1443 284\ntree 1447 1001\nbutton 1453\nset 1444 -2\nbutton 1 246\nbutton 1 129\n");
    pattern_code(15) = 0.0f;  // background 2, number 3
    std::vector<std::string> restrained;
    for (int t = 0; t < 3; ++t) restrained.push_back(parameter_name(s().kept.restraints.at(0).Restraint_Param[static_cast<std::size_t>(t)]));
    EXPECT_EQ(restrained, (std::vector<std::string>{parameter_name(1), parameter_name(2), parameter_name(5)}));
    const std::string scale = parameter_name(5), biso = parameter_name(4);
    EXPECT_EQ(scale.rfind("Scale", 0), 0u) << scale;
    EXPECT_EQ(biso.rfind("Biso_K", 0), 0u) << biso;
    Dialog_Constraints();
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(editor().Job_Edited);
    // Five numbers left, 1 to 5, each used.
    EXPECT_EQ(engine::Largest_Code_Number(*editor().job), 5);
    int n_u = 0, n_w = 0;
    float m = 0.0f;
    Split_Refinement_Code(phase_code(3), n_u, m);
    EXPECT_FLOAT_EQ(m, 1.0f);
    Split_Refinement_Code(phase_code(5), n_w, m);
    EXPECT_EQ(n_w, n_u);
    EXPECT_FLOAT_EQ(m, -2.0f);
    EXPECT_FLOAT_EQ(atom_code(2, 4), atom_code(1, 4) - 0.5f);  // Cl keeps factor 0.5 of K's number
    std::vector<std::string> after;
    for (int t = 0; t < 3; ++t) after.push_back(parameter_name(s().kept.restraints.at(0).Restraint_Param[static_cast<std::size_t>(t)]));
    EXPECT_EQ(after, restrained);
    const engine::Dynamic_Arrays& a = editor().job->arrays;
    ASSERT_EQ(s().r.run.Nre, 2);
    const int n_scale = a.ILI.data[0], n_biso = a.ILI.data[1];
    EXPECT_EQ(parameter_name(n_scale), scale);
    EXPECT_EQ(parameter_name(n_biso), biso);
    EXPECT_FLOAT_EQ(a.VLIM1.data[static_cast<std::size_t>(n_scale - 1)], 1.0f);
    EXPECT_FLOAT_EQ(a.VLIM2.data[static_cast<std::size_t>(n_scale - 1)], 3.0f);
    EXPECT_FLOAT_EQ(a.VLIM1.data[static_cast<std::size_t>(n_biso - 1)], 0.5f);
    EXPECT_FLOAT_EQ(a.VLIM2.data[static_cast<std::size_t>(n_biso - 1)], 2.0f);

    // The save and the engine's reading of it.
    char dir[] = "/tmp/ctlcraft_constraints_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/saved";
    ASSERT_TRUE(Write_Job_File(file));
    engine::Engine_Job back;
    ASSERT_TRUE(engine::Read_Editor_Job(back, file + ".pcr"));
    EXPECT_EQ(back.state.kept.restraints, s().kept.restraints);
    EXPECT_EQ(back.arrays.ILI.data[0], n_scale);
    EXPECT_EQ(back.arrays.ILI.data[1], n_biso);
    EXPECT_FLOAT_EQ(back.state.r.phase_params[0].get().Par_Code[0][4], phase_code(5));
    fs::remove_all(dir);
}

// Cancel after a Modify stores nothing: the job is the one read, not edited.
TEST_F(ConstraintsDialog, CancelStoresNothing) {
    start("constraints", "tab 1443 285\ntree 1448 1001\nbutton 1453\nset 1444 0.25\nbutton 1 246\nbutton 2 129\n");
    const engine::Engine_State before = s();
    Dialog_Constraints();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FALSE(editor().Job_Edited);
    EXPECT_TRUE(s() == before);
}

// Add to the profile relation (U, number 6) the Scale with factor -1: its
// code is -61 before the numbering, and after it Scale shares U's number.
// Delete of the only member (Cl in the atoms' relation) makes Cl's code 1
// and removes the relation; after OK Cl's Biso has a number of its own.
TEST_F(ConstraintsDialog, AddAndDeleteChangeTheCodes) {
    start("constraints",
          "tab 1443 284\ntree 1447 1\nbutton 1454\nchoose 1046 1\nset 1444 -1\nbutton 1 246\n"
          "tab 1443 285\ntree 1448 1001\nbutton 1455\nbutton 1 129\n");
    Dialog_Constraints();
    EXPECT_TRUE(boxes().empty());
    // The first refined profile name is the Scale.
    int n_scale = 0, n_u = 0, n_k = 0, n_cl = 0;
    float m = 0.0f;
    Split_Refinement_Code(phase_code(1), n_scale, m);
    EXPECT_FLOAT_EQ(m, -1.0f);
    Split_Refinement_Code(phase_code(3), n_u, m);
    EXPECT_EQ(n_scale, n_u);
    Split_Refinement_Code(atom_code(1, 4), n_k, m);
    Split_Refinement_Code(atom_code(2, 4), n_cl, m);
    EXPECT_GE(n_cl, 1);
    EXPECT_NE(n_cl, n_k);
    EXPECT_FLOAT_EQ(m, 1.0f);
}

// New on the atoms' tab with factor 3 for the first refined name: a second
// relation shown with that factor, no code changed; OK then renumbers a
// job whose codes did not change, which leaves them as they were.
TEST_F(ConstraintsDialog, NewRelationShowsItsFactorOnly) {
    start("constraints", "tab 1443 285\nbutton 1449\nset 1444 3\nbutton 1 246\nbutton 1 129\n");
    const float k = atom_code(1, 4), cl = atom_code(2, 4);
    ASSERT_TRUE(Open_Constraints());
    Run_Constraints();
    EXPECT_TRUE(boxes().empty());
    EXPECT_FLOAT_EQ(atom_code(1, 4), k);
    EXPECT_FLOAT_EQ(atom_code(2, 4), cl);
    EXPECT_FALSE(editor().Job_Edited);
    // The item inserted, as the record shows it.
    bool shown = false;
    for (const std::string& l : gui::Headless_Record())
        if (l.find("WTreeInsertItem") != std::string::npos && l.find("Factor:       3.0000") != std::string::npos) shown = true;
    EXPECT_TRUE(shown) << "the new relation with factor 3 was not inserted";
}

// The boxes: Add with nothing selected; a job without refined codes.
TEST_F(ConstraintsDialog, BoxesOfTheFailures) {
    start("constraints", "tab 1443 285\nbutton 1454\nbutton 2 129\n");
    Dialog_Constraints();
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Not found the Parent"), std::string::npos) << boxes()[0];
    gui::Gui_End();
    started = false;

    start("constraints");
    for (int k = 1; k <= engine::NGL; ++k) pattern_code(k) = 0.0f;
    for (int k = 1; k <= engine::MPAR; ++k) phase_code(k) = 0.0f;
    for (int a = 1; a <= 2; ++a)
        for (int k = 1; k <= engine::NAT_P; ++k) atom_code(a, k) = 0.0f;
    EXPECT_FALSE(Open_Constraints());
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Nor refinable parameters were found!"), std::string::npos) << boxes()[0];
}

}  // namespace
