// SPDX-License-Identifier: GPL-3.0-or-later
// The layout check of the editor's dialogs drawn by the Qt backend: every
// field of a dialog (or of a tab page) inside the area it must lie in (a
// field of a scrolled body or page once scrolled to), no two fields
// overlapping, and no text cut short (labels, buttons, check boxes, group
// titles, tab captions, grid headers, cells and option cells, a grid's
// columns all in view or, for a grid as wide as a dialog makes one, each
// scrolled into view); and the probes of a grabbed image: the
// pixels near a colour in a rectangle, a grid cell's rectangle.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::ctlcraft::test {

// The rectangle of w in the coordinates of top.
inline QRect Rect_In(const QWidget* w, const QWidget* top) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); }

// The dialog or page a field belongs to: the nearest enclosing QDialog or
// page widget (the backend names pages "dialog_<id>").
inline QWidget* Owning_Dialog(QWidget* w) {
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<QDialog*>(p) || p->objectName().startsWith(QStringLiteral("dialog_"))) return p;
    return nullptr;
}

// A text's width with the padding of a cell or header; a text that needs
// more than its box is drawn elided.
inline int Padded_Text_Width(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(text) + 8;
}

// The scroll areas between a widget and window, innermost first: a
// dialog's scrolled body, a tab's page.
inline std::vector<QScrollArea*> Scrolls_Of(QWidget* w, const QWidget* window) {
    std::vector<QScrollArea*> out;
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (auto* s = qobject_cast<QScrollArea*>(p); s && s->widget() && s->widget()->isAncestorOf(w)) out.push_back(s);
    return out;
}

// The part of area a field of a scrolled body or page is seen in: each of
// its scroll areas scrolled to it, their views intersected with area.
inline QRect View_Of(QWidget* w, QWidget* window, const QRect& area) {
    QRect view = area;
    for (QScrollArea* s : Scrolls_Of(w, window)) {
        // The whole field, not only a line's cursor as ensureWidgetVisible does.
        const QRect r(w->mapTo(s->widget(), QPoint(0, 0)), w->size());
        s->ensureVisible(r.center().x(), r.center().y(), r.width() / 2 + 1, r.height() / 2 + 1);
        view = view.intersected(Rect_In(s->viewport(), window));
    }
    return view;
}

// Whether r is seen in view: inside it, or, across or down where r is
// larger than the view, covering it (a scroll centres what it cannot hold).
inline bool Seen_In(const QRect& r, const QRect& view) {
    const bool across = r.width() <= view.width() ? r.left() >= view.left() && r.right() <= view.right()
                                                  : r.left() <= view.left() && r.right() >= view.right();
    const bool down = r.height() <= view.height() ? r.top() >= view.top() && r.bottom() <= view.bottom()
                                                  : r.top() <= view.top() && r.bottom() >= view.bottom();
    return across && down;
}

