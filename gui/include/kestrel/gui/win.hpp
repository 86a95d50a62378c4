// SPDX-License-Identifier: GPL-3.0-or-later
// Windows of the GUI layer: the root window, child windows and their text
// editors. Each window is a model (title, size, editor text) that the calls
// below change and the backend mirrors; the layer keeps the current window.
// Depends on gui core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::gui {

// Opens the root window (id Root_Window) and makes it current. Width and
// height in pixels; 0 lets the backend choose.
void WindowOpen(std::string_view title, int width = 0, int height = 0);

// Window option flags of the root window (bits; others are kept and recorded
// but change nothing here).
inline constexpr int Window_Stay_On_Top = 512;
// The root window is opened but never shown: a program that works through
// dialogs of its own only.
inline constexpr int Window_Hide_Root = 128;

// The root window as a program opens it with a menu and a tool bar. x, y is
// the top-left corner in pixels (negative: the backend's choice); width and
// height in pixels (0 lets the backend choose; a height below what the menu,
// tool bar and status bar need gives that minimum). menu and tool_bar name
// registered resources (0: none); the menu is loaded as by Load_Root_Menu.
struct Window_Options {
    std::string title = {};
    int flags = 0;
    int x = -1, y = -1;
    int width = 0, height = 0;
    int menu = 0;
    int tool_bar = 0;
};

// Opens the root window with options and makes it current. A menu or tool
// bar id that was never registered ends the program with a message.
void WindowOpen(const Window_Options& options);

// Closes the root window and every child window.
void WindowClose();

// Opens a child window and makes it current; returns its id (from 1 up).
int WindowOpenChild(std::string_view title, int width = 0, int height = 0);

// Closes a child window; an id that is not open is ignored. When it was the
// current window the root window becomes current.
void WindowCloseChild(int window);

// Makes a window current (an id that is not open is ignored).
void Select_Window(int window);

// The current window's id.
int Current_Window();

// Changes the title of an open window after it was opened (a plot mode
// naming its map, a child window naming what it shows now); without a
// window the current one's. A window that is not open is ignored (the call
// is still recorded, headless with "ignored":true).
void WindowTitle(int window, std::string_view title);
void WindowTitle(std::string_view title);

// The title of an open window as the model holds it (empty when not open).
std::string Window_Title(int window);

bool Window_Is_Open(int window);

// The display size in pixels, as the backend reports it.
int Display_Width();
int Display_Height();

// Lays out the root window's status bar in count parts. widths are relative,
// in ten-thousandths of the window's width; -1 (only sensible for the last
// part) takes what the others leave. styles are the kit's part styles
// (0 flat, 1 sunken; missing entries are 0). Missing widths count as -1.
// The parts start empty; a new layout empties them. count < 1 removes the
// status bar.
void WindowStatusBarParts(int count, const std::vector<int>& widths, const std::vector<int>& styles = {});

// Writes the text of status-bar part (1-based); a part that does not exist
// is ignored (the call is still recorded).
void WindowOutStatusBar(int part, std::string_view text);

// The text of a status-bar part as the model holds it (empty for a part that
// does not exist).
std::string Status_Bar_Text(int part);

// The number of status-bar parts (0: no status bar) and the relative width
// of a part as laid out (ten-thousandths; -1 the rest; 0 for a part that
// does not exist). The Qt backend gives each part its share of the width,
// and never less than its text needs (the window widens for the texts, up
// to the screen's work area).
int Status_Bar_Parts();
int Status_Bar_Width(int part);

// The editor's two option sets: Edit_Plain lets the user type in the text,
// Edit_Viewer shows it read-only.
enum class Edit_Options : int { Edit_Plain = 1, Edit_Viewer = 2 };

// Puts a text editor into the current window, holding the named file's text
// (a blank name, or a file that cannot be read, gives an empty editor). An
// Edit_Plain editor saves what the user typed with the kit's save key, to
// that file (a blank name: one the user chooses) in its own line ends and
// encoding, replacing it only when the whole text was written; an
// Edit_Viewer editor takes no typing.
void WEditFile(std::string_view file_name, Edit_Options options = Edit_Options::Edit_Plain);

// A program's result viewer: a child window of that title and size holding
// an editor of the file, left open beside the main window (whose commands go
// on acting) when the call returns with the root window selected again. The
// layer itself closes the viewer on its close request (Get_Message and
// Peek_Message take that request and never return it), and WindowClose closes
// it with the root window. A viewer of that title still open on the same file
// shows the file again as it is now instead of a second window. Returns the
// viewer's window.
int Edit_File_In_Child(std::string_view title, std::string_view file_name, Edit_Options options, int width = 800,
                       int height = 600);

