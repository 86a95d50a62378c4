// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks of the run set-up's listing: the polarisation vectors and
// amplitudes of a symmetry-mode phase, the starting values of magnetic
// atoms, the propagation vectors and soft constraints of a phase, the
// reflection sources and printed reflection lists, and the closing block of
// the set-up (parameter limits, search settings, the list of refined
// parameters and the checks that stop a run that cannot succeed). Lines are
// collected in Listing_Records (the listing, unit 7, and the summary, unit
// 8); the caller writes them to the units. Phases and patterns are 1-based.
// Depends on the engine's job and services and on lib/core's format layer.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/job/job.hpp"

namespace kestrel::engine {

// ---- Symmetry modes ------------------------------------------------------------

// The polarisation vectors of a phase refined by symmetry-mode amplitudes,
// a warning (listing and screen) for every vector whose atom label names no
// atom of the phase, and the amplitudes with their codes. Counts that pass
// the stored tables are refused with a stop.
void Write_Symmetry_Modes(const Engine_Job& job, int phase, core::Listing_Records& listing);

// ---- Atom tables of magnetic phases -----------------------------------------------

// Which atom table a phase gets, the first rule that holds deciding.
enum class Atom_Table_Kind {
    None,               // |Jbt| 3, or |Jbt| 2 without atoms
    Crystal,            // Jbt 0, |Jbt| 2 or 6, or Isy 2
    Rigid_Body,         // |Jbt| 4
    Crystal_Magnetic,   // |Jbt| 10
    Modulated,          // |Jbt| 15
    Magnetic,           // Jbt 1, -1, |Jbt| 5 and every other kind
};
Atom_Table_Kind Choose_Atom_Table(const Phase_Control& pc) noexcept;

// The heading of the crystal-and-magnetic atom table (|Jbt| 10).
void Write_Crystal_Magnetic_Heading(core::Listing_Records& listing);

// The magnetic atom table of a phase (heading M1 to M5, or none for a kind
// without one, then four lines per atom); sets the phase's use flag of the
// propagation vector of every atom with a moment.
void Write_Magnetic_Atoms(Engine_Job& job, int phase, core::Listing_Records& listing);

// ---- Propagation vectors and soft constraints --------------------------------------

// The operator of a soft constraint: its number in the cubic (1..48) or
// hexagonal (1..24) table and the rotation text right-justified in 14
// characters. False for an operator number that names no entry (0, above
// 48, below -36).
bool Constraint_Operator(int itnum, int& number, std::string& text);

// The propagation vectors of a phase: the equivalence and use flags of every
// vector (kept in the phase's Phase_Vectors) and their listing.
void Write_Propagation_Vectors(Engine_Job& job, int phase, core::Listing_Records& listing);

// The soft distance, angle and moment constraints of a phase, to the listing
// and the summary. An operator number that names no table entry stops the
// run with a message naming the phase, the constraint and the number.
void Write_Soft_Constraints(const Engine_Job& job, int phase, core::Listing_Records& listing,
                            core::Listing_Records& summary);

// ---- Reflection sources and printed lists ------------------------------------------

// The pattern's range lo..hi trimmed against its first and last excluded
// regions, and the stored generation range tmin..tmax brought inside it.
void Trim_Generation_Range(const Pattern_Control& pc, float& lo, float& hi, float& tmin, float& tmax) noexcept;

// The anomalous-scattering column (1..5) of an X-ray intensity phase from
// its wavelength; the pattern's default column in every other case.
int Anomalous_Column(int job_word, int irf, float lambda, int default_column) noexcept;

// Where the reflections of a phase in a pattern come from.
enum class Reflection_Source { Dmin_Generation, Generation, Reflection_File, Laue_Intensities, Intensity_File };
// The source of phase in pattern; false for an Irf outside -1..4.
bool Choose_Reflection_Source(const Engine_Job& job, int pattern, int phase, Reflection_Source& source) noexcept;

// The readers and generators that live outside the engine's reflection
// module, called when the source asks for them (an empty one is skipped).
struct Reflection_Readers {
    std::function<void(Engine_Job&, int pattern, int phase)> Generate_Dmin, Read_File, Read_Laue, Read_Intensities;
};

// The reflections of phase in pattern from their source (generation for Irf
// 0 and -1 when marked, through Generate_Reflections); an Irf outside -1..4
// stops the run with " Illegal IRF value ".
void Prepare_Phase_Reflections(Engine_Job& job, int pattern, int phase, bool marked,
                               const Reflection_Readers& readers);

// The printed reflection list of phase in pattern (when the pattern's Ls1 is
// 1), then every Lorentz factor of the phase's reflections multiplied by the
// reflection's multiplicity.
void Write_Reflection_List(Engine_Job& job, int pattern, int phase, core::Listing_Records& listing);

// ---- Closing block of the set-up -----------------------------------------------------

// The limits of parameters read from the control file.
void Write_Parameter_Limits(const Engine_Job& job, core::Listing_Records& listing);
// After the cell-limit conversion reported a change: for every pattern,
// phase, limit and cell slot 6..11 that refers to the limited parameter,
// the parameter's new internal limits.
void Write_Modified_Cell_Limits(const Engine_Job& job, core::Listing_Records& listing);
// The Monte Carlo (Cry 2) or simulated-annealing (Cry 3) settings.
void Write_Search_Settings(const Engine_Job& job, core::Listing_Records& listing);
// The name a parameter is listed under in a search run: cut before its last
// "_ph1", its first 8 characters right-justified within them; 20 characters.
std::string Search_Parameter_Name(std::string_view name);
// The names and starting values of the refined parameters (after the cell
// parameters of every phase are copied into the starting values).
void Write_Parameter_List(Engine_Job& job, core::Listing_Records& listing);
// Every refined parameter number that no code refers to, listed and told on
// the screen; true when there is such a hole. Counts the refined atom
// parameters of each phase on the way (Refined_Atom_Parameters, [phase - 1]).
bool Find_Normal_Matrix_Holes(Engine_Job& job, core::Listing_Records& listing,
                              std::array<int, NPHT>* refined_atom_parameters = nullptr);
// Every code that refers to a parameter beyond the Number of refined
// parameters (the cycles would never refine it), listed and told on the
// screen by the parameter's name; true when there is such a code. A job
// that refines nothing (the count 0) uses no code and has none.
bool Find_Codes_Beyond_Count(Engine_Job& job, core::Listing_Records& listing);
// Points of profile patterns with a variance of 1.0E-6 or less get
// intensity 1 and variance 1.0E6, each listed.
void Repair_Zero_Variances(Engine_Job& job, core::Listing_Records& listing);
// The dimension check of every pattern (points and reflections share the
// point arrays) and the Irf of |Jbt| 2 phases set to 2; stops the run with
// " Too many reflections or too many points! ".
void Check_Points_And_Reflections(Engine_Job& job);

// The closing block in its order: code conversion (returns false after the
// warning when it fails), the fixed-structure marks, the limits, the search
// settings, the parameter list, the end line, and, for a refinement, the
// hole check (a hole stops the run with " Hole(s) in the Normal Matrix "),
// the zero variances and the dimension check; then the symmetry file of a
// run with Sym 1 is closed and the library's element, anomalous-dispersion
// and X-ray form-factor tables are released. Returns true when the set-up
// may go on.
bool Setup_Closing_Checks(Engine_Job& job, core::Listing_Records& listing);

}  // namespace kestrel::engine
