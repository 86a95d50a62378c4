// SPDX-License-Identifier: GPL-3.0-or-later
// The HKL Gen window and the spectral lines dialog as a user runs them: the
// headless program loads a 2theta pattern (10 to 50 degrees), opens "HKL
// Gen", accepts a group in the set-up dialog with the wavelength 1.5406 A,
// types a cell, starts the generation and moves the sliders (`slide`). The
// marks drawn after each message are read from the record and compared
// with 2theta worked out here from the cell; the sliders enabled follow
// the crystal-system table. The spectral lines dialog is refused and
// cancelled, then given an anode, and opened again to show what it kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

constexpr double Lambda = 1.5406;

// The record split at the program's Get_Message lines: segment k holds
// the message taken and the calls made until the next one.
struct Segment {
    std::string message;  // the Get_Message line
    std::vector<std::string> calls;
};

std::vector<Segment> segments(const Program_Run& r) {
    std::vector<Segment> out;
    for (const auto& l : r.record) {
        if (l.rfind("{\"call\":\"Get_Message\"", 0) == 0) {
            out.push_back({l, {}});
        } else if (!out.empty()) {
            out.back().calls.push_back(l);
        }
    }
    return out;
}

// The segment of the last message of a kind with value1 (e.g. "button", 1437).
const Segment* after(const std::vector<Segment>& s, const std::string& kind, int value1) {
    const Segment* found = nullptr;
    for (const auto& g : s)
        if (field(g.message, "kind") == kind && field(g.message, "value1") == std::to_string(value1)) found = &g;
    return found;
}

// The abscissae of the reflection marks (green lines on the pane) drawn in
// a segment, ascending.
std::vector<double> marks(const Segment& g) {
    std::vector<double> x;
    for (const auto& l : g.calls)
        if (l.rfind("{\"call\":\"Gr\",\"pane\":", 0) == 0 && field(l, "kind") == "line" &&
            l.find("\"colour\":[0,128,0]") != std::string::npos)
            x.push_back(numbers(*field(l, "first")).at(0));
    std::sort(x.begin(), x.end());
    return x;
}

// The last value a segment puts into a field of dialog 156 with a call.
std::map<int, std::string> last_puts(const Segment& g, const std::string& call, const std::string& key) {
    std::map<int, std::string> v;
    for (const auto& l : g.calls)
        if (l.rfind("{\"call\":\"" + call + "\",\"dialog\":156,", 0) == 0)
            v[std::stoi(*field(l, "field"))] = field(l, key).value_or("?");
    return v;
}

// 2theta in (10, 50) of every reflection of a primitive cubic cell a
// (no absences): 2 asin(lambda sqrt(n) / (2 a)) for each n = h^2+k^2+l^2
// that is a sum of three squares.
std::vector<double> cubic_2theta(double a) {
    std::vector<double> out;
    for (int n = 1; n < 200; ++n) {
        bool sum = false;
        for (int h = 0; h * h <= n && !sum; ++h)
            for (int k = 0; h * h + k * k <= n && !sum; ++k) {
                const int l2 = n - h * h - k * k;
                const int l = static_cast<int>(std::lround(std::sqrt(l2)));
                sum = l * l == l2;
            }
        const double s = Lambda * std::sqrt(n) / (2 * a);
        if (!sum || s >= 1) continue;
        const double t = 2 * std::asin(s) * 180 / M_PI;
        if (t >= 10 && t <= 50) out.push_back(t);
    }
    return out;
}

void expect_positions(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 2e-3) << i;
}

