// SPDX-License-Identifier: GPL-3.0-or-later
// The Options menu's "Playing" as a user runs it: the headless program
// loads four patterns of the temperature series through a buffer file and
// plays them with `timer` lines (no real time passes). Each frame put on
// the main window tells which profiles are drawn, by the first point of
// their curves; the dialog's texts, the timer's intervals and the plot
// after the dialog (the shown flags and line styles as before) are read
// from the record.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

// One frame put on the main window: the first point's y of each curve
// drawn (in drawing order) and the curves' colours.
struct Frame {
    std::vector<double> first_y;
    std::set<std::vector<int>> colours;
};

// Every frame put on a pane by the record lines from..to - 1, in order.
std::vector<Frame> frames(const Program_Run& r, std::size_t from, std::size_t to) {
    std::map<std::string, Frame> drawing;  // by bitmap id, since its creation
    std::vector<Frame> out;
    for (std::size_t k = from; k < to; ++k) {
        const std::string& l = r.record[k];
        if (l.rfind("{\"call\":\"WBitmapCreate\"", 0) == 0) {
            drawing[*field(l, "bitmap")] = {};
        } else if (l.rfind("{\"call\":\"Gr\",\"bitmap\":", 0) == 0) {
            if (field(l, "kind") == "polyline" && field(l, "tag") == "pg_data") {
                Frame& f = drawing[*field(l, "bitmap")];
                f.first_y.push_back(numbers(*field(l, "first")).at(1));
                std::vector<int> c;
                for (double v : numbers(*field(l, "colour"))) c.push_back(static_cast<int>(v));
                f.colours.insert(c);
            }
        } else if (l.rfind("{\"call\":\"Gr\",\"pane\":", 0) == 0 && field(l, "kind") == "bitmap") {
            out.push_back(drawing[*field(l, "bitmap")]);
        }
    }
    return out;
}

std::size_t line_index(const Program_Run& r, const std::string& prefix) {
    for (std::size_t k = 0; k < r.record.size(); ++k)
        if (r.record[k].rfind(prefix, 0) == 0) return k;
    return r.record.size();
}

// The values of one key of the record lines that start with prefix.
std::vector<std::string> values(const Program_Run& r, const std::string& prefix, const std::string& key) {
    std::vector<std::string> v;
    for (const auto& l : r.record)
        if (l.rfind(prefix, 0) == 0) v.push_back(field(l, key).value_or("?"));
    return v;
}

class Play_Program : public Program_Test {
  protected:
    // The series at 250, 265, 280 and 295 K as XYDATA patterns; the third
    // without its temperature. First intensities of the four (from their
    // files): 117, 121, 111, 107.
    const std::vector<std::string> names = {"series_250K.xy", "series_265K.xy", "series_280K.xy", "series_295K.xy"};
    const std::vector<double> first_y = {117, 121, 111, 107};

    std::vector<std::string> load() {
        const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
        std::ofstream buf(work / "four.buf");
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::ifstream in(src / names[i]);
            std::string title, line;
            std::getline(in, title);
            std::getline(in, line);
            std::getline(in, line);
            std::ofstream out(work / names[i]);
            out << "XYDATA\nTITLE " << title << "\n";
            out << (i == 2 ? "! no temperature\n" : "TEMP " + names[i].substr(7, 3) + ".0\n");
            out << "! from " << names[i] << "\n!\n!\n";
            while (std::getline(in, line)) out << line << "\n";
            buf << names[i] << "\n";
        }
        // XYSIGMA (format 9) chosen in dialog 104.
        return {"menu 40015", "file " + (work / "four.buf").string(), "radio 10409", "button 1"};
    }

    // The profiles a frame draws, as their numbers ("134": 1, 3 and 4).
    std::string shown(const Frame& f) const {
        std::string s;
        for (double y : f.first_y)
            for (std::size_t i = 0; i < first_y.size(); ++i)
                if (std::abs(y - first_y[i]) < 1e-3) s += std::to_string(i + 1);
        return s;
    }
    std::vector<std::string> shown(const std::vector<Frame>& fs) const {
        std::vector<std::string> v;
        for (const auto& f : fs) v.push_back(shown(f));
        return v;
    }
};

