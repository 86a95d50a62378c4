// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI layer's state (backend, window models, current window, FIFO, last
// box and selector outcome) and the backend-neutral calls of core, win, sys.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"

namespace kestrel::gui {

std::unique_ptr<Backend> make_headless_backend(std::string_view script, std::string_view log_path,
                                               bool keep_record);

namespace {

struct Registered_Backend {
    std::string name;
    Backend_Factory factory;
};

std::vector<Registered_Backend>& registry() {
    static std::vector<Registered_Backend> r;
    return r;
}

// A backend left to the process's end (see Backend::destroy_at_exit), kept
// reachable so that leak checks do not count it.
Backend* left_to_exit = nullptr;

struct Gui_State {
    std::unique_ptr<Backend> backend;
    std::map<int, Window_Model> windows;
    int current = Root_Window;
    int last_child = 0;
    std::deque<Message> fifo;
    int last_box_button = 0;
    int last_selector_ok = 0;
    bool busy = false;

    ~Gui_State() {
        if (backend && !backend->destroy_at_exit()) left_to_exit = backend.release();
    }
};

Gui_State& state() {
    static Gui_State s;
    return s;
}

// The layer's state with its backend started.
Gui_State& gui() {
    auto& s = state();
    if (!s.backend) Gui_Start();
    return s;
}

Backend& backend() { return *gui().backend; }

Window_Model* find_window(int id) {
    auto& w = gui().windows;
    auto it = w.find(id);
    return it == w.end() ? nullptr : &it->second;
}

std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    if (ok) s << in.rdbuf();
    return s.str();
}

void close_window(Gui_State& s, int id) {
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return;
    s.backend->window_closed(it->second);
    s.windows.erase(it);
    if (s.current == id) s.current = Root_Window;
}

}  // namespace

bool Register_Backend(std::string_view name, Backend_Factory factory) {
    registry().push_back({std::string(name), factory});
    return true;
}

void Gui_Fail(std::string_view message) {
    std::fflush(stdout);
    std::fprintf(stderr, "kestrel gui: %.*s\n", static_cast<int>(message.size()), message.data());
    core::close_all_units();
    std::exit(1);
}

void Gui_Start() {
    auto& s = state();
    if (s.backend) return;
    std::string choice = IOsVariable("KESTREL_GUI");
    Backend_Factory qt = nullptr;
    for (const auto& r : registry())
        if (r.name == "qt") qt = r.factory;
    if (choice.empty()) choice = qt ? "qt" : "headless";
    if (choice == "headless") {
        const std::string script_path = IOsVariable("KESTREL_GUI_SCRIPT");
        std::string script;
        if (!script_path.empty()) {
            bool ok = false;
            script = read_file(script_path, ok);
            if (!ok) Gui_Fail("cannot read the headless script \"" + script_path + "\" (KESTREL_GUI_SCRIPT)");
        }
        s.backend = make_headless_backend(script, IOsVariable("KESTREL_GUI_LOG"), false);
    } else if (choice == "qt") {
        if (!qt) Gui_Fail("KESTREL_GUI is \"qt\", but this program was built without the Qt backend");
        s.backend = qt();
    } else {
        Gui_Fail("KESTREL_GUI must be \"headless\" or \"qt\", not \"" + choice + "\"");
    }
}

void Gui_Start_Headless(std::string_view script, std::string_view log_path, bool keep_record) {
    Gui_End();
    state().backend = make_headless_backend(script, log_path, keep_record);
}

void Gui_End() {
    auto& s = state();
    if (s.backend) {
        // Children first, the root window last.
        while (!s.windows.empty()) close_window(s, std::prev(s.windows.end())->first);
        if (s.busy) s.backend->busy(false);
    }
    s.backend.reset();
    s.windows.clear();
    s.current = Root_Window;
    s.last_child = 0;
    s.fifo.clear();
    s.last_box_button = 0;
    s.last_selector_ok = 0;
    s.busy = false;
}

std::string_view Backend_Name() { return backend().name(); }

// ---- core: the FIFO ----

Message Get_Message() {
    auto& s = gui();
    while (s.fifo.empty()) s.backend->wait_for_messages();
    Message m = s.fifo.front();
    s.fifo.pop_front();
    s.backend->message_taken(m);
    return m;
}

std::optional<Message> Peek_Message() {
    auto& s = gui();
    if (s.fifo.empty()) s.backend->poll_messages();
    if (s.fifo.empty()) return std::nullopt;
    Message m = s.fifo.front();
    s.fifo.pop_front();
    s.backend->message_taken(m);
    return m;
}

void Post_Message(const Message& message) { state().fifo.push_back(message); }

void Clear_Messages() { state().fifo.clear(); }

std::optional<Colour> Named_Colour(std::string_view name) {
    struct Entry {
        const char* name;
        Colour colour;
    };
    static constexpr Entry table[] = {
        {"BLACK", {0, 0, 0}},         {"WHITE", {255, 255, 255}}, {"RED", {255, 0, 0}},
        {"GREEN", {0, 255, 0}},       {"BLUE", {0, 0, 255}},      {"YELLOW", {255, 255, 0}},
        {"CYAN", {0, 255, 255}},      {"MAGENTA", {255, 0, 255}}, {"GREY", {128, 128, 128}},
        {"GRAY", {128, 128, 128}},
    };
    std::string key;
    for (char c : core::trim(name)) key += core::upper_char(c);
    for (const auto& e : table)
        if (key == e.name) return e.colour;
    return std::nullopt;
}

