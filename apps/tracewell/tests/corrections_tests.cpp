// SPDX-License-Identifier: GPL-3.0-or-later
// Shifts, multipliers and efficiency corrections on a store built here:
// dialog 159 under headless scripts against values worked by hand and the
// saved factors against a golden efficiency file (each line from the
// layout I5, F14.5, F14.5: 0.1 + 0.1 = 0.2 and 1 / (2 * 2) = 0.25 for
// profile 3, -12.5 and 1 / -0.5 = -2 for profile 4); the limits
// recomputed; the efficiency file read back, whole, short, partly bad,
// and missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "kestrel/testing/scratch_dir.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/corrections.hpp"
#include "profile_ops/efficiency_file.hpp"

namespace kestrel::tracewell {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Profile i: x = 1..n, y = 10 i + k (k = 0..n-1), variances 4, stale limits.
void put_profile(int i, int n = 5) {
    auto& p = Store().Pattern(i);
    p.npts = n;
    p.x.clear();
    p.y.clear();
    for (int k = 0; k < n; ++k) {
        p.x.push_back(static_cast<float>(k + 1));
        p.y.push_back(10.0f * static_cast<float>(i) + static_cast<float>(k));
    }
    p.sigma.assign(static_cast<std::size_t>(n), 4.0f);
    p.sigma_is_variance = true;
    p.x_allocated = p.y_allocated = p.sigma_allocated = true;
    p.xmin = p.x.front();
    p.xmax = p.x.back();
    p.ymin = p.y.front();
    p.ymax = p.y.back();
    Store().Record(i).File_Name = "p" + std::to_string(i);
    Store().Record(i).Kind = "DATA";
    Store().Profile_Count = std::max(Store().Profile_Count, i);
}

class Corrections : public ::testing::Test {
  protected:
    kestrel::testing::Scratch_Dir scratch{"tracewell_corrections"};
    fs::path previous;
    void SetUp() override {
        Store() = Profile_Store{};
        Plot() = Plot_State{};
        Profile_Ops() = Profile_Ops_State{};
        previous = fs::current_path();
        fs::current_path(scratch.path());  // the saved file goes to the working directory
    }
    void TearDown() override {
        fs::current_path(previous);
        gui::Gui_End();
        Store() = Profile_Store{};
        Profile_Ops() = Profile_Ops_State{};
    }
    static std::vector<std::string> boxes() {
        std::vector<std::string> v;
        for (const auto& l : gui::Headless_Record())
            if (l.find("\"call\":\"WMessageBox\"") != std::string::npos) {
                const auto a = l.find("\"text\":\"") + 8;
                v.push_back(l.substr(a, l.find("\",", a) - a));
            }
        return v;
    }
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path p = scratch.path() / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    int status = 99;
    std::string message;
};

TEST_F(Corrections, EfficiencyLinesFollowTheLayout) {
    struct Case {
        Efficiency_Record r;
        const char* line;
    } const cases[] = {
        {{1, 0.0f, 1.0f}, "    1       0.00000       1.00000"},
        {{12345, -0.000004f, 0.123456f}, "12345      -0.00000       0.12346"},
        // 123456 needs six columns; 1e9 with five decimals needs 16; an
        // infinite efficiency (a multiplier of 0 saved) is written as the
        // run time writes it, right-aligned.
        {{123456, 0.0f, 1.0f}, "*****       0.00000       1.00000"},
        {{7, 1e9f, std::numeric_limits<float>::infinity()}, "    7**************      Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(Efficiency_Line(c.r), c.line);
}

TEST_F(Corrections, DialogAppliesTwiceSavesAndKeepsLimitsInOrder) {
    for (int i = 1; i <= 4; ++i) put_profile(i);
    gui::Gui_Start_Headless(
        "cell 1527 3 2 1\nset 1530 0.1\nbutton 1528\nset 1531 2\nbutton 1529\nbutton 1532\nbutton 1532\n"
        "cell 1527 3 2 0\ncell 1527 4 2 1\ncell 1527 4 3 -12.5\ncell 1527 4 4 -0.5\nbutton 1532\n"
        "button 1534\nbutton 1533\n");
    Multiply_Shift_Profiles(status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Cancelled");
    EXPECT_EQ(read_text(scratch.path() / "tracewell-2006.eff"),
              read_text(fs::path(TRACEWELL_DATA) / "profile_ops" / "tracewell-2006.eff"));

    // Profile 3: y (30..34) times 2 twice = 120..136, variances 4 * 16,
    // x + 0.1 + 0.1 in single precision.
    const auto& p3 = Store().Pattern(3);
    EXPECT_EQ(p3.y, (std::vector<float>{120, 124, 128, 132, 136}));
    EXPECT_EQ(p3.sigma, std::vector<float>(5, 64.0f));
    EXPECT_EQ(p3.x[0], 1.0f + 0.1f + 0.1f);
    EXPECT_EQ(p3.ymin, 120.0f);
    EXPECT_EQ(p3.ymax, 136.0f);
    EXPECT_EQ(p3.xmin, p3.x.front());
    EXPECT_EQ(p3.xmax, p3.x.back());
    // Profile 4: y (40..44) times -0.5 = -20..-22; the limits come from the
    // points, so the minimum stays below the maximum; x - 12.5.
    const auto& p4 = Store().Pattern(4);
    EXPECT_EQ(p4.y, (std::vector<float>{-20, -20.5f, -21, -21.5f, -22}));
    EXPECT_EQ(p4.sigma, std::vector<float>(5, 1.0f));
    EXPECT_EQ(p4.ymin, -22.0f);
    EXPECT_EQ(p4.ymax, -20.0f);
    EXPECT_EQ(p4.xmin, -11.5f);
    EXPECT_EQ(p4.xmax, -7.5f);
    // Profiles never ticked are untouched.
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 11, 12, 13, 14}));
    EXPECT_EQ(Store().Pattern(2).x, (std::vector<float>{1, 2, 3, 4, 5}));
}

// A multiplier typed as a text that is no number is not taken for 0: its
// row is left out with a word, the other ticked row applied.
TEST_F(Corrections, UnreadableCellLeavesItsRowOut) {
    put_profile(1);
    put_profile(2);
    gui::Gui_Start_Headless("button 1332\ncell 1527 1 4 2x\ncell 1527 2 4 3\nbutton 1532\nbutton 1533\n");
    Multiply_Shift_Profiles(status, message);
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 11, 12, 13, 14}));
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{60, 63, 66, 69, 72}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "A shift or multiplier is not a number in rows 1: those rows are not applied");
    EXPECT_EQ(Profile_Ops().Applied_YMult[0], 1.0f);
}

