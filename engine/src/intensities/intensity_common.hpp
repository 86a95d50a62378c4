// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers of the integrated-intensity routines: the records of a phase
// in a pattern, its parameter slots and the reflection-slot range.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <vector>

#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/job/state.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine::intensity_detail {

inline std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// Pattern and phase 1-based.
inline Intensity_Phase_Data& data_of(Engine_Job& job, int n, int p) {
    return job.state.r.intensities.Data[ix(n - 1)][ix(p - 1)];
}
inline const Intensity_Phase_Data& data_of(const Engine_Job& job, int n, int p) {
    return job.state.r.intensities.Data[ix(n - 1)][ix(p - 1)];
}
inline float par(const Engine_Job& job, int n, int p, int slot) {
    return Phase_Param(job.state, n - 1, p - 1, slot);
}
// The reciprocal-metric coefficients A ... F of phase p in pattern n (slots
// 6 ... 11).
inline std::array<float, 6> metric_of(const Engine_Job& job, int n, int p) {
    std::array<float, 6> m{};
    for (int c = 0; c < 6; ++c) m[ix(c)] = par(job, n, p, 6 + c);
    return m;
}
// The magnetic part of the calculated F^2 of reflection slot r of pattern n,
// kept in BK at row MaxPOINT - MaxREFLX + r: its place, null when BK does not
// reach the row.
inline const float* magnetic_place(const Engine_Job& job, int n, int r) {
    const auto& bk = job.arrays.BK;
    if (bk.rank == 0 || !bk.allocated) return nullptr;
    const long long row = static_cast<long long>(job.dims.MaxPOINT) - job.dims.MaxREFLX + r;
    if (row < 1 || row > bk.extent[0] || n < 1 || n > bk.columns()) return nullptr;
    return &Reflection_At(bk, static_cast<int>(row - 1), n - 1);
}
inline float* magnetic_place(Engine_Job& job, int n, int r) {
    return const_cast<float*>(magnetic_place(static_cast<const Engine_Job&>(job), n, r));
}
inline float magnetic_part_of(const Engine_Job& job, int n, int r) {
    const float* m = magnetic_place(job, n, r);
    return m != nullptr ? *m : 0.0f;
}
// The six coefficients of pattern n's weighting scheme (the defaults when
// the job holds none for it).
inline std::array<float, 6> weight_scheme_of(const Engine_Job& job, int n) {
    const auto& w = job.arrays.WGHT;
    return w.size() >= n ? w.data[ix(n - 1)].Values : Weight_Scheme_Record{}.Values;
}
inline int par_number(const Engine_Job& job, int n, int p, int slot) {
    return Phase_Param_Number(job.state, n - 1, p - 1, slot);
}

// The reflection counts of the phases of pattern n.
inline int phase_count(const Engine_Job& job, int n, int p) {
    return job.state.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(p - 1)];
}
inline int total_count(const Engine_Job& job, int n) {
    int t = 0;
    for (int q = 1; q <= std::min(job.state.r.run.Nph, NPHT); ++q) t += phase_count(job, n, q);
    return t;
}
// The slots (1-based) of phase p: bottom..top, the first reflection read at top.
struct Slot_Range {
    int bottom = 1, top = 0;
};
inline Slot_Range slots_of(const Engine_Job& job, int n, int p) {
    int below = 0;
    for (int q = 1; q <= p; ++q) below += phase_count(job, n, q);
    const int base = std::max(0, job.dims.MaxREFLX - below);
    return {base + 1, base + phase_count(job, n, p)};
}

// The magnetic set-up of phase p for pattern n, when the kernels ask for it
// and the phase's kind has magnetic scattering of its own (Jbt not 0, 4 or 6).
inline void prepare_magnetic(Engine_Job& job, int n, int p, const Intensity_Kernels& ks) {
    const auto& pc = job.state.r.phase[ix(p - 1)];
    if (ks.Prepare_Magnetic && pc.Jbt != 0 && std::abs(pc.Jbt) != 6 && std::abs(pc.Jbt) != 4)
        Prepare_Magnetic_Phase(job, n, p, pc.Cen, pc.Nsym);
}

