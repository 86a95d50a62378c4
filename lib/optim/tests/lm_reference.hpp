// SPDX-License-Identifier: GPL-3.0-or-later
// The reference values of tests/data/lm_reference.txt (written by
// tools/optim/lm_reference.py from scipy and numpy) and the test problems
// they belong to.
#pragma once

#include "kestrel/core/views.hpp"
#include "kestrel/optim/lm_fit.hpp"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lm_test {

inline const std::map<std::string, std::vector<double>>& reference() {
    static const std::map<std::string, std::vector<double>> table = [] {
        std::map<std::string, std::vector<double>> t;
        std::ifstream in(std::string(KESTREL_OPTIM_TEST_DATA) + "/lm_reference.txt");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream is(line);
            std::string key;
            is >> key;
            double v;
            while (is >> v) t[key].push_back(v);
        }
        return t;
    }();
    return table;
}

inline const std::vector<double>& fixture(const std::string& key) {
    static const std::vector<double> none;
    const auto it = reference().find(key);
    return it == reference().end() ? none : it->second;
}

// NIST Misra1a: y = b1 (1 - exp(-b2 x)), 14 points.
inline const float misra_x[14] = {77.6f,  114.9f, 141.1f, 190.8f, 239.9f, 289.0f, 332.8f,
                                  378.4f, 434.8f, 477.3f, 536.8f, 593.1f, 689.1f, 760.0f};
inline const float misra_y[14] = {10.07f, 14.73f, 17.94f, 23.93f, 29.61f, 35.18f, 40.02f,
                                  44.82f, 50.76f, 55.05f, 61.01f, 66.40f, 75.47f, 81.78f};

// Residuals y - model and their Jacobian for the three problems; p is the
// parameter point, f and J the outputs (J only when want_jacobian). The
// models are evaluated in double and rounded, so that the single-precision
// fit is not swamped by cancellation in the residuals (Misra1a's residuals
// are 1e-3 of its terms).
inline void misra(kestrel::core::VecView<const float> p, kestrel::core::VecView<float> f,
                  kestrel::core::MatView<float> J, bool want_jacobian) {
    const double b1 = p[0], b2 = p[1];
    for (int i = 0; i < 14; ++i) {
        const double x = misra_x[i], e = std::exp(-b2 * x);
        if (want_jacobian) {
            J(i, 0) = static_cast<float>(-(1.0 - e));
            J(i, 1) = static_cast<float>(-b1 * x * e);
        } else {
            f[i] = static_cast<float>(misra_y[i] - b1 * (1.0 - e));
        }
    }
}

inline void rosenbrock(kestrel::core::VecView<const float> p, kestrel::core::VecView<float> f,
                       kestrel::core::MatView<float> J, bool want_jacobian) {
    const double x1 = p[0], x2 = p[1];
    if (want_jacobian) {
        J(0, 0) = static_cast<float>(-20.0 * x1);
        J(0, 1) = 10.0f;
        J(1, 0) = -1.0f;
        J(1, 1) = 0.0f;
    } else {
        f[0] = static_cast<float>(10.0 * (x2 - x1 * x1));
        f[1] = static_cast<float>(1.0 - x1);
    }
}

// A Gaussian on a linear background, 51 points at x = 0.2 i.
inline void peak(kestrel::core::VecView<const float> p, kestrel::core::VecView<float> f,
                 kestrel::core::MatView<float> J, bool want_jacobian) {
    const std::vector<double>& y = fixture("peak_y");
    const double a = p[0], c = p[1], s = p[2], b0 = p[3], b1 = p[4];
    for (int i = 0; i < 51; ++i) {
        const double x = static_cast<float>(i * 0.2);  // the abscissae as the fixture rounds them
        const double u = (x - c) / s, e = std::exp(-0.5 * u * u);
        if (want_jacobian) {
            J(i, 0) = static_cast<float>(-e);
            J(i, 1) = static_cast<float>(-a * e * (x - c) / (s * s));
            J(i, 2) = static_cast<float>(-a * e * (x - c) * (x - c) / (s * s * s));
            J(i, 3) = -1.0f;
            J(i, 4) = static_cast<float>(-x);
        } else {
            f[i] = static_cast<float>(y[static_cast<std::size_t>(i)] - (a * e + b0 + b1 * x));
        }
    }
}

using Problem_Fn = void (*)(kestrel::core::VecView<const float>, kestrel::core::VecView<float>,
                            kestrel::core::MatView<float>, bool);

struct Problem {
    const char* name;
    int m, n;
    std::vector<float> start;
    Problem_Fn fn;
};

inline const std::vector<Problem>& problems() {
    static const std::vector<Problem> list = {
        {"misra1a", 14, 2, {500.0f, 1.0e-4f}, misra},
        {"rosenbrock", 2, 2, {-1.2f, 1.0f}, rosenbrock},
        {"peak", 51, 5, {8.0f, 4.6f, 1.0f, 0.5f, 0.0f}, peak},
    };
    return list;
}

// A problem as the drivers' routines: the Jacobian one evaluates the
// residuals for iflag 1 and the Jacobian for 2; the residual one evaluates
// for any iflag but 0.
inline kestrel::optim::LM_Jacobian_Routine jacobian_routine(Problem_Fn fn) {
    using namespace kestrel::core;
    return [fn](int, int, VecView<const float> x, VecView<float> f, MatView<float> J, int& iflag) {
        if (iflag == 1) fn(x, f, J, false);
        if (iflag == 2) fn(x, f, J, true);
    };
}
inline kestrel::optim::LM_Residual_Routine residual_routine(Problem_Fn fn) {
    using namespace kestrel::core;
    return [fn](int, int, VecView<const float> x, VecView<float> f, int& iflag) {
        if (iflag != 0) fn(x, f, MatView<float>(), false);
    };
}

}  // namespace lm_test
