// SPDX-License-Identifier: GPL-3.0-or-later
// System dialogs of the GUI layer: modal message boxes with the query of the
// button that closed the last one, file and directory selectors with the
// query of how the last one was closed, the busy cursor. Depends on gui core.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::gui {

// Ok_Cancel: buttons 1 OK and 2 Cancel (a confirmation). Yes_No_Cancel: a
// question with a way back, buttons 1 Yes, 2 No and 3 Cancel (the user's
// close of the box is Cancel).
enum class Box_Buttons : int { Ok = 1, Yes_No = 2, Ok_Cancel = 3, Yes_No_Cancel = 4 };

// The number of buttons a box of that kind shows.
constexpr int Box_Button_Count(Box_Buttons buttons) {
    return buttons == Box_Buttons::Ok ? 1 : buttons == Box_Buttons::Yes_No_Cancel ? 3 : 2;
}
enum class Box_Icon : int { Information = 1, Exclamation = 2, Question = 3, Stop = 4 };

// Shows a modal box and waits until the user closes it. The buttons are
// numbered from 1 (Yes or OK) in the order shown; default_button is the one
// that Enter presses (outside 1..count: the first).
void WMessageBox(Box_Buttons buttons, Box_Icon icon, int default_button, std::string_view text,
                 std::string_view title);

// The button that closed the last box: 1 for OK or Yes, 2 for No or
// Cancel, 3 for Cancel of a Yes_No_Cancel box; 0 before any box.
int Last_Box_Button();

// Selector flags (bits): Select_Save asks for a name to write (it need not
// exist); Select_Change_Dir makes the chosen file's directory current;
// Select_Multiple lets the user choose several files of one directory in an
// open selector (with Select_Save it is ignored).
inline constexpr int Select_Open = 0;
inline constexpr int Select_Save = 1;
inline constexpr int Select_Change_Dir = 2;
inline constexpr int Select_Multiple = 4;

// Asks the user for a file. filter is the kit form "Label|*.a; *.b|Label2|*.c|"
// (empty: every file). Returns the full path chosen, empty when cancelled.
// With Select_Multiple, one file chosen gives its full path as well; several
// give the directory followed by the chosen names, each part ended by a NUL
// character ("/data\0a.dat\0b.xy\0"), the names in the order chosen.
std::string WSelectFile(std::string_view filter, int flags, std::string_view title,
                        std::string_view start_name = {});

// The full paths of a WSelectFile result in either form (empty for an empty
// result): the one path, or the directory joined to each name.
std::vector<std::string> Selector_Paths(std::string_view result);

// Asks the user for a directory; returns it, empty when cancelled.
std::string WSelectDir(std::string_view title, std::string_view start_dir = {});

// The same with selector flags: Select_Change_Dir makes the chosen directory
// current (other bits are ignored).
std::string WSelectDir(int flags, std::string_view title, std::string_view start_dir = {});

// 1 when the last selector was closed with OK (a file or directory chosen), else 0.
int Last_Selector_Ok();

// Opens a help, HTML, PDF or text file with the desktop's opener: starts
// "xdg-open" PATH through IOsCommand (an argument vector, no wait; in tests
// the command hook or KESTREL_OS_RECORD stands in for it). A file ending in
// ".pdf" (any case) goes instead to the PDF viewer of the viewer setting
// when one is set: its words (Command_Words) followed by PATH. A file that
// does not exist gets an OK box titled "Help File" with the text
// 'The help file "PATH" does not exist' and nothing is started; an opener
// or viewer that cannot be started gets the same box with the text of
// Os_Error ('Cannot start program "NAME": ...').
void WHelpFile(std::string_view path);

// The viewer setting of WHelpFile, by kind: Help_Viewer_Pdf (2) is the
// program that opens PDF files, a command text of one or more words. A
// blank text (or no words) returns the kind to the desktop's opener; other
// kinds are not kept. The setting lasts for the run of the program.
inline constexpr int Help_Viewer_Pdf = 2;
void Set_Help_Viewer(int kind, std::string_view command);
// The command text set for a kind; blank when none is.
std::string Help_Viewer(int kind);

// Shows (true) or removes (false) the busy cursor.
void Busy_Cursor(bool on);

// The cursor shapes of the root window (and its panes): the standard arrow,
// the cross-hair of a pointer read-out, the wait cursor, the text beam, the
// four-way arrow of a drag, the two-way arrows of a scaling along x or y,
// the pointing hand, and the open and closed hands of a grab.
enum class Cursor_Shape : int {
    Arrow = 1, Cross_Hair = 2, Wait = 3, I_Beam = 4, Size_All = 5,
    Size_Horizontal = 6, Size_Vertical = 7, Pointing_Hand = 8, Open_Hand = 9, Closed_Hand = 10,
};

// Sets the cursor shape of the root window (it starts as the arrow; a value
// outside the list gives the arrow). The busy cursor shows over it while on.
void WCursorShape(Cursor_Shape shape);

// The cursor shape as the model holds it.
Cursor_Shape Current_Cursor_Shape();

// ---- Colour picker ----------------------------------------------------------
// Opens the modal colour picker on colour start, titled title (empty: the
// backend's own title), and answers the colour the user confirmed with OK;
// nothing when the user cancelled it. Last_Colour_Ok then answers 1 or 0.
std::optional<Colour> WSelectColour(Colour start, std::string_view title = {});
// 1 when the last colour picker was confirmed, else 0 (0 before any).
int Last_Colour_Ok();

}  // namespace kestrel::gui
