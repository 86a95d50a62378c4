// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_report.hpp"

#include "fit_report_capture.hpp"

#include <gtest/gtest.h>

namespace {

using namespace kestrel::optim;
using kestrel::optim::test::capture;
using kestrel::optim::test::pad;
using kestrel::optim::test::rjust;

// Leaves in the module storage the matrices of an n-parameter fit: the
// curvature diagonal m and the inverse of the scaled matrix c (row-major).
void store_fit(int n, const std::vector<float>& m_diag, const std::vector<float>& c,
               const std::vector<std::string>& names) {
    Optim_State& st = optim_state();
    // reserve_order never shrinks, so after a larger fit the matrices keep their order; only the
    // leading n by n block is set here.
    st.curvature_matrix.reserve_order(n);
    st.correlation_matrix.reserve_order(n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // The off-diagonal 0.5 is a filler: the expected correlations are worked out from c
            // and the curvature diagonal alone.
            st.curvature_matrix(i, j) = i == j ? m_diag[i] : 0.5f;
            st.correlation_matrix(i, j) = c[static_cast<std::size_t>(i * n + j)];
        }
        st.free_names[i] = pad(names[i], 40);
    }
    // Clearing the error last means that a flag seen afterwards comes from the writer under test.
    st.error.clear();
}

Fit_Conditions conditions(int n, int threshold) {
    Fit_Conditions c;
    c.free_count = n;
    c.corr_threshold = threshold;
    return c;
}

// Model parameters Scale, Fixed (code 0), Zero, Eta.
Fit_Parameter_Vector four_parameters() {
    // Three of the four parameters are free, so the two numberings in the report differ: "Zero" is
    // free parameter 2 but model parameter 3, and "Fixed" gets no row.
    Fit_Parameter_Vector v;
    v.count = 4;
    const char* names[] = {"Scale", "Fixed", "Zero", "Eta"};
    const float values[] = {1.5f, 7.0f, -0.25f, 0.5f};
    const float sigmas[] = {0.01f, 0.0f, 0.002f, 0.125f};
    const short codes[] = {1, 0, 2, 3};
    for (int k = 0; k < 4; ++k) {
        v.names[k] = pad(names[k], 40);
        v.values[k] = values[k];
        v.sigmas[k] = sigmas[k];
        v.codes[k] = codes[k];
    }
    return v;
}

// The correlations of the three free parameters: corr(i,j) = c_ij / sqrt(c_ii
// c_jj) whatever the curvature diagonal (it cancels):
//   (1,2) = -1.8 / 2 = -90%, (1,3) = 0.5 / sqrt(2) = 35.36%, (2,3) = 0.1 / sqrt(2) = 7.07%.
const std::vector<float> three_c = {2.0f, -1.8f, 0.5f, -1.8f, 2.0f, 0.1f, 0.5f, 0.1f, 1.0f};
const std::vector<float> three_m = {4.0f, 9.0f, 1.0f};

// The tail shared by the model report and the LM report, which both end with the list for
// four_parameters() and a chi2 of 1.234567.
const std::vector<std::string> model_list = {
    "",
    "",
    "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS",
    "      --------------------------------------------------------",
    "",
    "",
    "    #   Parameter name                       No.(Model)         Final-Value   Standard Deviation",
    "",
    "    1    " + pad("Scale", 40) + "     1             1.50000             0.01000",
    "    2    " + pad("Zero", 40) + "     3            -0.25000             0.00200",
    "    3    " + pad("Eta", 40) + "     4             0.50000             0.12500",
    "",
    // G13.5 of 1.234567: F9.4 and four blanks.
    " => Final value of Chi2:    1.2346    ",
};

// With a threshold of 30 the pairs at -90 and 35.36 are listed and the one at 7.07 is not. The
// comparison uses the magnitude, while the printed number keeps its sign.
TEST(FitReport, ModelReportListsAntiCorrelatedPairsWithTheirSign) {
    store_fit(3, three_m, three_c, {"Scale", "Zero", "Eta"});
    const Fit_Parameter_Vector v = four_parameters();
    const auto lines = capture([&](int u) { Write_Fit_Results_Model(1.234567f, u, conditions(3, 30), v); });
    std::vector<std::string> expected = {
        "",
        " => Correlation Matrix: ",
        "",
        "    Correlation: -90 > 30% for parameters:   " + rjust("Scale", 40) + " & " + pad("Zero", 40),
        "    Correlation:  35 > 30% for parameters:   " + rjust("Scale", 40) + " & " + pad("Eta", 40),
        "",
        " => There are   2 values of Correlation > 30%",
    };
    expected.insert(expected.end(), model_list.begin(), model_list.end());
    EXPECT_EQ(lines, expected);
    EXPECT_FALSE(Optim_Error_Flag());
    // The storage now holds percent correlations, the diagonal 100.
    EXPECT_NEAR(Correlation_Matrix()(0, 1), -90.0f, 1e-4f);
    // The lower triangle is converted too. Since the writer replaces the stored inverse by these
    // percentages, store_fit has to run again before another report.
    EXPECT_NEAR(Correlation_Matrix()(2, 0), 35.355339f, 1e-4f);
    EXPECT_NEAR(Correlation_Matrix()(1, 1), 100.0f, 1e-5f);
}

