// SPDX-License-Identifier: GPL-3.0-or-later
// Peak asymmetry functions and the distribution of one reflection's
// derivatives at one point over the refined parameters: the per-reflection
// derivatives of the peak quantities (DERSTO) times the profile's
// logarithmic derivative with respect to the quantity each parameter acts
// on. Single precision. Depends on the engine's state, arrays and the
// reflection records.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/reflections/records.hpp"

namespace kestrel::engine {

// Fa(z) = 2 z exp(-z^2) and Fb(z) = Fa(z) (4 z^2 - 3).
void Berar_Baldinozzi_Asym(float z, float& Fa, float& Fb) noexcept;

// The derivatives of the TCH pseudo-Voigt's FWHM H and mixing eta with
// respect to its Gaussian and Lorentzian widths, as the peak-shape routines
// give them for the reflection.
struct TCH_Width_Derivatives {
    float dH_dHG = 0.0f, dH_dHL = 0.0f, dEta_dHG = 0.0f, dEta_dHL = 0.0f;
};

// The kinds of item through which a parameter acts on a peak.
enum Profile_Item_Class : int {
    Item_UVW,
    Item_Strain,
    Item_GauSiz,
    Item_UVW2,
    Item_X,
    Item_Y,
    Item_Size_Harmonics,
    Item_Metric,
    Item_Vector,
    Item_Xi,
    Item_Shape1,
    Item_Position,    // Zero, SyCos, SySin, slot 9; Zero_ph, SyCos_ph, SySin_ph; Shift1-3
    Item_Hkl_Shift,   // only for a phase with an hkl-dependent shift model
    Item_S_L,
    Item_D_L,
    Item_Asy1,
    Item_Asy2,
    Item_Asy3,
    Item_Asy4,
    Item_Class_Count
};

// For each refined parameter number j (1-based, at [j - 1]) the set of item
// kinds (bit c for class c) of one phase in one pattern that carry it. Built
// once per cycle; read by the distributors at every point.
struct Profile_Parameter_Map {
    int Nref = 0;
    int Pattern = 0, Phase = 0;  // 0-based
    std::vector<std::uint32_t> Classes;
};
// pattern and phase 1-based; nref the number of refined parameters.
Profile_Parameter_Map Build_Profile_Parameter_Map(const Engine_State& st, int pattern, int phase, int nref);

// What the caller prepares for reflection k at the current point.
struct Profile_Point_Terms {
    int slot = 0;       // the reflection's row in HALFG and HALFL (0-based)
    int row = 0;        // its row of the ring: DERSTO, HSS, TANN (0-based)
    int own_block = 0;  // first item of the reflection's own parameter block (0: none)
    float s = 0.0f;     // the reflection's intensity at the point
    float P = 0.0f;     // the profile value
    float Fa_term = 0.0f, Fb_term = 0.0f;
    float A = 1.0f;     // the asymmetry factor
    float a = 0.0f;     // the asymmetry sum (pseudo-Voigt form)
};

// deriv(j) += DERSTO(row, j) s e_j for j = 1..Nref (parameter j at [j - 1]),
// e_j by the kind of the item that carries j, for a TCH pseudo-Voigt peak
// (profile code 7) and for a pseudo-Voigt whose H and eta are refined.
// Nothing when Nref <= 0 or when P A <= 1e-10.
void Profile_Derivs_TCH(const Engine_Job& job, const Profile_Parameter_Map& map, const Peak_Context& ctx,
                        const Profile_Point_Terms& t, const TCH_Width_Derivatives& tch, bool no_size_model,
                        std::span<float> deriv);
void Profile_Derivs_PV(const Engine_Job& job, const Profile_Parameter_Map& map, const Peak_Context& ctx,
                       const Profile_Point_Terms& t, std::span<float> deriv);

}  // namespace kestrel::engine
