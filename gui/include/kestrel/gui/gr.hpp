// SPDX-License-Identifier: GPL-3.0-or-later
// Graphics primitives of the GUI layer: drawing surfaces (panes of a window
// and off-screen bitmaps), the drawing area and its user units, colours by
// value and by name, lines, polylines, rectangles, ellipses, fills, markers,
// text with a font, exclusive-or drawing, and bitmaps put on a pane or saved
// as images. Model first: every call appends a primitive to the selected
// surface's display list, held by the layer in user units and in graphics
// units (0..1 across the surface, y up); the backend mirrors it (the
// headless one records it, the Qt one paints it with QPainter). Tests query
// the display list. Depends on gui core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::gui {

// ---- Surfaces -------------------------------------------------------------

// Pane ids start here; they never meet window ids (children from 1) nor
// bitmap handles (from 1, a separate kind of target).
inline constexpr int First_Pane = 101;

// Splits window into two panes of equal height, one above the other, and
// returns their ids (upper, lower). The upper pane holds the window's text
// editor (WEditFile on the window puts it there); the lower one is a
// drawing surface. Pointer messages of the lower pane carry its id as their
// window and the position in its graphics units. A second split of the same
// window returns the panes it has.
struct Pane_Pair {
    int upper = 0;
    int lower = 0;
};
Pane_Pair WindowSplit(int window = Root_Window);

// Makes the whole client area of a window (below its menu bar and tool
// bars, above its status bar) one drawing pane, in place of an editor, and
// returns its id: the main window of a plotter, drawn on and pointed at.
// Its pointer messages carry the pane's id as their window and the position
// in its graphics units. A second call, or one on a split window, returns
// the pane it has (the lower pane of a split; WindowSplit on a canvas window
// returns upper 0 and the canvas).
int Window_Canvas(int window = Root_Window);

// Splits a window into a panel pane that holds a dialog (at the left, as
// wide as the dialog needs, scrolled when it is taller than the window) and
// a drawing pane that takes the rest, and returns their ids (upper: the
// panel, lower: the drawing pane; both fresh, as a split's). The dialog
// (registered; loaded here when it is not loaded) is shown in the panel and
// served as a Modeless dialog: its push buttons, field changes and the
// user's close enter the FIFO with the dialog's id as their window; it
// becomes and stays current, and headless script lines act on it as on any
// shown dialog. Nothing is drawn on the panel (it has no surface: IGrSelect
// ignores it, Pane_Width gives 0). The drawing pane is a canvas's: pointer
// messages carry its id and the position in its graphics units, it reports
// Pane_Resized, Expose, and Pane_Save saves it. The headless backend gives
// the panel 320 pixels of the window's width and the pane the rest (at
// least 1) and the whole height; the Qt one the dialog's own width. A
// second call returns the panes the window has (and nothing else). Closing
// the window takes the dialog out of the panel (loaded, no longer shown);
// WDialogUnload of the dialog leaves the panel empty.
Pane_Pair Window_Split_Dialog(int window, int dialog);

// The surface kinds IGrSelect chooses between.
inline constexpr int Gr_Select_Pane = 1, Gr_Select_Bitmap = 2;

// Makes a pane (kind 1) or a bitmap (kind 2) the target of the drawing
// calls; an id that is not open is ignored. The area and units of the new
// target are reset to 0..1.
void IGrSelect(int kind, int id);

// The target's size in pixels (0 when none is selected).
int Gr_Width();
int Gr_Height();

// The pixel size of a pane (0 when it is not open). Backends report a new
// size through Pane_Resized, which queues a Resize message of the pane.
int Pane_Width(int pane);
int Pane_Height(int pane);
void Pane_Resized(int pane, int width, int height);

// Creates an off-screen bitmap of width x height pixels (each at least 1)
// and returns its handle (from 1 up); it starts white.
int WBitmapCreate(int width, int height);
// Destroys a bitmap; a handle that is not open is ignored. When it was the
// target, no target is selected.
void WBitmapDestroy(int bitmap);
// Puts the bitmap on the selected pane at its origin: the pane then shows
// exactly the bitmap's drawing (its display list is a copy of the bitmap's).
void WBitmapPut(int bitmap);
// Saves the bitmap as an image file (the format from the extension, PNG by
// default). False (and Gr_Error set) when the backend draws no pixels (the
// headless one) or the file cannot be written.
bool WBitmapSave(int bitmap, std::string_view path);
// Saves what a pane shows, as WBitmapSave.
bool Pane_Save(int pane, std::string_view path);

// The last failure of the slice (empty after a call that succeeded).
std::string Gr_Error();

// ---- Area, units, colour, styles --------------------------------------------

