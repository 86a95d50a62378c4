// SPDX-License-Identifier: GPL-3.0-or-later
// The records shared by the reflection lists and the profile calculation:
// the packed reflection code, the per-point run of contributing reflections,
// the ring of per-reflection derivative rows, the layout of the per-reflection
// arrays, the parameter slots the profile reads, the profile codes, the
// per-(phase, pattern) shape values and the peak record of the shape
// routines. Depends on the engine's arrays, limits and state.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kestrel/crystal/peak_state.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/reflections/reflection_state.hpp"

namespace kestrel::engine {

struct Engine_State;

// ---- Packed reflection code (IREFS) -------------------------------------------
//
// code = (l + 128) + 256 (k + 128) + 65536 (h + 128) + 2^24 w + 2^27 p for
// phases 1..8; phases 9..16 store the negative of the same sum with p - 8.
// Each index has 8 bits, the wavelength component 3 bits.

inline constexpr int Reflection_Index_Min = -128;
inline constexpr int Reflection_Index_Max = 127;

struct Reflection_Code {
    int h = 0, k = 0, l = 0;
    int wavelength = 1;  // 1 or 2
    int phase = 1;       // 1..16
    bool operator==(const Reflection_Code&) const = default;
};

// The code of a reflection, or nothing when an index lies outside -128..127,
// the wavelength component outside 0..7 or the phase outside 1..16 (the code
// cannot hold them).
constexpr std::optional<int> Encode_Reflection_Code(int h, int k, int l, int wavelength,
                                                    int phase) noexcept {
    auto in_byte = [](int v) { return v >= Reflection_Index_Min && v <= Reflection_Index_Max; };
    if (!in_byte(h) || !in_byte(k) || !in_byte(l)) return std::nullopt;
    if (wavelength < 0 || wavelength > 7 || phase < 1 || phase > NPHT) return std::nullopt;
    const int p = phase <= 8 ? phase : phase - 8;
    const int sum = (l + 128) + 256 * (k + 128) + 65536 * (h + 128) + (wavelength << 24) + (p << 27);
    return phase <= 8 ? sum : -sum;
}

constexpr Reflection_Code Decode_Reflection_Code(int code) noexcept {
    const int q = code / (1 << 27);  // truncated towards zero
    const int a = code < 0 ? -code : code;
    Reflection_Code r;
    r.phase = q >= 0 ? q : 8 - q;
    r.wavelength = (a >> 24) % 8;
    r.h = ((a >> 16) % 256) - 128;
    r.k = ((a >> 8) % 256) - 128;
    r.l = (a % 256) - 128;
    return r;
}

// The builders' form: the code in code, or false with the engine's error set
// to " => Reflection indices outside -128..127 cannot be stored: h k l = ..."
// (or the phase and wavelength message) and the line written through the
// message service; code is then left alone.
bool Pack_Reflection_Code(int h, int k, int l, int wavelength, int phase, int& code);

// ---- Per-point run of contributing reflections (KR) ----------------------------
//
// KR = last * MaxREFLX + first (1-based slots). KR = MaxREFLX (first 0,
// last 1) marks a point of an excluded region; first 0 or last 0 a point no
// reflection reaches.

struct Point_Run {
    int first = 0, last = 0;
    bool operator==(const Point_Run&) const = default;
};

// The packed run, or nothing when a slot is outside 0..MaxREFLX - 1 or
// MaxREFLX is not positive. 64-bit: with MaxREFLX above 46340 (a dimension
// file may give one) last * MaxREFLX + first no longer fits 32 bits.
constexpr std::optional<std::int64_t> Pack_Point_Run(int first, int last, int max_reflx) noexcept {
    if (max_reflx <= 0 || first < 0 || last < 0 || first >= max_reflx || last >= max_reflx)
        return std::nullopt;
    return static_cast<std::int64_t>(last) * max_reflx + first;
}

constexpr Point_Run Decode_Point_Run(std::int64_t kr, int max_reflx) noexcept {
    if (max_reflx <= 0) return {};
    return {static_cast<int>(kr % max_reflx), static_cast<int>((kr / max_reflx) % max_reflx)};
}

constexpr std::int64_t Excluded_Point_Run(int max_reflx) noexcept { return max_reflx; }
constexpr bool Is_Excluded_Point(std::int64_t kr, int max_reflx) noexcept { return kr == max_reflx; }
constexpr bool Point_Has_Reflections(const Point_Run& r) noexcept { return r.first != 0 && r.last != 0; }

// ---- Ring of derivative rows ----------------------------------------------------
//
// Reflection k (1-based) uses row (k mod MaxOVERL) + 1 of DERSTO, TANN, TANN2
// and HSS; reflections k and k + MaxOVERL share it. Rows are 0-based here.
constexpr int Ring_Row(int k, int max_overl) noexcept { return max_overl <= 0 ? 0 : k % max_overl; }

// ---- The per-reflection arrays by slot -------------------------------------------
//
// Slots and patterns are 0-based (slot s is reflection k = s + 1). The six
// REFS values of a reflection are its columns:
enum Refs_Column : int {
    Refs_Fwhm = 0,       // FWHM used by the profile
    Refs_Position = 1,   // peak position in the pattern's abscissa
    Refs_Intensity = 2,  // intensity factor
    Refs_D = 3,          // sin^2(theta) at set-up, then d
    Refs_Alpha = 4,      // time-of-flight rise constant
    Refs_Beta = 5,       // time-of-flight decay constant
};

// The element (slot, pattern) of an array with a reflection and a pattern
// index; REFS_at the value (slot, column, pattern).
template <class T>
T& Reflection_At(Engine_Array<T>& a, int slot, int pattern) noexcept {
    return a.data[static_cast<std::size_t>(slot + a.extent[0] * pattern)];
}
template <class T>
const T& Reflection_At(const Engine_Array<T>& a, int slot, int pattern) noexcept {
    return a.data[static_cast<std::size_t>(slot + a.extent[0] * pattern)];
}
inline float& REFS_at(Engine_Array<float>& refs, int slot, int column, int pattern) noexcept {
    return refs.data[static_cast<std::size_t>(slot + refs.extent[0] * (column + 6 * pattern))];
}
inline float REFS_at(const Engine_Array<float>& refs, int slot, int column, int pattern) noexcept {
    return refs.data[static_cast<std::size_t>(slot + refs.extent[0] * (column + 6 * pattern))];
}
// DERSTO(row, q), both 0-based.
inline float& DERSTO_at(Engine_Array<float>& d, int row, int q) noexcept {
    return d.data[static_cast<std::size_t>(row + d.extent[0] * q)];
}

// ---- Parameter slots read by the profile ------------------------------------------
//
// 1-based, as the control file numbers them; the accessors below turn them
// into the tables' 0-based places.
namespace phase_slot {
inline constexpr int Scale = 1, Bov = 2, U = 3, V = 4, W = 5;
inline constexpr int Metric_A = 6;  // A..F: 6..11
inline constexpr int Pref1 = 12, Pref2 = 13, Asy1 = 14, X = 15, Y = 16, Shape1 = 17;
inline constexpr int Extinction = 17;   // time of flight
inline constexpr int Strain_First = 18;  // 18..32
inline constexpr int Strain_Xi = 33;
inline constexpr int GauSiz = 34;
inline constexpr int Asy2 = 35, Asy3 = 36, Asy4 = 37;
inline constexpr int Shift1 = 38, Shift2 = 39, Shift3 = 40;
inline constexpr int S_L = 41, D_L = 42;
inline constexpr int Absorption1 = 41, Absorption2 = 42;  // time of flight
inline constexpr int U2 = 43, V2 = 44, W2 = 45;
inline constexpr int Ur = 46, Vr = 47, Wr = 48, Etar0 = 49, Xr = 50;
inline constexpr int Size_First = 51;  // 51..59
inline constexpr int Size_Rule_Base = 50;  // size selection rule i owns 50 + i
inline constexpr int Shift_Rule_Base = 63;  // shift selection rule i owns 63 + i
inline constexpr int Shift2_First = 64;  // 64..69
inline constexpr int Shift4_First = 70;  // 70..84
inline constexpr int Zero_ph = 95, SyCos_ph = 96, SySin_ph = 97;
// March-Dollase value and fraction of preferred-orientation axis m (1..5).
constexpr int March_Value(int m) noexcept { return 83 + 2 * m; }
constexpr int March_Fraction(int m) noexcept { return 84 + 2 * m; }
}  // namespace phase_slot

namespace pattern_slot {
inline constexpr int Zero = 1, SyCos = 2, SySin = 3;
inline constexpr int Dtt1 = 2, Dtt2 = 3, StE1 = 2, StE2 = 3;
inline constexpr int Zerot = 4, Dtt1t = 5, Dtt2t = 6, X_Cross = 7, Width = 8;
inline constexpr int Lambda = 9, Bank_2Theta = 9;
inline constexpr int P0_mabs = 10, Cp_mabs = 11, Tau_mabs = 12, Lambda_rat = 13;
inline constexpr int Background_First = 14;
}  // namespace pattern_slot

// Value and parameter number of a slot (1-based slot; 0-based pattern and
// phase). A pattern whose phase block was never written reads as zeros.
float Phase_Param(const Engine_State& s, int pattern, int phase, int slot) noexcept;
int Phase_Param_Number(const Engine_State& s, int pattern, int phase, int slot) noexcept;
float Pattern_Param(const Engine_State& s, int pattern, int slot) noexcept;
int Pattern_Param_Number(const Engine_State& s, int pattern, int slot) noexcept;

// ---- Profile codes (Npr of a phase in a pattern) ---------------------------------
enum Profile_Code : int {
    Npr_Gaussian = 0,
    Npr_Lorentzian = 1,
    Npr_Modified_Lorentzian = 2,
    Npr_Intermediate_Lorentzian = 3,
    Npr_Tripled_PVoigt = 4,
    Npr_PVoigt = 5,
    Npr_Pearson_VII = 6,
    Npr_TCH_PVoigt = 7,
    Npr_Numerical = 8,
    Npr_Tof = 9,
    Npr_Tof_Crossover = 10,
    Npr_Split_PVoigt = 11,
    Npr_PVoigt_Axial = 12,
    Npr_Tof_Full = 13,
};

// ---- The peak being evaluated ---------------------------------------------------
//
// Filled by a profile routine (or an output writer) before each call of the
// shape routines and passed to them; one per calculation, never shared
// between threads.
struct Peak_Context {
    int Phase_Index = 1;  // 1..16
    bool Asym_Flag = false, Asym_Pair_Flag = false;
    float Delta = 0.0f;  // point abscissa minus peak position
    float Fwhm = 0.0f;   // H; the left FWHM of the split pseudo-Voigt
    float Fwhm_Right = 0.0f;
    float Dlog_Dx = 0.0f;  // output: -(dF/dx)/F
    float Tri_X = 0.0f, Tri_Y = 0.0f, Tri_Split = 0.0f;
    float Asym_SL = 0.0f, Asym_DL = 0.0f;
    float Point_Pos = 0.0f, Peak_Pos = 0.0f;
    float dF_dPos = 0.0f, dF_dFwhm = 0.0f, dF_dEta = 0.0f, dF_dSL = 0.0f, dF_dDL = 0.0f;
    float Tof_Alpha = 0.0f, Tof_Beta = 0.0f, Tof_Fwhm_G = 0.0f, Tof_Eta = 0.0f, Tof_Kappa = 0.0f,
          Tof_Dspacing = 0.0f;
    // The axial-divergence set-up of codes 7 and 12 when the calculation
    // keeps its own (one per thread); the library's shared one otherwise.
    crystal::Asym_Setup_Cache* Asym_Cache = nullptr;
    // The caller reads only the value: codes 7 and 12 then form no
    // derivative (the dF_d fields are left as they were).
    bool Value_Only = false;
};

// The first slot (0-based) of phase p's block (0-based p) in a pattern: the
// sum of the counts of the phases before it.
int Phase_Block_Offset(const Reflection_State& r, int pattern, int phase) noexcept;

}  // namespace kestrel::engine
