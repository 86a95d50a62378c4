// SPDX-License-Identifier: GPL-3.0-or-later
// The peak-shape set-up of one reflection for the files that recalculate a
// phase's profile after the cycles (phase and reflection contributions): the
// shape values of the phase in the pattern and the fields of the peak state,
// by profile code, as the profile calculation of the cycles forms them (the
// mixing of codes 5, 11 and 12 from X, Shape1 and Strain_Xi, of code 7 from
// the reflection's own GAM, of code 6 the Pearson VII exponent).
#pragma once

#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine::pattern_files2 {

// Reflection slot s0 (0-based) of pattern n0 (0-based), phase f0 (0-based),
// profile code npr; P its position and H its width. Without tof_fields code
// 7 takes the axial-divergence terms whatever the pattern's abscissa (the
// simulated anomalous differences).
inline void Set_Up_Peak_Shape(Engine_Job& job, int n0, int f0, int npr, int s0, Peak_Context& pk,
                              bool tof_fields = true) {
    Engine_State& st = job.state;
    const Dynamic_Arrays& a = job.arrays;
    auto& shapes = st.r.reflections.Shapes;
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    auto at = [&](const Engine_Array<float>& x) { return x.allocated ? Reflection_At(x, s0, n0) : 0.0f; };
    using namespace phase_slot;
    const float P = REFS_at(a.REFS, s0, Refs_Position, n0), H = REFS_at(a.REFS, s0, Refs_Fwhm, n0);
    const float theta = P / 57.29578f / 2.0f;
    float& eta = shapes.Eta_Shape[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)];
    const int uni = st.r.pattern[static_cast<std::size_t>(n0)].Uni;
    switch (npr) {
    case 4:
        eta = par(Shape1);
        pk.Tri_X = par(X);
        pk.Tri_Y = par(D_L) * std::tan(theta) + par(Y);
        pk.Tri_Split = par(S_L) * 57.29578f * std::tan(theta);
        break;
    case 5: eta = par(X) * P + par(Shape1) + par(Strain_Xi) * H; break;
    case 6:
        eta = par(Shape1) + 100.0f * par(X) / P + 10000.0f * par(Y) / (P * P);
        Pearson_VII_Norm(pk, shapes, n0 + 1);
        break;
    case 7:
        eta = at(a.GAM);
        if (uni == 1 && tof_fields) {
            pk.Tof_Alpha = pk.Tof_Beta = 0.0f;
            pk.Tof_Fwhm_G = H;
            pk.Tof_Eta = eta;
        } else {
            pk.Asym_SL = at(a.SL_I) + par(S_L);
            pk.Asym_DL = at(a.DL_I) + par(D_L);
        }
        break;
    case 9:
    case 10:
    case 13:
        pk.Tof_Alpha = REFS_at(a.REFS, s0, Refs_Alpha, n0);
        pk.Tof_Beta = REFS_at(a.REFS, s0, Refs_Beta, n0);
        pk.Tof_Fwhm_G = H;
        pk.Tof_Eta = at(a.GAM);
        pk.Tof_Dspacing = REFS_at(a.REFS, s0, Refs_D, n0);
        break;
    case 11:
        eta = par(X) * P + par(Shape1) + par(Strain_Xi) * H;
        shapes.Eta_Right[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)] = par(Xr) * P + par(Etar0);
        pk.Fwhm_Right = at(a.HALFL);
        break;
    case 12:
        eta = par(X) * P + par(Shape1) + par(Strain_Xi) * H;
        pk.Asym_SL = at(a.SL_I) + par(S_L);
        pk.Asym_DL = at(a.DL_I) + par(D_L);
        break;
    default: break;
    }
}

}  // namespace kestrel::engine::pattern_files2
