// SPDX-License-Identifier: GPL-3.0-or-later
// Every windowed program on a screen of its own (Xvfb at the size
// KESTREL_TEST_SCREEN names: 1280x800 or 1024x768, no window manager): each
// run in a child process of the test on a small input, its main window and
// the windows and dialogs its steps open checked as they show. A window's
// frame lies inside the screen's work area and it carries a title (no
// window the program did not open); no label, status part, check box or
// radio button shows less than its whole text; no tool bar hides a button
// in its overflow; a window's client area or a dialog's body does not
// scroll sideways; a window opened beside another covers none of that
// one's menu, tool bars and status bar. Pictures of the windows go to the
// build tree's artifacts directory.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QTreeView>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTextCursor>
#include <QWindow>
#include <QKeyEvent>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/qt_backend.hpp"
#include "qt_test_support.hpp"
#include "xvfb_rerun.hpp"

// The programs' entry points (their headers share names across programs).
namespace kestrel {
namespace opcalc { int Opcalc_Main(); }
namespace gmergix { int gmergix_Main(const std::vector<std::string>& args); }
namespace gsymmodes { int Symmodes_Main(const std::vector<std::string>& args); }
namespace symsift { int Symsift_Main(const std::vector<std::string>& args); }
namespace spotscope { int Spotscope_Main(int argc, char** argv); }
namespace kestool { int kestool_Main(const std::vector<std::string>& args); }
namespace ctlcraft { int Ctlcraft_Main(std::span<const std::string> args); }
namespace tracewell { [[noreturn]] void Tracewell_Main(const std::vector<std::string>& args); }
namespace latticeview { int Latticeview_Main(const std::vector<std::string>& args); }
namespace mapforge { int Mapforge_Main(int argc, char** argv); }
}  // namespace kestrel

namespace fs = std::filesystem;
using namespace kestrel;

namespace {

// The screen asked for ("1280x800"), its width and height.
std::string screen_name() {
    const char* s = std::getenv("KESTREL_TEST_SCREEN");
    return s ? s : "1280x800";
}
QSize screen_size() {
    const std::string s = screen_name();
    const auto x = s.find('x');
    return {std::stoi(s.substr(0, x)), std::stoi(s.substr(x + 1))};
}

QString name_of(const QWidget* w) {
    QString n = w->objectName();
    if (n.isEmpty()) n = QString::fromLatin1(w->metaObject()->className());
    return n;
}

bool shown_window(const QWidget* w) {
    return w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
}

bool in_scrolled_area(const QWidget* w) {
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p)) return true;
    return false;
}

// The room a label gives its text: its contents less margin and indent.
int text_room(const QLabel* l) {
    const int indent = l->indent() >= 0 ? l->indent()
                       : l->frameWidth() > 0 ? l->fontMetrics().horizontalAdvance(QChar('x')) / 2
                                             : 0;
    return l->contentsRect().width() - 2 * l->margin() - indent;
}

