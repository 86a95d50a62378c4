// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's work area and the room it leaves a window, the fitting of
// top-level windows inside it, the placing of windows opened without a
// position, and tool bars wrapped into rows the screen can show.
#include "qt_window_fit.hpp"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <limits>

#include "kestrel/gui/dlg.hpp"

namespace kestrel::gui::qt_detail {

// ---- The screen ----
// The layer's one account of the screen: every window, dialog and page is
// sized and placed within the work area of the screen it shows on (the
// screen less the desktop's panels), its frame included.

// The work area of the screen a widget shows on (the primary one before it
// shows anywhere); a 1280 x 800 area when there is no screen at all.
QRect work_area(const QWidget* w) {
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1280, 800);
}

// What a window's frame adds to its size: as the window system gives it
// once the window shows framed, else a usual title bar and border (a
// window not shown yet).
QSize frame_extra(const QWidget* w) {
    if (w && w->isVisible()) {
        const QSize extra = w->frameGeometry().size() - w->geometry().size();
        return extra.expandedTo(QSize(0, 0));
    }
    return {Window_Frame_Width, Window_Frame_Height};
}

// The most a window's client area may take on the screen: the work area
// less the frame, and never more than the largest dialog the layer shows
// (Dialog_Max_Width x Dialog_Max_Height) for a dialog.
QSize client_room(const QWidget* w, bool dialog) {
    const QRect area = work_area(w);
    QSize room = area.size() - frame_extra(w);
    if (dialog) room = room.boundedTo(QSize(Dialog_Max_Width, Dialog_Max_Height));
    return room.expandedTo(QSize(1, 1));
}

// Brings a top-level window within the work area: no larger than the area
// less its frame (its least size lowered to that when it asked for more),
// and moved, keeping its size, until its frame lies inside.
void fit_to_screen(QWidget* w) {
    if (!w || !w->isWindow()) return;
    const QRect area = work_area(w);
    const QSize extra = frame_extra(w);
    const QSize most = (area.size() - extra).expandedTo(QSize(1, 1));
    if (w->minimumWidth() > most.width() || w->minimumHeight() > most.height())
        w->setMinimumSize(w->minimumSize().boundedTo(most));
    const QSize size = w->size().boundedTo(most);
    if (size != w->size()) w->resize(size);
    const QSize framed = size + extra;
    QPoint at = w->isVisible() ? w->frameGeometry().topLeft() : w->pos();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.left() + area.width() - framed.width())));
    at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.top() + area.height() - framed.height())));
    if (at != (w->isVisible() ? w->frameGeometry().topLeft() : w->pos())) w->move(at);
}

// Keeps every window and dialog on the screen as the program shows, places
// and sizes it: a top-level window (not a menu, tool tip or other popup) is
// fitted when it shows and whenever the program (or the layouts acting for
// it) grows or moves it past the work area; never when the window system
// moves or resizes it.
bool Screen_Fitter::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t != QEvent::Show && t != QEvent::Resize && t != QEvent::Move) return false;
    if (!o->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(o);
    if (!w->isWindow() || fitting_) return false;
    const Qt::WindowType kind = w->windowType();
    if (kind != Qt::Window && kind != Qt::Dialog) return false;
    if (!w->isVisible() && t != QEvent::Show) return false;
    // A move or resize the window system reports (the user's drag, a
    // window manager's placing, a window taken to another monitor) is the
    // user's: the window keeps the place and size it was given there.
    if (t != QEvent::Show && e->spontaneous()) return false;
    const QScopedValueRollback<bool> once(fitting_, true);
    fit_to_screen(w);
    return false;
}

