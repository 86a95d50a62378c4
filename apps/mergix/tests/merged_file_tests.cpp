// SPDX-License-Identifier: GPL-3.0-or-later
// The merged file's layouts: powder type (which wins over propagation
// vectors and twin laws), propagation vectors with and without domain
// averaging, plain, flipping ratios and SXD; the records whose values would
// be undefined and the listing lines that state what was written for them.
// Expected records are composed field by field from the column layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "merged_file.hpp"
#include "merged_fixture.hpp"

namespace kestrel::mergix {
namespace {

using test::blanks;
using test::expect_records;
using test::Test_Run;
using test::title132;

const std::string Dub = " <- Dubious reflection";

TEST(Merged_File, PlainLayoutWritesTheAsymmetricUnitIndicesAndTheWholeTitle) {
    Test_Run t("P m m m");
    // (-1, 2, -3) goes to (1, 2, 3) in mmm; (0.6, -1.5, 2.4) rounds (halves
    // away from zero) to (1, -2, 2), then (1, 2, 2).
    t.reflection({-1, 2, -3}, 100.0f, 5.0f, {10, 20, 30, 40});
    t.reflection({0.6f, -1.5f, 2.4f}, 7.5f, 0.25f, {1, 2, 3, 4}, 1);
    Write_Merged_File(t.run);
    expect_records(t.run.merged_file,
                   {title132(" Test run"), "(3i4,2F14.4,i5,4f8.2)", "  1.54060   0   0",
                    "   1   2   3      100.0000        5.0000    1   10.00   20.00   30.00   40.00" + blanks(22),
                    "   1   2   2        7.5000        0.2500    1    1.00    2.00    3.00    4.00" + Dub});
    EXPECT_EQ(t.run.merged_file[0].size(), 132u);
    EXPECT_FALSE(t.listed("wavelength"));
}

// Without Friedel's law (NFRDL) in an acentric group the walk keeps a
// reflection and its Friedel mate apart; so do the written indices, in the
// plain and the powder-type layouts (P 21 21 21: 1 2 3 and -1 -2 -3 are not
// equivalent by a rotation; the 2-fold along a, (h, k, l) -> (h, -k, -l),
// turns 1 2 3 into 1 -2 -3 and -1 -2 -3 into -1 2 3).
TEST(Merged_File, BijvoetMatesKeepDistinctIndicesWithoutFriedel) {
    for (const bool powder : {false, true}) {
        Test_Run t("P 21 21 21");
        t.run.settings.friedel = false;
        t.run.settings.powder_output = powder;
        t.reflection({1, 2, 3}, 124.0f, 5.0f);
        t.reflection({-1, -2, -3}, 126.0f, 5.0f);
        t.reflection({-1, 2, 3}, 124.0f, 5.0f);
        t.reflection({1, -2, -3}, 126.0f, 5.0f);
        Write_Merged_File(t.run);
        const auto& f = t.run.merged_file;
        const std::size_t head = powder ? 2 : 3;
        ASSERT_EQ(f.size(), head + 4) << powder;
        const auto indices = [&](std::size_t i) { return f[head + i].substr(0, 12); };
        EXPECT_NE(indices(0), indices(1)) << powder;
        EXPECT_EQ(indices(0), indices(3)) << powder;
        EXPECT_EQ(indices(1), indices(2)) << powder;
        // With Friedel's law all four are one reflection's indices.
        t.run.settings.friedel = true;
        t.run.merged_file.clear();
        Write_Merged_File(t.run);
        EXPECT_EQ(t.run.merged_file[head].substr(0, 12), t.run.merged_file[head + 1].substr(0, 12)) << powder;
    }
}

TEST(Merged_File, WavelengthNothingSetIsWrittenAsZeroAndSaid) {
    Test_Run t("P 1", 0.0f);
    t.reflection({1, 0, 0}, 1.0f, 1.0f);
    Write_Merged_File(t.run);
    ASSERT_GE(t.run.merged_file.size(), 3u);
    EXPECT_EQ(t.run.merged_file[2], "  0.00000   0   0");
    EXPECT_TRUE(t.listed(" => No wavelength given: the merged file carries the wavelength  0.00000"));
}

TEST(Merged_File, PowderTypeWinsAndGuardsMeansOfZeroOrBelow) {
    Test_Run t("P m m m");
    t.run.settings.powder_output = true;
    // Neither a propagation vector nor a twin law changes the layout.
    t.propagation_vector({0.1f, 0.0f, 0.0f});
    t.run.settings.domain_averaging = true;
    t.run.settings.twin_given = true;
    t.run.settings.twin.type = 1;
    t.run.settings.twin.domain_count = 1;
    t.run.settings.twin.domain_matrices[0] = Mat3<float>::identity();
    // mmm multiplicities (Friedel pairs merged): h00 2, hk0 4, hkl 8.
    // F = sqrt(16) = 4, sigma(F) = 0.5 * 2 / 4 = 0.25; sqrt(25) = 5, 0.5/5.
    t.reflection({-1, 0, 0}, 16.0f, 2.0f);
    t.reflection({1, -1, 0}, 25.0f, 1.0f);
    // Means of 0 and below: F = 0, sigma(F) = sqrt(sigma) = 3 and 0.
    t.reflection({1, 1, 1}, -4.0f, 9.0f);
    t.reflection({2, 1, 3}, 0.0f, 0.0f);
    Write_Merged_File(t.run);
    Print_Twin_Closing_Lines(t.run);
    expect_records(t.run.merged_file, {title132(" Test run"), "Intensities to be read from Kestrel JBT=-3, IRF=2",
                                       "   1   0   0     2        4.0000        0.2500",
                                       "   1   1   0     4        5.0000        0.1000",
                                       "   1   1   1     8        0.0000        3.0000",
                                       "   2   1   3     8        0.0000        0.0000"});
    EXPECT_TRUE(t.listed(" => Powder-type records with a mean intensity of 0 or below:     2 (written with F = 0 "
                         "and sigma(F) = sqrt(sigma))"));
    EXPECT_EQ(t.console.str().find("domain-averaged"), std::string::npos);
    EXPECT_TRUE(t.listed(" => Number of domain rejected reflections    :          0"));
    EXPECT_TRUE(t.listed(" => Average intensity of domain rejected ref.:       0.00"));
}

// P 4/m m m with k = (0.1, 0, 0): the star is +-(0.1,0,0), +-(0,0.1,0) (the
// fourfold axis and the inversion), four arms, and 2k is no lattice vector.
Test_Run four_arm_run() {
    Test_Run t("P 4/m m m");
    t.propagation_vector({0.1f, 0.0f, 0.0f});
    EXPECT_EQ(t.run.kgroup.Arm_Count, 4);
    EXPECT_FALSE(t.run.kgroup.Minus_K_Equivalent);
    return t;
}

TEST(Merged_File, PropagationVectorLayoutListsTheStar) {
    for (const int kind : {1, 8}) {
        SCOPED_TRACE(kind);
        Test_Run t = four_arm_run();
        t.run.console = &t.console;
        t.run.settings.hkl_kind = kind;
        t.satellite({1, 0, 0}, 3, 50.0f, 2.0f, 20.0f, {10.0f, 0.0f, 0.0f});
        Write_Merged_File(t.run);
        const auto& f = t.run.merged_file;
        ASSERT_EQ(f.size(), 9u);
        EXPECT_EQ(f[0], title132(" Test run"));
        EXPECT_EQ(f[1], "(3i4,i5,2F14.4,i5,4f8.2)");
        EXPECT_EQ(f[2], kind == 8 ? "  1.54060   2   0" : "  1.54060   0   0");
        EXPECT_EQ(f[3], "     4  ! Number of Propagation vectors (star_k)");
        EXPECT_EQ(f[4], "   1    0.1000    0.0000    0.0000");
        std::set<std::string> arms(f.begin() + 5, f.begin() + 8);
        const std::set<std::string> others = {"   2   -0.1000    0.0000    0.0000", "   2    0.0000    0.1000    0.0000",
                                              "   2    0.0000   -0.1000    0.0000"};
        for (const auto& a : arms) {
            std::string plain = "   2" + a.substr(4);
            EXPECT_TRUE(others.count(plain)) << a;
        }
        EXPECT_EQ(f[8], "   1   0   0    3       50.0000        2.0000    1   20.00   10.00    0.00    0.00" + blanks(22));
    }
}

TEST(Merged_File, DomainAveragingOverKAndMinusK) {
    Test_Run t = four_arm_run();
    t.run.console = &t.console;
    t.run.settings.domain_averaging = true;
    // nd = 4 div 2 = 2: arms 1, 2 class 1; 3, 4 class 2; k = 0 class 0.
    t.satellite({1, 0, 0}, 1, 10.0f, 1.0f, 20.0f);
    t.satellite({1, 0, 0}, 2, 14.0f, 3.0f, 20.3f);  // same class, 0.3 away: averaged with the first
    t.satellite({1, 0, 0}, 3, 30.0f, 2.0f, 20.35f);
    t.satellite({1, 0, 0}, 0, 40.0f, 4.0f, 20.36f);
    t.satellite({1, 0, 0}, 4, 12.0f, 1.0f, 20.38f);  // class 2 with the third, 0.03 away
    t.satellite({1, 0, 0}, 1, 12.0f, 1.0f, 20.5f);   // class 1 but 0.5 from the first: alone
    Write_Merged_File(t.run);
    // Group 1: S_I = 24, S_s = 4, S_d = 4, c = 2: I_D = 2*24/2 = 24, s_D = 4,
    // R_D = 100*2*4/2/24 = 16.67. Group 3+5: I_D = 2*42/2 = 42, s_D = 3,
    // R_D = 100*2*18/2/42 = 42.86. Single satellites: nd times mean and
    // sigma, R_D 0; the nuclear reflection (class 0) keeps its mean 40 and
    // sigma 4 (every domain holds it whole).
    const std::string a = "    1   20.00    0.00    0.00    0.00     ";
    expect_records(t.run.merged_file,
                   {title132(" Test run"), "(3i4,i5,2F14.4,i5,4f8.2)", "  1.54060   0   0",
                    "     2  ! Number of Propagation vectors (Domain averaged: only k,-k)",
                    "   1    0.1000    0.0000    0.0000", "   2   -0.1000    0.0000    0.0000",
                    "   1   0   0    1       24.0000        4.0000" + a + "   16.67    2" + blanks(22),
                    "   1   0   0    2       42.0000        3.0000    1   20.35    0.00    0.00    0.00        42.86    2" + blanks(22),
                    "   1   0   0    0       40.0000        4.0000    1   20.36    0.00    0.00    0.00         0.00    1" + blanks(22),
                    "   1   0   0    1       24.0000        2.0000    1   20.50    0.00    0.00    0.00         0.00    1" + blanks(22)});
    const int classes[] = {1, 1, 2, 0, 2, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t.run.merged[static_cast<std::size_t>(i)].iv, classes[i]) << i;
    EXPECT_NE(t.console.str().find(" => Number of domain-averaged reflections    :      4\n"), std::string::npos);
    EXPECT_FALSE(t.listed("I_D"));
    EXPECT_TRUE(t.listed(" => Nuclear reflections (k = 0) averaged over the domains:      1 (their mean, not "
                         "multiplied by the number of domains)"));
}

TEST(Merged_File, DomainAveragingOverTheWholeStarWhenKEquivalentToMinusK) {
    // I m -3 m with k = (1/2, 1/2, 0), the N point of the body-centred
    // lattice: six arms (+-k counts once, as 2k = (1,1,0) has an even index
    // sum and is a lattice vector), so nd = 6.
    Test_Run t("I m -3 m");
    t.propagation_vector({0.5f, 0.5f, 0.0f});
    ASSERT_EQ(t.run.kgroup.Arm_Count, 6);
    ASSERT_TRUE(t.run.kgroup.Minus_K_Equivalent);
    t.run.settings.domain_averaging = true;
    t.satellite({1, 1, 0}, 2, 10.0f, 1.0f, 30.0f);
    t.satellite({1, 1, 0}, 5, 14.0f, 3.0f, 30.1f);
    t.satellite({2, 0, 0}, 1, 0.0f, 1.0f, 31.0f);  // I_D = 0: R_D = 0
    Write_Merged_File(t.run);
    // I_D = 6*24/2 = 72, s_D = 6*4/2 = 12, R_D = 100*6*4/2/72 = 16.67.
    expect_records(t.run.merged_file,
                   {title132(" Test run"), "(3i4,i5,2F14.4,i5,4f8.2)", "  1.54060   0   0",
                    "     1  ! Number of Propagation vectors (Domain averaged for all k in the star)",
                    "   1    0.5000    0.5000    0.0000",
                    "   1   1   0    1       72.0000       12.0000    1   30.00    0.00    0.00    0.00        16.67    2" + blanks(22),
                    "   2   0   0    1        0.0000        6.0000    1   31.00    0.00    0.00    0.00         0.00    1" + blanks(22)});
    EXPECT_TRUE(t.listed(" => Domain-averaged records with a zero intensity I_D:     1 (written with R_D = 0)"));
}

TEST(Merged_File, FlippingRatioLayout) {
    Test_Run t("P 1");
    t.run.settings.hkl_kind = 8;
    // Angles: key, omega, nu, gamma. nu = 0: z3 = 0 and q = 1.
    t.reflection({1, 0, 0}, 1.2f, 0.01f, {10.0f, 5.0f, 0.0f, 30.0f});
    // q = 1 - sin^2 nu / (2 - 2 cos gamma cos nu) (|z|^2 lambda^2 = sin^2 g
    // cos^2 n + (cos g cos n - 1)^2 + sin^2 n), omega and lambda drop out:
    // gamma 30, nu 20: 0.6858853 (numpy).
    t.reflection({0, 1, 0}, 0.9f, 0.02f, {12.0f, 10.0f, 20.0f, 30.0f});
    // gamma = nu = 0: the zero vector, q = 0.
    t.reflection({0, 0, 1}, 1.0f, 0.03f, {0.0f, 0.0f, 0.0f, 0.0f});
    Write_Merged_File(t.run);
    const std::string z = "    0.00    0.00    0.00    0.00" + blanks(22);
    expect_records(t.run.merged_file,
                   {title132(" Test run"), "(3i4,2f10.6,i5,f8.5,4f8.2,a)",
                    "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf",
                    "  1.54060    2       0      0.9400    0.9400    0      0       0",
                    "   1   0   0  1.200000  0.010000    1 1.00000" + z, "   0   1   0  0.900000  0.020000    1 0.68589" + z,
                    "   0   0   1  1.000000  0.030000    1 0.00000" + z});
    EXPECT_TRUE(t.listed(" => Flipping-ratio records with a zero scattering vector:     1 (written with q = 0)"));
}

TEST(Merged_File, NormalBeamScatteringVectorAndItsFactor) {
    // numpy: d = sin g cos n / l, f = (cos g cos n - 1) / l, rotated by omega.
    const Vec3<float> z = Normal_Beam_Scattering_Vector(1.5f, 30.0f, 10.0f, 20.0f);
    EXPECT_NEAR(z[0], 0.33002799, 1e-6);
    EXPECT_NEAR(z[1], -0.06785702, 1e-6);
    EXPECT_NEAR(z[2], 0.22801343, 1e-6);
    struct Case {
        float lambda, gamma, omega, nu, q;
        bool zero;
    };
    const Case cases[] = {
        {1.5f, 30.0f, 10.0f, 20.0f, 0.6858853f, false},
        {0.0f, 30.0f, 10.0f, 20.0f, 0.6858853f, false},  // no wavelength: the same q, no infinity
        {1.0f, 45.0f, 0.0f, 0.0f, 1.0f, false},
        {1.0f, 0.0f, 33.0f, 0.0f, 0.0f, true},
    };
    for (const auto& c : cases) {
        bool zero = false;
        const float q = Flipping_Ratio_Factor(c.lambda, c.gamma, c.omega, c.nu, zero);
        EXPECT_NEAR(q, c.q, 2e-6) << c.lambda << " " << c.gamma;
        EXPECT_EQ(zero, c.zero);
        EXPECT_FALSE(std::isnan(q));
    }
}

TEST(Merged_File, SxdFilesGetTheirOwnFormatAndNoTitle) {
    EXPECT_EQ(detail::sxd_output_format_text("(3i4,2f12.2,i5,4f10.4)   "), "(3i4,2f12.2,i5,4f10.4,a)");
    for (const bool kvec : {false, true}) {
        SCOPED_TRACE(kvec);
        Test_Run t("P m m m");
        t.run.settings.hkl_kind = 7;
        // The format reads the code as an integer; the store holds it as a real.
        t.run.sxd_format = kvec ? "(3i4,i4,2f12.2,i5,4f10.4)" : "(3i4,2f12.2,i5,4f10.4)";
        t.run.merged_file = {"copied header"};
        if (kvec) t.propagation_vector({0.5f, 0.0f, 0.0f});
        Merge_Entry& e = t.reflection({-1, 2, 3}, 55.5f, 1.25f, {0.2f, 0, 0, 0}, 1);
        e.hr = {1, 2, 3};
        e.iv = 1;
        auto& s = t.run.store.back();
        s.code = 3.0f;
        s.wavelength = 1.2f;
        s.two_theta = 45.5f;
        s.absorption = 0.9f;
        s.mean_path = 0.05f;
        Write_Merged_File(t.run);
        const std::string tail = "       55.50        1.25    3    1.2000   45.5000    0.9000    0.0500" + Dub;
        if (kvec)
            // The star_k lines all the same; no title, format or wavelength.
            // P m m m with (1/2, 0, 0): one arm.
            expect_records(t.run.merged_file, {"copied header", "     1  ! Number of Propagation vectors (star_k)",
                                               "   1    0.5000    0.0000    0.0000", "   1   2   3   1" + tail});
        else
            // Plain SXD records are not brought to the asymmetric unit.
            expect_records(t.run.merged_file, {"copied header", "  -1   2   3" + tail});
    }
}

TEST(Merged_File, SxdFormatThatCannotWriteStopsWithAMessage) {
    Test_Run t("P 1");
    t.run.settings.hkl_kind = 7;
    t.run.settings.input_file = "run.sxd";
    t.run.sxd_format = "(3a4)";
    t.reflection({1, 0, 0}, 1.0f, 1.0f);
    EXPECT_THROW(Write_Merged_File(t.run), Mergix_Stop);
    EXPECT_NE(t.console.str().find("run.sxd"), std::string::npos);
}

}  // namespace
}  // namespace kestrel::mergix
