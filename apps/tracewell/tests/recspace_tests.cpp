// SPDX-License-Identifier: GPL-3.0-or-later
// The reciprocal-space volume of the frame viewer against the numpy
// reference of data/frames/frames_reference.txt
// (tools/apps/tracewell_frames_reference.py): the same mock pixel vectors
// (UB times a linear hkl map of row, column, frame), the same counts; the
// UB of cctbx's B and scipy's U; the library's own pixel vectors and frame
// layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frames/frame_state.hpp"
#include "frames/recspace.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/frame_image.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kt = kestrel::tracewell;
namespace ki = kestrel::instrument;
using kestrel::core::Mat3;
using kestrel::core::Vec3;

namespace {

// The reference file as words per line, blank lines dropped. Lines keep the file's order, so a
// test finds a block by its key and reads the rows below it by offset (at + 1, at + 2, ...); a
// blank line inside a block does no harm, a new row shifts the offsets.
struct Fixture_Lines {
    std::vector<std::vector<std::string>> lines;
    Fixture_Lines() {
        std::ifstream in(std::string(TRACEWELL_DATA) + "/frames/frames_reference.txt");
        // A fatal ASSERT_ cannot be used in a constructor, so a file that does not open is
        // recorded as a failure and the constructor runs on, leaving no lines.
        EXPECT_TRUE(in);
        for (std::string line; std::getline(in, line);) {
            std::istringstream s(line);
            std::vector<std::string> w;
            for (std::string t; s >> t;) w.push_back(t);
            if (!w.empty()) lines.push_back(w);
        }
    }
    std::size_t find(const std::string& key, const std::string& name = "", std::size_t from = 0) const {
        for (std::size_t i = from; i < lines.size(); ++i)
            if (lines[i][0] == key && (name.empty() || (lines[i].size() > 1 && lines[i][1] == name))) return i;
        ADD_FAILURE() << "no line " << key << " " << name;
        return 0;
    }
    // The words of line i from word skip on, as doubles. Keyed lines skip the key (1),
    // "projection" lines the key and the axis letter (2), bare table rows nothing (0); a word left
    // in that is not a number makes std::stod throw.
    std::vector<double> numbers(std::size_t i, std::size_t skip = 1) const {
        std::vector<double> v;
        for (std::size_t k = skip; k < lines[i].size(); ++k) v.push_back(std::stod(lines[i][k]));
        return v;
    }
};

// Read once, at the first call from inside a test, so that a failure to open the file is reported
// under that test.
const Fixture_Lines& fx() {
    static Fixture_Lines f;
    return f;
}

// Takes nine numbers row by row: element (1, 2) comes from v[5].
Mat3<float> rows_matrix(const std::vector<double>& v) {
    Mat3<float> m;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) m(a, b) = static_cast<float>(v[static_cast<std::size_t>(3 * a + b)]);
    return m;
}

// The fixture script's linear hkl map and vectors UB hkl, the same
// expressions in double.
kt::Pixel_Vector_Source mock_source(const std::vector<double>& ub) {
    // ub is captured by value, so the source stays valid after the caller's vector is gone. Rows
    // and columns count from 0, frames from 1: row 3, column 5, frame 2 makes every offset zero
    // and gives exactly hkl (1, -1, 2).
    return [ub](int row, int col, int f, Vec3<float>& v) {
        const double h[3] = {1.0 + 0.11 * (col - 5) + 0.013 * (row - 3), -1.0 + 0.09 * (row - 3) + 0.021 * (col - 5),
                             2.0 + 0.17 * (f - 2) + 0.007 * (col - 5)};
        // The sum runs in double and is narrowed once per component, so the float vector carries a
        // single rounding from this step.
        for (int a = 0; a < 3; ++a)
            v[static_cast<std::size_t>(a)] = static_cast<float>(ub[static_cast<std::size_t>(3 * a)] * h[0] +
                                                                ub[static_cast<std::size_t>(3 * a + 1)] * h[1] +
                                                                ub[static_cast<std::size_t>(3 * a + 2)] * h[2]);
        return true;
    };
}

