// SPDX-License-Identifier: GPL-3.0-or-later
// The Preferences dialog (dialog 115, Options > Preferences...): a tab
// control of eight pages (Environment 118, Graphic 2D 111, Graphic 3D 112,
// Graphic 3D Surf 114, Profiles Data 116, Profile PRF 117, QuickView PRF 113,
// Graph 2D contour 125) over a working copy of the plotter's colours and
// line styles that reaches the preferences only on Apply; Exit discards what
// was not applied. The environment page's check boxes and selectors act on
// the settings at once. Save global / Save local write the settings file,
// Load local reads back the file Save local wrote. Depends on files/
// (settings, start-up configuration, store), plot/ (state, preferences,
// limits, redraw, overlays, fault stop), shell/ (dispatch, quick view) and gui.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "kestrel/gui/dlg.hpp"
#include "plot/preferences.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

inline constexpr int Preferences_Command = 40033;
inline constexpr int Preferences_Dialog_Id = 115;
inline constexpr int Pref_Tab_Control = 1075;
inline constexpr int Pref_Apply = 1, Pref_Exit = 2;
inline constexpr int Pref_Save_Global = 1076, Pref_Save_Local = 1321, Pref_Load_Local = 1393;

// The page dialogs.
inline constexpr int Pref_Page_Environment = 118, Pref_Page_Graph2D = 111, Pref_Page_Graph3D = 112,
                     Pref_Page_Surface3D = 114, Pref_Page_Profiles = 116, Pref_Page_Prf = 117,
                     Pref_Page_QuickView = 113, Pref_Page_Contour = 125;
// In tab order.
inline constexpr std::array<int, 8> Pref_Pages = {Pref_Page_Environment, Pref_Page_Graph2D,  Pref_Page_Graph3D,
                                                  Pref_Page_Surface3D,   Pref_Page_Profiles, Pref_Page_Prf,
                                                  Pref_Page_QuickView,   Pref_Page_Contour};

// The controls of one style row of the Profiles Data page.
struct Style_Row_Ids {
    int Line_Colour_Button, Line_Swatch, Style_List, Width_List;
    int Marker_Colour_Button, Marker_Swatch, Marker_List, Size_Spin, Match_Box;
};
// Rows 1 to 12 (12 x 9 = 108 controls).
extern const std::array<Style_Row_Ids, 12> Style_Grid_Ids;
// The "All" row of the Profiles Data page.
inline constexpr int All_Line_Colour = 1188, All_Style_List = 1189, All_Width_List = 1190,
                     All_Marker_Colour = 1192, All_Marker_List = 1193;

struct Rgb_Triple {
    int Red, Green, Blue;
    friend bool operator==(const Rgb_Triple&, const Rgb_Triple&) = default;
};
// The built-in "Palette A" of the contour page: 4, 8, 12, 16 and 20 custom
// colours one after the other (60 triples).
extern const std::array<Rgb_Triple, 60> Palette_A;

// The part of the preferences that the pages edit and that reaches the
// preferences only on Apply.
struct Pref_Working_Copy {
    std::array<Line_Style, 12> Styles{};
    // Profile PRF page.
    std::int32_t Ycalc_Colour = 0, Ydif_Colour = 0, Refl_Colour = 0, Excluded_Colour = 0;
    int Ycalc_Line_Type = 0, Ydif_Line_Type = 0, Ycalc_Pitch = 1, Ydif_Pitch = 1, Refl_Pitch = 1;
    bool Refl_Live = false;
    // Graphic 2D page.
    std::int32_t Graph2D_Background = 0, Graph2D_Foreground = 0, Title_Colour = 0, XLegend_Colour = 0,
                 YLegend_Colour = 0, XScale_Colour = 0, YScale_Colour = 0;
    // Graphic 3D, 3D surface, quick view.
    std::int32_t Graph3D_Background = 0;
    std::int32_t Surface3D_Background = 0, Surface3D_Lattice = 0, Surface3D_Zmin_Colour = 0,
                 Surface3D_Zmax_Colour = 0;
    int Surface3D_Type = 1;
    std::int32_t QuickView_Background = 0, QuickView_Foreground = 0;
    // Graph 2D contour page.
    std::int32_t Contour_Background = 0, Contour_Foreground = 0, Contour_Zmin_Colour = 0, Contour_Zmax_Colour = 0;
    int Contour_Type = 1, Contour_Granularity = 4;
    std::array<std::int32_t, 20> Contour_Palette{};
};
Pref_Working_Copy& Working_Copy();

// Sets the leading granularity custom colours of the working copy from
// Palette A (4, 8, 12, 16 or 20; any other granularity changes nothing).
void Set_Custom_Palette(int granularity);

// The page the dialog opens on, and whether the two profile pages are
// disabled, for a plot mode word (trailing blanks ignored) with the quick
// view open or not and a profile file active or not.
struct Opening_Page {
    int Page = Pref_Page_Environment;
    bool Profile_Pages_Disabled = false;
};
Opening_Page Pref_Opening_Page(const std::string& plot_mode, bool quick_view_open, bool prf_active);

// Where "Load local pref." reads: the file "Save local pref." writes.
std::string Local_Preferences_Path();

// The dialog and its pages as resources.
gui::Dialog_Resource Preferences_Dialog_Resource(int dialog);
void Register_Preferences_Resources();

// Runs the dialog until the user leaves it (load_option: the kit's load
// option of the caller; the layer takes none).
void Preferences_Dialog(std::optional<int> load_option = std::nullopt);

// Wires 40033 into the main window's commands and registers the dialogs.
void Wire_Preferences_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
