// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/random.hpp"
#include "kestrel/core/units.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kc = kestrel::core;

namespace {

constexpr double pi = 3.141592653589793;

// A fresh module state and a fixed seed for every test.
class Random : public ::testing::Test {
protected:
    void SetUp() override { reseed(20240611, 7); }
    static void reseed(int a, int b) {
        kc::random_state() = kc::Random_State{};
        const std::array<int, 2> seed{a, b};
        kc::set_random_seed(seed);
    }
};

struct Moments {
    double mean = 0, var = 0;
};

template <class Draw>
Moments sample(int n, Draw draw) {
    // Welford's running mean and variance.
    double mean = 0, m2 = 0;
    for (int i = 1; i <= n; ++i) {
        const double x = draw();
        const double d = x - mean;
        mean += d / i;
        m2 += d * (x - mean);
    }
    return {mean, m2 / (n - 1)};
}

// ---------------------------------------------------------------------------
// The uniform source

TEST_F(Random, UniformStaysStrictlyInsideTheUnitInterval) {
    float lo = 1, hi = 0;
    const Moments m = sample(1000000, [&] {
        const float u = kc::random_uniform();
        lo = std::min(lo, u);
        hi = std::max(hi, u);
        return static_cast<double>(u);
    });
    EXPECT_GT(lo, 0.0f);
    EXPECT_LT(hi, 1.0f);
    // U(0,1): mean 1/2, variance 1/12, fourth central moment 1/80.
    const double n = 1e6;
    EXPECT_NEAR(m.mean, 0.5, 5 * std::sqrt(1.0 / 12 / n));
    EXPECT_NEAR(m.var, 1.0 / 12, 5 * std::sqrt((1.0 / 80 - 1.0 / 144) / n));
}

TEST_F(Random, SeedQueryAndSetReproduceTheSequence) {
    EXPECT_EQ(kc::random_seed_size(), 2);
    for (int i = 0; i < 10; ++i) kc::random_uniform();
    std::array<int, 2> saved{};
    kc::get_random_seed(saved);
    std::vector<float> first;
    for (int i = 0; i < 100; ++i) first.push_back(kc::random_uniform());
    kc::set_random_seed(saved);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(kc::random_uniform(), first[i]) << "draw " << i;

    // A deviate sequence is reproduced as well, and another seed differs.
    reseed(1, 2);
    int a[5], b[5];
    for (int& v : a) kc::Draw_Poisson(12.5f, v);
    reseed(1, 2);
    for (int& v : b) kc::Draw_Poisson(12.5f, v);
    EXPECT_TRUE(std::equal(std::begin(a), std::end(a), std::begin(b)));
    reseed(1, 3);
    float x = kc::random_uniform();
    reseed(1, 2);
    EXPECT_NE(x, kc::random_uniform());

    // The all-zero seed is a valid state.
    reseed(0, 0);
    const float u = kc::random_uniform();
    EXPECT_GT(u, 0.0f);
    EXPECT_LT(u, 1.0f);
}

// ---------------------------------------------------------------------------
// Moments of 10^5 draws against the exact values of
// lib/core/tests/data/random/moments.txt (tools/random_reference.py, scipy):
// within 5 standard errors, SE(mean) = sqrt(var / N) and
// SE(var) = sqrt((mu4 - var^2) / N).

struct Moment_Row {
    std::string name;
    double p1, p2, mean, var, mu4;
};

std::vector<Moment_Row> load_moments() {
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/random/moments.txt");
    std::vector<Moment_Row> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Moment_Row r;
        s >> r.name >> r.p1 >> r.p2 >> r.mean >> r.var >> r.mu4;
        if (s) rows.push_back(r);
    }
    return rows;
}