// A repeatable count for pixel p (from 0) of frame f (from 1), at most 96.75, with fractions and
// negatives on purpose: p = 34, f = 1 gives 1359 mod 97 = 1, and since 34 mod 29 = 5 the result is
// 1 - 49.5 = -48.5. All values are multiples of 0.25 and so exact in float.
double pixel_count(int p, int f) {
    return ((p * 37 + f * 101) % 97) + (p % 3 == 0 ? 0.75 : 0.0) - (p % 29 == 5 ? 49.5 : 0.0);
}

// A numor filled with pixel_count, its hkl limits taken from range: three minima, then three
// maxima. With two frames or more, one pixel is raised far above the rest to serve as a peak; a
// single-frame numor has none.
ki::Numor_Sxtal_Record mock_numor(int n_h, int n_v, int n_f, const std::vector<double>& range) {
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, 7, n_h * n_v, n_f);
    r.Numor = 555;
    r.N_Frames = n_f;
    r.N_Pixels = n_h * n_v;
    for (int a = 0; a < 3; ++a) {
        r.Hkl_Min[static_cast<std::size_t>(a)] = static_cast<float>(range[static_cast<std::size_t>(a)]);
        r.Hkl_Max[static_cast<std::size_t>(a)] = static_cast<float>(range[static_cast<std::size_t>(a + 3)]);
    }
    // f counts from 1 because pixel_count and the vector sources do; the Counts column is f - 1.
    for (int f = 1; f <= n_f; ++f)
        for (int p = 0; p < n_h * n_v; ++p) (*r.Counts)(p, f - 1) = static_cast<float>(pixel_count(p, f));
    // The peak: row 3, column 5 of frame 2, whose hkl is (1, -1, 2).
    if (n_f >= 2) (*r.Counts)(3 * n_h + 5, 1) = 50000.0f;
    return r;
}

}  // namespace

