// SPDX-License-Identifier: GPL-3.0-or-later
// The program shell: start-up and shut-down, the main window with its menu,
// tool bars and status bar, the message loop with the push buttons of the
// dialogs, the shell's reset, the status texts, the about box and the start
// screen.
#include <cstdlib>
#include <numeric>
#include <string>

#include "cell_search.hpp"
#include "dialogs.hpp"
#include "input.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "mouse.hpp"
#include "resources.hpp"
#include "shell.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

// The dialog ids here lie in the 100 to 999 range that is_dialog_id tests, which is how a close
// request for a modeless one reaches push_button; a new modeless dialog needs an id in that range
// too.
constexpr int About_Dialog = 122;
constexpr int Angles_Dialog = 112;
constexpr int Cells_Dialog = 106;
constexpr int Dynamic_Dialog = 115;
constexpr int Angles_Grid = 1043;
constexpr int Button_Calculate_Cell = 1066;
constexpr int Button_Exit = 1037;
// Shown by both the about box and the start screen, so one edit changes the two together.
constexpr const char* Version = "02.00";
constexpr const char* Version_Date = "June - 2013";

gui::Dialog_Field placed(int id, gui::Field_Kind kind, const char* label, gui::Dialog_Units place) {
    gui::Dialog_Field f{id, kind, label};
    f.place = place;
    return f;
}

void register_about_dialog() {
    using gui::Field_Kind;
    // The pixel size equals that of the bitmap put_about_picture makes; change the two together.
    gui::Dialog_Field picture = placed(1001, Field_Kind::Picture, "", {10, 12, 50, 50});
    picture.width = 50;
    picture.height = 50;
    // The texts given here for 1180, 1181 and 1179 are overwritten by Show_Spotscope_About before
    // the box appears, so the version shown to the user comes from the constants above.
    gui::Dialog_Resource d{About_Dialog,
                           "About...",
                           {picture, placed(1215, Field_Kind::Label, "Spotscope", {73, 16, 100, 12}),
                            placed(1180, Field_Kind::Label, "Version  0.01", {74, 36, 100, 10}),
                            placed(1181, Field_Kind::Label, "April 2009", {74, 52, 100, 10}),
                            placed(1179, Field_Kind::Label, "", {10, 68, 150, 10}),
                            placed(1, Field_Kind::Push_Button, "OK", {160, 66, 32, 14})}};
    d.unit_width = 200;
    d.unit_height = 88;
    gui::Register_Dialog(d);
}