// What is wrong with the shown windows: one line each.
std::vector<std::string> screen_faults(const std::string& step) {
    std::vector<std::string> out;
    const auto fault = [&](const QWidget* window, const QString& what) {
        out.push_back(step + ": \"" + window->windowTitle().toStdString() + "\" " + what.toStdString());
    };
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!shown_window(w)) continue;
        const QRect area = w->screen()->availableGeometry();
        const QRect frame = w->frameGeometry();
        if (!area.contains(frame))
            fault(w, QStringLiteral("frame %1,%2 %3x%4 outside the work area %5x%6")
                         .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                         .arg(area.width()).arg(area.height()));
        if (w->windowTitle().trimmed().isEmpty()) fault(w, QStringLiteral("is a window without a title"));
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (!l->isVisibleTo(w) || l->text().isEmpty() || !l->pixmap().isNull()) continue;
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    fault(w, QStringLiteral("label %1 \"%2\" wraps into %3 px, has %4")
                                 .arg(name_of(l), l->text()).arg(l->heightForWidth(l->width())).arg(l->height()));
                continue;
            }
            int need = 0;
            for (const QString& line : l->text().split(QChar('\n')))
                need = std::max(need, l->fontMetrics().horizontalAdvance(line));
            if (need > text_room(l))
                fault(w, QStringLiteral("label %1 \"%2\" needs %3 px, has %4").arg(name_of(l), l->text()).arg(need).arg(text_room(l)));
            // Within its window (or the area that scrolls it into view).
            const QRect in_window(l->mapTo(w, QPoint(0, 0)), l->size());
            if (!in_scrolled_area(l) && !w->rect().contains(in_window))
                fault(w, QStringLiteral("label %1 \"%2\" reaches past the window").arg(name_of(l), l->text()));
        }
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (!b->isVisibleTo(w) || b->text().isEmpty()) continue;
            if (!qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b)) continue;
            if (b->sizeHint().width() > b->width())
                fault(w, QStringLiteral("%1 \"%2\" needs %3 px, has %4").arg(name_of(b), b->text()).arg(b->sizeHint().width()).arg(b->width()));
        }
        for (QToolBar* bar : w->findChildren<QToolBar*>()) {
            if (!bar->isVisibleTo(w)) continue;
            auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            if (more && more->isVisibleTo(w)) fault(w, QStringLiteral("tool bar %1 overflows").arg(name_of(bar)));
            for (QAction* a : bar->actions()) {
                QWidget* button = bar->widgetForAction(a);
                if (!a->isSeparator() && (!button || !button->isVisibleTo(w)))
                    fault(w, QStringLiteral("tool bar %1 hides %2").arg(name_of(bar), a->objectName()));
            }
        }
        // A file selector's detail columns (size, type, date) show their texts whole.
        if (qobject_cast<QFileDialog*>(w))
            for (QTreeView* v : w->findChildren<QTreeView*>()) {
                if (!v->isVisibleTo(w) || !v->model() || v->model()->rowCount(v->rootIndex()) == 0) continue;
                QHeaderView* h = v->header();
                // An item's text and the margins the view draws it within.
                const int margins = 2 * (v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1);
                const int rows = std::min(50, v->model()->rowCount(v->rootIndex()));
                for (int c = 1; c < h->count(); ++c) {
                    if (h->isSectionHidden(c)) continue;
                    int need = 0;
                    for (int r = 0; r < rows; ++r) {
                        const QString text = v->model()->index(r, c, v->rootIndex()).data().toString();
                        need = std::max(need, v->fontMetrics().horizontalAdvance(text) + margins);
                    }
                    if (h->sectionSize(c) < need)
                        fault(w, QStringLiteral("column %1 \"%2\" is %3 px, its texts %4")
                                     .arg(c).arg(v->model()->headerData(c, Qt::Horizontal).toString())
                                     .arg(h->sectionSize(c)).arg(need));
                }
            }
        for (QScrollArea* s : w->findChildren<QScrollArea*>(QStringLiteral("body"))) {
            if (!s->isVisibleTo(w) || !s->widget()) continue;
            QWidget* fields = s->widget();
            const int line = s->fontMetrics().height();
            bool page = false;
            for (QWidget* p = s->parentWidget(); p && p != w && !page; p = p->parentWidget())
                page = qobject_cast<QTabWidget*>(p) != nullptr;
            // A page's body shows four lines of its fields at least (or all
            // of them); a dialog's holds no blank of more than two lines.
            const int need = fields->hasHeightForWidth() ? fields->heightForWidth(fields->width()) : fields->sizeHint().height();
            if (page && s->viewport()->height() < std::min(need, 4 * line))
                fault(w, QStringLiteral("page body shows %1 px of its %2").arg(s->viewport()->height()).arg(need));
            if (!page && s->parentWidget() == w && fields->height() - need > 2 * line)
                fault(w, QStringLiteral("body has %1 px blank").arg(fields->height() - need));
        }
        // On a screen 1280 px wide a tab's page shows whole: it scrolls
        // neither in its tab nor in a body of its own (a page scrolling in
        // a dialog that scrolls shows a few lines of its fields).
        if (screen_size().width() >= 1280)
            for (QScrollArea* s : w->findChildren<QScrollArea*>()) {
                if (!s->isVisibleTo(w) || !s->widget()) continue;
                bool in_page = s->objectName().startsWith(QStringLiteral("page_"));
                for (QWidget* p = s->parentWidget(); p && p != w && !in_page; p = p->parentWidget())
                    in_page = p->objectName().startsWith(QStringLiteral("page_"));
                if (!in_page) continue;
                for (QScrollBar* bar : {s->verticalScrollBar(), s->horizontalScrollBar()})
                    if (bar->isVisible())
                        fault(w, QStringLiteral("page %1 scrolls by %2 px of its %3")
                                     .arg(name_of(s)).arg(bar->maximum())
                                     .arg(bar == s->verticalScrollBar() ? s->widget()->height() : s->widget()->width()));
            }
        for (QScrollArea* s : w->findChildren<QScrollArea*>()) {
            const QString n = s->objectName();
            if (!s->isVisibleTo(w) || !(n.startsWith(QStringLiteral("client_")) || n == QStringLiteral("body"))) continue;
            if (s->horizontalScrollBar()->isVisible())
                fault(w, QStringLiteral("%1 scrolls sideways by %2 px").arg(n).arg(s->horizontalScrollBar()->maximum()));
        }
    }
    // A window over the main window's menu, tool bars or status bar (a
    // dialog may be).
    auto* main = qobject_cast<QMainWindow*>(gui::Qt_Window_Widget(gui::Root_Window));
    if (main && main->isVisible()) {
        std::vector<QWidget*> controls;
        if (main->menuWidget() && main->menuWidget()->isVisible()) controls.push_back(main->menuWidget());
        for (QToolBar* bar : main->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
            if (bar->isVisible()) controls.push_back(bar);
        if (QStatusBar* status = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly); status && status->isVisible())
            controls.push_back(status);
        for (QWidget* over : QApplication::topLevelWidgets()) {
            if (over == main || !shown_window(over) || over->windowType() != Qt::Window) continue;
            for (QWidget* c : controls) {
                const QRect r(c->mapToGlobal(QPoint(0, 0)), c->size());
                if (r.intersects(over->frameGeometry()))
                    fault(over, QStringLiteral("covers %1 of the main window").arg(name_of(c)));
            }
        }
    }
    return out;
}