// The drawing area in graphics units of the target (0..1 across it, y up);
// later primitives are placed in it. Reset to the whole surface by IGrSelect.
void IGrArea(double x1, double y1, double x2, double y2);
// The user units of the area: (x1, y1) its lower left, (x2, y2) its upper
// right corner. Equal limits leave the units as they were.
void IGrUnits(double x1, double y1, double x2, double y2);

// The area (graphics units) and its user units as they stand.
void Gr_Current_Area(double& x1, double& y1, double& x2, double& y2);
void Gr_Current_Units(double& x1, double& y1, double& x2, double& y2);

// Clipping of later primitives to the drawing area (off: the surface).
void Gr_Clip(bool on);

// Converts between the target's user units and its graphics units.
void Gr_User_To_Graphics(double ux, double uy, double& gx, double& gy);
void Gr_Graphics_To_User(double gx, double gy, double& ux, double& uy);

// Colours: by value (red, green, blue 0..255) or by one of the kit's names
// (Named_Colour; an unknown name leaves the colour as it was and sets
// Gr_Error).
void IGrColourN(int red, int green, int blue);
void IGrColour(std::string_view name);
Colour Gr_Current_Colour();

// Exclusive-or drawing: a primitive drawn twice leaves the pixels as they
// were (a rubber band). Normal drawing replaces the pixels.
enum class Gr_Mode { Normal, Xor };
void Gr_Draw_Mode(Gr_Mode mode);

// Fill style of rectangles and ellipses: outline or solid.
inline constexpr int Gr_Outline = 0, Gr_Solid = 4;
void Gr_Fill_Style(int style);
// Line width in pixels (at least 1).
void Gr_Line_Width(int pixels);

// Line types of lines, polylines, segments and outlines: 0 solid, 1 dotted,
// 2 dashed, 3 dot-dash, 4 dot-dot-dash (another value draws solid and is
// kept as given).
inline constexpr int Gr_Solid_Line = 0, Gr_Dotted = 1, Gr_Dashed = 2, Gr_Dot_Dash = 3, Gr_Dot_Dot_Dash = 4;
void Gr_Line_Type(int type);

// The hardware font families and the style bits of WGrTextFont.
inline constexpr int Gr_Font_Courier = 101, Gr_Font_Helvetica = 102, Gr_Font_Times = 103, Gr_Font_Symbol = 104;
inline constexpr int Gr_Bold = 1, Gr_Italic = 2, Gr_Underline = 4, Gr_Opaque = 8;

// The text font: a font family (101 Courier, 102 Helvetica/Arial, 103 Times
// Roman, 104 Symbol; another number, 0 included, the backend's plain font;
// kept as given), a style of the bits above (opaque fills the text's box
// white before the text), and the character width and height as fractions
// of the area's width and height (0 or less keeps the size as it was).
void WGrTextFont(int font, int style, double width_factor, double height_factor);
// The font as it stands.
void Gr_Current_Font(int& font, int& style, double& width_factor, double& height_factor);

// The direction of later texts: angle in degrees counter-clockwise (90 reads
// upwards, -90 downwards); stacked writes the characters upright one below
// the other (reading downwards, as -90 does). Reset to 0, not stacked, by
// IGrSelect.
void Gr_Text_Orientation(double angle, bool stacked = false);

// ---- Primitives -------------------------------------------------------------

// Clears the drawing area of the target to white (the whole surface when
// the area is the whole surface; then its display list starts again).
void IGrAreaClear();
void Gr_Line(double x1, double y1, double x2, double y2);
void Gr_Polyline(const std::vector<double>& x, const std::vector<double>& y);
// Separate segments from (x1[i], y1[i]) to (x2[i], y2[i]) in one primitive
// (stored as the pairs of end points, in order); cap > 0 draws a stroke of
// cap pixels across each end (error bars).
void Gr_Segments(const std::vector<double>& x1, const std::vector<double>& y1, const std::vector<double>& x2,
                 const std::vector<double>& y2, int cap = 0);
void IGrRectangle(double x1, double y1, double x2, double y2);
void Gr_Ellipse(double cx, double cy, double rx, double ry);
// Markers centred on the points, size pixels across; symbol is kept as given
// and drawn as the shape marker_shapes.hpp gives it (221-227 circles,
// squares, triangles, diamonds; any other symbol a small plus sign).
void Gr_Markers(const std::vector<double>& x, const std::vector<double>& y, int symbol, int size = 5);
// A closed polygon through the points (at least three), solid or outlined
// as Gr_Fill_Style says: the filled areas of the contour maps and the facets
// of the 3-D surfaces.
void Gr_Polygon(const std::vector<double>& x, const std::vector<double>& y);
// Text placed at a point: justify 'L' left, 'C' centre, 'R' right of it.
void Gr_Text(double x, double y, std::string_view text, char justify = 'L');

