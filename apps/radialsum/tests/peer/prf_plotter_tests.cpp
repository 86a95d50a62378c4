// SPDX-License-Identifier: GPL-3.0-or-later
// The plotter reads the profile file and the pairs listing Radialsum
// writes: the hand-typed files data/outputs_hand.prf and
// data/outputs_hand_pairs.lst, which the writers' output equals byte for
// byte (tests/outputs_tests.cpp), given to the plotter's profile-file
// reader. It must find the grid and the curves (kept a thousand times
// larger, as it keeps every pair distribution) and one tick per distance of
// the pairs listing. (The program and the plotter link different forms of
// the message routines, so the peer reads the files rather than calling the
// writers.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/prf_reader.hpp"

namespace kestrel::tracewell {
namespace {

TEST(PdfPlotter, ReadsTheGridTheCurvesAndThePairDistances) {
    instrument::Diffraction_Pattern pattern;
    Prf_Data prf;
    bool error = true;
    std::string message;
    Read_Prf_File((std::filesystem::path(RADIALSUM_TEST_DATA) / "outputs_hand.prf").string(), pattern, prf, error,
                  message);
    ASSERT_FALSE(error) << message;
    ASSERT_EQ(pattern.npts, 3);
    // The grid as written (r cut to four decimals) and G = 0.5, -1000.25,
    // -2.125; the column of -1000.25 stays apart from r.
    const float x[] = {1.2345f, 3.0f, 10.0f}, g[] = {0.5f, -1000.25f, -2.125f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(pattern.x[i], x[i], 1e-5) << i;
        EXPECT_FLOAT_EQ(pattern.y[i], 1000.0f * g[i]) << i;
        EXPECT_FLOAT_EQ(pattern.y_calc[i], 1000.0f * g[i]) << i;
        EXPECT_FLOAT_EQ(pattern.sigma[i], 0.0f) << i;
    }
    // The pairs listing: Ni1-Ni1 at 2.489 (12) and 3.52 (6), none of
    // Ni1-O1, O1-O1 at 2.0 (4), all of phase 1, the kind as the code.
    ASSERT_EQ(prf.N_Reflections, 3);
    const float d[] = {2.489f, 3.52f, 2.0f};
    const int kind[] = {1, 1, 3};
    for (std::size_t j = 0; j < 3; ++j) {
        EXPECT_FLOAT_EQ(prf.Position[j], d[j]) << j;
        EXPECT_EQ(prf.Reflection_Code[j], kind[j]) << j;
        EXPECT_EQ(prf.Phase_Index[j], 1) << j;
    }
}

}  // namespace
}  // namespace kestrel::tracewell
