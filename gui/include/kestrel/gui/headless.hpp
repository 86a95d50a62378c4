// SPDX-License-Identifier: GPL-3.0-or-later
// The headless backend, for tests and batch runs: user actions and answers
// come from a script, one per line, and every call of the layer is written to
// a record of JSON lines. No real time passes. Depends on gui core.
//
// Script lines (blank lines and lines beginning '#' are skipped):
//   box N              answer the next yes/no or OK/Cancel box with button N (1 Yes or OK)
//   file PATH|cancel   answer the next file selector (PATH: rest of the line)
//   files DIR NAME...  answer the next file selector with the files NAME...
//                      of DIR (blank-separated words; a word in double
//                      quotes keeps its blanks); several only for a
//                      selector with Select_Multiple and without Select_Save
//   dir PATH|cancel    answer the next directory selector
//   menu ID [WIN]      menu command ID (window WIN, default the root)
//   tool ID [WIN]      tool-bar button ID (of child window WIN's own bar)
//   button ID [DIALOG] push button ID of a dialog (default the current one)
//   set FIELD TEXT     types TEXT into a String, Text_Box, Integer (a spin
//                      box: a number within its range) or Real
//                      field of the current dialog (TEXT: rest of the line;
//                      in double quotes it may be empty or keep outer
//                      blanks); into a Text_Box the two characters \n stand
//                      for one line break (CR LF, "\r\n" in the program's
//                      text) and \\ for one backslash (any other backslash
//                      stays as it is); the record shows the text typed
//   check FIELD 0|1    unticks or ticks a check box of the current dialog
//   radio FIELD        presses a radio button of the current dialog
//   cell FIELD ROW COL TEXT  types TEXT into a grid cell of the current
//                      dialog (row first; TEXT as for set; 0|1 for a check
//                      box). An Integer or Real cell takes any text, as a
//                      real grid does: one that does not read as a number
//                      leaves the value 0, and the record's line says
//                      "readable":false (WGridGetCellReal with a value
//                      reference tells the program)
//   cell DIALOG GRID ROW COL TEXT  the same into a grid of loaded dialog
//                      DIALOG, current or not. A cell line whose first
//                      four words are numbers is read so when DIALOG is a
//                      loaded dialog and GRID a Grid field of it (or of one
//                      of its pages), else as the line above: programs' dialog
//                      ids (100..999) and field ids (1000 up) do not meet.
//                      The record names the dialog. During a modal dialog
//                      it may name only that dialog or its pages
//   tree FIELD ID      selects the item of id ID of a tree view of the current
//                      dialog (0: none); the model takes it, no message
//   choose FIELD N     chooses item N of a drop list or a list box of the current dialog
//                      (the model first, then a Field_Changed message; the
//                      item already chosen queues nothing)
//   track FIELD POS    moves a track bar of the current dialog to position POS
//                      (the model first, then a Field_Changed message; the
//                      position it holds already queues nothing)
//   slide FIELD POS    the same as track
//   timer              the next expiry of the running timers: the virtual
//                      clock moves to the end of the period that ends first
//                      (no timer running: refused)
//   tab FIELD PAGE     shows page PAGE (a page dialog's id) of a tab control of
//                      the current dialog; the model takes it, no message
//   enter FIELD ROW COL  the user moves into a cell of a grid of the current
//                      dialog (row first): the model's current cell becomes
//                      it; a grid with report_changes then queues a
//                      Field_Changed with the cell left and the cell entered
//                      (WInfoGridCell; the cell the user is in as both for
//                      a click in it), one without queues nothing
//                      ("queued":false). A cell outside the grid or a
//                      disabled grid (WGridState) is refused. A click in a
//                      check box: `cell G R C 1`, then `enter G R C`
//   treecheck FIELD ID 0|1  unticks or ticks the check box of a tree item
//                      (one the program gave a check state); no message
//   expand FIELD ID 0|1  hides or shows a tree item's children; no message
//   colour R G B|cancel  answers the next colour picker (components 0..255)
//   field ID [WIN]     field change
//   close WIN          close request of a window (or of a dialog, by its id)
//   expose WIN | resize WIN
//   press WIN B X Y | release WIN B X Y | move WIN X Y   pointer actions
//                      (while the program has their kind switched off by
//                      WMessageEnable: taken, recorded with "queued":false,
//                      and the wait goes on with the next line)
//   glpress DIALOG FIELD B PX PY | glrelease DIALOG FIELD B PX PY |
//   glmove DIALOG FIELD PX PY   pointer actions on drawing area FIELD (a
//                      Gl_Area) of loaded dialog DIALOG at pixel PX, PY of
//                      the area (integers, y downwards; outside the area
//                      allowed, as in a drag): the message's window is the
//                      dialog, field the area, pixel_x and pixel_y the
//                      pixel, x and y the pixel as fractions of the area
//                      (y upwards); switched off by WMessageEnable as above
//   glresize DIALOG FIELD W H   the user resizes the drawing area to W x H
//                      logical pixels: the view's size changes and a
//                      Resize message is queued (window the dialog, field
//                      the area, value1 W, value2 H); the size it has
//                      already queues nothing ("queued":false)
// A field that is not a Gl_Area of a loaded dialog is refused (status 1).
// A box with a single OK button closes by itself and takes no line. A wait
// that the script cannot satisfy (it has ended, or its next line answers
// something else) ends the program with status 1
// and a message naming the pending wait. So does a line that presses what
// the user could not press: a disabled menu command (or one under a disabled
// popup), a tool button that is disabled or not on the tool bar, a command
// not in the loaded menu or tool bar, a push button or field that is not in
// the dialog, disabled or hidden, a set/check/radio that does not fit the
// field's kind, or an Integer or Real field's entry that is not a number (or
// an Integer's outside its range), a
// cell outside the grid, read-only or disabled, an item outside the list or tree. (With no
// menu loaded, or no such dialog loaded, menu and button lines pass as plain
// messages.) set, check, radio, cell and tree change the model when their turn
// comes in a wait for a user action and enter no message; during a modal
// dialog only set, check, radio, cell, tree, choose, button and close of that
// dialog may come (and enter, treecheck, expand, track and tab, the other
// entries).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/os.hpp"  // Json_String

namespace kestrel::gui {

// Starts the layer with the headless backend: script is the script's text,
// log_path the record file (empty: none). With keep_record the record lines
// are also kept in memory for Headless_Record.
void Gui_Start_Headless(std::string_view script, std::string_view log_path = {}, bool keep_record = true);

// The record lines kept since the headless start.
const std::vector<std::string>& Headless_Record();


}  // namespace kestrel::gui
