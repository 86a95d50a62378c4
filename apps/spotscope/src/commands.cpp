// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the menu and the tool bars: Open and Close, the plane and
// lattice views, directions, layers, intensities, display switches, the
// settings dialogs, the cell search, print and export, the editor windows
// and Exit. Menu check and enable states are mirrored by the layer on the
// tool-bar buttons of the same identifier.
#include <algorithm>
#include <filesystem>
#include <string>

#include "builders.hpp"
#include "cell_search.hpp"
#include "dialogs.hpp"
#include "input.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "resources.hpp"
#include "shell.hpp"
#include "view.hpp"

namespace kestrel::spotscope {

namespace {

namespace fs = std::filesystem;

// Sets the check mark through the menu's own state. Several commands later read it back with
// checked() to decide whether they have anything to do, so a mark that disagrees with The_View()
// changes what the next command does.
void check(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked, on ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}
void enable(int id, bool on) {
    gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, on ? gui::Item_State::Enabled : gui::Item_State::Disabled);
}
bool checked(int id) { return gui::Menu_Item_Checked(id); }

// draw_new_lattice leaves the lattice bitmap as the drawing target, so code that draws or clears
// the pane calls this first.
void select_canvas() { gui::IGrSelect(gui::Gr_Select_Pane, The_Shell().canvas); }

// True when either source holds data, a positive enabling_count or a non-empty reflection list.
// The view-opening functions use it to decide whether to switch the observed display on.
bool has_observed() {
    const Viewed_Crystal& c = The_Crystal();
    return c.enabling_count > 0 || c.reflections.Num_Refs > 0;
}

// The plane view on the current target, in units fitted to it. In the
// lattice view (its exports and intensity commands draw the plane view) the
// fit is made as for the plane view and the lattice's scale kept.
void draw_plane_here() {
    View_State& v = The_View();
    // With the plane view current, the fitted units are meant to stay in force, so nothing is
    // saved or put back.
    if (v.show_2d) {
        Set_View_Units();
        Draw_View_Frame();
        return;
    }
    // Set_View_Units and Draw_View_Frame work from the shared view state, so the plane view is
    // switched on for the length of the drawing. The flags, scale, plot limits and units are saved
    // before the switch; one left out would carry the plane's fit into the next lattice drawing.
    const bool s2 = v.show_2d, s3 = v.show_3d;
    const float scale = v.scale;
    const auto limits = v.plot_limits;
    const View_Units units = Current_View_Units();
    v.show_2d = true;
    v.show_3d = false;
    Set_View_Units();
    Draw_View_Frame();
    v.show_2d = s2;
    v.show_3d = s3;
    v.scale = scale;
    v.plot_limits = limits;
    Restore_View_Units(units);
}

void draw_plane() {
    // Both flags are false until a file is shown and again after close_file, so a display command
    // given then leaves the start screen untouched.
    if (!The_View().show_2d && !The_View().show_3d) return;
    select_canvas();
    draw_plane_here();
}

// Draws again from nodes already built, which suffices when a display switch changes. Changes of
// cell, space group or resolution go through after_dialog, which rebuilds the nodes first.
void redraw() {
    if (The_View().show_2d)
        draw_plane();
    else if (The_View().show_3d)
        Draw_Reciprocal_Lattice();
}

// Replaces the lattice bitmap, destroying the old one first so that one handle at most is held.
// The size is raised to at least 1 by 1, since a pane with no width or height would otherwise ask
// for an empty bitmap.
void new_lattice_bitmap() {
    Shell_State& sh = The_Shell();
    if (sh.lattice_bitmap != 0) gui::WBitmapDestroy(sh.lattice_bitmap);
    sh.lattice_bitmap =
        gui::WBitmapCreate(std::max(1, gui::Pane_Width(sh.canvas)), std::max(1, gui::Pane_Height(sh.canvas)));
}

// A new lattice bitmap at the pane's size, fitted and drawn.
void draw_new_lattice() {
    new_lattice_bitmap();
    // The bitmap has to be the target before the units are set and the lattice drawn; otherwise
    // both would apply to whatever was selected before.
    gui::IGrSelect(gui::Gr_Select_Bitmap, The_Shell().lattice_bitmap);
    Set_View_Units();
    Draw_Reciprocal_Lattice();
}

void destroy_lattice_bitmap() {
    Shell_State& sh = The_Shell();
    if (sh.lattice_bitmap != 0) gui::WBitmapDestroy(sh.lattice_bitmap);
    // Zero stands for no bitmap. Resetting the handle makes a second call harmless and keeps
    // new_lattice_bitmap from destroying the same bitmap twice.
    sh.lattice_bitmap = 0;
}

// Builds the nodes of the current plane; true when the view can be drawn.
bool build_plane(const Vec3<float>& u1, const Vec3<float>& u2) {
    // Failure is read from the shared flag read_failed and not from a return value. It is cleared
    // first, or a failure left by an earlier step would be taken for one of this build.
    The_Crystal().read_failed = false;
    Build_Plane_Reflections(u1, u2, The_Crystal().d_min);
    return !The_Crystal().read_failed;
}

bool file_loaded() { return The_View().show_2d || The_View().show_3d; }

void plane_and_draw(const Vec3<float>& u1, const Vec3<float>& u2) {
    // Without a file there is no plane to build: the start screen stays.
    if (!file_loaded()) return;
    if (!build_plane(u1, u2)) return;
    draw_plane();
}

// Makes one mouse tool active and unchecks the other three. The index and the menu item must name
// the same tool: 0 goes with Rotate_XY, 1 with Rotate_Z, 2 with Translate and 3 with Zoom, as
// Spotscope_Command pairs them.
void set_tool(int tool, int item) {
    View_State& v = The_View();
    v.mouse_tool = {};
    v.mouse_tool[static_cast<std::size_t>(tool)] = true;
    for (int id : {cmd::Rotate_XY, cmd::Rotate_Z, cmd::Translate, cmd::Zoom}) check(id, id == item);
}

void mouse_tool_command(int tool, int item) {
    // Choosing the active tool again leaves it on, so the four items behave as a radio group and
    // not as switches.
    if (checked(item)) return;
    set_tool(tool, item);
}

// A file with observed reflections shows them, as I_obs: the check marks
// and the intensity mode agree whatever the file before had chosen.
void show_observed_intensities() {
    View_State& v = The_View();
    v.show_observed = true;
    check(cmd::Observed, true);
    v.intensity_mode = 0;
    for (int id : {cmd::I_Obs, cmd::I_Calc, cmd::I_Diff}) check(id, id == cmd::I_Obs);
}

void show_plane_after_open() {
    View_State& v = The_View();
    const Viewed_Crystal& c = The_Crystal();
    // The enable states for the mode are applied first, and the single enable() calls further down
    // refine them; in the reverse order the matrix could overwrite them.
    Apply_Enable_Matrix(Shell_Mode::Plane_Open);
    check(cmd::View_2D, true);
    check(cmd::View_3D, false);
    gui::Load_Tool_Bar(Plane_Tool_Bar, Second_Row);
    check(cmd::View_C, true);
    for (int id : {cmd::View_B, cmd::View_A, cmd::View_User}) check(id, false);
    // c* is a principal direction: its layer and cell commands are usable
    // again after a user's zone of the file before.
    for (int id : {cmd::Up, cmd::Down, cmd::Reciprocal_Cell}) enable(id, true);
    Show_Cell_Status(c.cells[0]);
    Show_Space_Group_Status(c.space_group);
    destroy_lattice_bitmap();
    v.show_2d = true;
    v.show_3d = false;
    // The axes (1 0 0) and (0 1 0) span the layer seen along c*, which is view direction 3. Both
    // must agree with the check on View_C, because direction() returns early when its item is
    // already checked.
    v.plane_axes = {Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}};
    v.view_direction = 3;
    // On a failed build the plane view stays the current mode, but the layer bounds are not set
    // and nothing is drawn.
    if (!build_plane(v.plane_axes[0], v.plane_axes[1])) return;
    Set_Layer_Bounds();
    if (has_observed()) show_observed_intensities();
    draw_plane();
}

