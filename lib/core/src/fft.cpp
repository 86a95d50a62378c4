// SPDX-License-Identifier: GPL-3.0-or-later
// The Revavuz transforms on FFTW: one strided in-place engine with a plan
// cache, and the three families' sign, scaling and argument checks over it.
#include "kestrel/core/fft.hpp"

#include "kestrel/core/fixed_text.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <bit>
#include <exception>
#include <vector>

namespace kestrel::core {

namespace {

// A shape is planned by FFTW_ESTIMATE on first use and by FFTW_MEASURE once
// it has been used this many times: measuring costs far more than a one-off
// transform, and pays only for transforms that repeat. FFTW_MEASURE
// overwrites the arrays it plans on, so every plan is made on scratch and
// executed on the caller's data through the new-array interface.
constexpr int measure_after = 3;

template <class R>
struct Fftw;

template <>
struct Fftw<float> {
    using Plan = fftwf_plan;
    using Cpx = fftwf_complex;
    using Iodim = fftwf_iodim64;
    static Plan plan(int rank, const Iodim* dims, int hrank, const Iodim* hdims, Cpx* p, int sign,
                     unsigned flags) {
        return fftwf_plan_guru64_dft(rank, dims, hrank, hdims, p, p, sign, flags);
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
    static Plan plan(int rank, const Iodim* dims, int hrank, const Iodim* hdims, Cpx* p, int sign,
                     unsigned flags) {
        return fftw_plan_guru64_dft(rank, dims, hrank, hdims, p, p, sign, flags);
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

// The axes of extent 2 or more, in column order. Their extents multiply to at
// most the number of values, so 63 of them are the most there can be.
constexpr int max_live = 64;
struct Shape {
    int r = 0;
    Axis ax[max_live];
    bool add(std::ptrdiff_t n, std::ptrdiff_t stride) noexcept {
        if (n < 2) return true;
        if (r == max_live) return false;
        ax[r++] = {n, stride};
        return true;
    }
};

// A plan key: sign, alignment remainder, the transformed then the loop axes
// as (n, stride), each by decreasing stride. FFTW may execute a plan on any
// array with the same key.
constexpr int max_key = 4 + 2 * max_live;
struct Key {
    int len = 0;
    std::ptrdiff_t v[max_key];
    std::uint64_t hash() const noexcept {
        std::uint64_t h = 0xcbf29ce484222325ull;
        for (int i = 0; i < len; ++i) h = (h ^ static_cast<std::uint64_t>(v[i])) * 0x100000001b3ull;
        return h;
    }
    bool same(const std::vector<std::ptrdiff_t>& k) const noexcept {
        return k.size() == static_cast<std::size_t>(len) && std::equal(k.begin(), k.end(), v);
    }
};

struct Plan_Entry {
    std::uint64_t hash = 0;
    std::uint64_t used = 0;  // call number of the last use
    int uses = 0;
    bool measured = false;
    void* plan = nullptr;
    std::vector<std::ptrdiff_t> key;
};

// Plans kept per precision; beyond this many the least recently used one not
// needed by the current call goes.
constexpr std::size_t plan_capacity = 64;

// The previous call, when its plans are final (measured and cached): a call
// of the same precision, shape, groups, sign and alignment runs them at once.
constexpr std::size_t last_call_groups = 4;
struct Last_Call {
    bool valid = false;
    bool contiguous = false;
    int precision = 0, sign = 0, align = 0;
    Shape shape;
    std::size_t ngroups = 0;
    std::uint64_t groups[last_call_groups] = {};
    std::size_t nplans = 0;
    void* plans[last_call_groups] = {};

    bool matches(int prec, int sgn, int al, const Shape& sh, const std::uint64_t* g, std::size_t ng) const noexcept {
        if (!valid || prec != precision || sgn != sign || al != align || sh.r != shape.r || ng != ngroups)
            return false;
        for (int a = 0; a < sh.r; ++a)
            if (sh.ax[a].n != shape.ax[a].n || sh.ax[a].stride != shape.ax[a].stride) return false;
        for (std::size_t i = 0; i < ng; ++i)
            if (g[i] != groups[i]) return false;
        return true;
    }
};

}  // namespace

struct Fft_Plan_Cache {
    Last_Call last_call;
    std::vector<Plan_Entry> single, dbl;
    std::size_t last_single = 0, last_dbl = 0;
    std::uint64_t calls = 0;
    double last_nsel = 1.0, last_scale = 1.0;  // Fft_ND's 1/sqrt(Nsel)
    // Scratch reused by every call: the groups of axes, the plans of a call,
    // and plans that found no room in the cache (destroyed after the call).
    std::vector<std::uint64_t> groups;
    std::vector<void*> call_plans;
    std::vector<void*> transient;

    template <class R>
    std::vector<Plan_Entry>& entries() {
        if constexpr (std::is_same_v<R, float>) return single;
        else return dbl;
    }
    template <class R>
    std::size_t& last() {
        if constexpr (std::is_same_v<R, float>) return last_single;
        else return last_dbl;
    }
    ~Fft_Plan_Cache() {
        for (auto& e : single) fftwf_destroy_plan(static_cast<fftwf_plan>(e.plan));
        for (auto& e : dbl) fftw_destroy_plan(static_cast<fftw_plan>(e.plan));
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
    const int l = std::countr_zero(static_cast<std::uint64_t>(n));
    return l >= lmin && l <= lmax;
}

// Visits every element of an array, first axis fastest: fn(offset in complex
// values, running index in column order).
template <class F>
void for_each_offset(const Shape& shape, F&& fn) {
    const int r = shape.r;
    const std::ptrdiff_t n0 = r ? shape.ax[0].n : 1;
    const std::ptrdiff_t s0 = r ? shape.ax[0].stride : 0;
    std::ptrdiff_t idx[max_live] = {};
    std::ptrdiff_t off = 0, linear = 0;
    for (;;) {
        for (std::ptrdiff_t i = 0; i < n0; ++i) fn(off + i * s0, linear++);
        int a = 1;
        for (; a < r; ++a) {
            off += shape.ax[a].stride;
            if (++idx[a] < shape.ax[a].n) break;
            off -= shape.ax[a].stride * shape.ax[a].n;
            idx[a] = 0;
        }
        if (a >= r) return;
    }
}

// Sorts a few axes in place by stride, increasing or decreasing.
void sort_by_stride(Axis* a, int n, bool decreasing) noexcept {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && (decreasing ? a[j - 1].stride < a[j].stride : a[j - 1].stride > a[j].stride); --j)
            std::swap(a[j - 1], a[j]);
}

// Positive strides and no two elements at one place: FFTW may then work on
// the caller's memory in place. contiguous: the elements fill one block.
bool plain_layout(const Shape& shape, bool& contiguous) {
    Axis v[max_live];
    std::copy(shape.ax, shape.ax + shape.r, v);
    sort_by_stride(v, shape.r, false);
    contiguous = shape.r == 0 || v[0].stride == 1;
    for (int k = 0; k < shape.r; ++k) {
        if (v[k].stride <= 0) return false;
        if (k + 1 < shape.r) {
            std::ptrdiff_t reach = 0;
            if (__builtin_mul_overflow(v[k].stride, v[k].n, &reach)) return false;
            if (v[k + 1].stride < reach) return false;
            if (v[k + 1].stride != reach) contiguous = false;
        }
    }
    return true;
}

// A plan of the given axes made on scratch of the same extent and alignment
// remainder, never on the caller's data. nullptr when FFTW cannot plan.
template <class R>
typename Fftw<R>::Plan make_plan(const Axis* dims, int nd, const Axis* loops, int nl, int sign, int align,
                                 unsigned flags) {
    using W = Fftw<R>;
    typename W::Iodim d[max_live], hd[max_live];
    std::ptrdiff_t span = 1;
    for (int i = 0; i < nd; ++i) {
        d[i] = {dims[i].n, dims[i].stride, dims[i].stride};
        span += (dims[i].n - 1) * dims[i].stride;
    }
    for (int i = 0; i < nl; ++i) {
        hd[i] = {loops[i].n, loops[i].stride, loops[i].stride};
        span += (loops[i].n - 1) * loops[i].stride;
    }
    void* scratch = W::allocate(static_cast<std::size_t>(span) * sizeof(std::complex<R>) + 128);
    if (!scratch) return nullptr;
    auto* p = reinterpret_cast<typename W::Cpx*>(static_cast<char*>(scratch) + align);
    auto plan = W::plan(nd, d, nl, hd, p, sign, flags);
    W::release(scratch);
    return plan;
}

// The cached plan of a key, made on first use and measured on a later one.
// nullptr when FFTW cannot plan. settled: the plan is cached and will not be
// replaced by a measured one.
template <class R>
typename Fftw<R>::Plan find_plan(Fft_Plan_Cache& cache, const Key& key, const Axis* dims, int nd,
                                 const Axis* loops, int nl, int sign, int align, bool& settled) {
    using W = Fftw<R>;
    settled = false;
    auto& entries = cache.entries<R>();
    std::size_t& last = cache.last<R>();
    const std::uint64_t h = key.hash();
    std::size_t hit = entries.size();
    if (last < entries.size() && entries[last].hash == h && key.same(entries[last].key)) {
        hit = last;
    } else {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].hash == h && key.same(entries[i].key)) {
                hit = i;
                break;
            }
    }
    if (hit < entries.size()) {
        Plan_Entry& e = entries[hit];
        last = hit;
        e.used = cache.calls;
        if (!e.measured && ++e.uses >= measure_after) {
            e.measured = true;  // tried once, kept or not
            cache.transient.reserve(cache.transient.size() + 1);
            if (auto better = make_plan<R>(dims, nd, loops, nl, sign, align, FFTW_MEASURE)) {
                // This call may already hold the old plan: released after it.
                cache.transient.push_back(e.plan);
                e.plan = better;
                cache.last_call.valid = false;
            }
        }
        settled = e.measured;
        return static_cast<typename W::Plan>(e.plan);
    }