// Element r (1-based slot) of a per-reflection array of pattern n.
template <class T>
T& at(Engine_Array<T>& a, int r, int n) {
    return Reflection_At(a, r - 1, n - 1);
}
template <class T>
const T& at(const Engine_Array<T>& a, int r, int n) {
    return Reflection_At(a, r - 1, n - 1);
}
// The half-wavelength code of slot r: a point array, so that slots beyond
// the pattern's points carry none (the intensity-file reader refuses a
// half-wavelength code there).
inline int iww_of(const Engine_Job& job, int r, int n) {
    const auto& a = job.arrays.IWW;
    if (!a.allocated || r < 1 || r > a.extent[0] || n < 1 || n > a.columns()) return 0;
    return Reflection_At(a, r - 1, n - 1);
}
// REFS(j, r, n), j 1-based.
inline float& refs(Engine_Array<float>& a, int j, int r, int n) { return REFS_at(a, r - 1, j - 1, n - 1); }
inline float refs(const Engine_Array<float>& a, int j, int r, int n) { return REFS_at(a, r - 1, j - 1, n - 1); }

// The weight of pattern n in the job's chi-square (1 for a single pattern
// and for a weight not given).
inline float pattern_weight(const Engine_Job& job, int n) {
    const auto& h = job.state.kept.header;
    if (h.Single_Pattern_Layout) return 1.0f;
    const float w = h.W_PAT[ix(n - 1)];
    return w == 0.0f ? 1.0f : w;
}

// Whether phase p takes part in the integrated intensities of pattern n.
inline bool takes_part(const Engine_Job& job, int n, int p) {
    return std::abs(job.state.r.phase_pattern[ix(n - 1)][ix(p - 1)].Irf) == 4 || job.state.r.run.Cry == 4;
}

// s = (sin theta / lambda)^2 from the metric A..F (slots 6..11).
inline float metric_s(const std::array<float, 6>& m, const std::array<float, 3>& h) {
    return 0.25f * (m[0] * h[0] * h[0] + m[1] * h[1] * h[1] + m[2] * h[2] * h[2] + m[3] * h[1] * h[2] +
                    m[4] * h[0] * h[2] + m[5] * h[0] * h[1]);
}

// The deviation sums of the agreement factors: of |dF|, of |dF^2| and of
// w (dF^2)^2.
struct Deviation_Sums {
    double dF = 0.0, dF2 = 0.0, wd2 = 0.0;
};

// A ratio whose denominator may be zero (a phase without accepted
// observations): 0 then, never an infinity or NaN stored for the cycle.
inline double safe_ratio(double num, double den) { return den > 0.0 ? num / den : 0.0; }

// RF2, RF, RF2w and the chi-square of a phase from its deviation sums and
// the data's sums (no more observations than parameters: one degree of
// freedom, so that the chi-square stays finite), with the fundamental and
// satellite parts of a phase with propagation vectors.
inline void Fill_Agreement_Factors(Intensity_Agreement& f, const Intensity_Sums& S, const Deviation_Sums& all,
                                   const Deviation_Sums& fund, const Deviation_Sums& sat, int parameters,
                                   bool vectors) {
    f.RF2 = static_cast<float>(100.0 * safe_ratio(all.dF2, S.SumF2));
    f.RF = static_cast<float>(100.0 * safe_ratio(all.dF, S.SumF));
    f.RF2w = static_cast<float>(100.0 * std::sqrt(safe_ratio(all.wd2, S.SumF2w)));
    f.Chi2 = static_cast<float>(all.wd2 / std::max(1, S.Nobserv - parameters));
    if (!vectors) return;
    if (S.SumF_Fund > 1.0f) {
        f.RF_Fund = static_cast<float>(100.0 * fund.dF / S.SumF_Fund);
        f.RF2w_Fund = static_cast<float>(100.0 * std::sqrt(safe_ratio(fund.wd2, S.SumF2w_Fund)));
        f.RF2_Fund = static_cast<float>(100.0 * safe_ratio(fund.dF2, S.SumF2_Fund));
    }
    if (S.SumF_Sat > 1.0f) {
        f.RF_Sat = static_cast<float>(100.0 * sat.dF / S.SumF_Sat);
        f.RF2w_Sat = static_cast<float>(100.0 * std::sqrt(safe_ratio(sat.wd2, S.SumF2w_Sat)));
        f.RF2_Sat = static_cast<float>(100.0 * safe_ratio(sat.dF2, S.SumF2_Sat));
    }
}

