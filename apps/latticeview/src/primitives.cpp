// SPDX-License-Identifier: GPL-3.0-or-later
// The unit primitives every object list calls (axis arrow, bond cylinder,
// moment arrow, atom sphere), each one object list of unit size along +x at
// the origin, and the settings that change their tessellation and the
// moment arrow's proportions. A rebuild replaces a list's content under the
// same name, so every object list that calls it shows the new shape at once.
#include "kestrel/gui/gl_lists.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

using gui::Gl_Orientation;

Primitive_Settings& settings() {
    return The_Scene().primitives;
}

void begin_list(int& name) {
    if (name == 0) name = gui::Gl_Gen_List();
    gui::Gl_New_List(name);
}

// A shaft of radius shaft and length shaft_length closed by a disk of radius
// cap at its foot, then a cone of base head up to the length 1 along the
// quadrics' z axis (turned onto +x).
void arrow_body(double cap, double shaft, double shaft_length, double head, int slices,
                int stacks) {
    gui::Gl_Push_Matrix();
    gui::Gl_Rotate_About(90.0, 0.0, 1.0, 0.0);
    gui::Gl_Disk(0.0, cap, slices, stacks, Gl_Orientation::Inside);
    gui::Gl_Cylinder(shaft, shaft, shaft_length, slices, stacks, Gl_Orientation::Outside);
    gui::Gl_Translate(0.0, 0.0, shaft_length);
    gui::Gl_Disk(0.0, head, slices, stacks, Gl_Orientation::Inside);
    gui::Gl_Cylinder(head, 0.005, 1.0 - shaft_length, slices, stacks, Gl_Orientation::Outside);
    gui::Gl_Pop_Matrix();
}

void rebuild_shapes() {
    Build_Sphere_List();
    Build_Moment_Arrow_List();
    Build_Cylinder_List();
}

}  // namespace

// Fixed sizes: from x = -0.5 to 0.5, the foot disk 0.05 (narrower than the
// 0.07 shaft), the head 0.3 long.
void Build_Axis_Arrow_List() {
    begin_list(settings().axis_arrow_list);
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(-0.5, 0.0, 0.0);
    arrow_body(0.05, 0.07, 0.7, 0.27, 15, 1);
    gui::Gl_Pop_Matrix();
    gui::Gl_End_List();
}

// From x = 0 to 1, both caps facing inwards.
void Build_Cylinder_List() {
    Primitive_Settings& s = settings();
    begin_list(s.cylinder_list);
    gui::Gl_Push_Matrix();
    gui::Gl_Rotate_About(90.0, 0.0, 1.0, 0.0);
    gui::Gl_Disk(0.0, s.cylinder_radius, s.cylinder_slices, s.cylinder_stacks,
                 Gl_Orientation::Inside);
    gui::Gl_Cylinder(s.cylinder_radius, s.cylinder_radius, 1.0, s.cylinder_slices,
                     s.cylinder_stacks, Gl_Orientation::Outside);
    gui::Gl_Translate(0.0, 0.0, 1.0);
    gui::Gl_Disk(0.0, s.cylinder_radius, s.cylinder_slices, s.cylinder_stacks,
                 Gl_Orientation::Inside);
    gui::Gl_Pop_Matrix();
    gui::Gl_End_List();
}

// Starts at the arrow displacement (-0.5: centred on the atom; 0: from it).
void Build_Moment_Arrow_List() {
    Primitive_Settings& s = settings();
    begin_list(s.moment_arrow_list);
    gui::Gl_Push_Matrix();
    gui::Gl_Translate(s.arrow_displacement, 0.0, 0.0);
    arrow_body(s.shaft_radius, s.shaft_radius, s.shaft_length, s.head_radius, s.arrow_slices,
               s.arrow_stacks);
    gui::Gl_Pop_Matrix();
    gui::Gl_End_List();
}

void Build_Sphere_List() {
    Primitive_Settings& s = settings();
    begin_list(s.sphere_list);
    gui::Gl_Sphere(s.sphere_radius, s.sphere_slices, s.sphere_slices);
    gui::Gl_End_List();
}

void Set_Fine_Primitives() {
    Primitive_Settings& s = settings();
    s.sphere_slices = s.saved_sphere_slices;
    s.cylinder_slices = s.saved_cylinder_slices;
    s.cylinder_stacks = s.saved_cylinder_stacks;
    s.arrow_slices = s.saved_arrow_slices;
    s.arrow_stacks = s.saved_arrow_stacks;
    rebuild_shapes();
}

// The shapes drawn while the mouse drags (a two-sided cylinder is enough
// for a bond in motion).
void Set_Coarse_Primitives() {
    Primitive_Settings& s = settings();
    s.arrow_slices = 6;
    s.arrow_stacks = 1;
    s.cylinder_slices = 2;
    s.cylinder_stacks = 1;
    s.sphere_slices = 6;
    rebuild_shapes();
}

void Set_Primitive_Slices(int n) {
    if (n < 6 || n > 60) return;
    Primitive_Settings& s = settings();
    s.saved_sphere_slices = s.sphere_slices = n;
    s.saved_cylinder_slices = s.cylinder_slices = n;
    s.saved_arrow_slices = s.arrow_slices = n;
    s.cylinder_stacks = s.saved_cylinder_stacks;
    s.arrow_stacks = s.saved_arrow_stacks;
    rebuild_shapes();
}

void Set_Arrow_Shaft_Radius(int n) {
    if (n < 5) return;
    settings().shaft_radius = n / 100.0;
    Build_Moment_Arrow_List();
}

void Set_Arrow_Head_Radius(int n) {
    if (n < 5 || n / 100.0 < settings().shaft_radius) return;
    settings().head_radius = n / 100.0;
    Build_Moment_Arrow_List();
}

void Set_Arrow_Head_Length(int n) {
    if (n < 5 || n > 95) return;
    settings().shaft_length = (100 - n) / 100.0;
    Build_Moment_Arrow_List();
}

}  // namespace kestrel::latticeview
