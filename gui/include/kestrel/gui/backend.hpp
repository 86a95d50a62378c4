// SPDX-License-Identifier: GPL-3.0-or-later
// The interface between the GUI layer's models and its backends (headless,
// Qt). Programs never include it; a backend implements it and registers a
// factory under its name. Depends on gui core, win, sys, menu, dlg.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {

struct Gl_Frame;  // gl_lists.hpp

// A window as the layer holds it; backends mirror it.
// A command inserted into the root menu at run time (WMenuItemInsert).
struct Inserted_Command {
    int anchor = 0, item = 0;
    std::string text;
};

// The root window's bars after a swap or a restore (Swap_Root_Bars,
// Restore_Root_Bars): the menu (0: none), the bar of each slot 1..4 (0:
// none), the commands inserted into the menu in order, the swaps still to
// undo; applied false for a call ignored (the model as it stands).
struct Root_Bars_Change {
    bool restore = false, applied = true;
    int menu = 0;
    std::array<int, 4> tool_bars{};
    std::vector<Inserted_Command> inserted;
    int depth = 0;
};

struct Window_Model {
    int id = Root_Window;
    std::string title;
    int width = 0, height = 0;
    bool has_editor = false;
    Edit_Options edit_options = Edit_Options::Edit_Plain;
    std::string edit_file;
    std::string text;  // the editor's text
    // Opened through Window_Options (the root window only): the options are
    // recorded and mirrored.
    bool has_options = false;
    int flags = 0, x = -1, y = -1, menu = 0, tool_bar = 0;
    // The status bar: one entry per part (none: no status bar).
    struct Status_Part {
        int width = -1;  // ten-thousandths of the width; -1 the rest
        int style = 0;
        std::string text;
    };
    std::vector<Status_Part> status;
    // A child window opened with Child_Window_Options: its tool bar (0:
    // none) and whether it has a status bar, whose parts' widths are then
    // pixels (-1 the rest).
    bool child_options = false;
    int child_tool_bar = 0;
    bool child_status_bar = false;
    int child_menu = 0;  // its own menu bar (0: none)
    // A file viewer opened by Edit_File_In_Child: the layer closes it on its
    // close request.
    bool viewer = false;
};

// One cell of a grid: its text as shown, and its value by the column's kind.
struct Cell_Model {
    std::string text;
    long integer = 0;
    double real = 0.0;
    bool on = false;
    Cell_State state = Cell_State::Enabled;
    // Integer and Real cells: false while the user's text does not read as
    // a number of the column's kind (the value is then 0).
    bool readable = true;
    // WGridColourCell (none: the grid's default).
    std::optional<Colour> text_colour;
    std::optional<Colour> background;
};