void show_lattice_after_open() {
    View_State& v = The_View();
    Viewed_Crystal& c = The_Crystal();
    Apply_Enable_Matrix(Shell_Mode::Lattice_Open);
    check(cmd::View_3D, true);
    check(cmd::View_2D, false);
    v.show_2d = false;
    v.show_3d = true;
    gui::Load_Tool_Bar(0, Second_Row);
    gui::Load_Tool_Bar(Lattice_Tool_Bar, Second_Row);
    set_tool(0, cmd::Rotate_XY);
    Show_Cell_Status(c.cells[0]);
    Show_Space_Group_Status(c.space_group);
    c.read_failed = false;
    // Measured planes take precedence. Without them the spots come from the angle rows, since
    // Show_Loaded_Crystal sends a file here only when it has planes or a geometry code other than
    // Geometry_None.
    if (c.planes_present) {
        enable(cmd::ED_Plane_Angles, true);
        v.show_observed = true;
        Build_ED_Plane_Spots(The_Planes().planes, The_Planes().count, c.d_min);
    } else {
        Build_Angle_Spots();
    }
    if (c.read_failed) return;
    // The cell axes and the observed-intensity settings must be in place before draw_new_lattice,
    // which draws at once from the shared state.
    Build_Cell_Axes();
    if (has_observed()) show_observed_intensities();
    draw_new_lattice();
}

