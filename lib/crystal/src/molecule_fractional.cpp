// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/crystal/molecule_fractional.hpp"

#include "kestrel/core/math3d.hpp"

#include <algorithm>  // for std::rotate
#include <cmath>
#include <string>

namespace kestrel::crystal {

namespace {

// E of the molecule (Rot_Matrix, or the matrix of its angles, then stored).
Mat3<float> settled_rotation(Molecule& work) {
    // The conversions take E from here before they touch the coordinates, so each atom of a
    // molecule is turned by one and the same matrix.
    const Mat3<float> e = Molecule_Rotation(work);
    // Storing E also sets Matrix_Set, so a second call leaves the stored matrix alone. The
    // listing's Euler matrix is read from Rot_Matrix.
    if (!work.Matrix_Set) {
        work.Rot_Matrix = e;
        work.Matrix_Set = true;
    }
    return e;
}

// Applies f to every per-atom array of the molecule.
template <class F>
void for_each_atom_array(Molecule& m, F&& f) {
    // An array left out of this list would keep its old order while the others move, and its
    // values would then belong to the wrong atoms. A new per-atom array must be added here and in
    // the renumbering of Connectivity.
    f(m.Labels);
    f(m.Species);
    f(m.Atom_Z);
    f(m.Coords);
    f(m.Coords_Codes);
    f(m.Coords_Pars);
    f(m.Biso);
    f(m.Biso_Codes);
    f(m.Biso_Pars);
    f(m.Occ);
    f(m.Occ_Codes);
    f(m.Occ_Pars);
    f(m.Conn);
}

// Moves atom k to place m (1-based, k > m): atoms m..k-1 move up by one,
// and, when the links are set, every reference follows its atom.
void move_atom(Molecule& w, int k, int m) {
    // With k = 4 and m = 2 the atoms a b c d e become a d b c e; the atoms before m and after k
    // stay where they are.
    for_each_atom_array(w, [k, m](auto& v) {
        std::rotate(v.begin() + (m - 1), v.begin() + (k - 1), v.begin() + k);
    });
    // The rows of Conn have moved with their atoms by now, but the numbers in them are still the
    // old ones. With k = 4 and m = 2, a link to 4 becomes 2, 2 becomes 3 and 3 becomes 4, while 1
    // and 5 stay. A 0 (no link) is below m and stays 0.
    if (!w.Connect_Set) return;
    for (auto& links : w.Conn)
        for (int& n : links) {
            if (n == k)
                n = m;
            else if (n >= m && n < k)
                ++n;
        }
}

// A reference number is usable when it names an atom, or when it already
// stands at its place (then no move reaches it).
bool reference_in_range(int number, int place, int n_atoms) {
    return (number >= 1 && number <= n_atoms) || number == place;
}

float length(const Vec3<float>& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float dot(const Vec3<float>& a, const Vec3<float>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Both texts are reported after running out of memory, so they are constants: putting a message
// together there could need memory again.
constexpr std::string_view reference_output_message =
    "Error in Fix_Reference: The optional variable was not dimensioned!";
constexpr std::string_view orient_output_message =
    "Error in Fix_Orient_Cartesian: The optional variable was not dimensioned!";

}  // namespace

void Cartesian_to_Fractional(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'C', 'F', "Error in Cartesian_to_Fractional: the input molecule is not in Cartesian coordinates",
        "Error in Cartesian_to_Fractional: No atoms are defined on molecule variable",
        "Error in Cartesian_to_Fractional: The optional variable was not dimensioned!"};
    run_conversion(
        mol, out, frame,
        [](Molecule& m) {
            // Without a placement there is no centre or orientation to carry the atoms into the
            // cell.
            if (m.Placed) return true;
            Set_Molecule_Error(
                "Error in Cartesian_to_Fractional: the input molecule haven't crystal information");
            return false;
        },
        [&cell](Molecule& work, const Molecule&) {
            // x' = Centre + Orth_Cr_cel (E x): the rotation acts in the Cartesian frame, so it
            // comes before the change to cell axes, and the centre, itself fractional, is added
            // last.
            const Mat3<float> e = settled_rotation(work);
            for (auto& x : work.Coords) {
                const Vec3<float> u = core::matrix_vector(cell.Orth_Cr_cel, core::matrix_vector(e, x));
                for (std::size_t k = 0; k < 3; ++k) x[k] = work.Centre[k] + u[k];
            }
            return Conversion_Outcome::Converted;
        });
}

void Fractional_to_Cartesian(Molecule& mol, const Crystal_Cell& cell, Molecule* out) {
    static constexpr Conversion_Frame frame{
        'F', 'C', "Error in Fractional_to_Cartesian: the input molecule is not in fractional coordinates",
        "Error in Fractional_to_Cartesian: No atoms are defined",
        "Error in Fractional to Cartesian: The optional variable was not dimensioned!"};
    run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
        if (work.Placed) {
            // The steps of Cartesian_to_Fractional undone in reverse order: centre off, cell to
            // Cartesian, then the rotation back. The transpose serves as the inverse because E is
            // a rotation.
            const Mat3<float> et = core::transposed(settled_rotation(work));
            for (auto& x : work.Coords) {
                const Vec3<float> d{x[0] - work.Centre[0], x[1] - work.Centre[1], x[2] - work.Centre[2]};
                x = core::matrix_vector(et, core::matrix_vector(cell.Cr_Orth_cel, d));
            }
        } else {
            for (auto& x : work.Coords) x = core::matrix_vector(cell.Cr_Orth_cel, x);
            // A refusal leaves the molecule in the cell's orthonormal frame,
            // still Cartesian; the error stays set for the caller.
            Fix_Orient_Cartesian(work);
        }
        return Conversion_Outcome::Converted;
    });
}

