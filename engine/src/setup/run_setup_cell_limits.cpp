// SPDX-License-Identifier: GPL-3.0-or-later
// The limits given for refined cell parameters turned into limits of the
// quantities the engine refines: the six cell slots of a phase hold the
// elements of the reciprocal metric (G*11, G*22, G*33, 2 G*12, 2 G*13,
// 2 G*23), so a box in a, b, c, alpha, beta, gamma becomes a box in those
// elements, taken from the cells built with the lower and with the upper
// bounds. The bounds in cell units are kept per phase, so that the control
// file keeps them as the user gave them.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {

namespace {

constexpr int First_Cell_Slot = 5;  // 0-based slot of a; gamma is 10

// The element of the reciprocal metric that cell slot s (0 a .. 5 gamma)
// holds.
float metric_element(const crystal::Crystal_Cell& c, int s) {
    switch (s) {
    case 0: return c.GR(0, 0);
    case 1: return c.GR(1, 1);
    case 2: return c.GR(2, 2);
    case 3: return 2.0f * c.GR(0, 1);
    case 4: return 2.0f * c.GR(0, 2);
    default: return 2.0f * c.GR(1, 2);
    }
}

}  // namespace

void Cell_Limits_To_Internal(Engine_Job& job, int& flag) {
    flag = 0;
    Engine_State& st = job.state;
    Dynamic_Arrays& a = job.arrays;
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    if (npatt == 0) return;
    const int nphase = std::clamp(st.r.run.Nph, 0, NPHT);
    const int nre = std::clamp(st.r.run.Nre, 0, static_cast<int>(a.ILI.size()));
    const auto limit_known = [&](int n) { return n >= 1 && n <= a.VLIM1.size() && n <= a.VLIM2.size(); };
    for (int i = 0; i < npatt; ++i) {
        if (!job.Pattern_Used(i + 1)) continue;
        const Phase_Params_Block& block = st.r.phase_params[static_cast<std::size_t>(i)].get();
        for (int j = 0; j < nphase; ++j) {
            const auto& number = block.Par_Number[static_cast<std::size_t>(j)];
            const auto& value = block.Par_Value[static_cast<std::size_t>(j)];
            std::array<float, 6> lower{}, upper{};
            for (int s = 0; s < 6; ++s)
                lower[static_cast<std::size_t>(s)] = upper[static_cast<std::size_t>(s)] =
                    value[static_cast<std::size_t>(First_Cell_Slot + s)];
            bool matched = false;
            for (int k = 0; k < nre; ++k) {
                const int n = a.ILI.data[static_cast<std::size_t>(k)];
                if (!limit_known(n)) continue;
                for (int s = 0; s < 6; ++s) {
                    if (number[static_cast<std::size_t>(First_Cell_Slot + s)] != n) continue;
                    flag = -1;
                    matched = true;
                    lower[static_cast<std::size_t>(s)] = a.VLIM1.data[static_cast<std::size_t>(n - 1)];
                    upper[static_cast<std::size_t>(s)] = a.VLIM2.data[static_cast<std::size_t>(n - 1)];
                }
            }
            if (!matched) continue;
            crystal::Crystal_Cell low_cell, high_cell;
            crystal::Build_Crystal_Cell({lower[0], lower[1], lower[2]}, {lower[3], lower[4], lower[5]}, low_cell, "A");
            crystal::Build_Crystal_Cell({upper[0], upper[1], upper[2]}, {upper[3], upper[4], upper[5]}, high_cell, "A");
            for (int k = 0; k < nre; ++k) {
                const int n = a.ILI.data[static_cast<std::size_t>(k)];
                if (!limit_known(n)) continue;
                for (int s = 0; s < 6; ++s) {
                    if (number[static_cast<std::size_t>(First_Cell_Slot + s)] != n) continue;
                    // A longer axis gives a smaller metric element, so the
                    // upper cell bounds a length's element from below; for
                    // an angle the element may grow or shrink with it (2 G*12
                    // of a cubic cell rises as the angles open past 90), so
                    // the pair is stored as (min, max) in every case.
                    const float from_high = metric_element(high_cell, s), from_low = metric_element(low_cell, s);
                    a.VLIM1.data[static_cast<std::size_t>(n - 1)] = std::min(from_high, from_low);
                    a.VLIM2.data[static_cast<std::size_t>(n - 1)] = std::max(from_high, from_low);
                }
            }
            Cell_Limit_Range& range = st.r.setup.cell_limits[static_cast<std::size_t>(j)];
            range.Set = true;
            for (int s = 0; s < 6; ++s) {
                range.Bounds[static_cast<std::size_t>(2 * s)] = lower[static_cast<std::size_t>(s)];
                range.Bounds[static_cast<std::size_t>(2 * s + 1)] = upper[static_cast<std::size_t>(s)];
            }
        }
    }
}

bool Cell_Limit_In_Cell_Units(const Engine_Job& job, int n, float& low, float& high) {
    if (n < 1) return false;
    const Engine_State& st = job.state;
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    const int nphase = std::clamp(st.r.run.Nph, 0, NPHT);
    // The last pattern that holds the parameter decides, as the set-up kept
    // the bounds of a later pattern over an earlier one's.
    bool found = false;
    for (int i = 0; i < npatt; ++i) {
        const Phase_Params_Block& block = st.r.phase_params[static_cast<std::size_t>(i)].get();
        for (int j = 0; j < nphase; ++j) {
            const Cell_Limit_Range& range = st.r.setup.cell_limits[static_cast<std::size_t>(j)];
            if (!range.Set) continue;
            for (int s = 0; s < 6; ++s) {
                if (block.Par_Number[static_cast<std::size_t>(j)][static_cast<std::size_t>(First_Cell_Slot + s)] != n)
                    continue;
                low = range.Bounds[static_cast<std::size_t>(2 * s)];
                high = range.Bounds[static_cast<std::size_t>(2 * s + 1)];
                found = true;
            }
        }
    }
    return found;
}

}  // namespace kestrel::engine
