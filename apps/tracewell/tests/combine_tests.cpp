// SPDX-License-Identifier: GPL-3.0-or-later
// Sums, averages and differences of profiles on a store built here: the
// intensities against float32 arithmetic worked by hand (and checked with
// numpy: /usr/bin/python3 -c "import numpy as np; f=np.float32;
// print(f(16777216)+f(1)+f(1), (f(0.1)+f(0.2)+f(0.3))/f(3))"), the
// refusals in their order, profile-file profiles in the grid of dialog 141,
// the full store, and the entries of the difference lists.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/combine.hpp"

namespace kestrel::tracewell {
namespace {

void put_profile(int i, std::vector<float> y, const std::string& name, const std::string& kind = "DATA",
                 std::vector<float> x = {}) {
    auto& p = Store().Pattern(i);
    if (x.empty())
        for (std::size_t k = 0; k < y.size(); ++k) x.push_back(5.0f + 0.25f * static_cast<float>(k));
    p.npts = static_cast<int>(y.size());
    p.x = x;
    p.y = y;
    p.sigma.assign(y.size(), 10.0f * static_cast<float>(i));
    p.x_allocated = p.y_allocated = p.sigma_allocated = true;
    p.monitor = 1000.0f * static_cast<float>(i);
    p.ymin = -1;
    p.ymax = -1;
    Store().Record(i).File_Name = name;
    Store().Record(i).Kind = kind;
    Store().Profile_Count = std::max(Store().Profile_Count, i);
}

class Combine : public ::testing::Test {
  protected:
    void SetUp() override {
        Store() = Profile_Store{};
        Plot() = Plot_State{};
    }
    void TearDown() override {
        gui::Gui_End();
        Store() = Profile_Store{};
    }
    int status = 99;
    std::string message;
};

// Sums and averages take the abscissae and the rest of the first ticked
// profile; their variances are those of the sum or average.
TEST_F(Combine, SumAndAverageInSinglePrecisionCopyTheFirstTicked) {
    put_profile(1, {100, 100, 100}, "ignored");
    put_profile(2, {1, 0.1f, 16777216}, "b2");
    put_profile(3, {2, 0.2f, 1}, "c3");
    put_profile(4, {6, 0.3f, 1}, "d4");
    Sum_Selected_Profiles({2, 3, 4}, Sum_Mode, status, message);
    ASSERT_EQ(status, 0) << message;
    ASSERT_EQ(Store().Profile_Count, 5);
    const auto& s = Store().Pattern(5);
    // 1 + 2 + 6 = 9; 0.1f + 0.2f + 0.3f = 0.600000024 in float32; 2^24 + 1
    // rounds back to 2^24 (ties to even), and so does + 1 again: the sum in
    // order, in single precision, gives 16777216 (in double it would be + 2).
    EXPECT_EQ(s.y, (std::vector<float>{9.0f, 0.600000024f, 16777216.0f}));
    EXPECT_EQ(s.ymin, 0.600000024f);
    EXPECT_EQ(s.ymax, 16777216.0f);
    // The variances of profiles 2, 3, 4 are 20, 30, 40: that of the sum
    // is 20 + 30 + 40 = 90.
    EXPECT_EQ(s.sigma, (std::vector<float>{90, 90, 90}));
    EXPECT_EQ(s.monitor, 2000.0f);
    EXPECT_EQ(s.x, Store().Pattern(2).x);
    EXPECT_EQ(Store().Record(5).Kind, "SUMM");
    EXPECT_EQ(Store().Record(5).File_Name, "<summation>");
    EXPECT_EQ(s.title, core::fixed("Summation of profiles ", 180));

    Sum_Selected_Profiles({2, 3, 4}, Average_Mode, status, message);
    ASSERT_EQ(status, 0) << message;
    const auto& a = Store().Pattern(6);
    // 9 / 3 = 3; 0.600000024f / 3 = 0.200000003f; 16777216 / 3 = 5592405.33
    // rounds to 5592405.5 (the float32 spacing there is 0.5).
    EXPECT_EQ(a.y, (std::vector<float>{3.0f, 0.200000003f, 5592405.5f}));
    EXPECT_EQ(a.ymin, 0.200000003f);
    EXPECT_EQ(a.ymax, 5592405.5f);
    // Var(mean of 3) = (20 + 30 + 40) / 3^2 = 10.
    EXPECT_EQ(a.sigma, (std::vector<float>{10, 10, 10}));
    EXPECT_EQ(Store().Record(6).Kind, "AVER");
    EXPECT_EQ(Store().Record(6).File_Name, "<Average>");
    EXPECT_EQ(a.title, core::fixed("Average of profiles ", 180));
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{1, 0.1f, 16777216}));  // sources untouched
    EXPECT_EQ(Store().Pattern(2).sigma, (std::vector<float>{20, 20, 20}));

