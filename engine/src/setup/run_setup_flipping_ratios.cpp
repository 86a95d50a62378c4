// SPDX-License-Identifier: GPL-3.0-or-later
// The ratio of observed to calculated values of every integrated-intensity
// phase of a pattern (the intensities' simulation: flipping ratios or F^2,
// with extinction; group members joined to the reflection that carries
// their observed value; lambda/2 harmonics calculated but not summed), and
// the set-up's rescaling of the scale factors of the phases whose ratio is
// far from 1.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "../intensities/intensity_common.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "kestrel/engine/services.hpp"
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

void Rescale_Flipping_Phases(Engine_Job& job, int n, const std::vector<float>& ratio) {
    auto& st = job.state;
    if (n < 1 || n > NPATT) return;
    const int nph = std::min<int>(std::clamp(st.r.run.Nph, 0, NPHT), static_cast<int>(ratio.size()));
    const bool none_refined = st.r.run.Refined_Parameter_Count == 0;
    for (int p = 1; p <= nph; ++p) {
        const float h = ratio[ix(p - 1)];
        // A ratio of 0 means nothing was calculated: no factor to apply.
        if (st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Irf != 4 || h <= 0.0f || 100.0f * std::fabs(h - 1.0f) <= 50.0f)
            continue;
        if (std::abs(st.r.phase[ix(p - 1)].Jbt) == 1) continue;
        if (par_number(job, n, p, 1) == 0 && !none_refined) continue;
        auto& block = st.r.phase_params[ix(n - 1)].ref();
        for (int m = 1; m <= 24; ++m) {
            const std::size_t slot = ix(Scale_Factor_Slot(m) - 1);
            if (block.Par_Code[ix(p - 1)][slot] != 0.0f) block.Par_Value[ix(p - 1)][slot] *= h;
        }
    }
}

}  // namespace kestrel::engine
