// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel::instrument;

// The expected values stay double as printed in the text file, while grid is float because it is
// handed straight to Density_Grid_View.
struct Stats_Reference {
    int nx = 0, ny = 0, nz = 0;
    std::vector<float> grid;
    double rmax = 0, rmin = 0, mean = 0, std = 0;
    struct Section {
        // Both numbers follow Map_Section's counting: axis 1 cuts across z, and plane counts from
        // 1, so plane 1 is grid index 0.
        int axis = 0, plane = 0;
        // The two lower limits come first, then the two upper ones; the whole cell is {0, 0, 1,
        // 1}.
        std::array<float, 4> box{};
        std::array<int, 2> npts{};
        std::vector<double> values;
    };
    std::vector<Section> sections;
    // Unlike a section's box, the limits here are paired per axis: x low, x high, y low, y high, z
    // low, z high.
    std::array<float, 6> box{};
    std::vector<double> box_values;
};

// Always returns n elements; those the stream cannot supply stay 0, so the size of the result
// reflects the request and not what was in the file.
std::vector<double> read_values(std::istream& in, std::size_t n) {
    std::vector<double> v(n);
    for (auto& x : v) in >> x;
    return v;
}

Stats_Reference read_reference() {
    // Written by tools/instrument/map_stats_reference.py (numpy, scipy map_coordinates).
    std::ifstream in(KESTREL_INSTRUMENT_TEST_DATA "/maps/map_stats_reference.txt");
    Stats_Reference r;
    std::string word;
    // Each keyword's branch must consume its whole payload, so that the next token is a keyword
    // again. A file that does not open leaves everything empty, which the size ASSERTs catch.
    while (in >> word) {
        if (word[0] == '#') {
            std::getline(in, word);
        } else if (word == "grid") {
            in >> r.nx >> r.ny >> r.nz;
            for (double v : read_values(in, static_cast<std::size_t>(r.nx * r.ny * r.nz)))
                r.grid.push_back(static_cast<float>(v));
        } else if (word == "stats") {
            in >> r.rmax >> r.rmin >> r.mean >> r.std;
        } else if (word == "section") {
            Stats_Reference::Section s;
            in >> s.axis >> s.plane >> s.box[0] >> s.box[1] >> s.box[2] >> s.box[3] >> s.npts[0] >> s.npts[1];
            s.values = read_values(in, static_cast<std::size_t>(s.npts[0] * s.npts[1]));
            r.sections.push_back(s);
        } else if (word == "box") {
            for (auto& b : r.box) in >> b;
            // One point more than the grid per axis, since both box faces are sampled. The count
            // uses nx, ny and nz, so the grid record has to come before this one in the file.
            r.box_values = read_values(in, static_cast<std::size_t>((r.nx + 1) * (r.ny + 1) * (r.nz + 1)));
        }
    }
    return r;
}

TEST(MapStatistics, AgreesWithNumpyOnAnOffsetGrid) {
    const Stats_Reference r = read_reference();
    ASSERT_EQ(r.grid.size(), 120u);
    float hi = 0, lo = 0, mean = 0, sigma = 0;
    Map_Statistics({r.grid.data(), r.nx, r.ny, r.nz}, hi, lo, mean, sigma);
    EXPECT_FALSE(Map_Module_Error().flag);
    EXPECT_FLOAT_EQ(hi, static_cast<float>(r.rmax));
    EXPECT_FLOAT_EQ(lo, static_cast<float>(r.rmin));
    // The mean near 1000 and sigma near 2: float32 relative resolution.
    EXPECT_NEAR(mean, r.mean, 1e-4);
    // Squares near 1000^2 = 1e6 are 0.0625 apart in float, so a variance taken in single precision
    // from the mean of squares would miss this tolerance by far.
    EXPECT_NEAR(sigma, r.std, 1e-5);
}

