// SPDX-License-Identifier: GPL-3.0-or-later
// The menu and tool-bar commands: New, Open, Save, Print, Exit, Run (mergix
// started from an argument vector in the control file's folder, waited for,
// its status examined), the viewers of the result files, the manual and the
// About box; the dialog's Browse and Help buttons.
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gmergix {

namespace {

constexpr const char* Control_Filter = "Mergix Input Files (*.red) |*.red|";

std::string trimmed(std::string_view text) { return std::string(core::trim(text)); }

void show_place() {
    const auto& s = gmergix_state().settings;
    gui::WindowOutStatusBar(2, core::trim_right(s.work_directory));
    gui::WindowOutStatusBar(4, core::trim_right(s.code));
}

// Takes the folder, the file name and the code from a chosen path.
void take_path(mergix::Control_File_Settings& s, const std::string& path) {
    std::string directory, name;
    Split_Path(path, directory, name);
    if (!directory.empty()) s.work_directory = directory;
    s.file_name = name;
    s.code = Code_Of(name);
}

std::string full_name(const mergix::Control_File_Settings& s) {
    return core::trim_right(s.work_directory).empty() ? trimmed(s.file_name)
                                                       : std::string(core::trim_right(s.work_directory)) +
                                                             trimmed(s.file_name);
}

// File > New: empty settings, Save, Print and Run disabled, the dialog refilled.
void new_file() {
    mergix::Reset_Mergix_Input(gmergix_state().settings);
    Set_File_Commands(false, false, false);
    Fill_Mergix_Dialog();
}

// File > Open: the file read into a scratch copy and taken only when the
// whole file was read, so that a failed or cancelled open leaves the
// settings, the dialog and the current folder as they were.
void open_file() {
    auto& st = gmergix_state();
    const std::string path = gui::WSelectFile(Control_Filter, gui::Select_Open, "Open Mergix Files", "");
    if (gui::Last_Selector_Ok() == 0 || path.empty()) return;
    mergix::Control_File_Settings scratch = st.settings;
    mergix::Reset_Mergix_Input(scratch);
    take_path(scratch, path);
    std::string error;
    std::vector<std::string> left_out;
    if (!mergix::Read_Mergix_Input(full_name(scratch), scratch, error, nullptr, &left_out)) {
        formats::Error_Message(error);
        return;
    }
    Say_Lines_Left_Out(trimmed(scratch.file_name), left_out);
    st.settings = std::move(scratch);
    gui::IOsDirChange(core::trim_right(st.settings.work_directory));
    show_place();
    Fill_Mergix_Dialog();
    Set_File_Commands(true, true, true);
}

// File > Save: the dialog checked, a name chosen, the file written. A
// failed write keeps gmergix running with the dialog as it is (stop 1) and
// the former file and code in force.
void save_file() {
    auto& st = gmergix_state();
    if (!Check_Mergix_Input()) return;
    auto& s = st.settings;
    const std::string proposed =
        core::trim(s.code).empty() ? trimmed(s.file_name) : trimmed(s.code) + ".red";
    const std::string path = gui::WSelectFile(Control_Filter, gui::Select_Save, "Save Mergix Files", proposed);
    if (gui::Last_Selector_Ok() == 0 || path.empty()) return;
    const mergix::Control_File_Settings before = s;
    take_path(s, path);
    std::string error;
    if (!mergix::Write_Mergix_Input(full_name(s), s, error)) {
        formats::Error_Message(error);
        s.work_directory = before.work_directory;
        s.file_name = before.file_name;
        s.code = before.code;
        st.stop = 1;
        return;
    }
    // The file names the code as its output code: the listing of a run is
    // found under it from now on, a file built from scratch included.
    s.output_code = s.code;
    gui::IOsDirChange(core::trim_right(s.work_directory));
    show_place();
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Code, core::trim_right(s.code));
    Set_File_Commands(true, true, true);
}

void print_file() {
    const auto& s = gmergix_state().settings;
    if (core::trim(s.file_name).empty()) return;
    if (!gui::IGrHardCopyTextFile(full_name(s)))
        formats::Error_Message("The file " + trimmed(s.file_name) + " could not be printed: " + gui::Gr_Error());
}

// Run: mergix with the code, in the control file's folder, waited for.
// Only a run that ended with status 0 has its listing shown, so that an
// older listing is never taken for the result of a failed run.
void run_mergix() {
    auto& st = gmergix_state();
    const auto& s = st.settings;
    const std::string code = trimmed(s.code);
    if (code.empty()) {
        formats::Info_Message("The input file passed to Mergix program was empty!");
        return;
    }
    std::string suite = std::string(core::trim_right(st.kestrel));
    if (!suite.empty() && suite.back() != st.separator) suite += st.separator;
    const std::string program = gui::Find_Suite_Program("mergix", gui::Executable_Directory(), suite);
    if (program.empty()) {
        formats::Error_Message(
            "The program mergix was found neither beside gmergix, nor on PATH, nor in KESTREL: nothing was run!");
        return;
    }
    // The control file's folder, without its closing separator.
    std::string directory(core::trim_right(s.work_directory));
    if (directory.size() > 1 && directory.back() == st.separator) directory.pop_back();
    gui::WCursorShape(gui::Cursor_Shape::Wait);
    const int status = gui::IOsCommand({program, code}, gui::Os_Wait, -1, directory);
    gui::WCursorShape(gui::Cursor_Shape::Arrow);
    if (status == -1 && gui::Os_Error().flag) {
        formats::Error_Message("Mergix could not be started (" + program + "): " + gui::Os_Error().message);
        return;
    }
    if (status != 0) {
        formats::Error_Message("Mergix (" + program + ") ended with status " + std::to_string(status) +
                               ": its listing is not shown.");
        return;
    }
    Mergix_Text_Editor(trimmed(s.output_code) + ".out");
}

void about_box() {
    gui::WDialogLoad(About_Dialog);
    gui::WDialogPutString(Field_About_Version, "Version: July - 2010");
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    gui::WDialogUnload();
    gui::WDialogSelect(Main_Dialog);
}

}  // namespace