    auto plan = make_plan<R>(dims, nd, loops, nl, sign, align, FFTW_ESTIMATE);
    if (!plan) return nullptr;
    cache.transient.reserve(cache.transient.size() + 1);
    Plan_Entry e{h, cache.calls, 1, false, plan, std::vector<std::ptrdiff_t>(key.v, key.v + key.len)};
    if (entries.size() < plan_capacity) {
        entries.reserve(plan_capacity);
        entries.push_back(std::move(e));
        last = entries.size() - 1;
        return plan;
    }
    std::size_t victim = entries.size();
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].used != cache.calls && (victim == entries.size() || entries[i].used < entries[victim].used))
            victim = i;
    if (victim == entries.size()) {
        // Every cached plan serves this call.
        cache.transient.push_back(plan);
        return plan;
    }
    W::destroy(static_cast<typename W::Plan>(entries[victim].plan));
    cache.last_call.valid = false;
    entries[victim] = std::move(e);
    last = victim;
    return plan;
}

// Multiplies every value of the array by scale.
template <class R>
void scale_values(std::complex<R>* p, const Shape& shape, bool contiguous, R scale) {
    if (scale == R(1)) return;
    if (contiguous) {
        std::ptrdiff_t n = 2;
        for (int a = 0; a < shape.r; ++a) n *= shape.ax[a].n;
        R* v = reinterpret_cast<R*>(p);
        for (std::ptrdiff_t i = 0; i < n; ++i) v[i] *= scale;
    } else {
        for_each_offset(shape, [&](std::ptrdiff_t off, std::ptrdiff_t) { p[off] *= scale; });
    }
}

