// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/intensity_grid.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "plot/plot_state.hpp"

namespace kestrel::tracewell {

namespace {

std::string trimmed(std::string s) {
    // Strips trailing blanks only. For an all-blank string find_last_not_of gives npos, npos + 1
    // wraps to 0, and the whole string is erased.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The temperatures of all loaded profiles rise, or fall, throughout; the
// first pair decides the direction (an equal pair asks for falling).
bool temperatures_ordered(int n) {
    // Needs at least two loaded profiles, since the first pair is read unconditionally. The
    // builder calls it after its range checks, which guarantee four.
    auto& s = Store();
    const auto t = [&](int k) { return s.Pattern(k).sample_temperature; };
    const bool rising = t(2) > t(1);
    // From the third profile on the order must be strict: 300, 310, 310 is refused as rising. The
    // negated comparison also refuses a not-a-number.
    for (int k = 3; k <= n; ++k)
        if (rising ? !(t(k - 1) < t(k)) : !(t(k) < t(k - 1))) return false;
    return true;
}

}  // namespace

Intensity_Grid& Grid() {
    static Intensity_Grid grid;
    return grid;
}

void Build_Grid_From_Profiles(float xlo, float xhi, int first, int last, bool& failed, std::string& message) {
    // Set first, so that an early return reports a refusal without further work; it is cleared on
    // the last line alone.
    failed = true;
    message.clear();
    auto& s = Store();
    const int n = s.Profile_Count;

    const std::string space = trimmed(Plot().XSpace);
    if (space != "2theta" && space != "TOF" && space != "mono" && space != "Distance" && space != "Lambda") {
        message = Grid_Xspace_Refused;
        return;
    }
    // Comparing neighbours is enough, because equality carries along the chain. With no profile or
    // one, the loop does not run.
    for (int k = 1; k < n; ++k)
        if (s.Pattern(k).x.size() != s.Pattern(k + 1).x.size()) {
            message = Grid_X_Size_Mismatch;
            return;
        }
    if (n >= 1) {
        const std::size_t size = s.Pattern(1).x.size();
        for (int k = 1; k < n; ++k) {
            const auto& a = s.Pattern(k).x;
            const auto& b = s.Pattern(k + 1).x;
            for (std::size_t j = 0; j < size; ++j)
                if (!(a[j] == b[j])) {  // a not-a-number never equals
                    message = Grid_X_Values_Differ;
                    return;
                }
        }
    }

    // The window on profile 1 (1-based c and w), its points strictly inside.
    int c = 1, w = 1;
    if (n >= 1) {
        const auto& p = s.Pattern(1);
        const int npts = std::clamp(p.npts, 0, static_cast<int>(p.x.size()));
        // The starting values c = npts and w = 1 stand when no point qualifies, which leaves a
        // window too narrow for the column check below. The search takes the abscissae as
        // ascending.
        c = npts;
        for (int j = 1; j <= npts; ++j)
            if (p.x[static_cast<std::size_t>(j - 1)] > xlo) {
                c = j;
                break;
            }
        w = 1;
        for (int j = npts; j >= 1; --j)
            if (p.x[static_cast<std::size_t>(j - 1)] < xhi) {
                w = j;
                break;
            }
    }
    if (last - first + 1 < 4) {
        message = Grid_Too_Few_Rows;
        return;
    }
    if (first < 1 || last > n) {
        message = Grid_Range_Outside;
        return;
    }
    // Both ends count: c = 11 and w = 19 give 9 columns and are refused, w = 20 gives 10 and
    // passes.
    if (w - c + 1 < 10) {
        message = Grid_Too_Few_Columns;
        return;
    }
    // Every row must hold the window's intensities (the abscissae are of one
    // size, checked above; the intensities are read with them).
    for (int k = first; k <= last; ++k)
        if (s.Pattern(k).y.size() < static_cast<std::size_t>(w)) {
            message = Grid_X_Size_Mismatch;
            return;
        }

    // Filled as a local and moved into place at the end, so a failure on the way leaves the shared
    // grid intact.
    Intensity_Grid g;
    g.NGridX = w - c + 1;
    g.NGridY = last - first + 1;
    const auto& x1 = s.Pattern(1).x;
    // The end iterator is exclusive, so begin() + w takes in the 1-based point w.
    g.GridX.assign(x1.begin() + (c - 1), x1.begin() + w);
    // Judged over all n loaded profiles, not just first..last, so a disordered profile outside the
    // range still switches the rows to numbers.
    const bool by_temperature = temperatures_ordered(n);
    g.GridYLegend = by_temperature ? "Temperature" : "Pattern";
    g.GridY.resize(static_cast<std::size_t>(g.NGridY));
    g.GridZ.resize(static_cast<std::size_t>(g.NGridX) * static_cast<std::size_t>(g.NGridY));
    for (int j = 1; j <= g.NGridY; ++j) {
        const auto& p = s.Pattern(first + j - 1);
        g.GridY[static_cast<std::size_t>(j - 1)] =
            by_temperature ? p.sample_temperature : static_cast<float>(first + j - 1);
        // Row j starts at NGridX * (j - 1), the layout that Z(i, j) reads back.
        std::copy(p.y.begin() + (c - 1), p.y.begin() + w,
                  g.GridZ.begin() + static_cast<std::ptrdiff_t>(g.NGridX) * (j - 1));
    }
    g.Allocated = true;
    Grid() = std::move(g);
    failed = false;
}

}  // namespace kestrel::tracewell
