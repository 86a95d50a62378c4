// SPDX-License-Identifier: GPL-3.0-or-later
// The profile parameters dialog drawn by the Qt backend (offscreen), on
// kcl.pcr with Npr 11 (the widest width grid, all 18 columns): one image per
// page under the build tree's artifacts, and the geometry of each: every
// field inside the dialog, no two fields overlapping, no text cut short
// (labels, buttons, check boxes, group titles, grid headers and cells).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "parameters/profile_dialog.hpp"
#include "qt_test_support.hpp"
#include "shell/editor.hpp"

namespace {

using namespace kestrel;
using namespace kestrel::ctlcraft;

QDialog* owning_dialog(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (auto* d = qobject_cast<QDialog*>(p)) return d;
    return nullptr;
}

// A text's width with the cell's or header's padding (a text that needs
// more than its box shows as "...").
int text_width(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(text) + 8; }

// The fields of one dialog (its own, not its pages'), checked against the
// rectangle of frame: the dialog itself, or for a page the page's widget
// (which its tab shows, scrolled when it is taller than the tab).
void check_fields(QWidget* frame, QDialog* dialog, const std::string& what) {
    QWidget* top = frame;
    std::vector<std::pair<QWidget*, QRect>> fields;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QStringLiteral("field_")) || !w->isVisibleTo(top)) continue;
        if (owning_dialog(w) != dialog) continue;
        const QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
        const std::string name = what + " " + w->objectName().toStdString();
        EXPECT_TRUE(top->rect().contains(r)) << name << " lies outside the dialog";
        fields.emplace_back(w, r);
        // No text cut short.
        if (auto* l = qobject_cast<QLabel*>(w))
            EXPECT_LE(text_width(l, l->text()) - 8, l->width()) << name;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            EXPECT_LE(text_width(b, b->text()), b->width()) << name;
        if (auto* g = qobject_cast<QGroupBox*>(w))
            EXPECT_LE(text_width(g, g->title()), g->width()) << name;
        if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < t->columnCount(); ++c) {
                if (const QTableWidgetItem* h = t->horizontalHeaderItem(c))
                    EXPECT_LE(text_width(t->horizontalHeader(), h->text()), t->columnWidth(c))
                        << name << " header of column " << c + 1;
                for (int r = 0; r < t->rowCount(); ++r)
                    if (const QTableWidgetItem* it = t->item(r, c))
                        EXPECT_LE(text_width(t, it->text()), t->columnWidth(c))
                            << name << " cell " << r + 1 << "," << c + 1 << " \"" << it->text().toStdString() << "\"";
            }
            // Every column of the grid in view: none hidden behind a scroll.
            EXPECT_LE(t->horizontalHeader()->length(), t->viewport()->width()) << name << " scrolls";
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            QWidget* a = fields[i].first;
            QWidget* b = fields[j].first;
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            EXPECT_FALSE(fields[i].second.intersects(fields[j].second))
                << what << ": " << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
}

TEST(ProfileDialogQt, EveryPageFitsWithoutOverlapOrCutText) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    Editor& ed = editor();
    ed.job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/kcl");
    ASSERT_TRUE(Load_Pcr_Job());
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
        check_fields(dlg, dlg, std::string("dialog 200 with page ") + name);
        QDialog* page_widget = gui::Qt_Dialog_Widget(page);
        ASSERT_NE(page_widget, nullptr);
        check_fields(page_widget, page_widget, std::string("page ") + name);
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