// Returns the program to its start screen. The bitmap and the modeless dialogs go before
// Reset_Shell_State clears the state, and the caption is drawn last, onto the cleared pane.
void close_file() {
    Shell_State& sh = The_Shell();
    sh.input_file.clear();
    sh.export_base.clear();
    Apply_Enable_Matrix(Shell_Mode::Close);
    check(cmd::View_2D, false);
    check(cmd::View_3D, false);
    gui::Load_Tool_Bar(0, Second_Row);
    for (int part : {2, 4, 6}) gui::WindowOutStatusBar(part, " ");
    destroy_lattice_bitmap();
    The_View().show_2d = false;
    The_View().show_3d = false;
    Unload_Modeless_Dialogs();
    // The reset clears the display switches, the intensity kind and the
    // mouse tools: their items follow.
    for (int id : {cmd::Observed, cmd::Absences, cmd::Reciprocal_Cell, cmd::Circles, cmd::I_Calc, cmd::I_Diff,
                   cmd::Rotate_XY, cmd::Rotate_Z, cmd::Translate, cmd::Zoom})
        check(id, false);
    check(cmd::I_Obs, true);
    select_canvas();
    Clear_Plot_Area();
    Reset_Shell_State();
    Draw_Start_Caption();
}

// Switches from the lattice to the plane view. The plane is rebuilt from Current_Plane_Axes, so
// the direction chosen earlier, a user's zone included, is shown again.
void view_2d() {
    if (checked(cmd::View_2D)) return;
    View_State& v = The_View();
    destroy_lattice_bitmap();
    // The flags are set before plane_and_draw, which does nothing while both are false.
    v.show_2d = true;
    v.show_3d = false;
    check(cmd::View_2D, true);
    check(cmd::View_3D, false);
    gui::Load_Tool_Bar(0, Second_Row);
    gui::Load_Tool_Bar(Plane_Tool_Bar, Second_Row);
    if (has_observed()) {
        v.show_observed = true;
        check(cmd::Observed, true);
    }
    select_canvas();
    Clear_Plot_Area();
    const auto [u1, u2] = Current_Plane_Axes();
    plane_and_draw(u1, u2);
}

// Switches to the lattice view, built here without a rotation and with Rotate_XY as the starting
// tool. If the build fails, the mode and check marks have already changed, but no new bitmap is
// made.
void view_3d() {
    if (checked(cmd::View_3D)) return;
    View_State& v = The_View();
    v.show_2d = false;
    v.show_3d = true;
    check(cmd::View_2D, false);
    check(cmd::View_3D, true);
    gui::Load_Tool_Bar(0, Second_Row);
    gui::Load_Tool_Bar(Lattice_Tool_Bar, Second_Row);
    set_tool(0, cmd::Rotate_XY);
    The_Crystal().read_failed = false;
    Build_Lattice_3D();
    if (The_Crystal().read_failed) return;
    Build_Cell_Axes();
    if (has_observed()) {
        v.show_observed = true;
        check(cmd::Observed, true);
    }
    draw_new_lattice();
}

