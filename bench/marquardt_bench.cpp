// SPDX-License-Identifier: GPL-3.0-or-later
// One Marquardt step of a 20-parameter peak model (a linear background and
// six Gaussian peaks) over 5000 points: Marquardt_Step (derivative pass,
// normal matrix, scaled damped inverse, one trial) against the same step
// written with Eigen (Jacobian stored, J^T W J by a matrix product, LLT
// inverse). The ratio of the two times is the figure of merit.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <cmath>
#include <vector>

#include "kestrel/optim/marquardt.hpp"

namespace ko = kestrel::optim;
namespace kc = kestrel::core;

namespace {

constexpr int npoints = 5000;
constexpr int npeaks = 6;
// Two background terms and three per peak: 2 + 3 x 6 = 20.
constexpr int npar = 2 + 3 * npeaks;

// y = b0 + b1 x + sum of A exp(-((x - c)/s)^2 / 2).
inline void peak_model(float x, float& y, const float* p, float* der) {
    // Both benchmarks evaluate this same function, so the ratio compares the steps and not two
    // models. A null der asks for the value alone, as the trial evaluation does.
    y = p[0] + p[1] * x;
    if (der) {
        der[0] = 1.0f;
        der[1] = x;
    }
    for (int k = 0; k < npeaks; ++k) {
        // Each peak holds amplitude, centre and width in that order; peak 2 starts at p[8].
        const float* q = p + 2 + 3 * k;
        const float u = (x - q[1]) / q[2];
        const float g = std::exp(-0.5f * u * u);
        y += q[0] * g;
        if (der) {
            der[2 + 3 * k] = g;
            // With u = (x - c)/s, du/dc = -1/s and dg/du = -u g; the two signs cancel. The width
            // has du/ds = -u/s, hence one more factor u in the next line.
            der[3 + 3 * k] = q[0] * g * u / q[2];
            der[4 + 3 * k] = q[0] * g * u * u / q[2];
        }
    }
}

struct Problem {
    std::vector<float> x, y, w, start;
    Problem() : x(npoints), y(npoints), w(npoints), start(npar) {
        std::vector<float> truth(npar);
        truth[0] = 20.0f;
        truth[1] = 0.01f;
        for (int k = 0; k < npeaks; ++k) {
            // Centres run from 10 to 85 in steps of 15 and widths from 0.8 to 1.3, so the peaks
            // lie inside the 0 to 100 range and hardly overlap.
            truth[2 + 3 * k] = 500.0f + 100.0f * k;
            truth[3 + 3 * k] = 10.0f + 15.0f * k;
            truth[4 + 3 * k] = 0.8f + 0.1f * k;
        }
        for (int i = 0; i < npoints; ++i) {
            x[i] = 100.0f * i / npoints;
            peak_model(x[i], y[i], truth.data(), nullptr);
            // The background is at least 20 and the peaks add to it, so the division is always
            // defined.
            w[i] = 1.0f / y[i];
        }
        // Odd parameters start 2% high and even ones 1% low: the first centre goes from 10 to
        // 10.2, the second from 25 to 24.75. No true value is zero, so all of them are shifted.
        for (int j = 0; j < npar; ++j) start[j] = truth[j] * (j % 2 ? 1.02f : 0.99f);
    }
};

const Problem& problem() {
    static const Problem p;
    return p;
}

void BM_Marquardt_Step(benchmark::State& state) {
    const Problem& pb = problem();
    const ko::Marquardt_Model model = [](int, float xv, float& yc, kc::VecView<const float> p,
                                         kc::VecView<float> der) {
        // An empty derivative view becomes the null pointer that peak_model takes as value only.
        peak_model(xv, yc, p.data(), der.empty() ? nullptr : der.data());
    };
    ko::Fit_Conditions c;
    c.free_count = npar;
    std::vector<float> w = pb.w, a(npar), sa(npar), yc(npoints);
    int ifail = 0, ntrials = 0;
    for (auto _ : state) {
        // Parameters and damping are set again in each pass; otherwise later passes would start
        // from an already improved point and time a different step.
        a = pb.start;
        float lambda = 0.001f, chi2 = 0.0f;
        ko::Marquardt_Step(model, pb.x, pb.y, w, npoints, c, a, sa, lambda, yc, chi2, ifail, ntrials);
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    // The Eigen version makes exactly one trial, so the times compare only if this step did the
    // same.
    if (ifail != 0 || ntrials != 1) state.SkipWithError("the step did not take one accepted trial");
}
BENCHMARK(BM_Marquardt_Step)->Unit(benchmark::kMicrosecond);

void BM_Eigen_Marquardt_Step(benchmark::State& state) {
    const Problem& pb = problem();
    Eigen::Map<const Eigen::VectorXf> y(pb.y.data(), npoints), w(pb.w.data(), npoints);
    Eigen::MatrixXf jac(npoints, npar);
    Eigen::VectorXf yc(npoints), a(npar), b(npar), der(npar);
    Eigen::MatrixXf m(npar, npar), s(npar, npar), sinv(npar, npar);
    float chi2 = 0.0f;
    for (auto _ : state) {
        a = Eigen::Map<const Eigen::VectorXf>(pb.start.data(), npar);
        for (int i = 0; i < npoints; ++i) {
            peak_model(pb.x[i], yc[i], a.data(), der.data());
            jac.row(i) = der.transpose();
        }
        m.noalias() = jac.transpose() * (w.asDiagonal() * jac);
        const Eigen::VectorXf beta = jac.transpose() * (w.cwiseProduct(y - yc));
        // Divided by the degrees of freedom, 5000 - 20 = 4980.
        const float chi2_0 = (w.array() * (y - yc).array().square()).sum() / (npoints - npar);
        const Eigen::VectorXf d = m.diagonal().cwiseSqrt();
        // Scaling brings the diagonal to 1: diagonal terms 4 and 9 with an off-diagonal 3 give
        // 3/(2 x 3) = 0.5. The damping then acts alike on parameters of very different size.
        s = m.cwiseQuotient(d * d.transpose());
        // The 0.001 must equal the lambda given to Marquardt_Step.
        s.diagonal().array() = 1.0f + 0.001f;
        sinv = s.llt().solve(Eigen::MatrixXf::Identity(npar, npar));
        // The inverse belongs to the scaled matrix, so the gradient is divided by d before the
        // product and the shift again after it.
        b = a + (sinv * beta.cwiseQuotient(d)).cwiseQuotient(d);
        for (int i = 0; i < npoints; ++i) peak_model(pb.x[i], yc[i], b.data(), nullptr);
        chi2 = (w.array() * (y - yc).array().square()).sum() / (npoints - npar);
        // The trial replaces the start only if chi-squared has not risen.
        if (chi2 <= chi2_0) a = b;
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Eigen_Marquardt_Step)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
