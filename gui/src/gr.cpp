// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics slice's model: panes and bitmaps with their display lists,
// the selected target with its area, units and drawing state; every
// primitive is stored in user and graphics units and handed to the backend.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/marker_shapes.hpp"
#include "kestrel/gui/hardcopy.hpp"

namespace kestrel::gui {

namespace {

// A drawable with its display list. The picture can be copied or written again from the list
// alone: WBitmapPut and Hardcopy_Open copy it, and Gr_Display_List hands it out.
struct Surface_Model {
    Gr_Surface surface;
    std::vector<Gr_Primitive> list;
};

// The one state behind the drawing calls: the surfaces by id, the selected target and the settings
// that emit stamps on a primitive. Area and units belong to the selection and start over with
// IGrSelect, while colour, mode, fill, line and font settings carry over from one target to the
// next.
struct Gr_State {
    std::map<int, Surface_Model> panes, bitmaps;
    // WindowSplit, Window_Canvas and Window_Split_Dialog share this map, so a window gets its
    // panes once and a later call to another of the three returns the pair already made.
    std::map<int, Pane_Pair> splits;  // by window
    int next_pane = First_Pane;
    int next_bitmap = 1;
    // The target is held by kind and id rather than by pointer and looked up at each use, so a
    // destroyed surface turns into "no target" instead of a dangling pointer.
    int kind = 0, id = 0;  // the target (0: none)
    double ax1 = 0, ay1 = 0, ax2 = 1, ay2 = 1;  // area, graphics units
    double ux1 = 0, uy1 = 0, ux2 = 1, uy2 = 1;  // units of the area
    Colour colour{};
    Gr_Mode mode = Gr_Mode::Normal;
    int fill = Gr_Outline;
    int line_width = 1;
    int line_type = Gr_Solid_Line;
    int font = 0, font_style = 0;
    double angle = 0.0;
    bool stacked = false;
    double font_w = 0.01, font_h = 0.02;
    bool clip = false;
    std::string tag;
    std::string error;
    // Hard-copy pages (hardcopy.hpp), with the target to go back to.
    struct Page_Return {
        // The selection in force before the page was opened. Hardcopy_Close puts it back with its
        // area and units, provided that target still exists.
        int kind = 0, id = 0;
        double ax1 = 0, ay1 = 0, ax2 = 1, ay2 = 1, ux1 = 0, uy1 = 0, ux2 = 1, uy2 = 1;
    };
    std::map<int, Surface_Model> hardcopies;
    std::map<int, Page_Return> page_returns;
    int next_hardcopy = 1;
};

Gr_State& gs() {
    static Gr_State s;
    return s;
}

Surface_Model* find(int kind, int id) {
    auto& s = gs();
    // A kind that is neither pane nor hard copy is looked up among the bitmaps. For the empty
    // target (0, 0) that finds nothing, because bitmap ids start at 1.
    auto& m = kind == Gr_Select_Pane ? s.panes : kind == Gr_Select_Hardcopy ? s.hardcopies : s.bitmaps;
    auto it = m.find(id);
    return it == m.end() ? nullptr : &it->second;
}

Surface_Model* target() { return find(gs().kind, gs().id); }

void reset_area(Gr_State& s) {
    s.ax1 = s.ay1 = 0;
    s.ax2 = s.ay2 = 1;
    s.ux1 = s.uy1 = 0;
    s.ux2 = s.uy2 = 1;
}

// Appends a primitive to the target (nothing without one) and tells the backend.
void emit(Gr_Primitive p) {
    auto& s = gs();
    Surface_Model* t = target();
    if (!t) return;
    // The settings are copied into the primitive, so later changes of colour, line or area leave
    // what is already in the list as it was. A value the caller put in these fields is overwritten
    // here; a tag is kept if the caller set one.
    p.colour = s.colour;
    p.mode = s.mode;
    p.fill = s.fill;
    p.line_width = s.line_width;
    p.line_type = s.line_type;
    p.font = s.font;
    p.font_style = s.font_style;
    if (p.tag.empty()) p.tag = s.tag;
    p.clip = s.clip;
    p.ax1 = s.ax1;
    p.ay1 = s.ay1;
    p.ax2 = s.ax2;
    p.ay2 = s.ay2;
    // Both coordinate pairs are stored: the user units as given and the graphics units under the
    // area and units of this moment. The loop reads uy up to the length of ux, so the two must be
    // equally long; points() sees to that.
    p.gx.resize(p.ux.size());
    p.gy.resize(p.uy.size());
    for (std::size_t i = 0; i < p.ux.size(); ++i) Gr_User_To_Graphics(p.ux[i], p.uy[i], p.gx[i], p.gy[i]);
    // A clear that covers the whole surface makes the earlier primitives invisible, so they are
    // dropped and the list does not grow from picture to picture. An area of 0 to 0.5 in x gives
    // gx[1] = 0.5, and such a clear is merely appended. The Clear itself is stored in both cases.
    if (p.kind == Gr_Kind::Clear && p.gx.size() == 2 && p.gx[0] <= 0 && p.gy[0] <= 0 && p.gx[1] >= 1 && p.gy[1] >= 1)
        t->list.clear();
    t->list.push_back(p);
    Active_Backend().primitive_drawn(t->surface, t->list.back());
}

// Builds a primitive from coordinates in user units, cutting the longer vector to the length of
// the shorter: 5 x values and 3 y values give 3 points. The graphics units stay empty until emit
// fills them.
Gr_Primitive points(Gr_Kind kind, std::vector<double> x, std::vector<double> y) {
    Gr_Primitive p;
    p.kind = kind;
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
    p.ux = std::move(x);
    p.uy = std::move(y);
    return p;
}

}  // namespace

// Replaces the whole state by a fresh one: surfaces, target and settings go and the id counters
// start over. The backend is not told from here.
void Gr_Reset() { gs() = Gr_State{}; }

Pane_Pair WindowSplit(int window) {
    auto& s = gs();
    Backend& b = Active_Backend();
    // A second split of the same window returns the first pair, without new ids and without
    // another call to the backend.
    if (auto it = s.splits.find(window); it != s.splits.end()) return it->second;
    Pane_Pair p{s.next_pane, s.next_pane + 1};
    s.next_pane += 2;
    Release_Window_Client(window);  // the split takes a dialog's client area
    Surface_Model m;
    m.surface = {Gr_Select_Pane, p.lower, window, 0, 0};
    b.pane_opened(m.surface);
    // The surface goes to the backend with size 0 x 0; whatever size it holds afterwards is raised
    // to at least 1 x 1. The model is stored after that, so the entry in panes has the final size.
    m.surface.width = std::max(1, m.surface.width);
    m.surface.height = std::max(1, m.surface.height);
    // Only the lower pane gets a surface. The upper id is unknown to find, so IGrSelect ignores it
    // and Pane_Width gives 0 for it.
    s.panes[p.lower] = m;
    s.splits[window] = p;
    return p;
}

int Window_Canvas(int window) {
    auto& s = gs();
    Backend& b = Active_Backend();
    if (auto it = s.splits.find(window); it != s.splits.end()) return it->second.lower;
    // One id, as for a split, so that pane ids stay apart from the splits'.
    const Pane_Pair p{0, s.next_pane + 1};
    // Two ids are used up although one is handed out: with next_pane at n the canvas is n + 1 and
    // the next split starts at n + 2. The pair is stored with 0 as its upper pane.
    s.next_pane += 2;
    Release_Window_Client(window);  // the canvas takes a dialog's client area
    Surface_Model m;
    m.surface = {Gr_Select_Pane, p.lower, window, 0, 0};
    b.canvas_opened(m.surface);
    m.surface.width = std::max(1, m.surface.width);
    m.surface.height = std::max(1, m.surface.height);
    s.panes[p.lower] = m;
    s.splits[window] = p;
    return p.lower;
}

Pane_Pair Window_Split_Dialog(int window, int dialog) {
    auto& s = gs();
    if (auto it = s.splits.find(window); it != s.splits.end()) return it->second;
    // The dialog first: an unregistered one ends the program before any
    // pane is made. It is served from the panel as the current dialog.
    if (!Loaded_Dialog(dialog)) WDialogLoad(dialog);
    if (Current_Dialog() != dialog) WDialogSelect(dialog);
    Release_Window_Client(window);  // the split takes a dialog's client area
    // Two fresh ids, as a split's: the panel (no surface: nothing is drawn
    // on it) and the drawing pane.
    const Pane_Pair p{s.next_pane, s.next_pane + 1};
    s.next_pane += 2;
    // The panel is served before the backend opens the split, because the backend needs the dialog
    // model this call returns.
    const Dialog_Model* d = Serve_Dialog_In_Panel(dialog, window, p.upper);
    Surface_Model m;
    m.surface = {Gr_Select_Pane, p.lower, window, 0, 0};
    Active_Backend().dialog_split_opened(m.surface, *d);
    m.surface.width = std::max(1, m.surface.width);
    m.surface.height = std::max(1, m.surface.height);
    s.panes[p.lower] = m;
    s.splits[window] = p;
    return p;
}

void IGrSelect(int kind, int id) {
    auto& s = gs();
    // An unknown surface leaves the former target and its area untouched. After a successful
    // selection the area is the whole surface with units 0 to 1, and text is upright again.
    if (!find(kind, id)) return;
    s.kind = kind;
    s.id = id;
    reset_area(s);
    s.angle = 0.0;
    s.stacked = false;
}

int Gr_Width() {
    const Surface_Model* t = target();
    return t ? t->surface.width : 0;
}
int Gr_Height() {
    const Surface_Model* t = target();
    return t ? t->surface.height : 0;
}

int Pane_Width(int pane) {
    const Surface_Model* m = find(Gr_Select_Pane, pane);
    return m ? m->surface.width : 0;
}
int Pane_Height(int pane) {
    const Surface_Model* m = find(Gr_Select_Pane, pane);
    return m ? m->surface.height : 0;
}

void Pane_Resized(int pane, int width, int height) {
    Surface_Model* m = find(Gr_Select_Pane, pane);
    if (!m || width < 1 || height < 1) return;
    // An unchanged size posts nothing, so a Resize message stands for a real change. The stored
    // primitives need no update, since they are held in fractions of the surface, not in pixels.
    if (m->surface.width == width && m->surface.height == height) return;
    m->surface.width = width;
    m->surface.height = height;
    Message msg;
    msg.kind = Message_Kind::Resize;
    // The message carries the pane's id in its window field, not the id of the window the pane
    // lies in.
    msg.window = pane;
    Post_Message(msg);
}

int WBitmapCreate(int width, int height) {
    auto& s = gs();
    Backend& b = Active_Backend();
    // Ids count up and are not given out again after a WBitmapDestroy, so an old id cannot come to
    // mean a newer bitmap until Gr_Reset restarts the counter.
    const int id = s.next_bitmap++;
    Surface_Model m;
    m.surface = {Gr_Select_Bitmap, id, Root_Window, std::max(1, width), std::max(1, height)};
    s.bitmaps[id] = m;
    b.bitmap_created(m.surface);
    return id;
}

void WBitmapDestroy(int bitmap) {
    auto& s = gs();
    auto it = s.bitmaps.find(bitmap);
    if (it == s.bitmaps.end()) return;
    // The backend is told before the erase, as the surface passed to it lives in the map entry. If
    // the bitmap was the target, the target becomes none and later primitives are dropped by emit.
    Active_Backend().bitmap_destroyed(it->second.surface);
    s.bitmaps.erase(it);
    if (s.kind == Gr_Select_Bitmap && s.id == bitmap) s.kind = s.id = 0;
}

const Gr_Surface* Bitmap_Surface(int bitmap) {
    const Surface_Model* b = find(Gr_Select_Bitmap, bitmap);
    return b ? &b->surface : nullptr;
}

void WBitmapPut(int bitmap) {
    auto& s = gs();
    Surface_Model* t = target();
    const Surface_Model* b = find(Gr_Select_Bitmap, bitmap);
    if (!t || !b || s.kind != Gr_Select_Pane) return;
    // The bitmap's primitives replace the pane's list, so the pane can still be written as
    // vectors. The Bitmap mark after them is what the backend is told to draw; the hard-copy
    // writers skip it, or the picture would count twice.
    t->list = b->list;
    Gr_Primitive p;
    p.kind = Gr_Kind::Bitmap;
    p.bitmap = bitmap;
    t->list.push_back(p);
    Active_Backend().primitive_drawn(t->surface, t->list.back());
}

namespace {
bool save(int kind, int id, std::string_view path) {
    auto& s = gs();
    // Cleared first, so that Gr_Error speaks of this call and not of an earlier failure.
    s.error.clear();
    const Surface_Model* m = find(kind, id);
    if (!m) {
        s.error = std::string(kind == Gr_Select_Pane ? "no pane " : "no bitmap ") + std::to_string(id);
        return false;
    }
    std::string why;
    if (!Active_Backend().surface_saved(m->surface, path, why)) {
        s.error = "cannot save \"" + std::string(path) + "\": " + why;
        return false;
    }
    return true;
}
}  // namespace

bool WBitmapSave(int bitmap, std::string_view path) { return save(Gr_Select_Bitmap, bitmap, path); }
bool Pane_Save(int pane, std::string_view path) { return save(Gr_Select_Pane, pane, path); }

std::string Gr_Error() { return gs().error; }

void IGrArea(double x1, double y1, double x2, double y2) {
    auto& s = gs();
    // The corners may come in either order and are cut to the surface: (0.8, -0.2) and (0.3, 0.5)
    // give x 0.3 to 0.8 and y 0 to 0.5. The units go back to 0 to 1, so IGrUnits has to follow
    // IGrArea, not precede it.
    s.ax1 = std::clamp(std::min(x1, x2), 0.0, 1.0);
    s.ax2 = std::clamp(std::max(x1, x2), 0.0, 1.0);
    s.ay1 = std::clamp(std::min(y1, y2), 0.0, 1.0);
    s.ay2 = std::clamp(std::max(y1, y2), 0.0, 1.0);
    s.ux1 = s.uy1 = 0;
    s.ux2 = s.uy2 = 1;
}

void IGrUnits(double x1, double y1, double x2, double y2) {
    auto& s = gs();
    // Each axis is taken or refused by itself. Equal or non-finite limits keep the former ones,
    // which spares Gr_User_To_Graphics a division by zero. Limits in falling order are accepted
    // and turn the axis round.
    if (x1 != x2 && std::isfinite(x1) && std::isfinite(x2)) {
        s.ux1 = x1;
        s.ux2 = x2;
    }
    if (y1 != y2 && std::isfinite(y1) && std::isfinite(y2)) {
        s.uy1 = y1;
        s.uy2 = y2;
    }
}

void Gr_Current_Area(double& x1, double& y1, double& x2, double& y2) {
    const auto& s = gs();
    x1 = s.ax1, y1 = s.ay1, x2 = s.ax2, y2 = s.ay2;
}
void Gr_Current_Units(double& x1, double& y1, double& x2, double& y2) {
    const auto& s = gs();
    x1 = s.ux1, y1 = s.uy1, x2 = s.ux2, y2 = s.uy2;
}
void Gr_Clip(bool on) { gs().clip = on; }

void Gr_User_To_Graphics(double ux, double uy, double& gx, double& gy) {
    const auto& s = gs();
    // Linear from units to area: with the area 0.2 to 0.8 and units 0 to 10, ux = 5 gives 0.2 +
    // 0.5 * 0.6 = 0.5. Nothing is cut, so ux = 15 gives 1.1, beyond the surface.
    gx = s.ax1 + (ux - s.ux1) / (s.ux2 - s.ux1) * (s.ax2 - s.ax1);
    gy = s.ay1 + (uy - s.uy1) / (s.uy2 - s.uy1) * (s.ay2 - s.ay1);
}

void Gr_Graphics_To_User(double gx, double gy, double& ux, double& uy) {
    const auto& s = gs();
    const double wx = s.ax2 - s.ax1, wy = s.ay2 - s.ay1;
    // The inverse of Gr_User_To_Graphics. An area without width or height has no inverse, and the
    // first unit limit is returned instead of dividing by zero.
    ux = wx > 0 ? s.ux1 + (gx - s.ax1) / wx * (s.ux2 - s.ux1) : s.ux1;
    uy = wy > 0 ? s.uy1 + (gy - s.ay1) / wy * (s.uy2 - s.uy1) : s.uy1;
}

void IGrColourN(int red, int green, int blue) {
    auto c = [](int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); };
    gs().colour = {c(red), c(green), c(blue)};
}

