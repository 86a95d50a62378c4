// SPDX-License-Identifier: GPL-3.0-or-later
#include "pointer/calc_edit.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "files/peak_files.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/pattern_ops.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "pointer/cursor.hpp"
#include "profile_ops/records.hpp"
#include "shell/dispatch.hpp"
#include "shell/launch_commands.hpp"

namespace kestrel::tracewell {

namespace {

// One float field of an array of records, indexed from 0, for Sort_Pairs.
template <class Record>
struct Field_View {
    // A borrowed pointer: the view is valid as long as the array of records stays in place.
    Record* records;
    float Record::*member;
    // Returns a reference even from a const view, so sorting through it writes into the records
    // themselves.
    float& operator[](int i) const { return records[i].*member; }
};

// Part 1 of the status bar holds the prompts; the mode word goes to part 5.
void status_text(std::string_view text) { gui::WindowOutStatusBar(1, text); }

// The 1-based k with x(k) <= x < x(k+1) among the first n abscissae
// (ascending): 1 at or below the first, n at or above the last.
int locate_1based(const Detected_Peak* peaks, int n, float x) {
    // Reads the first and last entries at once, so n must be at least 1. For abscissae 10, 20, 30,
    // a value of 25 gives 2, 10 gives 1 and 30 gives 3.
    if (x <= peaks[0].x) return 1;
    if (x >= peaks[n - 1].x) return n;
    int k = 1;
    while (k < n && peaks[k].x <= x) ++k;
    return k;
}

// Folds plain ASCII letters, independent of the locale, so "TOF " compares equal to "tof".
std::string lower_trimmed(std::string_view s) {
    std::string t(core::trim(s));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// A cancelled save also has a non-zero status; its message is the one failure that is not shown to
// the user.
void show_result(int status, const std::string& message) {
    if (status != 0 && message != "Cancelled") formats::Error_Message(message);
}

}  // namespace

// One shared object, alive until the program ends. The menu handlers set these flags and the click
// routines read them.
Pointer_Action_Flags& Pointer_Actions() {
    static Pointer_Action_Flags f;
    return f;
}

Calc_Mode_Flags& Calc_Flags() {
    static Calc_Mode_Flags f;
    return f;
}

// The meaning of a click depends on how far the fit has come: the first sets the lower background
// point, the second the upper one, and later ones add a peak or delete the one under the pointer.
// The Line_1_Set and Line_2_Set flags in the store carry this state from click to click.
void Edit_Fit_Peak(float x, float y, bool no_width) {
    Profile_Store& s = Store();
    Fit_Settings& f = s.Fit;
    if (!f.Line_1_Set) {
        f.Line_X1 = x;
        f.Line_Y1 = y;
        f.Line_1_Set = true;
        status_text("Select now the upper limit on background points");
        return;
    }
    if (!f.Line_2_Set) {
        f.Line_X2 = x;
        f.Line_Y2 = y;
        f.Line_2_Set = true;
        // Equal abscissae are refused too, since the interpolation below divides by their
        // difference. Line_2_Set is taken back while the first point stays, so the next click is
        // again read as the upper limit.
        if (f.Line_X1 >= f.Line_X2) {
            formats::Error_Message("ERROR: The maximal X-value CANNOT\r       be lower than the minimal X-value");
            f.Line_2_Set = false;
        } else {
            status_text("From now, you only need add/delete peaks into the range defined previously");
        }
        return;
    }
    const int count = std::clamp(s.Fit_Peak_Count, 0, Max_Fit_Peaks);
    if (count >= Max_Fit_Peaks) {
        formats::Info_Message("The maximum number of peaks to fit was reached!");
        return;
    }
    const float lo = f.Line_X1, hi = f.Line_X2;
    // Clicks outside the range are dropped without a message; the two limits themselves are
    // inside.
    if (x < lo || x > hi) return;
    // Height of the straight line through the two background points at x. With points (10, 100)
    // and (20, 200), a click at 15 gives 150.
    const float b = f.Line_Y1 + (x - lo) / (hi - lo) * (f.Line_Y2 - f.Line_Y1);
    float w = 0.0f;
    if (!no_width) {
        w = instrument::Measure_Peak_Width(s.Pattern(1), x, y, b);
        // A negative width means no usable measurement, and the click ends here with the list
        // unchanged.
        if (w < 0.0f) return;
    }
    // One thousandth of the range: for 10 to 20 it is 0.01, so a click within 0.01 of a listed
    // peak deletes that peak instead of adding a second one beside it.
    const float t = 0.001f * (hi - lo);
    for (int k = 0; k < count; ++k) {
        if (std::fabs(s.Fit_Peaks[static_cast<std::size_t>(k)].Position - x) > t) continue;
        // Closes the gap by moving the later entries down one place, which keeps their order.
        for (int j = k; j + 1 < count; ++j)
            s.Fit_Peaks[static_cast<std::size_t>(j)] = s.Fit_Peaks[static_cast<std::size_t>(j + 1)];
        // The vacated last entry is emptied: the marks are drawn up to the
        // first entry without a position.
        s.Fit_Peaks[static_cast<std::size_t>(count - 1)] = Fit_Peak{};
        s.Fit_Peak_Count = count - 1;
        status_text("A peak was deleted");
        return;
    }
    // New peaks go to the end in the order of the clicks; this list is not sorted. The limit test
    // above keeps count a valid index.
    Fit_Peak& p = s.Fit_Peaks[static_cast<std::size_t>(count)];
    p.Position = x;
    p.Intensity = y;
    p.Position_Set = true;
    if (!no_width) {
        p.Shift_Width = w;
        // The point at half height on the left flank, half a width before the peak. For x = 15, y
        // = 550, w = 0.4 and b = 150 it is 14.8 at height 350.
        p.Shift_A = x - w / 2.0f;
        p.Shift_B = b + (y - b) / 2.0f;
        p.Width_Set = true;
    }
    s.Fit_Peak_Count = count + 1;
    status_text("A peak was added");
}

// Acts just when exactly one of the insert and delete flags is on; with neither or both a click
// does nothing. The peaks are kept in ascending x, which locate_1based depends on.
void Edit_Detected_Peak(float x, float y) {
    const Pointer_Action_Flags& a = Pointer_Actions();
    Calculation_Marks& m = Calc_Marks();
    const int n = std::clamp(m.Detected_Count, 0, Max_Calc_Points);
    if (a.InsertPeakOn && !a.DeletePeakOn) {
        if (n >= Max_Calc_Points) {
            formats::Error_Message("The limit number of peaks has been attained!");
            return;
        }
        // With no neighbour to take a background from, the new peak gets 0.
        float background = 0.0f;
        if (n > 0) {
            // k counts from 1, so entries k - 1 and k of the array are the neighbours on either
            // side. With peaks at 10 and 20 and backgrounds 4 and 6, a click at 15 gives k = 1 and
            // background 5. At or beyond the last peak its background is taken alone.
            const int k = locate_1based(m.Detected_Peaks.data(), n, x);
            background = k < n ? 0.5f * (m.Detected_Peaks[static_cast<std::size_t>(k - 1)].background +
                                         m.Detected_Peaks[static_cast<std::size_t>(k)].background)
                               : m.Detected_Peaks[static_cast<std::size_t>(n - 1)].background;
        }
        // The background was worked out before this line because the search needs the list still
        // in order; the new entry at the end breaks that until the sort below.
        m.Detected_Peaks[static_cast<std::size_t>(n)] = {x, y, background};
        m.Detected_Count = n + 1;
        Detected_Peak* d = m.Detected_Peaks.data();
        // All three fields are handed over, so that height and background travel with their
        // abscissa.
        Sort_Pairs(Field_View<Detected_Peak>{d, &Detected_Peak::x}, Field_View<Detected_Peak>{d, &Detected_Peak::y},
                   n + 1, Field_View<Detected_Peak>{d, &Detected_Peak::background});
    } else if (a.DeletePeakOn && !a.InsertPeakOn) {
        const Plot_State& p = Plot();
        // One hundredth of the visible width, so the reach follows the zoom: 1 in a window from 0
        // to 100, 0.1 in one from 0 to 10.
        const float t = 0.01f * (p.WinXmax - p.WinXmin);
        for (int k = 0; k < n; ++k) {
            const float xk = m.Detected_Peaks[static_cast<std::size_t>(k)].x;
            if (!(x - t < xk && xk < x + t)) continue;
            for (int j = k; j + 1 < n; ++j)
                m.Detected_Peaks[static_cast<std::size_t>(j)] = m.Detected_Peaks[static_cast<std::size_t>(j + 1)];
            // One click removes one peak, the first in ascending x that lies within reach; the
            // message below appears when none does.
            m.Detected_Count = n - 1;
            return;
        }
        formats::Error_Message("No peaks found in this position for removing");
    }
}

// Follows the same pattern as Edit_Detected_Peak: exactly one flag must be on, inserting appends
// and then sorts by x, and deleting closes the gap.
void Edit_Background_Point(float x, float y) {
    const Pointer_Action_Flags& a = Pointer_Actions();
    Calculation_Marks& m = Calc_Marks();
    const int n = std::clamp(m.Background_Count, 0, Max_Calc_Points);
    if (a.InsertBgrOn && !a.DeleteBgrOn) {
        if (n >= Max_Calc_Points) {
            formats::Error_Message("The limit number of background points has been attained!");
            return;
        }
        m.Background_Points[static_cast<std::size_t>(n)] = {x, y};
        m.Background_Count = n + 1;
        Background_Point* b = m.Background_Points.data();
        Sort_Pairs(Field_View<Background_Point>{b, &Background_Point::x},
                   Field_View<Background_Point>{b, &Background_Point::y}, n + 1);
    } else if (a.DeleteBgrOn && !a.InsertBgrOn) {
        const Plot_State& p = Plot();
        // A background point must be hit in both directions, each within one hundredth of the
        // window. In a window of 100 by 1000 that is less than 1 in x and less than 10 in y.
        const float tx = 0.01f * (p.WinXmax - p.WinXmin), ty = 0.01f * (p.WinYmax - p.WinYmin);
        for (int k = 0; k < n; ++k) {
            const Background_Point& q = m.Background_Points[static_cast<std::size_t>(k)];
            if (!(x - tx < q.x && q.x < x + tx && y - ty < q.y && q.y < y + ty)) continue;
            for (int j = k; j + 1 < n; ++j)
                m.Background_Points[static_cast<std::size_t>(j)] = m.Background_Points[static_cast<std::size_t>(j + 1)];
            m.Background_Count = n - 1;
            return;
        }
        formats::Error_Message("No background point found in this position for removing");
    }
}

void Calculation_Mode_Click(float x, float y) {
    switch (Plot().CalcMode) {
        case 1: {
            // Pattern(1) is read next, so there must be a loaded profile.
            if (Store().Profile_Count < 1) return;
            const std::string var = lower_trimmed(Store().Pattern(1).scat_var);
            // The scattering variable decides whether a width is measured: 2theta does so, TOF
            // records position and height alone. With another variable the click has no effect.
            if (var == "2theta") Edit_Fit_Peak(x, y, false);
            else if (var == "tof") Edit_Fit_Peak(x, y, true);
            break;
        }
        case 2: Edit_Detected_Peak(x, y); break;
        case 3: Edit_Background_Point(x, y); break;
        default: break;
    }
}

// Registers the handlers once for the whole session. They capture the flags by reference, which
// holds because both objects are function-local statics that outlive this call.
void Wire_Calculation_Editing(Command_Handlers& c) {
    Calculation_Click() = [](float x, float y) { Calculation_Mode_Click(x, y); };
    auto& flags = Calc_Flags();
    auto& actions = Pointer_Actions();
    const auto uncheck_auto_fit = [] {
        gui::WMenuSetState(40194, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Unchecked);
    };
    // Profile fitting.
    c.Set(40095, [&flags] {
        // Set by 40146, which asks for a new range: whatever was picked since then is cleared
        // once, and the flag is taken back so that later calls keep the peaks.
        if (flags.Fit_Range_Pending) {
            Clear_Fit_Peaks();
            flags.Fit_Range_Pending = false;
        }
        // The mode is set before Plot_Profiles, which chooses what to draw by the mode word; the
        // same order holds in the other mode commands.
        Set_Calculation_Mode(1);
        status_text("Select the range for fitting procedure on two Background points");
        Plot_Profiles();
    });
    c.Set(40099, [&flags, uncheck_auto_fit] {
        uncheck_auto_fit();
        Set_Calculation_Mode(0);
        // Passing a value keeps the fit peaks, so they are still there when fitting is enabled
        // again. It follows Set_Calculation_Mode(0), whose mode word it replaces.
        Enter_Single_Mode(1);
        flags.Fit_Model_Present = false;
        Store().Prf_Loaded = false;
        formats::Close_Info_Window();
        status_text(" ");
        Plot_Profiles();
    });
    c.Set(40146, [&flags, uncheck_auto_fit] {
        uncheck_auto_fit();
        Profile_Store& s = Store();
        // Reduces several profiles to the first one and leaves an empty store at 0.
        s.Profile_Count = std::min(s.Profile_Count, 1);
        s.Prf_Loaded = false;
        flags.Peaks_Detected = false;
        Calc_Marks().Background_Count = 0;
        formats::Close_Info_Window();
        Clear_Fit_Peaks();
        status_text("Select the range for fitting procedure on two Background points");
        flags.Fit_Range_Pending = true;
        Plot_Profiles();
    });
    // Peak detection.
    c.Set(40096, [&actions] {
        // Both flags off means that clicks in the new mode do nothing until the insert or the
        // delete command has been chosen.
        actions.InsertPeakOn = actions.DeletePeakOn = false;
        Set_Calculation_Mode(2);
        status_text("Peaks allocation: ");
        Plot_Profiles();
    });
    // Shared by the ends of peak detection and background points. Enter_Single_Mode without keep
    // also clears the fit peaks, unlike the end of profile fitting above.
    const auto leave = [] {
        Set_Calculation_Mode(0);
        Enter_Single_Mode();
        Calc_Marks().Background_Count = 0;
        gui::WCursorShape(gui::Cursor_Shape::Arrow);
        status_text(" ");
        Plot_Profiles();
    };
    c.Set(40097, leave);
    c.Set(40147, [&flags] {
        Calc_Marks().Detected_Count = 0;
        flags.Peaks_Detected = false;
        Plot_Profiles();
    });
    // The picking pointer of the insert and delete commands.
    c.Set(40093, [&actions] {
        // Each of the pair switches the other off, because the click routine ignores clicks while
        // both are on. The cross-hair lasts until a mode change sets the arrow again.
        actions.InsertPeakOn = true;
        actions.DeletePeakOn = false;
        gui::WCursorShape(gui::Cursor_Shape::Cross_Hair);
        status_text("Peaks allocation: Insert peak");
    });
    c.Set(40094, [&actions] {
        actions.DeletePeakOn = true;
        actions.InsertPeakOn = false;
        gui::WCursorShape(gui::Cursor_Shape::Cross_Hair);
        status_text("Peaks allocation: Delete peak");
    });
    // Background points.
    c.Set(40138, [&actions] {
        // Starts with no action chosen, as peak detection does; 40144 or 40145 then picks one.
        actions.InsertBgrOn = actions.DeleteBgrOn = false;
        Set_Calculation_Mode(3);
        status_text("Background allocation: ");
        Plot_Profiles();
    });
    c.Set(40139, leave);
    c.Set(40148, [] {
        Calc_Marks().Background_Count = 0;
        Plot_Profiles();
    });
    c.Set(40144, [&actions] {
        actions.InsertBgrOn = true;
        actions.DeleteBgrOn = false;
        gui::WCursorShape(gui::Cursor_Shape::Cross_Hair);
        status_text("Background allocation: Insert point");
    });
    c.Set(40145, [&actions] {
        actions.DeleteBgrOn = true;
        actions.InsertBgrOn = false;
        gui::WCursorShape(gui::Cursor_Shape::Cross_Hair);
        status_text("Background allocation: Delete point");
    });
    // The saves. A saved input form of the indexing or propagation-vector
    // programs is offered to its program (Bisectix06, RAD15, TREOR90,
    // Propseek) by the launch commands.
    for (const auto& [id, selector] : {std::pair{40010, "FreeFormat"}, std::pair{40098, "BisectixFormat"},
                                       std::pair{40160, "ItoFormat"}, std::pair{40177, "propseekFormat"},
                                       std::pair{40191, "TreorFormat"}})
        c.Set(id, [sel = std::string(selector)] {
            // Starts as a failure, so the program below is launched just when the save has
            // reported 0.
            int status = -1;
            std::string message, file;
            Save_Peaks_File(sel, status, message, &file);
            show_result(status, message);
            // The file name is the one the save filled in, so this has to follow it; a cancelled
            // or failed save launches nothing.
            if (status == 0) Run_Peak_Program(sel, file);
        });
    // Reports a failure the same way as the peak saves, but no program is started afterwards.
    c.Set(40002, [] {
        int status = -1;
        std::string message;
        Save_Background_Points(status, message);
        show_result(status, message);
    });
}

}  // namespace kestrel::tracewell
