// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/model3d_window.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "files/recent.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "shell/series_commands.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/gui/gr.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/model3d.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "shell/launch_commands.hpp"

namespace kestrel::tracewell {

namespace {

// The W3D file name is kept between openings.
std::string& w3d_name() {
    // Empty until the first accepted save; a function-local static, so it outlives each model
    // window and serves as the selector's starting name the next time.
    static std::string name;
    return name;
}

// Makes the render items act as a radio group: each item is set, checked or unchecked. The method
// counts from 0, so method 3 checks Model3D_Render_First + 3 and clears the others.
void check_render(int method) {
    for (int id = Model3D_Render_First; id <= Model3D_Render_Last; ++id)
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Checked,
                           id - Model3D_Render_First == method ? gui::Item_State::Checked : gui::Item_State::Unchecked);
}

// Makes the scene anew from the intensity grid, the scale factors and the kept colours, and loads
// it. It does not draw, so callers follow it with Redraw_Model3D. It is needed when the grid,
// scale or colours change; a new render method or viewing angle needs only the redraw.
void rebuild(const Model3D_State& s) {
    const auto& colours = Model3D_Kept_Colours();
    Load_Model3D_Scene(Build_Model3D_Scene(Grid(), s, colours, Plot().XLegend, Store().Profile_Count), colours);
}

void save_w3d() {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                     "This option saves the image to the disk as a file with extension .w3d. The file can be "
                     "visualized with the utility: Orbiscope. From Orbiscope you can change the orientation and "
                     "save the image in various formats",
                     "Information");
    const std::string chosen =
        gui::WSelectFile("Winteracter 3D model files|*.w3d|", gui::Select_Save, "Save 3D model file", w3d_name());
    // A cancelled selector or an empty choice returns before the kept name is touched.
    if (gui::Last_Selector_Ok() != 1 || chosen.empty()) return;
    // The name is kept before the file is written, so after a failed save the selector offers the
    // same name again.
    w3d_name() = Model3D_W3d_Name(chosen);
    std::string error;
    if (!Save_Model3D_W3d(w3d_name(), gui::Gl_Scene_Of(gui::Gl_Current()), error)) formats::Error_Message(error);
}

// "Print...(low quality)": on Linux and macOS a PostScript file of the
// current view, named through the save selector that starts at
// "filename.ps"; on Windows the printer.
void print_model() {
    const std::string os(core::trim(Configuration().Op_System));
    // The system codes are compared as four letters after trimming. Any other code ends here,
    // before a selector is shown.
    if (os != "LINU" && os != "MACO" && os != "WIND") {
        formats::Error_Message("Error detecting the Operating System");
        return;
    }
    std::string chosen;
    // On Windows this format stays and the file name stays empty; the other two systems replace
    // both below.
    gui::Hardcopy_Format format = gui::Hardcopy_Format::Printer;
    if (os != "WIND") {
        format = gui::Hardcopy_Format::PostScript;
        chosen = gui::WSelectFile("PostScript files|*.ps|", gui::Select_Save, "Print 3D model to file", "filename.ps");
        if (gui::Last_Selector_Ok() != 1) return;
        if (core::trim(chosen).empty()) {
            formats::Error_Message("Incorrect Filename ");
            return;
        }
    }
    std::string error;
    // The output size is fixed at 800 by 600, the size the model window opens with, and does not
    // follow a later resize.
    if (!Print_Model3D(format, chosen, gui::Gl_Scene_Of(gui::Gl_Current()), 800, 600, error))
        formats::Error_Message(error);
}

constexpr int Scale_Dialog = 131, Scale_X = 1308, Scale_Y = 1309, Scale_Z = 1310;

void register_scale_dialog() {
    using gui::Field_Kind;
    // Button 1 is the one scale_dialog takes as acceptance. The label only tells the user the
    // range; the check itself is made by Model3D_Set_Scale.
    gui::Register_Dialog({Scale_Dialog,
                          "Scaling model 3D",
                          {{Scale_X, Field_Kind::Real, "X Axis (Right/Left)"},
                           {Scale_Y, Field_Kind::Real, "Y Axis (Up/Down)"},
                           {Scale_Z, Field_Kind::Real, "Z Axis (Front/Back)"},
                           {1401, Field_Kind::Label, "0.2-5.0"},
                           {1, Field_Kind::Push_Button, "OK"},
                           {2, Field_Kind::Push_Button, "Cancel"}}});
}

