// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI layer's state (backend, window models, current window, FIFO, last
// box and selector outcome) and the backend-neutral calls of core, win, sys.
#include <cctype>  // for std::tolower
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <utility>
#include <sstream>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "gl_internal.hpp"
#include "kestrel/gui/backend.hpp"
#include "kestrel/gui/gl_lists.hpp"
#include "kestrel/gui/hardcopy.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/gui/os.hpp"

namespace kestrel::gui {

// Declared here by hand, outside the unnamed namespaces, so that the name has external linkage and
// links to the definition; a change of the parameter list must be made in both places. Gui_Start
// passes false for keep_record, while Gui_Start_Headless hands on its caller's choice.
std::unique_ptr<Backend> make_headless_backend(std::string_view script, std::string_view log_path,
                                               bool keep_record);

namespace {
// Timers (their block is below): every running timer stopped, at Gui_End.
void stop_all_timers();
}  // namespace

namespace {

// One entry per Register_Backend call. Gui_Start looks for the name "qt" alone and goes through
// the whole list, so when two entries share that name the later one is used. The headless backend
// needs no entry, as it is made directly.
struct Registered_Backend {
    std::string name;
    Backend_Factory factory;
};

// A function's static is built on first use, so a backend may register from another unit's static
// initialiser before this unit's own namespace-scope objects exist. A plain namespace-scope vector
// would depend on the order in which the units are initialised.
std::vector<Registered_Backend>& registry() {
    static std::vector<Registered_Backend> r;
    return r;
}

// A backend left to the process's end (see Backend::destroy_at_exit), kept
// reachable so that leak checks do not count it.
Backend* left_to_exit = nullptr;

// One command or popup of the root menu or the tool bar.
struct Command_Model {
    std::string text;  // the menu text
    std::string accelerator, status;  // from the menu resource
    bool enabled = true;
    bool checked = false;
    // Independent marks: a command may be in the root menu and on a tool bar at once. With in_menu
    // and on_tool_bar both false the entry merely remembers a state, for a bar that comes back or
    // for a child window's menu or bar.
    bool in_menu = false, on_tool_bar = false, popup = false;
    int parent = 0;  // the popup holding it (0: the menu bar)
};

// Registered resources: plain data for the program's life.
struct Resources {
    std::map<int, Menu_Resource> menus;
    std::map<int, Tool_Bar_Resource> tool_bars;
    std::map<int, Dialog_Resource> dialogs;
};

// Kept apart from Gui_State, so Gui_End leaves the registered resources alone and a layer started
// again can load the same menus, tool bars and dialogs without a new registration. Registering an
// id again replaces the resource stored under it.
Resources& resources() {
    static Resources r;
    return r;
}

// The root window's bars as a swap found them, for the restore.
struct Saved_Root_Bars {
    int menu = 0;
    bool menu_removed = false;
    // Same layout as Gui_State::tool_bars, with slots 1 to Tool_Bar_Slots and index 0 unused;
    // Swap_Root_Bars copies the array whole, so both must keep the same size.
    int tool_bars[Tool_Bar_Slots + 1] = {};
    // A full copy of the commands, not just those the swap hides: loading a menu resets texts and
    // states, and Restore_Root_Bars needs the earlier ones to put back.
    std::map<int, Command_Model> commands;
    std::vector<Inserted_Command> inserted;
};

// The model that the program's calls and the user's actions both work on. A W... call looks up its
// window, command or field, changes the model when the arguments fit, and then tells the backend,
// usually even when nothing was changed. The User_... functions go the other way: they check that
// a user could do the action, change the model and return a refusal text, empty on success.
// Messages enter through Post_Message and leave through Get_Message, Peek_Message or the modal
// loop of WDialogShow.
struct Gui_State {
    std::unique_ptr<Backend> backend;
    int root_menu = 0;
    bool menu_removed = false;  // a swap took the menu bar away
    std::vector<Inserted_Command> inserted;  // into the root menu, in order
    std::vector<Saved_Root_Bars> saved_bars;  // the swaps to undo, the last last
    int tool_bars[Tool_Bar_Slots + 1] = {};  // by slot (index 0 unused)
    bool move_on = true, press_on = true, release_on = true;  // pointer messages
    Cursor_Shape cursor = Cursor_Shape::Arrow;
    std::map<int, Command_Model> commands;
    // A map, so a pointer to one dialog's model survives the loading or unloading of others;
    // load_dialog and WDialogUnload recurse into tab pages and count on this. Erasing the dialog
    // itself ends the pointer.
    std::map<int, Dialog_Model> dialogs;
    // Holds the same ids as dialogs, once each. Its last entry decides which dialog the W... field
    // calls act on; WDialogSelect moves an id to the end.
    std::vector<int> dialog_order;  // loaded dialogs, the current one last
    int exit_button = 0;
    std::map<int, Window_Model> windows;
    int current = Root_Window;
    // Counts up only, until Gui_End sets it back to 0. A closed child's number is therefore not
    // given out again in the same run, and a late message for it cannot be taken for one of a
    // newer window.
    int last_child = 0;
    std::deque<Message> fifo;
    int last_box_button = 0;
    int last_selector_ok = 0;
    int last_colour_ok = 0;
    int last_printer_ok = 0;
    bool busy = false;
    Message current_message;  // the last taken by Get_Message or Peek_Message
    int last_error = 0;       // WInfoError

