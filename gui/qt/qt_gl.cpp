// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's 3-D views (see qt_gl.hpp). Each draw turns the scene
// into triangle and line arrays in vertex buffers (facets split into
// triangles with a normal per corner: the facet's own for flat shading, the
// mean of the facets that share the vertex for the smooth methods); the
// shader lights each fragment with the one point light (ambient 0.2 and
// diffuse 0.8 of the light's colour, a specular term of the material's
// shininess), two-sided. Texts are written over the picture at their
// projected points.
#include "qt_gl.hpp"

#include <QMainWindow>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "qt_graphics.hpp"  // Kit_Text, Pointer_Message

namespace kestrel::gui::qt_detail {

namespace {

// The corner goes to world space first and to clip space second, because the fragment stage lights
// in world space: the light and the eye are given there and do not turn with the model. The
// attribute and uniform names are looked up as strings by paintGL and draw, so a rename has to be
// made in both places.
constexpr const char* vertex_shader = R"(#version 120
attribute vec3 position;
attribute vec3 normal;
attribute vec3 ambient;
attribute vec3 diffuse;
attribute vec4 specular;
uniform mat4 model;
uniform mat4 view_projection;
uniform mat3 normal_matrix;
varying vec3 v_position;
varying vec3 v_normal;
varying vec3 v_ambient;
varying vec3 v_diffuse;
varying vec4 v_specular;
void main() {
    vec4 world = model * vec4(position, 1.0);
    v_position = world.xyz;
    v_normal = normal_matrix * normal;
    v_ambient = ambient;
    v_diffuse = diffuse;
    v_specular = specular;
    gl_Position = view_projection * world;
}
)";

// With lit at 0 the diffuse colour goes out untouched, which is how edge lines and
// background-coloured surfaces are drawn. Otherwise, with a white light, ambient and diffuse of
// 0.5 and d = 0.5, a channel gets 0.2 * 0.5 + 0.8 * 0.5 * 0.5 = 0.3 before the highlight. The
// highlight needs a shininess above 0, since a power of 0 would add the full specular colour
// everywhere, and d above 0, so that a side turned from the light shows none.
constexpr const char* fragment_shader = R"(#version 120
uniform vec3 light_position;
uniform vec3 light_colour;
uniform vec3 eye;
uniform int lit;
varying vec3 v_position;
varying vec3 v_normal;
varying vec3 v_ambient;
varying vec3 v_diffuse;
varying vec4 v_specular;
void main() {
    if (lit == 0) {
        gl_FragColor = vec4(v_diffuse, 1.0);
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 v = normalize(eye - v_position);
    if (dot(n, v) < 0.0) n = -n;  // two-sided
    vec3 l = normalize(light_position - v_position);
    float d = max(dot(n, l), 0.0);
    vec3 colour = light_colour * (0.2 * v_ambient + 0.8 * d * v_diffuse);
    if (d > 0.0 && v_specular.a > 0.0) {
        vec3 r = reflect(-l, n);
        colour += light_colour * v_specular.rgb * pow(max(dot(r, v), 0.0), v_specular.a);
    }
    gl_FragColor = vec4(clamp(colour, 0.0, 1.0), 1.0);
}
)";

// One corner of a triangle or an end of an edge line.
struct Corner {
    // The struct is the vertex format of the buffers: 16 floats, 64 bytes, which draw describes by
    // offsetof and sizeof. A new or resized field also needs its attribute call there.
    float position[3];
    float normal[3];
    float ambient[3];
    float diffuse[3];
    // Red, green and blue, then the shininess as the fourth component.
    float specular[4];
};

// Scales 0..255 to 0..1, so 128 becomes about 0.502. Just three floats are written; the fourth of
// a specular value is left for the caller to set.
void put(float* to, Colour c) {
    to[0] = c.red / 255.0f;
    to[1] = c.green / 255.0f;
    to[2] = c.blue / 255.0f;
}

QVector3D vec(const Gl_Point& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace

// Keeps its own copy of the scene and turns it into vertex buffers lazily: take stores and marks,
// and the next paintGL builds and draws. GL calls stay in initializeGL, paintGL and what paintGL
// calls, where Qt has made the context current; the destructor has to make it current itself.
class Gl_Widget final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    Gl_Widget(int gl, int window) : window_(window) { setObjectName(QStringLiteral("gl_%1").arg(gl)); }
    ~Gl_Widget() override {
        if (!isValid()) return;  // never had a context
        // The buffers belong to this widget's context and can be freed only while it is current.
        makeCurrent();
        triangles_.destroy();
        lines_.destroy();
        doneCurrent();
    }

    // No geometry is made here, since uploading needs a current context. Several scenes taken
    // before a repaint cost one build, of the last one.
    void take(const Gl_Scene& scene) {
        scene_ = scene;
        dirty_ = true;
        update();
    }

protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        // The && chain stops at the first step that fails and leaves ok_ false; paintGL then
        // clears to the background and draws nothing more.
        ok_ = program_.addShaderFromSourceCode(QOpenGLShader::Vertex, vertex_shader) &&
              program_.addShaderFromSourceCode(QOpenGLShader::Fragment, fragment_shader) && program_.link();
        triangles_.create();
        lines_.create();
    }

