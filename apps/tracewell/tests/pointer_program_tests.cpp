// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer of the main window in the 2-D plot modes as a user drives
// it: tracewell run headless on a profile file that kesref writes (or a
// series of three patterns from a buffer file), with a script of pointer
// presses, moves and releases in the graphics units of the main canvas
// (0..1 across it, y up). The positions are worked out from plot units
// with the page layout (graph frame from 0.15 to 0.85 of the canvas each
// way) and the window the plot opens with, computed here from the file's
// lines by the plot's rules; the read-out at the frame's corners checks
// that window first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

constexpr int canvas = 102;  // the main window's drawing pane (the record's Window_Canvas)

// The drawn window and the graph frame on the canvas.
struct Window {
    double xmin = 0, xmax = 1, ymin = 0, ymax = 1;
    double gx(double x) const { return 0.15 + 0.7 * (x - xmin) / (xmax - xmin); }
    double gy(double y) const { return 0.15 + 0.7 * (y - ymin) / (ymax - ymin); }
};

std::string num(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.9f", v);
    return b;
}

std::string press(const Window& w, double x, double y, int button = 1) {
    return "press " + std::to_string(canvas) + " " + std::to_string(button) + " " + num(w.gx(x)) + " " +
           num(w.gy(y));
}
std::string release(const Window& w, double x, double y, int button = 1) {
    return "release " + std::to_string(canvas) + " " + std::to_string(button) + " " + num(w.gx(x)) + " " +
           num(w.gy(y));
}
std::string move(const Window& w, double x, double y) {
    return "move " + std::to_string(canvas) + " " + num(w.gx(x)) + " " + num(w.gy(y));
}
std::string move_g(double gx, double gy) { return "move " + std::to_string(canvas) + " " + num(gx) + " " + num(gy); }

// The texts shown in a status-bar part, in order.
std::vector<std::string> status(const Program_Run& r, int part) {
    std::vector<std::string> v;
    const std::string mark = "\"call\":\"WindowOutStatusBar\",\"part\":" + std::to_string(part) + ",";
    for (const auto& l : r.record)
        if (l.find(mark) != std::string::npos) v.push_back(field(l, "text").value_or(""));
    return v;
}

// The number after a read-out's label (" X= ", " Y= ", " N= ").
double read_out(const std::string& text) {
    const auto at = text.find('=');
    return std::stod(text.substr(at + 1));
}

// The primitives drawn on the canvas (not into a bitmap), in order, with
// the exclusive-or mode, fill and line width of each.
struct On_Window {
    Drawn d;
    bool xor_mode = false, solid = false;
    int line_width = 1;
    std::string line;  // the record line without its position in the record
};
std::vector<On_Window> on_window(const Program_Run& r) {
    std::vector<On_Window> v;
    const std::string mark = "\"call\":\"Gr\",\"pane\":" + std::to_string(canvas) + ",";
    for (const auto& l : r.record) {
        if (l.find(mark) == std::string::npos) continue;
        On_Window o;
        o.line = l;
        o.d.kind = field(l, "kind").value_or("");
        o.d.text = field(l, "text").value_or("");
        for (double c : numbers(field(l, "colour").value_or(""))) o.d.colour.push_back(static_cast<int>(c));
        o.d.points = static_cast<int>(std::stod(field(l, "points").value_or("0")));
        o.d.first = numbers(field(l, "first").value_or(""));
        o.d.last = numbers(field(l, "last").value_or(""));
        o.xor_mode = l.find("\"mode\":\"xor\"") != std::string::npos;
        o.solid = l.find("\"fill\":\"solid\"") != std::string::npos;
        o.line_width = static_cast<int>(std::stod(field(l, "line_width").value_or("1")));
        v.push_back(o);
    }
    return v;
}

