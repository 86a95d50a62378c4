// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/reflections/sort_reflections.hpp"

#include <algorithm>  // for std::stable_sort
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {
namespace {

void refuse(const std::string& text) {
    engine_session().error.set(text);
    Write_Message(text);
}

// Entries offset+1 .. offset+v of one column: entry offset+i takes the
// value of entry offset+P(i).
template <class T>
void move_block(Engine_Array<T>& a, std::size_t column_start, const std::vector<int>& perm,
                std::vector<T>& scratch) {
    if (!a.allocated) return;
    T* base = a.data.data() + column_start;
    scratch.assign(base, base + perm.size());
    for (std::size_t i = 0; i < perm.size(); ++i) base[i] = scratch[static_cast<std::size_t>(perm[i])];
}

template <class T>
void move_array(Engine_Array<T>& a, int offset, int pattern0, const std::vector<int>& perm) {
    std::vector<T> scratch;
    const std::size_t R = static_cast<std::size_t>(a.extent[0]);
    move_block(a, offset + R * pattern0, perm, scratch);
}

void move_refs(Engine_Array<float>& a, int offset, int pattern0, const std::vector<int>& perm) {
    std::vector<float> scratch;
    const std::size_t R = static_cast<std::size_t>(a.extent[0]);
    for (std::size_t c = 0; c < 6; ++c) move_block(a, offset + R * (c + 6 * pattern0), perm, scratch);
}

// The permutation of the odd-even transposition passes: a pair is exchanged
// unless K(i+1) - K(i) >= 0. For finite keys and enough passes this is the
// stable order by key, which a stable sort gives directly; keys that are not
// finite, or a pass limit that may stop the passes early, take the passes
// themselves.
std::vector<int> order_by_position(const std::vector<float>& key, int passes) {
    const int v = static_cast<int>(key.size());
    std::vector<int> perm(key.size());
    std::iota(perm.begin(), perm.end(), 0);
    const bool finite = std::all_of(key.begin(), key.end(), [](float x) { return std::isfinite(x); });
    // v passes of two sweeps always suffice.
    if (finite && passes >= v) {
        std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) { return key[a] < key[b]; });
        return perm;
    }
    for (int pass = 0; pass < passes; ++pass) {
        int exchanges = 0;
        for (int start : {0, 1})
            for (int i = start; i + 1 < v; i += 2) {
                const float d = key[perm[i + 1]] - key[perm[i]];
                if (!(d >= 0.0f)) {
                    std::swap(perm[i], perm[i + 1]);
                    ++exchanges;
                }
            }
        if (exchanges == 0) break;
    }
    return perm;
}

}  // namespace

bool Sort_Reflections(Engine_Job& job, int pattern, int passes, int phase) {
    auto& st = job.state;
    auto& a = job.arrays;
    if (pattern < 1 || pattern > NPATT || (phase != Sort_All_Phases && (phase < 1 || phase > NPHT))) {
        refuse(" => Sort_Reflections: no pattern" + core::fmt_int(pattern, 4) + " or phase" +
               core::fmt_int(phase, 5));
        return false;
    }
    const int n0 = pattern - 1;
    const auto& counts = st.r.reflections.Phase_Reflection_Count[n0];
    long long offset = 0, v = 0;
    if (phase == Sort_All_Phases) {
        const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
        for (int p = 0; p < nph; ++p) v += std::max(counts[p], 0);
    } else {
        for (int p = 0; p < phase - 1; ++p) offset += std::max(counts[p], 0);
        v = counts[phase - 1];
    }
    if (v <= 0) return true;
    const long long slots = a.REFS.allocated ? a.REFS.extent[0] : 0;
    if (offset + v > slots || !a.REFS.allocated || a.REFS.extent[2] < pattern) {
        refuse(" => Sort_Reflections: reflections" + core::fmt_int(offset + 1, 7) + " to" +
               core::fmt_int(offset + v, 7) + " of pattern" + core::fmt_int(pattern, 3) +
               " lie beyond the reflection arrays (" + core::fmt_int(slots, 7) + " slots)");
        return false;
    }
    const int off = static_cast<int>(offset);
    std::vector<float> key(static_cast<std::size_t>(v));
    for (int i = 0; i < v; ++i) key[i] = REFS_at(a.REFS, off + i, Refs_Position, n0);
    const std::vector<int> perm = order_by_position(key, passes);

    const auto& pc = st.r.pattern[n0];
    // The widths, the special-reflection mark and the resolution file's
    // terms travel with their reflections whatever the profile code: the
    // cycles read the mark, ICOD (always moved) and GGI for every code, so a
    // block of a code below 7 that stayed behind would give a reflection the
    // special parameters or the instrumental width of another.
    move_array(a.IREFS, off, n0, perm);
    move_refs(a.REFS, off, n0, perm);
    move_array(a.MLT, off, n0, perm);
    move_array(a.IHKL, off, n0, perm);
    move_array(a.ICOD, off, n0, perm);
    move_array(a.GAM, off, n0, perm);
    {
        move_array(a.HALFL, off, n0, perm);
        move_array(a.HALFG, off, n0, perm);
        move_array(a.SPEC_REF, off, n0, perm);
        if (pc.Res != 0 && (pc.Uni != 1 || pc.Res == 5)) {
            move_array(a.CCI, off, n0, perm);
            move_array(a.GGI, off, n0, perm);
        }
        if (pc.Res != 0 && pc.Uni != 1) {
            move_array(a.SL_I, off, n0, perm);
            move_array(a.DL_I, off, n0, perm);
        } else if (pc.Uni == 1 && pc.Res == 5) {
            move_array(a.ALFI, off, n0, perm);
            move_array(a.BETI, off, n0, perm);
        }
    }
    move_array(a.FF, off, n0, perm);
    move_array(a.CORR, off, n0, perm);
    move_array(a.ASFA, off, n0, perm);
    move_array(a.BSFA, off, n0, perm);
    // The per-reflection value of the hkl-dependent shift model 2, read by
    // reflection: it travels with its reflection.
    move_array(a.FHASEN, off, n0, perm);
    return true;
}

}  // namespace kestrel::engine
