// SPDX-License-Identifier: GPL-3.0-or-later
// The Laue intensities of a pattern in one least-squares cycle: the
// structure factor of every unique reflection that some spot of the pattern
// maps onto is calculated once, at the first such spot (so that its A, B,
// phase and magnetic part land in a slot of the entry and are then copied to
// the entry's other spots), and every spot multiplies it by its own scale and
// wavelength factors; group members join the spot that carries their
// measured intensity and every observation is weighted and added into the
// normal equations. Then the agreement of every phase that takes part.
#include <cmath>
#include <vector>

#include "intensity_common.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "laue_common.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

namespace {

// What the kernel left at the slot of an entry, for the entry's other spots.
struct Entry_Values {
    int slot = 0;  // the first spot of the entry in reading order (0: none)
    float A = 0.0f, B = 0.0f, Phase = 0.0f, Magnetic = 0.0f;
};

}  // namespace

void Calc_Laue_Intensities(Engine_Job& job, int n, Normal_Equations& ne, const Intensity_Kernels& ks) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int np = ne.Npar;
    const int nph = std::min(st.r.run.Nph, NPHT);
    const auto& pat = st.r.pattern[ix(n - 1)];
    const float wpat = pattern_weight(job, n);
    const std::array<float, 6> wg = weight_scheme_of(job, n);
    // 1.
    for (int r = 1; r <= job.dims.MaxREFLX; ++r) at(a.FF, r, n) = 0.0f;
    std::vector<float> deriv(ix(np)), local(ix(np));
    Strf_Scratch scratch;
    int atoms_before = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& pc = st.r.phase[ix(p - 1)];
        const int offset = atoms_before;
        atoms_before += pc.Nat;
        const auto& pp = st.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        auto& list = st.r.laue.Laue_Unique_List[ix(p - 1)];
        const int count = static_cast<int>(list.size());
        if (pp.Contribution == 0 || count == 0) continue;
        const Slot_Range range = slots_of(job, n, p);
        if (range.top < range.bottom) continue;
        const Intensity_Phase_Data& data = data_of(job, n, p);
        prepare_magnetic(job, n, p, ks);

        // 2.2-2.3. The entries the spots of this pattern use, each calculated
        // once at its first spot; DERSTO holds their derivatives.
        std::vector<Entry_Values> values(ix(count));
        for (int j = range.top; j >= range.bottom; --j) {
            const int i = laue_detail::kr(job, j, n);
            if (i >= 1 && i <= count && values[ix(i - 1)].slot == 0 && list[ix(i - 1)].Used) values[ix(i - 1)].slot = j;
        }
        std::vector<float> dersto(ix(count) * ix(np));
        for (int i = 1; i <= count; ++i) {
            Laue_Unique_Entry& e = list[ix(i - 1)];
            Entry_Values& v = values[ix(i - 1)];
            if (v.slot == 0) continue;
            std::fill(deriv.begin(), deriv.end(), 0.0f);
            Strf_Call call;
            call.Pattern = n;
            call.Reflection = v.slot;
            call.Phase = p;
            call.Nsym = pc.Nsym;
            call.Nat = pc.Nat;
            call.Atom_Offset = offset;
            call.Icent = pc.Cen;
            call.Hkl = {static_cast<float>(e.H[0]), static_cast<float>(e.H[1]), static_cast<float>(e.H[2])};
            call.Hkl_Int = e.H;
            call.S2 = e.S * e.S;
            call.Vector = e.Vector;
            e.F2 = Laue_Reflection_F2(job, ks, call, scratch, deriv);
            std::copy(deriv.begin(), deriv.end(), dersto.begin() + static_cast<std::ptrdiff_t>(ix(i - 1) * ix(np)));
            v.A = at(a.ASFA, v.slot, n);
            v.B = at(a.BSFA, v.slot, n);
            v.Phase = at(a.FHASEN, v.slot, n);
            if (const float* m = magnetic_place(job, n, v.slot)) v.Magnetic = *m;
        }

        // 2.4-2.5. The spots in reading order.
        std::fill(local.begin(), local.end(), 0.0f);
        float icalc = 0.0f;
        int c = 0;
        st.r.laue.Laue_Factors[ix(p - 1)].clear();
        for (int j = range.top; j >= range.bottom; --j) {
            std::fill(deriv.begin(), deriv.end(), 0.0f);
            const int i = laue_detail::kr(job, j, n);
            if (i < 1 || i > count) continue;  // unassigned: no part in any group
            const int icod = at(a.ICOD, j, n);
            const Laue_Unique_Entry& e = list[ix(i - 1)];
            // The entry's structure-factor values at the spot's own slot.
            const Entry_Values& v = values[ix(i - 1)];
            at(a.ASFA, j, n) = v.A;
            at(a.BSFA, j, n) = v.B;
            at(a.FHASEN, j, n) = v.Phase;
            if (float* m = magnetic_place(job, n, j)) *m = v.Magnetic;
            if (icod == 0) {
                at(a.FF, j, n) = 0.0f;
                at(a.CORR, j, n) = 1.0f;
            } else {
                ++c;
                const int m = std::abs(icod);
                const float g = par(job, n, p, Scale_Factor_Slot(m));
                const float lambda = refs(a.REFS, 5, j, n);
                const float F2 = e.F2;
                if (F2 >= 1.0e-10f)
                    for (int q = 0; q < np; ++q) deriv[ix(q)] = dersto[ix(i - 1) * ix(np) + ix(q)] / F2;
                const std::array<float, 3> H{static_cast<float>(e.H[0]), static_cast<float>(e.H[1]),
                                             static_cast<float>(e.H[2])};
                Laue_Spectrum_Corrections(job, n, j, p, H, e.S, lambda, F2, c, deriv);
                auto& factors = st.r.laue.Laue_Factors[ix(p - 1)];
                if (factors.size() >= ix(c)) factors[ix(c - 1)].Lambda = lambda;
                const float ical = at(a.CORR, j, n) * g * F2;
                for (int k = 1; k <= 24; ++k) {
                    const int q = par_number(job, n, p, Scale_Factor_Slot(k));
                    if (k == m && q >= 1 && q <= np) deriv[ix(q - 1)] = g < 1.0e-15f ? 0.0f : 1.0f / g;
                }
                for (int q = 0; q < np; ++q) local[ix(q)] += deriv[ix(q)] * ical;
                at(a.FF, j, n) = F2;
                icalc += ical;
            }
            // The observation test, the weight and the normal equations.
            // An excluded spot takes no part in the calculation or the
            // statistics: it closes its group unused.
            Take_Group_Line(ne, local, icalc, at(a.FOBS, j, n), at(a.SIGM, j, n), refs(a.REFS, 4, j, n), icod == 0,
                            pat.Iwg, wg, data, pp, wpat);
        }
        // 2.6. The block holds the calculated spots of the phase.
        auto& factors = st.r.laue.Laue_Factors[ix(p - 1)];
        if (factors.size() > ix(c)) factors.resize(ix(c));
    }
    // 3.
    if (st.r.intensities.Ext_Warning_Pending) Write_Message(st.r.intensities.Ext_Warning_Line);
}

void Laue_Intensity_Cycle(Engine_Job& job, int n, Normal_Equations& ne, int cycle) {
    static const Intensity_Kernels kernels = Standard_Intensity_Kernels();
    const int nph = std::min(job.state.r.run.Nph, NPHT);
    bool domains = false;
    for (int p = 1; p <= nph; ++p) domains = domains || job.state.r.phase[ix(p - 1)].N_Domains != 0;
    if (domains) Calc_Laue_Intensities_Domains(job, n, ne, kernels);
    else Calc_Laue_Intensities(job, n, ne, kernels);
    for (int p = 1; p <= nph; ++p) {
        const auto& pp = job.state.r.phase_pattern[ix(n - 1)][ix(p - 1)];
        if (takes_part(job, n, p) && (pp.Contribution != 0 || job.state.r.run.Cry == 4))
            Laue_Agreement_Output(job, n, p, 2, cycle);
    }
}

}  // namespace kestrel::engine
