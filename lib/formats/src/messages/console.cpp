// SPDX-License-Identifier: GPL-3.0-or-later
// The console form of the library's message routines: lines on units, the
// keyboard on unit 5.
#include <cstdio>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"

namespace kestrel::formats {

namespace {

constexpr int console = core::Stdout_Unit;

void put(int unit, std::string_view record) { core::unit_write_record(unit, record); }

std::string str(std::string_view a, std::string_view b) {
    std::string s(a);
    s += b;
    return s;
}

void read_keyboard_line() {
    // Pushes out a prompt still held in the buffer, which could otherwise stay unseen while the
    // program waits for the key.
    std::fflush(stdout);
    std::string discarded;
    core::unit_read_line(core::Stdin_Unit, discarded);  // end of input returns at once
}

}  // namespace

void Info_Message(std::string_view text, std::optional<int> unit) { put(unit.value_or(console), str(" => ", text)); }

// Text with "=" in its first or second column is taken to carry its own arrow and goes out as it
// is, such as " => done". Other text gets " =>" with no blank added, so "done" becomes " =>done".
// The second argument is ignored.
void Write_Info_Line(std::string_view text, std::optional<int>) {
    const std::string_view t = core::trim_right(text);
    if (t.empty())
        put(console, "  ");
    else if (t[0] == '=' || (t.size() > 1 && t[1] == '='))
        put(console, t);
    else
        put(console, str(" =>", t));
}

void Wait_Message(std::optional<std::string_view> text) {
    put(console, " ");
    if (text) {
        // The prompt stays open: the cursor waits after it.
        std::fflush(stdout);
        // Written by length, as a string_view need not end in a null character.
        std::fwrite(text->data(), 1, text->size(), stdout);
    }
    read_keyboard_line();
}

void Write_Plain_Line(std::string_view text) { put(console, core::trim_right(text)); }

void Error_Message(std::string_view text, std::optional<int> unit, std::optional<std::string_view> routine,
                   bool stop) {
    const int u = unit.value_or(console);
    if (routine) put(u, str(" => Error in Subroutine: ", core::trim_right(*routine)));
    put(u, str(" => Message Error: ", core::trim_right(text)));
    if (!stop) return;
    put(u, " => Fatal error: the program stops here.");
    // The closing prompt goes to the console even when the error went to another unit, because the
    // answer is read from the keyboard.
    put(console, "");
    put(console, " => Press <enter> to finish ");
    read_keyboard_line();
    End_Program();
}

}  // namespace kestrel::formats
