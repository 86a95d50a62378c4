// SPDX-License-Identifier: GPL-3.0-or-later
// The pair distribution calculation: lattice translations around the r
// range, the pair search between the asymmetric unit and the super-cell, the
// Gaussian sum, G(r) with damping and the termination at Qmax, the pair
// histogram, and the CPU-time unit of the console lines. Depends on the job
// records, the pair kinds and lib/core (SORT, Fft_1D_Mixed).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "kestrel/core/views.hpp"
#include "kestrel/crystal/cell.hpp"
#include "pdf_records.hpp"

namespace kestrel::radialsum {

// The translations of the last calculation: Translations(c, t - 1) is
// component c of translation t (fractional, of the phase's cell, which is
// the super-cell's after SUPCEL); the origin first, then by length.
struct Pdf_Calc_State {
    int N_Translations = 0;
    core::Matrix<float> Translations;  // 3 x N_Translations
    // Threads of the pair search: 0 takes KESTREL_THREADS, else the
    // machine's. G(r) and the pairs are the same for any count.
    int Threads = 0;
    // The memory a job may take, in bytes: 0 takes what the system has
    // available (Available_Memory_Bytes).
    double Memory_Limit = 0.0;
};
Pdf_Calc_State& pdf_calc_state() noexcept;

// The bytes this process can still take: the system's available memory
// (MemAvailable), within the address-space and data limits and the control
// group's limit; pdf_calc_state().Memory_Limit when that is set.
double Available_Memory_Bytes();
// A size for a message, rounded up: "27 kB", "12 MB", "3.4 GB".
std::string Memory_Text(double bytes);

// The translations whose length lies within rlow - dmax .. rhigh + dmax
// (inner radius at least 0.1, the origin always first), dmax the longest
// body diagonal of the cell; sorted by length with SORT.
void Lattice_Translations(const crystal::Crystal_Cell& cell, float rlow, float rhigh, int& n,
                          core::Matrix<float>& T);

// y[q] = the unit-area Gaussian of full width f at xs[q]; y has xs's size.
void Gaussian_Values(std::span<float> y, std::span<const float> xs, float f);

// codes[q] from a[q] (bits 0-9), b[q] (10-19), c[q] (20-39), d[q] (40-53),
// for q below a's size. False, codes from the first failure on untouched,
// when a value does not fit its field.
bool Pack_Pair_Codes(std::span<std::int64_t> codes, std::span<const int> a, std::span<const int> b,
                     std::span<const int> c, std::span<const int> d);

// Seconds below 60 (rounded) stay seconds; up to 3600 minutes; above hours.
void Cpu_Time_Unit(float t, float& factor, std::string& unit);

// G(r) of phase f for pattern p (both from 1) into pattern.ycalc, the
// translations into pdf_calc_state(), the codes (and, when the phase's
// write_pairs is set, the per-kind histograms) into pair_histogram(); two
// console lines with the CPU time. The pair kinds come from
// pair_kind_tables() (Set_Pdf_Radiation first). The parent of a super-cell
// atom is its Indices[0], the 1-based number of its atom in Phase_Atoms.
// Centres are the asymmetric-unit positions in the super-cell's fractions
// (x / supcel), and the pair sum is normalised per unit cell (by the
// super-cell atom count over na nb nc), so a super-cell gives the G(r) of
// its unit cell.
//
// The pairs are searched by a cell list of the super-cell atoms' images
// around the centres, on several threads (pdf_calc_state().Threads); the
// centres are taken in blocks whose size depends on their number only (one
// centre each up to 511 centres), each block's Gaussians summed centre by
// centre in the order of their pairs (super-cell atom, then translation)
// and the blocks' sums added in block order, so the result does not depend
// on the thread count. The translations reach r_max
// + 0.5 from wherever the atoms are written in the cell.
//
// False, with message set for the main program's abort (ycalc then holds
// zeros), for: a pattern or phase number outside the job, ycalc or x not
// sized to npts, no pair-kind table, a super-cell atom without a parent, a
// pair of zero peak width (no displacement and no broadening), a search
// whose estimated memory exceeds what is available (the message says how
// much is needed and how much is missing), memory exhausted, or a failed
// transform. Pairs that the 64-bit pair code cannot hold (atom,
// translation, kind or group counts), or that would not fit in memory, are
// not kept: G(r) is calculated, all_codes and the histogram are empty,
// pair_histogram().not_kept gives the reason and the console shows
// " => Warning! <reason>: the pairs are not kept".
bool Calc_Pair_Distribution(int p, int f, PDF_Pattern& pattern, std::string& message);

}  // namespace kestrel::radialsum
