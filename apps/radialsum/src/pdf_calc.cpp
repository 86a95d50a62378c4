// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_calc.hpp"

#include <sys/resource.h>  // getrlimit
#include <unistd.h>        // sysconf

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>  // std::bad_alloc
#include <thread>
#include <vector>

#include "kestrel/core/fft.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/memory_room.hpp"
#include "kestrel/core/thread_setting.hpp"
#include "kestrel/core/units.hpp"
#include "pair_kinds.hpp"

namespace kestrel::radialsum {

namespace {

// Rounds to the nearest integer, halves away from zero; values beyond the
// int range saturate (a grid index far outside the grid stays outside).
int nint(double x) noexcept {
    if (!(x > -2.0e9)) return -2000000000;
    if (x > 2.0e9) return 2000000000;
    return static_cast<int>(std::lround(x));
}

float cpu_seconds() noexcept {
    return static_cast<float>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

core::Vec3<float> orth(const crystal::Crystal_Cell& cell, float u, float v, float w) noexcept {
    const auto& m = cell.Cr_Orth_cel;
    return {m(0, 0) * u + m(0, 1) * v + m(0, 2) * w, m(1, 0) * u + m(1, 1) * v + m(1, 2) * w,
            m(2, 0) * u + m(2, 1) * v + m(2, 2) * w};
}

// The unit-area Gaussian of full width f: a exp(-(c x) x), a = 2 sqrt(ln 2 /
// pi) / f, c = 4 ln 2 / f^2.
inline float gaussian_height(float f) noexcept { return 0.93943727f / f; }
inline float gaussian_exponent(float f) noexcept { return 2.7725887f / (f * f); }
inline float gaussian_at(float a, float c, float x) noexcept { return a * std::exp(-(c * x) * x); }

float length2(const core::Vec3<float>& e) noexcept {
    return e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
}

void console(std::string_view line) {
    core::unit_write_record(core::Stdout_Unit, line);
}

std::string time_line(std::string_view text, float e) {
    float factor = 1.0f;
    std::string unit(8, ' ');
    Cpu_Time_Unit(e, factor, unit);
    return std::string(text) + core::fmt_fixed(e * factor, 10, 2) + core::fixed(unit, 8);
}

// The pairs found, one entry per field; grown as pairs come.
struct Pair_Records {
    std::vector<int> kind, mult, i, j, t;
    std::vector<float> r, fw;
    void add(int k, float dist, int m, float width, int ii, int jj, int tt) {
        kind.push_back(k);
        r.push_back(dist);
        mult.push_back(m);
        fw.push_back(width);
        i.push_back(ii);
        j.push_back(jj);
        t.push_back(tt);
    }
    std::size_t size() const noexcept { return r.size(); }
    void clear() noexcept {
        kind.clear(), mult.clear(), i.clear(), j.clear(), t.clear(), r.clear(), fw.clear();
    }
    void append(const Pair_Records& o) {
        kind.insert(kind.end(), o.kind.begin(), o.kind.end());
        mult.insert(mult.end(), o.mult.begin(), o.mult.end());
        i.insert(i.end(), o.i.begin(), o.i.end());
        j.insert(j.end(), o.j.begin(), o.j.end());
        t.insert(t.end(), o.t.begin(), o.t.end());
        r.insert(r.end(), o.r.begin(), o.r.end());
        fw.insert(fw.end(), o.fw.begin(), o.fw.end());
    }
};

std::string trimmed(std::string_view s) {
    return std::string(core::trim_right(s));
}

// The termination at Qmax: ycalc zero-padded to 2 npts - 1 points,
// transformed, the frequencies from kc - 1 on (0-based) up to their mirror
// zeroed, transformed back. False when a transform fails.
bool terminate_at_qmax(PDF_Pattern& pattern) {
    const std::size_t n = pattern.ycalc.size();
    const std::size_t L = 2 * n - 1;
    std::vector<std::complex<float>> C(L, {0.0f, 0.0f});
    for (std::size_t q = 0; q < n; ++q) C[q] = {pattern.ycalc[q], 0.0f};
    const float prod = pattern.qmax * pattern.step * static_cast<float>(L);
    const double kc_real = std::ceil(static_cast<double>(prod) / 6.283185307179586);
    const long kc =
        !(kc_real < 1.0e9) ? 1000000000L : (kc_real < 0.0 ? 0L : static_cast<long>(kc_real));
    auto F = core::Fft_1D_Mixed(core::VecView<const std::complex<float>>(C));
    if (core::Fft_Status() != 0 || F.size() != L) return false;
    // Zero C(kc) .. C(L - kc + 2) (1-based), clipped to the array: a kc
    // below 2 keeps no frequency at all.
    const long first = std::max<long>(1, kc);
    const long last = std::min<long>(static_cast<long>(L), static_cast<long>(L) - kc + 2);
    for (long q = first; q <= last; ++q) F[static_cast<std::size_t>(q - 1)] = {0.0f, 0.0f};
    auto B = core::Fft_1D_Mixed(core::VecView<const std::complex<float>>(F), std::nullopt, true);
    if (core::Fft_Status() != 0 || B.size() != L) return false;
    for (std::size_t q = 0; q < n; ++q) pattern.ycalc[q] = B[q].real();
    return true;
}

}  // namespace

Pdf_Calc_State& pdf_calc_state() noexcept {
    static Pdf_Calc_State state;
    return state;
}

namespace {

// The longest body diagonal of the cell.
float longest_diagonal(const crystal::Crystal_Cell& cell) noexcept {
    float dmax = 0.0f;
    const float diagonals[4][3] = {{1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {1, 1, -1}};
    for (const auto& d : diagonals)
        dmax = std::max(dmax, std::sqrt(length2(orth(cell, d[0], d[1], d[2]))));
    return dmax;
}

}  // namespace

void Lattice_Translations(const crystal::Crystal_Cell& cell, float rlow, float rhigh, int& n,
                          core::Matrix<float>& T) {
    T = core::Matrix<float>();
    const float dmax = longest_diagonal(cell);
    const float r_out = rhigh + dmax;
    const float r_in = (rlow - dmax > 0.1f) ? rlow - dmax : 0.1f;
    // A vector of length R has |u| <= R a* (a* the reciprocal length),
    // which exceeds R / a in an oblique cell: the box takes the larger.
    const auto reach = [&](int axis) {
        return std::max(nint(r_out / cell.Lengths[static_cast<std::size_t>(axis)]),
                        nint(std::ceil(r_out * cell.Recip_Lengths[static_cast<std::size_t>(axis)])));
    };
    const int na = reach(0), nb = reach(1), nc = reach(2);
    std::vector<std::array<int, 3>> candidates{{0, 0, 0}};
    std::vector<float> s2{0.0f};
    const float in2 = r_in * r_in, out2 = r_out * r_out;
    for (int u = -(na + 2); u <= na + 2; ++u)
        for (int v = -(nb + 2); v <= nb + 2; ++v)
            for (int w = -(nc + 2); w <= nc + 2; ++w) {
                const float s = length2(orth(cell, static_cast<float>(u), static_cast<float>(v),
                                             static_cast<float>(w)));
                if (s >= in2 && s <= out2) {
                    candidates.push_back({u, v, w});
                    s2.push_back(s);
                }
            }
    n = static_cast<int>(candidates.size());
    std::vector<int> index(candidates.size());
    core::SORT(s2, n, index);
    T = core::Matrix<float>(3, n);
    for (int k = 0; k < n; ++k)
        for (int c = 0; c < 3; ++c)
            T(c, k) = static_cast<float>(candidates[static_cast<std::size_t>(
                index[static_cast<std::size_t>(k)])][static_cast<std::size_t>(c)]);
}

void Gaussian_Values(std::span<float> y, std::span<const float> xs, float f) {
    const float a = gaussian_height(f), c = gaussian_exponent(f);
    const std::size_t n = std::min(y.size(), xs.size());
    for (std::size_t q = 0; q < n; ++q) y[q] = gaussian_at(a, c, xs[q]);
}

bool Pack_Pair_Codes(std::span<std::int64_t> codes, std::span<const int> a, std::span<const int> b,
                     std::span<const int> c, std::span<const int> d) {
    const std::size_t n = a.size();
    if (b.size() < n || c.size() < n || d.size() < n || codes.size() < n) return false;
    for (std::size_t q = 0; q < n; ++q)
        if (!Pack_Pair_Code({a[q], b[q], c[q], d[q]}, codes[q])) return false;
    return true;
}

void Cpu_Time_Unit(float t, float& factor, std::string& unit) {
    const int e = nint(t);
    std::string_view text = " seconds";
    factor = 1.0f;
    if (e >= 60 && e <= 3600) {
        factor = 0.016666668f;
        text = " minutes";
    } else if (e > 3600) {
        factor = 0.00027777778f;
        text = " hours";
    }
    if (unit.empty())
        unit = std::string(text);
    else
        core::assign_fixed(unit, text);
}

double Available_Memory_Bytes() {
    const double set = pdf_calc_state().Memory_Limit;
    return set > 0.0 ? set : core::System_Available_Memory_Bytes();
}

std::string Memory_Text(double bytes) { return core::Memory_Text(bytes); }

namespace {

// ---- The pair search -----------------------------------------------------------

// The images of the super-cell atoms (every atom moved by every
// translation) that lie within reach of a centre, binned into cubic cells
// of edge h: the images of cell c are start[c] .. start[c + 1] - 1.
struct Image_Cells {
    float h = 1.0f;
    std::array<int, 3> dims{1, 1, 1};
    core::Vec3<float> origin{};
    std::vector<int> start;
    std::vector<float> x, y, z;  // Cartesian positions
    std::vector<int> j, t;       // super-cell atom and translation, 0-based
    std::vector<std::array<int, 3>> offsets;  // the cells around a centre's that can hold a pair
};

// What one centre (an atom of the asymmetric unit) gives: its Gaussians
// summed over acc[lo..hi], its pairs, or the reason it cannot be summed.
struct Centre_Work {
    std::vector<float> acc;
    int lo = 0, hi = -1;
    std::vector<std::uint64_t> candidates;  // super-cell atom x translations + translation
    Pair_Records pairs;
    std::string error;
};

struct Search {
    const crystal::Crystal_Cell* cell = nullptr;
    const PDF_Pattern* pattern = nullptr;
    const PDF_Phase* phase = nullptr;
    const crystal::Atom_List* asym = nullptr;
    const crystal::Atom_List* super = nullptr;
    const Pair_Kind_Table* kinds = nullptr;
    const core::Matrix<float>* T = nullptr;
    int M = 1, n_asym = 0, n_super = 0, nt = 0, npts = 0;
    float lo2 = 0.0f, hi2 = 0.0f;      // the pair window, squared
    float near2 = 0.0f, far2 = 0.0f;   // the cell list's, a little wider
    bool keep = false;
    std::vector<core::Vec3<float>> centre;       // fractions of the super-cell
    std::vector<core::Vec3<float>> centre_cart;  // Cartesian
    Image_Cells images;
};

// S = G (N U N) G of the pair's summed U (anisotropic pairs).
core::Mat3<float> pair_tensor(const crystal::Crystal_Cell& cell, const crystal::Atom_Record& ai,
                              const crystal::Atom_Record& aj) {
    const auto& G = cell.GD;
    const auto& rl = cell.Recip_Lengths;
    crystal::Tensor6 u{};
    for (int c = 0; c < 6; ++c)
        u[static_cast<std::size_t>(c)] =
            ai.Aniso[static_cast<std::size_t>(c)] + aj.Aniso[static_cast<std::size_t>(c)];
    const auto U =
        core::Mat3<float>::from_rows({{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}});
    core::Mat3<float> NUN{}, GN{}, S{};
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            NUN(a, b) =
                rl[static_cast<std::size_t>(a)] * U(a, b) * rl[static_cast<std::size_t>(b)];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            float s = 0.0f;
            for (int c = 0; c < 3; ++c) s += G(a, c) * NUN(c, b);
            GN(a, b) = s;
        }
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
            float s = 0.0f;
            for (int c = 0; c < 3; ++c) s += GN(a, c) * G(c, b);
            S(a, b) = s;
        }
    return S;
}

// The images within reach of the centres, in cells of about six images
// (no smaller than a sixteenth of the reach, so that a centre visits at
// most some 33^3 cells), at most eight cells per image.
void build_image_cells(Search& s, float reach) {
    Image_Cells& ic = s.images;
    const crystal::Crystal_Cell& cell = *s.cell;
    core::Vec3<float> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (const auto& c : s.centre_cart)
        for (int a = 0; a < 3; ++a) {
            lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], c[static_cast<std::size_t>(a)]);
            hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], c[static_cast<std::size_t>(a)]);
        }
    for (int a = 0; a < 3; ++a) {
        lo[static_cast<std::size_t>(a)] -= reach;
        hi[static_cast<std::size_t>(a)] += reach;
    }
    const auto inside = [&](const core::Vec3<float>& p) {
        return p[0] >= lo[0] && p[0] <= hi[0] && p[1] >= lo[1] && p[1] <= hi[1] && p[2] >= lo[2] &&
               p[2] <= hi[2];
    };
    const auto image = [&](int j, int t) {
        const auto& xj = s.super->Atoms[static_cast<std::size_t>(j)].Coords;
        const auto& T = *s.T;
        return orth(cell, T(0, t) + xj[0], T(1, t) + xj[1], T(2, t) + xj[2]);
    };
    std::size_t count = 0;
    for (int j = 0; j < s.n_super; ++j)
        for (int t = 0; t < s.nt; ++t) count += inside(image(j, t)) ? 1 : 0;

    const double density = static_cast<double>(s.n_super) / static_cast<double>(cell.Cell_Volume);
    double h = std::max({std::cbrt(6.0 / density), static_cast<double>(reach) / 16.0, 0.5});
    const double ex = hi[0] - lo[0], ey = hi[1] - lo[1], ez = hi[2] - lo[2];
    while ((std::ceil(ex / h) * std::ceil(ey / h) * std::ceil(ez / h)) > 8.0 * static_cast<double>(count) + 64.0)
        h *= 1.25;
    ic.h = static_cast<float>(h);
    ic.origin = lo;
    ic.dims = {std::max(1, static_cast<int>(std::ceil(ex / h))),
               std::max(1, static_cast<int>(std::ceil(ey / h))),
               std::max(1, static_cast<int>(std::ceil(ez / h)))};
    const std::size_t ncells = static_cast<std::size_t>(ic.dims[0]) * static_cast<std::size_t>(ic.dims[1]) *
                               static_cast<std::size_t>(ic.dims[2]);
    const auto cell_of = [&](const core::Vec3<float>& p) {
        std::size_t c = 0;
        for (int a = 0; a < 3; ++a) {
            int k = static_cast<int>(std::floor((p[static_cast<std::size_t>(a)] - ic.origin[static_cast<std::size_t>(a)]) / ic.h));
            k = std::clamp(k, 0, ic.dims[static_cast<std::size_t>(a)] - 1);
            c = c * static_cast<std::size_t>(ic.dims[static_cast<std::size_t>(a)]) + static_cast<std::size_t>(k);
        }
        return c;
    };
    ic.start.assign(ncells + 1, 0);
    for (int j = 0; j < s.n_super; ++j)
        for (int t = 0; t < s.nt; ++t)
            if (const auto p = image(j, t); inside(p)) ++ic.start[cell_of(p) + 1];
    for (std::size_t c = 0; c < ncells; ++c) ic.start[c + 1] += ic.start[c];
    ic.x.resize(count);
    ic.y.resize(count);
    ic.z.resize(count);
    ic.j.resize(count);
    ic.t.resize(count);
    std::vector<int> next(ic.start.begin(), ic.start.end() - 1);
    for (int j = 0; j < s.n_super; ++j)
        for (int t = 0; t < s.nt; ++t) {
            const auto p = image(j, t);
            if (!inside(p)) continue;
            const auto k = static_cast<std::size_t>(next[cell_of(p)]++);
            ic.x[k] = p[0];
            ic.y[k] = p[1];
            ic.z[k] = p[2];
            ic.j[k] = j;
            ic.t[k] = t;
        }
    // A centre anywhere in its cell reaches a cell d cells away when the
    // nearest points of the two cells are within reach.
    const int m = static_cast<int>(std::ceil(reach / ic.h));
    ic.offsets.clear();
    for (int dx = -m; dx <= m; ++dx)
        for (int dy = -m; dy <= m; ++dy)
            for (int dz = -m; dz <= m; ++dz) {
                double g2 = 0.0;
                for (int d : {dx, dy, dz}) {
                    const double gap = std::max(0, std::abs(d) - 1) * h;
                    g2 += gap * gap;
                }
                if (g2 <= static_cast<double>(reach) * reach) ic.offsets.push_back({dx, dy, dz});
            }
}

