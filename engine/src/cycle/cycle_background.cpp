// SPDX-License-Identifier: GPL-3.0-or-later
// The background of the points in each cycle: the pattern's point counts of
// the cycle zeroed and, for a background refined by the cycle, BK of every
// point recalculated from the current coefficients (interpolated background
// points, the polynomial with its Debye terms, the cosine and Chebyshev
// series), the user's background profiles added and the result clipped.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kestrel/core/maths.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/thread_pool.hpp"
#include "reflection_windows.hpp"

namespace kestrel::engine {
namespace {

float glb(const Pattern_Params& par, int slot) { return par.Glb_Value[static_cast<std::size_t>(slot - 1)]; }

}  // namespace

// Linear interpolation between the background points X(1..m) with heights
// H(k) = slot 13 + k. The last height is carried to Thmax by one more point
// kept here, not in the pattern's slots (slot 14 + m is another parameter's:
// with 277 points the first background profile's coefficient).
void Interpolate_Background_Points(const Pattern_Control& pc, const Pattern_Params& par, std::span<const float> txv,
                                   std::span<float> bk, int npts) {
    const int m = std::clamp(pc.Nba, 0, N_BACKGROUND_POSITIONS - 1);
    if (m < 1 || npts < 1) return;
    std::vector<float> X(pc.Bkg_Position.begin(), pc.Bkg_Position.begin() + m), H(static_cast<std::size_t>(m));
    for (int k = 1; k <= m; ++k) H[static_cast<std::size_t>(k - 1)] = glb(par, 13 + k);

    // The points before the first background point take its height.
    int i0 = 1;
    if (X[0] >= pc.Thmin) {
        if (pc.Constant_Step == 1 && pc.Step != 0.0f) {
            const double v = (static_cast<double>(X[0]) - pc.Thmin) / pc.Step + 1.5;
            i0 = static_cast<int>(std::clamp(v, 1.0, static_cast<double>(npts) + 1.0));
        } else {
            i0 = core::Bisect_Locate_R(core::VecView<const float>(txv.data(), npts), npts, X[0]) + 1;
        }
    }
    for (int i = 1; i <= std::min(i0 - 1, npts); ++i) bk[static_cast<std::size_t>(i - 1)] = H[0];

    // The last height carried to the end of the range.
    if (X.back() <= pc.Thmax) {
        X.push_back(pc.Thmax);
        H.push_back(H.back());
    }
    const int mm = static_cast<int>(X.size());

    // The segment of each point, searched from one before the previous
    // point's; a point not below any later position keeps its BK.
    int kprev = 1;
    for (int i = i0; i <= npts; ++i) {
        const float x = txv[static_cast<std::size_t>(i - 1)];
        for (int k = std::max(kprev - 1, 1); k <= mm - 1; ++k) {
            const std::size_t j = static_cast<std::size_t>(k - 1);
            if (!(x < X[j + 1])) continue;
            const float dx = X[j + 1] - X[j];
            const float s = std::fabs(dx) > 1.0e-4f ? (H[j + 1] - H[j]) / dx : 0.0f;
            bk[static_cast<std::size_t>(i - 1)] = H[j] + (x - X[j]) * s;
            kprev = k;
            break;
        }
    }
}

void Cycle_Background(Engine_Job& job, int p) {
    Engine_State& st = job.state;
    if (p < 1 || p > NPATT) return;
    const std::size_t n0 = static_cast<std::size_t>(p - 1);
    st.r.cycle.Points_Not_Excluded[n0] = 0;
    st.r.cycle.Points_With_Reflections[n0] = 0;
    if (p > job.Pattern_Count()) return;

    const Pattern_Control& pc = st.r.pattern[n0];
    const Pattern_Params& par = st.r.pattern_params[n0];
    const Background_Flags flags = Background_Kind_Flags(pc);
    if (!flags.Refined && !flags.File) return;

    const auto txv = cycle_detail::Point_Column(std::as_const(job.arrays.TXV), p);
    const auto bk = cycle_detail::Point_Column(job.arrays.BK, p);
    const int npts = std::clamp<int>(pc.NPTS, 0, static_cast<int>(std::min(txv.size(), bk.size())));
    if (npts < 1) return;

    if (!flags.Refined) {
        // A background read from a file stays as read, but the user's
        // profiles added to it follow their coefficients: the point routines
        // derive the background by them, so a coefficient the cycle moves
        // must move the background with it.
        if (pc.MORE != 2 && pc.MORE != 3) return;
        Additional_Backgrounds& add = st.r.setup.additional;
        if (add.ADDBKG.empty() || p > add.Patterns) return;
        const int nprof = std::clamp(pc.N_Back_Profiles, 0, add.Profiles);
        const int m = std::min(npts, add.Points);
        for (int k = 1; k <= nprof; ++k) {
            float& held = add.In_Background[static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(add.Profiles) +
                                            static_cast<std::size_t>(k - 1)];
            const float change = glb(par, 290 + k) - held;
            if (change == 0.0f) continue;
            for (int i = 0; i < m; ++i) bk[static_cast<std::size_t>(i)] += change * add.at(i, k - 1, p - 1);
            held = glb(par, 290 + k);
        }
        return;
    }

    if (flags.Points) {
        Interpolate_Background_Points(pc, par, txv, bk, npts);
    } else {
        // Each point's value alone, in fixed chunks on the engine's threads.
        constexpr int Chunk = 256;
        Run_Pool_Tasks((npts + Chunk - 1) / Chunk, job.Calculation_Threads, [&](int c, int) {
            for (int i = c * Chunk; i < std::min(npts, (c + 1) * Chunk); ++i)
                bk[static_cast<std::size_t>(i)] = Background_Value(pc, par, txv[static_cast<std::size_t>(i)]);
        });
    }

    // The user's background profiles.
    if (pc.MORE == 2 || pc.MORE == 3) {
        Additional_Backgrounds& add = st.r.setup.additional;
        if (!add.ADDBKG.empty() && p <= add.Patterns) {
            const int nprof = std::clamp(pc.N_Back_Profiles, 0, add.Profiles);
            const int m = std::min(npts, add.Points);
            for (int i = 0; i < m; ++i)
                for (int k = 1; k <= nprof; ++k)
                    bk[static_cast<std::size_t>(i)] += glb(par, 290 + k) * add.at(i, k - 1, p - 1);
        }
    }

    // Clipping of a refined background for a refinement (|Job| 0 or 1).
    if (std::abs(pc.Job) <= 1) {
        for (int i = 0; i < npts; ++i) {
            float& b = bk[static_cast<std::size_t>(i)];
            if (b < 0.0f || b > pc.Yobs_Max) b = 0.0f;
        }
    }
}

}  // namespace kestrel::engine
