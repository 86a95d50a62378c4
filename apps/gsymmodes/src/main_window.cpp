// SPDX-License-Identifier: GPL-3.0-or-later
// gsymmodes's start-up (the command line's input file, the main window with
// dialog 101 as its client area and the three-part status bar, the banner),
// the names of the job's files, the dispatch of commands and the loop.
#include <string>
#include <vector>

#include "gsymmodes.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gsymmodes {

namespace {

constexpr const char* Smb_Filter = "Symmodes Input File|*.smb|";
constexpr const char* Window_Title = "Symmodes Gui Interface";

// The banner: the program's name and its two lines of purpose on a dark
// blue band, drawn on a bitmap of the picture's size.
void put_banner() {
    // The bitmap has the 552 by 98 size that the banner field declares in dialog 101, and the
    // units set below match it, so one drawing unit is one pixel. A change of size has to be made
    // in both places.
    const int bitmap = gui::WBitmapCreate(552, 98);
    gui::IGrSelect(gui::Gr_Select_Bitmap, bitmap);
    gui::IGrUnits(0.0, 0.0, 552.0, 98.0);
    gui::Gr_Fill_Style(gui::Gr_Solid);
    gui::IGrColourN(16, 40, 112);
    gui::IGrRectangle(0.0, 0.0, 552.0, 98.0);
    gui::IGrColourN(255, 255, 255);
    gui::WGrTextFont(gui::Gr_Font_Helvetica, gui::Gr_Bold, 0.04, 0.28);
    gui::Gr_Text(16.0, 56.0, "Symmodes");
    gui::WGrTextFont(gui::Gr_Font_Helvetica, 0, 0.016, 0.14);
    gui::Gr_Text(16.0, 30.0, "Irreducible representations of space groups");
    gui::Gr_Text(16.0, 12.0, "Basis functions of polar and axial vector properties");
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutImage(Field_Banner, bitmap);
    gui::WBitmapDestroy(bitmap);
}

// Handles one message at a time until a close request arrives or Symmodes_Command returns false.
// Both ways out lead back to Symmodes_Main, which closes the window.
void message_loop() {
    for (;;) {
        const gui::Message m = gui::Get_Message();
        switch (m.kind) {
            case gui::Message_Kind::Menu:
                if (!Symmodes_Command(m.value1)) return;
                break;
            case gui::Message_Kind::Push_Button:
                // Browse is the one push button dialog 101 declares, so every identifier other
                // than Button_Help is taken for it. A further button needs its own case here.
                if (m.value1 == Button_Help) Open_Help();
                else Select_Working_Directory();
                break;
            case gui::Message_Kind::Field_Changed:
                if (m.window == Main_Dialog) Update_Atom_Grid(m.value1, m.value2);
                break;
            case gui::Message_Kind::Close_Request: return;
            default: break;
        }
    }
}

}  // namespace

Symmodes_Context& symmodes_context() {
    static Symmodes_Context context;
    return context;
}

Symmodes_Input& symmodes_input() {
    static Symmodes_Input input;
    return input;
}

// The directory keeps its trailing separator, so directory + name gives the path back: with '/' as
// separator, "/a/b.smb" becomes "/a/" and "b.smb". The separator comes from the context and must
// be set before the first call. path must not view either output string, because directory is
// assigned before name is taken from path.
void Split_Path(std::string_view path, std::string& directory, std::string& name) {
    const std::size_t p = path.find_last_of(symmodes_context().separator);
    if (p == std::string_view::npos) {
        directory.clear();
        name = std::string(path);
    } else {
        directory = std::string(path.substr(0, p + 1));
        name = std::string(path.substr(p + 1));
    }
}

std::string Input_Path_Of_Argument(std::string_view argument) {
    std::string directory, name;
    Split_Path(core::trim(argument), directory, name);
    // The first dot counts here, while Without_Extension takes the last: "run.v2.smb" gives "run"
    // here and "run.v2" there.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return {};
    return directory + name.substr(0, dot);
}

std::string Without_Extension(std::string_view name) {
    std::string directory, base;
    Split_Path(core::trim(name), directory, base);
    // The search covers the base name alone, so a dot in a folder name never cuts the path.
    const std::size_t dot = base.find_last_of('.');
    return directory + (dot == std::string::npos ? base : base.substr(0, dot));
}

