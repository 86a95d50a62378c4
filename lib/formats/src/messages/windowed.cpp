// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the library's message routines: boxes and the
// information window through the GUI layer, lines on the caller's unit.
#include <cmath>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::formats {

namespace {

Windowed_Message_State& state() {
    static Windowed_Message_State s;
    return s;
}

// Every line of the windowed form skips its first column.
void put(int unit, std::string_view text) {
    std::string record = " ";
    record += text;
    core::unit_write_record(unit, record);
}

std::string str(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

void yes_no_box(std::string& title, std::string_view text, std::optional<std::string_view> given,
                gui::Box_Icon icon) {
    title = core::blanks(Windowed_Message_State::title_length);
    if (given) core::assign_fixed(title, *given);
    gui::WMessageBox(gui::Box_Buttons::Yes_No, icon, 1, text, core::trim_right(title));
}

}  // namespace

const Windowed_Message_State& Windowed_Messages() { return state(); }

void Info_Message(std::string_view text, std::optional<int> unit) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1, text, "Information Message");
    if (!unit) return;
    put(*unit, " ");
    put(*unit, str(" ", core::trim_right(text)));
    put(*unit, " ");
}

void Warning_Message(std::string_view text, std::optional<int> unit) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Warning Message");
    if (!unit) return;
    put(*unit, "****");
    put(*unit, str("**** WARNING: ", core::trim_right(text)));
    put(*unit, "****");
}

void Error_Message(std::string_view text, std::optional<int> unit, std::optional<std::string_view> routine,
                   bool stop) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
    if (!unit) return;
    put(*unit, "****");
    put(*unit, str("**** ERROR: ", core::trim_right(text)));
    put(*unit, "****");
    put(*unit, " ");
    if (routine) put(*unit, str("**** Subroutine: ", core::trim_right(*routine)));
    if (!stop) return;
    core::unit_write_record(*unit, "");
    put(*unit, "**** The Program Will Stop Here.");
    // End_Program flushes and closes the units; the windows go with the
    // process, without a toolkit teardown.
    End_Program();
}

void Yes_No_Question_Box(std::string_view text, std::optional<std::string_view> title) {
    yes_no_box(state().Question_Title, text, title, gui::Box_Icon::Question);
}

void Yes_No_Stop_Box(std::string_view text, std::optional<std::string_view> title) {
    yes_no_box(state().Stop_Title, text, title, gui::Box_Icon::Stop);
}

void Write_Info_Line(std::string_view text, std::optional<int> mode) {
    auto& s = state();
    // A window closed behind the module's back (the root window closed with
    // its children) is opened afresh rather than writing into another window.
    if (s.Info_Window_Open && !gui::Window_Is_Open(s.Info_Window_Handle)) s.Info_Window_Open = false;
    if (!s.Info_Window_Open) {
        const int width = static_cast<int>(std::lround(gui::Display_Width() / 2.0));
        const int height = static_cast<int>(std::lround(gui::Display_Height() / 2.0));
        s.Info_Window_Handle = gui::WindowOpenChild("Info Window", width, height);
        gui::WEditFile("", mode.value_or(0) == 1 ? gui::Edit_Options::Edit_Viewer : gui::Edit_Options::Edit_Plain);
        s.Info_Window_Open = true;
    }
    gui::Select_Window(s.Info_Window_Handle);
    const long length = gui::Edit_Text_Length();
    gui::WEditPutTextPart(str(core::trim_right(text), "\r\n"), length + 1);
    gui::Select_Window(gui::Root_Window);
}

void Close_Info_Window() {
    auto& s = state();
    if (s.Info_Window_Open) gui::WindowCloseChild(s.Info_Window_Handle);
    s.Info_Window_Handle = -1;
    s.Info_Window_Open = false;
}

}  // namespace kestrel::formats
