// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's message handling: the command table (ids 40002-40225),
// the dispatch of a main-window message by its kind, the pointer dispatch by
// plot mode and pointer mode, and the message loop's routing of a message to
// the handler of its window. The routines that act are supplied by the
// program as function objects, so that each is wired when it exists; a
// command without its routine is disabled in the menu and ignored. Depends
// on gui and lib/formats (the fault box).
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "plot/plot_fault.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {

// ---- command table ----

inline constexpr int First_Command_Id = 40002;
inline constexpr int Last_Command_Id = 40225;
inline constexpr int Command_Table_Size = Last_Command_Id - First_Command_Id + 1;  // 224

// One entry of the command table: the command and the routine it runs.
struct Command_Entry {
    int id;
    const char* routine;
};

// The entries in id order.
std::span<const Command_Entry> Command_Entries();

// The entry of a command id; nullptr outside 40002-40225 and for an id of
// the table without an entry (40112, 40140, 40143, 40153 and the unused ids).
const Command_Entry* Find_Command_Entry(int id) noexcept;

// The routines wired to the commands: one slot per table entry.
class Command_Handlers {
  public:
    // Wires a routine to a command; false (and nothing wired) for an id
    // without an entry.
    bool Set(int id, std::function<void()> routine);
    // True when the command has an entry and a routine.
    bool Wired(int id) const noexcept;
    // Runs the routine of a command; an id outside the table, without an
    // entry or without a routine does nothing. True when a routine ran.
    bool Run(int id) const;

  private:
    std::array<std::function<void()>, Command_Table_Size> slots_{};
};

// The commands with an entry and no routine yet, in id order: the menu
// items and buttons that are shown disabled until their routines are wired.
std::vector<int> Unwired_Commands(const Command_Handlers& handlers);

// Disables the unwired commands and 40140 ("Crystalographic Calc", greyed
// and without an entry) in the root menu and tool bar. The mode routines
// that enable menu items call Command_Available first so that an unwired
// command stays disabled.
void Disable_Unwired_Commands(const Command_Handlers& handlers);
bool Command_Available(const Command_Handlers& handlers, int id) noexcept;

// ---- pointer dispatch ----

// The pointer routine chosen for a pointer message.
enum class Pointer_Target {
    Nothing,
    Cursor,           // MouseMovement_Cursor
    Drag_Plot,        // MouseMovement_DragPlot
    Sel_Excl_Reg,     // MouseMovement_SelExclReg
    Offset_Align,     // MouseMovement_OffsetAlign with Selected_Profile_Flags
    Scale_Y,          // MouseMovement_ScaleY with Selected_Profile_Flags
    Scale_X,          // MouseMovement_ScaleX with Selected_Profile_Flags
    Graph2D_Contour,  // MouseMovement_graph2dcontour
    Graph3D,          // MouseMovement_Graph3D
    Fault,            // Move_Mode outside 0..5 in "single" or "multi"
};

// The choice by the plot mode word (exact and case-sensitive, trailing
// blanks ignored) and Move_Mode.
Pointer_Target Choose_Pointer_Routine(std::string_view plot_mode, int move_mode) noexcept;

inline constexpr std::string_view Unknown_Move_Mode_Fault =
    "Fault: /pwk_win_root/Ihand_WinRoot/17 Unknown MoveMode ";

// The pointer routines of the plot and pointer modes. Each is given the
// message and tells button down, up and move apart itself.
struct Pointer_Routines {
    using Plain = std::function<void(const gui::Message&)>;
    using With_Flags =
        std::function<void(const gui::Message&, std::vector<int>& Selected_Profile_Flags)>;
    Plain MouseMovement_Cursor;
    Plain MouseMovement_DragPlot;
    Plain MouseMovement_SelExclReg;
    With_Flags MouseMovement_OffsetAlign;
    With_Flags MouseMovement_ScaleY;
    With_Flags MouseMovement_ScaleX;
    Plain MouseMovement_graph2dcontour;
    Plain MouseMovement_Graph3D;
};

// ---- main-window dispatch ----

// The shell's state between messages.
struct Shell_State {
    std::vector<int> Selected_Profile_Flags;  // per loaded profile: 1 chosen, 0 not
    gui::Message Current_Message;             // the last message of the loop
    int Current_Window = gui::Root_Window;    // its window, kept for the handlers
    int Quick_View_Window = 40;               // the quick-view child's id once opened
    int Viewer_Window = 41;                   // the text viewer's id once opened
    bool Clipboard_Open_Flag = false;         // the clipboard dialog 128 is loaded
    int Main_Canvas = -1;                     // the main window's drawing pane once opened
    int Quick_View_Canvas = -1;               // the quick-view window's drawing pane while open
};
Shell_State& Shell();

// True for an expose message of the main window or of its drawing pane: the
// semi-modeless dialogs answer it by repainting the plot under them.
bool Main_Window_Expose(const gui::Message& message) noexcept;

// What the main window's messages call.
struct Main_Window_Routines {
    Command_Handlers commands;
    Pointer_Routines pointer;
    std::function<void()> Refresh_Plot_Overlays;  // expose
    std::function<void()> Plot_Profiles;          // resize
    std::function<void()> Exit_Path;              // close request (never returns)
};

// ihand_winroot on one message: 2 command table, 3 ignored, 4-6 pointer
// dispatch on plot_mode and move_mode, 7 expose, 8 resize, 9 exit path,
// other kinds ignored. A pointer fault shows its text in a box and ends the
// program with a non-zero status.
void Main_Window_Message(const gui::Message& message, const Main_Window_Routines& routines,
                         std::string_view plot_mode, int move_mode);

// ---- message loop ----

// The handlers of the loop's windows.
struct Window_Handlers {
    std::function<void()> ihand_winroot;        // window 0
    std::function<void()> ihand_winqvprf;       // the quick-view window
    std::function<void()> Ihand_Viewer_Window;  // the text-viewer window
    std::function<void()> Ihand_Dialog_128;     // the clipboard dialog
    std::function<void()> Ihand_HKLGen_Dialog;  // the HKL Gen window, dialog 156
};


// Hands a message to its window's handler: notes it as the current message
// and window, then tests the window against 0, the quick-view id, the viewer
// id, 128 and 156 in this order, taking the window again from the kept
// current window after each handler. A child id equal to the root window's
// (a window not opened yet) never takes the root window's messages. The main
// window's drawing pane is part of the main window: its pointer, expose and
// resize messages go to the main window's handler; the quick-view window's
// pane likewise belongs to the quick-view window.
void Route_Message(const gui::Message& message, const Window_Handlers& handlers);

// The text viewer's handler on the current message: selects the viewer
// window and closes it on a push-button message of value 2 (cancel) or a
// close request; every other message is ignored.
void Ihand_Viewer_Window();

// The clipboard dialog's handler on the current message: Clear (1266) puts
// a single blank into the text field 1264; Close (1267) or a close request
// unloads the dialog and clears Clipboard_Open_Flag, so that the next pick
// loads it again; anything else does nothing.
void Ihand_Dialog_128();

// The loop: for ever, the next message to Route_Message.
[[noreturn]] void Message_Loop(const Window_Handlers& handlers);

}  // namespace kestrel::tracewell
