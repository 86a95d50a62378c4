// SPDX-License-Identifier: GPL-3.0-or-later
// State of the detector-frame viewer: the mode's own record, the list of the
// numors read, the UB matrix typed by the user, the listing of the data
// directory, the one two-dimensional map, the cut data; and the look-ups on
// the list of numors. One instance of each, alive for the whole run. No
// windows here: the window handles are plain integers the windowed parts
// fill. Depends on lib/instrument (numor records) and lib/core.
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/instrument/numor_records.hpp"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace kestrel::tracewell {

inline constexpr int Cut_Point_Count = 50;

enum class View_Axis { L, K, H };

struct Detector_Mode_State {
    int mode_window = -1, panel_pane = -1, frame_pane = -1;
    int cross_section_window = -1, window_3d = -1;
    int cross_section_pane = 0;  // drawing pane of the cross-section window (0 while closed)
    int gl_3d = 0;               // OpenGL view of the 3-D window (0 while closed)
    int display_kind = 0;       // 0 contour map, 1 omega scan
    int extra_window_kind = 0;  // 0 none, 1 cross section, 2 3-D
    int band_shape = 0;         // 0 rectangle, 1 line
    int Intensity_Scale = 0;    // 0 linear, 1 natural logarithm, 2 square root
    View_Axis view_axis = View_Axis::L;
    bool projection = false;
    bool reciprocal_space = false;
    int current_frame = 1;      // field 1586
    int frames_count = 0;       // field 1596
    int frame_field_min = 1, frame_field_max = 1;  // allowed range of field 1586
    std::array<float, 4> plot_limits{};            // x_min, x_max, y_min, y_max
    std::array<float, 4> selected_rectangle{};     // x from, x to, y from, y to
    bool band_active = false;
    std::array<float, 2> band_start{}, band_end{};  // in plot units
    bool plot_drawn = false;
    std::string instrument_name = std::string(12, ' ');
    int horizontal_pixels = 0, vertical_pixels = 0, pixels_per_frame = 0;
    bool instrument_known = false;
    // The orientation set by the last numor shown can serve the hkl
    // read-out (false after a refused, singular UB matrix, or before any).
    bool ub_usable = false;
    bool load_settings = false;
    std::string instrument_file = std::string(512, ' ');
    std::string searched_numor_path = std::string(512, ' ');
    bool numors_read = false;
    std::array<std::string, 100> year_list;
    std::array<float, 8> saved_geometry{};
};

struct Loaded_Numor_List {
    std::vector<instrument::Numor_Sxtal_Record> records;  // record k at records[k - 1]
    int first = 0, last = 0;
    int count = 0;
    int current_numor = 0;
    int current_index = 0;  // 1-based, 0 when the current numor is not loaded
    int maximum_pixel = 1, maximum_frame = 1;
};

struct User_UB_Matrix {
    core::Mat3<float> ub{};
    bool given = false;
};

struct Numor_Dir_Listing {
    std::vector<std::string> names;  // 60 characters each
    std::vector<int> numbers;        // -1 where the name is not a numor number
};

// Cell (c, r), both from 1, at cells[(c - 1) + (r - 1) * columns].
struct Plot2D_Map {
    int columns = 0, rows = 0;
    std::vector<float> cells;
    std::vector<float> x_axis, y_axis;
    int n_cells = 0;

    float& at(int c, int r) { return cells[static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns)]; }
    float at(int c, int r) const { return cells[static_cast<std::size_t>(c - 1) + static_cast<std::size_t>(r - 1) * static_cast<std::size_t>(columns)]; }
};

struct Cut_Profile_Data {
    std::array<std::array<float, 2>, Cut_Point_Count> points{};  // x, y in map units
    std::array<float, Cut_Point_Count> intensities{};
    std::vector<float> scan_values;  // one per frame
    // Why the last computation fell short (blank when it did not); the
    // windowed caller shows it as an information message.
    std::string message;
};

Detector_Mode_State& Detector_Mode() noexcept;
Loaded_Numor_List& Loaded_Numors() noexcept;
User_UB_Matrix& User_UB() noexcept;
Numor_Dir_Listing& Dir_Listing() noexcept;
Plot2D_Map& Frame_Map() noexcept;
Cut_Profile_Data& Cut_Data() noexcept;

// The record at the current index, or nullptr when the index is outside
// 1 .. the records held.
const instrument::Numor_Sxtal_Record* Current_Numor_Record() noexcept;

// Index (from 1) of the first record with that numor number, 0 when there is
// none or the list is empty. When found, field 1586 ranges over 1 .. the
// record's frames, the current frame becomes 1 and the frames count the
// record's frames.
void Find_Loaded_Numor(int numor, int& index);

// Pixel and frame (from 1) of the largest count of the current numor, frame
// by frame and pixel by pixel within a frame, the first of equal values
// winning; 1 and 1 without frames, pixels or a current numor. Pixels beyond
// those the record holds are not read.
void Find_Numor_Maximum();

// The 18 fields of dialog 165 that depend on a numor being shown.
inline constexpr std::array<int, 18> Numor_Field_Ids = {2023, 2017, 2019, 2021, 1585, 2022, 2016, 2018, 2020,
                                                        2024, 1586, 1587, 1588, 1641, 1589, 1596, 1591, 1590};

// How the fields are switched; the windowed dialog installs the toolkit's
// setter. Without one nothing is called.
using Field_State_Setter = std::function<void(int field_id, bool enabled)>;
void Set_Field_State_Setter(Field_State_Setter setter);
void Set_Numor_Fields_State(bool enabled);

}  // namespace kestrel::tracewell