// Transforms the array at p in place over each group of axes in turn (masks
// over shape's axes), with FFTW's sign, then multiplies every value by scale.
// Returns a status.
template <class R>
int transform(std::complex<R>* p, const Shape& shape, const std::uint64_t* groups, std::size_t ngroups, int sign,
              R scale) {
    using W = Fftw<R>;
    auto& cache = plan_cache();
    const int align = W::alignment_of(p);
    constexpr int precision = sizeof(R);
    bool contiguous = false;
    if (cache.last_call.matches(precision, sign, align, shape, groups, ngroups)) {
        const Last_Call& lc = cache.last_call;
        auto* data = reinterpret_cast<typename W::Cpx*>(p);
        for (std::size_t i = 0; i < lc.nplans; ++i) W::execute(static_cast<typename W::Plan>(lc.plans[i]), data);
        scale_values(p, shape, lc.contiguous, scale);
        return 0;
    }
    if (!plain_layout(shape, contiguous)) {
        // Overlapping or reversed strides: work on a contiguous copy and
        // write it back in order.
        try {
            Shape packed;
            std::ptrdiff_t s = 1;
            for (int a = 0; a < shape.r; ++a) {
                packed.add(shape.ax[a].n, s);
                s *= shape.ax[a].n;
            }
            std::vector<std::complex<R>> buf(static_cast<std::size_t>(s));
            for_each_offset(shape, [&](std::ptrdiff_t off, std::ptrdiff_t i) { buf[i] = p[off]; });
            const int st = transform<R>(buf.data(), packed, groups, ngroups, sign, scale);
            if (st == 0) for_each_offset(shape, [&](std::ptrdiff_t off, std::ptrdiff_t i) { p[off] = buf[i]; });
            return st;
        } catch (const std::exception&) {  // no memory for the copy
            return status_no_plan;
        }
    }

    ++cache.calls;
    int status = 0;
    bool all_settled = ngroups <= last_call_groups;
    try {
        cache.call_plans.clear();
        for (std::size_t g = 0; g < ngroups; ++g) {
            Axis dims[max_live], loops[max_live];
            int nd = 0, nl = 0;
            for (int a = 0; a < shape.r; ++a) {
                if (groups[g] >> a & 1u) dims[nd++] = shape.ax[a];
                else loops[nl++] = shape.ax[a];
            }
            if (nd == 0) continue;
            // Largest stride first, as FFTW's row-major description expects.
            sort_by_stride(dims, nd, true);
            sort_by_stride(loops, nl, true);
            Key key;
            key.v[0] = sign;
            key.v[1] = align;
            key.v[2] = nd;
            key.v[3] = nl;
            key.len = 4;
            for (int i = 0; i < nd; ++i) {
                key.v[key.len++] = dims[i].n;
                key.v[key.len++] = dims[i].stride;
            }
            for (int i = 0; i < nl; ++i) {
                key.v[key.len++] = loops[i].n;
                key.v[key.len++] = loops[i].stride;
            }
            bool settled = false;
            auto plan = find_plan<R>(cache, key, dims, nd, loops, nl, sign, align, settled);
            all_settled = all_settled && settled;
            if (!plan) {
                status = status_no_plan;
                break;
            }
            cache.call_plans.push_back(plan);
        }
    } catch (const std::exception&) {  // no memory for the plan's record
        status = status_no_plan;
    }
    if (status == 0) {
        auto* data = reinterpret_cast<typename W::Cpx*>(p);
        for (void* plan : cache.call_plans) W::execute(static_cast<typename W::Plan>(plan), data);
    }
    if (!cache.transient.empty()) {
        all_settled = false;
        for (void* plan : cache.transient) W::destroy(static_cast<typename W::Plan>(plan));
        cache.transient.clear();
    }
    if (status != 0) return status;
    Last_Call& lc = cache.last_call;
    lc.valid = all_settled;
    if (all_settled) {
        lc.contiguous = contiguous;
        lc.precision = precision;
        lc.sign = sign;
        lc.align = align;
        lc.shape.r = shape.r;
        std::copy(shape.ax, shape.ax + shape.r, lc.shape.ax);
        lc.ngroups = ngroups;
        std::copy(groups, groups + ngroups, lc.groups);
        lc.nplans = cache.call_plans.size();
        std::copy(cache.call_plans.begin(), cache.call_plans.end(), lc.plans);
    }
    scale_values(p, shape, contiguous, scale);
    return 0;
}

