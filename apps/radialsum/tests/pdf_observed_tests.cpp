// SPDX-License-Identifier: GPL-3.0-or-later
// The observed G(r) readers on fixtures whose values follow a formula
// written in each fixture's first line, so every expected point is derived
// from that formula, not from the reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>  // getpid

#include "pdf_fitting.hpp"

namespace kestrel::radialsum {
namespace {

const std::string data_dir = RADIALSUM_TEST_DATA;

class ObservedReaders : public ::testing::Test {
protected:
    void SetUp() override {
        Reset_Fitting_State();
        fitting_state().console = &console;
    }
    void TearDown() override { fitting_state().console = nullptr; }
    PDF_Pattern pattern_of(const std::string& name) {
        PDF_Pattern p;
        p.pdf_file = data_dir + "/" + name;
        return p;
    }
    std::vector<std::string> console;
};

// The whole file: 60 points r = 0.5 k, G = 3 - 0.1 r. Sizing the data from
// the line count (63 lines - 3 header lines - 4) would have kept 56.
TEST_F(ObservedReaders, TwoColumnFileReadsEveryPoint) {
    PDF_Pattern p = pattern_of("fit_observed_two_columns.dat");
    bool ok = false;
    Read_Observed_Pdf(p, 0.0f, 100.0f, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 60);
    for (int k = 1; k <= 60; ++k) {
        EXPECT_NEAR(p.x[k - 1], 0.5 * k, 1e-6);
        EXPECT_NEAR(p.yobs[k - 1], 3 - 0.05 * k, 1e-5);
    }
    EXPECT_FLOAT_EQ(p.rmin, 0.5f);
    EXPECT_FLOAT_EQ(p.rmax, 30.0f);
    EXPECT_NEAR(p.step, 0.5, 1e-6);
    // G runs from 2.95 down to 0: ymin 0, ymax 2.95; sum of |G| =
    // sum_k (3 - 0.05 k) = 180 - 0.05 * 1830 = 88.5.
    EXPECT_NEAR(p.ymin, 0.0, 1e-5);
    EXPECT_NEAR(p.ymax, 2.95, 1e-5);
    EXPECT_NEAR(p.sum_yobs, 88.5, 1e-3);
}

// r_from = 1, r_to = 10 keeps 1.0 .. 10.0 (19 points). sigma = 5 % of G
// above v = gmin - 0.01 (gmax - gmin) over the points read: 0.5 .. 10.5,
// G 2.95 .. 1.95, so v = 1.94 and sigma(r = 1) = (2.9 - 1.94) * 0.05 = 0.048.
TEST_F(ObservedReaders, TwoColumnRangeAndEstimatedSigma) {
    PDF_Pattern p = pattern_of("fit_observed_two_columns.dat");
    bool ok = false;
    Read_Observed_Pdf(p, 1.0f, 10.0f, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 19);
    EXPECT_FLOAT_EQ(p.rmin, 1.0f);
    EXPECT_FLOAT_EQ(p.rmax, 10.0f);
    EXPECT_NEAR(p.sigma[0], 0.048, 1e-6);
    EXPECT_NEAR(p.sigma[18], (2.0 - 1.94) * 0.05, 1e-6);
}

// "#### start data" from column 2: four columns, sigma from the file, the
// comment line among the data skipped. Ten points r = 1 + 0.1 k, G = r^2;
// the line count (14 - 3 - 6 = 5) would have kept five.
TEST_F(ObservedReaders, FourColumnFileKeepsTheFileSigmas) {
    PDF_Pattern p = pattern_of("fit_observed_four_columns.dat");
    bool ok = false;
    Read_Observed_Pdf(p, 0.0f, 50.0f, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 10);
    for (int k = 0; k < 10; ++k) {
        const double r = 1 + 0.1 * k;
        EXPECT_NEAR(p.x[k], r, 1e-6);
        EXPECT_NEAR(p.yobs[k], r * r, 1e-5);
        EXPECT_NEAR(p.sigma[k], 0.02 + 0.01 * k, 1e-6);
    }
    // Five points 1.0 .. 1.4 give the step 0.1.
    Read_Observed_Pdf(p, 0.9f, 1.45f, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.npts, 5);
    EXPECT_NEAR(p.step, 0.1, 1e-6);
}

// The marker in column 1 means two columns: the third and fourth numbers are
// ignored and sigma is estimated. G = 1 .. 8, so v = 1 - 0.07 = 0.93 and
// sigma(G = 1) = 0.07 * 0.05.
TEST_F(ObservedReaders, MarkerInColumnOneReadsTwoColumns) {
    PDF_Pattern p = pattern_of("fit_observed_marker_col1.dat");
    bool ok = false;
    Read_Observed_Pdf(p, 0.0f, 50.0f, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 8);
    EXPECT_NEAR(p.sigma[0], 0.0035, 1e-6);
    EXPECT_NEAR(p.sigma[7], (8 - 0.93) * 0.05, 1e-6);
}

TEST_F(ObservedReaders, RefusalsLeaveThePatternAsItWas) {
    PDF_Pattern p = pattern_of("fit_observed_two_columns.dat");
    bool ok = true;
    // No point between 40 and 50 Angstrom.
    Read_Observed_Pdf(p, 40.0f, 50.0f, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(p.npts, 0);
    EXPECT_TRUE(p.x.empty());
    ASSERT_FALSE(console.empty());
    EXPECT_NE(console.back().find("No point of the observed PDF file"), std::string::npos);
    // A missing file is a message naming it.
    PDF_Pattern q = pattern_of("fit_no_such_file.dat");
    ok = true;
    Read_Observed_Pdf(q, 0.0f, 10.0f, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(console.back().find("fit_no_such_file.dat"), std::string::npos);
    ok = true;
    Read_Pdf_Columns(q, ok);
    EXPECT_FALSE(ok);
}

// Without a "start data" line the whole file is read as two columns from its
// first line, after the warning.
TEST_F(ObservedReaders, NoHeaderEndReadsFromTheStart) {
    const auto dir = std::filesystem::temp_directory_path() / ("radialsum_obs_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string name = (dir / "plain.dat").string();
    {
        std::ofstream f(name);
        f << "1.0 5.0\n2.0 6.0\n3.0 7.0\n";
    }
    PDF_Pattern p;
    p.pdf_file = name;
    bool ok = false;
    Read_Observed_Pdf(p, 0.0f, 10.0f, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(p.npts, 3);
    const std::vector<std::string> warning = {"", "    Warning: There is no end in the header!!!",
                                              "    Will try to read 2 colomns format from file beginning!!!", ""};
    ASSERT_GE(console.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(console.begin(), console.begin() + 4), warning);
    std::filesystem::remove_all(dir);
}

// Two comment lines and 100 three-number lines: 100 points with the file's
// sigmas (r = 0.05 k, G = 0.5 - 0.01 k, sigma = 0.001 k).
TEST_F(ObservedReaders, ColumnFileThreeNumbers) {
    PDF_Pattern p = pattern_of("fit_columns_three.dat");
    bool ok = false;
    Read_Pdf_Columns(p, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 100);
    for (int k = 1; k <= 100; ++k) {
        EXPECT_NEAR(p.x[k - 1], 0.05 * k, 1e-6);
        EXPECT_NEAR(p.yobs[k - 1], 0.5 - 0.01 * k, 1e-6);
        EXPECT_NEAR(p.sigma[k - 1], 0.001 * k, 1e-7);
    }
    EXPECT_EQ(console.front(), " => Numer of lines read in the file '" + p.pdf_file + "' :   102");
    EXPECT_NEAR(p.ymin, -0.5, 1e-6);
    EXPECT_NEAR(p.ymax, 0.49, 1e-6);
}

// Two-number lines: sigma = sqrt(G - v) with v = ymin - 0.01 (ymax - ymin);
// G = 0.25 k - 2 for k = 1..40 runs from -1.75 to 8, so the smallest G has
// sigma = sqrt(0.01 * 9.75). The trailing text line adds no point.
TEST_F(ObservedReaders, ColumnFileTwoNumbersEstimatesSigma) {
    PDF_Pattern p = pattern_of("fit_columns_two.dat");
    bool ok = false;
    Read_Pdf_Columns(p, ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(p.npts, 40);
    EXPECT_NEAR(p.yobs[39], 8.0, 1e-6);
    EXPECT_NEAR(p.sigma[0], std::sqrt(0.0975), 1e-5);
    EXPECT_NEAR(p.sigma[39], std::sqrt(8.0 + 1.75 + 0.0975), 1e-5);
    // The text line (line 42, after the comment and the 40 points) ends the
    // data, and the console says so.
    EXPECT_EQ(console.back(), " => The data of '" + p.pdf_file + "' end at line 42, which does not hold 2 numbers: "
                              "40 points read");
}

}  // namespace
}  // namespace kestrel::radialsum
