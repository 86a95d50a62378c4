// SPDX-License-Identifier: GPL-3.0-or-later
// The quick view as a user runs it: the real tracewell under headless
// scripts on a directory made at test time: three profile files that
// kesref writes (the bundled example and the simulated two-phase mixture in
// the separate tab layout, and the example's combined layout cut after its
// second line, so that the reader refuses it) and one fitting-program
// ".kvt" file. The refinement writes the sample temperature after "TEMP:"
// on line 1 when its data file gives one; the fixtures' data files give
// none, so the test writes it there as such a run does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// The quick view is the first child window; its drawing pane follows the
// main window's (102).
constexpr const char* QV = "1";
constexpr const char* Pane = "104";

void write_lines(const fs::path& file, const std::vector<std::string>& lines) {
    std::ofstream out(file);
    for (const auto& l : lines) out << l << "\n";
}

// Line 1 of a kesref profile file with a temperature after "TEMP:".
void with_temperature(const fs::path& from, const fs::path& to, const std::string& temperature) {
    std::vector<std::string> l = lines_of(from);
    l.at(0) = l.at(0).substr(0, 60) + "   TEMP:   " + temperature;
    write_lines(to, l);
}

struct Rect {
    double x1, y1, x2, y2;
};

// The plot frames (x1, y1 to x2, y2 in data units) of the quick view's
// drawings, in order: the frame rectangles of its 400 x 300 bitmaps.
std::vector<Rect> frames(const Program_Run& r) {
    std::vector<std::string> bitmaps;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WBitmapCreate\"") != std::string::npos &&
            l.find("\"width\":400,\"height\":300") != std::string::npos)
            bitmaps.push_back(*field(l, "bitmap"));
    std::vector<Rect> out;
    for (const auto& l : r.record) {
        if (l.find("\"tag\":\"pg_frame\"") == std::string::npos) continue;
        const std::string b = field(l, "bitmap").value_or("");
        if (std::find(bitmaps.begin(), bitmaps.end(), b) == bitmaps.end()) continue;
        const auto f = numbers(*field(l, "first")), e = numbers(*field(l, "last"));
        out.push_back({f[0], f[1], e[0], e[1]});
    }
    return out;
}

std::vector<std::string> status_texts(const Program_Run& r, int part) {
    std::vector<std::string> v;
    const std::string mark = "\"call\":\"Child_Out_Status_Bar\",\"window\":1,\"part\":" + std::to_string(part) + ",";
    for (const auto& l : r.record)
        if (l.find(mark) != std::string::npos) v.push_back(field(l, "text").value_or(""));
    return v;
}

// The full view of a profile file: x over its points, y from
// ymin - 0.2 (ymax - ymin) to ymax over the observed and calculated columns.
Rect full_view(const fs::path& file) {
    const Prf_Lines p = read_lines(file);
    double lo = 1e300, hi = -1e300;
    for (std::size_t i = 0; i < p.x.size(); ++i) {
        lo = std::min({lo, p.yobs[i], p.ycal[i]});
        hi = std::max({hi, p.yobs[i], p.ycal[i]});
    }
    return {p.x.front(), lo - 0.2 * (hi - lo), p.x.back(), hi};
}

void expect_rect(const Rect& got, const Rect& want, const std::string& what) {
    const auto close = [](double a, double b) { return std::abs(a - b) <= 2e-4 * std::max(1.0, std::abs(b)); };
    EXPECT_TRUE(close(got.x1, want.x1) && close(got.x2, want.x2) && close(got.y1, want.y1) && close(got.y2, want.y2))
        << what << ": got " << got.x1 << ".." << got.x2 << " x " << got.y1 << ".." << got.y2 << ", want " << want.x1
        << ".." << want.x2 << " x " << want.y1 << ".." << want.y2;
}

// The zoom of a band from graphics (ga, gb) to (gc, gd) of a plot drawn in r:
// the plot area is 0.15..0.85 of the window both ways.
Rect band_zoom(const Rect& r, double ga, double gb, double gc, double gd) {
    const auto x = [&](double g) { return r.x1 + (g - 0.15) / 0.7 * (r.x2 - r.x1); };
    const auto y = [&](double g) { return r.y1 + (g - 0.15) / 0.7 * (r.y2 - r.y1); };
    return {std::min(x(ga), x(gc)), std::min(y(gb), y(gd)), std::max(x(ga), x(gc)), std::max(y(gb), y(gd))};
}

