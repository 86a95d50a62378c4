// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/highlights.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/gui/gr.hpp"
#include "plot/calc_marks.hpp"
#include "plot/main_surface.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

// The window's surface with the graph area in the requested window's units.
void to_window_graph() {
    const auto& p = Plot();
    Main_Surface_Select();
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
    // The outline, solid-line and width settings stay in force after the marks are drawn, and
    // to_page puts back the width alone.
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::Gr_Line_Type(gui::Gr_Solid_Line);
    gui::Gr_Line_Width(3);
    gui::IGrArea(p.AreaLeft, p.AreaBottom, p.AreaRight, p.AreaTop);
    gui::IGrUnits(p.WinXmin, p.WinYmin, p.WinXmax, p.WinYmax);
}

// Ends a highlight by restoring the full surface and the page units, with PageWidth and PageHeight
// serving as the upper corner. Without it the next drawing would land in graph units inside the
// graph area.
void to_page() {
    const auto& p = Plot();
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    gui::Gr_Line_Width(1);
}

}  // namespace

void Highlight_Prf_Reflections(std::span<const int> refl) {
    // An empty list returns before the surface is selected, so the drawing state is untouched.
    if (refl.empty()) return;
    const auto& p = Plot();
    auto& s = Store();
    const int slot = s.Prf_Profile_Index;
    // Slots count from 1, and an index outside 1..Profile_Count means there is no record to read.
    if (slot < 1 || slot > s.Profile_Count) return;
    const Prf_Data& rec = s.Record(slot);
    // The two arrays are read in parallel, so the shorter one sets the highest reflection number
    // accepted.
    const int count = static_cast<int>(std::min(rec.Position.size(), rec.Phase_Index.size()));
    to_window_graph();
    gui::IGrColourN(255, 0, 0);
    for (int r : refl) {
        // A number out of range is skipped and the rest are still drawn.
        if (r < 1 || r > count) continue;
        const int phase = rec.Phase_Index[static_cast<std::size_t>(r - 1)];
        if (phase < 1 || phase > static_cast<int>(p.TickTop.size())) continue;
        const double x = rec.Position[static_cast<std::size_t>(r - 1)];
        // TickTop and TickBottom are offsets from TickBase in the units of the Y axis.
        gui::Gr_Line(x, p.TickBase + p.TickTop[static_cast<std::size_t>(phase - 1)], x,
                     p.TickBase + p.TickBottom[static_cast<std::size_t>(phase - 1)]);
    }
    to_page();
}

void Highlight_HKLGen_Reflections(std::span<const int> marks) {
    if (marks.empty()) return;
    const auto& p = Plot();
    const auto& m = Calc_Marks();
    to_window_graph();
    gui::IGrColourN(255, 0, 255);
    for (int k : marks) {
        // The stored count is capped at Max_Hkl_Marks so that k - 1 stays inside the table.
        if (k < 1 || k > std::min(m.HklMarksCount, Max_Hkl_Marks)) continue;
        const HKLGen_Mark& mark = m.Hkl_Marks[static_cast<std::size_t>(k - 1)];
        gui::Gr_Line(mark.position, p.WinYmin, mark.position, mark.top);
    }
    to_page();
}

void Draw_Info_Box(double gx, double gy, int width, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    const auto& p = Plot();
    Main_Surface_Select();
    gui::Gr_Draw_Mode(gui::Gr_Mode::Normal);
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(p.PageX0, p.PageY0, p.PageWidth, p.PageHeight);
    // Maps the pane fraction to page units: with PageX0 0 and PageWidth 800, gx 0.25 gives x0 =
    // 200.
    const double x0 = p.PageX0 + gx * (p.PageWidth - p.PageX0);
    const double y0 = p.PageY0 + gy * (p.PageHeight - p.PageY0);
    // Three lines of width 10 make a box 60 units wide and 60 high.
    const double x1 = x0 + 6.0 * width, y1 = y0 + 20.0 * static_cast<double>(lines.size());
    gui::Gr_Info_Box(x0, y0, x1, y1, width, lines);
}

}  // namespace kestrel::tracewell
