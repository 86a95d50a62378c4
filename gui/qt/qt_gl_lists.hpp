// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's drawing areas of dialogs (Field_Kind::Gl_Area): a
// QOpenGLWidget per field that replays its view's last frame of object
// lists (gl_lists.hpp) with a GLSL 1.20 program modelled on the fixed
// pipeline's lighting. Each list called is baked once per content into a
// vertex buffer (with the lists it calls inlined), keyed by the
// generations of the lists it depends on; the buffers are rebuilt when the
// context is destroyed. Internal to the Qt backend. Depends on gui
// gl_lists and Qt OpenGL widgets.
#pragma once

#include <QPointer>

#include <map>

#include <string>

class QWidget;

namespace kestrel::gui {
struct Gl_Frame;
}

namespace kestrel::gui::qt_detail {

class Gl_Area_Widget;

// The widget of a drawing area of dialog `dialog` (its field `field`),
// wanting width x height logical pixels in a form layout.
QWidget* Make_Gl_Area(int dialog, int field, int width, int height);

class Gl_Areas {
public:
    // A view was opened on the area widget w (made by Make_Gl_Area; nullptr:
    // the dialog has no widget for it); sets the view's size in logical
    // pixels when the widget has one.
    void open(int gl, QWidget* w, int& width, int& height);
    // A window's view drawing frames: the area w in the window's place,
    // released with the view (a dialog's area stays with its dialog).
    void open_window_view(int gl, QWidget* w);
    void close(int gl);
    bool has(int gl) const;
    // Takes the frame and repaints.
    void frame(int gl, const Gl_Frame& frame);
    // Grabs the framebuffer into a .png or .bmp file.
    bool save(int gl, const std::string& path, std::string& why);

private:
    std::map<int, QPointer<Gl_Area_Widget>> areas_;
    std::map<int, bool> owned_;  // the window views' areas
};

// Whether an OpenGL context of the views' format can be made and made
// current on an offscreen surface of this platform; false with the reason.
bool Gl_Context_Check(std::string& why);

}  // namespace kestrel::gui::qt_detail
