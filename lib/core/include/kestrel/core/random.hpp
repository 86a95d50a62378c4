// SPDX-License-Identifier: GPL-3.0-or-later
// The random module: one uniform source, generators of random deviates and
// their saved set-ups, the auxiliary functions they need, the console seed
// prompt and the module's error pair. Depends on error_state and views only.
#pragma once

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/views.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::core {

// ---------------------------------------------------------------------------
// Module state

// Values a generator keeps between calls; recomputed when first = true.
struct Beta_Setup { bool swap = false; float d = 0, f = 0, t = 0, h = 0, c = 0; };
struct Binomial_Modal_Setup { int r0 = 0; float p_r = 0, odds = 0; };
struct Binomial_BTPE_Setup {
    float p = 0, q = 0, np = 0;
    float qn = 0, r = 0, g = 0;  // inversion (r and g are shared with BTPE step 4)
    int m = 0;
    float fm = 0, xnpq = 0, p1 = 0, xm = 0, xl = 0, xr = 0, c = 0, xll = 0, xlr = 0,
          p2 = 0, p3 = 0, p4 = 0;
};
struct Gamma_Above_One_Setup { float b = 0, h = 0; };
struct Gamma_Below_One_Setup { float a = 0, p = 0, c = 0, uf = 0, vr = 0, d = 0; };
struct Inverse_Gaussian_Setup { float a = 0, c = 0, d = 0, e = 0; };
struct Multivariate_Normal_Setup { int n2 = 0; };  // 2n; the factor is the caller's
struct Student_t_Setup { int m = 0; float s = 0, c = 0, a = 0, f = 0, g = 0; };
struct Von_Mises_Setup {
    int nk = 0;
    std::array<float, 21> p{};      // p[1..20]
    std::array<float, 21> theta{};  // theta[0..20]
};

struct Random_State {
    // The uniform source: splitmix64, a 64-bit state whose seed is the state
    // itself as two 32-bit words (low word first).
    std::uint64_t generator = 0x2545F4914F6CDD1Dull;
    Module_Error_State error;
    Beta_Setup beta;
    Binomial_Modal_Setup binomial_modal;
    Binomial_BTPE_Setup binomial_btpe;
    Gamma_Above_One_Setup gamma_above_one;
    Gamma_Below_One_Setup gamma_below_one;
    Inverse_Gaussian_Setup inverse_gaussian;
    Multivariate_Normal_Setup multivariate_normal;
    Student_t_Setup student_t;
    Von_Mises_Setup von_mises;
};

// The one instance of the program.
Random_State& random_state() noexcept;

inline bool Random_Error_Flag() noexcept { return random_state().error.flag; }
inline const std::string& Random_Error_Message() noexcept { return random_state().error.message; }
inline void Clear_Random_Error() noexcept { random_state().error.clear(); }

// ---------------------------------------------------------------------------
// The uniform source

// A single strictly inside (0, 1): a multiple of 2^-24 from 2^-24 to 1 - 2^-24.
float random_uniform() noexcept;

namespace random_detail {
// The draw U of the deviate algorithms, for the module's own sources.
inline float U() noexcept { return random_uniform(); }
}  // namespace random_detail

// Number of 32-bit words of the seed (2).
inline constexpr int random_seed_words = 2;
int random_seed_size() noexcept;
// Writes the current seed into the first min(size, 2) words; a later
// set_random_seed of those words continues the same sequence.
void get_random_seed(std::span<int> seed) noexcept;
// Sets the seed from the first two words (missing words count as 0). Every
// seed, all zeros included, is valid.
void set_random_seed(std::span<const int> seed) noexcept;

// Asks on the standard output for the seed words, reads them free-format from
// in_unit (over several records if need be), echoes them on out_unit
// (" Random no. seeds: " and 10-column fields, seven to a line) and sets them.
// A missing or malformed answer keeps the current seed, writes the message on
// out_unit and sets the module's error:
// "Random no. seeds not read: the current seeds are kept".
void Init_Random_Seeds(int in_unit = 5, int out_unit = 6);

// ---------------------------------------------------------------------------
// Deviates. Each returns its deviate through the last argument. Routines that
// can fail clear the error pair on entry and, on failure, set it and leave the
// result unspecified. Non-finite real parameters count as impermissible.

void Draw_Normal(float& fn_val);
// method 2: Box-Muller, 3: ratio of uniforms; other methods leave fn_val as is.
void Draw_Normal_By_Method(int method, float& fn_val);
void Draw_Exponential(float& fn_val);
void Draw_Gamma(float s, bool first, float& fn_val);
void Draw_Gamma_Above_One(float s, bool first, float& fn_val);
void Draw_Gamma_Below_One(float s, bool first, float& fn_val);
void Draw_Chi_Square(int ndf, bool first, float& fn_val);
void Draw_Beta(float aa, float bb, bool first, float& fn_val);
void Draw_Student_t(int m, float& fn_val);
void Draw_Cauchy(float& fn_val);
void Draw_Weibull(float a, float& fn_val);
void Draw_Inverse_Gaussian(float h, float b, bool first, float& fn_val);

// Packed storage: d holds the upper triangle of the covariance by columns
// ((i, j), i <= j, 0-based at j (j + 1) / 2 + i); f the lower triangle of the
// factor by columns ((i, j), j <= i, 0-based at j (2n - j - 1) / 2 + i). Both
// hold n (n + 1) / 2 values; h and x hold n. ier = 1 when the covariance is
// not positive definite (x then untouched), else 0. Errors: n < 1
// "Size Of Vector Is Non Positive"; arrays shorter than n needs, or a call
// with first = false whose n differs from the set-up's, "Array Too Small For
// The Size Of Vector" (ier and x untouched).
void Draw_Multivariate_Normal(int n, VecView<const float> h, VecView<const float> d,
                              VecView<float> f, bool first, VecView<float> x, int& ier);

// Binomial by search from the mode. p <= 0 (or NaN) gives 0, p >= 1 gives n,
// n <= 0 gives 0. The search ends when both sides are exhausted (past 0 and n,
// their terms underflowed to 0, or 40 standard deviations from the mode);
// rounding left over then gives the mode.
void Draw_Binomial_Modal(int n, float p, bool first, int& ival);
// Binomial by inversion (n p <= 30) or BTPE. pp <= 0 (or NaN) gives 0, pp >= 1
// gives n, n <= 0 gives 0.
void Draw_Binomial_BTPE(int n, float pp, bool first, int& ival);
// Negative binomial, number of failures before sk successes of probability
// 1 - p (mean sk p / (1 - p)). Errors: sk <= 0, sk > 2^24, p <= 0, p >= 1
// "impermissible distribution parameter values"; a q^sk that underflows
// " P Is Too Large For This Value Of Sk". The inversion ends after at most
// 2^24 terms or when its terms underflow; a result beyond the int range is
// clamped.
void Draw_Negative_Binomial(float sk, float p, int& ival);

// Poisson: product method below 30, normal approximations above. A NaN mean
// gives 0; a negative mean its integer part; results are clamped to the int
// range. No allocation.
void Draw_Poisson(float mean, int& ival);
// The product method where exp(-mean) is a normal single (mean < 87; a
// negative mean gives 0); from 87 on, where it would underflow, the method of
// Draw_Poisson for that mean. A NaN mean gives 0.
void Draw_Poisson_Product(float mean, int& ival);
// kind <= 0: nint(mean + z sqrt(mean)); kind 1: nint((sqrt(mean) + z/2)^2 - 0.33);
// other kinds 0; z by Draw_Normal_By_Method(method), 0 for other methods.
// Negative values and a NaN give 0.
void Draw_Poisson_Approximate(float mean, int method, int kind, int& ival);

// Von Mises on [-pi, pi], 0 <= k with trunc(2 k + 1) <= 20. Error
// "Error in argument k for random_von_Mises".
void random_von_Mises(float k, bool first, float& fn_val);

// order[0..n-1] becomes a random permutation of 0..n-1 (0-based). An n beyond
// the view's size shuffles the whole view and sets the error
// "Dimension of ORDER exceeded".
void Random_Order(VecView<int> order, int n);

// ---------------------------------------------------------------------------
// Auxiliary functions

// C(n, r) p^r (1 - p)^(n - r); 0 for r outside 0..n.
float Binomial_Probability(int n, float p, int r);
// ln |Gamma(x)| for x > 0 or where Gamma(x) > 0; 0 at 0 and the negative
// integers; NaN where Gamma(x) < 0.
double Log_Gamma(double x);
// The integral of exp(k cos t) over [a, b], 6-point Gauss-Legendre.
void Integrate_Exp_Cos(float a, float b, float& result, double k);

}  // namespace kestrel::core