    // A ticked profile without variances (a raw two-axis scan): the sum's
    // variances are unknown and the sum carries none.
    // Standard deviations kept as such (3 and 4): the difference's is
    // sqrt(3^2 + 4^2) = 5, kept as a standard deviation; with variances
    // 9 beside them, 9 + 16 = 25.
    Store().Pattern(2).sigma.assign(3, 3.0f);
    Store().Pattern(2).sigma_is_variance = false;
    Store().Pattern(3).sigma.assign(3, 4.0f);
    Store().Pattern(3).sigma_is_variance = false;
    Difference_Of_Profiles(2, 3, status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(Store().Pattern(7).sigma, (std::vector<float>{5, 5, 5}));
    EXPECT_FALSE(Store().Pattern(7).sigma_is_variance);
    Store().Pattern(4).sigma.assign(3, 9.0f);
    Difference_Of_Profiles(4, 3, status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(Store().Pattern(8).sigma, (std::vector<float>{25, 25, 25}));
    Store().Profile_Count = 6;
    Store().Pattern(3).sigma.clear();
    Store().Pattern(3).sigma_allocated = false;
    Sum_Selected_Profiles({2, 3}, Sum_Mode, status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_FALSE(Store().Pattern(7).sigma_allocated);
    EXPECT_TRUE(Store().Pattern(7).sigma.empty());
}

TEST_F(Combine, SumRefusalsInTheirOrderChangeNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    put_profile(1, {1, 2, 3}, "a");
    put_profile(2, {1, 2, 3}, "b");
    put_profile(3, {1, 2}, "short");
    put_profile(4, {1, 2, 3}, "moved", "DATA", {5.0f, 5.25f, std::nextafter(5.5f, 6.0f)});
    put_profile(5, {1, 2, 3}, "nan", "DATA", {5.0f, nan, 5.5f});
    put_profile(6, {1, 2, 3}, "nan too", "DATA", {5.0f, nan, 5.5f});
    struct Case {
        std::vector<int> sel;
        const char* message;
    } const cases[] = {
        {{}, "ERROR: No profile selected to make sum/average"},
        {{2}, "ERROR: Only one profile selected to make sum/average"},
        {{1, 3}, "ERROR: The X step size of selected profiles are not equal"},
        // The number of points is checked for all before any position.
        {{1, 4, 3}, "ERROR: The X step size of selected profiles are not equal"},
        {{1, 2, 4}, "ERROR: The points of selected profiles are at different positions "},
        {{5, 6}, "ERROR: The points of selected profiles are at different positions "},
    };
    for (const Case& c : cases) {
        for (int mode : {Sum_Mode, Average_Mode}) {
            Sum_Selected_Profiles(c.sel, mode, status, message);
            EXPECT_EQ(status, -1);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(Store().Profile_Count, 6);
        }
    }
}

TEST_F(Combine, FullStoreRefusesSumsAndDifferences) {
    for (int i = 1; i <= Max_Profiles; ++i) put_profile(i, {1, 2}, "p");
    Sum_Selected_Profiles({1, 2}, Sum_Mode, status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "The maximum number of profiles has been attained!");
    Difference_Of_Profiles(1, 2, status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "The maximum number of profiles has been attained!");
    EXPECT_EQ(Store().Profile_Count, Max_Profiles);
}

TEST_F(Combine, DifferenceOfProfilesAndItsRefusals) {
    put_profile(1, {10, 0.1f, 1e8f}, "a1");
    put_profile(2, {4, 0.3f, 100000004.0f}, "b2");
    put_profile(3, {1, 2, 3}, "model.prf", "PRF");
    put_profile(4, {1, 2, 3}, "mono", "MONO");
    put_profile(5, {1, 2}, "short");
    put_profile(6, {1, 2, 3}, "moved", "DATA", {5.0f, 5.25f, 5.5001f});
    Difference_Of_Profiles(1, 2, status, message);
    ASSERT_EQ(status, 0) << message;
    const auto& d = Store().Pattern(7);
    // 10 - 4 = 6; 0.1f - 0.3f = -0.200000018f; 1e8 and 100000004 are the
    // same float32 (spacing 8): 0.
    EXPECT_EQ(d.y, (std::vector<float>{6.0f, -0.200000018f, 0.0f}));
    EXPECT_EQ(d.ymin, -0.200000018f);
    EXPECT_EQ(d.ymax, 6.0f);
    // Var(a - b) = Var(a) + Var(b) = 10 + 20.
    EXPECT_EQ(d.sigma, (std::vector<float>{30, 30, 30}));
    EXPECT_EQ(Store().Record(7).Kind, "DIFF");
    EXPECT_EQ(Store().Record(7).File_Name, "<difference>");
    EXPECT_EQ(d.title, core::fixed("Difference of profiles: a1 - b2", 180));

    // A with itself: zeros, both limits 0.
    Difference_Of_Profiles(2, 2, status, message);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Store().Pattern(8).y, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(Store().Pattern(8).ymin, 0.0f);
    EXPECT_EQ(Store().Pattern(8).ymax, 0.0f);

    struct Case {
        int a, b;
        const char* message;
    } const cases[] = {
        {3, 1, "Difference operation in PRF file is not permitted"},
        {1, 4, "Difference operation in PRF file is not permitted"},
        {4, 5, "Difference operation in PRF file is not permitted"},  // before the sizes
        {1, 5, "Size of selected profiles must be the same"},
        {1, 6, "X arrays of each profiles are diferents"},
    };
    for (const Case& c : cases) {
        Difference_Of_Profiles(c.a, c.b, status, message);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(message, c.message) << c.a << " " << c.b;
    }
    EXPECT_EQ(Store().Profile_Count, 8);
}

TEST_F(Combine, DifferenceListEntriesAndTheLongNameInTheTitle) {
    put_profile(3, {1}, "a_rather_long_file_name.dat");
    put_profile(12, {1}, "b.xy");
    EXPECT_EQ(Difference_List_Entry(3), "    3. a_rather_long");
    EXPECT_EQ(Difference_List_Entry(12), "   12. b.xy");
    Difference_Of_Profiles(3, 3, status, message);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(core::trim_right(Store().Pattern(13).title),
              "Difference of profiles: a_rather_long_file_name.dat - a_rather_long_file_name.dat");
}

// Dialog 141 under scripts: a profile-file row cannot be ticked, "Selec.
// All" leaves it out, Cancel changes nothing.
TEST_F(Combine, SumDialogTicksAndRefusesTheProfileFileRow) {
    put_profile(1, {1, 2}, "a");
    put_profile(2, {10, 20}, "model.prf", "PRF");
    put_profile(3, {100, 200}, "c");
    gui::Gui_Start_Headless("button 1332\nbutton 1\n");
    Sum_Profiles(Sum_Mode, status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(Store().Pattern(4).y, (std::vector<float>{101, 202}));
    bool read_only = false, label = false;
    for (const auto& l : gui::Headless_Record()) {
        read_only = read_only || (l.find("WGridStateCell") != std::string::npos && l.find("\"row\":2") != std::string::npos);
        label = label || l.find("\"text\":\"Sum of profiles\"") != std::string::npos;
    }
    EXPECT_TRUE(read_only);
    EXPECT_TRUE(label);
    gui::Gui_End();

    // Ticking the read-only row by hand is what a user cannot do: the
    // script is refused (exit 1) before the dialog ends.
    gui::Gui_Start_Headless("cell 1331 2 4 1\nbutton 1\n");
    EXPECT_EXIT(
        {
            int st = 0;
            std::string msg;
            Sum_Profiles(Sum_Mode, st, msg);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    gui::Gui_End();

    gui::Gui_Start_Headless("cell 1331 1 4 1\ncell 1331 3 4 1\nbutton 1333\nbutton 1\n");
    Sum_Profiles(Average_Mode, status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "ERROR: No profile selected to make sum/average");
    gui::Gui_End();

    gui::Gui_Start_Headless("cell 1331 1 4 1\ncell 1331 3 4 1\nbutton 2\n");
    Sum_Profiles(Average_Mode, status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Cancelled");
    EXPECT_EQ(Store().Profile_Count, 4);
}

// Dialog 139: both list boxes hold every profile's entry with the first
// chosen; the profiles chosen are A and B.
TEST_F(Combine, DifferenceDialogTakesTheTwoChosenProfiles) {
    put_profile(1, {1, 1}, "one");
    put_profile(2, {5, 7}, "two");
    put_profile(3, {2, 3}, "three");
    gui::Gui_Start_Headless("choose 1226 2\nchoose 1227 3\nbutton 1\n");
    Difference_Profiles(status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(Store().Pattern(4).y, (std::vector<float>{3, 4}));
    EXPECT_EQ(core::trim_right(Store().Pattern(4).title), "Difference of profiles: two - three");
    int lists = 0;
    for (const auto& l : gui::Headless_Record())
        if (l.find("\"call\":\"WDialogPutMenu\",\"dialog\":139") != std::string::npos) {
            EXPECT_NE(l.find("\"items\":[\"    1. one\",\"    2. two\",\"    3. three\"],\"option\":1"),
                      std::string::npos)
                << l;
            ++lists;
        }
    EXPECT_EQ(lists, 2);
    gui::Gui_End();

    // Untouched lists: A = B = profile 1, a profile of zeros.
    gui::Gui_Start_Headless("button 1\n");
    Difference_Profiles(status, message);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Store().Pattern(5).y, (std::vector<float>{0, 0}));
    gui::Gui_End();

    gui::Gui_Start_Headless("choose 1226 3\nbutton 2\n");
    Difference_Profiles(status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Cancelled");
    EXPECT_EQ(Store().Profile_Count, 5);
}

}  // namespace
}  // namespace kestrel::tracewell
