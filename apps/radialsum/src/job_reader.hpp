// SPDX-License-Identifier: GPL-3.0-or-later
// Radialsum's job file reader: the pattern and phase blocks of a gni job
// and their keywords, the preparation of each phase (U values, occupancies,
// super-cell, formula, scattering power, number density) and the super-cell
// builder. Depends on the job records and lib/formats, lib/tables,
// lib/crystal, lib/symmetry and lib/core.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pdf_records.hpp"

namespace kestrel::radialsum {

// The reader's state. Read_Pdf_Job clears the error on entry; on a failure
// it sets it with the reason (lines joined by '\n'; the texts the job
// format fixes are kept as they are, some begin with " => ") and returns ok
// false; the main program shows the message in its abort sequence.
struct Pdf_Job_Reader_State {
    bool error = false;
    std::string message;
    // The main program's listing (opened before the call); negative: none.
    int listing_unit = -1;
    // When set, the screen lines go here instead of standard output.
    std::vector<std::string>* console_capture = nullptr;
    // A super-cell with more atoms than this is refused, not built.
    long long max_supercell_atoms = 2000000;
};
Pdf_Job_Reader_State& pdf_job_reader() noexcept;

// Reads code + ".gni" into pdf_job() (which the caller has reset). mode is
// the structure reader's mode word ("GNI").
void Read_Pdf_Job(std::string_view code, std::string_view mode, bool& ok);

// ---- Phase preparation (phase k counted from 1) ---------------------------
// U values from Biso, betas or B_ij, then the occupancies scaled so that the
// first atom's becomes its multiplicity over the general one. False (and
// the reader's error set) for a phase without atoms or whose first
// occupancy is not above 0.
bool Convert_Phase_Atoms(int k);
// The super-cell, the listing, the formula, b_mean per pattern, the species
// check, rho0 and n_pair_kinds. False with the reader's error set.
bool Complete_Phase(int k);
// The concentrations and the weights divided by their sums; false when a
// sum is 0.
bool Normalise_Job_Fractions();

// The scattering power of an element: its atomic number for radiation 0,
// its neutron scattering length for 1; 0 for an element the table does not
// know. Any other radiation writes "Don't understand the radiation type",
// waits for Enter and ends the program.
float Species_Scattering_Power(int radiation, std::string_view symbol);
// Whether the element table knows the chemical symbol.
bool Known_Element(std::string_view symbol);

// The formula of the atoms: per chemical symbol, in order of first
// appearance, the sum of occupancy x general_positions, as "Si2.000O4.000".
void Formula_From_Atoms(const crystal::Atom_List& atoms, int general_positions, std::string& formula);

// ---- Super-cell -------------------------------------------------------------
// Where a super-cell atom keeps its parent: Indices[Supercell_Parent_Slot]
// is the 1-based number of its atom in the asymmetric unit, and
// Indices[Supercell_Operator_Slot] the 1-based number of the operator that
// produced its unit-cell position.
inline constexpr int Supercell_Parent_Slot = 0;
inline constexpr int Supercell_Operator_Slot = 1;

// Every atom of the supcel(0) x supcel(1) x supcel(2) super-cell of the
// asymmetric unit A in group G, positions as fractions of the super-cell,
// the U values rotated by each operator, grouped by cell (l fastest, then
// j, then i). False, S empty and message set, when the super-cell would
// hold more than max_atoms atoms, would need more memory than is available
// or cannot be allocated.
bool Build_Supercell_Atoms(const crystal::Atom_List& A, const symmetry::Space_Group_Data& G,
                           const PDF_Phase& P, crystal::Atom_List& S, std::string* message = nullptr,
                           long long max_atoms = 2000000);

namespace detail {
// The reader's screen line (or its capture), listing line and failure.
void screen(std::string_view line);
void listing(std::string_view line);
void fail(std::string_view message);
std::string job_file_name(std::string_view code);
}  // namespace detail

}  // namespace kestrel::radialsum