// A program's run: its input made in the child's directory, its main
// routine, and what the user does once its first window shows.
struct Step {
    std::string name;
    std::function<void()> act;          // what the user does (nothing for the first)
    std::function<bool()> shown;        // the window awaited
    // The step's own checks of the panes inside its windows, each fault a
    // line (after the checks of every window).
    std::function<void(std::vector<std::string>& faults)> panes = nullptr;
};

struct Program_Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::function<void()> run;
    std::vector<Step> steps;
};

void post(gui::Message_Kind kind, int window, int value1) {
    gui::Message m;
    m.kind = kind;
    m.window = window;
    m.value1 = value1;
    gui::Post_Message(m);
}

QWidget* shown_titled(const char* part) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (shown_window(w) && w->windowTitle().contains(QString::fromLatin1(part))) return w;
    return nullptr;
}

bool main_shown() { return gui::test::shown_main_window() != nullptr; }
bool dialog_shown(int id) {
    QDialog* d = gui::Qt_Dialog_Widget(id);
    return d && d->isVisible();
}

// The start-up boxes some programs show (no settings yet) are answered
// with their default button.
bool answer_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    if (QAbstractButton* b = box->defaultButton() ? box->defaultButton() : box->escapeButton()) b->click();
    return true;
}

std::string report_file() { return (fs::current_path() / "faults.txt").string(); }

