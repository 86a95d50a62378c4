// SPDX-License-Identifier: GPL-3.0-or-later
// The Revavuz transforms on FFTW: one strided in-place engine with a plan
// cache, and the three families' sign, scaling and argument checks over it.
#include "kestrel/core/fft.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <exception>
#include <vector>

namespace kestrel::core {

namespace {

template <class R>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Cpx = fftwf_complex;
    using Iodim = fftwf_iodim64;
    static Plan plan(int rank, const Iodim* dims, int hrank, const Iodim* hdims, Cpx* p, int sign) {
        return fftwf_plan_guru64_dft(rank, dims, hrank, hdims, p, p, sign, FFTW_ESTIMATE);
    }
    static void execute(Plan plan, Cpx* p) { fftwf_execute_dft(plan, p, p); }
    static void destroy(Plan plan) { fftwf_destroy_plan(plan); }
    static int alignment_of(std::complex<float>* p) { return fftwf_alignment_of(reinterpret_cast<float*>(p)); }
    static void* allocate(std::size_t bytes) { return fftwf_malloc(bytes); }
    static void release(void* p) { fftwf_free(p); }
};

template <>
struct Fftw<double> {
    using Plan = fftw_plan;
    using Cpx = fftw_complex;
    using Iodim = fftw_iodim64;
    static Plan plan(int rank, const Iodim* dims, int hrank, const Iodim* hdims, Cpx* p, int sign) {
        return fftw_plan_guru64_dft(rank, dims, hrank, hdims, p, p, sign, FFTW_ESTIMATE);
    }
    static void execute(Plan plan, Cpx* p) { fftw_execute_dft(plan, p, p); }
    static void destroy(Plan plan) { fftw_destroy_plan(plan); }
    static int alignment_of(std::complex<double>* p) { return fftw_alignment_of(reinterpret_cast<double*>(p)); }
    static void* allocate(std::size_t bytes) { return fftw_malloc(bytes); }
    static void release(void* p) { fftw_free(p); }
};

// An axis of a strided array: extent and stride, in complex values.
struct Axis {
    std::ptrdiff_t n;
    std::ptrdiff_t stride;
};

// A plan is valid for any in-place array of the same shape, strides, sign and
// alignment remainder (FFTW's condition for executing on new arrays).
struct Plan_Key {
    int sign;
    int align;
    int rank;
    std::vector<std::ptrdiff_t> shape;  // (n, stride) of the transformed, then the loop axes
    auto operator<=>(const Plan_Key&) const = default;
};

}  // namespace

struct Fft_Plan_Cache {
    std::map<Plan_Key, fftwf_plan> single;
    std::map<Plan_Key, fftw_plan> dbl;

    template <class R>
    auto& plans() {
        if constexpr (std::is_same_v<R, float>) return single;
        else return dbl;
    }
    ~Fft_Plan_Cache() {
        for (auto& [k, p] : single) fftwf_destroy_plan(p);
        for (auto& [k, p] : dbl) fftw_destroy_plan(p);
    }
};

void Fft_Plan_Cache_Deleter::operator()(Fft_Plan_Cache* cache) const noexcept { delete cache; }

Fft_State& fft_state() noexcept {
    static Fft_State state;
    return state;
}

