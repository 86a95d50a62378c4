// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/geometry.hpp"
#include "kestrel/crystal/molecule_zmatrix.hpp"

#include <initializer_list>
#include <new>  // for std::bad_alloc
#include <string>
#include <vector>

namespace kestrel::crystal {

namespace {

// A bonded partner of an atom, 0-based, with the bond length.
struct Bond {
    int atom;
    float length;
};

// Bonds of every atom, each list in ascending partner order (the search
// visits pairs (i, j > i) in row order), so a scan over the atoms before i
// stops at the first partner >= i.
using Bond_Table = std::vector<std::vector<Bond>>;

Bond_Table find_bonds(const Molecule& mol, float dmin, float dmax) {
    const std::size_t n = mol.Coords.size();
    Bond_Table bonds(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            if (mol.Species[i] == "H   " && mol.Species[j] == "H   ") continue;
            const float d = Distance_Cart_Spher(mol.Coords[i], mol.Coords[j]);
            // d > 0: a pair at one place has no direction to refer to, also
            // when dmin allows a zero distance.
            if (d >= dmin && d <= dmax && d > 0.0f) {
                bonds[i].push_back({static_cast<int>(j), d});
                bonds[j].push_back({static_cast<int>(i), d});
            }
        }
    return bonds;
}

bool excluded(int atom, std::initializer_list<int> exclude) {
    for (int e : exclude)
        if (atom == e) return true;
    return false;
}

// The nearest partner of atom among the atoms before limit, not excluded; of
// equal lengths the lowest-numbered; -1 when there is none.
int nearest(const Bond_Table& bonds, int atom, int limit, std::initializer_list<int> exclude) {
    int best = -1;
    float best_length = 0.0f;
    for (const Bond& b : bonds[static_cast<std::size_t>(atom)]) {
        if (b.atom >= limit) break;
        if (excluded(b.atom, exclude)) continue;
        if (best < 0 || b.length < best_length) best = b.atom, best_length = b.length;
    }
    return best;
}

// Whether atom has a partner before below that is not excluded.
bool has_partner_before(const Bond_Table& bonds, int atom, int below,
                        std::initializer_list<int> exclude) {
    for (const Bond& b : bonds[static_cast<std::size_t>(atom)]) {
        if (b.atom >= below) break;
        if (!excluded(b.atom, exclude)) return true;
    }
    return false;
}

// The lowest-numbered atom before limit that is not excluded.
int lowest_other(int limit, std::initializer_list<int> exclude) {
    for (int k = 0; k < limit; ++k)
        if (!excluded(k, exclude)) return k;
    return -1;
}

// Atom 1 first, then the partners of atoms 1, 2, ... (current numbering) in
// turn as first met, then the atoms so never reached (no partner at all), in
// their old order: a permutation of all n atoms.
std::vector<std::size_t> renumbering_order(const Bond_Table& bonds) {
    const std::size_t n = bonds.size();
    std::vector<std::size_t> order;
    std::vector<bool> placed(n, false);
    order.reserve(n);
    order.push_back(0);
    placed[0] = true;
    for (std::size_t r = 0; r < n; ++r)
        for (const Bond& b : bonds[r]) {
            const auto c = static_cast<std::size_t>(b.atom);
            if (!placed[c]) placed[c] = true, order.push_back(c);
        }
    for (std::size_t k = 0; k < n; ++k)
        if (!placed[k]) order.push_back(k);
    return order;
}

// New atom k is old atom order[k], with every per-atom array.
void move_atoms(Molecule& mol, const std::vector<std::size_t>& order) {
    Molecule moved = mol;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t o = order[k];
        moved.Labels[k] = mol.Labels[o];
        moved.Species[k] = mol.Species[o];
        moved.Atom_Z[k] = mol.Atom_Z[o];
        moved.Coords[k] = mol.Coords[o];
        moved.Coords_Codes[k] = mol.Coords_Codes[o];
        moved.Coords_Pars[k] = mol.Coords_Pars[o];
        moved.Biso[k] = mol.Biso[o];
        moved.Biso_Codes[k] = mol.Biso_Codes[o];
        moved.Biso_Pars[k] = mol.Biso_Pars[o];
        moved.Occ[k] = mol.Occ[o];
        moved.Occ_Codes[k] = mol.Occ_Codes[o];
        moved.Occ_Pars[k] = mol.Occ_Pars[o];
        moved.Conn[k] = mol.Conn[o];
    }
    mol = std::move(moved);
}

}  // namespace

void Connectivity(Molecule& mol, std::optional<float> dmin, std::optional<float> dmax) {
    if (mol.Coordinates_Type.size() != 1 || mol.Coordinates_Type[0] != 'C') {
        Set_Molecule_Error("Error in Connectivity: the input molecule is not in Cartesian coordinates");
        return;
    }
    if (mol.N_Atoms < 1) return;
    if (!Molecule_Arrays_Consistent(mol)) {
        Set_Molecule_Error("Error in Connectivity: the per-atom arrays do not hold N_Atoms atoms");
        return;
    }
    const float lo = dmin.value_or(0.6f), hi = dmax.value_or(3.0f);
    const int n = mol.N_Atoms;
    try {
        Bond_Table bonds = find_bonds(mol, lo, hi);
        for (int i = 1; i < n; ++i)
            if (!has_partner_before(bonds, i, i, {})) {
                // Renumbering copies the molecule before it changes it, so
                // running out of memory leaves it as it was.
                move_atoms(mol, renumbering_order(bonds));
                bonds = find_bonds(mol, lo, hi);
                break;
            }

        std::vector<std::array<int, 3>> links(static_cast<std::size_t>(n), {-1, -1, -1});
        for (int i = 1; i < n; ++i) {
            auto& [n1, n2, n3] = links[static_cast<std::size_t>(i)];
            n1 = nearest(bonds, i, i, {});
            if (n1 < 0) n1 = 0;
            if (i < 2) continue;
            if (has_partner_before(bonds, n1, n1, {}))
                n2 = nearest(bonds, n1, i, {n1});
            else if (has_partner_before(bonds, i, i, {n1}))
                n2 = nearest(bonds, i, i, {n1});
            else
                n2 = lowest_other(i, {n1});
            if (i < 3) continue;
            if (has_partner_before(bonds, n2, n2, {n1}))
                n3 = nearest(bonds, n2, i, {n1, n2});
            else if (has_partner_before(bonds, n1, n1, {n2}))
                n3 = nearest(bonds, n1, i, {n1, n2});
            else if (has_partner_before(bonds, i, i, {n1, n2}))
                n3 = nearest(bonds, i, i, {n1, n2});
            else
                n3 = lowest_other(i, {n1, n2});
        }
        // 0-based with -1 for none into 1-based with 0 for none.
        for (int i = 0; i < n; ++i) {
            const auto& l = links[static_cast<std::size_t>(i)];
            mol.Conn[static_cast<std::size_t>(i)] = {l[0] + 1, l[1] + 1, l[2] + 1};
        }
    } catch (const std::bad_alloc&) {
        Set_Molecule_Error("Error in Connectivity: not enough memory for the bonds of " +
                           std::to_string(n) + " atoms");
    }
}

}  // namespace kestrel::crystal
