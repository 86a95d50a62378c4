// SPDX-License-Identifier: GPL-3.0-or-later
// opcalc on the Qt backend's real widgets (QT_QPA_PLATFORM=offscreen): the
// window after "Go!" on P n m a, saved as a picture under the build tree's
// artifacts, with a probe of the operator grid's pixels: its eight filled
// rows carry dark text on a light ground; the reports of P 21/c read whole
// in the "Other Information" pane, inside the window, by its scroll bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "qt_test_support.hpp"
#include "window.hpp"

using namespace kestrel;

namespace {

QTableWidget* shown_grid() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<QTableWidget*>("field_1034"); w && w->isVisible()) return w;
    return nullptr;
}

}  // namespace

TEST(OpcalcQt, WindowWithAGroupShowsItsOperators) {
    gui::Gui_Start();
    ASSERT_EQ(gui::Backend_Name(), "qt");
    std::string title, first_operator;
    int rows = 0;
    long probed = 0, dark = 0, light = 0;
    gui::test::when([] { return gui::test::shown_main_window() != nullptr && shown_grid() != nullptr; }, [&] {
        gui::WDialogSelect(opcalc::Main_Dialog);
        gui::WDialogPutString(opcalc::Field_Symbol, "P n m a");
        gui::Message go;
        go.kind = gui::Message_Kind::Push_Button;
        go.window = opcalc::Main_Dialog;
        go.value1 = opcalc::Button_Go;
        gui::Post_Message(go);
        gui::test::when([] { return shown_grid()->rowCount() == 8; }, [&] {
            QMainWindow* m = gui::test::shown_main_window();
            QApplication::processEvents();
            title = m->windowTitle().toStdString();
            QTableWidget* grid = shown_grid();
            rows = grid->rowCount();
            if (grid->item(0, 0)) first_operator = grid->item(0, 0)->text().toStdString();
            const QImage window = m->grab().toImage();
            EXPECT_TRUE(window.save(QString::fromStdString(gui::test::artifact("opcalc_main_window.png")), "PNG"));
            // The first column's filled cells in the window's picture.
            const QRect first = grid->visualItemRect(grid->item(0, 0));
            const QRect last = grid->visualItemRect(grid->item(std::min(rows, 4) - 1, 0));
            const QRect cells(grid->viewport()->mapTo(m, first.topLeft()), grid->viewport()->mapTo(m, last.bottomRight()));
            const QRect area = cells & window.rect();
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    ++probed;
                    const int g = qGray(gui::test::at(window, x, y));
                    if (g < 110) ++dark;
                    if (g > 200) ++light;
                }
            gui::Message close;
            close.kind = gui::Message_Kind::Close_Request;
            gui::Post_Message(close);
        });
    });
    EXPECT_EQ(opcalc::Opcalc_Main(), 0);
    EXPECT_EQ(title, "Symmetry Calculator");
    EXPECT_EQ(rows, 8);
    EXPECT_EQ(first_operator, "x,y,z");
    ASSERT_GT(probed, 1000);
    // Text strokes in the cells, on a ground that is mostly light.
    EXPECT_GT(dark, 50) << dark << " of " << probed;
    EXPECT_GT(light, probed / 2) << light << " of " << probed;
}

namespace {

// The report pane (the "Other Information" text) of the shown window.
QPlainTextEdit* report_pane() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = top->findChild<QPlainTextEdit*>("field_1036"); w && w->isVisible()) return w;
    return nullptr;
}

void press(int button) {
    gui::Message m;
    m.kind = gui::Message_Kind::Push_Button;
    m.window = opcalc::Main_Dialog;
    m.value1 = button;
    gui::Post_Message(m);
}

struct Pane_Seen {
    std::string report;
    QRect pane;          // in the main window
    QRect window;        // the main window's client rectangle
    QRect visible;       // what the window's client area shows of the pane, in the window
    bool bar = false;    // a scroll bar shown beside the text
    int lines = 0;       // lines of the report
    int line_height = 0; // of the pane's font
    bool last_line_reached = false;  // the report's last line in view after Ctrl+End
    bool fits = false;   // the report's lines take no more than the pane's height
};

}  // namespace

