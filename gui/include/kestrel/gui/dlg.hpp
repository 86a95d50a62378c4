// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs of the GUI layer, model first: a program registers its dialogs as
// plain data (a control table), WDialogLoad builds a model of typed field
// values that the calls below change and answer from, and the backend
// mirrors it. The layer keeps the current dialog. Depends on gui core and gr
// (a Picture field shows a bitmap's drawing).
//
// A wrong field id, or a call that does not fit the field's kind (an integer
// put into a check box, a string read from a spin field), is ignored as the
// kit ignores it: a put changes nothing, a get answers the empty value (an
// empty text, 0, false); the call is still recorded. Without a current
// dialog every call but WDialogLoad is ignored the same way.
#pragma once

#include <optional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/gr.hpp"

namespace kestrel::gui {

// Kinds of dialog fields. Label and Group_Box show their text; String is a
// line of text, Integer a spin field, Real a line for a real number;
// Check_Box and Radio_Button are on or off (radio buttons of one group
// exclude each other); a Push_Button enters a message when pressed. A Grid
// is a table of cells with one row per item (the program sets the number of
// rows) and the columns of its resource; a Drop_List (combo box) offers a
// list of items of which the user chooses one; a Tree shows items in a
// hierarchy, of which the user selects one. A Text_Box is a text of several
// lines (lines end in "\r\n" in the program's text, as the kit's multi-line
// edit gives them), shown in a fixed-pitch font when its resource asks. A
// List_Box is a single-selection list of text items always shown (not
// dropping down); the program and the user treat it as a Drop_List (see
// Drop lists).
enum class Field_Kind : int {
    Label = 1,
    Group_Box = 2,
    String = 3,
    Integer = 4,
    Real = 5,
    Check_Box = 6,
    Radio_Button = 7,
    Push_Button = 8,
    Grid = 9,
    Drop_List = 10,
    // A progress bar set by the program (see Progress bars).
    Progress_Bar = 11,
    // A tree view of items whose ids the program chooses (see Tree views).
    Tree = 12,
    // A text of several lines (see WDialogPutString).
    Text_Box = 13,
    // A list of items always shown, of which the user chooses one (see Drop lists).
    List_Box = 14,
    // A track bar (slider) the user moves within a range (see Track bars).
    Track_Bar = 15,
    // A picture: what an off-screen bitmap showed when the program put it
    // (see Pictures); the user does nothing with it.
    Picture = 16,
    // An OpenGL drawing area: a 3-D view once the program opens it
    // (Gl_Open_Field, gl_lists.hpp); its pointer actions and size changes
    // are messages (see Drawing areas in gl_lists.hpp). Its size in pixels
    // is the resource's width and height (both above 0), else its place in
    // a placed dialog, else 640 x 480.
    Gl_Area = 17,
    // A tab control whose pages are dialogs of their own (see Tab controls).
    Tab = 20,
};

// Kinds of a grid column's cells: a text, an integer, a real number, a
// check box, an option (a drop list in each cell of the column, whose items
// the column holds: Grid_Column::items, WGridPutMenu).
enum class Cell_Kind : int { Text = 1, Integer = 2, Real = 3, Check_Box = 4, Option = 5 };

// One column of a Grid field: its header, the kind of its cells, its width
// in the dialog's units (0: the backend's choice), whether the user may edit
// its cells, and for a Real column the Fortran format its values are shown
// in when a put names none, such as "(F10.4)" (empty: the shortest text that
// reads back as the value).
struct Grid_Column {
    std::string header = {};
    Cell_Kind kind = Cell_Kind::Text;
    int width = 0;
    bool read_only = false;
    std::string format = {};
    // An Option column: the items its cells offer (a cell starts with none chosen).
    std::vector<std::string> items = {};
    // A Text column: the user's entry keeps at most this many characters (0: any).
    int max_length = 0;
};

// A field's place in its dialog's units (see Placed dialogs): x and y of
// its upper left corner, its width and height. A horizontal unit is a
// quarter of the dialog font's mean character width, a vertical one an
// eighth of its line height, as the kit's resource editor gives them.
struct Dialog_Units {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Dialog_Units&, const Dialog_Units&) = default;
};

