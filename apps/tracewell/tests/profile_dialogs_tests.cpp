// SPDX-License-Identifier: GPL-3.0-or-later
// The dialogs on the list of loaded profiles run on a store built here,
// with headless scripts of what the user types: the scaling, offset and
// shift maps against values worked by hand, the normalisation's refusals
// and its proposal, the sorting by temperature, and 2000 profiles whose
// last row is ticked (the grids take one row per profile).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"
#include "shell/adjust_dialogs.hpp"
#include "shell/list_dialogs.hpp"
#include "shell/region_dialogs.hpp"

namespace kestrel::tracewell {
namespace {

// Profile i of the store: the abscissae x, intensities y = 100 i + k, the
// limits from the points, name "p<i>".
void put_profile(int i, std::vector<float> x, const std::string& kind = "DATA") {
    auto& p = Store().Pattern(i);
    p.npts = static_cast<int>(x.size());
    p.x = x;
    p.y.clear();
    for (std::size_t k = 0; k < x.size(); ++k) p.y.push_back(100.0f * static_cast<float>(i) + static_cast<float>(k));
    p.x_allocated = p.y_allocated = true;
    p.xmin = x.front();
    p.xmax = x.back();
    p.ymin = p.y.front();
    p.ymax = p.y.back();
    p.monitor = 0;
    Store().Record(i).File_Name = "p" + std::to_string(i);
    Store().Record(i).Kind = kind;
}

void fresh_store(int n, std::vector<float> x = {10, 20, 40}) {
    Store() = Profile_Store{};
    Plot() = Plot_State{};
    for (int i = 1; i <= n; ++i) put_profile(i, x);
    Store().Profile_Count = n;
}

class Profile_Dialogs : public ::testing::Test {
  protected:
    void TearDown() override {
        gui::Gui_End();
        Store() = Profile_Store{};
        Plot() = Plot_State{};
    }
    // Runs a selection dialog under the script.
    int run(void (*dialog)(bool&, std::vector<int>&, int&, std::string&), const std::string& script) {
        gui::Gui_Start_Headless(script);
        manual = true;
        dialog(manual, selection, status, message);
        return status;
    }
    bool manual = true;
    std::vector<int> selection;
    int status = 99;
    std::string message;
};

// f = (n - r) / (p - r), o = r (p - n) / (p - r), by hand:
// (10, 20, 30): f = 20/10 = 2, o = 10 (20 - 30)/10 = -10 (20 -> 30, 40 -> 70);
// (0, 100, 50): f = 0.5, o = 0; (10, 20, 0): f = -1, o = 10 * 20 / 10 = 20.
TEST_F(Profile_Dialogs, ScalingMapKeepsTheReferenceAndCarriesThePresentValue) {
    struct Case {
        float r, p, n, f, o;
    } const cases[] = {{10, 20, 30, 2, -10}, {0, 100, 50, 0.5f, 0}, {10, 20, 0, -1, 20}, {-5, 5, 15, 2, 5}};
    for (const Case& c : cases) {
        float f = 0, o = 0;
        ASSERT_TRUE(Scaling_Map(c.r, c.p, c.n, f, o));
        EXPECT_FLOAT_EQ(f, c.f);
        EXPECT_FLOAT_EQ(o, c.o);
        EXPECT_FLOAT_EQ(c.r * f + o, c.r);
        EXPECT_FLOAT_EQ(c.p * f + o, c.n);
    }
    float f = 1, o = 1;
    EXPECT_FALSE(Scaling_Map(10, 10, 30, f, o));  // p = r: no map
    EXPECT_FALSE(Scaling_Map(0, 1e-38f, 3e38f, f, o));  // an infinite factor
}

TEST_F(Profile_Dialogs, ScaleXMovesTheTickedProfilesAndTheirRegions) {
    fresh_store(2);
    ASSERT_TRUE(Append_Excluded_Region(1, 15, 25));
    // The box for working from the graphic cleared: the numbers are typed and applied.
    const std::string typed = "check 1417 0\nfield 1417 154\nset 1418 10\nset 1419 20\nset 1420 30\n";
    ASSERT_EQ(run(Scale_X_Dialog, typed + "cell 1416 1 3 1\nbutton 1\n"), 0) << message;
    EXPECT_FALSE(manual);
    EXPECT_EQ(selection, (std::vector<int>{1, 0}));
    const auto& p = Store().Pattern(1);
    EXPECT_EQ(p.x, (std::vector<float>{10, 30, 70}));
    EXPECT_FLOAT_EQ(p.xmin, 10);
    EXPECT_FLOAT_EQ(p.xmax, 70);
    EXPECT_FLOAT_EQ(Store().Record(1).Excluded_Low[0], 20);
    EXPECT_FLOAT_EQ(Store().Record(1).Excluded_High[0], 40);
    EXPECT_EQ(Store().Pattern(2).x, (std::vector<float>{10, 20, 40}));  // not ticked
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{100, 101, 102}));