// "Scale factor": true when new factors were taken (the scene is to be
// rebuilt); a factor outside 0.2 .. 5.0 refuses all three.
bool scale_dialog(Model3D_State& s) {
    register_scale_dialog();
    gui::WDialogLoad(Scale_Dialog);
    // F4.2 is four characters with two decimals, just enough for the permitted range: 0.2 shows as
    // 0.20 and 5.0 as 5.00, while 10.0 would need five.
    gui::WDialogPutReal(Scale_X, s.scale_x, "(F4.2)");
    gui::WDialogPutReal(Scale_Y, s.scale_y, "(F4.2)");
    gui::WDialogPutReal(Scale_Z, s.scale_z, "(F4.2)");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // Every way out other than OK leaves the state untouched. The dialog is unloaded on this path
    // too, since it stays loaded after the modal show returns.
    if (gui::Dialog_Exit_Button() != 1) {
        gui::WDialogUnload();
        return false;
    }
    // The fields are read before the unload, because their contents belong to the loaded dialog.
    const double x = gui::WDialogGetReal(Scale_X), y = gui::WDialogGetReal(Scale_Y), z = gui::WDialogGetReal(Scale_Z);
    gui::WDialogUnload();
    if (!Model3D_Set_Scale(s, x, y, z)) {
        formats::Error_Message(Model3D_Scale_Refused);
        return false;
    }
    return true;
}

// The light (dialog 130) and view (dialog 123) panels: track bars for the
// angles (and the observer's distance), the position as F8.2 texts and the
// picture of the two views (an off-screen bitmap of the panel's, redrawn
// at each move and put into the panel's picture field); every move places
// the light or observer and redraws.
constexpr int Light_Dialog = 130, View_Dialog = 123, Panel_Close = 1257;
constexpr int Light_Picture = 1045, View_Picture = 1311;

// The size has to be set on the field afterwards, as the short entries of the tables below give
// only id, kind and caption. It equals the size of the bitmap made in position_panel, so the
// picture fills the field.
gui::Dialog_Field picture_field(int id) {
    gui::Dialog_Field f{id, gui::Field_Kind::Picture};
    f.width = Model3D_Panel_Width;
    f.height = Model3D_Panel_Height;
    return f;
}

// Registers both panels, whichever is about to open. They share the close button's id, while their
// track bars and texts have ids of their own, which lets one message loop serve both.
void register_panels() {
    using gui::Field_Kind;
    gui::Register_Dialog({Light_Dialog,
                          "Tracewell 3D Light Control",
                          {{1258, Field_Kind::Track_Bar, "Ang. Elevation"},
                           {1259, Field_Kind::Track_Bar, "Ang. Rotation"},
                           {1271, Field_Kind::String, "X"},
                           {1272, Field_Kind::String, "Y"},
                           {1293, Field_Kind::String, "Z"},
                           picture_field(Light_Picture),
                           {Panel_Close, Field_Kind::Push_Button, "Close Light Control"}}});
    gui::Register_Dialog({View_Dialog,
                          "Tracewell 3D Obs. Control",
                          {{1263, Field_Kind::Track_Bar, "Ang. Elevation"},
                           {1265, Field_Kind::Track_Bar, "Ang. Rotation"},
                           {1262, Field_Kind::Track_Bar, "Distance"},
                           {1268, Field_Kind::String, "X"},
                           {1269, Field_Kind::String, "Y"},
                           {1270, Field_Kind::String, "Z"},
                           picture_field(View_Picture),
                           {Panel_Close, Field_Kind::Push_Button, "Close Obs. Control"}}});
}

// Right-aligned in eight characters, so 3.14159 gives four blanks and 3.14. A longer number widens
// the text instead of being cut to eight; only the buffer limits it, at 31 characters.
std::string f8_2(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%8.2f", v);
    return b;
}

// The main window's drawing surface as the target again (the model window
// stays the current window).
void select_main_surface() {
    // A pane number of 0 means that no drawing surface has been set, and the current target is
    // then left alone.
    if (Plot().Main_Pane != 0) gui::IGrSelect(gui::Gr_Select_Pane, Plot().Main_Pane);
}

// The panel picture's bitmap while a panel is open (0: none).
int& panel_bitmap() {
    static int bitmap = 0;
    return bitmap;
}

