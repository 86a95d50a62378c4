// SPDX-License-Identifier: GPL-3.0-or-later
// Singleton's mixed-radix transform of one axis, in place: decimation in
// frequency factor by factor with the rotation factors between the passes,
// then the digit-reversal permutation in two stages (the square factors by
// exchanges, the square-free rest by cycles).
#include "kestrel/core/fft.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

namespace kestrel::core {

Fft_ND_Factors fft_nd_factors(std::ptrdiff_t n) {
    Fft_ND_Factors f;
    if (n < 2) return f;
    auto& list = f.list;
    std::ptrdiff_t k = n;
    while (k % 16 == 0) {
        list.push_back(4);
        k /= 16;
    }
    // j <= k / j: j * j could overflow for the largest lengths.
    for (std::ptrdiff_t j = 3; j <= k / j; j += 2)
        while (k % (j * j) == 0) {
            list.push_back(j);
            k /= j * j;
        }
    if (k <= 4) {
        f.kt = static_cast<int>(list.size());
        if (k != 1) list.push_back(k);
    } else {
        if (k % 4 == 0) {
            list.push_back(2);
            k /= 4;
        }
        f.kt = static_cast<int>(list.size());
        // Each prime of the square-free rest once; past sqrt(k) the rest is prime.
        for (std::ptrdiff_t j = 2; j <= k; j = j == 2 ? 3 : j + 2) {
            if (j > k / j) {
                list.push_back(k);
                break;
            }
            if (k % j == 0) {
                list.push_back(j);
                k /= j;
            }
        }
    }
    for (int j = f.kt; j > 0; --j) list.push_back(list[static_cast<std::size_t>(j - 1)]);
    f.maxf = *std::max_element(list.begin(), list.end());
    return f;
}

template <class R>
int Fft_ND_Axis<R>::prepare(VecView<std::complex<R>> data, std::ptrdiff_t ntot, std::ptrdiff_t n,
                            std::ptrdiff_t nspan, bool inv) {
    stage_ = 0;
    if (n < 2 || nspan < n || nspan % n != 0 || ntot < nspan || ntot % nspan != 0 || ntot > data.size()) return 1;
    try {
        factors_ = fft_nd_factors(n);
        const auto maxf = static_cast<std::size_t>(factors_.maxf);
        const auto& list = factors_.list;
        std::ptrdiff_t s = 1;
        for (int i = 0; i < factors_.kt; ++i) s *= list[static_cast<std::size_t>(i)];
        work_.assign(maxf, {});
        rot_.assign(maxf, {});
        const bool general = std::any_of(list.begin(), list.end(), [](std::ptrdiff_t p) { return p > 5; });
        ck_.assign(general ? maxf : 0, R(0));
        sk_.assign(general ? maxf : 0, R(0));
        rev_.assign(factors_.kt > 0 ? static_cast<std::size_t>(2 * s) : 0, 0);
        const bool core = 2 * factors_.kt + 1 < static_cast<int>(list.size());
        perm_.assign(core ? static_cast<std::size_t>(n / (s * s)) : 0, 0);
    } catch (const std::bad_alloc&) {
        factors_ = {};
        work_ = rot_ = {};
        ck_ = sk_ = {};
        perm_ = rev_ = {};
        return 2;
    }
    data_ = data.data();
    stride_ = data.stride();
    ntot_ = ntot;
    n_ = n;
    nspan_ = nspan;
    inv_ = inv;
    stage_ = 1;
    return 0;
}

template class Fft_ND_Axis<float>;
template class Fft_ND_Axis<double>;

struct Fft_ND_Kernel {
    template <class R>
    static void radix_pass(Fft_ND_Axis<R>& s) {
        if (s.stage_ != 1) return;
        passes(s);
        s.stage_ = 2;
    }
    template <class R>
    static void permutation(Fft_ND_Axis<R>& s) {
        if (s.stage_ != 2) return;
        permute(s);
        s.stage_ = 3;
    }