    // A mirroring factor (new value across the reference): the limits and
    // the region's ends come back in order.
    gui::Gui_End();
    ASSERT_EQ(run(Scale_X_Dialog, "check 1417 0\nfield 1417 154\nset 1418 10\nset 1419 30\nset 1420 -10\n"
                                  "cell 1416 1 3 1\nbutton 1\n"),
              0);
    // f = (-10 - 10) / (30 - 10) = -1, o = 10 (30 + 10) / 20 = 20: 10 -> 10, 30 -> -10, 70 -> -50.
    EXPECT_EQ(Store().Pattern(1).x, (std::vector<float>{10, -10, -50}));
    EXPECT_FLOAT_EQ(Store().Pattern(1).xmin, -50);
    EXPECT_FLOAT_EQ(Store().Pattern(1).xmax, 10);
    EXPECT_FLOAT_EQ(Store().Record(1).Excluded_Low[0], -20);
    EXPECT_FLOAT_EQ(Store().Record(1).Excluded_High[0], 0);
}

TEST_F(Profile_Dialogs, ScaleYHalvesAndPresentOnTheReferenceIsRefused) {
    fresh_store(2);
    Store().Pattern(2).sigma = {4, 9, 16};
    Store().Pattern(2).sigma_allocated = true;
    ASSERT_EQ(run(Scale_Y_Dialog, "check 1411 0\nfield 1411 152\nset 1413 0\nset 1414 100\nset 1415 50\n"
                                  "cell 1412 2 3 1\nbutton 1\n"),
              0);
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{100, 100.5f, 101}));
    // Intensities halved: Var(y / 2) = Var(y) / 4.
    EXPECT_EQ(Store().Pattern(2).sigma, (std::vector<float>{1, 2.25f, 4}));
    EXPECT_FLOAT_EQ(Store().Pattern(2).ymin, 100);
    EXPECT_FLOAT_EQ(Store().Pattern(2).ymax, 101);
    EXPECT_EQ(Store().Pattern(2).x, (std::vector<float>{10, 20, 40}));
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{100, 101, 102}));

    // p = r would divide by zero: refused with a message, nothing changed.
    gui::Gui_End();
    const auto before = Store().Pattern(2).y;
    EXPECT_EQ(run(Scale_Y_Dialog, "check 1411 0\nfield 1411 152\nset 1413 7\nset 1414 7\nset 1415 50\n"
                                  "cell 1412 2 3 1\nbutton 1\n"),
              -1);
    EXPECT_EQ(message, "The present value equals the reference (fixe): no scaling of Y is defined. Operation cancelled");
    EXPECT_EQ(Store().Pattern(2).y, before);
}