// Each report of P 21/c is read whole in the "Other Information" pane: the
// pane lies inside the window (below the calculation buttons, above the
// window's bottom edge), and a report longer than it scrolls there.
TEST(OpcalcQt, ReportPaneLiesInsideTheWindowAndScrollsItsReport) {
    gui::Gui_Start();
    const int reports[] = {opcalc::Button_Extinctions, opcalc::Button_Metrics, opcalc::Button_Symbols};
    std::vector<Pane_Seen> seen;
    std::function<void(std::size_t)> next;
    next = [&](std::size_t k) {
        if (k == std::size(reports)) {
            gui::Message close;
            close.kind = gui::Message_Kind::Close_Request;
            gui::Post_Message(close);
            return;
        }
        report_pane()->setPlainText(QString());
        gui::WDialogSelect(opcalc::Main_Dialog);
        gui::WDialogPutString(opcalc::Field_Cell_Axes, "5.1 6.2 7.3");
        gui::WDialogPutString(opcalc::Field_Cell_Angles, "90 104.5 90");
        press(reports[k]);
        gui::test::when([] { return !report_pane()->toPlainText().isEmpty(); }, [&, k] {
            QApplication::processEvents();
            QMainWindow* m = gui::test::shown_main_window();
            QPlainTextEdit* pane = report_pane();
            Pane_Seen s;
            s.report = pane->toPlainText().toStdString();
            s.lines = pane->document()->blockCount();
            s.line_height = pane->fontMetrics().height();
            s.pane = QRect(pane->mapTo(m, QPoint(0, 0)), pane->size());
            s.window = m->rect();
            // The part of the pane the client area's viewport shows.
            QWidget* view = m->centralWidget();
            if (auto* area = qobject_cast<QScrollArea*>(view)) view = area->viewport();
            s.visible = s.pane & QRect(view->mapTo(m, QPoint(0, 0)), view->size());
            s.bar = pane->verticalScrollBar()->isVisible();
            pane->setFocus();
            QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
            QApplication::processEvents();
            // Ctrl+End shows the text's last line: the line's place in
            // the pane's viewport (a cursor put at the text's end).
            QTextCursor end(pane->document());
            end.movePosition(QTextCursor::End);
            s.last_line_reached = pane->viewport()->rect().contains(pane->cursorRect(end));
            s.fits = s.lines * s.line_height <= pane->viewport()->height();
            seen.push_back(s);
            if (k == 0)
                m->grab().save(QString::fromStdString(gui::test::artifact("opcalc_report_pane.png")), "PNG");
            next(k + 1);
        });
    };
    gui::test::when([] { return gui::test::shown_main_window() != nullptr && report_pane() != nullptr; }, [&] {
        gui::WDialogSelect(opcalc::Main_Dialog);
        gui::WDialogPutString(opcalc::Field_Symbol, "P 21/c");
        press(opcalc::Button_Go);
        gui::test::when([] {
            gui::WDialogSelect(opcalc::Main_Dialog);
            return gui::WDialogGetInteger(opcalc::Field_Number) == 14; }, [&] { next(0); });
    });
    EXPECT_EQ(opcalc::Opcalc_Main(), 0);
    ASSERT_EQ(seen.size(), std::size(reports));
    // The extinction conditions of P 21/c (a heading and the glide's and
    // the screw's conditions, 16 lines) are longer than the pane: its bar
    // is the only way to them.
    EXPECT_FALSE(seen[0].fits) << seen[0].lines << " lines";
    for (const Pane_Seen& s : seen) {
        SCOPED_TRACE(s.report.substr(0, 40));
        // The whole pane within the window and shown by its client area.
        EXPECT_TRUE(s.window.contains(s.pane)) << s.pane.y() << "+" << s.pane.height() << " in " << s.window.height();
        EXPECT_EQ(s.visible, s.pane) << s.visible.height() << " of " << s.pane.height();
        // Room for a few lines of the report at least.
        EXPECT_GE(s.pane.height(), 4 * s.line_height);
        // Longer than the pane: a bar scrolls it; its end is reached.
        EXPECT_EQ(s.bar, !s.fits) << s.lines << " lines";
        EXPECT_TRUE(s.last_line_reached);
    }
}