namespace {

constexpr int status_refused = 1;
constexpr int status_no_plan = 2;

Fft_Plan_Cache& plan_cache() {
    auto& st = fft_state();
    if (!st.plans) st.plans.reset(new Fft_Plan_Cache);
    return *st.plans;
}

// n == 2^l with lmin <= l <= lmax.
bool is_power_of_two(std::ptrdiff_t n, int lmin, int lmax) noexcept {
    if (n <= 0 || (n & (n - 1)) != 0) return false;
    int l = 0;
    while ((std::ptrdiff_t{1} << l) < n) ++l;
    return l >= lmin && l <= lmax;
}

// Visits every element of an array whose extents are all >= 1, first axis
// fastest: fn(offset in complex values, running index in column order).
template <class F>
void for_each_offset(const std::vector<Axis>& axes, F&& fn) {
    const std::size_t r = axes.size();
    const std::ptrdiff_t n0 = r ? axes[0].n : 1;
    const std::ptrdiff_t s0 = r ? axes[0].stride : 0;
    std::vector<std::ptrdiff_t> idx(r, 0);
    std::ptrdiff_t off = 0, linear = 0;
    for (;;) {
        for (std::ptrdiff_t i = 0; i < n0; ++i) fn(off + i * s0, linear++);
        std::size_t a = 1;
        for (; a < r; ++a) {
            off += axes[a].stride;
            if (++idx[a] < axes[a].n) break;
            off -= axes[a].stride * axes[a].n;
            idx[a] = 0;
        }
        if (a >= r) return;
    }
}

// The axes of extent > 1, by increasing stride.
std::vector<Axis> live_axes(const std::vector<Axis>& axes) {
    std::vector<Axis> v;
    for (const Axis& a : axes)
        if (a.n > 1) v.push_back(a);
    std::sort(v.begin(), v.end(), [](const Axis& x, const Axis& y) { return x.stride < y.stride; });
    return v;
}

// Positive strides and no two elements at one place: FFTW may then work on
// the caller's memory in place. contiguous: the elements fill one block.
bool plain_layout(const std::vector<Axis>& axes, bool& contiguous) {
    const auto v = live_axes(axes);
    contiguous = v.empty() || v[0].stride == 1;
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (v[k].stride <= 0) return false;
        if (k + 1 < v.size()) {
            std::ptrdiff_t reach = 0;
            if (__builtin_mul_overflow(v[k].stride, v[k].n, &reach)) return false;
            if (v[k + 1].stride < reach) return false;
            if (v[k + 1].stride != reach) contiguous = false;
        }
    }
    return true;
}

template <class R>
typename Fftw<R>::Plan find_plan(const std::vector<Axis>& dims, const std::vector<Axis>& loops, int sign,
                                 int align) {
    using W = Fftw<R>;
    Plan_Key key{sign, align, static_cast<int>(dims.size()), {}};
    for (const Axis& a : dims) key.shape.insert(key.shape.end(), {a.n, a.stride});
    for (const Axis& a : loops) key.shape.insert(key.shape.end(), {a.n, a.stride});
    auto& plans = plan_cache().plans<R>();
    if (auto it = plans.find(key); it != plans.end()) return it->second;

    // Plan on scratch of the same extent and alignment remainder; FFTW_ESTIMATE
    // neither reads nor needs its contents, and the caller's data stay untouched.
    std::vector<typename W::Iodim> d, h;
    std::ptrdiff_t span = 1;
    for (const Axis& a : dims) {
        d.push_back({a.n, a.stride, a.stride});
        span += (a.n - 1) * a.stride;
    }
    for (const Axis& a : loops) {
        h.push_back({a.n, a.stride, a.stride});
        span += (a.n - 1) * a.stride;
    }
    void* scratch = W::allocate(static_cast<std::size_t>(span) * sizeof(std::complex<R>) + 128);
    if (!scratch) return nullptr;
    auto* p = reinterpret_cast<typename W::Cpx*>(static_cast<char*>(scratch) + align);
    auto plan = W::plan(static_cast<int>(d.size()), d.data(), static_cast<int>(h.size()), h.data(), p, sign);
    W::release(scratch);
    if (plan) plans.emplace(std::move(key), plan);
    return plan;
}