void IGrColour(std::string_view name) {
    auto& s = gs();
    if (auto c = Named_Colour(name)) {
        s.colour = *c;
        s.error.clear();
    } else {
        // An unknown name keeps the current colour and leaves a message for Gr_Error; drawing goes
        // on.
        s.error = "unknown colour \"" + std::string(name) + "\"";
    }
}

Colour Gr_Current_Colour() { return gs().colour; }

void Gr_Draw_Mode(Gr_Mode mode) { gs().mode = mode; }
void Gr_Fill_Style(int style) { gs().fill = style == Gr_Solid ? Gr_Solid : Gr_Outline; }
void Gr_Line_Width(int pixels) { gs().line_width = std::max(1, pixels); }
void Gr_Line_Type(int type) { gs().line_type = type; }

void Gr_Current_Font(int& font, int& style, double& width_factor, double& height_factor) {
    const auto& s = gs();
    font = s.font;
    style = s.font_style;
    width_factor = s.font_w;
    height_factor = s.font_h;
}

void Gr_Text_Orientation(double angle, bool stacked) {
    auto& s = gs();
    s.angle = std::isfinite(angle) ? angle : 0.0;
    s.stacked = stacked;
}

void WGrTextFont(int font, int style, double width_factor, double height_factor) {
    auto& s = gs();
    s.font = font;
    s.font_style = style;
    // A factor of zero or less keeps the one in force, so a caller can change font and style
    // alone. The factors are fractions of the area, not of the surface.
    if (width_factor > 0) s.font_w = width_factor;
    if (height_factor > 0) s.font_h = height_factor;
}