// The Gaussian weight a exp(-(c u) u), u = x[q] - r, added to acc over
// q = first..last (0-based) of the grid of step h. A window of many points
// takes the exponential at its first eight points only: the ratio of two
// values eight points apart, exp(-c (16 h u + 64 h^2)), itself changes by
// the constant factor exp(-128 c h^2) from one to the next, so eight
// independent products, in double, give every point (the 20 or so steps of
// a window lose nothing a real holds). A window of fewer than 32 points
// (a peak of fewer than some 8 steps) is evaluated point by point, which
// also keeps the ratios far from overflow.
void add_gaussian(float* acc, const float* x, int first, int last, float weight, float a, float c, float r,
                  float h) noexcept {
    constexpr int lanes = 8;
    if (last - first + 1 < 4 * lanes) {
        for (int q = first; q <= last; ++q) acc[q] += weight * gaussian_at(a, c, x[q] - r);
        return;
    }
    const double cd = c, hd = h;
    const double step_factor = std::exp(-128.0 * cd * hd * hd);
    double g[lanes], ratio[lanes];
    for (int l = 0; l < lanes; ++l) {
        const double u = static_cast<double>(x[first + l]) - static_cast<double>(r);
        g[l] = static_cast<double>(weight) * static_cast<double>(a) * std::exp(-cd * u * u);
        ratio[l] = std::exp(-cd * (16.0 * hd * u + 64.0 * hd * hd));
    }
    int q = first;
    for (; q + lanes - 1 <= last; q += lanes)
        for (int l = 0; l < lanes; ++l) {
            acc[q + l] += static_cast<float>(g[l]);
            g[l] *= ratio[l];
            ratio[l] *= step_factor;
        }
    for (int l = 0; q <= last; ++q, ++l) acc[q] += static_cast<float>(g[l]);
}

