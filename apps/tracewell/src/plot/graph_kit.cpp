// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/graph_kit.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "kestrel/gui/gr.hpp"
#include "kestrel/gui/pg.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

// Red sits in the lowest byte, then green, then blue: 255 is pure red, 65280 pure green and
// 16711680 pure blue. The value is made unsigned before shifting, and its top byte is ignored.
gui::Colour Colour_Of(std::int32_t rgb) {
    const auto v = static_cast<std::uint32_t>(rgb);
    return gui::Colour{static_cast<std::uint8_t>(v & 255u), static_cast<std::uint8_t>((v >> 8) & 255u),
                       static_cast<std::uint8_t>((v >> 16) & 255u)};
}

void Set_Colour(std::int32_t rgb) {
    const gui::Colour c = Colour_Of(rgb);
    gui::IGrColourN(c.red, c.green, c.blue);
}

// Sets the whole page in page units, clears it, and fills first the page and then the graph area,
// which would otherwise be covered. Page units and the outline fill style remain in force
// afterwards.
void Paint_Plot_Page(std::int32_t background, std::int32_t foreground) {
    const Plot_State& plot = Plot();
    gui::IGrArea(0, 0, 1, 1);
    gui::IGrUnits(plot.PageX0, plot.PageY0, plot.PageWidth, plot.PageHeight);
    gui::IGrAreaClear();
    gui::Gr_Fill_Style(gui::Gr_Solid);
    Set_Colour(background);
    gui::IGrRectangle(plot.PageX0, plot.PageY0, plot.PageWidth, plot.PageHeight);
    // A negative foreground leaves the graph area in the page colour.
    if (foreground >= 0) {
        Set_Colour(foreground);
        gui::IGrRectangle(plot.AreaLeft * plot.PageWidth, plot.AreaBottom * plot.PageHeight,
                          plot.AreaRight * plot.PageWidth, plot.AreaTop * plot.PageHeight);
    }
    gui::Gr_Fill_Style(gui::Gr_Outline);
    gui::Pg_Frame(plot.AreaLeft, plot.AreaBottom, plot.AreaRight, plot.AreaTop);
}

float Thousandths(int k) { return static_cast<float>(k) / 1000.0f; }

// Character height is twice the width: size 20 gives 0.02 by 0.04.
float Half_Thousandths(int k) { return static_cast<float>(k) / 1000.0f * 2.0f; }

int Font_Family(int font_index) { return font_index >= 1 && font_index <= 4 ? 100 + font_index : 101; }

int Style_Bits(int style_index) {
    static constexpr std::array<int, 9> bits{0, 1, 2, 4, 8, 3, 7, 6, 5};
    return style_index >= 1 && style_index <= 9 ? bits[static_cast<std::size_t>(style_index - 1)] : 0;
}

// The first code stands for "no legend", which the plots test for themselves; a position outside
// 1..10 takes "C9".
const char* Y_Legend_Code(int position) {
    static constexpr const char* codes[] = {"--", "TV", "TR", "T9", "CV", "CR", "C9", "BV", "BR", "B9"};
    return position >= 1 && position <= 10 ? codes[position - 1] : "C9";
}

// Index 1 gives 0, which draw_profile takes as no marker. Indices 2..8 give 221..227, and anything
// else falls back to 221.
int Marker_Symbol(int marker_index) {
    if (marker_index == 1) return 0;
    if (marker_index >= 2 && marker_index <= 8) return 219 + marker_index;
    return 221;
}

void Graph_Text_Font(int font_index, int style_index, int size) {
    gui::WGrTextFont(Font_Family(font_index), Style_Bits(style_index), Thousandths(size), Half_Thousandths(size));
}

void Graph_Error_Bars(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& e) {
    // Arrays of unequal length are cut to the shortest, and x is copied to that length so that all
    // three agree.
    const std::size_t n = std::min({x.size(), y.size(), e.size()});
    std::vector<double> low(n), high(n);
    for (std::size_t j = 0; j < n; ++j) {
        low[j] = y[j] - e[j];
        high[j] = y[j] + e[j];
    }
    gui::Pg_Error_Bars(std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n)), low, high);
}

void Graph_Title(std::string_view text, char position) { gui::Pg_Title(text, position); }

// Y takes the whole position code, X only its first character, or 'C' when the code is empty. Any
// axis other than 'Y' is treated as X.
void Graph_Axis_Legend(char axis, std::string_view text, std::string_view position) {
    if (axis == 'Y')
        gui::Pg_Y_Legend(text, position);
    else
        gui::Pg_X_Legend(text, position.empty() ? 'C' : position[0]);
}

}  // namespace kestrel::tracewell
