// SPDX-License-Identifier: GPL-3.0-or-later
// The windowed form of the engine's services: message lines in the main
// window's text area (or the sequential run's log unit), modal boxes through
// the GUI layer, no console answers, and the stop file read after a cycle.
#include <cstdlib>
#include <fstream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/message_text.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "windowed_services.hpp"

namespace kestrel::engine {
namespace {

void append_to_window(std::string_view line) {
    Engine_Session& s = engine_session();
    if (s.Main_Text_Area >= 0) gui::Select_Window(s.Main_Text_Area);
    const long length = gui::Edit_Text_Length();
    gui::WEditPutTextPart(std::string(line) + "\r\n", length + 1);
}

// Where a message line built by the services goes: the window takes it
// without its trailing blanks (a blank text's two blanks make an empty line
// there), a unit takes the line as built, one record (so a blank text gives
// a record of two blanks).
void emit(std::string_view line) {
    Engine_Session& s = engine_session();
    const std::string t = Trimmed_Text(line);
    if (s.hooks.message_sink) {
        s.hooks.message_sink(t);
        return;
    }
    if (s.Message_Unit == 6) append_to_window(t);
    else core::unit_write_record(s.Message_Unit, line);
}

}  // namespace

void Write_Message(std::string_view text) { emit(Message_Line(text, " =>")); }

void Write_Message_Value(std::string_view text, int ival, float rval, int mode) {
    std::string line = Value_Line(text, ival, rval, mode, true);
    if (line.size() > 132) line.resize(132);  // the value line holds 132 characters
    emit(Trimmed_Text(line));
}

void Append_Window_Text(std::string_view text) {
    Engine_Session& s = engine_session();
    if (s.hooks.message_sink) s.hooks.message_sink(Trimmed_Text(text));
    else append_to_window(Trimmed_Text(text));
}

void Stop_Warning_Box(std::string_view text, int stop) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Stop, 1, Trimmed_Text(text), "Stop/Warning Box");
    if (stop != 0) End_Engine_Program(Fatal_Stop_Status);
}

void Error_Message_Box(std::string_view text, std::string_view title) {
    std::string t = title.empty() ? std::string("Error Message") : Trimmed_Text(title);
    if (t.size() > 80) t.resize(80);
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, Trimmed_Text(text), t);
}

void Read_Console_Line(std::string& text) { text.clear(); }

namespace {
std::function<void(int)>& plot_hook() {
    static std::function<void(int)> h;
    return h;
}
}  // namespace

void Set_Update_Plot_Hook(std::function<void(int count)> hook) { plot_hook() = std::move(hook); }

void Update_Plot(int& cycle) {
    if (plot_hook()) plot_hook()(cycle);
}

void Check_Stop_Request(int& cycle, int cycle_limit) {
    const char* env = std::getenv("KESTREL");
    std::string dir = env ? Trimmed_Text(std::string(env).substr(0, 256)) : std::string();
    std::string path = dir.empty() ? std::string("kestrel.tmp") : dir + "/kestrel.tmp";
    if (!core::file_exists(path)) return;
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 256) line.resize(256);
    std::size_t b = line.find_first_not_of(' ');
    if (b == std::string::npos) return;
    const std::string request = Trimmed_Text(line.substr(b));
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
