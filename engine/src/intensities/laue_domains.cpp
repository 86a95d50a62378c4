// SPDX-License-Identifier: GPL-3.0-or-later
// Laue spots of a job whose phases have domains, in one least-squares cycle:
// each spot on its own, as single-crystal data with domains (the overall
// scale times the fraction of the spot's domain, the fractions adding up to
// 1), through the Laue kernel dispatch at the spot's own slot and vector,
// with the extinction at the phase's or the spot's wavelength and without
// the wavelength factors of the incident spectrum; group members join the
// spot that carries their measured intensity and every observation is
// weighted and added into the normal equations. Also the ratio of the
// observed to the calculated sums of every Laue phase.
#include <cmath>
#include <vector>

#include "intensity_common.hpp"
#include "intensity_scale.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {

struct Spot {
    Reflection_Code code;
    int vector = 0;
    std::array<float, 3> H{};
    float s = 0.0f;
};

// The indices of slot j with its propagation vector, and s from the metric
// of the phase in the pattern.
Spot spot_of(const Engine_Job& job, int n, int p, int j, const std::array<float, 6>& metric) {
    Spot sp;
    sp.code = Decode_Reflection_Code(at(job.arrays.IREFS, j, n));
    sp.vector = at(job.arrays.IHKL, j, n);
    sp.H = {static_cast<float>(sp.code.h), static_cast<float>(sp.code.k), static_cast<float>(sp.code.l)};
    const auto& vectors = job.state.r.vectors[ix(p - 1)].Value;
    if (sp.vector >= 1 && ix(sp.vector - 1) < vectors.size())
        for (int c = 0; c < 3; ++c) sp.H[ix(c)] += vectors[ix(sp.vector - 1)][ix(c)];
    sp.s = metric_s(metric, sp.H);
    return sp;
}

Strf_Call call_of(const Engine_Job& job, int n, int p, int j, int offset, const Spot& sp) {
    const auto& pc = job.state.r.phase[ix(p - 1)];
    Strf_Call c;
    c.Pattern = n;
    c.Reflection = j;
    c.Phase = p;
    c.Nsym = pc.Nsym;
    c.Nat = pc.Nat;
    c.Atom_Offset = offset;
    c.Icent = pc.Cen;
    c.Hkl = {sp.H[0], sp.H[1], sp.H[2]};
    c.Hkl_Int = {sp.code.h, sp.code.k, sp.code.l};
    c.S2 = sp.s;
    c.Vector = sp.vector;
    return c;
}

}  // namespace

void Calc_Laue_Intensities_Domains(Engine_Job& job, int n, Normal_Equations& ne, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int np = ne.Npar;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const auto& pat = st.r.pattern[ix(n - 1)];
    const float wpat = pattern_weight(job, n);
    const std::array<float, 6> wg = weight_scheme_of(job, n);
    std::vector<float> deriv(ix(np)), local(ix(np));
    Strf_Scratch scratch;
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int offset = atoms_before;
        atoms_before += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        const Slot_Range range = slots_of(job, n, p);
        if (range.top < range.bottom) continue;
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const Intensity_Phase_Data& data = data_of(job, n, p);
        const std::array<float, 6> metric = metric_of(job, n, p);
        prepare_magnetic(job, n, p, ks);
        const Scale_Rule rule = scale_rule(job, n, p);
        std::fill(local.begin(), local.end(), 0.0f);
        float icalc = 0.0f;
        for (int j = range.top; j >= range.bottom; --j) {
            std::fill(deriv.begin(), deriv.end(), 0.0f);
            const int icod = at(a.ICOD, j, n);
            if (icod == 0) {
                // Excluded: no calculation and no part in any sum.
                at(a.FF, j, n) = 0.0f;
                at(a.CORR, j, n) = 1.0f;
            } else {
                const Spot sp = spot_of(job, n, p, j, metric);
                const int m = std::abs(icod);
                at(a.FF, j, n) = Laue_Reflection_F2(job, ks, call_of(job, n, p, j, offset, sp), scratch, deriv);
                const float g = scale_of(job, rule, n, p, m);
                // A spot carries its own wavelength; the phase's serves when
                // the phase's job asks for it and gives one.
                float lambda = data.Lambda;
                if (pp.Jtyp == -1 || lambda <= 0.0f) lambda = refs(a.REFS, 5, j, n);
                Extinction_Correction(job, n, j, p, sp.H, sp.s, lambda, deriv);
                for (auto& x : deriv) x *= g;
                scale_derivatives(job, rule, n, p, m, at(a.FF, j, n), deriv);
                const float corr = at(a.CORR, j, n);
                for (int q = 0; q < np; ++q) local[ix(q)] += deriv[ix(q)] * corr;
                icalc += g * at(a.FF, j, n) * corr;
            }
            Take_Group_Line(ne, local, icalc, at(a.FOBS, j, n), at(a.SIGM, j, n), refs(a.REFS, 4, j, n), icod == 0,
                            pat.Iwg, wg, data, pp, wpat);
        }
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

void Laue_Scale_Ratio(Engine_Job& job, int n, std::span<float> ratios, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const std::span<float> none;
    Strf_Scratch scratch;
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int offset = atoms_before;
        atoms_before += pc.Nat;
        if (!takes_part(job, n, p)) continue;
        if (ix(p - 1) < ratios.size()) ratios[ix(p - 1)] = 0.0f;
        const Slot_Range range = slots_of(job, n, p);
        if (range.top < range.bottom) continue;
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        const std::array<float, 6> metric = metric_of(job, n, p);
        prepare_magnetic(job, n, p, ks);
        double Iobs = 0.0, Ical = 0.0, group = 0.0;
        for (int j = range.top; j >= range.bottom; --j) {
            const int icod = at(a.ICOD, j, n);
            if (icod == 0) {
                at(a.FF, j, n) = 0.0f;
                at(a.CORR, j, n) = 1.0f;
            } else {
                const Spot sp = spot_of(job, n, p, j, metric);
                at(a.FF, j, n) = Laue_Reflection_F2(job, ks, call_of(job, n, p, j, offset, sp), scratch, none);
                Extinction_Correction(job, n, j, p, sp.H, sp.s, refs(a.REFS, 5, j, n), none);
                const float g = par(job, n, p, Scale_Factor_Slot(std::abs(icod)));
                group += static_cast<double>(g) * at(a.FF, j, n) * at(a.CORR, j, n);
            }
            const float F = at(a.FOBS, j, n);
            if (F >= pp.Rmub * at(a.SIGM, j, n)) {
                Ical += group;
                Iobs += F;
                group = 0.0;
            } else if (F >= 0.0f) {
                group = 0.0;
            }
        }
        if (ix(p - 1) < ratios.size()) ratios[ix(p - 1)] = Ical > 0.0 ? static_cast<float>(Iobs / Ical) : 0.0f;
    }
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

void Laue_Scale_Ratio(Engine_Job& job, int n, std::span<float> ratios) {
    static const Intensity_Kernels kernels = Standard_Intensity_Kernels();
    Laue_Scale_Ratio(job, n, ratios, kernels);
}

}  // namespace kestrel::engine