void IGrAreaClear() {
    const auto& s = gs();
    Gr_Primitive p;
    p.kind = Gr_Kind::Clear;
    // The area's corners in user units, so that the stored graphics units are the area's.
    double x1, y1, x2, y2;
    Gr_Graphics_To_User(s.ax1, s.ay1, x1, y1);
    Gr_Graphics_To_User(s.ax2, s.ay2, x2, y2);
    p.ux = {x1, x2};
    p.uy = {y1, y2};
    const Colour keep = gs().colour;
    // emit stamps the current colour on the primitive, so white has to be the current colour
    // during the call; setting p.colour would have no effect. The user's colour is put back
    // afterwards.
    gs().colour = {255, 255, 255};
    emit(p);
    gs().colour = keep;
}

void Gr_Line(double x1, double y1, double x2, double y2) { emit(points(Gr_Kind::Line, {x1, x2}, {y1, y2})); }

void Gr_Polyline(const std::vector<double>& x, const std::vector<double>& y) {
    emit(points(Gr_Kind::Polyline, x, y));
}

void Gr_Segments(const std::vector<double>& x1, const std::vector<double>& y1, const std::vector<double>& x2,
                 const std::vector<double>& y2, int cap) {
    const std::size_t n = std::min({x1.size(), y1.size(), x2.size(), y2.size()});
    std::vector<double> x, y;
    x.reserve(2 * n);
    y.reserve(2 * n);
    // The ends are stored in pairs, so points 2i and 2i + 1 are one segment: two segments give a,
    // b, c, d with lines a-b and c-d. The surplus of longer vectors is ignored.
    for (std::size_t i = 0; i < n; ++i) {
        x.push_back(x1[i]);
        y.push_back(y1[i]);
        x.push_back(x2[i]);
        y.push_back(y2[i]);
    }
    Gr_Primitive p = points(Gr_Kind::Segments, std::move(x), std::move(y));
    // For Segments the marker size holds the length in pixels of the cross strokes at the ends; 0
    // means none.
    p.marker_size = std::max(0, cap);
    emit(std::move(p));
}