// One draw of the named generator; first on the first draw only.
double draw_named(const Moment_Row& r, bool first) {
    const float a = static_cast<float>(r.p1), b = static_cast<float>(r.p2);
    float x = 0;
    int k = 0;
    const std::string& n = r.name;
    if (n == "normal") kc::Draw_Normal(x);
    else if (n == "normal_box_muller") kc::Draw_Normal_By_Method(2, x);
    else if (n == "normal_ratio") kc::Draw_Normal_By_Method(3, x);
    else if (n == "exponential") kc::Draw_Exponential(x);
    else if (n == "gamma") kc::Draw_Gamma(a, first, x);
    else if (n == "gamma_above_one") kc::Draw_Gamma_Above_One(a, first, x);
    else if (n == "gamma_below_one") kc::Draw_Gamma_Below_One(a, first, x);
    else if (n == "chi_square") kc::Draw_Chi_Square(static_cast<int>(r.p1), first, x);
    else if (n == "beta") kc::Draw_Beta(a, b, first, x);
    else if (n == "student_t") kc::Draw_Student_t(static_cast<int>(r.p1), x);
    else if (n == "weibull") kc::Draw_Weibull(a, x);
    else if (n == "inverse_gaussian") kc::Draw_Inverse_Gaussian(a, b, first, x);
    else if (n == "von_mises") kc::random_von_Mises(a, first, x);
    else if (n == "binomial_modal") { kc::Draw_Binomial_Modal(static_cast<int>(r.p1), b, first, k); return k; }
    else if (n == "binomial_btpe") { kc::Draw_Binomial_BTPE(static_cast<int>(r.p1), b, first, k); return k; }
    else if (n == "negative_binomial") { kc::Draw_Negative_Binomial(a, b, k); return k; }
    else if (n == "poisson" || n == "poisson_sqrt_approx" || n == "poisson_linear_approx") {
        kc::Draw_Poisson(a, k);
        return k;
    } else if (n == "poisson_product") { kc::Draw_Poisson_Product(a, k); return k; }
    else ADD_FAILURE() << "unknown generator " << n;
    return x;
}

const std::vector<Moment_Row>& moment_rows() {
    static const std::vector<Moment_Row> rows = load_moments();
    return rows;
}

TEST(Random_Reference, TableIsComplete) { EXPECT_EQ(moment_rows().size(), 54u) << "moments.txt incomplete"; }

class Random_Moments : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Random_Moments, MatchTheExactValues) {
    const Moment_Row& r = moment_rows()[GetParam()];
    SCOPED_TRACE(r.name + " " + std::to_string(r.p1) + " " + std::to_string(r.p2));
    if (r.name == "poisson_exact") return;  // the Poisson moments, see ApproximationsStayCloseToPoisson
    kc::random_state() = kc::Random_State{};
    const std::array<int, 2> seed{977, static_cast<int>(GetParam())};
    kc::set_random_seed(seed);
    constexpr int n = 100000;
    bool first = true;
    bool failed = false;
    const Moments m = sample(n, [&] {
        const double x = draw_named(r, first);
        first = false;
        failed = failed || kc::Random_Error_Flag();
        return x;
    });
    EXPECT_FALSE(failed) << kc::Random_Error_Message();
    EXPECT_NEAR(m.mean, r.mean, 5 * std::sqrt(r.var / n));
    EXPECT_NEAR(m.var, r.var, 5 * std::sqrt((r.mu4 - r.var * r.var) / n));
}

INSTANTIATE_TEST_SUITE_P(Random, Random_Moments, ::testing::Range<std::size_t>(0, moment_rows().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             const Moment_Row& r = moment_rows()[info.param];
                             std::string name = r.name + "_" + std::to_string(info.param);
                             return name;
                         });

// Distributions without a finite fourth moment: the quartiles of the standard
// Cauchy (and of Student t with one degree of freedom) are -1 and 1, so half
// the draws lie in (-1, 1) and a quarter beyond each side; binomial SE
// sqrt(p (1 - p) / N).
TEST_F(Random, CauchyQuartiles) {
    // Student t with two degrees of freedom: F(x) = 1/2 + x / (2 sqrt(2 + x^2)),
    // so P(|x| < 1) = 1 / sqrt(3) and P(x >= 1) = 1/2 - 1 / (2 sqrt(3)).
    constexpr int n = 100000;
    const double in2 = 1 / std::sqrt(3.0);
    for (int method = 0; method < 3; ++method) {
        SCOPED_TRACE(method == 0 ? "Draw_Cauchy" : method == 1 ? "Draw_Student_t m = 1" : "Draw_Student_t m = 2");
        int inside = 0, above = 0;
        for (int i = 0; i < n; ++i) {
            float x;
            if (method == 0) kc::Draw_Cauchy(x);
            else kc::Draw_Student_t(method, x);
            inside += std::fabs(x) < 1;
            above += x >= 1;
        }
        const double pin = method == 2 ? in2 : 0.5, pabove = (1 - pin) / 2;
        EXPECT_NEAR(inside / double(n), pin, 5 * std::sqrt(pin * (1 - pin) / n));
        EXPECT_NEAR(above / double(n), pabove, 5 * std::sqrt(pabove * (1 - pabove) / n));
    }
}

