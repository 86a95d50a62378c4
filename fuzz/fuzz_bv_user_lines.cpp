// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the bond-valence user lines (the pairs a user gives for
// cations the built-in tables lack). Input: a first byte choosing the fill
// (bit 0: energy parameters instead of d0 and B0; bit 1: the soft tables),
// then the lines (at most 64 lines of 256 characters). The configuration
// holds NA+1 (in every table) and XX+2 (in none, so the user lines are
// applied), with the anions O-2 and, for d0 and B0, CL-1. A fill that sets
// no error must leave square tables of the configuration's size, symmetric,
// every cation-anion value finite, and every B0 of a cation-anion pair above
// 0 (s = exp((d0 - d)/B0) defined).
#include "harness.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace kt = kestrel::tables;
namespace fuzz = kestrel::fuzz;

kt::Atom_Config_List configuration(bool energy) {
    kt::Atom_Config_List c;
    c.Species = {"NA+1", "XX+2", "O-2 "};
    if (!energy) c.Species.push_back("CL-1");
    c.Cation_Count = 2;
    c.Anion_Count = static_cast<int>(c.Species.size()) - 2;
    c.Species_Count = static_cast<int>(c.Species.size());
    return c;
}

void check_table(const kt::BV_Square_Table<float>& t, int n, int cations, bool positive,
                 const char* name) {
    if (t.size() != n) {
        fuzz::invariant_violated("bv_user_lines", std::string(name) + " is not of the configuration's size");
        return;
    }
    for (int c = 1; c <= cations; ++c)
        for (int a = cations + 1; a <= n; ++a) {
            const float v = t(c, a);
            if (!std::isfinite(v) || (positive && !(v > 0.0f)))
                fuzz::invariant_violated("bv_user_lines", std::string(name) + " holds an unusable pair value");
            if (!(t(a, c) == v))
                fuzz::invariant_violated("bv_user_lines", std::string(name) + " is not symmetric");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool energy = (data[0] & 1) != 0;
    const bool soft = (data[0] & 2) != 0;
    const std::vector<std::string> lines = fuzz::split_lines(fuzz::as_text(data + 1, size - 1, 65536), 64, 256);
    const kt::Atom_Config_List config = configuration(energy);
    kt::Clear_BVS_Error();
    kt::Free_BV_Pair_Tables();
    if (energy)
        kt::Fill_BVEL_Pair_Table(config, lines, soft);
    else
        kt::Fill_BVS_Pair_Table(config, lines, soft);
    if (!kt::BVS_Error()) {
        const int n = config.Species_Count, cations = config.Cation_Count;
        if (energy) {
            check_table(kt::BVEL_Nc(), n, cations, false, "BVEL_Nc");
            check_table(kt::BVEL_R0(), n, cations, false, "BVEL_R0");
            check_table(kt::BVEL_Rcut(), n, cations, false, "BVEL_Rcut");
            check_table(kt::BVEL_D0(), n, cations, false, "BVEL_D0");
            check_table(kt::BVEL_Rmin(), n, cations, false, "BVEL_Rmin");
            check_table(kt::BVEL_Alpha(), n, cations, false, "BVEL_Alpha");
        } else {
            check_table(kt::BVS_D0(), n, cations, false, "BVS_D0");
            check_table(kt::BVS_B0(), n, cations, true, "BVS_B0");
        }
    }
    kt::Clear_BVS_Error();
    kt::Free_BV_Pair_Tables();
    return 0;
}