// Shows a principal direction. The two axes are the index directions spanning the layer: View_A
// uses (0 1 0) and (0 0 1) and sets direction 1, so layers are then stepped along the first index.
// Up, Down and the cell grid are enabled again because user_view disables them.
void direction(int item) {
    if (checked(item)) return;
    View_State& v = The_View();
    switch (item) {
        case cmd::View_A: v.plane_axes = {Vec3<float>{0, 1, 0}, Vec3<float>{0, 0, 1}}; v.view_direction = 1; break;
        case cmd::View_B: v.plane_axes = {Vec3<float>{1, 0, 0}, Vec3<float>{0, 0, 1}}; v.view_direction = 2; break;
        default: v.plane_axes = {Vec3<float>{1, 0, 0}, Vec3<float>{0, 1, 0}}; v.view_direction = 3; break;
    }
    for (int id : {cmd::View_A, cmd::View_B, cmd::View_C, cmd::View_User}) check(id, id == item);
    for (int id : {cmd::Up, cmd::Down, cmd::Reciprocal_Cell}) enable(id, true);
    const auto [u1, u2] = Current_Plane_Axes();
    plane_and_draw(u1, u2);
}

// Switches the user's zone on, or back off to c*. The principal items are unchecked on the way in,
// so that a later direction() call for one of them is not taken as already shown.
void user_view() {
    View_State& v = The_View();
    if (checked(cmd::View_User)) {
        // Back to c*, as its own command does.
        check(cmd::View_User, false);
        direction(cmd::View_C);
        return;
    }
    for (int id : {cmd::View_A, cmd::View_B, cmd::View_C, cmd::Reciprocal_Cell}) check(id, false);
    check(cmd::View_User, true);
    enable(cmd::Up, false);
    // layer_step changes a layer only for directions 1 to 3, so the layer commands are disabled
    // for a user's zone. The cell grid is switched off together with its check mark.
    enable(cmd::Down, false);
    v.show_cell_grid = false;
    enable(cmd::Reciprocal_Cell, false);
    // A nonzero result draws the nodes already built; zero means that the plane has to be built on
    // the new basis.
    if (Dialog_Zone_Axis() != 0) {
        draw_plane();
        return;
    }
    // The zone's basis (the dialog has made the view the user plane).
    const auto [u1, u2] = Current_Plane_Axes();
    plane_and_draw(u1, u2);
}

// Moves one layer up or down along the current direction and redraws. Only the sign of step
// counts, and the result is held inside the range for that direction: with a range of -3 to 3 and
// layer 3, Up gives min(4, 3) = 3. For a user's zone (direction 4) no layer changes.
void layer_step(int step) {
    View_State& v = The_View();
    const int d = v.view_direction;
    if (d >= 1 && d <= 3) {
        const auto i = static_cast<std::size_t>(d - 1);
        const auto& range = v.layer_range[i];
        v.layer[i] = step > 0 ? std::min(v.layer[i] + 1, range[1]) : std::max(v.layer[i] - 1, range[0]);
    }
    draw_plane();
}

void intensity(int mode, int item) {
    The_View().intensity_mode = mode;
    for (int id : {cmd::I_Obs, cmd::I_Calc, cmd::I_Diff}) check(id, id == item);
    draw_plane();
}

// The switch of a display flag and its item's check mark.
void toggle(bool& flag, int item) {
    const bool on = !checked(item);
    check(item, on);
    flag = on;
}

// Switches the reciprocal cell grid. In the lattice view the first entry of cell_grid_shown and
// the dialog's open flag follow the switch, and switching on also brings up the cells dialog; the
// plane view needs show_cell_grid alone.
void reciprocal_cell() {
    View_State& v = The_View();
    Shell_State& sh = The_Shell();
    if (checked(cmd::Reciprocal_Cell)) {
        check(cmd::Reciprocal_Cell, false);
        v.show_cell_grid = false;
        if (v.show_3d) {
            v.cell_grid_shown[0] = false;
            sh.dialog_106_open = false;
        }
    } else {
        check(cmd::Reciprocal_Cell, true);
        v.show_cell_grid = true;
        if (v.show_3d) {
            v.cell_grid_shown[0] = true;
            sh.dialog_106_open = true;
            Dialog_Reciprocal_Cells();
        }
    }
    redraw();
}

