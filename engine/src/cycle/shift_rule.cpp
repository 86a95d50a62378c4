// SPDX-License-Identifier: GPL-3.0-or-later
// The shift rule by which every refinable value follows its refined
// parameter, the box limits of the parameters named in the control file's
// limits block, and the report of the parameters clamped at a limit.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/profile/cw_profile.hpp"
#include "../setup/setup_output.hpp"

namespace kestrel::engine {
namespace {

// Element p (from 1) of a per-parameter array stored from [0]; null outside.
template <class T>
T* param_at(Engine_Array<T>& a, int p) {
    return p >= 1 && static_cast<std::size_t>(p) <= a.data.size() ? &a.data[static_cast<std::size_t>(p - 1)] : nullptr;
}
template <class T>
const T* param_at(const Engine_Array<T>& a, int p) {
    return p >= 1 && static_cast<std::size_t>(p) <= a.data.size() ? &a.data[static_cast<std::size_t>(p - 1)] : nullptr;
}

}  // namespace

float Relaxation_Factor(const Engine_Job& job, Relaxation_Family family) {
    const Run_Control& run = job.state.r.run;
    switch (family) {
    case Relaxation_Family::Atoms: return run.R_at;
    case Relaxation_Family::Anisotropic: return run.R_an;
    case Relaxation_Family::Profile: return run.R_pr;
    case Relaxation_Family::Global: return run.R_gl;
    }
    return 1.0f;
}

Shift_Record Shift_Value(Engine_Job& job, Cycle_Call& call, float& value, int p, float m, Relaxation_Family family,
                         float refuse_above) {
    if (p < 1) return {};  // a fixed value
    const Run_Control& run = job.state.r.run;
    float sigma = std::fabs(m) * std::sqrt(std::fabs(Covariance_Of(job, p, p)));
    float shift = m * Relaxation_Factor(job, family) * Shift_Of(job, p);
    if (refuse_above > 0.0f && std::fabs(shift) > refuse_above) shift = sigma = 0.0f;
    if (run.Nre != 0 && p <= run.Refined_Parameter_Count) Apply_Shift(job, value, shift, m, p, call.out_of_limits);
    else value += shift;
    Record_Parameter(job, call, p, m, value, sigma, shift);
    return {shift, sigma};
}

void Record_Parameter(Engine_Job& job, Cycle_Call& call, int p, float m, float value, float sigma, float shift) {
    if (p < 1 || !(m > 0.0f)) return;
    // One flag per refined parameter: the caller sizes them by the count of
    // refined parameters; a number beyond them grows the flags.
    const auto need = static_cast<std::size_t>(std::max(p, job.state.r.run.Refined_Parameter_Count));
    if (call.Param_Done.size() < need) call.Param_Done.resize(need, 0);
    std::uint8_t& done = call.Param_Done[static_cast<std::size_t>(p - 1)];
    if (done != 0) return;
    done = 1;
    Dynamic_Arrays& a = job.arrays;
    const auto P = static_cast<std::size_t>(p);
    if (P < a.VALX.data.size()) a.VALX.data[P] = value;
    if (P < a.SVALX.data.size()) a.SVALX.data[P] = sigma;
    if (float* d = param_at(a.DVX, p)) *d = shift;
}

void Apply_Shift(Engine_Job& job, float& value, float shift, float multiplier, int p, int& out_of_limits) {
    Dynamic_Arrays& a = job.arrays;
    const int* limited = param_at(a.NUMPAR, p);
    int* applied = param_at(a.IANA, p);
    float* stored = param_at(a.SHF, p);
    const float* low = param_at(a.VLIM1, p);
    const float* high = param_at(a.VLIM2, p);
    const float old = value;
    if (!limited || *limited == 0 || !applied || !stored || !low || !high) {
        value = old + shift;
        return;
    }
    if (*applied == 1) {
        value = old + *stored * multiplier;
        return;
    }
    // A value with multiplier 0 does not follow the parameter: it moves by
    // its own (zero) shift and leaves the stored shift to the next value of
    // the parameter, which could not be had from it (change / 0).
    if (multiplier == 0.0f) {
        value = old + shift;
        return;
    }
    const float moved = old + shift;
    int clamped = 0;
    if (moved < *low) {
        value = *low;
        clamped = -p;
    } else if (moved > *high) {
        value = *high;
        clamped = p;
    } else {
        value = moved;
    }
    if (clamped != 0) {
        ++out_of_limits;
        if (int* slot = param_at(a.JPOUT, out_of_limits)) *slot = clamped;
    }
    *applied = 1;
    *stored = (value - old) / multiplier;
}

void Check_Parameter_Limits(const Engine_Job& job, bool list_sum, int out_of_limits, int n_refined) {
    (void)n_refined;
    const Dynamic_Arrays& a = job.arrays;
    if (job.state.r.run.Nre == 0 || out_of_limits <= 0) return;
    const int count = std::min<int>(out_of_limits, static_cast<int>(a.JPOUT.data.size()));
    const auto heading = setup_out::records("(/,A,/)", " => WARNING!! the following parameters have gone out of limits!");
    setup_out::put(Listing_Unit, heading);
    if (list_sum) setup_out::put(Summary_Unit, heading);
    for (int k = 1; k <= count; ++k) {
        const int entry = a.JPOUT.data[static_cast<std::size_t>(k - 1)];
        const int p = std::abs(entry);
        const float* limit = entry < 0 ? param_at(a.VLIM1, p) : param_at(a.VLIM2, p);
        const auto line = setup_out::records("(A,I3,A,F10.4)", "  -> Parameter no.: ", p, " Fixed to: ",
                                             limit ? *limit : 0.0f);
        if (list_sum) setup_out::put(Summary_Unit, line);
        setup_out::put(Listing_Unit, line);
    }
    setup_out::listing(" ");
    if (list_sum) setup_out::summary(" ");
}

}  // namespace kestrel::engine
