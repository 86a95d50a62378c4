// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing preferences of the plotter: window size and title-screen
// colours, environment switches, the twelve profile line styles, and the
// colours, fonts, positions and sizes of the 2-D graph, the profile-file
// display, the contour, 3-D, surface and quick-view plots. Colours are
// red + 256 green + 65536 blue. Depends on nothing else.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kestrel::tracewell {

// A colour as the plotter stores it.
constexpr std::int32_t Rgb(int red, int green, int blue) noexcept {
    return red + 256 * green + 65536 * blue;
}

struct Line_Style {
    std::int32_t Line_Colour = 0;
    std::int32_t Line_Type = 0;   // 0 solid .. 4
    std::int32_t Line_Pitch = 1;  // line width 1..5
    std::int32_t Marker_Colour = 0;
    std::int32_t Marker_Type = 2;  // 1..8; 2 circle
    std::int32_t Marker_Size = 5;
    std::int32_t Match_Colour = 1;  // marker colour follows the line colour
};

struct Plotter_Preferences {
    // Main window and environment (start-up configuration values).
    int Main_Width = 800;
    int Main_Height = 500;
    std::int32_t Title_Back_Colour = 130 + 256 * 200 + 65536 * 130;
    std::int32_t Title_Text_Colour = 65536 * 255;
    bool Main_Flag = true;
    bool Always_Save_Context = false;
    bool Use_Internal_Editor = true;

    std::array<Line_Style, 12> Multi_Line_Styles{};

    // Graph 2D.
    std::string Graph2D_Title_Single;  // up to 50 characters
    std::string Graph2D_Title_Multi;
    std::int32_t Graph2D_Background = 0, Graph2D_Foreground = 0;
    int Title_Position = 0, XLegend_Position = 0, YLegend_Position = 0;
    std::int32_t Title_Colour = 0, XLegend_Colour = 0, YLegend_Colour = 0;
    int Title_Font = 0, XLegend_Font = 0, YLegend_Font = 0;
    int Title_Style = 0, XLegend_Style = 0, YLegend_Style = 0;
    int Title_Size = 0, XLegend_Size = 0, YLegend_Size = 0;
    int XScale_Format = 0, YScale_Format = 0;
    std::int32_t XScale_Colour = 0, YScale_Colour = 0;
    int XScale_Font = 0, YScale_Font = 0, XScale_Style = 0, YScale_Style = 0;
    int XScale_Size = 0, YScale_Size = 0;
    int Legend_Position = 0, Legend_Font = 0, Legend_Style = 0, Legend_Size = 0;

    // Profile-file display.
    std::int32_t Ycalc_Colour = 0, Ydif_Colour = 0, Refl_Colour = 0;
    int Ycalc_Line_Type = 0, Ydif_Line_Type = 0;
    int Ycalc_Pitch = 0, Ydif_Pitch = 0, Refl_Pitch = 0;
    int Ycalc_Marker = 0, Ydif_Marker = 0;
    int Ycalc_Marker_Size = 0, Ydif_Marker_Size = 0;
    bool Refl_Live = false;
    bool Show_Excluded = false;
    std::int32_t Excluded_Colour = 0;
    bool Excluded_Match = false;
    bool Excluded_Out_Of_Limits = false;
    bool Hide_Negative = false;

    // Contour, 3-D, surface and quick view.
    std::string Contour_Title;  // up to 120 characters
    std::int32_t Contour_Background = 0, Contour_Foreground = 0;
    std::int32_t Contour_Zmin_Colour = 0, Contour_Zmax_Colour = 0;
    int Contour_Type = 0, Contour_Levels = 0, Contour_Granularity = 0;
    std::array<std::int32_t, 20> Contour_Palette{};
    std::string Graph3D_Title;  // up to 50 characters
    std::int32_t Graph3D_Background = 0;
    std::string Surface3D_Title;
    std::int32_t Surface3D_Background = 0, Surface3D_Lattice = 0;
    std::int32_t Surface3D_Zmin_Colour = 0, Surface3D_Zmax_Colour = 0;
    int Surface3D_Type = 0;
    std::int32_t QuickView_Background = 0, QuickView_Foreground = 0;
    // The quick-view window draws the excluded regions of its profile (set
    // again by every reset of the store), in this colour, which the window
    // sets to its foreground each time it draws them.
    bool QuickView_Show_Excluded = true;
    std::int32_t QuickView_Excluded_Colour = 0;
};

// The plotter's one set of preferences.
Plotter_Preferences& Preferences();

// Gives every drawing field its factory value, and the two environment
// switches theirs; the window size, the title-screen colours and the program
// paths are the start-up configuration's and stay. Writes no file, draws
// nothing.
void Set_Default_Preferences();

}  // namespace kestrel::tracewell
