// SPDX-License-Identifier: GPL-3.0-or-later
// What the magnetic scene block, the domain scene files, the magnetic CIF and
// the drawing-program file share: the moment of an atom in each of the
// control file's moment forms as crystal-axis components, the moment-operator
// text of a symmetry operator, the symbols and viewer attributes of magnetic
// atoms. Internal to the engine's outputs.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine::structure_files {

using V3 = std::array<float, 3>;

// The moment of an atom as a real and an imaginary part (crystal axes) and,
// for the cone form, its ferromagnetic part and its phase.
struct Scene_Moment {
    V3 R{}, I{}, F{};
    float Phase = 0.0f;
};

// The moment forms of the scene files, chosen per phase.
enum class Moment_Form { Components, Spherical, Helix, Cone, Basis };

// m (sin T cos P, sin T sin P, cos T) in the Cartesian frame of the cell,
// turned to crystal fractions by Orth_Cr_cel and scaled by a, b, c: the
// components of the moment along the crystal axes. Single precision,
// degrees.
V3 Spherical_Moment_Components(float m, float phi, float theta, const crystal::Crystal_Cell& cell);

// The moment of a helix (amplitudes Mr, Mi, angles Chi, Phi, Theta).
void Helix_Moment(const Atom_Entry& a, const crystal::Crystal_Cell& cell, V3& R, V3& I);

// The cone of a phase: its three axes, each scaled by the cell lengths
// (from the first atom's Phi and Theta).
struct Cone_Axes {
    V3 E1{}, E2{}, E3{};
};
Cone_Axes Cone_Axes_Of(const Atom_Entry& first, const crystal::Crystal_Cell& cell);
// The cone moment of an atom: R, I, the ferromagnetic part F and the phase
// k.x + Phase + MagPh with the phase's first vector k.
Scene_Moment Cone_Moment(const Atom_Entry& a, const Cone_Axes& cone, const crystal::Crystal_Cell& cell,
                         const V3& k);

// The moment of copy j (0-based operator) of an atom described by basis
// functions: the coefficients real or imaginary by their indicators, the
// representation Mag counted after those of the phases before (k 1-based).
void Basis_Moment(const Engine_State& st, int k, const Atom_Entry& a, int j, V3& R, V3& I);

// The cell a phase's moments are written in (the refined cell of the phase).
const crystal::Crystal_Cell& Phase_Cell(const Engine_State& st, int k);

// The rotation times sign, and by -1 again when its determinant is negative,
// as a Jones text in u, v, w without translation, 20 characters.
std::string Msym_Uvw_Text(const core::Mat3<int>& rotation, int sign);

// Characters 2 and 3 of a magnetic form-factor species (MFE3 gives Fe): a
// digit second and what follows become blanks; 4 characters.
std::string Magnetic_Symbol(std::string_view typ);

// The viewer attributes of an atom's text (80 characters): after its "#" up
// to the first of the end keywords that it holds (by the list's priority),
// or to its end; a colour name after COLOR turned into its red, green, blue
// and 1.0. With an envelope: ENVELOP in the text makes the envelope text the
// text from that keyword on and the attribute text blank.
std::string Viewer_Attributes(const std::string& text, std::initializer_list<const char*> end_keywords);
bool Envelope_Of(const std::string& text, std::string& envelope);

// Atom range of phase k (1-based) after first_atom atoms, within the table.
struct Atom_Range {
    int first = 0, last = 0;
};
Atom_Range Phase_Atoms(const Engine_State& st, int k, int first_atom);
// The number of atoms before phase k.
int Atoms_Before(const Engine_State& st, int k);

// The magnetic block of phase k's scene file ("{" to "}") on the unit, for
// the host layouts of Write_Qsc_Scene (-1, -10 or an earlier phase m > 0).
void Write_Qsc_Magnetic_Block(const Engine_Job& job, int k, int first_atom, int unit, int host);

// Text helpers.
std::string Trimmed(std::string_view s);
std::string Padded(std::string_view s, std::size_t n);

}  // namespace kestrel::engine::structure_files
