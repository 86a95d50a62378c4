// SPDX-License-Identifier: GPL-3.0-or-later
// The quick view of a directory's profile files: a child window of the main
// window that scans a directory for ".prf" and ".kvt" files, leafs through
// the readable ones, zooms with a rubber band, and sends the profile shown
// to the main window's store; and its drawing (the profile, calculated
// curve, difference, reflection ticks, excluded regions, title, axes and
// legends, or the prompt of an empty window). Depends on files/ (store,
// profile reader), profile_ops/records, plot/ (state, preferences, redraw,
// fault stop), shell/ (dispatch, x-space, resources), lib/formats and gui.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/instrument/pattern_record.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

inline constexpr int Quick_View_Command = 40030;  // main menu "Quick View PRF"
inline constexpr int Quick_View_Scan = 40127;
inline constexpr int Quick_View_Previous = 40103;
inline constexpr int Quick_View_Next = 40131;
inline constexpr int Quick_View_Send = 40126;
inline constexpr int Quick_View_Close = 40114;
inline constexpr int Quick_View_Progress_Dialog = 120;
inline constexpr int Quick_View_Progress_Bar = 1221;
inline constexpr int Quick_View_Max_Files = 2000;

inline constexpr const char* Quick_View_Title = "Quick View PRF Window";
inline constexpr const char* Quick_View_Fault_20 = "Fault /pwk_win_qvprf/ihand_winqvprf/20";

// The quick view's state: module data for the program's life (reopening the
// window does not reset it). The open flag is the plot state's
// QuickView_Open, which the overlay refresh and the dialogs read.
struct Quick_View_State {
    int Window = 0;  // the child window while open (0: closed)
    int Canvas = 0;  // its drawing pane
    std::string Directory;
    std::vector<std::string> Valid_List;  // readable files, scan order
    std::vector<std::string> Title_List;  // one temperature text per valid file
    int N = 0;                            // valid count
    int Current = 0;                      // 1..N, the file shown
    std::string Count_Text, Index_Text;   // I3
    std::string Unreadable_Text;          // names refused by the reader, each after a CR
    bool Has_Profile = false;             // the records below hold a profile read
    instrument::Diffraction_Pattern Pattern;
    Prf_Data Prf;
    // Full range: xmin, xmax, ymin, ymax, ylow = ymin - 0.2 (ymax - ymin).
    std::array<float, 5> Full{};
    std::array<float, 4> View{};    // x1, x2, y1, y2 redrawn on a resize
    std::array<float, 4> Limits{};  // the current plot limits, set by every drawing
    bool Dragging = false;
    double Start_X = 0, Start_Y = 0, End_X = 0, End_Y = 0;  // rubber band, graphics units 0..1
    std::string Pointer_X, Pointer_Y;
    int Bitmap = 0;
};
Quick_View_State& Quick_View();

// "   Temperature: " T (F8.1) " K -- " T - 273.16 (F8.1) " C".
std::string Quick_View_Temperature_Text(float temperature);
// A count or index as the window writes it: I3 ("***" above 999).
std::string Quick_View_Count_Text(int n);

// Registers dialog 120 (the scan's progress bar).
void Register_Quick_View_Resources();

// Opens the child window with tool bar 30105 and its four-part status bar,
// disables 40103, 40131 and 40126 and draws the prompt.
void Open_Quick_View_Window();
// The window's handler on the shell's current message.
void ihand_winqvprf();

// Draws the quick-view profile within x1..x2, y1..y2 into a new bitmap of
// the window's size and puts it on the window; the limits become the
// current plot limits.
void Draw_Quick_View_Plot(float x1, float x2, float y1, float y2);
// The empty window: "Select the directory to view".
void Draw_Quick_View_Prompt();
// Paints the excluded regions of the quick-view profile over the plot area
// (data units x1..x2, y1..y2) on the selected target, whatever the
// excluded-region flag.
void Draw_Quick_View_Excluded_Regions(float x1, float y1, float x2, float y2);

// Wires 40030 (open the window) into the main window's commands and
// registers the dialog.
void Wire_Quick_View_Commands(Command_Handlers& commands);

}  // namespace kestrel::tracewell