// Inserts text into the current window's editor before the 1-based character
// position (length + 1 appends; a position beyond that appends too). Line
// ends inside the text are the caller's (carriage return and line feed).
void WEditPutTextPart(std::string_view text, long position);

// The length in characters of the current window's editor text (0 without one).
long Edit_Text_Length();

// The editor text of a window, as the model holds it (empty without one).
std::string Edit_Text(int window);

// ---- A dialog as a window's client area ----------------------------------
// Makes a dialog fill the client area of a window (below its menu bar and
// tool bars, above its status bar), in place of an editor, canvas or split
// it held: the main window of a form-like program (the root window with
// its menu, tool bar and status bar, and the dialog as its whole client
// area). The dialog (registered; loaded here when it is not) becomes
// current and is shown, served as a Modeless dialog: its push buttons,
// field changes and the user's close (Escape) enter the FIFO with the
// dialog's id as their window, and headless script lines (set, check,
// choose, cell, button, change, ...) act on it as on any shown dialog.
// A dialog held by another window's client area or split panel leaves it;
// a dialog the window's area held before leaves it (loaded, not shown).
// Closing the window takes the dialog out (loaded, no longer shown);
// WDialogUnload of the dialog leaves the area empty. A window that is not
// open, or a tab page, is ignored (recorded with "ignored":true); an
// unregistered dialog ends the program with a message (as WDialogLoad).
// Recorded as {"call":"Window_Dialog_Client","window":0,"dialog":102}. The Qt
// backend puts the dialog's widget in a QScrollArea (object name
// client_<window>) as the window's central widget and widens the window
// to show the whole dialog when it can (within the screen).
void Window_Dialog_Client(int window, int dialog);

// The dialog that fills a window's client area (0: none).
int Window_Client_Dialog(int window);

// ---- Child windows with a tool bar and a status bar ----------------------
// A child window opened with options: its title, top-left corner (pixels;
// negative: the backend's choice), size, a registered tool bar of its own
// (0: none) and a status bar (laid out by Child_Status_Bar_Parts). The
// buttons of its tool bar enter Menu messages whose window is the child's
// id; they share the one state per command id of WMenuSetState with the
// root menu and the root window's tool bars. A tool bar id that was never
// registered ends the program with a message (a fault of the program).
struct Child_Window_Options {
    std::string title = {};
    int x = -1, y = -1;
    int width = 0, height = 0;
    int tool_bar = 0;
    bool status_bar = false;
    // A registered menu of its own (0: none): its commands enter Menu
    // messages whose window is the child's id, and share the one state per
    // command id with the root menu and the tool bars. A menu id never
    // registered ends the program with a message.
    int menu = 0;
};

// Opens the child window and makes it current; returns its id.
int WindowOpenChild(const Child_Window_Options& options);

// The tool bar of a child window opened with options (0: none, or not open).
int Child_Tool_Bar(int window);
// The menu of a child window opened with options (0: none, or not open).
int Child_Menu(int window);

// Attaches a registered tool bar to a child window opened with options,
// in place of the one it has (0 takes its tool bar away), as if it had been
// opened with it: its buttons enter Menu messages whose window is the
// child's id (headless "tool ID WIN" lines are taken from then on), toggle
// buttons show their commands' checked state, set before or after. A tool
// bar id that was never registered ends the program with a message; a
// window that is not an open child opened with options is ignored (the
// call is still recorded).
void Child_Attach_Tool_Bar(int window, int tool_bar);

// Lays out the status bar of a child window opened with a status bar in
// parts of the given widths in pixels (-1, only sensible for the last part:
// what the others leave). The parts start empty. Ignored (still recorded)
// for a window without a status bar.
void Child_Status_Bar_Parts(int window, const std::vector<int>& pixel_widths);
// Writes the text of part (1-based) of a child's status bar; a part that
// does not exist is ignored (the call is still recorded).
void Child_Out_Status_Bar(int window, int part, std::string_view text);
// The model's text and pixel width of a part (empty and 0 for a part that
// does not exist), and the number of parts.
std::string Child_Status_Bar_Text(int window, int part);
int Child_Status_Bar_Width(int window, int part);
int Child_Status_Bar_Parts(int window);

}  // namespace kestrel::gui