TEST_F(Corrections, NothingTickedClosesTheDialogWithItsMessage) {
    put_profile(1);
    gui::Gui_Start_Headless("button 1332\nbutton 1333\nbutton 1532\n");
    Multiply_Shift_Profiles(status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "ERROR: No profile selected to multiply");
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 11, 12, 13, 14}));
}

TEST_F(Corrections, NormalisingRefusesAZeroMaximumAndAppliesNothingByItself) {
    put_profile(1);
    put_profile(2);
    Store().Pattern(2).y.assign(5, 0.0f);
    Store().Pattern(2).ymin = Store().Pattern(2).ymax = 0.0f;
    // Target 1000: 1000 / 14 for profile 1; profile 2 keeps 1.
    std::vector<float> factors = {1.0f, 1.0f};
    std::string refused;
    Normalising_Factors(1000.0f, factors, refused);
    EXPECT_EQ(factors[0], 1000.0f / 14.0f);
    EXPECT_EQ(factors[1], 1.0f);
    EXPECT_EQ(refused, "p2");
    EXPECT_EQ(Store().Pattern(1).ymax, 14.0f);

    // Through the dialog: the rows filled, the refusal shown, then Apply of
    // both rows normalises profile 1 to 1000 and leaves profile 2 finite.
    gui::Gui_Start_Headless("set 1666 1000\nbutton 1665\nbutton 1332\nbutton 1532\nbutton 1533\n");
    Multiply_Shift_Profiles(status, message);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "No multiplier normalises a maximum of 0; these rows keep theirs: p2");
    EXPECT_NEAR(Store().Pattern(1).ymax, 1000.0f, 1e-3);
    EXPECT_EQ(Store().Pattern(2).y, std::vector<float>(5, 0.0f));
    EXPECT_EQ(Store().Pattern(2).ymax, 0.0f);
}

TEST_F(Corrections, NonFiniteFactorIsRefusedForItsRowOnly) {
    put_profile(1);
    put_profile(2);
    std::string refused;
    ASSERT_TRUE(Apply_Multiply_Shift({{true, 0.0f, std::numeric_limits<float>::infinity()}, {true, 1.0f, 3.0f}}, refused));
    EXPECT_EQ(refused, "p1");
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 11, 12, 13, 14}));
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{60, 63, 66, 69, 72}));
    EXPECT_EQ(Profile_Ops().Applied_YMult[0], 1.0f);
    EXPECT_EQ(Profile_Ops().Applied_YMult[1], 3.0f);
    EXPECT_FALSE(Apply_Multiply_Shift({{false, 0, 2}, {false, 0, 2}}, refused));
}

TEST_F(Corrections, SaveThatCannotWriteIsReportedAndTheOldFileStays) {
    put_profile(1);
    // A directory where the file should be: the replacement cannot be made.
    fs::create_directory(scratch.path() / "tracewell-2006.eff");
    gui::Gui_Start_Headless("button 1534\nbutton 1533\n");
    Multiply_Shift_Profiles(status, message);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].rfind("ERROR creating the efficiency file tracewell-2006.eff", 0), 0u) << boxes()[0];
    EXPECT_TRUE(fs::is_directory(scratch.path() / "tracewell-2006.eff"));
}