// One field of a loaded dialog.
struct Field_Model {
    int id = 0;
    Field_Kind kind = Field_Kind::Label;
    std::string label;  // the resource's label text
    int group = 0;
    // String: the value; Label, Group_Box, Check_Box, Radio_Button,
    // Push_Button: the caption; Integer and Real: the value as shown.
    std::string text;
    long integer = 0;
    double real = 0.0;
    bool on = false;  // Check_Box, Radio_Button
    Field_State state = Field_State::Enabled;
    int beside = 0;  // Push_Button: the field whose row it sits on (0: the bottom row)
    // Grid: the columns, the row count and the cells row by row
    // (cells[(row - 1) * columns.size() + column - 1]).
    std::vector<Grid_Column> columns;
    bool report_changes = false;  // Grid: a user's cell entry queues Field_Changed
    int rows = 0;
    std::vector<Cell_Model> cells;
    std::vector<std::string> row_labels;  // Grid: one per row (empty: the row's number)
    Cell_State grid_state = Cell_State::Enabled;  // Grid: WGridState
    int current_column = 0, current_row = 0;      // Grid: the cell the user is in (0: none)
    // Integer and Real: false while the field shows no number (WDialogClearField).
    bool readable = true;
    // Real: the range; Integer: the spin box's steps.
    double real_min = std::numeric_limits<double>::lowest(), real_max = std::numeric_limits<double>::max();
    long small_step = 1, large_step = 10;
    // Real: the steps of the arrow keys and of Page Up/Down (0: the field
    // does not step, as a plain line).
    double real_small_step = 0.0, real_large_step = 0.0;
    // Text_Box: shown in a fixed-pitch font, at font_points (0: the default size).
    bool fixed_pitch = false;
    int font_points = 0;
    // Drop_List, List_Box: the items and the chosen one (1-based, 0: none).
    std::vector<std::string> items;
    int option = 0;
    // Tree: the items in table order and the selected one's id (0: none).
    std::vector<Tree_Item> tree;
    int tree_selected = 0;
    // Field_Kind::Progress_Bar: the range (the position is `integer`).
    int progress_min = 0, progress_max = 100;
    // Field_Kind::Track_Bar: the range (the position is `integer`).
    int track_min = 0, track_max = 100;
    // Integer: the spin box's range.
    long integer_min = std::numeric_limits<long>::min(), integer_max = std::numeric_limits<long>::max();
    // Field_Kind::Tab: the page dialogs in tab order, whether each is
    // enabled, and the one shown.
    std::vector<int> pages;
    std::vector<bool> page_enabled;
    int page = 0;
    // Painted by WDialogColour (none: the backend's own colours).
    std::optional<Colour> background;
    // Picture: the resource's size (0: the picture's own), and the picture
    // as put: the bitmap's handle, its pixel size and a copy of its display
    // list (handle 0, size 0 and no primitives when empty). picture_serial
    // counts the puts, so that a backend redraws only a changed picture.
    int picture_field_width = 0, picture_field_height = 0;
    // Its place in a placed dialog (Dialog_Resource::unit_width).
    Dialog_Units place;
    // String: the user's typing cut to max_length (0: any), upper-cased.
    int max_length = 0;
    bool upper_case = false;
    // Gl_Area: its size in logical pixels as loaded (the view's size, once
    // open, follows the user's resizing: Gl_Width, Gl_Height).
    int area_width = 0, area_height = 0;
    int picture_bitmap = 0, picture_width = 0, picture_height = 0;
    std::vector<Gr_Primitive> picture;
    unsigned picture_serial = 0;

    const Cell_Model* cell(int column, int row) const {
        if (column < 1 || column > static_cast<int>(columns.size()) || row < 1 || row > rows) return nullptr;
        return &cells[static_cast<std::size_t>(row - 1) * columns.size() + static_cast<std::size_t>(column - 1)];
    }
};

struct Dialog_Model {
    int id = 0;
    std::string caption;
    std::vector<Field_Model> fields;
    bool shown = false;
    Dialog_Mode mode = Dialog_Mode::Modal;
    int x = Dialog_Default_Position, y = Dialog_Default_Position;
    int focus = 0;
    // A page of a tab control: the dialog that holds it (0: none).
    int parent = 0;
    // WDialogSize (0: the backend's choice).
    int width = 0, height = 0;
    // A placed dialog's size in dialog units (0: laid out as a form).
    int unit_width = 0, unit_height = 0;
    int unit_points = 0;
    // Served in the panel pane of a split window (Window_Split_Dialog): the
    // panel's id and the window (0: a dialog of its own). Closing the window
    // takes the dialog out of it (no longer shown); it stays loaded.
    int panel = 0;
    int panel_window = 0;
    // Served as the client area of a window (Window_Dialog_Client): the
    // window (-1: none; the root window is 0). Closing the window takes the
    // dialog out of it (no longer shown); it stays loaded.
    int client_window = -1;
    // Dialog_Resource::report_focus_changes.
    bool report_focus_changes = false;

    const Field_Model* field(int id) const {
        for (const auto& f : fields)
            if (f.id == id) return &f;
        return nullptr;
    }
};

// What a dialog call did to a field, for the record.
enum class Field_Call { Put_String, Get_String, Put_Integer, Get_Integer, Put_Real, Get_Real,
                        Put_Check_Box, Get_Check_Box, Put_Radio_Button, Get_Radio_Button, Field_State,
                        Put_Menu, Put_Option, Get_Option,
                        Range_Progress_Bar, Put_Progress_Bar,
                        Range_Track_Bar, Put_Track_Bar, Get_Track_Bar, Range_Integer,
                        Range_Real, Spinner_Step, Clear_Field, Get_Menu };

