// SPDX-License-Identifier: GPL-3.0-or-later
// The profile-fitting commands.
#include "peakfit/fit_commands.hpp"

#include <algorithm>
#include <string>

#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/menu.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "kestrel/instrument/pattern_ops.hpp"
#include "peakfit/cw_dialog.hpp"
#include "peakfit/cw_run.hpp"
#include "peakfit/pik_file.hpp"
#include "peakfit/tof_run.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "pointer/calc_edit.hpp"
#include "shell/dispatch.hpp"
#include "shell/launch_commands.hpp"

namespace kestrel::tracewell {

namespace {

// Shown by Run_Peak_Fit when the scat_var of profile 1 is none of "2theta", "distance" or "tof".
constexpr const char* Not_Available = "Fitting procedure is not available for this type of data";

// Trims first and folds only ASCII A to Z, so a padded " 2Theta " compares equal to "2theta"
// whatever the locale.
std::string lower_trimmed(std::string_view s) {
    std::string t(core::trim(s));
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// An empty result means that no file was chosen, and callers must test for it. The selector's
// status is read straight after the dialog, before another one can replace it.
std::string select_pik(const char* filter) {
    const std::string name = gui::WSelectFile(filter, gui::Select_Open, "Select PIK/NEW file to open");
    return gui::Last_Selector_Ok() != 0 ? name : std::string();
}

}  // namespace

// Turns the marks on the plot into starting values for the fit of profile 1: the background line
// first, then the peaks, then the missing widths. Detection runs only when no peaks are marked, so
// existing marks are kept. If it fails, the function returns with the line already set but the fit
// peaks unchanged.
void Auto_Detect_Fit_Peaks(const Detect_Dialog& dialog) {
    Profile_Store& s = Store();
    if (s.Profile_Count < 1) return;
    Calculation_Marks& marks = Calc_Marks();
    const instrument::Diffraction_Pattern& p = s.Pattern(1);
    const Plot_State& plot = Plot();
    // 1. The fit range and the background line.
    if (marks.Background_Count > 0) {
        // Only the first and last background points define the line. The cap keeps the last index
        // inside the array: with 5 points, the line ends at index 4.
        const int b = std::min(marks.Background_Count, Max_Calc_Points);
        s.Fit.Line_X1 = marks.Background_Points[0].x;
        s.Fit.Line_Y1 = marks.Background_Points[0].y;
        s.Fit.Line_X2 = marks.Background_Points[static_cast<std::size_t>(b - 1)].x;
        s.Fit.Line_Y2 = marks.Background_Points[static_cast<std::size_t>(b - 1)].y;
    } else if (p.npts > 0) {
        auto y_at = [&](float x) {
            // The located index counts from 1, hence the clamp to 1..npts and the i - 1 below. The
            // result is the y of a data point, without interpolation.
            int i = core::Bisect_Locate_R(core::VecView<const float>(p.x), p.npts, x);
            i = std::clamp(i, 1, p.npts);
            return p.y[static_cast<std::size_t>(i - 1)];
        };
        s.Fit.Line_X1 = plot.WinXmin;
        s.Fit.Line_X2 = plot.WinXmax;
        s.Fit.Line_Y1 = y_at(plot.WinXmin);
        s.Fit.Line_Y2 = y_at(plot.WinXmax);
        // The window's ends are stored as two background points, so a later call takes the branch
        // above and keeps this line even after a zoom.
        marks.Background_Count = 2;
        marks.Background_Points[0] = {plot.WinXmin, s.Fit.Line_Y1};
        marks.Background_Points[1] = {plot.WinXmax, s.Fit.Line_Y2};
    }
    s.Fit.Line_1_Set = s.Fit.Line_2_Set = true;
    // 2. The detection, when nothing is detected yet.
    if (marks.Detected_Count <= 0) {
        // Starting at -1 makes a return that leaves status untouched count as a failure.
        int status = -1;
        std::string message;
        Auto_Detect_Peaks(status, message, dialog);
        if (status != 0) {
            // A cancelled or unexplained stop ends without an error box.
            if (message != "Cancelled" && !core::trim(message).empty())
                formats::Error_Message(core::trim_right(message));
            return;
        }
    }
    // 3-5. The detected peaks become the peaks to fit.
    int n = marks.Detected_Count;
    if (n > Max_Fit_Peaks) {
        formats::Info_Message("The maximum number of peaks to fit was reached!");
        // The cap is written back to the marks too, so both lists keep the same length.
        n = marks.Detected_Count = Max_Fit_Peaks;
    }
    if (n >= 1) {
        // Ten point spacings: a step of 0.02 gives 0.2. Without a positive step, the first two
        // points supply the spacing.
        const float h = p.step > 0.0f ? 10.0f * p.step : (p.npts >= 2 ? 10.0f * (p.x[1] - p.x[0]) : 0.0f);
        const std::string kind = lower_trimmed(p.scat_var);
        for (int i = 0; i < n; ++i) {
            const Detected_Peak& d = marks.Detected_Peaks[static_cast<std::size_t>(i)];
            Fit_Peak& f = s.Fit_Peaks[static_cast<std::size_t>(i)];
            f.Position = d.x;
            f.Intensity = d.y;
            f.Position_Set = true;
            if (kind == "2theta") {
                const float w = instrument::Measure_Peak_Width(p, d.x, d.y, d.background, h);
                f.Shift_Width = w;
                // The left half-height point: for x = 30, w = 0.2, height 1100 and background 100,
                // Shift_A is 29.9 and Shift_B is 600.
                f.Shift_A = d.x - 0.5f * w;
                f.Shift_B = (d.y - d.background) * 0.5f + d.background;
                f.Width_Set = true;
            } else if (kind == "tof") {
                f.Shift_Width = instrument::Measure_Peak_Width(p, d.x, d.y, d.background, h);
                f.Shift_A = f.Shift_B = 0.0f;
                f.Width_Set = true;
            }
        }
        // Set only when something was detected, so an empty detection keeps the previous peak
        // list.
        s.Fit_Peak_Count = n;
    }
    // 6. Unmeasured widths take the mean of the measured ones.
    float sum = 0.0f;
    int measured = 0;
    for (int k = 0; k < s.Fit_Peak_Count; ++k)
        if (s.Fit_Peaks[static_cast<std::size_t>(k)].Shift_Width > 0.0f) {
            sum += s.Fit_Peaks[static_cast<std::size_t>(k)].Shift_Width;
            ++measured;
        }
    // Widths 0.2, 0.4 and 0 give 0.3 for the third peak. A single measured width is used as it is,
    // and with none the mean stays 0.
    const float mean = measured >= 2 ? sum / static_cast<float>(measured) : sum;
    for (int k = 0; k < s.Fit_Peak_Count; ++k)
        if (s.Fit_Peaks[static_cast<std::size_t>(k)].Shift_Width <= 0.0f)
            s.Fit_Peaks[static_cast<std::size_t>(k)].Shift_Width = mean;
}

bool Run_Peak_Fit() {
    Profile_Store& s = Store();
    if (s.Profile_Count < 1) return false;
    const std::string kind = lower_trimmed(s.Pattern(1).scat_var);
    if (kind == "2theta" || kind == "distance") {
        // Must start at 0, because Run_Fit_CW leaves ierr untouched on success.
        int ierr = 0;
        Fit_Dialog_CW(ierr);
        if (ierr != 0) return false;
        Run_Fit_CW(s.Record(1).File_Name, s.Pattern(1), ierr);
        return ierr == 0;
    }
    if (kind == "tof") return Tof_Fit_From_Menu();
    formats::Error_Message(Not_Available);
    return false;
}

void Wire_Peak_Fit_Commands(Command_Handlers& c) {
    c.Set(40150, [] {
        Profile_Store& s = Store();
        // The marks are copied only once: when the flag is set, the prepared peaks, including any
        // read from a file, go to the fit without being overwritten.
        if (!s.Fit.Fit_Peaks_Prepared && Calc_Marks().Background_Count >= 2 && Calc_Marks().Detected_Count >= 1) {
            Auto_Detect_Fit_Peaks();
            s.Fit.Fit_Peaks_Prepared = true;
        }
        Run_Peak_Fit();
    });
    c.Set(40224, [] {
        const std::string name = select_pik("Input PIK/NEW File (*.pik,*.new)|*.pik;*.new|");
        if (name.empty()) return;
        int error = 0;
        Read_Pik_File(name, error);
        if (error != 0) {
            formats::Error_Message("Error Reading the PIK file!");
            return;
        }
        // Keeps command 40150 from replacing the values just read with the marks on the plot.
        Store().Fit.Fit_Peaks_Prepared = true;
        Run_Peak_Fit();
    });
    c.Set(40225, [] {
        const std::string name = select_pik("Edit PIK/NEW File (*.pik,*.new)|*.pik;*.new|");
        if (name.empty()) return;
        Edit_Text_File(name);
    });
    c.Set(40194, [] {
        gui::WMenuSetState(40194, gui::Menu_State_Kind::Item_Checked, gui::Item_State::Checked);
        gui::WindowOutStatusBar(1, "Insert or delete peaks can be done before fitting procedure");
        // Unlike 40150, this refills the fit peaks even if they were already prepared.
        Auto_Detect_Fit_Peaks();
        Store().Fit.Fit_Peaks_Prepared = true;
        Calc_Flags().Peaks_Detected = true;
        Plot_Profiles();
    });
}

}  // namespace kestrel::tracewell
