// SPDX-License-Identifier: GPL-3.0-or-later
#include "detect/auto_detect.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/maths_spline.hpp"
#include "kestrel/core/replacement_file.hpp"

namespace kestrel::tracewell {

Detect_State& Detection() {
    static Detect_State s;
    return s;
}

namespace {

// Indices below are 1-based as in the method's description: at(v, i) is
// element i - 1.
inline float at(const std::vector<float>& v, int i) { return v[static_cast<std::size_t>(i - 1)]; }

void fail(std::string message) {
    Detect_State& s = Detection();
    s.Detect_Error = true;
    message.resize(std::max(message.size(), Detect_Message_Length), ' ');
    s.Detect_Message = std::move(message);
}

const char* const Too_Few_Background =
    " The number of determined background points is too low, peak search impossible!";

// One line of values, each in a 15-character field with 5 decimals.
void put_values(std::string& out, std::initializer_list<float> values) {
    for (float v : values) core::put_fixed(out, v, 15, 5);
    out += '\n';
}

// The three header lines; the third names the columns.
std::string header(const instrument::Diffraction_Pattern& pattern, std::string_view columns) {
    std::string t = "! Data file: ";
    t += core::trim_right(pattern.file_name);
    t += "\n! Format:    ";
    t += core::trim_right(pattern.format_label);
    t += "\n";
    t += columns;
    t += "\n";
    return t;
}

// Writes text as a replacement of name; the open and the write (the whole
// file, every line) are both checked.
bool write_list(const std::string& name, std::string text, const char* open_failed,
                const char* write_failed) {
    core::Replacement_File f;
    if (!f.open(name)) {
        fail(open_failed);
        return false;
    }
    f.write(text);
    if (!f.commit()) {
        fail(write_failed);
        return false;
    }
    return true;
}

// The first index j in lo..hi (1-based) with xf(j) > x, or fallback when
// there is none; xf ascending, so by bisection.
int first_above(const std::vector<float>& xf, int lo, int hi, float x, int fallback) {
    if (lo > hi) return fallback;
    const auto first = xf.begin() + (lo - 1), last = xf.begin() + hi;
    const auto it = std::upper_bound(first, last, x);
    return it == last ? fallback : static_cast<int>(it - xf.begin()) + 1;
}

}  // namespace

Peak_List Find_Peaks_And_Shoulders(const std::vector<float>& xf, const std::vector<float>& yf,
                                   const std::vector<float>& d, const std::vector<float>& y2, int nf,
                                   const std::vector<float>& bx, float peak_threshold,
                                   float shoulder_threshold) {
    auto D = [&](int i) { return at(d, i); };
    auto X = [&](int i) { return at(xf, i); };
    auto Y = [&](int i) { return at(yf, i); };
    auto S = [&](int i) { return at(y2, i); };
    Peak_List out;

    // Prominence of the crossing at i: the top of the run climbing to the
    // left minus the bottom of the run falling to the right.
    auto prominence = [&](int i) {
        float hl = D(i);
        if (D(i - 1) > D(i)) {
            int k = i - 1;
            while (k > 1) {
                hl = D(k);
                if (D(k - 1) > D(k)) --k;
                else break;
            }
        }
        float mr = D(i + 1);
        if (D(i + 1) > D(i + 2)) {
            int k = i + 2;
            while (k < nf) {
                mr = D(k);
                if (D(k) > D(k + 1)) ++k;
                else break;
            }
        }
        return hl - mr;
    };
    auto crossing = [&](int i) { return D(i) > 0.0f && D(i + 1) < 0.0f; };
    float pmax = -1e30f;
    for (int i = 2; i <= nf - 2; ++i)
        if (crossing(i)) pmax = std::max(pmax, prominence(i));
    for (int i = 2; i <= nf - 2; ++i) {
        if (!crossing(i) || !(prominence(i) > peak_threshold * pmax)) continue;
        const float s = (D(i + 1) - D(i)) / (X(i + 1) - X(i));
        const float p = -((D(i) - X(i) * s) / s);
        out.P.push_back(p);
        out.I.push_back((p - X(i)) * ((Y(i + 1) - Y(i)) / (X(i + 1) - X(i))) + Y(i));
    }

    // Noise of the derivative at the background points: the spread of seven
    // values around each. Near the ends of a short grid (nf = 6 has no index
    // in 4..nf-3) the window is cut to 1..nf instead of reading outside D.
    float f = -1e30f;
    for (float b : bx) {
        const int j = first_above(xf, 4, nf - 3, b, nf - 3);
        const int lo = std::max(1, j - 3), hi = std::min(nf, j + 3);
        float dmin = D(lo), dmax = D(lo);
        for (int k = lo + 1; k <= hi; ++k) {
            dmin = std::min(dmin, D(k));
            dmax = std::max(dmax, D(k));
        }
        f = std::max(f, dmax - dmin);
    }

    // Shoulders on the falling side: a negative strict local maximum of D.
    for (int j = 4; j <= nf - 3; ++j) {
        if (!(D(j) < 0.0f && D(j - 3) < D(j - 2) && D(j - 2) < D(j - 1) && D(j - 1) < D(j) &&
              D(j) > D(j + 1) && D(j + 1) > D(j + 2) && D(j + 2) > D(j + 3)))
            continue;
        int k = nf - 2;
        for (int q = j; q <= nf - 3; ++q)
            if (D(q + 1) > D(q)) {
                k = q;
                break;
            }
        if (!(std::fabs(D(k) - D(j)) > shoulder_threshold * f)) continue;
        int l = nf - 2;
        for (int q = j; q <= nf - 3; ++q)
            if (S(q + 1) > S(q)) {
                l = q;
                break;
            }
        out.P.push_back(X(l));
        out.I.push_back(Y(l));
    }
    // Shoulders on the rising side: a positive strict local minimum of D.
    for (int j = 4; j <= nf - 3; ++j) {
        if (!(D(j) > 0.0f && D(j - 3) > D(j - 2) && D(j - 2) > D(j - 1) && D(j - 1) > D(j) &&
              D(j) < D(j + 1) && D(j + 1) < D(j + 2) && D(j + 2) < D(j + 3)))
            continue;
        int k = 3;
        for (int q = j; q >= 4; --q)
            if (D(q) > D(q - 1)) {
                k = q;
                break;
            }
        if (!(std::fabs(D(k) - D(j)) > shoulder_threshold * f)) continue;
        int l = 3;
        for (int q = j; q >= 4; --q)
            if (S(q - 1) > S(q)) {
                l = q;
                break;
            }
        out.P.push_back(X(l));
        out.I.push_back(Y(l));
    }

    // Exchange sort: equal positions keep their order of finding.
    const std::size_t n = out.P.size();
    for (std::size_t a = 0; a + 1 < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            if (out.P[a] > out.P[b]) {
                std::swap(out.P[a], out.P[b]);
                std::swap(out.I[a], out.I[b]);
            }
    return out;
}

void Find_Background_Auto(const instrument::Diffraction_Pattern& pattern, float xmin, float xmax,
                          std::string_view mode, Detection_Result& result) {
    Detect_State& st = Detection();
    st.Detect_Error = false;
    st.Detect_Message.assign(Detect_Message_Length, ' ');
    const std::string_view word = core::trim_right(mode);
    const bool background_mode = word == "background";
    const bool satellites = word == "satellites";

    // The window: from the first point at or above xmin (point 1 when none
    // reaches it) while the points stay at or below xmax.
    const int npts = std::min<int>(pattern.npts, static_cast<int>(std::min(pattern.x.size(), pattern.y.size())));
    int start = 1;
    for (int i = 1; i <= npts; ++i)
        if (at(pattern.x, i) >= xmin) {
            start = i;
            break;
        }
    int m = 0;
    for (int i = start; i <= npts && at(pattern.x, i) <= xmax; ++i) ++m;
    if (m < 4) {
        fail(Too_Few_Background);
        return;
    }
    const bool have_calc = pattern.y_calc.size() >= static_cast<std::size_t>(npts) &&
                           pattern.background.size() >= static_cast<std::size_t>(npts);
    std::vector<float> xw(static_cast<std::size_t>(m)), yw(static_cast<std::size_t>(m));
    for (int k = 0; k < m; ++k) {
        const std::size_t i = static_cast<std::size_t>(start - 1 + k);
        xw[static_cast<std::size_t>(k)] = pattern.x[i];
        float y = pattern.y[i];
        if (satellites && have_calc) y = std::max(0.0f, (pattern.y[i] - pattern.y_calc[i]) + pattern.background[i]);
        else if (satellites) y = std::max(0.0f, y);
        yw[static_cast<std::size_t>(k)] = y;
    }

    // The fine grid at half the mean spacing; the last point copied.
    const int nfine = 2 * m - 1, nf = 2 * m - 2;
    std::vector<float> y2(static_cast<std::size_t>(m));
    core::Spline_Coefficients(xw, yw, m, y2);
    const float h = ((xw.back() - xw.front()) / static_cast<float>(m - 1)) * 0.5f;
    std::vector<float> xf(static_cast<std::size_t>(nfine)), yf(static_cast<std::size_t>(nfine));
    for (int dd = 1; dd <= nf; ++dd) {
        float& x = xf[static_cast<std::size_t>(dd - 1)];
        x = static_cast<float>(dd - 1) * h + xw.front();
        core::Spline_Interpolate(xw, yw, y2, m, x, yf[static_cast<std::size_t>(dd - 1)]);
    }
    xf.back() = xw.back();
    yf.back() = yw.back();

    // The working derivative.
    std::vector<float> y2f(static_cast<std::size_t>(nfine));
    core::Spline_Coefficients(xf, yf, nfine, y2f);
    std::vector<float> d(static_cast<std::size_t>(nf));
    core::Spline_Centred_Difference(xf, yf, nf, y2f, d);
    core::Smooth_Neighbours(d, nf, st.Iterations);

    // Background points: the lowest interior point of each segment where
    // the derivative around it is flat.
    const int nseg = static_cast<int>(std::sqrt(static_cast<float>(m)));
    float dmax = 0.0f;
    for (int i = 1; i <= nf - 2; ++i) dmax = std::max(dmax, std::fabs(at(d, i) - at(d, i + 2)));
    const float limit = st.bkg_threshold * dmax;
    std::vector<float> bx, by;
    int r = 2;
    for (int o = 1; o <= nseg; ++o) {
        const float e = (static_cast<float>(o) * (xw.back() - xw.front())) / static_cast<float>(nseg) + xw.front();
        int c = 0;
        float ymin = 1e30f;
        for (; r <= m - 1 && at(xw, r) < e; ++r)
            if (at(yw, r) < ymin) {
                ymin = at(yw, r);
                c = r;
            }
        // A segment that brings no new point adds nothing: re-testing an
        // earlier candidate would list its abscissa twice, and the background
        // spline would then divide by a zero interval.
        if (c == 0) continue;
        const float d1 = at(d, 2 * c - 2), d2 = at(d, 2 * c - 1), d3 = at(d, 2 * c);
        const float spread = std::max({d1, d2, d3}) - std::min({d1, d2, d3});
        if (limit > spread) {
            bx.push_back(at(xw, c));
            by.push_back((at(yw, c) + at(yw, c - 1) + at(yw, c + 1)) / 3.0f);
        }
    }
    const int nb = static_cast<int>(bx.size());
    if (nb < 2) {
        fail(Too_Few_Background);
        return;
    }

    if (background_mode) {
        std::string text = header(pattern, "! position      background_value");
        for (int k = 0; k < nb; ++k) put_values(text, {bx[static_cast<std::size_t>(k)], by[static_cast<std::size_t>(k)]});
        if (!write_list("background.xy", std::move(text), " Problem opening the 'background.xy' file",
                        " Problem writing in the 'background.xy' file: please check file properties ! "))
            return;
        result.Count = nb;
        result.Pos = bx;
        result.Val = by;
        return;
    }

    y2f.resize(static_cast<std::size_t>(nf));
    core::Smooth_Neighbours(y2f, nf, st.Iterations);
    Peak_List found = Find_Peaks_And_Shoulders(xf, yf, d, y2f, nf, bx, st.peak_threshold, st.shoulder_threshold);
    if (found.P.empty()) {
        fail(" ! No peak detected ! ");
        return;
    }

    // Background under each peak from the spline through the background
    // points; a peak at or before the first point gets -1 (rejected below).
    std::vector<float> y2b(static_cast<std::size_t>(nb));
    core::Spline_Coefficients(bx, by, nb, y2b);
    std::vector<float> P, I, B;
    for (std::size_t k = 0; k < found.P.size(); ++k) {
        const float p = found.P[k];
        float b = -1.0f;
        if (p > bx.front()) core::Spline_Interpolate(bx, by, y2b, nb, p, b);
        // Height filter: five fine intensities around the peak stand above
        // the background by the factor 1 + peak_threshold.
        const int j = first_above(xf, 4, nf - 2, p, nf - 1);
        bool keep = b >= 0.0f;
        const float floor_level = (1.0f + st.peak_threshold) * b;
        for (int q = j - 3; keep && q <= j + 1; ++q) keep = at(yf, q) > floor_level;
        if (!keep) continue;
        P.push_back(p);
        I.push_back(found.I[k]);
        B.push_back(b);
    }

    // K-alpha2 filter: a peak whose sin(theta) ratio to its predecessor (as
    // the list entered the filter) is the wavelength ratio and whose net
    // height is about half of it is dropped.
    if (st.Peak_Type >= 2 && st.Peak_Type <= 4 && !P.empty()) {
        const float ratio = st.Peak_Type == 2 ? 1.0025f : st.Peak_Type == 3 ? 1.006f : 1.0022f;
        std::vector<float> P2{P.front()}, I2{I.front()}, B2{B.front()};
        for (std::size_t k = 1; k < P.size(); ++k) {
            const bool partner =
                std::fabs(core::Sind_sp(P[k] * 0.5f) / core::Sind_sp(P[k - 1] * 0.5f) - ratio) < 0.005f &&
                std::fabs((I[k] - B[k]) / (I[k - 1] - B[k - 1]) - 0.5f) < 0.2f;
            if (partner) continue;
            P2.push_back(P[k]);
            I2.push_back(I[k]);
            B2.push_back(B[k]);
        }
        P = std::move(P2);
        I = std::move(I2);
        B = std::move(B2);
    }
    if (P.empty()) return;

    std::string text = header(pattern, "! peak_position   peak_intensity   background");
    for (std::size_t k = 0; k < P.size(); ++k) put_values(text, {P[k], I[k], B[k]});
    if (!write_list("peak.aps", std::move(text),
                    " Problem opening the 'peak.aps' file: please check the file properties. ",
                    " Problem writing in the 'peak.aps' file: please check the file properties. "))
        return;
    result.Count = static_cast<int>(P.size());
    result.Pos = std::move(P);
    result.Val = std::move(I);
    result.Bkg = std::move(B);
}

}  // namespace kestrel::tracewell
