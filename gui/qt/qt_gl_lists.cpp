// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt backend's drawing areas (see qt_gl_lists.hpp). A frame is drawn
// as the fixed pipeline would: the viewport (device pixels: the logical
// ones times the device pixel ratio), glOrtho's projection, light 0 in eye
// coordinates (w = 0: a directional light), lit faces coloured by
// scene ambient x material ambient + light ambient x material ambient +
// light diffuse x max(n.l, 0) x material diffuse + light specular x
// max(n.h, 0)^shininess x material specular (n.h with the viewer at
// infinity, as OpenGL's default light model), unlit shapes, lines and
// stroke texts in the current colour; depth test, line smoothing and
// blending of source alpha.
//
// Every list is baked once per content: its shapes, with the lists it
// calls inlined while the buffer stays below a budget, become triangles
// and lines in one vertex buffer (positions and normals relative to the
// list's own entry matrix), cut into batches of one material state; a call
// beyond the budget stays a call, drawn with its matrix. What a list sets
// and does not itself draw with (a material set for the shapes after the
// call) carries over to its caller as in OpenGL. A bake is valid while the
// generations of the list and of every list it reached are unchanged.
#include "qt_gl_lists.hpp"
#include "qt_graphics.hpp"  // Pointer_State

#include <QGenericMatrix>
#include <QMainWindow>
#include <QMatrix4x4>
#include <QMouseEvent>
#include <QOpenGLBuffer>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QSurfaceFormat>
#include <QVector4D>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl_lists.hpp"

