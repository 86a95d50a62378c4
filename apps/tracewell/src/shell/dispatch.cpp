// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/dispatch.hpp"

#include <algorithm>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/program_end.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/win.hpp"
#include "shell/resources.hpp"

namespace kestrel::tracewell {

namespace {

// The command table of the main window: each command of the menus and tool
// bars with the routine (or action) its handler runs. Ids of the range that
// are missing here have no entry and do nothing.
constexpr Command_Entry entries[] = {
    {40002, "Save_Background_Points"},
    {40005, "Exit_Path"},
    {40009, "Save_Buffer_File"},
    {40010, "Save_Peaks_File FreeFormat"},
    {40014, "Load_Data_Files"},
    {40015, "Load_Buffer_File"},
    {40016, "Open_Prf_File"},
    {40017, "Change_Xspace d-space"},
    {40018, "About dialog 103"},
    {40019, "Reset_Profiles"},
    {40020, "Smooth_Revavuz"},
    {40021, "Focus_Y_Range"},
    {40022, "Model3D_Main"},
    {40023, "ShowProfile_Config"},
    {40025, "Sort_Profiles_Dialog"},
    {40026, "Normalize_Monitor_Dialog"},
    {40027, "plot_graph2d"},
    {40028, "Plot_Graph3D"},
    {40030, "Open_Quick_View_Window"},
    {40031, "Plot_Graph2D_Contour"},
    {40033, "Preferences_Dialog"},
    {40034, "Admin_Excluded_Regions_Dialog"},
    {40036, "Focus_Profile_Dialog"},
    {40037, "Delete_Profiles_Dialog"},
    {40038, "Open_File_By_Extension 1"},
    {40042, "Change_Xspace 2theta"},
    {40043, "Change_Xspace TOF"},
    {40044, "Export_Plot_File"},
    {40067, "Open_File_By_Extension 2"},
    {40068, "Open_File_By_Extension 3"},
    {40069, "Open_File_By_Extension 4"},
    {40070, "Open_File_By_Extension 5"},
    {40076, "Tracewell news"},
    {40079, "Download Kestrel Suite"},
    {40080, "Download Tracewell"},
    {40081, "Change_Xspace s-space"},
    {40082, "Kestrel user's guide"},
    {40084, "Kestrel manual HTML"},
    {40085, "Kestrel manual PDF"},
    {40086, "Latticeview user's guide"},
    {40087, "Change_Wavelength_Dialog"},
    {40088, "Change_Dtt_Dialog"},
    {40089, "Change_Xspace q-space"},
    {40090, "Smooth_Polynomial"},
    {40092, "Auto_Detect_Peaks"},
    {40093, "Insert peak"},
    {40094, "Delete peak"},
    {40095, "Profile fitting Enable"},
    {40096, "Peak detection Enable"},
    {40097, "Peak detection Disabled"},
    {40098, "Save_Peaks_File BisectixFormat"},
    {40099, "Profile fitting Disabled"},
    {40100, "Sum_Profiles summation"},
    {40101, "Difference_Profiles"},
    {40102, "Copy profile"},
    {40104, "Edit control file"},
    {40105, "Drag plot on"},
    {40106, "Window left"},
    {40107, "Text editor"},
    {40108, "Run Latticeview"},
    {40109, "Window right"},
    {40110, "Select excluded regions"},
    {40111, "View target at centre"},
    {40113, "Drag plot off"},
    {40115, "Scale_Y_Dialog"},
    {40116, "Window right end"},
    {40117, "Run Ctlcraft"},
    {40118, "Window up"},
    {40119, "Window down"},
    {40121, "Kestrel news text"},
    {40122, "Print_Plot"},
    {40123, "Sum_Profiles average"},
    {40124, "Scale_X_Dialog"},
    {40125, "Plot_Graph3D_Surface"},
    {40128, "Console"},
    {40129, "Run GLinkmeter"},
    {40130, "Web site"},
    {40132, "File explorer"},
    {40133, "Window left end"},
    {40134, "Run Mapforge"},
    {40135, "Run_Refinement_Program"},
    {40136, "Contract graph"},
    {40137, "Expand graph"},
    {40138, "Background Enable"},
    {40139, "Background Disabled"},
    {40141, "Shift_Profiles_Dialog"},
    {40142, "Run Symmodes"},
    {40144, "Insert point"},
    {40145, "Delete point"},
    {40146, "Profile fitting Clear all"},
    {40147, "Peak detection Clear all"},
    {40148, "Background Clear all"},
    {40149, "Offset_Align_Dialog"},
    {40150, "Start/Repeat Refinement"},
    {40151, "Add_Excluded_Region_Dialog"},
    {40154, "HKLGen_Dialog"},
    {40155, "Generic_Graphics_Window file"},
    {40156, "Kestrel news HTML"},
    {40157, "Open_Raw_TwoAxis"},
    {40158, "Play_Profiles_Dialog"},
    {40159, "Auto_Detect_Background"},
    {40160, "Save_Peaks_File ItoFormat"},
    {40161, "Run_Temperature_Sequence"},
    {40162, "Multiply_Shift_Profiles"},
    {40163, "Apply_Efficiency_Correction"},
    {40169, "Graphics_2D_Mode"},
    {40177, "Save_Peaks_File propseekFormat"},
    {40178, "Run Propseek"},
    {40179, "Generic_Graphics_Window"},
    {40180, "Auto_Detect_Satellites"},
    {40188, "Run Bisectix06"},
    {40191, "Save_Peaks_File TreorFormat"},
    {40192, "Run ITO"},
    {40193, "Run TREOR-90"},
    {40194, "Auto_Detect_Fit_Peaks"},
    {40197, "Run Rawpull"},
    {40207, "Run_Pair_Distribution_Program"},
    {40208, "Export_Free_Dat"},
    {40209, "Export_Xys"},
    {40210, "View_Numor_Header"},
    {40211, "Load_Powder_Numors"},
    {40212, "Open_Numor_Files"},
    {40213, "Write_Gni_From_Atoms"},
    {40216, "K-alpha1"},
    {40217, "K-alpha2"},
    {40218, "K-beta"},
    {40219, "L-alpha1 (W)"},
    {40220, "Spectral lines Enable"},
    {40221, "Spectral lines Disabled"},
    {40222, "Spectral_Lines_Dialog"},
    {40224, "Read_Pik_File"},
    {40225, "Edit PIK file"},
};

// The table by slot: id - First_Command_Id.
struct Slot_Table {
    // Value-initialised, so a slot without an entry holds a null pointer, which is how
    // Find_Command_Entry recognises an id that has no command.
    std::array<const Command_Entry*, Command_Table_Size> slot{};
    // Runs at compile time because slot_table is constexpr. An entry with an id outside
    // First_Command_Id to Last_Command_Id would index past the array and stop the build, so widen
    // the range before adding such an id. Two entries with the same id do compile, and the later
    // one takes the slot.
    constexpr Slot_Table() {
        for (const Command_Entry& e : entries)
            slot[static_cast<std::size_t>(e.id - First_Command_Id)] = &e;
    }
};
// Holds pointers into entries, which is possible in a constant because that array has static
// storage.
constexpr Slot_Table slot_table;

// Both ends belong to the range.
constexpr bool in_table(int id) noexcept {
    return id >= First_Command_Id && id <= Last_Command_Id;
}
// Valid only for an id that passed in_table: a smaller id gives a negative difference, which the
// cast turns into a huge index.
constexpr std::size_t slot_of(int id) noexcept {
    return static_cast<std::size_t>(id - First_Command_Id);
}

// Greyed in the menu and on the tool bar, with no entry.
constexpr int crystallographic_calc = 40140;

}  // namespace

// The span views the static table itself, so it stays valid for the whole run and follows table
// order.
std::span<const Command_Entry> Command_Entries() {
    return entries;
}

// Null has two causes: an id outside the range, and one inside it without an entry, such as 40003.
// The range test must come before the lookup, as the slot is read without a bounds check.
const Command_Entry* Find_Command_Entry(int id) noexcept {
    return in_table(id) ? slot_table.slot[slot_of(id)] : nullptr;
}

// Refuses an id without an entry, which also keeps slot_of within the array. A second call for the
// same id replaces the first routine. An empty routine is accepted and returns true, but the
// command then counts as unwired.
bool Command_Handlers::Set(int id, std::function<void()> routine) {
    if (!Find_Command_Entry(id)) return false;
    slots_[slot_of(id)] = std::move(routine);
    return true;
}

// The entry test stands first so that slots_ is never indexed with an id outside the range.
bool Command_Handlers::Wired(int id) const noexcept {
    return Find_Command_Entry(id) && static_cast<bool>(slots_[slot_of(id)]);
}

// True means that a routine was called, not that it succeeded; for an unknown or unwired id
// nothing happens and the result is false.
bool Command_Handlers::Run(int id) const {
    if (!Wired(id)) return false;
    slots_[slot_of(id)]();
    return true;
}

// Collects the ids in table order from the handlers as they are now; routines set later do not
// change a list already returned.
std::vector<int> Unwired_Commands(const Command_Handlers& handlers) {
    std::vector<int> ids;
    for (const Command_Entry& e : entries)
        if (!handlers.Wired(e.id)) ids.push_back(e.id);
    return ids;
}

// Three cases: 40140 is never available; an id without an entry, such as 40003, is available
// because no routine is expected for it; any other id is available once its routine is set.
bool Command_Available(const Command_Handlers& handlers, int id) noexcept {
    if (id == crystallographic_calc) return false;
    return !Find_Command_Entry(id) || handlers.Wired(id);
}

// Only greys items and enables none, so call it after the handlers are set: a command wired later
// stays grey until something else enables it.
void Disable_Unwired_Commands(const Command_Handlers& handlers) {
    for (int id : Unwired_Commands(handlers))
        gui::WMenuSetState(id, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Disabled);
    // Done apart from the loop, which goes through the table and so cannot reach an id that has no
    // entry.
    gui::WMenuSetState(crystallographic_calc, gui::Menu_State_Kind::Item_Enabled,
                       gui::Item_State::Disabled);
}

// Trailing blanks are dropped, so a blank-padded "multi   " matches. The move mode matters only
// for "single" and "multi"; with "calculation" and the other words it is ignored, even when out of
// range.
Pointer_Target Choose_Pointer_Routine(std::string_view plot_mode, int move_mode) noexcept {
    const std::string_view mode = core::trim_right(plot_mode);
    if (mode == "single" || mode == "multi") {
        switch (move_mode) {
            case 0:
                return Pointer_Target::Cursor;
            case 1:
                return Pointer_Target::Drag_Plot;
            case 2:
                return Pointer_Target::Sel_Excl_Reg;
            case 3:
                return Pointer_Target::Offset_Align;
            case 4:
                return Pointer_Target::Scale_Y;
            case 5:
                return Pointer_Target::Scale_X;
            default:
                // Reports a move mode outside 0 to 5 as a value, leaving dispatch_pointer to raise
                // the fault, so that the choice itself has no side effects.
                return Pointer_Target::Fault;
        }
    }
    if (mode == "calculation") return Pointer_Target::Cursor;
    if (mode == "graph2dcontour") return Pointer_Target::Graph2D_Contour;
    if (mode == "graph3d" || mode == "graph3dsurf") return Pointer_Target::Graph3D;
    return Pointer_Target::Nothing;  // "none" and any other word
}

// The one state shared by the whole shell, built at the first call. Route_Message writes the
// current message and window here, and handlers that take no arguments read them back.
Shell_State& Shell() {
    static Shell_State state;
    return state;
}

namespace {

// The overloads of call let dispatch_pointer treat its routines alike: the type of the member
// picks the version, and an empty routine is skipped.
void call(const Pointer_Routines::Plain& f, const gui::Message& m) {
    if (f) f(m);
}

// For routines that also need the profile selection, which is taken from the shared state at the
// moment of the call.
void call(const Pointer_Routines::With_Flags& f, const gui::Message& m) {
    if (f) f(m, Shell().Selected_Profile_Flags);
}

// Turns the choice into a call. A new Pointer_Target needs a case here as well as in
// Choose_Pointer_Routine, or its messages are dropped.
void dispatch_pointer(const gui::Message& m, const Pointer_Routines& p, std::string_view plot_mode,
                      int move_mode) {
    switch (Choose_Pointer_Routine(plot_mode, move_mode)) {
        case Pointer_Target::Nothing:
            break;
        case Pointer_Target::Cursor:
            call(p.MouseMovement_Cursor, m);
            break;
        case Pointer_Target::Drag_Plot:
            call(p.MouseMovement_DragPlot, m);
            break;
        case Pointer_Target::Sel_Excl_Reg:
            call(p.MouseMovement_SelExclReg, m);
            break;
        case Pointer_Target::Offset_Align:
            call(p.MouseMovement_OffsetAlign, m);
            break;
        case Pointer_Target::Scale_Y:
            call(p.MouseMovement_ScaleY, m);
            break;
        case Pointer_Target::Scale_X:
            call(p.MouseMovement_ScaleX, m);
            break;
        case Pointer_Target::Graph2D_Contour:
            call(p.MouseMovement_graph2dcontour, m);
            break;
        case Pointer_Target::Graph3D:
            call(p.MouseMovement_Graph3D, m);
            break;
        case Pointer_Target::Fault:
            Program_Fault(Unknown_Move_Mode_Fault);
    }
}

void call(const std::function<void()>& f) {
    if (f) f();
}

}  // namespace

// The main plot can be exposed under two numbers, the root window's and its canvas's. The test for
// a canvas above 0 keeps an unset canvas number from matching a message's window.
bool Main_Window_Expose(const gui::Message& m) noexcept {
    return m.kind == gui::Message_Kind::Expose &&
           (m.window == gui::Root_Window || (Shell().Main_Canvas > 0 && m.window == Shell().Main_Canvas));
}

void Main_Window_Message(const gui::Message& message, const Main_Window_Routines& routines,
                         std::string_view plot_mode, int move_mode) {
    switch (message.kind) {
        case gui::Message_Kind::Menu:
            // For a menu message value1 is the command id. The result is dropped, so choosing an
            // unwired command does nothing and gives no notice.
            routines.commands.Run(message.value1);
            break;
        case gui::Message_Kind::Mouse_Down:
        case gui::Message_Kind::Mouse_Up:
        case gui::Message_Kind::Mouse_Move:
            // Button down, button up and movement take the same route; the routine chosen gets the
            // whole message and can tell them apart by its kind.
            dispatch_pointer(message, routines.pointer, plot_mode, move_mode);
            break;
        case gui::Message_Kind::Expose:
            call(routines.Refresh_Plot_Overlays);
            break;
        case gui::Message_Kind::Resize:
            call(routines.Plot_Profiles);
            break;
        case gui::Message_Kind::Close_Request:
            call(routines.Exit_Path);
            break;
        default:
            break;  // push buttons, keys, field changes and the rest
    }
}

// Stores the message and its window before any handler runs, because the handlers take no
// arguments and depend on Shell(). The tests below are separate, not a chain, and each reads
// Current_Window afresh, so a handler that changes it also affects the tests after it.
void Route_Message(const gui::Message& message, const Window_Handlers& handlers) {
    Shell_State& s = Shell();
    s.Current_Message = message;
    // Drawing areas have window numbers of their own. A message from the main canvas is counted as
    // the root window's, so ihand_winroot gets it; Current_Message.window keeps the number that
    // arrived.
    s.Current_Window = message.window == s.Main_Canvas ? gui::Root_Window : message.window;
    // Does the same for the quick view's canvas and must follow the line above, whose result it
    // replaces. A negative canvas number never matches.
    if (s.Quick_View_Canvas >= 0 && message.window == s.Quick_View_Canvas) s.Current_Window = s.Quick_View_Window;
    if (s.Current_Window == gui::Root_Window) call(handlers.ihand_winroot);
    // While Quick_View_Window equals Root_Window there is no separate window to serve; without the
    // first test each root message would go to this handler as well. The viewer's test below works
    // the same way.
    if (s.Quick_View_Window != gui::Root_Window && s.Current_Window == s.Quick_View_Window)
        call(handlers.ihand_winqvprf);
    if (s.Viewer_Window != gui::Root_Window && s.Current_Window == s.Viewer_Window)
        call(handlers.Ihand_Viewer_Window);
    if (s.Current_Window == Clipboard_Dialog) call(handlers.Ihand_Dialog_128);
    if (s.Current_Window == HKLGen_Dialog_Id) call(handlers.Ihand_HKLGen_Dialog);
}

// Expects Route_Message to have stored the message first. Button 2 and a close request both close
// the window; other messages do no more than select it.
void Ihand_Viewer_Window() {
    Shell_State& s = Shell();
    gui::Select_Window(s.Viewer_Window);
    const gui::Message& m = s.Current_Message;
    const bool cancel = m.kind == gui::Message_Kind::Push_Button && m.value1 == 2;
    if (cancel || m.kind == gui::Message_Kind::Close_Request)
        gui::WindowCloseChild(s.Viewer_Window);
}

void Ihand_Dialog_128() {
    Shell_State& s = Shell();
    // A reference into the shared state, not a copy: routing another message while this handler
    // runs would change what m shows.
    const gui::Message& m = s.Current_Message;
    const bool button = m.kind == gui::Message_Kind::Push_Button;
    if (button && m.value1 == Clipboard_Clear_Button) {
        // The calls that write the field and unload the dialog name no dialog themselves, so the
        // right one has to be selected before each. Clearing writes a single blank and leaves the
        // dialog open.
        gui::WDialogSelect(Clipboard_Dialog_Id);
        gui::WDialogPutString(Clipboard_Text_Field, " ");
    } else if ((button && m.value1 == Clipboard_Close_Button) ||
               m.kind == gui::Message_Kind::Close_Request) {
        gui::WDialogSelect(Clipboard_Dialog_Id);
        gui::WDialogUnload();
        // Lowered together with the unload, so that the flag agrees with what is on screen.
        s.Clipboard_Open_Flag = false;
    }
}

// Has no exit of its own: it ends only when a handler ends the program or an exception leaves it.
// Each message is handled to the end before the next is fetched, so a slow routine holds up the
// whole interface.
void Message_Loop(const Window_Handlers& handlers) {
    for (;;) Route_Message(gui::Get_Message(), handlers);
}

}  // namespace kestrel::tracewell