// What a grid call did, for the record: the row count, a cell's put or get,
// a column's put.
enum class Grid_Call { Rows, Put_String, Get_String, Put_Integer, Get_Integer, Put_Real, Get_Real,
                       Put_Check_Box, Get_Check_Box, Put_Column_Real, State_Cell,
                       // The readers that tell whether the cell reads as a number.
                       Read_Integer, Read_Real,
                       // Column is the count of columns (Columns), row the
                       // row labelled (Label_Row), column the column
                       // labelled (Label_Column) or given items (Put_Menu);
                       // Delete_Rows: row the first deleted, column the count.
                       Columns, Label_Row, Label_Column, Put_Menu, Put_Option, Get_Menu, Colour_Cell, State,
                       Clear_Cell, Delete_Rows };

// What a tree call did, for the record: item is the id inserted, selected
// or read (Clear: 0).
enum class Tree_Call { Clear, Insert, Select, Get_Selected, Set_String, Set_State, Get_State };

// The queries of the current message and the last error, for the record.
enum class Info_Call { Grid_Cell, Error };

// What a tab-control call did, for the record: the page shown set or read,
// a page's state set.
enum class Tab_Call { Set_Tab, Get_Tab, Tab_State };

struct Box_Request {
    Box_Buttons buttons = Box_Buttons::Ok;
    Box_Icon icon = Box_Icon::Information;
    int default_button = 1;
    std::string text;
    std::string title;
};

enum class Selector_Kind { File, Directory };

struct Selector_Request {
    Selector_Kind kind = Selector_Kind::File;
    int flags = Select_Open;
    std::string filter;
    std::string title;
    std::string start;
};

// The user's choice: one path, or (several files chosen in a selector with
// Select_Multiple) their directory and names.
struct Selector_Answer {
    bool ok = false;
    std::string path;
    std::string directory;
    std::vector<std::string> names;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string_view name() const = 0;
    // False when the backend must not be destroyed during the program's
    // static destruction (the toolkit's own statics may be gone by then): at
    // exit without Gui_End it is then left to the process's end.
    virtual bool destroy_at_exit() const { return true; }
    virtual void display_size(int& width, int& height) = 0;

    virtual void window_opened(const Window_Model& w) = 0;
    virtual void window_closed(const Window_Model& w) = 0;
    virtual void window_selected(int id) = 0;
    // A window's title changed (w: the model, nullptr for a window that is
    // not open: the call was ignored).
    virtual void window_titled(int /*window*/, const Window_Model* /*w*/, std::string_view /*title*/) {}
    virtual void editor_opened(const Window_Model& w) = 0;
    // text was inserted at 0-based offset of w.text (already updated).
    virtual void editor_inserted(const Window_Model& w, std::size_t offset, std::string_view text) = 0;

    // Modal; returns the pressed button (1-based).
    virtual int show_box(const Box_Request& box) = 0;
    virtual Selector_Answer select(const Selector_Request& request) = 0;
    virtual void busy(bool on) = 0;

    // Delivers user actions into the FIFO (Post_Message): wait_for_messages
    // returns once at least one is queued; poll_messages never waits.
    virtual void wait_for_messages() = 0;
    virtual void poll_messages() = 0;
    // A message was taken from the FIFO by Get_Message or Peek_Message (or
    // by a modal dialog's loop).
    virtual void message_taken(const Message& m) = 0;
    // Called again and again while IOsCommand waits for a program: process
    // paint events (and the toolkit's other non-user events) and drop every
    // user action that arrived meanwhile; queue nothing, and leave the
    // messages queued before the wait as they are.
    virtual void pump_paint_only() = 0;

    // Menus and the tool bar of the root window (the states are the layer's:
    // Menu_Item_Enabled and its peers answer them).
    virtual void root_menu_loaded(const Menu_Resource& menu) = 0;
    // A tool bar was loaded into a slot of the root window (bar nullptr: the
    // slot emptied); by_window_open when WindowOpen loaded it (its own
    // record line says so).
    virtual void tool_bar_loaded(int slot, const Tool_Bar_Resource* bar, bool by_window_open) = 0;
    virtual void menu_state_set(int item, Menu_State_Kind kind, Item_State value) = 0;
    virtual void menu_string_set(int item, std::string_view text) = 0;
    // The menu bar and tool bars replaced at once (the command states are
    // the model's: a backend shows them as the queries answer).
    virtual void root_bars_changed(const Root_Bars_Change& /*change*/) {}
    // WMenuItemInsert: item was inserted after anchor with text (applied
    // false: the call was ignored).
    virtual void menu_item_inserted(int /*anchor*/, int /*item*/, std::string_view /*text*/, bool /*applied*/) {}

