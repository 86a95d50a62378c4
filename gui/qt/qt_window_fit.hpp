// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's account of the screen: the work area a window shows in,
// the room a window's client area may take there, the fitting of every
// top-level window inside it, the placing of a window opened without a
// position clear of the others, and a window's tool bar wrapped into rows
// no wider than the screen. Internal to the Qt backend.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <functional>
#include <vector>

class QEvent;
class QMainWindow;
class QToolBar;
class QWidget;

namespace kestrel::gui::qt_detail {

// The work area of the screen a widget shows on (the primary one before it
// shows anywhere); a 1280 x 800 area when there is no screen at all.
QRect work_area(const QWidget* w);

// What a window's frame adds to its size: as the window system gives it
// once the window shows framed, else a usual title bar and border (a
// window not shown yet).
QSize frame_extra(const QWidget* w);

// The most a window's client area may take on the screen: the work area
// less the frame, and never more than the largest dialog the layer shows
// (Dialog_Max_Width x Dialog_Max_Height) for a dialog.
QSize client_room(const QWidget* w, bool dialog);

// Brings a top-level window within the work area: no larger than the area
// less its frame (its least size lowered to that when it asked for more),
// and moved, keeping its size, until its frame lies inside.
void fit_to_screen(QWidget* w);

// Keeps every window and dialog on the screen as the program shows, places
// and sizes it (not as the user or the window manager moves or resizes it).
class Screen_Fitter final : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool fitting_ = false;
};

// Places a window opened without a position where it covers none of the
// other shown windows' bars, then as little of the dialogs in their client
// areas, then of the rest of them, as the work area allows.
void place_clear_of_others(QWidget* w);

// Set (true) on a window the program opened at a width of its own: its tool
// bars wrap within that width.
inline constexpr const char* Asked_Width_Property = "kestrel_asked_width";

// Puts the buttons from..to (end excluded) of a tool bar's resource on a bar.
using Fill_Tool_Row = std::function<void(QToolBar* bar, std::size_t from, std::size_t to)>;

// A tool bar's buttons in rows no wider than room pixels: the index of
// each row's first button (a separator that would begin a row is left
// out), and the widest row's width. The buttons are measured on a bar
// of their own, filled by probe as the window's bar is.
std::vector<std::size_t> tool_rows(const Fill_Tool_Row& probe, int room, int& widest);

// Fills a window's tool bar with a resource's buttons (count of them),
// wrapped into as many rows (bars below each other, named after the first
// with "_row_<n>") as the screen's work area (and a width the program gave
// the window) needs to show every button, and keeps the window at least as
// wide as its widest row. probe fills the
// measuring bar, fill the window's rows.
void fill_wrapped_tool_bar(QMainWindow* main, QToolBar* bar, std::size_t count, const Fill_Tool_Row& probe,
                           const Fill_Tool_Row& fill);

}  // namespace kestrel::gui::qt_detail
