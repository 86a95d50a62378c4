// SPDX-License-Identifier: GPL-3.0-or-later
// Continuous deviates (exponential, gamma, chi-square, beta, Student t,
// Cauchy, Weibull, generalised inverse Gaussian, multivariate normal, von
// Mises) and the auxiliary functions Log_Gamma and Integrate_Exp_Cos.
#include "kestrel/core/random.hpp"

#include <cmath>
#include <cstdint>

namespace kestrel::core {

namespace {

// Turns uniform numbers from U() into deviates of continuous distributions, mostly by rejection: a
// candidate is formed, tested and, if refused, drawn again. Set-up constants live in
// random_state(), shared by later calls; where a routine takes a first flag, false reuses them, so
// the parameters must not have changed since the last call with true. The exponential, Cauchy and
// Weibull draws leave the shared error state alone; the other draws clear it on entry, record a
// refused argument there and then return without writing the deviate.
constexpr float vsmall = 1.1754944e-38f;
constexpr float vlarge = 3.4028235e38f;
constexpr float pi_sp = 3.1415927f;

using random_detail::U;
inline Module_Error_State& error() noexcept { return random_state().error; }
inline bool finite(float x) noexcept { return std::isfinite(x); }

// Inversion: minus the log of a uniform number has the unit exponential law. A zero is drawn again
// because its log is infinite.
float exponential() noexcept {
    float r = U();
    while (r <= 0.0f) r = U();
    return -std::log(r);
}

// Best's method; the set-up is b = s - 1, h = sqrt(3 s - 0.75).
float gamma_above_one(float s, bool first) noexcept {
    Gamma_Above_One_Setup& st = random_state().gamma_above_one;
    // With first false, s is not looked at: b and h of the last set-up decide the shape.
    if (first) {
        st.b = s - 1.0f;
        st.h = std::sqrt(3.0f * s - 0.75f);
    }
    const float b = st.b, h = st.h;
    for (;;) {
        float r = U();
        const float g = r - r * r;
        // g = r(1 - r) is the divisor inside the next square root, so an r at either end of 0..1
        // is drawn again.
        if (g <= 0.0f) continue;
        const float f = (r - 0.5f) * h / std::sqrt(g);
        const float x = b + f;
        // b + f can fall below zero, outside the gamma range, and x / b goes into a log further
        // down.
        if (x <= 0.0f) continue;
        r = U();
        const float d = 64.0f * g * (r * g) * (r * g);
        // The product can underflow to 0, whose log is minus infinity and would pass the last test
        // anyway; returning here avoids taking it.
        if (d <= 0.0f) return x;
        // Cheap acceptance without logs; the exact test on the next line settles the candidates it
        // leaves open.
        if (d * x < x - 2.0f * f * f) return x;
        if (std::log(d) < 2.0f * (b * std::log(x / b) - f)) return x;
    }
}

// The switching method for 0 < s < 1. Returns false when the set-up fails.
bool gamma_below_one(float s, bool first, float& x_out) {
    Gamma_Below_One_Setup& st = random_state().gamma_below_one;
    if (first) {
        st.a = 1.0f - s;
        // p is the share of the envelope that lies below a, where it follows a power of x; above a
        // it is an exponential tail. For s = 0.5, a is 0.5 and p = 0.5 / (0.5 + 0.5 exp(-0.5)),
        // about 0.62.
        st.p = st.a / (st.a + s * std::exp(-st.a));
        if (s < vsmall) {
            error().set("Shape Parameter Value Too Small");
            return false;
        }
        st.c = 1.0f / s;
        // uf is the r at which a (r / p)^(1/s) equals vsmall. At or below it the deviate is
        // returned as 0 instead of being computed as an underflowing power.
        st.uf = st.p * std::pow(vsmall / st.a, s);
        st.vr = 1.0f - vsmall;
        st.d = st.a * std::log(st.a);
    }
    for (;;) {
        float r = U();
        if (r >= st.vr) continue;
        float x, w;
        if (r > st.p) {
            x = st.a - std::log((1.0f - r) / (1.0f - st.p));
            w = st.a * std::log(x) - st.d;
        } else if (r > st.uf) {
            x = st.a * std::pow(r / st.p, st.c);
            w = x;
        } else {
            x_out = 0.0f;
            return true;
        }
        r = U();
        // The exact rule accepts when -log(r) > w. As -log(r) is at least 1 - r, a 1 - r above w
        // accepts at once without a log.
        if (1.0f - r <= w && r > 0.0f) {
            // The first half rejects cheaply, since -log(r) is at most 1/r - 1; the log is taken
            // only when that bound does not decide.
            if (r * (w + 1.0f) >= 1.0f || -std::log(r) <= w) continue;
        }
        x_out = x;
        return true;
    }
}

// The rule of Draw_Gamma for a shape already checked to be positive.
bool gamma_any(float s, bool first, float& x) {
    if (s > 1.0f) {
        x = gamma_above_one(s, first);
        return true;
    }
    if (s == 1.0f) {
        x = exponential();
        return true;
    }
    // Only this branch can fail; it then sets the error and leaves x as it was.
    return gamma_below_one(s, first, x);
}

}  // namespace

void Draw_Exponential(float& fn_val) { fn_val = exponential(); }

void Draw_Gamma(float s, bool first, float& fn_val) {
    error().clear();
    // Written as a negated comparison so that a NaN, for which s > 0 is false, is refused too.
    if (!(s > 0.0f) || !finite(s)) {
        error().set("Shape Parameter Value Must Be Positive");
        return;
    }
    gamma_any(s, first, fn_val);
}

void Draw_Gamma_Above_One(float s, bool first, float& fn_val) {
    error().clear();
    if (!(s > 1.0f) || !finite(s)) {
        error().set("Impermissible Shape Parameter Value");
        return;
    }
    fn_val = gamma_above_one(s, first);
}

void Draw_Gamma_Below_One(float s, bool first, float& fn_val) {
    error().clear();
    if (!(s > 0.0f && s < 1.0f)) {
        error().set("Shape Parameter Value Outside Permitted Range");
        return;
    }
    gamma_below_one(s, first, fn_val);
}

// A chi-square deviate is twice a gamma deviate of shape ndf / 2: ndf = 1 takes the method below
// one, 2 the exponential, 3 the method above one. The set-up is the one Draw_Gamma stores, so a
// gamma draw of another shape in between calls for first = true again.
void Draw_Chi_Square(int ndf, bool first, float& fn_val) {
    error().clear();
    if (ndf <= 0) {
        error().set("Shape Parameter Value Must Be Positive");
        return;
    }
    float x = 0.0f;
    if (gamma_any(0.5f * static_cast<float>(ndf), first, x)) fn_val = 2.0f * x;
}

// Cheng's log-logistic method.
void Draw_Beta(float aa, float bb, bool first, float& fn_val) {
    error().clear();
    if (!(aa > 0.0f && bb > 0.0f) || !finite(aa) || !finite(bb)) {
        error().set("Impermissible Shape Parameter Value(s)");
        return;
    }
    Beta_Setup& st = random_state().beta;
    if (first) {
        // The method works with the larger parameter as A and the smaller as B; swap records that
        // the result must be mirrored. For aa = 2, bb = 3: A = 3, B = 2, d = 1.5, f = 5, h =
        // sqrt(7 / 3) and c is about 4.53.
        st.swap = aa < bb;
        const float A = st.swap ? bb : aa;
        const float B = st.swap ? aa : bb;
        st.d = A / B;
        st.f = A + B;
        // B > 1 makes A + B exceed 2, which keeps the divisor f - 2 positive.
        if (B > 1.0f) {
            st.h = std::sqrt((2.0f * A * B - st.f) / (st.f - 2.0f));
            st.t = 1.0f;
        } else {
            st.h = B;
            // t is the r from which y would pass the single-precision range; the loop treats such
            // r separately.
            st.t = 1.0f / (1.0f + std::pow(A / (vlarge * B), B));
        }
        st.c = A + st.h;
    }
    float value;
    for (;;) {
        const float r = U();
        float x = U();
        const float s = r * r * x;
        // s goes into a log and r into log(r / (1 - r)), so zero values are drawn again.
        if (r < vsmall || s <= 0.0f) continue;
        if (r < st.t) {
            x = std::log(r / (1.0f - r)) / st.h;
            const float y = st.d * std::exp(x);
            const float z = st.c * x + st.f * std::log((1.0f + st.d) / (1.0f + y)) - 1.3862944f;
            // Since log(s) <= s - 1, a candidate with s - 1 <= z is accepted without a log. The
            // next test rejects cheaply through log(s) >= 1 - 1/s, and only what remains needs the
            // log itself.
            if (s - 1.0f > z) {
                if (s - s * z > 1.0f) continue;
                if (std::log(s) > z) continue;
            }
            // The swapped deviate 1 - y/(1+y) is formed as 1/(1+y): the
            // difference would cancel to 0 for every y above about 1.7e7.
            value = st.swap ? 1.0f / (1.0f + y) : y / (1.0f + y);
        } else {
            if (4.0f * s > std::pow(1.0f + 1.0f / st.d, st.f)) continue;
            // Here y is taken as infinite, so y / (1 + y) is 1, or 0 once mirrored.
            value = st.swap ? 0.0f : 1.0f;
        }
        break;
    }
    fn_val = value;
}

// Kinderman and Monahan's ratio method.
void Draw_Student_t(int m, float& fn_val) {
    error().clear();
    if (m < 1) {
        error().set("Impermissible Degrees Of Freedom");
        return;
    }
    Student_t_Setup& st = random_state().student_t;
    // The set-up is keyed on m itself, so there is no first flag. For m = 3: c = -1, a = 16/3, f =
    // 3 and g = 0.5 sqrt(3), about 0.87.
    if (m != st.m) {
        st.s = static_cast<float>(m);
        st.c = -0.25f * (st.s + 1.0f);
        st.a = 4.0f / std::pow(1.0f + 1.0f / st.s, st.c);
        st.f = 16.0f / st.a;
        // For m = 1 the factor s - 1 is zero and the formula would divide by it, hence the
        // separate value.
        st.g = m > 1 ? std::pow((st.s + 1.0f) / (st.s - 1.0f), st.c) * std::sqrt(2.0f * st.s / (st.s - 1.0f))
                     : 1.0f;
        st.m = m;
    }
    for (;;) {
        const float r = U();
        if (r <= 0.0f) continue;
        float v = U();
        const float x = (2.0f * v - 1.0f) * st.g / r;
        v = x * x;
        // Passing this bound accepts x without evaluating the power below.
        if (v > 5.0f - st.a * r) {
            // The quick rejection r (x^2 + 3) > f bounds the density only for
            // m >= 3 (at x = 0, f / 3 < 1 for m = 1, 2).
            if (st.m >= 3 && r * (v + 3.0f) > st.f) continue;
            // The exact ratio test: r must not exceed the square root of the density, scaled to 1
            // at x = 0.
            if (r > std::pow(1.0f + v / st.s, st.c)) continue;
        }
        fn_val = x;
        return;
    }
}

void Draw_Cauchy(float& fn_val) {
    for (;;) {
        const float v1 = 2.0f * (U() - 0.5f);
        const float v2 = 2.0f * (U() - 0.5f);
        // Keeps points inside the unit circle, where the ratio of the coordinates is Cauchy. The
        // floor on v2 keeps the quotient finite.
        if (std::fabs(v2) < vsmall || v1 * v1 + v2 * v2 >= 1.0f) continue;
        fn_val = v1 / v2;
        return;
    }
}

// Inversion: an exponential deviate raised to 1 / a. With a = 2 and r = exp(-4), the exponential
// is 4 and the result 2.
void Draw_Weibull(float a, float& fn_val) {
    float r = U();
    while (r <= 0.0f) r = U();
    fn_val = std::pow(-std::log(r), 1.0f / a);
}

// A ratio method for the density x^(h-1) exp(-b (x + 1/x) / 2).
void Draw_Inverse_Gaussian(float h, float b, bool first, float& fn_val) {
    error().clear();
    if (!(h >= 0.0f && b > 0.0f) || !finite(h) || !finite(b)) {
        error().set("Impermissible Distribution Parameter Values");
        return;
    }
    Inverse_Gaussian_Setup& st = random_state().inverse_gaussian;
    if (first) {
        if (h > 4.6116857e18f * b) {
            error().set("The Ratio H:B Is Too Small");
            return;
        }
        // ym = (-d + sqrt(d^2 + b^2)) / b and xm = (d' + sqrt(d'^2 + b^2)) / b,
        // each in a form without cancellation and through hypot, so that no
        // square overflows: a small b otherwise gives a ym or xm of 0.
        float d = h + 1.0f;
        const float ym = b / (d + std::hypot(d, b));
        if (!(ym >= vsmall)) {
            error().set("The Value Of B Is Too Small");
            return;
        }
        d = h - 1.0f;
        // xm is the mode of the density. For h = 1, b = 2: d = 0 and xm = 1.
        const float xm = d >= 0.0f ? (d + std::hypot(d, b)) / b : b / (std::hypot(d, b) - d);
        d = 0.5f * d;
        const float e = -0.25f * b;
        const float r = xm + 1.0f / xm;
        const float w = xm * ym;
        // a is the width of the rectangle that candidates are drawn from: the largest x times the
        // square root of the density relative to its peak, reached at x = 1 / ym.
        const float a = std::pow(w, -0.5f * h) * std::sqrt(xm / ym) * std::exp(-e * (r - ym - 1.0f / ym));
        // An a that overflows (large h) is as unusable as one that underflows.
        if (!(a >= vsmall) || !finite(a)) {
            error().set("The Value Of H Is Too Large");
            return;
        }
        // c shifts half the log density so that it is 0 at the mode. With h = 1, b = 2: d = 0, e =
        // -0.5, r = 2, so c = 1 and the test at x = 1 compares log(r1) with -1 + 1 = 0.
        const float c = -d * std::log(xm) - e * r;
        if (!finite(c) || !finite(xm)) {
            error().set("Impermissible Distribution Parameter Values");
            return;
        }
        // Stored only after every check has passed, so a refused set-up leaves the previous
        // constants whole.
        st.a = a;
        st.c = c;
        st.d = d;
        st.e = e;
    }
    for (;;) {
        const float r1 = U();
        if (r1 <= 0.0f) continue;
        const float x = st.a * U() / r1;
        if (x <= 0.0f) continue;
        if (std::log(r1) < st.d * std::log(x) + st.e * (x + 1.0f / x) + st.c) {
            fn_val = x;
            return;
        }
    }
}

void Draw_Multivariate_Normal(int n, VecView<const float> h, VecView<const float> d,
                              VecView<float> f, bool first, VecView<float> x, int& ier) {
    error().clear();
    if (n < 1) {
        error().set("Size Of Vector Is Non Positive");
        return;
    }
    // 0-based packed positions: d(i, j), i <= j, and f(i, j), j <= i.
    const std::int64_t nn = n;
    const std::int64_t packed = nn * (nn + 1) / 2;
    Multivariate_Normal_Setup& st = random_state().multivariate_normal;
    // With first false, f must still hold the factor from the set-up call and n must match the
    // stored size. These refusals go to the error state and leave ier unwritten; ier = 1 reports a
    // covariance that cannot be factored.
    if (h.size() < nn || x.size() < nn || f.size() < packed || (first && d.size() < packed) ||
        (!first && st.n2 != 2 * nn)) {
        error().set("Array Too Small For The Size Of Vector");
        return;
    }
    const std::int64_t n2 = 2 * nn;
    // d holds the upper triangle by columns and f the lower one by columns. For n = 3, f(1,0),
    // f(2,0), f(1,1) sit at 1, 2, 3, while d(0,1), d(1,1), d(0,2) sit at 1, 2, 3.
    auto fpos = [n2](std::int64_t i, std::int64_t j) { return j * (n2 - j - 1) / 2 + i; };
    auto dpos = [](std::int64_t i, std::int64_t j) { return j * (j + 1) / 2 + i; };
    if (first) {
        st.n2 = static_cast<int>(n2);
        if (d[0] < 0.0f) {
            ier = 1;
            return;
        }
        f[0] = std::sqrt(d[0]);
        float y = 1.0f / f[0];
        for (std::int64_t j = 1; j < nn; ++j) f[j] = d[dpos(0, j)] * y;
        // Cholesky factorisation, column by column: column i needs all columns before it. For n =
        // 2 and d = {4, 2, 5}, f becomes {2, 1, 2}.
        for (std::int64_t i = 1; i < nn; ++i) {
            float v = d[dpos(i, i)];
            for (std::int64_t m = 0; m < i; ++m) v -= f[fpos(i, m)] * f[fpos(i, m)];
            if (v < 0.0f) {
                ier = 1;
                return;
            }
            v = std::sqrt(v);
            y = 1.0f / v;
            f[fpos(i, i)] = v;
            for (std::int64_t j = i + 1; j < nn; ++j) {
                v = d[dpos(i, j)];
                for (std::int64_t m = 0; m < i; ++m) v -= f[fpos(i, m)] * f[fpos(j, m)];
                f[fpos(j, i)] = v * y;
            }
        }
    }
    ier = 0;
    for (std::int64_t i = 0; i < nn; ++i) x[i] = h[i];
    // x = h + f z: each normal deviate is spread down its column of the factor, which gives the
    // components the covariance d.
    for (std::int64_t j = 0; j < nn; ++j) {
        float y;
        Draw_Normal(y);
        for (std::int64_t i = j; i < nn; ++i) x[i] += f[fpos(i, j)] * y;
    }
}

// Comparison of random numbers (Forsythe) on intervals of the half-circle.
// Each interval's proposal is accepted with probability above exp(-1), so the
// caps below (never reached in practice) only guard against a store broken
// by rounding; reaching one returns the last proposal.
void random_von_Mises(float k, bool first, float& fn_val) {
    error().clear();
    Von_Mises_Setup& st = random_state().von_mises;
    if (first) {
        const float nkf = std::trunc(2.0f * k + 1.0f);
        // Checked as a float before the cast to int: this refuses NaN, negative k and k of 10 or
        // more, and keeps the interval count within 20.
        if (!(k >= 0.0f) || !(nkf <= 20.0f)) {
            error().set("Error in argument k for random_von_Mises");
            return;
        }
        st.nk = static_cast<int>(nkf);
        st.theta[0] = 0.0f;
        if (k > 0.5f) {
            float sum = 0.0f;
            for (int j = 1; j <= st.nk; ++j) {
                if (j < st.nk) {
                    // Cuts the half-circle where k cos(theta) has dropped by 1 each time. For k =
                    // 2 the cuts lie at 60, 90, 120 and 180 degrees and the fifth interval has
                    // practically no width.
                    const float c = 1.0f - static_cast<float>(j) / k;
                    st.theta[j] = std::acos(c < -1.0f ? -1.0f : c);
                } else {
                    st.theta[j] = pi_sp;
                }
                Integrate_Exp_Cos(st.theta[j - 1], st.theta[j], st.p[j], static_cast<double>(k));
                sum += st.p[j];
            }
            for (int j = 1; j <= st.nk; ++j) st.p[j] /= sum;
        } else {
            // For k up to 0.5, k (1 - cos(theta)) stays within 0..1 over the whole half-circle, so
            // one interval is enough.
            st.p[1] = 1.0f;
            st.theta[1] = pi_sp;
        }
    }
    const int nk = st.nk < 1 ? 1 : (st.nk > 20 ? 20 : st.nk);
    float r = U();
    int j = 1;
    for (; j < nk; ++j) {
        // Picks interval j with probability p[j]; the remainder is then rescaled into a position
        // inside it. With p = 0.6, 0.4 and r = 0.5, j is 1 and the position 0.1 / 0.6, about 0.17.
        r -= st.p[j];
        if (r < 0.0f) break;
    }
    if (j == nk) r -= st.p[nk];
    // Rounding may leave r >= 0 after the last interval: its start is taken.
    r = st.p[j] > 0.0f && r < 0.0f ? -r / st.p[j] : 0.0f;
    if (r > 1.0f) r = 1.0f;

    constexpr int max_rounds = 10000;
    constexpr int max_run = 100;
    float th = 0.0f;
    float rlast = 0.0f;
    for (int round = 0; round < max_rounds; ++round) {
        th = st.theta[j - 1] + r * (st.theta[j] - st.theta[j - 1]);
        // Lies in 0..1 within interval j, apart from rounding, as the comparison run below
        // requires.
        const float lambda = k - static_cast<float>(j) + 1.0f - k * std::cos(th);
        int n = 1;
        rlast = lambda;
        for (int step = 0; step < max_run; ++step) {
            r = U();
            if (r > rlast) break;
            ++n;
            rlast = r;
        }
        // n is odd with probability 1 - lambda + lambda^2 / 2 - ..., that is exp(-lambda), so odd
        // runs accept the angle without any exponential being computed.
        if (n % 2 != 0) break;
        // The new number becomes the next position in the same interval; j must stay, as the
        // interval weights are already accounted for.
        r = U();
    }
    // The r that ended the run is uniform between rlast and 1, so it is rescaled and reused to
    // choose the sign.
    fn_val = (r - rlast) / (1.0f - rlast) - 0.5f >= 0.0f ? th : -th;
}

// ---------------------------------------------------------------------------
// Auxiliary functions

double Log_Gamma(double x) {
    constexpr double a1 = -4.166666666554424e-2, a2 = 2.430554511376954e-3;
    constexpr double a3 = -7.685928044064347e-4, a4 = 5.660478426014386e-4;
    constexpr double pi = 3.141592653589793;
    // Gamma has poles at zero and the negative integers; 0 is returned there, so a caller cannot
    // tell a pole from a true log of 0.
    if (x <= 0.0 && std::fabs(x - std::trunc(x)) <= 2.2250738585072014e-308) return 0.0;
    const bool reflect = x < 0.0;
    double arg = reflect ? 1.0 - x : x;
    double product = 1.0;
    // Moves the argument above 10, where the series is accurate, and divides the product out again
    // as a log. For x = 5 the product 5*6*...*10 is 151200, and log(10! / 151200) = log(24).
    while (arg <= 10.0) {
        product *= arg;
        arg += 1.0;
    }
    arg -= 0.5;
    const double t = 1.0 / (arg * arg);
    double value = 0.9189385332046727 + arg * (std::log(arg) - 1.0 + (((a4 * t + a3) * t + a2) * t + a1) * t) -
                   std::log(product);
    if (reflect) value = std::log(pi / std::sin(pi * x)) - value;
    return value;
}

// Integrates exp(k cos(t)) from a to b with a fixed six-point rule and no error estimate, so it
// relies on short, smooth intervals. The three weights sum to 1 and each serves two mirrored
// nodes, so k = 0 gives b - a.
void Integrate_Exp_Cos(float a, float b, float& result, double k) {
    constexpr double node[3] = {0.238619186083197, 0.661209386466265, 0.932469514203152};
    constexpr double weight[3] = {0.467913934572691, 0.360761573048139, 0.171324492379170};
    const double xmid = 0.5 * (static_cast<double>(a) + static_cast<double>(b));
    const double range = 0.5 * (static_cast<double>(b) - static_cast<double>(a));
    double sum = 0.0;
    for (int i = 0; i < 3; ++i)
        sum += weight[i] * (std::exp(k * std::cos(xmid + node[i] * range)) +
                            std::exp(k * std::cos(xmid - node[i] * range)));
    result = static_cast<float>(range * sum);
}

}  // namespace kestrel::core