    // Child_Attach_Tool_Bar: w is the child with its new child_tool_bar
    // (nullptr when the call was ignored: not an open child opened with
    // options); tool_bar as called.
    virtual void child_tool_bar_attached(int /*window*/, int /*tool_bar*/, const Window_Model* /*w*/) {}

    // The status bar of a window (w.status already updated).
    virtual void status_bar_laid_out(const Window_Model& w) = 0;
    // Part is 1-based; it may not exist (recorded, nothing shown).
    virtual void status_bar_written(const Window_Model& w, int part, std::string_view text) = 0;

    // Dialogs (d already updated). field_called reports a put or get on
    // field (nullptr when the id was wrong or the kind did not fit: ignored).
    virtual void dialog_loaded(const Dialog_Model& d) = 0;
    virtual void dialog_shown(const Dialog_Model& d) = 0;
    virtual void dialog_selected(const Dialog_Model& d) = 0;
    virtual void field_called(const Dialog_Model& d, int field_id, const Field_Model* field, Field_Call call) = 0;
    // A grid call on field (nullptr when ignored: a wrong field, cell or
    // kind); column and row as called (Rows: row is the count asked for;
    // Put_Column_Real: row 0).
    virtual void grid_called(const Dialog_Model& d, int field_id, const Field_Model* field, Grid_Call call,
                             int column, int row) = 0;
    // A tree call on field (nullptr when ignored: a wrong field, a refused
    // insert or selection); item as called (Insert: the id; relative and
    // relation those of the insert, else 0 and Child).
    virtual void tree_called(const Dialog_Model&, int /*field_id*/, const Field_Model* /*field*/, Tree_Call,
                             int /*item*/, int /*relative*/, Tree_Relation) {}
    // A tab-control call on field (nullptr when ignored: a wrong field or
    // page); page as called.
    virtual void tab_called(const Dialog_Model&, int /*field_id*/, const Field_Model* /*field*/, Tab_Call,
                            int /*page*/) {}
    // A picture was put into field (WDialogPutImage; field nullptr when the
    // id was wrong or the field is no Picture); bitmap as called.
    virtual void picture_put(const Dialog_Model&, int /*field_id*/, const Field_Model* /*field*/, int /*bitmap*/) {}
    // The current dialog's caption or size was set (d already updated).
    virtual void dialog_titled(const Dialog_Model&) {}
    virtual void dialog_sized(const Dialog_Model&) {}
    // WInfoGridCell (move: its answer) or WInfoError (error: its answer).
    virtual void info_called(Info_Call, const Grid_Cell_Move& /*move*/, int /*error*/) {}
    // A field was painted (WDialogColour; field nullptr when the id was wrong).
    virtual void field_coloured(const Dialog_Model&, int /*field_id*/, const Field_Model* /*field*/, Colour) {}
    // The modal colour picker, opened on start: the colour confirmed, or
    // nothing when cancelled.
    virtual std::optional<Colour> select_colour(Colour /*start*/, std::string_view /*title*/) {
        return std::nullopt;
    }
    // The modal printer-options dialog (text: before a text print): true
    // when confirmed, false when cancelled.
    virtual bool printer_options(bool /*text*/) { return false; }
    // Reads an image file for a picture field: its pixel size and, where the
    // backend decodes pixels, its cells in Gr_Image's order (the bottom row
    // first, each 0xBBGGRR); false with the reason when it is no image the
    // backend reads.
    virtual bool image_file_read(const std::string& /*path*/, int& /*width*/, int& /*height*/,
                                 std::vector<std::uint32_t>& /*cells*/, std::string& why) {
        why = "this backend reads no image files";
        return false;
    }
    // A modal dialog's loop waits for the next action in it: as
    // wait_for_messages, but only actions the user can take in that dialog.
    virtual void wait_for_dialog(const Dialog_Model& d) = 0;
    // The modal dialog was closed by button (or by the user: 2), and is hidden.
    virtual void dialog_closed(const Dialog_Model& d, int button) = 0;
    virtual void dialog_unloaded(const Dialog_Model& d) = 0;
    // WDialogHide: d (no longer shown) is to be taken off the screen.
    virtual void dialog_hidden(const Dialog_Model& d) = 0;