    void paintGL() override {
        const Colour bg = scene_.background;
        glClearColor(bg.red / 255.0f, bg.green / 255.0f, bg.blue / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!ok_) return;
        // Resizes and exposures repaint from the existing buffers; they are refilled only after
        // take.
        if (dirty_) build();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        // A height of 0 would divide by zero, so the aspect falls back to 1.
        const float aspect = height() > 0 ? static_cast<float>(width()) / static_cast<float>(height()) : 1.0f;
        QMatrix4x4 projection, view, model;
        const Gl_Observer& o = scene_.observer;
        const QVector3D eye = vec(o.position), centre = vec(o.look_at);
        const float reach = (eye - centre).length();
        // The clipping planes follow the distance from eye to target, so small and large models
        // both keep usable depth precision. A reach of 10 gives near 0.01 and far 1100; a reach of
        // 0 still gives a valid 0.001 and 100.
        projection.perspective(static_cast<float>(o.field_of_view), aspect, std::max(1e-3f, reach / 1000.0f),
                               reach * 100.0f + 100.0f);
        view.lookAt(eye, centre, vec(o.up));
        // Each call multiplies on the right, so a vertex meets them in reverse: it is scaled
        // first, then turned about x, y and z. Reordering the calls changes the picture.
        model.rotate(static_cast<float>(scene_.rotation.z), 0, 0, 1);
        model.rotate(static_cast<float>(scene_.rotation.y), 0, 1, 0);
        model.rotate(static_cast<float>(scene_.rotation.x), 1, 0, 0);
        model.scale(vec(scene_.scale));
        view_projection_ = projection * view;
        model_ = model;
        program_.bind();
        program_.setUniformValue("model", model);
        program_.setUniformValue("view_projection", view_projection_);
        // The inverse transpose keeps normals perpendicular to their surfaces when the scale
        // differs by axis. It does not keep their length, which the fragment shader restores.
        program_.setUniformValue("normal_matrix", model.normalMatrix());
        program_.setUniformValue("light_position", vec(scene_.light.position));
        program_.setUniformValue("light_colour", QVector3D(scene_.light.colour.red / 255.0f,
                                                           scene_.light.colour.green / 255.0f,
                                                           scene_.light.colour.blue / 255.0f));
        program_.setUniformValue("eye", eye);
        const int method = static_cast<int>(scene_.render);
        // These comparisons rely on the order of the enumerators in Gl_Render: methods before
        // Hidden_Lines draw edges alone, Hidden_Lines draws surfaces and edges, and from Flat on
        // surfaces are lit and edges are left out. A new method has to be placed accordingly.
        const bool surfaces = method >= static_cast<int>(Gl_Render::Hidden_Lines);
        const bool lit = method >= static_cast<int>(Gl_Render::Flat);
        if (surfaces && triangle_count_ > 0) {
            // Hidden lines: the surfaces in the background colour hide the edges behind them.
            program_.setUniformValue("lit", lit ? 1 : 0);
            // Edges lie exactly in the planes of their facets, so the fill is pushed slightly away
            // from the eye; otherwise rounding would let it swallow parts of the visible edges.
            if (method == static_cast<int>(Gl_Render::Hidden_Lines)) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(1.0f, 1.0f);
            }
            draw(triangles_, GL_TRIANGLES, triangle_count_, method == static_cast<int>(Gl_Render::Hidden_Lines));
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        // Drawn after the surfaces, so that the depth they left behind can reject the hidden
        // edges.
        if ((method <= static_cast<int>(Gl_Render::Hidden_Lines)) && line_count_ > 0) {
            program_.setUniformValue("lit", 0);
            draw(lines_, GL_LINES, line_count_, false);
        }
        // QPainter draws on this same widget with GL state of its own, so the program is released
        // and the depth test switched off before the texts.
        program_.release();
        glDisable(GL_DEPTH_TEST);
        paint_texts();
    }