    // Works at process exit, when the static state goes. A backend that must not be destroyed then
    // is released instead of deleted, with left_to_exit holding the pointer. After Gui_End there
    // is no backend left and nothing happens here.
    ~Gui_State() {
        if (backend && !backend->destroy_at_exit()) left_to_exit = backend.release();
    }
};

// The plain state, which may have no backend yet. Code that runs while starting or ending the
// layer, or that must not start it as a side effect, uses this; other calls go through gui().
Gui_State& state() {
    static Gui_State s;
    return s;
}

// While IOsCommand waits for a program, the backend keeps the windows painted.
void install_wait_pump() {
    // Goes through state() and tests the backend, since gui() would start one from inside the
    // wait. The call is paint-only, as its name in the interface has it: the layer takes no
    // message from the FIFO here.
    Set_Wait_Pump([] {
        if (auto& s = state(); s.backend) s.backend->pump_paint_only();
    });
}

// The layer's state with its backend started.
Gui_State& gui() {
    // Makes the first call of the program start the layer, whichever call that is. Gui_Start works
    // on state(), not on gui(), so there is no recursion, and it either sets a backend or ends the
    // program, so the callers may use s.backend without a test.
    auto& s = state();
    if (!s.backend) Gui_Start();
    return s;
}

Backend& backend() { return *gui().backend; }

// Null when the window is not open, and that holds for Root_Window too: the current window falls
// back to the root number even while no root window exists, so callers have to test the result.
Window_Model* find_window(int id) {
    auto& w = gui().windows;
    auto it = w.find(id);
    return it == w.end() ? nullptr : &it->second;
}

// Opened in binary so that the bytes, line ends included, arrive unchanged. ok tells a file that
// cannot be opened from an empty one, as both give an empty string.
std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    if (ok) s << in.rdbuf();
    return s.str();
}

// Removes one window from the model and frees what was tied to it. An id that is not open returns
// at once, so a second close does no harm. Other windows stay open even when the root window is
// the one closed.
void close_window(Gui_State& s, int id) {
    auto it = s.windows.find(id);
    if (it == s.windows.end()) return;
    // Before the erase, because the backend is handed the model itself and the reference would
    // dangle afterwards.
    s.backend->window_closed(it->second);
    s.windows.erase(it);
    // A dialog served in the window's panel or client area leaves it with
    // the window: still loaded, no longer shown, so that the user can no
    // longer reach it.
    for (auto& [did, d] : s.dialogs)
        if (d.panel != 0 && d.panel_window == id) {
            d.panel = d.panel_window = 0;
            d.shown = false;
        }
    // Dialogs that fill the client area are tracked by client_window, not by panel_window, so the
    // loop above does not reach them; this does the same for them: hidden, still loaded.
    Release_Window_Client(id);
    if (id == Root_Window) {
        // Its tool bars go with it, and the bars a swap kept for it.
        s.saved_bars.clear();
        s.menu_removed = false;
        std::fill(std::begin(s.tool_bars), std::end(s.tool_bars), 0);
        for (auto& [cid, c] : s.commands) c.on_tool_bar = false;
    }
    // The root number is the resting value whether or not a root window is open; calls that work
    // on the current window look it up and cope with its absence.
    if (s.current == id) s.current = Root_Window;
}

// Enters a menu's items into the command table, going down into popups with the popup's id as the
// parent. For a popup 10 holding item 11, command 10 gets parent 0 and command 11 gets parent 10,
// the chain Refused_Menu_Command climbs.
void add_menu_commands(Gui_State& s, const std::vector<Menu_Item>& items, int parent) {
    for (const auto& item : items) {
        if (item.separator) continue;
        // An id that is already known, from a tool bar say, is reused: its text and states are set
        // afresh from the menu, while on_tool_bar is left as it was.
        auto& c = s.commands[item.id];
        c.text = item.text;
        c.accelerator = item.accelerator;
        c.status = item.status;
        c.enabled = true;
        c.checked = false;
        c.in_menu = true;
        // An item counts as a popup only by having children; one registered with an empty child
        // list is an ordinary command.
        c.popup = !item.children.empty();
        c.parent = parent;
        add_menu_commands(s, item.children, item.id);
    }
}

// Puts a registered bar (0: none) into a slot. The commands keep their
// states: a command whose button leaves stays known with its state, for when
// a bar brings it back.
void load_tool_bar(Gui_State& s, int id, int slot, bool by_window_open) {
    // at() throws for an id that is not registered, so callers check the id first. A null t tells
    // the backend that the slot is now empty.
    const Tool_Bar_Resource* t = id == 0 ? nullptr : &resources().tool_bars.at(id);
    s.tool_bars[slot] = id;
    // The marks are rebuilt from all slots instead of clearing just those of the bar that leaves:
    // a command may be on two bars, and must stay marked while the other one is still loaded.
    for (auto& [cid, c] : s.commands) c.on_tool_bar = false;
    for (int k = 1; k <= Tool_Bar_Slots; ++k) {
        if (s.tool_bars[k] == 0) continue;
        for (const auto& b : resources().tool_bars.at(s.tool_bars[k]).buttons)
            if (!b.separator) s.commands[b.id].on_tool_bar = true;
    }
    s.backend->tool_bar_loaded(slot, t, by_window_open);
}

bool any_tool_bar(const Gui_State& s) {
    for (int k = 1; k <= Tool_Bar_Slots; ++k)
        if (s.tool_bars[k] != 0) return true;
    return false;
}

// A command id on some registered tool bar (loaded or not).
bool on_registered_tool_bar(int id) {
    for (const auto& [tid, t] : resources().tool_bars)
        for (const auto& b : t.buttons)
            if (!b.separator && b.id == id) return true;
    return false;
}

Command_Model* find_command(int id) {
    auto& c = gui().commands;
    auto it = c.find(id);
    return it == c.end() ? nullptr : &it->second;
}

// Defined further down, beside the child window code, but needed here by shown_command.
bool on_open_child_tool_bar(int id);
bool in_open_child_menu(int id);

// A command the user can see: in the root menu, on a loaded tool bar, or on
// the tool bar or in the menu of an open child window.
const Command_Model* shown_command(int id) {
    const Command_Model* c = find_command(id);
    return c && (c->in_menu || c->on_tool_bar || on_open_child_tool_bar(id) || in_open_child_menu(id)) ? c : nullptr;
}

Dialog_Model* find_dialog(int id) {
    auto& d = gui().dialogs;
    auto it = d.find(id);
    return it == d.end() ? nullptr : &it->second;
}

// A remembered id is looked up on every call instead of keeping a pointer, so an unloaded dialog
// cannot be reached through it. Null means no dialog is loaded.
Dialog_Model* current_dialog() {
    auto& s = gui();
    return s.dialog_order.empty() ? nullptr : find_dialog(s.dialog_order.back());
}

// Searches this dialog's own fields only, not those of its tab pages; page_holding does that. With
// an id used twice, the first field in table order is found.
Field_Model* find_field(Dialog_Model& d, int id) {
    for (auto& f : d.fields)
        if (f.id == id) return &f;
    return nullptr;
}

// The kinds whose label is also their text at load; the other kinds start with a value or an empty
// text instead.
bool has_caption(Field_Kind k) {
    return k == Field_Kind::Label || k == Field_Kind::Group_Box || k == Field_Kind::Check_Box ||
           k == Field_Kind::Radio_Button || k == Field_Kind::Push_Button;
}

// The shortest text that reads back as the same double.
std::string shortest_real(double v) {
    // Room to spare: the longest result of 17 significant digits, such as
    // -1.7976931348623157e+308, has 24 characters.
    char buf[40];
    // Seventeen significant digits bring any finite double back exactly, so the loop finds a match
    // by then; 0.1 stops at the first pass with "0.1". A NaN equals nothing, so the loop runs out
    // and the last text written is returned.
    for (int p = 1; p <= 17; ++p) {
        std::snprintf(buf, sizeof buf, "%.*g", p, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

// Writes the value under a format if one is given, trimmed of the blanks that pad it to the field
// width. An empty or invalid format, a failed write or a result of more than one record falls back
// to the shortest text, so some text comes back in every case.
std::string shown_real(double v, std::string_view format) {
    if (!format.empty()) {
        core::Format f(format);
        std::vector<std::string> records;
        const core::Fmt_Value value = v;
        if (f.valid() && core::format_write(f, std::span<const core::Fmt_Value>(&value, 1), records) &&
            records.size() == 1)
            return std::string(core::trim(records[0]));
    }
    return shortest_real(v);
}

// Accepts a whole integer with blanks around it and nothing else: " 42 " gives 42, while "42x"
// fails because the reading stops before the end. A number too large for long fails too, with v
// left as it was.
bool parse_integer(std::string_view text, long& v) {
    const std::string_view t = core::trim(text);
    if (t.empty()) return false;
    const char* b = t.data();
    // std::from_chars takes a minus sign but not a plus, so that one is skipped by hand.
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
    return ec == std::errc() && p == t.data() + t.size();
}

// v is written only on success. The characters refused first have a meaning of their own to a
// list-directed reader: "2*1.5" would be a repeated value and "1,2" two items, where the caller
// wants one number.
bool parse_real(std::string_view text, double& v) {
    const std::string_view t = core::trim(text);
    if (t.empty()) return false;
    // One number, nothing else: the list-directed reader takes D exponents too.
    for (char c : t)
        if (c == ' ' || c == ',' || c == '/' || c == '*' || c == '\'' || c == '"') return false;
    double x = 0.0;
    const core::Fmt_Target tx = &x;
    // Infinities and NaN are refused although the reader may accept them, so a number typed by the
    // user is always finite.
    if (core::list_read(t, std::span<const core::Fmt_Target>(&tx, 1)) != 0 || !std::isfinite(x)) return false;
    v = x;
    return true;
}

// A directory and a name joined by one separator.
std::string join_path(std::string_view directory, std::string_view name) {
    // An empty directory gives the bare name, not a path from the root, and a directory that
    // already ends in a separator gets no second one. With '/' as the separator, "/tmp" and
    // "a.txt" give "/tmp/a.txt", and "/" and "a.txt" give "/a.txt".
    std::string p(directory);
    if (!p.empty() && p.back() != Path_Separator()) p += Path_Separator();
    p += name;
    return p;
}

std::string field_name(int dialog, int field) {
    return "field " + std::to_string(field) + " of dialog " + std::to_string(dialog);
}

// ---- tab pages: where a field of a dialog's pages lives ----

// The page of one of d's tab controls that holds field, the shown page
// first; nullptr when none does. A page may hold a tab control of its own:
// its pages are searched after the page's own fields (the shown ones first).
Dialog_Model* page_holding(const Dialog_Model& d, int field) {
    // Remembers the first match on a page not shown, in case no shown page has the field. With
    // field 5 on pages 20 and 30 and page 30 shown, the match on 20 is noted, then the one on 30
    // is returned.
    Dialog_Model* found = nullptr;
    for (const auto& t : d.fields) {
        if (t.kind != Field_Kind::Tab) continue;
        for (int page : t.pages) {
            Dialog_Model* p = find_dialog(page);
            // A page may be loaded on its own or under another dialog; such a model does not
            // belong to this tab control and is passed over.
            if (!p || p->parent != d.id) continue;
            // The result is the innermost dialog holding the field, so its parent is not
            // necessarily d but may be a page in between.
            Dialog_Model* holder = find_field(*p, field) ? p : page_holding(*p, field);
            if (!holder) continue;
            if (page == t.page) return holder;
            if (!found) found = holder;
        }
    }
    return found;
}

// The dialog whose model holds a field named through dialog: dialog itself,
// or the page of its tab controls that holds the field (nullptr: not loaded).
Dialog_Model* field_owner(int dialog, int field) {
    // Falls back to the dialog itself when no page has the field either, so a null result means
    // just one thing to the callers: the dialog is not loaded.
    Dialog_Model* d = find_dialog(dialog);
    if (!d || find_field(*d, field)) return d;
    Dialog_Model* p = page_holding(*d, field);
    return p ? p : d;
}

// Why the user cannot reach the fields of a page: its dialog not shown, the
// page disabled or not the one shown. Empty when they can.
std::string page_refusal(const Dialog_Model& page) {
    // Climbs from the page to the dialog at the top. On each level the page has to be enabled and
    // to be the one its tab control shows; the dialog with no parent must be shown. The first
    // obstacle found is the one reported.
    const Dialog_Model* holder = find_dialog(page.parent);
    if (!holder) return "dialog " + std::to_string(page.parent) + " is not loaded";
    for (const auto& t : holder->fields) {
        if (t.kind != Field_Kind::Tab) continue;
        for (std::size_t i = 0; i < t.pages.size(); ++i) {
            if (t.pages[i] != page.id) continue;
            const std::string name = "page " + std::to_string(page.id) + " of tab control " +
                                     std::to_string(t.id) + " of dialog " + std::to_string(holder->id);
            // page_enabled runs parallel to pages, so i is valid for both. A disabled page is
            // reported as such even when it is also not the page shown.
            if (!t.page_enabled[i]) return name + " is disabled";
            if (t.page != page.id) return name + " is not the page shown";
            // The shown flag counts only for the dialog at the top; a page's visibility follows
            // from its tab control, so a holder that is a page itself is judged by the same rules
            // one level up.
            if (holder->parent != 0) return page_refusal(*holder);
            return holder->shown ? std::string() : "dialog " + std::to_string(holder->id) + " is not shown";
        }
    }
    return "dialog " + std::to_string(page.id) + " is not a page of dialog " + std::to_string(holder->id);
}

// A field the user can reach, or why not.
std::string reachable(int dialog, int field, Field_Model*& out) {
    // The gate of the User_... functions. On success the text is empty and out points at the
    // field; on refusal out stays null and the text gives the reason. The field is found on the
    // dialog itself first, then on its tab pages.
    out = nullptr;
    Dialog_Model* d = find_dialog(dialog);
    if (!d) return "dialog " + std::to_string(dialog) + " is not loaded";
    Field_Model* f = find_field(*d, field);
    if (!f) {
        if (Dialog_Model* p = page_holding(*d, field)) {
            d = p;
            // From here on the messages name the page that holds the field and not the dialog the
            // caller asked for.
            dialog = p->id;
            f = find_field(*p, field);
        }
    }
    if (!f) return "dialog " + std::to_string(dialog) + " has no field " + std::to_string(field);
    // A page has no shown state the user depends on, so it is judged through its tab controls; an
    // ordinary dialog just has to be shown. The field's own state is looked at last.
    if (d->parent != 0) {
        if (std::string why = page_refusal(*d); !why.empty()) return field_name(dialog, field) + ": " + why;
    } else if (!d->shown) {
        return "dialog " + std::to_string(dialog) + " is not shown";
    }
    if (f->state == Field_State::Disabled) return field_name(dialog, field) + " is disabled";
    if (f->state == Field_State::Hidden) return field_name(dialog, field) + " is hidden";
    out = f;
    return {};
}

}  // namespace

bool Register_Backend(std::string_view name, Backend_Factory factory) {
    // The return value is always true; it lets a registration be written as the initialiser of a
    // namespace-scope constant, which then runs before main. A backend name is not checked for
    // duplicates.
    registry().push_back({std::string(name), factory});
    return true;
}

// Ends the program and does not return; callers rely on that and go on after the call as if the
// bad case were gone, for instance by using at() or dereferencing an iterator.
void Gui_Fail(std::string_view message) {
    // Flushed first, so that output the program has already written to stdout comes before the
    // message. The units are closed before the exit for the same reason: what they hold is to
    // reach their files.
    std::fflush(stdout);
    // The length goes in by the precision because a string_view need not end in a null character.
    std::fprintf(stderr, "kestrel gui: %.*s\n", static_cast<int>(message.size()), message.data());
    core::close_all_units();
    std::exit(1);
}

// Called from the initialiser below, so it runs while static objects are still being set up and
// must not count on the namespace-scope objects of other units.
void Install_Library_Hooks();

namespace {
// The library's windowed messages draw through this layer from the first
// message on, whichever call comes first.
[[maybe_unused]] const bool library_hooks_installed = (Install_Library_Hooks(), true);
}  // namespace

// Chooses the backend from KESTREL_GUI. A second call while a backend runs does nothing, so the
// program may call this itself or leave it to the first GUI call.
void Gui_Start() {
    auto& s = state();
    if (s.backend) return;
    std::string choice = IOsVariable("KESTREL_GUI");
    Backend_Factory qt = nullptr;
    for (const auto& r : registry())
        if (r.name == "qt") qt = r.factory;
    // An unset or empty variable takes Qt when that backend has been registered and headless
    // otherwise; a name given explicitly is not replaced by the other one but fails if it cannot
    // be had.
    if (choice.empty()) choice = qt ? "qt" : "headless";
    if (choice == "headless") {
        const std::string script_path = IOsVariable("KESTREL_GUI_SCRIPT");
        std::string script;
        // No script path means an empty script, which is allowed; a path that cannot be read ends
        // the program, so that a run does not go on without its input.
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
    // Installed after the backend exists, and taken out again in Gui_End before the backend is
    // destroyed.
    install_wait_pump();
}

// Starts headless whatever KESTREL_GUI says, with the script given as text and not as a path. A
// running layer is ended first, so each start begins with empty windows, dialogs, FIFO and
// numbering.
void Gui_Start_Headless(std::string_view script, std::string_view log_path, bool keep_record) {
    Gui_End();
    state().backend = make_headless_backend(script, log_path, keep_record);
    install_wait_pump();
}

Backend& Active_Backend() { return backend(); }

// Winds the layer down and puts its state back to the initial values, so that the next GUI call
// starts a new backend. The dialogs, windows and timers are closed through their usual calls,
// which report to the backend and therefore need it alive. The registered resources and the help
// viewer setting stay.
void Gui_End() {
    auto& s = state();
    if (s.backend) {
        // Children first, the root window last.
        while (!s.dialog_order.empty()) WDialogUnload();
        while (!s.windows.empty()) close_window(s, std::prev(s.windows.end())->first);
        if (s.busy) s.backend->busy(false);
        // Must come before the backend is reset: Stop_Timer goes through gui(), which would
        // otherwise start a new backend in the middle of the shutdown.
        stop_all_timers();
    }
    // The pump, the drawing state and the GL state are let go while the backend still exists.
    Set_Wait_Pump({});
    Gr_Reset();
    Gl_Reset();
    Gl_Reset_Lists();
    // The backend goes before the model is cleared, so its destructor still finds the rest of the
    // state in place.
    s.backend.reset();
    s.root_menu = 0;
    s.menu_removed = false;
    s.inserted.clear();
    s.saved_bars.clear();
    std::fill(std::begin(s.tool_bars), std::end(s.tool_bars), 0);
    s.move_on = s.press_on = s.release_on = true;
    s.cursor = Cursor_Shape::Arrow;
    s.commands.clear();
    s.dialogs.clear();
    s.dialog_order.clear();
    s.exit_button = 0;
    s.windows.clear();
    s.current = Root_Window;
    s.last_child = 0;
    s.fifo.clear();
    s.last_box_button = 0;
    s.last_selector_ok = 0;
    s.last_colour_ok = 0;
    s.last_printer_ok = 0;
    s.busy = false;
    s.current_message = {};
    s.last_error = Error_None;
}

std::string_view Backend_Name() { return backend().name(); }

// ---- core: the FIFO ----

namespace {
// A close request of a file viewer is the layer's own: the viewer is closed
// and the request goes no further (true).
bool served_by_layer(Gui_State& s, const Message& m) {
    // A close request of the root window, or of a child that is no viewer, is for the program to
    // decide on. A window that has been closed in the meantime is no longer in the map, and its
    // request is passed on as well.
    if (m.kind != Message_Kind::Close_Request || m.window == Root_Window) return false;
    const auto it = s.windows.find(m.window);
    if (it == s.windows.end() || !it->second.viewer) return false;
    const int current = s.current;
    close_window(s, m.window);
    if (current != m.window) s.current = current;
    return true;
}
}  // namespace

// Blocks until there is a message for the program. The wait may return without one, so it is
// repeated while the FIFO is empty. A viewer's close request is consumed here, and the loop goes
// on to the next message.
Message Get_Message() {
    auto& s = gui();
    for (;;) {
        while (s.fifo.empty()) s.backend->wait_for_messages();
        Message m = s.fifo.front();
        s.fifo.pop_front();
        // Kept for WInfoGridCell, which reads the cells of the latest move. It is set before the
        // layer looks at the message, so a viewer's close request replaces it too.
        s.current_message = m;
        s.backend->message_taken(m);
        if (!served_by_layer(s, m)) return m;
    }
}

// The same path without the wait: the backend is polled only when nothing is queued, and nullopt
// means that nothing was there even after that.
std::optional<Message> Peek_Message() {
    auto& s = gui();
    for (;;) {
        if (s.fifo.empty()) s.backend->poll_messages();
        if (s.fifo.empty()) return std::nullopt;
        Message m = s.fifo.front();
        s.fifo.pop_front();
        s.current_message = m;
        s.backend->message_taken(m);
        if (!served_by_layer(s, m)) return m;
    }
}

// Uses state(), so posting does not start a backend. The message goes to the end of the FIFO;
// nothing is filtered here by Message_Enabled, which the poster has to ask beforehand.
void Post_Message(const Message& message) { state().fifo.push_back(message); }

void Clear_Messages() { state().fifo.clear(); }

namespace {
// Null for a message kind that has no switch in the model. WMessageEnable then only passes the
// call to the backend, and Message_Enabled reports such a kind as on.
bool* pointer_switch(Gui_State& s, Message_Kind kind) {
    switch (kind) {
        case Message_Kind::Mouse_Move: return &s.move_on;
        case Message_Kind::Mouse_Down: return &s.press_on;
        case Message_Kind::Mouse_Up: return &s.release_on;
        default: return nullptr;
    }
}
}  // namespace

void WMessageEnable(Message_Kind kind, bool on) {
    auto& s = gui();
    if (bool* b = pointer_switch(s, kind)) *b = on;
    s.backend->message_enabled(kind, on);
}

// Reads state() and not gui(), so that asking does not start the layer; before the start the three
// pointer kinds are on.
bool Message_Enabled(Message_Kind kind) {
    const bool* b = pointer_switch(state(), kind);
    return !b || *b;
}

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
    // Blanks are trimmed and letters made upper case before the comparison, so " red " becomes
    // "RED" and gives {255, 0, 0}. An unknown or empty name gives nullopt and no default colour.
    std::string key;
    for (char c : core::trim(name)) key += core::upper_char(c);
    for (const auto& e : table)
        if (key == e.name) return e.colour;
    return std::nullopt;
}

// ---- win ----

void WindowOpen(std::string_view title, int width, int height) {
    auto& s = gui();
    // An open root window is closed first, which also clears its tool bars and the swaps kept for
    // it. Child windows stay as they are.
    close_window(s, Root_Window);
    Window_Model w;
    w.id = Root_Window;
    w.title = std::string(title);
    w.width = width;
    w.height = height;
    s.windows[Root_Window] = w;
    // The backend gets the model stored in the map, not the local copy, which is gone when the
    // call returns.
    s.backend->window_opened(s.windows[Root_Window]);
    s.current = Root_Window;
}

void WindowOpen(const Window_Options& options) {
    auto& s = gui();
    auto& r = resources();
    // Both ids are checked before the old window is closed, and the at() lookups further on depend
    // on the check.
    if (options.menu != 0 && !r.menus.count(options.menu))
        Gui_Fail("WindowOpen: menu " + std::to_string(options.menu) + " is not registered");
    if (options.tool_bar != 0 && !r.tool_bars.count(options.tool_bar))
        Gui_Fail("WindowOpen: tool bar " + std::to_string(options.tool_bar) + " is not registered");
    close_window(s, Root_Window);
    Window_Model w;
    w.id = Root_Window;
    w.title = options.title;
    w.width = options.width;
    w.height = options.height;
    // Tells the backend that the flags and the position were given by the caller; the simpler
    // WindowOpen leaves these at their defaults.
    w.has_options = true;
    w.flags = options.flags;
    w.x = options.x;
    w.y = options.y;
    w.menu = options.menu;
    w.tool_bar = options.tool_bar;
    s.windows[Root_Window] = w;
    s.backend->window_opened(s.windows[Root_Window]);
    s.current = Root_Window;
    // The window has to be open and stored by now, since the loads report to the backend as
    // changes of the root window. The last argument tells it that the bar came with the window and
    // not from a later Load_Tool_Bar.
    if (options.tool_bar != 0) load_tool_bar(s, options.tool_bar, Tool_Bar_Top, true);
    if (options.menu != 0) Load_Root_Menu(options.menu);
}

void WindowClose() {
    auto& s = gui();
    while (!s.windows.empty()) close_window(s, std::prev(s.windows.end())->first);
    s.current = Root_Window;
}

int WindowOpenChild(std::string_view title, int width, int height) {
    auto& s = gui();
    Window_Model w;
    // The first child is number 1. The new window becomes the current one, so an editor call right
    // after this acts on it.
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
    // The root window is not closed by this call; WindowClose does that, along with every child.
    if (window == Root_Window) return;
    close_window(gui(), window);
}

// Shows a file in a viewer window and reuses an open one with the same title and file instead of
// opening a second. The file is read again in either case. Returns the child's number and leaves
// the root window current.
int Edit_File_In_Child(std::string_view title, std::string_view file_name, Edit_Options options, int width,
                       int height) {
    auto& s = gui();
    // Trimmed as WEditFile trims the name it stores; without this the comparison below would miss
    // a window opened with trailing blanks in the name.
    const std::string name(core::trim_right(file_name));
    int window = 0;
    for (const auto& [id, w] : s.windows)
        if (w.viewer && w.title == title && w.edit_file == name) window = id;
    if (window != 0) {
        Select_Window(window);
    } else {
        window = WindowOpenChild(title, width, height);
        // The mark that lets served_by_layer close the window on the user's request without the
        // program ever seeing the message.
        s.windows[window].viewer = true;
    }
    // Works on the current window, which is the viewer at this point: by Select_Window for one
    // that was open, by WindowOpenChild for a new one.
    WEditFile(name, options);
    Select_Window(Root_Window);
    return window;
}

void WindowTitle(int window, std::string_view title) {
    auto& s = gui();
    // The backend is called with a null model when the window is not open, so the call is still
    // reported though nothing changes.
    Window_Model* w = find_window(window);
    if (w) w->title = std::string(title);
    s.backend->window_titled(window, w, title);
}

void WindowTitle(std::string_view title) { WindowTitle(gui().current, title); }

std::string Window_Title(int window) {
    const Window_Model* w = find_window(window);
    return w ? w->title : std::string();
}

void Select_Window(int window) {
    auto& s = gui();
    // A child that is not open leaves the selection alone, but the root window may be selected
    // even while it is closed.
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
    // The editor takes the client area from a dialog that filled it.
    if (!w->has_editor) Release_Window_Client(w->id);
    // On a window that has an editor already the call reuses it, with the new file and options
    // replacing the old ones.
    w->has_editor = true;
    w->edit_options = options;
    w->edit_file = std::string(core::trim_right(file_name));
    w->text.clear();
    // With an empty name, or a file that cannot be read, the editor opens empty; no error is
    // raised and edit_file keeps the name.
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
    // Positions count from 1, offsets from 0. In the text "abc" position 2 gives offset 1, between
    // a and b; 0 or less goes to the start, and 99 is cut to offset 3, the end. The backend gets
    // the corrected offset, so both sides insert at the same place.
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
    const int count = Box_Button_Count(buttons);
    // A default outside the buttons of the box becomes the first button, so the backend gets a
    // number the box really has. The user's answer is kept for Last_Box_Button.
    box.default_button = default_button >= 1 && default_button <= count ? default_button : 1;
    box.text = std::string(text);
    box.title = std::string(title);
    s.last_box_button = s.backend->show_box(box);
}

int Last_Box_Button() { return gui().last_box_button; }

// Returns an empty string when the user cancels, a path when one file is chosen, and for several
// files the directory followed by the names, each part ended by a null character. Selector_Paths
// takes that form apart again.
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
    // The multiple flag has no effect on a save selector, and an answer without names is read as a
    // single path.
    const bool several = (flags & Select_Multiple) && !(flags & Select_Save) && !a.names.empty();
    if (several && a.names.size() == 1) {
        // One file chosen: its path, as a single selector gives it.
        a.path = join_path(a.directory, a.names.front());
    } else if (several) {
        // For directory "/d" with names a and b the string holds /d, a and b, each followed by a
        // null. These nulls are part of the std::string, so a caller must not pass it on as a C
        // string, which would end after the directory.
        std::string list = a.directory;
        list += '\0';
        for (const auto& n : a.names) {
            list += n;
            list += '\0';
        }
        if (flags & Select_Change_Dir) IOsDirChange(a.directory);
        return list;
    }
    if (flags & Select_Change_Dir) {
        const auto slash = a.path.find_last_of(Path_Separator());
        // The directory is the path up to the last separator. With '/', "/d/a.txt" gives "/d"; a
        // file directly in the root has its separator at 0, and there the one character is kept,
        // as cutting before it would give an empty directory. A path without a separator changes
        // nothing.
        if (slash != std::string::npos) IOsDirChange(slash == 0 ? a.path.substr(0, 1) : a.path.substr(0, slash));
    }
    return a.path;
}

// Takes either form of result from WSelectFile. A string without a null is one path; otherwise the
// first part is the directory and each later part is joined to it, so /d, a, b gives "/d/a" and
// "/d/b".
std::vector<std::string> Selector_Paths(std::string_view result) {
    std::vector<std::string> out;
    if (result.empty()) return out;
    const auto nul = result.find('\0');
    if (nul == std::string_view::npos) {
        out.emplace_back(result);
        return out;
    }
    const std::string directory(result.substr(0, nul));
    std::size_t pos = nul + 1;
    while (pos < result.size()) {
        std::size_t end = result.find('\0', pos);
        // The last name may lack its closing null; it then runs to the end. Empty parts are
        // skipped by the test that follows, so doubled nulls add no entry.
        if (end == std::string_view::npos) end = result.size();
        if (end > pos) out.push_back(join_path(directory, result.substr(pos, end - pos)));
        pos = end + 1;
    }
    return out;
}

std::string WSelectDir(std::string_view title, std::string_view start_dir) { return WSelectDir(0, title, start_dir); }

std::string WSelectDir(int flags, std::string_view title, std::string_view start_dir) {
    auto& s = gui();
    Selector_Request r;
    r.kind = Selector_Kind::Directory;
    r.flags = flags;
    r.title = std::string(title);
    r.start = std::string(core::trim_right(start_dir));
    Selector_Answer a = s.backend->select(r);
    s.last_selector_ok = a.ok ? 1 : 0;
    // As with files, a cancel gives an empty string and leaves the directory unchanged even when
    // Select_Change_Dir is set.
    if (!a.ok) return {};
    if (flags & Select_Change_Dir) IOsDirChange(a.path);
    return a.path;
}

int Last_Selector_Ok() { return gui().last_selector_ok; }

void Busy_Cursor(bool on) {
    auto& s = gui();
    // The backend hears of changes only, so calls with the same value do not pile up: two calls
    // with true need just one with false.
    if (s.busy == on) return;
    s.busy = on;
    s.backend->busy(on);
}

void WCursorShape(Cursor_Shape shape) {
    auto& s = gui();
    // The enumeration may hold a number converted by the caller, so the range is checked; whatever
    // lies outside 1 to Closed_Hand becomes the arrow, in the model and for the backend alike.
    const int v = static_cast<int>(shape);
    s.cursor = v >= 1 && v <= static_cast<int>(Cursor_Shape::Closed_Hand) ? shape : Cursor_Shape::Arrow;
    s.backend->cursor_shape_set(s.cursor);
}

Cursor_Shape Current_Cursor_Shape() { return gui().cursor; }

// ---- menu ----

void Register_Menu(const Menu_Resource& menu) { resources().menus[menu.id] = menu; }

void Register_Tool_Bar(const Tool_Bar_Resource& tool_bar) { resources().tool_bars[tool_bar.id] = tool_bar; }

// Puts a registered bar into a slot, replacing the one there, or empties the slot when tool_bar is
// 0. A bad slot or id ends the program before anything changes, which load_tool_bar needs since it
// indexes by slot without a check.
void Load_Tool_Bar(int tool_bar, int slot) {
    auto& s = gui();
    if (slot < 1 || slot > Tool_Bar_Slots)
        Gui_Fail("Load_Tool_Bar: slot " + std::to_string(slot) + " is not a tool-bar slot (1 to " +
                 std::to_string(Tool_Bar_Slots) + ")");
    if (tool_bar != 0 && !resources().tool_bars.count(tool_bar))
        Gui_Fail("Load_Tool_Bar: tool bar " + std::to_string(tool_bar) + " is not registered");
    load_tool_bar(s, tool_bar, slot, false);
}

int Tool_Bar_In_Slot(int slot) {
    const auto& s = gui();
    return slot >= 1 && slot <= Tool_Bar_Slots ? s.tool_bars[slot] : 0;
}

bool Tool_Button_Shown(int item) {
    const Command_Model* c = find_command(item);
    return c && c->on_tool_bar;
}

// Replaces the root menu. Commands of the old menu are forgotten unless some registered tool bar
// has them, then the new menu's items are entered as enabled and unchecked. A command kept for a
// bar loses its earlier state too if the new menu lists it.
void Load_Root_Menu(int menu) {
    auto& s = gui();
    auto it = resources().menus.find(menu);
    if (it == resources().menus.end()) Gui_Fail("Load_Root_Menu: menu " + std::to_string(menu) + " is not registered");
    for (auto c = s.commands.begin(); c != s.commands.end();) {
        c->second.in_menu = false;
        // A command of a tool bar keeps its state for the bar's next load.
        const bool keep = c->second.on_tool_bar || on_registered_tool_bar(c->first);
        // erase returns the next valid iterator; a plain loop over the map would go on from a
        // removed entry.
        c = keep ? std::next(c) : s.commands.erase(c);
    }
    s.root_menu = menu;
    s.menu_removed = false;
    // Inserted commands belong to the menu that was loaded when they came, so they do not carry
    // over to the next one.
    s.inserted.clear();
    add_menu_commands(s, it->second.items, 0);
    s.backend->root_menu_loaded(it->second);
}

namespace {

// Makes menu (0: none) the root menu and bars[1..] the tool bars of the
// slots in the model, without telling the backend.
void set_root_bars(Gui_State& s, int menu, const int* bars) {
    // The same clean-up as in Load_Root_Menu. At this point on_tool_bar still describes the bars
    // being replaced, so a command on one of those is kept with its state.
    for (auto c = s.commands.begin(); c != s.commands.end();) {
        c->second.in_menu = false;
        const bool keep = c->second.on_tool_bar || on_registered_tool_bar(c->first);
        c = keep ? std::next(c) : s.commands.erase(c);
    }
    s.root_menu = menu;
    // Without a menu the root window counts as having lost its menu bar, and Refused_Menu_Command
    // then refuses its commands. Restore_Root_Bars overwrites this with the value saved at the
    // swap, because a window may never have had a menu at all.
    s.menu_removed = menu == 0;
    s.inserted.clear();
    if (menu != 0) add_menu_commands(s, resources().menus.at(menu).items, 0);
    for (int k = 1; k <= Tool_Bar_Slots; ++k) s.tool_bars[k] = bars[k];
    for (auto& [cid, c] : s.commands) c.on_tool_bar = false;
    for (int k = 1; k <= Tool_Bar_Slots; ++k) {
        if (s.tool_bars[k] == 0) continue;
        // The index operator adds a command the table does not have, enabled and unchecked, and
        // leaves a known one with its state.
        for (const auto& b : resources().tool_bars.at(s.tool_bars[k]).buttons)
            if (!b.separator) s.commands[b.id].on_tool_bar = true;
    }
}

// A snapshot for the backend of the bars as they are now, so it has to be taken after the model
// has changed. Slot k lands at index k - 1, and depth counts the swaps still to be undone.
Root_Bars_Change bars_change(const Gui_State& s, bool restore, bool applied) {
    Root_Bars_Change c;
    c.restore = restore;
    c.applied = applied;
    c.menu = s.root_menu;
    for (int k = 1; k <= Tool_Bar_Slots; ++k) c.tool_bars[static_cast<std::size_t>(k - 1)] = s.tool_bars[k];
    c.inserted = s.inserted;
    c.depth = static_cast<int>(s.saved_bars.size());
    return c;
}

}  // namespace

// Exchanges the root window's menu and bars for others and remembers the old ones. Swaps nest:
// each call pushes one record, and each Restore_Root_Bars undoes the latest.
void Swap_Root_Bars(int menu, const std::vector<int>& tool_bars) {
    auto& s = gui();
    if (menu != 0 && !resources().menus.count(menu))
        Gui_Fail("Swap_Root_Bars: menu " + std::to_string(menu) + " is not registered");
    if (tool_bars.size() > static_cast<std::size_t>(Tool_Bar_Slots))
        Gui_Fail("Swap_Root_Bars: " + std::to_string(tool_bars.size()) + " tool bars for " +
                 std::to_string(Tool_Bar_Slots) + " slots");
    // Starts as all zeros, so slots the caller does not name are emptied: a list holding just bar
    // 7 puts it in slot 1 and clears the rest. Every id is checked before the model is touched.
    int bars[Tool_Bar_Slots + 1] = {};
    for (std::size_t k = 0; k < tool_bars.size(); ++k) {
        if (tool_bars[k] != 0 && !resources().tool_bars.count(tool_bars[k]))
            Gui_Fail("Swap_Root_Bars: tool bar " + std::to_string(tool_bars[k]) + " is not registered");
        bars[k + 1] = tool_bars[k];
    }
    // Without a root window there is nothing to swap; the backend still gets the call, marked as
    // not applied, and no record is pushed, so a later restore has nothing to undo for it.
    if (!s.windows.count(Root_Window)) {
        s.backend->root_bars_changed(bars_change(s, false, false));
        return;
    }
    // Saved before set_root_bars, which drops commands and the inserted list and resets the states
    // of the commands it loads.
    Saved_Root_Bars saved;
    saved.menu = s.root_menu;
    saved.menu_removed = s.menu_removed;
    std::copy(std::begin(s.tool_bars), std::end(s.tool_bars), std::begin(saved.tool_bars));
    saved.commands = s.commands;
    saved.inserted = s.inserted;
    s.saved_bars.push_back(std::move(saved));
    set_root_bars(s, menu, bars);
    s.backend->root_bars_changed(bars_change(s, false, true));
}

void Restore_Root_Bars() {
    auto& s = gui();
    if (s.saved_bars.empty() || !s.windows.count(Root_Window)) {
        s.backend->root_bars_changed(bars_change(s, true, false));
        return;
    }
    Saved_Root_Bars saved = std::move(s.saved_bars.back());
    s.saved_bars.pop_back();
    // Rebuilds menu and bars from their resources first; that gives every command its initial
    // state, so the saved states must be laid over it afterwards and not before.
    set_root_bars(s, saved.menu, saved.tool_bars);
    s.menu_removed = saved.menu_removed;
    // Every command as it was at the swap: states, texts, the inserted ones;
    // a command only the swapped-in bars showed keeps its state for them.
    for (auto& [id, c] : s.commands)
        if (!saved.commands.count(id)) {
            c.in_menu = false;
            c.on_tool_bar = false;
        }
    // Also brings back commands that were inserted into the menu, which the menu's resource does
    // not know and set_root_bars has therefore not entered.
    for (const auto& [id, c] : saved.commands) s.commands[id] = c;
    s.inserted = saved.inserted;
    s.backend->root_bars_changed(bars_change(s, true, true));
}

int Root_Bars_Swapped() { return static_cast<int>(gui().saved_bars.size()); }

// Changes the enabled or the checked state of a command, wherever it is shown: the entry is shared
// by the root menu, the tool bars and the child windows.
void WMenuSetState(int item, Menu_State_Kind kind, Item_State value) {
    auto& s = gui();
    Command_Model* c = find_command(item);
    // A command of a bar that is not loaded keeps its state for the bar.
    if (!c && on_registered_tool_bar(item)) c = &s.commands[item];
    if (c) {
        // The value has to suit the kind. Item_Checked with Enabled, for example, changes nothing
        // in the model, but the call is passed to the backend all the same.
        if (kind == Menu_State_Kind::Item_Enabled && (value == Item_State::Enabled || value == Item_State::Disabled))
            c->enabled = value == Item_State::Enabled;
        else if (kind == Menu_State_Kind::Item_Checked &&
                 (value == Item_State::Checked || value == Item_State::Unchecked))
            c->checked = value == Item_State::Checked;
    }
    s.backend->menu_state_set(item, kind, value);
}

void WMenuSetString(int item, std::string_view text) {
    auto& s = gui();
    // Only a command of the root menu takes a new text; for others the model stays as it is and
    // the backend still hears of the call.
    if (Command_Model* c = find_command(item); c && c->in_menu) c->text = std::string(text);
    s.backend->menu_string_set(item, text);
}

void WMenuItemInsert(int anchor, int item, std::string_view text) {
    auto& s = gui();
    const Command_Model* a = find_command(anchor);
    const Command_Model* existing = find_command(item);
    // The insertion needs a root menu, an anchor in it, and a new id that is neither 0 nor in the
    // menu already. An id known only from a tool bar is allowed; it then gets the new text, is
    // enabled and unchecked, and stays on its bar.
    const bool applied = s.root_menu != 0 && a && a->in_menu && item != 0 && !(existing && existing->in_menu);
    if (applied) {
        s.inserted.push_back({anchor, item, std::string(text)});
        // The new item goes into the popup that holds the anchor, so a disabled popup above the
        // anchor bars the new item as well.
        const int parent = a->parent;
        Command_Model& c = s.commands[item];
        c.text = std::string(text);
        c.accelerator.clear();
        c.status.clear();
        c.enabled = true;
        c.checked = false;
        c.in_menu = true;
        c.popup = false;
        c.parent = parent;
    }
    s.backend->menu_item_inserted(anchor, item, text, applied);
}

bool Menu_Item_Enabled(int item) {
    // A command that is nowhere on view reads as disabled and unchecked, even if the table
    // remembers another state for it.
    const Command_Model* c = shown_command(item);
    return c && c->enabled;
}

bool Menu_Item_Checked(int item) {
    const Command_Model* c = shown_command(item);
    return c && c->checked;
}

std::string Menu_Item_Text(int item) {
    const Command_Model* c = shown_command(item);
    // A command that is only on a tool bar has no menu text to report, whatever the table holds,
    // so the result is empty.
    return c && (c->in_menu || in_open_child_menu(item)) ? c->text : std::string();
}

std::string Menu_Item_Accelerator(int item) {
    const Command_Model* c = find_command(item);
    return c && c->in_menu ? c->accelerator : std::string();
}

std::string Menu_Item_Status(int item) {
    const Command_Model* c = find_command(item);
    return c && c->in_menu ? c->status : std::string();
}

namespace {

}  // namespace

// Finds the root menu command for a key text, 0 if there is none. Popups are passed over, but
// disabled commands are not, so the caller still has to ask Refused_Menu_Command. If two commands
// share a key, the lower id is found, as the map is in id order.
int Accelerator_Command(std::string_view key) {
    const auto& s = gui();
    if (s.root_menu == 0 || key.empty()) return 0;
    // Key texts compared as Qt reads them: modifiers and key names without
    // regard to case.
    const std::string wanted = core::Lower_Case(key);
    for (const auto& [id, c] : s.commands)
        if (c.in_menu && !c.popup && !c.accelerator.empty() && core::Lower_Case(c.accelerator) == wanted) return id;
    return 0;
}

// Gives the reason why a user could not choose the command, or an empty string when he could. Menu
// and tool bar are judged separately: a command may be allowed on the bar while its popup in the
// menu is disabled.
std::string Refused_Menu_Command(int item, bool from_tool_bar) {
    auto& s = gui();
    const std::string what = (from_tool_bar ? "tool-bar button " : "menu command ") + std::to_string(item);
    const Command_Model* c = find_command(item);
    if (from_tool_bar) {
        if (!any_tool_bar(s)) return what + ": the root window has no tool bar";
        if (!c || !c->on_tool_bar) return what + " is not on the tool bar";
        if (!c->enabled) return what + " is disabled";
        return {};
    }
    // With no root menu loaded and none taken away by a swap, the command is let through; only a
    // removed menu bar is a reason to refuse.
    if (s.root_menu == 0) return s.menu_removed ? what + ": the root window has no menu bar" : std::string();
    if (!c || !c->in_menu) return what + " is not in the root menu";
    if (c->popup) return what + " is a popup";
    if (!c->enabled) return what + " is disabled";
    // Every popup on the way up must be enabled. With item 12 in popup 11 in popup 10, the loop
    // tests 11, then 10, and ends at parent 0, the bar.
    for (int p = c->parent; p != 0;) {
        const Command_Model* pc = find_command(p);
        if (!pc) break;
        if (!pc->enabled) return what + " is under the disabled popup " + std::to_string(p);
        p = pc->parent;
    }
    return {};
}

// ---- status bar ----

void WindowStatusBarParts(int count, const std::vector<int>& widths, const std::vector<int>& styles) {
    auto& s = gui();
    Window_Model* w = find_window(Root_Window);
    if (!w) return;
    // The parts are built anew, so texts written earlier are lost, and a count of 0 or less leaves
    // the bar without parts. Missing entries get width -1 and style 0: three parts with widths 100
    // and 50 become 100, 50, -1.
    w->status.clear();
    for (int i = 0; i < count; ++i) {
        Window_Model::Status_Part p;
        const auto k = static_cast<std::size_t>(i);
        p.width = k < widths.size() ? widths[k] : -1;
        p.style = k < styles.size() ? styles[k] : 0;
        w->status.push_back(p);
    }
    s.backend->status_bar_laid_out(*w);
}

void WindowOutStatusBar(int part, std::string_view text) {
    auto& s = gui();
    Window_Model* w = find_window(Root_Window);
    if (!w) return;
    // Parts count from 1; writing to one outside the laid-out range leaves the model unchanged.
    if (part >= 1 && part <= static_cast<int>(w->status.size()))
        w->status[static_cast<std::size_t>(part - 1)].text = std::string(text);
    s.backend->status_bar_written(*w, part, text);  // recorded even for a part that does not exist
}

std::string Status_Bar_Text(int part) {
    const Window_Model* w = find_window(Root_Window);
    if (!w || part < 1 || part > static_cast<int>(w->status.size())) return {};
    return w->status[static_cast<std::size_t>(part - 1)].text;
}

int Status_Bar_Parts() {
    const Window_Model* w = find_window(Root_Window);
    return w ? static_cast<int>(w->status.size()) : 0;
}

int Status_Bar_Width(int part) {
    const Window_Model* w = find_window(Root_Window);
    // Zero stands for a part that does not exist, while -1 is a real stored value: the width of a
    // part for which none was given.
    if (!w || part < 1 || part > static_cast<int>(w->status.size())) return 0;
    return w->status[static_cast<std::size_t>(part - 1)].width;
}

// ---- dlg ----

void Register_Dialog(const Dialog_Resource& dialog) { resources().dialogs[dialog.id] = dialog; }

namespace {
void load_dialog(int dialog, int parent);
}  // namespace

void WDialogLoad(int dialog) { load_dialog(dialog, 0); }

namespace {
// Loads a dialog (a page of parent's tab control when parent is not 0); the
// pages of its own tab controls are loaded before it, so that it ends current.
void load_dialog(int dialog, int parent) {
    // Builds a fresh model from the registered resource. The resource is copied from and not
    // referred to, so what program and user do to the fields does not reach the next load.
    auto& s = gui();
    auto it = resources().dialogs.find(dialog);
    if (it == resources().dialogs.end()) Gui_Fail("WDialogLoad: dialog " + std::to_string(dialog) + " is not registered");
    if (find_dialog(dialog)) {
        // WDialogUnload works on the current dialog, so the old copy is selected first. Everything
        // entered into it is lost. A page loaded elsewhere is taken away from there in the same
        // way.
        WDialogSelect(dialog);
        WDialogUnload();
    }
    Dialog_Model d;
    d.id = dialog;
    d.caption = it->second.caption;
    std::vector<int> groups_seen;
    for (const auto& rf : it->second.fields) {
        Field_Model f;
        f.id = rf.id;
        f.kind = rf.kind;
        f.label = rf.label;
        f.group = rf.group;
        if (rf.kind == Field_Kind::Push_Button) f.beside = rf.beside;
        if (has_caption(rf.kind)) f.text = rf.label;
        if (rf.kind == Field_Kind::Integer) {
            f.integer_min = std::min(rf.minimum, rf.maximum);
            f.integer_max = std::max(rf.minimum, rf.maximum);
            // The start value is the number in the range closest to 0: a range of 5 to 10 starts
            // at 5, -10 to -5 starts at -5, and one that includes 0 starts at 0.
            f.integer = std::clamp(0L, f.integer_min, f.integer_max);
            f.text = std::to_string(f.integer);
        }
        if (rf.kind == Field_Kind::Real) f.text = "0";
        if (rf.kind == Field_Kind::Grid) {
            f.columns = rf.columns;
            f.report_changes = rf.report_changes;
        }
        if (rf.kind == Field_Kind::Text_Box) {
            f.fixed_pitch = rf.fixed_pitch;
            f.font_points = rf.font_points;
        }
        if (rf.kind == Field_Kind::Drop_List || rf.kind == Field_Kind::List_Box) {
            f.items = rf.items;
            // Options count from 1 with 0 for none; a list with items starts with its first one
            // chosen.
            f.option = f.items.empty() ? 0 : 1;
        }
        // The first button of each group in table order is the one set, so every group starts with
        // exactly one button on. The resource has no say in which.
        if (rf.kind == Field_Kind::Radio_Button &&
            std::find(groups_seen.begin(), groups_seen.end(), rf.group) == groups_seen.end()) {
            groups_seen.push_back(rf.group);
            f.on = true;
        }
        if (rf.kind == Field_Kind::Picture) {
            f.picture_field_width = std::max(0, rf.width);
            f.picture_field_height = std::max(0, rf.height);
        }
        if (rf.kind == Field_Kind::Gl_Area) {
            // The resource's pixels, else its place (dialog units of a
            // typical dialog font: a quarter of a 6-pixel character across,
            // an eighth of a 13-pixel line down), else the kit's default.
            if (rf.width > 0 && rf.height > 0) {
                f.area_width = rf.width;
                f.area_height = rf.height;
            } else if (rf.place.width > 0 && rf.place.height > 0) {
                // The factors are 6/4 = 1.5 across and 13/8 = 1.625 down: a place of 100 by 80
                // units becomes 150 by 130 pixels.
                f.area_width = static_cast<int>(std::lround(rf.place.width * 1.5));
                f.area_height = static_cast<int>(std::lround(rf.place.height * 1.625));
            } else {
                f.area_width = 640;
                f.area_height = 480;
            }
        }
        f.place = rf.place;
        if (rf.kind == Field_Kind::String) {
            f.max_length = std::max(0, rf.max_length);
            f.upper_case = rf.upper_case;
        }
        if (rf.kind == Field_Kind::Tab) {
            f.pages = rf.pages;
            // One flag per page, all enabled; the two vectors must keep the same length, since
            // page_refusal and the tab calls index them together.
            f.page_enabled.assign(f.pages.size(), true);
            f.page = f.pages.empty() ? 0 : f.pages.front();
        }
        d.fields.push_back(std::move(f));
    }
    d.parent = parent;
    d.report_focus_changes = it->second.report_focus_changes;
    // Taken only as a whole. Dialog_Place and Dialog_Field_Place use unit_width greater than 0 as
    // the sign that the dialog has places at all.
    if (it->second.unit_width > 0 && it->second.unit_height > 0) {
        d.unit_width = it->second.unit_width;
        d.unit_height = it->second.unit_height;
        d.unit_points = std::max(0, it->second.unit_points);
    }
    for (const auto& f : d.fields)
        if (f.kind == Field_Kind::Tab)
            for (int page : f.pages) {
                // Without this check the load of the page would load itself again without end.
                if (page == dialog) Gui_Fail("WDialogLoad: dialog " + std::to_string(dialog) + " is its own page");
                // The page gets this dialog as its parent although the dialog is not stored yet;
                // until it is, a lookup of that parent finds nothing. The model under construction
                // is a local, so the nested loads cannot disturb it.
                load_dialog(page, dialog);
            }
    // Stored and put in the order after the pages, which makes this dialog the current one, and
    // the backend then sees a dialog whose pages are already there.
    auto& stored = s.dialogs[dialog] = std::move(d);
    s.dialog_order.push_back(dialog);
    s.backend->dialog_loaded(stored);
}
}  // namespace

// Shows the current dialog. A modeless one returns at once; a modal one runs its own message loop
// until a push button or a close request ends it, and the button's number is then in
// Dialog_Exit_Button.
void WDialogShow(int x, int y, int focus_field, Dialog_Mode mode) {
    auto& s = gui();
    Dialog_Model* d = current_dialog();
    if (!d) return;
    d->x = x;
    d->y = y;
    d->focus = focus_field;
    d->mode = mode;
    d->shown = true;
    s.backend->dialog_shown(*d);
    if (mode != Dialog_Mode::Modal) return;
    // The number is kept and the dialog looked up again after the waits, since the wait hands
    // control to the backend and the pointer is not trusted across it.
    const int id = d->id;
    int button = 0;
    // Messages for other windows wait until the dialog has closed, in order;
    // other messages of the dialog itself are dropped.
    std::deque<Message> kept;
    while (button == 0) {
        // The loop reads the shared FIFO itself, bypassing Get_Message, so these messages do not
        // become the current message that WInfoGridCell reads.
        while (s.fifo.empty()) {
            const Dialog_Model* shown = find_dialog(id);
            s.backend->wait_for_dialog(*shown);
        }
        const Message m = s.fifo.front();
        s.fifo.pop_front();
        if (m.window != id) {
            kept.push_back(m);
        } else if (m.kind == Message_Kind::Push_Button) {
            s.backend->message_taken(m);
            button = m.value1;
        } else if (m.kind == Message_Kind::Close_Request) {
            s.backend->message_taken(m);
            // Closing the dialog by its frame is reported as button 2, whether or not the dialog
            // has a field of that number.
            button = 2;
        }
    }
    // Put back before whatever arrived after the closing message. With A for another window, the
    // button press, then C queued, A is kept, the press is taken, and the FIFO ends as A, C.
    s.fifo.insert(s.fifo.begin(), kept.begin(), kept.end());
    s.exit_button = button;
    // The dialog is hidden but stays loaded, so the program can read its fields afterwards and
    // show it again; WDialogUnload is what removes it.
    if (Dialog_Model* again = find_dialog(id)) {
        again->shown = false;
        s.backend->dialog_closed(*again, button);
    }
}

int Dialog_Exit_Button() { return gui().exit_button; }

void WDialogSelect(int dialog) {
    auto& s = gui();
    Dialog_Model* d = find_dialog(dialog);
    if (!d) return;
    // Taken out before it is added, so that the id stays in the order just once and the others
    // keep their sequence. When this dialog is unloaded, the one selected before it becomes
    // current.
    std::erase(s.dialog_order, dialog);
    s.dialog_order.push_back(dialog);
    s.backend->dialog_selected(*d);
}

int Current_Dialog() {
    const Dialog_Model* d = current_dialog();
    return d ? d->id : 0;
}

namespace {

// The current dialog's field of one of the kinds, or nullptr; reports the call.
Field_Model* dialog_field(int field, std::initializer_list<Field_Kind> kinds) {
    // The first half of the field calls: look the field up, change it if found, then hand the
    // result to report. A field of another kind counts as missing. Tab pages are not searched, so
    // a page's field is reached by making the page the current dialog with WDialogSelect.
    Dialog_Model* d = current_dialog();
    if (!d) return nullptr;
    Field_Model* f = find_field(*d, field);
    if (f && std::find(kinds.begin(), kinds.end(), f->kind) == kinds.end()) f = nullptr;
    return f;
}

// The second half of the field calls. A null field sets the error that WInfoError returns, and the
// backend is told of the call, failed or not, as long as a dialog is current.
void report(int field, const Field_Model* f, Field_Call call) {
    if (!f) gui().last_error = Error_Wrong_Field;
    if (Dialog_Model* d = current_dialog()) gui().backend->field_called(*d, field, f, call);
}

// An Integer or Real field read while it shows no number.
void note_unreadable(const Field_Model* f) {
    // Runs after report, so a field that exists but shows no number ends with Error_Bad_Number; a
    // missing field is left with the Error_Wrong_Field set there.
    if (f && !f->readable) gui().last_error = Error_Bad_Number;
}

// Kinds whose text a program may put and get as a string. Integer and Real are left out because
// their text has to agree with the number kept beside it.
constexpr std::initializer_list<Field_Kind> text_kinds = {Field_Kind::String,       Field_Kind::Text_Box,
                                                          Field_Kind::Label,        Field_Kind::Group_Box,
                                                          Field_Kind::Check_Box,    Field_Kind::Radio_Button,
                                                          Field_Kind::Push_Button};

// Drop lists and list boxes take the same calls.
constexpr std::initializer_list<Field_Kind> list_kinds = {Field_Kind::Drop_List, Field_Kind::List_Box};

}  // namespace

void WDialogPutString(int field, std::string_view text) {
    Field_Model* f = dialog_field(field, text_kinds);
    // Stored as given: the length limit and the upper-case conversion of a String field apply to
    // what the user types, in User_Types, and not here.
    if (f) f->text = std::string(text);
    report(field, f, Field_Call::Put_String);
}

std::string WDialogGetString(int field) {
    Field_Model* f = dialog_field(field, text_kinds);
    report(field, f, Field_Call::Get_String);
    return f ? f->text : std::string();
}

void WDialogPutInteger(int field, long value) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    if (f) {
        // A value outside the range is moved to the nearest end without an error, unlike a typed
        // one, which User_Types refuses. Value, text and readable change together, so that the
        // number read back is the one shown.
        value = std::clamp(value, f->integer_min, f->integer_max);
        f->integer = value;
        f->text = std::to_string(value);
        f->readable = true;
    }
    report(field, f, Field_Call::Put_Integer);
}

long WDialogGetInteger(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    report(field, f, Field_Call::Get_Integer);
    note_unreadable(f);
    // While the text is no number this is still the number held, which after WDialogClearField is
    // 0 or the end of the range nearest to it; WInfoError tells the difference.
    return f ? f->integer : 0;
}

void WDialogPutReal(int field, double value, std::string_view format) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    if (f) {
        // Kept within the field's range (a NaN stays as it is: no end is nearer).
        if (value < f->real_min) value = f->real_min;
        if (value > f->real_max) value = f->real_max;
        f->real = value;
        f->text = shown_real(value, format);
        f->readable = true;
    }
    report(field, f, Field_Call::Put_Real);
}