TEST_F(Profile_Dialogs, SelectionRefusalsAndTheManualPath) {
    fresh_store(3);
    Store().Record(2).Kind = "PRF";
    // Working from the graphic: only the selection; "Select all" skips the PRF row.
    ASSERT_EQ(run(Offset_Align_Dialog, "button 1332\nbutton 1\n"), 0);
    EXPECT_TRUE(manual);
    EXPECT_EQ(selection, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(Store().Pattern(1).x, (std::vector<float>{10, 20, 40}));
    EXPECT_TRUE(std::find(gui::Headless_Record().begin(), gui::Headless_Record().end(),
                          R"({"call":"WGridStateCell","dialog":105,"field":1340,"column":3,"row":2,"state":"read_only"})") !=
                gui::Headless_Record().end());
    struct Case {
        void (*dialog)(bool&, std::vector<int>&, int&, std::string&);
        const char* script;
        const char* message;
    } const cases[] = {
        {Offset_Align_Dialog, "button 1\n", "No files have been selected for offset/align. Operation cancelled"},
        {Scale_X_Dialog, "button 1332\nbutton 1333\nbutton 1\n", "No files have been selected for scaling X. Operation cancelled"},
        {Scale_Y_Dialog, "button 1\n", "No files have been selected for scaling Y. Operation cancelled"},
        {Scale_Y_Dialog, "cell 1412 1 3 1\nbutton 2\n", "Cancelled"},
        {Offset_Align_Dialog, "close 105\n", "Cancelled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        gui::Gui_End();
        EXPECT_EQ(run(c.dialog, c.script), -1);
        EXPECT_EQ(message, c.message);
    }
    // The PRF row cannot be ticked by the user.
    EXPECT_EXIT(
        {
            gui::Gui_Start_Headless("cell 1340 2 3 1\n");
            Offset_Align_Dialog(manual, selection, status, message);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "the cell in column 3, row 2 of field 1340 of dialog 105 is read-only");
}

TEST_F(Profile_Dialogs, OffsetMovesTheTickedProfilesOnly) {
    fresh_store(2);
    ASSERT_TRUE(Append_Excluded_Region(2, 15, 25));
    ASSERT_EQ(run(Offset_Align_Dialog, "check 1343 0\nfield 1343 105\nset 1341 0.5\nset 1342 -2\n"
                                       "cell 1340 2 3 1\nbutton 1\n"),
              0);
    EXPECT_EQ(Store().Pattern(2).x, (std::vector<float>{10.5f, 20.5f, 40.5f}));
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{198, 199, 200}));
    EXPECT_FLOAT_EQ(Store().Pattern(2).xmin, 10.5f);
    EXPECT_FLOAT_EQ(Store().Pattern(2).ymax, 200);
    EXPECT_FLOAT_EQ(Store().Record(2).Excluded_Low[0], 15.5f);
    EXPECT_FLOAT_EQ(Store().Record(2).Excluded_High[0], 25.5f);
    EXPECT_EQ(Store().Pattern(1).x, (std::vector<float>{10, 20, 40}));
}

TEST_F(Profile_Dialogs, ShiftSpacesTheProfilesByTheirNumber) {
    fresh_store(3, {10, 11});
    ASSERT_TRUE(Append_Excluded_Region(3, 10, 10.5f));
    // New X = 1: profiles moved by 0, 1, 2.
    gui::Gui_Start_Headless("set 1334 1\nbutton 1\nset 1334 3\nset 1335 10\nbutton 1\nbutton 2\n");
    int st = 99;
    std::string msg;
    Shift_Profiles_Dialog(st, msg);
    ASSERT_EQ(st, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(Store().Pattern(i).x[0], 10.0f + static_cast<float>(i - 1)) << i;
    // New X = 3 (last 1), Y = 10: further by 0, 2, 4 in x and 0, 10, 20 in y.
    Shift_Profiles_Dialog(st, msg);
    ASSERT_EQ(st, 0);
    for (int i = 1; i <= 3; ++i) {
        const auto& p = Store().Pattern(i);
        const float m = static_cast<float>(i - 1);
        EXPECT_EQ(p.x, (std::vector<float>{10 + 3 * m, 11 + 3 * m})) << i;
        EXPECT_EQ(p.y, (std::vector<float>{100 * (m + 1) + 10 * m, 100 * (m + 1) + 1 + 10 * m})) << i;
        EXPECT_FLOAT_EQ(p.xmin, 10 + 3 * m);
        EXPECT_FLOAT_EQ(p.xmax, 11 + 3 * m);
        EXPECT_FLOAT_EQ(p.ymax, 100 * (m + 1) + 1 + 10 * m);
    }
    EXPECT_FLOAT_EQ(Store().Record(3).Excluded_Low[0], 16);
    EXPECT_FLOAT_EQ(Store().Shift_Last_X, 3);
    // The last values are shown beside the new ones, and Cancel changes nothing.
    Shift_Profiles_Dialog(st, msg);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(msg, "Cancelled");
    EXPECT_FLOAT_EQ(Store().Pattern(3).x[0], 16);
    // A reset forgets the spacing; a profile file refuses the shift.
    Reset_Profiles();
    EXPECT_FLOAT_EQ(Store().Shift_Last_X, 0);
    fresh_store(2);
    Store().Prf_Loaded = true;
    Shift_Profiles_Dialog(st, msg);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(msg, "Profile PRF in memory. Operation not permitted");
}

TEST_F(Profile_Dialogs, NormalizeMonitorRefusalsAndTheAverage) {
    struct Refusal {
        const char* what;
        void (*prepare)();
        const char* message;
    } const refusals[] = {
        {"profile file", [] { Store().Prf_Loaded = true; }, "Profile PRF in memory. Operation not permitted"},
        {"points differ", [] { put_profile(2, {10, 20, 41}); }, "Normalization impossible: non-uniform profiles"},
        {"point counts differ", [] { put_profile(2, {10, 20}); }, "Normalization impossible: non-uniform profiles"},
        {"monitor below 1", [] { Store().Pattern(2).monitor = 0.5f; }, "Normalization impossible: some profile has no valid monitor"},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        fresh_store(2);
        Store().Pattern(1).monitor = 100;
        Store().Pattern(2).monitor = 300;
        c.prepare();
        const auto y1 = Store().Pattern(1).y;
        gui::Gui_Start_Headless("");  // no dialog is shown
        int st = 99;
        std::string msg;
        Normalize_Monitor_Dialog(st, msg);
        EXPECT_EQ(st, -1);
        EXPECT_EQ(msg, c.message);
        EXPECT_EQ(Store().Pattern(1).y, y1);
        EXPECT_TRUE(gui::Headless_Record().size() == 1u);  // the start line only
        gui::Gui_End();
    }
    // Monitors 100 and 300 propose 200; accepted, the first doubles and the
    // second takes 2/3; typing 0.5 uses 200 as well; Cancel changes nothing.
    for (const char* typed : {"", "set 1346 0.5\n"}) {
        SCOPED_TRACE(typed);
        fresh_store(2);
        Store().Pattern(1).monitor = 100;
        Store().Pattern(2).monitor = 300;
        // Variances 1 beside the first, standard deviations 3 kept as such
        // beside the second.
        Store().Pattern(1).sigma = {1, 1, 1};
        Store().Pattern(2).sigma = {3, 3, 3};
        Store().Pattern(2).sigma_is_variance = false;
        gui::Gui_Start_Headless(std::string(typed) + "button 1\n");
        int st = 99;
        std::string msg;
        Normalize_Monitor_Dialog(st, msg);
        ASSERT_EQ(st, 0);
        EXPECT_EQ(gui::Headless_Record()[3],
                  R"({"call":"WDialogPutReal","dialog":146,"field":1346,"value":200,"text":"200.00"})");
        EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{200, 202, 204}));
        EXPECT_FLOAT_EQ(Store().Pattern(2).y[0], 200.0f * 2.0f / 3.0f);
        EXPECT_FLOAT_EQ(Store().Pattern(2).ymax, 202.0f * 2.0f / 3.0f);
        EXPECT_FLOAT_EQ(Store().Pattern(2).monitor, 300);  // the monitors stay
        // Factor 2: variances times 4; factor 2/3: standard deviation 3 -> 2.
        EXPECT_EQ(Store().Pattern(1).sigma, (std::vector<float>{4, 4, 4}));
        EXPECT_FLOAT_EQ(Store().Pattern(2).sigma[1], 2.0f);
        gui::Gui_End();
    }
    fresh_store(2);
    Store().Pattern(1).monitor = Store().Pattern(2).monitor = 100;
    gui::Gui_Start_Headless("button 2\n");
    int st = 99;
    std::string msg;
    Normalize_Monitor_Dialog(st, msg);
    EXPECT_EQ(st, -1);
    EXPECT_EQ(msg, "Cancelled");
}

