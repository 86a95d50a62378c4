// SPDX-License-Identifier: GPL-3.0-or-later
// Time-of-flight and energy-dispersive test jobs: one pattern of 400
// points, a triclinic phase whose reflections reach every point, parameters
// numbered by name, and the central difference of the recomputed pattern
// with respect to one of them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/engine/profile/tof_eds_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::tdt {

// Sets up a small synthetic job so that analytic derivatives can be checked against numerical
// ones. The constructor fills the parameters, registers those to be refined, then lists the
// reflections and fills the point arrays. evaluate() computes the pattern from whatever values the
// job holds at that moment, and column_error() moves one value through its stored accessor,
// evaluates again and puts the value back. Parameter numbers start at 1 and tie everything
// together: number q is entry q-1 of value and step, and column q-1 of the point derivatives.
constexpr int Points = 400;

struct Job {
    std::unique_ptr<Engine_Job> job = test::small_job(1, Points, 80, 60, 40);
    // Each accessor returns a reference to the number the calculation reads, so writing through it
    // changes the job. The accessors hold this, so a Job must stay at the address where it was
    // constructed.
    std::vector<std::function<float&()>> value;
    std::vector<float> step;  // the difference step of each parameter
    // Which names exist depends on uni and npr. operator[] with a missing name would insert 0,
    // which is no valid parameter number.
    std::map<std::string, int> number;
    int nref = 0;
    int uni = 1, npr = 9;

    Phase_Params_Block& block() { return job->state.r.phase_params[0].ref(); }
    float& par(int slot) { return block().Par_Value[0][static_cast<std::size_t>(slot - 1)]; }
    Pattern_Control& pc() { return job->state.r.pattern[0]; }
    float& glb(int slot) { return job->state.r.pattern_params[0].Glb_Value[static_cast<std::size_t>(slot - 1)]; }
    // The number of the parameter about to be added; it changes as soon as value grows, so refine
    // and refine_pattern use it before their push_back.
    int next() { return static_cast<int>(value.size()) + 1; }
    void refine(const std::string& name, int slot, float h) {
        block().Par_Number[0][static_cast<std::size_t>(slot - 1)] = next();
        number[name] = next();
        value.push_back([this, slot]() -> float& { return par(slot); });
        step.push_back(h);
    }
    // A pattern parameter; value the number the calculation reads (the
    // effective Dtt terms are kept on the pattern's control record).
    void refine_pattern(const std::string& name, int slot, float h, std::function<float&()> v = {}) {
        job->state.r.pattern_params[0].Glb_Number[static_cast<std::size_t>(slot - 1)] = next();
        number[name] = next();
        // Without an accessor of its own the parameter is varied in the pattern's parameter table,
        // the same slot that receives its number.
        if (!v) v = [this, slot]() -> float& { return glb(slot); };
        value.push_back(v);
        step.push_back(h);
    }

