// SPDX-License-Identifier: GPL-3.0-or-later
// The Bragg R-factors of the phases: each reflection's calculated peak is
// integrated over its window and the observed net intensity of every point
// is shared among the reflections in proportion to their calculated parts;
// from these observed and calculated integrated intensities the Bragg R and
// RF factors (the magnetic R-factor of magnetic phases) are formed, listed
// and kept. Phases of intensities extracted from the profile have their FF
// rescaled by the ratio of observed to calculated intensity.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "../setup/setup_output.hpp"
#include "kestrel/crystal/peak_state.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/thread_pool.hpp"
#include "reflection_windows.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;
using cycle_detail::Point_Column;

// The sums of one phase. Accumulated in double: a phase may have thousands
// of reflections; the R-factors are single precision.
struct Phase_Sums {
    double SIo = 0.0, SdI = 0.0, SFo = 0.0, SdF = 0.0;
};

// What each thread of the integrals works in: its own copy of the shape
// tables and its own axial-divergence set-up.
struct Bragg_Worker {
    Peak_Shape_Tables shapes;
    crystal::Asym_Setup_Cache asym;
};

// One phase ph (1-based) of pattern p (1-based).
void phase_r_factors(Engine_Job& job, int p, int ph, int n, bool list_out) {
    Engine_State& st = job.state;
    auto& a = job.arrays;
    const int n0 = p - 1, f0 = ph - 1;
    const Pattern_Control& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)];
    const int npr = php.Npr;
    const int jbt = st.r.phase[static_cast<std::size_t>(f0)].Jbt;
    const int maxr = job.dims.MaxREFLX;
    auto par = [&](int slot) { return Phase_Param(st, n0, f0, slot); };
    const float scale = par(phase_slot::Scale);
    const float threshold = 1.0e-6f * pc.Yobs_Max;

    const auto txv = Point_Column(std::as_const(a.TXV), p);
    const auto y = Point_Column(std::as_const(a.Y), p);
    const auto yc = Point_Column(std::as_const(a.YC), p);
    const auto kr = Point_Column(std::as_const(a.KR), p);
    const int npts = std::clamp<int>(pc.NPTS, 0,
                                     static_cast<int>(std::min({txv.size(), y.size(), yc.size(), kr.size()})));
    const Background_Points bp = Background_Points_Of(job, p, pc.Constant_Step == 1);
    const cycle_detail::Point_Index index = cycle_detail::Point_Index_Of(job, p, npts);
    auto step_at = [&](int k) { return cycle_detail::Point_Step(txv, npts, k, pc.Step); };

    // The window and integrals of every reflection of the phase, in fixed chunks of
    // reflections on the engine's threads: each thread prepares the windows
    // in its own copy of the shape tables, with its own axial-divergence
    // set-up. A reflection's integrals depend on it alone.
    struct Integrals {
        bool counted = false;
        double So = 0.0, Sc = 0.0;
    };
    std::vector<Integrals> in(static_cast<std::size_t>(std::max(n, 0)));
    constexpr int Reflection_Chunk = 8;  // small, so that the threads share the work evenly
    const int chunks = (n + Reflection_Chunk - 1) / Reflection_Chunk;
    // The workers' room is kept by the calling thread from one phase and
    // cycle to the next; each starts from the job's tables with its set-up
    // marked empty, as a new one would.
    thread_local std::vector<Bragg_Worker> kept;
    std::vector<Bragg_Worker> workers = std::move(kept);
    workers.resize(static_cast<std::size_t>(Pool_Threads_For(chunks, job.Calculation_Threads)));
    for (Bragg_Worker& w : workers) {
        w.shapes = st.r.reflections.Shapes;
        w.asym.filled = false;
    }
    const float wdt2 = pc.Wdt * pc.Wdt;
    int last_of_phase = 0;
    for (int i = n; i >= 1 && last_of_phase == 0; --i)
        if (Decode_Reflection_Code(Reflection_At(a.IREFS, i - 1, n0)).phase == ph) last_of_phase = i;
    Run_Pool_Tasks(chunks, job.Calculation_Threads, [&](int c, int id) {
        Bragg_Worker& wk = workers[static_cast<std::size_t>(id)];
        Peak_Context pk;
        pk.Phase_Index = ph;
        pk.Asym_Cache = &wk.asym;
        pk.Value_Only = true;  // the integrals take the peak's value alone
        for (int i = c * Reflection_Chunk + 1; i <= std::min(n, (c + 1) * Reflection_Chunk); ++i) {
            const int s0 = i - 1;
            const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
            if (code.phase != ph) continue;

            // Position and window, and the shape values of the reflection.
            const cycle_detail::Reflection_Peak rp = cycle_detail::Prepare_Reflection_Peak(job, p, ph, s0, pk, wk.shapes);
            const float x = rp.x, left = rp.left, right = rp.right, w = rp.w, wr = rp.wr;

            // A reflection that reaches an excluded region is left out.
            if (cycle_detail::Reaches_Excluded_Region(pc, x, left, right)) continue;

            // The points of the window.
            const int first = std::min(std::max(index(x - left), 1), npts);
            const int last = std::min(index(x + right), npts);

            // Integration over the window.
            double So = 0.0, Sc = 0.0;
            for (int k = std::max(first, 1); k <= last; ++k) {
                const std::size_t kk = static_cast<std::size_t>(k - 1);
                if (kr[kk] == 0 || Is_Excluded_Point(kr[kk], maxr)) continue;
                const float dx = txv[kk] - x;
                const float width = npr == Npr_Split_PVoigt && dx > 0.0f ? wr : w;
                if (!(width > 0.0f)) continue;
                const float u = (dx / width) * (dx / width);
                if (u > wdt2) continue;
                const float P = cycle_detail::Reflection_Peak_Value(job, p, ph, rp, pk, txv[kk], u, wk.shapes);
                const double g = static_cast<double>(step_at(k)) * P;
                Sc += g;
                if (std::fabs(yc[kk]) > threshold) {
                    const float b = k <= bp.NPTS ? Point_Background(bp, k) : 0.0f;
                    So += g * (static_cast<double>(y[kk]) - b) / yc[kk];
                } else {
                    So += g;
                }
            }
            in[static_cast<std::size_t>(s0)] = {true, So, Sc};
        }
    });
    kept = std::move(workers);
    // The job's shape tables as the last reflection of the phase left them.
    if (last_of_phase != 0) {
        Peak_Context pk;
        cycle_detail::Prepare_Reflection_Peak(job, p, ph, last_of_phase - 1, pk);
    }

    // The intensities and the R-factors in reflection order: an extracted intensity may take
    // the F of an earlier reflection.
    Phase_Sums sum;
    for (int i = 1; i <= n; ++i) {
        const int s0 = i - 1;
        if (!in[static_cast<std::size_t>(s0)].counted) continue;
        const Reflection_Code code = Decode_Reflection_Code(Reflection_At(a.IREFS, s0, n0));
        const double So = in[static_cast<std::size_t>(s0)].So, Sc = in[static_cast<std::size_t>(s0)].Sc;
        const float refs3 = REFS_at(a.REFS, s0, Refs_Intensity, n0);
        float& ff = Reflection_At(a.FF, s0, n0);
        const float S_i = ff * Reflection_At(a.CORR, s0, n0) * scale * refs3;

        // The reflection's intensities and F values.
        const float Io = std::max(1.0e-8f, static_cast<float>(S_i * So));
        float Ic = static_cast<float>(S_i * Sc), q = 1.0f;
        if (Ic > 1.0e-8f) q = Io / Ic;
        else Ic = 1.0e-8f;
        // A reflection without intensity factor or a phase without scale
        // has no F (0/0): both count as 0.
        const float den = refs3 * scale;
        const float Fo = den != 0.0f ? std::sqrt(std::fabs(Io / den)) : 0.0f;
        const float Fc = den != 0.0f ? std::sqrt(std::fabs(Ic / den)) : 0.0f;
        sum.SIo += Io;
        sum.SdI += std::fabs(Io - Ic);
        sum.SFo += Fo;
        sum.SdF += std::fabs(Fo - Fc);
        if (std::abs(jbt) == 2) {
            int from = 0;
            if (code.wavelength > 1 && pc.Uni == 0) {
                const int ivk = a.IHKL.allocated ? Reflection_At(a.IHKL, s0, n0) : 0;
                for (int j = i - 1; j >= 1 && from == 0; --j) {
                    const Reflection_Code cj = Decode_Reflection_Code(Reflection_At(a.IREFS, j - 1, n0));
                    if (cj.phase == ph && cj.h == code.h && cj.k == code.k && cj.l == code.l &&
                        (a.IHKL.allocated ? Reflection_At(a.IHKL, j - 1, n0) : 0) == ivk)
                        from = j;
                }
            }
            if (from != 0) ff = Reflection_At(a.FF, from - 1, n0);
            else ff = q * ff;
        }
    }

    // The R-factors of the phase.
    const float RB = static_cast<float>(100.0 * sum.SdI / std::max(1.0, sum.SIo));
    const float RF = static_cast<float>(100.0 * sum.SdF / std::max(1.0, sum.SFo));
    st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(f0)].R_Bragg = RB;
    if (std::abs(jbt) == 1 || std::abs(jbt) == 5) {
        if (list_out) listing_f("(A,I3,/,A,G10.3)", " => Phase:", ph, " => Magnetic R-factor:", RB);
        Write_Message_Value(" => Phase:", ph, 0.0f, 1);
        Write_Message_Value(" => Magnetic R-factor:", 0, RB, 2);
    } else {
        if (list_out)
            listing_f("(A,I3,2(/,A,G10.3))", " => Phase:", ph, " =>    Bragg R-factor:", RB, " =>    RF-factor     :", RF);
        Write_Message_Value(" => Phase:", ph, 0.0f, 1);
        Write_Message_Value(" =>    Bragg R-factor:", 0, RB, 2);
        Write_Message_Value(" =>    RF-factor     :", 0, RF, 2);
    }
}

}  // namespace

void Bragg_R_Factors(Engine_Job& job, bool list_out, int cycle) {
    Engine_State& st = job.state;
    const int npatt = std::min(job.Pattern_Count(), NPATT);
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    for (int p = 1; p <= npatt; ++p) {
        if (st.kept.header.Pattern_Flag[static_cast<std::size_t>(p - 1)] == 0) continue;
        Write_Message_Value(" => ---------> Pattern#", p, 0.0f, 1);
        if (list_out) listing_f("(/,A,I3)", " => ---------> Pattern#", p);
        const int n = cycle_detail::Pattern_Reflection_Total(job, p);
        for (int ph = 1; ph <= nph; ++ph) {
            const Phase_Pattern& php = st.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(ph - 1)];
            // Phases of integrated intensities (and single-crystal
            // simulations) report the factors of the intensities' agreement.
            if ((std::abs(php.Irf) == 4 && php.Contribution != 0) || st.r.run.Cry == 4) {
                Write_Intensity_Agreement(job, p, ph, 0, cycle);
                continue;
            }
            if (php.Contribution == 0) continue;
            phase_r_factors(job, p, ph, n, list_out);
        }
    }
}

}  // namespace kestrel::engine
