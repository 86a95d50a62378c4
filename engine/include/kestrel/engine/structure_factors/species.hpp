// SPDX-License-Identifier: GPL-3.0-or-later
// The scattering species of a run: per pattern up to N_SPE chemical, magnetic
// and object species with their scattering data (Species_Table), the species
// slots of every atom in every pattern (Species_Index, kept in the atom's
// per-pattern words), their registration before the first cycle
// (Set_Scattering_Coefficients), the completion of user X-ray species from
// the built-in table and the interpolation in user form-factor tables.
// Depends on lib/tables and the engine's state.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

struct Engine_Job;
struct Atom_Entry;

// One species of a pattern.
struct Species_Slot {
    std::string Name;  // 4 characters (blank-padded); empty when not filled
    float Dfp = 0.0f;  // f' (X-rays), the scattering length b (neutrons)
    float Dfpp = 0.0f; // f'' (X-rays), the imaginary part of b (user neutron species)
    int Kind = 0;      // the user species' kind word (0: coefficients from the built-in table)
    // X-ray and electron species: a1 b1 a2 b2 a3 b3 a4 b4 c, f(0), Z at
    // [0..10]; magnetic species: <j0> at [0..6], <j2> [7..13], <j4> [14..20],
    // <j6> [21..27]; tabulated species: the values f(X_k) at [k - 1].
    std::array<float, N_FORM> Coeff{};
    std::array<float, N_FORM> Tab_X{};  // abscissae, in units of 2000 sin(theta)/lambda
    int Tab_N = 0;                      // table points (0: not tabulated)
    bool operator==(const Species_Slot&) const = default;
};

// The species of one pattern; slot s (1-based, as the atoms' indices
// number them) at Slot[s - 1].
struct Species_Table {
    int N_Species = 0;
    std::array<Species_Slot, N_SPE> Slot{};
    bool operator==(const Species_Table&) const = default;
};

// The four-character types that name an object or a form-factor model
// instead of a chemical species; entries 1..8 with X-rays and neutrons,
// 9..15 with neutrons only. Model n (1-based) at [n - 1].
inline constexpr std::array<std::string_view, 15> Form_Model_Names{
    "SPHS", "PARA", "ELLI", "CYLI", "SASH", "TORE", "SPHE", "ANOM",
    "MPOL", "DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT"};

// The Species_Index of an atom in a pattern (1-based): nuclear (kind 0) or
// magnetic (kind 1) slot; negative for object, form-factor-model and
// multipolar atoms (minus the slot of their species), 0 for none.
int Species_Index(const Atom_Entry& atom, int pattern, int kind) noexcept;
void Set_Species_Index(Atom_Entry& atom, int pattern, int kind, int value);

// Copies the user species that the control-file reader stored for the
// pattern (its Sfac_ words) into slots 1..|Nsc| of the pattern's table and
// sets N_Species to |Nsc|: name, the two values (f' and f'', or the
// scattering length and its imaginary part), the kind word, and what the
// reader took after the entry's line: a table when Nsc < 0, else the nine
// coefficients (with f(0) and Z), none for kind 2 or a neutron entry of
// kind 0.
void Load_User_Species(Engine_Job& job, int pattern);

// The user species of a pattern made ready for the kernels: loaded, and an
// X-ray entry of kind 2 completed from the built-in table. The run set-up
// calls it for every pattern before the species of the phases are
// registered, which then take a user species named like an atom's type.
void Prepare_User_Species(Engine_Job& job, int pattern);

// Gives every atom of the phase its species in the pattern and registers new
// species, writing them to the listing (unit 7, when open). Nat: the phase's
// atom count; Nsc_Abs: |Nsc| of the pattern; Anode: anomalous column 1..5;
// Jtyp_Abs: 1 or 3 neutrons, 4 electrons, else X-rays. A species missing
// from the tables or a seventeenth species stops the run through
// Stop_Warning_Box after its message line.
void Set_Scattering_Coefficients(Engine_Job& job, int Pattern, int Phase, int Nat, int Nsc_Abs,
                                 int Anode, int Jtyp_Abs);

// Completes the user X-ray species (1-based) of a pattern from the built-in
// table: Name lower-cased, Coeff 1..11 filled; f' and f'' kept. A name not
// in the table stops the run.
void Get_Xray_Scattering_Coeffs(Engine_Job& job, int Species, int Pattern);

// The tabulated form factor of a species (1-based) at X = 2000
// sin(theta)/lambda: the first value at or below the first abscissa, the last
// at or above the last, linear in between at the first interval that holds
// X; F keeps the caller's preset when no interval does (abscissae not
// increasing). Requires Tab_N >= 1.
void Interpolate_Form_Table(const Species_Table& table, float X, int Species, float& F) noexcept;

}  // namespace kestrel::engine