// Builds each reference volume from the same counts and vectors as the script, then compares grid,
// cells, the three projections and the place of the peak.
TEST(RecSpace, VolumeMatchesNumpyReference) {
    const auto& F = fx();
    const auto ub = F.numbers(F.find("ub"));
    // The inverse comes from the reference file rather than from the library, so an error in the
    // library's own matrix inversion cannot show up here as a wrong volume.
    const Mat3<float> M = rows_matrix(F.numbers(F.find("minv")));
    for (const char* name : {"frames", "single_frame"}) {
        SCOPED_TRACE(name);
        // Rows of a volume block after this line: hkl range, cell counts, low ends, steps, cell
        // values.
        const std::size_t at = F.find("volume", name);
        const int n_h = std::stoi(F.lines[at][2]), n_v = std::stoi(F.lines[at][3]), n_f = std::stoi(F.lines[at][4]);
        const auto num = mock_numor(n_h, n_v, n_f, F.numbers(at + 1));
        const auto n = F.numbers(at + 2), low = F.numbers(at + 3), step = F.numbers(at + 4);
        const auto values = F.numbers(at + 5);
        // The same volume built with one thread and with three.
        kt::RecSpace_Volume one, three;
        kt::Build_RecSpace_Volume(num, n_h, n_v, M, mock_source(ub), one, 1, false);
        kt::Build_RecSpace_Volume(num, n_h, n_v, M, mock_source(ub), three, 3, false);
        EXPECT_TRUE(one.message.empty()) << one.message;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(one.n[static_cast<std::size_t>(a)], int(n[static_cast<std::size_t>(a)]));
            EXPECT_NEAR(one.low[static_cast<std::size_t>(a)], low[static_cast<std::size_t>(a)], 1e-9);
            EXPECT_NEAR(one.step[static_cast<std::size_t>(a)], step[static_cast<std::size_t>(a)], 1e-9);
            // low is the centre of the first cell, not its outer edge, so the last of n centres
            // lies n - 1 steps further: with 5 cells, at low + 4 step.
            EXPECT_NEAR(one.q[static_cast<std::size_t>(a)].back(),
                        low[static_cast<std::size_t>(a)] + (n[static_cast<std::size_t>(a)] - 1) * step[static_cast<std::size_t>(a)], 1e-5);
        }
        // Fatal, because the loop below indexes intensity by the reference's length.
        ASSERT_EQ(one.intensity.size(), values.size());
        for (std::size_t k = 0; k < values.size(); ++k)
            ASSERT_NEAR(one.intensity[k], values[k], 1e-5 * (1 + std::abs(values[k]))) << "cell " << k;
        // Whole-number sums: the thread count changes nothing.
        EXPECT_EQ(one.intensity, three.intensity);
        // Projections: vol.sum(axis) along l, k, h.
        std::size_t line = at;
        // Each search starts at the line found before, beginning at this volume's own header. That
        // keeps "single_frame" from picking up the projections of "frames", and it needs the file
        // to list them in the order L, K, H.
        for (auto [axis, tag] : {std::pair{kt::View_Axis::L, "L"}, {kt::View_Axis::K, "K"}, {kt::View_Axis::H, "H"}}) {
            line = F.find("projection", tag, line);
            const auto p = F.numbers(line, 2);
            kt::Plot2D_Map map;
            std::array<float, 4> limits{};
            // Scale 0 leaves the sums as they are, so they can be compared directly with the
            // reference.
            kt::Extract_RecSpace_Slice(one, axis, true, 1, 0, map, limits);
            ASSERT_EQ(map.cells.size(), p.size()) << tag;
            EXPECT_EQ(map.n_cells, static_cast<int>(p.size()));
            for (std::size_t k = 0; k < p.size(); ++k)
                EXPECT_NEAR(map.cells[k], p[k], 1e-4 * (1 + std::abs(p[k]))) << tag << k;
        }
        if (n_f >= 2) {
            // The integer-hkl peak lands in its nearest cell.
            const auto peak = F.numbers(F.find("peak", "", at), 1);
            // A flat offset from 0, with h running fastest, then k, then l. On a grid of 4 x 3 x 2
            // cells, offset 17 gives h = 17 mod 4 + 1 = 2, k = 4 mod 3 + 1 = 2, l = 1 + 1 = 2. The
            // reference counts cells from 1 too.
            const auto big = std::max_element(one.intensity.begin(), one.intensity.end()) - one.intensity.begin();
            const int h = int(big % one.n[0]) + 1, k = int(big / one.n[0] % one.n[1]) + 1,
                      l = int(big / one.n[0] / one.n[1]) + 1;
            EXPECT_EQ(h, int(peak[0]));
            EXPECT_EQ(k, int(peak[1]));
            EXPECT_EQ(l, int(peak[2]));
            const double hkl[3] = {1, -1, 2};
            const int cell[3] = {h, k, l};
            // The nearest centre can be at most half a step away; the 1e-6 allows for the float
            // axis values. cell counts from 1, the q arrays from 0.
            for (int a = 0; a < 3; ++a)
                EXPECT_LE(std::abs(one.q[static_cast<std::size_t>(a)][static_cast<std::size_t>(cell[a] - 1)] - hkl[a]),
                          0.5 * one.step[static_cast<std::size_t>(a)] + 1e-6);
        }
    }
}

