// SPDX-License-Identifier: GPL-3.0-or-later
// The one scene of the viewer, held as module state, and its reset to the
// state of a program just started.
#include "scene.hpp"
#include "drawing_limits.hpp"
#include "magnetic.hpp"
#include "polyhedra.hpp"
#include "kestrel/gui/gl_lists.hpp"

#include <algorithm>
#include <vector>

namespace kestrel::latticeview {

namespace {

std::vector<std::string>& waiting_messages() {
    static std::vector<std::string> messages;
    return messages;
}

}  // namespace

Drawn_Count& Drawn_Spheres() {
    static Drawn_Count count;
    return count;
}

Drawn_Count& Drawn_Half_Cylinders() {
    static Drawn_Count count;
    return count;
}

void Forget_Drawn_Counts() {
    Drawn_Spheres().clear();
    Drawn_Half_Cylinders().clear();
}

void Add_Drawing_Message(const std::string& message) {
    auto& m = waiting_messages();
    if (std::find(m.begin(), m.end(), message) == m.end()) m.push_back(message);
}

std::string Take_Drawing_Messages() {
    std::string text;
    for (const std::string& m : waiting_messages()) {
        if (!text.empty()) text += '\n';
        text += m;
    }
    waiting_messages().clear();
    return text;
}

Scene& The_Scene() {
    static Scene scene;
    return scene;
}

// The object lists the scene owns are released with it, so that a reset
// leaves no list behind in the GUI layer.
void Reset_Scene() {
    Delete_All_Polyhedra();
    Scene& scene = The_Scene();
    Delete_All_Magnetic_Atoms();
    Free_Magnetic_Description();
    Begin_Magnetic_Read();
    const auto drop = [](int name) {
        if (name != 0) gui::Gl_Delete_List(name);
    };
    for (const Atom_Object& atom : scene.atoms) drop(atom.display_list);
    for (const Bond_Object& bond : scene.bonds) drop(bond.display_list);
    drop(scene.atom_master_list);
    drop(scene.bond_master_list);
    if (scene.view_cell) drop(scene.view_cell->edges_list);
    if (scene.view_axes) drop(scene.view_axes->axes_list);
    const Primitive_Settings& p = scene.primitives;
    for (int name : {p.axis_arrow_list, p.cylinder_list, p.moment_arrow_list, p.sphere_list})
        drop(name);
    scene = Scene{};
    Forget_Drawn_Counts();
    waiting_messages().clear();
}

}  // namespace kestrel::latticeview