// The variance V and weight factor Q of an observation F with calculated
// value G, sigma and u = sin(theta)/lambda, by the pattern's weighting
// scheme iwg (1: the data's mean variance; 2: sigma^2 + c2 ((2G + F)/3)^2;
// The six terms of WGHT with the exponential factor; otherwise sigma^2),
// then scaled by the phase's intensity chi-square when Rmuc asks for it and
// that chi-square is known (above 0.1: before the first agreement it is 0),
// and raised to at least 1e-10. The cycle takes c2 = 0.01, the agreement
// factors 0.04.
template <class Real>
struct Observation_Weight {
    Real V = 0, Q = 1;
};
template <class Real>
Observation_Weight<Real> observation_weight(int iwg, Real F, Real G, Real sigma, Real u, const std::array<float, 6>& wg,
                                            float mean_variance, float rmuc, float chi2, Real c2) {
    Observation_Weight<Real> w;
    w.V = sigma * sigma;
    switch (iwg) {
    case 1: w.V = mean_variance; break;
    case 2: {
        const Real P = (Real(2) * G + F) / Real(3);
        w.V = sigma * sigma + c2 * P * P;
        break;
    }
    case 3: {
        const Real P = Real(wg[5]) * F + (Real(1) - Real(wg[5])) * G;
        w.V = sigma * sigma + Real(wg[3]) + Real(wg[4]) * u + (Real(wg[0]) * P) * (Real(wg[0]) * P) + Real(wg[1]) * P;
        if (wg[2] < -1.0e-4f) w.Q = Real(1) - std::exp(Real(wg[2]) * u * u);
        else if (wg[2] > 1.0e-4f) w.Q = std::exp(Real(wg[2]) * u * u);
        break;
    }
    default: break;
    }
    if (rmuc > 0.9f && chi2 > 0.1f) w.V *= Real(chi2);
    w.V = std::max(w.V, Real(1.0e-10));
    return w;
}

// The terms of one observation in the normal equations: F - icalc (a
// reflection, a spot or the group it closes) weighted as the pattern's
// scheme says, its derivatives in local; local and icalc are then cleared
// for the next observation.
inline void Add_Observation_Terms(Normal_Equations& ne, std::vector<float>& local, float& icalc, float F, float sigma,
                                  float u, int iwg, const std::array<float, 6>& wg, const Intensity_Phase_Data& data,
                                  const Phase_Pattern& pp, float wpat) {
    const int np = ne.Npar;
    const float delta = F - icalc;
    const auto w8 = observation_weight<float>(iwg, F, icalc, sigma, u, wg, data.Sums.Mean_Variance, pp.Rmuc,
                                              data.Chi2_Intens, 0.01f);
    const float V = w8.V, Q = w8.Q;
    for (int i = 0; i < np; ++i) {
        const double t = static_cast<double>(local[ix(i)]) * Q * pp.Rmua * wpat / V;
        ne.VX[ix(i)] += delta * t;
        for (int j = i; j < np; ++j) ne.RJAC[ix(i) * ix(np) + ix(j)] += t * local[ix(j)];
    }
    ne.Chi2 += static_cast<double>(delta) * delta * Q * pp.Rmua * wpat / V;
    std::fill(local.begin(), local.end(), 0.0f);
    icalc = 0.0f;
}

// One reflection or spot of a group walk: below the observation threshold
// (F < Rmub sigma) it is a group member whose value and derivatives carry
// over to the next one (a negative F marks a member of a group whose sum the
// next line carries; a non-negative weak one starts the sums afresh); an
// excluded one (ICOD 0) carries no observation and closes its group unused;
// any other closes its group and adds the observation's terms.
inline void Take_Group_Line(Normal_Equations& ne, std::vector<float>& local, float& icalc, float F, float sigma,
                            float u, bool excluded, int iwg, const std::array<float, 6>& wg,
                            const Intensity_Phase_Data& data, const Phase_Pattern& pp, float wpat) {
    if (F < pp.Rmub * sigma) {
        if (F >= 0.0f) {
            std::fill(local.begin(), local.end(), 0.0f);
            icalc = 0.0f;
        }
        return;
    }
    if (excluded) {
        std::fill(local.begin(), local.end(), 0.0f);
        icalc = 0.0f;
        return;
    }
    Add_Observation_Terms(ne, local, icalc, F, sigma, u, iwg, wg, data, pp, wpat);
}

}  // namespace kestrel::engine::intensity_detail
