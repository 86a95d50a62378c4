// SPDX-License-Identifier: GPL-3.0-or-later
// The engine molecule record: allocation and reset, the Z-matrix to Cartesian
// and Cartesian to fractional conversions, and the module's error state.
#include "kestrel/engine/rigid/molecule.hpp"

#include <cstddef>
#include <string>

#include "molecule_maths.hpp"

namespace kestrel::engine {

using namespace molecule_maths;

// Keeps the one error state that the molecule routines share, and sizes, resets and converts
// molecule records in either precision. A record is first given its atom arrays, then filled, then
// taken from internal coordinates to Cartesian ones and from those to fractional ones. Both
// conversions work on a copy and move it back at the end, marking the new kind in
// Coordinates_Type. Neither checks which kind it was given, so the caller must keep the order.
Molecule_Module_State& molecule_state() noexcept {
    static Molecule_Module_State state;
    return state;
}

void Set_Molecule_Error(std::string_view message) {
    molecule_state().error.set(message.substr(0, std::min(message.size(), Molecule_Module_State::message_length)));
}

// With n zero or negative the arrays end up empty but N_Atoms keeps its former value, so loops
// over atoms must go by the arrays and not by N_Atoms.
template <class Real>
void Allocate_Molecule_Atoms(Basic_Molecule_Record<Real>& mol, int n) {
    mol.Atom_Label.clear();
    mol.Atom_Type.clear();
    mol.Coordinates.clear();
    mol.Biso.clear();
    mol.Occ.clear();
    mol.Neighbour_Index.clear();
    if (n <= 0) return;
    const auto count = static_cast<std::size_t>(n);
    mol.N_Atoms = n;
    mol.Atom_Label.assign(count, std::string(6, ' '));
    mol.Atom_Type.assign(count, std::string(4, ' '));
    mol.Coordinates.assign(count, Vec3<Real>{});
    mol.Biso.assign(count, Real(0));
    mol.Occ.assign(count, Real(0));
    mol.Neighbour_Index.assign(count, std::array<int, 3>{});
}

template <class Real>
void Free_Molecule(Basic_Molecule_Record<Real>& mol, int n) {
    // The whole record is replaced first, so centre, orientation, tensors and flags fall back to
    // their defaults. The two texts are then blank-filled to their fixed lengths of 80 and 3
    // before the atom arrays are sized.
    mol = Basic_Molecule_Record<Real>{};
    mol.Molecule_Name.assign(80, ' ');
    mol.Thermal_Kind.assign(3, ' ');
    Allocate_Molecule_Atoms(mol, n);
}

template <class Real>
void Molecule_Zmatrix_to_Cartesian(Basic_Molecule_Record<Real>& mol) {
    Clear_Molecule_Error();
    // The conversion runs in place on a copy, atom by atom, so that the
    // triples of the atoms already placed are positions.
    Basic_Molecule_Record<Real> w = mol;
    const int n = w.Atom_Count();
    auto& x = w.Coordinates;
    auto& refs = w.Neighbour_Index;
    if (n >= 1) {
        // Atom 1 defines the origin, so whatever its triple held is dropped.
        x[0] = {};
        refs[0] = {0, 0, 0};
    }
    if (n >= 2) {
        x[1] = {x[1][0], Real(0), Real(0)};
        refs[1] = {1, 0, 0};
    }
    if (n >= 3) {
        // Atom 3 lies in the xy plane. Measured from atom 1, a distance of 1 and an angle of 90
        // give (0, 1, 0). Measured from atom 2 at x = 1.5, a distance of 1 and an angle of 120
        // give (2, 0.866, 0), as the angle is then counted from the direction back to atom 1.
        const Real d = x[2][0], a = x[2][1];
        if (refs[2][0] == 1) {
            refs[2] = {1, 2, 0};
            x[2] = {d * cosd(a), d * sind(a), Real(0)};
        } else {
            refs[2] = {2, 1, 0};
            x[2] = {x[1][0] + d * cosd(Real(180) - a), d * sind(Real(180) - a), Real(0)};
        }
    }
    for (int k = 3; k < n; ++k) {
        const auto& r = refs[static_cast<std::size_t>(k)];
        // A zero reference marks an atom without a full definition; its triple is passed through
        // unchanged and no error is raised.
        if (r[0] == 0 || r[1] == 0 || r[2] == 0) continue;
        if (r[0] < 0 || r[0] > n || r[1] < 0 || r[1] > n || r[2] < 0 || r[2] > n) {
            Set_Molecule_Error("Error in Molecule_Zmatrix_to_Cartesian: reference atom out of range for atom: " +
                               fixed_width(w.Atom_Label[static_cast<std::size_t>(k)], 6));
            continue;
        }
        const Vec3<Real> a = x[static_cast<std::size_t>(r[0] - 1)];
        const Vec3<Real> b = x[static_cast<std::size_t>(r[1] - 1)];
        const Vec3<Real> c = x[static_cast<std::size_t>(r[2] - 1)];
        const Vec3<Real>& z = x[static_cast<std::size_t>(k)];
        const Real d = z[0], angle = z[1], tors = z[2];
        // Local axes at a: u points to b, nrm is normal to the plane of a, b and c, and m lies in
        // that plane on the side of c. With a at the origin, b = (1, 0, 0) and c = (1, 1, 0),
        // distance 1, angle 90 and torsion 0 give (0, 1, 0), while torsion 90 gives (0, 0, 1).
        const Vec3<Real> ba = sub(b, a);
        const Vec3<Real> u = unit(ba);
        const Vec3<Real> nrm = unit(cross(ba, sub(c, b)));
        const Vec3<Real> m = cross(nrm, u);
        const Real cs = cosd(angle);
        const Real one_c2 = Real(1) - cs * cs;
        // The absolute value keeps a tiny negative rounding result out of the square root.
        const Real s = std::sqrt(std::fabs(one_c2));
        const Real ct = cosd(tors);
        // d sin(angle) |sin(torsion)| with the sign of the stored torsion.
        Real wn = d * std::sqrt(std::fabs(one_c2 - std::fabs(one_c2) * ct * ct));
        // The cosine has lost the sign of the torsion. Testing the stored value stands in for the
        // sign of its sine as long as torsions lie between -180 and 180.
        if (tors < Real(0)) wn = -wn;
        x[static_cast<std::size_t>(k)] =
            add(add(add(a, scaled(d * cs, u)), scaled(d * s * ct, m)), scaled(wn, nrm));
    }
    w.Coordinates_Type = 'C';
    mol = std::move(w);
}

template <class Real>
void Molecule_Cartesian_to_Fractional(Basic_Molecule_Record<Real>& mol, const crystal::Crystal_Cell& cell) {
    Basic_Molecule_Record<Real> w = mol;
    const Mat3<Real> orth_cr = as_precision<Real>(cell.Orth_Cr_cel);
    for (auto& v : w.Coordinates) {
        // The Euler matrix turns the atom in Cartesian axes before the cell matrix makes it
        // fractional. Centre is added last because it is itself fractional. The stored
        // Euler_Matrix is used as it stands and is not rebuilt from Orientation.
        const Vec3<Real> r = core::matrix_vector(w.Euler_Matrix, v);
        v = add(w.Centre, core::matrix_vector(orth_cr, r));
    }
    w.Coordinates_Type = 'F';
    mol = std::move(w);
}

// The template bodies live in this source, so each precision that other sources call has to be
// instantiated here.
template void Allocate_Molecule_Atoms(Molecule_Record&, int);
template void Allocate_Molecule_Atoms(Molecule_Record_dp&, int);
template void Free_Molecule(Molecule_Record&, int);
template void Free_Molecule(Molecule_Record_dp&, int);
template void Molecule_Zmatrix_to_Cartesian(Molecule_Record&);
template void Molecule_Zmatrix_to_Cartesian(Molecule_Record_dp&);
template void Molecule_Cartesian_to_Fractional(Molecule_Record&, const crystal::Crystal_Cell&);
template void Molecule_Cartesian_to_Fractional(Molecule_Record_dp&, const crystal::Crystal_Cell&);

}  // namespace kestrel::engine
