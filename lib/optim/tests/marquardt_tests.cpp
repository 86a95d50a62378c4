// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/marquardt.hpp"

#include "fit_report_capture.hpp"
#include "kestrel/core/fixed_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace kestrel::optim;
namespace core = kestrel::core;
using kestrel::optim::test::capture;
using kestrel::optim::test::pad;

// The Gaussian-peak fixture written by tools/optim/marquardt_fixtures.py.
struct Gauss_Fixture {
    // Parallel columns, one entry per "obs" line in file order, narrowed to the float type the fit
    // routines take. The weights are copied in the tests before use, because the routines take
    // them as an argument they can rewrite.
    std::vector<float> x, y, w;
    // Each remaining key of the file with its list of numbers. A key given twice keeps the last
    // line, since the constructor assigns and does not append.
    std::map<std::string, std::vector<double>> values;
    // One row per "fit_corr" line, in file order, so corr[i][j] relates free parameters i and j,
    // not model parameters.
    std::vector<std::vector<double>> corr;

    // Reads one keyed record per line. If the file cannot be opened the loop does not run, the
    // fixture stays empty, and the first lookup through operator[] throws.
    Gauss_Fixture() {
        std::ifstream in(KESTREL_OPTIM_TEST_DATA "/marquardt_gauss.txt");
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream s(line);
            std::string key;
            s >> key;
            std::vector<double> v;
            // Extraction stops at the first token that is not a number, so text after the values
            // on a line is ignored.
            for (double d; s >> d;) v.push_back(d);
            // An "obs" record must carry x, y and weight in this order; the three entries are
            // indexed without a length check.
            if (key == "obs") {
                x.push_back(static_cast<float>(v[0]));
                y.push_back(static_cast<float>(v[1]));
                w.push_back(static_cast<float>(v[2]));
            } else if (key == "fit_corr") {
                corr.push_back(v);
            } else {
                values[key] = v;
            }
        }
    }
    // Uses at() because the map is const here and cannot insert. An unknown key throws
    // std::out_of_range, which fails the test, where an empty default would be indexed out of
    // bounds.
    const std::vector<double>& operator[](const std::string& k) const { return values.at(k); }
    int nobs() const { return static_cast<int>(x.size()); }
};

// y = p1 + p2 exp(-u^2/2), u = (x - p3)/p4.
void gauss(float xv, float& yc, core::VecView<const float> p, core::VecView<float> der) {
    // The reduced distance from the centre; p[3] is a divisor and must not be zero.
    const float u = (xv - p[2]) / p[3];
    const float g = std::exp(-0.5f * u * u);
    yc = p[0] + p[1] * g;
    // An empty derivative view is the request for the value alone. This test must come before the
    // writes below, which need four elements.
    if (der.empty()) return;
    der[0] = 1.0f;
    der[1] = g;
    // From dg/du = -u g and du/dp3 = -1/p4; the two minus signs cancel.
    der[2] = p[1] * g * u / p[3];
    // Here du/dp4 = -u/p4, which adds one more factor u to the centre's derivative. At u = 2 the
    // width derivative is therefore twice the centre derivative.
    der[3] = p[1] * g * u * u / p[3];
}

// Drops the observation index, which the model signature passes first and which this function does
// not need.
const Marquardt_Model gauss_model = [](int, float xv, float& yc, core::VecView<const float> p,
                                       core::VecView<float> der) { gauss(xv, yc, p, der); };

// y = p1 + p2 x.
const Marquardt_Model line_model = [](int, float xv, float& yc, core::VecView<const float> p,
                                      core::VecView<float> der) {
    yc = p[0] + p[1] * xv;
    if (!der.empty()) {
        der[0] = 1.0f;
        der[1] = xv;
    }
};

// For the tests that call a single step directly: there the caller states the number of free
// parameters. The cycle runs work it out themselves from the parameter codes, so they start from a
// plain Fit_Conditions.
Fit_Conditions free_params(int n) {
    Fit_Conditions c;
    c.free_count = n;
    return c;
}

// The tolerance scales with the expected value, so an expected value of 0 would demand exact
// equality. With expected 200 and rel 1e-4 the allowed distance is 0.02.
void expect_rel(double actual, double expected, double rel, const std::string& what) {
    EXPECT_NEAR(actual, expected, rel * std::fabs(expected)) << what;
}

// Takes one step from the fixture's start and compares it with the same linear system solved in
// double precision outside the library, so that an error in the matrix, the damping or the
// solution shows up by itself, before any iteration can hide it.
TEST(MarquardtStep, EqualsTheSolutionOfTheDampedNormalEquations) {
    const Gauss_Fixture f;
    const int n = f.nobs();
    // a goes in as the start and comes out as the new point, which is why the comparisons below go
    // back to f["start"] for the old values.
    std::vector<float> a(f["start"].begin(), f["start"].end()), sa(4), yc(n), w = f.w;
    // chi2 = -1, like the -1 codes below, is a value no successful step returns, so an output left
    // unwritten fails its check.
    float lambda = 0.001f, chi2 = -1.0f;
    int ifail = -1, ntrials = -1;
    // The error state is shared by the whole test program. A message left by an earlier test would
    // make the flag check at the end fail.
    optim_state().error.clear();
    Marquardt_Step(gauss_model, f.x, f.y, w, n, free_params(4), a, sa, lambda, yc, chi2, ifail, ntrials);
    EXPECT_EQ(ifail, marquardt_done);
    EXPECT_EQ(ntrials, static_cast<int>(f["step_ntrials"][0]));
    // An accepted step divides lambda by ten, from 0.001 to 0.0001, so the next step would be less
    // damped.
    EXPECT_FLOAT_EQ(lambda, 0.0001f);
    for (int j = 0; j < 4; ++j) {
        // The step b - a, from numpy.linalg.solve(M + lambda diag(M), beta).
        const double step = f["step_b"][j] - f["start"][j];
        // The tolerance is set on the step and not on the parameter, which would hide an error in
        // a small change to a large value. The 1e-6 is a floor for rounding: a step of 0.01 may be
        // off by 2e-6 + 1e-6 = 3e-6.
        EXPECT_NEAR(a[j] - f["start"][j], step, 2e-4 * std::fabs(step) + 1e-6) << "b " << j;
        expect_rel(sa[j], f["step_sa"][j], 2e-4, "sa " + std::to_string(j));
    }
    expect_rel(chi2, f["step_chi2"][0], 1e-4, "chi2");
    EXPECT_FALSE(Optim_Error_Flag());
}

