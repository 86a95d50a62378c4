// SPDX-License-Identifier: GPL-3.0-or-later
// The background by Revavuz filtering: at the end of every cycle the
// residual of a pattern with background word -2 (observed minus calculated
// Bragg intensity minus the current background, zero inside the excluded
// regions) is smoothed by a low-pass filter and added to the background.
// The filter pads the residual with zeros to a power-of-two length, so that
// the periodic transform does not wrap the last points onto the first.
//
// The transform is FFTW's real-to-complex one and its inverse; the filter
// factors are real and symmetric (H_k = H_(L-k)), so the sign convention of
// the transform does not matter. The plans are made once per length, under
// a lock (FFTW's planner is not re-entrant; its execution is), kept for the
// program and destroyed at its end.
#include "kestrel/engine/cycle/revavuz_filter.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "reflection_windows.hpp"

namespace kestrel::engine {
namespace {

constexpr std::int64_t Longest_Transform = std::int64_t{1} << 30;

// FFTW storage of n elements of T, released with fftw_free.
template <class T>
struct Fftw_Buffer {
    T* p = nullptr;
    explicit Fftw_Buffer(std::size_t n) : p(static_cast<T*>(fftw_malloc(sizeof(T) * std::max<std::size_t>(n, 1)))) {}
    ~Fftw_Buffer() { fftw_free(p); }
    Fftw_Buffer(const Fftw_Buffer&) = delete;
    Fftw_Buffer& operator=(const Fftw_Buffer&) = delete;
};

struct Plan_Pair {
    fftw_plan forward = nullptr, inverse = nullptr;
};

class Revavuz_Plans {
public:
    ~Revavuz_Plans() {
        for (auto& [length, p] : plans_) {
            if (p.forward) fftw_destroy_plan(p.forward);
            if (p.inverse) fftw_destroy_plan(p.inverse);
        }
    }
    // The plans of a real transform of length L; null members when FFTW
    // cannot plan it. Made on scratch storage (FFTW_ESTIMATE does not touch
    // it) and executed on the caller's, which fftw_malloc aligns alike.
    Plan_Pair of(int length) {
        const std::lock_guard<std::mutex> guard(lock_);
        auto it = plans_.find(length);
        if (it != plans_.end()) return it->second;
        Fftw_Buffer<double> real(static_cast<std::size_t>(length));
        Fftw_Buffer<fftw_complex> spectrum(static_cast<std::size_t>(length / 2 + 1));
        Plan_Pair p;
        p.forward = fftw_plan_dft_r2c_1d(length, real.p, spectrum.p, FFTW_ESTIMATE);
        p.inverse = fftw_plan_dft_c2r_1d(length, spectrum.p, real.p, FFTW_ESTIMATE);
        plans_.emplace(length, p);
        return p;
    }

private:
    std::mutex lock_;
    std::map<int, Plan_Pair> plans_;
};

Revavuz_Plans& revavuz_plans() {
    static Revavuz_Plans plans;
    return plans;
}

// The filtered sequence of the first L values by direct sums (used only
// when FFTW could not plan the length).
void filter_by_sums(std::vector<double>& values, std::int64_t L, const std::vector<double>& h) {
    const double pi2 = 2.0 * 3.141592653589793238;
    std::vector<std::complex<double>> r(static_cast<std::size_t>(L));
    for (std::int64_t k = 0; k < L; ++k) {
        std::complex<double> s{};
        for (std::int64_t j = 0; j < L; ++j)
            s += values[static_cast<std::size_t>(j)] * std::polar(1.0, -pi2 * double((j * k) % L) / double(L));
        r[static_cast<std::size_t>(k)] = s * h[static_cast<std::size_t>(k)];
    }
    for (std::int64_t j = 0; j < L; ++j) {
        std::complex<double> s{};
        for (std::int64_t k = 0; k < L; ++k)
            s += r[static_cast<std::size_t>(k)] * std::polar(1.0, pi2 * double((j * k) % L) / double(L));
        values[static_cast<std::size_t>(j)] = s.real() / double(L) / 2.0;
    }
}

}  // namespace

std::int64_t Revavuz_Length(int n, float pts) {
    const double nmin_real = std::trunc(double(n) + 2.0 * double(pts));
    if (!(nmin_real <= double(Longest_Transform))) return 0;  // also a non-finite window
    const std::int64_t nmin = static_cast<std::int64_t>(nmin_real);
    std::int64_t m = 2;
    while (m < nmin) m *= 2;
    return m;
}

std::vector<double> Revavuz_Factors(std::int64_t m, float pts) {
    const std::int64_t L = m / 2;
    std::vector<double> h(static_cast<std::size_t>(std::max<std::int64_t>(L, 0)), 0.0);
    if (L < 1) return h;
    h[0] = 1.0;
    if (L < 2) return h;
    const double w = pts;
    bool cut = false;
    for (std::int64_t k = 1; k < L / 2; ++k) {
        double f = 0.0;
        if (!cut) {
            const double x = double(k) * w / double(m);
            f = std::max(0.0, 1.0 - x * x);
            if (f / double(L) <= 1.0e-8) cut = true;
        }
        h[static_cast<std::size_t>(k)] = h[static_cast<std::size_t>(L - k)] = f;
    }
    h[static_cast<std::size_t>(L / 2)] = cut ? 0.0 : std::max(0.0, 1.0 - 0.25 * w * w);
    return h;
}

bool Revavuz_Filter_Points(std::vector<double>& values, int n, float pts, std::int64_t size) {
    const std::int64_t m = Revavuz_Length(n, pts);
    if (m == 0 || m > size) {
        core::unit_flush(Listing_Unit);
        core::unit_flush(Summary_Unit);
        Stop_Warning_Box("=> Too many points for Revavuz filtering!", 1);
        return false;
    }
    // Values n+1..m are zero.
    if (static_cast<std::int64_t>(values.size()) < m) values.resize(static_cast<std::size_t>(m), 0.0);
    for (std::int64_t j = std::max(n, 0); j < m; ++j) values[static_cast<std::size_t>(j)] = 0.0;
    const std::int64_t L = m / 2;
    const std::vector<double> h = Revavuz_Factors(m, pts);
    const Plan_Pair plans = revavuz_plans().of(static_cast<int>(L));
    if (!plans.forward || !plans.inverse) {
        filter_by_sums(values, L, h);
        return true;
    }
    Fftw_Buffer<double> real(static_cast<std::size_t>(L));
    Fftw_Buffer<fftw_complex> spectrum(static_cast<std::size_t>(L / 2 + 1));
    std::copy_n(values.begin(), L, real.p);
    fftw_execute_dft_r2c(plans.forward, real.p, spectrum.p);
    for (std::int64_t k = 0; k <= L / 2; ++k) {
        spectrum.p[k][0] *= h[static_cast<std::size_t>(k)];
        spectrum.p[k][1] *= h[static_cast<std::size_t>(k)];
    }
    fftw_execute_dft_c2r(plans.inverse, spectrum.p, real.p);
    // FFTW's inverse is unscaled: 1/L, and the half the filter leaves.
    for (std::int64_t j = 0; j < L; ++j) values[static_cast<std::size_t>(j)] = real.p[j] / double(L) / 2.0;
    return true;
}

void Background_Revavuz_Filter(Engine_Job& job, int k, int w) {
    if (k < 1 || k > NPATT) return;
    const Pattern_Control& pc = job.state.r.pattern[static_cast<std::size_t>(k - 1)];
    auto& a = job.arrays;
    const auto y = cycle_detail::Point_Column(std::as_const(a.Y), k);
    const auto yc = cycle_detail::Point_Column(std::as_const(a.YC), k);
    const auto bk = cycle_detail::Point_Column(a.BK, k);
    const auto txv = cycle_detail::Point_Column(std::as_const(a.TXV), k);
    // The points the arrays hold, never beyond them.
    const int npts = static_cast<int>(
        std::min({static_cast<std::size_t>(std::max(pc.NPTS, 0)), y.size(), yc.size(), bk.size(), txv.size()}));
    if (npts < 1) return;
    // The residual.
    std::vector<double> work(static_cast<std::size_t>(2 * npts), 0.0);
    for (int i = 0; i < npts; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        work[s] = double(y[s]) - double(yc[s]) - double(bk[s]);
    }
    // No residual inside the excluded regions.
    const cycle_detail::Point_Index index = cycle_detail::Point_Index_Of(job, k, npts);
    const int nex = std::clamp(pc.Nex, 0, IEXCL);
    for (int r = 0; r < nex; ++r) {
        const float low = pc.Excl_Low[static_cast<std::size_t>(r)], high = pc.Excl_High[static_cast<std::size_t>(r)];
        if (pc.Thmin >= high) continue;
        const int first = std::max(index(low), 1), last = std::min(index(high), npts);
        for (int i = first; i <= last; ++i) work[static_cast<std::size_t>(i - 1)] = 0.0;
        if (last == npts) break;
    }
    // The filter, 4. half of it added twice.
    if (!Revavuz_Filter_Points(work, 2 * npts, pc.Revavuz_Window, w)) return;
    for (int i = 0; i < npts; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        bk[s] = static_cast<float>(double(bk[s]) + 2.0 * work[s]);
    }
}

}  // namespace kestrel::engine
