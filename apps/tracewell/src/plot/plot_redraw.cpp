// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/plot_redraw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "files/store.hpp"
#include "plot/calc_marks.hpp"
#include "plot/graph2d.hpp"
#include "plot/main_surface.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_limits.hpp"
#include "plot/plot_modes.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// An all-blank string becomes empty, because npos + 1 is 0.
std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The intensity range of the loaded profiles from the extremes each record
// keeps. A range of no height (every intensity equal) or none at all (no
// profile has points) would give a window of no height: it is widened to the
// height of the value itself (1 around zero) so that the margins and the
// tick band below keep their proportions.
float intensity_range(float& lo, float& hi) {
    // Starting with the limits reversed means that with no profile, or with none holding usable
    // extremes, lo stays above hi, and the test after the loop catches it. A NaN extreme loses
    // each comparison and is ignored.
    lo = std::numeric_limits<float>::max();
    hi = -std::numeric_limits<float>::max();
    auto& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        lo = std::min(lo, s.Pattern(i).ymin);
        hi = std::max(hi, s.Pattern(i).ymax);
    }
    // Both ends are written back through the references, so the caller's data limits become 0 and
    // 0 and the returned height is 1.
    if (lo > hi || !std::isfinite(lo) || !std::isfinite(hi)) lo = hi = 0.0f;
    const float r = hi - lo;
    // Two finite ends can still differ by more than a float holds, hence the second test. If every
    // intensity is 250, the difference is 0 and 250 is returned.
    if (r > 0.0f && std::isfinite(r)) return r;
    return std::fabs(hi) > 0.0f ? std::fabs(hi) : 1.0f;
}

}  // namespace

Grid_Plot_Routines& Grid_Plots() {
    static Grid_Plot_Routines routines;
    return routines;
}

// Order matters throughout: limits first, then the profile file and its tick rows, then the
// x-space commands, then the mode, and the drawing last, since each step uses what the earlier
// ones stored.
void Plot_ReMake() {
    auto& plot = Plot();
    auto& s = Store();
    const std::string mode = trimmed(plot.PlotMode);
    if (mode != "none" && mode != "single" && mode != "multi")
        Program_Fault("Fault /pwk_graphics/Plot_ReMake/02 mode invalid por this subroutine");
    const int n = s.Profile_Count;
    // With nothing loaded the limits and the mode word are left untouched.
    if (n == 0) {
        Draw_Title_Screen();
        return;
    }
    Main_Surface_Select();
    Compute_Plot_Limits();

    // With data from 0 to 1000, r is 1000: the window runs from -50 to 1050, the tick band starts
    // at -140 and is 140 high, so it ends at the data minimum, and the window bottom with ticks is
    // -200.
    const float r = intensity_range(plot.DataYmin, plot.DataYmax);
    plot.WinYmax = plot.DataYmax + 0.05f * r;
    plot.WinYmin = plot.DataYmin - 0.05f * r;
    plot.RangeFirst = 1;
    plot.RangeLast = n;
    plot.TickSpan = 0.14f * r;
    plot.TickBase = plot.DataYmin - 0.14f * r;
    plot.WinYminTicks = plot.DataYmin - 0.2f * r;

    Set_Command_Enabled(40016, true);

    // Cleared before the search so that a removed profile file does not linger. The first match
    // wins. Without one the index keeps its old value, so it has meaning just while Prf_Loaded is
    // true.
    s.Prf_Loaded = false;
    for (int i = 1; i <= n; ++i) {
        if (Is_Profile_File_Profile(i)) {
            s.Prf_Profile_Index = i;
            s.Prf_Loaded = true;
            break;
        }
    }
    if (s.Prf_Loaded) {
        // Lowers the bottom to make room for the tick band, from -50 to -200 in the example above.
        plot.WinYmin = plot.WinYminTicks;
        const int phases = s.Record(s.Prf_Profile_Index).N_Phases;
        plot.NPhasesTicks = std::clamp(phases, 0, static_cast<int>(plot.TickTop.size()));
        if (phases >= 1) Lay_Out_Tick_Rows(plot.TickSpan, phases);
    }

    plot.MixedXSpace = false;
    // Comparing each profile with the first is enough: one difference proves a mixture and ends
    // the loop. The single and multi columns hold U for 40042 and 40043, so the mode entry below
    // keeps the states set here.
    const std::string first = trimmed(s.Pattern(1).scat_var);
    for (int i = 2; i <= n; ++i) {
        if (trimmed(s.Pattern(i).scat_var) != first) {
            Set_Command_Enabled(40042, false);
            Set_Command_Enabled(40043, false);
            plot.MixedXSpace = true;
            break;
        }
    }
    if (!plot.MixedXSpace) {
        if (first == "2theta") {
            Set_Command_Enabled(40042, true);
        } else if (first == "TOF") {
            Set_Command_Enabled(40043, true);
        } else {
            Set_Command_Enabled(40042, false);
            Set_Command_Enabled(40043, false);
        }
    }

    if (n == 1) {
        // This puts "calculation" in the mode word, so Enter_Single_Mode reloads the tool bars,
        // and it greys the items of any calculation. Called without keep, Enter_Single_Mode also
        // clears the fit peaks.
        Set_Calculation_Mode(0);
        Enter_Single_Mode();
        auto& marks = Calc_Marks();
        marks.Detected_Count = 0;
        marks.Background_Count = 0;
        marks.HklMarksCount = 0;
        // Must follow the two mode calls: mode 0 has just enabled 40095 and the single column
        // 40154, and either would undo an earlier greying.
        if (s.Prf_Loaded)
            for (int id : {40095, 40099, 40154}) Set_Command_Enabled(id, false);
    } else {
        Enter_Multi_Mode();
    }
    plot_graph2d(n, plot.WinXmin, plot.WinXmax, plot.WinYmin, plot.WinYmax);
}

// Computes no limits: it draws with the window as it stands, so a window changed by the user
// survives, whereas Plot_ReMake would reset it. A word that matches no branch draws nothing.
void Plot_Profiles() {
    auto& plot = Plot();
    const int n = Store().Profile_Count;
    const std::string mode = trimmed(plot.PlotMode);
    const auto& grid = Grid_Plots();
    if (mode == "none") {
        Draw_Title_Screen();
    } else if (mode == "single" || mode == "multi") {
        plot_graph2d(n, plot.WinXmin, plot.WinXmax, plot.WinYmin, plot.WinYmax);
    } else if (mode == "graph2dcontour") {
        if (grid.Contour) grid.Contour(plot.WinXmin, plot.WinXmax, plot.RangeFirst, plot.RangeLast);
    } else if (mode == "calculation") {
        plot_graph2d(n, plot.WinXmin, plot.WinXmax, plot.WinYmin, plot.WinYmax);
        // The marks go on after the graph, so that the graph does not cover them.
        Draw_Calculation_Marks();
    } else if (mode == "graph3d") {
        if (grid.Graph3D)
            grid.Graph3D(n, plot.DataXmin, plot.DataXmax, plot.DataYmin, plot.DataYmax, plot.Rotation3D,
                         plot.Elevation3D);
    } else if (mode == "graph3dsurf") {
        if (grid.Surface) grid.Surface(plot.Rotation3D, plot.Elevation3D);
    }
}

}  // namespace kestrel::tracewell
