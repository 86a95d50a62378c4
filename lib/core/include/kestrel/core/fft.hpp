// SPDX-License-Identifier: GPL-3.0-or-later
// The Revavuz-transform module: the power-of-two 1-D transform and the profile
// convolutions built on it, the mixed-radix transform over chosen axes of
// arrays of rank 1 to 7, and the 3-D power-of-two grid transform, whose
// arithmetic is FFTW's; and the library's own transform kernels, one axis by
// Singleton's mixed-radix method (Fft_ND_Factor, Fft_ND_Radix_Pass,
// Fft_ND_Permute). Depends on views and fixed_text only.
//
// The three families differ in sign and scaling (j, k, x, h count from 0):
//   Fft_1D, Fft_1D_Copy   forward  X(k) = sum_j x(j) exp(-2 pi i jk/n)
//                         "INV"    x(j) = (1/n) sum_k X(k) exp(+2 pi i jk/n)
//   Fft_ND, Fft_*_Mixed   forward  (1/sqrt Nsel) sum x exp(-2 pi i ...)
//                         inverse  (1/sqrt Nsel) sum X exp(+2 pi i ...)
//   Fft_3D_Pow2           isign>0  sum x exp(+2 pi i ...), unscaled
//                         isign<0  (1/N) sum X exp(-2 pi i ...)
// Axis numbers in the axis lists are the axes' 1-based numbers (1..rank), as
// the callers write them. Status values: 0 done; 1 refused (a length or size
// that is not allowed, an axis outside 1..rank, dimensions that need more
// values than the data hold), the data untouched; 2 the transform could not
// be set up (FFTW failed to plan, or no memory for the work storage), the
// data untouched.
#pragma once

#include "kestrel/core/views.hpp"