// The blocks share w, yc, sa, ifail and ntrials, so a block that depends on one of their starting
// values has to set it again itself.
TEST(MarquardtStep, EdgeCases) {
    const std::vector<float> x = {0.0f, 1.0f, 2.0f}, y = {1.0f, 2.0f, 4.0f};
    std::vector<float> w = {1.0f, 1.0f, 1.0f}, yc(3), sa = {-1.0f, -1.0f};
    int ifail = -1, ntrials = -1;

    {  // lambda below 1e-20: nothing moves; chi2_0 = (1 + 4 + 16) / (3 - 2) = 21.
        // M = [[3, 3], [3, 5]], inverse [[5, -3], [-3, 3]] / 6: sa = sqrt(5/6), sqrt(1/2).
        std::vector<float> a = {0.0f, 0.0f};
        float lambda = 1.0e-21f, chi2 = 0.0f;
        // A real step would go to the least-squares line: beta = (7, 10) and the inverse below
        // give (5/6, 3/2). Finding a still at (0, 0) therefore proves that the step was suppressed
        // and not merely small.
        Marquardt_Step(line_model, x, y, w, 3, free_params(2), a, sa, lambda, yc, chi2, ifail, ntrials);
        EXPECT_EQ(ifail, marquardt_done);
        // The pass that moves nothing still counts as one trial, and it ends as done, not as a
        // failure.
        EXPECT_EQ(ntrials, 1);
        EXPECT_EQ(a, (std::vector<float>{0.0f, 0.0f}));
        EXPECT_FLOAT_EQ(chi2, 21.0f);
        EXPECT_NEAR(sa[0], std::sqrt(5.0 / 6.0), 1e-5);
        EXPECT_NEAR(sa[1], std::sqrt(0.5), 1e-5);
        EXPECT_FLOAT_EQ(lambda, 1.0e-22f);
        // Sum of x = 0 + 1 + 2 = 3 and sum of x^2 = 0 + 1 + 4 = 5. Both off-diagonal places are
        // read because the matrix must be left full, not as one triangle.
        EXPECT_FLOAT_EQ(Curvature_Matrix()(1, 0), 3.0f);
        EXPECT_FLOAT_EQ(Curvature_Matrix()(0, 1), 3.0f);
        EXPECT_FLOAT_EQ(Curvature_Matrix()(1, 1), 5.0f);
    }
    {  // As many parameters as observations: chi2 divides by 1, not by 0.
        // Start (0, 0) on y = (1, 2): chi2_0 = 1 + 4.
        std::vector<float> a = {0.0f, 0.0f};
        float lambda = 1.0e-21f, chi2 = 0.0f;
        // The arrays still hold three observations, but the count of 2 limits the sums to the
        // first two. Were the third used, its 4^2 = 16 would bring the sum to 21.
        Marquardt_Step(line_model, x, y, w, 2, free_params(2), a, sa, lambda, yc, chi2, ifail, ntrials);
        EXPECT_FLOAT_EQ(chi2, 5.0f);
    }
    {  // Weighting scheme 1: w = 1/yc except where yc is exactly zero.
        // a = (1, 1) at x = (-1, 0, 1): yc = (0, 1, 2).
        const std::vector<float> xs = {-1.0f, 0.0f, 1.0f};
        // The starting weights differ from the expected ones where a change is due. The 5 must
        // survive, since yc = 0 there has no reciprocal; the others become 1/1 and 1/2.
        std::vector<float> a = {1.0f, 1.0f}, ws = {5.0f, 3.0f, 3.0f};
        Fit_Conditions c = free_params(2);
        c.weight_scheme = 1;
        // Zero also lies below the 1e-20 limit, so the parameters stay at (1, 1) and the
        // calculated values remain those worked out above.
        float lambda = 0.0f, chi2 = 0.0f;
        Marquardt_Step(line_model, xs, y, ws, 3, c, a, sa, lambda, yc, chi2, ifail, ntrials);
        EXPECT_EQ(ws, (std::vector<float>{5.0f, 1.0f, 0.5f}));
    }
    {  // A model independent of parameter 2: singular at once, naming it.
        optim_state().error.clear();
        // The step gets no names as arguments; it takes them from the shared state by
        // free-parameter position, here index 1 for parameter 2. The message shows the name
        // without the padding.
        optim_state().free_names[1] = pad("Dead", 40);
        const Marquardt_Model dead = [](int, float, float& yc, core::VecView<const float> p,
                                        core::VecView<float> der) {
            yc = p[0];
            if (!der.empty()) {
                // These derivatives give M = [[3, 0], [0, 0]]. Damping multiplies the diagonal, so
                // a zero there stays zero for any lambda, and a larger lambda could not rescue the
                // step.
                der[0] = 1.0f;
                der[1] = 0.0f;
            }
        };
        std::vector<float> a = {0.5f, 7.0f};
        // The first block left real sigmas in sa; the new marks let the check below see whether a
        // failed step writes to it.
        sa = {-1.0f, -1.0f};
        float lambda = 0.001f, chi2 = 123.0f;
        Marquardt_Step(dead, x, y, w, 3, free_params(2), a, sa, lambda, yc, chi2, ifail, ntrials);
        EXPECT_EQ(ifail, marquardt_singular);
        // The failure is found before the first trial begins, so the count is 0 and not 1.
        EXPECT_EQ(ntrials, 0);
        EXPECT_TRUE(Optim_Error_Flag());
        EXPECT_EQ(Optim_Error_Message(), " => Singular matrix!!, problem with parameter no.:    2 -> Dead");
        // A singular exit leaves the in and out arguments as the caller passed them: parameters,
        // sigmas, lambda and chi2 are compared with their starting values.
        EXPECT_EQ(a, (std::vector<float>{0.5f, 7.0f}));
        EXPECT_EQ(sa, (std::vector<float>{-1.0f, -1.0f}));
        EXPECT_FLOAT_EQ(lambda, 0.001f);
        EXPECT_FLOAT_EQ(chi2, 123.0f);
    }
}

