// SPDX-License-Identifier: GPL-3.0-or-later
// The screen check of the editor's dialogs drawn by the Qt backend: a shown
// dialog within a 1280 x 800 screen (its size hint and the size it takes),
// its push-button row inside it, and every field of its scrolled body
// brought into view by the scroll; a table of dialogs, each opened by the
// editor's own routine on a job that fills it.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QScrollArea>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "dialog_geometry.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/atom_table.hpp"
#include "shell/editor.hpp"
#include "../job_fixture.hpp"

namespace kestrel::ctlcraft::test {


inline constexpr int Screen_Width = 1280, Screen_Height = 800;

inline void two_by_two() {
    ASSERT_TRUE(Load_Fixture_Job("kcl"));
    ASSERT_TRUE(Make_Two_By_Two());
}

inline void fixture(const char* stem) { ASSERT_TRUE(Load_Fixture_Job(stem)); }

// One phase of n magnetic atoms (Jbt and Isy as given).
inline void magnetic_phase(int jbt, int n) {
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    engine::Engine_State& s = ed.job->state;
    s.r.run.Nph = 1;
    s.r.phase[0].Jbt = jbt;
    ASSERT_TRUE(Set_Phase_Atom_Count(s, 1, n));
    for (int i = 1; i <= n; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "Fe" + std::to_string(i);
        a.Typ = "MFE3";
        a.Mag = 1;
        a.N_t = 1;
    }
}

// Every field of the dialog's scrolled body inside the body's view once the
// body has scrolled to it.
inline void check_body_reachable(QDialog* dlg, const std::string& what) {
    auto* body = dlg->findChild<QScrollArea*>(QStringLiteral("body"), Qt::FindDirectChildrenOnly);
    ASSERT_NE(body, nullptr) << what;
    for (QWidget* w : body->widget()->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QStringLiteral("field_")) || !w->isVisibleTo(dlg)) continue;
        if (Owning_Dialog(w) != dlg) continue;
        const QRect view = View_Of(w, dlg, dlg->rect());
        EXPECT_TRUE(Seen_In(Rect_In(w, dlg), view) && view.intersected(Rect_In(body->viewport(), dlg)) == view)
            << what << ": " << w->objectName().toStdString() << " not brought into view";
    }
}

// The shown dialog within the screen, its button row inside it.
inline void check_fits(int id, const std::string& what) {
    QDialog* dlg = gui::Qt_Dialog_Widget(id);
    ASSERT_NE(dlg, nullptr) << what;
    // The layouts' requests served as the program's loop serves them (a
    // group box's, then its holder's, then the dialog's).
    for (int pass = 0; pass < 4; ++pass) QApplication::processEvents();
    ASSERT_TRUE(dlg->isVisible()) << what;
    const QSize hint = dlg->sizeHint(), shown = dlg->frameGeometry().size();
    std::printf("dialog %d (%s): hint %d x %d, shown %d x %d\n", id, what.c_str(), hint.width(), hint.height(),
                shown.width(), shown.height());
    EXPECT_LE(hint.width(), Screen_Width) << what;
    EXPECT_LE(hint.height(), Screen_Height) << what;
    EXPECT_LE(shown.width(), Screen_Width) << what;
    EXPECT_LE(shown.height(), Screen_Height) << what;
    // The push buttons of the dialog's own row (not in its scrolled body):
    // shown inside it, whatever the body's scroll.
    int row = 0;
    for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>()) {
        if (!b->objectName().startsWith(QStringLiteral("field_")) || !b->isVisibleTo(dlg)) continue;
        if (b->parentWidget() != dlg) continue;
        ++row;
        EXPECT_TRUE(dlg->rect().contains(Rect_In(b, dlg)))
            << what << ": button " << b->objectName().toStdString() << " \"" << b->text().toStdString()
            << "\" outside the dialog";
    }
    std::printf("  %d buttons in its row\n", row);
    check_body_reachable(dlg, what);
}

struct Dialog_Case {
    int dialog;
    const char* name;
    std::function<void()> job;
    std::function<void()> open;  // loads (and may show) the dialog
};

inline void open_and_check(const Dialog_Case& c) {
    SCOPED_TRACE(c.name);
    c.job();
    if (::testing::Test::HasFatalFailure()) return;
    c.open();
    ASSERT_NE(gui::Qt_Dialog_Widget(c.dialog), nullptr) << c.name << " not loaded";
    gui::WDialogSelect(c.dialog);
    if (!gui::Qt_Dialog_Widget(c.dialog)->isVisible())
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    check_fits(c.dialog, c.name);
    gui::WDialogSelect(c.dialog);
    gui::WDialogUnload();
}

// Each dialog of cases opened in turn by the Qt backend and checked.
template <std::size_t N>
void Check_Every_Dialog(const Dialog_Case (&cases)[N]) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    for (const Dialog_Case& c : cases) open_and_check(c);
    gui::Gui_End();
}

}  // namespace kestrel::ctlcraft::test