// Checks the fields holder owns (objects named "field_<id>" shown, not
// those of the pages it holds) in the coordinates of window: each inside
// area (a field of a scrolled body or page once scrolled into view), none
// overlapping another where they are laid out (a field holding another
// excepted; fields of a scroll area against each other and against the
// scroll areas beside them), no text cut. Returns how many fields were
// checked.
inline int Check_Dialog_Geometry(QWidget* holder, QWidget* window, const QRect& area, const std::string& what) {
    std::vector<QWidget*> fields;
    for (QWidget* w : holder->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QStringLiteral("field_")) || !w->isVisibleTo(window)) continue;
        if (Owning_Dialog(w) != holder) continue;
        fields.push_back(w);
    }
    for (QWidget* w : fields) {
        const std::string name = what + ": " + w->objectName().toStdString();
        const QRect view = View_Of(w, window, area), r = Rect_In(w, window);
        EXPECT_TRUE(Seen_In(r, view)) << name << " lies outside: " << r.x() << "," << r.y() << " " << r.width() << " x "
                                      << r.height() << " in " << view.x() << "," << view.y() << " " << view.width()
                                      << " x " << view.height();
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) {
            if (l->wordWrap()) {
                EXPECT_LE(l->heightForWidth(l->width()), l->height()) << name << " \"" << l->text().toStdString() << "\"";
            } else {
                EXPECT_LE(l->sizeHint().width(), l->width()) << name << " \"" << l->text().toStdString() << "\"";
            }
        }
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) {
            EXPECT_LE(b->sizeHint().width(), b->width()) << name << " \"" << b->text().toStdString() << "\"";
        }
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_LE(Padded_Text_Width(g, g->title()), g->width()) << name << " \"" << g->title().toStdString() << "\"";
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            QTabBar* bar = tabs->tabBar();
            for (int i = 0; i < bar->count(); ++i) {
                EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
                    << name << " tab \"" << bar->tabText(i).toStdString() << "\"";
            }
        }
        if (auto* t = qobject_cast<QTableWidget*>(w)) {
            for (int c = 0; c < t->columnCount(); ++c) {
                if (t->isColumnHidden(c)) continue;
                if (const QTableWidgetItem* h = t->horizontalHeaderItem(c)) {
                    EXPECT_LE(Padded_Text_Width(t->horizontalHeader(), h->text()), t->columnWidth(c))
                        << name << " header of column " << c + 1 << " \"" << h->text().toStdString() << "\"";
                }
                for (int r = 0; r < t->rowCount(); ++r) {
                    if (const QTableWidgetItem* it = t->item(r, c)) {
                        EXPECT_LE(Padded_Text_Width(t, it->text()), t->columnWidth(c))
                            << name << " cell " << r + 1 << "," << c + 1 << " \"" << it->text().toStdString() << "\"";
                    }
                    // An option cell's chosen item shown whole beside its arrow.
                    if (auto* box = qobject_cast<QComboBox*>(t->cellWidget(r, c)); box && !box->currentText().isEmpty()) {
                        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->currentText()) + 28, box->width())
                            << name << " option cell " << r + 1 << "," << c + 1 << " \""
                            << box->currentText().toStdString() << "\"";
                    }
                }
            }
            // Every column in view, none hidden behind a horizontal scroll,
            // unless the grid is as wide as a dialog makes a grid: then each
            // column scrolls into view whole.
            if (t->horizontalHeader()->length() > t->viewport()->width()) {
                EXPECT_GE(t->width(), gui::Grid_Max_Width) << name << " scrolls sideways, narrower than it may be";
                for (int c = 0; c < t->columnCount(); ++c) {
                    if (t->isColumnHidden(c) || t->rowCount() == 0) continue;
                    t->scrollTo(t->model()->index(0, c));
                    const QRect cell = t->visualRect(t->model()->index(0, c));
                    EXPECT_TRUE(cell.left() >= 0 && cell.right() < t->viewport()->width())
                        << name << " column " << c + 1 << " not brought into view";
                }
                t->scrollTo(t->model()->index(0, 0));
            }
        }
    }
    // Overlaps where the fields are laid out: fields of one scroll area
    // (or of none) in its coordinates, and each field against the scroll
    // areas laid out beside it.
    const auto frame_of = [&](QWidget* w) -> QWidget* {
        const std::vector<QScrollArea*> s = Scrolls_Of(w, window);
        return s.empty() ? window : s.front()->widget();
    };
    std::vector<QScrollArea*> scrolls;
    for (QWidget* w : fields)
        for (QScrollArea* s : Scrolls_Of(w, window))
            if (std::find(scrolls.begin(), scrolls.end(), s) == scrolls.end()) scrolls.push_back(s);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QWidget* a = fields[i];
        QWidget* frame = frame_of(a);
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            QWidget* b = fields[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a) || frame_of(b) != frame) continue;
            EXPECT_FALSE(Rect_In(a, frame).intersects(Rect_In(b, frame)))
                << what << ": " << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
        }
        for (QScrollArea* s : scrolls) {
            if (s->isAncestorOf(a) || a->isAncestorOf(s) || frame_of(s) != frame) continue;
            EXPECT_FALSE(Rect_In(a, frame).intersects(Rect_In(s, frame)))
                << what << ": " << a->objectName().toStdString() << " overlaps the scrolled "
                << s->objectName().toStdString();
        }
    }
    return static_cast<int>(fields.size());
}

// The whole dialog: its own fields inside it.
inline int Check_Dialog_Geometry(QWidget* dialog, const std::string& what) {
    return Check_Dialog_Geometry(dialog, dialog, dialog->rect(), what);
}

// The pixels of a rectangle of the image within tolerance of a colour in
// each component.
inline int Pixels_Near(const QImage& img, const QRect& r, QColor want, int tolerance = 90) {
    int n = 0;
    for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), img.height() - 1); ++y)
        for (int x = std::max(r.left(), 0); x <= std::min(r.right(), img.width() - 1); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - want.red()) < tolerance && std::abs(c.green() - want.green()) < tolerance &&
                std::abs(c.blue() - want.blue()) < tolerance)
                ++n;
        }
    return n;
}

// A grid cell's rectangle (row and column 1-based) in the coordinates of
// the dialog.
inline QRect Cell_Rect(QWidget* dlg, QTableWidget* t, int row, int column) {
    const QRect r = t->visualRect(t->model()->index(row - 1, column - 1));
    return QRect(t->viewport()->mapTo(dlg, r.topLeft()), r.size());
}

}  // namespace kestrel::ctlcraft::test
