// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_calc.hpp"

#include <cmath>
#include <complex>
#include <ctime>
#include <new>  // std::bad_alloc
#include <vector>

#include "kestrel/core/fft.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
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
    const int na = nint(r_out / cell.Lengths[0]);
    const int nb = nint(r_out / cell.Lengths[1]);
    const int nc = nint(r_out / cell.Lengths[2]);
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
    const float a = 0.93943727f / f;
    const float c = 2.7725887f / (f * f);
    const std::size_t n = std::min(y.size(), xs.size());
    for (std::size_t q = 0; q < n; ++q) y[q] = a * std::exp(-(c * xs[q]) * xs[q]);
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

bool Calc_Pair_Distribution(int p, int f, PDF_Pattern& pattern, std::string& message) {
    message.clear();
    const float t0 = cpu_seconds();
    PDF_Job& job = pdf_job();
    Pair_Histogram& hist = pair_histogram();
    Pdf_Calc_State& state = pdf_calc_state();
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
    if (kinds.kind_of.rows() < n_asym || kinds.kind_of.cols() < n_asym) {
        message = "The pair kinds of phase " + std::to_string(f) + " do not match its atoms";
        return false;
    }
    // The pair code holds 1023 atoms in each list and 16383 kinds; beyond
    // that the codes would name other atoms. A phase whose pairs are to be
    // listed is refused; otherwise G(r) is calculated and no pair is kept.
    std::string code_limit;
    if (n_super > Pair_Code_Atom_Limit || n_asym > Pair_Code_Atom_Limit ||
        static_cast<int>(kinds.amp.size()) > Pair_Code_Count_Limit)
        code_limit =
            "Phase " + std::to_string(f) + " has " + std::to_string(n_asym) + " atoms, " +
            std::to_string(n_super) + " super-cell atoms and " + std::to_string(kinds.amp.size()) +
            " pair kinds: the pair codes hold at most " + std::to_string(Pair_Code_Atom_Limit) +
            " atoms and " + std::to_string(Pair_Code_Count_Limit) + " kinds";
    if (!code_limit.empty() && phase.write_pairs) {
        message = code_limit;
        return false;
    }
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

    const std::size_t n = static_cast<std::size_t>(npts);
    std::vector<float> scratch, D, Y;
    Pair_Records pairs;
    try {
        scratch.assign(n, 0.0f);
        D.assign(n, 1.0f);
        Y.assign(n, 0.0f);
        if (pattern.qdamp > 0.0f)
            for (std::size_t q = 0; q < n; ++q) {
                const float s = pattern.qdamp * pattern.x[q];
                D[q] = std::exp(-(0.5f * s) * s);
            }
        const float r_lo = (pattern.rmin - 0.5f > 0.1f) ? pattern.rmin - 0.5f : 0.1f;
        const float r_hi = pattern.rmax + 0.5f;
        const float lo2 = r_lo * r_lo, hi2 = r_hi * r_hi;
        Lattice_Translations(cell, pattern.rmin, pattern.rmax, state.N_Translations,
                             state.Translations);
        const int nt = state.N_Translations;
        if (nt > Pair_Code_Translation_Limit && code_limit.empty()) {
            code_limit = "The r range needs " + std::to_string(nt) +
                         " lattice translations: the pair codes hold " +
                         std::to_string(Pair_Code_Translation_Limit);
            if (phase.write_pairs) {
                message = code_limit;
                std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
                return false;
            }
        }
        const bool keep_pairs = code_limit.empty();
        const auto& T = state.Translations;
        const float sx = static_cast<float>(phase.supcel[0]),
                    sy = static_cast<float>(phase.supcel[1]),
                    sz = static_cast<float>(phase.supcel[2]);
        const auto& G = cell.GD;
        const auto& rl = cell.Recip_Lengths;
        for (int i = 0; i < n_asym; ++i) {
            const crystal::Atom_Record& ai = asym.Atoms[static_cast<std::size_t>(i)];
            const float q_i = static_cast<float>(ai.Mult) / static_cast<float>(M);
            const float c_i = ai.Occ / q_i;
            // The centre in fractions of the super-cell, whose translations
            // and orthogonalisation the search uses.
            const core::Vec3<float> xi{ai.Coords[0] / sx, ai.Coords[1] / sy, ai.Coords[2] / sz};
            const bool iso_i = core::trim_right(ai.Thermal_Kind) == "isotr";
            for (int j = 0; j < n_super; ++j) {
                const crystal::Atom_Record& aj = super.Atoms[static_cast<std::size_t>(j)];
                const int parent = aj.Indices[0];
                const int k = kinds.Kind_Of(parent, i + 1);
                const float amp = (k >= 1 && k <= static_cast<int>(kinds.amp.size()))
                                      ? kinds.amp[static_cast<std::size_t>(k - 1)]
                                      : 0.0f;
                const float w = static_cast<float>(ai.Mult) * c_i * amp * aj.Occ;
                const bool iso = iso_i && core::trim_right(aj.Thermal_Kind) == "isotr";
                core::Mat3<float> S{};
                if (!iso) {
                    crystal::Tensor6 u{};
                    for (int c = 0; c < 6; ++c)
                        u[static_cast<std::size_t>(c)] = ai.Aniso[static_cast<std::size_t>(c)] +
                                                         aj.Aniso[static_cast<std::size_t>(c)];
                    const auto U = core::Mat3<float>::from_rows(
                        {{u[0], u[3], u[4]}, {u[3], u[1], u[5]}, {u[4], u[5], u[2]}});
                    core::Mat3<float> NUN{};
                    for (int a = 0; a < 3; ++a)
                        for (int b = 0; b < 3; ++b)
                            NUN(a, b) = rl[static_cast<std::size_t>(a)] * U(a, b) *
                                        rl[static_cast<std::size_t>(b)];
                    core::Mat3<float> GN{};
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
                }
                for (int t = 0; t < nt; ++t) {
                    const core::Vec3<float> d{T(0, t) - xi[0] + aj.Coords[0],
                                              T(1, t) - xi[1] + aj.Coords[1],
                                              T(2, t) - xi[2] + aj.Coords[2]};
                    const float r2 = length2(orth(cell, d[0], d[1], d[2]));
                    if (r2 < lo2 || r2 > hi2) continue;
                    const float r = std::sqrt(r2);
                    float sigma2 = 0.0f;
                    if (iso) {
                        sigma2 = (ai.Biso + aj.Biso) * 0.012665148f;
                    } else {
                        const core::Vec3<float> l{d[0] / r, d[1] / r, d[2] / r};
                        for (int a = 0; a < 3; ++a)
                            for (int b = 0; b < 3; ++b)
                                sigma2 += l[static_cast<std::size_t>(a)] * S(a, b) *
                                          l[static_cast<std::size_t>(b)];
                    }
                    if (sigma2 < 0.0f) continue;
                    const float phi = ((r2 * pattern.qbroad) * pattern.qbroad + 1.0f) -
                                      phase.delta1 / r - phase.delta2 / r2;
                    if (phi < 0.0f) continue;
                    float fw = std::sqrt(sigma2 * phi) * 2.35482f;
                    if (r < phase.rcut) fw *= phase.sratio;
                    // A Gaussian of no width has no finite height: the job
                    // needs a displacement or a broadening for this pair.
                    if (!(fw >= 1.0e-6f) || !std::isfinite(fw)) {
                        message =
                            "The peak of the pair " + trimmed(ai.Label) + "-" + trimmed(aj.Label) +
                            " at " + core::fmt_fixed(r, 0, 4) +
                            " angstroms has zero width: give the atoms a displacement (Biso or U) "
                            "or a broadening";
                        std::fill(pattern.ycalc.begin(), pattern.ycalc.end(), 0.0f);
                        return false;
                    }
                    int lo = nint((r - pattern.rmin - 2.12f * fw) / pattern.step + 1.0f);
                    if (lo < 1) lo = 1;
                    int hi = nint((r - pattern.rmin + 2.12f * fw) / pattern.step + 1.0f);
                    if (hi > npts) hi = npts;
                    if (hi >= lo) {
                        for (int q = lo - 1; q < hi; ++q)
                            scratch[static_cast<std::size_t>(q)] =
                                pattern.x[static_cast<std::size_t>(q)] - r;
                        const std::span<float> window(scratch.data() + (lo - 1),
                                                      static_cast<std::size_t>(hi - lo + 1));
                        Gaussian_Values(window, window, fw);
                        for (int q = lo - 1; q < hi; ++q)
                            Y[static_cast<std::size_t>(q)] +=
                                w * scratch[static_cast<std::size_t>(q)];
                    }
                    if (keep_pairs) pairs.add(k, r, ai.Mult, fw, i + 1, j + 1, t + 1);
                }
            }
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

    if (!code_limit.empty()) {
        hist.all_codes.clear();
        hist.n_kinds = 0;
        hist.kinds.clear();
        console(" => Warning! " + code_limit + ": the pairs are not kept");
        return true;
    }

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
            const auto s = static_cast<std::size_t>(order[static_cast<std::size_t>(q)]);
            // Every field was checked against its limit above.
            Pack_Pair_Code({pairs.j[s], pairs.i[s], pairs.t[s], pairs.kind[s]},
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
                const auto s = static_cast<std::size_t>(order[static_cast<std::size_t>(q)]);
                const int k = pairs.kind[s];
                if (k >= 1 && k <= hist.n_kinds)
                    of_kind[static_cast<std::size_t>(k - 1)].push_back(static_cast<int>(s));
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
                                        code)) {
                        message = "Pair kind " +
                                  trimmed(kinds.label[static_cast<std::size_t>(k - 1)]) + " has " +
                                  std::to_string(count) +
                                  " pairs at one distance: the pair codes hold at most " +
                                  std::to_string(Pair_Code_Count_Limit);
                        return false;
                    }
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
        message = "Not enough memory for the pair histogram of phase " + std::to_string(f);
        return false;
    }
    return true;
}

}  // namespace kestrel::radialsum