TEST(MarquardtStep, TrialsEndAtTheLimitOrTheDampingCeiling) {
    // 2001 observations of y = 0 under y = p: the derivative pass sees the
    // model, every trial evaluation a value made worse by 1000, except trial
    // better_at, which is exact.
    const int n = 2001;
    // Zero observations and unit weights make chi2 simply the sum of the squared model values over
    // 2000. The derivative pass, at p = 1, gives 2001/2000 = 1.0005 as the value a trial has to
    // beat.
    std::vector<float> x(n, 0.0f), y(n, 0.0f), w(n, 1.0f), yc(n);
    // Expected counts and damping for one run. better_at = 0 means no exact trial, because trials
    // are numbered from 1.
    struct Case {
        const char* what;
        float lambda;
        int better_at;
        int ntrials;
        float lambda_after;
    };
    const Case cases[] = {
        // L = 20 above 2000 observations; lambda 1e-3 * 10^19 / 10 after.
        {"trial limit", 0.001f, 0, 20, 1.0e15f},
        // The 20th trial is rejected although it is the best.
        {"limit beats a better chi2", 0.001f, 20, 20, 1.0e15f},
        // 2e19, then 2e20 > 1e20 ends at trial 2.
        {"damping ceiling", 2.0e19f, 0, 2, 2.0e19f},
    };
    for (const Case& c : cases) {
        // Fresh for each case, since the model below captures it by reference and numbers its
        // trials with it.
        int trial = 0;
        const Marquardt_Model worse = [&](int i, float, float& v, core::VecView<const float> p,
                                          core::VecView<float> der) {
            // A view with elements marks the derivative pass, which must stay honest: it supplies
            // the matrix and the chi2 that the trials are measured against, and it must not
            // advance the trial count.
            if (!der.empty()) {
                v = p[0];
                der[0] = 1.0f;
                return;
            }
            // Counts evaluations, not observations. It relies on observation 0 being visited
            // first, once per trial, so that the later observations of that trial already see the
            // new number.
            if (i == 0) ++trial;
            // With lambda = 0.001 the first trial has p = 1 - 1/1.001, about 0.001, and the model
            // returns about 1000.001. Its chi2 is just above 1e6, far worse than 1.0005.
            v = trial == c.better_at ? 0.0f : p[0] + 1000.0f;
        };
        std::vector<float> a = {1.0f}, sa = {0.0f};
        float lambda = c.lambda, chi2 = 0.0f;
        int ifail = -1, ntrials = -1;
        Marquardt_Step(worse, x, y, w, n, free_params(1), a, sa, lambda, yc, chi2, ifail, ntrials);
        EXPECT_EQ(ifail, marquardt_no_step) << c.what;
        EXPECT_EQ(ntrials, c.ntrials) << c.what;
        // Rejected trials must leave the starting value itself, so the comparison is exact.
        EXPECT_EQ(a[0], 1.0f) << c.what;
        // Relative, because up to 19 multiplications by ten in single precision each add a little
        // rounding.
        EXPECT_NEAR(lambda, c.lambda_after, 1e-5 * c.lambda_after) << c.what;
        // chi2 of the last trial: 0 when exact, else (x + 1000)^2 per point / (n - 1).
        if (c.better_at)
            EXPECT_EQ(chi2, 0.0f) << c.what;
        else
            EXPECT_GT(chi2, 1.0e6f) << c.what;
    }
}

