// SPDX-License-Identifier: GPL-3.0-or-later
// Drawings that work with the finished plot in PlotBitmap instead of
// redrawing it: the overlay refresh (the bitmap put back, with the marks of
// the current calculation mode over it), the calculation and fit marks, the
// title screen and the version stamp. Depends on plot_state, preferences,
// calc_marks, files/store and the gui layer.
#pragma once

#include <string>

namespace kestrel::tracewell {

// The start-up texts of the title screen and the version stamp.
struct Title_Screen_Texts {
    std::string Program_Name = "Tracewell-2006";
    std::string Description_1 = "a Powder Diffraction graphic tool";
    std::string Description_2 = "for Windows, Linux and MacOS";
    std::string Version = "Version: 0.50";
    std::string Date = "June 2013";
};
Title_Screen_Texts& Title_Texts();

// Puts the quick-view bitmap on its window when it is open, then PlotBitmap
// on the main window, with the calculation marks in "calculation" mode.
void Refresh_Plot_Overlays();
// Puts the quick-view bitmap back on its window when the window is open.
void Put_Quick_View_Bitmap();
// The marks of the current calculation mode, on the main window only.
void Draw_Calculation_Marks();
// The same marks on the drawing target as it stands (a hard-copy page of the
// plot, so that the exported picture shows what the window shows).
void Draw_Calculation_Marks_Here();
// The fit range, background points and fit peaks of profile fitting in the
// data window xmin..xmax, ymin..ymax.
void Draw_Fit_Marks(float xmin, float xmax, float ymin, float ymax);
// The start screen, drawn into PlotBitmap and put on the main window.
void Draw_Title_Screen();
// Program name and version in the lower right corner of the current target.
void Draw_Version_Stamp();

}  // namespace kestrel::tracewell
