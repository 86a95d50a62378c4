// SPDX-License-Identifier: GPL-3.0-or-later
// The fitting side's state and the recalculation of G(r) from the pairs a
// one-pass calculation stored: per-kind displacement tensors, the update of
// the current pattern, Gaussians from explicit lists and the unit-area
// Gaussian. The stored codes are checked against the lists they index, so a
// stale or foreign histogram is refused instead of read out of bounds.
#include <algorithm>
#include <cmath>
#include <complex>
#include <ctime>
#include <string>
#include <vector>

#include "kestrel/core/fft.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "pdf_calc.hpp"
#include "pdf_fitting.hpp"

namespace kestrel::radialsum {

// Rebuilds the calculated curve of the current pattern from pair codes found earlier, so that a
// fit can change cell, positions or displacements without searching for pairs again. The functions
// share one state object, created on the first call here. Number_Pair_Kinds has to run before
// Set_Pair_Kind_Tensors, which fills the table by those numbers; Update_Pdf_From_Pairs then turns
// the table, the codes and the atom lists into peaks, subtracts the density line and applies
// damping and termination. Calc_All_Gaussians is a second route, which adds peaks from the
// caller's lists to the same ycalc. Both routes report a refusal on the console and return false.
PDF_Fitting_State& fitting_state() noexcept {
    static PDF_Fitting_State state;
    return state;
}

// Assigns over the same static object, so a reference from fitting_state() stays valid while its
// contents change. The console pointer goes back to its default too, so a capture has to be set
// again after a reset.
void Reset_Fitting_State() { fitting_state() = PDF_Fitting_State{}; }

namespace fit_detail {

// The state borrows the capture container through a plain pointer, so the container must outlive
// the time it is set there.
void console_line(std::string_view line) {
    if (auto* capture = fitting_state().console)
        capture->emplace_back(line);
    else
        core::unit_write_record(core::Stdout_Unit, line);
}

// The starting point of std::clock is not fixed, so the callers use the difference of two
// readings.
float cpu_seconds() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

// The number takes a field of ten characters with two decimals and the unit follows directly.
// Calc_All_Gaussians cuts the line at that width, so the two must change together.
std::string timing_line(std::string_view label, float elapsed) {
    float factor = 1.0f;
    std::string unit;
    Cpu_Time_Unit(elapsed, factor, unit);
    return std::string(label) + core::fmt_fixed(elapsed * factor, 10, 2) + unit;
}

}  // namespace fit_detail

namespace {

constexpr float Gauss_Norm = 0.93943727f;  // 2 sqrt(ln 2 / pi)
constexpr float Gauss_Exp = 2.7725887f;    // 4 ln 2
constexpr float Fwhm_Per_Sigma = 2.35482f; // 2 sqrt(2 ln 2)

// f is the full width at half maximum: at x = f / 2 the exponent is -ln 2, half the peak height. f
// must not be 0, since both the norm and the exponent divide by it.
float gaussian(float x, float f) {
    const float c = Gauss_Exp / (f * f);
    return (Gauss_Norm / f) * std::exp(-(c * x) * x);
}

// Nearest integer, halves away from zero, of a float that may be far outside
// the grid: clipped first so that the conversion is defined.
long nint_clipped(float v) {
    // The negated comparison is also true for NaN, which therefore lands on the lower limit
    // instead of reaching lround. Both limits fit a 32-bit long.
    if (!(v > -1.0e9f)) return -1000000000L;
    if (v > 1.0e9f) return 1000000000L;
    return std::lround(v);
}

// The constant false lets a caller log the reason and leave in one return statement.
bool refuse(std::string_view why) {
    fit_detail::console_line(std::string(" => The PDF update is refused: ") + std::string(why));
    return false;
}

}  // namespace

// Numbers the unordered atom pairs along the upper triangle, row by row from 1. For n = 3 the
// pairs 11, 12, 13, 22, 23, 33 become kinds 1 to 6, in general n(n + 1) / 2 kinds. With n below 1
// the table is left empty, since it is reset before the test.
void Number_Pair_Kinds(int n, Fit_Pair_Kinds& table) {
    table = Fit_Pair_Kinds{};
    if (n < 1) return;
    table.n_atoms = n;
    table.kind_of.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    int k = 0;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            ++k;
            table.kind_of[static_cast<std::size_t>((i - 1) * n + (j - 1))] = k;
            // The mirrored element gets the same number, so the kind does not depend on which atom
            // of the pair comes first.
            table.kind_of[static_cast<std::size_t>((j - 1) * n + (i - 1))] = k;
        }
    // k now equals the number of kinds. Amplitudes start at 0, and a kind left at 0 adds nothing
    // to the curve.
    table.amp.assign(static_cast<std::size_t>(k), 0.0f);
    table.u_pair.assign(static_cast<std::size_t>(k), std::array<float, 6>{});
}

