// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/tables/bv_costs.hpp"

#include "kestrel/tables/bv_pairs.hpp"

#include "kestrel/crystal/coordination.hpp"

#include <algorithm>
#include <cmath>

namespace kestrel::tables {
namespace {

// x^18 from squares: x^2, x^4, x^8, then x^2 x^8 x^8.
inline float pow18(float x) noexcept {
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x8 = x4 * x4;
    return x2 * x8 * x8;
}

// Both deviation sums are gathered in the one pass, so Cost_BVS can choose between mean and rms
// afterwards. like collects the terms between ions of equal sign, which never enter the valence V.
struct Deviation_Sums {
    float absolute = 0.0f;  // sum of w |V - |q||
    float squared = 0.0f;   // sum of w (V - |q|)^2
    float like = 0.0f;      // repulsion (Cost_BVS) or Coulomb sum
};

// One pass over the atoms and their neighbour lists. coulomb selects the
// like-signed term of Cost_BVS_Coulomb (and no exclusion mark).
Deviation_Sums deviation_sums(Atom_Config_List& config, bool coulomb) noexcept {
    Deviation_Sums sums;
    // Tolerance is a percentage: 20 gives f = 0.2 and k = 1.2, so radii that add up to 2.0 bond up
    // to a distance of 2.4. A value of 0.1 or less counts as not set and falls back to 20 percent.
    float f = config.Tolerance * 0.01f;
    if (f <= 0.001f) f = 0.2f;
    const float k = 1.0f + f;
    const float repulsion_scale = coulomb ? 1.0f : 0.8f;

    const crystal::Coordination_Data& ct = crystal::Coordination_Tables();
    const BV_Square_Table<float>& d0 = BVS_D0();
    const BV_Square_Table<float>& b0 = BVS_B0();
    // The counts are public fields, so each is limited to the length of the array it indexes.
    const int n_atoms = std::min<int>(config.Atom_Count, static_cast<int>(config.Atoms.size()));
    const int n_species = std::min<int>(config.Species_Count, static_cast<int>(config.Eff_Radius.size()));
    auto valid_species = [&](int s) { return s >= 1 && s <= n_species; };

    for (int i = 0; i < n_atoms; ++i) {
        crystal::Atom_Record& a = config.Atoms[static_cast<std::size_t>(i)];
        // The mark leaves the atom out only as a centre: it still counts as a neighbour of others,
        // and its own Free_Values[2] keeps its earlier value.
        if (!coulomb && a.Free_Values[4] > 0.01f) continue;
        const float qi = a.Charge;
        const bool negative = qi < 0.0f;
        const int si = a.Indices[0];
        float v = 0.0f, c = 0.0f;
        // An atom without a valid species number gathers no valence, so its whole |q| enters as
        // deviation.
        if (valid_species(si)) {
            const float ri = config.Eff_Radius[static_cast<std::size_t>(si - 1)];
            const int n_neigh = i < ct.Atom_Count
                                    ? std::min(ct.Neighbour_Count[static_cast<std::size_t>(i)],
                                               ct.Max_Neighbours)
                                    : 0;
            for (int j = 0; j < n_neigh; ++j) {
                const std::size_t slot = ct.slot(j, i);
                const int nb = ct.Neighbour_Atom[slot];
                if (nb < 1 || nb > n_atoms) continue;
                const crystal::Atom_Record& b = config.Atoms[static_cast<std::size_t>(nb - 1)];
                const int sj = b.Indices[0];
                if (!valid_species(sj)) continue;
                const float rsum = ri + config.Eff_Radius[static_cast<std::size_t>(sj - 1)];
                const float d = ct.Neighbour_Dist[slot];
                // A charge of 0 counts as positive here. In the Coulomb form both terms are added,
                // q q'/d and the 18th power; otherwise only the power, with radii scaled by 0.8.
                // For rsum = 2.0 that term is 1 at d = 1.6 and about 4e-6 at d = 3.2, so it acts
                // as a soft wall.
                if ((b.Charge < 0.0f) == negative) {
                    if (coulomb) sums.like += qi * b.Charge / d;
                    sums.like += pow18(repulsion_scale * rsum / d);
                } else if (d <= k * rsum) {
                    const float o = b.Free_Values[0];
                    // A neighbour at exactly d0 adds its full occupancy o to the valence, a nearer
                    // one more and a farther one less, falling by a factor e for each b0.
                    v += o * std::exp((d0(si, sj) - d) / b0(si, sj));
                    c += o;
                }
            }
        }
        // Stores the sum of neighbour occupancies, an effective coordination number, as a side
        // result of the cost.
        a.Free_Values[2] = c;
        const float dev = v - std::fabs(qi);
        const float w = static_cast<float>(a.Mult) * a.Free_Values[0];
        sums.absolute += w * std::fabs(dev);
        sums.squared += w * (dev * dev);
    }
    return sums;
}

}  // namespace

// Both forms are percentages of a valence unit. With 8 atoms, 4 of them off by 0.2, the mean form
// gives 100 * 0.8 / 8 = 10 and the rms form 100 * sqrt(0.16 / 8) = 14.1, so rms weighs single
// large deviations more.
void Cost_BVS(Atom_Config_List& config, float& cost, float* repulsion, bool rms) {
    const Deviation_Sums s = deviation_sums(config, false);
    // No atoms in the cell: nothing deviates (and no division by zero).
    if (!(config.Total_Atoms > 0.0f))
        cost = 0.0f;
    else if (rms)
        cost = 100.0f * std::sqrt(s.squared / config.Total_Atoms);
    else
        cost = 100.0f * s.absolute / config.Total_Atoms;
    if (repulsion) *repulsion = s.like;
}

// coulomb is the sum of charge products over distance plus the 18th-power terms, in plain charge
// and angstrom units with no energy constant applied.
void Cost_BVS_Coulomb(Atom_Config_List& config, float& cost, float& coulomb) {
    const Deviation_Sums s = deviation_sums(config, true);
    cost = config.Total_Atoms > 0.0f ? 100.0f * s.absolute / config.Total_Atoms : 0.0f;
    coulomb = s.like;
}

}  // namespace kestrel::tables
