// SPDX-License-Identifier: GPL-3.0-or-later
// The multi-axial March-Dollase preferred orientation of a phase in a
// pattern: the checks of each axis's parameter and fraction after the
// cycle's shift, the last fraction derived from the others (equal fractions
// when they cannot add up to 1), and the listing of the axes.
#include <algorithm>
#include <array>
#include <string_view>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/cycle/cycle_families.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "profile_family_lines.hpp"

namespace kestrel::engine {

using profile_family::Family_Slots;
using profile_family::ix;
using profile_family::put_text;
using profile_family::Values;

namespace {

// A warning on the screen and as one line of the listing, whatever the
// listing flag says.
void warn(std::string_view text) {
    Write_Message(text);
    setup_out::listing(text);
}

}  // namespace

void Multiaxial_Preferred_Orientation(Engine_Job& job, Cycle_Call& call, Profile_Call& pc) {
    const Engine_State& st = job.state;
    const int nor = st.r.pattern[ix(pc.Pattern)].Nor;
    if (nor != 2 && nor != 3) return;
    const Phase_Profile_Pattern& pp = st.r.profile_pattern[ix(pc.Pattern)][ix(pc.Phase)];
    // The reader allows 5 axes; a count outside 0..5 is held to it so that
    // the slots 85..94 and the direction table are never left.
    const int naxes = std::clamp(pp.Pref_Axis_Count, 0, Max_Pref_Axes);
    Family_Slots f{job, pc};
    auto r_slot = [](int k) { return 83 + 2 * k; };
    auto f_slot = [](int k) { return 84 + 2 * k; };

    std::array<float, Max_Pref_Axes> saved_value{}, saved_sigma{}, saved_fraction{}, saved_fraction_sigma{};
    for (int k = 1; k <= naxes; ++k) {
        const std::size_t i = ix(k);
        saved_sigma[i] = f.sigma(r_slot(k));
        saved_value[i] = f.value(r_slot(k));
        saved_fraction[i] = f.value(f_slot(k));
        saved_fraction_sigma[i] = f.sigma(f_slot(k));
        if (saved_value[i] < 0.0f || saved_value[i] > 3.0f) {
            warn(" WARNING, March-Dollase parameter diverging, fixed to previous value: Multiplier divided by 2");
            f.value_ref(r_slot(k)) -= f.shift(r_slot(k));
            f.multiplier_ref(r_slot(k)) *= 0.5f;
        }
        if (saved_fraction[i] < 0.0f || saved_fraction[i] > 1.0f) {
            warn(" WARNING, Multi-axial MD fraction parameter diverging, fixed to previous value: Multiplier divided by 2");
            f.value_ref(f_slot(k)) -= f.shift(f_slot(k));
            f.multiplier_ref(f_slot(k)) *= 0.5f;
        }
    }
    if (naxes >= 1) {
        // The last fraction is 1 minus the others as this cycle's shift left them.
        float s = 0.0f;
        for (int k = 1; k < naxes; ++k) s += saved_fraction[ix(k)];
        const float last = 1.0f - s;
        f.value_ref(f_slot(naxes)) = last;
        saved_fraction[ix(naxes)] = last;
        if (last < 0.0f) {
            warn(" WARNING, Inconsistent Multi-axial MD fraction parameters, fixing all to 1.0/naxes");
            for (int k = 1; k <= naxes; ++k) f.value_ref(f_slot(k)) = 1.0f / static_cast<float>(naxes);
        }
    }

    auto listing = [&](int unit) {
        put_text(unit, true, "(//A)", " =>  March-Dollase multi-axial model for preferred orientation ");
        Values().add_text("     Number of Preferred Orientation Directions: ").integer(naxes).to(unit, true, "(A,I5)");
        if (nor == 3)
            Values()
                .add_text("     Number of Steps for Integration of cones around (hkl): ")
                .integer(pp.N_Int_steps)
                .to(unit, true, "(A,I5)");
        put_text(unit, true, "(A)", "     Pref-hkl         March-Dollase(r)          Fraction  ");
        for (int k = 1; k <= naxes; ++k) {
            const std::size_t i = ix(k);
            const Profile_Direction& u = pp.Pref_Directions[i];
            Values()
                .real(u[0])
                .real(u[1])
                .real(u[2])
                .real(saved_value[i])
                .real(saved_sigma[i])
                .real(saved_fraction[i])
                .real(saved_fraction_sigma[i])
                .to(unit, true, "(3F6.2,2(F12.4,F9.4))");
        }
    };
    if (call.list_out) listing(Listing_Unit);
    if (call.list_sum) listing(Summary_Unit);
}

}  // namespace kestrel::engine
