// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/graph3d.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "files/store.hpp"
#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "plot/contour.hpp"
#include "plot/graph_kit.hpp"
#include "plot/intensity_grid.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_redraw.hpp"
#include "plot/plot_state.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

namespace {

constexpr int Max_Data_Sets = 500;

std::string trimmed(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// Step 1 of both plots: a fresh bitmap, the whole page in page units, the
// frame on the graph area; then the page cleared to a colour.
void start_page(std::int32_t background) {
    // The bitmap is renewed before the page is painted, so nothing of the previous plot remains
    // under the new one.
    Recreate_Plot_Bitmap();
    Paint_Plot_Page(background);
}

}  // namespace

int Surface_Style_Flags(int surface_type) {
    static constexpr std::array<int, 5> flags{2065, 513, 33, 17, 5};
    return surface_type >= 1 && surface_type <= 5 ? flags[static_cast<std::size_t>(surface_type - 1)] : flags[0];
}

// Profile i lies at i - 1 on the first axis, with its abscissa on the second and intensity on the
// third. The range, view and proportions are set before anything is drawn in the box.
void Plot_Graph3D(int n, float x1, float x2, float z1, float z2, float rotation, float elevation) {
    const auto& prefs = Preferences();
    auto& s = Store();
    // Besides the limit of 500, n is held to the number of loaded profiles, so the loops never ask
    // for a record beyond it.
    n = std::clamp(n, 0, std::min(s.Profile_Count, Max_Data_Sets));
    start_page(prefs.Graph3D_Background);

    int m = 0;
    if (n >= 1) {
        // Starts at the largest int so that the first profile always lowers it. Profiles of 500,
        // 300 and 450 points give m = 300; a single empty profile brings m to 0 and leaves every
        // line without points. With n = 0, m stays 0.
        m = std::numeric_limits<int>::max();
        for (int i = 1; i <= n; ++i) {
            const auto& p = s.Pattern(i);
            m = std::min({m, std::max(p.npts, 0), static_cast<int>(p.x.size()), static_cast<int>(p.y.size())});
        }
    }
    // Matches the positions 0..n - 1 given to the lines below; the inner max keeps the upper end
    // at 0 when there are no profiles.
    gui::Pg_3D_Range(0, std::max(n - 1, 0), x1, x2, z1, z2);
    gui::Pg_3D_View(rotation, elevation);
    gui::Pg_3D_Proportions(0.6, 0.6, 0.8);
    gui::IGrColourN(0, 0, 0);
    gui::WGrTextFont(0, 0, 0.013333, 0.04);
    gui::Pg_Title(trimmed(prefs.Graph3D_Title), 'C');
    gui::Pg_3D_Label(1, "Patterns");
    gui::Pg_3D_Label(2, trimmed(Plot().XLegend));
    gui::Pg_3D_Label(3, "Intensity (arb. units)", "CV");
    gui::Pg_3D_Axes("NT", "NT", "");

    std::vector<double> u, x, y;
    for (int i = 1; i <= n; ++i) {
        const auto& p = s.Pattern(i);
        u.assign(static_cast<std::size_t>(m), static_cast<double>(i - 1));
        // In range for x and y alike, because m is no larger than the size of either in any of the
        // n profiles.
        x.assign(p.x.begin(), p.x.begin() + m);
        y.assign(p.y.begin(), p.y.begin() + m);
        // Colours come from the same twelve styles as in the two-dimensional graph, so a profile
        // keeps its line colour in both.
        gui::Pg_3D_Line(u, x, y, Colour_Of(prefs.Multi_Line_Styles[static_cast<std::size_t>((i - 1) % 12)].Line_Colour));
    }
    gui::IGrColourN(0, 0, 0);
    Put_Plot_Bitmap();
}

// Draws the surface first and then the box, scales, title and labels over it. Without a usable
// grid these are still drawn, in a box of 0..1 on each axis.
void Plot_Graph3D_Surface(float rotation, float elevation) {
    const auto& prefs = Preferences();
    const Intensity_Grid& g = Grid();
    start_page(prefs.Surface3D_Background);
    // A surface needs at least two nodes each way to have one cell. The test also guards the
    // extremes below, which are dereferenced and so need arrays that are not empty.
    const bool grid = g.Allocated && g.NGridX >= 2 && g.NGridY >= 2;
    double x1 = 0, x2 = 1, y1 = 0, y2 = 1, z1 = 0, z2 = 1;
    if (grid) {
        const auto [xa, xb] = std::minmax_element(g.GridX.begin(), g.GridX.end());
        const auto [ya, yb] = std::minmax_element(g.GridY.begin(), g.GridY.end());
        const auto [za, zb] = std::minmax_element(g.GridZ.begin(), g.GridZ.end());
        x1 = *xa, x2 = *xb, y1 = *ya, y2 = *yb, z1 = *za, z2 = *zb;
    }
    gui::Pg_3D_Range(x1, x2, y1, y2, z1, z2);
    gui::Pg_3D_View(rotation, elevation);
    gui::Pg_3D_Proportions(0.8, 0.6, 0.6);
    gui::IGrColourN(0, 0, 0);
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.015, 0.03);
    if (grid) {
        gui::Pg_Surface sf;
        sf.x.assign(g.GridX.begin(), g.GridX.end());
        sf.y.assign(g.GridY.begin(), g.GridY.end());
        sf.z = g.GridZ;
        // The preference is a type number, not the style word itself; a type outside 1..5, such as
        // 0 or 6, still gets a valid word, 2065.
        sf.style = Surface_Style_Flags(prefs.Surface3D_Type);
        sf.zmin_colour = Colour_Of(prefs.Surface3D_Zmin_Colour);
        sf.zmax_colour = Colour_Of(prefs.Surface3D_Zmax_Colour);
        sf.lattice = Colour_Of(prefs.Surface3D_Lattice);
        sf.background = Colour_Of(prefs.Surface3D_Background);
        sf.greys = {gui::Colour{128, 128, 128}, gui::Colour{160, 160, 160}, gui::Colour{192, 192, 192}};
        gui::Pg_3D_Surface(sf);
    }
    // The box's edges and scales over the surface.
    gui::IGrColourN(0, 0, 0);
    // The scales' numbers of the first axis turned by -30 degrees, of the
    // second by +30.
    gui::Pg_3D_Axes("TN", "TN", "TN", {-30.0, 30.0, 0.0});

