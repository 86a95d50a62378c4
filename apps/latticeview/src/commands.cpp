// SPDX-License-Identifier: GPL-3.0-or-later
// The viewer's commands. Saves go through the scene writer, which refuses
// while the file is open in the editor and reports a failed write; its
// message is shown in a box. The picture and the magnetic list are written
// through temporaries: the picture is saved in the process's private
// directory and copied over the chosen file only when complete, and the
// magnetic list lives in that private directory, never in a folder of the
// user's.
#include "commands.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gl.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "dialogs.hpp"
#include "scene.hpp"
#include "magnetic.hpp"
#include "polyhedra.hpp"
#include "scene_writer.hpp"

namespace kestrel::latticeview {

namespace {

namespace fs = std::filesystem;

// The magnetic atoms and their descriptions, all of them.
void delete_all_magnetic_atoms() {
    Delete_All_Magnetic_Atoms();
    Free_Magnetic_Description();
}

// ---------------------------------------------------------------- helpers
void show_status(const Command_Context& c, const std::string& text) {
    if (c.status_dialog == 0) return;
    gui::WDialogSelect(c.status_dialog);
    gui::WDialogPutString(c.status_field, text);
}

// Writes the scene and shows the writer's refusal or failure. The lines of
// the file read that began with no keyword are not in the scene: the box
// after the write names them as left out (once the file read is written
// over, they are gone from it and are not named again).
void write_scene(const std::string& name) {
    Write_Scene_File(name, The_Scene().view_quaternion);
    const Scene_Writer_State& w = The_Scene_Writer();
    if (w.Scene_Write_Error) {
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, w.Scene_Write_Message,
                         "Save Latticeview files");
        return;
    }
    Scene& s = The_Scene();
    if (s.unread_lines.empty()) return;
    std::string text = " The file " + std::string(core::trim(name)) + " is saved without these lines of " +
                       s.unread_file + ", which begin with no keyword and were not read:";
    for (const std::string& l : s.unread_lines) text += "\n " + l;
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Save Latticeview files");
    std::error_code ec;
    if (fs::equivalent(fs::path(std::string(core::trim(name))), fs::path(s.unread_file), ec)) s.unread_lines.clear();
}

// The name Save proposes for a scene read from another kind of file: the
// same name with the extension ".qsc".
std::string scene_name_for(const std::string& file_name) {
    return fs::path(file_name).replace_extension(".qsc").string();
}

// A scene file by its name: a structure file (gni) or any other file the
// scene was read from is not one, and is never written over by Save.
bool is_scene_file(const std::string& file_name) {
    return core::Lower_Case(fs::path(core::trim_right(file_name)).extension().string()) == ".qsc";
}

void save_as(Command_Context& c, const std::string& proposed) {
    const std::string chosen = gui::WSelectFile(Save_Filter, gui::Select_Save, Save_Title, proposed);
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(chosen)) return;
    c.file_name = chosen;
    // The status line names the current file (continuous reading shows its
    // own text there).
    if (!The_Scene().continuous_read) show_status(c, chosen);
    write_scene(chosen);
}

void save_as(Command_Context& c) { save_as(c, c.file_name); }

// Save writes over the scene file it read; a scene read from a structure
// file asks for a name first, proposing name.qsc.
void save(Command_Context& c) {
    if (core::is_blank(c.file_name))
        save_as(c);
    else if (!is_scene_file(c.file_name))
        save_as(c, scene_name_for(std::string(core::trim_right(c.file_name))));
    else
        write_scene(c.file_name);
}

void close_scene(Command_Context& c) {
    if (core::is_blank(c.file_name)) return;
    gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 1, Close_Question, "Save");
    if (gui::Last_Box_Button() == 1) save(c);
    Remove_View_Cell();
    Init_Display_Limits();
    Reset_Space_Group_P1();
    Delete_All_Atoms();
    Delete_All_Bonds();
    Delete_All_Polyhedra();
    delete_all_magnetic_atoms();
    The_Scene().unread_lines.clear();
    Commands_State& s = The_Commands();
    The_Scene().file_being_edited = false;
    s.editor_open = false;
}

// The file's bytes, or nothing when it does not read.
std::optional<std::string> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return s.str();
}