// Transforms the array at p (axes in column order) in place over each group
// of axes in turn (0-based axis numbers, distinct within a group), with FFTW's
// sign, then multiplies every value by scale. Returns a status.
template <class R>
int transform(std::complex<R>* p, const std::vector<Axis>& axes, const std::vector<std::vector<int>>& groups,
              int sign, R scale) {
    using W = Fftw<R>;
    for (const Axis& a : axes)
        if (a.n <= 0) return 0;
    try {
        bool contiguous = false;
        if (!plain_layout(axes, contiguous)) {
            // Overlapping or reversed strides: work on a contiguous copy and
            // write it back in order.
            std::vector<Axis> packed;
            std::ptrdiff_t s = 1;
            for (const Axis& a : axes) {
                packed.push_back({a.n, s});
                s *= a.n;
            }
            std::vector<std::complex<R>> buf(static_cast<std::size_t>(s));
            for_each_offset(axes, [&](std::ptrdiff_t off, std::ptrdiff_t i) { buf[i] = p[off]; });
            const int st = transform<R>(buf.data(), packed, groups, sign, scale);
            if (st == 0) for_each_offset(axes, [&](std::ptrdiff_t off, std::ptrdiff_t i) { p[off] = buf[i]; });
            return st;
        }

        const int align = W::alignment_of(p);
        std::vector<typename W::Plan> plans;
        for (const auto& group : groups) {
            std::vector<Axis> dims, loops;
            for (std::size_t a = 0; a < axes.size(); ++a) {
                if (axes[a].n < 2) continue;
                const bool chosen = std::find(group.begin(), group.end(), static_cast<int>(a)) != group.end();
                (chosen ? dims : loops).push_back(axes[a]);
            }
            if (dims.empty()) continue;
            // Largest stride first, as FFTW's row-major description expects.
            auto by_stride = [](const Axis& x, const Axis& y) { return x.stride > y.stride; };
            std::sort(dims.begin(), dims.end(), by_stride);
            std::sort(loops.begin(), loops.end(), by_stride);
            auto plan = find_plan<R>(dims, loops, sign, align);
            if (!plan) return status_no_plan;
            plans.push_back(plan);
        }
        auto* data = reinterpret_cast<typename W::Cpx*>(p);
        for (auto plan : plans) W::execute(plan, data);

        if (scale != R(1)) {
            if (contiguous) {
                std::ptrdiff_t n = 2;
                for (const Axis& a : axes) n *= a.n;
                R* v = reinterpret_cast<R*>(p);
                for (std::ptrdiff_t i = 0; i < n; ++i) v[i] *= scale;
            } else {
                for_each_offset(axes, [&](std::ptrdiff_t off, std::ptrdiff_t) { p[off] *= scale; });
            }
        }
        return 0;
    } catch (const std::exception&) {  // no memory for the plan or the copy
        return status_no_plan;
    }
}

// ---------------------------------------------------------------------------
// Power-of-two 1-D transform

template <class R>
int fft_1d(VecView<std::complex<R>> data, std::optional<std::string_view> direction) {
    const std::ptrdiff_t n = data.size();
    if (!is_power_of_two(n, 1, 20)) return status_refused;
    const bool inverse = direction && equal_padded(*direction, "INV");
    // n is a power of two: 1/n is exact.
    return transform<R>(data.data(), {{n, data.stride()}}, {{0}}, inverse ? FFTW_BACKWARD : FFTW_FORWARD,
                        inverse ? R(1) / static_cast<R>(n) : R(1));
}

template <class R>
std::vector<std::complex<R>> fft_1d_copy(VecView<const std::complex<R>> data,
                                         std::optional<std::string_view> direction, int* status) {
    std::vector<std::complex<R>> out(static_cast<std::size_t>(data.size()));
    int st = status_refused;
    if (is_power_of_two(data.size(), 1, 20)) {
        for (std::ptrdiff_t i = 0; i < data.size(); ++i) out[static_cast<std::size_t>(i)] = data[i];
        st = fft_1d<R>(VecView<std::complex<R>>(out), direction);
        if (st != 0) std::fill(out.begin(), out.end(), std::complex<R>{});
    }
    if (status) *status = st;
    return out;
}

// ---------------------------------------------------------------------------
// Mixed-radix transform over chosen axes

template <class R>
int fft_nd(VecView<std::complex<R>> data, VecView<const int> dims, const std::optional<VecView<const int>>& axes,
           bool inv) {
    const std::ptrdiff_t r = dims.size();
    std::ptrdiff_t total = 1;
    bool empty = false;
    for (std::ptrdiff_t a = 0; a < r; ++a) {
        if (dims[a] < 0) return status_refused;
        if (dims[a] == 0) empty = true;
    }
    if (!empty) {
        for (std::ptrdiff_t a = 0; a < r; ++a)
            if (__builtin_mul_overflow(total, std::ptrdiff_t{dims[a]}, &total)) return status_refused;
        if (total > data.size()) return status_refused;
    }

    std::vector<int> list;  // 0-based
    if (axes) {
        const std::ptrdiff_t m = std::min(axes->size(), r);
        for (std::ptrdiff_t i = 0; i < m; ++i) {
            const int a = (*axes)[i];
            if (a < 1 || a > r) return status_refused;
            list.push_back(a - 1);
        }
    } else {
        for (std::ptrdiff_t a = 0; a < r; ++a) list.push_back(static_cast<int>(a));
    }
    if (empty) return 0;

    double nsel = 1.0;
    std::vector<std::vector<int>> groups;
    for (int a : list) {
        nsel *= dims[a];
        // An axis named again starts a new pass: DFT twice is not DFT once.
        if (groups.empty() || std::find(groups.back().begin(), groups.back().end(), a) != groups.back().end())
            groups.emplace_back();
        groups.back().push_back(a);
    }
    std::vector<Axis> shape;
    std::ptrdiff_t s = data.stride();
    for (std::ptrdiff_t a = 0; a < r; ++a) {
        shape.push_back({dims[a], s});
        s *= dims[a];
    }
    return transform<R>(data.data(), shape, groups, inv ? FFTW_BACKWARD : FFTW_FORWARD,
                        static_cast<R>(std::sqrt(1.0 / nsel)));
}

