// SPDX-License-Identifier: GPL-3.0-or-later
// A constant-wavelength test job: one pattern of 400 points (20-40 degrees),
// a triclinic phase (and optionally a second one) whose reflections reach
// every point, parameters numbered by name, and the central difference of
// the recomputed pattern with respect to one of them.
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
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine::cwt {

// Builds a small synthetic powder-pattern job in memory and measures how well the engine's
// analytic derivatives match numerical ones. The constructor fills the job's parameters, numbers
// the refined ones, then lists the reflections and the points. A test calls evaluate once for the
// base result and hands that to column_error with a parameter number. column_error moves that one
// parameter up and down through the accessor stored for it, evaluates the pattern again each time,
// and puts the value back. The job is shared, mutable state throughout, so the base evaluation
// must come from the same parameter values that column_error starts from.
constexpr int Points = 400;

// The closures in value capture this, so the object has to stay at one address once constructed; a
// moved-to copy would hold accessors that still point at the old object.
struct Cw_Job {
    std::unique_ptr<Engine_Job> job = test::small_job(1, Points, 60, 80, 30);
    // Parameter q (1-based) -> the value it moves.
    std::vector<std::function<float&()>> value;
    // Name to 1-based parameter number, the same number q that indexes value at q - 1.
    // column_error searches it backwards to choose a step by name.
    std::map<std::string, int> number;
    int nref = 0;
    int npr = 0;
    Structure_Factor_Kernels kernels;
    const CW_Mode_Routines* mode = nullptr;  // a calculation mode's routines (nullptr: the general ones)

    Phase_Params_Block& block() { return job->state.r.phase_params[0].ref(); }
    // Slots count from 1 as in the engine, phases from 0. The result is a reference into the job,
    // so assigning through it changes what the next evaluate computes.
    float& par(int slot, int phase = 0) { return block().Par_Value[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot - 1)]; }
    // Gives the next free number to a slot: q is taken before the push_back, so value[q - 1] is
    // the accessor for parameter q. The first call yields 1, and so on without gaps. Names should
    // be unique, since a repeated one keeps only its latest number in the map.
    void refine(const std::string& name, int slot, int phase = 0) {
        const int q = static_cast<int>(value.size()) + 1;
        block().Par_Number[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot - 1)] = q;
        value.push_back([this, slot, phase]() -> float& { return par(slot, phase); });
        number[name] = q;
    }
    void refine_pattern(const std::string& name, int slot) {
        const int q = static_cast<int>(value.size()) + 1;
        auto& pp = job->state.r.pattern_params[0];
        pp.Glb_Number[static_cast<std::size_t>(slot - 1)] = q;
        // The wavelength is numbered through its slot like the other pattern parameters, but its
        // value lives in Lambda1 of the pattern record, so the accessor has to reach there instead
        // of Glb_Value.
        if (slot == pattern_slot::Lambda)
            value.push_back([this]() -> float& { return job->state.r.pattern[0].Lambda1; });
        else
            value.push_back([&pp, slot]() -> float& { return pp.Glb_Value[static_cast<std::size_t>(slot - 1)]; });
        number[name] = q;
    }

    // two_phases: a second phase (a pseudo-Voigt, cell 1 % larger) whose
    // reflections interleave with the first's.
    explicit Cw_Job(int npr_, bool flat = false, bool two_phases = false) : npr(npr_) {
        // Has to come before the reflection and point arrays are filled at the end of the
        // constructor.
        Allocate_Dynamic_Arrays(*job);
        auto& st = job->state;
        auto& a = job->arrays;
        st.r.run.Nph = 1;
        auto& pc = st.r.pattern[0];
        pc.Job = 0;
        pc.Uni = 0;
        pc.NPTS = Points;
        pc.Wdt = 1000.0f;  // every reflection reaches every point: no cut inside a difference
        pc.AsyLim = 32.0f;
        pc.Lambda1 = 1.5406f;
        pc.Lambda2 = 1.5444f;
        pc.Iwg = 0;
        pc.Nba = 2;  // a background without refined coefficients
        auto& pp = st.r.phase_pattern[0][0];
        pp.Contribution = 1;
        pp.Npr = npr;
        st.r.phase[0].Jbt = 2;  // intensities kept: F^2 as stored
        // A triclinic metric, so that every coefficient A..F acts.
        const float A = 0.0625f, B = 0.06f, C = 0.055f, D = 0.004f, E = 0.003f, F = 0.002f;
        const float metric[6] = {A, B, C, D, E, F};
        // The six metric coefficients occupy slots 6 to 11 in the order A to F, where A, B, C
        // multiply hh, kk, ll and D, E, F multiply kl, hl, hk.
        for (int j = 0; j < 6; ++j) par(6 + j) = metric[j];
        par(phase_slot::Scale) = 0.01f;
        par(phase_slot::U) = 0.02f;
        par(phase_slot::V) = -0.01f;
        par(phase_slot::W) = 0.012f;
        par(phase_slot::GauSiz) = 0.001f;
        par(phase_slot::X) = npr == 7 ? 0.02f : 0.002f;
        par(phase_slot::Y) = npr == 7 ? 0.03f : 0.001f;
        par(phase_slot::Shape1) = npr == 6 ? 2.0f : 0.45f;
        par(phase_slot::Asy1) = 0.03f;
        par(phase_slot::Asy2) = 0.01f;
        par(phase_slot::Asy3) = 0.02f;
        par(phase_slot::Asy4) = 0.004f;
        if (npr == 7 || npr == 12) {
            par(phase_slot::S_L) = 0.02f;
            par(phase_slot::D_L) = 0.015f;
        } else if (npr == 4) {
            // Side peaks of 15 and 10 % at about one width from the centre.
            par(phase_slot::X) = 0.15f;
            par(phase_slot::Y) = 0.1f;
            par(phase_slot::S_L) = 0.01f;
            par(phase_slot::D_L) = 0.002f;
        } else if (npr == 11) {
            par(phase_slot::S_L) = 0.001f;
            par(phase_slot::D_L) = 0.002f;
            par(phase_slot::Ur) = 0.03f;
            par(phase_slot::Vr) = -0.012f;
            par(phase_slot::Wr) = 0.015f;
            par(phase_slot::Etar0) = 0.35f;
            par(phase_slot::Xr) = 0.004f;
        }
        auto& glb = st.r.pattern_params[0].Glb_Value;
        glb[pattern_slot::Zero - 1] = 0.02f;
        glb[pattern_slot::SyCos - 1] = 0.01f;
        glb[pattern_slot::SySin - 1] = 0.005f;

        // Runs after the shape-specific values so that it overrides them: for npr 4, for instance,
        // X and Y go from 0.15 and 0.1 to 0.
        if (flat) {
            // Widths and asymmetry that do not depend on theta: the cycle's
            // derivatives with respect to the cell and the wavelength count
            // the peak position alone.
            par(phase_slot::U) = 0.0f;
            par(phase_slot::V) = 0.0f;
            par(phase_slot::GauSiz) = 0.0f;
            par(phase_slot::X) = 0.0f;
            par(phase_slot::Y) = npr == 7 ? 0.05f : 0.0f;
            pc.AsyLim = 0.0f;
        }
        // The order of these calls fixes the numbering: Scale is 1, U to W are 2 to 4, the metric
        // is 5 to 10, the asymmetries 11 to 14, the pattern parameters 15 to 18 and GauSiz 19.
        // What follows depends on npr, so look numbers up by name beyond that.
        refine("Scale", phase_slot::Scale);
        refine("U", phase_slot::U);
        refine("V", phase_slot::V);
        refine("W", phase_slot::W);
        for (int j = 0; j < 6; ++j) refine(std::string("A..F ") + std::to_string(j), 6 + j);
        refine("Asy1", phase_slot::Asy1);
        refine("Asy2", phase_slot::Asy2);
        refine("Asy3", phase_slot::Asy3);
        refine("Asy4", phase_slot::Asy4);
        refine_pattern("Zero", pattern_slot::Zero);
        refine_pattern("SyCos", pattern_slot::SyCos);
        refine_pattern("SySin", pattern_slot::SySin);
        refine_pattern("Lambda", pattern_slot::Lambda);
        refine("GauSiz", phase_slot::GauSiz);
        if (npr == 7 || npr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12) refine("X", phase_slot::X);
        if (npr == 7 || npr == 4 || npr == 6) refine("Y", phase_slot::Y);
        if (npr == 4 || npr == 5 || npr == 6 || npr == 11 || npr == 12) refine("Shape1", phase_slot::Shape1);
        if (npr == 7 || npr == 12 || npr == 4 || npr == 11) refine("slot41", phase_slot::S_L);
        // The split pseudo-Voigt's slot 42 acts beyond 90 degrees only.
        if (npr == 7 || npr == 12 || npr == 4) refine("slot42", phase_slot::D_L);
        if (npr == 11) {
            refine("Ur", phase_slot::Ur);
            refine("Vr", phase_slot::Vr);
            refine("Wr", phase_slot::Wr);
            refine("Etar0", phase_slot::Etar0);
            refine("Xr", phase_slot::Xr);
        }
        if (two_phases) {
            st.r.run.Nph = 2;
            auto& p2 = st.r.phase_pattern[0][1];
            p2.Contribution = 1;
            p2.Npr = Npr_PVoigt;
            st.r.phase[1].Jbt = 2;
            // Copies values only, not parameter numbers, so the second phase is refined just where
            // the calls below say so. It must precede the assignments that make this phase differ.
            block().Par_Value[1] = block().Par_Value[0];
            // The metric gives 1/d squared, so a cell 1 % larger divides it by 1.01 squared, which
            // is 1.0201.
            for (int j = 0; j < 6; ++j) par(6 + j, 1) = metric[j] / 1.0201f;
            par(phase_slot::Scale, 1) = 0.006f;
            par(phase_slot::Shape1, 1) = 0.6f;
            par(phase_slot::X, 1) = 0.002f;
            refine("P2 Scale", phase_slot::Scale, 1);
            refine("P2 U", phase_slot::U, 1);
            refine("P2 W", phase_slot::W, 1);
            refine("P2 Shape1", phase_slot::Shape1, 1);
            refine("P2 Asy1", phase_slot::Asy1, 1);
            refine("P2 GauSiz", phase_slot::GauSiz, 1);
            for (int j = 0; j < 6; ++j) refine(std::string("P2 A..F ") + std::to_string(j), 6 + j, 1);
        }
        // Taken after the last refine call, so that it covers the parameters of both phases.
        st.r.run.Refined_Parameter_Count = static_cast<int>(value.size());

        // Reflections between 21 and 39 degrees, by position.
        struct R {
            float tth;
            int h, k, l, phase;
        };
        std::vector<R> list;
        for (int phase = 1; phase <= (two_phases ? 2 : 1); ++phase) {
            const double f = phase == 1 ? 1.0 : 1.0 / 1.0201;
            for (int h = -3; h <= 3; ++h)
                for (int k = -3; k <= 3; ++k)
                    for (int l = 0; l <= 3; ++l) {
                        // Keeps one of each pair hkl and -h-k-l, which share the same spacing:
                        // with l = 0, (1 0 0) stays while (-1 0 0) and (0 0 0) are dropped.
                        if (l == 0 && (k < 0 || (k == 0 && h <= 0))) continue;
                        const double s2 = f * (A * h * h + B * k * k + C * l * l + D * k * l + E * h * l + F * h * k);
                        // Bragg's law, sin(theta) = lambda / 2d. For (1 0 0), s2 is 0.0625 and the
                        // sine 0.1926, giving 2theta of about 22.21 degrees; in the second phase
                        // the same reflection falls at about 21.98.
                        const double sn = 0.5 * pc.Lambda1 * std::sqrt(s2);
                        if (sn >= 1.0) continue;
                        const double tth = 2.0 * std::asin(sn) * 180.0 / 3.14159265358979;
                        if (tth > 21.0 && tth < 39.0) list.push_back({static_cast<float>(tth), h, k, l, phase});
                    }
        }
        // Merges the two phases into one list by angle. The angle serves for selection and order
        // only; what is stored below is the indices and the phase.
        std::stable_sort(list.begin(), list.end(), [](const R& x, const R& y) { return x.tth < y.tth; });
        nref = static_cast<int>(list.size());
        for (int i = 0; i < nref; ++i) {
            // The phase is counted from 1 here, unlike in par. The result is dereferenced
            // unchecked, so the indices and phase must be encodable.
            Reflection_At(a.IREFS, i, 0) = *Encode_Reflection_Code(list[i].h, list[i].k, list[i].l, 1, list[i].phase);
            REFS_at(a.REFS, i, Refs_Intensity, 0) = 2.0f + 0.1f * i;
            Reflection_At(a.FF, i, 0) = 500.0f + 37.0f * i;
        }
        for (int i = 0; i < Points; ++i) {
            const float x = 20.0f + 0.05f * i;
            Reflection_At(a.TXV, i, 0) = x;
            Reflection_At(a.Y, i, 0) = 50.0f + 10.0f * std::sin(0.3f * i);
            Reflection_At(a.VAR, i, 0) = 40.0f + (i % 7);
            Reflection_At(a.IWW, i, 0) = 1;
            Reflection_At(a.BK, i, 0) = 20.0f;
            // Each point lists reflections 1 to nref, in keeping with the very large Wdt above.
            Reflection_At(a.KR, i, 0) = *Pack_Point_Run(1, nref, job->dims.MaxREFLX);
        }
    }

    // Repeats the preparation on each call, so that values changed through par or value since the
    // last one take effect. The point derivatives are kept because column_error reads them from
    // the base result.
    CW_Evaluation evaluate(int threads = 1, int chunk = 256) {
        const CW_Pattern_Setup setup = Prepare_CW_Pattern(*job, 1, kernels);
        CW_Evaluation_Options o;
        o.Threads = threads;
        o.Chunk_Points = chunk;
        o.Keep_Point_Derivatives = true;
        o.Mode = mode;
        CW_Evaluation e;
        Evaluate_CW_Pattern(*job, setup, o, e);
        return e;
    }
};

