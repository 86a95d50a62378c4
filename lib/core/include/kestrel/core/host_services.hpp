// SPDX-License-Identifier: GPL-3.0-or-later
// What the library needs of the program's host and cannot do itself: the
// windows of the windowed message routines (boxes, a text window) and the
// start of an outside program (the archiver of compressed numors). The GUI
// layer installs both when a program links it; the library calls them here
// and so depends on nothing above it. Depends on nothing else in lib/core.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::core {

struct Message_Windows {
    enum class Buttons { Ok, Yes_No };
    enum class Icon { Information, Exclamation, Question, Stop };
    // A modal box, closed by the user.
    std::function<void(Buttons, Icon, std::string_view text, std::string_view title)> box;
    // Whether the window of a handle is still open.
    std::function<bool(int handle)> is_open;
    // Opens a child text window of half the display's size (a read-only
    // viewer when asked) and returns its handle.
    std::function<int(std::string_view title, bool viewer)> open_text_window;
    // Appends text at the end of the text window of a handle.
    std::function<void(int handle, std::string_view text)> append_text;
    std::function<void(int handle)> close_window;
};

void Set_Message_Windows(Message_Windows windows);
// Empty members while no GUI layer installed them.
const Message_Windows& Installed_Message_Windows();

// Runs a command line (its words, no shell) followed by the given arguments
// as they stand, with the given file descriptor as its standard output;
// waits for it and returns its exit status, or -1 with the reason in error
// when it could not be started.
using Command_Runner = std::function<int(std::string_view command_line, const std::vector<std::string>& arguments,
                                         int stdout_fd, std::string& error)>;

void Set_Command_Runner(Command_Runner runner);
// Empty while no GUI layer installed one.
const Command_Runner& Installed_Command_Runner();

}  // namespace kestrel::core