// Brings the open panel up to date with the state: the three coordinates, for the observer also
// the model window's status bar, and last the picture. The panel's dialog must be the current one,
// since the texts go to it by field id alone.
void show_position(int window, bool light, const Model3D_State& s) {
    const gui::Gl_Point& p = light ? s.light : s.observer;
    // The flag serves as the row index: false picks the observer's ids in row 0, true the light's
    // in row 1.
    const int fields[2][3] = {{1268, 1269, 1270}, {1271, 1272, 1293}};
    gui::WDialogPutString(fields[light][0], f8_2(p.x));
    gui::WDialogPutString(fields[light][1], f8_2(p.y));
    gui::WDialogPutString(fields[light][2], f8_2(p.z));
    if (!light) {
        gui::Child_Out_Status_Bar(window, 3, " Rotation : " + f8_2(s.observer_rotation));
        gui::Child_Out_Status_Bar(window, 4, " Elevation : " + f8_2(s.observer_elevation));
    }
    if (panel_bitmap() == 0) return;
    // Drawing goes to the off-screen bitmap from here on. The main surface has to be selected
    // again at the end, or the next plot drawing would land in the panel's picture.
    gui::IGrSelect(gui::Gr_Select_Bitmap, panel_bitmap());
    if (light) Draw_Model3D_Panel(true, s.light_elevation, s.light_rotation, Model3D_Kept_Colours().material);
    else Draw_Model3D_Panel(false, s.observer_elevation, s.observer_rotation, Model3D_Kept_Colours().material);
    gui::WDialogPutImage(light ? Light_Picture : View_Picture, panel_bitmap());
    select_main_surface();
}

// Runs a message loop of its own until the panel is closed, so Model3D_Main waits meanwhile. The
// changes go straight into the caller's state and there is no cancel: closing the panel keeps the
// last position.
void position_panel(int window, int view, bool light, Model3D_State& s) {
    register_panels();
    const int dialog = light ? Light_Dialog : View_Dialog;
    gui::WDialogLoad(dialog);
    if (light) {
        // The elevation bars stop one degree short of straight up and straight down; the rotation
        // bars cover the full turn.
        gui::WDialogRangeTrackBar(1258, -89, 89);
        gui::WDialogRangeTrackBar(1259, -180, 180);
        // The bars hold whole numbers and the cast drops the fraction: an elevation of 35.7 puts
        // the bar at 35. The state keeps 35.7 until that very bar is moved, since only the changed
        // field is read back.
        gui::WDialogPutTrackBar(1258, static_cast<int>(s.light_elevation));
        gui::WDialogPutTrackBar(1259, static_cast<int>(s.light_rotation));
    } else {
        gui::WDialogRangeTrackBar(1263, -89, 89);
        gui::WDialogRangeTrackBar(1265, -180, 180);
        gui::WDialogRangeTrackBar(1262, 2, 30);
        gui::WDialogPutTrackBar(1263, static_cast<int>(s.observer_elevation));
        gui::WDialogPutTrackBar(1265, static_cast<int>(s.observer_rotation));
        gui::WDialogPutTrackBar(1262, static_cast<int>(s.observer_distance));
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    // The bitmap has to exist before the first show_position, which leaves out the picture while
    // the number is 0.
    panel_bitmap() = gui::WBitmapCreate(Model3D_Panel_Width, Model3D_Panel_Height);
    show_position(window, light, s);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Messages for other windows are taken from the queue and dropped, so the model's menu and
        // pointer do nothing while a panel is open.
        if (m.window != dialog) continue;
        gui::WDialogSelect(dialog);
        // Button 2, the number the scale dialog gives to Cancel, ends the panel just as its own
        // close button does.
        if (m.kind == gui::Message_Kind::Close_Request ||
            (m.kind == gui::Message_Kind::Push_Button && (m.value1 == Panel_Close || m.value1 == 2)))
            break;
        if (m.kind != gui::Message_Kind::Field_Changed) continue;
        if (light) {
            if (m.value1 == 1258) s.light_elevation = gui::WDialogGetTrackBar(1258);
            else if (m.value1 == 1259) s.light_rotation = gui::WDialogGetTrackBar(1259);
            else continue;
        } else {
            if (m.value1 == 1263) s.observer_elevation = std::clamp<double>(gui::WDialogGetTrackBar(1263), -89.9, 89.9);
            else if (m.value1 == 1265) s.observer_rotation = gui::WDialogGetTrackBar(1265);
            else if (m.value1 == 1262) s.observer_distance = gui::WDialogGetTrackBar(1262);
            else continue;
        }
        // The angles are turned into coordinates first, because both the texts and the scene use
        // the resulting points. The view is selected again before the redraw, as show_position has
        // switched the drawing target in between.
        Model3D_Update_Positions(s);
        show_position(window, light, s);
        gui::Gl_Select(view);
        Redraw_Model3D(s, Model3D_Kept_Colours());
    }
    gui::WDialogSelect(dialog);
    gui::WDialogUnload();
    gui::WBitmapDestroy(panel_bitmap());
    // Setting the number back to 0 marks the bitmap as gone, so that nothing draws into a
    // destroyed one.
    panel_bitmap() = 0;
    select_main_surface();
}

