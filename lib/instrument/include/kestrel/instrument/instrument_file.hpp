// SPDX-License-Identifier: GPL-3.0-or-later
// The current instrument: the diffractometer record, the crystal's orientation
// on it, the reader of instrument description files, the in-place update of
// their wavelength and UB rows, and the routines that set the orientation.
// Failures go to the numor error pair (instrument_state.hpp), which none of
// these routines clears on entry. Depends on lib/core (views, 3x3 maths).
#pragma once

#include "kestrel/core/math3d.hpp"
#include "kestrel/core/views.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::instrument {

inline constexpr int Max_Ang_Motors = 15;
inline constexpr int Max_Disp_Motors = 10;
// Largest pixel count along one side of a detector, and largest efficiency
// map, taken from a description file (the built-in Laue detector has
// 2560 x 1980 pixels).
inline constexpr int Max_Detector_Side = 65536;
inline constexpr long long Max_Detector_Pixels = 1LL << 24;

// One instrument. Texts keep their declared lengths, blank-padded; arrays are
// 0-based (motor k of a file is index k - 1).
struct Diffractometer {
    std::string Info = std::string(80, ' ');
    std::string Name = std::string(12, ' ');
    std::string Geom = std::string(15, ' ');  // contains "Laue" for a Laue instrument
    std::string BL_Frame = std::string(6, ' ');
    std::string Dist_Units = std::string(4, ' ');
    std::string Angl_Units = std::string(4, ' ');
    std::string Det_Type = std::string(30, ' ');
    float Dist_Det = 0;
    float Lambda_Min = 0;
    float Lambda_Max = 0;
    float Vert_Size = 0;
    float Horiz_Size = 0;
    float Anode_Gap = 0;
    float Cathode_Gap = 0;
    int Vert_Pixels = 0;
    int Horiz_Pixels = 0;
    int Geom_Code = 0;
    int Ipsd = 0;
    core::Vec3<float> E1{};  // columns of the setting matrix
    core::Vec3<float> E2{};
    core::Vec3<float> E3{};
    int Num_Ang = 0;
    std::array<std::string, Max_Ang_Motors> Ang_Names;
    std::array<std::array<float, 2>, Max_Ang_Motors> Ang_Limits{};  // lower, upper
    std::array<float, Max_Ang_Motors> Ang_Offsets{};
    int Num_Disp = 0;
    std::array<std::string, Max_Disp_Motors> Disp_Names;
    std::array<std::array<float, 2>, Max_Disp_Motors> Disp_Limits{};
    std::array<float, Max_Disp_Motors> Disp_Offsets{};
    core::Vec3<float> Det_Offsets{};
    // Alphas(i, j): horizontal pixel i of vertical row j; not allocated until
    // first filled.
    std::optional<core::Matrix<float>> Alphas;

    Diffractometer() {
        Ang_Names.fill(std::string(12, ' '));
        Disp_Names.fill(std::string(12, ' '));
    }
};

struct Sxtal_Orientation {
    bool Orient_Set = false;
    float Wave = 0;
    core::Mat3<float> UB{};      // Setting x the UB given
    core::Mat3<float> UB_Inv{};
    core::Mat3<float> Setting{};
};

// Whether Geom names a Laue instrument ("Laue", exact case).
bool Is_Laue_Instrument(const Diffractometer& d) noexcept;

// The setting matrix of the instrument: columns E1, E2, E3.
core::Mat3<float> Instrument_Setting_Matrix(const Diffractometer& d) noexcept;

// Reads a description file into the current instrument (and the orientation
// when the file holds a UBMAT); Current_Instrm_Set on success. Failures:
// "Error opening the file: <name>" or "Error in file: <name><what>".
void Read_Current_Instrm(std::string_view file_name);

// Orientation from a wavelength, a UB and a setting matrix (identity when
// absent): UB = Setting x ub. A matrix whose determinant is negligible
// against the product of its column lengths (|det| <= 1e-6 |c1||c2||c3|, a
// test that does not depend on the cell's size) is refused with "Singular UB
// or Setting Matrix", keeping the orientation but for its Setting.
void Set_Instrument_UB(float wave, const core::Mat3<float>& ub,
                       const std::optional<core::Mat3<float>>& setting = std::nullopt);
void Set_Default_UB(float wave, const core::Mat3<float>& ub);

// Replaces the WAVE value and the three rows after UBMAT of a description
// file, keeping a byte copy of the old file in <name>.bak, and sets the
// orientation to (wave, setting of the instrument x ub). The file is written
// beside and renamed over the old one, so a failed write leaves it intact.
void Update_Current_Instrm(std::string_view file_name, const core::Mat3<float>& ub, float wave);

}  // namespace kestrel::instrument
