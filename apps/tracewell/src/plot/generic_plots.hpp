// SPDX-License-Identifier: GPL-3.0-or-later
// The five drawings of the generic graphics window, each of the whole plot
// description Generic_Graph() into the selected drawing target: XY plots
// (polylines and scatter sets with markers, error bars and a key),
// histograms, polar plots and pie charts, with the Graph 2D preferences'
// fonts, colours and positions and the twelve profile-line styles. Also
// the limits they take. Depends on files/generic_data, plot/ (state,
// preferences, graph kit) and gui pg.
#pragma once

#include <string>

namespace kestrel::tracewell {

// The data limits of the XY plot (x over the points of each set, y the
// same, widened by the largest |E| when a set has error bars) and of the
// histogram (over the whole arrays, y from min(0, smallest)), made sound
// for drawing: equal limits are opened by 5 % of the value (1 at 0), and
// no point at all gives 0..1.
struct Generic_Limits {
    double x_min = 0, x_max = 1, y_min = 0, y_max = 1;
};
Generic_Limits Generic_XY_Limits();
Generic_Limits Generic_Histogram_Limits();
// The largest X of the whole array (the polar plot's radius), 1 when it is
// 0 or below.
double Generic_Polar_Radius();

void Plot_Gen_XY();
void Plot_Gen_Histogram();
void Plot_Gen_Polar();
void Plot_Gen_Piechart();

// The sector label of a pie: the label, a blank and the percentage of the
// total (F5.1) with a percent sign.
std::string Pie_Sector_Label(const std::string& label, double percent);

}  // namespace kestrel::tracewell
