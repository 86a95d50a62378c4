// SPDX-License-Identifier: GPL-3.0-or-later
// Molecules and molecular crystals: the two records, their reset and value
// copy, the molecule module's error pair, the frame that every conversion
// between coordinate kinds runs in, and the rotation matrix of a molecule from
// its orientation angles. Depends on the cell and atom records and on
// lib/symmetry's space-group record.
#pragma once

#include "kestrel/crystal/atoms.hpp"
#include "kestrel/crystal/cell.hpp"
#include "kestrel/crystal/crystal_state.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

#include <array>
#include <cstddef>
#include <new>  // for std::bad_alloc
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrel::crystal {

// ---------------------------------------------------------------------------
// Records

// One molecule. Texts are fixed-length std::strings (Name 80, Angles_Type 1,
// Coordinates_Type 1, TLS_Type 3, Labels 20, Species 4 characters). A new
// record is in the initial state: texts filled with NUL characters (not
// blanks), every number zero, every flag false, no atoms. Reset_Molecule
// leaves the same state with blank texts.
//
// The per-atom arrays (Labels to Conn) hold N_Atoms entries each, entry i
// being atom i + 1; they are all empty when N_Atoms is 0. Atom numbers stored
// in Conn are 1-based (0: none); link_slot turns one into an index.
//
// Other names by which the module's routines know some fields: Atom_Count =
// N_Atoms, Has_Cell = Placed, Has_Euler = Matrix_Set, Has_Links =
// Connect_Set, Angle_Kind = Angles_Type, Coord_Kind = Coordinates_Type,
// Thermal_Kind = TLS_Type, Centre_Mult / Centre_Code = Centre_Codes /
// Centre_Pars, Orient_Angles (_Mult, _Code) = Angles (_Codes, _Pars),
// T_Mult / T_Code = T_Codes / T_Pars (likewise L and S), Euler_Matrix =
// Rot_Matrix, Atom_Label = Labels, Atom_Species = Species, Atomic_Number =
// Atom_Z, Atom_Coords (_Mult, _Code) = Coords (_Codes, _Pars), Atom_Biso
// (_Mult, _Code) = Biso (_Codes, _Pars), Atom_Occ (_Mult, _Code) = Occ
// (_Codes, _Pars), Atom_Links = Conn.
struct Molecule {
    std::string Name = std::string(80, '\0');
    int N_Atoms = 0;
    bool Placed = false;       // Centre and Angles place it in a crystal
    bool Matrix_Set = false;   // Rot_Matrix is that of the current Angles
    bool Connect_Set = false;  // Conn is a valid Z-matrix connectivity
    // "E" Euler angles (alp, bet, gam), any other letter ("P") polar angles
    // (PHI, THE, CHI).
    std::string Angles_Type = std::string(1, '\0');
    // "C" Cartesian (angstrom), "F" fractional, "S" spherical (distance,
    // Theta, Phi), "Z" Z-matrix (distance to N1, bond angle at N1 towards N2,
    // torsion about N1-N2 from N3); compared exactly, upper case.
    std::string Coordinates_Type = std::string(1, '\0');
    // Positional: "T" first, "L" second, "S" third when that tensor is carried.
    std::string TLS_Type = std::string(3, '\0');
    Vec3<float> Centre{};  // fractional
    Vec3<float> Centre_Codes{};
    std::array<int, 3> Centre_Pars{};
    Vec3<float> Angles{};  // degrees
    Vec3<float> Angles_Codes{};
    std::array<int, 3> Angles_Pars{};
    std::array<float, 6> T_Tensor{};  // 11, 22, 33, 12, 13, 23
    std::array<float, 6> T_Codes{};
    std::array<int, 6> T_Pars{};
    std::array<float, 6> L_Tensor{};  // 11, 22, 33, 12, 13, 23
    std::array<float, 6> L_Codes{};
    std::array<int, 6> L_Pars{};
    Mat3<float> S_Tensor{};  // (i, j) = Sij
    Mat3<float> S_Codes{};
    Mat3<int> S_Pars{};
    // Takes a position in the molecule's own Cartesian frame into the cell's
    // orthonormal frame: fractional = Centre + Orth_Cr_cel (Rot_Matrix x).
    Mat3<float> Rot_Matrix{};

    std::vector<std::string> Labels;   // 20 characters
    std::vector<std::string> Species;  // 4 characters, scattering-factor symbol
    std::vector<int> Atom_Z;
    std::vector<Vec3<float>> Coords;
    std::vector<Vec3<float>> Coords_Codes;
    std::vector<std::array<int, 3>> Coords_Pars;
    std::vector<float> Biso;
    std::vector<float> Biso_Codes;
    std::vector<int> Biso_Pars;
    std::vector<float> Occ;
    std::vector<float> Occ_Codes;
    std::vector<int> Occ_Pars;
    std::vector<std::array<int, 3>> Conn;  // N1, N2, N3, 1-based, 0 none

    // The copy constructor and assignment are the complete value copy: every
    // scalar field, then every per-atom array with its length and contents;
    // an empty array of the source leaves the target's empty. Nothing is
    // shared afterwards. Copy_Molecule adds the handling of a failed
    // allocation.
    friend bool operator==(const Molecule&, const Molecule&) = default;
};

// A crystal of free atoms and molecules. Atoms[i] is free atom i + 1 and
// Mols[i] molecule i + 1; each vector is empty when its count is 0.
struct Molecular_Crystal {
    int N_Free = 0;
    int N_Mol = 0;
    Crystal_Cell Cell{};
    symmetry::Space_Group_Data SpG{};
    std::vector<Atom_Record> Atoms;
    std::vector<Molecule> Mols;
};

// Releases the per-atom arrays and blanks the texts, zeroes every number
// (Rot_Matrix becomes the zero matrix) and clears the flags; then, for n
// given and positive, N_Atoms = n with every per-atom array sized for n atoms:
// labels 20 blanks, species 4 blanks, numbers zero. When the storage cannot be
// obtained the molecule is left without atoms (N_Atoms 0). Does not touch the
// error state.
void Reset_Molecule(Molecule& mol, std::optional<int> n = std::nullopt);

// target = source (the complete value copy). False, with target reset
// without atoms, when the storage cannot be obtained. Self-copy is a no-op.
bool Copy_Molecule(const Molecule& source, Molecule& target);

// Empties the crystal (cell and space group in their initial states, no
// atoms, no molecules); then n_mol molecules reset without a count and n_free
// reset atom records, each only when its count is given and positive. When
// the storage cannot be obtained the crystal is left empty.
void Init_Molecular_Crystal(Molecular_Crystal& crystal, std::optional<int> n_free = std::nullopt,
                            std::optional<int> n_mol = std::nullopt);

// Whether every per-atom array holds exactly N_Atoms entries (all empty for
// N_Atoms 0 or less).
bool Molecule_Arrays_Consistent(const Molecule& mol) noexcept;

// The index into the per-atom arrays of a 1-based atom number, or nothing for
// 0 (none) and for numbers outside 1..N_Atoms.
inline std::optional<std::size_t> link_slot(const Molecule& mol, int atom_number) noexcept {
    if (atom_number < 1 || atom_number > mol.N_Atoms) return std::nullopt;
    return static_cast<std::size_t>(atom_number - 1);
}

// ---------------------------------------------------------------------------
// Orientation

// The rotation of the orientation angles (degrees): Rz(a1) Ry(a2) Rz(a3) for
// polar angles (PHI, THE, CHI), and Rz(a1 + 90) Ry(a2) Rz(a3 - 90) =
// Rz(a1) Rx(-a2) Rz(a3) for Euler angles (alp, bet, gam), chosen when the
// first character of kind is an upper-case "E" (a lower-case "e", any other
// letter and an empty text mean polar). Single precision, through Cosd_sp and
// Sind_sp. Never fails; the error state is not touched.
void Set_Euler_Matrix(std::string_view kind, float angle1, float angle2, float angle3,
                      Mat3<float>& matrix) noexcept;

// The molecule's rotation: Rot_Matrix when Matrix_Set, otherwise the matrix of
// its Angles and Angles_Type (which the caller may then store).
Mat3<float> Molecule_Rotation(const Molecule& mol) noexcept;

// ---------------------------------------------------------------------------
// The conversion frame
//
// Every conversion of a molecule from one coordinate kind into another runs
// in run_conversion, which owns the steps they share; a conversion supplies
// only its letters, its three messages and its core:
//
//   void Spherical_to_Cartesian(Molecule& mol, Molecule* out) {
//       static constexpr Conversion_Frame frame{'S', 'C',
//           "Error in Spherical_to_Cartesian: the input molecule is not in Spherical coordinates",
//           "Error in Spherical_to_Cartesian: No atoms are defined",
//           "Error in Spherical to Cartesian: The optional variable was not dimensioned!"};
//       run_conversion(mol, out, frame, [](Molecule& work, const Molecule&) {
//           for (auto& x : work.Coords) x = ...;   // atoms 1..n in place
//           return Conversion_Outcome::Converted;
//       });
//   }
//
// A chained conversion runs its steps on the working molecule without an
// output molecule and words its own failures:
//
//       run_conversion(mol, out, frame, [&cell](Molecule& work, const Molecule&) {
//           Spherical_to_Cartesian(work, nullptr);
//           if (Molecule_Error()) {
//               Set_Molecule_Error("Error in ...: Intermediate procedure fail (I)!");
//               return Conversion_Outcome::Failed;
//           }
//           Cartesian_to_Fractional(work, cell, nullptr);
//           ...
//           return Conversion_Outcome::Converted;
//       });
//
// The steps, in order, with M the molecule, O the optional output molecule
// and W the working molecule (a local of the frame, freed on every way out):
//   1. W starts in the initial state.
//   2. O, when given, is put into the initial state at once, before any check,
//      so every failure leaves it empty.
//   3. M's Coordinates_Type must be the input letter exactly (lower case is no
//      kind): else the kind message.
//   4. M's N_Atoms must be positive: else the count message. Then the per-atom
//      arrays of M must hold N_Atoms atoms each (the kernels index them
//      1..n): else "<prefix>: the per-atom arrays do not hold N_Atoms atoms",
//      <prefix> being the kind message up to its first ':'.
//   5. The checks of the routine, when given: checks(M) -> bool, run on M
//      (which it may change, as the Z-matrix conversion stores the
//      connectivity it finds into M); false means it has set the error.
//   6. W = Reset_Molecule for n atoms, then a complete copy of M.
//   7. core(W, M) -> Conversion_Outcome converts W's atoms in place (a chained
//      conversion calls its steps on W without an output molecule); M is the
//      input as step 5 left it. It sets the error itself when it fails and
//      says what follows:
//        Converted        W's Coordinates_Type becomes the result letter and
//                         W is handed back (step 8);
//        Failed_Hand_Back W is handed back as it stands (letter unchanged),
//                         the error being left as the core set it;
//        Failed           nothing is handed back: M unchanged, O empty.
//   8. Hand back: with O, O = Reset_Molecule for n atoms, failing with the
//      output message if O then has no atoms, else O = copy of W (M is not
//      changed); without O, M = copy of W.
// A failure sets Molecule_Error and Molecule_Error_Text and skips the rest.
// The frame never clears the error state, so a flag set before the call is
// still set after a successful conversion. O == &M is taken as no output
// molecule (in place), so that emptying O cannot lose the input. Running out
// of memory on the way fails with the output message.

enum class Conversion_Outcome { Converted, Failed_Hand_Back, Failed };

struct Conversion_Frame {
    char input_letter;  // 'C', 'F', 'S' or 'Z'
    char result_letter;
    std::string_view kind_message;    // Coordinates_Type is not input_letter
    std::string_view count_message;   // N_Atoms zero or less
    std::string_view output_message;  // the output molecule could not be sized
};

namespace detail {
// Steps 1 to 4 of the frame; false when the molecule was refused (error set).
bool conversion_entry(const Molecule& mol, Molecule* out, const Conversion_Frame& frame);
// Step 6; false when the working copy could not be made (error set).
bool conversion_working_copy(const Molecule& mol, Molecule& work, const Conversion_Frame& frame);
// Step 8 after the core; sets the result letter first when converted is true.
void conversion_hand_back(Molecule& mol, Molecule* out, Molecule& work,
                          const Conversion_Frame& frame, bool converted);
void conversion_out_of_memory(Molecule* out, const Conversion_Frame& frame);
}  // namespace detail

// Checks: bool(Molecule& mol). Core: Conversion_Outcome(Molecule& work,
// const Molecule& mol).
template <class Checks, class Core>
void run_conversion(Molecule& mol, Molecule* out, const Conversion_Frame& frame, Checks&& checks,
                    Core&& core) {
    if (out == &mol) out = nullptr;
    try {
        if (!detail::conversion_entry(mol, out, frame)) return;
        if (!std::forward<Checks>(checks)(mol)) return;
        Molecule work;
        if (!detail::conversion_working_copy(mol, work, frame)) return;
        const Conversion_Outcome outcome = std::forward<Core>(core)(work, std::as_const(mol));
        if (outcome == Conversion_Outcome::Failed) return;
        detail::conversion_hand_back(mol, out, work, frame,
                                     outcome == Conversion_Outcome::Converted);
    } catch (const std::bad_alloc&) {
        detail::conversion_out_of_memory(out, frame);
    }
}

template <class Core>
void run_conversion(Molecule& mol, Molecule* out, const Conversion_Frame& frame, Core&& core) {
    run_conversion(
        mol, out, frame, [](Molecule&) { return true; }, std::forward<Core>(core));
}

}  // namespace kestrel::crystal
