// SPDX-License-Identifier: GPL-3.0-or-later
// Latticeview's resources as plain data (menu 30001, tool bars 30102 and
// 30101 with their tool tips, dialog 101 and the splash 119), the start-up,
// the message loop with the mouse's rotate, zoom and pan, and the commands
// Open, Reload and Exit; the other commands of the menu and the tool bars
// are carried out by commands.cpp.
#include "window.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.hpp"
#include "dialogs.hpp"
#include "file_stamp.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "scene.hpp"

namespace kestrel::latticeview {

namespace {

using gui::Dialog_Field;
using gui::Field_Kind;
using gui::Menu_Item;
using gui::Tool_Bar_Button;

// ---------------------------------------------------------------- the
// drawing-area field of dialog 101: its view, its pixel size and the pointer
// positions in pixels (y downwards, as the trackball takes them).
int open_drawing_area() { return gui::Gl_Open_Field(Main_Dialog, Field_Drawing_Area); }
int area_width(int gl) { return gui::Gl_Width(gl); }
int area_height(int gl) { return gui::Gl_Height(gl); }
int pointer_x(const gui::Message& m) { return m.pixel_x; }
int pointer_y(const gui::Message& m) { return m.pixel_y; }

// ---------------------------------------------------------------- resources
Menu_Item item(int id, const char* text) { return Menu_Item{id, text, {}, false}; }
Menu_Item popup(int id, const char* text, std::vector<Menu_Item> children) {
    return Menu_Item{id, text, std::move(children), false};
}
Menu_Item separator() { return Menu_Item::Separator(); }

gui::Menu_Resource main_menu() {
    return {Main_Menu,
            {popup(39001, "&File",
                   {item(40002, "&New"), item(Command_Open, "&Open"), item(40006, "&Close"), separator(),
                    item(40004, "&Save"), item(40005, "S&ave as"), separator(), item(40028, "Export Graphics"),
                    separator(), item(Command_Exit, "E&xit")}),
             popup(39002, "Crystal Structure",
                   {item(40013, "Symmetry"), item(40021, "Lattice parameters"), separator(), item(40015, "Atoms"),
                    separator(), item(40016, "Bonds"), separator(), item(40018, "Polyhedra")}),
             popup(39003, "Magnetic structure",
                   {item(40012, "Lattice and K vectors"), item(40019, "Magnetic Operators"),
                    item(40020, "Magnetic atoms"), separator(), item(40017, "List magnetic moments")}),
             popup(39004, "Options",
                   {popup(39005, "General", {item(40029, "Graphics"), item(40026, "Lamp")}), separator(),
                    item(40025, "Box limits"), separator(), item(40023, "Axes"), separator(),
                    item(40014, "Magnetic moment")}),
             popup(39006, "&Help", {item(40024, "Manual"), item(40009, "&About")})}};
}

// A button with its short text and its tip.
Tool_Bar_Button button(int id, const char* label, const char* tip) { return Tool_Bar_Button{id, label, tip}; }

gui::Tool_Bar_Resource file_tool_bar() {
    return {File_Tool_Bar,
            {button(40115, "New", "New File"), button(Command_Open_File, "Open", "Open File"), button(Command_Reload, "Reload", "Reload File"),
             button(40119, "Save", "Save File"), button(40120, "Save as", "Save as ..."), button(40121, "Edit", "Edit *.qsc file")}};
}

gui::Tool_Bar_Resource display_tool_bar() {
    const auto bar = Tool_Bar_Button::Separator();
    return {Display_Tool_Bar,
            {button(40108, "Background", "Background color"), bar, button(40103, "No cell", "Hide Cell"),
             button(40104, "Cell", "Display single cell"), button(40102, "Cells", "Display multiple cells"),
             button(40101, "Cell colour", "Change cell color"), bar, button(40107, "No axes", "Hide axes"), button(40105, "Axes", "Display axes"), bar,
             button(40106, "No atoms", "Hide atoms"), button(40110, "Atoms", "Display atoms"), button(40116, "H", "Display H atoms"),
             button(40111, "No H", "Hide H atoms"), bar, button(40109, "No bonds", "Hide bonds"), button(40112, "Bonds", "Display bonds"), bar,
             button(40114, "No moments", "Hide moments"), button(40113, "Moments", "Display moments"), bar}};
}

Dialog_Field placed(int id, Field_Kind kind, const char* label, gui::Dialog_Units place) {
    Dialog_Field f{id, kind, label};
    f.place = place;
    return f;
}

gui::Dialog_Resource main_dialog() {
    // The mouse modes, the re-centre button, the continuous-reading box and
    // the status line in a row above the drawing area (371 x 252 units).
    Dialog_Field rotate = placed(Radio_Rotate, Field_Kind::Radio_Button, "Rotate", {2, 5, 34, 14});
    Dialog_Field zoom = placed(Radio_Zoom, Field_Kind::Radio_Button, "Zoom", {38, 5, 30, 14});
    Dialog_Field pan = placed(Radio_Pan, Field_Kind::Radio_Button, "Pan", {70, 5, 26, 14});
    rotate.group = zoom.group = pan.group = 1;
    gui::Dialog_Resource d{Main_Dialog,
                           "Latticeview",
                           {rotate, zoom, pan,
                            placed(Button_Recentre, Field_Kind::Push_Button, "Centre", {100, 4, 34, 16}),
                            placed(Check_Continuous, Field_Kind::Check_Box, "Continuous", {138, 5, 56, 14}),
                            placed(Field_Status, Field_Kind::String, "", {198, 5, 174, 14}),
                            placed(Field_Drawing_Area, Field_Kind::Gl_Area, "", {1, 24, 371, 252})}};
    d.unit_width = 373;
    d.unit_height = 277;
    return d;
}

gui::Dialog_Resource splash_dialog() {
    Dialog_Field picture{1001, Field_Kind::Picture, ""};
    picture.width = 483;
    picture.height = 427;
    return {Splash_Dialog, "Latticeview", {picture}};
}

// The splash picture: the program's name and purpose on a dark band.
void put_splash_picture() {
    const int bitmap = gui::WBitmapCreate(483, 427);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    gui::IGrUnits(0.0, 0.0, 483.0, 427.0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(16, 40, 112);
    gui::IGrRectangle(0.0, 0.0, 483.0, 427.0);
    gui::IGrColourN(255, 255, 255);
    gui::WGrTextFont(gui::Gr_Font_Helvetica, gui::Gr_Bold, 0.04, 0.08);
    gui::Gr_Text(24.0, 240.0, "Latticeview");
    gui::WGrTextFont(gui::Gr_Font_Helvetica, 0, 0.02, 0.04);
    gui::Gr_Text(24.0, 200.0, "Crystal and magnetic structures in 3-D");
    gui::WDialogPutImage(1001, bitmap);
    gui::WBitmapDestroy(bitmap);
}

// ---------------------------------------------------------------- state
struct Viewer {
    std::string file_name;   // the current scene file (empty: none)
    File_Stamp read_stamp;   // the file as it was when last read
    // The scene holds what the file held when it was last read; Close
    // empties it, and the unchanged file is then read again.
    bool scene_from_file = false;
    int gl = 0;              // the drawing area's view
    bool dragging = false;
    int mouse_mode = 1;      // 1 rotate, 2 zoom, 3 pan
    int last_x = 0, last_y = 0;
    Vec3 last_point{0, 0, 1};
    // What the last read said about the file (lines it left out, or why it
    // could not be read): kept in the status line until the next command,
    // ahead of what a frame has to say.
    std::string read_note;
};

Viewer& viewer() {
    static Viewer v;
    return v;
}

void show_file_status() {
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Status, The_Scene().continuous_read ? Continuous_Status : viewer().file_name);
}

void rebuild_view_matrix() {
    Scene& s = The_Scene();
    s.view_quaternion = Quaternion_Normalised(s.view_quaternion);
    s.view_matrix = Quaternion_To_Matrix(s.view_quaternion);
}

// Reads the current file into the scene (with the view from the file when
// asked); a file that cannot be read leaves the scene as it was and the
// status line names it.
// In continuous reading the reader retries the open (another program may be
// rewriting the file).
bool read_scene(bool with_view, bool continuous = false) {
    Viewer& v = viewer();
    const File_Stamp stamp = Stamp_Of(v.file_name);
    std::string why;
    // Continuous reading keeps the box the scene shows (the user's).
    const bool ok = continuous ? Reread_Scene_File(v.file_name, &why)
                               : Read_Scene_File(v.file_name, with_view ? &The_Scene().view_quaternion : nullptr,
                                                 false, &why);
    // A file that did not read is not tried again until it changes.
    v.read_stamp = stamp;
    v.scene_from_file = true;
    if (!ok && why.empty()) why = " The file " + v.file_name + " cannot be read";
    v.read_note = why;
    if (ok && with_view) rebuild_view_matrix();
    // What the file left out is said in place of its name.
    if (why.empty()) {
        show_file_status();
    } else {
        gui::WDialogSelect(Main_Dialog);
        gui::WDialogPutString(Field_Status, why);
    }
    return ok;
}

void store_area_size() {
    Viewer& v = viewer();
    gui::WDialogSelect(Main_Dialog);
    gui::Gl_Select(v.gl);
    The_Scene().area_width = area_width(v.gl);
    The_Scene().area_height = area_height(v.gl);
}

// Draws a frame; what the scene could not draw or hold (too many spheres,
// bonds) is said in the status line.
void draw() {
    gui::Gl_Select(viewer().gl);
    Draw_Scene();
    std::string messages = Take_Drawing_Messages();
    if (messages.empty()) return;
    while (!messages.empty() && messages.back() == '\n') messages.pop_back();
    std::replace(messages.begin(), messages.end(), '\n', ';');
    const std::string& note = viewer().read_note;
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Status, note.empty() ? messages : note + "; " + messages);
}

// The dialogs take copies of a scene just read (Open, Reload, start-up); a
// note on the read keeps the status line.
void fill_dialogs() {
    Fill_Scene_Dialogs(viewer().file_name, !The_Scene().continuous_read && viewer().read_note.empty());
}

void open_command() {
    Viewer& v = viewer();
    const std::string chosen =
        gui::WSelectFile(Open_Filter, gui::Select_Open | gui::Select_Change_Dir, Open_Title, v.file_name);
    if (gui::Last_Selector_Ok() != 1 || chosen.empty()) return;
    v.file_name = chosen;
    if (read_scene(true)) fill_dialogs();
}

// Reload reads the file as it stands, changed or not (a scene changed in
// the dialogs comes back to the file's); the view is kept.
void reload_command() {
    Viewer& v = viewer();
    if (v.file_name.empty()) return;
    if (read_scene(false)) fill_dialogs();
}

void set_continuous(bool on) {
    The_Scene().continuous_read = on;
    if (on)
        gui::Start_Timer(Continuous_Timer, Continuous_Milliseconds);
    else
        gui::Stop_Timer(Continuous_Timer);
    show_file_status();
}

void continuous_check_changed() {
    gui::WDialogSelect(Main_Dialog);
    const bool on = gui::WDialogGetCheckBox(Check_Continuous);
    if (on != The_Scene().continuous_read) set_continuous(on);
}

// A period of continuous reading: the file is read again only when its size
// or modification time changed. True when the scene was read.
bool continuous_tick() {
    Viewer& v = viewer();
    if (!The_Scene().continuous_read || v.file_name.empty()) return false;
    if (v.scene_from_file && Stamp_Of(v.file_name) == v.read_stamp) return false;
    return read_scene(false, true);
}

int mouse_mode() {
    gui::WDialogSelect(Main_Dialog);
    const int mode = gui::WDialogGetRadioButton(Radio_Rotate);
    return mode >= 1 && mode <= 3 ? mode : 1;
}

void mouse_pressed(const gui::Message& m) {
    Viewer& v = viewer();
    v.mouse_mode = mouse_mode();
    Set_Coarse_Primitives();
    v.last_x = pointer_x(m);
    v.last_y = pointer_y(m);
    v.last_point = Trackball_Point(v.last_x, v.last_y, The_Scene().area_width, The_Scene().area_height);
    v.dragging = true;
}

void mouse_released() {
    viewer().dragging = false;
    Set_Fine_Primitives();
}

void mouse_moved(const gui::Message& m) {
    Viewer& v = viewer();
    if (!v.dragging) return;
    Scene& s = The_Scene();
    const int x = pointer_x(m), y = pointer_y(m);
    switch (v.mouse_mode) {
        case 2:
            // Down on the screen shows the scene smaller.
            s.zoom_factor *= y > v.last_y ? 1.05 : 0.95;
            v.last_y = y;
            break;
        case 3:
            Pan_View(v.last_x, v.last_y, x, y);
            v.last_x = x;
            v.last_y = y;
            break;
        default: {
            const Vec3 point = Trackball_Point(x, y, s.area_width, s.area_height);
            s.view_quaternion = Quaternion_Product(Trackball_Rotation(v.last_point, point), s.view_quaternion);
            rebuild_view_matrix();
            v.last_point = point;
            break;
        }
    }
}

void show_splash() {
    gui::WDialogLoad(Splash_Dialog);
    put_splash_picture();
    const int x = (gui::Display_Width() - 483) / 2, y = (gui::Display_Height() - 427) / 2 + 42;
    gui::WDialogShow(x, y, 0, gui::Dialog_Mode::Modeless);
    gui::Start_Timer(Splash_Timer, Splash_Milliseconds);
    // The windows are served until the wait ends; what the user does
    // meanwhile is dropped.
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.kind == gui::Message_Kind::Timer && m.value1 == Splash_Timer) break;
    }
    gui::Stop_Timer(Splash_Timer);
    gui::WDialogSelect(Splash_Dialog);
    gui::WDialogUnload();
}