// Every exclusive-or primitive drawn on the window comes back drawn again
// (the same line of the record) before the window is put back: each band
// or line erases itself (with put_erases, the put of the picture may erase
// the last one instead). Returns the number of pairs.
int xor_pairs_erase_themselves(const Program_Run& r, bool put_erases = false) {
    const std::string mark = "\"call\":\"Gr\",\"pane\":" + std::to_string(canvas) + ",";
    std::vector<std::string> open;
    int pairs = 0;
    for (const auto& l : r.record) {
        if (l.find(mark) == std::string::npos) continue;
        if (l.find("\"kind\":\"bitmap\"") != std::string::npos) {
            if (!put_erases)
                EXPECT_TRUE(open.empty()) << "not erased before the put: " << (open.empty() ? "" : open.front());
            open.clear();
            continue;
        }
        if (l.find("\"mode\":\"xor\"") == std::string::npos) continue;
        const auto at = std::find(open.begin(), open.end(), l);
        if (at != open.end()) {
            open.erase(at);
            ++pairs;
        } else {
            open.push_back(l);
        }
    }
    EXPECT_TRUE(open.empty()) << "not erased: " << (open.empty() ? "" : open.front());
    return pairs;
}

// The settings of the defaults with the live look-up of reflections on.
void live_settings(const fs::path& home) {
    fs::create_directories(home / ".kss");
    std::string s = read_all(fs::path(TRACEWELL_DATA) / "default_settings.set");
    const std::string off = "     32768         1  F";
    const auto at = s.find(off);
    ASSERT_NE(at, std::string::npos);
    s.replace(at + off.size() - 1, 1, "T");
    std::ofstream(home / ".kss" / "pwick050.set") << s;
}

// The profile file of the PbSO4 refinement and the window it opens with:
// X from the first to the last abscissa; Y from the lowest to the highest
// observed or calculated intensity r, 5 % of r above and 20 % below (the
// room of the tick row and the difference curve).
struct Prf_Fixture {
    Prf_Lines p;
    std::vector<std::string> labels;  // "(h k l)" of each reflection, as in the file
    Window w;
    double lo = 0, r = 0;
    // The tick band of the one phase: 0.14 r high below the data, rows of
    // a unit of 0.14 r / 28, phase 1 from 17 to 10 units below its top.
    double band_low() const { return lo - 0.14 * r + 0.14 * r - 17 * 0.14 * r / 28; }
    double band_high() const { return lo - 0.14 * r + 0.14 * r - 10 * 0.14 * r / 28; }
};

Prf_Fixture prf_fixture(const fs::path& file) {
    Prf_Fixture f;
    f.p = read_lines(file);
    double lo = 1e30, hi = -1e30;
    for (std::size_t i = 0; i < f.p.x.size(); ++i) {
        lo = std::min({lo, f.p.yobs[i], f.p.ycal[i]});
        hi = std::max({hi, f.p.yobs[i], f.p.ycal[i]});
    }
    f.lo = lo;
    f.r = hi - lo;
    f.w = {f.p.x.front(), f.p.x.back(), lo - 0.2 * f.r, hi + 0.05 * f.r};
    for (const std::string& l : lines_of(file)) {
        const auto t = split_tabs(l);
        if (t.size() >= 7 && t[1].find_first_not_of(' ') == std::string::npos && !t[6].empty())
            f.labels.push_back(t[6]);
    }
    return f;
}

// The three integers of an "(h k l)" text.
std::vector<int> hkl_of(const std::string& text) {
    std::vector<int> v;
    const std::regex n("-?[0-9]+");
    const auto open = text.find('(');
    const auto close = text.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return v;
    const std::string inner = text.substr(open + 1, close - open - 1);
    for (auto it = std::sregex_iterator(inner.begin(), inner.end(), n); it != std::sregex_iterator(); ++it)
        v.push_back(std::stoi(it->str()));
    return v;
}

class Pointer_Program : public Program_Test {
  protected:
    Prf_Fixture prf;
    void SetUp() override {
        Program_Test::SetUp();
        const Job job{"pbso4_separate", "examples/kesref", "pbso4", 3, false, 1};
        ASSERT_TRUE(Run_Kesref_Job(work, job));
        prf = prf_fixture(work / "job.prf");
        ASSERT_GT(prf.p.ticks.size(), 100u);
        ASSERT_EQ(prf.labels.size(), prf.p.ticks.size());
    }
};