    // The passes. Sub-sequences of length L (along the axis) are split by the
    // factor p into p interleaved ones of length L/p: for each offset q < L/p
    // the p values q, q + L/p, ... go through a length-p butterfly, and output
    // k is multiplied by the rotation factor w^(qk), w = exp(-+2 pi i/L).
    // Every line of the array (all values off the axis) is done alike.
    template <class R>
    static void passes(Fft_ND_Axis<R>& s) {
        using C = std::complex<R>;
        C* const d = s.data_;
        const std::ptrdiff_t vs = s.stride_;
        auto at = [d, vs](std::ptrdiff_t i) -> C& { return d[i * vs]; };
        const std::ptrdiff_t n = s.n_, jc = s.nspan_ / s.n_, nblocks = s.ntot_ / s.nspan_;
        const double sgn = s.inv_ ? 1.0 : -1.0;
        C* const x = s.work_.data();
        C* const tw = s.rot_.data();
        // Rotation constants of the small radices, signed by the direction.
        const R c72 = R(0.30901699437494742), s72 = R(sgn * 0.95105651629515357);
        const R c2 = c72 * c72 - s72 * s72, s2 = 2 * c72 * s72;
        const R s120 = R(sgn * 0.86602540378443865);
        std::ptrdiff_t general = 0;  // the factor whose tables ck, sk hold

        std::ptrdiff_t L = n;
        const auto& list = s.factors_.list;
        for (std::size_t fi = 0; fi < list.size(); ++fi) {
            const std::ptrdiff_t p = list[fi];
            const std::ptrdiff_t Lp = L / p;
            const std::ptrdiff_t step = jc * Lp;
            if (p > 5 && p != general) {
                // cos, sin (signed) of 2 pi j/p by angle addition.
                const double a = sgn * 2.0 * std::numbers::pi / static_cast<double>(p);
                const double c1 = std::cos(a), s1 = std::sin(a);
                double c = 1.0, sn = 0.0;
                for (std::ptrdiff_t j = 1; j < p; ++j) {
                    const double ct = c * c1 - sn * s1;
                    sn = c * s1 + sn * c1;
                    c = ct;
                    s.ck_[static_cast<std::size_t>(j)] = static_cast<R>(c);
                    s.sk_[static_cast<std::size_t>(j)] = static_cast<R>(sn);
                }
                general = p;
            }
            // Rotation by 2 pi/L per step of q: cd = 1 - cos, sd = sin, each
            // step renormalised to hold the norm near 1.
            double sd = sgn * std::numbers::pi / static_cast<double>(L);
            const double cd = 2.0 * std::sin(sd) * std::sin(sd);
            sd = std::sin(2.0 * sd);
            double c1 = 1.0, s1 = 0.0;
            for (std::ptrdiff_t q = 0; q < Lp; ++q) {
                const bool rotate = q > 0;
                if (rotate) {
                    const std::complex<double> w(c1, s1);
                    std::complex<double> wk = w;
                    for (std::ptrdiff_t k = 1; k < p; ++k) {
                        tw[k] = C(static_cast<R>(wk.real()), static_cast<R>(wk.imag()));
                        wk *= w;
                    }
                }
                for (std::ptrdiff_t g = 0; g < n; g += L)
                    for (std::ptrdiff_t b = 0; b < nblocks; ++b)
                        for (std::ptrdiff_t a = 0; a < jc; ++a) {
                            const std::ptrdiff_t base = a + b * s.nspan_ + jc * (g + q);
                            butterfly<R>(s, p, base, step, at, x, rotate ? tw : nullptr, c72, s72, c2, s2, s120);
                        }
                const double ct = c1 - (cd * c1 + sd * s1);
                s1 = s1 + (sd * c1 - cd * s1);
                const double norm = 2.0 - (ct * ct + s1 * s1);
                c1 = ct * norm;
                s1 *= norm;
            }
            L = Lp;
        }
    }