// The diagonal of c is 1 in each case, so c12 times 100 is the correlation in percent, except
// where the second curvature is zero.
TEST(FitReport, CorrelationLinesAtTheEdges) {
    struct Case {
        const char* what;
        float c12, m22;
        int threshold;
        std::string line;  // empty: no pair listed
    };
    const std::string names = rjust("A", 40) + " & " + pad("B", 40);
    const Case cases[] = {
        // 70.4 > 70 on the unrounded value, printed rounded.
        {"just above", 0.704f, 1.0f, 70, "    Correlation:  70 > 70% for parameters:   " + names},
        {"just below", -0.699f, 1.0f, 70, ""},
        // 100.00001 through rounding is written 100; T = -10 does not fit I2.
        {"above 100", 1.0000001f, 1.0f, -10, "    Correlation: 100 > **% for parameters:   " + names},
        {"anti at -100", -1.0f, 1.0f, 99, "    Correlation:-100 > 99% for parameters:   " + names},
        // No curvature, no correlation.
        {"zero curvature", 0.9f, 0.0f, 10, ""},
    };
    for (const Case& k : cases) {
        store_fit(2, {1.0f, k.m22}, {1.0f, k.c12, k.c12, 1.0f}, {"A", "B"});
        Fit_Parameter_Vector v;
        const auto lines = capture([&](int u) { Write_Fit_Results_Model(0.0f, u, conditions(2, k.threshold), v); });
        // The guard stops the test before lines[5] is read from a listing that is too short.
        ASSERT_GE(lines.size(), 6u) << k.what;
        if (k.line.empty()) {
            // Without a pair the summary follows the blank line directly, at index 4; one listed
            // pair takes index 3 and moves the summary to index 5.
            EXPECT_EQ(lines[3], "") << k.what;
            // The cases that list nothing use only the thresholds 70 and 10.
            std::string t = k.threshold == 70 ? "70" : "10";
            EXPECT_EQ(lines[4], " => There is no correlations greater than " + t + "% ") << k.what;
        } else {
            EXPECT_EQ(lines[3], k.line) << k.what;
            // The first 18 characters end just after the count, so the threshold, which differs
            // between cases, is left out of the comparison.
            EXPECT_EQ(lines[5].substr(0, 18), " => There are   1 ") << k.what;
        }
    }
}

TEST(FitReport, LsqReportNumbersFreeParameters) {
    // n = 1: no pair, so the block ends with the "no correlations" line.
    store_fit(1, {2.0f}, {1.0f}, {"x"});
    // The report must show this name and not the "x" that store_fit put into the module's free
    // names: this writer takes names, values and sigmas from its arguments.
    const std::vector<std::string> names = {"Width     "};
    const std::vector<float> values = {12.345678f}, sigmas = {0.000125f};
    const auto lines = capture([&](int u) {
        Write_Fit_Results_Lsq(1.0e6f, u, conditions(1, 50), values, sigmas, names);
    });
    const std::vector<std::string> expected = {
        "",
        " => Correlation Matrix: ",
        "",
        "",
        " => There is no correlations greater than 50% ",
        "",
        "",
        "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS",
        "      --------------------------------------------------------",
        "",
        "",
        "    Parameter name     No.(LSQ)         Final-Value   Standard Deviation",
        "",
        // F20.5 of 0.000125 rounds to 0.00013: float(0.000125) = 1.25000006e-4 (numpy).
        "    Width          1            12.34568             0.00013",
        "",
        // G13.5 of 1e6 is beyond 99999.5: E13.5.
        " => Final value of Chi2:   0.10000E+07",
    };
    EXPECT_EQ(lines, expected);
}