// Applies the settings of a dialog by rebuilding the nodes of the current view, not just drawing
// them again, because the cell, the space group or the resolution limit may have changed. With no
// view shown it does nothing.
void after_dialog(bool cancelled) {
    if (cancelled) return;
    if (The_View().show_2d)
        Redraw_Plane_View();
    else if (The_View().show_3d)
        Redraw_Lattice_View();
}

// Undoes the lattice zoom on the drawn cell axes.
void undo_zoom() {
    View_State& v = The_View();
    // Dividing by the factor takes back the scaling of every frame coordinate: at a zoom of 2, a
    // coordinate of 0.5 returns to 0.25. A factor of 0 would divide by zero and a factor of 1
    // changes nothing, so both skip the loop. The factor is then set to 1 so that a second call
    // does not divide again.
    if (v.zoom_factor != 0.0f && v.zoom_factor != 1.0f)
        for (auto& frame : v.cell_frames)
            for (auto& p : frame)
                for (float& x : p) x /= v.zoom_factor;
    v.zoom_factor = 1.0f;
}

// The dialog can change d_min, which decides the nodes of the plane, so the old value is kept for
// comparison. Going from 1.00 to 1.20 rebuilds the plane; a change of at most 0.01 only draws it
// again.
void resolution_circles() {
    const float kept = The_Crystal().d_min;
    Dialog_Resolution_Circles();
    if (file_loaded() && std::abs(The_Crystal().d_min - kept) > 0.01f) {
        const auto [u1, u2] = Current_Plane_Axes();
        if (!build_plane(u1, u2)) return;
    }
    draw_plane();
}

void export_plot(gui::Hardcopy_Format format) {
    // An empty name means that no export base is set, which is the case after close_file. Stopping
    // here keeps Write_Plot_File from being given an empty path for a file format.
    const std::string path = Export_File_Name(gui::Hardcopy_Extension(format));
    if (path.empty()) {
        formats::Error_Message("There is no plot to export: no file is loaded");
        return;
    }
    std::string message;
    if (!Write_Plot_File(format, path, message)) formats::Error_Message(message);
}

void print_plot() {
    // The printer-options dialog chooses the printer; cancelling it prints nothing.
    if (!gui::WHardcopyOptions(2)) return;
    std::string message;
    // The path is empty because the output goes to the printer chosen in the dialog.
    if (!Write_Plot_File(gui::Hardcopy_Format::Printer, "", message)) formats::Error_Message(message);
}

void open_editor(const std::string& file) {
    Shell_State& sh = The_Shell();
    const int w = gui::WindowOpenChild("Spotscope ASCII Editor");
    gui::WEditFile(core::trim_right(file), gui::Edit_Options::Edit_Plain);
    // Opening a child window may leave it as the current one, so the root window is selected again
    // before other commands draw. The handle is kept in editor_windows for later use.
    gui::Select_Window(gui::Root_Window);
    sh.editor_windows.push_back(w);
}

void open_in_editor() {
    Shell_State& sh = The_Shell();
    const std::string choice = gui::WSelectFile("All files|*.*|", gui::Select_Open, "Editing-a-File", sh.editor_file);
    // A cancelled selector returns before editor_file is changed, so the next selection still
    // starts from the last file chosen.
    if (gui::Last_Selector_Ok() == 0) return;
    sh.editor_file = choice;
    if (!core::is_blank(choice)) open_editor(choice);
}

}  // namespace

// Joins the export base and the extension with nothing between them, so the extension must bring
// its own dot: "run1" and ".ps" give "run1.ps". A blank base gives an empty string, which
// export_plot treats as no file loaded.
std::string Export_File_Name(std::string_view extension) {
    const Shell_State& sh = The_Shell();
    if (core::is_blank(sh.export_base)) return {};
    return std::string(core::trim_right(sh.export_base)) + std::string(extension);
}

// Draws one page and writes it to path, or to the printer. A draw function given by the caller
// replaces the plane view as the content. On failure the result is false and message holds the
// reason; on success message is left as it was.
bool Write_Plot_File(gui::Hardcopy_Format format, const std::string& path, std::string& message,
                     const std::function<void()>& draw) {
    const Shell_State& sh = The_Shell();
    select_canvas();
    const int page = gui::Hardcopy_Open(gui::Gr_Select_Pane, sh.canvas);
    // Page 0 means that the page could not be opened, so there is nothing to draw on or to close.
    if (page == 0) {
        message = "The plot cannot be written: " + gui::Gr_Error();
        return false;
    }
    // Only the plane view goes onto the page, in the lattice view too.
    gui::IGrAreaClear();
    if (draw)
        draw();
    else
        draw_plane_here();
    if (gui::Hardcopy_Close(page, format, path)) return true;
    message = "The plot was not written to " + path + ": " + gui::Gr_Error();
    return false;
}

