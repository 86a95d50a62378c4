// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide records and the console report.
#include "input.hpp"
#include "state.hpp"

#include <cstdio>

namespace kestrel::spotscope {

Viewed_Crystal& The_Crystal() {
    static Viewed_Crystal crystal;
    return crystal;
}
ED_Plane_Set& The_Planes() {
    static ED_Plane_Set planes;
    return planes;
}
std::vector<Measured_Reflection>& The_Measured() {
    static std::vector<Measured_Reflection> rows;
    return rows;
}
std::vector<Angle_Row>& The_Angle_Rows() {
    static std::vector<Angle_Row> rows;
    return rows;
}
Spot_Table& The_Spots() {
    static Spot_Table spots;
    return spots;
}
Plane_Nodes& The_Nodes() {
    static Plane_Nodes nodes;
    return nodes;
}
Cell_Axes& The_Cell_Axes() {
    static Cell_Axes axes;
    return axes;
}
View_State& The_View() {
    static View_State view;
    return view;
}

std::vector<std::string>& Console_Report() {
    static std::vector<std::string> lines;
    return lines;
}

void Console_Line(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    Console_Report().push_back(line);
}

}  // namespace kestrel::spotscope