// The about box's picture: a few nodes of a reciprocal lattice.
void put_about_picture() {
    // Drawing goes to the selected target, so the bitmap is selected before the first stroke, and
    // the canvas is selected again at the end so that later drawing does not aim at a destroyed
    // bitmap.
    const int bitmap = gui::WBitmapCreate(50, 50);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    gui::IGrUnits(0.0, 0.0, 50.0, 50.0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(0, 0, 0);
    gui::IGrRectangle(0.0, 0.0, 50.0, 50.0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Nodes with i == j come out yellow (255, 255, 0), the others cyan (0, 255, 255).
            gui::IGrColourN(i == j ? 255 : 0, 255, i == j ? 0 : 255);
            // Centres fall at 7, 19, 31 and 43; with radius 2.5 the last node ends at 45.5, inside
            // the 50 units.
            gui::Gr_Ellipse(7.0 + 12.0 * i, 7.0 + 12.0 * j, 2.5, 2.5);
        }
    // The image goes to a field of the current dialog, so the about box must already be loaded
    // when this runs.
    gui::WDialogPutImage(1001, bitmap);
    gui::WBitmapDestroy(bitmap);
    gui::IGrSelect(gui::Gr_Select_Pane, The_Shell().canvas);
}

void select_canvas() { gui::IGrSelect(gui::Gr_Select_Pane, The_Shell().canvas); }

// The push buttons of the dialogs the loop serves (the modeless 106, 112
// and 115, and any semi-modeless one).
void push_button(const gui::Message& m) {
    const int dialog = m.window;
    const int button = m.value1;
    // Button 2 is also what close_request sends when the user closes a dialog's window, so both
    // ways out share the same clean-up.
    if (button == 1 || button == 2 || button == Button_Exit) {
        Close_Modeless_Dialog(dialog);
        return;
    }
    if (button != Button_Calculate_Cell) return;
    bool found = false;
    Find_Cells_From_Planes(found);
    if (!found) {
        formats::Error_Message(" Problem! The unit cell has not been determined! ");
        return;
    }
    // The grid belongs to dialog 112, which is selected first because the cell writes below name
    // only the grid and not its dialog.
    gui::WDialogSelect(Angles_Dialog);
    const ED_Plane_Set& planes = The_Planes();
    const Spot_Table& spots = The_Spots();
    const int count = std::min(planes.count, Max_ED_Planes);
    // i counts from 1 because it is also the grid row: plane 1 is planes[0] and fills row 1.
    for (int i = 1; i <= count; ++i) {
        const ED_Plane& p = planes.planes[static_cast<std::size_t>(i - 1)];
        // A plane without its second basis spot, or with a row the table
        // does not hold, is skipped.
        if (p.row_01 < 1 || static_cast<std::size_t>(p.row_01) > spots.visible.size()) continue;
        // row_01 is 1-based, so row 7 is tested at visible[6]. A plane whose spot is hidden is
        // passed over, and its grid row keeps the text it had.
        if (!spots.visible[static_cast<std::size_t>(p.row_01 - 1)]) continue;
        gui::WGridPutCellString(Angles_Grid, 5, i, Plane_Basis_Text(p.hkl[0], p.hkl[1]));
        // The zone axis is perpendicular to both basis vectors, hence their cross product: (2,0,0)
        // and (0,2,0) give (0,0,4), which Zone_Axis_Text reduces to 0 0 1.
        const Vec3<int> uvw = core::Cross_Product_Int(p.hkl[0], p.hkl[1]);
        gui::WGridPutCellString(Angles_Grid, 6, i, Zone_Axis_Text(uvw));
    }
}

// The plane view is drawn anew on each expose, while the lattice view is only copied from its
// bitmap; show_2d wins if both flags are set.
void expose() {
    const View_State& v = The_View();
    const Shell_State& sh = The_Shell();
    if (v.show_2d) {
        Draw_Plane_View();
    } else if (v.show_3d) {
        select_canvas();
        if (sh.lattice_bitmap != 0) gui::WBitmapPut(sh.lattice_bitmap);
    } else {
        Draw_Start_Caption();
    }
}

void resize() {
    const View_State& v = The_View();
    Shell_State& sh = The_Shell();
    if (v.show_2d) {
        Draw_Plane_View();
    } else if (v.show_3d) {
        // The old bitmap has the old pane's size and cannot be reused; it is destroyed before its
        // handle is overwritten. Handle 0 means there is none.
        if (sh.lattice_bitmap != 0) gui::WBitmapDestroy(sh.lattice_bitmap);
        // A pane shrunk to nothing still gets a bitmap of 1 by 1 pixel.
        sh.lattice_bitmap = gui::WBitmapCreate(std::max(1, gui::Pane_Width(sh.canvas)),
                                               std::max(1, gui::Pane_Height(sh.canvas)));
        // Set_View_Units fits the scale to the size of the selected target, so the new bitmap has
        // to be selected before it, and the units must be set before the lattice is drawn.
        gui::IGrSelect(gui::Gr_Select_Bitmap, sh.lattice_bitmap);
        Set_View_Units();
        Draw_Reciprocal_Lattice();
    } else {
        Draw_Start_Caption();
    }
}

bool is_dialog_id(int window) { return window >= 100 && window <= 999; }

// A close request: true when it ends the program (the main window's).
bool close_request(const gui::Message& m) {
    Shell_State& sh = The_Shell();
    View_State& v = The_View();
    const int w = m.window;
    // The canvas pane stands for the main window; the test against 0 keeps a canvas not yet set
    // from matching.
    if (w == gui::Root_Window || (sh.canvas != 0 && w == sh.canvas)) return true;
    if (v.spot_window >= 0 && w == v.spot_window) {
        gui::WindowCloseChild(w);
        // -1 marks the spot window as closed, so a later message is not matched against the old
        // handle.
        v.spot_window = -1;
        return false;
    }
    const auto& info = formats::Windowed_Messages();
    if (info.Info_Window_Open && w == info.Info_Window_Handle) {
        formats::Close_Info_Window();
        return false;
    }
    auto& eds = sh.editor_windows;
    for (auto it = eds.begin(); it != eds.end(); ++it)
        if (*it == w) {
            gui::WindowCloseChild(w);
            // Erasing invalidates the iterator, so the function returns at once instead of going
            // on with the loop.
            eds.erase(it);
            return false;
        }
    // The user's close of a modeless dialog is its Cancel.
    if (is_dialog_id(w)) {
        // The copy keeps the window id, which push_button reads as the dialog to close; only the
        // kind and the button change.
        gui::Message cancel = m;
        cancel.kind = gui::Message_Kind::Push_Button;
        cancel.value1 = 2;
        push_button(cancel);
        return false;
    }
    // Any other child window closes alone.
    if (gui::Window_Is_Open(w)) gui::WindowCloseChild(w);
    return false;
}

}  // namespace