// "Info model": dialog 132 with the scene's counts and capacities.
constexpr int Info_Dialog = 132, Info_Vertices = 1246, Info_Facets = 1261, Info_Max_Vertices = 1312,
              Info_Max_Facets = 1313;

void info_model() {
    using gui::Field_Kind;
    gui::Register_Dialog({Info_Dialog,
                          "Info model",
                          {{Info_Vertices, Field_Kind::Integer, "Vertices :"},
                           {Info_Facets, Field_Kind::Integer, "Facets :"},
                           {Info_Max_Vertices, Field_Kind::Integer, "Max. Vertices :"},
                           {Info_Max_Facets, Field_Kind::Integer, "Max. Facets :"},
                           {1, Field_Kind::Push_Button, "OK"}}});
    // Refers to the scene of the current view, so a view must be selected; the loop in
    // Model3D_Main sees to that before each message. The counts are those of the scene as last
    // loaded.
    const gui::Gl_Scene& s = gui::Gl_Scene_Of(gui::Gl_Current());
    gui::WDialogLoad(Info_Dialog);
    gui::WDialogPutInteger(Info_Vertices, static_cast<int>(s.vertices.size()));
    gui::WDialogPutInteger(Info_Facets, static_cast<int>(s.facets.size()));
    gui::WDialogPutInteger(Info_Max_Vertices, s.max_vertices);
    gui::WDialogPutInteger(Info_Max_Facets, s.max_facets);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogSelect(Info_Dialog);
    gui::WDialogUnload();
}

}  // namespace

// The numbers 1 to 8 name submenus and have no branch in the message loop. The render items must
// keep consecutive ids in the order of the methods, because the loop gets the method by
// subtracting Model3D_Render_First from the id.
void Register_Model3D_Resources() {
    using gui::Menu_Item;
    gui::Register_Menu(
        {Model3D_Menu_Id,
         {{1, "File",
           {{Model3D_Save_As, "Save as..."},
            {Model3D_Save_W3d, "Save as W3D file"},
            {Model3D_Print, "Print...(low quality)"},
            Menu_Item::Separator(),
            {Model3D_Exit, "Exit 3D OpenGL Model"}}},
          {2, "Render Method",
           {{40050, "Wireframe"},
            {40051, "Wireframe / Hidden lines"},
            {40052, "Solid / unlit"},
            {40053, "Lit / Flat shading"},
            {40054, "Lit / Gouraud shading"},
            {40055, "Lit / Phong shading"}}},
          {3, "Controls", {{Model3D_Light, "Light position"}, {Model3D_View, "View position"}}},
          {4, "Processing",
           {{Model3D_Scale, "Scale factor"},
            {Model3D_LowPass, "LowPass Filter"},
            {Model3D_Material_Colour, "Color of model material"},
            {Model3D_Edge_Colour, "Color of edge lines"}}},
          {5, "Animate",
           {{6, "Play", {{Model3D_Play_High, "High"}, {Model3D_Play_Medium, "Medium"}, {Model3D_Play_Low, "Low"}}},
            {7, "Direction", {{Model3D_Clockwise, "Clockwise"}, {Model3D_Anti_Clockwise, "Anti Clockwise"}}},
            {Model3D_Stop, "Stop"}}},
          {8, "Help",
           {{Model3D_Web, "Tracewell-2006 Web Site"}, {Model3D_Info, "Info model"}, {Model3D_About, "About..."}}}}});
}

