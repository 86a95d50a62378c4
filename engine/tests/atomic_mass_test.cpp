// SPDX-License-Identifier: GPL-3.0-or-later
// The formula mass of a phase recomputed at the end of a job: from the
// refined occupancies when the set-up computed ATZ, and left alone when the
// control file's ATZ is the one the analysis uses.
#include "kestrel/engine/outputs/final_writers.hpp"
#include "phase_listing_a_fixture.hpp"

using namespace kestrel::engine;
using namespace kestrel::engine::test;

TEST_F(Phase_Listing_Test, AtomicMassFollowsRefinedOccupancies) {
    struct Case {
        float given, expected;
    };
    // Cl refined to half its site: M = 4 (22.98977 + 0.5 35.453) = 162.865,
    // the normaliser (the full Na site) 1, ATZ = M. A given ATZ of 500 stays.
    for (const Case c : {Case{0.0f, 162.865f}, Case{500.0f, 500.0f}}) {
        SCOPED_TRACE(c.given);
        job = small_job(1);
        // NaCl in Fm-3m (G = 192, both sites m = 4; weights Na 22.98977,
        // Cl 35.453): the set-up computes 233.771 or keeps the given value.
        const float occ = 4.0f / 192.0f;
        set_phase(1, "F M -3 M", {5.64f, 5.64f, 5.64f, 90, 90, 90},
                  {{"Na", "NA+1", 0, 0, 0, 0.5f, occ, 0}, {"Cl", "CL-1", 0.5f, 0.5f, 0.5f, 0.75f, occ, 0}});
        phase(1).ATZ = c.given;
        Write_Crystal_Atoms(*job, 1);
        ASSERT_TRUE(Write_Phase_Content(*job, 1));
        EXPECT_NEAR(phase(1).ATZ, c.given > 0 ? c.given : 233.771f, 0.01f);
        st().r.atoms[1].Atom_Value[4] = 2.0f / 192.0f;
        Atomic_Mass(*job, 1);
        EXPECT_NEAR(phase(1).ATZ, c.expected, 0.01f);
        listing();
        summary();
    }
}
