// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/view_commands.hpp"

#include <algorithm>
#include <limits>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/menu.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"

namespace kestrel::tracewell {

namespace {

// Moves the plot window, refocuses it, toggles the centred target and appends a copy of the first
// profile. The plotting commands change the shared plot state first and call Plot_Profiles last,
// so the repaint works from the new values. Move_Window does only the arithmetic on the window
// edges; Window_Move_Command adds the plot mode test before it and the repaint after it. Trailing
// blanks in the plot mode do not count in that test.
bool window_mode() {
    const std::string m(core::trim_right(Plot().PlotMode));
    return m == "single" || m == "multi" || m == "calculation";
}

// The extremes of the loaded profiles' abscissae.
void abscissa_range(float& lo, float& hi) {
    lo = std::numeric_limits<float>::max();
    // The lowest float is -max(), as min() is a small positive number. When no profile has points,
    // lo stays above hi, and Move_Window takes that as a reason to leave the window alone.
    hi = -std::numeric_limits<float>::max();
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& p = s.Pattern(i);
        if (p.npts < 1 || p.x.empty()) continue;
        lo = std::min(lo, p.xmin);
        hi = std::max(hi, p.xmax);
    }
}

}  // namespace

bool Move_Window(int command) {
    Plot_State& p = Plot();
    // Width and height are taken before any edge moves, so both edges shift by the same amount: a
    // window of 10 to 110 moved by 40106 becomes 0 to 100.
    const float w = p.WinXmax - p.WinXmin, h = p.WinYmax - p.WinYmin;
    float lo = 0, hi = 0;
    switch (command) {
        case 40133:  // All left: the window starts at the smallest abscissa
            abscissa_range(lo, hi);
            if (lo > hi) return true;
            p.WinXmin = lo;
            p.WinXmax = lo + w;
            return true;
        case 40116: {  // Right: the window ends at the largest abscissa
            abscissa_range(lo, hi);
            if (lo > hi) return true;
            // Keeps the width: with a window of 20 to 60 and a largest abscissa of 100 the shift
            // is 40, giving 60 to 100.
            const float shift = hi - p.WinXmax;
            p.WinXmax = hi;
            p.WinXmin += shift;
            return true;
        }
        case 40106:
            p.WinXmin -= 0.1f * w;
            p.WinXmax -= 0.1f * w;
            return true;
        case 40109:
            p.WinXmin += 0.1f * w;
            p.WinXmax += 0.1f * w;
            return true;
        case 40118:
            p.WinYmin -= 0.05f * h;
            p.WinYmax -= 0.05f * h;
            return true;
        case 40119:
            p.WinYmin += 0.05f * h;
            p.WinYmax += 0.05f * h;
            return true;
        case 40136:
            p.WinXmin -= 0.05f * w;
            p.WinXmax += 0.05f * w;
            return true;
        case 40137:
            // The step is a share of the present width, so this does not exactly undo 40136: 0 to
            // 100 expands to -5 to 105, whose width of 110 then contracts by 5.5 a side to 0.5 to
            // 99.5.
            p.WinXmin += 0.05f * w;
            p.WinXmax -= 0.05f * w;
            return true;
        default:
            return false;
    }
}

void Window_Move_Command(int command) {
    if (!window_mode()) {
        const bool x_move = command == 40106 || command == 40109 || command == 40116 || command == 40133;
        Program_Fault(x_move ? "/Fault: /pwk_win_root/ihand_winroot/035 Op. not permitted"
                             : "/Fault: /pwk_win_root/ihand_winroot/035 Op. not permited");
    }
    Move_Window(command);
    Plot_Profiles();
}

void Focus_Command() {
    Focus_Y_Range();
    if (!window_mode()) Program_Fault("Fault: pwk_win_root/ihand_win_root/017 focus no permited");
    Plot_Profiles();
}

void Target_At_Centre_Command() {
    Plot_State& p = Plot();
    p.TargetAtCentre = !p.TargetAtCentre;
    gui::WMenuSetState(Target_At_Centre_Item, gui::Menu_State_Kind::Item_Checked,
                       p.TargetAtCentre ? gui::Item_State::Checked : gui::Item_State::Unchecked);
    Plot_Profiles();
}

bool Copy_First_Profile(std::string& message) {
    Profile_Store& s = Store();
    const int n = s.Profile_Count;
    // The menu offers the copy only with a profile loaded; a full store
    // refuses it as every loader does.
    if (n < 1 || n + 1 > Max_Profiles) {
        message = n < 1 ? "No profile to copy" : "The maximum number of profiles has been attained!";
        return false;
    }
    Clear_Pattern(s.Pattern(n + 1));
    Clear_Prf_Data(s.Record(n + 1));
    Copy_Pattern(s.Pattern(1), s.Pattern(n + 1));
    Copy_Prf_Data(s.Record(1), s.Record(n + 1));
    auto& copy = s.Pattern(n + 1);
    // Title, file name and kind are set after the copy calls, so they replace whatever those
    // brought over from profile 1.
    copy.title = core::fixed("Copy of " + std::string(core::trim_right(s.Record(1).File_Name)),
                             instrument::Pattern_Title_Length);
    s.Record(n + 1).File_Name = "<copy>";
    s.Record(n + 1).Kind = "COPY";
    // Raised last, so the new slot counts as loaded only when it is completely filled.
    s.Profile_Count = n + 1;
    return true;
}

}  // namespace kestrel::tracewell
