// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter's graphics file (".jqp") that both anomalous-difference
// writers leave: the header block with its legends, ranges and colours, then
// one block per curve with its points. The writers compute the curves; this
// writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::engine {
struct Engine_Job;
}

namespace kestrel::engine::pattern_files2 {

// One curve: its descriptive texts as written (prefix of the file-name line,
// title, marker size, the whole colour line, line style) and its points.
struct Jqp_Curve {
    const char *prefix, *title, *size, *colour, *style;
    std::vector<float> x, y;
};

struct Jqp_Plot {
    std::string name;       // the file written
    int pattern = 0, reference = 0;  // whose data-file names the curves carry
    std::string legend_6b;  // a second main-legend line when not empty
    std::string x_legend;   // the whole X legend line
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    std::vector<Jqp_Curve> curves;
};

// The name of the files of pattern a differenced with reference t: the job
// code, "_", a and t in full (a one-digit field cannot hold 10 and more).
std::string Anomalous_File_Name(int a, int t, const char* extension);

// Writes the graphics file (through a temporary renamed over it at the
// close). A file that cannot be opened or written is told on the message
// output; returns whether it was written.
bool Write_Jqp_Plot(const Engine_Job& job, const Jqp_Plot& plot);

// The tabulated curve (x, y) read at x0 + j step, j = 0..m-1, by linear
// interpolation; a grid point beyond the table (rounding at the ends) takes
// the nearest end segment's line.
std::vector<float> Resample_Linear(const std::vector<float>& x, const std::vector<float>& y, float x0, float step,
                                   int m);

// The reflection map of the simulated anomalous differences: for each packed
// code of the pattern (in order) the 1-based slot of the same code in the
// reference, 0 without one. Each search starts five slots before the last
// match, so lists reordered by a few places still match.
std::vector<int> Anomalous_Reflection_Map(const std::vector<int>& pattern, const std::vector<int>& reference);

}  // namespace kestrel::engine::pattern_files2
