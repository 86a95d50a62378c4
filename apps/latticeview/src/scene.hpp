// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's scene: the one structure the viewer shows, held as
// module-level state (the cell as displayed and as the library's record, the
// display box, the space group, the view, the colours and flags, and the
// lists of atom and bond objects), with the operations every part of the
// viewer calls. The drawing goes through the GUI layer's object lists
// (gl_lists.hpp): each object compiles its own list, a master list per kind
// calls the visible ones, and a frame only calls lists.
//
// Conventions: labels are kept without trailing blanks and cut to 10
// characters; chemical symbols are exactly 2 characters, a one-letter
// symbol with a trailing blank ("H ", "C "); texts compare as blank-padded
// fixed-length texts do (so trailing blanks never count), case-sensitive.
// Object numbers are 1-based at the interface, as the dialogs pass them.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::latticeview {

using Vec3 = std::array<double, 3>;
using Rgba = std::array<double, 4>;
// A quaternion (w, x, y, z), w the scalar part.
using Quaternion = std::array<double, 4>;
// A 4 x 4 matrix stored column by column (row i, column j at 4j + i).
using Matrix4 = std::array<double, 16>;

// ---------------------------------------------------------------- vectors,
// element table (elements.cpp)
double Vector_Length(const Vec3& v);
Vec3 Unit_Vector(const Vec3& v);  // the zero vector gives the zero vector
double Dot_Product3(const Vec3& u, const Vec3& v);
// (r, azimuth phi, elevation theta) in degrees; see elements.cpp.
Vec3 Direction_Angles(const Vec3& v);
Rgba Element_Default_Colour(std::string_view symbol);
double Element_Default_Radius(std::string_view symbol);
// The 86 rows (H .. Rn): symbol "Fe" form, r, g, b, radius.
struct Element_Row {
    const char* symbol;
    double red, green, blue, radius;
};
const std::array<Element_Row, 86>& Element_Table();
// A copy of text with every (...) group blanked, as the reader uses it on
// values followed by standard deviations.
std::string Blank_Parenthesised(std::string_view text);

// ---------------------------------------------------------------- quaternions
// and unit primitives (quaternion.cpp, primitives.cpp)
Quaternion Quaternion_Product(const Quaternion& p, const Quaternion& r);
Quaternion Quaternion_From_Axis_Angle(double degrees, const Vec3& axis);
void Quaternion_To_Axis_Angle(const Quaternion& q, double& degrees, Vec3& axis);
Vec3 Quaternion_Rotate_Vector(const Quaternion& q, const Vec3& v);
Matrix4 Quaternion_To_Matrix(const Quaternion& q);
// Scales q to unit length (the identity for a zero or non-finite q); every
// composition of the view goes through it.
Quaternion Quaternion_Normalised(const Quaternion& q);

struct Primitive_Settings {
    double arrow_displacement = -0.5;
    double shaft_length = 0.7, sphere_radius = 0.3, cylinder_radius = 0.05;
    double head_radius = 0.27, shaft_radius = 0.07;
    int sphere_slices = 20, cylinder_slices = 20, cylinder_stacks = 1, arrow_slices = 20, arrow_stacks = 1;
    int saved_sphere_slices = 20, saved_cylinder_slices = 20, saved_cylinder_stacks = 1;
    int saved_arrow_slices = 20, saved_arrow_stacks = 1;
    // List names (0: not built yet).
    int axis_arrow_list = 0, cylinder_list = 0, moment_arrow_list = 0, sphere_list = 0;
};
void Build_Axis_Arrow_List();
void Build_Cylinder_List();
void Build_Moment_Arrow_List();
void Build_Sphere_List();
void Set_Fine_Primitives();
void Set_Coarse_Primitives();
void Set_Primitive_Slices(int n);
void Set_Arrow_Shaft_Radius(int n);
void Set_Arrow_Head_Radius(int n);
void Set_Arrow_Head_Length(int n);

