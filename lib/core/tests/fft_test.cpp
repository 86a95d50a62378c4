// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/fft.hpp"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

using CF = std::complex<float>;
using CD = std::complex<double>;
using CL = std::complex<long double>;

// Relative error bounds, to be compared with what rel_error or an equivalent ratio of maxima
// returns: about a hundred float epsilons for float, and a few thousand double epsilons for
// double.
template <class R>
constexpr double tol_of() {
    return std::is_same_v<R, float> ? 1e-5 : 1e-12;
}

// The generator is built anew from the seed on each call, so a given type, length and seed
// reproduce the same values on every run and a failure can be repeated. Real and imaginary parts
// are drawn in that order, because a braced list is evaluated left to right. A length of 0 gives
// an empty vector.
template <class R>
std::vector<std::complex<R>> random_data(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<R> u(-1, 1);
    std::vector<std::complex<R>> v(n);
    for (auto& z : v) z = {u(gen), u(gen)};
    return v;
}

// The direct discrete transform along the listed 0-based axes in turn of an
// array stored in column order: X(k) = sum_j x(j) exp(sign 2 pi i jk/n) per
// axis, unscaled, in long double.
std::vector<CL> direct_dft(std::vector<CL> x, const std::vector<int>& dims, const std::vector<int>& axes,
                           int sign) {
    // The axes are applied one after another, each to the result of the one before. An axis listed
    // twice is therefore transformed twice, and an empty list returns the input unchanged.
    for (int a : axes) {
        const std::ptrdiff_t n = dims[a];
        std::ptrdiff_t stride = 1;
        for (int b = 0; b < a; ++b) stride *= dims[b];
        // An axis splits the array into outer blocks of stride * n values, and each block holds
        // stride interleaved lines. For dims {3, 5, 4} and axis 1: n = 5, stride = 3, and outer =
        // 60 / 15 = 4, so there are 12 lines of 5 values.
        const std::ptrdiff_t outer = static_cast<std::ptrdiff_t>(x.size()) / (stride * n);
        std::vector<CL> w(n);
        for (std::ptrdiff_t m = 0; m < n; ++m) {
            // Only n distinct roots occur, so they are tabulated once. The sign goes into the sine
            // alone, since the cosine is even.
            const long double t = 2.0L * std::numbers::pi_v<long double> * m / n;
            w[m] = {std::cos(t), sign * std::sin(t)};
        }
        std::vector<CL> y(x.size());
        for (std::ptrdiff_t o = 0; o < outer; ++o)
            for (std::ptrdiff_t i = 0; i < stride; ++i) {
                // First element of one line. With stride 3 and n = 5, i = 2 and o = 1 give base
                // 17, and the line is elements 17, 20, 23, 26 and 29.
                const std::ptrdiff_t base = i + o * stride * n;
                for (std::ptrdiff_t k = 0; k < n; ++k) {
                    CL s = 0;
                    // Reducing j * k modulo n stays inside the table and keeps the angle below one
                    // turn: for n = 5, j = 3, k = 4 the exponent 12 becomes 2. The double loop
                    // costs n * n per line, which is why the long transforms below are checked at
                    // a few frequencies instead.
                    for (std::ptrdiff_t j = 0; j < n; ++j) s += x[base + j * stride] * w[(j * k) % n];
                    y[base + k * stride] = s;
                }
            }
        // Each output needs the whole input line, so the results are collected in y and replace x
        // only after the axis is finished.
        x = std::move(y);
    }
    return x;
}

// Widening to long double is exact for both float and double, so the reference transform starts
// from precisely the values given to the routine under test.
template <class R>
std::vector<CL> widen(const std::vector<std::complex<R>>& v) {
    return std::vector<CL>(v.begin(), v.end());
}

// max |got - want| / max |want|, in double (ample for both tolerances).
template <class T, class U>
double rel_error(const std::vector<T>& got, const std::vector<U>& want) {
    double err = 0, ref = 0;
    // The two maxima are taken independently, so an element that is nearly zero is judged against
    // the largest wanted value and not against itself. The loop runs over want, so got must be at
    // least as long; callers check the length first where it could differ.
    for (std::size_t i = 0; i < want.size(); ++i) {
        const CD w(static_cast<double>(want[i].real()), static_cast<double>(want[i].imag()));
        const CD g(static_cast<double>(got[i].real()), static_cast<double>(got[i].imag()));
        err = std::max(err, std::norm(g - w));
        ref = std::max(ref, std::norm(w));
    }
    // The maxima are squared magnitudes, so one square root of their quotient gives the ratio of
    // magnitudes. When want is zero throughout, or empty, there is nothing to divide by and the
    // absolute error is returned.
    return std::sqrt(ref > 0 ? err / ref : err);
}

// ---------------------------------------------------------------------------
// Power-of-two 1-D transform

template <class R>
class Fft1D : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
// Each TYPED_TEST of this suite is instantiated once for float and once for double, with the
// current one available as TypeParam.
TYPED_TEST_SUITE(Fft1D, Precisions);

TYPED_TEST(Fft1D, MatchesDirectTransformAtEveryPowerOfTwo) {
    using R = TypeParam;
    for (int l = 1; l <= 20; ++l) {
        const std::size_t n = std::size_t{1} << l;
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto x = random_data<R>(n, 100 + l);
        // Up to n = 1024 every frequency is compared with the direct transform; 2^14 and 2^20 are
        // compared at three frequencies. The remaining lengths are checked by the status and by
        // the round trip at the end of the loop.
        const bool full = l <= 10, sampled = l == 14 || l == 20;
        // The forward reference does not depend on the direction loop, so it is computed once
        // here; the inverse one is built inside the loop when it is needed.
        const auto ref_fwd = full ? direct_dft(widen(x), {int(n)}, {0}, -1) : std::vector<CL>{};
        // Twiddles exp(2 pi i m/n) for the sampled direct sums.
        std::vector<CD> w(sampled ? n : 0);
        for (std::size_t m = 0; m < w.size(); ++m) w[m] = std::polar(1.0, 2 * std::numbers::pi * m / n);
        for (bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "INV" : "forward");
            auto y = x;
            // Starting from -1 makes the check below prove that the routine wrote 0, rather than
            // that it left the variable alone.
            int status = -1;
            kc::Fft_1D(kc::VecView<std::complex<R>>(y), inverse ? std::optional<std::string_view>("INV")
                                                                 : std::nullopt, &status);
            EXPECT_EQ(status, 0);
            if (full) {
                auto ref = inverse ? direct_dft(widen(x), {int(n)}, {0}, +1) : ref_fwd;
                // The direct transform is unscaled, while "INV" divides by n and the forward
                // direction does not scale. The reference has to be divided to match.
                if (inverse)
                    for (auto& z : ref) z /= static_cast<long double>(n);
                EXPECT_LT(rel_error(y, ref), tol_of<R>());
            } else if (sampled) {
                // Larger lengths: a few frequencies by the direct sum.
                long double err = 0, ref = 0;
                // For n = 16384 these are the frequencies 1, 5461 and 16383: the lowest non-zero
                // one, one in the interior, and the last.
                for (std::size_t k : {std::size_t{1}, n / 3, n - 1}) {
                    CL s = 0;
                    for (std::size_t j = 0; j < n; ++j) {
                        // At n = 2^20 the product j * k comes close to 2^40, so it has to be
                        // formed in 64 bits before it is reduced.
                        const CD t = w[(j * k) % n];
                        // The table holds positive exponents, so the inverse uses an entry as it
                        // is and the forward sum uses its conjugate.
                        s += CL(x[j]) * CL(t.real(), inverse ? t.imag() : -t.imag());
                    }
                    if (inverse) s /= static_cast<long double>(n);
                    err = std::max(err, std::abs(CL(y[k]) - s));
                    ref = std::max(ref, std::abs(s));
                }
                EXPECT_LT(static_cast<double>(err / ref), tol_of<R>());
            }
            // And back.
            kc::Fft_1D(kc::VecView<std::complex<R>>(y), inverse ? std::nullopt
                                                                 : std::optional<std::string_view>("INV"));
            // No scaling is applied here, because the 1/n belongs to the inverse in whichever of
            // the two calls it occurs.
            EXPECT_LT(rel_error(y, x), tol_of<R>());
        }
    }
}