// The read-out in the status bar: at the frame's corners the window's
// limits, inside it the point's x by (f12.4), y by (f12.1) and the index of
// the interval of the first profile's abscissae; outside it blanks.
TEST_F(Pointer_Program, ReadsOutThePositionInTheStatusBar) {
    const Window& w = prf.w;
    const double x = 0.5 * (prf.p.x[1000] + prf.p.x[1001]);  // between points 1001 and 1002
    const double y = w.ymin + 0.6 * (w.ymax - w.ymin);
    const Program_Run r = run({"job.prf"}, {move_g(0.15000001, 0.15000001), move_g(0.84999999, 0.84999999), move(w, x, y),
                                            move_g(0.05, 0.5), "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_TRUE(r.has("\"call\":\"Window_Canvas\",\"window\":0,\"pane\":" + std::to_string(canvas) + ","));
    const auto xs = status(r, 3), ys = status(r, 4), ns = status(r, 2);
    ASSERT_GE(xs.size(), 4u);
    const std::size_t k = xs.size() - 4;
    EXPECT_NEAR(read_out(xs[k]), w.xmin, 2e-4) << xs[k];
    EXPECT_NEAR(read_out(ys[ys.size() - 4]), w.ymin, 0.1) << ys[ys.size() - 4];
    EXPECT_NEAR(read_out(xs[k + 1]), w.xmax, 2e-4);
    EXPECT_NEAR(read_out(ys[ys.size() - 3]), w.ymax, 0.1);
    // (f12.4): " X= " then twelve characters.
    EXPECT_EQ(xs[k + 2].size(), 4u + 12u) << xs[k + 2];
    EXPECT_EQ(xs[k + 2].substr(0, 4), " X= ");
    EXPECT_NEAR(read_out(xs[k + 2]), x, 1e-4);
    EXPECT_NEAR(read_out(ys[ys.size() - 2]), y, 0.1);
    EXPECT_EQ(ys[ys.size() - 2].size(), 4u + 12u);
    // Point 1001 < x <= point 1002: the interval 1001 (1-based), right-
    // justified in 6 characters.
    EXPECT_EQ(ns[ns.size() - 2], " N=   1001");
    EXPECT_EQ(xs.back(), " ");
    EXPECT_EQ(ys.back(), " ");
    EXPECT_EQ(ns.back(), " ");
}

// The put-string lines of a dialog field, in order (text as recorded,
// escapes kept).
std::vector<std::string> put_strings(const Program_Run& r, int field_id) {
    std::vector<std::string> v;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WDialogPutString\"") != std::string::npos &&
            l.find("\"field\":" + std::to_string(field_id) + ",") != std::string::npos)
            v.push_back(field(l, "text").value_or(""));
    return v;
}

std::vector<std::string> split_on(const std::string& s, const std::string& sep) {
    std::vector<std::string> v;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        v.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return v;
        start = at + sep.size();
    }
}

