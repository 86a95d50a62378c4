// SPDX-License-Identifier: GPL-3.0-or-later
// The diffraction-pattern record: one measured powder pattern with its texts,
// measurement values, flags and point arrays; its allocation and partial
// release, and the pattern module's error state. Depends on lib/core only.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

// Declared lengths of the record's texts.
inline constexpr std::size_t Pattern_Title_Length = 180;
inline constexpr std::size_t Pattern_Kind_Length = 20;
inline constexpr std::size_t Pattern_Label_Length = 30;
inline constexpr std::size_t Pattern_Path_Length = 512;

// The largest real and its negative: ymin and ymax of a pattern without points.
inline constexpr float Pattern_Huge = 3.4028235E38f;

struct Diffraction_Pattern {
    std::string title = std::string(Pattern_Title_Length, ' ');
    std::string radiation_kind = std::string(Pattern_Kind_Length, ' ');
    std::string scat_var = std::string(Pattern_Kind_Length, ' ');
    std::string x_axis_label = std::string(Pattern_Label_Length, ' ');
    std::string y_axis_label = std::string(Pattern_Label_Length, ' ');
    std::string format_label = std::string(Pattern_Kind_Length, ' ');
    std::string file_name = std::string(Pattern_Path_Length, ' ');
    std::string file_directory = std::string(Pattern_Path_Length, ' ');
    float xmin = 0.0f;
    float xmax = 0.0f;
    float ymin = 0.0f;
    float ymax = 0.0f;
    float reserved_factor = 0.0f;
    float monitor = 0.0f;
    float norm_monitor = 0.0f;
    float count_time = 0.0f;
    float step = 0.0f;
    float sample_temperature = 0.0f;
    float setpoint_temperature = 0.0f;
    int npts = 0;
    bool constant_step = false;
    bool y_ready = false;
    bool calc_ready = false;
    bool background_ready = false;
    bool sigma_ready = false;
    bool sigma_is_variance = true;
    bool x_allocated = false;
    bool y_allocated = false;
    bool calc_allocated = false;
    bool background_allocated = false;
    bool sigma_allocated = false;
    bool status_allocated = false;
    // K-alpha1, K-alpha2, their ratio, K-beta, and a fifth value.
    std::array<float, 5> wavelengths{};
    // Point arrays, 0-based: point i of the files is element i - 1. An array
    // that is not allocated is empty.
    std::vector<float> x;
    std::vector<float> y;
    std::vector<float> sigma;
    std::vector<int> point_status;
    std::vector<float> y_calc;
    std::vector<float> background;
    std::vector<int> merge_count;
};

// Sizes all seven point arrays to count (stored in npts first when given), or
// to the npts already held: point_status filled with 1, the others with 0,
// their flags raised. npts below 1 sets " Attempt to allocate
// Diffraction_Pattern with 0-dimension " and touches no array. Never clears
// the error state.
void Allocate_Pattern(Diffraction_Pattern& pattern, std::optional<int> count = std::nullopt);
void Allocate_Pattern_Entry(Diffraction_Pattern& pattern, std::optional<int> count = std::nullopt);

// Releases the arrays that the mode (upper-cased, trailing blanks ignored)
// names: "DATA" y_calc, background, sigma, point_status; "DATAS" y_calc,
// background, point_status; "RIETV" point_status; "GRAPH" y_calc and
// background. Any other mode does nothing. status_allocated, x, y and
// merge_count are never touched.
void Free_Pattern_Arrays(Diffraction_Pattern& pattern, std::string_view mode);

// The pattern module's error state.
void Clear_Pattern_Error() noexcept;
bool Pattern_Error() noexcept;
const std::string& Pattern_Error_Message() noexcept;
// Where the last failing reader stopped: the file (without its directory) and
// its 1-based line, 0 when the failure belongs to no line (a missing file).
const std::string& Pattern_Error_File() noexcept;
int Pattern_Error_Line() noexcept;

}  // namespace kestrel::instrument