TEST(MarquardtStep, SingularDampedMatrixCountsTrialsByForm) {
    // Two parameters with the same derivative: undamped, S = [[1, 1], [1, 1]]
    // has no second pivot, so parameter 2 is named. The first form reports
    // no trial, the observation form the one begun.
    optim_state().free_names[1] = pad("B", 40);
    const std::vector<float> x = {0.0f, 1.0f, 2.0f}, y = {1.0f, 2.0f, 3.0f};
    std::vector<float> w = {1.0f, 1.0f, 1.0f}, yc(3), a = {1.0f, 1.0f}, sa(2);
    // Equal derivatives give M = [[5, 5], [5, 5]], with 5 = 0 + 1 + 4. Scaled to a unit diagonal
    // it is the matrix of ones, whose second pivot is 1 - 1 * 1 = 0.
    const Marquardt_Model twins = [](int, float xv, float& v, core::VecView<const float> p,
                                     core::VecView<float> der) {
        v = (p[0] + p[1]) * xv;
        if (!der.empty()) der[0] = der[1] = xv;
    };
    // Zero damping is essential. With lambda = 0.001 the scaled diagonal would be 1.001 and the
    // second pivot about 0.002, so the matrix could be solved.
    float lambda = 0.0f, chi2 = 0.0f;
    int ifail = -1, ntrials = -1;
    optim_state().error.clear();
    Marquardt_Step(twins, x, y, w, 3, free_params(2), a, sa, lambda, yc, chi2, ifail, ntrials);
    EXPECT_EQ(ifail, marquardt_singular);
    EXPECT_EQ(ntrials, 0);
    EXPECT_EQ(Optim_Error_Message(), " => Singular matrix!!, problem with parameter no.:    2 -> B");

    Fit_Observations obs;
    obs.count = 3;
    obs.x = x;
    obs.y = y;
    obs.weights = w;
    obs.y_calc.assign(3, 0.0f);
    Fit_Parameter_Vector v;
    v.count = 2;
    // Code 1 marks a parameter as free and 0 as fixed; both have to be free for the two columns to
    // clash.
    v.codes[0] = v.codes[1] = 1;
    v.values[0] = v.values[1] = 1.0f;
    // This form writes its derivatives into the parameter vector, at the index of the model
    // parameter, and is told by a flag whether they are wanted.
    const Marquardt_Vector_Model twins_v = [](int, float xv, float& yv, Fit_Parameter_Vector& p, bool deriv) {
        yv = (p.values[0] + p.values[1]) * xv;
        if (deriv) p.derivatives[0] = p.derivatives[1] = xv;
    };
    // The two forms report the same text, so without clearing, the message of the first call would
    // satisfy the check on the second.
    optim_state().error.clear();
    Marquardt_Step_Obs(twins_v, obs, free_params(2), v, lambda, chi2, ifail, ntrials);
    EXPECT_EQ(ifail, marquardt_singular);
    EXPECT_EQ(ntrials, 1);
    EXPECT_EQ(Optim_Error_Message(), " => Singular matrix!!, problem with parameter no.:    2 -> B");
}

// Places a fixed parameter in the middle of the four fitted ones, so that free and model numbering
// differ from the third on. Code that mixes them up would then write the centre's result into the
// fixed slot.
Fit_Parameter_Vector gauss_vector(const std::vector<double>& start) {
    Fit_Parameter_Vector v;
    const char* names[] = {"Background", "Area", "Fixed", "Centre", "Width"};
    v.count = 5;
    const float values[] = {static_cast<float>(start[0]), static_cast<float>(start[1]), 42.0f,
                            static_cast<float>(start[2]), static_cast<float>(start[3])};
    for (int k = 0; k < 5; ++k) {
        v.names[k] = pad(names[k], 40);
        v.values[k] = values[k];
        // Only index 2 gets code 0. model_index below lists the other four and must change
        // together with this line.
        v.codes[k] = k == 2 ? 0 : 1;
    }
    return v;
}

const std::size_t model_index[] = {0, 1, 3, 4};  // free j -> model k

// Runs the whole cycle loop and checks three things: the minimum it reaches, the text it hands
// back, and the layout of its printed listing. The listing checks rest on cycle 1 being the same
// step as in the single-step test.
TEST(MarquardtFit, GaussianPeakReachesTheScipyMinimum) {
    const Gauss_Fixture f;
    const int n = f.nobs();
    Fit_Parameter_Vector v = gauss_vector(f["start"]);
    Fit_Conditions c;
    c.max_cycles = 40;
    // In percent, and compared with the size of the correlation whatever its sign. It selects just
    // one pair here, as the listing checks at the end require.
    c.corr_threshold = 50;
    std::vector<float> w = f.w, yc(n);
    // The old entries must not survive: the checks below expect the first line to be that of cycle
    // 1.
    std::vector<std::string> text(3, "old");
    float chi2 = 0.0f;
    optim_state().error.clear();
    const auto lines =
        capture([&](int u) { Run_Marquardt_Cycles(gauss_model, f.x, f.y, w, yc, n, c, v, u, chi2, &text); });
    ASSERT_TRUE(c.converged);
    // c was passed in without a free count, so the 4 comes from counting the nonzero codes among
    // five parameters.
    EXPECT_EQ(c.free_count, 4);
    for (int j = 0; j < 4; ++j) {
        const std::size_t k = model_index[j];
        // scipy.optimize.leastsq to 1e-14.
        expect_rel(v.values[k], f["fit_p"][j], 2e-5, "value " + std::to_string(j));
        // sqrt(diag((J^T W J)^-1)) at the minimum (the undamped final pass).
        expect_rel(v.sigmas[k], f["fit_sigma"][j], 1e-3, "sigma " + std::to_string(j));
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(Correlation_Matrix()(i, j), f.corr[i][j], 0.02) << i << "," << j;
    }
    // A fixed parameter passes through the run bit for bit, with a sigma of zero.
    EXPECT_EQ(v.values[2], 42.0f);
    EXPECT_EQ(v.sigmas[2], 0.0f);
    expect_rel(chi2, f["fit_chi2"][0], 1e-4, "chi2");
    // One line per cycle, then the convergence line after them.
    std::size_t cycles = 0;
    while (cycles < text.size() && text[cycles].rfind(" => Cycle No.:", 0) == 0) ++cycles;
    ASSERT_GE(cycles, 2u);
    // The counting loop stops at the first line that is not a cycle line; this makes sure there is
    // one before it is read.
    ASSERT_GT(text.size(), cycles);
    EXPECT_EQ(text[cycles], " => Convergence reached! : Chi2(old)-Chi2(new) < 0.000001 * Chi2(old)");
    EXPECT_EQ(text[0].substr(0, 19), " => Cycle No.:    1");
    // Cycle 1's table: the step of the numpy fixture, column by column
    // (A25 name, I6 model number, a blank, then F16.6 old, change, new,
    // sigma, change/sigma).
    auto head = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind(" => Cycle No.:    1  Chi2 =", 0) == 0; });
    ASSERT_NE(head, lines.end());
    // The last row read is head[5 + 3] = head[8], so more than eight lines must remain from head
    // on. The assertion stops the test before an iterator runs past the end.
    ASSERT_GT(lines.end() - head, 8);
    EXPECT_EQ(head[-2], "");
    EXPECT_EQ(head[-1], "");
    EXPECT_EQ(head[1], "");
    EXPECT_EQ(head[2], "");
    EXPECT_EQ(head[3], "              Name-Par       No.      Old-Value          Change        New-Value         Sigma"
                       "        Change/Sigma");
    EXPECT_EQ(head[4], "");
    const char* names[] = {"Background", "Area", "Centre", "Width"};
    for (int j = 0; j < 4; ++j) {
        const std::string& row = head[5 + j];
        // 25 + 6 + 1 + 5 * 16 = 112 columns. The length must hold before the fixed-column cuts
        // below, as a short row would make substr throw or shift the numbers.
        ASSERT_EQ(row.size(), 25u + 6u + 1u + 5u * 16u) << row;
        EXPECT_EQ(row.substr(0, 25), test::rjust(std::string(" ") + names[j], 25));
        // The table prints the model number counted from 1: Centre is the third free parameter but
        // appears as 3 + 1 = 4.
        EXPECT_EQ(row.substr(25, 7), test::rjust(std::to_string(model_index[j] + 1), 6) + " ");
        double field[5];
        // The numbers start after 25 + 6 + 1 = 32 columns, so field q begins at 32 + 16 q: the old
        // value at 32 and change/sigma at 96.
        for (int q = 0; q < 5; ++q) field[q] = std::stod(row.substr(32 + 16 * q, 16));
        const double step = f["step_b"][j] - f["start"][j];
        // Half a unit of the sixth printed decimal, the most that rounding to F16.6 can add. The
        // start is not computed, so it needs no further allowance.
        EXPECT_NEAR(field[0], f["start"][j], 5e-7);
        EXPECT_NEAR(field[1], step, 2e-4 * std::fabs(step) + 1e-6) << j;
        EXPECT_NEAR(field[2], f["step_b"][j], 2e-4 * std::fabs(step) + 1e-6) << j;
        EXPECT_NEAR(field[3], f["step_sa"][j], 2e-4 * f["step_sa"][j] + 1e-6) << j;
        EXPECT_NEAR(field[4], step / f["step_sa"][j], 1e-3 * std::fabs(step / f["step_sa"][j])) << j;
    }
    // Area and Width correlate at -57% (scipy): listed against 50%.
    const std::string pair = "    Correlation: -57 > 50% for parameters:   " + test::rjust("Area", 40) + " & " +
                             pad("Width", 40);
    EXPECT_NE(std::find(lines.begin(), lines.end(), pair), lines.end());
    // A pair counts once, not again as (Width, Area), and the diagonal of 100% does not count.
    EXPECT_NE(std::find(lines.begin(), lines.end(), " => There are   1 values of Correlation > 50%"), lines.end());
    EXPECT_FALSE(Optim_Error_Flag());
}

