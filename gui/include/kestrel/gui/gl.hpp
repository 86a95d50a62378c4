// SPDX-License-Identifier: GPL-3.0-or-later
// The 3-D model slice of the GUI layer: an OpenGL view filling a window's
// client area and the scene it shows. Model first: the layer holds the
// scene (vertices, facets with materials, solids of revolution, texts, one
// light, the observer and the view's transformations) in model units; a
// draw hands it to the backend, which renders it (the Qt one with a
// QOpenGLWidget, vertex buffers and Qt's matrices) or records it (the
// headless one: the scene's counts and the view's parameters, never each
// vertex). Geometry is added through a model transformation (rotations,
// moves) that is baked into the coordinates as they are added. Depends on
// gui core.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::gui {

struct Gl_Point {
    double x = 0, y = 0, z = 0;
};

// A material: its ambient, diffuse and specular colours and the specular
// exponent (0 .. 128).
struct Gl_Material {
    Colour ambient{};
    Colour diffuse{};
    Colour specular{};
    double shininess = 0;
};

// A facet: three or four vertex numbers (1-based, in the order given) and
// its material's number.
struct Gl_Facet {
    std::vector<int> vertices;
    int material = 1;
};

// A text placed at the origin of the model transformation in force when it
// was added (its position, in model units), with its character size (width,
// height, depth) and material.
struct Gl_Text {
    std::string text;
    Gl_Point at;
    Gl_Point size;
    int material = 1;
};

// The one light: a white (or coloured) point light.
struct Gl_Light {
    Gl_Point position{0, 10, 10};
    Colour colour{255, 255, 255};
};

// The observer: the eye's position, the point it looks at, the up direction
// and the vertical field of view in degrees.
struct Gl_Observer {
    Gl_Point position{0, 0, 10};
    Gl_Point look_at{};
    Gl_Point up{0, 1, 0};
    double field_of_view = 45;
};

// The render methods (the order of a 3-D model's "Render Method" menu).
enum class Gl_Render { Wireframe = 0, Hidden_Lines = 1, Unlit = 2, Flat = 3, Gouraud = 4, Phong = 5 };

// A scene as the layer holds it (backends and tests read it).
struct Gl_Scene {
    std::vector<Gl_Point> vertices;
    std::vector<Gl_Facet> facets;
    std::vector<Gl_Text> texts;
    std::vector<std::pair<int, Gl_Material>> materials;  // by number, in the order defined
    int solids = 0;                                      // solids of revolution added
    int max_vertices = 0, max_facets = 0;                // the capacities of Gl_New_Scene
    Gl_Light light;
    Gl_Observer observer;
    // The view's transformations, applied about the origin when drawn:
    // rotations in degrees about x, then y, then z, and a scale per axis.
    Gl_Point rotation{};
    Gl_Point scale{1, 1, 1};
    Colour background{192, 192, 192};
    Colour edges{0, 0, 0};
    Gl_Render render = Gl_Render::Gouraud;
};

// The kit's default capacities of a new scene.
inline constexpr int Gl_Default_Vertices = 100000, Gl_Default_Facets = 100000;

// Makes the whole client area of an open window an OpenGL view (in place of
// an editor or a canvas), selects it and returns its id (from 1); 0 (and
// Gl_Error set) when the window is not open. A second call on the same
// window returns the view it has. Pointer messages of the view carry the
// window's id.
int Gl_Open(int window);
// Releases a view (its scene is forgotten); an id not open is ignored.
void Gl_Close(int gl);
// Makes a view the target of the calls below; an id not open is ignored.
void Gl_Select(int gl);
// The selected view (0: none) and a view's window (0 when not open).
int Gl_Current();
int Gl_Window(int gl);

// Starts a new, empty scene in the selected view with room for max_vertices
// vertices and max_facets facets (0 or less: the defaults); materials,
// light, observer, view transformations and colours are kept, the model
// transformation is reset.
void Gl_New_Scene(int max_vertices = 0, int max_facets = 0);

// The model transformation applied to what is added next: reset to the
// identity, then rotations (degrees, counter-clockwise looking down the
// axis towards the origin) and moves compose, each applied after those
// before it (the last call acts first on the coordinates, as OpenGL's
// matrix calls do).
void Gl_Reset_Transform();
void Gl_Rotate(double degrees, char axis);  // axis 'X', 'Y' or 'Z' (either case)
void Gl_Move(double dx, double dy, double dz);

// Adds vertices (transformed) and returns the number of the first (1-based);
// 0 when the capacity would be exceeded (nothing added, Gl_Error set).
int Gl_Add_Vertices(const std::vector<Gl_Point>& points);
// Defines material number (1 up) and sets the material of what is added next.
void Gl_Define_Material(int number, const Gl_Material& material);
void Gl_Use_Material(int number);
// Adds a facet of three or four vertex numbers of the scene; a list closed
// by repeating its first number has that repeat dropped. False (nothing
// added, Gl_Error set) for another count, a number outside the vertices or
// a full scene.
bool Gl_Add_Facet(const std::vector<int>& vertices);
// Adds a solid of revolution: the profile's points (radius, position along
// the axis) turned about the model's y axis in segments steps (at least 3),
// giving segments vertices per profile point and one four-sided facet per
// segment between neighbouring profile points (a point of radius 0 on the
// axis closes the end). False, with nothing added, for fewer than two
// profile points or a scene too small.
bool Gl_Add_Solid_Of_Revolution(const std::vector<std::pair<double, double>>& profile, int segments = 8);
// Adds a text at the model transformation's origin, of character size
// width x height x depth model units.
void Gl_Add_Text(std::string_view text, double width, double height, double depth);

// The light, the observer, the view's transformations, the colours and the
// render method of the selected view.
void Gl_Set_Light(const Gl_Point& position, Colour colour = {255, 255, 255});
void Gl_Set_Observer(const Gl_Point& position, const Gl_Point& look_at, double field_of_view = 45,
                     const Gl_Point& up = {0, 1, 0});
void Gl_Set_Rotation(double x_degrees, double y_degrees, double z_degrees);
void Gl_Set_Scale(double sx, double sy, double sz);
void Gl_Set_Background(Colour colour);
void Gl_Set_Edge_Colour(Colour colour);
void Gl_Set_Render(Gl_Render method);

// Renders the selected view's scene and shows it (the buffer swap).
void Gl_Draw();
// Saves the view's last rendering (its framebuffer) as an image file (the
// format from the extension, PNG by default). False with Gl_Error set when
// the backend draws no pixels (the headless one), has no OpenGL context,
// or the file cannot be written.
bool Gl_Save(int gl, std::string_view path);

// The scene of a view (an empty one when not open).
const Gl_Scene& Gl_Scene_Of(int gl);
// The last failure of the slice (empty after a call that succeeded).
std::string Gl_Error();

// A point of the given elevation and rotation (degrees) at distance d from
// the origin, y up: (d cos E sin R, d sin E, d cos E cos R) — how an
// observer or a light is placed about a model.
Gl_Point Gl_Orbit_Point(double elevation, double rotation, double distance);

// Forgets every view (Gui_End).
void Gl_Reset();

}  // namespace kestrel::gui