Shell_State& The_Shell() {
    static Shell_State s;
    return s;
}

// Three lengths of 12 columns with 4 decimals and three angles of 8 with 2 take 36 + 24 = 60
// columns, within the limit of 80.
std::string Cell_Status_Text(const crystal::Crystal_Cell& cell) {
    std::string t;
    for (int i = 0; i < 3; ++i) core::put_fixed(t, cell.Lengths[static_cast<std::size_t>(i)], 12, 4);
    for (int i = 0; i < 3; ++i) core::put_fixed(t, cell.Angles[static_cast<std::size_t>(i)], 8, 2);
    return std::string(core::trim_right(core::fixed(t, 80)));
}

// The Hermann-Mauguin symbol is preferred, the Hall symbol stands in when that is blank, and the
// result is held to 20 characters.
std::string Space_Group_Status_Text(const symmetry::Space_Group_Data& group) {
    std::string t;
    if (!core::is_blank(group.HM_Symbol))
        t = core::adjustl(group.HM_Symbol);
    else if (!core::is_blank(group.Hall_Symbol))
        t = core::adjustl(group.Hall_Symbol);
    else
        t = "Unknown";
    return std::string(core::trim_right(core::fixed(t, 20)));
}

// Each index is stripped of its padding and joined by two blanks: 1, 0, -2 gives "1  0  -2".
std::string Hkl_Status_Text(int h, int k, int l) {
    std::string t;
    for (int x : {h, k, l}) {
        if (!t.empty()) t += "  ";
        t += core::trim(core::fmt_int(x, 5));
    }
    return std::string(core::trim_right(core::fixed(t, 20)));
}

std::string Plane_Basis_Text(const Vec3<int>& h1, const Vec3<int>& h2) {
    std::string t = "(";
    for (int x : h1) core::put_int(t, x, 4);
    t += ")  (";
    for (int x : h2) core::put_int(t, x, 4);
    return t + ")";
}

std::string Zone_Axis_Text(const Vec3<int>& uvw) {
    // The zone axis in its smallest integers.
    int g = std::gcd(std::gcd(std::abs(uvw[0]), std::abs(uvw[1])), std::abs(uvw[2]));
    // Three zeros, as parallel basis vectors produce, have a divisor of 0; using 1 avoids dividing
    // by zero and prints the zeros. Otherwise signs survive the division: (2,-4,0) becomes 1 -2 0.
    if (g == 0) g = 1;
    std::string t = "[";
    for (int x : uvw) core::put_int(t, x / g, 4);
    return t + "]";
}

