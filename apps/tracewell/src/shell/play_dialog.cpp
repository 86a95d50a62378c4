// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/play_dialog.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/gui/core.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/preferences.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

using gui::Field_Kind;

namespace {

// The state of one run of the dialog.
struct Play_Run {
    int current = 1;  // the profile shown last, 1-based
    int interval = 1000;
    bool playing = false;
    bool first_display = true;
};

std::string cut(std::string_view text, std::size_t length) {
    text = core::trim_right(text);
    return std::string(text.substr(0, std::min(text.size(), length)));
}

void hide_all() {
    auto& shown = Store().Selected;
    std::fill(shown.begin(), shown.end(), false);
}

// The three check boxes as the user left them: the model is current for
// every backend (a headless `check` queues no message), so they are read
// where they act rather than kept from field-change messages.
bool ticked(int box) {
    gui::WDialogSelect(Play_Dialog_Id);
    return gui::WDialogGetCheckBox(box);
}

// The common tail of every move: the dialog names profile k, then the main
// window is redrawn with the profiles now shown.
void show_profile(Play_Run& run, int k) {
    Profile_Store& s = Store();
    gui::WDialogSelect(Play_Dialog_Id);
    gui::WDialogPutProgressBar(Play_Progress, k);
    gui::WDialogPutString(Play_File, cut(s.Record(k).File_Name, 250));
    gui::WDialogPutString(Play_Title, cut(s.Pattern(k).title, 180));
    // A profile without a temperature blanks the field: the previous
    // profile's temperature is not this one's.
    const float t = s.Pattern(k).sample_temperature;
    gui::WDialogPutString(Play_Temperature, t > 0.0001f ? Play_Temperature_Text(t, run.first_display) : "");
    run.first_display = false;
    Plot_Profiles();
    gui::WDialogSelect(Play_Dialog_Id);
}

void set_idle_buttons(bool idle) {
    const auto state = idle ? gui::Field_State::Enabled : gui::Field_State::Disabled;
    gui::WDialogSelect(Play_Dialog_Id);
    gui::WDialogFieldState(Play_Start, state);
    gui::WDialogFieldState(Play_Step, state);
}

void end_playing(Play_Run& run) {
    set_idle_buttons(true);
    gui::Stop_Timer(Play_Timer);
    run.playing = false;
}

// One step forward (or backward with "Reverse"); from_timer tells a timer's
// step from the user's.
void advance(Play_Run& run, bool from_timer) {
    const int n = Store().Profile_Count;
    const bool repeat = ticked(Play_Auto_Repeat);
    bool stayed = false;
    if (ticked(Play_Reverse)) {
        if (run.current != 1) {
            --run.current;
        } else if (repeat) {
            run.current = n;
            hide_all();
        } else {
            stayed = true;
        }
    } else {
        if (run.current != n) {
            ++run.current;
        } else if (repeat) {
            run.current = 1;
            hide_all();
        } else {
            stayed = true;
        }
    }
    // The end of the list without auto repeat ends playing; a step by hand
    // there shows the same profile again.
    if (stayed && from_timer) end_playing(run);
    if (!ticked(Play_Keep)) hide_all();
    Store().Selected[static_cast<std::size_t>(run.current - 1)] = true;
    show_profile(run, run.current);
}

bool main_window_expose(const gui::Message& m) {
    return m.kind == gui::Message_Kind::Expose &&
           (m.window == gui::Root_Window || (Shell().Main_Canvas > 0 && m.window == Shell().Main_Canvas));
}

}  // namespace

gui::Dialog_Resource Play_Profiles_Resource() {
    return {Play_Dialog_Id,
            "Playing control",
            {{1001, Field_Kind::Group_Box, "Controls"},
             {1014, Field_Kind::Label, "Speed"},
             {Play_Speed, Field_Kind::Track_Bar, ""},
             {1011, Field_Kind::Label, "0.2 files/s"},
             {1012, Field_Kind::Label, "10 files/s"},
             {Play_Auto_Repeat, Field_Kind::Check_Box, "Auto repeat"},
             {Play_Reverse, Field_Kind::Check_Box, "Reverse"},
             {Play_Keep, Field_Kind::Check_Box, "Keep"},
             {1031, Field_Kind::Label, "Profile :"},
             {Play_File, Field_Kind::Label, ""},
             {1010, Field_Kind::Label, "Title :"},
             {Play_Title, Field_Kind::Label, ""},
             {1013, Field_Kind::Label, "Temperature :"},
             {Play_Temperature, Field_Kind::Label, ""},
             {Play_Progress, Field_Kind::Progress_Bar, ""},
             {Play_Start, Field_Kind::Push_Button, "Play"},
             {Play_Pause, Field_Kind::Push_Button, "Pause"},
             {Play_Stop, Field_Kind::Push_Button, "Stop"},
             {Play_Step, Field_Kind::Push_Button, "Step"},
             {Play_Close, Field_Kind::Push_Button, "Close"}}};
}

