// SPDX-License-Identifier: GPL-3.0-or-later
// The plot mode of the main window and the section view commands: kinds,
// section axis and layers, animation, layer sums, levels with their colours
// and styles, the defined plane, the map limits, the pointer's density,
// printing and the exports. Also the palette the drawing uses (colours by
// number: 0 background, 120 foreground, 197-216 the levels) and the line
// types of the level styles.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::mapforge {

// The commands of the plot tool bars.
namespace plot_cmd {
inline constexpr int Contour_2D = 40072, Fill_Contour_2D = 40074, Contour_3D = 40075, Isosurface = 40076;
inline constexpr int Next_Axis = 40034, Layer_Up = 40036, Layer_Down = 40037, Add_Layers = 40048;
inline constexpr int Animation = 40004, Pointer = 40030, Atoms = 40032;
inline constexpr int Print = 40040, Metafile = 40041, PostScript = 40042, Ascii = 40043;
inline constexpr int Reset_Graphics = 40044, Exit = 40033;
inline constexpr int Limits = 40035, Plane = 40038, Levels = 40047, Perspective = 40006;
inline constexpr int Legend = 40049, Background = 40002, Foreground = 40003;
}  // namespace plot_cmd

inline constexpr int Plot_Tool_Bar_1 = 30102, Plot_Tool_Bar_2 = 30103;

// The plot bars, the plot mode's (empty) menu bar and the dialogs of the
// section commands; registering again replaces them.
void Register_Plot_Resources();

// The plot mode: entry, its own loop, exit. Returns when the user leaves it.
void Plot_Map_Window();
// Entry and exit as Plot_Map_Window does them, without the loop (tests).
void Enter_Plot_Mode();
void Leave_Plot_Mode();
// One command of the plot bars, as the loop performs it; false for a
// command that leaves the plot mode (40033).
bool Plot_Command(int id);
// The message the plot loop is serving (the pointer handler reads it).
const gui::Message& Plot_Message();
void Set_Plot_Message(const gui::Message& message);

// The window's drawing pane (the root window's canvas).
int Plot_Pane();

// Draws the current view (the iso-surface view or the contour map), and
// the section (the contour map): into Picture_Bitmap, cleared first to the
// background colour, then put on the pane.
void Draw_Current_View();
void Draw_Section();
// The window title the plot mode set last (the layer's title call is on
// its way; until then the title is kept here).
const std::string& Plot_Window_Title();

// Shows the current dialog modally until it closes with its values
// readable (an invalid entry shows it again as it stands); the button that
// closed it. read() takes the values and answers false on an invalid one.
template <class Read> int Show_Modal_Until_Read(Read read) {
    for (;;) {
        gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
        const int button = gui::Dialog_Exit_Button();
        if (button != 1) return button;
        gui::WInfoError();
        const bool ok = read();
        if (gui::WInfoError() != gui::Error_Bad_Number && ok) return 1;
    }
}

// ---- Palette and line styles ----------------------------------------------
// The colour of a palette number, packed red + 256 green + 65536 blue: 0 the
// background and 120 the foreground of the settings, 197 to 216 the level
// colours of the chosen set (1, 2 or the user's), 16, 128 and 192 the atoms
// in, below and above a section, 60 the vertical axis of the 3-D view, the
// others a fixed palette of eight hues in 32 shades each (0-31 red ...
// 224-255 grey).
int Palette_Colour(int number);
gui::Colour Palette_Rgb(int number);
// IGrColourN of a palette number.
void Use_Palette_Colour(int number);
// The drawn line type (gui Gr_Line_Type) of a stored level style code:
// 0 and 1 solid ("Solid" is stored as 1), 2 dots, 3 dashes, 4 dot-dash;
// any other code solid.
int Line_Style_Of(int code);

// ---- Levels ----------------------------------------------------------------

// ---- Exports and printing --------------------------------------------------
// The picture size for a page of page_w x page_h and a window of W x H
// pixels: r = min(page_w / W, page_h / H), sizes nint(r W), nint(r H).
std::array<int, 2> Hardcopy_Picture_Size(double page_w, double page_h, int W, int H);
// The printer's picture: s = the smaller page side, then as above with s x s.
std::array<int, 2> Print_Picture_Size(double page_w, double page_h, int W, int H);
// A background whose packed value is at most 0x3D3D3C asks for the dark
// background option of the hard copy.
bool Dark_Background(int packed);
// The page sizes the layer does not report: the printer page (points) and
// the current hard-copy picture (0: the window's size).
struct Plot_Page_Sizes {
    int printer_width = 595, printer_height = 842;
    int export_width = 0, export_height = 0;
};
Plot_Page_Sizes& The_Plot_Page_Sizes();
// The default export name: the trimmed job code and the extension (".ps"),
// or "mapforge" and the extension for a blank code.
std::string Default_Export_Name(std::string_view extension);
// A chosen name with its extension forced: what follows the last "." of the
// file-name part is replaced by extension (without its dot), or it is
// appended to a name without one.
std::string Forced_Extension(std::string_view chosen, std::string_view extension);
// The hard copy the layer can make of the view at the picture size; false
// with message when it could not be written.
bool Write_Plot_Hardcopy(int format /* gui::Hardcopy_Format */, const std::string& path, int width, int height, std::string& message);

// ---- Section view commands ---------------------------------------------------
void Add_Layers_Command();
void Levels_Command();
void Reset_Graphics_Command();
void Define_Plane_Command();
void Map_Limits_Command();
void Pointer_Move_Handler();

// The status text of the pointer: "X:" F7.3, "Y:", "Z:" and "Density:" F9.3.
std::string Pointer_Text(float x, float y, float z, float density);
// The plot area (fractions of the window: x1, y1, x2, y2) and its user
// units (x1, y1, x2, y2) of the section last drawn, for a window of W x H
// pixels, as the contour drawing lays them out.
void Section_Plot_Frame(int W, int H, std::array<double, 4>& area, std::array<double, 4>& units);

// The Isosurface forms of the levels, initialisation and limits commands
// and of the mouse-move handler (the iso-surface module builds them).
void Iso_Levels_Command();
void Iso_Reset_Graphics();
void Iso_Limits_Command();
void Iso_Pointer_Move();

}  // namespace kestrel::mapforge
