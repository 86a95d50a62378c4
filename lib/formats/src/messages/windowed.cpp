// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the library's message routines: boxes and the
// information window through the windows the GUI layer installs (lib/core's
// host services), lines on the caller's unit. Without installed windows a
// box's text goes to standard error, so that no message is lost.
#include <iostream>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/host_services.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"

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

using Buttons = core::Message_Windows::Buttons;
using Icon = core::Message_Windows::Icon;

void box(Buttons buttons, Icon icon, std::string_view text, std::string_view title) {
    const core::Message_Windows& w = core::Installed_Message_Windows();
    if (w.box) {
        w.box(buttons, icon, text, title);
        return;
    }
    std::cerr << title << ": " << text << '\n';
}

void yes_no_box(std::string& title, std::string_view text, std::optional<std::string_view> given, Icon icon) {
    title = core::blanks(Windowed_Message_State::title_length);
    if (given) core::assign_fixed(title, *given);
    box(Buttons::Yes_No, icon, text, core::trim_right(title));
}

}  // namespace

const Windowed_Message_State& Windowed_Messages() { return state(); }

void Info_Message(std::string_view text, std::optional<int> unit) {
    box(Buttons::Ok, Icon::Information, text, "Information Message");
    if (!unit) return;
    put(*unit, " ");
    put(*unit, str(" ", core::trim_right(text)));
    put(*unit, " ");
}

void Warning_Message(std::string_view text, std::optional<int> unit) {
    box(Buttons::Ok, Icon::Exclamation, text, "Warning Message");
    if (!unit) return;
    put(*unit, "****");
    put(*unit, str("**** WARNING: ", core::trim_right(text)));
    put(*unit, "****");
}

void Error_Message(std::string_view text, std::optional<int> unit, std::optional<std::string_view> routine,
                   bool stop) {
    box(Buttons::Ok, Icon::Exclamation, text, "Error Message");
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
    yes_no_box(state().Question_Title, text, title, Icon::Question);
}

void Yes_No_Stop_Box(std::string_view text, std::optional<std::string_view> title) {
    yes_no_box(state().Stop_Title, text, title, Icon::Stop);
}

void Write_Info_Line(std::string_view text, std::optional<int> mode) {
    auto& s = state();
    const core::Message_Windows& w = core::Installed_Message_Windows();
    if (!w.open_text_window || !w.append_text || !w.is_open) {
        std::cerr << core::trim_right(text) << '\n';
        return;
    }
    // A window closed behind the module's back (the root window closed with
    // its children) is opened afresh rather than writing into another window.
    if (s.Info_Window_Open && !w.is_open(s.Info_Window_Handle)) s.Info_Window_Open = false;
    if (!s.Info_Window_Open) {
        s.Info_Window_Handle = w.open_text_window("Info Window", mode.value_or(0) == 1);
        s.Info_Window_Open = true;
    }
    w.append_text(s.Info_Window_Handle, str(core::trim_right(text), "\r\n"));
}

void Close_Info_Window() {
    auto& s = state();
    const core::Message_Windows& w = core::Installed_Message_Windows();
    if (s.Info_Window_Open && w.close_window) w.close_window(s.Info_Window_Handle);
    s.Info_Window_Handle = -1;
    s.Info_Window_Open = false;
}

}  // namespace kestrel::formats
