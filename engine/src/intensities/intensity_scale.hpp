// SPDX-License-Identifier: GPL-3.0-or-later
// The scale rule of an integrated-intensity phase, shared by the cycle's
// single-crystal and Laue calculations: a scale factor per ICOD, or with
// domains the overall scale times the fraction of the domain ICOD names
// (the fractions add up to 1), with the derivatives of a calculated value.
#pragma once

#include <algorithm>
#include <array>
#include <span>

#include "intensity_common.hpp"

namespace kestrel::engine::intensity_detail {

// The scale rule of one phase: a scale factor per ICOD, or the overall scale
// times the fraction of the domain given by ICOD (the fractions add up to 1).
struct Scale_Rule {
    bool domains = false;
    int N = 0;
    float S = 1.0f;
    int S_number = 0;
    std::array<float, 25> fraction{};
    std::array<int, 25> fraction_number{};
};

inline Scale_Rule scale_rule(const Engine_Job& job, int n, int p) {
    Scale_Rule r;
    const int N = std::min(job.state.r.phase[ix(p - 1)].N_Domains, 24);
    if (N <= 0) return r;
    r.domains = true;
    r.N = N;
    r.S = par(job, n, p, 1);
    r.S_number = par_number(job, n, p, 1);
    float sum = 0.0f;
    for (int d = 1; d < N; ++d) {
        r.fraction[ix(d)] = par(job, n, p, Scale_Factor_Slot(d + 1));
        r.fraction_number[ix(d)] = par_number(job, n, p, Scale_Factor_Slot(d + 1));
        sum += r.fraction[ix(d)];
    }
    r.fraction[ix(N)] = 1.0f - sum;
    return r;
}

inline float scale_of(const Engine_Job& job, const Scale_Rule& rule, int n, int p, int m) {
    if (!rule.domains) return par(job, n, p, Scale_Factor_Slot(m));
    return rule.S * rule.fraction[ix(std::clamp(m, 1, 24))];
}

// The scale-factor (or domain-fraction) derivatives of a calculated value v
// of scale number (domain) m.
inline void scale_derivatives(const Engine_Job& job, const Scale_Rule& rule, int n, int p, int m, float v,
                       std::span<float> d) {
    const int np = static_cast<int>(d.size());
    auto set = [&](int q, float x) {
        if (q >= 1 && q <= np) d[ix(q - 1)] = x;
    };
    auto add = [&](int q, float x) {
        if (q >= 1 && q <= np) d[ix(q - 1)] += x;
    };
    if (!rule.domains) {
        for (int k = 1; k <= 24; ++k)
            if (k == m) set(par_number(job, n, p, Scale_Factor_Slot(k)), v);
        return;
    }
    const int dd = std::clamp(m, 1, 24);
    set(rule.S_number, rule.fraction[ix(dd)] * v);
    if (dd == rule.N) {
        for (int e = 1; e < rule.N; ++e) add(rule.fraction_number[ix(e)], -v * rule.S);
    } else if (dd < rule.N) {
        add(rule.fraction_number[ix(dd)], v * rule.S);
    }
}

}  // namespace kestrel::engine::intensity_detail