namespace {

// The controls of a window that another window should not cover, in
// screen coordinates: its title bar, menu bar, tool bars and status bar
// (a window of another kind: all of it); fields holds the dialog that
// fills its client area, if one does.
std::vector<QRect> controls_of(const QWidget* w, std::vector<QRect>& fields) {
    std::vector<QRect> out;
    const auto* main = qobject_cast<const QMainWindow*>(w);
    const QRect frame = w->frameGeometry();
    if (!main) {
        out.push_back(frame);
        return out;
    }
    // The frame's top (title bar) and the bars below it, as one strip.
    int strip = w->geometry().top() - frame.top();
    if (const QWidget* menu = main->menuWidget(); menu && menu->isVisible())
        strip = std::max(strip, menu->mapTo(main, QPoint(0, menu->height())).y() + w->geometry().top() - frame.top());
    for (const QToolBar* bar : main->findChildren<QToolBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (bar->isVisible() && main->toolBarArea(bar) == Qt::TopToolBarArea)
            strip = std::max(strip, bar->geometry().bottom() + 1 + w->geometry().top() - frame.top());
    if (strip > 0) out.emplace_back(frame.left(), frame.top(), frame.width(), strip);
    if (const auto* status = main->findChild<const QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        status && status->isVisible())
        out.emplace_back(QRect(status->mapToGlobal(QPoint(0, 0)), status->size()));
    if (const auto* area = qobject_cast<const QScrollArea*>(main->centralWidget());
        area && qobject_cast<const QDialog*>(area->widget()))
        fields.emplace_back(QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
    return out;
}

long long overlap(const QRect& a, const QRect& b) {
    const QRect c = a.intersected(b);
    return c.isEmpty() ? 0 : static_cast<long long>(c.width()) * c.height();
}

}  // namespace

// Places a window opened without a position where it covers none of the
// other shown windows' bars, then as little of the dialogs in their client
// areas, then of the rest of them, as the work area allows: beside, below
// or above each of them, below their bars or at a corner of the area, the
// first best of those in that order.
void place_clear_of_others(QWidget* w) {
    const QRect area = work_area(w);
    const QSize framed = w->frameGeometry().size();
    std::vector<QRect> others, controls, fields;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == w || !top->isVisible() || (top->windowType() != Qt::Window && top->windowType() != Qt::Dialog))
            continue;
        others.push_back(top->frameGeometry());
        for (const QRect& c : controls_of(top, fields)) controls.push_back(c);
    }
    if (others.empty()) return;
    std::vector<int> xs = {area.left(), area.left() + area.width() - framed.width()};
    std::vector<int> ys = {area.top(), area.top() + area.height() - framed.height()};
    for (const QRect& r : others) {
        xs.insert(xs.end(), {r.right() + 1, r.left() - framed.width(), r.left()});
        ys.insert(ys.end(), {r.top(), r.bottom() + 1, r.top() - framed.height()});
    }
    for (const QRect& c : controls) ys.push_back(c.bottom() + 1);
    const auto inside = [&](int v, int low, int span, int size) {
        return std::clamp(v, low, std::max(low, low + span - size));
    };
    QPoint best = w->frameGeometry().topLeft();
    bool found = false;
    std::array<long long, 3> best_cost{};
    for (int y : ys)
        for (int x : xs) {
            const QRect at(inside(x, area.left(), area.width(), framed.width()),
                           inside(y, area.top(), area.height(), framed.height()), framed.width(), framed.height());
            std::array<long long, 3> cost{};
            for (const QRect& c : controls) cost[0] += overlap(at, c);
            for (const QRect& c : fields) cost[1] += overlap(at, c);
            for (const QRect& r : others) cost[2] += overlap(at, r);
            if (!found || cost < best_cost) {
                found = true;
                best_cost = cost;
                best = at.topLeft();
            }
        }
    if (best != w->frameGeometry().topLeft()) w->move(best);
}

// A tool bar's buttons in rows no wider than room pixels: the index of
// each row's first button (a separator that would begin a row is left
// out), and the widest row's width. The buttons are measured on a bar
// of their own, made as the window's bar is (by fill_probe).
std::vector<std::size_t> tool_rows(const Fill_Tool_Row& fill_probe, int room, int& widest) {
    QToolBar probe;
    fill_probe(&probe, 0, std::numeric_limits<std::size_t>::max());
    if (QLayout* l = probe.layout()) l->activate();
    const QMargins m = probe.layout() ? probe.layout()->contentsMargins() : QMargins();
    const int spacing = probe.layout() ? std::max(0, probe.layout()->spacing()) : 0;
    const QList<QAction*> actions = probe.actions();
    std::vector<std::size_t> rows = {0};
    const int ends = m.left() + m.right();
    int used = ends;
    widest = ends;
    bool empty_row = true;
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QWidget* b = probe.widgetForAction(actions[i]);
        const int w = b ? b->sizeHint().width() : 0;
        if (!empty_row && used + spacing + w > room) {
            widest = std::max(widest, used);
            if (actions[i]->isSeparator()) {
                rows.push_back(static_cast<std::size_t>(i) + 1);
                used = ends;
                empty_row = true;
                continue;
            }
            rows.push_back(static_cast<std::size_t>(i));
            used = ends;
            empty_row = true;
        }
        used += (empty_row ? 0 : spacing) + w;
        empty_row = false;
    }
    widest = std::max(widest, used);
    return rows;
}
// Fills a window's tool bar with a resource's buttons, wrapped into as
// many rows (bars below each other, named after the first with
// "_row_<n>") as the screen's work area, and the width the program opened
// the window at, need to show every button, and keeps the window at least
// as wide as its widest row.
void fill_wrapped_tool_bar(QMainWindow* main, QToolBar* bar, std::size_t count, const Fill_Tool_Row& probe,
                           const Fill_Tool_Row& fill) {
    // A window the program gave a width wraps its bar in that width (its
    // width now, should the user have resized it since), not only in the
    // screen's: it opens at the size asked for.
    int room = client_room(main, false).width();
    if (main->property(Asked_Width_Property).toBool()) room = std::min(room, std::max(1, main->width()));
    int widest = 0;
    const std::vector<std::size_t> rows = tool_rows(probe, room, widest);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t to = r + 1 < rows.size() ? rows[r + 1] : count;
        QToolBar* row = bar;
        if (r > 0) {
            main->addToolBarBreak();
            row = main->addToolBar(bar->windowTitle());
            row->setObjectName(bar->objectName() + QStringLiteral("_row_%1").arg(r + 1));
        }
        fill(row, rows[r], to);
    }
    widest = std::min(widest, room);
    if (main->minimumWidth() < widest) main->setMinimumWidth(widest);
    if (main->width() < widest) main->resize(widest, main->height());
}

}  // namespace kestrel::gui::qt_detail
