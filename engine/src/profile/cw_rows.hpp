// SPDX-License-Identifier: GPL-3.0-or-later
// What the constant-wavelength peak and profile loops share about a
// reflection row: its decoded code and the set-up of its phase.
// Depends on the engine's profile set-up and reflection records.
#pragma once

#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {

// The reflection in row slot (0-based) of pattern n0: its decoded code in
// code, and the set-up of its phase when the code names a contributing phase
// (nullptr otherwise: no phase 1..NPHT, or one without contribution).
inline const CW_Phase_Setup* row_phase(const CW_Pattern_Setup& setup, const Dynamic_Arrays& a, int slot, int n0,
                                       Reflection_Code& code) {
    code = Decode_Reflection_Code(Reflection_At(a.IREFS, slot, n0));
    const int p = code.phase;
    if (p < 1 || p > NPHT) return nullptr;
    const CW_Phase_Setup& ph = setup.Phases[static_cast<std::size_t>(p - 1)];
    return ph.Present ? &ph : nullptr;
}

// F^2 of a reflection by its phase's kind (Jbt), with the magnetic part
// that the output routines read in magnetic; derivatives into d when it is
// not empty; stored the value kept for phases whose intensities are read;
// missing set when the kind's kernel is not given.
float Reflection_Structure_Factor(Engine_Job& job, const CW_Pattern_Setup& setup, Strf_Scratch& scratch,
                                  const Strf_Call& call, int jbt, int isy, int hel, int nvk, int magmat,
                                  std::span<float> d, float stored, float& magnetic, bool& missing);

}  // namespace kestrel::engine