// The Gaussians and pairs of centre i into w, in the order of its pairs
// (super-cell atom, then translation), as the pair-by-pair loop meets them.
void search_centre(const Search& s, int i, Centre_Work& w) {
    const PDF_Pattern& pattern = *s.pattern;
    const PDF_Phase& phase = *s.phase;
    const crystal::Crystal_Cell& cell = *s.cell;
    const Image_Cells& ic = s.images;
    const auto& T = *s.T;
    w.candidates.clear();
    w.error.clear();
    const core::Vec3<float>& c = s.centre_cart[static_cast<std::size_t>(i)];
    std::array<int, 3> home{};
    for (int a = 0; a < 3; ++a)
        home[static_cast<std::size_t>(a)] = std::clamp(
            static_cast<int>(std::floor((c[static_cast<std::size_t>(a)] - ic.origin[static_cast<std::size_t>(a)]) / ic.h)), 0,
            ic.dims[static_cast<std::size_t>(a)] - 1);
    for (const auto& off : ic.offsets) {
        const int cx = home[0] + off[0], cy = home[1] + off[1], cz = home[2] + off[2];
        if (cx < 0 || cy < 0 || cz < 0 || cx >= ic.dims[0] || cy >= ic.dims[1] || cz >= ic.dims[2]) continue;
        const std::size_t k = (static_cast<std::size_t>(cx) * static_cast<std::size_t>(ic.dims[1]) +
                               static_cast<std::size_t>(cy)) *
                                  static_cast<std::size_t>(ic.dims[2]) +
                              static_cast<std::size_t>(cz);
        for (int q = ic.start[k]; q < ic.start[k + 1]; ++q) {
            const auto uq = static_cast<std::size_t>(q);
            const float ex = ic.x[uq] - c[0], ey = ic.y[uq] - c[1], ez = ic.z[uq] - c[2];
            const float r2 = ex * ex + ey * ey + ez * ez;
            if (r2 >= s.near2 && r2 <= s.far2)
                w.candidates.push_back(static_cast<std::uint64_t>(ic.j[uq]) * static_cast<std::uint64_t>(s.nt) +
                                       static_cast<std::uint64_t>(ic.t[uq]));
        }
    }
    std::sort(w.candidates.begin(), w.candidates.end());

    const crystal::Atom_Record& ai = s.asym->Atoms[static_cast<std::size_t>(i)];
    const float q_i = static_cast<float>(ai.Mult) / static_cast<float>(s.M);
    const float c_i = ai.Occ / q_i;
    const core::Vec3<float>& xi = s.centre[static_cast<std::size_t>(i)];
    const bool iso_i = core::trim_right(ai.Thermal_Kind) == "isotr";
    const int npts = s.npts;
    int last_j = -1, k = 0;
    float weight = 0.0f;
    bool iso = true;
    core::Mat3<float> S{};
    for (const std::uint64_t key : w.candidates) {
        const int j = static_cast<int>(key / static_cast<std::uint64_t>(s.nt));
        const int t = static_cast<int>(key % static_cast<std::uint64_t>(s.nt));
        const crystal::Atom_Record& aj = s.super->Atoms[static_cast<std::size_t>(j)];
        if (j != last_j) {
            last_j = j;
            k = s.kinds->Kind_Of(aj.Indices[0], i + 1);
            const float amp = (k >= 1 && k <= static_cast<int>(s.kinds->amp.size()))
                                  ? s.kinds->amp[static_cast<std::size_t>(k - 1)]
                                  : 0.0f;
            weight = static_cast<float>(ai.Mult) * c_i * amp * aj.Occ;
            iso = iso_i && core::trim_right(aj.Thermal_Kind) == "isotr";
            if (!iso) S = pair_tensor(cell, ai, aj);
        }
        const core::Vec3<float> d{T(0, t) - xi[0] + aj.Coords[0], T(1, t) - xi[1] + aj.Coords[1],
                                  T(2, t) - xi[2] + aj.Coords[2]};
        const float r2 = length2(orth(cell, d[0], d[1], d[2]));
        if (r2 < s.lo2 || r2 > s.hi2) continue;
        const float r = std::sqrt(r2);
        float sigma2 = 0.0f;
        if (iso) {
            sigma2 = (ai.Biso + aj.Biso) * 0.012665148f;
        } else {
            const core::Vec3<float> l{d[0] / r, d[1] / r, d[2] / r};
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    sigma2 += l[static_cast<std::size_t>(a)] * S(a, b) * l[static_cast<std::size_t>(b)];
        }
        if (sigma2 < 0.0f) continue;
        const float phi =
            ((r2 * pattern.qbroad) * pattern.qbroad + 1.0f) - phase.delta1 / r - phase.delta2 / r2;
        if (phi < 0.0f) continue;
        float fw = std::sqrt(sigma2 * phi) * 2.35482f;
        if (r < phase.rcut) fw *= phase.sratio;
        // A Gaussian of no width has no finite height: the job needs a
        // displacement or a broadening for this pair.
        if (!(fw >= 1.0e-6f) || !std::isfinite(fw)) {
            w.error = "The peak of the pair " + trimmed(ai.Label) + "-" + trimmed(aj.Label) + " at " +
                      core::fmt_fixed(r, 0, 4) +
                      " angstroms has zero width: give the atoms a displacement (Biso or U) or a "
                      "broadening";
            return;
        }
        int lo = nint((r - pattern.rmin - 2.12f * fw) / pattern.step + 1.0f);
        if (lo < 1) lo = 1;
        int hi = nint((r - pattern.rmin + 2.12f * fw) / pattern.step + 1.0f);
        if (hi > npts) hi = npts;
        if (hi >= lo) {
            // Gaussian_Values of x - r over the window, added in one pass.
            add_gaussian(w.acc.data(), pattern.x.data(), lo - 1, hi - 1, weight, gaussian_height(fw),
                         gaussian_exponent(fw), r, pattern.step);
            w.lo = std::min(w.lo, lo - 1);
            w.hi = std::max(w.hi, hi - 1);
        }
        if (s.keep) w.pairs.add(k, r, ai.Mult, fw, i + 1, j + 1, t + 1);
    }
}