// Stores for each pair of listed atoms the tensor G D (Ui + Uj) D G, with D the diagonal of
// reciprocal lengths and G the metric tensor. The metric is folded in here so that
// Update_Pdf_From_Pairs can contract the result directly with a fractional difference vector. It
// has to be called again after a change of cell or displacement parameters.
void Set_Pair_Kind_Tensors(const crystal::Atom_List& atoms, const crystal::Crystal_Cell& cell,
                           Fit_Pair_Kinds& table) {
    const int n = std::min<int>(atoms.Num_Atoms, static_cast<int>(atoms.Atoms.size()));
    if (n > table.n_atoms || table.kind_of.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
        fit_detail::console_line(" => The pair-kind table holds fewer atoms than the list: no tensors set");
        return;
    }
    const core::Vec3<float>& rl = cell.Recip_Lengths;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            // The six components are ordered 11, 22, 33, 12, 13, 23, as the assignments below
            // unpack them.
            const crystal::Tensor6& ui = atoms.Atoms[static_cast<std::size_t>(i - 1)].Aniso;
            const crystal::Tensor6& uj = atoms.Atoms[static_cast<std::size_t>(j - 1)].Aniso;
            float u[3][3];
            u[0][0] = ui[0] + uj[0];
            u[1][1] = ui[1] + uj[1];
            u[2][2] = ui[2] + uj[2];
            u[0][1] = u[1][0] = ui[3] + uj[3];
            u[0][2] = u[2][0] = ui[4] + uj[4];
            u[1][2] = u[2][1] = ui[5] + uj[5];
            // D U D, then G on both sides.
            float m[3][3], t[3][3], s[3][3];
            // D is diagonal, so the double product reduces to scaling element (a, b) by rl[a] *
            // rl[b].
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) m[a][b] = rl[a] * u[a][b] * rl[b];
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    float v = 0.0f;
                    for (int c = 0; c < 3; ++c) v += cell.GD(a, c) * m[c][b];
                    t[a][b] = v;
                }
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b) {
                    float v = 0.0f;
                    for (int c = 0; c < 3; ++c) v += t[a][c] * cell.GD(c, b);
                    s[a][b] = v;
                }
            const int k = table.kind(i, j);
            if (k < 1 || static_cast<std::size_t>(k) > table.u_pair.size()) continue;
            // The product is symmetric, so six elements hold it. Their order must match the sum
            // for sigma2 in Update_Pdf_From_Pairs, which doubles the last three.
            table.u_pair[static_cast<std::size_t>(k - 1)] = {s[0][0], s[1][1], s[2][2], s[0][1], s[0][2], s[1][2]};
        }
}

