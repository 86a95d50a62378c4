// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/profile/point_background.hpp"

#include <algorithm>  // for std::clamp, std::max
#include <cmath>

#include "kestrel/core/maths.hpp"

namespace kestrel::engine {
namespace {

// Pattern_Params slot s (1-based) of the background coefficients.
float slot(const Pattern_Params& par, int s) { return par.Glb_Value[static_cast<std::size_t>(s - 1)]; }
int number(const Pattern_Params& par, int s) { return par.Glb_Number[static_cast<std::size_t>(s - 1)]; }

void add(std::span<float> deriv, const Pattern_Params& par, int s, float d) {
    const int q = number(par, s);
    if (q >= 1 && static_cast<std::size_t>(q) <= deriv.size()) deriv[static_cast<std::size_t>(q - 1)] += d;
}

bool points_kind(const Pattern_Control& pat) {
    return pat.Bkg_Refined != 0 && pat.Nba >= 2 && (pat.Nba_Sign == 1 || pat.Nba >= 6);
}
int background_point_count(const Pattern_Control& pat) { return std::clamp(pat.Nba, 0, N_BACKGROUND_POSITIONS - 1); }

// The polynomial's abscissa: kept off 0, where its inverse powers have their pole.
float polynomial_abscissa(float x) { return std::max(0.1f, x); }

// The momentum transfer of the Debye-like terms at abscissa x, by the kind
// of abscissa; -1 where it is infinite (a time of flight of 0), where the
// terms vanish. At q = 0 (2theta 0) each term is its amplitude.
float debye_q(const Pattern_Control& pat, float x) {
    switch (pat.Uni) {
    case 1: return x != 0.0f ? 6.2831853f * pat.Dtt1_Total / x : -1.0f;
    case 2: return pat.Dtt1_Total != 0.0f ? 6.2831853f * x / pat.Dtt1_Total : 0.0f;
    case 3: return x;
    case 4: return x / 12.566371f;
    default: return 12.566371f * std::sin(x / 114.59156f) / pat.Lambda1;
    }
}

// The Chebyshev variable of x in the range, limited to [-1, 1].
float chebyshev_t(const Pattern_Control& pat, float x) {
    const float width = pat.Thmax - pat.Thmin;
    if (width == 0.0f) return 0.0f;
    return std::clamp(2.0f * (x - (pat.Thmin + pat.Thmax) / 2.0f) / width, -1.0f, 1.0f);
}

float cosine_factor(const Pattern_Control& pat) { return pat.Uni == 1 ? 180.0f / pat.Thmax : 1.0f; }

// The segment j (1-based, 1..m-1) of the background points x(1..m) with
// x(j) <= x <= x(j+1), moved from the given one, and the weight f of point
// j + 1 (point j gets 1 - f): 0 before x(1) and 1 after x(m), 0 on a
// segment shorter than 1e-4 (taken as a step).
struct Segment_Weight {
    int j;
    float f;
};
Segment_Weight segment_weight(const float* pos, int m, int j, float x) {
    j = std::clamp(j, 1, m - 1);
    while (j < m - 1 && x > pos[j]) ++j;        // pos[j] is x(j+1)
    while (j > 1 && x < pos[j - 1]) --j;        // pos[j-1] is x(j)
    const float a = pos[j - 1], b = pos[j];
    float f = 0.0f;
    if (std::fabs(b - a) > 1.0e-4f) f = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return {j, f};
}

// The file background's curve at point i: the fractional index h of the
// shifted abscissa, the lower point l (1-based) and dh/dx'.
struct File_Index {
    float h;
    int l;
    float dh;
};
File_Index file_index(const Background_Points& pts, int i) {
    const Pattern_Params& par = pts.params;
    const Pattern_Control& pat = pts.control;
    const float xi = pts.TXV[static_cast<std::size_t>(i - 1)];
    const float xs = (1.0f + slot(par, 16)) * xi + slot(par, 17);
    float h = 1.0f, dh = 0.0f;
    if (pts.Equal_Steps) {
        h = 1.0f + (xs - pat.Thmin) / pat.Step;
        dh = 1.0f / pat.Step;
    } else if (i >= 2) {
        const float span = xi - pat.Thmin;
        if (span != 0.0f) {
            h = 1.0f + static_cast<float>(i - 1) * (xs - pat.Thmin) / span;
            dh = static_cast<float>(i - 1) / span;
        } else {
            h = static_cast<float>(i);  // a point at Thmin: its own value
        }
    }
    const int last = std::max(1, pts.NPTS - 1);
    int l = std::isfinite(h) ? static_cast<int>(std::clamp(h, -1.0e9f, 1.0e9f)) : 1;
    l = std::clamp(l, 1, last);
    return {h, l, dh};
}

}  // namespace

Background_Flags Background_Kind_Flags(const Pattern_Control& pat) {
    Background_Flags f;
    f.File = pat.Nba == 1 && pat.Nba_Sign == 1;
    f.Points = points_kind(pat);
    const bool negative_series = pat.Nba_Sign == -1 && (pat.Nba == 1 || pat.Nba == 3 || pat.Nba == 4 || pat.Nba == 5);
    f.Refined = pat.Nba == 0 || negative_series || f.Points;
    return f;
}

Background_Points Background_Points_Of(const Engine_Job& job, int n, bool equal_steps) {
    const Engine_State& st = job.state;
    const Pattern_Control& pat = st.r.pattern[static_cast<std::size_t>(n - 1)];
    const auto column = [&](const Engine_Array<float>& a) {
        if (!a.allocated || n > a.columns()) return std::span<const float>();
        return std::span<const float>(a.column(n - 1), static_cast<std::size_t>(a.column_size()));
    };
    std::span<const float> txv = column(job.arrays.TXV), bk = column(job.arrays.BK);
    const int npts = static_cast<int>(std::clamp<std::int64_t>(pat.NPTS, 0, std::min(txv.size(), bk.size())));
    Background_Points pts{pat, st.r.pattern_params[static_cast<std::size_t>(n - 1)], txv, bk, npts, equal_steps};
    // The user-given profiles, as the cycle adds them to BK.
    const Additional_Backgrounds& add = st.r.setup.additional;
    if ((pat.MORE == 2 || pat.MORE == 3) && !add.ADDBKG.empty() && n <= add.Patterns && add.Points > 0) {
        pts.Profile_Count = std::clamp(pat.N_Back_Profiles, 0, add.Profiles);
        pts.Profile_Stride = add.Points;
        const std::size_t column = static_cast<std::size_t>(add.Profiles) * static_cast<std::size_t>(add.Points);
        pts.Profiles = std::span<const float>(add.ADDBKG).subspan(static_cast<std::size_t>(n - 1) * column, column);
    }
    return pts;
}

float Point_Background(const Background_Points& pts, int i) {
    const Pattern_Control& pat = pts.control;
    if (!(pat.Nba == 1 && pat.Nba_Sign == 1)) return pts.BK[static_cast<std::size_t>(i - 1)];
    const Pattern_Params& par = pts.params;
    if (pts.NPTS < 2) return pts.BK[0] * slot(par, 14) + slot(par, 15);
    const File_Index fi = file_index(pts, i);
    const float lo = pts.BK[static_cast<std::size_t>(fi.l - 1)], hi = pts.BK[static_cast<std::size_t>(fi.l)];
    return (lo + (hi - lo) * (fi.h - static_cast<float>(fi.l))) * slot(par, 14) + slot(par, 15);
}

float Background_Value(const Pattern_Control& pat, const Pattern_Params& par, float x) {
    if (points_kind(pat)) {
        const int m = background_point_count(pat);
        const float* pos = pat.Bkg_Position.data();
        auto height = [&](int k) { return slot(par, 13 + k); };
        if (m == 1 || x <= pos[0]) return height(1);
        if (x >= pos[m - 1]) return height(m);
        const Segment_Weight w = segment_weight(pos, m, 1, x);
        const float a = pos[w.j - 1], b = pos[w.j];
        const float s = std::fabs(b - a) > 1.0e-4f ? (height(w.j + 1) - height(w.j)) / (b - a) : 0.0f;
        return height(w.j) + (x - a) * s;
    }
    const int kind = pat.Nba * pat.Nba_Sign;
    if (kind == -5) {
        const float phi = std::acos(chebyshev_t(pat, x));
        float v = slot(par, 14);
        for (int j = 1; j <= 23; ++j) v += slot(par, 14 + j) * std::cos(static_cast<float>(j) * phi);
        return v;
    }
    if (kind == -4) {
        const float c = cosine_factor(pat);
        float v = slot(par, 14);
        for (int j = 1; j <= 17; ++j) v += slot(par, 14 + j) * core::Cosd_sp(static_cast<float>(j) * c * x);
        return v;
    }
    if (kind != 0 && kind != -1 && kind != -3) return 0.0f;
    const float t = polynomial_abscissa(x);
    const float u = t / pat.Bkpos - 1.0f;
    float v = 0.0f, p = 1.0f;
    for (int j = 0; j <= 8; ++j, p *= u) v += slot(par, 14 + j) * p;
    v += slot(par, 23) / t + slot(par, 24) / (t * t) + slot(par, 25) / (t * t * t);
    if (kind == -1) {
        const float q = debye_q(pat, x);
        if (q >= 0.0f) {
            for (int k = 1; k <= 6; ++k) {
                const float qr = q * slot(par, 31 + k);
                v += slot(par, 25 + k) * (qr != 0.0f ? std::sin(qr) / qr : 1.0f);
            }
        }
    }
    return v;
}

void Background_Derivatives(const Background_Points& pts, const Background_Flags& flags,
                            Background_Cursor& cursor, int i, std::span<float> deriv) {
    const Pattern_Control& pat = pts.control;
    const Pattern_Params& par = pts.params;
    const float x = pts.TXV[static_cast<std::size_t>(i - 1)];
    if (flags.Refined) {
        if (flags.Points) {
            // A point index that goes back (a new cycle) restarts the search;
            // the search moves over as many segments as the point has passed
            // (points of excluded regions are not visited).
            if (i < cursor.Last_Point) cursor.Segment = 1;
            const int m = background_point_count(pat);
            if (m == 1) {
                add(deriv, par, 14, 1.0f);
            } else if (m >= 2) {
                const Segment_Weight w = segment_weight(pat.Bkg_Position.data(), m, cursor.Segment, x);
                cursor.Segment = w.j;
                add(deriv, par, 13 + w.j, 1.0f - w.f);
                add(deriv, par, 14 + w.j, w.f);
            }
            cursor.Last_Point = i;
        } else {
            add(deriv, par, 14, 1.0f);
            const int kind = pat.Nba * pat.Nba_Sign;
            if (kind == -4) {
                const float c = cosine_factor(pat);
                for (int j = 1; j <= 17; ++j) add(deriv, par, 14 + j, core::Cosd_sp(c * x * static_cast<float>(j)));
            } else if (kind == -5) {
                const float phi = std::acos(chebyshev_t(pat, x));
                for (int j = 1; j <= 23; ++j) add(deriv, par, 14 + j, std::cos(static_cast<float>(j) * phi));
            } else {
                const float t = polynomial_abscissa(x);
                const float u = t / pat.Bkpos - 1.0f;
                float p = u;
                for (int j = 15; j <= 22; ++j, p *= u) add(deriv, par, j, p);
                add(deriv, par, 23, 1.0f / t);
                add(deriv, par, 24, 1.0f / (t * t));
                add(deriv, par, 25, 1.0f / (t * t * t));
                if (kind == -1) {
                    const float q = debye_q(pat, x);
                    if (q >= 0.0f) {
                        for (int k = 1; k <= 6; ++k) {
                            const float r = slot(par, 31 + k), a = slot(par, 25 + k);
                            const float qr = q * r;
                            if (qr == 0.0f) {
                                add(deriv, par, 25 + k, 1.0f);
                                continue;
                            }
                            const float sinc = std::sin(qr) / qr;
                            add(deriv, par, 25 + k, sinc);
                            add(deriv, par, 31 + k, a * (std::cos(qr) - sinc) / r);
                        }
                    }
                }
            }
        }
        // The coefficients of the user-given profiles: BK holds their sum
        // weighted by these coefficients, recomputed by the cycle with the
        // other refined background terms.
        if (i >= 1 && i <= pts.Profile_Stride)
            for (int k = 1; k <= pts.Profile_Count; ++k)
                add(deriv, par, 290 + k,
                    pts.Profiles[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(pts.Profile_Stride) +
                                 static_cast<std::size_t>(i - 1)]);
    }
    if (flags.File && pts.NPTS >= 1) {
        // The derivatives of (BK(l) + (BK(l+1) - BK(l)) (h - l)) B14 + B15
        // with h the fractional index of x' = (1 + B16) x + B17: exact, and
        // the same at the last point as elsewhere.
        if (pts.NPTS < 2) {
            add(deriv, par, 14, pts.BK[0]);
            add(deriv, par, 15, 1.0f);
            if (pts.Profile_Stride >= 1)
                for (int k = 1; k <= pts.Profile_Count; ++k)
                    add(deriv, par, 290 + k,
                        slot(par, 14) * pts.Profiles[static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(pts.Profile_Stride)]);
            return;
        }
        const File_Index fi = file_index(pts, i);
        const float lo = pts.BK[static_cast<std::size_t>(fi.l - 1)], hi = pts.BK[static_cast<std::size_t>(fi.l)];
        const float curve = lo + (hi - lo) * (fi.h - static_cast<float>(fi.l));
        const float d17 = slot(par, 14) * (hi - lo) * fi.dh;
        add(deriv, par, 14, curve);
        add(deriv, par, 15, 1.0f);
        add(deriv, par, 16, x * d17);
        add(deriv, par, 17, d17);
        // BK holds the user's profiles times their coefficients (the cycle
        // keeps them current): each coefficient's derivative is its
        // profile read at the same fractional index, times B14.
        if (fi.l < pts.Profile_Stride)
            for (int k = 1; k <= pts.Profile_Count; ++k) {
                const float* prof = pts.Profiles.data() + static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(pts.Profile_Stride);
                const float plo = prof[fi.l - 1], phi = prof[fi.l];
                add(deriv, par, 290 + k, slot(par, 14) * (plo + (phi - plo) * (fi.h - static_cast<float>(fi.l))));
            }
    }
}

}  // namespace kestrel::engine