TEST_F(Corrections, EfficiencyFileCorrectsEveryProfileByPointNumber) {
    put_profile(1, 5);
    put_profile(2, 3);
    // Point 2: efficiency 0.5 doubles it and shifts x by 0.25; point 3:
    // efficiency 0 counts as 1; points 4 and 5 have no record. Commas and a
    // D exponent are free format; the third record spans two lines.
    const fs::path f = write("a.eff", "1 0.0 1.0\n2, 0.25, 5.0D-1\n3 0.0\n 0.0\n");
    gui::Gui_Start_Headless("file " + f.string() + "\n");
    Apply_Efficiency_Correction(status, message);
    ASSERT_EQ(status, 0) << message;
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 22, 12, 13, 14}));
    EXPECT_EQ(Store().Pattern(1).x, (std::vector<float>{1, 2.25f, 3, 4, 5}));
    EXPECT_EQ(Store().Pattern(2).y, (std::vector<float>{20, 42, 22}));
    EXPECT_EQ(Store().Pattern(1).ymax, 22.0f);  // the limits follow
    EXPECT_EQ(Store().Pattern(1).xmax, 5.0f);
    // Var(y / 0.5) = 4 Var(y) = 16 at point 2; the others keep 4.
    EXPECT_EQ(Store().Pattern(1).sigma, (std::vector<float>{4, 16, 4, 4, 4}));
    EXPECT_EQ(Store().Pattern(2).sigma, (std::vector<float>{4, 16, 4}));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Efficiency file " + f.string() +
                              ": 3 records read\\rPoints that kept efficiency 1 (and shift 0 when they had no "
                              "record): 3-5");
}

TEST_F(Corrections, ShortOrBadEfficiencyFilesAreAppliedInPartWithAWord) {
    struct Case {
        const char* text;
        int records, stop_line, outside;
        std::vector<int> kept;
        std::string reason;
    } const cases[] = {
        {"1 0 0.5\n2 0 0.5\n3 abc 0.5\n4 0 0.5\n", 2, 3, 0, {3, 4, 5}, "a value that is not a number"},
        {"1 0 0.5\n2 0 nan\n", 1, 2, 0, {2, 3, 4, 5}, "a value that is not finite"},
        {"1 0 0.5\n2 0\n", 1, 2, 0, {2, 3, 4, 5}, "a record cut short by the end of the file"},
        {"9 0 0.5\n1 0 0.5\n", 2, 0, 1, {2, 3, 4, 5}, ""},
        {"1 0 0.5\n2 0 0.5\n3 0 0.5\n4 0 0.5\n5 0 0.5\n", 5, 0, 0, {}, ""},
    };
    for (const Case& c : cases) {
        const fs::path f = write("b.eff", c.text);
        Efficiency_Read read;
        ASSERT_TRUE(Read_Efficiency_File(f.string(), 5, read, message));
        EXPECT_EQ(read.records, c.records) << c.text;
        EXPECT_EQ(read.stop_line, c.stop_line) << c.text;
        EXPECT_EQ(read.stop_reason, c.reason) << c.text;
        EXPECT_EQ(read.outside, c.outside) << c.text;
        EXPECT_EQ(read.kept, c.kept) << c.text;
        EXPECT_EQ(read.eff[0], 0.5f) << c.text;
        EXPECT_EQ(Efficiency_Read_Report("b.eff", read).empty(), c.kept.empty() && c.outside == 0) << c.text;
    }
    Efficiency_Read read;
    write("c.eff", "1 0 0.5\n2 0 0.5\n3 abc 0.5\n");
    ASSERT_TRUE(Read_Efficiency_File((scratch.path() / "c.eff").string(), 5, read, message));
    EXPECT_EQ(Efficiency_Read_Report("c.eff", read),
              "Efficiency file c.eff: 2 records read\rReading stopped at line 3: a value that is not a number"
              "\rPoints that kept efficiency 1 (and shift 0 when they had no record): 3-5");
}

TEST_F(Corrections, MissingFileCancelAndEmptyProfiles) {
    put_profile(1);
    gui::Gui_Start_Headless("file " + (scratch.path() / "none.eff").string() + "\nfile cancel\n");
    Apply_Efficiency_Correction(status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "ERROR opening the file " + (scratch.path() / "none.eff").string());
    Apply_Efficiency_Correction(status, message);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(message, "Cancelled");
    EXPECT_EQ(Store().Pattern(1).y, (std::vector<float>{10, 11, 12, 13, 14}));
    Store().Pattern(1).npts = 0;
    Apply_Efficiency_Correction(status, message);
    EXPECT_EQ(message, "ERROR zero points in profiles!");
}

TEST(Point_Ranges, RunsOfPointsAsRanges) {
    EXPECT_EQ(Point_Ranges({}), "");
    EXPECT_EQ(Point_Ranges({3}), "3");
    EXPECT_EQ(Point_Ranges({1, 2, 3, 7, 9, 10}), "1-3, 7, 9-10");
    EXPECT_EQ(Point_Ranges({1, 3, 5, 7}, 2), "1, 3, ...");
}

}  // namespace
}  // namespace kestrel::tracewell