// A harder case than the peak: the start is about twice the solution in b1 and a fifth of it in
// b2, and the two columns of the Jacobian differ hugely in scale.
TEST(MarquardtFit, Misra1aFromTheFirstCertifiedStart) {
    // NIST StRD Misra1a: y = b1 (1 - exp(-b2 x)), start 1 = (500, 1e-4).
    const std::vector<float> x = {77.6f, 114.9f, 141.1f, 190.8f, 239.9f, 289.0f, 332.8f,
                                  378.4f, 434.8f, 477.3f, 536.8f, 593.1f, 689.1f, 760.0f};
    const std::vector<float> y = {10.07f, 14.73f, 17.94f, 23.93f, 29.61f, 35.18f, 40.02f,
                                  44.82f, 50.76f, 55.05f, 61.01f, 66.40f, 75.47f, 81.78f};
    const Marquardt_Model misra = [](int, float xv, float& v, core::VecView<const float> p,
                                     core::VecView<float> der) {
        const float e = std::exp(-p[1] * xv);
        v = p[0] * (1.0f - e);
        if (!der.empty()) {
            der[0] = 1.0f - e;
            // At the start and x = 77.6, e is about 0.9923: this derivative is about 38500 while
            // the other is 0.0077. Such a spread is why the matrix has to be scaled before it is
            // solved.
            der[1] = p[0] * xv * e;
        }
    };
    Fit_Parameter_Vector v;
    v.count = 2;
    v.codes[0] = v.codes[1] = 1;
    v.values[0] = 500.0f;
    v.values[1] = 1.0e-4f;
    Fit_Conditions c;
    c.max_cycles = 200;
    // Unit weights make chi2 the plain residual sum over 14 - 2 = 12, which is the square of the
    // certified residual deviation.
    std::vector<float> w(14, 1.0f), yc(14);
    std::vector<std::string> text;
    float chi2 = 0.0f;
    capture([&](int u) { Run_Marquardt_Cycles(misra, x, y, w, yc, 14, c, v, u, chi2, &text); });
    EXPECT_TRUE(c.converged);
    // Certified b1 = 2.3894212918E+02, b2 = 5.5015643181E-04, residual SD^2 =
    // 0.12455138894 / 12; sd(b) = sigma(b) sqrt(chi2): 2.7070075241E+00, 7.2668688436E-06.
    EXPECT_NEAR(v.values[0], 238.94212918, 238.94212918 * 1e-4);
    EXPECT_NEAR(v.values[1], 5.5015643181e-4, 5.5015643181e-4 * 1e-4);
    EXPECT_NEAR(chi2, 0.12455138894 / 12.0, 1e-4 * 0.12455138894 / 12.0);
    // The run's sigmas come from the inverse matrix alone. The certified ones include the residual
    // scatter, so sqrt(chi2), about 0.1019, has to be multiplied in: 26.57 * 0.1019 gives 2.707.
    EXPECT_NEAR(v.sigmas[0] * std::sqrt(chi2), 2.7070075241, 2.7070075241 * 5e-3);
    EXPECT_NEAR(v.sigmas[1] * std::sqrt(chi2), 7.2668688436e-6, 7.2668688436e-6 * 5e-3);
}