// For each view, checks which volume axes become the columns and rows of the map, which cells it
// shows and which axis values bound it.
TEST(RecSpace, SlicesFollowTheViewTable) {
    const auto& F = fx();
    const auto ub = F.numbers(F.find("ub"));
    const Mat3<float> M = rows_matrix(F.numbers(F.find("minv")));
    const std::size_t at = F.find("volume", "frames");
    // The sizes 12, 8 and 6 are written out here and must agree with the header of the "frames"
    // block, from which only the range and the cell values are read.
    const auto num = mock_numor(12, 8, 6, F.numbers(at + 1));
    kt::RecSpace_Volume v;
    kt::Build_RecSpace_Volume(num, 12, 8, M, mock_source(ub), v, 0, false);
    // Fatal, since the checks below take front() and back() of the axes, which an empty volume
    // need not have.
    ASSERT_FALSE(v.empty());
    const auto vals = F.numbers(at + 5);
    // Cell (h, k, l), counted from 1, in the reference values; h runs fastest, as in the volume
    // itself.
    auto ref = [&](int h, int k, int l) {
        return vals[static_cast<std::size_t>((h - 1) + v.n[0] * ((k - 1) + v.n[1] * (l - 1)))];
    };
    kt::Plot2D_Map map;
    std::array<float, 4> lim{};
    // View L, slice 3: columns h, rows k, cell (i, j) = vol(i, j, 3).
    kt::Extract_RecSpace_Slice(v, kt::View_Axis::L, false, 3, 0, map, lim);
    // The map's size drives the loops and the lookups in ref, so a wrong size has to stop the test
    // before it reads outside the values.
    ASSERT_EQ(map.columns, v.n[0]);
    ASSERT_EQ(map.rows, v.n[1]);
    for (int j = 1; j <= map.rows; ++j)
        for (int i = 1; i <= map.columns; ++i) EXPECT_NEAR(map.at(i, j), ref(i, j, 3), 1e-4);
    // Limits are column low, column high, row low, row high. They are the centres of the first and
    // last cells, copied from the axis and therefore compared exactly.
    EXPECT_EQ(lim[0], v.q[0].front());
    EXPECT_EQ(lim[1], v.q[0].back());
    EXPECT_EQ(lim[2], v.q[1].front());
    EXPECT_EQ(lim[3], v.q[1].back());
    // View K, slice 2: columns h, rows l, vol(i, 2, j).
    kt::Extract_RecSpace_Slice(v, kt::View_Axis::K, false, 2, 0, map, lim);
    ASSERT_EQ(map.rows, v.n[2]);
    for (int j = 1; j <= map.rows; ++j)
        for (int i = 1; i <= map.columns; ++i) EXPECT_NEAR(map.at(i, j), ref(i, 2, j), 1e-4);
    // View H, a slice past the end is kept on the last: columns k, rows l,
    // vol(n_H, i, j); square root scale.
    kt::Extract_RecSpace_Slice(v, kt::View_Axis::H, false, 99, 2, map, lim);
    ASSERT_EQ(map.columns, v.n[1]);
    for (int j = 1; j <= map.rows; ++j)
        for (int i = 1; i <= map.columns; ++i) {
            // The mock counts include negatives, so a cell may be below zero; the square root
            // scale has to show it as 0 and not as NaN.
            const double r = ref(v.n[0], i, j);
            EXPECT_NEAR(map.at(i, j), r > 0 ? std::sqrt(r) : 0.0, 1e-4);
        }
    // In view H the columns follow k and the rows l, so the column limits come from axis 1 and the
    // row limits from axis 2.
    EXPECT_EQ(lim[0], v.q[1].front());
    EXPECT_EQ(lim[3], v.q[2].back());
    // The number of slices a view offers is the cell count along the axis it looks down.
    EXPECT_EQ(kt::RecSpace_Divisions(v, kt::View_Axis::L), v.n[2]);
    EXPECT_EQ(kt::RecSpace_Divisions(v, kt::View_Axis::H), v.n[0]);
}