// The largest disagreement of the analytic column q with the central
// difference of the recomputed pattern, relative to the column's largest value.
inline double column_error(Cw_Job& j, const CW_Evaluation& base, int q, double& scale) {
    // Also the row length of Point_Derivs, which holds one row of npar derivatives per point.
    const int npar = static_cast<int>(j.value.size());
    float& v = j.value[static_cast<std::size_t>(q - 1)]();
    const float v0 = v;
    // Steps that move a peak by about 0.002 degrees: smaller ones drown in
    // the rounding of single-precision positions near 30 degrees.
    static const std::map<std::string, float> position_step{
        {"Zero", 2e-3f}, {"SyCos", 2e-3f}, {"SySin", 4e-3f}, {"Lambda", 1e-4f},
        {"Asy1", 1e-3f}, {"Asy2", 1e-3f}, {"Asy3", 1e-3f}, {"Asy4", 1e-3f}, {"E2", 2e-3f}, {"E3", 1e-3f}};
    std::string name;
    for (const auto& [n, qq] : j.number)
        if (qq == q) name = n;
    const auto ps = position_step.find(name);
    // The default step is 0.2 % of the value with a floor of 2e-5, which also serves parameters
    // that are zero: U at 0.02 gets 4e-5. The tests below can replace it, the later ones winning.
    float h = ps != position_step.end() ? ps->second : std::max(std::abs(v0) * 2e-3f, 2e-5f);
    // A substring match, so it covers the second phase's metric too. For A = 0.0625 this step
    // moves (1 0 0) by about 0.0018 degrees.
    if (name.find("A..F") != std::string::npos) h = 1e-5f;
    if ((j.npr == 7 || j.npr == 12) && (name == "slot41" || name == "slot42")) h = 1e-4f;
    if (j.npr == 4 && (name == "X" || name == "Y" || name == "slot42")) h = 2e-3f;
    if (j.npr == 4 && name == "slot41") h = 1e-4f;
    // The Pearson VII normalisation interpolates a table of step 0.02 in m:
    // its slope jumps at the nodes, so the difference spans two steps.
    if (j.npr == 6 && (name == "Shape1" || name == "X" || name == "Y")) h = name == "Shape1" ? 0.02f : name == "X" ? 0.006f : 0.0018f;
    v = v0 + h;
    // The step actually taken after rounding to single precision, which can differ from h.
    // Dividing by the nominal step would add that rounding error to the difference.
    const float hp = v - v0;
    const CW_Evaluation plus = j.evaluate();
    v = v0 - h;
    const float hm = v0 - v;
    const CW_Evaluation minus = j.evaluate();
    // Restores the exact starting value, so the base evaluation stays valid for the next column.
    v = v0;
    scale = 0.0;
    double worst = 0.0;
    for (int i = 0; i < Points; ++i) {
        // With 23 parameters, point 2 and q = 5 read element 2 * 23 + 4 = 50.
        const double an = base.Point_Derivs[static_cast<std::size_t>(i) * npar + (q - 1)];
        scale = std::max(scale, std::abs(an));
        const double fd = (double(plus.YC[i]) - double(minus.YC[i])) / (double(hp) + double(hm));
        worst = std::max(worst, std::abs(fd - an));
    }
    // The floor avoids dividing zero by zero when the analytic column is zero throughout; a
    // nonzero numerical difference then gives a huge error instead of passing unnoticed.
    return worst / std::max(scale, 1e-30);
}

}  // namespace kestrel::engine::cwt
