// SPDX-License-Identifier: GPL-3.0-or-later
// The series views as a user runs them: the headless program loads profiles
// of the temperature-series fixture, opens the contour map, reads the
// pointer's position, zooms with a rubber band, resets with a right press,
// turns the 3-D views one degree per pointer move, and is refused the
// surface and the contour of too few profiles. Expected texts and windows
// are worked by hand from the fixture's abscissae (10 to 50 degrees in steps
// of 0.2: the grid of the window 10..50 holds 10.2..49.8) and the graph
// area 0.15..0.85 of the pane.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Series_Program : public Program_Test {
  protected:
    // Copies profiles of the series (010K, 025K, ...) into work and returns
    // the script lines that load the first n of them as profiles 1..n
    // (the selector's names are loaded from the last to the first).
    std::vector<std::string> load(int n) {
        const fs::path series = fs::path(TRACEWELL_DATA) / "series";
        std::string names;
        for (int i = n; i >= 1; --i) {
            char name[32];
            std::snprintf(name, sizeof name, "series_%03dK.xy", 10 + 15 * (i - 1));
            fs::copy_file(series / name, work / name, fs::copy_options::overwrite_existing);
            names += std::string(" ") + name;
        }
        return {"menu 40014", "files " + work.string() + names};
    }
    // The script, then Exit (40005): a run that ends otherwise (a fault, a
    // wait the script does not answer) has another status.
    Program_Run run(std::vector<std::string> script) {
        script.push_back("menu 40005");
        return Program_Test::run({}, script);
    }
    static std::vector<std::string> status(const Program_Run& r, int part) {
        std::vector<std::string> v;
        const std::string mark = "\"call\":\"WindowOutStatusBar\",\"part\":" + std::to_string(part) + ",";
        for (const auto& l : r.record)
            if (l.find(mark) != std::string::npos) v.push_back(field(l, "text").value_or(""));
        return v;
    }
    static std::vector<std::string> labels(const std::vector<Drawn>& plot) {
        std::vector<std::string> v;
        for (const auto& d : plot)
            if (d.tag == "pg_label") v.push_back(d.text);
        return v;
    }
};

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Read-out and zoom of the contour map. Pointer (0.5, 0.5): x = 10.2 + 0.5
// (49.8 - 10.2) = 30, row 1 + 0.5 (6 - 1) = 3.5, shown as pattern 4. A band
// from (0.3, 0.3) to (0.5, 0.7): x 10.2 + 0.15 / 0.7 * 39.6 = 18.686 to 30,
// rows 2.07 and 4.93, so profiles 2..5 over 18.8..29.8; its scales: X
// ticks of step 2 (20 .. 28), Y ticks of step 0.5 (2.0 .. 5.0). A click
// (a band 0.0003 of the pane wide: 0.017 in x) keeps that map; a right
// press goes back to the whole series (X ticks of step 5: 15 .. 45; rows
// 1 .. 6 in steps of 1, the first 1-2-5 step giving at most 8 ticks).
TEST_F(Series_Program, ContourReadOutZoomClickAndReset) {
    const auto r = run(load(6) + std::vector<std::string>{"menu 40031", "move 102 0.5 0.5", "move 102 0.1 0.5",
                                                             "press 102 1 0.3 0.3", "move 102 0.4 0.6",
                                                             "release 102 1 0.5 0.7"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.modes().back(), "graph2dcontour");
    const auto s3 = status(r, 3), s4 = status(r, 4);
    EXPECT_NE(std::find(s3.begin(), s3.end(), " X=      30.0000"), s3.end());
    EXPECT_NE(std::find(s4.begin(), s4.end(), " Pattern:   4"), s4.end());
    // Left of the drawn window: both parts blank.
    const auto at = std::find(s3.begin(), s3.end(), " X=      30.0000");
    ASSERT_NE(at + 1, s3.end());
    EXPECT_EQ(*(at + 1), " ");

    // The band: exclusive-or rectangles on the pane that erase themselves
    // (each drawn twice in a row), then the last one drawn plainly.
    std::vector<std::string> xor_bands, plain_bands;
    for (const auto& l : r.record) {
        if (l.find("\"tag\":\"zoom_band\"") == std::string::npos) continue;
        EXPECT_NE(l.find("\"pane\":102"), std::string::npos) << "a band drawn off the window: " << l;
        (l.find("\"mode\":\"xor\"") != std::string::npos ? xor_bands : plain_bands).push_back(l);
    }
    ASSERT_EQ(xor_bands.size(), 4u);
    EXPECT_EQ(xor_bands[0], xor_bands[1]);
    EXPECT_EQ(xor_bands[2], xor_bands[3]);
    EXPECT_NE(xor_bands[1], xor_bands[2]);
    ASSERT_EQ(plain_bands.size(), 1u);
    EXPECT_NE(plain_bands[0].find("\"first\":[0.3,0.3],\"last\":[0.5,0.7]"), std::string::npos);
    EXPECT_NE(xor_bands[2].find("\"last\":[0.4,0.6]"), std::string::npos);

    const auto zoomed = r.last_plot();
    auto l = labels(zoomed);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "20");
    EXPECT_NE(std::find(l.begin(), l.end(), "28"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "30"), l.end());
    EXPECT_EQ(l.back(), "5.0");
    EXPECT_NE(std::find(l.begin(), l.end(), "2.0"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "1.0"), l.end());
    for (const auto& d : zoomed)
        if (d.tag == "pg_contour") {
            EXPECT_GE(d.first.at(0), 18.8 - 1e-4);
            EXPECT_LE(d.last.at(0), 29.8 + 1e-4);
            EXPECT_GE(d.first.at(1), 2.0);
            EXPECT_LE(d.last.at(1), 5.0);
        }

    // A click keeps the zoomed map; a right press shows the whole series.
    const auto again = run(load(6) + std::vector<std::string>{"menu 40031", "press 102 1 0.3 0.3",
                                                                 "release 102 1 0.5 0.7", "press 102 1 0.5 0.3",
                                                                 "release 102 1 0.5003 0.7"});
    EXPECT_EQ(labels(again.last_plot()), l);
    const auto reset = run(load(6) + std::vector<std::string>{"menu 40031", "press 102 1 0.3 0.3",
                                                                 "release 102 1 0.5 0.7", "press 102 3 0.5 0.5"});
    const auto whole = labels(reset.last_plot());
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.front(), "15");
    EXPECT_NE(std::find(whole.begin(), whole.end(), "45"), whole.end());
    EXPECT_NE(std::find(whole.begin(), whole.end(), "1"), whole.end());
    EXPECT_EQ(whole.back(), "6");
}

