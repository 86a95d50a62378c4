// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter reads the profile files Coolsearch writes: the golden files
// data/prf_small.prf and data/prf_scaled_no_marks.prf, which the writer's
// output equals byte for byte (tests/profile_prf_tests.cpp), given to the
// plotter's profile-file reader. It must take them as tab-separated files
// with their points (x, observed, calculated, background and difference
// columns as written) and their reflection marks, or none. (The program and
// the plotter link different forms of the message routines, so the peer
// reads the files rather than calling the writer.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/prf_reader.hpp"
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::tracewell {
namespace {

struct Read_Result {
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    std::vector<float> difference;
    bool error = true;
    std::string message;
};

Read_Result read(const char* name) {
    Read_Result r;
    Read_Prf_File((std::filesystem::path(COOLSEARCH_DATA) / name).string(), r.pattern, r.prf, r.error, r.message,
                  &r.difference);
    return r;
}

TEST(PrfPlotter, ReadsPointsAndMarks) {
    const Read_Result r = read("prf_small.prf");
    ASSERT_FALSE(r.error) << r.message;
    EXPECT_EQ(core::trim_right(r.pattern.title), "Observed and calculated profiles at the end of Cools");
    // Line 2: one phase, 3 points, the wavelength twice, no shifts.
    EXPECT_FLOAT_EQ(r.pattern.wavelengths[0], 1.5406f);
    ASSERT_EQ(r.pattern.npts, 3);
    // The points as the writer was given them (f = 1, S = 20): observed and
    // calculated 10/11, 20/18, 12/12.5; difference (yobs - ycal) - 5;
    // background -10.
    const float x[] = {10.0f, 10.05f, 10.1f}, yo[] = {10.0f, 20.0f, 12.0f}, yc[] = {11.0f, 18.0f, 12.5f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.pattern.x[i], x[i], 5e-5) << i;
        EXPECT_FLOAT_EQ(r.pattern.y[i], yo[i]) << i;
        EXPECT_FLOAT_EQ(r.pattern.y_calc[i], yc[i]) << i;
        EXPECT_FLOAT_EQ(r.pattern.background[i], -10.0f) << i;
        EXPECT_FLOAT_EQ(r.difference[i], yo[i] - yc[i] - 5.0f) << i;
    }
    // The marks of (1 -1 2) at 25.5 and (0 0 3) at 31.25, phase 1.
    ASSERT_EQ(r.prf.N_Reflections, 2);
    const float positions[] = {25.5f, 31.25f};
    const int hkl[2][3] = {{1, -1, 2}, {0, 0, 3}};
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_FLOAT_EQ(r.prf.Position[j], positions[j]) << j;
        const Prf_Reflection m = Decode_Prf_Reflection_Code(r.prf.Reflection_Code[j]);
        EXPECT_EQ(m.h, hkl[j][0]) << j;
        EXPECT_EQ(m.k, hkl[j][1]) << j;
        EXPECT_EQ(m.l, hkl[j][2]) << j;
        EXPECT_EQ(r.prf.Phase_Index[j], 1) << j;
        EXPECT_EQ(r.prf.Kvector_Index[j], 0) << j;
    }
}

TEST(PrfPlotter, ReadsAScaledFileWithoutMarks) {
    const Read_Result r = read("prf_scaled_no_marks.prf");
    ASSERT_FALSE(r.error) << r.message;
    ASSERT_EQ(r.pattern.npts, 3);
    EXPECT_EQ(r.prf.N_Reflections, 0);
    // f = 0.1: 2.0E6 and 1.8E6 were written as 200000 and 180000; the
    // difference 0.1 (2.0E6 - 1.8E6) - 0.25 * 2.0E5 = -30000.
    EXPECT_FLOAT_EQ(r.pattern.y[0], 200000.0f);
    EXPECT_FLOAT_EQ(r.pattern.y_calc[0], 180000.0f);
    EXPECT_FLOAT_EQ(r.difference[0], -30000.0f);
    EXPECT_FLOAT_EQ(r.pattern.background[2], -40000.0f);
    EXPECT_FLOAT_EQ(r.pattern.x[2], 6.0f);
}

}  // namespace
}  // namespace kestrel::tracewell