TEST_F(Profile_Dialogs, FocusTakesTheLimitsAsTyped) {
    fresh_store(1);
    gui::Gui_Start_Headless("set 1716 30\nset 1717 20\nset 1714 -1\nset 1715 5\nbutton 1\nbutton 2\n");
    int st = 99;
    std::string msg;
    Focus_Profile_Dialog(st, msg);
    ASSERT_EQ(st, 0);
    EXPECT_FLOAT_EQ(Plot().WinXmin, 30);  // above Xmax, accepted as typed
    EXPECT_FLOAT_EQ(Plot().WinXmax, 20);
    EXPECT_FLOAT_EQ(Plot().WinYmin, -1);
    EXPECT_FLOAT_EQ(Plot().WinYmax, 5);
    Focus_Profile_Dialog(st, msg);
    EXPECT_EQ(st, -1);
    EXPECT_FLOAT_EQ(Plot().WinXmin, 30);
}

TEST_F(Profile_Dialogs, SortDescendingByTemperatureKeepsEqualsInOrder) {
    fresh_store(4);
    const float t[] = {10, 300, 10, 150};
    for (int i = 1; i <= 4; ++i) Store().Pattern(i).sample_temperature = t[i - 1];
    Store().Selected[1] = false;  // the hottest hidden: it stays hidden where it goes
    gui::Gui_Start_Headless("radio 1291\nbutton 1320\nbutton 1\n");
    Sort_Profiles_Dialog();
    std::string order;
    for (int i = 1; i <= 4; ++i) order += Store().Record(i).File_Name + " ";
    EXPECT_EQ(order, "p2 p4 p1 p3 ");
    EXPECT_FALSE(Store().Selected[0]);
    EXPECT_TRUE(Store().Selected[1] && Store().Selected[2] && Store().Selected[3]);
}

