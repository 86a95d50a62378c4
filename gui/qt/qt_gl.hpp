// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's 3-D views: a QOpenGLWidget per view, filling its
// window's client area, drawing the layer's scene from vertex buffers with
// a small shader program and Qt's matrices (QMatrix4x4: perspective,
// look-at, the view's rotation and scale). Internal to the Qt backend.
// Depends on gui gl and Qt OpenGL widgets.
#pragma once

#include <QPointer>

#include <map>
#include <string>

#include "kestrel/gui/gl.hpp"

class QMainWindow;
class QWidget;

namespace kestrel::gui::qt_detail {

class Gl_Widget;

class Gl_Views {
public:
    // Makes a view main's central widget; sets its pixel size.
    void open(int gl, int window, QMainWindow* main, int& width, int& height);
    void close(int gl);
    // Takes the scene (the buffers are rebuilt) and repaints.
    void drawn(int gl, const Gl_Scene& scene);
    // Renders the view into its framebuffer and saves that image.
    bool save(int gl, const std::string& path, std::string& why);
    // Hands a view's place over to another widget (a view drawing frames
    // of object lists): it becomes its window's central widget and the
    // view's scene widget goes; false when the view is gone.
    bool replace(int gl, QWidget* by);

private:
    std::map<int, QPointer<Gl_Widget>> views_;
};

}  // namespace kestrel::gui::qt_detail