template <class R>
std::vector<std::complex<R>> fft_1d_mixed(VecView<const std::complex<R>> x,
                                          const std::optional<VecView<const int>>& axes, bool inv) {
    std::vector<std::complex<R>> out(static_cast<std::size_t>(x.size()));
    for (std::ptrdiff_t i = 0; i < x.size(); ++i) out[static_cast<std::size_t>(i)] = x[i];
    int& status = fft_state().Fft_Status;
    if (x.size() > INT32_MAX) {
        status = status_refused;
        return out;
    }
    const int dims[1] = {static_cast<int>(x.size())};
    status = fft_nd<R>(VecView<std::complex<R>>(out), VecView<const int>(dims), axes, inv);
    return out;
}

template <class R>
Matrix<std::complex<R>> fft_2d_mixed(MatView<const std::complex<R>> x,
                                     const std::optional<VecView<const int>>& axes, bool inv) {
    Matrix<std::complex<R>> out(x.rows(), x.cols());
    for (std::ptrdiff_t j = 0; j < x.cols(); ++j)
        for (std::ptrdiff_t i = 0; i < x.rows(); ++i) out(i, j) = x(i, j);
    int& status = fft_state().Fft_Status;
    if (x.rows() > INT32_MAX || x.cols() > INT32_MAX) {
        status = status_refused;
        return out;
    }
    const int dims[2] = {static_cast<int>(x.rows()), static_cast<int>(x.cols())};
    status = fft_nd<R>(VecView<std::complex<R>>(out.data(), x.rows() * x.cols()), VecView<const int>(dims),
                       axes, inv);
    return out;
}

template <class R, std::size_t Rank>
NdArray<std::complex<R>, Rank> fft_nd_mixed(NdView<const std::complex<R>, Rank> x,
                                            const std::optional<VecView<const int>>& axes, bool inv) {
    NdArray<std::complex<R>, Rank> out(x.extents());
    int& status = fft_state().Fft_Status;
    std::vector<Axis> shape;
    int dims[Rank];
    bool too_long = false;
    for (std::size_t a = 0; a < Rank; ++a) {
        shape.push_back({x.extent(a), x.stride(a)});
        too_long = too_long || x.extent(a) > INT32_MAX;
        dims[a] = static_cast<int>(std::min<std::ptrdiff_t>(x.extent(a), INT32_MAX));
    }
    if (out.size() > 0)
        for_each_offset(shape, [&](std::ptrdiff_t off, std::ptrdiff_t i) { out.data()[i] = x.data()[off]; });
    if (too_long) {
        status = status_refused;
        return out;
    }
    status = fft_nd<R>(VecView<std::complex<R>>(out.data(), out.size()), VecView<const int>(dims), axes, inv);
    return out;
}

// ---------------------------------------------------------------------------
// 3-D power-of-two grid transform

