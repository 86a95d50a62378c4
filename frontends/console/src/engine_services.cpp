// SPDX-License-Identifier: GPL-3.0-or-later
// The console form of the engine's services: message lines on the console or
// the run's log unit, reports without boxes, answers from the keyboard, no
// live plot and no stop file.
#include <iostream>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/message_text.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

void emit(std::string_view line) {
    Engine_Session& s = engine_session();
    if (s.hooks.message_sink) {
        s.hooks.message_sink(line);
        return;
    }
    core::unit_write_record(s.Message_Unit, line);
}

}  // namespace

void Write_Message(std::string_view text) { emit(Message_Line(text, " => ")); }

void Write_Message_Value(std::string_view text, int ival, float rval, int mode) {
    emit(Value_Line(text, ival, rval, mode, false));
}

void Append_Window_Text(std::string_view text) { emit(Trimmed_Text(text)); }

void Stop_Warning_Box(std::string_view text, int stop) {
    Write_Message(text);
    if (stop == 0) return;
    // With the messages going to a log, the stop that ends the program is
    // said on the console too: the user there would see the program end
    // without a word.
    Engine_Session& s = engine_session();
    if (s.Message_Unit != core::Stdout_Unit) {
        const int unit = s.Message_Unit;
        s.Message_Unit = core::Stdout_Unit;
        Write_Message(text);
        s.Message_Unit = unit;
    }
    End_Engine_Program(Fatal_Stop_Status);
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
