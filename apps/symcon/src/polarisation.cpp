// SPDX-License-Identifier: GPL-3.0-or-later
// The ionic dipole moment and polarisation of the loaded structure.
#include "polarisation.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>  // for std::gcd

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"

namespace kestrel::symcon {

using core::Vec3;

namespace {

constexpr std::string_view Not_Loaded_Text = " => A CIF or GNI file must read before using this option! ";
constexpr std::string_view No_Charges_Text = " => Calculation of P impossible. No charges have been provided! ";

// The copies of an orbit point by the coordinates that are zero: the point
// stands for 2, 4 or 8 points of the closed cell (the opposite faces, edges
// and corners), each of which takes an equal share of the charge.
void append_boundary_copies(const Vec3<float>& p, float q, Atom_Images& atom) {
    const bool zx = std::fabs(p[0]) < Zero_Coordinate;
    const bool zy = std::fabs(p[1]) < Zero_Coordinate;
    const bool zz = std::fabs(p[2]) < Zero_Coordinate;
    const float x = p[0], y = p[1], z = p[2];
    std::vector<Vec3<float>> copies;
    float share = q;
    if (zx && zy && zz) {
        share = q / 8.0f;
        copies = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    } else if (zx && zy) {
        share = q / 4.0f;
        copies = {{x + 1, y, z}, {x, y + 1, z}, {x + 1, y + 1, z}};
    } else if (zx && zz) {
        share = q / 4.0f;
        copies = {{x + 1, y, z}, {x, y, z + 1}, {x + 1, y, z + 1}};
    } else if (zy && zz) {
        share = q / 4.0f;
        copies = {{x, y + 1, z}, {x, y, z + 1}, {x, y + 1, z + 1}};
    } else if (zx) {
        share = q / 2.0f;
        copies = {{x + 1, y, z}};
    } else if (zy) {
        share = q / 2.0f;
        copies = {{x, y + 1, z}};
    } else if (zz) {
        share = q / 2.0f;
        copies = {{x, y, z + 1}};
    }
    atom.images.push_back({p, share});
    // The orbit point itself stands in the orbit part of the list; its copies
    // go after the whole orbit.
    for (const Vec3<float>& c : copies) atom.images.push_back({c, share});
}

Vec3<double> to_double(const Vec3<float>& v) { return {v[0], v[1], v[2]}; }

Vec3<float> to_float(const Vec3<double>& v) {
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

double length(const Vec3<float>& v) {
    return std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
}

std::string fixed(double x, int w, int d) { return core::fmt_fixed(x, w, d); }

std::string fixed3(const Vec3<double>& v, int w, int d) {
    return fixed(v[0], w, d) + fixed(v[1], w, d) + fixed(v[2], w, d);
}

}  // namespace

bool Symmetrised_Atom_Images(const Vec3<float>& x, float q, const symmetry::Space_Group_Data& group,
                             Atom_Images& atom, std::string& message) {
    atom.images.clear();
    atom.charge = q;
    atom.orbit_count = 0;
    atom.mean_offset = {};
    // The orbit routine keeps the position as given as its first point: it
    // is brought into the cell first, as every other image is (a coordinate
    // already in the cell is kept exactly as read).
    Vec3<float> in_cell = x;
    for (float& c : in_cell)
        if (!(c >= 0.0f && c < 1.0f)) c = core::reduce_to_cell(c);
    std::vector<Vec3<float>> orbit(static_cast<std::size_t>(symmetry::Max_Group_Operators));
    int n = 0;
    symmetry::Orbit_With_Ops(in_cell, group, n, orbit);
    if (symmetry::Symmetry_Error()) {
        message = std::string(Trim_Right(symmetry::Symmetry_Error_Message()));
        return false;
    }
    atom.orbit_count = n;
    // The orbit first, each point with its share; the copies of all points
    // after it, in the order of their orbit points.
    std::vector<Charge_Image> copies;
    for (int j = 0; j < n; ++j) {
        Atom_Images one;
        append_boundary_copies(orbit[static_cast<std::size_t>(j)], q, one);
        atom.images.push_back(one.images.front());
        copies.insert(copies.end(), one.images.begin() + 1, one.images.end());
    }
    atom.images.insert(atom.images.end(), copies.begin(), copies.end());
    Vec3<double> sum{};
    for (const Charge_Image& im : atom.images)
        for (int i = 0; i < 3; ++i) sum[i] += double(im.position[i]) - 0.5;
    const double m = static_cast<double>(atom.images.size());
    for (int i = 0; i < 3; ++i) atom.mean_offset[i] = sum[i] / m;
    return true;
}

Polarisation_Result Ionic_Polarisation(const Loaded_Structure& structure) {
    Polarisation_Result r;
    if (!structure.loaded) {
        r.refusal = Polarisation_Refusal::no_structure;
        r.message = std::string(Not_Loaded_Text);
        return r;
    }
    const auto& atoms = structure.atoms.Atoms;
    const std::size_t count =
        std::min(atoms.size(), static_cast<std::size_t>(std::max(structure.atoms.Num_Atoms, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        if (std::fabs(atoms[i].Charge) <= Uncharged_Limit) {
            r.refusal = Polarisation_Refusal::no_charges;
            r.message = std::string(No_Charges_Text);
            return r;
        }
    }
    // Every atom is charged, so an image takes the sign of its atom's charge
    // (a share is at least 0.001/8). Without images of both signs one centre
    // is an average over nothing: refused before anything is written.
    const bool any_positive =
        std::any_of(atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(count),
                    [](const crystal::Atom_Record& a) { return a.Charge > Zero_Coordinate; });
    const bool any_negative =
        std::any_of(atoms.begin(), atoms.begin() + static_cast<std::ptrdiff_t>(count),
                    [](const crystal::Atom_Record& a) { return a.Charge <= Zero_Coordinate; });
    if (!any_positive || !any_negative) {
        r.refusal = Polarisation_Refusal::one_sign;
        r.message = std::string(" => Calculation of P impossible. The structure has no ") +
                    (any_positive ? "negative" : "positive") + " charges! ";
        return r;
    }
    if (!(structure.cell.Cell_Volume > 0.0f) || !std::isfinite(structure.cell.Cell_Volume)) {
        r.refusal = Polarisation_Refusal::no_volume;
        r.message = " => Calculation of P impossible. The cell of the structure has no volume! ";
        return r;
    }

    // The centres are those of the whole ions of the cell: each orbit image
    // once, at its position in [0, 1), weighted by its atom's charge. The
    // boundary copies (and their shares) describe the symmetrised cell of the
    // listing, but sharing a boundary ion between opposite faces moves part
    // of it by a lattice vector: the dipole then jumps by a fraction of the
    // polarisation quantum as an ion moves off a face. With whole ions
    // Q+ (C+ - C-) is the point charges' sum of q r (for a neutral cell), a
    // property of the structure defined modulo the quantum.
    Vec3<double> sum_positive{}, sum_negative{};
    double weight_positive = 0.0, weight_negative = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const crystal::Atom_Record& a = atoms[i];
        Atom_Images atom;
        atom.label = std::string(Trim_Right(a.Label));
        std::string why;
        if (!Symmetrised_Atom_Images(a.Coords, a.Charge, structure.group, atom, why)) {
            r.refusal = Polarisation_Refusal::orbit_failed;
            r.message = " => Calculation of P impossible for atom " + atom.label + ": " + why;
            r.atoms.clear();
            return r;
        }
        const bool positive = a.Charge > Zero_Coordinate;
        Vec3<double>& sum = positive ? sum_positive : sum_negative;
        double& weight = positive ? weight_positive : weight_negative;
        int& n = positive ? r.positive_count : r.negative_count;
        const double q = std::fabs(double(a.Charge));
        for (int j = 0; j < atom.orbit_count; ++j) {
            const Vec3<float>& x = atom.images[static_cast<std::size_t>(j)].position;
            for (int k = 0; k < 3; ++k) sum[k] += q * x[k];
            weight += q;
            ++n;
        }
        r.atoms.push_back(std::move(atom));
    }
    for (int k = 0; k < 3; ++k) {
        r.centre_positive[k] = sum_positive[k] / weight_positive;
        r.centre_negative[k] = sum_negative[k] / weight_negative;
    }
    Vec3<double> separation{};
    for (int k = 0; k < 3; ++k) {
        separation[k] = r.centre_positive[k] - r.centre_negative[k];
        r.fractional_dipole[k] = double(structure.positive_total) * separation[k];
    }
    r.dipole = crystal::Vector_To_Cartesian("D", to_float(r.fractional_dipole), structure.cell);
    r.dipole_length = length(r.dipole);
    r.centre_distance = length(crystal::Vector_To_Cartesian("D", to_float(separation), structure.cell));
    r.dipole_coulomb_metre = r.dipole_length * Coulomb_Metre_Per_Electron_Angstrom;
    const double volume = structure.cell.Cell_Volume;
    r.polarisation_coulomb_m2 = Coulomb_Per_M2_Per_Electron_Per_A2 * r.dipole_length / volume;
    r.polarisation_micro_coulomb_cm2 = Micro_Coulomb_Per_Cm2_Per_Electron_Per_A2 * r.dipole_length / volume;

    // The quantum: moving one ion of charge q by a lattice vector R changes
    // the dipole by q R. For integer charges every such change is a multiple
    // of g R, g the greatest common divisor of the charges; otherwise the
    // quantum is given per unit charge.
    r.integer_charges = true;
    long long g = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double q = std::fabs(double(atoms[i].Charge));
        const double rounded = std::round(q);
        if (rounded < 1.0 || std::fabs(q - rounded) > Integer_Charge_Tolerance || rounded > 1.0e6) {
            r.integer_charges = false;
            break;
        }
        g = std::gcd(g, static_cast<long long>(rounded));
    }
    r.quantum_charge = r.integer_charges ? static_cast<double>(g) : 1.0;
    for (int axis = 0; axis < 3; ++axis)
        r.quantum_micro_coulomb_cm2[axis] = Micro_Coulomb_Per_Cm2_Per_Electron_Per_A2 * r.quantum_charge *
                                            double(structure.cell.Lengths[axis]) / volume;
    return r;
}

std::optional<float> Vector_Angle(std::span<const float> u, std::span<const float> v) noexcept {
    if (u.size() != v.size()) return std::nullopt;
    double uu = 0, vv = 0, uv = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        uu += double(u[i]) * u[i];
        vv += double(v[i]) * v[i];
        uv += double(u[i]) * v[i];
    }
    const double lu = std::sqrt(uu), lv = std::sqrt(vv);
    if (lu < 1.0e-5 || lv < 1.0e-5) return std::nullopt;
    const double c = std::clamp(uv / (lu * lv), -1.0, 1.0);
    return core::Acosd_sp(static_cast<float>(c));
}

std::optional<float> Symcon_Vector_Angle(Symcon_Screen& screen, std::span<const float> u,
                                         std::span<const float> v) {
    const std::optional<float> angle = Vector_Angle(u, v);
    if (!angle && u.size() == v.size()) {
        screen.Line(" -> One of the directions is [0 0 0] ... retry!");
        screen.Wait();
    }
    return angle;
}

void Symcon_Ionic_Polarisation(Symcon_Screen& screen, Symcon_State& state) {
    screen.Clear();
    screen.Lines({" ", "               GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "                     Atomistic Calculations ",
                  " =======================================================================",
                  " Calculating the ionic polarisation of a single symmetrized unit cell...", " "});
    const Loaded_Structure& s = state.structure;
    const Polarisation_Result r = Ionic_Polarisation(s);
    if (r.refusal == Polarisation_Refusal::no_structure) {
        screen.Lines({"", r.message, ""});
        screen.Wait();
        return;
    }
    if (r.refusal != Polarisation_Refusal::none) {
        screen.Line(r.message);
        screen.Wait();
        return;
    }
    for (const Atom_Images& a : r.atoms) {
        // The label joined to the charge's caption, in 15 characters: cut
        // from the right when longer, right-aligned when shorter.
        std::string line = " => Atom: ";
        core::put_text(line, a.label + ",  Charge: ", 15);
        line += fixed(a.charge, 8, 2) + "     Modified Multiplicity:" +
                core::fmt_int(static_cast<long long>(a.images.size()), 3);
        screen.Line(line);
        for (const Charge_Image& im : a.images)
            screen.Line(" => (x,y,z): " + fixed3(to_double(im.position), 9, 5) + "  Qeff=" +
                        fixed(im.charge, 9, 5));
        screen.Line("    Average of vector positions w.r.to (1/2,1/2,1/2): (" + fixed3(a.mean_offset, 10, 5) +
                    " )");
    }
    screen.Lines({"", " => Charge-weighted centre of the whole ions of Q+ (fract. coordinates): (" +
                          fixed3(r.centre_positive, 12, 4) + " )",
                  " => Charge-weighted centre of the whole ions of Q- (fract. coordinates): (" +
                          fixed3(r.centre_negative, 12, 4) + " )",
                  " => Distance between  Q+  and  Q- (Angstrom): " + fixed(r.centre_distance, 12, 4),
                  " => Ionic Dipolar Moment (electron.Angstrom): " + fixed(r.dipole_length, 12, 4),
                  " => Ionic Dipolar Moment (Coulomb.Metre): " + core::fmt_exp(r.dipole_coulomb_metre, 12, 4),
                  " => Cartesian Dipolar Moment vector   :(" + fixed3(to_double(r.dipole), 12, 4) + " )",
                  " => Ionic Polarisation (Coulomb/m^2)  : " + fixed(r.polarisation_coulomb_m2, 12, 4),
                  " => Ionic Polarisation (uCoulomb/cm^2): " + fixed(r.polarisation_micro_coulomb_cm2, 12, 4),
                  std::string(r.integer_charges ? " => Polarisation quantum along a, b, c (uCoulomb/cm^2): ("
                                                : " => Polarisation quantum per unit charge along a, b, c "
                                                  "(uCoulomb/cm^2): (") +
                          fixed3(r.quantum_micro_coulomb_cm2, 12, 4) + " ): P holds modulo it"});
    if (r.dipole_length > 1.0e-5) {
        static constexpr std::array<char, 3> names = {'a', 'b', 'c'};
        for (int axis = 0; axis < 3; ++axis) {
            Vec3<float> unit{};
            unit[static_cast<std::size_t>(axis)] = 1.0f;
            const Vec3<float> along = crystal::Vector_To_Cartesian("D", unit, s.cell);
            const std::optional<float> angle = Symcon_Vector_Angle(screen, along, r.dipole);
            // An axis of no length has been reported; it has no angle to show.
            if (!angle) continue;
            screen.Line(std::string(" => Angle of Polarisation vector with ") + names[static_cast<std::size_t>(axis)] +
                        "-axis: " + fixed(*angle, 10, 3) + " degrees");
        }
    }
    screen.Wait();
}

}  // namespace kestrel::symcon