// ---- win ----

void WindowOpen(std::string_view title, int width, int height) {
    auto& s = gui();
    close_window(s, Root_Window);
    Window_Model w;
    w.id = Root_Window;
    w.title = std::string(title);
    w.width = width;
    w.height = height;
    s.windows[Root_Window] = w;
    s.backend->window_opened(s.windows[Root_Window]);
    s.current = Root_Window;
}

void WindowClose() {
    auto& s = gui();
    while (!s.windows.empty()) close_window(s, std::prev(s.windows.end())->first);
    s.current = Root_Window;
}

int WindowOpenChild(std::string_view title, int width, int height) {
    auto& s = gui();
    Window_Model w;
    w.id = ++s.last_child;
    w.title = std::string(title);
    w.width = width;
    w.height = height;
    auto& stored = s.windows[w.id] = w;
    s.backend->window_opened(stored);
    s.current = stored.id;
    return stored.id;
}

void WindowCloseChild(int window) {
    if (window == Root_Window) return;
    close_window(gui(), window);
}

void Select_Window(int window) {
    auto& s = gui();
    if (window != Root_Window && !s.windows.count(window)) return;
    s.current = window;
    s.backend->window_selected(window);
}

int Current_Window() { return gui().current; }

bool Window_Is_Open(int window) { return gui().windows.count(window) != 0; }

int Display_Width() {
    int w = 0, h = 0;
    backend().display_size(w, h);
    return w;
}

int Display_Height() {
    int w = 0, h = 0;
    backend().display_size(w, h);
    return h;
}

void WEditFile(std::string_view file_name, Edit_Options options) {
    auto& s = gui();
    Window_Model* w = find_window(s.current);
    if (!w) return;
    w->has_editor = true;
    w->edit_options = options;
    w->edit_file = std::string(core::trim_right(file_name));
    w->text.clear();
    if (!w->edit_file.empty()) {
        bool ok = false;
        std::string t = read_file(w->edit_file, ok);
        if (ok) w->text = std::move(t);
    }
    s.backend->editor_opened(*w);
}

void WEditPutTextPart(std::string_view text, long position) {
    auto& s = gui();
    Window_Model* w = find_window(s.current);
    if (!w || !w->has_editor) return;
    std::size_t offset = position < 1 ? 0 : static_cast<std::size_t>(position - 1);
    if (offset > w->text.size()) offset = w->text.size();
    w->text.insert(offset, text);
    s.backend->editor_inserted(*w, offset, text);
}

long Edit_Text_Length() {
    Window_Model* w = find_window(gui().current);
    return w && w->has_editor ? static_cast<long>(w->text.size()) : 0;
}

std::string Edit_Text(int window) {
    Window_Model* w = find_window(window);
    return w && w->has_editor ? w->text : std::string();
}

// ---- sys ----

void WMessageBox(Box_Buttons buttons, Box_Icon icon, int default_button, std::string_view text,
                 std::string_view title) {
    auto& s = gui();
    Box_Request box;
    box.buttons = buttons;
    box.icon = icon;
    const int count = buttons == Box_Buttons::Yes_No ? 2 : 1;
    box.default_button = default_button >= 1 && default_button <= count ? default_button : 1;
    box.text = std::string(text);
    box.title = std::string(title);
    s.last_box_button = s.backend->show_box(box);
}

int Last_Box_Button() { return gui().last_box_button; }

std::string WSelectFile(std::string_view filter, int flags, std::string_view title, std::string_view start_name) {
    auto& s = gui();
    Selector_Request r;
    r.kind = Selector_Kind::File;
    r.flags = flags;
    r.filter = std::string(filter);
    r.title = std::string(title);
    r.start = std::string(core::trim_right(start_name));
    Selector_Answer a = s.backend->select(r);
    s.last_selector_ok = a.ok ? 1 : 0;
    if (!a.ok) return {};
    if (flags & Select_Change_Dir) {
        const auto slash = a.path.find_last_of(Path_Separator());
        if (slash != std::string::npos) IOsDirChange(slash == 0 ? a.path.substr(0, 1) : a.path.substr(0, slash));
    }
    return a.path;
}

std::string WSelectDir(std::string_view title, std::string_view start_dir) {
    auto& s = gui();
    Selector_Request r;
    r.kind = Selector_Kind::Directory;
    r.title = std::string(title);
    r.start = std::string(core::trim_right(start_dir));
    Selector_Answer a = s.backend->select(r);
    s.last_selector_ok = a.ok ? 1 : 0;
    return a.ok ? a.path : std::string();
}

int Last_Selector_Ok() { return gui().last_selector_ok; }

void Busy_Cursor(bool on) {
    auto& s = gui();
    if (s.busy == on) return;
    s.busy = on;
    s.backend->busy(on);
}

}  // namespace kestrel::gui