    gui::IGrColour("Blue");
    gui::WGrTextFont(gui::Gr_Font_Times, 0, 0.02, 0.04);
    gui::Pg_Title(trimmed(prefs.Surface3D_Title), 'C');
    const int yp = prefs.YLegend_Position;
    gui::IGrColour("Black");
    gui::WGrTextFont(gui::Gr_Font_Courier, 0, 0.02, 0.04);
    gui::Pg_3D_Label(1, trimmed(Plot().XLegend), " ");
    // The second axis is labelled from the grid, not from Plot(), but obeys the Y legend position
    // of the two-dimensional graph, where 1 leaves the label out.
    if (yp != 1) gui::Pg_3D_Label(2, trimmed(g.GridYLegend), Y_Legend_Code(yp));
    gui::Pg_3D_Label(3, "Intensity (arb. units)", "T");
    Put_Plot_Bitmap();
}

// The redraw reaches the three plots through the functions set here, not by direct calls. They
// capture nothing, so they depend on no object's lifetime, and calling this again merely sets them
// anew.
void Register_Grid_Plots() {
    auto& r = Grid_Plots();
    r.Contour = [](float xmin, float xmax, int first, int last) { Plot_Graph2D_Contour(xmin, xmax, first, last); };
    r.Graph3D = [](int n, float xmin, float xmax, float ymin, float ymax, float rotation, float elevation) {
        Plot_Graph3D(n, xmin, xmax, ymin, ymax, rotation, elevation);
    };
    r.Surface = [](float rotation, float elevation) { Plot_Graph3D_Surface(rotation, elevation); };
}

}  // namespace kestrel::tracewell