void Fix_Reference(Molecule& mol, Molecule* out, std::optional<int> origin, std::optional<int> x_axis,
                   std::optional<int> xy_plane) {
    // An out that is mol itself means working in place; emptying it on the next line would destroy
    // the input.
    if (out == &mol) out = nullptr;
    // Emptied before any test, so each refusal below leaves an empty molecule in out.
    if (out) *out = Molecule{};
    int o = origin.value_or(1), x = x_axis.value_or(2), p = xy_plane.value_or(3);
    // Fix_Orient_Cartesian judges this call by the error state, so an error left from earlier must
    // not survive to that test.
    Clear_Molecule_Error();
    // The defaults count here too: origin 2 with no x_axis given is refused, since the X axis
    // falls back to atom 2.
    if (o == x) {
        Set_Molecule_Error("The atom defining origin and X axis is the same");
        return;
    }
    if (o == p || x == p) {
        Set_Molecule_Error("The atom defining the Plane XY is equal to the origin or that define the X axis");
        return;
    }
    const int n = mol.N_Atoms;
    const struct {
        int number;
        int place;
        const char* role;
    } roles[] = {{o, 1, "origin"}, {x, 2, "X-axis"}, {p, 3, "XY-plane"}};
    for (const auto& r : roles)
        if (!reference_in_range(r.number, r.place, n)) {
            Set_Molecule_Error("Error in Fix_Reference: the " + std::string(r.role) + " atom number " +
                               std::to_string(r.number) + " is outside the molecule's atoms 1 to " +
                               std::to_string(std::max(n, 0)));
            return;
        }
    // move_atom rotates by iterators up to atom k, which would run past the end of an array
    // shorter than N_Atoms.
    if (!Molecule_Arrays_Consistent(mol)) {
        Set_Molecule_Error("Error in Fix_Reference: the per-atom arrays do not hold N_Atoms atoms");
        return;
    }
    try {
        // The moves are made on a copy, so mol stays as it was if memory runs out.
        Molecule work = mol;
        // Taking the origin to place 1 pushes the atoms before it up by one, and the other two
        // references must follow. For o = 3, x = 1, p = 2 this gives x = 2 and p = 3, and no
        // further move is needed.
        if (o != 1) {
            move_atom(work, o, 1);
            if (x < o) ++x;
            if (p < o) ++p;
        }
        // The origin holds place 1 now, so x is at least 2 and move_atom's k > m is kept. In the
        // same way p is at least 3 after this step.
        if (x != 2) {
            move_atom(work, x, 2);
            if (p < x) ++p;
        }
        if (p != 3) move_atom(work, p, 3);
        if (out) {
            // The default references pass the range test with no atoms at all, so an empty
            // molecule can get this far; it is refused only when the result goes to out.
            if (work.N_Atoms <= 0) {
                Set_Molecule_Error(reference_output_message);
                return;
            }
            *out = std::move(work);
        } else {
            mol = std::move(work);
        }
    } catch (const std::bad_alloc&) {
        if (out) *out = Molecule{};
        Set_Molecule_Error(reference_output_message);
    }
}