void Gr_Polygon(const std::vector<double>& x, const std::vector<double>& y) {
    if (std::min(x.size(), y.size()) < 3) return;
    emit(points(Gr_Kind::Polygon, x, y));
}

void IGrRectangle(double x1, double y1, double x2, double y2) {
    emit(points(Gr_Kind::Rectangle, {x1, x2}, {y1, y2}));
}

void Gr_Ellipse(double cx, double cy, double rx, double ry) {
    // Stored as two opposite corners of the bounding box, so the radii go through the same mapping
    // to graphics units as any point.
    emit(points(Gr_Kind::Ellipse, {cx - rx, cx + rx}, {cy - ry, cy + ry}));
}

void Gr_Markers(const std::vector<double>& x, const std::vector<double>& y, int symbol, int size) {
    Gr_Primitive p = points(Gr_Kind::Markers, x, y);
    p.symbol = symbol;
    p.marker_size = std::max(1, size);
    emit(std::move(p));
}

Gr_Marker_Look Gr_Marker_Look_Of(int symbol) noexcept {
    switch (symbol) {
        case 221: return {Gr_Marker_Shape::Circle, false};
        case 222: return {Gr_Marker_Shape::Square, false};
        case 223: return {Gr_Marker_Shape::Triangle, false};
        case 224: return {Gr_Marker_Shape::Diamond, false};
        case 225: return {Gr_Marker_Shape::Circle, true};
        case 226: return {Gr_Marker_Shape::Square, true};
        case 227: return {Gr_Marker_Shape::Triangle, true};
        default: return {};
    }
}