std::vector<std::string> Model3D_Web_Argv() {
    return Tool_Argv(Configuration().Web_Browser, {std::string(Web_Home_Page)});
}

// Enters the plot mode named by the text again. Both spellings of the contour mode are accepted; a
// mode outside this list is a program fault, so a new mode from which the model can be opened
// needs a branch here.
void Model3D_Restore_Mode(const std::string& mode) {
    const std::string m(core::trim(mode));
    if (m == "multi") Enter_Multi_Mode();
    else if (m == "graph2dcontour" || m == "graph_2dcontour") Enter_Graph2DContour_Mode();
    else if (m == "graph3d") Enter_Graph3D_Mode();
    else if (m == "graph3dsurf") Enter_Graph3DSurf_Mode();
    else Program_Fault(Model3D_Mode_Fault);
}

// Opens the model window and serves it with a nested message loop until the user leaves, then
// hands the screen back to the plot. Without OpenGL it returns before a window or menu is made, so
// nothing needs undoing.
void Model3D_Main() {
    // The model is an OpenGL view: without a context it is not opened.
    if (std::string why; !gui::Gl_Context_Available(why))
        return formats::Error_Message("The 3-D model needs OpenGL, and " + why +
                                      ". Run tracewell under xvfb-run -a to get one.");
    Register_Model3D_Resources();
    const auto& c = Configuration();
    gui::Child_Window_Options o;
    o.title = c.Program_Name + " " + std::string(core::trim(c.Version_Text));
    o.width = 800;
    o.height = 600;
    o.menu = Model3D_Menu_Id;
    o.status_bar = true;
    const int window = gui::WindowOpenChild(o);
    // Five parts: the observer panel writes its rotation into part 3 and its elevation into part
    // 4, and part 5 holds the fixed label.
    gui::Child_Status_Bar_Parts(window, {450, 150, 150, 150, -1});
    gui::Child_Out_Status_Bar(window, 5, "Model 3D");
    // The two render methods the kit does not draw stay greyed.
    for (int id : {40051, 40055})
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    const int view = gui::Gl_Open(window);
    gui::Gl_Set_Background({192, 192, 192});
    // Each opening starts from a fresh state, so scale, angles and render method do not carry
    // over. The colours do, being kept outside the state.
    Model3D_State s = Model3D_Start_State();
    check_render(s.render);
    // The filter changes the shared grid itself and is applied once before the first scene is
    // built. Each LowPass command filters the already filtered values again, so the smoothing adds
    // up.
    LowPass_Filter_Model3D(Grid());
    rebuild(s);
    Redraw_Model3D(s, Model3D_Kept_Colours());

    // The main window's pointer gets back the button-up messages it had.
    const bool had_release = gui::Message_Enabled(gui::Message_Kind::Mouse_Up);
    bool leave = false;
    while (!leave) {
        // Saving, printing and the info dialog work on whatever view is current, so the model's
        // view is selected on each pass, also after a panel or dialog has been open.
        gui::Gl_Select(view);
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Timer) {
            // Ticks of other timers are dropped here, ahead of the window test below.
            if (m.value1 == Model3D_Timer) {
                Model3D_Tick(s);
                Redraw_Model3D(s, Model3D_Kept_Colours());
            }
            continue;
        }
        // Menu commands come from the window's own menu (whatever window the
        // kit names); pointer and window messages only from the model's.
        if (m.kind != gui::Message_Kind::Menu && m.window != window) continue;
        switch (m.kind) {
            case gui::Message_Kind::Mouse_Down:
                if (m.value1 == 1) {
                    // The release that ends the drag must reach this loop,
                    // whatever the main window had asked for.
                    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
                    Model3D_Press(s, m.x, m.y);
                } else if (m.value1 == 4 || m.value1 == 5) {
                    Model3D_Wheel(s, m.value1 == 4);
                    Redraw_Model3D(s, Model3D_Kept_Colours());
                }
                break;
            case gui::Message_Kind::Mouse_Up:
                gui::WMessageEnable(gui::Message_Kind::Mouse_Up, false);
                Model3D_Release(s);
                break;
            case gui::Message_Kind::Mouse_Move:
                // Graphics units run 0..1 across and up the window.
                if (Model3D_Drag(s, m.x, m.y, 1.0, 1.0)) Redraw_Model3D(s, Model3D_Kept_Colours());
                break;
            case gui::Message_Kind::Expose:
            case gui::Message_Kind::Resize: Redraw_Model3D(s, Model3D_Kept_Colours()); break;
            case gui::Message_Kind::Close_Request: leave = true; break;
            case gui::Message_Kind::Menu: {
                const int id = m.value1;
                if (id >= Model3D_Render_First && id <= Model3D_Render_Last) {
                    // The method is the offset from the first render item, the same counting as in
                    // check_render. The scene stays loaded, so a redraw is enough.
                    s.render = id - Model3D_Render_First;
                    check_render(s.render);
                    Redraw_Model3D(s, Model3D_Kept_Colours());
                } else if (id == Model3D_LowPass) {
                    LowPass_Filter_Model3D(Grid());
                    rebuild(s);
                    Redraw_Model3D(s, Model3D_Kept_Colours());
                } else if (id == Model3D_Light || id == Model3D_View) {
                    position_panel(window, view, id == Model3D_Light, s);
                } else if (id == Model3D_Scale) {
                    if (scale_dialog(s)) {
                        rebuild(s);
                        Redraw_Model3D(s, Model3D_Kept_Colours());
                    }
                } else if (id == Model3D_Material_Colour || id == Model3D_Edge_Colour) {
                    // The colour selector starts at the current colour; the
                    // choice is kept for the program's life.
                    auto& colours = Model3D_Kept_Colours();
                    // A reference into the kept colours, so the assignment below reaches later
                    // openings as well. A cancelled selector yields no value and changes nothing.
                    gui::Colour& target = id == Model3D_Material_Colour ? colours.material : colours.edges;
                    if (const auto chosen = gui::WSelectColour(target)) {
                        target = *chosen;
                        rebuild(s);
                        Redraw_Model3D(s, colours);
                    }
                } else if (id == Model3D_Play_High || id == Model3D_Play_Medium || id == Model3D_Play_Low) {
                    // The timer interval is 30 for all three speeds; they differ only in the 5, 2
                    // or 1 passed on here. Choosing a speed also starts the animation, while a
                    // change of direction leaves the timer as it is.
                    Model3D_Set_Speed(s, id == Model3D_Play_High ? 5 : id == Model3D_Play_Medium ? 2 : 1);
                    gui::Start_Timer(Model3D_Timer, 30);
                } else if (id == Model3D_Clockwise || id == Model3D_Anti_Clockwise) {
                    Model3D_Set_Clockwise(s, id == Model3D_Clockwise);
                } else if (id == Model3D_Stop) {
                    gui::Stop_Timer(Model3D_Timer);
                } else if (id == Model3D_Save_As) {
                    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                                     "This option is not working presently, please use the W3D option. ",
                                     "Information");
                } else if (id == Model3D_Save_W3d) {
                    save_w3d();
                } else if (id == Model3D_Web) {
                    Start_Program(Model3D_Web_Argv(), 0);
                } else if (id == Model3D_Print) {
                    print_model();
                    // Printing may leave another drawing target selected, so the main surface is
                    // made the target again.
                    select_main_surface();
                } else if (id == Model3D_Info) {
                    info_model();
                } else if (id == Model3D_About) {
                    Show_About_Dialog();
                } else if (id == Model3D_Exit) {
                    leave = true;
                }
                break;
            }
            default: break;
        }
    }
    // Closing goes in the reverse order of opening: the timer stops first so that no tick is meant
    // for a closed view, then the view closes before the window that holds it. The root window is
    // selected before the mode is restored and the profiles are drawn, since both work on the main
    // window.
    gui::Stop_Timer(Model3D_Timer);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, had_release);
    gui::Gl_Close(view);
    gui::WindowCloseChild(window);
    gui::Select_Window(gui::Root_Window);
    Model3D_Restore_Mode(Plot().PlotMode);
    Update_Recent_Files();
    Plot_Profiles();
}

void Wire_Model3D_Commands(Command_Handlers& commands) {
    commands.Set(Model3D_Command, [] {
        // The model shows the profile range of the contour, as Graph 2D
        // Contour does (all profiles unless the contour's pointer narrowed it).
        if (Build_Window_Grid(Plot().RangeFirst, Plot().RangeLast)) Model3D_Main();
    });
}

}  // namespace kestrel::tracewell
