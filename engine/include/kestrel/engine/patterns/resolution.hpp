// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental resolution of each pattern: the record read from the
// pattern's resolution file (".irf", unit 13), its reader, its block of the
// listing, and the instrumental widths it gives each reflection. Depends on
// the engine's limits, lazy blocks and (in the routines) the job.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/lazy_block.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;

inline constexpr int Irf_Max_Rows = 400;  // rows of one resolution table
inline constexpr int Irf_Line_Length = 132;

// The resolution table of a pattern: abscissa (2-theta or energy for Res 4
// and 8, d-spacing for time of flight) and seven columns; row i at [i - 1].
struct Irf_Table_Data {
    int Count = 0;
    std::array<float, Irf_Max_Rows> X{};
    std::array<float, Irf_Max_Rows> Gauss{};    // Gaussian half width, or sigma^2
    std::array<float, Irf_Max_Rows> Lorentz{};  // Lorentzian half width, or gamma
    std::array<float, Irf_Max_Rows> Alpha{}, Beta{};
    std::array<float, Irf_Max_Rows> Shift{};  // microseconds
    std::array<float, Irf_Max_Rows> S_L{}, D_L{};
    // The abscissae of rows 1..Count do not decrease (set by the reader once
    // a section is read; false makes the lookup scan the rows).
    bool Ordered = false;
    bool operator==(const Irf_Table_Data&) const = default;
};

// What the resolution file gave one pattern.
struct Irf_Pattern_Data {
    bool Irf_Has_Wave = false, Irf_Has_Polarisation = false, Irf_Has_Range = false,
         Irf_Has_Cthm = false, Irf_Has_Geometry = false, Irf_Has_Asymmetry = false,
         Irf_Has_Sigma_Gamma_Table = false, Irf_Has_Alpha_Beta_Table = false,
         Irf_Has_Shift_Table = false;
    // U V W X Y Z of wavelength 1 ([0]) and 2 ([1]); with Res = -1 the
    // fourth and fifth are Eta and X.
    std::array<std::array<float, 6>, 2> UVWXYZ{};
    float Zero_i = 0.0f, Dtt1_i = 0.0f, Dtt2_i = 0.0f, TwoThetaBank = 0.0f;
    float Zerot_i = 0.0f, Dtt1t_i = 0.0f, Dtt2t_i = 0.0f, xcross_i = 0.0f, wcross_i = 0.0f;
    float Sig2_i = 0.0f, Sig1_i = 0.0f, Sig0_i = 0.0f;
    float Gamma2_i = 0.0f, Gamma1_i = 0.0f, Gamma0_i = 0.0f;
    float Alpha0_i = 0.0f, Beta0_i = 0.0f, Alpha1_i = 0.0f, Beta1_i = 0.0f;
    float Alpha0t_i = 0.0f, Beta0t_i = 0.0f, Alpha1t_i = 0.0f, Beta1t_i = 0.0f;
    Lazy_Block<Irf_Table_Data> Irf_Table;  // made when a section writes a row
    bool operator==(const Irf_Pattern_Data&) const = default;
};

// The resolution data of a job (reset with the state before a control file
// is read). The file of one pattern may stay open on unit 13 for the next
// pattern that names the same file; Keep_Open and Lines_Read follow it.
struct Irf_Data {
    std::string Title;  // first line of the file last opened
    std::vector<Irf_Pattern_Data> pattern = std::vector<Irf_Pattern_Data>(NPATT);
    bool Keep_Open = false;
    int Lines_Read = 0;  // lines of the open file read so far (for messages)
    bool operator==(const Irf_Data&) const = default;
};

// Reads the section of pattern k (1-based) from its resolution file into the
// job's Irf_Data and the pattern's control values. An unopenable file, more
// than 80 patterns and an unusable table or resolution line (the file and
// line named) set the engine's error; an unreadable line-by-line lookup table
// ends the run through Stop_Warning_Box.
void Read_Irf_File(Engine_Job& job, int k);

// The number of items of text separated by sep (a blank by default): 0 for
// an empty text, else 1 plus the places where a separator is followed by a
// character that is not one. The text is left-adjusted, its trailing blanks
// ignored.
int Count_Line_Items(std::string_view text, char sep = ' ');

// Writes the resolution block of pattern k (1-based) to the listing (unit 7);
// a time-of-flight table zeroes the analytical coefficients it replaces.
void Write_Irf_Summary(Engine_Job& job, int k);

// The values of one table lookup: the row found (or rows interpolated)
// columns; found false when nothing is to be set.
struct Irf_Lookup {
    bool found = false;
    bool between = false;  // interpolate between row and row + 1
    int row = 0;           // 0-based
    float dx = 0.0f, span = 1.0f;  // x - X(row) and X(row + 1) - X(row)
    float at(const std::array<float, Irf_Max_Rows>& col) const noexcept {
        const std::size_t i = static_cast<std::size_t>(row);
        return between ? col[i] + (col[i + 1] - col[i]) * dx / span : col[i];
    }
};

// Row 1 below the first abscissa, row N at or above the last, else linear
// interpolation in the interval Xi <= x < X(i+1) (found by bisection in a
// non-decreasing table, by the first such interval otherwise); nothing when
// the table is empty or no interval holds x.
Irf_Lookup Irf_Table_Lookup(const Irf_Table_Data& t, float x) noexcept;

// The instrumental terms of one reflection; a field is written only when
// its flag is set.
struct Irf_Reflection_Terms {
    bool set_widths = false, set_asymmetry = false, set_alpha_beta = false, set_shift = false;
    float GGI = 0.0f, CCI = 0.0f, SL_I = 0.0f, DL_I = 0.0f, ALFI = 0.0f, BETI = 0.0f;
};

// The widths of a reflection of a constant-wavelength or energy-dispersive
// pattern by res: w the wavelength set (1 or 2), x the position, a =
// tan^2(theta) (or E^2), b = tan(theta) (or E), c = cos(theta) (or 1).
Irf_Reflection_Terms Irf_Reflection_Widths(const Irf_Pattern_Data& d, int res, int w, float x, float a, float b,
                                           float c) noexcept;
// The time-of-flight terms of a reflection at d-spacing dsp from the tables.
Irf_Reflection_Terms Irf_Reflection_Tables(const Irf_Pattern_Data& d, float dsp) noexcept;

// Fill GGI, CCI, SL_I, DL_I (and ALFI, BETI) of reflection r in pattern k
// (both 1-based) of the job's reflection arrays.
void Irf_Widths(Engine_Job& job, int k, int w, int r, float x, float a, float b, float c);
void Irf_Table_Interpolate(Engine_Job& job, int k, int r, float d);

}  // namespace kestrel::engine