    void mousePressEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Down, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Up, e); }
    void mouseMoveEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Move, e); }
    void wheelEvent(QWheelEvent* e) override {
        // The wheel as buttons 4 (forward) and 5 (backward) going down.
        Message m;
        m.kind = Message_Kind::Mouse_Down;
        // A purely sideways scroll has a vertical delta of 0 and sends nothing.
        if (!Message_Enabled(m.kind) || e->angleDelta().y() == 0) return;
        m.window = window_;
        m.value1 = e->angleDelta().y() > 0 ? 4 : 5;
        m.value2 = qt_detail::Pointer_State(e->buttons(), e->modifiers());
        const QPointF at = e->position();
        // Positions are fractions of the widget with y counted from the bottom: a wheel turn 120
        // pixels down in a height of 480 gives y = 0.75. An empty widget reports 0.
        m.x = width() > 0 ? at.x() / width() : 0.0;
        m.y = height() > 0 ? 1.0 - at.y() / height() : 0.0;
        Post_Message(m);
    }

private:
    void pointer(Message_Kind kind, QMouseEvent* e) {
        if (!Message_Enabled(kind)) return;
        Post_Message(qt_detail::Pointer_Message(kind, window_, *e, *this));
    }

    // The corners' arrays from the scene (smooth normals for the Gouraud
    // and Phong methods, the facet's normal otherwise).
    void build() {
        dirty_ = false;
        const auto& vs = scene_.vertices;
        std::map<int, const Gl_Material*> materials;
        // The pointers lead into scene_, which stays unchanged while build runs. If a number
        // occurs twice, the later material wins.
        for (const auto& [n, m] : scene_.materials) materials[n] = &m;
        // Mid grey without highlight, for facets whose material number is not in the scene.
        static const Gl_Material plain{{128, 128, 128}, {128, 128, 128}, {0, 0, 0}, 0};
        auto material = [&](int n) {
            auto it = materials.find(n);
            return it == materials.end() ? &plain : it->second;
        };
        // Vertex numbers in facets start at 1, hence the - 1. A quad adds the cross products of
        // its two triangles, so one that is not quite flat gets a mean direction: for the unit
        // square (0,0), (1,0), (1,1), (0,1) each gives z = 1, the sum is 2, and normalizing
        // returns 1. The corner order decides the sign, which the two-sided shader evens out.
        auto normal_of = [&](const Gl_Facet& f) {
            const QVector3D a = vec(vs[f.vertices[0] - 1]), b = vec(vs[f.vertices[1] - 1]),
                            c = vec(vs[f.vertices[2] - 1]);
            QVector3D n = QVector3D::crossProduct(b - a, c - a);
            if (f.vertices.size() == 4) n += QVector3D::crossProduct(c - a, vec(vs[f.vertices[3] - 1]) - a);
            return n.normalized();
        };
        const bool smooth = scene_.render == Gl_Render::Gouraud || scene_.render == Gl_Render::Phong;
        std::vector<QVector3D> vertex_normals;
        if (smooth) {
            vertex_normals.assign(vs.size(), QVector3D());
            for (const auto& f : scene_.facets) {
                // The facet normals come in with unit length, so each facet counts equally at a
                // shared vertex, whatever its area.
                const QVector3D n = normal_of(f);
                for (int k : f.vertices) vertex_normals[static_cast<std::size_t>(k - 1)] += n;
            }
            for (auto& n : vertex_normals) n.normalize();
        }
        std::vector<Corner> tris, lines;
        // The upper bound for quads: two triangles make 6 corners, and four edges make 8 line
        // ends. A triangle needs 3 and 6.
        tris.reserve(scene_.facets.size() * 6);
        lines.reserve(scene_.facets.size() * 8);
        auto corner = [&](int k, const QVector3D& n, const Gl_Material& m) {
            const Gl_Point& p = vs[static_cast<std::size_t>(k - 1)];
            Corner c{};
            c.position[0] = static_cast<float>(p.x), c.position[1] = static_cast<float>(p.y),
            c.position[2] = static_cast<float>(p.z);
            const QVector3D nn = smooth ? vertex_normals[static_cast<std::size_t>(k - 1)] : n;
            c.normal[0] = nn.x(), c.normal[1] = nn.y(), c.normal[2] = nn.z();
            put(c.ambient, m.ambient);
            put(c.diffuse, m.diffuse);
            put(c.specular, m.specular);
            // The shader reads a shininess of 0 as no highlight; negative values are brought to
            // that.
            c.specular[3] = static_cast<float>(std::clamp(m.shininess, 0.0, 128.0));
            return c;
        };
        // Lines are drawn unlit, so only the diffuse colour of this material reaches the screen.
        const Gl_Material edge{scene_.edges, scene_.edges, {0, 0, 0}, 0};
        for (const auto& f : scene_.facets) {
            const Gl_Material& m = *material(f.material);
            const QVector3D n = normal_of(f);
            const auto& k = f.vertices;
            for (int t : {0, 1, 2}) tris.push_back(corner(k[static_cast<std::size_t>(t)], n, m));
            // The quad is split along the diagonal from its first to its third corner, the same
            // split normal_of uses.
            if (k.size() == 4)
                for (int t : {0, 2, 3}) tris.push_back(corner(k[static_cast<std::size_t>(t)], n, m));
            for (std::size_t i = 0; i < k.size(); ++i) {
                lines.push_back(corner(k[i], n, edge));
                // The modulo closes the outline: in a triangle the last edge runs from corner 2
                // back to corner 0.
                lines.push_back(corner(k[(i + 1) % k.size()], n, edge));
            }
        }
        upload(triangles_, tris);
        upload(lines_, lines);
        // Counts are in vertices, as glDrawArrays expects, so one triangle counts 3. An empty
        // scene gives 0 and paintGL skips the draw.
        triangle_count_ = static_cast<int>(tris.size());
        line_count_ = static_cast<int>(lines.size());
    }

    // Needs a current context. allocate replaces the whole former content, so nothing of the
    // previous scene remains.
    static void upload(QOpenGLBuffer& buffer, const std::vector<Corner>& corners) {
        buffer.bind();
        buffer.allocate(corners.data(), static_cast<int>(corners.size() * sizeof(Corner)));
        buffer.release();
    }

    // The program has to be bound already. setAttributeBuffer refers to the buffer bound at that
    // moment, so bind comes first.
    void draw(QOpenGLBuffer& buffer, GLenum mode, int count, bool background_only) {
        buffer.bind();
        const int stride = sizeof(Corner);
        program_.enableAttributeArray("position");
        program_.setAttributeBuffer("position", GL_FLOAT, offsetof(Corner, position), 3, stride);
        program_.enableAttributeArray("normal");
        program_.setAttributeBuffer("normal", GL_FLOAT, offsetof(Corner, normal), 3, stride);
        if (background_only) {
            const Colour bg = scene_.background;
            const QVector3D c(bg.red / 255.0f, bg.green / 255.0f, bg.blue / 255.0f);
            // With its array disabled an attribute takes one constant value for all vertices,
            // which paints the surfaces in the background colour without a second buffer. The
            // other branch enables the arrays again, as that state carries over to the next draw.
            program_.disableAttributeArray("ambient");
            program_.disableAttributeArray("diffuse");
            program_.disableAttributeArray("specular");
            program_.setAttributeValue("ambient", c);
            program_.setAttributeValue("diffuse", c);
            program_.setAttributeValue("specular", QVector4D(0, 0, 0, 0));
        } else {
            program_.enableAttributeArray("ambient");
            program_.setAttributeBuffer("ambient", GL_FLOAT, offsetof(Corner, ambient), 3, stride);
            program_.enableAttributeArray("diffuse");
            program_.setAttributeBuffer("diffuse", GL_FLOAT, offsetof(Corner, diffuse), 3, stride);
            program_.enableAttributeArray("specular");
            program_.setAttributeBuffer("specular", GL_FLOAT, offsetof(Corner, specular), 4, stride);
        }
        glDrawArrays(mode, 0, count);
        buffer.release();
    }

    // Texts over the picture, left-aligned at their projected points, in
    // their material's diffuse colour, of their height in model units
    // projected at that point.
    void paint_texts() {
        if (scene_.texts.empty()) return;
        std::map<int, Colour> colours;
        for (const auto& [n, m] : scene_.materials) colours[n] = m.diffuse;
        QPainter painter(this);
        // Uses the matrices paintGL has just stored, so texts follow the same view as the
        // geometry. They are not depth-tested and show through surfaces in front of them.
        const QMatrix4x4 mvp = view_projection_ * model_;
        for (const auto& t : scene_.texts) {
            const QVector4D at = mvp * QVector4D(vec(t.at), 1.0f);
            const QVector4D top = mvp * QVector4D(vec(t.at) + QVector3D(0, static_cast<float>(t.size.y), 0), 1.0f);
            // A w of 0 or less means the point is not in front of the eye; dividing by it would
            // fail or mirror the text into the picture.
            if (at.w() <= 0 || top.w() <= 0) continue;
            // Maps -1..1 to pixels and turns y over, as the painter counts downwards: in 640 x
            // 480, the point (0.5, 0.5) lands at (480, 120).
            const QPointF p((at.x() / at.w() + 1) / 2 * width(), (1 - at.y() / at.w()) / 2 * height());
            const QPointF q((top.x() / top.w() + 1) / 2 * width(), (1 - top.y() / top.w()) / 2 * height());
            QFont f = painter.font();
            // The font size is the distance on screen between the foot and the top of the text,
            // kept within 6 to 72 pixels: a distance of 100 gives 72, and a height of 0 gives 6.
            f.setPixelSize(std::clamp(static_cast<int>(std::lround(std::hypot(q.x() - p.x(), q.y() - p.y()))), 6, 72));
            painter.setFont(f);
            const Colour c = colours.count(t.material) ? colours[t.material] : Colour{0, 0, 0};
            painter.setPen(QColor(c.red, c.green, c.blue));
            painter.drawText(p, Kit_Text(t.text));
        }
    }

    int window_;
    Gl_Scene scene_;
    // dirty_ starts true so that the first paint fills the buffers even if take was never called.
    bool dirty_ = true, ok_ = false;
    QOpenGLShaderProgram program_;
    QOpenGLBuffer triangles_{QOpenGLBuffer::VertexBuffer}, lines_{QOpenGLBuffer::VertexBuffer};
    int triangle_count_ = 0, line_count_ = 0;
    QMatrix4x4 view_projection_, model_;
};

