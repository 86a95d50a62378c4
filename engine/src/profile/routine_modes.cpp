// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of a pattern's peak and point routines by its calculation mode.
#include <algorithm>

#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/job/state.hpp"

namespace kestrel::engine {
namespace {

// Both tables have static storage, so the addresses Calc_Mode_Routines hands out stay valid for
// the whole run.
constexpr CW_Mode_Routines Routine_Mode{Calc_Profile_Routine, Prepare_Routine_Peak_Terms, Profile_Shape_Routine};
constexpr CW_Mode_Routines PV_Mode{Calc_Profile_PV_Mode, Prepare_PV_Mode_Peak_Terms, Profile_Shape_PV_Mode};

}  // namespace

// Null means that the mode belongs to neither family; Pattern_Calculation_Mode relies on this to
// skip the exclusion test.
const CW_Mode_Routines* Calc_Mode_Routines(int mode) noexcept {
    if (Is_Routine_Mode(mode)) return &Routine_Mode;
    if (Is_PV_Mode(mode)) return &PV_Mode;
    return nullptr;
}

// Returns true when the pattern uses a feature that bars it from the mode. The 1-based pattern is
// not range-checked here, so callers must do that first, as Pattern_Calculation_Mode does.
bool Calc_Mode_Leaves_Out(const Engine_Job& job, int pattern, int mode) noexcept {
    const auto& st = job.state;
    const int n0 = pattern - 1;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const bool routine = Is_Routine_Mode(mode);
    // The instrumental Gaussian term of a resolution file.
    if (routine && pc.Res != 0) return true;
    for (int p0 = 0; p0 < std::min(st.r.run.Nph, NPHT); ++p0) {
        const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(p0)];
        // A phase that does not contribute to this pattern cannot bar it, whatever its other
        // settings.
        if (pp.Contribution == 0) continue;
        if (pp.Ph_Shift != 0) return true;
        if (!routine) continue;
        const auto& ph = st.r.phase[static_cast<std::size_t>(p0)];
        if (ph.Nvk != 0 || ph.ModS != 0 || pp.Nsp_Ref != 0) return true;
        // The strain coefficient xi of the pseudo-Voigt mixing.
        if (Phase_Param(st, n0, p0, phase_slot::Strain_Xi) != 0.0f ||
            Phase_Param_Number(st, n0, p0, phase_slot::Strain_Xi) != 0)
            return true;
    }
    return false;
}

// Gives 0 for a pattern out of range, with Uni set or left out by its mode. A mode of neither
// family is returned as it is set.
int Pattern_Calculation_Mode(const Engine_Job& job, int pattern) noexcept {
    const auto& st = job.state;
    if (pattern < 1 || pattern > static_cast<int>(st.r.pattern.size()) ||
        pattern > static_cast<int>(st.r.setup.pattern.size()))
        return 0;
    if (st.r.pattern[static_cast<std::size_t>(pattern - 1)].Uni != 0) return 0;
    const int mode = st.r.setup.pattern[static_cast<std::size_t>(pattern - 1)].Calculation_Mode;
    if (Calc_Mode_Routines(mode) && Calc_Mode_Leaves_Out(job, pattern, mode)) return 0;
    return mode;
}

CW_Pattern_Setup Prepare_Calc_Mode_Pattern(const Engine_Job& job, int pattern, int mode,
                                           const Structure_Factor_Kernels& kernels) {
    CW_Pattern_Setup s = Prepare_CW_Pattern(job, pattern, kernels);
    if (Is_PV_Mode(mode))
        for (CW_Phase_Setup& ph : s.Phases) {
            // Only the returned setup is changed; the job is const here and keeps its own profile
            // code and shift.
            ph.Npr = Npr_TCH_PVoigt;
            ph.Ph_Shift = 0;
        }
    return s;
}

// Phases that are not present are not tested, and the first illegal one raises the message and
// ends the check.
bool Check_Calc_Mode_Pattern(const CW_Pattern_Setup& setup, int mode) {
    if (!Is_Routine_Mode(mode)) return true;
    for (const CW_Phase_Setup& ph : setup.Phases)
        if (ph.Present && ph.Npr != Npr_PVoigt && ph.Npr != Npr_TCH_PVoigt && ph.Npr != Npr_PVoigt_Axial) {
            Stop_Warning_Box(" Illegal profile function request", 1);
            return false;
        }
    return true;
}

}  // namespace kestrel::engine