// The most rows a grid takes (WGridRows of more is ignored).
inline constexpr int Grid_Max_Rows = 10000;

// One row of a dialog's control table. label is the text shown: the caption
// of a label, group box, check box, radio button or push button, the row
// label beside a String, Integer or Real field (may be empty). group joins
// radio buttons (the same non-zero group: one group). beside, for a
// Push_Button that belongs to a field (a Browse button beside the field it
// fills): that field's id; the button is laid out on the field's row, after
// it. 0, or an id that names no field of the dialog other than a push button
// or a group box: the row of push buttons at the bottom. columns, for a
// Grid: its columns in order. items, for a Drop_List or a List_Box: the items it starts
// with (the first chosen; none: an empty list, nothing chosen). pages, for
// a Tab: the ids of its page dialogs in tab order.
struct Dialog_Field {
    int id = 0;
    Field_Kind kind = Field_Kind::Label;
    std::string label = {};
    int group = 0;
    int beside = 0;
    std::vector<Grid_Column> columns = {};
    std::vector<std::string> items = {};
    std::vector<int> pages = {};
    // A Grid whose cell entries are reported: after the model takes a
    // user's entry, a Field_Changed message (window the dialog, value1 and
    // value2 the grid) is queued (the kit's field-change messages of a
    // dialog shown with them enabled). Off: a cell entry queues nothing.
    bool report_changes = false;
    // A Text_Box shown in a fixed-pitch font (columns of numbers line up),
    // at font_points points (0: the backend's default size; font_points
    // applies to a Text_Box without fixed_pitch too).
    bool fixed_pitch = false;
    int font_points = 0;
    // An Integer field's range: the spin box steps and takes values from
    // minimum to maximum (see Spin fields). The defaults are the whole range
    // of long; minimum above maximum is read as the range between them.
    long minimum = std::numeric_limits<long>::min();
    long maximum = std::numeric_limits<long>::max();
    // A Picture's size in pixels: both above 0 fix the field at that size
    // from the load on (a larger picture is cut at its right and bottom, a
    // smaller one has the dialog's background beside it); otherwise the
    // field takes the size of the picture put into it (nothing while empty).
    int width = 0;
    int height = 0;
    // Its place in a placed dialog (Dialog_Resource::unit_width above 0);
    // ignored otherwise.
    Dialog_Units place = {};
    // A String field: what the user types keeps at most max_length
    // characters (0: any), its letters turned to upper case as typed when
    // upper_case is set. The program's puts are taken as they are.
    int max_length = 0;
    bool upper_case = false;
};