void release_and_close() {
    Viewer& v = viewer();
    gui::Stop_Timer(Continuous_Timer);
    if (v.gl > 0) gui::Gl_Close(v.gl);
    v.gl = 0;
    gui::WindowClose();
    gui::Gui_End();
    Reset_Commands();
}

}  // namespace

std::string Scene_File_Argument(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    std::string name = args[0].substr(0, std::min<std::size_t>(args[0].size(), 512));
    if (!name.empty() && name.front() == '"') name.front() = ' ';
    const std::size_t last = name.find_last_not_of(' ');
    if (last != std::string::npos && name[last] == '"') name[last] = ' ';
    name = std::string(core::trim(name));
    const std::string upper = core::Upper_Case(name);
    if (upper.find(".QSC") == std::string::npos && upper.find(".GNI") == std::string::npos) name += ".qsc";
    return name;
}

void Register_Viewer_Resources() {
    gui::Register_Menu(main_menu());
    gui::Register_Tool_Bar(file_tool_bar());
    gui::Register_Tool_Bar(display_tool_bar());
    gui::Register_Dialog(main_dialog());
    gui::Register_Dialog(splash_dialog());
    Register_Scene_Dialogs();
}

int Latticeview_Main(const std::vector<std::string>& args) {
    // The viewer draws nothing without OpenGL: a display that gives no
    // context ends the program with the reason, before any window opens.
    if (std::string why; !gui::Gl_Context_Available(why)) {
        std::fprintf(stderr,
                     "latticeview: the structure viewer needs OpenGL, and %s.\n"
                     "Run it on a display with OpenGL, or under a virtual X server that gives it: "
                     "xvfb-run -a latticeview [file.qsc]\n",
                     why.c_str());
        gui::Gui_End();
        return 1;
    }
    Viewer& v = viewer();
    v = Viewer{};
    Reset_Scene();
    Reset_Commands();
    v.file_name = Scene_File_Argument(args);
    Register_Viewer_Resources();
    gui::Window_Options options;
    options.title = Window_Title;
    options.menu = Main_Menu;
    options.tool_bar = File_Tool_Bar;
    gui::WindowOpen(options);
    gui::Load_Tool_Bar(Display_Tool_Bar, gui::Tool_Bar_Second);
    gui::WMenuSetState(40018, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    gui::Window_Dialog_Client(gui::Root_Window, Main_Dialog);
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutRadioButton(Radio_Rotate);
    gui::WDialogPutCheckBox(Check_Continuous, false);
    Load_Viewer_Dialogs();
    show_splash();
    gui::WMessageEnable(gui::Message_Kind::Mouse_Up, true);
    gui::WMessageEnable(gui::Message_Kind::Mouse_Move, true);
    v.gl = open_drawing_area();
    Init_GL_State();
    if (!v.file_name.empty() && read_scene(true))
        fill_dialogs();
    else
        Fill_Scene_Dialogs(v.file_name, false);
    store_area_size();
    draw();
    for (;;) {
        const gui::Message m = gui::Get_Message();
        bool redraw = true;
        // The user's next command ends the note on the last read (a timer
        // period, a repaint or a move of the pointer does not).
        switch (m.kind) {
            case gui::Message_Kind::Menu:
            case gui::Message_Kind::Push_Button:
            case gui::Message_Kind::Field_Changed:
            case gui::Message_Kind::Mouse_Down: v.read_note.clear(); break;
            default: break;
        }
        switch (m.kind) {
            case gui::Message_Kind::Timer:
                // A period without a change of the file draws nothing new.
                redraw = m.value1 == Continuous_Timer && continuous_tick();
                break;
            case gui::Message_Kind::Menu:
                switch (m.value1) {
                    case Command_Open:
                    case Command_Open_File: open_command(); break;
                    case Command_Reload: reload_command(); break;
                    case Command_Exit: release_and_close(); return 0;
                    default: {
                        Command_Context context{v.file_name, v.gl, Main_Dialog, Field_Status};
                        if (!Run_Viewer_Command(m.value1, context)) Show_Viewer_Dialog(m.value1);
                        // Close empties the scene of a named file (its name stays).
                        if (m.value1 == Command_Close && !v.file_name.empty()) v.scene_from_file = false;
                        break;
                    }
                }
                break;
            case gui::Message_Kind::Push_Button:
                if (m.value1 == Button_Recentre) {
                    The_Scene().pan_offset = {0, 0};
                } else if (m.value1 == 1 && m.window == Main_Dialog) {
                    continuous_check_changed();
                } else if (m.value1 == 1) {
                    Apply_Dialog_Enter(m.window);
                } else if (m.value1 == 2) {
                    // Cancel (Escape, the close box): the dialog goes off
                    // the screen and stays loaded with its fields.
                    gui::WDialogSelect(m.window);
                    gui::WDialogHide();
                    gui::WDialogSelect(Main_Dialog);
                } else if (m.value1 == 9) {
                    // A dialog's help button opens the manual.
                    Command_Context context{v.file_name, v.gl, Main_Dialog, Field_Status};
                    Run_Viewer_Command(Command_Manual, context);
                } else {
                    Run_List_Button(m.value1);
                }
                break;
            case gui::Message_Kind::Mouse_Down: mouse_pressed(m); break;
            case gui::Message_Kind::Mouse_Up: mouse_released(); break;
            case gui::Message_Kind::Mouse_Move: mouse_moved(m); break;
            case gui::Message_Kind::Resize:
            case gui::Message_Kind::Expose: store_area_size(); break;
            case gui::Message_Kind::Close_Request:
                if (m.window == gui::Root_Window) {
                    release_and_close();
                    return 0;
                }
                Child_Close_Request(m.window);
                break;
            case gui::Message_Kind::Field_Changed:
                if (m.window == Main_Dialog && m.value1 == Check_Continuous)
                    continuous_check_changed();
                else if (m.window != Main_Dialog)
                    Apply_Dialog_Change(m.window, m.value2);
                break;
            default: break;
        }
        if (redraw) draw();
    }
}

}  // namespace kestrel::latticeview