namespace kestrel::gui::qt_detail {

namespace {

constexpr const char* vertex_shader = R"(#version 120
attribute vec3 position;
attribute vec3 normal;
uniform mat4 model_view;
uniform mat4 projection;
uniform mat3 normal_matrix;
varying vec3 v_normal;
varying vec3 v_eye;
void main() {
    vec4 eye = model_view * vec4(position, 1.0);
    v_eye = eye.xyz / eye.w;
    v_normal = normal_matrix * normal;
    gl_Position = projection * eye;
}
)";

constexpr const char* fragment_shader = R"(#version 120
uniform int lit;
uniform vec4 colour;
uniform vec4 light_position;
uniform vec4 light_ambient;
uniform vec4 light_diffuse;
uniform vec4 light_specular;
uniform vec4 scene_ambient;
uniform vec4 material_ambient;
uniform vec4 material_diffuse;
uniform vec4 material_specular;
uniform float shininess;
varying vec3 v_normal;
varying vec3 v_eye;
void main() {
    if (lit == 0) {
        gl_FragColor = colour;
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 l = light_position.w == 0.0 ? normalize(light_position.xyz)
                                     : normalize(light_position.xyz / light_position.w - v_eye);
    float d = max(dot(n, l), 0.0);
    vec3 c = (scene_ambient.rgb + light_ambient.rgb) * material_ambient.rgb + d * light_diffuse.rgb * material_diffuse.rgb;
    if (d > 0.0) {
        vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
        float s = shininess > 0.0 ? pow(max(dot(n, h), 0.0), shininess) : 1.0;
        c += s * light_specular.rgb * material_specular.rgb;
    }
    gl_FragColor = vec4(clamp(c, 0.0, 1.0), material_diffuse.a);
}
)";

// A list called is inlined into its caller's buffer when it draws at most
// Inline_Small vertices (a coarse sphere, a cylinder with its caps) and
// the caller's buffer stays within Inline_Budget; otherwise it stays a
// call (a box of thousands of fine spheres held once each would not fit in
// memory).
constexpr std::size_t Inline_Small = 1024;
constexpr std::size_t Inline_Budget = 4'000'000;

// The drawing state of the fixed pipeline that the shapes use (OpenGL's
// initial values), and the part of it a list sets (bits of `set`).
struct Paint_State {
    Gl_Rgba ambient{0.2, 0.2, 0.2, 1}, diffuse{0.8, 0.8, 0.8, 1}, specular{0, 0, 0, 1};
    double shininess = 0;
    Gl_Rgba colour{1, 1, 1, 1};
    bool lit = true;
    double line_width = 1;
};
enum : unsigned { Ambient = 1, Diffuse = 2, Specular = 4, Shine = 8, Colour_Bit = 16, Lit = 32, Width = 64 };
struct Terms {
    unsigned set = 0;
    Paint_State v;
    Paint_State over(const Paint_State& s) const {
        Paint_State r = s;
        if (set & Ambient) r.ambient = v.ambient;
        if (set & Diffuse) r.diffuse = v.diffuse;
        if (set & Specular) r.specular = v.specular;
        if (set & Shine) r.shininess = v.shininess;
        if (set & Colour_Bit) r.colour = v.colour;
        if (set & Lit) r.lit = v.lit;
        if (set & Width) r.line_width = v.line_width;
        return r;
    }
    Terms then(const Terms& later) const {  // these terms, then those set later
        Terms r;
        r.set = set | later.set;
        r.v = later.over(v);
        return r;
    }
};

bool same(const Paint_State& a, const Paint_State& b) {
    return a.ambient == b.ambient && a.diffuse == b.diffuse && a.specular == b.specular &&
           a.shininess == b.shininess && a.colour == b.colour && a.lit == b.lit && a.line_width == b.line_width;
}

// The inverse transpose of the upper 3 x 3 block (normals), row-major.
std::array<double, 9> normal_matrix(const Gl_Matrix& m) {
    const double a = m[0], b = m[4], c = m[8], d = m[1], e = m[5], f = m[9], g = m[2], h = m[6], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(std::abs(det) > 0)) return {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // inverse (row-major) = adj / det; its transpose is the cofactor matrix / det.
    return {(e * i - f * h) / det, -(d * i - f * g) / det, (d * h - e * g) / det,
            -(b * i - c * h) / det, (a * i - c * g) / det, -(a * h - b * g) / det,
            (b * f - c * e) / det, -(a * f - c * d) / det, (a * e - b * d) / det};
}

struct Batch {
    bool lines = false;
    int first = 0, count = 0;  // vertices of the buffer
    Terms terms;               // what the list had set when the batch was drawn
};
struct Call {
    int list = 0;
    Gl_Matrix matrix{};  // relative to the list's entry
    Terms terms;
};
struct Piece {
    bool is_call = false;
    Batch batch;
    Call call;
};

struct Baked {
    std::vector<Piece> pieces;
    std::vector<std::pair<int, long>> deps;  // the lists reached, by their generation then
    Gl_Matrix exit_matrix = Gl_Identity();   // what the list leaves on the matrix
    Terms exit_terms;                        // and on the state
    std::vector<float> vertices;             // position and normal, 6 floats each (freed once uploaded)
    std::size_t vertex_count = 0;            // in its own buffer
    std::size_t referenced_vertices = 0;     // in the bakes of the lists it calls
    std::size_t total_vertices = 0;          // both
    std::unique_ptr<QOpenGLBuffer> buffer;
};

using Mesh_Key = std::tuple<int, double, double, double, int, int, int>;

}  // namespace

class Gl_Area_Widget final : public QOpenGLWidget, protected QOpenGLFunctions {
public:
    Gl_Area_Widget(int dialog, int field) : dialog_(dialog), field_(field) {
        setObjectName(QStringLiteral("field_%1").arg(field));
    }
    ~Gl_Area_Widget() override {
        // QOpenGLWidget's own destructor destroys the context after this
        // part is gone: no slot of this part may run then.
        QObject::disconnect(context_watch_);
        release();
    }

