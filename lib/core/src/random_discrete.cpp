// SPDX-License-Identifier: GPL-3.0-or-later
// Discrete deviates: binomial (search from the mode; inversion or BTPE),
// negative binomial, random permutations, and the binomial probability.
#include "kestrel/core/random.hpp"

#include <climits>
#include <cmath>
#include <cstdint>
#include <algorithm>  // for std::max, std::min
#include <utility>    // for std::swap

namespace kestrel::core {

namespace {

using random_detail::U;

// trunc into the int range; NaN gives 0.
inline int trunc_clamped(float x) noexcept {
    if (!(x == x)) return 0;
    if (x >= 2147483520.0f) return INT_MAX;  // largest single below 2^31
    if (x <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(x);
}

// q^n by repeated squaring, in single precision.
float int_power(float q, int n) noexcept {
    float result = 1.0f;
    float base = q;
    for (unsigned e = static_cast<unsigned>(n); e != 0; e >>= 1) {
        if (e & 1u) result *= base;
        base *= base;
    }
    return result;
}

double binomial_log_probability(int n, float p, int r) {
    double value = Log_Gamma(static_cast<double>(n) + 1.0) - Log_Gamma(static_cast<double>(r) + 1.0) -
                   Log_Gamma(static_cast<double>(n) - static_cast<double>(r) + 1.0);
    // 0 ln 0 is taken as its limit 0, so p = 0 or 1 gives the exact 0 or 1.
    if (r != 0) value += static_cast<double>(r) * static_cast<double>(std::log(p));
    if (n != r) value += (static_cast<double>(n) - r) * static_cast<double>(std::log(1.0f - p));
    return value;
}

}  // namespace

float Binomial_Probability(int n, float p, int r) {
    if (r < 0 || r > n) return 0.0f;
    return static_cast<float>(std::exp(binomial_log_probability(n, p, r)));
}

// Kemp's modal search: from the mode, down and up alternately.
void Draw_Binomial_Modal(int n, float p, bool first, int& ival) {
    if (n <= 0 || !(p > 0.0f)) { ival = 0; return; }
    if (p >= 1.0f) { ival = n; return; }
    Binomial_Modal_Setup& st = random_state().binomial_modal;
    if (first) {
        int r0 = trunc_clamped((static_cast<float>(n) + 1.0f) * p);
        if (r0 > n) r0 = n;  // (n + 1) p may round up to n + 1
        st.r0 = r0;
        st.p_r = Binomial_Probability(n, p, r0);
        st.odds = p / (1.0f - p);
    }
    float u = U() - st.p_r;
    if (u < 0.0f) { ival = st.r0; return; }
    float pd = st.p_r, pu = st.p_r;
    std::int64_t rd = st.r0, ru = st.r0;
    // Every value 0..n is visited at most once; once both sides are past
    // their ends, their terms have underflowed, or the search has gone 40
    // standard deviations from the mode (beyond which the mass is below
    // e^-800; for n above 2^24 the single-precision terms need not shrink),
    // u cannot fall any further in exact arithmetic.
    const double sd = std::sqrt(static_cast<double>(n) * p * (1.0 - p));
    const std::int64_t lo = std::max<std::int64_t>(0, st.r0 - static_cast<std::int64_t>(40.0 * sd + 100.0));
    const std::int64_t hi = std::min<std::int64_t>(n, st.r0 + static_cast<std::int64_t>(40.0 * sd + 100.0));
    for (;;) {
        const bool down = rd > lo && pd > 0.0f;
        const bool up = ru < hi && pu > 0.0f;
        if (!down && !up) break;
        if (down) {
            --rd;
            pd = pd * static_cast<float>(rd + 1) / (st.odds * static_cast<float>(n - rd));
            u -= pd;
            if (u < 0.0f) { ival = static_cast<int>(rd); return; }
        }
        if (up) {
            ++ru;
            pu = pu * static_cast<float>(n - ru + 1) * st.odds / static_cast<float>(ru);
            u -= pu;
            if (u < 0.0f) { ival = static_cast<int>(ru); return; }
        }
    }
    ival = st.r0;
}

// Inversion for n p <= 30, otherwise Kachitvichyanukul and Schmeiser's BTPE.
void Draw_Binomial_BTPE(int n, float pp, bool first, int& ival) {
    if (n <= 0 || !(pp > 0.0f)) { ival = 0; return; }
    if (pp >= 1.0f) { ival = n; return; }
    Binomial_BTPE_Setup& st = random_state().binomial_btpe;
    const float fn = static_cast<float>(n);
    if (first) {
        st.p = pp < 1.0f - pp ? pp : 1.0f - pp;
        st.q = 1.0f - st.p;
        st.np = fn * st.p;
        if (st.np <= 30.0f) {
            st.qn = int_power(st.q, n);
            st.r = st.p / st.q;
            st.g = st.r * (fn + 1.0f);
        } else {
            const float ffm = st.np + st.p;
            st.m = trunc_clamped(ffm);
            st.fm = static_cast<float>(st.m);
            st.xnpq = st.np * st.q;
            st.p1 = std::trunc(2.195f * std::sqrt(st.xnpq) - 4.6f * st.q) + 0.5f;
            st.xm = st.fm + 0.5f;
            st.xl = st.xm - st.p1;
            st.xr = st.xm + st.p1;
            st.c = 0.134f + 20.5f / (15.3f + st.fm);
            float al = (ffm - st.xl) / (ffm - st.xl * st.p);
            st.xll = al * (1.0f + 0.5f * al);
            al = (st.xr - ffm) / (st.xr * st.q);
            st.xlr = al * (1.0f + 0.5f * al);
            st.p2 = st.p1 * (1.0f + 2.0f * st.c);
            st.p3 = st.p2 + st.c / st.xll;
            st.p4 = st.p3 + st.c / st.xlr;
        }
    }
    int ix = 0;
    if (st.np <= 30.0f) {
        for (;;) {
            ix = 0;
            float f = st.qn;
            float u = U();
            if (u < f) break;
            bool accepted = false;
            while (ix < 110) {
                u -= f;
                ++ix;
                f *= st.g / static_cast<float>(ix) - st.r;
                if (ix < 111 && u < f) { accepted = true; break; }
            }
            if (accepted) break;
        }
    } else {
        for (;;) {
            const float u = U() * st.p4;
            float v = U();
            if (u <= st.p1) {
                ix = trunc_clamped(st.xm - st.p1 * v + u);
                break;
            }
            if (u <= st.p2) {
                const float x = st.xl + (u - st.p1) / st.c;
                v = v * st.c + 1.0f - std::fabs(st.xm - x) / st.p1;
                if (v > 1.0f || v <= 0.0f) continue;
                ix = trunc_clamped(x);
            } else if (u <= st.p3) {
                ix = trunc_clamped(st.xl + std::log(v) / st.xll);
                if (ix < 0) continue;
                v = v * (u - st.p2) * st.xll;
            } else {
                ix = trunc_clamped(st.xr - std::log(v) / st.xlr);
                if (ix > n) continue;
                v = v * (u - st.p3) * st.xlr;
            }
            const int k = ix > st.m ? ix - st.m : st.m - ix;
            const float fk = static_cast<float>(k);
            if (k <= 20 || fk >= st.xnpq / 2.0f - 1.0f) {
                // Explicit evaluation of f(ix) / f(m).
                float f = 1.0f;
                st.r = st.p / st.q;
                st.g = (fn + 1.0f) * st.r;
                if (st.m < ix)
                    for (int i = st.m + 1; i <= ix; ++i) f *= st.g / static_cast<float>(i) - st.r;
                else if (st.m > ix)
                    for (int i = ix + 1; i <= st.m; ++i) f /= st.g / static_cast<float>(i) - st.r;
                if (v > f) continue;
                break;
            }
            // Squeeze on ln f(ix) / f(m), then the Stirling-series bound.
            const float amaxp =
                (fk / st.xnpq) * ((fk * (fk / 3.0f + 0.625f) + 0.16666667f) / st.xnpq + 0.5f);
            const float ynorm = -fk * fk / (2.0f * st.xnpq);
            const float alv = std::log(v);
            if (alv < ynorm - amaxp) break;
            if (alv > ynorm + amaxp) continue;
            const float x1 = static_cast<float>(ix) + 1.0f;
            const float f1 = st.fm + 1.0f;
            const float z = fn + 1.0f - st.fm;
            const float w = fn - static_cast<float>(ix) + 1.0f;
            auto S = [](float t) {
                const float t2 = t * t;
                return (13860.0f - (462.0f - (132.0f - (99.0f - 140.0f / t2) / t2) / t2) / t2) / t / 166320.0f;
            };
            const float bound = st.xm * std::log(f1 / x1) +
                                (fn - static_cast<float>(st.m) + 0.5f) * std::log(z / w) +
                                static_cast<float>(ix - st.m) * std::log(w * st.p / (x1 * st.q)) + S(f1) + S(z) +
                                S(x1) + S(w);
            if (alv - bound > 0.0f) continue;
            break;
        }
    }
    ival = pp > 0.5f ? n - ix : ix;
}

// Unstored inversion, with the reproductive property for p > 0.7.
void Draw_Negative_Binomial(float sk, float p, int& ival) {
    Module_Error_State& err = random_state().error;
    err.clear();
    // Above 2^24 the reproductive loop would take millions of draws and the
    // integer part of sk is no longer exact in single precision.
    if (!(sk > 0.0f && sk <= 16777216.0f) || !(p > 0.0f && p < 1.0f)) {
        err.set("impermissible distribution parameter values");
        return;
    }
    const float q = 1.0f - p;
    float x = 0.0f;
    float st = sk;
    if (p > 0.7f) {
        const float v = 1.0f / std::log(p);
        const int k = static_cast<int>(st);
        for (int i = 0; i < k; ++i) {
            float r = U();
            while (r <= 0.0f) r = U();
            x += std::trunc(v * std::log(r));
        }
        st -= static_cast<float>(k);
    }
    if (st > -87.33655f / std::log(q)) {
        err.set(" P Is Too Large For This Value Of Sk");
        return;
    }
    float y = std::pow(q, st);
    float g = st;
    float s = 0.0f;
    float r = U();
    // The terms decrease geometrically past the mode; the search stops when
    // they underflow or after 2^24 terms (where s + 1 no longer changes s),
    // which only rounding left in r can reach.
    for (int terms = 0; y <= r && y > 0.0f && terms < 16777216; ++terms) {
        r -= y;
        s += 1.0f;
        y = y * p * g / s;
        g += 1.0f;
    }
    ival = trunc_clamped(x + s + 0.5f);
}

// Fisher-Yates from the end.
void Random_Order(VecView<int> order, int n) {
    std::int64_t count = n < 0 ? 0 : n;
    if (count > order.size()) {
        count = order.size();
        random_state().error.set("Dimension of ORDER exceeded");
    }
    for (std::int64_t i = 0; i < count; ++i) order[i] = static_cast<int>(i);
    for (std::int64_t i = count - 1; i >= 1; --i) {
        // j in 0..i: trunc((i + 1) U), U < 1 so never i + 1.
        std::int64_t j = static_cast<std::int64_t>(static_cast<double>(i + 1) * static_cast<double>(U()));
        if (j > i) j = i;
        if (j < i) std::swap(order[i], order[j]);
    }
}

}  // namespace kestrel::core
