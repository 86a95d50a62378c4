// SPDX-License-Identifier: GPL-3.0-or-later
// What the structure files of a refined job share: the title texts, the
// atoms of a phase, fixed fields, value-with-sigma texts and the refined
// value and deviation of a parameter number. Internal to the engine's
// outputs.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/engine/job/job.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine::structure_files {

inline std::size_t ix(int i) { return static_cast<std::size_t>(i); }

inline std::string trimmed(std::string_view s) { return std::string(core::trim_right(s)); }

// The job's title: characters 5 on when it begins with "COMM", else whole;
// trailing blanks removed.
inline std::string title_text(const Engine_Job& job) {
    std::string_view t = job.state.kept.header.Title;
    if (t.substr(0, 4) == "COMM") t.remove_prefix(4);
    return trimmed(t);
}

// The first atom (0-based in the table) and the atom count of phase p
// (1-based), kept within the table.
struct Atom_Range {
    int first = 0, count = 0;
};
inline Atom_Range atom_range(const Engine_State& st, int p) {
    int first = 0;
    for (int q = 0; q < p - 1 && q < NPHT; ++q) first += std::max(st.r.phase[ix(q)].Nat, 0);
    const int total = static_cast<int>(st.r.atoms.size());
    first = std::min(first, total);
    const int n = p >= 1 && p <= NPHT ? std::clamp(st.r.phase[ix(p - 1)].Nat, 0, total - first) : 0;
    return {first, n};
}

// One value in a fixed field of the format layer, such as "(F12.4)".
template <class T>
std::string fixed(std::string_view format, T v) {
    return setup_out::records(format, v).at(0);
}

// A value with its deviation as the CIF writers join it (a field of n
// characters, blank-padded).
inline std::string value_sigma(float value, float sigma, std::size_t n = 30) {
    std::string t(n, ' ');
    core::Value_Sigma_Text(value, sigma, t);
    return t;
}

// The refined value and deviation of parameter q (VALX and SVALX hold
// element q at [q]); 0 for a parameter number outside the arrays.
inline float refined_value(const Engine_Job& job, int q) {
    const auto& v = job.arrays.VALX.data;
    return q > 0 && ix(q) < v.size() ? v[ix(q)] : 0.0f;
}
inline float refined_sigma(const Engine_Job& job, int q) {
    const auto& v = job.arrays.SVALX.data;
    return q > 0 && ix(q) < v.size() ? v[ix(q)] : 0.0f;
}

// A text blank-padded or cut to n characters.
inline std::string padded(std::string_view s, std::size_t n) { return setup_out::padded(s, n); }

}  // namespace kestrel::engine::structure_files
