// SPDX-License-Identifier: GPL-3.0-or-later
// The engine molecule record from Cartesian coordinates to a Z-matrix, with
// the connectivity search that gives each atom its three reference atoms.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/engine/rigid/molecule.hpp"
#include "molecule_maths.hpp"

namespace kestrel::engine {

using namespace molecule_maths;

namespace {

// A label that is exactly "H" (hydrogens so labelled are never bonded to each other).
bool plain_hydrogen(const std::string& label) {
    // Padding makes "H" and "H" followed by blanks equal, while "H1" or "h" does not match and can
    // therefore bond to another hydrogen.
    return fixed_width(label, 6) == "H     ";
}

}  // namespace

// Lists each bonded pair once, lower atom first, with 1-based numbers and the distance, ordered by
// the first atom and then by the second. The distance is a plain Cartesian norm, so the
// coordinates must already be Cartesian; Coordinates_Type is not consulted.
template <class Real>
std::vector<std::pair<std::array<int, 2>, Real>> Molecule_Bonds(const Basic_Molecule_Record<Real>& mol, Real dmin,
                                                               Real dmax) {
    std::vector<std::pair<std::array<int, 2>, Real>> bonds;
    const int n = mol.Atom_Count();
    const auto label = [&](int i) -> const std::string& {
        // Static because the lambda returns a reference, which must outlive the call. It stands in
        // for atoms beyond the end of the label array.
        static const std::string blank;
        return static_cast<std::size_t>(i) < mol.Atom_Label.size() ? mol.Atom_Label[static_cast<std::size_t>(i)] : blank;
    };
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const Real d = norm(sub(mol.Coordinates[static_cast<std::size_t>(j)], mol.Coordinates[static_cast<std::size_t>(i)]));
            // Both limits are inclusive: with 0.5 and 1.75 a distance of 1.75 is a bond. Written
            // as a negated test, it also drops a distance that is not a number.
            if (!(d >= dmin && d <= dmax)) continue;
            if (plain_hydrogen(label(i)) && plain_hydrogen(label(j))) continue;
            bonds.push_back({{i + 1, j + 1}, d});
        }
    return bonds;
}

// Gives each atom after the first its references among earlier atoms: one for the distance, from
// atom 3 on one for the angle, from atom 4 on one for the torsion. Looking only backwards lets a
// Z-matrix be built up in atom order. In a chain 1-2-3-4, atom 4 receives {3, 2, 1}.
// Connectivity_Set is left alone here; Cartesian_to_Zmatrix sets it.
template <class Real>
void Connectivity(Basic_Molecule_Record<Real>& mol, Real dmin, Real dmax) {
    Clear_Molecule_Error();
    const int n = mol.Atom_Count();
    if (n == 0) return;
    // The bond and distance tables, 0-based, symmetric; the tables of the
    // call only.
    std::vector<char> bonded(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
    std::vector<Real> dist(bonded.size(), Real(0));
    // Row-major place in the flat tables: with n = 4, the pair (1, 2) is at 6.
    const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j); };
    for (const auto& [pair, d] : Molecule_Bonds(mol, dmin, dmax)) {
        const int i = pair[0] - 1, j = pair[1] - 1;
        bonded[at(i, j)] = bonded[at(j, i)] = 1;
        dist[at(i, j)] = dist[at(j, i)] = d;
    }
    // 1-based indices below, as the references are written.
    const auto is_bonded = [&](int a, int b) { return bonded[at(a - 1, b - 1)] != 0; };
    // The lowest-indexed atom k < limit bonded to atom to, other than the excluded ones; 0 when none.
    const auto lowest_bonded = [&](int to, int limit, int not1, int not2) {
        // The limit is exclusive. Passing an atom as its own limit restricts the search to atoms
        // before it and keeps it from finding itself.
        for (int k = 1; k < limit; ++k)
            if (k != not1 && k != not2 && is_bonded(to, k)) return k;
        return 0;
    };
    std::vector<std::array<int, 3>> refs(static_cast<std::size_t>(n), std::array<int, 3>{0, 0, 0});
    for (int i = 2; i <= n; ++i) {
        int n1 = 0;
        Real best = Real(0);
        for (int k = 1; k < i; ++k)
            if (is_bonded(i, k) && (n1 == 0 || dist[at(i - 1, k - 1)] < best)) {
                // The nearest bonded atom wins, and on equal distances the lower number stays. The
                // test for n1 == 0 lets the first candidate in, as best starts at zero.
                n1 = k;
                best = dist[at(i - 1, k - 1)];
            }
        // An atom with no earlier bonded neighbour is hung on atom 1, so the chain of references
        // stays complete.
        if (n1 == 0) n1 = 1;
        int n2 = 0, n3 = 0;
        if (i >= 3) {
            // The angle reference is sought first among the earlier neighbours of n1, then among
            // those of the atom itself. Failing both, it is atom 1, or atom 2 when n1 is already
            // atom 1.
            n2 = lowest_bonded(n1, n1, 0, 0);
            if (n2 == 0) n2 = lowest_bonded(i, i, n1, 0);
            if (n2 == 0) n2 = n1 == 1 ? 2 : 1;
        }
        if (i >= 4) {
            // The torsion reference must differ from n1 and n2. If no bonded candidate turns up,
            // the first free earlier atom serves, and from atom 4 on there is at least one. Atoms
            // 2, 3 and 4 bonded to atom 1 alone give atom 4 the references {1, 2, 3}.
            n3 = lowest_bonded(n2, n2, n1, 0);
            if (n3 == 0) n3 = lowest_bonded(n1, n1, n2, 0);
            if (n3 == 0) n3 = lowest_bonded(i, i, n1, n2);
            if (n3 == 0)
                for (int k = 1; k < i; ++k)
                    if (k != n1 && k != n2) {
                        n3 = k;
                        break;
                    }
        }
        refs[static_cast<std::size_t>(i - 1)] = {n1, n2, n3};
    }
    for (int i = 1; i <= n; ++i) {
        const auto& r = refs[static_cast<std::size_t>(i - 1)];
        mol.Neighbour_Index[static_cast<std::size_t>(i - 1)] = r;
        // Zeros are legitimate where the atom has too few predecessors: atom 1 needs no reference,
        // atom 2 one and atom 3 two.
        const bool missing = (i == 2 && r[0] == 0) || (i == 3 && (r[0] == 0 || r[1] == 0)) ||
                             (i >= 4 && (r[0] == 0 || r[1] == 0 || r[2] == 0));
        if (missing) Set_Molecule_Error("Error in Connectivity: Some Index are zeros");
    }
}