class HKLGen_Program : public Program_Test {
  protected:
    Program_Run run_on_pattern(const std::vector<std::string>& lines) {
        fs::copy_file(fs::path(TRACEWELL_DATA) / "series" / "series_250K.xy", work / "scan.xy",
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> script = lines;
        script.push_back("menu 40005");
        return run({"scan.xy"}, script);
    }
    std::vector<std::string> open_with(const std::string& group) {
        return {"menu 40154", "set 1424 " + group, "set 1421 1.5406", "button 1"};
    }
};

TEST_F(HKLGen_Program, CubicSliderStretchesTheCellAndMovesTheMarks) {
    std::vector<std::string> s = open_with("p m -3 m");
    for (const char* l : {"set 1423 4", "button 1437", "slide 1426 40", "check 1507 1", "field 1507 156",
                          "slide 1426 -40", "button 1438", "button 2"})
        s.push_back(l);
    const Program_Run r = run_on_pattern(s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto g = segments(r);

    // Start: the marks of a = 4 (100, 110, 111, 200 between 10 and 50
    // degrees), only the a slider and its Fine box enabled.
    const Segment* start = after(g, "button", 1437);
    ASSERT_NE(start, nullptr);
    expect_positions(marks(*start), cubic_2theta(4.0));
    EXPECT_EQ(marks(*start).size(), 4u);
    const auto states = last_puts(*start, "WDialogFieldState", "state");
    for (int f : {1426, 1507}) EXPECT_EQ(states.at(f), "enabled") << f;
    for (int f : {1428, 1430, 1431, 1434, 1436, 1508, 1510, 1509, 1511, 1512, 1423, 1437, 1441})
        EXPECT_EQ(states.at(f), "disabled") << f;
    EXPECT_EQ(states.at(1438), "enabled");

    // +40 coarse: a, b and c 1.2 times the base; b's and c's sliders follow.
    const Segment* up = after(g, "field", 1426);
    ASSERT_NE(up, nullptr);
    std::vector<const Segment*> moves;
    for (const auto& seg : g)
        if (field(seg.message, "kind") == "field" && field(seg.message, "value1") == "1426") moves.push_back(&seg);
    ASSERT_EQ(moves.size(), 2u);
    auto values = last_puts(*moves[0], "WDialogPutReal", "value");
    for (int f : {1423, 1425, 1427}) EXPECT_NEAR(std::stod(values.at(f)), 4.8, 1e-5) << f;
    const auto tracks = last_puts(*moves[0], "WDialogPutTrackBar", "position");
    EXPECT_EQ(tracks.at(1428), "40");
    EXPECT_EQ(tracks.at(1430), "40");
    expect_positions(marks(*moves[0]), cubic_2theta(4.8));

    // Fine on a re-bases at 4.8 with the 1% labels; -40 gives 4.8 (1 - 0.004).
    const Segment* fine = after(g, "field", 1507);
    ASSERT_NE(fine, nullptr);
    const auto labels = last_puts(*fine, "WDialogPutString", "text");
    EXPECT_EQ(labels.at(1513), "-1%");
    EXPECT_EQ(labels.at(1524), "+1%");
    values = last_puts(*moves[1], "WDialogPutReal", "value");
    EXPECT_NEAR(std::stod(values.at(1423)), 4.8 * (1 - 40.0 / 10000), 1e-5);
    expect_positions(marks(*moves[1]), cubic_2theta(4.8 * (1 - 40.0 / 10000)));

    // Stop leaves the marks drawn; Close draws none and leaves calculation mode.
    const Segment* stop = after(g, "button", 1438);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(marks(*stop).size(), cubic_2theta(4.7808).size());
    const Segment* close = after(g, "button", 2);
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(marks(*close).empty());
    EXPECT_TRUE(std::any_of(close->calls.begin(), close->calls.end(),
                            [](const std::string& l) { return l.find("\"call\":\"WDialogUnload\",\"dialog\":156") != std::string::npos; }));
}

TEST_F(HKLGen_Program, SlidersFollowTheCrystalSystemTable) {
    struct Case {
        const char* group;
        const char* system;
        std::vector<int> enabled;   // sliders enabled at Start
        std::array<double, 6> cell; // after every enabled slider at +40
    };
    // From the defaults 5, 5, 5, 90, 90, 90 (gamma 120 in the hexagonal
    // families) +40 coarse is 1.2 times: 6 and 108; the triclinic gamma,
    // under Fine (divisor 2000), 90 * 1.02. Tied parameters follow a.
    const std::vector<Case> cases = {
        {"P -1", "Triclinic", {1426, 1428, 1430, 1431, 1434, 1436}, {6, 6, 6, 108, 108, 91.8}},
        {"P 1 2/m 1", "Monoclinic", {1426, 1428, 1430, 1434}, {6, 6, 6, 90, 108, 90}},
        {"P m m m", "Orthorhombic", {1426, 1428, 1430}, {6, 6, 6, 90, 90, 90}},
        {"P 4/m m m", "Tetragonal", {1426, 1430}, {6, 6, 6, 90, 90, 90}},
        {"P -3 m 1", "Trigonal", {1426, 1430}, {6, 6, 6, 90, 90, 120}},
        {"P 6/m m m", "Hexagonal", {1426, 1430}, {6, 6, 6, 90, 90, 120}},
        {"P m -3 m", "Cubic", {1426}, {6, 6, 6, 90, 90, 90}},
    };
    const std::vector<int> sliders = {1426, 1428, 1430, 1431, 1434, 1436};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        std::vector<std::string> s = open_with(c.group);
        s.push_back("button 1437");
        // Every enabled slider to +40 in turn (the last one, gamma in the
        // triclinic case, after its Fine box: 2000 as the divisor).
        if (std::string(c.system) == "Triclinic") {
            s.push_back("check 1512 1");
            s.push_back("field 1512 156");
        }
        for (int f : c.enabled) s.push_back("slide " + std::to_string(f) + " 40");
        const Program_Run r = run_on_pattern(s);
        ASSERT_EQ(r.status, 0) << r.errors;
        const auto g = segments(r);
        const Segment* start = after(g, "button", 1437);
        ASSERT_NE(start, nullptr);
        const auto states = last_puts(*start, "WDialogFieldState", "state");
        for (int f : sliders) {
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), f) != c.enabled.end();
            EXPECT_EQ(states.at(f), on ? "enabled" : "disabled") << f;
        }
        // The cell shown after the last move.
        std::map<int, double> shown;
        for (const auto& seg : g)
            for (const auto& [f, v] : last_puts(seg, "WDialogPutReal", "value")) shown[f] = std::stod(v);
        const std::vector<int> value_fields = {1423, 1425, 1427, 1429, 1432, 1433};
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(shown.at(value_fields[k]), c.cell[k], 1e-4) << k;
        const std::string sys = c.system;
        EXPECT_TRUE(r.has("\"field\":1440,\"text\":\"" + sys + "\"")) << sys;
    }
}