double WDialogGetReal(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    report(field, f, Field_Call::Get_Real);
    note_unreadable(f);
    return f ? f->real : 0.0;
}

void WDialogPutCheckBox(int field, bool checked) {
    Field_Model* f = dialog_field(field, {Field_Kind::Check_Box});
    if (f) f->on = checked;
    report(field, f, Field_Call::Put_Check_Box);
}

bool WDialogGetCheckBox(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Check_Box});
    report(field, f, Field_Call::Get_Check_Box);
    return f && f->on;
}

namespace {

// Turns every button of the group off and then this one on, which keeps one button set per group.
// f has to be a field of d itself, or the old choice in its own dialog would stay on.
void press_radio(Dialog_Model& d, Field_Model& f) {
    for (auto& g : d.fields)
        if (g.kind == Field_Kind::Radio_Button && g.group == f.group) g.on = false;
    f.on = true;
}

}  // namespace

void WDialogPutRadioButton(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Radio_Button});
    if (f) press_radio(*current_dialog(), *f);
    report(field, f, Field_Call::Put_Radio_Button);
}

// Returns which button of the group is on, counted from 1 in table order, not a field number. For
// a group of fields 11, 12 and 13 with 12 on, asking through any of the three gives 2.
int WDialogGetRadioButton(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Radio_Button});
    report(field, f, Field_Call::Get_Radio_Button);
    if (!f) return 0;
    int position = 0;
    for (const auto& g : current_dialog()->fields) {
        if (g.kind != Field_Kind::Radio_Button || g.group != f->group) continue;
        ++position;
        if (g.on) return position;
    }
    return 0;
}

