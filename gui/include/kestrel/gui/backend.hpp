// SPDX-License-Identifier: GPL-3.0-or-later
// The interface between the GUI layer's models and its backends (headless,
// Qt). Programs never include it; a backend implements it and registers a
// factory under its name. Depends on gui core, win, sys.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"

namespace kestrel::gui {

// A window as the layer holds it; backends mirror it.
struct Window_Model {
    int id = Root_Window;
    std::string title;
    int width = 0, height = 0;
    bool has_editor = false;
    Edit_Options edit_options = Edit_Options::Edit_Plain;
    std::string edit_file;
    std::string text;  // the editor's text
};

struct Box_Request {
    Box_Buttons buttons = Box_Buttons::Ok;
    Box_Icon icon = Box_Icon::Information;
    int default_button = 1;
    std::string text;
    std::string title;
};

enum class Selector_Kind { File, Directory };

struct Selector_Request {
    Selector_Kind kind = Selector_Kind::File;
    int flags = Select_Open;
    std::string filter;
    std::string title;
    std::string start;
};

struct Selector_Answer {
    bool ok = false;
    std::string path;
};

class Backend {
public:
    virtual ~Backend() = default;
    virtual std::string_view name() const = 0;
    // False when the backend must not be destroyed during the program's
    // static destruction (the toolkit's own statics may be gone by then): at
    // exit without Gui_End it is then left to the process's end.
    virtual bool destroy_at_exit() const { return true; }
    virtual void display_size(int& width, int& height) = 0;

    virtual void window_opened(const Window_Model& w) = 0;
    virtual void window_closed(const Window_Model& w) = 0;
    virtual void window_selected(int id) = 0;
    virtual void editor_opened(const Window_Model& w) = 0;
    // text was inserted at 0-based offset of w.text (already updated).
    virtual void editor_inserted(const Window_Model& w, std::size_t offset, std::string_view text) = 0;

    // Modal; returns the pressed button (1-based).
    virtual int show_box(const Box_Request& box) = 0;
    virtual Selector_Answer select(const Selector_Request& request) = 0;
    virtual void busy(bool on) = 0;

    // Delivers user actions into the FIFO (Post_Message): wait_for_messages
    // returns once at least one is queued; poll_messages never waits.
    virtual void wait_for_messages() = 0;
    virtual void poll_messages() = 0;
    // A message was taken from the FIFO by Get_Message or Peek_Message.
    virtual void message_taken(const Message& m) = 0;
};

using Backend_Factory = std::unique_ptr<Backend> (*)();

// Registers a backend under its name ("qt"); returns true (for static init).
bool Register_Backend(std::string_view name, Backend_Factory factory);

// Ends the program after a failure of the layer itself (an unusable setting,
// an exhausted headless script): the message goes to standard error, open
// units are flushed and closed, and the status is 1.
[[noreturn]] void Gui_Fail(std::string_view message);

}  // namespace kestrel::gui
