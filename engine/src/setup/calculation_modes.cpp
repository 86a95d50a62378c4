// SPDX-License-Identifier: GPL-3.0-or-later
// The calculation mode of every pattern: whether the cycle may take one of
// its fast profile routines, written for plain nuclear phases, instead of the
// general one; decided from the phases that contribute to the pattern.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {
namespace {

using namespace setup_out;

// Chooses a mode number for every pattern in two steps: each contributing phase is classified by
// itself, then the pattern gets a fast mode only if its phases agree. The number indexes this
// table, whose names are padded to 15 characters. Entries from 10 on serve patterns whose
// contributing phases all have Npr 7, so adding 10 to a mode moves it to its counterpart there.
// The result is kept in the set-up state and written to the listing.
constexpr std::array<const char*, 19> Mode_Names = {
    "CM_GENERAL     ", "CM_NEUTRONS_N  ", "CM_NEUTRONS_NM ", "CM_NEUTRONS_MIC", "CM_NEUTRONS_RB ",
    "CM_XRAYS       ", "CM_XRAYS_MIC   ", "CM_XRAYS_RB    ", "CM_PROFILEMATCH", "CM_GENERAL     ",
    "CM_PSEUDO_VOIGT", "PV_NEUTRONS_N  ", "PV_NEUTRONS_NM ", "PV_NEUTRONS_MIC", "PV_NEUTRONS_RB ",
    "PV_XRAYS       ", "PV_XRAYS_MIC   ", "PV_XRAYS_RB    ", "PV_PROFILEMATCH",
};

// The mode of phase j in pattern i (both 0-based).
int phase_mode(const Engine_State& st, int i, int j) {
    const Phase_Control& ph = st.r.phase[static_cast<std::size_t>(j)];
    const Phase_Pattern& pp = st.r.phase_pattern[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    const int npr = pp.Npr, jtyp = pp.Jtyp;
    // Npr 7 counts as plain only when the pattern's Uni is 0; 5 and 12 count whatever the Uni.
    const bool plain = ph.Size_Model == 0 && ph.Str == 0 && ph.Strain_Model == 0 &&
                       (npr == 5 || npr == 12 || (npr == 7 && st.r.pattern[static_cast<std::size_t>(i)].Uni == 0));
    switch (ph.Jbt) {
    case 4:
        if (jtyp == 0 || jtyp == 2) return 7;
        // Negative Jtyp values are accepted here, while the group below sends them to the general
        // mode 0.
        if (jtyp == 1 || jtyp == 3 || jtyp == -1 || jtyp == -3) return 4;
        return 0;
    case 0:
    case 2:
    case -2:
    case 3:
    case -3:
        if (jtyp == 0 || jtyp == 2) return plain ? 5 : 6;
        if (jtyp == 1 || jtyp == 3) return plain ? 1 : 3;
        return 0;
    case 1:
    // Neither Jtyp nor the plain test matters for these phases.
    case -1: return 2;
    default: return 0;
    }
}

}  // namespace

// A number outside the table gets the general name instead of reading past the end.
std::string Calculation_Mode_Name(int mode) {
    if (mode < 0 || mode >= static_cast<int>(Mode_Names.size())) return "CM_GENERAL     ";
    return Mode_Names[static_cast<std::size_t>(mode)];
}

void Set_Calculation_Modes(Engine_Job& job) {
    Engine_State& st = job.state;
    auto& setup = st.r.setup.pattern;
    const bool optimise = (st.kept.header.Opt & 1) != 0;
    const int n_phases = std::clamp(st.r.run.Nph, 0, NPHT);
    listing(" ");
    // Clears every slot, also those beyond the job's patterns, so no mode from an earlier set-up
    // remains.
    for (auto& s : setup) s.Calculation_Mode = 0;
    for (int i = 0; i < job.Pattern_Count(); ++i) {
        if (!optimise) continue;
        // Base 10 survives while each contributing phase has Npr 7; a single other profile brings
        // it to 0.
        int base = 10;
        bool all_one = true, all_five = true, any = false;
        for (int j = 0; j < n_phases; ++j) {
            const Phase_Pattern& pp = st.r.phase_pattern[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
            if (pp.Contribution == 0) continue;
            any = true;
            if (pp.Npr != 7) base = 0;
            const int m = phase_mode(st, i, j);
            all_one = all_one && m == 1;
            all_five = all_five && m == 5;
        }
        // Both flags are still true when no phase contributes, hence the test of any. Two phases
        // of mode 5 with Npr 7 give 10 + 5 = 15; if one of them were mode 1, the result would be
        // 10.
        const int bonus = !any ? 0 : all_one ? 1 : all_five ? 5 : 0;
        setup[static_cast<std::size_t>(i)].Calculation_Mode = base + bonus;
    }
    if (!optimise) {
        listing(" => No optimization for routine tasks");
        return;
    }
    listing(" => Optimizations for routine tasks applied:");
    for (int i = 0; i < job.Pattern_Count(); ++i)
        listing_f("(A,I3,2X,A)", " => Calculation mode for patter#: ", i + 1,
                  Calculation_Mode_Name(setup[static_cast<std::size_t>(i)].Calculation_Mode));
    listing(" ");
}

}  // namespace kestrel::engine