// With a main window the view becomes its central widget and is owned by it. Without one it has no
// parent and stays unshown here, and close or replace has to delete it. width and height are
// results only, 640 and 480 when there is no main window to measure.
void Gl_Views::open(int gl, int window, QMainWindow* main, int& width, int& height) {
    auto* w = new Gl_Widget(gl, window);
    if (main) {
        main->setCentralWidget(w);
        w->show();
    } else {
        w->resize(640, 480);
    }
    width = main && main->centralWidget() && main->width() > 0 ? main->width() : 640;
    height = main && main->height() > 0 ? main->height() : 480;
    views_[gl] = w;
}

// An unknown number is ignored, so closing twice does no harm.
void Gl_Views::close(int gl) {
    auto it = views_.find(gl);
    if (it == views_.end()) return;
    if (it->second) {
        // The parent tells who owns the view: a main window disposes of its old central widget
        // when given a new one, while a view without such a parent is deleted directly.
        if (auto* main = qobject_cast<QMainWindow*>(it->second->parentWidget())) {
            main->setCentralWidget(new QWidget);  // deletes the view
        } else {
            delete it->second.data();
        }
    }
    views_.erase(it);
}

// Returns false without touching the new widget if there is no live view, so the caller still has
// it to deal with. On success the number no longer names a view, and later calls to drawn or save
// with it find nothing.
bool Gl_Views::replace(int gl, QWidget* by) {
    auto it = views_.find(gl);
    if (it == views_.end() || !it->second) return false;
    Gl_Widget* old = it->second;
    if (auto* main = qobject_cast<QMainWindow*>(old->parentWidget())) {
        main->setCentralWidget(by);  // deletes the scene's widget
    } else {
        // A view without a main window stands on its own: the new widget
        // takes its size.
        by->resize(old->size());
        delete old;
    }
    by->show();
    views_.erase(it);
    return true;
}

// A scene for a number without a live view is dropped silently.
void Gl_Views::drawn(int gl, const Gl_Scene& scene) {
    auto it = views_.find(gl);
    if (it != views_.end() && it->second) it->second->take(scene);
}

// why is written only on failure, with a different text for each of the three causes.
bool Gl_Views::save(int gl, const std::string& path, std::string& why) {
    auto it = views_.find(gl);
    if (it == views_.end() || !it->second) {
        why = "the view is gone";
        return false;
    }
    Gl_Widget* w = it->second;
    // Grabbing renders the widget first, so a scene that was taken but not yet painted is in the
    // image.
    const QImage img = w->grabFramebuffer();
    if (img.isNull() || !w->isValid()) {
        why = "no OpenGL context (this platform gives QOpenGLWidget none)";
        return false;
    }
    // Qt picks the image format from the ending of the path, so an unknown ending fails here just
    // as an unwritable file does.
    if (!img.save(QString::fromStdString(path))) {
        why = "the image cannot be written";
        return false;
    }
    return true;
}

}  // namespace kestrel::gui::qt_detail
