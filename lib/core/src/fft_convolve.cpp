// SPDX-License-Identifier: GPL-3.0-or-later
// Convolution of two profile functions through the power-of-two transform,
// on a given sampling range or on a centred power-of-two grid.
#include "kestrel/core/fft.hpp"

#include <complex>
#include <cstddef>
#include <vector>

namespace kestrel::core {

namespace {

using Cpx = std::complex<float>;

// Samples f (rotated by half the length, so that sample h+1 lands first) and
// g at the abscissae, f before g at each point, and returns the circular
// convolution p(k) = sum_m a(m) b(k-m).
std::vector<Cpx> convolve_sampled(const Profile_Function& f, std::span<const float> pf,
                                  const Profile_Function& g, std::span<const float> pg,
                                  const std::vector<float>& x) {
    const std::size_t n = x.size();
    const std::size_t h = n / 2;
    std::vector<Cpx> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float fa = f(x[i], pf);
        b[i] = Cpx(g(x[i], pg), 0.0f);
        a[i < h ? h + i : i - h] = Cpx(fa, 0.0f);
    }
    Fft_1D(VecView<Cpx>(a));
    Fft_1D(VecView<Cpx>(b));
    for (std::size_t i = 0; i < n; ++i) a[i] *= b[i];
    Fft_1D(VecView<Cpx>(a), "INV");
    return a;
}

bool allowed_length(int n) noexcept {
    return n >= 2 && n <= (1 << 20) && (n & (n - 1)) == 0;
}

}  // namespace

std::vector<float> Convolve_Profiles(const Profile_Function& f, std::span<const float> pf,
                                     const Profile_Function& g, std::span<const float> pg,
                                     const Sampling_Range& range) {
    const int n = range.Npoints;
    std::vector<float> c(static_cast<std::size_t>(n > 0 ? n : 0), 0.0f);
    if (!allowed_length(n) || !f || !g) return c;

    const float step = (range.Xmax - range.Xmin) / static_cast<float>(n - 1);
    std::vector<float> x(c.size());
    for (int i = 0; i < n; ++i) x[i] = range.Xmin + static_cast<float>(i) * step;
    const std::vector<Cpx> p = convolve_sampled(f, pf, g, pg, x);

    // The rotation leaves p half a step ahead of the abscissae on a symmetric
    // range; the two-point average brings it back (the first value has no
    // predecessor).
    c[0] = p[0].real();
    for (int i = 1; i < n; ++i) c[i] = (p[i - 1].real() + p[i].real()) / 2.0f;
    float sum = 0.0f;
    for (float v : c) sum += v;
    const float area = step * sum;
    for (float& v : c) v /= area;
    return c;
}

std::vector<float> Convolve_Profiles_Centred(const Profile_Function& f, std::span<const float> pf,
                                             const Profile_Function& g, std::span<const float> pg,
                                             float r, int n) {
    if (n < 1) return {};
    std::vector<float> out(static_cast<std::size_t>(n), 0.0f);
    if (pf.empty() || !f || !g) return out;

    int nf = 2;
    while (nf < n && nf < (1 << 20)) nf *= 2;
    const float half = pf[0] * r;
    const float step = 2.0f * half / static_cast<float>(nf - 1);
    std::vector<float> x(static_cast<std::size_t>(nf));
    for (int i = 0; i < nf; ++i) x[i] = -half + static_cast<float>(i) * step;
    std::vector<Cpx> v = convolve_sampled(f, pf, g, pg, x);

    for (int k = nf - 1; k >= 1; --k) v[k] = (v[k - 1] + v[k]) / 2.0f;
    float sum = 0.0f;
    for (const Cpx& z : v) sum += z.real();
    const float area = step * sum;
    for (Cpx& z : v) z /= area;

    if (n == nf) {
        for (int i = 0; i < n; ++i) out[i] = v[i].real();
        return out;
    }
    // Linear interpolation onto n points over the same range; the bracketing
    // grid interval only moves forward, and never past the last one.
    if (n > 1) {
        const float out_step = 2.0f * half / static_cast<float>(n - 1);
        int j = 0;
        for (int k = 0; k + 1 < n; ++k) {
            const float xp = -half + static_cast<float>(k) * out_step;
            while (j + 2 < nf && x[j + 1] <= xp) ++j;
            out[k] = v[j].real() + (xp - x[j]) * (v[j + 1].real() - v[j].real()) / step;
        }
    }
    out[n - 1] = v[nf - 1].real();
    return out;
}

}  // namespace kestrel::core