void WDialogFieldState(int field, Field_State state) {
    Dialog_Model* d = current_dialog();
    Field_Model* f = d ? find_field(*d, field) : nullptr;
    // A state outside the three known values is treated like a missing field: nothing changes and
    // the error is set.
    if (f && (state == Field_State::Enabled || state == Field_State::Disabled || state == Field_State::Hidden))
        f->state = state;
    else
        f = nullptr;
    report(field, f, Field_Call::Field_State);
}

Field_State Dialog_Field_State(int field) {
    Dialog_Model* d = current_dialog();
    const Field_Model* f = d ? find_field(*d, field) : nullptr;
    // A field that does not exist reads as disabled, so a caller that only asks whether it is
    // usable needs no further test.
    return f ? f->state : Field_State::Disabled;
}

// ---- drop lists ----

void WDialogPutMenu(int field, const std::vector<std::string>& items, int chosen) {
    Field_Model* f = dialog_field(field, list_kinds);
    if (f) {
        f->items = items;
        // Replaces the items and the choice together; a choice that is not among the new items
        // becomes 0, none, without an error.
        f->option = chosen >= 1 && chosen <= static_cast<int>(items.size()) ? chosen : 0;
    }
    report(field, f, Field_Call::Put_Menu);
}

void WDialogPutOption(int field, int chosen) {
    Field_Model* f = dialog_field(field, list_kinds);
    // Here, unlike in WDialogPutMenu, a bad number fails the call and leaves the old choice. 0 is
    // allowed and clears it.
    if (f && (chosen < 0 || chosen > static_cast<int>(f->items.size()))) f = nullptr;
    if (f) f->option = chosen;
    report(field, f, Field_Call::Put_Option);
}

int WDialogGetOption(int field) {
    Field_Model* f = dialog_field(field, list_kinds);
    report(field, f, Field_Call::Get_Option);
    return f ? f->option : 0;
}

std::vector<std::string> Dialog_Menu_Items(int field) {
    Field_Model* f = dialog_field(field, list_kinds);
    return f ? f->items : std::vector<std::string>();
}

// ---- grids ----

namespace {

// Leaves the check of column and row to Field_Model::cell, whose null result the callers take as
// "no such cell". The const_cast is sound because f came in as a non-const object.
Cell_Model* cell_of(Field_Model& f, int column, int row) {
    return const_cast<Cell_Model*>(std::as_const(f).cell(column, row));
}

// The current dialog's grid field and its cell of a column kind, or nullptr.
Field_Model* grid_cell(int field, int column, int row, Cell_Kind kind, Cell_Model*& cell) {
    cell = nullptr;
    Field_Model* f = dialog_field(field, {Field_Kind::Grid});
    if (!f) return nullptr;
    cell = cell_of(*f, column, row);
    // The cell is tested first, as a column outside the grid may not be used as an index. A cell
    // of another kind fails like a missing one, and cell and result are then both null.
    if (!cell || f->columns[static_cast<std::size_t>(column - 1)].kind != kind) {
        cell = nullptr;
        return nullptr;
    }
    return f;
}

// A user's text of an Integer or Real cell: the value it reads as, or 0 and
// unreadable; the text is kept as typed (its outer blanks dropped).
void take_cell_text(Cell_Model& c, Cell_Kind kind, std::string_view text) {
    // Text and number may part company here: "abc" stays on view with integer 0 and readable
    // false, "12" gives 12. Only the member that suits the column kind is filled.
    c.text = std::string(core::trim(text));
    c.integer = 0;
    c.real = 0.0;
    if (kind == Cell_Kind::Integer) c.readable = parse_integer(text, c.integer);
    else c.readable = parse_real(text, c.real);
    // The reset is done again so that a reader which gave up half-way cannot leave a part of a
    // number behind.
    if (!c.readable) {
        c.integer = 0;
        c.real = 0.0;
    }
}

void report_grid(int field, const Field_Model* f, Grid_Call call, int column, int row) {
    // The grid version of report, with the column and row of the call; a call on a whole row,
    // column or grid passes 0 for the part that does not apply.
    if (!f) gui().last_error = Error_Wrong_Field;
    if (Dialog_Model* d = current_dialog()) gui().backend->grid_called(*d, field, f, call, column, row);
}

// A number read from a cell whose text does not read as one.
void note_unreadable(const Cell_Model* c) {
    if (c && !c->readable) gui().last_error = Error_Bad_Number;
}

const std::string& column_format(const Field_Model& f, int column) {
    // Columns count from 1 and the index is not checked, so callers pass a column they have
    // already found in the grid.
    return f.columns[static_cast<std::size_t>(column - 1)].format;
}

void put_real_cell(const Field_Model& f, Cell_Model& c, int column, double value, std::string_view format) {
    c.real = value;
    c.readable = true;
    // A format given in the call wins over the column's own; if both are empty, shown_real writes
    // the shortest text.
    c.text = shown_real(value, format.empty() ? std::string_view(column_format(f, column)) : format);
}

}  // namespace

void WGridRows(int field, int rows) {
    Field_Model* f = dialog_field(field, {Field_Kind::Grid});
    // Zero rows is a valid size, which empties the grid; a negative count or one above
    // Grid_Max_Rows fails the call and changes nothing.
    if (f && (rows < 0 || rows > Grid_Max_Rows)) f = nullptr;
    if (f) {
        const int n = static_cast<int>(f->columns.size());
        // Cells lie row after row, so cell (column, row) is at (row - 1) * n + column - 1. As n
        // stays the same, a resize adds or cuts whole rows at the end and the earlier rows keep
        // their contents.
        f->cells.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(n));
        const int old_rows = f->rows;
        f->rows = rows;
        f->row_labels.resize(static_cast<std::size_t>(rows));
        // The user's cell went with its row. Column and row are cleared as a pair, since 0, 0
        // stands for no current cell.
        if (f->current_row > rows) f->current_column = f->current_row = 0;
        // New rows start empty: "0" in an Integer cell, 0 under the column's format in a Real one.
        for (int r = old_rows + 1; r <= rows; ++r)
            for (int c = 1; c <= n; ++c) {
                Cell_Model& cell = *cell_of(*f, c, r);
                cell = {};
                if (c == 1) f->row_labels[static_cast<std::size_t>(r - 1)].clear();
                const Cell_Kind kind = f->columns[static_cast<std::size_t>(c - 1)].kind;
                if (kind == Cell_Kind::Integer) cell.text = "0";
                if (kind == Cell_Kind::Real) put_real_cell(*f, cell, c, 0.0, {});
            }
    }
    report_grid(field, f, Grid_Call::Rows, 0, rows);
}

int Grid_Row_Count(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Grid});
    return f ? f->rows : 0;
}

void WGridPutCellString(int field, int column, int row, std::string_view text) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Text, c);
    if (c) c->text = std::string(text);
    report_grid(field, f, Grid_Call::Put_String, column, row);
}

std::string WGridGetCellString(int field, int column, int row) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Text, c);
    report_grid(field, f, Grid_Call::Get_String, column, row);
    return c ? c->text : std::string();
}

