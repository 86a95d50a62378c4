// SPDX-License-Identifier: GPL-3.0-or-later
// The ionic dipole moment and polarisation of the loaded structure as point
// charges: the images of every atom in the cell with the charge shares of the
// images on faces, edges and corners (the listing of the symmetrised cell),
// the charge-weighted centres of the positive and of the negative whole ions,
// the dipole, the polarisation and its quantum; and the angle between two
// vectors. The computing core works
// without a screen; the option writes its results. Depends on lib/symmetry
// (orbits), lib/crystal (cells) and the Symcon screen and state.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "symcon_screen.hpp"
#include "symcon_state.hpp"

namespace kestrel::symcon {

// The units of the results: one electron x angstrom in coulomb x metre
// (e = 1.602176634e-19 C times 1e-10 m), and one electron per square
// angstrom in C/m^2 (e / 1e-20 m^2) and in uC/cm^2 (100 times that).
inline constexpr double Coulomb_Metre_Per_Electron_Angstrom = 1.6021766e-29;
inline constexpr double Coulomb_Per_M2_Per_Electron_Per_A2 = 16.021765;
inline constexpr double Micro_Coulomb_Per_Cm2_Per_Electron_Per_A2 = 1602.1765;

// An atom whose |charge| is at most this carries no charge.
inline constexpr float Uncharged_Limit = 0.001f;
// A charge this close to an integer counts as that integer for the quantum.
inline constexpr double Integer_Charge_Tolerance = 1.0e-3;
// A coordinate below this in size lies on a face of the cell; an image whose
// charge is above it is positive.
inline constexpr float Zero_Coordinate = 1.0e-5f;

// One point charge of the symmetrised cell (fractional position, charge in
// units of the elementary charge).
struct Charge_Image {
    core::Vec3<float> position{};
    float charge = 0.0f;
};

// The images of one atom: first its orbit (orbit_count points, each in the
// cell), then the copies on the opposite faces, edges and corners in the
// order they were made; images.size() is the modified multiplicity.
struct Atom_Images {
    std::string label;  // without trailing blanks
    float charge = 0.0f;
    int orbit_count = 0;
    std::vector<Charge_Image> images;
    // The mean of (position - (1/2, 1/2, 1/2)) over the images.
    core::Vec3<double> mean_offset{};
};

enum class Polarisation_Refusal {
    none,
    no_structure,   // nothing loaded
    no_charges,     // an atom without charge
    one_sign,       // no positive or no negative image: a centre is undefined
    orbit_failed,   // the library could not make an orbit
    no_volume,      // the cell has no volume to divide by
};

struct Polarisation_Result {
    Polarisation_Refusal refusal = Polarisation_Refusal::none;
    std::string message;  // the line that tells the user why, when refused
    std::vector<Atom_Images> atoms;
    // The whole ions of each sign: the orbit images, each counted once.
    int positive_count = 0;
    int negative_count = 0;
    // Means of the positions of the positive and of the negative whole ions
    // (each orbit image once, in [0, 1)), weighted by their charges.
    core::Vec3<double> centre_positive{};
    core::Vec3<double> centre_negative{};
    // Q+ (C+ - C-), with Q+ the structure's positive total.
    core::Vec3<double> fractional_dipole{};
    core::Vec3<float> dipole{};  // Cartesian, electron x angstrom
    double dipole_length = 0.0;
    double centre_distance = 0.0;  // angstroms
    double dipole_coulomb_metre = 0.0;
    double polarisation_coulomb_m2 = 0.0;
    double polarisation_micro_coulomb_cm2 = 0.0;
    // The polarisation is defined modulo the change that moving one ion by a
    // lattice vector makes: quantum_charge e a_i / V along each axis, with
    // quantum_charge the greatest common divisor of the charges when they
    // are all integers, 1 (per unit charge) otherwise.
    bool integer_charges = false;
    double quantum_charge = 1.0;
    core::Vec3<double> quantum_micro_coulomb_cm2{};
};

// The images of one atom of charge q at x (any cell) in the group: the orbit
// of x reduced into the cell under every operator, centring translations
// included, then for each orbit point on a face, edge or corner its copies
// (charge q/2, q/4 or q/8 on each). False, with the library's message, when
// the orbit could not be made.
bool Symmetrised_Atom_Images(const core::Vec3<float>& x, float q, const symmetry::Space_Group_Data& group,
                             Atom_Images& atom, std::string& message);

// The whole calculation on the structure, refused (with the reason and its
// message) when nothing is loaded, an atom has no charge, the images are all
// of one sign, an orbit fails or the cell has no volume.
Polarisation_Result Ionic_Polarisation(const Loaded_Structure& structure);

// The angle in degrees between u and v (equal sizes), none when either is
// shorter than 1e-5 or the sizes differ.
std::optional<float> Vector_Angle(std::span<const float> u, std::span<const float> v) noexcept;

// As Vector_Angle; a vector of no length is reported on the screen
// (" -> One of the directions is [0 0 0] ... retry!" and the wait).
std::optional<float> Symcon_Vector_Angle(Symcon_Screen& screen, std::span<const float> u,
                                         std::span<const float> v);

// Option 4 of the atomistic menu.
void Symcon_Ionic_Polarisation(Symcon_Screen& screen, Symcon_State& state);

}  // namespace kestrel::symcon