    void open(int gl) { gl_ = gl; }
    void close() {
        gl_ = 0;
        frame_ = {};
        has_frame_ = false;
        update();
    }
    void take(const Gl_Frame& f) {
        frame_ = f;
        has_frame_ = true;
        update();
    }
protected:
    void initializeGL() override {
        initializeOpenGLFunctions();
        // A program belongs to its context: a new context gets a new one.
        program_ = std::make_unique<QOpenGLShaderProgram>();
        ok_ = program_->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex_shader) &&
              program_->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment_shader) && program_->link();
        // The locations once: a frame of thousands of calls sets them often.
        loc_.position = program_->attributeLocation("position");
        loc_.normal = program_->attributeLocation("normal");
        loc_.model_view = program_->uniformLocation("model_view");
        loc_.normal_matrix = program_->uniformLocation("normal_matrix");
        loc_.lit = program_->uniformLocation("lit");
        loc_.colour = program_->uniformLocation("colour");
        loc_.material_ambient = program_->uniformLocation("material_ambient");
        loc_.material_diffuse = program_->uniformLocation("material_diffuse");
        loc_.material_specular = program_->uniformLocation("material_specular");
        loc_.shininess = program_->uniformLocation("shininess");
        // A context destroyed (the widget moved to another window, the
        // screen changed) takes its buffers with it: rebuilt on the next paint.
        QObject::disconnect(context_watch_);
        context_watch_ = QObject::connect(context(), &QOpenGLContext::aboutToBeDestroyed, this,
                                          [this] { release(); }, Qt::DirectConnection);
    }

    void paintGL() override {
        const Gl_Rgba& bg = frame_.background;
        glClearColor(static_cast<float>(bg.r), static_cast<float>(bg.g), static_cast<float>(bg.b),
                     static_cast<float>(bg.a));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!ok_ || !has_frame_) return;
        const double ratio = devicePixelRatioF();
        glViewport(static_cast<int>(std::lround(frame_.viewport_x * ratio)),
                   static_cast<int>(std::lround(frame_.viewport_y * ratio)),
                   static_cast<int>(std::lround(frame_.viewport_width * ratio)),
                   static_cast<int>(std::lround(frame_.viewport_height * ratio)));
        const Gl_Matrix projection = Gl_Projection(frame_);
        if (projection == Gl_Matrix{}) return;  // a volume without extent shows the background only
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        program_->bind();
        program_->setUniformValue("projection", qmatrix(projection));
        const auto& lp = frame_.light_position;
        program_->setUniformValue("light_position", QVector4D(static_cast<float>(lp[0]), static_cast<float>(lp[1]),
                                                             static_cast<float>(lp[2]), static_cast<float>(lp[3])));
        program_->setUniformValue("light_ambient", qcolour(frame_.light_ambient));
        program_->setUniformValue("light_diffuse", qcolour(frame_.light_diffuse));
        program_->setUniformValue("light_specular", QVector4D(1, 1, 1, 1));  // light 0's own
        program_->setUniformValue("scene_ambient", QVector4D(0.2f, 0.2f, 0.2f, 1));  // the light model's
        // The frame's own commands are baked afresh each time (they hold
        // the view's matrices and the calls of the lists).
        Baked top;
        std::vector<int> active;
        bake(frame_.commands, top, active, false);
        upload(top);
        active.clear();
        draw(top, Gl_Identity(), Paint_State{}, active);
        if (top.buffer) top.buffer->destroy();
        program_->release();
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
    }

    void resizeEvent(QResizeEvent* e) override {
        QOpenGLWidget::resizeEvent(e);
        if (gl_) Gl_Area_Resized(gl_, width(), height());
    }

    void mousePressEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Down, e); }
    void mouseReleaseEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Up, e); }
    void mouseMoveEvent(QMouseEvent* e) override { pointer(Message_Kind::Mouse_Move, e); }