void Show_Cell_Status(const crystal::Crystal_Cell& cell) { gui::WindowOutStatusBar(2, Cell_Status_Text(cell)); }

void Show_Space_Group_Status(const symmetry::Space_Group_Data& group) {
    gui::WindowOutStatusBar(4, Space_Group_Status_Text(group));
}

void Show_Hkl_Status(int h, int k, int l) { gui::WindowOutStatusBar(6, Hkl_Status_Text(h, k, l)); }

void Show_Console_Report() {
    Shell_State& sh = The_Shell();
    const auto& lines = Console_Report();
    if (lines.size() < sh.console_shown) sh.console_shown = 0;  // the report was started afresh
    for (std::size_t i = sh.console_shown; i < lines.size(); ++i) formats::Write_Info_Line(lines[i]);
    sh.console_shown = lines.size();
}

void Close_Modeless_Dialog(int dialog) {
    Shell_State& sh = The_Shell();
    gui::WDialogSelect(dialog);
    // WDialogUnload takes no id and acts on the current dialog; the check keeps another dialog
    // from being unloaded when the selection did not take effect.
    if (gui::Current_Dialog() == dialog) gui::WDialogUnload();
    if (dialog == Angles_Dialog) sh.dialog_112_open = false;
    if (dialog == Dynamic_Dialog) sh.dialog_115_open = false;
    // The cells dialog also governs the cell grid, so closing it turns the grid off and clears the
    // menu's check mark to agree with the flag.
    if (dialog == Cells_Dialog) {
        sh.dialog_106_open = false;
        The_View().show_cell_grid = false;
        gui::WMenuSetState(cmd::Reciprocal_Cell, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
        // Every cell moves with the mouse again.
        Cell_Moves_With_Mouse().fill(true);
    }
}

// Unlike Close_Modeless_Dialog, this leaves the cell grid, its menu mark and the mouse settings of
// the cells alone.
void Unload_Modeless_Dialogs() {
    Shell_State& sh = The_Shell();
    // Pointers to the flags, not copies, so that the loop clears the shell's own record.
    const std::pair<int, bool*> open[] = {
        {Cells_Dialog, &sh.dialog_106_open}, {Angles_Dialog, &sh.dialog_112_open}, {Dynamic_Dialog, &sh.dialog_115_open}};
    for (const auto& [dialog, flag] : open) {
        if (!*flag) continue;
        gui::WDialogSelect(dialog);
        if (gui::Current_Dialog() == dialog) gui::WDialogUnload();
        *flag = false;
    }
}

// Only the open flags are cleared here; no dialog is unloaded. Unload_Modeless_Dialogs skips a
// dialog whose flag is false, so it has to run before this function to have any effect.
void Reset_Shell_State() {
    Reset_Viewed_State();
    Reset_Mouse_State();
    Shell_State& sh = The_Shell();
    sh.dialog_106_open = false;
    sh.dialog_112_open = false;
    sh.dialog_115_open = false;
    sh.lattice_bitmap = 0;
}

// The order matters: the toolkit is started first, the resources are registered before the dialogs
// are loaded and the window that names the menu and tool bar is opened, and the canvas can be
// asked for only once that window exists.
void Show_Spotscope_Title() {
    gui::Gui_Start();
    Register_Spotscope_Resources();
    register_about_dialog();
    Load_Spotscope_Dialogs();
    gui::Window_Options o;
    o.title = "Spotscope Program";
    o.flags = 39;
    // Four fifths of the display, fractions dropped: 1920 by 1080 gives 1536 by 864.
    o.width = static_cast<int>(0.8 * gui::Display_Width());
    o.height = static_cast<int>(0.8 * gui::Display_Height());
    o.menu = Main_Menu;
    o.tool_bar = Main_Tool_Bar;
    gui::WindowOpen(o);
    Set_Status_Bar_Parts();
    The_View().spot_window = -1;
    The_Shell().canvas = gui::Window_Canvas(gui::Root_Window);
    select_canvas();
}

void Spotscope_Loop() {
    Shell_State& sh = The_Shell();
    sh.exit_request = false;
    // The reset comes before the file from the command line is opened; done afterwards it would
    // wipe the crystal just loaded.
    Reset_Shell_State();
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    // Releases are delivered only during a drag (the mouse switches them on).
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
    Clear_Plot_Area();
    Draw_Start_Caption();
    Apply_Enable_Matrix(Shell_Mode::Start);
    if (!sh.argument_missing.empty())
        formats::Error_Message("The file or directory " + sh.argument_missing + " does not exist");
    if (!sh.argument_file.empty()) {
        Open_Input_File(sh.argument_file);
        Show_Console_Report();
    }
    for (;;) {
        const gui::Message m = gui::Get_Message();
        switch (m.kind) {
            case gui::Message_Kind::Menu:
                Spotscope_Command(m.value1);
                Show_Console_Report();
                // The exit flag is looked at only after a menu command, so setting it from another
                // kind of message does not end the loop by itself.
                if (sh.exit_request) {
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, false);
                    return;
                }
                break;
            case gui::Message_Kind::Push_Button:
                push_button(m);
                Show_Console_Report();
                break;
            case gui::Message_Kind::Mouse_Down: Handle_Mouse_Press(m); break;
            case gui::Message_Kind::Mouse_Up: Handle_Mouse_Release(m); break;
            case gui::Message_Kind::Mouse_Move: Handle_Mouse_Move(m); break;
            // The main window's own (its pane's); the spot window's are not.
            case gui::Message_Kind::Expose:
                if (m.window == gui::Root_Window || m.window == sh.canvas) expose();
                break;
            case gui::Message_Kind::Resize:
                if (m.window == gui::Root_Window || m.window == sh.canvas) resize();
                break;
            case gui::Message_Kind::Close_Request:
                // Either way out of the loop returns to Spotscope_Main, which then saves the
                // settings.
                if (close_request(m)) {
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, false);
                    return;
                }
                break;
            case gui::Message_Kind::Field_Changed:
                Dialog_Field_Changed(m);
                Show_Console_Report();
                break;
            default: break;
        }
    }
}