    // One length-p butterfly on the values at base + r*step, r < p, then the
    // rotation factors tw[1..p-1] when given.
    template <class R, class At>
    static void butterfly(Fft_ND_Axis<R>& s, std::ptrdiff_t p, std::ptrdiff_t base, std::ptrdiff_t step, At& at,
                          std::complex<R>* x, const std::complex<R>* tw, R c72, R s72, R c2, R s2, R s120) {
        using C = std::complex<R>;
        // i*sgn*z for the radix-4 and the odd butterflies.
        const R sg = s.inv_ ? R(1) : R(-1);
        auto isg = [sg](C z) { return C(-sg * z.imag(), sg * z.real()); };
        auto put = [&](std::ptrdiff_t k, C y) { at(base + k * step) = (tw && k > 0) ? y * tw[k] : y; };
        switch (p) {
        case 2: {
            const C x0 = at(base), x1 = at(base + step);
            put(0, x0 + x1);
            put(1, x0 - x1);
            return;
        }
        case 3: {
            const C x0 = at(base), x1 = at(base + step), x2 = at(base + 2 * step);
            const C sum = x1 + x2;
            const C m = x0 - R(0.5) * sum;
            const C d = (x1 - x2) * s120;
            const C id(-d.imag(), d.real());
            put(0, x0 + sum);
            put(1, m + id);
            put(2, m - id);
            return;
        }
        case 4: {
            const C x0 = at(base), x1 = at(base + step), x2 = at(base + 2 * step), x3 = at(base + 3 * step);
            const C a0 = x0 + x2, a1 = x0 - x2, b0 = x1 + x3, b1 = isg(x1 - x3);
            put(0, a0 + b0);
            put(1, a1 + b1);
            put(2, a0 - b0);
            put(3, a1 - b1);
            return;
        }
        case 5: {
            const C x0 = at(base), x1 = at(base + step), x2 = at(base + 2 * step), x3 = at(base + 3 * step),
                    x4 = at(base + 4 * step);
            const C p14 = x1 + x4, m14 = x1 - x4, p23 = x2 + x3, m23 = x2 - x3;
            const C r1 = x0 + c72 * p14 + c2 * p23, r2 = x0 + c2 * p14 + c72 * p23;
            const C t1 = s72 * m14 + s2 * m23, t2 = s2 * m14 - s72 * m23;
            const C i1(-t1.imag(), t1.real()), i2(-t2.imag(), t2.real());
            put(0, x0 + p14 + p23);
            put(1, r1 + i1);
            put(4, r1 - i1);
            put(2, r2 + i2);
            put(3, r2 - i2);
            return;
        }
        default: {
            // Odd p: sums and differences of the pairs (j, p-j) first.
            for (std::ptrdiff_t r = 0; r < p; ++r) x[r] = at(base + r * step);
            C y0 = x[0];
            const std::ptrdiff_t h = (p - 1) / 2;
            for (std::ptrdiff_t j = 1; j <= h; ++j) {
                const C sp = x[j] + x[p - j], sm = x[j] - x[p - j];
                x[j] = sp;
                x[p - j] = sm;
                y0 += sp;
            }
            put(0, y0);
            const R* ck = s.ck_.data();
            const R* sk = s.sk_.data();
            for (std::ptrdiff_t k = 1; k <= h; ++k) {
                R ar = x[0].real(), ai = x[0].imag(), br = 0, bi = 0;
                std::ptrdiff_t idx = 0;
                for (std::ptrdiff_t j = 1; j <= h; ++j) {
                    idx += k;
                    if (idx >= p) idx -= p;
                    ar += ck[idx] * x[j].real();
                    ai += ck[idx] * x[j].imag();
                    br += sk[idx] * x[p - j].real();
                    bi += sk[idx] * x[p - j].imag();
                }
                put(k, C(ar - bi, ai + br));
                put(p - k, C(ar + bi, ai - br));
            }
            return;
        }
        }
    }