// ---------------------------------------------------------------- cell, axes,
// display box, space group (view_cell.cpp)
struct View_Cell {
    double a = 0, b = 0, c = 0, alpha = 0, beta = 0, gamma = 0, volume = 0;
    std::array<double, 9> m{};         // crystal-to-Cartesian, by columns
    std::array<double, 9> n{};         // unit directions along a, b, c, by columns
    Rgba colour{0.5, 0.5, 0.5, 1.0};
    double line_width = 1.45;
    bool hidden = false, multiple = false;
    int edges_list = 0;
};
struct View_Axes {
    Vec3 position{-0.3, -0.3, -0.3};
    double length = 2.0;
    bool hidden = false;
    int axes_list = 0;
};
struct Display_Limits {
    double xmin = -0.15, xmax = 1.15, ymin = -0.15, ymax = 1.15, zmin = -0.15, zmax = 1.15;
};
// False, with nothing changed, for a length or angle not positive, an angle
// of 180 degrees or more, angles that give no real cell (a volume radicand
// not positive, to rounding) or any value not finite.
bool Set_View_Cell(const Vec3& lengths, const Vec3& angles);
// Whether Set_View_Cell takes these values (changes nothing).
bool Valid_View_Cell(const Vec3& lengths, const Vec3& angles);
double Init_Display_Limits();
// The largest box bound and box width, in cells, that a box may have.
inline constexpr double Max_Box_Bound = 1000.0;
inline constexpr double Max_Box_Cells = 100.0;
// False, with nothing changed, when a lower bound lies above its upper bound,
// a value is not finite, a bound lies beyond +-1000 or the box is wider than
// 100 cells along an axis.
bool Set_Display_Limits(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax);
bool Inside_Display_Limits(const Vec3& point);
Vec3 Frac_To_Cart_View(const Vec3& point);
std::vector<Vec3> Frac_To_Cart_List(const std::vector<Vec3>& points);
Vec3 Lattice_Point_To_Cart(int i, int j, int k);
std::array<Vec3, 6> Box_Lines_Through_Point(const Vec3& point, const Vec3& direction);
void Draw_Cell();
void Draw_Axes();
// No cell and no axes any more (their lists released): nothing of them is
// drawn until the next cell is set.
void Remove_View_Cell();
// Rebuilds the axes' list from their length (nothing without a cell).
void Rebuild_Axes_List();
// False when the symbol or the generators give no group: the group is
// then P 1.
bool Set_Scene_Space_Group(std::string_view symbol, const std::vector<std::string>& generators = {},
                           bool fix = false);
void Reset_Space_Group_P1();

// ---------------------------------------------------------------- atom objects
// and their positions (atoms.cpp, positions.cpp)
struct Atom_Object {
    std::string label;         // at most 10 characters, no trailing blanks
    std::string symbol = "  "; // exactly 2 characters
    double radius = 1.0;
    double reserved = 0.5;
    Rgba colour{0.5, 0.5, 0.5, 1.0};
    Vec3 xyz{};
    int multiplicity = 0;
    bool table_colour = true;
    std::vector<Vec3> positions;
    bool hidden = false;
    int display_list = 0;
};
// Fills the object and generates its positions with the group (Molecule_Mode
// from the scene): reduced into [0, 1), expanded by the operators,
// duplicates removed modulo 1, then components below 1e-4 raised to 1e-4.
void Fill_Atom_Object(std::string_view label, std::string_view symbol, const Vec3& xyz, double reserved,
                      double radius, const Rgba& colour, const kestrel::symmetry::Space_Group_Data& group,
                      Atom_Object& atom);
void Regenerate_Atom_Positions(Atom_Object& atom, const kestrel::symmetry::Space_Group_Data& group);

void Draw_Atoms();
// list_now false leaves the master list to the caller (a reader adding
// thousands of atoms builds it once, after the last).
void Add_Atom_Object(std::string_view label, std::string_view symbol, const Vec3& xyz, double reserved,
                     double radius, bool hidden, std::optional<Rgba> colour = std::nullopt, bool list_now = true);