// The lower tail of Beta(a, b) with a < b, down to 1e-12, against scipy's
// cdf (tools/random_beta_cdf.py): the fraction of draws in (0, x] for each x
// of the table within 5 binomial standard errors, and no draw exactly 0.
TEST_F(Random, BetaLowerTailFollowsTheCdf) {
    struct Row {
        double a, b, x, cdf;
    };
    std::vector<Row> rows;
    std::ifstream in(std::string(KESTREL_CORE_TEST_DATA) + "/random/beta_cdf.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream s(line);
        Row r{};
        if (s >> r.a >> r.b >> r.x >> r.cdf) rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 39u) << "beta_cdf.txt incomplete";
    constexpr int n = 200000;
    for (std::size_t first = 0; first < rows.size();) {
        const double a = rows[first].a, b = rows[first].b;
        std::size_t last = first;
        while (last < rows.size() && rows[last].a == a && rows[last].b == b) ++last;
        SCOPED_TRACE(testing::Message() << "Beta(" << a << ", " << b << ")");
        std::vector<float> draws(n);
        for (int i = 0; i < n; ++i) kc::Draw_Beta(float(a), float(b), i == 0, draws[std::size_t(i)]);
        EXPECT_EQ(std::count(draws.begin(), draws.end(), 0.0f), 0);
        for (std::size_t k = first; k < last; ++k) {
            const double x = rows[k].x, p = rows[k].cdf;
            const auto below = std::count_if(draws.begin(), draws.end(), [x](float v) { return v > 0 && v <= x; });
            EXPECT_NEAR(below / double(n), p, 5 * std::sqrt(p * (1 - p) / n) + 1.0 / n) << "x = " << x;
        }
        first = last;
    }
}

// ---------------------------------------------------------------------------
// Poisson

TEST_F(Random, PoissonEdgeMeans) {
    int k = 99;
    kc::Draw_Poisson(0.0f, k);  // exp(0) = 1 lies above every draw
    EXPECT_EQ(k, 0);
    kc::Draw_Poisson(-2.7f, k);  // the integer part of a negative mean
    EXPECT_EQ(k, -2);
    kc::Draw_Poisson(std::numeric_limits<float>::quiet_NaN(), k);
    EXPECT_EQ(k, 0);
    kc::Draw_Poisson(-1e30f, k);
    EXPECT_EQ(k, INT_MIN);
    kc::Draw_Poisson(std::numeric_limits<float>::infinity(), k);
    EXPECT_EQ(k, INT_MAX);
    kc::Draw_Poisson(1e12f, k);
    EXPECT_EQ(k, INT_MAX);
    kc::Draw_Poisson(1e6f, k);  // standard deviation 1000
    EXPECT_NEAR(k, 1e6, 6000);

    // Below 30 the product method draws k + 1 uniforms; from 30 on Box-Muller
    // draws exactly two.
    std::array<int, 2> seed{};
    kc::get_random_seed(seed);
    kc::Draw_Poisson(30.0f, k);
    const float third = kc::random_uniform();
    kc::set_random_seed(seed);
    kc::random_uniform();
    kc::random_uniform();
    EXPECT_EQ(kc::random_uniform(), third);
    kc::set_random_seed(seed);
    kc::Draw_Poisson(29.9f, k);
    const float after = kc::random_uniform();
    kc::set_random_seed(seed);
    for (int i = 0; i <= k; ++i) kc::random_uniform();
    EXPECT_EQ(kc::random_uniform(), after);
}

// The specified normal approximation for 30 <= mean < 500 has mean
// mean - 0.08 (E (sqrt(m) + z/2)^2 = m + 1/4, less 0.33); its distance from
// the Poisson moments stays within a few hundredths.
TEST(Random_Reference, ApproximationsStayCloseToPoisson) {
    std::map<double, Moment_Row> poisson;
    for (const Moment_Row& r : load_moments())
        if (r.name == "poisson" || r.name == "poisson_exact") poisson[r.p1] = r;
    int checked = 0;
    for (const Moment_Row& r : load_moments()) {
        if (r.name != "poisson_sqrt_approx" && r.name != "poisson_linear_approx") continue;
        SCOPED_TRACE(r.name + " " + std::to_string(r.p1));
        ASSERT_EQ(poisson.count(r.p1), 1u);
        EXPECT_NEAR(r.mean, poisson[r.p1].mean, 0.081);
        EXPECT_NEAR(r.var, poisson[r.p1].var, 0.21);
        ++checked;
    }
    EXPECT_EQ(checked, 4);
}