void WGridPutCellInteger(int field, int column, int row, long value) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Integer, c);
    if (c) {
        c->readable = true;
        c->integer = value;
        c->text = std::to_string(value);
    }
    report_grid(field, f, Grid_Call::Put_Integer, column, row);
}

long WGridGetCellInteger(int field, int column, int row) {
    // An unreadable cell gives 0 and sets the error; a caller that needs to tell a true 0 from bad
    // text can use the overload that returns a bool.
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Integer, c);
    report_grid(field, f, Grid_Call::Get_Integer, column, row);
    note_unreadable(c);
    return c ? c->integer : 0;
}

void WGridPutCellReal(int field, int column, int row, double value, std::string_view format) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Real, c);
    if (c) put_real_cell(*f, *c, column, value, format);
    report_grid(field, f, Grid_Call::Put_Real, column, row);
}

double WGridGetCellReal(int field, int column, int row) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Real, c);
    report_grid(field, f, Grid_Call::Get_Real, column, row);
    note_unreadable(c);
    return c ? c->real : 0.0;
}

bool WGridGetCellInteger(int field, int column, int row, long& value) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Integer, c);
    report_grid(field, f, Grid_Call::Read_Integer, column, row);
    note_unreadable(c);
    // value is written in every case, 0 on failure, so the caller never goes on with what it held
    // before. The result is false both for a missing cell and for one whose text is no number.
    value = c && c->readable ? c->integer : 0;
    return c && c->readable;
}

bool WGridGetCellReal(int field, int column, int row, double& value) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Real, c);
    report_grid(field, f, Grid_Call::Read_Real, column, row);
    note_unreadable(c);
    value = c && c->readable ? c->real : 0.0;
    return c && c->readable;
}

void WGridPutCellCheckBox(int field, int column, int row, bool checked) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Check_Box, c);
    if (c) c->on = checked;
    report_grid(field, f, Grid_Call::Put_Check_Box, column, row);
}

bool WGridGetCellCheckBox(int field, int column, int row) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Check_Box, c);
    report_grid(field, f, Grid_Call::Get_Check_Box, column, row);
    return c && c->on;
}

void WGridPutColumnReal(int field, int column, double value, std::string_view format) {
    Field_Model* f = dialog_field(field, {Field_Kind::Grid});
    // Column and kind are checked once for all rows. On a grid without rows the call succeeds and
    // changes nothing.
    if (f && (column < 1 || column > static_cast<int>(f->columns.size()) ||
              f->columns[static_cast<std::size_t>(column - 1)].kind != Cell_Kind::Real))
        f = nullptr;
    if (f)
        for (int r = 1; r <= f->rows; ++r) put_real_cell(*f, *cell_of(*f, column, r), column, value, format);
    report_grid(field, f, Grid_Call::Put_Column_Real, column, 0);
}

// ---- grid cell states ----

void WGridStateCell(int field, int column, int row, Cell_State state) {
    Field_Model* f = dialog_field(field, {Field_Kind::Grid});
    Cell_Model* c = f ? cell_of(*f, column, row) : nullptr;
    const bool known = state == Cell_State::Enabled || state == Cell_State::Disabled || state == Cell_State::Read_Only;
    // Both the cell and the state have to be valid; otherwise the field is dropped so that
    // report_grid sets the error.
    if (c && known) c->state = state;
    else f = nullptr;
    report_grid(field, f, Grid_Call::State_Cell, column, row);
}

Cell_State Grid_Cell_State(int field, int column, int row) {
    Dialog_Model* d = current_dialog();
    Field_Model* f = d ? find_field(*d, field) : nullptr;
    const Cell_Model* c = f && f->kind == Field_Kind::Grid ? cell_of(*f, column, row) : nullptr;
    return c ? c->state : Cell_State::Disabled;
}

// ---- tree views ----

namespace {

// Gives a position and not a pointer, as the insert needs the index; end() means that no item has
// the id.
std::vector<Tree_Item>::const_iterator tree_item(const Field_Model& f, int id) {
    return std::find_if(f.tree.begin(), f.tree.end(), [id](const Tree_Item& t) { return t.id == id; });
}

// The position after an item's last descendant (items are in table order).
std::size_t after_subtree(const Field_Model& f, std::size_t at) {
    // Items are kept with each parent directly before its descendants, so a subtree ends at the
    // next item that is no deeper. With depths 0, 1, 2, 1, 0 the subtree at index 1 ends at 3 and
    // the one at index 0 ends at 4.
    const int depth = f.tree[at].depth;
    std::size_t k = at + 1;
    while (k < f.tree.size() && f.tree[k].depth > depth) ++k;
    return k;
}

void report_tree(int field, const Field_Model* f, Tree_Call call, int item, int relative = 0,
                 Tree_Relation relation = Tree_Relation::Child) {
    if (!f) gui().last_error = Error_Wrong_Field;
    if (Dialog_Model* d = current_dialog()) gui().backend->tree_called(*d, field, f, call, item, relative, relation);
}

}  // namespace

void WTreeInsertItem(int field, int relative, Tree_Relation relation, int id, std::string_view text) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    // Ids must be positive and unique in the tree: 0 is used for no item, in relative, parent and
    // the selection, and a second item with the same id could not be found.
    if (f && (id <= 0 || tree_item(*f, id) != f->tree.end())) f = nullptr;
    if (f && relative != 0 && tree_item(*f, relative) == f->tree.end()) f = nullptr;
    if (f && relation != Tree_Relation::Child && relation != Tree_Relation::Sibling) f = nullptr;
    if (f) {
        Tree_Item item{id, 0, 0, std::string(text)};
        // With relative 0 the item goes to the end of the tree at the top level, whatever the
        // relation says.
        std::size_t at = f->tree.size();
        if (relative != 0) {
            const auto r = static_cast<std::size_t>(tree_item(*f, relative) - f->tree.begin());
            // A reference into the vector, so parent and depth are copied from it before the
            // insert, which may move the items.
            const Tree_Item& rel = f->tree[r];
            item.parent = relation == Tree_Relation::Child ? rel.id : rel.parent;
            item.depth = relation == Tree_Relation::Child ? rel.depth + 1 : rel.depth;
            // Behind everything below the relative item, so a child becomes its last child and a
            // sibling follows it directly. With items 1, 2 (child of 1) and 3, a new child 4 of
            // item 1 goes to index 2, giving 1, 2, 4, 3 with depth 1 for item 4.
            at = after_subtree(*f, r);
        }
        f->tree.insert(f->tree.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    }
    report_tree(field, f, Tree_Call::Insert, id, relative, relation);
}

void WTreeClear(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    if (f) {
        f->tree.clear();
        // The selection names an item by id, so it has to go with the items.
        f->tree_selected = 0;
    }
    report_tree(field, f, Tree_Call::Clear, 0);
}

void WTreeSelect(int field, int id) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    // 0 is accepted and removes the selection; any other id must be in the tree.
    if (f && id != 0 && tree_item(*f, id) == f->tree.end()) f = nullptr;
    if (f) f->tree_selected = id;
    report_tree(field, f, Tree_Call::Select, id);
}

int WTreeGetSelected(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    const int id = f ? f->tree_selected : 0;
    report_tree(field, f, Tree_Call::Get_Selected, id);
    return id;
}

std::vector<Tree_Item> Tree_Items(int field) {
    Dialog_Model* d = current_dialog();
    Field_Model* f = d ? find_field(*d, field) : nullptr;
    return f && f->kind == Field_Kind::Tree ? f->tree : std::vector<Tree_Item>();
}

// Removes the current dialog, and first the pages of its tab controls. The one that was current
// before it in the order takes its place.
void WDialogUnload() {
    auto& s = gui();
    Dialog_Model* d = current_dialog();
    if (!d) return;
    const int id = d->id;
    // The pages of its tab controls go first (their widgets live in its own).
    for (const auto& f : d->fields)
        if (f.kind == Field_Kind::Tab)
            for (int page : f.pages) {
                Dialog_Model* p = find_dialog(page);
                // A page that has been unloaded on its own, or now belongs to another dialog, is
                // left alone. The test also keeps the recursion to real children.
                if (!p || p->parent != id) continue;
                WDialogSelect(page);
                WDialogUnload();
            }
    Gl_Release_Dialog(id);  // its drawing areas' views go with it
    // Unloading the pages has changed which dialog is current, so the dialog is found again by its
    // number and moved to the end of the order: it is the current one while the backend is told.
    d = find_dialog(id);
    std::erase(s.dialog_order, id);
    s.dialog_order.push_back(id);
    s.backend->dialog_unloaded(*d);
    s.dialog_order.pop_back();
    // Last, because the backend is handed the model in the call above.
    s.dialogs.erase(id);
}

void WDialogHide() {
    auto& s = gui();
    Dialog_Model* d = current_dialog();
    // A dialog that fills a window's panel or client area is not hidden by this call; its
    // visibility goes with its place there. client_window is -1 when the dialog fills no client
    // area.
    if (!d || !d->shown || d->panel != 0 || d->client_window >= 0) return;
    d->shown = false;
    s.backend->dialog_hidden(*d);
}

const Dialog_Model* Loaded_Dialog(int dialog) { return find_dialog(dialog); }

// Only changes the model and returns it, without telling the backend, so the caller has to do the
// display. Null means that the dialog is not loaded; unlike Window_Dialog_Client, this does not
// load it.
const Dialog_Model* Serve_Dialog_In_Panel(int dialog, int window, int panel) {
    Dialog_Model* d = find_dialog(dialog);
    if (!d) return nullptr;
    d->shown = true;
    d->mode = Dialog_Mode::Modeless;
    d->x = d->y = Dialog_Default_Position;
    d->focus = 0;
    d->panel = panel;
    d->panel_window = window;
    return d;
}

// Makes a dialog the client area of a window, loading it when needed and turning it modeless.
// Whatever filled the area before, another dialog or the editor, gives way but keeps its contents.
void Window_Dialog_Client(int window, int dialog) {
    auto& s = gui();
    // The dialog first: an unregistered one ends the program before
    // anything changes.
    if (!resources().dialogs.count(dialog))
        Gui_Fail("Window_Dialog_Client: dialog " + std::to_string(dialog) + " is not registered");
    const Dialog_Model* page = find_dialog(dialog);
    // A tab page belongs to its tab control and cannot fill a window too. This case and a window
    // that is not open are reported with a null model and change nothing.
    if (!find_window(window) || (page && page->parent != 0)) {
        s.backend->dialog_client_set(window, dialog, nullptr);
        return;
    }
    if (!find_dialog(dialog)) WDialogLoad(dialog);
    if (Current_Dialog() != dialog) WDialogSelect(dialog);
    // What the area held leaves it: another dialog as its client, or the
    // panel of a split of the window; and this dialog leaves a panel or
    // another window's area it was in.
    for (auto& [did, other] : s.dialogs) {
        if (did == dialog) continue;
        // The dialogs put out here stay loaded with their field values; they just have no place
        // and are not shown until the program shows or serves them again.
        if (other.client_window == window || (other.panel != 0 && other.panel_window == window)) {
            other.client_window = -1;
            other.panel = other.panel_window = 0;
            other.shown = false;
        }
    }
    if (Window_Model* w = find_window(window)) w->has_editor = false;
    // Looked up after the load, as the dialog may not have existed when the function began.
    Dialog_Model* d = find_dialog(dialog);
    d->panel = d->panel_window = 0;
    d->shown = true;
    d->mode = Dialog_Mode::Modeless;
    d->x = d->y = Dialog_Default_Position;
    d->focus = 0;
    d->client_window = window;
    s.backend->dialog_client_set(window, dialog, d);
}

int Window_Client_Dialog(int window) {
    // At most one dialog is expected per window, since Window_Dialog_Client puts out the earlier
    // one; 0 means that there is none.
    for (const auto& [id, d] : gui().dialogs)
        if (d.client_window == window) return id;
    return 0;
}

void Release_Window_Client(int window) {
    // Also run when the window closes or an editor takes over its client area, so no dialog keeps
    // the number of a window it is no longer in.
    for (auto& [id, d] : gui().dialogs)
        if (d.client_window == window) {
            d.client_window = -1;
            d.shown = false;
        }
}

// Checks a move of the focus from one field to another and works out two things for the message:
// the window it should carry and whether it is due at all. entered may be 0 for a move to no
// field.
std::string User_Moves_Focus(int dialog, int left, int entered, int& window, bool& report) {
    window = dialog;
    report = false;
    Field_Model* from = nullptr;
    if (std::string why = reachable(dialog, left, from); !why.empty()) return why;
    Field_Model* to = nullptr;
    if (entered != 0)
        if (std::string why = reachable(dialog, entered, to); !why.empty()) return why;
    // The dialog that holds the field left (a page of dialog's tab control,
    // or dialog itself), and the one holding that page.
    const Dialog_Model* d = field_owner(dialog, left);
    // One level up only: for a field on a page inside another page, the message names the page
    // that directly holds the field's page.
    const Dialog_Model* holder = d && d->parent != 0 ? find_dialog(d->parent) : nullptr;
    // The messages of a page's fields carry the dialog that holds it.
    window = holder ? holder->id : d ? d->id : dialog;
    // A field's own report (left == entered: a tick, a choice, a step) is
    // due whatever the flag; a move out of a text field only with it.
    const bool text = from->kind == Field_Kind::String || from->kind == Field_Kind::Real ||
                      from->kind == Field_Kind::Integer || from->kind == Field_Kind::Text_Box;
    // Either the dialog with the field or the one holding its page may ask for focus reports. A
    // move out of a check box or a list, with another field entered, is not reported in any case.
    report = left == entered ||
             (text && ((d && d->report_focus_changes) || (holder && holder->report_focus_changes)));
    return {};
}

const Field_Model* Loaded_Field(int dialog, int field) {
    Dialog_Model* d = find_dialog(dialog);
    if (!d) return nullptr;
    // The dialog's own field goes first, so an id used both there and on a page means the one on
    // the dialog.
    if (const Field_Model* f = d->field(field)) return f;
    const Dialog_Model* p = page_holding(*d, field);
    return p ? p->field(field) : nullptr;
}

// Tells which field a push button stands beside, 0 when it has no such place. A button that names
// another button, a group box or an unknown field counts as having none and goes to the common
// last row.
int Row_Owner(const Dialog_Model& d, const Field_Model& button) {
    if (button.kind != Field_Kind::Push_Button || button.beside == 0) return 0;
    const Field_Model* owner = d.field(button.beside);
    if (!owner || owner->kind == Field_Kind::Push_Button || owner->kind == Field_Kind::Group_Box) return 0;
    return owner->id;
}

int Field_Row(const Dialog_Model& d, int field) {
    const Field_Model* f = d.field(field);
    if (!f) return 0;
    const int owner = Row_Owner(d, *f);
    // For a button this is the field it stands beside; 0, a button with no owner, matches nothing
    // in the loop and ends in the last row. With fields 10, button 1 beside 10, field 20 and a
    // lone button 2, the rows are 1, 1, 2 and 3.
    const int target = f->kind == Field_Kind::Push_Button ? owner : f->id;
    // Rows in table order: one per field that is not a push button; the row
    // of buttons that belong to no field comes last.
    int row = 0;
    for (const auto& g : d.fields) {
        if (g.kind == Field_Kind::Push_Button) continue;
        ++row;
        if (target != 0 && g.id == target) return row;
    }
    return row + 1;
}

int Default_Button(const Dialog_Model& d) {
    // Field number 1 is the default button, but only when it is a push button; any other field
    // with that number gives 0.
    const Field_Model* ok = d.field(1);
    return ok && ok->kind == Field_Kind::Push_Button ? 1 : 0;
}

int Dialog_Field_Row(int field) {
    const Dialog_Model* d = current_dialog();
    return d ? Field_Row(*d, field) : 0;
}

int Dialog_Default_Button() {
    const Dialog_Model* d = current_dialog();
    return d ? Default_Button(*d) : 0;
}

std::string Refused_Push_Button(int dialog, int button) {
    // A dialog that is not loaded is not refused here, so an empty result does not prove that the
    // button exists.
    if (!find_dialog(dialog)) return {};
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, button, f);
    if (!why.empty()) return "push button " + std::to_string(button) + ": " + why;
    if (f->kind != Field_Kind::Push_Button) return field_name(dialog, button) + " is not a push button";
    return {};
}

// Puts a user's text into a field by the rules of its kind. On refusal the field keeps its old
// text and value, and the reason comes back.
std::string User_Types(int dialog, int field, std::string_view text) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    switch (f->kind) {
        case Field_Kind::String: {
            // As the kit's edit field limits and converts what is typed.
            std::string typed(text);
            if (f->upper_case)
                for (char& c : typed) c = core::upper_char(c);
            // Cut after the conversion and counted in bytes; 0 means no limit. "abcdef" in an
            // upper-case field of length 4 becomes "ABCD".
            if (f->max_length > 0 && static_cast<int>(typed.size()) > f->max_length)
                typed.resize(static_cast<std::size_t>(f->max_length));
            f->text = std::move(typed);
            return {};
        }
        case Field_Kind::Text_Box: f->text = std::string(text); return {};
        case Field_Kind::Integer: {
            long v = 0;
            if (!parse_integer(text, v)) return field_name(dialog, field) + " takes an integer, not " + Json_String(text);
            // Out of range is refused and not clamped, so the user's figure is not silently
            // changed into another one.
            if (v < f->integer_min || v > f->integer_max)
                return field_name(dialog, field) + " takes an integer from " + std::to_string(f->integer_min) +
                       " to " + std::to_string(f->integer_max) + ", not " + Json_String(text);
            f->integer = v;
            // The text stays as typed, so "+5" is still shown as "+5" beside the value 5; a value
            // put by the program is written in plain form instead.
            f->text = std::string(core::trim(text));
            f->readable = true;
            return {};
        }
        case Field_Kind::Real: {
            double v = 0;
            if (!parse_real(text, v)) return field_name(dialog, field) + " takes a real number, not " + Json_String(text);
            if (v < f->real_min || v > f->real_max)
                return field_name(dialog, field) + " takes a real number from " + shortest_real(f->real_min) +
                       " to " + shortest_real(f->real_max) + ", not " + Json_String(text);
            f->real = v;
            f->text = std::string(core::trim(text));
            f->readable = true;
            return {};
        }
        default: return field_name(dialog, field) + " cannot be typed into";
    }
}