template <class R>
void fft_3d_pow2(NdView<std::complex<R>, 3> grid, int isign, int& status) {
    for (std::size_t a = 0; a < 3; ++a) {
        if (!is_power_of_two(grid.extent(a), 3, 20)) {
            status = status_refused;
            return;
        }
    }
    status = 0;
    // Only the sign of the direction code counts.
    if (isign == 0) return;
    const double total = static_cast<double>(grid.extent(0)) * grid.extent(1) * grid.extent(2);
    std::vector<Axis> shape;
    for (std::size_t a = 0; a < 3; ++a) shape.push_back({grid.extent(a), grid.stride(a)});
    // The crystallographic convention: positive exponent forward, negative
    // exponent and 1/N (a power of two, exact) for the inverse.
    status = transform<R>(grid.data(), shape, {{0, 1, 2}}, isign > 0 ? FFTW_BACKWARD : FFTW_FORWARD,
                          isign > 0 ? R(1) : static_cast<R>(1.0 / total));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

void Fft_1D(VecView<std::complex<float>> data, std::optional<std::string_view> direction, int* status) {
    const int st = fft_1d<float>(data, direction);
    if (status) *status = st;
}
void Fft_1D(VecView<std::complex<double>> data, std::optional<std::string_view> direction, int* status) {
    const int st = fft_1d<double>(data, direction);
    if (status) *status = st;
}

std::vector<std::complex<float>> Fft_1D_Copy(VecView<const std::complex<float>> data,
                                             std::optional<std::string_view> direction, int* status) {
    return fft_1d_copy<float>(data, direction, status);
}
std::vector<std::complex<double>> Fft_1D_Copy(VecView<const std::complex<double>> data,
                                              std::optional<std::string_view> direction, int* status) {
    return fft_1d_copy<double>(data, direction, status);
}

void Fft_ND(VecView<std::complex<float>> data, VecView<const int> dims, std::optional<VecView<const int>> axes,
            bool inv, int* status) {
    const int st = fft_nd<float>(data, dims, axes, inv);
    if (status) *status = st;
}
void Fft_ND(VecView<std::complex<double>> data, VecView<const int> dims, std::optional<VecView<const int>> axes,
            bool inv, int* status) {
    const int st = fft_nd<double>(data, dims, axes, inv);
    if (status) *status = st;
}

std::vector<std::complex<float>> Fft_1D_Mixed(VecView<const std::complex<float>> x,
                                              std::optional<VecView<const int>> axes, bool inv) {
    return fft_1d_mixed<float>(x, axes, inv);
}
std::vector<std::complex<double>> Fft_1D_Mixed(VecView<const std::complex<double>> x,
                                               std::optional<VecView<const int>> axes, bool inv) {
    return fft_1d_mixed<double>(x, axes, inv);
}
Matrix<std::complex<float>> Fft_2D_Mixed(MatView<const std::complex<float>> x,
                                         std::optional<VecView<const int>> axes, bool inv) {
    return fft_2d_mixed<float>(x, axes, inv);
}
Matrix<std::complex<double>> Fft_2D_Mixed(MatView<const std::complex<double>> x,
                                          std::optional<VecView<const int>> axes, bool inv) {
    return fft_2d_mixed<double>(x, axes, inv);
}

#define KESTREL_FFT_MIXED(NAME, RANK)                                                                      \
    NdArray<std::complex<float>, RANK> NAME(NdView<const std::complex<float>, RANK> x,                     \
                                            std::optional<VecView<const int>> axes, bool inv) {            \
        return fft_nd_mixed<float, RANK>(x, axes, inv);                                                    \
    }                                                                                                      \
    NdArray<std::complex<double>, RANK> NAME(NdView<const std::complex<double>, RANK> x,                   \
                                             std::optional<VecView<const int>> axes, bool inv) {           \
        return fft_nd_mixed<double, RANK>(x, axes, inv);                                                   \
    }
KESTREL_FFT_MIXED(Fft_3D_Mixed, 3)
KESTREL_FFT_MIXED(Fft_4D_Mixed, 4)
KESTREL_FFT_MIXED(Fft_5D_Mixed, 5)
KESTREL_FFT_MIXED(Fft_6D_Mixed, 6)
KESTREL_FFT_MIXED(Fft_7D_Mixed, 7)
#undef KESTREL_FFT_MIXED

void Fft_3D_Pow2(NdView<std::complex<float>, 3> grid, int isign, int& status) {
    fft_3d_pow2<float>(grid, isign, status);
}
void Fft_3D_Pow2(NdView<std::complex<double>, 3> grid, int isign, int& status) {
    fft_3d_pow2<double>(grid, isign, status);
}

}  // namespace kestrel::core
