// SPDX-License-Identifier: GPL-3.0-or-later
// Test support: pointer actions on the main window's plot in the script of
// a real program run, placed by the data window shown and the graph frame
// on the canvas, and the boxes a run showed after start-up.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// A run of the real program on one loaded pattern of the series fixtures
// (series_010K.xy through a buffer file, intensities 85 to 1673 on 2theta
// 10 to 50, shown with 5 % margins): the script so far and the window.
class One_Series_Program : public Program_Test {
  protected:
    Window w{10, 50, 0, 1};
    std::vector<std::string> script;
    void SetUp() override {
        Program_Test::SetUp();
        namespace fs = std::filesystem;
        const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series/series_010K.xy";
        fs::copy_file(src, work / "one.xy");
        std::ofstream(work / "one.buf") << "one.xy\n";
        const double lo = 85, hi = 1673, r5 = 0.05 * (hi - lo);
        w.ymin = lo - r5;
        w.ymax = hi + r5;
        script = {"menu 40015", "file " + (work / "one.buf").string(), "radio 10409", "button 1"};
    }
    void add(std::vector<std::string> lines) { script.insert(script.end(), lines.begin(), lines.end()); }
};

}  // namespace kestrel::tracewell::testing
