// SPDX-License-Identifier: GPL-3.0-or-later
// The constraints and restraints dialogs drawn by the Qt backend
// (offscreen) on constraints.pcr: one image per page under the build
// tree's artifacts, and the shared layout check of each dialog and page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <string>
#include <utility>
#include <vector>

#include "dialog_geometry.hpp"
#include "dialogs/constraints_dialog.hpp"
#include "dialogs/restraints_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

// Brings up each listed page of the tab control `tabs` in `holder`, saves an image of the dialog
// as prefix + name + ".png", then checks the layout in two passes. The pair's number is the page's
// dialog id and its string also labels failures.
void check_pages(QDialog* dlg, int holder, int tabs, const std::vector<std::pair<int, const char*>>& pages,
                 const std::string& prefix) {
    for (const auto& [page, name] : pages) {
        gui::WDialogSelect(holder);
        // The tab is enabled before it is selected, whatever state the job gave it.
        gui::WDialogTabState(tabs, page, gui::Field_State::Enabled);
        gui::WDialogSetTab(tabs, page);
        // Lets pending show and layout events run, so that the image and the geometry checks see
        // the new page.
        QApplication::processEvents();
        const std::string file = gui::test::artifact(prefix + name + ".png");
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
        // This pass takes only the fields the dialog itself owns, since fields on a page belong to
        // the page; hence the second call below. A count of 0 fails, as a check that found no
        // fields would otherwise pass.
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, prefix + name + ": the dialog"), 0);
        QDialog* page_widget = gui::Qt_Dialog_Widget(page);
        // A failed ASSERT leaves only this helper: the remaining pages are skipped, but the test
        // body goes on to unload the dialog.
        ASSERT_NE(page_widget, nullptr);
        EXPECT_GT(test::Check_Dialog_Geometry(page_widget, prefix + name), 0);
    }
}

TEST(ConstraintsRestraintsQt, EveryPageFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/constraints");
    ASSERT_TRUE(Load_Pcr_Job());

    ASSERT_TRUE(Open_Constraints());
    QDialog* dlg = gui::Qt_Dialog_Widget(Constraints_Dialog);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Constraints Definitions");
    check_pages(dlg, Constraints_Dialog, Constraints_Tabs,
                {{279, "global"}, {285, "atoms"}, {284, "profile"}, {281, "vectors"}}, "ctlcraft_constraints_");
    gui::WDialogSelect(Constraints_Dialog);
    gui::WDialogUnload();

    // A distance and an angle restraint, so that their grids show rows.
    engine::Engine_State& s = ed.job->state;
    s.r.phase[0].Dis = 1;
    s.r.atom_tables.Soft[0].Distances = {engine::Distance_Constraint{"K", "Cl", -5, {0.5f, 0, 0}, 3.1f, 0.01f}};
    // The angle count sits in s.kept while the distance count above sits in s.r; each is 1 to
    // match its one-entry list.
    s.kept.phase[0].Ang = 1;
    engine::Angle_Constraint a;
    a.Labels = {"K", "Cl", "K"};
    a.Symmetry_Operators = {32, 1};
    a.Angle = 90.0f;
    a.Sigma = 0.5f;
    s.r.atom_tables.Soft[0].Angles = {a};
    ASSERT_TRUE(Open_Restraints());
    dlg = gui::Qt_Dialog_Widget(Restraints_Dialog);
    ASSERT_NE(dlg, nullptr);
    check_pages(dlg, Restraints_Dialog, Restraints_Tabs,
                {{Limits_Page, "limits"}, {Linear_Page, "linear"}, {Distance_Page, "distances"},
                 {Angle_Page, "angles"}, {Moment_Page, "moments"}},
                "ctlcraft_restraints_");
    gui::WDialogSelect(Restraints_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace
