// SPDX-License-Identifier: GPL-3.0-or-later
// The presentation-graphics calls of the plot that the gui layer does not
// carry yet (error bars, keys, title and axis-legend positions, text fonts
// with style bits): each in one small function here, drawn for now with what
// pg and gr have, so that each is rewired in one place when the layer gains
// it. Also the colour and size conversions of the preferences. Depends on
// gui gr and pg.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "kestrel/gui/core.hpp"

namespace kestrel::tracewell {

// A preferences colour (red + 256 green + 65536 blue) as a gui colour.
gui::Colour Colour_Of(std::int32_t rgb);
// Makes a preferences colour the current drawing colour.
void Set_Colour(std::int32_t rgb);

// The page of a complete picture on the current target: the whole area in
// page units, cleared and painted in the background colour, the graph area
// filled in the foreground colour (a negative foreground leaves it as the
// background), and the pg frame on the graph area.
void Paint_Plot_Page(std::int32_t background, std::int32_t foreground = -1);

// k / 1000 and k / 1000 * 2: the character width and height of size k in
// fractions of the graphics area.
float Thousandths(int k);
float Half_Thousandths(int k);

// Font family of a font index (1 Courier 101, 2 Helvetica/Arial 102, 3 Times
// Roman 103, 4 Symbol 104), style bits of a style index (1 Normal 0, 2 Bold
// 1, 3 Italic 2, 4 Underline 4, 5 Opaque 8, 6 B+I 3, 7 B+I+U 7, 8 I+U 6,
// 9 B+U 5); an index outside its table gives the first entry.
int Font_Family(int font_index);
int Style_Bits(int style_index);
// The two-character position code of a Y-legend position index: 1..10 are
// "--", "TV", "TR", "T9", "CV", "CR", "C9", "BV", "BR", "B9"; any other
// index gives "C9".
const char* Y_Legend_Code(int position);
// Symbol code of a marker index: 1 "-none-" 0, 2 "circle" 221, 3-8 222-227.
int Marker_Symbol(int marker_index);

// The text font of the graph: family, style bits and size in thousandths.
void Graph_Text_Font(int font_index, int style_index, int size);
// Error bars from (x, y - e) to (x, y + e) at every point, in the current
// colour and plot units of the frame.
void Graph_Error_Bars(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& e);
// The graph's title at position code 'L', 'C' or 'R'.
void Graph_Title(std::string_view text, char position);
// An axis legend: axis 'X' with code 'L', 'C' or 'R'; axis 'Y' with the
// two-letter code of the Y-legend positions ("TV", ..., "B9").
void Graph_Axis_Legend(char axis, std::string_view text, std::string_view position);

}  // namespace kestrel::tracewell