// Replaces Cartesian positions by distance, angle and torsion, and moves the molecule's
// orientation and centre to the new frame fixed by its first atoms. On an error the coordinates
// stay Cartesian, though a connectivity found on the way remains stored.
template <class Real>
void Cartesian_to_Zmatrix(Basic_Molecule_Record<Real>& mol, const crystal::Crystal_Cell& cell, Real dmin, Real dmax) {
    Clear_Molecule_Error();
    const int n = mol.Atom_Count();
    // The new origin is atom 1: a record without atoms has none.
    if (n == 0) {
        Set_Molecule_Error("Error in Cartesian_to_Zmatrix: the molecule has no atoms");
        return;
    }
    // References already marked as set are kept, and dmin and dmax then play no part. Code that
    // changes the bonding must clear the flag to get a new search.
    if (!mol.Connectivity_Set) {
        Connectivity(mol, dmin, dmax);
        if (Molecule_Error_Flag()) {
            Set_Molecule_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong");
            return;
        }
        mol.Connectivity_Set = true;
    }
    // A reference to the old positions, read until the end of the routine; the new triples must
    // therefore go into the copy w and not into mol.
    const auto& x = mol.Coordinates;
    const auto pos = [&](int one_based) -> const Vec3<Real>& { return x[static_cast<std::size_t>(one_based - 1)]; };
    const auto angle_at = [](const Vec3<Real>& apex, const Vec3<Real>& p, const Vec3<Real>& q) {
        const Vec3<Real> u = sub(p, apex), v = sub(q, apex);
        return acosd(dot(u, v) / (norm(u) * norm(v)));
    };

    // The new frame: e1 along atom 1 -> 2, e3 normal to the plane of atoms
    // 1 to 3, e2 = e3 x e1. Coincident or collinear first atoms give none.
    constexpr Real tiny = Real(1.0e-5);
    Mat3<Real> frame = Mat3<Real>::identity();
    if (n >= 2) {
        const Vec3<Real> d12 = sub(pos(2), pos(1));
        if (norm(d12) < tiny) {
            Set_Molecule_Error("Error in Cartesian_to_Zmatrix: atoms 1 and 2 coincide");
            return;
        }
        const Vec3<Real> e1 = unit(d12);
        Vec3<Real> normal;
        if (n >= 3) {
            // As e1 has unit length, the length of this product is the distance of atom 3 from the
            // line through atoms 1 and 2, so the limit applies to a length here as well.
            normal = cross(e1, sub(pos(3), pos(1)));
            if (norm(normal) < tiny) {
                Set_Molecule_Error("Error in Cartesian_to_Zmatrix: atoms 1 to 3 are collinear");
                return;
            }
        } else {
            // Two atoms fix only e1: e3 is taken normal to it and to the
            // Cartesian axis least aligned with it.
            std::size_t axis = 0;
            // For e1 = (1, 0, 0) the choice falls on the y axis, which gives e3 = (0, 0, 1), e2 =
            // (0, 1, 0) and so the identity frame.
            for (std::size_t k = 1; k < 3; ++k)
                if (std::fabs(e1[k]) < std::fabs(e1[axis])) axis = k;
            Vec3<Real> ax{};
            ax[axis] = Real(1);
            normal = cross(e1, ax);
        }
        const Vec3<Real> e3 = unit(normal);
        const Vec3<Real> e2 = cross(e3, e1);
        for (int i = 0; i < 3; ++i) {
            // The new axes are the columns, so the matrix takes coordinates in the new frame back
            // to the old one.
            frame(i, 0) = e1[static_cast<std::size_t>(i)];
            frame(i, 1) = e2[static_cast<std::size_t>(i)];
            frame(i, 2) = e3[static_cast<std::size_t>(i)];
        }
    }

    Basic_Molecule_Record<Real> w = mol;
    auto& z = w.Coordinates;
    auto& refs = w.Neighbour_Index;
    z[0] = {};
    refs[0] = {0, 0, 0};
    if (n >= 2) {
        z[1] = {norm(sub(pos(2), pos(1))), Real(0), Real(0)};
        refs[1] = {1, 0, 0};
    }
    if (n >= 3) {
        // The same two reference patterns that Molecule_Zmatrix_to_Cartesian accepts for atom 3;
        // the angle is taken at whichever atom the distance starts from.
        if (mol.Neighbour_Index[2][0] == 1) {
            refs[2] = {1, 2, 0};
            z[2] = {norm(sub(pos(3), pos(1))), angle_at(pos(1), pos(2), pos(3)), Real(0)};
        } else {
            refs[2] = {2, 1, 0};
            z[2] = {norm(sub(pos(3), pos(2))), angle_at(pos(2), pos(3), pos(1)), Real(0)};
        }
    }
    for (int i = 4; i <= n; ++i) {
        const auto& r = mol.Neighbour_Index[static_cast<std::size_t>(i - 1)];
        // The references may come from the caller and not from Connectivity. A lower limit of 1
        // also rejects a zero left by an incomplete definition.
        const bool in_range = r[0] >= 1 && r[0] <= n && r[1] >= 1 && r[1] <= n && r[2] >= 1 && r[2] <= n;
        if (!in_range) {
            Set_Molecule_Error("Error in Cartesian_to_Zmatrix: the connectivity is wrong for atom: " +
                               fixed_width(mol.Atom_Label[static_cast<std::size_t>(i - 1)], 6));
            return;
        }
        const Vec3<Real>& xi = pos(i);
        const Vec3<Real>& a = pos(r[0]);
        const Vec3<Real>& b = pos(r[1]);
        const Vec3<Real>& c = pos(r[2]);
        Real t = torsion(xi, a, b, c);
        // -180 and 180 are the same torsion; folding them together gives a planar trans atom one
        // stable value, so -179.9995 becomes 180.
        if (std::fabs(t + Real(180)) < Real(0.001)) t = Real(180);
        z[static_cast<std::size_t>(i - 1)] = {norm(sub(xi, a)), angle_at(a, xi, b), t};
    }

    // Orientation of the new frame in the crystal, and its origin (atom 1).
    const Mat3<Real> rotation = core::matrix_product(mol.Euler_Matrix, frame);
    core::Mat3<float> rot_sp;
    // The angles are extracted in single precision for both kinds of record, so a double record
    // gets them back with the accuracy of a float.
    for (std::size_t k = 0; k < 9; ++k) rot_sp.e[k] = static_cast<float>(rotation.e[k]);
    float phi = static_cast<float>(w.Orientation[0]), theta = static_cast<float>(w.Orientation[1]),
          chi = static_cast<float>(w.Orientation[2]);
    crystal::Get_PhiTheChi(rot_sp, phi, theta, chi, "D");
    w.Orientation = {static_cast<Real>(phi), static_cast<Real>(theta), static_cast<Real>(chi)};
    const Mat3<Real> orth_cr = as_precision<Real>(cell.Orth_Cr_cel);
    // Atom 1 becomes the origin, so the centre moves by its old position, rotated and made
    // fractional. This needs the old matrix and the old coordinates, both still intact in mol.
    w.Centre = add(mol.Centre, core::matrix_vector(orth_cr, core::matrix_vector(mol.Euler_Matrix, pos(1))));
    w.Coordinates_Type = 'Z';
    mol = std::move(w);
}

template std::vector<std::pair<std::array<int, 2>, float>> Molecule_Bonds(const Molecule_Record&, float, float);
template std::vector<std::pair<std::array<int, 2>, double>> Molecule_Bonds(const Molecule_Record_dp&, double, double);
template void Connectivity(Molecule_Record&, float, float);
template void Connectivity(Molecule_Record_dp&, double, double);
template void Cartesian_to_Zmatrix(Molecule_Record&, const crystal::Crystal_Cell&, float, float);
template void Cartesian_to_Zmatrix(Molecule_Record_dp&, const crystal::Crystal_Cell&, double, double);

}  // namespace kestrel::engine
