// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement dialog on real widgets (QT_QPA_PLATFORM=offscreen), on a
// job of two patterns and three phases: its image with each pattern and
// phase page shown, saved under the build tree's artifacts, and its
// geometry: every field inside the dialog (a page's fields inside the
// visible part of their tab), no two fields overlapping, no text cut.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScrollArea>
#include <QTabWidget>

#include <string>

#include "dialogs/refinement_dialog.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/refinement_pages.hpp"
#include "dialog_geometry.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;
using kestrel::gui::test::artifact;

using kestrel::ctlcraft::test::Check_Dialog_Geometry;
using kestrel::ctlcraft::test::Rect_In;

}  // namespace

TEST(QtRefinementDialog, ImageAndGeometryOfEveryPage) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    ed.job_open = true;
    engine::Engine_State& s = ed.job->state;
    s.kept.header.NPATT = 2;
    s.r.run.Nph = 3;
    s.r.run.NCY = 15;
    s.r.run.Dum = 1;
    for (int p = 0; p < 2; ++p)
        for (int a = 0; a < 3; ++a) s.r.phase_pattern[static_cast<std::size_t>(p)][static_cast<std::size_t>(a)].Contribution = 1;
    // Phase 2 with integrated intensities: its Profile button reads "Intensities".
    s.r.phase_pattern[0][1].Irf = 4;
    Open_Refinement_Dialog();
    Show_Refinement_Dialog();
    QApplication::processEvents();
    QWidget* dlg = gui::Qt_Dialog_Widget(Refinement_Dialog);
    ASSERT_NE(dlg, nullptr);
    auto* pattern_tabs = dlg->findChild<QTabWidget*>("field_1051");
    auto* phase_tabs = dlg->findChild<QTabWidget*>("field_1093");
    ASSERT_NE(pattern_tabs, nullptr);
    ASSERT_NE(phase_tabs, nullptr);
    EXPECT_EQ(pattern_tabs->count(), 7);
    EXPECT_EQ(phase_tabs->count(), 8);
    EXPECT_TRUE(pattern_tabs->isTabEnabled(1));
    EXPECT_FALSE(pattern_tabs->isTabEnabled(2));
    EXPECT_TRUE(phase_tabs->isTabEnabled(2));
    EXPECT_FALSE(phase_tabs->isTabEnabled(3));
    EXPECT_GT(Check_Dialog_Geometry(dlg, "dialog 104"), 0);

    // Each enabled page in turn: its fields inside the visible part of its tab.
    const auto check_page = [&](QTabWidget* tabs, int tab_field, int page, const std::string& name) {
        gui::WDialogSelect(Refinement_Dialog);
        gui::WDialogSetTab(tab_field, page);
        QApplication::processEvents();
        QWidget* pw = gui::Qt_Dialog_Widget(page);
        ASSERT_NE(pw, nullptr) << name;
        auto* scroll = qobject_cast<QScrollArea*>(tabs->currentWidget());
        ASSERT_NE(scroll, nullptr) << name;
        const QRect visible = Rect_In(scroll->viewport(), dlg).intersected(dlg->rect());
        EXPECT_GT(Check_Dialog_Geometry(pw, dlg, visible, name), 0);
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(artifact("ctlcraft_refinement_" + name + ".png"))));
    };
    for (int n = 1; n <= 2; ++n)
        check_page(pattern_tabs, Pattern_Tab, Pattern_Pages[static_cast<std::size_t>(n - 1)],
                   "pattern" + std::to_string(n));
    for (int a = 1; a <= 3; ++a)
        check_page(phase_tabs, Phase_Tab, Phase_Pages[static_cast<std::size_t>(a - 1)], "phase" + std::to_string(a));
    auto* profile = gui::Qt_Dialog_Widget(Phase_Pages[1])->findChild<QAbstractButton*>("field_1271");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(profile->text().toStdString(), "Intensities");
    Close_Refinement_Dialog();
    EXPECT_EQ(gui::Qt_Dialog_Widget(Refinement_Dialog), nullptr);
}