void Fix_Orient_Cartesian(Molecule& mol, Molecule* out, std::optional<int> origin,
                          std::optional<int> x_axis, std::optional<int> xy_plane, Mat3<float>* axes) {
    if (out == &mol) out = nullptr;
    if (out) *out = Molecule{};
    try {
        Molecule work;
        // The result goes to work, so mol is not changed until the whole frame has been formed.
        Fix_Reference(mol, &work, origin.value_or(1), x_axis.value_or(2), xy_plane.value_or(3));
        if (Molecule_Error()) return;
        const int n = work.N_Atoms;
        // Fix_Reference lets the default XY-plane atom 3 pass in a molecule of two atoms, but the
        // code below reads three positions.
        if (n < 3) {
            Set_Molecule_Error("Error in Fix_Orient_Cartesian: the molecule has " + std::to_string(n) +
                               " atoms; its frame needs three");
            return;
        }
        auto& c = work.Coords;
        // Rounding of single-precision positions grows with their size: the
        // tests of a degenerate frame are relative to it.
        float scale = 0.0f;
        // Taken before the shift to the origin, since the rounding error comes from the size of
        // the positions as given. With a largest coordinate of 99 the floor is 0.001.
        for (int j = 0; j < 3; ++j)
            for (float v : c[static_cast<std::size_t>(j)]) scale = std::max(scale, std::fabs(v));
        const float floor_length = 1.0e-5f * (1.0f + scale);

        // A copy, because atom 1 is subtracted from the others and then set to exact zero.
        const Vec3<float> c1 = c[0];
        for (std::size_t j = 1; j < c.size(); ++j)
            for (std::size_t k = 0; k < 3; ++k) c[j][k] -= c1[k];
        c[0] = {0.0f, 0.0f, 0.0f};

        const Vec3<float> p2 = c[1], p3 = c[2];
        const float d2 = length(p2);
        if (!(d2 > floor_length)) {  // also refuses non-finite positions
            Set_Molecule_Error(
                "Error in Fix_Orient_Cartesian: the origin and X-axis atoms coincide; no frame can be formed");
            return;
        }
        const Vec3<float> e1{p2[0] / d2, p2[1] / d2, p2[2] / d2};
        // As e1 has unit length, dw is the distance of the third atom from the X axis.
        const Vec3<float> w = core::Cross_Product_Real(e1, p3);
        const float dw = length(w);
        // The first bound is relative: an atom 10 from the origin must lie more than 0.001 off the
        // axis. The negated test refuses NaN as well.
        if (!(dw > std::max(1.0e-4f * length(p3), floor_length))) {
            Set_Molecule_Error(
                "Error in Fix_Orient_Cartesian: the XY-plane atom lies on the line through the origin "
                "and X-axis atoms; no frame can be formed");
            return;
        }
        const Vec3<float> e3{w[0] / dw, w[1] / dw, w[2] / dw};
        // Already of unit length, being the product of two perpendicular unit vectors. The frame
        // is right-handed, and the third atom gets a positive y, equal to dw.
        const Vec3<float> e2 = core::Cross_Product_Real(e3, e1);

        for (std::size_t j = 1; j < c.size(); ++j) {
            // A copy, since all three products need the old position. Up to rounding, atom 2 ends
            // at (d2, 0, 0) and atom 3 has z = 0.
            const Vec3<float> q = c[j];
            c[j] = {dot(e1, q), dot(e2, q), dot(e3, q)};
        }
        // The new axes are the columns, so axes times a new position, plus the old place of atom
        // 1, gives the position before the call. A refusal leaves the caller's matrix untouched.
        if (axes)
            for (int i = 0; i < 3; ++i) {
                const auto si = static_cast<std::size_t>(i);
                (*axes)(i, 0) = e1[si];
                (*axes)(i, 1) = e2[si];
                (*axes)(i, 2) = e3[si];
            }
        if (out)
            *out = std::move(work);
        else
            mol = std::move(work);
    } catch (const std::bad_alloc&) {
        if (out) *out = Molecule{};
        Set_Molecule_Error(orient_output_message);
    }
}

}  // namespace kestrel::crystal