TEST_F(Random, PoissonProductEndsForEveryMean) {
    int k = 0;
    kc::Draw_Poisson_Product(-2.7f, k);  // exp(2.7) exceeds every draw
    EXPECT_EQ(k, 0);
    kc::Draw_Poisson_Product(std::numeric_limits<float>::quiet_NaN(), k);
    EXPECT_EQ(k, 0);
    for (float mean : {103.0f, 104.0f, 200.0f, 1e4f, 1e30f}) {
        SCOPED_TRACE(mean);
        kc::Draw_Poisson_Product(mean, k);
        EXPECT_GE(k, 0);
        EXPECT_NEAR(k, std::min<double>(mean, INT_MAX), 8 * std::sqrt(mean) + 1);
    }
    kc::Draw_Poisson_Product(std::numeric_limits<float>::infinity(), k);
    EXPECT_EQ(k, INT_MAX);
}

TEST_F(Random, PoissonApproximate) {
    int k = 5;
    kc::Draw_Poisson_Approximate(40.0f, 2, 2, k);  // unknown kind
    EXPECT_EQ(k, 0);
    kc::Draw_Poisson_Approximate(41.6f, 1, 0, k);  // no normal deviate: nint(mean)
    EXPECT_EQ(k, 42);
    kc::Draw_Poisson_Approximate(41.6f, 1, 1, k);  // nint(41.6 - 0.33)
    EXPECT_EQ(k, 41);
    kc::Draw_Poisson_Approximate(-4.0f, 2, 0, k);  // sqrt of a negative mean: NaN
    EXPECT_EQ(k, 0);
    kc::Draw_Poisson_Approximate(std::numeric_limits<float>::quiet_NaN(), 3, 1, k);
    EXPECT_EQ(k, 0);
    const Moments m = sample(100000, [&] {
        kc::Draw_Poisson_Approximate(1000.0f, 3, 0, k);
        return k;
    });
    // nint(1000 + sqrt(1000) z): mean 1000, variance 1000 + 1/12.
    EXPECT_NEAR(m.mean, 1000, 5 * std::sqrt(1000.0 / 1e5));
    EXPECT_NEAR(m.var, 1000, 5 * std::sqrt(2e6 / 1e5));
}

// ---------------------------------------------------------------------------
// Errors

