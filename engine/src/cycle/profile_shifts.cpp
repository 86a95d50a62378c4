// SPDX-License-Identifier: GPL-3.0-or-later
// Profile parameter shifts of a phase in a pattern: the order of the work of
// one call, the shift loop over the MPAR slots with its slot range checks,
// and the pattern header with the range checks of the phase as a whole.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <string_view>

#include "../setup/setup_output.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/cycle/profile_steps.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/services.hpp"

namespace kestrel::engine {

namespace {

std::size_t ix(int k) { return static_cast<std::size_t>(k - 1); }

// The slots of the phase in the pattern (slot s at [s - 1]).
struct Slots {
    std::array<float, MPAR>& value;
    std::array<float, MPAR>& multiplier;
    const std::array<int, MPAR>& number;
    float& v(int s) { return value[ix(s)]; }
    float& m(int s) { return multiplier[ix(s)]; }
};

Slots slots_of(Engine_Job& job, const Profile_Call& pc) {
    Phase_Params_Block& b = job.state.r.phase_params[ix(pc.Pattern)].ref();
    return {b.Par_Value[ix(pc.Phase)], b.Par_Code[ix(pc.Phase)], b.Par_Number[ix(pc.Phase)]};
}

// A warning of a range check: the text on the screen and as one line of the
// listing, whatever the listing flag says.
void range_warning(std::string_view text) {
    Write_Message(text);
    setup_out::listing(text);
}

// The least value of the Gaussian FWHM squared U tan^2(theta) + V tan(theta)
// + W over the 2theta range of the pattern.
float least_gaussian_width2(const Pattern_Control& pat, float U, float V, float W) {
    constexpr float rad = 3.14159265f / 360.0f;  // 2theta in degrees to theta in radians
    const float t0 = std::tan(std::clamp(pat.Thmin, 0.0f, 179.0f) * rad);
    const float t1 = std::tan(std::clamp(pat.Thmax, 0.0f, 179.0f) * rad);
    auto h2 = [&](float t) { return (U * t + V) * t + W; };
    float least = std::min(h2(t0), h2(t1));
    if (U > 0.0f) {
        const float tv = -V / (2.0f * U);
        if (tv > t0 && tv < t1) least = std::min(least, h2(tv));
    }
    return least;
}

// The step of U, V, W (slots 3-5) is limited where it would make the
// Gaussian width squared negative in the pattern's range, or more negative
// than it was: the three shifts are halved (at most ten times, then taken
// back) until it does not. Where the width squared is negative the width is
// fixed at a bound, which carries no derivative, so the normal equations do
// not see a step into that region. The limit acts on this cycle's step alone
// (multipliers and standard deviations are kept).
void limit_gaussian_width_step(const Pattern_Control& pat, Slots& s, Profile_Call& pc) {
    float old[3], step[3];
    for (int j = 0; j < 3; ++j) {
        step[j] = pc.Prof_Shift[ix(3 + j)];
        old[j] = s.v(3 + j) - step[j];
    }
    const float before = least_gaussian_width2(pat, old[0], old[1], old[2]);
    float f = 1.0f;
    auto worse = [&](float g) {
        const float after = least_gaussian_width2(pat, old[0] + g * step[0], old[1] + g * step[1], old[2] + g * step[2]);
        return after < 0.0f && after < before;
    };
    if (!worse(f)) return;
    int halvings = 0;
    while (worse(f) && halvings < 10) f *= 0.5f, ++halvings;
    if (worse(f)) f = 0.0f;
    for (int j = 0; j < 3; ++j) {
        s.v(3 + j) = old[j] + f * step[j];
        pc.Prof_Shift[ix(3 + j)] = f * step[j];
    }
    std::string text = " WARNING, FWHM(G)^2 < 0 in the range: shifts of U, V, W multiplied by";
    text += core::fmt_fixed(f, 9, 6);
    range_warning(text);
}

}  // namespace

// ---- The shift loop -------------------------------------------------------------

void Profile_Slot_Shifts(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Run_Control& run = job.state.r.run;
    const Pattern_Control& pat = job.state.r.pattern[ix(pc.Pattern)];
    const int npr = job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Npr;
    const int n_refined = run.Refined_Parameter_Count;
    // One flag per refined parameter, however many the dimensions allow.
    if (n_refined > 0 && call.Param_Done.size() < static_cast<std::size_t>(n_refined))
        call.Param_Done.resize(static_cast<std::size_t>(n_refined), 0);
    pc.Prof_Shift.assign(MPAR, 0.0f);
    pc.Prof_Sigma.assign(MPAR, 0.0f);
    Slots s = slots_of(job, pc);
    const bool pv_like = npr == 7 || npr == 4;
    const bool tof = pat.Uni == 1;
    // The Gaussian width of a 2theta profile phase (slots 3-5 of an
    // integrated-intensity phase are scale factors); not under box limits,
    // as the slot checks.
    const bool width_check = run.Nre == 0 && pat.Uni == 0 &&
                             std::abs(job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Irf) != 4;

    // A check of a value that must not be negative: fixed value and
    // standard deviation, multiplier halved for the following cycles.
    auto fix_negative = [&](int slot, float value, float sigma, std::string_view text) {
        if (s.v(slot) >= 0.0f) return;
        s.v(slot) = value;
        pc.Prof_Sigma[ix(slot)] = sigma;
        s.m(slot) *= 0.5f;
        range_warning(text);
    };
    // The same, back to the value before this cycle.
    auto restore_negative = [&](int slot, std::string_view text) {
        if (s.v(slot) >= 0.0f) return;
        s.v(slot) -= pc.Prof_Shift[ix(slot)];
        pc.Prof_Sigma[ix(slot)] = 0.0f;
        s.m(slot) *= 0.5f;
        range_warning(text);
    };

    // A parameter number beyond the flags (a code out of range) is never recorded.
    auto record = [&](int i) {
        const int p = s.number[ix(i)];
        if (p != 0 && static_cast<std::size_t>(p) <= call.Param_Done.size())
            Record_Parameter(job, call, p, s.m(i), s.v(i), pc.Prof_Sigma[ix(i)], pc.Prof_Shift[ix(i)]);
    };

    // U, V and W are recorded once the width they make together is checked,
    // after slot 5 (refined or not).
    auto finish_widths = [&]() {
        if (width_check) limit_gaussian_width_step(pat, s, pc);
        for (int j = 3; j <= 5; ++j) record(j);
    };

    for (int i = 1; i <= MPAR; ++i) {
        const int p = s.number[ix(i)];
        if (p == 0) {
            if (i == 5) finish_widths();
            continue;
        }
        const float m = s.m(i);
        pc.Prof_Sigma[ix(i)] = std::fabs(m * std::sqrt(std::fabs(Covariance_Of(job, p, p))));
        pc.Prof_Shift[ix(i)] = run.R_pr * m * Shift_Of(job, p);
        if (run.Nre != 0 && p <= n_refined) {
            Apply_Shift(job, s.v(i), pc.Prof_Shift[ix(i)], m, p, call.out_of_limits);
        } else {
            s.v(i) += pc.Prof_Shift[ix(i)];
            switch (i) {
                case 15:
                    if (pv_like) fix_negative(15, 0.0001f, 1.0f, " WARNING, parameter X < 0, fixed to 0.0001: Multiplier divided by 2");
                    break;
                case 33:
                    if (pv_like)
                        fix_negative(33, 0.00001f, 1.0f,
                                     " WARNING, parameter L_Aniso_Strain < 0, fixed to 0.00001: Multiplier divided by 2");
                    break;
                case 16:
                    if (pv_like) fix_negative(16, 0.0001f, 1.0f, " WARNING, parameter Y < 0, fixed to 0.0001: Multiplier divided by 2");
                    break;
                case 41:
                    if (tof && pat.Iabscor == 4)
                        fix_negative(41, 0.0001f, 1.0f,
                                     " WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2");
                    break;
                case 47:
                    if (tof && pat.Res == 0)
                        restore_negative(47, " WARNING, Lorentzian gamma-1 < 0, fixed to previous value: Multiplier divided by 2");
                    break;
                case 4:
                    if (tof && pat.Res == 0)
                        restore_negative(4, " WARNING, Gaussian sigma-1 < 0, fixed to previous value: Multiplier divided by 2");
                    break;
                default:
                    break;
            }
        }
        if (i >= 3 && i <= 5) {
            if (i == 5) finish_widths();
            continue;
        }
        record(i);
    }
}

// ---- Pattern header and range checks of the phase -------------------------------

void Phase_Range_Checks(Engine_Job& job, const Cycle_Call& call, const Profile_Call& pc) {
    const Pattern_Control& pat = job.state.r.pattern[ix(pc.Pattern)];
    const int irf = job.state.r.phase_pattern[ix(pc.Pattern)][ix(pc.Phase)].Irf;
    const std::string_view header = irf == 4 ? " ==> SCALE, EXTINCTION, CELL PARAMETERS FOR PATTERN#"
                                             : " ==> PROFILE PARAMETERS FOR PATTERN#";
    if (call.list_out) setup_out::listing_f("(/,A,I3)", header, pc.Pattern);
    if (call.list_sum) setup_out::summary_f("(/,A,I3)", header, pc.Pattern);

    Slots s = slots_of(job, pc);
    // A value set and its multiplier halved, with the listing line.
    auto fix = [&](int slot, float value, std::string_view listing_text) {
        s.v(slot) = value;
        s.m(slot) *= 0.5f;
        setup_out::listing(listing_text);
    };
    constexpr std::string_view scale_fixed = " WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2";
    constexpr std::string_view scale_fixing = " Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts";

    if (std::abs(irf) == 4) {
        // The scale-factor slots of an integrated-intensity phase, in order;
        // slot 12 is scale factor number 6.
        constexpr int scale_slots[] = {1,  2,  3,  4,  5,  12, 20, 21, 22, 23, 24, 25, 26, 27,
                                       28, 29, 30, 31, 32, 33, 34, 36, 37, 38};
        for (int slot : scale_slots) {
            if (s.v(slot) >= 0.0f) continue;
            Write_Message_Value(" WARNING, Negative Scale factor number:", slot == 12 ? 6 : slot, 0.0f, 1);
            Write_Message(scale_fixing);
            fix(slot, 1.0e-10f, scale_fixed);
        }
        return;
    }
    if (s.v(1) < 0.0f) {
        Write_Message_Value(" WARNING, Negative Scale factor for phase:", pc.Phase, 0.0f, 1);
        Write_Message(scale_fixing);
        fix(1, 1.0e-10f, scale_fixed);
    }
    if (pat.Uni == 1 && s.v(17) < 0.0f) {
        Write_Message_Value(" WARNING, Negative Extinction for phase:", pc.Phase, 0.0f, 1);
        Write_Message(" Program is fixing Extinction to 0.0001 and dividing by 2 the multiplier of shifts");
        fix(17, 0.0001f, " WARNING, Extinction <0, fixed to 0.0001: Multiplier divided by 2");
    }
    if (pat.Uni == 1 && pat.Iabscor == 4 && s.v(41) < 0.0f) {
        Write_Message(" WARNING, Absorption parameter < 0, fixed to 0.0001: Multiplier divided by 2");
        fix(41, 0.0001f, " WARNING, Absorption <0, fixed to 0.0001: Multiplier divided by 2");
    }
    if (s.v(13) < 0.0f) {
        constexpr std::string_view t = " WARNING, Pref. Or. parameter < 0, fixed to 0.0: Multiplier divided by 2";
        Write_Message(t);
        fix(13, 0.0f, t);
    }
    if (s.v(13) > 1.0f) {
        constexpr std::string_view t = " WARNING, Fraction Pref. Or. parameter > 1, fixed to 1.0: Multiplier divided by 2";
        Write_Message(t);
        fix(13, 1.0f, t);
    }
    if (pat.Nor == 1 && s.v(12) < 0.0f) {
        constexpr std::string_view t = " WARNING, M-D Pref. Or. parameter < 0, fixed to 1.0: Multiplier divided by 2";
        Write_Message(t);
        fix(12, 1.0f, t);
    }
}

// ---- One call -------------------------------------------------------------------

void Profile_Shifts(Engine_Job& job, Cycle_Call& call, int k, int n) {
    Profile_Call pc;
    pc.Pattern = k;
    pc.Phase = n;
    // The cell as it stands, until the cell rebuilding gives the new one.
    pc.Cell_Work = job.state.r.phase_pattern[ix(k)][ix(n)].Cell_Parameters;
    const bool integrated = std::abs(job.state.r.phase_pattern[ix(k)][ix(n)].Irf) == 4;

    Profile_Slot_Shifts(job, call, pc);
    if (k == 1) Further_Parameter_Listing(job, call, pc);
    Phase_Range_Checks(job, call, pc);
    Propagation_Vector_Shifts(job, call, pc);
    Rebuild_Phase_Cell(job, call, pc);
    if (call.list_out) {
        Profile_Parameter_Listing(job, pc);
        Scale_And_Shape_Listing(job, pc);
        Propagation_Vector_Listing(job, call, pc);
    }
    if (call.list_sum && !integrated) Cell_And_Vector_Summary(job, call, pc);
    if (call.list_sum) {
        if (integrated) Integrated_Overall_Summary(job, call, pc);
        else Profile_Parameter_Summary(job, call, pc);
    }
    Phase_Dependent_Shifts(job, call, pc);
    Multiaxial_Preferred_Orientation(job, call, pc);
    Additional_Shift_Parameters(job, call, pc);
    // The microstructure stage: strain and size blocks interleave.
    Additional_Strain_Parameters(job, call, pc);
    Anisotropic_Size_Parameters(job, call, pc);
    Anisotropic_Strain_Parameters(job, call, pc);
    Generalized_Size_Parameters(job, call, pc);
    Special_Reflection_Parameters(job, call, pc);
}

}  // namespace kestrel::engine