std::string Code_Of_Path(std::string_view input_path) {
    std::string directory, name;
    Split_Path(core::trim_right(input_path), directory, name);
    return std::string(core::trim(name));
}

void Symmodes_Arguments(const std::vector<std::string>& args) {
    auto& cx = symmodes_context();
    cx.input_path.clear();
    if (args.empty()) return;
    const std::string argument = args[0].substr(0, std::min<std::size_t>(args[0].size(), 250));
    cx.input_path = Input_Path_Of_Argument(argument).substr(0, 150);
    cx.code = Code_Of_Path(cx.input_path);
}

void Open_Symmodes_Window() {
    auto& cx = symmodes_context();
    // Registration comes first because the window options and the client area refer to the menu,
    // tool bar and dialog by number.
    Register_Resources();
    gui::Window_Options options;
    options.title = Window_Title;
    options.x = 15;
    options.y = 15;
    options.menu = Main_Menu;
    options.tool_bar = Main_Tool_Bar;
    gui::WindowOpen(options);
    gui::Window_Dialog_Client(gui::Root_Window, Main_Dialog);
    gui::WindowStatusBarParts(3, {6000, 3000, -1}, {0, 0, 0});
    Initial_Dialog_State();
    put_banner();
    const std::string k = gui::IOsVariable("KESTREL");
    // An overlong value is dropped whole, since a shortened one would name another directory. With
    // it blank, Open_Help returns without showing anything.
    cx.suite_directory = k.size() > 150 ? std::string() : k;
}

void Select_Symmodes_File() {
    auto& cx = symmodes_context();
    const std::string chosen = gui::WSelectFile(Smb_Filter, gui::Select_Open, Window_Title, "");
    // Cancelling leaves the path and code untouched. Command_Open still goes on to
    // Dialog_Symmodes_Input, which works with whatever path the context then holds.
    if (gui::Last_Selector_Ok() == 0 || core::trim(chosen).empty()) return;
    cx.input_path = Without_Extension(chosen).substr(0, 150);
    cx.code = Code_Of_Path(cx.input_path);
}

bool Symmodes_Command(int command) {
    auto& cx = symmodes_context();
    switch (command) {
        case Command_Run:
            Check_Symmodes_Input();
            // Each step depends on the one before: a complaint from the check, a failed write or a
            // failed run stops the chain, so an .igr file is shown here only after a successful
            // run.
            if (cx.check_flag == 0 && Write_Symmodes_Input() && Run_Irreps_Program("symmodes"))
                Symmodes_Text_Editor("igr");
            break;
        case Command_Help: Open_Help(); break;
        case Command_Quit:
        case Command_Exit: return false;
        case Command_New:
            Reset_Symmodes_Input();
            Fill_Symmodes_Dialog();
            break;
        case Command_Open:
            // The reader keeps any value that no line of the file sets, so without this reset the
            // previous job's values could remain among the new ones.
            Reset_Symmodes_Input();
            Select_Symmodes_File();
            Dialog_Symmodes_Input();
            break;
        case Command_View_Igr:
        // Results is a popup in the menu but a button on the tool bar, where it opens the .igr
        // file directly.
        case Command_Results: Symmodes_Text_Editor("igr"); break;
        case Command_Save:
            Check_Symmodes_Input();
            if (cx.check_flag == 0) Write_Symmodes_Input();
            break;
        case Command_Save_As:
            Check_Symmodes_Input();
            if (cx.check_flag == 0) Write_Symmodes_Input_As();
            break;
        case Command_View_Kr: Symmodes_Text_Editor("kr"); break;
        case Command_Edit_Input: Symmodes_Text_Editor("smb"); break;
        default: break;
    }
    return true;
}

int Symmodes_Main(const std::vector<std::string>& args) {
    auto& cx = symmodes_context();
    cx = Symmodes_Context{};
    symmodes_input() = Symmodes_Input{};
    const std::string word = gui::Os_System_Word();
    // Any word other than the first two becomes "MACO". Open_Help tests for "WIND" alone.
    cx.os_word = word == "WIND" ? "WIND" : word == "LINU" ? "LINU" : "MACO";
    cx.separator = gui::Path_Separator();
    // Needs the separator set just above, because the argument is split with it.
    Symmodes_Arguments(args);
    Open_Symmodes_Window();
    // The window must already be open, since reading the file also fills the dialog. Without a
    // usable argument the path is empty and the call returns at once.
    Dialog_Symmodes_Input();
    message_loop();
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::gsymmodes
