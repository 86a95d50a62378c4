// SPDX-License-Identifier: GPL-3.0-or-later
// Core of the GUI layer: window ids, the Message record and the one FIFO of
// user actions that every loop reads, colours, item states, and the start and
// end of the layer with its backend (chosen at run time). Backend-neutral:
// no toolkit header. Depends on lib/core.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::gui {

// The root (main) window's id; child windows get ids from 1 up.
inline constexpr int Root_Window = 0;

// Kinds of user action, numbered as the programs' loops test them.
enum class Message_Kind : int {
    None = 0,
    Key = 1,
    Menu = 2,           // menu command or tool-bar button: value1 the item
    Push_Button = 3,    // push button of a dialog: value1 the button
    Mouse_Down = 4,     // value1 the button (1 left, 2 middle, 3 right)
    Mouse_Up = 5,
    Mouse_Move = 6,
    Expose = 7,
    Resize = 8,
    Close_Request = 9,
    Field_Changed = 10, // value1 the field
    Timer = 13,         // a timer's period has passed: value1 the timer (see Timers)
};

// The key-and-button state a pointer message (Mouse_Down, Mouse_Up,
// Mouse_Move) carries in value2: the sum of the bits of the keys and buttons
// held when it happened (a press holds its own button, a release no longer
// does), as the programs test it: 4 a left drag, 5 with Ctrl, 6 with Shift.
inline constexpr int Pointer_Ctrl = 1, Pointer_Shift = 2, Pointer_Left_Button = 4, Pointer_Middle_Button = 8,
                     Pointer_Right_Button = 16;
// Every bit of the state.
inline constexpr int Pointer_State_Bits = 31;

// One user action: the window (or dialog) it belongs to, two values and the
// pointer position in the window's graphics units (0..1 across it).
struct Message {
    Message_Kind kind = Message_Kind::None;
    int window = Root_Window;
    int value1 = 0;
    int value2 = 0;
    double x = 0.0;
    double y = 0.0;
    // A grid's Field_Changed: the cell (column, row) the user left and the
    // one entered (all 0 for other messages; see WInfoGridCell).
    int cell_left_column = 0, cell_left_row = 0;
    int cell_entered_column = 0, cell_entered_row = 0;
    // The pointer messages and the Resize of a dialog's OpenGL drawing area
    // (Field_Kind::Gl_Area): the area's field id, and the pointer in the
    // area's logical pixels from its top-left corner (y downwards; outside
    // the area during a drag the values go below 0 or beyond its size).
    // A window's 3-D view showing frames of object lists gives the pixel
    // too (field 0). 0 for every other message.
    int field = 0;
    int pixel_x = 0, pixel_y = 0;
};

// Waits for the next user action and takes it from the FIFO. In the headless
// backend a script that has no further action ends the program (status 1)
// naming the pending wait.
Message Get_Message();

// Takes the next action when one is queued (after letting the backend deliver
// what is pending), without waiting.
std::optional<Message> Peek_Message();

// Queues an action at the end of the FIFO (backends do; programs may).
void Post_Message(const Message& message);

// Drops every queued action.
void Clear_Messages();

// Switches the pointer messages of one kind on or off: Mouse_Move (pointer
// movement), Mouse_Down (button press), Mouse_Up (button release). While a
// kind is off the backend queues none of it (the Qt canvas ignores those
// actions; a headless script line of that kind is taken, queues nothing and
// is recorded with "queued":false); messages queued before stay queued.
// All three start on. Another kind is ignored (the call is still recorded).
void WMessageEnable(Message_Kind kind, bool on);

// Whether pointer messages of a kind are queued (true for the other kinds).
bool Message_Enabled(Message_Kind kind);

// A colour by its components.
struct Colour {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

// The kit's named colours ("Red", "Black", ...; any case); empty for another name.
std::optional<Colour> Named_Colour(std::string_view name);

// States of menu items and dialog fields.
enum class Item_State : int { Disabled = 0, Enabled = 1, Unchecked = 2, Checked = 3 };

// Starts the layer from the environment: KESTREL_GUI ("headless" or "qt";
// unset: qt when the program links the Qt backend, else headless),
// KESTREL_GUI_SCRIPT (the headless script file) and KESTREL_GUI_LOG (the
// headless record file). Every call of the layer starts it on first use; an
// unusable setting ends the program (status 1) with a message.
void Gui_Start();

// Ends the layer: closes every window and forgets all state (windows, FIFO,
// last pressed button), so that the next call starts afresh.
void Gui_End();

// "headless" or "qt": the backend in use (starting the layer when needed).
std::string_view Backend_Name();

// Whether a 3-D view (gl.hpp, gl_lists.hpp) can get an OpenGL context on
// this display (starting the layer when needed): false, with why saying so,
// when the platform gives none (the offscreen platform, an X server without
// GLX), where a view could not draw at all. A program with a 3-D view asks
// before it opens one. The headless backend always can.
bool Gl_Context_Available(std::string& why);

// ---- Timers -------------------------------------------------------------
// A program starts a timer of its own number with an interval in
// milliseconds; until it is stopped, the backend queues a Timer message
// (window Root_Window, value1 the timer) at the end of each period. A timer
// never has more than one expiry waiting in the FIFO: a period that ends
// while the last one is still queued adds nothing, so a slow program is not
// flooded. Starting a running timer starts it afresh with the new interval;
// starting or stopping a timer drops its expiry still queued, so none
// arrives after Stop_Timer. Timer numbers are positive and the interval at
// least 1 ms (any other call is ignored, and still recorded). The Qt backend
// uses a QTimer; the headless one passes no real time: its script line
// `timer` delivers the next expiry of the running timers. Gui_End stops
// every timer.
void Start_Timer(int timer, int interval_ms);
void Stop_Timer(int timer);
// Whether a timer runs, and its interval (0 when it does not run).
bool Timer_Running(int timer);
int Timer_Interval(int timer);

}  // namespace kestrel::gui