    virtual void help_file(std::string_view path) = 0;

    // The pointer messages of a kind were switched on or off (WMessageEnable;
    // Message_Enabled answers from the layer): while off, the backend queues
    // none of them.
    virtual void message_enabled(Message_Kind kind, bool on) = 0;
    // The root window's cursor shape (the busy cursor stays over it).
    virtual void cursor_shape_set(Cursor_Shape shape) = 0;

    // Graphics (gr.hpp). A window was split: the backend sets the lower
    // pane's pixel size in pane. A bitmap was created or destroyed. A
    // primitive was appended to a surface's display list (a Clear of the
    // whole surface starts the list again; a Bitmap primitive on a pane
    // puts that bitmap). A surface is to be saved as an image: false with
    // the reason when it cannot be.
    virtual void pane_opened(Gr_Surface& pane) { pane.width = 640; pane.height = 256; }
    // A window's whole client area was made a pane (Window_Canvas): the
    // backend sets its pixel size.
    virtual void canvas_opened(Gr_Surface& pane) { pane.width = 640; pane.height = 512; }
    // A window was split into a panel holding dialog d (already current,
    // shown and Modeless, with d.panel set) and a drawing pane (pane, whose
    // pixel size the backend sets). A backend without panels shows the
    // dialog on its own and makes the drawing pane the window's canvas.
    virtual void dialog_split_opened(Gr_Surface& pane, const Dialog_Model& d) {
        canvas_opened(pane);
        dialog_shown(d);
    }
    // Window_Dialog_Client: dialog d (already current, shown and Modeless,
    // with d.client_window set) fills the client area of window, in place
    // of what the area held; d nullptr when the call was ignored (the
    // window is not open, or the dialog is a tab page). A backend without
    // client areas shows the dialog on its own.
    virtual void dialog_client_set(int /*window*/, int /*dialog*/, const Dialog_Model* d) {
        if (d) dialog_shown(*d);
    }
    virtual void bitmap_created(const Gr_Surface&) {}
    virtual void bitmap_destroyed(const Gr_Surface&) {}
    virtual void primitive_drawn(const Gr_Surface&, const Gr_Primitive&) {}
    virtual bool surface_saved(const Gr_Surface&, std::string_view, std::string& why) {
        why = "this backend draws no pixels";
        return false;
    }

    // Timers (core.hpp): Start_Timer (start: the timer runs afresh with
    // interval_ms) or Stop_Timer (start false, interval_ms 0) was called;
    // applied is false for a call the layer ignored. While a timer runs the
    // backend calls Timer_Expired at the end of each period.
    virtual void timer_set(int /*timer*/, int /*interval_ms*/, bool /*start*/, bool /*applied*/) {}
    // Hard copies (hardcopy.hpp). A page in a format the layer does not
    // write itself (SVG, PNG, BMP, the printer) is to be made from its
    // display list: false with the reason when it cannot be. Every closed
    // page is reported afterwards, whoever wrote it, for the record.
    virtual bool hardcopy_rendered(const Gr_Surface&, const std::vector<Gr_Primitive>&, Hardcopy_Format,
                                   std::string_view, std::string& why) {
        why = "this backend draws no pixels";
        return false;
    }
    // 3-D views (gl.hpp). A view was opened on a window: the backend sets
    // its pixel size. A view was released. Its scene is to be rendered and
    // shown. Its last rendering is to be saved as an image: false with the
    // reason when it cannot be.
    virtual void gl_opened(int /*gl*/, int /*window*/, int& width, int& height) {
        width = 640;
        height = 480;
    }
    virtual void gl_closed(int /*gl*/) {}
    virtual void gl_drawn(int /*gl*/, const Gl_Scene&) {}
    virtual bool gl_saved(int /*gl*/, std::string_view, std::string& why) {
        why = "this backend draws no pixels";
        return false;
    }
    // A view was opened on drawing area `field` of loaded dialog `dialog`:
    // the backend sets its size in logical pixels (width and height come
    // with the model's size of the field). A frame of object lists was
    // ended in a view (the lists are read through Gl_List_Commands). The
    // view's last frame is to be saved as an image: false with the reason
    // when it cannot be.
    virtual void gl_field_opened(int /*gl*/, int /*dialog*/, int /*field*/, int& /*width*/, int& /*height*/) {}
    // Whether an OpenGL context can be made for a view (false with the
    // reason when the platform gives none).
    virtual bool gl_context_available(std::string& /*why*/) { return true; }
    // An object list was compiled (its new content: Gl_List_Commands) or
    // deleted.
    virtual void gl_list_compiled(int /*name*/) {}
    virtual void gl_list_deleted(int /*name*/) {}
    virtual void gl_frame_ended(int /*gl*/, const Gl_Frame&) {}
    virtual bool gl_frame_saved(int /*gl*/, std::string_view, std::string& why) {
        why = "this backend draws no pixels";
        return false;
    }
    virtual void hardcopy_closed(const Gr_Surface&, Hardcopy_Format, std::string_view /*path*/, bool /*written*/,
                                 std::string_view /*why*/) {}
    // IGrHardCopyTextFile: the lines of file (read by the layer) to be
    // printed into output (blank: the printer); false with the reason when
    // they cannot be.
    virtual bool text_file_printed(std::string_view /*file*/, const std::vector<std::string>& /*lines*/,
                                   std::string_view /*output*/, std::string& why) {
        why = "this backend cannot print";
        return false;
    }
};