// With the live look-up on, a move over the tick row finds the reflections
// within 2 % of the window's width of the pointer (strictly), redraws their
// ticks red over the whole row and lists their labels in a 30-character box
// whose lower left corner is at the pointer; a move that finds the same
// list draws nothing new, one off the row puts the picture back; a click
// logs the list, newest line first, into the clipboard dialog 128.
TEST_F(Pointer_Program, LooksUpHighlightsBoxesAndLogsTheReflectionsUnderThePointer) {
    live_settings(home);
    const Window& w = prf.w;
    const double tol = 0.02 * (w.xmax - w.xmin);
    const double x = 60.3, y = 0.5 * (prf.band_low() + prf.band_high());
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < prf.p.ticks.size(); ++i) {
        const double pos = prf.p.ticks[i];
        ASSERT_GT(std::min(std::fabs(pos - (x - tol)), std::fabs(pos - (x + tol))), 1e-3) << "a tick on the edge";
        if (x - tol < pos && pos < x + tol) found.push_back(i);
    }
    ASSERT_GE(found.size(), 5u);
    ASSERT_LE(found.size(), 28u);
    const double data_y = w.ymin + 0.7 * (w.ymax - w.ymin);  // above the tick row
    const Program_Run r = run({"job.prf"}, {move(w, x, y), move(w, x, y), move(w, x, data_y), move(w, x, y),
                                            press(w, x, y), release(w, x, y), "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<On_Window> win = on_window(r);
    // The window's primitives after each put of the bitmap.
    std::vector<std::vector<On_Window>> after_put;
    for (const auto& o : win) {
        if (o.d.kind == "bitmap") after_put.emplace_back();
        else if (!after_put.empty()) after_put.back().push_back(o);
    }
    // The last three puts: the first look-up, the erase, the second
    // look-up (the repeated move put nothing).
    ASSERT_GE(after_put.size(), 4u);
    const std::size_t n_puts = after_put.size();
    const std::vector<On_Window>& shown = after_put[n_puts - 3];
    std::vector<const On_Window*> ticks, texts;
    const On_Window* box = nullptr;
    for (const auto& o : shown) {
        if (o.d.kind == "line" && o.d.colour == std::vector<int>{255, 0, 0}) ticks.push_back(&o);
        if (o.d.kind == "rectangle" && o.solid && o.d.colour == std::vector<int>{220, 220, 220}) box = &o;
        if (o.d.kind == "text") texts.push_back(&o);
    }
    ASSERT_EQ(ticks.size(), found.size());
    ASSERT_EQ(texts.size(), found.size());
    ASSERT_NE(box, nullptr);
    for (std::size_t k = 0; k < found.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ticks[k]->line_width, 3);
        EXPECT_NEAR(ticks[k]->d.first[0], prf.p.ticks[found[k]], 1e-3);
        EXPECT_DOUBLE_EQ(ticks[k]->d.first[0], ticks[k]->d.last[0]);
        EXPECT_NEAR(ticks[k]->d.first[1], prf.band_high(), 1e-3 * prf.r);
        EXPECT_NEAR(ticks[k]->d.last[1], prf.band_low(), 1e-3 * prf.r);
        // Line k + 1 of the box, from the bottom, is reflection k's label.
        EXPECT_EQ(hkl_of(texts[k]->d.text), hkl_of(prf.labels[found[k]])) << texts[k]->d.text;
        EXPECT_NEAR(texts[k]->d.first[1], k + 0.5, 1e-9);
    }
    // 30 characters of 6 page units, 20 units a line, from the pointer.
    // (The record keeps about seven digits.)
    EXPECT_NEAR(box->d.first[0], 1200 * w.gx(x), 1e-3);
    EXPECT_NEAR(box->d.first[1], 800 * w.gy(y), 1e-3);
    EXPECT_NEAR(box->d.last[0] - box->d.first[0], 180, 1e-3);
    EXPECT_NEAR(box->d.last[1] - box->d.first[1], 20.0 * static_cast<double>(found.size()), 1e-3);
    // Off the row: the bare picture.
    EXPECT_TRUE(after_put[n_puts - 2].empty());
    // The click's band is drawn and erased in exclusive-or.
    EXPECT_EQ(xor_pairs_erase_themselves(r), 1);

    // The log: dialog 128 loaded and shown modeless at (200, 100), the
    // newest line first: "i) " the position (f10.4) and the label.
    EXPECT_TRUE(r.has("{\"call\":\"WDialogShow\",\"dialog\":128,\"x\":200,\"y\":100,\"focus\":0,\"mode\":\"modeless\"}"));
    const auto puts = put_strings(r, 1264);
    ASSERT_EQ(puts.size(), 1u);
    const auto lines = split_on(puts[0], "\\r\\n");
    ASSERT_EQ(lines.size(), found.size() + 2);  // then "---------", then the empty previous text
    for (std::size_t j = 0; j < found.size(); ++j) {
        const std::size_t i = found.size() - j;  // 1-based list entry
        SCOPED_TRACE(lines[j]);
        char head[8];
        std::snprintf(head, sizeof head, "%4zu) ", i);
        EXPECT_EQ(lines[j].substr(0, 6), head);
        EXPECT_NEAR(std::stod(lines[j].substr(6, 10)), prf.p.ticks[found[i - 1]], 1e-4);
        EXPECT_EQ(lines[j][6 + 10 - 5], '.');  // four decimals in 10 characters
        EXPECT_EQ(hkl_of(lines[j].substr(16)), hkl_of(prf.labels[found[i - 1]]));
    }
    EXPECT_EQ(lines[found.size()], "---------");
    EXPECT_EQ(lines[found.size() + 1], "");
}

