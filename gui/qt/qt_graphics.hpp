// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's graphics: one QImage per pane and per bitmap, painted with
// QPainter as the layer hands it primitives; a pane's canvas widget shows its
// image and turns pointer actions and resizes into the layer's messages.
// Internal to the Qt backend. Depends on gui gr and Qt Widgets.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QPrinter;

#include <map>
#include <string>
#include <string_view>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"

class QPainter;
class QSplitter;
class QMainWindow;
class QMouseEvent;

namespace kestrel::gui::qt_detail {

// A text of the programs as Qt shows it: valid UTF-8 sequences are their
// characters; any other byte is a Latin-1 character (181 the micro sign, 197
// the Angstrom's A with ring), so that Qt never receives invalid UTF-8.
QString Kit_Text(std::string_view text);

// The layer's pointer message of a mouse event on widget for window: the
// button 1 left, 2 middle, 3 right (0 otherwise), the position in fractions
// of the widget, y up; value2 the key-and-button state (Pointer_State).
Message Pointer_Message(Message_Kind kind, int window, const QMouseEvent& e, const QWidget& widget);

// The key-and-button state of a mouse event (the Pointer_ bits): the
// buttons held after it and the Ctrl and Shift keys.
int Pointer_State(const QMouseEvent& e);
int Pointer_State(Qt::MouseButtons buttons, Qt::KeyboardModifiers keys);

// Paints one primitive of a display list with painter onto a device of
// size pixels (graphics units 0..1 across it, y up): the panes' and
// bitmaps' images, and the hard copies.
void Paint_Primitive(QPainter& painter, QSizeF size, const Gr_Primitive& p);

// A picture of width x height pixels painted from a display list as a
// bitmap's image is painted (white, then each primitive in order): what a
// dialog's Picture field shows.
QImage Render_Picture(int width, int height, const std::vector<Gr_Primitive>& list);

// The printer the system's print jobs go to, kept for the run: the
// printer-options dialog sets its printer and settings (made on first use,
// after the application).
QPrinter& System_Printer();

// Makes a hard copy in SVG, PNG, BMP or on the printer (path: its output
// file, a PDF; blank: the system's printer); false with the reason.
// Prints text lines in a fixed-pitch font, page after page (a form feed
// starts a new one): into the PDF file output when it is not blank (a
// temporary beside it renamed over it when complete), else on the system's
// printer. False with the reason when it cannot.
bool Print_Text_Lines(const std::vector<std::string>& lines, const std::string& output, std::string& why);
bool Render_Hardcopy(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                     const std::string& path, std::string& why);

// The lower pane of a split window: shows the pane's image.
class Canvas final : public QWidget {
public:
    Canvas(int pane, QImage* image);
    void set_image(QImage* image) { image_ = image; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void pointer(int kind, QMouseEvent* e);
    int pane_;
    QImage* image_;
};

class Graphics {
public:
    // Splits main's central widget: the editor (when it has one) above, a
    // canvas below; sets the pane's pixel size.
    void open_pane(QMainWindow* main, QWidget* editor, Gr_Surface& pane);
    // Makes a canvas main's central widget; sets the pane's pixel size.
    void open_canvas(QMainWindow* main, Gr_Surface& pane);
    // Makes main's central widget a splitter of panel at the left (at its
    // minimum width) and a canvas taking the rest; sets the pane's pixel size.
    void open_beside(QMainWindow* main, QWidget* panel, Gr_Surface& pane);
    // The splitter of a split window (nullptr when it is not split).
    QSplitter* splitter_of(QWidget* main) const;
    void bitmap_created(const Gr_Surface& b);
    void bitmap_destroyed(const Gr_Surface& b);
    void draw(const Gr_Surface& s, const Gr_Primitive& p);
    bool save(const Gr_Surface& s, const std::string& path, std::string& why);
    void forget_window(QWidget* main);
    // Every canvas follows the pointer while movement messages are on.
    void track_pointer(bool on);

private:
    QImage* image(const Gr_Surface& s);
    std::map<int, QImage> panes_, bitmaps_;
    std::map<int, QPointer<Canvas>> canvases_;  // null once its window is gone
    std::map<QWidget*, QSplitter*> splitters_;
};

}  // namespace kestrel::gui::qt_detail