TEST_F(Profile_Dialogs, TwoThousandProfilesAndTheLastRowTicked) {
    fresh_store(Max_Profiles, {1, 2});
    gui::Gui_Start_Headless("set 1225 1.25\nset 1224 1.75\ncell 1228 2000 3 1\nbutton 1\n"
                            "cell 1220 2000 2 1\ncell 1220 1999 2 1\nbutton 1\nbox 1\n");
    int st = 99;
    std::string msg;
    Add_Excluded_Region_Dialog(0, 0, st, msg);
    ASSERT_EQ(st, 0) << msg;
    EXPECT_EQ(Store().Record(2000).N_Excluded, 1);
    EXPECT_FLOAT_EQ(Store().Record(2000).Excluded_High[0], 1.75f);
    EXPECT_EQ(Store().Record(1999).N_Excluded, 0);
    Store().Rietveld_Flag[1997] = true;  // profile 1998's calculated curve
    Delete_Profiles_Dialog();
    EXPECT_EQ(Store().Profile_Count, 1998);
    EXPECT_EQ(Store().Record(1998).File_Name, "p1998");
    EXPECT_TRUE(Store().Rietveld_Flag[1997]);
    EXPECT_EQ(Store().Pattern(1999).npts, 0);  // the freed slots are cleared
    EXPECT_EQ(Store().Record(2000).N_Excluded, 0);
}