std::string User_Checks(int dialog, int field, bool on) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Check_Box) return field_name(dialog, field) + " is not a check box";
    f->on = on;
    return {};
}

std::string User_Presses_Radio(int dialog, int field) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Radio_Button) return field_name(dialog, field) + " is not a radio button";
    // The group has to be cleared in the dialog that really holds the button, which may be a tab
    // page and not the dialog named by the caller.
    press_radio(*field_owner(dialog, field), *f);
    return {};
}

std::string User_Edits_Cell(int dialog, int field, int column, int row, std::string_view text) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Grid) return field_name(dialog, field) + " is not a grid";
    Cell_Model* c = cell_of(*f, column, row);
    const std::string where = "the cell in column " + std::to_string(column) + ", row " + std::to_string(row) +
                              " of " + field_name(dialog, field);
    // Tested before the column is used as an index below.
    if (!c) return field_name(dialog, field) + " has no cell in column " + std::to_string(column) + ", row " +
                   std::to_string(row) + " (" + std::to_string(f->columns.size()) + " columns, " +
                   std::to_string(f->rows) + " rows)";
    const Grid_Column& col = f->columns[static_cast<std::size_t>(column - 1)];
    // The strictest rule that covers most comes first: the grid as a whole, then the column, then
    // the cell. The program's own WGridPut... calls are not bound by any of these states.
    if (f->grid_state == Cell_State::Disabled) return field_name(dialog, field) + " is disabled (WGridState)";
    if (f->grid_state == Cell_State::Read_Only) return field_name(dialog, field) + " is read-only (WGridState)";
    if (col.read_only || c->state == Cell_State::Read_Only) return where + " is read-only";
    if (c->state == Cell_State::Disabled) return where + " is disabled";
    switch (col.kind) {
        case Cell_Kind::Text:
            // Text past the column's limit is dropped without a refusal; a limit of 0 keeps it
            // all.
            c->text = std::string(text.substr(0, col.max_length > 0 ? static_cast<std::size_t>(col.max_length) : text.size()));
            return {};
        // A grid cell takes any text, as the kit's does; the program's
        // readers tell whether it reads as a number.
        case Cell_Kind::Integer:
        case Cell_Kind::Real: take_cell_text(*c, col.kind, text); return {};
        case Cell_Kind::Check_Box: {
            const std::string_view t = core::trim(text);
            if (t != "0" && t != "1") return where + " takes 0 or 1, not " + Json_String(text);
            c->on = t == "1";
            return {};
        }
        // An option cell takes the number of one of its column's items.
        case Cell_Kind::Option: {
            long n = 0;
            // The user's entry must name an item, so 0, which a program may set for no choice, is
            // refused here. A column without items therefore takes nothing.
            if (!parse_integer(text, n) || n < 1 || n > static_cast<long>(col.items.size()))
                return where + " offers items 1 to " + std::to_string(col.items.size()) + ", not " + Json_String(text);
            c->integer = n;
            c->text = col.items[static_cast<std::size_t>(n - 1)];
            return {};
        }
    }
    return where + " cannot be typed into";
}

std::string User_Chooses(int dialog, int field, int option, bool& changed) {
    changed = false;
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Drop_List && f->kind != Field_Kind::List_Box)
        return field_name(dialog, field) + " is not a drop list or a list box";
    if (option < 1 || option > static_cast<int>(f->items.size()))
        return field_name(dialog, field) + " has no item " + std::to_string(option) + " (" +
               std::to_string(f->items.size()) + " items)";
    // Compared before the new option is stored. Choosing the same item again succeeds but reports
    // no change, so the caller can leave out the message.
    changed = f->option != option;
    f->option = option;
    return {};
}

std::string User_Selects_Item(int dialog, int field, int id) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Tree) return field_name(dialog, field) + " is not a tree";
    if (id != 0 && tree_item(*f, id) == f->tree.end())
        return field_name(dialog, field) + " has no item " + std::to_string(id) + " (" +
               std::to_string(f->tree.size()) + " items)";
    f->tree_selected = id;
    return {};
}

// ---- help files ----

namespace {

// The PDF viewer of the viewer setting; it outlives the backend (the
// program sets it once, at start).
std::string& pdf_viewer() {
    static std::string viewer;
    return viewer;
}

bool is_pdf(std::string_view path) {
    if (path.size() < 4) return false;
    std::string ext(path.substr(path.size() - 4));
    // The cast to unsigned char matters: std::tolower is undefined for a negative char, which a
    // byte of a non-ASCII name can be.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".pdf";
}

}  // namespace

void Set_Help_Viewer(int kind, std::string_view command) {
    if (kind != Help_Viewer_Pdf) return;
    // A command without any word, such as blanks only, clears the setting, and WHelpFile then uses
    // the default opener for PDF files as well. That keeps the word list it builds from the
    // setting from being empty.
    pdf_viewer() = Command_Words(command).empty() ? std::string() : std::string(core::trim(command));
}

std::string Help_Viewer(int kind) { return kind == Help_Viewer_Pdf ? pdf_viewer() : std::string(); }

// Opens a help file in an outside program. Trouble is shown to the user in a message box, whose
// answer also replaces what Last_Box_Button returns.
void WHelpFile(std::string_view path) {
    auto& s = gui();
    const std::string p(core::trim_right(path));
    s.backend->help_file(p);
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be examined is treated as
    // one that does not exist.
    if (!std::filesystem::exists(p, ec)) {
        WMessageBox(Box_Buttons::Ok, Box_Icon::Exclamation, 1, "The help file \"" + p + "\" does not exist", "Help File");
        return;
    }
    // The desktop's own opener is used unless the file is a PDF and a viewer has been set. The
    // path is added as one argument of its own, so blanks in it do not split it.
    std::vector<std::string> argv = {"xdg-open"};
    if (is_pdf(p) && !pdf_viewer().empty()) argv = Command_Words(pdf_viewer());
    argv.push_back(p);
    if (IOsCommand(argv, 0) < 0)
        WMessageBox(Box_Buttons::Ok, Box_Icon::Exclamation, 1, Os_Error().message, "Help File");
}

// ---- child windows with a tool bar and a status bar ----

namespace {

// Null for a window opened without Child_Window_Options, for one without a bar, and for an id that
// is not registered, so callers need a single test.
const Tool_Bar_Resource* child_bar(const Window_Model& w) {
    if (!w.child_options || w.child_tool_bar == 0) return nullptr;
    auto it = resources().tool_bars.find(w.child_tool_bar);
    return it == resources().tool_bars.end() ? nullptr : &it->second;
}

bool on_bar(const Tool_Bar_Resource& bar, int id) {
    for (const auto& b : bar.buttons)
        if (!b.separator && b.id == id) return true;
    return false;
}

bool on_open_child_tool_bar(int id) {
    for (const auto& [wid, w] : gui().windows)
        if (const Tool_Bar_Resource* bar = child_bar(w); bar && on_bar(*bar, id)) return true;
    return false;
}

// The item of a menu's tree (nullptr when it is not there) and the popup
// holding it (0: the bar).
const Menu_Item* find_menu_item(const std::vector<Menu_Item>& items, int id, int& parent, int above = 0) {
    // Searches depth first. parent is written only when the item is found: 0 for one directly on
    // the bar, otherwise the id of the popup around it.
    for (const auto& item : items) {
        if (item.separator) continue;
        if (item.id == id) {
            parent = above;
            return &item;
        }
        if (const Menu_Item* in = find_menu_item(item.children, id, parent, item.id)) return in;
    }
    return nullptr;
}

const Menu_Resource* child_menu(const Window_Model& w) {
    if (!w.child_options || w.child_menu == 0) return nullptr;
    auto it = resources().menus.find(w.child_menu);
    return it == resources().menus.end() ? nullptr : &it->second;
}

bool in_open_child_menu(int id) {
    int parent = 0;
    for (const auto& [wid, w] : gui().windows)
        if (const Menu_Resource* m = child_menu(w); m && find_menu_item(m->items, id, parent)) return true;
    return false;
}

// Makes the commands of a child's menu known, each keeping a state it has;
// a command new to the layer takes its text from the menu.
void know_menu_commands(Gui_State& s, const std::vector<Menu_Item>& items) {
    for (const auto& item : items) {
        if (item.separator) continue;
        // Asked before the index operator, which adds a missing command and would make every one
        // look known.
        const bool known = s.commands.count(item.id) != 0;
        auto& c = s.commands[item.id];
        // A command in the root menu keeps the root's text. One not in it takes the text of the
        // child's menu opened last, while enabled and checked are left alone in both cases.
        if (!known || !c.in_menu) c.text = item.text;
        know_menu_commands(s, item.children);
    }
}

Window_Model* status_child(int window) {
    // The calls for a child's tool bar, menu and status bar apply only to windows opened with
    // Child_Window_Options; the root window and plain children come back as null here.
    Window_Model* w = window == Root_Window ? nullptr : find_window(window);
    return w && w->child_options ? w : nullptr;
}

}  // namespace

// Opens a child with its own menu, tool bar and status bar. Its commands share the one command
// table, so a command disabled through WMenuSetState is disabled in every window that shows it.
int WindowOpenChild(const Child_Window_Options& options) {
    auto& s = gui();
    if (options.tool_bar != 0 && !resources().tool_bars.count(options.tool_bar))
        Gui_Fail("WindowOpenChild: tool bar " + std::to_string(options.tool_bar) + " is not registered");
    if (options.menu != 0 && !resources().menus.count(options.menu))
        Gui_Fail("WindowOpenChild: menu " + std::to_string(options.menu) + " is not registered");
    Window_Model w;
    w.id = ++s.last_child;
    w.title = options.title;
    w.width = options.width;
    w.height = options.height;
    w.x = options.x;
    w.y = options.y;
    w.child_options = true;
    w.child_tool_bar = options.tool_bar;
    w.child_status_bar = options.status_bar;
    w.child_menu = options.menu;
    // Before the backend opens the window, so that each command has its text and state by the time
    // the menu is shown.
    if (options.menu != 0) know_menu_commands(s, resources().menus.at(options.menu).items);
    // The bar's commands are known from now on, each keeping a state it has.
    if (options.tool_bar != 0)
        for (const auto& b : resources().tool_bars.at(options.tool_bar).buttons)
            if (!b.separator) s.commands[b.id];
    auto& stored = s.windows[w.id] = w;
    s.backend->window_opened(stored);
    s.current = stored.id;
    return stored.id;
}

void Child_Attach_Tool_Bar(int window, int tool_bar) {
    auto& s = gui();
    if (tool_bar != 0 && !resources().tool_bars.count(tool_bar))
        Gui_Fail("Child_Attach_Tool_Bar: tool bar " + std::to_string(tool_bar) + " is not registered");
    // Null for a window that cannot have a bar; the backend is then told of the call without a
    // model. A tool_bar of 0 takes the bar away, and its commands stay known.
    Window_Model* w = status_child(window);
    if (w) {
        w->child_tool_bar = tool_bar;
        // The bar's commands are known from now on, each keeping a state it
        // has (one set before the bar came shows on it).
        if (tool_bar != 0)
            for (const auto& b : resources().tool_bars.at(tool_bar).buttons)
                if (!b.separator) s.commands[b.id];
    }
    s.backend->child_tool_bar_attached(window, tool_bar, w);
}

int Child_Tool_Bar(int window) {
    const Window_Model* w = status_child(window);
    return w ? w->child_tool_bar : 0;
}

int Child_Menu(int window) {
    const Window_Model* w = status_child(window);
    return w ? w->child_menu : 0;
}

const Menu_Resource* Registered_Menu(int id) {
    // The result points into the registry, so it stays usable as long as the program runs, though
    // its contents change if the same id is registered again.
    auto it = resources().menus.find(id);
    return it == resources().menus.end() ? nullptr : &it->second;
}

// Works like Refused_Menu_Command, but reads the structure from the window's own menu, as the
// parents in the command table describe the root menu only.
std::string Refused_Child_Menu_Command(int window, int item) {
    const std::string what = "menu command " + std::to_string(item);
    const Window_Model* w = window == Root_Window ? nullptr : find_window(window);
    if (!w) return what + ": window " + std::to_string(window) + " is not open";
    const Menu_Resource* m = child_menu(*w);
    if (!m) return what + ": window " + std::to_string(window) + " has no menu";
    int parent = 0;
    const Menu_Item* it = find_menu_item(m->items, item, parent);
    if (!it) return what + " is not in the menu of window " + std::to_string(window);
    if (!it->children.empty()) return what + " is a popup";
    const Command_Model* c = find_command(item);
    // A command without an entry has never been disabled and counts as enabled; the same holds for
    // the popups above it.
    if (c && !c->enabled) return what + " is disabled";
    while (parent != 0) {
        const Command_Model* pc = find_command(parent);
        if (pc && !pc->enabled) return what + " is under the disabled popup " + std::to_string(parent);
        int up = 0;
        // The menu items do not know their parents, so each step up searches the menu again for
        // the popup just tested. up stays 0 for a popup on the bar, which ends the loop.
        find_menu_item(m->items, parent, up);
        parent = up;
    }
    return {};
}

void Child_Status_Bar_Parts(int window, const std::vector<int>& pixel_widths) {
    auto& s = gui();
    Window_Model* w = status_child(window);
    if (!w) return;
    // A child opened without a status bar gets no parts, so later writes to it find none; the
    // backend is told of both calls nevertheless.
    if (w->child_status_bar) {
        w->status.clear();
        for (int width : pixel_widths) {
            Window_Model::Status_Part p;
            p.width = width;
            w->status.push_back(p);
        }
    }
    s.backend->status_bar_laid_out(*w);
}

void Child_Out_Status_Bar(int window, int part, std::string_view text) {
    auto& s = gui();
    Window_Model* w = status_child(window);
    if (!w) return;
    if (part >= 1 && part <= static_cast<int>(w->status.size()))
        w->status[static_cast<std::size_t>(part - 1)].text = std::string(text);
    s.backend->status_bar_written(*w, part, text);
}

std::string Child_Status_Bar_Text(int window, int part) {
    const Window_Model* w = status_child(window);
    if (!w || part < 1 || part > static_cast<int>(w->status.size())) return {};
    return w->status[static_cast<std::size_t>(part - 1)].text;
}

int Child_Status_Bar_Width(int window, int part) {
    const Window_Model* w = status_child(window);
    if (!w || part < 1 || part > static_cast<int>(w->status.size())) return 0;
    return w->status[static_cast<std::size_t>(part - 1)].width;
}

int Child_Status_Bar_Parts(int window) {
    const Window_Model* w = status_child(window);
    return w ? static_cast<int>(w->status.size()) : 0;
}

const Tool_Bar_Resource* Registered_Tool_Bar(int id) {
    auto it = resources().tool_bars.find(id);
    return it == resources().tool_bars.end() ? nullptr : &it->second;
}

std::string Refused_Child_Tool_Command(int window, int item) {
    const std::string what = "tool-bar button " + std::to_string(item);
    const Window_Model* w = window == Root_Window ? nullptr : find_window(window);
    if (!w) return what + ": window " + std::to_string(window) + " is not open";
    const Tool_Bar_Resource* bar = child_bar(*w);
    if (!bar) return what + ": window " + std::to_string(window) + " has no tool bar";
    // Only this window's own bar counts: a button on the root window's bar is refused here even
    // though the command is the same.
    if (!on_bar(*bar, item)) return what + " is not on the tool bar of window " + std::to_string(window);
    const Command_Model* c = find_command(item);
    if (c && !c->enabled) return what + " is disabled";
    return {};
}

// ---- progress bars ----

void WDialogRangeProgressBar(int field, int minimum, int maximum) {
    Field_Model* f = dialog_field(field, {Field_Kind::Progress_Bar});
    if (f) {
        // The ends may come in either order. The present value is moved into the new range, so
        // value and range agree at any time.
        f->progress_min = std::min(minimum, maximum);
        f->progress_max = std::max(minimum, maximum);
        f->integer = std::clamp<long>(f->integer, f->progress_min, f->progress_max);
    }
    report(field, f, Field_Call::Range_Progress_Bar);
}

void WDialogPutProgressBar(int field, int value) {
    Field_Model* f = dialog_field(field, {Field_Kind::Progress_Bar});
    // A value past an end is taken as that end without an error. The value shares the member
    // integer with the Integer and Track_Bar kinds.
    if (f) f->integer = std::clamp<long>(value, f->progress_min, f->progress_max);
    report(field, f, Field_Call::Put_Progress_Bar);
}

int Dialog_Progress_Value(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Progress_Bar});
    return f ? static_cast<int>(f->integer) : 0;
}

int Dialog_Progress_Minimum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Progress_Bar});
    return f ? f->progress_min : 0;
}

int Dialog_Progress_Maximum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Progress_Bar});
    return f ? f->progress_max : 0;
}

// ---- spin fields ----

void WDialogRangeInteger(int field, long minimum, long maximum) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    if (f) {
        f->integer_min = std::min(minimum, maximum);
        f->integer_max = std::max(minimum, maximum);
        const long v = std::clamp(f->integer, f->integer_min, f->integer_max);
        // The text is rewritten only when the value has to move, so what the user typed, such as
        // "+5", or an unreadable text stays on view if the number still fits.
        if (v != f->integer) {
            f->integer = v;
            f->text = std::to_string(v);
        }
    }
    report(field, f, Field_Call::Range_Integer);
}

long Dialog_Integer_Minimum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    return f ? f->integer_min : 0;
}

long Dialog_Integer_Maximum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    return f ? f->integer_max : 0;
}

// ---- track bars ----

void WDialogRangeTrackBar(int field, int minimum, int maximum) {
    Field_Model* f = dialog_field(field, {Field_Kind::Track_Bar});
    if (f) {
        f->track_min = std::min(minimum, maximum);
        f->track_max = std::max(minimum, maximum);
        f->integer = std::clamp<long>(f->integer, f->track_min, f->track_max);
    }
    report(field, f, Field_Call::Range_Track_Bar);
}

void WDialogPutTrackBar(int field, int position) {
    Field_Model* f = dialog_field(field, {Field_Kind::Track_Bar});
    // Clamped for the program; User_Moves_Track_Bar refuses a position outside the range instead.
    if (f) f->integer = std::clamp<long>(position, f->track_min, f->track_max);
    report(field, f, Field_Call::Put_Track_Bar);
}

