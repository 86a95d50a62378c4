// SPDX-License-Identifier: GPL-3.0-or-later
// The windows of the detector-frame viewer ("Graphics in 2D"): the mode
// window with its side dialog 165 and frame pane, the progress dialog 166,
// the UB dialog 181 and tool bar 30107; the mode's message loop and the
// handlers it routes to (field changes, push buttons, tool bar, pointer),
// the common redraw and the numor information fields. The arithmetic lives
// in frame_state, frame_cuts, recspace, frame_axes, frame_display and
// cut_plots; this layer only reads the dialog, calls them and draws.
// Depends on the frames modules, lib/instrument and gui.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "frames/frame_state.hpp"

namespace kestrel::tracewell {

// ---- Resources -------------------------------------------------------------

inline constexpr int Frame_Panel_Dialog = 165;    // side dialog of the viewer
inline constexpr int Frame_Progress_Dialog = 166;  // "Reading Numors..."
inline constexpr int Frame_UB_Dialog = 181;        // "Reading UB-Matrix"
inline constexpr int Frame_Tool_Bar = 30107;       // tool bar of the frame pane
inline constexpr int Graphics_2D_Command = 40169;  // main window, "Tracewell 2D"

// Dialog 165.
namespace f165 {
inline constexpr int Instrument = 1577, Load_Settings = 1656, Instrument_File = 1657, Instrument_File_Button = 1658;
inline constexpr int Search_Numor = 1620, Year = 1626, Cycle = 1627, Search = 1628;
inline constexpr int Data_Dir = 1579, Data_Dir_Button = 1578;
inline constexpr int Numor_Initial = 1580, Numor_Final = 1581, Read_From = 1582, Read_To = 1583, Read = 1584;
inline constexpr int Read_Indicator = 1592;
inline constexpr int Display_Numor = 1585, First_Numor = 2023, Previous_Numor = 2017, Next_Numor = 2019,
                     Last_Numor = 2021;
inline constexpr int Display_Frame = 1586, First_Frame = 2022, Previous_Frame = 2016, Next_Frame = 2018,
                     Last_Frame = 2020, Maximum_Frame = 2024;
inline constexpr int Header = 1587, Title = 1588, Reflection = 1641, Angles = 1589, Scan_Type = 1590,
                     Wavelength = 1591, Frames_Count = 1596;
inline constexpr int Space = 1648, H_View = 1649, K_View = 1650, L_View = 1651, Accept_View = 1652,
                     Projection = 1653, Read_UB = 1654, Preferences = 1597;
}  // namespace f165

// Dialog 166 and 181.
inline constexpr int Frame_Progress_Bar = 1595;
inline constexpr int Frame_UB_Text = 1655;

// Tool bar 30107.
namespace t30107 {
inline constexpr int Contour = 40189, Omega_Scan = 40190, Cross_Section = 40181, Plot_3D = 40182,
                     Linear = 40183, Root_Square = 40184, Logarithmic = 40185, Rectangle = 40186, Line = 40187;
}

// Registers dialogs 165, 166, 181 and tool bar 30107.
void Register_Frame_Mode_Resources();

// ---- Instruments of list 1577 ---------------------------------------------

struct Frame_Instrument {
    const char* text;  // the list item
    const char* name;  // the instrument name handed to the instrument routines
    int horizontal_pixels, vertical_pixels;
    bool known;
};
inline constexpr std::array<Frame_Instrument, 8> Frame_Instruments = {{
    {"*** Select Instrument ***", "", 0, 0, false},
    {"K8H", "K8H", 3200, 128, true},
    {"S5", "S5", 32, 32, true},
    {"S5new", "S5", 128, 128, true},
    {"S7W", "S7W", 32, 32, true},
    {"S8N", "S8N", 640, 256, true},
    {"TARMENO", "TARMENO", 0, 0, false},
    {"2D_MATRIX", "2DMatrix", 0, 0, false},
}};

// ---- The mode driver --------------------------------------------------------

// Opens the mode window, runs its message loop until the window is closed,
// and puts the main window back as it was (page layout, units, empty mode,
// title screen).
void Graphics_2D_Mode();
// The main window's "Tracewell 2D": the viewer, then the detector-frame
// mode flag set.
void Tracewell_2D_Command();

// The year list of field 1626: "----", then 1973 .. current_year, at most
// 100 entries in all (a later year is not listed).
std::vector<std::string> Frame_Year_List(int current_year);

// Opens the mode window "Graphics in 2D" (1000 x 650) with side dialog 165
// in its panel beside the frame pane and a status bar of four parts; sets
// the window and pane handles of the mode.
void Open_Frame_Mode_Window();

// Draws the title screen on the frame pane.
void Draw_Frame_Title_Screen();

// Makes the frame pane the drawing target (when it is open).
void Select_Frame_Pane();

// Redraws the map on the frame pane over the presentation units of
// attribute set 1 (the limits it was last drawn with).
void Redraw_Frame_Map_From_Attributes();

// The drawing pane of the cross-section window (0 while it is closed).
int Frame_Cross_Section_Pane();

// ---- Field changes of dialog 165 ---------------------------------------------

// Acts on the field-change message m (value1 the changed field, value2 the
// field with the focus).
void Dialog2D_Field_Changed(int changed_field, int focus_field);

// Rescans the data directory into Dir_Listing() and fields 1580-1584.
void Scan_Numor_Directory(bool keep_range);

// Sizes and clears Frame_Map() for the chosen detector.
void Setup_Detector_Grid();

// The numor number a directory entry's name reads as: the whole name
// (surrounding blanks aside) an optionally signed run of digits within the
// range of int; -1 for any other name ("readme", "000125.Z", "").
int Numor_Name_Number(std::string_view name);

// What a listing offers for fields 1580-1583: the smallest number above 0
// (the largest int when none is), the largest number of all entries (-1
// for an empty listing), whether any number is above 0, and the number of
// entry n/2 of the n entries (from 1, in listing order; the first entry for
// n = 1; 0 for an empty listing).
struct Numor_Listing_Range {
    int lowest = 0, highest = -1;
    bool any_numor = false;
    int suggested_last = 0;
};
Numor_Listing_Range Listing_Range(const Numor_Dir_Listing& listing);

// The listing of names in their order, each with its Numor_Name_Number.
Numor_Dir_Listing Make_Dir_Listing(const std::vector<std::string>& names);

// ---- Push buttons of dialog 165 ----------------------------------------------

void Dialog2D_PushButton(int button);
void Read_UB_Matrix_Dialog();

// Parses the UB dialog's text into the rows of ub (each row read replaces
// that row); false when a row could not be read. separator is "\r\n" or "\n".
bool Parse_UB_Matrix_Text(std::string_view text, std::string_view separator, core::Mat3<float>& ub);

// The three rows of ub, each three F10.6 values, joined by separator.
std::string UB_Matrix_Text(const core::Mat3<float>& ub, std::string_view separator);

// The entries (indices from 0 into listing) a read of first .. last takes,
// in listing order: numbers of at least 1 within the range, at most
// capacity of them; capped is set when more entries fall in the range than
// the capacity (one number written with and without leading zeros).
std::vector<int> Numor_Read_Entries(const Numor_Dir_Listing& listing, int first, int last, int capacity,
                                    bool& capped);

// The year and cycle of the numor search from the chosen items of lists
// 1626 and 1627: item 1 ("----") or none gives year -1, another item the
// number of its third and fourth characters (2008 gives 8, 2000 gives 0);
// cycle items 1 .. 7 give 1 .. 7, item 8 ("---") or none -1.
int Search_Year(int item, std::string_view item_text);
int Search_Cycle(int item);

// The directory part of a path: up to and including its last separator
// (empty when it has none).
std::string Path_Directory(std::string_view path, char separator);

// The powder numor list a read for the powder instrument K8H resets (the
// single-crystal readers cannot read its numors).
std::vector<instrument::Numor_Powder_Record>& Frame_Powder_Numors() noexcept;

// ---- Navigation, tool bar, pointer, redraw --------------------------------------

// The navigation, view and preferences buttons: 2016-2024, 1652, 1653, 1597.
void Frame_Navigation_Button(int button);
void Toolbar_2D_Handler(int command);
// A pointer message (Mouse_Down, Mouse_Up or Mouse_Move) of window; x, y in
// its graphics units (0..1).
void Pointer_2D_Handler(int kind, int window, int button, double x, double y);
void Redraw_2D_Views();
void Show_Frame_Angles();
void Show_Numor_Info();
// Closes the cross-section and 3-D windows when open (handles -1), the
// frame pane then the drawing target; each one alone likewise.
void Close_Frame_Extra_Windows();
void Close_Cross_Section_Window();
void Close_Frame_3D_Window();

// The four angles of frame (from 1) of num by its scan type.
std::array<float, 4> Frame_Angles(const instrument::Numor_Sxtal_Record& num, int frame);
// The text of field 1641 for num.
std::string Frame_Reflection_Text(const instrument::Numor_Sxtal_Record& num);

// The detector handed to the hkl read-out for an instrument name (exact
// case, trailing blanks ignored) and the pixels of the chosen detector.
struct Frame_Detector_Setting {
    float distance = 0, pixel_width = 0, pixel_height = 0;
    int n_horizontal = 0, n_vertical = 0, type = 0;
};
Frame_Detector_Setting Frame_Detector_For(std::string_view instrument_name, int horizontal_pixels,
                                          int vertical_pixels);

// Plot units (x, y) of a point (gx, gy) in the graphics units of a pane
// drawn with attribute set a (presentation area words 10-13, units 14-17).
void Frame_Pointer_To_Plot(const std::array<float, 20>& a, double gx, double gy, double& x, double& y);

// Window sizes of the extra windows.
inline constexpr int Frame_Extra_Window_Width = 220, Frame_Extra_Window_Height = 280;

// ---- 3-D surface of the selected rectangle ----------------------------------------

// Builds the surface of the selected rectangle in the 3-D window and serves
// that window until it is closed or the rectangle is too small.
void Draw_Frame_Surface_3D();

}  // namespace kestrel::tracewell
