// SPDX-License-Identifier: GPL-3.0-or-later
// The instrumental widths of a reflection from the pattern's resolution data:
// the analytical forms of Res 1, 2, 3 and -1, and the table lookups of Res 4
// and 8 and of time of flight.
#include <algorithm>
#include <cmath>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/peak_shapes.hpp"
#include "kestrel/engine/patterns/resolution.hpp"

namespace kestrel::engine {

// Finds the instrumental terms of one reflection and stores them in the job's reflection arrays.
// Irf_Widths chooses a formula or a table by Res, while Irf_Table_Interpolate reads whichever
// tables the pattern's flags announce. One lookup fixes the row and the position within it, and is
// then applied to each column needed, so the columns stay in step. Results travel with set flags,
// and store writes only the groups whose flag is raised: a failed lookup leaves earlier
// table-derived array values as they were.
Irf_Lookup Irf_Table_Lookup(const Irf_Table_Data& t, float x) noexcept {
    Irf_Lookup r;
    const int n = std::min(t.Count, Irf_Max_Rows);
    if (n < 1) return r;
    const float* X = t.X.data();
    // Outside the table the end row is used and no interval is set, so nothing is extrapolated.
    if (x < X[0]) {
        r.found = true;
        return r;
    }
    // The test includes equality, so x on the last entry never asks for a row after it. It also
    // settles a table of one row.
    if (x >= X[n - 1]) {
        r.found = true;
        r.row = n - 1;
        return r;
    }
    // A non-decreasing table has one interval holding x: found by bisection.
    // Any other table takes the first interval that holds it, as a scan does.
    int i = -1;
    if (t.Ordered) {
        // Stepping back from the first entry above x gives the last entry not above it. For X = 1,
        // 2, 2, 5 and x = 2 that is index 2, so the interval is 2 to 5 and not the empty one
        // between the equal entries.
        i = static_cast<int>(std::upper_bound(X, X + n, x) - X) - 1;
    } else {
        // For X = 1, 5, 3, 6 and x = 4 both 1 to 5 and 3 to 6 hold x; the first wins, giving i =
        // 0.
        for (int j = 0; j + 1 < n; ++j)
            if (X[j] <= x && x < X[j + 1]) {
                i = j;
                break;
            }
    }
    // Also stops a NaN x, which passes both end tests. The strict upper bound keeps the span above
    // zero.
    if (i < 0 || i + 1 >= n || !(X[i] <= x && x < X[i + 1])) return r;  // nothing to set
    r.found = true;
    r.between = true;
    r.row = i;
    // With x = 2.5 between 2 and 4, dx is 0.5 and span is 2, a quarter of the way.
    r.dx = x - X[i];
    r.span = X[i + 1] - X[i];
    return r;
}

Irf_Reflection_Terms Irf_Reflection_Widths(const Irf_Pattern_Data& d, int res, int w, float x, float a, float b,
                                           float c) noexcept {
    Irf_Reflection_Terms o;
    const auto& p = d.UVWXYZ[w == 2 ? 1 : 0];
    const float U = p[0], V = p[1], W = p[2], X = p[3], Y = p[4], Z = p[5];
    switch (res) {
    case 1:
        o.GGI = U * a + V * b + W;
        // Only Res 1 divides by c, so c must not be zero there.
        o.CCI = X * b + Y / c + Z;
        o.set_widths = true;
        break;
    case 2:
        o.GGI = U * a + V * b + W;
        o.CCI = (X * x + Y) * x + Z;
        o.set_widths = true;
        break;
    case 3:
        o.GGI = (U * x + V) * x + W;
        o.CCI = (X * x + Y) * x + Z;
        o.set_widths = true;
        break;
    case -1: {
        // The polynomial gives a squared width, and PVoigt_To_Widths is handed the width itself.
        const float H = std::sqrt(U * a + V * b + W);
        const float eta = X + Y * x;  // Eta and X are the fourth and fifth values
        float hg = 0.0f, hl = 0.0f;
        PVoigt_To_Widths(H, eta, hg, hl);
        o.GGI = hg * hg;
        o.CCI = hl;
        o.set_widths = true;
        break;
    }
    case 4:
    case 8: {
        const Irf_Table_Data& t = d.Irf_Table.get();
        const Irf_Lookup l = Irf_Table_Lookup(t, x);
        if (!l.found) break;
        // The width is looked up first and squared afterwards: a looked-up 3 gives a GGI of 9. CCI
        // stays unsquared.
        const float hg = l.at(t.Gauss);
        o.GGI = hg * hg;
        o.CCI = l.at(t.Lorentz);
        o.set_widths = true;
        if (res == 8) {
            o.SL_I = l.at(t.S_L);
            o.DL_I = l.at(t.D_L);
            o.set_asymmetry = true;
        }
        // Returning here keeps the fixed pair below from replacing the Res 8 values. A lookup that
        // finds nothing breaks out instead and can still receive that pair.
        return o;
    }
    default: return o;
    }
    // The first table row serves as one constant pair for the whole pattern, independent of x.
    if (d.Irf_Has_Asymmetry) {
        const Irf_Table_Data& t = d.Irf_Table.get();
        o.SL_I = t.S_L[0];
        o.DL_I = t.D_L[0];
        o.set_asymmetry = true;
    }
    return o;
}

Irf_Reflection_Terms Irf_Reflection_Tables(const Irf_Pattern_Data& d, float dsp) noexcept {
    Irf_Reflection_Terms o;
    const Irf_Table_Data& t = d.Irf_Table.get();
    const Irf_Lookup l = Irf_Table_Lookup(t, dsp);
    if (!l.found) return o;
    if (d.Irf_Has_Sigma_Gamma_Table) {
        // Taken as tabulated, without the squaring done for Res 4 and 8.
        o.GGI = l.at(t.Gauss);
        o.CCI = l.at(t.Lorentz);
        o.set_widths = true;
    }
    if (d.Irf_Has_Alpha_Beta_Table) {
        o.ALFI = l.at(t.Alpha);
        o.BETI = l.at(t.Beta);
        o.set_alpha_beta = true;
    }
    if (d.Irf_Has_Shift_Table) {
        // The shift travels in SL_I, the field that otherwise carries asymmetry; the separate flag
        // tells them apart.
        o.SL_I = l.at(t.Shift);
        o.set_shift = true;
    }
    return o;
}

namespace {

// Element (r, k) of a reflection array (both 1-based), or null outside it.
float* element(Engine_Array<float>& a, int r, int k) {
    if (!a.allocated || a.rank != 2 || r < 1 || k < 1 || r > a.extent[0] || k > a.extent[1]) return nullptr;
    return a.column(k - 1) + (r - 1);
}

void store(Dynamic_Arrays& a, int r, int k, const Irf_Reflection_Terms& o) {
    auto put = [&](Engine_Array<float>& arr, float v) {
        // A position outside the array, or an array not allocated, is skipped silently.
        if (float* e = element(arr, r, k)) *e = v;
    };
    if (o.set_widths) {
        put(a.GGI, o.GGI);
        put(a.CCI, o.CCI);
    }
    if (o.set_asymmetry) {
        put(a.SL_I, o.SL_I);
        put(a.DL_I, o.DL_I);
    }
    if (o.set_alpha_beta) {
        put(a.ALFI, o.ALFI);
        put(a.BETI, o.BETI);
    }
    // Shares its array with the asymmetry above. The two do not collide, because neither of the
    // functions that fill the terms raises both flags.
    if (o.set_shift) put(a.SL_I, o.SL_I);
}

}  // namespace

void Irf_Widths(Engine_Job& job, int k, int w, int r, float x, float a, float b, float c) {
    if (k < 1 || k > NPATT) return;
    const std::size_t s = static_cast<std::size_t>(k - 1);
    store(job.arrays, r, k,
          Irf_Reflection_Widths(job.state.r.irf.pattern[s], job.state.r.pattern[s].Res, w, x, a, b, c));
}

// Here d is the abscissa of the lookup, so it must be in the units of the table's X column, which
// the listing heads as d-spacing.
void Irf_Table_Interpolate(Engine_Job& job, int k, int r, float d) {
    if (k < 1 || k > NPATT) return;
    store(job.arrays, r, k, Irf_Reflection_Tables(job.state.r.irf.pattern[static_cast<std::size_t>(k - 1)], d));
}

}  // namespace kestrel::engine
