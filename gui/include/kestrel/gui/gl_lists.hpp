// SPDX-License-Identifier: GPL-3.0-or-later
// The object-list slice of the 3-D views: drawing commands in the manner of
// OpenGL's fixed pipeline (matrix stack, materials, one directional light,
// lines and the quadric shapes), recorded by the layer into named object
// lists that stand for display lists, and frames that call them. A frame is
// begun with its view settings (viewport, orthographic volume, clear colour,
// light), filled with the same commands as a list (executed at once instead
// of compiled), and ended, which hands it to the backend: the Qt one replays
// it in a QOpenGLWidget (each list turned into vertex buffers once per
// content, rebuilt when the context is lost), the headless one keeps it for
// tests. Model first: lists and the last frame are held here in full, in
// model units, so that tests read exactly what would be drawn.
//
// A view is a dialog field of kind Gl_Area (see dlg.hpp) or a window opened
// with Gl_Open (gl.hpp); Gl_Select picks the view the calls below act on.
// A window's view draws the scene of gl.hpp until it ends its first frame;
// from then on the Qt backend shows frames in it (pointer messages of the
// window, field 0, with the pixel as for an area).
// Lists belong to the layer, not to a view: every view can call every list.
// The function Gl_Material below hides gl.hpp's struct of that name: code
// that uses both names the struct `struct Gl_Material`.
// Depends on gui core and gl.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gl.hpp"

namespace kestrel::gui {

// A colour as four reals red, green, blue, alpha, each 0 to 1.
struct Gl_Rgba {
    double r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Gl_Rgba&, const Gl_Rgba&) = default;
};

// A 4 x 4 matrix stored column by column (row i, column j at 4j + i).
using Gl_Matrix = std::array<double, 16>;
Gl_Matrix Gl_Identity();
// a b, and the matrices of glTranslate, glScale and glRotate (degrees about
// the normalised axis; a zero axis turns nothing).
Gl_Matrix Gl_Product(const Gl_Matrix& a, const Gl_Matrix& b);
Gl_Matrix Gl_Translation(double x, double y, double z);
Gl_Matrix Gl_Scaling(double x, double y, double z);
Gl_Matrix Gl_Rotation(double degrees, double x, double y, double z);

// Which faces a material applies to, and which of its terms is set.
enum class Gl_Face { Front = 0, Back = 1, Front_And_Back = 2 };
enum class Gl_Term { Ambient = 0, Diffuse = 1, Ambient_And_Diffuse = 2, Specular = 3 };
// The side of a quadric whose normals face outwards or inwards (GLU's
// GLU_OUTSIDE, GLU_INSIDE).
enum class Gl_Orientation { Outside = 0, Inside = 1 };

// The recorded commands. Quadrics follow GLU's shapes: a sphere about the
// origin (slices about z, stacks from -z to +z); a cylinder along +z from 0
// to height (base radius at z = 0, top radius at z = height; a top radius
// near 0 makes a cone); a disk in the plane z = 0 between the inner and
// outer radius.
namespace gl_cmd {
struct Push_Matrix {};
struct Pop_Matrix {};
struct Translate { double x, y, z; };
struct Rotate { double degrees, x, y, z; };  // about the axis (x, y, z)
struct Scale { double x, y, z; };
struct Multiply { Gl_Matrix m; };
struct Material { Gl_Face face; Gl_Term term; Gl_Rgba colour; };
struct Shininess { Gl_Face face; double exponent; };
struct Colour { Gl_Rgba colour; };  // the current colour (unlit drawing)
struct Line_Width { double pixels; };
struct Lighting { bool on; };
struct Lines { std::vector<Gl_Point> ends; };  // segment k from ends[2k] to ends[2k+1]
struct Triangles { std::vector<Gl_Point> corners, normals; };  // three per triangle
struct Sphere { double radius; int slices, stacks; };
struct Cylinder { double base, top, height; int slices, stacks; Gl_Orientation orientation; };
struct Disk { double inner, outer; int slices, loops; Gl_Orientation orientation; };
struct Text { std::string text; double size; };  // a stroke text from the origin along +x, height size
struct Call_List { int name; };
}  // namespace gl_cmd