TEST(RecSpace, IntensityScaleAndTitles) {
    // ln: 1 -> 0, 0.9 -> 0, e -> 1, -3 -> 0; sqrt: 0 -> 0, 4 -> 2, -1 -> 0.
    std::vector<float> c = {1.0f, 0.9f, float(std::exp(1.0)), -3.0f};
    // The scale is applied in place. ln 0.9 is about -0.105 and ln(-3) does not exist, yet both
    // must end as 0, so that no NaN or negative value reaches the plot.
    kt::Apply_Intensity_Scale(c, 1);
    EXPECT_EQ(c[0], 0.0f);
    EXPECT_EQ(c[1], 0.0f);
    EXPECT_NEAR(c[2], 1.0f, 1e-6);
    EXPECT_EQ(c[3], 0.0f);
    std::vector<float> s = {0.0f, 4.0f, -1.0f};
    kt::Apply_Intensity_Scale(s, 2);
    EXPECT_EQ(s, (std::vector<float>{0.0f, 2.0f, 0.0f}));
    // A cut title carries the position with three decimals, rounded: 12.3456 becomes 12.346. A
    // projection has no position, and its title names the axis without the q.
    EXPECT_EQ(kt::RecSpace_Plot_Title(kt::View_Axis::L, false, -1.25f), "Reciprocal Space contour plot cut at qL:  -1.250");
    EXPECT_EQ(kt::RecSpace_Plot_Title(kt::View_Axis::H, false, 12.3456f), "Reciprocal Space contour plot cut at qH:  12.346");
    EXPECT_EQ(kt::RecSpace_Plot_Title(kt::View_Axis::K, true, 0), "Reciprocal Space contour plot projection along K:");
}

TEST(RecSpace, UbFromCctbxAndReadOut) {
    const auto& F = fx();
    const auto ub = F.numbers(F.find("ub"));
    // The error flag and the orientation are shared state. Clearing the flag first means that an
    // error found below comes from Set_Instrument_UB and not from an earlier test.
    ki::Clear_Numor_Error();
    ki::Set_Instrument_UB(1.2f, rows_matrix(ub));
    ASSERT_FALSE(ki::Numor_Error()) << ki::Numor_Error_Message();
    const auto& o = ki::Current_Orientation();
    // |UB h| = 1 / d(h) of cctbx's cell.
    const std::size_t d = F.find("dcheck");
    // The "dcheck" line gives the number of rows that follow; each holds h, k, l and the expected
    // length 1 / d, without a key.
    for (int r = 0; r < std::stoi(F.lines[d][1]); ++r) {
        const auto row = F.numbers(d + 1 + static_cast<std::size_t>(r), 0);
        double s = 0;
        for (int a = 0; a < 3; ++a) {
            const double z = o.UB(a, 0) * row[0] + o.UB(a, 1) * row[1] + o.UB(a, 2) * row[2];
            s += z * z;
        }
        // The tolerance is relative, a few roundings of float, because UB is stored in single
        // precision.
        EXPECT_NEAR(std::sqrt(s), row[3], 2e-6 * row[3]) << r;
    }
    // The read-out inv(UB) @ z through the orientation's inverse.
    const std::size_t ro = F.find("readout");
    // Each row holds a vector z and the hkl expected for it.
    for (int r = 0; r < std::stoi(F.lines[ro][1]); ++r) {
        const auto row = F.numbers(ro + 1 + static_cast<std::size_t>(r), 0);
        // Ignores the pixel and hands back the row's vector, so the indices passed to Pixel_Hkl do
        // not matter and only the product with UB_Inv is tested.
        kt::Pixel_Vector_Source z = [&](int, int, int, Vec3<float>& v) {
            v = {float(row[0]), float(row[1]), float(row[2])};
            return true;
        };
        std::array<double, 3> hkl{};
        ASSERT_TRUE(kt::Pixel_Hkl(z, 0, 0, 1, o.UB_Inv, hkl));
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(hkl[static_cast<std::size_t>(a)], row[3 + a], 2e-5 * (1 + std::abs(row[3 + a])));
    }
}