    // flat: widths and exponential constants that do not depend on d, so
    // that the cell derivatives count the position alone.
    Job(int uni_, int npr_, bool flat = false) : uni(uni_), npr(npr_) {
        // The arrays filled further down must exist first.
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        auto& a = job->arrays;
        st.r.run.Nph = 1;
        pc().Job = 0;
        pc().Uni = uni;
        pc().NPTS = Points;
        pc().Wdt = 1000.0f;  // every reflection reaches every point
        pc().Iwg = 0;
        pc().Nba = 2;
        pc().Iabscor = 0;
        auto& pp = st.r.phase_pattern[0][0];
        pp.Contribution = 1;
        pp.Npr = npr;
        st.r.phase[0].Jbt = 2;  // F^2 as stored
        // Coefficients of 1/d^2 for h^2, k^2, l^2, kl, hl and hk, in that order, stored in slots 6
        // to 11. The reflection list below uses the same six numbers, so its positions agree with
        // the cell in the job.
        const float metric[6] = {0.11f, 0.10f, 0.095f, 0.006f, 0.004f, 0.003f};
        for (int j = 0; j < 6; ++j) par(6 + j) = metric[j];
        par(phase_slot::Scale) = 0.01f;
        float x0, dx;
        if (uni == 1) {
            x0 = 9000.0f, dx = 5.0f;  // microseconds
            // The table entry and the effective total start equal. Later the number is attached to
            // the table slot, while the difference step moves the total.
            pc().Dtt1_Total = glb(pattern_slot::Dtt1) = 10000.0f;
            pc().Dtt2_Total = glb(pattern_slot::Dtt2) = -4.0f;
            glb(pattern_slot::Zero) = 3.0f;
            st.r.irf.pattern[0].Zero_i = 1.5f;
            glb(pattern_slot::Bank_2Theta) = 1.5f;  // 2 sin(theta) of the bank
            par(3) = flat ? 0.0f : 20.0f;  // Sig-2
            par(4) = flat ? 0.0f : 30.0f;  // Sig-1
            // Flat peaks are broader: the cell steps must move them by more
            // than the rounding of 1/d^2, yet the differences stay exact.
            par(5) = flat ? 72.0f : 8.0f;  // Sig-0
            par(34) = flat ? 0.0f : 2.0f;  // Z1
            par(46) = flat ? 0.0f : 1.0f;  // Gam-2
            par(47) = flat ? 0.0f : 2.0f;  // Gam-1
            par(48) = flat ? 7.5f : 2.5f;  // Gam-0
            par(49) = flat ? 0.0f : 0.5f;  // LStr
            // Slot 37 depends on the profile: beta1 for Npr_Tof and Npr_Tof_Crossover, but kappa
            // for Npr_Tof_Full.
            if (npr == Npr_Tof) {
                par(14) = 0.02f, par(35) = 0.03f;
                par(36) = flat ? 0.0f : 0.08f, par(37) = flat ? 0.0f : 0.004f;
            } else if (npr == Npr_Tof_Crossover) {
                glb(pattern_slot::Zerot) = 5.0f;
                pc().Dtt1t_Total = glb(pattern_slot::Dtt1t) = 9990.0f;
                pc().Dtt2t_Total = glb(pattern_slot::Dtt2t) = 3.0f;
                // The reflections chosen below have d between about 0.92 and 1.08, on both sides
                // of 1.0, so both sets of terms take part in the pattern.
                glb(pattern_slot::X_Cross) = 1.0f;
                glb(pattern_slot::Width) = 5.0f;
                par(14) = 8.0f, par(36) = flat ? 0.0f : 2.0f;   // alph0, alph1
                par(60) = flat ? 8.0f : 12.0f, par(62) = flat ? 0.0f : 2.0f;  // alph0t, alph1t
                par(35) = 25.0f, par(37) = flat ? 0.0f : 5.0f;  // beta0, beta1
                par(61) = flat ? 25.0f : 30.0f, par(63) = flat ? 0.0f : 5.0f;  // beta0t, beta1t
            } else if (npr == Npr_Tof_Full) {
                // With flat and the ALFI and BETI set below, alpha is 1/5 + 0.01 = 0.21 and beta
                // is 1/30 + 0.005 = 0.038 for every reflection.
                par(14) = 5.0f, par(36) = flat ? 0.0f : 3.0f;  // alpha = 1/(alph0 + alph1 B d) + ALFI
                par(35) = 30.0f;                              // beta = 1/beta0 + BETI
                par(37) = 60.0f;                              // kappa
            }
        } else {
            x0 = 30.0f, dx = 0.05f;  // keV
            pc().Dtt1_Total = glb(pattern_slot::StE1) = 40.0f;
            pc().Dtt2_Total = glb(pattern_slot::StE2) = 0.5f;
            glb(pattern_slot::Zero) = 0.05f;
            par(phase_slot::U) = flat ? 0.0f : 2.0e-5f;
            par(phase_slot::V) = flat ? 0.0f : 1.0e-3f;
            par(phase_slot::W) = 0.05f;
            par(phase_slot::GauSiz) = 0.004f;
            par(phase_slot::X) = flat ? 0.0f : (npr == Npr_TCH_PVoigt ? 0.002f : 0.004f);
            par(phase_slot::Y) = 0.1f;
            par(phase_slot::Shape1) = 0.4f;
        }

        // The order of these calls fixes the numbers: here Scale is 1, A..F are 10 to 15 and Zero
        // is 16. In the energy-dispersive branch A..F are 6 to 11 and Zero is 12.
        if (uni == 1) {
            refine("Scale", phase_slot::Scale, 1e-4f);
            refine("Sig-2", 3, 0.5f);
            refine("Sig-1", 4, 0.5f);
            refine("Sig-0", 5, 0.2f);
            refine("Z1", 34, 0.5f);
            refine("Gam-2", 46, 0.05f);
            refine("Gam-1", 47, 0.05f);
            refine("Gam-0", 48, 0.05f);
            refine("LStr", 49, 0.05f);
            // Steps that move a peak by about half a microsecond: smaller ones
            // drown in the rounding of single-precision positions near 10^4.
            for (int j = 0; j < 6; ++j) refine(std::string("A..F ") + std::to_string(j), 6 + j, 2e-5f);
            refine_pattern("Zero", pattern_slot::Zero, 1.0f);
            if (npr == Npr_Tof_Crossover) {
                refine_pattern("Dtt1", pattern_slot::Dtt1, 0.5f, [this]() -> float& { return pc().Dtt1_Total; });
                refine_pattern("Zerot", pattern_slot::Zerot, 0.5f);
                refine_pattern("Dtt1t", pattern_slot::Dtt1t, 0.5f, [this]() -> float& { return pc().Dtt1t_Total; });
                refine_pattern("Dtt2t", pattern_slot::Dtt2t, 2.0f, [this]() -> float& { return pc().Dtt2t_Total; });
                refine_pattern("x-cross", pattern_slot::X_Cross, 0.01f);
                refine_pattern("Width", pattern_slot::Width, 1.0f);
                refine("alph0", 14, 0.05f);
                refine("alph1", 36, 0.05f);
                refine("beta0", 35, 0.1f);
                refine("beta1", 37, 0.1f);
                refine("alph0t", 60, 0.05f);
                refine("beta0t", 61, 0.1f);
                refine("alph1t", 62, 0.05f);
                refine("beta1t", 63, 0.1f);
            } else {
                refine_pattern("Dtt1", pattern_slot::Dtt1, 0.5f, [this]() -> float& { return pc().Dtt1_Total; });
                refine_pattern("Dtt2", pattern_slot::Dtt2, 0.5f, [this]() -> float& { return pc().Dtt2_Total; });
                if (npr == Npr_Tof) {
                    refine("alph0", 14, 1e-3f);
                    refine("beta0", 35, 1e-3f);
                    refine("alph1", 36, 2e-3f);
                    refine("beta1", 37, 5e-4f);
                } else if (npr == Npr_Tof_Full) {
                    refine("alph0", 14, 0.05f);
                    refine("beta0", 35, 0.2f);
                    refine("alph1", 36, 0.05f);
                    refine("Kappa", 37, 1.0f);
                }
            }
        } else {
            refine("Scale", phase_slot::Scale, 1e-4f);
            refine("U", phase_slot::U, 2e-6f);
            refine("V", phase_slot::V, 1e-4f);
            refine("W", phase_slot::W, 2e-3f);
            refine("GauSiz", phase_slot::GauSiz, 2e-3f);
            for (int j = 0; j < 6; ++j) refine(std::string("A..F ") + std::to_string(j), 6 + j, 2e-5f);
            refine_pattern("Zero", pattern_slot::Zero, 2e-3f);
            refine_pattern("StE1", pattern_slot::StE1, 2e-3f, [this]() -> float& { return pc().Dtt1_Total; });
            refine_pattern("StE2", pattern_slot::StE2, 2e-3f, [this]() -> float& { return pc().Dtt2_Total; });
            // Y is registered for the first profile and Shape1 for the second, while X serves
            // both.
            if (npr == Npr_TCH_PVoigt) {
                refine("X", phase_slot::X, 2e-4f);
                refine("Y", phase_slot::Y, 5e-3f);
            } else if (npr == Npr_PVoigt) {
                refine("X", phase_slot::X, 2e-4f);
                refine("Shape1", phase_slot::Shape1, 1e-2f);
            }
        }
        // Taken after the last registration, since column_error uses the same count as the row
        // length of the derivative table.
        st.r.run.Refined_Parameter_Count = static_cast<int>(value.size());

        // The reflections whose positions lie well inside the points.
        struct R {
            float x;
            int h, k, l;
        };
        std::vector<R> list;
        // The window leaves out a tenth of the range at each end: 9200 to 10800 microseconds, or
        // 32 to 48 keV.
        const float lo = x0 + 0.1f * Points * dx, hi = x0 + 0.9f * Points * dx;
        // Indices up to 4 are enough: the window ends at 1/d^2 = 1.44 at most (48 keV), and an
        // index of 4 already gives about 1.5.
        for (int h = -4; h <= 4; ++h)
            for (int k = -4; k <= 4; ++k)
                for (int l = 0; l <= 4; ++l) {
                    // Keeps one of each pair hkl and -h-k-l: (1,0,0) stays and (-1,0,0) goes. It
                    // also drops (0,0,0), whose d would be infinite.
                    if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
                    const double s2 = metric[0] * h * h + metric[1] * k * k + metric[2] * l * l + metric[3] * k * l +
                                      metric[4] * h * l + metric[5] * h * k;
                    const double d = 1.0 / std::sqrt(s2);
                    // Only the leading term is used. The zero shifts and the smaller terms move a
                    // peak far less than the window's margin of 200 microseconds or 2 keV. For
                    // (3,0,0), 1/d^2 = 0.99, which gives about 10050 microseconds or 39.8 keV.
                    const double x = uni == 1 ? 10000.0 * d : 40.0 / d;
                    if (x > lo && x < hi) list.push_back({static_cast<float>(x), h, k, l});
                }
        // Reflections are stored by rising position, and equal positions keep the order of the
        // loops, so the list is the same on each run.
        std::stable_sort(list.begin(), list.end(), [](const R& p, const R& q) { return p.x < q.x; });
        nref = static_cast<int>(list.size());
        for (int i = 0; i < nref; ++i) {
            Reflection_At(a.IREFS, i, 0) = *Encode_Reflection_Code(list[i].h, list[i].k, list[i].l, 1, 1);
            // Intensity and F^2 both grow with the index, so the reflections carry different
            // weights and exchanging two of them would change the pattern.
            REFS_at(a.REFS, i, Refs_Intensity, 0) = 2.0f + 0.1f * i;
            Reflection_At(a.FF, i, 0) = 500.0f + 37.0f * i;
            Reflection_At(a.CORR, i, 0) = 1.0f;
            // The crossover profile is left without these terms; its alpha and beta parameters are
            // the ones set above.
            if (uni == 1 && (npr == Npr_Tof || npr == Npr_Tof_Full)) {
                Reflection_At(a.ALFI, i, 0) = 0.01f;  // the resolution table's terms
                Reflection_At(a.BETI, i, 0) = 0.005f;
            }
        }
        for (int i = 0; i < Points; ++i) {
            Reflection_At(a.TXV, i, 0) = x0 + dx * i;
            Reflection_At(a.Y, i, 0) = 50.0f + 10.0f * std::sin(0.3f * i);
            Reflection_At(a.VAR, i, 0) = 40.0f + (i % 7);
            Reflection_At(a.IWW, i, 0) = 1;
            Reflection_At(a.BK, i, 0) = 20.0f;
            // Each point names the whole list, reflections 1 to nref counted from 1, in keeping
            // with the wide Wdt. A list that changed with the peak positions would make the
            // recomputed pattern jump between steps.
            Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, nref, job->dims.MaxREFLX);
        }
    }

    CW_Evaluation evaluate() {
        // The setup is prepared again on each call, so that a value changed through an accessor
        // also reaches whatever the preparation derives from it.
        const Dispersive_Pattern_Setup setup = Prepare_Dispersive_Pattern(*job, 1, Standard_Structure_Factor_Kernels());
        CW_Evaluation_Options o;
        // column_error reads Point_Derivs from the base evaluation; from the stepped ones it takes
        // only YC.
        o.Keep_Point_Derivatives = true;
        CW_Evaluation e;
        Evaluate_Dispersive_Pattern(*job, setup, o, e);
        return e;
    }
};

