// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/coordination.hpp"

#include "kestrel/symmetry/sym_op.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace kestrel::crystal {

namespace {

using core::Vec3;

// Upper limit on atoms times neighbours per atom, 268435456 slots; with 1000 atoms it allows
// 268435 neighbours each.
constexpr std::size_t max_table_slots = std::size_t(1) << 28;

// Atoms the tables and the list both hold.
int usable_atoms(const Coordination_Data& t, const Atom_List& atoms) {
    const int listed = std::min<long long>(std::max(atoms.Num_Atoms, 0), static_cast<long long>(atoms.Atoms.size()));
    return std::min(listed, t.Atom_Count);
}

// Holds references to the cell, group and atoms, which must outlive it. The operator images are
// worked out once in the constructor and kept in the shared crystal_state(), so the coordinates
// must not change between construction and run, and a second Search overwrites the images of the
// first.
struct Search {
    const Crystal_Cell& cell;
    const symmetry::Space_Group_Data& group;
    const Atom_List& atoms;
    float d_max;
    int list_capacity;
    int n;   // atoms searched
    int ops; // operators used
    Vec3<float> plane_spacing{};
    std::array<int, 3> range{};

    Search(const Crystal_Cell& c, const symmetry::Space_Group_Data& g, const Atom_List& a, float d,
           int capacity, int atom_count)
        : cell(c), group(g), atoms(a), d_max(d), list_capacity(std::max(capacity, 1)), n(atom_count) {
        ops = std::clamp(group.General_Multiplicity, 0, static_cast<int>(group.Operators.size()));
        for (int m = 0; m < 3; ++m) {
            // Distance between the lattice planes normal to this reciprocal axis: a fractional
            // difference times this is never more than the true distance, so the plane tests in
            // run drop no neighbour.
            plane_spacing[m] = 1.0f / cell.Recip_Lengths[m];
            // A cell edge far below d_max (or none) must not make the box
            // unbounded.
            const float r = d_max / cell.Lengths[m];
            // Whole cells to search on each side: d_max 12 with an edge of 5 gives 2.4 and so 3. A
            // NaN or negative ratio falls to 1, an infinite one to 1000.
            range[m] = (r >= 0.0f && r < 1000.0f) ? static_cast<int>(r) + 1 : (r >= 1000.0f ? 1000 : 1);
        }
        std::vector<Vec3<float>>& images = crystal_state().coordination_images;
        images.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(ops));
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < ops; ++k)
                images[static_cast<std::size_t>(j) * ops + k] =
                    symmetry::Apply_Sym_Op(group.Operators[k], atoms.Atoms[j].Coords);
    }

    // The neighbour list of central atom c (0-based).
    void run(int c, bool with_shift) {
        Coordination_Data& t = Coordination_Tables();
        const std::vector<Vec3<float>>& images = crystal_state().coordination_images;
        std::vector<Vec3<float>>& found = crystal_state().coordination_found;
        const Vec3<float> xc = atoms.Atoms[c].Coords;
        const core::Mat3<float>& m = cell.Cr_Orth_cel;
        int count = 0;
        for (int j = 0; j < n; ++j) {
            found.clear();
            // The list restarts for each listed atom, so repeats are looked for only among its own
            // images. Starting it with the central atom keeps that atom from being its own
            // neighbour at zero distance.
            found.push_back(xc);
            for (int k = 0; k < ops; ++k) {
                const Vec3<float> xop = images[static_cast<std::size_t>(j) * ops + k];
                // The box about the origin, widened to reach the central atom
                // when an image lies cells away (coordinates outside the cell):
                // the same translations in the same order where the box holds
                // the neighbours, none lost where it does not.
                // The translation nearest to the central atom on each axis
                // gives the smallest plane-test difference: when that fails
                // on some axis, every translation does.
                std::array<int, 3> lo, hi;
                bool reachable = true;
                for (int m = 0; m < 3 && reachable; ++m) {
                    const float shift = std::round(xc[m] - xop[m]);
                    if (std::fabs(xop[m] + shift - xc[m]) * plane_spacing[m] > d_max) reachable = false;
                    const int s = std::fabs(shift) < 1.0e6f ? static_cast<int>(shift) : 0;
                    // With range 1 and s = 3 the limits become -1 and 4, covering both the box
                    // about the origin and the one about the shift.
                    lo[m] = std::min(-range[m], s - range[m]);
                    hi[m] = std::max(range[m], s + range[m]);
                }
                if (!reachable) continue;
                for (int t1 = lo[0]; t1 <= hi[0]; ++t1) {
                    const float d1 = xop[0] + float(t1) - xc[0];
                    // continue and not break: the difference shrinks and then grows as t1 rises,
                    // so a later translation may still pass.
                    if (std::fabs(d1) * plane_spacing[0] > d_max) continue;
                    for (int t2 = lo[1]; t2 <= hi[1]; ++t2) {
                        const float d2 = xop[1] + float(t2) - xc[1];
                        if (std::fabs(d2) * plane_spacing[1] > d_max) continue;
                        for (int t3 = lo[2]; t3 <= hi[2]; ++t3) {
                            const float d3 = xop[2] + float(t3) - xc[2];
                            if (std::fabs(d3) * plane_spacing[2] > d_max) continue;
                            const Vec3<float> xt{xop[0] + float(t1), xop[1] + float(t2), xop[2] + float(t3)};
                            bool repeated = false;
                            // An atom on a symmetry element is reached by several operators; only
                            // the first operator and translation to give a position are recorded.
                            for (const Vec3<float>& p : found)
                                if (std::fabs(xt[0] - p[0]) + std::fabs(xt[1] - p[1]) + std::fabs(xt[2] - p[2]) <=
                                    0.001f) {
                                    repeated = true;
                                    break;
                                }
                            if (repeated) continue;
                            const Vec3<float> dx{xt[0] - xc[0], xt[1] - xc[1], xt[2] - xc[2]};
                            const Vec3<float> v = core::matrix_vector(m, dx);
                            const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                            if (d > d_max || d < 0.001f) continue;
                            // Tested only when a further neighbour is due, so exactly
                            // Max_Neighbours of them still fit.
                            if (count >= t.Max_Neighbours) {
                                overflow(c, "Max_Neighbours", t.Max_Neighbours, count);
                                return;
                            }
                            if (static_cast<int>(found.size()) > list_capacity) {  // the first is the central atom
                                overflow(c, "the position list capacity", list_capacity, count);
                                return;
                            }
                            found.push_back(xt);
                            const std::size_t s = t.slot(count, c);
                            t.Neighbour_Dist[s] = d;
                            // Atom and operator numbers are stored from 1; 0 is the fill value of
                            // a slot not yet used.
                            t.Neighbour_Atom[s] = j + 1;
                            t.Neighbour_Op[s] = k + 1;
                            if (with_shift) t.Neighbour_Shift[s] = {float(t1), float(t2), float(t3)};
                            ++count;
                        }
                    }
                }
            }
        }
        // Slots past the count can still hold an earlier, longer list, so readers must stop at
        // Neighbour_Count.
        t.Neighbour_Count[c] = count;
    }

    void overflow(int c, const char* what, int capacity, int count) {
        // Records what was stored before the limit was met, so the partial list stays readable.
        // The callers go on with the next atom.
        Coordination_Tables().Neighbour_Count[c] = count;
        Set_Geometry_Error(" Coordination tables: the neighbours of atom " + std::to_string(c + 1) +
                           " exceed " + what + " (" + std::to_string(capacity) + ")");
    }
};

}  // namespace

