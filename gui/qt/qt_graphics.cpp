// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's graphics: QImage stores for panes and bitmaps painted
// with QPainter, the canvas widget of a pane, and saving as image files.
#include "qt_graphics.hpp"

#include "kestrel/gui/marker_shapes.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFont>
#include <QFontDatabase>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>

#include <algorithm>
#include <cmath>

namespace kestrel::gui::qt_detail {

QString Kit_Text(std::string_view text) {
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const auto cont = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char b = byte(i);
        char32_t c = b;
        std::size_t n = 1;
        if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            c = ((b & 0x1Fu) << 6) | (byte(i + 1) & 0x3Fu);
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            const char32_t v = ((b & 0x0Fu) << 12) | ((byte(i + 1) & 0x3Fu) << 6) | (byte(i + 2) & 0x3Fu);
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) c = v, n = 3;  // no overlong form, no surrogate
        } else if (b >= 0xF0 && b <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            const char32_t v = ((b & 0x07u) << 18) | ((byte(i + 1) & 0x3Fu) << 12) | ((byte(i + 2) & 0x3Fu) << 6) |
                               (byte(i + 3) & 0x3Fu);
            if (v >= 0x10000 && v <= 0x10FFFF) c = v, n = 4;
        }
        // Otherwise (ASCII, or a byte that begins no valid sequence) c is the
        // byte itself: its Latin-1 character.
        if (c >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
        i += n;
    }
    return out;
}

