// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/map_peaks.hpp"

#include "kestrel/crystal/geometry.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace kestrel;
using namespace kestrel::instrument;
using core::Vec3;

struct Image {
    std::string atom;
    float weight;
    Vec3<float> x;
};

// Distance of two fractional points under the nearest lattice translation.
float min_image_distance(const Vec3<float>& a, const Vec3<float>& b, const crystal::Crystal_Cell& cell) {
    Vec3<float> d{};
    for (std::size_t c = 0; c < 3; ++c) d[c] = (a[c] - b[c]) - std::round(a[c] - b[c]);
    return crystal::Distance_Metric({0, 0, 0}, d, cell);
}

struct Grid {
    int nx, ny, nz;
    std::vector<float> v;
    Grid(int x, int y, int z) : nx(x), ny(y), nz(z), v(static_cast<std::size_t>(x * y * z), 0.0f) {}
    float& at(int i, int j, int k) { return v[static_cast<std::size_t>(i + nx * (j + ny * k))]; }
    Density_Grid_View view() const { return {v.data(), nx, ny, nz}; }
};

crystal::Crystal_Cell make_cell(float a, float b, float c, float beta) {
    crystal::Crystal_Cell cell;
    crystal::Build_Crystal_Cell({a, b, c}, {90.0f, beta, 90.0f}, cell);
    return cell;
}

TEST(SearchMapPeaks, FindsTheAtomsOfAP21cMap) {
    // Images by gemmi: tools/instrument/map_peaks_reference.py.
    std::ifstream in(KESTREL_INSTRUMENT_TEST_DATA "/maps/map_peaks_p21c.txt");
    std::string word;
    float p[6] = {};
    std::vector<Image> images;
    while (in >> word) {
        if (word[0] == '#') std::getline(in, word);
        else if (word == "cell") for (float& q : p) in >> q;
        else if (word == "image") {
            Image im;
            in >> im.atom >> im.weight >> im.x[0] >> im.x[1] >> im.x[2];
            images.push_back(im);
        }
    }
    ASSERT_EQ(images.size(), 8u);
    const crystal::Crystal_Cell cell = make_cell(p[0], p[1], p[2], p[4]);
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1 21/c 1", group);
    ASSERT_EQ(group.General_Multiplicity, 4);

    // Gaussian atoms of width 0.4 A on a grid of about 0.2 A steps, positions
    // off the grid points so the refinement has work to do.
    Grid g(36, 46, 40);
    for (int k = 0; k < g.nz; ++k)
        for (int j = 0; j < g.ny; ++j)
            for (int i = 0; i < g.nx; ++i) {
                const Vec3<float> x{static_cast<float>(i) / g.nx, static_cast<float>(j) / g.ny,
                                    static_cast<float>(k) / g.nz};
                float s = 0.0f;
                for (const Image& im : images) {
                    const float r = min_image_distance(x, im.x, cell);
                    s += im.weight * std::exp(-r * r / (2.0f * 0.4f * 0.4f));
                }
                g.at(i, j, k) = s;
            }
    std::vector<Map_Peak> peaks(5);
    int npeaks = 5;
    Search_Map_Peaks(g.view(), group, cell, npeaks, peaks);
    // Two atoms in the asymmetric unit, nothing else above zero but the
    // Gaussian tails' shallow maxima, which never come first.
    ASSERT_GE(npeaks, 2);
    const std::string expected[2] = {"A", "B"};
    for (int q = 0; q < 2; ++q) {
        const Vec3<float> x{peaks[q][0], peaks[q][1], peaks[q][2]};
        float best = 1e9f;
        std::string who;
        for (const Image& im : images) {
            const float d = min_image_distance(x, im.x, cell);
            if (d < best) best = d, who = im.atom;
        }
        EXPECT_EQ(who, expected[q]) << "peak " << q;
        EXPECT_LT(best, 0.1f) << "peak " << q;
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(x[c], group.Asym_Unit(c, 0)) << q;
            EXPECT_LE(x[c], group.Asym_Unit(c, 1) + 1e-5f) << q;
        }
    }
    // The density is the grid value at the peak's grid point: about the weight.
    EXPECT_NEAR(peaks[0][3], 10.0f, 1.0f);
    EXPECT_NEAR(peaks[1][3], 6.0f, 0.6f);
    // npeaks = 1 stops at the first.
    npeaks = 1;
    Search_Map_Peaks(g.view(), group, cell, npeaks, peaks);
    EXPECT_EQ(npeaks, 1);
    EXPECT_EQ(peaks[1][3], 0.0f);
}

symmetry::Space_Group_Data p1_group() {
    symmetry::Space_Group_Data group;
    symmetry::Set_SpaceGroup("P 1", group);
    return group;
}

TEST(SearchMapPeaks, ZeroGridGivesNoPeaks) {
    Grid g(8, 8, 8);
    const auto cell = make_cell(5, 5, 5, 90);
    std::vector<Map_Peak> peaks(3, Map_Peak{9, 9, 9, 9});
    int npeaks = 3;
    Search_Map_Peaks(g.view(), p1_group(), cell, npeaks, peaks);
    EXPECT_EQ(npeaks, 0);
    for (const auto& q : peaks) EXPECT_EQ(q, (Map_Peak{0, 0, 0, 0}));
}