TEST_F(Profile_Dialogs, DeleteMovesTheFlagsAndTheProfileFileWithTheirProfiles) {
    fresh_store(5);
    Store().Selected[3] = false;       // profile 4 hidden
    Store().Rietveld_Flag[4] = true;   // profile 5 with its calculated curve
    Store().Prf_Loaded = true;
    Store().Prf_Profile_Index = 5;
    Delete_Ticked_Profiles(std::vector<int>{1, 0, 1, 0, 0});
    ASSERT_EQ(Store().Profile_Count, 3);
    std::string order;
    for (int i = 1; i <= 3; ++i) order += Store().Record(i).File_Name + " ";
    EXPECT_EQ(order, "p2 p4 p5 ");
    EXPECT_EQ(Store().Selected[1], false);
    EXPECT_EQ(Store().Selected[0] && Store().Selected[2] && Store().Selected[3] && Store().Selected[4], true);
    EXPECT_EQ(Store().Rietveld_Flag[2], true);
    EXPECT_EQ(Store().Rietveld_Flag[4], false);
    EXPECT_EQ(Store().Prf_Profile_Index, 3);
    EXPECT_TRUE(Store().Record(4).File_Name.empty() && Store().Record(5).File_Name.empty());
    // The profile file's own profile deleted: no profile file is shown.
    Delete_Ticked_Profiles(std::vector<int>{0, 0, 1});
    EXPECT_EQ(Store().Profile_Count, 2);
    EXPECT_FALSE(Store().Prf_Loaded);
    EXPECT_EQ(Store().Prf_Profile_Index, 0);
}

TEST_F(Profile_Dialogs, ShowWithoutProfilesIsAFault) {
    Store() = Profile_Store{};
    EXPECT_EXIT(
        {
            gui::Gui_Start_Headless("");
            ShowProfile_Config();
            std::exit(0);
        },
        [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) != 0; }, "Fault /pwk_dialogs/ShowProfile_Config/017");
}

// The pointer's selection made from right to left opens the dialog with the
// ends swapped; a full profile is reported and the other ticked one still
// takes the region.
TEST_F(Profile_Dialogs, AddRegionTakesEitherOrderAndSkipsAFullProfile) {
    fresh_store(2);
    for (int k = 1; k <= Max_Excluded_Regions; ++k) ASSERT_TRUE(Append_Excluded_Region(1, 1, 2));
    EXPECT_FALSE(Append_Excluded_Region(1, 1, 2));
    gui::Gui_Start_Headless("button 1332\nbutton 1\n");
    int st = 99;
    std::string msg;
    Add_Excluded_Region_Dialog(25, 15, st, msg);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(gui::Headless_Record()[2], R"({"call":"WDialogPutReal","dialog":121,"field":1225,"value":15,"text":"15.00"})");
    EXPECT_EQ(gui::Headless_Record()[3], R"({"call":"WDialogPutReal","dialog":121,"field":1224,"value":25,"text":"25.00"})");
    EXPECT_EQ(Store().Record(1).N_Excluded, Max_Excluded_Regions);
    EXPECT_FLOAT_EQ(Store().Record(1).Excluded_Low[99], 1);
    ASSERT_EQ(Store().Record(2).N_Excluded, 1);
    EXPECT_FLOAT_EQ(Store().Record(2).Excluded_Low[0], 15);
    EXPECT_FLOAT_EQ(Store().Record(2).Excluded_High[0], 25);
    bool told = false;
    for (const auto& l : gui::Headless_Record())
        told = told || l.find("Profile No     1 has too many Excluded Regions") != std::string::npos;
    EXPECT_TRUE(told);
}

TEST_F(Profile_Dialogs, RegionTreeTextsAndIds) {
    EXPECT_EQ(Region_Tree_Text(3, 10.5f, 12), "( 3)     10.5000 /     12.0000");
    EXPECT_EQ(Region_Tree_Text(100, -1, 1e6f), "(100)     -1.0000 /1000000.0000");
    // Region 100 of profile i never meets profile i + 1's item.
    EXPECT_NE(Region_Tree_Id(7, 100), Region_Tree_Id(8, 0));
    EXPECT_EQ(Region_Tree_Profile(Region_Tree_Id(7, 100)), 7);
    EXPECT_EQ(Region_Tree_Region(Region_Tree_Id(7, 100)), 100);
    EXPECT_EQ(Region_Tree_Id(2000, 100), 2000100);
}

}  // namespace
}  // namespace kestrel::tracewell
