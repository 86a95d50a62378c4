// SPDX-License-Identifier: GPL-3.0-or-later
// Bond-valence atom configuration: a structure's atoms with their chemical
// species (element and oxidation state) and the species' effective radii, the
// anions the bond-valence tables know, and the bond-valence error pair.
// Depends on lib/crystal's atom records, the element look-ups and the ion table.
#pragma once

#include "kestrel/tables/bv_parameters.hpp"

#include "kestrel/core/error_state.hpp"
#include "kestrel/crystal/atoms.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::tables {

// ---------------------------------------------------------------------------
// Error pair of the bond-valence routines. Set by Species_From_Atom_List and
// the pair-table fills; cleared only by Clear_BVS_Error (and by the
// bond-valence sums on entry), so callers clear it where they need a clean
// state and test it after each call. The message keeps its text as set (cut at
// 150 characters; empty when clear).
core::Module_Error_State& bvs_error_state() noexcept;

inline bool BVS_Error() noexcept { return bvs_error_state().flag; }
inline const std::string& BVS_Error_Message() noexcept { return bvs_error_state().message; }
inline void Set_BVS_Error(std::string_view message) { bvs_error_state().set(message); }
void Clear_BVS_Error() noexcept;

// ---------------------------------------------------------------------------
// The anions of the built-in pair tables: cell k (numbered from 1) is
// BV_Anion_List[k - 1] and numbers anion column k of those tables; radii in
// angstroms, parallel to the list.
// (BV_Anion_List itself stands with the tables, bv_parameters.hpp.)
inline constexpr int BV_Anion_Count = bv_anion_count;
inline constexpr std::array<float, BV_Anion_Count> BV_Anion_Radii = {
    1.40f, 1.19f, 1.67f, 1.95f, 2.16f, 1.84f, 1.98f,
    2.21f, 1.71f, 2.12f, 2.22f, 2.08f, 1.35f, 1.80f};

// Cell number (from 1) of the anion whose text equals species, all four
// characters (a shorter species blank-padded); 0 when none does.
int find_bv_anion(std::string_view species) noexcept;

// ---------------------------------------------------------------------------
// Species: at most this many per structure (the pair tables are square over
// them).
inline constexpr int BV_Max_Species = 50;

// The species text of an element symbol (its first two characters, upper-cased)
// and a charge q, 1 <= |q| <= 9: symbol, sign and digit without blanks,
// blank-padded to 4 characters ("FE+3", "K+1 ", "O-2 "). Empty for any other q.
std::string bv_species_text(std::string_view symbol, int q);

// The bond-valence working copy of a structure. Species numbers run from 1:
// species s is Species[s - 1], with Eff_Radius[s - 1]; 1..Cation_Count are the
// cations, then the anions, each group in ascending character order.
// Species_From_Atom_List writes each atom's species number into Indices[0] and
// its normalised occupancy and standard deviation into Free_Values[0] and [1].
struct Atom_Config_List {
    int Atom_Count = 0;
    int Species_Count = 0;  // Cation_Count + Anion_Count
    int Anion_Count = 0;
    int Cation_Count = 0;
    float Tolerance = 20.0f;   // percent on the sum of two radii for a bonded pair
    float Total_Atoms = 0.0f;  // atoms in the cell: sum of multiplicity x normalised occupancy
    std::vector<std::string> Species;  // 4 characters each
    std::vector<float> Eff_Radius;     // angstroms
    std::vector<crystal::Atom_Record> Atoms;
};

// Atom_Count = atom_list.Num_Atoms, the species counts 0, Tolerance 20,
// Total_Atoms 0, and Atoms exactly max(Num_Atoms, 0) reset records, whatever it
// held before; the caller copies its records in afterwards. Species and
// Eff_Radius are not touched. When the records cannot be created, Atoms is
// empty and Atom_Count 0.
void Allocate_Atom_Config_List(const crystal::Atom_List& atom_list, Atom_Config_List& config);

// Releases Atoms and sets the four counts to 0; Tolerance, Total_Atoms,
// Species and Eff_Radius are kept.
void Free_Atom_Config_List(Atom_Config_List& config);

// Completes config from its atoms: occupancies normalised (relative to the
// first atom, which counts as fully occupied, when general_multiplicity is
// given; raw otherwise), the species found, sorted and numbered, their radii,
// and each atom's species number. tolerance replaces Tolerance when given.
// Radii: cations by Element_Ionic_Radius of their element and charge, anions
// by BV_Anion_Radii; with use_covalent by Element_Covalent_Radius; with
// use_covalent and use_ion_table by Ion_Radius (the ion table is marked
// present first when it is absent). A cation radius below 0.01 becomes 0.8.
// An anion not in BV_Anion_List gets the radius a cation would (its element
// and negative charge), 0.8 included.
// With no atoms (Atom_Count < 1) nothing changes. Errors (BVS_Error set, not
// cleared on entry; the counts, Species, Eff_Radius and species numbers stay
// as they were):
//   a charge rounding to 0: " The Atom " + label (20) + "has not charge";
//   a rounded charge outside -9..9: " The Atom " + label + "has a charge outside -9 to +9";
//   a 51st species: " The Atom " + label + "has a species beyond the limit of 50: " + text;
//   with general_multiplicity, whenever the normalisation would divide by 0:
//   " The general multiplicity is below 1: occupancies cannot be normalised",
//   " The Atom " + label + "has a site multiplicity below 1: occupancies cannot be normalised",
//   " The Atom " + label + "has occupancy 0: occupancies cannot be normalised" (first atom).
// Tolerance, the free values and Total_Atoms may already be updated by then.
void Species_From_Atom_List(Atom_Config_List& config,
                            std::optional<int> general_multiplicity = std::nullopt,
                            std::optional<float> tolerance = std::nullopt,
                            bool use_covalent = false, bool use_ion_table = false);

}  // namespace kestrel::tables
