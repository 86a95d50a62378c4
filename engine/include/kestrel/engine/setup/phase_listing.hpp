// SPDX-License-Identifier: GPL-3.0-or-later
// The phase section of the run listing: the frame of each phase (banner,
// per-pattern kind lines, counts, symmetry, and the order of the sections
// that follow), the initial crystal-atom parameters with their site
// multiplicities, the occupations, chemical content, ATZ and density, the
// profile parameters of the phase in each pattern with its size, strain and
// scale blocks, and the peak-shift and cell-constraint lines. Every routine
// writes to the listing (unit 7) and, where a line is also a summary line,
// to the summary (unit 8); phase and pattern numbers are 1-based. Depends on
// the engine's job and state.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrel/core/math3d.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"

namespace kestrel::engine {

// ---- The phase section and its own blocks ---------------------------------

// The whole section of phase p, in the order of the listing: banner,
// output-file line, per-pattern lines, counts and symmetry, covalent radii,
// atom table, content block, and per pattern the profile, shift and
// cell-constraint blocks, then vectors, constraints and reflections (their
// sources as the context marks them).
struct Phase_Reflection_Context;
void Write_Phase_Section(Engine_Job& job, int p, const Phase_Reflection_Context& reflections);
// The same with no pattern marked: no reflections are generated or read.
void Write_Phase_Section(Engine_Job& job, int p);

// The initial parameters of the crystal atoms of phase p. Stores every atom's
// site multiplicity (Atom_Entry::Mult) and, per atom position within the
// phase, the occupancy ratio r = occ / (m / G) (Resettable::Occupancy_Ratio).
void Write_Crystal_Atoms(Engine_Job& job, int p);

// The occupations, chemical content, ATZ and density of phase p, after its
// atom table. A phase without atoms has no content: the block is refused
// with a listing line and a screen message, and false is returned.
bool Write_Phase_Content(Engine_Job& job, int p);

// The mass of the cell content of phase g (M) and A^2 M, A the phase's
// occupancy normaliser (stored in Phase_Control::Occupancy_Normaliser).
// Stores every atom's multiplicity and its normalised occupancy f in
// Occupancy_Ratio; lists element and mass per atom when list is true.
void Cell_Content_Mass(Engine_Job& job, int g, float& mass, float& atz, bool list);

// The peak-shift model of phase p in pattern t with its parameters and
// conditions, the cell-constraint heading, and, for the first pattern of
// the phase (first_pattern), the metric of its cell and the local axes of
// its atoms. Keeps the phase's three cell matrices.
void Write_Shift_And_Cell_Constraints(Engine_Job& job, int p, int t, bool first_pattern);

// The text that explains the peak-shift model ModS.
void Write_Shift_Model_Text(int ModS);

// The profile block of phase p in pattern t: heading, cell volume, the
// cylinder absorption of time-of-flight patterns, the fixed-scale rule, the
// scale block or the profile lines with their repairs, the codewords and
// the size and strain models.
void Write_Phase_Profile(Engine_Job& job, int p, int t);

// True when slot s (1-based) of phase p in pattern t follows a refined
// parameter whose shifts the cycles apply under box limits (Nre not 0, the
// parameter within the refined count) and its value lies within the limits
// of the parameter's limit line (any value when the parameter has none):
// the cycles can reach such a value, so a control file that holds it is
// read with it as it stands.
bool Kept_Within_Box_Limits(const Engine_Job& job, int p, int t, int s);

// The size and strain models of phase p in pattern t.
void Write_Size_Strain_Models(Engine_Job& job, int p, int t);

// The fixed scale of a profile-matching phase (|Jbt| 2): clears a refined
// scale code of p in t, with a screen line.
void Apply_Fixed_Scale_Rule(Engine_Job& job, int p, int t);

// Scale factors or domain fractions, extinction, cell and lambda/2 of p in t
// (|Irf| 4 or Cry 4).
void Write_Scale_Block(Engine_Job& job, int p, int t);

// The multiple-cell transformation matrix of phase p (|Jdi| 2).
void Write_Multiple_Cell_Matrix(const Engine_Job& job, int p);

// ---- Sections of the phase written by the other blocks --------------------
// The frame calls the blocks of phase_listing_b.hpp (symmetry modes, magnetic
// atom tables, propagation vectors, soft constraints, reflection sources and
// printed reflection lists) and writes their records to the listing and the
// summary in the order of the section. The routines below are the frame's
// own entries to those blocks, and the placeholders of the sections not built
// yet (they write nothing).

// The atom table of phase p chosen by its kind (Choose_Atom_Table): the
// crystal atoms (with the symmetry modes of |Jbt| 6), the magnetic tables,
// the crystal-and-magnetic heading with its atom lines, the rigid-body and
// modulated tables; nothing for a phase without one.
void Write_Phase_Atom_Table(Engine_Job& job, int p);

// What the set-up's pattern loop tells the reflection step: per pattern
// (index n - 1) whether its reflections are generated or read in this pass,
// and the readers that live outside the engine's reflection module.
struct Phase_Reflection_Context {
    std::array<bool, NPATT> Marked{};
    Reflection_Readers Readers;
};

// The reflections of phase p in pattern t from their source (an Irf outside
// -1..4 stops the run with " Illegal IRF value "), after the scattering
// coefficients of the phase (not for |Jbt| 2 or 3).
void Set_Phase_Reflections(Engine_Job& job, int p, int t, const Phase_Reflection_Context& context);

// The atom lines of crystal-and-magnetic (|Jbt| 10), rigid-body (|Jbt| 4)
// and modulated (|Jbt| 15) phases, each atom's site multiplicity and
// occupancy ratio stored as for crystal atoms (with Sym 1 the site symmetry
// of crystal-and-magnetic atoms goes to the symmetry file). A rigid-body
// phase's angles given in degrees (DEG >= 1) are held in radians afterwards,
// and in a simulated-annealing run (Cry 3) so are the limits and steps of
// its orientation-angle parameters (marked in VL_Ch, converted once).
void Write_Crystal_Magnetic_Atoms(Engine_Job& job, int p);
void Write_Rigid_Body_Atoms(Engine_Job& job, int p);
void Write_Modulated_Atoms(Engine_Job& job, int p);
// 180/pi for a slot of a rigid-body atom of phase p that the set-up holds in
// radians, else 1: the factor that gives the value in the control file's
// units.
float Rigid_Body_Held_Angle_Factor(const Engine_Job& job, int p, const Atom_Entry& a, int slot);

// The scattering coefficients of the species of phase p in pattern t
// (Set_Scattering_Coefficients with the phase's atom count, |Nsc| of the
// pattern, the anomalous column of the phase in the pattern and its |Jtyp|).
// The frame calls it for every phase but those of |Jbt| 2 and 3.
void Set_Phase_Scattering_Coefficients(Engine_Job& job, int p, int t);

// The rotation matrices to the local Cartesian axes of the phase's atoms of
// type MULT, DIPO, QUAD, HXAP and DISP (after the cell metric): from the
// atoms named on the atom's frame line, or a rotation by the record's angle
// about its axis; each kept in the atom's form-factor record and listed.
void Write_Local_Axes(Engine_Job& job, int p);

// Two Cartesian vectors turned into an orthonormal right-handed frame: u1
// divided by its length, u3 = u1 x u2 divided by its length, u2 = u3 x u1.
// failure is 1 (the work stopping there) when |u1| or |u1 x u2| is below
// 1e-7, else 0.
void Orthonormal_Frame_From_Vectors(core::Vec3<float>& u1, core::Vec3<float>& u2, core::Vec3<float>& u3,
                                    int& failure);

// The local axes of an atom of phase p from its frame line "i1 i2 A1 A2 A3
// A4": local axis i1 along A1 -> A2, axis i2 in the plane of A1 -> A2 and
// A3 -> A4, the third completing a right-handed frame; the labels are
// looked up (exactly, 6 characters) among the phase's atoms, which follow
// atoms_before atoms of the earlier phases. Column k of m is the Cartesian
// unit vector of local axis k. Axis numbers outside 1..3 or equal, a label
// that names no atom of the phase, or vectors that give no frame leave the
// unit matrix, with a warning in the listing.
void Rotation_Matrix_From_Atoms(const Engine_Job& job, int atoms_before, int p, std::string_view text,
                                core::Mat3<float>& m);

// The starting magnetic form factors of the phase's atoms of type MULT,
// DIPO, QUAD, HXAP, DISP and MPOL in pattern t: 100 values at sin(theta)/
// lambda = 0.01 .. 1.00. An MPOL atom takes the <j0> expansion of its
// magnetic species slot, the others Magnetic_Atom_Form_Factor.
void Write_Starting_Form_Factors(Engine_Job& job, int p, int t);

// The model headers of a phase: the counts of a magnetic phase, the lines
// naming the structural model, the integrated-intensity lines, the
// profile-matching lines (with the stop on an illegal Jbt and Irf pair), the
// profile-function line and the magnetic-domain file (its heading text is
// returned; empty when none was made).
// (The counts of a magnetic phase are its three count lines only: the frame
// writes the symmetry information and the symmetry-file heading after them.)
void Write_Magnetic_Counts(Engine_Job& job, int p);
void Write_Structural_Model_Lines(Engine_Job& job, int p);
void Write_Integrated_Intensity_Lines(Engine_Job& job, int p, int t);
void Write_Profile_Matching_Lines(Engine_Job& job, int p, int t);
void Write_Profile_Function_Line(Engine_Job& job, int p, int t);
std::string Open_Magnetic_Domain_File(Engine_Job& job, int p);
// The symmetry information of the phase (listing, or the given unit): sets
// the phase's Laue number and centrosymmetry word from its group when the
// operators come from the symbol (an illegal symbol stops the run); the
// phase heading of the symmetry file (with the symmetry information and the
// space-group report), and an atom's site symmetry and orbit there.
void Write_Symmetry_Info(Engine_Job& job, int p);
void Write_Symmetry_Info(Engine_Job& job, int p, int unit);
void Write_Symmetry_File_Phase_Heading(Engine_Job& job, int p);
// (atom: 1-based in the whole atom table.)
void Write_Atom_Site_Symmetry(Engine_Job& job, int p, int atom);
// The symmetry-adapted spherical-harmonic record Spc (1-based) of an atom.
void Write_Sash_Record(Engine_Job& job, int spc);
// The codewords of the profile parameters of p in t.
void Write_Profile_Codewords(Engine_Job& job, int p, int t);
// The texts of the size and strain models (nothing for a model without one).
void Write_Size_Harmonics_Text(int size_model);
void Write_Strain_Model_Text(int strain_model);
// The comment block of a phase refined with rigid-body and TLS constraints,
// and that of a magnetic phase computed as a conical structure.
void Write_Rigid_Body_Comment(int p);
void Write_Conical_Magnetic_Comment(int p);

}  // namespace kestrel::engine