private:
    void pointer(Message_Kind kind, QMouseEvent* e) {
        if (!Message_Enabled(kind)) return;
        Message m;
        m.kind = kind;
        m.window = dialog_;
        m.field = field_;
        const Qt::MouseButton b = e->button();
        m.value1 = b == Qt::LeftButton ? 1 : b == Qt::MiddleButton ? 2 : b == Qt::RightButton ? 3 : 0;
        m.value2 = Pointer_State(*e);
        const QPointF at = e->position();
        m.pixel_x = static_cast<int>(std::floor(at.x()));
        m.pixel_y = static_cast<int>(std::floor(at.y()));
        m.x = width() > 0 ? at.x() / width() : 0.0;
        m.y = height() > 0 ? 1.0 - at.y() / height() : 0.0;
        Post_Message(m);
    }

    static QMatrix4x4 qmatrix(const Gl_Matrix& m) {
        QMatrix4x4 q;  // row-major constructor
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) q(i, j) = static_cast<float>(m[static_cast<std::size_t>(4 * j + i)]);
        return q;
    }
    static QVector4D qcolour(const Gl_Rgba& c) {
        return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b), static_cast<float>(c.a)};
    }

    // ---- baking ----
    const Gl_Mesh& mesh(const Mesh_Key& k) {
        auto it = meshes_.find(k);
        if (it != meshes_.end()) return it->second;
        const auto& [kind, a, b, c, s, t, o] = k;
        const auto orient = o ? Gl_Orientation::Inside : Gl_Orientation::Outside;
        Gl_Mesh m = kind == 0 ? Gl_Sphere_Mesh(a, s, t) : kind == 1 ? Gl_Cylinder_Mesh(a, b, c, s, t, orient)
                                                                    : Gl_Disk_Mesh(a, b, s, t, orient);
        if (meshes_.size() > 64) meshes_.clear();  // counts change with the quality: keep the recent ones
        return meshes_.emplace(k, std::move(m)).first->second;
    }

    // Appends vertices (transformed by m) to the open batch of the kind.
    struct Walk {
        Gl_Matrix m = Gl_Identity();
        std::vector<Gl_Matrix> stack;
        Terms terms;
    };
    static void open_batch(Baked& b, bool lines, const Terms& t) {
        if (!b.pieces.empty() && !b.pieces.back().is_call) {
            Batch& last = b.pieces.back().batch;
            if (last.lines == lines && last.terms.set == t.set && same(last.terms.v, t.v)) return;
        }
        Piece p;
        p.batch.lines = lines;
        p.batch.first = static_cast<int>(b.vertex_count);
        p.batch.terms = t;
        b.pieces.push_back(p);
    }
    static void push_vertex(Baked& b, const Gl_Matrix& m, const std::array<double, 9>& n, const Gl_Point& p,
                            const Gl_Point& q) {
        const double x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                     z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        const double nx = n[0] * q.x + n[1] * q.y + n[2] * q.z, ny = n[3] * q.x + n[4] * q.y + n[5] * q.z,
                     nz = n[6] * q.x + n[7] * q.y + n[8] * q.z;
        b.vertices.insert(b.vertices.end(), {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z),
                                             static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz)});
        ++b.vertex_count;
        ++b.pieces.back().batch.count;
    }
    void add_mesh(Baked& b, const Walk& w, const Gl_Mesh& mesh) {
        if (mesh.corners.empty()) return;
        open_batch(b, false, w.terms);
        const auto n = normal_matrix(w.m);
        for (std::size_t i = 0; i < mesh.corners.size(); ++i) push_vertex(b, w.m, n, mesh.corners[i], mesh.normals[i]);
    }
    void add_lines(Baked& b, const Walk& w, const std::vector<Gl_Point>& ends) {
        if (ends.size() < 2) return;
        open_batch(b, true, w.terms);
        const auto n = normal_matrix(w.m);
        for (std::size_t i = 0; i + 1 < ends.size(); i += 2) {
            push_vertex(b, w.m, n, ends[i], {0, 0, 1});
            push_vertex(b, w.m, n, ends[i + 1], {0, 0, 1});
        }
    }

    void bake(const std::vector<Gl_Command>& commands, Baked& b, std::vector<int>& active, bool inline_calls) {
        const bool outer = inline_calls_;
        inline_calls_ = inline_calls;
        Walk w;
        walk(commands, b, w, active);
        b.exit_matrix = w.m;
        b.exit_terms = w.terms;
        b.total_vertices = b.vertex_count + b.referenced_vertices;
        inline_calls_ = outer;
    }

    void walk(const std::vector<Gl_Command>& commands, Baked& b, Walk& w, std::vector<int>& active) {
        for (const Gl_Command& c : commands) {
            if (std::holds_alternative<gl_cmd::Push_Matrix>(c)) {
                w.stack.push_back(w.m);
            } else if (std::holds_alternative<gl_cmd::Pop_Matrix>(c)) {
                if (!w.stack.empty()) {
                    w.m = w.stack.back();
                    w.stack.pop_back();
                }
            } else if (auto* t = std::get_if<gl_cmd::Translate>(&c)) {
                w.m = Gl_Product(w.m, Gl_Translation(t->x, t->y, t->z));
            } else if (auto* r = std::get_if<gl_cmd::Rotate>(&c)) {
                w.m = Gl_Product(w.m, Gl_Rotation(r->degrees, r->x, r->y, r->z));
            } else if (auto* s = std::get_if<gl_cmd::Scale>(&c)) {
                w.m = Gl_Product(w.m, Gl_Scaling(s->x, s->y, s->z));
            } else if (auto* mu = std::get_if<gl_cmd::Multiply>(&c)) {
                w.m = Gl_Product(w.m, mu->m);
            } else if (auto* ma = std::get_if<gl_cmd::Material>(&c)) {
                if (ma->face == Gl_Face::Back) continue;  // one-sided lighting draws with the front's
                if (ma->term == Gl_Term::Ambient || ma->term == Gl_Term::Ambient_And_Diffuse)
                    w.terms.set |= Ambient, w.terms.v.ambient = ma->colour;
                if (ma->term == Gl_Term::Diffuse || ma->term == Gl_Term::Ambient_And_Diffuse)
                    w.terms.set |= Diffuse, w.terms.v.diffuse = ma->colour;
                if (ma->term == Gl_Term::Specular) w.terms.set |= Specular, w.terms.v.specular = ma->colour;
            } else if (auto* sh = std::get_if<gl_cmd::Shininess>(&c)) {
                if (sh->face != Gl_Face::Back)
                    w.terms.set |= Shine, w.terms.v.shininess = std::clamp(sh->exponent, 0.0, 128.0);
            } else if (auto* co = std::get_if<gl_cmd::Colour>(&c)) {
                w.terms.set |= Colour_Bit, w.terms.v.colour = co->colour;
            } else if (auto* lw = std::get_if<gl_cmd::Line_Width>(&c)) {
                w.terms.set |= Width, w.terms.v.line_width = lw->pixels;
            } else if (auto* li = std::get_if<gl_cmd::Lighting>(&c)) {
                w.terms.set |= Lit, w.terms.v.lit = li->on;
            } else if (auto* l = std::get_if<gl_cmd::Lines>(&c)) {
                add_lines(b, w, l->ends);
            } else if (auto* tr = std::get_if<gl_cmd::Triangles>(&c)) {
                const std::size_t n = std::min(tr->corners.size(), tr->normals.size()) / 3 * 3;
                Gl_Mesh m;
                m.corners.assign(tr->corners.begin(), tr->corners.begin() + static_cast<long>(n));
                m.normals.assign(tr->normals.begin(), tr->normals.begin() + static_cast<long>(n));
                add_mesh(b, w, m);
            } else if (auto* sp = std::get_if<gl_cmd::Sphere>(&c)) {
                add_mesh(b, w, mesh({0, sp->radius, 0, 0, sp->slices, sp->stacks, 0}));
            } else if (auto* cy = std::get_if<gl_cmd::Cylinder>(&c)) {
                add_mesh(b, w, mesh({1, cy->base, cy->top, cy->height, cy->slices, cy->stacks,
                                     cy->orientation == Gl_Orientation::Inside}));
            } else if (auto* di = std::get_if<gl_cmd::Disk>(&c)) {
                add_mesh(b, w, mesh({2, di->inner, di->outer, 0, di->slices, di->loops,
                                     di->orientation == Gl_Orientation::Inside}));
            } else if (auto* te = std::get_if<gl_cmd::Text>(&c)) {
                // Stroke texts are lines, unlit in the current colour.
                Walk unlit = w;
                unlit.terms.set |= Lit;
                unlit.terms.v.lit = false;
                add_lines(b, unlit, Gl_Text_Lines(te->text, te->size));
            } else if (auto* cl = std::get_if<gl_cmd::Call_List>(&c)) {
                call(cl->name, b, w, active);
            }
        }
    }

    // A call while baking: a small list (its drawing, with what it calls,
    // of at most Inline_Small vertices) is inlined, so that a list of many
    // coarse spheres is one buffer; a larger one stays a call of its own
    // bake, so that its geometry is held once however often it is called.
    // The frame's own calls always stay calls (the frame is baked at
    // every paint).
    void call(int name, Baked& b, Walk& w, std::vector<int>& active) {
        if (std::find(active.begin(), active.end(), name) != active.end()) return;  // a cycle: drawn once
        b.deps.emplace_back(name, Gl_List_Generation(name));
        if (!Gl_List_Exists(name)) return;
        const Baked* callee = baked(name, active);
        if (!callee) return;
        if (inline_calls_ && callee->total_vertices <= Inline_Small &&
            b.vertex_count + callee->total_vertices <= Inline_Budget) {
            active.push_back(name);
            walk(Gl_List_Commands(name), b, w, active);
            active.pop_back();
            return;
        }
        Piece p;
        p.is_call = true;
        p.call = {name, w.m, w.terms};
        b.pieces.push_back(p);
        b.referenced_vertices += callee->total_vertices;
        // What the list leaves on the matrix and the state goes on.
        w.m = Gl_Product(w.m, callee->exit_matrix);
        w.terms = w.terms.then(callee->exit_terms);
    }

    // The bake of a list, made or remade when a list it reached changed.
    const Baked* baked(int name, std::vector<int>& active) {
        auto it = cache_.find(name);
        if (it != cache_.end()) {
            bool valid = true;
            for (const auto& [n, g] : it->second->deps) valid = valid && Gl_List_Generation(n) == g;
            if (valid) return it->second.get();
            if (it->second->buffer) it->second->buffer->destroy();
            cache_.erase(it);
        }
        if (!Gl_List_Exists(name)) return nullptr;
        auto b = std::make_unique<Baked>();
        b->deps.emplace_back(name, Gl_List_Generation(name));
        active.push_back(name);
        bake(Gl_List_Commands(name), *b, active, true);
        active.pop_back();
        upload(*b);
        return cache_.emplace(name, std::move(b)).first->second.get();
    }

    void upload(Baked& b) {
        if (b.vertex_count == 0) return;
        b.buffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
        b.buffer->create();
        b.buffer->bind();
        b.buffer->allocate(b.vertices.data(), static_cast<int>(b.vertices.size() * sizeof(float)));
        b.buffer->release();
        std::vector<float>().swap(b.vertices);
    }

    void set_state(const Gl_Matrix& m, const Paint_State& s) {
        program_->setUniformValue(loc_.model_view, qmatrix(m));
        const auto n = normal_matrix(m);
        QMatrix3x3 q;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) q(i, j) = static_cast<float>(n[static_cast<std::size_t>(3 * i + j)]);
        program_->setUniformValue(loc_.normal_matrix, q);
        program_->setUniformValue(loc_.lit, s.lit ? 1 : 0);
        program_->setUniformValue(loc_.colour, qcolour(s.colour));
        program_->setUniformValue(loc_.material_ambient, qcolour(s.ambient));
        program_->setUniformValue(loc_.material_diffuse, qcolour(s.diffuse));
        program_->setUniformValue(loc_.material_specular, qcolour(s.specular));
        program_->setUniformValue(loc_.shininess, static_cast<float>(s.shininess));
    }

    void draw(const Baked& b, const Gl_Matrix& m, const Paint_State& s, std::vector<int>& active) {
        for (const Piece& p : b.pieces) {
            if (p.is_call) {
                const Baked* callee = baked(p.call.list, active);
                if (!callee || std::find(active.begin(), active.end(), p.call.list) != active.end()) continue;
                active.push_back(p.call.list);
                draw(*callee, Gl_Product(m, p.call.matrix), p.call.terms.over(s), active);
                active.pop_back();
                continue;
            }
            if (!b.buffer || p.batch.count == 0) continue;
            Paint_State state = p.batch.terms.over(s);
            if (p.batch.lines) {
                state.lit = false;  // lines are drawn unlit in the current colour
                glLineWidth(static_cast<float>(std::max(1.0, state.line_width * devicePixelRatioF())));
            }
            set_state(m, state);
            b.buffer->bind();
            program_->enableAttributeArray(loc_.position);
            program_->setAttributeBuffer(loc_.position, GL_FLOAT, 0, 3, 6 * sizeof(float));
            program_->enableAttributeArray(loc_.normal);
            program_->setAttributeBuffer(loc_.normal, GL_FLOAT, 3 * sizeof(float), 3, 6 * sizeof(float));
            glDrawArrays(p.batch.lines ? GL_LINES : GL_TRIANGLES, p.batch.first, p.batch.count);
            b.buffer->release();
        }
    }

    // Drops every buffer and the program (the context goes away); the next
    // paint in a new context builds them again.
    void release() {
        if (cache_.empty() && !program_) return;
        const bool current = context() && context()->isValid();
        if (current) makeCurrent();
        for (auto& [name, b] : cache_)
            if (b->buffer) b->buffer->destroy();
        cache_.clear();
        program_.reset();
        ok_ = false;
        if (current) doneCurrent();
    }

    struct Locations {
        int position = -1, normal = -1, model_view = -1, normal_matrix = -1, lit = -1, colour = -1,
            material_ambient = -1, material_diffuse = -1, material_specular = -1, shininess = -1;
    } loc_;
    int dialog_, field_, gl_ = 0;
    QMetaObject::Connection context_watch_;
    Gl_Frame frame_;
    bool has_frame_ = false, ok_ = false;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    std::map<int, std::unique_ptr<Baked>> cache_;
    std::map<Mesh_Key, Gl_Mesh> meshes_;
    bool inline_calls_ = true;
};