#include <array>
#include <cassert>
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrel::core {


// ---------------------------------------------------------------------------
// Module state

// FFTW plans cached by precision, shape, strides, direction and alignment,
// at most 64 per precision (the least recently used goes first). A shape is
// planned by FFTW_ESTIMATE on first use and re-planned by FFTW_MEASURE, on
// scratch storage, on its third use. Defined with the transforms.
struct Fft_Plan_Cache;
struct Fft_Plan_Cache_Deleter {
    void operator()(Fft_Plan_Cache* cache) const noexcept;
};

struct Fft_State {
    // Status of the last array-valued mixed-radix transform (Fft_1D_Mixed ...
    // Fft_7D_Mixed); cleared by each of them on entry.
    int Fft_Status = 0;
    // Created on first use, kept for the run.
    std::unique_ptr<Fft_Plan_Cache, Fft_Plan_Cache_Deleter> plans;
};

// The one instance of the program.
Fft_State& fft_state() noexcept;

inline int Fft_Status() noexcept { return fft_state().Fft_Status; }

// ---------------------------------------------------------------------------
// Power-of-two 1-D transform. Allowed lengths: 2^l, 1 <= l <= 20. The inverse
// is chosen by a direction equal to "INV" under the blank-padded comparison
// (case matters); anything else, or none, is forward.

// In place. A length that is not allowed leaves the data untouched and sets
// status 1 (when given); else status 0.
void Fft_1D(VecView<std::complex<float>> data, std::optional<std::string_view> direction = std::nullopt,
            int* status = nullptr);
void Fft_1D(VecView<std::complex<double>> data, std::optional<std::string_view> direction = std::nullopt,
            int* status = nullptr);

// The transform as a new vector of data.size() elements, data unchanged. A
// length that is not allowed gives zeros (and status 1 when given).
std::vector<std::complex<float>> Fft_1D_Copy(VecView<const std::complex<float>> data,
                                             std::optional<std::string_view> direction = std::nullopt,
                                             int* status = nullptr);
std::vector<std::complex<double>> Fft_1D_Copy(VecView<const std::complex<double>> data,
                                              std::optional<std::string_view> direction = std::nullopt,
                                              int* status = nullptr);

// ---------------------------------------------------------------------------
// Profile convolution

struct Sampling_Range {
    int Npoints = 0;
    float Xmin = 0.0f;
    float Xmax = 0.0f;
};

// A profile: value at abscissa x for the parameter array it was handed.
using Profile_Function = std::function<float(float x, std::span<const float> params)>;

// The convolution of g with f (f the kernel, centred at zero) sampled at the
// Npoints abscissae Xmin .. Xmax, normalised to unit area on the sampling
// step. Npoints must be an allowed length; otherwise the result is
// max(Npoints, 0) zeros and neither profile is called. A zero area gives
// non-finite values.
std::vector<float> Convolve_Profiles(const Profile_Function& f, std::span<const float> pf,
                                     const Profile_Function& g, std::span<const float> pg,
                                     const Sampling_Range& range);

// The same over -pf[0]*r .. +pf[0]*r on the smallest power-of-two grid of at
// least n points (at most 2^20), interpolated to n points when n is not that
// grid's length. n < 1 gives an empty result; an empty pf gives n zeros.
std::vector<float> Convolve_Profiles_Centred(const Profile_Function& f, std::span<const float> pf,
                                             const Profile_Function& g, std::span<const float> pg,
                                             float r, int n);

// ---------------------------------------------------------------------------
// Mixed-radix transform over chosen axes. data holds the N = prod(dims)
// values of an array of rank dims.size() in column order (only the first N
// are used). axes: the 1-based axes to transform, in order (only the first
// min(size, rank) entries; an axis named twice is transformed twice); absent:
// every axis. inv: the inverse (positive exponent). Scaled by 1/sqrt(Nsel),
// Nsel the product of the listed axes' lengths, in both directions. status is
// cleared on entry; see the top of the file for its values.
void Fft_ND(VecView<std::complex<float>> data, VecView<const int> dims,
            std::optional<VecView<const int>> axes = std::nullopt, bool inv = false, int* status = nullptr);
void Fft_ND(VecView<std::complex<double>> data, VecView<const int> dims,
            std::optional<VecView<const int>> axes = std::nullopt, bool inv = false, int* status = nullptr);

// Array-valued forms: the transform of x (x unchanged), status in Fft_Status.
std::vector<std::complex<float>> Fft_1D_Mixed(VecView<const std::complex<float>> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);
std::vector<std::complex<double>> Fft_1D_Mixed(VecView<const std::complex<double>> x,
                                               std::optional<VecView<const int>> axes = std::nullopt,
                                               bool inv = false);
Matrix<std::complex<float>> Fft_2D_Mixed(MatView<const std::complex<float>> x,
                                         std::optional<VecView<const int>> axes = std::nullopt,
                                         bool inv = false);
Matrix<std::complex<double>> Fft_2D_Mixed(MatView<const std::complex<double>> x,
                                          std::optional<VecView<const int>> axes = std::nullopt,
                                          bool inv = false);

NdArray<std::complex<float>, 3> Fft_3D_Mixed(NdView<const std::complex<float>, 3> x,
                                             std::optional<VecView<const int>> axes = std::nullopt,
                                             bool inv = false);
NdArray<std::complex<double>, 3> Fft_3D_Mixed(NdView<const std::complex<double>, 3> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);
NdArray<std::complex<float>, 4> Fft_4D_Mixed(NdView<const std::complex<float>, 4> x,
                                             std::optional<VecView<const int>> axes = std::nullopt,
                                             bool inv = false);
NdArray<std::complex<double>, 4> Fft_4D_Mixed(NdView<const std::complex<double>, 4> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);
NdArray<std::complex<float>, 5> Fft_5D_Mixed(NdView<const std::complex<float>, 5> x,
                                             std::optional<VecView<const int>> axes = std::nullopt,
                                             bool inv = false);
NdArray<std::complex<double>, 5> Fft_5D_Mixed(NdView<const std::complex<double>, 5> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);
NdArray<std::complex<float>, 6> Fft_6D_Mixed(NdView<const std::complex<float>, 6> x,
                                             std::optional<VecView<const int>> axes = std::nullopt,
                                             bool inv = false);
NdArray<std::complex<double>, 6> Fft_6D_Mixed(NdView<const std::complex<double>, 6> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);
NdArray<std::complex<float>, 7> Fft_7D_Mixed(NdView<const std::complex<float>, 7> x,
                                             std::optional<VecView<const int>> axes = std::nullopt,
                                             bool inv = false);
NdArray<std::complex<double>, 7> Fft_7D_Mixed(NdView<const std::complex<double>, 7> x,
                                              std::optional<VecView<const int>> axes = std::nullopt,
                                              bool inv = false);

// ---------------------------------------------------------------------------
// 3-D power-of-two grid transform, in place; each size 2^l, 3 <= l <= 20.
// isign > 0 forward (positive exponent, unscaled), < 0 inverse (negative
// exponent, 1/N), 0 nothing. status: 1 and the grid untouched for a size that
// is not allowed, else 0.
void Fft_3D_Pow2(NdView<std::complex<float>, 3> grid, int isign, int& status);
void Fft_3D_Pow2(NdView<std::complex<double>, 3> grid, int isign, int& status);

// ---------------------------------------------------------------------------
// The library's own kernels: Singleton's in-place mixed-radix transform of one
// axis of an array held in column order, unscaled, with the sign of Fft_ND
// (negative exponent forward, positive for inv). The array has ntot values;
// the axis has length n, and nspan is n times the product of the lengths of
// the axes before it (so n = nspan = ntot for a vector). Radix 2, 3, 4 and 5
// butterflies and a general one for any other odd factor (its time grows with
// the square of that factor).

// The factors of an axis length in pass order: 4 for each factor 16, then j
// for each odd square j^2 (the square factors); of the rest, a remainder of at
// most 4 itself, otherwise 2 for a factor 4 (a square factor too) and then
// each prime once; last the square factors again in reverse order.
// 8 -> 2 2 2, 12 -> 2 3 2, 100 -> 5 4 5, 128 -> 4 2 2 2 4. Empty for n < 2.
struct Fft_ND_Factors {
    std::vector<std::ptrdiff_t> list;
    int kt = 0;               // square factors at each end of the list
    std::ptrdiff_t maxf = 0;  // the largest factor
};
Fft_ND_Factors fft_nd_factors(std::ptrdiff_t n);

// The state of one axis transform: the data, the factors and the work
// storage (a complex vector and rotation factors of maxf values, the sine and
// cosine tables of a general odd factor, the digit-reversal tables of the
// permutation). prepare() checks the geometry and takes the storage; then
// Fft_ND_Radix_Pass leaves the axis in digit-reversed order, and
// Fft_ND_Permute brings it into natural order. Each acts once, in that
// order; a call out of turn does nothing.
template <class R>
class Fft_ND_Axis {
public:
    // 0 ready; 1 refused (n < 2, nspan not a multiple of n, ntot not a
    // multiple of nspan, or more values than data holds); 2 no memory for the
    // work storage. The data are not touched.
    int prepare(VecView<std::complex<R>> data, std::ptrdiff_t ntot, std::ptrdiff_t n, std::ptrdiff_t nspan,
                bool inv);
    const Fft_ND_Factors& factors() const noexcept { return factors_; }
    // 0 not prepared, 1 prepared, 2 passes done, 3 permuted.
    int stage() const noexcept { return stage_; }

private:
    friend struct Fft_ND_Kernel;
    std::complex<R>* data_ = nullptr;
    std::ptrdiff_t stride_ = 1, ntot_ = 0, n_ = 0, nspan_ = 0;
    bool inv_ = false;
    int stage_ = 0;
    Fft_ND_Factors factors_;
    std::vector<std::complex<R>> work_, rot_;
    std::vector<R> ck_, sk_;
    std::vector<std::ptrdiff_t> perm_, rev_;
};

// Transforms one axis: factorises n, takes the work storage, runs the passes
// and the permutation, releases the storage. Nothing happens for n < 2 (status
// not written); else status as for Fft_ND_Axis::prepare, the data transformed
// when 0 and untouched otherwise.
void Fft_ND_Factor(VecView<std::complex<float>> data, std::ptrdiff_t ntot, std::ptrdiff_t n, std::ptrdiff_t nspan,
                   bool inv = false, int* status = nullptr);
void Fft_ND_Factor(VecView<std::complex<double>> data, std::ptrdiff_t ntot, std::ptrdiff_t n,
                   std::ptrdiff_t nspan, bool inv = false, int* status = nullptr);
void Fft_ND_Radix_Pass(Fft_ND_Axis<float>& axis);
void Fft_ND_Radix_Pass(Fft_ND_Axis<double>& axis);
void Fft_ND_Permute(Fft_ND_Axis<float>& axis);
void Fft_ND_Permute(Fft_ND_Axis<double>& axis);

}  // namespace kestrel::core