void Show_Spotscope_About() {
    gui::WDialogLoad(About_Dialog);
    gui::WDialogPutString(1180, Version);
    gui::WDialogPutString(1181, Version_Date);
    gui::WDialogPutString(1179, "Kestrel Suite: reciprocal space viewer ");
    put_about_picture();
    // The texts and the picture are in place before the modal box is shown; the unloading below
    // follows once the user has dismissed it.
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogSelect(About_Dialog);
    if (gui::Current_Dialog() == About_Dialog) gui::WDialogUnload();
}

void Draw_Start_Caption() {
    select_canvas();
    gui::IGrArea(0.0, 0.0, 1.0, 1.0);
    // With units of 0 to 1 the positions below are fractions of the pane, so the caption keeps its
    // place at any window size.
    gui::IGrUnits(0.0, 0.0, 1.0, 1.0);
    gui::IGrAreaClear();
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(0, 0, 0);
    gui::IGrRectangle(0.0, 0.0, 1.0, 1.0);
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::IGrColour("Yellow");
    gui::WGrTextFont(gui::Gr_Font_Times, 0, 0.04, 0.06);
    gui::Gr_Text(0.5, 0.65, "Spotscope", 'C');
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.015, 0.03);
    gui::Gr_Text(0.5, 0.35, std::string(Version) + "  " + Version_Date, 'C');
    // Leaves the plain text size that the axes key and the layer caption also restore after
    // drawing.
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.013333, 0.033333);
}

// The settings are read before the window is built and written only after the loop has returned;
// the toolkit is shut down last.
int Spotscope_Main(int argc, char** argv) {
    Read_Spotscope_Settings();
    Take_Spotscope_Argument(argc, argv);
    Show_Spotscope_Title();
    Spotscope_Loop();
    Write_Spotscope_Settings();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::spotscope