// The library's frames put pixel p of a frame at column p mod n_h, row
// p div n_h (Numor_Frame_Image); the volume follows them. A single hot
// pixel of a 6 x 4 detector at column 4, row 1 (p = 10) must land in the
// cell of the hkl that Z1_From_Pixel(1, 4, f) gives, which a walk with the
// vertical index fastest (pixel 10 = column 2, row 2) would not.
TEST(RecSpace, FollowsTheLibraryFrameLayout) {
    const auto& F = fx();
    // Z1_From_Pixel works from the shared instrument state, so detector and UB are set before any
    // pixel vector is asked for.
    ki::Set_Default_Instrument();
    ki::Set_Detector_Parameters(488.0f, 2.0f, 2.0f, 6, 4, 2);
    ki::Set_Instrument_UB(1.2f, rows_matrix(F.numbers(F.find("ub"))));
    ki::Current_Instrm().Horiz_Pixels = 6;
    ki::Current_Instrm().Vert_Pixels = 4;
    const int n_h = 6, n_v = 4, n_f = 8;
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, 7, n_h * n_v, n_f);
    r.Numor = 77;
    r.N_Frames = n_f;
    r.N_Pixels = n_h * n_v;
    kestrel::core::assign_fixed(r.Scan_Type, "omega");
    r.Angles = {10.0f, 30.0f, 20.0f, 40.0f, 0.0f};
    // Row 3 of the per-frame values holds the scan angle: 20.0 to 23.5 in steps of 0.5 over the
    // eight frames. The flat background of 1 makes the hot pixel stand out.
    for (int f = 0; f < n_f; ++f) {
        (*r.Per_Frame_Values)(3, f) = 20.0f + 0.5f * float(f);
        for (int p = 0; p < n_h * n_v; ++p) (*r.Counts)(p, f) = 1.0f;
    }
    // Row and column count from 0, the frame from 1: the pixel is 1 * 6 + 4 = 10 and its Counts
    // column 4.
    const int hot_row = 1, hot_col = 4, hot_frame = 5;
    (*r.Counts)(hot_row * n_h + hot_col, hot_frame - 1) = 1000.0f;
    // The numor's hkl range: the centre pixel's hkl, so that the box is the
    // measured one.
    {
        std::array<double, 3> c{};
        ASSERT_TRUE(kt::Pixel_Hkl(kt::Library_Pixel_Vectors(r), 2, 3, 4, ki::Current_Orientation().UB_Inv, c));
        for (int a = 0; a < 3; ++a) r.Hkl_Min[static_cast<std::size_t>(a)] = r.Hkl_Max[static_cast<std::size_t>(a)] = float(c[static_cast<std::size_t>(a)]);
    }

    // The library's own image of the frame shows the hot pixel at
    // horizontal 4, vertical 1.
    kestrel::core::Matrix<float> image(n_h, n_v);
    ki::Numor_Frame_Image(hot_frame, 1, r, image);
    EXPECT_EQ(image(hot_col, hot_row), 1000.0f);

    // The Build_RecSpace_Volume call without arguments reads the detector size and the current
    // numor from shared state and leaves its result in RecSpace(), so all of this must be set
    // first. The list is replaced to drop what other tests loaded; current_index counts from 1, so
    // 1 means records[0].
    kt::Detector_Mode().horizontal_pixels = n_h;
    kt::Detector_Mode().vertical_pixels = n_v;
    kt::Loaded_Numors() = kt::Loaded_Numor_List{};
    kt::Loaded_Numors().records = {r};
    kt::Loaded_Numors().count = 1;
    kt::Loaded_Numors().current_index = 1;
    kt::Build_RecSpace_Volume();
    const kt::RecSpace_Volume& v = kt::RecSpace();
    ASSERT_FALSE(v.empty()) << v.message;
    std::array<double, 3> hkl{};
    const auto& rec = kt::Loaded_Numors().records[0];
    ASSERT_TRUE(kt::Pixel_Hkl(kt::Library_Pixel_Vectors(rec), hot_row, hot_col, hot_frame,
                              ki::Current_Orientation().UB_Inv, hkl));
    // The read-out inverts UB: UB hkl gives back the pixel's vector.
    Vec3<float> z{};
    int code = 0;
    // A code of 0 means that the pixel has a vector; z is compared only after that.
    ki::Z1_From_Pixel(hot_row, hot_col, hot_frame, rec, z, code);
    ASSERT_EQ(code, 0);
    const auto& UB = ki::Current_Orientation().UB;
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(UB(a, 0) * hkl[0] + UB(a, 1) * hkl[1] + UB(a, 2) * hkl[2], z[static_cast<std::size_t>(a)], 1e-5);
    const auto big = std::max_element(v.intensity.begin(), v.intensity.end()) - v.intensity.begin();
    // A cell holds the mean of its pixels, so the hot one may be diluted: shared with four
    // background pixels it still gives (1000 + 4) / 5 = 200.8.
    EXPECT_GE(v.intensity[static_cast<std::size_t>(big)], 200.0f);
    const int cell[3] = {int(big % v.n[0]) + 1, int(big / v.n[0] % v.n[1]) + 1, int(big / v.n[0] / v.n[1]) + 1};
    for (int a = 0; a < 3; ++a) {
        const auto sa = static_cast<std::size_t>(a);
        // Distance from the first cell's centre in steps; the nearest cell is floor(t + 0.5) + 1,
        // so t = 2.4 gives cell 3 and t = 2.6 cell 4.
        const double t = (hkl[sa] - v.low[sa]) / v.step[sa];
        EXPECT_EQ(cell[a], int(std::floor(t + 0.5)) + 1) << a;
    }
}