// The corners in order around the shape, in the units of x, y and size. With size 10 the triangle
// around (0, 0) is (-4.33, -2.5), (4.33, -2.5), (0, 5). Plus and circle have no corners, so the
// caller draws them itself.
std::vector<std::pair<double, double>> Gr_Marker_Corners(Gr_Marker_Shape shape, double x, double y, double size) {
    const double h = size / 2.0;
    switch (shape) {
        case Gr_Marker_Shape::Square: return {{x - h, y - h}, {x + h, y - h}, {x + h, y + h}, {x - h, y + h}};
        // An equilateral triangle inside the marker's circle, point up.
        case Gr_Marker_Shape::Triangle:
            return {{x - 0.866025403784 * h, y - 0.5 * h}, {x + 0.866025403784 * h, y - 0.5 * h}, {x, y + h}};
        case Gr_Marker_Shape::Diamond: return {{x, y - h}, {x + h, y}, {x, y + h}, {x - h, y}};
        case Gr_Marker_Shape::Plus:
        case Gr_Marker_Shape::Circle: break;
    }
    return {};
}

void Gr_Text(double x, double y, std::string_view text, char justify) {
    const auto& s = gs();
    Gr_Primitive p = points(Gr_Kind::Text, {x}, {y});
    p.text = std::string(text);
    p.justify = justify == 'C' || justify == 'R' ? justify : 'L';
    // The size is fixed in graphics units from the area of this moment: the factor 0.02 in an area
    // of height 0.5 is stored as 0.01, or 4 pixels on a surface 400 high.
    p.text_height = s.font_h * (s.ay2 - s.ay1);
    p.text_width = s.font_w * (s.ax2 - s.ax1);
    p.angle = s.angle;
    p.stacked = s.stacked;
    emit(std::move(p));
}

