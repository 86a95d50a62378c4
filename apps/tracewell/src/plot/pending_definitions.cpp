// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-ins for two routines that the plot calls and whose own definitions
// belong to other modules not yet part of the library: the store's
// Clear_Fit_Peaks and the preferences accessor. Both are weak definitions,
// so that the modules' own definitions replace them as soon as those are
// linked; nothing else changes then.
#include "files/store.hpp"
#include "plot/preferences.hpp"

namespace kestrel::tracewell {

// Every fit peak emptied (in use, codes 1 1 1 0 0 0), the count 0, and the
// fit settings (range ends, counters, 30 cycles, no fit done, peaks not
// prepared) at their initial values.
[[gnu::weak]] void Clear_Fit_Peaks() {
    auto& s = Store();
    s.Fit_Peaks.fill(Fit_Peak{});
    s.Fit_Peak_Count = 0;
    s.Fit = Fit_Settings{};
}

[[gnu::weak]] Plotter_Preferences& Preferences() {
    static Plotter_Preferences preferences;
    return preferences;
}

}  // namespace kestrel::tracewell
