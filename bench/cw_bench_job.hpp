// SPDX-License-Identifier: GPL-3.0-or-later
// A constant-wavelength benchmark job: one pattern of the given number of
// points, 500 reflections of a triclinic cell, a TCH pseudo-Voigt with axial
// asymmetry below 40 degrees (none with NOASY set), 17 refined profile
// parameters, three global ones and the rest atomic parameters whose
// derivatives come from a stand-in structure-factor kernel that fills them
// as a real one does. KR_APPROX takes the contributing runs from nominal
// positions and widths instead of a first evaluation.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::bench {

inline int g_profile_params = 0;

// F^2 = 1000 (1 + 0.01 (h + k + l)); every atomic parameter gets a derivative.
inline float stand_in_kernel(Engine_Job& job, const Strf_Call& call, Strf_Scratch&, std::span<float> d) {
    const float f2 = 1000.0f * (1.0f + 0.01f * (call.Hkl[0] + call.Hkl[1] + call.Hkl[2]));
    const int npar = job.state.r.run.Refined_Parameter_Count;
    for (int q = g_profile_params + 1; q <= npar && q <= static_cast<int>(d.size()); ++q)
        d[static_cast<std::size_t>(q - 1)] += f2 * 1e-3f * std::sin(0.1f * q + call.S2);
    return f2;
}

struct Bench_Job {
    std::unique_ptr<Engine_Job> job = std::make_unique<Engine_Job>();
    CW_Pattern_Setup setup;
    int nref = 500;

    Bench_Job(int points, int nparams) {
        job->dims = {points, 2000, nparams + 10, 200};
        job->state.kept.header.NPATT = 1;
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        auto& a = job->arrays;
        st.r.run.Nph = 1;
        auto& pc = st.r.pattern[0];
        pc.Job = 0;
        pc.NPTS = points;
        pc.Wdt = 8.0f;
        pc.AsyLim = std::getenv("NOASY") ? 0.0f : 40.0f;
        pc.Lambda1 = 1.5406f;
        pc.Nba = 2;
        st.r.phase_pattern[0][0].Contribution = 1;
        st.r.phase_pattern[0][0].Npr = 7;
        st.r.phase[0].Jbt = 0;
        auto& blk = st.r.phase_params[0].ref();
        auto par = [&](int s) -> float& { return blk.Par_Value[0][static_cast<std::size_t>(s - 1)]; };
        // A triclinic cell of about 900 A^3.
        const float m[6] = {0.0123f, 0.0105f, 0.0089f, 0.0011f, 0.0008f, 0.0005f};
        for (int j = 0; j < 6; ++j) par(6 + j) = m[j];
        par(1) = 0.001f;
        par(3) = 0.01f, par(4) = -0.005f, par(5) = 0.008f, par(15) = 0.02f, par(16) = 0.03f;
        par(14) = 0.02f, par(35) = 0.01f, par(41) = 0.02f, par(42) = 0.015f;
        int q = 0;
        for (int s : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 34, 35, 41, 42}) blk.Par_Number[0][static_cast<std::size_t>(s - 1)] = ++q;
        auto& pp = st.r.pattern_params[0];
        pp.Glb_Number[0] = ++q;
        pp.Glb_Number[1] = ++q;
        pp.Glb_Number[2] = ++q;
        g_profile_params = q;
        st.r.run.Refined_Parameter_Count = nparams;

        struct R {
            float tth;
            int h, k, l;
        };
        std::vector<R> list;
        for (int h = -12; h <= 12; ++h)
            for (int k = -12; k <= 12; ++k)
                for (int l = 0; l <= 12; ++l) {
                    if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
                    const double s2 = m[0] * h * h + m[1] * k * k + m[2] * l * l + m[3] * k * l + m[4] * h * l + m[5] * h * k;
                    const double sn = 0.5 * pc.Lambda1 * std::sqrt(s2);
                    if (sn >= 1.0) continue;
                    const double tth = 2.0 * std::asin(sn) * 57.29577951308232;
                    if (tth > 10.5) list.push_back({static_cast<float>(tth), h, k, l});
                }
        std::stable_sort(list.begin(), list.end(), [](const R& x, const R& y) { return x.tth < y.tth; });
        list.resize(static_cast<std::size_t>(nref));
        const float x0 = 10.0f, x1 = list.back().tth + 0.5f, step = (x1 - x0) / static_cast<float>(points - 1);
        for (int i = 0; i < nref; ++i) {
            Reflection_At(a.IREFS, i, 0) = *Encode_Reflection_Code(list[i].h, list[i].k, list[i].l, 1, 1);
            REFS_at(a.REFS, i, Refs_Intensity, 0) = 2.0f;
        }
        for (int i = 0; i < points; ++i) {
            Reflection_At(a.TXV, i, 0) = x0 + step * i;
            Reflection_At(a.Y, i, 0) = 100.0f;
            Reflection_At(a.VAR, i, 0) = 100.0f;
            Reflection_At(a.BK, i, 0) = 20.0f;
        }
        Structure_Factor_Kernels k;
        k.Jbt0 = stand_in_kernel;
        setup = Prepare_CW_Pattern(*job, 1, k);
        // The runs of contributing reflections from a first evaluation's
        // positions and widths (position +- Wdt H).
        for (int i = 0; i < points; ++i) Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, nref, job->dims.MaxREFLX);
        CW_Evaluation e;
        CW_Evaluation_Options o;
        o.Normal_Equations = false;
        if (!std::getenv("KR_APPROX")) Evaluate_CW_Pattern(*job, setup, o, e);
        else
            for (int r = 0; r < nref; ++r) {
                REFS_at(a.REFS, r, Refs_Position, 0) = list[static_cast<std::size_t>(r)].tth;
                REFS_at(a.REFS, r, Refs_Fwhm, 0) = 0.15f;
            }
        for (int i = 0; i < points; ++i) {
            const float x = Reflection_At(a.TXV, i, 0);
            int first = 0, last = 0;
            for (int r = 0; r < nref; ++r) {
                const float pos = REFS_at(a.REFS, r, Refs_Position, 0), H = REFS_at(a.REFS, r, Refs_Fwhm, 0);
                if (std::abs(x - pos) <= pc.Wdt * H) {
                    if (first == 0) first = r + 1;
                    last = r + 1;
                }
            }
            Reflection_At(a.KR, i, 0) = *Pack_Point_Run(first, last, job->dims.MaxREFLX);
        }
    }
};


}  // namespace kestrel::engine::bench