void Gr_Image(double x1, double y1, double x2, double y2, int width, int height,
              const std::vector<std::uint32_t>& colours) {
    auto& s = gs();
    if (width < 1 || height < 1) {
        s.error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " cells";
        return;
    }
    // Multiplied as std::size_t, since the product of two large int values could overflow. The
    // count must match exactly, because the writers index the cells by row and column without a
    // further check.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (colours.size() != count) {
        s.error = "an image of " + std::to_string(width) + " x " + std::to_string(height) + " cells given " +
                  std::to_string(colours.size()) + " colours";
        return;
    }
    if (const auto bad = std::find_if(colours.begin(), colours.end(), [](std::uint32_t c) { return c > 0xFFFFFFu; });
        bad != colours.end()) {
        s.error = "image cell " + std::to_string(bad - colours.begin()) + " has colour " + std::to_string(*bad) +
                  ", beyond 24 bits";
        return;
    }
    s.error.clear();
    Gr_Primitive p = points(Gr_Kind::Image, {x1, x2}, {y1, y2});
    p.image_width = width;
    p.image_height = height;
    // The cells are held by shared pointer, so copying a display list, as WBitmapPut and
    // Hardcopy_Open do, copies no image data.
    p.cells = std::make_shared<const std::vector<std::uint32_t>>(colours);
    emit(std::move(p));
}

