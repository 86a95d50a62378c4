// SPDX-License-Identifier: GPL-3.0-or-later
// The map in memory: the drawn box against scipy's periodic linear
// interpolation, the whole-cell copy, the interval rule at the cell edge,
// the oblique flags and the array sizes.
#include "map_test_support.hpp"

#include "kestrel/crystal/cell.hpp"

#include <cmath>
#include <limits>

using namespace mapforge_test;

namespace {

class MapData : public Map_Test {};

// A grid whose values name their point: 100 i + 10 j + k (0-based).
void index_grid(int nx, int ny, int nz) {
    mf::Map_Data& m = mf::The_Map_Data();
    m.Grid_Size = {nx, ny, nz};
    mf::Allocate_Map_Arrays();
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) m.Density[m.density_index(i, j, k)] = float(100 * i + 10 * j + k);
}

TEST_F(MapData, WholeCellBoxIsThePeriodicCopyAlsoForLimitsWithinTheSnap) {
    for (const std::array<float, 6>& lim : {std::array<float, 6>{0, 1, 0, 1, 0, 1},
                                            std::array<float, 6>{0.00005f, 0.99995f, -0.00005f, 1.00005f, 0, 1}}) {
        index_grid(3, 4, 5);
        mf::Map_Data& m = mf::The_Map_Data();
        m.Box_Limits = lim;
        m.Box_Step = {0.5f, 0.5f, 0.5f};  // not used for the whole cell
        mf::Fill_Map_Box();
        ASSERT_EQ(m.Box_Density.size(), 4u * 5u * 6u);
        for (int k = 0; k <= 5; ++k)
            for (int j = 0; j <= 4; ++j)
                for (int i = 0; i <= 3; ++i)
                    EXPECT_EQ(m.Box_Density[m.box_index(i, j, k)], float(100 * (i % 3) + 10 * (j % 4) + k % 5))
                        << i << " " << j << " " << k;
        EXPECT_EQ(m.Box_Density[m.box_index(3, 4, 5)], m.Density[0]);  // far corner = first point
        EXPECT_EQ(m.Density_Min, 0.0f);
        EXPECT_EQ(m.Density_Max, 234.0f);
    }
}

// The boxes of the oracle table: scipy.ndimage.map_coordinates(rho, t n,
// order=1, mode='grid-wrap') at the box points formed in single precision
// (tools/apps/mapforge_maps.py); boxes across the cell edge, shifted, and
// three cells long.
TEST_F(MapData, ResampledBoxEqualsScipyPeriodicLinearInterpolation) {
    mf::The_Mapforge_State().Binary_Map_File = data_file("numpy_map.bin");
    mf::The_Mapforge_State().Loaded_Kind = mf::Loaded_Binary;
    mf::Read_Map_Binary();
    ASSERT_FALSE(mf::The_Mapforge_State().Error_Flag) << ::testing::PrintToString(boxes());
    mf::Map_Data& m = mf::The_Map_Data();
    const auto rows = oracle("BOX");
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        const std::vector<double> lim = part(row, 0), step = part(row, 1), want = part(row, 2);
        for (int a = 0; a < 6; ++a) m.Box_Limits[a] = float(lim[a]);
        for (int a = 0; a < 3; ++a) m.Box_Step[a] = float(step[a]);
        mf::Fill_Map_Box();
        ASSERT_EQ(m.Box_Density.size(), want.size());
        double lo = want[0], hi = want[0];
        for (std::size_t p = 0; p < want.size(); ++p) {
            EXPECT_NEAR(m.Box_Density[p], want[p], 1e-5) << "box " << row[0] << " point " << p;
            lo = std::min(lo, want[p]);
            hi = std::max(hi, want[p]);
        }
        // The extremes describe the box, not the cell.
        EXPECT_NEAR(m.Density_Min, lo, 1e-5);
        EXPECT_NEAR(m.Density_Max, hi, 1e-5);
    }
}

// At t = 1 (a coordinate snapped to the cell edge) the lower point is n and
// the value that of the first point, for every grid size: in single
// precision n (1/n) can fall below 1, where a search for t <= p h finds no p.
// A box starting at 1 is not the whole cell, so it is resampled.
TEST_F(MapData, EdgeOfTheCellTakesTheFirstPointForEveryGridSize) {
    for (int n = 1; n <= 300; ++n) {
        mf::Map_Data& m = mf::The_Map_Data();
        m.Grid_Size = {n, 1, 1};
        mf::Allocate_Map_Arrays();
        for (int i = 0; i < n; ++i) m.Density[std::size_t(i)] = float(1000 + i);
        m.Box_Limits = {1.0f, 2.0f, 0, 1, 0, 1};
        m.Box_Step = {1.0f / float(n), 1.0f, 1.0f};
        mf::Fill_Map_Box();
        ASSERT_EQ(m.Box_Density.size(), std::size_t(n + 1) * 4u);
        EXPECT_EQ(m.Box_Density[0], 1000.0f) << "n " << n;
    }
}