using Gl_Command = std::variant<gl_cmd::Push_Matrix, gl_cmd::Pop_Matrix, gl_cmd::Translate, gl_cmd::Rotate,
                                gl_cmd::Scale, gl_cmd::Multiply, gl_cmd::Material, gl_cmd::Shininess,
                                gl_cmd::Colour, gl_cmd::Line_Width, gl_cmd::Lighting, gl_cmd::Lines,
                                gl_cmd::Triangles, gl_cmd::Sphere, gl_cmd::Cylinder, gl_cmd::Disk, gl_cmd::Text,
                                gl_cmd::Call_List>;

// Object lists. Names come from Gl_Gen_List (from 1, never reused while the
// program runs). Compiling a list replaces its content; a call of a list
// that does not exist (or is empty) draws nothing. Lists may call lists;
// a list that calls itself, directly or not, draws its content once.
int Gl_Gen_List();
void Gl_Delete_List(int name);       // a name not in use is ignored
bool Gl_List_Exists(int name);
// Gl_New_List starts compiling (GL_COMPILE; an unknown name is created and
// never given by Gl_Gen_List afterwards); the list keeps its old content
// until Gl_End_List replaces it. A name below 1, or a start while another
// list is being compiled, is refused (Gl_Error). Gl_End_List is ignored
// when none is being compiled; deleting the list being compiled ends the
// compile, its content going nowhere.
void Gl_New_List(int name);
void Gl_End_List();
const std::vector<Gl_Command>& Gl_List_Commands(int name);  // empty for an unknown name
// A counter raised by every change of any list (backends rebuild their
// buffers of a list whose content changed): a list's generation is the
// counter's value when it was last compiled (0: never compiled, or no
// such list).
long Gl_List_Generation(int name);

// The frame of the selected view: what glViewport, glOrtho, glClearColor
// and the light's parameters set, then the commands of the frame.
struct Gl_Frame {
    // The viewport in the drawing area's logical pixels (the backend scales
    // by the device pixel ratio), lower-left corner first, y upwards.
    int viewport_x = 0, viewport_y = 0, viewport_width = 0, viewport_height = 0;
    // The orthographic volume (glOrtho's left, right, bottom, top, near, far).
    double left = -1, right = 1, bottom = -1, top = 1, near_plane = -1, far_plane = 1;
    Gl_Rgba background{0.9, 0.9, 0.9, 1.0};
    // Light 0, fixed relative to the viewer (its position in eye
    // coordinates; w = 0 a directional light).
    Gl_Rgba light_ambient{0.05, 0.05, 0.05, 1.0};
    Gl_Rgba light_diffuse{0.9, 0.9, 0.9, 1.0};
    std::array<double, 4> light_position{0, 0, 50, 0};
    std::vector<Gl_Command> commands;
};

// Starts a frame of the selected view with its settings; the commands
// below then go into it (or into the list being compiled). Gl_End_Frame
// hands the frame to the backend and shows it (the buffer swap).
void Gl_Begin_Frame(const Gl_Frame& settings);
void Gl_End_Frame();
// The last frame ended in a view (an empty frame when none or not open).
const Gl_Frame& Gl_Last_Frame(int gl);
// The frames ended in a view since it opened.
long Gl_Frame_Count(int gl);

// The commands, into the list being compiled, else into the frame begun;
// ignored (Gl_Error set) when neither is open.
void Gl_Push_Matrix();
void Gl_Pop_Matrix();
void Gl_Translate(double x, double y, double z);
void Gl_Rotate_About(double degrees, double x, double y, double z);
void Gl_Scale(double x, double y, double z);
void Gl_Multiply(const Gl_Matrix& m);
void Gl_Material(Gl_Face face, Gl_Term term, const Gl_Rgba& colour);
void Gl_Shininess(Gl_Face face, double exponent);
void Gl_Colour(const Gl_Rgba& colour);
void Gl_Line_Width(double pixels);
void Gl_Lighting(bool on);
void Gl_Lines(const std::vector<Gl_Point>& ends);
void Gl_Triangles(const std::vector<Gl_Point>& corners, const std::vector<Gl_Point>& normals);
void Gl_Sphere(double radius, int slices, int stacks);
void Gl_Cylinder(double base, double top, double height, int slices, int stacks,
                 Gl_Orientation orientation = Gl_Orientation::Outside);
void Gl_Disk(double inner, double outer, int slices, int loops, Gl_Orientation orientation = Gl_Orientation::Outside);
void Gl_Text(std::string_view text, double size);
void Gl_Call_List(int name);