// A refused build must leave an empty volume with the reason in its message, and a slice of that
// volume must be an empty map.
TEST(RecSpace, RefusesEmptyAndShortNumors) {
    const Mat3<float> I = Mat3<float>::identity();
    kt::Pixel_Vector_Source s = [](int row, int col, int f, Vec3<float>& v) {
        v = {0.1f * float(col), 0.1f * float(row), 0.1f * float(f)};
        return true;
    };
    // pixels and frames size the record, n_h and n_v the detector. In the last case they disagree:
    // 5 pixels stored against 3 * 2 = 6.
    struct Case {
        const char* what;
        int pixels, frames, n_h, n_v;
        const char* says;
    } cases[] = {
        {"no frames", 4, 0, 2, 2, "no frames or no detector pixels"},
        {"no pixels", 4, 3, 0, 2, "no frames or no detector pixels"},
        {"short frames", 5, 3, 3, 2, "frames hold 5 pixels, the detector 6"},
    };
    for (const auto& c : cases) {
        ki::Numor_Sxtal_Record r;
        ki::Init_SXTAL_Numor(r, 7, c.pixels, c.frames);
        r.Numor = 9;
        r.N_Frames = c.frames;
        kt::RecSpace_Volume v;
        // Stands for the cells of an earlier build, which a refusal has to clear; otherwise the
        // old volume would still be shown.
        v.intensity = {1.0f};
        kt::Build_RecSpace_Volume(r, c.n_h, c.n_v, I, s, v, 1, false);
        EXPECT_TRUE(v.empty()) << c.what;
        EXPECT_NE(v.message.find(c.says), std::string::npos) << c.what << ": " << v.message;
        kt::Plot2D_Map map;
        std::array<float, 4> lim{1, 1, 1, 1};
        kt::Extract_RecSpace_Slice(v, kt::View_Axis::L, false, 1, 0, map, lim);
        EXPECT_EQ(map.n_cells, 0);
    }
    // A source with no vector at the centre.
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, 7, 4, 3);
    r.N_Frames = 3;
    kt::RecSpace_Volume v;
    // The source returns false for each pixel, which is how it reports that there is no vector.
    kt::Build_RecSpace_Volume(r, 2, 2, I, [](int, int, int, Vec3<float>&) { return false; }, v, 1, false);
    EXPECT_TRUE(v.empty());
    EXPECT_NE(v.message.find("no scattering vector"), std::string::npos);
}