void Gr_Info_Box(double x0, double y0, double x1, double y1, int columns, const std::vector<std::string>& lines,
                 const Gr_Info_Box_Style& style) {
    if (lines.empty()) return;
    auto& s = gs();
    // The drawing settings in force, given back at the end.
    const auto keep = std::make_tuple(s.ax1, s.ay1, s.ax2, s.ay2, s.ux1, s.uy1, s.ux2, s.uy2, s.colour, s.fill,
                                      s.line_width, s.line_type, s.font, s.font_style, s.angle, s.stacked,
                                      s.font_w, s.font_h, s.clip);
    s.clip = false;
    s.line_width = 1;
    s.line_type = Gr_Solid_Line;
    s.fill = Gr_Solid;
    s.colour = style.fill;
    // The box and its edges are drawn while the caller's area and units are still in force, since
    // x0 to y1 are given in them. The fill comes first, or it would cover the dark and light
    // edges.
    IGrRectangle(x0, y0, x1, y1);
    s.fill = Gr_Outline;
    s.colour = style.dark;
    Gr_Polyline({x0, x1, x1}, {y0, y0, y1});
    s.colour = style.light;
    Gr_Polyline({x0, x0, x1}, {y0, y1, y1});
    // The box as the area, one unit per character and per line.
    double gx0 = 0, gy0 = 0, gx1 = 0, gy1 = 0;
    // Converted before the area is overwritten below: Gr_User_To_Graphics reads the area and units
    // it finds at the time of the call.
    Gr_User_To_Graphics(x0, y0, gx0, gy0);
    Gr_User_To_Graphics(x1, y1, gx1, gy1);
    // The area is kept inside the surface by IGrArea; a box beyond the
    // surface's edge is placed by its own corners here instead.
    s.ax1 = std::min(gx0, gx1), s.ax2 = std::max(gx0, gx1);
    s.ay1 = std::min(gy0, gy1), s.ay2 = std::max(gy0, gy1);
    const double count = static_cast<double>(lines.size());
    s.ux1 = 0, s.uy1 = 0, s.ux2 = std::max(1, columns), s.uy2 = count;
    const double bw = s.ax2 - s.ax1, bh = s.ay2 - s.ay1;
    s.font = style.font;
    s.font_style = 0;
    // Gr_Text multiplies the factor by the area's width again, so dividing here leaves the
    // character width of the style whatever the size of the box: 0.01 / 0.4 * 0.4 = 0.01.
    if (bw > 0) s.font_w = style.char_width / bw;
    if (bh > 0) s.font_h = style.char_height / bh;
    s.angle = 0.0;
    s.stacked = false;
    s.colour = style.text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view t = lines[i];
        const auto end = t.find_last_not_of(' ');
        t = end == std::string_view::npos ? std::string_view() : t.substr(0, end + 1);
        // Row i is centred at i + 0.5 in units of one per line, with a margin of half a character.
        // lines[0] thus lies at the smaller graphics y of the box.
        Gr_Text(0.5, static_cast<double>(i) + 0.5, t, 'L');
    }
    // The order must be that of the tuple made at the start. A setting changed above but missing
    // from either list would leak into the caller's later drawing.
    std::tie(s.ax1, s.ay1, s.ax2, s.ay2, s.ux1, s.uy1, s.ux2, s.uy2, s.colour, s.fill, s.line_width, s.line_type,
             s.font, s.font_style, s.angle, s.stacked, s.font_w, s.font_h, s.clip) = keep;
}

const std::vector<Gr_Primitive>& Gr_Display_List(int kind, int id) {
    // One shared empty list stands in for an unknown surface, so the returned reference is valid
    // in that case too.
    static const std::vector<Gr_Primitive> none;
    const Surface_Model* m = find(kind, id);
    return m ? m->list : none;
}

void Gr_Tag(std::string_view tag) { gs().tag = std::string(tag); }

// ---- Hard-copy pages (hardcopy.hpp) ----------------------------------------