int WDialogGetTrackBar(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Track_Bar});
    report(field, f, Field_Call::Get_Track_Bar);
    return f ? static_cast<int>(f->integer) : 0;
}

int Dialog_Track_Minimum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Track_Bar});
    return f ? f->track_min : 0;
}

int Dialog_Track_Maximum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Track_Bar});
    return f ? f->track_max : 0;
}

namespace {

// The decimals a number's text shows in fixed notation (-1: none can be
// counted: an exponent, or not a number).
int text_decimals(std::string_view text) {
    const std::string_view t = core::trim(text);
    // The letters cover exponents (1e5, 1d5) and the words nan and inf. "1.25" gives 2, "3" gives
    // 0, "1e-5" gives -1.
    if (t.empty() || t.find_first_of("eEdDnNiI") != std::string_view::npos) return -1;
    const std::size_t point = t.find('.');
    return point == std::string_view::npos ? 0 : static_cast<int>(t.size() - point - 1);
}

}  // namespace

// Moves an Integer or Real field by count steps, negative ones going down. Reaching an end of the
// range is no refusal: the value stops there, and changed tells whether it moved at all.
std::string User_Steps(int dialog, int field, int count, bool large, bool& changed) {
    changed = false;
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind == Field_Kind::Integer) {
        // With no number on view there is nothing to step from, so the action succeeds without an
        // effect.
        if (!f->readable) return {};
        const long step = large ? f->large_step : f->small_step;
        // In long double, so that no sum overflows before it is kept in range.
        const long double to = static_cast<long double>(f->integer) + static_cast<long double>(count) * step;
        // The ends are tested before the conversion back, so only a value inside the range is cast
        // to long. From 8 with step 1 and count 5 in a range up to 10, the sum 13 becomes 10.
        const long v = to <= f->integer_min ? f->integer_min
                       : to >= f->integer_max ? f->integer_max
                                               : static_cast<long>(to);
        changed = v != f->integer;
        f->integer = v;
        f->text = std::to_string(v);
        return {};
    }
    if (f->kind != Field_Kind::Real) return field_name(dialog, field) + " does not step";
    const double step = large ? f->real_large_step : f->real_small_step;
    // Unlike an Integer field, a Real one has no steps until WDialogSpinnerStep has given it some.
    if (step <= 0.0) return field_name(dialog, field) + " has no steps";
    if (!f->readable || !std::isfinite(f->real)) return {};
    double v = std::clamp(f->real + count * step, f->real_min, f->real_max);
    if (!std::isfinite(v)) return {};
    // Written with the decimals of the text or of the step, whichever has
    // more, so that 0.1 steps from 1.0 give 1.1 and 1.2, not a sum's last
    // bits; a text with an exponent keeps the shortest form.
    const int shown = text_decimals(f->text);
    const int step_decimals = text_decimals(shortest_real(step));
    // Text "2" with step 0.25 has 0 and 2 decimals, so 2 are used and the result is "2.25". The
    // cap of 15 keeps the output within what a double can carry.
    const int decimals = std::min(15, std::max(shown, step_decimals));
    std::string text = shortest_real(v);
    // Below 1e15 the fixed form has at most 15 digits before the point and 15 after it, which fits
    // the buffer easily.
    if (shown >= 0 && step_decimals >= 0 && std::fabs(v) < 1e15) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
        const double rounded = std::strtod(buf, nullptr);
        // The rounding may not leave the range.
        if (rounded >= f->real_min && rounded <= f->real_max) {
            text = buf;
            // The value is taken from the rounded text, so that the field holds exactly the number
            // it shows and the next step starts from there.
            v = rounded;
        }
    }
    changed = v != f->real;
    f->real = v;
    f->text = std::move(text);
    return {};
}

std::string User_Moves_Track_Bar(int dialog, int field, int position, bool& changed) {
    changed = false;
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Track_Bar) return field_name(dialog, field) + " is not a track bar";
    if (position < f->track_min || position > f->track_max)
        return field_name(dialog, field) + " has no position " + std::to_string(position) + " (range " +
               std::to_string(f->track_min) + " to " + std::to_string(f->track_max) + ")";
    changed = f->integer != position;
    f->integer = position;
    return {};
}

// ---- timers ----

namespace {

// The running timers: number -> interval in ms.
std::map<int, int>& running_timers() {
    // Outside Gui_State, since it is emptied by stop_all_timers while the backend is still there
    // to be told. Only positive numbers are entered, by Start_Timer.
    static std::map<int, int> t;
    return t;
}

bool is_expiry_of(const Message& m, int timer) { return m.kind == Message_Kind::Timer && m.value1 == timer; }

// Drops the queued expiry of a timer (there is at most one).
void drop_expiry(int timer) {
    auto& fifo = state().fifo;
    // Looks only for expiry messages of this timer, so other queued messages keep their order.
    std::erase_if(fifo, [timer](const Message& m) { return is_expiry_of(m, timer); });
}

void stop_all_timers() {
    // Each Stop_Timer erases the entry it was given, which makes the loop end; iterating over the
    // map would break, as the current entry is removed on the way.
    auto& t = running_timers();
    while (!t.empty()) Stop_Timer(t.begin()->first);
}

}  // namespace

void Start_Timer(int timer, int interval_ms) {
    auto& s = gui();
    // A number of 0 or less, or an interval under 1 ms, is reported to the backend as not applied
    // and leaves a running timer alone.
    const bool applied = timer > 0 && interval_ms >= 1;
    if (applied) {
        // Starting a running timer again replaces its interval. An expiry of the earlier run that
        // is still queued would come too soon for the new one, so it goes.
        drop_expiry(timer);
        running_timers()[timer] = interval_ms;
    }
    s.backend->timer_set(timer, interval_ms, true, applied);
}

// After this no expiry of the timer reaches the program, not even one that was already queued.
// Stopping a timer that is not running is allowed.
void Stop_Timer(int timer) {
    auto& s = gui();
    const bool applied = timer > 0;
    if (applied) {
        running_timers().erase(timer);
        drop_expiry(timer);
    }
    s.backend->timer_set(timer, 0, false, applied);
}

bool Timer_Running(int timer) { return running_timers().count(timer) != 0; }

int Timer_Interval(int timer) {
    auto it = running_timers().find(timer);
    return it == running_timers().end() ? 0 : it->second;
}

// Queues the message for a timer whose interval has passed, and tells whether it did. A stopped
// timer gives none, and neither does one whose last expiry is still waiting, so a slow program
// does not find a backlog.
bool Timer_Expired(int timer) {
    if (!Timer_Running(timer)) return false;
    auto& fifo = state().fifo;
    if (std::any_of(fifo.begin(), fifo.end(), [timer](const Message& m) { return is_expiry_of(m, timer); }))
        return false;
    Message m;
    m.kind = Message_Kind::Timer;
    m.window = Root_Window;
    m.value1 = timer;
    fifo.push_back(m);
    return true;
}

// ---- tab controls ----

namespace {
Field_Model* tab_field(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tab});
    return f;
}
// Position of a page in the control, -1 when it is not one of them; the same index is good for
// page_enabled.
int page_index(const Field_Model& f, int page) {
    for (std::size_t i = 0; i < f.pages.size(); ++i)
        if (f.pages[i] == page) return static_cast<int>(i);
    return -1;
}
void report_tab(int field, const Field_Model* f, Tab_Call call, int page) {
    if (!f) gui().last_error = Error_Wrong_Field;
    if (Dialog_Model* d = current_dialog()) gui().backend->tab_called(*d, field, f, call, page);
}
}  // namespace

void WDialogSetTab(int field, int page) {
    Field_Model* f = tab_field(field);
    // The page must belong to the control, but it may be disabled: that bars the user in
    // User_Shows_Tab, not the program.
    if (f && page_index(*f, page) < 0) f = nullptr;
    if (f) f->page = page;
    report_tab(field, f, Tab_Call::Set_Tab, page);
}

int WDialogGetTab(int field) {
    Field_Model* f = tab_field(field);
    const int page = f ? f->page : 0;
    report_tab(field, f, Tab_Call::Get_Tab, page);
    return page;
}

void WDialogTabState(int field, int page, Field_State state) {
    Field_Model* f = tab_field(field);
    const int i = f ? page_index(*f, page) : -1;
    // A page cannot be hidden, just enabled or disabled. A negative index also covers the case
    // that the field was not found.
    if (i < 0 || state == Field_State::Hidden) f = nullptr;
    if (f) f->page_enabled[static_cast<std::size_t>(i)] = state == Field_State::Enabled;
    report_tab(field, f, Tab_Call::Tab_State, page);
}

Field_State Dialog_Tab_State(int field, int page) {
    const Dialog_Model* d = current_dialog();
    const Field_Model* f = d ? d->field(field) : nullptr;
    if (!f || f->kind != Field_Kind::Tab) return Field_State::Disabled;
    const int i = page_index(*f, page);
    // A page the control does not have reads as disabled.
    return i >= 0 && f->page_enabled[static_cast<std::size_t>(i)] ? Field_State::Enabled : Field_State::Disabled;
}

std::string User_Shows_Tab(int dialog, int field, int page) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    dialog = field_owner(dialog, field)->id;  // a page's field is named by its page
    if (f->kind != Field_Kind::Tab) return field_name(dialog, field) + " is not a tab control";
    const int i = page_index(*f, page);
    if (i < 0) return field_name(dialog, field) + " has no page " + std::to_string(page);
    if (!f->page_enabled[static_cast<std::size_t>(i)])
        return "page " + std::to_string(page) + " of " + field_name(dialog, field) + " is disabled";
    f->page = page;
    return {};
}

// ---- colour picker ----

std::optional<Colour> WSelectColour(Colour start, std::string_view title) {
    auto& s = gui();
    const std::optional<Colour> chosen = s.backend->select_colour(start, title);
    // Tells a cancel from a choice for callers that ask later through Last_Colour_Ok.
    s.last_colour_ok = chosen ? 1 : 0;
    return chosen;
}

int Last_Colour_Ok() { return gui().last_colour_ok; }

// ---- printer options ----

namespace {
bool printer_options(bool text) {
    auto& s = gui();
    // One result is shared by the options for graphics and for text; Last_Printer_Ok gives that of
    // the latest call, whichever it was.
    s.last_printer_ok = s.backend->printer_options(text) ? 1 : 0;
    return s.last_printer_ok == 1;
}
}  // namespace

bool WHardcopyOptions(int /*option*/) { return printer_options(false); }
bool WHardcopyOptionsText() { return printer_options(true); }
int Last_Printer_Ok() { return gui().last_printer_ok; }

// ---- field colours ----

void WDialogColour(int field, Colour background) {
    Dialog_Model* d = current_dialog();
    // Does its own error handling instead of using dialog_field, since a field of any kind can be
    // coloured. With no dialog there is nothing to name to the backend, so only the error is set.
    if (!d) {
        gui().last_error = Error_Wrong_Field;
        return;
    }
    Field_Model* f = find_field(*d, field);
    if (f) f->background = background;
    else gui().last_error = Error_Wrong_Field;
    gui().backend->field_coloured(*d, field, f, background);
}

std::optional<Colour> Dialog_Field_Colour(int field) {
    const Dialog_Model* d = current_dialog();
    const Field_Model* f = d ? d->field(field) : nullptr;
    return f ? f->background : std::nullopt;
}

// ---- pictures ----

void WDialogPutImage(int field, int bitmap) {
    Dialog_Model* d = current_dialog();
    if (!d) return;
    Field_Model* f = dialog_field(field, {Field_Kind::Picture});
    if (f) {
        // A copy, not a reference: the bitmap may be drawn on afresh or
        // destroyed while the dialog shows the picture.
        const Gr_Surface* b = Bitmap_Surface(bitmap);
        f->picture_bitmap = b ? bitmap : 0;
        f->picture_width = b ? b->width : 0;
        f->picture_height = b ? b->height : 0;
        f->picture = b ? Gr_Display_List(Gr_Select_Bitmap, bitmap) : std::vector<Gr_Primitive>();
        // Counts the changes of the picture, so a fresh copy of the same bitmap number can still
        // be told from the one before.
        ++f->picture_serial;
    }
    gui().backend->picture_put(*d, field, f, bitmap);
}

// Shows a picture read from a file. The checks run from the dialog down to the pixels, and the
// field is touched only when all have passed, so a failed call leaves the old picture in place.
bool WDialogPutImageFile(int field, std::string_view path, std::string* why) {
    std::string reason;
    bool shown = false;
    Dialog_Model* d = current_dialog();
    Field_Model* f = d ? dialog_field(field, {Field_Kind::Picture}) : nullptr;
    const std::string file(path);
    std::error_code ec;
    int width = 0, height = 0;
    std::vector<std::uint32_t> cells;
    if (!d) {
        reason = "no dialog is current";
    } else if (!f) {
        reason = "field " + std::to_string(field) + " of dialog " + std::to_string(d->id) + " is no picture";
    } else if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        reason = "The picture file \"" + file + "\" does not exist";
    } else if (!gui().backend->image_file_read(file, width, height, cells, reason)) {
        reason = "The picture file \"" + file + "\" cannot be read: " + reason;
    } else if (width < 1 || height < 1 ||
               (!cells.empty() && cells.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))) {
        reason = "The picture file \"" + file + "\" cannot be read: it has no pixels";
    } else {
        f->picture_bitmap = 0;
        f->picture_width = width;
        f->picture_height = height;
        f->picture.clear();
        if (!cells.empty()) {
            Gr_Primitive p;
            p.kind = Gr_Kind::Image;
            // The image covers the unit square in both coordinate pairs, so it fills the picture
            // whatever the pixel size is.
            p.ux = p.gx = {0.0, 1.0};
            p.uy = p.gy = {0.0, 1.0};
            p.image_width = width;
            p.image_height = height;
            // Shared and constant, so copies of the primitive refer to the same pixels and do not
            // duplicate them.
            p.cells = std::make_shared<const std::vector<std::uint32_t>>(std::move(cells));
            f->picture.push_back(std::move(p));
        }
        ++f->picture_serial;
        gui().backend->picture_put(*d, field, f, 0);
        shown = true;
    }
    if (!shown) {
        // WInfoError learns only of a wrong field; trouble with the file is told through why
        // alone, which may be null when the caller does not want it.
        if (!f) gui().last_error = Error_Wrong_Field;
        if (why) *why = reason;
    }
    return shown;
}

namespace {
const Field_Model* picture_field(int field) {
    const Dialog_Model* d = current_dialog();
    const Field_Model* f = d ? d->field(field) : nullptr;
    return f && f->kind == Field_Kind::Picture ? f : nullptr;
}
}  // namespace

int Dialog_Picture_Bitmap(int field) {
    const Field_Model* f = picture_field(field);
    return f ? f->picture_bitmap : 0;
}

Dialog_Units Dialog_Place(int dialog) {
    const Dialog_Model* d = Loaded_Dialog(dialog);
    // Zeros mean that the resource gave no usable units; a caller then has no layout to go by.
    // Dialog_Field_Place applies the same test to the dialog before it looks at the field.
    if (!d || d->unit_width <= 0) return {};
    return Dialog_Units{0, 0, d->unit_width, d->unit_height};
}

Dialog_Units Dialog_Field_Place(int field) {
    const Dialog_Model* d = current_dialog();
    if (!d || d->unit_width <= 0) return {};
    const Field_Model* f = d->field(field);
    return f ? f->place : Dialog_Units{};
}

int Dialog_Picture_Width(int field) {
    const Field_Model* f = picture_field(field);
    return f ? f->picture_width : 0;
}

int Dialog_Picture_Height(int field) {
    const Field_Model* f = picture_field(field);
    return f ? f->picture_height : 0;
}

const std::vector<Gr_Primitive>& Dialog_Picture(int field) {
    // Gives the function something to refer to when there is no picture. Otherwise the result
    // refers to the field's own list, which changes with the next picture and ends when the dialog
    // is unloaded.
    static const std::vector<Gr_Primitive> none;
    const Field_Model* f = picture_field(field);
    return f ? f->picture : none;
}

// ---- dialog captions, sizes, real ranges, spinner steps, cleared fields ----

void WDialogTitle(std::string_view title) {
    Dialog_Model* d = current_dialog();
    if (!d) {
        gui().last_error = Error_Wrong_Field;
        return;
    }
    d->caption = std::string(title);
    gui().backend->dialog_titled(*d);
}

void WDialogSize(int width, int height) {
    Dialog_Model* d = current_dialog();
    if (!d) {
        gui().last_error = Error_Wrong_Field;
        return;
    }
    // Sizes are forced into the range from 0 to the maximum without an error.
    d->width = std::clamp(width, 0, Dialog_Max_Width);
    d->height = std::clamp(height, 0, Dialog_Max_Height);
    gui().backend->dialog_sized(*d);
}

int Dialog_Width(int dialog) {
    const Dialog_Model* d = find_dialog(dialog);
    return d ? d->width : 0;
}

int Dialog_Height(int dialog) {
    const Dialog_Model* d = find_dialog(dialog);
    return d ? d->height : 0;
}

void WDialogRangeReal(int field, double minimum, double maximum) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    // A NaN end would make every later comparison with the range false, so the call fails and the
    // old range stays.
    if (f && (std::isnan(minimum) || std::isnan(maximum))) f = nullptr;
    if (f) {
        f->real_min = std::min(minimum, maximum);
        f->real_max = std::max(minimum, maximum);
        // An unreadable field keeps its text, and a value within the new range keeps the form it
        // was written in; only a value that has to move is written anew, in the shortest form.
        if (f->readable && (f->real < f->real_min || f->real > f->real_max)) {
            f->real = std::clamp(f->real, f->real_min, f->real_max);
            f->text = shortest_real(f->real);
        }
    }
    report(field, f, Field_Call::Range_Real);
}

double Dialog_Real_Minimum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    return f ? f->real_min : 0.0;
}

double Dialog_Real_Maximum(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    return f ? f->real_max : 0.0;
}

void WDialogSpinnerStep(int field, long small_step, long large_step) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    if (f) {
        // A step below 1 leaves the earlier one in force, so either of the two can be set alone.
        if (small_step >= 1) f->small_step = small_step;
        if (large_step >= 1) f->large_step = large_step;
    }
    report(field, f, Field_Call::Spinner_Step);
}