// Evaluates the peak at the given offsets from its centre; fwhm must be positive. An empty x gives
// an empty profile.
std::vector<float> Gaussian_Profile(std::span<const float> x, float fwhm) {
    std::vector<float> y(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = gaussian(x[i], fwhm);
    return y;
}

// Checks the inputs, clears the curve, sums one Gaussian per stored code, converts the sum to
// G(r), then damps and terminates it. The order matters: damping and termination have to act on
// the finished G(r), density line included. Past the grid check a refusal leaves the curve at 0,
// so no half-summed result remains.
bool Update_Pdf_From_Pairs() {
    PDF_Fitting_State& st = fitting_state();
    PDF_Pattern& pat = st.Current_Pattern;
    const PDF_Phase& ph = st.Current_Phase;
    const float t0 = fit_detail::cpu_seconds();
    const int n = pat.npts;
    if (n < 1 || pat.x.size() < static_cast<std::size_t>(n) || pat.ycalc.size() < static_cast<std::size_t>(n))
        return refuse("the current pattern has no grid");
    std::fill(pat.ycalc.begin(), pat.ycalc.begin() + n, 0.0f);
    const auto clear_and_refuse = [&](const std::string& why) {
        std::fill(pat.ycalc.begin(), pat.ycalc.begin() + n, 0.0f);
        return refuse(why);
    };
    const int supercell_count = static_cast<int>(st.Current_Supercell_Atoms.Atoms.size());
    if (st.Current_Supercell_Atoms.Num_Atoms < 1 || st.Current_Supercell_Atoms.Num_Atoms > supercell_count)
        return clear_and_refuse("the current super-cell holds no atoms");
    // A count of 0 is not refused here, but then the first code fails the range check on its
    // asymmetric-unit atom.
    const int asym_count = std::min<int>(st.Current_Phase_Atoms.Num_Atoms,
                                         static_cast<int>(st.Current_Phase_Atoms.Atoms.size()));
    const int kinds = ph.n_pair_kinds;
    const Pair_Histogram& hist = pair_histogram();
    // Zero kinds pass this test; the curve then consists of the density line alone.
    if (kinds < 0 || hist.kinds.size() < static_cast<std::size_t>(kinds) ||
        st.Current_Pair_Kinds.amp.size() < static_cast<std::size_t>(kinds) ||
        st.Current_Pair_Kinds.u_pair.size() < static_cast<std::size_t>(kinds))
        return clear_and_refuse("the pair histogram or the pair-kind table holds fewer than " +
                                std::to_string(kinds) + " kinds");
    const core::Mat3<float>& m = st.Current_Orth_Matrix;
    const float rmin = pat.rmin, dr = pat.step;
    // A phase calculated over a super-cell stored the translations of the
    // super-cell, whose cell the orthogonalisation matrix is: the
    // asymmetric-unit atoms are taken in fractions of the super-cell, and
    // G(r) is per atom of the unit cell, as the one-pass calculation has it.
    const std::array<int, 3>& sup = ph.supcel;
    if (sup[0] < 1 || sup[1] < 1 || sup[2] < 1) return clear_and_refuse("the super-cell multiples are below 1");
    // With a multiple of 2, the unit-cell coordinate 0.5 becomes 0.25 in fractions of the
    // super-cell.
    const float scale_x[3] = {1.0f / static_cast<float>(sup[0]), 1.0f / static_cast<float>(sup[1]),
                              1.0f / static_cast<float>(sup[2])};
    const int cells = sup[0] * sup[1] * sup[2];
    // Written as a negation so that a NaN step is refused as well; the step divides the window
    // limits below.
    if (!(dr > 0.0f)) return clear_and_refuse("the grid step is not positive");

    for (int k = 1; k <= kinds; ++k) {
        const Pairs_PDF& list = hist.kinds[static_cast<std::size_t>(k - 1)];
        if (list.n_dist < 0 || list.code.size() < static_cast<std::size_t>(list.n_dist))
            return clear_and_refuse("kind " + std::to_string(k) + " holds fewer codes than its count");
        const float amp = st.Current_Pair_Kinds.amp[static_cast<std::size_t>(k - 1)];
        const std::array<float, 6>& s = st.Current_Pair_Kinds.u_pair[static_cast<std::size_t>(k - 1)];
        for (int p = 0; p < list.n_dist; ++p) {
            const Pair_Code_Fields f = Unpack_Pair_Code(list.code[static_cast<std::size_t>(p)]);
            // The code fields count from 1, so 0 is out of range too. The test must precede the
            // element accesses below, which subtract 1 without checking.
            if (f.supercell_atom < 1 || f.supercell_atom > st.Current_Supercell_Atoms.Num_Atoms ||
                f.asym_atom < 1 || f.asym_atom > asym_count || f.translation < 1 ||
                f.translation > static_cast<int>(st.Translations.size()))
                return clear_and_refuse("a code of kind " + std::to_string(k) +
                                        " names an atom or translation outside the current lists");
            // In these stored codes the last field is the number of equivalent pairs the code
            // stands for, hence a factor of the weight.
            float w = static_cast<float>(f.kind_or_count) * amp;
            if (st.Current_Num_General_Positions > 0) {
                // The site factors of the pair; their product is the same for
                // every pair of a kind, whichever atom is first.
                const crystal::Atom_Record& b = st.Current_Phase_Atoms.Atoms[static_cast<std::size_t>(f.asym_atom - 1)];
                const crystal::Atom_Record& a =
                    st.Current_Supercell_Atoms.Atoms[static_cast<std::size_t>(f.supercell_atom - 1)];
                if (b.Mult < 1) return clear_and_refuse("asymmetric-unit atom " + std::to_string(f.asym_atom) +
                                                        " has no multiplicity");
                // Fraction of the general multiplicity the site has: Mult 4 of 8 positions gives
                // 0.5. An Occ of 0.25 then yields 0.25 / 0.5 = 0.5, the share of the site that is
                // filled. The super-cell atom's Occ enters without such a division.
                const float q_b = static_cast<float>(b.Mult) / static_cast<float>(st.Current_Num_General_Positions);
                w = w * (b.Occ / q_b) * a.Occ;
            }
            const auto& xa = st.Current_Supercell_Atoms.Atoms[static_cast<std::size_t>(f.supercell_atom - 1)].Coords;
            const auto& xb = st.Current_Phase_Atoms.Atoms[static_cast<std::size_t>(f.asym_atom - 1)].Coords;
            const auto& tr = st.Translations[static_cast<std::size_t>(f.translation - 1)];
            float d[3], c[3];
            // Difference in fractions of the super-cell. With a multiple of 2, tr = 1, xa = 0.25
            // and xb = 0.5 give 1 + 0.25 - 0.25 = 1.
            for (int a = 0; a < 3; ++a) d[a] = tr[a] + xa[a] - xb[a] * scale_x[a];
            for (int a = 0; a < 3; ++a) c[a] = m(a, 0) * d[0] + m(a, 1) * d[1] + m(a, 2) * d[2];
            const float r = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (!(r > 0.0f)) return clear_and_refuse("a stored pair of kind " + std::to_string(k) + " has distance 0");
            // Fractional components over a Cartesian length, so l is not a unit vector in general.
            // The metric already inside the kind's tensor makes sigma2 the mean-square relative
            // displacement along the pair.
            const float l[3] = {d[0] / r, d[1] / r, d[2] / r};
            const float sigma2 = s[0] * l[0] * l[0] + s[1] * l[1] * l[1] + s[2] * l[2] * l[2] +
                                 2.0f * (s[3] * l[0] * l[1] + s[4] * l[0] * l[2] + s[5] * l[1] * l[2]);
            // delta1 and delta2 narrow close pairs, qbroad widens distant ones. With delta2 = 1, r
            // = 2 and the others 0, phi is 1 - 1/4 = 0.75.
            const float phi = 1.0f - ph.delta1 / r - ph.delta2 / (r * r) + pat.qbroad * pat.qbroad * r * r;
            // As in the one-pass calculation: no real width, no peak.
            if (sigma2 < 0.0f || phi < 0.0f) continue;
            // Below r_cut (strictly, as the one-pass calculation) the width
            // shrinks by sratio.
            float fw = std::sqrt(sigma2 * phi) * Fwhm_Per_Sigma;
            if (r < ph.rcut) fw = std::sqrt(sigma2 * phi) * ph.sratio * Fwhm_Per_Sigma;
            // An exact zero is refused while negative values were skipped above. A NaN passes the
            // skip, because its comparisons are false, and is caught here.
            if (!(fw > 0.0f) || !std::isfinite(fw))
                return clear_and_refuse("a stored pair of kind " + std::to_string(k) + " has a peak width of 0");
            // The window reaches 2.12 widths to either side, where the Gaussian is down to about
            // 4e-6 of its height. Indices count from 1 at rmin: for rmin = 1, dr = 0.01, r = 3 and
            // fw = 0.1 the limits 179.8 and 222.2 round to 180 and 222. A peak far outside the
            // grid gives lo > hi and adds nothing. The limits come from rmin and step but the
            // values from pat.x, so these must describe the same grid.
            const long lo = std::max(1L, nint_clipped((r - 2.12f * fw - rmin) / dr + 1.0f));
            const long hi = std::min(static_cast<long>(n), nint_clipped((r + 2.12f * fw - rmin) / dr + 1.0f));
            for (long q = lo; q <= hi; ++q)
                pat.ycalc[static_cast<std::size_t>(q - 1)] +=
                    w * gaussian(pat.x[static_cast<std::size_t>(q - 1)] - r, fw);
        }
    }

    // G(r) = s (Y / N / r - 4 pi rho0 r), N the atoms of one unit cell; at
    // r = 0, where both terms vanish, G is 0 instead of a division by zero.
    const float atoms_n = static_cast<float>(st.Current_Supercell_Atoms.Num_Atoms) / static_cast<float>(cells);
    for (int q = 0; q < n; ++q) {
        const float r = pat.x[static_cast<std::size_t>(q)];
        float& y = pat.ycalc[static_cast<std::size_t>(q)];
        if (r == 0.0f) {
            y = 0.0f;
            continue;
        }
        const float pair_term = y / atoms_n / r;
        y = static_cast<float>(static_cast<double>(pat.scalef) *
                               (static_cast<double>(pair_term) -
                                12.566370614359172 * static_cast<double>(ph.rho0) * static_cast<double>(r)));
    }
    // Gaussian envelope exp(-(qdamp r)^2 / 2): with qdamp = 0.05 and r = 20 the factor is
    // exp(-0.5), about 0.61.
    if (pat.qdamp > 0.0f)
        for (int q = 0; q < n; ++q) {
            const float a = pat.qdamp * pat.x[static_cast<std::size_t>(q)];
            pat.ycalc[static_cast<std::size_t>(q)] *= std::exp(-(a * a) / 2.0f);
        }

    if (pat.use_qmax) {
        // Keep the frequencies 0, +-1, ..., +-(kc - 2) of the curve padded to
        // 2n - 1 points; a run that would start before the first element is
        // clipped to the array (kc below 2 keeps nothing).
        const int len = 2 * n - 1;
        // The elements start at 0, so those beyond the first n are the padding.
        std::vector<std::complex<float>> c(static_cast<std::size_t>(len));
        for (int q = 0; q < n; ++q) c[static_cast<std::size_t>(q)] = {pat.ycalc[static_cast<std::size_t>(q)], 0.0f};
        // Frequency j stands for Q = 2 pi j / (len dr), and kc is qmax in these units, rounded up.
        // For qmax = 25, dr = 0.01 and n = 1001, len is 2001, the quotient 79.6 and kc 80.
        const float prod = pat.qmax * dr * static_cast<float>(len);
        const double kc_real = std::ceil(static_cast<double>(prod) / 6.283185307179586);
        const long kc = kc_real > 1.0e9 ? 1000000000L : static_cast<long>(kc_real);
        std::vector<std::complex<float>> spectrum = core::Fft_1D_Mixed(c);
        if (core::Fft_Status() != 0) return clear_and_refuse("the Qmax termination could not be transformed");
        // Positions count from 1. With len = 2001 and kc = 80, elements 80 to 1923 are cleared,
        // leaving frequencies 0 to 78 and their 78 negative partners. Keeping both signs alike
        // makes the back transform real apart from rounding. When kc is so large that first
        // exceeds last, the spectrum is unchanged.
        const long first = std::max(1L, kc), last = std::min(static_cast<long>(len), static_cast<long>(len) - kc + 2);
        for (long i = first; i <= last; ++i) spectrum[static_cast<std::size_t>(i - 1)] = 0.0f;
        std::vector<std::complex<float>> back = core::Fft_1D_Mixed(spectrum, std::nullopt, true);
        if (core::Fft_Status() != 0) return clear_and_refuse("the Qmax termination could not be transformed");
        // The padding is dropped again. The values are stored without a scale factor, so the two
        // transforms together have to return the input's scale.
        for (int q = 0; q < n; ++q) pat.ycalc[static_cast<std::size_t>(q)] = back[static_cast<std::size_t>(q)].real();
    }
    fit_detail::console_line(fit_detail::timing_line(" => CPU-time used to update PDF: ", fit_detail::cpu_seconds() - t0));
    return true;
}

// Adds to ycalc without clearing it, so the caller has to zero the curve first unless the peaks
// are meant to come on top. Distances, widths and multiplicities are matched by position within a
// kind.
bool Calc_All_Gaussians(const std::vector<std::vector<float>>& dist, const std::vector<std::vector<float>>& fwhm,
                        std::span<const float> amp, const std::vector<std::vector<int>>& mult,
                        std::span<const int> count) {
    PDF_Fitting_State& st = fitting_state();
    PDF_Pattern& pat = st.Current_Pattern;
    const std::size_t kinds = dist.size();
    if (fwhm.size() != kinds || mult.size() != kinds || amp.size() < kinds || count.size() < kinds)
        return refuse("the lists of distances, widths, multiplicities, amplitudes and counts differ in size");
    // The counts are checked for the whole input before the first peak is added, so a refusal
    // leaves the curve as it was.
    for (std::size_t k = 0; k < kinds; ++k)
        if (count[k] < 0 || static_cast<std::size_t>(count[k]) > dist[k].size() ||
            static_cast<std::size_t>(count[k]) > fwhm[k].size() || static_cast<std::size_t>(count[k]) > mult[k].size())
            return refuse("the count of kind " + std::to_string(k + 1) + " exceeds its lists");
    const int n = std::min<int>(pat.npts, static_cast<int>(std::min(pat.x.size(), pat.ycalc.size())));
    if (n < 1) return refuse("the current pattern has no grid");
    const float t0 = st.Current_Phase.debug ? fit_detail::cpu_seconds() : 0.0f;
    const core::VecView<const float> grid(pat.x.data(), n);
    for (std::size_t k = 0; k < kinds; ++k)
        for (int t = 0; t < count[k]; ++t) {
            const float r = dist[k][static_cast<std::size_t>(t)];
            const float f = fwhm[k][static_cast<std::size_t>(t)];
            const float w = static_cast<float>(mult[k][static_cast<std::size_t>(t)]) * amp[k];
            if (!(f > 0.0f)) continue;  // a zero width has no Gaussian
            // Five widths to either side, wider than the 2.12 of Update_Pdf_From_Pairs, so the two
            // routes differ slightly in the tails. The bisection needs pat.x in order, and the
            // clamps keep both limits inside the grid.
            const int lo = std::max(0, core::Bisect_Locate_R(grid, n, r - 5.0f * f));
            const int hi = std::min(n - 1, core::Bisect_Locate_R(grid, n, r + 5.0f * f));
            for (int q = lo; q <= hi; ++q)
                pat.ycalc[static_cast<std::size_t>(q)] += w * gaussian(pat.x[static_cast<std::size_t>(q)] - r, f);
        }
    if (st.Current_Phase.debug) {
        const float elapsed = fit_detail::cpu_seconds() - t0;
        std::string line = fit_detail::timing_line("", elapsed);
        std::string out = " => CPU-time used to calculate all gaussians: ";
        const long e = std::lround(elapsed);
        // Chosen from the rounded seconds: 90 s gives 1.5 minutes, 7200 s gives 2 hours. It must
        // agree with the unit Cpu_Time_Unit picks, because the text after the number is taken from
        // that line.
        const float factor = (e >= 60 && e <= 3600) ? 0.016666668f : (e > 3600 ? 0.00027777778f : 1.0f);
        core::put_list_real(out, elapsed * factor);
        // Skips the ten-character number of timing_line and keeps its unit.
        out += line.substr(10);
        fit_detail::console_line(out);
    }
    return true;
}

}  // namespace kestrel::radialsum
