// SPDX-License-Identifier: GPL-3.0-or-later
// The plot state record and its start values.
#include "section_view.hpp"

#include "kestrel/gui/gr.hpp"
#include "shell.hpp"

namespace kestrel::mapforge {

Section_View& The_Section_View() {
    static Section_View view;
    return view;
}

void Reset_Section_View() {
    Section_View& v = The_Section_View();
    // The record's own start values are those of a fresh plot state: kind 1,
    // twenty levels as density values, iso level 1.5 sigma, the 3-D view at
    // azimuth -90 and elevation 22.5, the plane points blank, the layer sum
    // taking all values. The off-screen picture is the plot window's
    // resource: its handle is kept so that the plot can still release it.
    const int bitmap = v.Picture_Bitmap;
    v = Section_View{};
    v.Picture_Bitmap = bitmap;
    Set_Map_Viewport();
}

}  // namespace kestrel::mapforge
