// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for the store's Clear_Fit_Peaks while the store's own
// definition is not yet part of the library: a weak definition, so that the
// store's definition replaces it as soon as it is linked. It resets what the
// store's declaration names: every fit peak emptied (in use, codes 1 1 1 0
// 0 0), the count 0, and the fit settings (range ends, counters, 30 cycles,
// no fit done, peaks not prepared) to their initial values.
#include "files/store.hpp"

namespace kestrel::tracewell {

[[gnu::weak]] void Clear_Fit_Peaks() {
    auto& s = Store();
    s.Fit_Peaks.fill(Fit_Peak{});
    s.Fit_Peak_Count = 0;
    s.Fit = Fit_Settings{};
}

}  // namespace kestrel::tracewell