TEST_F(Random, ErrorsSetTheExactMessages) {
    struct Case {
        const char* what;
        void (*call)();
        const char* message;
    };
    static float x;
    static int k;
    const Case cases[] = {
        {"gamma s = 0", [] { kc::Draw_Gamma(0.0f, true, x); }, "Shape Parameter Value Must Be Positive"},
        {"gamma NaN", [] { kc::Draw_Gamma(NAN, true, x); }, "Shape Parameter Value Must Be Positive"},
        {"gamma inf", [] { kc::Draw_Gamma(INFINITY, true, x); }, "Shape Parameter Value Must Be Positive"},
        {"chi-square 0", [] { kc::Draw_Chi_Square(0, true, x); }, "Shape Parameter Value Must Be Positive"},
        {"gamma above one s = 1", [] { kc::Draw_Gamma_Above_One(1.0f, true, x); },
         "Impermissible Shape Parameter Value"},
        {"gamma below one s = 1", [] { kc::Draw_Gamma_Below_One(1.0f, true, x); },
         "Shape Parameter Value Outside Permitted Range"},
        {"gamma below one s = 0", [] { kc::Draw_Gamma_Below_One(0.0f, true, x); },
         "Shape Parameter Value Outside Permitted Range"},
        {"gamma below one tiny s", [] { kc::Draw_Gamma_Below_One(1e-39f, true, x); },
         "Shape Parameter Value Too Small"},
        {"gamma tiny s", [] { kc::Draw_Gamma(1e-39f, true, x); }, "Shape Parameter Value Too Small"},
        {"beta", [] { kc::Draw_Beta(1.0f, -1.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
        {"beta NaN", [] { kc::Draw_Beta(NAN, 1.0f, true, x); }, "Impermissible Shape Parameter Value(s)"},
        {"student t", [] { kc::Draw_Student_t(0, x); }, "Impermissible Degrees Of Freedom"},
        {"inverse Gaussian h < 0", [] { kc::Draw_Inverse_Gaussian(-1.0f, 1.0f, true, x); },
         "Impermissible Distribution Parameter Values"},
        {"inverse Gaussian b = 0", [] { kc::Draw_Inverse_Gaussian(1.0f, 0.0f, true, x); },
         "Impermissible Distribution Parameter Values"},
        // 1e19 > 4.6116857e18 * 1
        {"inverse Gaussian h:b", [] { kc::Draw_Inverse_Gaussian(1e19f, 1.0f, true, x); },
         "The Ratio H:B Is Too Small"},
        // ym = b / (d + sqrt(d^2 + b^2)) ~ b / (2 (h + 1)) = 1e-40
        {"inverse Gaussian tiny b", [] { kc::Draw_Inverse_Gaussian(0.0f, 2e-40f, true, x); },
         "The Value Of B Is Too Small"},
        {"inverse Gaussian inf", [] { kc::Draw_Inverse_Gaussian(1.0f, INFINITY, true, x); },
         "Impermissible Distribution Parameter Values"},
        {"negative binomial sk", [] { kc::Draw_Negative_Binomial(0.0f, 0.5f, k); },
         "impermissible distribution parameter values"},
        {"negative binomial p = 1", [] { kc::Draw_Negative_Binomial(2.0f, 1.0f, k); },
         "impermissible distribution parameter values"},
        {"negative binomial huge sk", [] { kc::Draw_Negative_Binomial(1e30f, 0.9f, k); },
         "impermissible distribution parameter values"},
        // -87.33655 / ln(0.5) = 126 < 200
        {"negative binomial sk 200 p 0.5", [] { kc::Draw_Negative_Binomial(200.0f, 0.5f, k); },
         " P Is Too Large For This Value Of Sk"},
        {"von Mises k < 0", [] { kc::random_von_Mises(-0.1f, true, x); }, "Error in argument k for random_von_Mises"},
        {"von Mises k = 10", [] { kc::random_von_Mises(10.0f, true, x); }, "Error in argument k for random_von_Mises"},
        {"von Mises NaN", [] { kc::random_von_Mises(NAN, true, x); }, "Error in argument k for random_von_Mises"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kc::Clear_Random_Error();
        c.call();
        EXPECT_TRUE(kc::Random_Error_Flag());
        EXPECT_EQ(kc::Random_Error_Message(), c.message);
    }
    // A routine that clears on entry clears a standing error.
    kc::Draw_Gamma(2.0f, true, x);
    EXPECT_FALSE(kc::Random_Error_Flag());
    EXPECT_EQ(kc::Random_Error_Message(), "");
    kc::random_von_Mises(9.9f, true, x);  // nk = trunc(20.8) = 20 is accepted
    EXPECT_FALSE(kc::Random_Error_Flag());
}

// ---------------------------------------------------------------------------
// Other generators

TEST_F(Random, GammaShapeOneIsTheExponential) {
    std::array<int, 2> seed{};
    kc::get_random_seed(seed);
    float g, e;
    kc::Draw_Gamma(1.0f, false, g);
    kc::set_random_seed(seed);
    kc::Draw_Exponential(e);
    EXPECT_EQ(g, e);
    // Chi-square with two degrees of freedom: twice an exponential.
    kc::set_random_seed(seed);
    kc::Draw_Chi_Square(2, false, g);
    EXPECT_EQ(g, 2 * e);
}

TEST_F(Random, StudentSetUpIsKeptForTheSameDegrees) {
    float x;
    kc::Draw_Student_t(7, x);
    const kc::Student_t_Setup saved = kc::random_state().student_t;
    EXPECT_EQ(saved.m, 7);
    kc::random_state().student_t.g = 0;  // a stale store shows it is reused
    kc::Draw_Student_t(7, x);
    EXPECT_EQ(x, 0.0f);
    kc::Draw_Student_t(8, x);
    EXPECT_EQ(kc::random_state().student_t.m, 8);
    EXPECT_NE(kc::random_state().student_t.g, 0.0f);
}

TEST_F(Random, VonMisesUniformAtZero) {
    float lo = 0, hi = 0;
    for (int i = 0; i < 20000; ++i) {
        float x;
        kc::random_von_Mises(0.0f, i == 0, x);
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    EXPECT_GE(lo, -3.1415927f);
    EXPECT_LE(hi, 3.1415927f);
    EXPECT_LT(lo, -3.1f);
    EXPECT_GT(hi, 3.1f);
    // Without any set-up (an empty store) every loop still ends.
    kc::random_state() = kc::Random_State{};
    float x = 5;
    kc::random_von_Mises(3.0f, false, x);
    EXPECT_TRUE(std::isfinite(x));
}

TEST_F(Random, MultivariateNormal) {
    // n = 1, d = 4: f = 2 and x = h + 2 z with z the next normal deviate.
    {
        const float h[1] = {1.5f}, d[1] = {4.0f};
        float f[1] = {0}, x[1] = {0};
        int ier = 7;
        std::array<int, 2> seed{};
        kc::get_random_seed(seed);
        kc::Draw_Multivariate_Normal(1, h, d, f, true, x, ier);
        EXPECT_EQ(ier, 0);
        EXPECT_EQ(f[0], 2.0f);
        kc::set_random_seed(seed);
        float z;
        kc::Draw_Normal(z);
        EXPECT_FLOAT_EQ(x[0], 1.5f + 2 * z);
        const float bad[1] = {-1.0f};
        x[0] = 9;
        kc::Draw_Multivariate_Normal(1, h, bad, f, true, x, ier);
        EXPECT_EQ(ier, 1);
        EXPECT_EQ(x[0], 9.0f);
        EXPECT_FALSE(kc::Random_Error_Flag());
    }
    // Three components: packed upper covariance by columns,
    // C = [[4, 1, -0.8], [1, 2, 0.3], [-0.8, 0.3, 1]].
    const float h[3] = {1, -2, 0.5f};
    const float d[6] = {4, 1, 2, -0.8f, 0.3f, 1};
    const double C[3][3] = {{4, 1, -0.8}, {1, 2, 0.3}, {-0.8, 0.3, 1}};
    float f[6] = {}, x[3];
    int ier = 0;
    constexpr int n = 100000;
    double sum[3] = {}, sum2[3][3] = {};
    for (int t = 0; t < n; ++t) {
        kc::Draw_Multivariate_Normal(3, h, d, f, t == 0, x, ier);
        ASSERT_EQ(ier, 0);
        for (int i = 0; i < 3; ++i) {
            sum[i] += x[i];
            for (int j = 0; j < 3; ++j) sum2[i][j] += (x[i] - h[i]) * (x[j] - h[j]);
        }
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sum[i] / n, h[i], 5 * std::sqrt(C[i][i] / n)) << "component " << i;
        for (int j = 0; j < 3; ++j)  // Var of a product of normals: Cii Cjj + Cij^2
            EXPECT_NEAR(sum2[i][j] / n, C[i][j], 5 * std::sqrt((C[i][i] * C[j][j] + C[i][j] * C[i][j]) / n))
                << "covariance " << i << "," << j;
    }
    // Errors: n < 1, short arrays, a size other than the set-up's.
    ier = 5;
    kc::Draw_Multivariate_Normal(0, h, d, f, true, x, ier);
    EXPECT_EQ(kc::Random_Error_Message(), "Size Of Vector Is Non Positive");
    EXPECT_EQ(ier, 5);
    kc::Draw_Multivariate_Normal(4, h, d, f, true, x, ier);
    EXPECT_EQ(kc::Random_Error_Message(), "Array Too Small For The Size Of Vector");
    kc::Draw_Multivariate_Normal(2, h, d, f, false, x, ier);
    EXPECT_EQ(kc::Random_Error_Message(), "Array Too Small For The Size Of Vector");
    EXPECT_EQ(ier, 5);
}

TEST_F(Random, BinomialDegenerateParameters) {
    using Fn = void (*)(int, float, bool, int&);
    for (Fn fn : {Fn(kc::Draw_Binomial_Modal), Fn(kc::Draw_Binomial_BTPE)}) {
        int k = -1;
        fn(10, 0.0f, true, k);
        EXPECT_EQ(k, 0);
        fn(10, 1.0f, true, k);
        EXPECT_EQ(k, 10);
        fn(10, NAN, true, k);
        EXPECT_EQ(k, 0);
        fn(-3, 0.5f, true, k);
        EXPECT_EQ(k, 0);
        // p so close to 1 that (n + 1) p rounds to n + 1 in single precision.
        fn(1000, 0.99999994f, true, k);
        EXPECT_GE(k, 998);
        EXPECT_LE(k, 1000);
        // Huge n: the search and BTPE both end near n p.
        fn(INT_MAX, 0.5f, true, k);
        EXPECT_NEAR(k, INT_MAX / 2.0, 1e6);
        fn(1000000, 1e-7f, true, k);  // n p = 0.1
        EXPECT_GE(k, 0);
        EXPECT_LE(k, 20);
    }
}

TEST_F(Random, NegativeBinomialEndsForPNearOne) {
    // p = 1 - 2^-24, sk = 0.5: mean sk p / q ~ 8.4e6 terms of inversion,
    // ended at the latest by the 2^24-term cap.
    int k = -1;
    kc::Draw_Negative_Binomial(0.5f, 0.99999994f, k);
    EXPECT_FALSE(kc::Random_Error_Flag());
    EXPECT_GE(k, 0);
    EXPECT_LE(k, 16777216);
}

TEST_F(Random, RandomOrderIsAUniformPermutation) {
    std::vector<int> one{7};
    kc::Random_Order(one, 1);
    EXPECT_EQ(one[0], 0);
    std::vector<int> none{7, 8};
    kc::Random_Order(none, 0);
    EXPECT_EQ(none, (std::vector<int>{7, 8}));

    // n = 4: each of the 24 orders 1/24 of the time (binomial SE).
    constexpr int n = 24000;
    std::map<std::vector<int>, int> counts;
    std::vector<int> order(4);
    for (int t = 0; t < n; ++t) {
        kc::Random_Order(order, 4);
        ++counts[order];
    }
    ASSERT_EQ(counts.size(), 24u);
    for (const auto& [perm, c] : counts) {
        EXPECT_TRUE(std::is_permutation(perm.begin(), perm.end(), std::vector<int>{0, 1, 2, 3}.begin()));
        EXPECT_NEAR(c, n / 24.0, 5 * std::sqrt(n * (1 / 24.0) * (23 / 24.0)));
    }

    // n beyond the view: the view is shuffled, the error set.
    std::vector<int> small(5);
    kc::Clear_Random_Error();
    kc::Random_Order(small, 9);
    EXPECT_EQ(kc::Random_Error_Message(), "Dimension of ORDER exceeded");
    EXPECT_TRUE(std::is_permutation(small.begin(), small.end(), std::vector<int>{0, 1, 2, 3, 4}.begin()));
}

// ---------------------------------------------------------------------------
// Auxiliary functions

TEST(Random_Auxiliary, LogGamma) {
    // Poles give exactly 0; elsewhere ln |Gamma| agrees with the C library's
    // lgamma; where Gamma < 0 (-0.5: Gamma = -2 sqrt(pi)) there is no real log.
    EXPECT_EQ(kc::Log_Gamma(0.0), 0.0);
    EXPECT_EQ(kc::Log_Gamma(-3.0), 0.0);
    EXPECT_NEAR(kc::Log_Gamma(1.0), 0.0, 1e-14);
    EXPECT_NEAR(kc::Log_Gamma(2.0), 0.0, 1e-14);
    EXPECT_NEAR(kc::Log_Gamma(0.5), 0.5723649429247001, 1e-13);  // ln sqrt(pi)
    // Gamma(-1.5) = 4 sqrt(pi) / 3
    EXPECT_NEAR(kc::Log_Gamma(-1.5), std::log(4 * std::sqrt(pi) / 3), 1e-12);
    for (double x : {-0.5, -2.5, -10.3}) EXPECT_TRUE(std::isnan(kc::Log_Gamma(x))) << x;
    // Gamma > 0 on (-2, -1), (-4, -3), (-10, -9).
    for (double x : {1e-8, 0.1, 0.7, 3.3, 9.99, 10.0, 10.5, 57.2, 1e3, 1e7, -1.2, -3.5, -9.7}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(kc::Log_Gamma(x), std::lgamma(x), 1e-12 * std::max(1.0, std::fabs(std::lgamma(x))));
    }
    EXPECT_TRUE(std::isnan(kc::Log_Gamma(std::numeric_limits<double>::quiet_NaN())));
}

TEST(Random_Auxiliary, BinomialProbability) {
    EXPECT_NEAR(kc::Binomial_Probability(4, 0.5f, 2), 0.375f, 1e-6f);  // 6 / 16
    EXPECT_NEAR(kc::Binomial_Probability(10, 0.3f, 3), 0.2668279f, 1e-6f);  // 120 0.3^3 0.7^7
    EXPECT_NEAR(kc::Binomial_Probability(5, 0.0f, 0), 1.0f, 1e-6f);
    EXPECT_NEAR(kc::Binomial_Probability(5, 1.0f, 5), 1.0f, 1e-6f);
    EXPECT_EQ(kc::Binomial_Probability(5, 0.0f, 2), 0.0f);
    EXPECT_EQ(kc::Binomial_Probability(5, 0.5f, 6), 0.0f);
    EXPECT_EQ(kc::Binomial_Probability(5, 0.5f, -1), 0.0f);
    EXPECT_EQ(kc::Binomial_Probability(INT_MAX, 0.5f, INT_MIN), 0.0f);
}

TEST(Random_Auxiliary, IntegrateExpCos) {
    // A 6-point rule: exact for polynomials to degree 11, so k = 0 gives b - a;
    // over [0, pi] the integral is pi I0(k); on short intervals (those of the
    // von Mises set-up) it matches a fine composite Simpson rule.
    float r = 0;
    kc::Integrate_Exp_Cos(0.25f, 2.0f, r, 0.0);
    EXPECT_NEAR(r, 1.75f, 1e-6f);
    kc::Integrate_Exp_Cos(0.0f, 3.1415927f, r, 0.5);
    EXPECT_NEAR(r, pi * std::cyl_bessel_i(0.0, 0.5), 1e-6 * pi * std::cyl_bessel_i(0.0, 0.5));
    for (double k : {2.0, 5.0, 9.9}) {
        for (double a : {0.0, 0.7, 2.5}) {
            const double b = a + 0.6;
            SCOPED_TRACE("k " + std::to_string(k) + " a " + std::to_string(a));
            constexpr int m = 2000;
            double sum = 0;
            for (int i = 0; i <= m; ++i)
                sum += (i == 0 || i == m ? 1 : (i % 2 ? 4 : 2)) * std::exp(k * std::cos(a + (b - a) * i / m));
            const double simpson = sum * (b - a) / (3 * m);
            kc::Integrate_Exp_Cos(static_cast<float>(a), static_cast<float>(b), r, k);
            EXPECT_NEAR(r, simpson, 2e-6 * simpson);
        }
    }
    r = 1;
    kc::Integrate_Exp_Cos(1.0f, 1.0f, r, 3.0);
    EXPECT_EQ(r, 0.0f);
}

// ---------------------------------------------------------------------------
// The seed prompt

class Random_Seeds : public Random {
protected:
    void SetUp() override {
        Random::SetUp();
        // One directory per test and process: ctest runs the tests of this
        // fixture in parallel processes, where object addresses may repeat.
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrel_random_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                "_" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        kc::unit_close(41);
        kc::unit_close(42);
        std::filesystem::remove_all(dir_);
    }
    // Runs the prompt on the given answer; returns what it wrote on its output.
    std::string run(const std::string& answer) {
        const std::string in = (dir_ / "in.txt").string(), out = (dir_ / "out.txt").string();
        std::ofstream(in, std::ios::binary) << answer;
        EXPECT_EQ(kc::unit_open(41, in, kc::Open_Status::Old, kc::Open_Action::Read), 0);
        EXPECT_EQ(kc::unit_open(42, out, kc::Open_Status::Replace, kc::Open_Action::Write), 0);
        kc::Init_Random_Seeds(41, 42);
        kc::unit_close(41);
        kc::unit_close(42);
        std::ifstream o(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(o), {});
    }
    std::filesystem::path dir_;
};

TEST_F(Random_Seeds, EchoesAndSetsTheAnswer) {
    EXPECT_EQ(run("12345 678\n"), " Random no. seeds:      12345       678\n");
    std::array<int, 2> seed{};
    kc::get_random_seed(seed);
    EXPECT_EQ(seed, (std::array<int, 2>{12345, 678}));
    EXPECT_FALSE(kc::Random_Error_Flag());
    // Over two records, with a negative word.
    EXPECT_EQ(run("  -5\n\n  2147483647\n"), " Random no. seeds:         -52147483647\n");
    kc::get_random_seed(seed);
    EXPECT_EQ(seed, (std::array<int, 2>{-5, 2147483647}));
}

TEST_F(Random_Seeds, BadAnswerKeepsTheSeed) {
    const std::string binary(5000, '\x7f');
    int index = 0;
    for (const std::string& answer : {std::string(""), std::string("12 abc\n"), std::string("1\n"),
                                     std::string("99999999999 1\n"), binary}) {
        SCOPED_TRACE(index++);
        std::array<int, 2> before{}, after{};
        kc::get_random_seed(before);
        kc::Clear_Random_Error();
        EXPECT_EQ(run(answer), "Random no. seeds not read: the current seeds are kept\n");
        kc::get_random_seed(after);
        EXPECT_EQ(before, after);
        EXPECT_EQ(kc::Random_Error_Message(), "Random no. seeds not read: the current seeds are kept");
    }
}

}  // namespace