// An Integer field (a spin box) with its label and range.
inline Dialog_Field Spin_Field(int id, std::string label, long minimum, long maximum) {
    Dialog_Field f{id, Field_Kind::Integer, std::move(label)};
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

struct Dialog_Resource {
    int id = 0;
    std::string caption = {};
    std::vector<Dialog_Field> fields = {};  // in the order they are laid out
    // The kit's field-change messages with the field left and the field
    // entered: when the user moves the keyboard focus out of a String,
    // Real, Integer or Text_Box field of the dialog (or of its pages), a
    // Field_Changed message is queued with window the dialog, value1 the
    // field left and value2 the field entered (0 when the focus went to no
    // field of the dialog), whether the text changed or not. Check boxes,
    // radio buttons, spin steps, drop lists, list boxes and the rest report
    // as without the flag (value1 = value2 = the field). Off: a focus move
    // queues nothing. The headless script's `change LEFT ENTERED` line is
    // such a move.
    bool report_focus_changes = false;
    // A placed dialog: its size in dialog units (both above 0). Its fields
    // are shown at the places their resource gives (Dialog_Field::place),
    // not laid out row by row; a field with an empty place (width or
    // height 0) and the row labels of fields are not shown. Off (0): the
    // dialog is laid out as a form.
    int unit_width = 0;
    int unit_height = 0;
    // The font size, in points, its units are measured in and its texts
    // shown at (0: the layer's font), so that a dialog drawn for a small
    // font keeps its proportions and its texts their room.
    int unit_points = 0;
};

// A placed dialog's size in its units ({0, 0, width, height}; all 0 for a
// dialog laid out as a form or not loaded) and a field's place in the
// current dialog (all 0 for a wrong field or a dialog not placed).
Dialog_Units Dialog_Place(int dialog);
Dialog_Units Dialog_Field_Place(int field);

// Registers a dialog by id (a later registration replaces the earlier); kept
// for the program's life like the menus, not recorded.
void Register_Dialog(const Dialog_Resource& dialog);

// Loads a registered dialog (not shown yet) and makes it current: String
// fields start empty, Integer and Real at 0, check boxes and radio buttons
// off except the first radio button of each group, grids without rows, drop
// lists and list boxes with the resource's items and the first chosen, text
// boxes empty, every field enabled.
// Loading a dialog that is loaded already starts it afresh. An id that was
// never registered ends the program with a message (a fault of the program).
void WDialogLoad(int dialog);

// The kit's modes of WDialogShow. Modal: the layer runs its own loop until a
// push button of the dialog is pressed (the kit closes a modal dialog on any
// of its push buttons) or the user closes the dialog, which counts as push
// button 2 (Cancel); WDialogShow then hides the dialog (it stays loaded) and
// returns; Dialog_Exit_Button tells which. Actions for other windows that
// arrive meanwhile stay queued, in order, for the caller's loop; other
// actions in the dialog are dropped. Semi_Modeless: shown, and WDialogShow
// returns at once; the caller's own message loop serves it: a push button
// enters the FIFO as Message_Kind::Push_Button with window = the dialog id
// and value1 = the button, the user's close as Close_Request with window =
// the dialog id. Both keep the other windows from the user while shown.
// Modeless is served as Semi_Modeless but leaves the other windows usable.
enum class Dialog_Mode : int { Modal = 1, Modeless = 2, Semi_Modeless = 3 };

// Default position for WDialogShow: the backend places the dialog.
inline constexpr int Dialog_Default_Position = -1;

// Shows the current dialog at x, y (pixels; Dialog_Default_Position: the
// kit's default) with the keyboard focus on field focus_field (0: the
// first field that takes it).
void WDialogShow(int x, int y, int focus_field, Dialog_Mode mode);

// The row of the current dialog's layout that holds a field, 1 at the top:
// every field but a push button takes a row of its own in table order (a
// group box the row of its title), a push button the row of the field it
// belongs to (Dialog_Field::beside), or else the last row, below every
// field, which holds the push buttons that belong to no field. 0 for a wrong
// id or without a current dialog.
int Dialog_Field_Row(int field);

// The current dialog's default push button, which the user's Return presses:
// push button 1 (OK) when the dialog has one, else 0 (none).
int Dialog_Default_Button();

// The push button that closed the last modal dialog (2 when the user closed
// it otherwise), 0 before any.
int Dialog_Exit_Button();

// Makes a loaded dialog current (an id that is not loaded is ignored).
void WDialogSelect(int dialog);

// The current dialog's id, 0 when none is loaded.
int Current_Dialog();

// Text of a String or Text_Box field, or the caption of a Label, Group_Box,
// Check_Box, Radio_Button or Push_Button. A Text_Box's lines end in "\r\n"
// (none after the last line unless the text ends in a line break) both ways:
// the program puts them so and reads them so, whatever the toolkit's own
// line ends.
void WDialogPutString(int field, std::string_view text);
std::string WDialogGetString(int field);

// Value of an Integer field.
void WDialogPutInteger(int field, long value);
long WDialogGetInteger(int field);

// Value of a Real field, shown under a Fortran format such as "(F6.3)"
// (leading blanks dropped); an empty format shows the shortest text that
// reads back as the same value ("0.7"). An invalid format shows the value
// as the empty format does.
void WDialogPutReal(int field, double value, std::string_view format = {});
double WDialogGetReal(int field);

// State of a Check_Box.
void WDialogPutCheckBox(int field, bool checked);
bool WDialogGetCheckBox(int field);

// Radio groups: WDialogPutRadioButton turns the named button on and the
// others of its group off; WDialogGetRadioButton takes any button of a group
// and answers the 1-based position, within the group in table order, of the
// button that is on (0 when none is).
void WDialogPutRadioButton(int field);
int WDialogGetRadioButton(int field);

// Field states of WDialogFieldState. A disabled field is shown greyed and
// takes no entry; a hidden one is not shown. Neither can be typed into or
// pressed; their values stay in the model.
enum class Field_State : int { Disabled = 0, Enabled = 1, Hidden = 3 };

void WDialogFieldState(int field, Field_State state);
Field_State Dialog_Field_State(int field);

// Removes the current dialog (shown or not); the dialog loaded before it, if
// any is still loaded, becomes current.
void WDialogUnload();

// Hides the current dialog: it is no longer shown but stays loaded and
// current, with its fields as they are, until the next WDialogShow. A
// dialog served in a window's panel or client area is not hidden (it is
// part of that window); nothing happens without a current dialog or when
// it is not shown.
void WDialogHide();

// ---- Drop lists -----------------------------------------------------------
// A List_Box takes every call of this block as a Drop_List does (items,
// choice, the user's choice and its Field_Changed message, the headless
// `choose` line); only its look differs: its items are always shown.
// WDialogPutMenu replaces the items of a Drop_List and chooses item chosen
// (1-based; 0 or a number outside the list: none). WDialogPutOption chooses
// an item (0: none; outside the list: ignored); WDialogGetOption answers the
// chosen item, 0 when none is. When the user chooses another item the model
// takes it first, then a Field_Changed message enters the FIFO with window
// the dialog id, value1 the field and value2 the field that has the input
// focus (the list itself); choosing the item already chosen queues nothing.
void WDialogPutMenu(int field, const std::vector<std::string>& items, int chosen);
void WDialogPutOption(int field, int chosen);
int WDialogGetOption(int field);

// The items of a Drop_List or List_Box of the current dialog as the model holds them
// (empty for a wrong field).
std::vector<std::string> Dialog_Menu_Items(int field);

// ---- Grids ----------------------------------------------------------------
// Cells are named by column and row, both 1-based, in the kit's order
// (field, column, row). A cell outside the grid, or a call that does not
// fit its column's kind, is ignored as a wrong field is: a put changes
// nothing, a get answers the empty value. New rows start with empty texts,
// 0 and unticked boxes; rows cut off are gone.
void WGridRows(int field, int rows);
int Grid_Row_Count(int field);

// A Text cell.
void WGridPutCellString(int field, int column, int row, std::string_view text);
std::string WGridGetCellString(int field, int column, int row);

// An Integer cell.
void WGridPutCellInteger(int field, int column, int row, long value);
long WGridGetCellInteger(int field, int column, int row);

// A Real cell, shown under format (empty: the column's format; see
// WDialogPutReal for the rest).
void WGridPutCellReal(int field, int column, int row, double value, std::string_view format = {});
double WGridGetCellReal(int field, int column, int row);

// Integer and Real cells take whatever the user types, as the kit's grid
// does, and keep the text; a text that does not read as a number of the
// column's kind ("1.5x", "", "1.5" in an Integer cell) leaves the value 0.
// These readers tell it: false when the user's text of the cell does not
// read as a number (value 0 then), or for a cell the call does not fit
// (value 0); true with the value otherwise. The one-value getters above
// answer 0 for such a cell. A program's put makes the cell readable again.
bool WGridGetCellInteger(int field, int column, int row, long& value);
bool WGridGetCellReal(int field, int column, int row, double& value);

// A Check_Box cell.
void WGridPutCellCheckBox(int field, int column, int row, bool checked);
bool WGridGetCellCheckBox(int field, int column, int row);

// Puts one value into the Real cell of every row of a column (a "Set all"
// button's work), as WGridPutCellReal does for each; one call, one record line.
void WGridPutColumnReal(int field, int column, double value, std::string_view format = {});

// ---- Grid cell states -------------------------------------------------------
// A cell's own state, beside its column's read_only: Enabled takes the
// user's entries as its column allows; Read_Only shows the value and takes
// none; Disabled shows it greyed and takes none (a check box that cannot be
// ticked in some rows). The program's puts change the value whatever the
// state. New rows start Enabled.
enum class Cell_State : int { Disabled = 0, Enabled = 1, Read_Only = 2 };

void WGridStateCell(int field, int column, int row, Cell_State state);
// The state of a cell of the current dialog (Disabled for a wrong cell).
Cell_State Grid_Cell_State(int field, int column, int row);

// ---- Tree views -------------------------------------------------------------
// A Tree field holds items in a hierarchy, each with a text and an id of the
// program's choosing (positive, unique within the tree), so that the
// program reads back which of its things the user selected. The user
// selects at most one item. Items are shown in table order: an item, then
// its children, then its next sibling.
struct Tree_Item {
    int id = 0;
    int parent = 0;  // the id of the item it is a child of, 0 at the top
    int depth = 0;   // 0 at the top
    std::string text = {};
    // Its children shown (the items start expanded); its check box, shown
    // once the program has set a check state (checkable), ticked or not.
    bool expanded = true;
    bool checkable = false;
    bool checked = false;
};

// How WTreeInsertItem places an item relative to another: as the other's
// last child, or as its sibling right after it (after its children).
enum class Tree_Relation : int { Child = 1, Sibling = 2 };

// Inserts item id with its text relative to item relative; relative 0 names
// the root, under which the item becomes the last top-level item whatever
// the relation. An id that is not positive or is in the tree already, or a
// relative that is not in the tree, is ignored (recorded as ignored).
void WTreeInsertItem(int field, int relative, Tree_Relation relation, int id, std::string_view text);
// Removes every item (the selection with them).
void WTreeClear(int field);
// Selects item id (0: none; an id not in the tree is ignored).
void WTreeSelect(int field, int id);
// The id of the selected item, 0 when none is.
int WTreeGetSelected(int field);
// The items of a Tree of the current dialog in table order (empty for a
// wrong field).
std::vector<Tree_Item> Tree_Items(int field);
// ---- Progress bars ------------------------------------------------------
// A progress-bar field shows how far a task has come: a position within a
// range, both set by the program (the user cannot change it). It is loaded
// with the range 0..100 at position 0. A position outside the range is
// shown at the nearer end (the model keeps it clamped).

void WDialogRangeProgressBar(int field, int minimum, int maximum);
void WDialogPutProgressBar(int field, int value);
// The model's position and range of a progress bar (0 for a wrong field).
int Dialog_Progress_Value(int field);
int Dialog_Progress_Minimum(int field);
int Dialog_Progress_Maximum(int field);

// ---- Spin fields ------------------------------------------------------------
// An Integer field is a spin box holding a value within its range
// (Dialog_Field::minimum and maximum at load; WDialogRangeInteger later). It
// is loaded at the value of its range nearest 0. A value the program puts
// outside the range is kept at the nearer end, as a spin box keeps it; a new
// range moves the value into it. The user types or steps to a value of the
// range (the headless `set` line types; a number outside the range cannot
// be typed, and ends the script as another refused entry does).
void WDialogRangeInteger(int field, long minimum, long maximum);
// The model's range of an Integer field (0 for a wrong field).
long Dialog_Integer_Minimum(int field);
long Dialog_Integer_Maximum(int field);

// ---- Track bars -----------------------------------------------------------
// A track-bar field (a slider) holds a position within a range, both set by
// the program; the user moves it to another position of the range. It is
// loaded with the range 0..100 at position 0. A position the program puts
// outside the range is kept at the nearer end; a new range moves the
// position into it. When the user moves the bar the model takes the new
// position first, then a Field_Changed message enters the FIFO with window
// the dialog id and value1 and value2 the field; a move to the position it
// already holds queues nothing.
void WDialogRangeTrackBar(int field, int minimum, int maximum);
void WDialogPutTrackBar(int field, int position);
int WDialogGetTrackBar(int field);
// The model's range of a track bar (0 for a wrong field).
int Dialog_Track_Minimum(int field);
int Dialog_Track_Maximum(int field);

// ---- Tab controls -----------------------------------------------------------
// A Tab field shows pages, each a registered dialog of its own
// (Dialog_Field::pages, in tab order; a tab's title is its page's caption).
// WDialogLoad of the dialog that holds the tab control loads every page with
// it (loaded dialogs that WDialogSelect makes current, so that the program
// puts and reads their fields as any dialog's); WDialogUnload of it unloads
// them. A page is loaded as WDialogLoad loads any dialog; the tab control
// starts on its first page with every page enabled. The program chooses the
// page shown and enables or disables pages; the user shows another enabled
// page (the model takes it, no message is queued). The fields of a page take
// the user's entries only while the dialog is shown and the page is the one
// shown and enabled; their messages (push buttons, field changes) carry as
// window the dialog that holds the tab control, so that one loop serves the
// dialog and its pages. A user's entry or push button that names a field of
// the dialog's pages rather than of the dialog itself reaches that page.

// Shows page (a page dialog's id) of the current dialog's tab control
// field; a page not in the control is ignored.
void WDialogSetTab(int field, int page);
// The page shown by the current dialog's tab control field (0 for a wrong field).
int WDialogGetTab(int field);
// Enables (Field_State::Enabled) or disables (Disabled) a page of the current
// dialog's tab control; a disabled page's tab is greyed and cannot be chosen
// by the user. Hidden, or a page not in the control, is ignored.
void WDialogTabState(int field, int page, Field_State state);
// The state of a page of the current dialog's tab control (Disabled for a
// wrong field or page).
Field_State Dialog_Tab_State(int field, int page);

// ---- Field colours -----------------------------------------------------------
// Paints a field of the current dialog in a background colour: a colour
// swatch is an empty Label beside a colour button, painted in the colour it
// shows. A field starts with the backend's own colours.
void WDialogColour(int field, Colour background);
// The colour a field of the current dialog was painted in (none: never painted, or a wrong field).
std::optional<Colour> Dialog_Field_Colour(int field);

// ---- Pictures ----------------------------------------------------------------
// A Picture field shows a drawing made on an off-screen bitmap (gr.hpp:
// WBitmapCreate, IGrSelect(Gr_Select_Bitmap, ...), the drawing calls). It is
// loaded empty. WDialogPutImage copies what the bitmap shows at the time of
// the call (its display list and its pixel size) into the field, so that the
// program may draw on the bitmap afresh or destroy it and the picture stays
// as it was put; bitmap 0, or a handle that is not open, empties the field.
// The picture is shown at its own pixel size from the field's upper left
// corner (see Dialog_Field::width and height for the field's size).
void WDialogPutImage(int field, int bitmap);
// The bitmap whose drawing a Picture of the current dialog shows (the
// handle as put; 0 when empty or for a wrong field), the picture's pixel
// size (0 when empty), and its display list as copied (empty likewise).
int Dialog_Picture_Bitmap(int field);
int Dialog_Picture_Width(int field);
int Dialog_Picture_Height(int field);
const std::vector<Gr_Primitive>& Dialog_Picture(int field);

// Shows an image file (PNG or BMP; in Qt any format QImage reads) in a
// Picture field of the current dialog at the image's pixel size, as a put
// bitmap's drawing is shown: Dialog_Picture_Bitmap 0, Dialog_Picture_Width
// and _Height the image's size, Dialog_Picture one Image primitive of its
// pixels over the picture (none headless, which reads only the size). False,
// with the field left as it was, when the field is no Picture of the current
// dialog, the file does not exist or is no image the backend reads; why,
// when given, then says so naming the file.
bool WDialogPutImageFile(int field, std::string_view path, std::string* why = nullptr);

// ---- Dialog captions, sizes and fields cleared ---------------------------------
// The current dialog's caption (title bar), set at run time.
void WDialogTitle(std::string_view title);
// The largest dialog the layer shows, in pixels: a 1280 x 800 screen less
// a window's frame (8 px at each side and at the bottom, a 32 px title
// bar). A dialog whose fields need more room shows them in a scrolled area
// of that size, its row of push buttons kept in view below them, and a
// grid with more columns than fit scrolls them sideways.
// On a smaller screen a dialog is at most the screen's work area less that
// frame (Window_Frame_Width x Window_Frame_Height).
inline constexpr int Window_Frame_Width = 16;
inline constexpr int Window_Frame_Height = 40;
inline constexpr int Dialog_Max_Width = 1280 - Window_Frame_Width;
inline constexpr int Dialog_Max_Height = 800 - Window_Frame_Height;
// The widest a grid is made to show all its columns (room left for the
// margins and frames of a dialog, a tab and its page, and a scroll bar).
inline constexpr int Grid_Max_Width = Dialog_Max_Width - 128;
// The current dialog's size in pixels (0 for either: the backend's choice,
// as loaded), each at most Dialog_Max_Width and Dialog_Max_Height.
void WDialogSize(int width, int height);
// The size WDialogSize last set, as bounded (0, 0 as loaded or for a wrong dialog).
int Dialog_Width(int dialog);
int Dialog_Height(int dialog);

// A Real field's range: a value the program puts outside it is kept at the
// nearer end; a new range moves the value into it; the user cannot type a
// value outside it (the headless `set` line is then refused). Minimum above
// maximum is read as the range between them. Loaded with the whole range
// of double.
void WDialogRangeReal(int field, double minimum, double maximum);
double Dialog_Real_Minimum(int field);
double Dialog_Real_Maximum(int field);

// The steps of an Integer spin field: small_step for an arrow or arrow key,
// large_step for Page Up/Down (both at least 1; 0 or less keeps that step).
// Loaded with 1 and 10. The whole-number form ignores Real fields.
void WDialogSpinnerStep(int field, long small_step, long large_step);
inline void WDialogSpinnerStep(int field, int small_step, int large_step) {
    WDialogSpinnerStep(field, static_cast<long>(small_step), static_cast<long>(large_step));
}
long Dialog_Spinner_Small_Step(int field);
long Dialog_Spinner_Large_Step(int field);
// The steps of a Real field: small_step for the Up/Down arrow keys,
// large_step for Page Up/Down (each finite and above 0; another value keeps
// that step). A Real field is loaded without steps: it does not step until
// it is given them (a step given alone serves for both). This form ignores
// Integer fields. A step keeps the value within the field's range and
// writes it with the decimals of its text or of the step, whichever has
// more; a field that shows no number does not move.
void WDialogSpinnerStep(int field, double small_step, double large_step);
double Dialog_Spinner_Real_Small_Step(int field);
double Dialog_Spinner_Real_Large_Step(int field);

// Empties a field: the text of a String or Text_Box; an Integer or Real
// field shows no number (its getter answers 0 and sets the last error
// Error_Bad_Number until the program puts a value or the user types one);
// a Check_Box is unticked; a Drop_List or List_Box loses its items; a Tree
// its items; a Grid's cells are cleared as WGridClearCell clears them (the
// rows stay). Other kinds are ignored.
void WDialogClearField(int field);

// The text of a Drop_List's or List_Box's chosen item (empty when none is).
std::string WDialogGetMenu(int field);

// ---- Grid headers, columns and rows -------------------------------------------
// The columns of a grid replaced at run time (a column template): the rows
// stay; a cell keeps its value where its column keeps its kind, others
// start empty. Grid_Columns answers the columns as the model holds them
// (headers changed by WGridLabelColumn included).
void WGridColumns(int field, const std::vector<Grid_Column>& columns);
std::vector<Grid_Column> Grid_Columns(int field);

// Header texts: of a row (empty: the row's number, as loaded; a new row
// starts so) and of a column (its Grid_Column::header).
void WGridLabelRow(int field, int row, std::string_view text);
void WGridLabelColumn(int field, int column, std::string_view text);
std::string Grid_Row_Label(int field, int row);
std::string Grid_Column_Label(int field, int column);

// Deletes count rows from row on (row 1-based); the rows below move up with
// their cells, states, colours and labels, and the grid has count fewer
// rows. Rows past the last are not there to delete: the count is cut at the
// grid's end; a row outside the grid or a count below 1 is ignored.
void WGridDeleteRows(int field, int row, int count);

// The cell empty again: a Text cell's text, an Integer or Real cell shows no
// number (it reads as unreadable, as a user's empty entry does), a
// Check_Box unticked, an Option cell with none chosen. Its state and colours
// stay.
void WGridClearCell(int field, int column, int row);

// ---- Option cells --------------------------------------------------------------
// WGridPutMenu sets the items of an Option column (every cell of it offers
// them); a cell whose chosen item is past the new list has none chosen.
// WGridPutCellOption chooses item option (1-based; 0: none; outside the
// list: ignored) of a cell; WGridGetCellMenu answers the chosen item (0:
// none) and, with text, its text. The user's choice in a cell (the
// headless `cell` line with the item's number) is taken as any cell entry.
void WGridPutMenu(int field, int column, const std::vector<std::string>& items);
void WGridPutCellOption(int field, int column, int row, int option);
int WGridGetCellMenu(int field, int column, int row);
int WGridGetCellMenu(int field, int column, int row, std::string& text);

// ---- Cell colours and the whole grid's state ---------------------------------
// A cell's text colour and background (none: the grid's default); every
// kind of cell takes them. New rows start with the defaults.
void WGridColourCell(int field, int column, int row, Colour text, std::optional<Colour> background = std::nullopt);
std::optional<Colour> Grid_Cell_Text_Colour(int field, int column, int row);
std::optional<Colour> Grid_Cell_Background(int field, int column, int row);

// The state of the whole grid, over its cells' own states: Disabled shows
// it greyed and takes no entry nor move into a cell, Read_Only shows it and
// takes no entry (the user may still move from cell to cell), Enabled
// leaves each cell to its own state. Loaded Enabled; kept by WGridRows.
void WGridState(int field, Cell_State state);
Cell_State Grid_State(int field);

// ---- Cell moves and the current message -----------------------------------------
// A grid holds the cell the user is in (none, 0 0, as loaded). When the
// user moves into a cell (a click, an arrow key; the headless `enter` line)
// the model takes the new cell first; a grid with report_changes then
// queues a Field_Changed message (window the dialog, value1 and value2 the
// grid) whose cell left is the cell the user was in and whose cell entered
// the new one: the same cell for a click in the cell the user is in (a
// check box clicked). A user's entry into a cell reported by report_changes
// carries that cell as both.
struct Grid_Cell_Move {
    int column_left = 0, row_left = 0;
    int column_entered = 0, row_entered = 0;
    friend bool operator==(const Grid_Cell_Move&, const Grid_Cell_Move&) = default;
};
// The cell left and the cell entered of the message last taken by
// Get_Message or Peek_Message (all 0 when it was not a grid's).
Grid_Cell_Move WInfoGridCell();
// The cell a grid of the current dialog holds (0 0: none).
Grid_Cell_Move Grid_Current_Cell(int field);

// ---- The last error -------------------------------------------------------------
// A dialog or grid call that could not do its work leaves an error code
// that WInfoError answers once: the call resets it to Error_None. A program
// clears it (a WInfoError call) before reading a row of cells and tests it
// after. Error_Wrong_Field: a call the layer ignored (no current dialog, a
// wrong field, cell, kind or value). Error_Bad_Number: an Integer or Real
// cell or field read whose text does not read as a number (cleared or
// typed so).
inline constexpr int Error_None = 0;
inline constexpr int Error_Wrong_Field = 1;
inline constexpr int Error_Bad_Number = 2;
int WInfoError();

// ---- Tree views by the kit's names ----------------------------------------------
// WDialogInsertTreeViewItem and WDialogGetTreeView are WTreeInsertItem and
// WTreeGetSelected. WDialogSetTreeViewString changes an item's text. An
// item's state: Expanded or Collapsed shows or hides its children;
// Checked or Unchecked ticks or clears its check box (shown from the first
// such call on). An id not in the tree is ignored.
enum class Tree_State : int { Collapsed = 0, Expanded = 1, Unchecked = 2, Checked = 3 };
struct Tree_Item_State {
    bool expanded = false;
    bool checked = false;
};
void WDialogInsertTreeViewItem(int field, int relative, Tree_Relation relation, int id, std::string_view text);
int WDialogGetTreeView(int field);
void WDialogSetTreeViewString(int field, int id, std::string_view text);
void WDialogSetTreeViewState(int field, int id, Tree_State state);
// The state of an item (both false for a wrong field or id).
Tree_Item_State WDialogGetTreeViewState(int field, int id);

}  // namespace kestrel::gui