void Delete_Atom_Object(int n);
void Build_Atom_Master_List();
void Rebuild_All_Atom_Objects();
void Draw_Atom_Object(Atom_Object& atom);
// Copies of the matching atoms (positions included), in list order.
std::vector<Atom_Object> Find_Atoms_By_Label(std::string_view label);
std::vector<Atom_Object> Find_Atoms_By_Symbol(std::string_view symbol);
void Set_All_Atoms_Hidden(bool flag);
void Set_Hydrogens_Hidden(bool flag);
void Delete_All_Atoms();
void Write_Atom_Lines(std::ostream& out);
std::vector<std::string> Atom_Name_List();
// The n-th atom, or the placeholder of a number that does not exist.
Atom_Object Get_Atom_Object(int n);
struct Atom_Change {
    std::optional<std::string> label, symbol;
    std::optional<Vec3> xyz;
    std::optional<double> reserved, radius;
    std::optional<bool> hidden;
    std::optional<Rgba> colour;
    bool use_table_colour = false;
};
void Change_Atom_Object(int n, const Atom_Change& change);

// ---------------------------------------------------------------- bond pair
// search and bond objects (pair_search.cpp, bonds.cpp)
struct Bond_Pair_Set {
    Rgba first_colour{}, second_colour{};
    // Per bond x1 y1 z1 (first atom, in the cell) and x2 y2 z2 (second atom
    // plus a lattice translation), fractional; one zero bond when none.
    std::vector<std::array<double, 6>> bonds;
};
std::vector<Bond_Pair_Set> Find_Bond_Pairs(const std::vector<Atom_Object>& first,
                                           const std::vector<Atom_Object>& second, double dmin, double dmax,
                                           bool by_symbol, std::optional<Rgba> colour = std::nullopt);
struct Bond_Object {
    std::string name1, name2;  // labels (at most 10) or symbols (2)
    double dmin = 0, dmax = 0;
    bool by_symbol = false, colour_given = false;
    double radius = 1.0;
    std::vector<Bond_Pair_Set> pair_sets;
    bool hidden = false;
    int display_list = 0;
};
void Draw_Bonds();
void Add_Bond_By_Labels(std::string_view label1, std::string_view label2, double dmin, double dmax, double radius,
                        bool hidden, std::optional<Rgba> colour = std::nullopt);
void Add_Bond_By_Symbols(std::string_view symbol1, std::string_view symbol2, double dmin, double dmax,
                         double radius, bool hidden, std::optional<Rgba> colour = std::nullopt);
void Delete_Bond_Object(int n);
void Build_Bond_Master_List();
void Rebuild_All_Bond_Objects();
void Draw_Bond_Object(Bond_Object& bond);
void Set_All_Bonds_Hidden(bool flag);
void Delete_All_Bonds();
void Write_Bond_Lines(std::ostream& out);
std::vector<std::string> Bond_Name_List();
Bond_Object Get_Bond_Object(int n);