    // After the passes the value of frequency k = sum k_i V_i (V_i the product
    // of the factors before i) sits at sum k_i W_i (W_i the product of those
    // after it). With the factors s..s, c..c, s..s (S and P the products of
    // the square and the square-free ones), k = a + S b + S P c sits at
    // S P rho(a) + S rho_P(b) + rho'(c), rho' the inverse of rho.
    template <class R>
    static void permute(Fft_ND_Axis<R>& s) {
        using C = std::complex<R>;
        C* const d = s.data_;
        const std::ptrdiff_t vs = s.stride_;
        auto at = [d, vs](std::ptrdiff_t i) -> C& { return d[i * vs]; };
        const std::ptrdiff_t n = s.n_, jc = s.nspan_ / s.n_, nblocks = s.ntot_ / s.nspan_;
        const auto& list = s.factors_.list;
        const int kt = s.factors_.kt, m = static_cast<int>(list.size());
        std::ptrdiff_t S = 1;
        for (int i = 0; i < kt; ++i) S *= list[static_cast<std::size_t>(i)];
        const std::ptrdiff_t P = n / (S * S);

        // Digit reversal over radices f[lo..hi) (lowest digit first in i).
        auto reversal = [&](std::ptrdiff_t i, int lo, int hi) {
            std::ptrdiff_t r = 0;
            for (int f = lo; f < hi; ++f) {
                const std::ptrdiff_t radix = list[static_cast<std::size_t>(f)];
                r = r * radix + i % radix;
                i /= radix;
            }
            return r;
        };

        if (kt > 0) {
            // Square factors: the value at (rho(v), beta, rho'(u)) goes to
            // (u, beta, v), positions S P top + S beta + bottom; this is an
            // involution, done by exchanges.
            std::ptrdiff_t* rho = s.rev_.data();
            std::ptrdiff_t* rho_inv = rho + S;
            for (std::ptrdiff_t a = 0; a < S; ++a) {
                rho[a] = reversal(a, 0, kt);
                rho_inv[rho[a]] = a;
            }
            for (std::ptrdiff_t u = 0; u < S; ++u)
                for (std::ptrdiff_t v = 0; v < S; ++v) {
                    const std::ptrdiff_t to = S * P * u + v, from = S * P * rho[v] + rho_inv[u];
                    if (to >= from) continue;
                    for (std::ptrdiff_t beta = 0; beta < P; ++beta)
                        for (std::ptrdiff_t b = 0; b < nblocks; ++b) {
                            const std::ptrdiff_t t0 = jc * (to + S * beta) + b * s.nspan_;
                            const std::ptrdiff_t f0 = jc * (from + S * beta) + b * s.nspan_;
                            for (std::ptrdiff_t a = 0; a < jc; ++a) std::swap(at(t0 + a), at(f0 + a));
                        }
                }
        }

        if (2 * kt + 1 < m) {
            // Square-free part: core digit b holds the value of rho_P(b). The
            // values of one core digit form runs of jc*S consecutive ones;
            // they move along the cycles of rho_P in pieces of at most maxf.
            std::ptrdiff_t* perm = s.perm_.data();
            for (std::ptrdiff_t b = 0; b < P; ++b) perm[b] = reversal(b, kt, m - kt);
            C* const w = s.work_.data();
            const std::ptrdiff_t run = jc * S, piece = s.factors_.maxf;
            for (std::ptrdiff_t b0 = 1; b0 < P - 1; ++b0) {
                if (perm[b0] < 0 || perm[b0] == b0) continue;
                for (std::ptrdiff_t c = 0; c < S; ++c)
                    for (std::ptrdiff_t blk = 0; blk < nblocks; ++blk) {
                        const std::ptrdiff_t o = jc * S * P * c + blk * s.nspan_;
                        for (std::ptrdiff_t t = 0; t < run; t += piece) {
                            const std::ptrdiff_t len = std::min(piece, run - t);
                            auto run_at = [&](std::ptrdiff_t core) { return o + run * core + t; };
                            for (std::ptrdiff_t i = 0; i < len; ++i) w[i] = at(run_at(b0) + i);
                            std::ptrdiff_t b = b0;
                            for (std::ptrdiff_t nb = perm[b]; nb != b0; b = nb, nb = perm[b])
                                for (std::ptrdiff_t i = 0; i < len; ++i) at(run_at(b) + i) = at(run_at(nb) + i);
                            for (std::ptrdiff_t i = 0; i < len; ++i) at(run_at(b) + i) = w[i];
                        }
                    }
                // Mark the cycle done.
                std::ptrdiff_t b = b0;
                do {
                    const std::ptrdiff_t nb = perm[b];
                    perm[b] = -nb - 1;
                    b = nb;
                } while (b != b0);
            }
        }
    }
};

namespace {

template <class R>
void factor(VecView<std::complex<R>> data, std::ptrdiff_t ntot, std::ptrdiff_t n, std::ptrdiff_t nspan, bool inv,
            int* status) {
    if (n < 2) return;
    Fft_ND_Axis<R> axis;
    const int st = axis.prepare(data, ntot, n, nspan, inv);
    if (st == 0) {
        Fft_ND_Radix_Pass(axis);
        Fft_ND_Permute(axis);
    }
    if (status) *status = st;
}

}  // namespace

void Fft_ND_Radix_Pass(Fft_ND_Axis<float>& axis) { Fft_ND_Kernel::radix_pass(axis); }
void Fft_ND_Radix_Pass(Fft_ND_Axis<double>& axis) { Fft_ND_Kernel::radix_pass(axis); }
void Fft_ND_Permute(Fft_ND_Axis<float>& axis) { Fft_ND_Kernel::permutation(axis); }
void Fft_ND_Permute(Fft_ND_Axis<double>& axis) { Fft_ND_Kernel::permutation(axis); }

void Fft_ND_Factor(VecView<std::complex<float>> data, std::ptrdiff_t ntot, std::ptrdiff_t n, std::ptrdiff_t nspan,
                   bool inv, int* status) {
    factor<float>(data, ntot, n, nspan, inv, status);
}
void Fft_ND_Factor(VecView<std::complex<double>> data, std::ptrdiff_t ntot, std::ptrdiff_t n,
                   std::ptrdiff_t nspan, bool inv, int* status) {
    factor<double>(data, ntot, n, nspan, inv, status);
}

}  // namespace kestrel::core
