// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's own molecule record for the Z-matrix rigid-body groups, apart
// from lib/crystal's Molecule (no data passes between the two): allocation and
// reset, Z-matrix to Cartesian, Cartesian to fractional and Cartesian to
// Z-matrix conversions, the connectivity search and the listing of a record.
// The engine works with the single-precision record; the same routines serve
// a double-precision one (Molecule_Record_dp) where a calculation needs it.
// Depends on lib/core (3-D maths, degree trigonometry, format layer, units)
// and lib/crystal (cells, geometry).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kestrel/core/error_state.hpp"
#include "kestrel/core/math3d.hpp"
#include "kestrel/crystal/cell.hpp"

namespace kestrel::engine {

template <class Real>
struct Basic_Molecule_Record {
    std::string Molecule_Name;           // 80 characters; blank when empty
    int N_Atoms = 0;                     // the per-atom arrays' length while allocated
    bool Euler_Set = false;              // Euler_Matrix computed from Orientation
    bool Connectivity_Set = false;       // Neighbour_Index holds a connectivity
    char Coordinates_Type = ' ';         // 'C' Cartesian, 'F' fractional, 'S' spherical, 'Z' Z-matrix
    std::string Thermal_Kind;            // 3 characters: "ISO", or "T", "L", "S" switch tensor lines on
    core::Vec3<Real> Centre{};           // fractional origin of the molecule in the crystal
    core::Vec3<Real> Orientation{};      // PHI, THETA, CHI in degrees
    std::array<Real, 6> T_Tensor{};      // T11, T22, T33, T12, T13, T23
    std::array<Real, 6> L_Tensor{};      // L11, L22, L33, L12, L13, L23
    core::Mat3<Real> S_Tensor{};         // S(i, j)
    core::Mat3<Real> Euler_Matrix{};     // molecule frame -> orthonormal crystal frame

    // Per atom; all empty (released) or all of length N_Atoms.
    std::vector<std::string> Atom_Label;           // 6 characters
    std::vector<std::string> Atom_Type;            // 4 characters
    std::vector<core::Vec3<Real>> Coordinates;     // in the description of Coordinates_Type
    std::vector<Real> Biso;
    std::vector<Real> Occ;
    std::vector<std::array<int, 3>> Neighbour_Index;  // N1, N2, N3, 1-based; 0: none

    bool Atoms_Allocated() const noexcept { return !Coordinates.empty(); }
    // The atoms the arrays hold (0 when released, whatever N_Atoms says).
    int Atom_Count() const noexcept { return static_cast<int>(Coordinates.size()); }
    bool operator==(const Basic_Molecule_Record&) const = default;
};

// The engine's record: single precision.
using Molecule_Record = Basic_Molecule_Record<float>;
using Molecule_Record_dp = Basic_Molecule_Record<double>;

// ---- Error state of the molecule module --------------------------------------
// Set by Connectivity, Cartesian_to_Zmatrix and Molecule_Zmatrix_to_Cartesian
// and cleared on entry by each of them, so that a success after a failure is
// reported as a success.
struct Molecule_Module_State {
    static constexpr std::size_t message_length = 132;
    core::Module_Error_State error;
};
Molecule_Module_State& molecule_state() noexcept;

inline bool Molecule_Error_Flag() noexcept {
    return molecule_state().error.flag;
}
inline const std::string& Molecule_Error_Message() noexcept {
    return molecule_state().error.message;
}
void Set_Molecule_Error(std::string_view message);
inline void Clear_Molecule_Error() noexcept {
    molecule_state().error.clear();
}

// ---- Allocation and reset ------------------------------------------------------
// Releases the per-atom arrays; with n > 0 sets N_Atoms = n and allocates
// them blank and zero; with n <= 0 they stay released and N_Atoms keeps its
// value.
template <class Real>
void Allocate_Molecule_Atoms(Basic_Molecule_Record<Real>& mol, int n);
// Resets every field (texts blank, N_Atoms 0, flags false, reals 0), then
// Allocate_Molecule_Atoms(mol, n).
template <class Real>
void Free_Molecule(Basic_Molecule_Record<Real>& mol, int n);

// ---- Conversions -----------------------------------------------------------------
// Z-matrix (distance, bond angle, torsion in degrees against N1, N2, N3) to
// Cartesian in the molecule's own frame: atom 1 at the origin, atom 2 on +x,
// atom 3 in the xy plane on the side of +y; Coordinates_Type 'C'. Only the
// atoms that exist are placed. An atom from the fourth on with a zero
// reference keeps its triple, read as a position from then on. A reference
// outside 1 .. N_Atoms sets the molecule error (naming the atom) and the atom
// is left as for a zero reference.
template <class Real>
void Molecule_Zmatrix_to_Cartesian(Basic_Molecule_Record<Real>& mol);
// Coordinates := Centre + Orth_Cr_cel . (Euler_Matrix . x); Coordinates_Type 'F'.
template <class Real>
void Molecule_Cartesian_to_Fractional(Basic_Molecule_Record<Real>& mol, const crystal::Crystal_Cell& cell);

// The bonded pairs (i < j, 1-based) of the Cartesian coordinates: dmin <= d
// <= dmax, except pairs of two atoms labelled exactly "H"; with their
// distances. A pure look-up: no error state.
template <class Real>
std::vector<std::pair<std::array<int, 2>, Real>> Molecule_Bonds(const Basic_Molecule_Record<Real>& mol,
                                                               Real dmin = Real(0.6), Real dmax = Real(3.0));
// N1, N2, N3 of every atom from the bonds among the atoms before it. Clears
// the molecule error on entry; a needed index that stays 0 sets it.
template <class Real>
void Connectivity(Basic_Molecule_Record<Real>& mol, Real dmin = Real(0.6), Real dmax = Real(3.0));
// Cartesian (own frame) to Z-matrix, computing the connectivity first when
// Connectivity_Set is false. On success Coordinates_Type is 'Z', and Centre
// and Orientation describe the new frame (atom 1 at its origin); on failure
// the molecule error is set and mol keeps its Cartesian coordinates. Clears
// the molecule error on entry. A record without atoms, or whose first atoms
// give no frame (atoms 1 and 2 coincident, atoms 1 to 3 collinear), is
// refused.
template <class Real>
void Cartesian_to_Zmatrix(Basic_Molecule_Record<Real>& mol, const crystal::Crystal_Cell& cell,
                          Real dmin = Real(0.6), Real dmax = Real(3.0));

// ---- Listing -------------------------------------------------------------------------
// The records of the printout (a blank line is an empty record).
template <class Real>
std::vector<std::string> Molecule_Record_Lines(const Basic_Molecule_Record<Real>& mol);
// Writes them to the unit (standard output when absent).
template <class Real>
void Print_Molecule_Record(const Basic_Molecule_Record<Real>& mol, std::optional<int> unit = std::nullopt);

}  // namespace kestrel::engine