// ---------------------------------------------------------------------------
// Power-of-two 1-D transform

template <class R>
int fft_1d(VecView<std::complex<R>> data, std::optional<std::string_view> direction) {
    const std::ptrdiff_t n = data.size();
    if (!is_power_of_two(n, 1, 20)) return status_refused;
    const bool inverse = direction && equal_padded(*direction, "INV");
    // n is a power of two: 1/n is exact.
    Shape shape;
    shape.add(n, data.stride());
    const std::uint64_t all = 1;
    return transform<R>(data.data(), shape, &all, 1, inverse ? FFTW_BACKWARD : FFTW_FORWARD,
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

    const std::ptrdiff_t m = axes ? std::min(axes->size(), r) : r;
    if (axes)
        for (std::ptrdiff_t i = 0; i < m; ++i)
            if ((*axes)[i] < 1 || (*axes)[i] > r) return status_refused;
    if (empty) return 0;

    // The axes of length 2 or more, and the bit of each axis among them (-1
    // for the others).
    Shape shape;
    int bit_small[max_live];
    std::vector<int> bit_large;
    int* bit = bit_small;
    if (r > max_live) {
        try {
            bit_large.resize(static_cast<std::size_t>(r));
        } catch (const std::bad_alloc&) {
            return status_no_plan;
        }
        bit = bit_large.data();
    }
    std::ptrdiff_t s = data.stride();
    for (std::ptrdiff_t a = 0; a < r; ++a) {
        bit[a] = dims[a] >= 2 ? shape.r : -1;
        if (!shape.add(dims[a], s)) return status_refused;
        s *= dims[a];
    }

    // An axis named again starts a new pass: DFT twice is not DFT once. A
    // few groups are kept on the stack, more in the module's scratch.
    constexpr std::size_t few = 8;
    std::uint64_t few_groups[few];
    std::size_t ngroups = 0;
    std::vector<std::uint64_t>* many = nullptr;
    auto push = [&](std::uint64_t g) {
        if (ngroups < few) {
            few_groups[ngroups++] = g;
            return;
        }
        if (!many) {
            many = &plan_cache().groups;
            many->assign(few_groups, few_groups + few);
        }
        many->push_back(g);
        ++ngroups;
    };
    double nsel = 1.0;
    std::uint64_t current = 0;
    try {
        for (std::ptrdiff_t i = 0; i < m; ++i) {
            const std::ptrdiff_t a = axes ? (*axes)[i] - 1 : i;
            nsel *= dims[a];
            if (bit[a] < 0) continue;
            const std::uint64_t b = std::uint64_t{1} << bit[a];
            if (current & b) {
                push(current);
                current = 0;
            }
            current |= b;
        }
        if (current) push(current);
    } catch (const std::bad_alloc&) {
        return status_no_plan;
    }
    // The scale of the previous call is kept: a division and a square root
    // cost as much as the rest of a small call's bookkeeping.
    auto& cache = plan_cache();
    if (nsel != cache.last_nsel) {
        cache.last_nsel = nsel;
        cache.last_scale = std::sqrt(1.0 / nsel);
    }
    return transform<R>(data.data(), shape, many ? many->data() : few_groups, ngroups,
                        inv ? FFTW_BACKWARD : FFTW_FORWARD, static_cast<R>(cache.last_scale));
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
    Shape shape;
    int dims[Rank];
    bool too_long = false;
    for (std::size_t a = 0; a < Rank; ++a) {
        shape.add(x.extent(a), x.stride(a));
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
    Shape shape;
    for (std::size_t a = 0; a < 3; ++a) shape.add(grid.extent(a), grid.stride(a));
    // The crystallographic convention: positive exponent forward, negative
    // exponent and 1/N (a power of two, exact) for the inverse.
    const std::uint64_t all = 7;
    status = transform<R>(grid.data(), shape, &all, 1, isign > 0 ? FFTW_BACKWARD : FFTW_FORWARD,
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
