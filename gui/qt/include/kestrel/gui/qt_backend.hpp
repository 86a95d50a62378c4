// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend of the GUI layer. A program that links the
// kestrel_gui_qt target gets it registered as "qt"; only tests of the
// backend include this header. Depends on gui core and Qt Widgets.
#pragma once

class QDialog;
class QWidget;

namespace kestrel::gui {

// The top-level widget that mirrors a window (nullptr when it is not open or
// the Qt backend is not in use).
QWidget* Qt_Window_Widget(int window);

// The QDialog of a loaded dialog (nullptr when it is not loaded or the Qt
// backend is not in use). Object names for tests: the dialog "dialog_<id>",
// its fields "field_<id>"; in the root window the actions "command_<id>"
// (a menu's inside its QMenu, a button's inside the QToolBar "tool_bar"),
// popups "popup_<id>", status-bar labels "status_<n>" (1-based).
QDialog* Qt_Dialog_Widget(int dialog);

}  // namespace kestrel::gui