// The read-out at the frame's lower left and upper right corners (just
// inside them): the window drawn.
std::vector<std::string> corner_moves() { return {move_g(0.15000001, 0.15000001), move_g(0.84999999, 0.84999999)}; }
Window window_read_out(const Program_Run& r) {
    const auto xs = status(r, 3), ys = status(r, 4);
    EXPECT_GE(xs.size(), 2u);
    EXPECT_GE(ys.size(), 2u);
    if (xs.size() < 2 || ys.size() < 2) return {};
    return {read_out(xs[xs.size() - 2]), read_out(xs.back()), read_out(ys[ys.size() - 2]), read_out(ys.back())};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A left drag wider than 0.002 plot X units zooms to its rectangle; one of
// 0.002 or less is a click and keeps the window; a band of no height zooms
// in X and keeps the Y range (it would otherwise give a window of no
// height). The band follows the pointer in exclusive-or and erases itself.
TEST_F(Pointer_Program, ZoomsByTheRubberBandAboveTheThreshold) {
    const Window& w = prf.w;
    const double y1 = w.ymin + 0.3 * (w.ymax - w.ymin), y2 = w.ymin + 0.8 * (w.ymax - w.ymin);
    struct Case {
        const char* name;
        double x1, x2, ya, yb;
        Window expected;
    };
    const Case cases[] = {
        {"click", 50.0, 50.0015, y1, y2, w},
        {"zoom", 50.0, 50.0025, y2, y1, {50.0, 50.0025, y1, y2}},
        {"no height", 60.0, 40.0, y1, y1, {40.0, 60.0, w.ymin, w.ymax}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double xm = 0.5 * (c.x1 + c.x2), ym = 0.5 * (c.ya + c.yb);
        const Program_Run r = run({"job.prf"}, joined({press(w, c.x1, c.ya), move(w, xm, ym), move(w, c.x2, c.yb),
                                                       release(w, c.x2, c.yb)},
                                                      joined(corner_moves(), {"menu 40005"})));
        ASSERT_EQ(r.status, 0) << r.errors;
        const Window got = window_read_out(r);
        EXPECT_NEAR(got.xmin, c.expected.xmin, 2e-4);
        EXPECT_NEAR(got.xmax, c.expected.xmax, 2e-4);
        EXPECT_NEAR(got.ymin, c.expected.ymin, 0.1);
        EXPECT_NEAR(got.ymax, c.expected.ymax, 0.1);
        // The empty band of the press, then one per move.
        EXPECT_EQ(xor_pairs_erase_themselves(r), 3);
    }
}

// Command 40105 arms the drag: each move with the left button held moves
// the window against the pointer by half the pointer's step, in the plot
// units of the picture drawn last; a right press leaves the mode (40113
// disabled, 40105 enabled, the arrow back) and the read-out shows the
// window the drag left.
TEST_F(Pointer_Program, DragsThePlotByHalfThePointersTravel) {
    const Window& w = prf.w;
    // Graphics positions of the press and two moves, each 0.1 of the canvas
    // to the right and 0.05 up.
    const double g0x = 0.4, g0y = 0.5;
    std::vector<std::string> script = {"tool 40105", "press " + std::to_string(canvas) + " 1 " + num(g0x) + " " + num(g0y)};
    Window now = w;
    auto plot_x = [](const Window& v, double g) { return v.xmin + (g - 0.15) / 0.7 * (v.xmax - v.xmin); };
    auto plot_y = [](const Window& v, double g) { return v.ymin + (g - 0.15) / 0.7 * (v.ymax - v.ymin); };
    double px = plot_x(now, g0x), py = plot_y(now, g0y);
    for (int step = 1; step <= 2; ++step) {
        const double gx = g0x + 0.1 * step, gy = g0y + 0.05 * step;
        script.push_back(move_g(gx, gy));
        const double x = plot_x(now, gx), yy = plot_y(now, gy);
        const double dx = (px - x) / 2, dy = (py - yy) / 2;
        now = {now.xmin + dx, now.xmax + dx, now.ymin + dy, now.ymax + dy};
        px = x, py = yy;  // the position, in the units it was taken in
    }
    script.push_back("release " + std::to_string(canvas) + " 1 0.6 0.6");
    script.push_back("press " + std::to_string(canvas) + " 3 0.5 0.5");
    const Program_Run r = run({"job.prf"}, joined(script, joined(corner_moves(), {"menu 40005"})));
    ASSERT_EQ(r.status, 0) << r.errors;
    // The drag cursor while armed, the arrow after the right press.
    std::vector<std::string> cursors;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WCursorShape\"") != std::string::npos) cursors.push_back(*field(l, "shape"));
    ASSERT_GE(cursors.size(), 2u);
    EXPECT_EQ(cursors[cursors.size() - 2], "size_all");
    EXPECT_EQ(cursors.back(), "arrow");
    const Window got = window_read_out(r);
    // By hand: a step of 0.1 of the canvas is 0.1 / 0.7 W = 15 plot units
    // (W = 105); the first moves the window by -7.5. The second position is
    // taken in the moved units, 7.5 less than in the first ones, so its
    // step from the first is 7.5 and the window moves by -3.75 more.
    EXPECT_NEAR(got.xmin, now.xmin, 2e-4);
    EXPECT_NEAR(got.xmax, now.xmax, 2e-4);
    EXPECT_NEAR(got.ymin, now.ymin, 0.1);
    EXPECT_NEAR(got.ymax, now.ymax, 0.1);
    EXPECT_NEAR(got.xmin, w.xmin - 7.5 - 3.75, 2e-3);
    EXPECT_NEAR(w.xmax - w.xmin, 105.0, 1e-9);
    EXPECT_TRUE(r.has("{\"call\":\"WMenuSetState\",\"item\":40113,\"kind\":\"enabled\",\"value\":\"enabled\"}"));
    std::vector<std::string> states;
    for (const auto& l : r.record)
        if (l.find("\"item\":40105,\"kind\":\"enabled\"") != std::string::npos) states.push_back(l);
    ASSERT_GE(states.size(), 2u);
    EXPECT_NE(states[states.size() - 2].find("disabled"), std::string::npos);
    EXPECT_NE(states.back().find("\"enabled\"}"), std::string::npos);
}

