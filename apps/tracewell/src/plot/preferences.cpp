// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

// Created at the first call with the initialisers of the struct, where most drawing fields are
// zero or empty, so Set_Default_Preferences has to run before those fields are useful for drawing.
Plotter_Preferences& Preferences() {
    static Plotter_Preferences preferences;
    return preferences;
}

// Assigns field by field instead of replacing the whole struct, because the main window size, the
// title-screen colours and Main_Flag must keep their present values. A new drawing field has to be
// added here as well, or a reset will not touch it.
void Set_Default_Preferences() {
    Plotter_Preferences& p = Preferences();
    p.Always_Save_Context = false;
    p.Use_Internal_Editor = true;

    // Profile k is drawn with style ((k - 1) mod 12) + 1: six colours, twice.
    constexpr std::array<std::int32_t, 6> colours = {Rgb(255, 0, 0),   Rgb(0, 0, 255),
                                                     Rgb(255, 255, 0), Rgb(0, 255, 0),
                                                     Rgb(255, 0, 255), Rgb(0, 255, 255)};
    // The remainder repeats the six colours: entries 0 and 6 are red, 5 and 11 are cyan, so
    // profiles 1 and 7 look alike.
    for (std::size_t i = 0; i < p.Multi_Line_Styles.size(); ++i) {
        Line_Style& s = p.Multi_Line_Styles[i];
        s.Line_Colour = colours[i % colours.size()];
        s.Line_Type = 0;
        s.Line_Pitch = 1;
        // Copied from the line colour just set, so this must come after it; it agrees with
        // Match_Colour being on.
        s.Marker_Colour = s.Line_Colour;
        s.Marker_Type = 2;
        s.Marker_Size = 5;
        s.Match_Colour = 1;
    }

    // Graph 2D.
    p.Graph2D_Title_Single.clear();  // blank: the graph takes the profile's own title
    p.Graph2D_Title_Multi = "Plot multi file";
    // Packed as 150 + 256 * 200 + 65536 * 150 = 9881750.
    p.Graph2D_Background = Rgb(150, 200, 150);
    p.Graph2D_Foreground = Rgb(235, 235, 235);
    p.Title_Position = 3;
    p.XLegend_Position = 3;
    p.YLegend_Position = 7;
    p.Title_Colour = Rgb(128, 0, 64);
    p.XLegend_Colour = Rgb(0, 64, 128);
    p.YLegend_Colour = Rgb(0, 64, 128);
    p.Title_Font = p.XLegend_Font = p.YLegend_Font = 1;
    p.Title_Style = p.XLegend_Style = p.YLegend_Style = 1;
    p.Title_Size = 20;
    p.XLegend_Size = 15;
    p.YLegend_Size = 15;
    p.XScale_Format = p.YScale_Format = 0;
    p.XScale_Colour = p.YScale_Colour = Rgb(0, 0, 0);
    p.XScale_Font = p.YScale_Font = 1;
    p.XScale_Style = p.YScale_Style = 1;
    p.XScale_Size = p.YScale_Size = 12;
    p.Legend_Position = 3;
    p.Legend_Font = 1;
    p.Legend_Style = 1;
    p.Legend_Size = 10;

    // Profile-file display.
    p.Ycalc_Colour = Rgb(0, 0, 0);
    p.Ydif_Colour = Rgb(0, 0, 255);
    p.Refl_Colour = Rgb(0, 128, 0);
    p.Ycalc_Line_Type = p.Ydif_Line_Type = 0;
    p.Ycalc_Pitch = p.Ydif_Pitch = p.Refl_Pitch = 1;
    p.Ycalc_Marker = p.Ydif_Marker = 2;
    p.Ycalc_Marker_Size = p.Ydif_Marker_Size = 5;
    p.Refl_Live = false;
    p.Show_Excluded = true;
    p.Excluded_Colour = Rgb(192, 192, 192);
    p.Excluded_Match = true;
    // While this is off, the X limits run over the whole profiles, excluded regions at their ends
    // included.
    p.Excluded_Out_Of_Limits = false;
    p.Hide_Negative = true;

    // Contour: twenty level colours from dark blue through cyans, greens and
    // yellows to dark red.
    p.Contour_Title = "Plot 2D contour multi file";
    p.Contour_Background = Rgb(214, 214, 214);
    p.Contour_Foreground = Rgb(255, 255, 202);
    // The two end colours are fields of their own; changing the palette below does not alter them.
    p.Contour_Zmin_Colour = Rgb(50, 50, 235);
    p.Contour_Zmax_Colour = Rgb(235, 50, 50);
    p.Contour_Type = 1;
    // Equal to the number of palette entries, one colour per level; keep the two together.
    p.Contour_Levels = 20;
    p.Contour_Granularity = 30;
    // The array has room for exactly twenty colours. A shorter list would still compile and fill
    // the rest with 0, which is black.
    p.Contour_Palette = {
        Rgb(0, 0, 191),     Rgb(0, 0, 251),    Rgb(23, 23, 255),   Rgb(62, 62, 255),
        Rgb(31, 131, 184),  Rgb(78, 176, 214), Rgb(128, 128, 255), Rgb(3, 222, 222),
        Rgb(103, 254, 213), Rgb(10, 245, 169), Rgb(10, 245, 128),  Rgb(16, 248, 33),
        Rgb(135, 222, 18),  Rgb(199, 247, 53), Rgb(234, 234, 0),   Rgb(255, 255, 0),
        Rgb(255, 62, 62),   Rgb(255, 60, 60),  Rgb(255, 0, 0),     Rgb(223, 0, 0)};

    // 3-D, surface and quick view.
    p.Graph3D_Title = "Plot 3D multi file";
    p.Graph3D_Background = Rgb(220, 200, 253);
    p.Surface3D_Title = "Plot 3D surface multi file";
    p.Surface3D_Background = Rgb(193, 193, 132);
    p.Surface3D_Lattice = Rgb(198, 255, 198);
    p.Surface3D_Zmin_Colour = Rgb(128, 0, 0);
    p.Surface3D_Zmax_Colour = Rgb(255, 255, 0);
    p.Surface3D_Type = 1;
    p.QuickView_Background = Rgb(164, 202, 246);
    p.QuickView_Foreground = Rgb(255, 255, 255);
    // Set again here even though the struct starts with true, so that a reset also undoes a later
    // change.
    p.QuickView_Show_Excluded = true;
    // The same grey as Excluded_Colour, but stored separately, so the main plot and the quick view
    // can differ.
    p.QuickView_Excluded_Colour = Rgb(192, 192, 192);
}

}  // namespace kestrel::tracewell