// Only "INV", with or without trailing blanks, selects the inverse. Lower case, a leading blank, a
// longer word, an empty text, another word and no text at all each give the forward transform
// without an error.
TEST(Fft1DChecks, DirectionTextAndLengthTwoButterfly) {
    // n = 2 is one butterfly: forward (x1+x2, x1-x2), inverse half of that.
    const std::vector<CF> x = {{3, 1}, {1, -2}};
    struct Case {
        std::optional<std::string_view> dir;
        bool inverse;
    } cases[] = {{std::nullopt, false}, {"INV", true},   {"INV   ", true}, {"inv", false},
                 {"INVERSE", false},    {" INV", false}, {"", false},      {"FWD", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("direction '" + std::string(c.dir.value_or("<none>")) + "'");
        auto y = x;
        kc::Fft_1D(kc::VecView<CF>(y), c.dir);
        // The sum is (3 + i) + (1 - 2i) = 4 - i and the difference is 2 + 3i; halving gives 2 -
        // 0.5i and 1 + 1.5i. These values are exact in float, so plain equality can be used.
        const float s = c.inverse ? 0.5f : 1.0f;
        EXPECT_EQ(y[0], CF(4 * s, -1 * s));
        EXPECT_EQ(y[1], CF(2 * s, 3 * s));
        EXPECT_EQ(kc::Fft_1D_Copy(kc::VecView<const CF>(x), c.dir), y);
    }
}

TEST(Fft1DChecks, LengthNotAllowedLeavesDataAndReportsStatus) {
    // The refused lengths are those below 2, those that are not powers of two, and 2^21, which is
    // a power of two but lies beyond the 2^20 accepted in the test above.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{6}, std::size_t{1} << 21}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto x = random_data<float>(n, 7);
        auto y = x;
        int status = 0;
        kc::Fft_1D(kc::VecView<CF>(y), "INV", &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(y, x);
        kc::Fft_1D(kc::VecView<CF>(y));  // no status: still untouched
        EXPECT_EQ(y, x);
        status = 0;
        const auto z = kc::Fft_1D_Copy(kc::VecView<const CF>(x), std::nullopt, &status);
        EXPECT_EQ(status, 1);
        // A refused copy returns n zeros, not a copy of the input, whereas the in-place form keeps
        // its data. For n = 0 the result is empty.
        EXPECT_EQ(z, std::vector<CF>(n));
    }
}

TEST(Fft1DChecks, StridedSectionsTransformOnlyTheirElements) {
    // Every third element of 3n values, forward and reversed (stride -1), and
    // a view whose elements all coincide (stride 0) which must stay in bounds.
    const std::size_t n = 64;
    const auto base = random_data<double>(3 * n, 11);
    {
        auto v = base;
        // The view covers elements 1, 4, 7, ..., 190 of the 192, so exactly the indices with i % 3
        // == 1 may change; the loop below checks the others bit for bit.
        kc::Fft_1D(kc::VecView<CD>(v.data() + 1, n, 3));
        std::vector<CD> sec(n), out(n);
        for (std::size_t i = 0; i < n; ++i) sec[i] = base[1 + 3 * i], out[i] = v[1 + 3 * i];
        EXPECT_LT(rel_error(out, direct_dft(widen(sec), {int(n)}, {0}, -1)), 1e-12);
        for (std::size_t i = 0; i < 3 * n; ++i)
            if (i % 3 != 1) EXPECT_EQ(v[i], base[i]) << "element " << i;
    }
    {
        auto v = base;
        // The view starts at element 63 and runs down to element 0, so the section is read back in
        // that reversed order. Elements 64 to 191 lie outside it and must stay as they were.
        kc::Fft_1D(kc::VecView<CD>(v.data() + n - 1, n, -1), "INV");
        std::vector<CD> sec(n), out(n);
        for (std::size_t i = 0; i < n; ++i) sec[i] = base[n - 1 - i], out[i] = v[n - 1 - i];
        auto ref = direct_dft(widen(sec), {int(n)}, {0}, +1);
        for (auto& z : ref) z /= n;
        EXPECT_LT(rel_error(out, ref), 1e-12);
        EXPECT_TRUE(std::equal(v.begin() + n, v.end(), base.begin() + n));
    }
    {
        auto v = base;
        int status = -1;
        // The eight view elements are all v[0]. No meaningful transform is expected there, so v[0]
        // is left out of the comparison; what matters is that the call succeeds and writes nowhere
        // else.
        kc::Fft_1D(kc::VecView<CD>(v.data(), 8, 0), std::nullopt, &status);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(std::equal(v.begin() + 1, v.end(), base.begin() + 1));
    }
}

// ---------------------------------------------------------------------------
// Profile convolutions

// Profiles that read their table of values on the grid -1.5, -0.5, 0.5, 1.5
// from their parameters (after skip entries) and log each call.
struct Table_Profile {
    // Not owned. One log is shared by the f and g profiles of a test, so the entries show the
    // order of calls across both, and it must outlive the convolution.
    std::vector<std::string>* log;
    std::string name;
    // Number of leading parameters that are not table values: 1 when p[0] carries the half-width
    // of the centred form, otherwise 0.
    std::size_t skip;
    float operator()(float x, std::span<const float> p) const {
        log->push_back(name + std::to_string(x));
        // The grid points -1.5, -0.5, 0.5 and 1.5 map to 0, 1, 2 and 3, and rounding absorbs small
        // errors in the abscissa. With skip = 1, x = 0.5 reads p[3]. An abscissa outside the grid
        // would index past the table.
        const auto i = static_cast<std::size_t>(std::lround(x + 1.5f));
        return p[skip + i];
    }
};

// On the grid above (n = 4, step 1, h = 2) f = (0, 0, 1, 0.5) is rotated to
// a = (1, 0.5, 0, 0), so with g = b = (1, 2, 3, 4) the circular convolution
// is p(k) = b(k) + 0.5 b(k-1) = (3, 2.5, 4, 5.5); the averages give
// c = (3, 2.75, 3.25, 4.75), whose sum 13.75 (step 1) is the area.
const std::vector<float> hand_c = {3.0f / 13.75f, 2.75f / 13.75f, 3.25f / 13.75f, 4.75f / 13.75f};

TEST(FftConvolve, GivenRangeAgainstHandComputedCase) {
    std::vector<std::string> log;
    const std::vector<float> pf = {0, 0, 1, 0.5f}, pg = {1, 2, 3, 4};
    const auto c = kc::Convolve_Profiles(Table_Profile{&log, "f", 0}, pf, Table_Profile{&log, "g", 0}, pg,
                                         kc::Sampling_Range{4, -1.5f, 1.5f});
    ASSERT_EQ(c.size(), 4u);
    // The expected values are already divided by the area 13.75, so with step 1 they sum to 1; the
    // first is 3 / 13.75, about 0.218.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(c[i], hand_c[i], 1e-6) << "value " << i;
    // f before g at each abscissa, in increasing order.
    const std::vector<std::string> order = {"f-1.500000", "g-1.500000", "f-0.500000", "g-0.500000",
                                            "f0.500000",  "g0.500000",  "f1.500000",  "g1.500000"};
    EXPECT_EQ(log, order);
}

TEST(FftConvolve, CentredGridAgainstHandComputedCase) {
    std::vector<std::string> log;
    // pf(1) = 1.5 with r = 1 gives the same grid -1.5 .. 1.5 for n = 4.
    const std::vector<float> pf = {1.5f, 0, 0, 1, 0.5f}, pg = {1, 2, 3, 4};
    // pf begins with the half-width, so f skips one entry and then reads the same table 0, 0, 1,
    // 0.5 as in the test above; pg has no such entry.
    const Table_Profile f{&log, "f", 1}, g{&log, "g", 0};
    const auto c4 = kc::Convolve_Profiles_Centred(f, pf, g, pg, 1.0f, 4);
    ASSERT_EQ(c4.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(c4[i], hand_c[i], 1e-6) << "value " << i;
    // n = 3 takes the grid of 4 and interpolates at -1.5, 0, +1.5: the middle
    // value is the mean of grid values 2 and 3, (2.75 + 3.25)/2 = 3.
    const auto c3 = kc::Convolve_Profiles_Centred(f, pf, g, pg, 1.0f, 3);
    ASSERT_EQ(c3.size(), 3u);
    // Interpolation comes after the normalisation: the three values keep the divisor 13.75 of the
    // 4-point grid, although their own numerators 3, 3 and 4.75 add up to 10.75.
    EXPECT_NEAR(c3[0], 3.0f / 13.75f, 1e-6);
    EXPECT_NEAR(c3[1], 3.0f / 13.75f, 1e-6);
    EXPECT_NEAR(c3[2], 4.75f / 13.75f, 1e-6);
    // n = 1 is the last value of the 2-point grid, at +H.
    const std::vector<float> pf2 = {0.5f, 0, 0, 1, 2};  // grid -0.5, 0.5
    // At -0.5 and 0.5 the lookup gives table entries 1 and 2, so f reads 0 and 1 and g reads 2 and
    // 3. A single point must come from this same 2-point grid, which is why the comparison below
    // is exact.
    const auto c1 = kc::Convolve_Profiles_Centred(f, pf2, g, pg, 1.0f, 1);
    const auto c2 = kc::Convolve_Profiles_Centred(f, pf2, g, pg, 1.0f, 2);
    ASSERT_EQ(c1.size(), 1u);
    EXPECT_EQ(c1[0], c2[1]);
}

TEST(FftConvolve, GaussiansConvolveIntoCentredGaussianOfUnitArea) {
    // N(0, s1^2) * N(0, s2^2) = N(0, s1^2 + s2^2), sampled without drift on a
    // symmetric range.
    const float s1 = 0.3f, s2 = 0.4f;
    const double s = std::hypot(0.3, 0.4);
    // p[1] is the standard deviation. p[0] is the half-width 4 that the centred form reads from
    // pf; the profile itself ignores it, so the same parameters serve both forms.
    auto gauss = [](float x, std::span<const float> p) {
        return static_cast<float>(std::exp(-0.5 * x * x / (p[1] * p[1])) / (p[1] * std::sqrt(2 * M_PI)));
    };
    const std::vector<float> pf = {4.0f, s1}, pg = {4.0f, s2};
    auto check = [&](const std::vector<float>& c, double lo, double hi, const char* what) {
        SCOPED_TRACE(what);
        // n samples include both ends and so span n - 1 steps: 8 / 511 for 512 points and 8 / 300
        // for the interpolated 301.
        const double step = (hi - lo) / (c.size() - 1);
        double area = 0, err = 0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const double x = lo + i * step;
            // A plain sum is enough for the area, because the range reaches 8 standard deviations
            // (4 / 0.5) to either side and the end values are negligible.
            area += c[i] * step;
            err = std::max(err, std::abs(c[i] - std::exp(-0.5 * x * x / (s * s)) / (s * std::sqrt(2 * M_PI))));
        }
        EXPECT_NEAR(area, 1.0, 1e-5);
        EXPECT_LT(err, 2e-4);  // O(step^2) from the two-point average
        const auto mid = std::max_element(c.begin(), c.end()) - c.begin();
        // With 512 points no sample falls on 0; the two nearest lie half a step to either side.
        // The peak is therefore only required to be within one step of the centre, which would
        // still expose a result shifted by more than that.
        EXPECT_NEAR(lo + mid * step, 0.0, step);
    };
    check(kc::Convolve_Profiles(gauss, pf, gauss, pg, kc::Sampling_Range{512, -4.0f, 4.0f}), -4, 4, "range");
    check(kc::Convolve_Profiles_Centred(gauss, pf, gauss, pg, 1.0f, 512), -4, 4, "centred, grid");
    check(kc::Convolve_Profiles_Centred(gauss, pf, gauss, pg, 1.0f, 301), -4, 4, "centred, interpolated");
}

TEST(FftConvolve, LengthsNotAllowedGiveZerosWithoutCallingProfiles) {
    std::vector<std::string> log;
    const Table_Profile f{&log, "f", 0};
    const std::vector<float> p = {1, 1, 1, 1};
    // The list covers negative, zero and single-point counts, counts that are not powers of two,
    // and one just above 2^20. A negative count must give an empty result, and the others as many
    // zeros as were asked for.
    for (int n : {-5, 0, 1, 3, 100, (1 << 20) + 1}) {
        SCOPED_TRACE("Npoints = " + std::to_string(n));
        const auto c = kc::Convolve_Profiles(f, p, f, p, kc::Sampling_Range{n, -1.5f, 1.5f});
        EXPECT_EQ(c, std::vector<float>(static_cast<std::size_t>(std::max(n, 0))));
    }
    EXPECT_TRUE(kc::Convolve_Profiles_Centred(f, p, f, p, 1.0f, 0).empty());
    // No half-width to read: zeros.
    EXPECT_EQ(kc::Convolve_Profiles_Centred(f, {}, f, p, 1.0f, 4), std::vector<float>(4));
    // The log collected across every call of this test, so one check at the end shows that no
    // refused call evaluated a profile.
    EXPECT_TRUE(log.empty());
}

// ---------------------------------------------------------------------------
// Mixed-radix transform over chosen axes

struct Nd_Case {
    // Extents in column order: the first index varies fastest in memory.
    std::vector<int> dims;
    std::vector<std::vector<int>> axis_lists;  // 1-based; {0} stands for "absent"
};

// Joins the numbers for trace messages, such as "4x6" for {4, 6}, and shows an empty list as "()".
std::string describe(const std::vector<int>& v) {
    std::string s;
    for (int d : v) s += (s.empty() ? "" : "x") + std::to_string(d);
    return s.empty() ? "()" : s;
}

// The multi-dimensional entries also cover axis lists out of order such as {2, 1}, repeated axes
// such as {1, 1} or {2, 2, 3}, and the empty list, which must leave the data as it is.
const std::vector<Nd_Case> nd_cases = {
    // Radix 2, 3, 4, 5, general odd factors, square-free and square parts.
    {{1}, {{0}}},  {{2}, {{0}}},   {{3}, {{0}}},   {{5}, {{0}}},    {{7}, {{0}}},    {{11}, {{0}}},
    {{13}, {{0}}}, {{97}, {{0}}},  {{12}, {{0}}},  {{16}, {{0}}},   {{30}, {{0}}},   {{60}, {{0}}},
    {{64}, {{0}}}, {{100}, {{0}}}, {{128}, {{0}}}, {{125}, {{0}}},  {{243}, {{0}}},  {{1000}, {{0}}},
    {{1021}, {{0}}},
    {{4, 6}, {{0}, {1}, {2}, {2, 1}, {1, 1}, {}}},
    {{7, 10}, {{0}, {2}}},
    {{3, 5, 4}, {{0}, {3, 1}, {2}, {2, 2, 3}}},
    {{2, 3, 5, 4}, {{0}, {4, 2}, {1, 3}}},
    {{3, 2, 1, 4, 5}, {{0}, {5, 3, 1}, {3}}},
    {{2, 3, 2, 3, 2, 5}, {{0}, {6, 1, 4}}},
    {{2, 3, 2, 5, 1, 3, 2}, {{0}, {7, 5, 4, 1}, {2, 6}}},
};

template <class R>
class FftND : public ::testing::Test {};
TYPED_TEST_SUITE(FftND, Precisions);

TYPED_TEST(FftND, MatchesDirectTransformOverChosenAxesOfEveryRank) {
    using R = TypeParam;
    for (const auto& c : nd_cases) {
        std::size_t total = 1;
        for (int d : c.dims) total *= d;
        const auto x = random_data<R>(total, static_cast<unsigned>(total));
        for (const auto& list : c.axis_lists) {
            // {0} is only a marker inside the table and is never passed on. It becomes an absent
            // argument, which means every axis, whereas {} is passed as a real list with no axes.
            const bool absent = list == std::vector<int>{0};
            SCOPED_TRACE("dims " + describe(c.dims) + ", axes " + (absent ? "absent" : describe(list)));
            std::vector<int> axes0;  // 0-based, for the direct transform
            if (absent)
                for (std::size_t a = 0; a < c.dims.size(); ++a) axes0.push_back(int(a));
            else
                for (int a : list) axes0.push_back(a - 1);
            // Repeated axes count each time they are listed. For dims {3, 5, 4} and axes {2, 2, 3}
            // the product is 5 * 5 * 4 = 100, so the expected factor is 1/10; an empty list leaves
            // 1.
            long double nsel = 1;
            for (int a : axes0) nsel *= c.dims[a];
            const std::optional<kc::VecView<const int>> axes =
                absent ? std::nullopt : std::optional<kc::VecView<const int>>(list);
            for (bool inv : {false, true}) {
                SCOPED_TRACE(inv ? "inverse" : "forward");
                auto ref = direct_dft(widen(x), c.dims, axes0, inv ? +1 : -1);
                for (auto& z : ref) z /= std::sqrt(nsel);
                auto y = x;
                // 9 is neither of the two status values that these tests expect, so a call that
                // forgot to write the status would show up.
                int status = 9;
                kc::Fft_ND(kc::VecView<std::complex<R>>(y), c.dims, axes, inv, &status);
                EXPECT_EQ(status, 0);
                EXPECT_LT(rel_error(y, ref), tol_of<R>());
                // Unitary: the other direction brings the input back.
                kc::Fft_ND(kc::VecView<std::complex<R>>(y), c.dims, axes, !inv);
                EXPECT_LT(rel_error(y, x), tol_of<R>());
            }
        }
    }
}

TYPED_TEST(FftND, LargeLengthsAtSampledFrequencies) {
    using R = TypeParam;
    // 2^16, 3^10, a prime and 2^4 3^3 5^3 7: direct sums at a few frequencies.
    for (std::size_t n : {std::size_t{65536}, std::size_t{59049}, std::size_t{65537}, std::size_t{378000}}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const auto x = random_data<R>(n, 5);
        auto y = x;
        const int dims[] = {int(n)};
        kc::Fft_ND(kc::VecView<std::complex<R>>(y), dims);
        long double err = 0, ref = 0;
        std::vector<CD> w(n);
        for (std::size_t m = 0; m < n; ++m) w[m] = std::polar(1.0, -2 * std::numbers::pi * m / n);
        // Each frequency costs a sum over all n values. The second one is 9362 for n = 65536 and
        // 54000 for n = 378000.
        for (std::size_t k : {std::size_t{1}, n / 7}) {
            CL s = 0;
            // For n = 378000 and k = 54000 the product j * k reaches about 2 * 10^10, beyond 32
            // bits, so it relies on the 64-bit size type.
            for (std::size_t j = 0; j < n; ++j) s += CL(x[j]) * CL(w[(j * k) % n]);
            s /= std::sqrt(static_cast<long double>(n));
            err = std::max(err, std::abs(CL(y[k]) - s));
            ref = std::max(ref, std::abs(s));
        }
        EXPECT_LT(static_cast<double>(err / ref), tol_of<R>());
        kc::Fft_ND(kc::VecView<std::complex<R>>(y), dims, std::nullopt, true);
        EXPECT_LT(rel_error(y, x), tol_of<R>());
    }
}

// The array-valued form of rank R on x (column order, extents dims).
template <std::size_t Rank>
std::vector<CF> mixed(const std::vector<CF>& x, const std::vector<int>& dims,
                      std::optional<kc::VecView<const int>> axes, bool inv) {
    // The rank is a template argument because each rank has its own function and view type; only
    // the matching branch is compiled. dims must have at least Rank entries, and the result is
    // flattened in column order so that ranks can be compared alike.
    if constexpr (Rank == 1) {
        return kc::Fft_1D_Mixed(kc::VecView<const CF>(x), axes, inv);
    } else if constexpr (Rank == 2) {
        const auto m = kc::Fft_2D_Mixed(kc::MatView<const CF>(x.data(), dims[0], dims[1]), axes, inv);
        return std::vector<CF>(m.data(), m.data() + x.size());
    } else {
        std::array<std::ptrdiff_t, Rank> e{};
        for (std::size_t a = 0; a < Rank; ++a) e[a] = dims[a];
        const kc::NdView<const CF, Rank> v(x.data(), e);
        // Starts out empty and is filled by exactly one of the branches below for ranks 3 to 7.
        // The extents check then also shows that the result kept the shape of the input.
        kc::NdArray<CF, Rank> out;
        if constexpr (Rank == 3) out = kc::Fft_3D_Mixed(v, axes, inv);
        if constexpr (Rank == 4) out = kc::Fft_4D_Mixed(v, axes, inv);
        if constexpr (Rank == 5) out = kc::Fft_5D_Mixed(v, axes, inv);
        if constexpr (Rank == 6) out = kc::Fft_6D_Mixed(v, axes, inv);
        if constexpr (Rank == 7) out = kc::Fft_7D_Mixed(v, axes, inv);
        EXPECT_EQ(out.extents(), e);
        return out.values();
    }
}

TEST(FftNDMixed, ArrayValuedFormsOfEveryRankMatchTheDriver) {
    const std::vector<std::vector<int>> shapes = {{10}, {4, 6}, {3, 5, 4}, {2, 3, 5, 4}, {3, 2, 1, 4, 5},
                                                  {2, 3, 2, 3, 2, 5}, {2, 3, 2, 5, 1, 3, 2}};
    const std::vector<int> first = {1};
    for (const auto& dims : shapes) {
        SCOPED_TRACE("dims " + describe(dims));
        std::size_t total = 1;
        for (int d : dims) total *= d;
        const auto x = random_data<float>(total, 3);
        const auto x_before = x;
        // Each shape runs once with the axis list absent and once with the first axis alone, in
        // both directions.
        for (const auto& axes : {std::optional<kc::VecView<const int>>{},
                                 std::optional<kc::VecView<const int>>(first)}) {
            for (bool inv : {false, true}) {
                auto want = x;
                kc::Fft_ND(kc::VecView<CF>(want), dims, axes, inv);
                std::vector<CF> got;
                // Turns the run-time rank into the compile-time argument of mixed. The default
                // branch stands for rank 7, so a shape of any other rank needs its own case here.
                switch (dims.size()) {
                    case 1: got = mixed<1>(x, dims, axes, inv); break;
                    case 2: got = mixed<2>(x, dims, axes, inv); break;
                    case 3: got = mixed<3>(x, dims, axes, inv); break;
                    case 4: got = mixed<4>(x, dims, axes, inv); break;
                    case 5: got = mixed<5>(x, dims, axes, inv); break;
                    case 6: got = mixed<6>(x, dims, axes, inv); break;
                    default: got = mixed<7>(x, dims, axes, inv); break;
                }
                // These calls take no status argument and report through Fft_Status instead, so it
                // has to be read before another transform replaces it.
                EXPECT_EQ(kc::Fft_Status(), 0);
                EXPECT_LT(rel_error(got, want), 1e-6);
            }
        }
        // The array-valued forms return a new array; after four calls on the same input it must
        // still be unchanged.
        EXPECT_EQ(x, x_before);
    }
    // Fft_1D_Mixed with inv is the inverse of it without.
    const auto x = random_data<float>(30, 4);
    const auto once = kc::Fft_1D_Mixed(x);
    // Both directions carry the factor 1/sqrt(30), so the round trip needs no correction.
    const auto back = kc::Fft_1D_Mixed(once, std::nullopt, true);
    EXPECT_LT(rel_error(back, x), 1e-5);
}

TEST(FftNDMixed, StridedSectionsAndViews) {
    // A 4 x 5 x 3 block inside a 6 x 7 x 4 array (every element twice apart
    // along the first axis too): transformed into the same values as a
    // contiguous copy; the enclosing array is read only.
    const std::vector<int> dims = {4, 5, 3};
    const auto big = random_data<double>(2 * 6 * 7 * 4, 8);
    // Strides 2, 12 and 84 come from an enclosing array with 2 * 6 = 12 values per column and 12 *
    // 7 = 84 per layer. Element (1, 2, 1) is big[3 + 2 + 24 + 84] = big[113], and the last one,
    // (3, 4, 2), is big[225] of 336.
    const kc::NdView<const CD, 3> v(big.data() + 3, {4, 5, 3}, {2, 12, 84});
    std::vector<CD> packed;
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 4; ++i) packed.push_back(v(i, j, k));
    const std::vector<int> axes = {3, 1};
    // The 1-based list {3, 1} is {2, 0} here. The selected extents 3 and 4 give the factor
    // 1/sqrt(12); the extent 5 of the untouched axis does not enter.
    auto ref = direct_dft(widen(packed), dims, {2, 0}, +1);
    for (auto& z : ref) z /= std::sqrt(12.0L);
    EXPECT_LT(rel_error(kc::Fft_3D_Mixed(v, axes, true).values(), ref), 1e-12);

    // The driver on a strided vector (every third value) leaves the others.
    auto data = big;
    // The 60 view elements are positions 2, 5, ..., 179 of the buffer. The dims describe the
    // logical order of the view, so the same 4 x 5 x 3 shape applies without regard to the stride.
    kc::Fft_ND(kc::VecView<CD>(data.data() + 2, 60, 3), dims, axes, true);
    std::vector<CD> sec(60), out(60);
    for (int i = 0; i < 60; ++i) sec[i] = big[2 + 3 * i], out[i] = data[2 + 3 * i];
    ref = direct_dft(widen(sec), dims, {2, 0}, +1);
    for (auto& z : ref) z /= std::sqrt(12.0L);
    EXPECT_LT(rel_error(out, ref), 1e-12);
    // Skips the positions that belong to the view and stops at the first difference elsewhere, so
    // one fault does not flood the output.
    for (std::size_t i = 0; i < big.size(); ++i)
        if (i < 2 || i > 2 + 3 * 59 || (i - 2) % 3 != 0) ASSERT_EQ(data[i], big[i]) << "element " << i;
}