int Hardcopy_Open(int kind, int id) {
    auto& s = gs();
    const Surface_Model* from = kind == Gr_Select_Hardcopy ? nullptr : find(kind, id);
    if (!from) {
        s.error = std::string(kind == Gr_Select_Pane ? "no pane " : "no bitmap ") + std::to_string(id);
        return 0;
    }
    s.error.clear();
    const int page = s.next_hardcopy++;
    Surface_Model m;
    m.surface = {Gr_Select_Hardcopy, page, from->surface.window, from->surface.width, from->surface.height};
    // The page starts with a copy of the picture; what is drawn on it afterwards does not reach
    // the source.
    m.list = from->list;
    // Stored before IGrSelect, which overwrites target, area and units.
    s.page_returns[page] = {s.kind, s.id, s.ax1, s.ay1, s.ax2, s.ay2, s.ux1, s.uy1, s.ux2, s.uy2};
    s.hardcopies[page] = std::move(m);
    IGrSelect(Gr_Select_Hardcopy, page);
    return page;
}

bool Hardcopy_Close(int page, Hardcopy_Format format, std::string_view path) {
    auto& s = gs();
    auto it = s.hardcopies.find(page);
    if (it == s.hardcopies.end()) {
        s.error = "no hard-copy page " + std::to_string(page);
        return false;
    }
    // The page is taken out of the maps before anything is written, so it is gone even when the
    // writing fails and cannot be closed twice.
    const Surface_Model m = std::move(it->second);
    s.hardcopies.erase(it);
    const Gr_State::Page_Return back = s.page_returns[page];
    s.page_returns.erase(page);
    // The former target returns only if the page is still the selected one; a target chosen in the
    // meantime stays. If the former target has been destroyed, none is selected.
    if (s.kind == Gr_Select_Hardcopy && s.id == page) {
        s.kind = s.id = 0;
        if (find(back.kind, back.id)) {
            s.kind = back.kind, s.id = back.id;
            s.ax1 = back.ax1, s.ay1 = back.ay1, s.ax2 = back.ax2, s.ay2 = back.ay2;
            s.ux1 = back.ux1, s.uy1 = back.uy1, s.ux2 = back.ux2, s.uy2 = back.uy2;
        }
    }
    std::string why;
    const bool ok = Hardcopy_Write(m.surface, m.list, format, path, why);
    s.error = ok ? std::string() : why;
    Active_Backend().hardcopy_closed(m.surface, format, path, ok, why);
    return ok;
}

bool IGrHardCopyTextFile(std::string_view file, std::string_view output) {
    auto& s = gs();
    s.error.clear();
    const std::string name(file);
    std::ifstream in(name, std::ios::binary);
    // A blank name is refused like a file that cannot be opened.
    if (name.find_first_not_of(' ') == std::string::npos || !in) {
        s.error = "cannot read \"" + name + "\"";
        return false;
    }
    // Lines without their ends (LF or CR LF), tabs expanded to every eighth column.
    std::vector<std::string> lines;
    for (std::string raw; std::getline(in, raw);) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line;
        for (char c : raw) {
            // The tab fills up to the next multiple of 8: after 3 characters it adds 5 blanks,
            // after 8 it adds 8. Columns are counted in bytes.
            if (c == '\t') line.append(8 - line.size() % 8, ' ');
            else line += c;
        }
        lines.push_back(std::move(line));
    }
    // getline ends the loop both at the end of the file and on a read error; bad() tells the error
    // apart, so a partly read file is not printed.
    if (in.bad()) {
        s.error = "cannot read \"" + name + "\"";
        return false;
    }
    std::string why;
    if (!Active_Backend().text_file_printed(file, lines, output, why)) {
        s.error = why.empty() ? std::string("the text cannot be printed") : why;
        return false;
    }
    return true;
}

const char* Gr_Kind_Name(Gr_Kind kind) noexcept {
    // Indexed by the enumerator's value, so the names must stand in the order of Gr_Kind and a new
    // kind needs its name at the same place. A value past the end gives "?".
    static const char* const names[] = {"clear",   "line", "polyline", "rectangle", "ellipse", "markers",
                                        "text",    "bitmap", "segments", "polygon", "image"};
    const auto k = static_cast<std::size_t>(kind);
    return k < std::size(names) ? names[k] : "?";
}

}  // namespace kestrel::gui