// "Select excluded regions" (40110): a left drag marks a band over the
// frame's height, which on release becomes an excluded region of the one
// loaded profile, drawn grey at the redraw; the command is offered again.
TEST_F(Pointer_Program, StoresADraggedRegionInTheSingleProfile) {
    const Window& w = prf.w;
    const double y = w.ymin + 0.5 * (w.ymax - w.ymin);
    const Program_Run r = run({"job.prf"}, {"menu 40110", press(w, 45.0, y), move(w, 43.0, y), move(w, 40.0, y),
                                            release(w, 40.0, y), "menu 40005"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<Drawn> plot = r.last_plot();
    const Drawn* grey = find_set(plot, "markers", {192, 192, 192});
    ASSERT_NE(grey, nullptr);
    int inside = 0;
    for (double x : prf.p.x) inside += (x >= 40.0 + 1e-3 && x <= 45.0 - 1e-3) ? 1 : 0;
    EXPECT_NEAR(grey->points, inside, 1);
    EXPECT_NEAR(grey->first[0], 40.0, 0.06);
    EXPECT_NEAR(grey->last[0], 45.0, 0.06);
    // The band: yellow, from the frame's bottom to its top (page units
    // 120..680), erased by exclusive-or as it moves; the last by the redraw.
    bool band = false;
    for (const auto& o : on_window(r))
        if (o.xor_mode && o.d.kind == "rectangle" && o.d.colour == std::vector<int>{255, 255, 0}) {
            band = true;
            EXPECT_NEAR(o.d.first[1], 120, 1e-3);
            EXPECT_NEAR(o.d.last[1], 680, 1e-3);
        }
    EXPECT_TRUE(band);
    EXPECT_EQ(xor_pairs_erase_themselves(r, true), 2);
    std::vector<std::string> states;
    for (const auto& l : r.record)
        if (l.find("\"item\":40110,\"kind\":\"enabled\"") != std::string::npos) states.push_back(l);
    ASSERT_GE(states.size(), 2u);
    EXPECT_NE(states[states.size() - 2].find("disabled"), std::string::npos);
    EXPECT_NE(states.back().find("\"enabled\"}"), std::string::npos);
}

// Three patterns of a temperature series from a buffer file ("multi"): a
// click names the pattern whose curve lies nearest the pointer.
TEST_F(Pointer_Program, NamesThePointedPatternInMultiMode) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
    const std::vector<std::string> names = {"series_010K.xy", "series_025K.xy", "series_040K.xy"};
    std::ofstream buf(work / "three.buf");
    buf << "COMMENT three of the series\n";
    double lo = 1e30, hi = -1e30;
    for (const auto& n : names) {
        fs::copy_file(src / n, work / n);
        buf << n << "\n";
        std::ifstream in(src / n);
        std::string line;
        for (int k = 0; k < 3; ++k) std::getline(in, line);
        for (double x, y; in >> x >> y;) lo = std::min(lo, y), hi = std::max(hi, y);
    }
    buf.close();
    const double r5 = 0.05 * (hi - lo);
    const Window w{10.0, 50.0, lo - r5, hi + r5};
    // The second pattern's satellite peaks at 15.00 degrees (1560 counts);
    // just above that point its curve is the nearest to y = 1500.
    const Program_Run r = run({}, joined({"menu 40015", "file " + (work / "three.buf").string(), "radio 10409",
                                          "button 1"},
                                         joined(corner_moves(), {press(w, 15.01, 1500), release(w, 15.01, 1500),
                                                                 press(w, 30.01, hi + 0.5 * r5), release(w, 30.01, hi + 0.5 * r5),
                                                                 "menu 40005"})));
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.modes().back(), "multi");
    const Window got = window_read_out(r);
    EXPECT_NEAR(got.xmin, w.xmin, 2e-4);
    EXPECT_NEAR(got.xmax, w.xmax, 2e-4);
    const auto p2 = status(r, 2);
    ASSERT_GE(p2.size(), 2u);
    EXPECT_EQ(p2[p2.size() - 2], "Pointed Pattern    2");
    // Far above every curve the nearest is still a candidate of the three.
    EXPECT_EQ(p2.back().substr(0, 16), "Pointed Pattern ");
    EXPECT_EQ(p2.back().size(), 20u);
}

