// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt 6 Widgets backend of the GUI layer. A program that links the
// kestrel_gui_qt target gets it registered as "qt"; only tests of the
// backend include this header. Depends on gui core and Qt Widgets.
#pragma once

class QWidget;

namespace kestrel::gui {

// The top-level widget that mirrors a window (nullptr when it is not open or
// the Qt backend is not in use).
QWidget* Qt_Window_Widget(int window);

}  // namespace kestrel::gui