TEST(MapStatistics, SigmaThresholdAndConstantGrid) {
    // Two values 0 and 2a in equal numbers: mean a, variance a^2.
    struct Case { float a; float sigma; };
    // a^2 = 5e-5 is below the 1e-4 cut; a = 0.02 gives variance 4e-4, sigma 0.02.
    for (const Case c : {Case{std::sqrt(5.0e-5f), 0.0f}, Case{0.02f, 0.02f}, Case{0.0f, 0.0f}}) {
        std::vector<float> g(4 * 4 * 4);
        // The 64 points split into 32 of each value. For a = 0.02 they are 3 and 3.04: mean 3.02,
        // deviation 0.02 everywhere.
        for (std::size_t q = 0; q < g.size(); ++q) g[q] = 3.0f + ((q % 2) ? 2.0f * c.a : 0.0f);
        // Sigma starts at -1 so that an expected 0 has to be written by the call.
        float hi = 0, lo = 0, mean = 0, sigma = -1;
        Map_Statistics({g.data(), 4, 4, 4}, hi, lo, mean, sigma);
        EXPECT_NEAR(mean, 3.0f + c.a, 1e-6) << c.a;
        EXPECT_NEAR(sigma, c.sigma, 1e-6) << c.a;
        EXPECT_FLOAT_EQ(hi, 3.0f + 2.0f * c.a);
        EXPECT_FLOAT_EQ(lo, 3.0f);
    }
}

// Values that are not finite are passed over and counted: the values 1, 2,
// 3, 4 with a NaN first and an infinity in the middle have max 4, min 1,
// mean 2.5 and population sigma sqrt(1.25) (hand computed); a grid of NaN
// only gives zeros and its whole size as the count.
TEST(MapStatistics, NonFiniteValuesAreCountedAndLeftOut) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The NaN comes first because a maximum or minimum seeded from element 0 would keep it: every
    // comparison with NaN is false.
    std::vector<float> g{nan, 1.0f, 2.0f, inf, 3.0f, 4.0f};
    float hi = 0, lo = 0, mean = 0, sigma = 0;
    std::size_t bad = 0;
    Map_Statistics({g.data(), 3, 2, 1}, hi, lo, mean, sigma, bad);
    EXPECT_EQ(bad, 2u);
    EXPECT_FLOAT_EQ(hi, 4.0f);
    EXPECT_FLOAT_EQ(lo, 1.0f);
    EXPECT_FLOAT_EQ(mean, 2.5f);
    EXPECT_FLOAT_EQ(sigma, std::sqrt(1.25f));
    std::vector<float> none(8, nan);
    // Nonzero starting values show that the zeros below are written by the call.
    hi = lo = mean = sigma = 7;
    Map_Statistics({none.data(), 2, 2, 2}, hi, lo, mean, sigma, bad);
    EXPECT_EQ(bad, 8u);
    // A NaN in any of the four would make the sum NaN and fail the comparison too.
    EXPECT_EQ(hi + lo + mean + sigma, 0.0f);
}

TEST(MapStatistics, CountsBeyondSinglePrecision) {
    // 2^24 + 2^20 ones: a float sum stops at 2^24, the mean would read below 1.
    const int nx = 256, ny = 256, nz = 272;
    // 256 * 256 * 272 = 17825792 points. In float 2^24 + 1 rounds back to 2^24, so a stuck sum
    // would give a mean of 16777216 / 17825792 = 0.941.
    std::vector<float> g(static_cast<std::size_t>(nx) * ny * nz, 1.0f);
    float hi = 0, lo = 0, mean = 0, sigma = -1;
    Map_Statistics({g.data(), nx, ny, nz}, hi, lo, mean, sigma);
    EXPECT_FLOAT_EQ(mean, 1.0f);
    EXPECT_EQ(sigma, 0.0f);
}

TEST(MapStatistics, ZeroExtentIsReported) {
    std::vector<float> g(8, 1.0f);
    for (const auto& dims : {std::array<int, 3>{0, 2, 4}, std::array<int, 3>{2, -1, 4}}) {
        float hi = 7, lo = 7, mean = 7, sigma = 7;
        Map_Statistics({g.data(), dims[0], dims[1], dims[2]}, hi, lo, mean, sigma);
        EXPECT_TRUE(Map_Module_Error().flag);
        EXPECT_EQ(Map_Module_Error().message, "Some dimension on Rho is zero");
        // Four outputs still at 7 add up to 28: a refused call leaves them untouched.
        EXPECT_EQ(hi + lo + mean + sigma, 28.0f);
    }
    // The error is module state that outlives the call, so it is reset here for whatever runs next
    // in the same process.
    Clear_Map_Error();
    EXPECT_FALSE(Map_Module_Error().flag);
}

