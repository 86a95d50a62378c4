// SPDX-License-Identifier: GPL-3.0-or-later
// The Profiles and Options menus' dialogs on the list of loaded profiles as
// a user runs them: the headless program loads small patterns through a
// buffer file (profile i: x = 10, 13, ..., 40, y = 100 i + k), then edits
// their excluded regions (a profile of 100 regions beside its neighbour),
// deletes, sorts, hides and scales them; the record's grids, trees, boxes,
// status texts and drawn data sets tell what the store became.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.hpp"

namespace kestrel::tracewell {
namespace {

using namespace testing;

class Profile_Lists_Program : public Program_Test {
  protected:
    // n patterns p1.xy.. in work and the script lines that load them.
    std::vector<std::string> load(int n) {
        std::string buffer;
        for (int i = 1; i <= n; ++i) {
            std::string text = "profile " + std::to_string(i) + "\n";
            for (int k = 0; k <= 10; ++k)
                text += std::to_string(10 + 3 * k) + " " + std::to_string(100 * i + k) + " 1\n";
            std::ofstream(work / ("p" + std::to_string(i) + ".xy")) << text;
            buffer += "p" + std::to_string(i) + ".xy\n";
        }
        std::ofstream(work / "run.buf") << buffer;
        // XYSIGMA (format 9) chosen in dialog 104.
        return {"menu 40015", "file " + (work / "run.buf").string(), "radio 10409", "button 1"};
    }
    Program_Run run_script(int n, const std::vector<std::string>& lines) {
        std::vector<std::string> script = load(n);
        script.insert(script.end(), lines.begin(), lines.end());
        script.push_back("menu 40005");
        return run({}, script);
    }
};

// The texts of one column of a grid as last filled (after its last WGridRows).
std::vector<std::string> last_column(const Program_Run& r, int dialog, int grid, int column, bool reals = false) {
    const std::string rows = "{\"call\":\"WGridRows\",\"dialog\":" + std::to_string(dialog) + ",\"field\":" +
                             std::to_string(grid) + ",";
    const std::string put = std::string("{\"call\":\"") + (reals ? "WGridPutCellReal" : "WGridPutCellString") +
                            "\",\"dialog\":" + std::to_string(dialog) + ",\"field\":" + std::to_string(grid) +
                            ",\"column\":" + std::to_string(column) + ",";
    std::vector<std::string> v;
    for (const auto& l : r.record) {
        if (l.rfind(rows, 0) == 0) v.clear();
        if (l.rfind(put, 0) == 0) v.push_back(reals ? *field(l, "value") : *field(l, "text"));
    }
    return v;
}

// Each fill of the region tree: its items as "id text".
std::vector<std::vector<std::string>> tree_fills(const Program_Run& r) {
    std::vector<std::vector<std::string>> fills;
    for (const auto& l : r.record) {
        if (l.rfind("{\"call\":\"WTreeClear\",\"dialog\":110,", 0) == 0) fills.emplace_back();
        if (l.rfind("{\"call\":\"WTreeInsertItem\",\"dialog\":110,", 0) == 0 && !fills.empty() &&
            l.find("\"ignored\"") == std::string::npos)
            fills.back().push_back(*field(l, "id") + " " + *field(l, "text"));
    }
    return fills;
}

// The items of one profile in a fill: its own item and its children.
std::vector<std::string> items_of(const std::vector<std::string>& fill, int profile) {
    std::vector<std::string> v;
    for (const auto& item : fill) {
        const int id = std::stoi(item.substr(0, item.find(' ')));
        if (id / 1000 == profile) v.push_back(item);
    }
    return v;
}

// The first intensities of the data sets drawn in the last plot: one per
// profile shown (profile i starts at 100 i).
std::vector<int> shown_profiles(const Program_Run& r) {
    std::vector<int> v;
    for (const auto& d : r.last_plot())
        if (d.tag == "pg_data" && d.kind == "markers" && d.first.size() == 2) v.push_back(static_cast<int>(d.first[1]) / 100);
    return v;
}

TEST_F(Profile_Lists_Program, ExcludedRegionsOfOneProfileNeverReachItsNeighbour) {
    std::vector<std::string> s;
    // Insert with the interval 0 to 0 unchanged, then with nothing ticked.
    for (const char* l : {"menu 40151", "button 1", "menu 40151", "set 1225 10", "set 1224 12", "button 1"}) s.push_back(l);
    // 100 regions [k, k + 0.5] into profile 1, the first two into profile 2 as well.
    for (int k = 1; k <= 100; ++k) {
        s.push_back("menu 40151");
        s.push_back("set 1225 " + std::to_string(k));
        s.push_back("set 1224 " + std::to_string(k) + ".5");
        s.push_back("cell 1228 1 3 1");
        if (k <= 2) s.push_back("cell 1228 2 3 1");
        s.push_back("button 1");
    }
    // The 101st for profile 1 is refused; profile 2 takes it as its third.
    for (const char* l : {"menu 40151", "set 1225 200", "set 1224 201", "cell 1228 1 3 1", "cell 1228 2 3 1", "button 1",
                          // Admin: region 100 of profile 1, then all of profile 2, then a
                          // Cancel, a profile without regions, an insert and "Delete all".
                          "menu 40034", "tree 1319 1100", "button 1322", "box 1", "tree 1319 2000", "button 1322",
                          "box 1", "tree 1319 1001", "button 1322", "box 2", "tree 1319 3001", "button 1322",
                          "button 1324", "set 1225 5", "set 1224 6", "cell 1228 3 3 1", "button 1", "button 1323",
                          "box 1", "button 1"})
        s.push_back(l);
    const Program_Run r = run_script(3, s);
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    ASSERT_EQ(b.size(), 8u);  // the settings box first
    EXPECT_EQ(b[1], "ERROR: minimal X value >= maximal X value");
    EXPECT_EQ(b[2], "ERROR: No profile selected to add excluded region");
    EXPECT_EQ(b[3], "Profile No     1 has too many Excluded Regions");
    EXPECT_EQ(b[4], "Do you want to delete the excluded region\\rNo 100 of profile: p1.xy ?");
    EXPECT_EQ(b[5], "Do you want to delete ALL excluded regions\\rof profile: p2.xy ?");
    EXPECT_EQ(b[6], "Do you want to delete the excluded region\\rNo   1 of profile: p1.xy ?");
    EXPECT_EQ(b[7], "Do you want to delete ALL excluded regions\\rof ALL profiles?");

    const auto fills = tree_fills(r);
    ASSERT_EQ(fills.size(), 5u);  // opened, two deletions, the insert, delete all
    // As opened: 100 regions of profile 1, the last with the id 1100 and its
    // number in three columns; profile 2 with three; profile 3 none.
    auto p1 = items_of(fills[0], 1), p2 = items_of(fills[0], 2), p3 = items_of(fills[0], 3);
    ASSERT_EQ(p1.size(), 101u);
    EXPECT_EQ(p1[0], "1000 p1.xy");
    EXPECT_EQ(p1[100], "1100 (100)    100.0000 /    100.5000");
    EXPECT_EQ(p2, (std::vector<std::string>{"2000 p2.xy", "2001 ( 1)      1.0000 /      1.5000",
                                            "2002 ( 2)      2.0000 /      2.5000",
                                            "2003 ( 3)    200.0000 /    201.0000"}));
    EXPECT_EQ(p3, (std::vector<std::string>{"3000 p3.xy", "3001 No excluded regions"}));
    // Region 100 of profile 1 deleted: profile 2 untouched.
    EXPECT_EQ(items_of(fills[1], 1).size(), 100u);
    EXPECT_EQ(items_of(fills[1], 1).back(), "1099 (99)     99.0000 /     99.5000");
    EXPECT_EQ(items_of(fills[1], 2), p2);
    // All of profile 2 deleted: profile 1 keeps its 99; the Cancel and the
    // profile without regions changed nothing (no fill); the insert reached profile 3.
    EXPECT_EQ(items_of(fills[2], 2), (std::vector<std::string>{"2000 p2.xy", "2001 No excluded regions"}));
    EXPECT_EQ(items_of(fills[2], 1).size(), 100u);
    EXPECT_EQ(items_of(fills[3], 3), (std::vector<std::string>{"3000 p3.xy", "3001 ( 1)      5.0000 /      6.0000"}));
    EXPECT_EQ(items_of(fills[3], 1).size(), 100u);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(items_of(fills[4], i),
                  (std::vector<std::string>{std::to_string(1000 * i) + " p" + std::to_string(i) + ".xy",
                                            std::to_string(1000 * i + 1) + " No excluded regions"}));
}

// While "Insert excluded regions" is open, an exposure of the main window
// puts the quick view's picture back on its window as well as the plot.
TEST_F(Profile_Lists_Program, InsertDialogKeepsTheQuickViewShownOnAnExposure) {
    const Program_Run r = run_script(1, {"menu 40030", "menu 40151", "expose 0", "button 2"});
    ASSERT_EQ(r.status, 0) << r.errors;
    // The quick view's pane: where its first picture (the prompt) was put.
    std::size_t k = 0;
    while (k < r.record.size() && r.record[k].find("\"title\":\"Quick View PRF Window\"") == std::string::npos) ++k;
    while (k < r.record.size() && r.record[k].find("\"call\":\"Gr\",\"pane\":") == std::string::npos) ++k;
    ASSERT_LT(k, r.record.size());
    const std::string pane = *field(r.record[k], "pane");
    ASSERT_NE(r.record[k].find("\"kind\":\"bitmap\""), std::string::npos) << r.record[k];
    const std::string put = "{\"call\":\"Gr\",\"pane\":" + pane + ",\"kind\":\"bitmap\"";
    while (k < r.record.size() && r.record[k].find("\"kind\":\"expose\"") == std::string::npos) ++k;
    ASSERT_LT(k, r.record.size());
    bool shown = false;
    for (; k < r.record.size() && r.record[k].find("{\"call\":\"WDialogUnload\",\"dialog\":121") != 0; ++k)
        shown = shown || r.record[k].rfind(put, 0) == 0;
    EXPECT_TRUE(shown) << "no picture put on the quick view's pane " << pane << " after the exposure";
}

TEST_F(Profile_Lists_Program, DeleteKeepsTheOrderOfTheRestAndAllIsTheEmptyState) {
    const Program_Run r = run_script(5, {"menu 40037", "cell 1220 1 2 1", "cell 1220 3 2 1", "button 1", "box 2",
                                         "button 1", "box 1", "menu 40037", "button 2", "menu 40037", "button 1409",
                                         "button 1", "box 1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    const auto b = r.boxes();
    ASSERT_EQ(b.size(), 4u);
    // "No" goes back to the grid with the same ticks.
    EXPECT_EQ(b[1], "The following profiles will be delete:\\r\\rp1.xy\\rp3.xy\\r\\rAre you sure?");
    EXPECT_EQ(b[2], b[1]);
    // The grid opened after the deletion lists the rest in their order.
    std::vector<std::vector<std::string>> opened;
    for (const auto& l : r.record) {
        if (l == "{\"call\":\"WDialogLoad\",\"dialog\":138}") opened.emplace_back();
        if (l.rfind("{\"call\":\"WGridPutCellString\",\"dialog\":138,\"field\":1220,\"column\":1,", 0) == 0)
            opened.back().push_back(*field(l, "text"));
    }
    ASSERT_EQ(opened.size(), 3u);
    const auto& after = opened[1];
    EXPECT_EQ(after, (std::vector<std::string>{"p2.xy", "p4.xy", "p5.xy"}));
    // Every profile deleted: the empty state, the Profiles commands greyed.
    EXPECT_EQ(r.modes().back(), "none");
    std::string last_delete_state;
    for (const auto& l : r.record)
        if (l.rfind("{\"call\":\"WMenuSetState\",\"item\":40037,\"kind\":\"enabled\"", 0) == 0) last_delete_state = l;
    EXPECT_NE(last_delete_state.find("\"value\":\"disabled\""), std::string::npos) << last_delete_state;
}

TEST_F(Profile_Lists_Program, SortByCustomNumbersAndShowHidesCurvesThatMoveWithTheirProfiles) {
    const Program_Run r =
        run_script(3, {// Profile 1 hidden.
                       "menu 40023", "cell 1033 1 3 0", "button 1", "button 2",
                       // Custom 3, 1, 2 ascending: old 2, 3, 1.
                       "menu 40025", "radio 1023", "cell 1290 1 4 3", "cell 1290 2 4 1", "cell 1290 3 4 2",
                       "button 1320", "button 1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(last_column(r, 142, 1290, 1), (std::vector<std::string>{"p2.xy", "p3.xy", "p1.xy"}));
    EXPECT_EQ(last_column(r, 142, 1290, 4, true), (std::vector<std::string>{"1", "2", "3"}));
    // The hidden profile stays hidden at its new place.
    EXPECT_EQ(shown_profiles(r), (std::vector<int>{2, 3}));

    // "Select all" shows every profile at once, without "Apply".
    const Program_Run all = run_script(3, {"menu 40023", "cell 1033 2 3 0", "button 1", "button 2", "menu 40023",
                                           "button 1043", "button 2"});
    ASSERT_EQ(all.status, 0) << all.errors;
    EXPECT_EQ(shown_profiles(all), (std::vector<int>{1, 2, 3}));
    const Program_Run hidden = run_script(3, {"menu 40023", "cell 1033 2 3 0", "button 1", "button 2"});
    EXPECT_EQ(shown_profiles(hidden), (std::vector<int>{1, 3}));
    // Without a profile file the curve boxes stay disabled.
    EXPECT_TRUE(hidden.has(R"({"call":"WDialogFieldState","dialog":119,"field":1040,"state":"disabled"})"));
    EXPECT_FALSE(hidden.has(R"({"call":"WDialogFieldState","dialog":119,"field":1040,"state":"enabled"})"));
}

TEST_F(Profile_Lists_Program, ScalingXTypedOrFromTheGraphic) {
    // Typed: reference 10, present 20, new 30 on profile 1 (x 10..40 -> 10..70).
    Program_Run r = run_script(2, {"menu 40124", "check 1417 0", "field 1417 154", "set 1418 10", "set 1419 20",
                                   "set 1420 30", "cell 1416 1 3 1", "button 1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    bool seen = false;
    for (const auto& d : r.last_plot())
        if (d.tag == "pg_data" && d.kind == "markers" && d.first.size() == 2 && d.first[1] == 100) {
            EXPECT_DOUBLE_EQ(d.first[0], 10);
            EXPECT_DOUBLE_EQ(d.last[0], 70);
            seen = true;
        }
    EXPECT_TRUE(seen);
    EXPECT_FALSE(r.has("Select pivot reference point to scaling X"));

    // From the graphic: the selection is kept, the pointer armed, the prompt shown.
    r = run_script(2, {"menu 40124", "cell 1416 2 3 1", "button 1"});
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(r.has(R"({"call":"WindowOutStatusBar","part":1,"text":"Select pivot reference point to scaling X"})"));
    r = run_script(2, {"menu 40115", "cell 1412 1 3 1", "button 1"});
    EXPECT_TRUE(r.has(R"({"call":"WindowOutStatusBar","part":1,"text":"Select pivot reference point to scaling Y"})"));
    // Nothing ticked: the message in a box; Cancel shows none.
    r = run_script(2, {"menu 40149", "button 1", "menu 40149", "button 2"});
    ASSERT_EQ(r.boxes().size(), 2u);
    EXPECT_EQ(r.boxes()[1], "No files have been selected for offset/align. Operation cancelled");
}

}  // namespace
}  // namespace kestrel::tracewell
