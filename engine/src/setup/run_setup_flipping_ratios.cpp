// SPDX-License-Identifier: GPL-3.0-or-later
// The ratio of observed to calculated values of every integrated-intensity
// phase of a pattern (the intensities' simulation: flipping ratios or F^2,
// with extinction; group members joined to the reflection that carries
// their observed value; lambda/2 harmonics calculated but not summed), and
// the set-up's rescaling of the scale factors of the phases whose ratio is
// far from 1 (or of their moment amplitudes when the scale is fixed).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "../intensities/intensity_common.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/setup/run_setup.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

std::vector<float> Simulate_Flipping_Ratios(Engine_Job& job, int n) {
    auto& st = job.state;
    auto& a = job.arrays;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    std::vector<float> ratio(ix(nph), 0.0f);
    if (n < 1 || n > NPATT || !a.IREFS.allocated || n > a.IREFS.columns()) return ratio;
    // The intensities' own calculation, which leaves the ratio of every
    // phase it visits.
    Simulate_Flipping_Ratios(job, n, std::span<float>(ratio));
    return ratio;
}

std::vector<int> Moment_Scale_Slots(const Phase_Control& pc) {
    const int jbt = std::abs(pc.Jbt);
    if (jbt != 1 && jbt != 10) return {};
    // The slots are tested in the order of the atom-slot vocabulary: the
    // basis-function coefficients, the helix amplitudes, then the moment by
    // the sign of Jbt.
    if (pc.Isy == -2) return {6, 7, 8, 9, 10, 11, 13, 14, 15};
    if (pc.Hel == 2) return {6, 7};
    if (pc.Jbt > 0) return {6, 7, 8, 9, 10, 11};
    return {6, 9};
}

void Rescale_Flipping_Phases(Engine_Job& job, int n, const std::vector<float>& ratio) {
    auto& st = job.state;
    if (n < 1 || n > NPATT) return;
    const int nph = std::min<int>(std::clamp(st.r.run.Nph, 0, NPHT), static_cast<int>(ratio.size()));
    const bool none_refined = st.r.run.Refined_Parameter_Count == 0;
    int offset = 0;
    for (int p = 1; p <= nph; ++p) {
        const Phase_Control& pc = st.r.phase[ix(p - 1)];
        const int first_atom = offset;
        offset += std::max(0, pc.Nat);
        const float h = ratio[ix(p - 1)];
        // A ratio of 0 means nothing was calculated: no factor to apply.
        if (st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Irf != 4 || h <= 0.0f || 100.0f * std::fabs(h - 1.0f) <= 50.0f)
            continue;
        const bool scale_refined = par_number(job, n, p, 1) != 0;
        if (scale_refined || none_refined) {
            if (std::abs(pc.Jbt) == 1) continue;
            auto& block = st.r.phase_params[ix(n - 1)].ref();
            for (int m = 1; m <= 24; ++m) {
                const std::size_t slot = ix(Scale_Factor_Slot(m) - 1);
                if (block.Par_Code[ix(p - 1)][slot] != 0.0f) block.Par_Value[ix(p - 1)][slot] *= h;
            }
            continue;
        }
        // The scale is fixed while other parameters are refined: the
        // calculated values go with the square of the moments, so the
        // refined moment amplitudes take the square root of the ratio.
        const std::vector<int> slots = Moment_Scale_Slots(pc);
        if (slots.empty()) continue;
        const float f = std::sqrt(h);
        const int last = std::min(first_atom + std::max(0, pc.Nat), NATS);
        for (int a = first_atom; a < last; ++a) {
            Atom_Entry& atom = st.r.atoms[ix(a)];
            for (int slot : slots)
                if (atom.Atom_Code[ix(slot - 1)] != 0.0f) atom.Atom_Value[ix(slot - 1)] *= f;
        }
    }
}

}  // namespace kestrel::engine