// Asks for an input file and leaves its name in input_file. The name is cleared before the result
// is tested, so a cancelled selection leaves it empty, and Spotscope_Command then opens nothing.
void Open_Spotscope_File() {
    Shell_State& sh = The_Shell();
    const char sep = gui::Path_Separator();
    const std::string start = gui::IOsDirName() + sep + "*.gni";
    const std::string chosen = gui::WSelectFile("Spotscope File|*.gni|", gui::Select_Open | gui::Select_Change_Dir,
                                                "Spotscope Files", start);
    sh.input_file.clear();
    if (gui::Last_Selector_Ok() == 0) {
        sh.file_code.clear();
        return;
    }
    sh.input_file = chosen;
}

// Reads a file and shows it. Spotscope_Command passes input_file itself as path, so the argument
// changes as soon as input_file is assigned; the full path and the position of the last separator
// are therefore taken before that.
void Open_Input_File(const std::string& path) {
    Shell_State& sh = The_Shell();
    Viewed_Crystal& c = The_Crystal();
    const char sep = gui::Path_Separator();
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    // If the absolute path cannot be formed, the path is used as given; the error code keeps the
    // failure from being thrown.
    if (ec) full = path;
    const std::size_t cut = path.find_last_of(sep);
    // The directory part is dropped because the directory is made current just below, before the
    // file is read.
    sh.input_file = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string directory = full.parent_path().string();
    // The file's directory becomes the working directory, as the selector makes it.
    if (!directory.empty()) gui::IOsDirChange(directory);
    const std::size_t dot = sh.input_file.rfind('.');
    // The file code is the name up to its last dot: "run.1.gni" gives "run.1", and a name without
    // a dot is used whole.
    sh.file_code = sh.input_file.empty() ? std::string()
                   : dot == std::string::npos ? sh.input_file
                                              : sh.input_file.substr(0, dot);
    c.input_file = sh.input_file;
    c.read_failed = false;
    Read_Spotscope_Input();
    // After a failed read the modeless dialogs, the export base and the view flags are left as
    // they were, and no view is opened.
    if (c.read_failed) return;
    // The dialogs that act on the shown crystal go with it.
    Unload_Modeless_Dialogs();
    // The exports go beside the input, named by its file code.
    sh.export_base = directory.empty() ? sh.file_code : directory + sep + sh.file_code;
    Show_Loaded_Crystal();
}

void Show_Loaded_Crystal() {
    const Viewed_Crystal& c = The_Crystal();
    if (c.geometry_code == Geometry_None && !c.planes_present)
        show_plane_after_open();
    else
        show_lattice_after_open();
}

void Draw_Plane_View() { draw_plane(); }

