// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands that change only what is shown: the window
// moves of the second tool bar, Focus, the centre-target toggle, Graph 2D,
// and Copy profile. Depends on the store, the plot state and the plot.
#pragma once

#include <string>

namespace kestrel::tracewell {

// The window moves of tool bar 30104 (40133 All left, 40106 Left, 40109 and
// 40116 Right, 40118 Go Up, 40119 Go Down, 40136 Contract, 40137 Expand) on
// the plot's X and Y windows, with W and H the window's width and height
// before the move. False for another id (nothing changed).
bool Move_Window(int command);

// A window move as the command runs it: the move, then a repaint in plot
// mode "single", "multi" or "calculation"; in another mode the program
// stops with the command's fault text.
void Window_Move_Command(int command);

// Focus (40021): Focus_Y_Range, then a repaint; a fault stop outside the
// three modes that offer it.
void Focus_Command();

// View target at centre (40111): inverts the flag and its check mark.
void Target_At_Centre_Command();

// Copy profile (40102): appends a copy of profile 1 titled "Copy of " and
// its file name, with file name "<copy>" and kind "COPY". False, with the
// store's message, when the store is full or holds no profile.
bool Copy_First_Profile(std::string& message);

}  // namespace kestrel::tracewell
