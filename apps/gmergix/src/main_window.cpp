// SPDX-License-Identifier: GPL-3.0-or-later
// gmergix's start-up (the control file named on the command line, the work
// directory and the code), its root window with dialog 102 as client area
// and the six-part status bar, and the message loop.
#include <filesystem>
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gmergix {

namespace {

// The message of a file whose twin law is of a type gmergix does not edit:
// the file was found and read up to its twin block, so gmergix goes on.
constexpr std::string_view Illegal_Twin_Type = "Illegal TWIN_typ: It should be 1,2 or 3!";

void open_main_window() {
    const auto& s = gmergix_state().settings;
    gui::Window_Options options;
    options.title = "GUI Mergix Program";
    options.menu = Main_Menu;
    options.tool_bar = Main_Tool_Bar;
    gui::WindowOpen(options);
    gui::Window_Dialog_Client(gui::Root_Window, Main_Dialog);
    // Caption parts wide enough for their words in a window of about 600
    // pixels; the work directory takes what is left.
    gui::WindowStatusBarParts(6, {2100, 3000, 1500, 1000, 900, -1}, {0, 1, 0, 1, 0, 1});
    gui::WindowOutStatusBar(1, "Work Directory:");
    gui::WindowOutStatusBar(2, core::trim_right(s.work_directory));
    gui::WindowOutStatusBar(3, "Code File:");
    gui::WindowOutStatusBar(4, core::trim_right(s.code));
    gui::WindowOutStatusBar(5, "Date:");
    gui::WindowOutStatusBar(6, Today_Text());
    // The scale factor's field as the resource starts it.
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutReal(Field_Scale, 1.0, "(F6.4)");
}

void message_loop() {
    auto& st = gmergix_state();
    for (;;) {
        st.event = gui::Get_Message();
        const gui::Message& m = st.event;
        switch (m.kind) {
            case gui::Message_Kind::Menu:
                Run_Mergix(m.value1);
                if (st.stop == -1) return;
                st.stop = 0;
                break;
            case gui::Message_Kind::Field_Changed:
                if (m.window == Main_Dialog) Field_Changed(m.value1, m.value2);
                break;
            case gui::Message_Kind::Push_Button:
                if (m.window == Main_Dialog) Dialog_Button(m.value1);
                break;
            case gui::Message_Kind::Close_Request: return;
            default: break;
        }
    }
}

}  // namespace

Gmergix_State& gmergix_state() {
    static Gmergix_State state;
    return state;
}

int gmergix_Main(const std::vector<std::string>& args) {
    auto& st = gmergix_state();
    st = Gmergix_State{};
    st.os_word = gui::Os_System_Word() == "WIND" ? "WIND" : "UNIX";
    st.separator = gui::Path_Separator();
    std::string current = gui::IOsDirName();
    if (current.empty() || current.back() != st.separator) current += st.separator;
    auto& s = st.settings;
    mergix::Reset_Mergix_Input(s);
    s.work_directory = current;

    if (!args.empty() && !core::trim(args[0]).empty()) {
        std::string directory, name;
        Split_Path(core::trim(args[0]), directory, name);
        s.file_name = name;
        if (!directory.empty()) {
            // Absolute before the change of folder: the file and the later
            // Run, View and Save paths are composed from it.
            if (!std::filesystem::path(directory).is_absolute()) directory = current + directory;
            s.work_directory = directory;
            gui::IOsDirChange(directory);
        }
        s.code = Code_Of(name);
    }

    Register_Resources();
    open_main_window();
    st.kestrel = gui::IOsVariable("KESTREL").substr(0, 150);
    st.stop = 0;
    Set_File_Commands(false, false, false);

    if (!core::trim(s.file_name).empty()) {
        mergix::Control_File_Settings scratch = s;
        std::string error;
        const std::string path = std::string(core::trim_right(s.work_directory)) + std::string(core::trim(s.file_name));
        std::vector<std::string> left_out;
        if (mergix::Read_Mergix_Input(path, scratch, error, nullptr, &left_out)) {
            Say_Lines_Left_Out(std::string(core::trim(s.file_name)), left_out);
            s = std::move(scratch);
            Set_File_Commands(true, true, true);
        } else {
            formats::Error_Message(error);
            // A file that cannot be read ends gmergix; one whose twin law is
            // of a type it does not edit leaves it running with nothing taken,
            // not even its name, so that no save proposes to replace it with
            // an empty dialog.
            if (error != Illegal_Twin_Type) {
                gui::WindowClose();
                gui::Gui_End();
                return 1;
            }
            s.code.clear();
            s.file_name.clear();
            gui::WindowOutStatusBar(4, "");
        }
    }

    Fill_Mergix_Dialog();
    message_loop();
    gui::WindowClose();
    gui::Gui_End();
    return 0;
}

}  // namespace kestrel::gmergix