// y = p1 at x = 1, 2, 3 (all y = 1, start p1 = 1); p2 "Dead" moves nothing.
struct Dead_Case {
    // yc starts at 9, away from the model's 1, so an Rfact of 0 in the listing shows that the run
    // filled it in.
    std::vector<float> x = {1.0f, 2.0f, 3.0f}, y = {1.0f, 1.0f, 1.0f}, w = {1.0f, 1.0f, 1.0f}, yc = {9, 9, 9};
    Fit_Parameter_Vector v;
    Fit_Conditions c;
    Dead_Case() {
        v.count = 2;
        v.codes[0] = v.codes[1] = 1;
        v.names[0] = pad("Offset", 40);
        v.names[1] = pad("Dead", 40);
        v.values[0] = 1.0f;
        // Any value would fit equally well, as the model ignores it; 5 only has to come back
        // unchanged in the final table.
        v.values[1] = 5.0f;
        c.max_cycles = 5;
        c.corr_threshold = 50;
    }
};

// The listing of a run whose first step fails, both forms; M = diag(3, 0).
std::vector<std::string> failed_run_listing(const std::string& not_reached) {
    // Both forms print these lines, apart from the one passed in. The line with the final chi2 is
    // left out as well, because the two forms give different values; each caller appends its own.
    std::vector<std::string> l = {
        "",
        " -------------------------------------------------",
        " => Marquardt Least Squares Fitting for   5 cycles",
        " -------------------------------------------------",
        "",
        " => Number of observations   :      3",
        " => Number of free parameters:      2",
        " => Range of variable X      : (      1.0000,      3.0000)",
        "",
        not_reached,
        "    If Chi2 is reasonably low, you may have reached the minimum",
        "    within the precision of the machine.                       ",
        "    Otherwise, look at the output file to search for the reason ",
        "    of anomalous behaviour and try to start from new parameters",
        "",
        "",
        " =>  Diagonal elements of LSQ-matrix before inversion",
        "",
        "                 " "    Offset  (  1,  1)        3.000000",
        "                   " "    Dead  (  2,  2)        0.000000",
        // Report: yc = 1 everywhere, Sy = 3: Rex = 100 sqrt((3 - 2)/3) = 57.735.
        "",
        "  Rfact=    0.000   Rwfact=    0.000   Rex=   57.735",
        "",
        "  Final value of Marquardt F-Lambda =            0.001",
        "",
        " => Correlation Matrix: ",
        "",
        "",
        " => There is no correlations greater than 50% ",
        "",
        "",
        "      FINAL LIST OF REFINED PARAMETERS AND STANDARD DEVIATIONS",
        "      --------------------------------------------------------",
        "",
        "",
        "    #   Parameter name                       No.(Model)         Final-Value   Standard Deviation",
        "",
        "    1    " + pad("Offset", 40) + "     1             1.00000             0.00000",
        "    2    " + pad("Dead", 40) + "     2             5.00000             0.00000",
        "",
    };
    return l;
}

TEST(MarquardtFit, FailedFirstStepListing) {
    const std::string ifail_line =
        " => IFAIL /= 0 :   2  => Singular matrix!!, problem with parameter no.:    2 -> Dead";
    {
        // A fresh case for each form, since a run changes the parameters, conditions and
        // calculated values it is given.
        Dead_Case d;
        const Marquardt_Model model = [](int, float, float& v, core::VecView<const float> p,
                                         core::VecView<float> der) {
            v = p[0];
            if (!der.empty()) {
                der[0] = 1.0f;
                der[1] = 0.0f;
            }
        };
        std::vector<std::string> text(2, "old");
        // No step succeeds, so this form hands the caller's chi2 back and prints it. The 2.5 could
        // not come from the data, which the model fits exactly.
        float chi2 = 2.5f;
        const auto lines = capture(
            [&](int u) { Run_Marquardt_Cycles(model, d.x, d.y, d.w, d.yc, 3, d.c, d.v, u, chi2, &text); });
        auto expected = failed_run_listing(" => Marquardt convergence not reached (F-lambda increased too much).");
        expected.push_back(" => Final value of Chi2:    2.5000    ");
        EXPECT_EQ(lines, expected);
        EXPECT_FALSE(d.c.converged);
        // The returned text is shorter than the listing: the reason for the failure, then the
        // verdict, with the two old entries gone.
        EXPECT_EQ(text, (std::vector<std::string>{
                            ifail_line,
                            " => Marquardt convergence not reached (F-lambda increased too much, see output file)."}));
    }
    {
        Dead_Case d;
        Fit_Observations obs;
        obs.count = 3;
        obs.x = d.x;
        obs.y = d.y;
        obs.weights = d.w;
        obs.y_calc = d.yc;
        const Marquardt_Vector_Model model = [](int, float, float& v, Fit_Parameter_Vector& p, bool deriv) {
            v = p.values[0];
            if (deriv) {
                p.derivatives[0] = 1.0f;
                p.derivatives[1] = 0.0f;
            }
        };
        std::vector<std::string> text;
        // The same start as above, but this form evaluates chi2 at the caller's values and must
        // replace the 2.5 by 0.
        float chi2 = 2.5f;
        const auto lines = capture([&](int u) { Run_Marquardt_Cycles_Obs(model, obs, d.c, d.v, u, chi2, &text); });
        // The chi-square at the caller's values, exact here: 0 / max(1, 3 - 2).
        const std::string msg = " => Marquardt convergence not reached! Cycle No.:    1  Last Chi2 =      0.000000"
                                "  Marquardt-Lambda:       0.001000  Ntrials:   0";
        auto expected = failed_run_listing(msg);
        // G13.5 of 0: F9.4 and four blanks.
        expected.push_back(" => Final value of Chi2:    0.0000    ");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(text, (std::vector<std::string>{ifail_line, msg}));
        EXPECT_EQ(chi2, 0.0f);
    }
}

