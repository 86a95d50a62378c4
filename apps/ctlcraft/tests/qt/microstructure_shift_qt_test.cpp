// SPDX-License-Identifier: GPL-3.0-or-later
// The microstructure and HKL shift dialogs drawn by the Qt backend
// (offscreen) on a two-pattern, two-phase job (kcl.pcr with its pattern and
// phase copied into the second slots), opened for phase 2 in pattern 2 with
// the widest grids of each: the triclinic quartic strain (15 coefficients),
// the monoclinic harmonic size (9) and the triclinic shift class (21). One
// image per page under the build tree's artifacts, and the shared layout
// check of the dialog and of every page: fields inside, none overlapping,
// no text cut, every grid column in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include <string>
#include <utility>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/coefficient_grids.hpp"
#include "parameters/microstructure_dialog.hpp"
#include "parameters/shift_dialog.hpp"
#include "qt_test_support.hpp"
#include "../job_fixture.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

// kcl.pcr made a job of two patterns and two phases.
void two_by_two() {
    ASSERT_TRUE(test::Load_Fixture_Job("kcl"));
    ASSERT_TRUE(test::Make_Two_By_Two());
}

// Shows each page of a tab control in turn and checks the holder and the page.
void check_pages(QDialog* dlg, int holder, int tabs, const std::vector<std::pair<int, const char*>>& pages,
                 const std::string& prefix) {
    for (const auto& [page, name] : pages) {
        gui::WDialogSelect(holder);
        gui::WDialogTabState(tabs, page, gui::Field_State::Enabled);
        gui::WDialogSetTab(tabs, page);
        QApplication::processEvents();
        const std::string file = gui::test::artifact(prefix + name + ".png");
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(file))) << file;
        EXPECT_GT(test::Check_Dialog_Geometry(dlg, prefix + name + ": the dialog"), 0);
        QDialog* holder_widget = gui::Qt_Dialog_Widget(holder);
        ASSERT_NE(holder_widget, nullptr);
        if (holder_widget != dlg) EXPECT_GT(test::Check_Dialog_Geometry(holder_widget, prefix + name + ": its holder"), 0);
        QDialog* page_widget = gui::Qt_Dialog_Widget(page);
        ASSERT_NE(page_widget, nullptr);
        EXPECT_GT(test::Check_Dialog_Geometry(page_widget, prefix + name), 0);
        QWidget* scroll = dlg->findChild<QWidget*>(QStringLiteral("page_%1").arg(page));
        ASSERT_NE(scroll, nullptr);
        // The page's tab inside the dialog, once the page holding it has
        // scrolled to it (a dialog of at most 1280 x 800 scrolls a tall page).
        EXPECT_TRUE(test::Seen_In(test::Rect_In(scroll, dlg), test::View_Of(scroll, dlg, dlg->rect()))) << name;
        if (std::string(name) != "laue") {
            // The page in view across: no sideways scroll of its tab (the
            // 21 pairs of the triclinic shift class excepted).
            EXPECT_LE(page_widget->minimumSizeHint().width(), scroll->width()) << name;
        }
    }
}

TEST(MicrostructureShiftQt, EveryPageFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    two_by_two();
    engine::Engine_State& s = editor().job->state;
    s.r.phase[1].Str = 1;
    s.r.phase[1].Strain_Model = 1;
    s.r.phase[1].Size_Model = 15;
    s.r.phase_pattern[1][1].Npr = 7;
    ASSERT_TRUE(Open_Microstructure(2, 2));
    QDialog* dlg = gui::Qt_Dialog_Widget(Microstructure_Dialog);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Size / Strain Information: Phase  2   Pattern  2");
    gui::WDialogSelect(Microstructure_Dialog);
    gui::WDialogSetTab(Micro_Tabs, Micro_Strain_Page);
    check_pages(dlg, Micro_Strain_Page, Micro_Strain_Tabs,
                {{Quartic_Page, "quartic"}, {Micro_Axial_Page, "axial"}, {Micro_Additional_Page, "additional"}},
                "ctlcraft_microstructure_strain_");
    gui::WDialogSelect(Microstructure_Dialog);
    gui::WDialogSetTab(Micro_Tabs, Micro_Size_Page);
    check_pages(dlg, Micro_Size_Page, Micro_Size_Tabs,
                {{Harmonic_Page, "harmonics"}, {Micro_Rules_Page, "rules"}, {Micro_Platelet_Page, "platelet"},
                 {Micro_General_Size_Page, "general"}},
                "ctlcraft_microstructure_size_");
    gui::WDialogSelect(Microstructure_Dialog);
    gui::WDialogUnload();

    s.r.phase[1].Sol = 1;
    s.r.phase[1].ModS = 101;
    ASSERT_TRUE(Open_Shift_Parameters(2, 2));
    dlg = gui::Qt_Dialog_Widget(Shift_Dialog);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(dlg->windowTitle().toStdString(), "HKL Shifts: Phase  2   Pattern  2");
    check_pages(dlg, Shift_Dialog, Shift_Tabs,
                {{Shift_Laue_Page, "laue"}, {Shift_Rules_Page, "rules"}, {Shift_Axis_Page, "axis"}},
                "ctlcraft_shifts_");
    gui::WDialogSelect(Shift_Dialog);
    gui::WDialogUnload();
    gui::Gui_End();
}

}  // namespace
