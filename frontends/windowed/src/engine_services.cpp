// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the engine's services: message lines in the main
// window's text area (or the sequential run's log unit), modal boxes through
// the GUI layer, no console answers, and the stop file read after a cycle.
#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job_files.hpp"
#include "kestrel/engine/services.hpp"
#include "kestrel/engine/session.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::engine {
namespace {

std::string trimmed(std::string_view s) {
    std::size_t n = s.find_last_not_of(' ');
    return n == std::string_view::npos ? std::string() : std::string(s.substr(0, n + 1));
}

bool starts_with_equals(std::string_view t) {
    return (!t.empty() && t[0] == '=') || (t.size() > 1 && t[1] == '=');
}

void append_to_window(std::string_view line) {
    Engine_Session& s = engine_session();
    if (s.Main_Text_Area >= 0) gui::Select_Window(s.Main_Text_Area);
    const long length = gui::Edit_Text_Length();
    gui::WEditPutTextPart(std::string(line) + "\r\n", length + 1);
}

// Step 3 of a message line: the window when the unit is 6, else one record
// on the unit. The line is sent without its trailing blanks.
void emit(std::string_view line) {
    Engine_Session& s = engine_session();
    const std::string t = trimmed(line);
    if (s.hooks.message_sink) {
        s.hooks.message_sink(t);
        return;
    }
    if (s.Message_Unit == 6) append_to_window(t);
    else core::unit_write_record(s.Message_Unit, t);
}

}  // namespace

void Write_Message(std::string_view text) {
    const std::string t = trimmed(text);
    if (t.empty()) emit("  ");
    else if (starts_with_equals(t)) emit(t);
    else emit(" =>" + t);
}

void Write_Message_Value(std::string_view text, int ival, float rval, int mode) {
    const std::string t = trimmed(text);
    std::string line = starts_with_equals(t) ? "   " : " =>";
    line += t;
    if (mode == 1 || mode == 3) line += core::fmt_int(ival, 8);
    if (mode == 3) line += "and ";
    if (mode == 2 || mode == 3) line += core::fmt_general(rval, 12, 4);
    if (line.size() > 132) line.resize(132);  // the value line holds 132 characters
    emit(line);
}

void Append_Window_Text(std::string_view text) {
    Engine_Session& s = engine_session();
    if (s.hooks.message_sink) s.hooks.message_sink(trimmed(text));
    else append_to_window(trimmed(text));
}

void Stop_Warning_Box(std::string_view text, int stop) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Stop, 1, trimmed(text), "Stop/Warning Box");
    if (stop != 0) End_Engine_Program(Fatal_Stop_Status);
}

void Error_Message_Box(std::string_view text, std::string_view title) {
    std::string t = title.empty() ? std::string("Error Message") : trimmed(title);
    if (t.size() > 80) t.resize(80);
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, trimmed(text), t);
}

void Read_Console_Line(std::string& text) { text.clear(); }

void Update_Plot(int&) {}

void Check_Stop_Request(int& cycle, int cycle_limit) {
    const char* env = std::getenv("KESTREL");
    std::string dir = env ? trimmed(std::string(env).substr(0, 256)) : std::string();
    std::string path = dir.empty() ? std::string("kestrel.tmp") : dir + "/kestrel.tmp";
    if (!core::file_exists(path)) return;
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 256) line.resize(256);
    std::size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) return;
    const std::string request = trimmed(line.substr(b));
    if (request == "KESTREL STOP REQUIRED") {
        Stop_Warning_Box("KESTREL INTERRUPTED", 0);
        return;
    }
    if (request == "KESTREL FINISH REQUIRED") cycle = cycle_limit + 1;
}

void Open_Job_File(int nopf, int pattern, int phase) {
    Open_Job_File_As(Job_File_Form::Windowed, nopf, pattern, phase);
}

}  // namespace kestrel::engine