// The drawing area's last frame as a picture: saved first in the private
// directory (in the format of the chosen name's extension, BMP when it has
// none), then copied over the chosen file only when complete, so a failed
// export leaves a file of that name as it was.
void export_graphics(Command_Context& c) {
    const std::string chosen =
        gui::WSelectFile(Export_Filter, gui::Select_Save, Export_Title, c.file_name);
    if (gui::Last_Selector_Ok() == 1 && !core::is_blank(chosen)) {
        std::string extension = core::Lower_Case(fs::path(chosen).extension().string());
        if (extension != ".png" && extension != ".bmp") extension = ".bmp";
        const std::string dir = Private_Temporary_Directory();
        const fs::path picture = fs::path(dir) / ("export" + extension);
        std::string why;
        if (dir.empty()) {
            why = "no temporary directory";
        } else if (!gui::Gl_Save_Frame(c.gl, picture.string())) {
            why = gui::Gl_Error();
        } else if (std::optional<std::string> bytes = file_bytes(picture)) {
            core::Replacement_File out;
            if (!out.open(chosen))
                why = "cannot write " + chosen;
            else {
                out.write(*bytes);
                if (!out.commit()) why = "cannot write " + chosen;
            }
        } else {
            why = "the picture cannot be read back";
        }
        std::error_code ec;
        if (!dir.empty()) fs::remove(picture, ec);
        if (!why.empty()) show_status(c, " Export Graphics failed: " + why);
    }
    // The drawing goes on in the area of dialog 101.
    if (c.status_dialog != 0) gui::WDialogSelect(c.status_dialog);
    if (c.gl > 0) gui::Gl_Select(c.gl);
}

void edit_scene(Command_Context& c) {
    Commands_State& s = The_Commands();
    if (core::is_blank(c.file_name) || s.editor_open) return;
    const std::string name(core::trim(c.file_name));
    s.editor_window = gui::WindowOpenChild(Edit_Title_Prefix + name);
    gui::WEditFile(name, gui::Edit_Options::Edit_Plain);
    s.last_child = s.editor_window;
    s.editor_open = true;
    The_Scene().file_being_edited = true;
    gui::Select_Window(gui::Root_Window);
}

// The listing written into the private directory (replaced each time) and
// shown read-only in a child window.
void list_magnetic_moments(Command_Context& c) {
    const std::string name = Magnetic_List_File();
    core::Replacement_File out;
    std::string text = Magnetic_List_Text();
    if (name.empty() || !out.open(name) || (out.write(text), !out.commit())) {
        show_status(c, " The magnetic list cannot be written: " +
                           (name.empty() ? std::string("temp.dat") : name));
        return;
    }
    Commands_State& s = The_Commands();
    if (s.list_window != 0 && gui::Window_Is_Open(s.list_window))
        gui::WindowCloseChild(s.list_window);
    s.list_window = gui::WindowOpenChild(Magnetic_List_Title);
    gui::WEditFile(name, gui::Edit_Options::Edit_Viewer);
    s.last_child = s.list_window;
    gui::Select_Window(gui::Root_Window);
}

// The help: the suite directory's Html/latticeview.html (Help/latticeview.chm
// on Windows), opened by the GUI layer's help viewer (xdg-open by argument
// vector); nothing without a suite directory.
void manual() {
    const std::string suite(core::trim(gui::IOsVariable("KESTREL")));
    if (suite.empty()) return;
    const std::string sep(1, gui::Path_Separator());
    const bool windows = gui::Os_System_Word().rfind("WIND", 0) == 0;
    gui::WHelpFile(windows ? suite + sep + "Help" + sep + "latticeview.chm"
                           : suite + sep + "Html" + sep + "latticeview.html");
}

std::optional<Rgba> choose_colour(const Rgba& start) {
    const auto byte = [](double v) {
        const double x = std::clamp(v, 0.0, 1.0) * 256.0;
        return static_cast<std::uint8_t>(std::min(255.0, x));
    };
    const std::optional<gui::Colour> c =
        gui::WSelectColour({byte(start[0]), byte(start[1]), byte(start[2])});
    if (!c) return std::nullopt;
    // The chooser's 0..255 over 256, as the scene files have always held.
    return Rgba{c->red / 256.0, c->green / 256.0, c->blue / 256.0, start[3]};
}