// Profile 2 hidden by the Show dialog before; then play forward with auto
// repeat (wrap to 1), pause, step, reverse steps (wrap to 4), reverse play
// without auto repeat to its end at 1, a step there, stop, then Keep:
// forward steps and play accumulate up to all four at the end, at speed 3.
TEST_F(Play_Program, ShowsTheProfilesInTurnForwardBackwardPausedStoppedAndStepped) {
    std::vector<std::string> script = load();
    const std::vector<std::string> rest = {
        "menu 40023", "cell 1033 2 3 0", "button 1", "button 2",  // profile 2 hidden
        "menu 40158",                                            // frame 1
        "button 1348", "timer", "timer", "timer", "timer",       // 2 3 4, wrap to 1
        "button 1349",                                           // pause
        "button 1354",                                           // 2
        "check 1355 1", "button 1354", "button 1354",            // 1, wrap to 4
        "check 1353 0", "button 1348", "timer", "timer", "timer", "timer",  // 3 2 1, stays 1: ends
        "track 1347 3",                                          // no timer started again
        "button 1354",                                           // 1 again
        "button 1350",                                           // stop: 1
        "check 1734 1", "check 1355 0", "button 1354",           // 1 2 kept
        "button 1348", "timer", "timer", "timer",                // 123, 1234, end: stays
        "button 1350",                                           // stop, kept: 1234
        "check 1734 0", "button 1350",                           // stop: 1
        "button 1351",                                           // close
        "menu 40005"};
    script.insert(script.end(), rest.begin(), rest.end());
    const Program_Run r = run({}, script);
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(r.modes().back(), "multi");

    const std::size_t open = line_index(r, "{\"call\":\"WDialogLoad\",\"dialog\":147}");
    const std::size_t close = line_index(r, "{\"call\":\"WDialogUnload\",\"dialog\":147}");
    ASSERT_LT(open, close);
    const std::vector<Frame> before = frames(r, 0, open), in_dialog = frames(r, open, close),
                             after = frames(r, close, r.record.size());
    EXPECT_EQ(shown(in_dialog), (std::vector<std::string>{"1", "2", "3", "4", "1", "2", "1", "4", "3", "2", "1", "1",
                                                          "1", "1", "12", "123", "1234", "1234", "1234", "1"}));
    // During the dialog every curve is drawn in the first line style.
    for (const Frame& f : in_dialog) EXPECT_EQ(f.colours.size(), 1u) << shown(f);
    // Afterwards the plot is as before the command: profile 2 hidden, each
    // curve in its own style (three colours).
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(shown(after.back()), "134");
    EXPECT_EQ(after.back().colours.size(), 3u);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(shown(before.back()), "134");
    EXPECT_EQ(before.back().colours, after.back().colours);

    // Timer 1 at 1000 ms (speed 10), twice, then 3333 ms (speed 3); each
    // stopped by pause, the end of the list and the close.
    EXPECT_EQ(values(r, "{\"call\":\"Start_Timer\"", "interval"), (std::vector<std::string>{"1000", "1000", "3333"}));
    EXPECT_EQ(values(r, "{\"call\":\"timer\"", "time"),
              (std::vector<std::string>{"1000", "2000", "3000", "4000", "5000", "6000", "7000", "8000",
                                        "11333", "14666", "17999"}));
    // Play and step are disabled while playing and enabled again after.
    const auto states = values(r, "{\"call\":\"WDialogFieldState\",\"dialog\":147,\"field\":1354", "state");
    ASSERT_GE(states.size(), 6u);
    EXPECT_EQ(states[0], "disabled");
    EXPECT_EQ(states[1], "enabled");

    // The dialog's texts for each shown profile: file, progress, and the
    // temperature (250 - 273.16 = -23.16 by hand; " K   " at the first
    // display, " K    " after); profile 3 has none: the field is blanked.
    const auto files = values(r, "{\"call\":\"WDialogPutString\",\"dialog\":147,\"field\":1315", "text");
    ASSERT_GE(files.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + 4), names);
    const auto progress = values(r, "{\"call\":\"WDialogPutProgressBar\",\"dialog\":147", "value");
    EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + 5),
              (std::vector<std::string>{"1", "2", "3", "4", "1"}));
    const auto temps = values(r, "{\"call\":\"WDialogPutString\",\"dialog\":147,\"field\":1735", "text");
    ASSERT_GE(temps.size(), 5u);
    EXPECT_EQ(temps[0], std::string("  250.00") + " K   " + "  -23.16" + " C");
    EXPECT_EQ(temps[1], std::string("  265.00") + " K    " + "   -8.16" + " C");
    EXPECT_EQ(temps[2], "");
    EXPECT_EQ(temps[3], std::string("  295.00") + " K    " + "   21.84" + " C");
    EXPECT_EQ(temps[4], std::string("  250.00") + " K    " + "  -23.16" + " C");
    const auto titles = values(r, "{\"call\":\"WDialogPutString\",\"dialog\":147,\"field\":1352", "text");
    // The title as the pattern reader keeps it: the columns after "TITLE".
    EXPECT_EQ(titles.at(0), " Temperature series, scan 17 of 20: T = 250.0 K");
}

// The command is offered with several profiles only: one loaded profile
// ("single") leaves it disabled, and a script that chooses it is refused.
TEST_F(Play_Program, IsNotOfferedWithOneProfile) {
    const fs::path src = fs::path(KESTREL_SOURCE_DIR) / "apps/tracewell/tests/data/series";
    fs::copy_file(src / "series_010K.xy", work / "one.xy");
    std::ofstream(work / "one.buf") << "one.xy\n";
    const Program_Run r =
        run({}, {"menu 40015", "file " + (work / "one.buf").string(), "radio 10409", "button 1", "menu 40158"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("menu command 40158 is disabled"), std::string::npos) << r.errors;
    EXPECT_FALSE(r.has("{\"call\":\"WDialogLoad\",\"dialog\":147}"));
}

}  // namespace
}  // namespace kestrel::tracewell
