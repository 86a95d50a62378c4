// SPDX-License-Identifier: GPL-3.0-or-later
// The choice of a pattern's peak and point routines by its calculation mode.
#include <algorithm>

#include "kestrel/engine/profile/calc_modes.hpp"
#include "kestrel/engine/services.hpp"
#include "kestrel/engine/state.hpp"

namespace kestrel::engine {
namespace {

constexpr CW_Mode_Routines Routine_Mode{Calc_Profile_Routine, Prepare_Routine_Peak_Terms, Profile_Shape_Routine};
constexpr CW_Mode_Routines PV_Mode{Calc_Profile_PV_Mode, Prepare_PV_Mode_Peak_Terms, Profile_Shape_PV_Mode};

}  // namespace

const CW_Mode_Routines* Calc_Mode_Routines(int mode) noexcept {
    if (Is_Routine_Mode(mode)) return &Routine_Mode;
    if (Is_PV_Mode(mode)) return &PV_Mode;
    return nullptr;
}

int Pattern_Calculation_Mode(const Engine_Job& job, int pattern) noexcept {
    const auto& st = job.state;
    if (pattern < 1 || pattern > static_cast<int>(st.r.pattern.size()) ||
        pattern > static_cast<int>(st.r.setup.pattern.size()))
        return 0;
    if (st.r.pattern[static_cast<std::size_t>(pattern - 1)].Uni != 0) return 0;
    return st.r.setup.pattern[static_cast<std::size_t>(pattern - 1)].Calculation_Mode;
}

CW_Pattern_Setup Prepare_Calc_Mode_Pattern(const Engine_Job& job, int pattern, int mode,
                                           const Structure_Factor_Kernels& kernels) {
    CW_Pattern_Setup s = Prepare_CW_Pattern(job, pattern, kernels);
    if (Is_PV_Mode(mode))
        for (CW_Phase_Setup& ph : s.Phases) {
            ph.Npr = Npr_TCH_PVoigt;
            ph.Ph_Shift = 0;
        }
    return s;
}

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