// The child's loop over the steps: each awaited, then settled, checked
// and pictured; then the child ends without waiting for the program.
void run_steps(const Program_Case& c, std::size_t k) {
    if (k == c.steps.size()) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    const Step& s = c.steps[k];
    std::ofstream(fs::current_path() / "step.txt") << s.name << "\n";
    if (s.act) s.act();
    gui::test::when(
        [s] {
            if (answer_box()) return false;
            return s.shown();
        },
        [&c, k] {
            // The layouts, the windows' fitting and their deferred growth
            // given time to settle (a loaded machine included).
            QElapsedTimer settling;
            settling.start();
            while (settling.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
            const Step& s = c.steps[k];
            std::ofstream out(report_file(), std::ios::app);
            for (const std::string& f : screen_faults(s.name)) out << f << "\n";
            // The whole screen, as the user sees it, and each window.
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromStdString(gui::test::artifact(std::string(c.name) + "_" + screen_name() + "_" +
                                                           std::to_string(k) + "_screen.png")),
                "PNG");
            for (QWidget* w : QApplication::topLevelWidgets())
                if (shown_window(w)) {
                    const std::string file = gui::test::artifact(std::string(c.name) + "_" + screen_name() + "_" +
                                                                 std::to_string(k) + "_" +
                                                                 name_of(w).toStdString() + ".png");
                    w->grab().save(QString::fromStdString(file), "PNG");
                }
            // The step's panes checked once the pictures are taken (a
            // check may move a window).
            if (s.panes) {
                std::vector<std::string> faults;
                s.panes(faults);
                for (const std::string& f : faults) out << s.name << ": " << f << "\n";
            }
            out.close();
            run_steps(c, k + 1);
        },
        3000);
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

QString rect_text(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A pane's rectangle in its window, and the part of it the window shows
// (the viewports of the scroll areas around it clip it).
QRect pane_in_window(const QWidget* pane, QRect& shown) {
    const QWidget* w = pane->window();
    const QRect r(pane->mapTo(w, QPoint(0, 0)), pane->size());
    shown = r & w->rect();
    for (const QWidget* p = pane->parentWidget(); p && p != w; p = p->parentWidget())
        if (const auto* s = qobject_cast<const QScrollArea*>(p))
            shown &= QRect(s->viewport()->mapTo(w, QPoint(0, 0)), s->viewport()->size());
    return r;
}

// opcalc's report pane after a long report: whole inside the window, a
// scroll bar beside a text longer than it, Ctrl+End showing the last line.
void report_pane_whole(std::vector<std::string>& faults) {
    QMainWindow* main = gui::test::shown_main_window();
    auto* pane = main ? main->findChild<QPlainTextEdit*>(QStringLiteral("field_1036")) : nullptr;
    if (!pane) {
        faults.push_back("no report pane");
        return;
    }
    QRect shown;
    const QRect r = pane_in_window(pane, shown);
    if (shown != r)
        faults.push_back(QStringLiteral("report pane %1 shows %2 in the window %3")
                             .arg(rect_text(r), rect_text(shown), rect_text(main->rect())).toStdString());
    const int lines = pane->document()->blockCount();
    if (lines * pane->fontMetrics().height() > pane->viewport()->height() && !pane->verticalScrollBar()->isVisible())
        faults.push_back(QStringLiteral("report pane of %1 px holds %2 lines without a scroll bar")
                             .arg(pane->viewport()->height()).arg(lines).toStdString());
    pane->setFocus();
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QApplication::sendEvent(pane, &end);
    QApplication::processEvents();
    QTextCursor last(pane->document());
    last.movePosition(QTextCursor::End);
    if (!pane->viewport()->rect().contains(pane->cursorRect(last)))
        faults.push_back("Ctrl+End does not show the report's last line");
}

// The main window, moved by the window system partly off the screen (as a
// user parks it, or drags it to another monitor), keeps that place.
void moved_by_the_window_system(std::vector<std::string>& faults) {
    QMainWindow* main = gui::test::shown_main_window();
    QWindow* native = main ? main->windowHandle() : nullptr;
    if (!native) {
        faults.push_back("no main window");
        return;
    }
    const QRect area = main->screen()->availableGeometry();
    const QPoint to(area.right() - main->width() / 2, area.top() + area.height() / 3);
    native->setPosition(to);
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (main->geometry().topLeft() != to)
        faults.push_back(QStringLiteral("main window moved by the window system to %1,%2 is put at %3")
                             .arg(to.x()).arg(to.y()).arg(rect_text(main->geometry())).toStdString());
}

// latticeview's picture fills its window's client area (but for the
// dialog's margin of a unit at its right and bottom edges).
void picture_fills_window(std::vector<std::string>& faults) {
    QMainWindow* main = gui::test::shown_main_window();
    auto* area = main ? main->findChild<QWidget*>(QStringLiteral("field_1001")) : nullptr;
    if (!area || !main->centralWidget()) {
        faults.push_back("no drawing area");
        return;
    }
    QRect shown;
    const QRect r = pane_in_window(area, shown);
    const QRect client(main->centralWidget()->mapTo(main, QPoint(0, 0)), main->centralWidget()->size());
    if (shown != r || client.right() - r.right() > 4 || client.bottom() - r.bottom() > 4)
        faults.push_back(QStringLiteral("drawing area %1 (shown %2) in the client area %3")
                             .arg(rect_text(r), rect_text(shown), rect_text(client)).toStdString());
}

// mapforge back from the plot of a map file: status-bar part 2 names the
// file, and the map program (Calculations > Revavuz Program, 40005), which
// runs an input file, is grey.
void map_loaded_shown(std::vector<std::string>& faults) {
    QMainWindow* main = gui::test::shown_main_window();
    auto* part = main ? main->findChild<QLabel*>(QStringLiteral("status_2")) : nullptr;
    if (!part || !part->text().contains(QStringLiteral("small.map")))
        faults.push_back("status part 2 shows \"" + (part ? part->text().toStdString() : std::string("(none)")) +
                         "\", not the map file");
    auto* run = main ? main->findChild<QAction*>(QStringLiteral("command_40005")) : nullptr;
    if (!run || run->isEnabled()) faults.push_back("Revavuz Program is enabled with no input file loaded");
}

// A dialog that the main window could hold is shown within it, not reaching
// out past its edge over whatever lies beside it.
std::function<void(std::vector<std::string>&)> dialog_within_main(int id) {
    return [id](std::vector<std::string>& faults) {
        QMainWindow* main = gui::test::shown_main_window();
        QDialog* d = gui::Qt_Dialog_Widget(id);
        if (!main || !d || !d->isVisible()) {
            faults.push_back("no main window and dialog");
            return;
        }
        const QRect frame = d->frameGeometry(), home = main->frameGeometry();
        if (frame.width() <= home.width() && frame.height() <= home.height() && !home.contains(frame))
            faults.push_back(QStringLiteral("dialog %1 at %2 reaches past the main window at %3")
                                 .arg(id).arg(rect_text(frame), rect_text(home)).toStdString());
    };
}

const std::vector<Program_Case>& cases() {
    static const std::vector<Program_Case> all = {
        {"opcalc", [](const fs::path&) {}, [] { opcalc::Opcalc_Main(); },
         {{"main window", nullptr, main_shown},
          // The extinction conditions of P 21/c: longer than the pane.
          {"report",
           [] {
               // The dialog 102's symbol field, "Go!", "Systematic Extinctions".
               gui::WDialogSelect(102);
               gui::WDialogPutString(1008, "P 21/c");
               post(gui::Message_Kind::Push_Button, 102, 1009);
               post(gui::Message_Kind::Push_Button, 102, 1039);
           },
           [] {
               QMainWindow* main = gui::test::shown_main_window();
               auto* pane = main ? main->findChild<QPlainTextEdit*>(QStringLiteral("field_1036")) : nullptr;
               return pane && pane->toPlainText().contains(QStringLiteral("screw"));
           },
           [](std::vector<std::string>& faults) {
               report_pane_whole(faults);
               moved_by_the_window_system(faults);
           }}}},
        {"gmergix",
         [](const fs::path& d) {
             write(d / "ni3.red", "TITLE Nickel test\nINPFIL ni3.hkl\nOUTFIL ni3\nCELL 5.431 5.431 5.431 90 90 90\n"
                                  "SPGR F d -3 m\nWAVE 0.8\nHKL_T 3\nTWIN\nTWIN_nam Twin by hand\nTWIN_typ 1\n"
                                  "TWIN_mat 1 0 0 0 1 0 0 0 1\nTWIN_mat 0 1 0 1 0 0 0 0 -1\nTWIN_mac D9\nTWIN_end\n");
         },
         [] { gmergix::gmergix_Main({"ni3.red"}); },
         {{"main window", nullptr, main_shown},
          {"listing", [] { post(gui::Message_Kind::Menu, gui::Root_Window, 40013); },
           [] { return shown_titled("Mergix Text Editor") != nullptr; }},
          {"file selector", [] { post(gui::Message_Kind::Menu, gui::Root_Window, 40003); },
           [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }}}},
        {"gsymmodes", [](const fs::path&) {}, [] { gsymmodes::Symmodes_Main({}); },
         {{"main window", nullptr, main_shown}}},
        {"symsift",
         [](const fs::path& d) {
             fs::copy_file(fs::path(SYMSIFT_DATA) / "mono.hkl", d / "mono.hkl");
             write(d / "abc.gni", "TITL Monoclinic test\nFILE mono.hkl\nCELL 5 6 7 90 100 90\nSYST M\n");
         },
         [] { symsift::Symsift_Main({"abc"}); },
         {{"dialog", nullptr, [] { return dialog_shown(102); }},
          {"run", [] { post(gui::Message_Kind::Push_Button, 102, 1028); },
           [] {
               int shown = 0;
               for (QWidget* w : QApplication::topLevelWidgets()) shown += shown_window(w);
               return shown >= 2;
           }}}},
        {"spotscope",
         [](const fs::path& d) { fs::copy_file(fs::path(SPOTSCOPE_DATA) / "input_keywords.gni", d / "keys.gni"); },
         [] {
             static char name[] = "spotscope", file[] = "keys.gni";
             static char* argv[] = {name, file, nullptr};
             spotscope::Spotscope_Main(2, argv);
         },
         {{"main window and its Info Window", nullptr, [] { return main_shown() && shown_titled("Info") != nullptr; }}}},
        {"kestool", [](const fs::path&) {}, [] { kestool::kestool_Main({}); },
         {{"main window", nullptr, main_shown},
          {"dimensions", [] { post(gui::Message_Kind::Menu, gui::Root_Window, 40071); },
           [] { return dialog_shown(101); }}}},
        {"ctlcraft",
         [](const fs::path& d) { fs::copy_file(fs::path(CTLCRAFT_DATA) / "kcl.pcr", d / "kcl.pcr"); },
         [] {
             const std::vector<std::string> args{"kcl.pcr"};
             ctlcraft::Ctlcraft_Main(args);
         },
         {{"main window and dialog", nullptr,
           [] { return main_shown() && dialog_shown(181); }, dialog_within_main(181)},
          {"refinement", [] { post(gui::Message_Kind::Push_Button, 181, 1030); },
           [] { return shown_titled("efinement") != nullptr; },
           // On a screen 1280 px wide the dialog shows its fields whole: its
           // body scrolls no more than its pages do.
           [](std::vector<std::string>& faults) {
               QDialog* d = gui::Qt_Dialog_Widget(104);
               auto* body = d ? d->findChild<QScrollArea*>(QStringLiteral("body"), Qt::FindDirectChildrenOnly) : nullptr;
               if (!body) {
                   faults.push_back("no Refinement dialog");
                   return;
               }
               if (screen_size().width() >= 1280 && body->verticalScrollBar()->isVisible())
                   faults.push_back(QStringLiteral("the Refinement dialog scrolls by %1 px of its %2")
                                        .arg(body->verticalScrollBar()->maximum()).arg(body->widget()->height())
                                        .toStdString());
           }}}},
        // Started at a size (no file named): the window opens at that size,
        // its tool bar wrapped within it.
        {"tracewell", [](const fs::path&) {}, [] { tracewell::Tracewell_Main({"", "1000", "700"}); },
         {{"main window", nullptr, main_shown, [](std::vector<std::string>& faults) {
               QMainWindow* main = gui::test::shown_main_window();
               const QSize asked = QSize(1000, 700).boundedTo(main->screen()->availableGeometry().size());
               if (main->width() != asked.width())
                   faults.push_back(QStringLiteral("opened %1 px wide, asked %2").arg(main->width()).arg(asked.width())
                                        .toStdString());
           }}}},
        {"latticeview",
         [](const fs::path& d) { fs::copy_file(fs::path(LATTICEVIEW_DATA) / "nacl.qsc", d / "nacl.qsc"); },
         [] { latticeview::Latticeview_Main({"nacl.qsc"}); },
         {{"main window", nullptr, main_shown, picture_fills_window}}},
        // Started on a MAP text map: its plot, then back in the main window.
        {"mapforge",
         [](const fs::path& d) { fs::copy_file(fs::path(MAPFORGE_DATA) / "small.map", d / "small.map"); },
         [] {
             static char name[] = "mapforge", file[] = "small.map";
             static char* argv[] = {name, file, nullptr};
             mapforge::Mapforge_Main(2, argv);
         },
         {{"plot", nullptr, [] { return main_shown() && shown_titled("Mapforge Program: ") != nullptr; }},
          // The plot's Exit (40033).
          {"main window after the plot", [] { post(gui::Message_Kind::Menu, gui::Root_Window, 40033); },
           [] {
               QMainWindow* main = gui::test::shown_main_window();
               return main && main->windowTitle() == QStringLiteral("Mapforge Program");
           },
           map_loaded_shown}}},
    };
    return all;
}

class WindowsFit : public ::testing::TestWithParam<std::size_t> {};

TEST_P(WindowsFit, OnTheScreen) {
    if (!gui::test::Running_Under_Xvfb()) GTEST_SKIP() << "no Xvfb";
    const Program_Case& c = cases()[GetParam()];
    const fs::path dir = fs::temp_directory_path() /
                         ("windows_fit_" + std::string(c.name) + "_" + screen_name() + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "home");
    c.prepare(dir);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::unsetenv("KESTREL");
        ::setenv("KESTREL_GUI", "qt", 1);
        fs::current_path(dir);
        gui::Gui_Start();
        const QSize want = screen_size();
        if (QGuiApplication::primaryScreen()->size() != want) {
            std::ofstream(report_file()) << "the screen is not " << screen_name() << "\n";
            std::_Exit(2);
        }
        QTimer::singleShot(0, [&c] { run_steps(c, 0); });
        c.run();
        // The program ended before its steps were done.
        std::ofstream(report_file(), std::ios::app) << "the program ended before its windows were checked\n";
        std::_Exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(dir / "faults.txt");
    std::vector<std::string> faults;
    for (std::string line; std::getline(in, line);) faults.push_back(line);
    std::string step;
    std::getline(std::ifstream(dir / "step.txt"), step);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name << " ended with " << status << " at the step \"" << step << "\" (1: its window never showed)";
    EXPECT_TRUE(faults.empty()) << c.name << " on " << screen_name() << ":\n" << ::testing::PrintToString(faults);
    if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowsFit, ::testing::Range<std::size_t>(0, 10),
                         [](const ::testing::TestParamInfo<std::size_t>& i) { return std::string(cases()[i.param].name); });

}  // namespace

int main(int argc, char** argv) {
    const std::string screen = screen_name() + "x24";
    gui::test::Run_Under_Xvfb(argc, argv, screen.c_str());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