// The largest disagreement of the analytic column q with the five-point
// difference of the recomputed pattern (error of order step^4: the steps
// can be large enough that single-precision positions near 10^4 do not
// round the differences away), relative to the column's largest value
// (returned in scale).
inline double column_error(Job& j, const CW_Evaluation& base, int q, double& scale) {
    const int npar = static_cast<int>(j.value.size());
    // A live reference into the job: assigning to v below is what changes the next evaluation.
    // base must have been evaluated at this same starting value.
    float& v = j.value[static_cast<std::size_t>(q - 1)]();
    const float v0 = v;
    const float h = j.step[static_cast<std::size_t>(q - 1)];
    std::vector<float> yc[4];
    // The centre point is missing because its weight in the five-point formula is zero.
    const float at[4] = {v0 - 2.0f * h, v0 - h, v0 + h, v0 + 2.0f * h};
    for (int m = 0; m < 4; ++m) {
        v = at[m];
        yc[m] = j.evaluate().YC;
    }
    // Without this the next column would be compared at a shifted point, while base still belongs
    // to the old one.
    v = v0;
    scale = 0.0;
    double worst = 0.0;
    for (int i = 0; i < Points; ++i) {
        // One row of npar derivatives for each point, with the column counted from 0.
        const double an = base.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
        scale = std::max(scale, std::abs(an));
        // Check with f(x) = x: (-2h + 8h + 8h - 2h) / 12h = 1. The values are widened to double
        // before subtracting, so the differences add no single-precision rounding of their own.
        const double fd = (double(yc[0][i]) - 8.0 * double(yc[1][i]) + 8.0 * double(yc[2][i]) - double(yc[3][i])) /
                          (12.0 * double(h));
        worst = std::max(worst, std::abs(fd - an));
    }
    // The floor avoids 0/0 for a column of zeros: it gives 0 if the differences vanish too, and a
    // huge error if they do not. A worst difference of 0.002 in a column that peaks at 4 gives
    // 0.0005.
    return worst / std::max(scale, 1e-30);
}

}  // namespace kestrel::engine::tdt
