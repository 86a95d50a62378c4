// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up's rescaling of an integrated-intensity phase whose scale factor
// is fixed while other parameters are refined: the moment amplitudes with a
// code of its magnetic atoms are multiplied by the square root of the ratio
// of observed to calculated values (the calculated values go with the
// moments squared). Which slots hold amplitudes depends on the phase's kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "laue_fixture.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {
namespace {

using test::Laue_Job;

// Slot s of an atom starts at 1 + s; every slot 6..15 but slot 10 has a code.
void fill_atom(Atom_Entry& a) {
    for (int s = 1; s <= 18; ++s) {
        a.Atom_Value[static_cast<std::size_t>(s - 1)] = 1.0f + static_cast<float>(s);
        a.Atom_Code[static_cast<std::size_t>(s - 1)] = s >= 6 && s <= 15 && s != 10 ? 1.0f : 0.0f;
    }
}

TEST(FlippingRescale, MomentAmplitudesOfEachPhaseKindWhenTheScaleIsFixed) {
    struct Case {
        const char* what;
        int jbt, isy, hel;
        std::vector<int> scaled;  // the slots multiplied by sqrt(4) = 2 (slot 10 has no code)
    };
    // The amplitudes by the atom-slot layout of each kind: Cartesian
    // components Rx Ry Rz Ix Iy Iz in 6-11 (Jbt 1, 10); the spherical form
    // Rmom RPhi RThet Imon IPhi IThet (Jbt -1, -10), of which the moduli 6
    // and 9 scale and the angles do not; basis coefficients C1..C6 in 6-11
    // and C7..C9 in 13-15 (Isy -2); helix amplitudes Mr, Mi in 6, 7 (Hel 2).
    const Case cases[] = {
        {"Jbt 1 components", 1, 0, 0, {6, 7, 8, 9, 11}},
        {"Jbt 10 components", 10, 0, 0, {6, 7, 8, 9, 11}},
        {"Jbt -1 spherical", -1, 0, 0, {6, 9}},
        {"Jbt -10 spherical", -10, 0, 0, {6, 9}},
        {"Jbt 1 basis functions", 1, -2, 0, {6, 7, 8, 9, 11, 13, 14, 15}},
        {"Jbt -1 helix", -1, 0, 2, {6, 7}},
        {"Jbt 1 helix", 1, 0, 2, {6, 7}},
        {"Jbt 5 cone: not rescaled", 5, 0, 0, {}},
        {"Jbt 0 nuclear: nothing to rescale", 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Laue_Job j(2);
        auto& st = j.job->state;
        st.r.pattern[0].Uni = 0;
        st.r.run.Refined_Parameter_Count = 5;
        for (int p = 0; p < 2; ++p) {
            st.r.phase[static_cast<std::size_t>(p)].Jbt = c.jbt;
            st.r.phase[static_cast<std::size_t>(p)].Isy = c.isy;
            st.r.phase[static_cast<std::size_t>(p)].Hel = c.hel;
        }
        // Phase 1 has atoms 1 and 2, phase 2 atom 3.
        st.r.phase[0].Nat = 2;
        st.r.phase[1].Nat = 1;
        for (int a = 0; a < 3; ++a) fill_atom(st.r.atoms[static_cast<std::size_t>(a)]);
        j.par(1, 1) = 3.0f;  // the fixed scale keeps its value
        // Phase 1 is 300 % off, phase 2 only 20 %.
        Rescale_Flipping_Phases(*j.job, 1, {4.0f, 1.2f});
        EXPECT_FLOAT_EQ(j.par(1, 1), 3.0f);
        for (int a = 0; a < 3; ++a)
            for (int s = 1; s <= 18; ++s) {
                const bool scaled =
                    a < 2 && std::find(c.scaled.begin(), c.scaled.end(), s) != c.scaled.end();
                const float want = (1.0f + static_cast<float>(s)) * (scaled ? 2.0f : 1.0f);
                EXPECT_FLOAT_EQ(st.r.atoms[static_cast<std::size_t>(a)].Atom_Value[static_cast<std::size_t>(s - 1)],
                                want)
                    << "atom " << a + 1 << " slot " << s;
            }
    }
}

TEST(FlippingRescale, RefinedScaleOrNothingRefinedLeavesTheMoments) {
    struct Case {
        bool scale_refined;
        int refined_total;
    };
    for (const Case& c : {Case{true, 4}, Case{false, 0}}) {
        Laue_Job j;
        auto& st = j.job->state;
        st.r.pattern[0].Uni = 0;
        st.r.phase[0].Jbt = 10;
        st.r.phase[0].Nat = 1;
        st.r.run.Refined_Parameter_Count = c.refined_total;
        fill_atom(st.r.atoms[0]);
        j.par(1, 1) = 3.0f;
        auto& block = st.r.phase_params[0].ref();
        block.Par_Code[0][0] = 1.0f;
        if (c.scale_refined) block.Par_Number[0][0] = 1;
        Rescale_Flipping_Phases(*j.job, 1, {4.0f});
        EXPECT_FLOAT_EQ(j.par(1, 1), 12.0f) << c.refined_total;
        for (int s = 1; s <= 18; ++s)
            EXPECT_FLOAT_EQ(st.r.atoms[0].Atom_Value[static_cast<std::size_t>(s - 1)], 1.0f + static_cast<float>(s))
                << "slot " << s;
    }
}

}  // namespace
}  // namespace kestrel::engine