void WDialogSpinnerStep(int field, double small_step, double large_step) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    if (f) {
        const auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
        if (usable(small_step)) f->real_small_step = small_step;
        if (usable(large_step)) f->real_large_step = large_step;
        // If only one usable step has ever been given, the other takes its value: 0.5 and 0 make
        // both 0.5. With neither usable they stay 0, and User_Steps reports that the field has no
        // steps.
        if (f->real_small_step == 0.0) f->real_small_step = f->real_large_step;
        if (f->real_large_step == 0.0) f->real_large_step = f->real_small_step;
    }
    report(field, f, Field_Call::Spinner_Step);
}

double Dialog_Spinner_Real_Small_Step(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    return f ? f->real_small_step : 0.0;
}

double Dialog_Spinner_Real_Large_Step(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Real});
    return f ? f->real_large_step : 0.0;
}

long Dialog_Spinner_Small_Step(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    return f ? f->small_step : 0;
}

long Dialog_Spinner_Large_Step(int field) {
    Field_Model* f = dialog_field(field, {Field_Kind::Integer});
    return f ? f->large_step : 0;
}

namespace {

// A cell with nothing in it: no text, no number (unreadable), unticked, no option.
void clear_cell(Cell_Model& c, Cell_Kind kind) {
    c.text.clear();
    c.integer = 0;
    c.real = 0.0;
    c.on = false;
    // Only number cells can be unreadable; for the other kinds an empty cell is a normal state.
    // This is where a cleared cell differs from a fresh one, which shows 0.
    c.readable = kind != Cell_Kind::Integer && kind != Cell_Kind::Real;
}

}  // namespace

// Empties a field, which for a number is not the same as putting 0: the text is blank and a read
// sets Error_Bad_Number until a number is put or typed. Labels, buttons and the other kinds not
// listed fail the call.
void WDialogClearField(int field) {
    Field_Model* f =
        dialog_field(field, {Field_Kind::String, Field_Kind::Text_Box, Field_Kind::Integer, Field_Kind::Real,
                             Field_Kind::Check_Box, Field_Kind::Drop_List, Field_Kind::List_Box, Field_Kind::Tree,
                             Field_Kind::Grid});
    if (f) {
        switch (f->kind) {
            case Field_Kind::Integer:
            case Field_Kind::Real:
                f->text.clear();
                // The number behind the blank text still keeps to the range, so that a later step
                // or read does not start outside it.
                f->integer = f->kind == Field_Kind::Integer ? std::clamp(0L, f->integer_min, f->integer_max) : 0;
                f->real = 0.0;
                f->readable = false;
                break;
            case Field_Kind::Check_Box: f->on = false; break;
            case Field_Kind::Drop_List:
            case Field_Kind::List_Box:
                // The items go as well as the choice, so the list has to be filled again with
                // WDialogPutMenu.
                f->items.clear();
                f->option = 0;
                break;
            case Field_Kind::Tree:
                f->tree.clear();
                f->tree_selected = 0;
                break;
            case Field_Kind::Grid:
                // Only the contents go: the rows, columns, labels, cell states and colours stay.
                for (int r = 1; r <= f->rows; ++r)
                    for (int c = 1; c <= static_cast<int>(f->columns.size()); ++c)
                        clear_cell(*cell_of(*f, c, r), f->columns[static_cast<std::size_t>(c - 1)].kind);
                break;
            default: f->text.clear(); break;
        }
    }
    report(field, f, Field_Call::Clear_Field);
}

std::string WDialogGetMenu(int field) {
    Field_Model* f = dialog_field(field, list_kinds);
    report(field, f, Field_Call::Get_Menu);
    // An option of 0 means that nothing is chosen; the text is then empty, and no error is set.
    if (!f || f->option < 1 || f->option > static_cast<int>(f->items.size())) return {};
    return f->items[static_cast<std::size_t>(f->option - 1)];
}

// ---- grid headers, columns, rows ----

namespace {
Field_Model* grid_field(int field) { return dialog_field(field, {Field_Kind::Grid}); }
bool has_column(const Field_Model& f, int column) { return column >= 1 && column <= static_cast<int>(f.columns.size()); }

// A new cell of a column as a new row starts it.
Cell_Model fresh_cell(const Field_Model& f, int column) {
    Cell_Model cell;
    const Cell_Kind kind = f.columns[static_cast<std::size_t>(column - 1)].kind;
    if (kind == Cell_Kind::Integer) cell.text = "0";
    if (kind == Cell_Kind::Real) put_real_cell(f, cell, column, 0.0, {});
    return cell;
}
}  // namespace

// Replaces the column layout and keeps the contents wherever a column at the same position has the
// same kind; the rest start fresh. Columns are matched by position, so one inserted in front
// shifts the comparison for all behind it.
void WGridColumns(int field, const std::vector<Grid_Column>& columns) {
    Field_Model* f = grid_field(field);
    if (f) {
        // Copies, because columns and cells are both overwritten before the old contents are
        // picked out again.
        const std::vector<Grid_Column> old = f->columns;
        const std::vector<Cell_Model> old_cells = f->cells;
        f->columns = columns;
        f->cells.assign(static_cast<std::size_t>(f->rows) * columns.size(), Cell_Model{});
        for (int r = 1; r <= f->rows; ++r)
            for (int c = 1; c <= static_cast<int>(columns.size()); ++c) {
                const auto k = static_cast<std::size_t>(c - 1);
                Cell_Model& cell = *cell_of(*f, c, r);
                if (k < old.size() && old[k].kind == columns[k].kind) {
                    // The old index uses the old column count: with three old columns, row 2 and
                    // the second column, it is 1 * 3 + 1 = 4. The cell's colours and state come
                    // along with its value.
                    cell = old_cells[static_cast<std::size_t>(r - 1) * old.size() + k];
                    // An option past the column's new items is none.
                    if (columns[k].kind == Cell_Kind::Option && cell.integer > static_cast<long>(columns[k].items.size())) {
                        cell.integer = 0;
                        cell.text.clear();
                    }
                } else {
                    cell = fresh_cell(*f, c);
                }
            }
        // Only a column can have gone here, as the row count does not change, but the current cell
        // is cleared as a pair.
        if (f->current_column > static_cast<int>(columns.size())) f->current_column = f->current_row = 0;
    }
    report_grid(field, f, Grid_Call::Columns, static_cast<int>(columns.size()), 0);
}

std::vector<Grid_Column> Grid_Columns(int field) {
    Field_Model* f = grid_field(field);
    return f ? f->columns : std::vector<Grid_Column>();
}

void WGridLabelRow(int field, int row, std::string_view text) {
    Field_Model* f = grid_field(field);
    // Row labels exist for rows 1 to rows only; the grid has to be given its rows before they can
    // be labelled.
    if (f && (row < 1 || row > f->rows)) f = nullptr;
    if (f) f->row_labels[static_cast<std::size_t>(row - 1)] = std::string(text);
    report_grid(field, f, Grid_Call::Label_Row, 0, row);
}

void WGridLabelColumn(int field, int column, std::string_view text) {
    Field_Model* f = grid_field(field);
    if (f && !has_column(*f, column)) f = nullptr;
    if (f) f->columns[static_cast<std::size_t>(column - 1)].header = std::string(text);
    report_grid(field, f, Grid_Call::Label_Column, column, 0);
}

std::string Grid_Row_Label(int field, int row) {
    Field_Model* f = grid_field(field);
    return f && row >= 1 && row <= f->rows ? f->row_labels[static_cast<std::size_t>(row - 1)] : std::string();
}

std::string Grid_Column_Label(int field, int column) {
    Field_Model* f = grid_field(field);
    return f && has_column(*f, column) ? f->columns[static_cast<std::size_t>(column - 1)].header : std::string();
}

void WGridDeleteRows(int field, int row, int count) {
    Field_Model* f = grid_field(field);
    if (f && (row < 1 || row > f->rows || count < 1)) f = nullptr;
    if (f) {
        // Cut to the rows that exist from row on: deleting 10 from row 4 of 5 removes 2. The erase
        // ranges below, the new row count and the report all use the cut number.
        count = std::min(count, f->rows - row + 1);
        const std::size_t n = f->columns.size();
        const auto first = f->cells.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(row - 1) * n);
        // Cells, labels and the row count are three records of the same rows and must shrink
        // together, or later lookups would land in the wrong row.
        f->cells.erase(first, first + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(count) * n));
        const auto label = f->row_labels.begin() + (row - 1);
        f->row_labels.erase(label, label + count);
        f->rows -= count;
        // The cell the user was in moves up with its row, or is gone with it.
        if (f->current_row >= row + count) f->current_row -= count;
        else if (f->current_row >= row) f->current_column = f->current_row = 0;
    }
    report_grid(field, f, Grid_Call::Delete_Rows, count, row);
}

void WGridClearCell(int field, int column, int row) {
    Field_Model* f = grid_field(field);
    Cell_Model* c = f ? cell_of(*f, column, row) : nullptr;
    if (!c) f = nullptr;
    if (c) clear_cell(*c, f->columns[static_cast<std::size_t>(column - 1)].kind);
    report_grid(field, f, Grid_Call::Clear_Cell, column, row);
}

// ---- option cells ----

void WGridPutMenu(int field, int column, const std::vector<std::string>& items) {
    Field_Model* f = grid_field(field);
    // The column is tested before it is used as an index; one of another kind fails like a missing
    // one.
    if (f && (!has_column(*f, column) || f->columns[static_cast<std::size_t>(column - 1)].kind != Cell_Kind::Option))
        f = nullptr;
    if (f) {
        f->columns[static_cast<std::size_t>(column - 1)].items = items;
        for (int r = 1; r <= f->rows; ++r) {
            Cell_Model& c = *cell_of(*f, column, r);
            // Cells keep the number of their choice and take the text now found under it. A choice
            // of 3 with just two new items left becomes 0 with an empty text.
            if (c.integer > static_cast<long>(items.size())) c.integer = 0;
            c.text = c.integer > 0 ? items[static_cast<std::size_t>(c.integer - 1)] : std::string();
        }
    }
    report_grid(field, f, Grid_Call::Put_Menu, column, 0);
}

void WGridPutCellOption(int field, int column, int row, int option) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Option, c);
    const std::vector<std::string>* items = f ? &f->columns[static_cast<std::size_t>(column - 1)].items : nullptr;
    // 0 stands for no choice and is allowed. On a bad number both pointers are dropped, so the
    // cell stays as it was and the report sets the error.
    if (items && (option < 0 || option > static_cast<int>(items->size()))) {
        f = nullptr;
        c = nullptr;
    }
    if (c) {
        c->integer = option;
        c->text = option > 0 ? (*items)[static_cast<std::size_t>(option - 1)] : std::string();
    }
    report_grid(field, f, Grid_Call::Put_Option, column, row);
}

// Returns the number and the text of the choice; 0 with an empty text is the answer for no choice
// and for a missing cell alike, and only the error tells them apart.
int WGridGetCellMenu(int field, int column, int row, std::string& text) {
    Cell_Model* c = nullptr;
    Field_Model* f = grid_cell(field, column, row, Cell_Kind::Option, c);
    report_grid(field, f, Grid_Call::Get_Menu, column, row);
    text = c ? c->text : std::string();
    return c ? static_cast<int>(c->integer) : 0;
}

int WGridGetCellMenu(int field, int column, int row) {
    std::string text;
    return WGridGetCellMenu(field, column, row, text);
}

// ---- cell colours, the grid's state ----

void WGridColourCell(int field, int column, int row, Colour text, std::optional<Colour> background) {
    Field_Model* f = grid_field(field);
    Cell_Model* c = f ? cell_of(*f, column, row) : nullptr;
    if (!c) f = nullptr;
    if (c) {
        // The text colour is always set by this call, while a nullopt background removes one set
        // earlier.
        c->text_colour = text;
        c->background = background;
    }
    report_grid(field, f, Grid_Call::Colour_Cell, column, row);
}

std::optional<Colour> Grid_Cell_Text_Colour(int field, int column, int row) {
    Field_Model* f = grid_field(field);
    const Cell_Model* c = f ? cell_of(*f, column, row) : nullptr;
    return c ? c->text_colour : std::nullopt;
}

std::optional<Colour> Grid_Cell_Background(int field, int column, int row) {
    Field_Model* f = grid_field(field);
    const Cell_Model* c = f ? cell_of(*f, column, row) : nullptr;
    return c ? c->background : std::nullopt;
}

void WGridState(int field, Cell_State state) {
    Field_Model* f = grid_field(field);
    if (f && state != Cell_State::Enabled && state != Cell_State::Disabled && state != Cell_State::Read_Only)
        f = nullptr;
    // Kept beside the states of the cells and not written into them, so enabling the grid again
    // brings each cell back with its own state.
    if (f) f->grid_state = state;
    report_grid(field, f, Grid_Call::State, 0, 0);
}

Cell_State Grid_State(int field) {
    Field_Model* f = grid_field(field);
    return f ? f->grid_state : Cell_State::Disabled;
}

// ---- cell moves, the current message, the last error ----

Grid_Cell_Move WInfoGridCell() {
    // Reads the message last taken by Get_Message or Peek_Message, so it has to be asked before
    // the next one is taken. For a message that is no cell move the result is whatever its cell
    // members hold.
    const Message& m = gui().current_message;
    const Grid_Cell_Move move{m.cell_left_column, m.cell_left_row, m.cell_entered_column, m.cell_entered_row};
    gui().backend->info_called(Info_Call::Grid_Cell, move, 0);
    return move;
}

Grid_Cell_Move Grid_Current_Cell(int field) {
    Field_Model* f = grid_field(field);
    // The current cell is given as the entered one, with the left pair 0; all zeros mean no
    // current cell or no grid.
    return f ? Grid_Cell_Move{0, 0, f->current_column, f->current_row} : Grid_Cell_Move{};
}

int WInfoError() {
    const int error = gui().last_error;
    // Reading the error clears it, so a second call gives Error_None until something fails again.
    // A successful call does not clear it, so it may stem from any call since the last reading.
    gui().last_error = Error_None;
    gui().backend->info_called(Info_Call::Error, {}, error);
    return error;
}

// Moves the user into a cell and reports where he came from. A read-only grid can be entered, and
// the states of column and cell are not asked, as those matter only when the cell is edited.
std::string User_Enters_Cell(int dialog, int field, int column, int row, Grid_Cell_Move& move) {
    move = {};
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Grid) return field_name(dialog, field) + " is not a grid";
    if (f->grid_state == Cell_State::Disabled) return field_name(dialog, field) + " is disabled (WGridState)";
    if (!cell_of(*f, column, row))
        return field_name(dialog, field) + " has no cell in column " + std::to_string(column) + ", row " +
               std::to_string(row) + " (" + std::to_string(f->columns.size()) + " columns, " +
               std::to_string(f->rows) + " rows)";
    // Built from the old current cell before it is overwritten; 0, 0 on the left side means that
    // the user was in no cell. Entering the same cell again gives a move with both sides equal.
    move = {f->current_column, f->current_row, column, row};
    f->current_column = column;
    f->current_row = row;
    return {};
}

// ---- tree views by the kit's names ----

void WDialogInsertTreeViewItem(int field, int relative, Tree_Relation relation, int id, std::string_view text) {
    WTreeInsertItem(field, relative, relation, id, text);
}

int WDialogGetTreeView(int field) { return WTreeGetSelected(field); }

namespace {
// The counterpart of tree_item for changing an item. It takes a null field and answers with null,
// so callers can chain the two lookups and test once.
Tree_Item* tree_entry(Field_Model* f, int id) {
    if (!f) return nullptr;
    for (auto& t : f->tree)
        if (t.id == id) return &t;
    return nullptr;
}
}  // namespace

void WDialogSetTreeViewString(int field, int id, std::string_view text) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    Tree_Item* t = tree_entry(f, id);
    if (t) t->text = std::string(text);
    // An unknown item is passed on as a null field, which makes it an error like a missing tree.
    report_tree(field, t ? f : nullptr, Tree_Call::Set_String, id);
}

void WDialogSetTreeViewState(int field, int id, Tree_State state) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    Tree_Item* t = tree_entry(f, id);
    const int k = static_cast<int>(state);
    // Guards against numbers converted to the enumeration. Values 0 and 1 concern expanding, 2 and
    // 3 the check mark, so one call changes one of the two and leaves the other as it is.
    if (t && k >= 0 && k <= 3) {
        if (k <= 1) t->expanded = state == Tree_State::Expanded;
        else {
            // Setting a check state is what gives the item a check box; until then
            // User_Checks_Tree_Item refuses to tick it.
            t->checkable = true;
            t->checked = state == Tree_State::Checked;
        }
    } else {
        t = nullptr;
    }
    report_tree(field, t ? f : nullptr, Tree_Call::Set_State, id);
}

Tree_Item_State WDialogGetTreeViewState(int field, int id) {
    Field_Model* f = dialog_field(field, {Field_Kind::Tree});
    Tree_Item* t = tree_entry(f, id);
    report_tree(field, t ? f : nullptr, Tree_Call::Get_State, id);
    return t ? Tree_Item_State{t->expanded, t->checked} : Tree_Item_State{};
}

std::string User_Checks_Tree_Item(int dialog, int field, int id, bool on) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Tree) return field_name(dialog, field) + " is not a tree";
    Tree_Item* t = tree_entry(f, id);
    if (!t) return field_name(dialog, field) + " has no item " + std::to_string(id);
    if (!t->checkable) return "item " + std::to_string(id) + " of " + field_name(dialog, field) + " has no check box";
    t->checked = on;
    return {};
}

std::string User_Expands_Tree_Item(int dialog, int field, int id, bool expanded) {
    Field_Model* f = nullptr;
    std::string why = reachable(dialog, field, f);
    if (!why.empty()) return why;
    if (f->kind != Field_Kind::Tree) return field_name(dialog, field) + " is not a tree";
    Tree_Item* t = tree_entry(f, id);
    if (!t) return field_name(dialog, field) + " has no item " + std::to_string(id);
    // Set even for an item without children, where nothing becomes visible by it; repeating the
    // same state is accepted as well.
    t->expanded = expanded;
    return {};
}

}  // namespace kestrel::gui