TEST(FftNDChecks, RefusedArgumentsLeaveDataAndStatusIsFresh) {
    const auto x = random_data<float>(24, 6);
    const std::vector<int> dims = {4, 6};
    // Each case breaks one rule and otherwise uses valid values. In {1, 3} the first entry is
    // good, so the refusal must come before axis 1 is transformed. The product of three extents of
    // 2^30 is 2^90, which would wrap to 0 in 64 bits and seem to fit the data.
    struct Case {
        const char* what;
        std::vector<int> dims;
        std::vector<int> axes;
        std::size_t size;
    } cases[] = {
        {"axis 0", dims, {0}, 24},
        {"axis past the rank", dims, {1, 3}, 24},
        {"negative axis", dims, {-1}, 24},
        {"negative dimension", {4, -6}, {1}, 24},
        {"more values than data", dims, {1}, 20},
        {"product overflows", {1 << 30, 1 << 30, 1 << 30}, {1}, 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto y = x;
        int status = 0;
        // The view may be shorter than y, as in the case of 20 values for a 4 x 6 array; comparing
        // the whole of y also covers the four values beyond it.
        kc::Fft_ND(kc::VecView<CF>(y.data(), c.size), c.dims, c.axes, false, &status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(y, x);
    }
    // A refused array-valued call leaves Fft_Status 1; the next call clears
    // it, even when its only axis has length 1 (nothing is transformed).
    const std::vector<int> bad = {3};
    // Unlike Fft_1D_Copy, which returns zeros, a refused mixed form gives back the input values;
    // element 5 stands for them here.
    EXPECT_EQ(kc::Fft_2D_Mixed(kc::MatView<const CF>(x.data(), 4, 6), bad).data()[5], x[5]);
    EXPECT_EQ(kc::Fft_Status(), 1);
    const std::vector<CF> one = {{2, 3}};
    EXPECT_EQ(kc::Fft_1D_Mixed(kc::VecView<const CF>(one)), one);
    EXPECT_EQ(kc::Fft_Status(), 0);
    // The same for the driver's own status argument.
    auto y = x;
    int status = 5;
    // The listed axis has length 1, so neither the values nor the scale change and exact equality
    // can be required. The axis of length 24 is not listed and must be left alone.
    const std::vector<int> d1 = {1, 24}, a1 = {1};
    kc::Fft_ND(kc::VecView<CF>(y), d1, a1, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(y, x);
    // An empty axis list transforms nothing and scales by 1; entries beyond
    // the rank are not read.
    const std::vector<int> none;
    kc::Fft_ND(kc::VecView<CF>(y), dims, none, false, &status);
    EXPECT_EQ(y, x);
    // The rank is 1, so only the first list entry counts. If 99 were read it would be refused as
    // past the rank, but the call has to succeed with axis 1 alone.
    const int d24[] = {24}, a2[] = {1, 99};
    kc::Fft_ND(kc::VecView<CF>(y), d24, a2, false, &status);
    EXPECT_EQ(status, 0);
    EXPECT_LT(rel_error(y, [&] {
                  auto r = direct_dft(widen(x), {24}, {0}, -1);
                  for (auto& z : r) z /= std::sqrt(24.0L);
                  return r;
              }()),
              1e-5);
}

// ---------------------------------------------------------------------------
// 3-D power-of-two grid transform

template <class R>
class Fft3D : public ::testing::Test {};
TYPED_TEST_SUITE(Fft3D, Precisions);

TYPED_TEST(Fft3D, MatchesDirectTransformForSmallAndLargeGrids) {
    using R = TypeParam;
    using C = std::complex<R>;
    const std::vector<std::array<int, 3>> shapes = {{8, 8, 8},      {8, 64, 32},    {16, 8, 128},
                                                    {32, 16, 8},    {128, 64, 128}, {1024, 8, 128}};
    for (const auto& sh : shapes) {
        const std::vector<int> dims(sh.begin(), sh.end());
        const std::size_t total = std::size_t(sh[0]) * sh[1] * sh[2];
        SCOPED_TRACE("grid " + describe(dims));
        const auto x = random_data<R>(total, 21);
        // The first four grids have at most 16384 points and are compared in full. The last two
        // have 2^20 points and are compared at two frequencies.
        const bool full = total <= 16384;
        // Codes beyond +-1 count by their sign.
        for (int isign : total == 512 ? std::vector<int>{1, -1, 2, -7} : std::vector<int>{1, -1}) {
            SCOPED_TRACE("isign " + std::to_string(isign));
            auto y = x;
            int status = -1;
            kc::Fft_3D_Pow2(kc::NdView<C, 3>(y.data(), {sh[0], sh[1], sh[2]}), isign, status);
            ASSERT_EQ(status, 0);
            // isign > 0: exp(+...), unscaled; < 0: exp(-...) and 1/N.
            const int sign = isign > 0 ? 1 : -1;
            // Only the sign of isign matters: -7 on the 8 x 8 x 8 grid scales by 1/512, just as -1
            // does.
            const long double scale = isign > 0 ? 1.0L : 1.0L / total;
            if (full) {
                auto ref = direct_dft(widen(x), dims, {0, 1, 2}, sign);
                for (auto& z : ref) z *= scale;
                EXPECT_LT(rel_error(y, ref), tol_of<R>());
            } else {
                // One table of roots per axis with the sign already included, so the
                // three-dimensional sum only multiplies entries and never evaluates a sine or
                // cosine.
                std::vector<std::vector<CL>> w(3);
                for (int a = 0; a < 3; ++a)
                    for (int m = 0; m < sh[a]; ++m)
                        w[a].push_back(std::polar(1.0L, sign * 2 * std::numbers::pi_v<long double> * m / sh[a]));
                long double err = 0, ref = 0;
                // For the 128 x 64 x 128 grid these are the frequencies (1, 2, 3) and (127, 5,
                // 64). The indices differ along the axes, so a mix-up of axes would change the
                // result.
                for (const std::array<int, 3> h : {std::array<int, 3>{1, 2, 3}, {sh[0] - 1, 5, sh[2] / 2}}) {
                    CL s = 0;
                    std::size_t j = 0;
                    for (int k3 = 0; k3 < sh[2]; ++k3)
                        for (int k2 = 0; k2 < sh[1]; ++k2) {
                            // The factor for the second and third index is constant along a line
                            // of the first, so it is formed once per line. j runs on through all
                            // three loops, which works because x is stored in column order.
                            const CL w23 = w[1][(std::size_t(h[1]) * k2) % sh[1]] * w[2][(std::size_t(h[2]) * k3) % sh[2]];
                            for (int k1 = 0; k1 < sh[0]; ++k1, ++j)
                                s += CL(x[j]) * w[0][(std::size_t(h[0]) * k1) % sh[0]] * w23;
                        }
                    s *= scale;
                    // Column-order position of the frequency: (1, 2, 3) on the 128 x 64 x 128 grid
                    // is 1 + 128 * (2 + 64 * 3) = 24833.
                    const C got = y[h[0] + std::size_t(sh[0]) * (h[1] + std::size_t(sh[1]) * h[2])];
                    err = std::max(err, std::abs(CL(got) - s));
                    ref = std::max(ref, std::abs(s));
                }
                EXPECT_LT(static_cast<double>(err / ref), tol_of<R>());
            }
            // isign +1 then -1 (or the reverse) returns the grid.
            kc::Fft_3D_Pow2(kc::NdView<C, 3>(y.data(), {sh[0], sh[1], sh[2]}), -isign, status);
            // The 1/N is applied in exactly one of the two directions, so the pair returns the
            // input without further scaling.
            EXPECT_LT(rel_error(y, x), tol_of<R>());
        }
    }
}

TEST(Fft3DChecks, SizesNotAllowedAndDirectionZeroLeaveTheGrid) {
    std::vector<CF> buf = random_data<float>(8 * 8 * 8, 2);
    const auto before = buf;
    // Stride 0 on the long axis keeps a refused 2^21 axis inside the buffer.
    const std::array<std::array<std::ptrdiff_t, 3>, 5> extents = {
        {{4, 8, 8}, {8, 6, 8}, {8, 8, 12}, {8, 8, 1 << 21}, {8, 8, 0}}};
    for (const auto& e : extents) {
        SCOPED_TRACE("extent " + std::to_string(e[0]) + "x" + std::to_string(e[1]) + "x" + std::to_string(e[2]));
        int status = 0;
        // The strides are those of a contiguous 8 x 8 x 8 grid. An extent of 12 on the third axis
        // would reach past the 512 values, so the refusal has to come before any element is
        // touched.
        kc::Fft_3D_Pow2(kc::NdView<CF, 3>(buf.data(), e, {1, 8, e[2] == (1 << 21) ? 0 : 64}), 1, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(buf, before);
    }
    int status = 1;
    // A direction of 0 is not an error: the sizes are valid, nothing is transformed, and the
    // status must change from 1 to 0.
    kc::Fft_3D_Pow2(kc::NdView<CF, 3>(buf.data(), {8, 8, 8}), 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(buf, before);
}

TEST(Fft3DChecks, StridedAndTransposedGrids) {
    // An 8 x 16 x 8 grid inside a 10 x 17 x 8 array, and the same values
    // seen through transposed strides: both agree with a contiguous grid.
    using C = std::complex<double>;
    const auto big = random_data<double>(10 * 17 * 8, 13);
    std::vector<C> packed;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 8; ++i) packed.push_back(big[1 + i + 10 * j + 170 * k]);
    auto ref = direct_dft(widen(packed), {8, 16, 8}, {0, 1, 2}, -1);
    // The negative direction divides by the number of grid points, 8 * 16 * 8 = 1024.
    for (auto& z : ref) z /= 1024.0L;

    auto a = big;
    int status = -1;
    // Strides 1, 10 and 170 follow from the 10 x 17 x 8 array, since 10 * 17 = 170. The offset 1
    // places the grid in rows 1 to 8 of each column.
    kc::Fft_3D_Pow2(kc::NdView<C, 3>(a.data() + 1, {8, 16, 8}, {1, 10, 170}), -1, status);
    ASSERT_EQ(status, 0);
    std::vector<C> got;
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 8; ++i) got.push_back(a[1 + i + 10 * j + 170 * k]);
    EXPECT_LT(rel_error(got, ref), 1e-12);
    // The values outside the grid are rows 0 and 9 of every column and the whole of column 16 in
    // each layer; they must keep their old contents.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 10 == 0 || i % 10 == 9 || (i % 170) / 10 == 16) ASSERT_EQ(a[i], big[i]) << "element " << i;

    // The transposed view (third index fastest in memory) of a contiguous
    // 8 x 16 x 8 block stored as (k, j, i).
    std::vector<C> t(packed.size());
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 8; ++i) t[k + 8 * (j + 16 * i)] = packed[i + 8 * (j + 16 * k)];
    // In t an increase of i moves 128 places, of j 8 places and of k one place. With these strides
    // the view has the same logical values as packed, so the same reference applies.
    kc::Fft_3D_Pow2(kc::NdView<C, 3>(t.data(), {8, 16, 8}, {128, 8, 1}), -1, status);
    got.clear();
    for (int k = 0; k < 8; ++k)
        for (int j = 0; j < 16; ++j)
            for (int i = 0; i < 8; ++i) got.push_back(t[k + 8 * (j + 16 * i)]);
    EXPECT_LT(rel_error(got, ref), 1e-12);
}

// ---------------------------------------------------------------------------
// numpy.fft reference values (tools/fft_reference.py)

std::vector<CF> reference_input(std::size_t n) {
    std::vector<CF> v(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double d = static_cast<double>(j);
        // Computed in double and then rounded to float. The reduction by 7.0 is part of the
        // definition, since 7 is not a period of the sine: for j = 5 the argument 7.5 becomes 0.5.
        // Dropping or changing it would give inputs that no longer belong to the stored results.
        v[j] = CF(static_cast<float>(std::cos(0.7 * d)), static_cast<float>(std::sin(std::fmod(0.3 * d * d, 7.0))));
    }
    return v;
}

// The single-precision routine's output for a case of the reference file.
std::vector<CF> run_reference_case(const std::string& name) {
    // Only the length of the prefix is used, not its text. "pow2_fwd_" therefore also serves names
    // that begin with "pow2_inv_", where character 5 then selects the direction.
    auto tail_number = [&](const std::string& prefix) { return std::stoul(name.substr(prefix.size())); };
    if (name.rfind("pow2_", 0) == 0) {
        auto v = reference_input(tail_number("pow2_fwd_"));
        kc::Fft_1D(kc::VecView<CF>(v), name[5] == 'i' ? std::optional<std::string_view>("INV") : std::nullopt);
        return v;
    }
    if (name.rfind("nd_fwd_", 0) == 0 || name.rfind("nd_inv_", 0) == 0) {
        const auto x = reference_input(tail_number("nd_fwd_"));
        return kc::Fft_1D_Mixed(kc::VecView<const CF>(x), std::nullopt, name[3] == 'i');
    }
    if (name.rfind("nd_4x6_", 0) == 0) {
        const auto x = reference_input(24);
        const std::vector<int> a1 = {1}, a2 = {2};
        // The suffix selects the call: axis1 and axis2 pass one axis, all_inv passes none and
        // inverts, and any other suffix means a forward transform over both axes.
        const auto m = kc::Fft_2D_Mixed(kc::MatView<const CF>(x.data(), 4, 6),
                                        name == "nd_4x6_axis1"   ? std::optional<kc::VecView<const int>>(a1)
                                        : name == "nd_4x6_axis2" ? std::optional<kc::VecView<const int>>(a2)
                                                                 : std::nullopt,
                                        name == "nd_4x6_all_inv");
        return std::vector<CF>(m.data(), m.data() + 24);
    }
    if (name == "nd_3x5x2_axes31") {
        const auto x = reference_input(30);
        const std::vector<int> axes = {3, 1};
        return kc::Fft_3D_Mixed(kc::NdView<const CF, 3>(x.data(), {3, 5, 2}), axes).values();
    }
    if (name.rfind("grid_8x16x8_", 0) == 0) {
        auto v = reference_input(8 * 16 * 8);
        int status = -1;
        // Character 12 is the first one after "grid_8x16x8_". A name with 'p' there and '1' at its
        // end gives +1, and anything else gives -1.
        kc::Fft_3D_Pow2(kc::NdView<CF, 3>(v.data(), {8, 16, 8}), name.back() == '1' && name[12] == 'p' ? 1 : -1,
                        status);
        EXPECT_EQ(status, 0);
        return v;
    }
    // ADD_FAILURE records the error but does not stop. The empty result then fails the length
    // check in the caller, which ends the test before any value is indexed.
    ADD_FAILURE() << "unknown case " << name;
    return {};
}

TEST(FftReference, EveryRowAgreesWithNumpy) {
    std::ifstream in(KESTREL_CORE_TEST_DATA "/fft/numpy_fft.txt");
    ASSERT_TRUE(in) << "missing reference file";
    std::map<std::string, std::vector<CD>> cases;
    // Keeps the names in the order of their first appearance in the file, because the map itself
    // would sort them.
    std::vector<std::string> order;
    std::string line;
    std::size_t rows = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream is(line);
        std::string name;
        std::size_t k = 0;
        double re = 0, im = 0;
        ASSERT_TRUE(is >> name >> k >> re >> im) << "bad row: " << line;
        auto& v = cases[name];
        if (v.empty()) order.push_back(name);
        // The index must equal the number of rows already stored for the name, so each case starts
        // at 0 and has no gaps, repeats or swapped rows. Rows of different cases may alternate.
        ASSERT_EQ(k, v.size()) << "rows of " << name << " out of order";
        v.emplace_back(re, im);
        ++rows;
    }
    // Catches a truncated or extended file, which the checks on single rows would not notice. The
    // number has to be changed together with the data file.
    EXPECT_EQ(rows, 5518u);
    for (const auto& name : order) {
        const auto& want = cases[name];
        const auto got = run_reference_case(name);
        ASSERT_EQ(got.size(), want.size()) << name;
        // The tolerance is relative to the largest reference value of the case, because a relative
        // test at a frequency whose value is nearly zero would demand more than float can deliver.
        double peak = 0;
        for (const auto& z : want) peak = std::max(peak, std::abs(z));
        for (std::size_t k = 0; k < want.size(); ++k)
            EXPECT_LT(std::abs(CD(got[k]) - want[k]), 1e-5 * peak) << name << " row " << k;
    }
}

// ---------------------------------------------------------------------------
// Plans: re-planned after a few calls of one shape, bounded in number

TEST(FftPlans, RepeatedCallsAndManyShapesKeepTheirResults) {
    // Each call of a shape against the direct transform: the plan measured
    // after the first calls must neither clobber the data nor change results.
    const auto x = random_data<float>(48, 21);
    const auto fwd = direct_dft(widen(x), {48}, {0}, -1);
    // The driver reads no more list entries than the rank, so the shape {48} would use only the
    // first entry of twice. The added extent of 1 raises the rank to 2 without changing the data.
    const int d48[] = {48}, d48x1[] = {48, 1}, twice[] = {1, 1};
    // Six rounds repeat the same shape often enough to have calls both before and after its plan
    // is replaced. Every round starts from a fresh copy, so an error cannot carry over from one to
    // the next.
    for (int call = 0; call < 6; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        auto y = x;
        int status = -1;
        kc::Fft_ND(kc::VecView<CF>(y), d48, std::nullopt, false, &status);
        EXPECT_EQ(status, 0);
        auto want = fwd;
        for (auto& z : want) z /= std::sqrt(48.0L);
        EXPECT_LT(rel_error(y, want), 1e-5);
        // One plan used twice in one call: two unscaled transforms give
        // 48 x(-j), and the scaling 1/sqrt(48 * 48) leaves x(-j).
        y = x;
        kc::Fft_ND(kc::VecView<CF>(y), d48x1, kc::VecView<const int>(twice), false, &status);
        EXPECT_EQ(status, 0);
        std::vector<CF> rev(48);
        // x(-j) with the index taken modulo 48: element 0 stays in place, element 1 becomes x[47]
        // and element 47 becomes x[1].
        for (int j = 0; j < 48; ++j) rev[j] = x[(48 - j) % 48];
        EXPECT_LT(rel_error(y, rev), 1e-5);
    }
    // Ten passes over one axis (more groups than are kept on the stack): the
    // unitary transform's fourth power is the identity, so F^10 = F^2, x(-j).
    {
        // Nine extents of 1 bring the rank to ten, so that all ten entries of the list are read.
        // The scale is 1/sqrt(6^10) = 1/7776.
        const std::vector<int> dims = {6, 1, 1, 1, 1, 1, 1, 1, 1, 1}, ten(10, 1);
        const auto v = random_data<double>(6, 4);
        auto y = v;
        int status = -1;
        kc::Fft_ND(kc::VecView<CD>(y), dims, kc::VecView<const int>(ten), false, &status);
        EXPECT_EQ(status, 0);
        std::vector<CD> rev(6);
        for (int j = 0; j < 6; ++j) rev[j] = v[(6 - j) % 6];
        EXPECT_LT(rel_error(y, rev), 1e-12);
    }
    // More shapes than the cache keeps (lengths 2..129), then the first
    // again: each against the direct transform.
    for (int pass = 0; pass < 2; ++pass)
        for (int n = 2; n <= 129; n += pass == 0 ? 1 : 31) {
            // The first pass runs through 128 lengths; the second returns to 2, 33, 64, 95 and
            // 126, some of which may have to be planned again. Either way the result must agree
            // with the direct transform.
            SCOPED_TRACE("n = " + std::to_string(n));
            const auto v = random_data<double>(std::size_t(n), unsigned(n));
            auto want = direct_dft(widen(v), {n}, {0}, +1);
            for (auto& z : want) z /= std::sqrt(static_cast<long double>(n));
            auto y = v;
            const int dims[] = {n};
            kc::Fft_ND(kc::VecView<CD>(y), dims, std::nullopt, true);
            EXPECT_LT(rel_error(y, want), 1e-12);
        }
}

// ---------------------------------------------------------------------------
// The mixed-radix kernels on one axis

TEST(FftNDKernel, FactorsInPassOrder) {
    // The product of list is n. kt counts the factors that occur in mirrored pairs at the two
    // ends: 180 = 3 * 2 * 5 * 2 * 3 has the pairs 3 and 2 around the 5, so kt = 2. A lone 4 is one
    // factor without a partner, so n = 4 has kt = 0 while 16 = 4 * 4 has kt = 1.
    struct Case {
        std::ptrdiff_t n;
        std::vector<std::ptrdiff_t> list;
        int kt;
    } cases[] = {
        // The worked examples of the factorisation, then by hand: 36 = 3^2 * 4,
        // 180 = 3^2 * 4 * 5, 1470 = 7^2 * 2 * 3 * 5, 30030 square-free, 97 prime.
        {8, {2, 2, 2}, 1},          {12, {2, 3, 2}, 1},       {16, {4, 4}, 1},
        {30, {2, 3, 5}, 0},         {60, {2, 3, 5, 2}, 1},    {64, {4, 4, 4}, 1},
        {100, {5, 4, 5}, 1},        {128, {4, 2, 2, 2, 4}, 2}, {7, {7}, 0},
        {36, {3, 4, 3}, 1},         {180, {3, 2, 5, 2, 3}, 2}, {1470, {7, 2, 3, 5, 7}, 1},
        {30030, {2, 3, 5, 7, 11, 13}, 0}, {97, {97}, 0},     {2, {2}, 0},
        {4, {4}, 0},                {1, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("n = " + std::to_string(c.n));
        const auto f = kc::fft_nd_factors(c.n);
        EXPECT_EQ(f.list, c.list);
        EXPECT_EQ(f.kt, c.kt);
        // For n = 1 the list is empty and has no largest element to dereference, so maxf is
        // expected to be 0.
        EXPECT_EQ(f.maxf, c.list.empty() ? 0 : *std::max_element(c.list.begin(), c.list.end()));
    }
}

// FFTW in double, unscaled, along the axis (length n, stride jc = nspan/n) of
// every line of an array of ntot values: the oracle of the kernels.
std::vector<CD> fftw_axis(const std::vector<CD>& x, std::ptrdiff_t n, std::ptrdiff_t nspan, bool inv) {
    std::vector<CD> y = x;
    // For the middle axis of a 3 x 5 x 2 array, nspan = 15, jc = 3 and blocks = 30 / 15 = 2, which
    // makes 2 * 3 = 6 lines of length 5.
    const std::ptrdiff_t jc = nspan / n, blocks = static_cast<std::ptrdiff_t>(x.size()) / nspan;
    fftw_iodim64 dim{n, jc, jc};
    // The outer loop steps from block to block and the inner one over the jc neighbouring lines
    // inside a block. Input and output strides are equal because the transform is done in place.
    fftw_iodim64 loops[2] = {{blocks, nspan, nspan}, {jc, 1, 1}};
    auto* p = reinterpret_cast<fftw_complex*>(y.data());
    fftw_plan plan = fftw_plan_guru64_dft(1, &dim, 2, loops, p, p, inv ? FFTW_BACKWARD : FFTW_FORWARD,
                                          FFTW_ESTIMATE);
    EXPECT_NE(plan, nullptr);
    // The plan was made for the address p, so y must keep its buffer. Assigning a vector of the
    // same length reuses the storage, and p remains valid.
    y = x;  // planning may clobber
    fftw_execute_dft(plan, p, p);
    fftw_destroy_plan(plan);
    return y;
}

template <class R>
class FftNDKernel : public ::testing::Test {};
TYPED_TEST_SUITE(FftNDKernel, Precisions);

TYPED_TEST(FftNDKernel, OneAxisAndMiddleAxisAgainstFftw) {
    using R = TypeParam;
    using C = std::complex<R>;
    // Powers of 2, 3, 4 and 5; odd primes; square factors; square-free
    // products; square and square-free factors mixed (3^2 4 5, 7^2 2 3 5,
    // 2^4 3^2 5 7 11).
    const std::ptrdiff_t lengths[] = {2,   3,   4,   5,   7,    8,    9,    11,    16,  25,   27,
                                      32,  36,  64,  97,  100,  125,  128,  180,   243, 1009, 1024,
                                      1470, 30030, 55440};
    for (const std::ptrdiff_t n : lengths) {
        // A vector, and the middle axis of a 3 x n x 2 array.
        for (const auto& [before, after] : {std::pair<std::ptrdiff_t, std::ptrdiff_t>{1, 1}, {3, 2}}) {
            // The two longest lengths, 30030 and 55440, run only as plain vectors; as the middle
            // axis they would need six times as many values.
            if (n > 2000 && before > 1) continue;
            const std::ptrdiff_t nspan = before * n, ntot = nspan * after;
            SCOPED_TRACE("n = " + std::to_string(n) + ", array " + std::to_string(before) + " x n x " +
                         std::to_string(after));
            const auto x = random_data<R>(static_cast<std::size_t>(ntot), static_cast<unsigned>(n));
            // The oracle works in double for both precisions, so for float its own rounding is
            // negligible beside the tolerance.
            const std::vector<CD> xd(x.begin(), x.end());
            for (bool inv : {false, true}) {
                SCOPED_TRACE(inv ? "inverse" : "forward");
                auto y = x;
                int status = -1;
                kc::Fft_ND_Factor(kc::VecView<C>(y), ntot, n, nspan, inv, &status);
                ASSERT_EQ(status, 0);
                // Rounding grows with the largest factor (the general butterfly
                // sums maxf terms): 1e-5 for float at 1009 is ~30 eps sqrt(1009).
                EXPECT_LT(rel_error(y, fftw_axis(xd, n, nspan, inv)), tol_of<R>());
                // The other direction, divided by n, brings the input back.
                kc::Fft_ND_Factor(kc::VecView<C>(y), ntot, n, nspan, !inv, &status);
                // The kernels do not scale in either direction, so a forward and an inverse pass
                // together multiply the data by n.
                for (auto& z : y) z /= static_cast<R>(n);
                EXPECT_LT(rel_error(y, x), tol_of<R>());
            }
        }
    }
}

TEST(FftNDKernel, StridedDataAndStepwiseUse) {
    // A 2 x 60 array seen through a view of stride 3 into a larger buffer;
    // the second axis transformed by the three steps, the first by the driver.
    const std::ptrdiff_t ntot = 120;
    auto big = random_data<double>(3 * ntot, 8);
    const auto before = big;
    std::vector<CD> x(ntot);
    for (std::ptrdiff_t i = 0; i < ntot; ++i) x[i] = big[3 * i];
    kc::VecView<CD> view(big.data(), ntot, 3);

    kc::Fft_ND_Axis<double> axis;
    // Out of turn: nothing happens before prepare, and permute waits for the passes.
    kc::Fft_ND_Radix_Pass(axis);
    EXPECT_EQ(axis.stage(), 0);
    // prepare only checks the geometry and factors the length: the stage moves from 0 to 1 and the
    // data stays as it was. The early radix pass above must have left the stage at 0.
    ASSERT_EQ(axis.prepare(view, ntot, 60, ntot, true), 0);
    EXPECT_EQ(axis.factors().list, (std::vector<std::ptrdiff_t>{2, 3, 5, 2}));
    kc::Fft_ND_Permute(axis);
    EXPECT_EQ(axis.stage(), 1);
    EXPECT_EQ(big, before);
    kc::Fft_ND_Radix_Pass(axis);
    EXPECT_EQ(axis.stage(), 2);
    kc::Fft_ND_Permute(axis);
    EXPECT_EQ(axis.stage(), 3);
    // The stage is already 3, so this call must do nothing. Reordering a second time would spoil
    // the values that are compared next.
    kc::Fft_ND_Permute(axis);  // once only
    std::vector<CD> y(ntot);
    for (std::ptrdiff_t i = 0; i < ntot; ++i) y[i] = big[3 * i];
    EXPECT_LT(rel_error(y, fftw_axis(x, 60, ntot, true)), 1e-12);
    for (std::size_t i = 0; i < big.size(); ++i)
        if (i % 3 != 0) ASSERT_EQ(big[i], before[i]) << "element " << i;

    // Both axes forward, scaled by 1/sqrt(ntot): Fft_ND's forward transform.
    auto z = x;
    // For the first axis n = nspan = 2, so each adjacent pair is one line; for the second nspan =
    // 120 and n = 60 give lines of stride 2. The kernels are unscaled, hence the explicit
    // 1/sqrt(120) to match Fft_ND.
    kc::Fft_ND_Factor(kc::VecView<CD>(z), ntot, 2, 2, false);
    kc::Fft_ND_Factor(kc::VecView<CD>(z), ntot, 60, ntot, false);
    for (auto& v : z) v /= std::sqrt(120.0);
    auto want = x;
    const int dims[] = {2, 60};
    kc::Fft_ND(kc::VecView<CD>(want), dims);
    EXPECT_LT(rel_error(z, want), 1e-12);
}

TEST(FftNDKernel, RefusedGeometryLeavesDataAndStatus) {
    const auto x = random_data<float>(24, 9);
    // Two kinds of refusal are told apart. A length below 2 returns without writing the status, so
    // it keeps its -1. Inconsistent sizes, such as nspan = 12 for n = 5 or 24 values in a view of
    // 20, write 1. The data stays unchanged in both.
    struct Case {
        const char* what;
        std::ptrdiff_t size, ntot, n, nspan;
        int status;  // -1: not written
    } cases[] = {
        {"length 1", 24, 24, 1, 24, -1},
        {"length 0", 24, 24, 0, 24, -1},
        {"negative length", 24, 24, -4, 24, -1},
        {"nspan not a multiple of n", 24, 24, 5, 12, 1},
        {"nspan shorter than n", 24, 24, 6, 3, 1},
        {"ntot not a multiple of nspan", 24, 20, 6, 12, 1},
        {"more values than data", 20, 24, 6, 24, 1},
        {"negative ntot", 24, -24, 6, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto y = x;
        int status = -1;
        kc::Fft_ND_Factor(kc::VecView<CF>(y.data(), c.size), c.ntot, c.n, c.nspan, false, &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(y, x);
    }
}

}  // namespace