std::array<Vec3<float>, 2> Current_Plane_Axes() {
    const View_State& v = The_View();
    // Direction 4 is the user's zone. Callers ask here instead of reading plane_axes, which still
    // holds the last principal direction while a user's zone is shown.
    if (v.view_direction != 4) return v.plane_axes;
    // The user's plane: the zone's integer basis (the principal axes are
    // kept for the return to a principal view).
    auto real = [](const Vec3<int>& a) {
        return Vec3<float>{static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
    };
    return {real(v.user_axes[0]), real(v.user_axes[1])};
}

void Redraw_Plane_View() {
    const auto [u1, u2] = Current_Plane_Axes();
    plane_and_draw(u1, u2);
}

void Redraw_Lattice_View() {
    Viewed_Crystal& c = The_Crystal();
    // The tables and the cell axes built again in the orientation the user
    // has turned the lattice to (the cell may have changed).
    Combine_View_Orientation();
    const std::optional<Mat3<float>> rotation = The_Builder_Results().combined;
    c.read_failed = false;
    if (c.planes_present)
        Build_ED_Plane_Spots(The_Planes().planes, The_Planes().count, c.d_min, rotation);
    else if (c.angle_rows_present)
        Build_Angle_Spots(rotation);
    else
        Build_Lattice_3D(rotation);
    // The axes are built only on good spots. The second test also catches a failure while building
    // the axes, so the old bitmap is kept unless both steps succeed.
    if (!c.read_failed) Build_Cell_Axes(rotation);
    if (c.read_failed) return;
    draw_new_lattice();
}

void Spotscope_Command(int command) {
    Shell_State& sh = The_Shell();
    View_State& v = The_View();
    // Cleared for every command, so after the call it is true only if this command was Exit.
    sh.exit_request = false;
    // The settings dialogs report a cancel through this flag, and after_dialog then skips the
    // rebuild.
    bool cancelled = false;
    switch (command) {
        case cmd::About: Show_Spotscope_About(); break;
        case cmd::Open:
            Open_Spotscope_File();
            if (!core::is_blank(sh.input_file)) Open_Input_File(sh.input_file);
            break;
        case cmd::Export_PS: export_plot(gui::Hardcopy_Format::PostScript); break;
        case cmd::Export_Metafile: export_plot(gui::Hardcopy_Format::Svg); break;
        case cmd::Close: close_file(); break;
        case cmd::Resolution_Circles_Dialog: resolution_circles(); break;
        case cmd::I_Obs: intensity(0, command); break;
        case cmd::I_Calc: intensity(1, command); break;
        case cmd::I_Diff: intensity(2, command); break;
        case cmd::Open_In_Editor: open_in_editor(); break;
        case cmd::Change_Cells:
            Dialog_Unit_Cell(cancelled);
            after_dialog(cancelled);
            break;
        case cmd::Change_Space_Group:
            Dialog_Space_Group(cancelled);
            after_dialog(cancelled);
            break;
        case cmd::Change_D_Min:
            Dialog_Resolution_Wavelength(cancelled);
            // The zoom is taken back before the rebuild, so the view starts again at factor 1
            // under the new limits.
            undo_zoom();
            after_dialog(cancelled);
            break;
        case cmd::ED_Plane_Angles:
            Dialog_ED_Plane_Angles();
            sh.dialog_112_open = true;
            break;
        case cmd::Dynamic_Cell:
            Dialog_Dynamic_Cell();
            sh.dialog_115_open = true;
            break;
        case cmd::XYZ_Limits:
            Dialog_XYZ_Limits(cancelled);
            undo_zoom();
            after_dialog(cancelled);
            break;
        case cmd::Determine_Cell: {
            bool found = false;
            Find_Cells_From_Planes(found);
            break;
        }
        case cmd::View_A:
        case cmd::View_B:
        case cmd::View_C: direction(command); break;
        case cmd::View_User: user_view(); break;
        case cmd::Up: layer_step(1); break;
        case cmd::Down: layer_step(-1); break;
        case cmd::Observed:
            toggle(v.show_observed, command);
            redraw();
            break;
        case cmd::Absences:
            toggle(v.show_absences, command);
            draw_plane();
            break;
        case cmd::Circles:
            toggle(v.show_resolution_circles, command);
            draw_plane();
            break;
        case cmd::Reciprocal_Cell: reciprocal_cell(); break;
        case cmd::Print: print_plot(); break;
        case cmd::View_3D: view_3d(); break;
        case cmd::View_2D: view_2d(); break;
        case cmd::Exit: sh.exit_request = true; break;
        case cmd::Edit_Input: open_editor(sh.input_file); break;
        case cmd::Rotate_Z: mouse_tool_command(1, command); break;
        case cmd::Rotate_XY: mouse_tool_command(0, command); break;
        case cmd::Zoom: mouse_tool_command(3, command); break;
        case cmd::Translate: mouse_tool_command(2, command); break;
        case cmd::New_Centre:
            set_tool(0, cmd::Rotate_XY);
            // Removes the shift and returns to the rotation tool. The nodes, the scale and the
            // bitmap are kept, so the lattice is simply drawn again, without a new fit.
            v.pan = {0.0f, 0.0f};
            Draw_Reciprocal_Lattice();
            break;
        default: break;  // Help, List Reflections, the popups
    }
}

}  // namespace kestrel::spotscope