// ---- The layer's side for backends --------------------------------------
// A loaded dialog's model (nullptr when it is not loaded).
const Dialog_Model* Loaded_Dialog(int dialog);
// A field of a loaded dialog or of one of its tab control's pages (nullptr
// when there is none).
const Field_Model* Loaded_Field(int dialog, int field);

// Serves loaded dialog in the panel pane of a split window: it is marked
// shown, Modeless and held by the panel (Dialog_Model::panel), without a
// dialog_shown call; nullptr when it is not loaded.
const Dialog_Model* Serve_Dialog_In_Panel(int dialog, int window, int panel);

// Takes the dialog that fills a window's client area out of it (loaded, no
// longer shown), for a window closed or whose area an editor, a canvas, a
// split or a 3-D view takes; nothing when none fills it.
void Release_Window_Client(int window);

// A view's drawing area has a new size in logical pixels (the user resized
// it): the model takes it and, for a dialog's drawing area, a Resize
// message is queued; the same size again changes nothing.
void Gl_Area_Resized(int gl, int width, int height);
// The backend's preparation of the views' surface format, run by
// Gl_Prepare_Surface (the Qt backend registers it when linked in).
void Gl_Set_Surface_Preparer(void (*prepare)());
// The view opened on a dialog's drawing area (0: none).
int Gl_View_Of_Field(int dialog, int field);

// The layout of a dialog's rows (Dialog_Field_Row): the row of a field (0 for
// a wrong id); the field on whose row a push button sits, 0 for one on the
// bottom row; the default push button (Dialog_Default_Button).
int Field_Row(const Dialog_Model& d, int field);
int Row_Owner(const Dialog_Model& d, const Field_Model& button);
int Default_Button(const Dialog_Model& d);

// Why the user cannot enter menu command (from the menu bar, or from the
// tool bar) or press a dialog's push button: an empty text when they can.
// With no root menu loaded a menu command is not checked; with the dialog
// not loaded neither is a push button (plain messages).
std::string Refused_Menu_Command(int item, bool from_tool_bar);
std::string Refused_Push_Button(int dialog, int button);
// Why the user cannot press the button of command item on the tool bar of
// child window `window` (empty when they can).
std::string Refused_Child_Tool_Command(int window, int item);
// Why the user cannot enter command item from the menu of child window
// `window` (empty when they can): not open, no menu, not in it, a popup,
// disabled or under a disabled popup.
std::string Refused_Child_Menu_Command(int window, int item);
// A registered menu (nullptr for an id never registered).
const Menu_Resource* Registered_Menu(int id);
// A registered tool bar (nullptr for an id never registered).
const Tool_Bar_Resource* Registered_Tool_Bar(int id);