class QuickViewProgram : public Program_Test {
  protected:
    fs::path dir;
    void SetUp() override {
        Program_Test::SetUp();
        dir = work / "series";
        fs::create_directories(dir);
        const Job jobs[3] = {Job{"pbso4", "examples/kesref", "pbso4", 3, false, 1},
                             Job{"mixture", "engine/tests/data/refine", "mixture", 3, false, 2},
                             Job{"combined", "examples/kesref", "pbso4", -3, false, 1}};
        for (const Job& j : jobs) {
            const fs::path d = scratch.path() / "jobs" / j.name;
            fs::create_directories(d);
            ASSERT_TRUE(Run_Kesref_Job(d, j)) << j.name;
        }
        with_temperature(scratch.path() / "jobs/pbso4/job.prf", dir / "a_pbso4.prf", "300.00");
        std::vector<std::string> cut = lines_of(scratch.path() / "jobs/combined/job.prf");
        cut.resize(2);
        write_lines(dir / "b_broken.prf", cut);
        with_temperature(scratch.path() / "jobs/mixture/job.prf", dir / "c_mixture.prf", "10.00");
        fs::copy_file(fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/prf_layouts/fit.kvt", dir / "fit.kvt");
    }
    std::vector<std::string> opened() const {
        return {"menu 40030", std::string("tool 40127 ") + QV, "dir " + dir.string()};
    }
    static std::string tool(int id) { return "tool " + std::to_string(id) + " " + QV; }
    static std::string pointer(const std::string& verb, int button, double x, double y) {
        return verb + " " + Pane + (button ? " " + std::to_string(button) : "") + " " + std::to_string(x) + " " +
               std::to_string(y);
    }
};

TEST_F(QuickViewProgram, ScanListsTheReadableFilesAndLeafsThroughThem) {
    std::vector<std::string> s = opened();
    s.push_back(tool(40131));
    s.push_back(tool(40131));
    s.push_back(tool(40103));
    s.push_back("close " + std::string(QV));  // with the main window empty: pointer messages off
    s.push_back("menu 40005");
    const Program_Run r = run({}, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has("{\"call\":\"WindowOpenChild\",\"window\":1,\"title\":\"Quick View PRF Window\",\"width\":400,"
                      "\"height\":300,\"x\":0,\"y\":0,\"tool_bar\":30105,\"status_bar\":true}"));
    EXPECT_TRUE(r.has("{\"call\":\"Child_Status_Bar_Parts\",\"window\":1,\"count\":4,\"widths\":[750,80,100,-1]}"));
    EXPECT_TRUE(r.has("{\"call\":\"Window_Canvas\",\"window\":1,\"pane\":104,"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogRangeProgressBar\",\"dialog\":120,\"field\":1221,\"min\":1,\"max\":4}"));
    EXPECT_TRUE(r.has("{\"call\":\"WDialogPutProgressBar\",\"dialog\":120,\"field\":1221,\"value\":4}"));
    // The unreadable file after a carriage return, as the box joins it.
    EXPECT_TRUE(r.has("{\"call\":\"WMessageBox\",\"title\":\"Attention\",\"text\":\"Unkown format files:\\r\\rb_broken.prf\""));
    // 300 K: "   Temperature: ", F8.1 of 300 and of 300 - 273.16 = 26.84.
    const std::string d = dir.string() + "/";
    EXPECT_EQ(status_texts(r, 1),
              (std::vector<std::string>{d + "a_pbso4.prf   Temperature:    300.0 K --     26.8 C",
                                        d + "c_mixture.prf   Temperature:     10.0 K --   -263.2 C",
                                        d + "fit.kvt   Temperature:     10.5 K --   -262.7 C",
                                        d + "c_mixture.prf   Temperature:     10.0 K --   -263.2 C"}));
    EXPECT_EQ(status_texts(r, 2),
              (std::vector<std::string>{"( 1 /   3 )", "(   2 /   3 )", "(   3 /   3 )", "(   2 /   3 )"}));
    // Previous is off at the first file, next at the last.
    const auto state_at = [&](int item) {
        std::vector<std::string> v;
        for (const auto& l : r.record)
            if (l.find("\"call\":\"WMenuSetState\",\"item\":" + std::to_string(item) + ",\"kind\":\"enabled\"") !=
                std::string::npos)
                v.push_back(field(l, "value").value_or(""));
        return v;
    };
    EXPECT_EQ(state_at(40103), (std::vector<std::string>{"disabled", "disabled", "enabled", "enabled", "enabled"}));
    EXPECT_EQ(state_at(40131), (std::vector<std::string>{"disabled", "enabled", "enabled", "disabled", "enabled"}));
    const std::vector<Rect> f = frames(r);
    ASSERT_GE(f.size(), 1u);
    expect_rect(f[0], full_view(dir / "a_pbso4.prf"), "full view after the scan");
    // The close request: the three pointer kinds off, the window closed,
    // "Quick View PRF" back in the menu.
    const auto after_close = [&] {
        std::vector<std::string> v;
        bool seen = false;
        for (const auto& l : r.record) {
            if (l.find("\"call\":\"Get_Message\",\"kind\":\"close\"") != std::string::npos) seen = true;
            else if (seen) v.push_back(l);
        }
        return v;
    }();
    ASSERT_GE(after_close.size(), 6u);
    EXPECT_EQ(after_close[0], "{\"call\":\"WMessageEnable\",\"kind\":\"move\",\"on\":false}");
    EXPECT_EQ(after_close[1], "{\"call\":\"WMessageEnable\",\"kind\":\"press\",\"on\":false}");
    EXPECT_EQ(after_close[2], "{\"call\":\"WMessageEnable\",\"kind\":\"release\",\"on\":false}");
    EXPECT_EQ(after_close[4], "{\"call\":\"WMenuSetState\",\"item\":40030,\"kind\":\"enabled\",\"value\":\"enabled\"}");
    EXPECT_EQ(after_close[5], "{\"call\":\"WindowCloseChild\",\"window\":1}");
}

TEST_F(QuickViewProgram, ZoomCarriesAcrossFilesAndARightPressShowsTheWholeProfile) {
    std::vector<std::string> s = opened();
    s.push_back(pointer("press", 1, 0.3, 0.2));
    s.push_back(pointer("move", 0, 0.5, 0.5));
    s.push_back(pointer("release", 1, 0.7, 0.8));  // zoom
    s.push_back(tool(40131));                      // the zoom carries over
    s.push_back("resize " + std::string(QV));      // the whole new profile
    s.push_back(pointer("press", 1, 0.4, 0.3));
    s.push_back(pointer("release", 1, 0.40005, 0.8));  // 0.008 degrees: unchanged
    s.push_back(pointer("press", 1, 0.3, 0.3));
    s.push_back(pointer("release", 1, 0.6, 0.6));
    s.push_back(pointer("press", 3, 0.5, 0.5));  // the whole profile again
    s.push_back(pointer("move", 0, 0.05, 0.5));  // outside the plot: blank read-out
    s.push_back("menu 40005");
    const Program_Run r = run({}, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<Rect> f = frames(r);
    ASSERT_EQ(f.size(), 7u);
    const Rect a = full_view(dir / "a_pbso4.prf"), c = full_view(dir / "c_mixture.prf");
    expect_rect(f[0], a, "scan");
    const Rect zoom = band_zoom(a, 0.3, 0.2, 0.7, 0.8);
    expect_rect(f[1], zoom, "band");
    expect_rect(f[2], zoom, "next file within the zoom");
    expect_rect(f[3], c, "resize");
    expect_rect(f[4], c, "a band of 0.00005 of the width (0.008 degrees) keeps the limits");
    expect_rect(f[5], band_zoom(c, 0.3, 0.3, 0.6, 0.6), "second band");
    expect_rect(f[6], c, "right press");
    // The band follows the pointer in exclusive-or drawing on the pane and
    // erases itself: each rectangle drawn twice in that mode.
    std::map<std::string, int> xor_bands;
    std::vector<std::string> plain;
    for (const auto& l : r.record) {
        if (l.find("{\"call\":\"Gr\",\"pane\":104,\"kind\":\"rectangle\",\"colour\":[255,255,0],") != 0) continue;
        const std::string ends = *field(l, "first") + ";" + *field(l, "last");
        if (l.find("\"mode\":\"xor\"") != std::string::npos) ++xor_bands[ends];
        else plain.push_back(ends);
    }
    ASSERT_FALSE(xor_bands.empty());
    for (const auto& [ends, n] : xor_bands) EXPECT_EQ(n % 2, 0) << ends << " drawn " << n << " times";
    // The pair of the first band's move, and its last outline in normal drawing.
    EXPECT_EQ(xor_bands["0.3,0.2;0.5,0.5"], 2);
    EXPECT_EQ(plain.front(), "0.3,0.2;0.7,0.8");
    // The read-out of the move at the middle of the full view.
    const double xm = a.x1 + (0.5 - 0.15) / 0.7 * (a.x2 - a.x1), ym = a.y1 + (0.5 - 0.15) / 0.7 * (a.y2 - a.y1);
    const std::vector<std::string> x = status_texts(r, 3), y = status_texts(r, 4);
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(std::stod(x[0].substr(3)), xm, 1e-3);
    EXPECT_NEAR(std::stod(y[0].substr(3)), ym, 0.1);
    EXPECT_EQ(x[0].substr(0, 3), "X= ");
    EXPECT_EQ(y[0].substr(0, 3), "Y= ");
    EXPECT_EQ(x.back(), " ");
    EXPECT_EQ(y.back(), " ");
}

TEST_F(QuickViewProgram, SendAddsToAnEmptyMainWindowAndAsksBeforeReplacingItsProfileFile) {
    std::vector<std::string> s = opened();
    s.push_back(tool(40126));  // to the empty main window: one profile
    s.push_back(tool(40131));
    s.push_back(tool(40126));  // asks: No
    s.push_back("box 2");
    s.push_back(tool(40126));  // asks: Yes
    s.push_back("box 1");
    s.push_back(tool(40114));
    s.push_back("menu 40030");  // enabled again by the close
    s.push_back("menu 40005");
    const Program_Run r = run({}, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    std::vector<std::string> asked;
    for (const auto& l : r.record)
        if (l.find("\"title\":\"Warning\"") != std::string::npos) asked.push_back(l);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("\"text\":\"The main window contain a PRF profile:\\r\\ra_pbso4.prf\\r\\rDo you want "
                            "overwrite this profile?\",\"buttons\":\"yes_no\",\"icon\":\"exclamation\",\"default\":2"),
              std::string::npos)
        << asked[0];
    // The main window's plot: the first send draws a_pbso4's points, the
    // Yes draws c_mixture's in the same slot (the No draws nothing).
    std::vector<int> counts;
    for (const auto& l : r.record)
        if (l.find("\"tag\":\"pg_data\"") != std::string::npos && l.find("\"kind\":\"polyline\"") != std::string::npos &&
            l.find("\"colour\":[255,0,0]") != std::string::npos && l.find("\"bitmap\":") != std::string::npos)
            counts.push_back(static_cast<int>(std::stod(*field(l, "points"))));
    const int na = static_cast<int>(read_lines(dir / "a_pbso4.prf").x.size()),
              nc = static_cast<int>(read_lines(dir / "c_mixture.prf").x.size());
    ASSERT_NE(na, nc);
    EXPECT_NE(std::find(counts.begin(), counts.end(), na), counts.end());
    EXPECT_EQ(counts.back(), nc);
    EXPECT_TRUE(r.has("{\"call\":\"WindowCloseChild\",\"window\":1}"));
    EXPECT_TRUE(r.has("{\"call\":\"WindowOpenChild\",\"window\":2,\"title\":\"Quick View PRF Window\""));
}

}  // namespace
}  // namespace kestrel::tracewell
