// SPDX-License-Identifier: GPL-3.0-or-later
// The solution of a cycle as the families read it: the variance-covariance
// element and the shift of a refined parameter.
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job.hpp"

namespace kestrel::engine {

float Covariance_Of(const Engine_Job& job, int p, int q) {
    const auto& a = job.arrays.RJAC;
    if (!a.allocated || p < 1 || q < 1 || p > a.extent[0] || q > a.extent[1]) return 0.0f;
    return a.data[static_cast<std::size_t>((p - 1) + (q - 1) * a.extent[0])];
}

float Shift_Of(const Engine_Job& job, int p) {
    const auto& v = job.arrays.VX;
    if (!v.allocated || p < 1 || p > v.size()) return 0.0f;
    return v.data[static_cast<std::size_t>(p - 1)];
}

}  // namespace kestrel::engine
