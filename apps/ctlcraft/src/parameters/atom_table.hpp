// SPDX-License-Identifier: GPL-3.0-or-later
// The packed atom table of all phases as the atom dialogs edit it: atom i of
// phase n is table atom Nat(1) + ... + Nat(n - 1) + i. Changing the atom
// count of a phase, adding, deleting and reordering its atoms move the later
// phases' atoms with them, so that every phase keeps its own atoms; the
// spherical-harmonic ("SASH") records stay with the atoms they belong to.
// Edits that would exceed the table (830 atoms) or a record's twelve
// coefficients are refused with the text the editor shows in a box, and
// change nothing. Depends on the engine's job records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/state.hpp"

namespace kestrel::ctlcraft {

inline constexpr int Atom_Table_Capacity = engine::NATS;               // 830
inline constexpr int Sash_Coefficient_Limit = engine::N_SASH_TERMS;   // 12
inline constexpr int Sash_Record_Capacity = engine::N_SASH;           // 50

// The outcome of an edit: done, or refused with the message of the box.
struct Table_Edit {
    bool done = true;
    std::string message;
    explicit operator bool() const noexcept { return done; }
};

// The atoms of phases 1 to phase - 1 (phase 1-based).
int Phase_Atom_Offset(const engine::Engine_State& job, int phase);
// The atoms of the job's Nph phases.
int Atom_Table_Total(const engine::Engine_State& job);
// The table's total with nat atoms in the phase (the others as they are),
// and the box of a count that passes the table's capacity.
int Atom_Table_Total_With(const engine::Engine_State& job, int phase, int nat);
std::string Too_Many_Atoms_Text(int phase, int nat, int total);
// Table atom i of phase (both 1-based), for reading and storing its fields.
engine::Atom_Entry& Phase_Atom(engine::Engine_State& job, int phase, int i);

// An atom of a phase of job type jbt owns a SASH record when its type is
// "SASH" and its form-factor lines are in the control file: |N_t| 4 or 5,
// or in a nuclear-and-magnetic phase (|Jbt| 10) N_t 4, 5 or -5. The file
// carries a record for each such atom, in file order.
bool Owns_Sash_Record(const engine::Atom_Entry& atom, int jbt);
// The SASH records of the phase's own atoms, and those of earlier phases.
int Phase_Sash_Count(const engine::Engine_State& job, int phase);
int Phase_Sash_Offset(const engine::Engine_State& job, int phase);
// The record of the k-th (1-based, in atom order) SASH atom of the phase;
// nullptr when the phase has fewer.
const engine::Sash_Record* Phase_Sash_Record(const engine::Engine_State& job, int phase, int k);

// Sets Nat of the phase: a larger count adds blank atoms after its last one,
// a smaller count removes its last atoms; the later phases' atoms move.
Table_Edit Set_Phase_Atom_Count(engine::Engine_State& job, int phase, int nat);
// Adds an atom at position i (1 to Nat + 1) of the phase; Nat grows by 1.
Table_Edit Insert_Phase_Atom(engine::Engine_State& job, int phase, int i,
                             const engine::Atom_Entry& atom = engine::Atom_Entry{});
// Removes atom i of the phase; Nat falls by 1.
Table_Edit Delete_Phase_Atom(engine::Engine_State& job, int phase, int i);
// Moves atom from to position to (both within the phase); the atoms between
// close up.
Table_Edit Move_Phase_Atom(engine::Engine_State& job, int phase, int from, int to);
// Rebuilds the phase from whole atom records: its new atom k (1-based) is
// its old atom rows[k - 1] + 1 (rows 0-based), or a blank atom for -1; old
// atoms no entry names are removed. Nat becomes rows.size().
Table_Edit Arrange_Phase_Atoms(engine::Engine_State& job, int phase, const std::vector<int>& rows);

// The thermal-factor kind of atom i: 0 isotropic, 2 anisotropic (betas in
// slots 13-18), 4 special form factor (slots 19-32), -2 isotropic B to be
// turned into betas; in a phase of magnetic atoms with anisotropic terms or
// with real and imaginary moments (|Jbt| 10, 15) the kinds 0 to 5 of their
// atom lines (1 magnetic, 3 magnetic and anisotropic, 5 form factor and betas). A SASH atom that becomes kind 4 gets a record (the
// identity frame, no coefficients) at its place among the records; one that
// leaves kind 4 loses its record.
Table_Edit Set_Atom_Thermal_Kind(engine::Engine_State& job, int phase, int i, int N_t);
// The scattering type of atom i (4 characters at most, trailing blanks
// dropped); a record is added or removed as for the kind.
Table_Edit Set_Atom_Type(engine::Engine_State& job, int phase, int i, std::string_view typ);
// Stores the record of the k-th SASH atom of the phase; a kind other than
// "ylmp" or "klj " or more than 12 coefficients is refused.
Table_Edit Store_Sash_Record(engine::Engine_State& job, int phase, int k, const engine::Sash_Record& record);

// ---- The texts and layouts of the standard atoms dialog -------------------------

// "Atoms Information: Phase nn  " (the number right-aligned in two
// characters, two blanks after it: 29 characters).
std::string Atoms_Dialog_Title(int phase);
// "Atom #" and the atom number in three characters.
std::string Atom_Row_Label(int i);
// The thermal-factor menu: option 1 "Isotropic" is N_t 0, 2 "Anisotropic"
// N_t 2, 3 "SpecFormFactor" N_t 4, 4 "BIso -> BAniso" N_t -2. Another kind
// shows no option (0); no option stores N_t 0.
int Thermal_Option_Of_Kind(int N_t) noexcept;
int Kind_Of_Thermal_Option(int option) noexcept;

// The anisotropic / form-factor grid for a count of anisotropic and of
// form-factor rows: its columns (pairs of value and check box) and the
// heading of each pair's value column; blank_last_pair: the seventh pair
// is blank and read-only (anisotropic rows only). at_load: the headings the
// dialog gives when it opens (the defined "B11/F1" ... "F14" kept where it
// changes none), else those of a rebuild after a change of the atom grid.
struct Aniso_Grid_Layout {
    int columns = 0;
    std::vector<std::string> headings;  // per pair, columns / 2 of them
    bool blank_last_pair = false;
};
Aniso_Grid_Layout Aniso_Grid_Headings(int anisotropic_rows, int form_factor_rows, bool at_load);

}  // namespace kestrel::ctlcraft