// Box points on grid points take the grid values; halfway points the mean
// of their neighbours (the tie t = p h belongs to the interval below).
TEST_F(MapData, GridPointsAndMidpointsOfAShiftedBox) {
    // Values 100 i + 10 j + k on 4 x 2 x 2; y = 0.5 is grid point 1 (+10),
    // z = 0 point 0. Along x: 1.0 is the edge (point 0 again), 0.875 halfway
    // between point 3 (300) and point 0 (0).
    struct Case {
        float x_min, dx;
        float want[5];
    } cases[] = {{0.25f, 0.25f, {110, 210, 310, 10, 110}},   // 0.25 .. 1.25: grid points
                 {0.625f, 0.125f, {260, 310, 160, 10, 60}}};  // 0.625 .. 1.125: midpoints too
    for (const Case& c : cases) {
        index_grid(4, 2, 2);
        mf::Map_Data& m = mf::The_Map_Data();
        m.Box_Limits = {c.x_min, c.x_min + 4 * c.dx, 0.5f, 1.5f, 0, 1.0f};
        m.Box_Step = {c.dx, 0.5f, 0.5f};
        mf::Fill_Map_Box();
        for (int i = 0; i <= 4; ++i)
            EXPECT_FLOAT_EQ(m.Box_Density[m.box_index(i, 0, 0)], c.want[i]) << c.x_min << " point " << i;
    }
}

// The extremes are those of the finite values, wherever a value that is not
// a number stands (a pairwise search would pass over the value beside it).
TEST_F(MapData, ExtremesOfTheBoxSkipValuesThatAreNotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int at = 0; at < 8; ++at) {
        index_grid(2, 2, 2);  // values 0 .. 111
        mf::Map_Data& m = mf::The_Map_Data();
        m.Density[std::size_t(at)] = at % 2 ? nan : inf;
        m.Box_Limits = {0, 1, 0, 1, 0, 1};
        mf::Fill_Map_Box();
        const float want_min = at == 0 ? 1.0f : 0.0f;    // point 0 holds 0, point 7 holds 111
        const float want_max = at == 7 ? 110.0f : 111.0f;
        EXPECT_EQ(m.Density_Min, want_min) << at;
        EXPECT_EQ(m.Density_Max, want_max) << at;
    }
}

TEST_F(MapData, ObliqueFlagsFollowTheCellAngles) {
    struct Case {
        std::array<float, 3> angles;
        std::array<bool, 3> flags;
    } cases[] = {{{90, 90, 120}, {true, false, false}},
                 {{90, 90, 90}, {false, false, false}},
                 {{80, 90, 90}, {false, true, false}},
                 {{90, 100, 90}, {false, false, true}},
                 {{80, 100, 110}, {true, true, true}}};
    for (const Case& c : cases) {
        mf::The_Section_View() = mf::Section_View{};
        index_grid(2, 2, 2);
        mf::The_Map_Data().Cell.Angles = c.angles;
        mf::The_Map_Data().Box_Limits = {0, 1, 0, 1, 0, 1};
        mf::Fill_Map_Box();
        EXPECT_EQ(mf::The_Section_View().Oblique_Cell, c.flags) << c.angles[0] << " " << c.angles[2];
    }
}

TEST_F(MapData, GridBelowOneGivesAnEmptyBoxAndNegativeSizesCountAsZero) {
    mf::Map_Data& m = mf::The_Map_Data();
    m.Grid_Size = {4, -3, 2};
    mf::Allocate_Map_Arrays();
    EXPECT_FALSE(mf::The_Mapforge_State().Error_Flag);
    EXPECT_TRUE(m.Density.empty());
    EXPECT_EQ(m.Box_Density.size(), 5u * 1u * 3u);
    m.Box_Limits = {0, 0.5f, 0, 0.5f, 0, 0.5f};
    mf::Fill_Map_Box();
    EXPECT_TRUE(m.Box_Density.empty());
    EXPECT_EQ(m.Density_Min, 0.0f);
    EXPECT_EQ(m.Density_Max, 0.0f);

    // A grid no array can hold (as an input file may give): the allocation
    // fails without a message, its count saturated rather than wrapped.
    EXPECT_EQ(mf::Grid_Point_Count({1 << 30, 1 << 30, 16}), std::numeric_limits<std::size_t>::max());
    for (const std::array<int, 3>& n : {std::array<int, 3>{0x7fffffff, 0x7fffffff, 0x7fffffff},
                                        std::array<int, 3>{50000, 50000, 50000}}) {
        mf::The_Mapforge_State().Error_Flag = false;
        m.Grid_Size = n;
        mf::Allocate_Map_Arrays();
        EXPECT_TRUE(mf::The_Mapforge_State().Error_Flag) << n[0];
    }
    EXPECT_TRUE(boxes().empty());
}

}  // namespace