void Split_Path(std::string_view path, std::string& directory, std::string& name) {
    const char sep = gmergix_state().separator;
    const std::size_t p = path.find_last_of(sep == '/' ? std::string_view("/") : std::string_view("\\/"));
    if (p == std::string_view::npos) {
        directory.clear();
        name = std::string(path);
    } else {
        directory = std::string(path.substr(0, p + 1));
        name = std::string(path.substr(p + 1));
    }
}

std::string Code_Of(std::string_view file_name) {
    const std::string_view name = core::trim(file_name);
    return std::string(name.substr(0, name.find('.')));
}

void Say_Lines_Left_Out(std::string_view file, const std::vector<std::string>& left_out) {
    if (left_out.empty()) return;
    std::string text = "These lines of " + std::string(file) +
                       " hold no keyword that gmergix keeps: they are passed over, and a Save writes the file "
                       "without them.";
    for (const std::string& l : left_out) text += "\n" + l;
    formats::Warning_Message(text);
}

void Set_File_Commands(bool save, bool print, bool run) {
    auto state = [](bool on) { return on ? gui::Item_State::Enabled : gui::Item_State::Disabled; };
    gui::WMenuSetState(Command_Save, gui::Menu_State_Kind::Item_Enabled, state(save));
    gui::WMenuSetState(Command_Print, gui::Menu_State_Kind::Item_Enabled, state(print));
    gui::WMenuSetState(Command_Run, gui::Menu_State_Kind::Item_Enabled, state(run));
}

void Mergix_Text_Editor(const std::string& name) {
    if (!core::file_exists(name)) {
        formats::Info_Message("The file " + name + " does not exist!");
        return;
    }
    gui::Edit_File_In_Child("Mergix Text Editor", name, gui::Edit_Options::Edit_Viewer);
    gui::WDialogSelect(Main_Dialog);
}

void Open_Help() {
    const auto& st = gmergix_state();
    std::string k = std::string(core::trim_right(st.kestrel));
    if (k.empty()) return;
    if (k.back() == st.separator) k.pop_back();
    const std::string sep(1, st.separator);
    if (st.os_word == "WIND")
        gui::WHelpFile(k + sep + "Help" + sep + "mergix.chm");
    else
        gui::WHelpFile(k + sep + "Html" + sep + "mergix.html");
}

void Dialog_Button(int button) {
    if (button == Button_Browse) {
        const std::string path = gui::WSelectFile("Reflection Files (*.hkl) |*.hkl|*.int|", gui::Select_Open,
                                                  "Select Reflections Files", "");
        if (gui::Last_Selector_Ok() == 0) return;
        gui::WDialogSelect(Main_Dialog);
        gui::WDialogPutString(Field_Reflection_File, path);
        gui::WMenuSetState(Command_Save, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
        gui::WMenuSetState(Command_Run, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    } else if (button == Button_Help) {
        Open_Help();
    }
}

void Run_Mergix(int command) {
    auto& st = gmergix_state();
    const auto& s = st.settings;
    switch (command) {
        case Command_New: new_file(); break;
        case Command_Open: open_file(); break;
        case Command_Save: save_file(); break;
        case Command_Print: print_file(); break;
        case Command_Exit: st.stop = -1; break;
        case Command_Run: run_mergix(); break;
        // The tool bar's "View the final Output Information" is the menu's
        // View > Output File.
        case Command_View_Output_Button:
        case Command_View_Output: Mergix_Text_Editor(trimmed(s.output_code) + ".out"); break;
        case Command_View_Input: Mergix_Text_Editor(trimmed(s.code) + ".red"); break;
        case Command_View_Intensity: Mergix_Text_Editor(trimmed(s.output_code) + ".int"); break;
        case Command_View_Rejected: Mergix_Text_Editor(trimmed(s.output_code) + ".rej"); break;
        case Command_Manual: Open_Help(); break;
        case Command_About: about_box(); break;
        default: break;
    }
}

}  // namespace kestrel::gmergix
