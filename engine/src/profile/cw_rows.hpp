// SPDX-License-Identifier: GPL-3.0-or-later
// What the constant-wavelength peak and profile loops share about a
// reflection row: its decoded code and the set-up of its phase.
// Depends on the engine's profile set-up and reflection records.
#pragma once

#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {

// The Gaussian FWHM a reflection gets where its square came out negative: a
// bound, not a function of the width parameters, so a width at it carries
// no derivative with respect to them.
inline constexpr float Fixed_Gaussian_Width = 1.0e-10f;

// Whether a Gaussian FWHM carries a slope with respect to the width
// parameters: not at the bound (there 1/HG would be 1e10 and freeze them).
inline bool Gaussian_Width_Has_Slope(float HG) noexcept { return HG > Fixed_Gaussian_Width; }

// Appends to line (a line of its own) the listing line of a width fixed at
// its bound: what, the peak position pos (F8.3), " for phase no. ", the
// phase (I4), and fix, the tail the calling profile writes.
inline void Append_Fixed_Width_Line(std::string& line, const char* what, float pos, int phase, const char* fix) {
    std::string s = what;
    s += core::fmt_fixed(pos, 8, 3);
    s += " for phase no. ";
    s += core::fmt_int(phase, 4);
    s += fix;
    if (!line.empty()) line += '\n';
    line += s;
}

// The Gaussian FWHM of a reflection at pos of phase from its square hg2:
// sqrt(hg2), or, where hg2 came out negative, Fixed_Gaussian_Width with ierG
// set to -1 and the line " => Square of FWHM(G) < 0 at 2theta: " ... fix
// added to line.
inline float Clamped_Gaussian_Width(float hg2, float pos, int phase, const char* fix, int& ierG,
                                    std::string& line) {
    if (hg2 >= 0.0f) return std::sqrt(hg2);
    Append_Fixed_Width_Line(line, " => Square of FWHM(G) < 0 at 2theta: ", pos, phase, fix);
    ierG = -1;
    return Fixed_Gaussian_Width;
}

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

// F^2 of reflection k (1-based; row slot k - 1) of phase p with the phase's
// set-up ph, by the phase's kind (Jbt): hkl the indices with the satellite's
// propagation vector iv added, s2 = (sin(theta)/lambda)^2. Derivatives into
// ctx.Deriv when want; the value read for phases whose intensities are
// given is the row's FF. The magnetic part, which the output routines read,
// is kept in the pattern's background column beyond the points (when
// store_magnetic); missing is set when the kind's kernel is not given.
float Reflection_F2(Engine_Job& job, const CW_Pattern_Setup& setup, CW_Thread_Context& ctx, const CW_Phase_Setup& ph,
                    int p, int k, const Reflection_Code& code, const core::Vec3<float>& hkl, float s2, int iv, bool want,
                    bool store_magnetic, bool& missing);

}  // namespace kestrel::engine