namespace {

QImage white_image(int w, int h) {
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

Qt::PenStyle pen_style(int line_type) {
    switch (line_type) {
        case Gr_Dotted: return Qt::DotLine;
        case Gr_Dashed: return Qt::DashLine;
        case Gr_Dot_Dash: return Qt::DashDotLine;
        case Gr_Dot_Dot_Dash: return Qt::DashDotDotLine;
        default: return Qt::SolidLine;
    }
}

// The hardware font families: the first installed of each list (fontconfig
// substitutes its nearest for the rest), the style hint as a last resort.
QFont text_font(int family, int style, int pixel_height) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    switch (family) {
        case Gr_Font_Courier:
            f.setFamilies({QStringLiteral("Courier"), QStringLiteral("Nimbus Mono PS"), QStringLiteral("Courier New"),
                           QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
            f.setStyleHint(QFont::Courier);
            break;
        case Gr_Font_Helvetica:
            f.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Arial"), QStringLiteral("Nimbus Sans"),
                           QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
            f.setStyleHint(QFont::Helvetica);
            break;
        case Gr_Font_Times:
            f.setFamilies({QStringLiteral("Times"), QStringLiteral("Times New Roman"), QStringLiteral("Nimbus Roman"),
                           QStringLiteral("Liberation Serif"), QStringLiteral("DejaVu Serif")});
            f.setStyleHint(QFont::Times);
            break;
        case Gr_Font_Symbol:
            f.setFamilies({QStringLiteral("Symbol"), QStringLiteral("Standard Symbols PS")});
            break;
        default: break;
    }
    f.setPixelSize(std::max(6, pixel_height));
    f.setBold((style & Gr_Bold) != 0);
    f.setItalic((style & Gr_Italic) != 0);
    f.setUnderline((style & Gr_Underline) != 0);
    return f;
}

QPointF pixel(QSizeF sz, double gx, double gy) { return {gx * sz.width(), (1.0 - gy) * sz.height()}; }

QRectF pixel_rect(QSizeF sz, double x1, double y1, double x2, double y2) {
    const QPointF a = pixel(sz, x1, y1), b = pixel(sz, x2, y2);
    return QRectF(a, b).normalized();
}

// The least sizes on the screen at which marks and texts stay readable,
// whatever the units they were given in: a dot (a circle or ellipse drawn
// smaller in both directions) is drawn this wide about its centre, a
// marker at least this size, a text at least this many pixels high.
constexpr double Least_Dot_Pixels = 5.0;
constexpr int Least_Marker_Pixels = 5;
constexpr int Least_Text_Pixels = 10;

QRectF readable_dot(QRectF r) {
    if (r.width() >= Least_Dot_Pixels || r.height() >= Least_Dot_Pixels) return r;
    const QPointF c = r.center();
    return QRectF(c.x() - Least_Dot_Pixels / 2, c.y() - Least_Dot_Pixels / 2, Least_Dot_Pixels, Least_Dot_Pixels);
}

}  // namespace

void Paint_Primitive(QPainter& painter, QSizeF sz, const Gr_Primitive& p) {
    const QColor colour(p.colour.red, p.colour.green, p.colour.blue);
    if (p.clip) painter.setClipRect(pixel_rect(sz, p.ax1, p.ay1, p.ax2, p.ay2));
    if (p.mode == Gr_Mode::Xor) {
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    } else {
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Exclusive-or with white's complement keeps a primitive drawn
    // twice invisible and shows it on white in its own colour's inverse
    // partner: the pixels are XORed with the colour's complement.
    const QColor pen_colour = p.mode == Gr_Mode::Xor ? QColor(255 - p.colour.red, 255 - p.colour.green,
                                                               255 - p.colour.blue)
                                                     : colour;
    QPen pen(pen_colour);
    pen.setWidth(p.line_width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setStyle(pen_style(p.line_type));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const std::size_t n = p.gx.size();
    switch (p.kind) {
        case Gr_Kind::Clear:
            if (n == 2) painter.fillRect(pixel_rect(sz, p.gx[0], p.gy[0], p.gx[1], p.gy[1]), Qt::white);
            break;
        case Gr_Kind::Line:
            if (n == 2) painter.drawLine(pixel(sz, p.gx[0], p.gy[0]), pixel(sz, p.gx[1], p.gy[1]));
            break;
        case Gr_Kind::Polyline: {
            QPolygonF poly;
            poly.reserve(static_cast<qsizetype>(n));
            for (std::size_t i = 0; i < n; ++i) poly << pixel(sz, p.gx[i], p.gy[i]);
            painter.drawPolyline(poly);
            break;
        }
        case Gr_Kind::Polygon: {
            QPolygonF poly;
            poly.reserve(static_cast<qsizetype>(n));
            for (std::size_t i = 0; i < n; ++i) poly << pixel(sz, p.gx[i], p.gy[i]);
            if (p.fill == Gr_Solid) {
                // The outline in the fill's colour too, so that facets
                // sharing an edge leave no seam between them.
                painter.setBrush(pen_colour);
                QPen edge(pen_colour);
                edge.setWidth(1);
                painter.setPen(edge);
            }
            painter.drawPolygon(poly);
            break;
        }
        case Gr_Kind::Rectangle:
        case Gr_Kind::Ellipse: {
            if (n != 2) break;
            QRectF r = pixel_rect(sz, p.gx[0], p.gy[0], p.gx[1], p.gy[1]);
            if (p.kind == Gr_Kind::Ellipse) r = readable_dot(r);
            if (p.fill == Gr_Solid) {
                painter.setBrush(pen_colour);
                painter.setPen(Qt::NoPen);
            }
            if (p.kind == Gr_Kind::Rectangle) painter.drawRect(r);
            else painter.drawEllipse(r);
            break;
        }
        case Gr_Kind::Markers: {
            const int marker_size = std::max(p.marker_size, Least_Marker_Pixels);
            const double h = marker_size / 2.0;
            const Gr_Marker_Look look = Gr_Marker_Look_Of(p.symbol);
            QPen marker_pen(pen_colour);
            marker_pen.setWidth(p.line_width);
            painter.setPen(marker_pen);
            if (look.filled) painter.setBrush(pen_colour);
            for (std::size_t i = 0; i < n; ++i) {
                const QPointF c = pixel(sz, p.gx[i], p.gy[i]);
                switch (look.shape) {
                    case Gr_Marker_Shape::Plus:
                        painter.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
                        painter.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
                        break;
                    case Gr_Marker_Shape::Circle: painter.drawEllipse(c, h, h); break;
                    default: {
                        // The corners with y up, turned to the screen's y down.
                        QPolygonF poly;
                        for (const auto& [x, y] : Gr_Marker_Corners(look.shape, 0.0, 0.0, marker_size))
                            poly << QPointF(c.x() + x, c.y() - y);
                        painter.drawPolygon(poly);
                        break;
                    }
                }
            }
            break;
        }
        case Gr_Kind::Text: {
            if (n != 1) break;
            painter.setPen(QPen(pen_colour));
            painter.setFont(text_font(p.font, p.font_style,
                                      std::max(Least_Text_Pixels,
                                               static_cast<int>(std::lround(p.text_height * sz.height())))));
            const QFontMetricsF fm(painter.font());
            const QPointF at = pixel(sz, p.gx[0], p.gy[0]);
            const QString t = Kit_Text(p.text);
            const bool opaque = (p.font_style & Gr_Opaque) != 0;
            // Along the text's direction from the point: left, centre or
            // right justified; the baseline through the point.
            const auto shift = [&](double length) {
                return p.justify == 'R' ? -length : p.justify == 'C' ? -length / 2 : 0.0;
            };
            painter.translate(at);
            if (p.stacked) {
                // Upright characters one below the other, each centred.
                const double line = fm.lineSpacing();
                const qsizetype count = t.size();
                double y = shift(line * static_cast<double>(count));
                for (qsizetype i = 0; i < count; ++i, y += line) {
                    const QString c = t.mid(i, 1);
                    const double w = fm.horizontalAdvance(c);
                    if (opaque) painter.fillRect(QRectF(-w / 2, y, w, line), Qt::white);
                    painter.drawText(QPointF(-w / 2, y + fm.ascent()), c);
                }
            } else {
                painter.rotate(-p.angle);  // counter-clockwise on the screen, whose y runs down
                const double w = fm.horizontalAdvance(t);
                const double x = shift(w);
                if (opaque) painter.fillRect(QRectF(x, -fm.ascent(), w, fm.height()), Qt::white);
                painter.drawText(QPointF(x, 0), t);
            }
            break;
        }
        case Gr_Kind::Segments: {
            for (std::size_t i = 0; i + 1 < n; i += 2) {
                const QPointF a = pixel(sz, p.gx[i], p.gy[i]), b = pixel(sz, p.gx[i + 1], p.gy[i + 1]);
                painter.drawLine(a, b);
                const QPointF d = b - a;
                const double len = std::hypot(d.x(), d.y());
                if (p.marker_size <= 0 || len <= 0) continue;
                // A stroke across each end, perpendicular to the segment.
                const QPointF across(-d.y() / len * p.marker_size / 2.0, d.x() / len * p.marker_size / 2.0);
                painter.drawLine(a - across, a + across);
                painter.drawLine(b - across, b + across);
            }
            break;
        }
        case Gr_Kind::Image: {
            if (n != 2 || !p.cells || p.image_width < 1 || p.image_height < 1) break;
            // One QImage of the cells, the image's top row the highest cells
            // (y runs down on the screen), scaled into the rectangle by
            // nearest cell: a colour map keeps its cell edges sharp.
            const int w = p.image_width, h = p.image_height;
            QImage img(w, h, QImage::Format_RGB32);
            const std::uint32_t* c = p.cells->data();
            for (int r = 0; r < h; ++r) {
                auto* line = reinterpret_cast<QRgb*>(img.scanLine(h - 1 - r));
                const std::uint32_t* row = c + static_cast<std::size_t>(r) * static_cast<std::size_t>(w);
                for (int i = 0; i < w; ++i)
                    line[i] = qRgb(static_cast<int>(row[i] & 0xFFu), static_cast<int>((row[i] >> 8) & 0xFFu),
                                   static_cast<int>((row[i] >> 16) & 0xFFu));
            }
            // The user's x1 > x2 or y1 > y2 mirrors the picture.
            const bool flip_x = p.gx[1] < p.gx[0], flip_y = p.gy[1] < p.gy[0];
            if (flip_x || flip_y) img = img.mirrored(flip_x, flip_y);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(pixel_rect(sz, p.gx[0], p.gy[0], p.gx[1], p.gy[1]), img);
            break;
        }
        case Gr_Kind::Bitmap: break;
    }
}

Canvas::Canvas(int pane, QImage* image) : pane_(pane), image_(image) {
    setObjectName(QStringLiteral("pane_%1").arg(pane));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(64, 48);
    // Movement messages come without a button pressed too (a read-out of
    // the pointer's position), while the program has them on.
    setMouseTracking(Message_Enabled(Message_Kind::Mouse_Move));
}

void Canvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (image_) p.drawImage(0, 0, *image_);
}

void Canvas::resizeEvent(QResizeEvent*) {
    if (image_ && (image_->width() != width() || image_->height() != height())) {
        QImage next = white_image(width(), height());
        QPainter(&next).drawImage(0, 0, *image_);
        *image_ = next;
    }
    Pane_Resized(pane_, width(), height());
}

int Pointer_State(const QMouseEvent& e) { return Pointer_State(e.buttons(), e.modifiers()); }

int Pointer_State(Qt::MouseButtons b, Qt::KeyboardModifiers k) {
    return (k.testFlag(Qt::ControlModifier) ? Pointer_Ctrl : 0) | (k.testFlag(Qt::ShiftModifier) ? Pointer_Shift : 0) |
           (b.testFlag(Qt::LeftButton) ? Pointer_Left_Button : 0) |
           (b.testFlag(Qt::MiddleButton) ? Pointer_Middle_Button : 0) |
           (b.testFlag(Qt::RightButton) ? Pointer_Right_Button : 0);
}

Message Pointer_Message(Message_Kind kind, int window, const QMouseEvent& e, const QWidget& widget) {
    Message m;
    m.value2 = Pointer_State(e);
    m.kind = kind;
    m.window = window;
    const Qt::MouseButton b = e.button();
    m.value1 = b == Qt::LeftButton ? 1 : b == Qt::MiddleButton ? 2 : b == Qt::RightButton ? 3 : 0;
    const QPointF at = e.position();
    m.x = widget.width() > 0 ? at.x() / widget.width() : 0.0;
    m.y = widget.height() > 0 ? 1.0 - at.y() / widget.height() : 0.0;
    return m;
}

void Canvas::pointer(int kind, QMouseEvent* e) {
    const auto k = static_cast<Message_Kind>(kind);
    if (!Message_Enabled(k)) return;  // switched off by the program
    Post_Message(Pointer_Message(k, pane_, *e, *this));
}

void Canvas::mousePressEvent(QMouseEvent* e) { pointer(static_cast<int>(Message_Kind::Mouse_Down), e); }
void Canvas::mouseReleaseEvent(QMouseEvent* e) { pointer(static_cast<int>(Message_Kind::Mouse_Up), e); }
void Canvas::mouseMoveEvent(QMouseEvent* e) { pointer(static_cast<int>(Message_Kind::Mouse_Move), e); }

void Graphics::open_pane(QMainWindow* main, QWidget* editor, Gr_Surface& pane) {
    const int w = main->width() > 0 ? main->width() : 640;
    const int h = std::max(2, (main->height() > 0 ? main->height() : 512) / 2);
    QImage& img = panes_[pane.id] = white_image(w, h);
    auto* split = new QSplitter(Qt::Vertical);
    split->setObjectName(QStringLiteral("split_%1").arg(pane.window));
    split->setChildrenCollapsible(false);
    if (editor) split->addWidget(editor);
    else split->addWidget(new QWidget);
    auto* canvas = new Canvas(pane.id, &img);
    split->addWidget(canvas);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    main->setCentralWidget(split);
    split->setSizes({h, h});
    canvases_[pane.id] = canvas;
    splitters_[main] = split;
    pane.width = w;
    pane.height = h;
    // The layout settles the canvas's real size (its resize event reports
    // it to the layer); until then the pane keeps the estimate.
}

void Graphics::open_canvas(QMainWindow* main, Gr_Surface& pane) {
    QWidget* central = main->centralWidget();
    const int w = central && central->width() > 0 ? central->width() : (main->width() > 0 ? main->width() : 640);
    const int h = central && central->height() > 0 ? central->height() : (main->height() > 0 ? main->height() : 512);
    QImage& img = panes_[pane.id] = white_image(w, h);
    auto* canvas = new Canvas(pane.id, &img);
    main->setCentralWidget(canvas);  // deletes the editor, when there was one
    canvases_[pane.id] = canvas;
    pane.width = w;
    pane.height = h;
    // As for a split: the layout settles the real size, reported by the
    // canvas's resize event.
}

void Graphics::open_beside(QMainWindow* main, QWidget* panel, Gr_Surface& pane) {
    QWidget* central = main->centralWidget();
    const int total = central && central->width() > 0 ? central->width() : (main->width() > 0 ? main->width() : 960);
    const int h = central && central->height() > 0 ? central->height() : (main->height() > 0 ? main->height() : 512);
    const int left = std::max(1, panel->minimumWidth());
    const int w = std::max(64, total - left);
    QImage& img = panes_[pane.id] = white_image(w, h);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(QStringLiteral("split_%1").arg(pane.window));
    split->setChildrenCollapsible(false);
    split->addWidget(panel);
    auto* canvas = new Canvas(pane.id, &img);
    split->addWidget(canvas);
    // A wider window widens the drawing pane; the panel keeps its width.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    main->setCentralWidget(split);  // deletes an editor or canvas it had
    split->setSizes({left, w});
    canvases_[pane.id] = canvas;
    pane.width = w;
    pane.height = h;
    // Not one of splitters_: an editor never takes the panel's place. The
    // layout settles the canvas's real size (its resize event reports it).
}

QSplitter* Graphics::splitter_of(QWidget* main) const {
    auto it = splitters_.find(main);
    return it == splitters_.end() ? nullptr : it->second;
}

void Graphics::forget_window(QWidget* main) { splitters_.erase(main); }

void Graphics::track_pointer(bool on) {
    for (auto& [id, c] : canvases_)
        if (c) c->setMouseTracking(on);
}

QImage Render_Picture(int width, int height, const std::vector<Gr_Primitive>& list) {
    QImage img = white_image(width, height);
    // One painter per primitive, as draw paints a bitmap: a primitive's clip
    // and mode never reach the next one.
    for (const Gr_Primitive& p : list) {
        if (p.kind == Gr_Kind::Bitmap) continue;
        QPainter painter(&img);
        Paint_Primitive(painter, QSizeF(img.size()), p);
    }
    return img;
}

void Graphics::bitmap_created(const Gr_Surface& b) { bitmaps_[b.id] = white_image(b.width, b.height); }
void Graphics::bitmap_destroyed(const Gr_Surface& b) { bitmaps_.erase(b.id); }

QImage* Graphics::image(const Gr_Surface& s) {
    // A hard-copy page has no image: it is painted when it is written.
    if (s.kind != Gr_Select_Pane && s.kind != Gr_Select_Bitmap) return nullptr;
    auto& m = s.kind == Gr_Select_Pane ? panes_ : bitmaps_;
    auto it = m.find(s.id);
    return it == m.end() ? nullptr : &it->second;
}

void Graphics::draw(const Gr_Surface& s, const Gr_Primitive& p) {
    QImage* img = image(s);
    if (!img) return;
    if (p.kind == Gr_Kind::Bitmap) {
        auto b = bitmaps_.find(p.bitmap);
        if (b != bitmaps_.end()) {
            img->fill(Qt::white);
            QPainter(img).drawImage(0, 0, b->second);
        }
    } else {
        QPainter painter(img);
        Paint_Primitive(painter, QSizeF(img->size()), p);
    }
    if (s.kind == Gr_Select_Pane)
        if (auto c = canvases_.find(s.id); c != canvases_.end() && c->second) c->second->update();
    // A bitmap put on a pane is a finished drawing (the live plot after a
    // cycle, while the program's loop waits for the job): the windows are
    // repainted now, at most every 50 ms. The user's input stays queued by
    // Qt and is delivered when the program next waits for a message.
    if (p.kind == Gr_Kind::Bitmap && s.kind == Gr_Select_Pane) {
        static QElapsedTimer since;
        if (!since.isValid() || since.elapsed() >= 50) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            since.restart();
        }
    }
}

bool Graphics::save(const Gr_Surface& s, const std::string& path, std::string& why) {
    QImage* img = image(s);
    if (!img) {
        why = "no such surface";
        return false;
    }
    if (!img->save(QString::fromStdString(path))) {
        why = "the image cannot be written";
        return false;
    }
    return true;
}

}  // namespace kestrel::gui::qt_detail
