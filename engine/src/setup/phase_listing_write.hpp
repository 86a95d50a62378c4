// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the phase listing's records: a format applied to values and the
// records sent to a unit (listing 7, summary 8), and the phase's slots read
// by their 1-based slot numbers. Depends on lib/core's format layer and the
// engine's state.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::phase_listing {

inline core::Fmt_Value I(long long v) { return core::Fmt_Value(v); }
inline core::Fmt_Value R(double v) { return core::Fmt_Value(v); }
inline core::Fmt_Value T(std::string_view v) { return core::Fmt_Value(v); }

// The records of a format with its values.
inline std::vector<std::string> records(std::string_view format, std::span<const core::Fmt_Value> values) {
    const core::Format f(format);
    std::vector<std::string> out;
    core::format_write(f, values, out);
    return out;
}
inline std::vector<std::string> records(std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    return records(format, std::span<const core::Fmt_Value>(values.begin(), values.size()));
}

inline void put(int unit, const std::vector<std::string>& recs) {
    for (const std::string& r : recs) core::unit_write_record(unit, r);
}
inline void put(int unit, std::string_view format, std::initializer_list<core::Fmt_Value> values) {
    put(unit, records(format, values));
}
inline void put(int unit, std::string_view format, std::span<const core::Fmt_Value> values) {
    put(unit, records(format, values));
}
inline void line(int unit, std::string_view text) { core::unit_write_record(unit, text); }

// A text padded with blanks (or cut) to its field width.
inline std::string field(std::string_view s, std::size_t w) {
    std::string r(s.substr(0, std::min(s.size(), w)));
    r.resize(w, ' ');
    return r;
}

// The value and the code of 1-based slot of phase p (1-based) in pattern t
// (1-based).
inline float slot_value(const Engine_State& st, int p, int t, int slot) {
    return st.r.phase_params[static_cast<std::size_t>(t - 1)].get().Par_Value[static_cast<std::size_t>(p - 1)]
        [static_cast<std::size_t>(slot - 1)];
}
inline float slot_code(const Engine_State& st, int p, int t, int slot) {
    return st.r.phase_params[static_cast<std::size_t>(t - 1)].get().Par_Code[static_cast<std::size_t>(p - 1)]
        [static_cast<std::size_t>(slot - 1)];
}
inline float& slot_value_ref(Engine_State& st, int p, int t, int slot) {
    return st.r.phase_params[static_cast<std::size_t>(t - 1)].ref().Par_Value[static_cast<std::size_t>(p - 1)]
        [static_cast<std::size_t>(slot - 1)];
}
inline float& slot_code_ref(Engine_State& st, int p, int t, int slot) {
    return st.r.phase_params[static_cast<std::size_t>(t - 1)].ref().Par_Code[static_cast<std::size_t>(p - 1)]
        [static_cast<std::size_t>(slot - 1)];
}

// The phase's slots by their control-file labels (1-based slot numbers).
namespace slot {
inline constexpr int Scale = 1, Bov = 2, U = 3, V = 4, W = 5, Cell = 6, Pref1 = 12, Pref2 = 13, Asy1 = 14,
                     X = 15, Y = 16, Shape1 = 17, Str1 = 18, Str2 = 19, Str3 = 20, LorStr = 33, GauSiz = 34,
                     Asy2 = 35, Asy3 = 36, Asy4 = 37, Shift1 = 38, Shift2 = 39, Shift3 = 40, S_L = 41, D_L = 42,
                     U_Lam2 = 43, V_Lam2 = 44, W_Lam2 = 45, U_Rght = 46, V_Rght = 47, W_Rght = 48,
                     EtaRght0 = 49, X_Rght = 50, LorSiz = 51, Alph0t = 60, Beta0t = 61, Alph1t = 62,
                     Beta1t = 63, Shift_Param = 63, MD_Axis = 85;
// Size coefficient i (from 1): Size1 is LorSiz, the next ones follow.
inline constexpr int size(int i) { return LorSiz + i - 1; }
// Scale factor k (from 1) of a phase with several scale factors or domains.
inline constexpr int scale_factor(int k) {
    if (k == 1) return Scale;
    if (k == 2) return Bov;
    if (k <= 5) return U + k - 3;
    if (k == 6) return Pref1;
    if (k <= 21) return Str3 + k - 7;
    return Asy3 + k - 22;
}
}  // namespace slot

}  // namespace kestrel::engine::phase_listing