// The thread count: the state's, else KESTREL_THREADS, else the machine's;
// at most 64 and never more than the centres.
int search_threads(int centres) {
    long n = pdf_calc_state().Threads;
    if (n < 1) n = core::Thread_Setting();
    if (n < 1) n = static_cast<long>(std::max(1u, std::thread::hardware_concurrency()));
    return static_cast<int>(std::clamp<long>(n, 1, std::min(64, std::max(1, centres))));
}

// The centres a worker takes at a time: a block of centres summed into one
// accumulator and joined at once, so that a large model is not held up by
// one join (and its wake-ups) per centre. The size depends on the centres
// only, never on the threads, so the sums are the same for any thread
// count; a model of up to 511 centres joins them one by one.
int centre_block(int centres) { return std::clamp(centres / 256, 1, 64); }

// Every centre searched, on threads taking blocks of centres in turn; each
// block's sum (its centres in order, each in the order of its pairs) and
// pairs join Y and all in block order, so the result is the same for any
// thread count. False with message at the first centre (in order) that
// cannot be summed, or when memory runs out.
bool search_all(const Search& s, std::vector<float>& Y, Pair_Records& all, std::string& message) {
    const int threads = search_threads(s.n_asym);
    const int block = centre_block(s.n_asym);
    const int blocks = (s.n_asym + block - 1) / block;
    std::atomic<int> next_block{0};
    std::mutex m;
    std::condition_variable turn;
    int joined = 0;  // blocks added to Y so far
    bool stop = false;
    std::string failure;
    const auto worker = [&] {
        Centre_Work w;
        bool ready = false;
        try {
            w.acc.assign(Y.size(), 0.0f);
            ready = true;
        } catch (const std::exception&) {
        }
        for (;;) {
            const int b = next_block.fetch_add(1);
            if (b >= blocks) break;
            std::string error;
            bool halted = false;
            {
                std::lock_guard<std::mutex> l(m);
                halted = stop;
            }
            if (!ready) error = "memory";
            else if (!halted) {
                try {
                    w.lo = static_cast<int>(Y.size());
                    w.hi = -1;
                    w.pairs.clear();
                    const int last = std::min(s.n_asym, (b + 1) * block);
                    for (int i = b * block; i < last && error.empty(); ++i) {
                        search_centre(s, i, w);
                        error = w.error;
                    }
                } catch (const std::exception&) {  // std::bad_alloc, std::length_error
                    error = "memory";
                }
            }
            std::unique_lock<std::mutex> l(m);
            turn.wait(l, [&] { return joined == b; });
            if (!stop && !halted) {
                if (!error.empty()) {
                    stop = true;
                    failure = error;
                } else {
                    for (int q = w.lo; q <= w.hi; ++q) Y[static_cast<std::size_t>(q)] += w.acc[static_cast<std::size_t>(q)];
                    try {
                        all.append(w.pairs);
                    } catch (const std::exception&) {
                        stop = true;
                        failure = "memory";
                    }
                }
            }
            ++joined;
            l.unlock();
            turn.notify_all();
            if (ready)
                for (int q = std::max(w.lo, 0); q <= w.hi; ++q) w.acc[static_cast<std::size_t>(q)] = 0.0f;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (int t = 1; t < std::min(threads, blocks); ++t) pool.emplace_back(worker);
    } catch (const std::exception&) {
        // Fewer threads than asked: the others share the work.
    }
    worker();
    for (auto& t : pool) t.join();
    if (failure.empty()) return true;
    message = failure == "memory" ? std::string("memory") : failure;
    return false;
}

}  // namespace