// Grids that neighbouring pixels cannot size: a zero step, a zero range, and steps too fine for
// the cell cap. In each case the volume is still built and the message tells what happened.
TEST(RecSpace, ZeroStepsAndTheCapBoundTheGrid) {
    const Mat3<float> I = Mat3<float>::identity();
    // l changes only in the last frame: the centre (frame 3) and its
    // neighbour (frame 4) give a zero l step over a range of 0.5.
    kt::Pixel_Vector_Source jump = [](int row, int col, int f, Vec3<float>& v) {
        v = {0.1f * float(col), 0.1f * float(row), f == 6 ? 0.5f : 0.0f};
        return true;
    };
    ki::Numor_Sxtal_Record r;
    // 20 pixels are the 5 x 4 detector; with 6 frames that makes 120 pixel-frames.
    ki::Init_SXTAL_Numor(r, 7, 20, 6);
    r.N_Frames = 6;
    r.Numor = 31;
    for (int f = 0; f < 6; ++f)
        for (int p = 0; p < 20; ++p) (*r.Counts)(p, f) = 3.0f;
    kt::RecSpace_Volume v;
    kt::Build_RecSpace_Volume(r, 5, 4, I, jump, v, 1, false);
    ASSERT_FALSE(v.empty());
    EXPECT_NE(v.message.find("the l step from neighbouring pixels is zero"), std::string::npos) << v.message;
    // Multiplied in double, so that a runaway grid fails the comparison instead of overflowing
    // int.
    const double cells = double(v.n[0]) * v.n[1] * v.n[2];
    EXPECT_LE(cells, 4.0 * 120);  // about one cell per pixel-frame
    // Cells that no pixel reaches must not come out as 0 / 0.
    for (float x : v.intensity) EXPECT_TRUE(std::isfinite(x));
    // Constant l (a zero range too): one cell along l.
    kt::Pixel_Vector_Source flat = [](int row, int col, int, Vec3<float>& v2) {
        v2 = {0.1f * float(col), 0.1f * float(row), 0.25f};
        return true;
    };
    // The numor's own range has to collapse as well, or it would widen the l axis beyond the
    // single measured value.
    r.Hkl_Min[2] = r.Hkl_Max[2] = 0.25f;
    kt::Build_RecSpace_Volume(r, 5, 4, I, flat, v, 1, false);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.n[2], 1);
    EXPECT_FALSE(v.message.empty());
    // The cap: 120 pixel-frames on a grid capped at 16 cells.
    kt::Pixel_Vector_Source lin = [](int row, int col, int f, Vec3<float>& v3) {
        v3 = {0.1f * float(col), 0.1f * float(row), 0.1f * float(f)};
        return true;
    };
    // The trailing 16 is the cap. Steps of 0.1 over 5 columns, 4 rows and 6 frames would ask for
    // about 120 cells.
    kt::Build_RecSpace_Volume(r, 5, 4, I, lin, v, 1, false, 16);
    ASSERT_FALSE(v.empty());
    EXPECT_LE(double(v.n[0]) * v.n[1] * v.n[2], 16.0);
    EXPECT_NE(v.message.find("exceeds the cap of 16 cells"), std::string::npos) << v.message;
    // Every pixel still lands inside or is dropped; the mean count is 3.
    const float top = *std::max_element(v.intensity.begin(), v.intensity.end());
    // With every count 3, a mean stays 3 however many pixels share a cell, while a plain sum would
    // grow: 120 pixels in 16 cells put at least 8 into one of them, which would then read 24 or
    // more.
    EXPECT_FLOAT_EQ(top, 3.0f);
}