TEST_F(HKLGen_Program, SpectralLinesAreStoredOnlyAfterAValidOk) {
    // The pattern holds no wavelength: the dialog opens on "User define".
    // A word, then a zero, are refused and the dialog stays; Cancel keeps
    // nothing, so the next opening is "User define" again. Cu and OK store
    // its lines: the third opening chooses Cu and shows the table's values.
    const Program_Run r = run_on_pattern({
        "menu 40222", "cell 1713 1 2 abc", "button 1", "cell 1713 1 2 1.54", "button 1", "button 2",
        "menu 40222", "choose 1712 4", "button 1",
        "menu 40222", "button 2",
    });
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    ASSERT_EQ(b.size(), 3u);  // the preferences notice, then the two refusals
    EXPECT_EQ(b[1], "Some values were undefined");
    EXPECT_EQ(b[2], "One or more values were zeros!");
    std::vector<std::string> chosen;
    for (const auto& l : r.record)
        if (l.rfind("{\"call\":\"WDialogPutOption\",\"dialog\":191,", 0) == 0) chosen.push_back(field(l, "option").value_or("?"));
    EXPECT_EQ(chosen, (std::vector<std::string>{"1", "1", "4"}));
    for (const char* v : {"\"text\":\"1.54059\"", "\"text\":\"1.54431\"", "\"text\":\"1.39220\"", "\"text\":\"1.47630\""})
        EXPECT_TRUE(r.has(v)) << v;
}

}  // namespace
}  // namespace kestrel::tracewell