// The user's entries, copied into a loaded dialog's model before the
// backend queues any message that reports them. Each returns an empty text,
// or why the entry cannot be made (no such dialog or field, the field
// disabled or hidden, a kind that does not take the entry, a text that is
// not a number for an Integer or Real field); the model is then unchanged.
std::string User_Types(int dialog, int field, std::string_view text);
std::string User_Checks(int dialog, int field, bool on);
std::string User_Presses_Radio(int dialog, int field);
// A cell typed into (a Check_Box cell takes "0" or "1"); a read-only column
// or a cell outside the grid cannot be.
std::string User_Edits_Cell(int dialog, int field, int column, int row, std::string_view text);
// An item chosen in a drop list; changed tells whether it was another than
// the one chosen before (only then is a Field_Changed message due).
std::string User_Chooses(int dialog, int field, int option, bool& changed);
// An item selected in a tree (id 0: none); an id not in the tree cannot be.
std::string User_Selects_Item(int dialog, int field, int id);
// The user moves into a grid's cell: the model's current cell becomes it and
// move tells the cell left and the cell entered (a disabled grid, or a cell
// outside it, cannot be entered). Whether a message is due is the grid's
// report_changes.
std::string User_Enters_Cell(int dialog, int field, int column, int row, Grid_Cell_Move& move);
// The user moves the keyboard focus from field left to field entered (0:
// to no field of the dialog) of a loaded dialog or of its pages. Both must be
// fields the user can reach (the dialog shown, the page shown, the field
// neither disabled nor hidden); entered 0 needs nothing. window is the
// dialog the message carries (the one holding a page); report tells whether
// a Field_Changed(left, entered) is due: left == entered (a field's own
// report, as a tick's: due whatever the dialog), or a move out of a String,
// Real, Integer or Text_Box field of a dialog that (or whose holder)
// reports focus changes (Dialog_Resource::report_focus_changes).
std::string User_Moves_Focus(int dialog, int left, int entered, int& window, bool& report);
// A tree item's check box ticked or cleared, or its children shown or hidden.
std::string User_Checks_Tree_Item(int dialog, int field, int id, bool on);
std::string User_Expands_Tree_Item(int dialog, int field, int id, bool expanded);
// A track bar moved to a position; one outside its range cannot be. changed
// tells whether it moved (only then is a Field_Changed message due).
std::string User_Moves_Track_Bar(int dialog, int field, int position, bool& changed);
// A step of an Integer field, or of a Real field given steps: count steps
// (negative: down) of the small step, or of the large one (Page Up/Down).
// The value stays within the range; a field that shows no number does not
// move; a Real field keeps the decimals its text shows. changed tells
// whether the value moved (only then is a Field_Changed to be queued).
std::string User_Steps(int dialog, int field, int count, bool large, bool& changed);

// A period of a running timer has ended: queues its Timer message unless
// one of that timer is queued already; false when nothing was queued (the
// timer is not running, or its expiry waits).
bool Timer_Expired(int timer);

// The user shows page (a page dialog's id) of a tab control; a disabled
// page, or one not in the control, cannot be shown.
std::string User_Shows_Tab(int dialog, int field, int page);

using Backend_Factory = std::unique_ptr<Backend> (*)();

// The backend in use (starting the layer when needed); the graphics slice
// reaches it through this.
Backend& Active_Backend();

// Writes a hard-copy page: PostScript and DXF by the layer (as
// replacements of the file), the other formats through the backend; false
// with the reason otherwise (a blank file name included).
bool Hardcopy_Write(const Gr_Surface& page, const std::vector<Gr_Primitive>& list, Hardcopy_Format format,
                    std::string_view path, std::string& why);

// An open bitmap's surface (nullptr for a handle that is not open).
const Gr_Surface* Bitmap_Surface(int bitmap);

// Forgets the graphics slice's surfaces (Gui_End).
void Gr_Reset();

// Registers a backend under its name ("qt"); returns true (for static init).
bool Register_Backend(std::string_view name, Backend_Factory factory);

// Ends the program after a failure of the layer itself (an unusable setting,
// an exhausted headless script): the message goes to standard error, open
// units are flushed and closed, and the status is 1.
[[noreturn]] void Gui_Fail(std::string_view message);

}  // namespace kestrel::gui