void cell_switch(bool shown, std::optional<bool> multiple) {
    Scene& s = The_Scene();
    if (!s.view_cell) return;
    s.view_cell->hidden = !shown;
    if (multiple) s.view_cell->multiple = *multiple;
}

void axes_switch(bool shown) {
    Scene& s = The_Scene();
    if (s.view_axes) s.view_axes->hidden = !shown;
}

}  // namespace

Commands_State& The_Commands() {
    static Commands_State state;
    return state;
}

void Reset_Commands() {
    Commands_State& s = The_Commands();
    if (!s.private_dir.empty()) {
        std::error_code ec;
        fs::remove_all(s.private_dir, ec);
    }
    s = Commands_State{};
}

std::string Private_Temporary_Directory() {
    Commands_State& s = The_Commands();
    if (!s.private_dir.empty() && fs::is_directory(s.private_dir)) return s.private_dir;
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / "latticeview_XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return {};
    s.private_dir = templ;
    return s.private_dir;
}

std::string Magnetic_List_File() {
    const std::string dir = Private_Temporary_Directory();
    return dir.empty() ? std::string() : (fs::path(dir) / "temp.dat").string();
}

bool Child_Close_Request(int window) {
    Commands_State& s = The_Commands();
    if (window == gui::Root_Window || (window != s.editor_window && window != s.list_window))
        return false;
    gui::WindowCloseChild(window);
    if (window == s.editor_window) {
        s.editor_window = 0;
        s.editor_open = false;
        The_Scene().file_being_edited = false;
    } else {
        s.list_window = 0;
    }
    if (s.last_child == window)
        s.last_child = s.editor_window != 0 ? s.editor_window : s.list_window;
    return true;
}

bool Run_Viewer_Command(int id, Command_Context& c) {
    Scene& scene = The_Scene();
    switch (id) {
        case Command_Save:
        case Command_Save_File:
            save(c);
            return true;
        case Command_Save_As:
        case Command_Save_As_File:
            save_as(c);
            return true;
        case Command_Close:
            close_scene(c);
            return true;
        case Command_Export_Graphics:
            export_graphics(c);
            return true;
        case Command_About:
            Show_Viewer_Dialog(Command_About);
            return true;
        case Command_Manual:
            manual();
            return true;
        case Command_List_Moments:
            list_magnetic_moments(c);
            return true;
        case Command_Edit_Scene:
            edit_scene(c);
            return true;
        case Command_Cell_Colour:
            if (scene.view_cell)
                if (const auto colour = choose_colour(scene.view_cell->colour))
                    scene.view_cell->colour = *colour;
            return true;
        case Command_Background:
            if (auto colour = choose_colour(scene.background)) {
                (*colour)[3] = 1.0;
                scene.background = *colour;
            }
            return true;
        case Command_Multiple_Cells:
            cell_switch(true, true);
            return true;
        case Command_Hide_Cell:
            cell_switch(false, std::nullopt);
            return true;
        case Command_Single_Cell:
            cell_switch(true, false);
            return true;
        case Command_Show_Axes:
            axes_switch(true);
            return true;
        case Command_Hide_Axes:
            axes_switch(false);
            return true;
        case Command_Hide_Atoms:
        case Command_Show_Atoms:
            Set_All_Atoms_Hidden(id == Command_Hide_Atoms);
            Show_Atom_Pages();
            return true;
        case Command_Hide_H_Atoms:
        case Command_Show_H_Atoms:
            Set_Hydrogens_Hidden(id == Command_Hide_H_Atoms);
            Show_Atom_Pages();
            return true;
        case Command_Hide_Bonds:
        case Command_Show_Bonds:
            Set_All_Bonds_Hidden(id == Command_Hide_Bonds);
            Show_Bond_Pages();
            return true;
        case Command_Hide_Moments:
        case Command_Show_Moments:
            Set_All_Moments_Hidden(id == Command_Hide_Moments);
            return true;
        // No action: the redraw only.
        case Command_New:
        case Command_New_File:
        case Command_Magnetic_Atoms:
        case Command_Polyhedra:
            return true;
        default:
            return false;
    }
}

}  // namespace kestrel::latticeview
