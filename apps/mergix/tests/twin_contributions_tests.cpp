// SPDX-License-Identifier: GPL-3.0-or-later
// Twin-domain contributions: which domains overlap an observation (integral
// indices; for types 2 and 3 the angles of the integer domain reflection
// within half a degree), forbidden domain reflections, the contribution and
// observation records, the rejected list and its counters, the refusal of
// type 4, and the angles of Check_Resolution_Sphere.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "merged_file.hpp"
#include "merged_fixture.hpp"

namespace kestrel::mergix {
namespace {

using test::blanks;
using test::expect_records;
using test::Test_Run;
using test::title132;

Mat3<float> diag(float a, float b, float c) {
    return Mat3<float>::from_rows({{a, 0, 0}, {0, b, 0}, {0, 0, c}});
}

// A run with a twin law of the given type and domain matrices (their
// inverses diagonal too).
Test_Run twin_run(int type, std::vector<Vec3<float>> diagonals, std::string_view group = "P m m m") {
    Test_Run t(group);
    auto& s = t.run.settings;
    s.twin_given = true;
    s.twin.type = type;
    s.twin.block_read = true;
    s.twin.domain_count = static_cast<int>(diagonals.size());
    for (std::size_t n = 0; n < diagonals.size(); ++n) {
        const auto& d = diagonals[n];
        s.twin.domain_matrices[n] = diag(d[0], d[1], d[2]);
        s.twin.inverse_matrices[n] = diag(1 / d[0], 1 / d[1], 1 / d[2]);
    }
    return t;
}

const std::string Angles = "   10.00    5.00    1.00    2.00";
const std::array<float, 4> Obs = {10, 5, 1, 2};

TEST(Twin_Records, TypeOneContributionAndObservationLines) {
    struct Case {
        const char* what;
        std::vector<Vec3<float>> domains;
        Vec3<float> h;
        std::vector<std::string> records;  // after the three header lines
    };
    const Case cases[] = {
        // D(2) = I/2: x(2) = (1, 0.5, 0) is not integral; domain 1 alone.
        {"half, h 2 1 0", {{1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {2, 1, 0},
         {"   2   1   0      100.0000        5.0000    1" + Angles + blanks(22)}},
        // x(2) = (1, 1, 0): its contribution line, then the observation.
        {"half, h 2 2 0", {{1, 1, 1}, {0.5f, 0.5f, 0.5f}}, {2, 2, 0},
         {"   1   1   0       -1.0000        0.0000    2",
          "   2   2   0      100.0000        5.0000    1" + Angles + blanks(22)}},
        // D(1) = 2I, D(2) = I: domain 2 carries h, the observation 2h.
        {"double", {{2, 2, 2}, {1, 1, 1}}, {1, 2, 3},
         {"   1   2   3       -1.0000        0.0000    2",
          "   2   4   6      100.0000        5.0000    1" + Angles + blanks(22)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Test_Run t = twin_run(1, c.domains);
        t.run.console = &t.console;
        t.reflection(c.h, 100.0f, 5.0f, Obs);
        Write_Merged_File(t.run);
        std::vector<std::string> want = {title132(" Test run"), "(3i4,2F14.4,i5,4f8.2)", "  1.54060   0   1"};
        want.insert(want.end(), c.records.begin(), c.records.end());
        expect_records(t.run.merged_file, want);
        EXPECT_TRUE(t.run.rejected_file.empty());
        EXPECT_NE(t.console.str().find("\n => Indices have been transformed according to TWIN commands \n"),
                  std::string::npos);
        ASSERT_GE(t.run.listing.size(), 2u);
        EXPECT_EQ(t.run.listing[0], "");
        EXPECT_EQ(t.run.listing[1], " => Indices have been transformed according to TWIN commands ");
    }
}

TEST(Twin_Records, FlippingRatioRunsGetTheFormatLineOfTheirTwinRecords) {
    // Twin records have the plain layout's columns for every kind; the
    // flipping-ratio format line would make the reader take them apart.
    Test_Run t = twin_run(1, {{1, 1, 1}});
    t.run.console = &t.console;
    t.run.settings.hkl_kind = 8;
    t.run.settings.wavelength = 0.0f;
    t.run.settings.wavelength_given = false;
    t.reflection({2, 1, 0}, 100.0f, 5.0f, Obs);
    Write_Merged_File(t.run);
    expect_records(t.run.merged_file, {title132(" Test run"), "(3i4,2F14.4,i5,4f8.2)", "  0.00000   0   1",
                                       "   2   1   0      100.0000        5.0000    1" + Angles + blanks(22)});
    EXPECT_TRUE(t.listed(" => No wavelength given: the merged file carries the wavelength  0.00000"));
}

TEST(Twin_Records, ForbiddenDomainsAndTheRejectedList) {
    // Domain group I m m m: h + k + l odd is absent. D(2) = diag(1/2, 1/2, 1)
    // takes (1,1,1) to (0.5,0.5,1): not integral, and not absent (its phase
    // under the centring, 0.25 + 0.25 + 0.5 = 1, is integral).
    Test_Run t = twin_run(1, {{1, 1, 1}, {0.5f, 0.5f, 1}});
    t.run.console = &t.console;
    t.run.settings.twin.space_group = "  I m m m";
    symmetry::Set_SpaceGroup("I m m m", t.run.domain_group);
    t.run.domain_group_given = true;
    t.reflection({1, 1, 1}, 100.0f, 5.0f, Obs);  // domain 1 forbidden, domain 2 not integral
    t.reflection({2, 2, 0}, 50.0f, 2.0f, Obs);   // (2,2,0) and (1,1,0): both fine
    t.reflection({1, 0, 2}, 60.0f, 3.0f, Obs);   // (1,0,2) forbidden, (0.5,0,2) absent too
    Write_Merged_File(t.run);
    Print_Twin_Closing_Lines(t.run);
    expect_records(t.run.merged_file, {title132(" Test run"), "(3i4,2F14.4,i5,4f8.2)", "  1.54060   0   1",
                                       "   1   1   0       -1.0000        0.0000    2",
                                       "   2   2   0       50.0000        2.0000    1" + Angles + blanks(22)});
    expect_records(t.run.rejected_file,
                   {"", " => LIST OF REJECTED REFLECTIONS FOR DOMAIN CONTRIBUTION:", "", "",
                    " => Reflection:  1.00  1.00  1.00    100.00      5.00 has been rejected for the present TWIN LAW",
                    "                Domain:  1    ->   1.00  1.00  1.00 Forbidden in I m m m",
                    "                Domain:  2    ->   0.50  0.50  1.00", "",
                    " => Reflection:  1.00  0.00  2.00     60.00      3.00 has been rejected for the present TWIN LAW",
                    "                Domain:  1    ->   1.00  0.00  2.00 Forbidden in I m m m",
                    "                Domain:  2    ->   0.50  0.00  2.00 Forbidden in I m m m"});
    EXPECT_EQ(t.run.domain_rejected, 2);
    // Average of the rejected: (100 + 60) / 2.
    EXPECT_TRUE(t.listed(" => Number of domain rejected reflections    :          2"));
    EXPECT_TRUE(t.listed(" => Average intensity of domain rejected ref.:      80.00"));
    EXPECT_NE(t.console.str().find(" => Average intensity of domain rejected ref.:      80.00"), std::string::npos);
}

TEST(Twin_Records, ForbiddenFirstDomainLeavesTheObservationToTheSecond) {
    // D(2) = 2I: (1,0,0) is absent in I m m m, (2,0,0) is not.
    Test_Run t = twin_run(1, {{1, 1, 1}, {2, 2, 2}});
    t.run.console = &t.console;
    symmetry::Set_SpaceGroup("I m m m", t.run.domain_group);
    t.run.domain_group_given = true;
    t.reflection({1, 0, 0}, 100.0f, 5.0f, Obs);
    Write_Merged_File(t.run);
    ASSERT_EQ(t.run.merged_file.size(), 4u);
    EXPECT_EQ(t.run.merged_file[3], "   2   0   0      100.0000        5.0000    2" + Angles + blanks(22));
}

TEST(Twin_Domains, TypesTwoAndThreeTestTheAnglesOfNonIntegralDomains) {
    // D(2) = diag(1/2, 1, 1): h = (1,0,0) gives x(2) = (0.5,0,0), whose
    // nearest integers (1,0,0) fall on z = D(2)^-1 (1,0,0) = (2,0,0) of
    // domain 1. UB = I/10, lambda 1: |UB z| = 0.2, sin(theta) = 0.1,
    // theta = 5.739170, two-theta = 11.478341 (numpy), chi = phi = 0.
    struct Case {
        const char* what;
        bool ub;
        std::array<float, 4> angles;
        int f2;
        float lambda = 1.0f;
    };
    const Case cases[] = {
        {"angles agree", true, {11.478f, 5.739f, 0.3f, -0.4f}, 1},
        // lambda 20: sin(theta) = 0.5 x 20 x 0.2 = 2, out of reach; the
        // observation at 0 on every angle is no contribution of it.
        {"outside the sphere", true, {0.0f, 0.0f, 0.0f, 0.0f}, 0, 20.0f},
        {"chi 0.6 off", true, {11.478f, 5.739f, 0.6f, 0.0f}, 0},
        {"two-theta 0.5 off", true, {11.978341f + 0.001f, 5.739f, 0.0f, 0.0f}, 0},
        {"no UB", false, {11.478f, 5.739f, 0.0f, 0.0f}, 0},
    };
    for (const int type : {2, 3})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type));
            Test_Run t = twin_run(type, {{1, 1, 1}, {0.5f, 1, 1}});
            auto& tw = t.run.settings.twin;
            tw.ub_given = c.ub;
            tw.ub = diag(0.1f, 0.1f, 0.1f);
            tw.wavelength = c.lambda;
            std::array<Vec3<float>, Max_Twin_Domains> x{};
            std::array<int, Max_Twin_Domains> f{};
            std::ostringstream console;
            EXPECT_TRUE(Twin_Domain_Contributions(tw, {1, 0, 0}, x, f, &c.angles, nullptr, console));
            EXPECT_EQ(f[0], 1);  // domain 1 always
            EXPECT_EQ(f[1], c.f2);
            EXPECT_FLOAT_EQ(x[1][0], 0.5f);
            // Without the observation's angles nothing is compared.
            EXPECT_TRUE(Twin_Domain_Contributions(tw, {1, 0, 0}, x, f, nullptr, nullptr, console));
            EXPECT_EQ(f[1], 0);
        }
}

TEST(Twin_Domains, TypeFourIsRefusedWithoutZeroMatrixContributions) {
    Test_Run t = twin_run(1, {{1, 1, 1}, {1, 1, 1}});
    t.run.console = &t.console;
    auto& tw = t.run.settings.twin;
    tw.type = 4;
    // A type-4 law has only rotations; its domain matrices stay zero.
    tw.domain_matrices[1] = Mat3<float>{};
    std::array<Vec3<float>, Max_Twin_Domains> x{};
    std::array<int, Max_Twin_Domains> f{};
    f.fill(7);
    EXPECT_FALSE(Twin_Domain_Contributions(tw, {1, 2, 3}, x, f, &Obs, nullptr, t.console));
    for (int n = 0; n < Max_Twin_Domains; ++n) EXPECT_EQ(f[static_cast<std::size_t>(n)], 0);
    t.reflection({1, 2, 3}, 100.0f, 5.0f, Obs);
    EXPECT_THROW(Write_Merged_File(t.run), Mergix_Stop);
    for (const auto& l : t.run.merged_file) EXPECT_EQ(l.find("-1.0000"), std::string::npos) << l;
    EXPECT_NE(t.console.str().find("type 4"), std::string::npos);
}

TEST(Twin_Records, PropagationVectorRunWritesNoTwinRecords) {
    Test_Run t = twin_run(1, {{1, 1, 1}, {0.5f, 0.5f, 0.5f}});
    t.run.console = &t.console;
    t.propagation_vector({0.5f, 0.0f, 0.0f});
    t.satellite({2, 2, 0}, 0, 100.0f, 5.0f, 10.0f);
    Write_Merged_File(t.run);
    Print_Twin_Closing_Lines(t.run);
    for (const auto& l : t.run.merged_file) EXPECT_EQ(l.find("-1.0000"), std::string::npos) << l;
    EXPECT_EQ(t.run.merged_file[2], "  1.54060   0   0");
    EXPECT_TRUE(t.listed(" => Number of domain rejected reflections    :          0"));
    EXPECT_TRUE(t.listed(" => Average intensity of domain rejected ref.:       0.00"));
}

TEST(Resolution_Sphere, AnglesOfAReciprocalVector) {
    struct Case {
        const char* what;
        Vec3<float> h;
        float lambda;
        int geometry;
        float two_theta, theta, chi, phi;
        bool message;
    };
    const float c10 = std::cos(10.0f * 3.14159265f / 180.0f), s10 = std::sin(10.0f * 3.14159265f / 180.0f);
    const Case cases[] = {
        // v = (0.5, 0, 0), lambda 1: s = 0.25, theta = asin(0.25) = 14.477512.
        {"along x", {0.5f, 0, 0}, 1.0f, 0, 28.955024f, 14.477512f, 0.0f, 0.0f, false},
        // (0, -0.5, -0.5): phi = atan2(-1, 0) = -90, chi = atan2(-1, 1) = -45;
        // s = 0.5 * 0.7071068 = 0.3535534, theta = 20.704811.
        {"below", {0, -0.5f, -0.5f}, 1.0f, 0, 41.409622f, 20.704811f, -45.0f, -90.0f, false},
        // Geometry 2 turns (chi, phi) = (-10, 0) into (190, 180): 190 is
        // brought to -170, which lies in [-180, -160) and gets 360 back.
        {"turned over", {0.5f * c10, 0, -0.5f * s10}, 1.0f, 2, 28.955024f, 14.477512f, 190.0f, 180.0f, false},
        // s = 0.5 * 1 * 3 = 1.5: outside, all four 0 and the message.
        {"outside", {3, 0, 0}, 1.0f, 0, 0, 0, 0, 0, true},
        {"null", {1e-6f, 0, 0}, 1.0f, 0, 0, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream console;
        const Sphere_Angles a = Check_Resolution_Sphere(Mat3<float>::identity(), c.h, c.lambda, c.geometry, console);
        EXPECT_NEAR(a.two_theta, c.two_theta, 2e-4);
        EXPECT_NEAR(a.theta, c.theta, 1e-4);
        EXPECT_NEAR(a.chi, c.chi, 1e-3);
        EXPECT_NEAR(a.phi, c.phi, 1e-3);
        EXPECT_EQ(console.str(), c.message ? " => Message Error:  => Reciprocal vector outside resolution sphere!\n" : "");
    }
}

}  // namespace
}  // namespace kestrel::mergix