int Play_Interval(int position) noexcept {
    return 10000 / std::clamp(position, Play_Speed_Min, Play_Speed_Max);
}

std::string Play_Temperature_Text(float kelvin, bool first_display) {
    const float celsius = kelvin - 273.16f;
    return core::fmt_fixed(kelvin, 8, 2) + (first_display ? " K   " : " K    ") + core::fmt_fixed(celsius, 8, 2) +
           " C";
}

void Play_Profiles_Dialog() {
    Profile_Store& s = Store();
    const int n = s.Profile_Count;
    if (n < 1) Program_Fault("Fault /pwk_dialogs/Play_Profiles_Dialog/001 no profile loaded");
    // 1. What the main window shows comes back on exit; meanwhile every
    // profile is drawn in the first style.
    const std::array<bool, Max_Profiles> saved_shown = s.Selected;
    auto& styles = Preferences().Multi_Line_Styles;
    const auto saved_styles = styles;
    std::fill(styles.begin() + 1, styles.end(), styles[0]);
    // 2-4. The dialog at its start: profile 1 alone, speed 10 (1000 ms).
    gui::Register_Dialog(Play_Profiles_Resource());
    gui::WDialogLoad(Play_Dialog_Id);
    gui::WDialogRangeProgressBar(Play_Progress, 1, n);
    gui::WDialogRangeTrackBar(Play_Speed, Play_Speed_Min, Play_Speed_Max);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    Play_Run run;
    run.interval = Play_Interval(Play_Speed_Start);
    gui::WDialogPutTrackBar(Play_Speed, Play_Speed_Start);
    hide_all();
    s.Selected[0] = true;
    gui::WDialogPutCheckBox(Play_Auto_Repeat, true);
    gui::WDialogPutCheckBox(Play_Reverse, false);
    gui::WDialogPutCheckBox(Play_Keep, false);
    show_profile(run, 1);

    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (main_window_expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.kind == gui::Message_Kind::Timer) {
            // Stop_Timer drops a waiting expiry, so one arrives only while playing.
            if (m.value1 == Play_Timer && run.playing) advance(run, true);
            continue;
        }
        if (m.window != Play_Dialog_Id) continue;
        gui::WDialogSelect(Play_Dialog_Id);
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Field_Changed) {
            if (m.value1 == Play_Speed) {
                run.interval = Play_Interval(gui::WDialogGetTrackBar(Play_Speed));
                if (run.playing) gui::Start_Timer(Play_Timer, run.interval);
            }
            continue;
        }
        if (m.kind != gui::Message_Kind::Push_Button) continue;
        const int button = m.value1;
        if (button == Play_Close || button == 2) break;
        if (button == Play_Start) {
            run.playing = true;
            set_idle_buttons(false);
            gui::Start_Timer(Play_Timer, run.interval);
        } else if (button == Play_Pause) {
            end_playing(run);
        } else if (button == Play_Stop) {
            end_playing(run);
            run.current = 1;
            if (!ticked(Play_Keep)) hide_all();
            s.Selected[0] = true;
            show_profile(run, 1);
        } else if (button == Play_Step) {
            advance(run, false);
        }
    }

    // Closing: the timer stopped, the dialog gone, the flags and styles back.
    gui::Stop_Timer(Play_Timer);
    gui::WDialogSelect(Play_Dialog_Id);
    gui::WDialogUnload();
    s.Selected = saved_shown;
    styles = saved_styles;
}

void Wire_Play_Commands(Command_Handlers& c) {
    // The dialog leaves the last frame on the window: the plot is drawn
    // again with the flags and styles it restored.
    c.Set(40158, [] {
        Play_Profiles_Dialog();
        Plot_Profiles();
    });
}

}  // namespace kestrel::tracewell