// ---------------------------------------------------------------- the scene
// (scene.cpp)
struct Scene {
    std::string file_name;
    std::optional<View_Cell> view_cell;
    std::optional<View_Axes> view_axes;
    kestrel::crystal::Crystal_Cell crystal_cell{};  // the library's copy of the CELL line
    std::optional<kestrel::symmetry::Space_Group_Data> group;
    std::optional<Display_Limits> limits;
    Quaternion view_quaternion{1, 0, 0, 0};
    Matrix4 view_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Rgba background{0.9, 0.9, 0.9, 1.0};
    bool molecule_mode = false;
    double polyhedron_distance_limit = 1.9;
    std::array<double, 6> atom_extent{2, 2, 2, -2, -2, -2};  // smallest x y z, largest x y z
    std::list<Atom_Object> atoms;
    std::list<Bond_Object> bonds;
    int atom_master_list = 0, bond_master_list = 0;
    bool symmetry_changed = false, box_changed = false, cell_changed = false;
    bool continuous_read = false;
    bool file_being_edited = false;
    // The lines of the last file read that begin with no keyword of its
    // kind ("line 4: CELX 5 5 5 90 90 90"): what they held is not in the
    // scene, so a Save of it says it leaves them out.
    std::string unread_file;
    std::vector<std::string> unread_lines;
    // The view state (Draw_Scene).
    std::array<int, 2> pan_offset{0, 0};
    double zoom_factor = 1.0;
    int area_width = 0, area_height = 0;
    double scene_size = 0.0;
    Vec3 view_centre{0, 0, 0};
    Rgba ambient_light{0.05, 0.05, 0.05, 1.0};
    Rgba lamp_colour{0.9, 0.9, 0.9, 1.0};
    std::array<double, 4> lamp_position{0, 0, 50, 0};
    Rgba specular_colour{1, 1, 1, 1};
    int shininess = 80;
    Primitive_Settings primitives;
};
Scene& The_Scene();
// Back to the state of a program just started (tests).
void Reset_Scene();

// Bounds that keep a short scene file from filling the memory: the spheres
// all atom objects draw together, the half cylinders all bond rules draw
// together (a recorded command costs some 140 bytes, a sphere five of them
// and a half cylinder eight, so each bound keeps its lists within some
// 700 MB), and the bonds one rule may hold (48 bytes each).
inline constexpr std::size_t Max_Drawn_Spheres = 1000000;
inline constexpr std::size_t Max_Drawn_Half_Cylinders = 600000;
inline constexpr std::size_t Max_Rule_Bonds = 2000000;
// Messages of the drawing and of the bond rules (a bound met, a rule not
// added) for the window's status line. Add_Drawing_Message keeps a message
// once while it waits; Take_Drawing_Messages returns the waiting messages,
// one per line, and clears them.
void Add_Drawing_Message(const std::string& message);
std::string Take_Drawing_Messages();

// ---------------------------------------------------------------- reader
// (scene_reader.cpp)
// Reads a qsc or gni scene file into the scene. view: reset and set from
// VIEW, ROTXYZ, ROTAX, SPHER when passed; continuous: retries the open (ten
// times at once; the caller paces the re-reads). False, with the scene and
// the view unchanged, when the file does not open, holds no scene or has a
// CELL line that gives no cell; why then names the file and the cause. True
// otherwise, with why naming what was left out (ATOM lines whose coordinates
// do not read), empty when nothing was.
bool Read_Scene_File(const std::string& file_name, Quaternion* view = nullptr, bool continuous = false,
                     std::string* why = nullptr);

// Whether a line of a scene file (qsc) or, with gni, of a structure file
// begins with a keyword of that kind of file: a blank line, a comment, a
// brace of a magnetic block or one of the keywords the reader looks for (in
// a gni file also the keywords of the suite's other gni readers). Inside a
// magnetic block the operator list's lines (a number or an operator text
// first) begin with none and are scene lines too. A line that begins with
// another word is named by the reader: a mistyped keyword is lost.
bool Begins_With_Scene_Keyword(std::string_view line, bool gni, bool in_magnetic_block = false);

// The re-read of continuous reading: the file read again as Read_Scene_File
// does (view kept, the open retried), the box the scene showed before (the
// user's box of the box dialog, or that of the earlier read) kept over the
// file's BOX, so that another program rewriting the file does not undo it.
bool Reread_Scene_File(const std::string& file_name, std::string* why = nullptr);

// ---------------------------------------------------------------- drawing and
// view control (draw.cpp)
void Init_GL_State();
void Reset_View_Matrices();
void Draw_Scene();
void Pan_View(int x_old, int y_old, int x_new, int y_new);
Vec3 Trackball_Point(int x, int y, int width, int height);
Quaternion Trackball_Rotation(const Vec3& a, const Vec3& b);

}  // namespace kestrel::latticeview
