// SPDX-License-Identifier: GPL-3.0-or-later
// The profile parameters dialog drawn by the Qt backend (offscreen), on
// kcl.pcr with Npr 11 (the widest width grid, all 18 columns): one image per
// page under the build tree's artifacts, and the geometry of each: every
// field inside the dialog, no two fields overlapping, no text cut short
// (labels, buttons, check boxes, group titles, grid headers and cells).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <string>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/profile_dialog.hpp"
#include "dialog_geometry.hpp"
#include "qt_test_support.hpp"
#include "../job_fixture.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

TEST(ProfileDialogQt, EveryPageFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Editor& ed = editor();
    ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
    ed.job->state.r.phase_pattern[0][0].Npr = 11;
    ed.job->state.r.pattern[0].Ratio_Negative = 1;
    ASSERT_TRUE(Open_Profile_Parameters(1, 1));
    QDialog* dlg = gui::Qt_Dialog_Widget(Profile_Dialog);
    ASSERT_NE(dlg, nullptr);
    const std::pair<int, const char*> pages[] = {{Profile_Page_Fwhm, "fwhm"},
                                                 {Profile_Page_Asymmetry, "asymmetry"},
                                                 {Profile_Page_Orientation, "orientation"}};
    for (const auto& [page, name] : pages) {
        gui::WDialogSelect(Profile_Dialog);
        gui::WDialogSetTab(Profile_Tabs, page);
        QApplication::processEvents();
        const std::string file = gui::test::artifact(std::string("ctlcraft_profile_") + name + ".png");
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, std::string("dialog 200 with page ") + name), 0);
        QDialog* page_widget = gui::Qt_Dialog_Widget(page);
        ASSERT_NE(page_widget, nullptr);
        EXPECT_GT(test::Check_Dialog_Geometry(page_widget, std::string("page ") + name), 0);
        // The page's tab lies inside the dialog.
        QWidget* scroll = dlg->findChild<QWidget*>(QStringLiteral("page_%1").arg(page));
        ASSERT_NE(scroll, nullptr);
        EXPECT_TRUE(dlg->rect().contains(QRect(scroll->mapTo(dlg, QPoint(0, 0)), scroll->size()))) << name;
    }
    // The title the opening set.
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Profile Parameters: Phase  1   Pattern  1");
    gui::WDialogSelect(Profile_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace
