// SPDX-License-Identifier: GPL-3.0-or-later
// The detector-frame viewer's computing core: the state look-ups, the cuts
// and the omega scan, the reciprocal-space volume with its slices and
// projections. The reference numbers of data/frames/frames_reference.txt
// come from scipy and numpy (tools/apps/tracewell_frames_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frames/frame_cuts.hpp"
#include "frames/frame_state.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/default_instruments.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kt = kestrel::tracewell;
namespace ki = kestrel::instrument;

namespace {

// The fixture as lines of words, each line keyed by its first word; lines
// with the same key stay in file order.
struct Reference {
    std::vector<std::vector<std::string>> lines;
    Reference() {
        std::ifstream in(std::string(TRACEWELL_DATA) + "/frames/frames_reference.txt");
        EXPECT_TRUE(in) << "missing frames_reference.txt";
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::vector<std::string> w;
            for (std::string t; s >> t;) w.push_back(t);
            if (!w.empty()) lines.push_back(w);
        }
    }
    // Index of the line "key name ..." (name empty: the first "key" line).
    std::size_t find(const std::string& key, const std::string& name = "") const {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i][0] == key && (name.empty() || (lines[i].size() > 1 && lines[i][1] == name))) return i;
        ADD_FAILURE() << "no line " << key << " " << name;
        return 0;
    }
    std::vector<double> numbers(std::size_t i, std::size_t skip = 1) const {
        std::vector<double> v;
        for (std::size_t k = skip; k < lines[i].size(); ++k) v.push_back(std::stod(lines[i][k]));
        return v;
    }
};

const Reference& ref() {
    static Reference r;
    return r;
}

ki::Numor_Sxtal_Record numor_with(int number, int pixels, int frames, int angles = 7) {
    ki::Numor_Sxtal_Record r;
    ki::Init_SXTAL_Numor(r, angles, pixels, frames);
    r.Numor = number;
    r.N_Frames = frames;
    r.N_Pixels = pixels;
    return r;
}

void load_numors(std::vector<ki::Numor_Sxtal_Record> records) {
    auto& l = kt::Loaded_Numors();
    l = kt::Loaded_Numor_List{};
    l.count = static_cast<int>(records.size());
    l.records = std::move(records);
}

}  // namespace

// ----- state look-ups -----------------------------------------------------

TEST(FrameState, FindLoadedNumorTable) {
    // Numors 101 (5 frames), 102 (8), 101 again (3): the first 101 wins and
    // sets the frame field to its own 5 frames.
    struct Case {
        int numor, index, frames_count;
    } cases[] = {{101, 1, 5}, {102, 2, 8}, {103, 0, -7}, {0, 0, -7}};
    for (const auto& c : cases) {
        load_numors({numor_with(101, 4, 5), numor_with(102, 4, 8), numor_with(101, 4, 3)});
        auto& m = kt::Detector_Mode();
        m.current_frame = 4;
        m.frames_count = -7;  // untouched when not found
        int index = -1;
        kt::Find_Loaded_Numor(c.numor, index);
        EXPECT_EQ(index, c.index) << c.numor;
        EXPECT_EQ(m.frames_count, c.frames_count) << c.numor;
        EXPECT_EQ(m.current_frame, c.index ? 1 : 4) << c.numor;
        if (c.index) {
            EXPECT_EQ(m.frame_field_max, c.frames_count);
        }
    }
}

TEST(FrameState, FindLoadedNumorEmptyAndShortLists) {
    load_numors({});
    auto& m = kt::Detector_Mode();
    m.current_frame = 3;
    m.frames_count = 9;
    int index = -1;
    kt::Find_Loaded_Numor(101, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(m.current_frame, 3);
    EXPECT_EQ(m.frames_count, 9);
    // A count left at the capacity of a read that stopped after one record
    // searches only that record.
    load_numors({numor_with(101, 4, 2)});
    kt::Loaded_Numors().count = 5;
    kt::Find_Loaded_Numor(105, index);
    EXPECT_EQ(index, 0);
    kt::Find_Loaded_Numor(101, index);
    EXPECT_EQ(index, 1);
}

TEST(FrameState, FindNumorMaximumTable) {
    // 6 pixels per frame, 5 frames. Counts (pixel p, frame f) from a table;
    // the largest value 9 sits at (4, 3) and (2, 5): frame 3 comes first.
    struct Case {
        const char* what;
        std::vector<std::array<int, 3>> set;  // pixel, frame (from 1), value
        int pixels_per_frame, pixel, frame;
    } cases[] = {
        {"tie across frames", {{4, 3, 9}, {2, 5, 9}, {1, 1, 8}}, 6, 4, 3},
        {"tie within a frame", {{5, 2, 7}, {6, 2, 7}}, 6, 5, 2},
        {"first value largest", {{1, 1, 5}}, 6, 1, 1},
        {"pixels beyond the frame are not read", {{6, 1, 3}, {2, 4, 2}}, 4, 2, 4},
        {"no pixels", {{3, 3, 5}}, 0, 1, 1},
    };
    for (const auto& c : cases) {
        auto r = numor_with(7, 6, 5);
        for (const auto& s : c.set) (*r.Counts)(s[0] - 1, s[1] - 1) = static_cast<float>(s[2]);
        load_numors({r});
        kt::Loaded_Numors().current_index = 1;
        kt::Detector_Mode().pixels_per_frame = c.pixels_per_frame;
        kt::Find_Numor_Maximum();
        EXPECT_EQ(kt::Loaded_Numors().maximum_pixel, c.pixel) << c.what;
        EXPECT_EQ(kt::Loaded_Numors().maximum_frame, c.frame) << c.what;
    }
    // No current numor, and a numor without frames: 1 and 1.
    kt::Loaded_Numors().current_index = 0;
    kt::Find_Numor_Maximum();
    EXPECT_EQ(kt::Loaded_Numors().maximum_frame, 1);
    load_numors({numor_with(8, 6, 0)});
    kt::Loaded_Numors().records[0].N_Frames = 0;
    kt::Loaded_Numors().current_index = 1;
    kt::Detector_Mode().pixels_per_frame = 6;
    kt::Find_Numor_Maximum();
    EXPECT_EQ(kt::Loaded_Numors().maximum_pixel, 1);
    EXPECT_EQ(kt::Loaded_Numors().maximum_frame, 1);
}

TEST(FrameState, NumorFieldsStateSwitchesTheEighteenFields) {
    std::vector<std::pair<int, bool>> calls;
    kt::Set_Field_State_Setter([&](int id, bool on) { calls.emplace_back(id, on); });
    kt::Set_Numor_Fields_State(false);
    kt::Set_Field_State_Setter({});
    const std::vector<int> expected = {2023, 2017, 2019, 2021, 1585, 2022, 2016, 2018, 2020,
                                       2024, 1586, 1587, 1588, 1641, 1589, 1596, 1591, 1590};
    ASSERT_EQ(calls.size(), expected.size());
    for (std::size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].first, expected[i]);
        EXPECT_FALSE(calls[i].second);
    }
    kt::Set_Numor_Fields_State(true);  // no setter: nothing happens
}

// ----- cuts ----------------------------------------------------------------

namespace {

// The fixture's map formula (tools/apps/tracewell_frames_reference.py).
double map_value(int c, int r) { return ((c * 7 + r * 3) % 11) * 1.25 + 0.5 * c - 0.25 * r; }

kt::Plot2D_Map fixture_map(const std::string& name, std::size_t& line) {
    const auto& R = ref();
    line = R.find("cut", name);
    kt::Plot2D_Map m;
    m.columns = std::stoi(R.lines[line][2]);
    m.rows = std::stoi(R.lines[line][3]);
    for (double v : R.numbers(line + 1)) m.x_axis.push_back(static_cast<float>(v));
    for (double v : R.numbers(line + 2)) m.y_axis.push_back(static_cast<float>(v));
    m.cells.resize(static_cast<std::size_t>(m.columns * m.rows));
    for (int r = 1; r <= m.rows; ++r)
        for (int c = 1; c <= m.columns; ++c) m.at(c, r) = static_cast<float>(map_value(c, r));
    m.n_cells = m.columns * m.rows;
    return m;
}

}  // namespace

TEST(FrameCuts, BilinearMatchesRegularGridInterpolator) {
    for (const char* name : {"pixels", "rlu"}) {
        std::size_t line = 0;
        const kt::Plot2D_Map m = fixture_map(name, line);
        const auto& R = ref();
        const int n = std::stoi(R.lines[line + 3][1]);
        for (int k = 0; k < n; ++k) {
            const auto v = R.numbers(line + 4 + static_cast<std::size_t>(k), 0);
            EXPECT_NEAR(kt::Map_Bilinear_At(m, float(v[0]), float(v[1])), v[2], 2e-5 * (1 + std::abs(v[2])))
                << name << " (" << v[0] << ", " << v[1] << ")";
        }
    }
}

TEST(FrameCuts, CutPointsTableThroughComputeFrameCut) {
    std::size_t line = 0;
    kt::Frame_Map() = fixture_map("pixels", line);
    auto& m = kt::Detector_Mode();
    m.display_kind = 0;
    auto& d = kt::Cut_Data();
    // Values from the formula map(c, r) = ((7c + 3r) mod 11) * 1.25 + c/2 - r/4:
    // (1.5, 1.5): the mean of map(1,1) 12.75, map(2,1) 8.25, map(1,2) 2.5,
    //   map(2,2) 11.75 = 35.25 / 4 = 8.8125.
    // (2.25, 1): 0.75 map(2,1) + 0.25 map(3,1) = 0.75 * 8.25 + 0.25 * 3.75 = 7.125.
    // (4, 3): a grid point gives its own value: 4 * 1.25 + 2 - 0.75 = 6.25.
    // (7, 5): the upper corner (no cell right of or above it): 9 * 1.25 + 3.5 - 1.25 = 13.5.
    // (0.2, -3): below both axes, the nearest corner of the grid: map(1,1) = 12.75.
    const std::array<std::array<float, 3>, 5> table = {{{1.5f, 1.5f, 8.8125f},
                                                         {2.25f, 1.0f, 7.125f},
                                                         {4.0f, 3.0f, 6.25f},
                                                         {7.0f, 5.0f, 13.5f},
                                                         {0.2f, -3.0f, 12.75f}}};
    for (int i = 0; i < kt::Cut_Point_Count; ++i) d.points[static_cast<std::size_t>(i)] = {1.5f, 1.5f};
    for (std::size_t i = 0; i < table.size(); ++i) d.points[i] = {table[i][0], table[i][1]};
    for (const char* name : {"S5", "S7W", "S5new"}) {
        kestrel::core::assign_fixed(m.instrument_name, name);
        d.intensities.fill(-1);
        kt::Compute_Frame_Cut();
        for (std::size_t i = 0; i < table.size(); ++i) EXPECT_NEAR(d.intensities[i], table[i][2], 1e-5) << name << i;
        EXPECT_NEAR(d.intensities[49], 8.8125f, 1e-5);
    }
    // Another instrument computes nothing.
    kestrel::core::assign_fixed(m.instrument_name, "S8N");
    d.intensities.fill(-1);
    kt::Compute_Frame_Cut();
    EXPECT_EQ(d.intensities[0], -1);
    // No map: refused with a message, intensities kept.
    kestrel::core::assign_fixed(m.instrument_name, "S5");
    kt::Frame_Map() = kt::Plot2D_Map{};
    kt::Compute_Frame_Cut();
    EXPECT_EQ(d.intensities[0], -1);
    EXPECT_FALSE(d.message.empty());
}

TEST(FrameCuts, OmegaScanMatchesNumpySums) {
    const auto& R = ref();
    const std::size_t line = R.find("omega");
    const int n_fr = std::stoi(R.lines[line][1]), n_pix = std::stoi(R.lines[line][2]);
    // The frame's counts value as a reader holds it: the sum of its pixels
    // (formula of the fixture script, frame 5 (index 4) empty).
    auto r = numor_with(4711, n_pix, n_fr);
    for (int f = 0; f < n_fr; ++f) {
        float s = 0;
        for (int p = 0; p < n_pix; ++p) {
            const float v = f == 4 ? 0.0f : float((p * 13 + f * 7) % 17);
            (*r.Counts)(p, f) = v;
            s += v;
        }
        (*r.Per_Frame_Values)(2, f) = s;
    }
    load_numors({r});
    kt::Loaded_Numors().current_index = 1;
    auto& m = kt::Detector_Mode();
    kestrel::core::assign_fixed(m.instrument_name, "S5");
    m.display_kind = 1;
    m.frames_count = n_fr;
    const char* rows[3] = {"sums", "ln", "sqrt"};
    for (int scale = 0; scale < 3; ++scale) {
        m.Intensity_Scale = scale;
        kt::Compute_Frame_Cut();
        const auto expected = R.numbers(R.find(rows[scale]));
        ASSERT_EQ(kt::Cut_Data().scan_values.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k)
            EXPECT_NEAR(kt::Cut_Data().scan_values[k], expected[k], 1e-5 * (1 + expected[k])) << rows[scale] << k;
        EXPECT_TRUE(kt::Cut_Data().message.empty());
    }
}

TEST(FrameCuts, OmegaScanScalesAndFrameCounts) {
    // Counts 0, 0.5, e, -4, 9: ln gives 0, -0.693, 1, 0, ln 9; sqrt 0, 0.707, 1.6487, 0, 3.
    auto r = numor_with(12, 1, 5);
    const float v[5] = {0.0f, 0.5f, float(std::exp(1.0)), -4.0f, 9.0f};
    for (int f = 0; f < 5; ++f) (*r.Per_Frame_Values)(2, f) = v[f];
    load_numors({r});
    kt::Loaded_Numors().current_index = 1;
    auto& m = kt::Detector_Mode();
    kestrel::core::assign_fixed(m.instrument_name, "S7W");
    m.display_kind = 1;
    m.frames_count = 5;
    m.Intensity_Scale = 1;
    kt::Compute_Frame_Cut();
    const std::vector<float> ln = {0.0f, -0.693147f, 1.0f, 0.0f, 2.197225f};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(kt::Cut_Data().scan_values[static_cast<std::size_t>(k)], ln[k], 1e-5);
    m.Intensity_Scale = 2;
    kt::Compute_Frame_Cut();
    const std::vector<float> sq = {0.0f, 0.707107f, 1.648721f, 0.0f, 3.0f};
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(kt::Cut_Data().scan_values[static_cast<std::size_t>(k)], sq[k], 1e-5);
    // N = 0: an empty scan.
    m.frames_count = 0;
    kt::Compute_Frame_Cut();
    EXPECT_TRUE(kt::Cut_Data().scan_values.empty());
    // More frames asked for than the numor holds (the slice count of a
    // volume): the scan stops at the numor's 5 frames and says so.
    m.frames_count = 40;
    m.Intensity_Scale = 0;
    kt::Compute_Frame_Cut();
    ASSERT_EQ(kt::Cut_Data().scan_values.size(), 5u);
    EXPECT_EQ(kt::Cut_Data().scan_values[4], 9.0f);
    EXPECT_NE(kt::Cut_Data().message.find("40 frames asked for, numor 12 holds 5"), std::string::npos)
        << kt::Cut_Data().message;
    // No current numor: empty scan, a message.
    kt::Loaded_Numors().current_index = 0;
    kt::Compute_Frame_Cut();
    EXPECT_TRUE(kt::Cut_Data().scan_values.empty());
    EXPECT_FALSE(kt::Cut_Data().message.empty());
}