// The gestures and the band as a user reaches them with several profiles
// (the pointer moves onto the plot before each press, as a hand does):
// Scaling X "from graphic" on the second of three patterns, then the two
// gestures (the reference line at x = 20, the factor dragged from 20 to 30)
// and Yes: that pattern alone is stretched by f = 30 / 20 = 1.5 about x = 0
// (10..50 becomes 15..75). Then a band dragged from 20 to 25 goes to the
// insertion dialog, where the first and third patterns are ticked; the
// administration tree then lists the region under those two only.
TEST_F(Pointer_Program, GesturesAndBandsReachTheDialogsOfSeveralProfiles) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
    const std::vector<std::string> names = {"series_010K.xy", "series_025K.xy", "series_040K.xy"};
    std::ofstream buf(work / "three.buf");
    buf << "COMMENT three of the series\n";
    double lo = 1e30, hi = -1e30;
    for (const auto& n : names) {
        fs::copy_file(src / n, work / n);
        buf << n << "\n";
        std::ifstream in(src / n);
        std::string line;
        for (int k = 0; k < 3; ++k) std::getline(in, line);
        for (double x, y; in >> x >> y;) lo = std::min(lo, y), hi = std::max(hi, y);
    }
    buf.close();
    const double r5 = 0.05 * (hi - lo);
    const Window w{10.0, 50.0, lo - r5, hi + r5};
    const double ym = 0.5 * (w.ymin + w.ymax);
    const std::vector<std::string> load = {"menu 40015", "file " + (work / "three.buf").string(), "radio 10409",
                                           "button 1"};

    Program_Run r = run({}, joined(load, {"menu 40124", "cell 1416 2 3 1", "button 1",
                                          move(w, 20, ym), press(w, 20, ym), release(w, 20, ym),
                                          move(w, 20, ym), press(w, 20, ym), move(w, 25, ym), move(w, 30, ym), release(w, 30, ym),
                                          "box 1", "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::vector<std::string> boxes = r.boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.back().find("The following profiles will be scaling at X according"), std::string::npos);
    EXPECT_NE(boxes.back().find("X' = 1.5000X"), std::string::npos) << boxes.back();
    EXPECT_NE(boxes.back().find("series_025K.xy"), std::string::npos);
    EXPECT_EQ(boxes.back().find("series_010K.xy"), std::string::npos);
    std::vector<std::pair<double, double>> spans;
    for (const auto& d : r.last_plot())
        if (d.tag == "pg_data" && d.kind == "markers" && d.first.size() == 2) spans.emplace_back(d.first[0], d.last[0]);
    ASSERT_EQ(spans.size(), 3u);
    int stretched = 0;
    for (const auto& [a, b] : spans) {
        if (std::abs(a - 15.0) < 1e-3 && std::abs(b - 75.0) < 1e-3) ++stretched;
        else {
            EXPECT_NEAR(a, 10.0, 1e-4);
            EXPECT_NEAR(b, 50.0, 1e-4);
        }
    }
    EXPECT_EQ(stretched, 1);

    r = run({}, joined(load, {"menu 40110", move(w, 20, ym), press(w, 20, ym), move(w, 23, ym), move(w, 25, ym), release(w, 25, ym),
                              "cell 1228 1 3 1", "cell 1228 3 3 1", "button 1", "menu 40034", "button 1",
                              "menu 40005"}));
    ASSERT_EQ(r.status, 0) << r.errors;
    // The insertion dialog opened with the band's two ends.
    bool from = false, to = false;
    for (const auto& l : r.record) {
        if (l.find("\"call\":\"WDialogPutReal\",\"dialog\":121,\"field\":1225,") != std::string::npos)
            from = std::abs(std::stod(*field(l, "value")) - 20.0) < 1e-3;
        if (l.find("\"call\":\"WDialogPutReal\",\"dialog\":121,\"field\":1224,") != std::string::npos)
            to = std::abs(std::stod(*field(l, "value")) - 25.0) < 1e-3;
    }
    EXPECT_TRUE(from && to);
    // The tree: a region under profiles 1 and 3 (ids 1001, 3001), none under 2.
    std::vector<std::string> items;
    for (const auto& l : r.record)
        if (l.find("\"call\":\"WTreeInsertItem\",\"dialog\":110,") != std::string::npos)
            items.push_back(*field(l, "id") + " " + field(l, "text").value_or(""));
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[1].substr(0, 5), "1001 ");
    EXPECT_NE(items[1].find("20.0000 /"), std::string::npos) << items[1];
    EXPECT_NE(items[1].find("25.0000"), std::string::npos) << items[1];
    EXPECT_EQ(items[3], "2001 No excluded regions");
    EXPECT_EQ(items[5].substr(0, 5), "3001 ");
}

}  // namespace
}  // namespace kestrel::tracewell
