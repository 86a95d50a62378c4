// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's plot state: the plot mode, the calculation mode, the
// pending pointer action, the data, window and drawn limits, the reflection
// tick rows, the display switches and the page layout that the drawing and
// pointer code share. The number of loaded profiles, the profile-file slot
// and the per-profile shown and calculated-curve flags live in the profile
// store (files/store.hpp). Depends on nothing else.
#pragma once

#include <array>
#include <string>

namespace kestrel::tracewell {

struct Plot_State {
    std::string PlotMode = "none";  // "none", "single", "multi", "calculation",
                                    // "graph2dcontour", "graph3d", "graph3dsurf"
    std::string XSpace = "----";    // scattering variable of the loaded profiles
    int CalcMode = 0;   // 0 off, 1 profile fitting, 2 peak detection,
                        // 3 background points, 4 reflection marks
    int MoveMode = 0;   // pending pointer action 0..5
    std::string XLegend;  // axis legends of the main plot, up to 30 characters
    std::string YLegend;
    float DataXmin = 0, DataXmax = 0, DataYmin = 0, DataYmax = 0;
    float WinXmin = 0, WinXmax = 0, WinYmin = 0, WinYmax = 0;
    float WinYminTicks = 0;
    float PlotXmin = 0, PlotXmax = 0, PlotYmin = 0, PlotYmax = 0;
    int RangeFirst = 0, RangeLast = 0;
    int DrawnFirst = 0, DrawnLast = 0;
    int PlotBitmap = 0;  // off-screen bitmap of the finished main plot
    float TickBase = 0, TickSpan = 0, TickUnit = 0;
    std::array<float, 16> TickTop{};     // per phase, above TickBase
    std::array<float, 16> TickBottom{};
    int NPhasesTicks = 0;
    bool MixedXSpace = false;
    bool TargetAtCentre = false;
    bool DetectorFrameMode = false;  // set once the detector-frame viewer has been run
    bool Show_Prf_Calc = true;
    bool Show_Prf_Difference = true;
    bool Show_Prf_Background = false;
    bool Show_Prf_Reflections = true;
    bool QuickView_Open = false;
    int QuickView_Window = 0;
    int QuickView_Bitmap = 0;
    float Rotation3D = 0;    // view angles of the 3-D stack and surface, degrees
    float Elevation3D = 22;
    int Main_Pane = 0;  // drawing surface of the main window the plot is put on; 0 none
    float PageX0 = 0, PageY0 = 0, PageWidth = 1200, PageHeight = 800;
    float AreaLeft = 0.15f, AreaBottom = 0.15f, AreaRight = 0.85f, AreaTop = 0.85f;
    // The spectral-line display of the pointer (Tools / Spectral Lines):
    // switched on by "Enable"; each line item 1 shown, 0 not.
    bool SpectralLinesOn = false;
    int LineKa1On = 0, LineKa2On = 0, LineKbOn = 0, LineLa1WOn = 0;
};

// The plotter's one plot state.
Plot_State& Plot();

}  // namespace kestrel::tracewell
