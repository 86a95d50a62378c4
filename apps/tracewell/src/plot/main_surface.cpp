// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/main_surface.hpp"

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/win.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

void Main_Surface_Select() {
    gui::Select_Window(gui::Root_Window);
    // With no pane yet, the window alone is selected and the graphics target is left as it was.
    if (Plot().Main_Pane != 0) gui::IGrSelect(gui::Gr_Select_Pane, Plot().Main_Pane);
}

void Main_Client_Size(int& width, int& height) {
    const int pane = Plot().Main_Pane;
    width = pane != 0 ? gui::Pane_Width(pane) : 0;
    height = pane != 0 ? gui::Pane_Height(pane) : 0;
    // Covers both a missing pane and one without a usable size. The two values are replaced
    // together, so a pane's width is not paired with a preferred height.
    if (width < 1 || height < 1) {
        width = Preferences().Main_Width;
        height = Preferences().Main_Height;
    }
}

void Recreate_Plot_Bitmap() {
    auto& plot = Plot();
    // With a pane present, this moves the target off the old bitmap before that bitmap is
    // destroyed.
    Main_Surface_Select();
    if (plot.PlotBitmap != 0) gui::WBitmapDestroy(plot.PlotBitmap);
    int w = 0, h = 0;
    Main_Client_Size(w, h);
    plot.PlotBitmap = gui::WBitmapCreate(w, h);
    gui::IGrSelect(gui::Gr_Select_Bitmap, plot.PlotBitmap);
}

// Leaves the window, not the bitmap, as the target, so whatever is drawn next goes on top of the
// picture.
void Put_Plot_Bitmap() {
    Main_Surface_Select();
    if (Plot().Main_Pane != 0 && Plot().PlotBitmap != 0) gui::WBitmapPut(Plot().PlotBitmap);
}

}  // namespace kestrel::tracewell