// The triangles of a quadric as the backends draw it (positions and unit
// normals, three per triangle; the normals point to the orientation's
// side), tessellated as GLU tessellates its quadrics: a sphere in slices
// about z and stacks from pole to pole, a cylinder in slices and stacks, a
// disk in slices and loops. Counts below GLU's minimum give nothing (slices
// below 2, stacks or loops below 1; a sphere of one stack, whose two polar
// fans have no area, gives nothing too), as do negative radii or height.
// Triangles: sphere 2 slices (stacks - 1), the polar stacks as fans;
// cylinder 2 slices stacks; disk 2 slices loops, or slices + 2 slices
// (loops - 1) with inner radius 0 (the innermost loop a fan).
struct Gl_Mesh {
    std::vector<Gl_Point> corners, normals;
};
Gl_Mesh Gl_Sphere_Mesh(double radius, int slices, int stacks);
Gl_Mesh Gl_Cylinder_Mesh(double base, double top, double height, int slices, int stacks, Gl_Orientation orientation);
Gl_Mesh Gl_Disk_Mesh(double inner, double outer, int slices, int loops, Gl_Orientation orientation);

// A frame flattened: every call expanded and every shape placed by the
// matrix in force, as the backend draws it (for tests and pixel oracles):
// spheres, cylinders and disks by their placement, lines by their ends.
struct Gl_Placed_Shape {
    enum class Kind { Sphere, Cylinder, Disk, Lines, Triangles, Text } kind = Kind::Sphere;
    Gl_Matrix model_view{};     // the matrix in force when drawn
    Gl_Rgba front_diffuse{};    // the front faces' diffuse colour in force
    Gl_Rgba front_ambient{};
    Gl_Rgba colour{};           // the current colour (unlit drawing)
    bool lit = true;
    double line_width = 1;
    std::size_t index = 0;      // the command within its list or frame
    int list = 0;               // the list it was compiled in (0: the frame)
};
std::vector<Gl_Placed_Shape> Gl_Flatten(const Gl_Frame& frame);
// The projection of a frame: glOrtho's matrix; all zero for a volume
// without extent (left = right, bottom = top or near = far, as a scene of
// size 0 gives), which draws nothing.
Gl_Matrix Gl_Projection(const Gl_Frame& frame);

// ---- Drawing areas of dialogs ---------------------------------------------
// Makes field `field` (of kind Field_Kind::Gl_Area) of loaded dialog
// `dialog` a 3-D view, selects it and returns its id (from 1); 0 with
// Gl_Error set when the dialog is not loaded or the field is no Gl_Area. A
// second call on the same field returns the view it has. Its pointer
// messages carry the dialog as window, the field in Message::field and the
// pointer in the area's pixels (Message::pixel_x, pixel_y; y downwards);
// a change of its size queues a Resize message (window the dialog, field
// the area, value1 and value2 the new width and height in logical pixels).
int Gl_Open_Field(int dialog, int field);
// The dialog and field of a view opened on a drawing area (0 for a view of
// a window or one not open).
int Gl_Dialog(int gl);
int Gl_Field(int gl);
// A view's size in logical pixels (0 when not open). The backend's device
// pixels are these times the screen's device pixel ratio.
int Gl_Width(int gl);
int Gl_Height(int gl);

// The stroke font of Gl_Text: the line segments (ends in pairs, z = 0) of
// a text written from the origin along +x with capitals of height size.
// Letters (either case: drawn as capitals), digits, blank and the signs
// + - . , ( ) / = * : ' _ have strokes; other characters advance blank.
std::vector<Gl_Point> Gl_Text_Lines(std::string_view text, double size);

// Sets the surface format the views use (an OpenGL 2.1 compatibility
// context, double buffered, depth 24); called before the toolkit starts
// (Gui_Start calls it; a program may call it earlier).
void Gl_Prepare_Surface();

// Saves the selected area's last frame as an image (the format from the
// extension: .png, .bmp); false with Gl_Error set when the backend has no
// pixels (headless) or the file cannot be written. The Qt backend grabs
// the framebuffer.
bool Gl_Save_Frame(int gl, std::string_view path);

// Forgets every list (Gui_End).
void Gl_Reset_Lists();

}  // namespace kestrel::gui
