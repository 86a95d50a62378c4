// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: pointer actions on the main window's plot in the script of
// a real program run, placed by the data window shown and the graph frame
// on the canvas, and the boxes a run showed after start-up.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell::testing {

constexpr int canvas = 102;  // the main window's drawing pane (the record's Window_Canvas)

// The data window drawn and the graph frame on the canvas (0.15 to 0.85 of
// its width and height).
struct Window {
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    double gx(double x) const { return 0.15 + 0.7 * (x - xmin) / (xmax - xmin); }
    double gy(double y) const { return 0.15 + 0.7 * (y - ymin) / (ymax - ymin); }
};

inline std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9f", v);
    return b;
}

// A left click at data point (x, y): a move there, a press and a release.
inline std::vector<std::string> click(const Window& w, double x, double y) {
    const std::string at = " 1 " + num(w.gx(x)) + " " + num(w.gy(y));
    return {"move " + std::to_string(canvas) + " " + num(w.gx(x)) + " " + num(w.gy(y)),
            "press " + std::to_string(canvas) + at, "release " + std::to_string(canvas) + at};
}

// The boxes shown after start-up (which warns of the missing preferences).
inline std::vector<std::string> boxes_after_start(const Program_Run& r) {
    std::vector<std::string> b = r.boxes();
    if (!b.empty() && b.front().rfind("WARNING: No preferences file.", 0) == 0) b.erase(b.begin());
    return b;
}

}  // namespace kestrel::tracewell::testing