TEST(MapSection, AgreesWithMapCoordinates) {
    const Stats_Reference r = read_reference();
    // Without this count an empty reference would pass, as the loop would have nothing to compare.
    ASSERT_EQ(r.sections.size(), 3u);
    for (const auto& s : r.sections) {
        std::vector<float> out(s.values.size(), -1.0f);
        Map_Section({r.grid.data(), r.nx, r.ny, r.nz}, s.axis, s.plane, s.box, s.npts, out);
        for (std::size_t q = 0; q < out.size(); ++q)
            EXPECT_NEAR(out[q], s.values[q], 2e-3) << "axis " << s.axis << " point " << q;
    }
}

TEST(MapSection, WholeCellRepeatsAndLastPlaneIsFirst) {
    const Stats_Reference r = read_reference();
    const Density_Grid_View rho{r.grid.data(), r.nx, r.ny, r.nz};
    std::vector<float> a((r.nx + 1) * (r.ny + 1)), b(a.size());
    Map_Section(rho, 1, 1, {0, 0, 1, 1}, {r.nx + 1, r.ny + 1}, a);
    // Plane nz + 1 lies at z = 1, one lattice translation from plane 1 at z = 0.
    Map_Section(rho, 1, r.nz + 1, {0, 0, 1, 1}, {r.nx + 1, r.ny + 1}, b);
    for (int j = 0; j <= r.ny; ++j)
        for (int i = 0; i <= r.nx; ++i) {
            // Rows of the section are nx + 1 long, not nx; the modulo below maps the extra column
            // and row back to index 0.
            const float v = a[static_cast<std::size_t>(i + (r.nx + 1) * j)];
            EXPECT_NEAR(v, rho.at(i % r.nx, j % r.ny, 0), 1e-3) << i << " " << j;
            EXPECT_EQ(v, b[static_cast<std::size_t>(i + (r.nx + 1) * j)]);
        }
}

TEST(ResampleMapBox, AgreesWithMapCoordinatesAndRepeatsTheCell) {
    const Stats_Reference r = read_reference();
    const Density_Grid_View rho{r.grid.data(), r.nx, r.ny, r.nz};
    std::vector<float> out(r.box_values.size());
    Resample_Map_Box(rho, r.box, out);
    for (std::size_t q = 0; q < out.size(); ++q) EXPECT_NEAR(out[q], r.box_values[q], 2e-3) << q;
    // With nx + 1 points from 0 to 1 each sample falls on a grid point, so the values must match
    // exactly, with no interpolation error allowed for. The buffer already has the right size.
    Resample_Map_Box(rho, {0, 1, 0, 1, 0, 1}, out);
    for (int k = 0; k <= r.nz; ++k)
        for (int j = 0; j <= r.ny; ++j)
            for (int i = 0; i <= r.nx; ++i)
                EXPECT_EQ(out[static_cast<std::size_t>(i + (r.nx + 1) * (j + (r.ny + 1) * k))],
                          rho.at(i % r.nx, j % r.ny, k % r.nz));
}

TEST(MapInterpolation, CornersAndCentre) {
    EXPECT_FLOAT_EQ(Interp_Linear(0.25f, 2.0f, 6.0f), 3.0f);
    // The second coordinate runs fastest through the corner values: (0, 1) picks the second and
    // (1, 0) the third.
    EXPECT_FLOAT_EQ(Interp_Bilinear(0, 1, 1, 2, 3, 4), 2.0f);
    EXPECT_FLOAT_EQ(Interp_Bilinear(1, 0, 1, 2, 3, 4), 3.0f);
    // Centre: the mean of the corners, (1+2+3+4)/4.
    EXPECT_FLOAT_EQ(Interp_Bilinear(0.5f, 0.5f, 1, 2, 3, 4), 2.5f);
    // Each corner value equals its own index 4x + 2y + z, so (1, 0, 1) gives 5 and swapped axes
    // would show up as a different number.
    EXPECT_FLOAT_EQ(Interp_Trilinear(1, 0, 1, 0, 1, 2, 3, 4, 5, 6, 7), 5.0f);
    EXPECT_FLOAT_EQ(Interp_Trilinear(0, 1, 1, 0, 1, 2, 3, 4, 5, 6, 7), 3.0f);
    // Centre: (0+...+7)/8.
    EXPECT_FLOAT_EQ(Interp_Trilinear(0.5f, 0.5f, 0.5f, 0, 1, 2, 3, 4, 5, 6, 7), 3.5f);
}

}  // namespace
