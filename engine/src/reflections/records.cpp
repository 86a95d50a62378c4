// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/reflections/records.hpp"

#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {

// Packs reflection indices into one integer code, reads refinable parameters with range checks,
// and locates a phase's block in the reflection list. Patterns and phases count from 0 in the
// readers, while parameter slots count from 1. An index outside its range gives 0, which a caller
// cannot tell from a stored 0. A failed packing leaves the output code untouched and reports
// through both the session error and the message output.
bool Pack_Reflection_Code(int h, int k, int l, int wavelength, int phase, int& code) {
    if (const auto c = Encode_Reflection_Code(h, k, l, wavelength, phase)) {
        code = *c;
        return true;
    }
    auto in_byte = [](int v) { return v >= Reflection_Index_Min && v <= Reflection_Index_Max; };
    std::string text;
    // The encoder gives no reason for a refusal, so it is worked out here: phase and wavelength
    // are named once all three indices are known to fit.
    if (!in_byte(h) || !in_byte(k) || !in_byte(l))
        text = " => Reflection indices outside -128..127 cannot be stored: h k l =" + core::fmt_int(h, 5) +
               core::fmt_int(k, 5) + core::fmt_int(l, 5);
    else
        text = " => Reflection code cannot hold phase" + core::fmt_int(phase, 4) + " and wavelength" +
               core::fmt_int(wavelength, 3);
    engine_session().error.set(text);
    Write_Message(text);
    return false;
}

namespace {
bool slot_ok(int slot, int extent) noexcept { return slot >= 1 && slot <= extent; }
}  // namespace

float Phase_Param(const Engine_State& s, int pattern, int phase, int slot) noexcept {
    if (pattern < 0 || pattern >= NPATT || phase < 0 || phase >= NPHT || !slot_ok(slot, MPAR)) return 0.0f;
    return s.r.phase_params[pattern].get().Par_Value[phase][slot - 1];
}
int Phase_Param_Number(const Engine_State& s, int pattern, int phase, int slot) noexcept {
    if (pattern < 0 || pattern >= NPATT || phase < 0 || phase >= NPHT || !slot_ok(slot, MPAR)) return 0;
    return s.r.phase_params[pattern].get().Par_Number[phase][slot - 1];
}
float Pattern_Param(const Engine_State& s, int pattern, int slot) noexcept {
    if (pattern < 0 || pattern >= NPATT || !slot_ok(slot, NGL)) return 0.0f;
    return s.r.pattern_params[pattern].Glb_Value[slot - 1];
}
int Pattern_Param_Number(const Engine_State& s, int pattern, int slot) noexcept {
    if (pattern < 0 || pattern >= NPATT || !slot_ok(slot, NGL)) return 0;
    return s.r.pattern_params[pattern].Glb_Number[slot - 1];
}

// Sums the counts of the phases before this one: with counts 10, 20 and 5, phase 2 starts at
// offset 30. Phase 0 gives 0.
int Phase_Block_Offset(const Reflection_State& r, int pattern, int phase) noexcept {
    if (pattern < 0 || pattern >= NPATT) return 0;
    int offset = 0;
    for (int p = 0; p < phase && p < NPHT; ++p) offset += r.Phase_Reflection_Count[pattern][p];
    return offset;
}

}  // namespace kestrel::engine