TEST(FitReport, InfoLmFitAgreementDampingAndFitFile) {
    store_fit(3, three_m, three_c, {"Scale", "Zero", "Eta"});
    const Fit_Parameter_Vector v = four_parameters();
    const std::vector<float> x = {1.5f, 2.5f}, y = {10.0f, 20.0f}, yc = {9.0f, 22.0f}, w = {1.0f, 0.5f};
    const auto dir = test::scratch_directory("lmfit");
    const auto here = std::filesystem::current_path();
    // The fit file is looked for in dir under a fixed name, so the working directory is moved
    // there for the call.
    std::filesystem::current_path(dir);
    const auto lines = capture([&](int u) {
        Info_LM_Fit(1.234567f, 0.0f, 2, x, y, yc, w, u, conditions(1, 95), v, true);
    });
    const auto file = test::read_lines(dir / "LM_fit.xy");
    // The old working directory is restored before dir is deleted, so that the process does not
    // stay in a removed directory.
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
    // Sa = 1 + 2, Sy = 30, Sw = 1*1 + 0.5*4 = 3, nobs - free_count = 1:
    // Rfact = 100*3/30 = 10, Rwfact = 100 sqrt(3/30) = 31.6228, Rex = 100 sqrt(1/30) = 18.2574.
    // free_count 1 reads only the first free parameter: no pair.
    std::vector<std::string> expected = {
        "",
        "  Rfact=   10.000   Rwfact=   31.623   Rex=   18.257",
        "",
        "  Final value of Marquardt F-Lambda =            0.000",
        "",
        " => Correlation Matrix: ",
        "",
        "",
        " => There is no correlations greater than 95% ",
    };
    // The list still has three rows although free_count is 1: its rows follow the nonzero codes in
    // v, while free_count limits the correlation block.
    expected.insert(expected.end(), model_list.begin(), model_list.end());
    EXPECT_EQ(lines, expected);
    // sigma = sqrt(1/w): 1 and sqrt(2) = 1.41421.
    const std::vector<std::string> fit_file = {
        "!        X             Y-obs          Y-calc           Sigma",
        "          1.5000         10.0000          9.0000          1.0000",
        "          2.5000         20.0000         22.0000          1.4142",
    };
    EXPECT_EQ(file, fit_file);
    EXPECT_FALSE(Optim_Error_Flag());
}

// Rfact would be 100 * 2 / 0 and the two others are roots of a division by zero; each is printed
// as eight stars, the width of its field.
TEST(FitReport, AgreementFactorsWithoutAFiniteValueAreStars) {
    store_fit(1, {1.0f}, {1.0f}, {"a"});
    Fit_Parameter_Vector v;
    // Sy = 1 - 1 = 0: every factor divides by zero.
    const std::vector<float> y = {1.0f, -1.0f}, yc = {0.0f, 0.0f}, w = {1.0f, 1.0f};
    const auto lines = capture([&](int u) {
        Info_Marquardt_Fit(0.5f, 0.001f, 2, y, yc, w, u, conditions(1, 50), v);
    });
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[1], "  Rfact= ********   Rwfact= ********   Rex= ********");
    EXPECT_EQ(lines[3], "  Final value of Marquardt F-Lambda =            0.001");
}

TEST(FitReport, WriteFailuresSetTheModuleError) {
    store_fit(1, {1.0f}, {1.0f}, {"a"});
    Fit_Parameter_Vector v;
    // A unit with no file.
    kestrel::core::unit_close(77);
    Write_Fit_Results_Model(1.0f, 77, conditions(1, 50), v);
    EXPECT_TRUE(Optim_Error_Flag());
    EXPECT_EQ(Optim_Error_Message(), " Write_Fit_Results_Model: Unit 77 is not connected");

    // The fit file cannot replace a directory of its name.
    store_fit(1, {1.0f}, {1.0f}, {"a"});
    const auto dir = test::scratch_directory("lmfit_fail");
    // A directory under the file's name makes the open fail without relying on access rights.
    std::filesystem::create_directory(dir / "LM_fit.xy");
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    const std::vector<float> x = {1.0f}, y = {1.0f}, yc = {1.0f}, w = {1.0f};
    // The returned listing is dropped, because this part checks only the error state and the unit.
    capture([&](int u) { Info_LM_Fit(1.0f, 0.0f, 1, x, y, yc, w, u, conditions(1, 50), v, true); });
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(Optim_Error_Flag());
    // Only the file name is searched for, so the rest of the message may vary.
    EXPECT_NE(Optim_Error_Message().find("LM_fit.xy"), std::string::npos) << Optim_Error_Message();
    // After a failed open the unit must not stay connected, or its number would still be taken at
    // the next fit.
    EXPECT_FALSE(kestrel::core::unit_is_open(fit_file_unit));
}

}  // namespace
