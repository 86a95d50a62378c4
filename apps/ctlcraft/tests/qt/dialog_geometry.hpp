// SPDX-License-Identifier: GPL-3.0-or-later
// The layout check of the editor's dialogs drawn by the Qt backend: every
// field of a dialog (or of a tab page) inside the area it must lie in, no
// two fields overlapping, and no text cut short (labels, buttons, check
// boxes, group titles, tab captions, grid headers, cells and option cells,
// a grid's columns all in view); and the probes of a grabbed image: the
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
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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

// Checks the fields holder owns (objects named "field_<id>" shown, not
// those of the pages it holds) in the coordinates of window: each inside
// area, none overlapping another (a field holding another excepted), no
// text cut. Returns how many fields were checked.
inline int Check_Dialog_Geometry(QWidget* holder, QWidget* window, const QRect& area, const std::string& what) {
    std::vector<QWidget*> fields;
    for (QWidget* w : holder->findChildren<QWidget*>()) {
        if (!w->objectName().startsWith(QStringLiteral("field_")) || !w->isVisibleTo(window)) continue;
        if (Owning_Dialog(w) != holder) continue;
        fields.push_back(w);
    }
    for (QWidget* w : fields) {
        const std::string name = what + ": " + w->objectName().toStdString();
        EXPECT_TRUE(area.contains(Rect_In(w, window))) << name << " lies outside";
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
            // Every column in view: none hidden behind a horizontal scroll.
            EXPECT_LE(t->horizontalHeader()->length(), t->viewport()->width()) << name << " scrolls sideways";
        }
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            QWidget* a = fields[i];
            QWidget* b = fields[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
            EXPECT_FALSE(Rect_In(a, window).intersects(Rect_In(b, window)))
                << what << ": " << a->objectName().toStdString() << " overlaps " << b->objectName().toStdString();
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