// The undamped solution (-5, 2) is a change of 3 on -2, or 150%, and of 1 on 1, or 100%. The limit
// must be taken on absolute values, or the sign of the offset would spoil the comparison.
TEST(MarquardtFit, DivergenceGuardRestoresNegativeValues) {
    // y = -5 + 2x exactly, start (-2, 1): the first step moves both by far more
    // than 10%, the negative offset included, so both go back each cycle.
    const std::vector<float> x = {0.0f, 1.0f, 2.0f, 3.0f}, y = {-5.0f, -3.0f, -1.0f, 1.0f};
    std::vector<float> w(4, 1.0f), yc(4);
    Fit_Parameter_Vector v;
    v.count = 2;
    v.codes[0] = v.codes[1] = 1;
    v.names[0] = pad("Offset", 40);
    v.names[1] = pad("Slope", 40);
    v.values[0] = -2.0f;
    v.values[1] = 1.0f;
    Fit_Conditions c;
    c.max_cycles = 3;
    // The percentage on the next line takes effect through this switch; the other tests leave it
    // at its default.
    c.limit_changes = true;
    c.change_limit_percent = 10.0f;
    std::vector<std::string> text;
    float chi2 = 0.0f;
    const auto lines =
        capture([&](int u) { Run_Marquardt_Cycles(line_model, x, y, w, yc, 4, c, v, u, chi2, &text); });
    const std::vector<std::string> note = {
        "",
        " => Some parameters have been restored to their initial value ",
        "    because of local divergence (change > 10%)",
        "    Look at the above list for parameters having a '*'",
        "",
    };
    // Looks for the five lines as one unbroken block, so the same lines scattered over the listing
    // would not pass.
    auto at = std::search(lines.begin(), lines.end(), note.begin(), note.end());
    ASSERT_NE(at, lines.end());
    // The cycle table: A25 name with its mark, I6, a blank, old, change, new (F16.6).
    const std::string offset_row = std::string(16, ' ') + " Offset-*" + "     1 " + "       -2.000000" +
                                   "        0.000000" + "       -2.000000";
    // Mark and name together fill the 25 columns: 17 blanks and the 8 characters of " Slope-*".
    // The change reads 0 because the value was put back before the table was printed.
    const std::string slope_row = std::string(17, ' ') + " Slope-*" + "     2 " + "        1.000000" +
                                  "        0.000000" + "        1.000000";
    // Matches only the beginning of the line, leaving the sigma columns unchecked.
    auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& s) { return s.rfind(offset_row, 0) == 0; });
    EXPECT_NE(row, lines.end());
    ASSERT_NE(row + 1, lines.end());
    EXPECT_EQ((row + 1)->substr(0, slope_row.size()), slope_row);
    // Put back in each of the three cycles: the values stay, the name collects
    // one mark per cycle, and the run ends unconverged.
    EXPECT_FALSE(c.converged);
    EXPECT_EQ(v.values[0], -2.0f);
    EXPECT_EQ(v.values[1], 1.0f);
    // The mark is added to the name kept in the shared state and is not removed between cycles,
    // hence three marks after three cycles.
    EXPECT_EQ(optim_state().free_names[0], pad("Offset-*-*-*", 40));
    // One line for each cycle and nothing about convergence, since max_cycles ended the run.
    EXPECT_EQ(text.size(), 3u);
}

TEST(MarquardtFit, ConvergenceTestsAtTheEdges) {
    const std::vector<float> x = {0.0f, 1.0f, 2.0f}, y0 = {0.0f, 0.0f, 0.0f}, y4 = {4.0f, 4.0f, 4.0f};
    std::vector<float> w(3, 1.0f), yc(3);
    auto one_parameter = [](float value) {
        Fit_Parameter_Vector v;
        v.count = 1;
        v.codes[0] = 1;
        v.names[0] = pad("P", 40);
        v.values[0] = value;
        return v;
    };
    const Marquardt_Model constant = [](int, float, float& v, core::VecView<const float> p,
                                        core::VecView<float> der) {
        v = p[0];
        if (!der.empty()) der[0] = 1.0f;
    };
    {   // An exact fit from the start: chi2 = 0 is converged in the first cycle.
        // The start equals the observations, so residuals and chi2 are exactly zero in single
        // precision too.
        Fit_Parameter_Vector v = one_parameter(4.0f);
        Fit_Conditions c;
        c.max_cycles = 5;
        std::vector<std::string> text;
        float chi2 = -1.0f;
        capture([&](int u) { Run_Marquardt_Cycles(constant, x, y4, w, yc, 3, c, v, u, chi2, &text); });
        EXPECT_TRUE(c.converged);
        EXPECT_EQ(chi2, 0.0f);
        // A strict test 0 - 0 < 0.000001 * 0 is false, so a zero chi2 needs to be accepted on its
        // own. No cycle line comes before the message.
        EXPECT_EQ(text, (std::vector<std::string>{
                            " => Convergence reached! : Chi2(old)-Chi2(new) < 0.000001 * Chi2(old)"}));
        EXPECT_EQ(v.values[0], 4.0f);
    }
    {   // After an honest first cycle every trial is worse by 1e-6 of the value:
        // the step fails (ifail 1) with chi2 within 2e-6 of the last, which
        // passes the 0.001% test.
        int passes = 0;
        // The parameter at the latest derivative pass, kept so that later trials can be made
        // slightly worse than that point whatever step they try.
        float start = 0.0f;
        const Marquardt_Model stalling = [&](int i, float, float& v, core::VecView<const float> p,
                                             core::VecView<float> der) {
            if (!der.empty()) {
                // Observation 0 comes once per pass, so this counts derivative passes, one for
                // each cycle.
                if (i == 0) ++passes;
                start = p[0];
                v = p[0];
                der[0] = 1.0f;
                return;
            }
            // The observations are zero, so chi2 grows with the square of the value: a relative
            // 1e-6 in the value becomes 2e-6 in chi2.
            v = passes == 1 ? p[0] : start * (1.0f + 1.0e-6f);
        };
        Fit_Parameter_Vector v = one_parameter(1000.0f);
        Fit_Conditions c;
        c.max_cycles = 5;
        std::vector<std::string> text;
        float chi2 = 0.0f;
        optim_state().error.clear();
        const auto lines =
            capture([&](int u) { Run_Marquardt_Cycles(stalling, x, y0, w, yc, 3, c, v, u, chi2, &text); });
        EXPECT_TRUE(c.converged);
        ASSERT_EQ(text.size(), 3u);
        EXPECT_EQ(text[0].substr(0, 19), " => Cycle No.:    1");
        // Unlike the singular case, a step that finds no better point adds no error message after
        // its code.
        EXPECT_EQ(text[1], " => IFAIL /= 0 :   1");
        // A failed step is judged by the looser limit 0.00001, ten times the one named after a
        // successful step.
        EXPECT_EQ(text[2], " => Convergence reached! : Chi2(old)-Chi2(new) < 0.00001 * Chi2(old)");
        // Cycle 1 moved 1000 by the step 1000/1.001 (lambda 0.001).
        EXPECT_NEAR(v.values[0], 1000.0f - 1000.0f / 1.001f, 1e-3f);
        // The failed step ended above 1e20, so the final pass ran with 5e-21.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  Final value of Marquardt F-Lambda =            0.000"),
                  lines.end());
    }
}

