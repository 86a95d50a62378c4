// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/optim/fit_chi2.hpp"

#include "kestrel/core/fixed_text.hpp"

#include "optim_errors.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::optim {

using detail::improper;

// Sums w[i] * (a[i] - b[i])^2 over the first n points and divides by divisor, which counts as 1
// when it is zero or negative. A difference of 2 with weight 0.5 adds 2. An n beyond the shortest
// array is reported and cut to it; n of 0 or less gives 0.
float Weighted_Chi2(int divisor, int n, core::VecView<const float> a, core::VecView<const float> w,
                    core::VecView<const float> b) {
    if (n > std::min({a.size(), w.size(), b.size()})) {
        improper("Weighted_Chi2", "the arrays are shorter than n");
        n = static_cast<int>(std::min({a.size(), w.size(), b.size()}));
    }
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float d = a[i] - b[i];
        sum += w[i] * d * d;
    }
    return sum / static_cast<float>(std::max(1, divisor));
}

bool diverges_from(float free_value, float v, float limit) noexcept {
    // Relative to |v|: a negative stored value diverges like a positive one.
    const float av = std::fabs(v);
    // The test on av comes first, so a stored value of practically zero neither divides nor counts
    // as diverging. With v = -2 and limit 0.5, a free value of -3.2 is off by 0.6 and diverges.
    return av > 1.0e-7f && std::fabs(free_value - v) / av > limit;
}

// k counts free parameters and i is the position in the full model vector; the two differ as soon
// as a fixed parameter precedes this one.
void mark_restored_parameter(int k, int i, float v) {
    Optim_State& st = optim_state();
    std::string name(core::trim_right(st.free_names[static_cast<std::size_t>(k)]));
    name += "-*";
    st.free_names[static_cast<std::size_t>(k)] = core::fixed(name, fit_name_length);
    st.model_new_values[static_cast<std::size_t>(i)] = v;
    st.model_shifts[static_cast<std::size_t>(i)] = 0.0f;
}

void Restore_Diverging_Parameters(core::VecView<float> x, core::VecView<float> shifts, bool& restored,
                                  const Fit_Conditions& conditions, const Fit_Parameter_Vector& parameters) {
    restored = false;
    const float limit = 0.01f * conditions.change_limit_percent;
    const int np = std::clamp(parameters.count, 0, max_fit_parameters);
    int k = 0;
    for (int i = 0; i < np; ++i) {
        if (parameters.codes[static_cast<std::size_t>(i)] == 0) continue;
        if (k >= x.size() || k >= shifts.size()) break;
        const float v = parameters.values[static_cast<std::size_t>(i)];
        if (diverges_from(x[k], v, limit)) {
            restored = true;
            x[k] = v;
            shifts[k] = 0.0f;
            mark_restored_parameter(k, i, v);
        }
        // Moves on only for parameters with a nonzero code, which keeps k in step with x and
        // shifts, where fixed parameters have no entry.
        ++k;
    }
}

void Forward_Diff_Jacobian(const Forward_Diff_Residual& residual, int m, int n, core::VecView<float> x,
                           core::VecView<const float> fvec, core::MatView<float> fjac, int& iflag,
                           float epsfcn) {
    constexpr float epsmch = 1.1920929e-7f;
    if (n > x.size() || m > fvec.size() || m > fjac.rows() || n > fjac.cols()) {
        improper("Forward_Diff_Jacobian", "x, fvec or fjac is smaller than m and n ask");
        return;
    }
    const float eps = std::sqrt(std::max(epsfcn, epsmch));
    std::vector<float> work(static_cast<std::size_t>(std::max(m, 0)));
    for (int j = 0; j < n; ++j) {
        const float temp = x[j];
        float h = eps * std::fabs(temp);
        // The step is relative to x[j], about 6.9e-4 for x[j] = 2 with the smallest eps; at zero
        // it would vanish and divide by zero below, so eps itself is used.
        if (h == 0.0f) h = eps;
        x[j] = temp + h;
        residual(m, n, x, core::VecView<float>(work), iflag);
        if (iflag < 0) return;
        x[j] = temp;
        for (int i = 0; i < m; ++i) fjac(i, j) = (work[static_cast<std::size_t>(i)] - fvec[i]) / h;
    }
}

}  // namespace kestrel::optim
