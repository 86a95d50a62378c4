// SPDX-License-Identifier: GPL-3.0-or-later
// The library's message routines: information, warnings, errors, yes/no
// questions and the scrolling information window. Two forms share these
// names: the windowed form (target kestrel_formats_windowed, through the GUI
// layer) and the console form (target kestrel_formats_console, on units 5
// and 6 of the unit table); a program links one of them. A routine missing
// from a form is declared here but defined only in the other.
// Depends on lib/core (and gui core, win, sys for the windowed form).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::formats {

// Both forms. Optional unit: a text unit the caller opened (console default 6).
void Info_Message(std::string_view text, std::optional<int> unit = std::nullopt);
// With stop true and (in the windowed form) a unit, ends the program with
// status 1 after its lines, the open units flushed and closed.
void Error_Message(std::string_view text, std::optional<int> unit = std::nullopt,
                   std::optional<std::string_view> routine = std::nullopt, bool stop = false);
// mode (windowed form only): 0 or absent, the editor's first option set; 1 the second.
void Write_Info_Line(std::string_view text, std::optional<int> mode = std::nullopt);

// Windowed form only.
void Warning_Message(std::string_view text, std::optional<int> unit = std::nullopt);
// The pressed button is read afterwards with gui::Last_Box_Button (1 Yes, 2 No).
void Yes_No_Question_Box(std::string_view text, std::optional<std::string_view> title = std::nullopt);
void Yes_No_Stop_Box(std::string_view text, std::optional<std::string_view> title = std::nullopt);
void Close_Info_Window();

// The windowed form's state.
struct Windowed_Message_State {
    static constexpr std::size_t title_length = 80;
    bool Info_Window_Open = false;
    int Info_Window_Handle = -1;
    std::string Question_Title;  // the yes/no boxes' 80-character titles, set on every call
    std::string Stop_Title;
};
const Windowed_Message_State& Windowed_Messages();

// Console form only.
void Wait_Message(std::optional<std::string_view> text = std::nullopt);
void Write_Plain_Line(std::string_view text);

}  // namespace kestrel::formats
