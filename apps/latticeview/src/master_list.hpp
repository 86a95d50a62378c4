// SPDX-License-Identifier: GPL-3.0-or-later
// The master list of a kind of scene object (atoms, bonds, polyhedra): one
// display list that calls the lists of the objects not hidden, in their
// order. Depends on the GUI layer's display lists only.
#pragma once

#include "kestrel/gui/gl_lists.hpp"

namespace kestrel::latticeview {

// Compiles list (named on first use) from the objects' display_list and
// hidden fields.
template <class Objects>
void Compile_Master_List(int& list, const Objects& objects) {
    if (list == 0) list = gui::Gl_Gen_List();
    gui::Gl_New_List(list);
    for (const auto& o : objects)
        if (!o.hidden) gui::Gl_Call_List(o.display_list);
    gui::Gl_End_List();
}

}  // namespace kestrel::latticeview