QWidget* Make_Gl_Area(int dialog, int field, int width, int height) {
    auto* w = new Gl_Area_Widget(dialog, field);
    w->setMinimumSize(std::max(1, width), std::max(1, height));
    w->resize(std::max(1, width), std::max(1, height));
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return w;
}

void Gl_Areas::open(int gl, QWidget* w, int& width, int& height) {
    auto* area = dynamic_cast<Gl_Area_Widget*>(w);
    if (!area) return;
    area->open(gl);
    areas_[gl] = area;
    if (area->width() > 0 && area->height() > 0) {
        width = area->width();
        height = area->height();
    }
}

void Gl_Areas::open_window_view(int gl, QWidget* w) {
    int width = 0, height = 0;
    open(gl, w, width, height);
    owned_[gl] = true;
}

void Gl_Areas::close(int gl) {
    auto it = areas_.find(gl);
    if (it == areas_.end()) return;
    const bool owned = owned_.erase(gl) != 0;
    if (Gl_Area_Widget* w = it->second) {
        w->close();
        if (owned) {
            if (auto* main = qobject_cast<QMainWindow*>(w->parentWidget())) main->setCentralWidget(new QWidget);
            else delete w;
        }
    }
    areas_.erase(it);
}

bool Gl_Areas::has(int gl) const { return areas_.count(gl) != 0; }

