// SPDX-License-Identifier: GPL-3.0-or-later
// The console form of the engine's services: message lines on the console or
// the run's log unit, reports without boxes, answers from the keyboard, no
// live plot and no stop file.
#include <iostream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job_files.hpp"
#include "kestrel/engine/services.hpp"
#include "kestrel/engine/session.hpp"

namespace kestrel::engine {
namespace {

std::string trimmed(std::string_view s) {
    std::size_t n = s.find_last_not_of(' ');
    return n == std::string_view::npos ? std::string() : std::string(s.substr(0, n + 1));
}

bool starts_with_equals(std::string_view t) {
    return (!t.empty() && t[0] == '=') || (t.size() > 1 && t[1] == '=');
}

void emit(std::string_view line) {
    Engine_Session& s = engine_session();
    if (s.hooks.message_sink) {
        s.hooks.message_sink(line);
        return;
    }
    core::unit_write_record(s.Message_Unit, line);
}

}  // namespace

void Write_Message(std::string_view text) {
    const std::string t = trimmed(text);
    if (t.empty()) emit("  ");
    else if (starts_with_equals(t)) emit(t);
    else emit(" => " + t);
}

void Write_Message_Value(std::string_view text, int ival, float rval, int mode) {
    const std::string t = trimmed(text);
    std::string line = starts_with_equals(t) ? "   " : " =>";
    line += t;
    if (mode == 1 || mode == 3) line += core::fmt_int(ival, 8);
    if (mode == 3) line += "and ";
    if (mode == 2 || mode == 3) line += core::fmt_fixed(rval, 16, 4);
    emit(line);
}

void Append_Window_Text(std::string_view text) { emit(trimmed(text)); }

void Stop_Warning_Box(std::string_view text, int stop) {
    Write_Message(text);
    if (stop != 0) End_Engine_Program(Fatal_Stop_Status);
}

void Error_Message_Box(std::string_view text, std::string_view) { Write_Message(text); }

void Read_Console_Line(std::string& text) {
    text.clear();
    Engine_Session& s = engine_session();
    std::string line;
    bool ok = s.hooks.read_line ? s.hooks.read_line(line)
                                : static_cast<bool>(std::getline(std::cin, line));
    if (!ok) return;  // end of input: the blank answer
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 512) line.resize(512);
    text = line;
}

void Update_Plot(int&) {}

void Check_Stop_Request(int&, int) {}

void Open_Job_File(int nopf, int pattern, int phase) {
    Open_Job_File_As(Job_File_Form::Console, nopf, pattern, phase);
}

}  // namespace kestrel::engine