bool Calc_Pair_Distribution(int p, int f, PDF_Pattern& pattern, std::string& message) {
    message.clear();
    const float t0 = cpu_seconds();
    PDF_Job& job = pdf_job();
    Pair_Histogram& hist = pair_histogram();
    Pdf_Calc_State& state = pdf_calc_state();
    hist.not_kept.clear();
    if (p < 1 || f < 1 || f > static_cast<int>(job.Phases.size()) ||
        f > static_cast<int>(job.Phase_Atoms.size()) ||
        f > static_cast<int>(job.Supercell_Atoms.size()) ||
        f > static_cast<int>(job.Phase_Cell.size()) || f > static_cast<int>(job.Phase_SpG.size())) {
        message = "Pattern " + std::to_string(p) + " or phase " + std::to_string(f) +
                  " is not in the job";
        return false;
    }
    const int npts = pattern.npts;
    if (npts < 1 || pattern.ycalc.size() != static_cast<std::size_t>(npts) ||
        pattern.x.size() != static_cast<std::size_t>(npts)) {
        message = "The r grid of the pattern is not allocated";
        return false;
    }
    std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
    if (!(pattern.step > 0.0f) || !std::isfinite(pattern.rmin) || !std::isfinite(pattern.rmax)) {
        message = "The r grid of the pattern has no positive step";
        return false;
    }
    const Pair_Kind_Tables& tables = pair_kind_tables();
    if (p > tables.Num_Patterns || f > tables.Num_Phases) {
        message = "The pair kinds of the job are not set";
        return false;
    }
    const Pair_Kind_Table& kinds = tables.table(p, f);
    const PDF_Phase& phase = job.Phases[static_cast<std::size_t>(f - 1)];
    const crystal::Crystal_Cell& cell = job.Phase_Cell[static_cast<std::size_t>(f - 1)];
    const crystal::Atom_List& asym = job.Phase_Atoms[static_cast<std::size_t>(f - 1)];
    const crystal::Atom_List& super = job.Supercell_Atoms[static_cast<std::size_t>(f - 1)];
    const int M = job.Phase_SpG[static_cast<std::size_t>(f - 1)].General_Multiplicity;
    const int n_asym = std::min(asym.Num_Atoms, static_cast<int>(asym.Atoms.size()));
    const int n_super = std::min(super.Num_Atoms, static_cast<int>(super.Atoms.size()));
    const int cells = phase.supcel[0] * phase.supcel[1] * phase.supcel[2];
    if (n_asym < 1 || n_super < 1 || M < 1 || cells < 1) {
        message = "Phase " + std::to_string(f) + " has no atoms to pair";
        return false;
    }
    if (kinds.Atom_Count() < n_asym) {
        message = "The pair kinds of phase " + std::to_string(f) + " do not match its atoms";
        return false;
    }
    // The pair code holds 1023 atoms in each list and 16383 kinds; beyond
    // that the codes would name other atoms: G(r) is calculated and no pair
    // is kept.
    std::string code_limit;
    if (n_super > Pair_Code_Atom_Limit || n_asym > Pair_Code_Atom_Limit)
        code_limit = "Phase " + std::to_string(f) + " has " + std::to_string(n_asym) + " atoms and " +
                     std::to_string(n_super) + " super-cell atoms: the pair codes hold at most " +
                     std::to_string(Pair_Code_Atom_Limit);
    else if (kinds.By_Species() && Pair_Codes_Hold(n_asym, n_super))
        code_limit = "The pair kinds of phase " + std::to_string(f) + " are those of its species";
    else if (kinds.By_Species() || static_cast<int>(kinds.amp.size()) > Pair_Code_Count_Limit)
        code_limit = "Phase " + std::to_string(f) + " has " + std::to_string(n_asym) + " atoms, " +
                     std::to_string(static_cast<long long>(n_asym) * (n_asym + 1) / 2) +
                     " pair kinds: the pair codes hold at most " + std::to_string(Pair_Code_Count_Limit) +
                     " kinds";
    // The translations are searched over a box of cells around the r range:
    // a cell without volume, or a range of more than a thousand cells, has
    // no search that ends.
    {
        const auto& L = cell.Lengths;
        const float reach = pattern.rmax + longest_diagonal(cell);
        const float shortest = std::min({L[0], L[1], L[2]});
        if (!(cell.Cell_Volume > 0.0f) || !(shortest > 0.0f) || !(reach / shortest < 1000.0f)) {
            message = "The cell of phase " + std::to_string(f) +
                      " has no volume or is too small for the r range";
            return false;
        }
    }
    // c_i = o_i / (m_i / M) needs a multiplicity.
    for (int i = 0; i < n_asym; ++i)
        if (asym.Atoms[static_cast<std::size_t>(i)].Mult < 1) {
            message = "Atom " + trimmed(asym.Atoms[static_cast<std::size_t>(i)].Label) +
                      " of phase " + std::to_string(f) + " has no multiplicity";
            return false;
        }
    // Every super-cell atom names its parent by number; check them all before
    // the search so that no kind is looked up for a missing parent.
    for (int j = 0; j < n_super; ++j) {
        const int parent = super.Atoms[static_cast<std::size_t>(j)].Indices[0];
        if (parent < 1 || parent > n_asym) {
            message = "Super-cell atom " + trimmed(super.Atoms[static_cast<std::size_t>(j)].Label) +
                      " has no parent atom in phase " + std::to_string(f);
            return false;
        }
    }

    Search s;
    s.cell = &cell;
    s.pattern = &pattern;
    s.phase = &phase;
    s.asym = &asym;
    s.super = &super;
    s.kinds = &kinds;
    s.M = M;
    s.n_asym = n_asym;
    s.n_super = n_super;
    s.npts = npts;
    const float r_lo = (pattern.rmin - 0.5f > 0.1f) ? pattern.rmin - 0.5f : 0.1f;
    const float r_hi = pattern.rmax + 0.5f;
    s.lo2 = r_lo * r_lo;
    s.hi2 = r_hi * r_hi;
    // The image positions of the cell list and the pair's own difference
    // vector round differently: the list takes a little more.
    const float slack = 1.0e-3f + 1.0e-5f * r_hi;
    s.near2 = std::max(0.0f, r_lo - slack) * std::max(0.0f, r_lo - slack);
    s.far2 = (r_hi + slack) * (r_hi + slack);

    // The centres in fractions of the super-cell, whose translations and
    // orthogonalisation the search uses. A pair's difference x_j - x_i
    // spans the box between the extreme coordinates of the two lists,
    // wherever the atoms are written in the cell; the translations reach
    // r_hi beyond its longest diagonal (and never less than the cell's).
    const float sx = static_cast<float>(phase.supcel[0]), sy = static_cast<float>(phase.supcel[1]),
                sz = static_cast<float>(phase.supcel[2]);
    core::Vec3<float> a_lo{1e30f, 1e30f, 1e30f}, a_hi{-1e30f, -1e30f, -1e30f};
    core::Vec3<float> b_lo = a_lo, b_hi = a_hi;
    for (int i = 0; i < n_asym; ++i) {
        const auto& x = asym.Atoms[static_cast<std::size_t>(i)].Coords;
        const core::Vec3<float> c{x[0] / sx, x[1] / sy, x[2] / sz};
        s.centre.push_back(c);
        s.centre_cart.push_back(orth(cell, c[0], c[1], c[2]));
        for (std::size_t a = 0; a < 3; ++a) {
            a_lo[a] = std::min(a_lo[a], c[a]);
            a_hi[a] = std::max(a_hi[a], c[a]);
        }
    }
    for (int j = 0; j < n_super; ++j)
        for (std::size_t a = 0; a < 3; ++a) {
            const float x = super.Atoms[static_cast<std::size_t>(j)].Coords[a];
            b_lo[a] = std::min(b_lo[a], x);
            b_hi[a] = std::max(b_hi[a], x);
        }
    for (std::size_t a = 0; a < 3; ++a)
        if (!std::isfinite(a_lo[a]) || !std::isfinite(a_hi[a]) || !std::isfinite(b_lo[a]) ||
            !std::isfinite(b_hi[a]) || a_hi[a] - a_lo[a] > 1.0e4f || b_hi[a] - b_lo[a] > 1.0e4f) {
            message = "The atoms of phase " + std::to_string(f) + " have coordinates that are not numbers";
            return false;
        }
    float extent = 0.0f;
    for (int corner = 0; corner < 8; ++corner) {
        core::Vec3<float> d{};
        for (std::size_t a = 0; a < 3; ++a)
            d[a] = (corner >> a) & 1 ? b_hi[a] - a_lo[a] : b_lo[a] - a_hi[a];
        extent = std::max(extent, std::sqrt(length2(orth(cell, d[0], d[1], d[2]))));
    }
    const float dmax = longest_diagonal(cell);
    const float excess = std::max(0.0f, extent - dmax) + slack;

    // What the job needs, before any of it is taken: the translations
    // (their search keeps lengths, order and a copy), the images within
    // reach of the centres and their cells, the grid arrays of each thread
    // and of the sum, and, when they are kept, the pairs (their fields, the
    // sort and the codes).
    const double pi = 3.141592653589793;
    const double volume = cell.Cell_Volume;
    const double reach = static_cast<double>(r_hi) + slack;
    const double r_out = reach + std::max(extent, dmax);
    const double n_trans = 4.0 / 3.0 * pi * std::pow(r_out + 0.5 * dmax, 3) / volume + 27.0;
    double span = 1.0;
    {
        core::Vec3<float> lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        for (const auto& c : s.centre_cart)
            for (std::size_t a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], c[a]);
                hi[a] = std::max(hi[a], c[a]);
            }
        for (std::size_t a = 0; a < 3; ++a) span *= static_cast<double>(hi[a] - lo[a]) + 2.0 * reach;
    }
    const double density = static_cast<double>(n_super) / volume;
    const double n_images = std::min(static_cast<double>(n_super) * n_trans, density * span * 1.3 + 8.0 * n_super);
    const int threads = search_threads(n_asym);
    const double shell = 4.0 / 3.0 * pi * (std::pow(reach, 3) - std::pow(std::max(0.0, static_cast<double>(r_lo - slack)), 3));
    const double per_centre = density * shell * 1.2 + 64.0;
    const double grid = static_cast<double>(npts) * 4.0;
    // Besides: the lines of the XYDATA and profile files (about 200 bytes a
    // point), which are made after the calculation. Kept pairs add their
    // fields, sort and codes, and the lines of the pairs listing (some 80
    // bytes a pair).
    const double output_lines = static_cast<double>(npts) * 200.0;
    const double needed = n_trans * 48.0 + n_images * 60.0 + threads * (2.0 * grid + per_centre * 8.0) +
                          3.0 * grid + (pattern.use_qmax ? 48.0 * grid : 0.0) + output_lines;
    const double n_pairs = static_cast<double>(n_asym) * per_centre;
    const double pair_bytes =
        n_pairs * (72.0 + 80.0) + threads * static_cast<double>(centre_block(n_asym)) * per_centre * 28.0;
    const double available = Available_Memory_Bytes();
    if (needed > available) {
        char counts[96];
        std::snprintf(counts, sizeof counts, "%.3g lattice translations and %.3g atom images", n_trans, n_images);
        message = "The pair search of phase " + std::to_string(f) + " up to " + core::fmt_fixed(r_hi, 0, 2) +
                  " angstroms needs about " + Memory_Text(needed) + " (" + counts + "), " +
                  Memory_Text(needed - available) + " more than the " + Memory_Text(available) +
                  " available: shorten the r range or the model";
        return false;
    }
    if (code_limit.empty() && (needed + pair_bytes > available || n_pairs > 2.0e9)) {
        char count[32];
        std::snprintf(count, sizeof count, "%.3g", n_pairs);
        code_limit = std::string("The about ") + count + " pairs within " + core::fmt_fixed(r_hi, 0, 2) +
                     " angstroms need about " + Memory_Text(pair_bytes) + " besides the search's " +
                     Memory_Text(needed) + ", more than the " + Memory_Text(available) + " available";
    }

    const std::size_t n = static_cast<std::size_t>(npts);
    std::vector<float> D, Y;
    Pair_Records pairs;
    try {
        D.assign(n, 1.0f);
        Y.assign(n, 0.0f);
        if (pattern.qdamp > 0.0f)
            for (std::size_t q = 0; q < n; ++q) {
                const float sq = pattern.qdamp * pattern.x[q];
                D[q] = std::exp(-(0.5f * sq) * sq);
            }
        Lattice_Translations(cell, r_lo - excess, r_hi + excess, state.N_Translations,
                             state.Translations);
        const int nt = state.N_Translations;
        if (nt > Pair_Code_Translation_Limit && code_limit.empty())
            code_limit = "The r range needs " + std::to_string(nt) +
                         " lattice translations: the pair codes hold " +
                         std::to_string(Pair_Code_Translation_Limit);
        s.keep = code_limit.empty();
        s.nt = nt;
        s.T = &state.Translations;
        build_image_cells(s, static_cast<float>(reach));
        std::string why;
        if (!search_all(s, Y, pairs, why)) {
            message = why == "memory" ? "Not enough memory for the pairs of phase " + std::to_string(f) + " (" +
                                            std::to_string(pairs.size()) + " pairs kept so far)"
                                      : why;
            std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
            return false;
        }
    } catch (const std::bad_alloc&) {
        message = "Not enough memory for the pairs of phase " + std::to_string(f) + " (" +
                  std::to_string(pairs.size()) + " pairs found so far)";
        std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
        return false;
    }

    // G(r): the pair sum per atom of the unit cell.
    const float per_atom = 1.0f / (static_cast<float>(n_super) / static_cast<float>(cells));
    const double four_pi = 12.566370614359172;
    for (std::size_t q = 0; q < n; ++q) {
        const float x = pattern.x[q];
        const float yx = Y[q] * per_atom * (1.0f / x);
        const double g = (static_cast<double>(yx) -
                          four_pi * static_cast<double>(phase.rho0) * static_cast<double>(x)) *
                         (static_cast<double>(pattern.scalef) * static_cast<double>(phase.conc) *
                          static_cast<double>(D[q]));
        pattern.ycalc[q] = static_cast<float>(g);
    }

    if (pattern.use_qmax) {
        try {
            if (!terminate_at_qmax(pattern)) {
                message = "The Fourier transform of the termination at Qmax failed";
                std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
                return false;
            }
        } catch (const std::bad_alloc&) {
            message = "Not enough memory for the termination at Qmax";
            std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
            return false;
        }
    }
    console(time_line(" => CPU-time used to calculate PDF: ", cpu_seconds() - t0));

    // G(r) stands; pairs that cannot be kept are left out with the reason.
    const auto leave_out = [&](const std::string& why) {
        hist.all_codes = {};
        hist.n_kinds = 0;
        hist.kinds = {};
        hist.not_kept = why;
        console(" => Warning! " + why + ": the pairs are not kept");
        return true;
    };
    if (!code_limit.empty()) return leave_out(code_limit);

    // Pairs by distance, and their codes.
    const int np = static_cast<int>(pairs.size());
    try {
        std::vector<int> order(pairs.size());
        core::SORT(pairs.r, np, order);
        hist.all_codes.assign(pairs.size(), 0);
        // No histogram of an earlier call survives into this one.
        hist.n_kinds = 0;
        hist.kinds.clear();
        for (int q = 0; q < np; ++q) {
            const auto at = static_cast<std::size_t>(order[static_cast<std::size_t>(q)]);
            // Every field was checked against its limit above.
            Pack_Pair_Code({pairs.j[at], pairs.i[at], pairs.t[at], pairs.kind[at]},
                           hist.all_codes[static_cast<std::size_t>(q)]);
        }
        if (phase.write_pairs) {
            // The kinds of the table the pairs were weighed with (the phase's
            // n_pair_kinds when the job reader counted the same atoms).
            hist.n_kinds = static_cast<int>(kinds.amp.size());
            hist.kinds.assign(static_cast<std::size_t>(std::max(hist.n_kinds, 0)), Pairs_PDF{});
            const int tau = nint(5000.0f * pattern.step);
            std::vector<std::vector<int>> of_kind(hist.kinds.size());
            for (int q = 0; q < np; ++q) {
                const auto at = static_cast<std::size_t>(order[static_cast<std::size_t>(q)]);
                const int k = pairs.kind[at];
                if (k >= 1 && k <= hist.n_kinds)
                    of_kind[static_cast<std::size_t>(k - 1)].push_back(static_cast<int>(at));
            }
            for (int k = 1; k <= hist.n_kinds; ++k) {
                Pairs_PDF& h = hist.kinds[static_cast<std::size_t>(k - 1)];
                h.kind = k;
                const auto& list = of_kind[static_cast<std::size_t>(k - 1)];
                std::size_t a = 0;
                while (a < list.size()) {
                    const auto first = static_cast<std::size_t>(list[a]);
                    const int R = nint(static_cast<double>(pairs.r[first]) * 10000.0);
                    int count = pairs.mult[first];
                    std::size_t b = a + 1;
                    while (b < list.size() &&
                           std::abs(R - nint(static_cast<double>(
                                                 pairs.r[static_cast<std::size_t>(list[b])]) *
                                             10000.0)) < tau) {
                        count += pairs.mult[static_cast<std::size_t>(list[b])];
                        ++b;
                    }
                    std::int64_t code = 0;
                    if (!Pack_Pair_Code({pairs.j[first], pairs.i[first], pairs.t[first], count},
                                        code))
                        return leave_out("Pair kind " +
                                         trimmed(kinds.label[static_cast<std::size_t>(k - 1)]) +
                                         " has " + std::to_string(count) +
                                         " pairs at one distance: the pair codes hold at most " +
                                         std::to_string(Pair_Code_Count_Limit));
                    h.mult.push_back(count);
                    h.dist.push_back(static_cast<float>(R) / 10000.0f);
                    h.fwhm.push_back(pairs.fw[first]);
                    h.code.push_back(code);
                    a = b;
                }
                h.n_dist = static_cast<int>(h.dist.size());
            }
            console(time_line(" => CPU-time used to construct Pairs_PDF histogram: ",
                              cpu_seconds() - t0));
        }
    } catch (const std::bad_alloc&) {
        return leave_out("The pair histogram of the " + std::to_string(np) +
                         " pairs of phase " + std::to_string(f) + " does not fit in memory");
    }
    return true;
}

}  // namespace kestrel::radialsum