void Gl_Areas::frame(int gl, const Gl_Frame& f) {
    auto it = areas_.find(gl);
    if (it != areas_.end() && it->second) it->second->take(f);
}

bool Gl_Areas::save(int gl, const std::string& path, std::string& why) {
    auto it = areas_.find(gl);
    if (it == areas_.end() || !it->second) {
        why = "the view has no drawing area";
        return false;
    }
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".png" && ext != ".bmp") {
        why = "a picture is saved as .png or .bmp";
        return false;
    }
    Gl_Area_Widget* w = it->second;
    const QImage img = w->grabFramebuffer();
    if (img.isNull() || !w->isValid()) {
        why = "no OpenGL context (this platform gives QOpenGLWidget none)";
        return false;
    }
    if (!img.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(path), ext == ".png" ? "PNG" : "BMP")) {
        why = "the image cannot be written";
        return false;
    }
    return true;
}

bool Gl_Context_Check(std::string& why) {
    const std::string platform = QGuiApplication::platformName().toStdString();
    QOpenGLContext context;
    context.setFormat(QSurfaceFormat::defaultFormat());
    if (!context.create()) {
        why = "no OpenGL context can be made on this display (Qt platform \"" + platform + "\")";
        return false;
    }
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) {
        why = "an OpenGL context cannot be made current on this display (Qt platform \"" + platform + "\")";
        return false;
    }
    context.doneCurrent();
    return true;
}

namespace {
// The surface format of every view: an OpenGL 2.1 compatibility context
// (the GLSL 1.20 programs), double buffered, a 24-bit depth buffer. It must
// be the default before QApplication is made.
void prepare_surface() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setDepthBufferSize(24);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(f);
}
const bool surface_registered = (Gl_Set_Surface_Preparer(&prepare_surface), true);
}  // namespace

}  // namespace kestrel::gui::qt_detail