TEST(SearchMapPeaks, NegativeLowerLimitIsScannedRoundTheCell) {
    // A lower box limit of -1/8 on x: the scan runs -1..n/2 round the cell.
    auto group = p1_group();
    group.Asym_Unit(0, 0) = -0.125f;
    group.Asym_Unit(0, 1) = 0.5f;
    const auto cell = make_cell(8, 8, 8, 90);
    Grid g(16, 16, 16);
    g.at(3, 5, 7) = 4.0f;
    std::vector<Map_Peak> peaks(2);
    int npeaks = 2;
    Search_Map_Peaks(g.view(), group, cell, npeaks, peaks);
    ASSERT_EQ(npeaks, 1);
    // Point (3, 5, 7) of 16: (3/16, 5/16, 7/16); symmetric neighbourhood, no offset.
    EXPECT_NEAR(peaks[0][0], 3.0f / 16, 1e-6);
    EXPECT_NEAR(peaks[0][1], 5.0f / 16, 1e-6);
    EXPECT_NEAR(peaks[0][2], 7.0f / 16, 1e-6);
    EXPECT_FLOAT_EQ(peaks[0][3], 4.0f);
}

TEST(SearchMapPeaks, PeaksAcrossACellFaceAreOne) {
    // Maxima at x = 1/64 and x = 63/64 on a 5 A axis: 2/64 * 5 A = 0.156 A
    // apart through the face, one peak; compared as reduced they would be
    // 62/64 * 5 A = 4.84 A apart and listed twice.
    const auto group = p1_group();
    {
        const auto cell = make_cell(5, 10, 10, 90);
        Grid g(64, 16, 16);
        g.at(1, 4, 4) = 5.0f;
        g.at(63, 4, 4) = 3.0f;
        std::vector<Map_Peak> peaks(4);
        int npeaks = 4;
        Search_Map_Peaks(g.view(), group, cell, npeaks, peaks);
        EXPECT_EQ(npeaks, 1);
        EXPECT_FLOAT_EQ(peaks[0][3], 5.0f);
    }
    // On a 10 A axis, from x = 1/64: x = 0.995 is 0.0206 * 10 = 0.206 A away
    // (dropped), x = 63/64 is 2/64 * 10 = 0.3125 A away (listed).
    const auto cell = make_cell(10, 10, 10, 90);
    std::vector<Map_Peak> list(4);
    int count = 0;
    Add_Unique_Peak({1.0f / 64, 0.25f, 0.25f, 5.0f}, group, cell, count, list);
    Add_Unique_Peak({0.995f, 0.25f, 0.25f, 2.0f}, group, cell, count, list);
    EXPECT_EQ(count, 1);
    Add_Unique_Peak({63.0f / 64, 0.25f, 0.25f, 3.0f}, group, cell, count, list);
    EXPECT_EQ(count, 2);
    EXPECT_FLOAT_EQ(list[1][3], 3.0f);
}

TEST(SearchMapPeaks, EdgeCasesOfTheScan) {
    const auto cell = make_cell(6, 6, 6, 90);
    const auto group = p1_group();
    std::vector<Map_Peak> peaks(4);
    {
        // Two equal neighbours: only the first in scan order (x fastest) is a candidate.
        Grid g(12, 12, 12);
        g.at(4, 6, 6) = 2.0f;
        g.at(5, 6, 6) = 2.0f;
        int n = 4;
        Search_Map_Peaks(g.view(), group, cell, n, peaks);
        ASSERT_EQ(n, 1);
        // Refinement: logs ln 1000 at both, 0 elsewhere: offset towards x + 1/2 grid step.
        EXPECT_GT(peaks[0][0], 4.0f / 12);
        EXPECT_LT(peaks[0][0], 5.0f / 12);
    }
    {
        // With absolute, a hole is listed with its negative density.
        Grid g(12, 12, 12);
        g.at(3, 3, 3) = 1.0f;
        g.at(8, 8, 8) = -4.0f;
        int n = 4;
        Search_Map_Peaks(g.view(), group, cell, n, peaks, true);
        ASSERT_EQ(n, 2);
        EXPECT_FLOAT_EQ(peaks[0][3], -4.0f);
        EXPECT_FLOAT_EQ(peaks[1][3], 1.0f);
        n = 4;
        Search_Map_Peaks(g.view(), group, cell, n, peaks);
        ASSERT_EQ(n, 1);
        EXPECT_FLOAT_EQ(peaks[0][3], 1.0f);
    }
}

TEST(RefinePeakPosition, QuadricOffsetAndFlatNeighbourhood) {
    // w = exp(-(x - 0.3)^2 / 2) along x only (in grid steps): ln w is a
    // quadric with its top 0.3 steps above grid point 5; the 19-point fit is
    // exact for a quadric, so x = (5 + 0.3)/16.
    const int n = 16;
    std::vector<int> w(n * n * n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double dx = i - 5 - 0.3, dy = j - 7, dz = k - 9;
                w[static_cast<std::size_t>(i + n * (j + n * k))] =
                    static_cast<int>(std::lround(1.0e6 * std::exp(-(dx * dx + dy * dy + dz * dz) / 8.0)));
            }
    const Vec3<float> x = Refine_Peak_Position({w.data(), n, n, n}, 5, 7, 9);
    EXPECT_NEAR(x[0], 5.3f / n, 1e-4);
    EXPECT_NEAR(x[1], 7.0f / n, 1e-4);
    EXPECT_NEAR(x[2], 9.0f / n, 1e-4);
    // Flat: all logarithms 0, singular H, grid position; 0 for the origin.
    std::vector<int> flat(n * n * n, 1);
    const Vec3<float> y = Refine_Peak_Position({flat.data(), n, n, n}, 0, 3, 15);
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_FLOAT_EQ(y[1], 3.0f / n);
    EXPECT_FLOAT_EQ(y[2], 15.0f / n);
}

}  // namespace
