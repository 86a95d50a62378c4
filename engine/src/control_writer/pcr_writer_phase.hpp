// SPDX-License-Identifier: GPL-3.0-or-later
// What the phase blocks of the control-file writer share: short names of the
// formatted values, the atoms of a phase in the shared atom table, and the
// values and codes of a phase's slots in one pattern.
#pragma once

#include <algorithm>
#include <string>

#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "../control_file/pcr_lines.hpp"

namespace kestrel::engine::pcr_writer {

using pcr_lines::trimmed;

inline core::Fmt_Value I(long long v) { return Int_Value(v); }
inline core::Fmt_Value R(float v) { return Real_Value(v); }
inline core::Fmt_Value T(std::string_view v) { return Text_Value(v); }

inline std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The first atom of a phase (0-based index in the table) and its count,
// both held to the table.
struct Phase_Atoms {
    int first = 0, count = 0;
};
inline Phase_Atoms atoms_of(const Engine_State& st, int phase) {
    int first = 0;
    for (int q = 0; q < phase - 1; ++q) first += std::max(0, st.r.phase[at(q)].Nat);
    first = std::min(first, NATS);
    const int count = std::clamp(st.r.phase[at(phase - 1)].Nat, 0, NATS - first);
    return {first, count};
}

// The slots (1-based) of a phase in a pattern (1-based).
struct Slots {
    const float* value;
    const float* code;
    core::Fmt_Value v(int slot) const { return R(value[slot - 1]); }
    core::Fmt_Value c(int slot) const { return R(code[slot - 1]); }
};
inline Slots slots_of(Engine_State& st, int phase, int pattern) {
    Phase_Params_Block& b = st.r.phase_params[at(pattern - 1)].ref();
    return {b.Par_Value[at(phase - 1)].data(), b.Par_Code[at(phase - 1)].data()};
}

// A text as the writer's fields take it: trailing blanks removed, then
// blank-padded to at least n characters (a longer text is kept whole).
inline std::string padded(const std::string& s, std::size_t n) {
    std::string r = trimmed(s);
    if (r.size() < n) r.resize(n, ' ');
    return r;
}

}  // namespace kestrel::engine::pcr_writer

namespace kestrel::engine::pcr_writer {
// The form-factor lines of an atom whose |N_t| is 4 or 5, with the harmonics
// of a "SASH" atom and, for N_t 5, the betas (the crystal atoms' block).
void write_form_factor_lines(Engine_State& st, Pcr_Writer_Context& out, const Atom_Entry& a);
// The next harmonics record of the job's SASH atoms (the writer's counter
// advances): its kind, count and local frame, then its terms line.
void write_sash_record(Engine_State& st, Pcr_Writer_Context& out);
// The nine elements of signed rotation code c (an entry of the table of
// proper rotations, negated for c < 0; zeros for 0 or a code outside the
// table), row by row, then a phase: a magnetic or displacement matrix line.
std::vector<core::Fmt_Value> matrix_values(int c, float phase);
}  // namespace kestrel::engine::pcr_writer