void Alloc_Coordination_Arrays(const Atom_List& atoms, int op_count, float d_max,
                               int& max_neighbours) {
    // The old tables go first, so when the size is refused below the tables stay empty and only
    // max_neighbours is set.
    Dealloc_Coordination_Arrays();
    Coordination_Data& t = Coordination_Tables();
    const int n = atoms.Num_Atoms;
    // Second estimate of the neighbours, from the volume: d_max = 3 gives 7.5 cubed = 421.875, cut
    // to 421. The larger of this and atoms times operators is used, so 20 atoms with 8 operators,
    // 160, would give way to 421.
    const float q = d_max / 0.4f;
    const float cube = q * q * q;
    // Truncated toward zero; a cube beyond the integer range is held at its top.
    const long long by_volume =
        std::isfinite(cube) ? static_cast<long long>(std::min(cube, 2.0e9f)) : 2000000000LL;
    long long m = std::max(static_cast<long long>(n) * op_count, by_volume);
    m = std::clamp<long long>(m, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    max_neighbours = static_cast<int>(m);
    const std::size_t atoms_n = static_cast<std::size_t>(std::max(n, 0));
    const std::size_t slots_n = static_cast<std::size_t>(std::max(max_neighbours, 0));
    // Dividing the limit avoids forming a product that might overflow; atoms_n = 0 is tested first
    // to keep the division defined.
    if (atoms_n != 0 && slots_n > max_table_slots / atoms_n) {
        Set_Geometry_Error(" Coordination tables: " + std::to_string(n) + " atoms with " +
                           std::to_string(max_neighbours) + " neighbours each is too large");
        return;
    }
    t.Atom_Count = n;
    t.Max_Neighbours = max_neighbours;
    const std::size_t total = atoms_n * slots_n;
    t.Neighbour_Count.assign(atoms_n, 0);
    t.Neighbour_Atom.assign(total, 0);
    t.Neighbour_Op.assign(total, 0);
    t.Neighbour_Dist.assign(total, 0.0f);
    t.Neighbour_Dist_Sigma.assign(total, 0.0f);
    t.Neighbour_Shift.assign(total, Vec3<float>{});
}

void Dealloc_Coordination_Arrays() {
    Coordination_Data& t = Coordination_Tables();
    t = Coordination_Data{};
}

void Set_Coordination_Tables(int list_capacity, float d_max, const Crystal_Cell& cell,
                             const symmetry::Space_Group_Data& group, const Atom_List& atoms) {
    if (atoms.Num_Atoms < 1) return;
    // The tables must have been allocated before: their Atom_Count caps the atoms searched, and
    // with none the call returns with nothing done.
    const int n = usable_atoms(Coordination_Tables(), atoms);
    if (n < 1) return;
    Search search(cell, group, atoms, d_max, list_capacity, n);
    for (int c = 0; c < n; ++c) search.run(c, true);
}

// Call it after the atom's new coordinates are in atoms, while the tables still hold its old
// neighbours. Being neighbours is mutual, so only atoms near the old or the new position need a
// new list.
void Set_Partial_Coordination_Tables(int moved_atom_number, int list_capacity, float d_max,
                                     const Crystal_Cell& cell,
                                     const symmetry::Space_Group_Data& group,
                                     const Atom_List& atoms) {
    Coordination_Data& t = Coordination_Tables();
    const int n = usable_atoms(t, atoms);
    const int moved = moved_atom_number - 1;
    if (moved < 0 || moved >= n) return;
    std::vector<char> was_near(static_cast<std::size_t>(n), 0), is_near(static_cast<std::size_t>(n), 0);
    auto mark = [&](std::vector<char>& flags) {
        const int count = std::min(t.Neighbour_Count[moved], t.Max_Neighbours);
        for (int k = 0; k < count; ++k) {
            const int j = t.Neighbour_Atom[t.slot(k, moved)] - 1;
            if (j >= 0 && j < n) flags[j] = 1;
        }
    };
    was_near[moved] = 1;
    // Has to come before run, which overwrites the list of the moved atom.
    mark(was_near);
    Search search(cell, group, atoms, d_max, list_capacity, n);
    search.run(moved, false);
    was_near[moved] = is_near[moved] = 0;
    mark(is_near);
    for (int j = 0; j < n; ++j)
        if (was_near[j] || is_near[j]) search.run(j, false);
}

}  // namespace kestrel::crystal