// ---- Raster images ------------------------------------------------------------

// A colour as one 24-bit number: red + 256 * green + 65536 * blue.
constexpr std::uint32_t Gr_Rgb(int red, int green, int blue) {
    auto c = [](int v) { return static_cast<std::uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    return c(red) + 256u * c(green) + 65536u * c(blue);
}

// A raster image (a colour map drawn as one picture, not as polygons):
// width x height cells of 24-bit colours (Gr_Rgb), placed in the rectangle
// (x1, y1)-(x2, y2) of the current user units. Cell (c, r), c = 0 .. width-1
// from x1 towards x2 and r = 0 .. height-1 from y1 towards y2, is
// colours[r * width + c]: rows one after another, the row at y1 first,
// horizontal fastest (as a detector frame is stored). Each cell fills its
// share of the rectangle without smoothing. Nothing is drawn (and Gr_Error
// says why) when a size is below 1, the cell count is not width * height,
// or a value exceeds 0xFFFFFF. The cells are shared, not copied, by the
// display lists that hold the image.
void Gr_Image(double x1, double y1, double x2, double y2, int width, int height,
              const std::vector<std::uint32_t>& colours);

// ---- Information box ------------------------------------------------------------

// The look of an information box: the fill, the dark edges (bottom and
// right, the shadow), the light edges (left and top), the text colour and
// font, and the character width and height as fractions of the surface
// (not of the box, so that a small box keeps readable text).
struct Gr_Info_Box_Style {
    Colour fill{220, 220, 220};
    Colour dark{0, 0, 0};
    Colour light{255, 255, 255};
    Colour text{0, 0, 0};
    int font = Gr_Font_Courier;
    double char_width = 0.007;
    double char_height = 0.015;
};

// A framed, filled box of text lines beside a point, as a pointer's tool
// tip: the box (x0, y0)-(x1, y1) in the current user units is filled
// solid, its bottom and right edges drawn in the dark colour (from (x0, y0)
// to (x1, y0) to (x1, y1)), its left and top edges in the light one (from
// (x0, y0) to (x0, y1) to (x1, y1)); inside it, in units of one column per
// character and one row per line ((0, 0)-(columns, lines)), line i (0-based)
// is written left-aligned from (0.5, i + 0.5) without its trailing blanks:
// the first line is the lowest. Not clipped. The area, units, colour, fill,
// font and line width in force are kept. No lines: nothing is drawn.
void Gr_Info_Box(double x0, double y0, double x1, double y1, int columns, const std::vector<std::string>& lines,
                 const Gr_Info_Box_Style& style = {});

// ---- The display list (tests, backends) ---------------------------------------

enum class Gr_Kind { Clear, Line, Polyline, Rectangle, Ellipse, Markers, Text, Bitmap, Segments, Polygon, Image };

// The kind's name in the headless record ("clear", "line", ..., "image").
const char* Gr_Kind_Name(Gr_Kind kind) noexcept;

// One primitive as the layer holds it: the points in the user units in
// force when it was drawn and in graphics units of the surface (0..1, y up).
struct Gr_Primitive {
    Gr_Kind kind = Gr_Kind::Line;
    std::vector<double> ux, uy;  // user units
    std::vector<double> gx, gy;  // graphics units of the surface
    Colour colour{};
    Gr_Mode mode = Gr_Mode::Normal;
    int fill = Gr_Outline;
    int line_width = 1;
    int line_type = Gr_Solid_Line;
    int symbol = 0, marker_size = 5;  // Segments: marker_size is the cap (0: none)
    std::string text;
    char justify = 'L';
    double text_height = 0.0;  // graphics units
    double text_width = 0.0;   // one character's, graphics units
    int font = 0, font_style = 0;
    double angle = 0.0;  // text direction, degrees counter-clockwise
    bool stacked = false;
    int bitmap = 0;  // Bitmap: the handle put
    // Image: the cell counts and the cells (Gr_Image's order); the points
    // are the rectangle's two corners as given.
    int image_width = 0, image_height = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> cells;
    bool clip = false;                           // drawn clipped to the area
    double ax1 = 0, ay1 = 0, ax2 = 1, ay2 = 1;   // the area, graphics units
    std::string tag; // set by callers that draw on behalf of others (pg)
};

// The display list of a pane or bitmap (empty when it is not open).
const std::vector<Gr_Primitive>& Gr_Display_List(int kind, int id);

// The tag given to the primitives drawn next (empty: none); pg tags its own.
void Gr_Tag(std::string_view tag);

// The surface's record as the backends see it.
struct Gr_Surface {
    int kind = Gr_Select_Pane;
    int id = 0;
    int window = Root_Window;  // a pane's window
    int width = 0, height = 0; // pixels
};

}  // namespace kestrel::gui