// Repeats the peak fit through the form that passes the full parameter vector to the model. The
// model must therefore pick out the free values itself and put the derivatives back in their
// places.
TEST(MarquardtFit, ObservationFormReachesTheScipyMinimum) {
    const Gauss_Fixture f;
    const int n = f.nobs();
    Fit_Parameter_Vector v = gauss_vector(f["start"]);
    Fit_Observations obs;
    obs.count = n;
    obs.x = f.x;
    obs.y = f.y;
    obs.weights = f.w;
    obs.y_calc.assign(n, 0.0f);
    const Marquardt_Vector_Model model = [](int, float xv, float& yc, Fit_Parameter_Vector& p, bool deriv) {
        // Packs the four values gauss expects and skips index 2, the fixed parameter; the order
        // must match model_index.
        const float q[] = {p.values[0], p.values[1], p.values[3], p.values[4]};
        float d[4];
        // Passing an empty view carries the flag over to gauss, which then leaves d unset, so d
        // may only be read when deriv is true.
        gauss(xv, yc, core::VecView<const float>(q), deriv ? core::VecView<float>(d) : core::VecView<float>());
        if (deriv) {
            for (int j = 0; j < 4; ++j) p.derivatives[model_index[j]] = d[j];
            // The fixed parameter has no effect on the model; its slot is written so that it holds
            // a defined value.
            p.derivatives[2] = 0.0f;
        }
    };
    Fit_Conditions c;
    c.max_cycles = 40;
    c.corr_threshold = 50;
    std::vector<std::string> text;
    float chi2 = 0.0f;
    optim_state().error.clear();
    capture([&](int u) { Run_Marquardt_Cycles_Obs(model, obs, c, v, u, chi2, &text); });
    ASSERT_TRUE(c.converged);
    for (int j = 0; j < 4; ++j) {
        const std::size_t k = model_index[j];
        // The values from before the converging step: within the last step of scipy's.
        expect_rel(v.values[k], f["fit_p"][j], 1e-4, "value " + std::to_string(j));
        // The last accepted step's sigmas, damped by a lambda far below 1.
        expect_rel(v.sigmas[k], f["fit_sigma"][j], 1e-2, "sigma " + std::to_string(j));
    }
    EXPECT_EQ(v.values[2], 42.0f);
    EXPECT_EQ(v.sigmas[2], 0.0f);
    expect_rel(chi2, f["fit_chi2"][0], 1e-4, "chi2");
    EXPECT_FALSE(Optim_Error_Flag());
}

// Each call breaks one rule and the full message is compared, so the order matters: the parameter
// count is put right before the observation arrays are tested.
TEST(MarquardtFit, ImproperInputIsReported) {
    Fit_Parameter_Vector v;
    // One more than the largest count the message allows.
    v.count = 3001;
    Fit_Conditions c;
    c.max_cycles = 1;
    std::vector<float> x(2), y(2), w(2), yc(2);
    float chi2 = 0.0f;
    optim_state().error.clear();
    Run_Marquardt_Cycles(line_model, x, y, w, yc, 2, c, v, 6, chi2);
    EXPECT_EQ(Optim_Error_Message(),
              " => Improper input in Run_Marquardt_Cycles: the number of model parameters lies outside 0..3000");
    // Back inside the allowed range, so that the second call gets past the first check.
    v.count = 1;
    optim_state().error.clear();
    // Claims three observations while the arrays hold two, which has to be refused before the
    // third element is read.
    Run_Marquardt_Cycles(line_model, x, y, w, yc, 3, c, v, 6, chi2);
    EXPECT_EQ(Optim_Error_Message(), " => Improper input in Run_Marquardt_Cycles: no observations, or observation "
                                     "arrays shorter than nobs");
    // A refused call must not leave the conditions marked as converged.
    EXPECT_FALSE(c.converged);
}

}  // namespace