// "Graph 3D" starts at rotation 0 and elevation 22; while a button is held
// each move turns by one degree: right and up add one, an equal or smaller
// x or y takes one off; released, moves turn nothing; the elevation stops
// at 45 and the rotation at 180. The surface turns alike.
TEST_F(Series_Program, ThreeDimensionalViewsTurnOneDegreePerMove) {
    std::vector<std::string> script = load(6) + std::vector<std::string>{
        "menu 40028", "press 102 1 0.5 0.5", "move 102 0.6 0.6", "move 102 0.6 0.4", "move 102 0.5 0.4",
        "release 102 1 0.5 0.4", "move 102 0.9 0.9", "press 102 1 0.0 0.0"};
    for (int k = 1; k <= 200; ++k)
        script.push_back("move 102 " + std::to_string(0.004 * k) + " " + std::to_string(0.004 * k));
    script.push_back("release 102 1 0.9 0.9");
    script = script + std::vector<std::string>{"menu 40125", "press 102 1 0.5 0.5", "move 102 0.4 0.6"};
    const auto r = run(script);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto s3 = status(r, 3), s4 = status(r, 4);
    ASSERT_GE(s3.size(), 6u);
    const std::vector<std::string> first_turns3 = {" Rotation :     0.00", " Rotation :     1.00", " Rotation :     0.00",
                                                   " Rotation :    -1.00"};
    const std::vector<std::string> first_turns4 = {" Elevation :    22.00", " Elevation :    23.00",
                                                   " Elevation :    22.00", " Elevation :    21.00"};
    // Part 3 was blanked by the start-up's reset before the command.
    const auto from3 = std::find(s3.begin(), s3.end(), first_turns3[0]);
    const auto from4 = std::find(s4.begin(), s4.end(), first_turns4[0]);
    ASSERT_NE(from3, s3.end());
    ASSERT_NE(from4, s4.end());
    EXPECT_EQ(std::vector<std::string>(from3, from3 + 4), first_turns3);
    EXPECT_EQ(std::vector<std::string>(from4, from4 + 4), first_turns4);
    // The released move drew nothing: the next texts are of the 200 moves,
    // from -1 + 1 = 0 up to 180, and from 21 + 1 = 22 up to 45.
    EXPECT_EQ(*(from3 + 4), " Rotation :     0.00");
    EXPECT_EQ(*(from4 + 4), " Elevation :    22.00");
    EXPECT_EQ(*(from3 + 4 + 180), " Rotation :   180.00");
    EXPECT_EQ(*(from3 + 4 + 199), " Rotation :   180.00");
    EXPECT_EQ(*(from4 + 4 + 23), " Elevation :    45.00");
    EXPECT_EQ(*(from4 + 4 + 199), " Elevation :    45.00");
    // The surface: a new view at 0 / 22, then left and up: -1, 23.
    EXPECT_EQ(r.modes().back(), "graph3dsurf");
    EXPECT_EQ(s3.back(), " Rotation :    -1.00");
    EXPECT_EQ(s4.back(), " Elevation :    23.00");
    const auto plot = r.last_plot();
    EXPECT_TRUE(std::any_of(plot.begin(), plot.end(), [](const Drawn& d) { return d.tag == "pg_surface"; }));
    // The stack's redraws drew six lines each.
    int lines = 0;
    for (const auto& l : r.record) lines += l.find("\"tag\":\"pg_3d_line\"") != std::string::npos;
    EXPECT_EQ(lines % 6, 0);
    EXPECT_GE(lines, 6 * 200);
}

// Too few profiles: the contour and the surface are refused with the
// builder's message and the mode stays. The surface is refused even when an
// older grid (of six profiles, built by the contour before a reset) exists:
// that grid is never drawn.
TEST_F(Series_Program, ContourAndSurfaceOfTooFewProfilesAreRefused) {
    const auto r = run(load(3) + std::vector<std::string>{"menu 40031", "menu 40125"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    EXPECT_EQ(std::count(b.begin(), b.end(), "ERROR: Data points along Y < 4"), 2);
    EXPECT_EQ(r.modes().back(), "multi");
    EXPECT_FALSE(r.has("pg_surface"));
    EXPECT_FALSE(r.has("pg_contour"));

    const auto stale = run(load(6) + std::vector<std::string>{"menu 40031", "menu 40027", "menu 40019"} +
                                   load(3) + std::vector<std::string>{"menu 40125"});
    ASSERT_EQ(stale.status, 0) << stale.errors;
    const auto sb = stale.boxes();
    EXPECT_EQ(sb.back(), "ERROR: Data points along Y < 4");
    EXPECT_EQ(stale.modes().back(), "multi");
    EXPECT_FALSE(stale.has("pg_surface"));
    EXPECT_TRUE(stale.has("pg_contour"));  // the first map was drawn
}

}  // namespace
}  // namespace kestrel::tracewell
